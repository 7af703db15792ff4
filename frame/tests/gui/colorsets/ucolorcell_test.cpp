// Colour cells, the standard colour array, the colour set strip and the
// colour set popup on the headless display: what a click sets and reports,
// what the drawing leaves in the window's pixels, and what the popup answers.

#include "gui/colorsets/ucolorcell.h"

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolorsetpopup.h"
#include "gui/colorsets/ucolorsetview.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/values/ucolorvalue.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupselector.h"

#include "frame/tests/gui/controls/controlwindow.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ColorCellTests
{

using Veltraxon::Point;
using Veltraxon::Rect;

// Keeps what the cells send it.
class CellOwner : public CmObject
{
public:
    // The message is stored as a copy, not as an address, so a test can still read its attributes
    // after the sender has returned and its own message object is gone.
    bool notify(FMessage& message) override
    {
        messages.push_back(new FMessage(message));
        return true;
    }
    // Each stored copy came from new and carries one reference that belongs to this object, so it
    // is dropped here.
    ~CellOwner() override
    {
        for (FMessage* m : messages)
            m->releaseRef();
    }
    std::vector<FMessage*> messages;
};

// Stands in for a window's controller. Its only real answer is the lookup in values, and the other
// calls return neutral results.
class ValueController : public CmObject, public IController
{
public:
    // The three interface calls all forward to CmObject, so the object has one reference count
    // whichever base a call comes through.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    tresult handleMessage(FMessage*) override { return 0; }
    // A null path is looked up as the empty string, because building a std::string from a null
    // pointer is undefined. An unknown path gives nullptr. The map holds plain pointers and takes
    // no reference, so the test that fills it also releases the values.
    UValue* getValue(const char8* path) override
    {
        auto found = values.find(path ? path : "");
        return found == values.end() ? nullptr : found->second;
    }
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}
    std::map<std::string, UValue*> values;
};

// Drops the top byte so that expected colours can be written as RRGGBB: 0xFF336699 becomes
// 0x336699. Tests that compare a whole pixel, such as those against kPaper, skip this step.
uint32 rgbOf(uint32 pixel)
{
    return pixel & 0xFFFFFFu;
}

// The work area and the popup runner are static state shared by all tests in the process, so the
// fixture puts both back after each test.
class ColorCellTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // The old area has to be read before the next line replaces it, or TearDown would have
        // nothing to restore.
        savedArea = UDesktop::getWorkArea();
        UDesktop::setWorkArea(URect(0, 0, 1024, 768));
    }
    void TearDown() override
    {
        // Most runners are lambdas that capture a test's locals by reference. One left in place
        // would reach into a finished stack frame at the next popup.
        UPopupSelector::setRunner(nullptr);
        UDesktop::setWorkArea(savedArea);
        ControlWindowTest::TearDown();
    }
    // The returned pointer still stands for the reference made by new. A test leaves it alone
    // while the cell is in the window, and only a test that takes the cell out with removeView
    // releases it.
    UColorCell* addCell(const Rect& frame, uint32 rgb, int32 style, int32 radius)
    {
        auto* cell = new UColorCell(frame, UColor(rgb), style, radius);
        window->addView(cell);
        return cell;
    }
    URect savedArea;
};

TEST_F(ColorCellTest, TheArrayHasTwoRowsOfStandardColoursAndAClickPicksByColumnAndHalf)
{
    // The range 0 to 32 matches the 33 cells, so every index that a click can produce fits into
    // the value.
    auto* index = new UIntValue(0, 32);
    auto* array = new UColorCellArray(Rect(0, 0, 330, 40), index);
    window->addView(array);
    EXPECT_EQ(array->getCellWidth(), 20);
    EXPECT_EQ(array->getRowHeight(), 20);
    ASSERT_EQ(array->countSubViews(), 33);
    // These are the two ends of each row. Indexes 0 to 15 lie in the upper row and 16 to 32 in the
    // lower one, which is one cell longer: index 32 is in column 16, at left 320.
    for (int32 i : {0, 15, 16, 32})
    {
        UView* frame = array->getSubView(i);
        ASSERT_EQ(frame->countSubViews(), 1);
        auto* cell = static_cast<UColorCell*>(frame->getSubView(0));
        EXPECT_EQ(cell->getColor().getRGB(), UColor::getStandardRGB(i)) << i;
        EXPECT_EQ(frame->getFrameRect().top, i < 16 ? 0 : 20) << i;
        EXPECT_EQ(frame->getFrameRect().left, (i < 16 ? i : i - 16) * 20) << i;
        EXPECT_EQ(cell->getWidth(), 15);
    }
    struct Case
    {
        Point at;
        int32 expected;
    };
    // The column is x / 20 and the lower half adds 16, so (45, 30) gives 2 + 16 = 18. The point
    // (325, 5) is right of the last upper cell, yet column 16 in the upper half gives 16, the
    // index of the first lower cell. Row 20 still counts as the upper half and row 21 is the first
    // of the lower.
    for (const Case& c :
         {Case{Point(45, 30), 18}, Case{Point(325, 5), 16}, Case{Point(0, 20), 0}, Case{Point(0, 21), 16}})
    {
        EXPECT_TRUE(array->onMouseDown(c.at));
        EXPECT_EQ(index->getValue(), c.expected) << c.at.x << "," << c.at.y;
    }

    // At 16 pixels the cell width comes out as 0, so no column can be worked out from x. The click
    // must still be taken and must leave the index at 5.
    auto* narrow = new UColorCellArray(Rect(0, 50, 16, 70), index);
    window->addView(narrow);
    EXPECT_EQ(narrow->getCellWidth(), 0);
    index->setValue(5);
    EXPECT_TRUE(narrow->onMouseDown(Point(3, 3))) << "handled, without dividing by zero";
    EXPECT_EQ(index->getValue(), 5);
    index->releaseRef();
}

TEST_F(ColorCellTest, AClickReportsTheCellAndItsCornerToTheValuesOwnerOnly)
{
    CellOwner owner;
    auto* value = new UColorValue;
    value->setColor(UColor(0x336699u));
    auto* cell = new UColorCell(Rect(30, 40, 50, 60), value, UColorCell::kDoubleClick, 0);
    window->addView(cell);

    // The value has no formatter yet, so there is nobody to tell. This click is why two messages,
    // not three, are expected after the next two clicks.
    EXPECT_TRUE(cell->onMouseDown(Point(3, 3))) << "no owner: swallowed";
    value->setFormatter(&owner, 14560, false);
    // The cell reports the click state at the moment of the click, so it is set before each one.
    // State 0 arrives as "Dbl Click" 0 and state 2 as 1.
    controller().setDoubleClickState(0);
    EXPECT_TRUE(cell->onMouseDown(Point(3, 3)));
    controller().setDoubleClickState(2);
    EXPECT_TRUE(cell->onMouseDown(Point(3, 3)));
    ASSERT_EQ(owner.messages.size(), 2u);
    // This refers to the heap message and not to the vector's slot, so the message added further
    // down cannot invalidate it when the vector grows.
    FMessage& first = *owner.messages[0];
    EXPECT_TRUE(first.isMessage("ColorCell Selected"));
    EXPECT_EQ(first.getObject("ColorCell"), cell);
    // The point (0, 20) is the lower left corner of the 20 by 20 cell in its own coordinates. The
    // message carries it in global ones, so it is converted before the comparison.
    Point corner(0, 20);
    cell->localToGlobal(corner);
    // The object comes back as a plain CmObject, and the casts below are valid only once isA has
    // confirmed the type.
    CmObject* where = first.getObject("where");
    ASSERT_TRUE(where && where->isA("UPoint"));
    EXPECT_EQ(static_cast<UPoint*>(where)->x, corner.x);
    EXPECT_EQ(static_cast<UPoint*>(where)->y, corner.y);
    EXPECT_EQ(first.getInt("Dbl Click"), 0);
    EXPECT_EQ(owner.messages[1]->getInt("Dbl Click"), 1);

    // A click-through cell returns false and sends nothing, although it shares the value and
    // therefore the owner. The count of 3 below shows it: two messages from the first cell, none
    // from this one, one from the plain cell.
    auto* through = new UColorCell(Rect(60, 40, 80, 60), value, UColorCell::kClickThrough, 0);
    window->addView(through);
    EXPECT_FALSE(through->onMouseDown(Point(3, 3)));
    auto* plain = new UColorCell(Rect(90, 40, 110, 60), value, 0, 0);
    window->addView(plain);
    EXPECT_TRUE(plain->onMouseDown(Point(3, 3)));
    ASSERT_EQ(owner.messages.size(), 3u);
    EXPECT_FALSE(owner.messages[2]->hasAttribute("Dbl Click")) << "only with dblclick";

    FMessage wheel("Wheel");
    wheel.setInt("Distance", 5);
    cell->notify(wheel);
    UColor color;
    value->getColor(color);
    EXPECT_EQ(color.getRGB(), 0x336699u) << "the wheel never changes a cell";
    // The cells in the window keep using the value after this test's locals are gone, so the
    // owner, which lives on the stack, has to be detached first.
    value->setFormatter(nullptr, 0, false);
    value->releaseRef();
}

// The cell is 20 pixels square, so the outer ring lies on rows and columns 0 and 19, the inner
// ring on 1 and 18, and the colour fills 2 to 17. Left and top are darker than right and bottom in
// both rings, which gives the sunken look.
TEST_F(ColorCellTest, ABorderDrawsTwoSunkenRingsAndNoGreyFill)
{
    auto* cell = addCell(Rect(10, 10, 30, 30), 0xFF0000, UColorCell::kBorder, 0);
    drawOnPaper(cell);
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(0, 10))), 0x787878u) << "outer left";
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(10, 0))), 0x787878u) << "outer top";
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(19, 10))), 0xFFFFFFu) << "outer right";
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(10, 19))), 0xFFFFFFu) << "outer bottom";
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(1, 10))), 0x505050u) << "inner left";
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(10, 1))), 0x505050u) << "inner top";
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(18, 10))), 0xC8C8C8u) << "inner right";
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(10, 18))), 0xC8C8C8u) << "inner bottom";
    // Row 2 is the first one inside both rings. Checking it from x = 2 to 17 shows that no grey is
    // left between the inner ring and the colour.
    for (int32 x = 2; x < 18; ++x)
        EXPECT_EQ(rgbOf(pixelOf(cell, Point(x, 2))), 0xFF0000u) << x;
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(17, 17))), 0xFF0000u);
}

TEST_F(ColorCellTest, ARoundCellWithoutBorderLeavesItsCornersToTheParent)
{
    auto* round = addCell(Rect(10, 10, 30, 30), 0x0000FF, 0, 6);
    drawOnPaper(round);
    // The whole pixel is compared here, without rgbOf, so the corner must be exactly the paper
    // that was there before and not merely look like it.
    EXPECT_EQ(pixelOf(round, Point(0, 0)), ControlTesting::kPaper);
    EXPECT_EQ(pixelOf(round, Point(19, 19)), ControlTesting::kPaper);
    EXPECT_EQ(rgbOf(pixelOf(round, Point(10, 10))), 0x0000FFu);
    // A radius of 6 cuts only into the rows near the top and bottom. At row 10 the side is
    // straight and the colour reaches column 0.
    EXPECT_EQ(rgbOf(pixelOf(round, Point(0, 10))), 0x0000FFu);

    auto* square = addCell(Rect(40, 10, 60, 30), 0x0000FF, UColorCell::kOutline, 0);
    drawOnPaper(square);
    EXPECT_EQ(rgbOf(pixelOf(square, Point(0, 0))), 0u) << "the outline";
    EXPECT_EQ(rgbOf(pixelOf(square, Point(1, 1))), 0x0000FFu);
}

TEST_F(ColorCellTest, TheSelectionStyleFramesASelectedCellInBlack)
{
    // The selection colour is static and applies to every cell, so it is saved here and put back
    // at the end.
    const UColor saved = UColorCell::getSelectionColor();
    UColorCell::setSelectionColor(UColor(0x00FF00u));
    auto* cell = addCell(Rect(10, 10, 30, 30), 0xFF0000, UColorCell::kSelection, 0);
    drawOnPaper(cell);
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(0, 0))), 0x00FF00u) << "the selection colour";
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(1, 1))), 0xB4B4B4u) << "the grey fill without a border";
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(2, 2))), 0xFF0000u);
    // Selecting changes only the outermost ring, from the selection colour to black. The grey at
    // (1, 1) stays as it was.
    cell->setSelected(true);
    EXPECT_TRUE(cell->isSelected());
    drawOnPaper(cell);
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(0, 0))), 0u);
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(10, 19))), 0u);
    EXPECT_EQ(rgbOf(pixelOf(cell, Point(1, 1))), 0xB4B4B4u);
    UColorCell::setSelectionColor(saved);
}

TEST_F(ColorCellTest, AnImmediateRedrawDrawsAtOnceAlsoThroughAnOffscreen)
{
    // Both styles run the same steps and must end with the same pixels, so drawing by way of an
    // offscreen may not change the result.
    for (int32 style : {0, UColorCell::kOffscreen})
    {
        auto* cell = addCell(Rect(10, 10, 30, 30), 0xFF0000, style, 0);
        window->updateNow(true); // the window's first update ends its lock
        // Red has to be on the window first. Otherwise finding blue later would not prove that
        // redrawRect replaced anything.
        ASSERT_EQ(rgbOf(pixelOf(cell, Point(5, 5))), 0xFF0000u);
        cell->setColor(UColor(0x0000FFu));
        EXPECT_EQ(cell->getColor().getRGB(), 0x0000FFu);
        // These two conditions are checked apart from the redraw, so that a failure below points
        // at the drawing and not at a hidden or deferred cell.
        ASSERT_TRUE(cell->isVisible());
        ASSERT_FALSE(cell->isDeferredDrawing());
        // The value's notice comes at the next idle pass; its redraw is this.
        EXPECT_TRUE(cell->redrawRect(Rect(0, 0, 20, 20)));
        EXPECT_EQ(rgbOf(pixelOf(cell, Point(5, 5))), 0x0000FFu) << "style " << style;
        // The next round places its cell on the same rectangle, so this one is taken out first.
        // The reference from new is then the test's to release.
        window->removeView(cell);
        cell->releaseRef();
    }
}

// The creator finds its colour in one of two ways. With "schemelookup" in the style the node's
// name is a scheme colour, and without it the name is a path that the controller resolves to a
// value. Either way a failed lookup gives nullptr and no cell.
TEST_F(ColorCellTest, TheDescriptionsCreatorNeedsASchemeColourOrAColourValue)
{
    ValueController controller;
    auto* colour = new UColorValue;
    colour->setColor(UColor(0x123456u));
    auto* plain = new UIntValue(0, 10);
    controller.values["cell"] = colour;
    controller.values["number"] = plain;
    UScheme::getDefault()->setColorEntry("skinned", UColor(0xABCDEFu));

    FViewNode looked(FViewNode::kControl, "skinned", "colorcell", URect(0, 0, 20, 10));
    looked.setAttribute("style", "schemelookup border dblclick");
    looked.setAttribute("radius", "4");
    UView* made = UColorCell::createFromDescription(&looked, &controller);
    ASSERT_NE(made, nullptr);
    auto* cell = static_cast<UColorCell*>(made);
    EXPECT_EQ(cell->getColor().getRGB(), 0xABCDEFu);
    // The word "schemelookup" only steers the creator and leaves no bit in the finished cell's
    // style.
    EXPECT_EQ(cell->getStyle(), UColorCell::kBorder | UColorCell::kDoubleClick);
    EXPECT_EQ(cell->getRadius(), 4);
    // The creator makes a value of its own for a scheme colour. A count of 1 shows that it has
    // given up its reference, so releasing the cell frees the value too.
    EXPECT_EQ(cell->getValue()->getRefCount(), 1) << "the cell holds its own value alone";
    made->releaseRef();

    FViewNode missing(FViewNode::kControl, "noSuchColour", "colorcell", URect(0, 0, 20, 10));
    missing.setAttribute("style", "schemelookup");
    EXPECT_EQ(UColorCell::createFromDescription(&missing, &controller), nullptr);

    FViewNode bound(FViewNode::kControl, "cell", "colorcell", URect(0, 0, 20, 10));
    bound.setAttribute("style", "outline clickthrough");
    // The count is read before the call so the check is relative and does not depend on who else
    // holds the value.
    const int32 held = colour->getRefCount();
    made = UColorCell::createFromDescription(&bound, &controller);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<UColorCell*>(made)->getValue(), colour);
    EXPECT_EQ(static_cast<UColorCell*>(made)->getStyle(), UColorCell::kOutline | UColorCell::kClickThrough);
    EXPECT_EQ(colour->getRefCount(), held + 1) << "only the control's own reference";
    made->releaseRef();

    // The two failures differ: "number" does resolve, but to a UIntValue, which is no colour,
    // while "absent" makes the controller return nullptr.
    FViewNode number(FViewNode::kControl, "number", "colorcell", URect(0, 0, 20, 10));
    EXPECT_EQ(UColorCell::createFromDescription(&number, &controller), nullptr) << "no colour value";
    FViewNode absent(FViewNode::kControl, "absent", "colorcell", URect(0, 0, 20, 10));
    EXPECT_EQ(UColorCell::createFromDescription(&absent, &controller), nullptr);

    // The default scheme outlives this test, so the name is cleared again and cannot be found by
    // later lookups.
    UScheme::getDefault()->setNamedColor("skinned", nullptr);
    colour->releaseRef();
    plain->releaseRef();
}

// Colour i has the red part 0x10 * (i + 1) and nothing else, so index 0 is 0x100000 and index 7 is
// 0x800000, and a pixel or cell tells its index. The name's digit is u'0' + i, which works only up
// to 9. The caller owns the returned set and releases it.
UColorSet* eightColours()
{
    auto* set = new UColorSet(u"Eight");
    for (int32 i = 0; i < 8; ++i)
    {
        std::u16string name = u"Colour ";
        name += char16(u'0' + i);
        set->insertColor(name.c_str(), UColor(uint32(0x100000 * (i + 1))), -1);
    }
    return set;
}

TEST_F(ColorCellTest, TheStripHasACellPerColourAndOneForTheDefault)
{
    UColorSet* set = eightColours();
    // With the default cell there are 8 + 1 = 9 cells, 9 * 22 = 198 pixels wide. They start at x =
    // 2 and so end at 200. Cell 0 shows the default colour and cell n shows colour n - 1, an
    // offset that runs through all the popup tests.
    UColorSetView view(22, 16, set, UColor(0x0000FFu), true);
    EXPECT_EQ(view.countCells(), 9);
    EXPECT_EQ(view.getCellsRect().getWidth(), 198);
    EXPECT_EQ(view.getCellsRect().left, 2);
    EXPECT_EQ(view.getTextRect().top, view.getCellsRect().bottom + 4);
    EXPECT_GE(view.getWidth(), 198 + 4);
    int32 first = -1, second = -1;
    EXPECT_TRUE(view.hitTest(Point(2, 5), first, second));
    EXPECT_EQ(first, 0);
    // The x here is 69, and (69 - 2) / 22 gives cell 3. At x = 200 the same sum would give 9, one
    // past the last cell, so the hit must fail.
    EXPECT_TRUE(view.hitTest(Point(2 + 22 * 3 + 1, 5), first, second));
    EXPECT_EQ(first, 3);
    EXPECT_FALSE(view.hitTest(Point(200, 5), first, second)) << "right edge excluded";
    EXPECT_FALSE(view.hitTest(Point(5, 18), first, second));
    EXPECT_EQ(view.cellColor(0).getRGB(), 0x0000FFu);
    EXPECT_EQ(view.cellColor(1).getRGB(), 0x100000u);

    Veltraxon::String text;
    // The three kinds of text are covered: cell 0 is the default, cell 3 names colour 2, and -1
    // means that no cell is highlighted.
    view.highlightCell(0);
    view.getHighlightText(text);
    EXPECT_TRUE(text == u"Default Color");
    view.highlightCell(3);
    view.getHighlightText(text);
    EXPECT_TRUE(text == u"Colour 2");
    view.setHighlight(5, 0, false);
    EXPECT_EQ(view.getHighlightedCell(), 3) << "switching off does nothing";
    view.highlightCell(-1);
    view.getHighlightText(text);
    EXPECT_TRUE(text == u"No Change");
    set->release();
}

TEST_F(ColorCellTest, ThePopupAnswersTheChosenIndexOrTheCurrentOne)
{
    UColorSet* set = eightColours();
    // The start value is -2 because -1 can be a real answer for no highlight, and so a runner that
    // never ran is told apart.
    int32 shownWidth = 0, highlightedAtOpen = -2;
    // The runner takes the place of the user. It reads the selection before changing it, and
    // returning true accepts the highlighted cell. Cell 0 is the default, so the answer is -1.
    UPopupSelector::setRunner(
        [&](UPopupSelector& selector, UPopupSelectorWindow&)
        {
            shownWidth = static_cast<UColorSetView&>(selector).getCellsRect().getWidth();
            int32 first = -1, second = -1;
            selector.getSelection(first, second);
            highlightedAtOpen = first;
            selector.setHighlight(0, 0, true);
            return true;
        });
    EXPECT_EQ(UColorSetView::popupColorIndex(set, UColor(UColor::kBlack), UPoint(100, 100), 4, 22, 16), -1);
    EXPECT_EQ(shownWidth, 198);
    EXPECT_EQ(highlightedAtOpen, 4);

    // Returning false dismisses the popup. It was opened on cell 4, so the answer falls back to
    // colour 3, the index of that cell.
    UPopupSelector::setRunner([](UPopupSelector&, UPopupSelectorWindow&) { return false; });
    EXPECT_EQ(UColorSetView::popupColorIndex(set, UColor(UColor::kBlack), UPoint(100, 100), 4, 22, 16), 3);
    // In popupColor the index goes in and out. A dismissed popup leaves it at 6 and returns false,
    // and choosing cell 8 below sets it to 7.
    int32 index = 6;
    EXPECT_FALSE(UColorSetView::popupColor(set, index, UPoint(100, 100), UColor(UColor::kBlack), 22, 16));
    EXPECT_EQ(index, 6);

    UPopupSelector::setRunner(
        [](UPopupSelector& selector, UPopupSelectorWindow&)
        {
            selector.setHighlight(8, 0, true);
            return true;
        });
    EXPECT_TRUE(UColorSetView::popupColor(set, index, UPoint(100, 100), UColor(UColor::kBlack), 22, 16));
    EXPECT_EQ(index, 7);
    set->release();
}

TEST_F(ColorCellTest, TheSetPopupOpensWithTheDefaultIndexButShowsItsOwnDefaultColour)
{
    UColorSet* set = eightColours();
    // The range starts at -1, which stands for the default, and the colours of the set are 0 to 7.
    auto* value = new UIntValue(-1, 7);
    value->setValue(-1);
    auto* popup = new UColorSetPopup(set, Rect(10, 10, 30, 30), 0, value);
    window->addView(popup);
    EXPECT_EQ(popup->getPopupStyle(), 0x8200);
    popup->setDefaultIndex(2);
    EXPECT_EQ(popup->getDefaultColor().getRGB(), 0x300000u);

    uint32 defaultCell = 0;
    Point openedAt;
    // The runner is called inside onMouseDown, so the captured locals are filled in when that
    // returns. Highlighting cell 5 must store index 4 in the value.
    UPopupSelector::setRunner(
        [&](UPopupSelector& selector, UPopupSelectorWindow& window)
        {
            defaultCell = static_cast<UColorSetView&>(selector).cellColor(0).getRGB();
            openedAt = Point(window.getFrameRect().left, window.getFrameRect().top);
            selector.setHighlight(5, 0, true);
            return true;
        });
    EXPECT_TRUE(popup->onMouseDown(Point(2, 2)));
    EXPECT_EQ(defaultCell, 0x300000u) << "the default cell shows colour 2";
    // The point (20, 0) is the upper right corner of the 20-pixel-wide control. In global
    // coordinates it must equal the left and top of the popup's window.
    Point corner(20, 0);
    popup->localToGlobal(corner);
    EXPECT_EQ(openedAt.x, corner.x) << "at the top-right corner";
    EXPECT_EQ(openedAt.y, corner.y);
    EXPECT_EQ(value->getValue(), 4);

    // The default index changes what the strip shows in cell 0 but not what the control paints for
    // -1, which stays its own grey.
    value->setValue(-1);
    drawOnPaper(popup);
    EXPECT_EQ(rgbOf(pixelOf(popup, Point(10, 10))), 0xA0A0A0u) << "its own default colour, not colour 2";
    value->setValue(0);
    drawOnPaper(popup);
    EXPECT_EQ(rgbOf(pixelOf(popup, Point(1, 1))), 0x100000u);
    value->releaseRef();
    set->release();
}

TEST_F(ColorCellTest, TheArrowIsWhiteOnDarkColoursAndTheStyleBitsStopOpeningAndTheWheel)
{
    EXPECT_TRUE(UColorSetPopup::arrowIsWhite(UColor(0x000000u)));
    EXPECT_TRUE(UColorSetPopup::arrowIsWhite(UColor(0x303030u)));
    EXPECT_FALSE(UColorSetPopup::arrowIsWhite(UColor(0xFFFFFFu)));
    EXPECT_FALSE(UColorSetPopup::arrowIsWhite(UColor(0xC0C0C0u)));

    UColorSet* set = new UColorSet(u"Two");
    set->insertColor(u"Dark", UColor(0x101010u), -1);
    set->insertColor(u"Light", UColor(0xF0F0F0u), -1);
    auto* value = new UIntValue(-1, 1);
    value->setValue(0);
    auto* popup = new UColorSetPopup(set, Rect(10, 10, 30, 30), UColorSetPopup::kArrow, value);
    window->addView(popup);
    // The pixel at (9, 10) is on the arrow's middle row, where it is widest, one column in from
    // its left edge at x = 8. The pixel at (2, 2) is clear of the arrow and shows the plain
    // colour.
    drawOnPaper(popup);
    // The arrow (0,0)-(4,4)-(0,8) moved by (8, 6).
    EXPECT_EQ(rgbOf(pixelOf(popup, Point(9, 10))), 0xFFFFFFu);
    EXPECT_EQ(rgbOf(pixelOf(popup, Point(2, 2))), 0x101010u);
    value->setValue(1);
    drawOnPaper(popup);
    EXPECT_EQ(rgbOf(pixelOf(popup, Point(9, 10))), 0u);

    auto* closed = new UColorSetPopup(set, Rect(40, 10, 60, 30),
                                      UColorSetPopup::kNeverOpens | UColorSetPopup::kNoWheel, value);
    window->addView(closed);
    bool ran = false;
    UPopupSelector::setRunner(
        [&](UPopupSelector&, UPopupSelectorWindow&)
        {
            ran = true;
            return false;
        });
    // The runner would return false as well, so the result alone proves nothing. The ran flag
    // shows that no popup was started.
    EXPECT_FALSE(closed->openPopup());
    EXPECT_FALSE(ran);
    FMessage wheel("Wheel");
    wheel.setInt("Distance", -1);
    // The wheel message still counts as handled, but the value keeps its 1 because of the style
    // bit.
    EXPECT_TRUE(closed->notify(wheel));
    EXPECT_EQ(value->getValue(), 1);

    auto* hidden = new UColorSetPopup(set, Rect(70, 10, 90, 30), UColorSetPopup::kNothingForDefault, value);
    window->addView(hidden);
    // With -1 and this style the control paints nothing at all, so the rectangle around everything
    // drawn is empty.
    value->setValue(-1);
    drawOnPaper(hidden);
    EXPECT_EQ(ink(hidden), Rect()) << "nothing for the default";
    value->releaseRef();
    set->release();
}

} // namespace ColorCellTests
