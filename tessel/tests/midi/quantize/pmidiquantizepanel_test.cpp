// The quantize panel on the headless display: which panel opening answers,
// the values it shows for a grid and for a pattern, and where each edit
// goes (the quantize, announced on it, or the MIDI setup's options only).

#include "midi/quantize/pmidiquantizepanel.h"

#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uframe.h"
#include "gui/windows/uwindowmanager.h"
#include "midi/quantize/mquantizevalues.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/mquantizepattern.h"

#include "frame/tests/gui/commands/commandtesting.h"
#include "frame/tests/gui/controls/controlwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QuantizePanelTests
{

using Panel = PMidiQuantizePanel;

// Counts the notices a quantize sends.
class NoticeCounter : public CmObject
{
public:
    // Sender and code are ignored on purpose: the tests ask whether a notice came at all.
    void update(CmObject*, int32) override { ++notices; }
    int32 notices = 0;
};

// Keeps the setup's quantize options and the quantizes made for a test. Panels made with made()
// are released by the test itself, while those opened onto the desktop are left to TearDown.
class QuantizePanelTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // A copy by value, so edits made through the panel cannot reach it.
        saved = PMidiSetup::instance()->getQuantizeOptions();
    }
    // Each turn of the loop must make one open panel go away, by the desktop or by a direct
    // release, or anyOpen would never answer null. The quantizes are released after the panels
    // that edit them.
    void TearDown() override
    {
        // Panels opened onto the desktop go with its reference.
        while (Panel* panel = Panel::anyOpen())
            if (!UDesktop::removeWindow(panel)) panel->releaseRef();
        for (CmObject* made : owned)
            made->releaseRef();
        PMidiSetup::instance()->getQuantizeOptions() = saved;
        ControlWindowTest::TearDown();
    }
    // The caller owns the one reference and must release it. A null quantize makes a panel for the
    // setup's current one.
    Panel* made(MMidiQuantize* quantize)
    {
        auto* panel = new Panel(quantize);
        return panel;
    }
    MGridQuantize* grid()
    {
        auto* made = new MGridQuantize;
        owned.push_back(made);
        return made;
    }
    // Two bars of 3/4 with 480 ticks to the quarter: 2 * 3 * 480 = 2880, so the pattern length
    // agrees with its signature. The fixture keeps the reference.
    MQuantizePattern* pattern()
    {
        auto* made = new MQuantizePattern;
        made->setNumerator(3);
        made->setDenominator(4);
        made->setNumBars(2);
        made->setPatternLength(2880.0);
        made->setText(u"Swung Eights");
        owned.push_back(made);
        return made;
    }
    // Sets the panel's value and not the quantize, so the panel's own reaction is what gets
    // tested. The tag must exist on this panel: Apply and Auto are null unless it edits the
    // current quantize.
    static void edit(Panel* panel, int32 tag, int32 value) { panel->getValue(tag)->setValue(value); }

    PMidiSetup::QuantizeOptions saved;
    std::vector<CmObject*> owned;
};

TEST_F(QuantizePanelTest, OpeningAgainFrontsThePanelOfThatQuantize)
{
    auto* current = dynamic_cast<MMidiQuantize*>(PMidiSetup::instance()->getQuantize());
    ASSERT_NE(current, nullptr);
    // Null stands for the current quantize, so the panel is then found under that object.
    ASSERT_TRUE(Panel::open(nullptr));
    Panel* first = Panel::findOpen(current);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->editsCurrent());
    EXPECT_EQ(UDesktop::getPlane(first), UPanel::kPanelPlane);

    // Naming the current quantize outright must lead to the same panel as null did.
    ASSERT_TRUE(Panel::open(current));
    EXPECT_EQ(Panel::findOpen(current), first);
    EXPECT_EQ(Panel::anyOpen(), first) << "no second panel for the same quantize";

    MGridQuantize* partQuantize = grid();
    ASSERT_TRUE(Panel::open(partQuantize));
    Panel* second = Panel::findOpen(partQuantize);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->editsCurrent());
    // The two values are absent here, not merely disabled, so code that asks for them has to
    // expect null.
    EXPECT_EQ(second->getValue(Panel::kApply), nullptr) << "only for the current quantize";
    EXPECT_EQ(second->getValue(Panel::kAuto), nullptr);
    EXPECT_NE(first->getValue(Panel::kApply), nullptr);
    EXPECT_NE(first->getValue(Panel::kAuto), nullptr);

    // An object that is no quantize is refused and gets no panel.
    CmObject notAQuantize;
    EXPECT_FALSE(Panel::open(&notAQuantize));
}

TEST_F(QuantizePanelTest, TheGridPageFollowsTypeTupletAndMagneticArea)
{
    MGridQuantize* edited = grid();
    Panel* panel = made(edited);
    EXPECT_FALSE(panel->isGroovePage());
    EXPECT_TRUE(panel->getValue(Panel::kSwing)->isEnabled());

    // Swing is enabled while the type is straight and the tuplet is 1. The steps break one
    // condition at a time and restore it, so both are seen to count on their own.
    edit(panel, Panel::kType, MGridQuantize::kTriplet);
    EXPECT_EQ(edited->getType(), MGridQuantize::kTriplet);
    EXPECT_FALSE(panel->getValue(Panel::kSwing)->isEnabled());
    edit(panel, Panel::kType, MGridQuantize::kStraight);
    EXPECT_TRUE(panel->getValue(Panel::kSwing)->isEnabled());
    edit(panel, Panel::kTuplet, 3);
    EXPECT_FALSE(panel->getValue(Panel::kSwing)->isEnabled()) << "straight, but a tuplet";
    edit(panel, Panel::kTuplet, 1);
    EXPECT_TRUE(panel->getValue(Panel::kSwing)->isEnabled());

    // The panel works in percent and the quantize in fractions: 30 becomes 0.3, and the
    // description ends in "M-30%".
    edit(panel, Panel::kMagnetic, 30);
    EXPECT_DOUBLE_EQ(edited->getMaxDiff(), 0.3);
    Veltraxon::String description;
    edited->getDescription(description);
    const std::u16string text(description.text16());
    // size() is unsigned, so a text shorter than five characters would wrap the subtraction below.
    ASSERT_GE(text.size(), 5u);
    EXPECT_EQ(text.substr(text.size() - 5), u"M-30%");

    // A change made elsewhere reaches the values.
    edited->setGrid(2);
    // The setter is followed by an explicit changed(), the notice that brings the panel's values
    // up to date.
    edited->changed(1);
    EXPECT_EQ(panel->getValue(Panel::kGrid)->getValue(), 2);
    panel->releaseRef();
}

TEST_F(QuantizePanelTest, APatternShowsTheGroovePage)
{
    MQuantizePattern* groove = pattern();
    Panel* panel = made(groove);
    EXPECT_TRUE(panel->isGroovePage());
    // getValue answers a plain UValue; the cast holds because the value under kText is a string
    // value.
    EXPECT_EQ(std::u16string(static_cast<UStringValue*>(panel->getValue(Panel::kText))->getString().text16()),
              u"Swung Eights");
    // On the groove page the grid's values still exist but are disabled, so they can be asked
    // without a null check.
    for (int32 tag : {Panel::kGrid, Panel::kType, Panel::kSwing, Panel::kTuplet, Panel::kMagnetic})
        EXPECT_FALSE(panel->getValue(tag)->isEnabled()) << tag;
    panel->releaseRef();

    Panel* onGrid = made(grid());
    EXPECT_FALSE(onGrid->isGroovePage());
    // Without a pattern there is no groove text, and the value shows "Empty" in its place.
    EXPECT_EQ(
        std::u16string(static_cast<UStringValue*>(onGrid->getValue(Panel::kText))->getString().text16()),
        u"Empty");
    onGrid->releaseRef();
}

// "Max. Move" is a tick value: it reads and steps in note lengths.
TEST_F(QuantizePanelTest, MaxMoveReadsAndStepsInNoteLengths)
{
    Panel* panel = made(pattern());
    UValue* maxMove = panel->getValue(Panel::kMaxMove);
    ASSERT_NE(maxMove, nullptr);
    ASSERT_TRUE(maxMove->isA("PTicksValue"));
    // The range is in ticks: the upper end, 1920, is four quarters of 480.
    EXPECT_EQ(maxMove->getMin(), 2);
    EXPECT_EQ(maxMove->getMax(), 1920);
    maxMove->setValue(480);
    Veltraxon::String text;
    maxMove->toString(text);
    EXPECT_EQ(utf8Of(text), "4th");
    EXPECT_EQ(PMidiSetup::instance()->getQuantizeOptions().maxMove, 480);
    maxMove->increment();
    // The test fixes the direction of the step and not its size. What matters is that the option
    // follows the value to wherever it lands.
    EXPECT_GT(maxMove->getValue(), 480);
    EXPECT_EQ(PMidiSetup::instance()->getQuantizeOptions().maxMove, maxMove->getValue());
    panel->releaseRef();
}

TEST_F(QuantizePanelTest, EachEditGoesWhereItBelongs)
{
    struct Case
    {
        const char* name;
        bool pattern;
        int32 tag, value;
        bool announced; // a notice on the quantize
        // Names the option that must receive the value, so one loop can check different fields.
        // Null means that the edit belongs to no option.
        int32 PMidiSetup::QuantizeOptions::*field;
    };
    // Non quantize and random quantize land in the options silently. Position and max move are
    // stored there too but also announced, if the panel edits a pattern. Position on a grid
    // changes nothing, and the grid value goes to the quantize itself.
    const Case cases[] = {
        {"non quantize on a grid", false, Panel::kNonQuantize, 40, false,
         &PMidiSetup::QuantizeOptions::nonQuantize},
        {"random quantize", false, Panel::kRandomQuantize, 12, false,
         &PMidiSetup::QuantizeOptions::randomQuantize},
        {"position on a pattern", true, Panel::kPosition, 70, true,
         &PMidiSetup::QuantizeOptions::positionAmount},
        {"max move on a pattern", true, Panel::kMaxMove, 240, true, &PMidiSetup::QuantizeOptions::maxMove},
        {"position on a grid does nothing", false, Panel::kPosition, 70, false, nullptr},
        {"grid value", false, Panel::kGrid, 3, true, nullptr},
    };
    for (const Case& c : cases)
    {
        // Every case starts from the saved options, so a value left by the case before cannot make
        // a check pass.
        PMidiSetup::instance()->getQuantizeOptions() = saved;
        // The two pointer types have no common type of their own, so one branch is cast to the
        // base for the conditional to compile.
        MMidiQuantize* edited = c.pattern ? static_cast<MMidiQuantize*>(pattern()) : grid();
        Panel* panel = made(edited);
        NoticeCounter counter;
        // The counter joins after the panel is built, so notices sent during construction are not
        // counted.
        edited->addDependent(&counter);
        const PMidiSetup::QuantizeOptions before = PMidiSetup::instance()->getQuantizeOptions();
        edit(panel, c.tag, c.value);
        EXPECT_EQ(counter.notices > 0, c.announced) << c.name;
        if (c.field)
            EXPECT_EQ(PMidiSetup::instance()->getQuantizeOptions().*(c.field), c.value) << c.name;
        else
        {
            // Position on a grid is the case at stake: 70 must not slip into the option although
            // the value was set.
            EXPECT_EQ(PMidiSetup::instance()->getQuantizeOptions().positionAmount, before.positionAmount)
                << c.name;
        }
        // The counter ends with this turn of the loop while the quantize lives on until TearDown,
        // so it must be removed here.
        edited->removeDependent(&counter);
        panel->releaseRef();
    }

    // Iterative strength stays in percent, as the quantize functions read it.
    Panel* panel = made(grid());
    edit(panel, Panel::kIterativeStrength, 45);
    // 45 is stored as 45.0 and not as 0.45, unlike the magnetic area, which the quantize keeps as
    // a fraction.
    EXPECT_FLOAT_EQ(PMidiSetup::instance()->getQuantizeOptions().iterativeStrength, 45.0f);
    panel->releaseRef();
}

TEST_F(QuantizePanelTest, TheFactoryAnswersTheOpenPanelElseOneForTheCurrentQuantize)
{
    // The factory has to be started before the window manager can find it by name.
    PMidiQuantizePanelFactory::startUp();
    PMidiQuantizePanelFactory* factory = PMidiQuantizePanelFactory::instance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(UWindowManager::instance()->findFactory("PMidiQuantizePanel"), factory);
    // The MIDI setup's "Quantize Setup" opens through the installed opener.
    auto* current = dynamic_cast<MMidiQuantize*>(PMidiSetup::instance()->getQuantize());
    ASSERT_TRUE(PMidiSetup::openQuantizePanel(nullptr));
    Panel* opened = Panel::findOpen(current);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(factory->ownsWindow(opened));
    EXPECT_FALSE(factory->ownsWindow(window));
    // While a panel is open the factory hands out that one and makes no second.
    EXPECT_EQ(factory->createWindow(nullptr), opened);

    // The desktop lets go of the panel here, so the pointer is not used again. The factory must
    // now build a new panel, which is expected to be findable and on the panel plane at once.
    ASSERT_TRUE(UDesktop::removeWindow(opened));
    EXPECT_EQ(Panel::anyOpen(), nullptr);
    UWindow* made = factory->createWindow(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Panel::findOpen(current), made);
    EXPECT_EQ(UDesktop::getPlane(made), UPanel::kPanelPlane);
    // Other tests of the setup meet it without an opener.
    PMidiSetup::setQuantizePanelOpener(nullptr);
}

TEST_F(QuantizePanelTest, AutoQuantizesOnEachChangeAndApplyRunsQuantizeOncePerPress)
{
    CommandTesting::RecordingHandler handler("MIDI");
    // Counts the commands asked for under exactly this name, so "Quantize" does not include the
    // "Auto Quantize" runs.
    const auto runs = [&](const char* name)
    {
        int32 count = 0;
        for (const CommandTesting::Asked& entry : handler.asked)
            if (entry.message == "Interpret" && entry.name == name) ++count;
        return count;
    };
    Panel* panel = made(nullptr);
    ASSERT_TRUE(panel->editsCurrent());
    auto* current = dynamic_cast<MGridQuantize*>(panel->getQuantize());
    ASSERT_NE(current, nullptr);
    // This is the setup's own quantize, covered neither by the saved options nor by owned, so its
    // grid is remembered and set back by hand.
    const int16 grid = current->getGrid();

    edit(panel, Panel::kGrid, 3);
    EXPECT_EQ(runs("Auto Quantize"), 0) << "not while Auto is off";
    edit(panel, Panel::kAuto, 1);
    EXPECT_EQ(runs("Auto Quantize"), 1) << "switching it on runs it once";
    // 5 differs from the 3 set before, so this is a real change and must cause a run.
    edit(panel, Panel::kGrid, 5);
    EXPECT_EQ(runs("Auto Quantize"), 2) << "a change of the quantize runs it again";
    current->changed(1);
    EXPECT_EQ(runs("Auto Quantize"), 3) << "also a change made elsewhere";
    // Auto goes off before the grid changes again. The count staying at 3 shows that neither step
    // causes a run.
    edit(panel, Panel::kAuto, 0);
    edit(panel, Panel::kGrid, 4);
    EXPECT_EQ(runs("Auto Quantize"), 3);

    // Apply acts like a button: 1 is the press, 0 the release, and the command belongs to the
    // press.
    edit(panel, Panel::kApply, 1);
    edit(panel, Panel::kApply, 0);
    EXPECT_EQ(runs("Quantize"), 1) << "the release is no second press";
    current->setGrid(grid);
    panel->releaseRef();
}

TEST_F(QuantizePanelTest, EachPageStandsInItsTitledFrameAndOnlyOneShows)
{
    Panel* gridPanel = made(grid());
    Panel* groovePanel = made(pattern());
    // Both panels own both frames, whatever they edit. The frames share one rectangle, so changing
    // the page means showing one and hiding the other.
    for (Panel* panel : {gridPanel, groovePanel})
    {
        ASSERT_NE(panel->getGridFrame(), nullptr);
        ASSERT_NE(panel->getGrooveFrame(), nullptr);
        EXPECT_EQ(utf8Of(panel->getGridFrame()->getTitle()), "Grid Quantize");
        EXPECT_EQ(utf8Of(panel->getGrooveFrame()->getTitle()), "Groove Quantize");
        EXPECT_EQ(panel->getGridFrame()->getFrameRect(), panel->getGrooveFrame()->getFrameRect());
    }
    EXPECT_TRUE(gridPanel->getGridFrame()->isShown());
    EXPECT_FALSE(gridPanel->getGrooveFrame()->isShown());
    EXPECT_FALSE(groovePanel->getGridFrame()->isShown());
    EXPECT_TRUE(groovePanel->getGrooveFrame()->isShown());
    gridPanel->releaseRef();
    groovePanel->releaseRef();
}

TEST_F(QuantizePanelTest, ThePresetMenusProposedNameKeepsATemporaryGroove)
{
    MQuantizePattern* groove = pattern();
    groove->setTemporary(true);
    Panel* panel = made(groove);
    MQuantDlgPresetValue* presets = panel->getPresetValue();
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->getQuantize(), groove);
    EXPECT_FALSE(presets->hasSetupEntries()) << "the panel's own menu offers no Setup...";

    FPresetList* list = getQuantizePresetList();
    // The new preset goes to the end, so the old count is also its index.
    const int32 before = list->count();
    // No name is given, so the preset is stored under the groove's description. Proposing that
    // name also clears the temporary flag.
    ASSERT_TRUE(presets->storePreset(nullptr));
    EXPECT_FALSE(groove->isTemporary());
    ASSERT_EQ(list->count(), before + 1);
    Veltraxon::String description;
    groove->getDescription(description);
    EXPECT_EQ(std::u16string(list->getName(before)), std::u16string(description.text16()));
    // The list is shared with other tests, so the entry is taken out again.
    list->remove(before);
    panel->releaseRef();
}

TEST_F(QuantizePanelTest, ANewInstanceEditsTheSameQuantizeInThePlaceOfItsSource)
{
    MQuantizePattern* groove = pattern();
    Panel* panel = made(groove);
    // A position away from the origin makes the comparison with the copy's rectangle meaningful.
    panel->setFrameRect(Veltraxon::Rect(40, 50, 40 + Panel::kWidth, 50 + Panel::kHeight), false);
    auto* copy = static_cast<Panel*>(panel->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, panel);
    // The clone shares the quantize and does not copy it, so a later edit shows in both panels.
    EXPECT_EQ(copy->getQuantize(), groove);
    EXPECT_TRUE(copy->isGroovePage());
    EXPECT_EQ(copy->getFrameRect(), panel->getFrameRect());
    EXPECT_EQ(utf8Of(static_cast<UStringValue*>(copy->getValue(Panel::kText))->getString()), "Swung Eights");
    // Each follows the quantize on its own.
    groove->setText(u"Straight Fours");
    groove->changed(1);
    EXPECT_EQ(utf8Of(static_cast<UStringValue*>(copy->getValue(Panel::kText))->getString()),
              "Straight Fours");
    // The source panel goes first, to show that the copy keeps its text without it.
    panel->releaseRef();
    EXPECT_EQ(utf8Of(static_cast<UStringValue*>(copy->getValue(Panel::kText))->getString()),
              "Straight Fours");
    copy->releaseRef();
}

TEST_F(QuantizePanelTest, SetupInAQuantizePresetMenuOpensThePanelOfThatMenusQuantize)
{
    // The menu's "Setup..." reaches the panel through this opener, so it must be installed before
    // the click.
    PMidiSetup::setQuantizePanelOpener([](CmObject* quantize) { return Panel::open(quantize); });
    MGridQuantize* partQuantize = grid();
    auto* presets = new MQuantizePresetValue(partQuantize, true);
    auto* menu = new UOptionMenu(URect(10, 10, 150, 30), presets, 0);
    // The menu goes on using the value after this, so it holds a reference of its own.
    presets->releaseRef();
    window->addView(menu);
    std::vector<std::string> titles;
    // Stands in for the popup: it notes every title and answers the tag of "Setup...", or -1 if
    // there is none. It refers to the local titles, so it must be uninstalled before the test
    // ends.
    UMenu::setPopupRunner(
        [&titles](UMenu& shown, const UPoint&)
        {
            int32 tag = -1;
            for (int32 i = 0; i < shown.getItemCount(); ++i)
            {
                titles.push_back(utf8Of(shown.getItem(i)->getTitle()));
                if (titles.back() == "Setup...") tag = shown.getItem(i)->getTag();
            }
            return tag;
        });
    pointerAt(menu, Veltraxon::Point(20, 10));
    // The press runs the menu to its end through the runner, so the choice has been carried out
    // when the call returns.
    menu->onMouseDown(Veltraxon::Point(20, 10));
    UMenu::setPopupRunner(nullptr);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "Setup...");
    Panel* opened = Panel::findOpen(partQuantize);
    ASSERT_NE(opened, nullptr);
    // The panel belongs to the menu's quantize and not to the setup's current one, which shows
    // that the opener was given the right object.
    EXPECT_FALSE(opened->editsCurrent());
    EXPECT_FALSE(opened->isGroovePage());
    window->removeView(menu);
    menu->releaseRef();
    PMidiSetup::setQuantizePanelOpener(nullptr);
}

} // namespace QuantizePanelTests
