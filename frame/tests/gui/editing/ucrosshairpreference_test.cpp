// The cross-hair preference page: its values by control name, revert (whose
// line style lands on the control's range) and apply, the key command with the
// page closed and open, the page built from a small template, the settings
// store and presets, the colour cells and the registration.

#include "gui/editing/ucrosshairpreference.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/colorsets/ucolorselector.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ucontrol.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/graphics/ucolor.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/ucolorvalue.h"
#include "gui/views/uview.h"
#include "testsupport/skintemplate.h"

#include "../windows/windowtesting.h"
#include "crosshairtesting.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using CrossHairTesting::SettingsScope;

uint32 crossHairPrefColorOf(UColorValue* value)
{
    UColor color;
    value->getColor(color);
    return color.getRGB() & 0xFFFFFF;
}

class CrossHairPreferenceTest : public WindowTesting::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowTesting::WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
        UCrossHairCursor::settings() = UCrossHairCursor::Settings();
        preference = new UCrossHairPreference;
    }
    void TearDown() override
    {
        if (preference) preference->releaseRef();
        UModalDialog::setRunner(nullptr);
        UScheme::setCurrent(nullptr);
        WindowTesting::WindowFixture::TearDown();
    }
    void makeAllValues()
    {
        for (const char* name : {"enabled", "maskWidth", "maskColor", "lineColor", "lineStyle"})
            ASSERT_NE(preference->getValue(name), nullptr) << name;
    }
    // The answer of the key command's message, sent as the command manager does.
    int32 command(const char* message, const char* category = UCrossHairPreference::kCommandCategory,
                  const char* name = UCrossHairPreference::kCommandName)
    {
        FMessage m(message);
        m.setObject("Action", new GAction(category, name), 1);
        return GCommandManager::ask(preference, m);
    }

    SettingsScope scope;
    UCrossHairPreference* preference = nullptr;
};

TEST_F(CrossHairPreferenceTest, ValuesComeByControlNameOnFirstRequest)
{
    EXPECT_EQ(preference->peekEnabled(), nullptr);
    UValue* enabled = preference->getValue("enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(preference->getValue("enabled"), enabled) << "made once";
    EXPECT_EQ(enabled->getOwner(), preference) << "bound to the page";
    EXPECT_EQ(enabled->getTag(), 0);
    EXPECT_TRUE(preference->getValue("maskWidth")->isA("CCursorWidthValue"));
    EXPECT_TRUE(preference->getValue("maskColor")->isA("UColorValue"));
    EXPECT_TRUE(preference->getValue("lineColor")->isA("UColorValue"));
    UValue* style = preference->getValue("lineStyle");
    EXPECT_EQ(style->getMin(), 0);
    EXPECT_EQ(style->getMax(), 1);
    EXPECT_EQ(preference->getValue("Enabled"), nullptr) << "names are exact";
    EXPECT_EQ(preference->getValue(nullptr), nullptr);
    EXPECT_TRUE(preference->isSection());
    FString path;
    EXPECT_TRUE(preference->getDefaultsPath(path));
    EXPECT_EQ(std::u16string(path.text16()), u"Cross Hair Cursor");
}

TEST_F(CrossHairPreferenceTest, RevertThenApplyStoresLineStyleOne)
{
    makeAllValues();
    UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
    s.enabled = true;
    s.maskWidth = 3;
    s.lineColor = 0x123456;
    preference->revert();
    EXPECT_EQ(preference->peekEnabled()->getValue(), 0);
    EXPECT_EQ(preference->peekMaskWidth()->getValue(), 2);
    EXPECT_EQ(crossHairPrefColorOf(preference->peekMaskColor()), 0xAAFFAAu);
    EXPECT_EQ(crossHairPrefColorOf(preference->peekLineColor()), 0x000000u);
    EXPECT_EQ(preference->peekLineStyle()->getValue(), 1) << "2 clamped to the control's 0..1";
    EXPECT_TRUE(s.enabled) << "revert touches only the page";
    preference->apply();
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.maskWidth, 2);
    EXPECT_EQ(s.maskColor, 0xAAFFAAu);
    EXPECT_EQ(s.lineColor, 0u);
    EXPECT_EQ(s.lineStyle, 1);
}

TEST_F(CrossHairPreferenceTest, RevertAndApplyTouchOnlyTheValuesThatExist)
{
    UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
    s.maskWidth = 3;
    preference->getValue("enabled")->setValue(1);
    preference->revert();
    EXPECT_EQ(preference->peekMaskWidth(), nullptr);
    preference->apply();
    EXPECT_EQ(s.maskWidth, 3);
    EXPECT_FALSE(s.enabled);
}

TEST_F(CrossHairPreferenceTest, TheKeyCommandTogglesWithThePageClosedAndItsCheckBoxFollows)
{
    struct Case
    {
        const char* message;
        const char* category;
        const char* name;
        int32 answer;
    };
    const Case cases[] = {
        {"CanInterpret", "Preferences", "Tools - Use Cross Hair Cursor", 1},
        {"CanInterpret", "Preference", "Tools - Use Cross Hair Cursor", 0},
        {"CanInterpret", "Preferences", "tools - use cross hair cursor", 0},
        {"Execute", "Preferences", "Tools - Use Cross Hair Cursor", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(command(c.message, c.category, c.name), c.answer)
            << c.message << " " << c.category << c.name;
    EXPECT_FALSE(UCrossHairCursor::isEnabled()) << "asking changes nothing";

    EXPECT_EQ(command("Interpret"), 1);
    EXPECT_TRUE(UCrossHairCursor::isEnabled()) << "the page is closed: no values";
    EXPECT_EQ(preference->peekEnabled(), nullptr);
    UValue* box = preference->getValue("enabled");
    box->setValue(1);
    EXPECT_EQ(command("Interpret"), 1);
    EXPECT_FALSE(UCrossHairCursor::isEnabled());
    EXPECT_EQ(box->getValue(), 0) << "the open page's check box follows";
    EXPECT_EQ(command("Interpret"), 1);
    EXPECT_EQ(box->getValue(), 1);
}

TEST_F(CrossHairPreferenceTest, TheCommandManagerReachesThePage)
{
    EXPECT_TRUE(GCommandManager::instance().isHandler(preference));
    auto* action = new GAction(UCrossHairPreference::kCommandCategory, UCrossHairPreference::kCommandName);
    EXPECT_EQ(GCommandManager::instance().interpret(action), 1);
    action->releaseRef();
    EXPECT_TRUE(UCrossHairCursor::isEnabled());
    preference->releaseRef();
    preference = nullptr;
    EXPECT_FALSE(GCommandManager::instance().isHandler(preference)) << "it leaves when it goes";
}

TEST_F(CrossHairPreferenceTest, ThePageIsBuiltFromTheTemplateWithTheSettings)
{
    QuivraTesting::SkinTemplate page(UCrossHairPreference::kTemplateName, "size='0,0,220,130'",
                                     "<switch name='enabled' title='Show' size='0,0,80,16'/>"
                                     "<slider name='maskWidth' size='0,20,80,16'/>"
                                     "<slider name='maskColor' size='0,40,80,16'/>"
                                     "<slider name='lineColor' size='0,60,80,16'/>"
                                     "<slider name='lineStyle' size='0,80,80,16'/>");
    UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
    s.enabled = true;
    s.maskWidth = 3;
    s.maskColor = 0x102030;
    s.lineColor = 0x405060;
    s.lineStyle = 1;
    UView* view = preference->createView(URect(15, 25, 500, 500));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getFrameRect(), URect(15, 25, 235, 155)) << "at the corner, in its own size";
    ASSERT_NE(preference->peekEnabled(), nullptr) << "the controls asked for their values";
    ASSERT_NE(preference->peekLineStyle(), nullptr);
    EXPECT_EQ(preference->peekEnabled()->getValue(), 1);
    EXPECT_EQ(preference->peekMaskWidth()->getValue(), 3);
    EXPECT_EQ(crossHairPrefColorOf(preference->peekMaskColor()), 0x102030u);
    EXPECT_EQ(crossHairPrefColorOf(preference->peekLineColor()), 0x405060u);
    EXPECT_EQ(preference->peekLineStyle()->getValue(), 1);
    view->releaseRef();
    QuivraTesting::SkinTemplate::remove(UCrossHairPreference::kTemplateName);
    EXPECT_EQ(preference->createView(URect(0, 0, 10, 10)), nullptr) << "no template, no page";
}

TEST_F(CrossHairPreferenceTest, SaveAndLoadGoThroughTheSettingsGroup)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    pool->removeDefaults(UCrossHairCursor::kPreferenceGroup);
    UCrossHairCursor::settings().maskWidth = 1;
    preference->save();
    FDefaults* group = pool->getDefaults(UCrossHairCursor::kPreferenceGroup, 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInt(UCrossHairCursor::kMaskWidthKey), 1);
    group->setInt(UCrossHairCursor::kShowKey, 1);
    group->setInt(UCrossHairCursor::kMaskWidthKey, 3);
    UValue* width = preference->getValue("maskWidth");
    preference->load();
    EXPECT_TRUE(UCrossHairCursor::isEnabled());
    EXPECT_EQ(width->getValue(), 3) << "the page refreshed";
    pool->removeDefaults(UCrossHairCursor::kPreferenceGroup);
}

TEST_F(CrossHairPreferenceTest, PresetsTakeThePagesValuesWhenItHasThem)
{
    UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
    s.maskWidth = 3;
    s.maskColor = 0x010203;
    {
        FAttributes stored;
        ASSERT_TRUE(preference->storeAttributes(stored));
        int32 number = 0;
        EXPECT_TRUE(stored.getInt(UCrossHairCursor::kMaskWidthAttribute, number));
        EXPECT_EQ(number, 3) << "from the settings without a page";
        EXPECT_TRUE(stored.getInt(UCrossHairCursor::kMaskColorAttribute, number));
        EXPECT_EQ(number, 0x010203);
        EXPECT_TRUE(stored.getInt(UCrossHairCursor::kEnabledAttribute, number));
        EXPECT_TRUE(stored.getInt(UCrossHairCursor::kLineStyleAttribute, number));
        EXPECT_TRUE(stored.getInt(UCrossHairCursor::kLineColorAttribute, number));
    }
    preference->getValue("maskWidth")->setValue(1);
    FAttributes stored;
    preference->storeAttributes(stored);
    int32 width = 0;
    stored.getInt(UCrossHairCursor::kMaskWidthAttribute, width);
    EXPECT_EQ(width, 1) << "the page's edit";
    // Restoring writes the settings directly and refreshes the page.
    FAttributes preset;
    preset.setInt(UCrossHairCursor::kEnabledAttribute, 7);
    preset.setInt(UCrossHairCursor::kMaskWidthAttribute, 2);
    preset.setInt(UCrossHairCursor::kLineColorAttribute, 0xFF00FF);
    EXPECT_TRUE(preference->restoreAttributes(preset));
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.maskWidth, 2);
    EXPECT_EQ(s.lineColor, 0xFF00FFu);
    EXPECT_EQ(s.maskColor, 0x010203u) << "absent attributes keep the setting";
    EXPECT_EQ(preference->peekMaskWidth()->getValue(), 2);
}

TEST_F(CrossHairPreferenceTest, AColourCellOpensTheSelectorAndTakesWhatIsConfirmed)
{
    for (bool confirm : {true, false})
    {
        auto* cell = static_cast<UColorValue*>(preference->getValue("maskColor"));
        cell->setColor(UColor(0x336699u));
        UModalDialog::setRunner(
            [confirm](UModalDialog& shown)
            {
                auto* dialog = dynamic_cast<UColorSelectorDialog*>(&shown);
                EXPECT_NE(dialog, nullptr);
                if (!dialog) return 0;
                dialog->getStandardColorValue()->setValue(12); // red
                if (confirm)
                {
                    UControl* ok = dialog->getButton(UColorSelectorDialog::kOkTag);
                    ok->getValue()->setValue(1);
                    ok->getValue()->setValue(0);
                }
                return 0;
            });
        FMessage message("ColorCell Selected");
        message.setObject("ColorCell", cell, 0);
        EXPECT_TRUE(preference->notify(message));
        EXPECT_EQ(crossHairPrefColorOf(cell), confirm ? 0xFF0000u : 0x336699u) << confirm;
    }
    // The cell control of a page sends itself.
    auto* cell = static_cast<UColorValue*>(preference->getValue("lineColor"));
    auto* control = new UColorCell(Veltraxon::Rect(0, 0, 20, 20), cell, 0, 0);
    UModalDialog::setRunner(
        [](UModalDialog& shown)
        {
            if (auto* dialog = dynamic_cast<UColorSelectorDialog*>(&shown))
            {
                dialog->getStandardColorValue()->setValue(12);
                UControl* ok = dialog->getButton(UColorSelectorDialog::kOkTag);
                ok->getValue()->setValue(1);
                ok->getValue()->setValue(0);
            }
            return 0;
        });
    EXPECT_TRUE(control->onMouseDown(Veltraxon::Point(5, 5)));
    EXPECT_EQ(crossHairPrefColorOf(cell), 0xFF0000u) << "a click on the page's cell";
    control->releaseRef();
    FMessage notAColour("ColorCell Selected");
    UValue plain;
    notAColour.setObject("ColorCell", &plain, 0);
    EXPECT_FALSE(preference->notify(notAColour));
}

TEST_F(CrossHairPreferenceTest, RegistrationNeedsAManagerButAlwaysAddsTheCommand)
{
    GCommandManager::instance().removeCommand(UCrossHairPreference::kCommandCategory,
                                              UCrossHairPreference::kCommandName);
    const char16* path[] = {u"Editing", u"Cross Hair Cursor", nullptr};
    GPreferenceManager* previous = GPreferenceManager::instance();
    GPreferenceManager::setInstance(nullptr);
    EXPECT_FALSE(UCrossHairPreference::registerPreference(path));
    EXPECT_NE(GCommandManager::instance().findCommand(UCrossHairPreference::kCommandCategory,
                                                      UCrossHairPreference::kCommandName),
              nullptr);
    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    EXPECT_TRUE(UCrossHairPreference::registerPreference(path));
    CmArray found(0, 4);
    ASSERT_TRUE(manager->collectPreferences(path, found));
    ASSERT_EQ(found.count(), 1);
    EXPECT_TRUE(found.at(0)->isA("UCrossHairPreference"));
    GPreferenceManager::setInstance(previous);
    manager->releaseRef();
}

} // namespace
