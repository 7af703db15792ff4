// The RtAudio backend opened for real on ALSA's user-space "null" PCM, named
// as the default device by a configuration of the test's own. Skipped where
// ALSA offers no such device.

#include "platform/audiodriver/audiodriver.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace Platform::Audio
{
namespace
{

class EdriverRtCounter : public BlockCallback
{
public:
    void processBlock(std::int64_t, std::int64_t) override { blocks.fetch_add(1); }
    std::atomic<int> blocks{0};
};

TEST(RtAudioBackend, OpensAndClosesAlsasNullDevice)
{
    QuivraTesting::TempFolder folder("rtaudio");
    ASSERT_TRUE(QuivraTesting::writeFile(folder.get() / "asoundrc", "pcm.!default { type null }\n"));
    std::vector<std::string> names;
    {
        QuivraTesting::ScopedEnvironment environment("ALSA_CONFIG_PATH", folder.at("asoundrc").c_str());
        snd_config_update_free_global();
        auto backend = makeRtAudioBackend();
        names = backend->listDevices();
        if (std::find(names.begin(), names.end(), "ALSA: default") != names.end())
        {
            std::string error;
            Device* device = backend->openDevice("ALSA: default", error);
            ASSERT_NE(device, nullptr) << error;
            EXPECT_GT(device->getBlockSize(), 0);
            EXPECT_GT(device->getSampleRate(), 0.0);
            EXPECT_EQ(device->getPortCount(Direction::kOutput), 2);
            device->setPortActive(Direction::kOutput, 0, true);
            ASSERT_TRUE(device->update());
            EXPECT_NE(device->getPortBuffer(Direction::kOutput, 0), nullptr);
            // The hardware routes nothing by itself.
            EXPECT_FALSE(device->canRoute(0, 0));
            EXPECT_EQ(device->getTimeCodeInput(), nullptr);
            EdriverRtCounter counter;
            ASSERT_TRUE(device->start(&counter));
            for (int i = 0; i < 2000 && counter.blocks.load() < 3; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            device->stop();
            EXPECT_GE(counter.blocks.load(), 3);
            backend->closeDevice(device);
        }
    }
    snd_config_update_free_global();
    if (std::find(names.begin(), names.end(), "ALSA: default") == names.end())
        GTEST_SKIP() << "ALSA offers no null device here";
}

} // namespace
} // namespace Platform::Audio
