/*
 * Runs the MIDI length and quantize commands by name over small projects built in memory, calls
 * the part, transpose, root key, drop and editor-opening methods directly, and checks the notes,
 * parts and undo history that result. A FunctionProject supplies the unit, the selection and the
 * tree; a typical test adds a part with notes, selects it, calls run and reads the same note
 * objects again. The quantize in use sits in the PMidiSetup singleton, and the editor registry and
 * preference manager are shared state as well, so the tests that fill those two reset or restore
 * them before their locals go. Positions and lengths are ticks or seconds depending on the time
 * domain of the part, with 480 ticks to a quarter note.
 */
#include "functiontesting.h"

#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "gui/preferences/gpreference.h"
#include "gui/tree/gtree.h"
#include "midi/functions/mmidiactioninterpreter.h"
#include "midi/model/mscaleevent.h"
#include "model/commands/mmacrocommand.h"
#include "model/editing/mcommandpreparer.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/pmidilengthsnap.h"
#include "model/transfer/mtransfertrack.h"

#include <gtest/gtest.h>

using namespace FunctionTesting;

namespace
{

// A groove that lengthens every note by a beat and plays it at 50.
class LengthsTestGroove : public MGridQuantize
{
public:
    // Length and velocity are references, so both changes reach the caller beside the returned
    // position. The position still goes through the inherited grid: the groove test expects a note
    // at tick 1000 to land on 960.
    double quantizeNote(double position, Veltraxon::ISignatureTrack* signature, int32 mode, double reference,
                        double& length, int32& velocity) override
    {
        length += 480.0;
        velocity = 50;
        return quantize(position, signature, mode, reference);
    }
};

void lengthsSetGrid(int16 grid)
{
    auto* quantize = new MGridQuantize;
    quantize->setGrid(grid);
    PMidiSetup::instance()->setQuantize(quantize);
    // Gives up the creator's reference. The setup keeps the object alive from here on, which the
    // LegatoSliding test relies on when it fetches it through getQuantize.
    quantize->releaseRef();
}

} // namespace

TEST(MMidiLengthFunctions, QuantizeEndsOverATempoRampInBothDomains)
{
    // The same tick positions are used for a part in ticks and a part in seconds, so both domains
    // have to give the same ends.
    for (bool musical : {true, false})
    {
        FunctionProject project(true);
        MMidiPartEvent* part = project.addPart(musical, 0.7, musical ? 8000.0 : 8.0);
        // A content offset shifts local positions against the part's start, so a conversion that
        // forgets it would miss the grid.
        part->setOffset(musical ? 240.0 : 0.25);
        auto at = [&](double ticks) { return project.localOf(part, ticks); };
        // The length is the difference of two converted positions. Under a tempo ramp a tick has
        // no fixed duration, so a length in ticks cannot be converted without its start.
        auto add = [&](double start, double end)
        { return project.addNote(part, at(start), at(end) - at(start)); };
        MMidiNote* nearest = add(1000.0, 1150.0);  // ends on 1200
        MMidiNote* tooShort = add(1010.0, 1015.0); // 960 lies before its start: 1080
        MMidiNote* onGrid = add(1100.0, 1200.0);
        // Read before the run, because in the seconds domain the length comes from a conversion
        // and has no round value to compare with.
        const double onGridLength = onGrid->getLength();
        project.select(part);
        EXPECT_EQ(project.run("Quantize Ends"), 1);
        // Adds start and length in the part's own domain first and converts the sum, for the same
        // reason as in add.
        auto endOf = [&](MMidiNote* n) { return project.ticksOf(part, n->getStart() + n->getLength()); };
        EXPECT_NEAR(endOf(nearest), 1200.0, 1e-6) << musical;
        EXPECT_NEAR(endOf(tooShort), 1080.0, 1e-6) << musical;
        // Compared far more tightly than the other two: an end already on the grid must keep its
        // length and not pick up rounding from a trip through the tempo.
        EXPECT_DOUBLE_EQ(onGrid->getLength(), onGridLength) << musical;
        // The notes remember their lengths from before the command, so the ends return to 1150 and
        // 1015.
        EXPECT_EQ(project.run("Undo Quantize"), 1);
        EXPECT_NEAR(endOf(nearest), 1150.0, 1e-6) << musical;
        EXPECT_NEAR(endOf(tooShort), 1015.0, 1e-6) << musical;
    }
}

TEST(MMidiLengthFunctions, AnActionsLengthSnapWins)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 4000.0);
    MMidiNote* n = project.addNote(part, 0.0, 300.0);
    project.select(part);
    EXPECT_EQ(project.run("Quantize Lengths"), 1);
    // The setup's snap follows the 120 grid: the end at 300 lies half way
    // and goes to the earlier point.
    EXPECT_DOUBLE_EQ(n->getLength(), 240.0);
    auto* action = new GAction("MIDI", "Quantize Lengths");
    action->setObject("Length Snap", PMidiLengthSnap::createForIndex(3, nullptr), true); // 1/4
    // Called directly, since the action has to carry an object and project.run takes just names.
    EXPECT_EQ(MMidiPartEditMethods::getInstance().interpretCommand(&project.unit, action, false), 1);
    action->releaseRef();
    // 300 lies between 0 and 480 and is nearer to 480, so one quarter results.
    EXPECT_DOUBLE_EQ(n->getLength(), 480.0); // from the initial 300
    // The snap belonged to that one action: the next command works with the setup's 120 again, not
    // with 480.
    EXPECT_EQ(project.run("Fixed Lengths"), 1);
    EXPECT_DOUBLE_EQ(n->getLength(), 120.0);
}

TEST(MMidiLengthFunctions, LegatoInSecondsEndsBeforeTheSamePitch)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(false, 0.5, 2.0);
    MMidiNote* first = project.addNote(part, 0.1, 0.05, 60);
    MMidiNote* other = project.addNote(part, 0.3, 0.05, 62);
    // The last note has the pitch of the one before it, which is what calls for the gap.
    project.addNote(part, 0.6, 0.05, 62);
    project.select(part);
    EXPECT_EQ(project.run("Legato"), 1);
    // From 0.1 to the next start at 0.3. The follower has another pitch, so the note may reach
    // right up to it.
    EXPECT_NEAR(first->getLength(), 0.2, 1e-9);
    // From 0.3 to 0.6 is 0.3, less 4 ms so that the note ends before its own pitch starts again.
    EXPECT_NEAR(other->getLength(), 0.3 - 0.004, 1e-9);
}

TEST(MMidiLengthFunctions, LegatoSlidingScalesTheInitialLength)
{
    struct Case
    {
        // 50 leaves the initial length as it is, smaller values shorten it and 100 reaches the
        // next note. With an initial length of 100, a legato of 25 gives 100 * 25 / 50 = 50.
        int32 legato;
        // The initial length, from which the result is computed.
        double played;
        // The length at the time of the command. It differs from the initial one in the first and
        // last case, where 200 and 100 must come out, not 100 and 90.
        double length;
        double expected;
    };
    for (const Case& c : {Case{50, 200.0, 100.0, 200.0}, Case{100, 100.0, 100.0, 480.0},
                          Case{25, 100.0, 100.0, 50.0}, Case{50, 100.0, 90.0, 100.0}})
    {
        FunctionProject project;
        lengthsSetGrid(4);
        // The cast holds because lengthsSetGrid has just installed an MGridQuantize; the legato
        // value is written to that installed object.
        static_cast<MGridQuantize*>(PMidiSetup::instance()->getQuantize())->setLegato(c.legato);
        MMidiPartEvent* part = project.addPart(true, 0.0, 4000.0);
        MMidiNote* n = project.addNote(part, 0.0, c.played);
        // Shortens or keeps the note without touching its remembered length, so played and length
        // can differ.
        n->setLengthKeepingOrigin(c.length);
        // The next note at 480 is the limit that a legato of 100 extends to.
        project.addNote(part, 480.0, 100.0);
        project.select(part);
        EXPECT_EQ(project.run("LegatoSliding"), 1);
        EXPECT_DOUBLE_EQ(n->getLength(), c.expected) << c.legato;
    }
}

TEST(MMidiQuantizeFunctions, AGrooveLengthInSecondsGoesThroughTheTempoAsWritten)
{
    FunctionProject project(true);
    auto* groove = new LengthsTestGroove;
    PMidiSetup::instance()->setQuantize(groove);
    groove->releaseRef();
    MMidiPartEvent* part = project.addPart(false, 0.2, 8.0);
    // Kept in local seconds, because the expected length below starts from this position as played
    // and not from the quantized one.
    const double played = project.localOf(part, 1000.0);
    MMidiNote* n = project.addNote(part, played, 0.1);
    project.select(part);
    EXPECT_EQ(project.run("Quantize"), 1);
    const double localT = project.localOf(part, 960.0);
    EXPECT_NEAR(n->getStart(), localT, 1e-9);
    MContext* parent = MContext::createContext(part->getParentNode());
    MContext content(*parent, part);
    // The content context stays usable after the parent's creator reference is given up.
    parent->releaseRef();
    // The length in ticks as played, lengthened by the groove.
    const double L = (content.localToMusical(played + 0.1) - 1000.0) + 480.0;
    EXPECT_NEAR(n->getLength(), content.ppqToSeconds(localT + L) - content.ppqToSeconds(localT), 1e-9);
    // The velocity the groove wrote through its reference has reached the note.
    EXPECT_EQ(n->getData2(), 50);
}

TEST(MMidiQuantizeFunctions, ChordsMoveFreezeKeepsAndAFailedAutoQuantizeRestores)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 4000.0);
    auto* chord = new MChordEvent;
    chord->setStart(250.0);
    chord->setLength(100.0);
    insert(part->getChildNode(), chord);
    MMidiNote* n = project.addNote(part, 130.0, 50.0);
    project.select(part);
    EXPECT_EQ(project.run("Quantize"), 1);
    // Chord events follow the grid like notes: 250 goes to 240, as 130 goes to 120.
    EXPECT_DOUBLE_EQ(chord->getStart(), 240.0);
    EXPECT_DOUBLE_EQ(n->getStart(), 120.0);

    // Without a grid: false, and Auto Quantize puts the undone step back.
    ModelTesting::TestTimeView notAGrid;
    // The object lives on the stack, so an extra reference is held; the release by the setup then
    // cannot be the last one.
    notAGrid.retain();
    PMidiSetup::instance()->setQuantize(&notAGrid);
    const int32 entries = project.undoCount();
    EXPECT_EQ(project.run("Quantize"), 5);
    EXPECT_EQ(project.run("Auto Quantize"), 5);
    // Still 120 and not the original 130: the undo inside Auto Quantize has been taken back.
    EXPECT_DOUBLE_EQ(n->getStart(), 120.0);
    EXPECT_EQ(project.undoCount(), entries);
    // The setup must let go of the local object before it leaves the scope.
    PMidiSetup::instance()->setQuantize(nullptr);

    EXPECT_EQ(project.run("Freeze Quantize"), 1);
    // Freezing makes 120 the note's origin, so the distance to the old start at 130 is gone.
    EXPECT_DOUBLE_EQ(n->getInitialStartOffset(), 0.0);
    const int32 frozen = project.undoCount();
    EXPECT_EQ(project.run("Undo Quantize"), 1);
    // With nothing left to restore, Undo Quantize adds no step to the history and the note stays
    // at 120.
    EXPECT_EQ(project.undoCount(), frozen);
    EXPECT_DOUBLE_EQ(n->getStart(), 120.0);
}

TEST(MMidiEditMethodsSeam, StretchingASharedPartGivesItItsOwnCopy)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(true, 0.0, 960.0);
    MMidiNote* n = project.addNote(part, 480.0, 240.0);
    // The twin uses the same child node as the part, so stretching that node in place would change
    // both.
    auto* twin = new MMidiPartEvent(*part, MMidiPartEvent::kShareContent);
    twin->setStart(5.0);
    insert(project.tree.lane, twin);
    MDataNode* shared = part->getChildNode();
    MContext* lane = MContext::createContext(project.tree.lane);
    auto* macro = new MMacroCommand;
    // The track counts seconds: 1 s is the part's end, 2 s doubles it.
    EXPECT_TRUE(MMidiTrackEditMethods::getInstance().sizeStretched(part, lane, macro, 2.0, false));
    // Until here the macro has just been filled; the tree changes when it is performed.
    MCommand::perform(macro);
    EXPECT_NE(part->getChildNode(), shared);
    EXPECT_EQ(twin->getChildNode(), shared);
    // The old note belongs to the shared node, which is now the twin's, and keeps its place. The
    // copy in the part is scaled by 2: start 480 to 960, length 240 to 480.
    EXPECT_DOUBLE_EQ(n->getStart(), 480.0);
    std::vector<MEvent*> copied = eventsOf(part->getChildNode());
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NEAR(copied[0]->getStart(), 960.0, 1e-6);
    EXPECT_NEAR(copied[0]->getLength(), 480.0, 1e-6);
    MCommand::performUndo(macro);
    // Undo puts the shared node itself back, not an equal copy.
    EXPECT_EQ(part->getChildNode(), shared);
    macro->releaseRef();
    lane->releaseRef();
}

TEST(MMidiActionInterpreterTest, EditorsAndTheirPreference)
{
    FunctionProject project;
    auto* open = new GAction("Edit", "Open");
    EXPECT_EQ(MMidiActionInterpreter::openMidiEditors(nullptr, open, true), -1);
    ModelTesting::TestEditUnit noView(project.tree.root);
    EXPECT_EQ(MMidiActionInterpreter::openMidiEditors(&noView, open, true), -1);
    EXPECT_EQ(MMidiActionInterpreter::openMidiEditors(&project.unit, open, true), -1) << "no selection";
    auto* unknown = new GAction("Edit", "Open Score Editor");
    // The name is looked at before the selection: this unit has no selection yet and still answers
    // 0 here, not -1.
    EXPECT_EQ(MMidiActionInterpreter::openMidiEditors(&project.unit, unknown, true), 0);
    MMidiPartEvent* part = project.addPart(true, 0.0, 960.0);
    project.addNote(part, 0.0, 10.0);
    project.view.setCurrentSelection(&project.arrangement);
    EXPECT_EQ(MMidiActionInterpreter::openMidiEditors(&project.unit, open, true), 0)
        << "no selected MIDI track";
    project.select(part);
    EXPECT_EQ(MMidiActionInterpreter::openMidiEditors(&project.unit, open, true), 1);
    // Opening hands one context per part to the default editor.
    struct CountingEditor : MMidiEventEditorOpener
    {
        int32 openEditors(const std::vector<CmObject*>& contexts, int32) override
        {
            opened = int32(contexts.size());
            owner = contexts.empty() ? nullptr : static_cast<MContext*>(contexts[0])->getOwner();
            return opened;
        }
        int32 opened = 0;
        MEvent* owner = nullptr;
    };
    // A local object goes into the shared registry, so the reset after the checks has to come
    // before it leaves the scope.
    CountingEditor counting;
    MMidiEditorContructor::resetForTesting();
    MMidiEditorContructor::registerEditor(&counting, "Open Key Editor", true);
    // With false the editor is really opened. The plain "Open" names no editor and so reaches the
    // default one.
    EXPECT_EQ(MMidiActionInterpreter::openMidiEditors(&project.unit, open, false), 1);
    EXPECT_EQ(counting.opened, 1);
    EXPECT_EQ(counting.owner, part);
    MMidiEditorContructor::resetForTesting();
    project.view.setCurrentSelection(nullptr);

    GPreferenceManager manager;
    GPreferenceManager* before = GPreferenceManager::instance();
    // The local manager stands in for the shared one, so that its tree starts without entries; the
    // earlier one is put back at the end.
    GPreferenceManager::setInstance(&manager);
    MMidiEditorContructor::resetForTesting();
    MMidiEventEditorOpener keys;
    MMidiEventEditorOpener drums;
    MMidiEditorContructor::registerEditor(&keys, "Open Key Editor", true);
    const int32 objects = GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly;
    // One editor leaves nothing to choose, so the preference appears with the second registration.
    EXPECT_EQ(manager.getTree()->countEntries(objects), 0);
    MMidiEditorContructor::registerEditor(&drums, "Open Drum Editor", false);
    ASSERT_EQ(manager.getTree()->countEntries(objects), 1);
    EXPECT_TRUE(manager.getTree()->objectAt(0, objects)->isA("GMidiEditorPreference"));
    EXPECT_EQ(MMidiEditorContructor::getInstance()->getDefaultEditor(), &keys);

    // "Edit" with a registered editor goes to the unit's opener unchanged.
    project.unit.openEditorAnswer = 1;
    EXPECT_EQ(project.run("Open Drum Editor", false, "Edit"), 1);
    EXPECT_EQ(project.unit.lastEditorConstructor, &drums);
    EXPECT_EQ(project.run("Open Nothing", false, "Edit"), 0);

    // Clears the registry while the local manager is still current, and before the two local
    // editors go.
    MMidiEditorContructor::resetForTesting();
    GPreferenceManager::setInstance(before);
    unknown->releaseRef();
    open->releaseRef();
}

TEST(MMidiEditMethodsSeam, PartsTranspositionAndRootKeys)
{
    FunctionProject project;
    MContext* laneContext = MContext::createContext(project.tree.lane);
    MContext trackContext(*project.rootContext, project.tree.track);
    MEvent* made = MMidiTrackEditMethods::getInstance().createEvent(&trackContext, false);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MMidiPartEvent"));
    made->releaseRef();
    MMidiPartEvent* part = project.addPart(true, 0.0, 960.0);
    MContext partContext(*laneContext, part);
    EXPECT_EQ(MMidiTrackEditMethods::getInstance().createEvent(&partContext, false), nullptr)
        << "not a track";

    // Starts as true so that the check below shows the call has written it.
    bool outOfRange = true;
    MCommand* transpose =
        MMidiTrackEditMethods::getInstance().createTransposeCommand(part, nullptr, 5, outOfRange);
    ASSERT_NE(transpose, nullptr);
    EXPECT_FALSE(outOfRange);
    MCommand::perform(transpose);
    EXPECT_EQ(part->getTranspose(), 5);
    transpose->releaseRef();
    // A track event is no part, so no command is made for it.
    EXPECT_EQ(MMidiTrackEditMethods::getInstance().createTransposeCommand(project.tree.track, nullptr, 5,
                                                                          outOfRange),
              nullptr);

    MCommandPreparer preparer(project.tree.root, nullptr, false);
    EXPECT_TRUE(MMidiTrackEditMethods::getInstance().setRootKey(&preparer, part, laneContext,
                                                                int16(part->getRootKey())));
    EXPECT_TRUE(preparer.isEmpty()) << "the same key makes no command";
    EXPECT_TRUE(MMidiTrackEditMethods::getInstance().setRootKey(&preparer, part, laneContext, 7));
    EXPECT_FALSE(preparer.isEmpty());
    // The preparer collects commands; the part gets its new key with this commit.
    preparer.commit(u"Root Key");
    EXPECT_EQ(part->getRootKey(), 7);
    laneContext->releaseRef();
}

namespace
{

// A range copied from a MIDI track.
class LengthsMidiTransfer : public MTransferTrack
{
public:
    // The class name marks the events as coming from a MIDI track, which placeObject needs to know
    // to build a MIDI part.
    LengthsMidiTransfer() : MTransferTrack(nullptr, 0, false) { trackClass = "MMidiTrackEvent"; }
};

} // namespace

TEST(MMidiEditMethodsSeam, ADroppedRangeOfMidiEventsBecomesAPart)
{
    FunctionProject project;
    MContext* lane = MContext::createContext(project.tree.lane);
    auto* transfer = new LengthsMidiTransfer;
    transfer->addEvent(note(0.0, 0.25, 60));
    transfer->addEvent(controller(0.5, 0, 7, 90));
    MEvent* made = MMidiTrackEditMethods::getInstance().placeObject(lane, transfer, 2.0);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("MMidiPartEvent"));
    EXPECT_DOUBLE_EQ(made->getStart(), 2.0);
    EXPECT_DOUBLE_EQ(made->getLength(), 1.0); // the controller's start + 0.5
    EXPECT_EQ(eventsOf(made->getChildNode()).size(), 2u);
    EXPECT_EQ(transfer->countEvents(), 2) << "the transfer keeps its own";
    // The part was returned without being inserted, so the caller gives it up.
    made->releaseRef();

    // Nothing lands inside a part.
    MMidiPartEvent* part = project.addPart(false, 0.0, 4.0);
    MContext inside(*lane, part);
    EXPECT_EQ(MMidiTrackEditMethods::getInstance().placeObject(&inside, transfer, 1.0), nullptr);
    transfer->releaseRef();
    lane->releaseRef();
}

TEST(MMidiLengthFunctions, TheLengthSnapOfEachIndex)
{
    struct Case
    {
        int32 index;
        double step;
    };
    MGridQuantize quarter;
    quarter.setGrid(2);
    // Indices 1 to 8 halve from a whole note: 1920 / 2^7 = 15 at index 8. From 9 the steps are two
    // thirds of those, 1920 * 2 / 3 = 1280, and from 17 one and a half times, 1920 * 1.5 = 2880.
    for (const Case& c : {Case{1, 1920.0}, Case{2, 960.0}, Case{8, 15.0}, Case{9, 1280.0}, Case{13, 80.0},
                          Case{17, 2880.0}, Case{21, 180.0}, Case{24, 22.5}})
    {
        PMidiLengthSnap* snap = PMidiLengthSnap::createForIndex(c.index, &quarter);
        ASSERT_NE(snap, nullptr) << c.index;
        EXPECT_DOUBLE_EQ(snap->getStep(), c.step) << c.index;
        EXPECT_DOUBLE_EQ(snap->snapLength(0.0, nullptr, 0.0), c.step) << "never below one step";
        // 2.4 steps round down to 2; for index 1 a length of 4608 becomes 3840.
        EXPECT_DOUBLE_EQ(snap->snapLength(0.0, nullptr, c.step * 2.4), c.step * 2.0) << c.index;
        snap->releaseRef();
    }
    // Index 0 has no step of its own and takes the one of the grid passed in, here 480.
    PMidiLengthSnap* linked = PMidiLengthSnap::createForIndex(0, &quarter);
    EXPECT_EQ(linked->getQuantize(), &quarter);
    EXPECT_DOUBLE_EQ(linked->getStep(), 480.0);
    linked->releaseRef();
    EXPECT_EQ(PMidiLengthSnap::createForIndex(25, &quarter), nullptr);
    EXPECT_EQ(PMidiLengthSnap::createForIndex(-1, &quarter), nullptr);
}

TEST(MMidiActionInterpreterTest, ThePreferenceChoosesAndStoresTheDefaultEditor)
{
    MMidiEditorContructor::resetForTesting();
    MMidiEventEditorOpener keys;
    MMidiEventEditorOpener drums;
    MMidiEditorContructor::registerEditor(&keys, "Open Key Editor", true);
    MMidiEditorContructor::registerEditor(&drums, "Open Drum Editor", false);
    MMidiEditorContructor* registry = MMidiEditorContructor::getInstance();
    {
        GMidiEditorPreference preference;
        EXPECT_EQ(std::u16string(preference.getName().text16()), u"MIDI Default Editor");
        FAttributes attributes;
        EXPECT_TRUE(preference.storeAttributes(attributes));
        int32 index = -1;
        EXPECT_TRUE(attributes.getInt("EditorIndex", index));
        EXPECT_EQ(index, 0);
        // Without a control, restoring makes that editor the default.
        attributes.setInt("EditorIndex", 1);
        EXPECT_TRUE(preference.restoreAttributes(attributes));
        EXPECT_EQ(registry->getDefaultEditor(), &drums);
        // Saves drums as the default; switching to keys before load shows that the value comes
        // from the store.
        preference.save();
        registry->setDefaultEditor(&keys);
        preference.load();
        EXPECT_EQ(registry->getDefaultEditor(), &drums);

        UStringListValue* choice = preference.createChoice();
        ASSERT_EQ(choice->count(), 2);
        EXPECT_EQ(choice->getValue(), 1);
        // Setting the choice alone changes no editor; apply carries it to the registry, and revert
        // reads the registry back into it.
        choice->setValue(0);
        preference.apply();
        EXPECT_EQ(registry->getDefaultEditor(), &keys);
        choice->setValue(1);
        preference.revert();
        EXPECT_EQ(choice->getValue(), 0) << "back to the current editor";
    }
    // save has written to the shared pool, and a value left there could reach later tests.
    FDefaultPool::instance()->removeDefaults("MIDI");
    MMidiEditorContructor::resetForTesting();
}
