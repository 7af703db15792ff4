// The load window reads what other threads write: the channel's buffer
// record, which a loader thread refills, and the engine position, which the
// device's thread advances. Reading them on the test's thread while both run
// must see whole records and race with nothing (the thread tree checks).
#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebchannelloadwindow.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestmemoryloader.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"
#include "tessel/tests/audio/support/rectestdeck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

constexpr double kLoadThreadsRate = 44100.0;

class LoadWindowWhileThePlaybackRuns : public ::testing::Test
{
protected:
    // Also runs when an ASSERT has ended the test early, so the engine may or may not be suspended
    // by now. The device stops before the fixture's members are destroyed.
    void TearDown() override
    {
        if (!root.isSuspended()) root.suspend();
        driver.device.stop();
        root.flushPendingResumes();
    }
    ::testing::AssertionResult startDevice()
    {
        root.setDriverHost(&driver);
        root.prepare();
        root.flushPendingResumes();
        root.resume();
        if (!driver.device.start(&driver)) return ::testing::AssertionFailure() << "the device did not start";
        // Counts from the blocks already run, so success means that more than 20 new ones came
        // after the start.
        const int64 seen = driver.blocks.load();
        if (qebTestWaitFor([&] { return driver.blocks.load() > seen + 20; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the device ran no blocks";
    }

    RecTestDeck deck{kLoadThreadsRate};
    // Declared before the driver and the units because both are built on a reference to it;
    // members are destroyed in reverse order, so it also outlives them.
    QebProcessRoot root;
    QebTestNullDriver driver{root, 64};
    QebTestChannelUnits units{root};
};

} // namespace

TEST_F(LoadWindowWhileThePlaybackRuns, RowsReadWholeBufferRecordsAndTheRunningPosition)
{
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr, 2);
    QebTestMemoryLoader loader(2, 1000000);
    channel->setPlaybackLoader(&loader);
    channel->setPlaybackMode(QEBAudioChannel::kPlaybackScrub);
    QEBTimeBuffer* buffer = channel->getTimeBuffer();
    ASSERT_NE(buffer, nullptr);
    // Fills the record once before the writer starts, so there is a range to read from the first
    // pass on.
    ASSERT_TRUE(buffer->fillFresh(0, 8192));
    ASSERT_TRUE(startDevice());

    // A loader's thread keeps refilling the record further on.
    std::atomic<bool> stop{false};
    std::atomic<int64> refills{0};
    // Only EXPECT is used until the join: an ASSERT would return with the thread still joinable,
    // and its destructor would then end the program.
    std::thread writer(
        [&]
        {
            // The start climbs in steps of 4096 to 901120 and then wraps to 8192, so the furthest
            // end is 905216, below the loader's 1000000. A mix of two records could show at the
            // wrap, as a start of 901120 with an end of 12288.
            for (int64 from = 8192; !stop.load(); from = from < 900000 ? from + 4096 : 8192)
            {
                buffer->fillFresh(from, from + 4096);
                refills.fetch_add(1);
            }
        });
    QebChannelLoadView view(Veltraxon::Rect(0, 0, 602, 300));
    view.setYScale(0.015);
    view.setXScale(0.05);
    int64 shown = 0;
    double lastNow = 0.0;
    const bool drew = qebTestWaitFor(
        [&]
        {
            double a = 0.0;
            double b = 0.0;
            const double now = QebChannelLoadView::nowSeconds(&root);
            EXPECT_GE(now, lastNow) << "the engine position went back";
            lastNow = now;
            if (QebChannelLoadView::bufferedRange(*channel, kLoadThreadsRate, a, b))
            {
                // A whole record: never a start past its end.
                EXPECT_LE(a, b);
                const QebChannelLoadView::Row row = view.rowOf(a, b, now, 30);
                EXPECT_LE(row.behind.getWidth(), row.bar.getWidth() / 2);
                EXPECT_LE(row.ahead.getWidth(), row.bar.getWidth() / 2);
                ++shown;
            }
            // Needs both enough rows and enough refills, so that reading and writing have really
            // overlapped.
            return shown > 50 && refills.load() > 5;
        },
        60000);
    stop.store(true);
    // The writer uses the channel's buffer, so it has to end before the channel is released.
    writer.join();
    EXPECT_TRUE(drew) << shown << " rows read, " << refills.load() << " refills";
    EXPECT_GT(lastNow, 0.0) << "the device advanced the engine position";
    // The engine is suspended while the channel goes, so that no block runs on it meanwhile.
    root.suspend();
    channel->releaseRef();
    root.resume();
}
