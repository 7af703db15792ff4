// The MIDI editors' controller: its actions and the MIDI input helpers it
// shares with other editors, the lane context menu, the lane set-ups it reads
// from window attributes, the part's scroll position and its defaults.

#include "tessel/tests/editors/midi/midiviewertesting.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/variant.h"
#include "base/values/uvalueproxy.h"
#include "editors/midi/mmidieditcontroller.h"
#include "editors/midi/pmidicolorcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/menus/umenu.h"
#include "gui/values/fcontroller.h"
#include "midi/setup/pcontrollerlanesetup.h"
#include "midi/trackservices/pmidistepinput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Records what the lane hooks were asked to do.
class LaneRecordingController : public MMidiEditController
{
public:
    using MMidiEditController::MMidiEditController;
    // Flattens the received setup into one string, so a test can check lane order and values in a
    // single comparison. Each lane adds height/kind/controller: lanes (100, 6, 7) and (60, 1, 0)
    // give "apply 100/6/7 60/1/0", while a setup with no lanes gives the bare word "apply".
    void applyLaneSetup(PControllerLaneSetup& setup) override
    {
        std::string text = "apply";
        for (int32 i = 0; i < setup.countLanes(); ++i)
        {
            int32 height = 0;
            int16 kind = 0;
            int16 controller = 0;
            setup.getLane(i, height, kind, controller);
            text += " " + std::to_string(height) + "/" + std::to_string(kind) + "/" + std::to_string(controller);
        }
        calls.push_back(text);
    }
    // Hands out a new setup with one fixed lane and keeps no pointer to it. The call is not
    // recorded in calls; it shows up when the stored lane is read back as "apply 80/0/0".
    PControllerLaneSetup* captureLaneSetup() override
    {
        auto* setup = new PControllerLaneSetup;
        setup->addLane(80, 0, 0);
        return setup;
    }
    void insertLanes(PControllerLaneSetup*) override { calls.push_back("insert"); }
    void removeLane(CmObject*) override { calls.push_back("remove"); }
    // The quiet flag becomes part of the text, because opening the editor is expected to restore
    // quietly and a plain "restore" would fail the comparison.
    void restoreLanes(bool quiet) override { calls.push_back(quiet ? "restore quiet" : "restore"); }
    void storeLanes() override { calls.push_back("store"); }
    // Hook calls in the order they arrived. The list only grows, so a test that goes on using the
    // same controller clears it before the next round.
    std::vector<std::string> calls;
};

// Sends a category and name the way a command arrives: a GAction carried by an "Interpret"
// message. The tests tell three answers apart: 1 for taken, 0 for left to others and -1 for an
// input toggle whose helper has not been made yet. The action is released only after the ask,
// since the message refers to it until then.
int32 askAction(CmObject* target, const char8* category, const char8* name)
{
    auto* action = new GAction(category, name);
    FMessage message("Interpret");
    message.setObject("Action", action, 0);
    const int32 answer = GCommandManager::ask(target, message);
    action->release();
    return answer;
}

int32 askMessage(CmObject* target, FMessage& message)
{
    return GCommandManager::ask(target, message);
}

// Collects the tags in menu order and skips null items, so the result can be shorter than
// getItemCount().
std::vector<int32> menuTags(UMenu& menu)
{
    std::vector<int32> tags;
    for (int32 i = 0; i < menu.getItemCount(); ++i)
        if (UCommandMenuItem* item = menu.getItem(i)) tags.push_back(item->getTag());
    return tags;
}

class MidiEditControllerTest : public testing::Test
{
protected:
    // The editor is a member initialiser, so it is constructed before the initialisers run here.
    void SetUp() override { FInitializer::runAll(); }
    LaneRecordingController* editor = new LaneRecordingController;
    // Gives up the fixture's reference. Tests release the extra controllers they create, but not
    // this one.
    void TearDown() override { editor->releaseRef(); }
};

TEST_F(MidiEditControllerTest, InputTogglesAnswerMinusOneUntilTheToolBarAskedForTheirValue)
{
    struct Case
    {
        const char8* action;
        const char8* value;
    };
    for (const Case& c : {Case{"Toggle Step Input", "stepInput"}, Case{"Toggle MIDI Input", "selChanger"}})
    {
        SCOPED_TRACE(c.action);
        // This has to come before findValue: asking for the value creates the input helpers, and
        // from then on the same action answers 1.
        EXPECT_EQ(askAction(editor, "MIDI", c.action), -1);
        UValue* value = editor->findValue(c.value);
        ASSERT_NE(value, nullptr);
        EXPECT_NE(editor->getStateFlags() & MMidiEditController::kInputCreated, 0);
        // The starting state is read rather than assumed, because the check below is about
        // returning to it after two toggles, whatever it was.
        const int32 before = value->getValue();
        EXPECT_EQ(askAction(editor, "MIDI", c.action), 1);
        // Without a MIDI track nothing can take the input: the helper may
        // refuse the switch, but it was asked, and twice goes back.
        EXPECT_EQ(askAction(editor, "MIDI", c.action), 1);
        EXPECT_EQ(value->getValue(), before);
        EXPECT_EQ(editor->findValue(c.value), value) << "made once";
    }
}

TEST_F(MidiEditControllerTest, EditorBroadcastSharesTheOtherEditorsHelpersAndIgnoresItsOwn)
{
    auto* other = new MMidiEditController;
    // Called for their side effect: asking for these values makes the helpers that the getters
    // below hand out for sharing.
    other->findValue("stepInput");
    other->findValue("selChanger");
    // The editor makes its own step input first, so the later broadcast has to replace an existing
    // helper rather than fill an empty slot.
    editor->findValue("stepInput");
    PMidiStepInput* own = editor->getStepInput();

    FMessage fromSelf("Editor Broadcast");
    fromSelf.setObject("Sender", editor, 0);
    fromSelf.setObject("Object", other->getStepInput(), 0);
    // The answer is 2 here as well as for a broadcast that is taken over, so only the pointer
    // comparison shows that the helper was left alone.
    EXPECT_EQ(askMessage(editor, fromSelf), 2);
    EXPECT_EQ(editor->getStepInput(), own) << "a broadcast of its own changes nothing";

    // A broadcast that names a sender but carries no object answers -1.
    FMessage empty("Editor Broadcast");
    empty.setObject("Sender", other, 0);
    EXPECT_EQ(askMessage(editor, empty), -1);

    // The casts give the list one element type. Each helper then travels in its own message, and
    // the receiver has to tell from the object which of its three helpers to replace.
    for (CmObject* shared : {static_cast<CmObject*>(other->getStepInput()),
                             static_cast<CmObject*>(other->getSelectionChanger()),
                             static_cast<CmObject*>(other->getColorController())})
    {
        FMessage broadcast("Editor Broadcast");
        broadcast.setObject("Sender", other, 0);
        broadcast.setObject("Object", shared, 0);
        EXPECT_EQ(askMessage(editor, broadcast), 2);
    }
    EXPECT_EQ(editor->getStepInput(), other->getStepInput());
    EXPECT_EQ(editor->getSelectionChanger(), other->getSelectionChanger());
    EXPECT_EQ(editor->getColorController(), other->getColorController());
    // The step input stays the sender's until the receiving editor's unit
    // is activated; the shared helpers outlive the sender.
    EXPECT_EQ(editor->getStepInput()->getInformer(), other);
    // Releasing the sender clears the informer but not the step input, which the receiving editor
    // still uses. Activating that editor comes next, and the toggle then answers 1 again.
    other->releaseRef();
    EXPECT_EQ(editor->getStepInput()->getInformer(), nullptr);
    editor->setActive(true);
    EXPECT_EQ(askAction(editor, "MIDI", "Toggle Step Input"), 1);
}

TEST_F(MidiEditControllerTest, EditInstrumentWithoutAnInstrumentIsLeftToOthers)
{
    EXPECT_EQ(askAction(editor, "Edit", "Edit QEB Instrument"), 0);
}

TEST_F(MidiEditControllerTest, LaneContextMenuOffersCreateAlwaysAndNothingInFixedLayout)
{
    auto* menu = new UMenu(u"Context");
    FMessage message("ContextMenu");
    message.setObject("Menu", menu, 0);
    EXPECT_EQ(askMessage(editor, message), 1);
    EXPECT_EQ(menuTags(*menu), (std::vector<int32>{0, MMidiEditController::kCreateLaneItem}))
        << "no viewer: nothing lies below the note area";
    menu->releaseRef();

    // The choice arrives as a separate message that carries just the tag, so the menu itself can
    // already be released. The single "insert" expected below also shows that filling the menu
    // called no recorded hook.
    FMessage select("MenuSelect");
    select.setInt("Tag", MMidiEditController::kCreateLaneItem);
    EXPECT_EQ(askMessage(editor, select), 1);
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"insert"}));

    editor->setStateFlag(MMidiEditController::kFixedLanes, true);
    auto* fixed = new UMenu(u"Context");
    FMessage again("ContextMenu");
    again.setObject("Menu", fixed, 0);
    askMessage(editor, again);
    EXPECT_EQ(fixed->getItemCount(), 0);
    fixed->releaseRef();
}

TEST_F(MidiEditControllerTest, LaneMessagesAndActionsReachTheLanesUnlessTheLayoutIsFixed)
{
    for (bool fixedLayout : {false, true})
    {
        // One editor serves both passes, so the calls from the free layout are dropped before the
        // fixed one starts.
        SCOPED_TRACE(fixedLayout);
        editor->calls.clear();
        editor->setStateFlag(MMidiEditController::kFixedLanes, fixedLayout);
        FMessage insert("Insert New Lane");
        FMessage remove("Remove This Lane");
        askMessage(editor, insert);
        askMessage(editor, remove);
        // The action answers 1 in both layouts: with fixed lanes it still counts as handled,
        // although no lane hook is called.
        EXPECT_EQ(askAction(editor, "MIDI", "Insert New ControllerLane"), 1);
        FMessage open("Before Open");
        askMessage(editor, open);
        FMessage close("Before Close");
        askMessage(editor, close);
        if (fixedLayout)
            EXPECT_TRUE(editor->calls.empty());
        else
            EXPECT_EQ(editor->calls,
                      (std::vector<std::string>{"insert", "remove", "insert", "restore quiet", "store"}));
    }
}

TEST_F(MidiEditControllerTest, RestoredLaneSetupsInBothFormsAndNoneInFixedLayout)
{
    // Each case fills the attributes through a lambda without captures, which converts to the
    // plain function pointer. A null applied differs from "apply": the first means no setup was
    // found, the second that a setup with zero lanes was found and applied.
    struct Case
    {
        const char8* name;
        void (*fill)(FAttributes&);
        const char8* applied; // null: nothing applied
    };
    const Case cases[] = {
        {"no lanes stored", [](FAttributes&) {}, nullptr},
        {"older form, none", [](FAttributes& a) { a.setInt("NumControllers", 0); }, "apply"},
        {"older form, two lanes",
         [](FAttributes& a) {
             // The three lists run in parallel and are matched by position: lane 0 takes 100, 6
             // and 7, lane 1 takes 60, 1 and 0.
             a.setInt("NumControllers", 2);
             for (int64 v : {100, 60}) { ::Variant x(v); a.queue("Controller Height", x); }
             for (int64 v : {6, 1}) { ::Variant x(v); a.queue("View Mode", x); }
             for (int64 v : {7, 0}) { ::Variant x(v); a.queue("Controller", x); }
         },
         "apply 100/6/7 60/1/0"},
        {"older form, lists shorter than the count",
         [](FAttributes& a) {
             // The count promises three lanes but each list holds one entry, so reading has to
             // stop after the first lane.
             a.setInt("NumControllers", 3);
             ::Variant h(int64(90)), m(int64(0)), c(int64(0));
             a.queue("Controller Height", h);
             a.queue("View Mode", m);
             a.queue("Controller", c);
         },
         "apply 90/0/0"},
    };
    for (bool fixedLayout : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (fixedLayout ? ", fixed layout" : ""));
            // A new controller for each case keeps the restored flag and the recorded calls of one
            // case out of the next. The layout flag is set before restoring, because restoring
            // depends on it.
            auto* fresh = new LaneRecordingController;
            fresh->setStateFlag(MMidiEditController::kFixedLanes, fixedLayout);
            FAttributes attributes;
            c.fill(attributes);
            fresh->restoreAttributes(attributes);
            const bool applies = c.applied && !fixedLayout;
            EXPECT_EQ(fresh->calls, applies ? std::vector<std::string>{c.applied} : std::vector<std::string>{});
            EXPECT_EQ((fresh->getStateFlags() & MMidiEditController::kLanesRestored) != 0, applies);
            // Lanes restored from the window are not restored again on opening.
            fresh->calls.clear();
            FMessage open("Before Open");
            askMessage(fresh, open);
            // Opening calls nothing if lanes were already applied or the layout is fixed. That
            // leaves one case that does restore: no lanes stored, in the free layout.
            EXPECT_EQ(fresh->calls.empty(), applies || fixedLayout);
            fresh->releaseRef();
        }
}

TEST_F(MidiEditControllerTest, StoredSetUpComesBackAndIsNeitherWrittenNorReadInFixedLayout)
{
    FAttributes stored;
    editor->storeAttributes(stored);
    // Checked before reading back, so a failure in writing is not mistaken for one in reading.
    ASSERT_NE(stored.getXmlObject("ControllerLane Setup", "PControllerLaneSetup"), nullptr);
    auto* reader = new LaneRecordingController;
    reader->restoreAttributes(stored);
    EXPECT_EQ(reader->calls, (std::vector<std::string>{"apply 80/0/0"}));
    reader->releaseRef();

    editor->setStateFlag(MMidiEditController::kFixedLanes, true);
    FAttributes fixed;
    editor->storeAttributes(fixed);
    EXPECT_FALSE(fixed.hasAttribute("ControllerLane Setup"));
}

TEST_F(MidiEditControllerTest, EditorKindIsMidiExactly)
{
    // The match is exact: case, a trailing space and the empty string all count. The first element
    // is spelled as a pair to fix the list's type for the braces that follow.
    for (auto [name, expected] : {std::pair{"midi", true}, {"MIDI", false}, {"midi ", false}, {"", false}})
        EXPECT_EQ(editor->isEditorKind(name), expected) << name;
    EXPECT_FALSE(editor->isEditorKind(nullptr));
    EXPECT_EQ(editor->defaultLaneHeight(), 80);
    EXPECT_TRUE(editor->isA("MMidiEditController"));
    EXPECT_TRUE(editor->isA("MEditUnitController"));
}

TEST(MidiEditControllerDefaultsTest, StartUpWritesOnlyAbsentKeys)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    pool->removeDefaults(MMidiEditController::kDefaultsGroup);
    // Both seeded values differ from what start-up writes by itself, 3 against 0 and 2.5 against
    // 1.0, so overwriting them would show.
    pool->setInt(MMidiEditController::kDefaultsGroup, "Snap Mode", 3);
    pool->setFloat(MMidiEditController::kDefaultsGroup, "Vertical Zoom", 2.5);
    MMidiEditController::startUp();
    int32 number = -1;
    double zoom = 0.0;
    for (auto [key, expected] : {std::pair{"Snap State", 1}, {"Snap Mode", 3}, {"PPQ Linear", 1},
                                 {"Auto Select Controllers", 0}, {"Midi-Editor Inspector Mode", 1}})
    {
        ASSERT_TRUE(pool->getInt(MMidiEditController::kDefaultsGroup, key, number)) << key;
        EXPECT_EQ(number, expected) << key;
    }
    ASSERT_TRUE(pool->getFloat(MMidiEditController::kDefaultsGroup, "Vertical Zoom", zoom));
    EXPECT_DOUBLE_EQ(zoom, 2.5);
    // Second round with the group emptied: the two keys that kept their seeded values before now
    // have to receive the start-up ones.
    pool->removeDefaults(MMidiEditController::kDefaultsGroup);
    MMidiEditController::startUp();
    ASSERT_TRUE(pool->getFloat(MMidiEditController::kDefaultsGroup, "Vertical Zoom", zoom));
    EXPECT_DOUBLE_EQ(zoom, 1.0);
    ASSERT_TRUE(pool->getInt(MMidiEditController::kDefaultsGroup, "Snap Mode", number));
    EXPECT_EQ(number, 0);
}

// With the note viewer of a MIDI part.
class MidiEditControllerViewerTest : public MidiViewerTesting::MidiViewerTest
{
};

TEST_F(MidiEditControllerViewerTest, AutoSelectFollowsTheActionTheValueAndTheWindowAttributes)
{
    auto* editor = new MMidiEditController;
    editor->setViewer(viewer());
    UValue* value = editor->findValue("autoSelectControllers");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getValue(), 0);
    askAction(editor, "MIDI", "Auto Select Controllers");
    EXPECT_TRUE(viewer()->isAutoSelectControllers());
    EXPECT_EQ(value->getValue(), 1);
    value->setValue(0);
    // The value's change notice is deferred, so it is delivered here before the viewer is checked.
    FDependencies::instance()->flushDeferred();
    EXPECT_FALSE(viewer()->isAutoSelectControllers()) << "the viewer hears the tool bar's value";

    FAttributes stored;
    viewer()->setAutoSelectControllers(true);
    editor->storeAttributes(stored);
    // Switched off between storing and restoring, so that the true seen afterwards can only come
    // from the attributes.
    viewer()->setAutoSelectControllers(false);
    editor->restoreAttributes(stored);
    EXPECT_TRUE(viewer()->isAutoSelectControllers());
    EXPECT_EQ(value->getValue(), 1);
    EXPECT_EQ(viewer()->getColorController(), editor->getColorController());
    editor->setViewer(nullptr);
    editor->releaseRef();
}

TEST_F(MidiEditControllerViewerTest, RemoveLaneIsOfferedOnlyBelowTheNoteArea)
{
    auto* editor = new MMidiEditController;
    editor->setViewer(viewer());
    // The note area's visible bottom edge: its scroll view's.
    UView* area = viewer()->getParent();
    while (area && !area->isA("UScrollView"))
        area = area->getParent();
    ASSERT_NE(area, nullptr);
    // The frame's height is the bottom edge in the scroll view's own coordinates: top 20 and
    // bottom 220 give y 200. It is then converted in place to window coordinates, which the menu
    // message's "Where" uses.
    Veltraxon::Point bottom(0, area->getFrameRect().bottom - area->getFrameRect().top);
    area->toWindowCoords(bottom);
    // One above the edge and the edge itself still count as the note area; five below it, the
    // remove item is added.
    for (auto [dy, expected] : {std::pair{-1, std::vector<int32>{0, MMidiEditController::kCreateLaneItem}},
                                {0, std::vector<int32>{0, MMidiEditController::kCreateLaneItem}},
                                {5, std::vector<int32>{0, MMidiEditController::kCreateLaneItem,
                                                       MMidiEditController::kRemoveLaneItem}}})
    {
        SCOPED_TRACE(dy);
        auto* menu = new UMenu(u"Context");
        FMessage message("ContextMenu");
        message.setObject("Menu", menu, 0);
        message.setObject("Where", new UPoint(Veltraxon::Point(bottom.x + 10, bottom.y + dy)), 1);
        EXPECT_EQ(askMessage(editor, message), 1);
        EXPECT_EQ(menuTags(*menu), expected);
        menu->releaseRef();
    }
    editor->setViewer(nullptr);
    editor->releaseRef();
}

TEST_F(MidiEditControllerViewerTest, VerticalScrollIsKeptOnTheFirstPartOnly)
{
    auto* editor = new MMidiEditController;
    editor->setViewer(viewer());
    EXPECT_FALSE(editor->restoreVerticalScroll()) << "nothing stored yet";
    UView* area = viewer()->getParent();
    while (area && !area->isA("UScrollView"))
        area = area->getParent();
    ASSERT_NE(area, nullptr);
    auto* scroll = static_cast<UScrollView*>(area);
    ASSERT_NE(scroll->getScrollValue(true), nullptr);
    scroll->scrollTo(0, 3);
    // The position is read back instead of assumed to be 3, and the checks below compare against
    // this reading.
    const int32 stored = scroll->getScrollValue(true)->getValue();
    ASSERT_GT(stored, 0) << "the fixture's note area scrolls";
    FMessage close("Before Close");
    askMessage(editor, close);
    int64 position = -1;
    ASSERT_TRUE(parts[0]->getInt(MMidiEditController::kVerticalScrollId, position));
    EXPECT_EQ(position, stored);
    EXPECT_FALSE(parts[1]->getInt(MMidiEditController::kVerticalScrollId, position));
    // Moved back to the top first, so that the restore has to bring about the stored position.
    scroll->scrollTo(0, 0);
    EXPECT_TRUE(editor->restoreVerticalScroll());
    EXPECT_EQ(scroll->getScrollValue(true)->getValue(), stored);
    // Positions are kept in the part under this id, so a changed id would no longer find those
    // stored before.
    EXPECT_EQ(MMidiEditController::kVerticalScrollId, 0x63536556u);
    editor->setViewer(nullptr);
    editor->releaseRef();
}

} // namespace

namespace
{

// A track's controller that offers its instrument's editor switch.
class InstrumentSwitchController : public FController
{
public:
    // Compares the path's text and answers null for a null or unknown path. The returned value
    // still belongs to the controller.
    UValue* findValue(const char8* path) override
    {
        return path && std::strcmp(path, "editSynth") == 0 ? synth : nullptr;
    }
    ~InstrumentSwitchController() override { synth->releaseRef(); }
    UIntValue* synth = new UIntValue(0, 1);
};

TEST_F(MidiEditControllerViewerTest, EditInstrumentTogglesTheEditedTracksInstrumentEditor)
{
    auto* editor = new MMidiEditController;
    editor->setViewer(viewer());
    MEditContext* context = editor->currentContext();
    ASSERT_NE(context, nullptr);
    MEvent* track = context->getTrack();
    ASSERT_NE(track, nullptr);
    // The tool bar asked before the track had a controller: the proxy waits.
    auto* proxy = dynamic_cast<UValueProxy*>(editor->findValue("editSynth"));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->getTarget(), nullptr);
    EXPECT_EQ(askAction(editor, "Edit", "Edit QEB Instrument"), 0);

    auto* controller = new InstrumentSwitchController;
    ASSERT_TRUE(track->setObject(MEvent::kControllerId, controller, 1, 3));
    // The same action that answered 0 now finds the switch through the track's controller and
    // moves it from 0 to 1; the waiting proxy gets its target as well. The second ask moves it
    // back to 0.
    EXPECT_EQ(askAction(editor, "Edit", "Edit QEB Instrument"), 1);
    EXPECT_EQ(controller->synth->getValue(), 1);
    EXPECT_EQ(proxy->getTarget(), controller->synth) << "the tool bar's switch is the track's";
    EXPECT_EQ(askAction(editor, "Edit", "Edit QEB Instrument"), 1);
    EXPECT_EQ(controller->synth->getValue(), 0);
    controller->synth->setEnabled(false);
    EXPECT_EQ(askAction(editor, "Edit", "Edit QEB Instrument"), 0) << "a disabled switch is left to others";
    EXPECT_EQ(controller->synth->getValue(), 0);
    editor->releaseRef();
}

} // namespace
