/*
 * Builds and edits the transfers that carry copied events, with a folder tree mirroring the source
 * tracks. The lists own what they hold, so the add methods and setChained take over the caller's
 * reference while clones retain the shared template themselves. merge and moveBy run through the
 * whole structure: a folder passes them to its children, a track on to the transfers inside its
 * auto tracks. A track's domain decides how its starts are compared and shifted, and into which
 * output split puts it. Events must be added in position order, because merge reads a transfer's
 * range from its first and last event alone.
 */
#include "model/transfer/mtransfertrack.h"

#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/tracks/mtrackevent.h"

#include <cmath>

// ---------------------------------------------------------------------------
// MTransferAutoTrack

MTransferAutoTrack::MTransferAutoTrack(MTransferTrack* transfer, int32 parameterTag,
                                       const char8* parameterName)
    : transfer(transfer), parameterTag(parameterTag), parameterName(parameterName ? parameterName : "")
{
}

// The link base is built fresh, so the copy does not take over the neighbours of the original. The
// transfer itself is shared and not cloned: a moveBy through one auto track also shows in the
// other.
MTransferAutoTrack::MTransferAutoTrack(const MTransferAutoTrack& other)
    : CmILink(), offset(other.offset), length(other.length), transfer(other.transfer),
      parameterTag(other.parameterTag), parameterName(other.parameterName)
{
    if (transfer) transfer->retain();
}

MTransferAutoTrack::~MTransferAutoTrack()
{
    if (transfer) transfer->releaseRef();
}

// ---------------------------------------------------------------------------
// MTransferTrack

MTransferTrack::MTransferTrack(MContext* context, int32 row, bool makeTemplate) : row(row)
{
    // Ownership makes the lists release what they hold, which is why addEvent and addAutoTrack
    // append without a retain. It is set before the early return, so a transfer without a context
    // owns its events too.
    events.ownership = 1;
    autoTracks.ownership = 1;
    if (!context) return;
    MEvent* owner = context->getOwner();
    // The class is that of the context's track, with the owner as fallback, while name, source and
    // template come from the owner. The two may be different events.
    MEvent* track = context->getTrack() ? context->getTrack() : owner;
    if (track) trackClass = track->className();
    if (owner)
    {
        if (const char16* text = owner->getName()) name = FString(text);
        source = owner;
    }
    domain = context->getDomain();
    if (makeTemplate && owner && owner->isTrack())
    {
        // The duplicate brings a reference of its own. It is either kept as the template, which
        // the destructor releases, or released here when it is no track event and the cast would
        // be invalid.
        MEvent* copy = owner->duplicate(1);
        if (copy && copy->isA("MTrackEvent"))
            trackTemplate = static_cast<MTrackEvent*>(copy);
        else if (copy)
            copy->releaseRef();
    }
}

// The chain is not copied either: a clone starts with no next range and with zero distances. split
// relies on clones being empty.
MTransferTrack::MTransferTrack(const MTransferTrack& other)
    : CmILink(), trackTemplate(other.trackTemplate), trackClass(other.trackClass), name(other.name),
      row(other.row), ordinal(other.ordinal), domain(other.domain)
{
    events.ownership = 1;
    autoTracks.ownership = 1;
    if (trackTemplate) trackTemplate->retain();
}

MTransferTrack::~MTransferTrack()
{
    events.removeAll();
    autoTracks.removeAll();
    if (trackTemplate) trackTemplate->releaseRef();
    // Releasing the next range can destroy it, and its destructor then releases the one after it,
    // so a chain goes down link by link.
    if (chained) chained->releaseRef();
}

void MTransferTrack::setChained(MTransferTrack* next)
{
    // A transfer chained to itself would hold its own reference and never be destroyed. Null is
    // accepted and ends the chain.
    if (next == this) return;
    if (chained) chained->releaseRef();
    chained = next;
}

void MTransferTrack::addEvent(MEvent* event)
{
    if (event) events.append(event);
}

void MTransferTrack::addAutoTrack(MTransferAutoTrack* autoTrack)
{
    if (autoTrack) autoTracks.append(autoTrack);
}

MEvent* MTransferTrack::getFirstEvent() const
{
    return static_cast<MEvent*>(events.at(0));
}

MEvent* MTransferTrack::getLastEvent() const
{
    return events.count() ? static_cast<MEvent*>(events.at(events.count() - 1)) : nullptr;
}

bool MTransferTrack::sameDomain(const TTimeDomain& a, const TTimeDomain& b)
{
    // A period that is no number never equals anything, itself included.
    return a.getType() == b.getType() && !std::isnan(a.getPeriod()) && !std::isnan(b.getPeriod()) &&
           a.getPeriod() == b.getPeriod();
}

bool MTransferTrack::merge(MTransferTrack* other)
{
    if (!other || other == this || !sameDomain(domain, other->domain)) return false;
    // The starts can be read only when both lists have events, since getLastEvent gives null for
    // an empty one. With one side empty there is nothing to overlap.
    if (events.count() == 0 || other->events.count() == 0)
        events.appendList(other->events);
    else
    {
        // Touching ranges are no overlap. Starts 0 to 4 here and 4 to 8 in the other: 4 < 4 is
        // false, so the lists join, and 0 < 4 puts the other's events behind. With 3 to 8 both
        // tests hold and the merge is refused.
        const double a1 = getFirstEvent()->getStart();
        const double a2 = getLastEvent()->getStart();
        const double b1 = other->getFirstEvent()->getStart();
        const double b2 = other->getLastEvent()->getStart();
        if (b1 < a2 && a1 < b2) return false;
        if (a1 < b1)
            events.appendList(other->events);
        else
            events.prependList(other->events);
    }
    // Auto tracks pair by position in the list, not by parameter tag, so both transfers must list
    // their automation in the same order. With three here and two there, the third stays as it is.
    auto* mine = static_cast<MTransferAutoTrack*>(autoTracks.at(0));
    auto* theirs = static_cast<MTransferAutoTrack*>(other->autoTracks.at(0));
    for (; mine && theirs; mine = static_cast<MTransferAutoTrack*>(mine->getNext()),
                           theirs = static_cast<MTransferAutoTrack*>(theirs->getNext()))
        if (mine->getTransfer() && theirs->getTransfer()) mine->getTransfer()->merge(theirs->getTransfer());
    return true;
}

void MTransferTrack::moveBy(double seconds, double musical)
{
    for (auto* link = static_cast<CmIDLink*>(events.at(0)); link; link = link->getNext())
    {
        auto* event = static_cast<MEvent*>(link);
        if (domain.isMusical())
            event->setStart(event->getStart() + musical);
        else
        {
            // A linear domain need not count in seconds, so the shift is added in seconds and
            // converted back. At 1000 units to the second, start 2000 moved by 0.5 goes through
            // 2.0 and 2.5 to 2500.
            const double global = TTimeDomain::convert(domain, TTimeDomain::secondsDomain, event->getStart());
            event->setStart(TTimeDomain::convert(TTimeDomain::secondsDomain, domain, global + seconds));
        }
    }
    // Both distances are passed on because an automation transfer has its own domain and picks the
    // one that fits it, whatever the domain of the track around it.
    for (auto* link = static_cast<CmILink*>(autoTracks.at(0)); link; link = link->getNext())
        if (MTransferTrack* inner = static_cast<MTransferAutoTrack*>(link)->getTransfer())
            inner->moveBy(seconds, musical);
}

// ---------------------------------------------------------------------------
// MTransferFolder

MTransferFolder::MTransferFolder(MContext* context, int32 row) : MTransferTrack(context, row, true)
{
    children.ownership = 1;
}

MTransferFolder::MTransferFolder(const MTransferFolder& other) : MTransferTrack(other)
{
    children.ownership = 1;
}

bool MTransferFolder::addChild(MTransferTrack* track)
{
    // A folder that was its own child would make moveBy recurse without end.
    if (!track || track == this) return false;
    return children.append(track);
}

bool MTransferFolder::merge(MTransferTrack* other)
{
    if (!other || other == this || !other->isA("MTransferFolder")) return false;
    // Children are matched by their place in the list, so both folders must come from the same
    // tracks in the same order.
    auto* mine = static_cast<MTransferTrack*>(children.at(0));
    auto* theirs = static_cast<MTransferTrack*>(static_cast<MTransferFolder*>(other)->children.at(0));
    for (; mine && theirs; mine = static_cast<MTransferTrack*>(mine->getNext()),
                           theirs = static_cast<MTransferTrack*>(theirs->getNext()))
        mine->merge(theirs);
    return true;
}

void MTransferFolder::moveBy(double seconds, double musical)
{
    for (auto* link = static_cast<CmILink*>(children.at(0)); link; link = link->getNext())
        static_cast<MTransferTrack*>(link)->moveBy(seconds, musical);
}

namespace
{
// A clone of the folder in the domain, made when the output is still empty.
MTransferFolder* folderOutputFor(MTransferFolder*& out, const MTransferFolder& folder,
                                 const TTimeDomain& domain)
{
    // The first child to arrive sets the folder's domain; later children join the existing folder
    // and leave it unchanged.
    if (!out)
    {
        out = static_cast<MTransferFolder*>(folder.clone());
        out->setDomain(domain);
    }
    return out;
}
} // namespace

// Takes the first child until none is left, so each output keeps the track order. Children A
// (linear), B (musical) and a folder F with C (linear) and D (musical) give a linear folder with A
// and an F holding C, and a musical one with B and an F holding D. A nested folder without tracks
// yields no part and appears in neither output.
void MTransferFolder::split(MTransferFolder*& linearOut, MTransferFolder*& musicalOut)
{
    while (auto* child = static_cast<MTransferTrack*>(children.at(0)))
    {
        // The list would release the child on unlinking; the output takes it over.
        child->retain();
        children.unlink(child);
        if (!child->isFolder())
        {
            MTransferFolder*& out = child->getDomain().isMusical() ? musicalOut : linearOut;
            folderOutputFor(out, *this, child->getDomain())->addChild(child);
            continue;
        }
        auto* folder = static_cast<MTransferFolder*>(child);
        MTransferFolder* linearPart = nullptr;
        MTransferFolder* musicalPart = nullptr;
        folder->split(linearPart, musicalPart);
        if (linearPart) folderOutputFor(linearOut, *this, linearPart->getDomain())->addChild(linearPart);
        if (musicalPart) folderOutputFor(musicalOut, *this, musicalPart->getDomain())->addChild(musicalPart);
        // Gives back the reference taken before the unlink. The nested folder's children have
        // moved into its two parts by now.
        folder->releaseRef();
    }
}
