// Freezing a channel: the request to the application, the render into the
// freeze file in the "Freeze" folder (checked with soxi), the tail rules,
// the disk check, the controls a frozen channel
// disables, unfreezing and the file it deletes, a missing file at the state
// update, and the frozen channel's output against the live one, sample for
// sample through sox. Without sox the tests fail.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/export/qebchannelfreezeexporter.h"
#include "audio/export/qebopexportbus.h"
#include "audio/files/audiofile.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qebopeq.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "files/formats/formattesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/studio/pstudio.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestdeckguard.h"
#include "tessel/tests/audio/support/qebtestmemoryloader.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace FormatTesting;

namespace ChannelFreezeTesting
{

constexpr int32 kBlock = 512;
constexpr double kRate = 44100.0;

// Sample i of channel c at engine position p: a signal that differs at every
// position and on each side, so that a shifted or swapped frame shows.
float signalAt(int64 position, int32 channel)
{
    const double t = static_cast<double>(position) / kRate;
    return static_cast<float>(0.4 * std::sin(2.0 * 3.14159265358979 * (440.0 + 110.0 * channel) * t) +
                              0.1 * std::sin(0.37 * static_cast<double>(position % 977)));
}

// A stereo source playing signalAt at the root's position.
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
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
            if (float* target = outputBufferAt(0, c); target && (!root || target != root->getDiscardBuffer()))
                for (int32 i = 0; i < blockSize; ++i)
                    target[i] = signalAt(position + i, c);
        return true;
    }
};

// A unit holding the bus the channel plays into; it keeps the frames of
// [from, from + frames) of the engine positions it mixes.
class CaptureUnit : public QebProcessUnit
{
public:
    CaptureUnit() : QebProcessUnit(u"capture"), bus(u"capture bus")
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        bus.setArrangement(input, output);
        addChild(&bus);
    }
    ~CaptureUnit() override { removeAllChildren(); }

    void capture(int64 first, int64 frames)
    {
        from = first;
        for (auto& side : sides)
            side.assign(static_cast<size_t>(frames), -9.0f);
    }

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
        const bool mixed = bus.process();
        const int64 position = getRoot() ? getRoot()->getCurrentPosition() : 0;
        for (int32 c = 0; c < 2; ++c)
        {
            const float* source = bus.outputBufferAt(0, c);
            auto& side = sides[static_cast<size_t>(c)];
            for (int32 i = 0; i < getBlockSize(); ++i)
            {
                const int64 at = position + i - from;
                if (at >= 0 && at < static_cast<int64>(side.size()))
                    side[static_cast<size_t>(at)] = mixed && source ? source[i] : 0.0f;
            }
        }
        return true;
    }

    QebOpBus bus;
    int64 from = 0;
    std::vector<float> sides[2];
};

// The application's side of the freeze-parameter request.
class FreezeApplication : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage(QEBChannel::kFreezeParamsMessage)) return false;
        ++requests;
        device = message.getObject("Device");
        if (!answer) return false;
        if (!pathText.empty())
        {
            auto* path = new FNPath(FNPath::fromNative(pathText, FPath::kFolder));
            message.setObject("Path", path, 1);
        }
        message.setFloat("Start", start);
        message.setFloat("End", end);
        if (maxEnd >= 0.0) message.setFloat("MaxEnd", maxEnd);
        return true;
    }

    bool answer = true;
    std::string pathText;
    double start = 0.0;
    double end = 0.0;
    // The project's end; negative: not answered.
    double maxEnd = -1.0;
    int32 requests = 0;
    CmObject* device = nullptr;
};

// A 32-bit float WAV file of the two sides.
void writeWav(const std::string& path, const std::vector<float> (&sides)[2])
{
    Bytes body;
    for (size_t i = 0; i < sides[0].size(); ++i)
        for (const auto& side : sides)
            body.f32(side[i]);
    Bytes format;
    format.u16(3).u16(2).u32(static_cast<uint32>(kRate)).u32(static_cast<uint32>(kRate) * 8).u16(8).u16(32);
    Bytes riff;
    riff.id("WAVE").chunk("fmt ", format).chunk("data", body);
    Bytes file;
    file.chunk("RIFF", riff);
    std::ofstream(path, std::ios::binary) << file.str();
}

std::string soxi(const char* option, const std::string& path, const std::string& folder)
{
    const RunResult result = run({"/usr/bin/soxi", option, path}, folder);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string text = result.out;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// One stereo audio channel on a root of its own, its source playing
// signalAt, its output into the capture unit; a mixer for the warnings and
// the application answering the freeze request.
class FreezeRig
{
public:
    FreezeRig() : units(root)
    {
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        // The disk holds whatever the freezes need unless a test says otherwise.
        previousFreeSpace = QebFreezeExporter::setFreeSpaceQuery(
            [this](FPath*, uint64& free)
            {
                free = freeBytes;
                return true;
            });
        transport = new TGTransport;
        transport->startClock();
        previousApplication = UController::instance().getApplication();
        UController::instance().setApplication(&application);
        previousPresenter = UAlert::setPresenter(
            [](const FAlertRequest& request) -> int32
            {
                alerts().emplace_back(request.text ? request.text : u"");
                return alertAnswer();
            });
        alerts().clear();
        alertAnswer() = 1;
        previousMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        root.suspend();
        root.setBlockSize(kBlock, QebProcessRoot::computeSliceSize(kBlock, root.getSampleRate()));
        root.addChild(&capture);
        channel = new QEBAudioChannel(u"Audio 1", nullptr, 2);
        source = new PositionSource;
        channel->getProcessChannel()->setSource(source);
        channel->setOutputBus(&capture.bus);
        channel->handGainsToUnit(false);
        root.resumeLater();
        root.prepare();
        root.flushPendingResumes();
        root.resume();
    }
    ~FreezeRig()
    {
        root.suspend();
        channel->releaseRef();
        source->releaseRef();
        root.removeChild(&capture);
        QEBMixerDevice::setInstance(previousMixer);
        mixer->releaseRef();
        root.resumeLater();
        root.flushPendingResumes();
        UAlert::setPresenter(previousPresenter);
        UController::instance().setApplication(previousApplication);
        transport->stopClock();
        transport->releaseRef();
        QebProcessTimer::instance().reset();
        QebFreezeExporter::setFreeSpaceQuery(previousFreeSpace);
        if (ownFiles) ownFiles->releaseRef();
    }

    static std::vector<std::u16string>& alerts()
    {
        static std::vector<std::u16string> texts;
        return texts;
    }
    // The button every alert is answered with.
    static int32& alertAnswer()
    {
        static int32 answer = 1;
        return answer;
    }

    // The folder the "Freeze" folder lies in, and the range.
    void answerWith(const std::string& path, double start, double end)
    {
        application.pathText = path;
        application.start = start;
        application.end = end;
    }

    // Renders [from, from + frames) offline into the capture; a frozen
    // channel's player is filled for each block, as the preload thread would.
    void renderOutput(int64 from, int64 frames)
    {
        capture.capture(from, frames);
        root.flushPendingResumes();
        root.setDisabled(true);
        root.flushPendingResumes();
        root.reset();
        root.setOfflinePosition(from);
        while (root.getOfflinePosition() < from + frames)
        {
            if (QebOpFreezePlayer* player = channel->getFreezePlayer())
                player->fillFresh(root.getOfflinePosition(), root.getOfflinePosition() + kBlock);
            root.processOffline();
        }
        root.setDisabled(false);
        root.flushPendingResumes();
    }

    // Where a channel's freeze file goes when the answer names the rig's folder.
    std::string frozenFile(const char* name = "Audio 1")
    {
        return folder.at(std::string("Freeze/") + name + ".wav");
    }
    // The files the "Freeze" folder holds.
    std::vector<std::string> freezeFolderFiles()
    {
        std::vector<std::string> names;
        if (std::filesystem::exists(folder.at("Freeze")))
            for (const auto& entry : std::filesystem::directory_iterator(folder.at("Freeze")))
                names.push_back(entry.path().filename().string());
        return names;
    }

    QuivraTesting::TempFolder folder{"channelfreeze"};
    FNFileSystem* ownFiles = nullptr;
    QebFreezeExporter::FreeSpaceQuery previousFreeSpace;
    uint64 freeBytes = uint64(1) << 40;
    TGTransport* transport = nullptr;
    QebProcessRoot root;
    QebTestChannelUnits units;
    FreezeApplication application;
    CmObject* previousApplication = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    QEBMixerDevice* mixer = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
    CaptureUnit capture;
    QEBAudioChannel* channel = nullptr;
    PositionSource* source = nullptr;
};

class QebChannelFreezeTest : public ::testing::Test
{
protected:
    // The standard panner and the plug-in classes of the start-up records.
    static void SetUpTestSuite() { FInitializer::runAll(); }
};

} // namespace ChannelFreezeTesting

using namespace ChannelFreezeTesting;

TEST_F(QebChannelFreezeTest, TheRenderCoversTheRangeAndTheTail)
{
    ASSERT_TRUE(haveTool("/usr/bin/soxi", "sox"));
    // The source stays loud: every tail runs to its limit, and the file
    // ends exactly there.
    struct Case
    {
        const char* name;
        double start;
        double end;
        double maxTail;
        double projectEnd;
        double fileEnd;
    } cases[] = {
        {"the project's end", 10.0, 20.0, -1.0, 26.0, 26.0},
        {"a tail in whole seconds", 1.0, 2.0, 2.7, -1.0, 4.0},
        {"the project's end before the caller's tail", 1.0, 2.0, 5.0, 3.5, 3.5},
        {"no tail", 1.0, 1.5, 0.0, 30.0, 1.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FreezeRig rig;
        const std::string path = rig.frozenFile();
        rig.answerWith(rig.folder.path, c.start, c.end);
        rig.application.maxEnd = c.projectEnd;
        EXPECT_TRUE(rig.channel->freeze(true, c.maxTail));
        EXPECT_EQ(rig.application.requests, 1);
        EXPECT_EQ(rig.application.device, rig.channel);
        ASSERT_TRUE(rig.channel->isFrozen());
        EXPECT_EQ(rig.channel->getParameterByTag(QEBChannel::kFreezeTag)->getValue(), 1);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(soxi("-c", path, rig.folder.at("")), "2");
        EXPECT_EQ(soxi("-r", path, rig.folder.at("")), "44100");
        EXPECT_EQ(soxi("-s", path, rig.folder.at("")), std::to_string(std::llround(c.fileEnd * kRate)));
        EXPECT_EQ(soxi("-e", path, rig.folder.at("")), "Floating Point PCM");

        // The file holds the signal at the freeze point, at its own time.
        auto* file = new AudioFile(rig.channel->getFreezePlayer()->getFilePath());
        std::vector<float> frames(2 * 64);
        {
            AudioAccessor reader(file, AudioCoding::kRead, 1);
            reader.setSampleSize(32);
            reader.setSampleFormat(AudioCoding::kFloat);
            reader.setPosition(std::llround(c.start * kRate) + 1000);
            ASSERT_EQ(reader.readFrames(64, frames.data()), 64);
        }
        // The file starts at project time 0: silence up to the range.
        std::vector<float> lead(2 * 64, -1.0f);
        {
            AudioAccessor reader(file, AudioCoding::kRead, 1);
            reader.setSampleSize(32);
            reader.setSampleFormat(AudioCoding::kFloat);
            reader.setPosition(std::llround(c.start * kRate) - 64);
            ASSERT_EQ(reader.readFrames(64, lead.data()), 64);
        }
        for (float sample : lead)
            ASSERT_EQ(sample, 0.0f);
        file->releaseRef();
        const int64 at = std::llround(c.start * kRate) + 1000;
        for (int32 f = 0; f < 64; ++f)
            for (int32 side = 0; side < 2; ++side)
                ASSERT_FLOAT_EQ(frames[static_cast<size_t>(2 * f + side)], signalAt(at + f, side))
                    << "frame " << f << " side " << side;

        // A second freeze renders nothing and asks nothing.
        const auto written = std::filesystem::last_write_time(path);
        EXPECT_TRUE(rig.channel->freeze(true, c.maxTail));
        EXPECT_EQ(rig.application.requests, 1);
        EXPECT_EQ(std::filesystem::last_write_time(path), written);
    }
}

TEST_F(QebChannelFreezeTest, TheFreezeMessageTurnsTheFreezeOverWithItsTail)
{
    ASSERT_TRUE(haveTool("/usr/bin/soxi", "sox"));
    FreezeRig rig;
    const std::string path = rig.frozenFile();
    rig.answerWith(rig.folder.path, 0.5, 1.0);
    FMessage freezeIt("FreezeChannel");
    freezeIt.setFloat("maxTail", 1.0);
    EXPECT_TRUE(rig.channel->notify(freezeIt));
    ASSERT_TRUE(rig.channel->isFrozen());
    EXPECT_EQ(rig.channel->getParameterByTag(QEBChannel::kFreezeTag)->getValue(), 1);
    EXPECT_EQ(soxi("-s", path, rig.folder.at("")), std::to_string(std::llround(2.0 * kRate)));

    // The same message unfreezes, and the file goes.
    FMessage again("FreezeChannel");
    EXPECT_TRUE(rig.channel->notify(again));
    EXPECT_FALSE(rig.channel->isFrozen());
    EXPECT_EQ(rig.channel->getParameterByTag(QEBChannel::kFreezeTag)->getValue(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(QebChannelFreezeTest, AnAudioTrackFreezesWhatItsLoaderPlays)
{
    FreezeRig rig;
    // A mixer's audio-track channel: its track plays from the time buffer
    // that the read-ahead fills, which nothing does unless the render asks.
    auto* track = static_cast<QEBAudioChannel*>(rig.mixer->createChannel(nullptr, PMixerChannel::kDisk));
    ASSERT_NE(track, nullptr);
    QebTestMemoryLoader loader(2, static_cast<int64>(3 * kRate));
    track->setPlaybackLoader(&loader);
    track->setOutputBus(&rig.capture.bus);
    rig.root.flushPendingResumes();
    rig.answerWith(rig.folder.path, 1.0, 1.5);
    ASSERT_TRUE(track->freeze(true, 0.0));

    auto* file = new AudioFile(track->getFreezePlayer()->getFilePath());
    const auto frames = static_cast<int32>(1.5 * kRate);
    std::vector<float> read(2 * static_cast<size_t>(frames));
    {
        AudioAccessor reader(file, AudioCoding::kRead, 1);
        reader.setSampleSize(32);
        reader.setSampleFormat(AudioCoding::kFloat);
        ASSERT_EQ(reader.readFrames(frames, read.data()), frames);
    }
    file->releaseRef();
    const auto from = static_cast<int64>(kRate);
    // Silence in front of the range, the track's material inside it.
    for (int64 f = 0; f < frames; f += 101)
        for (int32 side = 0; side < 2; ++side)
            ASSERT_FLOAT_EQ(read[static_cast<size_t>(2 * f + side)],
                            f < from ? 0.0f : QebTestMemoryLoader::valueAt(side, f))
                << "frame " << f << " side " << side;
    track->freeze(false, 0.0);
    track->setPlaybackLoader(nullptr);
}

TEST_F(QebChannelFreezeTest, AFreezeWithoutAFullAnswerStaysUnfrozen)
{
    struct Case
    {
        const char* name;
        bool answer;
        bool withPath;
        double start;
        double end;
    } cases[] = {
        {"no answer", false, true, 1.0, 2.0},
        {"no path", true, false, 1.0, 2.0},
        {"an empty range", true, true, 2.0, 2.0},
        {"a reversed range", true, true, 3.0, 2.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FreezeRig rig;
        const std::string path = rig.frozenFile();
        rig.answerWith(c.withPath ? rig.folder.path : std::string(), c.start, c.end);
        rig.application.answer = c.answer;
        EXPECT_FALSE(rig.channel->freeze(true, -1.0));
        EXPECT_FALSE(rig.channel->isFrozen());
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(rig.channel->getInputGain().isEnabled());
        EXPECT_TRUE(FreezeRig::alerts().empty());
    }
    // Unfreezing a channel that is not frozen does nothing.
    FreezeRig rig;
    EXPECT_FALSE(rig.channel->freeze(false, -1.0));
    EXPECT_EQ(rig.application.requests, 0);
}

TEST_F(QebChannelFreezeTest, AFailedRenderLeavesTheChannelUnfrozenAndSaysSo)
{
    FreezeRig rig;
    // The "Freeze" folder's place is a file: the freeze file cannot be made.
    std::filesystem::create_directories(rig.folder.at("project"));
    std::ofstream(rig.folder.at("project/Freeze")) << "not a folder";
    rig.answerWith(rig.folder.at("project"), 0.5, 1.0);
    EXPECT_FALSE(rig.channel->freeze(true, 0.0));
    EXPECT_FALSE(rig.channel->isFrozen());
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.folder.at("project/Freeze")));
    ASSERT_EQ(FreezeRig::alerts().size(), 1u);
    EXPECT_EQ(FreezeRig::alerts()[0].rfind(u"Could not create the freeze file.", 0), 0u);
    EXPECT_TRUE(rig.channel->getInputGain().isEnabled());
    // The channel plays live again: the exporter has left the chain.
    rig.renderOutput(44100, 4096);
    EXPECT_NE(rig.capture.sides[0][2000], 0.0f);
}

TEST_F(QebChannelFreezeTest, AFrozenChannelDisablesWhatWouldChangeTheFrozenSignal)
{
    FreezeRig rig;
    QEBChannel& channel = *rig.channel;
    // The strip's record switch of an audio channel is its own.
    UValue* record = channel.findValueByPath("recordEnable");
    ASSERT_NE(record, nullptr);
    record->setValue(1);
    channel.getMonitorValue().setValue(1);
    rig.answerWith(rig.folder.path, 0.5, 1.0);
    ASSERT_TRUE(channel.freeze(true, 0.0));

    EXPECT_EQ(record->getValue(), 0);
    EXPECT_EQ(channel.getMonitorValue().getValue(), 0);
    UValue* const disabled[] = {
        record,
        &channel.getMonitorValue(),
        &channel.getInputGain(),
        &channel.getInputPhase(),
        &channel.getInputBusValue(),
        &channel.getEditInsert(),
        &channel.getInserts()->getRackValue(ASlotFolder::kResetTag),
        channel.getInserts()->slotAt(0)->getParameterByTag(APluginSlot::kEffectTypeTag)};
    for (UValue* value : disabled)
    {
        ASSERT_NE(value, nullptr);
        EXPECT_FALSE(value->isEnabled()) << "tag " << value->getTag();
    }
    EXPECT_TRUE(channel.getVolume().isEnabled());
    EXPECT_TRUE(channel.getNodeFlags() & PDeviceNode::kFreezeLock);

    // The switch unfreezes through the channel's own reaction.
    channel.getParameterByTag(QEBChannel::kFreezeTag)->setValue(0);
    EXPECT_FALSE(channel.isFrozen());
    for (UValue* value : disabled)
        EXPECT_TRUE(value->isEnabled()) << "tag " << value->getTag();
    EXPECT_FALSE(channel.getNodeFlags() & PDeviceNode::kFreezeLock);
}

TEST_F(QebChannelFreezeTest, UnfreezingDeletesTheFileEvenWhenTheFilesWereKept)
{
    for (bool kept : {false, true})
    {
        SCOPED_TRACE(kept ? "kept before" : "not kept");
        FreezeRig rig;
        const std::string path = rig.frozenFile();
        rig.answerWith(rig.folder.path, 0.5, 1.0);
        ASSERT_TRUE(rig.channel->freeze(true, 0.0));
        CmArray files;
        EXPECT_TRUE(rig.channel->collectFreezeFile(&files));
        EXPECT_EQ(files.count(), 1);
        if (kept) rig.channel->setKeepFreezeFiles(true);
        EXPECT_FALSE(rig.channel->freeze(false, 0.0));
        EXPECT_FALSE(rig.channel->isFrozen());
        EXPECT_EQ(rig.channel->getFreezePlayer(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(rig.channel->getInputGain().isEnabled());
    }
    // A frozen channel that goes away (the project closes) keeps its file.
    std::string path;
    {
        FreezeRig rig;
        path = rig.frozenFile();
        rig.answerWith(rig.folder.path, 0.5, 1.0);
        ASSERT_TRUE(rig.channel->freeze(true, 0.0));
        rig.root.suspend();
        rig.channel->releaseRef();
        rig.channel = new QEBAudioChannel(u"Audio 2", nullptr, 2);
        rig.root.resumeLater();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST_F(QebChannelFreezeTest, AMissingFreezeFileUnfreezesAtTheStateUpdateWithAWarning)
{
    FreezeRig rig;
    const std::string path = rig.frozenFile();
    rig.answerWith(rig.folder.path, 0.5, 1.0);
    ASSERT_TRUE(rig.channel->freeze(true, 0.0));
    // The file is there: the state update keeps the freeze.
    FMessage update("UpdateState");
    rig.channel->notify(update);
    EXPECT_TRUE(rig.channel->isFrozen());
    EXPECT_EQ(rig.mixer->countWarnings(), 0);

    // The stored channel comes back with its player; its file has gone.
    FAttributes stored;
    ASSERT_TRUE(rig.channel->storeAttributes(stored));
    ASSERT_NE(stored.getSubAttributes("ChannelFreezePlayer"), nullptr);
    rig.root.suspend();
    auto* loaded = new QEBAudioChannel(u"Audio 1", nullptr, 2);
    rig.root.resumeLater();
    ASSERT_TRUE(loaded->restoreAttributes(stored));
    ASSERT_TRUE(loaded->isFrozen());
    std::filesystem::remove(path);
    loaded->releaseFreezeCache();
    rig.application.pathText = rig.folder.at("elsewhere");
    loaded->notify(update);
    EXPECT_FALSE(loaded->isFrozen());
    EXPECT_TRUE(loaded->getInputGain().isEnabled());
    ASSERT_EQ(rig.mixer->countWarnings(), 1);
    EXPECT_EQ(
        std::u16string(rig.mixer->getWarning(0)),
        u"The cache file for frozen channel \"Audio 1\" could not be found. The channel will be unfrozen.");
    rig.root.suspend();
    loaded->releaseRef();
    rig.root.resumeLater();
}

TEST_F(QebChannelFreezeTest, AMovedFreezeFileIsFoundInTheFolderTheApplicationNames)
{
    FreezeRig rig;
    const std::string path = rig.frozenFile();
    rig.answerWith(rig.folder.path, 0.5, 1.0);
    ASSERT_TRUE(rig.channel->freeze(true, 0.0));
    rig.channel->releaseFreezeCache();
    std::filesystem::create_directories(rig.folder.at("moved/Freeze"));
    std::filesystem::rename(path, rig.folder.at("moved/Freeze/Audio 1.wav"));
    rig.application.pathText = rig.folder.at("moved");
    EXPECT_TRUE(rig.channel->checkFreezeFile());
    EXPECT_TRUE(rig.channel->isFrozen());
    EXPECT_EQ(rig.mixer->countWarnings(), 0);
}

TEST_F(QebChannelFreezeTest, TheFrozenChannelSoundsAsTheLiveOneSampleForSample)
{
    ASSERT_TRUE(haveTool("/usr/bin/sox", "sox"));
    plugintesting::InstalledPlugin gain("QvGain");
    FreezeRig rig;
    QEBChannel& channel = *rig.channel;
    // A pre-fader insert at half gain, which the freeze must hold, and a
    // fader and pan behind the freeze point, which stay live.
    auto* slot = static_cast<APluginSlot*>(channel.getInserts()->slotAt(0));
    ASSERT_NE(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    UValue* insertGain = slot->getDevice() ? slot->getDevice()->getParameterByTag(4201) : nullptr;
    ASSERT_NE(insertGain, nullptr);
    insertGain->setNormalizedValue(0.5f, true);
    channel.getVolume().setGain(0.7f);
    channel.handGainsToUnit(false);

    const int64 from = static_cast<int64>(kRate);
    const int64 frames = static_cast<int64>(kRate) / 2;
    // The live output, twice: the insert's parameter and the gains have
    // settled by the second pass.
    rig.renderOutput(from, frames);
    rig.renderOutput(from, frames);
    const std::string live = rig.folder.at("live.wav");
    writeWav(live, rig.capture.sides);
    const std::vector<float> liveLeft = rig.capture.sides[0];

    rig.answerWith(rig.folder.path, 1.0, 1.5);
    ASSERT_TRUE(channel.freeze(true, 0.0));
    EXPECT_EQ(slot->getParameterByTag(APluginSlot::kOnTag)->getValue(), 0)
        << "a frozen insert is switched off";
    rig.renderOutput(from, frames);
    const std::string frozen = rig.folder.at("frozen.wav");
    writeWav(frozen, rig.capture.sides);

    // Not silence, and not the source unprocessed.
    ASSERT_GT(std::fabs(liveLeft[10000]), 0.0f);
    EXPECT_NEAR(liveLeft[10000], signalAt(from + 10000, 0) * 0.5f * 0.7f, 1e-3f);

    // sox: the difference of the two renders is silence, sample for sample.
    const RunResult difference =
        run({"/usr/bin/sox", "-m", "-v", "1", live, "-v", "-1", frozen, "-n", "stat"}, rig.folder.at(""));
    ASSERT_EQ(difference.status, 0) << difference.err;
    const std::string text = difference.err + difference.out;
    for (const char* line : {"Maximum amplitude:", "Minimum amplitude:"})
    {
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(std::atof(text.c_str() + at + std::strlen(line)), 0.0) << line << "\n" << text;
    }
    // And the frozen render is not silence either.
    const RunResult levels = run({"/usr/bin/sox", frozen, "-n", "stat"}, rig.folder.at(""));
    const std::string stats = levels.err + levels.out;
    const size_t rms = stats.find("RMS     amplitude:");
    ASSERT_NE(rms, std::string::npos) << stats;
    EXPECT_GT(std::atof(stats.c_str() + rms + std::strlen("RMS     amplitude:")), 0.05);
}

namespace ChannelFreezeTesting
{

// signalAt up to `loudUntil` (a position), then a constant `after`.
class GatedSource : public PositionSource
{
public:
    GatedSource(int64 loudUntil, float after) : loudUntil(loudUntil), after(after) {}
    bool process() QUIVRA_NONBLOCKING override
    {
        const int64 position = root ? root->getCurrentPosition() : 0;
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
            if (float* target = outputBufferAt(0, c); target && (!root || target != root->getDiscardBuffer()))
                for (int32 i = 0; i < blockSize; ++i)
                    target[i] = position + i < loudUntil ? signalAt(position + i, c) : after;
        return true;
    }

private:
    int64 loudUntil;
    float after;
};

// A second stereo channel of the rig with a gated source; gone with the scope.
class ExtraChannel
{
public:
    ExtraChannel(FreezeRig& rig, const char16* name, int64 loudUntil, float after) : rig(rig)
    {
        rig.root.suspend();
        channel = new QEBAudioChannel(name, nullptr, 2);
        source = new GatedSource(loudUntil, after);
        channel->getProcessChannel()->setSource(source);
        channel->setOutputBus(&rig.capture.bus);
        channel->handGainsToUnit(false);
        rig.root.resumeLater();
        rig.root.flushPendingResumes();
    }
    ~ExtraChannel()
    {
        rig.root.suspend();
        channel->releaseRef();
        source->releaseRef();
        rig.root.resumeLater();
        rig.root.flushPendingResumes();
    }
    ExtraChannel(const ExtraChannel&) = delete;
    ExtraChannel& operator=(const ExtraChannel&) = delete;

    FreezeRig& rig;
    QEBAudioChannel* channel = nullptr;
    GatedSource* source = nullptr;
};

// The rig's channel plays a gated source instead of its own.
void gateRigSource(FreezeRig& rig, int64 loudUntil, float after)
{
    rig.root.suspend();
    auto* gated = new GatedSource(loudUntil, after);
    rig.channel->getProcessChannel()->setSource(gated);
    rig.source->releaseRef();
    rig.source = gated;
    rig.root.resumeLater();
    rig.root.flushPendingResumes();
}

int64 framesOfFile(const std::string& path)
{
    auto* target = new FNPath(FNPath::fromNative(path, FPath::kFile));
    auto* file = new AudioFile(target);
    target->releaseRef();
    const int64 frames = file->isValid() ? file->getFrameCount() : -1;
    file->releaseRef();
    return frames;
}

// How far past the silence the render may run: the writer's ring.
const int64 kWriterLag = static_cast<int64>(QebOpExportBus::kRingSeconds * kRate);

} // namespace ChannelFreezeTesting

TEST_F(QebChannelFreezeTest, TheTailEndsAfterTenSecondsOfSilenceOrAtItsLimit)
{
    const auto second = static_cast<int64>(kRate);
    const int64 rangeEnd = second;
    struct Case
    {
        const char* name;
        int64 loudUntil;
        float after;
        double projectEnd;
        // The exact end, or the earliest end when `exact` is false.
        int64 fileEnd;
        bool exact;
    } cases[] = {
        {"silence after the range", rangeEnd, 0.0f, -1.0, rangeEnd + 10 * second, false},
        {"just below the threshold", rangeEnd, 5.9e-8f, -1.0, rangeEnd + 10 * second, false},
        {"sound three seconds into the tail", rangeEnd + 3 * second, 0.0f, -1.0, rangeEnd + 13 * second,
         false},
        {"the threshold, up to the project's end", rangeEnd, 6e-8f, 4.0, 4 * second, true},
        {"the threshold, without a limit", rangeEnd, 6e-8f, -1.0, rangeEnd + 120 * second, true},
        {"sound past the project's end", rangeEnd + 30 * second, 0.0f, 12.5, 12 * second + second / 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FreezeRig rig;
        gateRigSource(rig, c.loudUntil, c.after);
        rig.answerWith(rig.folder.path, 0.5, 1.0);
        rig.application.maxEnd = c.projectEnd;
        ASSERT_TRUE(rig.channel->freeze(true, -1.0));
        const int64 frames = framesOfFile(rig.frozenFile());
        if (c.exact)
            EXPECT_EQ(frames, c.fileEnd);
        else
        {
            EXPECT_GE(frames, c.fileEnd);
            EXPECT_LE(frames, c.fileEnd + kWriterLag);
        }
    }
}

TEST_F(QebChannelFreezeTest, SeveralChannelsRenderUntilAllAreSilentAndKeepFilesOfTheirOwn)
{
    FreezeRig rig;
    const auto second = static_cast<int64>(kRate);
    gateRigSource(rig, second, 0.0f);
    // Named as the rig's channel, and loud for four seconds after the range.
    ExtraChannel other(rig, u"Audio 1", 5 * second, 0.0f);
    CmLinkedList list;
    list.append(rig.channel);
    list.append(other.channel);
    auto* folder = new FNPath(FNPath::fromNative(rig.folder.path, FPath::kFolder));
    {
        QebChannelFreezeExporter exporter(folder, list);
        Veltraxon::String caption;
        Veltraxon::String text;
        exporter.getProgressText(caption, text);
        caption.toWideString();
        text.toWideString();
        EXPECT_EQ(std::u16string(caption.text16()), u"Freeze Channel");
        EXPECT_EQ(std::u16string(text.text16()), u"Audio 1, Audio 1");
        ASSERT_TRUE(exporter.freeze(0.5, 0.5, -1.0, false));
        EXPECT_EQ(exporter.getRangeFrames(), second);
        EXPECT_EQ(exporter.getSilenceFrames(), 10 * second);
        EXPECT_EQ(exporter.getMaxTailFrames(), -1);
    }
    folder->releaseRef();
    rig.root.flushPendingResumes();
    std::vector<std::string> files = rig.freezeFolderFiles();
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files, (std::vector<std::string>{"Audio 1 1.wav", "Audio 1.wav"}));
    // Both run on until the later one has been silent for ten seconds.
    for (const std::string& name : files)
    {
        SCOPED_TRACE(name);
        const int64 frames = framesOfFile(rig.folder.at("Freeze/" + name));
        EXPECT_GE(frames, 15 * second);
        EXPECT_LE(frames, 15 * second + kWriterLag);
    }
    // Each channel plays its own file.
    ASSERT_NE(rig.channel->getFreezePlayer(), nullptr);
    ASSERT_NE(other.channel->getFreezePlayer(), nullptr);
    EXPECT_FALSE(rig.channel->getFreezePlayer()->getFilePath()->isEqual(
        other.channel->getFreezePlayer()->getFilePath()));
    rig.channel->freeze(false, 0.0);
}

TEST_F(QebChannelFreezeTest, TheDiskCheckCountsTheWholeFileSilenceIncluded)
{
    // From 10 s: the render ends 120 s after the range, and the file holds
    // the ten seconds before the range as well.
    const auto endSample = static_cast<int64>((10.5 + 120.0) * kRate);
    const uint64 needed = 2u * static_cast<uint64>(endSample) * 4u + 1000u;
    struct Case
    {
        const char* name;
        uint64 free;
        bool frozen;
    } cases[] = {
        {"one byte short", needed - 1, false},
        {"just enough", needed, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FreezeRig rig;
        gateRigSource(rig, static_cast<int64>(10.5 * kRate), 0.0f);
        rig.freeBytes = c.free;
        rig.answerWith(rig.folder.path, 10.0, 10.5);
        EXPECT_EQ(rig.channel->freeze(true, -1.0), c.frozen);
        EXPECT_EQ(rig.channel->isFrozen(), c.frozen);
        if (c.frozen)
        {
            EXPECT_TRUE(FreezeRig::alerts().empty());
            EXPECT_EQ(rig.freezeFolderFiles(), std::vector<std::string>{"Audio 1.wav"});
            continue;
        }
        ASSERT_EQ(FreezeRig::alerts().size(), 1u);
        EXPECT_EQ(FreezeRig::alerts()[0], u"There is not enough disk space for this operation!");
        EXPECT_TRUE(rig.freezeFolderFiles().empty()) << "no file is made";
        EXPECT_TRUE(rig.channel->getInputGain().isEnabled());
        // The tap has left the chain: the channel plays live.
        rig.renderOutput(44100, 4096);
        EXPECT_NE(rig.capture.sides[0][2000], 0.0f);
    }
}

namespace ChannelFreezeTesting
{

// A channel unit whose last insert comes after the fader, and so after the
// freeze point (the program's kinds keep every insert before it); the
// external variant hosts an external effect, so a freeze must go real time.
template <bool external>
class LaterInsertUnit : public QebProcessChannel
{
public:
    using QebProcessChannel::QebProcessChannel;
    bool hasExternalEffect() const override { return external; }

    static QebProcessUnit* make(QEBChannel& channel, const QebChannelDescription& description)
    {
        // Read by the unit as it is made.
        channel.getInserts()->setPreFaderCount(channel.getInserts()->countSlots() - 1);
        auto* unit =
            new LaterInsertUnit(&channel, channel.getInserts(), channel.getSends(), channel.getEQOperator(),
                                channel.getPannerOperator(), description.listenPoint,
                                description.recorderPoint, channel.getOutputs(), channel.getFoldbacks());
        if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(unit);
        unit->setEQPosition(description.eqPosition);
        return unit;
    }
};

// A gated source that, while the engine renders it, notes an insert's "on"
// value and can cancel the render at a position.
class WatchingSource : public GatedSource
{
public:
    using GatedSource::GatedSource;
    bool process() QUIVRA_NONBLOCKING override
    {
        const int64 position = root ? root->getCurrentPosition() : 0;
        if (watched && watched->getValue() != 0) sawOn = true;
        if (cancelFlag && position >= cancelAt) *cancelFlag = true;
        return GatedSource::process();
    }

    UValue* watched = nullptr;
    bool sawOn = false;
    bool* cancelFlag = nullptr;
    int64 cancelAt = 0;
};

WatchingSource* watchRigSource(FreezeRig& rig, int64 loudUntil)
{
    rig.root.suspend();
    auto* watching = new WatchingSource(loudUntil, 0.0f);
    rig.channel->getProcessChannel()->setSource(watching);
    rig.source->releaseRef();
    rig.source = watching;
    rig.root.resumeLater();
    rig.root.flushPendingResumes();
    return watching;
}

} // namespace ChannelFreezeTesting

TEST_F(QebChannelFreezeTest, InsertsAfterTheFreezePointAreOffWhileTheFreezeRuns)
{
    plugintesting::InstalledPlugin gain("QvGain");
    FreezeRig rig;
    // The rig's own channel has every insert before its freeze point.
    EXPECT_EQ(rig.channel->getProcessChannel()->getFreezePosition() + 1,
              rig.channel->getInserts()->countSlots());
    QEBChannel::UnitFactory factory = QEBChannel::getUnitFactory();
    QEBChannel::setUnitFactory(&LaterInsertUnit<false>::make);
    ExtraChannel later(rig, u"Later", 0, 0.0f);
    QEBChannel::setUnitFactory(factory);
    QebProcessChannel* unit = later.channel->getProcessChannel();
    ASlotFolder* inserts = later.channel->getInserts();
    const int32 after = unit->getFreezePosition() + 1;
    ASSERT_EQ(after, inserts->countSlots() - 1);
    auto* slot = static_cast<APluginSlot*>(inserts->slotAt(after));
    ASSERT_NE(slot->loadPlugin(gain.component(), true, false, false), nullptr);
    UValue* on = slot->getParameterByTag(APluginSlot::kOnTag);
    ASSERT_EQ(on->getValue(), 1);

    // The channel's source notes the insert's switch whenever it renders.
    rig.root.suspend();
    auto* watching = new WatchingSource(static_cast<int64>(kRate), 0.0f);
    watching->watched = on;
    unit->setSource(watching);
    later.source->releaseRef();
    later.source = watching;
    rig.root.resumeLater();
    rig.root.flushPendingResumes();

    rig.answerWith(rig.folder.path, 0.5, 1.0);
    ASSERT_TRUE(later.channel->freeze(true, 0.0));
    EXPECT_FALSE(watching->sawOn) << "the later insert was on during the freeze";
    EXPECT_EQ(on->getValue(), 1) << "and is on again afterwards";

    // One the user had switched off stays off.
    later.channel->freeze(false, 0.0);
    on->setValue(0);
    std::vector<APluginSlot*> switched;
    CmLinkedList list;
    list.append(later.channel);
    QebChannelFreezeExporter::switchOffLaterInserts(list, true, switched);
    EXPECT_TRUE(switched.empty());
    QebChannelFreezeExporter::switchOnInserts(switched);
    EXPECT_EQ(on->getValue(), 0);
}

TEST_F(QebChannelFreezeTest, TheRealTimeQuestionAnsweredCancelFreezesNothing)
{
    plugintesting::InstalledPlugin gain("QvGain");
    for (int32 answer : {2, 0})
    {
        SCOPED_TRACE(answer == 2 ? "Cancel" : "closed");
        FreezeRig rig;
        QEBChannel::UnitFactory factory = QEBChannel::getUnitFactory();
        QEBChannel::setUnitFactory(&LaterInsertUnit<true>::make);
        ExtraChannel hosting(rig, u"Hosting", static_cast<int64>(kRate), 0.0f);
        QEBChannel::setUnitFactory(factory);
        QEBChannel& channel = *hosting.channel;
        // An insert after the freeze point, which the freeze switches off first.
        const int32 later = channel.getProcessChannel()->getFreezePosition() + 1;
        ASSERT_EQ(later, channel.getInserts()->countSlots() - 1);
        auto* slot = static_cast<APluginSlot*>(channel.getInserts()->slotAt(later));
        ASSERT_NE(slot->loadPlugin(gain.component(), true, false, false), nullptr);
        FreezeRig::alertAnswer() = answer;
        rig.answerWith(rig.folder.path, 0.5, 1.0);
        EXPECT_FALSE(channel.freeze(true, 0.0));
        EXPECT_FALSE(channel.isFrozen());
        ASSERT_EQ(FreezeRig::alerts().size(), 1u);
        EXPECT_EQ(FreezeRig::alerts()[0], u"External plugin is used. Freezing will be done in realtime.");
        EXPECT_EQ(slot->getParameterByTag(APluginSlot::kOnTag)->getValue(), 1);
        EXPECT_TRUE(rig.freezeFolderFiles().empty());
        EXPECT_FALSE(rig.mixer->isExportRunning());
    }
}

TEST_F(QebChannelFreezeTest, ACancelledFreezeLeavesNoFileAndChangesNoChannel)
{
    FreezeRig rig;
    const auto second = static_cast<int64>(kRate);
    WatchingSource* source = watchRigSource(rig, 5 * second);
    ExtraChannel other(rig, u"Audio 2", 5 * second, 0.0f);
    CmLinkedList list;
    list.append(rig.channel);
    list.append(other.channel);
    auto* folder = new FNPath(FNPath::fromNative(rig.folder.path, FPath::kFolder));
    {
        QebChannelFreezeExporter exporter(folder, list);
        // The progress dialog's Cancel sets this flag; here the source does,
        // inside the range.
        source->cancelFlag = exporter.getCancelFlag();
        source->cancelAt = 2 * second;
        EXPECT_FALSE(exporter.freeze(1.0, 2.0, -1.0, false));
        EXPECT_TRUE(exporter.wasCancelled());
        source->cancelFlag = nullptr;
    }
    folder->releaseRef();
    rig.root.flushPendingResumes();
    EXPECT_TRUE(rig.freezeFolderFiles().empty());
    EXPECT_EQ(rig.channel->getFreezePlayer(), nullptr);
    EXPECT_EQ(other.channel->getFreezePlayer(), nullptr);
    EXPECT_TRUE(FreezeRig::alerts().empty()) << "a cancel is the user's own";
    EXPECT_FALSE(rig.mixer->isExportRunning());
    // The taps have left the chain: the channel plays live.
    rig.renderOutput(44100, 4096);
    EXPECT_NE(rig.capture.sides[0][2000], 0.0f);
}

TEST_F(QebChannelFreezeTest, TheProgressTextJoinsTheNamesWithinItsLimit)
{
    FreezeRig rig;
    const std::u16string first(600, u'a');
    const std::u16string second(600, u'b');
    ExtraChannel a(rig, first.c_str(), 0, 0.0f);
    ExtraChannel b(rig, second.c_str(), 0, 0.0f);
    ExtraChannel c(rig, u"Audio 3", 0, 0.0f);
    struct Case
    {
        const char* name;
        std::vector<QEBChannel*> channels;
        std::string text;
    } cases[] = {
        {"one name", {c.channel}, "Audio 3"},
        {"no separator after the last", {c.channel, rig.channel}, "Audio 3, Audio 1"},
        {"cut at 1023 bytes",
         {a.channel, b.channel, c.channel},
         std::string(600, 'a') + ", " + std::string(421, 'b')},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        CmLinkedList list;
        for (QEBChannel* channel : k.channels)
            list.append(channel);
        QebChannelFreezeExporter exporter(nullptr, list);
        Veltraxon::String caption;
        Veltraxon::String text;
        exporter.getProgressText(caption, text);
        caption.toWideString();
        EXPECT_EQ(std::u16string(caption.text16()), u"Freeze Channel");
        text.toMultiByte();
        EXPECT_EQ(std::string(text.text8() ? text.text8() : ""), k.text);
    }
}

// The file is of the record file type of the studio's audio device, each of
// the types it offers, and a wave file when the studio has no such device.
TEST_F(QebChannelFreezeTest, TheFileIsOfTheAudioDevicesRecordFileTypeOrAWaveFile)
{
    ASSERT_TRUE(haveTool("/usr/bin/soxi", "sox"));
    // What soxi calls the files of each extension (floating-point AIFF files
    // are AIFF-C).
    const std::vector<std::pair<std::string, std::string>> soxiTypes = {
        {"wav", "wav"}, {"aif", "aifc"}, {"aiff", "aifc"}, {"w64", "w64"}};
    QebTestDeckGuard guard;
    QEBRecorder::setInstance(nullptr);
    PStudio* ownStudio = PStudio::instance() ? nullptr : new PStudio;
    // The studio takes over a reference of the device's; this one stays the test's.
    auto* deck = new QebDeck;
    const auto addDeck = [deck]
    {
        deck->addRef();
        return PStudio::instance()->addDevice(deck, 0);
    };
    // Also when an assertion ends the test early.
    struct TakeBack
    {
        QebDeck* deck;
        PStudio* ownStudio;
        ~TakeBack()
        {
            PStudio::instance()->removeDevice(deck);
            deck->release();
            if (ownStudio) ownStudio->releaseRef();
        }
    } takeBack{deck, ownStudio};
    ASSERT_TRUE(addDeck());
    CmArray formats;
    deck->listRecordFileFormats(formats);
    const int32 count = formats.count();
    formats.removeAll();
    // The built-in types; codecs other tests of the process registered are
    // left out.
    int32 checked = 0;
    // -1: the studio without the device.
    for (int32 index = -1; index < count; ++index)
    {
        SCOPED_TRACE(index);
        std::string extension = "wav";
        if (index < 0)
            PStudio::instance()->removeDevice(deck);
        else
        {
            deck->setRecordFileFormatIndex(index);
            ASSERT_EQ(deck->getRecordFileFormatIndex(), index);
            auto* type = dynamic_cast<FFileType*>(deck->getRecordFileFormat());
            ASSERT_NE(type, nullptr);
            ASSERT_EQ(&QebChannelFreezeExporter::freezeFileType(), type);
            Veltraxon::String text(type->getDosType().text16());
            text.toMultiByte();
            extension = text.text8() ? text.text8() : "";
            if (std::none_of(soxiTypes.begin(), soxiTypes.end(),
                             [&](const auto& known) { return known.first == extension; }))
                continue;
            ++checked;
        }
        FreezeRig rig;
        rig.answerWith(rig.folder.path, 0.5, 1.0);
        const std::vector<std::u16string>& alerts = FreezeRig::alerts();
        ASSERT_TRUE(rig.channel->freeze(true, 0.0))
            << extension << ": "
            << (alerts.empty() ? std::string("no alert") : std::string(alerts[0].begin(), alerts[0].end()));
        const std::string path = rig.folder.at("Freeze/Audio 1." + extension);
        EXPECT_EQ(rig.freezeFolderFiles(), std::vector<std::string>{"Audio 1." + extension});
        std::string played;
        ASSERT_TRUE(static_cast<FNPath*>(rig.channel->getFreezePlayer()->getFilePath())->toNative(played));
        EXPECT_EQ(played, path);
        for (const auto& [known, soxiType] : soxiTypes)
            if (known == extension) EXPECT_EQ(soxi("-t", path, rig.folder.at("")), soxiType);
        EXPECT_EQ(soxi("-s", path, rig.folder.at("")), std::to_string(std::llround(1.0 * kRate)));
        if (index < 0) ASSERT_TRUE(addDeck());
    }
    // A wave and an AIFF type at least.
    EXPECT_GE(checked, 2);
}
