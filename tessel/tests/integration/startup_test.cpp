// The program's start-up connects the layers: after the start-up records ran
// as the program runs them, what the model does reaches the transport device
// the user works with. The active project's length bounds the device's time
// displays, and the device's marker navigation finds the project's markers.

#include "base/components/fcomponentregistry.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"
#include "model/access/maccessor.h"
#include "model/markers/mmarkerevent.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/root/mroottransport.h"
#include "model/tracks/mtrackevent.h"
#include "tessel/tests/transport/transportfixture.h"
#include "transport/time/ttime.h"
#include "transport/transport/imarkersource.h"
#include "transportdevices/transportdevice.h"
#include "transportdevices/transportroottransport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

// Milliseconds that run a second a call, so that a wait for the transport's
// commands gives up at once: nobody ticks while the test waits.
int64 hastyMilliseconds()
{
    static std::atomic<int64> now{0};
    return now += 1000;
}

// The node takes over the caller's reference.
bool insertInto(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
    if (!accessor) return false;
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// A project as the program makes one: with its track list (no document here).
MRoot* newProject()
{
    return new MRoot(static_cast<GDocument*>(nullptr));
}

// The start-up once per process, then the transport device of the program,
// activated on a global transport that ticks when the test says.
class ProgramStartUp : public TransportTesting::ManualTransportTest
{
protected:
    void SetUp() override
    {
        FPreInitializer::runAll();
        FInitializer::runAll();
        TransportTesting::ManualTransportTest::SetUp();
        TGTransport::setMillisecondClock(&hastyMilliseconds);
        TransportDevice::setActivationTimer(&timer);
        device = TransportDevice::getInstance();
        ASSERT_NE(device, nullptr);
        device->activatePorts();

        root = newProject();
        ASSERT_TRUE(MProject::instance()->addRoot(root));
        ASSERT_TRUE(MProject::instance()->activateRoot(root));
    }

    void TearDown() override
    {
        if (root)
        {
            MProject::instance()->removeRoot(root);
            root->releaseRef();
        }
        if (device) device->deactivatePorts();
        TransportDevice::setActivationTimer(nullptr);
        TGTransport::setMillisecondClock(nullptr);
        TransportTesting::ManualTransportTest::TearDown();
    }

    double maxTime() const
    {
        TTime limit;
        device->getTimeValue().getMaxTime(limit);
        return limit.seconds();
    }

    // A track of the project with a node of its own.
    MDataNode* addTrack()
    {
        auto* node = new MListNode(u"Track");
        auto* track = new MTrackEvent(node, nullptr);
        node->releaseRef();
        MDataNode* tracks = root->getChildNode();
        EXPECT_TRUE(tracks && tracks->insertEvent(track));
        return node;
    }

    MMarkerEvent* addMarker(MDataNode* node, int32 id, double seconds)
    {
        auto* marker = new MMarkerEvent;
        marker->setID(id);
        marker->setStart(seconds);
        EXPECT_TRUE(insertInto(node, marker));
        return marker;
    }

    // A tick, then an idle pass of the GUI.
    void step()
    {
        tick();
        UController::instance().idle();
    }

    void press(const char8* name)
    {
        UValue* value = device->findValueByPath(name);
        ASSERT_NE(value, nullptr) << name;
        value->setValueAndUpdate(1);
    }

    TransportDevice* device = nullptr;
    MRoot* root = nullptr;
};

} // namespace

TEST_F(ProgramStartUp, TheModelTalksToTheTransportDeviceThroughItsSeam)
{
    EXPECT_EQ(&MRootTransport::get(), &TransportRootTransport::instance());
}

TEST_F(ProgramStartUp, TheArrangerTrackClassIsKnownToTheProgram)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry, nullptr);
    CmObject* track = registry->createComponent(static_cast<CmObject*>(root), "Track Class", "Arranger");
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->isA("MPlayRangeTrackEvent"));
    track->releaseRef();
}

TEST_F(ProgramStartUp, TheActiveProjectsLengthBoundsTheTransportDevicesTime)
{
    root->setLength(432.0);
    EXPECT_DOUBLE_EQ(maxTime(), 432.0);
    root->setLength(75.0);
    EXPECT_DOUBLE_EQ(maxTime(), 75.0);

    // A project made current hands its own length over.
    MRoot* other = newProject();
    other->setLength(900.0);
    ASSERT_TRUE(MProject::instance()->addRoot(other));
    ASSERT_TRUE(MProject::instance()->activateRoot(other));
    EXPECT_DOUBLE_EQ(maxTime(), 900.0);
    // The inactive one no longer moves the bound.
    root->setLength(60.0);
    EXPECT_DOUBLE_EQ(maxTime(), 900.0);
    ASSERT_TRUE(MProject::instance()->activateRoot(root));
    EXPECT_DOUBLE_EQ(maxTime(), 60.0);
    MProject::instance()->removeRoot(other);
    other->releaseRef();
}

TEST_F(ProgramStartUp, MarkerNavigationFindsTheMarkersAddedToTheProject)
{
    // Locating is bounded by the project's length.
    root->setLength(600.0);
    MDataNode* markers = addTrack();
    addMarker(markers, 1, 4.0);
    addMarker(markers, 2, 9.0);
    ASSERT_NE(device->getMarkerSource(), nullptr);

    double at = 5.0;
    EXPECT_TRUE(device->getMarkerSource()->findMarker(0, at));
    EXPECT_DOUBLE_EQ(at, 9.0);
    device->locate(5.0);
    step();
    EXPECT_DOUBLE_EQ(device->getPosition(), 5.0);
    press("gotoNextMarker");
    EXPECT_DOUBLE_EQ(device->getPosition(), 9.0);
    press("gotoPrevMarker");
    EXPECT_DOUBLE_EQ(device->getPosition(), 4.0);
    // A marker added later is found as well; marker buttons go by number.
    addMarker(markers, 3, 6.5);
    press("gotoNextMarker");
    EXPECT_DOUBLE_EQ(device->getPosition(), 6.5);
    press("markerButton2");
    EXPECT_DOUBLE_EQ(device->getPosition(), 9.0);

    // Once the project is no longer current its markers are not navigated.
    MProject::instance()->removeRoot(root);
    EXPECT_EQ(device->getMarkerSource(), nullptr);
    root->releaseRef();
    root = nullptr;
}
