// The program's settings page as its skin describes it: the window's own
// switches stay the window's, and every control of the "config" part binds
// to the settings page's controller by name.

#include "tessel/tests/app/settings/configpagetesting.h"

#include "base/files/fnpath.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace
{

using ConfigPageTesting::ConfigPageTest;

// The window's part: its own values, and the settings page as "config".
class ConfigSkinWindow : public UValueContainer
{
public:
    explicit ConfigSkinWindow(CmObject* config) : config(config)
    {
        addBoolValue(nullptr, 0, "showImages");
        addStringValue(nullptr, 0, "projectSettings");
    }
    CmObject* queryValue(const char8* name) override
    {
        return std::string(name ? name : "") == "config" ? config : nullptr;
    }

private:
    CmObject* config;
};

} // namespace

TEST_F(ConfigPageTest, TheProgramsSettingsPageBindsItsControlsToTheControllerByName)
{
    // What the colour cells' start-up record registers.
    UControlClass::registerCreator("colorcell", &UColorCell::createFromDescription);
    make();
    auto* window = new ConfigSkinWindow(controller);
    UIWizard wizard;
    wizard.parseText(ConfigPageTesting::programSkinText().c_str());
    UView* page = wizard.createView("ProjectSettingsPage", window);
    ASSERT_NE(page, nullptr);

    std::set<const UValue*> bound;
    std::function<void(UView*)> walk = [&](UView* view)
    {
        if (auto* control = dynamic_cast<UControl*>(view); control && control->getValue())
            bound.insert(control->getValue());
        for (UView* child : view->subViews())
            walk(child);
    };
    walk(page);
    for (const char8* name :
         {"setProjectDir", "projectDir", "setContentDir", "contentDir", "startupOptions", "ubraDriver",
          "setupUbraDriver", "resetUbraDriver", "ubraOutput", "samplesize", "showTips", "colortheme",
          "colorthemefader", "colorthemesample", "transposeRange", "autoQuantize", "rulerback"})
        EXPECT_TRUE(bound.count(controller->findValue(name))) << name << " has no control on the page";
    for (const char8* name : {"showImages", "projectSettings"})
        EXPECT_TRUE(bound.count(window->findValue(name))) << name << " is the window's";
    page->release();
    window->release();
}

// The program's skin, as the build lays it out beside the program, brings
// the gradient the colour fader reads: wide, and high enough for its row 2.
TEST(ConfigPageProgramSkin, TheColourThemeGradientLoadsWithTheProgramsSkin)
{
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    ASSERT_TRUE(std::filesystem::exists(resources / "skin.xml")) << resources;
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    UIWizard wizard;
    ASSERT_TRUE(wizard.loadSkin(folder));
    folder->release();
    UBitmap* gradient = wizard.peekDescription()->getBitmap(PConfigController::kGradientBitmap, true);
    ASSERT_NE(gradient, nullptr);
    EXPECT_GE(gradient->getWidth(), 2);
    EXPECT_GE(gradient->getHeight(), 3);
}
