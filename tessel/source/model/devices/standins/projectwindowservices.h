#pragma once
// Services the project window calls before their subsystems exist:
// - createQuantizeMenuValue: the quantize menu value (a string list of the
//   quantize presets; the stand-in lists none), one reference for the caller.
// - PTesselAudioExport: the audio export of a project to a file or for
//   another application; it never runs (answers false) and counts the asks.

#include "base/object/cmobject.h"

class MRoot;
class UStringListValue;

UStringListValue* createQuantizeMenuValue();

class PTesselAudioExport
{
public:
    enum Target : int32
    {
        kFile = 0,
        kOtherApplication = 1,
    };
    // False: the export did not run.
    static bool run(MRoot* root, Target target);
    static int32 countRuns() { return asked; }

private:
    static int32 asked;
};
