// Chain edits while the null device runs the root on its own thread: every
// edit is bracketed or made with the root suspended, so no block ever walks
// a half-linked chain (and the thread sanitizer sees no race on the links).
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include "tessel/tests/audio/support/qebtestnulldriver.h"

#include "tessel/tests/audio/support/qebtestinserts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{

// Walks its chain in every block it is given and counts walks that find a
// link out of place.
class CchainWalkingChannel : public QebProcessChannel
{
public:
    using QebProcessChannel::QebProcessChannel;

    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        QebOpPatcher* last = nullptr;
        int32 steps = 0;
        bool whole = true;
        for (QebOpPatcher* patcher = inputSplitterPatcher; patcher && steps < 32;
             patcher = patcher->getNext())
        {
            if (patcher->getPrevious() != last) whole = false;
            last = patcher;
            ++steps;
        }
        if (last != mainOutputPatcher) whole = false;
        if (!whole) broken.fetch_add(1, std::memory_order_relaxed);
        walks.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    std::atomic<int64> walks{0};
    std::atomic<int64> broken{0};
};

} // namespace

TEST(QebProcessChannelThreads, EditsWhileTheDeviceRunsNeverShowAHalfLinkedChain)
{
    QebProcessRoot root;
    QebTestNullDriver driver(root, 64);
    QebTestInserts<> slots{3, 3};
    QebOpTestEffect eq(u"eq");
    QebOpTestEffect panner(u"panner");
    QebOpTestEffect player(u"freeze player");
    QebProcessChannel::Layout layout;
    layout.sendCount = 2;
    layout.hasListen = true;
    auto* channel = new CchainWalkingChannel(layout, &slots, &eq, &panner);
    root.addChild(channel);
    channel->setEQPosition(2);

    root.setDriverHost(&driver);
    root.prepare();
    root.flushPendingResumes();
    root.resume();
    ASSERT_TRUE(driver.device.start(&driver));
    ASSERT_TRUE(qebTestWaitFor([&] { return channel->walks.load() > 10; }));

    for (int32 round = 0; round < 40; ++round)
    {
        const int32 index = round % 3;
        slots.present[index] = !slots.present[index];
        channel->insertMessage(index, slots.present[index] ? QebProcessChannel::kInsertPluginSet
                                                           : QebProcessChannel::kInsertPluginRemoved);
        channel->setEQPosition(round % 4);
        channel->setFreezePlayer(round % 2 == 0 ? &player : nullptr, -1, -1);
        // What the idle pass does after a change.
        root.flushPendingResumes();
        const int64 seen = channel->walks.load();
        ASSERT_TRUE(qebTestWaitFor([&] { return channel->walks.load() > seen; })) << round;
    }

    root.suspend();
    driver.device.stop();
    EXPECT_EQ(channel->broken.load(), 0);
    EXPECT_GT(channel->walks.load(), 40);
    channel->releaseRef();
    root.flushPendingResumes();
}
