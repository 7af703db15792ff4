/*
 * Collects the events that fall into a time window, turns them into engine events and queues them
 * on their tracks. The windows come from wakeups, locates, explicit advances and catch-ups; each
 * goes through collect, which walks the tree of the current context and then moves the position to
 * the window's end. That position and the client list are shared between threads and guarded by
 * the player's lock, which is entered again by nested calls. Calls that add or remove transport
 * listeners, tasks or idle clients are made outside that lock, because those services call the
 * player while holding locks of their own.
 */
#include "model/players/mplayer.h"

#include "base/messages/fmessage.h"
#include "base/utilities/fapprox.h"
#include "gui/controller/ucontroller.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/events/pevent.h"
#include "model/nodes/mdatanode.h"
#include "model/players/mplayfilters.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <vector>

namespace
{

MTrack* clientAt(const CmLinkedList& list, int32 index)
{
    return static_cast<MTrack*>(list.at(index));
}

// The accessor over an event's content with the play filter of the options;
// released (filter last) when the scope ends.
class PlayAccess
{
public:
    // The accessor stays null for an event that offers none, so callers have to test it before
    // use.
    PlayAccess(MEvent* event, uint32 options)
    {
        accessor = event->createChildAccessor(MAccessor::kRead);
        if (!accessor) return;
        if (options & MPlayer::kPlayNotRecording)
            filter = &notRecording;
        else
            filter = &canPlay;
        accessor->setFilter(filter);
    }
    ~PlayAccess()
    {
        if (accessor) accessor->releaseRef();
    }
    PlayAccess(const PlayAccess&) = delete;
    PlayAccess& operator=(const PlayAccess&) = delete;

    MAccessor* accessor = nullptr;

private:
    MCanPlayFilter canPlay;
    MEventNotRecording notRecording;
    MEventFilter* filter = nullptr;
};

// Windows include their start and exclude their end, both within a tolerance. An event at 3.0 is
// left out of the window 2.0 to 3.0 and taken by 3.0 to 4.0, even if rounding moved it slightly,
// so it plays once.
bool touches(double a, double b)
{
    return isApproxEqual(a, b, MPlayer::kTimeTolerance);
}

} // namespace

MPlayer::MPlayer() = default;

// Clients, the wakeup task and the transport registration stay with the source. The waiting bit is
// dropped because the copy is not registered for idle messages; with it set, requestCatchUp would
// never register the copy.
MPlayer::MPlayer(const MPlayer& other)
    : CmObject(other), ITransport(other), stopList(other.stopList), options(other.options & ~kCatchUpWaiting),
      position(other.position), deviceStamp(other.deviceStamp)
{
}

MPlayer::~MPlayer()
{
    // Comes first so that the transport stops calling this player before its members are
    // destroyed.
    stopWakeup();
    if (options & kCatchUpWaiting) UController::instance().removeIdleClient(this);
}

bool MPlayer::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return false;
    // One idle message serves all waiting requests. The registration is removed before the
    // player's lock is taken, to keep the order of the idle lock and this one.
    UController::instance().removeIdleClient(this);
    FGuard guard(lock);
    // Cleared before catching up, so that a later request registers the player again.
    options &= ~kCatchUpWaiting;
    catchUp();
    return true;
}

// ----- Transport notices -----

bool MPlayer::onTransportStop()
{
    FGuard guard(lock);
    for (int32 i = 0; i < clients.count(); ++i)
        clientAt(clients, i)->resetQueue();
    for (int32 i = 0; i < stopList.count(); ++i)
        stopList.at(i)->update(this, kPlaybackStopped);
    return true;
}

// Old queues are emptied before anything new is collected. For a locate to 10 s with a lookahead
// of 0.5 s, a chase first covers 0 to 10 and the clients process it up to 10; then 10 to 10.5 is
// collected as normal playback. The chase takes place only if the position is marked as locating.
bool MPlayer::onLocate(const TTime& time)
{
    MPlayContext* current = acquireCurrent();
    if (!current) return true;
    FGuard guard(lock);
    for (int32 i = 0; i < clients.count(); ++i)
        clientAt(clients, i)->clearQueue();
    beforeLocate(*current);
    current->releaseRef();
    const double target = time.seconds();
    position.locateTime = target;
    if (position.locating) collect(0.0, target, position, MPlayRange::kChase);
    position.locating = 0;
    for (int32 i = 0; i < clients.count(); ++i)
        clientAt(clients, i)->processUpTo(target);
    position.projectTime = TTime(TTimeDomain::secondsDomain, time);
    collect(target, target + lookahead(), position, MPlayRange::kNormal);
    return true;
}

void MPlayer::onWakeup()
{
    if (!resolveCurrent()) return;
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return;
    // Asked before the player's lock: a player's lookahead may ask the
    // transport's listeners, whose lock the transport holds while it calls
    // the player (start, locate), which then takes the player's lock.
    const double ahead = lookahead();
    FGuard guard(lock);
    const double from = position.collected.seconds();
    const double to = ahead + transport->getCursorTime();
    checkJump(from);
    // Waits until more than one interval is due. With interval 0.1, lookahead 0.5 and collected
    // time 2.45, a cursor at 2.0 gives an end of 2.5 and nothing happens; at 2.1 the end is 2.6
    // and the window 2.45 to 2.6 is collected.
    if (from + interval() < to) collect(from, to, position, MPlayRange::kNormal);
}

void MPlayer::checkJump(double from)
{
    // The project time of the collected position moves when the transport
    // jumped (a cycle): what the clients hold no longer follows on.
    const double now = projectTimeOf(from);
    // If running time 8 stood for project time 8 when it was collected and now maps to 4, the
    // difference exceeds the tolerance and the clients are refreshed.
    if (!isApproxEqual(now, position.projectTime.seconds(), kJumpTolerance)) resetClients();
}

double MPlayer::projectTimeOf(double seconds)
{
    TGTransport* transport = TGTransport::getGlobal();
    // Without a transport, running time and project time count as the same.
    return transport ? transport->runningToProjectTime(seconds) : seconds;
}

// ----- Clients and the wakeup -----

void MPlayer::addClient(MTrack* client)
{
    if (!client) return;
    bool start = false;
    {
        FGuard guard(lock);
        // Decided under the lock but acted on after it; startWakeup checks again, so two threads
        // adding clients cannot both register.
        start = clients.count() == 0 && !wakeupTask;
        if (!clients.containsIdentical(client)) clients.append(client);
    }
    // Outside the player lock: the transport calls the player under its own
    // listener lock.
    if (start) startWakeup();
}

void MPlayer::removeClient(MTrack* client)
{
    bool stop = false;
    {
        FGuard guard(lock);
        clients.unlink(client);
        // The last client to leave ends the wakeups unless keepRunning asks for them to go on.
        stop = clients.count() == 0 && !keepRunning() && wakeupTask;
    }
    if (stop) stopWakeup();
}

int32 MPlayer::countClients()
{
    FGuard guard(lock);
    return clients.count();
}

void MPlayer::startWakeup()
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return;
    {
        FGuard guard(lock);
        if (wakeupTask || registeredWith) return;
        // Set before the lock is left, as a claim: a second caller finds it and returns while the
        // transport is still being called.
        registeredWith = transport;
    }
    transport->addListener(this);
    TTask* task = nullptr;
    // An interval of 0 or less gives a player that hears transport notices but gets no periodic
    // wakeup.
    if (interval() > 0.0) task = transport->addTask(this, 1, interval(), 1, false);
    FGuard guard(lock);
    wakeupTask = task;
}

// Takes the registration out of the members under the lock, so a second call finds nothing to
// remove, and calls the transport only afterwards.
void MPlayer::stopWakeup()
{
    TGTransport* transport = nullptr;
    TTask* task = nullptr;
    {
        FGuard guard(lock);
        transport = registeredWith;
        task = wakeupTask;
        registeredWith = nullptr;
        wakeupTask = nullptr;
    }
    // A transport that is gone took its listeners and tasks with it.
    if (!transport || transport != TGTransport::getGlobal()) return;
    transport->removeListener(this);
    if (task) transport->removeTask(task);
}

void MPlayer::resetClients()
{
    FGuard guard(lock);
    for (int32 i = 0; i < clients.count(); ++i)
        clientAt(clients, i)->refresh(0, 0, 0, 0);
}

// Marks the client and either catches up at once or leaves it to the next idle message. Requests
// that arrive while one is waiting add only their mark, since a single idle pass handles every
// marked client.
void MPlayer::requestCatchUp(MTrack* client, bool now)
{
    if (!client) return;
    bool registerIdle = false;
    {
        FGuard guard(lock);
        client->setCatchUpPending(true);
        if (now)
        {
            catchUp();
            return;
        }
        if (!(options & kCatchUpWaiting))
        {
            options |= kCatchUpWaiting;
            registerIdle = true;
        }
    }
    // The idle pass takes the idle lock before it calls the player.
    if (registerIdle) UController::instance().addIdleClient(this);
}

void MPlayer::advanceTo(double seconds)
{
    FGuard guard(lock);
    const double collected = position.collected.seconds();
    if (collected > seconds) return;
    // Collects at least one interval. From 5.0 with interval 0.1, a request for 5.02 reaches 5.1
    // and a request for 6 reaches 6.
    collect(collected, std::max(collected + interval(), seconds), position, MPlayRange::kNormal);
}

void MPlayer::addStopListener(CmObject* object)
{
    FGuard guard(lock);
    if (object && !stopList.containsIdentical(object)) stopList.append(object);
}

void MPlayer::removeStopListener(CmObject* object)
{
    FGuard guard(lock);
    stopList.unlink(object);
}

void MPlayer::setOptions(uint32 bits, bool on)
{
    FGuard guard(lock);
    options = on ? (options | bits) : (options & ~bits);
}

// Brings marked clients to the state the others already have. With the cursor at 30 and collection
// at 30.5, it chases 0 to 30, lets the marked clients process that, then collects 30 to 30.5 as
// normal playback.
void MPlayer::catchUp()
{
    FGuard guard(lock);
    TGTransport* transport = TGTransport::getGlobal();
    // Works on a copy so that the player's own position stays put and the next wakeup goes on from
    // where regular collection ended.
    MPlayPosition copy = position;
    copy.pendingOnly = 1;
    copy.locating = 1;
    const double now = transport ? transport->getCursorTime() : 0.0;
    collect(0.0, now, copy, MPlayRange::kChase);
    copy.locating = 0;
    for (int32 i = 0; i < clients.count(); ++i)
    {
        MTrack* client = clientAt(clients, i);
        if (client->getTrackFlags() & kCatchUpPending) client->processUpTo(now);
    }
    // The end is read from the player's position, because the chase has already set the copy's
    // collected time to now.
    collect(now, position.collected.seconds(), copy, MPlayRange::kNormal);
    for (int32 i = 0; i < clients.count(); ++i)
        clientAt(clients, i)->setCatchUpPending(false);
}

// ----- The current context -----

MPlayContext* MPlayer::acquireCurrent()
{
    MProject* project = MProject::instance();
    if (!project) return nullptr;
    // Copied under the project's hand-over lock: the GUI thread may replace
    // and release the current context at any time.
    MPlayContext* current = project->copyCurrentContext();
    if (!current) return nullptr;

    MEvent* followed = current->getOwner();
    MEvent* root = current->getRoot();
    if (followed == root) return current;
    for (MEvent* event = followed; event;)
    {
        if (event->isTrack() && acceptsTrack(event)) return current;
        MDataNode* node = event->getParentNode();
        if (!node) break;
        event = node->getFirstOwner();
        if (!event || event == root) break;
    }
    current->releaseRef();
    return nullptr;
}

bool MPlayer::resolveCurrent()
{
    MPlayContext* current = acquireCurrent();
    if (!current) return false;
    current->releaseRef();
    return true;
}

// Searches from the root and not from the followed event, so a client outside the followed
// container is found too. The caller gets a reference to release.
MPlayContext* MPlayer::contextForTrack(MTrack* client)
{
    if (!client) return nullptr;
    MPlayContext* current = acquireCurrent();
    if (!current) return nullptr;
    MPlayContext rootContext(current->getRoot());
    current->releaseRef();
    return findTrackContext(client, rootContext);
}

// Searches depth first and stops at the first match. Container parts are entered without a further
// test, but a track that does not match is entered only if it is accepted and has events.
MPlayContext* MPlayer::findTrackContext(MTrack* client, MPlayContext& parent)
{
    MDataNode* node = parent.getContentNode();
    if (!node) return nullptr;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    if (!accessor) return nullptr;
    MPlayContext* found = nullptr;
    for (accessor->first(); !found && !accessor->isDone();)
    {
        MEvent* event = accessor->next();
        if (event->isPart() && event->getChildNode() && event->isContainerPart())
        {
            MPlayContext child(parent, event);
            found = findTrackContext(client, child);
        }
        else if (event->isTrack())
        {
            auto* track = static_cast<MTrackEvent*>(event);
            if (matchesTrack(event) && track->getTrack() == client)
                found = new MPlayContext(parent, event);
            else if (acceptsTrack(event) && event->getChildNode() && event->getChildNode()->count() > 0)
            {
                MPlayContext child(parent, event);
                found = findTrackContext(client, child);
            }
        }
    }
    accessor->releaseRef();
    return found;
}

// The context handed back is that of the container around the track, not the track's own as in
// findTrackContext. Either output may be null, and both stay untouched when nothing is found.
// Parts are not entered.
bool MPlayer::findTrackEvent(MPlayContext& parent, MTrack* client, MEvent** track, MPlayContext** context)
{
    MDataNode* node = parent.getContentNode();
    if (!node) return false;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    if (!accessor) return false;
    bool found = false;
    for (accessor->first(); !found && !accessor->isDone();)
    {
        MEvent* event = accessor->next();
        if (!event->isTrack()) continue;
        if (static_cast<MTrackEvent*>(event)->getTrack() == client)
        {
            if (track) *track = event;
            if (context) *context = new MPlayContext(parent);
            found = true;
        }
        else if (acceptsTrack(event) && event->getChildNode())
        {
            MPlayContext child(parent, event);
            found = findTrackEvent(child, client, track, context);
        }
    }
    accessor->releaseRef();
    return found;
}

// A null node stands for the parent's content. Passing a node lets a track's automation be
// searched in the track's context although it is not the track's content. Unlike findTrackContext,
// this search asks neither matchesTrack nor acceptsTrack.
MPlayContext* MPlayer::findTrackContextInFolders(MDataNode* node, MTrack* client, MPlayContext& parent)
{
    if (!node) node = parent.getContentNode();
    if (!node) return nullptr;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    if (!accessor) return nullptr;
    MPlayContext* found = nullptr;
    for (accessor->first(); !found && !accessor->isDone();)
    {
        MEvent* event = accessor->next();
        if (event->isTrack())
        {
            auto* track = static_cast<MTrackEvent*>(event);
            // The automation is searched before the track itself is compared, so a match inside it
            // wins.
            if (MDataNode* automation = static_cast<MDataNode*>(track->getAutomationNode()))
            {
                MPlayContext child(parent, event);
                found = findTrackContextInFolders(automation, client, child);
                if (found) break;
            }
            if (track->getTrack() == client)
                found = new MPlayContext(parent, event);
            else if ((track->isAutomationTrack() || track->isFolder() || track->isA("MDeviceTrackEvent")) &&
                     event->getChildNode() && event->getChildNode()->count() > 0)
            {
                MPlayContext child(parent, event);
                found = findTrackContextInFolders(nullptr, client, child);
            }
        }
        else if (event->isPart() && event->getChildNode() && event->isContainerPart())
        {
            MPlayContext child(parent, event);
            found = findTrackContextInFolders(nullptr, client, child);
        }
    }
    accessor->releaseRef();
    return found;
}

// ----- Collection -----

void MPlayer::collect(double start, double end, MPlayPosition& at, int32 mode)
{
    MPlayContext* current = acquireCurrent();
    // Leaving here keeps the collected time unchanged, so the next call starts from the same
    // place.
    if (!current) return;
    MPlayRange range;
    range.start = start;
    range.end = end;
    range.mode = mode;
    range.pendingOnly = at.pendingOnly;
    walk(current->getOwner(), *current, range);
    current->releaseRef();
    at.collected = TTime(TTimeDomain::secondsDomain, end);
    // Kept for checkJump, which maps the same running time again later and compares the two
    // results.
    at.projectTime = TTime(TTimeDomain::secondsDomain, projectTimeOf(end));
}

// Rejects an event only while the root is in edit solo and the event has content without the solo
// mark. Events without content pass.
bool MPlayer::passesEditSolo(MEvent* event, MPlayContext& context)
{
    if (options & kIgnoreEditSolo) return true;
    MRoot* root = context.getRoot();
    if (!root || !(root->getRootState() & MRoot::kRootEditSolo)) return true;
    MDataNode* child = event->getChildNode();
    return !child || (child->getNodeFlags() & MDataNode::kNodeEditSolo) != 0;
}

bool MPlayer::isCatchUpPending(MPlayContext& context)
{
    MTrack* data = context.getTrackData();
    return data && (data->getTrackFlags() & kCatchUpPending) != 0;
}

// Visits a container's events in order of start, goes down into tracks and container parts, and
// hands other events and parts on to be played. Stopping at the first event past the window
// depends on that order.
void MPlayer::walk(MEvent* container, MPlayContext& parent, MPlayRange& range)
{
    if (!container) return;
    // The followed event is walked in its own context, not inside itself.
    MPlayContext* context =
        parent.getOwner() == container ? new MPlayContext(parent) : new MPlayContext(parent, container);
    {
        PlayAccess access(container, options);
        MAccessor* accessor = access.accessor;
        if (accessor)
        {
            accessor->first();
            MEvent* track = context->getTrack();
            // Only automation tracks jump ahead to the window. Elsewhere the walk begins at the
            // first event, so that a long part that started earlier and reaches into the window is
            // still met.
            if (track && track->isTrack() && static_cast<MTrackEvent*>(track)->isAutomationTrack())
                accessor->seekTime(context->toLocalTime(range.start - kSeekAhead));
            while (!accessor->isDone())
            {
                MEvent* event = accessor->next();
                const double s = context->getEventStart(event);
                const double en = context->getEventEnd(event);
                if (s > range.end || touches(s, range.end)) break;
                if (event->isTrack())
                {
                    if (!acceptsTrack(event)) continue;
                    // Reported only in the window that holds the track's start: a track at 0 is
                    // reported for 0 to 0.5 and not for 0.5 to 1.
                    if (s >= range.start || touches(s, range.start)) onTrackStart(event, *context, range);
                    if (event->getChildNode()) walk(event, *context, range);
                }
                else if (!event->isPart())
                {
                    if (!passesEditSolo(event, *context)) continue;
                    if (en < range.start || touches(en, range.start)) continue;
                    // An event from 1 to 3 is passed over by the window 2 to 2.5, as it belongs to
                    // the window holding its start. A continuing range lets it through and
                    // playEvent cuts its beginning.
                    if (!range.continuing && s < range.start && !touches(s, range.start)) continue;
                    if (range.pendingOnly && !isCatchUpPending(*context)) continue;
                    playEvent(event, *context, range);
                }
                else
                {
                    if (!passesEditSolo(event, *context)) continue;
                    // A part is taken by each window it overlaps, unlike a single event, because
                    // its content is spread over them.
                    if (en <= range.start || s >= range.end || !event->getChildNode()) continue;
                    if (event->isContainerPart())
                    {
                        walk(event, *context, range);
                        continue;
                    }
                    if (range.pendingOnly && !isCatchUpPending(*context)) continue;
                    playPart(event, *context, range);
                }
            }
        }
    }
    // Released after the inner scope has closed the accessor, so the context outlasts the walk
    // over its events.
    context->releaseRef();
}

bool MPlayer::playEvent(MEvent* event, MPlayContext& context, MPlayRange& range)
{
    PEvent* item = createItem(context, event);
    if (!item) return false;
    item->userWord1 = static_cast<uint32>(range.mode);
    // Targets are not held: an engine event sits in its track's queue, and a
    // reference back to the track would keep both alive.
    if (!item->getSource() && context.getTrackData()) item->setSource(context.getTrackData());
    // Trimming uses times before the shift. For an item from 1 to 3, a range starting at 2 removes
    // 1 from the front and a limit of 2.5 removes 0.5 from the end; the range's offset is added
    // after that.
    if (range.continuing && item->getEnd() > range.start && item->getTime() < range.start)
        item->trimStart(range.start - item->getTime());
    if (range.clip && item->getEnd() > range.limit) item->trimEnd(item->getEnd() - range.limit);
    item->setTime(item->getTime() + range.offset);
    addItem(range, context, item);
    item->releaseRef();
    return true;
}

// Plays the content of one part in up to two passes over the same accessor: first, for a
// continuing range, the events already sounding at its start, then those that start inside it. The
// second pass goes on where the first stopped.
bool MPlayer::playPart(MEvent* part, MPlayContext& parent, MPlayRange& range)
{
    auto* context = new MPlayContext(parent, part);
    const double p0 = parent.getEventStart(part);
    const double p1 = parent.getEventEnd(part);
    MEvent* trackEvent = parent.getTrack();
    const bool keepWhole = trackEvent && trackEvent->isTrack() &&
                           (static_cast<MTrackEvent*>(trackEvent)->getTrackFlags() &
                            MTrackEvent::kTrackKeepEventsWhole) != 0;
    {
        PlayAccess access(part, options);
        MAccessor* accessor = access.accessor;
        if (accessor)
        {
            accessor->first();
            // A continuing range has to begin at the first event, since a long one far before the
            // window may still reach into it.
            if (!range.continuing) accessor->seekTime(context->toLocalTime(range.start - kSeekAhead));

            // Events that began before the window and reach into it.
            if (range.continuing)
            {
                while (!accessor->isDone())
                {
                    // Looks without moving on, so that the event which ends this pass is still
                    // there for the next one.
                    MEvent* event = accessor->current();
                    double s = context->getEventStart(event);
                    const double en = context->getEventEnd(event);
                    if (s < p0)
                    {
                        if (keepWhole && !touches(s, p0))
                        {
                            accessor->next();
                            continue;
                        }
                        // An event from before the part counts as starting with it. With the part
                        // at 4, the event at 3 and the range starting at 3.8, it is left to the
                        // second pass, which trims it to the part.
                        s = p0;
                    }
                    if (s >= range.start) break;
                    accessor->next();
                    if (en < p0 || !event->acceptsMode(MPlayRange::kNormal)) continue;
                    if (range.start <= s || range.start > en || touches(en, range.start)) continue;
                    PEvent* item = createItem(*context, event);
                    if (!item) continue;
                    // Moves the start while keeping the end. An item at 1.0 of length 3 with the
                    // range starting at 2.5 is cut by 1.5: it starts at 2.5, its offset grows by
                    // 1.5 and its length becomes 1.5.
                    const double cut = range.start - item->getTime();
                    item->setTime(range.start);
                    item->setOffset(item->getOffset() + cut);
                    item->setLength(item->getLength() - cut);
                    if (!event->isPointEvent())
                    {
                        if (item->getTime() < p0) item->trimStart(p0 - item->getTime());
                        if (item->getEnd() > p1) item->trimEnd(item->getEnd() - p1);
                    }
                    item->userWord1 = static_cast<uint32>(range.mode);
                    item->setSource(part);
                    if (range.clip && item->getEnd() > range.limit - kSeekAhead)
                        item->trimEnd(item->getEnd() - (range.limit - kSeekAhead));
                    item->setTime(item->getTime() + range.offset);
                    addItem(range, *context, item);
                    item->releaseRef();
                }
            }

            // The events that start inside the window.
            while (!accessor->isDone())
            {
                MEvent* event = accessor->next();
                const double s = context->getEventStart(event);
                const double en = context->getEventEnd(event);
                if (range.mode == MPlayRange::kChase)
                {
                    // Locating to 10 past a part that ends at 4 takes only events that accept
                    // chase mode. Locating to 3 inside that part does not ask for it. In both
                    // cases an event that starts before the target must also accept normal mode.
                    if (range.end > p1 && !event->acceptsMode(MPlayRange::kChase)) continue;
                    if (s < range.end && !event->acceptsMode(MPlayRange::kNormal)) continue;
                }
                if (s >= range.end || touches(s, range.end) || s >= p1 || touches(s, p1)) break;
                if (!keepWhole && en < p0) continue;
                // On a track that keeps events whole, one that starts before the part is left out
                // instead of being cut.
                if (keepWhole && s < p0 && !touches(s, p0)) continue;
                if (!range.continuing && s < range.start && !touches(s, range.start)) continue;
                PEvent* item = createItem(*context, event);
                if (!item) continue;
                if (!keepWhole && item->getEnd() > p1) item->trimEnd(item->getEnd() - p1);
                double earliest = p0;
                // The time offset moves the earliest start allowed. With the part at 4.0 and an
                // offset of 0.1, an item at 3.6 loses 0.5 from its front.
                if (!(options & kNoTimeOffsetClamp)) earliest += context->getTimeOffset();
                if (item->getTime() < earliest) item->trimStart(earliest - item->getTime());
                // Trimming at both ends can leave less than nothing; such an item is dropped and
                // its reference given back. Length 0 is kept.
                if (item->getLength() < 0.0)
                {
                    item->releaseRef();
                    continue;
                }
                if (range.clip && item->getEnd() > range.limit - kSeekAhead)
                    item->trimEnd(item->getEnd() - (range.limit - kSeekAhead));
                item->setTime(item->getTime() + range.offset);
                // Items from a part name the part as their source, replacing whatever createItem
                // set, while playEvent falls back on the track only if there is no source.
                item->setSource(part);
                item->userWord1 = static_cast<uint32>(range.mode);
                addItem(range, *context, item);
                item->releaseRef();
            }
        }
    }
    context->releaseRef();
    return true;
}

void MPlayer::addItem(MPlayRange& /*range*/, MPlayContext& context, PEvent* item)
{
    // Without track data the item is not queued, and the caller's release gives up its reference.
    if (MTrack* data = context.getTrackData()) data->queueEvent(item);
}
