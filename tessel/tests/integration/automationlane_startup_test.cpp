// After the start-up records ran, an automation lane gets its own controller
// on first request (not the track header's), holding the lane, and the
// parameter menu of its device.

#include "base/object/finitializer.h"
#include "editors/automation/pautotrackcontroller.h"
#include "model/automation/mautomationnode.h"

#include <gtest/gtest.h>

TEST(AutomationLaneStartUp, LanesGetTheAutomationLaneController)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    auto* lane = new MAutomationTrackEvent;
    CmObject* controller = lane->getController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isA("PAutoTrackController"));
    EXPECT_EQ(static_cast<PAutoTrackController*>(controller)->getAutomationTrackEvent(), lane);
    // Without a node and a device the menu holds only the remove items.
    EXPECT_EQ(static_cast<PAutoTrackController*>(controller)->getParameterMenu()->countEntries(), 0);
    controller->releaseRef();
    EXPECT_EQ(lane->peekController(), nullptr);
    lane->releaseRef();
}
