// The grid's undoable commands through an action history, with the clip that
// owns the grid as their owner.

#include "audio/events/paudioclip.h"
#include "audio/grid/mgridcommands.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/prhythminfo.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "events/audiocommandtesting.h"

#include <gtest/gtest.h>

namespace
{

// A 10 s clip with a grid of 16 quarters in 4/4 at 120 BPM, so quarter n lies at n * 0.5 s and the
// grid ends at 8 s. The fixture releases its reference to the clip in TearDown; the grid is
// borrowed from the clip and is not released here.
class GridCommandTest : public testing::Test
{
protected:
    void SetUp() override
    {
        clip = AudioCommandTesting::sizedClip(44100.0f, 441000);
        // 120 BPM from the file: without it the grid would fit its tempo to
        // whole bars (4 bars over the 10 s, 96 BPM).
        clip->getAudioFile()->setFloatInfo("MusicalTempo", 120.0, 0);
        grid = clip->getGridDefinition(true);
        ASSERT_NE(grid, nullptr);
        grid->setBeats(16);
        // Setting the beats can leave a change flag behind; with the flags cleared, what a test
        // reads comes from its own command.
        grid->clearChangeFlags();
    }
    void TearDown() override { clip->releaseRef(); }

    int32 marks() const { return static_cast<int32>(grid->getVariations().size()); }
    // Level 2 counts quarters and each finer level halves the step: index 3 at level 2 is 1440
    // ticks, 1.5 s at 120 BPM while no line is moved.
    double timeAt(int64 index, int32 level) const
    {
        double seconds = 0.0;
        grid->positionToTime(index, level, seconds);
        return seconds;
    }

    PAudioClip* clip = nullptr;
    PGridDefinition* grid = nullptr;
};

} // namespace

TEST_F(GridCommandTest, BaseTempoIsRaisedUndoneAndRedoneAndTheClipFollows)
{
    AudioCommandTesting::UnitingHistory history;
    // 0.5 is below the lowest tempo the grid takes, so 1 is stored. Redo has to arrive at the
    // raised value too.
    ASSERT_TRUE(history.run(new MGridBaseTempoCommand(grid, clip, 0.5f)));
    EXPECT_FLOAT_EQ(grid->getTempo(), 1.0f);
    // The clip applied and cleared the grid's flags and took the tempo.
    EXPECT_EQ(grid->getChangeFlags(), 0);
    EXPECT_DOUBLE_EQ(clip->getRhythmInfo(false)->tempo, 1.0);
    ASSERT_TRUE(history.undo());
    EXPECT_FLOAT_EQ(grid->getTempo(), 120.0f);
    EXPECT_DOUBLE_EQ(clip->getRhythmInfo(false)->tempo, 120.0);
    ASSERT_TRUE(history.redo());
    EXPECT_FLOAT_EQ(grid->getTempo(), 1.0f);
}

TEST_F(GridCommandTest, CommandsOfOneGridAndClipUniteAndUndoToTheValueBeforeTheFirst)
{
    AudioCommandTesting::UnitingHistory history;
    history.run(new MGridOffsetCommand(grid, clip, 0.25));
    history.run(new MGridOffsetCommand(grid, clip, 0.5));
    EXPECT_DOUBLE_EQ(grid->getOffset(), 0.5);
    EXPECT_EQ(history.steps(), 1);
    // Both offsets are one step, so a single undo passes over 0.25 and lands on 0, where the grid
    // stood before the first command.
    ASSERT_TRUE(history.undo());
    EXPECT_DOUBLE_EQ(grid->getOffset(), 0.0);

    // Another clip, another bar or another position is a step of its own.
    const struct
    {
        const char* name;
        MCommand* first;
        MCommand* second;
        // Steps in the history after both commands ran: 1 if the second was merged into the first,
        // 2 if not. Removals stay apart even at the same position.
        int steps;
    } cases[] = {
        {"offset, other owner", new MGridOffsetCommand(grid, clip, 0.1),
         new MGridOffsetCommand(grid, grid, 0.2), 2},
        {"tempo", new MGridBaseTempoCommand(grid, clip, 100.0f), new MGridBaseTempoCommand(grid, clip, 90.0f),
         1},
        {"signature", new MGridSigCommand(grid, clip, 3, 4), new MGridSigCommand(grid, clip, 6, 8), 1},
        {"bar tempo, one bar", new MGridTempiCommand(grid, clip, 1, 100.0f),
         new MGridTempiCommand(grid, clip, 1, 90.0f), 1},
        {"bar tempo, two bars", new MGridTempiCommand(grid, clip, 1, 100.0f),
         new MGridTempiCommand(grid, clip, 2, 90.0f), 2},
        {"line, one position", new MGridVariationCommand(grid, clip, 3, 2, 1.6),
         new MGridVariationCommand(grid, clip, 3, 2, 1.7), 1},
        {"line, two positions", new MGridVariationCommand(grid, clip, 3, 2, 1.6),
         new MGridVariationCommand(grid, clip, 5, 2, 2.6), 2},
        {"removals", new MGridRemovePositionCommand(grid, clip, 3, 2),
         new MGridRemovePositionCommand(grid, clip, 3, 2), 2},
    };
    for (const auto& c : cases)
    {
        AudioCommandTesting::UnitingHistory each;
        each.run(c.first);
        each.run(c.second);
        EXPECT_EQ(each.steps(), c.steps) << c.name;
        // Undoing until nothing is left gives the next pair the same untouched grid; the commands
        // were all made before the first pair ran.
        while (each.undo())
            ;
    }
    EXPECT_FLOAT_EQ(grid->getTempo(), 120.0f);
    EXPECT_TRUE(grid->getTempoMarks().empty());
    EXPECT_EQ(marks(), 0);
}

// The commands are performed directly here, without a history, so the test keeps their references
// and releases them itself. One command object serves for do, undo and redo.
TEST_F(GridCommandTest, BarTempoAndSignatureSwapTheirValues)
{
    auto* tempi = new MGridTempiCommand(grid, clip, 2, 60.0f);
    MCommand::perform(tempi);
    float tempo = 0.0f;
    // True means the bar has a mark of its own. Without one the call returns false but still
    // writes the tempo in force at that bar, as the 120 further down shows.
    EXPECT_TRUE(grid->tempoAtBar(2, tempo));
    EXPECT_FLOAT_EQ(tempo, 60.0f);
    MCommand::performUndo(tempi);
    EXPECT_TRUE(grid->getTempoMarks().empty());
    tempi->releaseRef();

    // Bar 2 follows bar 1's new tempo; undoing both leaves no mark at bar 2
    // at the tempo it followed, but the tempo map of before.
    auto* first = new MGridTempiCommand(grid, clip, 1, 100.0f);
    auto* second = new MGridTempiCommand(grid, clip, 2, 90.0f);
    MCommand::perform(first);
    MCommand::perform(second);
    MCommand::performUndo(second);
    // The mark left is bar 1's. Had undo written 100 as a mark at bar 2, that mark would stay
    // behind when bar 1 goes back to 120.
    EXPECT_EQ(grid->getTempoMarks().size(), 1u);
    MCommand::performUndo(first);
    EXPECT_TRUE(grid->getTempoMarks().empty());
    EXPECT_FALSE(grid->tempoAtBar(2, tempo));
    EXPECT_FLOAT_EQ(tempo, 120.0f);
    MCommand::perform(first);
    MCommand::perform(second);
    // The comma operator makes the call fill tempo first and then hands tempo to the comparison.
    EXPECT_FLOAT_EQ((grid->tempoAtBar(2, tempo), tempo), 90.0f);
    first->releaseRef();
    second->releaseRef();

    // A stored denominator of 0 changes nothing but takes the grid's signature.
    auto* signature = new MGridSigCommand(grid, clip, 3, 0);
    MCommand::perform(signature);
    int32 numerator = 0, denominator = 0;
    grid->getSignature(numerator, denominator);
    EXPECT_EQ(numerator, 4);
    // With the grid moved to 5/8 in between, an undo that did nothing would show; 4/4 can come
    // only from what the command took when performed.
    grid->setSignature(5, 8);
    MCommand::performUndo(signature);
    grid->getSignature(numerator, denominator);
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 4);
    signature->releaseRef();
}

TEST_F(GridCommandTest, MovingALinePinsItsNeighboursAndUndoTakesThePinsAway)
{
    AudioCommandTesting::UnitingHistory history;
    ASSERT_TRUE(history.run(new MGridVariationCommand(grid, clip, 3, 2, 1.6)));
    // The moved quarter at 1.6 s plus pins on quarters 2 and 4, which hold them at 1.0 s and 2.0
    // s.
    EXPECT_EQ(marks(), 3);
    EXPECT_DOUBLE_EQ(timeAt(3, 2), 1.6);
    EXPECT_DOUBLE_EQ(timeAt(2, 2), 1.0);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(marks(), 0);
    EXPECT_DOUBLE_EQ(timeAt(3, 2), 1.5);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(marks(), 3);
    EXPECT_DOUBLE_EQ(timeAt(3, 2), 1.6);
}

TEST_F(GridCommandTest, RemovingAPositionRemovesOneMarkAndUndoPutsItsTimeBackWithoutPins)
{
    bool before = false, after = false;
    // Set on the grid itself, so the history holds nothing but the removal. The two flags report
    // which neighbours this call had to pin.
    grid->setPositionTime(3, 2, 1.6, before, after);
    ASSERT_EQ(marks(), 3);
    AudioCommandTesting::UnitingHistory history;
    ASSERT_TRUE(history.run(new MGridRemovePositionCommand(grid, clip, 3, 2)));
    EXPECT_EQ(marks(), 2);
    // The pins at 1.0 s and 2.0 s outlive the removal, and the unmarked line falls halfway between
    // them.
    EXPECT_DOUBLE_EQ(timeAt(3, 2), 1.5);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(marks(), 3);
    EXPECT_DOUBLE_EQ(timeAt(3, 2), 1.6);

    // With unmarked neighbours undo leaves only the position's own mark.
    PGridDefinition* lone = grid;
    lone->clear();
    lone->setVariation(9, 2, 0.2);
    auto* remove = new MGridRemovePositionCommand(lone, clip, 9, 2);
    MCommand::perform(remove);
    EXPECT_EQ(marks(), 0);
    MCommand::performUndo(remove);
    // Putting the time back must not leave pins on quarters 8 and 10, which would make 3 marks.
    // The offset of 0.2 is a share of a quarter, so 0.1 s is added to 4.5 s.
    EXPECT_EQ(marks(), 1);
    EXPECT_DOUBLE_EQ(timeAt(9, 2), 4.5 + 0.1);
    remove->releaseRef();
}

TEST_F(GridCommandTest, SettingTheWholeGridTwiceIsTheIdentity)
{
    auto* copy = static_cast<PGridDefinition*>(grid->clone());
    auto* other = static_cast<PGridDefinition*>(grid->clone());
    other->setTempo(90.0f);
    other->setTempoAtBar(1, 45.0f);
    other->setVariation(5, 3, 0.125);
    auto* state = new FAttributes;
    ASSERT_TRUE(other->storeAttributes(*state));

    auto* set = new MGridSetCommand(grid, clip, state);
    // The command goes on using the state after this release, so it has to hold a reference of its
    // own.
    state->releaseRef();
    MCommand::perform(set);
    EXPECT_TRUE(grid->isEqual(other));
    EXPECT_TRUE(grid->isFileDirty());
    MCommand::performUndo(set);
    EXPECT_TRUE(grid->isEqual(copy));
    MCommand::perform(set);
    EXPECT_TRUE(grid->isEqual(other));
    // A clone shares the held state, with a reference of its own.
    auto* cloned = static_cast<MGridSetCommand*>(set->clone());
    set->releaseRef();
    // Each perform or undo exchanges the grid with the held state. After do, undo and do, the
    // state holds the grid as it was at first, so the clone brings back copy, not other. The
    // original is released before this to show that the clone alone keeps the state alive.
    MCommand::perform(cloned);
    EXPECT_TRUE(grid->isEqual(copy));
    cloned->releaseRef();
    copy->releaseRef();
    other->releaseRef();
}

// A command needs both its grid and its owner; with either one null, perform and undo must leave
// the grid as it was. The set command here has no state either.
TEST_F(GridCommandTest, WithoutGridOrOwnerNothingHappensAndTheRegistryMakesEveryCommand)
{
    MCommand* orphans[] = {
        new MGridBaseTempoCommand(grid, nullptr, 60.0f),
        new MGridSigCommand(nullptr, clip, 3, 4),
        new MGridOffsetCommand(grid, nullptr, 1.0),
        new MGridTempiCommand(grid, nullptr, 1, 60.0f),
        new MGridVariationCommand(grid, nullptr, 3, 2, 1.6),
        new MGridRemovePositionCommand(nullptr, clip, 3, 2),
        new MGridSetCommand(grid, nullptr, nullptr),
    };
    auto* copy = static_cast<PGridDefinition*>(grid->clone());
    for (MCommand* command : orphans)
    {
        MCommand::perform(command);
        MCommand::performUndo(command);
        EXPECT_TRUE(grid->isEqual(copy)) << command->className();
        command->releaseRef();
    }
    copy->releaseRef();

    for (const char* name :
         {"MGridBaseTempoCommand", "MGridSigCommand", "MGridOffsetCommand", "MGridTempiCommand",
          "MGridVariationCommand", "MGridRemovePositionCommand", "MGridSetCommand"})
    {
        FClass* record = FClassRegistry::instance()->find(name);
        ASSERT_NE(record, nullptr) << name;
        // A fatal check, because the next line reads the parent's name.
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), "MCommand") << name;
        // Instances made by name get no grid or owner, so they are checked for their type and
        // released without being performed.
        CmObject* made = record->createInstance();
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isA("MCommand")) << name;
        made->releaseRef();
    }
}
