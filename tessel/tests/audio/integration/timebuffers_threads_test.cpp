// Time buffers kept filled by the real preload and loader threads while the
// null device plays the engine: the audio thread reads every buffer at the
// engine's position each block, without a lock, and every sample it gets is
// the loader's sample for that position. The same holds while the preload
// time and the pre-record time change under the playing engine (each change
// suspends and resumes it) and multiprocessing is switched on and off
// through the audio device's settings.

#include "audio/engine/qebprocessunit.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/components/fsharedlibrary.h"
#include "base/settings/fdefaultpool.h"

#include "integtestrig.h"

#include "../support/rectestdeck.h"

#include <array>
#include <memory>
#include <vector>

namespace
{

constexpr int32 kIntegBufferFrames = 256;
constexpr int32 kIntegBuffers = 8;
constexpr double kIntegRate = 44100.0;

// Reads each time buffer at the block's position on the audio thread and
// counts what came back.
class IntegBufferReaderUnit : public QebProcessUnit
{
public:
    IntegBufferReaderUnit(QebProcessRoot& root, std::vector<QEBTimeBuffer*> buffers)
        : QebProcessUnit(u"time buffer reader"), owner(root), buffers(std::move(buffers)),
          scratch(this->buffers.size() * 2, std::vector<float>(kIntegBufferFrames))
    {
        for (size_t b = 0; b < this->buffers.size(); ++b)
            tables.push_back({scratch[2 * b].data(), scratch[2 * b + 1].data()});
    }

    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess() || !owner.isRunning()) return false;
        const int64 position = owner.getCurrentPosition();
        const int32 frames = blockSize;
        if (frames > kIntegBufferFrames) return false;
        blocks.fetch_add(1, std::memory_order_relaxed);
        const bool counted = position >= countFrom.load(std::memory_order_relaxed);
        for (size_t b = 0; b < buffers.size(); ++b)
        {
            if (!buffers[b]->read(position, position + frames, tables[b].data()))
            {
                if (counted) misses.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (counted) hits.fetch_add(1, std::memory_order_relaxed);
            for (int32 c = 0; c < 2; ++c)
                for (int32 i = 0; i < frames; ++i)
                    if (tables[b][static_cast<size_t>(c)][i] !=
                        integSignal(static_cast<int32>(b), c, position + i))
                        wrong.fetch_add(1, std::memory_order_relaxed);
        }
        return true;
    }

    QebProcessRoot& owner;
    std::vector<QEBTimeBuffer*> buffers;
    std::vector<std::vector<float>> scratch;
    std::vector<std::array<float*, 2>> tables;
    std::atomic<int64> countFrom{INT64_MAX};
    std::atomic<int64> blocks{0};
    std::atomic<int64> hits{0};
    std::atomic<int64> misses{0};
    std::atomic<int64> wrong{0};
};

// The program's root on the paced null device with its audio device and
// recorder, eight stereo time buffers served by the recorder, and a unit
// reading them on the audio thread.
class IntegPlayingEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(deck.recorder(), nullptr);
        recorder = deck.recorder();
        for (int32 b = 0; b < kIntegBuffers; ++b)
        {
            loaders.push_back(std::make_unique<IntegSignalLoader>(b));
            owned.push_back(std::make_unique<QEBTimeBuffer>(loaders.back().get()));
            // Room for the longest preload window the tests ask for, twice.
            ASSERT_TRUE(owned.back()->setSize(2, static_cast<int32>(2 * 2.0 * kIntegRate)));
            buffers.push_back(owned.back().get());
            recorder->addTimeBuffer(buffers.back());
        }
        reader = std::make_unique<IntegBufferReaderUnit>(root, buffers);
        root.setDriverHost(&driver);
        root.addChild(reader.get());
        root.prepare();
        root.flushPendingResumes();
        root.resume();
    }
    void TearDown() override
    {
        driver.device.stop();
        root.setMultiprocessing(false);
        root.flushPendingResumes();
        for (QEBTimeBuffer* buffer : buffers)
            recorder->removeTimeBuffer(buffer);
        root.removeAllChildren();
    }

    // Plays until the engine stands `seconds` further on; false when it did not get there.
    bool playFor(double seconds)
    {
        const int64 from = root.getCurrentPosition();
        const auto samples = static_cast<int64>(seconds * kIntegRate);
        return qebTestWaitFor([&] { return root.getCurrentPosition() >= from + samples; }, 30000);
    }
    void expectEverySampleRight()
    {
        EXPECT_EQ(reader->wrong.load(), 0) << "samples that were not the loader's for their position";
        const int64 reads = reader->hits.load() + reader->misses.load();
        ASSERT_GT(reads, 0);
        // The read-ahead covers the engine by a second or more; a loaded machine may miss a few blocks.
        EXPECT_GE(reader->hits.load() * 10, reads * 9)
            << reader->misses.load() << " of " << reads << " missed";
        for (const auto& loader : loaders)
            EXPECT_GT(loader->reads.load(), 1) << "buffer " << loader->source;
        EXPECT_EQ(root.takeFailedBlocks(), 0);
    }

    QebProcessRoot root;
    IntegProgramRoot programRoot{root};
    QebTestNullDriver driver{root, kIntegBufferFrames, true};
    RecTestDeck deck{kIntegRate};
    QEBRecorder* recorder = nullptr;
    std::vector<std::unique_ptr<IntegSignalLoader>> loaders;
    std::vector<std::unique_ptr<QEBTimeBuffer>> owned;
    std::vector<QEBTimeBuffer*> buffers;
    std::unique_ptr<IntegBufferReaderUnit> reader;
};

// Pretends to three processors and keeps the deck's "MultiProcessing" key,
// putting both back.
class IntegMultiprocessingSettings
{
public:
    IntegMultiprocessingSettings() : group(QebDeck::getSettingsGroup(true))
    {
        FProcessorInfo::setProcessorCountOverride(3);
        QebDeck::setProcessorCountForTesting(3);
        had = group && group->getInt(QebDeck::kMultiProcessingKey, saved);
    }
    ~IntegMultiprocessingSettings()
    {
        if (group && had) group->setInt(QebDeck::kMultiProcessingKey, saved);
        if (group && !had) group->removeValue(QebDeck::kMultiProcessingKey);
        QebDeck::setProcessorCountForTesting(0);
        FProcessorInfo::setProcessorCountOverride(0);
    }
    IntegMultiprocessingSettings(const IntegMultiprocessingSettings&) = delete;
    IntegMultiprocessingSettings& operator=(const IntegMultiprocessingSettings&) = delete;

    void set(bool on)
    {
        if (group) group->setInt(QebDeck::kMultiProcessingKey, on ? 1 : 0);
    }

    FDefaults* group;
    int32 saved = 0;
    bool had = false;
};

// Makes `device` the program's mixer device for the guard's lifetime.
class IntegMixerInstance
{
public:
    explicit IntegMixerInstance(QEBMixerDevice* device) : previous(QEBMixerDevice::getInstance())
    {
        QEBMixerDevice::setInstance(device);
    }
    ~IntegMixerInstance() { QEBMixerDevice::setInstance(previous); }
    IntegMixerInstance(const IntegMixerInstance&) = delete;
    IntegMixerInstance& operator=(const IntegMixerInstance&) = delete;

private:
    QEBMixerDevice* previous;
};

} // namespace

TEST_F(IntegPlayingEngine, BuffersStayFilledAheadOfThePlayingEngineAndPlayTheLoadersSamples)
{
    recorder->setPreloadTime(1.0);
    {
        IntegTimerRunning playing;
        IntegPreloadThreads threads(*recorder);
        ASSERT_TRUE(driver.device.start(&driver));
        ASSERT_TRUE(qebTestWaitFor([&] { return root.isRunning(); }));
        // The first pass fills from where the engine is; count from a moment later.
        reader->countFrom.store(root.getCurrentPosition() + 22050, std::memory_order_relaxed);
        ASSERT_TRUE(playFor(2.0));
        driver.device.stop();
    }
    expectEverySampleRight();
}

TEST_F(IntegPlayingEngine, PreloadAndPreRecordTimesAndMultiprocessingChangeWhileItPlays)
{
    QEBMixerDevice mixer;
    IntegMixerInstance mixerInstance(&mixer);
    IntegMultiprocessingSettings settings;
    recorder->setPreloadTime(1.0);
    {
        IntegTimerRunning playing;
        IntegPreloadThreads threads(*recorder);
        ASSERT_TRUE(driver.device.start(&driver));
        ASSERT_TRUE(qebTestWaitFor([&] { return root.isRunning(); }));
        reader->countFrom.store(root.getCurrentPosition() + 22050, std::memory_order_relaxed);
        ASSERT_TRUE(playFor(0.6));

        const double preloadTimes[] = {1.5, 1.0, 2.0, 1.25};
        for (int32 round = 0; round < 4; ++round)
        {
            SCOPED_TRACE(round);
            const bool on = round % 2 == 0;
            // Through the audio device, as at activation: it also sets its preload time.
            settings.set(on);
            deck.get()->restoreSettings();
            root.flushPendingResumes();
            EXPECT_EQ(root.isMultiprocessing(), on);
            EXPECT_EQ(root.getThreadCount(), on ? 3 : 1);

            recorder->setPreloadTime(preloadTimes[round]);
            deck.get()->setPreRecordTime(0.25 * (round + 1));
            // The idle pass: the deferred resumes.
            root.flushPendingResumes();
            EXPECT_EQ(root.getSuspendCount(), 0);
            EXPECT_EQ(recorder->getPreloadTime(), preloadTimes[round]);
            EXPECT_EQ(deck.get()->getPreRecordTime(), 0.25 * (round + 1));

            // The engine plays on and the buffers keep up.
            const int64 blocks = reader->blocks.load();
            ASSERT_TRUE(playFor(0.4));
            EXPECT_GT(reader->blocks.load(), blocks);
        }
        driver.device.stop();
    }
    expectEverySampleRight();
}
