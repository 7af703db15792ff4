#include "audio/channels/qebchannel.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/operators/qebopeq.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/units/qebprocessbus.h"
#include "base/object/cmref.h"
#include "base/streams/fstreamer.h"
#include "model/devices/channels/psolomanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

QUIVRA_DEFINE_IID(Veltraxon::Qeb::IChannel, "9E41C6D07A2B4E1F83C5D2F60B17A94C");

namespace
{

std::atomic<QEBChannel::UnitFactory> gUnitFactory{nullptr};

QebChannelDescription describe(int32 inserts, int32 sends, int32 preFader, int32 outputs, int32 foldbacks,
                               int32 eqPosition, bool eq, bool listen, bool reservedTap)
{
    QebChannelDescription d;
    d.insertCount = inserts;
    d.sendCount = sends;
    d.preFaderInsertCount = preFader;
    d.outputCount = outputs;
    d.foldbackCount = foldbacks;
    d.eqPosition = eqPosition;
    d.hasEQ = eq;
    d.hasListen = listen;
    d.hasReservedTap = reservedTap;
    return d;
}

// A running engine may hold a bus unit in its order: it leaves the root
// inside a suspension, whose resume orders the rest without it.
void dropBusUnit(QebProcessUnit* unit)
{
    if (!unit) return;
    QebProcessRoot* root = unit->getRoot();
    if (root)
    {
        root->suspend();
        root->removeChild(unit);
        root->markOrderDirty();
    }
    unit->releaseRef();
    if (root) root->resumeLater();
}

} // namespace

// ---------------------------------------------------------------------------
// Descriptions per kind

QebChannelDescription QebChannelDescription::audio()
{
    return describe(3, 2, 3, 0, 0, 2, true, true, false);
}

QebChannelDescription QebChannelDescription::group()
{
    return describe(3, 2, 3, 0, 0, 2, true, true, true);
}

QebChannelDescription QebChannelDescription::effectReturn()
{
    return describe(3, 0, 3, 0, 0, 2, true, true, true);
}

QebChannelDescription QebChannelDescription::synth()
{
    return describe(3, 2, 3, 0, 0, 2, true, true, false);
}

QebChannelDescription QebChannelDescription::input()
{
    return describe(3, 0, 3, 0, 0, 2, true, true, false);
}

QebChannelDescription QebChannelDescription::output()
{
    return describe(5, 0, 5, 0, 0, 3, false, true, true);
}

QebChannelDescription QebChannelDescription::exportChannel()
{
    return describe(0, 0, 0, 0, 0, 2, false, false, false);
}

// ---------------------------------------------------------------------------
// Automation and volume

void QebChannelAutomation::process(double t0, double t1)
{
    lastStart.store(t0, std::memory_order_relaxed);
    lastEnd.store(t1, std::memory_order_relaxed);
    passes.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// QEBChannel

void QEBChannel::setUnitFactory(UnitFactory factory)
{
    gUnitFactory.store(factory);
}

QEBChannel::UnitFactory QEBChannel::getUnitFactory()
{
    return gUnitFactory.load();
}

QEBChannel::QEBChannel(int32 channelKind, const char16* name, CmObject* device,
                       const QebChannelDescription& channelDescription)
    : description(channelDescription), mixerDevice(device), kind(channelKind)
{
    setName(name);
    // A new strip starts at unity; its reset brings it there again.
    volume.resetToDefault();
    volume.setFormatter(nullptr, kVolumeTag, false);
    inputGain.setFormatter(nullptr, kInputGainTag, false);
    vuSelect.setFormatter(nullptr, kVuSelectTag, false);
    // Output by default; 0 meters the input, 2 post-fader.
    vuSelect.setValue(3);
    listenPosition.setFormatter(nullptr, kListenPositionTag, false);
    ioChanged.setFormatter(nullptr, kIOChangedTag, false);
    listen.setFormatter(nullptr, kListenTag, false);
    listenPos.setFormatter(nullptr, kListenPosTag, false);
    click.setFormatter(nullptr, kClickTag, false);

    inserts = makeFolder("Inserts", description.insertCount, false);
    inserts->setPreFaderCount(std::min(description.preFaderInsertCount, description.insertCount));
    sends = makeFolder("Sends", description.sendCount, true);
    outputs = makeFolder("Outputs", description.outputCount, true);
    foldbacks = makeFolder("foldbackSendFolder", description.foldbackCount, true);
    if (description.hasEQ)
    {
        auto* op = new QebOpEQ(u"eq");
        eq = new QebCtrlEQ(op);
        op->releaseRef();
    }
    panner = new QebOpEffect(u"panner");

    if (UnitFactory factory = getUnitFactory()) unit = factory(*this, description);
}

tresult QEBChannel::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::Qeb::IChannel::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::Qeb::IChannel*>(this);
        return Veltraxon::kResultOk;
    }
    return PMixerChannel::queryInterface(queried, obj);
}

QEBChannel::~QEBChannel()
{
    // The unit listens to the slots and runs the EQ and panner: it lets go
    // of them first, even when another holder keeps the unit.
    if (unit)
    {
        unit->ownerGoing();
        unit->releaseRef();
    }
    unit = nullptr;
    for (ASlotFolder** folder : {&inserts, &sends, &outputs, &foldbacks})
    {
        if (*folder) (*folder)->releaseRef();
        *folder = nullptr;
    }
    if (eq) eq->releaseRef();
    if (panner) panner->releaseRef();
    cmHoldInstead(inputBus, nullptr);
    cmHoldInstead(outputBus, nullptr);
}

ASlotFolder* QEBChannel::makeFolder(const char8* name, int32 count, bool sendSlots)
{
    auto* folder = new ASlotFolder(name);
    for (int32 i = 0; i < count; ++i)
        folder->addSlot(sendSlots ? static_cast<ASlot*>(new ASendSlot)
                                  : static_cast<ASlot*>(new APluginSlot));
    return folder;
}

const char16* QEBChannel::displayNameOfKind(int32 channelKind)
{
    switch (channelKind)
    {
    case kDisk:
        return u"Audio";
    case kSubmixer:
        return u"Group";
    case kSynth:
        return u"Synth";
    case kInstrument:
        return u"Instrument";
    case kRewire:
        return u"Rewire";
    case kFxMixer:
        return u"FX";
    case kInput:
        return u"Input";
    case kOutput:
        return u"Output";
    default:
        return u"";
    }
}

void QEBChannel::attachInputBus(QebOpBus* bus)
{
    cmHoldInstead(inputBus, bus);
}

void QEBChannel::attachOutputBus(QebOpBus* bus)
{
    cmHoldInstead(outputBus, bus);
}

QebOpBus* QEBChannel::getBus(int32 side) const
{
    if (side == kInputSide) return inputBus;
    if (side == kOutputSide) return outputBus;
    return nullptr;
}

QebOpEQ* QEBChannel::getEQOperator() const
{
    return eq ? eq->getOperator() : nullptr;
}

CmObject* QEBChannel::getValueByTag(int32 tag)
{
    switch (tag)
    {
    case kSelectedTag:
        return &getSelectedValue();
    case kVolumeTag:
        return &volume;
    case kInputGainTag:
        return &inputGain;
    case kInputBusTag:
        return &inputBusValue;
    case kOutputBusTag:
        return &outputBusValue;
    case kVuSelectTag:
        return &vuSelect;
    case kListenPositionTag:
        return &listenPosition;
    case kIOChangedTag:
        return &ioChanged;
    case kListenTag:
        return &listen;
    case kListenPosTag:
        return &listenPos;
    case kClickTag:
        return &click;
    default:
        return nullptr;
    }
}

UValue* QEBChannel::findValueByPath(const char8* path)
{
    if (!path) return nullptr;
    static constexpr struct
    {
        const char8* name;
        int32 tag;
    } kNamed[] = {
        {"volume", kVolumeTag},       {"inputGain", kInputGainTag}, {"vuSelect", kVuSelectTag},
        {"ioChanged", kIOChangedTag}, {"listen", kListenTag},       {"listenPos", kListenPosTag},
        {"click", kClickTag},
    };
    if (std::strcmp(path, "solo") == 0) return &solo;
    for (const auto& entry : kNamed)
        if (std::strcmp(path, entry.name) == 0) return static_cast<UValue*>(getValueByTag(entry.tag));
    return PMixerChannel::findValueByPath(path);
}

void QEBChannel::reset(bool all)
{
    ++calls.resets;
    calls.lastResetAll = all;
    resetToDefaults();
}

void QEBChannel::updateAfterRestore()
{
    ++calls.updates;
}

void QEBChannel::constrainDelay(bool on, int64 samples)
{
    ++calls.delayConstraints;
    calls.delayConstraintOn = on;
    calls.delayConstraintSamples = samples;
}

void QEBChannel::setMutePreSend(bool state)
{
    ++calls.mutePreSendCalls;
    calls.mutePreSend = state;
}

void QEBChannel::resetMeters()
{
    ++calls.meterResets;
}

void QEBChannel::updateMeters(bool hold)
{
    ++calls.meterUpdates;
    calls.lastMeterHold = hold;
}

void QEBChannel::setMeterFallback(float rate)
{
    calls.meterFallback = rate;
}

namespace
{

// The bytes left in the stream; the reader stays where it is.
int64 bytesLeft(Veltraxon::FStreamer& stream)
{
    const int64 here = stream.tell();
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    return end - here;
}

} // namespace

bool QEBChannel::readFromStream(Veltraxon::FStreamer& stream)
{
    Veltraxon::String name;
    if (!readStoredEntry(stream, &name)) return false;
    setName(name.text16());
    return true;
}

bool QEBChannel::readStoredEntry(Veltraxon::FStreamer& stream, Veltraxon::String* name)
{
    // Sizes come from the file: one larger than what is left is a short
    // entry, found before anything is allocated for it.
    int32 nameSize = 0;
    if (!stream.readInt32(nameSize) || nameSize < 0 || nameSize > bytesLeft(stream)) return false;
    std::string text(static_cast<size_t>(nameSize), '\0');
    if (nameSize > 0 && stream.readRaw(text.data(), nameSize) != nameSize) return false;
    text.resize(std::strlen(text.c_str()));
    int32 word = 0;
    int32 blockSize = 0;
    if (!stream.readInt32(word) || !stream.readInt32(blockSize) || blockSize < 0 ||
        blockSize > bytesLeft(stream))
        return false;
    const int64 end = stream.tell() + blockSize;
    if (stream.seek(end, 0) != end) return false;
    if (name)
    {
        *name = Veltraxon::String(text.c_str());
        name->toWideString();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Kinds

QEBGroupChannel::QEBGroupChannel(const char16* name, CmObject* device)
    : QEBChannel(kSubmixer, name, device, QebChannelDescription::group())
{
}

QEBSynthChannel::QEBSynthChannel(const char16* name, CmObject* device)
    : QEBChannel(kSynth, name, device, QebChannelDescription::synth())
{
}

QEBFxChannel::QEBFxChannel(const char16* name, CmObject* device)
    : QEBChannel(kFxMixer, name, device, QebChannelDescription::effectReturn())
{
}

QEBInputChannel::QEBInputChannel(CmObject* device, int32 busIdentifier, int32 channelFlags)
    : QEBChannel(kInput, nullptr, device, QebChannelDescription::input()), identifier(busIdentifier),
      flags(channelFlags)
{
    // Fed by the driver's input ports.
    auto* bus = new QebOpDroskInputBus(u"input channel bus");
    attachInputBus(bus);
    bus->releaseRef();
    // What the channel's chain delivers is recorded from here.
    recorderUnit = new QebProcessRecorder(QebProcessRecorder::kProcessorName, QebOpBus::kRecorder);
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(recorderUnit);
    attachOutputBus(recorderUnit->getBus());
}

QEBInputChannel::~QEBInputChannel()
{
    dropBusUnit(recorderUnit);
    recorderUnit = nullptr;
}

QEBOutputChannel::QEBOutputChannel(CmObject* device, int32 busIdentifier, int32 channelFlags)
    : QEBChannel(kOutput, nullptr, device, QebChannelDescription::output()), identifier(busIdentifier),
      flags(channelFlags)
{
    // Channels send into the output channel's bus; it plays to the driver.
    auto* in = new QebOpBus(u"output channel bus", QebOpBus::kOutputChannel);
    attachInputBus(in);
    in->releaseRef();
    outputsUnit = new QebProcessDroskOutputs(u"output channel driver bus", true);
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(outputsUnit);
    attachOutputBus(outputsUnit->getBus());
    PSoloManager::instance().registerOutput(this);
}

QEBOutputChannel::~QEBOutputChannel()
{
    PSoloManager::instance().unregisterHandler(this);
    dropBusUnit(outputsUnit);
    outputsUnit = nullptr;
}

QEBExportChannel::QEBExportChannel(const char16* name, CmObject* device, int32 channelIdentifier)
    : QEBChannel(kNoKind, name, device, QebChannelDescription::exportChannel()), identifier(channelIdentifier)
{
}

const char16* QEBExportChannel::getDisplayName() const
{
    return u"Export";
}
