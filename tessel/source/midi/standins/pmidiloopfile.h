#pragma once
// PMidiLoopFile, the MIDI loop file writer, as the MIDI functions reach it:
// one entry that writes a MIDI part as a loop file. The writer installs
// itself; until it does, nothing is written and the answer is false.

#include "base/object/cmobject.h"

class MContext;
class MMidiPartEvent;

class PMidiLoopFile
{
public:
    using Exporter = bool (*)(MMidiPartEvent* part, MContext* context, CmObject* loopFile);
    // Answers the exporter installed before.
    static Exporter setExporter(Exporter exporter);
    // Whether a writer is installed (the menu offers the export only then).
    static bool hasExporter();
    // Writes the part as a loop file (into `loopFile` when one is given);
    // false on failure or without a writer.
    static bool exportPart(MMidiPartEvent* part, MContext* context, CmObject* loopFile);
};
