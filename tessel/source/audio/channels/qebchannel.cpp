/*
 * Builds the components of a mixer channel from a configuration record, answers questions about
 * them, and takes them apart again. `setUpValues` readies the value members first; `create` then
 * makes the panner, folders, EQ and unit, and it relies on the name and values being there
 * already. The destructor runs `takeApart`, which lets go of the unit before the parts that the
 * unit uses. Both change the graph inside a `RootSuspension`. A channel can exist without
 * `create`, so the queries test a component for null before they use it. The mixer device's calls
 * are recorded in `calls`, and those with work to do pass it to another method.
 */
#include "audio/channels/qebchannel.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebvolumelaw.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qebopeq.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/units/qebprocessbus.h"
#include "base/messages/fmessenger.h"
#include "base/object/cmref.h"
#include "base/object/fseam.h"
#include "base/streams/fstreamer.h"
#include "base/strings/utranslator.h"
#include "model/devices/channels/psolomanager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

QUIVRA_DEFINE_IID(Veltraxon::Qeb::IChannel, "9E41C6D07A2B4E1F83C5D2F60B17A94C");
CM_IMPLEMENT_CLASS(QEBChannel, PMixerChannel, 1);

namespace
{

std::atomic<QEBChannel::UnitFactory> gUnitFactory{nullptr};

// Leaves `outputCount`, `foldbackCount` and `controlChannel` at their defaults of 0, 0 and false,
// so no record of the table makes `create` build an output or foldback folder. The arguments are
// positional, with four integers followed by three flags: a swapped pair still compiles.
QebChannelConfig configure(int32 inserts, int32 sends, int32 separation, int32 eqPosition, bool eq,
                           bool listen, bool recorder)
{
    QebChannelConfig c;
    c.insertCount = inserts;
    c.sendCount = sends;
    c.separationPosition = separation;
    c.eqPosition = eqPosition;
    c.hasEQ = eq;
    c.listenPoint = listen;
    c.recorderPoint = recorder;
    return c;
}

// Suspends the program's root for a scope (nothing without a root). The
// resume is immediate: a channel made or destroyed leaves no resume pending
// behind it.
class RootSuspension
{
public:
    // The pointer is kept for the whole scope, so the resume reaches the same root that was
    // suspended, even if `instance` would answer differently by then.
    RootSuspension() : root(QebProcessRoot::instance())
    {
        if (root) root->suspend();
    }
    ~RootSuspension()
    {
        if (root) root->resume();
    }
    // A copy would resume the root a second time for a single suspend.
    RootSuspension(const RootSuspension&) = delete;
    RootSuspension& operator=(const RootSuspension&) = delete;

private:
    QebProcessRoot* root;
};

UTranslatedString gInsertsPage(u"Inserts");
UTranslatedString gInsertsTitle(u"Ins.");
UTranslatedString gRoutingPage(u"Routing");
UTranslatedString gPresetsPage(u"Presets");
UTranslatedString gSendLevelsPage(u"Send Levels");
UTranslatedString gSendRoutingPage(u"Send Routing");
UTranslatedString gExtractInserts(u"Extract Inserts");
UTranslatedString gStudio(u"Studio");

} // namespace

// ---------------------------------------------------------------------------
// The table of kinds

QebChannelConfig QebChannelConfig::audio()
{
    return configure(3, 2, 3, 2, true, true, false);
}

QebChannelConfig QebChannelConfig::synth()
{
    return configure(3, 2, 3, 2, true, true, false);
}

QebChannelConfig QebChannelConfig::group()
{
    return configure(3, 2, 3, 2, true, true, true);
}

QebChannelConfig QebChannelConfig::effectReturn()
{
    return configure(3, 0, 3, 2, true, true, true);
}

QebChannelConfig QebChannelConfig::input()
{
    return configure(3, 0, 3, 2, true, true, false);
}

QebChannelConfig QebChannelConfig::output()
{
    // Separation 5 with five inserts puts all of them before the fader. The EQ flag is false, so
    // `create` makes no EQ whatever the EQ position says.
    return configure(5, 0, 5, 3, false, true, true);
}

QebChannelConfig QebChannelConfig::exportChannel()
{
    // With every count at 0 and no EQ, `create` skips the folders and the EQ but still asks
    // `createPanner` for a panner.
    return configure(0, 0, 0, 2, false, false, false);
}

// ---------------------------------------------------------------------------
// Automation

void QebChannelAutomation::setActive(bool state)
{
    // Stored before the owner is told, so that an owner asking `isActive` during the notice gets
    // the new state.
    active.store(state, std::memory_order_relaxed);
    if (owner) owner->automationPlaybackChanged();
}

// The fields are atomic one by one, not as a group: a reader on another thread may get the new
// start together with the end of the pass before.
void QebChannelAutomation::process(double t0, double t1)
{
    lastStart.store(t0, std::memory_order_relaxed);
    lastEnd.store(t1, std::memory_order_relaxed);
    passes.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Construction

QUIVRA_SEAM(qEBChannelSetUnitFactorySeam, "QEBChannel::setUnitFactory", "tessel_audio");

// Affects only channels whose `create` runs later; a channel that already has a unit keeps it.
// Null takes the factory away again.
void QEBChannel::setUnitFactory(UnitFactory factory)
{
    qEBChannelSetUnitFactorySeam.setInstalled(factory != nullptr);
    gUnitFactory.store(factory);
}

QEBChannel::UnitFactory QEBChannel::getUnitFactory()
{
    return gUnitFactory.load();
}

QEBChannel::QEBChannel()
{
    setUpValues(false);
}

QEBChannel::QEBChannel(const char8* identifier, const char16* name, FNode* parent, int32 mixerOrder)
    : PMixerChannel(identifier, name, parent, mixerOrder)
{
    setUpValues(true);
}

QEBChannel::QEBChannel(int32 channelKind, const char16* name, CmObject* device, const QebChannelConfig& cfg)
    : QEBChannel(channelKind, name, device)
{
    // Virtual calls made from here reach the versions of this class, because the derived part does
    // not exist yet. A kind that overrides `createPanner` must therefore use the constructor
    // without a configuration and call `create` from its own body.
    create(cfg);
}

QEBChannel::QEBChannel(int32 channelKind, const char16* name, CmObject* device)
{
    setName(name);
    setUpValues(true);
    // Set only after `setUpValues`, so whatever runs in there still sees kind 0 and no mixer
    // device.
    kind = channelKind;
    mixerDevice = device;
}

void QEBChannel::setUpValues(bool withOwners)
{
    // Every value exists from the start; only the argument constructor binds
    // them to the channel.
    peak.setFloatMax(100000.0f);
    // These two are bound ahead of the early return, so a channel from the registry has them bound
    // as well; the bindings below it are skipped there.
    editEQ.setFormatter(this, kEditEQTag, false);
    linkedPanner.setFormatter(this, kLinkedPannerTag, false);
    if (!withOwners) return;

    meter.setFormatter(this, kMeterTag, false);
    inputMeter.setFormatter(this, kMeterTag, false);
    peak.setFormatter(this, kPeakTag, false);
    clip.setFormatter(this, kClipTag, false);
    click.setFormatter(this, kClickTag, false);
    clickPan.setFormatter(this, kClickPanTag, false);
    clickVolume.setFormatter(this, kClickVolumeTag, false);

    meterProxy.setTarget(&meter);
    allMeterProxy.setTarget(&allMeter);
    allMeterMaxProxy.setTarget(&allMeterMax);
    peakProxy.setTarget(&peak);
    clipProxy.setTarget(&clip);
    vuCountProxy.setTarget(&vuCount);

    allMeter.setFloatMax(1.0f);
    allMeterMax.setFloatMax(1.0f);

    linkedPanner.setValue(0);
    monitor.setMax(2);

    clickVolume.setGain(1.0);
    // The default is read back from the value that gain 1.0 produced. It is thus in the value's
    // own scale, and a reset returns to unity gain without this code knowing the volume law.
    clickVolume.setDefault(clickVolume.getValue());
    clickPan.setNormalized(0.5f);
    click.setEnabled(false);

    // Called for its side effect: the first hand-out by tag binds the volume to the channel. The
    // result is not needed.
    getValueByTag(kVolumeTag);
}

void QEBChannel::create(const QebChannelConfig& cfg)
{
    // Components are built once: a second call returns here, even with another configuration. The
    // flag goes up before any work, so a call that comes back in from one of the steps below
    // returns too.
    if (created) return;
    created = true;
    config = cfg;
    // Nothing of the graph changes under a running block.
    RootSuspension suspension;

    streamCount.setMax(100);
    vuCount.setMax(100);

    // The panner.
    panner = createPanner();
    if (panner)
    {
        // A new panner starts with the mixer's current pan law; without a mixer device it keeps
        // the one it was made with.
        if (auto* mixer = QEBMixerDevice::getInstance()) panner->setPanLaw(mixer->getPanLaw());
        // The node holds the reference; removing the child hands it back.
        addChild(panner);
    }

    // The inserts.
    if (cfg.insertCount > 0)
    {
        insertsViewSelect.appendString(gInsertsPage.getText());
        insertsViewSelect.appendString(gRoutingPage.getText());
        insertsViewSelect.appendString(gPresetsPage.getText());
        insertFolder = new ASlotFolder("Inserts");
        insertFolder->setOwner(this);
        insertFolder->setTitle(gInsertsTitle.getText());
        // The separation cannot lie beyond the last slot: position 5 with three inserts gives 3,
        // while position 3 with five gives 3 and leaves two inserts after the fader.
        insertFolder->setPreFaderCount(std::min(cfg.separationPosition, cfg.insertCount));
        attachPresetList(insertFolder, gExtractInserts.getText(), "InsertFolder",
                         "TrackTemplateHasAudioInserts");
        Veltraxon::String number;
        for (int32 i = 0; i < cfg.insertCount; ++i)
        {
            auto* slot = new APluginSlot;
            // Titles count from 1 and indices from 0: the slot with index 2 is titled "3".
            number.printf(u"%d", i + 1);
            number.toWideString();
            slot->setTitle(number.text16());
            slot->setIndex(i);
            insertFolder->addSlot(slot);
        }
    }
    // Stands outside the block above so that a channel without inserts gets its switch disabled;
    // the send and EQ switches follow the same pattern.
    editInsert.setEnabled(cfg.insertCount > 0);

    // The sends.
    if (cfg.sendCount > 0)
    {
        sendsViewSelect.appendString(gSendLevelsPage.getText());
        sendsViewSelect.appendString(gSendRoutingPage.getText());
        // Count 0 makes an empty folder. The loop below adds the slots itself, because each needs
        // the channel and its own index, which `makeFolder` does not pass on.
        sendFolder = makeFolder("Sends", 0, true);
        sendFolder->setOwner(this);
        Veltraxon::String number;
        for (int32 i = 0; i < cfg.sendCount; ++i)
        {
            auto* slot = new ASendSlot(this, i, true);
            number.printf(u"%d", i + 1);
            number.toWideString();
            slot->setTitle(number.text16());
            sendFolder->addSlot(slot);
        }
        // Only reached with sends; a channel without them leaves the panner's link as the panner
        // was made.
        if (panner) panner->setGroupLinked(linkedPanner.getValue() != 0);
    }
    editSend.setEnabled(cfg.sendCount > 0);

    // Outputs and foldbacks serve kinds no class here creates.
    if (cfg.outputCount > 0)
    {
        outputFolder = makeFolder("Outputs", 0, true);
        outputFolder->setOwner(this);
        Veltraxon::String number;
        for (int32 i = 0; i < cfg.outputCount; ++i)
        {
            auto* slot = new ASendSlot(this, i, false);
            number.printf(u"%d", i + 1);
            number.toWideString();
            slot->setTitle(number.text16());
            slot->setAutomationAllowed(false);
            // A channel output passes the signal at unity.
            slot->setDefaultLevel(1.0f);
            outputFolder->addSlot(slot);
        }
    }
    if (cfg.foldbackCount > 0)
    {
        foldbackFolder = makeFolder("Foldbacks", 0, true);
        foldbackFolder->setOwner(this);
        Veltraxon::String title;
        for (int32 i = 0; i < cfg.foldbackCount; ++i)
        {
            auto* slot = new ASendSlot(this, i, false);
            title.printf(u"%s %d", gStudio.getText(), i + 1);
            title.toWideString();
            slot->setTitle(title.text16());
            slot->setAutomationAllowed(false);
            foldbackFolder->addSlot(slot);
        }
    }

    // The slots title their plug-ins after the channel, whose name came
    // before them.
    updateWindowTitles();

    // The EQ.
    if (cfg.hasEQ)
    {
        // The local reference goes as soon as the controller has the operator, so `op` must not be
        // used past its `releaseRef`. From then on the operator is reached through `eq`.
        auto* op = new QebOpEQ(u"eq");
        eq = new QebCtrlEQ(op);
        op->releaseRef();
        // As with the panner, the node takes over the reference, and `takeApart` gets it back from
        // `removeChild` before releasing it.
        addChild(eq);
    }
    editEQ.setEnabled(cfg.hasEQ);

    // The unit, last: it listens to every slot made above.
    if (UnitFactory factory = getUnitFactory()) processChannel = factory(*this, QebChannelDescription(cfg));

    // Again only for the binding: from here on, changes of these two values reach
    // `parameterChanged`.
    getValueByTag(kVuSelectTag);
    getValueByTag(kInputGainTag);
    setListenBus(nullptr);

    if (eq)
        if (UValue* on = eq->findValueByPath("on")) on->setValue(1);
    if (panner)
        if (UValue* on = panner->findValueByPath("on")) on->setValue(1);

    // The soft form, which does not route to the default buses. It still runs under the
    // suspension, which lasts until the function returns.
    resetChannel(false);
    fetchAllParameters();
}

QebCtrlPanner* QEBChannel::createPanner()
{
    return new QebCtrlPanner(true);
}

// The casts matter: under multiple inheritance the IChannel and IConnector parts lie at different
// addresses, and a plain `this` stored through `obj` would be used with the wrong function table.
// Each pointer answered carries one reference, which the caller has to release.
tresult QEBChannel::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::Qeb::IChannel::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::Qeb::IChannel*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(queried, Veltraxon::IConnector::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IConnector*>(this);
        return Veltraxon::kResultOk;
    }
    return PMixerChannel::queryInterface(queried, obj);
}

// ---------------------------------------------------------------------------
// Destruction

QEBChannel::~QEBChannel()
{
    // Posted messages hold no reference to the channel.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    // A channel the registry made has nothing but its values.
    if (created || processChannel || inputBus || outputBus) takeApart();
    delete[] meterQueues;
    meterQueues = nullptr;
    meterQueueCount = 0;
    // The targets are cut in the destructor's body, while the channel's own values still exist;
    // members are destroyed only after the body ends.
    for (UValueProxy* proxy :
         {&meterProxy, &allMeterProxy, &allMeterMaxProxy, &peakProxy, &clipProxy, &vuCountProxy})
        proxy->setTarget(nullptr);
}

// Also needed for a channel that never ran `create` but was given a bus through `attachInputBus`
// or `attachOutputBus`, so each component is tested before use. It runs from the destructor, when
// the derived part is already gone: virtual calls such as `setOutputBus` reach the versions of
// this class, and a kind must undo its own additions in its own destructor.
void QEBChannel::takeApart()
{
    // Windows close first, while the EQ, panner and sends they show still exist, and before the
    // engine is suspended.
    closeEditor();
    closeEQWindow();
    editEQ.setValue(0);
    if (panner) panner->closeEditor();
    if (sendFolder) sendFolder->closeEditors();

    {
        RootSuspension suspension;
        // The unit listens to the slots and runs the EQ and panner: it lets
        // go of them first, even when another holder keeps the unit.
        if (processChannel)
        {
            processChannel->ownerGoing();
            processChannel->releaseRef();
        }
        // Cleared at once, so that `getUnit` and `hasProcessUnit` report no unit to the steps that
        // follow.
        processChannel = nullptr;
        // The panner's plug-in goes once no unit runs its operator.
        if (panner)
        {
            panner->clearGroup();
            panner->unloadPlugin();
            panner->reset();
        }
        // Comes after the unit, which plays this object in place of the live chain while the
        // channel is frozen.
        if (freezePlayer) freezePlayer->releaseRef();
        freezePlayer = nullptr;
        if (insertFolder) insertFolder->reset();
        // Uses the setters rather than `attachInputBus` and `attachOutputBus`, which only swap the
        // held bus and leave the routing around it alone.
        setInputBus(nullptr);
        setOutputBus(nullptr);
        setListenBus(nullptr);
        // The own bus carries a reference separate from the one held as input bus. Where one bus
        // serves as both, both references have to go.
        if (ownInputBus) ownInputBus->releaseRef();
        ownInputBus = nullptr;
        if (getGroup()) PMixerDevice::setChannelGroup(this, Veltraxon::ConstString(u""));
        if (speakerNames) speakerNames->releaseRef();
        speakerNames = nullptr;
        releaseDirectMonitoring();

        // The list holds the addresses of the members, so the loop sets the fields themselves to
        // null and not copies of them.
        for (ASlotFolder** folder : {&insertFolder, &sendFolder, &outputFolder, &foldbackFolder})
        {
            // A folder a posted drop still holds outlives the channel: it
            // must not name it as its owner any more.
            if (*folder) (*folder)->setOwner(nullptr);
            if (*folder) (*folder)->releaseRef();
            *folder = nullptr;
        }
        if (eq)
        {
            removeChild(eq);
            eq->releaseRef();
        }
        eq = nullptr;
        // `hasAutomationPlayback` also counts the EQ's lanes. It is worked out again only after
        // `eq` is null, so that it no longer reaches into the released EQ.
        automationPlaybackChanged();
        if (panner)
        {
            removeChild(panner);
            panner->releaseRef();
        }
        panner = nullptr;
    }
}

ASlotFolder* QEBChannel::makeFolder(const char8* name, int32 count, bool sendSlots)
{
    auto* folder = new ASlotFolder(name);
    // The casts give both branches the common type that the conditional operator needs, since
    // neither slot class converts to the other.
    for (int32 i = 0; i < count; ++i)
        folder->addSlot(sendSlots ? static_cast<ASlot*>(new ASendSlot)
                                  : static_cast<ASlot*>(new APluginSlot));
    return folder;
}

// ---------------------------------------------------------------------------
// Kinds and properties

const char16* QEBChannel::displayNameOfKind(int32 channelKind)
{
    // Never answers null: kinds without a name give an empty text, whereas `propertyOfKind`
    // answers null for a number it does not know.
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
    case kInterApp:
        return u"Inter-App";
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

const char8* QEBChannel::propertyOfKind(int32 channelKind)
{
    switch (channelKind)
    {
    case kDisk:
        return "disk";
    case kSubmixer:
        return "submixer";
    case kSynth:
        return "synth";
    case kInstrument:
        return "instrument";
    case kInterApp:
        return "interapp";
    case kFxMixer:
        return "fxmixer";
    case kInput:
        return "input";
    case kOutput:
        return "output";
    case kTalkback:
        return "talkbackChannel";
    case kReturn:
        return "returnChannel";
    case kStudio:
        return "studioChannel";
    case kControlRoom:
        return "controlRoomChannel";
    case kPhones:
        return "phonesChannel";
    case kSpeaker:
        return "speakerChannel";
    default:
        return nullptr;
    }
}

// The order of the tests decides. Kind names are settled first, so a disk channel asked for
// "synth" answers false at once, and the panner is never consulted about a kind. Next come the
// names this class knows, then the numbered insert form, and whatever is left goes to the panner,
// or is false without one.
bool QEBChannel::hasProperty(const char8* property)
{
    if (!property) return false;
    if (const char8* own = propertyOfKind(kind); own && std::strcmp(own, property) == 0) return true;
    // A kind's name asks for that kind only.
    for (int32 other = 1; other <= kSpeaker; ++other)
        if (const char8* name = propertyOfKind(other); name && std::strcmp(name, property) == 0) return false;

    const auto is = [property](const char8* name) { return std::strcmp(property, name) == 0; };
    if (is("hasInputZOLController")) return getSubController() != nullptr && kind == kInput;
    if (is("hasSourceInputChannel")) return findSourceInputChannel() != nullptr;
    // True for an input channel with such a controller and for a disk channel fed by one. The
    // nested calls use the other property name, which is decided two tests above, so the recursion
    // ends after one step.
    if (is("showsAudioInputHardware"))
    {
        if (QEBChannel* source = findSourceInputChannel();
            source && source->hasProperty("hasInputZOLController"))
            return true;
        return hasProperty("hasInputZOLController");
    }
    if (is("hasEQs")) return eq != nullptr;
    if (is("hasInserts")) return insertFolder != nullptr;
    if (is("hasSends")) return sendFolder != nullptr;
    if (is("hasStudioSends")) return foldbackFolder != nullptr;
    if (is("hasIBusses")) return kind == kDisk;
    // The number asks for at least that many slots: with three inserts "hasInsert3" is true and
    // "hasInsert4" false. "hasInsert" alone parses to no digits and gives -1, which any folder
    // satisfies, even an empty one. "hasInserts" shares the nine letters but was answered earlier.
    if (std::strncmp(property, "hasInsert", 9) == 0)
    {
        if (!insertFolder) return false;
        // No number asks for any insert folder at all.
        char8* end = nullptr;
        const long parsed = std::strtol(property + 9, &end, 10);
        const int32 count = end == property + 9 ? -1 : static_cast<int32>(parsed);
        return insertFolder->countSlots() >= count;
    }
    if (is("hasOBusses")) return kind != kInput && kind != kOutput;
    if (is("hasInputGain") || is("showsRemote") || is("useLogaVuMeter")) return true;
    // The panner gets each name not recognised above, so a name added to the panner must not
    // collide with one tested here.
    return panner && panner->hasProperty(property);
}

QEBChannel* QEBChannel::findSourceInputChannel() const
{
    if (kind != kDisk || !inputBus) return nullptr;
    auto* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return nullptr;
    // The match is on the other channel's output side: an input channel delivers on its output
    // bus, and the source is the first one whose output bus is the very object this channel reads.
    // Empty places in the mixer's list are skipped, and the channel returned carries no extra
    // reference.
    for (int32 i = 0; i < mixer->countChannelsOfKind(kInput); ++i)
        if (QEBChannel* input = mixer->channelOfKind(kInput, i); input && input->getOutputBus() == inputBus)
            return input;
    return nullptr;
}

void QEBChannel::setMixerOrder(int32 order)
{
    // Inter-app, input and output channels keep their place.
    if (kind == kInterApp || kind == kInput || kind == kOutput) return;
    PMixerChannel::setMixerOrder(order);
}

void QEBChannel::editorClosed()
{
    PMixerChannel::editorClosed();
    // Has to be back at 0 right after the change: left up, it would make a later click on the
    // switch look like a notice from the window.
    editSettingFromWindow = 1;
    editSetting.setValue(0);
    editSettingFromWindow = 0;
}

void QEBChannel::editorOpened(CmObject* window)
{
    PMixerChannel::editorOpened(window);
    editSettingFromWindow = 1;
    editSetting.setValue(1);
    editSettingFromWindow = 0;
}

// ---------------------------------------------------------------------------
// Components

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

QebOpEffect* QEBChannel::getPannerOperator() const
{
    return panner ? panner->getOperator() : nullptr;
}

// Never answers null. The empty arrangement stands in both when there is no input bus and when the
// bus has no arrangement at index 0; all channels share it, so its address says nothing about a
// channel.
const ASpeakerArrangement* QEBChannel::getArrangement() const
{
    static const ASpeakerArrangement empty;
    if (inputBus)
        if (const ASpeakerArrangement* own = inputBus->getInputArrangement(0)) return own;
    return &empty;
}

// Reads the input side of the output bus, which is the layout the channel plays into. Without one
// it falls back to the channel's input arrangement, and from there to the shared empty one.
const ASpeakerArrangement* QEBChannel::getOutputArrangement() const
{
    if (outputBus)
        if (const ASpeakerArrangement* own = outputBus->getInputArrangement(0)) return own;
    return getArrangement();
}

void QEBChannel::refreshRecorder()
{
    if (recorderUnit)
        if (QebOpBus* bus = recorderUnit->getBus(); bus && bus->isA("QebOpRecorder")) bus->changed(1);
}

bool QEBChannel::isAutomationActive()
{
    // The link plays the channel's automation while it reads.
    IDeviceAutomation* link = getAutomationLink();
    return link && link->isRead();
}

// ---------------------------------------------------------------------------
// The mixer device's calls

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
    // Narrowed by clamping, not by a plain cast that could turn a large count negative: 3000000000
    // becomes 2147483647, and -5 becomes 0. The record in `calls` keeps the number as it was
    // given.
    constrainDelayCompensation(on, static_cast<int32>(std::clamp<int64>(samples, 0, INT32_MAX)));
}

void QEBChannel::setMutePreSend(bool state)
{
    ++calls.mutePreSendCalls;
    calls.mutePreSend = state;
    setMutePreSends(state);
}

void QEBChannel::resetMeters()
{
    ++calls.meterResets;
    resetMeters(true, true);
}

void QEBChannel::updateMeters(bool hold)
{
    ++calls.meterUpdates;
    calls.lastMeterHold = hold;
    updateMeterQueues(hold);
}

void QEBChannel::setMeterFallback(float rate)
{
    calls.meterFallback = rate;
    meterFallRate = rate;
}

void QEBChannel::attachInputBus(QebOpBus* bus)
{
    cmHoldInstead(inputBus, bus);
}

void QEBChannel::attachOutputBus(QebOpBus* bus)
{
    cmHoldInstead(outputBus, bus);
}

namespace
{

// The bytes left in the stream; the reader stays where it is.
int64 bytesLeft(Veltraxon::FStreamer& stream)
{
    // Finds the end by seeking there and then returns: at position 40 of a stream of 100 bytes it
    // answers 60. The stream must be seekable.
    const int64 here = stream.tell();
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    return end - here;
}

} // namespace

bool QEBChannel::readStoredEntry(Veltraxon::FStreamer& stream, Veltraxon::String* name)
{
    // Sizes come from the file: one larger than what is left is a short
    // entry, found before anything is allocated for it.
    int32 nameSize = 0;
    if (!stream.readInt32(nameSize) || nameSize < 0 || nameSize > bytesLeft(stream)) return false;
    std::string text(static_cast<size_t>(nameSize), '\0');
    if (nameSize > 0 && stream.readRaw(text.data(), nameSize) != nameSize) return false;
    // The stored size may include a terminator: six bytes holding "Audio" and a zero are cut to
    // five characters. Anything behind the first zero is dropped.
    text.resize(std::strlen(text.c_str()));
    int32 word = 0;
    int32 blockSize = 0;
    if (!stream.readInt32(word) || !stream.readInt32(blockSize) || blockSize < 0 ||
        blockSize > bytesLeft(stream))
        return false;
    // Computed in 64 bits, so position plus block size cannot overflow for a large stream. The
    // block's content is not read, only stepped over.
    const int64 end = stream.tell() + blockSize;
    if (stream.seek(end, 0) != end) return false;
    // Written only once the whole entry has been passed. On false the caller's string is
    // untouched, but the stream may stand anywhere inside the entry, so reading cannot simply go
    // on from there.
    if (name)
    {
        *name = Veltraxon::String(text.c_str());
        name->toWideString();
    }
    return true;
}
