// The port map's storage, the channels node's identity, and the default
// output controller: its proxies of
// output channel 0's values, their re-linking when the outputs change, and
// its answers without a mixer or an output channel.
#include "audio/channels/qebchannel.h"
#include "audio/mixer/pdefaultoutputcontroller.h"
#include "audio/mixer/qebchannelsnode.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/vportmap.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/notify/fdependencies.h"
#include "gui/views/uview.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

// Lists the stored ports in queue order. The reading position belongs to the attributes, not to
// the caller, so it is put back to the start before the first read.
std::vector<int64> storedPorts(FAttributes& attributes)
{
    std::vector<int64> ports;
    attributes.resetQueue(VPortMap::kPortsKey);
    int64 port = 0;
    for (int32 i = 0; i < attributes.getQueueCount(VPortMap::kPortsKey); ++i)
        if (attributes.nextInt(VPortMap::kPortsKey, port)) ports.push_back(port);
    return ports;
}

// Reads the map through its public calls, so the result has exactly getPortCount entries and an
// empty map gives an empty vector.
std::vector<int32> portMapEntries(const VPortMap& map)
{
    std::vector<int32> entries;
    for (int32 i = 0; i < map.getPortCount(); ++i)
        entries.push_back(map.getPort(i));
    return entries;
}

} // namespace

TEST(VPortMapTest, ANewMapIsTheStereoIdentityAndStoresIt)
{
    VPortMap map;
    EXPECT_EQ(portMapEntries(map), (std::vector<int32>{0, 1}));
    FAttributes attributes;
    EXPECT_TRUE(map.storeAttributes(attributes));
    EXPECT_EQ(attributes.getInt64Value(VPortMap::kNumPortsKey), 2);
    EXPECT_EQ(storedPorts(attributes), (std::vector<int64>{0, 1}));
}

TEST(VPortMapTest, RestoreReadsTheCountAndAsManyPortsAsItSays)
{
    // One set of stored attributes and the map it must give. With withCount false the count key is
    // left out altogether, which is a different case from a stored count of 0.
    struct Case
    {
        const char* what;
        bool withCount;
        int64 count;
        std::vector<int64> stored;
        std::vector<int32> expected;
    };
    // In "two of four" the count is 4 but just 5 and 7 are stored: entries 0 and 1 take them, the
    // third read fails and entry 2 keeps its identity value 2, then the fourth read starts over
    // and gives 5. In "none of two" both reads fail and the identity 0, 1 remains. A count that is
    // zero, negative, too large or absent leaves the map without ports, even though a port is
    // stored.
    const Case cases[] = {
        {"all there", true, 3, {5, 7, 9}, {5, 7, 9}},
        // The third read fails and puts the list back at its start.
        {"two of four", true, 4, {5, 7}, {5, 7, 2, 5}},
        {"none of two", true, 2, {}, {0, 1}},
        {"more than the count", true, 1, {8, 9}, {8}},
        {"zero", true, 0, {5}, {}},
        {"negative", true, -3, {5}, {}},
        {"beyond the table", true, 257, {5}, {}},
        {"absent", false, 0, {5}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        FAttributes attributes;
        if (test.withCount) attributes.setInt(VPortMap::kNumPortsKey, test.count);
        for (int64 port : test.stored)
            attributes.addInt(VPortMap::kPortsKey, port);
        // A new map for each case, so entries that no read fills show the identity and not a port
        // from the case before.
        VPortMap map;
        // Restoring reports success even when the count is unusable or ports are missing; the
        // result shows in the map alone.
        EXPECT_TRUE(map.restoreAttributes(attributes));
        EXPECT_EQ(portMapEntries(map), test.expected);
        // Whatever was restored, nothing reads past the table.
        EXPECT_GE(map.getPortCount(), 0);
        EXPECT_LE(map.getPortCount(), VPortMap::kMaxPorts);
        // The index just past the last port is answered with -1, also when the map is empty and
        // that index is 0.
        EXPECT_EQ(map.getPort(map.getPortCount()), -1);
    }
}

TEST(VPortMapTest, StoredAttributesRestoreTheSameMapEveryTime)
{
    // The list of ports is read from its start, wherever an earlier reader
    // of the same attributes left it.
    VPortMap map;
    ASSERT_TRUE(map.setPortCount(3));
    // Ports 10, 11 and 12 differ from the identity 0, 1, 2, so an entry that was not really read
    // would stand out.
    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(map.setPort(i, 10 + i));
    FAttributes attributes;
    ASSERT_TRUE(map.storeAttributes(attributes));
    for (int32 round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // From the second round on, the attributes have already been read by the round before;
        // only a rewind inside restoreAttributes makes the results equal.
        VPortMap restored;
        EXPECT_TRUE(restored.restoreAttributes(attributes));
        EXPECT_EQ(portMapEntries(restored), (std::vector<int32>{10, 11, 12}));
    }
}

TEST(VPortMapTest, AFullMapRoundTripsAndTheCloneCopiesEveryEntry)
{
    VPortMap map;
    ASSERT_TRUE(map.setPortCount(VPortMap::kMaxPorts));
    for (int32 i = 0; i < VPortMap::kMaxPorts; ++i)
        ASSERT_TRUE(map.setPort(i, 1000 - i));
    // The last valid index is kMaxPorts - 1, while kMaxPorts itself is still a valid count. The
    // refused calls must leave the map as it was, since it is stored and cloned next.
    EXPECT_FALSE(map.setPort(VPortMap::kMaxPorts, 1));
    EXPECT_FALSE(map.setPort(-1, 1));
    EXPECT_FALSE(map.setPortCount(VPortMap::kMaxPorts + 1));

    FAttributes attributes;
    ASSERT_TRUE(map.storeAttributes(attributes));
    VPortMap restored;
    ASSERT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(portMapEntries(restored), portMapEntries(map));

    CmObject* copy = map.clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isA("VPortMap"));
    // The entries are compared one by one through getPort, so a clone with the right count but
    // default entries would fail.
    EXPECT_EQ(portMapEntries(*static_cast<VPortMap*>(copy)), portMapEntries(map));
    copy->releaseRef();
}

TEST(VPortMapTest, TheRegistryCreatesADefaultMapByName)
{
    CmObject* made = FClassRegistry::instance()->createInstance("VPortMap");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->className(), "VPortMap");
    EXPECT_TRUE(made->isA("CmObject"));
    EXPECT_EQ(portMapEntries(*static_cast<VPortMap*>(made)), (std::vector<int32>{0, 1}));
    made->releaseRef();
}

namespace
{

// A bare mixer device on the suspended root with a controller listening to it.
class DefaultOutputTest : public ::testing::Test
{
protected:
    // The engine state comes first because the device is created on its root. The controller
    // starts out with a mixer that has no output channels yet; tests add them with addOutput.
    void SetUp() override
    {
        engine.emplace();
        ASSERT_NE(engine->root(), nullptr);
        device = new QEBMixerDevice;
        controller = new PDefaultOutputController(device);
    }

    // Takes things down in the reverse order of their making. Notices still deferred for the
    // device are delivered while it exists, and the engine state goes last because the device
    // lives on its root.
    void TearDown() override
    {
        if (controller) controller->releaseRef();
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        engine.reset();
    }

    // A new output goes to the end of the outputs, so it is fetched by the index count - 1. It is
    // output channel 0 only when there was no output before.
    QEBChannel* addOutput(const char16* name)
    {
        device->createOutputBus(name, ASpeakerArrangement::kStereo, false);
        return device->channelOfKind(PMixerChannel::kOutput,
                                     device->countChannelsOfKind(PMixerChannel::kOutput) - 1);
    }

    // Sends the notice and then delivers whatever is still deferred for the device, including
    // notices left by earlier changes such as an added output. After it returns, a test can check
    // the effects at once.
    void tell(int32 code)
    {
        device->changed(code);
        FDependencies::instance()->flushDeferred(device);
    }

    // Output channel 0 goes to the end of the outputs, so the next one is first.
    void rotateOutputs()
    {
        // Changes the array directly, so the device sends no notice: outputs A, B become B, A
        // while the controller still knows the old order.
        CmArray& outputs = device->channelArray(QEBMixerDevice::kOutputArray);
        CmObject* first = outputs.at(0);
        // Keeps the channel alive between its removal and its return to the array; the extra
        // reference is given back at the end.
        first->retain();
        outputs.removeAt(0);
        outputs.insertAt(outputs.count(), first);
        first->releaseRef();
    }

    // Optional, so that SetUp and TearDown choose when the state is made and destroyed in relation
    // to the device.
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
    // Several tests release this controller and put a new one in its place; TearDown releases
    // whichever is here at the end.
    PDefaultOutputController* controller = nullptr;
};

} // namespace

TEST_F(DefaultOutputTest, WithoutAnOutputChannelEveryOperationAnswersNothing)
{
    UView shown;
    UView* view = &shown;
    // The null entry stands for the second round, which uses a controller made without a mixer.
    // Both rounds must give the same answers.
    for (PDefaultOutputController* tested : {controller, static_cast<PDefaultOutputController*>(nullptr)})
    {
        PDefaultOutputController without(nullptr);
        PDefaultOutputController& c = tested ? *tested : without;
        SCOPED_TRACE(tested ? "mixer without outputs" : "no mixer");
        EXPECT_EQ(c.getValue("volume"), nullptr);
        EXPECT_EQ(c.countProxies(), 0);
        EXPECT_EQ(c.handleMessage(nullptr), 0);
        EXPECT_FALSE(c.hasProperty("HasPresetValue"));
        EXPECT_EQ(c.queryValue("volume"), nullptr);
        EXPECT_EQ(c.createSubView(nullptr), nullptr);
        // The view is handed back unchanged; only its address matters here.
        EXPECT_EQ(c.verifyView(view, nullptr), view);
        c.reservedControllerSlot();
    }
}

TEST_F(DefaultOutputTest, TheSameProxyStandsForANameAndDrivesOutputChannelZero)
{
    QEBChannel* main = addOutput(u"Main");
    ASSERT_NE(main, nullptr);
    UValue* volume = main->getValue("volume");
    ASSERT_NE(volume, nullptr);

    UValue* proxy = controller->getValue("volume");
    ASSERT_NE(proxy, nullptr);
    // The proxy is an object of its own and not the channel's value, which is what lets it outlive
    // the channel and be linked to another one.
    EXPECT_NE(proxy, volume);
    EXPECT_EQ(controller->getValue("volume"), proxy);
    EXPECT_EQ(controller->countProxies(), 1);
    // A name the channel does not answer makes no proxy.
    EXPECT_EQ(controller->getValue("no such value"), nullptr);
    EXPECT_EQ(controller->getValue(nullptr), nullptr);
    EXPECT_EQ(controller->countProxies(), 1);

    EXPECT_EQ(proxy->getMin(), volume->getMin());
    EXPECT_EQ(proxy->getMax(), volume->getMax());
    // A third of the way up the range, so that it differs from both ends: a range of 0 to 300
    // would give 100.
    const int32 target = volume->getMin() + (volume->getMax() - volume->getMin()) / 3;
    proxy->setValue(target);
    EXPECT_EQ(volume->getValue(), target);
    // The link works in both directions: the proxy wrote to the channel above, and here it must
    // report a change made on the channel.
    volume->setValue(volume->getMin());
    EXPECT_EQ(proxy->getValue(), volume->getMin());

    // A clone has proxies of its own under the same names, which follow the
    // changes of the outputs too.
    auto* copy = static_cast<PDefaultOutputController*>(controller->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMixer(), device);
    EXPECT_EQ(copy->countProxies(), 1);
    UValue* copied = copy->getValue("volume");
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, proxy);
    // The clone already had a proxy for this name, so asking for it adds none.
    EXPECT_EQ(copy->countProxies(), 1);
    tell(QEBMixerDevice::kOutputBusesChanged);
    copied->setValue(volume->getMax());
    EXPECT_EQ(volume->getValue(), volume->getMax());
    copy->releaseRef();

    // The controller interface is the controller itself.
    void* face = nullptr;
    ASSERT_EQ(controller->queryInterface(IController::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, static_cast<IController*>(controller));
    // Gives back the reference that queryInterface added; the fixture still holds its own.
    controller->release();
}

TEST_F(DefaultOutputTest, ProxiesFollowANewFirstOutputChannelAfterEitherNotice)
{
    for (int32 code : {QEBMixerDevice::kDefaultOutputChanged, QEBMixerDevice::kOutputBusesChanged})
    {
        SCOPED_TRACE(code);
        // A fresh controller for each notice code, so the proxy is made while the current first
        // channel is in place and owes nothing to the other round.
        controller->releaseRef();
        controller = new PDefaultOutputController(device);
        // The device and its channels last through both rounds, so the two outputs are made in the
        // first round only. Each round turns the pair twice, which restores their order.
        if (device->countChannelsOfKind(PMixerChannel::kOutput) == 0)
        {
            addOutput(u"Main");
            addOutput(u"Other");
        }
        QEBChannel* first = device->channelOfKind(PMixerChannel::kOutput, 0);
        QEBChannel* second = device->channelOfKind(PMixerChannel::kOutput, 1);
        UValue* proxy = controller->getValue("volume");
        ASSERT_NE(proxy, nullptr);

        // The channels change order without a notice: the proxy stays.
        rotateOutputs();
        // Still drives the channel it was linked to, although that one is now second: links move
        // on a notice, not on each access.
        proxy->setValue(proxy->getMin());
        EXPECT_EQ(first->getValue("volume")->getValue(), proxy->getMin());

        tell(code);
        EXPECT_EQ(controller->getValue("volume"), proxy);
        // Remembered so that the next write can be shown to reach the new first channel and to
        // leave the old one untouched.
        const int32 before = first->getValue("volume")->getValue();
        proxy->setValue(proxy->getMax());
        EXPECT_EQ(second->getValue("volume")->getValue(), proxy->getMax());
        EXPECT_EQ(first->getValue("volume")->getValue(), before);
        // Other notices leave the link alone.
        rotateOutputs();
        // The outputs have been turned back, but an input notice does not make the controller look
        // at them, so the proxy still drives the second channel.
        tell(QEBMixerDevice::kInputBusesChanged);
        proxy->setValue(proxy->getMin());
        EXPECT_EQ(second->getValue("volume")->getValue(), proxy->getMin());
        tell(code);
    }
}

TEST_F(DefaultOutputTest, AProxyNotifiesItsDependentsWhenTheChannelValueChanges)
{
    // Keeps the code of each notice it receives, so the test can check both how many came and
    // which they were.
    struct NoticeCounter : CmObject
    {
        void update(CmObject*, int32 code) override { codes.push_back(code); }
        std::vector<int32> codes;
    } counter;
    QEBChannel* main = addOutput(u"Main");
    UValue* proxy = controller->getValue("volume");
    ASSERT_NE(proxy, nullptr);
    proxy->addDependent(&counter);
    UValue* volume = main->getValue("volume");
    // Goes to whichever end the volume is not at, so the value really changes; setting the number
    // it already has would prove nothing.
    volume->setValue(volume->getValue() == volume->getMin() ? volume->getMax() : volume->getMin());
    // The channel value's notice has to be delivered first, because it is what makes the proxy
    // notify its own dependents; the second flush then delivers what is pending for the proxy.
    FDependencies::instance()->flushDeferred(volume);
    FDependencies::instance()->flushDeferred(proxy);
    // The counter lives on the stack and has to be unregistered before it goes out of scope.
    proxy->removeDependent(&counter);
    EXPECT_EQ(counter.codes, std::vector<int32>{UValue::kChanged});
}

TEST_F(DefaultOutputTest, ProxiesLetGoOfAChannelThatIsGoingAndKeepItsLastNumber)
{
    // The last output channel leaves, or the mixer goes: either way the
    // channel's values are about to go, and a proxy must not drive them.
    for (const bool mixerGoes : {false, true})
    {
        SCOPED_TRACE(mixerGoes ? "mixer goes" : "last output leaves");
        controller->releaseRef();
        controller = new PDefaultOutputController(device);
        // The second round finds the channel that the first one put back, and adds an output only
        // when there is none.
        QEBChannel* main = device->channelOfKind(PMixerChannel::kOutput, 0);
        if (!main) main = addOutput(u"Main");
        UValue* volume = main->getValue("volume");
        auto* proxy = static_cast<PDefaultOutputProxyValue*>(controller->getValue("volume"));
        ASSERT_NE(proxy, nullptr);
        // One above the minimum, so it can be told apart from the maximum that is written once the
        // link is gone.
        const int32 last = volume->getMin() + 1;
        proxy->setValue(last);

        CmArray& outputs = device->channelArray(QEBMixerDevice::kOutputArray);
        // Sends the notice alone: the device and its channel stay alive, so the volume can still
        // be read below to show that nothing drives it.
        if (mixerGoes)
            tell(3);
        else
        {
            // Holds the channel while it is out of the array. Its volume is compared below, and
            // the same channel is put back at the end.
            main->retain();
            outputs.removeAt(0);
            tell(QEBMixerDevice::kOutputBusesChanged);
        }
        EXPECT_EQ(proxy->getLinked(), nullptr);
        EXPECT_EQ(proxy->getValue(), last);
        // Without a link the proxy keeps the number for itself: it reports the maximum while the
        // channel stays at the last value it was given.
        proxy->setValue(volume->getMax());
        EXPECT_EQ(volume->getValue(), last);
        EXPECT_EQ(proxy->getValue(), volume->getMax());
        // Losing the channel does not drop the proxy; the name still leads to the same object, so
        // whoever holds it can go on using it.
        EXPECT_EQ(controller->getValue("volume"), proxy);
        if (mixerGoes)
        {
            EXPECT_EQ(controller->getMixer(), nullptr);
            // No longer listening: the outputs' notices change nothing.
            tell(QEBMixerDevice::kOutputBusesChanged);
            EXPECT_EQ(proxy->getLinked(), nullptr);
        }
        else
        {
            // With the channel back at index 0, the notice links the existing proxy to its volume
            // again.
            outputs.insertAt(0, main);
            main->releaseRef();
            tell(QEBMixerDevice::kOutputBusesChanged);
            EXPECT_EQ(proxy->getLinked(), volume);
        }
    }
}

TEST_F(DefaultOutputTest, TheProgramWideControllerIsMadeOnceForTheCurrentMixer)
{
    // The current mixer and the shared controller are program-wide state. This test needs to start
    // without a mixer, and it clears both at the end so that later tests can do the same.
    ASSERT_EQ(QEBMixerDevice::getInstance(), nullptr);
    QEBMixerDevice::setInstance(device);
    PDefaultOutputController* shared = PDefaultOutputController::getInstance();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(PDefaultOutputController::getInstance(), shared);
    EXPECT_EQ(shared->getMixer(), device);
    EXPECT_TRUE(shared->isA("FController"));
    EXPECT_STREQ(shared->className(), "PDefaultOutputController");
    PDefaultOutputController::releaseInstance();
    QEBMixerDevice::setInstance(nullptr);
    // Releasing again is harmless.
    PDefaultOutputController::releaseInstance();
}

TEST_F(DefaultOutputTest, DestroyingTheMixerReleasesOnlyTheControllerThatServesIt)
{
    ASSERT_EQ(QEBMixerDevice::getInstance(), nullptr);
    auto* other = new QEBMixerDevice;
    QEBMixerDevice::setInstance(other);
    PDefaultOutputController* served = PDefaultOutputController::getInstance();
    ASSERT_EQ(served->getMixer(), other);
    // Keeps the controller alive past the mixer's end, so that it can still be examined after the
    // program has let go of it.
    served->retain();
    // Drops the last reference to the current mixer. Its destruction has to clear the current
    // instance and release the shared controller that serves it.
    other->releaseRef();
    EXPECT_EQ(QEBMixerDevice::getInstance(), nullptr);
    // Let go of the mixer, and no longer the program's controller.
    EXPECT_EQ(served->getMixer(), nullptr);
    // The one reference left is the test's own, which shows that the program's reference is gone.
    EXPECT_EQ(served->getRefCount(), 1);
    served->releaseRef();

    // A controller of another mixer stays.
    QEBMixerDevice::setInstance(device);
    PDefaultOutputController* kept = PDefaultOutputController::getInstance();
    // This mixer was never made the current one, so its destruction must not touch the shared
    // controller, which serves another device.
    auto* third = new QEBMixerDevice;
    third->releaseRef();
    EXPECT_EQ(PDefaultOutputController::getInstance(), kept);
    EXPECT_EQ(kept->getMixer(), device);
    PDefaultOutputController::releaseInstance();
    QEBMixerDevice::setInstance(nullptr);
}

TEST_F(DefaultOutputTest, TheChannelsNodeHangsUnderTheDeviceAndIsStoredAsADeviceNode)
{
    // The node does not exist until the first output is created.
    EXPECT_EQ(device->getChannelsNode(), nullptr);
    addOutput(u"Main");
    PDeviceNode* node = device->getChannelsNode();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isA("QEBChannelsNode"));
    EXPECT_STREQ(node->getID().text8(), QEBChannelsNode::kName);
    EXPECT_EQ(node->getParent(), device);
    // Archives and factories see a plain device node.
    ASSERT_NE(node->classInfo(), nullptr);
    // The type answers by two names: isA knows it as QEBChannelsNode, while its class info names
    // PDeviceNode.
    EXPECT_STREQ(node->classInfo()->getName(), "PDeviceNode");
    EXPECT_STREQ(node->getClassName().text8(), QEBChannelsNode::kName);
}

TEST_F(DefaultOutputTest, AControllerOutlivingItsMixerLetsGoOfTheChannelsFirst)
{
    // Not the program's controller: a clone of it, or one a view made.
    auto* going = new QEBMixerDevice;
    going->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
    auto* outliving = new PDefaultOutputController(going);
    auto* proxy = static_cast<PDefaultOutputProxyValue*>(outliving->getValue("volume"));
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(proxy->getLinked(), nullptr);
    // One above the minimum gives a number that can be recognised after the mixer is gone.
    proxy->setValue(proxy->getMin() + 1);
    auto* copy = static_cast<PDefaultOutputController*>(outliving->clone());
    // The outputs' notice links the copy's proxies too.
    going->changed(QEBMixerDevice::kOutputBusesChanged);
    ASSERT_NE(static_cast<PDefaultOutputProxyValue*>(copy->getValue("volume"))->getLinked(), nullptr);

    // Delivers what is pending while the mixer still exists, so the letting go checked below comes
    // from its destruction and not from an older notice.
    FDependencies::instance()->flushDeferred(going);
    going->releaseRef();
    // The original and its clone are both checked: each listens to the mixer itself and must let
    // go without the help of the other.
    for (PDefaultOutputController* left : {outliving, copy})
    {
        EXPECT_EQ(left->getMixer(), nullptr);
        auto* kept = static_cast<PDefaultOutputProxyValue*>(left->getValue("volume"));
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->getLinked(), nullptr);
        // The clone's proxy was linked to the same channel value, so it too ends with the number
        // written through the original.
        EXPECT_EQ(kept->getValue(), kept->getMin() + 1);
        // The channel value no longer exists, so this write must stay inside the proxy.
        kept->setValue(kept->getMin());
        left->releaseRef();
    }
}

TEST_F(DefaultOutputTest, TheProgramsControllerAskedForBeforeAnyMixerServesTheFirstThatComes)
{
    ASSERT_EQ(QEBMixerDevice::getInstance(), nullptr);
    // Made without a mixer, so it has no values to offer yet.
    PDefaultOutputController* early = PDefaultOutputController::getInstance();
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->getValue("volume"), nullptr);

    QEBChannel* main = addOutput(u"Main");
    QEBMixerDevice::setInstance(device);
    PDefaultOutputController* shared = PDefaultOutputController::getInstance();
    // Asking again after a mixer has been set gives the same object, now serving that mixer.
    // Pointers handed out earlier therefore stay good.
    EXPECT_EQ(shared, early);
    EXPECT_EQ(shared->getMixer(), device);
    UValue* proxy = shared->getValue("volume");
    ASSERT_NE(proxy, nullptr);
    proxy->setValue(proxy->getMax());
    EXPECT_EQ(main->getValue("volume")->getValue(), proxy->getMax());
    // It now follows the mixer's notices.
    tell(QEBMixerDevice::kOutputBusesChanged);
    EXPECT_EQ(static_cast<PDefaultOutputProxyValue*>(proxy)->getLinked(), main->getValue("volume"));
    PDefaultOutputController::releaseInstance();
    QEBMixerDevice::setInstance(nullptr);
}

TEST_F(DefaultOutputTest, ProxiesLetGoOfOutputChannelZeroWhenItIsRemovedBeforeTheDeferredNotice)
{
    // The mixer's removal frees the channel at once and tells its dependents
    // 108 only on the next deferred delivery.
    for (const bool saysGoing : {false, true})
    {
        SCOPED_TRACE(saysGoing ? "channel says it goes first" : "channel just freed");
        controller->releaseRef();
        controller = new PDefaultOutputController(device);
        // Tops the outputs up to two: the first round adds both, the second replaces the one
        // removed before it.
        while (device->countChannelsOfKind(PMixerChannel::kOutput) < 2)
            addOutput(u"Next");
        QEBChannel* first = device->channelOfKind(PMixerChannel::kOutput, 0);
        QEBChannel* next = device->channelOfKind(PMixerChannel::kOutput, 1);
        ASSERT_NE(next, nullptr);
        auto* proxy = static_cast<PDefaultOutputProxyValue*>(controller->getValue("volume"));
        ASSERT_NE(proxy, nullptr);
        ASSERT_EQ(proxy->getLinked(), first->getValue("volume"));

        // Takes the removal apart into steps, so that the state between the freeing of the channel
        // and the device's notice can be checked.
        device->channelArray(QEBMixerDevice::kOutputArray).remove(first);
        if (saysGoing) first->changed(3);
        // The qualified name calls the base class version directly, without virtual dispatch.
        ASSERT_TRUE(device->PMixerDevice::removeChannel(first));
        // Gives up the reference the array used to account for; the channel must not be used from
        // here on.
        first->releaseRef();
        // The device has sent no notice yet, so the link has to be cleared by the channel's own
        // going.
        EXPECT_EQ(proxy->getLinked(), nullptr);
        device->deferChanged(QEBMixerDevice::kOutputBusesChanged);
        FDependencies::instance()->flushDeferred(device);

        // The notice finds the next channel at index 0 and links the same proxy to it.
        EXPECT_EQ(proxy->getLinked(), next->getValue("volume"));
        proxy->setValue(proxy->getMax());
        EXPECT_EQ(next->getValue("volume")->getValue(), proxy->getMax());
    }
}

TEST_F(DefaultOutputTest, RemovingOutputChannelZeroHandsTheProxiesToTheNextOne)
{
    // The mixer's own removal, whichever of the two held the default output.
    for (const bool firstIsDefault : {true, false})
    {
        SCOPED_TRACE(firstIsDefault ? "default output removed" : "other output removed");
        controller->releaseRef();
        controller = new PDefaultOutputController(device);
        while (device->countChannelsOfKind(PMixerChannel::kOutput) < 2)
            addOutput(u"Next");
        // Notices from adding the outputs are delivered now, so they cannot be mistaken for the
        // effect of the removal.
        FDependencies::instance()->flushDeferred(device);
        QEBChannel* first = device->channelOfKind(PMixerChannel::kOutput, 0);
        QEBChannel* next = device->channelOfKind(PMixerChannel::kOutput, 1);
        // The default output is set apart from the order of the outputs. The proxies go by index
        // 0, so removing the first channel has to move them in both rounds.
        device->setDefaultOutputBus(firstIsDefault ? first->getInputBus() : next->getInputBus());
        FDependencies::instance()->flushDeferred(device);
        UValue* proxy = controller->getValue("volume");
        ASSERT_NE(proxy, nullptr);
        ASSERT_EQ(static_cast<PDefaultOutputProxyValue*>(proxy)->getLinked(), first->getValue("volume"));

        ASSERT_TRUE(device->removeMixerChannel(first));
        FDependencies::instance()->flushDeferred(device);
        ASSERT_EQ(device->channelOfKind(PMixerChannel::kOutput, 0), next);
        EXPECT_EQ(controller->getValue("volume"), proxy);
        UValue* volume = next->getValue("volume");
        // Picks an end the volume is not at: if it stands at the maximum the target is the
        // minimum, otherwise the maximum. The write can then be seen on the channel.
        const int32 target = volume->getValue() == volume->getMax() ? volume->getMin() : volume->getMax();
        proxy->setValue(target);
        EXPECT_EQ(volume->getValue(), target);
        EXPECT_EQ(proxy->getValue(), target);
    }
}

TEST_F(DefaultOutputTest, ACloneDrivesOutputChannelZeroAtOnce)
{
    QEBChannel* main = addOutput(u"Main");
    UValue* volume = main->getValue("volume");
    // A quarter up the range, set before the clone is made, so that a clone with untouched default
    // numbers would be noticed.
    const int32 level = volume->getMin() + (volume->getMax() - volume->getMin()) / 4;
    volume->setValue(level);
    // Asking for the value is what makes the original's proxy, so the clone has a name to take
    // over.
    ASSERT_NE(controller->getValue("volume"), nullptr);

    auto* copy = static_cast<PDefaultOutputController*>(controller->clone());
    ASSERT_NE(copy, nullptr);
    UValue* copied = copy->getValue("volume");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getMin(), volume->getMin());
    EXPECT_EQ(copied->getMax(), volume->getMax());
    // No notice is sent between cloning and this check, so the clone's proxy must be linked by the
    // time it is handed out.
    EXPECT_EQ(copied->getValue(), level);
    copied->setValue(volume->getMax());
    EXPECT_EQ(volume->getValue(), volume->getMax());
    copy->releaseRef();
}
