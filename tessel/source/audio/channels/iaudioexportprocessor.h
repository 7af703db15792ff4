#pragma once
// What a renderer hands the rendered audio to. A render asks for the
// progress texts, then for a progress hook, hands every block to `process`
// in time order, and once rendering has started calls `finish` exactly once,
// with `aborted` true after a cancel or a timeout.
//
// `process` may run on the export bus's thread rather than the GUI thread:
// an implementation shows no alert, takes no lock another thread may hold
// and takes its temporary memory from the audio buffer zone there. `process`
// and `finish` never run at the same time.

#include "base/object/ftypes.h"

class CmObject;
class UProgressHook;

namespace Veltraxon
{
class String;
}

class IAudioExportProcessor
{
public:
    // One block: its first and end sample in project samples, one buffer of
    // `frameCount` floats per channel of the bus, and the export bus that
    // delivers it. False (a write error) stops the export with an error.
    virtual bool process(int64 startPosition, int64 endPosition, float** channelBuffers, int32 frameCount,
                         CmObject* exportBus) = 0;
    // After the last block, or after a cancel or timeout with `aborted` true.
    virtual void finish(bool /*aborted*/) {}
    // The caption and text of the renderer's own progress dialog.
    virtual void getProgressText(Veltraxon::String& caption, Veltraxon::String& text) = 0;
    // A progress display of the processor's own; null lets the renderer open
    // its dialog. Not owned by the renderer.
    virtual UProgressHook* getProgressHook() { return nullptr; }

protected:
    ~IAudioExportProcessor() = default;
};
