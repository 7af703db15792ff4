// The "Automation Panel" window: "Open Panel" opens it once through its
// window factory, the factory knows it by the recorder, the open state follows
// the window, and its buttons run the automation commands by name.

#include "base/values/uvalue.h"
#include "editors/automation/pautomationpanel.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uwindowmanager.h"
#include "model/automation/pautomationcommandhandler.h"
#include "model/root/mproject.h"
#include "tessel/tests/editors/automation/automationlanetesting.h"
#include "testsupport/skintemplate.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"

using namespace AutomationLaneTesting;
using Veltraxon::String;

namespace
{

class AutomationPanelTest : public AutomationLaneTest
{
protected:
    void SetUp() override
    {
        AutomationLaneTest::SetUp();
        MProject::instance()->setActiveRoot(root);
        PAutomationPanelFactory::startUp();
    }
    void TearDown() override
    {
        // The factory is a singleton, so a panel left open would carry over into the next test. It
        // closes first, while the active root and the lane fixture are still in place.
        if (UWindow* open = PAutomationPanelFactory::instance().getOpenWindow()) open->close();
        MProject::instance()->setActiveRoot(nullptr);
        AutomationLaneTest::TearDown();
    }
    // Wraps the name in an action of the automation category and hands it to the handler inside an
    // "Interpret" message. The handler's answer comes back unchanged, 1 when "Open Panel" is
    // carried out.
    int32 run(const char8* name)
    {
        auto* action = new GAction(PAutomationCommandHandler::kCategory, name);
        FMessage message("Interpret");
        message.setObject("Action", action, 1);
        return PAutomationCommandHandler::instance().handleCommand(message);
    }
    static String textOf(UValue* value)
    {
        String text;
        value->toString(text);
        return text;
    }

    // As a member, the template exists before SetUp starts the factory and lasts until TearDown
    // has closed the window. The controller is later asked for values by these same element names.
    QuivraTesting::SkinTemplate panel{PAutomationPanelController::kTemplate, "size='0,0,240,60'",
                                      "<text name='writeMode' size='8,8,120,16'/>"
                                      "<button name='Preview Mode' title='Preview' size='8,30,110,18'/>"};
};

TEST_F(AutomationPanelTest, OpenPanelOpensOneWindowThatTheFactoryKnowsByTheRecorder)
{
    PAutomationPanelFactory& factory = PAutomationPanelFactory::instance();
    // Held by reference through the whole test, so this one value must go 0, 1, 0, 1 as the window
    // opens, closes and opens again.
    UValue& open = PAutomationCommandHandler::instance().getPanelOpenState();
    ASSERT_NE(UWindowManager::instance(), nullptr);
    EXPECT_EQ(UWindowManager::instance()->findFactory("Automation Panel"), &factory);
    EXPECT_EQ(open.getValue(), 0);

    EXPECT_EQ(run("Open Panel"), 1);
    UWindow* window = factory.getOpenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(open.getValue(), 1);
    EXPECT_TRUE(factory.ownsWindow(window));
    auto* other = new UWindow(URect(0, 0, 100, 100), u"other");
    EXPECT_FALSE(factory.ownsWindow(other));
    other->releaseRef();

    run("Open Panel");
    EXPECT_EQ(factory.getOpenWindow(), window) << "the open panel comes to the front";

    window->close();
    EXPECT_EQ(factory.getOpenWindow(), nullptr);
    EXPECT_EQ(open.getValue(), 0);
    run("Open Panel");
    EXPECT_NE(factory.getOpenWindow(), nullptr);
    EXPECT_EQ(open.getValue(), 1);
}

TEST_F(AutomationPanelTest, ItsButtonsRunTheCommandsByName)
{
    run("Open Panel");
    UWindow* window = PAutomationPanelFactory::instance().getOpenWindow();
    ASSERT_NE(window, nullptr);
    auto* controller = static_cast<PAutomationPanelController*>(window->getController());
    ASSERT_NE(controller, nullptr);
    MAutomationRecorder& recorder = MAutomationRecorder::instance();

    UValue* preview = controller->findValue("Preview Mode");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(controller->findValue("Preview Mode"), preview);
    // One press and release of a button. The mode is still on after the edit to 0, so the release
    // does not switch it back.
    preview->editValue(1);
    preview->editValue(0);
    EXPECT_TRUE(recorder.isPreviewMode());

    UValue* mode = controller->findValue("writeMode");
    EXPECT_EQ(std::u16string(textOf(mode).text16()), u"Touch");
    // No element of the template has this name, yet the controller finds a value for it. The edit
    // to 1 alone moves the mode from Touch to Latch, and the text value fetched earlier shows the
    // change without a new lookup.
    controller->findValue("Next Automation Mode")->editValue(1);
    EXPECT_EQ(recorder.getWriteMode(), MAutomationRecorder::kLatch);
    EXPECT_EQ(std::u16string(textOf(mode).text16()), u"Latch");

    EXPECT_EQ(controller->findValue("Frobnicate"), nullptr) << "no such command";
}

} // namespace
