// Crossfade settings, the preset, and fitting crossfades into the material
// of two events.

#include "audio/editing/maudioeditinterpreter.h"

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/mfade.h"
#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>

namespace
{

// Storing and loading have to use the same group and key; a change here makes presets stored
// earlier unreachable.
constexpr const char8* kCrossfadeGroup = "Crossfade Settings";
constexpr const char8* kCrossfadePresetKey = "Crossfade Preset";
// Lengths this close count as equal.
constexpr double kCrossfadeTolerance = 5e-5;

// The caller owns the returned copy. Null comes back for a missing curve and for a clone of
// another type, which is released here.
MInterpolator* crossfadeCopyOf(const CmObject* curve)
{
    if (!curve) return nullptr;
    CmObject* copy = curve->clone();
    if (copy && copy->isA("MInterpolator"))
    {
        static_cast<MInterpolator*>(copy)->recalculate();
        return static_cast<MInterpolator*>(copy);
    }
    if (copy) copy->releaseRef();
    return nullptr;
}

// The curve of one side of a record, or null; no reference added.
CmObject* crossfadeCurveOf(const FAttributes* side)
{
    return side ? side->getXmlObject("Curve", "MInterpolator") : nullptr;
}

// A side list: curve copy (when there is one), splice and length.
FAttributes* crossfadeSide(MInterpolator* curve, double splice, double length)
{
    auto* side = new FAttributes;
    // Without a curve the entry is left out, and applying the record later keeps the curve the
    // event has.
    if (MInterpolator* copy = crossfadeCopyOf(curve)) side->setObject("Curve", copy, 1);
    side->setFloat("Splice", splice);
    side->setFloat("Length", length);
    return side;
}

// The material limits in sizing mode: the earliest start and latest end.
bool crossfadeLimits(MAudioEvent* event, MContext* context, double& minStart, double& maxEnd)
{
    double latestStart = 0.0, earliestEnd = 0.0;
    return event->getSizeLimits(context, 1, minStart, latestStart, earliestEnd, maxEnd);
}

// Fade lengths in seconds: the fade-out measured at the event's end, the
// fade-in at its start.
double crossfadeOutSeconds(MContext* context, MAudioEvent* event)
{
    return context->tailLengthToSeconds(event, event->getFadeOutLength());
}

double crossfadeInSeconds(MContext* context, MAudioEvent* event)
{
    // The head conversion yields a position on the time line, so the start is subtracted to get a
    // length; the tail conversion above already yields one.
    return context->headPositionToSeconds(event, event->getFadeInLength()) - context->getEventStart(event);
}

} // namespace

// Stores a clone, so the caller keeps its own record and may change or release it afterwards.
bool MAudioEditInterpreter::storeCrossfadePreset(const FAttributes& settings)
{
    FDefaultPool* pool = FDefaultPool::instance();
    CmObject* copy = settings.clone();
    if (!pool || !copy)
    {
        if (copy) copy->releaseRef();
        return false;
    }
    return pool->setObject(kCrossfadeGroup, kCrossfadePresetKey, copy);
}

// Adds no reference, so callers must not release the result. A missing pool, a missing entry and
// an entry of another type all give null.
FAttributes* MAudioEditInterpreter::loadCrossfadePreset()
{
    FDefaultPool* pool = FDefaultPool::instance();
    CmObject* stored = pool ? pool->getObject(kCrossfadeGroup, kCrossfadePresetKey, "FAttributes") : nullptr;
    return stored && stored->isA("FAttributes") ? static_cast<FAttributes*>(stored) : nullptr;
}

// Describes the present crossfade as a new record that the caller has to release.
// applyCrossfadeSettings reads the same keys, so the two have to change together.
FAttributes* MAudioEditInterpreter::getCrossfadeSettings(MContext* context, MAudioEvent* left, MAudioEvent* right)
{
    if (!context || !left || !right) return nullptr;
    const double outLength = crossfadeOutSeconds(context, left);
    const double outSplice = left->getFadeOutSplice();
    // The splice is a fraction of the fade length, counted back from the end of the left event and
    // forward from the start of the right one. With the left end at 10, the right start at 8, both
    // fades 2 long and both splices 0.5, both points lie at 9.
    const double outPoint = context->getEventEnd(left) - outSplice * outLength;
    const double inLength = crossfadeInSeconds(context, right);
    const double inSplice = right->getFadeInSplice();
    const double inPoint = context->getEventStart(right) + inSplice * inLength;

    auto* settings = new FAttributes;
    settings->setObject("FadeOut", crossfadeSide(left->getFadeOutCurve(), outSplice, outLength), 1);
    settings->setObject("FadeIn", crossfadeSide(right->getFadeInCurve(), inSplice, inLength), 1);
    settings->setInt("Symmetric", left->isCrossfadeSymmetric() ? 1 : 0);
    // Positive when the point of the fade-in lies later than that of the fade-out; in the example
    // above it is 0.
    settings->setFloat("PointOffset", inPoint - outPoint);
    return settings;
}

// The commands have already been performed when the macro is returned, and the caller takes it
// over. Null means that nothing has been changed, as each check that can fail comes before the
// first command is run.
MMacroCommand* MAudioEditInterpreter::applyCrossfadeSettings(FAttributes* settings, MContext* context,
                                                             MAudioEvent* left, MAudioEvent* right)
{
    if (!settings || !context || !left || !right) return nullptr;
    FAttributes* fadeOut = settings->getSubAttributes("FadeOut");
    FAttributes* fadeIn = settings->getSubAttributes("FadeIn");
    if (!fadeOut || !fadeIn) return nullptr;
    double leftMinStart = 0.0, leftMaxEnd = 0.0, rightMinStart = 0.0, rightMaxEnd = 0.0;
    // Read before anything is resized; the same limits later bound the new end, the new start and
    // the final move.
    if (!crossfadeLimits(left, context, leftMinStart, leftMaxEnd) ||
        !crossfadeLimits(right, context, rightMinStart, rightMaxEnd))
        return nullptr;
    MDataNode* node = audioEventNodeOf(context);

    auto* macro = new MMacroCommand;
    int32 symmetric = 0;
    if (settings->getInt("Symmetric", symmetric))
        macro->add(new MCrossfadeSymmetricCommand(left, node, symmetric != 0 ? 1.0 : 0.0));
    if (MInterpolator* curve = crossfadeCopyOf(crossfadeCurveOf(fadeOut)))
        macro->add(new MFadeOutCurveCommand(left, node, curve));
    if (MInterpolator* curve = crossfadeCopyOf(crossfadeCurveOf(fadeIn)))
        macro->add(new MFadeInCurveCommand(right, node, curve));

    double splice = 0.0, length = 0.0;
    if (fadeOut->getFloat("Splice", splice) && fadeOut->getFloat("Length", length))
    {
        const double end = context->getEventEnd(left);
        // Chosen so that the splice point stays where it is while the end moves. With the end at
        // 10, an old length of 2, a new length of 4 and both splices 0.5, the shift is 8 - 9 = -1:
        // the end goes to 11, and half of 4 before it is 9 again.
        double shift = (end - length * splice) - (end - crossfadeOutSeconds(context, left) * left->getFadeOutSplice());
        // If the material ends earlier, the end stops there and the splice point moves with it.
        // With a limit of 10.5 in the example the point falls on 8.5.
        if (end - shift > leftMaxEnd) shift = end - leftMaxEnd;
        const double start = context->getEventStart(left);
        // Still measured from the present end, because none of these commands runs before the
        // macro is performed below.
        macro->add(new MFadeOutLengthCommand(left, node, context->tailLengthFrom(left, end - length)));
        macro->add(new MLengthCommand(left, node, context->secondsToEventLength(left, end - shift - start)));
        macro->add(new MFadeOutSpliceCommand(left, node, splice));
    }
    if (fadeIn->getFloat("Splice", splice) && fadeIn->getFloat("Length", length))
    {
        const double start = context->getEventStart(right);
        // The mirror image at the start. For a start at 8, an old length of 2, a new length of 4
        // and splices of 0.5, the shift is 1: the event starts at 7 and the point stays at 9.
        double shift = (length * splice + start) - (crossfadeInSeconds(context, right) * right->getFadeInSplice() + start);
        if (start - shift < rightMinStart) shift = start - rightMinStart;
        macro->add(new MFadeInLengthCommand(right, node, context->secondsToEventLength(right, length)));
        macro->add(new MSizeStartCommand(right, context, context->toLocalTime(start - shift)));
        macro->add(new MFadeInSpliceCommand(right, node, splice));
    }
    // Has to run before the offset is applied, since the code below reads the new end, fade
    // lengths and splices from the events.
    MCommand::perform(macro);

    double offset = 0.0;
    if (settings->getFloat("PointOffset", offset))
    {
        const double outPoint =
            context->getEventEnd(left) - crossfadeOutSeconds(context, left) * left->getFadeOutSplice() + offset;
        // Places the right event so that its splice point has the stored distance from the left
        // one, as far as its material reaches back. With the left point at 9, an offset of 0 and a
        // fade-in of 4 at splice 0.5, the start goes to 7.
        const double target =
            std::max(rightMinStart, outPoint - crossfadeInSeconds(context, right) * right->getFadeInSplice());
        auto* move = new MSizeStartCommand(right, context, context->toLocalTime(target));
        MCommand::perform(move);
        // Whether the move can be undone is asked after performing it; if not, it is released and
        // not recorded.
        if (move->isUndoable())
            macro->add(move);
        else
            move->releaseRef();
    }
    return macro;
}

// Takes the longer side, so 1.0 and 2.0 give 2.0. If either side or its length is missing, the
// default is used and the other side is ignored.
double MAudioEditInterpreter::getPresetCrossfadeLength()
{
    FAttributes* preset = loadCrossfadePreset();
    FAttributes* fadeOut = preset ? preset->getSubAttributes("FadeOut") : nullptr;
    FAttributes* fadeIn = preset ? preset->getSubAttributes("FadeIn") : nullptr;
    double outLength = 0.0, inLength = 0.0;
    if (!fadeOut || !fadeIn || !fadeOut->getFloat("Length", outLength) || !fadeIn->getFloat("Length", inLength))
        return kDefaultCrossfadeLength;
    return std::max(outLength, inLength);
}

MInterpolator* MAudioEditInterpreter::getPresetFadeOutCurve()
{
    return crossfadePresetCurve(false);
}

MInterpolator* MAudioEditInterpreter::getPresetFadeInCurve()
{
    return crossfadePresetCurve(true);
}

// Finds the left event's end and the right event's start for a crossfade of the wanted length
// without moving anything itself. The length is reduced for the caller when the material is too
// short, and false means that no overlap is possible.
bool MAudioEditInterpreter::fitCrossfade(MAudioEvent* left, MAudioEvent* right, MContext* context, double& length,
                                         double& leftEnd, double& rightStart)
{
    if (!left || !right || !context) return false;
    const double begin = context->getEventStart(right);
    const double end = context->getEventEnd(left);
    const double overlap = end - begin;
    // Close enough to the wanted length, so the edges keep their exact values and no resizing
    // follows from rounding.
    if (std::fabs(length - overlap) <= kCrossfadeTolerance)
    {
        leftEnd = end;
        rightStart = begin;
        return true;
    }
    // The middle of the overlap or, for events that are apart, of the gap: an end at 4.0 and a
    // start at 4.2 give 4.1.
    const double centre = overlap > 0.0 ? begin + overlap / 2.0 : end + (-overlap) / 2.0;
    // Shortening only moves both edges inward, which needs no further material, so the limits are
    // not consulted.
    if (overlap > length)
    {
        rightStart = centre - length / 2.0;
        leftEnd = centre + length / 2.0;
        return true;
    }
    double leftMinStart = 0.0, leftMaxEnd = 0.0, rightMinStart = 0.0, rightMaxEnd = 0.0;
    if (!crossfadeLimits(left, context, leftMinStart, leftMaxEnd) ||
        !crossfadeLimits(right, context, rightMinStart, rightMaxEnd))
        return true;
    // Besides the material, the other event bounds each edge: the left one must not reach beyond
    // the end of the right one, nor the right one start before the left one.
    const double maxEnd = std::min(leftMaxEnd, context->getEventEnd(right));
    const double minStart = std::max(rightMinStart, context->getEventStart(left));
    const double available = maxEnd - minStart;
    if (available < 0.0) return false;
    if (length > available)
    {
        length = available;
        if (std::fabs(length - overlap) <= kCrossfadeTolerance)
        {
            leftEnd = end;
            rightStart = begin;
            return true;
        }
    }
    // Centred if both sides have room for half the length. Otherwise the edge with less room goes
    // to its limit and the other one takes up the rest. With both edges at 4, a length of 2, a
    // latest end of 4.5 and an earliest start of 1, the crossfade runs from 2.5 to 4.5.
    if (maxEnd - centre >= length / 2.0 && centre - minStart >= length / 2.0)
    {
        rightStart = centre - length / 2.0;
        leftEnd = centre + length / 2.0;
    }
    else if (begin - minStart > maxEnd - end)
    {
        leftEnd = maxEnd;
        rightStart = std::max(minStart, maxEnd - length);
    }
    else
    {
        rightStart = minStart;
        leftEnd = std::min(maxEnd, minStart + length);
    }
    return true;
}

// Sets both fade lengths directly on the events and creates no command, so undoing has to be
// arranged by the caller. Does nothing unless the event has a following partner.
void MAudioEditInterpreter::fitFadesToOverlap(MContext* context, MAudioEvent* left)
{
    MAudioEvent* right = left ? left->getNextPartner() : nullptr;
    if (!context || !right) return;
    // A gap would give a negative value; it is treated as no overlap and both fades become 0.
    const double overlap = std::max(0.0, context->getEventEnd(left) - context->getEventStart(right));
    left->setFadeOutLength(context->tailLengthFrom(left, context->getEventEnd(left) - overlap));
    right->setFadeInLength(context->secondsToEventLength(right, overlap));
}

double MAudioEditInterpreter::getMinimumCrossfadeLength(MRoot* root)
{
    // The minimum is 50 samples, about 1.04 ms at 48000 Hz. Without a root, or with a rate that is
    // not positive, 44100 Hz is assumed, which also prevents a division by zero.
    const double rate = root ? root->getSampleRate() : 44100.0;
    return rate > 0.0 ? 50.0 / rate : 50.0 / 44100.0;
}
