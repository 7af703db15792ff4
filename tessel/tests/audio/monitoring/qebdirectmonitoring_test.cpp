// Direct monitoring on the null device with routing switched on: the gain
// graph's arithmetic, the manager's queues and hand-over timing (wake-ups
// called by hand with their times), and shut-down.

#include "audio/drosk/adroskdevicemanager.h"
#include "audio/monitoring/qebdirectmonitoringmanager.h"
#include "audio/monitoring/qebdirectmonitoringnode.h"
#include "audio/streams/aspeakerarrangement.h"
#include "platform/audiodriver/nulldevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Veltraxon;
using Platform::Audio::NullBackend;
using Platform::Audio::NullDevice;
using Platform::Audio::NullDeviceSettings;

namespace
{

// These numbers serve both as speakers in the arrangements and as stream roles. A gain node
// matches the two, so a stream whose role its output lacks is dropped.
constexpr int32 kEdriverLeft = 1;
constexpr int32 kEdriverRight = 2;

// A channel's monitoring, recording what it is told.
class EdriverTarget : public IMonitoringTarget
{
public:
    tresult queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 addRef() override { return ++references; }
    // Counts only and never deletes, since the targets live on the test's stack. The count starts
    // at 1 for the test itself, so 1 after shut-down means the manager has dropped every reference
    // it took.
    uint32 release() override { return --references; }
    double getMonitorLatency() override { return latency; }
    // The returned seconds are what the engine still needs after being told. The manager adds them
    // to the wake-up time: 0.2 returned at 1.0 holds the gains back until 1.2.
    double setDirectMonitored(bool direct) override
    {
        told.push_back(direct);
        return needs;
    }
    uint32 references = 1;
    double latency = 0.0;
    double needs = 0.0;
    std::vector<bool> told;
};

// Tests work from either end: through nodes, whose gains multiply along a route, or straight on
// the manager's matrix. No transport is attached, so a wake-up comes only when a test calls wakeup
// and the times are the test's own.
class DirectMonitoringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NullDeviceSettings settings;
        settings.directMonitoring = true;
        settings.outputs = 2;
        settings.inputs = 2;
        // A commit sounds 5 ms after it is made. The committed gains that hardware() reads change
        // without that wait; the delay matters to a hand-back, which follows the sound.
        settings.commitDelayNs = 5'000'000;
        backend.findDevice("Null Device")->configure(settings);
        component = new ADroskDeviceManager;
        ASSERT_EQ(component->initialize(nullptr), kResultOk);
        Drosk::String128 error{};
        device = component->openDevice(u"Null Device", error);
        ASSERT_NE(device, nullptr);
        for (int32 i = 0; i < 2; ++i)
        {
            outputs.push_back(device->getPort(Drosk::kOutputPorts, i));
            inputs.push_back(device->getPort(Drosk::kInputPorts, i));
        }
        root = new QebDirectMonitoringRoot(component);
        manager = root->getManager();
        manager->useTransport(nullptr);
        manager->initialize(outputs, inputs);
    }

    // A failed ASSERT leaves SetUp early but TearDown still runs, so each pointer may be null
    // here. The manager comes from the root and works with the component, hence the order: shut
    // down, release the root, then end the component.
    void TearDown() override
    {
        if (manager) manager->shutdown();
        if (root) root->releaseRef();
        if (component)
        {
            component->terminate();
            component->release();
        }
    }

    NullDevice& nullDevice() { return *backend.findDevice("Null Device"); }

    static ASpeakerArrangement stereo()
    {
        ASpeakerArrangement arrangement;
        arrangement.addSpeaker(kEdriverLeft);
        arrangement.addSpeaker(kEdriverRight);
        return arrangement;
    }

    // A stream of `role` with one fresh connection from `input`.
    static void addInputStream(QebDirectMonitoringStreams& streams, int32 role, Drosk::IPort* input)
    {
        auto* stream = new QebDirectMonitoringStream(role);
        auto* connection = new QebDirectMonitoringConnection(input);
        stream->addConnection(connection);
        // The stream holds its own reference by now, so the creating one is given up. The stream
        // itself is not released, because adopt takes it over.
        connection->releaseRef();
        streams.adopt(stream);
    }

    // What the output side does: a route where the hardware can make it.
    void routeStreams(const QebDirectMonitoringStreams& streams, Drosk::IPort* left, Drosk::IPort* right)
    {
        for (int32 i = 0; i < streams.count(); ++i)
        {
            QebDirectMonitoringStream* stream = streams.at(i);
            Drosk::IPort* output = stream->getRole() == kEdriverRight ? right : left;
            for (int32 c = 0; c < stream->countConnections(); ++c)
            {
                QebDirectMonitoringConnection* connection = stream->getConnection(c);
                // A connection the hardware can't route stays without an output port, and a node's
                // prune() then drops it. Any role other than right goes to the left port.
                if (component->canRoute(output, connection->getInputPort())) connection->setOutputPort(output);
            }
        }
    }

    float hardware(int32 output, int32 input) { return nullDevice().getCommittedGain(output, input); }

    NullBackend backend;
    Platform::Audio::ScopedBackends scope{{&backend}};
    ADroskDeviceManager* component = nullptr;
    Drosk::IDevice* device = nullptr;
    std::vector<Drosk::IPort*> outputs;
    std::vector<Drosk::IPort*> inputs;
    QebDirectMonitoringRoot* root = nullptr;
    QebDirectMonitoringManager* manager = nullptr;
};

// A stereo input channel: a fader (gain node) and a stereo balance.
struct EdriverStereoChannel
{
    QebDirectMonitoringGainNode* fader = new QebDirectMonitoringGainNode;
    QebDirectMonitoringStereoBalanceNode* balance = new QebDirectMonitoringStereoBalanceNode;
    ~EdriverStereoChannel()
    {
        fader->releaseRef();
        balance->releaseRef();
    }
};

// A cell holds the product of the gains along its route. Once a product is 0, dividing can't bring
// the other factors back, so a connection counts its nodes at 0 in zeroCount and the remaining
// gains survive.
TEST_F(DirectMonitoringTest, ANodeAtZeroSilencesItsRoutesAndRaisingItRestoresTheOtherGains)
{
    EdriverStereoChannel channel;
    root->addNode(channel.fader);
    root->addNode(channel.balance);
    EXPECT_EQ(channel.fader->getManager(), manager);
    QebDirectMonitoringStreams in;
    QebDirectMonitoringStreams afterFader;
    QebDirectMonitoringStreams out;
    addInputStream(in, kEdriverLeft, inputs[0]);
    addInputStream(in, kEdriverRight, inputs[1]);
    channel.fader->process(stereo(), stereo(), in, afterFader);
    channel.balance->process(stereo(), stereo(), afterFader, out);
    ASSERT_EQ(out.count(), 2);
    routeStreams(out, outputs[0], outputs[1]);
    // Must follow routeStreams: before it no connection has an output port, and pruning would drop
    // them all.
    channel.fader->prune();
    channel.balance->prune();
    // Two nodes at gain 0 on each path: nothing sounds yet.
    EXPECT_EQ(out.at(0)->getConnection(0)->zeroCount, 2);

    struct Step
    {
        const char* what;
        float fader;
        float left;
        float right;
        float leftCell;  // output 0 from input 0
        float rightCell; // output 1 from input 1
    };
    // Each cell is fader times side: "fader up" gives 0.5 * 0.5 = 0.25 and 0.5 * 0.25 = 0.125.
    // "fader up again" shows that a balance move made at fader 0 is kept: 0.5 * 0.25 = 0.125 and
    // 0.5 * 1 = 0.5. The values are binary fractions, so exact comparison holds.
    const Step steps[] = {
        {"balance only", 0.0f, 0.5f, 0.25f, 0.0f, 0.0f},
        {"fader up", 0.5f, 0.5f, 0.25f, 0.25f, 0.125f},
        {"fader down to 0", 0.0f, 0.5f, 0.25f, 0.0f, 0.0f},
        {"balance moves while the fader is down", 0.0f, 0.25f, 1.0f, 0.0f, 0.0f},
        {"fader up again", 0.5f, 0.25f, 1.0f, 0.125f, 0.5f},
        {"fader to unity", 1.0f, 0.25f, 1.0f, 0.25f, 1.0f},
        {"left side closed", 1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
        {"left side open", 1.0f, 0.5f, 1.0f, 0.5f, 1.0f},
    };
    for (const auto& step : steps)
    {
        channel.balance->setGains(step.left, step.right);
        channel.fader->setGain(step.fader);
        EXPECT_EQ(manager->getMatrixGain(outputs[0], inputs[0]), step.leftCell) << step.what;
        EXPECT_EQ(manager->getMatrixGain(outputs[1], inputs[1]), step.rightCell) << step.what;
        // Nothing pending: every change reached the hardware at once.
        EXPECT_EQ(hardware(0, 0), step.leftCell) << step.what;
        EXPECT_EQ(hardware(1, 1), step.rightCell) << step.what;
        EXPECT_EQ(manager->getMatrixGain(outputs[1], inputs[0]), 0.0f) << step.what;
    }

    // The same gain again sends nothing.
    const int32 calls = nullDevice().countGainCalls();
    const int32 commits = nullDevice().countCommits();
    channel.fader->setGain(1.0f);
    channel.balance->setGains(0.5f, 1.0f);
    EXPECT_EQ(nullDevice().countGainCalls(), calls);
    EXPECT_EQ(nullDevice().countCommits(), commits);

    root->removeNode(channel.fader);
    EXPECT_EQ(channel.fader->getManager(), nullptr);
    EXPECT_EQ(root->countNodes(), 1);
}

// Both routes run from the same input to the same output and so share one cell, which holds their
// sum: 0.5 * 1 + 0.25 * 1 = 0.75. Closing one side removes only its share and leaves 0.5.
TEST_F(DirectMonitoringTest, TwoBalanceInputsIntoOneOutputSum)
{
    // A mono input fed to both sides of a balance that a mono output takes.
    EdriverStereoChannel channel;
    root->addNode(channel.fader);
    root->addNode(channel.balance);
    QebDirectMonitoringStreams in;
    QebDirectMonitoringStreams afterFader;
    QebDirectMonitoringStreams out;
    addInputStream(in, kEdriverLeft, inputs[0]);
    addInputStream(in, kEdriverRight, inputs[0]);
    channel.fader->process(stereo(), stereo(), in, afterFader);
    channel.balance->process(stereo(), stereo(), afterFader, out);
    routeStreams(out, outputs[0], outputs[0]);
    channel.balance->setGains(0.5f, 0.25f);
    channel.fader->setGain(1.0f);
    EXPECT_EQ(manager->getMatrixGain(outputs[0], inputs[0]), 0.75f);
    channel.balance->setGains(0.5f, 0.0f);
    EXPECT_EQ(manager->getMatrixGain(outputs[0], inputs[0]), 0.5f);
    EXPECT_EQ(hardware(0, 0), 0.5f);
}

// process takes the output's arrangement first and the input's second. The nodes stand alone here,
// without root or manager, so only the sorting of streams is tested.
TEST_F(DirectMonitoringTest, BalanceNodesPassOnlyStreamsWithConnections)
{
    QebDirectMonitoringMonoBalanceNode mono;
    QebDirectMonitoringStreams in;
    QebDirectMonitoringStreams out;
    ASpeakerArrangement single;
    single.addSpeaker(kEdriverLeft);
    addInputStream(in, kEdriverRight, inputs[1]);
    // Right of a stereo input goes to the right list of a mono balance.
    mono.process(single, stereo(), in, out);
    // The empty left list makes no stream, hence one and not two. The stream takes the output's
    // role, left, though it came in as right.
    ASSERT_EQ(out.count(), 1);
    EXPECT_EQ(out.at(0)->getRole(), kEdriverLeft);
    QebDirectMonitoringStreams none;
    QebDirectMonitoringStreams nothing;
    mono.process(single, single, none, nothing);
    EXPECT_EQ(nothing.count(), 0);

    // A gain node passes only the roles its output has.
    QebDirectMonitoringGainNode gain;
    QebDirectMonitoringStreams passed;
    gain.process(single, stereo(), in, passed);
    EXPECT_EQ(passed.count(), 0);
    // Connections that reach no output are pruned.
    QebDirectMonitoringStreams both;
    addInputStream(both, kEdriverLeft, inputs[0]);
    gain.process(stereo(), stereo(), both, passed);
    EXPECT_EQ(gain.countConnections(), 1);
    gain.prune();
    EXPECT_EQ(gain.countConnections(), 0);
}

// Hardware and engine must not sound together, so gains set after a switch to direct queue behind
// it. They go from pending to timed to the hardware, one stage per wake-up, and no earlier than
// the engine has let go.
TEST_F(DirectMonitoringTest, ChangesWaitBehindAHandOverAndMergeWhilePending)
{
    EdriverTarget target;
    target.needs = 0.2;
    manager->switchMonitoring(&target, true);
    manager->setGain(outputs[0], inputs[0], 0.5f);
    manager->setGain(outputs[0], inputs[0], 0.7f); // merged into the pending change
    manager->setGain(outputs[1], inputs[0], 0.3f);
    // One switch and two gains: a switch counts as an update too, and the second gain for the same
    // cell replaces 0.5 with 0.7 instead of adding an entry.
    EXPECT_EQ(manager->countPendingUpdates(), 3);
    // getGain answers with the newest value asked for, getMatrixGain with the one applied, so they
    // differ while a change waits.
    EXPECT_EQ(manager->getGain(outputs[0], inputs[0]), 0.7f);
    EXPECT_EQ(manager->getMatrixGain(outputs[0], inputs[0]), 0.0f);
    EXPECT_EQ(hardware(0, 0), 0.0f);

    // The switch reaches the channel; its gains wait for the engine to let go.
    manager->wakeup(0, 1.0);
    EXPECT_EQ(target.told, std::vector<bool>{true});
    EXPECT_EQ(manager->getDirectSwitches(), 1);
    EXPECT_DOUBLE_EQ(manager->getDirectTime(), 1.2);
    // The channel has been told, yet nothing has left the queue. The wake-up at 1.1 then finds the
    // gains 0.1 s early and moves them to the timed list.
    EXPECT_EQ(manager->countPendingUpdates(), 3);

    manager->wakeup(0, 1.1);
    EXPECT_EQ(manager->getDirectSwitches(), 0);
    EXPECT_EQ(manager->countPendingUpdates(), 0);
    EXPECT_EQ(manager->countTimedUpdates(), 2);
    EXPECT_EQ(manager->getGain(outputs[0], inputs[0]), 0.7f); // from the timed change
    EXPECT_EQ(hardware(0, 0), 0.0f);

    const int32 commits = nullDevice().countCommits();
    // A change is due at its time, not only after it, so 1.2 is enough. Both gains go out in one
    // commit and take effect together.
    manager->wakeup(0, 1.2);
    EXPECT_EQ(hardware(0, 0), 0.7f);
    EXPECT_EQ(hardware(1, 0), 0.3f);
    EXPECT_EQ(nullDevice().countCommits(), commits + 1);
    EXPECT_EQ(manager->countTimedUpdates(), 0);

    // Back to the engine: the hardware route closes at once, and the channel
    // is told when that sounds, earlier by its latency.
    target.latency = 0.05;
    manager->setGain(outputs[0], inputs[0], 0.0f);
    EXPECT_EQ(hardware(0, 0), 0.0f);
    manager->setGain(outputs[1], inputs[0], 0.0f);
    manager->switchMonitoring(&target, false);
    // Both gains went straight to the hardware and none is queued ahead of the switch, so this
    // wake-up tells the channel at once.
    manager->wakeup(0, 2.0);
    EXPECT_EQ(target.told, (std::vector<bool>{true, false}));
    EXPECT_EQ(manager->getNativeSwitches(), 0);
    EXPECT_EQ(manager->countPendingSwitches() + manager->countTimedSwitches(), 0);
}

// The reverse hand-over: the channel takes over when the hardware change sounds, less its own
// latency. With the wait capped at 5.0 + 10 = 15.0 and a latency of 0.01, it is told at 14.99 and
// not yet at 14.98.
TEST_F(DirectMonitoringTest, AHandBackWaitsForTheHardwareChangeItFollows)
{
    EdriverTarget target;
    target.latency = 0.01;
    // A gain change still pending: the hand-back queues behind it.
    manager->setDisabled(true);
    // The cell is at 0 already, but while the manager is disabled the call is queued all the same,
    // which gives the hand-back something to wait for.
    manager->setGain(outputs[0], inputs[1], 0.0f);
    manager->switchMonitoring(&target, false);
    // Disabled, a wake-up does nothing.
    manager->wakeup(0, 5.0);
    EXPECT_TRUE(target.told.empty());
    EXPECT_EQ(manager->countPendingUpdates(), 2);
    manager->setDisabled(false);
    manager->wakeup(0, 5.0);
    // The gain went out with a commit sounding 5 ms from now (host seconds,
    // far beyond 5.0 + 10): the channel waits at most 10 s.
    EXPECT_DOUBLE_EQ(manager->getNativeTime(), 15.0);
    EXPECT_TRUE(target.told.empty());
    EXPECT_EQ(manager->countTimedSwitches(), 1);
    manager->wakeup(0, 14.98);
    EXPECT_TRUE(target.told.empty());
    manager->wakeup(0, 14.99);
    EXPECT_EQ(target.told, std::vector<bool>{false});
}

// Shut-down does not sit out any waiting time. The queued 0.9 must not remain in the hardware,
// while queued switches still reach their targets in the order asked, second's true before its
// false, so that no channel is left in a stale state.
TEST_F(DirectMonitoringTest, ShutdownClosesEveryRouteAndAppliesEverySwitch)
{
    EdriverTarget first;
    EdriverTarget second;
    manager->setGain(outputs[0], inputs[0], 0.5f);
    manager->setGain(outputs[1], inputs[1], 0.25f);
    EXPECT_EQ(hardware(1, 1), 0.25f);
    manager->switchMonitoring(&first, true);
    manager->wakeup(0, 1.0); // first's switch is applied; the rest stays queued
    manager->switchMonitoring(&second, true);
    manager->switchMonitoring(&second, false);
    manager->setGain(outputs[0], inputs[1], 0.9f);
    manager->shutdown();
    for (int32 out = 0; out < 2; ++out)
        for (int32 in = 0; in < 2; ++in)
            EXPECT_EQ(hardware(out, in), 0.0f) << out << in;
    EXPECT_EQ(first.told, std::vector<bool>{true});
    EXPECT_EQ(second.told, (std::vector<bool>{true, false}));
    EXPECT_FALSE(manager->isInitialized());
    EXPECT_EQ(manager->getDirectSwitches(), 0);
    EXPECT_EQ(manager->countPendingUpdates(), 0);
    EXPECT_EQ(first.references, 1u);
    EXPECT_EQ(second.references, 1u);
    // Without a matrix a gain neither sticks nor reaches the hardware.
    manager->setGain(outputs[0], inputs[0], 0.5f);
    EXPECT_EQ(manager->getGain(outputs[0], inputs[0]), 0.0f);
}

// A gain for ports that can't be routed to each other is ignored and reads back as 0, without an
// error to the caller. Here the output belongs to another device than the input.
TEST_F(DirectMonitoringTest, OnlyRoutablePortsEnterTheMatrix)
{
    NullDeviceSettings plain;
    plain.name = "Null Device 2";
    backend.addDevice(plain);
    Drosk::String128 error{};
    Drosk::IDevice* other = component->openDevice(u"Null Device 2", error);
    ASSERT_NE(other, nullptr);
    Drosk::IPort* foreign = other->getPort(Drosk::kOutputPorts, 0);
    QebDirectMonitoringManager local(component);
    local.useTransport(nullptr);
    local.initialize({outputs[0], foreign}, {inputs[0]});
    local.setGain(foreign, inputs[0], 0.5f);
    EXPECT_EQ(local.getGain(foreign, inputs[0]), 0.0f);
    local.setGain(outputs[0], inputs[0], 0.5f);
    EXPECT_EQ(local.getGain(outputs[0], inputs[0]), 0.5f);
    local.shutdown();
}

} // namespace
