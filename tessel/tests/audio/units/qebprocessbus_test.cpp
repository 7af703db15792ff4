// Bus units: a unit without a bus, the bus each variant makes, forwarding to
// the bus, the recorder's reading channels, the bus recorder's use count
// (also from racing callers), the driver outputs' barrier, and the units the
// input and output channels make.
#include "audio/units/qebprocessbus.h"

#include "audio/buffers/abufferpool.h"
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebmpbarrierprocess.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fsharedlibrary.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/rectestdeck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A null text16() becomes an empty string, because building a std::u16string from a null pointer
// is undefined. The result can then be compared with u"", as the driver outputs made by name are.
std::u16string unitsText(const Veltraxon::String& text)
{
    const char16* chars = text.text16();
    return chars ? std::u16string(chars) : std::u16string();
}

// A unit whose one output patcher feeds `bus`, at a path latency the test sets.
class UnitsFeedUnit : public QebProcessUnit
{
public:
    // The patcher becomes a child before it gets its bus, so the bus already finds this unit
    // behind its source when it is asked for its input units.
    explicit UnitsFeedUnit(QebOpBus* bus, int64 pathLatency = 0)
        : QebProcessUnit(u"units feed"), latency(pathLatency)
    {
        patcher = new QebOpOutputPatcher(u"units feed patcher");
        addChild(patcher);
        patcher->setOutputBus(bus);
    }
    // The patcher leaves the bus first, then the child list, and only then is released. The bus
    // has to outlive this unit, which is why the tests release their feeds before the unit that
    // holds the bus.
    ~UnitsFeedUnit() override
    {
        patcher->setOutputBus(nullptr);
        removeChild(patcher);
        patcher->releaseRef();
    }
    // Gives the same answer for each operator, so one number per feed fixes how late that source
    // arrives at the bus.
    int64 getLatencyTo(QebOperator*) override { return latency; }

    QebOpOutputPatcher* patcher = nullptr;
    int64 latency;
};

// A bus that counts its blocks and reports a latency of its own.
class UnitsCountingBus : public QebOpBus
{
public:
    UnitsCountingBus() : QebOpBus(u"units counting bus")
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        setArrangement(input, output);
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        ++blocks;
        return true;
    }
    // Differs from the path latencies of the feeds (40 and 10), so a 7 coming out of the unit can
    // only be the bus's own latency.
    int64 getLatencySamples() const QUIVRA_NONBLOCKING override { return 7; }

    int32 blocks = 0;
};

// Lets a test choose the bus. The unit takes over the creating reference: the test releases the
// unit alone and never the bus.
class UnitsOwnBusUnit : public QebProcessBus
{
public:
    explicit UnitsOwnBusUnit(QebOpBus* op) : QebProcessBus(u"units own bus") { adoptBus(op); }
};

// A root at 44100 Hz and 512 samples that the test runs itself.
class UnitsRoot
{
public:
    UnitsRoot() { root.setDriverHost(&driver); }
    // Runs the resumes that tests queue with resumeLater() just before they end, then empties the
    // root while the driver still exists.
    ~UnitsRoot()
    {
        root.flushPendingResumes();
        root.removeAllChildren();
    }
    // Call it after the children are added. Resumes still queued at that point are run before the
    // root is resumed directly, so the tests start with an engine that is not suspended.
    void start()
    {
        root.prepare();
        root.flushPendingResumes();
        root.resume();
    }
    // Searches the root's processing order by identity. Being a child of the root is not enough: a
    // bus recorder nobody uses is a child but is missing from the order.
    bool ordered(const QebProcessUnit* unit) const
    {
        for (int32 i = 0; i < root.getOrderCount(); ++i)
            if (root.getOrderAt(i) == unit) return true;
        return false;
    }

    // Declared before the root, so it is built first and destroyed last; the root holds a pointer
    // to it from setDriverHost().
    QebTestDriver driver{44100.0, 512};
    QebProcessRoot root;
};

} // namespace

// With no bus to ask, each query has a neutral answer: no latency, no units, and a null unit for
// an index out of range, negative ones included.
TEST(UnitsBusUnit, WithoutABusProcessesNothingAndAcceptsAnyBuffers)
{
    auto* unit = new QebProcessBus(u"bare");
    EXPECT_EQ(unit->getBus(), nullptr);
    EXPECT_FALSE(unit->process());
    EXPECT_EQ(unit->getLatency(), 0);
    EXPECT_EQ(unit->getLatencyTo(nullptr), 0);
    EXPECT_EQ(unit->getTotalDelay(), 0);
    EXPECT_EQ(unit->inputUnitCount(), 0);
    EXPECT_EQ(unit->inputUnitAt(0), nullptr);
    EXPECT_EQ(unit->inputUnitAt(-1), nullptr);
    EXPECT_EQ(unit->outputUnitCount(), 0);
    ABufferPool pool(unit);
    EXPECT_TRUE(unit->assignBuffers(&pool));
    EXPECT_TRUE(unit->assignBuffers(nullptr));
    QebCompensationContext context;
    // A value other than 0 shows that compensation leaves the caller's context alone, rather than
    // resetting it.
    context.latency = 5;
    unit->applyDelayCompensation(context);
    unit->resetDelayCompensation();
    EXPECT_EQ(context.latency, 5);
    unit->releaseRef();
}

// Each variant is made twice, by its constructor and by class name through the registry, because
// the two ways have separate defaults: driver outputs made by name have an empty bus name.
TEST(UnitsBusUnit, EachVariantMakesItsBusAsItsChild)
{
    // The cast is unchecked, so the names passed here must belong to classes derived from
    // QebProcessBus.
    auto byName = [](const char* name)
    { return static_cast<QebProcessBus*>(FClassRegistry::instance()->createInstance(name)); };
    struct Case
    {
        const char* label;
        std::function<QebProcessBus*()> make;
        const char* busClass;
        std::u16string busName;
        int32 kind;
        bool unitEnabled;
        bool busEnabled;
    };
    // The bus kinds are written as numbers, so a changed enumerator value fails here. Only the bus
    // recorder starts disabled, both the unit and its bus, since it waits for a first user.
    const Case cases[] = {
        {"recorder", [] { return new QebProcessRecorder(u"In", QebOpBus::kRecorder); }, "QebOpRecorder",
         u"recorder bus", 12, true, true},
        {"recorder by name", [&] { return byName("QebProcessRecorder"); }, "QebOpRecorder", u"recorder bus",
         12, true, true},
        {"bus recorder", [] { return new QebProcessBusRecorder(u"Bus Rec"); }, "QebOpRecorder",
         u"recorder bus", 20, false, false},
        {"bus recorder by name", [&] { return byName("QebProcessBusRecorder"); }, "QebOpRecorder",
         u"recorder bus", 20, false, false},
        {"driver outputs", [] { return new QebProcessDroskOutputs(u"Stereo Out", false); },
         "QebOpDroskOutputBus", u"Stereo Out", 11, true, true},
        {"driver outputs by name", [&] { return byName("QebProcessDroskOutputs"); }, "QebOpDroskOutputBus",
         u"", 11, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        QebProcessBus* unit = c.make();
        ASSERT_NE(unit, nullptr);
        QebOpBus* bus = unit->getBus();
        ASSERT_NE(bus, nullptr);
        EXPECT_TRUE(bus->isA(c.busClass));
        EXPECT_EQ(unitsText(bus->getName()), c.busName);
        EXPECT_EQ(bus->getBusKind(), c.kind);
        // The bus has to know its unit in both ways: as its parent, and through the search that
        // leads from a bus to the unit running it.
        EXPECT_EQ(bus->getParent(), unit);
        EXPECT_EQ(bus->findUnit(), unit);
        EXPECT_EQ(unit->isEnabled(), c.unitEnabled);
        EXPECT_EQ(bus->isEnabled(), c.busEnabled);
        unit->releaseRef();
    }

    // The registry's driver outputs forward their child buses; the flag is kept.
    auto* named = static_cast<QebProcessDroskOutputs*>(byName("QebProcessDroskOutputs"));
    auto* own = new QebProcessDroskOutputs(u"Main", false);
    EXPECT_TRUE(named->getOutputBus()->isForwardingChildBuses());
    EXPECT_FALSE(own->getOutputBus()->isForwardingChildBuses());
    named->releaseRef();
    own->releaseRef();

    auto* plain = byName("QebProcessBus");
    EXPECT_EQ(plain->getBus(), nullptr);
    plain->releaseRef();
}

// Two sources with path latencies of 40 and 10 samples, one on the bus and one on its child bus,
// make the compensation of each easy to tell apart.
TEST(UnitsBusUnit, ForwardsProcessingLatencySourcesAndCompensationToItsBus)
{
    auto* bus = new UnitsCountingBus;
    auto* unit = new UnitsOwnBusUnit(bus);
    QebOpBus* child = bus->createChildBus(u"child", ASpeakerArrangement(ASpeakerArrangement::kStereo));
    auto* direct = new UnitsFeedUnit(bus, 40);
    auto* viaChild = new UnitsFeedUnit(child, 10);

    EXPECT_TRUE(unit->process());
    EXPECT_EQ(bus->blocks, 1);
    EXPECT_EQ(unit->getLatency(), 7);
    // The latency up to the unit's own bus is 0, although the unit as a whole reports 7: the bus's
    // own delay lies behind that point.
    EXPECT_EQ(unit->getLatencyTo(bus), 0);

    // The child bus's sources count after the bus's own.
    EXPECT_EQ(unit->inputUnitCount(), 2);
    EXPECT_EQ(unit->inputUnitAt(0), direct);
    EXPECT_EQ(unit->inputUnitAt(1), viaChild);
    EXPECT_EQ(unit->inputUnitAt(2), nullptr);

    // Every source is brought to the latest path: the bus asks for 40, and
    // the source 30 samples early is held back by those 30.
    QebCompensationContext context;
    // The context goes in with less than the sources need and comes out raised to 40, so the call
    // both reads and writes it. The total delay is that target too, without the 7 samples of the
    // bus itself.
    unit->applyDelayCompensation(context);
    EXPECT_EQ(context.latency, 40);
    EXPECT_EQ(bus->getLatencyTarget(), 40);
    EXPECT_EQ(unit->getTotalDelay(), 40);
    EXPECT_EQ(direct->patcher->getCompensation(), 0);
    EXPECT_EQ(viaChild->patcher->getCompensation(), 30);

    // A caller asking for more than the sources need is honoured.
    QebCompensationContext later;
    // Now the target is the caller's 64, the larger of 64 and 40. The direct source, at 40, is
    // held back by 64 - 40 = 24 samples.
    later.latency = 64;
    unit->applyDelayCompensation(later);
    EXPECT_EQ(bus->getLatencyTarget(), 64);
    EXPECT_EQ(direct->patcher->getCompensation(), 24);

    unit->resetDelayCompensation();
    EXPECT_EQ(bus->getLatencyTarget(), 0);

    // The feeds go first, since their destructors still take their patchers out of the bus that
    // the unit owns.
    viaChild->releaseRef();
    direct->releaseRef();
    unit->releaseRef();
}

TEST(UnitsRecorderUnit, ItsOutputUnitsAreTheAudioChannelsReadingItsBus)
{
    FInitializer::runAll();
    UnitsRoot rig;
    // Declared after the rig, so it is destroyed first, while the root it was given still exists.
    QebTestChannelUnits channelUnits(rig.root);
    auto* recorder = new QebProcessRecorder(u"In", QebOpBus::kRecorder);
    QebOpBus* child =
        recorder->getBus()->createChildBus(u"In L", ASpeakerArrangement(ASpeakerArrangement::kStereo));
    auto* elsewhere = new QebOpBus(u"elsewhere");

    // No mixer device: nobody reads it.
    QEBMixerDevice* previousDevice = QEBMixerDevice::getInstance();
    // The mixer device is global to the process. The former one is put back at the end, so that
    // later tests don't meet the device of this one.
    QEBMixerDevice::setInstance(nullptr);
    EXPECT_EQ(recorder->outputUnitCount(), 0);

    auto* device = new QEBMixerDevice;
    QEBMixerDevice::setInstance(device);
    // One track for each case: the recorder's bus, an unrelated bus, a child of the recorder's
    // bus, and no input. The first and third read the recorder, so the expected count is 2.
    QebOpBus* inputs[] = {recorder->getBus(), elsewhere, child, nullptr};
    std::vector<QEBAudioChannel*> tracks;
    for (QebOpBus* input : inputs)
    {
        auto* track = new QEBAudioChannel(u"Audio", device);
        track->setInputBus(input);
        device->insertChannelInOrder(track);
        device->channelArray(QEBMixerDevice::kDiskArray).add(track);
        tracks.push_back(track);
    }

    EXPECT_EQ(recorder->outputUnitCount(), 2);
    EXPECT_EQ(recorder->outputUnitAt(0), tracks[0]->getUnit());
    // The index counts matching channels, not tracks: index 1 is the third track, as the second
    // reads another bus.
    EXPECT_EQ(recorder->outputUnitAt(1), tracks[2]->getUnit());
    // Without this check, two null units would also satisfy the comparison with the track's unit
    // above.
    EXPECT_NE(recorder->outputUnitAt(0), nullptr);
    EXPECT_EQ(recorder->outputUnitAt(2), nullptr);
    EXPECT_EQ(recorder->outputUnitAt(-1), nullptr);

    // The device and the units are taken down while the engine is suspended. The matching resume
    // is only queued here and runs in the destructor of the rig.
    rig.root.suspend();
    QEBMixerDevice::setInstance(previousDevice);
    device->releaseRef();
    recorder->releaseRef();
    elsewhere->releaseRef();
    rig.root.resumeLater();
}

TEST(UnitsBusRecorder, TheFirstUseAndTheLastReleaseEachSwitchOnceInsideASuspension)
{
    // The ring is sized from the audio device.
    RecTestDeck deck;
    UnitsRoot rig;
    auto* unit = new QebProcessBusRecorder(u"Bus Rec");
    QebOpRecorder* recorder = unit->getRecorder();
    ASSERT_NE(recorder, nullptr);
    ASpeakerArrangement input(ASpeakerArrangement::kStereo);
    ASpeakerArrangement output(ASpeakerArrangement::kStereo);
    recorder->setArrangement(input, output);
    rig.root.addChild(unit);
    rig.start();
    // Without a user there is no ring and no place in the processing order, even though the engine
    // is running.
    EXPECT_FALSE(recorder->hasRing());
    EXPECT_FALSE(rig.ordered(unit));

    struct Step
    {
        bool use;
        int32 count;
        bool active;
        bool switched;
    };
    // Only the steps 0 to 1 and 1 to 0 switch; 1 to 2 and back only count. A release at 0 stays at
    // 0 instead of going to -1, so the next use counts 1 and switches on again.
    const Step steps[] = {
        {true, 1, true, true},    {true, 2, true, false}, {false, 1, true, false}, {false, 0, false, true},
        {false, 0, false, false}, {true, 1, true, true},  {false, 0, false, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& step = steps[i];
        SCOPED_TRACE(i);
        // Taken before the step, so the difference below is what this step alone has queued.
        const int32 resumesBefore = rig.root.getPendingResumes();
        EXPECT_EQ(step.use ? unit->useRecorder() : unit->releaseRecorder(), step.count);
        EXPECT_EQ(unit->getUseCount(), step.count);
        EXPECT_EQ(unit->isEnabled(), step.active);
        EXPECT_EQ(recorder->isEnabled(), step.active);
        // A switch suspends the running engine and resumes it on the next idle pass.
        EXPECT_EQ(rig.root.isSuspended(), step.switched);
        EXPECT_EQ(rig.root.getPendingResumes() - resumesBefore, step.switched ? 1 : 0);
        // The order and the ring are checked after this pass, once the queued resume has run and
        // the engine is going again.
        rig.root.flushPendingResumes();
        EXPECT_FALSE(rig.root.isSuspended());
        EXPECT_EQ(rig.ordered(unit), step.active);
        EXPECT_EQ(recorder->hasRing(), step.active);
    }
    rig.root.suspend();
    unit->releaseRef();
    rig.root.resumeLater();
}

TEST(UnitsBusRecorder, SwitchesTheReservedTapOfTheChannelThatFeedsIt)
{
    UnitsRoot rig;
    auto* unit = new QebProcessBusRecorder(u"Bus Rec");
    rig.root.addChild(unit);

    // A channel with the reserved tap and two split outputs (one and the
    // listen tap), whose first output has a send set.
    QebProcessChannel::Layout layout;
    // The reserved tap is the one thing that sets this channel apart from the plain one below;
    // both have one output and a listen tap.
    layout.outputCount = 1;
    layout.hasListen = true;
    layout.hasReservedTap = true;
    auto* tapped = new QebProcessChannel(layout, nullptr, nullptr, nullptr);
    auto* plain =
        new QebProcessChannel(QebProcessChannel::Layout{0, 0, 1, true, false}, nullptr, nullptr, nullptr);
    auto* sendBus = new QebOpBus(u"units send bus", QebOpBus::kGroup);
    ASpeakerArrangement input(ASpeakerArrangement::kStereo);
    ASpeakerArrangement output(ASpeakerArrangement::kStereo);
    sendBus->setArrangement(input, output);
    // A send's output patcher belongs to its slot, here the test.
    std::vector<QebOpOutputPatcher*> sends;
    // Both channels get the same send in slot 0 of their output splitter, so a different outcome
    // can only come from the reserved tap.
    for (QebProcessChannel* channel : {tapped, plain})
    {
        rig.root.addChild(channel);
        sends.push_back(new QebOpOutputPatcher(u"units tap"));
        channel->getOutputSplitter()->setSend(0, sends.back(), sendBus);
    }
    tapped->getMainOutputPatcher()->setOutputBus(unit->getBus());
    rig.start();
    // The bus recorder reaches the channel through its bus's sources, so this connection has to be
    // in place before the first use.
    ASSERT_EQ(unit->inputUnitAt(0), tapped);

    unit->useRecorder();
    rig.root.flushPendingResumes();
    EXPECT_TRUE(tapped->getOutputSplitter()->isSendOn(0));
    unit->releaseRecorder();
    rig.root.flushPendingResumes();
    EXPECT_FALSE(tapped->getOutputSplitter()->isSendOn(0));

    // Without the flag the channel's outputs are left alone.
    tapped->getMainOutputPatcher()->setOutputBus(nullptr);
    // The plain channel replaces the tapped one as the source. Its send is turned off first, so
    // that a use which wrongly switched it would show as a send that is on.
    plain->getMainOutputPatcher()->setOutputBus(unit->getBus());
    plain->getOutputSplitter()->setSendOn(0, false);
    unit->useRecorder();
    rig.root.flushPendingResumes();
    EXPECT_FALSE(plain->getOutputSplitter()->isSendOn(0));
    unit->releaseRecorder();
    plain->getMainOutputPatcher()->setOutputBus(nullptr);

    rig.root.flushPendingResumes();
    rig.root.suspend();
    // The channels go before the send patchers and the send bus, because their splitters still
    // refer to them.
    tapped->releaseRef();
    plain->releaseRef();
    unit->releaseRef();
    for (QebOpOutputPatcher* send : sends)
        send->releaseRef();
    sendBus->releaseRef();
    rig.root.resumeLater();
}

// Each user pairs every use with a release, so the count must return to where it began however the
// threads interleave. The enabled state must agree with it: a late switch-off overtaking a newer
// switch-on would leave the two apart.
TEST(UnitsBusRecorder, RacingUsersLeaveItAsTheirCountSays)
{
    UnitsRoot rig;
    auto* unit = new QebProcessBusRecorder(u"Bus Rec");
    rig.root.addChild(unit);
    rig.start();

    constexpr int32 kRounds = 400;
    auto user = [unit]
    {
        for (int32 i = 0; i < kRounds; ++i)
        {
            unit->useRecorder();
            unit->releaseRecorder();
        }
    };
    // Two users racing around a count of 0, then two more while a third
    // holds it, around a count of 1.
    std::thread first(user);
    std::thread second(user);
    first.join();
    second.join();
    EXPECT_EQ(unit->getUseCount(), 0);
    EXPECT_FALSE(unit->isEnabled());
    EXPECT_FALSE(unit->getRecorder()->isEnabled());

    // With this use held, the count moves between 1 and 3 and never reaches 0, so the recorder
    // must still be on once both threads are done.
    unit->useRecorder();
    std::thread third(user);
    std::thread fourth(user);
    third.join();
    fourth.join();
    EXPECT_EQ(unit->getUseCount(), 1);
    EXPECT_TRUE(unit->isEnabled());
    EXPECT_TRUE(unit->getRecorder()->isEnabled());
    unit->releaseRecorder();
    EXPECT_FALSE(unit->isEnabled());

    // The races may have queued many resumes, one for each switch. A single pass has to settle
    // them all, or the engine would stay suspended.
    rig.root.flushPendingResumes();
    EXPECT_FALSE(rig.root.isSuspended());
    rig.root.suspend();
    unit->releaseRef();
    rig.root.resumeLater();
}

namespace
{

// Driver outputs whose pins the test makes as wide as it likes.
class UnitsWideOutputs : public QebProcessDroskOutputs
{
public:
    // The stereo arrangement gives the bus its two pins, which the barrier test requires; `width`
    // then sets how many channels each pin claims to have.
    explicit UnitsWideOutputs(int32 width) : QebProcessDroskOutputs(u"Stereo Out", true), width(width)
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        getBus()->setArrangement(input, output);
    }

protected:
    int32 pinChannelCount(const QebDroskBusPin&) const override { return width; }

private:
    int32 width;
};

} // namespace

TEST(UnitsDriverOutputs, MeetAtABarrierOnlyWithSeveralThreadsAndAWidePin)
{
    // Without sources the ordinary placement puts a unit at the front with
    // no barrier; only the driver outputs' own group puts one there. With a
    // source, the inputs come first.
    struct Case
    {
        int32 processors;
        int32 pinWidth;
        bool withSource;
        bool barrier;
    };
    // A barrier needs both conditions, so each is also tried without the other: four processors
    // with narrow pins, and wide pins with one processor. The last two cases show that a source
    // changes the order but not this rule.
    const Case cases[] = {{1, 1, false, false}, {1, 2, false, false}, {4, 1, false, false},
                          {4, 2, false, true},  {1, 2, true, false},  {4, 2, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.processors << " processors, pins of " << c.pinWidth
                                        << (c.withSource ? ", with a source" : ""));
        UnitsRoot rig;
        // The override only has to last while the root sets up multiprocessing. It is reset at
        // once, so it doesn't reach other cases or tests on the machine.
        FProcessorInfo::setProcessorCountOverride(c.processors);
        if (c.processors > 1) rig.root.setMultiprocessing(true);
        FProcessorInfo::setProcessorCountOverride(0);
        auto* outputs = new UnitsWideOutputs(c.pinWidth);
        auto* feed = c.withSource ? new UnitsFeedUnit(outputs->getBus()) : nullptr;
        rig.root.addChild(outputs);
        if (feed) rig.root.addChild(feed);
        ASSERT_EQ(outputs->getOutputBus()->pinCount(), 2);
        const int32 threads = rig.root.getThreadCount();
        EXPECT_EQ(threads > 1, c.processors > 1);

        QebUnitList order;
        outputs->insertInOrder(order);
        ASSERT_FALSE(order.empty());
        if (feed)
        {
            EXPECT_EQ(order.front(), feed);
        }
        EXPECT_EQ(order.back(), outputs);
        // Counts entries and not distinct units: one barrier stands in the list once for each
        // thread.
        const auto barriers =
            std::count_if(order.begin(), order.end(),
                          [](QebProcessUnit* unit) { return unit->isA("QebMpBarrierProcess"); });
        EXPECT_EQ(barriers, c.barrier ? threads : 0);
        // With a source and 4 threads the list is the feed, 4 barrier entries and the outputs, 6
        // in all. The loop below then compares entries 1 to 4 with entry 4. Without a barrier it
        // starts at the last entry and doesn't run, so a list of one is never indexed out of
        // range.
        EXPECT_EQ(static_cast<int64>(order.size()), (feed ? 2 : 1) + barriers);
        // One barrier, a copy per thread, right in front of the outputs.
        for (size_t i = order.size() - 1 - static_cast<size_t>(barriers); i + 1 < order.size(); ++i)
            EXPECT_EQ(order[i], order[order.size() - 2]);
        // Placed once: a second call adds nothing.
        const size_t placed = order.size();
        outputs->insertInOrder(order);
        EXPECT_EQ(order.size(), placed);

        // The root returns to a single thread before the units are released, and the resumes
        // queued so far are run before the final suspension.
        rig.root.setMultiprocessing(false);
        rig.root.flushPendingResumes();
        rig.root.suspend();
        if (feed) feed->releaseRef();
        outputs->releaseRef();
        rig.root.resumeLater();
    }
}

TEST(UnitsChannelUnits, InputAndOutputChannelsRunTheirBusesInUnitsOnTheRoot)
{
    UnitsRoot rig;
    QebTestChannelUnits channelUnits(rig.root, nullptr);
    // Counted after the channel units are set up, so the differences below belong to the two
    // channels alone.
    const int32 childrenBefore = rig.root.getChildCount();

    auto* input = new QEBInputChannel(nullptr, 10001, 0);
    QebProcessRecorder* recorderUnit = input->getRecorderUnit();
    ASSERT_NE(recorderUnit, nullptr);
    EXPECT_EQ(unitsText(recorderUnit->getName()), u"recorder processor");
    EXPECT_EQ(recorderUnit->getBus(), input->getOutputBus());
    EXPECT_EQ(recorderUnit->getBus()->getBusKind(), QebOpBus::kRecorder);
    // The channel places its unit on the root by itself; the test adds nothing.
    EXPECT_EQ(recorderUnit->getParent(), &rig.root);

    auto* output = new QEBOutputChannel(nullptr, 20001, 0);
    QebProcessDroskOutputs* outputsUnit = output->getOutputsUnit();
    ASSERT_NE(outputsUnit, nullptr);
    EXPECT_EQ(outputsUnit->getBus(), output->getOutputBus());
    EXPECT_TRUE(outputsUnit->getOutputBus()->isForwardingChildBuses());
    EXPECT_EQ(outputsUnit->getParent(), &rig.root);
    EXPECT_EQ(output->getRecorderUnit(), nullptr);
    // One unit for each channel: the output channel has no recorder unit, so it adds only its
    // driver outputs.
    EXPECT_EQ(rig.root.getChildCount(), childrenBefore + 2);

    // The units go with their channels.
    input->releaseRef();
    output->releaseRef();
    EXPECT_EQ(rig.root.getChildCount(), childrenBefore);
}
