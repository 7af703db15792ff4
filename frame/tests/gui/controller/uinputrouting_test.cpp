// The view layer's questions about input reach the framework's answers,
// installed when the library loads; without answers input reaches its window.

#include "base/object/fseam.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/iinputhooks.h"
#include "gui/controller/uinputrouting.h"

#include <gtest/gtest.h>

namespace
{

// Counts the keys it is shown, taking each key press and declining each release, so that the two
// results of a dispatch can be told apart. It lives on the stack: addRef and release return a
// constant and never delete it, which leaves its lifetime to the test.
class InputRoutingHook : public IKeyboardHook
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool onKeyDown(const UKeyCode&) override
    {
        ++downs;
        return true;
    }
    bool onKeyUp(const UKeyCode&) override
    {
        ++ups;
        return false;
    }
    int downs = 0;
    int ups = 0;
};

} // namespace

TEST(UInputRouting, TheFrameworksAnswersAreInstalledWhenTheLibraryLoads)
{
    const FSeam* seam = FSeam::find("UInputRouting::install");
    ASSERT_NE(seam, nullptr);
    EXPECT_TRUE(seam->isInstalled());
    EXPECT_STREQ(seam->getLayer(), "frame_gui");

    // A hook added through the routing is the framework's: the platform
    // controller's dispatch asks it, and the routing's dispatch does too.
    InputRoutingHook hook;
    UInputRouting::addKeyboardHook(&hook);
    const UKeyCode key{};
    EXPECT_TRUE(UPlatformController::dispatchKeyToHooks(key, true));
    // The hook is asked, as ups shows below, but onKeyUp returns false and the dispatch passes
    // that on.
    EXPECT_FALSE(UInputRouting::dispatchKeyToHooks(key, false));
    EXPECT_EQ(hook.downs, 1);
    EXPECT_EQ(hook.ups, 1);
    // Removal through the routing must reach the framework's list as well: the next dispatch finds
    // no taker and downs stays at 1.
    UInputRouting::removeKeyboardHook(&hook);
    EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(key, true));
    EXPECT_EQ(hook.downs, 1);
    EXPECT_FALSE(UInputRouting::takeKey(nullptr)) << "no window takes nothing";
}

TEST(UInputRouting, WithoutAnswersNoHookSeesAKeyAndAPressIsNoDoubleClick)
{
    // Installing an empty set of routes returns the set in use. It has to be put back at the end,
    // because the rest of the program relies on it.
    const UInputRouting::Routes before = UInputRouting::install({});
    const FSeam* seam = FSeam::find("UInputRouting::install");
    ASSERT_NE(seam, nullptr);
    EXPECT_FALSE(seam->isInstalled());

    InputRoutingHook hook;
    // With no route to carry it, the hook is dropped here, so even the framework's own dispatch
    // cannot find it.
    UInputRouting::addKeyboardHook(&hook);
    const UKeyCode key{};
    EXPECT_FALSE(UInputRouting::dispatchKeyToHooks(key, true));
    EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(key, true)) << "the hook never reached the framework";
    EXPECT_EQ(hook.downs, 0);
    EXPECT_FALSE(UInputRouting::handleNavigationKey(key, nullptr));
    EXPECT_FALSE(UInputRouting::isDoubleClick());
    EXPECT_FALSE(UInputRouting::takeMouseDown(nullptr));
    // These calls have no result to check; without routes they simply have to return, null windows
    // included.
    UInputRouting::windowClosed(0, nullptr);
    UInputRouting::enterExclusiveWindow(nullptr);
    UInputRouting::leaveExclusiveWindow(nullptr);
    UInputRouting::removeKeyboardHook(&hook);

    UInputRouting::install(before);
    EXPECT_TRUE(seam->isInstalled());
}
