// The preview channel's recorder: what a preview plays lands in a file of
// the asked width that soxi reads; a recording that cannot start leaves no
// file; the host classes answer the mixer's preview channel for it.

#include "audio/channels/qebpreviewaudiochannel.h"

#include "audio/files/audiofile.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preview/audiostreamplayer.h"
#include "audio/preview/paudiopreviewer.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "files/formats/formattesting.h"
#include "streams/streamtesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{

using FormatTesting::haveTool;
using FormatTesting::run;
using FormatTesting::RunResult;

// Takes what the previewer writes at once, as a running engine would.
class ImmediateSink final : public AudioStreamPlayer
{
public:
    explicit ImmediateSink(int32 count) : AudioStreamPlayer(count) {}
    AudioAccessStream* openAccessStream(int32 mode) override
    {
        if (!(mode & AudioCoding::kWrite)) return nullptr;
        open.store(true);
        return this;
    }
    int32 write(int32 frames, const void*) override
    {
        if (stopped.load()) return AudioCoding::kNoAccess;
        written.fetch_add(frames);
        played.fetch_add(frames);
        return frames;
    }
};

AudioStreamPlayer* makeImmediateSink(int32 count)
{
    return new ImmediateSink(count);
}

FNPath* pathOf(const std::string& native)
{
    return new FNPath(FNPath::fromNative(native, FPath::kFile));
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

class PreviewRecorder : public testing::Test
{
protected:
    void SetUp() override
    {
        // The file formats and the host classes, as the start-up has them.
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        previousMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        channel = new QEBPreviewAudioChannel(nullptr, mixer);
        channel->setChannelCount(2);
        channel->setOutputBusId(1);
        mixer->setPreviewChannel(channel);
        previousFactory = AudioStreamPlayer::setFactory(&makeImmediateSink);
    }
    void TearDown() override
    {
        AudioStreamPlayer::setFactory(previousFactory);
        channel->stopRecording();
        mixer->setPreviewChannel(nullptr);
        channel->releaseRef();
        QEBMixerDevice::setInstance(previousMixer);
        mixer->releaseRef();
    }

    QuivraTesting::TempFolder temp{"previewrecorder"};
    QEBMixerDevice* previousMixer = nullptr;
    QEBMixerDevice* mixer = nullptr;
    QEBPreviewAudioChannel* channel = nullptr;
    AudioStreamPlayer::Factory previousFactory = nullptr;
};

} // namespace

// A mono preview recorded at 24 bits: both of the channel's sides, every
// frame it played, in a file soxi reads.
TEST_F(PreviewRecorder, RecordsWhatAPreviewPlaysIntoAFileOfTheAskedWidth)
{
    if (!haveTool("/usr/bin/soxi", "sox")) return;
    const std::string native = temp.at("preview.wav");
    FNPath* path = pathOf(native);
    Veltraxon::FUnknown* file = channel->startRecording(static_cast<CmObject*>(path), 24);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(channel->isRecording());
    EXPECT_EQ(channel->startRecording(static_cast<CmObject*>(path), 24), nullptr) << "records already";

    auto* previewer = new PAudioPreviewer;
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(3000, 1, 1.0f / 4096.0f);
    ASSERT_TRUE(previewer->play(static_cast<CmObject*>(source), 0, 3000, false));
    for (int32 i = 0; i < 2000 && (previewer->getState() & PAudioPreviewer::kPlaying); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    previewer->stop();
    EXPECT_TRUE(channel->stopRecording());
    EXPECT_FALSE(channel->isRecording());
    file->release();

    EXPECT_EQ(soxi("-b", native, temp.path), "24");
    EXPECT_EQ(soxi("-c", native, temp.path), "2");
    EXPECT_EQ(soxi("-s", native, temp.path), "3000");
    if (FormatTesting::havePythonSoundfile(temp.path))
    {
        // The mono ramp on both sides, frame for frame, within a 24-bit step.
        const std::vector<float> samples =
            FormatTesting::soundfileDecodes(temp.path, {"preview.wav"})["preview.wav"];
        ASSERT_EQ(samples.size(), 6000u);
        for (int64 f = 0; f < 3000; f += 499)
            for (int32 c = 0; c < 2; ++c)
                EXPECT_NEAR(samples[static_cast<size_t>(f * 2 + c)],
                            StreamTesting::rampValue(f, 0, 1.0f / 4096.0f), 1.0 / 4194304.0)
                    << f << " " << c;
    }
    previewer->releaseRef();
    source->releaseRef();
    path->releaseRef();
}

// A recording that cannot start answers null and leaves nothing behind.
TEST_F(PreviewRecorder, ARecordingThatCannotStartLeavesNoFile)
{
    const struct
    {
        const char* name;
        std::string native;
        bool output;
        int32 bits;
    } cases[] = {
        {"a folder that cannot be made", temp.at("plain/preview.wav"), true, 24},
        {"no output", temp.at("unrouted.wav"), false, 24},
        {"a width no file has", temp.at("odd.wav"), true, 12},
    };
    // A file where the folder would have to be.
    std::ofstream(temp.at("plain")) << "x";
    for (const auto& c : cases)
    {
        channel->setOutputBusId(c.output ? 1 : 0);
        FNPath* path = pathOf(c.native);
        EXPECT_EQ(channel->startRecording(static_cast<CmObject*>(path), c.bits), nullptr) << c.name;
        EXPECT_FALSE(channel->isRecording()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(c.native)) << c.name;
        path->releaseRef();
    }
    channel->setOutputBusId(1);
    EXPECT_EQ(channel->startRecording(nullptr, 24), nullptr) << "no path";
    EXPECT_TRUE(channel->stopRecording()) << "stopping what does not record";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.get()), {}), 1) << "only the plain file";
}

// The host classes answer the mixer's preview channel as the recorder, and
// none without one.
TEST_F(PreviewRecorder, TheHostClassesAnswerThePreviewChannelsRecorder)
{
    Veltraxon::FUnknown* answer = FHostClasses::getInstance(Veltraxon::IOfflineRecorder::iid);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(CmObject::castFromUnknown(answer, "QEBPreviewAudioChannel"), static_cast<CmObject*>(channel));
    void* face = nullptr;
    EXPECT_EQ(answer->queryInterface(Veltraxon::IOfflineRecorder::iid, &face), Veltraxon::kResultOk);
    if (face) static_cast<Veltraxon::IOfflineRecorder*>(face)->release();
    answer->release();

    mixer->setPreviewChannel(nullptr);
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IOfflineRecorder::iid), nullptr);
    mixer->setPreviewChannel(channel);
}
