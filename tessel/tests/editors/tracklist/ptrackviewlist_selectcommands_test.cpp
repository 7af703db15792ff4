// The selection commands of the event area on the fixture project (rows A,
// B, C with events at 0, 10 and 20 s, 5 s long; a folder row; a row without
// view), sent as the command layer sends them: "CanInterpret", then
// "Interpret".

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/containers/cmlinkedlist.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/contexts/mcontext.h"
#include "transport/transport/tgtransport.h"

#include <set>

using namespace TrackViewListTesting;

namespace
{

TTime loopSeconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

} // namespace

class TrackViewListSelectCommandsTest : public TrackViewListTest
{
protected:
    void SetUp() override
    {
        TrackViewListTest::SetUp();
        controller = new PTimeEditController;
        unit = new GEditUnitController;
        unit->setController(controller);
        area->setUnitController(unit);
        area->setTimeScale(controller->getTimeScale());
    }
    void TearDown() override
    {
        // The area drops the unit controller before the base fixture is torn down; the test's own
        // references to unit and controller go last.
        area->setUnitController(nullptr);
        TrackViewListTest::TearDown();
        unit->releaseRef();
        controller->releaseRef();
    }

    // In the tests below 1 stands for available or done and -1 for refused. The two can differ for
    // one command, so both are kept.
    struct Answers
    {
        int32 query;
        int32 done;
    };
    // "Interpret" is sent even when the query was refused, so a call changes the selection also
    // where a test reads only `query`. One action serves both messages; they get it with 0 as last
    // argument, and the reference made here is released at the end.
    Answers send(const char8* name)
    {
        auto* action = new GAction("Edit", name);
        Answers answers{};
        FMessage query("CanInterpret");
        query.setObject("Action", action, 0);
        answers.query = GCommandManager::ask(area, query);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        answers.done = GCommandManager::ask(area, message);
        action->releaseRef();
        return answers;
    }
    // The selected events as "track index" pairs, e.g. "B1".
    std::set<std::string> selected()
    {
        // Reads the flag of each event and not the selection's own list, so comparing with
        // selection()->count() checks one against the other. It relies on three events in every
        // track.
        std::set<std::string> out;
        for (int32 t = 0; t < int32(tracks.size()); ++t)
            for (int32 i = 0; i < 3; ++i)
                if (event(t, i)->isSelected()) out.insert(std::string(1, char('A' + t)) + std::to_string(i));
        return out;
    }
    // Removes event by event instead of sending "Select None", so preparing a test does not depend
    // on a command under test. Events that are not selected are passed to remove() as well.
    void clearSelection()
    {
        for (int32 t = 0; t < int32(tracks.size()); ++t)
            for (int32 i = 0; i < 3; ++i)
                selection()->remove(event(t, i));
    }

    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
};

TEST_F(TrackViewListSelectCommandsTest, SelectAllNoneAndInvertWorkOverEveryRowsEvents)
{
    const std::set<std::string> all = {"A0", "A1", "A2", "B0", "B1", "B2", "C0", "C1", "C2"};
    // Nothing to empty and nothing to invert yet.
    EXPECT_EQ(send("Select None").query, -1);
    EXPECT_EQ(send("Invert Selection").query, -1);

    const Answers selectAll = send("Select All");
    EXPECT_EQ(selectAll.query, 1);
    EXPECT_EQ(selectAll.done, 1);
    EXPECT_EQ(selected(), all);
    EXPECT_EQ(selection()->count(), 9) << "the count follows the flags";

    // Invert: the one selected event goes, every other one comes.
    clearSelection();
    // With B1 alone selected, inverting has to give the other eight of nine.
    selection()->add(event(1, 1));
    const Answers invert = send("Invert Selection");
    EXPECT_EQ(invert.query, 1);
    EXPECT_EQ(invert.done, 1);
    std::set<std::string> others = all;
    others.erase("B1");
    EXPECT_EQ(selected(), others);
    EXPECT_EQ(selection()->count(), 8);

    // This call already empties the selection, as send() interprets too; the next one runs on an
    // empty selection and has to leave it so.
    EXPECT_EQ(send("Select None").query, 1);
    send("Select None");
    EXPECT_TRUE(selected().empty());
}

TEST_F(TrackViewListSelectCommandsTest, SelectInLoopTakesWhatLiesInsideAndNotWhatOnlyTouchesALocator)
{
    auto* transport = new TGTransport;
    struct Case
    {
        const char* what;
        double left, right;
        bool zeroLengthB1;
        bool lockB;
        Answers answers;
        std::set<std::string> expected;
    };
    // With locators at 9 and 21 s the events at 10 to 15 s lie inside and those at 20 to 25 s
    // reach in, while those ending at 5 s stay out. Between 6 and 9 s there is no event: the query
    // refuses, but "Interpret" still answers 1 and empties the selection.
    const Case cases[] = {
        {"overlapping both ends", 9.0, 21.0, false, false, {1, 1}, {"A1", "A2", "B1", "B2", "C1", "C2"}},
        // Ends at 5 (the left locator), starts at 20 (the right one).
        {"touching the locators", 5.0, 20.0, false, false, {1, 1}, {"A1", "B1", "C1"}},
        {"within 1e-6 of the locators", 5.0000005, 19.9999995, false, false, {1, 1}, {"A1", "B1", "C1"}},
        {"a zero-length event inside", 9.0, 11.0, true, false, {1, 1}, {"A1", "B1", "C1"}},
        {"a locked track is passed by", 9.0, 11.0, false, true, {1, 1}, {"A1", "C1"}},
        {"nothing inside", 6.0, 9.0, false, false, {-1, 1}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Length and lock are written in every case, so neither the zero length nor the lock of
        // one case reaches the next.
        event(1, 1)->length = c.zeroLengthB1 ? 0.0 : 5.0;
        tracks[1]->setTrackLocked(c.lockB);
        // What was selected before goes.
        clearSelection();
        // A0 is in none of the expected sets, so each case also shows that the old selection is
        // replaced and not added to.
        selection()->add(event(0, 0));
        transport->setLocators(loopSeconds(c.left), loopSeconds(c.right));
        const Answers answers = send("Select in Loop");
        EXPECT_EQ(answers.query, c.answers.query);
        EXPECT_EQ(answers.done, c.answers.done);
        EXPECT_EQ(selected(), c.expected);
    }
    tracks[1]->setTrackLocked(false);

    // Equal locators: not available, the selection stays.
    clearSelection();
    selection()->add(event(2, 2));
    // The time 4 s lies within the first event of every row, so the refusal comes from the empty
    // loop and not from a lack of events. Unlike a loop that merely holds no event, it makes
    // "Interpret" refuse too and keeps C2 selected.
    transport->setLocators(loopSeconds(4.0), loopSeconds(4.0));
    const Answers equal = send("Select in Loop");
    EXPECT_EQ(equal.query, -1);
    EXPECT_EQ(equal.done, -1);
    EXPECT_EQ(selected(), std::set<std::string>{"C2"});
    transport->releaseRef();
}

TEST_F(TrackViewListSelectCommandsTest, TheCursorCommandsNeedTheTimeEditorsCursorLine)
{
    // The fixture's controller is a plain time edit controller: no cursor.
    for (const char8* name : {"Select from Start to Cursor", "Select from Cursor to End"})
    {
        SCOPED_TRACE(name);
        const Answers answers = send(name);
        EXPECT_EQ(answers.query, -1);
        EXPECT_EQ(answers.done, -1);
        // Nothing was selected before, so an empty set shows that the refused "Interpret" did not
        // select anything.
        EXPECT_TRUE(selected().empty());
    }
}

TEST_F(TrackViewListSelectCommandsTest,
       SelectAllOnARangeKeepsTheRowsWithEventsAndSpansThemFromTheirEarliestStart)
{
    struct Case
    {
        const char* what;
        // 200000 s are about 55.6 hours, which puts every event beyond the 48 hours (172800 s).
        double shift; // added to every event's start
    };
    // Every event after 48 hours: the range still starts at the earliest.
    for (const Case& c : {Case{"from 0 s", 0.0}, Case{"after 48 hours", 200000.0}})
    {
        SCOPED_TRACE(c.what);
        for (int32 t = 0; t < int32(tracks.size()); ++t)
            for (int32 i = 0; i < 3; ++i)
                event(t, i)->start = 10.0 * i + c.shift;
        auto* range = new PRangeSelection(area, list->getHeightScale());
        area->setSelection(range);
        // The range begins at 2 to 3 s on row 4 alone, which shares neither its times nor its row
        // with the expected result, so the command has to replace both.
        range->setRangeAndRows(loopSeconds(2.0), loopSeconds(3.0), 4, 4);
        const Answers answers = send("Select All");
        EXPECT_EQ(answers.query, 1);
        EXPECT_EQ(answers.done, 1);
        EXPECT_DOUBLE_EQ(range->getStart().seconds(), c.shift);
        // The last events start at 20 s plus the shift and last 5 s: with a shift of 200000 the
        // range ends at 200025 s.
        EXPECT_DOUBLE_EQ(range->getEnd().seconds(), c.shift + 25.0);
        // Rows 3 and 4 have no events. Row 4 was selected before, so this also checks that the
        // command drops it.
        for (int32 row = 0; row < 5; ++row)
            EXPECT_EQ(range->isRowSelected(row), row < 3) << "row " << row;
        area->setSelection(nullptr);
    }
}

namespace
{

// Hears the area's announcements.
class AreaSelectionDesktop : public UDesktop
{
public:
    explicit AreaSelectionDesktop(CmObject* area) : area(area) {}
    // Records only selection changes whose initiator is the watched area; everything else goes on
    // to the base desktop, so its normal handling stays in place.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Selection Changed") || message.getObject("Initiator") != area)
            return UDesktop::notify(message);
        heard.push_back({message.getObject("Model"), message.getObject("Selection"),
                         message.getPointer("EditUnit"), message.getInt("IsProjectSelection"),
                         message.hasAttribute("ContextList")});
        return true;
    }
    // The pointers are kept without a reference and serve only for comparison while the test holds
    // the objects.
    struct Heard
    {
        CmObject* model;
        CmObject* selection;
        void* unit;
        int64 projectSelection;
        bool contextList;
    };
    CmObject* area;
    std::vector<Heard> heard;
};

} // namespace

TEST_F(TrackViewListSelectCommandsTest, EachChangeIsAnnouncedOnceAndATakenOverOneNotAtAll)
{
    // Has to be checked before the next line creates the test's desktop.
    ASSERT_EQ(UDesktop::getDesktop(), nullptr) << "the test's own desktop hears the announcements";
    auto* desktop = new AreaSelectionDesktop(area);
    auto* window = new UWindow(URect(0, 0, 600, 300), u"area");
    // The window takes over a reference of its own.
    area->retain();
    window->addView(area);
    FMessenger* messenger = FMessenger::instance();
    // Delivers what set-up and the new window left waiting, and the clear after it forgets what
    // was heard, so the count starts at zero.
    messenger->deliverMessages();
    desktop->heard.clear();

    // Each change goes through its own idle and delivery before the next one is made, so that the
    // two are counted apart.
    selection()->add(event(0, 0));
    idle();
    messenger->deliverMessages();
    selection()->add(event(1, 0));
    idle();
    messenger->deliverMessages();
    ASSERT_EQ(desktop->heard.size(), 2u) << "two changes, two messages";
    for (const AreaSelectionDesktop::Heard& heard : desktop->heard)
    {
        EXPECT_EQ(heard.model, static_cast<CmObject*>(root));
        EXPECT_EQ(heard.selection, static_cast<CmObject*>(selection()));
        // The message carries an untyped pointer. The cast picks the area's MEditUnit part, whose
        // address can differ from that of the area as a CmObject.
        EXPECT_EQ(heard.unit, static_cast<MEditUnit*>(area));
        EXPECT_EQ(heard.projectSelection, 1);
        EXPECT_FALSE(heard.contextList) << "no row shows its in-place editor";
    }

    // Another editor's change the area took over: not echoed.
    desktop->heard.clear();
    CmLinkedList contexts;
    for (MContext* context : area->getTrackViewAt(0)->contextList())
        contexts.add(context);
    // The take-over comes before the selection changes: C0, added next, goes unheard at the
    // following idle. It silences that one change only, as C1 added afterwards is heard.
    area->contextListChanged(contexts);
    selection()->add(event(2, 0));
    idle();
    messenger->deliverMessages();
    EXPECT_TRUE(desktop->heard.empty());
    // The next own change is announced again.
    selection()->add(event(2, 1));
    idle();
    messenger->deliverMessages();
    EXPECT_EQ(desktop->heard.size(), 1u);

    window->removeView(area);
    area->releaseRef();
    // Messages still waiting for the desktop are cancelled before its release, as the messenger
    // would otherwise hold a receiver that may be gone.
    messenger->cancelMessages(static_cast<CmObject*>(desktop), nullptr);
    window->releaseRef();
    desktop->releaseRef();
}

TEST_F(TrackViewListSelectCommandsTest, SelectAllOnTracksTakesTheSelectedTracksOrTheNamedRowAlone)
{
    // Hides the fixture's send() within this test, as the action may need a row. A null `named`
    // leaves "TrackListEntry" off, and the command then goes by the tracks selected in the list.
    auto send = [&](PTrackListEntry* named)
    {
        auto* action = new GAction("Edit", "Select All on Tracks");
        if (named) action->setObject("TrackListEntry", named, 0);
        Answers answers{};
        FMessage query("CanInterpret");
        query.setObject("Action", action, 0);
        answers.query = GCommandManager::ask(area, query);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        answers.done = GCommandManager::ask(area, message);
        action->releaseRef();
        return answers;
    };
    // No track selected: nothing to take.
    const Answers none = send(nullptr);
    EXPECT_EQ(none.query, -1);
    EXPECT_EQ(none.done, -1);

    // The selected tracks' rows; what was selected elsewhere goes.
    selection()->add(event(2, 0));
    // Selecting entries in the track list is separate from selecting events: C0 is a selected
    // event here, but its track is not selected, so it has to go.
    list->setEntrySelected(list->entryAt(0), true);
    list->setEntrySelected(list->entryAt(1), true);
    const Answers selectedRows = send(nullptr);
    EXPECT_EQ(selectedRows.query, 1);
    EXPECT_EQ(selectedRows.done, 1);
    EXPECT_EQ(selected(), (std::set<std::string>{"A0", "A1", "A2", "B0", "B1", "B2"}));

    // A header names its own row, although its track is not selected.
    const Answers named = send(list->entryAt(2));
    EXPECT_EQ(named.done, 1);
    EXPECT_EQ(selected(), (std::set<std::string>{"C0", "C1", "C2"}));

    // A range over the rows of the selected tracks and their events' span.
    auto* range = new PRangeSelection(area, list->getHeightScale());
    area->setSelection(range);
    // B's last event now ends at 30 + 5 = 35 s, later than the 25 s of A's last one, so the range
    // has to take the latest end over both rows. Its start stays at 0 s from their first events.
    event(1, 2)->start = 30.0;
    EXPECT_EQ(send(nullptr).done, 1);
    EXPECT_DOUBLE_EQ(range->getStart().seconds(), 0.0);
    EXPECT_DOUBLE_EQ(range->getEnd().seconds(), 35.0);
    for (int32 row = 0; row < 5; ++row)
        EXPECT_EQ(range->isRowSelected(row), row < 2) << "row " << row;
    area->setSelection(nullptr);
}
