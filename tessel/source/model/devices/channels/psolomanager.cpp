/*
 * Turns solo and mute requests into flags on the handlers and calls to their holders. A solo
 * request spreads along the routing and through coupling groups by way of a work queue, which
 * records and counts the handlers it switches; one pass over the soloable list then settles the
 * mutes. A mute request is applied directly, or becomes a solo request while a solo is active.
 * Registration, the "Edit" commands and clicks on the two displays lead into these same paths. The
 * solo count decides which mute rule holds, so it has to move together with the solo flags.
 */
#include "model/devices/channels/psolomanager.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/object/iids.h"
#include "gui/commands/gcommandmanager.h"

#include <algorithm>

// Constant initialisation, enforced by constinit, has the id ready before any static object's
// constructor can use it.
constinit const Veltraxon::FUID Veltraxon::ISoloModeHandler::iid = Veltraxon::kISoloModeHandlerIid;

namespace
{

// Set by instance() and cleared by the destructor. Null before first use, so code that runs at
// teardown can look for the manager without making one.
PSoloManager* gSoloManager = nullptr;

constexpr const char8* kSoloEditCategory = "Edit";
constexpr const char8* kDeactivateAllSolo = "Deactivate All Solo";
constexpr const char8* kUnmuteAll = "Unmute All";

bool psolomanagerContains(const PSoloHandler::List& list, const PSoloHandler* handler)
{
    return handler && std::find(list.begin(), list.end(), handler) != list.end();
}

// Removes the first match only. Lists that can hold a handler twice, as lastSolo does, are cleaned
// with std::erase instead.
bool psolomanagerErase(PSoloHandler::List& list, const PSoloHandler* handler)
{
    auto found = std::find(list.begin(), list.end(), handler);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

Veltraxon::FUnknown* soloModeHandlerInstance()
{
    return static_cast<Veltraxon::ISoloModeHandler*>(&PSoloManager::instance());
}

void registerSoloModeHandler()
{
    FHostClasses::registerClass(Veltraxon::ISoloModeHandler::iid, soloModeHandlerInstance);
}

// The constructor runs during static initialisation and hands over a function pointer; the manager
// itself is made when soloModeHandlerInstance is called.
struct SoloModeHandlerRegistration
{
    SoloModeHandlerRegistration() { FHostClasses::addRegistrar(registerSoloModeHandler); }
} gSoloModeHandlerRegistration;

void installSoloCommands()
{
    GCommandManager& commands = GCommandManager::instance();
    commands.addCommand(kSoloEditCategory, kDeactivateAllSolo);
    commands.addCommand(kSoloEditCategory, kUnmuteAll);
    commands.addHandler(&PSoloManager::instance());
}

void removeSoloCommandHandler()
{
    if (PSoloManager* manager = PSoloManager::existing()) GCommandManager::instance().removeHandler(manager);
}

FInitializer gSoloCommandsRecord(installSoloCommands, "PSoloManager");
FTerminator gSoloCommandsEnd(removeSoloCommandHandler, "PSoloManager");

} // namespace

// ---------------------------------------------------------------------------
// The one manager

PSoloManager::PSoloManager() = default;

// A copy is neither the handlers' listener nor gSoloManager. The displays pass on their values but
// not their owner; the copy's first refresh makes it the owner of its own.
PSoloManager::PSoloManager(const PSoloManager& other)
    : CmObject(other), ISoloModeHandler(), PSoloHandler::Listener(), state(other.state), mode(other.mode),
      soloable(other.soloable), muteOnly(other.muteOnly), workQueue(other.workQueue),
      deferred(other.deferred), origin(other.origin), lastSolo(other.lastSolo), soloCount(other.soloCount),
      settingMute(other.settingMute)
{
    muteDisplay.setValue(other.muteDisplay.getValue());
    soloDisplay.setValue(other.soloDisplay.getValue());
}

PSoloManager::~PSoloManager()
{
    // A display that someone else has taken over keeps its owner; only those still pointing here
    // are detached.
    for (UValue* value : {&muteDisplay, &soloDisplay})
        if (value->getOwner() == this) value->setFormatter(nullptr, 0, false);
    if (gSoloManager == this) gSoloManager = nullptr;
}

PSoloManager& PSoloManager::instance()
{
    // The static is a plain pointer, so no destructor runs for the manager at exit and handlers
    // destroyed late still find it.
    static PSoloManager* manager = []
    {
        auto* made = new PSoloManager;
        PSoloHandler::setListener(made);
        gSoloManager = made;
        made->refreshDisplays();
        return made;
    }();
    return *manager;
}

PSoloManager* PSoloManager::existing()
{
    return gSoloManager;
}

void PSoloManager::handlerDestroyed(PSoloHandler* handler)
{
    if (gSoloManager) gSoloManager->forget(handler);
}

// Compares pointers and reads a flag, but calls none of the virtual operations, because the
// derived holder may already be gone when its handler is destroyed.
void PSoloManager::forget(PSoloHandler* handler)
{
    // A holder that did not unregister: its solo no longer counts.
    if (psolomanagerContains(soloable, handler) && handler->isSoloed() && soloCount > 0) --soloCount;
    for (List* list : {&soloable, &muteOnly, &workQueue, &deferred, &lastSolo})
        std::erase(*list, handler);
    if (origin == handler) origin = nullptr;
}

// Exclusive is tested first and wins when both keys are held: 6 has both bits set and gives
// kExclusiveMode.
int32 PSoloManager::soloModeFromModifiers(int32 modifiers)
{
    if (modifiers & 4) return kExclusiveMode;
    if (modifiers & 2) return kDefeatMode;
    return kNormalMode;
}

// Answers a reference, so the preference is read and written in place. A change leaves existing
// mutes alone and takes effect at the next setMute().
bool& PSoloManager::muteGroupSources()
{
    static bool flag = false;
    return flag;
}

Veltraxon::tresult PSoloManager::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, ISoloModeHandler::iid))
    {
        // The caller receives a reference of its own and has to release it.
        addRef();
        *obj = static_cast<ISoloModeHandler*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// ---------------------------------------------------------------------------
// Registration

bool PSoloManager::isSoloable(const PSoloHandler* handler) const
{
    return psolomanagerContains(soloable, handler);
}

bool PSoloManager::isMuteOnly(const PSoloHandler* handler) const
{
    return psolomanagerContains(muteOnly, handler);
}

bool PSoloManager::isRegistered(const PSoloHandler* handler) const
{
    return isSoloable(handler) || isMuteOnly(handler);
}

bool PSoloManager::hasSoloedInput(const PSoloHandler* handler) const
{
    // Looks at direct inputs only, not at what feeds them in turn.
    if (!handler) return false;
    const List& inputs = handler->getInputs();
    return std::any_of(inputs.begin(), inputs.end(),
                       [](const PSoloHandler* input) { return input->isSoloed(); });
}

// Brings a newcomer in line with the present solo state. While projects are switched it is only
// listed: its flags stay as they are and its solo is not counted until resync() recounts.
bool PSoloManager::addHandler(PSoloHandler* handler)
{
    if (!handler) return false;
    if (isSoloable(handler)) return true;
    soloable.push_back(handler);
    if (isSwitchingProjects()) return true;
    if (handler->isSoloed())
    {
        // setSolo() returns at once when the flag already matches, so the flag is cleared first to
        // make the request spread and count. The explicit normal mode keeps a current exclusive or
        // defeat mode from changing what happens.
        handler->setSoloed(false);
        setSolo(handler, true, kNormalMode);
    }
    else if (isSoloActive())
    {
        // Muted by the solo; a mute it arrived with is its user mute, which
        // comes back when the solo ends.
        const bool userMuted = handler->isMuted();
        if (userMuted) handler->setUserMuted(true);
        if (!handler->isSoloDefeated()) handler->setMutedFlag(handler->muteStateChanged(true));
        refreshDisplays();
    }
    else if (handler->isMuted())
    {
        // Cleared for the same reason as the solo flag above: setMute() would otherwise see
        // nothing to do, and the holder, its coupled members and its followers would not be told.
        handler->setMutedFlag(false);
        setMute(handler, true);
    }
    return true;
}

// The solo is released before the handler leaves the lists, since setSolo() refuses one that is
// not soloable. The flag set again afterwards is not counted; addHandler() replays it.
bool PSoloManager::removeHandler(PSoloHandler* handler)
{
    if (!handler) return false;
    const bool was = isSoloable(handler);
    if (was && !isSwitchingProjects() && handler->isSoloed())
    {
        setSolo(handler, false, kNormalMode);
        // Soloed again when it comes back.
        handler->setSoloed(true);
    }
    for (List* list : {&lastSolo, &soloable, &workQueue, &deferred})
        std::erase(*list, handler);
    if (origin == handler) origin = nullptr;
    if (handler->isMuted()) refreshMuteDisplay();
    return was;
}

// Only lists the handler. A running solo does not mute it, because applyMutes() walks the soloable
// list alone.
bool PSoloManager::addMuteOnlyHandler(PSoloHandler* handler)
{
    if (!handler) return false;
    if (!isMuteOnly(handler)) muteOnly.push_back(handler);
    return true;
}

bool PSoloManager::removeMuteOnlyHandler(PSoloHandler* handler)
{
    return psolomanagerErase(muteOnly, handler);
}

// ---------------------------------------------------------------------------
// Solo

bool PSoloManager::setSolo(PSoloHandler* handler, bool on, int32 requested)
{
    if (!handler) return false;
    const int32 soloMode = requested == 0 ? mode : requested;
    if (soloMode == kDefeatMode) return setSoloDefeat(handler, on);
    // Tested before registration, so a request that is already met is answered with true even for
    // an unregistered handler.
    if (handler->isSoloed() == on) return true;
    if (!isSoloable(handler)) return false;
    // Asked from inside a running solo (a handler that passes its solo on, as a
    // rack instrument's input does): the running one takes the handler in, so
    // its end undoes it too; a fresh start here would forget what it brought in.
    if (!workQueue.empty())
    {
        propagateSolo(handler, on);
        return true;
    }
    // While a solo is being undone, the loop below deals with everything in lastSolo, so a
    // forwarded request for one of those must not start a solo change of its own.
    if (isBusy() && psolomanagerContains(lastSolo, handler)) return true;
    origin = handler;
    // The handler that starts the solo stands first in lastSolo, which is how a later release
    // recognises it. The user mutes are noted only at a count of zero: once a solo runs, the mute
    // flags also hold implied mutes, which would then be taken for the user's.
    if (on)
    {
        lastSolo.clear();
        lastSolo.push_back(handler);
        // The mutes of this moment come back when the solo ends.
        if (soloCount == 0)
            for (PSoloHandler* each : soloable)
                each->setUserMuted(each->isMuted());
        // The others are released after the user mutes were noted, so clearing the count here
        // cannot spoil them. They also land in lastSolo, but being unsoloed they are skipped when
        // this solo is undone, and they do not come back.
        if (soloMode == kExclusiveMode)
        {
            const List others = soloable;
            for (PSoloHandler* each : others)
                if (each != handler) propagateSolo(each, false);
            soloCount = 0;
        }
        // The mutes wait until every solo flag has settled, so no handler is muted and unmuted
        // again on the way.
        propagateSolo(handler, true);
        applyMutes();
        origin = nullptr;
        return true;
    }
    // Example: X feeds bus B and is soloed, which solos B as well; then Y, which feeds B too, is
    // soloed. B was soloed already, so lastSolo holds only Y. Releasing Y takes the count from 3
    // to 2 and leaves X and B soloed.
    if (!lastSolo.empty() && lastSolo.front() == handler)
    {
        // Undoes exactly what this solo brought in.
        const bool wasBusy = isBusy();
        setStateFlag(kBusy, true);
        // Works on a copy because the holders called may change lastSolo. The starting handler is
        // in it twice, entered by setSolo() and by applySolo(); the isSoloed() test lets it be
        // undone and counted down once.
        const List undone = lastSolo;
        for (PSoloHandler* each : undone)
            if (each->isSoloed() && psolomanagerContains(lastSolo, each))
            {
                each->setSoloed(each->soloStateChanged(false));
                if (soloCount > 0) --soloCount;
            }
        applyMutes();
        setStateFlag(kBusy, wasBusy);
        lastSolo.clear();
        origin = nullptr;
        return true;
    }
    // Not the latest solo, so there is no record to undo. The release spreads along the routing
    // instead and keeps what other soloed handlers still need.
    lastSolo.clear();
    propagateSolo(handler, false);
    applyMutes();
    origin = nullptr;
    return true;
}

// Works off one handler after another without recursion. The one in work stays at the front until
// it is finished, so a queue that is not empty means that a propagation is running; setSolo()
// relies on this too. Coupled handlers join at the end and are spread in both directions in their
// turn.
void PSoloManager::propagateSolo(PSoloHandler* handler, bool on)
{
    if (!handler || handler->isSoloed() == on) return;
    if (!workQueue.empty())
    {
        // Asked again from inside a running propagation: worked off by it.
        if (isSoloable(handler) && !psolomanagerContains(deferred, handler)) deferred.push_back(handler);
        return;
    }
    workQueue.push_back(handler);
    while (!workQueue.empty())
    {
        PSoloHandler* current = workQueue.front();
        if (!current) break;
        if (current->isSoloed() != on)
        {
            applySolo(current, on, workQueue);
            spreadSolo(current, on, true);
            spreadSolo(current, on, false);
        }
        const bool wasBusy = isBusy();
        // Holders called from here on see the busy flag and do not forward their solo, so working
        // off a deferred request does not keep raising new ones.
        setStateFlag(kBusy, true);
        while (!deferred.empty())
        {
            PSoloHandler* waiting = deferred.front();
            if (!waiting) break;
            if (waiting->isSoloed() != on)
            {
                applySolo(waiting, on, workQueue);
                spreadSolo(waiting, on, true);
                spreadSolo(waiting, on, false);
            }
            psolomanagerErase(deferred, waiting);
        }
        setStateFlag(kBusy, wasBusy);
        // A holder may have gone meanwhile and taken itself off the queue.
        if (!workQueue.empty() && workQueue.front() == current) workQueue.erase(workQueue.begin());
    }
}

// Switches one handler and moves the count by one, so callers first check that its state differs
// from `on`. Coupled members are not switched here but put into `pending`, the list the caller is
// working off.
void PSoloManager::applySolo(PSoloHandler* handler, bool on, List& pending)
{
    if (on && origin && handler != origin)
    {
        // A user mute keeps a handler out of a solo it did not start, unless
        // it is coupled with the one that did.
        const List* group = origin->getCouplingGroup();
        if (!(group && psolomanagerContains(*group, handler)) && handler->isUserMuted()) return;
    }
    handler->setSoloed(handler->soloStateChanged(on));
    lastSolo.push_back(handler);
    if (on)
        ++soloCount;
    else if (soloCount > 0)
        --soloCount;
    if (const List* group = handler->getCouplingGroup())
        for (PSoloHandler* member : *group)
            if (member != handler && member->isSoloed() != on) pending.push_back(member);
}

// Walks in one direction only: inputs of inputs, or outputs of outputs. Soloing a track thus
// reaches the group it feeds, but not the group's other sources.
void PSoloManager::spreadSolo(PSoloHandler* handler, bool on, bool upstream)
{
    const List& start = upstream ? handler->getInputs() : handler->getOutputs();
    if (start.empty()) return;
    List local;
    for (PSoloHandler* each : start)
        if (each->isSoloed() != on) local.push_back(each);
    // A routing loop of handlers left alone would go round for ever.
    List seen;
    while (!local.empty())
    {
        PSoloHandler* current = local.front();
        local.erase(local.begin());
        if (!current) break;
        if (current->isSoloed() == on || psolomanagerContains(seen, current)) continue;
        seen.push_back(current);
        // Example: a source feeds groups A and B, both soloed. When A is released, the upstream
        // walk finds B soloed among the source's outputs, so the source stays soloed and the walk
        // goes no further behind it.
        if (!on)
        {
            // Kept while another soloed handler on its other side needs it.
            const List& other = upstream ? current->getOutputs() : current->getInputs();
            if (std::any_of(other.begin(), other.end(),
                            [](const PSoloHandler* each) { return each->isSoloed(); }))
                continue;
        }
        applySolo(current, on, local);
        // Also done for a handler that its user mute kept out of the solo: the walk passes through
        // it to those beyond.
        for (PSoloHandler* further : upstream ? current->getInputs() : current->getOutputs())
            if (further->isSoloed() != on) local.push_back(further);
    }
}

// Expects solo flags and count to be final. With a solo active, a handler's mute is the opposite
// of its solo; without one, it goes back to the user mute. Solo-defeated handlers are left as they
// are.
void PSoloManager::applyMutes()
{
    const List handlers = soloable;
    for (PSoloHandler* handler : handlers)
    {
        if (handler->isSoloDefeated() || !isSoloable(handler)) continue;
        if (isSoloActive())
        {
            // Equal flags mean the mute is wrong: soloed but muted, or neither. Holders whose mute
            // already fits are not called.
            if (handler->isSoloed() == handler->isMuted())
                handler->setMutedFlag(handler->muteStateChanged(!handler->isSoloed()));
        }
        else if (handler->isUserMuted() != handler->isMuted())
        {
            handler->setMutedFlag(handler->muteStateChanged(handler->isUserMuted()));
        }
    }
    refreshDisplays();
}

bool PSoloManager::setSoloDefeat(PSoloHandler* handler, bool on)
{
    if (!handler) return false;
    const List* group = handler->getCouplingGroup();
    if (on)
    {
        // The normal mode is given explicitly: mode 0 could resolve to defeat mode and lead
        // straight back here.
        if (handler->isSoloed()) setSolo(handler, false, kNormalMode);
        handler->setSoloDefeated(true);
        handler->setMutedFlag(handler->muteStateChanged(false));
        if (group)
        {
            const List members = *group;
            for (PSoloHandler* member : members)
            {
                member->setSoloDefeated(true);
                member->setMutedFlag(member->muteStateChanged(false));
            }
        }
    }
    else
    {
        // Defeat is lifted from the whole group before the mutes are settled, because applyMutes()
        // passes over handlers that still have it.
        handler->setSoloDefeated(false);
        if (group)
            for (PSoloHandler* member : *group)
                member->setSoloDefeated(false);
        if (isSoloActive() && isSoloable(handler) && !handler->isSoloed())
        {
            // Brought under the running solo: muted like every unsoloed
            // handler, with the neighbours soloed for its sake released.
            handler->setSoloed(true);
            ++soloCount;
            setSolo(handler, false, kNormalMode);
        }
    }
    refreshDisplays();
    return true;
}

// ---------------------------------------------------------------------------
// Mute

bool PSoloManager::setMute(PSoloHandler* handler, bool mute)
{
    if (!handler) return false;
    if (handler->isMuted() == mute) return true;
    // Coupled members and followers come back through this method; only the outermost call
    // refreshes the displays.
    const bool outermost = !settingMute;
    settingMute = true;
    bool byOwnMute = true;
    if (isSoloActive() && !handler->isSoloDefeated() && !isMuteOnly(handler))
    {
        // During a solo a mute is a solo request.
        setSolo(handler, !mute, kNormalMode);
        // Muting the last soloed handler ends the solo, and nothing implies its mute any more, so
        // it is then muted in its own right. If another solo remains, applyMutes() has already
        // muted it and its user mute stays untouched.
        byOwnMute = !isSoloActive();
    }
    if (byOwnMute)
    {
        // The flag is stored before members and followers are visited, so handlers that follow
        // each other stop at the test for an unchanged state once they have taken the mute.
        handler->setMutedFlag(handler->muteStateChanged(mute));
        handler->setUserMuted(handler->isMuted());
        if (const List* group = handler->getCouplingGroup())
        {
            const List members = *group;
            for (PSoloHandler* member : members)
                if (member != handler && member->isMuted() != mute) setMute(member, mute);
        }
        if (muteGroupSources())
        {
            // Followers are handled by a full setMute(), so the mute passes on to their own groups
            // and followers as well.
            const List followers = handler->getMuteFollowers();
            for (PSoloHandler* follower : followers)
                setMute(follower, mute);
        }
    }
    if (outermost)
    {
        settingMute = false;
        refreshDisplays();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Global edits

void PSoloManager::deactivateAllSolo()
{
    // A copy, since holders called during the release may register or unregister handlers.
    const List handlers = soloable;
    for (PSoloHandler* handler : handlers)
        propagateSolo(handler, false);
    // Counted out before the mutes go back, so that a stale count cannot
    // leave everything muted.
    soloCount = 0;
    applyMutes();
    // The release itself entered handlers here. Left in place, the first of them would pass for
    // the start of the latest solo.
    lastSolo.clear();
    refreshDisplays();
}

void PSoloManager::unmuteAll()
{
    // During a solo, setMute() would turn each unmute into a solo request and solo the muted
    // handlers instead.
    if (!isSoloActive())
    {
        const List handlers = soloable;
        for (PSoloHandler* handler : handlers)
            setMute(handler, false);
        const List inputs = muteOnly;
        for (PSoloHandler* handler : inputs)
            setMute(handler, false);
    }
    refreshDisplays();
}

bool PSoloManager::resync()
{
    // The flags are the source and the count is derived from them, which takes in handlers that
    // came or went uncounted during a project switch.
    soloCount = static_cast<int32>(std::count_if(soloable.begin(), soloable.end(),
                                                 [](const PSoloHandler* each) { return each->isSoloed(); }));
    const List handlers = soloable;
    for (PSoloHandler* handler : handlers)
    {
        // Holders are told even if their flag already fits, so that sound and controls are set
        // again. Mute-only handlers below follow their user mute, solo or not.
        bool mute = handler->isUserMuted();
        if (isSoloActive()) mute = !(handler->isSoloed() || handler->isSoloDefeated());
        handler->setMutedFlag(handler->muteStateChanged(mute));
    }
    const List inputs = muteOnly;
    for (PSoloHandler* handler : inputs)
        handler->setMutedFlag(handler->muteStateChanged(handler->isUserMuted()));
    refreshDisplays();
    return true;
}

// ---------------------------------------------------------------------------
// Displays

void PSoloManager::refreshSoloDisplay()
{
    // update() ignores changes while this is set; otherwise the manager's own write would count as
    // a click and clear all solos. The former value is put back so that nested refreshes stay
    // guarded.
    const bool was = refreshing;
    refreshing = true;
    // Takes the display back if its owner or tag has changed, as update() and the destructor
    // depend on the ownership.
    if (soloDisplay.getOwner() != this || soloDisplay.getTag() != kSoloDisplayTag)
        soloDisplay.setFormatter(this, kSoloDisplayTag, false);
    soloDisplay.setValue(isSoloActive() ? 1 : 0);
    refreshing = was;
}

void PSoloManager::refreshMuteDisplay()
{
    const bool was = refreshing;
    refreshing = true;
    if (muteDisplay.getOwner() != this || muteDisplay.getTag() != kMuteDisplayTag)
        muteDisplay.setFormatter(this, kMuteDisplayTag, false);
    auto muted = [](const List& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const PSoloHandler* each) { return each->isMuted(); });
    };
    // One muted handler in either list is enough, and mutes implied by a solo count too.
    muteDisplay.setValue(muted(soloable) || muted(muteOnly) ? 1 : 0);
    refreshing = was;
}

void PSoloManager::refreshDisplays()
{
    refreshSoloDisplay();
    refreshMuteDisplay();
}

UValue* PSoloManager::getSoloDisplay()
{
    refreshSoloDisplay();
    return &soloDisplay;
}

UValue* PSoloManager::getMuteDisplay()
{
    refreshMuteDisplay();
    return &muteDisplay;
}

void PSoloManager::update(CmObject* sender, int32 code)
{
    // The new value does not matter: any change from outside clears, whether the display was
    // switched on or off.
    if (refreshing || code != UValue::kChanged) return;
    if (sender == &muteDisplay)
        unmuteAll();
    else if (sender == &soloDisplay)
        deactivateAllSolo();
}

// Both messages pass the same tests, and "CanInterpret" stops short of the edit. The answer is -1
// without a GAction, 0 for a command that is not one of the two, and 1 otherwise, even if "Unmute
// All" changes nothing because a solo is active.
bool PSoloManager::notify(FMessage& message)
{
    const bool asking = message.isMessage("CanInterpret");
    if (!asking && !message.isMessage("Interpret")) return CmObject::notify(message);
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return GCommandManager::answer(message, -1);
    const auto& action = *static_cast<GAction*>(object);
    if (action.getCategory() != kSoloEditCategory) return GCommandManager::answer(message, 0);
    const bool deactivate = action.getName() == kDeactivateAllSolo;
    if (!deactivate && action.getName() != kUnmuteAll) return GCommandManager::answer(message, 0);
    if (!asking)
    {
        if (deactivate)
            deactivateAllSolo();
        else
            unmuteAll();
    }
    return GCommandManager::answer(message, 1);
}
