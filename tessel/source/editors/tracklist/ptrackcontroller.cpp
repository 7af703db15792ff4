/*
 * Serves one track's header row and inspector: values, conditions, sub-controllers and views are
 * looked up by name and mostly made on first request. Changes come back through `update`, which
 * tells the lock value, the channel's meter count and the track's nodes apart by sender, and
 * messages come through `notify`. The meter containers in `meterViews` are refilled whenever the
 * meter count changes. Switching the automation track spans several methods: setAutomationTrack
 * raises a flag that changes how releaseRef works until the next retain.
 */
#include "editors/tracklist/ptrackcontroller.h"

#include "editors/tracklist/mtracktemplatescontroller.h"
#include "base/actions/gaction.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptrackheaderviews.h"
#include "gui/controls/uvuview.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udrawport.h"
#include "gui/skin/uskincolor.h"
#include "gui/text/utexteditorbuffer.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "transport/time/ttime.h"

#include <climits>
#include <cstring>

using Veltraxon::Rect;

namespace
{

UTranslatedString
    gTimebaseRefused(u"Timebase can not be changed because there are shared copies used on other "
                     u"tracks!");
UTranslatedString gToggleTimebase(u"Toggle Timebase");

// A null name equals nothing, so the lookups below can pass their argument on untested.
bool is(const char8* name, const char8* text)
{
    return name && std::strcmp(name, text) == 0;
}

// The event that owns the node holding the event: the root or a folder.
MEvent* parentEventOf(MEvent* event)
{
    MDataNode* node = event ? event->getParentNode() : nullptr;
    return node ? node->getFirstOwner() : nullptr;
}

// Tries the event itself, then the root below it, then the root of the node that holds it; the
// first hit wins. Null for an event that lies in no node.
MRoot* rootOf(MEvent* event)
{
    if (!event) return nullptr;
    if (event->isA("MRoot")) return static_cast<MRoot*>(event);
    if (MRoot* root = event->getChildRoot()) return root;
    MDataNode* node = event->getParentNode();
    return node ? node->getRoot() : nullptr;
}

// The visible text of the track's notes, on one line.
bool notesHaveText(MEvent* event)
{
    // An event without a notepad object counts as having no text, the same as one whose notes are
    // empty.
    if (!event) return false;
    auto* notes =
        static_cast<UTextEditorBuffer*>(event->getObject(MEventController::kNotepadId, "UTextEditorBuffer"));
    Veltraxon::String text;
    return notes && notes->getSingleLineText(text, INT_MAX);
}

CmObject* createTrackController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    // A context of another class yields null here, and with it no controller.
    auto* track = static_cast<MTrackEvent*>(CmObject::castFromUnknown(context, "MTrackEvent"));
    return track ? new PTrackController(track) : nullptr;
}

// Has registerComponents run as part of initialisation, so track events find this controller by
// category and class name.
FInitializer gTrackControllerRecord(PTrackController::registerComponents, "PTrackController");

} // namespace

void PTrackController::registerComponents()
{
    static bool registered = false;
    if (registered) return;
    // The flag is set only after a real registration, so a call that comes before the registry
    // exists can be repeated later.
    if (FComponentRegistry* registry = FComponentRegistry::instance())
    {
        registry->registerComponent(MEvent::kControllerCategory, "MTrackEvent", 1, createTrackController);
        registered = true;
    }
}

// ---------------------------------------------------------------------------
// Life

int32 PTrackController::getMessengerChannel()
{
    // 0 means "no channel yet". It is asked for again on each call until a messenger exists, and
    // from then on all track controllers share the one channel.
    static int32 channel = 0;
    if (channel == 0)
        if (FMessenger* messenger = FMessenger::instance()) channel = messenger->addChannel();
    return channel;
}

PTrackController::PTrackController(MTrackEvent* track) : MEventController(track, nullptr)
{
    // A row that goes without detaching its meters must not leave a dangling
    // container here: the list keeps a reference to each.
    meterViews.ownership = 2;
    // Lets messages sent to the shared channel reach this controller. The destructor has to undo
    // it.
    if (FMessenger* messenger = FMessenger::instance())
        if (const int32 channel = getMessengerChannel()) messenger->addToChannel(channel, this);
}

PTrackController::~PTrackController()
{
    if (colorController)
    {
        // Stopped before the release because another holder may keep the colour controller alive,
        // which would otherwise go on observing the root.
        colorController->stopObservingRoot();
        colorController->releaseRef();
        colorController = nullptr;
    }
    if (deviceController)
    {
        deviceController->releaseRef();
        deviceController = nullptr;
    }
    // A view bound to the lock value may outlive the controller: it must not
    // report edits to it.
    if (lockedValue) lockedValue->setController(nullptr, 0, false);
    // These are made on request, so each may still be null. They are cast to one base type to be
    // released in a single loop.
    for (CmObject* held : {static_cast<CmObject*>(notepadValue), spareValue,
                           static_cast<CmObject*>(lockedValue), static_cast<CmObject*>(templatesController)})
        if (held) held->releaseRef();
    // The count belongs to the channel and is not held here; only the dependency is taken back, so
    // that it does not notify a dead controller.
    if (vuCountValue) vuCountValue->removeDependent(this);
    if (FMessenger* messenger = FMessenger::instance())
    {
        // Leaves the channel first and then cancels what is still queued, so that no message
        // arrives after the object is gone.
        if (const int32 channel = getMessengerChannel()) messenger->removeFromChannel(channel, this);
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    }
    if (automationController) automationController->releaseRef();
    meterViews.removeAll();
}

int32 PTrackController::retain() QUIVRA_NONBLOCKING
{
    // A new holder ends the switch that setAutomationTrack began, so later releases take the
    // normal way through MEventController again.
    controlFlags = static_cast<uint16>(controlFlags & ~kAutomationSwitch);
    return CmObject::retain();
}

int32 PTrackController::releaseRef()
{
    // During a switch the rows let go without the cache entry being dropped;
    // at zero the controller goes all the same.
    if (controlFlags & kAutomationSwitch) return CmObject::releaseRef();
    return MEventController::releaseRef();
}

// Null when there is no event or it is of another class, so the static_cast is done only on a
// checked object. Callers have to test the result.
MTrackEvent* PTrackController::getTrack() const
{
    return event && event->isA("MTrackEvent") ? static_cast<MTrackEvent*>(event) : nullptr;
}

// Each step can be missing: a track event without data, or data whose channel is of another class,
// gives null. The meters, the channel switches and the channel's views all depend on this result.
PMixerChannel* PTrackController::getChannel() const
{
    MTrackEvent* track = getTrack();
    MTrack* data = track ? track->getTrack() : nullptr;
    CmObject* channel = data ? data->getChannel() : nullptr;
    return channel && channel->isA("PMixerChannel") ? static_cast<PMixerChannel*>(channel) : nullptr;
}

UValue* PTrackController::findChannelValue(const char8* name) const
{
    PMixerChannel* channel = getChannel();
    return channel ? channel->findValueByPath(name) : nullptr;
}

// Frozen means the track's own kTrackLocked flag or a locked device. This is not the state the
// lock switch shows, which comes from isLocked: a frozen track refuses changes to that switch.
bool PTrackController::isTrackFrozen() const
{
    MTrackEvent* track = getTrack();
    if (!track) return false;
    return (track->getTrackFlags() & MTrackEvent::kTrackLocked) != 0 || track->isDeviceLocked();
}

// ---------------------------------------------------------------------------
// Values, conditions and sub-controllers

void PTrackController::refreshNotepadValue()
{
    // Does nothing until someone has asked for the value, so notes that no view shows cost no
    // work.
    if (notepadValue) notepadValue->setValue(notesHaveText(event) ? 1 : 0);
}

// The values made here belong to the controller, which releases them in its destructor; the caller
// gets no reference of its own.
UValue* PTrackController::getValue(const char8* name)
{
    if (is(name, "notepadchars"))
    {
        if (!notepadValue)
        {
            notepadValue = new UValue;
            refreshNotepadValue();
        }
        return notepadValue;
    }
    if (is(name, "locked"))
    {
        if (!lockedValue)
        {
            lockedValue = new UIntValue(0, 1);
            MTrackEvent* track = getTrack();
            // The starting state is set before the controller is connected, so it does not come
            // back as if the user had worked the switch.
            lockedValue->setValue(track && track->isLocked() ? 1 : 0);
            lockedValue->setController(this, 0, false);
        }
        return lockedValue;
    }
    return nullptr;
}

bool PTrackController::checkCondition(const char8* name)
{
    if (!name) return false;
    if (is(name, "showtrackcolors"))
    {
        // The setting is read from the event that owns the track's node, so all tracks in one
        // folder, or directly below the root, answer alike.
        MEvent* parent = parentEventOf(event);
        return parent && parent->getIntOrZero(MTrackEventColorController::kShowColorsId) != 0;
    }
    if (is(name, "showmeter"))
    {
        // A channel without this value counts as one without meters.
        UValue* count = findChannelValue("vuCount");
        return count && count->getValue() > 0;
    }
    if (is(name, "showsRemote") || is(name, "surroundPan"))
    {
        // The condition's name is also the name of the channel property that is asked for.
        PMixerChannel* channel = getChannel();
        return channel && channel->hasProperty(name);
    }
    if (is(name, "automationVisible")) return automationController != nullptr;
    return false;
}

// Results are borrowed except where noted by the callee's own rules; the preset controller in
// particular stays held by this object. Names not known here are passed on to the channel.
CmObject* PTrackController::getSubController(const char8* name)
{
    if (!name) return nullptr;
    if (is(name, "tracktemplates"))
    {
        if (!templatesController)
        {
            templatesController = new MTrackTemplatesController(getTrack());
            MTrackEvent* track = getTrack();
            // A controller made late missed the earlier lock changes, so it is given the present
            // state at once. Later changes reach it through setFrozen and update.
            templatesController->setLocked(track && track->isLocked());
        }
        return templatesController;
    }
    if (is(name, "automation")) return automationController;
    // The header picture and the picture editor bind to the track's own
    // picture controller, which the track keeps.
    if (is(name, "iconcontroller"))
    {
        MTrackEvent* track = getTrack();
        return track ? track->ensureIconController() : nullptr;
    }
    if (PMixerChannel* channel = getChannel())
        if (IController* found = channel->findObject(name))
            return CmObject::castFromUnknown(found, "CmObject");
    return nullptr;
}

void PTrackController::syncFrozenState()
{
    const bool frozen = isTrackFrozen();
    // Acts only when the remembered state and the real one differ, so it can be called often
    // without setting the values again and again.
    if (((controlFlags & kFrozenControls) != 0) != frozen) setFrozen(frozen);
}

UView* PTrackController::adaptView(UView* view, FViewNode* node)
{
    if (view && node && node->getName() == "MoveControls") view->setTitle(u"MoveControls");
    return view;
}

void PTrackController::setFrozen(bool frozen)
{
    // The state is remembered for syncFrozenState, which compares against this bit.
    controlFlags =
        static_cast<uint16>(frozen ? controlFlags | kFrozenControls : controlFlags & ~kFrozenControls);
    if (UValue* automation = getValue("showAutomation"))
    {
        if (!frozen)
            automation->setEnabled(true);
        else if (getChannel())
        {
            // The channel's automation does not stay available while frozen.
            if (automation->getValue() > 0) automation->setValue(0);
            automation->setEnabled(false);
        }
    }
    // Names that give no value are skipped. Asking for "locked" makes the lock value if it did not
    // exist yet.
    for (const char8* name : {"locked", "timeType", "delay"})
        if (UValue* value = getValue(name)) value->setEnabled(!frozen);
    if (templatesController) templatesController->setLocked(frozen);
}

// The controller made by createColorController comes before the one the track keeps. The latter is
// checked for its class, and no reference is added for the caller.
MTrackEventColorController* PTrackController::getColorController() const
{
    if (colorController) return colorController;
    MTrackEvent* track = getTrack();
    CmObject* kept = track ? track->getColorController() : nullptr;
    return kept && kept->isA("MTrackEventColorController") ? static_cast<MTrackEventColorController*>(kept)
                                                           : nullptr;
}

void PTrackController::createColorController()
{
    MTrackEvent* track = getTrack();
    if (!track) return;
    auto* made = new MTrackEventColorController(track);
    // The old controller stops observing before the new one starts, so the two do not react to the
    // same change of the root. The new one is held until it is replaced or this object goes.
    if (colorController)
    {
        colorController->stopObservingRoot();
        colorController->releaseRef();
    }
    colorController = made;
    colorController->startObservingRoot();
}

// ---------------------------------------------------------------------------
// Views

UView* PTrackController::createSubObject(FViewNode* node)
{
    // The order of the sources decides who provides a view: the colour controller, then the device
    // controller, then the names handled here, then the channel, and last the base class. A view
    // offered by an earlier one hides the same name further down.
    if (!node) return nullptr;
    if (MTrackEventColorController* colour = getColorController())
        if (UView* view = colour->createSubView(node)) return view;
    CmObject* device = deviceController;
    if (device)
    {
        IController* asController = nullptr;
        if (device->queryInterface(IController::iid, reinterpret_cast<void**>(&asController)) ==
                Veltraxon::kResultOk &&
            asController)
        {
            UView* view = asController->createSubView(node);
            // queryInterface handed out a reference, so it is given back whether or not a view was
            // made, and before the result is looked at.
            asController->release();
            if (view) return view;
        }
    }

    const std::string& name = node->getName();
    const Rect rect = node->getRect();
    if (name == "TrackNameView++") return new MEventContrastNameView(rect, getValue("name"), event);
    if (name == "TrackControlID")
    {
        const char8* options = node->getAttribute("options");
        Veltraxon::String title(options ? options : "");
        return new UView(rect, title.text16());
    }
    if (name == "TrackControlAlignView") return new PTrackControlAlignView(rect, node->getAttach());
    if (name == "meter")
    {
        if (node->getKind() != FViewNode::kView) return nullptr;
        const char8* options = node->getAttribute("options");
        int32 flags = 0;
        // The options are searched for the words, so "simple usebackcolor" sets both flags and the
        // order does not matter. Missing options leave both off.
        if (options && std::strstr(options, "simple")) flags |= UVuView::kSimple;
        if (options && std::strstr(options, "usebackcolor")) flags |= UVuView::kUseBackColor;
        auto* container = new UVuView(rect, flags);
        meterViews.add(container);
        // Must come before buildMeters, which reads the number of meters from the bound value. The
        // container is already in the list at this point, so a later change of the count reaches
        // it too.
        bindVuCount();
        buildMeters(container);
        return container;
    }
    // Asked after the names above, so a channel cannot replace the header's own name view or
    // meter.
    if (PMixerChannel* channel = getChannel())
        if (UView* view = channel->createSubView(node)) return view;
    if (name == "MEventNotepadTipView")
    {
        if (!notepadValue) getValue("notepadchars");
        // The value is brought up to date each time such a view is built, since the notes may have
        // changed while none was shown.
        refreshNotepadValue();
        return new MEventNotepadTipView(rect, event);
    }
    return MEventController::createSubObject(node);
}

// Null lets go of all containers. Otherwise the container that is the view itself or lies below it
// is removed, and the loop ends there because the remaining indices have shifted.
void PTrackController::detachView(UView* view)
{
    if (!view)
    {
        meterViews.removeAll();
        return;
    }
    for (int32 i = 0; i < meterViews.count(); ++i)
    {
        auto* meter = static_cast<UView*>(meterViews.at(i));
        // Compares the view itself first, so a container passed directly is found as well as one
        // inside a larger view.
        if (meter == view || view->isAncestorOf(meter))
        {
            meterViews.remove(meter);
            return;
        }
    }
}

void PTrackController::bindVuCount()
{
    UValue* count = findChannelValue("vuCount");
    // Returning when nothing changed keeps the controller from being added as a dependent twice. A
    // track that lost its channel gives null here, and the old value is unbound.
    if (count == vuCountValue) return;
    if (vuCountValue) vuCountValue->removeDependent(this);
    vuCountValue = count;
    if (vuCountValue) vuCountValue->addDependent(this);
}

void PTrackController::buildMeters(UVuView* meterView)
{
    if (!meterView) return;
    PMixerChannel* channel = getChannel();
    int32 n = vuCountValue ? vuCountValue->getValue() : 0;
    URect r;
    meterView->getLocalRect(r);
    const int32 flags = meterView->getMeterFlags();
    // One bar for the whole channel is used when there is less than a pixel per meter, when the
    // view asks for the simple form, or above two meters. Six meters therefore become the single
    // "allMeter", while two meters in a view ten pixels wide stay separate.
    const bool combined = r.getWidth() < n || (flags & UVuView::kSimple) != 0 || n > 2;
    if (combined && n > 0) n = 1;
    // Emptied before the return below, so a track without a channel or with a count of 0 does not
    // keep showing old bars.
    meterView->removeAllViews();
    if (n <= 0 || !channel) return;

    const bool logarithmic = channel->hasProperty("useLogaVuMeter");
    // The header rows' painters: the second draws the unlit part in "vuMeterBackColor".
    UBarScale::DrawProc painter = (flags & UVuView::kUseBackColor) != 0
                                      ? PTrackControls::drawMeterPartWithBack
                                      : PTrackControls::drawMeterPart;
    // Adds one bar fed by the two named channel values; the channel's property decides between the
    // logarithmic and the plain scale. Being attached at the top, right and bottom, the bar
    // follows the container's height.
    auto addMeter = [&](const Rect& frame, const char8* level, const char8* peak)
    {
        UValue* levelValue = channel->findValueByPath(level);
        UValue* peakValue = channel->findValueByPath(peak);
        UBarScale* meter = logarithmic
                               ? new UVuBarScale(frame, UBarScale::kVertical, painter, levelValue, peakValue)
                               : new UBarScale(frame, UBarScale::kVertical, painter, levelValue, peakValue);
        meter->setAttachment(UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
        meterView->addView(meter);
    };
    if (combined)
    {
        addMeter(r, "allMeter", "allMeterMax");
        return;
    }
    constexpr int32 gap = 1;
    // The gaps are taken off before dividing, and whatever the division leaves over stays outside
    // the group. Two meters in 10 pixels get (10 - 1) / 2 = 4 each; the group is 9 wide and starts
    // at (10 - 9) / 2 = 0, so the bars cover 0 to 4 and 5 to 9.
    const int32 width = (r.getWidth() - gap * (n - 1)) / n;
    const int32 groupWidth = n * width + (n - 1) * gap;
    const int32 groupLeft = r.left + (r.getWidth() - groupWidth) / 2;
    for (int32 i = 0; i < n; ++i)
    {
        const int32 left = groupLeft + i * (width + gap);
        // Keeps each bar at least one pixel wide. Two meters in 2 pixels get a computed width of
        // (2 - 1) / 2 = 0, yet are drawn from 0 to 1 and from 1 to 2.
        const int32 right = left + (width > 1 ? width : 1);
        char8 level[32], peak[32];
        // The meters are numbered from 0, so a pair reads "meter0" and "meter1" with the peaks
        // "meterMax0" and "meterMax1".
        std::snprintf(level, sizeof(level), "meter%d", i);
        std::snprintf(peak, sizeof(peak), "meterMax%d", i);
        addMeter(Rect(left, r.top, right, r.bottom), level, peak);
    }
}

void PTrackController::rebuildAllMeters()
{
    // Bound anew first, since the channel may have been exchanged and buildMeters takes the count
    // from the bound value. The cast in the loop holds because createSubObject puts only UVuView
    // objects into the list.
    bindVuCount();
    for (int32 i = 0; i < meterViews.count(); ++i)
        buildMeters(static_cast<UVuView*>(meterViews.at(i)));
}

// ---------------------------------------------------------------------------
// Notices and messages

void PTrackController::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    MTrackEvent* track = getTrack();
    // The notepad trigger is known by its tag, not by its address. The lock value is excluded so
    // that it reaches its own branch below whatever tag it carries.
    if (sender->isA("UValue") && static_cast<UValue*>(sender)->getTag() == kNotepadTriggerTag &&
        sender != lockedValue)
    {
        if (message == 1 && event)
        {
            if (!notepadValue) getValue("notepadchars");
            refreshNotepadValue();
        }
        return;
    }
    if (sender == vuCountValue)
    {
        // A count that is going away must be forgotten at once, or the destructor would later call
        // into it. The bars are not rebuilt in this case.
        if (message == UValue::kDestroyed)
        {
            vuCountValue->removeDependent(this);
            vuCountValue = nullptr;
        }
        else
            rebuildAllMeters();
        return;
    }
    // What remains besides the lock value are the track's nodes. The automation node may ask for
    // another automation track to be shown, and the parent node may bring a lock state changed
    // elsewhere.
    if (sender != lockedValue)
    {
        if (!track) return;
        MAutomationNode* automation = track->getAutomationNode();
        if (automation && sender == automation && automationController)
        {
            MTrackEvent* shown = automation->nextTrackEventToShow();
            auto* current = static_cast<MEventController*>(automationController);
            // Compared with the track already shown, so a change of the node that does not affect
            // the choice starts no switch.
            if (shown && shown != current->getEvent()) setAutomationTrack(shown);
        }
        // The value is written only when it differs from the track, which keeps a change that
        // began at the switch from being set once more.
        if (sender == track->getParentNode() && lockedValue &&
            (lockedValue->getValue() != 0) != track->isLocked())
            lockedValue->setValue(track->isLocked() ? 1 : 0);
        return;
    }
    if (!track) return;
    // A frozen track cannot be unlocked from here: the switch is put back to on and the track's
    // lock flags are not touched.
    if (isTrackFrozen())
    {
        lockedValue->setValue(1);
        return;
    }
    const bool locked = lockedValue->getValue() != 0;
    // One switch stands for three locks, which are set and cleared together. Position, size and
    // content thus do not drift apart through this control.
    for (uint32 bit : {uint32(MEvent::kPositionLocked), uint32(MEvent::kSizeLocked), uint32(MEvent::kLocked)})
        track->setLockFlag(bit, locked);
    if (templatesController) templatesController->setLocked(locked);
    if (MDataNode* node = track->getParentNode())
    {
        // The kind of change is noted before the notice goes out, so that the receivers can tell a
        // content change from others.
        node->setFlags(MDataNode::kChangeContent);
        node->changed(1);
    }
}

void PTrackController::toggleChannelValue(int32 tag, bool bracketed)
{
    PMixerChannel* channel = getChannel();
    UValue* value = channel ? channel->getParameterByTag(tag) : nullptr;
    if (!value) return;
    if (bracketed) value->beginEdit();
    // Any value other than 0 counts as on: 1 becomes 0, and 0 becomes 1. beginEdit and endEdit
    // have to enclose the change as a pair, which is why the value is checked before either is
    // called.
    value->editValue(value->getValue() == 0 ? 1 : 0);
    if (bracketed) value->endEdit();
}

// Gives 1 for handled, 0 for not handled and -1 for a refused automation switch. `notify` reports
// both 0 and -1 as false.
int32 PTrackController::handleNotify(FMessage& message)
{
    if (message.isMessage("SetAutomationTrack"))
    {
        CmObject* object = message.getObject("Track");
        // An object of another class becomes null, which setAutomationTrack refuses.
        MTrackEvent* wanted =
            object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object) : nullptr;
        return setAutomationTrack(wanted) ? 1 : -1;
    }
    if (message.isMessage(MTrackEvent::kUpdateDone))
    {
        CmObject* node = message.getObject("Node");
        MTrackEvent* track = getTrack();
        // Only the track's own automation node is passed on to `update`. The message counts as
        // handled in either case.
        if (node && node->isA("MDataNode") && track &&
            node == static_cast<CmObject*>(track->getAutomationNode()))
            update(node, 1);
        return 1;
    }
    if (message.isMessage("Interpret"))
    {
        CmObject* object = message.getObject("Action");
        if (object && object->isA("GAction"))
        {
            auto* action = static_cast<GAction*>(object);
            struct Switch
            {
                const char8* name;
                int32 tag;
                bool bracketed;
            };
            // Pairs the action names with the channel's parameter tags; Mute alone is toggled as a
            // bracketed edit. A matching name is reported as handled even when the track has no
            // channel to switch.
            static const Switch switches[] = {{"Solo", kSoloTag, false},
                                              {"Solo Defeat", kSoloDefeatTag, false},
                                              {"Mute", kMuteTag, true},
                                              {"Record Enable", kRecordEnableTag, false},
                                              {"Monitor", kMonitorTag, false}};
            for (const Switch& s : switches)
                if (action->getName() == s.name)
                {
                    toggleChannelValue(s.tag, s.bracketed);
                    return 1;
                }
        }
    }
    if (MTrackEventColorController* colour = getColorController())
        if (colour->notify(message)) return 1;
    if (message.isMessage("TextEditTyping"))
    {
        // Passed to the base class for its effect; its result is not used and the message counts
        // as handled.
        MEventController::notify(message);
        return 1;
    }
    return 0;
}

// A caller sees true only for a message that was really taken, so a refused switch can still be
// offered elsewhere.
bool PTrackController::notify(FMessage& message)
{
    return handleNotify(message) > 0;
}

// ---------------------------------------------------------------------------
// Automation and timebase

bool PTrackController::setAutomationTrack(MTrackEvent* automationTrack)
{
    if (!automationTrack) return false;
    // The track already shown is refused, so the rows are not rebuilt for nothing.
    if (automationController &&
        static_cast<MEventController*>(automationController)->getEvent() == automationTrack)
        return false;
    MTrackEvent* track = getTrack();
    MEvent* parent = parentEventOf(track);
    MRoot* root = rootOf(parent);
    PTrackListCollection* lists = root ? root->getTrackListCollection() : nullptr;
    // Outside a project with a track list there is nothing to rebuild. The result is still true,
    // as the request itself was valid.
    if (!track || !parent || !lists) return true;

    // Raised before the notices below, because these can make the rows let go of this controller,
    // and releaseRef must then leave the cache entry alone. It stays up until the next retain.
    controlFlags = static_cast<uint16>(controlFlags | kAutomationSwitch);
    MEvent* previous =
        automationController ? static_cast<MEventController*>(automationController)->getEvent() : nullptr;
    // The "appended" mark moves from the old automation track to the new one, while "lane shown"
    // is cleared on both. The sub-controller itself is not exchanged here; setAutomationController
    // does that.
    if (previous && previous->isA("MTrackEvent"))
        static_cast<MTrackEvent*>(previous)->setTrackFlags(MAutomationTrackEvent::kAppended, false);
    for (MEvent* shown : {previous, static_cast<MEvent*>(automationTrack)})
        if (shown && shown->isA("MTrackEvent"))
            static_cast<MTrackEvent*>(shown)->setTrackFlags(MAutomationTrackEvent::kLaneShown, false);
    automationTrack->setTrackFlags(MAutomationTrackEvent::kAppended, true);
    if (MDataNode* node = track->getParentNode())
    {
        node->setFlags(MDataNode::kChangeMembers);
        node->changed(1);
    }
    // Comes last, after the flags are set and the node has reported its change, so whatever is
    // built anew for the track finds the new marks.
    lists->removeTrack(track);
    return true;
}

void PTrackController::setAutomationController(MTrackEvent* automationTrack)
{
    // Asking for the track already shown keeps the present controller. Null passes this test and
    // clears the automation part below.
    if (automationController && automationTrack &&
        static_cast<MEventController*>(automationController)->getEvent() == automationTrack)
        return;
    if (automationController) automationController->releaseRef();
    automationController = nullptr;
    if (!automationTrack) return;
    // The reference that getController returns is kept when the class fits and released when it
    // does not, so the old controller is the only other one to let go.
    CmObject* made = automationTrack->getController();
    if (made && made->isA("MEventController"))
        automationController = made;
    else if (made)
        made->releaseRef();
}

void PTrackController::toggleTimebase(bool linear)
{
    MTrackEvent* track = getTrack();
    if (!track) return;
    MDataNode* node = track->getParentNode();
    // A locked track keeps its timebase. `update` is run as though the parent node had changed,
    // and no command is made.
    if (track->getTrackFlags() & MTrackEvent::kTrackLocked)
    {
        if (node) update(node, 1);
        return;
    }
    MEvent* parent = parentEventOf(track);
    MRoot* root = rootOf(parent);
    if (!parent || !root) return;

    auto* rootContext = new MEditContext(root);
    MEditContext* context = rootContext;
    // For a track in a folder the context is built from the root's, and the root context's
    // reference is dropped at once. Either way `context` is the only one left to release at the
    // end.
    if (parent != root)
    {
        context = new MEditContext(*rootContext, parent);
        rootContext->releaseRef();
    }
    // Linear time counts in seconds. Musical time needs the project's tempo and signature tracks,
    // which is why the root has to be found first.
    const TTimeDomain domain =
        linear ? TTimeDomain::secondsDomain : TTimeDomain(root->getTempoTrack(), root->getSignatureTrack());
    auto* macro = new MMacroCommand;
    CmLinkedList visited;
    // The change is collected in the macro and not yet carried out, so a refusal leaves the track
    // as it was: the node's state is read again and the user is told why.
    if (!track->changeDomain(context, macro, domain, visited))
    {
        if (node) update(node, 1);
        UAlert::showMessage(gTimebaseRefused.getText());
    }
    else if (!macro->isEmpty())
        MCommand::execute(macro, gToggleTimebase.getText(), root);
    // Released on every path, refused, empty or executed. An empty macro is not executed, so a
    // track already in the wanted timebase leaves no "Toggle Timebase" step.
    macro->releaseRef();
    context->releaseRef();
}
