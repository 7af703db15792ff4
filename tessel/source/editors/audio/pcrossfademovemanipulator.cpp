/*
 * Carries out a crossfade drag on the live model and leaves one undo step behind. `begin` settles
 * the mode, takes a snapshot of each candidate and works out limits they all share; `step` then
 * applies the total delta since the press to those snapshots, and `end` notifies the nodes and
 * pushes the macro. `track` wraps these three in the mouse loop, but they also run without a view.
 * The macro is filled with the starting values just before the first change, so its presence
 * doubles as the sign that something was changed.
 */
#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "base/strings/utranslator.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/audio/pcrossfadeeventview.h"
#include "editors/timeview/mtimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/uwindow.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Bound as a reference; the text itself is fetched when `end` pushes the step.
const UTranslatedString& manipulateTitle = AudioViewTexts::manipulateCrossfade;

// Stands for "no limit". Being finite, it can have ordinary times added or subtracted in
// `computeBounds` and still come out as practically the same huge value.
constexpr double kHuge = std::numeric_limits<double>::max();

// Project seconds between which an event's start and end may lie; the defaults leave all four
// sides open.
struct SizeLimits
{
    double earliestStart = -kHuge;
    double latestStart = kHuge;
    double earliestEnd = -kHuge;
    double latestEnd = kHuge;
};

SizeLimits sizeLimitsOf(MContext* context, MAudioEvent* event)
{
    SizeLimits limits;
    // A refused query resets all four values, so nothing written by the failed call reaches the
    // bounds.
    if (!event->getSizeLimits(context, 1, limits.earliestStart, limits.latestStart, limits.earliestEnd,
                              limits.latestEnd))
        limits = SizeLimits();
    return limits;
}

// A change made while dragging: performed, never recorded.
void performTemporary(MCommand* command)
{
    // Takes over the caller's reference: pass a fresh command and do not touch it afterwards.
    MCommand::perform(command);
    command->releaseRef();
}

} // namespace

// ---------------------------------------------------------------------------
// PCFMoveCandidate

PCFMoveCandidate::PCFMoveCandidate(MContext* context, MAudioEvent* left, MAudioEvent* right)
    : PCFEditCandidate(context, left, right)
{
    // Steps add the whole delta to these starting values, so nothing accumulates: with a left
    // length of 10 s, deltas of 1 and then 2 give 11 and then 12, not 13.
    leftStart = context->getEventStart(left);
    leftLength = context->getEventEnd(left) - leftStart;
    leftOffset = context->getEventOffset(left);
    leftFadeOut = MCrossfadeEditUnitController::fadeOutSpan(context, left);
    rightStart = context->getEventStart(right);
    rightLength = context->getEventEnd(right) - rightStart;
    rightOffset = context->getEventOffset(right);
    rightFadeIn = MCrossfadeEditUnitController::fadeInSpan(context, right);
    // The same geometry read straight from the events, without conversion to seconds. The audio
    // slide adds its converted difference to the offset kept here.
    leftEventLength = left->getLength();
    leftEventFadeOut = left->getFadeOutLength();
    rightEventStart = right->getStart();
    rightEventLength = right->getLength();
    rightEventOffset = right->getOffset();
    rightEventFadeIn = right->getFadeInLength();
}

// ---------------------------------------------------------------------------
// MCrossfadeMoveManipulator

MCrossfadeMoveManipulator::MCrossfadeMoveManipulator(MTimeView* view, const Veltraxon::Point& where,
                                                     double startSeconds, MCrossfadeEditUnitController* owner,
                                                     int32 mode)
    : GManipulator(view, where, 0), view(view), startSeconds(startSeconds), owner(owner), mode(mode)
{
}

// `before` is still set here only if a drag changed something and `end` was not reached. It is
// released without being run, so the model keeps its current values.
MCrossfadeMoveManipulator::~MCrossfadeMoveManipulator()
{
    if (before) before->releaseRef();
    for (PCFMoveCandidate* candidate : candidates)
        candidate->releaseRef();
}

// Applying it to its own result changes nothing, so `begin` can store the result back into `mode`.
int32 MCrossfadeMoveManipulator::effectiveMode(int32 given, bool isSymmetric)
{
    if (isSymmetric) return given;
    if (given == kMoveRegion) return kLeftEnd;
    if (given == kMoveRegionRight) return kRightStart;
    return given;
}

MRoot* MCrossfadeMoveManipulator::getRootOf() const
{
    return owner ? owner->getRoot() : nullptr;
}

// Needs `left`, `right`, `symmetric` and the effective `mode`, which `begin` sets first. Each
// entry of the owner's list is turned into a new object that reads the geometry at this moment.
void MCrossfadeMoveManipulator::collect()
{
    // Lets `begin` run again on the same object without leaking the earlier snapshots.
    for (PCFMoveCandidate* candidate : candidates)
        candidate->releaseRef();
    candidates.clear();
    // Region modes reach this point only for symmetric crossfades; otherwise `effectiveMode` has
    // already turned them into `kLeftEnd` or `kRightStart`, which use the edit list.
    const bool onePerTrack = mode == kMoveRight || mode == kSlideRightAudio ||
                             (symmetric && (mode == kMoveRegion || mode == kMoveRegionRight));
    const CmLinkedList& list = onePerTrack ? owner->getTrackCandidates() : owner->getEditCandidates();
    for (int32 i = 0; i < list.count(); ++i)
    {
        auto* entry = static_cast<PCFEditCandidate*>(list.at(i));
        candidates.push_back(new PCFMoveCandidate(entry->getContext(), entry->getLeft(), entry->getRight()));
    }
    // The main crossfade first, even before the lists were built.
    if (candidates.empty() || candidates.front()->getLeft() != left)
        candidates.insert(candidates.begin(), new PCFMoveCandidate(owner->getEditContext(), left, right));
}

// All candidates follow one delta, so their ranges are intersected: -1 to 3 and -2 to 2 leave -1
// to 2. The fade-edge modes leave `lower` and `upper` open and narrow the two rooms instead.
void MCrossfadeMoveManipulator::computeBounds()
{
    lower = -kHuge;
    upper = kHuge;
    roomA = kHuge;
    roomB = kHuge;
    for (PCFMoveCandidate* c : candidates)
    {
        MContext* context = c->getContext();
        const SizeLimits l = sizeLimitsOf(context, c->getLeft());
        const SizeLimits r = sizeLimitsOf(context, c->getRight());
        const double leftEnd = c->leftStart + c->leftLength;
        const double rightEnd = c->rightStart + c->rightLength;
        const double fadeOutStart = leftEnd - c->leftFadeOut;
        const double fadeInEnd = c->rightStart + c->rightFadeIn;
        double lo = -kHuge, hi = kHuge;
        switch (mode)
        {
        case kMoveRight:
            if (symmetric)
            {
                // The left end travels along with the right event. The lower limit keeps the
                // fade-out start at or after the earliest end: left end 10, fade 2 and earliest
                // end 0.5 give -7.5.
                lo = l.earliestEnd - leftEnd + c->leftFadeOut;
                hi = l.latestEnd - leftEnd;
            }
            else
            {
                // The left event stays put, so the fade-in end may not fall before the fade-out
                // start, nor the right start pass the left end. With a fade-out from 8 to 10 and
                // an equal fade-in, the range is -2 to 2.
                lo = fadeOutStart - fadeInEnd;
                hi = leftEnd - c->rightStart;
            }
            break;
        case kMoveRegion:
        case kMoveRegionRight:
            // Both edges shift together: going left, the left event must keep room for its
            // fade-out; going right, the right event must keep room for its fade-in.
            lo = std::max(c->leftFadeOut - c->leftLength, r.earliestStart - c->rightStart);
            hi = std::min(l.latestEnd - leftEnd, c->rightLength - c->rightFadeIn);
            break;
        case kRightStart:
            // The right start stays within the left event, so the two never come apart.
            lo = std::max(c->leftStart, r.earliestStart) - c->rightStart;
            hi = leftEnd - c->rightStart;
            if (!symmetric)
            {
                // Here the fade-in keeps its length and moves with the start, so its end must not
                // precede the fade-out start and it must still fit into the shortened right event.
                lo = std::max(lo, fadeOutStart - fadeInEnd);
                hi = std::min(hi, c->rightLength - c->rightFadeIn);
            }
            break;
        case kLeftEnd:
            // The left end stays between the right event's start and end.
            lo = c->rightStart - leftEnd;
            hi = std::min(l.latestEnd - leftEnd, rightEnd - leftEnd);
            if (!symmetric)
            {
                lo = std::max(lo, c->leftFadeOut - c->leftLength);
                // The fade-out moves with the end, and its start may reach the fade-in end but not
                // pass it: left end 10, right start 8 and both fades 2 give 8 + 2 + 2 - 10 = 2.
                hi = std::min(hi, c->rightStart + c->rightFadeIn + c->leftFadeOut - leftEnd);
            }
            break;
        case kFadeOutStart:
        {
            // `p` is the splice point, which stays fixed during this drag. `roomA` is the space
            // from it towards the left event's end, `roomB` the space back to its start; for an
            // event from 0 to 10 with a fade of 2 and splice 0.5, `p` is 9 and `roomB` at most 9.
            const double p = leftEnd - c->getLeft()->getFadeOutSplice() * c->leftFadeOut;
            roomA = std::min(roomA, l.latestEnd - p);
            roomB = std::min(roomB, p - c->leftStart);
            if (symmetric)
            {
                const double pIn = c->rightStart + c->getRight()->getFadeInSplice() * c->rightFadeIn;
                roomA = std::min(roomA, rightEnd - p);
                roomB = std::min(roomB, pIn - r.earliestStart);
            }
            break;
        }
        case kFadeInEnd:
        {
            // Mirror image of the fade-out case: `roomA` now runs back from the splice point to
            // the earliest right start, `roomB` forward to the right event's end.
            const double p = c->rightStart + c->getRight()->getFadeInSplice() * c->rightFadeIn;
            roomA = std::min(roomA, p - r.earliestStart);
            roomB = std::min(roomB, rightEnd - p);
            if (symmetric)
            {
                const double pOut = leftEnd - c->getLeft()->getFadeOutSplice() * c->leftFadeOut;
                roomA = std::min(roomA, pOut - c->leftStart);
                roomB = std::min(roomB, l.latestEnd - pOut);
            }
            break;
        }
        // Sliding the audio gets no bounds here; `apply` limits it by the slip range.
        default:
            break;
        }
        lower = std::max(lower, lo);
        upper = std::min(upper, hi);
    }
    // A negative room would give `std::clamp` in `applyFadeEdge` an upper limit below its lower
    // one, which is undefined. With 0 that side of the fade closes up instead.
    roomA = std::max(roomA, 0.0);
    roomB = std::max(roomB, 0.0);
}

// The order matters: symmetry decides the mode, the mode decides which list `collect` reads, and
// the bounds are computed over the collected candidates.
bool MCrossfadeMoveManipulator::begin()
{
    left = owner ? owner->getLeftEvent() : nullptr;
    right = owner ? owner->getRightEvent() : nullptr;
    if (!left || !right || !owner->getEditContext()) return false;
    symmetric = left->isCrossfadeSymmetric();
    mode = effectiveMode(mode, symmetric);
    collect();
    computeBounds();
    // `step` passes both values to `std::clamp`, which requires `lower <= upper`. While `begun` is
    // false, `step` and `end` do nothing.
    begun = lower <= upper;
    lastDelta = 0.0;
    return begun;
}

// Must run before the first `apply`, since the commands take the events' current values. Each mode
// has to list everything its branch of `apply` alters, or undo would restore only part of it.
void MCrossfadeMoveManipulator::recordBefore()
{
    before = new MMacroCommand;
    for (PCFMoveCandidate* c : candidates)
    {
        MAudioEvent* l = c->getLeft();
        MAudioEvent* r = c->getRight();
        MDataNode* node = audioEventNodeOf(c->getContext());
        // Moving the right start changes more than the start, so start, length and offset are
        // stored together.
        auto rightSize = [&]
        { before->add(new MSizeCommand(r, node, r->getStart(), r->getLength(), r->getOffset(), false)); };
        auto leftLength = [&] { before->add(new MLengthCommand(l, node, l->getLength())); };
        auto fadeIn = [&] { before->add(new MFadeInLengthCommand(r, node, r->getFadeInLength())); };
        auto fadeOut = [&] { before->add(new MFadeOutLengthCommand(l, node, l->getFadeOutLength())); };
        switch (mode)
        {
        case kMoveRight:
            before->add(new MSimpleMoveCommand(r, node, r->getStart()));
            if (symmetric) leftLength();
            break;
        case kMoveRegion:
            leftLength();
            rightSize();
            break;
        case kMoveRegionRight:
            rightSize();
            leftLength();
            break;
        case kFadeInEnd:
            rightSize();
            fadeIn();
            if (symmetric)
            {
                leftLength();
                fadeOut();
            }
            break;
        case kFadeOutStart:
            leftLength();
            fadeOut();
            if (symmetric)
            {
                rightSize();
                fadeIn();
            }
            break;
        case kSlideRightAudio:
            before->add(new MOffsetCommand(r, node, r->getOffset()));
            break;
        case kRightStart:
            rightSize();
            if (symmetric)
            {
                // `apply` also calls `fitFadesToOverlap` for a symmetric crossfade, so both fade
                // lengths belong to the step.
                fadeIn();
                fadeOut();
            }
            break;
        case kLeftEnd:
            leftLength();
            if (symmetric)
            {
                fadeIn();
                fadeOut();
            }
            break;
        default:
            break;
        }
    }
}

void MCrossfadeMoveManipulator::step(double delta)
{
    if (!begun) return;
    const bool bounded = mode == kMoveRight || mode == kMoveRegion || mode == kMoveRegionRight ||
                         mode == kRightStart || mode == kLeftEnd;
    // The remaining modes limit themselves in `apply`: the fade edges by the rooms, the slide by
    // the slip range.
    if (bounded) delta = std::clamp(delta, lower, upper);
    // Compared after clamping, so moving the mouse further beyond a limit costs nothing. As
    // `lastDelta` starts at 0, a press without movement records nothing when 0 lies within the
    // bounds.
    if (delta == lastDelta) return;
    if (!before) recordBefore();
    lastDelta = delta;
    for (PCFMoveCandidate* c : candidates)
        apply(*c, delta);
}

// Expects a delta already limited by `step` where the mode has bounds. Times are computed in
// project seconds and converted for the event or its context just before each command.
void MCrossfadeMoveManipulator::apply(PCFMoveCandidate& c, double d)
{
    MContext* context = c.getContext();
    MAudioEvent* l = c.getLeft();
    MAudioEvent* r = c.getRight();
    MDataNode* node = audioEventNodeOf(context);
    auto setLeftLength = [&](double seconds)
    { performTemporary(new MLengthCommand(l, node, context->secondsToEventLength(l, seconds))); };
    auto setRightStart = [&](double seconds)
    { performTemporary(new MSizeStartCommand(r, context, context->toLocalTime(seconds))); };
    switch (mode)
    {
    case kMoveRight:
        performTemporary(new MSimpleMoveCommand(r, node, context->toLocalTime(c.rightStart + d)));
        if (symmetric) setLeftLength(c.leftLength + d);
        break;
    case kMoveRegion:
        setLeftLength(c.leftLength + d);
        setRightStart(c.rightStart + d);
        break;
    case kMoveRegionRight:
        setRightStart(c.rightStart + d);
        setLeftLength(c.leftLength + d);
        break;
    case kFadeInEnd:
    case kFadeOutStart:
        applyFadeEdge(c, d);
        break;
    case kSlideRightAudio:
    {
        double from = 0.0, to = 0.0;
        // Dragging right brings earlier audio under the event: an offset of 3 s and a delta of 0.5
        // give 2.5 s.
        double offset = c.rightOffset - d;
        if (r->getSlipRange(context, from, to)) offset = std::clamp(offset, from, to);
        auto* slide = new MSizeCommand(r, node);
        // Only the difference left after clamping is converted, then added to the starting offset
        // in the event's own domain.
        slide->applyOffset(c.rightEventOffset + context->secondsToEventOffset(r, offset - c.rightOffset));
        performTemporary(slide);
        break;
    }
    case kRightStart:
        setRightStart(c.rightStart + d);
        // Has to follow the move, because the fades are fitted to the new overlap.
        if (symmetric) MAudioEditInterpreter::fitFadesToOverlap(context, l);
        break;
    case kLeftEnd:
        setLeftLength(c.leftLength + d);
        if (symmetric) MAudioEditInterpreter::fitFadesToOverlap(context, l);
        break;
    default:
        break;
    }
}

// Resizes a fade around its fixed splice point so that the splice fraction `s` is kept. With `s`
// 0.5 and a span of 2 s, `a` and `b` are both 1; dragging the fade-out start 0.5 s to the left
// makes both 1.5, so the left end also moves out by 0.5.
void MCrossfadeMoveManipulator::applyFadeEdge(PCFMoveCandidate& c, double d)
{
    MContext* context = c.getContext();
    MAudioEvent* l = c.getLeft();
    MAudioEvent* r = c.getRight();
    MDataNode* node = audioEventNodeOf(context);
    const bool fadeOut = mode == kFadeOutStart;
    const double s = fadeOut ? l->getFadeOutSplice() : r->getFadeInSplice();
    const double span = fadeOut ? c.leftFadeOut : c.rightFadeIn;
    const double leftEnd = c.leftStart + c.leftLength;
    const double p = fadeOut ? leftEnd - s * span : c.rightStart + s * span;
    // Turned round for the fade-out, whose start moves left to lengthen the fade; a positive `e`
    // therefore lengthens either fade.
    const double e = fadeOut ? -d : d;
    // a lies on the side the splice fraction measures, b on the other.
    double a = s * span;
    double b = (1.0 - s) * span;
    // The delta drives `b` here and `a` follows in proportion. Above 0.75 the roles swap, which
    // keeps the main path from dividing by a `1 - s` close to zero: with `s` 0.8 and a span of 1,
    // an `e` of 0.4 takes `a` from 0.8 to 1.2 and `b` from 0.2 to 0.3.
    if (s <= 0.75)
    {
        b = std::clamp(b + e, 0.0, roomB);
        a = b * s / (1.0 - s);
        if (a > roomA)
        {
            // When the following side runs out of room, it is held there and the driven side is
            // recomputed from it, so the fraction survives the limit.
            a = roomA;
            b = s > 0.0 ? roomA / s - roomA : 0.0;
        }
    }
    else
    {
        a = std::clamp(a + e, 0.0, roomA);
        b = a / s - a;
        if (b > roomB)
        {
            b = roomB;
            a = s < 1.0 ? roomB * s / (1.0 - s) : 0.0;
        }
    }
    if (fadeOut)
    {
        // The length goes first, as the fade-out is then measured from `p - b` in the resized
        // event. The fade is set directly, without a command; the macro already holds its old
        // length.
        performTemporary(new MLengthCommand(l, node, context->secondsToEventLength(l, p + a - c.leftStart)));
        l->setFadeOutLength(context->tailLengthFrom(l, p - b));
        if (symmetric)
        {
            // The right start joins the fade-out start, and the fade-in reaches to the left
            // event's new end, so both fades cover exactly the overlap from `p - b` to `p + a`.
            performTemporary(new MSizeStartCommand(r, context, context->toLocalTime(p - b)));
            r->setFadeInLength(context->secondsToEventLength(r, context->getEventEnd(l) - (p - b)));
        }
    }
    else
    {
        // The fade-in runs from `p - a` to `p + b`; in the symmetric case the left event ends at
        // `p + b` and fades out from `p - a`.
        performTemporary(new MSizeStartCommand(r, context, context->toLocalTime(p - a)));
        r->setFadeInLength(context->secondsToEventLength(r, a + b));
        if (symmetric)
        {
            performTemporary(
                new MLengthCommand(l, node, context->secondsToEventLength(l, p + b - c.leftStart)));
            l->setFadeOutLength(context->tailLengthFrom(l, p - a));
        }
    }
}

// The nodes are notified even if no step changed anything. Clearing `begun` first makes a second
// call do nothing.
void MCrossfadeMoveManipulator::end()
{
    if (!begun) return;
    begun = false;
    for (PCFMoveCandidate* c : candidates)
        if (MDataNode* node = audioEventNodeOf(c->getContext()))
        {
            node->setFlags(3);
            node->notifyEventChanged(c->getLeft(), true);
            node->notifyEventChanged(c->getRight(), true);
            node->deferChanged(1);
        }
    if (!before) return;
    if (before->isEmpty())
    {
        before->releaseRef();
        before = nullptr;
        return;
    }
    // The macro holds the values before the drag: its undo puts them back
    // and keeps the dragged ones for the redo.
    before->setState(MCommand::kCommandDone);
    // Pushed as already performed, because the model holds the dragged values by now. The release
    // afterwards gives up the reference created in `recordBefore`.
    MCommand::pushPerformed(before, manipulateTitle.getText(), getRootOf(), true);
    before->releaseRef();
    before = nullptr;
}

double MCrossfadeMoveManipulator::secondsAt(int32 x) const
{
    // The event view's own time axis, which is the one its squares are on.
    if (view && view->isA("MCrossfadeEventViewer"))
        return static_cast<MCrossfadeEventViewer*>(view)->pixelToSeconds(x);
    // Without a view the result stays at time 0.
    TTime at(TTimeDomain::secondsDomain, 0.0);
    if (view) view->pixelToTime(x, at);
    return at.seconds();
}

// Returns false when there is no view or owner, or when `begin` refuses. Once the window lock is
// taken and the hooks have been called with 1, both ways out unlock the window and call them with
// 3.
bool MCrossfadeMoveManipulator::track()
{
    if (!view || !owner) return false;
    UWindow* window = view->getWindow();
    if (window) window->setUpdateLocked(true);
    notifyHooks(startPoint, 1, false);
    if (!begin())
    {
        if (window) window->setUpdateLocked(false);
        notifyHooks(startPoint, 3, false);
        return false;
    }
    MRoot* root = getRootOf();
    // Stays on for the whole loop and is switched off before `end`, so the final notifications and
    // the undo step come after the bulk edit.
    if (root) root->setBulkEdit(true);
    Veltraxon::Point last = startPoint;
    for (DragPasses passes; passes.next();)
    {
        const Veltraxon::Point m = getMouseIn(view);
        // Done before the check for an unmoved mouse, so a change of the time under a resting
        // pointer still takes effect; `step` itself drops repeated deltas.
        step(secondsAt(m.x) - startSeconds);
        if (m == last) continue;
        last = m;
        UController::instance().onIdle();
        if (window)
        {
            // The window is unlocked only for this moment, once per new mouse position, so the
            // display is refreshed after all candidates have been updated.
            window->setUpdateLocked(false);
            window->invalidate();
            window->setUpdateLocked(true);
        }
        notifyHooks(m, 2, false);
    }
    if (root) root->setBulkEdit(false);
    if (window)
    {
        window->setUpdateLocked(false);
        window->invalidate();
    }
    notifyHooks(getMouseIn(view), 3, false);
    end();
    return true;
}
