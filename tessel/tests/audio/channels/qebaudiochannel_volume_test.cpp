// The loader plays every event at its segment's volume: plain clips on the
// direct and the distributing read paths, a silent event, and a crossfade
// piece, whose partner comes out at the partner's own volume.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/streams/acrossfadestream.h"
#include "base/messages/fmessenger.h"

#include "../audiotesting.h"
#include "../support/qebtestchannelunits.h"
#include "../support/qebtestdriver.h"
#include "../support/qebtestplaylist.h"
#include "../support/rectestdeck.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Renders playlists through a channel's load call and compares every sample with what the clip
// formula predicts. The same formula writes the audio files and builds the expectations, so a
// wrong clip, channel, offset or gain shows up as a mismatch. The fixture gives the process root
// its driver and prepares it before any channel is made, and lets the channels go before the
// root's children. Each playlist lives on the test's stack, so it is detached from its channel
// before it goes out of scope.
constexpr double kVolRate = 44100.0;

// Exact in a float, different per clip, channel and frame.
float volClipSample(int32 clip, int32 channel, int64 frame)
{
    // Every term is a multiple of 1/8192: clip 2, channel 1, frame 4100 gives -101/8192 + 256/8192
    // = 155/8192. The ramp repeats after 4000 frames, so the tests read only frames below 4000,
    // where a misplaced read cannot match by wrapping round.
    return static_cast<float>((frame % 4000) + 1) / 8192.0f * (channel == 0 ? 1.0f : -1.0f) +
           static_cast<float>(clip) / 64.0f;
}

class VolChannelTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioTesting::AudioFileTest::SetUp();
        root.setDriverHost(&driver);
        root.prepare();
    }
    void TearDown() override
    {
        // The deleters run here, while the root and the units are still in place.
        owned.clear();
        root.removeAllChildren();
        AudioTesting::AudioFileTest::TearDown();
    }

    AudioFile* clip(const std::string& name, int32 number, int32 channels, int64 frames)
    {
        return floatFile(name, channels, frames, kVolRate,
                         [number](int32 c, int64 f) { return volClipSample(number, c, f); });
    }

    QEBAudioChannel* channel(int32 channels)
    {
        auto* made = new QEBAudioChannel(u"Audio 1", nullptr, channels);
        // Channels are reference counted, so the deleter gives up the creator's reference instead
        // of deleting.
        owned.emplace_back(made, [](QEBAudioChannel* c) { c->releaseRef(); });
        return made;
    }

    std::vector<std::vector<float>> load(QEBAudioChannel* target, int64 start, int32 count, int32& result)
    {
        const int32 channels = target->getTimeBuffer()->getChannelCount();
        // The 99.0f fill lies far outside the expected values, so a sample that load leaves
        // unwritten fails the comparison instead of passing as silence.
        std::vector<std::vector<float>> out(static_cast<size_t>(channels),
                                            std::vector<float>(static_cast<size_t>(count), 99.0f));
        std::vector<float*> pointers;
        for (auto& buffer : out)
            pointers.push_back(buffer.data());
        result = target->load(start, count, pointers.data());
        return out;
    }

    // Members are initialised in declaration order, so the pre-initializers have run before the
    // deck, driver, root and units below are built. The comma expression only serves to give the
    // flag a value.
    bool started = (FPreInitializer::runAll(), true);
    RecTestDeck deck{kVolRate};
    QebTestDriver driver{kVolRate, 512};
    QebProcessRoot root;
    QebTestChannelUnits units{root};
    std::vector<std::unique_ptr<QEBAudioChannel, void (*)(QEBAudioChannel*)>> owned;
};

} // namespace

TEST_F(VolChannelTest, EventsPlayAtTheirSegmentsVolume)
{
    AudioFile* mono = clip("mono.wav", 1, 1, 8000);
    AudioFile* stereo = clip("stereo.wav", 2, 2, 8000);
    const struct
    {
        const char* name;
        int32 channels;
        bool stereoClip;
        float volume;
    } cases[] = {
        {"mono clip on a mono channel (direct read)", 1, false, 0.5f},
        {"stereo clip on a stereo channel", 2, true, 0.25f},
        {"mono clip spread over both channels", 2, false, 0.75f},
        {"a silent event", 2, true, 0.0f},
        {"unity", 2, true, 1.0f},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        QebTestPlaylist playlist;
        // The event starts at sample 1000, lasts 3000 samples and enters the clip at frame 100:
        // output 1000 is frame 100 and output 3999 is frame 3099.
        PAudioSegment* event = playlist.add(test.stereoClip ? static_cast<AudioStream*>(stereo) : mono,
                                            1000 / kVolRate, 3000 / kVolRate, 100 / kVolRate);
        event->setVolume(test.volume);
        QEBAudioChannel* target = channel(test.channels);
        target->setPlaylist(&playlist);
        // A start value other than 0 proves that the 0 checked below came from load.
        int32 result = -5;
        const auto out = load(target, 0, 5000, result);
        ASSERT_EQ(result, 0);
        for (int32 c = 0; c < test.channels; ++c)
            for (int64 i = 0; i < 5000; ++i)
            {
                const bool inside = i >= 1000 && i < 4000;
                const float expected =
                    inside ? test.volume * volClipSample(test.stereoClip ? 2 : 1, test.stereoClip ? c : 0,
                                                         100 + i - 1000)
                           : 0.0f;
                ASSERT_NEAR(out[static_cast<size_t>(c)][static_cast<size_t>(i)], expected, 1e-6)
                    << "channel " << c << " sample " << i;
            }
        // The channel lives until TearDown, but the playlist ends with this pass of the loop.
        target->setPlaylist(nullptr);
    }
}

TEST_F(VolChannelTest, ACrossfadePiecePlaysItsPartnerAtThePartnersVolume)
{
    AudioFile* first = clip("a.wav", 3, 2, 8000);
    AudioFile* second = clip("b.wav", 4, 2, 8000);
    // Event A at volume 0.25 crossfades into B at 0.5: the piece carries A's
    // volume and the ratio B/A; no curves, so both play at full gain.
    const float volumeA = 0.25f;
    const float volumeB = 0.5f;
    auto* fade =
        new ACrossfadeStream(first, 2000, nullptr, 1500, second, 300, nullptr, 1500, 0, volumeB / volumeA);
    QebTestPlaylist playlist;
    PAudioSegment* piece = playlist.add(fade, 0.0, 1500 / kVolRate);
    // The test drops its own reference here; the playlist's event keeps the stream alive for the
    // load.
    fade->releaseRef();
    piece->setVolume(volumeA);
    QEBAudioChannel* target = channel(2);
    target->setPlaylist(&playlist);
    int32 result = -5;
    const auto out = load(target, 0, 1500, result);
    ASSERT_EQ(result, 0);
    for (int32 c = 0; c < 2; ++c)
        for (int64 i = 0; i < 1500; ++i)
        {
            // Sample 0 of channel 0 is 0.25 * 2385/8192 + 0.5 * 813/8192, about 0.1224. Playing B
            // at A's volume would give about 0.0976.
            const float expected =
                volumeA * volClipSample(3, c, 2000 + i) + volumeB * volClipSample(4, c, 300 + i);
            ASSERT_NEAR(out[static_cast<size_t>(c)][static_cast<size_t>(i)], expected, 1e-5)
                << "channel " << c << " sample " << i;
        }
    target->setPlaylist(nullptr);
}
