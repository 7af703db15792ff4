// What an audio event does when it is edited: sizing its edges without moving
// its fades, splitting and gluing, the limits editors respect, re-expressing
// its lengths in another time domain, the messages it answers, and the
// IAudioEvent part through which plug-ins change it, at once or by commands
// of an open project edit.

#include "audio/events/maudioevent.h"

#include "audio/events/maudioeventcommands.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/project/pprojectedit.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IAudioEvent, "3E9A61C4B27D4F08A5C1D93E7B60F2A4");

namespace
{

// Clip starts closer than this are one clip position.
constexpr double kGlueTolerance = 0.00001;

// The domain the event's own lengths count in: that of the node holding it.
const TTimeDomain& ownDomain(const MAudioEvent& event)
{
    // An event that no node holds yet falls back to the domain it reports itself.
    MDataNode* node = event.getParentNode();
    return node ? node->getDomain() : event.getDomain();
}

// Gives 0 for a null clip and for a rate of zero or below, so callers need no check before the
// division. 96000 frames at a rate of 48000 give 2.0.
double clipSeconds(const PAudioClip* clip)
{
    if (!clip) return 0.0;
    const double rate = clip->getSampleRate();
    return rate > 0.0 ? static_cast<double>(clip->getFrameCount()) / rate : 0.0;
}

// The length of one frame at the root's rate, which getSizeLimits uses as its smallest step.
// Without a root 44100 is assumed; a rate of zero or below gives a step of 0.
double frameSeconds(MContext* context)
{
    MRoot* root = context ? context->getRoot() : nullptr;
    const double rate = root ? root->getSampleRate() : 44100.0;
    return rate > 0.0 ? 1.0 / rate : 0.0;
}

// A project edit that still collects commands; null when the change is to
// be made at once (no edit, or one that only performs).
PProjectEdit* collectingEdit(FUnknown* edit)
{
    PProjectEdit* projectEdit = PProjectEdit::fromUnknown(edit);
    return projectEdit && projectEdit->getMode() != PProjectEdit::kPerformOnly ? projectEdit : nullptr;
}

// The static_cast relies on castFromUnknown having checked the class name. Callers test the result
// for null and then return 2, or 0.0 from a getter.
MContext* contextOf(FUnknown* context)
{
    return static_cast<MContext*>(CmObject::castFromUnknown(context, "MContext"));
}

// Framework code makes audio events by interface identifier.
FUnknown* createAudioEvent()
{
    return (new MAudioEvent)->getAudioEventInterface();
}

// Static initialization only hands over a registrar; registerClass runs when FHostClasses calls
// it. The bool exists so that there is something to initialize.
const bool gAudioEventHostClassRegistered = []
{
    FHostClasses::addRegistrar([] { FHostClasses::registerClass(IAudioEvent::iid, &createAudioEvent); });
    return true;
}();

} // namespace

// ---------------------------------------------------------------------------
// Messages

tresult MAudioEvent::queryInterface(const TUID iid, void** obj)
{
    // The interface belongs to the member audioPart and not to a base class of the event, so it
    // has to be answered here before MEvent is asked.
    if (iidEqual(iid, IAudioEvent::iid))
    {
        // The caller receives a counted reference. The part has no count of its own, so the event
        // is counted and stays alive as long as the part is in use.
        addRef();
        *obj = static_cast<IAudioEvent*>(&audioPart);
        return kResultOk;
    }
    return MEvent::queryInterface(iid, obj);
}

bool MAudioEvent::notify(FMessage& message)
{
    if (message.isMessage("Should Keep Overlaps"))
    {
        // Answers true when at least one crossfade partner is in the "Others" container. Partners
        // are compared by identity, so an equal copy of one does not count.
        CmObject* others = message.getObject("Others");
        if (!others || !others->isA("CmContainer")) return false;
        const auto* list = static_cast<CmContainer*>(others);
        MAudioEvent* next = getNextPartner();
        MAudioEvent* previous = getPrevPartner();
        return (next && list->containsIdentical(next)) || (previous && list->containsIdentical(previous));
    }
    if (message.isMessage(kRateChangedMessage))
    {
        // Musical lengths do not depend on the clip's rate.
        if (ownDomain(*this).isMusical()) return true;
        // Offset, length, snap point and both fades take the same factor, which keeps their
        // proportions: with factor 2, a length of 1000 with a fade-in of 100 becomes 2000 with
        // 200. Without a "Factor" the message still counts as answered and nothing changes.
        double factor = 0.0;
        if (message.getFloat("Factor", factor) != kResultOk) return true;
        offset *= factor;
        length *= factor;
        snapPoint *= factor;
        if (fadeIn) fadeIn->setLength(fadeIn->getLength() * factor);
        if (fadeOut) fadeOut->setLength(fadeOut->getLength() * factor);
        return true;
    }
    if (message.isMessage("AdjustTimeDomain"))
    {
        // The lengths are read as seconds and rewritten in the clip's domain. They must still be
        // seconds when the message arrives, since nothing here records that they were converted.
        // Without a clip, or with a clip that counts in seconds, they stay as they are.
        if (!clip || clip->getDomain().getType() == TTimeDomain::kSeconds) return true;
        const TTimeDomain& target = clip->getDomain();
        auto convert = [&target](double value)
        { return TTimeDomain::convert(TTimeDomain::secondsDomain, target, value); };
        length = convert(length);
        offset = convert(offset);
        snapPoint = convert(snapPoint);
        if (fadeIn) fadeIn->setLength(convert(fadeIn->getLength()));
        if (fadeOut) fadeOut->setLength(convert(fadeOut->getLength()));
        return true;
    }
    return MEvent::notify(message);
}

// ---------------------------------------------------------------------------
// Sizing

void MAudioEvent::trimStart(MContext* context, double delta)
{
    // Without a context a fade length cannot be turned into a position, so only the base trims and
    // the fades keep their stored lengths.
    if (!context)
    {
        MEvent::trimStart(context, delta);
        return;
    }
    // The rule is that the inner end of the fade-in stays at its place in time while the start
    // moves. With a start of 10 and a fade-in of 2, that end lies at 12; trimming by 0.5 moves the
    // start to 10.5 and leaves a fade-in of 1.5.
    const double start = context->getEventStart(this);
    const double newStart = start + delta;
    double keep = newStart;
    if (getFadeOutLength() > 0.0)
    {
        // A fade-out that would begin before the new start shrinks to what is left.
        if (newStart > context->tailPositionToSeconds(this, getFadeOutLength()))
            setFadeOutLength(context->tailLengthFrom(this, newStart));
    }
    const bool hasFadeIn = getFadeInLength() > 0.0;
    // This has to be read before the base trims, because the position counts from the old start.
    // The new length below is measured after the trim, from the new start, and ends at 0 when the
    // start has passed the fade's end.
    if (hasFadeIn) keep = context->headPositionToSeconds(this, getFadeInLength());
    MEvent::trimStart(context, delta);
    if (hasFadeIn) setFadeInLength(std::max(0.0, context->headLengthTo(this, keep)));
}

void MAudioEvent::trimEnd(MContext* context, double delta)
{
    if (!context)
    {
        MEvent::trimEnd(context, delta);
        return;
    }
    // A positive delta takes time away from the end, a negative one adds to it.
    const double newEnd = context->getEventEnd(this) - delta;
    if (getFadeInLength() > 0.0)
    {
        // A fade-in that would run past the new end is cut so that it finishes there. This happens
        // before the trim and is measured from the start, which does not move.
        if (context->headPositionToSeconds(this, getFadeInLength()) > newEnd)
            setFadeInLength(context->headLengthTo(this, newEnd));
    }
    const bool hasFadeOut = getFadeOutLength() > 0.0;
    double keep = newEnd;
    // Here the point where the fade-out begins is kept. With an end of 20 and a fade-out of 3 it
    // is 17: a delta of 1 gives an end of 19 and a fade-out of 2, a delta of -1 gives an end of 21
    // and a fade-out of 4.
    if (hasFadeOut) keep = context->tailPositionToSeconds(this, getFadeOutLength());
    MEvent::trimEnd(context, delta);
    if (hasFadeOut) setFadeOutLength(std::max(0.0, context->tailLengthFrom(this, keep)));
}

bool MAudioEvent::splitAt(MContext* context, double time, MEvent*& left, MEvent*& right)
{
    // Partners, overlaps and fade limits matter only for an event with a clip and a context;
    // otherwise the base's split is the whole result.
    if (!clip || !context) return MEvent::splitAt(context, time, left, right);
    const double start = context->getEventStart(this);
    const double end = context->getEventEnd(this);
    MAudioEvent* next = getNextPartner();
    MAudioEvent* previous = getPrevPartner();
    // A part inside a crossfade with a partner would only play under it.
    const bool dropRight = next && time >= end - overlapWithNext(*context);
    // For an event from 0 to 10 that overlaps its next partner by 2, a split at 8 or later drops
    // the right part. If the previous partner reaches 1.5 into it, a split at 1.5 or earlier drops
    // the left part.
    const bool dropLeft = previous && time <= start + previous->overlapWithNext(*context);

    MEvent* head = nullptr;
    MEvent* tail = nullptr;
    // When the base refuses the split, left and right are not written, so callers may read them
    // only after a true result.
    if (!MEvent::splitAt(context, time, head, tail)) return false;
    auto* leftPart = static_cast<MAudioEvent*>(head);
    auto* rightPart = static_cast<MAudioEvent*>(tail);
    if (fadeIn || fadeOut)
    {
        // The cut itself gets no fades: the left part loses its fade-out and the right part its
        // fade-in. The outer fades stay but may not exceed their part: a fade-in of 4 on a left
        // part of length 3 becomes 3.
        leftPart->setFadeOut(nullptr);
        if (leftPart->getFadeInLength() > leftPart->getLength())
            leftPart->setFadeInLength(leftPart->getLength());
        rightPart->setFadeIn(nullptr);
        if (rightPart->getFadeOutLength() > rightPart->getLength())
            rightPart->setFadeOutLength(rightPart->getLength());
        if (dropLeft)
        {
            // Releasing gives up the reference the base's split returned. Parts are dropped only
            // within this branch, so an event without any fade object keeps both.
            leftPart->releaseRef();
            leftPart = nullptr;
        }
        if (dropRight)
        {
            rightPart->releaseRef();
            rightPart = nullptr;
        }
    }
    // Copies never crossfade into the partner, but the part that now reaches
    // it does; the partner names it back once the part is in the node.
    if (next)
        if (MAudioEvent* reaching = rightPart ? rightPart : leftPart)
            reaching->setObject(kNextPartnerId, next, 2);
    // Likewise the previous partner crossfades into the part that now begins
    // where this event began: the part names it back, and takes over its
    // forward link once it is in the node (see setParentNode).
    if (previous)
        if (MAudioEvent* reached = leftPart ? leftPart : rightPart)
            reached->setObject(kPrevPartnerId, previous, 0, 3);
    left = leftPart;
    right = rightPart;
    // Either output may be null after a true result. If both parts were dropped, the split counts
    // as failed and no partner link was set.
    return left || right;
}

void MAudioEvent::setParentNode(MDataNode* node)
{
    // The base goes first so that the event is already in its node when the partners are linked.
    // Leaving a node, with a null argument, changes no links here.
    MEvent::setParentNode(node);
    if (!node) return;
    linkBackFromNext();
    linkForwardFromPrevious();
}

void MAudioEvent::linkForwardFromPrevious()
{
    // The back link is never stored or copied: an event entering with one is
    // the part a split made to begin where its event began, or that event
    // coming back when the split is undone. Either takes the previous
    // partner's forward link over from the one it stands in for, whichever
    // order the two enter and leave the node in.
    MAudioEvent* previous = getPrevPartner();
    // Nothing is left to do when the previous partner already names this event, so entering a node
    // again does not set the link a second time. The test against this keeps an event from
    // becoming its own partner.
    if (!previous || previous == this || previous->getNextPartner() == this) return;
    previous->setObject(kNextPartnerId, this, 2);
}

MEvent* MAudioEvent::glue(MContext* context, MEvent* other)
{
    // A null result means that the two cannot be joined. Neither original is changed in any case;
    // a successful result is a new event for the caller to place.
    if (!context || !other || other == this) return nullptr;
    // A part event has its own way of gluing, so the call is turned round and this event becomes
    // the argument.
    if (other->isA("MAudioPartEvent")) return other->glue(context, this);
    if (!other->isA("MAudioEvent")) return nullptr;
    auto* first = this;
    auto* second = static_cast<MAudioEvent*>(other);
    // After the swap, first is the one that starts earlier and supplies the start and the fade-in,
    // whichever event the call was made on.
    if (context->getEventStart(second) < context->getEventStart(first)) std::swap(first, second);
    if (!first->clip || first->clip != second->clip) return nullptr;
    // Both events must lay the clip at the same place in time, or the joined event would play the
    // material of one of them shifted. They need not touch: a gap between them is filled from the
    // clip.
    if (std::fabs(context->getEventContentStart(first) - context->getEventContentStart(second)) >
        kGlueTolerance)
        return nullptr;
    // The earlier event may outlast the later one: 0 to 10 glued with 4 to 6 ends at 10.
    const double end = std::max(context->getEventEnd(first), context->getEventEnd(second));
    auto* glued = new MAudioEvent(*first);
    // The copy of first brought first's fade-out along. It is replaced by a clone of second's, or
    // removed when second has none.
    glued->setFadeOut(second->fadeOut ? static_cast<MFadeOut*>(second->fadeOut->clone()) : nullptr);
    context->setEventEnd(glued, end);
    return glued;
}

bool MAudioEvent::changeDomain(MContext* context, MMacroCommand* macro, const TTimeDomain& domain,
                               CmContainer& visited)
{
    if (!MEvent::changeDomain(context, macro, domain, visited)) return false;
    // With the clip already in the target domain, the fades and the snap point get no commands.
    if (clip && clip->getDomain() == domain) return true;
    MDataNode* node = audioEventNodeOf(context);
    // Lengths are converted as the difference of two positions, because a length in a musical
    // domain depends on where it lies: one second covers two beats at 120 beats per minute but
    // only one at 60.
    auto convert = [&domain](double seconds)
    { return TTimeDomain::convert(TTimeDomain::secondsDomain, domain, seconds); };
    const double start = context->getEventStart(this);
    const double end = context->getEventEnd(this);
    // The new length goes into the macro as a command and is not set here. Zero lengths add no
    // command, as they are zero in every domain.
    if (const double in = context->eventLengthToSeconds(this, getFadeInLength()); in > 0.0)
        macro->add(new MFadeInLengthCommand(this, node, convert(start + in) - convert(start)));
    // The fade-out is measured back from the end, so that it is converted with the tempo that
    // holds there and not the one at the start.
    if (const double out = context->tailLengthToSeconds(this, getFadeOutLength()); out > 0.0)
        macro->add(new MFadeOutLengthCommand(this, node, convert(end) - convert(end - out)));
    if (const double snap = context->eventLengthToSeconds(this, snapPoint); snap > 0.0)
        macro->add(new MSnapPointCommand(this, node, convert(start + snap) - convert(start)));
    return true;
}

bool MAudioEvent::getSizeLimits(MContext* context, int32 mode, double& minStart, double& latestStart,
                                double& earliestEnd, double& maxEnd)
{
    // False means that none of the four limits was written.
    if (!context) return false;
    const bool sizing = mode != 0;
    const double start = context->getEventStart(this);
    const double end = context->getEventEnd(this);
    const double frame = frameSeconds(context);
    MAudioEvent* next = getNextPartner();
    MAudioEvent* previous = getPrevPartner();
    // The event must begin before its next partner does, or before its own end if it has none. The
    // frame taken off at the bottom makes that strict.
    latestStart = next ? context->getEventStart(next) : end;
    if (clip)
    {
        const double duration = clipSeconds(clip);
        const double clipOffset = context->getEventOffset(this);
        if (sizing)
        {
            // When sizing, the clip stays in place and the edges may reach its ends. With start
            // 20, offset 2, length 5 and a clip of 10 seconds, the start may go back to 18 and the
            // end out to 28.
            minStart = start - clipOffset;
            maxEnd = (eventFlags & kUnboundedEnd) ? std::numeric_limits<double>::max()
                                                  : start - clipOffset + duration;
        }
        else
        {
            // In mode 0 the unused material counts on the opposite side. The same event has 3
            // seconds left after its end, so minStart is 17, and 2 seconds before its start, so
            // maxEnd is 27.
            minStart = start - (duration - clipOffset - context->getEventLength(this));
            maxEnd = end + clipOffset;
        }
    }
    else
    {
        // Without a clip there is no material to run out of, and only the zero of the timeline
        // bounds the start.
        minStart = 0.0;
        maxEnd = std::numeric_limits<double>::max();
    }
    earliestEnd = previous ? context->getEventEnd(previous) : start + frame;
    latestStart -= frame;
    return true;
}

bool MAudioEvent::getSlipRange(MContext* context, double& from, double& to)
{
    from = 0.0;
    // The upper bound is the last offset at which the event still ends inside the clip: a clip of
    // 10 seconds and an event of 4 give 0 to 6. Without a context both bounds are 0 and the result
    // is still true.
    to = context ? clipSeconds(clip) - context->getEventLength(this) : 0.0;
    return true;
}

bool MAudioEvent::snapToZeroCrossing(MContext* context, double& time)
{
    if (!context || !clip) return false;
    MRoot* project = context->getRoot();
    const double rate = project ? project->getSampleRate() : clip->getSampleRate();
    if (rate <= 0.0) return false;
    const double start = context->getEventStart(this);
    // Clip seconds, taken back through the event's stretch when it has one.
    double clipTime = time - start + context->getEventOffset(this);
    // A stretch of zero or below counts as 1, which keeps the division below defined.
    const double stretch = getStretchFactor() > 0.0 ? getStretchFactor() : 1.0;
    clipTime /= stretch;
    // With start 10, offset 1, stretch 2 and time 13, the clip time is 4 / 2 = 2 seconds, which is
    // frame 96000 at 48000. A crossing at 96024 leads back to 2.0005 * 2 - 1 + 10 = 13.001.
    const auto frame = static_cast<int64>(clipTime * rate + 0.5);
    const int64 crossing = clip->findZeroCrossing(frame);
    // False also means that the time already lies on a crossing; time is then left exactly as
    // given, without rounding to a frame.
    if (crossing == frame) return false;
    time = static_cast<double>(crossing) / rate * stretch - context->getEventOffset(this) + start;
    return true;
}

// ---------------------------------------------------------------------------
// IAudioEvent

tresult MAudioEventPart::queryInterface(const TUID iid, void** obj)
{
    // Queries and counting go to the event, so the part and the event behave as one object with
    // one lifetime.
    return event.queryInterface(iid, obj);
}

uint32 MAudioEventPart::addRef()
{
    return event.addRef();
}

uint32 MAudioEventPart::release()
{
    return event.release();
}

MAudioEvent* MAudioEventPart::eventOf(IAudioEvent* part)
{
    return static_cast<MAudioEvent*>(CmObject::castFromUnknown(part, "MAudioEvent"));
}

FUnknown* MAudioEventPart::getClip()
{
    // No reference is added for the caller here.
    return event.clip ? static_cast<CmObject*>(event.clip) : nullptr;
}

int32 MAudioEventPart::setClip(FUnknown* context, FUnknown* clipObject, FUnknown* edit)
{
    PAudioClip* newClip = nullptr;
    // A null clip object is a valid request to take the clip away. An object of another class
    // returns 2 and leaves the event unchanged; the setters here answer 0 for a change made or
    // queued.
    if (clipObject)
    {
        newClip = static_cast<PAudioClip*>(CmObject::castFromUnknown(clipObject, "PAudioClip"));
        if (!newClip) return 2;
    }
    if (PProjectEdit* projectEdit = collectingEdit(edit))
    {
        // This path asks for an edit context, unlike the other setters. The direct change below
        // does not look at the context at all.
        auto* editContext = static_cast<MContext*>(CmObject::castFromUnknown(context, "MEditContext"));
        if (!editContext) return 2;
        projectEdit->addCommand(
            new MAudioClipReplaceCommand(&event, audioEventNodeOf(editContext), newClip, 1));
        return 0;
    }
    // An event that has no length yet takes the whole clip. An existing length is kept, so
    // replacing a clip does not resize the event.
    if (newClip && event.length == 0.0) event.length = static_cast<double>(newClip->getFrameCount());
    event.setAudioClip(newClip);
    return 0;
}

const char16* MAudioEventPart::getDescription()
{
    return event.getDescription();
}

int32 MAudioEventPart::setDescription(FUnknown* context, const char16* text, FUnknown* edit)
{
    if (PProjectEdit* projectEdit = collectingEdit(edit))
    {
        // The context only serves to find the node for the command, so a missing one is refused
        // just when an edit is collecting.
        MContext* owner = contextOf(context);
        if (!owner) return 2;
        projectEdit->addCommand(new MAEDescriptionCommand(&event, audioEventNodeOf(owner), text));
        return 0;
    }
    event.setDescription(text);
    return 0;
}

float MAudioEventPart::getVolume()
{
    return event.getVolume();
}

int32 MAudioEventPart::setVolume(FUnknown* context, float volume, FUnknown* edit)
{
    // A gain that is not a number would make every later mix of the event one.
    if (!std::isfinite(volume)) return 2;
    if (PProjectEdit* projectEdit = collectingEdit(edit))
    {
        MContext* owner = contextOf(context);
        if (!owner) return 2;
        projectEdit->addCommand(new MAudioVolumeCommand(&event, audioEventNodeOf(owner), volume));
        return 0;
    }
    event.setVolume(volume);
    return 0;
}

double MAudioEventPart::getFadeInLength(FUnknown* context)
{
    MContext* owner = contextOf(context);
    return owner ? owner->eventLengthToSeconds(&event, event.getFadeInLength()) : 0.0;
}

int32 MAudioEventPart::setFadeInLength(FUnknown* context, double seconds, FUnknown* edit)
{
    MContext* owner = contextOf(context);
    if (!owner || !std::isfinite(seconds)) return 2;
    // Seconds become the event's own unit by way of a position: with a start of 10 and 1.5
    // seconds, the length is the one that reaches 11.5. A context is therefore needed even for a
    // direct change.
    const double local = owner->headLengthTo(&event, owner->getEventStart(&event) + seconds);
    if (PProjectEdit* projectEdit = collectingEdit(edit))
    {
        projectEdit->addCommand(new MFadeInLengthCommand(&event, audioEventNodeOf(owner), local));
        return 0;
    }
    event.setFadeInLength(local);
    return 0;
}

double MAudioEventPart::getFadeOutLength(FUnknown* context)
{
    MContext* owner = contextOf(context);
    return owner ? owner->tailLengthToSeconds(&event, event.getFadeOutLength()) : 0.0;
}

int32 MAudioEventPart::setFadeOutLength(FUnknown* context, double seconds, FUnknown* edit)
{
    MContext* owner = contextOf(context);
    if (!owner || !std::isfinite(seconds)) return 2;
    // Counted back from the end: with an end of 20 and 3 seconds, the fade begins at 17. For a
    // queued command the length is fixed now, from the event's present place, and not when the
    // command runs.
    const double local = owner->tailLengthFrom(&event, owner->getEventEnd(&event) - seconds);
    if (PProjectEdit* projectEdit = collectingEdit(edit))
    {
        projectEdit->addCommand(new MFadeOutLengthCommand(&event, audioEventNodeOf(owner), local));
        return 0;
    }
    event.setFadeOutLength(local);
    return 0;
}

IAudioEvent* MAudioEventPart::getNextPartner()
{
    MAudioEvent* next = event.getNextPartner();
    return next ? next->getAudioEventInterface() : nullptr;
}

IAudioEvent* MAudioEventPart::getPrevPartner()
{
    MAudioEvent* previous = event.getPrevPartner();
    return previous ? previous->getAudioEventInterface() : nullptr;
}

int32 MAudioEventPart::setCrossfadePartner(FUnknown* context, IAudioEvent* partnerPart, FUnknown* edit)
{
    MAudioEvent* partner = nullptr;
    if (partnerPart)
    {
        partner = eventOf(partnerPart);
        // Refuses an object that is not one of our audio events, and an event as its own partner.
        if (!partner || partner == &event) return 2;
    }
    if (PProjectEdit* projectEdit = collectingEdit(edit))
    {
        MContext* owner = contextOf(context);
        if (!owner) return 2;
        // A null partner asks for the crossfade to be removed, which is a command of its own when
        // an edit collects. The direct call passes the null on.
        if (partner)
            projectEdit->addCommand(new MCrossfadeCommand(&event, partner, owner, true));
        else
            projectEdit->addCommand(new MCrossFadeRemoveCommand(&event, audioEventNodeOf(owner)));
        return 0;
    }
    event.setCrossfadePartner(partner);
    return 0;
}
