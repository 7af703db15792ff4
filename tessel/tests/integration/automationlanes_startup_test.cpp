// After the start-up records ran, automation lanes in the track list get
// their own factory, and device tracks show their first lane in the lane
// view.

#include "app/devicetracks/pdevicetrackcontroller.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "model/automation/mautomationnode.h"
#include "model/project/editunitfactory.h"

#include <gtest/gtest.h>

TEST(AutomationLanesStartUp, LanesHaveTheirFactoryAndDeviceTracksTheLaneView)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    auto* lane = new MAutomationTrackEvent;
    CmObject* factory =
        FComponentRegistry::instance()->createComponentByClass(lane, EditUnitFactory::kCategory);
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(factory->isA("AutoTrackEditUnitFactory"));
    factory->releaseRef();
    lane->releaseRef();

    auto installed = DeviceTrackEditUnitFactory::setAutomationViewMaker(nullptr);
    EXPECT_NE(installed, nullptr) << "the start-up installed the lane view's maker";
    DeviceTrackEditUnitFactory::setAutomationViewMaker(installed);
}
