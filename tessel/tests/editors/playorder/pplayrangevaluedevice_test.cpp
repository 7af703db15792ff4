// The arranger track's remote values: proxies of the track controller's
// values in the controller's table order, on the global device and on each
// project's, following the track out of its project and back.

#include "playordertesting.h"

#include "base/actions/gactionprocessor.h"
#include "base/values/uvalueproxy.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "editors/playorder/pplayrangevaluedevice.h"
#include "gui/values/uvaluecontainer.h"
#include "model/commands/minsertcommand.h"

#include <gtest/gtest.h>

using namespace PlayOrderTesting;

namespace
{

using C = PPlayRangeTrackController;

// Ranges A, B, C and the chain A twice, B, C.
class PlayRangeDeviceTest : public ArrangerFixture
{
protected:
    // No controller is made here, so each test can choose whether its device exists before the
    // controller or after it.
    void SetUp() override
    {
        ArrangerFixture::SetUp();
        a = addRange(u"A", 0.0, 4.0);
        b = addRange(u"B", 10.0, 2.0);
        c = addRange(u"C", 20.0, 4.0);
        setChain({{a, 2}, {b, 1}, {c, 1}});
    }

    // The caller gets a reference of its own and must release it; the tests rely on that to decide
    // when the controller goes. Null when the track's controller is of another class.
    C* makeController()
    {
        CmObject* made = track->getController();
        return made && made->isA("PPlayRangeTrackController") ? static_cast<C*>(made) : nullptr;
    }

    // A remote button press: on, then off again.
    static void press(UValue* button)
    {
        // Both edits reach the target through the proxy, but only the first may count. In the last
        // test two presses take the chain from off to step 0 and then to step 2; an off edit that
        // also stepped would go further.
        button->editValue(1);
        button->editValue(0);
    }

    int32 currentStep() const
    {
        TPlayOrderTrackEngine* engine = track->getEngine();
        return engine ? engine->getCurrentStep() : -1;
    }

    MPlayRangeEvent* a = nullptr;
    MPlayRangeEvent* b = nullptr;
    MPlayRangeEvent* c = nullptr;
};

} // namespace

TEST_F(PlayRangeDeviceTest, TwentyProxiesInTableOrderAndNothingElse)
{
    PPlayRangeValueDevice device(root);
    UValueContainer* values = device.getValues();
    // Compared with the controller's own table, so a value added there needs a proxy here too.
    ASSERT_EQ(values->countValues(), C::kRemoteValueCount);
    for (int32 i = 0; i < C::kRemoteValueCount; ++i)
    {
        EXPECT_STREQ(values->getNameAt(i), C::kRemoteValues[i].name);
        UValue* proxy = values->getValueAt(i);
        ASSERT_TRUE(proxy->isA("UValueProxy")) << C::kRemoteValues[i].name;
        // The lookup by path must give the very proxy held at that index, not a second one.
        EXPECT_EQ(device.findValueByPath(C::kRemoteValues[i].name), proxy);
    }
    EXPECT_EQ(device.findValueByPath("playordergridmenu"), nullptr);
    EXPECT_EQ(device.findValueByPath("playordermuscialstop"), nullptr);
    EXPECT_EQ(device.findValueByPath("unknown"), nullptr);
}

TEST_F(PlayRangeDeviceTest, TheProjectsDeviceFollowsItsTracksControllerMadeBeforeOrAfter)
{
    auto* before = new PPlayRangeValueDevice(root);
    C* controller = makeController();
    ASSERT_NE(controller, nullptr);
    auto* after = new PPlayRangeValueDevice(root);
    // The first device had no controller to point at when it was made and must have been connected
    // later; the second finds one ready.
    for (PPlayRangeValueDevice* device : {before, after})
    {
        auto* proxy = static_cast<UValueProxy*>(device->findValue("playorderactivate"));
        EXPECT_EQ(proxy->getTarget(), controller->getValue("playorderactivate"));
    }
    after->releaseRef();
    // The last reference but the track's own: the controller goes, and its
    // proxies point at nothing.
    controller->releaseRef();
    // peekController only looks and makes nothing, so null shows that the controller is really
    // gone.
    EXPECT_EQ(track->peekController(), nullptr);
    EXPECT_EQ(static_cast<UValueProxy*>(before->findValue("name"))->getTarget(), nullptr);
    before->releaseRef();
}

TEST_F(PlayRangeDeviceTest, TheGlobalNextItemStepsTheActiveProjectsChainUntilTheTrackLeaves)
{
    // Shared by the whole process and not owned by the test, hence no release at the end.
    PPlayRangeValueDevice* global = PPlayRangeValueDevice::getGlobal();
    ASSERT_NE(global, nullptr) << "made at start-up";
    C* controller = makeController();
    ASSERT_NE(controller, nullptr);
    UValue* next = global->findValueByPath("playordernextitem");
    ASSERT_NE(next, nullptr);
    press(next);
    ASSERT_NE(track->getEngine(), nullptr) << "the first press switches play order on";
    EXPECT_EQ(currentStep(), 0);
    // A takes steps 0 and 1, so the next item, B, begins at step 2.
    press(next);
    EXPECT_EQ(currentStep(), 2);

    // Removed through a command on the root, so that the undo below can bring the same track back.
    auto* remove = new MRemoveCommand(track, root->getChildNode());
    ASSERT_TRUE(MCommand::execute(remove, u"Delete", root));
    remove->releaseRef();
    EXPECT_EQ(static_cast<UValueProxy*>(next)->getTarget(), nullptr);
    // The proxy has no target now; the press must pass without effect and without making an
    // engine.
    press(next);
    EXPECT_EQ(track->getEngine(), nullptr) << "nothing reaches the removed track";

    root->getActionHistory()->undo();
    // The test has held the controller throughout, so the proxy must point at this same one again.
    EXPECT_EQ(static_cast<UValueProxy*>(next)->getTarget(), controller->getValue("playordernextitem"));
    ASSERT_NE(track->getEngine(), nullptr) << "play order came back with the track";
    // The step play order comes back at is read, not assumed, and the chain itself works out where
    // one item further lies.
    const int32 at = currentStep();
    press(next);
    EXPECT_EQ(currentStep(), track->getActiveChain()->offsetStep(at, 1, 0));
    controller->releaseRef();
}
