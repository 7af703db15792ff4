/*
 * Joins the edit units of one time editor under a common list of contexts, shared values (solo,
 * loop, part borders, active part only) and bar rounding for the time axis. Contexts enter with
 * addUnit() or addContext(), and the first one ties the time scale to its project. Changes of
 * values, transport, contexts and project arrive at update(), which routes them by sender to
 * units, ruler and track loop. Commands arrive at notify() and go through interpretEditorAction().
 * The values are created on first request, so code that uses them must expect null pointers. The
 * front context decides root, track and undo history.
 */
#include "editors/controllers/mtimeeditcontroller.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "editors/controllers/mcontextlistvalue.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/info/pselectioninfoview.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/timeview/mtimeview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/description/fviewnode.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uwindowmanager.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/msignaturetracknode.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/trackloophandler.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/imarkersource.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"
#include "transportdevices/ttimecontrol.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace
{

// The process-wide editing switches; the model reads two of them through
// their addresses.
bool gDeleteOverlaps = false;
bool gLinkEditors = false;
bool gPartNameToTrack = false;

// Names the defaults entry and also serves as the window state key of an editor that does not have
// exactly one edit unit.
const char8* const kDefaultsName = "MTimeEditController";

const GCommandEntry kOpenCloseCommand[] = {
    {"Edit", "Open/Close Editor", 0, UKeyCode::kReturn, 0, 0},
};

FInitializer timeEditControllerInitializer(&MTimeEditController::registerEditorSettings,
                                           "MTimeEditController");
// The eight selection and transport commands the editors carry out are the
// time views' table (MTimeView::registerCommands), registered once there.

bool sameObject(const CmObject* a, const CmObject* b)
{
    // Two nulls do not count as the same object, so a context without an owner never matches a
    // missing model.
    return a && a == b;
}

MEditContext* contextOf(CmObject* object)
{
    // The class is checked by name before the cast, so null and objects of other classes both come
    // out as null and callers need just one test.
    return object && object->isA("MEditContext") ? static_cast<MEditContext*>(object) : nullptr;
}

int32 identityIndex(const CmLinkedList& list, const CmObject* object)
{
    // Compares addresses, not contents: two contexts on the same part are different entries here.
    // The answer is -1 when the object is not in the list.
    for (int32 i = 0, n = list.count(); i < n; ++i)
        if (list.at(i) == object) return i;
    return -1;
}

MEditUnitController* asEditUnit(GEditUnitController* unit)
{
    // Units of other classes may sit beside the edit units; they give null here and are passed
    // over by forEachEditUnit().
    return unit && unit->isA("MEditUnitController") ? static_cast<MEditUnitController*>(unit) : nullptr;
}

double barTicks(const Veltraxon::BarBeatPosition& info)
{
    // The nominal length by the time signature. A bar cut short by a change of signature is
    // shorter than this, so it is used as a minimum width and not to find bar lines.
    return double(signatureBarLength(info.numerator, info.denominator));
}

// The start of bar `bar`, counted from the bar that holds `reference`.
double barStartTicks(Veltraxon::ISignatureTrack& signature, int64 bar)
{
    return signature.barToPpq(bar, 0, 0.0);
}

// While the window manager stores or applies a window layout.
bool inLayoutWork()
{
    // Either sign is enough: the static flag, or the manager's own state when a manager exists.
    if (UWindowManager::isApplyingLayout()) return true;
    UWindowManager* manager = UWindowManager::peekInstance();
    return manager && manager->isWorkspaceOperation();
}

} // namespace

MTimeEditController::MTimeEditController()
{
    contexts.ownership = 2;
    if (TGTransport* global = TGTransport::getGlobal())
    {
        // The reference and the dependency taken here are both given back in the destructor.
        // Without a global transport the pointer stays null and no position notices arrive.
        transport = static_cast<CmObject*>(global);
        transport->retain();
        transport->addDependent(this);
    }
}

MTimeEditController::~MTimeEditController()
{
    // Contexts leave through removeContext() so that their dependency on this object ends and the
    // root is let go with the last one. The break keeps the loop from running forever should an
    // entry not be removable.
    while (contexts.count() > 0)
        if (!removeContext(contextOf(contexts.at(contexts.count() - 1)))) break;
    // The values may outlive the controller in the controls that show them.
    for (UValue* value : {soloValue, showPartBorderValue, editActiveOnlyValue})
        if (value) value->setFormatter(nullptr, value->getTag(), false);
    if (soloValue) soloValue->releaseRef();
    // The casts bring the loop edges to the common type UValue* that the braced list needs. These
    // values have this object as a dependent, so that link is cut before the reference is given
    // up.
    for (UValue* value :
         {loopValue, static_cast<UValue*>(loopLeftValue), static_cast<UValue*>(loopRightValue)})
        if (value)
        {
            value->removeDependent(this);
            value->releaseRef();
        }
    if (showPartBorderValue) showPartBorderValue->releaseRef();
    if (contextListValue) contextListValue->releaseRef();
    if (editActiveOnlyValue) editActiveOnlyValue->releaseRef();
    if (transport)
    {
        transport->removeDependent(this);
        transport->releaseRef();
    }
    // Queued messages addressed to this object must not be delivered once it is gone.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
}

// ----- Contexts -----

MEditContext* MTimeEditController::getContext(int32 index) const
{
    return contextOf(contexts.at(index));
}

bool MTimeEditController::moveContextToFront(MEditContext* context)
{
    // A context that is not in the list is refused, not added. The front entry is the one
    // getRoot(), getFirstTrack() and the window title work from, so a move to the front changes
    // their answers.
    if (!context || identityIndex(contexts, context) < 0) return false;
    // Keeps the context alive between remove and prepend, in case the list held its last
    // reference.
    context->retain();
    contexts.remove(context);
    contexts.prepend(context);
    context->releaseRef();
    return true;
}

bool MTimeEditController::getSelectionRange(double& start, double& end)
{
    // Asks just the active unit; without an active edit unit there is no range and the outputs
    // stay as they were.
    MEditUnitController* unit = asEditUnit(getActiveUnit());
    return unit && unit->getSelectionRange(start, end);
}

void MTimeEditController::bindRoot(MEditContext* context)
{
    MRoot* newRoot = context->getRoot();
    // One root is watched at a time. While it is held, a further context's root is ignored, even
    // if that context comes to the front later.
    if (!newRoot || root) return;
    root = newRoot;
    root->retain();
    root->addDependent(this);
    if (PTimeScale* scale = getTimeScale())
    {
        scale->setTracks(root->getTempoTrack(), root->getSignatureTrack());
        // With a rate of 48000 the smallest zoom is 1 / (48000 * 20), about 1.04 microseconds a
        // pixel. The test for a positive rate also prevents a division by zero.
        const double rate = root->getSampleRate();
        // The deepest zoom shows 20 pixels a sample.
        if (rate > 0.0) scale->setMinZoom(1.0 / (rate * 20.0));
    }
}

void MTimeEditController::contextAdded(MEditContext* context)
{
    // Shared last step of addContext() and insertContext(). It must run after the list has taken
    // the context, because the count below decides whether this is the first one.
    context->addDependent(this);
    if (contexts.count() == 1) bindRoot(context);
}

bool MTimeEditController::addContext(MEditContext* context)
{
    if (!context) return false;
    // No test for duplicates is made here; addUnit() looks the context up before it calls this.
    contexts.append(context);
    contextAdded(context);
    return true;
}

bool MTimeEditController::removeContext(MEditContext* context)
{
    if (!context) return false;
    // Holds the context across the removal, since removeDependent() is still called on it after
    // the list has let go.
    context->retain();
    const bool found = contexts.remove(context);
    if (found)
    {
        context->removeDependent(this);
        // The root was bound with the first context and goes with the last, so the next first
        // context can bind another project. The time scale keeps the tracks it was given until
        // then.
        if (contexts.count() == 0 && root)
        {
            root->removeDependent(this);
            root->releaseRef();
            root = nullptr;
        }
    }
    context->releaseRef();
    // False tells the caller that the context was not in the list; the destructor's loop relies on
    // this to stop.
    return found;
}

bool MTimeEditController::insertContext(MEditContext* context, MEditContext* before)
{
    if (!context || !before) return false;
    // The neighbour must already be in the list. With A, B in the list, X before B gives A, X, B,
    // but X before A gives A, B, X, so A stays current.
    const int32 index = identityIndex(contexts, before);
    if (index < 0) return false;
    // A new context never displaces the current one.
    if (index == 0)
        contexts.append(context);
    else
        contexts.insertAt(index, context);
    contextAdded(context);
    return true;
}

void MTimeEditController::updateRulerLink()
{
    PTimeScaleView* ruler = getRuler();
    if (!ruler) return;
    MTimeView* linked = nullptr;
    if (GEditUnitController* unit = getActiveUnit())
        for (int32 i = 0, n = unit->countViewers(); i < n && !linked; ++i)
            if (auto* view = dynamic_cast<MTimeView*>(unit->viewerAt(i))) linked = view->getLinkedView();
    // The ruler follows the time scale of the linked view's editor; it has
    // no link of its own to set.
    (void)linked;
    ruler->invalidate();
}

MRoot* MTimeEditController::getRoot() const
{
    // Read anew from the front context at each call, whereas the member root stays the one bound
    // with the first context. The two can differ after moveContextToFront().
    MEditContext* first = getContext(0);
    return first ? first->getRoot() : nullptr;
}

bool MTimeEditController::isEditingOwnerOf(MEditContext* context) const
{
    if (!context || !context->getOwner()) return false;
    // Compares the owners and not the contexts, so a context created separately for a part that is
    // already edited here is recognised too.
    for (int32 i = 0, n = contexts.count(); i < n; ++i)
        if (MEditContext* own = getContext(i); own && own->getOwner() == context->getOwner()) return true;
    return false;
}

MTrackEvent* MTimeEditController::getFirstTrack() const
{
    MEditContext* first = getContext(0);
    MEvent* track = first ? first->getTrack() : nullptr;
    // A track of another class counts as none, so callers that need a loop handler must test for
    // null first.
    return track && track->isA("MTrackEvent") ? static_cast<MTrackEvent*>(track) : nullptr;
}

template <typename Visit>
void MTimeEditController::forEachEditUnit(Visit visit)
{
    // The count is asked again at each step, so the loop does not run past the end when a visit
    // removes a unit.
    for (int32 i = 0; i < countUnits(); ++i)
        if (MEditUnitController* unit = asEditUnit(getUnitAt(i))) visit(*unit);
}

// ----- Units -----

void MTimeEditController::addUnit(GEditUnitController* unit)
{
    if (MEditUnitController* editUnit = asEditUnit(unit))
    {
        // The contexts join before the base class takes the unit, so root and time scale are
        // already bound at that point. A context shared by several units is entered once.
        const CmLinkedList& list = editUnit->getContexts();
        for (int32 i = 0, n = list.count(); i < n; ++i)
            if (MEditContext* context = contextOf(list.at(i));
                context && identityIndex(contexts, context) < 0)
                addContext(context);
    }
    PTimeEditController::addUnit(unit);
}

bool MTimeEditController::removeUnit(GEditUnitController* unit)
{
    if (MEditUnitController* editUnit = asEditUnit(unit))
    {
        // This is a reference to the unit's own list, so it is walked before the base class gives
        // up the unit.
        const CmLinkedList& list = editUnit->getContexts();
        for (int32 i = 0, n = list.count(); i < n; ++i)
            removeContext(contextOf(list.at(i)));
    }
    return PTimeEditController::removeUnit(unit);
}

bool MTimeEditController::setActiveUnit(GEditUnitController* unit)
{
    const bool result = PTimeEditController::setActiveUnit(unit);
    // The ruler and the context list follow only when the base class has accepted the change.
    if (result)
    {
        updateRulerLink();
        if (contextListValue)
        {
            MEditUnitController* editUnit = asEditUnit(getActiveUnit());
            // Just the proxy's target is exchanged. Controls bound to the proxy keep their value
            // object and show the list of the newly active unit.
            contextListValue->setTarget(editUnit ? editUnit->findValue("contextList") : nullptr);
        }
    }
    return result;
}

void MTimeEditController::setActionProcessor(GActionProcessorBase* processor)
{
    // Remembered apart from the base class so that getActionProcessor() can prefer it to the
    // project's history and installActionFilter() can see that one is set.
    ownProcessor = processor;
    PTimeEditController::setActionProcessor(processor);
}

GActionProcessorBase* MTimeEditController::getActionProcessor()
{
    // The order matters: the no-history flag beats everything, then comes a processor set here,
    // then the history of the front context's project, and last the base class.
    if (getFlags() & kNoHistory) return nullptr;
    if (ownProcessor) return ownProcessor;
    if (MRoot* first = getRoot())
        if (GActionProcessor* history = first->getActionHistory()) return history;
    return PTimeEditController::getActionProcessor();
}

void MTimeEditController::installActionFilter()
{
    MRoot* first = getRoot();
    // After the first call ownProcessor is set, so opening the window again does not put a second
    // filter on top of the first. Without a project history there is nothing to filter.
    if (ownProcessor || !first || !first->getActionHistory()) return;
    // Held while the filter is built and installed, and released right after, so this method
    // itself leaves the reference count balanced.
    first->getActionHistory()->retain();
    setActionProcessor(
        new GFilteredActionProcessor(first->getActionHistory(), new MTimeEditorActionFilter(this)));
    first->getActionHistory()->releaseRef();
}

// ----- Values -----

UValue* MTimeEditController::getSoloValue()
{
    // A null soloValue means that nothing has asked for it yet. activate(), the Solo command and
    // the store methods test for that instead of creating it.
    if (!soloValue)
    {
        soloValue = new UValue;
        soloValue->setFormatter(this, kSoloTag, false);
        FDefaults* defaults = getDefaults();
        soloValue->setValue(defaults ? defaults->getInt("Solo Editor") : 0);
    }
    return soloValue;
}

UValue* MTimeEditController::getShowPartBorderValue()
{
    if (!showPartBorderValue)
    {
        showPartBorderValue = new UValue;
        showPartBorderValue->setFormatter(this, kShowPartBorderTag, false);
        // Borders are shown when there are no defaults to read.
        int32 shown = 1;
        if (FDefaults* defaults = getDefaults()) defaults->getInt("Show Part Border", shown);
        showPartBorderValue->setValue(shown);
    }
    return showPartBorderValue;
}

UValue* MTimeEditController::getEditActiveOnlyValue()
{
    if (!editActiveOnlyValue)
    {
        editActiveOnlyValue = new UValue;
        editActiveOnlyValue->setFormatter(this, 0, false);
    }
    return editActiveOnlyValue;
}

UValueProxy* MTimeEditController::getContextListValue()
{
    // The proxy may be created before any unit is active; its target is then null until
    // setActiveUnit() supplies one.
    if (!contextListValue)
    {
        contextListValue = new UValueProxy;
        MEditUnitController* unit = asEditUnit(getActiveUnit());
        contextListValue->setTarget(unit ? unit->findValue("contextList") : nullptr);
    }
    return contextListValue;
}

UValue* MTimeEditController::getLoopValue()
{
    if (!loopValue)
    {
        loopValue = new UValue;
        loopValue->addDependent(this);
        // The value is returned even without a track, unlike the loop edges below, which need a
        // track with a loop handler.
        if (MTrackEvent* track = getFirstTrack())
            loopValue->setValue(track->getLoopHandler() && track->getLoopHandler()->isActive() ? 1 : 0);
    }
    return loopValue;
}

TTimeValue* MTimeEditController::getLoopLeftValue()
{
    // Without a track loop handler nothing is created and null is returned, so a later call tries
    // again once a track is there.
    if (!loopLeftValue)
        if (MTrackEvent* track = getFirstTrack(); track && track->getLoopHandler())
        {
            // The value takes the track's time domain; update() changes that domain when the track
            // switches to another type.
            loopLeftValue = new TTimeValue(TTime(track->getDomain(), 0.0));
            TTime time(track->getDomain(), 0.0);
            track->getLoopHandler()->getLoopStart(&time);
            loopLeftValue->setTime(time);
            // Registered after the first time is set, so that loading the loop start is not taken
            // for an edit of it.
            loopLeftValue->addDependent(this);
        }
    return loopLeftValue;
}

TTimeValue* MTimeEditController::getLoopRightValue()
{
    if (!loopRightValue)
        if (MTrackEvent* track = getFirstTrack(); track && track->getLoopHandler())
        {
            loopRightValue = new TTimeValue(TTime(track->getDomain(), 0.0));
            TTime time(track->getDomain(), 0.0);
            track->getLoopHandler()->getLoopEnd(&time);
            loopRightValue->setTime(time);
            loopRightValue->addDependent(this);
        }
    return loopRightValue;
}

UValue* MTimeEditController::findValue(const char8* name)
{
    if (!name) return PTimeEditController::findValue(name);
    if (std::strcmp(name, "soloButton") == 0) return getSoloValue();
    if (std::strcmp(name, "loopButton") == 0) return getLoopValue();
    if (std::strcmp(name, "showPartBorders") == 0) return getShowPartBorderValue();
    if (std::strcmp(name, "contextList") == 0) return getContextListValue();
    if (std::strcmp(name, "editActiveOnly") == 0) return getEditActiveOnlyValue();
    if (std::strcmp(name, "snapMode") == 0)
    {
        PTimeSnapper* snapper = getSnapper();
        // With a snapper of another class the answer is null, and the base class is not asked for
        // this name.
        return snapper && snapper->isA("PSnapper") ? static_cast<PSnapper*>(snapper)->getModeValue()
                                                   : nullptr;
    }
    return PTimeEditController::findValue(name);
}

bool MTimeEditController::getWindowStateKey(Veltraxon::String& name, int32& number)
{
    MEditUnitController* only = nullptr;
    int32 editUnits = 0;
    forEachEditUnit(
        [&](MEditUnitController& unit)
        {
            ++editUnits;
            only = &unit;
        });
    // A single edit unit supplies its own key, so its window state is kept apart. With none, or
    // with two or more, the shared name and number 0 are used.
    if (editUnits == 1) return only->getWindowStateKey(name, number);
    name.assign(kDefaultsName);
    number = 0;
    return true;
}

// ----- Notices -----

void MTimeEditController::setRulerLoop(bool on)
{
    PTimeScaleView* ruler = getRuler();
    if (!ruler) return;
    // Both edges must exist. If either is missing, the ruler's loop is cleared even when the loop
    // is on.
    if (on && loopLeftValue && loopRightValue)
        ruler->setLoopRange(loopLeftValue, loopRightValue);
    else
        ruler->setLoopRange(nullptr, nullptr);
    ruler->invalidate();
}

void MTimeEditController::update(CmObject* sender, int32 code)
{
    // This test must come first. The value pointers are null until asked for, so a null sender
    // would match the first value that does not exist yet.
    if (!sender) return PTimeEditController::update(sender, code);
    if (sender == soloValue)
    {
        // The whole list is passed, so solo covers every edited context and not just the current
        // one.
        if (MRoot* first = getRoot()) first->setEditSolo(soloValue->getValue() != 0, &contexts);
        return;
    }
    if (sender == transport)
    {
        // Units get code 1 whatever code the transport sent, and the base class does not see this
        // notice.
        for (int32 i = 0; i < countUnits(); ++i)
            if (GEditUnitController* unit = getUnitAt(i)) unit->update(sender, 1);
        return;
    }
    if (sender == loopValue)
    {
        const bool on = loopValue->getValue() != 0;
        setRulerLoop(on);
        if (MTrackEvent* track = getFirstTrack(); track && track->getLoopHandler())
            track->getLoopHandler()->set(on, -1.0, -1.0);
        return PTimeEditController::update(sender, code);
    }
    if (sender == loopLeftValue || sender == loopRightValue)
    {
        if (MTrackEvent* track = getFirstTrack(); track && track->getLoopHandler())
        {
            // The edges may be kept in a musical domain, while the loop handler takes seconds,
            // hence the conversion.
            const double seconds = static_cast<TTimeValue*>(sender)->getTime().seconds();
            if (sender == loopLeftValue)
                track->getLoopHandler()->setLoopStart(seconds);
            else
                track->getLoopHandler()->setLoopEnd(seconds);
        }
        return PTimeEditController::update(sender, code);
    }
    if (sender == showPartBorderValue)
    {
        const bool on = showPartBorderValue->getValue() > 0;
        // The flag must reach the units before the views are refreshed, otherwise they would be
        // drawn with the old setting.
        forEachEditUnit([on](MEditUnitController& unit) { unit.setPartBorderFlag(on); });
        refreshViews(true);
        if (PTimeScaleView* ruler = getRuler()) ruler->invalidate();
        if (UWindow* window = getWindow(); window && window->isVisible()) window->updateNow(false);
        return;
    }
    if (sender == editActiveOnlyValue)
    {
        const int32 state = editActiveOnlyValue->getValue();
        // Passed to every unit that has such a value, not just the active one, so the units agree
        // after the active unit changes.
        for (int32 i = 0; i < countUnits(); ++i)
            if (GEditUnitController* unit = getUnitAt(i))
                if (UValue* value = unit->findValue("editActiveOnly")) value->setValue(state);
        return;
    }
    // Comes after the tests for the controller's own values. Finding the sender in the list also
    // proves its class, which makes the static_cast further down valid.
    if (identityIndex(contexts, sender) >= 0)
    {
        for (int32 i = 0; i < countUnits(); ++i)
            if (GEditUnitController* unit = getUnitAt(i)) unit->update(sender, code);
        if (loopLeftControl && loopLeftValue && loopRightValue)
            if (MTrackEvent* track = getFirstTrack();
                track && loopLeftValue->getTime().domain.getType() != track->getDomain().getType())
            {
                loopLeftValue->setDomain(track->getDomain());
                loopRightValue->setDomain(track->getDomain());
            }
        updateDisplayInterval();
        auto* context = static_cast<MEditContext*>(sender);
        // The selection info is updated just for a context that has a parent; the project's own
        // context has none.
        if (context->getParent())
            if (auto* info = dynamic_cast<PSelectionInfoView*>(getInfoView())) info->update(sender, code);
        return;
    }
    if (sender == root)
    {
        projectChanged();
        return;
    }
    // This branch does not return: the base class also has to see a change of the time scale.
    if (sender == getTimeScale())
        if (auto* info = dynamic_cast<PSelectionInfoView*>(getInfoView()))
            if (getTimeScale()->getFlags() & PTimeScale::kZoomDomainChanged)
                info->setTimeDomain(getTimeScale()->getDomain());
    PTimeEditController::update(sender, code);
}

void MTimeEditController::projectChanged()
{
    bool rebuilt = false;
    forEachEditUnit([&rebuilt](MEditUnitController& unit)
                    { rebuilt = unit.synchronizeContexts() || rebuilt; });
    // After a rebuild the contexts have changed or the window is closing, so the rest would work
    // on an outdated state. The root can also be gone here, because it is released with the last
    // context.
    if (rebuilt || !root) return;
    MTempoTrackEvent* tempo = root->getTempoTrackEvent();
    MSignatureTrackEvent* signature = root->getSignatureTrackEvent();
    // Both states are read once before anyone is told, so the info view and all units act on the
    // same answer.
    const bool tempoChanged = tempo && tempo->isChangePending();
    const bool signatureChanged = signature && signature->isChangePending();
    if (tempoChanged || signatureChanged)
    {
        if (UView* info = getInfoView())
        {
            if (signatureChanged) info->update(signature, 1);
            if (tempoChanged) info->update(tempo, 1);
        }
        refreshViews(true);
    }
    // Each unit hears of tempo and signature first and of the root afterwards; the root notice
    // goes out even when neither of the two has changed.
    for (int32 i = 0; i < countUnits(); ++i)
        if (GEditUnitController* unit = getUnitAt(i))
        {
            if (signatureChanged) unit->update(signature, 1);
            if (tempoChanged) unit->update(tempo, 1);
            unit->update(root, 1);
        }
    MEditContext* first = getContext(0);
    if (first && first->getContentNode() && (first->getContentNode()->getFlags() & 0x4)) updateWindowTitle();
}

// ----- Commands -----

bool MTimeEditController::hasParentWindow()
{
    UWindow* window = getWindow();
    return window && window->getParentWindow();
}

void MTimeEditController::zoomToRecorded(const TTime& start, const TTime& end, bool withMargin)
{
    // Holds back window updates until the method returns, so the steps below appear as one change.
    UWindowUpdateLock lock(getWindow());
    // The current range is recorded before the new one is set; afterwards the old range would be
    // lost to the zoom history.
    noteRangeForZoomLast();
    pushZoomHistory();
    setVisibleRange(start, end, true, withMargin, 0);
}

int32 MTimeEditController::interpretEditorAction(GAction& action, FMessage& message, bool queryOnly)
{
    // Answers 1 for handled, -1 for refused and 0 for not handled here, in which case notify()
    // asks the base class. With queryOnly it must answer without changing anything. The named
    // strings keep the text alive that the pointers below refer to.
    const std::string categoryText = utf8Of(action.getCategory());
    const std::string nameText = utf8Of(action.getName());
    const char8* category = categoryText.c_str();
    const char8* name = nameText.c_str();
    if (std::strcmp(category, "Project") == 0)
    {
        UWindow* window = getWindow();
        if (UWindow* parent = window ? window->getParentWindow() : nullptr)
        {
            // The original message is passed on, so the parent's controller sees for itself
            // whether it is a query or an order; queryOnly needs no test here.
            if (IController* controller = parent->getControllerInterface())
                return static_cast<int32>(controller->handleMessage(&message));
        }
        return 0;
    }
    if (std::strcmp(category, "Zoom") == 0)
    {
        // Compares the first 17 characters, the length of "Zoom to Selection", so longer names
        // that begin this way are taken as well.
        if (std::strncmp(name, "Zoom to Selection", 17) == 0)
        {
            double start = 0.0, end = 0.0;
            // Without a selection the command is refused with -1, which also keeps the base class
            // from trying it.
            if (!getSelectionRange(start, end)) return -1;
            if (queryOnly) return 1;
            // "Zoom to Selection" would also fit the main view's value axis
            // to the selection; the time views have no vertical zoom yet, so
            // both commands zoom the time axis.
            zoomToRecorded(TTime(TTimeDomain::secondsDomain, start), TTime(TTimeDomain::secondsDomain, end),
                           true);
            return 1;
        }
        if (std::strcmp(name, "Zoom to Event") == 0)
        {
            MEditUnitController* unit = asEditUnit(getActiveUnit());
            TTime start, end;
            if (!unit || !unit->getEventRange(start, end)) return 0;
            if (!queryOnly) zoomToRecorded(start, end, false);
            return 1;
        }
        if (std::strncmp(name, "Zoom Cycle Marker", 17) == 0)
        {
            if (queryOnly) return 1;
            // The number follows the 17 characters of the name: "Zoom Cycle Marker 3" leaves " 3",
            // which atoi reads as 3. A name without a number gives 0, and the command then counts
            // as handled without zooming.
            const int32 number = std::strlen(name) > 17 ? std::atoi(name + 17) : 0;
            if (number < 1) return 1;
            TransportDevice* device = TransportDevice::getInstance();
            IMarkerSource* markers = device ? device->getMarkerSource() : nullptr;
            double start = 0.0, end = 0.0;
            if (markers && markers->getCycleMarker(number, start, end))
                zoomToRecorded(TTime(TTimeDomain::secondsDomain, start),
                               TTime(TTimeDomain::secondsDomain, end), true);
            return 1;
        }
        return 0;
    }
    if (std::strcmp(category, "Edit") == 0)
    {
        if (std::strcmp(name, "Solo") == 0)
        {
            if (queryOnly) return 1;
            if (!soloValue) return 0;
            // Just the value is toggled here; the branch for soloValue in update() applies it to
            // the project.
            soloValue->setValue(soloValue->getValue() ? 0 : 1);
            return 1;
        }
        if (std::strcmp(name, "Edit Active Part Only") == 0)
        {
            if (queryOnly) return 1;
            if (!editActiveOnlyValue) return 0;
            editActiveOnlyValue->setValue(editActiveOnlyValue->getValue() ? 0 : 1);
            return 1;
        }
        if (std::strcmp(name, "Open/Close Editor") == 0)
        {
            if (queryOnly) return 1;
            MEditContext* first = getContext(0);
            // A context without a parent stands for the project itself, and so does an empty list.
            // Such an editor, in a window of its own, opens the selected object; the others close
            // their window.
            const bool editsProject = !first || !first->getParent();
            if (editsProject && !(getStateFlags() & kNoTransport) && !hasParentWindow())
            {
                // The base class gets the first try at the command; "Open" is executed only if it
                // does not answer 1.
                const int32 base = PTimeEditController::interpretCommand(action, false);
                if (base == 1) return 1;
                GCommandManager::instance().executeCommand("Edit", "Open");
                return 1;
            }
            if (UWindow* window = getWindow())
                if (FMessenger* messenger = FMessenger::instance())
                    messenger->postMessage(window, new FMessage("closeWindow"), true);
            return 1;
        }
    }
    return 0;
}

bool MTimeEditController::notify(FMessage& message)
{
    if (message.isMessage("Before Open"))
    {
        if (getRuler()) updateRulerLink();
        const bool result = PTimeEditController::notify(message);
        // The filter needs the front context's project, and once installed it takes the place of
        // that project's history in getActionProcessor().
        installActionFilter();
        setTracksEditorOpen(true);
        // Announces the value again without altering it, so that the loopValue branch of update()
        // brings ruler and track loop in line with it.
        if (loopValue) loopValue->changed(UValue::kChanged);
        return result;
    }
    if (message.isMessage("Before Close"))
    {
        const bool result = PTimeEditController::notify(message);
        setTracksEditorOpen(false);
        return result;
    }
    if (message.isMessage("Reset State"))
    {
        // The controls belong to the view tree, so these pointers are forgotten before the base
        // class handles the reset. Until new controls are created, updateTrackLoop() leaves the
        // edges alone.
        loopLeftControl = nullptr;
        loopRightControl = nullptr;
        return PTimeEditController::notify(message);
    }
    const bool queryOnly = message.isMessage("CanInterpret");
    if (queryOnly || message.isMessage("Interpret"))
    {
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        // A message without a usable action is refused at once and not handed to the base class.
        if (!action) return GCommandManager::answer(message, -1);
        const int32 answer = interpretEditorAction(*action, message, queryOnly);
        if (answer != 0) return GCommandManager::answer(message, answer);
        return PTimeEditController::notify(message);
    }
    if (message.isMessage("ModelCompare"))
    {
        // Tells whether one of the edited contexts belongs to the given model object, which shows
        // that this editor already has it open.
        auto ownsAny = [this](CmObject* model)
        {
            for (int32 i = 0, n = contexts.count(); i < n; ++i)
                if (MEditContext* context = getContext(i); context && sameObject(context->getOwner(), model))
                    return true;
            return false;
        };
        if (CmObject* model = message.getObject("Model"))
        {
            if (ownsAny(model)) return GCommandManager::answer(message, 1);
            // A single model that is not found here is left to the base class, whereas a container
            // of models gets its final answer, 1 or 0, below.
            return PTimeEditController::notify(message);
        }
        if (CmObject* models = message.getObject("Models"))
        {
            if (!models->isA("CmContainer")) return PTimeEditController::notify(message);
            CmIterator* iterator = static_cast<CmContainer*>(models)->newIterator();
            bool found = false;
            // Stops at the first match. An empty container gives 0. The iterator belongs to this
            // method and is deleted after the loop.
            while (!found && !iterator->done())
                found = ownsAny(iterator->next());
            delete iterator;
            return GCommandManager::answer(message, found ? 1 : 0);
        }
    }
    return PTimeEditController::notify(message);
}

UView* MTimeEditController::createView(const char8* name, FViewNode* node)
{
    const bool left = name && std::strcmp(name, "loopLeftTime") == 0;
    if (node && (left || (name && std::strcmp(name, "loopRightTime") == 0)))
        if (TTimeValue* value = left ? getLoopLeftValue() : getLoopRightValue())
        {
            // The view tree owns the control; it is only remembered here.
            auto* control = new TTimeControl(node->getRect(), node->getStyle(),
                                             static_cast<TTimeValueBase*>(value), nullptr, -1);
            (left ? loopLeftControl : loopRightControl) = control;
            return control;
        }
    return PTimeEditController::createView(name, node);
}

UView* MTimeEditController::createInfoView(const Veltraxon::Rect& rect)
{
    auto* info = new PSelectionInfoView(rect);
    // Sets the starting domain only; later changes of the zoom domain reach the info view through
    // update().
    if (PTimeScale* scale = getTimeScale()) info->setTimeDomain(scale->getDomain());
    return info;
}

// ----- Loop and cursor -----

void MTimeEditController::updateTrackLoop()
{
    MTrackEvent* track = getFirstTrack();
    TrackLoopHandler* loop = track ? track->getLoopHandler() : nullptr;
    // The track's loop state goes into the value first and is then read back from it, so handler
    // and ruler below receive the same state. activate() calls this only when loopValue exists.
    if (loopValue) loopValue->setValue(loop && loop->isActive() ? 1 : 0);
    const bool on = loopValue && loopValue->getValue() != 0;
    if (loopLeftControl && loopLeftValue && loop)
    {
        // Starts from the value's own time so that the handler is asked for the loop start in the
        // domain the control shows.
        TTime time = loopLeftValue->getTime();
        loop->getLoopStart(&time);
        loopLeftValue->setTime(time);
    }
    if (loopRightControl && loopRightValue && loop)
    {
        TTime time = loopRightValue->getTime();
        loop->getLoopEnd(&time);
        loopRightValue->setTime(time);
    }
    if (loop) loop->set(on, -1.0, -1.0);
    setRulerLoop(on);
}

void MTimeEditController::setTracksEditorOpen(bool open)
{
    std::vector<MTrackEvent*> tracks;
    for (int32 i = 0, n = contexts.count(); i < n; ++i)
    {
        MEditContext* context = getContext(i);
        MEvent* track = context ? context->getTrack() : nullptr;
        if (!track || !track->isA("MTrackEvent")) continue;
        auto* trackEvent = static_cast<MTrackEvent*>(track);
        // Several contexts may lie on the same track. Each track is listed once, so its loop
        // handler gets a single notice for each opening and closing of the editor.
        if (std::find(tracks.begin(), tracks.end(), trackEvent) == tracks.end()) tracks.push_back(trackEvent);
    }
    for (MTrackEvent* track : tracks)
        if (TrackLoopHandler* loop = track->getLoopHandler())
        {
            if (open)
                loop->editorActivated();
            else
                loop->editorDeactivated();
        }
}

void MTimeEditController::displayTransportPosition(double seconds)
{
    // While the track loop runs, the position shown is wrapped into the loop, unless the state
    // flag for following playback is set. The project's position itself is not changed.
    if (MTrackEvent* track = getFirstTrack(); track && !(getStateFlags() & kPointFollowPlayback))
        if (TrackLoopHandler* loop = track->getLoopHandler(); loop && loop->isActive())
            seconds = loop->wrap(seconds);
    PTimeEditController::displayTransportPosition(seconds);
}

void MTimeEditController::activate(bool state)
{
    PTimeEditController::activate(state);
    MRoot* first = getRoot();
    // Nothing of the following applies when the editor is deactivated.
    if (!first || !state) return;
    // Three cases: without a solo value solo is switched off, with a non-zero value it is applied
    // to the current contexts, and with a value of 0 the project's solo state is not touched.
    if (!soloValue)
        first->setEditSolo(false, &contexts);
    else if (soloValue->getValue() != 0)
        first->setEditSolo(true, &contexts);
    if (loopValue && getFirstTrack()) updateTrackLoop();
}

// ----- Defaults and attributes -----

void MTimeEditController::loadEditorDefaults(FDefaults* defaults)
{
    PTimeEditController::loadEditorDefaults(defaults);
    // This creates the value if needed, so the switch exists once defaults are loaded, and any
    // positive number counts as on.
    if (defaults) getEditActiveOnlyValue()->setValue(defaults->getInt("ActiveContext Only") > 0 ? 1 : 0);
}

void MTimeEditController::saveEditorDefaults(FDefaults* defaults)
{
    PTimeEditController::saveEditorDefaults(defaults);
    if (!defaults) return;
    // Only values that were created are written. One that nobody asked for keeps the default
    // stored earlier.
    if (soloValue) defaults->setInt("Solo Editor", soloValue->getValue() ? 1 : 0);
    if (showPartBorderValue) defaults->setInt("Show Part Border", showPartBorderValue->getValue() ? 1 : 0);
    if (editActiveOnlyValue) defaults->setInt("ActiveContext Only", editActiveOnlyValue->getValue() ? 1 : 0);
}

bool MTimeEditController::storeAttributes(FAttributes& list)
{
    PTimeEditController::storeAttributes(list);
    if (inLayoutWork())
    {
        // Only switches that are on are written, so a missing key stands for off.
        if (soloValue && soloValue->getValue()) list.setInt("Solo", 1);
        if (editActiveOnlyValue && editActiveOnlyValue->getValue()) list.setInt("EditActiveContextOnly", 1);
        if (showPartBorderValue && showPartBorderValue->getValue()) list.setInt("ShowPartBorders", 1);
    }
    return true;
}

bool MTimeEditController::restoreAttributes(FAttributes& list)
{
    PTimeEditController::restoreAttributes(list);
    if (inLayoutWork())
    {
        int64 value = 0;
        // A missing key leaves the current state as it is; it does not switch solo off.
        if (soloValue && list.getInt64("Solo", value)) soloValue->setValue(value ? 1 : 0);
        if (editActiveOnlyValue && list.getInt64("EditActiveContextOnly", value))
            editActiveOnlyValue->setValue(value ? 1 : 0);
        // Unlike the two values above, this one is created if it does not exist yet, but only when
        // the layout has it switched on.
        if (list.getInt64("ShowPartBorders", value) && value) getShowPartBorderValue()->setValue(1);
    }
    return true;
}

// ----- Bars -----

bool MTimeEditController::snapTicksToBar(Veltraxon::ISignatureTrack& signature, double ticks, int32 mode,
                                         double& result)
{
    // The signature track's own bar lines: the bar's start and the next
    // line, which for a bar cut short by a change of signature is the change.
    Veltraxon::BarBeatPosition info;
    // On failure the result is not written. The modes differ from those of roundTicksToBars(): 0
    // is the nearest line, 1 the bar's start, 2 the next line, and other numbers keep the
    // position.
    if (!signature.getBarInfo(ticks, info)) return false;
    const double start = double(info.barStart);
    const double next = double(info.barEnd);
    switch (mode)
    {
    case 0:
        // With lines at 0 and 1000, position 400 goes to 0 and 600 to 1000. The exact middle, 500,
        // goes to the next line because the comparison is strict.
        result = (ticks - start < next - ticks) ? start : next;
        break;
    case 1:
        result = start;
        break;
    case 2:
        // A position exactly on a bar line also moves on to the following line.
        result = next;
        break;
    default:
        result = ticks;
        break;
    }
    return true;
}

bool MTimeEditController::roundTicksToBars(Veltraxon::ISignatureTrack& signature, double& start, double& end,
                                           int32 mode, const double* anchor, bool minimumOnly, double cursor)
{
    Veltraxon::BarBeatPosition first, last;
    // Both ends must lie where the signature track has bar information; otherwise neither is
    // changed.
    if (!signature.getBarInfo(start, first) || !signature.getBarInfo(end, last)) return false;
    if (minimumOnly)
    {
        const double minimum = barTicks(first);
        if (end - start < minimum)
        {
            const double width = end - start;
            // Widens the range so that the anchor keeps its relative place. For 100 to 200 with
            // anchor 125 and a minimum of 400, the start becomes 125 - 0.25 * 400 = 25 and the end
            // 425, with the anchor still a quarter of the way in. Without an anchor, or with zero
            // width, the middle is kept.
            if (anchor && width > 0.0)
                start = *anchor - ((*anchor - start) / width) * minimum;
            else
                start = (start + end) * 0.5 - minimum * 0.5;
            end = start + minimum;
        }
        return true;
    }
    const int64 b1 = first.bar, b2 = last.bar;
    int64 from = b1, to = b2;
    switch (mode)
    {
    case 0:
        from = b1;
        // Mode 0 rounds outwards. With bars of 1000 ticks counted from 0, a range of 1200 to 2300
        // becomes 1000 to 3000, while an end exactly at 2000 stays there and gains no extra bar.
        to = b2 + (end > double(last.barStart) ? 1 : 0);
        break;
    case 2:
        // Mode 2 takes the nearest line for each end. A range inside a single bar becomes that
        // whole bar.
        if (b1 == b2)
        {
            from = b1;
            to = b1 + 1;
        }
        else
        {
            auto nearer = [&signature](double ticks, const Veltraxon::BarBeatPosition& info)
            {
                const double lineStart = double(info.barStart);
                const double lineNext = barStartTicks(signature, info.bar + 1);
                return ticks - lineStart < lineNext - ticks ? info.bar : info.bar + 1;
            };
            from = nearer(start, first);
            to = nearer(end, last);
            // Both ends can land on the same line: with bars of 1000 ticks, 900 and 1100 both go
            // to 1000. One bar is then added, giving 1000 to 2000, so the range is not empty.
            if (from == to) to = from + 1;
        }
        break;
    case 1:
        // Mode 1 rounds inwards, but keeps at least one bar: a range within one bar becomes that
        // bar.
        if (b1 == b2)
        {
            from = b1;
            to = b1 + 1;
        }
        else if (b2 == b1 + 1)
        {
            Veltraxon::BarBeatPosition at;
            // A range that touches two neighbouring bars may contain no whole one. The bar with
            // the cursor is chosen if it is one of the two, otherwise the first.
            const int64 held =
                signature.getBarInfo(cursor, at) && (at.bar == b1 || at.bar == b2) ? at.bar : b1;
            from = held;
            to = held + 1;
        }
        else
        {
            // A start exactly on a bar line keeps its bar, any other moves to the next line. With
            // bars of 1000 ticks, 500 to 3200 becomes 1000 to 3000.
            from = start == double(first.barStart) ? b1 : b1 + 1;
            to = b2;
        }
        break;
    default:
        break;
    }
    // The ends are written only now, because the cases above still compare the unrounded values.
    start = barStartTicks(signature, from);
    end = barStartTicks(signature, to);
    return true;
}

int32 MTimeEditController::snapScrollPosition(int32 position, int32 mode)
{
    const uint32 state = getStateFlags();
    // While a range change is running under the range hook, the position is passed through
    // unsnapped.
    if ((state & kRangeHook) && (state & kChangingRange)) return position;
    PTimeScale* scale = getTimeScale();
    MRoot* first = getRoot();
    // Bar lines only make sense on a musical time scale with a signature track. As with every
    // failure in this method, the given pixel comes back unchanged.
    if (!scale || !scale->getDomain().isMusical() || !first || !first->getSignatureTrack()) return position;
    TTime time(scale->getDomain(), 0.0);
    if (!scale->pixelToTime(position, time)) return position;
    const double ticks = time.convertTo(scale->getDomain());
    double snapped = ticks;
    if (!snapTicksToBar(*first->getSignatureTrack(), ticks, mode, snapped)) return position;
    TTime result(scale->getDomain(), snapped);
    int32 pixel = position;
    return scale->timeToPixel(result, pixel) ? pixel : position;
}

bool MTimeEditController::roundRangeToBars(double& start, double& end, int32 mode, const double* anchor,
                                           bool minimumOnly)
{
    PTimeScale* scale = getTimeScale();
    MRoot* first = getRoot();
    if (!scale || !scale->getDomain().isMusical() || !first || !first->getSignatureTrack()) return false;
    const TTimeDomain musical = scale->getDomain();
    // Works on copies in musical time, so start and end keep their values in seconds if the
    // rounding fails.
    double a = TTime(TTimeDomain::secondsDomain, start).convertTo(musical);
    double b = TTime(TTimeDomain::secondsDomain, end).convertTo(musical);
    // The 0.0 is a filler: without an anchor a null pointer is passed below and this number is not
    // read.
    double anchorTicks = anchor ? TTime(TTimeDomain::secondsDomain, *anchor).convertTo(musical) : 0.0;
    const double cursor = getCursorTime().convertTo(musical);
    if (!roundTicksToBars(*first->getSignatureTrack(), a, b, mode, anchor ? &anchorTicks : nullptr,
                          minimumOnly, cursor))
        return false;
    TTime earliest, latest;
    start = TTime(musical, a).seconds();
    end = TTime(musical, b).seconds();
    // Limits the range to the editor's content after the rounding, so an outer bar may be cut: if
    // the content ends at 9.5 seconds, an end rounded to 10 becomes 9.5.
    if (getEnd(latest)) end = std::min(end, latest.seconds());
    if (getStart(earliest)) start = std::max(start, earliest.seconds());
    return true;
}

bool MTimeEditController::getDataRange(double& start, double& end)
{
    // The starting values form an impossible range, so without events the test below fails and the
    // outputs stay untouched. Views that report no range are skipped and cannot distort the
    // result.
    double earliest = std::numeric_limits<double>::max(), latest = 0.0;
    forEachEditUnit(
        [&](MEditUnitController& unit)
        {
            for (int32 i = 0, n = unit.countViewers(); i < n; ++i)
                if (auto* view = dynamic_cast<MTimeView*>(unit.viewerAt(i)))
                {
                    TTime from(TTimeDomain::secondsDomain, 0.0), to(TTimeDomain::secondsDomain, 0.0);
                    if (!view->getEventsTimeRange(from, to)) continue;
                    earliest = std::min(earliest, from.seconds());
                    latest = std::max(latest, to.seconds());
                }
        });
    if (earliest >= latest) return false;
    start = earliest;
    end = latest;
    return true;
}

void MTimeEditController::toAbsoluteTime(PTimeEditController* controller, const TTime& time, TTime& result)
{
    result = time;
    TTime origin(time.domain, 0.0);
    // Adds the editor's start in the domain of the given time: with a start of 10, a time of 3
    // becomes 13. Without a controller or a start the time is passed on as it is.
    if (controller && controller->getStart(origin)) result.value = time.value + origin.convertTo(time.domain);
}

void MTimeEditController::toRelativeTime(PTimeEditController* controller, const TTime& time, TTime& result)
{
    // Here result.domain is an input: the caller sets it to choose the unit of the answer. With a
    // start of 10, a time of 13 becomes 3.
    const double value = time.convertTo(result.domain);
    TTime origin(result.domain, 0.0);
    double offset = 0.0;
    if (controller && controller->getStart(origin)) offset = origin.convertTo(result.domain);
    result.value = value - offset;
}

// ----- Process-wide settings -----

bool MTimeEditController::isLinkEditors()
{
    return gLinkEditors;
}

void MTimeEditController::setLinkEditors(bool state)
{
    gLinkEditors = state;
}

bool MTimeEditController::isDeleteOverlaps()
{
    return gDeleteOverlaps;
}

void MTimeEditController::setDeleteOverlaps(bool state)
{
    gDeleteOverlaps = state;
}

bool MTimeEditController::isPartNameToTrack()
{
    return gPartNameToTrack;
}

void MTimeEditController::registerEditorSettings()
{
    static bool registered = false;
    // A second call would register the commands and add the preferences again.
    if (registered) return;
    registered = true;
    // The switches are handed to the model as uint8 addresses, so a bool must be exactly one byte
    // in size. They have static storage, so the addresses stay valid for the whole run.
    static_assert(sizeof(bool) == sizeof(uint8));
    MEditMethods::bindDeleteOverlaps(reinterpret_cast<uint8*>(&gDeleteOverlaps));
    MEditMethods::bindPartNameToTrack(reinterpret_cast<uint8*>(&gPartNameToTrack));
    // The count passed must match the number of entries in kOpenCloseCommand.
    GCommandManager::instance().registerCommands(kOpenCloseCommand, 1);
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* defaults = pool->getDefaults(kDefaultsName, 0, true))
        {
            setDefaultEditorAttributes(defaults, 0);
            defaults->initInt("ActiveContext Only", 0);
        }
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    const char16* editing[] = {u"Editing", nullptr};
    struct Entry
    {
        const char16* title;
        const char8* key;
        bool* flag;
    };
    const Entry entries[] = {{u"Delete Overlaps", "Delete Overlaps", &gDeleteOverlaps},
                             {u"Link Editors", "Link Editors", &gLinkEditors},
                             {u"Parts Get Track Names", "Part Name to Track", &gPartNameToTrack}};
    for (const Entry& entry : entries)
    {
        // The preference works directly on the switch through its address, so load() puts the
        // stored setting into effect before the preference is added to the manager.
        auto* preference = new GPrefBoolValue(entry.title, entry.flag);
        preference->setDefaultsLocation("PEventEdit", entry.key);
        preference->setCategory("General");
        preference->load();
        manager->addPreference(preference, editing);
    }
}

// ----- The project window's set-up -----

void MTimeEditController::setUndoHistory(GActionProcessor* history)
{
    // The processor takes over a reference.
    if (history) history->retain();
    // A null history clears ownProcessor, after which getActionProcessor() falls back to the
    // project's own history.
    setActionProcessor(history);
}

GActionProcessor* MTimeEditController::getUndoHistory()
{
    // Null when the processor in use is not a GActionProcessor, so callers must test the result.
    return dynamic_cast<GActionProcessor*>(getActionProcessor());
}

void MTimeEditController::setTimeDomain(MTempoTrackEvent* tempo, MSignatureTrackEvent* signature)
{
    // The tracks are just remembered, without a reference, so the caller must keep them alive.
    // They reach the time scale with the next setUp().
    tempoTrack = tempo;
    signatureTrack = signature;
}

void MTimeEditController::setUp()
{
    ++setUpCount;
    PTimeScale* scale = getTimeScale();
    // Does nothing until both tracks and the time scale are there; the call is counted all the
    // same.
    if (!scale || !tempoTrack || !signatureTrack) return;
    scale->setTracks(tempoTrack, signatureTrack);
}

void MTimeEditController::refresh()
{
    // Counts the requests, whether or not anything in the views has changed.
    ++refreshCount;
    refreshViews(true);
}
