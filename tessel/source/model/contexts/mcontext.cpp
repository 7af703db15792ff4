/*
 * Converts times between global seconds, musical time and the local time of a node's content, and
 * keeps edit contexts up to date. setup derives a context from its parent: `start` becomes the
 * position where the owner's content begins, so a local time plus start.value is an absolute time
 * in the context's domain. Lengths and offsets are converted at the event's position, because the
 * tempo can vary, and edits therefore depend on the order of their steps. MEditContext adds a held
 * parent chain and a list of live contexts that update searches; MPlayContext takes its memory
 * from a pool.
 */
#include "model/contexts/mcontext.h"
#include "transport/time/itempotrack.h"

#include "base/containers/cmlinkedlist.h"
#include "base/memory/frecyclepool.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <new>

using namespace Veltraxon;

namespace
{

const TTimeDomain& seconds()
{
    return TTimeDomain::secondsDomain;
}

double convert(const TTimeDomain& from, const TTimeDomain& to, double value)
{
    return TTimeDomain::convert(from, to, value);
}

bool isMusical(const TTimeDomain& domain)
{
    return domain.getType() == TTimeDomain::kMusical;
}

// Sets the time to a number of global seconds, kept in the time's own domain.
void assignSeconds(TTime& time, double value)
{
    time.value = convert(seconds(), time.domain, value);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

MContext::MContext(MRoot* root) : root(root)
{
    setup(nullptr, root, nullptr);
}

MContext::MContext(MRoot* root, MDataNode* node) : root(root)
{
    setup(nullptr, root, node);
}

MContext::MContext(const MContext& other)
    : CmObject(other), flag(other.flag), value(other.value), root(other.root), owner(other.owner),
      contentNode(other.contentNode), track(other.track), trackData(other.trackData),
      trackNode(other.trackNode), part(other.part), domain(other.domain), start(other.start), end(other.end),
      timeOffset(other.timeOffset)
{
    // The members were copied as plain pointers; this reference matches the one the destructor
    // gives back.
    if (owner) owner->retain();
}

MContext::MContext(const MContext& parent, MEvent* newOwner)
    : CmObject(), flag(parent.flag), value(parent.value), root(parent.root), track(parent.track),
      trackData(parent.trackData), trackNode(parent.trackNode), part(parent.part), domain(parent.domain),
      start(parent.start), end(parent.end), timeOffset(parent.timeOffset)
{
    // The parent is only read during setup. The new context keeps no pointer to it, so the parent
    // may go away afterwards.
    setup(&parent, newOwner, nullptr);
}

MContext::~MContext()
{
    if (owner) owner->releaseRef();
}

void MContext::setup(const MContext* parent, MEvent* newOwner, MDataNode* node)
{
    // The context holds its owner: a new one is taken before the old one is
    // given back, which may be the same event.
    if (newOwner != owner)
    {
        if (newOwner) newOwner->retain();
        if (owner) owner->releaseRef();
        owner = newOwner;
    }
    // A given node wins over the owner's child node, which lets refresh keep the content node it
    // already has.
    contentNode = node ? node : (owner ? owner->getChildNode() : nullptr);
    // Settled before start and end are assigned below, because assignSeconds stores each value in
    // the domain the time has at that moment. A context built from a root alone keeps its initial
    // domain.
    if ((parent || node) && contentNode && !(contentNode->getDomain() == domain))
        setDomain(contentNode->getDomain());

    // What is not this owner's comes from the parent, so that setting up again
    // (after a refresh or a move) never counts a track's offset twice.
    if (parent)
    {
        track = parent->track;
        trackData = parent->trackData;
        trackNode = parent->trackNode;
        part = parent->part;
        timeOffset = parent->timeOffset;
    }
    else
    {
        timeOffset = 0.0;
    }
    if (!owner) return;
    if (owner->isTrack())
    {
        track = owner;
        trackNode = owner->getChildNode();
        if (owner->isA("MTrackEvent"))
        {
            auto* trackEvent = static_cast<MTrackEvent*>(owner);
            trackData = trackEvent->getTrack();
            // Offsets add up along nested tracks: a track event with 0.5 below a context that
            // already has 0.25 gives 0.75.
            timeOffset += trackEvent->getTimeOffset();
        }
    }
    else if (owner->isPart())
    {
        part = owner;
    }

    if (parent)
    {
        // The parent only reads; the conversions are not const because the
        // event domain comes from edit methods.
        auto* from = const_cast<MContext*>(parent);
        // With everything in seconds, an event at 10 with length 5 and offset 2, in a parent that
        // starts at 0, gives start 8 and end 15. Local time 0 is then 8 s, and the event itself
        // begins at local time 2.
        assignSeconds(start, from->getEventContentStart(owner));
        assignSeconds(end, from->getEventEnd(owner));
    }
    else if (root)
    {
        assignSeconds(start, root->getStart());
        assignSeconds(end, root->getEnd());
    }
}

void MContext::setStart(const TTime& time)
{
    start.setTime(time);
}

void MContext::setEnd(const TTime& time)
{
    end.setTime(time);
}

void MContext::setDomain(const TTimeDomain& newDomain)
{
    // Local times are added to start.value without conversion, so start and end must change domain
    // together with the context.
    if (newDomain == domain) return;
    start.setDomain(newDomain);
    end.setDomain(newDomain);
    domain = newDomain;
}

void MContext::setCurrent(bool current, bool flagValue)
{
    // Only a context whose path runs through a track event has trackData; elsewhere this does
    // nothing.
    if (trackData) trackData->setCurrentPart(part, current, flagValue);
}

// ---------------------------------------------------------------------------
// Positions

TTimeDomain MContext::musicalDomain() const
{
    // Built on each call from the root's present tempo and signature tracks; without a tempo track
    // it is a default domain.
    if (root && root->getTempoTrack()) return TTimeDomain(root->getTempoTrack(), root->getSignatureTrack());
    return TTimeDomain();
}

double MContext::toLocalTime(double secondsValue) const
{
    // Converted first and subtracted second, as start.value is a position in `domain`. With start
    // 8 s, global 11 s is local 3.
    return convert(seconds(), domain, secondsValue) - start.value;
}

double MContext::toGlobalTime(double local) const
{
    return convert(domain, seconds(), local + start.value);
}

double MContext::localToAbsolute(double local) const
{
    // Absolute means counted from the global zero but still in the context's own domain, not in
    // seconds.
    return local + start.value;
}

double MContext::absoluteToLocal(double absolute) const
{
    return absolute - start.value;
}

double MContext::musicalToLocal(double ticks) const
{
    return convert(musicalDomain(), domain, ticks) - start.value;
}

double MContext::localToMusical(double local) const
{
    return convert(domain, musicalDomain(), local + start.value);
}

double MContext::secondsToPpq(double secondsValue) const
{
    ITempoTrack* tempo = root ? root->getTempoTrack() : nullptr;
    // The 0.0 returned without a tempo track cannot be told apart from a true position zero.
    return tempo ? tempo->secondsToPpq(secondsValue) : 0.0;
}

double MContext::ppqToSeconds(double ticks) const
{
    ITempoTrack* tempo = root ? root->getTempoTrack() : nullptr;
    return tempo ? tempo->ppqToSeconds(ticks) : 0.0;
}

void MContext::toGlobalTTime(const TTime& local, TTime& global) const
{
    TTime sum(local);
    // The sum is made in the domain of `local`, so the start is expressed there first; `global`
    // then receives it through setTime.
    sum.value += start.convertTo(local.domain);
    global.setTime(sum);
}

void MContext::toContextTime(const TTime& global, TTime& local) const
{
    // Both positions are converted before the subtraction. Under a varying tempo, converting their
    // difference would give another result.
    local.value = global.convertTo(local.domain) - start.convertTo(local.domain);
}

void MContext::convertLocalTime(const TTime& local, TTime& converted) const
{
    // Between two non-musical domains the context's start has no influence, so the value is taken
    // over directly. As soon as one side is musical, the conversion has to go through the global
    // position.
    if (!isMusical(local.domain) && !isMusical(converted.domain))
    {
        converted.setTime(local);
        return;
    }
    toGlobalTTime(local, converted);
    converted.value -= start.convertTo(converted.domain);
}

double MContext::toLocalValue(const TTime& local) const
{
    // In the same domain the value is already local; returning it as it is also avoids the
    // rounding of a round trip.
    if (local.domain == domain) return local.value;
    return toLocalTime(convert(local.domain, seconds(), local.value + start.convertTo(local.domain)));
}

void MContext::localToTime(double local, TTime& time) const
{
    // The start is added, so the result is an absolute position in the domain of `time`, not one
    // relative to this context.
    time.value = convert(domain, time.domain, local + start.value);
}

// ---------------------------------------------------------------------------
// Events

const TTimeDomain& MContext::getEventDomain(MEvent* event)
{
    // The owner's edit methods decide in which domain an event counts its length and offset;
    // without them it is the context's domain. The event's start is local to the context in either
    // case.
    MEditMethods* methods = getEditMethods();
    return methods ? methods->getEventDomain(this, event) : domain;
}

MEditMethods* MContext::getEditMethods() const
{
    return owner ? owner->getEditMethods() : nullptr;
}

double MContext::getEventStart(MEvent* event)
{
    // The event must belong to this context's content: its start is read as a local time here, and
    // in another context the same number would mean another moment.
    return toGlobalTime(event->getStart());
}

double MContext::getEventLength(MEvent* event)
{
    return eventLengthToSeconds(event, event->getLength());
}

double MContext::getEventEnd(MEvent* event)
{
    return getEventStart(event) + getEventLength(event);
}

double MContext::getEventLocalLength(MEvent* event)
{
    return lengthToContext(event, event->getLength());
}

double MContext::getEventLocalEnd(MEvent* event)
{
    // With one shared domain the local values can simply be added; otherwise the length has to
    // pass through seconds at the event's position.
    if (getEventDomain(event) == domain) return event->getStart() + event->getLength();
    return toLocalTime(getEventEnd(event));
}

double MContext::getEventOffset(MEvent* event)
{
    const double offset = event->getOffset();
    if (offset == 0.0) return 0.0;
    const TTimeDomain& eventDomain = getEventDomain(event);
    if (eventDomain == seconds()) return offset;
    if (isMusical(eventDomain))
    {
        // A musical offset lies before the start, so it is measured back from there. If the tempo
        // gives 960 ticks a second, a start at 4 s is tick 3840; an offset of 960 leads to tick
        // 2880 or 3 s, and the result is 1 s.
        const double startSeconds = getEventStart(event);
        return startSeconds -
               convert(eventDomain, seconds(), convert(seconds(), eventDomain, startSeconds) - offset);
    }
    return convert(eventDomain, seconds(), offset);
}

double MContext::getEventContentStart(MEvent* event)
{
    return getEventStart(event) - getEventOffset(event);
}

double MContext::getEventOffsetInEventDomain(MEvent* event)
{
    const TTimeDomain& eventDomain = getEventDomain(event);
    if (eventDomain == domain) return event->getOffset();
    return convert(seconds(), eventDomain, getEventStart(event)) -
           convert(seconds(), eventDomain, getEventContentStart(event));
}

double MContext::getEventLocalOffset(MEvent* event)
{
    if (getEventDomain(event) == domain) return event->getOffset();
    // Both ends of the offset are converted and then subtracted, because its size in the local
    // domain depends on the tempo between them.
    return convert(seconds(), domain, getEventStart(event)) -
           convert(seconds(), domain, getEventContentStart(event));
}

// In both cases the local position where the event's content begins.
double MContext::getEventContentStartLocal(MEvent* event)
{
    if (getEventDomain(event) == domain) return event->getStart() - event->getOffset();
    return toLocalTime(getEventContentStart(event));
}

double MContext::contentPositionOf(MEvent* event, double secondsValue)
{
    const TTimeDomain& eventDomain = getEventDomain(event);
    // Zero where the content begins, and equal to the event's offset at the event's start. For
    // start 10 and offset 2 in seconds, the time 11 gives 3.
    return convert(seconds(), eventDomain, secondsValue) -
           convert(seconds(), eventDomain, getEventContentStart(event));
}

double MContext::contentPositionToSeconds(MEvent* event, double position)
{
    const TTimeDomain& eventDomain = getEventDomain(event);
    // The inverse of contentPositionOf. Position 3 in an event with start 10 and offset 2, in a
    // context starting at 0, gives 3 + 10 - 2 = 11.
    if (eventDomain == domain)
        return convert(domain, seconds(), position + event->getStart() - event->getOffset() + start.value);
    return convert(eventDomain, seconds(),
                   convert(seconds(), eventDomain, getEventContentStart(event)) + position);
}

double MContext::headLengthTo(MEvent* event, double secondsValue)
{
    const TTimeDomain& eventDomain = getEventDomain(event);
    // Counted from the event's start in the event's domain; a time before the start gives a
    // negative length.
    return convert(seconds(), eventDomain, secondsValue) -
           convert(seconds(), eventDomain, getEventStart(event));
}

double MContext::headPositionToSeconds(MEvent* event, double length)
{
    const TTimeDomain& eventDomain = getEventDomain(event);
    // Start and length may be added directly only when they share a domain. Otherwise the sum is
    // made in the event's domain and then converted.
    if (eventDomain == domain) return toGlobalTime(event->getStart() + length);
    return convert(eventDomain, seconds(), convert(seconds(), eventDomain, getEventStart(event)) + length);
}

double MContext::tailLengthFrom(MEvent* event, double secondsValue)
{
    const TTimeDomain& eventDomain = getEventDomain(event);
    // The counterpart of headLengthTo at the other side: positive for times before the event's
    // end.
    return convert(seconds(), eventDomain, getEventEnd(event)) -
           convert(seconds(), eventDomain, secondsValue);
}

double MContext::tailPositionToSeconds(MEvent* event, double length)
{
    const TTimeDomain& eventDomain = getEventDomain(event);
    if (eventDomain == domain) return toGlobalTime(getEventLocalEnd(event) - length);
    // The length is subtracted in the event's domain before converting, so a musical length
    // follows the tempo just before the end.
    return convert(eventDomain, seconds(), convert(seconds(), eventDomain, getEventEnd(event)) - length);
}

double MContext::tailLengthToSeconds(MEvent* event, double length)
{
    if (length == 0.0) return 0.0;
    // Taken as a difference of two positions at the tail, as the same musical length can last
    // longer or shorter there than at the head.
    return getEventEnd(event) - tailPositionToSeconds(event, length);
}

double MContext::getOverlap(MEvent* a, MEvent* b)
{
    const double overlap =
        std::min(getEventEnd(a), getEventEnd(b)) - std::max(getEventStart(a), getEventStart(b));
    // Events that only touch and events that lie apart both give 0; overlapLength tells the two
    // cases apart.
    return std::max(0.0, overlap);
}

bool MContext::overlapsBy(MEvent* a, MEvent* b, double minimum)
{
    // Separate events count as -1, so a minimum of 0 accepts events that just touch and rejects
    // those with a gap.
    return minimum <= overlapLength(getEventStart(a), getEventEnd(a), getEventStart(b), getEventEnd(b));
}

double MContext::overlapLength(double start1, double end1, double start2, double end2)
{
    // Ranges 0 to 4 and 3 to 6 give 1; 0 to 4 and 4 to 6 touch and give 0; 0 to 4 and 5 to 6 give
    // -1.
    if (end1 < start2 || end2 < start1) return -1.0;
    return std::min(end1, end2) - std::max(start1, start2);
}

// ---------------------------------------------------------------------------
// Lengths at a position

double MContext::convertLength(const TTimeDomain& from, const TTimeDomain& to, double anchor, double length,
                               bool endsAtAnchor) const
{
    // `anchor` must be a position in `from`. Only conversions with a musical side read it.
    if (length == 0.0) return 0.0;
    if (from == to) return length;
    // Between linear domains a length scales the same everywhere.
    if (!isMusical(from) && !isMusical(to)) return convert(from, to, length);
    // The side of the anchor matters where the tempo changes. With 960 ticks a second before tick
    // 3840 and 1920 after it, a length of 960 at that anchor lasts 1 s when it ends there and 0.5
    // s when it begins there.
    if (endsAtAnchor) return convert(from, to, anchor) - convert(from, to, anchor - length);
    return convert(from, to, anchor + length) - convert(from, to, anchor);
}

double MContext::lengthToContext(MEvent* event, double length)
{
    if (length == 0.0) return 0.0;
    const TTimeDomain& eventDomain = getEventDomain(event);
    // The length is in the event's domain, so the anchor has to be the event's start in that same
    // domain.
    const double anchor = convert(seconds(), eventDomain, getEventStart(event));
    return convertLength(eventDomain, domain, anchor, length, false);
}

double MContext::lengthToEvent(MEvent* event, double length)
{
    if (length == 0.0) return 0.0;
    // The opposite direction of lengthToContext: the length comes in the context's domain, and so
    // does the anchor.
    const double anchor = convert(seconds(), domain, getEventStart(event));
    return convertLength(domain, getEventDomain(event), anchor, length, false);
}

double MContext::secondsToEventLength(MEvent* event, double secondsValue)
{
    if (secondsValue == 0.0) return 0.0;
    // The event's start is already in seconds, the source domain here, and serves as the anchor
    // directly.
    return convertLength(seconds(), getEventDomain(event), getEventStart(event), secondsValue, false);
}

double MContext::eventLengthToSeconds(MEvent* event, double length)
{
    if (length == 0.0) return 0.0;
    const TTimeDomain& eventDomain = getEventDomain(event);
    const double anchor = convert(seconds(), eventDomain, getEventStart(event));
    return convertLength(eventDomain, seconds(), anchor, length, false);
}

double MContext::localOffsetToEvent(MEvent* event, double length)
{
    if (length == 0.0) return 0.0;
    const double anchor = convert(seconds(), domain, getEventStart(event));
    // An offset runs back from the event's start, so its span ends at the anchor; the length
    // conversions above run forward and pass false.
    return convertLength(domain, getEventDomain(event), anchor, length, true);
}

double MContext::secondsToEventOffset(MEvent* event, double secondsValue)
{
    if (secondsValue == 0.0) return 0.0;
    // The inverse of getEventOffset. It measures from the event's present start, so an event that
    // is being moved must be moved first.
    return convertLength(seconds(), getEventDomain(event), getEventStart(event), secondsValue, true);
}

// ---------------------------------------------------------------------------
// Edits

void MContext::moveEventTo(MEvent* event, double secondsValue, bool keepExtraValue)
{
    // Read before setStart, so that the value from before the move can be written back whatever
    // the move did to it.
    const double extra = event->getExtraValue();
    event->setStart(toLocalTime(secondsValue));
    if (keepExtraValue) event->setExtraValue(extra);
}

void MContext::setEventLength(MEvent* event, double secondsValue)
{
    // The seconds become a length at the event's present start. The same seconds can be a
    // different number of ticks elsewhere, so a new start must be set before this.
    event->setLength(secondsToEventLength(event, secondsValue));
}

void MContext::setEventEnd(MEvent* event, double secondsValue)
{
    setEventLength(event, secondsValue - getEventStart(event));
}

void MContext::trimEventEnd(MEvent* event, double secondsValue)
{
    // A length of 5 s trimmed by 2 leaves 3; trimmed by 7 it stops at 0 instead of turning
    // negative.
    setEventLength(event, std::max(0.0, getEventLength(event) - secondsValue));
}

void MContext::trimEventEndLocal(MEvent* event, double local)
{
    // The local distance is measured back from the end, where the cut is made, and then taken off
    // the length in seconds.
    const double distance = getEventEnd(event) - toGlobalTime(getEventLocalEnd(event) - local);
    setEventLength(event, std::max(0.0, getEventLength(event) - distance));
}

void MContext::setEventOffset(MEvent* event, double secondsValue)
{
    event->setOffset(secondsToEventOffset(event, secondsValue));
}

void MContext::trimEventStart(MEvent* event, double distance)
{
    // All three values are read before the move, since each getter works from the current start.
    // Start 10, length 5 and offset 2 trimmed by 1 become 11, 4 and 3, so the end stays at 15 and
    // the content still begins at 8.
    const double startSeconds = getEventStart(event);
    const double length = getEventLength(event);
    const double offset = getEventOffset(event);
    moveEventTo(event, startSeconds + distance, false);
    setEventLength(event, length - distance);
    setEventOffset(event, offset + distance);
}

void MContext::trimEventStartLocal(MEvent* event, double local)
{
    // The local distance is turned into seconds at the event's start, because that is the stretch
    // being cut.
    trimEventStart(event, toGlobalTime(event->getStart() + local) - getEventStart(event));
}

void MContext::sizeEventStart(MEvent* event, double secondsValue)
{
    // End and content start are the fixed points and must be read before the move. For start 10,
    // length 5 and offset 2, a new start of 12 gives length 3 and offset 4: the end remains 15 and
    // the content start 8.
    const double endSeconds = getEventEnd(event);
    const double contentStart = getEventContentStart(event);
    moveEventTo(event, secondsValue, false);
    setEventLength(event, endSeconds - secondsValue);
    setEventOffset(event, secondsValue - contentStart);
}

double MContext::snapTimeToEvents(double local, CmLinkedList& events, bool snap)
{
    if (!snap) return local;
    MCommandPreparer preparer(root, nullptr, true);
    return preparer.shuffleSnap(local, this, events, false, true);
}

// ---------------------------------------------------------------------------
// Context lists

bool MContext::collectContexts(MDataNode* node, CmLinkedList& contexts)
{
    // Set on entry, even when nothing is found: the caller's list is made the owner of the
    // contexts added to it.
    contexts.ownership = 1;
    if (!node || node->getOwners().count() == 0) return false;
    bool found = false;
    const CmLinkedList& owners = node->getOwners();
    for (int32 i = 0; i < owners.count(); ++i)
    {
        auto* owner = static_cast<MEvent*>(owners.at(i));
        // Reaching the root ends the recursion; the contexts of all deeper nodes are built outward
        // from this one.
        if (owner == static_cast<MEvent*>(node->getRoot()))
        {
            contexts.add(new MContext(node->getRoot()));
            return true;
        }
        MDataNode* holder = owner->getParentNode();
        if (!holder) continue;
        CmLinkedList outer;
        outer.ownership = 1;
        if (collectContexts(holder, outer))
        {
            // One context for each path from the root. If two events share this node and their
            // holder has three contexts, the result is six. The outer contexts are only read and
            // go with their list.
            for (int32 j = 0; j < outer.count(); ++j)
                contexts.add(new MContext(*static_cast<MContext*>(outer.at(j)), owner));
            found = true;
        }
    }
    return found;
}

MContext* MContext::createContext(MDataNode* node)
{
    // Follows just the first owner at each level, so a shared node gets one of its possible
    // contexts, while collectContexts also visits the others. A missing owner anywhere on the way
    // gives null.
    MEvent* owner = node ? node->getFirstOwner() : nullptr;
    if (!owner) return nullptr;
    if (owner == static_cast<MEvent*>(node->getRoot()))
    {
        MContext rootContext(node->getRoot());
        return new MContext(rootContext, owner);
    }
    MContext* parent = createContext(owner->getParentNode());
    if (!parent) return nullptr;
    auto* context = new MContext(*parent, owner);
    // The new context has copied what it needs, so the intermediate one is given back; the caller
    // owns the result.
    parent->releaseRef();
    return context;
}

// ---------------------------------------------------------------------------
// MEditContext

namespace
{

// The live edit contexts; the list refers to them without references.
CmLinkedList& liveContexts()
{
    // Allocated once and never destroyed, so contexts that die during program exit can still take
    // themselves out.
    static CmLinkedList* contexts = new CmLinkedList;
    return *contexts;
}

} // namespace

MEditContext::MEditContext(MRoot* root) : MContext(root)
{
    enter();
}

MEditContext::MEditContext(MRoot* root, MDataNode* node) : MContext(root, node)
{
    // Remembered so that update can notice when the owner's offset changes.
    ownerOffset = owner ? owner->getOffset() : 0.0;
    enter();
}

MEditContext::MEditContext(const MEditContext& other)
    : MContext(other), IProjectContext(), options(other.options), reserved(other.reserved),
      parent(other.parent), ownerOffset(other.ownerOffset)
{
    // A copy shares the parent with a reference of its own and enters the live list as a separate
    // context.
    if (parent) parent->retain();
    enter();
}

MEditContext::MEditContext(MEditContext& parentContext, MEvent* newOwner)
    : MContext(parentContext, newOwner), parent(&parentContext)
{
    // Held for the life of the child, which keeps the whole chain up to the outermost context
    // alive for update and isLockedPath.
    parent->retain();
    ownerOffset = owner ? owner->getOffset() : 0.0;
    enter();
}

MEditContext::~MEditContext()
{
    if (parent) parent->releaseRef();
    // The list has no reference to its entries, so one left behind would point to a destroyed
    // context.
    liveContexts().unlink(this);
}

void MEditContext::enter()
{
    liveContexts().add(this);
}

tresult MEditContext::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IProjectContext::iid))
    {
        // By the COM rule the returned interface carries a reference that the caller must release.
        addRef();
        *obj = static_cast<IProjectContext*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

IProjectContext* MEditContext::createChildContext(IProjectObject* object)
{
    MEvent* event = MEvent::fromObject(object);
    // Only an event with content of its own can be entered, so anything else gives null.
    if (!event || !event->getChildNode()) return nullptr;
    return static_cast<IProjectContext*>(new MEditContext(*this, event));
}

IProjectContext* MEditContext::getParentContext()
{
    // No reference is added for the caller here, whereas createChildContext returns a new context
    // with its creation reference.
    return parent ? static_cast<IProjectContext*>(parent) : nullptr;
}

IProjectObject2* MEditContext::getOwnerObject()
{
    return owner ? owner->getObjectPart() : nullptr;
}

bool MEditContext::canAccept(IProjectObject* object)
{
    MEditMethods* methods = getEditMethods();
    // Without an owner, or without edit methods for it, nothing is accepted; placeObject and
    // createEvent return null in the same case.
    return methods && methods->canAccept(CmObject::castFromUnknown(object, "CmObject"), this);
}

MEvent* MEditContext::placeObject(IProjectObject* object, double time)
{
    MEditMethods* methods = getEditMethods();
    return methods ? methods->placeObject(this, CmObject::castFromUnknown(object, "CmObject"), time)
                   : nullptr;
}

MEvent* MEditContext::createEvent(bool flagValue)
{
    MEditMethods* methods = getEditMethods();
    return methods ? methods->createEvent(this, flagValue) : nullptr;
}

void MEditContext::refresh()
{
    // Computes everything again from the present parent, owner and content node without signalling
    // a change, unlike update.
    setup(parent, owner, contentNode);
    ownerOffset = owner ? owner->getOffset() : 0.0;
}

void MEditContext::update(bool force)
{
    if (!owner) return;

    // Re-parenting: the owner left the content of the parent's owner.
    MDataNode* parentNode = parent ? parent->getContentNode() : nullptr;
    MDataNode* holder = owner->getParentNode();
    // Looks for a new parent only when the members of the parent's content are marked as changed
    // and the owner now sits in a node that the parent's owner does not hold. If no live context
    // fits, the old parent stays and the update goes on below.
    if (parentNode && (parentNode->getFlags() & MDataNode::kChangeMembers) && holder &&
        !owner->isFolderData() && !holder->hasOwner(parent->getOwner()))
    {
        const CmLinkedList& holders = holder->getOwners();
        for (int32 i = 0; i < holders.count(); ++i)
        {
            CmLinkedList found;
            if (!findByOwner(static_cast<MEvent*>(holders.at(i)), found)) continue;
            auto* newParent = static_cast<MEditContext*>(found.at(0));
            // Retained before the old parent is released, since that release may destroy contexts
            // further up the chain.
            newParent->retain();
            parent->releaseRef();
            parent = newParent;
            setup(parent, owner, contentNode);
            changed(1);
            return;
        }
    }

    // The root's context keeps its present node, which may have been given at construction; other
    // owners are asked again, as their child node may have been replaced.
    MDataNode* node = owner == static_cast<MEvent*>(root) ? contentNode : owner->getChildNode();
    // With the same node and domain and no structure or content change marked along the path,
    // comparing the owner's offset is enough.
    if (!force && node == contentNode && parent && node && node->getDomain() == domain && !isLockedPath(this))
    {
        const double offset = owner->getOffset();
        if (offset == ownerOffset) return;
        ownerOffset = offset;
        changed(1);
        return;
    }

    // Saved before setup overwrites them, so that a change is signalled only when something really
    // differs or `force` is set.
    const double oldStart = start.value;
    const double oldEnd = end.value;
    const int32 oldType = domain.getType();
    MDataNode* oldNode = contentNode;
    setup(parent, owner, node);
    const double offset = owner->getOffset();
    bool changedPlace = force || start.value != oldStart || offset != ownerOffset || contentNode != oldNode ||
                        domain.getType() != oldType;
    // With kIgnoreEndChanges a new end is still stored, but alone it signals nothing.
    if (!(options & kIgnoreEndChanges) && end.value != oldEnd) changedPlace = true;
    ownerOffset = offset;
    if (changedPlace) changed(1);
}

bool MEditContext::findByOwner(MEvent* owner, CmLinkedList& contexts)
{
    bool found = false;
    // Matches are appended to what the caller's list already contains; the result tells only
    // whether this search found one.
    CmLinkedListIterator walk(&liveContexts());
    while (CmObject* live = walk.next())
    {
        auto* context = static_cast<MEditContext*>(live);
        if (context->getOwner() != owner) continue;
        contexts.add(context);
        found = true;
    }
    return found;
}

bool MEditContext::findByRoot(MRoot* root, CmLinkedList& contexts)
{
    bool found = false;
    CmLinkedListIterator walk(&liveContexts());
    while (CmObject* live = walk.next())
    {
        auto* context = static_cast<MEditContext*>(live);
        if (context->getRoot() != root) continue;
        contexts.add(context);
        found = true;
    }
    return found;
}

MEditContext* MEditContext::findEditContext(MDataNode* node)
{
    CmLinkedListIterator walk(&liveContexts());
    while (CmObject* live = walk.next())
    {
        auto* context = static_cast<MEditContext*>(live);
        // The first live context with this node is returned without an added reference, so a
        // caller that keeps it must retain it.
        if (context->getContentNode() == node) return context;
    }
    return nullptr;
}

bool MEditContext::isLockedPath(MEditContext* context)
{
    // The context itself is tested as well as its parents; one marked content node anywhere on the
    // path is enough.
    for (; context; context = context->parent)
    {
        MDataNode* node = context->getContentNode();
        if (node && (node->getFlags() & (MDataNode::kChangeStructure | MDataNode::kChangeContent)))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Play context blocks

namespace
{
// Enough for the contexts of a pass over deeply nested folders.
constexpr int32 kPlayContextPoolKeeps = 256;

FRecyclePool& playContextPool()
{
    // Never destroyed: a block may come back while static objects go at exit.
    static FRecyclePool* pool = new FRecyclePool(kPlayContextPoolKeeps, uint32(sizeof(MPlayContext)));
    return *pool;
}
} // namespace

void* MPlayContext::operator new(std::size_t size)
{
    // A larger class derived elsewhere uses the general heap.
    if (size != sizeof(MPlayContext)) return ::operator new(size);
    void* block = playContextPool().allocate();
    // An ordinary operator new must not return null, so an empty-handed pool is reported as
    // std::bad_alloc.
    if (!block) throw std::bad_alloc();
    return block;
}

void MPlayContext::operator delete(void* block, std::size_t size)
{
    if (!block) return;
    // Must make the same choice as operator new: a pool block handed to the heap, or the reverse,
    // would corrupt memory. The virtual destructor makes `size` that of the object's real class.
    if (size != sizeof(MPlayContext))
        ::operator delete(block);
    else
        playContextPool().free(block);
}
