#include "audio/mixer/qebpluginrecord.h"

#include "audio/channels/aslot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/qebpluginregistry.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstreamer.h"
#include "model/devices/plugins/qebctrleffect.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr const char8* kErrorText = "Error";
constexpr const char8* kPlaceholderSubCategory = "Qeb 2.x";
} // namespace

bool readPluginBytes(Veltraxon::FStreamer& stream, int64 count, std::vector<uint8>& bytes)
{
    // Outside counts are read in steps of this size.
    constexpr int64 kReadStep = 65536;
    while (count > 0)
    {
        const int64 step = std::min(count, kReadStep);
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(step));
        if (stream.readRaw(bytes.data() + at, step) != step) return false;
        count -= step;
    }
    return true;
}

bool readPluginRecordHeader(Veltraxon::FStreamer& stream, QebPluginRecord& record, int32 maxSlotIndex)
{
    record = QebPluginRecord();
    if (!stream.readInt32(record.slotIndex)) return false;
    if (record.slotIndex < 0 || record.slotIndex > maxSlotIndex) return false;

    // A cstring: a byte count that includes the terminating zero, then the
    // bytes. A count below 1 reads as "Error", which ends the section.
    int32 length = 0;
    if (!stream.readInt32(length) || length < 1) return false;
    std::vector<uint8> text;
    if (!readPluginBytes(stream, length, text)) return false;
    const auto end = std::find(text.begin(), text.end(), uint8(0));
    record.identifier.assign(text.begin(), end);
    if (record.identifier == kErrorText) return false;

    int16 ignored = 0;
    if (!stream.readInt16(ignored) || !stream.readInt16(ignored) || !stream.readInt16(record.on))
        return false;
    if (!stream.readInt32(record.stateSize)) return false;
    return record.stateSize >= 0 && record.stateSize <= QebPluginRecord::kMaxStateSize;
}

QebRestoreOutcome restorePluginRecord(Veltraxon::FStreamer& stream, const QebPluginRecord& record,
                                      ASlot* slot, QebPluginSection section, Veltraxon::String& displayName)
{
    // Effect returns and master inserts were stored with a newer generation
    // mark of their plug-ins than the classes now carry.
    std::string stored = record.identifier;
    if (section != QebPluginSection::kInstrument && stored.size() >= 2 && stored[1] == '2') stored[1] = '1';

    QebPluginRegistry& registry = QebPluginRegistry::instance();
    Veltraxon::String classId;
    registry.legacyIdentifier(stored.c_str(), classId, displayName);
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
    {
        Veltraxon::String shown(displayName);
        mixer->setProgressText(shown.text16());
    }

    auto* insert = dynamic_cast<APluginSlot*>(slot);
    if (!insert) return QebRestoreOutcome::kFailed;
    const char8* id = classId.text8();
    QebCtrlEffect* plugin = insert->createPlugin(id);
    if (!plugin)
    {
        registry.registerPlaceholder(id, displayName.text8(), section == QebPluginSection::kInstrument,
                                     kPlaceholderSubCategory);
        plugin = insert->createPlugin(id);
    }
    if (!plugin) return QebRestoreOutcome::kFailed;
    const bool placeholder = registry.isMissing(id);

    // The state, only when the stream holds all of it; otherwise the stream
    // goes back to where the state begins.
    const int64 stateStart = stream.tell();
    std::vector<uint8> state;
    bool restored = false;
    if (readPluginBytes(stream, record.stateSize, state))
    {
        FMemoryStream memory(state.data(), static_cast<int32>(state.size()));
        restored = plugin->restoreState(memory);
    }
    if (!restored && stateStart >= 0) stream.seek(stateStart, 0);

    if (record.on != 0) insert->getOnValue().setValue(1);

    // An effect return's plug-in took the second speaker's signal around it
    // in the older form: bypass that speaker.
    if (section == QebPluginSection::kEffectReturn)
        if (QebOpPatcher* patcher = insert->getPatcher())
            if (ASpeakerArrangement* arrangement = patcher->getInputArrangement(0);
                arrangement && arrangement->getSpeakerCount() > 1)
                if (ASpeakerProperty* second = arrangement->getSpeaker(1)) patcher->toggleBypass(*second);

    if (!restored) return QebRestoreOutcome::kFailed;
    return placeholder ? QebRestoreOutcome::kPlaceholder : QebRestoreOutcome::kRestored;
}

bool skipPluginState(Veltraxon::FStreamer& stream, const QebPluginRecord& record)
{
    uint8 scratch[4096];
    int64 left = record.stateSize;
    while (left > 0)
    {
        const int64 size = std::min<int64>(left, sizeof(scratch));
        if (stream.readRaw(scratch, size) != size) return false;
        left -= size;
    }
    return true;
}
