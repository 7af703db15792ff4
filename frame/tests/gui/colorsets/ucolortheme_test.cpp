// Colour themes: the item colour rule, tinted bitmaps following their item,
// themes saved and restored per skin, the dependents' order, the presets and
// the menu.

#include "gui/colorsets/ucolortheme.h"

#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "gui/colorsets/ucolorthemebitmap.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/fskinmanager.h"
#include "gui/skin/uiwizard.h"

#include "frame/tests/gui/skin/skintesting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

namespace ColorThemeTests
{

// Each test starts from a manager without themes or dependents, and leaves
// the application scheme's colours and the settings group as it found them.
class ColorThemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first, so that a theme or dependent left by an earlier test cannot take part in
        // this one.
        manager().resetForTesting();
        scheme = UScheme::getDefault();
        // The colours are copied because applying a theme writes into the application scheme,
        // which outlives the test. TearDown needs the old values to put back.
        for (int32 i = 0; i < UScheme::kColorCount; ++i)
            savedColors.push_back(scheme->getColor(i));
    }
    void TearDown() override
    {
        manager().resetForTesting();
        // A theme is stored in the group made of UColorTheme, a backslash and the theme's name. A
        // test that has a theme of another name saved must add its group here, or the stored state
        // would be found by later tests.
        for (const char8* group :
             {"UColorTheme\\UColorTheme", "UColorTheme\\A", "UColorTheme\\B", "UColorTheme\\Skin"})
            FDefaultPool::instance()->removeDefaults(group);
        // The colours go back by the same route that changed them: a theme with one item for each
        // scheme colour, applied to the scheme. This theme is local and unknown to the manager, so
        // the manager neither keeps nor saves it.
        UColorTheme restore(u"restore");
        for (int32 i = 0; i < UScheme::kColorCount; ++i)
        {
            // The id is built from the scheme's own colour name, since an item whose name differs
            // even in case does not reach the scheme.
            std::string id = std::string("scheme.") + UScheme::colorName(i);
            restore.findItem(id.c_str(), true)->setColor(savedColors[size_t(i)]);
        }
        if (UScheme* app = UScheme::getApplicationScheme()) app->applyColorTheme(restore);
    }
    static UColorThemeManager& manager() { return UColorThemeManager::instance(); }

    UScheme* scheme = nullptr;
    std::vector<UColor> savedColors;
};

// A recording dependent.
struct Listener : IColorThemeDependent
{
    // Listeners can share one log, and the order of its entries is then the order in which they
    // were called. The log is held by reference and must outlive them.
    Listener(std::vector<std::string>& log, const char* name) : log(log), name(name) {}
    void themeChanged(UColorTheme*, UColorThemeItem* item) override
    {
        // A change of one item gives "a:i", the listener's name and the item's id. A change of the
        // whole theme comes with a null item and gives just "a".
        log.push_back(name + (item ? std::string(":") + item->getId().text8() : std::string()));
    }
    std::vector<std::string>& log;
    std::string name;
};

// A 32-bit picture of premultiplied ARGB pixels in one row.
UDIBitmap* picture(const std::vector<uint32>& pixels)
{
    // One row, so the pixels can be written one after another without regard to the length of a
    // row. The caller gets the new bitmap and has to release it.
    auto* bitmap = new UDIBitmap(UPoint(int32(pixels.size()), 1), 32);
    auto* row = reinterpret_cast<uint32*>(bitmap->getPixels());
    for (size_t i = 0; i < pixels.size(); ++i)
        row[i] = pixels[i];
    return bitmap;
}

uint32 tintedPixel(UColorThemeBitmap& bitmap, int32 x)
{
    // Filled in by the call and then not needed: the pictures here have a single row, so x alone
    // finds the pixel.
    int32 rowBytes = 0;
    return reinterpret_cast<const uint32*>(bitmap.getDelegate()->getPixelMemory(rowBytes))[x];
}

TEST(UColorThemeItem, ChannelsBecomeBytesByTruncationWithinBounds)
{
    // A channel is held between 0 and 1, multiplied by 255 and cut off, not rounded: 0.5 gives
    // 127.5 and becomes 127, and 0.999 gives 254.7 and becomes 254. Values outside the range end
    // at 0 or 255.
    struct Case
    {
        float channel;
        uint8 byte;
    } cases[] = {{-0.2f, 0}, {0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {1.5f, 255}, {0.999f, 254}};
    for (const Case& c : cases)
        EXPECT_EQ(UColorThemeItem::toByte(c.channel), c.byte) << c.channel;
    UColorThemeItem item("x");
    item.setChannels(1.5f, -0.2f, 0.5f);
    // 1.5 is held to FF, -0.2 to 00, and 0.5 is cut off to 7F.
    EXPECT_EQ(item.getColor().getRGB(), 0xFF007Fu);
    // getRed returns a 16-bit channel with the byte in its upper half, so FF reads as FF00.
    EXPECT_EQ(item.getColor().getRed(), 0xFF00);
    item.setColor(UColor(0x336699u));
    EXPECT_EQ(item.getColor().getRGB(), 0x336699u);
}

TEST_F(ColorThemeTest, ApplyingColoursTheSchemeOnlyThroughExactSchemeNames)
{
    UColorTheme* theme = manager().getCurrentTheme();
    EXPECT_EQ(theme->getName(), u"UColorTheme");
    theme->findItem("scheme.frame", true)->setChannels(1.5f, -0.2f, 0.5f);
    // Differs from the item above only in case and is set to green. If names were matched without
    // regard to case, it could colour the frame entry too, and the check for 0xFF007F would
    // notice.
    theme->findItem("scheme.Frame", true)->setChannels(0, 1, 0);
    theme->findItem("scheme.nothing", true)->setChannels(0, 1, 0);
    // Read before the theme is applied. No item of this theme is meant for entry 28, so its colour
    // has to come through unchanged.
    const UColor listBack = UScheme::getApplicationScheme()->getColor(28);
    // A null theme stands for the current one, and a null item for the theme as a whole.
    manager().applyTheme(nullptr, nullptr);
    UScheme* app = UScheme::getApplicationScheme();
    EXPECT_EQ(app->getColor(6).getRGB(), 0xFF007Fu);
    EXPECT_EQ(app->getBrush(6).getColor().getRGB(), 0xFF007Fu);
    EXPECT_EQ(app->getColor(28), listBack);
    UColor out;
    // The two ways of asking differ for a missing item: getItemColor reports false, while getColor
    // cannot report anything and gives black.
    EXPECT_FALSE(theme->getItemColor("missing", out));
    EXPECT_EQ(theme->findItem("missing", false), nullptr) << "asking does not create";
    EXPECT_EQ(theme->getColor("missing").getRGB(), 0u);
}

TEST_F(ColorThemeTest, ThemedBitmapsTintTheirGreyPictureAndFollowTheirItem)
{
    UColorTheme* theme = manager().getCurrentTheme();
    theme->findItem("Knobs", true)->setChannels(1.0f, 0.5f, 0.0f);
    // The pixels are premultiplied: opaque white, opaque black, white at alpha 0x80, and fully
    // transparent.
    UDIBitmap* source = picture({0xFFFFFFFFu, 0xFF000000u, 0x80808080u, 0x00000000u});
    auto* first = new UColorThemeBitmap(source, "Knobs");
    auto* second = new UColorThemeBitmap(source, "Knobs");
    // The theme has no Faders item yet. Making the bitmap creates one, and a new item is black.
    auto* other = new UColorThemeBitmap(source, "Faders");
    EXPECT_EQ(tintedPixel(*first, 0), 0xFFFF7F00u) << "white takes the item's colour";
    EXPECT_EQ(tintedPixel(*first, 1), 0xFF000000u) << "black stays black";
    // Without its alpha the pixel is white and takes FF7F00. Multiplied by 0x80 / 0xFF again, FF
    // becomes 80, and 7F becomes 63.75, rounded to 0x40.
    EXPECT_EQ(tintedPixel(*first, 2), 0x80804000u) << "alpha copied, colour premultiplied again";
    EXPECT_EQ(tintedPixel(*first, 3), 0x00000000u);
    EXPECT_EQ(tintedPixel(*other, 0), 0xFF000000u) << "a new item is black";
    EXPECT_EQ(first->getWidth(), 4);

    UColorThemeItem* knobs = theme->findItem("Knobs", true);
    knobs->setChannels(0.0f, 0.0f, 1.0f);
    // Setting the channels alone does not tint anything again. Faders is white from here on, yet
    // its bitmap stays black until a notice reaches it that names its item or the whole theme.
    theme->findItem("Faders", true)->setChannels(1.0f, 1.0f, 1.0f);
    manager().applyTheme(theme, knobs);
    EXPECT_EQ(tintedPixel(*first, 0), 0xFF0000FFu);
    EXPECT_EQ(tintedPixel(*second, 0), 0xFF0000FFu);
    EXPECT_EQ(tintedPixel(*other, 0), 0xFF000000u) << "another item's change leaves it";
    manager().applyTheme(theme, nullptr);
    EXPECT_EQ(tintedPixel(*other, 0), 0xFFFFFFFFu) << "a whole-theme change reaches every bitmap";

    // The three bitmaps are registered with the manager as dependents. Releasing them has to take
    // them off its list, or the next notice would go to objects that no longer exist.
    EXPECT_EQ(manager().countDependents(), 3);
    first->release();
    second->release();
    other->release();
    EXPECT_EQ(manager().countDependents(), 0);
    // The test keeps its own reference to the grey picture until the bitmaps made from it are
    // gone.
    source->release();
}

TEST_F(ColorThemeTest, DependentsHearInKeyOrderThenRegistrationOrder)
{
    std::vector<std::string> log;
    Listener a(log, "a"), b(log, "b"), c(log, "c"), d(log, "d");
    // Smaller keys are called first, whatever the order of registration: d at -1, then b at 0. a
    // and c share key 5, and a registered first, so it comes before c.
    manager().addDependent(&a, 5);
    manager().addDependent(&b, 0);
    manager().addDependent(&c, 5);
    manager().addDependent(&d, -1);
    UColorTheme* theme = manager().getCurrentTheme();
    manager().applyTheme(theme, theme->findItem("i", true));
    EXPECT_EQ(log, (std::vector<std::string>{"d:i", "b:i", "a:i", "c:i"}));
    manager().removeDependent(&a);
    log.clear();
    manager().applyTheme(nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"d", "b", "c"}));
}

FAttributes* storedState(const char8* group)
{
    // A group that does not exist gives null, which the tests take to mean that no theme was
    // stored under that name.
    FDefaults* defaults = FDefaultPool::instance()->getDefaults(group, 0, false);
    if (!defaults) return nullptr;
    return static_cast<FAttributes*>(defaults->getObject("State", "FAttributes"));
}

TEST_F(ColorThemeTest, EachSkinHasItsThemeSavedBeforeTheNextIsLoaded)
{
    manager().selectTheme(nullptr);
    EXPECT_EQ(manager().getCurrentTheme()->getName(), u"UColorTheme");
    manager().selectTheme(u"A");
    manager().getCurrentTheme()->findItem("scheme.frame", true)->setChannels(0.25f, 0.5f, 1.0f);
    manager().getCurrentTheme()->findItem("Knobs", true)->setChannels(1.0f, 0.0f, 0.0f);
    // Selecting B is what saves A. The test never saves A itself, so the state read below can only
    // come from this switch.
    manager().selectTheme(u"B");
    EXPECT_EQ(manager().getCurrentTheme()->getName(), u"B");

    FAttributes* state = storedState("UColorTheme\\A");
    ASSERT_NE(state, nullptr) << "the old theme is saved under its own group";
    ASSERT_EQ(state->getListCount("Items"), 2);
    // The list has a read position of its own, which nextObject moves on. Rewinding makes the read
    // start at the first item.
    state->rewindList("Items");
    FAttributes* first = state->nextObject("Items");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->getStringPtr("id"), "scheme.frame");
    double green = 0;
    // The channel is stored as a number and not as a colour byte. A byte would come back as 127 /
    // 255, which is not 0.5.
    EXPECT_TRUE(first->getFloat("green", green));
    EXPECT_DOUBLE_EQ(green, 0.5);
    // nextObject hands over a reference that the caller has to release.
    first->release();
    // Puts the read position back to the start after the one read above.
    state->rewindList("Items");

    // The stored state, not the theme in memory, is what comes back.
    manager().removeTheme(manager().findTheme(u"A", false));
    manager().selectTheme(u"A");
    UColorTheme* again = manager().getCurrentTheme();
    ASSERT_EQ(again->countItems(), 2);
    // 0.25 gives 63.75 and is cut off to 3F, 0.5 becomes 7F and 1.0 becomes FF.
    EXPECT_EQ(again->getColor("scheme.frame").getRGB(), 0x3F7FFFu);
    EXPECT_EQ(again->getColor("Knobs").getRGB(), 0xFF0000u);
}

TEST_F(ColorThemeTest, ThemesAreFoundByExactNameAndRemovingTheCurrentOneLeavesNone)
{
    EXPECT_EQ(manager().findTheme(u"Skin", false), nullptr);
    // With true a missing theme is created. The second call has to return the same object, not
    // another theme of the same name.
    UColorTheme* skin = manager().findTheme(u"Skin", true);
    EXPECT_EQ(manager().findTheme(u"Skin", true), skin);
    EXPECT_EQ(manager().findTheme(u"skin", false), nullptr) << "exact case";
    manager().selectTheme(u"Skin");
    EXPECT_EQ(manager().getCurrentTheme(), skin);
    // After this call the skin pointer must not be used again. Removing the current theme also
    // leaves none selected, so the next getCurrentTheme goes back to the default theme.
    manager().removeTheme(skin);
    EXPECT_EQ(manager().findTheme(u"Skin", false), nullptr);
    EXPECT_EQ(manager().getCurrentTheme()->getName(), u"UColorTheme") << "the default theme again";
}

TEST_F(ColorThemeTest, RestoringKeepsItemsTheListDoesNotNameAndSkipsThoseWithoutId)
{
    UColorTheme theme(u"T");
    theme.findItem("kept", true)->setChannels(0.0f, 1.0f, 0.0f);
    theme.findItem("changed", true)->setChannels(0.0f, 0.0f, 0.0f);
    FAttributes list;
    auto* changed = new FAttributes;
    changed->setString("id", "changed");
    changed->setFloat("red", 1.0);
    list.queueObject("Items", changed);
    auto* noId = new FAttributes;
    noId->setFloat("red", 1.0);
    list.queueObject("Items", noId);
    auto* added = new FAttributes;
    added->setString("id", "added");
    // Gives blue only. The channels the entry leaves out are 0 in the new item, hence 0x0000FF.
    added->setFloat("blue", 1.0);
    list.queueObject("Items", added);
    EXPECT_TRUE(theme.restoreAttributes(list));
    // Two items were there and the list has three entries: one changes an item, one is skipped for
    // want of an id, and one is added. That makes three.
    ASSERT_EQ(theme.countItems(), 3);
    EXPECT_EQ(theme.getColor("kept").getRGB(), 0x00FF00u);
    EXPECT_EQ(theme.getColor("changed").getRGB(), 0xFF0000u);
    EXPECT_EQ(theme.getColor("added").getRGB(), 0x0000FFu);
}

TEST_F(ColorThemeTest, TheAutomaticSaverWritesTheCurrentTheme)
{
    manager().getCurrentTheme()->findItem("x", true)->setChannels(1.0f, 1.0f, 1.0f);
    // The function is static and finds the theme through the manager's single instance, so it can
    // be called without an object, as a saver has to be.
    UColorThemeManager::saveCurrentTheme();
    FAttributes* state = storedState("UColorTheme\\UColorTheme");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getListCount("Items"), 1);
}

TEST_F(ColorThemeTest, TheMenuOffersTheEditorAndTheThemesPresetsWhichRestoreAndApply)
{
    UColorTheme* theme = manager().getCurrentTheme();
    theme->findItem("scheme.frame", true)->setChannels(0.0f, 0.0f, 0.0f);
    FPresetList* list = manager().getPresetList(theme);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->getName() == u"UColorThemeColorTheme");
    // The count before adding is the index the new preset will get, and the menu uses that index
    // as the tag. Presets already in the list therefore do not disturb the test.
    const int32 before = list->count();
    // The preset is made from a separate theme, so the current theme stays black until the menu
    // entry is chosen.
    UColorTheme red(u"red");
    red.findItem("scheme.frame", true)->setChannels(1.0f, 0.0f, 0.0f);
    CmObject* data = manager().createPresetObject(&red);
    ASSERT_NE(data, nullptr);
    list->addPreset(data, u"Red Frame", true);
    // Here list serves merely as an object that is not a theme. It has to be turned down with
    // null.
    EXPECT_EQ(manager().createPresetObject(list), nullptr) << "only themes are stored";

    UMenu* menu = manager().buildMenu();
    ASSERT_NE(menu, nullptr);
    UCommandMenuItem* edit = menu->findItem(UColorThemeManager::kEditThemeTag);
    ASSERT_NE(edit, nullptr);
    // The editor entry names the manager as its target, so choosing it sends the command there.
    EXPECT_EQ(edit->getTarget(), &manager());
    ASSERT_NE(menu->findItemByTitle(u"Red Frame"), nullptr);
    menu->release();

    std::vector<std::string> log;
    Listener listener(log, "l");
    manager().addDependent(&listener, 0);
    FMessage select("MenuSelect");
    // Stands for choosing the preset just added. The message is handed to the manager directly,
    // without opening the menu.
    select.setInt("Tag", before);
    EXPECT_TRUE(manager().notify(select));
    // The preset is restored into the current theme object itself, so the pointer taken at the
    // start shows the new colour.
    EXPECT_EQ(theme->getColor("scheme.frame").getRGB(), 0xFF0000u);
    EXPECT_EQ(UScheme::getApplicationScheme()->getColor(6).getRGB(), 0xFF0000u) << "applied";
    // One entry without an item id: choosing a preset is announced once, as a change of the whole
    // theme.
    EXPECT_EQ(log, std::vector<std::string>{"l"});

    FMessage none("MenuSelect");
    // The list holds before + 1 presets, so this tag lies well past its end. The message still
    // counts as handled, and notify returns true. It returns false for a message of another name.
    none.setInt("Tag", before + 50);
    EXPECT_TRUE(manager().notify(none));
    EXPECT_EQ(log.size(), 1u) << "a tag naming no preset does nothing";
    FMessage other("Other");
    EXPECT_FALSE(manager().notify(other));
    // TearDown does not clear the preset list, so the test takes out its own entry.
    list->remove(before);
}

// What the program's start-up installs: every skin load selects the theme
// of the skin's "Skin-Name" and applies it, so the scheme and the skin's
// themed bitmaps carry the stored theme from the start.
TEST(ColorThemeStartUp, LoadingASkinSelectsAndAppliesItsTheme)
{
    // In a child process: the start-up records run there and leave nothing
    // behind for the other tests.
    EXPECT_EXIT(
        {
            FPreInitializer::runAll();
            UScheme::createDefaultSchemes();
            UColorThemeManager& manager = UColorThemeManager::instance();
            manager.resetForTesting();
            UColorTheme stored(u"A");
            stored.findItem("scheme.frame", true)->setChannels(1.0f, 0.0f, 0.0f);
            stored.findItem("Knobs", true)->setChannels(0.0f, 1.0f, 0.0f);
            manager.saveTheme(&stored);

            int failures = 0;
            {
                // Scoped: the child ends in _exit, which removes no folder.
                SkinTesting::SkinFolder a("themeskinA");
                a.picture("grey.png", 2, 1, [](int32, int32) { return 0xFFFFFFFFu; });
                a.description("<bitmap name=\"grey\" path=\"grey.png\"/>\n"
                              "<themebitmap name=\"knob\" path=\"grey\" group=\"Knobs\"/>\n",
                              "<info name=\"Skin-Name\" value=\"A\"/>\n");
                SkinTesting::SkinFolder b("themeskinB");
                b.description("");
                FNPath* first = new FNPath(SkinTesting::wideText(a.root()).c_str(), FPath::kFolder);
                FNPath* second = new FNPath(SkinTesting::wideText(b.root()).c_str(), FPath::kFolder);
                if (!FSkinManager::loadSkin(first, false))
                {
                    // The parent process sees little more than the child's exit code, so the
                    // reason for a failed load is printed to the error output.
                    std::fprintf(stderr, "load: %s\n",
                                 SkinTesting::narrowText(UIWizard::instance()->getLoadMessage()).c_str());
                    // Each check that fails adds a bit of its own to the exit code. A code of 6,
                    // for example, means that the theme name (2) and the scheme colour (4) were
                    // wrong.
                    failures |= 1;
                }
                if (!(manager.getCurrentTheme()->getName() == u"A")) failures |= 2;
                if (UScheme::getApplicationScheme()->getColor(6).getRGB() != 0xFF0000u) failures |= 4;
                UBitmap* knob = UIWizard::instance()->getDescription()->getBitmap("knob", true);
                int32 rowBytes = 0;
                if (!knob || !knob->isA("UColorThemeBitmap") ||
                    (reinterpret_cast<const uint32*>(
                         static_cast<UColorThemeBitmap*>(knob)->getDelegate()->getPixelMemory(rowBytes))[0] &
                     0xFFFFFFu) != 0x00FF00u)
                    failures |= 8;
                manager.getCurrentTheme()->findItem("scheme.frame", true)->setChannels(0.0f, 0.0f, 1.0f);
                if (!FSkinManager::loadSkin(second, false)) failures |= 16;
                if (!(manager.getCurrentTheme()->getName() == u"UColorTheme")) failures |= 32;
                if (!storedState("UColorTheme\\A")) failures |= 64;
                if (!FSkinManager::loadSkin(first, false))
                {
                    // Between the two loads of the first skin its frame item was turned blue in
                    // memory and the second skin was loaded, which saves the theme. The scheme
                    // must therefore show blue after this load, and not the red stored at the
                    // beginning.
                    std::fprintf(stderr, "again: %s\n",
                                 SkinTesting::narrowText(UIWizard::instance()->getLoadMessage()).c_str());
                    failures |= 256;
                }
                if (UScheme::getApplicationScheme()->getColor(6).getRGB() != 0x0000FFu) failures |= 128;
                first->release();
                second->release();
            }
            _exit(failures);
        },
        testing::ExitedWithCode(0), "");
}

// The current theme is written into the settings by their automatic saver,
// before the settings file is written.
TEST(ColorThemeStartUp, TheCurrentThemeIsInTheSettingsWhenTheyAreWritten)
{
    // Runs in a child process because it replaces the pool's file functions and runs the start-up
    // records. Neither change reaches the other tests.
    EXPECT_EXIT(
        {
            FPreInitializer::runAll();
            static bool themeWasThere = false;
            FDefaultPool::setFileFunctions([](const char16*, const char8*, CmObject*) { return true; },
                                           [](const char16*, const char8*, CmObject*)
                                           {
                                               // Looks at the moment the settings would be written.
                                               // A check after save() would also pass if the theme
                                               // were stored too late to be in the file. The flag
                                               // is static, so the lambda can set it without a
                                               // capture.
                                               themeWasThere = storedState("UColorTheme\\Written") != nullptr;
                                               return true;
                                           });
            FDefaultPool* pool = FDefaultPool::instance();
            pool->load();
            pool->restoreAutoSavers();
            UColorThemeManager& manager = UColorThemeManager::instance();
            manager.selectTheme(u"Written");
            manager.getCurrentTheme()->findItem("x", true)->setChannels(1.0f, 0.0f, 0.0f);
            const bool saved = pool->save(true);
            _exit(saved && themeWasThere ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace ColorThemeTests
