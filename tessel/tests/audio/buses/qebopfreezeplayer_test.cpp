// The freeze player: the names it is read under, the loader reading a real
// freeze file through the timeline mapping, what a block plays from the time
// buffer (and when it is silence), the process timer's hold and start,
// relocation to a moved project's "Freeze" folder, registration with the
// recorder, the file flag, prefetch on a new mapping, storage and latency.

#include "audio/buses/qebopfreezeplayer.h"

#include "audio/buffers/abufferpool.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/files/audiofile.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/recording/qebrecorder.h"
#include "audio/streams/audioaccessor.h"
#include "audio/sync/itimecodeinterpreter.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "testsupport/testsupport.h"
#include "transport/time/ttime.h"
#include "transport/transport/ttransportrangemapping.h"

#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The freeze file's sample of frame f, channel c: exact in 32-bit floats.
float tbufFileSample(int64 frame, int32 channel)
{
    // Dividing by a power of two only shifts the exponent, so frame 45100 on channel 1 is held
    // exactly and the tests can compare with != instead of a tolerance. Channels are one apart, so
    // a value names its frame and channel only within 65536 frames: frame 65536 of channel 0
    // equals frame 0 of channel 1.
    return static_cast<float>(frame) / 65536.0f + static_cast<float>(channel);
}

// Answers the ranges the test sets, with the generation the test sets.
class TbufScriptedMapper : public ITransportRangeMapper
{
public:
    // Notes the question before it may refuse, so a refused range still shows up in asked. The
    // answer is the scripted list whatever was asked, which lets a test hand back more or less
    // than the block needs. On refusal, out is left as it was.
    bool mapRange(double from, double to, const TTimeDomain& domain, std::vector<TTimeRange>& out) override
    {
        asked.push_back(TTimeRange{from, to});
        askedDomainType = domain.getType();
        if (refuse) return false;
        out = ranges;
        return true;
    }
    int32 getGeneration() override { return generation; }

    std::vector<TTimeRange> ranges;
    // Grows with each call and is never cleared, so a test that expects one question needs a fresh
    // mapper.
    std::vector<TTimeRange> asked;
    // Stays -1 until the first call to mapRange.
    int32 askedDomainType = -1;
    int32 generation = 0;
    bool refuse = false;
};

// Installs a mapper (or a time offset) for a scope.
class TbufMappingGuard
{
public:
    // A null mapper leaves only the offset in force. The mapping keeps using the mapper for the
    // whole scope, so declare the mapper before the guard: it is then destroyed after it.
    explicit TbufMappingGuard(ITransportRangeMapper* mapper, double offset = 0.0)
    {
        TTransportRangeMapping::setMapper(mapper);
        TTransportRangeMapping::setTimeOffset(offset);
    }
    // Goes back to no mapper and no offset, not to what was set before, so guards must not be
    // nested: the inner one would switch off the outer one's mapping.
    ~TbufMappingGuard()
    {
        TTransportRangeMapping::setMapper(nullptr);
        TTransportRangeMapping::setTimeOffset(0.0);
    }
    TbufMappingGuard(const TbufMappingGuard&) = delete;
    TbufMappingGuard& operator=(const TbufMappingGuard&) = delete;
};

// A sync clock that holds the position still.
class TbufHoldingClock : public Veltraxon::ISyncClock
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // The count is constant because the clock lives on the test's stack; a release must not delete
    // it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // Returns false and leaves the position argument untouched; this is the answer that makes the
    // timer hold.
    bool getPosition(int64, int64&) QUIVRA_NONBLOCKING override { return false; }
    bool isReserved() QUIVRA_NONBLOCKING override { return false; }
    int32 getReserved() override { return 1; }
};

// Runs the program's process timer from `anchor` for a scope, and leaves it
// stopped at the anchor it found.
class TbufRunningTimer
{
public:
    // The anchor is turned into seconds at the timer's own rate: 44100 at a rate of 44100 gives
    // 1.0. The update is made at the very time of the reference, 5.0 seconds against
    // 5'000'000'000, so no time has passed and the position is the anchor itself.
    explicit TbufRunningTimer(int64 anchor) : timer(QebProcessTimer::instance())
    {
        savedAnchor = timer.getAnchorPosition();
        savedClock = timer.getSyncClock();
        const double rate = timer.getSampleRate();
        timer.setReference(5.0, static_cast<double>(anchor) / rate);
        timer.update(5'000'000'000, 0, 512);
    }
    // The closing update carries a later time than the constructor's, 6 against 5 billion, so the
    // timer is never handed a time that runs backwards.
    ~TbufRunningTimer()
    {
        timer.setSyncClock(savedClock);
        timer.reset();
        timer.setAnchorPosition(savedAnchor);
        timer.update(6'000'000'000, 0, 512);
    }
    TbufRunningTimer(const TbufRunningTimer&) = delete;
    TbufRunningTimer& operator=(const TbufRunningTimer&) = delete;

    // Public so that a test can swap the sync clock while the timer runs.
    QebProcessTimer& timer;

private:
    int64 savedAnchor = 0;
    Veltraxon::ISyncClock* savedClock = nullptr;
};

// Puts the program's recorder back as it was.
class TbufRecorderGuard
{
public:
    TbufRecorderGuard() { QEBRecorder::setInstance(&recorder); }
    // The destructor body runs before the members are destroyed, so the program has its old
    // recorder back before this one goes. Players outlive the guard, because TearDown releases
    // them, so a test must detach an attached player before the guard's scope ends.
    ~TbufRecorderGuard() { QEBRecorder::setInstance(saved); }
    TbufRecorderGuard(const TbufRecorderGuard&) = delete;
    TbufRecorderGuard& operator=(const TbufRecorderGuard&) = delete;

private:
    // Taken before the recorder, which makes itself the program's when there is none.
    QEBRecorder* saved = QEBRecorder::instance();

public:
    QEBRecorder recorder;
};

// A temporary folder with freeze files written through the tree's own file
// writer, a root, and freeze players below it.
class TbufFreezePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A file system is made only when the program has none, and only that one is released
        // again in TearDown.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        // Must come before any player is made: makePlayer takes the block size for its buffers
        // from the root.
        root.prepare();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test writes
        // files without its folder; TearDown still runs.
        ASSERT_FALSE(folder.path.empty());
    }
    void TearDown() override
    {
        // The root lets go of the players first, then the test's references are dropped: players
        // before the sinks, files and paths they work with, and the file system after all of them.
        root.removeAllChildren();
        for (QebOpFreezePlayer* player : players)
            player->releaseRef();
        for (CmObject* object : held)
            object->releaseRef();
        if (ownSystem) ownSystem->releaseRef();
    }

    // The fixture keeps the reference until TearDown, so callers can pass the path on without
    // releasing it.
    FNPath* nativePath(const std::string& native, int16 kind = FPath::kFile)
    {
        auto* path = new FNPath(FNPath::fromNative(native, kind));
        held.push_back(path);
        return path;
    }

    // Writes `frames` frames of tbufFileSample as 32-bit floats.
    void writeFreezeFile(const std::string& relative, int32 channels, int32 frames)
    {
        std::filesystem::create_directories(std::filesystem::path(folder.at(relative)).parent_path());
        auto* file = new AudioFile(nativePath(folder.at(relative)), true);
        file->setChannels(channels);
        file->setSampleSize(32);
        file->setSampleFormat(AudioCoding::kFloat);
        file->setSampleRate(44100.0f);
        // Interleaved means frame by frame: with two channels, frame 1 sits at indices 2 and 3.
        std::vector<float> interleaved;
        for (int32 f = 0; f < frames; ++f)
            for (int32 c = 0; c < channels; ++c)
                interleaved.push_back(tbufFileSample(f, c));
        AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        ASSERT_NE(access, nullptr);
        {
            // The inner scope ends the accessor before the file is released, since the accessor
            // writes through a stream of that file.
            AudioAccessor accessor(access, 1, true);
            accessor.setSampleSize(32);
            accessor.setSampleFormat(AudioCoding::kFloat);
            ASSERT_EQ(accessor.writeFrames(frames, interleaved.data(), true), frames);
        }
        file->releaseRef();
    }

    // Does not require the file to exist: for a missing one the object is still made but isValid()
    // is false, which the relocation and attach tests rely on.
    AudioFile* openFile(const std::string& relative)
    {
        auto* file = new AudioFile(nativePath(folder.at(relative)));
        held.push_back(file);
        return file;
    }

    // A player of the file below the root, outputs `channels` wide, each
    // output read by an operator downstream.
    QebOpFreezePlayer* makePlayer(AudioStream* stream, int32 channels = 2)
    {
        // The stream may be null; such a player exists but its loads fail.
        auto* player = new QebOpFreezePlayer(u"freeze", stream);
        players.push_back(player);
        ASpeakerArrangement arrangement(channels == 1 ? ASpeakerArrangement::kMono
                                                      : ASpeakerArrangement::kStereo);
        // Arrangements wider than stereo start as stereo and are then widened to the count, which
        // the four-channel case uses.
        if (channels > 2) arrangement.setChannelCount(channels);
        player->setArrangement(arrangement, arrangement);
        root.addChild(player);
        // The sink is not put below the root, so only held keeps it alive while the player's
        // outputs point at it.
        auto* sink = new QebOperator(u"sink");
        held.push_back(sink);
        sink->setInputCount(1);
        sink->setInputArrangement(0, arrangement);
        for (int32 c = 0; c < arrangement.getSpeakerCount(); ++c)
        {
            const ASpeakerProperty speaker(*arrangement.getSpeaker(c));
            player->connectOutput(0, speaker, sink, 0, speaker);
        }
        // The buffers are connected once before settle and once after it; mark and the output
        // checks then work on what the second pass left. The pool is shared by all players of a
        // test and every call starts a new assignment, so each test that processes a block makes
        // just one player.
        pool.beginAssignment(root.getBlockSize());
        player->connectBuffers(&pool);
        pool.settle();
        player->connectBuffers(&pool);
        return player;
    }

    // Loads `count` frames at `position` through the player's loader.
    int32 load(QebOpFreezePlayer* player, int64 position, int32 count, int32 channels)
    {
        // No file sample is negative, so -99 can be neither silence nor signal: frames that the
        // loader leaves unwritten fail both kinds of comparison.
        loaded.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(count), -99.0f));
        std::vector<float*> pointers;
        for (auto& channel : loaded)
            pointers.push_back(channel.data());
        // The cast selects the loader's read, which goes to the file through the mapping. The
        // player also has the time buffer's read, which copies what is already loaded. The result
        // is 0 on success and -1 on failure.
        return static_cast<IAudioLoader*>(player)->read(position, count, channels, pointers.data());
    }

    // Fills a block's outputs with a marker, so that silence shows.
    void mark(QebOpFreezePlayer* player, float value)
    {
        // The tests pass 9.0, above any sample their two-channel files hold, so a block that
        // process() did not write can pass neither as silence nor as signal.
        for (int32 c = 0; c < player->getMainOutputChannels(); ++c)
            std::fill(player->outputBufferAt(0, c), player->outputBufferAt(0, c) + root.getBlockSize(),
                      value);
    }
    // Output c from frame `from` on holds the file from `filePosition` on.
    bool outputHoldsFile(QebOpFreezePlayer* player, int32 c, int32 from, int64 filePosition)
    {
        // filePosition belongs to output frame `from`, not to frame 0: with from 40 and
        // filePosition 44100, frame 40 must hold file frame 44100 and frame 41 must hold 44101.
        const float* out = player->outputBufferAt(0, c);
        for (int32 f = from; f < root.getBlockSize(); ++f)
            if (out[f] != tbufFileSample(filePosition + (f - from), c)) return false;
        return true;
    }
    bool outputSilent(QebOpFreezePlayer* player, int32 c, int32 from, int32 to)
    {
        // The range is half open: 0 to 40 checks frames 0 to 39.
        const float* out = player->outputBufferAt(0, c);
        for (int32 f = from; f < to; ++f)
            if (out[f] != 0.0f) return false;
        return true;
    }

    QuivraTesting::TempFolder folder{"tbuf-freeze"};
    FNFileSystem* ownSystem = nullptr;
    QebProcessRoot root;
    ABufferPool pool;
    std::vector<QebOpFreezePlayer*> players;
    std::vector<CmObject*> held;
    std::vector<std::vector<float>> loaded;
};

} // namespace

TEST_F(TbufFreezePlayerTest, StoredNamesOfEveryVersionCreateFreezePlayers)
{
    for (const char* name : {"QebOpFreezePlayer", "AOpFreezePlayer", "AOpChannelFreezePlayer"})
    {
        SCOPED_TRACE(name);
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isA("QebOpFreezePlayer"));
        EXPECT_TRUE(made->isA("QebOpBus"));
        EXPECT_EQ(static_cast<QebOpFreezePlayer*>(made)->getBusKind(), QebOpBus::kPlain);
        // createInstance hands over a reference, and this object is not in any of the fixture's
        // lists, so it is released here.
        made->releaseRef();
    }
    // New players are written under the class's own name.
    EXPECT_STREQ(QebOpFreezePlayer::classRecord.getPersistentName(), "QebOpFreezePlayer");
}

TEST_F(TbufFreezePlayerTest, TheLoaderReadsTheTimelineRangesOfTheMappingIntoOneBlock)
{
    // 50000 frames leave room for the one-second shift, which reads 45100 to 45199, and still let
    // the last case run over the end at 49950. They are also below 65536, so each sample value
    // names one frame and channel.
    writeFreezeFile("freeze.wav", 2, 50000);
    QebOpFreezePlayer* player = makePlayer(openFile("freeze.wav"));
    struct Case
    {
        const char* what;
        bool withMapper;
        double offsetSeconds;
        std::vector<TTimeRange> ranges;
        // Expected: per frame of the 100 loaded at 1000, the file frame (or -1 for silence).
        std::vector<std::pair<int32, int64>> runs; // (frames, first file frame)
    };
    // At 44100 frames a second, an offset of 1.0 moves position 1000 to 45100. In the hair case
    // both ends are rounded to the nearest sample: 1999.9995 becomes 2000 and 2030.0004 becomes
    // 2030, so the first run has 30 frames; cutting off the fraction would start at 1999 and shift
    // the whole run. A range of -30 to 70 gives 30 silent frames and then file frame 0 at block
    // frame 30.
    const Case cases[] = {
        {"no mapper: as it stands", false, 0.0, {}, {{100, 1000}}},
        {"no mapper: shifted by the time offset", false, 1.0, {}, {{100, 45100}}},
        {"a jump splits the block", true, 0.0, {{1000, 1040}, {5000, 5060}}, {{40, 1000}, {60, 5000}}},
        {"values a hair off whole samples",
         true,
         0.0,
         {{1999.9995, 2030.0004}, {7000.0002, 7070}},
         {{30, 2000}, {70, 7000}}},
        {"a segment longer than the block is cut", true, 0.0, {{3000, 3500}}, {{100, 3000}}},
        {"segments short of the block leave silence", true, 0.0, {{3000, 3080}}, {{80, 3000}, {20, -1}}},
        {"before the file's start is silence", true, 0.0, {{-30, 70}}, {{30, -1}, {70, 0}}},
        {"past the file's end is silence", true, 0.0, {{49950, 50050}}, {{50, 49950}, {50, -1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TbufScriptedMapper mapper;
        mapper.ranges = c.ranges;
        TbufMappingGuard guard(c.withMapper ? &mapper : nullptr, c.offsetSeconds);
        // Returns 0 in every case: ranges that are too short, or lie outside the file, are filled
        // with silence and are not errors.
        ASSERT_EQ(load(player, 1000, 100, 2), 0);
        if (c.withMapper)
        {
            // The whole block is asked for once, 1000 to 1100, even where the answer splits it.
            // The count holds because each case has its own mapper.
            ASSERT_EQ(mapper.asked.size(), 1u);
            EXPECT_EQ(mapper.asked[0].start, 1000.0);
            EXPECT_EQ(mapper.asked[0].end, 1100.0);
            EXPECT_EQ(mapper.askedDomainType, TTimeDomain::kSamples);
        }
        int32 frame = 0;
        // One flag for all 200 samples, so a shifted block reports one failure under its case name
        // instead of hundreds.
        bool right = true;
        for (const auto& [frames, first] : c.runs)
            for (int32 i = 0; i < frames; ++i, ++frame)
                for (int32 ch = 0; ch < 2; ++ch)
                {
                    const float expected = first < 0 ? 0.0f : tbufFileSample(first + i, ch);
                    if (loaded[static_cast<size_t>(ch)][static_cast<size_t>(frame)] != expected)
                        right = false;
                }
        // Checks the table as well: the runs of each case must add up to the 100 frames loaded.
        EXPECT_EQ(frame, 100);
        EXPECT_TRUE(right);
    }
}

TEST_F(TbufFreezePlayerTest, AReadThatCannotBeMadeFailsAndLeavesSilence)
{
    writeFreezeFile("freeze.wav", 2, 1000);
    QebOpFreezePlayer* player = makePlayer(openFile("freeze.wav"));
    {
        SCOPED_TRACE("a channel count other than the file's");
        // A stereo file is not mixed down to one channel: the load fails. The buffer is still
        // overwritten, so the caller finds zeros and not the -99 that load put there.
        EXPECT_EQ(load(player, 0, 50, 1), -1);
        EXPECT_EQ(loaded[0], std::vector<float>(50, 0.0f));
    }
    {
        SCOPED_TRACE("the mapping refuses the range");
        TbufScriptedMapper mapper;
        mapper.refuse = true;
        TbufMappingGuard guard(&mapper);
        // Without ranges from the mapper the loader does not fall back to the unmapped position;
        // it fails and clears the buffers.
        EXPECT_EQ(load(player, 0, 50, 2), -1);
        EXPECT_EQ(loaded[1], std::vector<float>(50, 0.0f));
    }
    {
        SCOPED_TRACE("the file is gone");
        std::filesystem::remove(folder.at("freeze.wav"));
        // A new file object and a new player are made after the removal, so nothing the first
        // player has already opened can serve the read.
        QebOpFreezePlayer* orphan = makePlayer(openFile("freeze.wav"));
        EXPECT_EQ(load(orphan, 0, 50, 2), -1);
        EXPECT_EQ(loaded[0], std::vector<float>(50, 0.0f));
    }
    {
        SCOPED_TRACE("no stream");
        QebOpFreezePlayer* empty = makePlayer(nullptr);
        EXPECT_EQ(load(empty, 0, 50, 2), -1);
    }
}

TEST_F(TbufFreezePlayerTest, FilesOfOneOrManyChannelsReadIntoTheirChannelBuffers)
{
    for (int32 channels : {1, 2, 4})
    {
        SCOPED_TRACE(channels);
        const std::string name = "freeze" + std::to_string(channels) + ".wav";
        writeFreezeFile(name, channels, 3000);
        QebOpFreezePlayer* player = makePlayer(openFile(name), channels);
        // Frames 2000 to 2699 lie inside the 3000 written, so no silence is mixed in, and a
        // non-zero start shows that the position is honoured for each channel count.
        ASSERT_EQ(load(player, 2000, 700, channels), 0);
        bool right = true;
        for (int32 c = 0; c < channels; ++c)
            for (int32 f = 0; f < 700; ++f)
                if (loaded[static_cast<size_t>(c)][static_cast<size_t>(f)] != tbufFileSample(2000 + f, c))
                    right = false;
        EXPECT_TRUE(right);
    }
}

TEST_F(TbufFreezePlayerTest, ABlockPlaysFromTheTimeBufferOnlyWhenTheRecordHoldsAllOfIt)
{
    writeFreezeFile("freeze.wav", 2, 20000);
    QebOpFreezePlayer* player = makePlayer(openFile("freeze.wav"));
    root.setDisabled(true); // offline: the root runs at position 0
    const int32 block = root.getBlockSize();
    ASSERT_EQ(root.getCurrentPosition(), 0);
    ASSERT_GT(player->getCapacity(), 2 * block);
    struct Case
    {
        const char* what;
        int64 filledTo;
        bool plays;
    };
    const Case cases[] = {
        {"the record ends exactly at the block's end", block, true},
        {"the record ends one sample short", block - 1, false},
        {"the record holds more", 3 * block, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case fills from 0 again, so what counts is the end of the new record and not what
        // the case before had loaded.
        ASSERT_TRUE(player->fillRange(0, c.filledTo));
        mark(player, 9.0f);
        // A block is played whole or not at all, and the result tells which. With a block of 512,
        // a record up to 512 plays; one up to 511 returns false and silences all 512 frames,
        // including the 511 that were loaded.
        EXPECT_EQ(player->process(), c.plays);
        for (int32 ch = 0; ch < 2; ++ch)
        {
            if (c.plays)
            {
                EXPECT_TRUE(outputHoldsFile(player, ch, 0, 0));
            }
            else
            {
                EXPECT_TRUE(outputSilent(player, ch, 0, block));
            }
        }
    }
    {
        SCOPED_TRACE("the root does not run");
        // The last case left three blocks on record, so the silence here comes from the root's
        // state and not from missing data.
        root.setDisabled(false);
        mark(player, 9.0f);
        EXPECT_FALSE(player->process());
        EXPECT_TRUE(outputSilent(player, 0, 0, block));
        root.setDisabled(true);
    }
    {
        SCOPED_TRACE("a time buffer of more than 16 channels keeps no buffers");
        // The refused size also drops the channels the buffer had, so the fill after it fails too.
        // This has to stay the last step on this player, because nothing can be played from it
        // afterwards.
        EXPECT_FALSE(player->setSize(17, 4096));
        EXPECT_EQ(player->getChannelCount(), 0);
        EXPECT_FALSE(player->fillRange(0, block));
        mark(player, 9.0f);
        EXPECT_FALSE(player->process());
        EXPECT_TRUE(outputSilent(player, 1, 0, block));
    }
    root.setDisabled(false);
    root.flushPendingResumes();
}

TEST_F(TbufFreezePlayerTest, TheProcessTimersHoldAndStartSilenceWhatTheBufferPlays)
{
    writeFreezeFile("freeze.wav", 2, 60000);
    QebOpFreezePlayer* player = makePlayer(openFile("freeze.wav"));
    // 32768 is a power of two, so 40 / 32768 is exact and multiplies back to exactly 40. The call
    // also resizes the time buffer, so it belongs before fillRange.
    player->setSampleRate(32768.0); // latencies below are whole samples
    const int32 block = root.getBlockSize();
    // At a rate of 44100 the record made below reaches frame 47100, inside the 60000 of the file.
    const int64 anchor = static_cast<int64>(QebProcessTimer::instance().getSampleRate()); // one second
    TbufRunningTimer running(anchor);
    ASSERT_TRUE(root.isRunning());
    ASSERT_EQ(root.getCurrentPosition(), anchor);
    // The record starts 1000 samples before the anchor, so the block that begins 40 samples early
    // is loaded in full. Silence in the steps below is therefore the timer's doing and not a gap
    // in the record.
    ASSERT_TRUE(player->fillRange(anchor - 1000, anchor + 3000));
    {
        SCOPED_TRACE("at the start: as read");
        mark(player, 9.0f);
        EXPECT_TRUE(player->process());
        EXPECT_TRUE(outputHoldsFile(player, 0, 0, anchor));
    }
    {
        SCOPED_TRACE("40 samples before the start: those are silence");
        ASSERT_GT(block, 40);
        // The negative latency moves the block to anchor - 40. Its first 40 frames lie before the
        // timer's start and are silenced although they are loaded; frame 40 is the anchor sample.
        player->setLatency(-40.0 / 32768.0);
        mark(player, 9.0f);
        EXPECT_TRUE(player->process());
        for (int32 ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE(outputSilent(player, ch, 0, 40));
            EXPECT_TRUE(outputHoldsFile(player, ch, 40, anchor));
        }
        player->setLatency(0.0);
    }
    {
        SCOPED_TRACE("the sync clock holds: all silence");
        TbufHoldingClock holding;
        running.timer.setSyncClock(&holding);
        mark(player, 9.0f);
        // Still true although all is silent: the record held the block and the hold muted it
        // afterwards. False is the answer when there was nothing to play.
        EXPECT_TRUE(player->process());
        EXPECT_TRUE(outputSilent(player, 0, 0, block));
        EXPECT_TRUE(outputSilent(player, 1, 0, block));
        // The timer is given a bare pointer, so the clock is taken out before it goes out of
        // scope.
        running.timer.setSyncClock(nullptr);
    }
}

TEST_F(TbufFreezePlayerTest, AFreezeFileFoundOnlyInTheMovedProjectsFreezeFolderPlaysAfterRelocate)
{
    writeFreezeFile("moved/Freeze/take.wav", 2, 5000);
    // Nothing is ever written at this path, so the stream starts out invalid and only its file
    // name, take.wav, can lead to the moved copy.
    AudioFile* stream = openFile("old/Freeze/take.wav");
    QebOpFreezePlayer* player = makePlayer(stream);
    ASSERT_FALSE(stream->isValid());
    FNPath* moved = nativePath(folder.at("moved"), FPath::kFolder);
    FNPath* elsewhere = nativePath(folder.at("elsewhere"), FPath::kFolder);

    // No folder, or a folder without Freeze/take.wav, is a plain false, and the stream stays as it
    // was.
    EXPECT_FALSE(player->relocate(nullptr));
    EXPECT_FALSE(player->relocate(elsewhere));
    EXPECT_FALSE(stream->isValid());

    // Needed before the relocation that succeeds, because that one registers the player with the
    // program's recorder.
    TbufRecorderGuard recorder;
    EXPECT_TRUE(player->relocate(moved));
    EXPECT_TRUE(stream->isValid());
    std::string native;
    ASSERT_TRUE(static_cast<FNPath*>(stream->getPath())->toNative(native));
    EXPECT_EQ(std::filesystem::path(native), std::filesystem::path(folder.at("moved/Freeze/take.wav")));
    // Attached for preloading on the way.
    EXPECT_EQ(recorder.recorder.countTimeBuffers(), 1);
    EXPECT_EQ(player->getChannelCount(), 2);

    root.setDisabled(true);
    ASSERT_TRUE(player->fillRange(0, root.getBlockSize()));
    mark(player, 9.0f);
    EXPECT_TRUE(player->process());
    EXPECT_TRUE(outputHoldsFile(player, 1, 0, 0));
    // True even though this folder has no such file: a stream that is valid is not looked for
    // again.
    EXPECT_TRUE(player->relocate(elsewhere)); // valid already
    root.setDisabled(false);
    root.flushPendingResumes();
    // The guard's recorder is destroyed at the end of the test, while the player lives until
    // TearDown, so it must be off the recorder's list by then.
    player->detachTimeBuffer();
}

TEST_F(TbufFreezePlayerTest, AttachingSizesTheBufferToThePreloadTimeAndRegistersIt)
{
    writeFreezeFile("freeze.wav", 2, 1000);
    TbufRecorderGuard recorder;
    QebOpFreezePlayer* player = makePlayer(openFile("freeze.wav"));
    player->setSampleRate(48000.0);
    // Two seconds of sound: 2 * 48000 = 96000 samples. Setting the rate is enough to resize the
    // buffer.
    EXPECT_EQ(player->getCapacity(), 96000); // resized, not registered
    EXPECT_EQ(recorder.recorder.countTimeBuffers(), 0);

    player->attachTimeBuffer();
    EXPECT_EQ(recorder.recorder.countTimeBuffers(), 1);
    // The recorder lists players by their time buffer base, whose address may differ from the
    // player's own, hence the cast before comparing.
    EXPECT_EQ(recorder.recorder.getTimeBuffer(0), static_cast<QEBTimeBuffer*>(player));
    EXPECT_EQ(player->getChannelCount(), 2);
    EXPECT_EQ(player->getCapacity(), 96000);
    player->detachTimeBuffer();
    EXPECT_EQ(recorder.recorder.countTimeBuffers(), 0);

    // A stream that is not valid attaches nothing.
    QebOpFreezePlayer* orphan = makePlayer(openFile("missing.wav"));
    orphan->attachTimeBuffer();
    EXPECT_EQ(recorder.recorder.countTimeBuffers(), 0);

    // A player that goes unregisters itself.
    auto* passing = new QebOpFreezePlayer(u"passing", openFile("freeze.wav"));
    passing->attachTimeBuffer();
    EXPECT_EQ(recorder.recorder.countTimeBuffers(), 1);
    passing->releaseRef();
    EXPECT_EQ(recorder.recorder.countTimeBuffers(), 0);
}

TEST_F(TbufFreezePlayerTest, TheFreezeFlagSetsBitThreeAndClearsBitNine)
{
    writeFreezeFile("freeze.wav", 1, 10);
    AudioFile* file = openFile("freeze.wav");
    QebOpFreezePlayer* player = makePlayer(file, 1);
    struct Case
    {
        uint16 before;
        bool flag;
        uint16 after;
    };
    // Bit three is 8 and bit nine is 512. Setting the flag turns 576 (512 + 64) into 72 (8 + 64).
    // Clearing it turns 584 into 576: bit three goes and bit nine stays as it was. So setting and
    // then clearing does not bring bit nine back: 512 becomes 8 and then 0. Bit 64 stands for the
    // flags that must not change.
    const Case cases[] = {
        {0, true, 8},  {512, true, 8}, {512 | 64, true, 8 | 64}, {8 | 512 | 64, false, 512 | 64},
        {0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        // Cleared first, so that c.before is the whole state and no bit of the case before is left
        // over.
        file->clearFileFlags(0xffff);
        file->setFileFlags(c.before);
        player->setFreezeFileFlag(c.flag);
        EXPECT_EQ(file->getFileFlags(), c.after);
    }
    file->clearFileFlags(0xffff);
    // A path of another kind than a native one is no file path.
    EXPECT_EQ(player->getFilePath(), file->getPath());
    EXPECT_EQ(makePlayer(nullptr)->getFilePath(), nullptr);
}

TEST_F(TbufFreezePlayerTest, PrefetchRefillsFreshOnlyWhenTheMappingChanged)
{
    writeFreezeFile("freeze.wav", 2, 20000);
    QebOpFreezePlayer* player = makePlayer(openFile("freeze.wav"));
    // The result says whether prefetch refilled the buffer, not whether the range is available.
    EXPECT_FALSE(player->prefetch(0, 1000)); // nothing loaded yet
    ASSERT_TRUE(player->fillRange(0, 1000));
    EXPECT_FALSE(player->prefetch(1000, 2000)); // no mapper, as at the last prefetch
    // -1 is the generation noted while no mapper is set, so generation 3 below counts as a change.
    EXPECT_EQ(player->getMappingGeneration(), -1);

    TbufScriptedMapper mapper;
    mapper.generation = 3;
    mapper.ranges = {{9000, 9500}};
    TbufMappingGuard guard(&mapper);
    // The new generation throws away the record of 0 to 1000 and loads the asked range alone, so
    // the record then starts at 4000. Positions on record are timeline positions: 4000 holds file
    // frame 9000, and 4499 holds 9499.
    EXPECT_TRUE(player->prefetch(4000, 4500));
    EXPECT_EQ(player->getMappingGeneration(), 3);
    int64 start = 0, end = 0;
    ASSERT_TRUE(player->getRange(start, end));
    EXPECT_EQ(start, 4000);
    EXPECT_EQ(end, 4500);
    std::vector<float> left(500), right(500);
    float* both[2] = {left.data(), right.data()};
    // The qualified name picks the time buffer's read, which copies from the record; the loader's
    // read would go to the file and prove nothing about the prefetch.
    ASSERT_TRUE(player->QEBTimeBuffer::read(4000, 4500, both));
    EXPECT_EQ(left[0], tbufFileSample(9000, 0));
    EXPECT_EQ(right[499], tbufFileSample(9499, 1));

    // 4500 to 5000 is not on record, yet nothing is refilled, because the generation is still 3. A
    // new number is enough to cause a refill, even with the ranges unchanged.
    EXPECT_FALSE(player->prefetch(4500, 5000));
    mapper.generation = 4;
    EXPECT_TRUE(player->prefetch(4500, 5000));
}

TEST_F(TbufFreezePlayerTest, StorageKeepsTheStreamAndLatencyIsItsOwnTarget)
{
    writeFreezeFile("freeze.wav", 2, 10);
    AudioFile* file = openFile("freeze.wav");
    QebOpFreezePlayer* player = makePlayer(file);
    auto* list = new FAttributes;
    held.push_back(list);
    ASSERT_TRUE(player->storeAttributes(*list));
    QebOpFreezePlayer* restored = makePlayer(nullptr);
    ASSERT_TRUE(restored->restoreAttributes(*list));
    // The attribute list carries the stream object itself, so both players now share one file and
    // not two files on the same path.
    EXPECT_EQ(restored->getStream(), file);
    restored->setStream(nullptr);
    EXPECT_EQ(restored->getStream(), nullptr);

    EXPECT_EQ(player->getRequiredLatency(), 0);
    QebCompensationContext context;
    context.latency = 441;
    player->applyLatencyTarget(context);
    EXPECT_EQ(player->getRequiredLatency(), 441);
    // The target is given in samples and getLatency answers in seconds: at a rate of 44100, 441
    // samples are 0.01.
    EXPECT_DOUBLE_EQ(player->getLatency(), 441.0 / player->getSampleRate());

    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    QebOpFreezePlayer* joined = makePlayer(nullptr, 1);
    joined->setArrangement(mono, stereo);
    ASpeakerArrangement expected;
    // Input and output do not keep their separate widths: both sides take the union of the two
    // arrangements.
    expected.unite(mono, stereo);
    EXPECT_TRUE(joined->getInputArrangement(0)->isSameAs(expected));
    EXPECT_TRUE(joined->getOutputArrangement(0)->isSameAs(expected));
}

TEST_F(TbufFreezePlayerTest, TheBinaryFormIsTheBusFollowedByItsStream)
{
    auto bytes = [](bool withStream)
    {
        auto* stream = new FMemoryStream;
        {
            // The inner scope ends the writing archive before the stream is rewound for the
            // reader.
            FNewArchive archive(stream, true);
            // The order and width of these writes are the format that readBinary expects, so they
            // must change together with it. The 12 comes back as the bus id.
            stream->writeInt32(12);
            stream->writeInt32(1);
            ASpeakerArrangement arrangement(ASpeakerArrangement::kStereo);
            arrangement.writeBinary(archive);
            arrangement.writeBinary(archive);
            FString(u"Frozen").writeBinary(archive);
            stream->writeUInt8(2);
            stream->writeUInt8(0);
            stream->writeInt32(0); // no child buses
            if (withStream)
            {
                auto* path = new FNPath(u"/project/Freeze/take.wav", FPath::kFile);
                auto* file = new AudioFile(path);
                archive.writeObject(file);
                // The test gives up its own references once the file is written.
                file->releaseRef();
                path->releaseRef();
            }
        }
        stream->seek(0, 0);
        return stream;
    };
    // Reading a bus brings in a stored id, so the program's id counter is noted here and put back
    // at the end, to keep later tests unaffected.
    const int32 counter = QebOpBus::getNextBusId();
    for (bool withStream : {true, false})
    {
        SCOPED_TRACE(withStream ? "with its stream" : "the stream missing");
        FMemoryStream* stream = bytes(withStream);
        held.push_back(stream);
        QebOpFreezePlayer* player = makePlayer(nullptr);
        FNewArchive archive(stream, false);
        // Without the stream the read reports false, but the bus part read before it stays: the id
        // is 12 and the output has two speakers in both rounds.
        EXPECT_EQ(player->readBinary(archive), withStream);
        EXPECT_EQ(player->getBusId(), 12);
        EXPECT_EQ(player->getOutputArrangement(0)->getSpeakerCount(), 2);
        if (withStream)
        {
            ASSERT_NE(player->getStream(), nullptr);
            ASSERT_NE(player->getStream()->getPath(), nullptr);
            const char16* name = player->getStream()->getPath()->getName().text16();
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(std::u16string(name), u"take.wav");
        }
    }
    QebOpBus::setNextBusId(counter);
}

TEST_F(TbufFreezePlayerTest, ASynchronousPreloadFillsAnAttachedPlayerFromItsFile)
{
    // Long enough for the whole window: two seconds at 44100 are 88200 samples, so the load from
    // 10000 ends at 98200.
    writeFreezeFile("freeze.wav", 2, 120000);
    QebTestChannelUnits programRoot(root);
    TbufRecorderGuard recorder;
    QebOpFreezePlayer* player = makePlayer(openFile("freeze.wav"));
    player->attachTimeBuffer();
    const int64 window =
        QEBPreloadThread::preloadSamplesFor(QEBRecorder::kDefaultPreloadTime, root.getSampleRate());
    ASSERT_EQ(player->getCapacity(), window);

    QEBPreloadThread preload; // reads the program's root and recorder
    // The record is checked right after the call with no wait, so loadAt must have finished
    // loading when it returns.
    preload.loadAt(10000);
    int64 start = 0, end = 0;
    ASSERT_TRUE(player->getRange(start, end));
    EXPECT_EQ(start, 10000);
    EXPECT_EQ(end, 10000 + window);

    root.setDisabled(true);
    const int32 block = root.getBlockSize();
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    float* both[2] = {left.data(), right.data()};
    // The first and the last block of the window. With 88200 samples and a block of 512 the last
    // one starts at 97688, so a load that stopped early or slipped by a sample shows at its end.
    for (int64 at : {int64(10000), 10000 + window - block})
    {
        SCOPED_TRACE(at);
        ASSERT_TRUE(player->QEBTimeBuffer::read(at, at + block, both));
        EXPECT_EQ(left[0], tbufFileSample(at, 0));
        EXPECT_EQ(right[static_cast<size_t>(block) - 1], tbufFileSample(at + block - 1, 1));
    }
    root.setDisabled(false);
    root.flushPendingResumes();
    player->detachTimeBuffer();
    EXPECT_EQ(recorder.recorder.countTimeBuffers(), 0);
}
