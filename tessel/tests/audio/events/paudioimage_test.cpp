#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/images/audioimage.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/threads/fthreadstop.h"
#include "base/values/uvalue.h"
#include "files/formats/formattesting.h"
#include "gui/preferences/gpreferencevalue.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace
{

// Float samples as the bytes of a raw file.
std::string floatBytes(const std::vector<float>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

// Counts the work requests it is handed and the changes it announces.
class CountingImage : public PAudioImage
{
public:
    using PAudioImage::PAudioImage;
    bool notify(FMessage& message) override
    {
        if (message.isMessage("ThreadWork")) ++requests;
        return PAudioImage::notify(message);
    }
    int requests = 0;
};

class Listener : public CmObject
{
public:
    void update(CmObject* /*sender*/, int32 code) override
    {
        if (code == 1) ++changes;
    }
    std::atomic<int> changes{0};
};

// Holds the worker until released, so tests can line jobs up behind it.
class Blocker : public FWorkClass
{
public:
    void work(uint32) override
    {
        started = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    }
    void destroy() override { destroyed = true; }
    std::atomic<bool> started{false}, released{false}, finished{false}, destroyed{false};
};

template <class Test>
bool eventually(Test test, int milliseconds = 5000)
{
    for (int waited = 0; waited < milliseconds; waited += 2)
    {
        if (test()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return test();
}

class ImageTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        if (!FMessenger::instance()) ownMessenger = new FMessenger;
    }

    void TearDown() override
    {
        PImageWorkerThread::shutDown();
        for (CmObject* object : owned)
            object->releaseRef();
        owned.clear();
        if (ownMessenger) ownMessenger->releaseRef();
        AudioFileTest::TearDown();
    }

    // A mono float file: silence with the given samples at their frames.
    AudioFile* floatFile(const std::string& name, int64 frames,
                         const std::vector<std::pair<int64, float>>& marks)
    {
        std::vector<float> samples(static_cast<std::size_t>(frames), 0.0f);
        for (const auto& [frame, value] : marks)
            samples[static_cast<std::size_t>(frame)] = value;
        writeFile(name, AudioTesting::rawFile(1, 32, 2, 48000.0f, frames, floatBytes(samples)));
        return open(name);
    }

    template <class T>
    T* keep(T* object)
    {
        owned.push_back(object);
        return object;
    }

    // A complete image of the file.
    PAudioImage* completeImage(AudioFile* file)
    {
        auto* image = keep(new PAudioImage(file, nullptr, false));
        EXPECT_TRUE(image->getData()->build(false, 0, 0, nullptr));
        EXPECT_TRUE(image->prepare());
        return image;
    }

    FMessenger* ownMessenger = nullptr;
    std::vector<CmObject*> owned;
};

// Entry k of this file (frame 256k + 5) holds (k + 1) / 100.
std::vector<std::pair<int64, float>> risingEntries(int32 entries)
{
    std::vector<std::pair<int64, float>> marks;
    for (int32 k = 0; k < entries; ++k)
        marks.emplace_back(256 * k + 5, static_cast<float>(k + 1) / 100.0f);
    return marks;
}

TEST_F(ImageTest, AZoomFinerThanTheEntriesIsReadOnceAndKeptUntilTheSourceChanges)
{
    // 100 frames a pixel over 16 entries of samples: 41 columns, the last
    // one short. A twin image of a copy reads every column from the samples.
    const int64 frames = 256 * 16;
    const int32 columns = 41;
    PAudioImage* image = completeImage(floatFile("level.qraw", frames, risingEntries(16)));
    PAudioImage* twin = completeImage(floatFile("twin.qraw", frames, risingEntries(16)));
    std::vector<float> fromSamples(columns * 2, -1.0f);
    ASSERT_TRUE(twin->getPeaks(0, columns, 100.0, true, fromSamples.data()));

    // A drawing of a few columns begins the level; the worker reads the rest.
    std::vector<float> part(8 * 2, -1.0f);
    ASSERT_TRUE(image->getPeaks(3, 8, 100.0, true, part.data()));
    EXPECT_EQ(std::vector<float>(fromSamples.begin() + 6, fromSamples.begin() + 22), part);
    EXPECT_EQ(image->countLevels(), 1);
    EXPECT_FALSE(image->isBusy()) << "the level's job does not mark the image as under construction";
    FMessenger::instance()->deliverMessages();
    ASSERT_TRUE(eventually([&] { return image->isLevelComplete(100.0); }));

    // Kept: the same columns without the file.
    std::filesystem::rename(at("level.qraw"), at("away.qraw"));
    std::vector<float> fromLevel(columns * 2, -1.0f);
    ASSERT_TRUE(image->getPeaks(0, columns, 100.0, true, fromLevel.data()));
    EXPECT_EQ(fromLevel, fromSamples);
    std::vector<float> out(8, -1.0f);
    EXPECT_FALSE(image->getPeaks(columns - 2, 4, 100.0, true, out.data()))
        << "columns past the stream's end are read from the file, as before";

    // New audio under the same name, the image rebuilt (as after an edit):
    // the level is out of date and the samples are read again.
    writeFile("level.qraw", AudioTesting::rawFile(1, 32, 2, 48000.0f, frames,
                                                  floatBytes(std::vector<float>(frames, 0.5f))));
    std::filesystem::remove(at("away.qraw"));
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(image->getPeaks(0, 4, 100.0, true, out.data()));
    EXPECT_EQ(out, std::vector<float>({0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f}));
}

// The opens of one file by anyone, as the kernel queues them during each
// open: what a call made is there when it returns.
class FileOpens
{
public:
    explicit FileOpens(const std::string& file) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0) watch = inotify_add_watch(fd, file.c_str(), IN_OPEN);
    }
    ~FileOpens()
    {
        if (fd >= 0) close(fd);
    }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;
    bool isWatching() const { return watch >= 0; }
    // The opens since the last call.
    int take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return opens;
    }

private:
    int fd = -1;
    int watch = -1;
};

// How long a notice of the file monitor may take on a busy machine: the
// kernel's report goes through the monitor's thread and the messenger.
constexpr int kNoticeMs = 30000;

// Drawing asks once and keeps the answer until the file monitor tells of a
// change at the file or a folder above it: scrolling opens no file, however
// long it goes on. Playback and edits ask the file system every time.
TEST_F(ImageTest, DrawingOpensAClipsFileOnceAndHearsOfItsChangesFromTheMonitor)
{
    auto* clip = keep(new PAudioClip(floatFile("shown.qraw", 256 * 4, {})));
    FileOpens opens(at("shown.qraw"));
    ASSERT_TRUE(opens.isWatching());
    EXPECT_TRUE(clip->isAvailableForDisplay());
    EXPECT_EQ(opens.take(), 1) << "the first drawing checks the file";
    // Longer than the period a re-check would come after, with the
    // program's messages delivered as its event loop does.
    const auto start = std::chrono::steady_clock::now();
    int asked = 0;
    while (std::chrono::steady_clock::now() - start <
           std::chrono::nanoseconds(PMediaDescriptor::kDisplayCheckNs) + std::chrono::milliseconds(300))
    {
        EXPECT_TRUE(clip->isAvailableForDisplay());
        FMessenger::instance()->deliverMessages();
        ++asked;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(opens.take(), 0) << "over " << asked << " drawings";

    // Moved away by another program: the notice makes the next drawing ask.
    std::filesystem::rename(at("shown.qraw"), at("hidden.qraw"));
    EXPECT_FALSE(clip->isAvailable());
    EXPECT_TRUE(eventually(
        [&]
        {
            FMessenger::instance()->deliverMessages();
            return !clip->isAvailableForDisplay();
        },
        kNoticeMs))
        << "the drawing hears that the file went";
    // Another clip of the missing file asks for itself.
    auto* other = keep(new PAudioClip(open("shown.qraw")));
    EXPECT_FALSE(other->isAvailableForDisplay());
    std::filesystem::rename(at("hidden.qraw"), at("shown.qraw"));
    EXPECT_TRUE(other->isAvailable());
    EXPECT_TRUE(eventually(
        [&]
        {
            FMessenger::instance()->deliverMessages();
            return clip->isAvailableForDisplay() && other->isAvailableForDisplay();
        },
        kNoticeMs))
        << "both hear that it came back";
}

// The folder holding the file moved (the folder the drawing watches): the
// file shows as missing, and so does a file of a folder below it.
TEST_F(ImageTest, DrawingHearsOfTheFolderOfAClipsFileMoving)
{
    std::filesystem::create_directories(at("takes/one/inner"));
    auto* clip = keep(new PAudioClip(floatFile("takes/one/take.qraw", 256 * 4, {})));
    auto* inner = keep(new PAudioClip(floatFile("takes/one/inner/take.qraw", 256 * 4, {})));
    EXPECT_TRUE(clip->isAvailableForDisplay());
    EXPECT_TRUE(inner->isAvailableForDisplay());
    std::filesystem::rename(at("takes/one"), at("takes/moved"));
    EXPECT_TRUE(eventually(
        [&]
        {
            FMessenger::instance()->deliverMessages();
            return !clip->isAvailableForDisplay() && !inner->isAvailableForDisplay();
        },
        kNoticeMs));
}

// A file whose folder is not there when it is first drawn: there is nothing
// to watch, so the drawing asks again after the period, and sees the file
// once another program made the folder and the file.
TEST_F(ImageTest, DrawingAsksAgainForAFileWhoseFolderWasNotThere)
{
    auto* clip = keep(new PAudioClip(open("later/take.qraw")));
    EXPECT_FALSE(clip->isAvailableForDisplay());
    std::filesystem::create_directories(at("later"));
    writeFile("later/take.qraw",
              AudioTesting::rawFile(1, 32, 2, 48000.0f, 256, floatBytes(std::vector<float>(256, 0.25f))));
    EXPECT_TRUE(eventually(
        [&]
        {
            FMessenger::instance()->deliverMessages();
            return clip->isAvailableForDisplay();
        },
        kNoticeMs));
}

TEST_F(ImageTest, ZoomLevelsStayWithinTheirBound)
{
    const int64 before = PAudioImage::levelBytes();
    auto* image = new PAudioImage(floatFile("levels.qraw", 256 * 64, risingEntries(64)), nullptr, false);
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(image->prepare());
    std::vector<float> out(4, 0.0f);
    for (double samplesPerPixel : {10.0, 20.0, 30.0, 40.0, 50.0, 60.0})
        ASSERT_TRUE(image->getPeaks(0, 2, samplesPerPixel, true, out.data()));
    EXPECT_EQ(image->countLevels(), PAudioImage::kMaxLevels) << "the least recent zooms go";
    EXPECT_FALSE(image->isLevelComplete(10.0));
    EXPECT_GT(PAudioImage::levelBytes(), before);
    EXPECT_LE(PAudioImage::levelBytes(), PAudioImage::kLevelBudget);
    // The image goes with its queued jobs: its levels' bytes are given back.
    image->detach();
    image->releaseRef();
    FMessenger::instance()->deliverMessages();
    PImageWorkerThread::shutDown();
    EXPECT_TRUE(eventually([&] { return PAudioImage::levelBytes() == before; }));
}

TEST_F(ImageTest, PeaksAtEveryZoom)
{
    PAudioImage* image = completeImage(floatFile("rise.qraw", 256 * 16, risingEntries(16)));
    ASSERT_EQ(image->bytesPerPixel(), 8);
    struct Case
    {
        const char* what;
        int64 first;
        double samplesPerPixel;
        bool accurate;
        std::vector<float> positives;
    };
    const Case cases[] = {
        // Each pixel the maximum of the one or two entries it covers.
        {"300 accurate", 0, 300.0, true, {0.01f, 0.02f, 0.04f, 0.05f}},
        // Pixels before the data give nothing.
        {"before the data", -2, 300.0, true, {0.0f, 0.0f, 0.01f}},
        // Finer than the entries: read from the samples (pixel 1 holds none).
        {"100 from samples", 0, 100.0, true, {0.01f, 0.0f, 0.02f}},
        // The fast path takes the middle entry of the two a pixel covers.
        {"512 fast", 0, 512.0, false, {0.02f, 0.04f, 0.06f}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const auto count = static_cast<int32>(test.positives.size());
        std::vector<float> out(static_cast<std::size_t>(count) * 2, -1.0f);
        ASSERT_TRUE(image->getPeaks(test.first, count, test.samplesPerPixel, test.accurate, out.data()));
        for (int32 i = 0; i < count; ++i)
        {
            EXPECT_FLOAT_EQ(out[i * 2], test.positives[i]) << "pixel " << i;
            EXPECT_FLOAT_EQ(out[i * 2 + 1], 0.0f) << "pixel " << i;
        }
    }
    std::vector<float> out(4, -1.0f);
    EXPECT_FALSE(image->getPeaks(0, 2, 0.5, true, out.data()));
    EXPECT_EQ(out, std::vector<float>(4, -1.0f));
}

TEST_F(ImageTest, OnePixelTakesBothSignsApart)
{
    PAudioImage* image = completeImage(floatFile("signs.qraw", 1024, {{10, -0.8f}, {20, 0.5f}}));
    for (double samplesPerPixel : {50.0, 300.0, 1024.0})
    {
        SCOPED_TRACE(samplesPerPixel);
        float pair[2] = {-1.0f, -1.0f};
        ASSERT_TRUE(image->getPeaks(0, 1, samplesPerPixel, true, pair));
        EXPECT_FLOAT_EQ(pair[0], 0.5f);
        EXPECT_FLOAT_EQ(pair[1], 0.8f);
    }
}

TEST(ImagePreference, TheInterpolationSwitchIsFiledUnderEventDisplay)
{
    ASSERT_EQ(GPreferenceManager::instance(), nullptr);
    EXPECT_TRUE(PAudioImage::addPreferences());
    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    EXPECT_TRUE(PAudioImage::addPreferences());
    GPreferenceManager::setInstance(nullptr);
    const char16* path[] = {u"Event Display", u"Audio", u"Interpolate Audio Images", nullptr};
    auto* preference = dynamic_cast<GPrefBoolValue*>(manager->findPreference(path));
    ASSERT_NE(preference, nullptr);
    EXPECT_TRUE(preference->getDefaultsGroup() == u"PAudioImage");
    EXPECT_TRUE(preference->getDefaultsKey() == u"Interpolate Audio Images");
    const bool before = PAudioImage::getInterpolate();
    preference->getValue()->setValue(before ? 0 : 1);
    EXPECT_EQ(PAudioImage::getInterpolate(), !before);
    PAudioImage::setInterpolate(before);
    manager->releaseRef();
}

// The image of a sox signal against an independent reader of the same
// file: every (positive, negative) pair of every 256-frame block.
TEST_F(ImageTest, MatchesAnIndependentReaderBlockByBlock)
{
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox") &&
                FormatTesting::haveTool("/usr/bin/soxi", "sox"));
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "blockpeaks.py").string();
    const FormatTesting::RunResult made =
        FormatTesting::run({"/usr/bin/sox", "-D", "-R", "-r", "48000", "-c", "2", "-n", "-b", "16",
                            at("mix.wav"), "synth", "5000s", "whitenoise", "sine", "440", "vol", "0.7"},
                           root);
    ASSERT_EQ(made.status, 0) << made.err;
    const FormatTesting::RunResult length = FormatTesting::run({"/usr/bin/soxi", "-s", at("mix.wav")}, root);
    ASSERT_EQ(length.status, 0) << length.err;
    ASSERT_EQ(std::stoll(length.out), 5000);
    const FormatTesting::RunResult channels =
        FormatTesting::run({"/usr/bin/soxi", "-c", at("mix.wav")}, root);
    ASSERT_EQ(std::stoi(channels.out), 2);
    const FormatTesting::RunResult peaks =
        FormatTesting::run({"/usr/bin/python3", script, at("mix.wav")}, root);
    ASSERT_EQ(peaks.status, 0) << peaks.err << " (the check needs python3-numpy)";
    const std::vector<float> expected = FormatTesting::floatsOf(peaks.out);
    const int32 blocks = (5000 + 255) / 256;
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(blocks) * 2 * 2);

    AudioFile* audio = open("mix.wav");
    ASSERT_EQ(audio->getFrameCount(), 5000);
    PAudioImage* image = completeImage(audio);
    std::vector<float> out(expected.size(), -1.0f);
    ASSERT_TRUE(image->getPeaks(0, blocks, 256.0, true, out.data()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << "block " << i / 4 << " value " << i % 4;
}

TEST_F(ImageTest, TwoRequestsQueueOneJob)
{
    AudioFile* file = floatFile("rise.qraw", 256 * 16, risingEntries(16));
    auto* image = keep(new CountingImage(file, nullptr, false));
    Listener listener;
    image->addDependent(&listener);
    EXPECT_FALSE(image->prepare());
    EXPECT_FALSE(image->prepare());
    EXPECT_TRUE(image->isBusy());
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(image->requests, 1);
    ASSERT_TRUE(eventually([&] { return !image->isBusy(); }));
    EXPECT_TRUE(image->isReady());
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(listener.changes.load(), 1);
    EXPECT_TRUE(image->prepare());
    image->removeDependent(&listener);
}

TEST_F(ImageTest, CancelledJobChangesNothingAndReadErrorsWaitForRetry)
{
    AudioFile* file = floatFile("rise.qraw", 256 * 16, risingEntries(16));
    auto* image = keep(new PAudioImage(file, nullptr, false));
    Listener listener;
    image->addDependent(&listener);

    auto* job = new PAudioImageWorker(image);
    job->cancel();
    job->work(PAudioImage::kCompute);
    job->destroy();
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(image->getData()->getEntryCount(), 0u);
    EXPECT_EQ(listener.changes.load(), 0);
    EXPECT_FALSE(image->isBusy());

    // The audio vanishes: the job flags the image and tells about it.
    std::filesystem::remove(at("rise.qraw"));
    AudioFile* goneFile = floatFile("gone.qraw", 512, {});
    ASSERT_EQ(goneFile->getFrameCount(), 512); // the header is read while the file is there
    auto* gone = keep(new PAudioImage(goneFile, nullptr, false));
    gone->addDependent(&listener);
    std::filesystem::remove(at("gone.qraw"));
    auto* failing = new PAudioImageWorker(gone);
    failing->work(PAudioImage::kCompute);
    failing->destroy();
    ASSERT_TRUE(gone->getData()->hasFlag(AudioImage::kReadError));
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(listener.changes.load(), 1);
    EXPECT_FALSE(gone->prepare());
    EXPECT_FALSE(gone->isBusy());
    EXPECT_TRUE(gone->retryAfterError());
    EXPECT_FALSE(gone->getData()->hasFlag(AudioImage::kReadError));
    EXPECT_TRUE(gone->isBusy());
    EXPECT_FALSE(gone->retryAfterError());
    FMessenger::instance()->cancelMessages(gone, nullptr);
    image->removeDependent(&listener);
    gone->removeDependent(&listener);
}

// Real threads: the GUI thread requests, withdraws and lets go while the
// worker computes, and recording holds the queue.
class ImageWorkerTest : public ImageTest
{
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        transport = new TGTransport;
    }

    void TearDown() override
    {
        PImageWorkerThread::shutDown();
        if (transport) transport->releaseRef();
        transport = nullptr;
        ImageTest::TearDown();
    }

    // A job that holds the worker, running before the test goes on.
    Blocker* holdWorker()
    {
        auto* blocker = new Blocker;
        blockers.emplace_back(blocker);
        EXPECT_TRUE(PImageWorkerThread::get(true)->addJob(blocker, 0));
        EXPECT_TRUE(eventually([&] { return blocker->started.load(); }));
        return blocker;
    }

    TGTransport* transport = nullptr;
    std::vector<std::unique_ptr<Blocker>> blockers;
};

TEST_F(ImageWorkerTest, RecordingLetsTheRunningJobEndAndHoldsTheRest)
{
    PAudioImage* image =
        keep(new PAudioImage(floatFile("a.qraw", 256 * 64, risingEntries(64)), nullptr, false));
    Blocker* blocker = holdWorker();
    ASSERT_TRUE(PImageWorkerThread::get(false)->addJob(new PAudioImageWorker(image), PAudioImage::kCompute));

    ASSERT_TRUE(transport->punchIn(0.0));
    FDependencies::instance()->flushDeferred();
    blocker->released = true;
    ASSERT_TRUE(eventually([&] { return blocker->destroyed.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(image->getData()->getEntryCount(), 0u);

    ASSERT_TRUE(transport->punchOut(1.0));
    FDependencies::instance()->flushDeferred();
    EXPECT_TRUE(eventually([&] { return image->getData()->getEntryCount() == 64u && !image->isBusy(); }));

    // A notice from someone else changes nothing.
    ASSERT_TRUE(transport->punchIn(2.0));
    CmObject other;
    PImageWorkerThread::get(false)->update(&other, 1);
    PAudioImage* next = keep(new PAudioImage(floatFile("b.qraw", 512, {}), nullptr, false));
    ASSERT_TRUE(PImageWorkerThread::get(false)->addJob(new PAudioImageWorker(next), PAudioImage::kCompute));
    EXPECT_TRUE(eventually([&] { return next->getData()->getEntryCount() == 2u; }));
    transport->punchOut(3.0);
    FDependencies::instance()->flushDeferred();
}

TEST_F(ImageWorkerTest, WithdrawingAQueuedImageTakesOnlyItsFirstJob)
{
    PAudioImage* image = keep(new PAudioImage(floatFile("a.qraw", 512, {}), nullptr, false));
    Blocker* blocker = holdWorker();
    PImageWorkerThread* worker = PImageWorkerThread::get(false);
    const int32 before = image->getRefCount();
    image->setImageFlags(PAudioImage::kJobPending);
    ASSERT_TRUE(worker->addJob(new PAudioImageWorker(image), PAudioImage::kCompute));
    ASSERT_TRUE(worker->addJob(new PAudioImageWorker(image), PAudioImage::kCompute));
    EXPECT_EQ(image->getRefCount(), before + 2);

    worker->removeJobsOf(image);
    EXPECT_EQ(image->getRefCount(), before + 1);
    EXPECT_FALSE(image->isBusy());

    blocker->released = true;
    EXPECT_TRUE(eventually([&] { return image->getRefCount() == before; }));
    EXPECT_EQ(image->getData()->getEntryCount(), 2u);
}

TEST_F(ImageWorkerTest, WithdrawingARunningImageWaitsForItsEnd)
{
    // Long enough that the job is still running when it is withdrawn.
    const int64 frames = 48000 * 60;
    writeFile("long.qraw", AudioTesting::rawFile(1, 32, 2, 48000.0f, frames,
                                                 floatBytes(std::vector<float>(frames, 0.25f))));
    PAudioImage* image = keep(new PAudioImage(open("long.qraw"), nullptr, false));
    PImageWorkerThread* worker = PImageWorkerThread::get(true);
    ASSERT_TRUE(worker->addJob(new PAudioImageWorker(image), PAudioImage::kCompute));
    ASSERT_TRUE(eventually([&] { return worker->isRunningFor(image); }));
    worker->removeJobsOf(image);
    EXPECT_FALSE(worker->isRunningFor(image));
    EXPECT_FALSE(image->isBusy());
    // Cancelled: the data did not become complete.
    EXPECT_TRUE(image->getData()->needsRebuild());
}

TEST_F(ImageWorkerTest, TheTransportsEndEndsTheWorker)
{
    PImageWorkerThread* worker = PImageWorkerThread::get(true);
    ASSERT_NE(worker, nullptr);
    transport->releaseRef();
    transport = nullptr;
    EXPECT_EQ(PImageWorkerThread::get(false), nullptr);
}

// The process's end (the program's shut-down, a test program's last test)
// stops the worker with its running job before static destruction, also
// where no transport ends it.
TEST_F(ImageWorkerTest, TheProcesssThreadStopsEndTheWorkerAndItsRunningJob)
{
    const int64 frames = 48000 * 60;
    writeFile("long.qraw", AudioTesting::rawFile(1, 32, 2, 48000.0f, frames,
                                                 floatBytes(std::vector<float>(frames, 0.25f))));
    PAudioImage* image = keep(new PAudioImage(open("long.qraw"), nullptr, false));
    PImageWorkerThread* worker = PImageWorkerThread::get(true);
    const int32 before = image->getRefCount();
    image->setImageFlags(PAudioImage::kJobPending);
    ASSERT_TRUE(worker->addJob(new PAudioImageWorker(image), PAudioImage::kCompute));
    ASSERT_TRUE(eventually([&] { return worker->isRunningFor(image); }));

    FThreadStop::runAll();
    EXPECT_EQ(PImageWorkerThread::get(false), nullptr);
    EXPECT_EQ(image->getRefCount(), before) << "the job ended and let go of its image";
    EXPECT_FALSE(image->isBusy());
    EXPECT_TRUE(image->getData()->needsRebuild()) << "cancelled, not completed";
}

TEST_F(ImageWorkerTest, ImagesComeAndGoWhileTheWorkerComputes)
{
    for (int32 round = 0; round < 20; ++round)
    {
        auto* image =
            new PAudioImage(floatFile("r" + std::to_string(round) + ".qraw", 256 * 200, {}), nullptr, false);
        EXPECT_FALSE(image->prepare());
        FMessenger::instance()->deliverMessages();
        if (round % 3 == 0) transport->punchIn(0.0);
        if (round % 3 == 1) transport->punchOut(0.0);
        FDependencies::instance()->flushDeferred();
        if (round % 2 == 0) image->detach();
        image->releaseRef();
    }
    transport->punchOut(0.0);
    FDependencies::instance()->flushDeferred();
}

} // namespace
