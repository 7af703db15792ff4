// "Quantize Audio": the selected events move so that their snap points fall
// on the current grid, and the warp scales of their clips change so that
// the hit points fall on grid positions, within limits that keep every
// warp segment between a third and three times its stretch. Everything is
// performed at once and recorded as one undo step.

#include "audio/editing/maudioeditinterpreter.h"

#include "audio/events/maudioclipaccessor.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pwarpcommands.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/actions/gaction.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/quantize/mgridquantize.h"
#include "model/root/mroot.h"
#include "transport/time/itempotrack.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{

constexpr double kQuantizeTicks = 480.0;
// No hit-point tab this near another (frames).
constexpr double kQuantizeTabTolerance = 50.0;
// An event edge this near the clip edge is the clip edge; a tab this near an
// edge serves as its edge tab (frames).
constexpr double kQuantizeEdgeEqual = 1.0;
// Half a frame finds a tab that in effect already sits on the edge, so no second tab is put on top
// of it.
constexpr double kQuantizeEdgeTab = 0.5;
// A snap point this near the grid stays; two hit points this near one grid
// position compete for it (quarter notes).
constexpr double kQuantizeSnapTolerance = 0.01 * kQuantizeTicks;
constexpr double kQuantizeSameTarget = 0.1 * kQuantizeTicks;
// How far a warp segment's stretch may go.
constexpr double kQuantizeLeast = 0.333;
// Both limits apply to the ratio of a segment's warped length to its source length, not to the
// change made by one run. Repeated quantizing therefore cannot push a segment further and further.
constexpr double kQuantizeMost = 3.0;

// Performs the command and keeps it in the operation's macro; a command
// that changed nothing is dropped.
void quantizeRun(MMacroCommand* macro, MCommand* command)
{
    // Whether a command failed or can be undone is asked after it has run. Either way the caller's
    // reference is used up, by the macro or by the release, so the command must not be touched
    // afterwards.
    MCommand::perform(command);
    if (command->isUndoable() && !command->hasFailed())
        macro->add(command);
    else
        command->releaseRef();
}

int32 quantizeClipUsers(PAudioClip* clip)
{
    int32 users = 0;
    // Counts audio events alone, as the user list may hold other objects and null entries. The
    // clip itself must not be null.
    for (int32 i = 0; i < clip->getUsers().count(); ++i)
        if (CmObject* user = clip->getUsers().at(i); user && user->isA("MAudioEvent")) ++users;
    return users;
}

// Whether two events of one clip may keep sharing one warp.
bool quantizeRendersAlike(MAudioEvent* a, MContext* ca, MAudioEvent* b, MContext* cb)
{
    // One warp serves both events only if it gives the same timing in both places. Domain, length,
    // offset and the tempo at both edges are compared for exact equality; without a tempo track
    // the tempo comparison is left out.
    const TTimeDomain& da = ca->getEventDomain(a);
    const TTimeDomain& db = cb->getEventDomain(b);
    if (da.getType() != db.getType() || da.getPeriod() != db.getPeriod()) return false;
    if (a->getLength() != b->getLength() || a->getOffset() != b->getOffset()) return false;
    MRoot* root = ca->getRoot();
    Veltraxon::ITempoTrack* tempo = root ? root->getTempoTrack() : nullptr;
    if (!tempo) return true;
    return tempo->getTempoAtTime(ca->getEventStart(a)) == tempo->getTempoAtTime(cb->getEventStart(b)) &&
           tempo->getTempoAtTime(ca->getEventEnd(a)) == tempo->getTempoAtTime(cb->getEventEnd(b));
}

// The replacement is performed at once, so the event's clip has to be read again afterwards. The
// caller keeps its own reference to the copy and must release it.
void quantizeGiveOwnClip(MMacroCommand* macro, MAudioEvent* event, MContext* context, PAudioClip* copy)
{
    auto* replace = new MAudioClipReplaceCommand(event, audioEventNodeOf(context), copy);
    replace->setFlags(MAudioClipReplaceCommand::kReplaceInPool);
    quantizeRun(macro, replace);
}

// Returns a reference that the caller releases once the events have been given the copy. Root and
// pool are set explicitly after the copy construction.
PAudioClip* quantizeCopyOf(PAudioClip* clip)
{
    auto* copy = new PAudioClip(*clip);
    copy->setRoot(clip->getRoot());
    copy->setPool(clip->getPool());
    return copy;
}

} // namespace

// Warp scales belong to clips, so changing one would be heard in each event that plays the clip.
// This runs before any warp is touched and gives copies where sharing would do harm. It returns
// false only without a unit or a macro.
bool MAudioEditInterpreter::separateSharedClips(MEditUnit* unit, Candidates& candidates, MMacroCommand* macro)
{
    if (!unit || !macro) return false;
    std::vector<MEvent*> handled;
    const auto isHandled = [&](MEvent* event)
    { return std::find(handled.begin(), handled.end(), event) != handled.end(); };
    const auto isCandidate = [&](CmObject* event)
    {
        return std::any_of(candidates.pairs.begin(), candidates.pairs.end(),
                           [event](const auto& pair) { return pair.first == event; });
    };
    for (size_t i = 0; i < candidates.pairs.size(); ++i)
    {
        auto* event = static_cast<MAudioEvent*>(candidates.pairs[i].first);
        MContext* context = candidates.pairs[i].second;
        PAudioClip* clip = event->getAudioClip();
        // Events moved to a copy earlier in this loop are marked as handled and are not looked at
        // again.
        if (!clip || isHandled(event) || quantizeClipUsers(clip) < 2) continue;
        // Without a selection of events the shared clip stays shared.
        if (unit->getSelectionKind() != MEditUnit::kEventSelection) return true;

        bool others = false;
        for (int32 u = 0; u < clip->getUsers().count(); ++u)
        {
            CmObject* user = clip->getUsers().at(u);
            if (user && user->isA("MAudioEvent") && !isCandidate(user) &&
                !isHandled(static_cast<MEvent*>(user)))
                others = true;
        }
        // If A and B are selected and C is not, and all three play clip X, then A and B move to
        // one copy and C keeps X unchanged.
        if (others)
        {
            // The selected events of the clip go to one copy together.
            PAudioClip* copy = quantizeCopyOf(clip);
            // The unselected user still plays the clip, so comparing against it stays valid while
            // the selected events are switched one by one.
            for (const auto& pair : candidates.pairs)
                if (static_cast<MAudioEvent*>(pair.first)->getAudioClip() == clip)
                {
                    quantizeGiveOwnClip(macro, static_cast<MAudioEvent*>(pair.first), pair.second, copy);
                    handled.push_back(pair.first);
                }
            copy->releaseRef();
        }
        handled.push_back(event);
        // Read again, because the event may have been given the copy just above.
        PAudioClip* played = event->getAudioClip();
        for (size_t j = 0; j < candidates.pairs.size(); ++j)
        {
            if (j == i) continue;
            auto* other = static_cast<MAudioEvent*>(candidates.pairs[j].first);
            if (other->getAudioClip() != played) continue;
            // Events that would sound different under one warp get a copy each, even if two of
            // them would match one another. Those that match keep sharing, and their warp is
            // worked out once.
            if (quantizeRendersAlike(event, context, other, candidates.pairs[j].second)) continue;
            PAudioClip* copy = quantizeCopyOf(played);
            quantizeGiveOwnClip(macro, other, candidates.pairs[j].second, copy);
            copy->releaseRef();
            handled.push_back(other);
        }
    }
    return true;
}

namespace
{

// The musical map of one event and its clip: ticks on the timeline relative
// to the clip's start, for a tab's warped and source positions, and back.
struct QuantizeMap
{
    MContext* context;
    double clipStart; // ticks
    // Must be above zero, since warpedOf divides by it; quantizeAudio passes 1.0 in place of a
    // factor that is not.
    double factor;    // the event's stretch
    double rate;      // the project's, at which tab positions count
    TTimeDomain clipDomain;
    bool musical;

    double contentSeconds() const { return context->ppqToSeconds(clipStart); }
    double ticksAfterStart(double seconds) const
    {
        // Goes through absolute time so that the tempo at the clip's own place counts. At a steady
        // 120 beats per minute, a clip at tick 960 starts at 1 s; 0.5 s later is tick 1440, so the
        // result is 480.
        return context->secondsToPpq(contentSeconds() + seconds) - clipStart;
    }
    double warpedTicks(double warped) const
    {
        // In a musical clip the warped value already counts in ticks and needs just the stretch.
        // Other clips go through seconds.
        if (musical) return warped * factor;
        return ticksAfterStart(TTimeDomain::convert(clipDomain, TTimeDomain::secondsDomain, warped) * factor);
    }
    // Gives the place a source position would have with the event's stretch but without any warp.
    // The spans between these values are what the stretch limits are measured against.
    double positionTicks(double position) const { return ticksAfterStart(position / rate * factor); }
    // The inverse of warpedTicks. The two must be changed together, or a tab that stays on its
    // place would shift.
    double warpedOf(double ticks) const
    {
        if (musical) return ticks / factor;
        const double seconds = context->ppqToSeconds(clipStart + ticks) - contentSeconds();
        return TTimeDomain::convert(TTimeDomain::secondsDomain, clipDomain, seconds / factor);
    }
};

} // namespace

// Returns 1 when done or possible and 0 when there is nothing to do or a step fails. First come
// the clip copies, then for each event the warp tabs, the move onto the grid and the new tab
// places.
int32 MAudioEditInterpreter::quantizeAudio(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (!unit) return 0;
    Candidates candidates;
    std::vector<PAudioClip::EventPlace> places;
    MContext* first = unit->getFirstContext();
    MDataNode* shown = first ? first->getContentNode() : nullptr;
    if (unit->getSelectionKind() == MEditUnit::kEventSelection && shown && shown->isA("PAudioClip"))
    {
        // When the view shows a clip itself, the events to work on are the places where that clip
        // is used. These places must be released on every way out from here, which is why the
        // exits go through done.
        static_cast<PAudioClip*>(shown)->collectEventPlaces(places, false);
        for (const PAudioClip::EventPlace& place : places)
            if (place.event && place.context) candidates.pairs.emplace_back(place.event, place.context);
    }
    else
        collectAudioEvents(unit, candidates, checkOnly, kEventSelectionOnly);
    const auto done = [&](int32 answer)
    {
        PAudioClip::releasePlaces(places);
        return answer;
    };
    if (candidates.pairs.empty()) return done(0);
    if (checkOnly) return done(1);

    MGridQuantize* quantize = MGridQuantize::getCurrent();
    MRoot* root = unit->getFirstRoot();
    if (!quantize || !root) return done(0);
    Veltraxon::ISignatureTrack* signature = root->getSignatureTrack();
    const auto snap = [&](double ticks, int32 mode) { return quantize->quantize(ticks, signature, mode); };

    auto* macro = new MMacroCommand;
    MCommand::perform(macro);
    // Everything made so far goes again, leaving no step behind; 0.
    const auto fail = [&]()
    {
        // Takes back the copies, moves and tab edits of all events so far, not just those of the
        // event that failed.
        if (!macro->isEmpty()) MCommand::performUndo(macro);
        macro->releaseRef();
        return done(0);
    };
    // Must come before the loop, which reads each event's clip again and so works on the copies
    // made here.
    if (!separateSharedClips(unit, candidates, macro)) return fail();

    const double rate = root->getSampleRate();
    std::vector<PAudioClip*> handledClips;
    for (const auto& [eventObject, context] : candidates.pairs)
    {
        auto* event = static_cast<MAudioEvent*>(eventObject);
        PAudioClip* clip = event->getAudioClip();
        if (!clip) continue;
        // Events that still share a clip have the same timing, so the warp is set by the first of
        // them and the later ones are just moved.
        const bool handledBefore =
            std::find(handledClips.begin(), handledClips.end(), clip) != handledClips.end();
        MDataNode* node = audioEventNodeOf(context);

        // The event's edges in clip frames, before anything changes.
        Candidates whole;
        int32 firstFrame = 0;
        int32 frameCount = 0;
        // Takes a fresh candidate list in place of the real one, so a range selection does not cut
        // the event's span.
        eventFrameSpan(whole, event, context, firstFrame, frameCount);
        const double clipFrames = static_cast<double>(clip->getFrameCount());

        PAudioWarpScale* own = clip->getAudioWarpScale();
        // More than two tabs means there is a warp beyond the two ends. Such a scale is changed in
        // place through one command per tab; otherwise a private scale is built and set on the
        // clip by one command at the end.
        const bool useOwn = own && own->getTabCount() > 2;
        PAudioWarpScale* working = nullptr;
        std::map<PWarpTab*, double> fixed;
        if (!handledBefore)
        {
            if (useOwn)
                working = own;
            else if (own)
                working = new PAudioWarpScale(*own);
            else
            {
                working = new PAudioWarpScale(clip);
                // Maps both clip ends onto themselves, so the new scale starts without any warp.
                working->addTab(0.0, 0.0);
                working->addTab(clipFrames, TTimeDomain::convert(working->getSampleDomain(),
                                                                 working->getClipDomain(), clipFrames));
            }
            const auto addTab = [&](double position, double warped) -> PWarpTab*
            {
                if (useOwn)
                {
                    auto* tab = new PWarpTab(position, warped);
                    // The command may be released inside quantizeRun if it fails. The extra
                    // reference keeps the tab alive for the lookup that follows, and a tab that
                    // did not get in is reported as null.
                    tab->retain();
                    quantizeRun(macro, new PWarpInsertTabCommand(clip, tab));
                    const bool kept = working->indexOfTab(tab) >= 0;
                    tab->releaseRef();
                    return kept ? tab : nullptr;
                }
                const int32 index = working->addTab(position, warped);
                return index >= 0 ? working->getTab(index) : nullptr;
            };
            const auto nearTab = [&](double position, double tolerance)
            {
                for (int32 t = 0; t < working->getTabCount(); ++t)
                    if (std::fabs(working->getTab(t)->position - position) <= tolerance) return true;
                return false;
            };

            // Tabs at the hit points, as the warp-tab command places them.
            std::vector<double> anchors;
            {
                MValidHitPointFilter filter(clip->getHitpointThreshold());
                MAudioClipAccessor reader(clip, MAccessor::kRead, &filter);
                // A tab goes to the hit's start plus its length: a hit at frame 1000 with length
                // 20 gives 1020. A hit at the very start is skipped, as the scale's first tab sits
                // there.
                while (MEvent* hit = reader.next())
                    if (hit->getStart() > 0.0) anchors.push_back(hit->getStart() + hit->getLength());
            }
            // Detection is the fallback for a clip without usable hit points. If it fails too, the
            // whole operation is undone.
            if (anchors.empty())
            {
                HitPointMarks marks;
                if (!detectHitPointMarks(context, clip, marks))
                {
                    // The clip's own scale is only borrowed; the private one has to be released
                    // here.
                    if (working != own) working->releaseRef();
                    return fail();
                }
                for (size_t k = 0; k < marks.size(); ++k)
                    anchors.push_back(static_cast<double>(marks.positions[k]) + marks.lengths[k]);
            }
            // Tabs added in this loop count as neighbours too, so of two hits 30 frames apart the
            // first one gets the tab. The tab is placed where the present warp already maps the
            // position, so adding it does not change the sound.
            for (double anchor : anchors)
                if (anchor > 0.0 && !nearTab(anchor, kQuantizeTabTolerance))
                    addTab(anchor, working->mapPosition(anchor));

            // Fixed tabs where the event cuts into the clip.
            const double edges[] = {static_cast<double>(firstFrame),
                                    static_cast<double>(firstFrame) + static_cast<double>(frameCount)};
            for (double edge : edges)
            {
                // An edge at the start or end of the clip needs no extra tab, as the scale's end
                // tabs are there.
                if (edge < kQuantizeEdgeEqual || clipFrames - edge < kQuantizeEdgeEqual) continue;
                if (nearTab(edge, kQuantizeEdgeTab)) continue;
                // The warped value is remembered so that the tab can be held at exactly this
                // number later.
                if (PWarpTab* tab = addTab(edge, working->mapPosition(edge))) fixed[tab] = tab->warped;
            }
        }

        // The snap point onto the grid; the clip start follows.
        const double contentSeconds = context->getEventContentStart(event);
        const double clipStart = context->secondsToPpq(contentSeconds);
        const double snapSeconds = context->headPositionToSeconds(event, event->getSnapPosition());
        const double snapTicks = context->secondsToPpq(snapSeconds);
        // The clip start moves by as much as the snap point does. With the start at 970, the snap
        // point at 1000 and a grid place at 960, the new start is 960 - 30 = 930.
        double newClipStart = snap(snapTicks, 0) - (snapTicks - clipStart);
        // A clip cannot start before zero, so another quantize mode is tried when the first result
        // would put it there.
        if (newClipStart < 0.0) newClipStart = snap(snapTicks, 2) - (snapTicks - clipStart);
        if (std::fabs(newClipStart - clipStart) >= kQuantizeSnapTolerance)
        {
            // The move is worked out in seconds from the new tick place, because the same number
            // of ticks can last differently under another tempo.
            const double shift = context->ppqToSeconds(newClipStart) - contentSeconds;
            const double newStart = context->toLocalTime(context->getEventStart(event) + shift);
            quantizeRun(macro, new MSimpleMoveCommand(event, node, newStart));
        }
        else
            newClipStart = clipStart;
        if (handledBefore || !working) continue;
        handledClips.push_back(clip);

        // Built with the new clip start, so tab places are judged where the clip will lie after
        // the move.
        const QuantizeMap map{
            context, newClipStart,      event->getStretchFactor() > 0.0 ? event->getStretchFactor() : 1.0,
            rate,    clip->getDomain(), clip->isMusical()};
        const double eventStart = context->secondsToPpq(context->getEventStart(event)) - clipStart;
        const double eventEnd = context->secondsToPpq(context->getEventEnd(event)) - clipStart;
        const int32 count = working->getTabCount();
        const auto W = [&](int32 k) { return map.warpedTicks(working->getTab(k)->warped); };
        const auto P = [&](int32 k) { return map.positionTicks(working->getTab(k)->position); };
        // The grid lies on the timeline and tabs count from the clip start, so the start is added
        // before snapping and taken off again.
        const auto grid = [&](double ticks) { return snap(newClipStart + ticks, 0) - newClipStart; };

        // The tabs' new musical places; a fixed tab keeps its own.
        std::map<int32, double> target;
        // Entered first so that the removal loop finds a target for these tabs and leaves them in.
        for (const auto& [tab, warped] : fixed)
            target[working->indexOfTab(tab)] = W(working->indexOfTab(tab));
        int32 prev = 0;
        int32 lastMoved = -1;
        double lastTarget = 0.0;
        double lastDistance = 0.0;
        // The two end tabs are left out: they hold the clip's bounds and give each inner tab a
        // neighbour on both sides.
        for (int32 k = 1; k < count - 1; ++k)
        {
            PWarpTab* tab = working->getTab(k);
            if (fixed.count(tab))
            {
                lastTarget = W(k);
                lastDistance = 0.0;
                lastMoved = k;
                prev = k;
                continue;
            }
            const double wk = W(k);
            // Tabs outside the event get no target and so are removed further down, unless they
            // are fixed.
            if (wk <= eventStart)
            {
                prev = k;
                continue;
            }
            if (wk >= eventEnd) break;
            const double q = grid(wk);
            const double distance = std::fabs(q - wk);
            // A neighbour that has been given a new place counts at that place, since the segment
            // will begin there.
            const double prevW = prev == lastMoved ? lastTarget : W(prev);
            // The next tab has not been decided yet, so its grid place stands in for where it will
            // probably end up.
            const double nextQ = grid(W(k + 1));
            const double a = wk - prevW;
            const double b = nextQ - wk;
            const double spanBefore = P(k) - P(prev);
            const double spanAfter = P(k + 1) - P(k);
            // Set after the spans have been read and before the exits below, so a tab that is
            // passed over still serves as the left neighbour of the next one.
            prev = k;
            // A segment without length or source cannot say its stretch.
            if (!(a > 0.0) || !(b > 0.0) || !(spanBefore > 0.0) || !(spanAfter > 0.0)) continue;
            const double r1 = a / spanBefore;
            const double r2 = b / spanAfter;
            // Solves both stretch limits for the tab's place. With the left neighbour at 0, the
            // tab at 500, the next at 960 and both segments unstretched, lower is 166.5 and upper
            // 806.82. A grid place of 480 fits, and one outside the limits leaves the tab without
            // a target.
            const double lower =
                std::max((kQuantizeLeast / r1 - 1.0) * a + wk, (1.0 - kQuantizeMost / r2) * b + wk);
            const double upper =
                std::min((kQuantizeMost / r1 - 1.0) * a + wk, (1.0 - kQuantizeLeast / r2) * b + wk);
            if (!(std::max(eventStart, lower) <= q && q <= std::min(eventEnd, upper))) continue;
            if (lastMoved >= 0 && lastMoved != k && !fixed.count(working->getTab(lastMoved)) &&
                std::fabs(q - lastTarget) < kQuantizeSameTarget)
            {
                // Two hit points for one grid position: the nearer one moves.
                if (lastDistance <= distance) continue;
                if (working->getTab(lastMoved)->warped != tab->warped) target.erase(lastMoved);
            }
            target[k] = q;
            lastTarget = q;
            lastDistance = distance;
            lastMoved = k;
        }

        // Runs backwards because removing a tab shifts the indexes above it, while the targets are
        // stored by index.
        for (int32 k = count - 2; k >= 1; --k)
        {
            PWarpTab* tab = working->getTab(k);
            const auto found = target.find(k);
            // An inner tab without a target is removed, including one that was in the clip's own
            // scale before.
            if (found == target.end())
            {
                if (useOwn)
                    quantizeRun(macro, new PWarpRemoveTabCommand(clip, tab));
                else
                    working->removeTab(tab);
                continue;
            }
            // A fixed tab takes its remembered value instead of one converted to ticks and back,
            // which could differ by rounding.
            const double warped = fixed.count(tab) ? fixed[tab] : map.warpedOf(found->second);
            if (warped == tab->warped) continue;
            if (useOwn)
                quantizeRun(macro, new PWarpMoveTabCommand(clip, tab, tab->position, warped));
            else
                tab->warped = warped;
        }
        // A private scale left with nothing but its end tabs would warp nothing, so it is dropped
        // and the clip stays as it was.
        if (!useOwn)
        {
            if (working->getTabCount() > 2)
                quantizeRun(macro, new PWarpScaleSetCommand(clip, working, "Warpscale"));
            else
                working->releaseRef();
        }
    }

    // Nothing moved and no warp changed, so no undo step is recorded and the answer is 0.
    if (macro->isEmpty())
    {
        macro->releaseRef();
        return done(0);
    }
    // The commands have already been performed, so this just records them. The action may be null
    // here, in which case the step gets no title.
    MCommand::pushPerformedWithAction(macro, action, action ? action->getTitle().text16() : nullptr, root,
                                      true);
    macro->releaseRef();
    return done(1);
}
