// Channels taken out of the mixer while the null device plays the engine
// with worker threads. Each removal holds the global transport's listener
// lock and then waits for the audio thread to acknowledge the suspend, so the
// blocks must keep running without that lock; and no unit of a channel that
// has begun to go is processed again.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qebopeq.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fsharedlibrary.h"
#include "base/notify/fdependencies.h"
#include "transport/transport/tgtransport.h"

#include "integtestrig.h"

#include "../support/qebtestchannelunits.h"
#include "../support/qebtestlistenerlock.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{

std::atomic<int64> gRemthRan{0};
std::atomic<int64> gRemthAfterGoing{0};

// The real channel unit; it counts the blocks the root gives it and any
// block it is given after its channel announced that it goes.
class RemthChannelUnit : public QebProcessChannel
{
public:
    using QebProcessChannel::QebProcessChannel;

    static QebProcessUnit* make(QEBChannel& channel, const QebChannelDescription& description)
    {
        auto* unit =
            new RemthChannelUnit(&channel, channel.getInserts(), channel.getSends(), channel.getEQOperator(),
                                 channel.getPannerOperator(), description.listenPoint,
                                 description.recorderPoint, channel.getOutputs(), channel.getFoldbacks());
        if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(unit);
        unit->setEQPosition(description.eqPosition);
        return unit;
    }

    bool process() QUIVRA_NONBLOCKING override
    {
        if (gone.load(std::memory_order_acquire)) gRemthAfterGoing.fetch_add(1, std::memory_order_relaxed);
        // Counted whether or not the channel had signal: the root ran it.
        gRemthRan.fetch_add(1, std::memory_order_relaxed);
        return QebProcessChannel::process();
    }

    std::atomic<bool> gone{false};
};

// Hears every channel's going notice (3): marks its unit gone and notes
// whether, at that moment, the audio thread had acknowledged the suspend
// while this thread held the transport's lock.
class RemthGoingWatch : public CmObject
{
public:
    explicit RemthGoingWatch(QebProcessRoot& root) : root(root) {}
    // The channels it heard went without dropping the pairs.
    ~RemthGoingWatch() override
    {
        if (FDependencies* dependencies = FDependencies::instance())
            dependencies->removeDependent(nullptr, this);
    }
    void update(CmObject* sender, int32 code) override
    {
        if (code != QEBMixerDevice::kChannelGoing || !sender || !sender->isA("QEBChannel")) return;
        auto* channel = static_cast<QEBChannel*>(sender);
        // Only the channels this run watches count, each once: a notice from
        // any other channel, or a second one, says nothing about this run.
        auto found = std::find(watched.begin(), watched.end(), channel);
        if (found == watched.end()) return;
        watched.erase(found);
        // A channel made later at the same address must not find this pair.
        channel->removeDependent(this);
        if (auto* unit = dynamic_cast<RemthChannelUnit*>(channel->getUnit()))
            unit->gone.store(true, std::memory_order_release);
        ++going;
        if (!root.isStopped()) ++unacknowledged;
        // The suspension above was acknowledged while this thread held the
        // transport's lock: another thread must find it taken.
        TGTransport* transport = TGTransport::getGlobal();
        if (!transport || !qebTestListenerLockHeldElsewhere(*transport)) ++unlocked;
    }
    void watch(QEBChannel* channel)
    {
        channel->addDependent(this);
        watched.push_back(channel);
    }
    QebProcessRoot& root;
    std::vector<QEBChannel*> watched;
    int32 going = 0;
    int32 unacknowledged = 0;
    int32 unlocked = 0; // notices heard without the transport's lock held
};

// Stops the device and the workers before the graph goes, also when an
// assertion ends the test early.
struct RemthStopper
{
    ~RemthStopper()
    {
        root.suspend();
        driver.device.stop();
        root.setMultiprocessing(false);
        root.resumeLater();
    }
    QebProcessRoot& root;
    QebTestNullDriver& driver;
};

} // namespace

TEST(RemthMixerRemoval, ChannelsGoUnderTheTransportLockWhileBlocksKeepRunningOnTheWorkers)
{
    gRemthRan = 0;
    gRemthAfterGoing = 0;
    QebProcessRoot root;
    IntegProgramRoot programRoot{root};
    QebTestChannelUnits units(root, &RemthChannelUnit::make);
    QebTestNullDriver driver(root, 128, true);
    root.setDriverHost(&driver);
    auto* transport = new TGTransport;
    auto* device = new QEBMixerDevice;
    const QEBMixerDevice* previousDevice = QEBMixerDevice::getInstance();
    QEBMixerDevice::setInstance(device);
    RemthGoingWatch watch(root);

    auto watched = [&](QEBChannel* channel)
    {
        if (channel) watch.watch(channel);
        return channel;
    };
    for (const char16* name : {u"In A", u"In B"})
        if (QebOpDroskBus* bus = device->createInputBus(name, ASpeakerArrangement::kStereo, false))
            watched(device->findChannelWithBus(bus, true));
    if (QebOpDroskBus* bus = device->createOutputBus(u"Out", ASpeakerArrangement::kStereo, false))
        watched(device->findChannelWithBus(bus, false));
    for (const int32 kind : {PMixerChannel::kDisk, PMixerChannel::kDisk, PMixerChannel::kDisk,
                             PMixerChannel::kSubmixer, PMixerChannel::kFxMixer})
        watched(device->createChannel(nullptr, kind));
    ASSERT_EQ(device->countChannels(), 8);

    {
        RemthStopper stopper{root, driver};
        FProcessorInfo::setProcessorCountOverride(3);
        root.setPacing(QebMpPace::Mode::kShared);
        root.setMultiprocessing(true);
        FProcessorInfo::setProcessorCountOverride(0);
        root.prepare();
        root.flushPendingResumes();
        root.resume();
        ASSERT_TRUE(driver.device.start(&driver));
        ASSERT_TRUE(qebTestWaitFor([&] { return gRemthRan.load() > 20; }));

        // With the transport's lock held here, the audio thread still runs.
        transport->getListenerLock().lock();
        const int64 before = driver.blocks.load();
        EXPECT_TRUE(qebTestWaitFor([&] { return driver.blocks.load() > before + 5; }));
        transport->getListenerLock().unlock();

        // Channels of every kind go one at a time; the engine runs between.
        for (const int32 kind : {PMixerChannel::kDisk, PMixerChannel::kSubmixer, PMixerChannel::kInput,
                                 PMixerChannel::kFxMixer, PMixerChannel::kDisk})
        {
            SCOPED_TRACE(kind);
            QEBChannel* channel = device->channelOfKind(kind, 0);
            ASSERT_NE(channel, nullptr);
            EXPECT_TRUE(device->removeMixerChannel(channel));
            root.flushPendingResumes();
            const int64 seen = gRemthRan.load();
            EXPECT_TRUE(qebTestWaitFor([&] { return gRemthRan.load() > seen + 2; }));
        }
        // A new channel joins and the bulk operations run on the playing engine.
        watched(device->createChannel(nullptr, PMixerChannel::kDisk));
        root.flushPendingResumes();
        device->reset();
        root.flushPendingResumes();
        const int64 seen = gRemthRan.load();
        EXPECT_TRUE(qebTestWaitFor([&] { return gRemthRan.load() > seen + 2; }));
        device->removeAllChannels();
        root.flushPendingResumes();
        const int64 blocks = driver.blocks.load();
        EXPECT_TRUE(qebTestWaitFor([&] { return driver.blocks.load() > blocks + 3; }));
    }

    EXPECT_EQ(watch.going, 9);
    EXPECT_TRUE(watch.watched.empty()) << "a watched channel went without its notice";
    EXPECT_EQ(watch.unacknowledged, 0) << "a suspend under the transport's lock was not acknowledged";
    EXPECT_EQ(watch.unlocked, 0) << "a channel went without the transport's lock held";
    EXPECT_EQ(gRemthAfterGoing.load(), 0) << "a unit was processed after its channel went";
    EXPECT_EQ(root.takeFailedBlocks(), 0);
    EXPECT_EQ(device->countChannels(), 0);
    QEBMixerDevice::setInstance(const_cast<QEBMixerDevice*>(previousDevice));
    device->releaseRef();
    transport->releaseRef();
    root.flushPendingResumes();
    root.removeAllChildren();
}
