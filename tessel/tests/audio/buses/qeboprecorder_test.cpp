// The recorder bus: its ring of the last seconds of input, sized from the
// audio device, the stamps that tie ring frames to engine positions, reads
// that succeed only for frames the ring still holds, the record offset, the
// ring's life with the enabled state, and children that read the parent's
// ring through their own speakers.

#include "audio/buffers/abufferpool.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/engine/qebprocessroot.h"
#include "base/object/fclass.h"

#include "ebustestsource.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/rectestdeck.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Sample i of channel c at engine position p: exact in a float for the
// positions these tests reach, and different on every channel.
float recSampleAt(int32 channel, int64 position)
{
    // Channel 1 runs below zero: position 0 gives 0 on channel 0 and -1 on channel 1, so swapped
    // channels cannot pass for each other. Floats hold whole numbers exactly up to 2^24, far above
    // the 256000 frames of the longest run here, which is why the tests can compare with ==.
    return static_cast<float>(channel == 0 ? position : -position - 1);
}

// A recorder bus at 44100 Hz and 512 frames, fed by a source that carries
// recSampleAt for each block's positions.
class RecRingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host goes in before prepare, so that the engine takes its rate and block size from
        // this driver; makeRecorder then sizes its sources by that block.
        root.setDriverHost(&driver);
        root.prepare();
    }
    void TearDown() override
    {
        root.removeAllChildren();
        // The fixture drops its own reference to each bus once the root has let go of its
        // children. The sources follow last, because the buses were given plain pointers to them.
        for (QebOpBus* bus : buses)
            bus->releaseRef();
        for (EbusScriptedSource* source : sources)
            delete source;
    }

    QebOpRecorder* makeRecorder(int32 type = ASpeakerArrangement::kStereo)
    {
        auto* recorder = new QebOpRecorder(u"recorder bus");
        // The bus joins the prepared root before it gets its arrangement, and resizeRing is then
        // called outright, so the ring fits both the engine's block and the final channel count.
        root.addChild(recorder);
        ASpeakerArrangement arrangement(type);
        recorder->setArrangement(arrangement, arrangement);
        recorder->resizeRing();
        buses.push_back(recorder);
        auto* source = new EbusScriptedSource(recorder->getMainOutputChannels(), root.getBlockSize());
        sources.push_back(source);
        recorder->addSource(source);
        connect(recorder);
        return recorder;
    }
    // The bus connects twice around settle, so the buffers it ends up with come from the settled
    // pool. This has to be repeated after a change of arrangement, as the mono case below does.
    void connect(QebOpBus* bus)
    {
        pool.beginAssignment(root.getBlockSize());
        bus->connectBuffers(&pool);
        pool.settle();
        bus->connectBuffers(&pool);
    }
    // One engine block: the source's block for the position, the bus, then
    // the root's advance.
    void runBlocks(QebOpRecorder* recorder, int32 count)
    {
        // The block goes into the newest source, so the recorder passed in must be the last one
        // that makeRecorder returned.
        EbusScriptedSource* source = sources.back();
        for (int32 b = 0; b < count; ++b)
        {
            // The position is taken before anything is processed, since root.process moves it on.
            // Were the root to go first, the recorder would ask for a position one block past the
            // one the source holds.
            const int64 at = root.getEnginePosition();
            source->record(0, at, 0.0f);
            for (size_t c = 0; c < source->data[0].size(); ++c)
                for (int32 i = 0; i < root.getBlockSize(); ++i)
                    source->data[0][c][static_cast<size_t>(i)] = recSampleAt(static_cast<int32>(c), at + i);
            recorder->process();
            root.process();
        }
    }
    // Whether `frames` interleaved frames of `channels` hold the source's
    // samples from `from`, channel i being source channel map[i].
    static bool holdsInput(const std::vector<float>& frames, int64 from, const std::vector<int32>& map)
    {
        // The number of channels is the frame stride, so the map must name at least one channel
        // and the vector must hold whole frames. With map {1, 0}, frame f must be channel 1 then
        // channel 0 at position from + f.
        const auto channels = map.size();
        for (size_t f = 0; f * channels < frames.size(); ++f)
            for (size_t i = 0; i < channels; ++i)
                if (frames[f * channels + i] != recSampleAt(map[i], from + static_cast<int64>(f))) return false;
        return true;
    }

    // Members are destroyed in reverse order of declaration, so the deck and the driver outlive
    // the root that uses them. The deck's rate and the driver's rate are separate values; tests
    // that change one change the other too.
    RecTestDeck deck{44100.0};
    QebTestDriver driver{44100.0, 512};
    QebProcessRoot root;
    ABufferPool pool;
    std::vector<QebOpBus*> buses;
    std::vector<EbusScriptedSource*> sources;
};

// 4.5 s at 44100 Hz are 198450 frames; two blocks of 512 bring the ring to 199474.
constexpr int32 kRecRingFrames = 198450 + 2 * 512;

} // namespace

TEST_F(RecRingTest, TheRingHoldsFourAndAHalfSecondsPlusTwoBlocksAndReachesThatFarBack)
{
    QebOpRecorder* recorder = makeRecorder();
    EXPECT_EQ(recorder->getRingLength(), kRecRingFrames);
    EXPECT_EQ(recorder->getRingChannels(), 2);
    ASSERT_TRUE(recorder->hasRing());

    // 500 blocks are 256000 frames, more than the 199474 of the ring, so its oldest content has
    // been overwritten by the time the range is read.
    runBlocks(recorder, 500);
    int64 start = 0;
    int64 length = 0;
    ASSERT_TRUE(recorder->getRecordedRange(start, length));
    const int64 lastStamped = root.getEnginePosition();
    // The range ends at the engine position and leaves out the two spare blocks: 256000 - 198450 =
    // 57550 is the oldest frame offered, although the ring is 1024 frames longer than that.
    EXPECT_EQ(start, lastStamped - 198450);
    EXPECT_EQ(length, 198450);

    // The length follows the device's rate and the engine's block.
    struct Case
    {
        double rate;
        int32 block;
        int32 frames;
    };
    // Each length is again 4.5 times the rate plus two blocks: 48000 Hz gives 216000, and 2 * 64
    // makes it 216128.
    const Case cases[] = {{48000.0, 64, 216000 + 128}, {96000.0, 1024, 432000 + 2048}, {22050.0, 32, 99225 + 64}};
    for (const Case& c : cases)
    {
        deck.get()->setSampleRate(c.rate, 1.0);
        driver.rate = c.rate;
        driver.block = c.block;
        root.prepare();
        recorder->resizeRing();
        EXPECT_EQ(recorder->getRingLength(), c.frames) << c.rate << " Hz, " << c.block;
        EXPECT_EQ(QebOpRecorder::ringLengthFor(c.rate, c.block), c.frames);
    }
}

TEST_F(RecRingTest, ARecorderMadeBeforeTheAudioDeviceTakesItsRingFromTheEngine)
{
    // The program makes its input channels' recorders before its audio
    // device: they take their ring once the engine hands down its rate and
    // block size, and follow later changes without being asked.
    QebDeck* program = QebDeck::instance();
    // The deck is taken away while the bus is built and arranged, and put back before the bus
    // joins the root. The ring can then only come from joining the engine, as resizeRing is not
    // called in this test.
    QebDeck::setInstance(nullptr);
    auto* early = new QebOpRecorder(u"early recorder");
    buses.push_back(early);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    early->setArrangement(stereo, stereo);
    QebDeck::setInstance(program);
    EXPECT_FALSE(early->hasRing());
    EXPECT_EQ(early->getRingLength(), 0);

    root.addChild(early);
    EXPECT_TRUE(early->hasRing());
    EXPECT_EQ(early->getRingLength(), kRecRingFrames);

    deck.get()->setSampleRate(48000.0, 1.0);
    driver.rate = 48000.0;
    driver.block = 64;
    // Preparing the root again is enough to resize the ring of a bus already under it.
    root.prepare();
    EXPECT_EQ(early->getRingLength(), 216000 + 128);
    EXPECT_TRUE(early->hasRing());
}

TEST_F(RecRingTest, ReadsGiveTheInputSampleExactAlsoAcrossTheRingsEnd)
{
    QebOpRecorder* recorder = makeRecorder();
    runBlocks(recorder, 500);
    struct Case
    {
        const char* what;
        int64 from;
        int32 count;
    };
    // After 500 blocks the readable positions are 57550 up to 256000. The first case runs from
    // 199374 to 199674 and so passes 199474, one full ring length, where the read has to continue
    // at the ring's start. Position 200000 lies 320 frames into its block, so 17 frames stay
    // inside it.
    const Case cases[] = {
        {"across the ring's end", kRecRingFrames - 100, 300},
        {"the last stamped block", root.getEnginePosition() - 512, 512},
        {"a part of one block", 200000, 17},
        {"the oldest frames", root.getEnginePosition() - 198450, 1000},
    };
    for (const Case& c : cases)
    {
        // The filler 0.5 is no whole number, so recSampleAt can never produce it and a frame the
        // read left out fails the comparison.
        std::vector<float> frames(static_cast<size_t>(c.count) * 2, 0.5f);
        ASSERT_TRUE(recorder->read(c.from, c.count, frames.data())) << c.what;
        EXPECT_TRUE(holdsInput(frames, c.from, {0, 1})) << c.what;
    }
}

TEST_F(RecRingTest, ABlockWithoutInputIsKeptAsSilenceNotAsTheLastBlock)
{
    QebOpRecorder* recorder = makeRecorder();
    runBlocks(recorder, 4);
    // The source has no block for the next position: the bus mixes nothing.
    const int64 quiet = root.getEnginePosition();
    // The source still holds the block for 1536 while the engine stands at 2048. Calling process
    // directly, not through runBlocks, keeps the source from getting a block for this position.
    recorder->process();
    root.process();
    runBlocks(recorder, 1);

    std::vector<float> frames(2 * 512, 0.5f);
    ASSERT_TRUE(recorder->read(quiet, 512, frames.data()));
    for (float sample : frames)
        ASSERT_EQ(sample, 0.0f);
    ASSERT_TRUE(recorder->read(quiet + 512, 512, frames.data()));
    EXPECT_TRUE(holdsInput(frames, quiet + 512, {0, 1}));
    // The blocks on both sides are read as well, so the silence must fill exactly its own 512
    // frames.
    EXPECT_TRUE(recorder->read(quiet - 512, 512, frames.data()));
    EXPECT_TRUE(holdsInput(frames, quiet - 512, {0, 1}));
}

TEST_F(RecRingTest, OnlyARangeWhollyInsideTheRecordedRangeIsRead)
{
    QebOpRecorder* recorder = makeRecorder();
    runBlocks(recorder, 500);
    int64 start = 0;
    int64 length = 0;
    ASSERT_TRUE(recorder->getRecordedRange(start, length));
    const int64 end = start + length;
    struct Case
    {
        const char* what;
        int64 from;
        int32 count;
        bool result;
    };
    // Here start is 57550 and end is 256000, one past the last frame. Ten frames from end - 9
    // would need frame 256000 and are refused whole, not shortened. The count of 198451 would
    // still fit the ring's 199474 frames, so the limit is the recorded range and not the ring's
    // size.
    const Case cases[] = {
        {"starts at the oldest frame", start, 10, true},
        {"starts one frame too early", start - 1, 10, false},
        {"ends at the last stamped frame", end - 10, 10, true},
        {"ends one frame past it", end - 9, 10, false},
        {"lies wholly ahead", end, 1, false},
        {"lies long gone", start - 300000, 10, false},
        {"longer than the ring", start, static_cast<int32>(length) + 1, false},
        {"a negative count", start, -1, false},
    };
    for (const Case& c : cases)
    {
        // The buffer gets at least one frame, because a count of -1 cast to size_t would ask for
        // an enormous vector.
        std::vector<float> frames(static_cast<size_t>(std::max(c.count, 1)) * 2, 0.5f);
        EXPECT_EQ(recorder->read(c.from, c.count, frames.data()), c.result) << c.what;
        if (c.result)
        {
            EXPECT_TRUE(holdsInput(frames, c.from, {0, 1})) << c.what;
            continue;
        }
        // A refused read must leave the caller's buffer as it was, not half filled or zeroed.
        for (float sample : frames)
            ASSERT_EQ(sample, 0.5f) << c.what << ": a refused read wrote";
    }
}

TEST_F(RecRingTest, AChannelMapPicksRingChannelsInItsOrder)
{
    QebOpRecorder* recorder = makeRecorder();
    runBlocks(recorder, 4);
    struct Case
    {
        std::vector<int32> map;
        bool result;
    };
    // A channel may be repeated, and the map may be longer than the ring has channels. One index
    // outside 0 and 1 refuses the whole read, even next to a valid one as in {0, -1}.
    const Case cases[] = {
        {{1, 0}, true}, {{1}, true}, {{0, 0, 1}, true}, {{2}, false}, {{0, -1}, false},
    };
    for (const Case& c : cases)
    {
        std::vector<float> frames(64 * c.map.size(), 0.5f);
        EXPECT_EQ(recorder->read(1000, 64, frames.data(), c.map.data(), static_cast<int32>(c.map.size())),
                  c.result)
            << c.map.size() << " channels from " << c.map[0];
        if (c.result)
        {
            EXPECT_TRUE(holdsInput(frames, 1000, c.map));
        }
    }
}

TEST_F(RecRingTest, TheRecordOffsetTiesEnginePositionsToTheTimeline)
{
    QebOpRecorder* recorder = makeRecorder();
    // The value -7 is a marker: a call that returns false must not touch its argument.
    int64 offset = -7;
    EXPECT_FALSE(recorder->getRecordOffset(offset)) << "nothing stamped yet";
    runBlocks(recorder, 3);
    EXPECT_FALSE(recorder->getRecordOffset(offset)) << "the engine does not run";
    EXPECT_EQ(offset, -7);

    // Offline the engine runs at the offline position, which stays at 0 here
    // while the engine position advances.
    root.setDisabled(true);
    runBlocks(recorder, 3);
    ASSERT_TRUE(recorder->getRecordOffset(offset));
    // The offset is the engine position minus the timeline position of the last stamped block. Six
    // blocks have run, so that block began at 5 * 512 = 2560, with the timeline at 0.
    EXPECT_EQ(offset, 5 * 512);
    // The operator's latency moves its timeline position on.
    recorder->setLatency(100.0 / 44100.0);
    runBlocks(recorder, 1);
    ASSERT_TRUE(recorder->getRecordOffset(offset));
    EXPECT_EQ(offset, 6 * 512 - 100);
    root.setDisabled(false);
    root.flushPendingResumes();
}

TEST_F(RecRingTest, TheRingLivesOnlyWhileTheBusIsEnabled)
{
    QebOpRecorder* recorder = makeRecorder();
    runBlocks(recorder, 8);

    recorder->setEnabled(false);
    EXPECT_FALSE(recorder->hasRing());
    // Blocks still pass through the disabled bus, and must neither bring the ring back nor record
    // anything. Position 1000 lay within the eight blocks recorded earlier, so the refused read
    // shows that they are gone.
    runBlocks(recorder, 2);
    std::vector<float> frames(2 * 16, 0.5f);
    EXPECT_FALSE(recorder->read(1000, 16, frames.data()));
    int64 start = 0;
    int64 length = 0;
    EXPECT_FALSE(recorder->getRecordedRange(start, length));

    // A new ring starts empty: zeros, its stamps cleared.
    recorder->setEnabled(true);
    ASSERT_TRUE(recorder->hasRing());
    ASSERT_TRUE(recorder->getRecordedRange(start, length));
    // The engine already stands at 5120 after ten blocks, yet the fresh range ends at 0 until a
    // block is stamped. The readable frames therefore have negative positions, which is why the
    // next read starts at -16.
    EXPECT_EQ(start + length, 0);
    ASSERT_TRUE(recorder->read(-16, 16, frames.data()));
    for (float sample : frames)
        EXPECT_EQ(sample, 0.0f);

    // A mono bus keeps a one-channel ring.
    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    // Changing the arrangement rebuilds the ring with the new channel count, without a call to
    // resizeRing.
    recorder->setArrangement(mono, mono);
    EXPECT_EQ(recorder->getRingChannels(), 1);
    EXPECT_TRUE(recorder->hasRing());

    // A reset before a start zeroes what the ring held.
    connect(recorder);
    runBlocks(recorder, 8);
    recorder->reset();
    EXPECT_EQ(recorder->getRingLength(), kRecRingFrames);
    ASSERT_TRUE(recorder->read(-16, 16, frames.data(), nullptr, 0));
    // The ring has one channel now, so 16 frames fill only the first 16 of the 32 floats.
    for (int32 i = 0; i < 16; ++i)
        EXPECT_EQ(frames[static_cast<size_t>(i)], 0.0f);
}

TEST_F(RecRingTest, WithoutAnAudioDeviceThereIsNoRingAndNothingIsRecorded)
{
    QebDeck* saved = QebDeck::instance();
    QebDeck::setInstance(nullptr);
    QebOpRecorder* recorder = makeRecorder();
    // The deck is back before any block runs, so this also shows that processing alone does not
    // create a ring.
    QebDeck::setInstance(saved);
    EXPECT_EQ(recorder->getRingLength(), 0);
    EXPECT_FALSE(recorder->hasRing());
    runBlocks(recorder, 2);
    std::vector<float> frames(2, 0.5f);
    EXPECT_FALSE(recorder->read(0, 1, frames.data()));
    EXPECT_EQ(frames[0], 0.5f);

    // Asked again without a device, the ring stays as it is.
    QebDeck::setInstance(nullptr);
    recorder->resizeRing();
    QebDeck::setInstance(saved);
    EXPECT_FALSE(recorder->hasRing());
}

TEST_F(RecRingTest, AChildReadsTheParentsRingThroughItsOwnSpeakers)
{
    QebOpRecorder* recorder = makeRecorder();
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    ASpeakerArrangement right;
    // The child's only speaker is the parent's second one: its channel 0 stands for ring channel
    // 1, which the buffer check and the read below rely on.
    right.addSpeaker(stereo.getSpeaker(1)->getType());
    QebOpBus* child = recorder->createChildBus(u"right", right);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->isA("QebOpRecorderChild"));
    EXPECT_EQ(child->getBusKind(), QebOpBus::kRecorder);
    EXPECT_EQ(recorder->childBusCount(), 1);
    auto* childRecorder = static_cast<QebOpRecorder*>(child);
    EXPECT_FALSE(childRecorder->hasRing()) << "a child keeps no ring of its own";

    connect(recorder);
    // The child connects after its parent because its output is the parent's buffer for that
    // speaker, not one of its own.
    child->connectBuffers(&pool);
    EXPECT_EQ(child->outputBufferAt(0, 0), recorder->outputBufferAt(0, 1)) << "the child copies no audio";
    runBlocks(recorder, 10);

    std::vector<float> frames(32, 0.5f);
    ASSERT_TRUE(childRecorder->read(2000, 32, frames.data()));
    EXPECT_TRUE(holdsInput(frames, 2000, {1}));
    int64 start = 0, length = 0, parentStart = 0, parentLength = 0;
    ASSERT_TRUE(childRecorder->getRecordedRange(start, length));
    ASSERT_TRUE(recorder->getRecordedRange(parentStart, parentLength));
    EXPECT_EQ(start, parentStart);
    EXPECT_EQ(length, parentLength);
    // A map given to the child counts the child's own speakers. Index 1 exists in the parent's
    // ring but not in this one-speaker child, so the read is refused.
    const int32 outsideOwn[] = {1};
    EXPECT_FALSE(childRecorder->read(2000, 32, frames.data(), outsideOwn, 1));

    // Under a plain bus a child has nothing to answer from.
    auto* orphan = new QebOpRecorderChild(u"orphan");
    auto* plain = new QebOpBus(u"plain");
    plain->setArrangement(stereo, stereo);
    // The orphan has a parent, but one without a ring, so all three queries must return false
    // instead of treating that parent as a recorder.
    plain->addChild(orphan);
    orphan->setArrangement(right, right);
    int64 offset = 0;
    EXPECT_FALSE(orphan->read(0, 1, frames.data()));
    EXPECT_FALSE(orphan->getRecordedRange(start, length));
    EXPECT_FALSE(orphan->getRecordOffset(offset));
    plain->removeChild(orphan);
    orphan->releaseRef();
    plain->releaseRef();
}

TEST_F(RecRingTest, ABlockIntoTheRingAllocatesNothing)
{
    QebOpRecorder* recorder = makeRecorder();
    runBlocks(recorder, 2);
    EbusScriptedSource* source = sources.back();
    source->record(0, root.getEnginePosition(), 1.0f);
    // Counting starts after two ordinary blocks and after the source's block is filled, so only
    // what recorder->process itself allocates is counted.
    QebTestAllocations allocations;
    recorder->process();
    EXPECT_EQ(allocations.count(), 0);
}

TEST(RecRegistryTest, StoredRecorderBusesAreMadeByTheirClassNames)
{
    const char* names[] = {"QebOpRecorder", "QebOpRecorderChild"};
    for (const char* name : names)
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isTypeOf(name));
        // The base class is checked by name because the next line casts to it. Both classes report
        // the same bus kind, so only the class name tells a child from a recorder.
        EXPECT_TRUE(made->isA("QebOpBus")) << name;
        EXPECT_EQ(static_cast<QebOpBus*>(made)->getBusKind(), QebOpBus::kRecorder) << name;
        made->releaseRef();
    }
}
