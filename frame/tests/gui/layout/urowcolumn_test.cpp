/*
 * Tests containers that line up their children: a plain row or column, a slots view that asks an
 * informer which slots to show, and a rack of expandable sections. Adding, inserting or removing a
 * child rearranges the rest at once, so frames are read right after the call. When the informer's
 * data changes, the tests tell the slots view through notify() or updateSlot(). The rack addresses
 * sections by position for stepping and bit sets, but by state name for storing and opening.
 */
#include "gui/layout/urowcolumn.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmbitset.h"
#include "base/messages/fmessage.h"
#include "gui/layout/uexpandview.h"

#include <gtest/gtest.h>

#include <vector>

using Veltraxon::Rect;

namespace
{

// Each of the two children takes half of the needed width: 60 + 60 = 120 leaves the minimum of 200
// in force, while 150 + 150 = 300 exceeds it and widens the row.
TEST(RowColumn, AMinimumWidthHoldsUntilTheChildrenNeedMore)
{
    const struct
    {
        int32 needed, width;
    } cases[] = {{120, 200}, {300, 300}};
    for (const auto& c : cases)
    {
        auto* row =
            new URowColumn(Rect(0, 0, 200, 20), UViewLayouter::kHorizontal | UViewLayouter::kNoAutoSize);
        row->addView(new UView(Rect(0, 0, c.needed / 2, 20)));
        row->addView(new UView(Rect(0, 0, c.needed / 2, 20)));
        row->fitWithMinimumSize(200, 20);
        EXPECT_EQ(row->getFrameRect().getWidth(), c.width) << c.needed;
        row->releaseRef();
    }
}

TEST(RowColumn, InsertingPlacesTheViewAndArranges)
{
    URowColumn row(Rect(0, 0, 10, 10), UViewLayouter::kHorizontal);
    auto* a = new UView(Rect(0, 0, 10, 10));
    auto* b = new UView(Rect(0, 0, 20, 10));
    row.addView(a);
    row.addView(b);
    auto* c = new UView(Rect(0, 0, 5, 10));
    EXPECT_TRUE(row.insertView(c, b));
    EXPECT_EQ(row.indexOfSubView(c), 1);
    // The views before it are 10 and 5 wide, so b moves from 10 to 15, and back to 10 once c is
    // gone.
    EXPECT_EQ(b->getFrameRect().left, 15);
    UView stranger(Rect(0, 0, 1, 1));
    EXPECT_FALSE(row.removeView(&stranger));
    EXPECT_TRUE(row.removeView(c));
    c->releaseRef();
    EXPECT_EQ(b->getFrameRect().left, 10);
}

class SlotView : public UView
{
public:
    explicit SlotView(int32 slot) : UView(Rect(0, 0, 100, 20)), slot(slot) {}
    int32 slot;
};

// Slots with a used flag each; views note their slot.
class Slots : public ISlotsViewInformer
{
public:
    explicit Slots(std::vector<bool> used) : used(std::move(used)) {}
    int32 getSlotCount(int32) override { return int32(used.size()); }
    // The index goes straight into the flags, so it must be at least 0 and below getSlotCount().
    bool isSlotEmpty(int32, int32 index) override { return !used[size_t(index)]; }
    UView* createSlotView(int32, int32 index) override { return new SlotView(index); }
    std::vector<bool> used;
};

// The cast relies on the children coming from Slots::createSlotView(), which makes nothing but
// SlotView objects.
std::vector<int32> shown(USlotsView& view)
{
    std::vector<int32> out;
    for (int32 i = 0; i < view.countSubViews(); ++i)
        out.push_back(static_cast<SlotView*>(view.getSubView(i))->slot);
    return out;
}

TEST(SlotsView, ShowsTheUsedSlotsAndOneEmptySlotBehind)
{
    // The list runs to the last used slot, plus one empty slot if there is one behind it. Gaps in
    // front are kept: with only slot 2 of four in use, 0 and 1 show as well, and 3 is the empty
    // one.
    const struct
    {
        std::vector<bool> used;
        std::vector<int32> slots;
    } cases[] = {
        {{true, true, false, false, false}, {0, 1, 2}},
        {{false, false, false}, {0}},
        {{true, true, true}, {0, 1, 2}},
        {{false, false, true, false}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        Slots slots(c.used);
        USlotsView view(Rect(0, 0, 100, 10), 0, &slots);
        EXPECT_EQ(shown(view), c.slots);
        EXPECT_STREQ(view.className(), "URowColumn");
    }
}

TEST(SlotsView, FillingAndEmptyingASlotMovesTheEmptyOne)
{
    Slots slots({true, true, false, false, false});
    UView parent(Rect(0, 0, 10, 10));
    auto* view = new USlotsView(Rect(0, 0, 100, 10), 0, &slots);
    parent.addView(view);
    // Filling slot 2 uses up the empty one, so 3 appears; emptying it takes 3 away again.
    slots.used[2] = true;
    FMessage update("Update Slot");
    update.setInt("Index", 2);
    EXPECT_TRUE(view->notify(update));
    EXPECT_EQ(shown(*view), (std::vector<int32>{0, 1, 2, 3}));
    // The parent takes the slots view's size.
    EXPECT_EQ(parent.getFrameRect().getHeight(), view->getFrameRect().getHeight());
    slots.used[2] = false;
    EXPECT_TRUE(view->updateSlot(2));
    EXPECT_EQ(shown(*view), (std::vector<int32>{0, 1, 2}));
    EXPECT_FALSE(view->updateSlot(5));
    EXPECT_FALSE(view->updateSlot(-1));
}

class RackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        rack = new URackView(Rect(0, 0, 200, 10), nullptr);
        for (const char16* name : {u"one", u"two", u"three"})
        {
            auto* section = new UExpandView(Rect(0, 0, 200, 20), UExpandView::kKeepContent, name, nullptr);
            section->setStateName(name);
            // A closed section is 20 high, an open one 20 + 40 = 60.
            section->setExpandedView(new UView(Rect(0, 0, 200, 40)));
            rack->addView(section);
        }
    }
    void TearDown() override { rack->releaseRef(); }
    std::vector<bool> states()
    {
        std::vector<bool> out;
        for (int32 i = 0; i < rack->countSections(); ++i)
            out.push_back(rack->getSection(i)->isExpanded());
        return out;
    }
    URackView* rack = nullptr;
};

TEST_F(RackTest, NextAndPreviousWrapAround)
{
    EXPECT_TRUE(rack->allClosed());
    // With no section open, stepping back starts at the last one. Each step closes the section
    // that was open before.
    rack->openPrevious();
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
    rack->openNext();
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
    rack->openNext();
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));
    rack->openPrevious();
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
    rack->openPrevious();
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
    // Open sections push the ones below down.
    EXPECT_EQ(rack->getSection(2)->getFrameRect().top, 40);
    EXPECT_EQ(rack->getFrameRect().getHeight(), 20 + 20 + 60);
}

TEST_F(RackTest, StatesAreStoredByNameAndAMissingEntryCloses)
{
    rack->setAllOpen(true);
    FAttributes stored;
    rack->storeAttributes(stored);
    int32 state = 0;
    EXPECT_TRUE(stored.getInt("two", state));
    EXPECT_EQ(state, 1);
    // The entry for "two" is left out on purpose: that section is open now, and restoring must
    // close it just as the stored 0 closes "three".
    FAttributes partial;
    partial.setInt("one", 1);
    partial.setInt("three", 0);
    EXPECT_TRUE(rack->restoreAttributes(partial));
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
    // The last argument closes the other sections, so "one" does not stay open.
    EXPECT_TRUE(rack->setSectionOpen(u"three", true, true));
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(rack->setSectionOpen(u"four", true, false));
    EXPECT_TRUE(rack->isSectionOpen(u"three"));
    CmBitSet bits(3);
    bits.setBit(0);
    bits.setBit(1);
    // Bit i stands for section i; bit 2 is not set, so "three" closes.
    rack->setSectionStates(bits);
    EXPECT_EQ(states(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(rack->getFirstOpenSection(), 0);
}

} // namespace
