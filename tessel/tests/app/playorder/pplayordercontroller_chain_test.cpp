// The pad panel's chain edits: one step inserted, removed or moved at a
// time, each one undo step, with the caret following and the same range
// never left twice in a row.

#include "tessel/tests/editors/playorder/playordertesting.h"

#include "app/playorder/pplayordercontroller.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <string>

using namespace PlayOrderTesting;

namespace
{

class PadChainTest : public ArrangerFixture
{
protected:
    void SetUp() override
    {
        ArrangerFixture::SetUp();
        for (const char16* name : {u"A", u"B", u"C", u"D"})
            addRange(name, 10.0 * (name[0] - u'A'), 4.0);
    }

    void TearDown() override
    {
        if (controller) controller->releaseRef();
        ArrangerFixture::TearDown();
    }

    // "A2 B1": the active chain's items with their repeats.
    void build(const std::string& text)
    {
        MPlayOrderList* chain = track->getActiveChain();
        chain->removeAll();
        for (size_t i = 0; i + 1 < text.size(); i += 3)
            chain->append(new MPlayRangeListItem(range(text[i]), text[i + 1] - '0'));
        controller = new PPlayOrderController(track);
    }

    std::string chain() const
    {
        std::string text;
        MPlayOrderList* list = track->getActiveChain();
        for (int32 i = 0; i < list->count(); ++i)
        {
            if (!text.empty()) text += ' ';
            text += static_cast<char>(list->itemAt(i)->getEvent()->getName()[0]);
            text += std::to_string(list->itemAt(i)->getRepeats());
        }
        return text;
    }

    MPlayRangeEvent* range(char letter) const { return find(letter); }
    MPlayRangeEvent* find(char letter) const
    {
        for (int32 i = 0; i < track->countRanges(); ++i)
            if (track->rangeAt(i)->getName()[0] == letter) return track->rangeAt(i);
        return nullptr;
    }

    UValue* caret() const { return controller->findValue("insertPosition"); }
    UValue* zone() const { return controller->findValue("activeZone"); }
    GActionProcessor* history() const { return root->getActionHistory(); }
    std::u16string lastTitle() const
    {
        GAction* action = history()->getUndoAction();
        return action ? std::u16string(action->getTitle().text16()) : std::u16string();
    }

    PPlayOrderController* controller = nullptr;
};

} // namespace

// Each insertion is one undo step named "Insert Chain Link" that one undo
// takes back; the caret ends behind the new step.
TEST_F(PadChainTest, InsertingAStepSplitsOrGrowsItems)
{
    struct Case
    {
        const char* chain;
        int32 step;
        char letter;
        const char* expected;
    };
    const Case cases[] = {
        {"A4", 2, 'B', "A2 B1 A2"},    // splits the item around it
        {"A4", 2, 'A', "A5"},          // inside its own item
        {"B1 A1", 2, 'A', "B1 A2"},    // at the very end, after the same range
        {"A1 B1", 0, 'A', "A2 B1"},    // at the start of its own item
        {"A1 B1", 1, 'A', "A2 B1"},    // at the start of another, after its own
        {"A1 B1", 1, 'C', "A1 C1 B1"}, // between two others
        {"A1 B1", 2, 'C', "A1 B1 C1"}, // appended
        {"", 0, 'D', "D1"},            // into an empty chain
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.chain) + " + " + c.letter);
        build(c.chain);
        const int32 before = history()->countUndo();
        caret()->setValue(c.step);
        ASSERT_EQ(caret()->getValue(), c.step);
        EXPECT_TRUE(controller->insertChainLink(c.step, c.letter - 'A'));
        EXPECT_EQ(chain(), c.expected);
        EXPECT_EQ(caret()->getValue(), c.step + 1);
        EXPECT_EQ(caret()->getMax(), track->getActiveChain()->getStepCount());
        EXPECT_EQ(zone()->getMax(), track->getActiveChain()->getStepCount());
        EXPECT_EQ(history()->countUndo(), before + 1);
        EXPECT_EQ(lastTitle(), u"Insert Chain Link");
        history()->undo();
        EXPECT_EQ(chain(), c.chain);
        controller->releaseRef();
        controller = nullptr;
    }
}

// Backspace takes the step before the caret, Del the one at it; neither
// reaches past the chain's ends.
TEST_F(PadChainTest, RemovingAStepFollowsTheCaret)
{
    struct Case
    {
        const char* chain;
        int32 caret;
        int32 step; // caret - 1 for Backspace, caret for Del
        bool taken;
        const char* expected;
        int32 caretAfter;
    };
    const Case cases[] = {
        {"A1 B1 C1 D1", 3, 2, true, "A1 B1 D1", 2},      // Backspace
        {"A1 B1 C1 D1", 3, 3, true, "A1 B1 C1", 3},      // Del
        {"A1 B1 C1 D1", 0, -1, false, "A1 B1 C1 D1", 0}, // Backspace at the start
        {"A1 B1 C1 D1", 4, 4, false, "A1 B1 C1 D1", 4},  // Del at the end
        {"A3 B1", 2, 1, true, "A2 B1", 1},               // one repeat fewer
        {"A1 B1 A1", 2, 1, true, "A2", 1},               // the neighbours join
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.chain) + " at " + std::to_string(c.step));
        build(c.chain);
        const int32 before = history()->countUndo();
        caret()->setValue(c.caret);
        EXPECT_EQ(controller->removeChainLink(c.step), c.taken);
        EXPECT_EQ(chain(), c.expected);
        EXPECT_EQ(caret()->getValue(), c.caretAfter);
        EXPECT_EQ(history()->countUndo(), before + (c.taken ? 1 : 0)) << "one undo step or none";
        if (c.taken)
        {
            EXPECT_EQ(lastTitle(), u"Remove Chain Link");
            history()->undo();
            EXPECT_EQ(chain(), c.chain) << "the join is undone with the removal";
        }
        controller->releaseRef();
        controller = nullptr;
    }
}

TEST_F(PadChainTest, MovingAStepTakesItFromItsPlace)
{
    struct Case
    {
        const char* chain;
        char letter;
        int32 from;
        int32 to;
        bool moved;
        const char* expected;
    };
    const Case cases[] = {
        {"A1 B1", 'A', 0, 2, true, "B1 A1"},       // to the end
        {"A1 B1 C1", 'C', 2, 0, true, "C1 A1 B1"}, // to the front
        {"A2 B1", 'A', 0, 3, true, "A1 B1 A1"},    // one of two repeats
        {"A1 B1 A1", 'A', 0, 2, true, "B1 A2"},    // onto its own range
        {"A3 B1", 'A', 0, 2, false, "A3 B1"},      // inside its own item
        {"A3 B1", 'A', 1, 1, false, "A3 B1"},      // onto itself
        {"A3 B1", 'A', 2, 0, false, "A3 B1"},      // inside its own item, backwards
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.chain) + " " + std::to_string(c.from) + " -> " + std::to_string(c.to));
        build(c.chain);
        const int32 before = history()->countUndo();
        EXPECT_EQ(controller->moveChainLink(c.letter - 'A', c.from, c.to), c.moved);
        EXPECT_EQ(chain(), c.expected);
        EXPECT_EQ(history()->countUndo(), before + (c.moved ? 1 : 0));
        if (c.moved)
        {
            EXPECT_EQ(lastTitle(), u"Move Chain Link");
            history()->undo();
            EXPECT_EQ(chain(), c.chain);
        }
        controller->releaseRef();
        controller = nullptr;
    }
}

TEST_F(PadChainTest, ClearingRemovesWholeItemsInOneStep)
{
    build("A1 B2 C1 A1 D1");
    const int32 before = history()->countUndo();
    EXPECT_TRUE(controller->clearChain(-1));
    EXPECT_EQ(chain(), "");
    EXPECT_EQ(history()->countUndo(), before + 1);
    EXPECT_EQ(lastTitle(), u"Remove Chain Link");
    history()->undo();
    EXPECT_EQ(chain(), "A1 B2 C1 A1 D1") << "every item back in its place";

    EXPECT_TRUE(controller->clearChain(0));
    EXPECT_EQ(chain(), "B2 C1 D1") << "only the letter's items, neighbours not joined";
    history()->undo();

    // Nothing of that letter: nothing reaches the history.
    const int32 settled = history()->countUndo();
    controller->clearChain('Z' - 'A');
    EXPECT_EQ(history()->countUndo(), settled);
}

// A letter without a range, or no chain at all: no change, no history, the
// caret where it was.
TEST_F(PadChainTest, FailedEditsLeaveNoTrace)
{
    build("A1 B1");
    caret()->setValue(1);
    const int32 before = history()->countUndo();
    EXPECT_FALSE(controller->insertChainLink(1, 'E' - 'A'));
    EXPECT_FALSE(controller->insertChainLink(1, -1));
    EXPECT_FALSE(controller->moveChainLink('E' - 'A', 0, 2));
    EXPECT_EQ(chain(), "A1 B1");
    EXPECT_EQ(caret()->getValue(), 1);
    EXPECT_EQ(caret()->getMax(), 2);
    EXPECT_EQ(history()->countUndo(), before);

    auto* loose = new PPlayOrderController(nullptr);
    EXPECT_FALSE(loose->insertChainLink(0, 0));
    EXPECT_FALSE(loose->removeChainLink(0));
    EXPECT_FALSE(loose->clearChain(-1));
    EXPECT_EQ(loose->eventAtPosition(0), nullptr);
    loose->releaseRef();
    EXPECT_EQ(history()->countUndo(), before);
}

// The step's range, and each range's letter by the first character of its name.
TEST_F(PadChainTest, StepsAndLettersFindTheirRanges)
{
    build("A2 C1");
    EXPECT_EQ(controller->eventAtPosition(0), find('A'));
    EXPECT_EQ(controller->eventAtPosition(1), find('A'));
    EXPECT_EQ(controller->eventAtPosition(2), find('C'));
    EXPECT_EQ(controller->eventAtPosition(-1), nullptr);
    EXPECT_EQ(controller->rangeForPad(1), find('B'));
    EXPECT_EQ(controller->rangeForPad(4), nullptr);

    auto* verse = new MPlayRangeEvent;
    verse->setName(u"Verse");
    EXPECT_EQ(PPlayOrderController::padIndexOfRange(verse), 'V' - 'A');
    verse->setName(u"");
    EXPECT_EQ(PPlayOrderController::padIndexOfRange(verse), -1);
    EXPECT_EQ(PPlayOrderController::padIndexOfRange(nullptr), -1);
    verse->releaseRef();
}
