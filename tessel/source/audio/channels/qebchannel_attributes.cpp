// A channel's stored state: the project, the mixer settings files and paste
// all go through these two operations, so whatever a user set on a channel
// and would miss after a reload is kept here.

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"

namespace
{

constexpr const char8* kNameKey = "Name";
constexpr const char8* kTagKey = "Tag";
constexpr const char8* kValuesKey = "Values";
constexpr const char8* kValueTagKey = "ValueTag";
constexpr const char8* kValueKey = "Value";
constexpr const char8* kInputBusKey = "Input Bus";
constexpr const char8* kOutputBusKey = "Output Bus";
constexpr const char8* kInputBusIdKey = "Input Bus Id";
constexpr const char8* kOutputBusIdKey = "Output Bus Id";
constexpr const char8* kInputTypeKey = "Input Arrangement Type";
constexpr const char8* kOutputTypeKey = "Output Arrangement Type";

// The values a user sets on the channel itself. The selection belongs to
// the mixer view and "ioChanged" is a notice, so neither is stored.
constexpr int32 kStoredTags[] = {
    QEBChannel::kVolumeTag,         QEBChannel::kInputGainTag, QEBChannel::kVuSelectTag,
    QEBChannel::kListenPositionTag, QEBChannel::kListenTag,    QEBChannel::kListenPosTag,
    QEBChannel::kClickTag,
};

bool isStoredTag(int32 tag)
{
    for (int32 stored : kStoredTags)
        if (stored == tag) return true;
    return false;
}

int32 arrangementType(QebOpBus* bus)
{
    const ASpeakerArrangement* arrangement = bus ? bus->getInputArrangement(0) : nullptr;
    return arrangement ? arrangement->getType() : ASpeakerArrangement::kEmpty;
}

// A bus's own restore takes wide arrangements back as stereo; the channel
// keeps its arrangement, so a surround bus comes back as it was stored. A
// driver bus makes its pins once, for the first arrangement it gets, and
// connects them by index: the stored arrangement goes first.
bool restoreBus(QebOpBus* bus, FAttributes& state, bool hasType, int32 type)
{
    ASpeakerArrangement input(hasType ? type : ASpeakerArrangement::kEmpty);
    ASpeakerArrangement output(hasType ? type : ASpeakerArrangement::kEmpty);
    const bool keepOwn = input.getSpeakerCount() > 0;
    if (keepOwn) bus->setArrangement(input, output);
    const bool restored = bus->restoreAttributes(state);
    if (keepOwn && arrangementType(bus) != type) bus->setArrangement(input, output);
    return restored;
}

} // namespace

bool QEBChannel::storeAttributes(FAttributes& attributes)
{
    Veltraxon::String name(getName());
    name.toWideString();
    bool stored = attributes.setWideString(kNameKey, name.text16() ? name.text16() : u"");
    stored = attributes.setWideString(kTagKey, getTagText()) && stored;
    for (int32 tag : kStoredTags)
    {
        auto* value = static_cast<UValue*>(getValueByTag(tag));
        if (!value) continue;
        auto* entry = new FAttributes;
        entry->setInt(kValueTagKey, tag);
        entry->setInt(kValueKey, value->getValue());
        stored = attributes.queueObject(kValuesKey, entry) && stored;
    }
    stored = attributes.setInt(kInputBusIdKey, inputBusValue.getBusId()) && stored;
    stored = attributes.setInt(kOutputBusIdKey, outputBusValue.getBusId()) && stored;
    // A driver bus stores its connections with it.
    if (inputBus)
    {
        stored = attributes.storeObject(kInputBusKey, inputBus) && stored;
        stored = attributes.setInt(kInputTypeKey, arrangementType(inputBus)) && stored;
    }
    if (outputBus)
    {
        stored = attributes.storeObject(kOutputBusKey, outputBus) && stored;
        stored = attributes.setInt(kOutputTypeKey, arrangementType(outputBus)) && stored;
    }
    return stored;
}

bool QEBChannel::restoreAttributes(FAttributes& attributes)
{
    return restoreState(attributes, RestoreScope::kWhole);
}

bool QEBChannel::restoreSettings(FAttributes& attributes, bool withIdentity)
{
    return restoreState(attributes, withIdentity ? RestoreScope::kSettings : RestoreScope::kValues);
}

bool QEBChannel::restoreState(FAttributes& attributes, RestoreScope scope)
{
    if (scope != RestoreScope::kValues)
    {
        if (const char16* name = attributes.getWideStringPtr(kNameKey)) setName(name);
        if (const char16* tag = attributes.getWideStringPtr(kTagKey)) setTagText(tag);
    }

    // The same list may be restored again (paste, a project reloaded): every
    // list in it, the buses' connections too, is read from its start.
    attributes.rewindLists();
    while (FAttributes* entry = attributes.nextObject(kValuesKey))
    {
        int32 tag = 0;
        int32 number = 0;
        // Unknown tags (a newer channel's) are passed over.
        if (entry->getInt(kValueTagKey, tag) && entry->getInt(kValueKey, number) && isStoredTag(tag))
            if (auto* value = static_cast<UValue*>(getValueByTag(tag))) value->setValue(number);
        entry->releaseRef();
    }

    if (scope == RestoreScope::kValues) return true;
    int32 busId = 0;
    if (attributes.getInt(kInputBusIdKey, busId)) inputBusValue.setBusId(busId);
    if (attributes.getInt(kOutputBusIdKey, busId)) outputBusValue.setBusId(busId);

    bool restored = true;
    if (scope != RestoreScope::kWhole) return restored;
    FAttributes* inputState = attributes.getSubAttributes(kInputBusKey);
    FAttributes* outputState = attributes.getSubAttributes(kOutputBusKey);
    if ((inputState && inputBus) || (outputState && outputBus))
    {
        // New arrangements change buffers the audio thread reads.
        QebProcessRoot* root = QebProcessRoot::instance();
        if (root) root->suspend();
        int32 type = ASpeakerArrangement::kEmpty;
        if (inputState && inputBus)
        {
            const bool hasType = attributes.getInt(kInputTypeKey, type);
            restored = restoreBus(inputBus, *inputState, hasType, type) && restored;
        }
        if (outputState && outputBus)
        {
            const bool hasType = attributes.getInt(kOutputTypeKey, type);
            restored = restoreBus(outputBus, *outputState, hasType, type) && restored;
        }
        if (root) root->resumeLater();
    }
    return restored;
}

void QEBChannel::resetToDefaults()
{
    ++calls.defaultResets;
    volume.setValue(QEBVolumeValue::kUnity);
    inputGain.setValue(0);
    vuSelect.setValue(3);
    for (UValue* value : {static_cast<UValue*>(&vuRange), &listen, &listenPos, &click, &solo})
        value->setValue(0);
    setSoloed(false);
    if (eq) eq->getBypassValue().setValue(0);
}

void QEBChannel::rebuildConnections()
{
    ++calls.connectionRebuilds;
}

void QEBChannel::dropConnections()
{
    ++calls.connectionDrops;
}
