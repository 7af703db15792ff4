#include "platform/audiodriver/nulldevice.h"

#include <gtest/gtest.h>

namespace Platform::Audio
{
namespace
{

class EdriverCountingCallback : public BlockCallback
{
public:
    void processBlock(std::int64_t hostTimeNs, std::int64_t samplePosition) override
    {
        hosts.push_back(hostTimeNs);
        positions.push_back(samplePosition);
    }
    std::vector<std::int64_t> hosts;
    std::vector<std::int64_t> positions;
};

TEST(NullDevice, UnpacedBlocksAreContiguousAndMonotonic)
{
    NullBackend backend;
    std::string error;
    auto* device = static_cast<NullDevice*>(backend.openDevice("Null Device", error));
    ASSERT_NE(device, nullptr);
    NullDeviceSettings settings;
    settings.paced = false;
    settings.blockSize = 64;
    device->configure(settings);
    ASSERT_TRUE(device->update());
    EdriverCountingCallback callback;
    callback.hosts.reserve(100000);
    callback.positions.reserve(100000);
    ASSERT_TRUE(device->start(&callback));
    ASSERT_TRUE(device->waitForBlocks(200, 10000));
    device->stop();
    ASSERT_GE(callback.positions.size(), 200u);
    for (std::size_t i = 1; i < callback.positions.size(); ++i)
    {
        EXPECT_EQ(callback.positions[i], callback.positions[i - 1] + 64);
        EXPECT_GT(callback.hosts[i], callback.hosts[i - 1]);
    }
    backend.closeDevice(device);
}

} // namespace
} // namespace Platform::Audio
