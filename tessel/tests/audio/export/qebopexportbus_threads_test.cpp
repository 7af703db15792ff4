// An export bus on the null device's block thread, its ring emptied by its
// own export thread: every frame of the range arrives once, in order and
// sample-exact, while the audio thread neither waits nor calls the processor.

#include "audio/engine/qebprocesstimer.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/export/qebopexportbus.h"
#include "platform/threads/monotonic.h"

#include "exporttestrig.h"

#include "../support/qebtestnulldriver.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{

// Sample i of channel c is position + i, negated on channel 1.
float exportThreadsRamp(int64 position, int32 channel)
{
    return channel == 0 ? float(position) : -float(position);
}

// The unit the bus runs in.
class ExportThreadsUnit : public QebProcessUnit
{
public:
    explicit ExportThreadsUnit(QebOpExportBus* bus) : QebProcessUnit(u"export unit"), bus(bus)
    {
        addChild(bus);
    }
    ~ExportThreadsUnit() override { removeAllChildren(); }
    bool assignBuffers(ABufferPool* pool) override { return bus->connectBuffers(pool); }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        bus->process();
        return true;
    }
    QebOpExportBus* bus;
};

} // namespace

TEST(ExportBusThreads, EveryFrameOfTheRangeArrivesOnceInOrderFromTheAudioThread)
{
    constexpr int32 kFrames = 64;
    QebProcessTimer& timer = QebProcessTimer::instance();
    ASSERT_FALSE(timer.isRunning());
    QebProcessRoot root;
    QebTestNullDriver driver(root, kFrames, true);
    ExportMemoryProcessor processor(2);
    auto* bus = new QebOpExportBus(u"export bus", QebOpBus::kPlain, &processor);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    bus->setArrangement(stereo, stereo);
    ExportPositionSource ramp(root, 2, kFrames, &exportThreadsRamp);
    bus->addSource(&ramp);
    ExportThreadsUnit unit(bus);
    root.setDriverHost(&driver);
    root.addChild(&unit);
    root.prepare();
    root.flushPendingResumes();
    root.resume();
    bus->setExportRange(1LL << 40, 1LL << 40); // nothing until the range is known

    timer.setReference(double(Platform::monotonicNanoseconds()) * 1e-9, 0.0);
    ASSERT_TRUE(driver.device.start(&driver));
    ASSERT_TRUE(qebTestWaitFor([&] { return timer.isRunning(); }));
    // A range that starts and ends inside blocks, a second ahead: a test
    // thread held up on a loaded machine must still set it in time.
    const int64 start = root.getCurrentPosition() + 44100 + 17;
    const int64 length = 22050;
    bus->setExportRange(start, start + length);
    ASSERT_LT(root.getCurrentPosition(), start) << "the range came too late to test its first frame";
    ASSERT_TRUE(qebTestWaitFor(
        [&]
        {
            int64 frames = 0;
            for (const ExportReceivedBlock& block : processor.takeReceived())
                frames += block.frames;
            return frames >= length;
        },
        20000));
    driver.device.stop();
    timer.reset();
    EXPECT_FALSE(bus->isFailed());
    EXPECT_TRUE(qebTestWaitFor([&] { return bus->isDrained(); }));

    const std::vector<ExportReceivedBlock> received = processor.takeReceived();
    int64 next = start;
    for (const ExportReceivedBlock& block : received)
    {
        ASSERT_EQ(block.start, next);
        ASSERT_LE(block.frames, kFrames);
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < block.frames; ++i)
                ASSERT_EQ(block.channels[static_cast<size_t>(c)][static_cast<size_t>(i)],
                          exportThreadsRamp(block.start + i, c))
                    << "at " << block.start + i;
        next = block.end;
    }
    EXPECT_EQ(next, start + length);

    root.removeAllChildren();
    unit.removeAllChildren();
    bus->releaseRef();
}
