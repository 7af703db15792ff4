// The MIDI viewer over MIDI parts in a time editor: notes only, the octave
// step, the insert length commands and the start-up registrations, the
// grid quantize it follows, lengths without a length snap, the velocity
// face, the selection over its lanes and the feedback note.

#include "tessel/tests/editors/midi/midiviewertesting.h"

#include "editors/midi/pmidicontrollerview.h"

#include "base/containers/cmlinkedlist.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "midi/commands/mmidicommands.h"
#include "midi/quantize/plengthsnapvalue.h"
#include "tessel/tests/model/support/testeditunit.h"
#include "gui/controller/ucontroller.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/windows/udesktop.h"
#include "gui/views/udragpack.h"
#include "midi/values/pmidinotevalue.h"
#include "base/values/uvalue.h"
#include "model/editing/meditmethods.h"
#include "gui/tools/gtool.h"
#include "gui/editing/gselectmanipulator.h"
#include "transport/values/ttimevalue.h"

using namespace MidiViewerTesting;

namespace
{

// The part holds a note at 0.0, a controller at 0.5 and a note at 1.0, so the controller lies
// between the notes in time. An accessor that stopped at the first event of another kind, instead
// of stepping over it, would return the first note alone and fail here.
TEST_F(MidiViewerTest, ItsValueRangeIsTheNoteRangeAndItsIterationsSeeNotesOnly)
{
    EXPECT_TRUE(viewer()->isA("PMidiViewer"));
    EXPECT_TRUE(viewer()->isA("MEventViewer"));
    EXPECT_EQ(viewer()->maxValue(), 127);
    // The centre row is the middle of 0..127 with the half dropped: 127 / 2 = 63.
    EXPECT_EQ(viewer()->getCenterRow(), 63);
    MMidiNote* a = note(0.0, 60);
    add(new MMidiController(7, 100))->setStart(0.5);
    MMidiNote* b = note(1.0, 62);
    std::vector<MEvent*> seen;
    MAccessor* accessor = viewer()->createAccessor(MAccessor::kRead, partContexts[0]);
    ASSERT_NE(accessor, nullptr);
    // The accessor ends with null, so the loop needs no count. The events are gathered by address
    // and compared with the notes that were added, which also fixes their order in time.
    while (MEvent* event = accessor->next())
        seen.push_back(event);
    accessor->release();
    EXPECT_EQ(seen, (std::vector<MEvent*>{a, b}));
    // Only notes move up and down.
    MMidiController volume(7, 100);
    // This controller was never added to a part, so the answer has to come from the kind of event
    // and not from its place in the track.
    EXPECT_TRUE(viewer()->isVerticalLocked(&volume));
    EXPECT_FALSE(viewer()->isVerticalLocked(a));
}

// The nudges work on the selection, so the higher note stays out of it until its own turn. The
// selected note goes 60, 72, 60, 48 and then 49: the two larger steps move it by 12 and the plain
// one by 1. The second member that is checked is the answer of the run itself.
TEST_F(MidiViewerTest, UpMoreAndDownMoreMoveNotesByAnOctave)
{
    MMidiNote* a = note(0.0, 60);
    MMidiNote* high = note(2.0, 120);
    viewer()->getSelection()->add(a);
    EXPECT_EQ(perform("Nudge", "Up More").second, 1);
    EXPECT_EQ(a->getVertical(), 72);
    EXPECT_EQ(perform("Nudge", "Down More").second, 1);
    EXPECT_EQ(perform("Nudge", "Down More").second, 1);
    EXPECT_EQ(a->getVertical(), 48);
    EXPECT_EQ(perform("Nudge", "Up").second, 1);
    EXPECT_EQ(a->getVertical(), 49);
    // Past 127 a note stays where it is.
    viewer()->getSelection()->removeAll();
    // From 120 an octave up would be 132, above the highest pitch 127. The note is neither clamped
    // to 127 nor moved part of the way; it keeps 120. The answer of the command is left unchecked
    // here.
    viewer()->getSelection()->add(high);
    perform("Nudge", "Up More");
    EXPECT_EQ(high->getVertical(), 120);
}

// The last argument of ask tells a question (false) from a real run (true). Both kinds of name go
// through the same command: a number sets the length, while "T" and "." switch a property of the
// length that is already set.
TEST_F(MidiViewerTest, SetInsertLengthHandsTheNameToTheEditorsLengthOnlyWhenInterpreted)
{
    PLengthSnapValue* length = midiController->insertLength;
    length->fromString(u"8");
    // The value of a plain eighth is the yardstick for the rest of the test: asking must leave it,
    // one run of "T" must change it, and a second run must bring back exactly this number.
    const int32 eighth = length->getValue();
    // Asking changes nothing, also for the switches.
    for (const char8* name : {"T", ".", "16"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(ask("Set Insert Length", name, false), 1);
        EXPECT_EQ(length->getValue(), eighth);
    }
    EXPECT_EQ(ask("Set Insert Length", "T", true), 1);
    EXPECT_NE(length->getValue(), eighth) << "a triplet eighth";
    EXPECT_EQ(ask("Set Insert Length", "T", true), 1);
    EXPECT_EQ(length->getValue(), eighth) << "toggled back";
    // By now the triplet switch is off again, so this run starts from the plain eighth. Only the
    // presence of "16" in the text is checked, which leaves the display free to write other
    // characters around it.
    EXPECT_EQ(ask("Set Insert Length", "16", true), 1);
    Veltraxon::String text;
    length->toString(text);
    EXPECT_NE(std::u16string(text.text16()).find(u"16"), std::u16string::npos);
}

// The titles right-align the number in three places after the slash, hence two spaces before 8,
// one before 16 and none before 128. The commands are looked up in the shared command manager
// without being registered here, while the preferences are registered by the test into a manager
// of its own.
TEST_F(MidiViewerTest, StartUpAddsTheInsertLengthCommandsAndTwoEditingPreferences)
{
    struct Case
    {
        const char8* name;
        const char16* title;
    };
    const Case cases[] = {{"1", u"1/  1"},   {"2", u"1/  2"},   {"4", u"1/  4"},
                          {"8", u"1/  8"},   {"16", u"1/ 16"},  {"32", u"1/ 32"},
                          {"64", u"1/ 64"},  {"128", u"1/128"}, {"T", u"Toggle Triplet"},
                          {".", u"Toggle Dotted"}};
    GCommandManager& commands = GCommandManager::instance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GCommand* command = commands.findCommand("Set Insert Length", c.name);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(std::u16string(command->getTitle().text16()), std::u16string(c.title));
    }

    // A fresh manager stands in as the shared instance while the preferences are registered. The
    // count of two below then covers just what the two calls filed; entries already in the
    // previous manager would blur it.
    GPreferenceManager manager;
    GPreferenceManager* previous = GPreferenceManager::instance();
    GPreferenceManager::setInstance(&manager);
    PMidiViewer::registerPreferences();
    PMidiViewer::registerPreferences(); // a second run files nothing twice
    const char16* editing[] = {u"Editing", nullptr};
    CmLinkedList filed;
    ASSERT_TRUE(manager.collectPreferences(editing, filed));
    // Two calls that each filed both entries would give four. Two therefore shows that the second
    // run recognised what the first one had filed.
    EXPECT_EQ(filed.count(), 2);
    struct Preference
    {
        const char* title;
        const char* key;
    };
    const Preference wanted[] = {
        {"Controller Lane Editing: Select Tool defaults to Pen", "Controller Edit Auto Pen"},
        {"Select Controllers in Note Range: Use Extended Note Context", "Allow Note Context Range"}};
    // Each wanted entry is found by its title and then checked for its type and for the group and
    // key under which its value is stored. A changed key would leave a user's stored setting
    // unread, even if the title stayed the same.
    for (const Preference& w : wanted)
    {
        SCOPED_TRACE(w.title);
        GPreferenceValue* match = nullptr;
        CmIterator* each = filed.newIterator();
        // next() both returns the entry and moves on, so it may be called just once per pass. The
        // cast skips entries of another type, and since the loop does not break, the last entry
        // with the title is the one kept.
        while (!each->done())
            if (auto* value = dynamic_cast<GPreferenceValue*>(each->next()); value && value->getName() == w.title)
                match = value;
        delete each;
        ASSERT_NE(match, nullptr);
        EXPECT_TRUE(match->isA("GPrefBoolValue"));
        EXPECT_TRUE(match->getDefaultsGroup() == "MIDI");
        EXPECT_TRUE(match->getDefaultsKey() == w.key);
    }
    GPreferenceManager::setInstance(previous);
    // Registering must not switch anything on: after both runs the two settings still read as off.
    EXPECT_FALSE(PMidiViewer::isControllerEditAutoPen());
    EXPECT_FALSE(PMidiViewer::isNoteContextRangeAllowed());
}

// The note and context that feedback plays are held by the viewer: a caller
// that lets go of its own references leaves them alive until replaced.
TEST_F(MidiViewerTest, TheFeedbackNoteAndContextStayHeldUntilReplaced)
{
    // The extra reference on the note is given back below, so the test leaves its count as it was.
    // The context is different: the test holds its first reference, and once that is released the
    // viewer's own keeps the object alive.
    MMidiNote* played = note(11.0, 60);
    auto* context = new MEditContext(*trackContext, parts[1]);
    played->addRef();
    viewer()->setFeedbackEvent(played, context);
    context->releaseRef();
    played->releaseRef();
    ASSERT_EQ(viewer()->getFeedbackContext(), context);
    // Reading the part goes through the context object itself, not just its address. Had the
    // viewer kept a bare pointer, this would reach into an object already destroyed by the release
    // above.
    EXPECT_EQ(viewer()->getFeedbackContext()->getPart(), parts[1]);
    EXPECT_EQ(viewer()->getFeedbackNote()->getStart(), 11.0);
    // The same pair again changes nothing; a new one lets the old go.
    viewer()->setFeedbackEvent(played, viewer()->getFeedbackContext());
    // The context was passed back in while the viewer's reference was the one keeping it alive. A
    // setter that released the old context before holding the new one would have destroyed it in
    // that moment, so handing in the same pair is a case of its own.
    EXPECT_EQ(viewer()->getFeedbackContext()->getPart(), parts[1]);
    viewer()->setFeedbackEvent(nullptr, nullptr);
    EXPECT_EQ(viewer()->getFeedbackContext(), nullptr);
    EXPECT_EQ(viewer()->getFeedbackNote(), nullptr);
}

// The viewer has no grid of its own here: it answers with the quantize object of its current part
// and listens to that object. The lane's redraw count shows which quantize it hears.
TEST_F(MidiViewerTest, TheGridQuantizeIsThePartsAndItsChangesRedrawTheLanes)
{
    EXPECT_EQ(viewer()->getGridQuantize(), parts[0]->getQuantize());
    MidiViewerTestLane lane(nullptr, 6, true);
    viewer()->addLane(&lane);
    parts[0]->getQuantize()->changed(1);
    EXPECT_EQ(lane.redraws, 1);
    // The second part becomes current: the viewer follows its quantize and
    // no longer hears the first one's.
    viewer()->addContext(partContexts[1]);
    // Adding a context does not make it the current one; this call does, and it is what moves the
    // viewer from one quantize to the other.
    ASSERT_TRUE(viewer()->setCurrentContext(partContexts[1]));
    EXPECT_EQ(viewer()->getGridQuantize(), parts[1]->getQuantize());
    // Changing the current context redraws the lanes too, so the count is reset before the two
    // quantize objects are told apart.
    lane.redraws = 0;
    parts[0]->getQuantize()->changed(1);
    EXPECT_EQ(lane.redraws, 0);
    parts[1]->getQuantize()->changed(1);
    EXPECT_EQ(lane.redraws, 1);
    // The lane is a local object that the viewer knows by pointer, so it has to leave the viewer
    // before it goes out of scope.
    viewer()->removeLane(&lane);
}

// A change of the shown parts' events, heard from the project while the
// viewer has the focus, marks the selection for a broadcast; a change
// elsewhere, of a name only, or in an editor without the focus does not.
TEST_F(MidiViewerTest, AChangeOfTheShownEventsInTheFocusedViewerMarksABroadcast)
{
    // With the second part added, the viewer shows two parts, and the third case can check that a
    // change in a part that is not the current one counts as well.
    viewer()->addContext(partContexts[1]);
    MDataNode* first = parts[0]->getChildNode();
    MDataNode* second = parts[1]->getChildNode();
    struct Case
    {
        const char* what;
        MDataNode* node;
        uint32 bits;
        bool focused;
        bool marked;
    };
    // The unfocused case sets both bits that mark a broadcast in the other cases, so the missing
    // focus alone explains its result. The last case sets a bit that would count on a shown part,
    // but on the track's node, which is not one of the viewer's parts.
    const Case cases[] = {
        {"events moved", first, MDataNode::kChangeStructure, true, true},
        {"an event changed", first, MDataNode::kChangeContent, true, true},
        {"the second part shown", second, MDataNode::kChangeContent, true, true},
        {"not focused", first, MDataNode::kChangeStructure | MDataNode::kChangeContent, false, false},
        {"a name only", first, MDataNode::kChangeName, true, false},
        {"the track, not shown", trackContent, MDataNode::kChangeContent, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The mark stays set once it is raised, so it is cleared before each case. Otherwise a
        // case that expects no mark would see the one left by the case before it.
        viewer()->setViewerFlag(PMidiViewer::kSelectionBroadcastPending, false);
        UController::instance().setFocusView(c.focused ? viewer() : nullptr);
        // The bits are set by hand and the root's update is called directly, so the viewer finds
        // the change while it handles that call. They are cleared right after, since a bit left
        // behind would be seen again in the next case, four of which use the same node.
        c.node->setFlags(c.bits);
        viewer()->update(root, 1);
        c.node->clearFlags(c.bits);
        EXPECT_EQ(viewer()->hasViewerFlag(PMidiViewer::kSelectionBroadcastPending), c.marked);
    }
    // The focus is kept outside the viewer, in the shared controller, so it is given up before the
    // fixture takes the viewer down.
    UController::instance().setFocusView(nullptr);
}

// Only a part the viewer shows becomes current; the lanes hear that one
// and nothing of a refused change.
TEST_F(MidiViewerTest, OnlyAShownPartBecomesCurrentAndTheLanesFollowIt)
{
    MidiViewerTestLane lane(nullptr, 6, true);
    viewer()->addLane(&lane);
    viewer()->addContext(partContexts[1]);
    // This context names the same part as the second context that the viewer shows, but it is
    // another object. The viewer must therefore compare contexts and not parts: a match by part
    // would accept it.
    auto* unshown = new MEditContext(*trackContext, parts[1]);
    struct Step
    {
        const char* what;
        MContext* asked;
        bool answer;
        MContext* first;
        // This is a running total over all the steps, not a count for one step. It stays at 1
        // through the two refused changes and reaches 2 with the last one.
        size_t followed;
    };
    const Step steps[] = {
        {"a shown part", partContexts[1], true, partContexts[1], 1},
        {"a context the viewer does not show", unshown, false, partContexts[1], 1},
        {"none", nullptr, false, partContexts[1], 1},
        {"the first again", partContexts[0], true, partContexts[0], 2},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        // The lane's count grows over the whole table, so each step compares against the value
        // from just before it: one more for an accepted change, none for a refused one.
        const int32 redraws = lane.redraws;
        EXPECT_EQ(viewer()->setCurrentContext(step.asked), step.answer);
        EXPECT_EQ(viewer()->getFirstContext(), step.first);
        ASSERT_EQ(lane.followed.size(), step.followed);
        EXPECT_EQ(lane.followed.back(), step.first);
        EXPECT_EQ(lane.redraws - redraws, step.answer ? 1 : 0);
    }
    viewer()->removeLane(&lane);
    unshown->releaseRef();
}

// A controller lane shows the parts of the current part's track: when a part
// of another track becomes current, the lane takes that track's parts.
TEST_F(MidiViewerTest, AControllerLaneMovesToTheTrackOfTheNewCurrentPart)
{
    // A second track with one part is built beside the fixture's. Both the track's content and the
    // part's own child node are given the root after the inserts, and the contexts form a chain
    // from root to track to part, which is how the lane can tell which track a part belongs to.
    auto* otherContent = new MListNode(u"Other");
    auto* otherTrack = new MidiPartTesting::PartTestTrack(otherContent);
    midiViewerInsert(top, otherTrack);
    otherContent->setRoot(root);
    auto* otherTrackContext = new MEditContext(*rootContext, otherTrack);
    auto* otherPart = new MMidiPartEvent(u"Other Part", TTimeDomain());
    otherPart->setStart(40.0);
    otherPart->setLength(10.0);
    midiViewerInsert(otherContent, otherPart);
    otherPart->getChildNode()->setRoot(root);
    auto* otherContext = new MEditContext(*otherTrackContext, otherPart);
    // The viewer now shows three parts on two tracks, while its current part is still the first
    // one.
    viewer()->addContext(partContexts[1]);
    viewer()->addContext(otherContext);
    // The lane is given just the viewer and takes its contexts from there. The first check below
    // shows that it has already left out the part of the other track.
    auto* lane = new PMidiControllerView(viewer());
    auto shown = [lane]
    {
        std::vector<MContext*> contexts;
        lane->getContexts(contexts);
        return contexts;
    };
    EXPECT_EQ(shown(), (std::vector<MContext*>{partContexts[0], partContexts[1]})) << "the first track's parts";
    // Within one track the set of parts stays at two and just the current one changes. The size is
    // checked too, so a lane that rebuilt itself around the new part alone would fail.
    ASSERT_TRUE(viewer()->setCurrentContext(partContexts[1]));
    EXPECT_EQ(lane->getFirstContext(), partContexts[1]) << "a part of the same track: the same one current";
    EXPECT_EQ(shown().size(), 2u);
    ASSERT_TRUE(viewer()->setCurrentContext(otherContext));
    EXPECT_EQ(shown(), (std::vector<MContext*>{otherContext})) << "the other track's part alone";
    // Going back has to restore both parts of the first track, with the one just made current at
    // the front.
    ASSERT_TRUE(viewer()->setCurrentContext(partContexts[0]));
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(shown().front(), partContexts[0]);
    EXPECT_EQ(shown().size(), 2u) << "back on the first track";
    // The lane goes first, then the viewer lets go of the other context, and after that the test
    // drops its own references, from the part's context up to the track's content. Released
    // earlier, the context would still be listed in the viewer.
    lane->releaseRef();
    viewer()->removeContext(otherContext);
    otherContext->releaseRef();
    otherTrackContext->releaseRef();
    otherContent->releaseRef();
}

// Two cases need telling apart. Without a length snap quantizeLength answers -1, which is no
// length but a sign to keep the old one. With a length snap but snapping off it answers the given
// length itself, 240.0 further down.
TEST_F(MidiViewerTest, LengthsStayWithoutALengthSnapAndAnUnquantizedGridSnapsNothing)
{
    EXPECT_EQ(viewer()->quantizeLength(0.0, 240.0, 60), -1.0) << "no length snap: the length stays";
    parts[0]->getQuantize()->setUnquantized(true);
    EXPECT_FALSE(viewer()->isSnapActive());
    FMessage range("GetSnapRange");
    TTime result;
    range.setObject("Result", &result, 0);
    range.setInt("RelTimeType", 1);
    // With the part unquantized there is no range to report, so the query is refused with -1.
    EXPECT_EQ(GCommandManager::ask(viewer(), range), -1);
    TTime before = seconds(-1.0);
    // The limit at 0 holds even while snapping is off, and the answer is true because the time was
    // changed. The next time, 13.37, needs no change, so the answer is false and the value must
    // come back exactly.
    EXPECT_TRUE(viewer()->snapTime(before, 0, nullptr, 0));
    EXPECT_EQ(before.seconds(), 0.0) << "a time before 0 becomes 0";
    TTime between = seconds(13.37);
    EXPECT_FALSE(viewer()->snapTime(between, 0, nullptr, 0));
    EXPECT_EQ(between.seconds(), 13.37) << "any other stays";
    // With a length snap and snapping off, a length above 0 is kept.
    auto* lengthSnap = new PLengthSnapValue;
    // The viewer keeps the length snap, so the test can drop its own reference at once and still
    // compare its address further down.
    viewer()->setLengthSnapSetting(lengthSnap);
    lengthSnap->releaseRef();
    EXPECT_EQ(viewer()->quantizeLength(0.0, 240.0, 60), 240.0);
    // An action of the MIDI category carries the length snap.
    auto* action = new GAction("MIDI", "Fixed Lengths");
    FMessage query("CanInterpret");
    query.setObject("Action", action, 0);
    // The useful result of this query is a side effect: while it is asked whether it can interpret
    // the action, the viewer attaches its length snap to it. The answer to the query itself is
    // ignored.
    GCommandManager::ask(viewer(), query);
    EXPECT_EQ(action->getObject("Length Snap"), lengthSnap);
    action->release();
    // The quantize belongs to the part and not to the viewer, so the test puts it back as it found
    // it.
    parts[0]->getQuantize()->setUnquantized(false);
}

// The velocity is reached through the interface, as other code would use it. For an event that is
// no note, reading gives 0, writing leaves its data alone (100 stays 100), and no command is
// created.
TEST_F(MidiViewerTest, TheVelocityFaceEditsNotesOnly)
{
    MMidiNote* a = note(0.0, 60, 90);
    IVelocityManipulation& face = *viewer();
    EXPECT_EQ(face.getVelocity(a), 90);
    face.setVelocity(a, 30);
    EXPECT_EQ(a->getData2(), 30);
    MMidiController volume(7, 100);
    EXPECT_EQ(face.getVelocity(&volume), 0);
    face.setVelocity(&volume, 5);
    EXPECT_EQ(volume.getData2(), 100);
    EXPECT_EQ(face.createVelocityCommand(&volume, partContexts[0]), nullptr);
    MCommand* command = face.createVelocityCommand(a, partContexts[0]);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isA("MMidiCVerticalCommand"));
    // The command stores 30, the velocity that was set a few lines earlier and not the 90 the note
    // began with. It is built from the note as it stands at that moment.
    EXPECT_EQ(static_cast<MMidiCVerticalCommand*>(command)->getStoredValue(), 30);
    command->release();
    // Drawn again, with the velocity lanes only.
    MidiViewerTestLane velocities(nullptr, PMidiViewer::kVelocityLane, true);
    // The second lane differs from the first just in its type, so its count of 0 shows that a
    // change of velocities leaves the other lanes alone.
    MidiViewerTestLane volumes(nullptr, 6, true);
    viewer()->addLane(&velocities);
    viewer()->addLane(&volumes);
    face.velocitiesChanged();
    EXPECT_EQ(velocities.redraws, 1);
    EXPECT_EQ(volumes.redraws, 0);
    viewer()->removeLane(&velocities);
    viewer()->removeLane(&volumes);
}

// The controller sits in the second part, which the viewer itself does not show. It can be reached
// only through the edit unit of a lane, so a count that includes it proves that the selection
// looks beyond the viewer's own part.
TEST_F(MidiViewerTest, TheSelectionSpansTheLanesInUseAndMarksABroadcast)
{
    MMidiNote* a = note(0.0, 60);
    ModelTesting::TestEditUnit laneUnit, idleUnit;
    laneUnit.contextList = {partContexts[1]};
    idleUnit.contextList = {partContexts[1]};
    MMidiController* volume = add(new MMidiController(7, 100), 1);
    volume->setStart(0.0);
    MidiViewerTestLane inUse(&laneUnit, 6, true);
    // This lane has the same contexts as the other and differs in being out of use. It must
    // contribute no unit, otherwise the controller would be found by way of a lane that is not in
    // use.
    MidiViewerTestLane idle(&idleUnit, 6, false);
    viewer()->addLane(&inUse);
    viewer()->addLane(&idle);
    std::vector<MEditUnit*> units;
    viewer()->collectAttachedUnits(units);
    EXPECT_EQ(units, (std::vector<MEditUnit*>{&laneUnit}));
    // The mark is cleared first so that the check at the end sees the one raised by the selecting
    // and deselecting below.
    viewer()->setViewerFlag(PMidiViewer::kSelectionBroadcastPending, false);
    GSelection* selection = viewer()->getSelection();
    ASSERT_TRUE(selection && selection->isA("MMidiEventSelection"));
    a->setSelected(true);
    volume->setSelected(true);
    // Neither event was added through the selection: both were marked on the event itself. The
    // selection finds them by looking through the viewer's part and the lane's, one in each, which
    // gives 2.
    EXPECT_EQ(selection->count(), 2);
    selection->removeAll();
    EXPECT_FALSE(volume->isSelected()) << "the lane's events leave with the viewer's";
    EXPECT_TRUE(viewer()->hasViewerFlag(PMidiViewer::kSelectionBroadcastPending));
    viewer()->removeLane(&inUse);
    viewer()->removeLane(&idle);
}

// A message without an event and one with a controller are both refused with -1, and the refusal
// must leave the feedback note unset. With a note the answer is 1 and the viewer remembers it.
TEST_F(MidiViewerTest, PlayFeedbackNamesANoteAndRefusesAnythingElse)
{
    MMidiNote* a = note(0.0, 60);
    FMessage none("Play Feedback");
    EXPECT_EQ(GCommandManager::ask(viewer(), none), -1);
    MMidiController volume(7, 100);
    FMessage controllerMessage("Play Feedback");
    controllerMessage.setObject("Event", &volume, 0);
    EXPECT_EQ(GCommandManager::ask(viewer(), controllerMessage), -1);
    EXPECT_EQ(viewer()->getFeedbackNote(), nullptr);
    FMessage noteMessage("Play Feedback");
    noteMessage.setObject("Event", a, 0);
    EXPECT_EQ(GCommandManager::ask(viewer(), noteMessage), 1);
    EXPECT_EQ(viewer()->getFeedbackNote(), a);
}

// The note feedback: what the viewer sounds on its track.
class MidiViewerFeedbackTest : public MidiViewerTest
{
protected:
    // The limit is a value of the shared MIDI setup and outlives a test, so it is saved here and
    // written back in TearDown. The base fixture comes first, before the setup is asked for the
    // value.
    void SetUp() override
    {
        MidiViewerTest::SetUp();
        maxTime = PMidiSetup::instance()->findValue("maxFeedbackTime");
        ASSERT_NE(maxTime, nullptr);
        savedMax = maxTime->getValue();
    }
    // Everything that might still sound is ended while the viewer exists: the preview with
    // playFeedback(false), held notes with stopHeldFeedback. The mouse state goes next and the
    // base fixture, which takes down the viewer, comes last.
    void TearDown() override
    {
        maxTime->setValue(savedMax);
        viewer()->playFeedback(false, nullptr, nullptr, false, false);
        viewer()->stopHeldFeedback();
        viewer()->setMouseHeld(false);
        UController::instance().setMouseButtons(0);
        MidiViewerTest::TearDown();
    }
    // Hands over what has sounded since the last call and leaves the log empty. Every expectation
    // thus covers just the steps since the one before, and a forgotten call would let old sounds
    // leak into the next check.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(sounds());
        return out;
    }
    using Sounds = std::vector<std::string>;
    UValue* maxTime = nullptr;
    int32 savedMax = 0;
};

// With the fourth argument false, playFeedback runs a preview: an open note-on that lasts until a
// later call ends it. The pitch it remembers decides what happens next: the same pitch is skipped
// unless the last argument asks for a new strike, and another pitch first ends the old one.
TEST_F(MidiViewerFeedbackTest, APreviewOfTheSoundingPitchIsNotStruckAgainUnlessRetriggered)
{
    MMidiNote* c = note(0.0, 60, 100);
    MMidiNote* d = note(1.0, 62, 90);
    viewer()->playFeedback(true, c, nullptr, false, false);
    EXPECT_EQ(take(), (Sounds{"on 60 v100"}));
    EXPECT_EQ(PMidiViewer::getPreviewPitch(), 60);
    viewer()->playFeedback(true, c, nullptr, false, false);
    EXPECT_EQ(take(), Sounds{}) << "the same pitch again";
    viewer()->playFeedback(true, c, nullptr, false, true);
    EXPECT_EQ(take(), (Sounds{"off 60", "on 60 v100"}));
    viewer()->playFeedback(true, d, nullptr, false, false);
    EXPECT_EQ(take(), (Sounds{"off 60", "on 62 v90"}));
    viewer()->playFeedback(false, nullptr, nullptr, false, false);
    EXPECT_EQ(take(), (Sounds{"off 62"}));
    // With no preview sounding the pitch reads -1, which lies outside 0..127 and so cannot be
    // taken for a note.
    EXPECT_EQ(PMidiViewer::getPreviewPitch(), -1);
    viewer()->playFeedback(false, nullptr, nullptr, false, false);
    EXPECT_EQ(take(), Sounds{}) << "nothing left to end";
}

// With the fourth argument true a note is played for a given time instead of being left open. A
// held note is ended by playing the same pitch at velocity 0, which is why the log shows "v0" here
// where a preview shows "off".
TEST_F(MidiViewerFeedbackTest, AHeldNoteKeepsSoundingAtItsVelocityAndIsStruckAgainAtAnother)
{
    MMidiNote* c = note(0.0, 60, 100);
    // Both the viewer's own mark and the controller's button state are set, as they would be
    // during a real press. Without them the note would play once and not be kept as held.
    viewer()->setMouseHeld(true);
    UController::instance().setMouseButtons(1);
    viewer()->playFeedback(true, c, nullptr, true, false);
    EXPECT_EQ(take(), (Sounds{"play 60 v100 1000ms"}));
    viewer()->playFeedback(true, c, nullptr, true, false);
    EXPECT_EQ(take(), Sounds{}) << "held at the same velocity: no new note-on";
    // The velocity changes in the note itself while it is being held. The viewer has to compare it
    // with the velocity it last struck, 100, and not just the note's identity, or the change to 80
    // would go unheard.
    c->setData2(80);
    viewer()->playFeedback(true, c, nullptr, true, false);
    EXPECT_EQ(take(), (Sounds{"play 60 v0 1000ms", "play 60 v80 1000ms"})) << "the old one ends first";
    viewer()->stopHeldFeedback();
    // The end asked for by stopHeldFeedback takes effect at once, with 0 ms, and empties the list
    // of held notes, so the second call has nothing to end.
    EXPECT_EQ(take(), (Sounds{"play 60 v0 0ms"}));
    viewer()->stopHeldFeedback();
    EXPECT_EQ(take(), Sounds{});
}

TEST_F(MidiViewerFeedbackTest, FeedbackNeverSoundsLongerThanTheLimitAndUnheldNotesAreNotKept)
{
    // The limit shortens but does not lengthen: at 400 the long note is cut to 400 ms, while the
    // short one with 0.25 s keeps its 250 ms.
    maxTime->setValue(400);
    MMidiNote* longNote = note(0.0, 60, 100);
    MMidiNote* shortNote = note(2.0, 64, 100);
    shortNote->setLength(0.25);
    // Without the mouse held each plays once for its (limited) length.
    viewer()->playFeedback(true, longNote, nullptr, true, false);
    viewer()->playFeedback(true, shortNote, nullptr, true, false);
    EXPECT_EQ(take(), (Sounds{"play 60 v100 400ms", "play 64 v100 250ms"}));
    viewer()->stopHeldFeedback();
    EXPECT_EQ(take(), Sounds{}) << "nothing was held";
    // Held, mouse-up ends it.
    viewer()->setMouseHeld(true);
    UController::instance().setMouseButtons(1);
    viewer()->playFeedback(true, longNote, nullptr, true, false);
    EXPECT_EQ(take(), (Sounds{"play 60 v100 400ms"}));
    UController::instance().setMouseButtons(0);
    // The release of the mouse ends the held note by itself, without a call of stopHeldFeedback,
    // and with the same log entry that such a call leaves.
    viewer()->onMouseUp(Veltraxon::Point(0, 0));
    EXPECT_EQ(take(), (Sounds{"play 60 v0 0ms"}));
}

TEST_F(MidiViewerFeedbackTest, PlayFeedbackAndANudgeSoundTheNoteOnlyWithEditFeedbackOn)
{
    MMidiNote* c = note(0.0, 60, 100);
    FMessage message("Play Feedback");
    message.setObject("Event", c, 0);
    EXPECT_EQ(GCommandManager::ask(viewer(), message), 1);
    EXPECT_EQ(take(), (Sounds{"play 60 v100 1000ms"}));
    viewer()->getSelection()->add(c);
    // The nudge is first asked and then run, yet the log holds a single sound. The check must stay
    // silent, and the note has to be moved before it is played, since the sound is at 61.
    EXPECT_EQ(perform("Nudge", "Up").second, 1);
    EXPECT_EQ(take(), (Sounds{"play 61 v100 1000ms"})) << "the nudged note at its new pitch";
    EXPECT_EQ(viewer()->getFeedbackNote(), c);

    UValue* feedback = PMidiSetup::instance()->findValue("editFeedback");
    ASSERT_NE(feedback, nullptr);
    // Edit feedback is a value of the shared setup, so it is saved and put back. While it is off,
    // the commands still answer 1 and still do their work; just the sound is left out.
    const int32 saved = feedback->getValue();
    feedback->setValue(0);
    EXPECT_EQ(GCommandManager::ask(viewer(), message), 1);
    EXPECT_EQ(perform("Nudge", "Up").second, 1);
    viewer()->previewNote(c, partContexts[0]);
    EXPECT_EQ(take(), Sounds{}) << "edit feedback off";
    feedback->setValue(saved);
}

// A press on a note: held while the button is down, else played once; with
// Command on a plain click the notes starting within 0.03 s of it sound too,
// those listed before it as well; another event clears the feedback note.
TEST_F(MidiViewerFeedbackTest, AClickedNoteSoundsAndCommandClickPlaysItsChord)
{
    // Measured from the clicked note at 1.0, this one is 0.01 s early and the one at 1.02 is 0.02
    // s late, so both belong to the chord. The one at 1.05 is 0.05 s away and stays silent.
    // Because this note lies before the clicked one, a walk that just went forward from the click
    // would miss it.
    MMidiNote* early = note(0.99, 67, 70); // listed before the clicked note
    MMidiNote* clicked = note(1.0, 60, 100);
    note(1.02, 64, 90);
    note(1.05, 72, 80);  // too far for the chord
    note(1.7, 60, 50);   // past the walk's end
    MMidiController* volume = add(new MMidiController(7, 100));
    volume->setStart(1.0);
    UController& ui = UController::instance();
    struct Case
    {
        const char* what;
        // The button that made the click and the button state at the time of handling are separate
        // inputs. The first decides whether Command plays the chord, the second whether the notes
        // are held until the mouse goes up.
        int32 clickButtons;
        int32 modifiers;
        bool buttonDown;
        Sounds played;
        Sounds atMouseUp;
    };
    const Case cases[] = {
        {"held", 1, 0, true, {"play 60 v100 1000ms"}, {"play 60 v0 0ms"}},
        {"released before the press was handled", 1, 0, false, {"play 60 v100 1000ms"}, {}},
        {"Command: the chord in time order",
         1,
         UController::kCommand,
         true,
         {"play 67 v70 1000ms", "play 60 v100 1000ms", "play 64 v90 1000ms"},
         {"play 67 v0 0ms", "play 60 v0 0ms", "play 64 v0 0ms"}},
        {"Command on another button: the note alone", 2, UController::kCommand, true, {"play 60 v100 1000ms"},
         {"play 60 v0 0ms"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ui.setClickButtons(c.clickButtons);
        ui.setModifiers(c.modifiers);
        ui.setMouseButtons(c.buttonDown ? 1 : 0);
        // The button state is given twice, through the controller and as an argument, and the two
        // agree in each case. When the button is already up, the note plays once and the mouse-up
        // below finds nothing to end.
        viewer()->eventClicked(clicked, c.buttonDown);
        EXPECT_EQ(viewer()->getFeedbackNote(), clicked);
        EXPECT_EQ(take(), c.played);
        ui.setMouseButtons(0);
        viewer()->onMouseUp(Veltraxon::Point(0, 0));
        // Each held note of a chord gets its own end, in the order in which they were struck. This
        // also leaves nothing held when the next case begins.
        EXPECT_EQ(take(), c.atMouseUp);
    }
    ui.setModifiers(0);
    ui.setClickButtons(0);
    (void)early;

    // With edit feedback off the click names the note and plays nothing.
    UValue* feedback = PMidiSetup::instance()->findValue("editFeedback");
    ASSERT_NE(feedback, nullptr);
    const int32 saved = feedback->getValue();
    feedback->setValue(0);
    // The feedback note is cleared first. It would still be the clicked note from the table above,
    // and the check after the click would pass without the click having done anything.
    viewer()->setFeedbackEvent(nullptr, nullptr);
    viewer()->eventClicked(clicked, false);
    EXPECT_EQ(viewer()->getFeedbackNote(), clicked);
    EXPECT_EQ(take(), Sounds{});
    feedback->setValue(saved);

    viewer()->eventClicked(volume, false);
    EXPECT_EQ(viewer()->getFeedbackNote(), nullptr) << "a controller clears the feedback note";
    EXPECT_EQ(take(), Sounds{});
}

// The hover time goes to the editor's time display as the mouse moves and
// off when it leaves; the plain viewer has no pitch at a y, so the pitch
// display stays off.
TEST_F(MidiViewerFeedbackTest, TheMouseShowsItsTimeAndLeavingTurnsTheDisplaysOff)
{
    UIntValue pitch(0, 127);
    pitch.setEnabled(false);
    // The display is a local object that is made known beyond the viewer, so it is withdrawn at
    // the end of the test before it goes out of scope.
    setMouseNoteValue(&pitch);
    int32 x = 0;
    viewer()->timeToPixel(seconds(14.0), x);
    viewer()->onMouseMove(Veltraxon::Point(x, 30));
    ASSERT_NE(controller->getMouseTimeValue(), nullptr);
    EXPECT_TRUE(controller->isMouseTimeEnabled());
    // The expected time comes from getHoverTime for 14.0 at the same y and not from 14.0 itself,
    // so the check holds whatever that method makes of the time under the mouse.
    EXPECT_NEAR(controller->getMouseTime().seconds(), viewer()->getHoverTime(14.0, 30, viewer(), 1),
                1e-9);
    EXPECT_FALSE(pitch.isEnabled()) << "no pitch under the mouse here";
    viewer()->onMouseLeave(Veltraxon::Point(x, 30));
    EXPECT_FALSE(controller->isMouseTimeEnabled());
    // With the info line's display, which shows a value of its own.
    auto* display = dynamic_cast<TTimeValue*>(controller->findValue("mouseTimeValue"));
    ASSERT_NE(display, nullptr);
    ASSERT_FALSE(display->isEnabled());
    viewer()->onMouseMove(Veltraxon::Point(x, 30));
    EXPECT_TRUE(display->isEnabled());
    EXPECT_NEAR(display->getTime().seconds(), viewer()->getHoverTime(14.0, 30, viewer(), 1), 1e-9);
    viewer()->onMouseLeave(Veltraxon::Point(x, 30));
    EXPECT_FALSE(display->isEnabled());
    setMouseNoteValue(nullptr);
}

// Sounding "Snap Events" is the MIDI menu's quantize of the part, asked
// only to check for "CanInterpret".
class SnapEventsOperations : public MMidiEditOperations
{
public:
    // Logs the category and name of the action it is given, together with whether it was a check
    // or a real run, and returns a fixed answer. The log is what shows that "Edit/Snap Events"
    // arrives as "MIDI/Quantize".
    int32 interpretCommand(CmObject* editor, GAction* command, bool checkOnly) override
    {
        heard.push_back(std::string(command->getCategory().text8()) + "/" + command->getName().text8() +
                        (checkOnly ? " check" : " run"));
        editors.push_back(editor);
        return answer;
    }
    bool sizeStretched(MEvent*, MContext*, MMacroCommand*, double, bool) override { return false; }
    MEvent* createEvent(MContext*, bool) override { return nullptr; }
    MCommand* createTransposeCommand(MEvent*, MDataNode*, int32, bool&) override { return nullptr; }
    bool setRootKey(MCommandPreparer*, MEvent*, MContext*, int16) override { return false; }
    MEvent* placeObject(MContext*, CmObject*, double) override { return nullptr; }
    std::vector<std::string> heard;
    std::vector<CmObject*> editors;
    int32 answer = 1;
};

// perform gives back two answers, one for the check and one for the run, and the log has its two
// entries in that order. The viewer passes itself as the editor both times.
TEST_F(MidiViewerTest, SnapEventsIsThePartsQuantizeCheckedOnlyForCanInterpret)
{
    SnapEventsOperations operations;
    // The operations object is exchanged for all users of MMidiEditMethods, not just for this
    // viewer. The previous one is put back at the end, before the local object goes out of scope.
    MMidiEditOperations* previous = MMidiEditMethods::setOperations(&operations);
    EXPECT_EQ(perform("Edit", "Snap Events"), std::make_pair(1, 1));
    EXPECT_EQ(operations.heard, (std::vector<std::string>{"MIDI/Quantize check", "MIDI/Quantize run"}));
    for (CmObject* editor : operations.editors)
        EXPECT_EQ(editor, static_cast<CmObject*>(viewer()));
    // What the part's methods answer is the answer; 0 leaves it to the base.
    operations.answer = 2;
    // The answer 2 differs from the plain 1 used before, so it shows that the value is passed on
    // unchanged and not reduced to yes or no.
    EXPECT_EQ(ask("Edit", "Snap Events", true), 2);
    MMidiEditMethods::setOperations(previous);
}

// A drag of this viewer's note previews the pitch under the pointer once it
// leaves the pitch the drag started on; a drag from elsewhere sounds
// nothing here, and the routine itself plays at once when the drag did not
// start here.
class KeyEditFeedbackTest : public MidiViewerFeedbackTest
{
protected:
    // This makes the fixture work with a key editor. The cast in keys() relies on it: it is a
    // static cast and does not check the viewer's type.
    bool keyEditor() const override { return true; }
    PKeyEditViewer* keys() { return static_cast<PKeyEditViewer*>(viewer()); }
    // Turns a time in seconds on the ruler and a pitch into a point in the view. The time is the
    // project's, not the part's: a note at 2.0 in the part that begins at 10 s is found between
    // 12.0 and 13.0.
    Veltraxon::Point at(double time, int32 pitch)
    {
        int32 x = 0;
        viewer()->timeToPixel(seconds(time), x);
        return Veltraxon::Point(x, keys()->yOfPitch(pitch));
    }
};

TEST_F(KeyEditFeedbackTest, ADragPreviewsThePitchUnderThePointerOnceItLeavesItsStartPitch)
{
    MMidiNote* dragged = note(2.0, 60, 90);
    dragged->setChannel(3);
    viewer()->setFeedbackEvent(dragged, nullptr);
    // The pack's start point is where the mouse went down.
    Veltraxon::Point press = at(12.5, 60);
    // The controller keeps the mouse position in global coordinates, so the point is converted
    // first. It has to be set before the drag pack is made, because the pack takes its start point
    // from there.
    viewer()->localToGlobal(press);
    UController::instance().setMousePosition(press.x, press.y);
    auto* pack = new UDragPack(dragged, viewer(), 0);
    ASSERT_TRUE(pack->isSource(viewer()));
    viewer()->onDragEnter(at(12.5, 60), pack);
    viewer()->onDragOver(at(13.0, 60), pack);
    EXPECT_EQ(take(), Sounds{}) << "still on the start pitch";
    viewer()->onDragOver(at(13.0, 62), pack);
    EXPECT_EQ(take(), (Sounds{"on 62 v90"})) << "at the dragged note's velocity";
    // The start pitch is silent just until the drag has left it once. After 62 has sounded, coming
    // back to 60 is a change of pitch like any other, so the preview ends 62 and strikes 60.
    viewer()->onDragOver(at(13.0, 60), pack);
    EXPECT_EQ(take(), (Sounds{"off 62", "on 60 v90"})) << "back on the start pitch it sounds now";
    viewer()->onDragLeave(at(13.0, 60), pack);
    EXPECT_EQ(take(), (Sounds{"off 60"}));
    pack->releaseRef();

    // A drag from another view sounds nothing over this one; the routine
    // itself plays at once.
    auto* foreign = new UDragPack(dragged, nullptr, 0);
    viewer()->onDragEnter(at(12.5, 60), foreign);
    viewer()->onDragOver(at(13.0, 64), foreign);
    EXPECT_EQ(take(), Sounds{});
    viewer()->playPitchAt(at(13.0, 60), foreign);
    EXPECT_EQ(take(), (Sounds{"on 60 v90"}));
    viewer()->onDragLeave(at(13.0, 60), foreign);
    // The sound made by leaving is thrown away here, so that the last check of the test starts
    // with an empty log.
    take();
    foreign->releaseRef();

    // Without a feedback note nothing sounds.
    viewer()->setFeedbackEvent(nullptr, nullptr);
    viewer()->playPitchAt(at(13.0, 67), nullptr);
    EXPECT_EQ(take(), Sounds{});
}

// The drag's label names the pitch under the pointer after the time, and
// for a drag of this viewer's note the change of pitch with its sign.
TEST_F(KeyEditFeedbackTest, TheDragLabelNamesThePitchAndItsChange)
{
    MMidiNote* dragged = note(2.0, 60, 90);
    PMidiNoteValue pitch(0);
    pitch.setEnabled(false);
    setMouseNoteValue(&pitch);
    // Gives the top edge of a note's bar on a row. The probe note is not added to the part; it
    // just lends getEventRect its pitch, start and length, so the selection and the part's events
    // stay as they are.
    auto barTop = [this](int32 row)
    {
        auto* probe = new MMidiNote(static_cast<uint8>(row), 1);
        probe->setStart(2.0);
        probe->setLength(1.0);
        URect bar;
        EXPECT_TRUE(keys()->getEventRect(probe, partContexts[0], bar));
        probe->releaseRef();
        return bar.top;
    };
    auto nameOf = [](int32 value)
    {
        Veltraxon::String name;
        PMidiNoteValue(value).toString(name);
        name.toWideString();
        return std::u16string(name.text16());
    };
    // Fixes the naming of octaves on which the expected labels rest: pitch 60 is written C3.
    ASSERT_EQ(nameOf(60), u"C3");
    // The feedback asks at the dragged outline's top: a note bar's top on
    // the row of the pitch.
    auto label = [&](UDragPack* pack, int32 pitchRow)
    {
        Veltraxon::String text;
        Veltraxon::Point top = this->at(13.0, pitchRow);
        top.y = barTop(pitchRow);
        EXPECT_TRUE(viewer()->getDropLabel(top, pack, text));
        text.toWideString();
        return std::u16string(text.text16() ? text.text16() : u"");
    };
    // The label begins with a time that this test does not want to pin down, so just its end is
    // compared. The size check keeps the subtraction from going below zero when the label is
    // shorter than the expected end.
    auto endsWith = [](const std::u16string& text, const std::u16string& end)
    { return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0; };

    // The selected note is dragged from a press below its middle.
    viewer()->getSelection()->add(dragged);
    Veltraxon::Point press = at(12.5, 60);
    // The press lies one pixel off the row's point, while the label is asked at the top of the
    // bar. The change of pitch must still come out as +0 on the start row, so this offset must not
    // count as movement.
    press.y += 1;
    viewer()->localToGlobal(press);
    UController::instance().setMousePosition(press.x, press.y);
    auto* own = new UDragPack(dragged, viewer(), 0);
    struct Case
    {
        int32 pitch;
        std::u16string end;
    };
    // The change is the pitch under the outline minus the note's own 60: 60 gives +0, 62 gives +2
    // and 57 gives -3. The plus sign is written for zero as well.
    for (const Case& c : {Case{60, u" / C3 (+0)"}, Case{62, u" / " + nameOf(62) + u" (+2)"},
                          Case{57, u" / " + nameOf(57) + u" (-3)"}})
    {
        SCOPED_TRACE(c.pitch);
        const std::u16string text = label(own, c.pitch);
        EXPECT_TRUE(endsWith(text, c.end)) << std::string(text.begin(), text.end());
        // Asking for the label has a side effect: the pitch display takes the pitch under the
        // outline and is switched on, though it was off at the start.
        EXPECT_EQ(pitch.getValue(), c.pitch);
        EXPECT_TRUE(pitch.isEnabled());
    }
    own->releaseRef();

    viewer()->getSelection()->removeAll();
    // The selection is emptied and the pack has no source, so there is no starting pitch to
    // measure against. The label then ends with the name of the pitch and has no brackets after
    // it.
    auto* foreign = new UDragPack(dragged, nullptr, 0);
    const std::u16string text = label(foreign, 64);
    EXPECT_TRUE(endsWith(text, u" / " + nameOf(64))) << "no change for a drag from elsewhere";
    // Without a pitch display the label is the time alone.
    setMouseNoteValue(nullptr);
    EXPECT_EQ(label(foreign, 64).find(u" / "), std::u16string::npos);
    foreign->releaseRef();
}

// Moving over the grid shows the pitch under the mouse and enables it;
// leaving disables it and the time display.
TEST_F(KeyEditFeedbackTest, TheMouseShowsThePitchUnderItAndLeavingTurnsItOff)
{
    UIntValue pitch(0, 127);
    pitch.setEnabled(false);
    setMouseNoteValue(&pitch);
    // The list includes both ends of the range, 0 and 127, where a row calculation that is off by
    // one would show, and it jumps up and down so that no value can be left over from the move
    // before.
    for (const int32 expected : {72, 0, 127, 61})
    {
        SCOPED_TRACE(expected);
        viewer()->onMouseMove(at(14.0, expected));
        EXPECT_EQ(pitch.getValue(), expected);
        EXPECT_TRUE(pitch.isEnabled());
        EXPECT_TRUE(controller->isMouseTimeEnabled());
    }
    viewer()->onMouseLeave(at(14.0, 61));
    EXPECT_FALSE(pitch.isEnabled());
    EXPECT_FALSE(controller->isMouseTimeEnabled());
    setMouseNoteValue(nullptr);
}

// A press of the select tool on a note is a click on it: the note becomes
// the feedback note and sounds.
TEST_F(KeyEditFeedbackTest, APressOnANoteIsAClickOnIt)
{
    // The note starts at 2.0 in a part that starts at 10 s, so it covers 12.0 to 13.0 on the
    // ruler, and the press at 12.5 on row 64 lands in its middle.
    MMidiNote* pressed = note(2.0, 64, 80);
    auto* tool = new GSelectTool(viewer());
    GManipulator* manipulator = viewer()->createManipulator(tool, at(12.5, 64));
    // The press may or may not give a manipulator; the test accepts both and releases one if it
    // comes. What it checks is what happened to the feedback note during the call.
    if (manipulator) manipulator->release();
    EXPECT_EQ(viewer()->getFeedbackNote(), pressed);
    EXPECT_EQ(take(), (Sounds{"play 64 v80 1000ms"}));
    // On empty space the feedback note stays.
    manipulator = viewer()->createManipulator(tool, at(30.0, 40));
    if (manipulator) manipulator->release();
    EXPECT_EQ(viewer()->getFeedbackNote(), pressed);
    tool->release();
}

// Selections by pitch and by the selected notes' range, and the selection's
// broadcast to the other editors.
// Hears the viewer's announcements.
class MidiViewerDesktop : public UDesktop
{
public:
    // Picks out the selection messages sent by the watched viewer and passes everything else to
    // the base desktop. For each one it notes whether the list of contexts contained the expected
    // one, so a message with no list, or with the wrong one, is still counted but as false.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Selection Changed") || !viewer || message.getObject("Initiator") != viewer)
            return UDesktop::notify(message);
        bool named = false;
        if (auto* list = dynamic_cast<CmContainer*>(message.getObject("ContextList"))) named = list->contains(context);
        heard.push_back(named);
        return true;
    }
    CmObject* viewer = nullptr;
    CmObject* context = nullptr;
    std::vector<bool> heard;
};

class MidiViewerSelectionTest : public MidiViewerTest
{
protected:
    // The listening desktop is made only when there is none yet. Otherwise the pointer stays null,
    // and a test that needs the announcements has to check it first.
    void SetUp() override
    {
        MidiViewerTest::SetUp();
        if (!UDesktop::getDesktop())
        {
            desktop = new MidiViewerDesktop;
            desktop->viewer = viewer();
            desktop->context = partContexts[0];
        }
    }
    // The preference is switched off first, since it would otherwise carry over to later tests.
    // Messages still waiting are cancelled before the desktop that would receive them is released,
    // and the base fixture with the viewer goes last.
    void TearDown() override
    {
        setNoteContextRange(false);
        UDesktop::setActiveWindow(nullptr);
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(nullptr, nullptr);
        if (desktop) desktop->releaseRef();
        MidiViewerTest::TearDown();
    }
    MidiViewerDesktop* desktop = nullptr;
    // The preference as the preferences dialog sets it.
    void setNoteContextRange(bool on)
    {
        // The setting is changed by way of its entry: the preferences are registered in a
        // temporary manager, the entry is found by its title and its value is written.
        GPreferenceManager manager;
        GPreferenceManager* previous = GPreferenceManager::instance();
        GPreferenceManager::setInstance(&manager);
        PMidiViewer::registerPreferences();
        const char16* editing[] = {u"Editing", nullptr};
        CmLinkedList filed;
        manager.collectPreferences(editing, filed);
        CmIterator* each = filed.newIterator();
        while (!each->done())
            if (auto* value = dynamic_cast<GPreferenceValue*>(each->next());
                value && value->getName() == "Select Controllers in Note Range: Use Extended Note Context")
                value->getValue()->setValue(on ? 1 : 0);
        delete each;
        // The new value reaches the viewer's setting through a deferred notice, so the notices are
        // delivered at once. Without this the command that follows could still work with the old
        // setting.
        FDependencies::instance()->flushDeferred();
        GPreferenceManager::setInstance(previous);
    }
    // What the viewer announced since the last look: one entry per message,
    // whether it named the first part's context.
    std::vector<bool> announced()
    {
        // Announcements are posted and not sent directly, so the waiting messages have to be
        // delivered before the list is read. Like the fixture's take for sounds, this empties the
        // list, and it needs the test's own desktop.
        FMessenger::instance()->deliverMessages();
        std::vector<bool> out;
        out.swap(desktop->heard);
        return out;
    }
};

// "Same" compares the pitch itself, "equal" just its place in the octave: 72 and 60 are twelve
// apart and match, while 62 does not. The reference note stays selected through all the cases
// because the commands take their pitch from the selection.
TEST_F(MidiViewerSelectionTest, SamePitchTakesThePitchAndEqualPitchItsClassInEveryOctave)
{
    MMidiNote* reference = note(0.0, 60);
    MMidiNote* again = note(1.0, 60);
    MMidiNote* octave = note(2.0, 72);
    MMidiNote* other = note(3.0, 62);
    reference->setSelected(true);
    struct Case
    {
        const char8* command;
        bool subView;
        // In a track's sub-view the run answers 2 instead of 1, although it selects the same
        // notes. The question asked beforehand answers 1 in both.
        int32 answer;
        bool octaveSelected;
    };
    const Case cases[] = {{"Select Same Pitch", false, 1, false},
                          {"Select Equal Pitch", false, 1, true},
                          {"Select Equal Pitch", true, 2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        for (MMidiNote* n : {again, octave, other})
            n->setSelected(false);
        viewer()->setViewerFlag(PMidiViewer::kInTrackSubView, c.subView);
        EXPECT_EQ(ask("Edit", c.command, false), 1);
        EXPECT_FALSE(again->isSelected()) << "asking selects nothing";
        EXPECT_EQ(ask("Edit", c.command, true), c.answer);
        EXPECT_TRUE(reference->isSelected());
        EXPECT_TRUE(again->isSelected());
        EXPECT_EQ(octave->isSelected(), c.octaveSelected);
        EXPECT_FALSE(other->isSelected());
    }
    viewer()->setViewerFlag(PMidiViewer::kInTrackSubView, false);
}

// The controllers stand at 0.5, 2.0 and 4.0. The chosen note alone covers 0 to 1, which takes in
// the first. Extended to the later note at 3.0, the range takes in the second, and extended to the
// part's end at 10 s also the third.
TEST_F(MidiViewerSelectionTest, ControllersInTheNoteRangeReachTheNextLongerNoteOrThePartsEnd)
{
    // The selected note 0..1 s of the part (10..11 s); a shorter note
    // inside it does not count, a later one that outlasts it does.
    MMidiNote* chosen = note(0.0, 60);
    note(0.2, 62)->setLength(0.5);
    MMidiNote* later = note(3.0, 64);
    later->setLength(2.0);
    MMidiController* early = add(new MMidiController(7, 10));
    early->setStart(0.5);
    MMidiController* middle = add(new MMidiController(7, 20));
    middle->setStart(2.0);
    MMidiController* late = add(new MMidiController(7, 30));
    late->setStart(4.0);
    // The lane's edit unit shows the same part as the viewer. Through it the command finds the
    // controllers, which the viewer's own iterations leave out.
    ModelTesting::TestEditUnit laneUnit;
    laneUnit.contextList = {partContexts[0]};
    MidiViewerTestLane volume(&laneUnit, 6, true);
    viewer()->addLane(&volume);
    chosen->setSelected(true);
    struct Case
    {
        const char* what;
        bool extended;
        bool laterNote;
        bool middleSelected, lateSelected;
    };
    const Case cases[] = {{"the note's own end", false, true, false, false},
                          {"up to the next longer note", true, true, true, false},
                          {"to the part's end", true, false, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        setNoteContextRange(c.extended);
        // Without the later note the list ends first.
        later->setVertical(64);
        // In the last case the later note is moved to 0.3 with a length of 0.1, so it ends at 0.4,
        // inside the chosen one. It then no longer counts as a limit, and since no other note
        // outlasts the chosen one, the range runs on to the end of the part.
        later->setLength(c.laterNote ? 2.0 : 0.1);
        later->setStart(c.laterNote ? 3.0 : 0.3);
        for (MEvent* event : std::initializer_list<MEvent*>{early, middle, late})
            event->setSelected(false);
        EXPECT_EQ(ask("Edit", "Select Controllers in Note Range", true), 1);
        EXPECT_TRUE(early->isSelected());
        EXPECT_EQ(middle->isSelected(), c.middleSelected);
        EXPECT_EQ(late->isSelected(), c.lateSelected);
        EXPECT_TRUE(chosen->isSelected());
    }
    viewer()->removeLane(&volume);
}

// Here a real controller lane is used in place of the test lane. It enters itself in the viewer
// when it is made and leaves when its last reference goes, so the test calls neither addLane nor
// removeLane.
TEST_F(MidiViewerSelectionTest, AControllerLaneJoinsTheViewerAndItsControllersTheNoteRange)
{
    MMidiNote* chosen = note(0.0, 60);
    MMidiController* volume = add(new MMidiController(7, 10));
    volume->setStart(0.5);
    MMidiController* laterVolume = add(new MMidiController(7, 20));
    laterVolume->setStart(3.0);
    MMidiController* pan = add(new MMidiController(10, 64));
    pan->setStart(0.5);
    auto* lane = new PMidiControllerView(viewer());
    // The lane is set to controller 7, which limits what the command may select. The controller
    // with number 10 lies at the same time as the first, 0.5, so its number is the reason it is
    // left out.
    lane->setLaneType(PMidiControllerView::kControllerLane, 7);
    ASSERT_EQ(viewer()->getLanes().size(), 1u);
    std::vector<MEditUnit*> units;
    viewer()->collectAttachedUnits(units);
    EXPECT_EQ(units, (std::vector<MEditUnit*>{lane}));
    chosen->setSelected(true);
    EXPECT_EQ(ask("Edit", "Select Controllers in Note Range", true), 1);
    EXPECT_TRUE(volume->isSelected());
    EXPECT_FALSE(laterVolume->isSelected()) << "after the note";
    EXPECT_FALSE(pan->isSelected()) << "another lane's controller";
    lane->releaseRef();
    EXPECT_TRUE(viewer()->getLanes().empty()) << "a lane leaves its viewer when it goes";
}

// The viewer remembers the range of notes for which it last selected controllers. A further change
// with the same range adds and removes nothing, so a controller that the user picked by hand stays
// selected.
TEST_F(MidiViewerSelectionTest, AutoSelectKeepsTheOthersWhenTheSameNotesChangeAgain)
{
    MMidiNote* chosen = note(0.0, 60);
    MMidiController* inside = add(new MMidiController(7, 10));
    inside->setStart(0.5);
    MMidiController* outside = add(new MMidiController(7, 20));
    outside->setStart(5.0);
    ModelTesting::TestEditUnit laneUnit;
    laneUnit.contextList = {partContexts[0]};
    MidiViewerTestLane volume(&laneUnit, 6, true);
    viewer()->addLane(&volume);
    viewer()->setAutoSelectControllers(true);
    GSelection* selection = viewer()->getSelection();
    selection->add(chosen);
    viewer()->selectionChanged(selection);
    EXPECT_TRUE(inside->isSelected());
    EXPECT_FALSE(outside->isSelected());
    // The user adds a controller outside; the same notes change again.
    outside->setSelected(true);
    viewer()->selectionChanged(selection);
    EXPECT_TRUE(outside->isSelected()) << "kept: the note range is the one of the last change";
    // Another range: what lies outside it leaves.
    chosen->setStart(4.8);
    viewer()->selectionChanged(selection);
    EXPECT_FALSE(inside->isSelected());
    EXPECT_TRUE(outside->isSelected());
    viewer()->setAutoSelectControllers(false);
    viewer()->removeLane(&volume);
}

TEST_F(MidiViewerSelectionTest, AChangeFromAnotherEditorIsNotBroadcastBack)
{
    ASSERT_NE(desktop, nullptr) << "the test's own desktop hears the announcements";
    MMidiNote* a = note(0.0, 60);
    // Building the fixture may already have caused announcements, so the list is emptied before
    // the first change is made.
    announced();
    UDesktop::setActiveWindow(window);
    GSelection* selection = viewer()->getSelection();
    selection->add(a);
    // A change just marks the selection; the message goes out with the next idle pass. Several
    // changes before one pass therefore need no more than one mark, and a second pass without a
    // change sends nothing.
    viewer()->selectionChanged(selection);
    viewer()->idleUpdate();
    EXPECT_EQ(announced(), std::vector<bool>{true}) << "its own change goes out, naming its part";
    viewer()->idleUpdate();
    EXPECT_EQ(announced(), std::vector<bool>{}) << "once";

    // The viewer redraws its velocity lanes when it takes in a change from elsewhere, so this
    // count tells a message that was accepted from one that was ignored.
    MidiViewerTestLane velocities(nullptr, PMidiViewer::kVelocityLane, true);
    viewer()->addLane(&velocities);
    CmObject initiator;
    auto* contexts = new CmLinkedList;
    contexts->add(partContexts[0]);
    FMessage incoming("Selection Changed");
    incoming.setObject("Initiator", &initiator, 0);
    // The last argument is 1 for the list, which is created here and not released by the test, so
    // the message takes it over. The initiator is a local object and is passed with 0.
    incoming.setObject("ContextList", contexts, 1);
    viewer()->notify(incoming);
    EXPECT_EQ(velocities.redraws, 1);
    viewer()->idleUpdate();
    EXPECT_EQ(announced(), std::vector<bool>{}) << "not sent back";
    // The silence after a foreign change must not last: the viewer's next own change is announced
    // again as usual.
    viewer()->selectionChanged(selection);
    viewer()->idleUpdate();
    EXPECT_EQ(announced(), std::vector<bool>{true}) << "the next own change goes out again";

    // Its own message, or another part's, changes nothing here.
    FMessage own("Selection Changed");
    own.setObject("Initiator", viewer(), 0);
    auto* ownContexts = new CmLinkedList;
    ownContexts->add(partContexts[0]);
    own.setObject("ContextList", ownContexts, 1);
    viewer()->notify(own);
    auto* elsewhere = new CmLinkedList;
    // The second part's context is not among those the viewer shows, so this message has a foreign
    // initiator but concerns nothing here. The one before it is the opposite case: the right part,
    // but sent by the viewer itself.
    elsewhere->add(partContexts[1]);
    FMessage other("Selection Changed");
    other.setObject("Initiator", &initiator, 0);
    other.setObject("ContextList", elsewhere, 1);
    viewer()->notify(other);
    EXPECT_EQ(velocities.redraws, 1);
    viewer()->removeLane(&velocities);
}

// Snapping on a musical ruler: the part's grid at the step whose positions
// lie at least 10 pixels apart.
class MidiViewerSnapTest : public MidiViewerTest
{
protected:
    // A tempo of 0.5 makes two quarters a second, so a quarter has 480 of the 960 ticks and a
    // sixteenth 120, or 1/8 s. The ruler gets its tracks before it is switched to the musical
    // format, because the conversion between ticks and seconds needs them.
    void SetUp() override
    {
        MidiViewerTest::SetUp();
        // 120 beats a minute: 960 ticks a second, 4/4 bars of 2 s.
        tempo = new TLocalTempoTrack;
        tempo->addTab(new TTempoTab(0.5f, 0.0, 0.0, TTempoTab::kJump));
        signature = new TDefaultSignatureTrack;
        root->tempo = tempo;
        root->signature = signature;
        scale()->setTracks(tempo, signature);
        scale()->setDisplayFormat(TTimeDomain::kMusical);
        ASSERT_TRUE(scale()->getDomain().isMusical());
        parts[0]->getQuantize()->setGrid(4);
        parts[0]->getQuantize()->setType(MGridQuantize::kStraight);
        sixteenth = parts[0]->getQuantize()->getStep();
        ASSERT_DOUBLE_EQ(sixteenth, 120.0);
    }
    // The ruler goes back to seconds first and then lets go of the tracks, and the root's pointers
    // are cleared as well. The tracks are released last, when neither the ruler nor the root
    // refers to them any more.
    void TearDown() override
    {
        scale()->setDisplayFormat(TTimeDomain::kSeconds);
        scale()->setTracks(nullptr, nullptr);
        root->tempo = nullptr;
        root->signature = nullptr;
        MidiViewerTest::TearDown();
        tempo->release();
        signature->release();
    }
    TTime ticks(double value) { return TTime(TTimeDomain(tempo, signature), value); }
    double ticksOf(const TTime& time) { return time.convertTo(TTimeDomain(tempo, signature)); }
    // Shows the range from 0 up to the given second. The visible time sets the pixels per second,
    // and with them how far apart the grid positions lie.
    void show(double seconds)
    {
        ASSERT_TRUE(controller->setVisibleRange(TimeEditTesting::seconds(0.0), TimeEditTesting::seconds(seconds),
                                                true, false, 0));
    }
    TLocalTempoTrack* tempo = nullptr;
    TDefaultSignatureTrack* signature = nullptr;
    double sixteenth = 0.0;
};

TEST_F(MidiViewerSnapTest, GridPositionsAreNeverCloserThanTenPixelsTheStepDoubling)
{
    struct Case
    {
        double visibleSeconds;
        int32 step; // in sixteenths
    };
    // 615 pixels over the range: a sixteenth (1/8 s) is 1.3, 6.4 or 12.8 px.
    for (const Case c : {Case{60.0, 8}, Case{12.0, 2}, Case{6.0, 1}})
    {
        SCOPED_TRACE(c.visibleSeconds);
        show(c.visibleSeconds);
        int32 step = 0;
        // Over 60 s a second takes 10.25 pixels and a sixteenth about 1.28, so the step doubles
        // from 1 to 2 to 4 (5.1 pixels) and reaches 8 (10.25). Over 12 s one doubling gives 12.8
        // pixels, and over 6 s a single sixteenth is already wide enough.
        ASSERT_TRUE(viewer()->findGridStep(0.0, 1920.0 * 4, step));
        EXPECT_EQ(step, c.step);
        // This start value lies far to the left of the view, so the first position passes the
        // distance check without a special case.
        int32 previous = -1000;
        for (int32 k = 0; k * step * sixteenth <= 1920.0; ++k)
        {
            int32 x = 0;
            viewer()->timeToPixel(ticks(k * step * sixteenth), x);
            EXPECT_GE(x - previous, 10) << k;
            previous = x;
        }
    }
}

// Mode 0 takes the nearest position, 1 the one before and 2 the one after. With positions at 0,
// 960, 1920 and 2880, a time of 1500 is 420 from 1920 and 540 from 960, so mode 0 gives 1920 and
// mode 1 gives 960. At 480 both are equally far and the upper one wins.
TEST_F(MidiViewerSnapTest, ModesPickTheNeighboursAndATieTheUpperOne)
{
    show(60.0); // grid positions every 8 sixteenths (960 ticks)
    struct Case
    {
        double at;
        int32 mode;
        double snapped;
    };
    const Case cases[] = {
        {672.0, 0, 960.0},  {200.0, 0, 0.0},     {480.0, 0, 960.0} /* a tie */,
        {672.0, 1, 0.0},    {200.0, 2, 960.0},   {2100.0, 0, 1920.0} /* the next bar */,
        {1500.0, 0, 1920.0}, {1500.0, 1, 960.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.at) + " mode " + std::to_string(c.mode));
        TTime time = ticks(c.at);
        ASSERT_TRUE(viewer()->snapTimeMode(time, c.mode));
        EXPECT_NEAR(ticksOf(time), c.snapped, 1e-6);
    }
    // Zoomed in, every sixteenth is a position.
    show(6.0);
    // The finer step shows at once: with positions every 120 ticks the time 130 goes back to 120,
    // while the coarse grid before would have taken it to 0.
    TTime time = ticks(130.0);
    ASSERT_TRUE(viewer()->snapTimeMode(time, 0));
    EXPECT_NEAR(ticksOf(time), 120.0, 1e-6);
    // A linear ruler leaves it to the ruler's own grid.
    scale()->setDisplayFormat(TTimeDomain::kSeconds);
    TTime linear = ticks(130.0);
    EXPECT_FALSE(viewer()->snapTimeMode(linear, 0));
}

// The end of the note is snapped and the length follows from it. A start of 0.5 with a length of
// 1.2 ends at 1.7, which snaps to 2.0 and leaves 1.5. A length of 0.3 would end back on the start,
// so it is taken up to the next position instead.
TEST_F(MidiViewerSnapTest, ALengthOfNothingBecomesOneGridStepAndAShortOneSnapsUpwards)
{
    show(60.0); // grid positions every second (960 ticks)
    auto* lengthSnap = new PLengthSnapValue;
    viewer()->setLengthSnapSetting(lengthSnap);
    lengthSnap->releaseRef();
    // Snapping depends on the controller's switch as well as on the part's grid, so the switch is
    // turned on if the fixture left it off.
    if (!viewer()->isSnapActive()) controller->getSnapValue()->setValue(1);
    ASSERT_TRUE(viewer()->isSnapActive());
    // The part starts on a bar (10 s); lengths are the part's seconds.
    struct Case
    {
        double start, length, snapped;
    };
    const Case cases[] = {
        {0.0, 0.0, 1.0},  // nothing: one step
        {0.0, 0.3, 1.0},  // snaps down to the start: upwards instead
        {0.0, -2.0, 1.0}, // a negative length counts as none
        {0.0, 1.4, 1.0},
        {0.0, 1.6, 2.0},
        {0.5, 1.2, 1.5}, // the end snaps, not the length
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.length));
        EXPECT_NEAR(viewer()->quantizeLength(c.start, c.length, 60), c.snapped, 1e-6);
    }
}


// The hover time display is written in the ruler's domain: a change of the
// ruler the viewer hears hands the display its domain.
TEST_F(MidiViewerSnapTest, TheHoverTimeTakesTheRulersDomain)
{
    // The info line asks for its display.
    auto* hover = dynamic_cast<TTimeValue*>(controller->findValue("mouseTimeValue"));
    ASSERT_NE(hover, nullptr);
    ASSERT_EQ(hover, controller->getMouseTimeDisplay());
    // The display is forced into the other domain before each update, seconds here and musical
    // below. The check can then pass only if the update really handed over the ruler's domain.
    hover->setDomain(TTimeDomain::secondsDomain);
    ASSERT_FALSE(hover->getDomain().isMusical());
    viewer()->update(scale(), 1);
    EXPECT_TRUE(hover->getDomain().isMusical());
    scale()->setDisplayFormat(TTimeDomain::kSeconds);
    hover->setDomain(TTimeDomain(tempo, signature));
    viewer()->update(scale(), 1);
    EXPECT_FALSE(hover->getDomain().isMusical());
}

// Sizing a note: its end lands a snapped length from its start (a length
// that would snap to nothing gets one grid step), an edge other than start
// or end does not snap, and the start snaps as any time does.
TEST_F(MidiViewerSnapTest, ASizedEndSnapsAsALengthFromTheStartAndOtherEdgesAsTheyAre)
{
    show(60.0); // grid positions every second (960 ticks)
    // The note covers 10 to 11 s on the ruler. The times in the table are ruler times, unlike the
    // lengths that quantizeLength is given in the part's seconds.
    MMidiNote* sized = note(0.0, 60); // the part starts at 10 s
    if (!viewer()->isSnapActive()) controller->getSnapValue()->setValue(1);
    ASSERT_TRUE(viewer()->isSnapActive());
    struct Case
    {
        const char* what;
        uint32 edges;
        bool withEvent;
        bool withLengthSnap;
        double at;
        bool answer;
        double snapped;
    };
    const uint32 end = GSizeManipulator::kRight;
    // An end at 10.3 means a length of 0.3, which would snap to nothing and so becomes one step,
    // ending at 11.0. An end at 12.4 means 2.4, which snaps to 2 and ends at 12.0. The answer is
    // true even without a length snap, where the time stays at 10.3.
    const Case cases[] = {
        {"end near the start: one step", end, true, true, 10.3, true, 11.0},
        {"end to the nearest", end, true, true, 11.6, true, 12.0},
        {"end down to a step", end, true, true, 12.4, true, 12.0},
        {"end without a length snap", end, true, false, 10.3, true, 10.3},
        {"end of no event", end, false, true, 10.3, false, 10.3},
        {"neither edge", GSizeManipulator::kTop, true, true, 10.3, false, 10.3},
        {"start", GSizeManipulator::kLeft, true, true, 10.3, true, 10.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PLengthSnapValue* lengthSnap = c.withLengthSnap ? new PLengthSnapValue : nullptr;
        // The setting is replaced in every case, also by null, so that a length snap from the case
        // before does not stay in force.
        viewer()->setLengthSnapSetting(lengthSnap);
        if (lengthSnap) lengthSnap->releaseRef();
        GSizeManipulator sizing(viewer(), Veltraxon::Point(0, 0), c.edges, URect(0, 0, 10, 10),
                                URect(0, 0, 600, 200), c.withEvent ? sized : nullptr);
        TTime time = TimeEditTesting::seconds(c.at);
        EXPECT_EQ(viewer()->snapTime(time, 0, &sizing, 0), c.answer);
        EXPECT_NEAR(time.seconds(), c.snapped, 1e-6);
    }
    // Snapping off: the end stays where it was dragged.
    auto* lengthSnap = new PLengthSnapValue;
    viewer()->setLengthSnapSetting(lengthSnap);
    lengthSnap->releaseRef();
    // The length snap is still set here, so the switch alone is what keeps the end at 10.3. The
    // answer is now false, unlike the case without a length snap in the table.
    controller->getSnapValue()->setValue(0);
    ASSERT_FALSE(viewer()->isSnapActive());
    GSizeManipulator sizing(viewer(), Veltraxon::Point(0, 0), end, URect(0, 0, 10, 10), URect(0, 0, 600, 200),
                            sized);
    TTime time = TimeEditTesting::seconds(10.3);
    EXPECT_FALSE(viewer()->snapTime(time, 0, &sizing, 0));
    EXPECT_NEAR(time.seconds(), 10.3, 1e-6);
    viewer()->setLengthSnapSetting(nullptr);
}

} // namespace
