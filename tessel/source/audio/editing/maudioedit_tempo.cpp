// "Set Tempo From Event": the project tempo over each selected event's span
// becomes the tempo of the event's clip. A fixed project tempo is set; on
// the tempo track tempo events go in at each span's start and the old tempo
// resumes at its end. Spans that overlap with different tempi and spans
// that reach into tempo ramps are refused before anything changes.

#include "audio/editing/maudioeditinterpreter.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "gui/dialogs/ualert.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempocommands.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtempotracknode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

const char16* const kTempoOverlapMessage =
    u"Cannot set tempo! Overlapping events with different tempo selected.";
const char16* const kTempoRampMessage =
    u"Cannot set tempo! One or more event falls into region where tempo is ramped.";
const char16* const kTempoNotNecessary = u"No Tempo Change necessary!";
const char16* const kTempoFixedQuestion = u"Set fixed project tempo from first event?";
const char16* const kTempoGlobalQuestion = u"Set global project tempo?";
const char16* const kTempoTitle = u"Set Tempo From Event";
// In BPM: a fixed tempo nearer than this to the clip's counts as the same.
constexpr double kTempoFixedTolerance = 0.0001;
constexpr double kTempoChangeTolerance = 0.001;
// In seconds. The tempo after a span is read this far past its end, so that a tempo event exactly
// on the end already counts.
constexpr double kTempoAfterEnd = 0.0001;
constexpr double kTempoTicksPerQuarter = 480.0;

// A stretch of project time, in seconds, that is to run at one tempo. The tempo at its end is read
// from the map before anything changes, because the removals may delete the event that set it.
struct TempoSpan
{
    double start;
    double tempo;
    double end;
    double tempoAtEnd;
};

struct TempoCandidate
{
    double start;
    double end;
    double tempo;
};

// Start and end are in seconds, taken through each event's context. An event without a clip gets
// tempo 0, which setTempoFromEvents skips, and an empty list means there is nothing to work on.
std::vector<TempoCandidate> tempoCandidatesOf(MEditUnit* unit)
{
    std::vector<TempoCandidate> out;
    // A unit that shows one clip (the sample editor): every event that plays it.
    MContext* first = unit->getFirstContext();
    MDataNode* shown = first ? first->getContentNode() : nullptr;
    if (unit->getSelectionKind() == MEditUnit::kEventSelection && shown && shown->isA("PAudioClip"))
    {
        auto* clip = static_cast<PAudioClip*>(shown);
        const double tempo = clip->getMusicalTempo();
        const CmLinkedList& users = clip->getUsers();
        for (int32 i = 0; i < users.count(); ++i)
        {
            CmObject* user = users.at(i);
            if (!user || !user->isA("MAudioEvent")) continue;
            auto* event = static_cast<MAudioEvent*>(user);
            MDataNode* parent = event->getParentNode();
            MContext* context = parent ? MContext::createContext(parent) : nullptr;
            // A node outside the project's track tree counts in its own root's time.
            if (!context && parent && parent->getRoot()) context = new MContext(parent->getRoot(), parent);
            if (!context) continue;
            out.push_back({context->getEventStart(event), context->getEventEnd(event), tempo});
            // Each context was created for this one event, so it is released once its times are
            // read.
            context->releaseRef();
        }
        // The clip's users come in no given time order, while the overlap checks compare each
        // candidate only with what came before it.
        std::sort(out.begin(), out.end(),
                  [](const TempoCandidate& a, const TempoCandidate& b) { return a.start < b.start; });
        return out;
    }
    MAudioEditInterpreter::Candidates candidates;
    if (!MAudioEditInterpreter::collectAudioEvents(unit, candidates, false,
                                                   MAudioEditInterpreter::kEventSelectionOnly))
        return out;
    for (const auto& [event, context] : candidates.pairs)
    {
        PAudioClip* clip = static_cast<MAudioEvent*>(event)->getAudioClip();
        out.push_back({context->getEventStart(event), context->getEventEnd(event),
                       clip ? clip->getMusicalTempo() : 0.0});
    }
    return out;
}

// The index of the last tempo event at or before the ticks; -1 for none.
int32 tempoIndexAtOrBefore(MTempoTrackEvent* track, double ticks)
{
    // The scan stops at the first later event, so it relies on the track being in ascending order.
    // With events at 0, 960 and 1920, ticks of 1000 give index 1; of several events on the same
    // tick the last one wins.
    int32 found = -1;
    for (int32 i = 0, n = track->countEvents(); i < n && track->eventAt(i)->getStart() <= ticks; ++i)
        found = i;
    return found;
}

} // namespace

// Works in stages: candidates are checked and merged into spans, the simple cases set one tempo
// and return, and otherwise old tempo events are removed before the new ones go in. The refusals
// come before the first command, so a refused call leaves the map alone. In check mode the result
// only tells whether the command is offered, with no message or question shown.
bool MAudioEditInterpreter::setTempoFromEvents(MEditUnit* unit, GAction* action, bool checkOnly)
{
    MRoot* root = unit ? unit->getFirstRoot() : nullptr;
    MTempoTrackEvent* track = root ? root->getTempoTrackEvent() : nullptr;
    if (!track) return false;
    const std::vector<TempoCandidate> candidates = tempoCandidatesOf(unit);
    if (candidates.empty()) return false;
    const bool fixed = track->isRehearsalMode();
    const double fixedTempo = track->getRehearsalTempo();

    if (checkOnly)
    {
        bool any = false;
        double tempo = 0.0;
        double end = 0.0;
        for (const TempoCandidate& candidate : candidates)
        {
            if (candidate.tempo == 0.0) continue;
            if (!any)
            {
                // With a fixed tempo only the first usable candidate is compared, since its tempo
                // is the one that would be set.
                if (fixed && std::fabs(fixedTempo - candidate.tempo) < kTempoFixedTolerance) return false;
                any = true;
            }
            else if (end >= candidate.start && candidate.tempo == tempo)
            {
                end = candidate.end;
                continue;
            }
            else if (end > candidate.start && candidate.tempo != tempo)
                return false;
            // A new run starts here, for the first candidate or for one that begins at or after
            // the end of the run before.
            tempo = candidate.tempo;
            end = candidate.end;
        }
        return any;
    }

    std::vector<TempoSpan> spans;
    bool havePrevious = false;
    TempoSpan previous{};
    for (const TempoCandidate& candidate : candidates)
    {
        const double t = candidate.tempo;
        if (t == 0.0) continue;
        const double s = candidate.start;
        const double e = candidate.end;
        // For an event that ends at 8.0 s the map is read at 8.0001 s.
        const double tempoAtEnd = track->getTempoAtTime(e + kTempoAfterEnd);
        // Only a real overlap is refused: a span that ends at 4.0 s may be followed by another
        // tempo that starts at 4.0 s.
        if (havePrevious && previous.end > s && previous.tempo != t)
        {
            UAlert::showMessage(kTempoOverlapMessage);
            return false;
        }
        bool needsChange = false;
        if (fixed)
            needsChange = std::fabs(fixedTempo - t) >= kTempoFixedTolerance;
        else
        {
            const int32 count = track->countEvents();
            // Starts at the tempo event already in force at the span's start, since its tempo
            // counts although it lies earlier. With none before the start, the search begins at
            // the first event.
            int32 index = std::max(tempoIndexAtOrBefore(track, track->secondsToPpq(s)), 0);
            for (; index < count; ++index)
            {
                MTempoEvent* change = track->eventAt(index);
                const double at = change->getStartTime();
                if (at > e) break;
                // A ramp event ahead of the start is let through, while one inside the span is
                // refused, as is the first one beyond its end further down. This fits a ramp that
                // runs up to its event.
                if (change->getFunctionValue() == MTempoEvent::kRamp && at >= s)
                {
                    UAlert::showMessage(kTempoRampMessage);
                    return false;
                }
                // An event exactly on the end does not count, because its tempo starts where the
                // span stops.
                if (at < e && std::fabs(change->getBpm() - t) >= kTempoChangeTolerance) needsChange = true;
            }
            // The index is now that of the first event past the end, or the event count, for which
            // the lookup has to give null.
            if (MTempoEvent* after = track->eventAt(index);
                after && after->getFunctionValue() == MTempoEvent::kRamp)
            {
                UAlert::showMessage(kTempoRampMessage);
                return false;
            }
        }
        // A candidate that touches or overlaps the last span at the same tempo extends it: 0 to 4
        // s and 4 to 8 s at 120 BPM become one span from 0 to 8 s. The tempo to resume is then
        // read again behind the new end.
        if (!spans.empty() && spans.back().end >= s && spans.back().tempo == t)
        {
            spans.back().end = std::max(spans.back().end, e);
            spans.back().tempoAtEnd = track->getTempoAtTime(spans.back().end + kTempoAfterEnd);
        }
        else if (needsChange)
            spans.push_back({s, t, e, tempoAtEnd});
        // Kept for candidates that need no change as well, so that the overlap check also sees
        // those.
        previous = {s, t, e, tempoAtEnd};
        havePrevious = true;
    }
    if (spans.empty())
    {
        UAlert::showMessage(kTempoNotNecessary);
        return false;
    }

    if (fixed)
    {
        // The question comes up only for several spans; a single one is set without asking. Any
        // answer but Yes goes on to the tempo events below.
        if (spans.size() == 1 || UAlert::ask(kTempoFixedQuestion, u"Yes", u"No") == 1)
        {
            track->setRehearsalTempo(static_cast<float>(spans.front().tempo));
            return true;
        }
    }
    MTempoTrackNode* node = track->getTempoNode();
    // Offered only while the map has no tempo changes: setting the first event's tempo then
    // changes the whole project.
    if (spans.size() == 1 && !track->hasTempoChanges() &&
        UAlert::ask(kTempoGlobalQuestion, u"Yes", u"No") == 1)
    {
        MTempoEvent* first = track->eventAt(0);
        if (!first) return false;
        MCommandPreparer global(root, nullptr, false);
        global.addCommand(new MSetTempoCommand(first, node, static_cast<float>(spans.front().tempo)));
        if (action)
            global.commitWithAction(action, kTempoTitle);
        else
            global.commit(kTempoTitle);
        return true;
    }

    // The tempo events that the span's tempo would put inside the span go,
    // measured from where the span starts in the map as it is.
    MCommandPreparer removals(root, nullptr, false);
    for (const TempoSpan& span : spans)
    {
        const double startTicks = span.start <= 0.0 ? 0.0 : track->secondsToPpq(span.start);
        // Commands are only collected here and committed after the loops, so the indices and the
        // start ticks stay those of the untouched map.
        for (int32 index = 0, count = track->countEvents(); index < count; ++index)
        {
            MTempoEvent* change = track->eventAt(index);
            // Gives the time the event would have if the span's tempo ran from the span's start.
            // An event 960 ticks after a start at 2 s lands, at 120 BPM, at 2 + 960 * 60 / (480 *
            // 120) = 3 s, and is removed if the span lasts until 3 s or longer.
            const double at =
                (change->getStart() - startTicks) * 60.0 / (kTempoTicksPerQuarter * span.tempo) + span.start;
            if (at >= span.start && at <= span.end) removals.addCommand(new MRemoveCommand(change, node));
        }
    }
    MMacroCommand* macro = nullptr;
    const bool removed = !removals.isEmpty();
    if (removed)
    {
        if (action)
            removals.commitWithAction(action, kTempoTitle);
        else
            removals.commit(kTempoTitle);
        // The macro is taken from the action only if it is one and has been performed; otherwise
        // the insertions get a macro of their own.
        CmObject* held = action ? action->getObject(MCommand::kCommandKey) : nullptr;
        if (held && held->isTypeOf("MMacroCommand") &&
            static_cast<MMacroCommand*>(held)->getState() == MCommand::kCommandDone)
            macro = static_cast<MMacroCommand*>(held);
    }

    // The insertions are performed one by one, so that each span's positions
    // are read from the map the spans before it made; they join the removals'
    // step where the action holds it, else they are recorded as one step.
    MMacroCommand* own = macro ? nullptr : new MMacroCommand;
    // Exactly one of the two macros is set. A command for the own macro is performed before it is
    // added, which is why that macro is later pushed as already performed.
    const auto perform = [&](MCommand* command)
    {
        if (macro)
            macro->addPerformed(command);
        else
        {
            MCommand::perform(command);
            own->add(command);
        }
    };
    const auto tempoEventAt = [&](double ticks) -> MTempoEvent*
    {
        // Converting seconds to ticks can be off by a tiny amount, so the search begins slightly
        // late and the hit is then checked for distance: for 1920, an event at 1920.00005 is
        // found, while one at 960 is turned down.
        const int32 index = tempoIndexAtOrBefore(track, ticks + 0.0001);
        MTempoEvent* found = index >= 0 ? track->eventAt(index) : nullptr;
        return found && std::fabs(found->getStart() - ticks) <= 0.0001 ? found : nullptr;
    };
    for (const TempoSpan& span : spans)
    {
        const double at = span.start <= 0.0 ? 0.0 : track->secondsToPpq(span.start);
        // No event is needed where the map already has this tempo at the start.
        if (std::fabs(track->getTempo(at) - span.tempo) >= kTempoChangeTolerance)
        {
            // Also where the span before ended exactly here: its resuming
            // event takes this span's tempo.
            if (MTempoEvent* existing = tempoEventAt(at))
                perform(new MSetTempoCommand(existing, node, static_cast<float>(span.tempo)));
            else
                perform(new MInsertCommand(
                    new MTempoEvent(at, static_cast<float>(span.tempo), MTempoEvent::kJump), node));
        }
        // When the tempo behind the span equals its own there is nothing to resume.
        if (std::fabs(span.tempoAtEnd - span.tempo) >= kTempoChangeTolerance)
        {
            // Has to be read after the start event is in place, since the span's new tempo decides
            // on which tick its end falls. A span from 2 to 6 s at 120 BPM that starts on tick
            // 1920 ends 8 quarters later, on tick 5760.
            const double endTicks = track->secondsToPpq(span.end);
            if (MTempoEvent* existing = tempoEventAt(endTicks))
                perform(new MSetTempoCommand(existing, node, static_cast<float>(span.tempoAtEnd)));
            else
                perform(new MInsertCommand(
                    new MTempoEvent(endTicks, static_cast<float>(span.tempoAtEnd), MTempoEvent::kJump),
                    node));
        }
    }
    if (own)
    {
        // Nothing was performed, so no empty step is recorded.
        if (own->isEmpty())
            own->releaseRef();
        else
        {
            // The action is passed on only if the removals have not been committed with it
            // already.
            if (action && !removed)
                MCommand::pushPerformedWithAction(own, action, kTempoTitle, root, true);
            else
                MCommand::pushPerformed(own, kTempoTitle, root, true);
            own->releaseRef();
        }
    }
    return true;
}
