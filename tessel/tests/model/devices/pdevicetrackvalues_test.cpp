// The on/off values a device offers the track that owns it: selection and
// record enable, found by tag and bound to the device.

#include "model/devices/nodes/pdevice.h"

#include <gtest/gtest.h>

TEST(PDeviceTrackValues, SelectionAndRecordEnableAreOnOffValuesOfTheDevice)
{
    auto* device = new PDevice("TrackValues");
    const int32 parameters = device->countParameters();
    for (int32 tag : {PDevice::kSelectionTag, PDevice::kRecordEnableTag})
    {
        UValue* value = device->getParameterByTag(tag);
        ASSERT_NE(value, nullptr) << tag;
        EXPECT_EQ(device->getParameterByTag(tag), value) << "the same value each time";
        EXPECT_EQ(value->getOwner(), device);
        EXPECT_EQ(value->getTag(), tag);
        EXPECT_EQ(value->getValueKind(), 1);
        EXPECT_EQ(value->getMin(), 0);
        EXPECT_EQ(value->getMax(), 1);
        value->setValueAndUpdate(1);
        EXPECT_EQ(device->getParameterValue(tag), 1);
    }
    EXPECT_NE(device->getParameterByTag(PDevice::kSelectionTag),
              device->getParameterByTag(PDevice::kRecordEnableTag));
    EXPECT_EQ(device->countParameters(), parameters) << "not listed among the parameters";
    EXPECT_EQ(device->getParameterByTag(4001), nullptr);
    device->releaseRef();
}
