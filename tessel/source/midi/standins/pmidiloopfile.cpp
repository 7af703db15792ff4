#include "midi/standins/pmidiloopfile.h"

#include "base/object/fseam.h"

#include <atomic>

namespace
{
std::atomic<PMidiLoopFile::Exporter> gMidiLoopFileExporter{nullptr};
} // namespace

QUIVRA_SEAM(pMidiLoopFileSetExporterSeam, "PMidiLoopFile::setExporter", "orlin_media");

PMidiLoopFile::Exporter PMidiLoopFile::setExporter(Exporter exporter)
{
    pMidiLoopFileSetExporterSeam.setInstalled(exporter != nullptr);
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
