#include "midi/standins/pmidiloopfile.h"

#include <atomic>

namespace
{
std::atomic<PMidiLoopFile::Exporter> gMidiLoopFileExporter{nullptr};
} // namespace

PMidiLoopFile::Exporter PMidiLoopFile::setExporter(Exporter exporter)
{
    return gMidiLoopFileExporter.exchange(exporter);
}

bool PMidiLoopFile::exportPart(MMidiPartEvent* part, MContext* context, CmObject* loopFile)
{
    Exporter exporter = gMidiLoopFileExporter.load();
    return exporter && part && exporter(part, context, loopFile);
}

bool PMidiLoopFile::hasExporter()
{
    return gMidiLoopFileExporter.load() != nullptr;
}
