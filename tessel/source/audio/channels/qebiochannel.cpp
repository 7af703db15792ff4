// Input and output channels: the mixer channels of the audio hardware's
// buses. An input channel owns a driver input bus as its input and delivers
// its chain on a recorder bus that audio tracks record from; an output channel
// owns the engine bus other channels route into and plays its chain to a
// driver output bus. Their buses keep identifiers in ranges of their own
// (driver inputs from 1000000, recorders from 2000000), so that stored routing
// codes never meet another bus's identifier.

#include "audio/buses/busdescriptor.h"
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/units/qebprocessbus.h"
#include "base/strings/utranslator.h"
#include "model/devices/channels/psolomanager.h"

#include <cstring>

QUIVRA_DEFINE_IID(Veltraxon::Qeb::IIOChannel, "B09737F0F77142338FD4765BD3F2F35C");
CM_IMPLEMENT_CLASS(QEBInputChannel, QEBChannel, 1);
CM_IMPLEMENT_CLASS(QEBOutputChannel, QEBChannel, 1);

namespace
{

// The input side shifts only identifiers below its range: a driver input made with 12 becomes
// 1000012, and one that already has 1000012 keeps it. The recorder base works the same way, so 7
// becomes 2000007.
constexpr int32 kDriverInputIdBase = 1000000;
constexpr int32 kRecorderIdBase = 2000000;

UTranslatedString gBusName(u"Bus");

// A null device, or one that is no QEBMixerDevice, falls back to the running mixer's list. The
// result is null when there is no mixer at all, so each caller tests it before adding or removing
// a bus.
QebMixerBusList* busListOf(CmObject* device)
{
    QEBMixerDevice* mixer = device && device->isA("QEBMixerDevice") ? static_cast<QEBMixerDevice*>(device)
                                                                    : QEBMixerDevice::getInstance();
    return mixer ? &mixer->getBusList() : nullptr;
}

// A running engine may hold a bus unit in its order: it leaves the root
// inside a suspension, whose resume orders the rest without it.
void dropIOUnit(QebProcessUnit* unit)
{
    if (!unit) return;
    // Read while the unit is still in the tree, because the same root is needed again at the end
    // to resume. A unit without a root is just released.
    QebProcessRoot* root = unit->getRoot();
    if (root)
    {
        root->suspend();
        root->removeChild(unit);
        root->markOrderDirty();
    }
    // The reference is given up only after the unit has left the suspended root, and before
    // resumeLater, so the engine does not start again with a unit in its order that may be gone.
    unit->releaseRef();
    if (root) root->resumeLater();
}

// The driver bus behind a channel's side, when it is one.
QebOpDroskBus* asDriverBus(QebOpBus* bus)
{
    return bus && bus->isA("QebOpDroskBus") ? static_cast<QebOpDroskBus*>(bus) : nullptr;
}

// A null descriptor counts as the caller's error and is tested first, so it gives kInvalidArgument
// even when there is no bus. A channel side that is not on a driver bus gives kResultFalse.
tresult describe(QebOpDroskBus* bus, Veltraxon::Qeb::IBusDescriptor* descriptor)
{
    if (!descriptor) return Veltraxon::kInvalidArgument;
    if (!bus) return Veltraxon::kResultFalse;
    // The engine's fill takes the second form; a descriptor of another
    // module's making is asked for it.
    Veltraxon::Qeb::IBusDescriptor2* full = nullptr;
    if (descriptor->queryInterface(Veltraxon::Qeb::IBusDescriptor2::iid, reinterpret_cast<void**>(&full)) !=
            Veltraxon::kResultOk ||
        !full)
        return Veltraxon::kResultFalse;
    const bool described = bus->describeBus(full);
    full->release();
    return described ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult apply(QebOpDroskBus* bus, Veltraxon::Qeb::IBusDescriptor* descriptor)
{
    if (!descriptor) return Veltraxon::kInvalidArgument;
    if (!bus) return Veltraxon::kResultFalse;
    // Our own descriptor hands its pins to the bus as they are; another
    // module's is copied pin by pin first.
    if (auto* own = static_cast<Veltraxon::Qeb::BusDescriptor*>(
            CmObject::castFromUnknown(descriptor, "Qeb::BusDescriptor")))
        return bus->applyConnections(*own) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
    // The pins are matched by speaker and not by position. A source whose two pins carry the
    // speakers 0x2 and 0x1 gives the mask 0x3, and each port still lands on the pin of the same
    // speaker, whatever order the copy keeps its pins in.
    auto* copy = new Veltraxon::Qeb::BusDescriptor;
    uint64 speakers = 0;
    for (int32 i = 0; i < descriptor->getPinCount(); ++i)
        speakers |= descriptor->getPinSpeaker(i);
    copy->setArrangement(speakers);
    for (int32 i = 0; i < descriptor->getPinCount(); ++i)
        for (int32 pin = 0; pin < copy->getPinCount(); ++pin)
            if (copy->getPinSpeaker(pin) == descriptor->getPinSpeaker(i))
                copy->connectPin(pin, descriptor->getPinPort(i));
    const bool applied = bus->applyConnections(*copy);
    // The copy serves only for this one call; the result is taken first, then the reference from
    // its creation is given up.
    copy->releaseRef();
    return applied ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

// A descriptor handed over as an unknown object: described through its
// bus-descriptor interface when it has one, else as the channel base does.
template <class Channel>
tresult busInfoThrough(Channel& channel, Veltraxon::FUnknown* descriptor)
{
    Veltraxon::Qeb::IBusDescriptor* own = nullptr;
    if (descriptor &&
        descriptor->queryInterface(Veltraxon::Qeb::IBusDescriptor::iid, reinterpret_cast<void**>(&own)) ==
            Veltraxon::kResultOk &&
        own)
    {
        // The static type of the argument selects the overload for IBusDescriptor, so this does
        // not come back here. The reference that queryInterface handed out is released once the
        // channel has answered.
        const tresult result = channel.getBusInfo(own);
        own->release();
        return result;
    }
    // The call names QEBChannel explicitly. An unqualified call would select the channel's own
    // FUnknown overload, which leads straight back into this function and would recurse without
    // end.
    return descriptor ? channel.QEBChannel::getBusInfo(descriptor) : Veltraxon::kInvalidArgument;
}

// The tag text in the system's 8-bit form, kept in `held` for the caller.
const char8* tagInto(Veltraxon::String& held, const char16* tag)
{
    // Each call overwrites the held string, so a tag pointer from an earlier call must not be kept
    // across the next one. Missing text comes back as an empty string, never as null.
    held = Veltraxon::String(tag);
    held.toMultiByte();
    return held.text8() ? held.text8() : "";
}

} // namespace

// ---------------------------------------------------------------------------
// Input channel

QEBInputChannel::QEBInputChannel() : QEBChannel("InputChannel", nullptr, nullptr, 0), identifier(0), flags(0)
{
    kind = kInput;
}

QEBInputChannel::QEBInputChannel(const char8* id, const char16* name, FNode* parent, int32 order, bool build)
    : QEBChannel(id ? id : "InputChannel", name, parent, order), identifier(0), flags(0)
{
    kind = kInput;
    if (build) buildInput();
}

// The device is stored before buildInput runs, because buildInput uses it to choose the bus list
// the two new buses are entered in.
QEBInputChannel::QEBInputChannel(CmObject* device, int32 number, int32 channelFlags)
    : QEBChannel("InputChannel", nullptr, nullptr, 0), identifier(number), flags(channelFlags)
{
    kind = kInput;
    mixerDevice = device;
    buildInput();
}

// Builds both ends of the channel: first the driver input bus, then the recorder unit whose bus
// becomes the output. Each bus gets its final identifier before it is attached or listed, so
// nobody who looks it up there meets the unshifted number.
void QEBInputChannel::buildInput()
{
    create(QebChannelConfig::input());
    getInputBusValue().setRole(QEBBusValue::kNotRoutable, this);

    QebMixerBusList* list = busListOf(mixerDevice);
    // When this runs from a constructor, an override of createOwnInputBus in a class derived from
    // this one is not reached, since that part of the object does not exist yet.
    if (QebOpBus* bus = createOwnInputBus())
    {
        if (bus->getBusId() <= 999999) bus->setBusId(bus->getBusId() + kDriverInputIdBase);
        setOwnInputBus(bus);
        setInputBus(bus);
        if (list) list->add(bus);
    }
    getOutputBusValue().setRole(QEBBusValue::kNotRoutable, this);

    // What the channel's chain delivers is recorded from here.
    auto* recorder = new QebProcessRecorder(QebProcessRecorder::kProcessorName, QebOpBus::kRecorder);
    recorderUnit = recorder;
    // Without a process root the recorder is still made and its bus attached; it just belongs to
    // no tree, a case dropIOUnit allows for on the way out.
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(recorder);
    if (QebOpBus* bus = recorder->getBus())
    {
        bus->setName(getName());
        if (bus->getBusId() < kRecorderIdBase) bus->setBusId(bus->getBusId() + kRecorderIdBase);
        attachOutputBus(bus);
        if (list) list->add(bus);
    }
}

QEBInputChannel::~QEBInputChannel()
{
    // The buses leave the mixer's list first: the recorder's bus is reached through its unit, so
    // it has to be fetched before that unit is dropped. The list is looked up anew, as the mixer
    // may no longer be there.
    if (QebMixerBusList* list = busListOf(mixerDevice))
    {
        if (QebOpBus* own = getOwnInputBus()) list->remove(own);
        if (recorderUnit)
            if (QebOpBus* bus = static_cast<QebProcessBus*>(recorderUnit)->getBus()) list->remove(bus);
    }
    dropIOUnit(recorderUnit);
    recorderUnit = nullptr;
}

tresult QEBInputChannel::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::Qeb::IIOChannel::iid))
    {
        // The caller receives a reference of its own. The cast matters because the pointer travels
        // as void*: the interface part of the object may lie at another address than the object
        // itself.
        addRef();
        *obj = static_cast<Veltraxon::Qeb::IIOChannel*>(this);
        return Veltraxon::kResultOk;
    }
    return QEBChannel::queryInterface(queried, obj);
}

QebOpBus* QEBInputChannel::createOwnInputBus()
{
    return new QebOpDroskInputBus(getName().text16() ? getName().text16() : u"");
}

QebOpDroskBus* QEBInputChannel::driverBus() const
{
    // Null when the channel's own input is not a driver bus, as in a channel made without
    // building; the bus-info calls then answer kResultFalse.
    return asDriverBus(getOwnInputBus());
}

tresult QEBInputChannel::getBusInfo(Veltraxon::Qeb::IBusDescriptor* descriptor)
{
    return describe(driverBus(), descriptor);
}

tresult QEBInputChannel::getBusInfo(Veltraxon::FUnknown* descriptor)
{
    return busInfoThrough(*this, descriptor);
}

tresult QEBInputChannel::setBusInfo(Veltraxon::Qeb::IBusDescriptor* descriptor)
{
    return apply(driverBus(), descriptor);
}

const char8* QEBInputChannel::getTag()
{
    return tagInto(tagText8, getTagText());
}

UValue* QEBInputChannel::findValueByPath(const char8* path)
{
    // An input channel is no track: it neither solos nor records nor monitors.
    if (path && (std::strcmp(path, "solo") == 0 || std::strcmp(path, "recordEnable") == 0 ||
                 std::strcmp(path, "monitor") == 0))
        return nullptr;
    return QEBChannel::findValueByPath(path);
}

bool QEBInputChannel::parameterChanged(UValue* value, double time)
{
    // Reading automation is switched off again, however it was switched on.
    if (value && value->getTag() == kReadEnableTag && value->getValue() != 0)
    {
        value->setValue(0);
        return true;
    }
    // A rename is carried to both buses, but the mixer is told only of the output bus: that is the
    // recorder bus which audio tracks choose as their source.
    if (value && value->getTag() == kNameTag && !isParameterBusy())
    {
        if (QebOpBus* in = getInputBus()) in->setName(getName());
        if (QebOpBus* out = getOutputBus())
        {
            out->setName(getName());
            if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) mixer->notifyBusChanged(out);
        }
    }
    return QEBChannel::parameterChanged(value, time);
}

void QEBInputChannel::setReadEnable(bool /*on*/, bool fromOwner)
{
    // Input channels have no automation to read: reading stays off.
    QEBChannel::setReadEnable(false, fromOwner);
}

void QEBInputChannel::setOutputBus(QebOpBus* bus)
{
    // The base switches the bus first, so the unit behind a recorder bus updates its buffers with
    // the new connection in place. Null and buses of other classes need no such step.
    QEBChannel::setOutputBus(bus);
    if (bus && bus->isA("QebOpRecorder"))
        if (QebProcessUnit* unit = bus->findUnit()) unit->updateBuffers();
}

void QEBInputChannel::refreshRecorder()
{
    QEBChannel::refreshRecorder();
    // After the base has done its part, the ring of the channel's own recorder is reallocated as
    // well. A channel that was never built has no recorder and skips this.
    if (recorderUnit)
        if (QebOpBus* bus = static_cast<QebProcessBus*>(recorderUnit)->getBus();
            bus && bus->isA("QebOpRecorder"))
            static_cast<QebOpRecorder*>(bus)->reallocateRing();
}

bool QEBInputChannel::acceptsOutput(QebOperator* op)
{
    // What the base refuses is accepted in one case: the operator is this channel's own recorder
    // bus. Even then the channel's unit must not already depend on the unit around that bus, since
    // the connection would close a loop in the processing order.
    if (QEBChannel::acceptsOutput(op)) return true;
    QebOpBus* recorderBus = recorderUnit ? static_cast<QebProcessBus*>(recorderUnit)->getBus() : nullptr;
    QebProcessUnit* unit = getUnit();
    if (!op || op != recorderBus || !unit) return false;
    QebProcessUnit* enclosing = op->findUnit();
    return !(enclosing && unit->dependsOn(enclosing));
}

// ---------------------------------------------------------------------------
// Output channel

QEBOutputChannel::QEBOutputChannel()
    : QEBChannel("OutputChannel", nullptr, nullptr, 0), identifier(0), flags(0)
{
    kind = kOutput;
}

QEBOutputChannel::QEBOutputChannel(const char8* id, const char16* name, FNode* parent, int32 order,
                                   bool build)
    : QEBChannel(id ? id : "OutputChannel", name, parent, order), identifier(0), flags(0)
{
    kind = kOutput;
    if (build) buildOutput(id ? id : "OutputChannel");
}

QEBOutputChannel::QEBOutputChannel(CmObject* device, int32 number, int32 channelFlags)
    : QEBChannel("OutputChannel", nullptr, nullptr, 0), identifier(number), flags(channelFlags)
{
    kind = kOutput;
    mixerDevice = device;
    buildOutput("OutputChannel");
}

// The mirror image of the input side: the channel owns a plain engine bus as its input, and the
// driver bus comes from the outputs unit. The given 8-bit name is widened once and used for both,
// which replaces the translated default name of the engine bus.
void QEBOutputChannel::buildOutput(const char8* busName)
{
    create(QebChannelConfig::output());
    Veltraxon::String name(busName);
    name.toWideString();

    QebMixerBusList* list = busListOf(mixerDevice);
    getInputBusValue().setRole(QEBBusValue::kNotRoutable, this);
    if (QebOpBus* bus = createOwnInputBus())
    {
        bus->setName(name);
        setOwnInputBus(bus);
        setInputBus(bus);
        if (list) list->add(bus);
    }
    getOutputBusValue().setRole(QEBBusValue::kNotRoutable, this);

    outputsUnit = new QebProcessDroskOutputs(name.text16(), true);
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(outputsUnit);
    if (QebOpBus* bus = outputsUnit->getBus())
    {
        attachOutputBus(bus);
        if (list) list->add(bus);
    }
    // The metronome's click can be routed to output channels.
    if (UValue* clickValue = findValueByPath("click")) clickValue->setEnabled(true);
    // Comes last, so the solo manager gets to know the channel only when both of its buses are in
    // place.
    PSoloManager::instance().addHandler(this);
}

QEBOutputChannel::~QEBOutputChannel()
{
    // Undone in the reverse order of building: the solo manager lets go of the channel before its
    // buses leave the list and its unit is dropped.
    PSoloManager::instance().removeHandler(this);
    if (QebMixerBusList* list = busListOf(mixerDevice))
    {
        if (QebOpBus* own = getOwnInputBus()) list->remove(own);
        if (outputsUnit)
            if (QebOpBus* bus = outputsUnit->getBus()) list->remove(bus);
    }
    dropIOUnit(outputsUnit);
    outputsUnit = nullptr;
}

tresult QEBOutputChannel::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::Qeb::IIOChannel::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::Qeb::IIOChannel*>(this);
        return Veltraxon::kResultOk;
    }
    return QEBChannel::queryInterface(queried, obj);
}

QebOpBus* QEBOutputChannel::createOwnInputBus()
{
    return new QebOpBus(gBusName.getText(), QebOpBus::kOutputChannel);
}

QebOpDroskBus* QEBOutputChannel::driverBus() const
{
    // On this side the driver bus is whatever the output is currently connected to, not the bus
    // the channel owns. It is null when the output is no driver bus.
    return asDriverBus(getOutputBus());
}

tresult QEBOutputChannel::getBusInfo(Veltraxon::Qeb::IBusDescriptor* descriptor)
{
    return describe(driverBus(), descriptor);
}

tresult QEBOutputChannel::getBusInfo(Veltraxon::FUnknown* descriptor)
{
    return busInfoThrough(*this, descriptor);
}

tresult QEBOutputChannel::setBusInfo(Veltraxon::Qeb::IBusDescriptor* descriptor)
{
    return apply(driverBus(), descriptor);
}

const char8* QEBOutputChannel::getTag()
{
    return tagInto(tagText8, getTagText());
}

UValue* QEBOutputChannel::findValueByPath(const char8* path)
{
    // Unlike an input channel, an output channel keeps its "solo" value reachable; only the two
    // paths that belong to recording are closed.
    if (path && (std::strcmp(path, "recordEnable") == 0 || std::strcmp(path, "monitor") == 0)) return nullptr;
    return QEBChannel::findValueByPath(path);
}

bool QEBOutputChannel::parameterChanged(UValue* value, double time)
{
    if (value && value->getTag() == kNameTag && !isParameterBusy())
    {
        // Here the mixer is told of the input bus, because that is the one other channels route
        // into and show as their destination; the driver side is only renamed.
        if (QebOpBus* in = getInputBus())
        {
            in->setName(getName());
            if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) mixer->notifyBusChanged(in);
        }
        if (QebOpBus* out = getOutputBus()) out->setName(getName());
    }
    return QEBChannel::parameterChanged(value, time);
}

void QEBOutputChannel::setOutputBus(QebOpBus* bus)
{
    // The unit behind a driver output updates its buffers after the base has made the switch, as
    // with the recorder on the input side.
    QEBChannel::setOutputBus(bus);
    if (bus && bus->isA("QebOpDroskOutputBus"))
        if (QebProcessUnit* unit = bus->findUnit()) unit->updateBuffers();
}

bool QEBOutputChannel::acceptsOutput(QebOperator* op)
{
    if (QEBChannel::acceptsOutput(op)) return true;
    // The bus of the channel's own outputs unit is accepted even if the base refuses it. Before
    // building there is no such unit, and the base's refusal stands.
    return op && outputsUnit && op == outputsUnit->getBus();
}
