// The crossfade editor's edits: fade lengths (typed and on the logarithmic
// slider), splice fractions, splice points and their distance, volumes,
// moving and nudging the fades, symmetry, curves and presets. Each acts on
// the main crossfade and on the candidates of its list and is one undo step.

#include "editors/audio/pcrossfadeeditor.h"

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/audio/pdbvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "gui/values/uvaluecontainer.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "model/editing/meditvalues.h"
#include "model/root/mroot.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Turns changed values, messages and presets into audio event commands for the crossfade shown and
// its candidates. Most edits first work out project seconds from the unchanged model, limit them
// to what the clips allow, then collect commands in one macro that executeMacro performs. Typed
// fade lengths, slider drags and presets instead end in pushMacro, which records work as already
// done. Positions turn on the splice point, a fraction of the fade's span counted back from the
// left event's end or forward from the right event's start. The slider's state lives in one global
// from the first change of a drag to its end.
const UTranslatedString& setFadeLengthTitle = AudioViewTexts::setFadeLength;
const UTranslatedString& setOverlapTitle = AudioViewTexts::setOverlap;
const UTranslatedString& setOffsetTitle = AudioViewTexts::setOffset;
const UTranslatedString& setVolumeTitle = AudioViewTexts::setVolume;
const UTranslatedString& moveFadeTitle = AudioViewTexts::moveFade;
const UTranslatedString& symmetricTitle = AudioViewTexts::symmetricCrossfade;
const UTranslatedString& unsymmetricTitle = AudioViewTexts::unsymmetricCrossfade;
const UTranslatedString& setFadeCurveTitle = AudioViewTexts::setFadeCurve;
const UTranslatedString& applyPresetTitle = AudioViewTexts::applyCrossfadePreset;

// Fade lengths closer than this (in the event's domain) count as unchanged.
constexpr double kLengthStep = 0.001;

// The gains the dB values hold: -inf (0) to +24 dB.
const double kMaxGain = std::pow(10.0, 24.0 / 20.0);

// The slider drag of every crossfade editor: the state before the drag and
// the tightest span, from the first change to the end.
struct SliderDrag
{
    // Holds one reference from the drag's first change until pushMacro gives it up; null between
    // drags.
    MMacroCommand* macro = nullptr;
    // Project seconds; a negative value means that no candidate has given a limit yet.
    double largestSpan = -1.0;
};
SliderDrag gSliderDrag;

// The room an event's edges have, in project seconds: its start may lie from minStart to
// latestStart, its end from earliestEnd to maxEnd.
struct Limits
{
    double minStart = 0.0;
    double latestStart = 0.0;
    double earliestEnd = 0.0;
    double maxEnd = 0.0;
};

Limits limitsOf(MContext* context, MAudioEvent* event)
{
    Limits limits;
    if (!event->getSizeLimits(context, 1, limits.minStart, limits.latestStart, limits.earliestEnd,
                              limits.maxEnd))
    {
        limits.minStart = -std::numeric_limits<double>::max();
        limits.latestStart = limits.earliestEnd = 0.0;
        limits.maxEnd = std::numeric_limits<double>::max();
    }
    return limits;
}

// Whether the domain counts whole units (samples or musical ticks); a
// seconds domain keeps its fractions.
bool countsWholeUnits(const TTimeDomain& domain)
{
    return domain.isMusical() || domain.getType() == TTimeDomain::kSamples;
}

PCFEditCandidate* candidateAt(const CmLinkedList& list, int32 index)
{
    return static_cast<PCFEditCandidate*>(list.at(index));
}

// Fade lengths in each event's own domain from spans in seconds.
double fadeOutLengthFor(MContext* context, MAudioEvent* left, double span)
{
    // The tail is measured from a place, not from a bare duration: with the event's end at 10 s
    // and a span of 2 s, the length asked for is the one from 8 s to the end.
    return context->tailLengthFrom(left, context->getEventEnd(left) - span);
}

double fadeInLengthFor(MContext* context, MAudioEvent* right, double span)
{
    return context->secondsToEventLength(right, span);
}

} // namespace

// For commands that have not been performed yet. When nothing is executed the values are read from
// the model again, so that a refused entry does not stay on display. The caller's reference is
// given up here, so the macro must not be touched afterwards.
void MCrossfadeEditUnitController::executeMacro(MMacroCommand* macro, const char16* title)
{
    if (!MMacroCommand::executeIfNotEmpty(macro, title, getRoot())) refreshValues(false);
    macro->releaseRef();
}

// The counterpart of executeMacro for changes the model already holds: the macro is marked as done
// before it is pushed, so it is recorded and not performed a second time. An empty macro leaves no
// undo step. The reference is given up here too.
void MCrossfadeEditUnitController::pushMacro(MMacroCommand* macro, const char16* title)
{
    if (macro->isEmpty())
        refreshValues(false);
    else
    {
        macro->setState(MCommand::kCommandDone);
        MCommand::pushPerformed(macro, title, getRoot(), true);
    }
    macro->releaseRef();
}

// ---------------------------------------------------------------------------
// Fade lengths

bool MCrossfadeEditUnitController::fadeLengthLimit(PCFEditCandidate& candidate, bool fadeOutSide,
                                                   double& splicePoint, double& largestSpan) const
{
    MContext* context = candidate.getContext();
    MAudioEvent* left = candidate.getLeft();
    MAudioEvent* right = candidate.getRight();
    if (!context || !left || !right) return false;
    // Finds the longest span that keeps the splice point where it is. The fraction s of the
    // fade-out lies after the point and 1 - s before it; the fade-in is the mirror image. With s
    // at 0.25, 1 s of room after the point and 6 s before it, the limits are 1 / 0.25 = 4 s and 6
    // / 0.75 = 8 s, so 4 s is the answer.
    auto side = [&](bool fadeOut, double& point) -> double
    {
        double s = 0.0, a = 0.0, b = 0.0;
        if (fadeOut)
        {
            const Limits limits = limitsOf(context, left);
            s = left->getFadeOutSplice();
            point = context->getEventEnd(left) - s * fadeOutSpan(context, left);
            a = limits.maxEnd - point;
            b = point - context->getEventStart(left);
        }
        else
        {
            const Limits limits = limitsOf(context, right);
            s = right->getFadeInSplice();
            point = context->getEventStart(right) + s * fadeInSpan(context, right);
            a = point - limits.minStart;
            b = context->getEventEnd(right) - point;
        }
        // An edge already beyond its limit gives no room, not a negative span.
        a = std::max(0.0, a);
        b = std::max(0.0, b);
        if (s <= 0.0 || s >= 1.0) return a + b;
        return std::min(a / s, b / (1.0 - s));
    };
    largestSpan = side(fadeOutSide, splicePoint);
    // A symmetric crossfade has one span for both fades, so the tighter side decides. The caller
    // still gets the splice point of the side it asked for; the other side's is dropped.
    if (left->isCrossfadeSymmetric())
    {
        double other = 0.0;
        largestSpan = std::min(largestSpan, side(!fadeOutSide, other));
    }
    return true;
}

// Works in two passes. The first fixes the splice points and finds the tightest span of the
// candidates, the second gives that one span to them all. A length too long for one crossfade is
// therefore shortened for the whole selection, and the fades grow or shrink around their splice
// points.
void MCrossfadeEditUnitController::setFadeLength(int32 tag)
{
    if (!leftEvent || !rightEvent || editCandidates.count() == 0) return;
    const bool fadeOutSide = tag == kLeftLength;
    auto* value = static_cast<MRelativeTimeValue*>(getValue(tag));
    const double length = value->getSpan();
    // Zero or a negative length is refused, and the field shows the model's length again.
    if (length <= 0.0)
    {
        refreshValues(false);
        return;
    }
    const bool symmetric = leftEvent->isCrossfadeSymmetric();
    double smallest = std::numeric_limits<double>::max();
    for (int32 i = 0; i < editCandidates.count(); ++i)
    {
        PCFEditCandidate* candidate = candidateAt(editCandidates, i);
        double point = 0.0, largest = 0.0;
        if (!fadeLengthLimit(*candidate, fadeOutSide, point, largest)) continue;
        // Saved before any command runs: the point is derived from the edges and lengths that the
        // second pass changes, and one event can be the right side of one candidate and the left
        // side of the next.
        candidate->setValue(PCFEditCandidate::kSplicePointId, point, 0);
        smallest = std::min(smallest, largest);
    }
    // The length is in the main event's domain; each candidate converts it
    // through that event.
    MContext* mainContext = getEditContext();
    // The fade-in's length is first turned into a position within the event, so the event's start
    // has to be taken off to leave a duration.
    const double wanted = fadeOutSide ? mainContext->tailLengthToSeconds(leftEvent, length)
                                      : mainContext->headPositionToSeconds(rightEvent, length) -
                                            mainContext->getEventStart(rightEvent);
    const double span = std::min(wanted, smallest);

    auto* macro = new MMacroCommand;
    // Performed at once, not when the macro is complete, so the conversions that follow read the
    // model as already changed. That is why this edit ends in pushMacro.
    auto perform = [&](MCommand* command)
    {
        MCommand::perform(command);
        macro->add(command);
    };
    for (int32 i = 0; i < editCandidates.count(); ++i)
    {
        PCFEditCandidate* candidate = candidateAt(editCandidates, i);
        MContext* context = candidate->getContext();
        MAudioEvent* left = candidate->getLeft();
        MAudioEvent* right = candidate->getRight();
        MDataNode* node = audioEventNodeOf(context);
        // Without a saved point the candidate gave no limit in the first pass and is left alone.
        if (!candidate->findAttribute(PCFEditCandidate::kSplicePointId)) continue;
        const double point = candidate->getValue(PCFEditCandidate::kSplicePointId);
        const double outSplice = left->getFadeOutSplice();
        const double inSplice = right->getFadeInSplice();
        const double leftStart = context->getEventStart(left);
        if (fadeOutSide || symmetric)
        {
            const double newLength = fadeOutLengthFor(context, left, span);
            if (std::fabs(newLength - left->getFadeOutLength()) >= kLengthStep)
                perform(new MFadeOutLengthCommand(left, node, newLength));
        }
        if (!fadeOutSide || symmetric)
        {
            const double newLength = fadeInLengthFor(context, right, span);
            if (std::fabs(newLength - right->getFadeInLength()) >= kLengthStep)
                perform(new MFadeInLengthCommand(right, node, newLength));
        }
        // Both edges are laid out from the saved point: with the point at 10 s, both fractions at
        // 0.5 and a span of 2 s, the right event starts at 9 s and the left one ends at 11 s. An
        // unsymmetric crossfade uses just the edge of the side being edited.
        const double newRightStart = point - inSplice * span;
        const double newLeftEnd = point + outSplice * span;
        if (!fadeOutSide || symmetric)
        {
            const double local = context->toLocalTime(newRightStart);
            if (std::fabs(local - right->getStart()) > 1e-6)
                perform(new MSizeStartCommand(right, context, local));
        }
        if (fadeOutSide || symmetric)
        {
            // The left event keeps its start, so its new end is expressed as a length from there.
            const double newLength = context->secondsToEventLength(left, newLeftEnd - leftStart);
            if (std::fabs(newLength - left->getLength()) > 1e-6)
                perform(new MLengthCommand(left, node, newLength));
        }
    }
    pushMacro(macro, setFadeLengthTitle.getText());
    // The saved points hold for this edit alone; the next one has to derive them from the new
    // edges.
    for (int32 i = 0; i < editCandidates.count(); ++i)
        candidateAt(editCandidates, i)->removeAttribute(PCFEditCandidate::kSplicePointId);
    refreshValues(false);
    requestAutoZoom();
}

// Runs for each change of the slider and has three phases. The first change saves the state, the
// splice points and the tightest span; each change, the first included, then sets lengths and
// edges directly; the call that finds the slider no longer editing records one undo step for the
// whole drag.
void MCrossfadeEditUnitController::dragFadeLengthSlider(int32 tag)
{
    MRoot* root = getRoot();
    UValue* slider = getValue(tag);
    if (!root || !leftEvent || !rightEvent || editCandidates.count() == 0 || !slider) return;
    const bool fadeOutSide = tag == kLeftSlider;
    const bool symmetric = leftEvent->isCrossfadeSymmetric();
    if (!slider->isEditing())
    {
        // The end of the drag: one step for the whole drag, as the state
        // before it.
        if (gSliderDrag.macro)
        {
            MMacroCommand* macro = gSliderDrag.macro;
            // The global is cleared before the macro is handed on, because pushMacro gives up the
            // reference and the pointer would otherwise outlive it.
            gSliderDrag.macro = nullptr;
            pushMacro(macro, setFadeLengthTitle.getText());
        }
        root->setBulkEdit(false);
        endManipulation();
        refreshValues(false);
        requestAutoZoom();
        return;
    }
    // While the root does not have this flag, the call counts as the first of a drag and takes the
    // snapshot below. Taking it again in mid-drag would make undo return to a half-dragged state.
    if (!(root->getRootState() & kManipulating))
    {
        root->setBulkEdit(true);
        gSliderDrag.largestSpan = -1.0;
        // A macro left from a drag that did not reach its end is dropped, not mixed into this one.
        if (gSliderDrag.macro) gSliderDrag.macro->releaseRef();
        gSliderDrag.macro = new MMacroCommand;
        for (int32 i = 0; i < editCandidates.count(); ++i)
        {
            PCFEditCandidate* candidate = candidateAt(editCandidates, i);
            double point = 0.0, largest = 0.0;
            if (!fadeLengthLimit(*candidate, fadeOutSide, point, largest)) continue;
            candidate->setValue(PCFEditCandidate::kSplicePointId, point, 0);
            gSliderDrag.largestSpan =
                gSliderDrag.largestSpan < 0.0 ? largest : std::min(gSliderDrag.largestSpan, largest);
            MContext* context = candidate->getContext();
            MAudioEvent* left = candidate->getLeft();
            MAudioEvent* right = candidate->getRight();
            MDataNode* node = audioEventNodeOf(context);
            // Not performed: doing them later swaps the state before the drag
            // back in, and undoing swaps the dragged state back.
            if (!fadeOutSide || symmetric)
            {
                // Start, length and offset are saved together, so undo puts back the right event's
                // audio position along with its edges.
                gSliderDrag.macro->add(new MSizeCommand(right, node, right->getStart(), right->getLength(),
                                                        right->getOffset(), false));
                gSliderDrag.macro->add(new MFadeInLengthCommand(right, node, right->getFadeInLength()));
            }
            if (fadeOutSide || symmetric)
            {
                gSliderDrag.macro->add(new MLengthCommand(left, node, left->getLength()));
                gSliderDrag.macro->add(new MFadeOutLengthCommand(left, node, left->getFadeOutLength()));
            }
        }
    }
    double span = sliderSpan(slider->getValue());
    // One span serves all candidates: if the slider asks for 1 s and the tightest crossfade allows
    // 0.4 s, they all get 0.4 s.
    if (gSliderDrag.largestSpan >= 0.0) span = std::min(span, gSliderDrag.largestSpan);
    for (int32 i = 0; i < editCandidates.count(); ++i)
    {
        PCFEditCandidate* candidate = candidateAt(editCandidates, i);
        MContext* context = candidate->getContext();
        MAudioEvent* left = candidate->getLeft();
        MAudioEvent* right = candidate->getRight();
        if (!candidate->findAttribute(PCFEditCandidate::kSplicePointId)) continue;
        // The point comes from the start of the drag, so rounding in one change does not add up
        // over the many that follow.
        const double point = candidate->getValue(PCFEditCandidate::kSplicePointId);
        if (fadeOutSide || symmetric)
        {
            double length = fadeOutLengthFor(context, left, span);
            // Samples and ticks have no fractions, and cutting them off keeps the fade within the
            // span: 4410.7 samples become 4410.
            if (countsWholeUnits(context->getEventDomain(left))) length = std::trunc(length);
            left->setFadeOutLength(length);
        }
        if (!fadeOutSide || symmetric)
        {
            double length = fadeInLengthFor(context, right, span);
            if (countsWholeUnits(context->getEventDomain(right))) length = std::trunc(length);
            right->setFadeInLength(length);
        }
        MDataNode* node = audioEventNodeOf(context);
        if (!fadeOutSide || symmetric)
        {
            // Performed and released without being recorded. Undo relies on the snapshot in the
            // drag's macro, so these intermediate moves leave no steps of their own.
            auto* move = new MSizeStartCommand(right, context,
                                               context->toLocalTime(point - right->getFadeInSplice() * span));
            MCommand::perform(move);
            move->releaseRef();
        }
        if (fadeOutSide || symmetric)
        {
            const double end = point + left->getFadeOutSplice() * span;
            auto* size = new MLengthCommand(
                left, node, context->secondsToEventLength(left, end - context->getEventStart(left)));
            MCommand::perform(size);
            size->releaseRef();
        }
    }
    refreshing = true;
    // The slider is put at the span really used, which stops it at the limit: when 1 s was asked
    // for (60000) and 0.4 s allowed, it goes back to about 52041.
    slider->setValue(sliderPosition(span));
    refreshing = false;
}

// ---------------------------------------------------------------------------
// Splice points and moving the fades

void MCrossfadeEditUnitController::setSplicePosition(int32 tag)
{
    MContext* context = getEditContext();
    if (!context || !leftEvent || !rightEvent) return;
    const double typed = static_cast<TTimeValue*>(getValue(tag))->getSeconds();
    // The present splice point in project seconds. A left event ending at 12 s with a fraction of
    // 0.25 and a span of 4 s has it at 11 s; typing 11.5 s then asks for a move of 0.5 s.
    const double current = tag == kFadeOutPos
                               ? context->getEventEnd(leftEvent) -
                                     leftEvent->getFadeOutSplice() * fadeOutSpan(context, leftEvent)
                               : context->getEventStart(rightEvent) +
                                     rightEvent->getFadeInSplice() * fadeInSpan(context, rightEvent);
    // The nudge tags serve here to name the side. moveFade takes the direction from the sign of
    // delta, so the "left" tags do for moves to the right as well.
    moveFade(tag == kFadeOutPos ? kNudgeFadeOutLeft : kNudgeFadeInLeft, typed - current);
}

void MCrossfadeEditUnitController::nudgeFade(int32 tag)
{
    const bool back = tag == kNudgeFadeOutLeft || tag == kNudgeFadeInLeft;
    MContext* context = getEditContext();
    MTimeEditController* host = getTimeEditOwner();
    PTimeScale* scale = host ? host->getTimeScale() : nullptr;
    if (!scale || !context || !leftEvent || !rightEvent)
    {
        // Without a time scale: one millisecond.
        moveFade(tag, back ? -0.001 : 0.001);
        return;
    }
    // The scale's step in its display format, taken at the splice point (a
    // musical step is longer or shorter in seconds where the tempo differs).
    const bool fadeOutSide = tag == kNudgeFadeOutLeft || tag == kNudgeFadeOutRight;
    const double point = fadeOutSide ? context->getEventEnd(leftEvent) -
                                           leftEvent->getFadeOutSplice() * fadeOutSpan(context, leftEvent)
                                     : context->getEventStart(rightEvent) +
                                           rightEvent->getFadeInSplice() * fadeInSpan(context, rightEvent);
    const TTimeDomain domain = scale->getDomain();
    const double step = scale->getSnapStep();
    // The step is added in the scale's own domain and the sum turned back into seconds; taking off
    // the starting point leaves the move that moveFade expects.
    const double there = TTime(TTimeDomain::secondsDomain, point).convertTo(domain) + (back ? -step : step);
    moveFade(tag, TTime(domain, there).seconds() - point);
}

// Moves one fade, or both edges of a symmetric crossfade, by delta seconds. A first loop cuts
// delta until it suits every track candidate, a second builds the commands with that common value,
// so the crossfades keep their distances to one another. The tag selects the side alone.
void MCrossfadeEditUnitController::moveFade(int32 tag, double delta)
{
    if (!leftEvent || !rightEvent || trackCandidates.count() == 0) return;
    const bool fadeOutSide = tag == kNudgeFadeOutLeft || tag == kNudgeFadeOutRight;
    UValue* modeValue = getValue(kNudgeModeMoveAudio);
    // Without the mode value the audio is moved, as it is when the value is 1 or more.
    const bool moveAudio = !modeValue || modeValue->getValue() >= 1;
    const bool symmetric = leftEvent->isCrossfadeSymmetric();
    MRoot* root = getRoot();
    const double minimumSpan = MAudioEditInterpreter::getMinimumCrossfadeLength(root);

    // Each limit replaces delta with (limit - position).
    for (int32 i = 0; i < trackCandidates.count(); ++i)
    {
        PCFEditCandidate* candidate = candidateAt(trackCandidates, i);
        MContext* context = candidate->getContext();
        MAudioEvent* left = candidate->getLeft();
        MAudioEvent* right = candidate->getRight();
        const Limits leftLimits = limitsOf(context, left);
        const Limits rightLimits = limitsOf(context, right);
        const double leftEnd = context->getEventEnd(left);
        const double leftStart = context->getEventStart(left);
        const double rightStart = context->getEventStart(right);
        const double rightEnd = context->getEventEnd(right);
        // Both helpers change the shared delta. With the left end at 10 s, a move of 3 s and a
        // highest end of 12 s, delta becomes 2. While the edges start out within their ranges, a
        // later candidate can just bring delta nearer to zero, so the limits applied before it
        // still hold. The upper limit is tested last and wins if the range is empty.
        auto limitEnd = [&](double lowest, double highest)
        {
            const double moved = leftEnd + delta;
            if (moved < lowest) delta = lowest - leftEnd;
            if (leftEnd + delta > highest) delta = highest - leftEnd;
        };
        auto limitStart = [&](double lowest, double highest)
        {
            const double moved = rightStart + delta;
            if (moved < lowest) delta = lowest - rightStart;
            if (rightStart + delta > highest) delta = highest - rightStart;
        };
        if (!moveAudio)
        {
            if (fadeOutSide || symmetric)
            {
                double lowest = leftLimits.earliestEnd;
                // When one edge moves alone, the overlap must keep its minimum: with the right
                // event starting at 8 s and a minimum of 0.1 s, the left one may not end before
                // 8.1 s. In a symmetric crossfade both edges move by the same delta, so the
                // overlap does not change.
                if (!symmetric) lowest = std::max(lowest, rightStart + minimumSpan);
                limitEnd(lowest, std::min(leftLimits.maxEnd, rightEnd));
            }
            if (!fadeOutSide || symmetric)
            {
                double highest = rightLimits.latestStart;
                if (!symmetric) highest = std::min(highest, leftEnd - minimumSpan);
                // The right event may not begin before the left one does, or the pair would change
                // its order.
                limitStart(std::max(rightLimits.minStart, leftStart), highest);
            }
        }
        else if (!fadeOutSide)
        {
            double from = 0.0, to = 0.0;
            // Here the right event's edges stay put and its audio slides beneath them, so the slip
            // range limits the move and not the room of the edges.
            right->getSlipRange(context, from, to);
            const double offset = context->getEventOffset(right);
            if (offset + delta < from) delta = from - offset;
            if (offset + delta > to) delta = to - offset;
        }
        else
        {
            double lowest = leftLimits.earliestEnd;
            double highest = leftLimits.maxEnd;
            if (!symmetric)
            {
                highest = std::min(highest, rightEnd);
                lowest = std::max(lowest, rightStart + minimumSpan);
            }
            limitEnd(lowest, highest);
            // The right event follows the left one's end in a symmetric crossfade, so its start
            // has to be limited as well.
            if (symmetric && rightStart + delta < leftStart) delta = leftStart - rightStart;
        }
    }
    // A move limited to nothing, or below a tenth of a microsecond, makes no undo step; the
    // refresh takes a typed position back to the real one.
    if (std::fabs(delta) < 1e-7)
    {
        refreshValues(false);
        return;
    }
    auto* macro = new MMacroCommand;
    for (int32 i = 0; i < trackCandidates.count(); ++i)
    {
        PCFEditCandidate* candidate = candidateAt(trackCandidates, i);
        MContext* context = candidate->getContext();
        MAudioEvent* left = candidate->getLeft();
        MAudioEvent* right = candidate->getRight();
        MDataNode* node = audioEventNodeOf(context);
        // These positions are read while the model is still unchanged, since nothing is performed
        // before executeMacro. The commands of one candidate therefore do not affect the figures
        // of the next.
        const double leftEnd = context->getEventEnd(left);
        const double leftStart = context->getEventStart(left);
        const double rightStart = context->getEventStart(right);
        auto leftToEnd = [&](double end)
        { macro->add(new MLengthCommand(left, node, context->secondsToEventLength(left, end - leftStart))); };
        if (!moveAudio)
        {
            if (fadeOutSide || symmetric) leftToEnd(leftEnd + delta);
            if (!fadeOutSide || symmetric)
                macro->add(new MSizeStartCommand(right, context, context->toLocalTime(rightStart + delta)));
        }
        else if (!fadeOutSide)
        {
            auto* slide = new MSizeCommand(right, node);
            // delta is in seconds while the offset is in the event's own units, so it is converted
            // before being added.
            slide->applyOffset(right->getOffset() + context->secondsToEventOffset(right, delta));
            macro->add(slide);
        }
        else
        {
            leftToEnd(leftEnd + delta);
            if (symmetric)
            {
                auto* shift = new MSizeCommand(right, node);
                shift->applyStart(context->toLocalTime(rightStart + delta));
                macro->add(shift);
            }
        }
    }
    executeMacro(macro, moveFadeTitle.getText());
    requestAutoZoom();
}

// ---------------------------------------------------------------------------
// Splice fractions and their distance

void MCrossfadeEditUnitController::setOverlap(int32 tag)
{
    if (!leftEvent || !rightEvent || trackCandidates.count() == 0) return;
    UValue* value = getValue(tag);
    // The value is a percentage; 75 becomes a fraction of 0.75, and entries outside 0 to 100 are
    // brought to the nearer end.
    const double v = std::clamp(static_cast<double>(value->getFloatValue()) / 100.0, 0.0, 1.0);
    const bool symmetric = leftEvent->isCrossfadeSymmetric();
    auto* macro = new MMacroCommand;
    for (int32 i = 0; i < trackCandidates.count(); ++i)
    {
        PCFEditCandidate* candidate = candidateAt(trackCandidates, i);
        MContext* context = candidate->getContext();
        MAudioEvent* left = candidate->getLeft();
        MAudioEvent* right = candidate->getRight();
        MDataNode* node = audioEventNodeOf(context);
        const Limits leftLimits = limitsOf(context, left);
        const Limits rightLimits = limitsOf(context, right);
        const double leftStart = context->getEventStart(left);
        const double leftEnd = context->getEventEnd(left);
        const double leftLength = leftEnd - leftStart;
        const double rightStart = context->getEventStart(right);
        if (tag == kRightOverlap)
        {
            // The start moves against the change of the fraction so that the splice point stays:
            // with a start at 10 s, a span of 2 s and a fraction going from 0.5 to 0.75, delta is
            // 0.5. The start becomes 9.5 s, and 9.5 + 1.5 is still 11 s.
            const double delta = (v - right->getFadeInSplice()) * fadeInSpan(context, right);
            if (delta == 0.0) continue;
            const double limited =
                std::clamp(rightStart - delta, rightLimits.minStart, rightLimits.latestStart);
            // The shift is taken from the limited start, so what follows works with the move that
            // is possible and not with the one asked for.
            double shift = rightStart - limited;
            double newLeftLength = leftLength;
            if (symmetric)
            {
                newLeftLength = std::clamp(leftLength - shift, leftLimits.earliestEnd - leftStart,
                                           leftLimits.maxEnd - leftStart);
                // The left end moves by the same amount to keep the overlap's length. If its own
                // limits allow less, the shift is cut again and the right start below follows the
                // smaller value.
                shift = leftLength - newLeftLength;
            }
            const double newStart = context->toLocalTime(rightStart - shift);
            // If the start cannot move, the fraction stays as well, and the candidate adds nothing
            // to the macro.
            if (newStart == right->getStart()) continue;
            macro->add(new MSizeStartCommand(right, context, newStart));
            macro->add(new MFadeInSpliceCommand(right, node, v));
            const double leftEventLength = context->secondsToEventLength(left, newLeftLength);
            if (symmetric && leftEventLength != left->getLength())
            {
                macro->add(new MLengthCommand(left, node, leftEventLength));
                // The fractions of a symmetric crossfade add up to 1: a fade-in at 0.75 goes with
                // a fade-out at 0.25.
                macro->add(new MFadeOutSpliceCommand(left, node, 1.0 - v));
            }
        }
        else
        {
            // The same idea from the left event's end: with a fraction going from 0.25 to 0.5 over
            // a span of 4 s, delta is -1 and the event grows by 1 s. An end at 12 s moves to 13 s,
            // and the splice point stays at 11 s.
            const double delta = (left->getFadeOutSplice() - v) * fadeOutSpan(context, left);
            if (delta == 0.0) continue;
            const double newLength = std::clamp(leftLength - delta, leftLimits.earliestEnd - leftStart,
                                                leftLimits.maxEnd - leftStart);
            double shift = leftLength - newLength;
            double newRightStart = rightStart;
            if (symmetric)
            {
                newRightStart = std::clamp(rightStart - shift, rightLimits.minStart, rightLimits.latestStart);
                // Cut once more to what the right event allows; the left length is computed from
                // this final shift, so both edges move equally far.
                shift = rightStart - newRightStart;
            }
            const double leftEventLength = context->secondsToEventLength(left, leftLength - shift);
            if (leftEventLength == left->getLength()) continue;
            macro->add(new MLengthCommand(left, node, leftEventLength));
            macro->add(new MFadeOutSpliceCommand(left, node, v));
            const double local = context->toLocalTime(newRightStart);
            if (symmetric && local != right->getStart())
            {
                macro->add(new MSizeStartCommand(right, context, local));
                macro->add(new MFadeInSpliceCommand(right, node, 1.0 - v));
            }
        }
    }
    executeMacro(macro, setOverlapTitle.getText());
    // No zoom is asked for while the value is still being dragged; the end of the edit brings it.
    if (!value->isEditing()) requestAutoZoom();
}

void MCrossfadeEditUnitController::setSpliceOffset()
{
    if (!leftEvent || !rightEvent || editCandidates.count() == 0) return;
    auto* value = static_cast<TDiffTimeValue*>(getValue(kSpliceOffset));
    // The distance from the fade-out's splice point to the fade-in's; negative when the fade-in's
    // comes first.
    const double offset = value->getEnd().seconds() - value->getStart().seconds();
    auto* macro = new MMacroCommand;
    for (int32 i = 0; i < editCandidates.count(); ++i)
    {
        PCFEditCandidate* candidate = candidateAt(editCandidates, i);
        MContext* context = candidate->getContext();
        MAudioEvent* left = candidate->getLeft();
        MAudioEvent* right = candidate->getRight();
        const Limits rightLimits = limitsOf(context, right);
        const double outSpan = fadeOutSpan(context, left);
        const double inSpan = fadeInSpan(context, right);
        const double leftEnd = context->getEventEnd(left);
        const double point = leftEnd - left->getFadeOutSplice() * outSpan;
        // Finds the start that puts the fade-in's splice point at the wanted distance: with the
        // fade-out's point at 11 s, an offset of 0.2 s, a fraction of 0.5 and a span of 2 s, the
        // right event starts at 10.2 s and its point lies at 11.2 s.
        const double wanted = point + offset - right->getFadeInSplice() * inSpan;
        // The two fades must at least touch. At the lower bound the fade-in ends where the
        // fade-out begins; at the upper bound the right event starts where the left one ends.
        const double lower = std::max(rightLimits.minStart, leftEnd - inSpan - outSpan);
        const double upper = std::min(rightLimits.latestStart, leftEnd);
        // Written as max and then min because the bounds can cross, which std::clamp does not
        // permit. The upper bound wins in that case.
        const double start = std::min(std::max(wanted, lower), upper);
        const double local = context->toLocalTime(start);
        if (local == right->getStart()) continue;
        macro->add(new MSizeStartCommand(right, context, local));
        // Splice points apart make the crossfade no longer symmetric.
        if (left->isCrossfadeSymmetric())
            macro->add(new MCrossfadeSymmetricCommand(left, audioEventNodeOf(context), 0.0));
    }
    executeMacro(macro, setOffsetTitle.getText());
    if (!value->isEditing()) requestAutoZoom();
}

// ---------------------------------------------------------------------------
// Volumes and symmetry

void MCrossfadeEditUnitController::setVolume(int32 tag)
{
    if (!leftEvent || !rightEvent || trackCandidates.count() == 0) return;
    const double gain = static_cast<PDbValue*>(getValue(tag))->getGain();
    const bool leftSide = tag == kLeftVolume;
    auto* macro = new MMacroCommand;
    double difference = 0.0;
    for (int32 i = 0; i < trackCandidates.count(); ++i)
    {
        PCFEditCandidate* candidate = candidateAt(trackCandidates, i);
        MAudioEvent* event = leftSide ? candidate->getLeft() : candidate->getRight();
        double newGain = gain;
        // The first entry takes the typed gain, and the others move by the same linear difference,
        // not by the same number of dB: when the first goes from 1.0 to 1.5, one at 0.8 goes to
        // 1.3.
        if (i == 0)
            difference = gain - event->getVolume();
        else
            newGain = event->getVolume() + difference;
        // The dB values hold 0 to +24 dB; a shared difference may leave it.
        newGain = std::clamp(newGain, 0.0, kMaxGain);
        macro->add(new MAudioVolumeCommand(event, audioEventNodeOf(candidate->getContext()), newGain));
    }
    executeMacro(macro, setVolumeTitle.getText());
}

// Switching on centres each crossfade on the fade-out's splice point, with the fade-out's span for
// both fades. The commands are computed from the unchanged model and performed together, so their
// figures do not build on one another.
void MCrossfadeEditUnitController::setSymmetric(bool on)
{
    if (!leftEvent || !rightEvent || editCandidates.count() == 0) return;
    auto* macro = new MMacroCommand;
    for (int32 i = 0; i < editCandidates.count(); ++i)
    {
        PCFEditCandidate* candidate = candidateAt(editCandidates, i);
        MContext* context = candidate->getContext();
        MAudioEvent* left = candidate->getLeft();
        MAudioEvent* right = candidate->getRight();
        MDataNode* node = audioEventNodeOf(context);
        macro->add(new MCrossfadeSymmetricCommand(left, node, on ? 1.0 : 0.0));
        // Switching off clears just the flag; lengths, fractions and edges keep their values.
        if (!on) continue;
        const double span = fadeOutSpan(context, left);
        const double leftLength = context->getEventLength(left);
        const double leftEnd = context->getEventEnd(left);
        // Shifts the end so that the splice point stays when the fraction becomes 0.5: from 0.75
        // with a span of 2 s, the event gets 0.5 s shorter. An end at 20 s moves to 19.5 s, and
        // the point remains at 18.5 s.
        const double newLength = leftLength - (left->getFadeOutSplice() - 0.5) * span;
        macro->add(new MLengthCommand(left, node, context->secondsToEventLength(left, newLength)));
        const double newEnd = leftEnd - (left->getFadeOutSplice() - 0.5) * span;
        // The right event starts one span before the new left end, so the overlap is as long as
        // the fades and the fade-in's splice point falls on the fade-out's.
        macro->add(new MSizeStartCommand(right, context, context->toLocalTime(newEnd - span)));
        macro->add(new MFadeOutSpliceCommand(left, node, 0.5));
        macro->add(new MFadeInSpliceCommand(right, node, 0.5));
        macro->add(new MFadeInLengthCommand(right, node, fadeInLengthFor(context, right, span)));
    }
    executeMacro(macro, (on ? symmetricTitle : unsymmetricTitle).getText());
}

// ---------------------------------------------------------------------------
// Curves and presets

bool MCrossfadeEditUnitController::setCurves(FMessage& message)
{
    if (!leftEvent || !rightEvent || editCandidates.count() == 0) return false;
    // An object of another class counts as absent, which keeps the cast valid.
    auto curveOf = [&](const char8* key) -> MInterpolator*
    {
        CmObject* object = message.getObject(key);
        return object && object->isA("MInterpolator") ? static_cast<MInterpolator*>(object) : nullptr;
    };
    // Each command gets a clone of its own, so the candidates do not share one curve object with
    // each other or with the message.
    auto copyOf = [](MInterpolator* curve) { return static_cast<MInterpolator*>(curve->clone()); };
    auto* macro = new MMacroCommand;
    if (message.isMessage("SetCurve"))
    {
        MInterpolator* curve = curveOf("Curve");
        // Nothing has been performed yet, so dropping the macro leaves the model as it was, and
        // false tells the caller that the message was not handled.
        if (!curve)
        {
            macro->releaseRef();
            return false;
        }
        // Stays 0 when the message carries no "FadeOut", which makes it a change of the fade-in.
        int64 fadeOut = 0;
        message.getInt("FadeOut", fadeOut);
        // Remembers which side was changed last; setCurvesLinked keeps that side's curve and makes
        // the other its mirror.
        setUnitFlags(fadeOut != 0 ? (getUnitFlags() | kFadeOutChangedLast)
                                  : (getUnitFlags() & ~kFadeOutChangedLast));
        for (int32 i = 0; i < editCandidates.count(); ++i)
        {
            PCFEditCandidate* candidate = candidateAt(editCandidates, i);
            MDataNode* node = audioEventNodeOf(candidate->getContext());
            MInterpolator* copy = copyOf(curve);
            if (fadeOut)
                macro->add(new MFadeOutCurveCommand(candidate->getLeft(), node, copy));
            else
                macro->add(new MFadeInCurveCommand(candidate->getRight(), node, copy));
        }
    }
    else
    {
        MInterpolator* out = curveOf("OutCurve");
        MInterpolator* in = curveOf("InCurve");
        // The pair is taken whole or not at all. This form leaves the record of the side changed
        // last as it stands.
        if (!out || !in)
        {
            macro->releaseRef();
            return false;
        }
        for (int32 i = 0; i < editCandidates.count(); ++i)
        {
            PCFEditCandidate* candidate = candidateAt(editCandidates, i);
            MDataNode* node = audioEventNodeOf(candidate->getContext());
            macro->add(new MFadeOutCurveCommand(candidate->getLeft(), node, copyOf(out)));
            macro->add(new MFadeInCurveCommand(candidate->getRight(), node, copyOf(in)));
        }
    }
    executeMacro(macro, setFadeCurveTitle.getText());
    return true;
}

FAttributes* MCrossfadeEditUnitController::getPreset() const
{
    // Settings are read from the main pair alone, not from the candidates. The caller receives the
    // reference and has to release it.
    MContext* context = getEditContext();
    if (!leftEvent || !rightEvent || !context) return nullptr;
    return MAudioEditInterpreter::getCrossfadeSettings(context, leftEvent, rightEvent);
}

// Hands the same settings to each candidate and gathers the results in one undo step. The preset
// stays the caller's: it is not released here. True means that there was a crossfade to work on,
// even if no candidate returned a command.
bool MCrossfadeEditUnitController::applyPreset(FAttributes* preset)
{
    if (!preset || !leftEvent || !rightEvent || editCandidates.count() == 0) return false;
    auto* macro = new MMacroCommand;
    for (int32 i = 0; i < editCandidates.count(); ++i)
    {
        PCFEditCandidate* candidate = candidateAt(editCandidates, i);
        // A null result is left out of the macro, and the remaining candidates are still handled.
        if (MMacroCommand* applied = MAudioEditInterpreter::applyCrossfadeSettings(
                preset, candidate->getContext(), candidate->getLeft(), candidate->getRight()))
            macro->add(applied);
    }
    // Pushed as done, so the commands returned by applyCrossfadeSettings are recorded here and not
    // performed.
    pushMacro(macro, applyPresetTitle.getText());
    // Called with true, unlike in the other edits here, because a preset can bring new curves and
    // the panels have to follow them.
    refreshValues(true);
    zoomToFade(true, true);
    return true;
}

CmObject* MCrossfadeEditUnitController::createPresetObject(CmObject* /*context*/)
{
    // Passes on getPreset's reference, or null without a pair. The context argument is ignored;
    // the editor's own is used.
    return getPreset();
}

bool MCrossfadeEditUnitController::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    // The class is checked before the cast, so a null or foreign object is refused without
    // touching the crossfade.
    if (!presetObject || !presetObject->isA("FAttributes")) return false;
    return applyPreset(static_cast<FAttributes*>(presetObject));
}
