// New tracks set to follow the transport's main display take the domain of
// the transport device's time format.

#include "transportdevicetesting.h"

#include "base/settings/fdefaultpool.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transportdevices/maindisplaydomain.h"

using namespace TransportDeviceTesting;

namespace
{

// Puts the test's device, the main display finder and the default time type in place of the global
// ones. All three are shared by the whole process, so TearDown must clear them away for later
// tests.
class MainDisplayDomainTest : public ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so the device is there for as long as it
        // is the global instance.
        ActivatedDeviceTest::SetUp();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        previousFinder = MTrackEvent::setMainDisplayValueFinder(transportMainDisplayValue);
        FDefaultPool::instance()->setInt(MTrackEvent::kSettingsGroup, MTrackEvent::kDefaultTimeTypeKey, 2);
    }
    void TearDown() override
    {
        // The settings group may be missing, and then there is no key to remove.
        if (FDefaults* group = FDefaultPool::instance()->getDefaults(MTrackEvent::kSettingsGroup, 0, false))
            group->removeValue(MTrackEvent::kDefaultTimeTypeKey);
        MTrackEvent::setMainDisplayValueFinder(previousFinder);
        TransportDevice::setInstance(previousDevice);
        ActivatedDeviceTest::TearDown();
    }

    TransportDevice* previousDevice = nullptr;
    MTrackEvent::MainDisplayValueFinder previousFinder = nullptr;
};

TEST_F(MainDisplayDomainTest, NewTracksFollowTheTimeFormatOfTheMainDisplay)
{
    auto& format = static_cast<TTimeDomainValue&>(value("timeFormat"));
    // The finder must answer this very object, or the types set below would never reach the new
    // tracks.
    EXPECT_EQ(transportMainDisplayValue(), &format);
    const struct
    {
        int32 type;
        bool musical;
    } cases[] = {
        {TTimeDomain::kMusical, true}, {TTimeDomain::kSeconds, false}, {TTimeDomain::kSamples, false}};
    for (const auto& item : cases)
    {
        // The type is set before the track asks for its domain, and each round builds a new track,
        // so nothing carries over from the case before.
        format.setType(item.type);
        auto* node = new MPartNode;
        auto* track = new MTrackEvent(node, nullptr);
        node->release();
        MTrackEvent::setEditorTimeDomain(track, nullptr);
        EXPECT_EQ(track->getDomain().isMusical(), item.musical) << item.type;
        track->release();
    }
}

} // namespace
