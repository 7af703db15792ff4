// Every registered editor command: "CanInterpret" changes nothing, then
// "Interpret" answers as its row says and adds the undo step it names. The
// rows of the time views' own commands are here; other families register
// theirs beside their tests.

#include "tessel/tests/editors/commandsnapshot.h"

namespace
{

using CommandSnapshot::Given;
using CommandSnapshot::Row;

// The two numbers are the answers expected from asking and from doing, both compared for equality,
// so a row with 2 does not accept 1. A command may appear once per selection state, as "New
// Version" does: 2 with nothing selected, 1 with events. None of these rows names an undo step, so
// each also checks that the history does not grow.
const Row kTimeViewCommandRows[] = {
    // The range's sides move only with a range selection.
    {"Edit", "Left Selection Side to Cursor", Given::kEvents, 0, -1, nullptr},
    {"Edit", "Left Selection Side to Cursor", Given::kRange, 1, 1, nullptr},
    {"Edit", "Right Selection Side to Cursor", Given::kNothing, 0, -1, nullptr},
    {"Edit", "Right Selection Side to Cursor", Given::kRange, 1, 1, nullptr},
    {"Edit", "Select from Start to Cursor", Given::kRange, 1, 1, nullptr},
    {"Edit", "Select from Start to Cursor", Given::kEvents, 1, 1, nullptr},
    {"Edit", "Select from Cursor to End", Given::kRange, 1, 1, nullptr},
    {"Edit", "Select from Cursor to End", Given::kAllEvents, 1, 1, nullptr},
    {"Edit", "Move Insert Cursor To Part Start", Given::kNothing, 1, 1, nullptr},
    {"Edit", "Activate Next Part", Given::kEvents, 1, 1, nullptr},
    {"Edit", "Activate Previous Part", Given::kNothing, 1, 1, nullptr},
    {"Edit", "New Version", Given::kNothing, 2, 2, nullptr},
    {"Edit", "New Version", Given::kEvents, 1, 1, nullptr},
    {"Transport", "Locators to Selection", Given::kEvents, 1, 1, nullptr},
    {"Transport", "Locate Selection", Given::kRange, 1, 1, nullptr},
    {"Transport", "Locate Selection End", Given::kAllEvents, 1, 1, nullptr},
    {"Transport", "Loop Selection", Given::kNothing, 1, 1, nullptr},
    {"Transport", "Locate Selection Grab", Given::kEvents, 1, 1, nullptr},
    {"Transport", "Locate Selection Grab", Given::kNothing, -1, -1, nullptr},
    {"Transport", "Locate Next Event", Given::kNothing, 1, 1, nullptr},
    {"Transport", "Locate Previous Event", Given::kNothing, 1, 1, nullptr},
};

// The tests reach the rows through Table::all(), not through this name. std::size keeps the count
// right when a row is added.
const CommandSnapshot::Table kTimeViewCommandTable("time view", kTimeViewCommandRows,
                                                   std::size(kTimeViewCommandRows));

class EditorCommandSnapshotTest : public CommandSnapshot::CommandTest
{
};

} // namespace

// Guards the test below, whose loops would pass without checking anything if there were no tables
// or no rows.
TEST(EditorCommandTables, EveryRegisteredTableHasRows)
{
    ASSERT_FALSE(CommandSnapshot::Table::all().empty());
    for (const CommandSnapshot::Table* table : CommandSnapshot::Table::all())
        EXPECT_FALSE(table->rows.empty()) << table->owner;
}

// One fixture per row, so that no command sees what an earlier one did.
TEST(EditorCommandTables, AQueryChangesNothingAndTheCommandAnswersAsItsRowSays)
{
    for (const CommandSnapshot::Table* table : CommandSnapshot::Table::all())
        for (const Row& row : table->rows)
        {
            // Made by hand because a row has to be passed in; run() therefore makes the calls the
            // test framework would otherwise make.
            class RowTest : public EditorCommandSnapshotTest
            {
            public:
                explicit RowTest(const Row& row) : row(row) {}
                void run()
                {
                    SetUp();
                    // A fatal assertion in SetUp only returns from SetUp, so run() checks for
                    // itself that the editor stands with its two contexts. TearDown runs in either
                    // case.
                    if (unit && viewer() && viewer()->countContexts() == 2) TestBody();
                    TearDown();
                }
                void TestBody() override
                {
                    prepare(row.given);
                    // A command may keep the action as its undo step: the
                    // history holds a reference, so the action is made on
                    // the heap.
                    auto* made = new GAction(row.category, row.name);
                    GAction& action = *made;
                    if (row.dress) row.dress(action);
                    // Taken after prepare and dress, so that what they change is not blamed on the
                    // query.
                    const CommandSnapshot::Snapshot before = take();
                    EXPECT_EQ(send(action, false), row.query) << "asked";
                    const CommandSnapshot::Snapshot asked = take();
                    // Compared before the command is carried out, since afterwards a change could
                    // come from either call.
                    EXPECT_TRUE(asked == before) << "asking changed the editor; before:\n"
                                                 << before.describe() << "after:\n"
                                                 << asked.describe();
                    EXPECT_EQ(send(action, true), row.result) << "done";
                    const CommandSnapshot::Snapshot done = take();
                    if (row.undoTitle)
                    {
                        // Counted against the state before, so steps left by prepare do not
                        // matter: 3 steps must become 4.
                        EXPECT_EQ(done.undoSteps, before.undoSteps + 1);
                        EXPECT_EQ(undoTitle(), row.undoTitle);
                    }
                    else
                        EXPECT_EQ(done.undoSteps, before.undoSteps) << "an undo step " << undoTitle();
                    // Gives up the test's own reference, last because the checks above still use
                    // the action. They are all non-fatal, so a failed one does not skip this.
                    made->release();
                }
                const Row& row;
            };
            // All rows share one test, so this is what tells which row a failure belongs to; the
            // selection state shows as its enum number.
            SCOPED_TRACE(std::string(table->owner) + ": " + row.category + "/" + row.name + " given " +
                         std::to_string(static_cast<int>(row.given)));
            RowTest(row).run();
        }
}
