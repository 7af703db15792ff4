// Rendering a mixer channel through the live graph: the preconditions that
// touch nothing, the range with its pre-roll and its cut last block against
// a numpy model, the progress and idle rhythm, cancel, real time with its
// driver timeout and the switch for units that need it, and what is put back
// after every outcome. Every render is judged by the recording processor.

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/export/qebexporter.h"
#include "audio/export/qebopexportbus.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qebopeq.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/progress/uprogresshook.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "platform/threads/nonblocking.h"
#include "transport/transport/tgtransport.h"

#include "exportrecordingprocessor.h"

#include "../files/formats/formattesting.h"
#include "../support/qebtestchannelunits.h"
#include "../support/qebtestnulldriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ExporterTesting
{

constexpr int32 kBlock = 512;
constexpr double kRate = 44100.0;

// Exact in float and in numpy: a shifted, cut or swapped frame shows. Never
// zero: the panner's denormal guard adds +-1e-10 to a block whose last input
// sample is 0, and in real time where the blocks fall follows the clock.
float signalAt(int64 position, int32 channel) QUIVRA_NONBLOCKING
{
    return static_cast<float>(((position * 31 + channel * 17) % 2000 - 1000) * 2 + 1) / 4096.0f;
}

// The channel's source: signalAt at the root's position. It notes the
// earliest position it played, to see the pre-roll.
class PositionSource : public QebOpBus
{
public:
    PositionSource() : QebOpBus(u"position source", kTrack)
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        setArrangement(input, output);
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        const int64 position = root ? root->getCurrentPosition() : 0;
        if (position < earliest.load(std::memory_order_relaxed)) earliest.store(position, std::memory_order_relaxed);
        if (position > latest.load(std::memory_order_relaxed)) latest.store(position, std::memory_order_relaxed);
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
            if (float* target = outputBufferAt(0, c); target && (!root || target != root->getDiscardBuffer()))
                for (int32 i = 0; i < blockSize; ++i)
                    target[i] = signalAt(position + i, c);
        return true;
    }
    std::atomic<int64> earliest{INT64_MAX};
    std::atomic<int64> latest{INT64_MIN};
};

// A unit holding one bus of the device's, as the driver's buses sit in units
// of their own.
class BusUnit : public QebProcessUnit
{
public:
    BusUnit(const char16* name, int32 kind) : QebProcessUnit(name), bus(name, kind)
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        bus.setArrangement(input, output);
        addChild(&bus);
    }
    ~BusUnit() override { removeAllChildren(); }
    int32 inputUnitCount() const override { return bus.sourceCount(); }
    QebProcessUnit* inputUnitAt(int32 index) const override
    {
        QebOperator* source = bus.ownSourceAt(index);
        return source ? source->findUnit() : nullptr;
    }
    bool assignBuffers(ABufferPool* pool) override { return bus.connectBuffers(pool); }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        bus.process();
        return true;
    }

    QebOpBus bus;
};

// The hook a processor may answer: on the GUI thread at every progress
// report it notes what the render switched, and it can cancel.
class WatchingHook : public UProgressHook
{
public:
    std::function<void()> onProgress;
    std::vector<int32> reports;
    int32 begins = 0;
    int32 ends = 0;
    int32 cancelAt = -1;
    void begin() override
    {
        ++begins;
        UProgressHook::begin();
    }
    void end() override
    {
        ++ends;
        UProgressHook::end();
    }
    void setProgress(int32 value) override
    {
        reports.push_back(value);
        if (onProgress) onProgress();
        if (cancelAt >= 0 && static_cast<int32>(reports.size()) > cancelAt) requestCancel();
    }
};

// Counts the GUI's idle passes, with the render's clock at each.
class IdleCounter : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Idle")) times.push_back(QebExporter::nowMs());
        return false;
    }
    std::vector<int64> times;
};

// A project built in code: a transport, the mixer device, an audio channel
// "Audio 1" playing signalAt into "Stereo Out" (a device output bus in a
// unit of its own), a device input bus and a second, unused channel.
class ExportRig
{
public:
    ExportRig() : units(root)
    {
        previousPresenter = UAlert::setPresenter(
            [](const FAlertRequest& request) -> int32
            {
                alerts().emplace_back(request.text ? request.text : u"");
                return 1;
            });
        alerts().clear();
        transport = new TGTransport;
        // Real-time commands are carried out by the transport's clock.
        transport->startClock();
        previousMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);

        root.suspend();
        root.setBlockSize(kBlock, QebProcessRoot::computeSliceSize(kBlock, root.getSampleRate()));
        root.addChild(&stereoOut);
        root.addChild(&stereoIn);
        mixer->getBusList().addBus(&stereoOut.bus);
        mixer->getBusList().addBus(&stereoIn.bus);
        channel = new QEBAudioChannel(u"Audio 1", mixer, 2);
        source = new PositionSource;
        channel->getProcessChannel()->setSource(source);
        channel->setOutputBus(&stereoOut.bus);
        channel->handGainsToUnit(false);
        other = new QEBAudioChannel(u"Audio 2", mixer, 2);
        other->setOutputBus(&stereoOut.bus);
        mixer->channelArray(QEBMixerDevice::kDiskArray).add(channel);
        channel->addRef();
        mixer->channelArray(QEBMixerDevice::kDiskArray).add(other);
        other->addRef();
        root.resumeLater();
        root.prepare();
        root.flushPendingResumes();
        root.resume();
        UController::instance().addIdleClient(&idles);
    }
    ~ExportRig()
    {
        UController::instance().removeIdleClient(&idles);
        QebExporter::setMillisecondClock(nullptr);
        root.flushPendingResumes();
        root.suspend();
        mixer->channelArray(QEBMixerDevice::kDiskArray).removeAll();
        channel->releaseRef();
        channel->releaseRef();
        other->releaseRef();
        other->releaseRef();
        source->releaseRef();
        mixer->getBusList().removeBus(&stereoOut.bus);
        mixer->getBusList().removeBus(&stereoIn.bus);
        root.removeChild(&stereoOut);
        root.removeChild(&stereoIn);
        QEBMixerDevice::setInstance(previousMixer);
        mixer->releaseRef();
        transport->stopClock();
        transport->releaseRef();
        QebProcessTimer::instance().reset();
        root.resumeLater();
        root.flushPendingResumes();
        UAlert::setPresenter(previousPresenter);
    }

    static std::vector<std::u16string>& alerts()
    {
        static std::vector<std::u16string> texts;
        return texts;
    }

    // What every outcome must leave as it found it.
    struct Snapshot
    {
        double position = 0.0;
        bool cycle = false;
        bool outputUnitOn = false;
        bool inputBusOn = false;
        bool otherOn = false;
        bool exporting = false;
        bool exportChannel = false;
        QebOpBus* routedTo = nullptr;
        int32 transportState = 0;

        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot()
    {
        Snapshot s;
        s.position = transport->getPositionSeconds();
        s.cycle = transport->isCycleOn();
        s.outputUnitOn = stereoOut.isEnabled();
        s.inputBusOn = stereoIn.bus.isEnabled();
        s.otherOn = other->getUnit() && other->getUnit()->isEnabled();
        s.exporting = mixer->isExportRunning();
        s.exportChannel = mixer->getExportChannel() != nullptr;
        s.routedTo = channel->getOutputBus();
        s.transportState = transport->isOffline() ? 1 : 0;
        return s;
    }

    // A run of Audio 1 over [from, to) seconds; the deferred resumes are
    // carried out after it, as the next idle pass would.
    bool run(ExportRecordingProcessor& processor, double from, double to, bool realTime = false,
             bool updateDisplay = false, QEBChannel* which = nullptr)
    {
        QebChannelExporter exporter(&processor, which ? which : channel, TTime(TTimeDomain::secondsDomain, from),
                                    TTime(TTimeDomain::secondsDomain, to), realTime, updateDisplay);
        const bool result = exporter.run();
        wentRealTime = exporter.isRealTime();
        root.flushPendingResumes();
        return result;
    }

    QebProcessRoot root;
    QebTestChannelUnits units;
    UAlert::Presenter previousPresenter = nullptr;
    TGTransport* transport = nullptr;
    QEBMixerDevice* mixer = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
    BusUnit stereoOut{u"Stereo Out", QebOpBus::kDriverOutput};
    BusUnit stereoIn{u"Stereo In", QebOpBus::kDriverInput};
    QEBAudioChannel* channel = nullptr;
    QEBAudioChannel* other = nullptr;
    PositionSource* source = nullptr;
    IdleCounter idles;
    bool wentRealTime = false;
};

class QebExporterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { FInitializer::runAll(); }
};

// A channel unit hosting an external plug-in, which only runs in real time.
class ExternalEffectUnit : public QebProcessChannel
{
public:
    using QebProcessChannel::QebProcessChannel;
    bool hasExternalEffect() const override { return true; }

    // A unit factory, as the channel model's own makes units.
    static QebProcessUnit* make(QEBChannel& channel, const QebChannelDescription& description)
    {
        auto* unit = new ExternalEffectUnit(&channel, channel.getInserts(), channel.getSends(),
                                            channel.getEQOperator(), channel.getPannerOperator(),
                                            description.listenPoint, description.recorderPoint, channel.getOutputs(),
                                            channel.getFoldbacks());
        if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(unit);
        unit->setEQPosition(description.eqPosition);
        return unit;
    }
};

// The fake tick: every read moves it on by `step` milliseconds.
std::atomic<int64> fakeNow{0};
std::atomic<int64> fakeStep{5};
int64 fakeClock()
{
    return fakeNow.fetch_add(fakeStep.load()) + fakeStep.load();
}


TEST_F(QebExporterTest, ARenderWhosePreconditionsFailTouchesNothing)
{
    ExportRig rig;
    rig.transport->locate(TTime(TTimeDomain::secondsDomain, 7.0));
    rig.transport->waitForCommands();
    QebProcessUnit* unit = rig.channel->getUnit();
    BusUnit loose(u"loose", QebOpBus::kPlain);
    QebOpBus notAUnit(u"not a unit");
    struct Case
    {
        const char* name;
        double start;
        double end;
        int32 blockSize;
        double samplePeriod;
        std::vector<CmObject*> units;
    };
    const double period = 1.0 / kRate;
    const std::vector<Case> cases = {
        {"start at the end", 2.0, 2.0, kBlock, period, {unit}},
        {"start after the end", 3.0, 2.0, kBlock, period, {unit}},
        {"block size 0", 1.0, 2.0, 0, period, {unit}},
        {"sample period 0", 1.0, 2.0, kBlock, 0.0, {unit}},
        {"negative sample period", 1.0, 2.0, kBlock, -period, {unit}},
        {"no units", 1.0, 2.0, kBlock, period, {}},
        {"first element not a unit", 1.0, 2.0, kBlock, period, {&notAUnit, unit}},
        {"first unit not below the root", 1.0, 2.0, kBlock, period, {&loose, unit}},
    };
    const ExportRig::Snapshot before = rig.snapshot();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportRecordingProcessor processor;
        QebExporter exporter;
        CmLinkedList list;
        for (CmObject* element : c.units) list.append(element);
        TTime start(TTimeDomain::secondsDomain, c.start);
        TTime end(TTimeDomain::secondsDomain, c.end);
        EXPECT_FALSE(exporter.render(&processor, start, end, c.blockSize, kRate, c.samplePeriod, false, false, list,
                                     0.0));
        EXPECT_TRUE(processor.entries().empty());
        EXPECT_EQ(start.seconds(), c.start);
        EXPECT_TRUE(rig.snapshot() == before);
        EXPECT_EQ(rig.source->earliest.load(), INT64_MAX);
    }
}

TEST_F(QebExporterTest, ARunRefusesChannelsItCannotRender)
{
    ExportRig rig;
    auto* input = new QEBInputChannel(rig.mixer, 1, 0);
    auto* bare = new QEBAudioChannel(u"Bare", rig.mixer, 2);
    bare->setOutputBus(nullptr);
    // Kind of a channel with a unit, but built while units are not made.
    QEBChannel::UnitFactory factory = QEBChannel::getUnitFactory();
    QEBChannel::setUnitFactory([](QEBChannel&, const QebChannelDescription&) -> QebProcessUnit* { return nullptr; });
    auto* unitless = new QEBAudioChannel(u"Unitless", rig.mixer, 2);
    QEBChannel::setUnitFactory(factory);
    rig.root.flushPendingResumes();
    struct Case
    {
        const char* name;
        QEBChannel* channel;
    } cases[] = {
        {"an input channel", input},
        {"a channel without unit", unitless},
        {"a channel with neither output bus nor own bus", bare},
    };
    const ExportRig::Snapshot before = rig.snapshot();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.channel->getKind() == PMixerChannel::kInput || c.channel->getUnit() == nullptr ||
                    (!c.channel->getOutputBus() && !c.channel->getInputBus()));
        ExportRecordingProcessor processor;
        EXPECT_FALSE(rig.run(processor, 1.0, 2.0, false, false, c.channel));
        EXPECT_EQ(processor.orderFault(false), "");
        EXPECT_TRUE(processor.entries().empty());
        EXPECT_TRUE(rig.snapshot() == before);
    }
    rig.root.suspend();
    input->releaseRef();
    bare->releaseRef();
    unitless->releaseRef();
    rig.root.resumeLater();
    rig.root.flushPendingResumes();
}

// 1.0 s to 3.5 s at 44100 Hz: 110250 frames from sample 44100, sample for
// sample what numpy computes, after a pre-roll that was rendered and not
// handed on.
TEST_F(QebExporterTest, AnOfflineRunHandsOnExactlyTheRangeTheModelComputes)
{
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/python3", "python3"));
    ExportRig rig;
    ExportRecordingProcessor processor;
    ASSERT_TRUE(rig.run(processor, 1.0, 3.5));
    EXPECT_EQ(processor.orderFault(), "");
    EXPECT_EQ(processor.finishCount(), 1);
    EXPECT_FALSE(processor.finishedAborted());
    const std::vector<ExportRecordingProcessor::Entry> blocks = processor.blocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().start, 44100);
    EXPECT_EQ(blocks.back().end, 154350);
    EXPECT_EQ(processor.framesHandedOn(), 110250);
    // The pre-roll: rendered from 0.8 s on.
    EXPECT_LE(rig.source->earliest.load(), 44100 - 8820 + 1);

    QuivraTesting::TempFolder folder("exporter");
    for (int32 c = 0; c < 2; ++c)
    {
        const std::vector<float> samples = processor.channel(c);
        std::ofstream(folder.at("side" + std::to_string(c) + ".f32"), std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    const std::string script = "import numpy as np, os, sys\n"
                               "os.chdir(sys.argv[1])\n"
                               "first = 44100\n"
                               "for c in range(2):\n"
                               "    got = np.fromfile('side%d.f32' % c, dtype=np.float32)\n"
                               "    p = np.arange(first, first + 110250, dtype=np.int64)\n"
                               "    want = ((((p * 31 + c * 17) % 2000 - 1000) * 2 + 1) / 4096.0).astype(np.float32)\n"
                               "    if got.shape != want.shape:\n"
                               "        print('side', c, 'has', got.shape[0], 'frames'); sys.exit(1)\n"
                               "    bad = np.nonzero(got != want)[0]\n"
                               "    if bad.size:\n"
                               "        i = bad[0]; print('side', c, 'frame', i, got[i], want[i]); sys.exit(1)\n"
                               "print('equal')\n";
    std::ofstream(folder.at("model.py")) << script;
    const FormatTesting::RunResult result =
        FormatTesting::run({"/usr/bin/python3", folder.at("model.py"), folder.at("")}, folder.at(""));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "equal\n") << result.err;
}

// A processor may end the render before the range's end, as the project
// export does once its tail has gone silent: that is a finished render, not
// a failed one, and what was handed on is the range's start, in order.
TEST_F(QebExporterTest, ARenderTheProcessorEndsEarlyIsDone)
{
    for (const int32 last : {0, 9})
    {
        SCOPED_TRACE("complete at block " + std::to_string(last));
        ExportRig rig;
        ExportRecordingProcessor processor;
        processor.setOnBlock(
            [&](int32 block)
            {
                if (block != last) return;
                const std::vector<ExportRecordingProcessor::Entry> blocks = processor.blocks();
                if (auto* bus = blocks.empty() ? nullptr : dynamic_cast<QebOpExportBus*>(blocks.back().bus))
                    bus->setComplete(true);
            });
        ASSERT_TRUE(rig.run(processor, 1.0, 3.5));
        EXPECT_EQ(processor.orderFault(), "");
        EXPECT_EQ(processor.finishCount(), 1);
        EXPECT_FALSE(processor.finishedAborted());
        const std::vector<ExportRecordingProcessor::Entry> blocks = processor.blocks();
        ASSERT_GT(static_cast<int32>(blocks.size()), last);
        EXPECT_EQ(blocks.front().start, 44100);
        // Stopped well short of the range's end at 154350.
        EXPECT_LT(blocks.back().end, 44100 + 110250 / 2);
        const std::vector<float> left = processor.channel(0);
        int32 wrong = 0;
        for (size_t i = 0; i < left.size(); ++i)
            wrong += left[i] != signalAt(44100 + static_cast<int64>(i), 0);
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(ExportRig::alerts().empty());
        EXPECT_EQ(rig.mixer->getExportChannel(), nullptr);
    }
}

// Progress every 0.25 s of rendered audio, idle passes at most every 40 ms
// and only when the display is to be kept alive.
TEST_F(QebExporterTest, ProgressFollowsTheRenderedAudioAndIdlePassesTheClock)
{
    for (const bool updateDisplay : {false, true})
    {
        SCOPED_TRACE(updateDisplay ? "display kept alive" : "display left alone");
        ExportRig rig;
        fakeNow.store(0);
        QebExporter::setMillisecondClock(&fakeClock);
        WatchingHook hook;
        std::vector<int64> reportTimes;
        hook.onProgress = [&] { reportTimes.push_back(fakeNow.load()); };
        ExportRecordingProcessor processor;
        processor.setHook(&hook);
        ASSERT_TRUE(rig.run(processor, 1.0, 3.0, false, updateDisplay));
        EXPECT_EQ(processor.orderFault(), "");
        EXPECT_EQ(hook.begins, 1);
        EXPECT_EQ(hook.ends, 1);
        EXPECT_EQ(hook.getCancelFlag(), nullptr);

        // The first report is the start; then one per 0.25 s of blocks, the
        // pre-roll included.
        const int64 startSample = static_cast<int64>(0.8 * kRate + 0.5);
        const int64 endSample = static_cast<int64>(std::ceil(3.0 * kRate));
        const int32 block = rig.channel->getUnit()->getBlockSize();
        const int64 blocks = (endSample - startSample + block - 1) / block;
        const auto blocksPerReport = static_cast<int64>(std::ceil(0.25 / (block / kRate)));
        ASSERT_EQ(static_cast<int64>(hook.reports.size()), 1 + blocks / blocksPerReport);
        EXPECT_EQ(hook.reports.front(), 0);
        for (size_t i = 1; i < hook.reports.size(); ++i)
            EXPECT_GE(hook.reports[i], hook.reports[i - 1]);

        // Idle passes inside the block loop.
        std::vector<int64> inLoop;
        for (const int64 at : rig.idles.times)
            if (at > reportTimes.front() && at < reportTimes.back()) inLoop.push_back(at);
        if (!updateDisplay)
            EXPECT_TRUE(inLoop.empty()) << inLoop.size() << " idle passes";
        else
        {
            EXPECT_GE(inLoop.size(), 2u);
            for (size_t i = 1; i < inLoop.size(); ++i)
                EXPECT_GE(inLoop[i] - inLoop[i - 1], QebExporter::kIdleIntervalMs);
        }
    }
}

// Whatever the outcome, the render puts back the transport, the units, the
// buses, the routing and the exporting flag, and tells the processor once.
TEST_F(QebExporterTest, EveryOutcomePutsEverythingBack)
{
    struct Case
    {
        const char* name;
        std::function<void(ExportRecordingProcessor&, WatchingHook&)> arrange;
        bool result;
        bool aborted;
        bool throws;
    };
    const std::vector<Case> cases = {
        {"success", [](ExportRecordingProcessor&, WatchingHook&) {}, true, false, false},
        {"a refused block", [](ExportRecordingProcessor& p, WatchingHook&) { p.refuseFrom(3); }, false, false,
         false},
        {"a cancel", [](ExportRecordingProcessor&, WatchingHook& h) { h.cancelAt = 2; }, false, true, false},
        {"a block that throws", [](ExportRecordingProcessor& p, WatchingHook&) { p.throwAtBlock(2); }, false,
         false, false},
        {"progress that throws",
         [](ExportRecordingProcessor&, WatchingHook& h)
         { h.onProgress = [&h] { if (h.reports.size() == 3) throw ExportRecordingProcessor::Failure(); }; },
         false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportRig rig;
        rig.transport->setCycleOn(true);
        rig.transport->locate(TTime(TTimeDomain::secondsDomain, 7.0));
        rig.transport->waitForCommands();
        const ExportRig::Snapshot before = rig.snapshot();
        ASSERT_TRUE(before.outputUnitOn && before.inputBusOn && before.otherOn && before.cycle);
        ASSERT_FALSE(before.exporting);

        WatchingHook hook;
        ExportRecordingProcessor processor;
        processor.setHook(&hook);
        c.arrange(processor, hook);
        // What the render switched, seen on the GUI thread while it runs.
        std::vector<ExportRig::Snapshot> during;
        auto thrower = hook.onProgress;
        hook.onProgress = [&]
        {
            during.push_back(rig.snapshot());
            if (thrower) thrower();
        };
        if (c.throws)
        {
            EXPECT_THROW(rig.run(processor, 1.0, 3.0), ExportRecordingProcessor::Failure);
            rig.root.flushPendingResumes();
        }
        else
            EXPECT_EQ(rig.run(processor, 1.0, 3.0), c.result);

        EXPECT_EQ(processor.orderFault(), "");
        EXPECT_EQ(processor.finishCount(), 1);
        EXPECT_EQ(processor.finishedAborted(), c.aborted);
        const ExportRig::Snapshot after = rig.snapshot();
        EXPECT_EQ(after.position, 7.0);
        EXPECT_TRUE(after == before);
        EXPECT_FALSE(rig.root.isSuspended());
        EXPECT_FALSE(rig.root.isDisabled());
        EXPECT_EQ(hook.getCancelFlag(), nullptr);

        ASSERT_FALSE(during.empty());
        for (const ExportRig::Snapshot& s : during)
        {
            EXPECT_FALSE(s.outputUnitOn);
            EXPECT_FALSE(s.inputBusOn);
            EXPECT_FALSE(s.otherOn);
            EXPECT_TRUE(s.exporting);
            EXPECT_TRUE(s.exportChannel);
            EXPECT_FALSE(s.cycle);
            EXPECT_EQ(s.transportState, 1);
        }
        if (c.aborted && !c.throws)
            EXPECT_LT(processor.framesHandedOn(), 88200);
        if (c.result) EXPECT_EQ(processor.framesHandedOn(), 88200);
    }
}

// The last blocks reach the processor only while the render drains its
// output: a refusal there fails the render as one during it does.
TEST_F(QebExporterTest, ARefusalWhileTheOutputDrainsFailsTheRender)
{
    size_t blocks = 0;
    {
        ExportRig rig;
        ExportRecordingProcessor processor;
        ASSERT_TRUE(rig.run(processor, 1.0, 3.0));
        blocks = processor.blocks().size();
        ASSERT_GT(blocks, 1u);
    }
    ExportRig rig;
    const ExportRig::Snapshot before = rig.snapshot();
    ExportRecordingProcessor processor;
    processor.refuseFrom(static_cast<int32>(blocks) - 1);
    EXPECT_FALSE(rig.run(processor, 1.0, 3.0));
    EXPECT_EQ(processor.orderFault(), "");
    EXPECT_EQ(processor.finishCount(), 1);
    EXPECT_EQ(processor.blocks().size(), blocks - 1);
    EXPECT_TRUE(rig.snapshot() == before);
}

// An export channel without its unit would never take a block: the run
// fails before it renders and puts back what it held, and the next run
// renders as usual.
TEST_F(QebExporterTest, AnExportChannelWithoutItsUnitFailsTheRunAndPutsEverythingBack)
{
    ExportRig rig;
    const ExportRig::Snapshot before = rig.snapshot();
    ExportRecordingProcessor refused;
    const QEBChannel::UnitFactory factory = QEBChannel::getUnitFactory();
    QEBChannel::setUnitFactory(nullptr);
    const bool result = rig.run(refused, 1.0, 2.0);
    QEBChannel::setUnitFactory(factory);
    EXPECT_FALSE(result);
    EXPECT_TRUE(rig.snapshot() == before);
    EXPECT_FALSE(rig.root.isSuspended());
    EXPECT_FALSE(rig.root.isDisabled());
    EXPECT_EQ(refused.framesHandedOn(), 0);
    EXPECT_EQ(refused.finishCount(), 0);

    ExportRecordingProcessor processor;
    EXPECT_TRUE(rig.run(processor, 1.0, 2.0));
    EXPECT_EQ(processor.orderFault(), "");
    EXPECT_EQ(processor.framesHandedOn(), 44100);
    EXPECT_TRUE(rig.snapshot() == before);
}

// A cancel ends the render at the next progress update.
TEST_F(QebExporterTest, ACancelStopsAtTheNextProgressUpdate)
{
    ExportRig rig;
    WatchingHook hook;
    hook.cancelAt = 1;
    ExportRecordingProcessor processor;
    processor.setHook(&hook);
    EXPECT_FALSE(rig.run(processor, 1.0, 10.0));
    EXPECT_TRUE(processor.finishedAborted());
    ASSERT_EQ(hook.reports.size(), 2u);
    // Two progress periods rendered, the pre-roll first.
    const int32 block = rig.channel->getUnit()->getBlockSize();
    const auto blocksPerReport = static_cast<int64>(std::ceil(0.25 / (block / kRate)));
    const int64 rendered = static_cast<int64>(0.8 * kRate + 0.5) + 2 * blocksPerReport * block;
    EXPECT_LE(processor.framesHandedOn(), rendered - 44100);
    EXPECT_GT(processor.framesHandedOn(), 0);
}

// Real time: the driver's thread processes. A driver that stops for longer
// than 4 s ends the render with the timeout; a unit that needs real time
// turns an offline request into a real-time render after one notice.
TEST_F(QebExporterTest, RealTimeFollowsTheDriverAndTimesOutWhenItStops)
{
    {
        SCOPED_TRACE("a running driver");
        ExportRig rig;
        // Paced: the engine's clock follows the driver at the rate.
        QebTestNullDriver driver(rig.root, rig.root.getBlockSize(), true);
        rig.root.setDriverHost(&driver);
        // The transport's start anchors the engine's clock, as the deck has it.
        rig.transport->setRefClock(&QebProcessTimer::instance());
        driver.device.start(&driver);
        ExportRecordingProcessor processor;
        EXPECT_TRUE(rig.run(processor, 0.5, 0.8, true));
        EXPECT_TRUE(rig.wentRealTime);
        EXPECT_EQ(processor.orderFault(), "");
        EXPECT_FALSE(processor.finishedAborted());
        EXPECT_EQ(processor.framesHandedOn(), static_cast<int64>(std::ceil(0.8 * kRate)) - 22050);
        EXPECT_TRUE(ExportRig::alerts().empty());
        driver.device.stop();
        rig.transport->setRefClock(nullptr);
        rig.root.setDriverHost(nullptr);
    }
    {
        SCOPED_TRACE("an offline request through a unit that needs real time");
        ExportRig rig;
        QebTestNullDriver driver(rig.root, rig.root.getBlockSize(), true);
        rig.root.setDriverHost(&driver);
        rig.transport->setRefClock(&QebProcessTimer::instance());
        driver.device.start(&driver);
        QEBChannel::UnitFactory factory = QEBChannel::getUnitFactory();
        QEBChannel::setUnitFactory(&ExternalEffectUnit::make);
        auto* external = new QEBAudioChannel(u"Hosting", rig.mixer, 2);
        QEBChannel::setUnitFactory(factory);
        auto* source = new PositionSource;
        external->getProcessChannel()->setSource(source);
        external->setOutputBus(&rig.stereoOut.bus);
        external->handGainsToUnit(false);
        rig.root.flushPendingResumes();
        ExportRecordingProcessor processor;
        EXPECT_TRUE(rig.run(processor, 0.5, 0.8, false, false, external));
        EXPECT_TRUE(rig.wentRealTime);
        EXPECT_EQ(processor.orderFault(), "");
        EXPECT_EQ(processor.framesHandedOn(), static_cast<int64>(std::ceil(0.8 * kRate)) - 22050);
        ASSERT_EQ(ExportRig::alerts().size(), 1u);
        EXPECT_EQ(ExportRig::alerts()[0], std::u16string(QebExporter::kRealTimeNotice));
        // Real time leaves the other units running.
        EXPECT_TRUE(rig.other->getUnit()->isEnabled());
        driver.device.stop();
        rig.transport->setRefClock(nullptr);
        rig.root.setDriverHost(nullptr);
        rig.root.suspend();
        external->releaseRef();
        source->releaseRef();
        rig.root.resumeLater();
        rig.root.flushPendingResumes();
    }
    {
        SCOPED_TRACE("a driver that stopped");
        ExportRig rig;
        fakeNow.store(0);
        fakeStep.store(50);
        QebExporter::setMillisecondClock(&fakeClock);
        ExportRecordingProcessor processor;
        EXPECT_FALSE(rig.run(processor, 0.5, 0.8, true));
        fakeStep.store(5);
        EXPECT_EQ(processor.orderFault(), "");
        EXPECT_TRUE(processor.finishedAborted());
        ASSERT_EQ(ExportRig::alerts().size(), 1u);
        EXPECT_EQ(ExportRig::alerts()[0], std::u16string(QebExporter::kTimeoutAlert));
        EXPECT_FALSE(rig.mixer->isExportRunning());
    }
}

// The null device as a driver whose block after a start comes late: while
// `lateStarts` is above 0 every block's host time is `lateNs` later, so the
// block that takes the transport's start maps through host time past the
// pre-roll (a stalled driver thread). Starts taken are counted.
class LateStartDriver : public QebTestNullDriver
{
public:
    LateStartDriver(QebProcessRoot& root, int64 lateNs, int32 lateStarts)
        : QebTestNullDriver(root, root.getBlockSize(), true), lateNs(lateNs), lateStarts(lateStarts)
    {
    }
    void processBlock(std::int64_t hostTimeNs, std::int64_t samplePosition) override
    {
        QebProcessTimer& timer = QebProcessTimer::instance();
        const bool late = lateStarts.load() > 0;
        const bool wasRunning = timer.isRunning();
        QebTestNullDriver::processBlock(late ? hostTimeNs + lateNs : hostTimeNs, samplePosition);
        if (!wasRunning && timer.isRunning())
        {
            startsTaken.fetch_add(1);
            if (late) lateStarts.fetch_sub(1);
        }
    }
    const int64 lateNs;
    std::atomic<int32> lateStarts;
    std::atomic<int32> startsTaken{0};
};

// Real time, a first block after the start that comes after the pre-roll:
// nothing of the range was handed on, so the render starts again and writes
// the whole range; a start that is late every time fails the render.
TEST_F(QebExporterTest, RealTimeStartsAgainWhenTheFirstBlockPassedTheRangeStart)
{
    struct Case
    {
        const char* name;
        double lateSeconds;
        int32 lateStarts;
        bool succeeds;
    };
    // The start is anchored 0.2 s after the tick that carries it out, and
    // the null device names a block by its deadline, which lags the clock by
    // up to ten periods on a busy machine: a block 0.4 s late could still
    // map before the range start. 0.6 s puts it past it whatever the lag.
    const Case cases[] = {
        {"late into the range, once", 0.6, 1, true},
        {"late past the range's end, once", 1.0, 1, true},
        {"late at every start", 0.6, 1000, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportRig rig;
        LateStartDriver driver(rig.root, static_cast<int64>(c.lateSeconds * 1e9), c.lateStarts);
        rig.root.setDriverHost(&driver);
        rig.transport->setRefClock(&QebProcessTimer::instance());
        // Taken off on every way out of the case, before the rig goes.
        struct Detach
        {
            ExportRig& rig;
            LateStartDriver& driver;
            ~Detach()
            {
                driver.device.stop();
                rig.transport->setRefClock(nullptr);
                rig.root.setDriverHost(nullptr);
            }
        } detach{rig, driver};
        driver.device.start(&driver);
        ExportRecordingProcessor processor;
        EXPECT_EQ(rig.run(processor, 0.5, 0.8, true), c.succeeds);
        EXPECT_EQ(processor.orderFault(), "");
        EXPECT_TRUE(ExportRig::alerts().empty());
        if (c.succeeds)
        {
            EXPECT_EQ(driver.startsTaken.load(), 2);
            const int64 frames = static_cast<int64>(std::ceil(0.8 * kRate)) - 22050;
            ASSERT_EQ(processor.framesHandedOn(), frames);
            const std::vector<float> left = processor.channel(0);
            int64 wrong = 0;
            for (int64 i = 0; i < frames; ++i)
                wrong += left[static_cast<size_t>(i)] != signalAt(22050 + i, 0);
            EXPECT_EQ(wrong, 0);
        }
        else
        {
            EXPECT_EQ(driver.startsTaken.load(), QebExporter::kStartAttempts);
            EXPECT_EQ(processor.framesHandedOn(), 0);
        }
    }
}

// The feeder a render steps: what it was told, and what the graph and the
// transport were doing at each call.
class RecordingFeeder : public IQebRenderFeeder
{
public:
    struct Step
    {
        double seconds = 0.0;
        int64 nextBlock = 0;   // the root's position: where the next block starts
        int64 lastPlayed = 0;  // the latest block start the source played
    };
    RecordingFeeder(ExportRig& rig, ExportRecordingProcessor& processor) : rig(rig), processor(processor)
    {
        previous = QebExporter::getRenderFeeder();
        QebExporter::setRenderFeeder(this);
    }
    ~RecordingFeeder() { QebExporter::setRenderFeeder(previous); }
    void beginRender(double seconds) override
    {
        begins.push_back(seconds);
        runningAtBegin = rig.transport->getRequestedState() == TGTransport::kRequestPlay;
    }
    void feedTo(double seconds) override
    {
        steps.push_back({seconds, rig.root.getOfflinePosition(), rig.source->latest.load()});
    }
    void endRender() override
    {
        ++ends;
        runningAtEnd = rig.transport->getRequestedState() == TGTransport::kRequestPlay;
        finishedAtEnd = processor.finishCount();
    }

    ExportRig& rig;
    ExportRecordingProcessor& processor;
    IQebRenderFeeder* previous = nullptr;
    std::vector<double> begins;
    std::vector<Step> steps;
    int32 ends = 0;
    bool runningAtBegin = false;
    bool runningAtEnd = false;
    int32 finishedAtEnd = -1;
};

// Offline the render steps the feeder with its blocks: started at the
// pre-roll's start once the transport runs, stepped to the end of each block
// before that block is processed, and let go before the transport stops,
// also when the render is cancelled. In real time the feeder keeps its own
// pace and hears nothing.
TEST_F(QebExporterTest, AnOfflineRenderStepsTheFeederToEachBlocksEndBeforeTheBlock)
{
    {
        SCOPED_TRACE("a whole render");
        ExportRig rig;
        ExportRecordingProcessor processor;
        RecordingFeeder feeder(rig, processor);
        ASSERT_TRUE(rig.run(processor, 1.0, 2.0));
        const int32 block = rig.channel->getUnit()->getBlockSize();
        const int64 startSample = static_cast<int64>(0.8 * kRate + 0.5);
        const int64 endSample = static_cast<int64>(std::ceil(2.0 * kRate));
        ASSERT_EQ(feeder.begins.size(), 1u);
        EXPECT_NEAR(feeder.begins[0], 0.8, 1e-9);
        EXPECT_TRUE(feeder.runningAtBegin);
        ASSERT_EQ(static_cast<int64>(feeder.steps.size()), (endSample - startSample + block - 1) / block);
        for (size_t i = 0; i < feeder.steps.size(); ++i)
        {
            const RecordingFeeder::Step& step = feeder.steps[i];
            const int64 blockStart = startSample + static_cast<int64>(i) * block;
            EXPECT_EQ(step.nextBlock, blockStart) << "step " << i;
            EXPECT_NEAR(step.seconds, static_cast<double>(blockStart + block) / kRate, 1e-9) << "step " << i;
            // The block it feeds has not been processed yet.
            EXPECT_LT(step.lastPlayed, blockStart) << "step " << i;
        }
        EXPECT_EQ(feeder.ends, 1);
        EXPECT_TRUE(feeder.runningAtEnd);
        EXPECT_EQ(feeder.finishedAtEnd, 0) << "let go before the wind-down";
        EXPECT_EQ(processor.framesHandedOn(), 44100);
    }
    {
        SCOPED_TRACE("a cancelled render");
        ExportRig rig;
        WatchingHook hook;
        hook.cancelAt = 1;
        ExportRecordingProcessor processor;
        processor.setHook(&hook);
        RecordingFeeder feeder(rig, processor);
        EXPECT_FALSE(rig.run(processor, 1.0, 3.0));
        EXPECT_EQ(feeder.begins.size(), 1u);
        EXPECT_FALSE(feeder.steps.empty());
        EXPECT_EQ(feeder.ends, 1);
        EXPECT_TRUE(processor.finishedAborted());
    }
    {
        SCOPED_TRACE("real time");
        ExportRig rig;
        QebTestNullDriver driver(rig.root, rig.root.getBlockSize(), true);
        rig.root.setDriverHost(&driver);
        rig.transport->setRefClock(&QebProcessTimer::instance());
        driver.device.start(&driver);
        ExportRecordingProcessor processor;
        RecordingFeeder feeder(rig, processor);
        EXPECT_TRUE(rig.run(processor, 0.5, 0.8, true));
        EXPECT_TRUE(feeder.begins.empty());
        EXPECT_TRUE(feeder.steps.empty());
        EXPECT_EQ(feeder.ends, 0);
        driver.device.stop();
        rig.transport->setRefClock(nullptr);
        rig.root.setDriverHost(nullptr);
    }
}

} // namespace ExporterTesting

namespace ExporterTesting
{

std::atomic<int32> guiPasses{0};

// Without a hook of the processor's the renderer shows its own dialog, which
// lets the GUI breathe as it reports, and closes it.
TEST_F(QebExporterTest, WithoutAHookTheRendererShowsItsOwnDialog)
{
    ExportRig rig;
    const ExportRig::Snapshot before = rig.snapshot();
    guiPasses.store(0);
    const UProgressDialog::GuiPass previous = UProgressDialog::setGuiPass([](bool) { guiPasses.fetch_add(1); });
    ExportRecordingProcessor processor(2, u"Audio Mixdown", u"Mix.wav");
    EXPECT_TRUE(rig.run(processor, 1.0, 2.0));
    UProgressDialog::setGuiPass(previous);
    EXPECT_EQ(processor.orderFault(), "");
    EXPECT_EQ(processor.framesHandedOn(), 44100);
    EXPECT_GT(guiPasses.load(), 0);
    EXPECT_TRUE(rig.snapshot() == before);
}

} // namespace ExporterTesting

namespace ExporterTesting
{

// The mixdown's usual channel: an output channel made by the mixer, whose
// output is a device output bus. Its render carries what the channels
// routed into it send, although the device's outputs are off meanwhile.
TEST_F(QebExporterTest, AnOutputChannelRendersWhatItsChannelsSend)
{
    ExportRig rig;
    ASSERT_NE(rig.mixer->createOutputBus(u"Main Out", ASpeakerArrangement::kStereo, false), nullptr);
    rig.root.flushPendingResumes();
    QEBChannel* output = rig.mixer->channelOfKind(PMixerChannel::kOutput, 0);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(output->getOutputBus(), nullptr);
    EXPECT_EQ(output->getOutputBus()->getBusKind(), QebOpBus::kDriverOutput);
    // The mixer's own wiring only: the output channel's chain reads its bus
    // with the bus's speakers.
    rig.channel->setOutputBus(output->getInputBus());
    output->handGainsToUnit(false);
    rig.root.flushPendingResumes();
    QebOpBus* driverBus = output->getOutputBus();

    ExportRecordingProcessor processor;
    ASSERT_TRUE(rig.run(processor, 1.0, 1.5, false, false, output));
    EXPECT_EQ(processor.orderFault(), "");
    ASSERT_EQ(processor.framesHandedOn(), 22050);
    const std::vector<float> left = processor.channel(0);
    const std::vector<float> right = processor.channel(1);
    int32 wrong = 0;
    for (int64 i = 0; i < 22050; ++i)
        wrong += left[static_cast<size_t>(i)] != signalAt(44100 + i, 0) ||
                 right[static_cast<size_t>(i)] != signalAt(44100 + i, 1);
    EXPECT_EQ(wrong, 0);
    // Routed back to the device's bus.
    EXPECT_EQ(output->getOutputBus(), driverBus);
    rig.channel->setOutputBus(&rig.stereoOut.bus);
    rig.root.flushPendingResumes();
}

} // namespace ExporterTesting
