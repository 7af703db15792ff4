// The project mixdown as written: the file holds the range and then the
// project's tail until the first silent block, never more than 30 s of it;
// "Abort" stops the render and leaves no file; the values are locked while
// the export runs and come back afterwards. Files are read back by soxi and
// by libsndfile, sample by sample against the signal made here.

#include "app/export/ptesselaudioexport.h"

#include "audio/channels/qebchannel.h"
#include "audio/export/qebopexportbus.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "platform/files/standardfolders.h"
#include "gui/dialogs/ualert.h"
#include "transport/values/ttimevalue.h"

#include "files/formats/formattesting.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace FormatTesting;

namespace
{

constexpr int64 kTailFileRate = 44100;
constexpr int32 kTailFileBlock = 512;

// The project as the renderer plays it: a 441 Hz tone to 10 s, a linear
// fade to silence at 12 s, nothing after; or the tone without end.
float tailSignal(int64 frame, int32 channel, bool endless, bool sameSides = false)
{
    const double t = double(frame) / double(kTailFileRate);
    double gain = 0.5;
    if (!endless && t >= 10.0) gain = t >= 12.0 ? 0.0 : 0.5 * (1.0 - (t - 10.0) / 2.0);
    const double tone = gain * std::sin(2.0 * M_PI * 441.0 * t);
    return static_cast<float>(channel == 0 || sameSides ? tone : -tone);
}

int32 tailAlerts(const FAlertRequest&)
{
    return 1;
}

// The project's export with a controller that keeps out of the settings
// store and a range of 0 s to 10 s, with the tail's 30 s added.
class TailExport : public PTesselAudioExport
{
public:
    PAudioExportController* createController() override
    {
        auto* made = new PTesselAudioExportController(false);
        made->setNoDefaults(true);
        made->initValues();
        static_cast<TTimeValue*>(made->findValueByTag(PAudioExportController::kStartTime))->setSeconds(0.0, false);
        static_cast<TTimeValue*>(made->findValueByTag(PAudioExportController::kEndTime))
            ->setSeconds(10.0 + kTailSeconds, false);
        return made;
    }
};

class TailFileTest : public FormatTest
{
public:
    void SetUp() override
    {
        FormatTest::SetUp();
        engine.emplace();
        device = new QEBMixerDevice;
        QEBMixerDevice::setInstance(device);
        device->createOutputBus(u"Stereo Out", 2, false);
        previousPresenter = UAlert::setPresenter(&tailAlerts);
        previousRenderer = PAudioExport::setRenderer(
            [this](const PAudioExport::RenderRequest& request, bool& cancelled) { return render(request, cancelled); });
        std::filesystem::create_directory(at("out"));
    }

    void TearDown() override
    {
        if (exporter) exporter->releaseRef();
        if (bus) bus->release();
        PAudioExport::setRenderer(previousRenderer);
        UAlert::setPresenter(previousPresenter);
        device->releaseRef();
        engine.reset();
        FormatTest::TearDown();
    }

    // As the graph's renderer does: blocks from the range start until the
    // bus reports complete or the range ends; a cancel through the hook
    // ends it at the next block. With `queuedAhead`, that many blocks still
    // reach the processor after the bus completed, as those the export
    // bus's ring held when its thread handed on the completing one.
    bool render(const PAudioExport::RenderRequest& request, bool& cancelled)
    {
        int32 ahead = queuedAhead;
        const auto last = static_cast<int64>(request.end * double(kTailFileRate));
        UProgressHook* hook = request.processor->getProgressHook();
        bool cancel = false;
        if (hook) hook->setCancelFlag(&cancel);
        std::vector<float> left(kTailFileBlock), right(kTailFileBlock);
        float* buffers[] = {left.data(), right.data()};
        bool done = true;
        for (int64 position = 0; position < last && (!bus->isComplete() || ahead-- > 0);
             position += kTailFileBlock)
        {
            const auto n = static_cast<int32>(std::min<int64>(kTailFileBlock, last - position));
            for (int32 i = 0; i < n; ++i)
            {
                left[static_cast<size_t>(i)] = tailSignal(position + i, 0, endless, sameSides);
                right[static_cast<size_t>(i)] = tailSignal(position + i, 1, endless, sameSides);
            }
            if (!request.processor->process(position, position + n, buffers, n, bus))
            {
                done = false;
                break;
            }
            if (duringExport) duringExport();
            if (cancel)
            {
                cancelled = true;
                done = false;
                break;
            }
        }
        if (hook) hook->setCancelFlag(nullptr);
        request.processor->finish(!done);
        return done;
    }

    PAudioExportController* prepare()
    {
        bus = new QebOpExportBus(u"export bus");
        // As the exporter gives it the exported channel's speakers.
        ASpeakerArrangement input(2), output(2);
        bus->setArrangement(input, output);
        exporter = new TailExport;
        PAudioExportController* controller = exporter->ensureController();
        EXPECT_NE(controller, nullptr);
        if (!controller) return nullptr;
        Veltraxon::String folder(at("out").c_str());
        folder.toWideString();
        controller->setStringValueOf(PAudioExportController::kAudioExportPath, folder.text16());
        controller->setStringValueOf(PAudioExportController::kAudioExportFileName, u"Song");
        auto* formats =
            dynamic_cast<UStringListValue*>(controller->findValueByTag(PAudioExportController::kFileFormat));
        EXPECT_NE(formats, nullptr);
        if (formats) formats->setIntValue(formats->indexOf(u"Wave File"), true);
        return controller;
    }

    int64 soxiFrames(const std::string& path)
    {
        if (!haveTool("/usr/bin/soxi", "sox")) return -1;
        const RunResult result = run({"/usr/bin/soxi", "-s", path}, root);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.status == 0 ? std::stoll(result.out) : -1;
    }

    // libsndfile's frames against the signal; the largest difference.
    double largestDifference(const std::string& name, int64 frames)
    {
        const auto decoded = soundfileDecodes(at("out"), {name});
        auto found = decoded.find(name);
        if (found == decoded.end()) return 1.0;
        const std::vector<float>& samples = found->second;
        EXPECT_EQ(static_cast<int64>(samples.size()), 2 * frames);
        double largest = 0.0;
        for (int64 k = 0; k < frames && 2 * k + 1 < static_cast<int64>(samples.size()); ++k)
            for (int32 c = 0; c < 2; ++c)
                largest = std::max(largest, std::fabs(double(samples[static_cast<size_t>(2 * k + c)]) -
                                                      double(tailSignal(k, c, endless))));
        return largest;
    }

    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
    TailExport* exporter = nullptr;
    QebOpExportBus* bus = nullptr;
    FAlertHost::Presenter previousPresenter = nullptr;
    PAudioExport::Renderer previousRenderer;
    bool endless = false;
    // Both sides the same tone: a mono sum that does not cancel out.
    bool sameSides = false;
    int32 queuedAhead = 0;
    std::function<void()> duringExport;
};

} // namespace

TEST_F(TailFileTest, TheTailRunsToTheFirstSilentBlockAfterTheRange)
{
    // Blocks queued behind the completing one (the export bus's ring runs
    // ahead of its thread by a varying number) are not written: every
    // export of the project ends on the same block, byte for byte.
    std::string first;
    for (const int32 ahead : {0, 1, 37})
    {
        SCOPED_TRACE(ahead);
        queuedAhead = ahead;
        std::filesystem::remove(at("out/Song.wav"));
        if (exporter) exporter->releaseRef();
        if (bus) bus->release();
        PAudioExportController* controller = prepare();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(exporter->getController()->getSelectedBitDepth(), 24);
        ASSERT_TRUE(exporter->performExport());
        EXPECT_EQ(exporter->getRangeLength(), 10 * kTailFileRate);
        EXPECT_EQ(exporter->getTailLength(), 30 * kTailFileRate);
        // Sound ends at 12 s inside the block at 528896; the block after it
        // is the first silent one, and the last written.
        const int64 expected = 529408 + kTailFileBlock;
        EXPECT_EQ(soxiFrames(at("out/Song.wav")), expected);
        if (havePythonSoundfile(root)) EXPECT_LT(largestDifference("Song.wav", expected), 2.0 / 8388608.0);
        std::ifstream file(at("out/Song.wav"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "the file differs from the first export's";
    }
}

// Split writes one mono file a channel of the bus, mono one file of the
// channels' sum at the pan law's gain; both end with the tail where the
// stereo file does, since the bus, not a file, says whether the project
// still sounds (the split's right side alone, or a sum of opposite sides,
// would say otherwise).
TEST_F(TailFileTest, SplitAndMonoFilesHoldTheirChannelsAndEndWithTheTail)
{
    struct SplitMonoCase
    {
        const char* name;
        int32 tag;
        bool sameSides;
        std::vector<std::string> files;
    };
    const int64 expected = 529408 + kTailFileBlock;
    // The files are named after the speakers of the bus, "Stereo (Ls Rs)".
    for (const SplitMonoCase& each :
         {SplitMonoCase{"split", PAudioExportController::kSplitChannels, false, {"Song 00 (Ls).wav", "Song 01 (Rs).wav"}},
          SplitMonoCase{"mono", PAudioExportController::kMonoExport, true, {"Song.wav"}},
          SplitMonoCase{"mono of opposite sides", PAudioExportController::kMonoExport, false, {"Song.wav"}}})
    {
        SCOPED_TRACE(each.name);
        std::filesystem::remove_all(at("out"));
        std::filesystem::create_directory(at("out"));
        if (exporter) exporter->releaseRef();
        if (bus) bus->release();
        exporter = nullptr;
        bus = nullptr;
        sameSides = each.sameSides;
        PAudioExportController* controller = prepare();
        ASSERT_NE(controller, nullptr);
        UValue* option = controller->findValueByTag(each.tag);
        ASSERT_NE(option, nullptr);
        EXPECT_TRUE(option->isEnabled()) << "the dialog offers it";
        option->setIntValue(1, true);
        ASSERT_TRUE(exporter->performExport());
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::directory_iterator(at("out")))
            made.push_back(entry.path().filename().string());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, each.files);
        const float gain = device->getPanLawGain();
        for (size_t i = 0; i < each.files.size(); ++i)
        {
            const std::string path = at("out/" + each.files[i]);
            EXPECT_EQ(soxiFrames(path), expected) << each.files[i];
            if (haveTool("/usr/bin/soxi", "sox"))
                EXPECT_EQ(run({"/usr/bin/soxi", "-c", path}, root).out, "1\n") << each.files[i];
            if (!havePythonSoundfile(root)) continue;
            const auto decoded = soundfileDecodes(at("out"), {each.files[i]});
            const auto found = decoded.find(each.files[i]);
            ASSERT_NE(found, decoded.end());
            ASSERT_EQ(static_cast<int64>(found->second.size()), expected);
            double largest = 0.0;
            for (int64 k = 0; k < expected; ++k)
            {
                const float left = tailSignal(k, 0, false, sameSides);
                const float right = tailSignal(k, 1, false, sameSides);
                const double want = each.tag == PAudioExportController::kMonoExport ? double(gain) * (left + right)
                                    : i == 0                                         ? double(left)
                                                                                     : double(right);
                largest = std::max(largest, std::fabs(double(found->second[static_cast<size_t>(k)]) - want));
            }
            EXPECT_LT(largest, 2.0 / 8388608.0) << each.files[i];
        }
    }
}

TEST_F(TailFileTest, AFileAtAnotherRateStillEndsAtTheFirstSilentBlockAfterTheRange)
{
    // The range and the tail are counted in the engine's frames, whatever
    // the writer makes of them at the file's rate.
    PAudioExportController* controller = prepare();
    ASSERT_NE(controller, nullptr);
    auto* rates =
        dynamic_cast<UStringListValue*>(controller->findValueByTag(PAudioExportController::kSampleRate));
    ASSERT_NE(rates, nullptr);
    const int32 half = rates->indexOf(u"22.050 kHz");
    ASSERT_GE(half, 0);
    rates->setIntValue(half, true);
    ASSERT_TRUE(exporter->performExport());
    // The same 529920 engine frames as at the project's rate, in half as many.
    const int64 frames = soxiFrames(at("out/Song.wav"));
    EXPECT_NEAR(double(frames), (529408.0 + kTailFileBlock) / 2.0, 64.0);
}

TEST_F(TailFileTest, AProjectThatSoundsOnStopsThirtySecondsAfterTheRange)
{
    endless = true;
    ASSERT_NE(prepare(), nullptr);
    ASSERT_TRUE(exporter->performExport());
    const int64 expected = 40 * kTailFileRate;
    EXPECT_EQ(soxiFrames(at("out/Song.wav")), expected);
    if (havePythonSoundfile(root)) EXPECT_LT(largestDifference("Song.wav", expected), 2.0 / 8388608.0);
}

TEST_F(TailFileTest, AbortStopsTheRenderLeavesNoFileAndGivesTheValuesBack)
{
    PAudioExportController* controller = prepare();
    ASSERT_NE(controller, nullptr);
    UValue* name = controller->findValueByTag(PAudioExportController::kAudioExportFileName);
    UValue* bar = controller->findValueByTag(PTesselAudioExportController::kProgressBar);
    UValue* cancel = controller->findValueByTag(PAudioExportController::kCancel);
    ASSERT_TRUE(name && bar && cancel);
    int32 blocks = 0;
    bool lockedWhileRunning = false;
    duringExport = [&]
    {
        if (++blocks != 3) return;
        lockedWhileRunning = !name->isEnabled() && bar->isEnabled() && cancel->isEnabled();
        // The user's click on "Abort".
        cancel->setIntValue(1, true);
        cancel->setIntValue(0, true);
    };
    EXPECT_FALSE(exporter->performExport());
    EXPECT_EQ(blocks, 3) << "the render ends at the block of the click";
    EXPECT_TRUE(lockedWhileRunning);
    EXPECT_TRUE(name->isEnabled());
    EXPECT_TRUE(std::filesystem::is_empty(at("out")));
    // The dialog's values are usable again: a second export writes the file.
    duringExport = nullptr;
    bus->setComplete(false);
    EXPECT_TRUE(exporter->performExport());
    EXPECT_TRUE(std::filesystem::exists(at("out/Song.wav")));
}

TEST_F(TailFileTest, NormalAndMusicLibraryValues)
{
    for (bool library : {false, true})
    {
        auto* controller = new PTesselAudioExportController(library);
        controller->setNoDefaults(true);
        ASSERT_TRUE(controller->initValues());
        EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kCloseAfterExport), 1);
        EXPECT_EQ(controller->getSelectedRate(), 44100);
        EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kRealTime), 0);
        EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kUpdateDisplay), 1);
        for (int32 tag : {PAudioExportController::kSplitChannels, PAudioExportController::kMonoExport,
                          PAudioExportController::kImportPool, PAudioExportController::kImportAudioTrack})
            EXPECT_EQ(controller->getIntValueOf(tag), 0) << tag;
        // The music library takes one file of the whole bus.
        for (int32 tag : {PAudioExportController::kSplitChannels, PAudioExportController::kMonoExport})
            EXPECT_EQ(controller->findValueByTag(tag)->isEnabled(), !library) << tag;
        auto* depths =
            dynamic_cast<UStringListValue*>(controller->findValueByTag(PAudioExportController::kBitDepth));
        ASSERT_NE(depths, nullptr);
        EXPECT_EQ(depths->count(), 2);
        // The entry shown is the depth written, not the base table's.
        EXPECT_EQ(controller->getSelectedBitDepth(), 24);
        controller->setIntValueOf(PAudioExportController::kBitDepth, 0);
        EXPECT_EQ(controller->getSelectedBitDepth(), 16);
        Veltraxon::String name;
        controller->toStringOf(PAudioExportController::kAudioExportFileName, name);
        name.toMultiByte();
        if (!library)
        {
            EXPECT_STREQ(name.text8(), "Untitled");
            EXPECT_NE(controller->findValueByTag(PTesselAudioExportController::kProgressBar), nullptr);
        }
        else
        {
            EXPECT_EQ(std::string(name.text8()).rfind("Quivra Temp", 0), 0u) << name.text8();
            EXPECT_EQ(controller->findValueByTag(PTesselAudioExportController::kProgressBar), nullptr);
            EXPECT_TRUE(controller->hasNoDefaults());
        }
        EXPECT_NE(controller->getProgressHook(), nullptr);
        controller->release();
    }
}

namespace
{

// What the hand-off was given: the file while it still exists.
struct TesselHandOffLog
{
    static std::string path;
    static std::string bits;
    static std::string folder;
    static bool handOff(const FNPath& file)
    {
        file.toNative(path);
        const RunResult result = run({"/usr/bin/soxi", "-b", path}, folder);
        bits = result.out;
        return true;
    }
};
std::string TesselHandOffLog::path;
std::string TesselHandOffLog::bits;
std::string TesselHandOffLog::folder;

class LibraryExport : public PTesselAudioExport
{
public:
    LibraryExport() : PTesselAudioExport(true) {}
    PAudioExportController* createController() override
    {
        auto* made = new PTesselAudioExportController(true);
        made->initValues();
        static_cast<TTimeValue*>(made->findValueByTag(PAudioExportController::kStartTime))->setSeconds(0.0, false);
        static_cast<TTimeValue*>(made->findValueByTag(PAudioExportController::kEndTime))
            ->setSeconds(10.0 + kTailSeconds, false);
        return made;
    }
};

} // namespace

TEST_F(TailFileTest, TheMusicLibraryGetsAUniqueTwentyFourBitAiffThatIsGoneAfterwards)
{
    // A file of the first name is still there: the export takes another.
    std::string temporary;
    ASSERT_TRUE(Platform::getStandardFolder(Platform::kTemporaryFolder, temporary));
    while (temporary.size() > 1 && temporary.back() == '/')
        temporary.pop_back();
    const std::string taken = temporary + "/Quivra Temp.aif";
    const bool existed = std::filesystem::exists(taken);
    if (!existed) std::ofstream(taken) << "not ours";
    TesselHandOffLog::path.clear();
    TesselHandOffLog::bits.clear();
    TesselHandOffLog::folder = root;
    const auto previous = PTesselAudioExportController::setHandOff(&TesselHandOffLog::handOff);
    bus = new QebOpExportBus(u"export bus");
    auto* library = new LibraryExport;
    ASSERT_NE(library->ensureController(), nullptr);
    EXPECT_TRUE(library->getController()->hasNoDefaults());
    // No dialog: the export runs at once.
    EXPECT_TRUE(library->runDialog(u"ignored"));
    PTesselAudioExportController::setHandOff(previous);
    library->releaseRef();
    EXPECT_NE(TesselHandOffLog::path, taken);
    EXPECT_EQ(std::filesystem::path(TesselHandOffLog::path).parent_path(), std::filesystem::path(temporary));
    EXPECT_EQ(std::filesystem::path(TesselHandOffLog::path).extension(), ".aif");
    EXPECT_EQ(TesselHandOffLog::bits, "24\n");
    EXPECT_FALSE(std::filesystem::exists(TesselHandOffLog::path)) << "the temporary file goes afterwards";
    EXPECT_TRUE(std::filesystem::exists(taken)) << "another's file stays";
    if (!existed) std::filesystem::remove(taken);
}
