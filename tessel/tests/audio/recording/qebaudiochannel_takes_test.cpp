// Takes recorded into files: their names, their placement in time, how a
// punch-out ends them, what the track hears, and what each failure does.
// Every take file is read back by soxi, and a take of a known input is
// compared sample for sample through sox.

#include "audio/buffers/abufferpool.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/files/audiofile.h"
#include "audio/files/formats/wavefilehandler.h"
#include "audio/operators/qeboptrack.h"
#include "audio/recording/qebtakenameprovider.h"
#include "audio/streams/audioaccessor.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "gui/dialogs/ualert.h"

#include "../audiotesting.h"
#include "../files/formats/formattesting.h"
#include "../support/qebtestchannelunits.h"
#include "../support/qebtestdriver.h"
#include "../support/qebtestplaylist.h"
#include "../support/rectestdeck.h"
#include "../support/qebtestgeneratedinput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{

constexpr double kTakeRate = 44100.0;
constexpr int32 kTakeBlock = 512;

// The live input at engine position p: inside [-1, 1], exact in a float
// and in a 32-bit float file, different per channel.
float takeInputAt(int32 channel, int64 position)
{
    // Steps of 13 modulo 16001 visit all 16001 values before they repeat, so a take shifted by a
    // single frame does not match. The result stays within 8000 / 8192, about 0.977, and dividing
    // by a power of two is exact. At position 0, channel 0 gives -8000 / 8192 and channel 1 gives
    // -7023 / 8192.
    const int64 step = (position * 13 + channel * 977) % 16001;
    return (static_cast<float>(step) - 8000.0f) / 8192.0f;
}

using TakeInputRecorder = QebTestGeneratedInput<takeInputAt>;

// Collects the texts of alerts instead of showing them. The presenter is a plain function pointer,
// so the list is static, and SetUp empties it for each test.
struct TakeAlerts
{
    static inline std::vector<std::u16string> shown;
    static int32 present(const FAlertRequest& request)
    {
        shown.emplace_back(request.text ? request.text : u"");
        return 1;
    }
};

// Builds a recording set-up without hardware: a test driver, an engine, generated inputs and a
// clock moved by hand. A test makes an input, then a channel on it, then starts the clock and runs
// blocks; recorded audio reaches a file when the test itself calls the channel's write method.
class TakeTest : public FormatTesting::FormatTest
{
public:
    void SetUp() override
    {
        FormatTesting::FormatTest::SetUp();
        TakeAlerts::shown.clear();
        previousPresenter = UAlert::setPresenter(&TakeAlerts::present);
        engine.setDriverHost(&driver);
        engine.prepare();
        timer.setSampleRate(kTakeRate);
        // The timer is shared by the whole program, so its position and anchor are kept here and
        // put back in TearDown.
        savedPosition = timer.getPosition();
        savedAnchor = timer.getAnchorPosition();
        // 32-bit takes hold the float input unchanged, which the sample for sample comparisons
        // rely on.
        deck.get()->setRecordSampleWidth(32);
        folder = new FNPath(FNPath::fromNative(root, FPath::kFolder));
    }
    void TearDown() override
    {
        // Messages still queued are delivered while the channels they may concern exist.
        deliver();
        // Channels go before the inputs, because they were given those inputs as their bus.
        owned.clear();
        engine.removeAllChildren();
        // The engine has let go of its children above; this gives back the reference the test has
        // held since makeInput.
        for (TakeInputRecorder* input : inputs)
            input->releaseRef();
        timer.reset();
        timer.setAnchorPosition(savedAnchor);
        timer.setPosition(savedPosition);
        timer.update(0, 0, 0);
        // The limit is static, so a value lowered by a test would otherwise carry over to the next
        // one.
        QEBAudioChannel::setSamplePoolLimit(0xFFFFFFFFu);
        UAlert::setPresenter(previousPresenter);
        folder->releaseRef();
        FormatTesting::FormatTest::TearDown();
    }

    // Makes an input ready to record: its channels are set first, then its ring is resized for
    // them, then its buffers are connected. The fixture keeps the reference and runs the input in
    // runBlocks.
    TakeInputRecorder* makeInput(int32 channels)
    {
        auto* input = new TakeInputRecorder;
        inputs.push_back(input);
        engine.addChild(input);
        ASpeakerArrangement arrangement;
        arrangement.setChannelCount(channels);
        ASpeakerArrangement output(arrangement);
        input->setArrangement(arrangement, output);
        input->resizeRing();
        pool.beginAssignment(kTakeBlock);
        // Connected twice on purpose: the first call takes part in the pool's assignment, the
        // second picks up the buffers after the pool has settled.
        input->connectBuffers(&pool);
        pool.settle();
        input->connectBuffers(&pool);
        return input;
    }

    // Makes a channel that writes into the test folder. A null input leaves it without a bus,
    // which is enough for tests that fail before any audio flows. The fixture owns the channel, so
    // clearing `owned` is how a test destroys it.
    QEBAudioChannel* channel(const char16* name, int32 channels, TakeInputRecorder* input)
    {
        auto* made = new QEBAudioChannel(name, nullptr, channels);
        // The channel is counted by reference, so the deleter gives the reference back instead of
        // calling delete.
        owned.emplace_back(made, [](QEBAudioChannel* c) { c->releaseRef(); });
        EXPECT_TRUE(made->setRecordFolder(folder));
        if (input) made->setInputBus(input);
        return made;
    }

    // Ties driver time to the timeline: second 10 of the host clock, the 10'000'000'000 ns passed
    // to update, falls on the given timeline frame at driver position 0.
    void startClock(int64 timeline)
    {
        timer.setReference(10.0, static_cast<double>(timeline) / kTakeRate);
        driverPosition = 0;
        timer.update(10'000'000'000, driverPosition, kTakeBlock);
    }
    // Runs whole blocks of 512 frames. The clock moves on after the inputs and the engine have
    // worked, so both handle a block at the position where it starts.
    void runBlocks(int32 count)
    {
        for (int32 b = 0; b < count; ++b)
        {
            for (TakeInputRecorder* input : inputs)
                input->process();
            engine.process();
            driverPosition += kTakeBlock;
            // One frame at 44100 Hz lasts about 22675.7 ns, rounded here to 22676; a block moves
            // the host time by 11610112 ns.
            timer.update(10'000'000'000 + driverPosition * 22676, driverPosition, kTakeBlock);
        }
    }
    static double secondsOf(int64 timeline) { return static_cast<double>(timeline) / kTakeRate; }
    static void deliver()
    {
        // Messages wait for the GUI thread, so a test calls this before it looks at alerts or
        // listeners. Without a messenger there is nothing to deliver.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }

    // soxi's view of a take file: channels, rate, frames and encoding.
    void expectSoxi(const std::string& file, int32 channels, int64 frames)
    {
        SCOPED_TRACE(file);
        ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/soxi", "sox"));
        auto ask = [&](const char* option)
        {
            const FormatTesting::RunResult run = FormatTesting::run({"/usr/bin/soxi", option, file}, root);
            EXPECT_EQ(run.status, 0) << run.err;
            std::string text = run.out;
            // The tool ends its answer with a line break, which would spoil the comparison.
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            return text;
        };
        EXPECT_EQ(ask("-t"), "wav");
        EXPECT_EQ(ask("-c"), std::to_string(channels));
        EXPECT_EQ(ask("-r"), "44100");
        EXPECT_EQ(ask("-s"), std::to_string(frames));
        EXPECT_EQ(ask("-e"), "Floating Point PCM");
    }

    static std::string nameOf(const QebRecordedTake& take)
    {
        // For a path without a slash, npos + 1 wraps to 0 and the whole string is the name.
        return take.path.substr(take.path.find_last_of('/') + 1);
    }

    RecTestDeck deck{kTakeRate};
    QebTestDriver driver{kTakeRate, kTakeBlock};
    // Declared before `units`, which is built on it.
    QebProcessRoot engine;
    QebTestChannelUnits units{engine};
    ABufferPool pool;
    QebProcessTimer& timer = QebProcessTimer::instance();
    std::vector<TakeInputRecorder*> inputs;
    // Holds the channels a test made; emptied in TearDown, or earlier by tests that look at what a
    // channel's destruction does.
    std::vector<std::unique_ptr<QEBAudioChannel, void (*)(QEBAudioChannel*)>> owned;
    FNPath* folder = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    // Frames run since startClock, the driver's own count and not a timeline position.
    int64 driverPosition = 0;
    int64 savedPosition = 0;
    int64 savedAnchor = 0;
};

} // namespace

TEST_F(TakeTest, TakeFilesAreNamedAfterTheChannelWithACounter)
{
    TakeInputRecorder* input = makeInput(2);
    QEBAudioChannel* target = channel(u"Audio.01", 2, input);
    // The dot would look like a file extension, so it becomes an underscore in the base name.
    EXPECT_EQ(std::u16string(target->getRecordBaseName().text16()), u"Audio_01");
    // Preparing already creates the file on disk, before any recording starts.
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Audio_01_01.wav");
    EXPECT_TRUE(exists("Audio_01_01.wav"));
    // A prepared file stays until it is used or discarded.
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Audio_01_01.wav");
    // False deletes the file but keeps its number used, so the next take is 02 and not 01 again.
    EXPECT_TRUE(target->discardTakeFile(false));
    EXPECT_FALSE(exists("Audio_01_01.wav"));
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Audio_01_02.wav");
    // A name whose file exists is passed over.
    writeFile("Audio_01_04.wav", "taken");
    ASSERT_TRUE(target->discardTakeFile(false));
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Audio_01_03.wav");
    ASSERT_TRUE(target->discardTakeFile(false));
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Audio_01_05.wav");
    EXPECT_EQ(readFile("Audio_01_04.wav"), "taken");
    // Stepping back hands the discarded name out again.
    ASSERT_TRUE(target->discardTakeFile(true));
    EXPECT_FALSE(exists("Audio_01_05.wav"));
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Audio_01_05.wav");

    // A long name is cut to 32 characters; renaming starts the counter again.
    target->setRecordBaseName(u"A very long channel name.with dots and more");
    EXPECT_EQ(target->getRecordBaseName().length(), QEBAudioChannel::kMaxBaseNameLength);
    EXPECT_EQ(std::u16string(target->getRecordBaseName().text16()), u"A very long channel name_with do");
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "A very long channel name_with do_01.wav");
    EXPECT_FALSE(exists("Audio_01_05.wav"));
    // A folder of its own, handed over as a message.
    std::filesystem::create_directory(at("takes"));
    auto* takes = new FNPath(FNPath::fromNative(at("takes"), FPath::kFolder));
    FMessage setFolder("Set Record Folder");
    setFolder.setObject("Path", takes, 0);
    EXPECT_TRUE(target->notify(setFolder));
    EXPECT_EQ(target->getRecordFolder(), takes);
    EXPECT_EQ(target->getPreparedTake()->path, at("takes/A very long channel name_with do_01.wav"));
    // The message lets go of the folder before the test drops its own reference to it.
    setFolder.setObject("Path", nullptr, 0);
    takes->releaseRef();
    // The channel's own destruction takes its unused file with it.
    const std::string last = target->getPreparedTake()->path;
    owned.clear();
    EXPECT_FALSE(std::filesystem::exists(last));
}

TEST_F(TakeTest, ATakeHoldsItsInputSampleExactFromWhereItWasAskedToTheStop)
{
    TakeInputRecorder* input = makeInput(2);
    QebTestRecorderSpy spy;
    QEBAudioChannel* target = channel(u"Vocals", 2, input);
    target->setRecordListener(&spy);
    startClock(0);
    // 50 blocks are 25600 frames, so the punch-in at 20000 already lies in the past and the take
    // has to fetch its beginning from what the recorder still holds.
    runBlocks(50);
    ASSERT_TRUE(target->prepareRecordFile());
    const int64 punchIn = 20000;
    ASSERT_TRUE(target->startRecording(secondsOf(punchIn)));
    EXPECT_EQ(spy.started, 1);
    EXPECT_TRUE(spy.startedWithStream);
    EXPECT_DOUBLE_EQ(spy.startedTime, secondsOf(punchIn));
    // Zero means that the take begins exactly where it was asked to.
    EXPECT_DOUBLE_EQ(spy.startOffset, 0.0);
    // Writes after every 20 blocks, well before the recorder has to overwrite frames that are not
    // yet in the file.
    for (int32 i = 0; i < 12; ++i)
    {
        runBlocks(20);
        target->writeRecordedAudio();
    }
    // Every idle pass while the take runs refreshes the track.
    FMessage idle("Idle");
    target->notify(idle);
    EXPECT_EQ(spy.refreshes, 1);
    // The stop lies ahead of what was written, as the transport's position does.
    const int64 stop = punchIn + 150000;
    // The writes above saw 290 blocks or 148480 frames; these 50 bring the recorder to 174080,
    // past the stop at 170000. The stop itself therefore has to write the frames that are still
    // outstanding.
    runBlocks(50);
    ASSERT_TRUE(target->stopRecording(secondsOf(stop)));
    deliver();
    EXPECT_TRUE(TakeAlerts::shown.empty());
    ASSERT_EQ(target->countFinishedTakes(), 1);
    const QebRecordedTake& take = *target->getFinishedTake(0);
    EXPECT_EQ(take.frameCount(), stop - punchIn);
    // A finished take keeps its audio in the file, and the samples held in memory are given up.
    EXPECT_TRUE(take.samples.empty());
    expectSoxi(take.path, 2, stop - punchIn);

    // The take against the input it heard, through sox.
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox"));
    // Raw output has no header, so the bytes can be read as interleaved floats.
    const FormatTesting::RunResult raw = FormatTesting::run(
        {"/usr/bin/sox", take.path, "-t", "raw", "-e", "floating-point", "-b", "32", at("take.raw")}, root);
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::vector<float> samples = FormatTesting::floatsOf(readFile("take.raw"));
    ASSERT_EQ(static_cast<int64>(samples.size()), (stop - punchIn) * 2);
    // The expected value is taken from the take's own start position, since the input is generated
    // by engine position and not by timeline time.
    for (int64 f = 0; f < stop - punchIn; ++f)
        for (int32 c = 0; c < 2; ++c)
            ASSERT_EQ(samples[static_cast<size_t>(f * 2 + c)], takeInputAt(c, take.startPosition + f))
                << "frame " << f << " channel " << c;

    // The track heard the same runs, then the finished segment.
    EXPECT_EQ(spy.framesHeard, stop - punchIn);
    ASSERT_GE(spy.heard.size(), 2u);
    EXPECT_EQ(spy.heard[1][777], takeInputAt(1, take.startPosition + 777));
    EXPECT_EQ(spy.finished, 1);
    EXPECT_DOUBLE_EQ(spy.finishedStart, secondsOf(punchIn));
    // The end is worked out back from frames to seconds, so it is compared with a tolerance.
    EXPECT_NEAR(spy.finishedEnd, secondsOf(stop), 1e-9);
    EXPECT_NEAR(spy.finishedOffset, 0.0, 1e-9);
    EXPECT_EQ(spy.postRecords, 1);
    // The take is over, so this idle pass must leave the count at the one refresh from before.
    target->notify(idle);
    EXPECT_EQ(spy.refreshes, 1);
}

TEST_F(TakeTest, APunchOutEndsTheTakeOnTheFrameItFallsIn)
{
    TakeInputRecorder* input = makeInput(1);
    QEBAudioChannel* target = channel(u"Bass", 1, input);
    startClock(0);
    runBlocks(20);
    ASSERT_TRUE(target->prepareRecordFile());
    const double start = secondsOf(12000);
    ASSERT_TRUE(target->startRecording(start));
    const double punchOut = start + 0.123456;
    target->markStopTime(punchOut);
    EXPECT_TRUE(target->isTakeEndFixed());
    // The recorder holds far more than the take wants.
    runBlocks(40);
    // Each call writes a part; false means that the take has all it wants.
    while (target->writeRecordedAudio())
    {
    }
    // The stop comes later than the punch-out, and the end fixed by the mark has to win.
    ASSERT_TRUE(target->stopRecording(start + 0.3));
    // A frame that has begun belongs to the take: 0.123456 s are 5444.41 frames, so the file holds
    // 5445.
    const int64 frames = static_cast<int64>(std::ceil(kTakeRate * (punchOut - start)));
    ASSERT_EQ(target->countFinishedTakes(), 1);
    EXPECT_EQ(target->getFinishedTake(0)->frameCount(), frames);
    expectSoxi(target->getFinishedTake(0)->path, 1, frames);
}

TEST_F(TakeTest, AStopBehindWhatWasWrittenCutsTheTakeFileBackToIt)
{
    TakeInputRecorder* input = makeInput(2);
    QebTestRecorderSpy spy;
    QEBAudioChannel* target = channel(u"Cut", 2, input);
    target->setRecordListener(&spy);
    startClock(0);
    runBlocks(20);
    ASSERT_TRUE(target->prepareRecordFile());
    const int64 punchIn = 8000;
    ASSERT_TRUE(target->startRecording(secondsOf(punchIn)));
    // The recorder thread wrote on to 128000 before the stop came for 120000.
    const int64 stop = 120000;
    // Fills the take to at least 120000 frames, where the stop below wants 112000. At least 8000
    // frames have to come off the end of the file again.
    while (target->getPreparedTake()->frameCount() < 128000 - punchIn)
    {
        runBlocks(20);
        target->writeRecordedAudio();
    }
    const std::string file = target->getPreparedTake()->path;
    ASSERT_TRUE(target->stopRecording(secondsOf(stop)));
    ASSERT_EQ(target->countFinishedTakes(), 1);
    const QebRecordedTake& take = *target->getFinishedTake(0);
    EXPECT_EQ(take.frameCount(), stop - punchIn);
    expectSoxi(file, 2, stop - punchIn);
    // What remains is the input up to the stop, and the track's segment ends there.
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox"));
    const FormatTesting::RunResult raw = FormatTesting::run(
        {"/usr/bin/sox", file, "-t", "raw", "-e", "floating-point", "-b", "32", at("cut.raw")}, root);
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::vector<float> samples = FormatTesting::floatsOf(readFile("cut.raw"));
    ASSERT_EQ(static_cast<int64>(samples.size()), (stop - punchIn) * 2);
    // A spot check on every 97th frame of the first channel is enough here, as a shifted or
    // damaged file would miss at once.
    for (int64 f = 0; f < stop - punchIn; f += 97)
        ASSERT_EQ(samples[static_cast<size_t>(f * 2)], takeInputAt(0, take.startPosition + f)) << f;
    EXPECT_NEAR(spy.finishedEnd, secondsOf(stop), 1e-9);
    // The file still carries its iXML chunk behind the samples.
    EXPECT_NE(readFile(file.substr(file.find_last_of('/') + 1)).find("iXML"), std::string::npos);
}

TEST_F(TakeTest, ACallersFileRefusedForItsChannelsIsNeverDeleted)
{
    TakeInputRecorder* input = makeInput(1);
    QEBAudioChannel* target = channel(u"Refused", 1, input);
    startClock(0);
    runBlocks(4);
    ASSERT_TRUE(target->prepareRecordFile());
    auto* path = new FNPath(FNPath::fromNative(at("mine.wav"), FPath::kFile));
    path->setFileType(WaveFileHandler::getFileType());
    auto* file = new AudioFile(path, true);
    file->setSampleRate(static_cast<float>(kTakeRate));
    file->setChannels(2);
    file->setSampleSize(32);
    file->setSampleFormat(AudioCoding::kFloat);
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    ASSERT_NE(access, nullptr);
    // The accessor keeps what it needs of the file, so the test drops its own references to file
    // and path right after and still writes through the accessor at the end.
    auto* writer = new AudioAccessor(access, 1, true);
    file->releaseRef();
    path->releaseRef();
    // A stereo file on a mono recorder: refused.
    EXPECT_FALSE(target->startRecording(secondsOf(100), writer));
    EXPECT_FALSE(target->isRecording());
    deliver();
    ASSERT_EQ(TakeAlerts::shown.size(), 1u);
    EXPECT_EQ(TakeAlerts::shown[0], QEBAudioChannel::kChannelMismatchText);
    // With the flag still set, the channel's later clean-up would take the caller's file for the
    // one it records into.
    EXPECT_EQ(target->getFlags() & QEBAudioChannel::kCallerFile, 0u);
    // Nothing the channel does afterwards touches the caller's file.
    EXPECT_TRUE(target->discardTakeFile(true));
    target->renewRecordFile();
    target->closeRecordFile(false);
    EXPECT_TRUE(exists("mine.wav"));
    // The next take is the channel's own again.
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_FALSE(target->getPreparedTake()->callerFile);
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Refused_01.wav");
    // Destroying the channel deletes its unused file, and that must not extend to the caller's
    // either.
    owned.clear();
    EXPECT_TRUE(exists("mine.wav"));
    // The caller still writes and finishes its file.
    const float silence[64] = {};
    // 32 stereo frames are the 64 floats of the array.
    EXPECT_EQ(writer->writeFrames(32, silence, true), 32);
    // Releasing the writer completes the file, so its length can be checked from outside.
    writer->releaseRef();
    expectSoxi(at("mine.wav"), 2, 32);
}

TEST_F(TakeTest, AStartTheRecorderNoLongerHoldsBeginsAtItsOldestSample)
{
    TakeInputRecorder* input = makeInput(2);
    QebTestRecorderSpy spy;
    QEBAudioChannel* target = channel(u"Late", 2, input);
    target->setRecordListener(&spy);
    startClock(0);
    // 600 blocks are 307200 frames, more than the recorder keeps, so frame 1000 has been
    // overwritten by the time it is asked for.
    runBlocks(600);
    int64 oldest = 0;
    int64 length = 0;
    ASSERT_TRUE(input->getRecordedRange(oldest, length));
    int64 offset = 0;
    // The offset converts the recorder's positions to the timeline: position minus offset is the
    // timeline frame.
    ASSERT_TRUE(input->getRecordOffset(offset));
    ASSERT_TRUE(target->prepareRecordFile());
    const int64 asked = 1000;
    ASSERT_TRUE(target->startRecording(secondsOf(asked)));
    EXPECT_EQ(target->getPreparedTake()->startPosition, oldest);
    // The time asked for minus the time the take really begins, so a late beginning is negative.
    // Were the oldest sample at timeline frame 101000, it would be (1000 - 101000) / 44100, about
    // -2.27 s.
    EXPECT_NEAR(spy.startOffset, secondsOf(asked) - secondsOf(oldest - offset), 1e-9);
    EXPECT_LT(spy.startOffset, 0.0);
    EXPECT_TRUE(target->writeRecordedAudio());
    // The path is copied first, because closing turns the prepared take into a finished one.
    const std::string file = target->getPreparedTake()->path;
    target->closeRecordFile(true);
    const QebRecordedTake& take = *target->getFinishedTake(0);
    EXPECT_GT(take.frameCount(), 0);
    expectSoxi(file, 2, take.frameCount());
}

TEST_F(TakeTest, AStereoTakeFileDoesNotStartOnAMonoRecorder)
{
    // A new input renews the prepared file with its channels: here the
    // recorder itself narrows to one speaker under a prepared stereo file.
    TakeInputRecorder* mono = makeInput(2);
    QEBAudioChannel* target = channel(u"Stereo", 2, mono);
    ASSERT_TRUE(target->prepareRecordFile());
    const std::string file = target->getPreparedTake()->path;
    ASpeakerArrangement one;
    one.setChannelCount(1);
    ASpeakerArrangement output(one);
    // The channel is not told of this change, so its prepared file keeps two channels. The ring
    // and the buffers are set up again, because they depend on the channel count.
    mono->setArrangement(one, output);
    mono->resizeRing();
    pool.beginAssignment(kTakeBlock);
    mono->connectBuffers(&pool);
    pool.settle();
    mono->connectBuffers(&pool);
    startClock(0);
    runBlocks(4);
    // The mismatch is found at the start and not when the file is prepared, as the input can
    // change in between.
    EXPECT_FALSE(target->startRecording(secondsOf(100)));
    EXPECT_FALSE(target->isRecording());
    // The alert waits for the GUI thread.
    EXPECT_TRUE(TakeAlerts::shown.empty());
    deliver();
    ASSERT_EQ(TakeAlerts::shown.size(), 1u);
    EXPECT_EQ(TakeAlerts::shown[0], QEBAudioChannel::kChannelMismatchText);
    // A refused start leaves no take behind, and the prepared file stays on disk.
    EXPECT_EQ(target->countFinishedTakes(), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(TakeTest, EachFailureStopsAsItShouldAndKeepsWhatWasWritten)
{
    // A write past the file size limit fails instead of ending the program.
    struct IgnoreFileSizeSignal
    {
        void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
        // Restores the handler on every way out, including an ASSERT that returns early.
        ~IgnoreFileSizeSignal() { std::signal(SIGXFSZ, previous); }
    } ignoreFileSizeSignal;
    struct Case
    {
        const char* name;
        // Brings the failure about on a running take.
        std::function<void(TakeTest&, QEBAudioChannel*)> fail;
        // Null where the failure has to pass without an alert.
        const char16* alert;
        // Whether the take is flagged as stopped, which is separate from the request to stop the
        // transport.
        bool stopped;
        bool stopsTransport;
    };
    const Case cases[] = {
        {"the recorder dropped samples",
         [](TakeTest& test, QEBAudioChannel* target)
         {
             // No write happens during these 600 blocks, so the recorder overwrites frames that
             // the take has not yet fetched.
             test.runBlocks(600);
             target->writeRecordedAudio();
         },
         QEBAudioChannel::kTooManyTracksText, true, true},
        {"the disk takes no more",
         [](TakeTest& test, QEBAudioChannel* target)
         {
             rlimit small{};
             getrlimit(RLIMIT_FSIZE, &small);
             const rlimit saved = small;
             // The limit is in bytes. A stereo float frame takes 8, so the file is full after
             // roughly 37500 frames, while the loop offers 204800. Lowering just the soft limit
             // allows it to be raised again without special rights.
             small.rlim_cur = 300000;
             setrlimit(RLIMIT_FSIZE, &small);
             for (int32 i = 0; i < 10; ++i)
             {
                 test.runBlocks(40);
                 target->writeRecordedAudio();
             }
             // Put back before anything else writes, since the limit holds for the whole process.
             setrlimit(RLIMIT_FSIZE, &saved);
         },
         QEBAudioChannel::kDiskWriteText, true, true},
        {"the pool has no room",
         [](TakeTest& test, QEBAudioChannel* target)
         {
             // A pool this small cannot take the next blocks of the take. The limit is lifted
             // again as soon as the failure has happened.
             QEBAudioChannel::setSamplePoolLimit(1024);
             test.runBlocks(10);
             target->writeRecordedAudio();
             QEBAudioChannel::setSamplePoolLimit(0xFFFFFFFFu);
         },
         nullptr, true, true},
        {"dropped samples with a punch-out",
         [](TakeTest& test, QEBAudioChannel* target)
         {
             // The punch-out lies 20 s after the start, and 600 blocks last about 7 s, so the
             // samples are lost before the end is reached. With the end fixed this failure raises
             // no alert and no stopped flag, but the transport is still asked to stop.
             target->markStopTime(secondsOf(5000) + 20.0);
             test.runBlocks(600);
             target->writeRecordedAudio();
         },
         nullptr, false, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        TakeAlerts::shown.clear();
        // Removes the input of the case before from the engine; the fixture still holds it and
        // releases it in TearDown.
        engine.removeAllChildren();
        TakeInputRecorder* input = makeInput(2);
        QEBAudioChannel* target = channel(u"Drums", 2, input);
        startClock(0);
        runBlocks(20);
        ASSERT_TRUE(target->prepareRecordFile());
        ASSERT_TRUE(target->startRecording(secondsOf(5000)));
        runBlocks(20);
        // Something has to be in the file before the failure, otherwise there would be nothing to
        // keep.
        ASSERT_TRUE(target->writeRecordedAudio());
        test.fail(*this, target);
        EXPECT_EQ((target->getFlags() & QEBAudioChannel::kTakeStopped) != 0, test.stopped);
        // What was written up to the failure is the length that the take and its file must still
        // have after closing.
        const int64 written = target->getPreparedTake()->frameCount();
        // Nothing more reaches a stopped take; the stop completes it.
        runBlocks(10);
        target->writeRecordedAudio();
        EXPECT_EQ(target->getPreparedTake()->frameCount(), written);
        const std::string file = target->getPreparedTake()->path;
        target->closeRecordFile(true);
        EXPECT_FALSE(target->isRecording());
        ASSERT_EQ(target->countFinishedTakes(), 1);
        EXPECT_EQ(target->getFinishedTake(0)->frameCount(), written);
        // The alerts were queued by the channel and reach the presenter here.
        deliver();
        EXPECT_EQ(target->getTransportStopRequests() > 0, test.stopsTransport);
        if (test.alert)
        {
            ASSERT_FALSE(TakeAlerts::shown.empty());
            EXPECT_EQ(TakeAlerts::shown[0], test.alert);
        }
        else
        {
            EXPECT_TRUE(TakeAlerts::shown.empty());
        }
        // The file has to be a complete one after a failure too, with a header that matches the
        // frames written.
        expectSoxi(file, 2, written);
        // Destroys the channel, so the next case begins with a new one and a counter of its own.
        owned.clear();
    }

    // A file that cannot be made: the alert, and no take.
    TakeAlerts::shown.clear();
    QEBAudioChannel* target = channel(u"Nowhere", 2, nullptr);
    // A "folder" that is a file: nothing can be made inside it.
    writeFile("blocker", "x");
    auto* gone = new FNPath(FNPath::fromNative(at("blocker"), FPath::kFolder));
    // The folder is accepted as given; whether a file can be made in it shows when one is
    // prepared.
    ASSERT_TRUE(target->setRecordFolder(gone));
    gone->releaseRef();
    EXPECT_FALSE(target->prepareRecordFile());
    EXPECT_FALSE(target->hasPreparedFile());
    deliver();
    ASSERT_EQ(TakeAlerts::shown.size(), 1u);
    EXPECT_EQ(TakeAlerts::shown[0], QEBAudioChannel::kCreateFailedText);
}

namespace
{

// Names takes as a studio scheme might: odd takes get a name of their own,
// even ones are left to the counter rule; `stuck` answers one name always.
class TestTakeNames final : public IQebTakeNameProvider
{
public:
    bool getTakeName(const char16* base, int32 counter, Veltraxon::String& name) override
    {
        ++asked;
        lastBase = base ? base : u"";
        if (stuck)
        {
            name = Veltraxon::String(u"same");
            return true;
        }
        // Counter 1 gives "Scene4-Keys-T1"; counter 2 is left to the channel, which makes it
        // "Keys_02".
        if (counter % 2 == 0) return false;
        name.printf(u"Scene4-%s-T%d", base, counter);
        return true;
    }
    int32 asked = 0;
    bool stuck = false;
    std::u16string lastBase;
};

// The installed provider is shared and the test's one is a local object, so it is taken out again
// on every way out of the test.
struct ProviderScope
{
    explicit ProviderScope(IQebTakeNameProvider* provider) { IQebTakeNameProvider::install(provider); }
    ~ProviderScope() { IQebTakeNameProvider::install(nullptr); }
};

// The channel's dependents: which changes they heard, and on which thread.
class ChangeListener final : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        // Other changes of the channel are passed over, so the list can be compared with exactly
        // the two codes the test expects.
        if (code != QEBAudioChannel::kRecordingStarted && code != QEBAudioChannel::kRecordingFinished) return;
        codes.push_back(code);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<int32> codes;
    std::vector<std::thread::id> threads;
};

} // namespace

TEST_F(TakeTest, ATakeNameProviderNamesTakesAndTheCounterRuleCoversWhatItLeaves)
{
    TakeInputRecorder* input = makeInput(2);
    QEBAudioChannel* target = channel(u"Keys", 2, input);
    // Without a provider of the device's the counter rule names the take.
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Keys_01.wav");
    // Steps the counter back, so that the provider below is asked about number 1.
    ASSERT_TRUE(target->discardTakeFile(true));

    TestTakeNames names;
    // Declared after `names`, so it is destroyed first and the provider is uninstalled while it
    // still exists.
    ProviderScope scope(&names);
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Scene4-Keys-T1.wav");
    EXPECT_EQ(names.lastBase, u"Keys");
    // Keeps number 1 used. The next one is 2, which the provider leaves to the counter rule.
    ASSERT_TRUE(target->discardTakeFile(false));
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Keys_02.wav");
    ASSERT_TRUE(target->discardTakeFile(false));

    // A provider that answers a taken name forever: the tries run out and
    // the take file is not made, with the alert.
    names.stuck = true;
    writeFile("same.wav", "taken");
    names.asked = 0;
    EXPECT_FALSE(target->prepareRecordFile());
    // The bound keeps a provider that repeats itself from holding the channel in an endless loop.
    // The count is exact because it was cleared just before.
    EXPECT_EQ(names.asked, QEBAudioChannel::kMaxTakeNameTries);
    EXPECT_FALSE(target->hasPreparedFile());
    // The file that blocked the name is neither overwritten nor deleted on the way.
    EXPECT_EQ(readFile("same.wav"), "taken");
    deliver();
    ASSERT_EQ(TakeAlerts::shown.size(), 1u);
    EXPECT_EQ(TakeAlerts::shown[0], QEBAudioChannel::kCreateFailedText);
}

TEST_F(TakeTest, ACallersWriterTakesTheRecordingInPlaceOfThePreparedFile)
{
    TakeInputRecorder* input = makeInput(2);
    QebTestRecorderSpy spy;
    QEBAudioChannel* target = channel(u"Bounce", 2, input);
    target->setRecordListener(&spy);
    startClock(0);
    runBlocks(20);
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Bounce_01.wav");

    // The caller's own file, written through an accessor of its own.
    auto* path = new FNPath(FNPath::fromNative(at("bounce.wav"), FPath::kFile));
    path->setFileType(WaveFileHandler::getFileType());
    auto* file = new AudioFile(path, true);
    file->setSampleRate(static_cast<float>(kTakeRate));
    file->setChannels(2);
    file->setSampleSize(32);
    file->setSampleFormat(AudioCoding::kFloat);
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    ASSERT_NE(access, nullptr);
    auto* writer = new AudioAccessor(access, 1, true);
    file->releaseRef();
    path->releaseRef();

    int64 oldest = 0;
    int64 length = 0;
    // Read before the start, since its end is where a take into the caller's file has to begin.
    ASSERT_TRUE(input->getRecordedRange(oldest, length));
    // The time given is frame 3000, but a caller's writer takes the audio from now on, so the
    // checks below find it in neither the start position nor the take's start time.
    ASSERT_TRUE(target->startRecording(secondsOf(3000), writer));
    // The channel has its own reference by now and writes on through it.
    writer->releaseRef();
    EXPECT_TRUE((target->getFlags() & QEBAudioChannel::kCallerFile) != 0);
    EXPECT_TRUE(target->getTrack()->isRecording());
    // The prepared file went, its name free for the next take.
    EXPECT_FALSE(exists("Bounce_01.wav"));
    // The number of the discarded file was given back, so the counter stands at 0 again.
    EXPECT_EQ(target->getRecordCounter(), 0);
    // The take starts with what the recorder holds now, at time 0.
    EXPECT_EQ(target->getPreparedTake()->startPosition, oldest + length);
    EXPECT_DOUBLE_EQ(target->getTakeStart(), 0.0);
    // The track hears nothing of a caller's take.
    EXPECT_EQ(spy.started, 0);

    for (int32 i = 0; i < 6; ++i)
    {
        runBlocks(10);
        target->writeRecordedAudio();
    }
    // Asked again after the last block: the stop time below is far past anything recorded, so the
    // take has to end with the newest frame the recorder has.
    ASSERT_TRUE(input->getRecordedRange(oldest, length));
    const int64 end = oldest + length;
    ASSERT_TRUE(target->stopRecording(secondsOf(999999)));
    EXPECT_FALSE(target->getTrack()->isRecording());
    EXPECT_TRUE(target->isTakeEndFixed());
    ASSERT_EQ(target->countFinishedTakes(), 1);
    const QebRecordedTake& take = *target->getFinishedTake(0);
    EXPECT_EQ(take.frameCount(), end - take.startPosition);
    // The spy has heard no start for this take and must hear no finish either.
    EXPECT_EQ(spy.finished, 0);
    expectSoxi(at("bounce.wav"), 2, take.frameCount());

    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox"));
    const FormatTesting::RunResult raw = FormatTesting::run(
        {"/usr/bin/sox", at("bounce.wav"), "-t", "raw", "-e", "floating-point", "-b", "32", at("b.raw")},
        root);
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::vector<float> samples = FormatTesting::floatsOf(readFile("b.raw"));
    ASSERT_EQ(static_cast<int64>(samples.size()), take.frameCount() * 2);
    // Compares the second channel, at index f * 2 + 1, against the input from the take's own
    // start.
    for (int64 f = 0; f < take.frameCount(); ++f)
        ASSERT_EQ(samples[static_cast<size_t>(f * 2 + 1)], takeInputAt(1, take.startPosition + f)) << f;

    // The next prepared take uses the number the caller's writer freed.
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_EQ(nameOf(*target->getPreparedTake()), "Bounce_01.wav");
}

TEST_F(TakeTest, TheTrackOperatorRecordsUntilTheTakeEndIsFixed)
{
    TakeInputRecorder* input = makeInput(1);
    QEBAudioChannel* target = channel(u"Flag", 1, input);
    startClock(0);
    runBlocks(10);
    ASSERT_TRUE(target->prepareRecordFile());
    EXPECT_FALSE(target->getTrack()->isRecording());
    ASSERT_TRUE(target->startRecording(secondsOf(1000)));
    EXPECT_TRUE(target->getTrack()->isRecording());
    target->markStopTime(secondsOf(3000));
    // The operator stops as soon as the end is known, while the take itself stays open until
    // stopRecording.
    EXPECT_FALSE(target->getTrack()->isRecording());
    runBlocks(10);
    ASSERT_TRUE(target->stopRecording(secondsOf(3000)));
    EXPECT_FALSE(target->getTrack()->isRecording());
    // A stream mode reaches the track operator too.
    target->setStreamMode(2);
    EXPECT_EQ(target->getTrack()->getStreamMode(), 2);
    target->setStreamMode(0);
    EXPECT_EQ(target->getTrack()->getStreamMode(), 0);
}

TEST_F(TakeTest, StartAndFinishReachTheDependentsOnTheGuiThreadOnly)
{
    TakeInputRecorder* input = makeInput(2);
    QEBAudioChannel* target = channel(u"Thread", 2, input);
    ChangeListener listener;
    target->addDependent(&listener);
    startClock(0);
    runBlocks(20);
    ASSERT_TRUE(target->prepareRecordFile());
    // The recorder service's thread starts and stops the take.
    std::thread recorderThread(
        [&]
        {
            ASSERT_TRUE(target->startRecording(secondsOf(2000)));
            ASSERT_TRUE(target->stopRecording(secondsOf(2100)));
        });
    // The listener's lists have no lock, so they are read after the thread has ended.
    recorderThread.join();
    // Start and finish have both happened by now, yet both are still queued as messages.
    EXPECT_TRUE(listener.codes.empty());
    deliver();
    const std::vector<int32> expected = {QEBAudioChannel::kRecordingStarted,
                                         QEBAudioChannel::kRecordingFinished};
    EXPECT_EQ(listener.codes, expected);
    // Delivery ran on this thread, so its id is the one that both notices have to carry.
    for (const std::thread::id& id : listener.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    // The listener is a local object and the channel lives until TearDown, so the link has to be
    // cut here.
    target->removeDependent(&listener);
}

TEST_F(TakeTest, ATakeFileCarriesADatedIXmlChunk)
{
    TakeInputRecorder* input = makeInput(2);
    QEBAudioChannel* target = channel(u"Field", 2, input);
    startClock(0);
    runBlocks(20);
    ASSERT_TRUE(target->prepareRecordFile());
    const std::string file = target->getPreparedTake()->path;
    ASSERT_TRUE(target->startRecording(secondsOf(2000)));
    // From 2000 to 6000 makes the 4000 frames checked at the end. The 40 blocks run by then cover
    // 20480 frames, so the whole range has been recorded.
    target->markStopTime(secondsOf(6000));
    runBlocks(20);
    target->writeRecordedAudio();
    ASSERT_TRUE(target->stopRecording(secondsOf(6000)));
    const std::string bytes = readFile(file.substr(file.find_last_of('/') + 1));
    // One iXML chunk with the recording's date, and the file still reads.
    const size_t chunk = bytes.find("iXML");
    ASSERT_NE(chunk, std::string::npos);
    // Searches on from behind the first hit, so a second chunk would be found.
    EXPECT_EQ(bytes.find("iXML", chunk + 4), std::string::npos);
    EXPECT_NE(bytes.find("<BWFXML>", chunk), std::string::npos);
    // Dated today (local standard time, as the file layer writes it).
    CmTime now;
    now.setNow();
    const CmDate today(now);
    char date[32];
    // The closing bracket is part of the pattern, so nothing may follow the day. Month and day
    // have two digits, as in 2001-02-03.
    std::snprintf(date, sizeof(date), "<BWF_ORIGINATION_DATE>%d-%02d-%02d<", today.year(), today.month(),
                  today.dayOfMonth());
    EXPECT_NE(bytes.find(date, chunk), std::string::npos) << date;
    expectSoxi(file, 2, 4000);
}
