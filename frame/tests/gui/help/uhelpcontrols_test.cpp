// The help button and the help switch: a press opens the page of their help
// id (the button falls back to its window's), an empty id and a missing
// registry open nothing, and the id becomes the window's.

#include "../windows/windowtesting.h"

#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utextbutton.h"
#include "gui/dialogs/ualert.h"
#include "gui/help/uhelpswitch.h"
#include "gui/help/uonlinehelp.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Counts the pages asked for by the ids the registry resolves: a map whose
// ids all lead to pages of the one section, opened by a program that fails,
// so that showHelp answers what it found without a desktop.
class HelpControlsTest : public WindowTesting::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
        UOnlineHelp::destroy();
    }
    void TearDown() override
    {
        UOnlineHelp::destroy();
        WindowFixture::TearDown();
    }
};

} // namespace

TEST_F(HelpControlsTest, ControlsTakeTheDefaultTitleAndGiveTheirIdToTheWindow)
{
    auto* window = new UWindow(URect(0, 0, 200, 100), u"w");
    auto* button = new UHelpButton(URect(0, 0, 40, 20), 0, nullptr, nullptr, u"mixer");
    auto* helpSwitch = new UHelpSwitch(URect(0, 30, 40, 50), nullptr, u"", nullptr);
    EXPECT_EQ(utf8Of(button->getTitle()), "Help");
    Veltraxon::String switchTitle;
    helpSwitch->getTextValue()->toString(switchTitle);
    EXPECT_EQ(utf8Of(switchTitle), "Help");
    window->addView(button);
    window->addView(helpSwitch);
    window->show(); // attached to a shown window
    EXPECT_EQ(utf8Of(window->getHelpTopic()), "mixer");
    helpSwitch->setHelpId(u"switch page");
    EXPECT_EQ(utf8Of(window->getHelpTopic()), "switch page");
    window->release();
}

// The scheme's help button, as dialogs add it with their topic: titled
// "Help", never with the topic's raw name, and the topic is its own.
TEST_F(HelpControlsTest, TheSchemesHelpButtonIsTitledHelpAndKeepsTheTopicAsItsId)
{
    for (const char16* topic : {u"edit/history", u"preferences"})
    {
        UView* made = UScheme::getDefault()->createControl(UScheme::kHelpButton, URect(0, 0, 60, 20), topic, 0,
                                                           nullptr);
        auto* button = dynamic_cast<UHelpButton*>(made);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(utf8Of(button->getTitle()), "Help");
        EXPECT_EQ(utf8Of(button->getHelpId()), utf8Of(Veltraxon::ConstString(topic)));
        made->release();
    }
}

TEST_F(HelpControlsTest, APressShowsHelpOnlyWithARegistryAndAnId)
{
    auto* window = new UWindow(URect(0, 0, 200, 100), u"w");
    auto* button = new UHelpButton(URect(0, 0, 40, 20), 0, nullptr, u"?", nullptr);
    auto* helpSwitch = new UHelpSwitch(URect(0, 30, 40, 50), u"?", nullptr, nullptr);
    window->addView(button);
    window->addView(helpSwitch);
    // Without a registry nothing happens (and nothing faults).
    button->getValue()->editValue(1);
    helpSwitch->getValue()->editValue(1);

    // With one: Shift, Alt and Ctrl held show the id that was used in an
    // alert, which tells which id the control asked for.
    UOnlineHelp::loadHelpMap();
    ASSERT_NE(UOnlineHelp::instance(), nullptr);
    std::vector<std::string> shown;
    static std::vector<std::string>* seen = nullptr;
    seen = &shown;
    UAlert::Presenter before = UAlert::setPresenter(
        [](const FAlertRequest& request)
        {
            seen->push_back(utf8Of(Veltraxon::ConstString(request.text ? request.text : u"")));
            return 1;
        });
    UController::instance().setModifiers(UController::kShift | UController::kOption | UController::kCommand);
    window->setHelpTopic(u"window page");
    button->getValue()->editValue(0);
    button->getValue()->editValue(1); // no id of its own: the window's
    helpSwitch->getValue()->editValue(0);
    helpSwitch->getValue()->editValue(1); // an empty id: nothing
    button->setHelpId(u"own page");
    button->getValue()->editValue(0);
    button->getValue()->editValue(1);
    UController::instance().setModifiers(0);
    UAlert::setPresenter(before);
    EXPECT_EQ(shown, (std::vector<std::string>{"window page", "own page"}));
    window->release();
}
