// The MIDI viewer over MIDI parts in a time editor: notes only, the octave
// step, the insert length commands and the start-up registrations, the
// grid quantize it follows, lengths without a length snap, the velocity
// face, the selection over its lanes and the feedback note.

#include "tessel/tests/editors/viewer/viewertesting.h"

#include "editors/midi/pmidiviewer.h"

#include "base/containers/cmlinkedlist.h"
#include "base/object/finitializer.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "midi/commands/mmidicommands.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/quantize/plengthsnapvalue.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mgridquantize.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <string>
#include <vector>

using ViewerTesting::ViewRoot;
using TimeEditTesting::seconds;

namespace
{

bool midiViewerInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// The editor's controller with the insert length value the MIDI editors
// give it.
class MidiViewerController : public PTimeEditController
{
public:
    MidiViewerController() { insertLength = new PLengthSnapValue; }
    ~MidiViewerController() override { insertLength->releaseRef(); }
    UValue* findValue(const char8* name) override
    {
        if (name && std::string(name) == "lengthSnap") return insertLength;
        return PTimeEditController::findValue(name);
    }
    PLengthSnapValue* insertLength = nullptr;
};

class MidiViewerLane : public TimeEditTesting::TestLane
{
public:
    MidiViewerLane() : TestLane(0.0, 1800.0) { viewHeight = 180; }
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        CmLinkedList none;
        viewer = new PMidiViewer(URect(0, 0, local.getWidth(), viewHeight), none);
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, viewer, local, 0);
        return frame;
    }
    PMidiViewer* viewer = nullptr;
};

// A controller lane as the viewer sees it.
class MidiViewerTestLane : public IMidiViewerLane
{
public:
    MidiViewerTestLane(MEditUnit* unit, int32 kind, bool inUse) : unit(unit), kind(kind), inUse(inUse) {}
    MEditUnit* getLaneEditUnit() override { return unit; }
    bool isLaneInUse() const override { return inUse; }
    int32 getLaneKind() const override { return kind; }
    void redrawLane() override { ++redraws; }
    MEditUnit* unit;
    int32 kind;
    bool inUse;
    int32 redraws = 0;
};

// One track with two MIDI parts (10..20 s and 30..40 s), the first shown.
class MidiViewerTest : public TimeEditTesting::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        FInitializer::runAll();
        midiController = new MidiViewerController;
        controller = midiController;
        lane = new MidiViewerLane;
        lanes.push_back(lane);
        controller->addUnit(lane);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"viewer");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
        ASSERT_NE(lane->viewer, nullptr);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));

        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        midiViewerInsert(top, track);
        trackContent->setRoot(root);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        for (int32 i = 0; i < 2; ++i)
        {
            parts[i] = new MMidiPartEvent(u"Part", TTimeDomain());
            parts[i]->setStart(10.0 + 20.0 * i);
            parts[i]->setLength(10.0);
            midiViewerInsert(trackContent, parts[i]);
            parts[i]->getChildNode()->setRoot(root);
            partContexts[i] = new MEditContext(*trackContext, parts[i]);
        }
        viewer()->addContext(partContexts[0]);
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        for (MEditContext* context : partContexts)
            context->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
    }

    template <class Event>
    Event* add(Event* event, int32 part = 0)
    {
        midiViewerInsert(parts[part]->getChildNode(), event);
        return event;
    }
    MMidiNote* note(double start, uint8 pitch, uint8 velocity = 100, int32 part = 0)
    {
        auto* made = new MMidiNote(pitch, velocity);
        made->setStart(start);
        made->setLength(1.0);
        return add(made, part);
    }
    // "CanInterpret", then "Interpret"; the two answers.
    std::pair<int32, int32> perform(const char8* category, const char8* name)
    {
        auto* action = new GAction(category, name);
        FMessage query("CanInterpret");
        query.setObject("Action", action, 0);
        const int32 asked = GCommandManager::ask(viewer(), query);
        FMessage run("Interpret");
        run.setObject("Action", action, 0);
        const int32 done = GCommandManager::ask(viewer(), run);
        action->release();
        return {asked, done};
    }
    int32 ask(const char8* category, const char8* name, bool interpret)
    {
        auto* action = new GAction(category, name);
        FMessage message(interpret ? "Interpret" : "CanInterpret");
        message.setObject("Action", action, 0);
        const int32 answer = GCommandManager::ask(viewer(), message);
        action->release();
        return answer;
    }

    PMidiViewer* viewer() { return lane->viewer; }

    MidiViewerController* midiController = nullptr;
    MidiViewerLane* lane = nullptr;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MidiPartTesting::PartTestTrack* track = nullptr;
    MMidiPartEvent* parts[2] = {};
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContexts[2] = {};
};

TEST_F(MidiViewerTest, ItsValueRangeIsTheNoteRangeAndItsIterationsSeeNotesOnly)
{
    EXPECT_TRUE(viewer()->isA("PMidiViewer"));
    EXPECT_TRUE(viewer()->isA("MEventViewer"));
    EXPECT_EQ(viewer()->maxValue(), 127);
    EXPECT_EQ(viewer()->getCenterRow(), 63);
    MMidiNote* a = note(0.0, 60);
    add(new MMidiController(7, 100))->setStart(0.5);
    MMidiNote* b = note(1.0, 62);
    std::vector<MEvent*> seen;
    MAccessor* accessor = viewer()->createAccessor(MAccessor::kRead, partContexts[0]);
    ASSERT_NE(accessor, nullptr);
    while (MEvent* event = accessor->next())
        seen.push_back(event);
    accessor->release();
    EXPECT_EQ(seen, (std::vector<MEvent*>{a, b}));
    // Only notes move up and down.
    MMidiController volume(7, 100);
    EXPECT_TRUE(viewer()->isVerticalLocked(&volume));
    EXPECT_FALSE(viewer()->isVerticalLocked(a));
}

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
    viewer()->getSelection()->add(high);
    perform("Nudge", "Up More");
    EXPECT_EQ(high->getVertical(), 120);
}

TEST_F(MidiViewerTest, SetInsertLengthHandsTheNameToTheEditorsLengthOnlyWhenInterpreted)
{
    PLengthSnapValue* length = midiController->insertLength;
    length->fromString(u"8");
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
    EXPECT_EQ(ask("Set Insert Length", "16", true), 1);
    Veltraxon::String text;
    length->toString(text);
    EXPECT_NE(std::u16string(text.text16()).find(u"16"), std::u16string::npos);
}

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

    GPreferenceManager manager;
    GPreferenceManager* previous = GPreferenceManager::instance();
    GPreferenceManager::setInstance(&manager);
    PMidiViewer::registerPreferences();
    PMidiViewer::registerPreferences(); // a second run files nothing twice
    const char16* editing[] = {u"Editing", nullptr};
    CmLinkedList filed;
    ASSERT_TRUE(manager.collectPreferences(editing, filed));
    EXPECT_EQ(filed.count(), 2);
    struct Preference
    {
        const char* title;
        const char* key;
    };
    const Preference wanted[] = {
        {"Controller Lane Editing: Select Tool defaults to Pen", "Controller Edit Auto Pen"},
        {"Select Controllers in Note Range: Use Extended Note Context", "Allow Note Context Range"}};
    for (const Preference& w : wanted)
    {
        SCOPED_TRACE(w.title);
        GPreferenceValue* match = nullptr;
        CmIterator* each = filed.newIterator();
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
    EXPECT_FALSE(PMidiViewer::isControllerEditAutoPen());
    EXPECT_FALSE(PMidiViewer::isNoteContextRangeAllowed());
}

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
    ASSERT_TRUE(viewer()->setCurrentContext(partContexts[1]));
    EXPECT_EQ(viewer()->getGridQuantize(), parts[1]->getQuantize());
    lane.redraws = 0;
    parts[0]->getQuantize()->changed(1);
    EXPECT_EQ(lane.redraws, 0);
    parts[1]->getQuantize()->changed(1);
    EXPECT_EQ(lane.redraws, 1);
    viewer()->removeLane(&lane);
}

TEST_F(MidiViewerTest, LengthsStayWithoutALengthSnapAndAnUnquantizedGridSnapsNothing)
{
    EXPECT_EQ(viewer()->quantizeLength(0.0, 240.0, 60), -1.0) << "no length snap: the length stays";
    parts[0]->getQuantize()->setUnquantized(true);
    EXPECT_FALSE(viewer()->isSnapActive());
    FMessage range("GetSnapRange");
    TTime result;
    range.setObject("Result", &result, 0);
    range.setInt("RelTimeType", 1);
    EXPECT_EQ(GCommandManager::ask(viewer(), range), -1);
    // With a length snap and snapping off, a length above 0 is kept.
    auto* lengthSnap = new PLengthSnapValue;
    viewer()->setLengthSnapSetting(lengthSnap);
    lengthSnap->releaseRef();
    EXPECT_EQ(viewer()->quantizeLength(0.0, 240.0, 60), 240.0);
    // An action of the MIDI category carries the length snap.
    auto* action = new GAction("MIDI", "Fixed Lengths");
    FMessage query("CanInterpret");
    query.setObject("Action", action, 0);
    GCommandManager::ask(viewer(), query);
    EXPECT_EQ(action->getObject("Length Snap"), lengthSnap);
    action->release();
    parts[0]->getQuantize()->setUnquantized(false);
}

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
    EXPECT_EQ(static_cast<MMidiCVerticalCommand*>(command)->getStoredValue(), 30);
    command->release();
    // Drawn again, with the velocity lanes only.
    MidiViewerTestLane velocities(nullptr, PMidiViewer::kVelocityLane, true);
    MidiViewerTestLane volumes(nullptr, 6, true);
    viewer()->addLane(&velocities);
    viewer()->addLane(&volumes);
    face.velocitiesChanged();
    EXPECT_EQ(velocities.redraws, 1);
    EXPECT_EQ(volumes.redraws, 0);
    viewer()->removeLane(&velocities);
    viewer()->removeLane(&volumes);
}

TEST_F(MidiViewerTest, TheSelectionSpansTheLanesInUseAndMarksABroadcast)
{
    MMidiNote* a = note(0.0, 60);
    ModelTesting::TestEditUnit laneUnit, idleUnit;
    laneUnit.contextList = {partContexts[1]};
    idleUnit.contextList = {partContexts[1]};
    MMidiController* volume = add(new MMidiController(7, 100), 1);
    volume->setStart(0.0);
    MidiViewerTestLane inUse(&laneUnit, 6, true);
    MidiViewerTestLane idle(&idleUnit, 6, false);
    viewer()->addLane(&inUse);
    viewer()->addLane(&idle);
    std::vector<MEditUnit*> units;
    viewer()->collectAttachedUnits(units);
    EXPECT_EQ(units, (std::vector<MEditUnit*>{&laneUnit}));
    viewer()->setViewerFlag(PMidiViewer::kSelectionBroadcastPending, false);
    GSelection* selection = viewer()->getSelection();
    ASSERT_TRUE(selection && selection->isA("MMidiEventSelection"));
    a->setSelected(true);
    volume->setSelected(true);
    EXPECT_EQ(selection->count(), 2);
    selection->removeAll();
    EXPECT_FALSE(volume->isSelected()) << "the lane's events leave with the viewer's";
    EXPECT_TRUE(viewer()->hasViewerFlag(PMidiViewer::kSelectionBroadcastPending));
    viewer()->removeLane(&inUse);
    viewer()->removeLane(&idle);
}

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

} // namespace
