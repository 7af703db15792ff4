// The older mixer's plug-in records, the instrument rack's binary form and
// an insert slot's older binary form: records read one after the other into
// slots of every section, the whole input as a rack and as an insert slot.
// Read in both byte orders. The plug-in registry learns placeholders from
// the input; it is put back after every run (the component registry keeps
// the placeholder classes an insert slot registers).
#include "audio/channels/asynthslot.h"
#include "audio/mixer/qebpluginrecord.h"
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
    const QebPluginSection sections[] = {QebPluginSection::kEffectReturn, QebPluginSection::kMasterInsert,
                                         QebPluginSection::kInstrument};
    for (uint16 order = 0; order < 2; ++order)
    {
        {
            FMemoryStream stream;
            Fuzzing::fill(stream, data, size);
            stream.setByteOrder(order);
            const CmRef<APluginSlot> insert(new APluginSlot);
            const CmRef<ASynthSlot> synth(new ASynthSlot);
            int32 index = 0;
            QebPluginRecord record;
            while (readPluginRecordHeader(stream, record))
            {
                const QebPluginSection section = sections[index++ % 3];
                ASlot* slot = section == QebPluginSection::kInstrument ? static_cast<ASlot*>(synth.get())
                                                                       : insert.get();
                const int64 before = stream.tell();
                Veltraxon::String displayName;
                const QebRestoreOutcome outcome =
                    restorePluginRecord(stream, record, slot, section, displayName);
                // A restored state moved the stream by exactly its size; a
                // failed one left it where the state begins.
                const int64 after = stream.tell();
                if (outcome == QebRestoreOutcome::kFailed ? after != before
                                                          : after != before + record.stateSize)
                    __builtin_trap();
                if (outcome == QebRestoreOutcome::kFailed && !skipPluginState(stream, record)) break;
            }
        }
        {
            FMemoryStream stream;
            Fuzzing::fill(stream, data, size);
            stream.setByteOrder(order);
            FSimpleArchive archive(&stream, false);
            const CmRef<ASlotFolder> rack(new ASlotFolder("Qeb Instruments"));
            for (int32 i = 0; i < 64; ++i)
                rack->addSlot(new ASynthSlot);
            rack->readBinary(archive);
            if (stream.tell() > static_cast<int64>(size)) __builtin_trap();
        }
        {
            FMemoryStream stream;
            Fuzzing::fill(stream, data, size);
            stream.setByteOrder(order);
            FSimpleArchive archive(&stream, false);
            const CmRef<APluginSlot> insert(new APluginSlot);
            insert->readBinary(archive);
            // The slot's block is read within itself, never past the input.
            if (stream.tell() > static_cast<int64>(size)) __builtin_trap();
        }
    }
    registry.restoreState(saved);
    return 0;
}
