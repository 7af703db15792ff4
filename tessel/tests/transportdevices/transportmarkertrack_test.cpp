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
    explicit MarkerTrackDouble(std::vector<double> times) : times(std::move(times)) {}

    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override
    {
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override { return static_cast<uint32>(--references); }
    int32 getMarkerCount() override { return static_cast<int32>(times.size()); }
    void addMarker(double, int32) override {}
    int32 getMarkerPosition(int32, double&) override { return 0; }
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
    int32 getCycleMarkerCount() override { return 0; }
    void setCycleMarker(int32, double, double) override {}
    int32 getCycleMarker(int32, double&, double&) override { return 0; }
    int32 hasPositionMarkers() override { return 0; }
    void showMarkerWindow() override {}

    std::vector<double> times;
    int32 references = 1;
    int32 searches = 0;
};

class TransportMarkerTrackTest : public ActivatedDeviceTest
{
};

} // namespace

TEST_F(TransportMarkerTrackTest, NextAndPreviousComeFromTheMarkerTrackWhileOneIsSet)
{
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
    EXPECT_EQ(first.searches, 2);

    // A new track releases the one before.
    device->setMarkerTrack(&second);
    EXPECT_EQ(first.references, 1);
    EXPECT_EQ(second.references, 2);
    value("gotoNextMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 7.0);

    // Numbered markers still come from the project's markers.
    value("markerButton3").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 9.0);

    // None: the project's markers again.
    device->setMarkerTrack(nullptr);
    EXPECT_EQ(second.references, 1);
    device->locate(5.0);
    step();
    value("gotoNextMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 9.0);
}
