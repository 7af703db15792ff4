// The desktop finds the window of a model by asking the windows' controllers.

#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/values/fcontroller.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

namespace
{

// Answers "ModelCompare" with a fixed integer.
class ComparingController : public FController
{
public:
    explicit ComparingController(int32 answer) : answer(answer) {}
    bool notify(FMessage& message) override
    {
        // Returning false leaves every other message unhandled, so the answer is given for this
        // question alone.
        if (!message.isMessage("ModelCompare")) return false;
        // The model is noted before answering, which lets the test tell a controller that refused
        // from one that was never asked.
        seen = message.getObject("Model");
        return GCommandManager::answer(message, answer);
    }
    int32 answer;
    CmObject* seen = nullptr;
};

TEST(DesktopModels, OnlyAnAnswerOfOneClaimsTheModel)
{
    CmObject model;
    struct Case
    {
        int32 answer;
        bool claims;
    };
    // Only 1 itself counts as a claim; a nonzero answer such as 2 or -1 must not be taken for
    // true.
    const Case cases[] = {{1, true}, {2, false}, {-1, false}, {0, false}};
    for (const Case& c : cases)
    {
        UDesktop desktop;
        auto* window = new UWindow(URect(0, 0, 100, 100), 0, u"w");
        auto* controller = new ComparingController(c.answer);
        window->setController(static_cast<CmObject*>(controller));
        UDesktop::addWindow(window, 4);
        EXPECT_EQ(UDesktop::findWindowForModel("UWindow", &model) == window, c.claims) << c.answer;
        EXPECT_EQ(controller->seen, &model);
        // The window is closed before the controller's last reference goes, so that no open window
        // is left pointing at a destroyed controller.
        UDesktop::closeAll();
        controller->releaseRef();
    }
}

TEST(DesktopModels, AWindowThatHoldsTheModelNeedsNoController)
{
    UDesktop desktop;
    CmObject model, other;
    auto* window = new UWindow(URect(0, 0, 100, 100), 0, u"w");
    window->setModel(&model);
    UDesktop::addWindow(window, 4);
    EXPECT_EQ(UDesktop::findWindowForModel("UWindow", &model), window);
    EXPECT_EQ(UDesktop::findWindowForModel("UWindow", &other), nullptr);
    // The class name filters as well: the window holds the model but is no UDocWindow, so it is
    // passed over.
    EXPECT_EQ(UDesktop::findWindowForModel("UDocWindow", &model), nullptr);
    // The model is a local declared after the desktop and dies first, so the window that refers to
    // it is closed while it still exists.
    UDesktop::closeAll();
}

} // namespace
