// The colour set set-up dialog with templates of the test's own: the basic
// palette, the title, what confirming and cancelling leave in the custom
// set, the buttons' edits on the working copy, and how the RGB and HLS
// values, the wheel, the strip and the chosen colour cell follow each other.

#include "gui/colorsets/ucolorsetupcontroller.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolorsetcontroller.h"
#include "gui/colorsets/uhuesatselectorview.h"
#include "gui/commands/ukeycode.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/views/usprite.h"
#include "testsupport/skintemplate.h"

#include "frame/tests/gui/controls/controlwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ColorSetupTests
{

// The sizes matter to the tests. ComponentEditsMoveEachOtherAndBothSelectors repeats the 80 by 80
// of RoundSelector and the height 80 of LumSelector as plain numbers when it calculates where the
// markers must be, so a change here has to be made there too.
const char* const kColorSetupFullBody = "<view name='BasicColors' size='0,0,150,60'/>"
                                        "<view name='CustomColors' size='0,70,150,60'/>"
                                        "<view name='BasicSetName' size='160,0,100,16'/>"
                                        "<view name='CustomSetName' size='160,20,100,16'/>"
                                        "<view name='ChooseColorCell' size='160,40,20,20'/>"
                                        "<view name='RoundSelector' size='0,140,80,80'/>"
                                        "<view name='LumSelector' size='90,140,20,80'/>";
// The same without the chosen colour cell.
const char* const kColorSetupBareBody = "<view name='BasicColors' size='0,0,150,60'/>"
                                        "<view name='CustomColors' size='0,70,150,60'/>";

// Counts the updates of an object it is added to as a dependent, whoever sends them and whatever
// the message. The count is never set back, so the tests compare running totals.
struct ColorSetupNotices : CmObject
{
    void update(CmObject*, int32) override { ++count; }
    int32 count = 0;
};

// build() makes the template, the controller and its view, and TearDown takes them apart again. A
// test that runs the dialog through runModal does not call build(), so content stays null and
// TearDown has no view to remove. Two sets are in play: custom, made in SetUp and handed to the
// controller, and the controller's working copy, reached through working(). The tests compare the
// two to see which of them an action changed.
class ColorSetupTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        UControlClass::registerCreator("colorcell", &UColorCell::createFromDescription);
        custom = new UColorSet(u"Event Colors");
        // Position -1 appends, so the entries are red at 0, green at 1 and blue at 2. The tests
        // rely on these indices.
        custom->insertColor(u"Red", UColor(uint32(0xFF0000)), -1);
        custom->insertColor(u"Green", UColor(uint32(0x00FF00)), -1);
        custom->insertColor(u"Blue", UColor(uint32(0x0000FF)), -1);
        // Makes the three entries the default that the reset button goes back to. The reset test
        // counts on exactly three entries afterwards.
        custom->storeAsDefault();
    }
    // Takes down in the reverse order of build(): the view leaves the window before it is
    // released, then the controller goes, then the custom set the controller was given, and the
    // base class comes last because the window is still needed until then.
    void TearDown() override
    {
        if (content)
        {
            window->removeView(content);
            content->release();
        }
        // The window lets go of the controller before the controller is released, so it is not
        // left holding a pointer to an object that may be gone.
        window->setController(static_cast<IController*>(nullptr));
        if (controller) controller->release();
        custom->release();
        // The runner is set through a static function and outlives the test. Its lambdas capture
        // the test by reference and must not be called after it.
        UModalDialog::setRunner(nullptr);
        ControlWindowTest::TearDown();
    }
    // The template built with the controller inside the shown window, and the
    // posted messages delivered.
    void build(const char* body, UColorSet* basic = nullptr, int32 initial = -1)
    {
        // The old template goes first: its end removes the name.
        templ.reset();
        // A single reset(new ...) would construct the new template first and destroy the old one
        // afterwards, and that would take away the name both of them share.
        templ.reset(new QuivraTesting::SkinTemplate("TestColorSetup", "size='0,0,300,230'", body));
        // Overwrites the pointer without releasing what it held. A test that builds a second time
        // has to remove and release the old view and release the old controller first.
        controller = new UColorSetupController(basic, custom, "TestColorSetup");
        controller->setInitialSelection(initial);
        // As the value fields of a template would: the six values exist
        // before the views are built.
        for (const char* name : {"red", "green", "blue", "hue", "sat", "lum"})
            controller->findValue(name);
        window->setController(static_cast<IController*>(controller));
        content = controller->createView();
        // A failed ASSERT returns from build() only. The calling test goes on with content null.
        ASSERT_NE(content, nullptr);
        window->addView(content);
        // The initial selection is posted and not made at once, so without this delivery the grid
        // and the colour values would not show it yet.
        FMessenger::instance()->deliverMessages();
    }
    // Goes to 1 and back to 0 like a button pressed and let go, which leaves the value ready to go
    // from 0 to 1 at the next press. An unknown name fails the assertion, because findValue
    // returns null for it.
    void press(const char* name)
    {
        UValue* value = controller->findValue(name);
        ASSERT_NE(value, nullptr) << name;
        value->editValue(1);
        value->editValue(0);
    }
    int32 valueOf(const char* name) { return controller->findValue(name)->getValue(); }
    std::vector<int32> rgb() { return {valueOf("red"), valueOf("green"), valueOf("blue")}; }
    // The order is hue, luminance, saturation, the same as the arguments of getHSL and setHSL, so
    // the result can be compared with {h, l, s} directly.
    std::vector<int32> hls() { return {valueOf("hue"), valueOf("lum"), valueOf("sat")}; }
    UColorSet* working() { return controller->getWorkingSet(); }
    UColorSetController* customGrid() { return controller->getCustomGrid(); }
    int32 selectedIndex()
    {
        return UColorSetController::indexOfCell(customGrid() ? customGrid()->getSelectedCell() : nullptr);
    }
    void clickCustom(int32 index) { customGrid()->getCell(index)->onMouseDown(Veltraxon::Point(2, 2)); }
    // Takes the colours without their names. Where a name matters, a test has to check
    // getColorName as well.
    static std::vector<uint32> colorsOf(UColorSet* set)
    {
        std::vector<uint32> out;
        for (int32 i = 0; i < set->countColors(); ++i)
            out.push_back(set->getColor(i).getRGB());
        return out;
    }

    UColorSet* custom = nullptr;
    UColorSetupController* controller = nullptr;
    UView* content = nullptr;
    std::unique_ptr<QuivraTesting::SkinTemplate> templ;
};

TEST_F(ColorSetupTest, WithoutABasicSetThePaletteIsTheFirst30StandardColours)
{
    build(kColorSetupFullBody);
    UColorSet* basic = controller->getBasicSet();
    EXPECT_EQ(utf8Of(basic->getName()), "Standard Colors");
    ASSERT_EQ(basic->countColors(), 30);
    for (int32 i = 0; i < 30; ++i)
    {
        EXPECT_EQ(basic->getColor(i).getRGB(), UColor::getStandardRGB(i)) << i;
        EXPECT_EQ(utf8Of(basic->getColorName(i)), utf8Of(Veltraxon::String(UColor::getStandardName(i)))) << i;
    }
    EXPECT_EQ(utf8Of(basic->getColorName(0)), "Black");
    EXPECT_EQ(utf8Of(basic->getColorName(29)), "Dark Orange");
    ASSERT_NE(controller->getBasicGrid(), nullptr);
    EXPECT_EQ(controller->getBasicGrid()->countCells(), 30);
    EXPECT_EQ(customGrid()->countCells(), 3);
    EXPECT_EQ(customGrid()->getColorSet(), working());
    // The grid edits a separate copy. If it were the custom set itself, cancelling could not leave
    // that set as it was.
    EXPECT_NE(working(), custom);

    Veltraxon::String title;
    controller->getTitle(title);
    EXPECT_EQ(utf8Of(title), "Event Colors");
    UColorSet unnamed;
    // This controller never makes a view: its title and its values can be asked for without one.
    // It is released before the unnamed set on the stack ends.
    auto* other = new UColorSetupController(nullptr, &unnamed, "TestColorSetup");
    other->getTitle(title);
    EXPECT_EQ(utf8Of(title), "Color Setup");
    EXPECT_EQ(other->findValue("nothing"), nullptr);
    other->release();
}

TEST_F(ColorSetupTest, ConfirmingRewritesTheCustomSetOnceCancellingLeavesIt)
{
    // build() is not used here, because runModal shows the dialog itself and because the template
    // needs the ok and cancel buttons that build() does not ask for.
    templ.reset(new QuivraTesting::SkinTemplate("TestColorSetup", "size='0,0,300,230' buttons='ok|cancel'",
                                                kColorSetupBareBody));
    ColorSetupNotices notices;
    // The counter lives on the stack, so it has to be removed from the set before the test ends.
    custom->addDependent(&notices);
    const std::vector<uint32> before = colorsOf(custom);

    // Several inserts, then Escape.
    controller = new UColorSetupController(nullptr, custom, "TestColorSetup");
    // The runner stands in for the dialog's event loop: it gets the dialog that is being shown,
    // works its controls and returns. This runner and the next both return 0, yet runModal gives
    // different results, so the result comes from how the dialog was closed and not from the
    // runner.
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            press("insert");
            press("insert");
            press("insert");
            // Three entries and three inserts make six in the working copy, so there is a real
            // change for Escape to throw away.
            EXPECT_EQ(working()->countColors(), 6);
            shown.onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0));
            return 0;
        });
    EXPECT_NE(controller->runModal(0, u"Setup"), Veltraxon::kResultOk);
    EXPECT_FALSE(controller->wasConfirmed());
    EXPECT_EQ(colorsOf(custom), before);
    EXPECT_EQ(notices.count, 0);
    controller->release();

    // OK without a change: the same entries again, with one notice.
    controller = new UColorSetupController(nullptr, custom, "TestColorSetup");
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            shown.findControlByTag(UModalDialog::kOkTag)->getValue()->editValue(1);
            return 0;
        });
    EXPECT_EQ(controller->runModal(0, u"Setup"), Veltraxon::kResultOk);
    EXPECT_TRUE(controller->wasConfirmed());
    EXPECT_EQ(colorsOf(custom), before);
    EXPECT_EQ(utf8Of(custom->getColorName(1)), "Green");
    // The three entries are written back as one change. A notice for each entry would bring the
    // count to 3 or more.
    EXPECT_EQ(notices.count, 1);

    // OK after an insert and a removal writes the working copy.
    controller->release();
    controller = new UColorSetupController(nullptr, custom, "TestColorSetup");
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            // Nothing is selected, so white is appended: red, green, blue, white. Removing entry 0
            // then leaves green, blue, white, which is what OK has to write.
            press("insert");
            customGrid()->selectCell(0);
            press("remove");
            shown.findControlByTag(UModalDialog::kOkTag)->getValue()->editValue(1);
            return 0;
        });
    controller->runModal(0, u"Setup");
    EXPECT_EQ(colorsOf(custom), (std::vector<uint32>{0x00FF00, 0x0000FF, 0xFFFFFF}));
    EXPECT_EQ(utf8Of(custom->getColorName(2)), "New Color");
    // A running total: none from cancelling, one from each of the two confirmed dialogs.
    EXPECT_EQ(notices.count, 2);
    custom->removeDependent(&notices);
}

TEST_F(ColorSetupTest, InsertRemoveAndResetWorkOnTheCopyAndMoveTheSelection)
{
    build(kColorSetupBareBody);
    // No selection: "New Color" in white at the end.
    press("insert");
    ASSERT_EQ(working()->countColors(), 4);
    EXPECT_EQ(working()->getColor(3).getRGB(), 0xFFFFFFu);
    EXPECT_EQ(utf8Of(working()->getColorName(3)), "New Color");
    EXPECT_EQ(selectedIndex(), 3);
    EXPECT_EQ(custom->countColors(), 3) << "the custom set waits for OK";
    // Removing the last entry selects the new last.
    press("remove");
    EXPECT_EQ(working()->countColors(), 3);
    EXPECT_EQ(selectedIndex(), 2);
    // The selection moved from the removed white entry to blue at index 2, and the colour values
    // followed it.
    EXPECT_EQ(rgb(), (std::vector<int32>{0, 0, 255}));
    // Reset with the selection beyond the default set's size selects its last.
    press("insert");
    press("insert");
    // Three entries and two inserts make five, so index 4 is the last. It is selected explicitly
    // so that the check does not depend on where the inserts left the selection. Reset cuts the
    // set to three entries, and index 4 has to become 2.
    customGrid()->selectCell(4);
    press("reset");
    EXPECT_EQ(working()->countColors(), 3);
    EXPECT_EQ(selectedIndex(), 2);
    // Removing the only entry leaves nothing selected.
    working()->removeColor(0);
    working()->removeColor(0);
    customGrid()->selectCell(0);
    press("remove");
    EXPECT_EQ(working()->countColors(), 0);
    EXPECT_EQ(customGrid()->getSelectedCell(), nullptr);
    // With a chosen colour cell the insert takes its colour.
    window->removeView(content);
    content->release();
    content = nullptr;
    controller->release();
    build(kColorSetupFullBody);
    controller->getChosenCell()->setColor(UColor(uint32(0x123456)));
    customGrid()->selectCell(1);
    press("insert");
    // The new entry takes the index of the selected one and pushes it back: green moves from 1 to
    // 2.
    EXPECT_EQ(working()->getColor(1).getRGB(), 0x123456u);
    EXPECT_EQ(working()->getColor(2).getRGB(), 0x00FF00u);
}

TEST_F(ColorSetupTest, ApplyWritesTheChosenOrBasicColourOrBlackIntoTheSelection)
{
    build(kColorSetupBareBody);
    press("apply"); // no selected custom cell: nothing
    EXPECT_EQ(colorsOf(working()), colorsOf(custom));
    customGrid()->selectCell(1);
    press("apply");
    EXPECT_EQ(working()->getColor(1).getRGB(), 0x000000u) << "no chosen cell, no basic selection: black";
    // A click on a basic cell shows its colour and changes no set.
    UColorSetController* basic = controller->getBasicGrid();
    // Puts green back over the black just applied, so that the check after the basic clicks can
    // tell an untouched entry from an overwritten one.
    working()->setColor(1, UColor(uint32(0x00FF00)));
    basic->getCell(0)->onMouseDown(Veltraxon::Point(2, 2));
    basic->getCell(2)->onMouseDown(Veltraxon::Point(2, 2));
    // In C++ the shift binds tighter than the &, so the middle term is (rgb >> 8) & 0xFF, the
    // green byte.
    EXPECT_EQ(rgb(), (std::vector<int32>{int32(UColor::getStandardRGB(2) >> 16),
                                         int32(UColor::getStandardRGB(2) >> 8 & 0xFF),
                                         int32(UColor::getStandardRGB(2) & 0xFF)}));
    EXPECT_EQ(working()->getColor(1).getRGB(), 0x00FF00u);
    EXPECT_EQ(colorsOf(controller->getBasicSet())[2], UColor::getStandardRGB(2));
    // Without a chosen cell, apply takes its colour from the selected basic cell: first entry 0,
    // then entry 4 while the custom selection stays at 2.
    basic->selectCell(0);
    customGrid()->selectCell(2);
    press("apply");
    EXPECT_EQ(working()->getColor(2).getRGB(), UColor::getStandardRGB(0));
    basic->selectCell(4);
    press("apply");
    EXPECT_EQ(working()->getColor(2).getRGB(), UColor::getStandardRGB(4));

    // With a chosen cell: a basic click shows there, apply copies it.
    window->removeView(content);
    content->release();
    content = nullptr;
    controller->release();
    build(kColorSetupFullBody);
    // The basic colour now takes two steps: the click puts it into the chosen cell, and apply
    // copies it from there into the selected custom entry.
    controller->getBasicGrid()->getCell(5)->onMouseDown(Veltraxon::Point(2, 2));
    EXPECT_EQ(controller->getChosenCell()->getColor().getRGB(), UColor::getStandardRGB(5));
    customGrid()->selectCell(0);
    press("apply");
    EXPECT_EQ(working()->getColor(0).getRGB(), UColor::getStandardRGB(5));
}

TEST_F(ColorSetupTest, ComponentEditsMoveEachOtherAndBothSelectors)
{
    build(kColorSetupFullBody, nullptr, 0);
    // The posted initial selection: red shown everywhere.
    EXPECT_EQ(selectedIndex(), 0);
    EXPECT_EQ(rgb(), (std::vector<int32>{255, 0, 0}));
    UColor red(uint32(0xFF0000));
    int h = 0, l = 0, s = 0;
    red.getHSL(h, l, s);
    EXPECT_EQ(hls(), (std::vector<int32>{h, l, s}));
    UHueSatSelectorView* wheel = controller->getWheel();
    ULumSelectorView* strip = controller->getStrip();
    ASSERT_NE(wheel, nullptr);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getLuminance(), l);
    EXPECT_EQ(wheel->getSaturation(), s);

    // Red to 0: the colour, hue, saturation and luminance, both selectors.
    controller->findValue("red")->editValue(0);
    controller->findValue("blue")->editValue(200);
    const UColor edited(uint32(0x0000C8));
    edited.getHSL(h, l, s);
    EXPECT_EQ(hls(), (std::vector<int32>{h, l, s}));
    EXPECT_EQ(controller->getChosenCell()->getColor().getRGB(), 0x0000C8u);
    EXPECT_EQ(wheel->getHue(), h);
    EXPECT_EQ(wheel->getSaturation(), s);
    EXPECT_EQ(strip->getLuminance(), l);
    EXPECT_EQ(strip->getHue(), h);
    ASSERT_NE(wheel->getMarker(), nullptr);
    EXPECT_EQ(wheel->getMarker()->getPosition(), UPoint(UHueSatSelectorView::hueSatToPoint(h, s, 80, 80)));
    EXPECT_EQ(strip->getMarker()->getRect().top, ULumSelectorView::luminanceToY(l, 80));

    // Luminance moves red, green and blue.
    controller->findValue("lum")->editValue(40);
    UColor dark;
    dark.setHSL(h, 40, s);
    EXPECT_EQ(rgb(), (std::vector<int32>{int32(dark.getRGB() >> 16), int32(dark.getRGB() >> 8 & 0xFF),
                                         int32(dark.getRGB() & 0xFF)}));
    EXPECT_EQ(controller->getChosenCell()->getColor().getRGB(), dark.getRGB());
    EXPECT_EQ(strip->getLuminance(), 40);

    // The wheel's report sets hue and saturation, keeps the luminance.
    FMessage fromWheel("HLS Change");
    fromWheel.setInt("Hue", 100);
    fromWheel.setInt("Sat", 180);
    fromWheel.setObject("Sender", wheel, 0);
    window->notify(fromWheel);
    EXPECT_EQ(hls(), (std::vector<int32>{100, 40, 180}));
    EXPECT_EQ(strip->getHue(), 100);
    UColor fromHls;
    fromHls.setHSL(100, 40, 180);
    EXPECT_EQ(controller->getChosenCell()->getColor().getRGB(), fromHls.getRGB());
    // The strip's report sets the luminance only.
    FMessage fromStrip("HLS Change");
    fromStrip.setInt("Hue", 100);
    fromStrip.setInt("Sat", 180);
    fromStrip.setInt("Lum", 200);
    fromStrip.setObject("Sender", strip, 0);
    window->notify(fromStrip);
    EXPECT_EQ(hls(), (std::vector<int32>{100, 200, 180}));
    fromHls.setHSL(100, 200, 180);
    EXPECT_EQ(controller->getChosenCell()->getColor().getRGB(), fromHls.getRGB());
    EXPECT_EQ(colorsOf(working()), colorsOf(custom)) << "no set changes by editing the colour";
}

TEST_F(ColorSetupTest, TheAdjustButtonsMoveEveryColourByTwentyAndFixedSetsCannotGrow)
{
    build(kColorSetupBareBody);
    // Pairs each button with the set operation it must match, as a pointer to a member function,
    // so that one loop checks the four.
    struct Case
    {
        const char* button;
        void (UColorSet::*adjust)(int32);
    };
    for (const Case& c : {Case{"incSat", &UColorSet::saturate}, Case{"decSat", &UColorSet::desaturate},
                          Case{"incLum", &UColorSet::lighten}, Case{"decLum", &UColorSet::darken}})
    {
        // Copied from the working set before each press, because the buttons add up: the second
        // round starts from the colours the first one left.
        UColorSet expected(*working());
        (expected.*c.adjust)(20);
        press(c.button);
        EXPECT_EQ(colorsOf(working()), colorsOf(&expected)) << c.button;
    }
    EXPECT_TRUE(controller->findValue("insert")->isEnabled());
    EXPECT_TRUE(controller->findValue("remove")->isEnabled());

    custom->setFixedSize(true);
    // A second controller is made after the set becomes fixed, so it starts out with that state.
    // It is released here, before TearDown releases the custom set.
    auto* fixed = new UColorSetupController(nullptr, custom, "TestColorSetup");
    EXPECT_FALSE(fixed->findValue("insert")->isEnabled());
    EXPECT_FALSE(fixed->findValue("remove")->isEnabled());
    EXPECT_TRUE(fixed->findValue("apply")->isEnabled());
    fixed->release();
}

} // namespace ColorSetupTests
