/*
 * Checks where the device looks for markers: in the marker track while one is set, otherwise in
 * the project's marker source. The two are given different times, so the position a command
 * reaches shows which one answered. The track double also counts references and queries, which
 * shows that the device holds one reference per track and really asked it. Locates are followed by
 * step() so that the transport has taken the position before the next command searches from it.
 */
#include "transportdevices/transportdevice.h"

#include "transport/transport/imarkertrack.h"
#include "transportdevicetesting.h"

#include <vector>

using namespace TransportDeviceTesting;

namespace
{

// Markers at fixed times; counts its references.
class MarkerTrackDouble : public Veltraxon::IMarkerTrack
{
public:
    // Times must be ascending, because findMarker takes the first match from either end.
    explicit MarkerTrackDouble(std::vector<double> times) : times(std::move(times)) {}

    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override
    {
        return Veltraxon::kNoInterface;
    }
    // The count starts at 1 for the test itself, so 2 means that the device holds one. Reaching 0
    // deletes nothing, as the tests keep these objects on the stack.
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override { return static_cast<uint32>(--references); }
    int32 getMarkerCount() override { return static_cast<int32>(times.size()); }
    void addMarker(double, int32) override {}
    // Numbered markers come from positions, not from times, so a track can have markers to step
    // through and yet answer no number. Numbers start at 1; outside the range the result is 0 and
    // the caller's time is left alone.
    int32 getMarkerPosition(int32 n, double& at) override
    {
        ++numbered;
        if (n < 1 || n > static_cast<int32>(positions.size())) return 0;
        at = positions[static_cast<size_t>(n - 1)];
        return 1;
    }
    // The comparison is strict, so a marker exactly at the given time is passed over. With times 2
    // and 6, searching forward from 5 gives 6, and searching back from 6 gives 2. When nothing is
    // found the time stays as it was.
    int32 findMarker(int32 direction, double& at) override
    {
        ++searches;
        if (direction == 0)
        {
            for (double time : times)
                if (time > at) return at = time, 1;
        }
        else
            for (auto it = times.rbegin(); it != times.rend(); ++it)
                if (*it < at) return at = *it, 1;
        return 0;
    }
    int32 getCycleMarkerCount() override { return static_cast<int32>(cycles.size()); }
    void setCycleMarker(int32, double, double) override {}
    int32 getCycleMarker(int32 n, double& start, double& end) override
    {
        ++cycleReads;
        if (n < 1 || n > getCycleMarkerCount()) return 0;
        start = cycles[static_cast<size_t>(n - 1)].first;
        end = cycles[static_cast<size_t>(n - 1)].second;
        return 1;
    }
    int32 hasPositionMarkers() override { return positions.empty() ? 0 : 1; }
    void showMarkerWindow() override {}

    std::vector<double> times;
    // Numbered markers from 1, and cycle markers from 1.
    std::vector<double> positions;
    std::vector<std::pair<double, double>> cycles;
    int32 references = 1;
    int32 searches = 0;
    int32 numbered = 0;
    int32 cycleReads = 0;
};

class TransportMarkerTrackTest : public ActivatedDeviceTest
{
};

} // namespace

TEST_F(TransportMarkerTrackTest, NextAndPreviousComeFromTheMarkerTrackWhileOneIsSet)
{
    // From 5 the project's next marker would be 9 and the track's is 6, so the two cannot be
    // confused.
    markers.markers = {{1, 4.0}, {3, 9.0}};
    MarkerTrackDouble first({2.0, 6.0});
    MarkerTrackDouble second({7.0});

    device->setMarkerTrack(&first);
    EXPECT_EQ(first.references, 2);
    device->setMarkerTrack(&first);
    EXPECT_EQ(first.references, 2) << "setting the same track again takes no second reference";
    device->locate(5.0);
    step();
    value("gotoNextMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 6.0);
    value("gotoPrevMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 2.0);
    // One search for each of the two buttons; the project's markers would have left this at 0.
    EXPECT_EQ(first.searches, 2);

    // A new track releases the one before.
    device->setMarkerTrack(&second);
    // Back to the test's own reference, so the first track could now be destroyed.
    EXPECT_EQ(first.references, 1);
    EXPECT_EQ(second.references, 2);
    value("gotoNextMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 7.0);

    // Numbered markers come from the track too: one that answers none
    // (as the play-range track's accessor) finds nothing, though the
    // project's markers have a marker 3.
    value("markerButton3").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 7.0);

    // None: the project's markers again.
    device->setMarkerTrack(nullptr);
    // Setting no track also gives the reference back. The next marker after 5 is then the
    // project's 9, as its 4 lies behind.
    EXPECT_EQ(second.references, 1);
    device->locate(5.0);
    step();
    value("gotoNextMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 9.0);
}

TEST_F(TransportMarkerTrackTest, NumberedAndCycleMarkersComeFromTheMarkerTrackWhileOneIsSet)
{
    markers.markers = {{1, 4.0}, {2, 9.0}};
    markers.cycles = {{10.0, 12.0}};
    // It has a time to step to but no numbers and no cycles, so the number and cycle commands get
    // 0 from it.
    MarkerTrackDouble answersNone({2.0});
    MarkerTrackDouble offers({3.0});
    offers.positions = {1.5, 2.5};
    offers.cycles = {{5.0, 6.0}};
    struct Case
    {
        const char* what;
        MarkerTrackDouble* track;
        double toMarker2;
        double toCycle1;
        double recalledLeft;
    };
    const Case cases[] = {
        // The device stays at 8 and the cycle at 0..1 when nothing is found.
        {"a track without numbered or cycle markers", &answersNone, 8.0, 8.0, 0.0},
        {"a track with its own", &offers, 2.5, 5.0, 5.0},
        {"no track: the project's markers", nullptr, 9.0, 10.0, 10.0},
    };
    // The cycle and position are reset for each case, so a result left by the case before cannot
    // pass for a new one.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        device->setMarkerTrack(c.track);
        device->setCycle(0.0, 1.0);
        device->locate(8.0);
        step();
        // The command counts as handled even when the marker does not exist; the position tells
        // whether one was found.
        EXPECT_TRUE(command("To Marker 2"));
        EXPECT_DOUBLE_EQ(device->getPosition(), c.toMarker2);
        device->locate(8.0);
        step();
        EXPECT_TRUE(command("To Cycle Marker 1"));
        EXPECT_DOUBLE_EQ(device->getPosition(), c.toCycle1);
        // Going to a cycle marker moves the position, while recalling it sets the cycle, so the
        // left locator is checked here.
        EXPECT_TRUE(command("Recall Cycle Marker 1"));
        EXPECT_DOUBLE_EQ(device->getCycleLeft(), c.recalledLeft);
    }
    // The counters show that the results came through the track's own methods.
    EXPECT_GT(offers.numbered, 0);
    EXPECT_GT(offers.cycleReads, 0);

    // Playing to the next marker stops at the track's next marker.
    device->setMarkerTrack(&offers);
    // From 1 the next marker is 3, the track's entry in times. The numbered marker at 1.5 is
    // nearer but takes no part in this search.
    device->locate(1.0);
    step();
    EXPECT_TRUE(command("Play to Next Marker"));
    EXPECT_DOUBLE_EQ(transport->getAutoStopTime(), 3.0);
    device->stop();
    step();
    // Both tracks are locals and the device outlives them until TearDown, so it has to drop its
    // reference here.
    device->setMarkerTrack(nullptr);
}
