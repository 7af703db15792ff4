// The event area's message handler and command dispatch over a project of six
// rows of two track classes ("audio" and "MIDI" rows whose edit units answer
// as each case sets and log what they hear), their header controls, an edit
// interpreter and the track list's command handler, each logging too.

#include "tessel/tests/editors/tracklist/tracklisttesting.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditunitcontroller.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "transportdevices/transportdevice.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace TrackListTesting;

namespace
{

// One log shared by the rows, headers, interpreter and list handler. Each appends in call order,
// so comparing the whole vector checks both who was asked and in which sequence. It outlives a
// single test, so it must be cleared before each send whose log is checked.
std::vector<std::string> gHeard;

// Gives an empty string for a null argument and for a null text8() result, because building a
// std::string from a null pointer is undefined.
std::string textOf(const char16* text)
{
    const Veltraxon::String string(text ? text : u"");
    return string.text8() ? string.text8() : "";
}

// An event with a plain start and a fixed default length of 2.0, so the event at 4.0 covers 4.0 to
// 6.0, the values the "Get Object Times" check expects.
class DispatchEvent : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(DispatchEvent, MEvent)

    explicit DispatchEvent(double start = 0.0) : start(start) {}
    DispatchEvent(const DispatchEvent& other) = default;
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    double start;
    double length = 2.0;
};

// The two row classes.
class DispatchAudioTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(DispatchAudioTrack, TestTrack)
    using TestTrack::TestTrack;
};

// Differs from the audio class only in its class name. That name selects the edit unit factory in
// registerOnce() and separates the two kinds of row for the answer 5.
class DispatchMidiTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(DispatchMidiTrack, TestTrack)
    using TestTrack::TestTrack;
};

// A row: "Interpret" and "CanInterpret" are logged as "<track> <message>" and
// answered as set; an "Interpret" answered 2 with `records` colours the
// row's track through the action it was handed.
class ScriptedRow : public PTrackView
{
public:
    ScriptedRow(MTrackEvent* track, MContext* context) : PTrackView(track, context) {}
    // Takes over three messages and passes the rest to the base class. The log entry is written
    // before the answer is chosen, so a row that answers 0 or -1 still shows up as having been
    // asked.
    bool notify(FMessage& message) override
    {
        const bool asking = message.isMessage("CanInterpret");
        if (!asking && !message.isMessage("Interpret") && !message.isMessage("Play Feedback"))
            return PTrackView::notify(message);
        gHeard.push_back(textOf(getTrack()->getName()) + " " + (message.getName() ? message.getName() : ""));
        if (message.isMessage("Play Feedback")) return true;
        const int32 answer = asking ? queryAnswer : interpretAnswer;
        // Needs both the answer 2 and a non-zero colour index. With records left at 0 the row
        // claims 2 but leaves the action untouched, and index 0 can therefore not be used as a
        // recorded colour.
        if (!asking && answer == 2 && records)
        {
            // The cast is unchecked, so a message that makes a row record must carry an "Action"
            // that is a GAction.
            auto* action = static_cast<GAction*>(message.getObject("Action"));
            auto* command = new MColorCommand(getTrack(), records, nullptr);
            // The colour changes here, before the command is attached. The attachment is what lets
            // the action undo and redo it later, and the row then gives up the reference it got
            // from new.
            MCommand::perform(command);
            MCommand::attachToAction(command, action, nullptr, nullptr);
            command->releaseRef();
            action->setUndoable(true);
        }
        return GCommandManager::answer(message, answer);
    }
    int32 queryAnswer = 0;
    int32 interpretAnswer = 0;
    int32 records = 0; // the colour index a recording row gives its track
};

// Header controls that write "<track> header" for both the query and the command, so the log shows
// that a header was reached but not by which of the two messages.
class ScriptedControls : public PTrackControls
{
public:
    explicit ScriptedControls(MTrackEvent* track) : PTrackControls(URect(0, 0, 200, 36)), track(track) {}
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret") && !message.isMessage("CanInterpret"))
            return PTrackControls::notify(message);
        gHeard.push_back(textOf(track->getName()) + " header");
        return GCommandManager::answer(message, answer);
    }
    MTrackEvent* track;
    int32 answer = 0;
};

// Builds one row view per track and keeps it for its own lifetime. createView() hands the same
// view out on later calls, so the scripted answers a test sets through rowView() stay on the
// object that the area asks.
class ScriptedFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(ScriptedFactory, EditUnitFactory)

    explicit ScriptedFactory(MTrackEvent* track) : track(track) {}
    // Copying is ruled out because the view is a raw pointer whose reference the destructor
    // releases; two factories with the same pointer would release it twice.
    ScriptedFactory(const ScriptedFactory&) = delete;
    ~ScriptedFactory() override
    {
        if (view) view->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }
    // Indices 0 and 1 are both accepted, but createView() ignores the index, so both lead to the
    // same row.
    bool hasView(int32 index) override { return index == 0 || index == 1; }
    Veltraxon::IEditUnit* createView(int32, MContext* context) override
    {
        // Only the first call uses its context; later calls return the existing view whatever
        // context they pass. The reference from new stays with the factory, and the caller gets
        // one of its own from addRef().
        if (!view) view = new ScriptedRow(track, context);
        view->addRef();
        return view;
    }
    // Returns null until createView() has run, since asking for the view does not create it.
    UView* getView() override
    {
        if (view) view->retain();
        return view;
    }
    UView* createControls() override { return new ScriptedControls(track); }

    MTrackEvent* track;
    ScriptedRow* view = nullptr;
};

// The registry passes the track as the context. The dynamic_cast yields null for a null or foreign
// context, and the factory then holds a null track.
CmObject* createScriptedFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    auto* object = dynamic_cast<CmObject*>(context);
    return new ScriptedFactory(object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object)
                                                                    : nullptr);
}

// Logs the commands of category "Dispatch" only, answering as set.
class LoggingInterpreter : public MProjectActionInterpreter
{
public:
    // Answers 0 without logging for any category but "Dispatch". This is why the tests that send
    // "Edit", "Project" or "Audio" commands expect no "interpreter" entry.
    int32 interpret(CmObject*, GAction* command, bool) override
    {
        if (!(command->getCategory() == "Dispatch")) return 0;
        gHeard.push_back("interpreter");
        return answer;
    }
    // Static, so a test can set it without reaching the single registered instance. SetUp() puts
    // it back to 0 because the value would otherwise carry over into the next test.
    static inline int32 answer = 0;
};

int32 gListAnswer = 0;
// Logs "list " plus the action's name. A message without an action leaves just "list " with its
// trailing space, which is what the "AllowSoloSync" case compares against.
int32 loggingListHandler(PTrackList&, FMessage& message)
{
    auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
    gHeard.push_back(std::string("list ") +
                     (action && action->getName().text8() ? action->getName().text8() : ""));
    return gListAnswer;
}

void registerOnce()
{
    // SetUp() runs for each test while the registrations last for the whole run, so the flag keeps
    // the factories and the interpreter from being registered again.
    static bool registered = false;
    if (registered) return;
    registered = true;
    for (const char* name : {"DispatchAudioTrack", "DispatchMidiTrack"})
        FComponentRegistry::instance()->registerComponent(EditUnitFactory::kCategory, name, 0x7FFFFFFF,
                                                          createScriptedFactory);
    // The registry owns it for the rest of the run.
    static LoggingInterpreter* interpreter = new LoggingInterpreter;
    MProjectActionInterpreter::registerInterpreter(interpreter);
}

} // namespace

class TrackViewListMessagesTest : public TrackListTest
{
protected:
    // The order matters: factories must be registered before open() builds the rows, and the unit
    // controller and time scale must be in place before area->update() lays them out.
    void SetUp() override
    {
        TrackListTest::SetUp();
        registerOnce();
        // The handler is a global of PTrackList, so the one found here is kept and TearDown() puts
        // it back for other tests in the same run.
        previousHandler = PTrackList::getCommandHandler();
        PTrackList::setCommandHandler(&loggingListHandler);
        gListAnswer = 0;
        LoggingInterpreter::answer = 0;
        // Rows: A0 A1 M2 A3 M4 A5 (A audio, M MIDI), one event each.
        for (int32 i = 0; i < 6; ++i)
        {
            const bool midi = i == 2 || i == 4;
            // The name is a letter and one digit, for example i = 4 gives "M4". Adding i to the
            // character '0' works only for a single digit, so more than ten rows would need
            // another way to form it.
            const std::u16string name = std::u16string(midi ? u"M" : u"A") + char16(u'0' + i);
            auto* content = new MListNode(name.c_str());
            auto* data = new MTrack;
            TestTrack* track = midi ? static_cast<TestTrack*>(new DispatchMidiTrack(content, data))
                                    : static_cast<TestTrack*>(new DispatchAudioTrack(content, data));
            // The references from new are dropped once the track has been constructed with both
            // nodes; from here on the track keeps them alive.
            content->releaseRef();
            data->releaseRef();
            track->setName(name.c_str());
            insertTrack(top(), track);
            attachController(track);
            // Starts are 0, 2, 4, 6, 8 and 10, so with a length of 2 each event begins where the
            // one in the row above ends.
            auto* event = new DispatchEvent(2.0 * i);
            insertTrack(track->getChildNode(), event);
            tracks.push_back(track);
            events.push_back(event);
        }
        open();
        controller = new PTimeEditController;
        unit = new GEditUnitController;
        unit->setController(controller);
        controller->setActionProcessor(new GActionProcessor);
        area = new PTrackViewList(URect(0, 0, 600, 300), list);
        area->setUnitController(unit);
        area->setTimeScale(controller->getTimeScale());
        area->update(list, 0);
        // The helpers below index rows from 0 to 5 and the tests dereference the results
        // unchecked, so a wrong row count has to stop the test here.
        ASSERT_EQ(int32(PTrackListSelection::trackViewsOf(list).size()), 6);
        list->deselectAll();
        settle();
        // Cleared last, after the selection has been reset and pending work settled, so that
        // nothing heard during the setup counts in a test.
        gHeard.clear();
    }
    // The area lets go of the unit controller before either is released, and it is itself released
    // before the base class takes down the project and list it shows.
    void TearDown() override
    {
        PTrackList::setCommandHandler(previousHandler);
        area->setUnitController(nullptr);
        area->releaseRef();
        unit->releaseRef();
        controller->releaseRef();
        TrackListTest::TearDown();
    }

    // Null if the row has no view or its view did not come from ScriptedFactory. The index counts
    // list entries, which match the track numbers because the project has no folders.
    ScriptedRow* rowView(int32 index)
    {
        return dynamic_cast<ScriptedRow*>(PTrackListSelection::trackViewOf(list->entryAt(index)));
    }
    ScriptedControls* header(int32 index)
    {
        return dynamic_cast<ScriptedControls*>(list->entryAt(index)->getTrackControls());
    }
    // Sends the command as "CanInterpret" or "Interpret" and returns the area's answer. The action
    // stays with the caller, who can inspect it afterwards and must release it.
    int32 send(const char8* messageName, GAction* action)
    {
        FMessage message(messageName);
        message.setObject("Action", action, 0);
        return GCommandManager::ask(area, message);
    }
    // Adds to whatever selection the area has at the moment and does not clear it first, so
    // calling it twice selects two events.
    void selectEvent(int32 index)
    {
        GSelection* selection = area->getSelection();
        selection->add(events[size_t(index)]);
    }
    // A range over the rows first to last.
    PRangeSelection* useRange(int32 first, int32 last, double start = 1.0, double end = 3.0)
    {
        auto* range = new PRangeSelection(area, list->getHeightScale());
        area->setSelection(range);
        range->setRangeAndRows(TTime(TTimeDomain::secondsDomain, start),
                               TTime(TTimeDomain::secondsDomain, end), first, last);
        return range;
    }
    // The history of the edit controller, where commands recorded by rows arrive. The mute
    // commands use the project's own history from root instead.
    GActionProcessorBase* history() { return controller->getActionProcessor(); }

    std::vector<TestTrack*> tracks;
    std::vector<DispatchEvent*> events;
    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
    PTrackViewList* area = nullptr;
    PTrackList::CommandHandler previousHandler = nullptr;
};

// One table over the row dispatch: which rows hear the command (in order),
// whether the interpreter and the header controls are asked after them, and
// the answer.
TEST_F(TrackViewListMessagesTest, CommandsTheAreaDoesNotTakeGoToTheRowsAsTheirAnswersSay)
{
    struct Case
    {
        const char* what;
        bool asking;
        int32 selection; // 0 empty events, 1 an event, 2 a range over rows 2..4
        // Answers by row number, used for the query and the command alike; a row not listed
        // answers 0.
        std::map<int32, int32> answers;
        std::vector<std::string> heard;
        int32 answer;
    };
    // The two messages treat -1 differently. For "Interpret", -1 from M2 ends the walk but the
    // interpreter is still asked, and only the header is skipped. For "CanInterpret", -1 from M4
    // returns at once with no interpreter. In that same case A0 answers 5, so A1 and A3 are passed
    // over while M2, of the other class, is still asked.
    const std::vector<Case> cases = {
        {"all rows, then the interpreter, the selected header and the base",
         false,
         1,
         {},
         {"A0 Interpret", "A1 Interpret", "M2 Interpret", "A3 Interpret", "M4 Interpret", "A5 Interpret",
          "interpreter", "A1 header"},
         0},
        {"5 from the first audio row: no other audio row, the MIDI rows still",
         false,
         1,
         {{0, 5}},
         {"A0 Interpret", "M2 Interpret", "M4 Interpret", "interpreter", "A1 header"},
         0},
        {"a range over rows 2 to 4 asks only those",
         false,
         2,
         {},
         {"M2 Interpret", "A3 Interpret", "M4 Interpret", "interpreter", "A1 header"},
         0},
        {"1 from a row ends everything", false, 1, {{1, 1}}, {"A0 Interpret", "A1 Interpret"}, 1},
        {"-1 stops the walk and is the answer",
         false,
         1,
         {{2, -1}},
         {"A0 Interpret", "A1 Interpret", "M2 Interpret", "interpreter"},
         -1},
        {"asking with an empty event selection skips the rows",
         true,
         0,
         {{0, 1}},
         {"interpreter", "A1 header"},
         0},
        {"asking: 5 and 0 go on, any other answer is returned",
         true,
         1,
         {{0, 5}, {2, 0}, {4, -1}},
         {"A0 CanInterpret", "M2 CanInterpret", "M4 CanInterpret"},
         -1},
        {"asking over a range skips rows outside it",
         true,
         2,
         {{3, 1}},
         {"M2 CanInterpret", "A3 CanInterpret"},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The rows live through all cases, so every answer is written again, including the zeros;
        // otherwise the 5 set on A0 in one case would still apply in the next.
        for (int32 i = 0; i < 6; ++i)
        {
            const auto at = c.answers.find(i);
            rowView(i)->queryAnswer = rowView(i)->interpretAnswer = at == c.answers.end() ? 0 : at->second;
            rowView(i)->records = 0;
        }
        // Selects the header of row 1 while the events chosen below lie in other rows, so "A1
        // header" in a log can only come from the track selection and not from the event
        // selection.
        selectOnly(1);
        area->getSelection()->removeAll();
        if (c.selection == 1) selectEvent(3);
        if (c.selection == 2) useRange(2, 4);
        gHeard.clear();
        auto* action = new GAction("Dispatch", "Probe");
        EXPECT_EQ(send(c.asking ? "CanInterpret" : "Interpret", action), c.answer);
        EXPECT_EQ(gHeard, c.heard);
        // No row has a colour to record here, so the action must come back empty even where a row
        // took the command.
        EXPECT_EQ(action->countSubActions(), 0);
        action->releaseRef();
        // Drops the range of cases with selection 2, so the next case starts from the area's
        // ordinary selection again.
        area->setSelection(nullptr);
    }
}

// Rows that recorded while answering 2 leave one undo step under the
// command's name; a row answering 2 without recording adds nothing, and a
// later -1 keeps what was recorded.
TEST_F(TrackViewListMessagesTest, RowsThatRecordedLeaveOneUndoStepTitledByTheCommand)
{
    rowView(0)->interpretAnswer = 2;
    rowView(0)->records = 3;
    rowView(1)->interpretAnswer = 2; // nothing recorded
    rowView(2)->interpretAnswer = 2;
    rowView(2)->records = 5;
    rowView(3)->interpretAnswer = -1;
    selectEvent(0);
    // Gives -1 when the track has no colour attribute at all, so the undo check also covers a
    // track that had no colour before the command.
    const auto colour = [this](int32 row)
    {
        int64 index = -1;
        return tracks[size_t(row)]->getInt(MEvent::kColorIndexId, index) ? index : int64(-1);
    };
    const int64 before0 = colour(0);
    const int64 before2 = colour(2);
    auto* action = new GAction("Dispatch", "Probe Colours");
    // The result is 1 although the last row asked said -1, because earlier rows had already
    // recorded something.
    EXPECT_EQ(send("Interpret", action), 1);
    // The walk ends at A3, so M4 and A5 are missing. The interpreter is missing too, unlike in the
    // -1 case without recorded changes.
    EXPECT_EQ(gHeard,
              (std::vector<std::string>{"A0 Interpret", "A1 Interpret", "M2 Interpret", "A3 Interpret"}));
    EXPECT_EQ(action->countSubActions(), 2) << "one copy per recording row";
    EXPECT_EQ(colour(0), 3);
    EXPECT_EQ(colour(2), 5);
    // Compares the pointer, so the history must hold the very action that was sent and not a copy.
    // The test keeps its own reference until the title has been read as well.
    ASSERT_EQ(history()->getUndoAction(), action);
    EXPECT_EQ(textOf(action->getTitle().text16()), "Probe Colours");
    action->releaseRef();

    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(colour(0), before0);
    EXPECT_EQ(colour(2), before2);
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(colour(0), 3);
    EXPECT_EQ(colour(2), 5);
}

// The area's own message table.
TEST_F(TrackViewListMessagesTest, MessagesAreAnsweredAsTheTableSays)
{
    // Shares the root with the area's list but is a different object, so the "RequestFocus" case
    // shows that the list itself is compared and not the project behind it.
    auto* otherList = new PTrackList(root, -1);
    struct Case
    {
        const char* name;
        std::function<void(FMessage&)> fill;
        int32 answer;
        std::vector<std::string> heard;
    };
    // "Play Feedback" finds the row from the event: events[4] lies in M4, so only that row hears
    // it. Without an event, or with a track in its place, the answer is -1 and no row hears it.
    const std::vector<Case> cases = {
        {"Prepare Move", [](FMessage&) {}, 1, {}},
        {"Play Feedback",
         [this](FMessage& m) { m.setObject("Event", events[4], 0); },
         1,
         {"M4 Play Feedback"}},
        {"Play Feedback", [](FMessage&) {}, -1, {}},
        {"Play Feedback", [this](FMessage& m) { m.setObject("Event", tracks[0], 0); }, -1, {}},
        {"Get Object Times", [](FMessage&) {}, 0, {}},
        {"Get Object Times", [this](FMessage& m) { m.setObject("Object", list, 0); }, 0, {}},
        {"RequestFocus", [this](FMessage& m) { m.setObject("TrackList", list, 0); }, 1, {}},
        {"RequestFocus", [otherList](FMessage& m) { m.setObject("TrackList", otherList, 0); }, 0, {}},
        {"AllowSoloSync", [](FMessage&) {}, 0, {"list "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gHeard.clear();
        FMessage message(c.name);
        c.fill(message);
        EXPECT_EQ(GCommandManager::ask(area, message), c.answer);
        EXPECT_EQ(gHeard, c.heard);
    }
    otherList->releaseRef();

    // The times of an event come from its row.
    TTime left, right;
    FMessage times("Get Object Times");
    times.setObject("Object", events[2], 0);
    // Left and Right are handed over as objects for the area to fill in, so both must outlive the
    // call.
    times.setObject("Left", &left, 0);
    times.setObject("Right", &right, 0);
    EXPECT_EQ(GCommandManager::ask(area, times), 1);
    EXPECT_DOUBLE_EQ(left.seconds(), 4.0);
    EXPECT_DOUBLE_EQ(right.seconds(), 6.0);
}

// Commands the area hands on at once or answers itself, before any row.
TEST_F(TrackViewListMessagesTest, HeaderAndProjectCommandsGoToTheTrackListAndLockChangesNothing)
{
    // With the list handler answering 1, a 1 for the header commands comes back from the handler.
    // For "Lock" and "Unlock" the log stays empty, so there the 1 is the area's own.
    gListAnswer = 1;
    struct Case
    {
        const char* category;
        const char* name;
        int32 answer;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases = {
        {"Edit", "Solo", 1, {"list Solo"}},
        {"Edit", "Lane Display Type", 1, {"list Lane Display Type"}},
        {"Project", "Duplicate Tracks", 1, {"list Duplicate Tracks"}},
        {"Project", "Edit Inplace", 1, {"list Edit Inplace"}},
        {"Project", "Select Track: Next", 1, {"list Select Track: Next"}},
        {"Project", "Folding: Toggle", 1, {"list Folding: Toggle"}},
        {"Edit", "Lock", 1, {}},
        {"Edit", "Unlock", 1, {}},
    };
    // An event is selected so that an untouched row log cannot be explained by an empty selection,
    // which would skip the rows for a query anyway.
    selectEvent(0);
    for (const Case& c : cases)
        for (const char* message : {"CanInterpret", "Interpret"})
        {
            SCOPED_TRACE(std::string(c.name) + " " + message);
            gHeard.clear();
            auto* action = new GAction(c.category, c.name);
            EXPECT_EQ(send(message, action), c.answer);
            EXPECT_EQ(gHeard, c.heard) << "no row is asked";
            action->releaseRef();
        }
    EXPECT_EQ(history()->getUndoAction(), nullptr) << "Lock and Unlock record nothing";
    EXPECT_TRUE(events[0]->isSelected());
}

// Part activation goes to the first selected row with two or more contexts.
TEST_F(TrackViewListMessagesTest, PartActivationGoesToTheFirstSelectedRowWithTwoContexts)
{
    // A second context on the same child node as row 3's track, which gives that row the two
    // contexts the command looks for.
    auto* second = new MEditContext(root, tracks[3]->getChildNode());
    rowView(3)->addContext(second);
    second->releaseRef();
    selectEvent(0);
    for (const char* message : {"CanInterpret", "Interpret"})
    {
        // Runs at the start of both rounds to undo the wider track selection that the previous
        // round left behind.
        selectOnly(1);
        auto* action = new GAction("Edit", "Activate Next Part");
        EXPECT_EQ(send(message, action), -1) << "row 1 shows one context";
        // Rows 1, 3 and 4 are now selected. Row 1 is passed over for having one context, and row 3
        // comes before row 4, so row 3 gets the command.
        list->setEntrySelected(entry(3), true);
        list->setEntrySelected(entry(4), true);
        gHeard.clear();
        rowView(3)->interpretAnswer = 1;
        EXPECT_EQ(send(message, action), 1);
        // The query is answered 1 by the area without asking the row, whose queryAnswer is still
        // 0; only the command itself is passed on.
        if (std::string(message) == "Interpret")
            EXPECT_EQ(gHeard, std::vector<std::string>{"A3 Interpret"});
        else
            EXPECT_TRUE(gHeard.empty());
        action->releaseRef();
    }
}

// "Selection Changed" of another editor about another model updates the rows
// it names; from this area or about its own root it changes nothing.
TEST_F(TrackViewListMessagesTest, ForeignSelectionChangesAreTakenOverOnlyFromOthers)
{
    // Holds a context that row 2 really shows, so a message that is taken over has a row to
    // update. With a context unknown to the area, the first case would prove nothing.
    auto* contexts = new CmLinkedList;
    std::vector<MContext*> own;
    rowView(2)->getContexts(own);
    ASSERT_FALSE(own.empty());
    contexts->add(own.front());
    auto* otherRoot = new MRoot(&document);
    struct Case
    {
        const char* what;
        CmObject* initiator;
        CmObject* model;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"another editor, another model", list, otherRoot, true},
        {"this area itself", area, otherRoot, false},
        {"about the area's own root", list, root, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The flags stay set once raised, so they are cleared before each message to make the
        // check see that message alone.
        area->setListFlags(0);
        FMessage message("Selection Changed");
        message.setObject("Initiator", c.initiator, 0);
        message.setObject("Model", c.model, 0);
        message.setObject("ContextList", contexts, 0);
        area->notify(message);
        EXPECT_EQ((area->getListFlags() & PTrackViewList::kContextListChanged) != 0, c.taken);
    }
    area->setListFlags(0);
    otherRoot->releaseRef();
    contexts->releaseRef();
}

// "Project Activate" follows the transport's locators once: one "Project
// Deactivate" after two activations lets them go, and the shaded span stops
// following; a new activation follows again.
TEST_F(TrackViewListMessagesTest, ProjectActivateTwiceFollowsTheLocatorsOnce)
{
    TransportDevice* previous = TransportDevice::getInstance();
    const auto post = [this](const char* name)
    {
        FMessage message(name);
        return GCommandManager::ask(area, message);
    };
    // Deactivating before anything is followed gives the same answer 2 as the later calls, so a
    // sender need not keep the two messages in pairs.
    EXPECT_EQ(post("Project Deactivate"), 2);
    auto* device = new TransportDevice;
    TransportDevice::setInstance(device);
    // Moves the left locator and returns the left edge of the shaded span in the area. The right
    // locator is put at 60 s each time, so the lefts of 10, 20 and 30 s stay before it, and
    // settle() lets the change arrive before the edge is read.
    const auto moveLeftLocator = [&](double seconds)
    {
        device->getCycleLeftValue().setTime(TTime(TTimeDomain::secondsDomain, seconds), true);
        device->getCycleRightValue().setTime(TTime(TTimeDomain::secondsDomain, 60.0), true);
        settle();
        return area->getLocatorSpanLeft();
    };
    EXPECT_EQ(post("Project Activate"), 2);
    EXPECT_EQ(post("Project Activate"), 2);
    EXPECT_TRUE(area->followsLocators());
    const int32 followed = moveLeftLocator(10.0);
    EXPECT_GT(followed, 0);
    EXPECT_EQ(post("Project Deactivate"), 2);
    EXPECT_FALSE(area->followsLocators());
    // The device really moved to 20 s, yet the edge is still where 10 s put it. Had the second
    // activation subscribed again, one deactivation would have left a subscription and the edge
    // would have moved.
    EXPECT_EQ(moveLeftLocator(20.0), followed) << "no second subscription is left";
    EXPECT_EQ(post("Project Activate"), 2);
    EXPECT_GT(moveLeftLocator(30.0), followed);
    EXPECT_EQ(post("Project Deactivate"), 2);
    // The previous instance goes back before the device is released, so the global pointer never
    // refers to a released object.
    TransportDevice::setInstance(previous);
    device->releaseRef();
}

// "Mute Objects", "Unmute Objects" and "Mute/Unmute Objects" act on the
// selected events of every row as one step of the project's history.
TEST_F(TrackViewListMessagesTest, MuteCommandsChangeTheSelectedEventsAsOneStep)
{
    // These commands are recorded in the project's history, not in the controller's history that
    // history() returns.
    GActionProcessor* projectHistory = root->getActionHistory();
    ASSERT_NE(projectHistory, nullptr);
    selectEvent(1);
    selectEvent(4);
    const auto muted = [this]
    {
        std::vector<int32> out;
        for (int32 i = 0; i < 6; ++i)
            if (events[size_t(i)]->isMuted()) out.push_back(i);
        return out;
    };
    struct Case
    {
        const char* name;
        int32 query;
        std::vector<int32> after;
    };
    // The cases build on each other. Nothing is muted at first, so "Unmute Objects" is refused;
    // "Mute Objects" then mutes 1 and 4 and is refused when asked again; the toggle finds both
    // muted and clears them.
    const Case cases[] = {
        {"Unmute Objects", 0, {}},
        {"Mute Objects", 1, {1, 4}},
        {"Mute Objects", 0, {1, 4}},
        {"Mute/Unmute Objects", 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int32> before = muted();
        GAction* asked = new GAction("Edit", c.name);
        EXPECT_EQ(send("CanInterpret", asked), c.query);
        asked->releaseRef();
        // A refused command is not sent, so the muted state passes unchanged to the next case.
        if (c.query != 1) continue;
        GAction* action = new GAction("Edit", c.name);
        EXPECT_EQ(send("Interpret", action), 1);
        action->releaseRef();
        EXPECT_EQ(muted(), c.after);
        EXPECT_TRUE(gHeard.empty()) << "no row is asked";
        // One undo must restore both events, which shows they were changed in a single step. The
        // redo leaves the new state in place for the next case.
        ASSERT_TRUE(projectHistory->undo());
        EXPECT_EQ(muted(), before);
        ASSERT_TRUE(projectHistory->redo());
        EXPECT_EQ(muted(), c.after);
    }
}

// What the area does not take of "Edit", "Project" and "Color", and every
// other category, reaches the rows and then the selected headers.
TEST_F(TrackViewListMessagesTest, UntakenCommandsOfEveryCategoryReachTheRows)
{
    // Has no "interpreter" entry because LoggingInterpreter stays silent outside the category
    // "Dispatch". Only A1 is a selected track, so its header alone follows the six rows.
    const std::vector<std::string> everyRow = {"A0 Interpret", "A1 Interpret", "M2 Interpret", "A3 Interpret",
                                               "M4 Interpret", "A5 Interpret", "A1 header"};
    struct Case
    {
        const char* category;
        const char* name;
    };
    const Case cases[] = {
        {"Edit", "Something Else"},
        {"Project", "Something Else"},
        {"Color", "Apply"}, // no colour set of the project
        {"Audio", "Something Else"},
    };
    selectOnly(1);
    selectEvent(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.category) + "/" + c.name);
        gHeard.clear();
        auto* action = new GAction(c.category, c.name);
        EXPECT_EQ(send("Interpret", action), 0);
        EXPECT_EQ(gHeard, everyRow);
        action->releaseRef();
    }
}

// "Insert Bars" goes to the project's signature track and to no row: its
// edit methods answer 5 (they run the bars dialog, which needs the skin).
TEST_F(TrackViewListMessagesTest, InsertBarsGoesToTheSignatureTrack)
{
    // Without a signature track there would be nothing to take the command, and the answers
    // checked below would mean nothing.
    ASSERT_NE(root->getSignatureTrackEvent(), nullptr);
    selectEvent(0);
    for (const char* message : {"CanInterpret", "Interpret"})
    {
        SCOPED_TRACE(message);
        auto* action = new GAction("Edit", "Insert Bars");
        // Here 5 is the final answer to the sender. It does not have the meaning it has in the row
        // walk, where 5 from a row only passes over the other rows of its class.
        EXPECT_EQ(send(message, action), 5);
        action->releaseRef();
        EXPECT_TRUE(gHeard.empty()) << "no row is asked";
    }
}
