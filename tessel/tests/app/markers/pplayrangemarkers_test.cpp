// The marker track accessor over a real arranger track and its play-order
// engine, as the transport device uses it, and the play-order controller
// that hands it to the transport device.

#include "app/markers/pmarkertrackaccessor.h"
#include "app/playorder/pplayordercontroller.h"
#include "base/object/finitializer.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/tplayorderengine.h"
#include "gui/application/gdocument.h"
#include "gui/controller/ucontroller.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/commands/minsertcommand.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double kNone = NAN;

// An arranger track in the active project with the ranges A at 2 s, B at
// 4 s and C at 8 s (one second each), on a transport device that is the
// program's.
class ArrangerMarkersTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        ActivatedDeviceTest::SetUp();
        FInitializer::runAll();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        root = new MRoot(&document);
        MProject::instance()->addRoot(root);
        MProject::instance()->activateRoot(root);
        // The device locates within the project.
        root->setProjectLength(600.0);
        track = newArrangerTrack();
        a = addRange(track, u"A", 2.0);
        b = addRange(track, u"B", 4.0);
        c = addRange(track, u"C", 8.0);
    }

    void TearDown() override
    {
        TEternalToProjectTransformer::instance().setActive(nullptr);
        device->setMarkerTrack(nullptr);
        TransportDevice::setInstance(previousDevice);
        MProject::instance()->removeRoot(root);
        root->clearUpdateQueue();
        root->releaseRef();
        for (MPlayRangeTrackEvent* made : tracks)
            made->releaseRef();
        ActivatedDeviceTest::TearDown();
    }

    // In the project's track list, or beside it (a project has one arranger
    // track); the fixture keeps a reference of its own.
    MPlayRangeTrackEvent* newArrangerTrack(bool inProject = true)
    {
        auto* made = new MPlayRangeTrackEvent(root, MPlayRangeTrackEvent::trackName());
        made->setDomain(TTimeDomain::secondsDomain);
        tracks.push_back(made);
        if (!inProject) return made;
        made->addRef();
        auto* insert = new MInsertCommand(made, root->getChildNode());
        MCommand::execute(insert, u"Add Track", root);
        insert->releaseRef();
        return made;
    }

    static MPlayRangeEvent* addRange(MPlayRangeTrackEvent* into, const char16* name, double start)
    {
        auto* range = new MPlayRangeEvent;
        range->setName(name);
        range->setStart(start);
        range->setLength(1.0);
        MAccessor* accessor = into->getChildNode()->createAccessor(MAccessor::kWrite);
        accessor->insert(range);
        accessor->release();
        return range;
    }

    void setChain(const std::vector<std::pair<MPlayRangeEvent*, int32>>& items)
    {
        MPlayOrderList* chain = track->getActiveChain();
        chain->removeAll();
        for (const auto& [range, repeats] : items)
            chain->append(new MPlayRangeListItem(range, repeats));
    }

    static void runIdle() { UController::instance().idle(); }

    void setLocators(double left, double right)
    {
        transport->setLocators(seconds(left), seconds(right));
        step();
    }

    // What the transport device's marker track finds from `from`; NaN for
    // none, and then the position must not have moved.
    static double find(Veltraxon::IMarkerTrack& markers, int32 direction, double from)
    {
        double position = from;
        if (markers.findMarker(direction, position) != 1)
        {
            EXPECT_EQ(position, from) << "a failed search moved the position";
            return kNone;
        }
        return position;
    }

    Veltraxon::IMarkerTrack* installed() const { return device->getMarkerTrack(); }
    // The accessor the transport device holds, or null.
    PMarkerTrackAccessor* installedAccessor() const
    {
        CmObject* object = CmObject::castFromUnknown(installed(), "PMarkerTrackAccessor");
        return static_cast<PMarkerTrackAccessor*>(object);
    }

    TransportDevice* previousDevice = nullptr;
    GDocument document;
    MRoot* root = nullptr;
    MPlayRangeTrackEvent* track = nullptr;
    std::vector<MPlayRangeTrackEvent*> tracks;
    MPlayRangeEvent* a = nullptr;
    MPlayRangeEvent* b = nullptr;
    MPlayRangeEvent* c = nullptr;
};

// An IMarkerTrack that only counts its references.
class CountedMarkerTrack : public Veltraxon::IMarkerTrack
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override
    {
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override { return static_cast<uint32>(--references); }
    int32 getMarkerCount() override { return 0; }
    void addMarker(double, int32) override {}
    int32 getMarkerPosition(int32, double&) override { return 0; }
    int32 findMarker(int32, double&) override { return 0; }
    int32 getCycleMarkerCount() override { return 0; }
    void setCycleMarker(int32, double, double) override {}
    int32 getCycleMarker(int32, double&, double&) override { return 0; }
    int32 hasPositionMarkers() override { return 0; }
    void showMarkerWindow() override {}

    int32 references = 1;
};

} // namespace

TEST_F(ArrangerMarkersTest, TheRangeStartsAndTheLocatorsAreTheMarkersWithoutAnEngine)
{
    auto* accessor = new PMarkerTrackAccessor(track);
    EXPECT_EQ(accessor->getPlayRangeTrack(), track);
    const struct
    {
        double left, right;
        int32 count;
        int32 direction;
        double from, expected;
    } cases[] = {
        {0, 0, 3, 0, 4.0, 8.0}, {0, 0, 3, 1, 4.0, 2.0},   {0, 0, 3, 0, 8.0, kNone}, {3, 6, 5, 0, 4.0, 6.0},
        {3, 6, 5, 1, 4.0, 3.0}, {3, 6, 5, 1, 1.0, kNone}, {3, 6, 5, 0, 9.0, kNone}, {3, 6, 5, 1, 9.0, 8.0},
        {3, 6, 5, 0, 1.0, 2.0}, {7, 7, 3, 0, 4.0, 7.0},   {7, 7, 3, 1, 9.0, 8.0},   {3, 6, 5, 5, 4.0, kNone},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(testing::Message() << each.left << "/" << each.right << " direction " << each.direction
                                        << " from " << each.from);
        setLocators(each.left, each.right);
        ASSERT_DOUBLE_EQ(transport->getLeftLocator().seconds(), each.left);
        EXPECT_EQ(accessor->getMarkerCount(), each.count);
        const double found = find(*accessor, each.direction, each.from);
        if (std::isnan(each.expected))
            EXPECT_TRUE(std::isnan(found)) << found;
        else
            EXPECT_EQ(found, each.expected);
    }
    // A range that moves is found where it is now.
    setLocators(0, 0);
    b->setStart(5.0);
    EXPECT_EQ(find(*accessor, 0, 4.0), 5.0);
    // A copy reads the same track through an adapter of its own.
    auto* copy = static_cast<PMarkerTrackAccessor*>(accessor->clone());
    accessor->release();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPlayRangeTrack(), track);
    EXPECT_EQ(find(*copy, 1, 4.0), 2.0);
    copy->release();
}

// Installed in the transport device, next and previous marker locate to
// the track's markers; numbered and cycle markers find nothing, though the
// project's marker source has them.
TEST_F(ArrangerMarkersTest, TheTransportDeviceLocatesToTheTracksMarkersOnly)
{
    markers.markers = {{1, 5.0}, {2, 9.0}};
    markers.cycles = {{10.0, 12.0}};
    auto* accessor = new PMarkerTrackAccessor(track);
    device->setMarkerTrack(accessor);
    accessor->release();
    setLocators(3.0, 6.0);

    device->locate(4.0);
    step();
    value("gotoNextMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 6.0);
    value("gotoNextMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 8.0);
    value("gotoPrevMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 6.0);

    device->setCycle(0.0, 1.0);
    device->locate(8.0);
    step();
    EXPECT_TRUE(command("To Marker 2"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 8.0);
    EXPECT_TRUE(command("To Cycle Marker 1"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 8.0);
    EXPECT_TRUE(command("Recall Cycle Marker 1"));
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), 0.0);
}

// While the track's engine plays the chain, next and previous step through
// the chain (the locators are no markers then); while it loops a cued range,
// they cue the neighbouring range. An engine that plays another track, or
// none, leaves the range starts and locators.
TEST_F(ArrangerMarkersTest, ThePlayingEngineJumpsThroughTheChainOrBetweenTheRanges)
{
    // Steps: 0 A, 1 and 2 C, 3 B.
    setChain({{a, 1}, {c, 2}, {b, 1}});
    setLocators(3.0, 6.0);
    auto* accessor = new PMarkerTrackAccessor(track);
    track->enableEngine(true);
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    engine->jumpToStep(0, true);
    step();
    ASSERT_EQ(engine->getMode(), TPlayOrderEngine::kModeChain);

    const struct
    {
        int32 current;
        int32 direction;
        int32 step;
        double start;
    } chainCases[] = {
        {0, 0, 1, 8.0}, {1, 0, 2, 8.0}, {2, 0, 3, 4.0}, {3, 0, 0, 2.0}, // the last wraps to the first
        {3, 1, 2, 8.0}, {1, 1, 0, 2.0}, {0, 1, 0, 2.0},                 // the first stays
    };
    for (const auto& each : chainCases)
    {
        SCOPED_TRACE(testing::Message() << "step " << each.current << " direction " << each.direction);
        engine->jumpToStep(each.current, true);
        step();
        ASSERT_EQ(engine->getCurrentStep(), each.current);
        // The position is not what decides.
        EXPECT_EQ(find(*accessor, each.direction, 100.0), each.start);
        EXPECT_EQ(engine->getCurrentStep(), each.step);
        step();
        EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), each.start) << "the jump is immediate";
    }

    // Through the transport device, from the chain's last step.
    device->setMarkerTrack(accessor);
    engine->jumpToStep(3, true);
    step();
    value("gotoNextMarker").setValueAndUpdate(1);
    step();
    EXPECT_EQ(engine->getCurrentStep(), 0);
    EXPECT_DOUBLE_EQ(device->getPosition(), 2.0);

    // A cued range: the neighbouring ranges by their starts.
    engine->cueEvent(1, true);
    step();
    ASSERT_EQ(engine->getMode(), TPlayOrderEngine::kModeRange);
    EXPECT_EQ(find(*accessor, 0, 4.0), 8.0);
    EXPECT_EQ(engine->getCurrentEvent(), 2);
    EXPECT_EQ(find(*accessor, 1, 4.0), 2.0);
    EXPECT_EQ(engine->getCurrentEvent(), 0);
    EXPECT_TRUE(std::isnan(find(*accessor, 0, 8.0)));
    EXPECT_EQ(engine->getCurrentEvent(), 0) << "no range after the last: no cue";

    // An accessor over another arranger track: the engine is not its own.
    MPlayRangeTrackEvent* other = newArrangerTrack(false);
    addRange(other, u"A", 2.0);
    auto* otherAccessor = new PMarkerTrackAccessor(other);
    EXPECT_EQ(find(*otherAccessor, 0, 4.0), 6.0);
    EXPECT_EQ(engine->getCurrentEvent(), 0);
    otherAccessor->release();

    // Play order off: the range starts and the locators again.
    track->enableEngine(false);
    step();
    ASSERT_EQ(track->getEngine(), nullptr);
    EXPECT_EQ(find(*accessor, 0, 4.0), 6.0);
    EXPECT_EQ(find(*accessor, 1, 4.0), 3.0);
    device->setMarkerTrack(nullptr);
    accessor->release();
}

// An empty chain gives the engine no step to jump to.
TEST_F(ArrangerMarkersTest, AnEmptyChainFindsNoStep)
{
    setChain({{a, 1}});
    track->enableEngine(true);
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    engine->jumpToStep(0, true);
    step();
    ASSERT_EQ(engine->getMode(), TPlayOrderEngine::kModeChain);
    setChain({});
    runIdle();
    ASSERT_EQ(engine->getMode(), TPlayOrderEngine::kModeChain);
    auto* accessor = new PMarkerTrackAccessor(track);
    EXPECT_TRUE(std::isnan(find(*accessor, 0, 4.0)));
    EXPECT_TRUE(std::isnan(find(*accessor, 1, 4.0)));
    EXPECT_EQ(engine->getCurrentStep(), 0);
    accessor->release();
}

// Each change of the controller's track takes its own accessor from the
// transport device and hands it a new one over an arranger track; the
// controller keeps its accessor, and its end takes it away.
TEST_F(ArrangerMarkersTest, TheControllerHandsTheTransportANewAccessorOnEveryTrackChange)
{
    CountedMarkerTrack foreign;
    device->setMarkerTrack(&foreign);
    ASSERT_EQ(foreign.references, 2);

    auto* controller = new PPlayOrderController(track);
    EXPECT_EQ(foreign.references, 1) << "the marker track held before is released";
    PMarkerTrackAccessor* first = installedAccessor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPlayRangeTrack(), track);
    EXPECT_EQ(first->addRef(), 3u) << "the device's reference and the controller's";
    // Kept alive here to see what the device does with it.

    controller->setTrack(track);
    EXPECT_EQ(installedAccessor(), first) << "the same track changes nothing";

    MPlayRangeTrackEvent* other = newArrangerTrack(false);
    addRange(other, u"X", 1.0);
    controller->setTrack(other);
    EXPECT_EQ(first->release(), 0u) << "both let go of the accessor over the old track";
    PMarkerTrackAccessor* second = installedAccessor();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getPlayRangeTrack(), other);
    EXPECT_EQ(controller->getTrack(), other);
    double position = 0.0;
    EXPECT_EQ(installed()->findMarker(0, position), 1);
    EXPECT_EQ(position, 1.0) << "the new track's markers";

    // A marker track someone else installed stays when the controller's
    // track changes to one that is no arranger track, and to none.
    device->setMarkerTrack(&foreign);
    auto* plain = new MPlayRangeEvent;
    controller->setTrack(plain);
    EXPECT_EQ(installed(), &foreign);
    controller->setTrack(nullptr);
    EXPECT_EQ(installed(), &foreign);
    EXPECT_EQ(plain->releaseRef(), 0) << "the controller let go of the track it held";
    device->setMarkerTrack(nullptr);
    EXPECT_EQ(foreign.references, 1);

    controller->setTrack(track);
    ASSERT_NE(installedAccessor(), nullptr);
    controller->releaseRef();
    EXPECT_EQ(installed(), nullptr) << "the controller's end takes its accessor away";
}

// Two project windows, each with its controller: the marker track is the
// active project's, whichever window was made last, and the end of one
// window's controller leaves the other's marker track in place.
TEST_F(ArrangerMarkersTest, EachWindowsControllerOwnsItsOwnMarkerTrack)
{
    MPlayRangeTrackEvent* other = newArrangerTrack(false);
    addRange(other, u"X", 1.0);
    auto* mine = new PPlayOrderController(track);
    auto* theirs = new PPlayOrderController(other);
    ASSERT_NE(installedAccessor(), nullptr);
    EXPECT_EQ(installedAccessor()->getPlayRangeTrack(), other) << "the window made last offers its markers";

    // Coming back to the first window's project.
    mine->claimMarkerTrack();
    ASSERT_NE(installedAccessor(), nullptr);
    EXPECT_EQ(installedAccessor()->getPlayRangeTrack(), track);
    PMarkerTrackAccessor* held = installedAccessor();
    mine->claimMarkerTrack();
    EXPECT_EQ(installedAccessor(), held) << "claimed again, nothing changes";
    // A second window of the same project claims nothing from the first.
    auto* twin = new PPlayOrderController(track);
    twin->claimMarkerTrack();
    mine->claimMarkerTrack();
    twin->claimMarkerTrack();
    ASSERT_NE(installedAccessor(), nullptr);
    EXPECT_EQ(installedAccessor()->getPlayRangeTrack(), track);
    twin->releaseRef();

    // The other window closes: the marker track stays the first one's.
    mine->claimMarkerTrack();
    held = installedAccessor();
    theirs->releaseRef();
    ASSERT_EQ(installedAccessor(), held);
    ASSERT_NE(held, nullptr);
    double position = 0.0;
    EXPECT_EQ(installed()->findMarker(0, position), 1);
    EXPECT_EQ(position, 2.0) << "the first project's markers";
    mine->releaseRef();
    EXPECT_EQ(installed(), nullptr);
}

// Without a transport device the controller keeps its track and hands
// nothing over.
TEST_F(ArrangerMarkersTest, WithoutATransportDeviceNothingIsHandedOver)
{
    TransportDevice::setInstance(nullptr);
    auto* controller = new PPlayOrderController(track);
    EXPECT_EQ(controller->getTrack(), track);
    EXPECT_EQ(installed(), nullptr);
    controller->releaseRef();
    TransportDevice::setInstance(device);
}
