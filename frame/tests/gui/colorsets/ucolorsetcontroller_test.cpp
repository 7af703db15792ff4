// The colour set grid on a shown headless window: the two built-in layouts'
// geometry, cells and names following the set and the set following their
// edits, growing into a scroll view and out again, the selection, and a
// grid built from a skin template of the set's name.

#include "gui/colorsets/ucolorsetcontroller.h"

#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/uhuesatselectorview.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/text/utextedit.h"
#include "gui/values/ucolorvalue.h"
#include "gui/views/uscrollview.h"
#include "testsupport/skintemplate.h"

#include "frame/tests/gui/controls/controlwindow.h"
#include "frame/tests/gui/windows/windowtesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ColorSetControllerTests
{

// The colours differ from index to index, so a cell that shows the wrong entry is noticed: entry 2
// is 0x030609. Names repeat after ten, and the caller releases the set.
UColorSet* makeColorSet(const char16* name, int32 count)
{
    auto* set = new UColorSet(name);
    for (int32 i = 0; i < count; ++i)
    {
        const std::u16string colorName = u"c" + std::u16string(1, char16(u'0' + i % 10));
        set->insertColor(colorName.c_str(), UColor(uint32(0x010203 * (i + 1))), -1);
    }
    return set;
}

std::string nameText(UTextEdit* field)
{
    Veltraxon::String text;
    field->getValue()->toString(text);
    return utf8Of(text);
}

class ColorSetControllerTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        margin = scheme.getMetric(UScheme::kMargin);
        fieldHeight = scheme.getMetric(UScheme::kDataFieldHeight);
        recorder = new WindowTesting::RecordingController;
        // Both lists grow together, so selections[i] belongs to setsHeard[i]. The set pointers are
        // kept for comparison and hold no reference.
        recorder->onMessage = [this](FMessage& message)
        {
            if (!message.isMessage("ColorCell Selected")) return;
            selections.push_back(int32(message.getInt("Index")));
            setsHeard.push_back(message.getObject("ColorSet"));
        };
        window->setController(static_cast<IController*>(recorder));
        UControlClass::registerCreator("colorcell", &UColorCell::createFromDescription);
    }
    void TearDown() override
    {
        // The window must let go of the recorder before that is released, and the window is still
        // needed for this, so the base class tears down last.
        window->setController(static_cast<IController*>(nullptr));
        recorder->release();
        ControlWindowTest::TearDown();
    }
    int32 margin = 0;
    int32 fieldHeight = 0;
    WindowTesting::RecordingController* recorder = nullptr;
    std::vector<int32> selections;
    std::vector<CmObject*> setsHeard;
};

TEST_F(ColorSetControllerTest, TheStandardLayoutPlacesCellsByStepAndColumns)
{
    // Cells are 22 units square and start one step apart. The column count is the width divided by
    // the step, but at least 1: 5 * step + 3 gives 5, so 12 cells fill rows of 5, 5 and 2.
    const int32 step = margin / 2 + 20;
    struct Case
    {
        int32 width, count, columns;
    };
    // A rectangle narrower than one step gets one cell a row.
    for (const Case& c : {Case{5 * step + 3, 12, 5}, Case{step, 3, 1}, Case{step - 1, 3, 1}, Case{0, 2, 1}})
    {
        UColorSet* set = makeColorSet(u"Grid", c.count);
        auto* controller = new UColorSetController(set);
        UView* grid = controller->createSetupView(URect(10, 20, 10 + c.width, 1000));
        ASSERT_EQ(controller->countCells(), c.count);
        for (int32 i = 0; i < c.count; ++i)
        {
            UColorCell* cell = controller->getCell(i);
            const int32 column = i % c.columns, row = i / c.columns;
            EXPECT_EQ(cell->getFrameRect(),
                      URect(column * step, row * step, column * step + 22, row * step + 22))
                << c.width << " #" << i;
            EXPECT_EQ(cell->getStyle(), 40);
            EXPECT_EQ(cell->getValue()->getTag(), 14560 + i);
            EXPECT_EQ(cell->getValue()->getOwner(), controller);
            EXPECT_EQ(cell->getColor().getRGB(), set->getColor(i).getRGB());
            EXPECT_EQ(cell->getValue()->getRefCount(), 1) << "the cell holds its value alone";
        }
        // The rows decide the height, and the rectangle's bottom of 1000 is given up: 12 cells in
        // 5 columns end in row 11 / 5 = 2, and the grid reaches one cell and one margin below that
        // row's top.
        const int32 lastRow = (c.count - 1) / c.columns;
        EXPECT_EQ(grid->getFrameRect(), URect(10, 20, 10 + c.width, 20 + lastRow * step + 22 + margin));
        EXPECT_EQ(controller->getFlags(), UColorSetController::kStandardLayout);
        grid->release();
        controller->release();
        set->release();
    }
    // No colours: an empty grid that keeps the rectangle's height.
    UColorSet* empty = makeColorSet(u"Empty", 0);
    auto* controller = new UColorSetController(empty);
    UView* grid = controller->createSetupView(URect(0, 0, 200, 70));
    EXPECT_EQ(grid->countSubViews(), 0);
    EXPECT_EQ(grid->getFrameRect(), URect(0, 0, 200, 70));
    grid->release();
    controller->release();
    empty->release();
}

TEST_F(ColorSetControllerTest, TheNamesLayoutAddsAFieldPerColourAndNamesEditTheSetOnce)
{
    UColorSet* set = makeColorSet(u"Names", 5);
    auto* controller = new UColorSetController(set);
    FViewNode node(FViewNode::kView, "ColorSet EditNamesSetupView", "", URect(0, 0, 0, 0));
    // One column takes a cell of 22, half a margin, a field of 88 and a full margin, which adds up
    // to half + margin + 110.
    const int32 half = margin / 2, step = half + margin + 110;
    UView* grid = controller->createView("ColorSet EditNamesSetupView", &node);
    ASSERT_NE(grid, nullptr);
    window->addView(grid);
    // The frame is widened only after the cells have been placed, and they stay where they are in
    // spite of the room for two columns.
    grid->setFrameRect(URect(0, 0, 2 * step + 1, 400), false);
    // Built for a zero-width rectangle: one per row.
    ASSERT_EQ(controller->countNameFields(), 5);
    for (int32 i = 0; i < 5; ++i)
    {
        UTextEdit* field = controller->getNameField(i);
        EXPECT_EQ(field->getFrameRect(), URect(22 + half, i * (half + fieldHeight), 22 + half + 88,
                                               i * (half + fieldHeight) + fieldHeight));
        EXPECT_EQ(controller->getCell(i)->getFrameRect().top, i * (half + fieldHeight));
        EXPECT_EQ(field->getValue()->getTag(), 1456 + i);
        EXPECT_EQ(nameText(field), utf8Of(set->getColorName(i)));
    }
    EXPECT_EQ(controller->getFlags(), UColorSetController::kNamesLayout);

    // The user's edit of a name reaches the set at once, and the set's
    // notice causes no second change.
    struct Counter : CmObject
    {
        // Every notice counts, whatever its code, so an echo from a field back to the set would
        // show as a second one.
        void update(CmObject*, int32) override { ++notices; }
        int32 notices = 0;
    } counter;
    set->addDependent(&counter);
    UValue* name = controller->getNameField(2)->getValue();
    // The edit goes from the value through the controller to the set, whose notice the controller
    // hears in turn; a count of 1 shows that the round ends there.
    name->fromString(u"renamed");
    EXPECT_EQ(utf8Of(set->getColorName(2)), "renamed");
    EXPECT_EQ(counter.notices, 1);
    // A cell's colour edit likewise.
    controller->getCell(1)->getValue()->editValue(0x00ABCDEF);
    EXPECT_EQ(set->getColor(1).getRGB(), 0xABCDEFu);
    EXPECT_EQ(counter.notices, 2);
    // The set's own changes reach cells and fields.
    set->setColorName(0, u"first");
    set->setColor(4, UColor(uint32(0x102030)));
    EXPECT_EQ(nameText(controller->getNameField(0)), "first");
    EXPECT_EQ(controller->getCell(4)->getColor().getRGB(), 0x102030u);
    // The counter lives on the stack and must be off the set's list before it goes.
    set->removeDependent(&counter);

    window->removeView(grid);
    grid->release();
    controller->release();
    set->release();
}

TEST_F(ColorSetControllerTest, AGrowingSetScrollsAndAShrinkingOneComesOutAgain)
{
    const int32 step = margin / 2 + 20;
    UColorSet* set = makeColorSet(u"Growing", 4);
    auto* controller = new UColorSetController(set);
    // Two columns; rows of `step`; room for three rows.
    const int32 height = 3 * step;
    UView* grid = controller->createSetupView(URect(0, 0, 2 * step, height));
    ASSERT_FALSE(grid->isA("UScrollView"));
    // The grid was cut to the height of its rows, so the full height is given back here. This is
    // the rectangle that the scroll view takes over later and the grid regains in the end.
    grid->setFrameRect(URect(5, 5, 5 + 2 * step, 5 + height), false);
    window->addView(grid);

    controller->selectCell(3);
    ASSERT_EQ(controller->getSelectedCell(), controller->getCell(3));
    // Two more rows: beyond the available height.
    for (int32 i = 0; i < 4; ++i)
        set->insertColor(u"more", UColor(uint32(0xFF0000 + i)), -1);
    ASSERT_EQ(controller->countCells(), 8);
    EXPECT_EQ(controller->getCell(7)->getFrameRect(), URect(step, 3 * step, step + 22, 3 * step + 22));
    EXPECT_EQ(controller->getCell(7)->getColor().getRGB(), 0xFF0003u);
    // getView follows the wrapping: it gives the scroll view while there is one and the grid
    // itself otherwise. The grid object stays the same, now as the content view.
    UView* scroll = controller->getView();
    ASSERT_TRUE(scroll->isA("UScrollView"));
    EXPECT_EQ(static_cast<UScrollView*>(scroll)->getStyle(), UColorSetController::kScrollStyle);
    EXPECT_EQ(scroll->getFrameRect(), URect(5, 5, 5 + 2 * step, 5 + height));
    EXPECT_EQ(static_cast<UScrollView*>(scroll)->getContentView(), grid);
    EXPECT_EQ(grid->getHeight(), 3 * step + 22 + margin);
    EXPECT_EQ(scroll->getParent(), window);

    // Shrinking: the surplus cells at the end go; an earlier selection stays
    // and shows the colour that moved into its index.
    set->removeColor(0);
    ASSERT_EQ(controller->countCells(), 7);
    EXPECT_EQ(controller->getSelectedCell(), controller->getCell(3));
    EXPECT_EQ(controller->getCell(3)->getColor().getRGB(), set->getColor(3).getRGB());
    controller->selectCell(6);
    // With six colours left there is no cell 6, and a selection kept on it would refer to a cell
    // that is gone.
    set->removeColor(6);
    EXPECT_EQ(controller->getSelectedCell(), nullptr) << "the selection on a surplus cell is cleared";
    // Two rows fit again: out of the scroll view, into the old place.
    set->removeColor(5);
    set->removeColor(4);
    ASSERT_EQ(controller->countCells(), 4);
    EXPECT_EQ(controller->getView(), grid);
    EXPECT_EQ(grid->getParent(), window);
    EXPECT_EQ(grid->getFrameRect(), URect(5, 5, 5 + 2 * step, 5 + height));

    window->removeView(grid);
    grid->release();
    controller->release();
    set->release();
}

TEST_F(ColorSetControllerTest, AClickSelectsAndTellsTheWindowADoubleClickOnlySelects)
{
    UColorSet* set = makeColorSet(u"Clicks", 6);
    auto* controller = new UColorSetController(set);
    UView* grid = controller->createSetupView(URect(0, 0, 300, 200));
    window->addView(grid);
    // The click travels from the cell through the controller to the window's recorder, which hears
    // the index and the set. The point lies within the cell, 3 units from its corner.
    controller->getCell(2)->onMouseDown(Veltraxon::Point(3, 3));
    EXPECT_TRUE(controller->getCell(2)->isSelected());
    ASSERT_EQ(selections, (std::vector<int32>{2}));
    EXPECT_EQ(setsHeard[0], set);

    // The message goes straight to the controller, with no mouse involved. Its Dbl Click entry
    // lets the controller select the cell and report the message as handled, while the recorder's
    // list stays at one.
    FMessage doubled("ColorCell Selected");
    doubled.setObject("ColorCell", controller->getCell(4), 0);
    doubled.setInt("Dbl Click", 1);
    EXPECT_TRUE(controller->notify(doubled));
    EXPECT_TRUE(controller->getCell(4)->isSelected());
    EXPECT_FALSE(controller->getCell(2)->isSelected());
    EXPECT_EQ(selections.size(), 1u) << "a double click does not inform the dialog";

    // selectCell: the same cell again is no change; outside clears.
    EXPECT_FALSE(controller->selectCell(4));
    EXPECT_TRUE(controller->selectCell(99));
    EXPECT_EQ(controller->getSelectedCell(), nullptr);

    window->removeView(grid);
    grid->release();
    controller->release();
    set->release();
}

TEST_F(ColorSetControllerTest, ASkinTemplateOfTheSetsNameIsUsedAndItsCellsFollowTheSet)
{
    // Eight numbered cells stand 30 units apart, and the number at the end of a name chooses the
    // colour. One cell without a number and two fade views follow, the second of them lacking
    // cellB.
    std::string body;
    for (int32 i = 0; i < 8; ++i)
        body += "<control class='colorcell' name='colorCell" + std::to_string(i) + "' size='" +
                std::to_string(i * 30) + ",0,20,20'/>";
    // "colorCell" without a number reads index 0; a fade needs both cells.
    body += "<control class='colorcell' name='colorCell' size='0,40,20,20'/>";
    body += "<view name='colorfadeview' size='0,70,100,10'><property name='cellA' value='1'/>"
            "<property name='cellB' value='3'/></view>";
    body += "<view name='colorfadeview' size='0,90,100,10'><property name='cellA' value='1'/></view>";
    QuivraTesting::SkinTemplate skinned("Skinned SetupView", "size='0,0,300,120'", body);
    UColorSet* set = makeColorSet(u"Skinned", 8);
    auto* controller = new UColorSetController(set);
    UView* root = controller->createSetupView(URect(0, 0, 300, 200));
    ASSERT_NE(root, nullptr);
    window->addView(root);
    ASSERT_EQ(controller->countCells(), 9);
    for (int32 i = 0; i < 8; ++i)
    {
        EXPECT_EQ(controller->getCell(i)->getValue()->getTag(), 14560 + i);
        EXPECT_EQ(controller->getCell(i)->getFrameRect().left, i * 30);
        EXPECT_EQ(controller->getCell(i)->getValue()->getRefCount(), 1);
    }
    // Cells are listed in template order, so the unnumbered one comes ninth, but its tag carries
    // index 0: two cells may share a colour.
    EXPECT_EQ(controller->getCell(8)->getValue()->getTag(), 14560);
    // Neither built-in layout took part, and without a layout flag the controller leaves the
    // number of cells alone.
    EXPECT_EQ(controller->getFlags(), 0);
    int32 fades = 0;
    for (UView* child : root->subViews())
        if (child->isA("UColorFadeView"))
        {
            ++fades;
            EXPECT_EQ(static_cast<UColorFadeView*>(child)->getIndexA(), 1);
            EXPECT_EQ(static_cast<UColorFadeView*>(child)->getIndexB(), 3);
        }
    EXPECT_EQ(fades, 1);

    set->setColor(5, UColor(uint32(0x445566)));
    EXPECT_EQ(controller->getCell(5)->getColor().getRGB(), 0x445566u);
    // A grid of the template alone gets no cells added or removed.
    set->insertColor(u"extra", UColor(uint32(0x1)), -1);
    set->removeColor(0);
    set->removeColor(0);
    EXPECT_EQ(controller->countCells(), 9);
    EXPECT_EQ(controller->getCell(0)->getColor().getRGB(), set->getColor(0).getRGB());

    window->removeView(root);
    root->release();
    controller->release();
    set->release();
}

TEST_F(ColorSetControllerTest, ATemplateThatInsertsALayoutHandsItsCellsToTheRoot)
{
    // The inner view's name asks for the standard layout, whose cells go straight into the root
    // instead of a grid of their own; the root therefore has three children and no container
    // between.
    QuivraTesting::SkinTemplate skinned("Inserted SetupView", "size='0,0,300,120'",
                                        "<view name='ColorSet StdSetupView' size='0,0,300,100'/>");
    UColorSet* set = makeColorSet(u"Inserted", 3);
    auto* controller = new UColorSetController(set);
    UView* root = controller->createSetupView(URect(0, 0, 300, 200));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(controller->getFlags(), UColorSetController::kStandardLayout);
    ASSERT_EQ(root->countSubViews(), 3);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(root->getSubView(i), controller->getCell(i));
    root->release();
    controller->release();
    set->release();
}

} // namespace ColorSetControllerTests
