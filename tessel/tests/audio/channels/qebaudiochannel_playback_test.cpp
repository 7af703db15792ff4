// The audio channel as its own loader: the time buffer filled from the
// track's playlist of events over WAV clips, slice by slice of the time
// mapping; stale ranges and the reload they force; the speaker set-up; and
// the third insert, which a restore keeps when the fixed class is absent.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/operators/qeboptrack.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessenger.h"
#include "base/streams/fmemorystream.h"
#include "transport/transformer/ieternaltransformer.h"

#include "../audiotesting.h"
#include "../plugins/plugintesting.h"
#include "../support/qebtestchannelunits.h"
#include "../support/qebtestdriver.h"
#include "../support/qebtestplaylist.h"
#include "../support/rectestdeck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{

// Events are laid out in samples and divided by this rate to get seconds, so 10 s corresponds to
// sample 441000 in the range checks.
constexpr double kPlayRate = 44100.0;

// A time mapping of fixed slices: running [from, to) maps to project time
// from `project` on; any running time outside them is not covered.
class PlayMapping : public IEternalTransformer
{
public:
    // One piece of the mapping in samples. The end is exclusive, and project is the project time
    // at which from lands.
    struct Span
    {
        int64 from;
        int64 to;
        int64 project;
        int32 flags;
    };
    std::vector<Span> spans;
    // The channel compares this count with the one it saw before; a test raises it to announce a
    // new mapping.
    int32 changes = 1;

    Veltraxon::tresult reset(bool) override { return Veltraxon::kResultOk; }
    int32 getChangeCount() override { return changes; }
    // With no spans, running time is project time and one slice covers the request. Otherwise each
    // span is clipped to the request and moved by its shift, which is running minus project time.
    // For running 2000 to 3000 at project 8000 the shift is -6000, so the slice runs from 8000 to
    // 9000.
    bool getSlices(double from, double to, const TTimeDomain&, TProjectSlices& slices) override
    {
        if (spans.empty())
        {
            slices.add(TProjectSlice(from, to, 0.0));
            return true;
        }
        for (const Span& span : spans)
        {
            const double a = std::max(from, static_cast<double>(span.from));
            const double b = std::min(to, static_cast<double>(span.to));
            // A span that only touches the request or misses it adds no slice, so no slice is ever
            // empty.
            if (a >= b) continue;
            const double shift = static_cast<double>(span.from - span.project);
            TProjectSlice slice(a - shift, b - shift, shift);
            slice.flags = span.flags;
            slices.add(slice);
        }
        // True even when no span met the request; uncovered time shows as missing slices, not as a
        // failure.
        return true;
    }
    double toProjectTime(double time, const TTimeDomain&) override { return time; }
    Veltraxon::tresult locateTo(TTime&) override { return Veltraxon::kResultOk; }
    Veltraxon::tresult boundaryReached() override { return Veltraxon::kResultOk; }
    double getStartTime(const TTimeDomain&) override { return 0.0; }
    double getEndTime(const TTimeDomain&) override { return -1.0; }
    Veltraxon::tresult cursorMoved(TTime&) override { return Veltraxon::kResultOk; }
    Veltraxon::tresult fromProjectTime(TTime&) override { return Veltraxon::kResultOk; }
    bool advance() override { return false; }
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // The counts are fixed, because the mapping is a member of the fixture and its lifetime does
    // not depend on references.
    Veltraxon::uint32 addRef() override { return 1; }
    Veltraxon::uint32 release() override { return 1; }
};

// Clip sample of clip `clip`, channel `channel`, frame `frame`: exact in a
// float and different everywhere.
float playClipSample(int32 clip, int32 channel, int64 frame)
{
    // The divisors are powers of two, which keeps the values exact: clip 1, channel 0, frame 0
    // gives 1/8192 + 1/64 = 129/8192. The second channel has the ramp negated, so swapped channels
    // show. The ramp starts again after 8000 frames, and clip 4 peaks at about 1.04, which is why
    // the clips hold float samples.
    return static_cast<float>((frame % 8000) + 1) / 8192.0f * (channel == 0 ? 1.0f : -1.0f) +
           static_cast<float>(clip) / 64.0f;
}

// Gives each test a process root with a test driver, a time mapping it can change, and channels
// that are released by themselves. Members end in reverse order, so owned, declared last, lets go
// of the channels while the mapping and the root still exist.
class PlayChannelTest : public AudioTesting::AudioFileTest
{
protected:
    // The base fixture comes first, as it supplies the files. The root is given its driver before
    // it is prepared.
    void SetUp() override
    {
        AudioTesting::AudioFileTest::SetUp();
        root.setDriverHost(&driver);
        root.prepare();
    }
    // The root drops its children here, while the channels in owned still hold their own
    // references.
    void TearDown() override
    {
        root.removeAllChildren();
        AudioTesting::AudioFileTest::TearDown();
    }

    // A WAV clip of 32-bit float samples.
    AudioFile* clip(const std::string& name, int32 number, int32 channels, int64 frames)
    {
        // The clip number is part of each sample, so a sample read from the wrong clip shows in a
        // comparison.
        return floatFile(name, channels, frames, kPlayRate,
                         [number](int32 c, int64 f) { return playClipSample(number, c, f); });
    }

    // The channel gets the fixture's mapping, by address, before anything is loaded. The deleter
    // calls releaseRef instead of delete, since channels are reference counted and others may
    // still hold one.
    QEBAudioChannel* channel(int32 channels)
    {
        auto* made = new QEBAudioChannel(u"Audio 1", nullptr, channels);
        made->setPlayContext(&mapping);
        owned.emplace_back(made, [](QEBAudioChannel* c) { c->releaseRef(); });
        return made;
    }

    // Loads [start, start + count) into fresh buffers that start at `fill`.
    std::vector<std::vector<float>> load(QEBAudioChannel* target, int64 start, int32 count, int32& result,
                                         float fill = 99.0f)
    {
        // The buffer count follows the channel's time buffer, not the clip. The fill of 99 is a
        // value no clip contains, so where silence is expected the loader must have written the
        // zeros itself.
        const int32 channels = target->getTimeBuffer()->getChannelCount();
        std::vector<std::vector<float>> out(static_cast<size_t>(channels),
                                            std::vector<float>(static_cast<size_t>(count), fill));
        std::vector<float*> pointers;
        for (auto& buffer : out)
            pointers.push_back(buffer.data());
        result = target->load(start, count, pointers.data());
        return out;
    }

    // Runs what the channel has posted. Tests of the speaker set-up call it before they read the
    // channel counts; without a messenger it does nothing.
    static void deliver()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }

    // The program's start-up steps run before the guard below stands in for
    // the program's root: run under it, they would make no root of their own.
    bool started = (FPreInitializer::runAll(), true);
    RecTestDeck deck{kPlayRate};
    QebTestDriver driver{kPlayRate, 512};
    QebProcessRoot root;
    QebTestChannelUnits units{root};
    PlayMapping mapping;
    std::vector<std::unique_ptr<QEBAudioChannel, void (*)(QEBAudioChannel*)>> owned;
};

} // namespace

TEST_F(PlayChannelTest, TheLoaderReadsThePlaylistsEventsFromTheirClips)
{
    AudioFile* mono = clip("mono.wav", 1, 1, 20000);
    AudioFile* stereo = clip("stereo.wav", 2, 2, 20000);
    // Events placed in samples, each reading its clip from an offset.
    struct Event
    {
        // All three numbers are samples: where the event starts, how long it lasts, and how far
        // into the clip it begins to read.
        bool stereoClip;
        int64 start;
        int64 length;
        int64 offset;
    };
    const struct
    {
        const char* name;
        int32 channels;
        std::vector<Event> events;
        int64 from;
        int32 count;
    } cases[] = {
        {"mono clip on a mono channel", 1, {{false, 1000, 5000, 200}}, 0, 8000},
        {"stereo clip on a stereo channel", 2, {{true, 0, 6000, 0}}, 2000, 3000},
        {"mono clip on both channels", 2, {{false, 500, 1000, 0}}, 0, 4000},
        {"gap between two events", 2, {{true, 100, 400, 10}, {false, 1500, 700, 3000}}, 0, 3000},
        {"range after the last event", 2, {{true, 0, 1000, 0}}, 5000, 1000},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        QebTestPlaylist playlist;
        for (const Event& event : test.events)
            playlist.add(event.stereoClip ? static_cast<AudioStream*>(stereo) : mono, event.start / kPlayRate,
                         event.length / kPlayRate, event.offset / kPlayRate);
        // Each case gets a new channel, as the channel count is fixed when it is made and a cached
        // event must not carry over.
        QEBAudioChannel* target = channel(test.channels);
        // The track reaches its channel through the interface.
        void* face = nullptr;
        // The query adds a reference, which the release below gives back; the one in owned keeps
        // the channel alive.
        ASSERT_EQ(target->queryInterface(Veltraxon::IAudioChannel::iid, &face), Veltraxon::kResultOk);
        static_cast<Veltraxon::IAudioChannel*>(face)->setPlaylist(&playlist);
        target->release();
        // The channel offers itself as the loader only while it has a playlist, which is why the
        // answer is null again at the end of the pass.
        EXPECT_EQ(target->getPlaybackLoader(), static_cast<IAudioLoader*>(target));
        // Neither success nor the -1 of a missing playlist, so a load that never sets its result
        // fails the check for 0.
        int32 result = -5;
        const auto out = load(target, test.from, test.count, result);
        ASSERT_EQ(result, 0);
        for (int32 c = 0; c < test.channels; ++c)
            for (int32 i = 0; i < test.count; ++i)
            {
                const int64 at = test.from + i;
                // Silence unless an event covers the sample. A mono clip gives its one channel to
                // both outputs: in the third case sample 500 is frame 0 of clip 1 on the left and
                // on the right.
                float expected = 0.0f;
                for (const Event& event : test.events)
                    if (at >= event.start && at < event.start + event.length)
                        expected = playClipSample(event.stereoClip ? 2 : 1, event.stereoClip ? c : 0,
                                                  event.offset + at - event.start);
                ASSERT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(i)], expected)
                    << "channel " << c << " sample " << at;
            }
        // The playlist is a local of this pass, so the channel has to let go of it before it ends.
        target->setPlaylist(nullptr);
        EXPECT_EQ(target->getPlaybackLoader(), nullptr);
    }

    // An event whose end in seconds lies a hair past its last sample, as
    // times read back from a project give, hides nothing after the gap.
    {
        QebTestPlaylist playlist;
        // The end is the next double above 16100 / 44100. Rounding it up to a whole sample must
        // not swallow the gap of 4000 samples or the event that starts at 20100.
        playlist.add(mono, 100 / kPlayRate, 16000 / kPlayRate)->setEnd(std::nextafter(16100 / kPlayRate, 1.0));
        playlist.add(mono, 20100 / kPlayRate, 700 / kPlayRate, 3000 / kPlayRate);
        QEBAudioChannel* target = channel(1);
        target->setPlaylist(&playlist);
        int32 result = -5;
        const auto out = load(target, 0, 21000, result);
        ASSERT_EQ(result, 0);
        for (int64 at = 0; at < 21000; ++at)
        {
            float expected = 0.0f;
            if (at >= 100 && at < 16100) expected = playClipSample(1, 0, at - 100);
            if (at >= 20100 && at < 20800) expected = playClipSample(1, 0, 3000 + at - 20100);
            ASSERT_EQ(out[0][static_cast<size_t>(at)], expected) << "sample " << at;
        }
        target->setPlaylist(nullptr);
    }

    // Events far longer than one read of their clip: every piece lands where
    // it belongs, for each way a clip reaches its channels.
    {
        AudioFile* longMono = clip("long-mono.wav", 3, 1, 150000);
        AudioFile* longStereo = clip("long-stereo.wav", 4, 2, 150000);
        const struct
        {
            const char* name;
            bool stereoClip;
            int32 channels;
        } ways[] = {{"mono clip on a mono channel", false, 1},
                    {"stereo clip on a stereo channel", true, 2},
                    {"mono clip on both channels", false, 2}};
        // The load covers 0 to 142000, so there are 1000 silent samples before the event and 1000
        // after its end at 141000. The last frame read is 333 + 139999 = 140332, still inside the
        // 150000 of the clip.
        constexpr int64 kStart = 1000, kLength = 140000, kOffset = 333;
        for (const auto& way : ways)
        {
            SCOPED_TRACE(way.name);
            QebTestPlaylist playlist;
            playlist.add(way.stereoClip ? longStereo : longMono, kStart / kPlayRate, kLength / kPlayRate,
                         kOffset / kPlayRate);
            QEBAudioChannel* target = channel(way.channels);
            target->setPlaylist(&playlist);
            int32 result = -5;
            const auto out = load(target, 0, 142000, result);
            ASSERT_EQ(result, 0);
            for (int32 c = 0; c < way.channels; ++c)
                for (int64 at = 0; at < 142000; ++at)
                {
                    const float expected = at >= kStart && at < kStart + kLength
                                               ? playClipSample(way.stereoClip ? 4 : 3,
                                                                way.stereoClip ? c : 0, kOffset + at - kStart)
                                               : 0.0f;
                    ASSERT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(at)], expected)
                        << "channel " << c << " sample " << at;
                }
            target->setPlaylist(nullptr);
        }
    }

    // An event that runs past its clip's end is a read error, and no
    // playlist is one too.
    QebTestPlaylist beyond;
    // The event claims 30000 samples of a clip that has 20000. Loading 19000 to 21000 crosses the
    // clip's end halfway, so the first half could be read and the second could not.
    beyond.add(mono, 0.0, 30000 / kPlayRate);
    QEBAudioChannel* target = channel(1);
    target->setPlaylist(&beyond);
    // Starts at 0, the success value, so the loader has to write the error itself.
    int32 result = 0;
    load(target, 19000, 2000, result);
    EXPECT_LT(result, 0);
    target->setPlaylist(nullptr);
    load(target, 0, 100, result);
    EXPECT_EQ(result, -1);
}

TEST_F(PlayChannelTest, SilentSlicesPlayNothingAndJumpsReadTheProjectTimeTheyMapTo)
{
    AudioFile* stereo = clip("stereo.wav", 3, 2, 20000);
    QebTestPlaylist playlist;
    playlist.add(stereo, 0.0, 20000 / kPlayRate);
    // Running 0 to 1000 plays as it is, 1000 to 2000 is silent although the event covers it, and
    // 2000 to 3000 jumps to project 8000.
    mapping.spans = {
        {0, 1000, 0, 0}, {1000, 2000, 1000, QEBAudioChannel::kSilentSlice}, {2000, 3000, 8000, 0}};
    QEBAudioChannel* target = channel(2);
    target->setPlaylist(&playlist);
    int32 result = -5;
    const auto out = load(target, 0, 3000, result);
    ASSERT_EQ(result, 0);
    for (int32 c = 0; c < 2; ++c)
        for (int64 i = 0; i < 3000; i += 7)
        {
            // Every seventh sample is compared. Around the joins these are 994 and 1001, then 1995
            // and 2002; sample 2002 must be frame 8002 of the clip.
            const float expected = i < 1000   ? playClipSample(3, c, i)
                                   : i < 2000 ? 0.0f
                                              : playClipSample(3, c, 8000 + i - 2000);
            ASSERT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(i)], expected) << c << " " << i;
        }
    // The playlist was handed the event it answered before.
    EXPECT_GT(playlist.handedPrevious.load(), 0);
}

TEST_F(PlayChannelTest, StaleRangesGrowAndForceAReloadOnlyWhereTheyMeetTheBuffer)
{
    QEBAudioChannel* target = channel(2);
    // The open end that the channel reports when everything is stale.
    const int64 none = std::numeric_limits<int64>::max();
    // Marks are seconds and results samples: 10 s to 12 s is 441000 to 529200. The channel keeps
    // one range, so adding 5 s to 6 s gives 220500 to 529200, including the part between them that
    // nobody marked. Ends given in reverse are swapped.
    const struct
    {
        const char* name;
        std::vector<std::array<double, 2>> marks;
        int64 start;
        int64 end;
    } cases[] = {
        {"one range", {{10.0, 12.0}}, 441000, 529200},
        {"an earlier range joins", {{10.0, 12.0}, {5.0, 6.0}}, 220500, 529200},
        {"reversed ends", {{3.0, 1.0}}, 44100, 132300},
        {"0, 0 is everything", {{10.0, 12.0}, {0.0, 0.0}}, 0, none},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A reload pass empties the range.
        target->prefetch(0, 100);
        // The marks of a row add up on the same channel, so it's their union that is checked.
        for (const auto& mark : test.marks)
            target->invalidate(true, mark[0], mark[1]);
        int64 start = 0;
        int64 end = 0;
        target->getStaleRange(start, end);
        EXPECT_EQ(start, test.start);
        EXPECT_EQ(end, test.end);
        EXPECT_NE(target->getFlags() & QEBAudioChannel::kReloadPending, 0u);
    }
    // Without markStale only the cached event goes.
    target->prefetch(0, 100);
    target->invalidate(false, 1.0, 2.0);
    EXPECT_EQ(target->getFlags() & QEBAudioChannel::kReloadPending, 0u);

    QebTestPlaylist playlist;
    AudioFile* stereo = clip("stereo.wav", 4, 2, 200000);
    playlist.add(stereo, 0.0, 200000 / kPlayRate);
    target->setPlaylist(&playlist);
    QEBTimeBuffer* buffer = target->getTimeBuffer();

    // An empty buffer: the flag goes, nothing is loaded.
    target->invalidate(true, 0.0, 0.0);
    EXPECT_FALSE(target->prefetch(1000, 5000));
    EXPECT_EQ(target->getFlags() & QEBAudioChannel::kReloadPending, 0u);
    int64 held = 0;
    int64 heldEnd = 0;
    EXPECT_FALSE(buffer->getRange(held, heldEnd));

    // A buffer holding data, stale elsewhere: kept; stale where it holds: restarted.
    ASSERT_TRUE(buffer->fillFresh(1000, 5000));
    // The playlist counts its lookups, so an unchanged count proves that the prefetch read
    // nothing.
    const int32 before = playlist.lookups.load();
    // One to two seconds is 44100 to 88200, well past the 1000 to 5000 that the buffer holds. The
    // request is dropped, flag included, and not kept for later.
    target->invalidate(true, 1.0, 2.0);
    EXPECT_FALSE(target->prefetch(1000, 5000));
    EXPECT_EQ(playlist.lookups.load(), before);
    EXPECT_EQ(target->getFlags() & QEBAudioChannel::kReloadPending, 0u);
    // Samples 4000 to 4500 lie inside the held range, so the buffer starts again with the range of
    // the new prefetch, 2000 to 6000; nothing of 1000 to 2000 is kept.
    target->invalidate(true, 4000 / kPlayRate, 4500 / kPlayRate);
    EXPECT_TRUE(target->prefetch(2000, 6000));
    EXPECT_EQ(target->getFlags() & QEBAudioChannel::kReloadPending, 0u);
    ASSERT_TRUE(buffer->getRange(held, heldEnd));
    EXPECT_EQ(held, 2000);
    EXPECT_EQ(heldEnd, 6000);
    target->invalidate(true, 0.0, 0.0);
    EXPECT_TRUE(target->prefetch(3000, 7000));
    ASSERT_TRUE(buffer->getRange(held, heldEnd));
    EXPECT_EQ(held, 3000);
    std::vector<float> left(512), right(512);
    float* two[2] = {left.data(), right.data()};
    // Reads 512 samples, 3000 to 3511, to show that the restarted buffer holds the clip's samples
    // and not just the right bounds.
    ASSERT_TRUE(buffer->read(3000, 3512, two));
    EXPECT_EQ(left[0], playClipSample(4, 0, 3000));
    EXPECT_EQ(right[511], playClipSample(4, 1, 3511));

    // A new time mapping puts other project time behind the buffer.
    mapping.changes = 7;
    // No range is stale now; the changed count alone forces the reload. The second call finds the
    // count it has just noted and leaves the buffer alone.
    EXPECT_TRUE(target->prefetch(4000, 8000));
    EXPECT_FALSE(target->prefetch(4000, 8000));
    target->setPlaylist(nullptr);
}

TEST_F(PlayChannelTest, TheSpeakerSetUpGivesMonoOrStereoAndRefusesOtherCounts)
{
    // Builds a stored set-up of two 32-bit words, the type code and then the speaker count.
    auto streamOf = [](int32 type, int32 count)
    {
        auto* stream = new FMemoryStream;
        const int32 words[2] = {type, count};
        stream->write(words, static_cast<int32>(sizeof(words)));
        return stream;
    };
    const struct
    {
        const char* name;
        // A function rather than an object, so each pass makes its own source and can release it
        // after the restore.
        std::function<CmObject*()> source;
        int32 channels;
    } cases[] = {
        {"nothing gives stereo", [] { return static_cast<CmObject*>(nullptr); }, 2},
        {"six speakers become stereo",
         []
         {
             auto* six = new ASpeakerArrangement(ASpeakerArrangement::k51);
             return static_cast<CmObject*>(six);
         },
         2},
        {"mono stays mono",
         [] { return static_cast<CmObject*>(new ASpeakerArrangement(ASpeakerArrangement::kMono)); }, 1},
        {"type -2 by count 1", [&] { return static_cast<CmObject*>(streamOf(-2, 1)); }, 1},
        {"type -2 by count 6", [&] { return static_cast<CmObject*>(streamOf(-2, 6)); }, 2},
        {"type -2 count 0 is refused", [&] { return static_cast<CmObject*>(streamOf(-2, 0)); }, -1},
        {"type -2 count 17 is refused", [&] { return static_cast<CmObject*>(streamOf(-2, 17)); }, -1},
        {"mono by type code", [&] { return static_cast<CmObject*>(streamOf(0, 0)); }, 1},
        {"attributes without an arrangement", [] { return static_cast<CmObject*>(new FAttributes); }, -1},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Starts as a mono-less three-channel track so each change shows.
        QEBAudioChannel* target = channel(3);
        CmObject* source = test.source();
        target->restoreSpeakerSetup(source, nullptr);
        if (source) source->releaseRef();
        deliver();
        const int32 expected = test.channels < 0 ? 3 : test.channels;
        EXPECT_EQ(target->getTrack()->getMainOutputChannels(), expected);
        EXPECT_EQ(target->getTimeBuffer()->getChannelCount(), expected);
        // A lower bound only, because a channel that shrinks from three to one may keep the
        // resamplers it has.
        EXPECT_GE(target->countScrubResamplers(), expected);
    }
    // A set-up stored by a newer layout is left alone.
    QEBAudioChannel* target = channel(3);
    FAttributes version;
    version.setInt64("Version", 0x60000000);
    // The same null source gives stereo when no version comes with it, so the three channels that
    // remain are due to the version alone.
    target->restoreSpeakerSetup(nullptr, &version);
    deliver();
    EXPECT_EQ(target->getTimeBuffer()->getChannelCount(), 3);
    // Accepted counts run from 1 to 16; 0 and 17 are the nearest values outside, and 16 is the
    // upper end itself.
    EXPECT_FALSE(target->setupBuffers(0));
    EXPECT_FALSE(target->setupBuffers(17));
    EXPECT_TRUE(target->setupBuffers(16));
    EXPECT_EQ(target->countScrubResamplers(), 16);
}

TEST_F(PlayChannelTest, ARestoreKeepsTheUsersThirdInsertWhenTheFixedClassIsAbsent)
{
    plugintesting::InstalledPlugin gain{"QvGain"};
    Veltraxon::FUID fixed;
    ASSERT_TRUE(fixed.fromString(QEBAudioChannel::kFixedInsertClass));
    // A precondition of the test: with the fixed class installed, a restore could put that class
    // into the third slot and the checks below would mean nothing.
    ASSERT_EQ(FComponentRegistry::instance()->findById(fixed), nullptr);

    QEBAudioChannel* target = channel(2);
    ASlotFolder* inserts = target->getInserts();
    ASSERT_NE(inserts, nullptr);
    char8 classText[64] = {};
    gain.component().toString(classText);
    // Slots count from 0, so index 2 is the third insert.
    CmObject* device = inserts->loadPlugin(classText, 2, true, false);
    ASSERT_NE(device, nullptr);
    ASlot* third = inserts->slotAt(2);
    ASSERT_NE(third, nullptr);
    // Switched off before storing, so the restore has a state to keep besides the device.
    third->setActive(false);

    PDevice* before = third->getDevice();
    ASSERT_NE(before, nullptr);
    FAttributes stored;
    ASSERT_TRUE(target->storeAttributes(stored));
    // Goes back into the channel it came from, with the slot still occupied; this is where the
    // user's device could be replaced.
    EXPECT_TRUE(target->restoreAttributes(stored));
    target->restoreSpeakerSetup(nullptr, nullptr);
    deliver();
    // Compares pointers: the same device must stay in the same slot, and a new one of the same
    // class would fail.
    EXPECT_EQ(third->getDevice(), before);
    EXPECT_EQ(inserts->slotAt(2), third);
    EXPECT_FALSE(third->isActive());
}

TEST_F(PlayChannelTest, TheSpeakerNameAndTheArrangementCopyFollowTheTrack)
{
    QEBAudioChannel* target = channel(2);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    target->restoreSpeakerSetup(&stereo, nullptr);
    deliver();
    // First made with the arrangement type's name as it is, not lower-cased.
    auto* names = dynamic_cast<UStringValue*>(target->findValueByPath("speakerName"));
    ASSERT_NE(names, nullptr);
    ASSERT_NE(stereo.getName(), nullptr);
    EXPECT_EQ(std::u16string(names->getString().text16()), std::u16string(stereo.getName()));
    // The second lookup returns the value made by the first, so views that hold it stay attached.
    EXPECT_EQ(target->findValueByPath("speakerName"), names);

    ASpeakerArrangement* copy = target->copySpeakerArrangement();
    ASSERT_NE(copy, nullptr);
    // The copy is an object of its own, equal to the track's arrangement, and the caller releases
    // it.
    EXPECT_NE(copy, target->getTrack()->getOutputArrangement(0));
    EXPECT_TRUE(copy->isSameAs(stereo));
    copy->releaseRef();

    // The set-up from attributes: "speakerArr", unless a newer layout stored it.
    FAttributes attributes;
    attributes.setObject("speakerArr", new ASpeakerArrangement(ASpeakerArrangement::kMono), 1);
    FAttributes newer;
    // 0x60000000 is the first version refused, so the channel stays stereo; 0x5FFFFFFF, one below,
    // is accepted and gives mono.
    newer.setInt64("Version", 0x60000000);
    target->restoreSpeakerSetupFromAttributes(attributes, &newer);
    deliver();
    EXPECT_EQ(target->getTrack()->getMainOutputChannels(), 2);
    FAttributes older;
    older.setInt64("Version", 0x5FFFFFFF);
    target->restoreSpeakerSetupFromAttributes(attributes, &older);
    deliver();
    EXPECT_EQ(target->getTrack()->getMainOutputChannels(), 1);
    EXPECT_EQ(target->getTimeBuffer()->getChannelCount(), 1);
    // No version at all is accepted too. The channel is mono already, so this shows that the
    // stored arrangement is used and not the stereo default of a missing one.
    target->restoreSpeakerSetupFromAttributes(attributes, nullptr);
    deliver();
    EXPECT_EQ(target->getTrack()->getMainOutputChannels(), 1);
}

TEST_F(PlayChannelTest, TheRegistryMakesABareChannelAndACopyKeepsSettingsWithBuffersOfItsOwn)
{
    // Made by name alone, with no track behind it. The getters below must cope with that, and the
    // time buffer must exist all the same.
    CmObject* made = FClassRegistry::instance()->createInstance("QEBAudioChannel");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("QEBAudioChannel"));
    EXPECT_EQ(QEBAudioChannel::classRecord.getParent(), made->classInfo()->getParent());
    EXPECT_TRUE(made->classInfo()->isA("QEBChannel"));
    auto* bare = static_cast<QEBAudioChannel*>(made);
    EXPECT_EQ(bare->getTrack(), nullptr);
    EXPECT_EQ(bare->getUnit(), nullptr);
    EXPECT_EQ(bare->getStreamMode(), 0);
    EXPECT_EQ(bare->getTakeStart(), -10000.0);
    EXPECT_NE(bare->getTimeBuffer(), nullptr);
    // Nothing to monitor without a track operator.
    EXPECT_EQ(bare->setMonitorState(1), 0);
    bare->releaseRef();

    // A source with a cached event, a stale range and settings of its own.
    AudioFile* mono = clip("copy.wav", 3, 1, 8000);
    QebTestPlaylist playlist;
    playlist.add(mono, 0.0, 4000 / kPlayRate, 0.0);
    QEBAudioChannel* source = channel(1);
    source->setPlaylist(&playlist);
    int32 result = -5;
    // Loading makes the channel cache the event it read, so the clone below has such a reference
    // to take over.
    load(source, 0, 2000, result);
    ASSERT_EQ(result, 0);
    source->setStreamMode(2);
    source->setPreloadTime(1.0);
    // The dot comes back as an underscore, so the copy's name reads Lead_Vox.
    source->setRecordBaseName(u"Lead.Vox");
    source->invalidate(true, 10.0, 12.0);

    auto* copy = static_cast<QEBAudioChannel*>(source->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isA("QEBAudioChannel"));
    EXPECT_EQ(copy->getTrack(), nullptr);
    EXPECT_EQ(copy->getStreamMode(), 2);
    EXPECT_EQ(copy->getPreloadTime(), 1.0);
    EXPECT_EQ(std::u16string(copy->getRecordBaseName().text16()), u"Lead_Vox");
    // The copy has a buffer with the same channel count and capacity but no shared storage, so one
    // channel's loading can't overwrite the other's samples.
    EXPECT_NE(copy->getTimeBuffer(), source->getTimeBuffer());
    EXPECT_EQ(copy->getTimeBuffer()->getChannelCount(), 1);
    EXPECT_EQ(copy->getTimeBuffer()->getCapacity(), source->getTimeBuffer()->getCapacity());
    EXPECT_GE(copy->countScrubResamplers(), 1);
    int64 from = 0, to = 0, copyFrom = 0, copyTo = 0;
    source->getStaleRange(from, to);
    copy->getStaleRange(copyFrom, copyTo);
    // The stale range is copied together with its pending flag; a range without the flag would
    // never lead to a reload.
    EXPECT_EQ(copyFrom, from);
    EXPECT_EQ(copyTo, to);
    EXPECT_TRUE((copy->getFlags() & QEBAudioChannel::kReloadPending) != 0);
    // Its own stale range and its own reference on the cached event: the
    // source goes first, the copy still lets go of its event cleanly.
    copy->invalidate(true, 1.0, 2.0);
    source->getStaleRange(from, to);
    // The copy's range now reaches down to 1 s, sample 44100, while the source still starts at
    // 441000.
    EXPECT_EQ(from, static_cast<int64>(10.0 * kPlayRate));
    source->setPlaylist(nullptr);
    // Releases the source while the copy lives on. The playlist and its event are locals and
    // outlast both, so the last release of the cached event comes from the copy.
    owned.clear();
    copy->releaseRef();
}
