// Changed offsets: when the project's timecode offset or bar offset changed,
// the user may keep the content at its timecode or at its bar positions. The
// content moves in one undoable action whose last command changes the
// offsets themselves, so that undo puts both back together.

#include "app/project/mdisplayoffsetcommand.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "model/commands/mmovecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/time/ttime.h"

#include <vector>

namespace
{

// In each question of shiftForOffsets the first button counts as 1. Any other answer to this one
// leaves the content where it is, while applySetup still hands the new offset to the transport
// afterwards.
const UTranslatedString kOffsetsBarQuestion(
    u"You have modified the bar offset! Do you want to keep the project content at its bar positions?");
const UTranslatedString kOffsetsTimecodeQuestion(u"You have modified the timecode offset. Do you want keep "
                                                 u"the project content at its timecode positions?");
const UTranslatedString
    kOffsetsMasterWarning(u"The master track can not be shifted with this operation. Do you want to go on?");
const UTranslatedString kOffsetsBothQuestion(u"You have modified the bar offset as well as the timecode "
                                             u"offset! Do you want to keep the project content at "
                                             u"its timecode positions or its bar positions?");
const UTranslatedString
    kOffsetsAbort(u"Shifting must be aborted, because the master track would be shifted into the negative!");
const UTranslatedString kOffsetsYes(u"Yes");
const UTranslatedString kOffsetsNo(u"No");
const UTranslatedString kOffsetsGoOn(u"Go on");
const UTranslatedString kOffsetsTimecode(u"Timecode positions");
const UTranslatedString kOffsetsBar(u"Bar positions");
const UTranslatedString kOffsetsNeither(u"Neither");
const UTranslatedString kOffsetsDescription(u"Modify project offset");

// An event with either of these two bits set is left out of each shift; offsetsMovable tests both
// with one mask.
constexpr uint32 kOffsetsFixedFlags = 0x10 | 0x4000;

// A null track or a track without a child node counts as 0 events, so the caller needs no test of
// its own.
int32 offsetsEventCount(MEvent* track)
{
    MDataNode* node = track ? track->getChildNode() : nullptr;
    return node ? node->count() : 0;
}

bool offsetsMovable(MEvent* event)
{
    return event && event->isEditable() && (event->getFlags() & kOffsetsFixedFlags) == 0;
}

// The movable events of a track's node, in order.
std::vector<MEvent*> offsetsMovableEvents(MEvent* track)
{
    // The events are gathered before the caller changes or moves one, so its loop does not depend
    // on indices in the node. The pointers are borrowed from the node and are only good while the
    // track lives.
    std::vector<MEvent*> events;
    MDataNode* node = track->getChildNode();
    for (int32 i = 0; node && i < node->count(); ++i)
        if (MEvent* event = node->eventAt(i); offsetsMovable(event)) events.push_back(event);
    return events;
}

} // namespace

// Both deltas are the old value minus the new one, which is also the way the content has to move.
// If the project began at 0 s and now begins at 10 s, timeDelta is -10: an event at 15 s goes to 5
// s and still reads 10 + 5 = 15 s. The caller must work out the deltas before it gives the new
// offsets to the transport.
void PArrangement::shiftForOffsets(double timeDelta, int32 barDelta)
{
    if (!root || !setup) return;
    MEvent* tempo = root->getTempoTrackEvent();
    MEvent* signature = root->getSignatureTrackEvent();
    CmLinkedList collected;
    collected.ownership = 0;
    root->collectTracks(collected, true, true);
    std::vector<MEvent*> tracks;
    bool masterHasEvents = false;
    bool contentHasEvents = false;
    for (int32 i = 0; i < collected.count(); ++i)
    {
        auto* track = static_cast<MEvent*>(collected.at(i));
        if (track->isA("MFolderTrack")) continue;
        tracks.push_back(track);
        // The tempo and signature tracks count as filled only from their second event on, other
        // tracks from their first. A project with one tempo event, one signature and otherwise
        // empty tracks is therefore left without a question.
        if (track == tempo || track == signature)
            masterHasEvents = masterHasEvents || offsetsEventCount(track) > 1;
        else
            contentHasEvents = contentHasEvents || offsetsEventCount(track) > 0;
    }
    if (!masterHasEvents && !contentHasEvents) return;

    bool timecodeShift = false;
    // With both deltas at zero the short-circuit returns before a question is shown. The
    // comparison is exact, so even a tiny time difference counts as a changed timecode offset.
    if (timeDelta == 0.0)
    {
        if (barDelta == 0 ||
            UAlert::ask(kOffsetsBarQuestion.getText(), kOffsetsYes.getText(), kOffsetsNo.getText()) != 1)
            return;
    }
    else if (barDelta == 0)
    {
        if (UAlert::ask(kOffsetsTimecodeQuestion.getText(), kOffsetsYes.getText(), kOffsetsNo.getText()) != 1)
            return;
        // The timecode branch below passes over the tempo and signature tracks, so the content
        // will move against them. The user has to agree to that when those tracks hold more than
        // their first event.
        if (masterHasEvents &&
            UAlert::ask(kOffsetsMasterWarning.getText(), kOffsetsGoOn.getText(), kOffsetsNo.getText()) != 1)
            return;
        timecodeShift = true;
    }
    else
    {
        const int32 answer = UAlert::ask(kOffsetsBothQuestion.getText(), kOffsetsTimecode.getText(),
                                         kOffsetsBar.getText(), kOffsetsNeither.getText());
        // The third button and any unexpected answer both end here, with nothing moved.
        if (answer != 1 && answer != 2) return;
        timecodeShift = answer == 1;
    }

    MCommandPreparer preparer(root, nullptr, false);
    if (timecodeShift)
    {
        // The offset command is added only after at least one event command, so an action never
        // holds the offset change alone.
        bool added = false;
        for (MEvent* track : tracks)
        {
            if (track == tempo || track == signature) continue;
            MEditContext* context = root->contextFor(track);
            if (!context) continue;
            for (MEvent* event : offsetsMovableEvents(track))
            {
                // The delta is in seconds and is added to the event's start as the context reports
                // it; only the sum is converted to the local time that the command takes.
                const double start = context->toLocalTime(context->getEventStart(event) + timeDelta);
                preparer.addCommand(new MShiftCommand(event, event->getParentNode(), start));
                added = true;
            }
            context->releaseRef();
        }
        if (added)
            preparer.addCommand(new MDisplayOffsetCommand(root, setup, setup->start, setup->displayOffset));
    }
    else
    {
        MTempoTrackEvent* tempoTrack = root->getTempoTrackEvent();
        MSignatureTrackEvent* signatureTrack = root->getSignatureTrackEvent();
        const MSignatureTrackEvent::SignatureAt first =
            signatureTrack ? signatureTrack->getSignatureAt(0.0) : MSignatureTrackEvent::SignatureAt();
        // A whole note has 1920 ticks: 4/4 gives 1920 / 4 * 4 = 1920 and 6/8 gives 1920 / 8 * 6 =
        // 1440. The signature at position 0 sets the bar length for the whole shift, so in 3/4 a
        // barDelta of -2 moves everything by -2880 ticks, whatever signatures follow later. A zero
        // denominator falls back to a 4/4 bar.
        const int32 ticksPerBar = first.denominator != 0 ? 1920 / first.denominator * first.numerator : 1920;
        const double musicalDelta = static_cast<double>(ticksPerBar) * barDelta;

        // The tempo map as it will be once the tempo events moved: times
        // outside the musical domain keep their bar positions through it.
        MEvent* shiftedTempo = tempoTrack ? tempoTrack->duplicate(0) : nullptr;
        // The starts are changed directly on the duplicate, outside the undoable action. The
        // project's own tempo track moves only through the commands below.
        if (shiftedTempo)
            for (MEvent* event : offsetsMovableEvents(shiftedTempo))
                event->setStart(event->getStart() + musicalDelta);
        // This domain works on the duplicate, which is why the duplicate is released only after
        // the last conversion in the track loop.
        const TTimeDomain shifted(
            shiftedTempo ? static_cast<Veltraxon::ITempoTrack*>(static_cast<MTempoTrackEvent*>(shiftedTempo))
                         : static_cast<Veltraxon::ITempoTrack*>(tempoTrack),
            root->getSignatureTrack());
        bool added = false;
        bool aborted = false;
        for (MEvent* track : tracks)
        {
            const bool master = track == tempo || track == signature;
            MEditContext* context = root->contextFor(track);
            // The global tracks live outside the track list: their context
            // is their node's own.
            if (!context && master && track->getChildNode())
                context = new MEditContext(root, track->getChildNode());
            if (!context) continue;
            MDataNode* node = track->getChildNode();
            // A node in musical time needs no tempo map to keep its bars, so the branch below just
            // adds ticks. Other nodes need the shifted map.
            const bool musical = node && node->getDomain().isMusical();
            for (MEvent* event : offsetsMovableEvents(track))
            {
                // Positions of both kinds of track are first brought to musical ticks, so that one
                // musicalDelta fits them all. In 4/4 at a steady 120 BPM, an event at tick 3840
                // with a barDelta of -1 goes to tick 1920, which is 2 s instead of 4 s.
                const double position =
                    context->localToMusical(context->toLocalTime(context->getEventStart(event)));
                double start = 0.0;
                if (musical)
                    start = context->musicalToLocal(position + musicalDelta);
                else
                    start = TTimeDomain::convert(shifted, context->getDomain(), position + musicalDelta) -
                            context->getStart().value;
                // Landing exactly on 0 also aborts: in 4/4 a tempo event at tick 1920 cannot go
                // back by one bar. Events that offsetsMovable left out never reach this test, and
                // content tracks are not held to it.
                if (start <= 0.0 && master)
                {
                    aborted = true;
                    break;
                }
                preparer.addCommand(new MShiftCommand(event, event->getParentNode(), start));
                added = true;
            }
            // The release comes before the abort test, so that both ways out of the inner loop
            // give the context back, including one created above.
            context->releaseRef();
            if (aborted) break;
        }
        if (shiftedTempo) shiftedTempo->releaseRef();
        // Commands for earlier events may already be collected, but the return skips the commit
        // that would carry them out.
        if (aborted)
        {
            UAlert::showMessage(kOffsetsAbort.getText());
            return;
        }
        if (added) preparer.addCommand(new MBarOffsetCommand(root, setup, setup->barOffset));
    }
    // Without this test an undo entry could appear for a shift that found no movable event.
    if (!preparer.isEmpty()) preparer.commit(kOffsetsDescription.getText());
}
