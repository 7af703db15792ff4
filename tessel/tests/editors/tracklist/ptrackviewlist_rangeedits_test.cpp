// The range edits of the event area on the fixture project (rows A, B, C with
// events at 0, 10 and 20 s, 5 s long), sent as the command layer sends them
// and checked through the root's undo history: one step under its title,
// undo and redo restore the events.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/actions/gactionprocessor.h"
#include "base/containers/cmarray.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/graphics/urect.h"
#include "gui/windows/uclipboard.h"
#include "midi/functions/mmidieditfunctions.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/project/pcolorcontroller.h"
#include "model/transfer/mtransfermatrix.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <cmath>
#include <map>

using namespace TrackViewListTesting;

namespace
{

TTime rangeEditSeconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

using Starts = std::vector<double>;
const Starts kRangeEditUntouched{0.0, 10.0, 20.0};

} // namespace

class TrackViewListRangeEditsTest : public TrackViewListTest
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
        transport = new TGTransport;
        // The locators are the transport's here: a device an earlier test
        // installed would answer with its own.
        device = TransportDevice::getInstance();
        TransportDevice::setInstance(nullptr);
    }
    void TearDown() override
    {
        TransportDevice::setInstance(device);
        transport->releaseRef();
        area->setUnitController(nullptr);
        TrackViewListTest::TearDown();
        unit->releaseRef();
        controller->releaseRef();
    }

    struct Answers
    {
        int32 query;
        int32 done;
    };
    // The action (taken over) asked, then interpreted.
    Answers send(GAction* action)
    {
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
    static GAction* edit(const char8* name) { return new GAction("Edit", name); }

    GActionProcessor* history() { return root->getActionHistory(); }
    int32 undoCount()
    {
        int32 count = 0;
        while (history()->undo())
            ++count;
        for (int32 i = 0; i < count; ++i)
            history()->redo();
        return count;
    }
    std::string undoTitle()
    {
        GAction* last = history()->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
    // Start and length of every event of the track, in node order.
    std::vector<std::pair<double, double>> spansOf(int32 track)
    {
        std::vector<std::pair<double, double>> spans;
        MAccessor* accessor = tracks[track]->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* each = accessor->next())
            spans.emplace_back(each->getStart(), each->getLength());
        accessor->release();
        return spans;
    }
    Starts startsOf(int32 track)
    {
        Starts starts;
        for (const auto& span : spansOf(track))
            starts.push_back(span.first);
        return starts;
    }
    PRangeSelection* makeRange(double start, double end, int32 firstRow, int32 lastRow)
    {
        auto* range = new PRangeSelection(area, list->getHeightScale());
        area->setSelection(range);
        range->setRangeAndRows(rangeEditSeconds(start), rangeEditSeconds(end), firstRow, lastRow);
        return range;
    }
    void expectUndoRestores()
    {
        ASSERT_TRUE(history()->undo());
        for (int32 t = 0; t < 3; ++t)
            EXPECT_EQ(startsOf(t), kRangeEditUntouched) << t;
    }
    int32 pixelOf(double seconds)
    {
        int32 x = 0;
        area->timeToPixel(rangeEditSeconds(seconds), x);
        return x;
    }

    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
    TGTransport* transport = nullptr;
    TransportDevice* device = nullptr;
};

TEST_F(TrackViewListRangeEditsTest, DeleteOfARangeClearsItsUnlockedRowsAndCollapsesTheRangeInTheSameStep)
{
    struct Case
    {
        int32 firstRow, lastRow;
        bool lockB;
        Starts a, b, c;
    };
    const Starts cut{0.0, 12.0, 20.0};
    const Case cases[] = {
        {0, 1, false, cut, cut, kRangeEditUntouched},
        {0, 2, true, cut, kRangeEditUntouched, cut},
        {1, 1, false, kRangeEditUntouched, cut, kRangeEditUntouched},
    };
    for (const Case& c : cases)
    {
        tracks[1]->setLockFlag(MEvent::kLocked, c.lockB);
        PRangeSelection* range = makeRange(2.0, 12.0, c.firstRow, c.lastRow);
        const int32 before = undoCount();
        const Answers answers = send(edit("Delete"));
        EXPECT_EQ(answers.query, 1);
        EXPECT_EQ(answers.done, 1);
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(undoTitle(), "Delete");
        EXPECT_EQ(startsOf(0), c.a) << c.firstRow << c.lastRow;
        EXPECT_EQ(startsOf(1), c.b) << c.firstRow << c.lastRow;
        EXPECT_EQ(startsOf(2), c.c) << c.firstRow << c.lastRow;
        // The cut-off head keeps its start and loses its tail.
        if (c.a == cut)
        {
            EXPECT_EQ(spansOf(0)[0], std::make_pair(0.0, 2.0));
        }
        EXPECT_DOUBLE_EQ(range->getStart().seconds(), 2.0);
        EXPECT_DOUBLE_EQ(range->getEnd().seconds(), 2.0);
        expectUndoRestores();
        tracks[1]->setLockFlag(MEvent::kLocked, false);
    }
    // A range over no event is not offered; an empty range neither.
    makeRange(30.0, 40.0, 0, 2);
    EXPECT_EQ(send(edit("Delete")).query, -1);
    makeRange(3.0, 3.0, 0, 2);
    const Answers empty = send(edit("Delete"));
    EXPECT_EQ(empty.query, -1);
    EXPECT_EQ(empty.done, -1);
}

TEST_F(TrackViewListRangeEditsTest, DeleteTimeAndInsertSilenceTakeTheRangeRowsOrWithEventsTheLocators)
{
    struct Case
    {
        const char8* command;
        bool events; // an event selection, else a range over row 1
        double left, right;
        int32 query, done;
        Starts a, b;
        const char* title;
    };
    const Starts closed{0.0, 2.0, 10.0};        // [2, 12] removed and closed
    const Starts opened{0.0, 10.0, 14.0, 22.0}; // 2 s of silence at 12
    const Case cases[] = {
        // An event selection: the locators over every track.
        {"Delete Time", true, 2.0, 12.0, 1, 1, closed, closed, "Delete Time"},
        // The right locator not after the left: nothing.
        {"Delete Time", true, 12.0, 2.0, -1, -1, kRangeEditUntouched, kRangeEditUntouched, ""},
        {"Delete Time", true, 5.0, 5.0, -1, -1, kRangeEditUntouched, kRangeEditUntouched, ""},
        // A range: only its rows.
        {"Delete Time", false, 2.0, 12.0, 1, 1, kRangeEditUntouched, closed, "Delete Time"},
        {"Insert Silence", false, 12.0, 14.0, 1, 1, kRangeEditUntouched, opened, "Insert Silence"},
        {"Insert Silence", true, 12.0, 14.0, 1, 1, opened, opened, "Insert Silence"},
    };
    for (const Case& c : cases)
    {
        PRangeSelection* range = nullptr;
        if (c.events)
        {
            area->setSelection(nullptr);
            selection()->removeAll();
            selection()->add(event(2, 0));
            transport->setLocators(rangeEditSeconds(c.left), rangeEditSeconds(c.right));
        }
        else
            range = makeRange(c.left, c.right, 1, 1);
        const int32 before = undoCount();
        const Answers answers = send(edit(c.command));
        EXPECT_EQ(answers.query, c.query) << c.command << c.left;
        EXPECT_EQ(answers.done, c.done) << c.command << c.left;
        EXPECT_EQ(startsOf(0), c.a) << c.command << c.left;
        EXPECT_EQ(startsOf(1), c.b) << c.command << c.left;
        if (c.done != 1) continue;
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(undoTitle(), c.title);
        // Deleting time collapses the range; silence keeps it.
        if (range)
        {
            EXPECT_DOUBLE_EQ(range->getEnd().seconds(), c.title == std::string("Delete Time") ? 2.0 : 14.0);
        }
        expectUndoRestores();
        ASSERT_TRUE(history()->redo());
        EXPECT_EQ(startsOf(1), c.b);
        ASSERT_TRUE(history()->undo());
    }
}

// "Cut" and "Cut Time" of a range: the clipboard holds the range's transfer
// (one transfer track per covered row), then the range is removed as by
// "Delete" / "Delete Time", one step under the delete's title; asking leaves
// the clipboard alone.
TEST_F(TrackViewListRangeEditsTest, CutOfARangeCopiesItThenDeletesItOrItsTime)
{
    const Starts cut{0.0, 12.0, 20.0};
    const Starts closed{0.0, 2.0, 10.0};
    struct Case
    {
        const char8* command;
        int32 firstRow, lastRow;
        Starts a, b, c;
        const char* title;
    };
    const Case cases[] = {
        {"Cut", 0, 1, cut, cut, kRangeEditUntouched, "Delete"},
        {"Cut", 2, 2, kRangeEditUntouched, kRangeEditUntouched, cut, "Delete"},
        {"Cut Time", 1, 1, kRangeEditUntouched, closed, kRangeEditUntouched, "Delete Time"},
    };
    UClipboard* clipboard = UClipboard::getInstance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.firstRow));
        auto* marker = new SyncEvent(99.0);
        clipboard->clear();
        clipboard->add(marker);
        marker->releaseRef();
        PRangeSelection* range = makeRange(2.0, 12.0, c.firstRow, c.lastRow);
        FMessage query("CanInterpret");
        GAction* asked = edit(c.command);
        query.setObject("Action", asked, 0);
        EXPECT_EQ(GCommandManager::ask(area, query), 1);
        asked->releaseRef();
        ASSERT_EQ(clipboard->count(), 1);
        EXPECT_EQ(clipboard->at(0), marker) << "asking copies nothing";

        const int32 before = undoCount();
        EXPECT_EQ(send(edit(c.command)).done, 1);
        ASSERT_EQ(clipboard->count(), 1);
        auto* copy = dynamic_cast<MTransferMatrix*>(clipboard->at(0));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->countTracks(), c.lastRow - c.firstRow + 1);
        EXPECT_DOUBLE_EQ(copy->getLinearRange().getLength(), 10.0);
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(undoTitle(), c.title);
        EXPECT_EQ(startsOf(0), c.a);
        EXPECT_EQ(startsOf(1), c.b);
        EXPECT_EQ(startsOf(2), c.c);
        EXPECT_DOUBLE_EQ(range->getEnd().seconds(), 2.0) << "the range collapses to its start";
        expectUndoRestores();
    }
    // Without a range "Cut Time" is not the area's, and "Cut" cuts objects.
    area->setSelection(nullptr);
    selection()->removeAll();
    GAction* cutTime = edit("Cut Time");
    EXPECT_EQ(area->interpretEventCommand(cutTime, true), PTrackViewList::kEventCommandNotHandled);
    cutTime->releaseRef();
    clipboard->clear();
}

TEST_F(TrackViewListRangeEditsTest, RangeSplitsTakeTheSelectedEventsFirstAndElseEveryEventThere)
{
    const Starts atTwelve{0.0, 10.0, 12.0, 20.0};
    const Starts loopCut{0.0, 2.0, 10.0, 12.0, 20.0};
    struct Case
    {
        const char8* command;
        bool selectB; // B's event at 10 s selected
        Starts a, b, c;
        const char* title;
    };
    const Case cases[] = {
        // At the cursor (12 s): no selected event there, every event there.
        {"Split At Cursor", false, atTwelve, atTwelve, atTwelve, "Split at Cursor"},
        // A selected event there: only that one.
        {"Split At Cursor", true, kRangeEditUntouched, atTwelve, kRangeEditUntouched, "Split at Cursor"},
        // The loop [2, 12] over every track: the selected event alone at
        // its one edge inside, else every event at both edges.
        {"Split Loop", true, kRangeEditUntouched, atTwelve, kRangeEditUntouched, "Split Loop"},
        {"Split Loop", false, loopCut, loopCut, loopCut, "Split Loop"},
        // A range [12, 22] over rows 1 and 2: every event of its rows.
        {"Split Range",
         true,
         kRangeEditUntouched,
         {0.0, 10.0, 12.0, 20.0, 22.0},
         {0.0, 10.0, 12.0, 20.0, 22.0},
         "Split Range"},
    };
    transport->setLocators(rangeEditSeconds(2.0), rangeEditSeconds(12.0));
    for (const Case& c : cases)
    {
        area->setSelection(nullptr);
        selection()->removeAll();
        if (c.selectB) selection()->add(event(1, 1));
        if (c.command == std::string("Split At Cursor")) controller->showCursorTime(rangeEditSeconds(12.0));
        if (c.command == std::string("Split Range")) makeRange(12.0, 22.0, 1, 2);
        const int32 before = undoCount();
        const Answers answers = send(edit(c.command));
        EXPECT_EQ(answers.query, 1) << c.command;
        EXPECT_EQ(answers.done, 1) << c.command;
        EXPECT_EQ(undoCount(), before + 1) << c.command;
        EXPECT_EQ(undoTitle(), c.title);
        EXPECT_EQ(startsOf(0), c.a) << c.command << c.selectB;
        EXPECT_EQ(startsOf(1), c.b) << c.command << c.selectB;
        EXPECT_EQ(startsOf(2), c.c) << c.command << c.selectB;
        expectUndoRestores();
    }
    // A loop whose right locator is not after the left is refused.
    transport->setLocators(rangeEditSeconds(12.0), rangeEditSeconds(12.0));
    EXPECT_EQ(send(edit("Split Loop")).query, -1);
    // Without a range selection the range split is refused.
    area->setSelection(nullptr);
    EXPECT_EQ(send(edit("Split Range")).done, -1);
}

TEST_F(TrackViewListRangeEditsTest, SplitAtAPointCutsEqualPartsAndIsNotOfferedWhenOnlyAsked)
{
    event(0, 0)->length = 4.0;
    struct Case
    {
        int32 equalParts;
        bool lockA;
        std::vector<std::pair<double, double>> a;
    };
    const Case cases[] = {
        {0, false, {{0.0, 1.0}, {1.0, 3.0}, {10.0, 5.0}, {20.0, 5.0}}},
        {1, false, {{0.0, 1.0}, {1.0, 1.0}, {2.0, 1.0}, {3.0, 1.0}, {10.0, 5.0}, {20.0, 5.0}}},
        // A locked row's events stay whole; nothing to do is still done.
        {1, true, {{0.0, 4.0}, {10.0, 5.0}, {20.0, 5.0}}},
    };
    for (const Case& c : cases)
    {
        tracks[0]->setLockFlag(MEvent::kLocked, c.lockA);
        GAction* action = edit("Split");
        auto* objects = new CmArray;
        objects->add(event(0, 0));
        action->setObject("Objects", objects, true);
        auto* point = new UPoint(pixelOf(1.0), 5);
        action->setObject("Point", point, true);
        if (c.equalParts) action->setInt("Equal Parts", c.equalParts);
        const int32 before = undoCount();
        const Answers answers = send(action);
        EXPECT_EQ(answers.query, -1);
        EXPECT_EQ(answers.done, 1);
        EXPECT_EQ(spansOf(0), c.a) << c.equalParts << c.lockA;
        if (c.lockA)
        {
            EXPECT_EQ(undoCount(), before);
            tracks[0]->setLockFlag(MEvent::kLocked, false);
            continue;
        }
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(undoTitle(), "Split");
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(spansOf(0), (std::vector<std::pair<double, double>>{{0.0, 4.0}, {10.0, 5.0}, {20.0, 5.0}}));
    }
}

TEST_F(TrackViewListRangeEditsTest, SplitAtAPointBringsTheRestOfAGroupButNotItsMembersOnLockedRows)
{
    // A@10, B@10 and C@10 are one group; C's row is locked. Only A's event
    // is handed over.
    MVirtualGroupEvent* group = root->createVirtualGroup(u"Verse");
    for (int32 t = 0; t < 3; ++t)
        ASSERT_TRUE(group->getGroup()->insertEvent(event(t, 1)));
    tracks[2]->setLockFlag(MEvent::kLocked, true);
    GAction* action = edit("Split");
    auto* objects = new CmArray;
    objects->add(event(0, 1));
    action->setObject("Objects", objects, true);
    action->setObject("Point", new UPoint(pixelOf(12.0), 5), true);
    EXPECT_EQ(send(action).done, 1);
    const Starts split{0.0, 10.0, 12.0, 20.0};
    EXPECT_EQ(startsOf(0), split);
    EXPECT_EQ(startsOf(1), split);
    EXPECT_EQ(startsOf(2), kRangeEditUntouched);
    EXPECT_EQ(undoTitle(), "Split");
    tracks[2]->setLockFlag(MEvent::kLocked, false);
    expectUndoRestores();
}

TEST_F(TrackViewListRangeEditsTest, ColorizeColoursSelectedEventsElseSelectedTracksOnlyForTheProjectsPalette)
{
    auto colourOf = [](MEvent* event)
    {
        int64 index = -1;
        return event->getInt(MEvent::kColorIndexId, index) ? index : int64(-1);
    };
    UColorSet* palette = PColorController::instance().getEventColors(root);
    ASSERT_NE(palette, nullptr);
    auto apply = [&](CmObject* colors, int32 index)
    {
        auto* action = new GAction("Color", "Apply");
        action->setObject("ColorSet", colors, 0);
        action->setInt("ColorIndex", index);
        return send(action);
    };

    // Events selected: those events, neither their tracks nor the others.
    selection()->removeAll();
    selection()->add(event(0, 1));
    selection()->add(event(2, 2));
    idle();
    EXPECT_EQ(apply(palette, 3).done, 1);
    EXPECT_EQ(undoTitle(), "Colorize Events");
    EXPECT_EQ(colourOf(event(0, 1)), 3);
    EXPECT_EQ(colourOf(event(2, 2)), 3);
    EXPECT_EQ(colourOf(event(0, 0)), -1);
    EXPECT_EQ(colourOf(tracks[0]), -1);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(colourOf(event(0, 1)), -1);

    // No event selected: the selected tracks, not the folder.
    selection()->removeAll();
    list->deselectAll();
    for (MTrackEvent* track : {static_cast<MTrackEvent*>(tracks[1]), static_cast<MTrackEvent*>(folder)})
        list->setEntrySelected(list->findEntry(track), true);
    EXPECT_EQ(apply(palette, 5).done, 1);
    EXPECT_EQ(colourOf(tracks[1]), 5);
    EXPECT_EQ(colourOf(folder), -1);
    EXPECT_EQ(colourOf(tracks[0]), -1);

    // Another palette is not this project's: the area leaves the command.
    auto* other = static_cast<UColorSet*>(palette->clone());
    const int32 before = undoCount();
    apply(other, 7);
    EXPECT_EQ(undoCount(), before);
    EXPECT_EQ(colourOf(tracks[1]), 5);
    other->releaseRef();
}

// ---------------------------------------------------------------------------
// Duplicate, repeat and fill

namespace
{

int32 gPromptAnswer = 0;
std::string gPromptAsked;
int32 promptForTest(const char16* title, const char16* label, int32, int32 minimum, int32 maximum)
{
    gPromptAsked = std::string(FString(title).text8()) + "/" + FString(label).text8() + " " +
                   std::to_string(minimum) + ".." + std::to_string(maximum);
    return gPromptAnswer;
}

// The fixture's tracks take events back, as the program's tracks take
// their own kind.
class RepeatEditMethods : public MEditMethods
{
public:
    bool canAccept(CmObject* object, MContext*) override { return object && object->isA("MEvent"); }
};

} // namespace

class TrackViewListRepeatTest : public TrackViewListRangeEditsTest
{
protected:
    void SetUp() override
    {
        TrackViewListRangeEditsTest::SetUp();
        for (SyncTrack* track : tracks)
            track->methods = &methods;
    }
    void TearDown() override
    {
        for (SyncTrack* track : tracks)
            track->methods = nullptr;
        TrackViewListRangeEditsTest::TearDown();
    }
    RepeatEditMethods methods;
};

TEST_F(TrackViewListRepeatTest, DuplicateAndRepeatOfObjectsPlaceCopiesRightAfterTheSelectionAsOneStep)
{
    PTrackViewList::resetRepeatMemory();
    struct Case
    {
        const char8* command;
        int64 count; // "RepeatCount"; 0 for none
        int64 shared;
        Starts a;
        int32 rememberedCount;
        bool rememberedShared;
    };
    const Case cases[] = {
        {"Duplicate", 0, 0, {0.0, 10.0, 15.0, 20.0}, 1, false},
        {"Repeat", 3, 1, {0.0, 10.0, 15.0, 20.0, 20.0, 25.0}, 3, true},
        {"Repeat", 1, 0, {0.0, 10.0, 15.0, 20.0}, 1, false},
    };
    for (const Case& c : cases)
    {
        area->setSelection(nullptr);
        selection()->removeAll();
        selection()->add(event(0, 1));
        GAction* action = edit(c.command);
        if (c.count) action->setInt("RepeatCount", c.count);
        if (c.count) action->setInt("SharedCopies", c.shared);
        const int32 before = undoCount();
        const Answers answers = send(action);
        EXPECT_EQ(answers.query, 1) << c.command << c.count;
        EXPECT_EQ(answers.done, 1) << c.command << c.count;
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(undoTitle(), "Repeat");
        EXPECT_EQ(startsOf(0), c.a) << c.command << c.count;
        EXPECT_EQ(startsOf(1), kRangeEditUntouched);
        EXPECT_EQ(PTrackViewList::getRepeatCountMemory(), c.rememberedCount);
        EXPECT_EQ(PTrackViewList::getSharedCopiesMemory(), c.rememberedShared);
        // The original is no longer selected; the copies are.
        EXPECT_FALSE(event(0, 1)->isSelected()) << c.command << c.count;
        expectUndoRestores();
    }
    // Nothing selected: refused.
    selection()->removeAll();
    EXPECT_EQ(send(edit("Duplicate")).query, -1);
    EXPECT_EQ(send(edit("Repeat")).done, -1);
}

TEST_F(TrackViewListRepeatTest, RepeatOfARangeAsksTheCountUpToAHundredAndPlacesThatManyCopies)
{
    MMidiEditFunctions::NumberPrompt previous = MMidiEditFunctions::setNumberPrompt(promptForTest);
    struct Case
    {
        int32 answer;
        int32 done;
        Starts b;
    };
    const Case cases[] = {
        // [10, 15] of row B twice after itself.
        {2, 1, {0.0, 10.0, 15.0, 20.0, 20.0}},
        // Cancelled, or more than the dialog allows.
        {0, -1, kRangeEditUntouched},
        {101, -1, kRangeEditUntouched},
    };
    for (const Case& c : cases)
    {
        gPromptAnswer = c.answer;
        gPromptAsked.clear();
        makeRange(10.0, 15.0, 1, 1);
        const int32 before = undoCount();
        const Answers answers = send(edit("Repeat"));
        EXPECT_EQ(answers.query, 1);
        EXPECT_EQ(answers.done, c.done) << c.answer;
        EXPECT_EQ(gPromptAsked, "Repeat Range/Count 1..100");
        EXPECT_EQ(startsOf(0), kRangeEditUntouched);
        EXPECT_EQ(startsOf(1), c.b) << c.answer;
        if (c.done != 1)
        {
            EXPECT_EQ(undoCount(), before);
            continue;
        }
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(undoTitle(), "Repeat");
        expectUndoRestores();
    }
    MMidiEditFunctions::setNumberPrompt(previous);
}

TEST_F(TrackViewListRepeatTest, FillLoopClearsTheLoopAndEndsTheLastCopyAtTheRightLocator)
{
    struct Case
    {
        double length; // of A's event at 0 s
        double right;
        std::vector<std::pair<double, double>> a;
    };
    const Case cases[] = {
        // Copies at 0 and 5, the last one cut to end at 12; the loop cleared
        // of what lay there (the event at 10 keeps its part after 12).
        {5.0, 12.0, {{0.0, 5.0}, {5.0, 5.0}, {10.0, 2.0}, {12.0, 3.0}, {20.0, 5.0}}},
        // Longer than the loop: one copy, ending at the right locator.
        {5.0, 3.0, {{0.0, 3.0}, {3.0, 2.0}, {10.0, 5.0}, {20.0, 5.0}}},
        // Without length: one copy, and the loop ends.
        {0.0, 12.0, {{0.0, 0.0}, {12.0, 3.0}, {20.0, 5.0}}},
    };
    for (const Case& c : cases)
    {
        event(0, 0)->length = c.length;
        transport->setLocators(rangeEditSeconds(0.0), rangeEditSeconds(c.right));
        area->setSelection(nullptr);
        selection()->removeAll();
        selection()->add(event(0, 0));
        const int32 before = undoCount();
        const Answers answers = send(edit("Fill Loop"));
        EXPECT_EQ(answers.query, 1);
        EXPECT_EQ(answers.done, 1);
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(undoTitle(), "Fill Loop");
        EXPECT_EQ(spansOf(0), c.a) << c.length << " " << c.right;
        EXPECT_EQ(startsOf(1), kRangeEditUntouched);
        expectUndoRestores();
    }
    // Locators in the wrong order: refused.
    transport->setLocators(rangeEditSeconds(12.0), rangeEditSeconds(2.0));
    EXPECT_EQ(send(edit("Fill Loop")).query, -1);
}

TEST_F(TrackViewListRepeatTest, DraggingARangeMovesOrCopiesItsContentByTheRowAndTimeOffsets)
{
    auto rowY = [&](int32 row)
    {
        const URect frame = area->getTrackViewAt(row)->getFrameRect();
        return (frame.top + frame.bottom) / 2;
    };
    struct Case
    {
        const char8* command;
        int32 fromRow, toRow;
        Starts a, b;
        const char* title;
    };
    const Case cases[] = {
        // [10, 15] of A, 2 s later one row down.
        {"Move", 0, 1, {0.0, 20.0}, {0.0, 10.0, 12.0, 20.0}, "Move Range"},
        {"Duplicate", 0, 1, kRangeEditUntouched, {0.0, 10.0, 12.0, 20.0}, "Duplicate Range"},
        // Upwards: [10, 15] of B into A.
        {"Move", 1, 0, {0.0, 10.0, 12.0, 20.0}, {0.0, 20.0}, "Move Range"},
    };
    for (const Case& c : cases)
    {
        makeRange(10.0, 15.0, c.fromRow, c.fromRow);
        GAction* action = edit(c.command);
        action->setObject("Origin", new UPoint(pixelOf(10.0), rowY(c.fromRow)), true);
        action->setObject("Destination", new UPoint(pixelOf(12.0), rowY(c.toRow)), true);
        const int32 before = undoCount();
        const Answers answers = send(action);
        EXPECT_EQ(answers.query, -1);
        EXPECT_EQ(answers.done, 1) << c.command << c.fromRow;
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(undoTitle(), c.title);
        EXPECT_EQ(startsOf(0), c.a) << c.command << c.fromRow;
        EXPECT_EQ(startsOf(1), c.b) << c.command << c.fromRow;
        EXPECT_EQ(startsOf(2), kRangeEditUntouched);
        expectUndoRestores();
        ASSERT_TRUE(history()->redo());
        EXPECT_EQ(startsOf(1), c.b);
        ASSERT_TRUE(history()->undo());
    }
    // Without the points there is nothing to move.
    makeRange(10.0, 15.0, 0, 0);
    EXPECT_EQ(send(edit("Move")).done, -1);
}

namespace
{

std::vector<double> repeatTicksOf(MDataNode* node)
{
    std::vector<double> starts;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    while (MEvent* each = accessor->next())
        starts.push_back(std::round(each->getStart() * 1000.0) / 1000.0);
    accessor->release();
    return starts;
}

} // namespace

// Material on musical tracks alone repeats by whole sixteenths (120 ticks),
// at least one; with a linear track beside it every copy keeps the exact step.
// The copies' musical positions and lengths convert through the first row's
// context (the area has none of its own).
TEST_F(TrackViewListRepeatTest, DuplicatesOfMusicalTracksAloneLandOnWholeSixteenths)
{
    const TTimeDomain musical(root->getTempoTrack(), root->getSignatureTrack());
    ASSERT_EQ(musical.getType(), TTimeDomain::kMusical);
    MDataNode* content = tracks[0]->getChildNode();
    content->setDomain(musical);
    std::vector<MContext*> contexts;
    area->getTrackViewAt(0)->getContexts(contexts);
    ASSERT_FALSE(contexts.empty());
    for (MContext* context : contexts)
        context->setDomain(musical);
    // A's events count ticks now: its part at 9600 ticks is 10 s at 120 bpm.
    auto* part = new SyncEvent(9600.0);
    insertTrack(content, part);
    struct Case
    {
        const char* what;
        double length;       // of A's part, in ticks
        double linearLength; // of B's event at 10 s, in seconds; 0 for none selected
        std::vector<double> a;
    };
    const Case cases[] = {
        {"a 500-tick part", 500.0, 0.0, {0.0, 10.0, 20.0, 9600.0, 10080.0}},
        {"shorter than a sixteenth", 50.0, 0.0, {0.0, 10.0, 20.0, 9600.0, 9720.0}},
        // B's 4.2 s are 4032 ticks: the musical copy follows them exactly.
        {"beside a linear track", 500.0, 4.2, {0.0, 10.0, 20.0, 9600.0, 13632.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        part->length = c.length;
        event(1, 1)->length = c.linearLength > 0.0 ? c.linearLength : 5.0;
        area->setSelection(nullptr);
        selection()->removeAll();
        selection()->add(part);
        if (c.linearLength > 0.0) selection()->add(event(1, 1));
        const int32 before = undoCount();
        ASSERT_EQ(send(edit("Duplicate")).done, 1);
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(repeatTicksOf(content), c.a);
        if (c.linearLength > 0.0)
        {
            EXPECT_EQ(startsOf(1), (Starts{0.0, 10.0, 14.2, 20.0}));
        }
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(repeatTicksOf(content), (std::vector<double>{0.0, 10.0, 20.0, 9600.0}));
    }

    // Repeated three times: every copy a whole number of sixteenths on.
    part->length = 500.0;
    event(1, 1)->length = 5.0;
    area->setSelection(nullptr);
    selection()->removeAll();
    selection()->add(part);
    GAction* action = edit("Repeat");
    action->setInt("RepeatCount", 3);
    ASSERT_EQ(send(action).done, 1);
    EXPECT_EQ(repeatTicksOf(content),
              (std::vector<double>{0.0, 10.0, 20.0, 9600.0, 10080.0, 10560.0, 11040.0}));
    ASSERT_TRUE(history()->undo());

    // Fill Loop over 10 to 11 s: the second copy ends at the right locator,
    // 460 ticks on.
    transport->setLocators(rangeEditSeconds(10.0), rangeEditSeconds(11.0));
    area->setSelection(nullptr);
    selection()->removeAll();
    selection()->add(part);
    ASSERT_EQ(send(edit("Fill Loop")).done, 1);
    std::vector<std::pair<double, double>> spans;
    for (const auto& [start, length] : spansOf(0))
        spans.emplace_back(std::round(start * 1000.0) / 1000.0, std::round(length * 1000.0) / 1000.0);
    EXPECT_EQ(spans, (std::vector<std::pair<double, double>>{
                         {0.0, 5.0}, {10.0, 5.0}, {20.0, 5.0}, {9600.0, 500.0}, {10100.0, 460.0}}));
    ASSERT_TRUE(history()->undo());
    content->setDomain(TTimeDomain::secondsDomain);
    for (MContext* context : contexts)
        context->setDomain(TTimeDomain::secondsDomain);
}

// A's hidden lane of parameter 7 goes with a range dragged over A when
// automation follows the events: what the copy does not cover again is
// cleared (the lane holds its value there), so the lane is moved, not copied.
TEST_F(TrackViewListRepeatTest, ARangeMoveTakesTheHiddenAutomationOfItsTracksAlong)
{
    auto makeLane = [&](SyncTrack* track, std::vector<std::pair<double, float>> points)
    {
        auto* lanes = new MAutomationNode(u"Automation");
        lanes->setRoot(root);
        auto* lane = new MAutomationTrackEvent(static_cast<MAutomationTrack*>(nullptr), 7);
        lane->setParameter(7, "Level");
        for (const auto& [time, value] : points)
        {
            MAccessor* accessor = lane->getPointList()->createAccessor(MAccessor::kWrite);
            accessor->insert(new MParamEvent(time, value, false));
            accessor->release();
        }
        insertTrack(lanes, lane);
        track->setAutomationNode(lanes);
        lanes->releaseRef();
        return lane;
    };
    MAutomationTrackEvent* laneA =
        makeLane(tracks[0], {{5.0, 0.1f}, {11.0, 0.9f}, {13.0, 0.3f}, {40.0, 0.5f}});
    MAutomationTrackEvent* laneB = makeLane(tracks[1], {});
    auto valueAt = [](MAutomationTrackEvent* lane, double time)
    {
        float value = -1.0f;
        return lane->getValueAt(time, value) ? double(value) : -1.0;
    };
    // Away from the edges of the range and of its moved copy; past 40 s no
    // point changed (the copy's edge points change the slopes between).
    const std::vector<double> samples{3.0,  5.0,  9.0,  10.5, 11.0, 12.5, 14.0,
                                      14.5, 31.0, 33.0, 34.5, 40.0, 45.0};
    std::map<double, double> original;
    for (double t : samples)
        original[t] = valueAt(laneA, t);
    auto rowY = [&](int32 row)
    {
        const URect frame = area->getTrackViewAt(row)->getFrameRect();
        return (frame.top + frame.bottom) / 2;
    };
    static uint8 follows = 1;
    MEditMethods::bindAutomationFollowsEvents(&follows);
    struct Case
    {
        const char* what;
        uint8 follows;
        double offset;
        int32 toRow;
        double held; // what A's lane holds where the range left it
    };
    const Case cases[] = {
        {"later by less than the range", 1, 2.0, 0, valueAt(laneA, 10.0)},
        {"earlier by less than the range", 1, -2.0, 0, valueAt(laneA, 15.0)},
        {"later by more than the range", 1, 20.0, 0, valueAt(laneA, 10.0)},
        {"into B at the same time", 1, 0.0, 1, valueAt(laneA, 10.0)},
        {"automation stays", 0, 2.0, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        follows = c.follows;
        const int32 pointsBefore = laneA->getPointList()->count();
        makeRange(10.0, 15.0, 0, 0);
        GAction* action = edit("Move");
        action->setObject("Origin", new UPoint(pixelOf(10.0), rowY(0)), true);
        action->setObject("Destination", new UPoint(pixelOf(10.0 + c.offset), rowY(c.toRow)), true);
        const int32 before = undoCount();
        ASSERT_EQ(send(action).done, 1);
        EXPECT_EQ(undoCount(), before + 1);
        MAutomationTrackEvent* into = c.toRow == 0 ? laneA : laneB;
        for (double t : samples)
        {
            const bool inRange = t > 10.0 && t < 15.0;
            const bool inCopy = c.toRow == 0 && t > 10.0 + c.offset && t < 15.0 + c.offset;
            if (!c.follows || (!inCopy && (t < 10.0 || t >= 40.0)))
                EXPECT_NEAR(valueAt(laneA, t), original[t], 1e-4) << "untouched at " << t;
            else if (inRange && !inCopy)
                EXPECT_NEAR(valueAt(laneA, t), c.held, 1e-4) << "left at " << t;
            if (c.follows && inRange)
                EXPECT_NEAR(valueAt(into, t + c.offset), original[t], 1e-4) << "moved from " << t;
        }
        if (!c.follows || c.toRow == 0) EXPECT_EQ(laneB->getPointList()->count(), 0);
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(laneA->getPointList()->count(), pointsBefore);
        for (double t : samples)
            EXPECT_NEAR(valueAt(laneA, t), original[t], 1e-6) << "after undo at " << t;
        EXPECT_EQ(laneB->getPointList()->count(), 0);
    }
    follows = 1;
    tracks[0]->setAutomationNode(nullptr);
    tracks[1]->setAutomationNode(nullptr);
}
