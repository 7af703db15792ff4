// Taking channels out of the mixer device: one channel with its defaults,
// preview and recording routes, the bulk removal and reset, deactivation and
// destruction, the channel manager interface, and the route upkeep when a
// bus changes, goes or is handed to another channel.
#include "audio/buses/busdescriptor.h"
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/ichannel.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/ichannelmanager.h"
#include "audio/mixer/qebmixerdevice.h"
#include "gui/windows/udesktop.h"
#include "midi/channel/pmidimixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/units/qebprocessbus.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "gui/views/uwindow.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "tessel/tests/audio/support/qebtestlistenerlock.h"
#include "tessel/tests/audio/support/qebtestmixerwindow.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// Leaves every object it depends on, also the channels that went while it
// listened: the registry keeps a pair until either side asks.
void remLeaveAll(CmObject* dependent)
{
    // Null as the subject stands for every object, so one call also clears pairs with channels
    // that are already gone. The registry itself may be absent, and then there is nothing to
    // leave.
    if (FDependencies* dependencies = FDependencies::instance())
        dependencies->removeDependent(nullptr, dependent);
}

// The change notices an object sends, in order.
class RemNoticeLog : public CmObject
{
public:
    // Without this the registry would keep a pointer to a destroyed log and could still send
    // notices to it.
    ~RemNoticeLog() override { remLeaveAll(this); }
    // The sender is ignored, so one log attached to several objects would mix their codes. The
    // tests therefore give a log a single subject and read counts per code.
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    int32 count(int32 code) const { return static_cast<int32>(std::count(codes.begin(), codes.end(), code)); }
    std::vector<int32> codes;
};

// Hears a channel's going notice (3) and writes its name into a shared list;
// optionally checks what holds at that moment.
class RemGoingWitness : public CmObject
{
public:
    // The list is kept by reference, so it must outlive the witness. The tests declare it first,
    // or release the witnesses before it leaves scope.
    RemGoingWitness(std::vector<std::string>& order, const char* name) : order(order), name(name) {}
    ~RemGoingWitness() override { remLeaveAll(this); }
    void update(CmObject* sender, int32 code) override
    {
        if (code != QEBMixerDevice::kChannelGoing) return;
        // A channel made later at the same address must not find this pair.
        if (sender) sender->removeDependent(this);
        order.push_back(name);
        // The class is checked by name before the cast, because the notice hands over a plain
        // CmObject. The count is read during the notice, while the channel is still alive; after
        // the removal the pointer could no longer be used.
        if (sender && sender->isA("QEBChannel"))
            droppedConnections = static_cast<QEBChannel*>(sender)->getCalls().connectionDrops;
        // Sampled here rather than after the removal, because by then the suspension may have
        // ended. With no root, or no global transport below, the flags keep their false and a test
        // that expects true fails.
        if (QebProcessRoot* root = QebProcessRoot::instance()) rootSuspended = root->isSuspended();
        if (TGTransport* transport = TGTransport::getGlobal())
            lockHeldElsewhere = qebTestListenerLockHeldElsewhere(*transport);
    }
    std::vector<std::string>& order;
    std::string name;
    bool rootSuspended = false;
    bool lockHeldElsewhere = false;
    // Stays at -1 when no notice came or the sender was no QEBChannel, which keeps that apart from
    // a channel that announced itself with 0 drops.
    int32 droppedConnections = -1;
};

// The kind the mixer has no creation for.
class RemInterAppChannel : public QEBChannel
{
public:
    explicit RemInterAppChannel(CmObject* device)
        : QEBChannel(kInterApp, u"Inter-App", device, QebChannelDescription::group())
    {
    }
};

// A driver that never runs. The root asks it as a suspension of the running
// engine begins; the first time, it notes whether the transport's listener
// lock is taken then.
class RemLockProbeDriver : public QebTestDriver
{
public:
    bool isDriverRunning() override
    {
        // The first question takes the reading and later ones leave it alone, so a question that
        // comes after the lock is released cannot overwrite the answer. For example, with three
        // questions asked ends at 3 and the flag still tells of the first.
        if (asked++ == 0)
            if (TGTransport* transport = TGTransport::getGlobal())
                lockTakenAtSuspend = qebTestListenerLockHeldElsewhere(*transport);
        // Answering no means the root is told of no running driver, whatever it does with its
        // suspensions during the test.
        return false;
    }
    // Tells a root that did not ask at all from one that asked while the lock was free: both leave
    // the flag below false.
    int32 asked = 0;
    bool lockTakenAtSuspend = false;
};

// Whether a preparation of the root still takes effect: an activation left
// open by someone makes it do nothing.
bool remPreparationTakesEffect(QebProcessRoot& root)
{
    // 16 serves as a marker. A preparation that takes effect replaces it with another size, so
    // reading 16 afterwards means that prepare did nothing. The root is left changed, so this
    // belongs at the end of a test.
    root.setBlockSize(16, 16);
    root.activate();
    root.prepare();
    root.flushPendingResumes();
    return root.getBlockSize() != 16;
}

// What the MIDI mixer device's hook was told.
struct RemMidiCall
{
    CmObject* device;
    int32 code;
};
// Global because the hook is a plain function without a context argument. SetUp empties it for
// each test, and tests that loop or build up channels first empty it again.
std::vector<RemMidiCall> remMidiCalls;

void remRecordMidiUpdate(CmObject* device, int32 code)
{
    remMidiCalls.push_back({device, code});
}

// A bare device on the suspended root; without channel units unless a test
// installs them. The device is the program's mixer for the test.
class RemMixerTest : public ::testing::Test
{
protected:
    // The engine state comes first, since the device is built on its root. If the root is missing,
    // the fatal assertion leaves here with device still null and the test body does not run, but
    // TearDown does, hence its null check.
    void SetUp() override
    {
        engine.emplace();
        ASSERT_NE(engine->root(), nullptr);
        device = new QEBMixerDevice;
        QEBMixerDevice::setInstance(device);
        // From here on every notice of the device reaches the log, also those from creating
        // channels. Tests that count notices empty the log after their setup.
        device->addDependent(&log);
        // The hook is static and outlives the fixture, so the earlier one is kept here and put
        // back in TearDown.
        previousHook = PMidiMixerDevice::getUpdateHook();
        PMidiMixerDevice::setUpdateHook(&remRecordMidiUpdate);
        remMidiCalls.clear();
    }

    void TearDown() override
    {
        PMidiMixerDevice::setUpdateHook(previousHook);
        // Null when a test has destroyed the device itself. Such a test must also detach the log,
        // because this block is then skipped.
        if (device)
        {
            // Pending notices are delivered while both the device and the log are alive. Then the
            // pair is dissolved, and the fixture's reference is given up last.
            FDependencies::instance()->flushDeferred(device);
            device->removeDependent(&log);
            device->releaseRef();
        }
        // Goes after the device, whose destruction still takes channels out and hands suspensions
        // back to the root.
        engine.reset();
    }

    // The device's notices are deferred, so they are delivered before the log is read. Reading
    // log.codes directly could miss what the last call caused. It needs a live device.
    const std::vector<int32>& notices()
    {
        FDependencies::instance()->flushDeferred(device);
        return log.codes;
    }
    int32 noticeCount(int32 code)
    {
        // Called for its flush; the returned list is not needed.
        notices();
        return log.count(code);
    }

    // Goes through the driver bus: the device creates the bus and its channel together, and the
    // channel is then found by that bus, with true for the input side. Returns null if no bus was
    // made. The caller gets a borrowed pointer.
    QEBChannel* input(const char16* name)
    {
        QebOpDroskBus* bus = device->createInputBus(name, ASpeakerArrangement::kStereo, false);
        return bus ? device->findChannelWithBus(bus, true) : nullptr;
    }
    QEBChannel* output(const char16* name)
    {
        QebOpDroskBus* bus = device->createOutputBus(name, ASpeakerArrangement::kStereo, false);
        return bus ? device->findChannelWithBus(bus, false) : nullptr;
    }
    // Does by hand what the device's creation does for other kinds. Both steps matter: a channel
    // that is in an array without being a child of the device is dropped from the array on removal
    // without any notice, as the stray channel further down shows.
    QEBChannel* interApp()
    {
        auto* channel = new RemInterAppChannel(device);
        device->insertChannelInOrder(channel);
        device->channelArray(QEBMixerDevice::kInterAppArray).add(channel);
        return channel;
    }
    // A group bus of its own on the channel's input side.
    static QebOpBus* giveInputBus(QEBChannel* channel, const char16* name)
    {
        auto* bus = new QebOpBus(name, QebOpBus::kGroup);
        ASpeakerArrangement in(ASpeakerArrangement::kStereo);
        ASpeakerArrangement out(ASpeakerArrangement::kStereo);
        bus->setArrangement(in, out);
        channel->attachInputBus(bus);
        // Gives up the creating reference, so the channel's hold keeps the bus alive. The returned
        // pointer is borrowed and good only as long as the channel keeps its input bus.
        bus->releaseRef();
        return bus;
    }
    // The cast is unchecked, so the index must name an existing slot. Indices start at 0.
    static ASendSlot* send(QEBChannel* channel, int32 index)
    {
        return static_cast<ASendSlot*>(channel->getSends()->slotAt(index));
    }
    // Adds up the per-kind arrays, which are kept apart from the device's own child count. Tests
    // compare it with countChannels() to see that a removal updated both.
    int32 total() const
    {
        int32 count = 0;
        for (auto which : QEBMixerDevice::kMixerIndexOrder)
            count += device->channelArray(which).count();
        return count;
    }

    // Optional so that SetUp can build it and TearDown can end it at a chosen point, after the
    // device, instead of leaving that to member destruction.
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
    RemNoticeLog log;
    PMidiMixerDevice::UpdateHook previousHook = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// One channel

TEST_F(RemMixerTest, RemovalHoldsTheTransportListenerLockAndTheSuspensionWhileTheChannelGoes)
{
    // The witness finds the transport through TGTransport::getGlobal(), so this test depends on
    // the new object being the global one. Without it lockHeldElsewhere would stay false.
    auto* transport = new TGTransport;
    QEBChannel* group = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    std::vector<std::string> order;
    RemGoingWitness witness(order, "group");
    // The channel's going notice arrives inside removeMixerChannel, so the witness sees the lock
    // and the suspension in the middle of the removal.
    group->addDependent(&witness);

    EXPECT_TRUE(device->removeMixerChannel(group));

    EXPECT_EQ(order, std::vector<std::string>{"group"});
    EXPECT_TRUE(witness.rootSuspended);
    EXPECT_TRUE(witness.lockHeldElsewhere);
    // Released again afterwards.
    EXPECT_FALSE(qebTestListenerLockHeldElsewhere(*transport));
    transport->releaseRef();
}

TEST_F(RemMixerTest, RemovalTakesTheTransportLockBeforeItSuspendsTheRunningEngine)
{
    // The transport takes its lock to broadcast, and a broadcast may wait on
    // the engine: the lock comes first, then the suspension.
    auto* transport = new TGTransport;
    QEBChannel* group = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    QebProcessRoot* root = engine->root();
    // Deferred resumes are carried out first. Otherwise the suspend count read below could still
    // include some that are about to end, and the loop would resume too often.
    root->flushPendingResumes();
    IQebRootDriverHost* previousHost = root->getDriverHost();
    RemLockProbeDriver probe;
    root->setDriverHost(&probe);
    const int32 suspends = root->getSuspendCount();
    // Undoes every suspension in force, since the order under test shows only when the removal
    // suspends an engine that is running. The same number is put back at the end.
    for (int32 i = 0; i < suspends; ++i)
        root->resume();
    ASSERT_FALSE(root->isSuspended());

    EXPECT_TRUE(device->removeMixerChannel(group));

    // Shows that the probe was consulted at all, so a failure of the next check means that the
    // lock was free and not that nobody asked.
    EXPECT_GE(probe.asked, 1);
    EXPECT_TRUE(probe.lockTakenAtSuspend);
    // The removal's own resume may be deferred. Once it is carried out, the engine must be running
    // again, which shows that the suspension was paired.
    root->flushPendingResumes();
    EXPECT_FALSE(root->isSuspended());
    // Restores the suspend count the fixture started with, so that its later teardown finds the
    // engine in the state it was set up in.
    for (int32 i = 0; i < suspends; ++i)
        root->suspend();
    // The probe is a local object, so the root must let go of it before the test returns.
    root->setDriverHost(previousHost);
    transport->releaseRef();
}

TEST_F(RemMixerTest, OnlyTheChannelHoldingADefaultBusClearsItAndSetsItsRemovedFlag)
{
    struct Case
    {
        bool inputs;
        bool removeTheDefault;
    };
    // Removing the default channel and removing the other one are tried for both directions. The
    // second case of each pair is the control: bus, notice count and flag must stay as they were.
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}})
    {
        SCOPED_TRACE(testing::Message() << "inputs " << c.inputs << " default " << c.removeTheDefault);
        QEBChannel* first = c.inputs ? input(u"In A") : output(u"Out A");
        QEBChannel* second = c.inputs ? input(u"In B") : output(u"Out B");
        ASSERT_TRUE(first && second);
        QebOpBus* before = c.inputs ? device->getDefaultInputBus() : device->getDefaultOutputBus();
        // The first channel made supplies the default. For an input that is its output bus, which
        // recorders read from; for an output it is its input bus, which other channels feed.
        ASSERT_EQ(before, c.inputs ? first->getOutputBus() : first->getInputBus());
        log.codes.clear();
        // Delivers the deferred notices of the two creations so that the next line can throw them
        // away. Otherwise the default change caused by creating the first channel would add to the
        // count expected to be 1 or 0.
        notices();
        log.codes.clear();

        device->removeMixerChannel(c.removeTheDefault ? first : second);

        const int32 notice =
            c.inputs ? QEBMixerDevice::kDefaultInputChanged : QEBMixerDevice::kDefaultOutputChanged;
        QebOpBus* after = c.inputs ? device->getDefaultInputBus() : device->getDefaultOutputBus();
        const bool flag = c.inputs ? device->isDefaultInputRemoved() : device->isDefaultOutputRemoved();
        EXPECT_EQ(after, c.removeTheDefault ? nullptr : before);
        EXPECT_EQ(noticeCount(notice), c.removeTheDefault ? 1 : 0);
        EXPECT_EQ(flag, c.removeTheDefault);
        // Empties the mixer for the next case. In the control cases this removes the default
        // channel after all and so may set a mark, which is why the idle pass below has to follow
        // it.
        device->removeAllChannels();
        // The idle pass picks (none) and clears the marks.
        FMessage idle(QEBMixerDevice::kIdle);
        device->notify(idle);
        EXPECT_FALSE(device->isDefaultInputRemoved());
        EXPECT_FALSE(device->isDefaultOutputRemoved());
    }
}

TEST_F(RemMixerTest, ARemovedBusChannelsBusesLeaveTheBusListSoItsNameIsFreeAgain)
{
    // Compares addresses, so it is meaningful only for buses that are still alive: the memory of a
    // destroyed bus could be reused by a new one. The callers hold references or keep the owning
    // channel.
    auto listed = [&](QebOpBus* bus)
    {
        QebMixerBusList& list = device->getBusList();
        for (int32 i = 0; i < list.count(~0u); ++i)
            if (list.busAt(~0u, i) == bus) return true;
        return false;
    };
    auto nameOf = [](const ConstString& text)
    {
        // The conversion to multi-byte text works in place, so it is done on a copy and the
        // channel's name stays untouched. A null result becomes an empty string, because
        // std::string may not be built from null.
        String copy(text);
        copy.toMultiByte();
        return std::string(copy.text8() ? copy.text8() : "");
    };
    for (const bool inputs : {false, true})
    {
        SCOPED_TRACE(inputs ? "input" : "output");
        // This channel stays in the mixer during the removal, to show that the list loses the
        // removed channel's buses and not its neighbour's.
        QEBChannel* kept = inputs ? input(u"Other") : output(u"Other");
        QEBChannel* master = inputs ? input(u"Master") : output(u"Master");
        ASSERT_TRUE(kept && master);
        // Held here so that the checks below compare live buses.
        QebOpBus* ownBuses[] = {master->getInputBus(), master->getOutputBus()};
        for (QebOpBus* bus : ownBuses)
        {
            ASSERT_NE(bus, nullptr);
            ASSERT_TRUE(listed(bus));
            bus->addRef();
        }
        const int32 before = device->getBusList().count(~0u);

        EXPECT_TRUE(device->removeMixerChannel(master));

        for (QebOpBus* bus : ownBuses)
            EXPECT_FALSE(listed(bus));
        // Two channels list two buses each, so the count goes from 4 to 2: one input and one
        // output bus leave with the channel.
        EXPECT_EQ(device->getBusList().count(~0u), before - 2);
        EXPECT_TRUE(listed(kept->getInputBus()));
        EXPECT_TRUE(listed(kept->getOutputBus()));
        // A bus still listed under this name would stand in the way of the new one. Getting
        // exactly "Master" back shows that the old entry no longer counts.
        QEBChannel* again = inputs ? input(u"Master") : output(u"Master");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(nameOf(again->getName()), "Master");
        for (QebOpBus* bus : ownBuses)
            bus->releaseRef();
        device->removeAllChannels();
        EXPECT_EQ(device->getBusList().count(~0u), 0);
    }
}

TEST_F(RemMixerTest, AChannelThatGoesLeavesTheBusesOfTheInputItRecordedFromListed)
{
    QEBChannel* in = input(u"In");
    ASSERT_NE(in, nullptr);
    QebOpBus* ownBuses[] = {in->getInputBus(), in->getOutputBus()};
    auto listed = [&](QebOpBus* bus)
    {
        QebMixerBusList& list = device->getBusList();
        for (int32 i = 0; i < list.count(~0u); ++i)
            if (list.busAt(~0u, i) == bus) return true;
        return false;
    };
    for (QebOpBus* bus : ownBuses)
        ASSERT_TRUE(listed(bus));
    const int32 before = device->getBusList().count(~0u);
    // An audio track recording from the input holds its recorder bus.
    QEBChannel* made = device->createChannel(nullptr, PMixerChannel::kDisk);
    // The class is checked before the cast below, which is unchecked.
    ASSERT_TRUE(made && made->isA("QEBAudioChannel"));
    auto* track = static_cast<QEBAudioChannel*>(made);
    // The track's input bus is now a bus that belongs to the input channel. A removal that took
    // whatever buses a channel points at out of the list would take this one too, although its
    // owner stays.
    track->setInputBus(in->getOutputBus());
    ASSERT_EQ(track->getInputBus(), in->getOutputBus());

    EXPECT_TRUE(device->removeMixerChannel(track));

    for (QebOpBus* bus : ownBuses)
        EXPECT_TRUE(listed(bus));
    EXPECT_EQ(device->getBusList().count(~0u), before);
    device->removeAllChannels();
    EXPECT_EQ(device->getBusList().count(~0u), 0);
}

TEST_F(RemMixerTest, RemovingAnInputLeavesThePreviewItFedWithoutAnInputBus)
{
    QEBChannel* fed = input(u"In A");
    QEBChannel* other = input(u"In B");
    ASSERT_TRUE(fed && other);
    auto* preview = new QEBPreviewAudioChannel(nullptr, device);
    device->setPreviewChannel(preview);
    // The device holds the preview from the line above, so the creating reference can go. The
    // pointer stays usable while the device keeps this preview channel.
    preview->releaseRef();

    // The route is stored as the identifier of the input's output bus, the one that is read for
    // recording.
    preview->getInputBusValue().setBusId(fed->getOutputBus()->getBusId());
    // Removing an input that the preview does not use comes first as a control and must leave the
    // identifier alone.
    device->removeMixerChannel(other);
    EXPECT_EQ(preview->getInputBusValue().getBusId(), fed->getOutputBus()->getBusId());

    device->removeMixerChannel(fed);
    // Identifier 0 means that no bus is chosen.
    EXPECT_EQ(preview->getInputBusValue().getBusId(), 0);
}

// The preview's own channel is no channel of the mixer's arrays: an output
// or a child bus it feeds takes its route away all the same.
TEST_F(RemMixerTest, RemovingAnOutputOrAChildBusTakesThePreviewsRouteIntoIt)
{
    QEBChannel* routed = output(u"Out A");
    QEBChannel* other = output(u"Out B");
    ASSERT_TRUE(routed && other);
    auto* preview = new QEBPreviewAudioChannel(nullptr, device);
    auto* playback = new QEBAudioChannel(u"Preview", device);
    // The preview takes over the playback channel and the device takes over the preview. Both
    // creating references are released, so the raw pointers are borrowed for the rest of the test.
    preview->setPlaybackChannel(playback);
    playback->releaseRef();
    device->setPreviewChannel(preview);
    preview->releaseRef();

    QebOpBus* bus = routed->getInputBus();
    playback->setOutputBus(bus);
    device->removeMixerChannel(other);
    EXPECT_EQ(playback->getOutputBus(), bus);
    // The bus belongs to the output that goes here, so a route left in place would point into a
    // removed channel.
    device->removeMixerChannel(routed);
    EXPECT_EQ(playback->getOutputBus(), nullptr);

    QEBChannel* group = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    QebOpBus* parent = giveInputBus(group, u"Group");
    QebOpBus* child = parent->createChildBus(u"Left", ASpeakerArrangement(ASpeakerArrangement::kMono));
    ASSERT_NE(child, nullptr);
    playback->setOutputBus(child);
    // The bus pointer must not be used after this call. The check below compares the route with
    // null and does not touch the bus.
    device->removeChildBus(child);
    EXPECT_EQ(playback->getOutputBus(), nullptr);
}

TEST_F(RemMixerTest, ChannelsRecordingFromARemovedInputLoseTheirInputBus)
{
    // The recorder's readers are the audio channels' units.
    QebTestChannelUnits units(*engine->root());
    // Made after the unit support is installed, so that the channels come with units. Without
    // these there would be no recorder connection to undo.
    QEBChannel* removed = input(u"In A");
    QEBChannel* kept = input(u"In B");
    ASSERT_TRUE(removed && kept);
    QEBChannel* recording = device->createChannel(nullptr, PMixerChannel::kDisk);
    QEBChannel* elsewhere = device->createChannel(nullptr, PMixerChannel::kDisk);
    ASSERT_TRUE(recording && elsewhere && recording->getUnit());
    QebOpBus* removedRecorder = removed->getOutputBus();
    QebOpBus* keptRecorder = kept->getOutputBus();
    {
        // The connections are changed while the engine is suspended. The resume at the end of the
        // block pairs this call.
        engine->root()->suspend();
        recording->attachInputBus(removedRecorder);
        // Attaching connects the bus, while this value stores the route as an identifier. Both are
        // set here because the precondition below counts the connected units and the final checks
        // read the identifier.
        recording->getInputBusValue().setBusId(removedRecorder->getBusId(), false);
        elsewhere->attachInputBus(keptRecorder);
        elsewhere->getInputBusValue().setBusId(keptRecorder->getBusId(), false);
        engine->root()->resumeLater();
    }
    // One of the two audio channels reads from this recorder, the other from the second input. The
    // count of 1 proves that the connection really exists before its removal is tested.
    ASSERT_EQ(removed->getRecorderUnit()->outputUnitCount(), 1);

    device->removeMixerChannel(removed);

    EXPECT_EQ(recording->getInputBusValue().getBusId(), 0);
    EXPECT_EQ(elsewhere->getInputBusValue().getBusId(), keptRecorder->getBusId());
    // Takes the remaining channels out while the unit support is still installed. It ends with
    // this test body, before TearDown releases the device.
    device->removeAllChannels();
}

TEST_F(RemMixerTest, TheKindNoticeAndTheReleaseComeOnlyForAChildOfTheDevice)
{
    const int32 kinds[] = {PMixerChannel::kDisk, PMixerChannel::kSubmixer, PMixerChannel::kSynth,
                           PMixerChannel::kInstrument, PMixerChannel::kFxMixer};
    for (const int32 kind : kinds)
    {
        SCOPED_TRACE(kind);
        QEBChannel* channel = device->createChannel(nullptr, kind);
        ASSERT_NE(channel, nullptr);
        std::vector<std::string> order;
        RemGoingWitness going(order, "channel");
        channel->addDependent(&going);
        // Flushes the notices of the creation so that the next line can drop them. What is counted
        // afterwards comes from the removal alone.
        notices();
        log.codes.clear();
        EXPECT_TRUE(device->removeMixerChannel(channel));
        // The expected code is 100 plus the kind, sent exactly once.
        EXPECT_EQ(noticeCount(100 + kind), 1);
        EXPECT_EQ(order.size(), 1u);
        // Its connections were dropped before it announced that it goes.
        EXPECT_EQ(going.droppedConnections, 1);
        EXPECT_EQ(device->countChannelsOfKind(kind), 0);
        // The array and the device's child list must both be empty, since a channel is entered in
        // both.
        EXPECT_EQ(device->countChannels(), 0);
    }
    struct BusCase
    {
        bool inputs;
        int32 notice;
    };
    for (const BusCase c : {BusCase{true, 107}, BusCase{false, 108}})
    {
        QEBChannel* channel = c.inputs ? input(u"In") : output(u"Out");
        notices();
        log.codes.clear();
        device->removeMixerChannel(channel);
        EXPECT_EQ(noticeCount(c.notice), 1);
    }

    // In an array but not a child: the array forgets it, nothing is sent and
    // the caller's reference is left alone.
    auto* stray = new QEBGroupChannel(u"Stray", device);
    // The array is the one place that knows this channel. It was not inserted into the device, so
    // the removal must not treat it as a child.
    device->channelArray(QEBMixerDevice::kSubmixerArray).add(stray);
    RemNoticeLog going;
    stray->addDependent(&going);
    notices();
    log.codes.clear();
    // True although nothing is announced: being found in an array is enough for the result.
    EXPECT_TRUE(device->removeMixerChannel(stray));
    EXPECT_EQ(device->countChannelsOfKind(PMixerChannel::kSubmixer), 0);
    EXPECT_EQ(noticeCount(102), 0);
    EXPECT_EQ(going.count(QEBMixerDevice::kChannelGoing), 0);
    EXPECT_EQ(stray->getCalls().connectionDrops, 0);
    // The single reference is the one from new. Had the removal released the channel, this test
    // would be holding a destroyed object, and the release below would be one too many.
    EXPECT_EQ(stray->getRefCount(), 1);
    stray->removeDependent(&going);
    stray->releaseRef();
}

TEST_F(RemMixerTest, AGroupOrEffectReturnGoingTellsTheMidiMixerAndTheConnectionsWindowWhenItIsOpen)
{
    for (const bool windowOpen : {false, true})
    {
        SCOPED_TRACE(windowOpen);
        remMidiCalls.clear();
        QebTestMixerWindow* connections = nullptr;
        if (windowOpen)
        {
            connections = new QebTestMixerWindow("QEBConnectionsWindow", device);
            UDesktop::addWindow(connections);
        }
        RemNoticeLog routing;
        device->getRoutingTarget().addDependent(&routing);
        // Each channel is removed right after it is made, so the routing value hears of both its
        // creation and its removal. The audio channel is the control.
        for (const int32 kind : {PMixerChannel::kSubmixer, PMixerChannel::kFxMixer, PMixerChannel::kDisk})
            device->removeMixerChannel(device->createChannel(nullptr, kind));
        device->getRoutingTarget().removeDependent(&routing);

        // The audio channel's going touches neither.
        EXPECT_EQ(routing.count(1), 2 + 2);
        // The MIDI mixer hears of the two removals only while the connections window is open, once
        // for the group and once for the effect return.
        EXPECT_EQ(remMidiCalls.size(), windowOpen ? 2u : 0u);
        for (const RemMidiCall& call : remMidiCalls)
        {
            EXPECT_EQ(call.device, device);
            EXPECT_EQ(call.code, 1);
        }
        if (connections)
        {
            EXPECT_EQ(
                std::count(connections->messages.begin(), connections->messages.end(), "Remove GroupFX"), 2);
            // The desktop holds the window's only reference.
            UDesktop::removeWindow(connections);
        }
    }
}

TEST_F(RemMixerTest, SuppressedNoticesKeepTheRoutingValueQuiet)
{
    RemNoticeLog routing;
    device->getRoutingTarget().addDependent(&routing);
    QEBChannel* out = output(u"Out");
    // Drops the notice from creating the output, which was sent before the suppression began.
    routing.codes.clear();
    device->setNoticesSuppressed(true);
    device->removeMixerChannel(out);
    device->removeMixerChannel(device->createChannel(nullptr, PMixerChannel::kFxMixer));
    // Over the three calls made under suppression the count is 0 for removing the output, 1 for
    // creating the effect return and 0 for removing it. It is read before the suppression is
    // lifted, so that lifting it cannot add to it.
    const int32 creationNotices = routing.count(1);
    device->setNoticesSuppressed(false);
    // Only the creation of the effect return announced itself.
    EXPECT_EQ(creationNotices, 1);
    device->getRoutingTarget().removeDependent(&routing);
}

// ---------------------------------------------------------------------------
// All channels, reset, deactivation, destruction

TEST_F(RemMixerTest, RemoveAllChannelsKeepsTheExceptedClassAndRemovesTheRestInMixerIndexOrder)
{
    std::vector<std::string> order;
    std::vector<RemGoingWitness*> witnesses;
    auto watch = [&](QEBChannel* channel, const char* name)
    {
        // On the heap because the witnesses have to outlive this lambda. The creating references
        // are released at the end of the test, while the shared list still exists.
        auto* witness = new RemGoingWitness(order, name);
        channel->addDependent(witness);
        witnesses.push_back(witness);
    };
    // Made out of order; removed in input, instrument, audio, synth,
    // inter-app, group, effect return, output order.
    watch(output(u"Out"), "output");
    watch(device->createChannel(nullptr, PMixerChannel::kFxMixer), "fx");
    watch(device->createChannel(nullptr, PMixerChannel::kDisk), "audio 1");
    watch(input(u"In A"), "input A");
    watch(device->createChannel(nullptr, PMixerChannel::kSubmixer), "group");
    watch(device->createChannel(nullptr, PMixerChannel::kDisk), "audio 2");
    watch(interApp(), "interapp");
    watch(device->createChannel(nullptr, PMixerChannel::kSynth), "synth");
    watch(input(u"In B"), "input B");
    watch(device->createChannel(nullptr, PMixerChannel::kInstrument), "instrument");
    remMidiCalls.clear();

    // The argument is a class name. Channels of that class stay, and without an argument nothing
    // is excepted.
    device->removeAllChannels("QEBInputChannel");

    // Kinds follow the mixer index order and not the order of creation. Within a kind the creation
    // order holds, so "audio 1" goes before "audio 2".
    EXPECT_EQ(order, (std::vector<std::string>{"instrument", "audio 1", "audio 2", "synth", "interapp", "group",
                                               "fx", "output"}));
    EXPECT_EQ(device->countChannelsOfKind(PMixerChannel::kInput), 2);
    EXPECT_EQ(total(), 2);
    EXPECT_EQ(device->countChannels(), 2);
    // The bulk removal runs as a batch, which must be closed again. A batch left open would affect
    // later changes to the device.
    EXPECT_FALSE(device->isBatch());
    // The MIDI mixer hears once that this device changed.
    ASSERT_EQ(remMidiCalls.size(), 1u);
    EXPECT_EQ(remMidiCalls[0].device, device);
    EXPECT_EQ(remMidiCalls[0].code, 1);

    device->removeAllChannels();
    EXPECT_EQ(total(), 0);
    // The first pass took 8 of the 10 watched channels and the second took the two inputs. Each
    // witness leaves its channel on its first notice, so no name can be entered twice.
    EXPECT_EQ(order.size(), 10u);
    for (RemGoingWitness* witness : witnesses)
        witness->releaseRef();
}

TEST_F(RemMixerTest, ResetKeepsTheBusAndInstrumentChannelsResetAndRemovesTheRest)
{
    // The studio's reset after loading the device list is the same reset.
    for (const bool throughTheStudio : {false, true})
    {
        SCOPED_TRACE(throughTheStudio);
        QEBChannel* in = input(u"In");
        QEBChannel* out = output(u"Out");
        QEBChannel* instrument = device->createChannel(nullptr, PMixerChannel::kInstrument);
        QEBChannel* synth = device->createChannel(nullptr, PMixerChannel::kSynth);
        device->createChannel(nullptr, PMixerChannel::kDisk);
        device->createChannel(nullptr, PMixerChannel::kDisk);
        device->createChannel(nullptr, PMixerChannel::kSubmixer);
        device->createChannel(nullptr, PMixerChannel::kFxMixer);
        interApp();
        // Every kept channel goes back to its defaults, not just counted.
        for (QEBChannel* kept : {in, out, instrument, synth})
            kept->getVolume().setValue(QEBVolumeValue::kUnity / 2);

        if (throughTheStudio)
            device->portsReset();
        else
            device->reset();

        for (const int32 kind : {PMixerChannel::kDisk, PMixerChannel::kSubmixer, PMixerChannel::kFxMixer,
                                 PMixerChannel::kInterApp})
            EXPECT_EQ(device->countChannelsOfKind(kind), 0) << kind;
        for (QEBChannel* kept : {in, out, instrument, synth})
        {
            // The counts are exact: a channel that was reset twice would fail here as well as one
            // that was passed over.
            EXPECT_EQ(kept->getCalls().resets, 1);
            EXPECT_TRUE(kept->getCalls().lastResetAll);
            EXPECT_EQ(kept->getCalls().updates, 1);
            EXPECT_EQ(kept->getCalls().defaultResets, 1);
            EXPECT_EQ(kept->getVolume().getValue(), QEBVolumeValue::kUnity) << kept->getKind();
        }
        // Nine channels were made. Two audio channels, the group, the effect return and the
        // inter-app channel went, which leaves input, output, instrument and synth.
        EXPECT_EQ(total(), 4);
        EXPECT_EQ(device->countChannels(), 4);
        device->removeAllChannels();
    }
}

TEST_F(RemMixerTest, DeactivationRemovesEveryChannelAndLeavesTheEngineSuspended)
{
    input(u"In");
    output(u"Out");
    device->createChannel(nullptr, PMixerChannel::kDisk);
    // Registers a client so that the count is not already 0 and the check below shows that the
    // deactivation clears it.
    device->addMeterClient(true);
    QebProcessRoot* root = engine->root();
    root->flushPendingResumes();
    const int32 suspends = root->getSuspendCount();

    EXPECT_TRUE(device->deactivatePorts());

    EXPECT_EQ(total(), 0);
    EXPECT_EQ(device->countChannels(), 0);
    EXPECT_EQ(device->getMeterClientCount(), 0);
    // Removing the channels also suspends and resumes. Those resumes may be deferred, so they are
    // carried out first and the one suspension held by the stopped device remains.
    root->flushPendingResumes();
    EXPECT_EQ(root->getSuspendCount(), suspends + 1);
    // A second stop holds no second suspension.
    EXPECT_TRUE(device->deactivatePorts());
    root->flushPendingResumes();
    EXPECT_EQ(root->getSuspendCount(), suspends + 1);

    // Destroying the stopped device hands the engine back as it was.
    device->removeDependent(&log);
    device->releaseRef();
    device = nullptr;
    root->flushPendingResumes();
    // The extra suspension belongs to the device, so its destruction has to give it back.
    // Otherwise the engine would stay silent with nobody left to resume it.
    EXPECT_EQ(root->getSuspendCount(), suspends);
    EXPECT_TRUE(remPreparationTakesEffect(*root));
}

TEST_F(RemMixerTest, ActivatingAStoppedDeviceLetsTheEngineRunAgain)
{
    // The studio stops every device and starts it again when it reloads its
    // device list: the mixer must not leave the engine suspended for good.
    output(u"Out");
    QebProcessRoot* root = engine->root();
    root->flushPendingResumes();
    const int32 suspends = root->getSuspendCount();

    ASSERT_TRUE(device->deactivatePorts());
    EXPECT_TRUE(device->isDeactivated());
    ASSERT_TRUE(device->activatePorts());
    root->flushPendingResumes();

    EXPECT_FALSE(device->isDeactivated());
    // The suspension taken by the deactivation is matched by the activation, so the count returns
    // to its starting value and not one above it.
    EXPECT_EQ(root->getSuspendCount(), suspends);
    root->setScrubClock(nullptr);
}

TEST_F(RemMixerTest, DestroyingTheDeviceTakesEveryChannelOutFirst)
{
    std::vector<std::string> order;
    RemGoingWitness inWitness(order, "input");
    RemGoingWitness audioWitness(order, "audio");
    input(u"In")->addDependent(&inWitness);
    device->createChannel(nullptr, PMixerChannel::kDisk)->addDependent(&audioWitness);
    // Notices still waiting are delivered while the device exists, and the log is detached
    // afterwards. The reverse order would lose them.
    FDependencies::instance()->flushDeferred(device);
    device->removeDependent(&log);

    // The fixture holds the last reference, so the destructor runs within this call. The pointer
    // is cleared at once, which keeps TearDown from releasing it again.
    device->releaseRef();
    device = nullptr;

    // Both channels announced themselves, in mixer index order, so destruction goes through the
    // same removal as an explicit call and does not simply free them.
    EXPECT_EQ(order, (std::vector<std::string>{"input", "audio"}));
    EXPECT_TRUE(remPreparationTakesEffect(*engine->root()));
    // The engine state's guard checks that the suspensions were paired.
}

// ---------------------------------------------------------------------------
// The channel manager interface

TEST_F(RemMixerTest, TheChannelManagerRemovesOnlyMixerChannels)
{
    Qeb::IChannelManager* manager = nullptr;
    // A successful query adds a reference, which the release at the end of the test gives back.
    ASSERT_EQ(device->queryInterface(Qeb::IChannelManager::iid, reinterpret_cast<void**>(&manager)),
              kResultOk);
    ASSERT_NE(manager, nullptr);
    QEBChannel* audio = device->createChannel(nullptr, PMixerChannel::kDisk);
    // A real object of the common base class that is no channel. The manager has to find that out
    // at run time, because the parameter type lets it through.
    auto* notAChannel = new RemNoticeLog;
    notices();
    log.codes.clear();

    EXPECT_EQ(manager->removeChannel(notAChannel), kInvalidArgument);
    EXPECT_EQ(manager->removeChannel(nullptr), kInvalidArgument);
    EXPECT_EQ(total(), 1);
    // A refused call must have no side effects: no channel is lost and no notice is sent.
    EXPECT_TRUE(notices().empty());

    EXPECT_EQ(manager->removeChannel(static_cast<Qeb::IChannel*>(audio)), kResultOk);
    EXPECT_EQ(total(), 0);
    notAChannel->releaseRef();
    manager->release();
}

TEST_F(RemMixerTest, CreateIOChannelMakesADriverBusChannelWithTheTagOrNothingWithoutConnections)
{
    // A plain conversion to the base interface. It adds no reference, so unlike in the test above
    // there is nothing to release.
    Qeb::IChannelManager* manager = device;
    for (const bool isInput : {true, false})
    {
        SCOPED_TRACE(isInput);
        // Without connections nothing may be left behind: the result is null and no array has
        // grown.
        EXPECT_EQ(manager->createIOChannel(isInput, u"Plug Bus", u"tag-1", nullptr), nullptr);
        EXPECT_EQ(total(), 0);

        auto* connections = new Qeb::BusDescriptor(0, ASpeakerArrangement::kStereo);
        // Compared after the call, to catch a reference to the device that the creation might
        // forget to give back.
        const int32 refs = device->getRefCount();
        Qeb::IChannel* made = manager->createIOChannel(isInput, u"Plug Bus", u"tag-1", connections);
        // The test's own reference goes right after the call, so the checks below run without the
        // test keeping the descriptor alive.
        connections->release();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(device->getRefCount(), refs);

        // The interface pointer may differ from the object's address, so the class pointer comes
        // from the run-time cast and not from a reinterpretation.
        auto* channel = static_cast<QEBChannel*>(CmObject::castFromUnknown(made, "QEBChannel"));
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->getKind(), isInput ? PMixerChannel::kInput : PMixerChannel::kOutput);
        EXPECT_EQ(std::u16string(channel->getTagText()), u"tag-1");
        // The driver sits at the outer end: on the input side of an input channel and on the
        // output side of an output channel.
        QebOpBus* driverBus = isInput ? channel->getInputBus() : channel->getOutputBus();
        ASSERT_NE(driverBus, nullptr);
        EXPECT_TRUE(driverBus->isA("QebOpDroskBus"));
        // Stereo was asked for in the descriptor, which gives two channels.
        EXPECT_EQ(driverBus->getMainInputChannels(), 2);
        // Without an added reference: the mixer alone holds it.
        EXPECT_EQ(channel->getRefCount(), 1);
        EXPECT_EQ(manager->removeChannel(made), kResultOk);
        EXPECT_EQ(total(), 0);
    }
}

// ---------------------------------------------------------------------------
// Route upkeep

TEST_F(RemMixerTest, TransferRoutingMovesEveryRouteBetweenChannelsOfOneKindOnly)
{
    QEBChannel* groupA = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    QEBChannel* groupB = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    QEBChannel* fx = device->createChannel(nullptr, PMixerChannel::kFxMixer);
    QEBChannel* audio = device->createChannel(nullptr, PMixerChannel::kDisk);
    QEBChannel* other = device->createChannel(nullptr, PMixerChannel::kDisk);
    QebOpBus* busA = giveInputBus(groupA, u"Group A");
    QebOpBus* busB = giveInputBus(groupB, u"Group B");
    QebOpBus* busFx = giveInputBus(fx, u"FX");
    const ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    QebOpBus* childA = busA->createChildBus(u"A mono", mono);
    // Made before the mono child on purpose. Choosing a target by position would pick this stereo
    // bus for the mono route, so the test shows that the speakers decide.
    busB->createChildBus(u"B stereo", stereo);
    QebOpBus* childB = busB->createChildBus(u"B mono", mono);
    ASSERT_TRUE(childA && childB);

    // Four routes are laid: an output into the group itself, a send and another channel's output
    // into its child, and a send into the effect return, which has to stay out of the transfer.
    audio->getOutputBusValue().setBusId(busA->getBusId());
    send(audio, 0)->getOutputBusValue().setBusId(childA->getBusId());
    send(audio, 1)->getOutputBusValue().setBusId(busFx->getBusId());
    other->getOutputBusValue().setBusId(childA->getBusId());

    // Between kinds, or with one missing: nothing changes.
    EXPECT_FALSE(device->transferRouting(groupA, fx));
    EXPECT_FALSE(device->transferRouting(groupA, nullptr));
    EXPECT_FALSE(device->transferRouting(nullptr, groupB));
    EXPECT_EQ(audio->getOutputBusValue().getBusId(), busA->getBusId());
    EXPECT_EQ(send(audio, 0)->getOutputBusValue().getBusId(), childA->getBusId());
    EXPECT_EQ(other->getOutputBusValue().getBusId(), childA->getBusId());

    EXPECT_TRUE(device->transferRouting(groupA, groupB));
    EXPECT_EQ(audio->getOutputBusValue().getBusId(), busB->getBusId());
    // A child bus moves to the first child of the same speakers.
    EXPECT_EQ(send(audio, 0)->getOutputBusValue().getBusId(), childB->getBusId());
    EXPECT_EQ(other->getOutputBusValue().getBusId(), childB->getBusId());
    EXPECT_EQ(send(audio, 1)->getOutputBusValue().getBusId(), busFx->getBusId());

    // No child of equal speakers: the route stays.
    QebOpBus* childC = busB->createChildBus(u"B 5.1", ASpeakerArrangement(ASpeakerArrangement::k51));
    // Group A has a mono child and no 5.1 one, so this route has no counterpart when the routing
    // moves back.
    other->getOutputBusValue().setBusId(childC->getBusId());
    // The result is true although one route stays behind. It tells that the two channels are of
    // one kind, not that every route found a new target.
    EXPECT_TRUE(device->transferRouting(groupB, groupA));
    EXPECT_EQ(other->getOutputBusValue().getBusId(), childC->getBusId());
    EXPECT_EQ(audio->getOutputBusValue().getBusId(), busA->getBusId());
}

TEST_F(RemMixerTest, RemovingAChildBusClearsTheRoutesIntoItAndABusWithoutParentChangesNothing)
{
    QEBChannel* group = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    QEBChannel* audio = device->createChannel(nullptr, PMixerChannel::kDisk);
    QEBChannel* other = device->createChannel(nullptr, PMixerChannel::kDisk);
    QebOpBus* bus = giveInputBus(group, u"Group");
    QebOpBus* child = bus->createChildBus(u"Left", ASpeakerArrangement(ASpeakerArrangement::kMono));
    ASSERT_NE(child, nullptr);
    audio->getOutputBusValue().setBusId(child->getBusId());
    other->getOutputBusValue().setBusId(bus->getBusId());
    // Gives the second channel two routes: its output feeds the group's own bus and its send feeds
    // the child. Only the send is affected when the child goes.
    send(other, 0)->getOutputBusValue().setBusId(child->getBusId());
    RemNoticeLog sendNotices;
    send(other, 0)->getOutputBusValue().addDependent(&sendNotices);
    RemNoticeLog routing;
    device->getRoutingTarget().addDependent(&routing);

    // The group's own bus has no parent bus.
    device->removeChildBus(bus);
    EXPECT_EQ(bus->childBusCount(), 1);
    EXPECT_EQ(audio->getOutputBusValue().getBusId(), child->getBusId());
    EXPECT_EQ(routing.count(1), 0);

    // Kept now because the child may be destroyed by the removal, while the send is still compared
    // with this identifier afterwards.
    const int32 childId = child->getBusId();
    device->removeChildBus(child);
    EXPECT_EQ(bus->childBusCount(), 0);
    EXPECT_EQ(audio->getOutputBusValue().getBusId(), 0);
    EXPECT_EQ(other->getOutputBusValue().getBusId(), bus->getBusId());
    // The send is told to read its bus again; its identifier stays for now.
    EXPECT_EQ(sendNotices.count(1), 1);
    EXPECT_EQ(send(other, 0)->getOutputBusValue().getBusId(), childId);
    // One notice for the whole call, although an output and a send both led into the child.
    EXPECT_EQ(routing.count(1), 1);
    send(other, 0)->getOutputBusValue().removeDependent(&sendNotices);
    device->getRoutingTarget().removeDependent(&routing);
}

TEST_F(RemMixerTest, ABusChangeTellsEveryRouteThatUsesItAndTheRoutingValue)
{
    QEBChannel* group = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    QEBChannel* audio = device->createChannel(nullptr, PMixerChannel::kDisk);
    QEBChannel* other = device->createChannel(nullptr, PMixerChannel::kDisk);
    QebOpBus* bus = giveInputBus(group, u"Group");
    QebOpBus* child = bus->createChildBus(u"Left", ASpeakerArrangement(ASpeakerArrangement::kMono));
    // Leads into the child and not into the bus that is reported as changed. This route has to
    // hear of it too, since the child depends on its parent.
    audio->getOutputBusValue().setBusId(child->getBusId());
    send(other, 1)->getOutputBusValue().setBusId(bus->getBusId());
    RemNoticeLog groupInput, audioOutput, otherOutput, otherSend, routing;
    group->getInputBusValue().addDependent(&groupInput);
    audio->getOutputBusValue().addDependent(&audioOutput);
    other->getOutputBusValue().addDependent(&otherOutput);
    send(other, 1)->getOutputBusValue().addDependent(&otherSend);
    device->getRoutingTarget().addDependent(&routing);

    device->notifyBusChanged(bus);

    // The group hears through its own input value, because the changed bus is its input bus.
    EXPECT_EQ(groupInput.count(1), 1);
    EXPECT_EQ(audioOutput.count(1), 1);
    // This output leads nowhere near the group. The same channel's send does, so the notice goes
    // by route and not by channel.
    EXPECT_EQ(otherOutput.count(1), 0);
    EXPECT_EQ(otherSend.count(1), 1);
    EXPECT_EQ(routing.count(1), 1);
    group->getInputBusValue().removeDependent(&groupInput);
    audio->getOutputBusValue().removeDependent(&audioOutput);
    other->getOutputBusValue().removeDependent(&otherOutput);
    send(other, 1)->getOutputBusValue().removeDependent(&otherSend);
    device->getRoutingTarget().removeDependent(&routing);
}
