// Driver buses over a scripted driver device: pins made for the bus's
// speakers, driver buffers taken at buffer connection, the output bus's
// fades, first source and click, automatic connection, the deferred buffer
// update, the stored connections in both forms, and the bus descriptor.

#include "audio/buffers/abufferpool.h"
#include "audio/buses/busdescriptor.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/qebbusvalue.h"
#include "audio/click/qebaudioclick.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessenger.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "model/devices/ports/pportregistry.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestdroskdevice.h"

#include "ebustestsource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// The test driver, the scripted sources and the pool assignment share this block length, so one
// recorded source block covers one process() call. The sample indices the tests probe, such as 10,
// 20 and 100, have to stay below it.
constexpr int32 kEdbusFrames = 512;

// The studio's devices, as the older connection records look them up.
class EdbusStudio : public PPortRegistry::StudioLookup
{
public:
    // Finds no node whatever the name, so the device can be reached through this lookup only by
    // walking countDevices() and deviceAt().
    PDeviceNode* lookupNode(const char8*) override { return nullptr; }
    int32 countDevices() override { return static_cast<int32>(devices.size()); }
    // Expects an index from 0 to countDevices() - 1.
    PDevice* deviceAt(int32 index) override { return devices[static_cast<size_t>(index)]; }
    // Borrowed pointers: the fixture keeps the reference to its device and releases it in
    // TearDown.
    std::vector<PDevice*> devices;
};

// Turns a string into a std::string so that failed expectations print readable text. A string
// without 8-bit text becomes "", as a std::string must not be built from a null pointer.
std::string edbusText(const ConstString& text)
{
    String copy(text);
    // The conversion changes the string in place, which is why it runs on a copy of the const
    // argument.
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Gives each test its own process root, mixer device, scripted driver and device. A processing
// test makes a bus, connects its pins, calls connect() to take the buffers, then zeroOutputs() and
// process(). Tests that look only at pins or stored state need neither connect() nor a source.
class EdbusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host is set before prepare(), so that the root is prepared with 44100 Hz and 512
        // frames.
        root.setDriverHost(&fixed);
        root.prepare();
        previousMixer = QEBMixerDevice::getInstance();
        // The tests count IO updates on the fixture's own mixer, which works only while it is the
        // global instance. The earlier instance is kept and put back in TearDown.
        QEBMixerDevice::setInstance(&mixer);
        device = new PDroskDevice(u"Edbus Device", &driver);
    }
    void TearDown() override
    {
        // The buses leave the root before their references are dropped, so the root is not left
        // with children that are gone.
        root.removeAllChildren();
        for (QebOpBus* bus : buses)
            bus->releaseRef();
        // Sources are deleted outright, not released. This comes after the buses go, because a bus
        // may still hold the sources given to addSource().
        for (QebOperator* source : sources)
            delete source;
        // The buses' deferred updates go with them; what is left is delivered harmlessly.
        FMessenger::instance()->deliverMessages();
        // The mixer device's IO updates suspend the program's root and defer
        // the resumes to the idle pass; run it, so the next test finds the root as it was.
        if (QebProcessRoot* programRoot = QebProcessRoot::instance()) programRoot->flushPendingResumes();
        // Put back only after the messages and pending resumes have run, so what this test
        // deferred still meets the fixture's mixer.
        QEBMixerDevice::setInstance(previousMixer);
        // The device goes after the buses, whose pins may be connected to its ports until then.
        device->releaseRef();
    }

    // Takes over the caller's reference to a new bus; TearDown releases it. Inputs and outputs get
    // the same arrangement. Tests pass kEmpty when restoreAttributes() or applyConnections() is to
    // make the pins, because a different arrangement is refused once pins exist.
    template <class Bus>
    Bus* add(Bus* bus, int32 type = ASpeakerArrangement::kStereo)
    {
        ASpeakerArrangement arrangement(type);
        bus->setArrangement(arrangement, arrangement);
        root.addChild(bus);
        buses.push_back(bus);
        return bus;
    }
    QebOpDroskOutputBus* outputBus(int32 type = ASpeakerArrangement::kStereo)
    {
        // With false the bus keeps child buses of its own; true makes it forward them to its
        // channel's bus, which only the child bus test needs.
        return add(new QebOpDroskOutputBus(u"Stereo Out", false), type);
    }
    QebOpDroskInputBus* inputBus(int32 type = ASpeakerArrangement::kStereo)
    {
        return add(new QebOpDroskInputBus(u"Stereo In"), type);
    }
    // Makes a source holding one block for the current engine position. Channel 1 is expected to
    // carry value + 1, so value 1.0 gives 1.0 on the first channel and 2.0 on the second, and
    // swapped channels would show.
    EbusScriptedSource* source(float value, int32 channels = 2)
    {
        auto* made = new EbusScriptedSource(channels, kEdbusFrames);
        made->record(0, root.getEnginePosition(), value);
        sources.push_back(made);
        return made;
    }
    // Pin i to the device port i of the bus's direction.
    void wire(QebOpDroskBus* bus)
    {
        // An ASSERT in a helper leaves only the helper, not the test that called it. The bus may
        // have no more pins than the device has ports in its direction, four here.
        for (int32 i = 0; i < bus->pinCount(); ++i)
            ASSERT_TRUE(bus->pinAt(i)->connect(port(bus->isInputSide(), i)));
    }
    PDroskDevicePort* port(bool inputSide, int32 index)
    {
        return device->getPort(inputSide ? Drosk::kInputPorts : Drosk::kOutputPorts, index);
    }
    // Has to run after the pins are connected, and again after their connections change, since the
    // bus picks up the driver's buffers in connectBuffers().
    void connect(QebOpBus* bus)
    {
        pool.beginAssignment(kEdbusFrames);
        bus->connectBuffers(&pool);
        pool.settle();
        // The second pass comes after settle(), so the buffers the tests compare and process are
        // those of the settled assignment.
        bus->connectBuffers(&pool);
    }
    // What the driver does before every block: outputs start at zero.
    void zeroOutputs()
    {
        // The output bus adds its signal to what the driver buffer holds, so without this a second
        // process() call in a test would be summed onto the first.
        for (auto& out : driver.ports[Drosk::kOutputPorts])
            std::fill(out->buffer.begin(), out->buffer.end(), 0.0f);
    }
    const std::vector<float>& driverOut(int32 index)
    {
        return driver.ports[Drosk::kOutputPorts][static_cast<size_t>(index)]->buffer;
    }

    // 44100 Hz and 512 frames: the slice (220) is shorter than the block.
    QebTestDriver fixed{44100.0, kEdbusFrames};
    // Declared after the driver host it points to, and so destroyed before it.
    QebProcessRoot root;
    QEBMixerDevice mixer;
    QEBMixerDevice* previousMixer = nullptr;
    QebTestDroskDevice driver{4, 4};
    PDroskDevice* device = nullptr;
    ABufferPool pool;
    // One reference per entry, dropped in TearDown.
    std::vector<QebOpBus*> buses;
    // Owned by the fixture without reference counting.
    std::vector<QebOperator*> sources;
};

} // namespace

TEST_F(EdbusTest, PinsFollowTheSpeakersOfTheBus)
{
    QebOpDroskOutputBus* out = outputBus();
    ASSERT_EQ(out->pinCount(), 2);
    EXPECT_FALSE(out->isInputSide());
    EXPECT_EQ(out->getBusKind(), QebOpBus::kDriverOutput);
    // Codes as used throughout these tests: 1 is left, 2 is right, 3 is centre. Pins follow the
    // speaker order of the arrangement.
    EXPECT_EQ(out->pinAt(0)->getSpeakerCode(), 1);
    EXPECT_EQ(out->pinAt(1)->getSpeakerCode(), 2);
    // An index past the last pin yields null, which callers can test for.
    EXPECT_EQ(out->pinAt(2), nullptr);
    EXPECT_TRUE(out->pinAt(0)->isOutput());
    EXPECT_TRUE(out->pinAt(0)->isType("audio"));
    EXPECT_EQ(out->pinForSpeaker(ASpeakerProperty(2)), out->pinAt(1));
    EXPECT_EQ(out->pinForSpeaker(ASpeakerProperty(3)), nullptr);
    String shown;
    out->pinAt(0)->getDisplayName(shown);
    // The expected text is built from the pin's own name, so the test fixes the joining of bus and
    // pin names but not how a speaker is called.
    EXPECT_EQ(edbusText(shown), "Stereo Out - " + edbusText(out->pinAt(0)->getName()));

    QebOpDroskInputBus* in = inputBus(ASpeakerArrangement::kMono);
    EXPECT_TRUE(in->isInputSide());
    EXPECT_EQ(in->getBusKind(), QebOpBus::kDriverInput);
    ASSERT_EQ(in->pinCount(), 1);
    EXPECT_FALSE(in->pinAt(0)->isOutput());

    // The same speakers change nothing; other speakers are refused while pins exist.
    QebDroskBusPin* first = out->pinAt(0);
    // The unchanged pointer checked next shows that the pins were kept, not made anew, so existing
    // connections survive a repeated call.
    EXPECT_TRUE(out->createPins(ASpeakerArrangement(ASpeakerArrangement::kStereo)));
    EXPECT_EQ(out->pinAt(0), first);
    EXPECT_FALSE(out->createPins(ASpeakerArrangement(ASpeakerArrangement::k51)));
    EXPECT_EQ(out->pinCount(), 2);

    // Driver buses keep no child buses of their own.
    QebOpDroskBus plain(u"plain");
    // The base class makes no child, and neither does an input bus outside a channel. An output
    // bus made with false does, as the descriptor test shows.
    EXPECT_EQ(plain.createChildBus(u"child", ASpeakerArrangement(ASpeakerArrangement::kMono)), nullptr);
    EXPECT_EQ(plain.childBusCount(), 0);
    EXPECT_EQ(in->createChildBus(u"child", ASpeakerArrangement(ASpeakerArrangement::kMono)), nullptr);
    EXPECT_EQ(in->childBusCount(), 0);
}

TEST_F(EdbusTest, BuffersComeFromTheConnectedDriverPorts)
{
    QebOpDroskOutputBus* out = outputBus();
    QebOpDroskInputBus* in = inputBus();
    out->pinAt(0)->connect(port(false, 0));
    in->pinAt(1)->connect(port(true, 1));
    // Each bus has one connected and one unconnected pin by now, so the checks below see both
    // cases side by side.
    connect(out);
    connect(in);

    // The output bus works straight on the driver's memory, with no buffer of its own in between.
    EXPECT_EQ(out->outputBufferAt(0, 0), driver.ports[Drosk::kOutputPorts][0]->buffer.data());
    EXPECT_TRUE(out->isOutputUsedAt(0, 0));
    // An unconnected output still has a valid place to write to, the root's shared discard buffer,
    // but is marked as unused.
    EXPECT_EQ(out->outputBufferAt(0, 1), root.getDiscardBuffer());
    EXPECT_FALSE(out->isOutputUsedAt(0, 1));
    // The pin's speaker became the port's role.
    EXPECT_EQ(port(false, 0)->getRoleCode(), 1);

    // One connected pin is enough for the bus to count as connected.
    EXPECT_TRUE(in->isConnected());
    EXPECT_EQ(in->inputBufferAt(0, 1), driver.ports[Drosk::kInputPorts][1]->buffer.data());
    EXPECT_TRUE(in->isInputActiveAt(0, 1));
    EXPECT_FALSE(in->isInputActiveAt(0, 0));
    // An unconnected input reads the shared silence, and the same buffer serves as its output, so
    // there is nothing to copy for it.
    EXPECT_EQ(in->inputBufferAt(0, 0), root.getSilenceBuffer());
    EXPECT_EQ(in->outputBufferAt(0, 0), root.getSilenceBuffer());
    // This query takes a speaker, not a channel index: speaker 2 is the connected pin 1, speaker 1
    // the unconnected pin 0.
    EXPECT_TRUE(in->isOutputActive(0, ASpeakerProperty(2)));
    EXPECT_FALSE(in->isOutputActive(0, ASpeakerProperty(1)));

    // The input bus copies the driver's samples into a buffer of its own.
    float* driverIn = driver.ports[Drosk::kInputPorts][1]->buffer.data();
    // Rising values from 0 to 0.511 make each sample different, so a shifted or partial copy fails
    // the comparison.
    for (int32 i = 0; i < kEdbusFrames; ++i)
        driverIn[i] = 0.001f * static_cast<float>(i);
    EXPECT_TRUE(in->process());
    EXPECT_NE(in->outputBufferAt(0, 1), driverIn);
    EXPECT_EQ(std::memcmp(in->outputBufferAt(0, 1), driverIn, sizeof(float) * kEdbusFrames), 0);

    // No pin with a driver buffer: the input bus reports nothing connected.
    in->disconnectAllPins();
    connect(in);
    // The bus has gone through buffer connection again without any port, so it has dropped the
    // driver buffer it took the first time.
    EXPECT_FALSE(in->isConnected());
    EXPECT_FALSE(in->process());
}

TEST_F(EdbusTest, TheOutputRampsOverTheSliceOnlyAroundStartAndStop)
{
    QebOpDroskOutputBus* out = outputBus();
    wire(out);
    out->addSource(source(1.0f));
    connect(out);
    const int32 slice = root.getSliceSize();
    // The expected curve below rests on this length, about 5 ms at 44100 Hz. It also leaves 292
    // frames of the block after the ramp, where a wrong level would show.
    ASSERT_EQ(slice, 220);
    const float step = 1.0f / static_cast<float>(slice);

    enum Shape
    {
        kIn,
        kFlat,
        kOut
    };
    struct Case
    {
        const char* what;
        Shape shape;
    };
    // The order matters, since all four blocks run on the same bus. The last one shows that a
    // stop's ramp lasts for one block only: the bus is back at full level without a restart.
    const Case blocks[] = {{"first block after a restart", kIn},
                           {"a block in between", kFlat},
                           {"the last block before a stop", kOut},
                           {"after the stop's ramp", kFlat}};
    for (const Case& c : blocks)
    {
        zeroOutputs();
        // The fade is requested before the block and used up by it. Both pending flags are
        // therefore clear after process(), whichever case ran.
        if (c.shape == kIn) out->restartAfterStop();
        if (c.shape == kOut) out->finishBeforeStop();
        EXPECT_TRUE(out->process()) << c.what;
        EXPECT_FALSE(out->isFadeInPending());
        EXPECT_FALSE(out->isFadeOutPending());
        for (int32 channel = 0; channel < 2; ++channel)
        {
            const float value = 1.0f + static_cast<float>(channel);
            int32 wrong = 0;
            for (int32 i = 0; i < kEdbusFrames; ++i)
            {
                // Frame 0 gets 1/220, frame 109 gets 110/220 = 0.5, and from frame 219 on the gain
                // stays at 1. The fade-out mirrors this: 219/220 at frame 0, then 0 from frame 219
                // to the end of the block.
                const float ramp = std::min(static_cast<float>(i + 1) * step, 1.0f);
                const float gain = c.shape == kIn ? ramp : c.shape == kOut ? 1.0f - ramp : 1.0f;
                // The tolerance allows for rounding in the ramp. Counting the misses gives one
                // failure per channel instead of up to 512.
                if (std::fabs(driverOut(channel)[static_cast<size_t>(i)] - gain * value) > 1e-4f) ++wrong;
            }
            EXPECT_EQ(wrong, 0) << c.what << ", channel " << channel;
        }
    }
}

TEST_F(EdbusTest, OnlyTheFirstSourceReachesTheDriver)
{
    QebOpDroskOutputBus* out = outputBus();
    wire(out);
    // The levels lie far apart so that a mix would be plain: with both sources added, channel 0
    // would read 11 instead of 1.
    EbusScriptedSource* first = source(1.0f);
    EbusScriptedSource* second = source(10.0f);
    out->addSource(first);
    out->addSource(second);
    connect(out);
    zeroOutputs();
    EXPECT_TRUE(out->process());
    EXPECT_EQ(driverOut(0)[100], 1.0f);
    EXPECT_EQ(driverOut(1)[100], 2.0f);
    EXPECT_EQ(first->consumed, 1);
    // The second source is not even asked for a block, so it is ignored rather than fetched and
    // dropped.
    EXPECT_EQ(second->queries, 0);

    // The first source without a block: nothing is added and nothing reported.
    first->record(0, root.getEnginePosition() + kEdbusFrames, 1.0f);
    zeroOutputs();
    // The only block on offer starts 512 frames later than the current position. The second source
    // is still connected but does not step in for the first.
    EXPECT_FALSE(out->process());
    EXPECT_EQ(driverOut(0)[100], 0.0f);
}

TEST_F(EdbusTest, AMonoBusGetsTheClickAtTheMeanOfTheTwoGains)
{
    // setInstance() hands back the instance it replaces. The earlier click is kept here, and the
    // last line of the test deletes this temporary one when the earlier one returns.
    QebAudioClick* previous = QebAudioClick::setInstance(new QebAudioClick);
    // A second click object, queued with the same count-in, supplies the expected samples without
    // touching the state of the one the bus mixes.
    QebAudioClick reference;
    QebOpDroskOutputBus* mono = outputBus(ASpeakerArrangement::kMono);
    wire(mono);
    connect(mono);
    mono->setClickEnabled(true);
    // The mean is (0.2 + 0.6) / 2 = 0.4, the gain given to the reference for both of its channels.
    mono->setClickLevels(0.2f, 0.6f);

    // Starting 10 frames into the block also checks the offset. Sample 20, probed below, then lies
    // 10 frames inside the click.
    const int64 at = root.getPosition() + 10;
    ASSERT_TRUE(QebAudioClick::getInstance()->queueCountInClick(true, at));
    ASSERT_TRUE(reference.queueCountInClick(true, at));
    std::vector<float> left(kEdbusFrames, 0.0f);
    std::vector<float> right(kEdbusFrames, 0.0f);
    reference.mix(root.isRunning(), kEdbusFrames, root.getPosition(), 0.4f, 0.4f, left.data(), right.data());
    // Guards the comparison: with a silent reference, a bus that mixes no click at all would pass.
    ASSERT_NE(left[20], 0.0f);

    zeroOutputs();
    // The bus has no source, so whatever reaches the driver buffer is the click alone.
    mono->process();
    int32 wrong = 0;
    for (int32 i = 0; i < kEdbusFrames; ++i)
        if (std::fabs(driverOut(0)[static_cast<size_t>(i)] - left[static_cast<size_t>(i)]) > 1e-6f) ++wrong;
    EXPECT_EQ(wrong, 0);
    // Switched off, no click.
    mono->setClickEnabled(false);
    // Queued again so that a click is waiting. Otherwise the silence checked next would not show
    // that the switch works.
    QebAudioClick::getInstance()->queueCountInClick(true, at);
    zeroOutputs();
    mono->process();
    EXPECT_EQ(driverOut(0)[20], 0.0f);
    delete QebAudioClick::setInstance(previous);
}

TEST_F(EdbusTest, AutoConnectPrefersAFreePortOfTheSpeakerThenAnyFreeThenAShared)
{
    // Device outputs with roles: port 0 right, 1 left, 2 left (taken by an
    // enabled pin of another bus), 3 centre.
    const int32 roles[] = {2, 1, 1, 3};
    for (int32 i = 0; i < 4; ++i)
        port(false, i)->setRole(roles[i]);

    QebOpDroskOutputBus* other = add(new QebOpDroskOutputBus(u"Other", false), ASpeakerArrangement::kMono);
    other->pinAt(0)->connect(port(false, 2));
    // Connecting hands the pin's speaker on to the port as its role, here that of a mono bus, so
    // the left role is written again.
    port(false, 2)->setRole(1);
    EXPECT_TRUE(QebOpDroskBus::isPortTaken(port(false, 2)));
    EXPECT_FALSE(QebOpDroskBus::isPortTaken(port(false, 1)));

    // Left takes the free left port 1, right the free right port 0.
    QebOpDroskOutputBus* stereo = outputBus();
    stereo->autoConnect(device);
    EXPECT_EQ(stereo->pinAt(0)->getConnection(0), port(false, 1));
    EXPECT_EQ(stereo->pinAt(1)->getConnection(0), port(false, 0));

    // Three lefts: the free one, then any free port (centre), then the
    // left port another pin uses without exclusivity; a fourth finds none.
    stereo->disconnectAllPins();
    ASpeakerArrangement lefts;
    // Four codes make four pins. The negative ones equal none of the port roles 2, 1, 1 and 3, so
    // only the first pin can be matched by role.
    for (int32 code : {1, -5, -6, -7})
        lefts.addSpeaker(code);
    auto* many = new QebOpDroskOutputBus(u"Many", false);
    many->setArrangement(lefts, lefts);
    // This bus is not a child of the root, because add() takes an arrangement type and not a list
    // of speakers. It is still entered here so that TearDown releases it.
    buses.push_back(many);
    many->autoConnect(device);
    // Pin 0 (left): the free left port 1. Pins of unnamed speakers match no
    // role: they take free ports in order (0, 3), then none is left.
    EXPECT_EQ(many->pinAt(0)->getConnection(0), port(false, 1));
    EXPECT_EQ(many->pinAt(1)->getConnection(0), port(false, 0));
    EXPECT_EQ(many->pinAt(2)->getConnection(0), port(false, 3));
    // Port 2 is held by the other bus and the remaining three have just been used up. Those ports
    // are not exclusive, yet the pin stays unconnected: sharing is no fallback for a speaker
    // without a matching role.
    EXPECT_EQ(many->pinAt(3)->getConnection(0), nullptr);

    // A second left bus finds the left ports taken and shares the one whose
    // first connection is not exclusive; an exclusive one is never chosen.
    many->disconnectAllPins();
    // With equal roles everywhere, the choice below depends only on who holds which port and how.
    for (int32 i = 0; i < 4; ++i)
        port(false, i)->setRole(1);
    QebOpDroskOutputBus* holder = add(new QebOpDroskOutputBus(u"Holder", false), ASpeakerArrangement::kMono);
    holder->pinAt(0)->connect(port(false, 0));
    // The flag sits on the holding pin, not on the port, and takes port 0 out of the choice. Port
    // 2 is still held by the bus from the start of the test, so once ports 1 and 3 are connected
    // none is free.
    holder->pinAt(0)->setFlags(PPort::kExclusive);
    QebOpDroskOutputBus* third = add(new QebOpDroskOutputBus(u"Holder 2", false), ASpeakerArrangement::kMono);
    third->pinAt(0)->connect(port(false, 1));
    QebOpDroskOutputBus* fourth =
        add(new QebOpDroskOutputBus(u"Holder 3", false), ASpeakerArrangement::kMono);
    fourth->pinAt(0)->connect(port(false, 3));
    QebOpDroskOutputBus* late = add(new QebOpDroskOutputBus(u"Late", false), ASpeakerArrangement::kMono);
    late->autoConnect(device);
    // Ports 1, 2 and 3 are shared without exclusivity: the first of them.
    EXPECT_EQ(late->pinAt(0)->getConnection(0), port(false, 1));

    // Without a device the pins lose the connections they had and get no new ones.
    late->autoConnect(nullptr);
    EXPECT_EQ(late->pinAt(0)->getConnectionCount(), 0);

    // A disabled pin does not take its port.
    EXPECT_TRUE(QebOpDroskBus::isPortTaken(port(false, 1)));
    // Port 1 now has only this pin, since the late bus gave it up above. An enabled pin of that
    // bus would still count as taking the port.
    third->pinAt(0)->setActive(false);
    EXPECT_FALSE(QebOpDroskBus::isPortTaken(port(false, 1)));
}

TEST_F(EdbusTest, ConnectionChangesInARowAskForOneBufferUpdate)
{
    QebOpDroskOutputBus* out = outputBus();
    FMessenger* messenger = FMessenger::instance();
    // Clears what making the bus may have left in the queue, so that only the requests below are
    // counted.
    messenger->deliverMessages();
    // The counts are compared with this starting value, so updates made earlier do not matter.
    const int32 before = mixer.getIOUpdateCount();
    out->pinAt(0)->connect(port(false, 0));
    out->pinAt(1)->connect(port(false, 1));
    EXPECT_TRUE(out->isUpdatePending());
    EXPECT_TRUE(mixer.isIOUpdateNeeded());
    // The message is addressed to the bus itself. The pending flag keeps the second connection
    // from leading to a second update.
    EXPECT_TRUE(messenger->hasMessages(out));
    messenger->deliverMessages();
    EXPECT_EQ(mixer.getIOUpdateCount(), before + 1);
    EXPECT_FALSE(out->isUpdatePending());
    EXPECT_FALSE(messenger->hasMessages(out));

    // Enabling asks only when the state really changes; removing asks too.
    out->pinAt(0)->setActive(true);
    // The pin was already enabled, so this call changes nothing and leaves no request behind.
    EXPECT_FALSE(out->isUpdatePending());
    out->pinAt(0)->setActive(false);
    EXPECT_TRUE(out->isUpdatePending());
    // A second request while the first is pending. Both are served by the next delivery, hence
    // before + 2 and not + 3.
    out->pinAt(1)->disconnectAll();
    messenger->deliverMessages();
    EXPECT_EQ(mixer.getIOUpdateCount(), before + 2);
}

TEST_F(EdbusTest, StoredConnectionsNameThePortsAndRestoreOnlyExistingPins)
{
    // The device's ports are in the registry from their making on.
    QebOpDroskOutputBus* out = outputBus();
    out->pinAt(0)->connect(port(false, 2));

    FAttributes stored;
    out->storeAttributes(stored);
    // The unconnected pin has an entry too, an empty text. The position in the list stands for the
    // pin's index, so leaving it out would shift the later pins.
    ASSERT_EQ(stored.getListCount("Connections"), 2);
    String first;
    String second;
    // Each call moves on to the next entry, so the two reads return the entries of pin 0 and pin 1
    // in that order.
    ASSERT_TRUE(stored.nextString("Connections", first));
    ASSERT_TRUE(stored.nextString("Connections", second));
    PPortID id;
    port(false, 2)->getID(id);
    EXPECT_EQ(edbusText(first), edbusText(id));
    EXPECT_EQ(edbusText(second), "");

    // Three entries for two pins: the third is ignored; an empty text leaves
    // its pin unconnected.
    FAttributes restoredState;
    stored.rewindLists();
    restoredState.setInt("Bus Type", QebOpBus::kDriverOutput);
    auto* arrangement = new ASpeakerArrangement(ASpeakerArrangement::kStereo);
    restoredState.storeObject("Input Arrangement", arrangement);
    restoredState.storeObject("Output Arrangement", arrangement);
    // The state holds the arrangement under both keys, so the creator's reference can be dropped.
    arrangement->releaseRef();
    PPortID other;
    port(false, 1)->getID(other);
    // Entries count by position: "" for pin 0, the identifier of port 1 for pin 1, and that of
    // port 2 as the surplus third one.
    restoredState.addString("Connections", u"");
    restoredState.addStringAsWide("Connections", edbusText(other).c_str());
    restoredState.addStringAsWide("Connections", edbusText(id).c_str());
    auto* restored = add(new QebOpDroskOutputBus(u"restored", false), ASpeakerArrangement::kEmpty);
    restored->restoreAttributes(restoredState);
    // The bus started without speakers, so both pins come from the stored arrangement. They have
    // to exist before the connection entries can be matched to them.
    ASSERT_EQ(restored->pinCount(), 2);
    EXPECT_EQ(restored->pinAt(0)->getConnectionCount(), 0);
    EXPECT_EQ(restored->pinAt(1)->getConnection(0), port(false, 1));
    // The surplus entry must not land on the last pin either, beside or instead of its own entry.
    EXPECT_FALSE(port(false, 2)->isConnectedTo(restored->pinAt(1)));

    // A port that is not there is stood in for by a placeholder of its identity.
    FAttributes missingState;
    auto* mono = new ASpeakerArrangement(ASpeakerArrangement::kMono);
    missingState.storeObject("Input Arrangement", mono);
    missingState.storeObject("Output Arrangement", mono);
    mono->releaseRef();
    // The identifier has three parts divided by '|', with the device name in the middle and the
    // port name last.
    missingState.addStringAsWide("Connections", "O|Edbus Gone Device|Out 9");
    auto* waiting = add(new QebOpDroskOutputBus(u"waiting", false), ASpeakerArrangement::kEmpty);
    waiting->restoreAttributes(missingState);
    PPort* placeholder = waiting->pinAt(0)->getConnection(0);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isA("PAliasPort"));
    PPortID placeholderId;
    placeholder->getID(placeholderId);
    // The placeholder keeps the full identifier, so which port the pin is waiting for is not lost
    // while the device is away.
    EXPECT_EQ(edbusText(placeholderId), "O|Edbus Gone Device|Out 9");
}

TEST_F(EdbusTest, AnOlderRecordFindsTheDeviceByItsIdentifierText)
{
    EdbusStudio studio;
    studio.devices.push_back(device);
    PPortRegistry::StudioLookup* previousStudio = PPortRegistry::getStudioLookup();
    // The lookup is global and the studio a local object, so the earlier lookup has to be back
    // before the test ends.
    PPortRegistry::setStudioLookup(&studio);

    struct Case
    {
        const char* what;
        std::string idText; // padded with zeros to 256 bytes unless 256 long
        int32 speakerIndex;
        int32 expectedPin;    // -1: no pin connected to the device
        int32 placeholderPin; // the pin left waiting for the device's port, or -1
    };
    const std::string deviceId = "Edbus Device";
    // The port index is 2 in each case. Speaker index 1 of a stereo arrangement is the right
    // speaker, so pin 1. Index 7 names no speaker, which leaves even a known device unconnected
    // and makes no placeholder. With the device unknown, index 0 puts the placeholder on pin 0.
    const std::vector<Case> cases = {
        {"the device's port 2 for the right speaker", deviceId, 1, 1, -1},
        {"a speaker index outside the arrangement", deviceId, 7, -1, -1},
        {"a device not in the studio", "Edbus Elsewhere", 0, -1, 0},
        {"256 bytes without a zero match no device", std::string(256, 'E'), 0, -1, 0},
    };
    for (const Case& c : cases)
    {
        auto* out = add(new QebOpDroskOutputBus(u"older", false));
        FAttributes state;
        auto* stereo = new ASpeakerArrangement(ASpeakerArrangement::kStereo);
        state.storeObject("Input Arrangement", stereo);
        state.storeObject("Output Arrangement", stereo);
        auto* record = new FAttributes;
        record->setInt("Device Port Index", 2);
        record->setInt("Speaker Index", c.speakerIndex);
        record->storeObject("Speaker Arrangement", stereo);
        // The 12 characters of the device name are followed by 244 zeros. The text of 256
        // characters fills the block, so the reader has to end it at the block's size instead of
        // at a zero.
        std::vector<char> block(256, 0);
        std::memcpy(block.data(), c.idText.data(), std::min<size_t>(c.idText.size(), 256));
        record->setBinary("Audio Device UID", block.data(), 256);
        // The record is handed over to the list; unlike the arrangement, it is not released here.
        state.queueObject("Connections", record);
        stereo->releaseRef();
        out->restoreAttributes(state);
        for (int32 pin = 0; pin < out->pinCount(); ++pin)
        {
            const bool toDevice = out->pinAt(pin)->getConnection(0) == port(false, 2);
            // Checked on both pins, so a connection made to the wrong pin fails as well as a
            // missing one.
            EXPECT_EQ(toDevice, pin == c.expectedPin) << c.what << ", pin " << pin;
            PPort* peer = out->pinAt(pin)->getConnection(0);
            const bool waiting = peer && peer->isA("PAliasPort");
            EXPECT_EQ(waiting, pin == c.placeholderPin) << c.what << ", pin " << pin;
            if (waiting)
            {
                // Named after the device and "Port <index + 1>".
                PPortID id;
                peer->getID(id);
                const std::string text = edbusText(id);
                // The text after the last '|' is the port name: the record's index 2 becomes "Port
                // 3", counted from one.
                EXPECT_EQ(text.substr(text.rfind('|') + 1), "Port 3") << c.what;
                // Twelve characters are enough to recognise either name, so the check does not
                // depend on how the longest text is carried over.
                EXPECT_NE(text.find(c.idText.substr(0, 12)), std::string::npos) << c.what;
            }
        }
        // Frees the device's port before the next record is restored.
        out->disconnectAllPins();
    }
    PPortRegistry::setStudioLookup(previousStudio);
}

TEST_F(EdbusTest, BinaryConnectionEntriesOfVersionTwoOrLessFailTheLoad)
{
    for (int32 version : {2, 3, 4})
    {
        FMemoryStream stream;
        {
            // The inner block ends the writing archive before the stream is rewound and read.
            FNewArchive writer(&stream, true);
            // One child, which a driver bus cannot make: read into a dummy.
            ebusWriteBus(writer, {4, QebOpBus::kDriverInput, ASpeakerArrangement::kStereo, u"driver bus"}, 1);
            ebusWriteBus(writer, {1, QebOpBus::kPlain, ASpeakerArrangement::kMono, u"child"}, 0);
            FStream* raw = writer.getStream();
            ASpeakerArrangement mono(ASpeakerArrangement::kMono);
            // The connections: format, one entry.
            raw->writeInt32(1);
            raw->writeInt32(1);
            raw->writeInt32(version);
            raw->writeInt32(0);
            raw->writeInt32(0);
            mono.writeBinary(writer);
            raw->writeInt32(0); // no device identifier
            FString(u"ignored").writeBinary(writer);
            // Entries from version 4 on carry one more integer. A reader that expected it in
            // version 3 too would swallow the marker written next.
            if (version >= 4) raw->writeInt32(99);
            // A marker right behind the bus data. Reading it back intact shows that the bus
            // consumed exactly its own bytes.
            raw->writeInt32(0x5EA1);
        }
        stream.seek(0, 0);
        FNewArchive reader(&stream, false);
        QebOpDroskInputBus bus(u"binary");
        // Version 2 has to fail; versions 3 and 4 load even though their entry is not used.
        EXPECT_EQ(bus.readBinary(reader), version > 2) << version;
        // After a failed load the stream position means nothing, so the marker is not looked for.
        if (version <= 2) continue;
        int32 sentinel = 0;
        EXPECT_TRUE(stream.readInt32(sentinel));
        EXPECT_EQ(sentinel, 0x5EA1) << version;
        EXPECT_EQ(bus.pinCount(), 2);
        // The child's data was read past, as the marker shows, but no child bus came of it.
        EXPECT_EQ(bus.childBusCount(), 0);
    }
}

TEST_F(EdbusTest, TheDescriptorListsTheConnectedPortsAndTheChildBuses)
{
    QebOpDroskOutputBus* out = add(new QebOpDroskOutputBus(u"described", false));
    out->pinAt(1)->connect(port(false, 3));
    out->createChildBus(u"child", ASpeakerArrangement(ASpeakerArrangement::kMono));
    auto* descriptor = new Qeb::BusDescriptor;
    EXPECT_TRUE(out->describeBus(descriptor));
    ASSERT_EQ(descriptor->getPinCount(), 2);
    // The speakers are single mask bits, so joining both must give the stereo mask, whichever pin
    // comes first.
    EXPECT_EQ(descriptor->getPinSpeaker(0) | descriptor->getPinSpeaker(1),
              ASpeakerArrangement(ASpeakerArrangement::kStereo).getChannelMask());
    EXPECT_EQ(descriptor->getPinPort(0), nullptr);
    // The port is compared as an interface pointer. The cast goes through CmObject to name one
    // base, because an object with several bases can have a different address for each.
    EXPECT_EQ(descriptor->getPinPort(1),
              static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(port(false, 3))));
    EXPECT_EQ(descriptor->busId, out->getBusId());
    ASSERT_EQ(descriptor->getChildCount(), 1);
    EXPECT_EQ(descriptor->childAt(0)->busId, out->childBusAt(0)->getBusId());
    EXPECT_EQ(descriptor->childAt(0)->getPinSpeaker(0), Qeb::BusDescriptor::kMonoSpeaker);

    // The descriptor applied to another bus connects its pins the same way.
    auto* copy = add(new QebOpDroskOutputBus(u"copy", false), ASpeakerArrangement::kEmpty);
    // The target has no pins yet and takes over the descriptor's arrangement before it connects
    // them.
    EXPECT_TRUE(copy->applyConnections(*descriptor));
    ASSERT_EQ(copy->pinCount(), 2);
    EXPECT_EQ(copy->pinAt(0)->getConnectionCount(), 0);
    EXPECT_EQ(copy->pinAt(1)->getConnection(0), port(false, 3));
    // Another arrangement is refused while pins exist.
    Qeb::BusDescriptor surround(0, ASpeakerArrangement::k51);
    EXPECT_FALSE(copy->applyConnections(surround));
    // Drops the creator's reference; the descriptor made on the stack above needs none.
    descriptor->release();
}

TEST_F(EdbusTest, TheLatencyIsThatOfTheFirstPinsPort)
{
    driver.outputLatency = 96;
    QebOpDroskOutputBus* out = outputBus();
    // Without a connected port there is no latency to report, although the driver already has one.
    EXPECT_EQ(out->getLatencySamples(), 0);
    out->pinAt(0)->connect(port(false, 0));
    // The latency is known as soon as the pin is connected; connecting buffers afterwards does not
    // change it.
    EXPECT_EQ(out->getLatencySamples(), 96);
    connect(out);
    EXPECT_EQ(out->getLatencySamples(), 96);
}

TEST(EdbusBusValue, TheValueNamesABusByIdentifierAndTellsItsOwner)
{
    // Static because the resolver below captures nothing and could not reach a plain local
    // variable.
    static QebOpBus* known = nullptr;
    QebOpBus bus(u"named");
    known = &bus;
    QEBBusValue::setResolver([](int32 id) -> QebOpBus*
                             { return known && known->getBusId() == id ? known : nullptr; });
    class Owner : public CmObject
    {
    public:
        // Keeps the codes in order of arrival, so the test can check both how many notifications
        // came and what they carried.
        void update(CmObject*, int32 code) override { codes.push_back(code); }
        std::vector<int32> codes;
    } owner;
    QEBBusValue value;
    value.addDependent(&owner);
    EXPECT_EQ(value.getBus(), nullptr);
    value.setBusId(bus.getBusId());
    EXPECT_EQ(value.getBus(), &bus);
    value.setBusId(bus.getBusId());
    value.touch();
    // Three calls but two notifications: naming the same bus again is no change, while touch()
    // notifies without one.
    EXPECT_EQ(owner.codes, (std::vector<int32>{1, 1}));
    bus.retireBusId();
    // The bus object still exists, but its identifier no longer equals the one the value holds, so
    // the resolver finds nothing.
    EXPECT_EQ(value.getBus(), nullptr);
    value.removeDependent(&owner);
    // The resolver reads the address of a bus that ends with this test, so it must not stay
    // installed.
    QEBBusValue::setResolver(nullptr);
}

TEST_F(EdbusTest, ChildBusesOfDriverBusesAreThoseOfTheirChannelsBus)
{
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    QebOpBus channelBus(u"channel bus");
    channelBus.setArrangement(stereo, stereo);
    QebOpBus* existing =
        channelBus.createChildBus(u"existing", ASpeakerArrangement(ASpeakerArrangement::kMono));

    // The output channel's unit holds the output bus's first source and reads channelBus.
    EbusRouteUnit outputChannel;
    EbusScriptedSource* first = source(1.0f);
    outputChannel.addChild(first);
    outputChannel.sourceBus = &channelBus;
    auto* forwarding = add(new QebOpDroskOutputBus(u"forwarding", true));
    auto* own = add(new QebOpDroskOutputBus(u"own", false));
    // No source yet means no way to the channel, so a forwarding bus has no child buses to show.
    EXPECT_EQ(forwarding->childBusCount(), 0);
    forwarding->addSource(first);
    own->addSource(first);
    // The channel is found through the first source, whose parent is the unit. The output bus
    // itself is a child of the root.
    EXPECT_EQ(forwarding->owningChannelUnit(), &outputChannel);
    EXPECT_EQ(forwarding->childBusCount(), 1);
    EXPECT_EQ(forwarding->childBusAt(0), existing);
    QebOpBus* made = forwarding->createChildBus(u"made", ASpeakerArrangement(ASpeakerArrangement::kMono));
    ASSERT_NE(made, nullptr);
    // The new bus joins the existing one on the channel's bus. Removal takes the same way back, so
    // the pointer from createChildBus() can be given to the forwarding bus again.
    EXPECT_EQ(channelBus.childBusCount(), 2);
    forwarding->removeChildBus(made);
    EXPECT_EQ(channelBus.childBusCount(), 1);
    // Without forwarding the bus keeps its own.
    EXPECT_EQ(own->childBusCount(), 0);
    EXPECT_NE(own->createChildBus(u"own child", ASpeakerArrangement(ASpeakerArrangement::kMono)), nullptr);
    EXPECT_EQ(own->childBusCount(), 1);
    // Both output buses share the same source, so the flag given at construction alone decides
    // where a child is made.
    EXPECT_EQ(channelBus.childBusCount(), 1);

    // An input bus forwards to the bus its channel's main output feeds, and
    // makes children only on a recorder bus.
    EbusRouteUnit inputChannel;
    // Set up by hand because add() would put it under the root. An input bus finds its channel
    // through its own parent, which has to be the unit.
    auto* in = new QebOpDroskInputBus(u"input");
    in->setArrangement(stereo, stereo);
    buses.push_back(in);
    inputChannel.addChild(in);
    inputChannel.mainBus = &channelBus;
    EXPECT_EQ(in->owningChannelUnit(), &inputChannel);
    EXPECT_EQ(in->childBusCount(), 1);
    EXPECT_EQ(in->childBusAt(0), existing);
    EXPECT_EQ(in->createChildBus(u"refused", ASpeakerArrangement(ASpeakerArrangement::kMono)), nullptr);
    EXPECT_EQ(channelBus.childBusCount(), 1);
    // Removing is forwarded even though making a child was refused just before.
    in->removeChildBus(existing);
    EXPECT_EQ(channelBus.childBusCount(), 0);
    // Takes the input bus out of the local unit before that unit goes; TearDown releases the bus
    // later.
    inputChannel.removeAllChildren();
}
