#pragma once
// Fixtures of the clip tests: a project root with its pool in a folder of its
// own, clips on 16-bit raw files and 24-bit WAV files whose samples the test
// chooses, events on a track, and the alerts answered and recorded.

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "gui/dialogs/ualert.h"
#include "gui/windows/uclipboard.h"
#include "audio/pool/ppool.h"
#include "playertesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace ClipTesting
{

// Every alert: its text and buttons; answered from a queue (0 when empty).
struct AlertRecord
{
    std::u16string text;
    std::u16string button1;
    bool question = false;
};

inline std::vector<AlertRecord>& alertLog()
{
    static std::vector<AlertRecord> log;
    return log;
}

inline std::deque<int32>& alertAnswers()
{
    static std::deque<int32> answers;
    return answers;
}

inline int32 answerAlert(const FAlertRequest& request)
{
    alertLog().push_back(
        {request.text ? request.text : u"", request.button1 ? request.button1 : u"", request.question});
    if (alertAnswers().empty()) return 0;
    const int32 answer = alertAnswers().front();
    alertAnswers().pop_front();
    return answer;
}

inline std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16 c : text)
        out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

class ClipProjectTest : public PlayerTesting::PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTesting::PlayerTest::SetUp();
        std::filesystem::create_directories(at("project"));
        folder = new FNPath(FNPath::fromNative(at("project"), FPath::kFolder));
        PPool::of(root)->setFolder(folder);
        alertLog().clear();
        alertAnswers().clear();
        previousPresenter = UAlert::setPresenter(&answerAlert);
    }

    void TearDown() override
    {
        UAlert::setPresenter(previousPresenter);
        UClipboard::getInstance()->clear();
        for (PAudioClip* clip : placed)
        {
            clip->setPool(nullptr);
            clip->setRoot(nullptr);
        }
        placed.clear();
        folder->releaseRef();
        PlayerTesting::PlayerTest::TearDown();
    }

    // A 16-bit raw file of the samples (interleaved), parsed, for the test to
    // give attributes before a clip takes it.
    AudioFile* rawFile16(const std::string& name, const std::vector<int16>& samples, uint16 channels = 1,
                         float rate = 44100.0f)
    {
        writeFile(name,
                  AudioTesting::rawFile(channels, 16, 1, rate, static_cast<int64>(samples.size() / channels),
                                        AudioTesting::samples16(samples)));
        AudioFile* file = open(name);
        file->getFrameCount();
        return file;
    }

    PAudioClip* clipOf(AudioFile* file)
    {
        auto* clip = new PAudioClip(file);
        clips.push_back(clip);
        return clip;
    }

    PAudioClip* rawClip(const std::string& name, const std::vector<int16>& samples, uint16 channels = 1,
                        float rate = 44100.0f)
    {
        return clipOf(rawFile16(name, samples, channels, rate));
    }

    // A 24-bit stereo WAV file whose sample k of channel c is value(k, c).
    template <class Value>
    AudioFile* wavFile24(const std::string& name, int64 frames, Value value, float rate = 48000.0f)
    {
        AudioFile* file = open(name, true);
        file->setChannels(2);
        file->setSampleSize(24);
        file->setSampleFormat(AudioCoding::kSigned);
        file->setSampleRate(rate);
        std::vector<uint8> bytes(static_cast<size_t>(frames) * 6);
        for (int64 k = 0; k < frames; ++k)
            for (int32 c = 0; c < 2; ++c)
            {
                const int32 sample = value(k, c);
                uint8* at = &bytes[static_cast<size_t>(k * 6 + c * 3)];
                at[0] = static_cast<uint8>(sample);
                at[1] = static_cast<uint8>(sample >> 8);
                at[2] = static_cast<uint8>(sample >> 16);
            }
        AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        EXPECT_NE(access, nullptr);
        if (!access) return file;
        {
            AudioAccessor writer(access, 1, true);
            EXPECT_EQ(writer.writeFrames(static_cast<int32>(frames), bytes.data(), true), frames);
        }
        return file;
    }

    // The test's own folder.
    std::string folderText() const { return AudioTesting::AudioFileTest::root; }

    // The clip joins the project and its pool.
    void place(PAudioClip* clip)
    {
        clip->setRoot(root);
        clip->setPool(PPool::of(root));
        PPool::of(root)->insertMedium(clip);
        placed.push_back(clip);
    }

    // An audio event of the clip on the track, in seconds.
    MAudioEvent* placeEvent(PlayerTesting::PlayerTestTrack* track, PAudioClip* clip, double start,
                            double length, double offset = 0.0)
    {
        MAudioEvent* event = makeEvent(clip, start, length, offset);
        // The node takes over a reference; the fixture keeps its own.
        event->retain();
        insert(track->getChildNode(), event);
        return event;
    }

    // 24-bit samples of a clip's cluster (or file), interleaved: read as
    // 32-bit floats, which hold them exactly.
    static std::vector<int32> samples24(AudioStream* stream)
    {
        AudioAccessor reader(stream, AudioCoding::kRead, 1);
        reader.setSampleFormat(AudioCoding::kFloat);
        reader.setSampleSize(32);
        const int64 frames = stream->getFrameCount();
        const int32 channels = reader.getChannels();
        std::vector<float> read(static_cast<size_t>(frames * channels));
        reader.setPosition(0);
        for (int64 done = 0; done < frames;)
        {
            const auto want = static_cast<int32>(std::min<int64>(4096, frames - done));
            const int32 got = reader.readFrames(want, read.data() + done * channels);
            EXPECT_EQ(got, want) << "at frame " << done;
            if (got <= 0) break;
            done += got;
        }
        std::vector<int32> out(read.size());
        for (size_t i = 0; i < read.size(); ++i)
            out[i] = static_cast<int32>(std::lround(read[i] * 8388608.0));
        return out;
    }

    FNPath* folder = nullptr;
    std::vector<PAudioClip*> placed;
    UAlert::Presenter previousPresenter = nullptr;
};

} // namespace ClipTesting
