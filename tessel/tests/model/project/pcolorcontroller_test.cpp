// The event colour palettes: the defaults made at start-up in the defaults
// pool, a project's own copy taken at the first request (and kept apart from
// the defaults and from other projects), the fixed standard colours, the
// colour menu with its tags and swatches, the actions it performs, its
// rebuild when the palette changes, and the setup dialog's two buttons.

#include "base/actions/gaction.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolorsetview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/ucolorvalue.h"
#include "gui/values/umenuvalue.h"
#include "gui/windows/upopupselector.h"
#include "model/project/pcolorcontroller.h"
#include "model/project/pcolormenucontroller.h"
#include "model/project/peventcolorsetupcontroller.h"
#include "support/modeltesting.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// Works on a copy because toMultiByte converts the string in place. A string without text gives an
// empty result, since a std::string must not be built from null.
std::string paletteText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Gives the colours in palette order without their names, so two palettes can be compared in one
// step, including their size.
std::vector<uint32> paletteColors(UColorSet* set)
{
    std::vector<uint32> out;
    for (int32 i = 0; i < set->countColors(); ++i)
        out.push_back(set->getColor(i).getRGB());
    return out;
}

// What a user of the menu would have the program do.
class RecordingMenuController : public PColorMenuController
{
public:
    using PColorMenuController::PColorMenuController;
    struct Performed
    {
        std::string category;
        std::string name;
        // Kept only to compare addresses; the record takes no reference to the palette.
        CmObject* colorSet;
        int64 index;
    };
    std::vector<Performed> performed;
    std::vector<int32> dialogs;
    // The answer the pretended setup dialog gives; false plays a user who cancels.
    bool confirm = true;

protected:
    // Takes the place of the real path through the command manager: the action is noted and
    // reported as done, so no handler is needed and nothing else happens.
    int32 perform(GAction* action) override
    {
        // A value no test expects. It cannot be mistaken for -1, which stands for the default
        // colour.
        int64 index = -99;
        action->getInt("ColorIndex", index);
        performed.push_back({paletteText(action->getCategory()), paletteText(action->getName()),
                             action->getObject("ColorSet"), index});
        return 1;
    }
    bool runSetupDialog(int32 index) override
    {
        dialogs.push_back(index);
        return confirm;
    }
};

// A project root of its own.
struct PaletteProject
{
    PaletteProject() : root(new TestRoot) {}
    ~PaletteProject() { root->releaseRef(); }
    // Copies are ruled out because each would release the same root in its destructor, while there
    // is only one reference to give up.
    PaletteProject(const PaletteProject&) = delete;
    PaletteProject& operator=(const PaletteProject&) = delete;
    TestRoot* root;
};

class ColorControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from the palettes a first start-up makes.
        FDefaultPool::instance()->removeDefaults(PColorController::kPoolGroup);
        // Has to come after the removal: startUp leaves palettes alone that the pool already
        // holds, so changes made by an earlier test would otherwise survive.
        PColorController::startUp();
    }
    // Runs while both project roots still exist, so the controller, which outlives the tests, can
    // let go of them before they are released. The default palettes are then made anew, so that
    // other tests do not find this one's edits.
    void TearDown() override
    {
        PColorController::instance().forgetRoot(first.root);
        PColorController::instance().forgetRoot(second.root);
        FDefaultPool::instance()->removeDefaults(PColorController::kPoolGroup);
        PColorController::startUp();
    }
    // Asks the pool afresh at each call. Use it again after an action that may replace a stored
    // palette, and do not keep the earlier pointer.
    static UColorSet* pooled(const char8* name)
    {
        return static_cast<UColorSet*>(
            FDefaultPool::instance()->getObject(PColorController::kPoolGroup, name, "UColorSet"));
    }
    // Packs the parts in the order that getRGB is compared with: rgb(231, 107, 74) is 0xE76B4A.
    // Each part has to be within 0 to 255, or it spills into its neighbour.
    static uint32 rgb(int r, int g, int b) { return uint32(r) << 16 | uint32(g) << 8 | uint32(b); }
    static UColorValue* current(PColorMenuController& menu)
    {
        return static_cast<UColorValue*>(menu.findValue("currentcolor"));
    }
    static uint32 currentRgb(PColorMenuController& menu)
    {
        UColor color;
        current(menu)->getColor(color);
        return color.getRGB();
    }
    // Sends what the menu sends when an entry is chosen. The result tells whether the controller
    // took the tag as its own.
    static bool select(PColorMenuController& menu, int32 tag, int32 index = -1)
    {
        FMessage message("MenuSelect");
        message.setInt("Tag", tag);
        message.setInt("Index", index);
        return menu.notify(message);
    }

    PaletteProject first;
    PaletteProject second;
};

TEST_F(ColorControllerTest, StartUpMakesThreeDefaultPalettesOfSixteenNamedColours)
{
    const std::vector<uint32> expected = {
        rgb(231, 107, 74),  rgb(239, 148, 82),  rgb(247, 181, 90),  rgb(255, 247, 107),
        rgb(173, 214, 107), rgb(132, 198, 107), rgb(74, 173, 107),  rgb(74, 181, 173),
        rgb(74, 181, 231),  rgb(90, 132, 189),  rgb(99, 99, 165),   rgb(99, 74, 140),
        rgb(140, 82, 140),  rgb(173, 90, 148),  rgb(231, 107, 148), rgb(231, 107, 115)};
    for (const char8* name : {"Event Colors", "Score Colors", "Symbol Colors"})
    {
        UColorSet* palette = pooled(name);
        ASSERT_NE(palette, nullptr) << name;
        EXPECT_EQ(paletteText(palette->getName()), name);
        EXPECT_EQ(paletteColors(palette), expected) << name;
        EXPECT_TRUE(palette->isFixedSize()) << name;
        // The names count from 1 while the indices count from 0, so index 15 is "Color 16".
        for (int32 i = 0; i < 16; ++i)
            EXPECT_EQ(paletteText(palette->getColorName(i)), "Color " + std::to_string(i + 1));
    }
    // A palette the pool already holds (read from the defaults file) stays.
    pooled("Score Colors")->setColor(0, UColor(uint32(0x123456)));
    // A second start-up must not overwrite the changed colour; if it did, a user's stored defaults
    // would be lost at the next start.
    PColorController::startUp();
    EXPECT_EQ(pooled("Score Colors")->getColor(0).getRGB(), 0x123456u);
    // The symbol colours take no project argument: the controller hands out the pool's own object,
    // not a copy.
    EXPECT_EQ(PColorController::instance().getSymbolColors(), pooled("Symbol Colors"));
}

// The thirty colours are five runs of six shades. Within a run the full colour is at offset 3 and
// the palest at offset 5, so for the family starting at 12 they are colours 15 and 17.
TEST_F(ColorControllerTest, TheStandardColoursAreThirtyFixedShadesInFiveFamilies)
{
    UColorSet* standard = PColorController::instance().getStandardColors();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard, PColorController::instance().getStandardColors()) << "built once";
    EXPECT_TRUE(standard->isFixedSize());
    const std::vector<uint32> colors = paletteColors(standard);
    ASSERT_EQ(colors.size(), 30u);
    // Each family from its darkest to its palest shade.
    struct Family
    {
        int32 first;
        uint32 darkest;
        uint32 full;
        uint32 palest;
    };
    for (const Family& f : {Family{0, rgb(90, 90, 0), rgb(255, 255, 0), rgb(255, 255, 200)},
                            Family{6, rgb(0, 90, 0), rgb(0, 255, 0), rgb(200, 255, 200)},
                            Family{12, rgb(90, 0, 0), rgb(255, 0, 0), rgb(255, 200, 200)},
                            Family{18, rgb(90, 0, 90), rgb(255, 0, 255), rgb(255, 200, 255)},
                            Family{24, rgb(0, 0, 90), rgb(0, 0, 255), rgb(200, 200, 255)}})
    {
        EXPECT_EQ(colors[size_t(f.first)], f.darkest) << f.first;
        EXPECT_EQ(colors[size_t(f.first + 3)], f.full) << f.first;
        EXPECT_EQ(colors[size_t(f.first + 5)], f.palest) << f.first;
    }
    // Two shades between the checked corners: the second of the first family still darkens the
    // full colour, while the fifth brightens it by raising the channel that was 0 to 100.
    EXPECT_EQ(colors[1], rgb(140, 140, 0));
    EXPECT_EQ(colors[4], rgb(255, 255, 100));
}

TEST_F(ColorControllerTest, AProjectGetsItsOwnCopyOfTheDefaultAtTheFirstRequest)
{
    PColorController& colors = PColorController::instance();
    // Nothing is stored until somebody asks; the request on the next line is what creates the
    // project's copy.
    EXPECT_EQ(first.root->getObject(PColorController::kEventColorsId), nullptr);
    UColorSet* palette = colors.getEventColors(first.root);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(first.root->getObject(PColorController::kEventColorsId, "UColorSet"), palette)
        << "the project holds it";
    EXPECT_EQ(colors.getEventColors(first.root), palette) << "and keeps it";
    EXPECT_NE(palette, pooled("Event Colors"));
    EXPECT_EQ(paletteColors(palette), paletteColors(pooled("Event Colors")));

    // One project's edit reaches neither the defaults nor another project.
    palette->setColor(2, UColor(uint32(0x010203)));
    EXPECT_EQ(pooled("Event Colors")->getColor(2).getRGB(), rgb(247, 181, 90));
    // The second project makes its copy only now, after the first one's edit, so an edit that had
    // leaked into the defaults would show up here.
    EXPECT_EQ(colors.getEventColors(second.root)->getColor(2).getRGB(), rgb(247, 181, 90));
    // Without a project the event colours fall back to the pool's palette itself, so a change to
    // that result would change the defaults. The score colours have no such fallback and give
    // null, which callers have to expect.
    EXPECT_EQ(colors.getEventColors(nullptr), pooled("Event Colors")) << "no project: the default";

    UColorSet* score = colors.getScoreColors(first.root);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(first.root->getObject(PColorController::kScoreColorsId, "UColorSet"), score);
    EXPECT_NE(score, palette);
    EXPECT_EQ(colors.getScoreColors(nullptr), nullptr);
}

TEST_F(ColorControllerTest, TheProjectsPaletteIsSavedWithTheProject)
{
    UColorSet* palette = PColorController::instance().getEventColors(first.root);
    palette->setColor(5, UColor(uint32(0x0A0B0C)));
    palette->setColorName(5, u"Moss");
    // The root's attribute list as the project's binary form keeps it.
    FMemoryStream stream;
    {
        // The flag selects writing here and reading below. The inner block ends this archive's
        // life before the stream is rewound and read.
        FNewArchive archive(&stream, true);
        // The qualified call writes just the root's attribute list, not the whole root with its
        // tree, and the second root reads it back in the same way.
        ASSERT_TRUE(first.root->IDList::writeBinary(archive));
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    ASSERT_TRUE(second.root->IDList::readBinary(archive));
    // Read straight from the root, not through getEventColors: that would make a fresh copy of the
    // defaults if nothing had been restored, and so hide the failure.
    auto* read =
        static_cast<UColorSet*>(second.root->getObject(PColorController::kEventColorsId, "UColorSet"));
    ASSERT_NE(read, nullptr) << "the palette is read back with the project";
    EXPECT_NE(read, palette);
    EXPECT_EQ(read->getColor(5).getRGB(), 0x0A0B0Cu);
    EXPECT_EQ(paletteText(read->getColorName(5)), "Moss");
    EXPECT_EQ(PColorController::instance().getEventColors(second.root), read)
        << "and used as the project's own";
}

// The twenty entries are the default colour, a separator, sixteen colours, a separator and the
// setup entry. Colour i therefore sits at item 2 + i and has tag 2090 + i, while 2089 and 2088 lie
// just below that range and cannot clash with a colour.
TEST_F(ColorControllerTest, TheMenuOfSixteenColoursHasTwentyEntriesWithTheirTagsAndSwatches)
{
    UColorSet* palette = PColorController::instance().getEventColors(first.root);
    PColorMenuController controller(palette);
    auto* value = static_cast<UMenuValue*>(controller.findValue("colorMenu"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(controller.findValue("colorMenu"), value) << "built once";
    EXPECT_EQ(controller.findValue("somethingElse"), nullptr);
    UMenu* menu = value->getMenu();
    ASSERT_EQ(menu->getItemCount(), 20);
    EXPECT_EQ(paletteText(menu->getItem(0)->getTitle()), "Default Color");
    EXPECT_EQ(menu->getItem(0)->getTag(), 2089);
    EXPECT_TRUE(menu->getItem(1)->isSeparator());
    for (int32 i = 0; i < 16; ++i)
    {
        UCommandMenuItem* item = menu->getItem(2 + i);
        EXPECT_EQ(item->getTag(), 2090 + i);
        EXPECT_EQ(paletteText(item->getTitle()), "Color " + std::to_string(i + 1));
        EXPECT_EQ(item->getTarget(), &controller);
        CmObject* icon = item->getIcon();
        ASSERT_TRUE(icon && icon->isA("UBitmap")) << i;
        auto* swatch = static_cast<UBitmap*>(icon);
        EXPECT_EQ(swatch->getWidth(), 15);
        EXPECT_EQ(swatch->getHeight(), 15);
        int32 rowBytes = 0;
        const uint8* pixels = swatch->getPixelMemory(rowBytes);
        ASSERT_NE(pixels, nullptr);
        // The bitmap's bytes are A, R, G, B.
        const uint8* middle = pixels + 7 * rowBytes + 7 * 4;
        // Row 7 and column 7 are the exact centre of a 15 by 15 bitmap. Each pixel takes 4 bytes
        // and byte 0 is alpha, so the colour starts at byte 1.
        EXPECT_EQ(rgb(middle[1], middle[2], middle[3]), palette->getColor(i).getRGB()) << i;
    }
    EXPECT_TRUE(menu->getItem(18)->isSeparator());
    EXPECT_EQ(paletteText(menu->getItem(19)->getTitle()), "Select Colors...");
    EXPECT_EQ(menu->getItem(19)->getTag(), 2088);
}

TEST_F(ColorControllerTest, ChoosingAnEntryAppliesItsColourThroughOneAction)
{
    UColorSet* palette = PColorController::instance().getEventColors(first.root);
    RecordingMenuController controller(palette);
    UColor back;
    ASSERT_NE(UScheme::getDefault(), nullptr);
    UScheme::getDefault()->getColor("eventBack", back);
    EXPECT_EQ(currentRgb(controller), back.getRGB()) << "the current colour starts as the default";

    // The index comes from the tag: 2094 less 2090 gives colour 4. One choice must lead to one
    // action and also update the current colour.
    EXPECT_TRUE(select(controller, 2090 + 4));
    ASSERT_EQ(controller.performed.size(), 1u);
    EXPECT_EQ(controller.performed[0].category, "Color");
    EXPECT_EQ(controller.performed[0].name, "Apply");
    EXPECT_EQ(controller.performed[0].colorSet, palette);
    EXPECT_EQ(controller.performed[0].index, 4);
    EXPECT_EQ(currentRgb(controller), palette->getColor(4).getRGB());

    EXPECT_TRUE(select(controller, 2089));
    ASSERT_EQ(controller.performed.size(), 2u);
    // The default entry has no place in the palette, so the action carries -1, and the current
    // colour returns to the scheme's background for events.
    EXPECT_EQ(controller.performed[1].index, -1);
    EXPECT_EQ(currentRgb(controller), back.getRGB());

    // Tags past the palette's last colour, and others, are not the menu's.
    for (int32 tag : {2090 + 16, 2087, 0})
        EXPECT_FALSE(select(controller, tag)) << tag;
    // The count is unchanged, so a refused tag triggers no action either. Of those tried, 2106 is
    // the first one past the sixteenth colour, whose tag is 2105.
    EXPECT_EQ(controller.performed.size(), 2u);
}

// Uses the plain controller, whose perform is not replaced, so that the action really travels
// through the command manager to a registered handler.
TEST_F(ColorControllerTest, TheApplyActionReachesTheCommandManagersHandlers)
{
    struct ColorHandler : public CmObject
    {
        bool notify(FMessage& message) override
        {
            // The handler agrees to both the question and the command but notes the index only for
            // the command. Counting the question too would put the same choice in the list twice.
            if (!message.isMessage("Interpret") && !message.isMessage("CanInterpret")) return false;
            auto* action = static_cast<GAction*>(message.getObject("Action"));
            if (!action || paletteText(action->getCategory()) != "Color") return false;
            if (message.isMessage("Interpret"))
            {
                int64 index = -99;
                action->getInt("ColorIndex", index);
                indices.push_back(index);
            }
            message.setInt("Answer", 1);
            return true;
        }
        std::vector<int64> indices;
    } handler;
    GCommandManager::instance().addHandler(&handler);
    PColorMenuController controller(PColorController::instance().getEventColors(first.root));
    select(controller, 2095);
    // The handler is a local object, so it has to be taken off the manager's list before the test
    // returns.
    GCommandManager::instance().removeHandler(&handler);
    EXPECT_EQ(handler.indices, std::vector<int64>{5});
}

TEST_F(ColorControllerTest, AChangedPaletteRebuildsTheMenu)
{
    UColorSet* palette = PColorController::instance().getEventColors(first.root);
    PColorMenuController controller(palette);
    // Fetched once and read again after every change, so the rebuild has to refill this very menu;
    // a new menu object would leave the old entries in view here.
    UMenu* menu = static_cast<UMenuValue*>(controller.findValue("colorMenu"))->getMenu();
    palette->setColorName(0, u"Brick");
    EXPECT_EQ(paletteText(menu->getItem(2)->getTitle()), "Brick");
    // The index -1 appends. The new colour has index 16, which gives item 18 and tag 2106, and the
    // separator and setup entry move down to 19 and 20.
    palette->insertColor(u"Sky", UColor(uint32(0x80C0FF)), -1);
    ASSERT_EQ(menu->getItemCount(), 21);
    EXPECT_EQ(menu->getItem(18)->getTag(), 2090 + 16);
    EXPECT_EQ(paletteText(menu->getItem(18)->getTitle()), "Sky");
    EXPECT_EQ(menu->getItem(20)->getTag(), 2088);
}

TEST_F(ColorControllerTest, SelectColorsRunsTheSetupAndReportsOnlyAConfirmedChange)
{
    UColorSet* palette = PColorController::instance().getEventColors(first.root);
    RecordingMenuController controller(palette);
    // Makes colour 3 the current one, so the later checks have a value other than the default. The
    // action this causes is cleared, leaving only those of the setup.
    select(controller, 2093);
    controller.performed.clear();

    // The 7 is the message's Index and must reach the dialog as the colour to open at. It must not
    // become the current colour, which stays at 3.
    EXPECT_TRUE(select(controller, 2088, 7));
    EXPECT_EQ(controller.dialogs, std::vector<int32>{7});
    ASSERT_EQ(controller.performed.size(), 1u);
    EXPECT_EQ(controller.performed[0].name, "Setup Changed");
    EXPECT_EQ(controller.performed[0].colorSet, palette);
    EXPECT_EQ(currentRgb(controller), palette->getColor(3).getRGB()) << "the current colour stays";

    controller.confirm = false;
    // The dialog does run and is noted, but since it is not confirmed no second "Setup Changed"
    // action may follow.
    select(controller, 2088, 1);
    EXPECT_EQ(controller.performed.size(), 1u) << "a cancelled dialog changes nothing";

    // A double click on a palette cell opens the setup at the current colour.
    FMessage cell("ColorCell Selected");
    cell.setInt("Dbl Click", 1);
    EXPECT_TRUE(controller.notify(cell));
    EXPECT_EQ(controller.dialogs.back(), 3);
}

TEST_F(ColorControllerTest, AClickOnAPaletteCellPicksTheCurrentColourFromThePopup)
{
    UColorSet* palette = PColorController::instance().getEventColors(first.root);
    RecordingMenuController controller(palette);
    select(controller, 2090 + 5);
    // Starts at -2 so that a runner that never ran can be told from a popup that opened without a
    // selection, which would report -1.
    int32 cellsWidth = 0, highlightedAtOpen = -2;
    // The runner plays the user while the popup is open. It writes to local variables by
    // reference, so it has to be replaced before the test returns.
    UPopupSelector::setRunner(
        [&](UPopupSelector& selector, UPopupSelectorWindow&)
        {
            cellsWidth = static_cast<UColorSetView&>(selector).getCellsRect().getWidth();
            int32 first = -1, second = -1;
            selector.getSelection(first, second);
            highlightedAtOpen = first;
            // Cell 0 is the default colour, so cells run one ahead of the palette: colour 5 opens
            // highlighted at cell 6, and choosing cell 10 picks colour 9.
            selector.setHighlight(10, 0, true); // cell 10: colour 9
            return true;
        });
    FMessage cell("ColorCell Selected");
    cell.setObject("where", new UPoint(100, 100), 1);
    EXPECT_TRUE(controller.notify(cell));
    EXPECT_EQ(highlightedAtOpen, 6) << "the current colour's cell (index + 1)";
    EXPECT_EQ(cellsWidth, 17 * 21) << "the default cell and 16 colours, 21 wide";
    EXPECT_EQ(currentRgb(controller), palette->getColor(9).getRGB());

    UPopupSelector::setRunner([](UPopupSelector&, UPopupSelectorWindow&) { return false; });
    FMessage dismissed("ColorCell Selected");
    controller.notify(dismissed);
    EXPECT_EQ(currentRgb(controller), palette->getColor(9).getRGB()) << "nothing picked: unchanged";
    UPopupSelector::setRunner(nullptr);
    // The one recorded action comes from the menu choice at the start of the test; neither the
    // pick nor the dismissed popup adds another.
    EXPECT_EQ(controller.performed.size(), 1u) << "picking a cell applies nothing by itself";
}

TEST_F(ColorControllerTest, TheSetupDialogRunsOnThePaletteAndItsStandardColours)
{
    UColorSet* palette = PColorController::instance().getEventColors(first.root);
    PColorMenuController controller(palette);
    // Supplies a dialog description under the name ColorSetupDialog and has to stay alive while
    // the dialog is built and run.
    QuivraTesting::SkinTemplate skin("ColorSetupDialog", "size='0,0,300,230'");
    int32 runs = 0;
    // Answers the modal dialog with OK at once, so the test does not wait for input. The count
    // shows that the real setup path got as far as running the dialog, exactly once.
    UModalDialog::setRunner(
        [&](UModalDialog&)
        {
            ++runs;
            return UModalDialog::kOkTag;
        });
    select(controller, 2088, 2);
    UModalDialog::setRunner(nullptr);
    EXPECT_EQ(runs, 1);
}

TEST_F(ColorControllerTest, UseDefaultsRefillsThePaletteAndAsDefaultStoresACopy)
{
    UColorSet* palette = PColorController::instance().getEventColors(first.root);
    palette->setColor(0, UColor(uint32(0x111111)));
    palette->setColorName(0, u"Mine");
    // Makes the palette differ from the defaults in size as well as in colour and name, so the
    // refill has to bring back the sixteenth colour too, not just overwrite the first fifteen.
    palette->removeColor(15);
    auto* setup = new PEventColorSetupController(PColorController::instance().getStandardColors(), palette);
    UColorSet* edited = setup->getEditedPalette();
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->countColors(), 15);

    UValue* useDefaults = setup->findValue("useDefaults");
    ASSERT_NE(useDefaults, nullptr);
    // Setting the value to 1 stands for a press of the button.
    useDefaults->editValue(1);
    EXPECT_EQ(paletteColors(edited), paletteColors(pooled("Event Colors")));
    EXPECT_EQ(paletteText(edited->getColorName(0)), "Color 1");
    EXPECT_EQ(paletteText(edited->getColorName(15)), "Color 16");

    edited->setColor(1, UColor(uint32(0x222222)));
    UValue* asDefault = setup->findValue("asDefault");
    ASSERT_NE(asDefault, nullptr);
    asDefault->editValue(1);
    // Fetched again because storing may have put a new object in the pool; a pointer taken earlier
    // could be out of date.
    UColorSet* defaults = pooled("Event Colors");
    ASSERT_NE(defaults, nullptr);
    EXPECT_NE(defaults, edited) << "a copy";
    EXPECT_EQ(defaults->getColor(1).getRGB(), 0x222222u);
    edited->setColor(1, UColor(uint32(0x333333)));
    EXPECT_EQ(defaults->getColor(1).getRGB(), 0x222222u) << "later edits stay in the dialog";
    // The second project has not asked for its colours before, so its copy is made from the
    // default just stored. A project that already has its own palette would keep that.
    EXPECT_EQ(PColorController::instance().getEventColors(second.root)->getColor(1).getRGB(), 0x222222u)
        << "a new project starts from the new default";
    setup->releaseRef();
}

// There is a single menu for all projects. Asking for it with another root keeps the menu and its
// controller but switches the palette behind them, so whoever shows the menu has to ask for the
// right project first.
TEST_F(ColorControllerTest, TheOneColourMenuFollowsTheProjectItIsAskedFor)
{
    PColorController& colors = PColorController::instance();
    UMenuValue* menu = colors.getColorMenu(first.root);
    ASSERT_NE(menu, nullptr);
    PColorMenuController* controller = colors.getMenuController();
    EXPECT_EQ(controller->getColorSet(), colors.getEventColors(first.root));
    // Changes the second project's palette while the menu still shows the first one's, so the new
    // name can appear only through the switch on the next line.
    colors.getEventColors(second.root)->setColorName(0, u"Second");
    EXPECT_EQ(colors.getColorMenu(second.root), menu) << "the same menu";
    EXPECT_EQ(colors.getMenuController(), controller);
    EXPECT_EQ(controller->getColorSet(), colors.getEventColors(second.root));
    EXPECT_EQ(paletteText(menu->getMenu()->getItem(2)->getTitle()), "Second");
}

} // namespace
