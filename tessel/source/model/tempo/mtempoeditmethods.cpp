// Range edits of the tempo and signature tracks. Their events describe the
// time line itself, so an edit keeps the tempo continuous across the cut or
// the gap and keeps signatures on bar lines. Every change is a command for
// the caller's preparer, which runs them as one undo step; in test-only mode
// nothing is prepared and the answer tells whether anything would change.

#include "base/actions/gaction.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmovecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mbarsrecord.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meditunit.h"
#include "model/editing/mtimerangepair.h"
#include "model/root/mroot.h"
#include "model/tempo/minsertdeletebarsdialog.h"
#include "model/tempo/mtempocommands.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/transfer/mtransfertrack.h"

#include <cmath>
#include <vector>

namespace
{

// Distance in ticks up to which two positions count as the same. Range limits come from seconds,
// so they seldom equal an event's position exactly. The tempo track's deleteTime also uses it to
// set two events just either side of a cut.
constexpr double kEditAt = 0.0001;

bool editNear(double a, double b)
{
    return std::fabs(a - b) <= kEditAt;
}

// Editable and neither locked (0x4000) nor kept in place (0x10): the first
// event of either track never moves.
bool isMovable(MEvent* event)
{
    return event && event->isEditable() && !(event->getFlags() & (MEvent::kLocked | MEvent::kNotRemovable));
}

// The events of the context's node, in order, through the given accessor or
// a read accessor of its own; the given one is released.
std::vector<MEvent*> eventsOf(MContext* context, MAccessor* accessor)
{
    // The pointers are gathered first so that callers can walk the events after the accessor is
    // gone. The list holds no references of its own.
    std::vector<MEvent*> events;
    MDataNode* node = context ? context->getContentNode() : nullptr;
    MAccessor* walk = accessor ? accessor : (node ? node->createAccessor(MAccessor::kRead) : nullptr);
    if (!walk) return events;
    walk->first();
    while (MEvent* event = walk->next())
        events.push_back(event);
    // This also drops an accessor passed in by the caller, who must not use it after the call.
    walk->releaseRef();
    return events;
}

MTempoTrackEvent* tempoTrackOf(MContext* context)
{
    MRoot* root = context ? context->getRoot() : nullptr;
    return root ? root->getTempoTrackEvent() : nullptr;
}

MSignatureTrackEvent* signatureTrackOf(MContext* context)
{
    MRoot* root = context ? context->getRoot() : nullptr;
    return root ? root->getSignatureTrackEvent() : nullptr;
}

void insertTempo(MCommandPreparer* preparer, MDataNode* node, double ppq, float bpm, int32 function)
{
    // The preparer is not tested here; callers must have turned away a null one.
    preparer->addCommand(new MInsertCommand(new MTempoEvent(ppq, bpm, function), node));
}

MTempoEvent* editAsTempo(MEvent* event)
{
    // Null and events of another class both give null, so callers can use the result as a filter
    // while they walk.
    return event && event->isA("MTempoEvent") ? static_cast<MTempoEvent*>(event) : nullptr;
}

MTimeSignatureEvent* asSignature(MEvent* event)
{
    return event && event->isA("MTimeSignatureEvent") ? static_cast<MTimeSignatureEvent*>(event) : nullptr;
}

bool sameSignature(const Veltraxon::BarBeatPosition& info, int32 numerator, int32 denominator)
{
    // The two numbers are compared as written: 3/4 and 6/8 differ, although both bars last 1440
    // ticks.
    return info.numerator == numerator && info.denominator == denominator;
}

bool eventNear(const std::vector<MEvent*>& events, double position)
{
    for (MEvent* event : events)
        if (asSignature(event) && editNear(event->getStart(), position)) return true;
    return false;
}

// The bars branch of the signature track's insert: the signatures from the
// record's first bar on are written anew, the new one at the first bar, the
// old one resuming after the new bars, and the later signatures follow by
// the span's length in ticks (e - s, negative when bars shrink).
bool insertBars(MCommandPreparer* preparer, MContext* context, MSignatureTrackEvent* track, double s,
                double e, bool testOnly, const MBarsRecord& bars)
{
    const int32 n = bars.numerator;
    const int32 d = bars.denominator;
    // A signature the track could not hold writes nothing.
    if (n < 1 || d < 1 || d > 1920) return false;
    const double start = track->barToPpq(bars.firstBar, 0, 0.0);
    const double oldEnd = track->barToPpq(bars.endBar, 0, 0.0);
    // The end of the same number of bars in the new signature: two bars of 3/4 end 2 x 3 x 1920 /
    // 4 = 2880 ticks after the start.
    const double newEnd = start + static_cast<double>(((bars.endBar - bars.firstBar) * n * 1920) / d);
    const std::vector<MEvent*> events = eventsOf(context, nullptr);
    // Holds every signature at or after the first bar, in track order. All of them are removed
    // below, and those still wanted come back as shifted copies.
    std::vector<MTimeSignatureEvent*> fromStart;
    for (MEvent* event : events)
        if (MTimeSignatureEvent* signature = asSignature(event))
            if (signature->getStart() >= start || editNear(signature->getStart(), start))
                fromStart.push_back(signature);
    if (testOnly) return !fromStart.empty();

    // What the track holds before anything is removed.
    Veltraxon::BarBeatPosition a;
    Veltraxon::BarBeatPosition c;
    Veltraxon::BarBeatPosition dInfo;
    MTimeSignatureEvent* cGoverning = nullptr;
    if (!track->getBarInfo(s, a) || !track->getBarInfo(start, c, cGoverning) ||
        !track->getBarInfo(oldEnd, dInfo))
        return false;
    // These two answers decide whether an old signature has to be spelled out after the new bars.
    // Where one stands on the line itself, the copying loop below brings it back, and adding
    // another would double it.
    const bool eventAtS = eventNear(events, s);
    const bool eventAtOldEnd = eventNear(events, oldEnd);

    MDataNode* node = context->getContentNode();
    // From the last backwards, so that no removal moves a signature still
    // to be removed.
    for (auto it = fromStart.rbegin(); it != fromStart.rend(); ++it)
        preparer->addCommand(new MRemoveCommand(*it, node));

    // Collects the new signatures in ascending order, first those for the new bars and then the
    // shifted copies.
    std::vector<MTimeSignatureEvent*> made;
    auto add = [&](double position, int32 numerator, int32 denominator)
    {
        // Signature positions are whole ticks, so the position is rounded to the nearest one.
        made.push_back(new MTimeSignatureEvent(static_cast<int64>(std::floor(position + 0.5)),
                                               static_cast<int16>(numerator),
                                               static_cast<int16>(denominator)));
    };
    // Signatures before this position are not written again. In a mode other than the two below,
    // nothing new is added and every removed signature returns, moved by e - s.
    double reinsertFrom = start;
    if (bars.mode == MBarsRecord::kInsert)
    {
        // The new bars match the signature already in force, so a new one is needed only where the
        // old one stood on the line: that one moves behind the new bars, and they would otherwise
        // fall under the signature before it.
        if (sameSignature(a, n, d) && bars.firstBar != 0)
        {
            if (eventAtS) add(start, n, d);
        }
        else
        {
            add(start, n, d);
            // Inserting 3/4 bars in the middle of a 4/4 stretch needs 4/4 again at their end, or
            // the bars after them would turn into 3/4 as well.
            if (!eventAtS && !sameSignature(a, n, d)) add(newEnd, a.numerator, a.denominator);
        }
        reinsertFrom = s;
    }
    else if (bars.mode == MBarsRecord::kReplace)
    {
        // The new signature is written if it differs from the one in force, and also if that one
        // stands at the start, because it is among those removed above.
        if (!sameSignature(c, n, d) || (cGoverning && editNear(cGoverning->getStart(), s))) add(start, n, d);
        if (!eventAtOldEnd && !sameSignature(dInfo, n, d)) add(newEnd, dInfo.numerator, dInfo.denominator);
        // Signatures inside the replaced bars are dropped; copying begins at the old end.
        reinsertFrom = oldEnd;
    }
    for (MTimeSignatureEvent* signature : fromStart)
    {
        if (signature->getStart() < reinsertFrom && !editNear(signature->getStart(), reinsertFrom)) continue;
        // The original goes to a remove command, so a clone carries its values to the new place.
        // When two 4/4 bars from 3840 become 3/4, e - s is -960 and a signature at 7680 returns at
        // 6720.
        auto* copy = static_cast<MTimeSignatureEvent*>(signature->clone());
        copy->setPosition(static_cast<int64>(std::floor(signature->getStart() + (e - s) + 0.5)));
        made.push_back(copy);
    }
    // Going from front to back, each one goes in with no later signature behind it for
    // MSignatureTrackAccessor::insert to shift.
    for (MTimeSignatureEvent* signature : made)
        preparer->addCommand(new MInsertCommand(signature, node));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Tempo track

int32 MTempoTrackEditMethods::interpretCommand(CmObject* /*editor*/, GAction* command, bool /*checkOnly*/)
{
    return command && command->getName() == "Process Tempo" ? 5 : 0;
}

// Moves the movable tempo events after the start back by the inserted length and, where the start
// lies in a ramp, splits that ramp around the gap. In test-only mode it answers true at the first
// event that would move, and a null preparer is accepted.
bool MTempoTrackEditMethods::insertTime(MCommandPreparer* preparer, MContext* context,
                                        const MTimeRangePair& range, bool testOnly,
                                        bool /*keepLocalDistance*/, MAccessor* accessor, int32 /*extra*/,
                                        const MBarsRecord* /*bars*/)
{
    // This comes before the argument checks so that the caller's accessor is released even when
    // the call fails.
    const std::vector<MEvent*> events = eventsOf(context, accessor);
    MTempoTrackEvent* track = tempoTrackOf(context);
    const double startSeconds = range.getSecondsRange().getStart();
    const double endSeconds = startSeconds + range.getSecondsRange().getLength();
    // Written as a negated comparison, this test also turns away a length that is not a number.
    if (!context || !track || !(endSeconds > startSeconds) || (!testOnly && !preparer)) return false;
    const double s = context->secondsToPpq(startSeconds);
    const double e = context->secondsToPpq(endSeconds);
    const double length = e - s;
    MDataNode* node = context->getContentNode();

    MTempoEvent* atStart = nullptr;
    MTempoEvent* firstAfter = nullptr;
    for (MEvent* event : events)
    {
        MTempoEvent* tempo = editAsTempo(event);
        if (!tempo || !isMovable(tempo)) continue;
        // An event at the start stays where it is, so the inserted time runs at its tempo. It does
        // not count as a change in test-only mode.
        if (editNear(tempo->getStart(), s))
        {
            atStart = tempo;
            continue;
        }
        if (tempo->getStart() < s) continue;
        if (testOnly) return true;
        if (!firstAfter) firstAfter = tempo;
        preparer->addCommand(new MMoveInsideCommand(tempo, node, tempo->getStart() + length, 0, -1));
    }
    if (testOnly) return false;
    // A ramp that crosses the start: the inserted time runs at a constant
    // tempo and the ramp resumes after it.
    if (firstAfter && firstAfter->getFunctionValue() == MTempoEvent::kRamp)
    {
        if (!atStart)
        {
            // If a ramp from 100 to 140 has reached 120 at the start, it now ends there at 120, a
            // jump to 120 at the end of the gap holds the tempo in between, and the rest climbs
            // from there to the moved 140.
            const float bpm = track->getTempo(s);
            insertTempo(preparer, node, s, bpm, MTempoEvent::kRamp);
            insertTempo(preparer, node, e, bpm, MTempoEvent::kJump);
        }
        else
        {
            // The ramp begins at this event, so the event moves to the end of the gap and a jump
            // with the same tempo takes its place at the start.
            preparer->addCommand(new MMoveInsideCommand(atStart, node, atStart->getStart() + length, 0, -1));
            insertTempo(preparer, node, s, atStart->getBpm(), MTempoEvent::kJump);
        }
    }
    return true;
}

// Removes the tempo events from the start of the range to its end, moves the later ones forward by
// e - s, and then writes the tempo that holds at the end of the range at the cut.
bool MTempoTrackEditMethods::deleteTime(MCommandPreparer* preparer, MContext* context, double start,
                                        double length, bool testOnly, bool /*keepLocalDistance*/,
                                        MAccessor* accessor, int32 /*extra*/, const MBarsRecord* /*bars*/)
{
    const std::vector<MEvent*> events = eventsOf(context, accessor);
    MTempoTrackEvent* track = tempoTrackOf(context);
    if (!context || !track || !(length > 0.0) || (!testOnly && !preparer)) return false;
    const double s = context->secondsToPpq(start);
    const double e = context->secondsToPpq(start + length);
    MDataNode* node = context->getContentNode();

    MTempoEvent* atStart = nullptr;
    MTempoEvent* atEnd = nullptr;
    MTempoEvent* firstAffected = nullptr;
    for (MEvent* event : events)
    {
        MTempoEvent* tempo = editAsTempo(event);
        if (!tempo || !isMovable(tempo)) continue;
        const double position = tempo->getStart();
        if (position < s && !editNear(position, s)) continue;
        if (testOnly) return true;
        if (!firstAffected) firstAffected = tempo;
        // An event at the end of the range is removed like those inside, but its tempo is kept,
        // because it is the one in force after the cut.
        if (editNear(position, e))
        {
            atEnd = tempo;
            preparer->addCommand(new MRemoveCommand(tempo, node));
        }
        else if (position > e)
        {
            preparer->addCommand(new MMoveInsideCommand(tempo, node, position - (e - s), 0, -1));
        }
        else
        {
            if (editNear(position, s)) atStart = tempo;
            preparer->addCommand(new MRemoveCommand(tempo, node));
        }
    }
    // Nothing to do is no failure: a walk over the tracks goes on.
    if (!firstAffected) return !testOnly;
    // Without an event at the end the track is asked instead, which also gives the value part of
    // the way through a ramp.
    const float endTempo = atEnd ? atEnd->getBpm() : track->getTempo(e);
    // As in insertTime, the first event from the start on shows whether a ramp leads into the cut.
    // Without one, a single jump at the cut is enough.
    if (firstAffected->getFunctionValue() != MTempoEvent::kRamp)
    {
        // The first tempo event never moves or goes away, so a cut at 0 changes its tempo instead
        // of adding a second event on top of it.
        if (editNear(s, 0.0))
        {
            if (MTempoEvent* first = track->eventAt(0))
                preparer->addCommand(new MSetTempoCommand(first, node, endTempo));
        }
        else
        {
            insertTempo(preparer, node, s, endTempo, MTempoEvent::kJump);
        }
    }
    else
    {
        const float startTempo = atStart ? atStart->getBpm() : track->getTempo(s);
        // The ramp has to arrive at its own tempo before the jump to the new one, which takes two
        // events. For a cut at 1920 they stand at 1919.9999 and 1920.0001, far enough apart for
        // editNear to tell them apart.
        insertTempo(preparer, node, s - kEditAt, startTempo, MTempoEvent::kRamp);
        insertTempo(preparer, node, s + kEditAt, endTempo, MTempoEvent::kJump);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Signature track

int32 MSignatureTrackEditMethods::interpretCommand(CmObject* editor, GAction* command, bool checkOnly)
{
    if (!command || command->getName() != "Insert Bars") return 0;
    auto* unit = MEditUnit::fromObject(editor);
    // A check only answers whether the command can run and opens no dialog.
    if (checkOnly) return unit && unit->getAvailability() != 0 ? 1 : 5;
    MRoot* root = unit ? unit->getFirstRoot() : nullptr;
    // Past the check the answer is 5 whether or not there is a signature track to open the dialog
    // for.
    if (!root || !root->getSignatureTrackEvent()) return 5;
    constexpr int32 kRunFlags = 8192;
    auto* dialog = new InsertDeleteBarsDialog(root->getSignatureTrackEvent(), unit);
    dialog->runModal(kRunFlags, u"Process Bars");
    // Drops the reference held since the dialog was made, once runModal has returned.
    dialog->releaseRef();
    return 5;
}

bool MSignatureTrackEditMethods::insertTime(MCommandPreparer* preparer, MContext* context,
                                            const MTimeRangePair& range, bool testOnly,
                                            bool /*keepLocalDistance*/, MAccessor* accessor, int32 /*extra*/,
                                            const MBarsRecord* bars)
{
    // The track walks its own events; an accessor of the caller's is not used.
    if (accessor)
    {
        accessor->releaseRef();
        return false;
    }
    MSignatureTrackEvent* track = signatureTrackOf(context);
    const double startSeconds = range.getSecondsRange().getStart();
    const double endSeconds = startSeconds + range.getSecondsRange().getLength();
    // This branch comes before the length test, because bars that shrink have an end before their
    // start.
    if (bars && context && track && (testOnly || preparer))
        return insertBars(preparer, context, track, context->secondsToPpq(startSeconds),
                          context->secondsToPpq(endSeconds), testOnly, *bars);
    if (!context || !track || !(endSeconds > startSeconds) || (!testOnly && !preparer)) return false;
    Veltraxon::BarBeatPosition a;
    Veltraxon::BarBeatPosition b;
    if (!track->getBarInfo(context->secondsToPpq(startSeconds), a) ||
        !track->getBarInfo(context->secondsToPpq(endSeconds), b))
        return false;
    // Less than a bar inserts nothing.
    if (a.bar == b.bar) return false;
    // The shift counts the bar lines crossed, each bar as long as one at the start. In 4/4 a range
    // from 1900 to 4000 goes from bar 0 to bar 2 and shifts by 3840, although it is shorter than
    // that.
    const int64 shift = (b.bar - a.bar) * signatureBarLength(a.numerator, a.denominator);
    const std::vector<MEvent*> events = eventsOf(context, nullptr);
    // Only the first signature is there, and it never moves. A real run reports success; a test
    // reports that nothing would change.
    if (events.size() < 2) return !testOnly;
    MDataNode* node = context->getContentNode();
    // Index 0 is left out because the first signature stays in place.
    for (size_t i = 1; i < events.size(); ++i)
    {
        MTimeSignatureEvent* signature = asSignature(events[i]);
        if (!signature) continue;
        const double position = signature->getStart();
        // A signature on the line where the start's bar begins governs that bar, so it stays and
        // the inserted bars take it on. Only those after the line move.
        if (position <= static_cast<double>(a.barStart) ||
            editNear(position, static_cast<double>(a.barStart)))
            continue;
        if (testOnly) return true;
        preparer->addCommand(new MShiftCommand(signature, node, position + static_cast<double>(shift)));
    }
    return !testOnly;
}

bool MSignatureTrackEditMethods::deleteTime(MCommandPreparer* preparer, MContext* context, double start,
                                            double length, bool testOnly, bool /*keepLocalDistance*/,
                                            MAccessor* accessor, int32 /*extra*/, const MBarsRecord* bars)
{
    if (accessor)
    {
        accessor->releaseRef();
        return false;
    }
    MSignatureTrackEvent* track = signatureTrackOf(context);
    if (!context || !track || !(length > 0.0) || (!testOnly && !preparer)) return false;
    const double s = context->secondsToPpq(start);
    const double e = context->secondsToPpq(start + length);
    // Replaced bars that shrink: the new signature is written as for an
    // insert, and the later ones move back by the deleted ticks.
    if (bars && bars->mode == MBarsRecord::kReplace)
        return insertBars(preparer, context, track, s, s - (e - s), testOnly, *bars);
    MDataNode* node = context->getContentNode();

    // Signatures from the start up to the end are cut out, those from the end on move, and the
    // last one before the start is remembered because a moved signature may land on it.
    std::vector<MTimeSignatureEvent*> inside;
    std::vector<MTimeSignatureEvent*> after;
    MTimeSignatureEvent* before = nullptr;
    for (MEvent* event : eventsOf(context, nullptr))
    {
        MTimeSignatureEvent* signature = asSignature(event);
        if (!signature) continue;
        const double position = signature->getStart();
        if (position >= s || editNear(position, s))
        {
            if (testOnly) return true;
            (position >= e ? after : inside).push_back(signature);
        }
        else
        {
            before = signature;
        }
    }
    if (testOnly) return false;

    // The range widened or narrowed to the nearest bar lines.
    Veltraxon::BarBeatPosition a;
    Veltraxon::BarBeatPosition b;
    // Both ends are drawn in by 0.001 before they are rounded to whole ticks and then go to the
    // nearest bar line. In 4/4 a range from 1000 to 5700 becomes 1920 to 5760, which is two bars.
    const int64 snappedStart = track->snapToBar(static_cast<int64>(std::floor(s + 0.001 + 0.5)), 0, 0);
    const int64 snappedEnd = track->snapToBar(static_cast<int64>(std::floor(e - 0.001 + 0.5)), 0, 0);
    if (!track->getBarInfo(static_cast<double>(snappedStart), a) ||
        !track->getBarInfo(static_cast<double>(snappedEnd), b))
        return false;

    // The later signatures move by the bars cut out, also when none lies
    // inside the cut; without later signatures nothing moves.
    int64 shift = 0;
    if (!after.empty())
    {
        // The bar lines as they will be once the signatures inside are gone:
        // taken out for the measurement and put back.
        MAccessor* write = inside.empty() ? nullptr : node->createAccessor(MAccessor::kWrite);
        for (MTimeSignatureEvent* signature : inside)
        {
            // The extra reference keeps the signature alive while it is out of the list.
            signature->retain();
            write->remove(signature);
        }
        // Built from the live events, because the published map does not change until the write
        // accessor is destroyed.
        const MSignatureMap map = MSignatureMap::of(*static_cast<MListNode*>(node));
        // Once the signatures inside are gone, their bars take the length of the one before. Bars
        // 1 to 3 under 4/4 then measure 3840 ticks, even if the cut held a 3/4.
        shift = static_cast<int64>(map.barToPpq(b.bar, 0, 0) + 0.5) -
                static_cast<int64>(map.barToPpq(a.bar, 0, 0) + 0.5);
        // Each remove shifted the signatures behind it, so they go back last one first: every
        // insert then reverses its own remove and the positions come out as before. If an insert
        // fails, the reference taken above is given up.
        for (auto it = inside.rbegin(); it != inside.rend(); ++it)
            if (!write->insert(*it)) (*it)->releaseRef();
        // There is no accessor when nothing lay inside the cut; the loops above then have nothing
        // to do.
        if (write) write->releaseRef();
    }
    for (MTimeSignatureEvent* signature : inside)
        preparer->addCommand(new MRemoveCommand(signature, node));

    // Tells whether a signature has to be written at the cut. It stays true when no later
    // signatures follow or the shift is 0.
    bool keep = true;
    if (!after.empty() && shift >= 1)
    {
        // The first later signature would land on the one before the cut. The earlier one gives
        // way, and the moved one already supplies the signature at that place.
        if (before && editNear(before->getStart(), after.front()->getStart() - static_cast<double>(shift)))
        {
            keep = false;
            preparer->addCommand(new MRemoveCommand(before, node));
        }
        else
        {
            // A later signature that starts right at the end of the range moves up to the cut
            // itself, so no other is needed there.
            keep = !editNear(e, after.front()->getStart());
        }
        for (MTimeSignatureEvent* signature : after)
            preparer->addCommand(new MMoveInsideCommand(
                signature, node, signature->getStart() - static_cast<double>(shift), 0, -1));
    }
    // The signature in force at the end of the cut goes on after it.
    if (!inside.empty() && keep)
        preparer->addCommand(
            new MInsertCommand(new MTimeSignatureEvent(a.barStart, b.numerator, b.denominator), node));
    return true;
}

bool MSignatureTrackEditMethods::deleteRange(MCommandPreparer* preparer, MContext* context, double start,
                                             double length, bool testOnly, MAccessor* accessor,
                                             bool /*force*/)
{
    if (accessor)
    {
        accessor->releaseRef();
        return false;
    }
    if (!context || !(length > 0.0) || (!testOnly && !preparer)) return false;
    const double s = context->secondsToPpq(start);
    const double e = context->secondsToPpq(start + length);
    MDataNode* node = context->getContentNode();
    // Unlike deleteTime, a real run that removes nothing answers false.
    bool any = false;
    for (MEvent* event : eventsOf(context, nullptr))
    {
        MTimeSignatureEvent* signature = asSignature(event);
        if (!signature) continue;
        const double position = signature->getStart();
        // Both ends of the range are included, and a signature at 0 is spared so that the track
        // keeps its first one. The later signatures are not moved by commands of this method.
        if ((position < s && !editNear(position, s)) || position > e || editNear(position, 0.0)) continue;
        if (testOnly) return true;
        preparer->addCommand(new MRemoveCommand(signature, node));
        any = true;
    }
    return any;
}

// ----- Copy and paste of the tempo track -----

MTransferTrack* MTempoTrackEditMethods::createTransfer(MContext* context, double start, double length,
                                                       int32 flags, int32 /*depthMode*/,
                                                       MTransferGroupMap* /*groupMap*/)
{
    MTempoTrackEvent* track = tempoTrackOf(context);
    if (!context || !track) return nullptr;
    constexpr double kCopyAt = 0.001;
    const double s = context->secondsToPpq(start);
    const double e = context->secondsToPpq(start + length);
    std::vector<MTempoEvent*> taken;
    bool atStart = false;
    for (MEvent* event : eventsOf(context, nullptr))
    {
        MTempoEvent* tempo = editAsTempo(event);
        if (!tempo) continue;
        const double position = tempo->getStart();
        // The range takes in its start but not its end: a tempo event at the end belongs to what
        // follows. The tolerance works at both limits, so an event 0.0005 ticks before the start
        // is taken and one 0.0005 before the end is not.
        const bool fromStart = position >= s || std::fabs(position - s) <= kCopyAt;
        const bool beforeEnd = position < e && std::fabs(position - e) > kCopyAt;
        if (!fromStart || !beforeEnd) continue;
        if (std::fabs(position - s) <= kCopyAt) atStart = true;
        taken.push_back(tempo);
    }
    auto* transfer = new MTransferTrack(context, 0, (flags & kTransferNoTrackCopy) == 0);
    // A copy that starts between events carries the tempo in force there.
    if (!atStart) transfer->addEvent(new MTempoEvent(0.0, track->getTempo(s), MTempoEvent::kJump));
    for (MTempoEvent* tempo : taken)
    {
        auto* copy = static_cast<MTempoEvent*>(tempo->clone());
        // An event at 4800 in a range from 3840 is stored at 960; insertTransfer adds the target's
        // start again.
        copy->setStart(tempo->getStart() - s);
        // The copy drops the original's position lock, since a paste gives it a new place.
        copy->setLockFlag(MEvent::kPositionLocked, false);
        transfer->addEvent(copy);
    }
    return transfer;
}

bool MTempoTrackEditMethods::insertTransfer(MCommandPreparer* preparer, MContext* context, CmObject* transfer,
                                            const MTimeRangePair& range, int32 flags, int32 /*depthMode*/,
                                            MTransferGroupMap* /*groupMap*/)
{
    if (flags & kPasteAutomationOnly) return false;
    MTempoTrackEvent* tempoTrack = tempoTrackOf(context);
    if (!preparer || !tempoTrack || !transfer || !transfer->isA("MTransferTrack")) return false;
    constexpr double kPasteAt = 0.001;
    const double s = range.getPpqRange().getStart();
    const double e = s + range.getPpqRange().getLength();
    MDataNode* node = context->getContentNode();
    // Read before any command is prepared, so it is the tempo of the track as it stood before the
    // paste.
    const float tempoAtEnd = tempoTrack->getTempo(e);

    std::vector<MTempoEvent*> clones;
    auto* track = static_cast<MTransferTrack*>(transfer);
    for (MEvent* event = track->getFirstEvent(); event; event = static_cast<MEvent*>(event->getNext()))
        if (MTempoEvent* tempo = editAsTempo(event))
            clones.push_back(static_cast<MTempoEvent*>(tempo->clone()));

    // Set by an event already at the end when the span is overwritten, or by a pasted one that
    // lands there. Only without either is a jump added at the end.
    bool endCovered = false;
    for (MEvent* event : eventsOf(context, nullptr))
    {
        MTempoEvent* tempo = editAsTempo(event);
        if (!tempo) continue;
        const double position = tempo->getStart();
        const bool atStart = std::fabs(position - s) <= kPasteAt;
        // When time is inserted, the movable events from the start on make room by the length of
        // the span, and nothing is removed. Otherwise the events from the start up to the end are
        // removed.
        if (flags & kPasteInsertTime)
        {
            if ((position >= s || atStart) && isMovable(tempo))
                preparer->addCommand(new MMoveInsideCommand(tempo, node, position + (e - s), 0, -1));
            continue;
        }
        // The events come in track order, so nothing after this one can lie in the span.
        if (position > e && std::fabs(position - e) > kPasteAt) break;
        if (std::fabs(position - e) <= kPasteAt)
        {
            endCovered = true;
            continue;
        }
        if (position > s || atStart) preparer->addCommand(new MRemoveCommand(tempo, node));
    }
    for (MTempoEvent* clone : clones)
    {
        clone->setStart(clone->getStart() + s);
        if (std::fabs(clone->getStart() - e) <= kPasteAt) endCovered = true;
        // A clone that lands at 0 becomes the first event of the track, which must not be
        // removable.
        if (std::fabs(clone->getStart()) <= kPasteAt) clone->setRemovable(false);
        preparer->addCommand(new MInsertCommand(clone, node));
    }
    // The old tempo resumes at the end with a jump.
    if (!endCovered) insertTempo(preparer, node, e, tempoAtEnd, MTempoEvent::kJump);
    return true;
}

// ----- Copy and paste of the signature track -----

MTransferTrack* MSignatureTrackEditMethods::createTransfer(MContext* context, double start, double length,
                                                           int32 flags, int32 /*depthMode*/,
                                                           MTransferGroupMap* /*groupMap*/)
{
    MSignatureTrackEvent* track = signatureTrackOf(context);
    if (!context || !track) return nullptr;
    constexpr double kCopyAt = 0.001;
    const double s = context->secondsToPpq(start);
    const double e = context->secondsToPpq(start + length);
    std::vector<MTimeSignatureEvent*> taken;
    bool atStart = false;
    for (MEvent* event : eventsOf(context, nullptr))
    {
        MTimeSignatureEvent* signature = asSignature(event);
        if (!signature) continue;
        const double position = signature->getStart();
        const bool fromStart = position >= s || std::fabs(position - s) <= kCopyAt;
        // A signature exactly at the end is taken too, unlike in the copy of the tempo track.
        if (!fromStart || position > e) continue;
        if (std::fabs(position - s) <= kCopyAt) atStart = true;
        taken.push_back(signature);
    }
    auto* transfer = new MTransferTrack(context, 0, (flags & kTransferNoTrackCopy) == 0);
    // A copy that starts inside a bar carries the signature in force there.
    Veltraxon::BarBeatPosition info;
    MTimeSignatureEvent* governing = nullptr;
    // The governing signature is cloned whole and placed at 0, the start of the copy. On an empty
    // track getBarInfo finds none and nothing is carried.
    if (!atStart && track->getBarInfo(s, info, governing) && governing)
    {
        auto* copy = static_cast<MTimeSignatureEvent*>(governing->clone());
        copy->setPosition(0);
        copy->setLockFlag(MEvent::kPositionLocked, false);
        transfer->addEvent(copy);
    }
    for (MTimeSignatureEvent* signature : taken)
    {
        auto* copy = static_cast<MTimeSignatureEvent*>(signature->clone());
        copy->setStart(signature->getStart() - s);
        copy->setLockFlag(MEvent::kPositionLocked, false);
        transfer->addEvent(copy);
    }
    return transfer;
}

bool MSignatureTrackEditMethods::insertTransfer(MCommandPreparer* preparer, MContext* context,
                                                CmObject* transfer, const MTimeRangePair& range, int32 flags,
                                                int32 /*depthMode*/, MTransferGroupMap* /*groupMap*/)
{
    if (flags & kPasteAutomationOnly) return false;
    MSignatureTrackEvent* track = signatureTrackOf(context);
    if (!preparer || !track || !transfer || !transfer->isA("MTransferTrack")) return false;
    constexpr double kPasteAt = 0.001;
    // The span snaps to the nearest bar lines.
    const double s = static_cast<double>(
        track->snapToBar(static_cast<int64>(std::floor(range.getPpqRange().getStart() + 0.5)), 0, 0));
    // Each end snaps on its own, so the span can change its length. In 4/4 a range from 1000 to
    // 4000 becomes 1920 to 3840, and one from 1000 to 1100 shrinks to nothing at 1920.
    const double e = static_cast<double>(
        track->snapToBar(static_cast<int64>(std::floor(range.getPpqRange().getStart() +
                                                       range.getPpqRange().getLength() + 0.5)),
                         0, 0));
    MDataNode* node = context->getContentNode();

    std::vector<MTimeSignatureEvent*> clones;
    auto* source = static_cast<MTransferTrack*>(transfer);
    for (MEvent* event = source->getFirstEvent(); event; event = static_cast<MEvent*>(event->getNext()))
        if (MTimeSignatureEvent* signature = asSignature(event))
            clones.push_back(static_cast<MTimeSignatureEvent*>(signature->clone()));

    const std::vector<MEvent*> existing = eventsOf(context, nullptr);
    // The first signature is left out here; only a clone that lands at 0 replaces it, in the last
    // loop.
    for (size_t i = 1; i < existing.size(); ++i)
    {
        MTimeSignatureEvent* signature = asSignature(existing[i]);
        if (!signature) continue;
        const double position = signature->getStart();
        const bool fromStart = position >= s || std::fabs(position - s) <= kPasteAt;
        if (flags & kPasteInsertTime)
        {
            if (fromStart)
                preparer->addCommand(new MMoveInsideCommand(signature, node, position + (e - s), 0, -1));
            continue;
        }
        // A signature at the end itself is still removed, in line with createTransfer, which also
        // copies one that stands there.
        if (position > e) break;
        if (fromStart) preparer->addCommand(new MRemoveCommand(signature, node));
    }
    for (MTimeSignatureEvent* clone : clones)
    {
        clone->setStart(clone->getStart() + s);
        if (std::fabs(clone->getStart()) <= kPasteAt)
        {
            // The clone takes the place of the track's first signature.
            clone->setRemovable(false);
            // The loop above never touches index 0, so the first signature is not removed twice.
            if (!existing.empty()) preparer->addCommand(new MRemoveCommand(existing.front(), node));
        }
        preparer->addCommand(new MInsertCommand(clone, node));
    }
    return true;
}
