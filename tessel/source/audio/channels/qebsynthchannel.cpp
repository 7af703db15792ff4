// The synth channel: the mixer channel an instrument output plays into. Its
// input is a bus of its own that only the instrument feeds, so it neither
// records nor monitors; it finds its instrument through the mixer's rack.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/farchive.h"
#include "base/strings/vstring.h"

#include <cstring>

CM_IMPLEMENT_CLASS(QEBSynthChannel, QEBChannel, 1);

namespace
{

QEBMixerDevice* synthMixerOf(CmObject* device)
{
    return device && device->isA("QEBMixerDevice") ? static_cast<QEBMixerDevice*>(device)
                                                   : QEBMixerDevice::getInstance();
}

} // namespace

QEBSynthChannel::QEBSynthChannel()
{
    kind = kSynth;
}

QEBSynthChannel::QEBSynthChannel(const char16* name, CmObject* device) : QEBSynthChannel(kSynth, name, device)
{
}

QEBSynthChannel::QEBSynthChannel(int32 channelKind, const char16* name, CmObject* device)
    : QEBChannel(channelKind, name, device)
{
    create(QebChannelConfig::synth());
    getInputBusValue().setRole(QEBBusValue::kNotRoutable, this);
    if (QebOpBus* bus = createOwnInputBus())
    {
        setOwnInputBus(bus);
        // Stereo until the instrument's output gives it its width.
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        bus->setArrangement(input, output);
        QEBChannel::setInputBus(bus);
    }
    getOutputBusValue().setRole(QEBBusValue::kSynthOutput, this);
    if (QEBMixerDevice* mixer = synthMixerOf(mixerDevice))
        QEBChannel::setOutputBus(mixer->ensureDefaultOutputBus(false));
}

QEBSynthChannel::~QEBSynthChannel()
{
    if (legacyFreezePlayer) legacyFreezePlayer->releaseRef();
    legacyFreezePlayer = nullptr;
}

CmObject* QEBSynthChannel::clone() const
{
    // The channel's unit and folders are never shared: the copy is a bare
    // channel with the name, sharing the legacy freeze player.
    auto* copy = new QEBSynthChannel;
    copy->kind = kind;
    copy->setName(getName().text16());
    if (legacyFreezePlayer)
    {
        legacyFreezePlayer->addRef();
        copy->legacyFreezePlayer = legacyFreezePlayer;
    }
    return copy;
}

QebOpBus* QEBSynthChannel::createOwnInputBus()
{
    return new QebOpBus(u"SynthChannel", QebOpBus::kInstrument);
}

ASynthSlot* QEBSynthChannel::findInstrumentSlot(int32* index)
{
    QEBMixerDevice* mixer = synthMixerOf(mixerDevice);
    ASlotFolder* rack = mixer ? mixer->getInstrumentRack() : nullptr;
    if (!rack) return nullptr;
    for (int32 i = 0; i < rack->countSlots(); ++i)
        if (auto* slot = dynamic_cast<ASynthSlot*>(rack->slotAt(i)); slot && slot->hasOutputChannel(this))
        {
            if (index) *index = i;
            return slot;
        }
    return nullptr;
}

UValue* QEBSynthChannel::findValueByPath(const char8* path)
{
    if (path && (std::strcmp(path, "recordEnable") == 0 || std::strcmp(path, "monitor") == 0)) return nullptr;
    if (path && std::strcmp(path, "editSynth") == 0)
    {
        QEBMixerDevice* mixer = synthMixerOf(mixerDevice);
        ASlotFolder* rack = mixer ? mixer->getInstrumentRack() : nullptr;
        int32 index = -1;
        // Only a slot of the rack has a rack path.
        if (ASynthSlot* slot = rack ? findInstrumentSlot(&index) : nullptr;
            slot && index >= 0 && rack->slotAt(index) == slot)
        {
            // The rack's own path "slot<n>:edit".
            Veltraxon::String inRack;
            inRack.printf("slot%d:edit", index + 1);
            if (ASlot* slot = rack->findSlotController(inRack.text8())) return slot->findValueByPath("edit");
        }
    }
    return QEBChannel::findValueByPath(path);
}

bool QEBSynthChannel::setSolo(bool state)
{
    const bool result = QEBChannel::setSolo(state);
    if (ASynthSlot* slot = findInstrumentSlot(nullptr)) slot->forwardSolo(this, state);
    return result;
}

bool QEBSynthChannel::readLegacyFreezePlayer(FArchive& archive)
{
    CmObject* object = archive.readObject("QebOpFreezePlayer");
    auto* player =
        object && object->isA("QebOpFreezePlayer") ? static_cast<QebOpFreezePlayer*>(object) : nullptr;
    if (!player)
    {
        if (object) object->releaseRef();
        return false;
    }
    if (legacyFreezePlayer) legacyFreezePlayer->releaseRef();
    legacyFreezePlayer = player;
    return true;
}

QebOpFreezePlayer* QEBSynthChannel::takeLegacyFreezePlayer()
{
    QebOpFreezePlayer* player = legacyFreezePlayer;
    legacyFreezePlayer = nullptr;
    return player;
}

// ---------------------------------------------------------------------------
// The instrument track's channel, as far as the mixer device counts it

CM_IMPLEMENT_CLASS(QebInstrumentChannel, QEBSynthChannel, 1);

QebInstrumentChannel::QebInstrumentChannel()
{
    kind = kInstrument;
}

QebInstrumentChannel::QebInstrumentChannel(const char16* name, CmObject* mixerDevice, CmObject* instrument)
    : QEBSynthChannel(kInstrument, name, mixerDevice), owner(instrument)
{
}

ASynthSlot* QebInstrumentChannel::findInstrumentSlot(int32* index)
{
    if (owner && owner->isA("ASynthSlot")) return static_cast<ASynthSlot*>(owner);
    return QEBSynthChannel::findInstrumentSlot(index);
}
