// Group, effect-return and export channels. The first two own the bus other
// channels route into (a group bus, an effect bus) and keep it listed with
// the mixer for their whole life; its name follows the channel's. The export
// channel is bare: the renderers run a channel's chain through it.

#include "audio/buses/qebopbus.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "model/devices/nodes/pdevice.h"

#include <cstring>

CM_IMPLEMENT_CLASS(QEBGroupChannel, QEBChannel, 1);
CM_IMPLEMENT_CLASS(QEBFxChannel, QEBChannel, 1);
CM_IMPLEMENT_CLASS(QEBExportChannel, QEBChannel, 1);

namespace
{

UTranslatedString gFxBusName(u"FxBus");

// The time buffer carries at most this many channels; a set-up asking for
// more (or for none) keeps the width the bus has.
constexpr int32 kMaxSetupChannels = 16;
constexpr int32 kCountType = -2;

QEBMixerDevice* mixerOf(CmObject* device)
{
    return device && device->isA("QEBMixerDevice") ? static_cast<QEBMixerDevice*>(device)
                                                   : QEBMixerDevice::getInstance();
}

bool isTrackOnly(const char8* path)
{
    return path && (std::strcmp(path, "recordEnable") == 0 || std::strcmp(path, "monitor") == 0);
}

// The set-up stream's fields; a field the stream lacks keeps its default.
struct ChannelSetup
{
    int32 type = ASpeakerArrangement::kStereo;
    int32 count = 2;
    int32 effectNumber = 0;
};

bool readSetup(FStream* stream, ChannelSetup& setup)
{
    // Only the memory stream a track hands over is read.
    if (!stream || !stream->isA("FMemoryStream")) return false;
    stream->seek(0, 0);
    int32 value = 0;
    if (!stream->readInt32(value)) return true;
    setup.type = value;
    if (!stream->readInt32(value)) return true;
    setup.count = value;
    if (stream->readInt32(value)) setup.effectNumber = value;
    return true;
}

// The arrangement of a set-up; false when it would leave the bus without
// channels or wider than a time buffer holds.
bool setupArrangement(const ChannelSetup& setup, ASpeakerArrangement& arrangement)
{
    if (setup.type == kCountType)
    {
        if (setup.count < 1 || setup.count > kMaxSetupChannels) return false;
        arrangement.setChannelCount(setup.count);
    }
    else
        arrangement.setType(setup.type);
    return arrangement.getSpeakerCount() > 0;
}

void renameBus(QebOpBus* bus, const Veltraxon::String& name)
{
    if (!bus) return;
    bus->setName(name);
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) mixer->notifyBusChanged(bus);
}

} // namespace

// ---------------------------------------------------------------------------
// Shared by the group and the effect-return channel

void QEBChannel::buildOwnBuses(int32 inputRole, int32 outputRole)
{
    QEBMixerDevice* mixer = mixerOf(mixerDevice);
    inputBusValue.setRole(inputRole, this);
    if (QebOpBus* bus = createOwnInputBus())
    {
        setOwnInputBus(bus);
        // Stereo until a set-up gives it another width.
        if (bus->getMainInputChannels() < 1)
        {
            ASpeakerArrangement input(ASpeakerArrangement::kStereo);
            ASpeakerArrangement output(ASpeakerArrangement::kStereo);
            bus->setArrangement(input, output);
        }
        setInputBus(bus);
        if (mixer) mixer->getBusList().add(bus);
    }
    outputBusValue.setRole(outputRole, this);
    // The main output as it is; a mixer without one is not given one here.
    if (mixer)
        if (QebOpBus* main = mixer->ensureDefaultOutputBus(false)) setOutputBus(main);
}

void QEBChannel::unlistOwnBus()
{
    if (!ownInputBus) return;
    if (QEBMixerDevice* mixer = mixerOf(mixerDevice)) mixer->getBusList().remove(ownInputBus);
}

namespace
{

// The width, and for an effect return its effect, of a set-up stream.
template <class Channel>
void applyWidth(Channel& channel, const ChannelSetup& setup)
{
    QebOpBus* bus = channel.getInputBus();
    ASpeakerArrangement arrangement;
    if (!bus || !setupArrangement(setup, arrangement)) return;
    ASpeakerArrangement input(arrangement);
    ASpeakerArrangement output(arrangement);
    bus->setArrangement(input, output);
    // The same bus again: the channel adopts the new width.
    channel.setInputBus(bus);
}

void routeToMain(QEBChannel& channel)
{
    if (QEBMixerDevice* mixer = mixerOf(channel.getMixerDevice()))
        if (QebOpBus* main = mixer->ensureDefaultOutputBus(false))
            channel.getOutputBusValue().setBusId(main->getBusId());
}

} // namespace

// ---------------------------------------------------------------------------
// Group channel

QEBGroupChannel::QEBGroupChannel()
{
    kind = kSubmixer;
}

QEBGroupChannel::QEBGroupChannel(const char16* name, CmObject* device) : QEBChannel(kSubmixer, name, device)
{
    create(QebChannelConfig::group());
    buildOwnBuses(QEBBusValue::kGroupInput, QEBBusValue::kGroupOutput);
}

QEBGroupChannel::~QEBGroupChannel()
{
    unlistOwnBus();
}

QebOpBus* QEBGroupChannel::createOwnInputBus()
{
    // Made without a name, then named after the channel.
    auto* bus = new QebOpBus(u"", QebOpBus::kGroup);
    bus->setName(getName());
    return bus;
}

UValue* QEBGroupChannel::findValueByPath(const char8* path)
{
    return isTrackOnly(path) ? nullptr : QEBChannel::findValueByPath(path);
}

bool QEBGroupChannel::parameterChanged(UValue* value, double time)
{
    const bool busy = isParameterBusy();
    const bool result = QEBChannel::parameterChanged(value, time);
    if (!busy && value && value->getTag() == kNameTag && getInputBus()) renameBus(getInputBus(), getName());
    return result;
}

void QEBGroupChannel::applySetup(FStream* stream, FAttributes* /*attributes*/)
{
    ChannelSetup setup;
    if (!readSetup(stream, setup)) return;
    applyWidth(*this, setup);
    routeToMain(*this);
}

void QEBGroupChannel::applyNewSetup(FStream* stream, FAttributes* /*attributes*/)
{
    applySetup(stream, nullptr);
}

// ---------------------------------------------------------------------------
// Effect-return channel

QEBFxChannel::QEBFxChannel()
{
    kind = kFxMixer;
}

QEBFxChannel::QEBFxChannel(const char16* name, CmObject* device) : QEBChannel(kFxMixer, name, device)
{
    create(QebChannelConfig::effectReturn());
    buildOwnBuses(QEBBusValue::kEffectReturnInput, QEBBusValue::kEffectReturnOutput);
}

QEBFxChannel::~QEBFxChannel()
{
    unlistOwnBus();
}

QebOpBus* QEBFxChannel::createOwnInputBus()
{
    return new QebOpBus(gFxBusName.getText(), QebOpBus::kEffectReturn);
}

UValue* QEBFxChannel::findValueByPath(const char8* path)
{
    return isTrackOnly(path) ? nullptr : QEBChannel::findValueByPath(path);
}

bool QEBFxChannel::parameterChanged(UValue* value, double time)
{
    const bool busy = isParameterBusy();
    const bool result = QEBChannel::parameterChanged(value, time);
    if (!busy && value && value->getTag() == kNameTag && getInputBus()) renameBus(getInputBus(), getName());
    return result;
}

bool QEBFxChannel::mapParameterId(int32 id, int32* ownerTag, CmObject** owner)
{
    ASlot* first = getInserts() ? getInserts()->slotAt(0) : nullptr;
    PDevice* device = first ? first->getDevice() : nullptr;
    if (!device) return false;
    const int32 group = (id >> 16) & 0x3F;
    int32 tag = id;
    if (group == 18)
        tag = (id & 0xFFFF) + 4201;
    else if (group == 19)
        tag = 4100;
    if (ownerTag) *ownerTag = tag;
    if (owner) *owner = device;
    return true;
}

void QEBFxChannel::constrainDelayCompensation(bool on, int32 /*limit*/)
{
    // A send effect's latency is left out of the compensation rather than
    // switched off: only whether the constraint holds goes on.
    setLatencyExcluded(on);
}

void QEBFxChannel::applySetup(FStream* stream, FAttributes* /*attributes*/)
{
    ChannelSetup setup;
    if (!readSetup(stream, setup)) return;
    applyWidth(*this, setup);
    if (QebOpBus* bus = getInputBus()) bus->setName(getName());

    if (ASlotFolder* inserts = getInserts(); inserts && setup.effectNumber >= 1)
        if (FComponentRegistry* registry = FComponentRegistry::instance())
            if (FComponentDescription* entry =
                    registry->getDescription("Audio Module Class", setup.effectNumber - 1))
            {
                char text[40] = {};
                entry->getClassId().toString(text);
                inserts->loadPlugin(text, 0, true, true);
                // The combined name whenever the class is known, loaded or not.
                Veltraxon::String name;
                name.printf(u"%s-%s", getName().text16() ? getName().text16() : u"",
                            entry->getName() ? entry->getName() : u"");
                name.toWideString();
                setName(name.text16());
                if (QebOpBus* bus = getInputBus()) renameBus(bus, getName());
            }
    routeToMain(*this);
}

void QEBFxChannel::applyNewSetup(FStream* stream, FAttributes* /*attributes*/)
{
    applySetup(stream, nullptr);
}

// ---------------------------------------------------------------------------
// Export channel

QEBExportChannel::QEBExportChannel()
{
    kind = kNoKind;
}

QEBExportChannel::QEBExportChannel(const char16* name, CmObject* device, int32 channelIdentifier)
    : QEBChannel(kNoKind, name, device), identifier(channelIdentifier)
{
    create(QebChannelConfig::exportChannel());
    getInputBusValue().setRole(QEBBusValue::kNotRoutable, this);
    getOutputBusValue().setRole(QEBBusValue::kNotRoutable, this);
    setOutputBus(nullptr);
}

const char16* QEBExportChannel::getDisplayName() const
{
    return u"Export";
}

QebCtrlPanner* QEBExportChannel::createPanner()
{
    return new QebCtrlPanner(false);
}
