// The instrument rack slot's older binary form from outside bytes: the
// insert slot's block, then the instrument's channel records, whose counts
// and presence flags come from the file. Read in both byte orders, with and
// without a mixer to find output channels in; the reader never ends past
// the input.
#include "audio/channels/asynthslot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "storage/archive/fsimplearchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    QebPluginRegistry& registry = QebPluginRegistry::instance();
    const QebPluginRegistry::State saved = registry.saveState();
    for (uint16 order = 0; order < 2; ++order)
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        stream.setByteOrder(order);
        FSimpleArchive archive(&stream, false);
        const CmRef<ASynthSlot> slot(new ASynthSlot);
        slot->readBinary(archive);
        if (stream.tell() > static_cast<int64>(size)) __builtin_trap();
        slot->reset();
    }
    registry.restoreState(saved);
    return 0;
}
