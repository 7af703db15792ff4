// The mixdown export: what it refuses (with the alert it shows and no file
// left behind), the names and questions of split exports, the files it
// writes (mono gains, interleaving, whole chunks, the FIFO's growth, the
// format a type decides itself), that a failed export keeps the file it was
// to replace, and the pool import of the new files.

#include "audio/export/paudioexport.h"

#include "audio/channels/qebchannel.h"
#include "audio/events/paudioclip.h"
#include "audio/export/commonaudiofilehandlersettings.h"
#include "audio/export/paudioexportcontroller.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/files/fnfilesystem.h"
#include "base/notify/falerthost.h"
#include "base/strings/vstring.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/dialogs/ualert.h"
#include "gui/application/gdocument.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/transfer/mtransfermatrix.h"
#include "audio/pool/ppool.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/values/ttimevalue.h"

#include "files/formats/formattesting.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

using namespace FormatTesting;

namespace
{

// The free space the export is told, or the native answer.
struct SpaceAnswer
{
    // Checked before answer, so a query told to refuse fails even when a byte count is set as
    // well.
    bool refuse = false;
    // While this is empty the query goes to the real file system, so tests that do not care about
    // space run against the free space of the disk they write to.
    std::optional<uint64> answer;
    bool query(FPath* folder, uint64& free) const
    {
        if (refuse) return false;
        if (answer)
        {
            free = *answer;
            return true;
        }
        // A missing file system object makes the query fail in the same way as refuse does, so
        // callers have one kind of failure to handle.
        FNFileSystem* system = FNFileSystem::instance();
        return system && system->getFreeSpace(folder, free, nullptr);
    }
};

// Alerts as the export shows them, answered from a queue (1 when empty).
struct AlertLog
{
    // The presenter is installed as a plain static function without an object, so what it records
    // and answers has to be static too. That also makes it outlive a test, which is why SetUp
    // empties both containers.
    static std::vector<std::u16string> texts;
    static std::deque<int32> answers;
    // Records the text first and then picks the button to return. The queue must be tested for
    // emptiness before front() is called. With nothing queued the answer is 1, which is
    // "Overwrite" when the alert asks about an existing file.
    static int32 present(const FAlertRequest& request)
    {
        texts.push_back(request.text ? request.text : u"");
        if (answers.empty()) return 1;
        const int32 answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
std::vector<std::u16string> AlertLog::texts;
std::deque<int32> AlertLog::answers;

// Converts a copy to multi-byte text, so that failed comparisons print readable strings. A null
// result becomes an empty string, because std::string must not be built from null.
std::string utf8(const std::u16string& text)
{
    Veltraxon::String converted(text.c_str());
    converted.toMultiByte();
    return converted.text8() ? converted.text8() : "";
}

// The export of the tests: a controller that neither reads nor writes the
// settings store, so that tests do not reach each other through it.
class TestExport : public PAudioExport
{
public:
    // The flag is set before the controller is handed over, so whatever the export does with it
    // next already finds the settings store switched off.
    PAudioExportController* createController() override
    {
        auto* made = new PAudioExportController;
        made->setNoDefaults(true);
        return made;
    }
};

// Gives multiples of 1/128 from -100/128 to 99/128, which float holds exactly, so tests may
// compare with == after a trip through a float file. Frame 0 gives -0.78125 on channel 0 and
// -87/128 on channel 1, so swapped channels show. The pattern repeats after 200 frames, so a shift
// by a 512-frame chunk shows as well.
float sampleAt(int64 frame, int32 channel)
{
    return static_cast<float>((7 * frame + 13 * channel) % 200 - 100) / 128.0f;
}

// Runs real exports with three things replaced: the free space query, the alert presenter and the
// renderer. An export started by a test therefore asks space, shows its alerts to AlertLog and
// gets its audio from render(), while the files it writes are real ones below the test's own
// folder.
class MixdownTest : public FormatTest
{
public:
    // How render() ends. The two bad outcomes both stop after the first block and differ in
    // whether the cancelled flag is set.
    enum class Outcome
    {
        kDone,
        kFail,
        kCancel,
    };

    void SetUp() override
    {
        FormatTest::SetUp();
        // The setter returns the query it replaces, which TearDown puts back. The lambda reads
        // through the space pointer at the time of the call, so a test can change the answer after
        // the export has been prepared.
        previousSpace = PAudioExport::setFreeSpaceQuery(
            [this](FPath* folder, uint64& free) { return space->query(folder, free); });
        // The engine state comes up before the mixer device and goes down after it, so the device
        // lives entirely within it.
        engine.emplace();
        device = new QEBMixerDevice;
        QEBMixerDevice::setInstance(device);
        // Emptied before the presenter is installed, so that texts and unused answers of an
        // earlier test cannot reach this one.
        AlertLog::texts.clear();
        AlertLog::answers.clear();
        previousPresenter = UAlert::setPresenter(&AlertLog::present);
        // The lambda holds this fixture's address, so it must be taken out again in TearDown
        // before the fixture is destroyed.
        previousRenderer = PAudioExport::setRenderer(
            [this](const PAudioExport::RenderRequest& request, bool& cancelled) { return render(request, cancelled); });
        // filesInOut() walks this folder and would throw if it did not exist, so it is made even
        // for tests that expect no file.
        std::filesystem::create_directory(at("out"));
    }

    void TearDown() override
    {
        // Tests release their exporter themselves and set the pointer to null. One is left here
        // when an ASSERT ended the test early, and it has to go first, while the device and the
        // replaced hooks still exist.
        if (exporter) exporter->releaseRef();
        exporter = nullptr;
        PAudioExport::setRenderer(previousRenderer);
        UAlert::setPresenter(previousPresenter);
        device->releaseRef();
        engine.reset();
        PAudioExport::setFreeSpaceQuery(previousSpace);
        FormatTest::TearDown();
    }

    // Renders `frames` frames of the test signal for the bus in blocks.
    bool render(const PAudioExport::RenderRequest& request, bool& cancelled)
    {
        // Counted so that a test can tell an export that stopped before rendering from one that
        // failed during it.
        ++renders;
        Veltraxon::String caption, text;
        // Fetched the way a progress display would, and kept in lastCaption so that a test can
        // check the name shown to the user.
        request.processor->getProgressText(caption, text);
        caption.toMultiByte();
        lastCaption = caption.text8() ? caption.text8() : "";
        request.processor->getProgressHook();
        // The buffers live outside the loop and are reused. Their addresses are collected anew for
        // each block, because resize() may move the samples.
        std::vector<std::vector<float>> buffers(static_cast<size_t>(busChannels));
        std::vector<float*> pointers;
        int64 position = 0;
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            // May be 0. The processor then gets an empty range, with position as both start and
            // end, and still one pointer for each channel.
            const int32 n = blocks[b];
            pointers.clear();
            for (int32 c = 0; c < busChannels; ++c)
            {
                auto& buffer = buffers[static_cast<size_t>(c)];
                buffer.resize(static_cast<size_t>(n));
                // The signal runs on across blocks instead of restarting, so a lost, doubled or
                // reordered block changes what follows it. With blocks of 300, 140000 and 20, the
                // last one begins at frame 140300.
                for (int32 i = 0; i < n; ++i)
                    buffer[static_cast<size_t>(i)] = sampleAt(position + i, c);
                pointers.push_back(buffer.data());
            }
            // A refused block ends the render as a failure: cancelled stays as the caller passed
            // it, and finish(true) tells the processor that the result is to be dropped.
            if (!request.processor->process(position, position + n, pointers.data(), n, nullptr))
            {
                request.processor->finish(true);
                return false;
            }
            position += n;
            // Stopping after the first block rather than before it means that samples have already
            // been handed over, so the export has something to clean up.
            if (outcome != Outcome::kDone && b == 0)
            {
                // Sets the flag to false for kFail and to true for kCancel. The return value is
                // false in both cases, so this flag alone separates an error from the user's wish.
                cancelled = outcome == Outcome::kCancel;
                request.processor->finish(true);
                return false;
            }
        }
        // A normal end has to be announced too: samples that do not fill a chunk are still
        // waiting, and this call is what gets them into the file.
        request.processor->finish(false);
        return true;
    }

    // The bus just created is fetched as the last channel of the output kind, so this works
    // however many outputs a loop has added before.
    QEBChannel* addOutput(const char16* name, int32 arrangement)
    {
        device->createOutputBus(name, arrangement, false);
        const int32 count = device->countChannelsOfKind(PMixerChannel::kOutput);
        return device->channelOfKind(PMixerChannel::kOutput, count - 1);
    }

    // An export of `channel` named Mix into out/, as a wave file, 1 s long.
    PAudioExportController* prepare(QEBChannel* channel, int32 channels)
    {
        // render() makes this many buffers, so the number has to match the width of the bus that
        // is exported.
        busChannels = channels;
        exporter = new TestExport;
        PAudioExportController* controller = exporter->ensureController();
        // A function that returns a value cannot use ASSERT, so the null is reported here and
        // returned, and callers assert on it themselves.
        EXPECT_NE(controller, nullptr);
        if (!controller) return nullptr;
        Veltraxon::String folder(at("out").c_str());
        folder.toWideString();
        controller->setStringValueOf(PAudioExportController::kAudioExportPath, folder.text16());
        controller->setStringValueOf(PAudioExportController::kAudioExportFileName, u"Mix");
        // Chosen by its text instead of an index, so the tests do not depend on the order of the
        // format list.
        selectType(*controller, u"Wave File");
        // 44.100 kHz: the tests have no transport to take the rate from.
        controller->setIntValueOf(PAudioExportController::kSampleRate, 5);
        // With a null channel the output value stays at what the controller chose for itself.
        if (channel) controller->findValueByTag(PAudioExportController::kOutput)->setIntValue(channel->getChannelIdentifier(), true);
        // The range, not the blocks, decides how much space the export asks for: one second at
        // 44100 Hz counts as 44100 frames, even though the default blocks deliver just 2000.
        setRange(*controller, 0.0, 1.0);
        return controller;
    }

    static void selectType(PAudioExportController& controller, const char16* name)
    {
        // The ASSERTs leave this function but not its caller, so a missing type marks the test as
        // failed while prepare() carries on.
        auto* formats = dynamic_cast<UStringListValue*>(controller.findValueByTag(PAudioExportController::kFileFormat));
        ASSERT_NE(formats, nullptr);
        const int32 index = formats->indexOf(name);
        ASSERT_GE(index, 0);
        formats->setIntValue(index, true);
    }

    static void setRange(PAudioExportController& controller, double start, double end)
    {
        // The casts are unchecked and rely on both tags being time values. The range is given in
        // seconds.
        static_cast<TTimeValue*>(controller.findValueByTag(PAudioExportController::kStartTime))->setSeconds(start, false);
        static_cast<TTimeValue*>(controller.findValueByTag(PAudioExportController::kEndTime))->setSeconds(end, false);
    }

    // Returned as a sorted set, so that comparisons do not depend on the order in which the
    // directory lists its entries.
    std::set<std::string> filesInOut() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(at("out")))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Samples come back interleaved: 1000 stereo frames give 2000 values, with frame i at 2 * i
    // and 2 * i + 1.
    std::vector<float> framesOf(const std::string& name)
    {
        AudioFile* file = open("out/" + name);
        return readFrames(file);
    }

    SpaceAnswer spaceAnswer;
    SpaceAnswer* space = &spaceAnswer;
    PAudioExport::FreeSpaceQuery previousSpace;
    // Optional, so that TearDown can end the engine state at a chosen point instead of leaving it
    // to the fixture's destructor.
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
    TestExport* exporter = nullptr;
    FAlertHost::Presenter previousPresenter = nullptr;
    PAudioExport::Renderer previousRenderer;
    // Frames per call to the processor, 2000 in total by default. Tests replace the list when
    // block sizes or the length of the file matter.
    std::vector<int32> blocks = {1000, 1000};
    int32 busChannels = 2;
    Outcome outcome = Outcome::kDone;
    int32 renders = 0;
    std::string lastCaption;
};

} // namespace

// Each case starts from a complete stereo export and spoils one thing just before it runs, so the
// alert can be put down to that change.
TEST_F(MixdownTest, RefusalsShowTheirAlertAndLeaveNoFile)
{
    struct Case
    {
        const char* name;
        // Gets the fixture as well as the controller, because some faults lie in the dialog's
        // values and others in the space query or the render.
        std::function<void(MixdownTest&, PAudioExportController&)> arrange;
        const char16* alert; // null: no alert at all
    };
    const Case cases[] = {
        {"folder text not absolute",
         [](MixdownTest&, PAudioExportController& c)
         { c.setStringValueOf(PAudioExportController::kAudioExportPath, u"relative/out"); },
         u"Path is not valid"},
        {"no channel with the identifier",
         [](MixdownTest&, PAudioExportController& c) { c.setIntValueOf(PAudioExportController::kOutput, -5); },
         u"You have to select an output channel!"},
        {"pool folder without a project",
         [](MixdownTest&, PAudioExportController& c) { c.setIntValueOf(PAudioExportController::kAudioExportPathIsPool, 1); },
         u"Unexpected Error"},
        {"settings answer two channels for six",
         [](MixdownTest& t, PAudioExportController& c)
         {
             // This bus is created after the controller, so the menu has to be rebuilt before its
             // identifier can be selected. The settings are then given two channels, which
             // contradicts the six of the bus.
             QEBChannel* six = t.addOutput(u"Surround", ASpeakerArrangement::k51);
             c.buildOutputMenu();
             c.setIntValueOf(PAudioExportController::kOutput, six->getChannelIdentifier());
             WzMedia::PAttributes two;
             two.setAttribute("AudioChannels", Variant(int64(2)), 0);
             c.getSettings()->setFormat(&two);
         },
         u"File Format Setup Error"},
        {"split answered with two channels",
         [](MixdownTest&, PAudioExportController& c)
         {
             // A split export writes one channel to each file, so a format with two channels
             // contradicts the option even though the bus itself is stereo.
             c.setIntValueOf(PAudioExportController::kSplitChannels, 1);
             WzMedia::PAttributes two;
             two.setAttribute("AudioChannels", Variant(int64(2)), 0);
             c.getSettings()->setFormat(&two);
         },
         u"File Format Setup Error"},
        {"free space query fails", [](MixdownTest& t, PAudioExportController&) { t.space->refuse = true; },
         u"Unexpected Error"},
        // One second of 32-bit float stereo at 44100 Hz: 352800 bytes.
        {"one byte short", [](MixdownTest& t, PAudioExportController&) { t.space->answer = 352799; },
         u"Not enough space on disk available for export!"},
        {"the render fails", [](MixdownTest& t, PAudioExportController&) { t.outcome = Outcome::kFail; },
         u"An error occurred during the export!"},
        {"the user cancels the render", [](MixdownTest& t, PAudioExportController&) { t.outcome = Outcome::kCancel; },
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QEBChannel* stereo = addOutput(u"Main", ASpeakerArrangement::kStereo);
        PAudioExportController* controller = prepare(stereo, 2);
        ASSERT_NE(controller, nullptr);
        // Cleared after prepare(), so that the count below covers just the export.
        AlertLog::texts.clear();
        c.arrange(*this, *controller);
        EXPECT_FALSE(exporter->performExport());
        if (c.alert)
        {
            ASSERT_EQ(AlertLog::texts.size(), 1u);
            EXPECT_EQ(utf8(AlertLog::texts[0]), utf8(c.alert));
        }
        else
            EXPECT_TRUE(AlertLog::texts.empty());
        // The message dereferences begin() of the set, which would be invalid for an empty one.
        // Google Test evaluates the streamed part on failure only, and then the set has an entry.
        EXPECT_TRUE(filesInOut().empty()) << *filesInOut().begin();
        EXPECT_TRUE(exporter->getExportedPaths().empty());
        // prepare() overwrites the pointer without releasing the old exporter, so each pass has to
        // let go of its own.
        exporter->releaseRef();
        exporter = nullptr;
        // The switches belong to the fixture and would otherwise carry over into the next case.
        space->refuse = false;
        space->answer.reset();
        outcome = Outcome::kDone;
    }

    // Without a controller nothing is known.
    PAudioExport bare;
    AlertLog::texts.clear();
    EXPECT_FALSE(bare.performExport());
    ASSERT_EQ(AlertLog::texts.size(), 1u);
    EXPECT_EQ(utf8(AlertLog::texts[0]), "Unexpected Error");
}

// Tests both sides of the limit. The exact size of the samples passes, so the file's header is not
// charged, and one byte less is refused.
TEST_F(MixdownTest, ExactlyTheNeededSpaceIsEnoughAndMonoIsChargedOnce)
{
    struct Case
    {
        const char* name;
        bool mono;
        bool split;
        uint64 space;
        bool done;
    };
    // One second at 44100 Hz in 32-bit float: 176400 bytes a channel.
    const Case cases[] = {
        {"stereo, exact", false, false, 352800, true},
        {"mono needs one channel", true, false, 176400, true},
        {"mono one byte short", true, false, 176399, false},
        {"split counts both files", false, true, 352799, false},
        {"split exact", false, true, 352800, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QEBChannel* stereo = addOutput(u"Main", ASpeakerArrangement::kStereo);
        PAudioExportController* controller = prepare(stereo, 2);
        ASSERT_NE(controller, nullptr);
        // One block of a full second, so the samples written match the amount that was charged
        // for.
        blocks = {44100};
        controller->setIntValueOf(PAudioExportController::kMonoExport, c.mono ? 1 : 0);
        controller->setIntValueOf(PAudioExportController::kSplitChannels, c.split ? 1 : 0);
        // The options were set directly, so the format has to be brought in line with them by
        // hand: mono and split both need one channel per file.
        controller->updateFormat();
        space->answer = c.space;
        EXPECT_EQ(exporter->performExport(), c.done);
        EXPECT_EQ(filesInOut().empty(), !c.done);
        // The files must go, or the next case would meet an existing name and raise a question.
        // filesInOut() returns a finished copy, so removing files does not disturb a directory
        // walk in progress.
        for (const std::string& name : filesInOut())
            std::filesystem::remove(at("out/" + name));
        exporter->releaseRef();
        exporter = nullptr;
    }
}

// The file already there is the second of the two, so the question comes up after the first name
// has been found free. Cancelling must then leave no left channel behind either.
TEST_F(MixdownTest, SplitFilesAreNamedBySpeakerAndAskOnlyForTheOneThatExists)
{
    struct Case
    {
        const char* name;
        int32 answer; // to the question for the existing second file
        std::set<std::string> after;
        bool done;
    };
    // The answers are button numbers: 1 overwrites, 2 cancels and 3 keeps the old file by adding
    // "-01" to the new name.
    const Case cases[] = {
        {"overwrite", 1, {"Mix 00 (L).wav", "Mix 01 (R).wav"}, true},
        {"cancel makes no file", 2, {"Mix 01 (R).wav"}, false},
        {"unique name", 3, {"Mix 00 (L).wav", "Mix 01 (R).wav", "Mix 01 (R)-01.wav"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile("out/Mix 01 (R).wav", "not a wave");
        QEBChannel* stereo = addOutput(u"Main", ASpeakerArrangement::kStereo);
        PAudioExportController* controller = prepare(stereo, 2);
        ASSERT_NE(controller, nullptr);
        controller->setIntValueOf(PAudioExportController::kSplitChannels, 1);
        controller->updateFormat();
        AlertLog::texts.clear();
        // A further question would be answered with 1 because the queue is then empty, but the
        // count of alerts below would catch it.
        AlertLog::answers = {c.answer};
        EXPECT_EQ(exporter->performExport(), c.done);
        ASSERT_EQ(AlertLog::texts.size(), 1u);
        EXPECT_EQ(utf8(AlertLog::texts[0]), "File Exists !\nMix 01 (R).wav");
        EXPECT_EQ(filesInOut(), c.after);
        if (c.answer == 2) EXPECT_EQ(readFile("out/Mix 01 (R).wav"), "not a wave");
        if (c.done)
        {
            // Each file holds its own channel.
            const std::string right = c.answer == 3 ? "Mix 01 (R)-01.wav" : "Mix 01 (R).wav";
            const std::vector<float> left = framesOf("Mix 00 (L).wav");
            const std::vector<float> rightFrames = framesOf(right);
            // Two blocks of 1000 frames, one value per frame, because each file is mono.
            ASSERT_EQ(left.size(), 2000u);
            ASSERT_EQ(rightFrames.size(), 2000u);
            // The first and last frames, and the two on either side of the 512-frame chunk edge.
            // At frame 512 the left file must hold 84/128 and the right one 97/128.
            for (int64 i : {0, 511, 512, 1999})
            {
                EXPECT_EQ(left[static_cast<size_t>(i)], sampleAt(i, 0)) << i;
                EXPECT_EQ(rightFrames[static_cast<size_t>(i)], sampleAt(i, 1)) << i;
            }
        }
        for (const std::string& name : filesInOut())
            std::filesystem::remove(at("out/" + name));
        exporter->releaseRef();
        exporter = nullptr;
    }
}

// The user has agreed to overwrite, and still the old file has to survive a render that does not
// finish.
TEST_F(MixdownTest, AFailedExportKeepsTheFileItWasToReplace)
{
    for (Outcome failure : {Outcome::kFail, Outcome::kCancel})
    {
        // Plain text rather than audio, so that an exact comparison of the content shows whether
        // the file was touched.
        writeFile("out/Mix.wav", "the user's own take");
        QEBChannel* stereo = addOutput(u"Main", ASpeakerArrangement::kStereo);
        prepare(stereo, 2);
        outcome = failure;
        AlertLog::texts.clear();
        // Meant for the overwrite question. The error alert that follows in the kFail pass finds
        // the queue empty and gets 1.
        AlertLog::answers = {1}; // "Overwrite"
        EXPECT_FALSE(exporter->performExport());
        // Checks for at least one alert, not exactly one, because a failed render adds its own
        // alert while a cancelled one does not.
        ASSERT_FALSE(AlertLog::texts.empty());
        EXPECT_EQ(utf8(AlertLog::texts[0]), "File Exists !\nMix.wav");
        // The whole folder is compared, so a partly written file left under another name would
        // show as well.
        EXPECT_EQ(filesInOut(), std::set<std::string>{"Mix.wav"});
        EXPECT_EQ(readFile("out/Mix.wav"), "the user's own take");
        exporter->releaseRef();
        exporter = nullptr;
    }
    // Answered "Cancel": nothing rendered, the file untouched, no alert after.
    QEBChannel* stereo = addOutput(u"Main", ASpeakerArrangement::kStereo);
    prepare(stereo, 2);
    AlertLog::texts.clear();
    AlertLog::answers = {2};
    EXPECT_FALSE(exporter->performExport());
    EXPECT_EQ(AlertLog::texts.size(), 1u);
    // One render for each of the two passes above. The cancelled question must not add a third.
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(readFile("out/Mix.wav"), "the user's own take");
}

// Stereo is summed with the gain of the mixer's pan law, while a wider bus is divided by its
// number of channels whatever the law is. Frame 0 of the six-channel case sums to -405/128 and is
// expected as a sixth of that, about -0.527.
TEST_F(MixdownTest, MonoMixesWithThePanLawGainAndWideBusesByTheirCount)
{
    struct Case
    {
        const char* name;
        int32 arrangement;
        int32 channels;
        int32 panLaw;
        float gain;
    };
    // The gains are the powers of two nearest to the named levels: 2 to the power of -1/2, 0, -3/4
    // and -1. The pan law's number is not in order of level, as 0 stands for -6 dB and 2 for 0 dB.
    const Case cases[] = {
        {"stereo, -3 dB", ASpeakerArrangement::kStereo, 2, 1, 0.70710677f},
        {"stereo, 0 dB", ASpeakerArrangement::kStereo, 2, 2, 1.0f},
        {"stereo, -4.5 dB", ASpeakerArrangement::kStereo, 2, 3, 0.59460354f},
        {"stereo, -6 dB", ASpeakerArrangement::kStereo, 2, 0, 0.5f},
        {"six channels", ASpeakerArrangement::k51, 6, 1, 1.0f / 6.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->setPanLaw(c.panLaw);
        QEBChannel* bus = addOutput(u"Bus", c.arrangement);
        PAudioExportController* controller = prepare(bus, c.channels);
        ASSERT_NE(controller, nullptr);
        controller->setIntValueOf(PAudioExportController::kMonoExport, 1);
        controller->updateFormat();
        // The first block runs past the 512-frame chunk edge and the second fills up to 1000, so
        // the gain is checked across chunks and blocks alike.
        blocks = {700, 300};
        ASSERT_TRUE(exporter->performExport());
        const std::vector<float> frames = framesOf("Mix.wav");
        ASSERT_EQ(frames.size(), 1000u);
        for (int64 i = 0; i < 1000; ++i)
        {
            // Sums of multiples of 1/128 are exact in float, so the multiplication is the one step
            // that rounds and == is fair. Sums beyond full scale must come through unclipped:
            // stereo frame 0 at 0 dB is -187/128, about -1.46.
            float sum = 0.0f;
            for (int32 ch = 0; ch < c.channels; ++ch)
                sum += sampleAt(i, ch);
            ASSERT_EQ(frames[static_cast<size_t>(i)], c.gain * sum) << i;
        }
        std::filesystem::remove(at("out/Mix.wav"));
        exporter->releaseRef();
        exporter = nullptr;
    }
}

// Different ways of cutting the signal have to give the same file that one continuous run would
// give.
TEST_F(MixdownTest, BlocksOfAnySizeReachTheFileWholeAndInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<int32> blocks;
    };
    // The chunk edge case has running totals of 511, 512, 1024 and 1537: one frame short of a
    // chunk, exactly one, exactly two, and one frame beyond three.
    const Case cases[] = {
        {"shorter than one chunk: written by finish", {300}},
        {"chunk edges", {511, 1, 512, 513}},
        {"a block larger than the FIFO grows it", {300, 140000, 20}},
        {"empty blocks write nothing", {0, 700, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QEBChannel* stereo = addOutput(u"Main", ASpeakerArrangement::kStereo);
        prepare(stereo, 2);
        blocks = c.blocks;
        ASSERT_TRUE(exporter->performExport());
        int64 total = 0;
        for (int32 n : c.blocks)
            total += n;
        const std::vector<float> frames = framesOf("Mix.wav");
        // Compared before the samples are read, so a short file fails here and the loop below
        // cannot index past the end.
        ASSERT_EQ(static_cast<int64>(frames.size()), 2 * total);
        for (int64 i = 0; i < total; ++i)
            for (int32 ch = 0; ch < 2; ++ch)
                ASSERT_EQ(frames[static_cast<size_t>(2 * i + ch)], sampleAt(i, ch)) << i << " " << ch;
        // The caption is built from the file name that prepare() set.
        EXPECT_EQ(lastCaption, "Export Audio: Mix");
        std::filesystem::remove(at("out/Mix.wav"));
        exporter->releaseRef();
        exporter = nullptr;
    }
}

// A disabled rate value stands for a file type that fixes its own format. The export then ignores
// the dialog's depth along with its rate, although just the rate is disabled.
TEST_F(MixdownTest, ATypeThatDecidesItsFormatGetsTheProjectRateAndFloat)
{
    QEBChannel* stereo = addOutput(u"Main", ASpeakerArrangement::kStereo);
    PAudioExportController* controller = prepare(stereo, 2);
    ASSERT_NE(controller, nullptr);
    // The dialog shows 22.050 kHz and 16 bit, but its rate is greyed out.
    controller->setIntValueOf(PAudioExportController::kSampleRate, 3);
    controller->setIntValueOf(PAudioExportController::kBitDepth, 1);
    controller->setEnabledOf(PAudioExportController::kSampleRate, false);
    // Needed after each change of the enabled state, so that the settings hold the format that now
    // applies.
    controller->updateFormat();
    blocks = {600};
    ASSERT_TRUE(exporter->performExport());
    AudioFile* file = open("out/Mix.wav");
    EXPECT_EQ(number(file, "AudioSampleRate"), 44100.0);
    EXPECT_EQ(integer(file, "AudioSampleSize"), 32);
    EXPECT_EQ(integer(file, "AudioSampleFormat"), 2);

    // Enabled again, the dialog's choice holds.
    std::filesystem::remove(at("out/Mix.wav"));
    controller->setEnabledOf(PAudioExportController::kSampleRate, true);
    controller->updateFormat();
    ASSERT_TRUE(exporter->performExport());
    AudioFile* chosen = open("out/Mix.wav");
    EXPECT_EQ(number(chosen, "AudioSampleRate"), 22050.0);
    EXPECT_EQ(integer(chosen, "AudioSampleSize"), 16);
}

TEST_F(MixdownTest, NewFilesJoinThePoolOnce)
{
    auto* root = new MRoot;
    auto* pool = new PPool(root);
    root->setPool(pool);
    // The root keeps its own reference, so the one from new is given up here and the pool lives as
    // long as the root.
    pool->releaseRef();
    // The active root is shared by the whole process, so the old one is remembered and put back at
    // the end.
    MRoot* before = MProject::instance()->getActiveRoot();
    MProject::instance()->setActiveRoot(root);

    QEBChannel* stereo = addOutput(u"Main", ASpeakerArrangement::kStereo);
    PAudioExportController* controller = prepare(stereo, 2);
    ASSERT_NE(controller, nullptr);
    controller->setIntValueOf(PAudioExportController::kImportPool, 1);
    blocks = {600};
    ASSERT_TRUE(exporter->performExport());
    ASSERT_EQ(pool->countMedia(), 1);
    ASSERT_EQ(exporter->getExportedPaths().size(), 1u);
    // The pool is asked with the very path the export reports, which ties the one medium to the
    // file just written.
    EXPECT_TRUE(pool->containsFile(exporter->getExportedPaths()[0]));
    auto* clip = dynamic_cast<PMediaDescriptor*>(pool->getMediumAt(0));
    ASSERT_NE(clip, nullptr);
    EXPECT_NE(clip->getMediaFlags() & 0x4u, 0u);

    // The same file again is not added twice.
    AlertLog::answers = {1};
    ASSERT_TRUE(exporter->performExport());
    EXPECT_EQ(pool->countMedia(), 1);

    exporter->releaseRef();
    exporter = nullptr;
    // The old root is made active again before this one is released, so the project does not go on
    // pointing at a destroyed root.
    MProject::instance()->setActiveRoot(before);
    root->releaseRef();
}

namespace
{

// The project's window: keeps the insertion it is asked to interpret.
class InsertWindow : public UWindow
{
public:
    InsertWindow() : UWindow(URect(0, 0, 200, 100), u"Project") {}
    // Answers "Interpret" messages itself and passes the rest to the base class. An action other
    // than the insertion is still answered with 1 but leaves the records alone.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return UWindow::notify(message);
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (action && action->isAction("Edit", "Insert"))
        {
            ++inserts;
            // The casts also cover a missing object: rows then stays 0 and the time stays at its
            // start value, so the test's comparisons fail instead of the window crashing.
            if (auto* matrix = dynamic_cast<MTransferMatrix*>(action->getObject("Transfer")))
                rows = matrix->getTransferEvents().count();
            if (auto* time = dynamic_cast<TTime*>(action->getObject("Time"))) at = time->seconds();
            action->getInt("NewTracks", newTracks);
        }
        return GCommandManager::answer(message, 1);
    }
    int32 inserts = 0;
    int32 rows = 0;
    // Starts at a time no insertion here uses, so a missing time cannot be mistaken for an
    // insertion at 0.
    double at = -1.0;
    int64 newTracks = 0;
};

} // namespace

TEST_F(MixdownTest, TheTrackImportAsksTheProjectWindowToInsertAtTheRangeStart)
{
    GDocument document;
    // The root is built on the document that the window also gets as its model. This link is what
    // makes the window the one belonging to the active project.
    auto* root = new MRoot(&document);
    auto* pool = new PPool(root);
    root->setPool(pool);
    pool->releaseRef();
    MRoot* before = MProject::instance()->getActiveRoot();
    MProject::instance()->setActiveRoot(root);
    auto* window = new InsertWindow;
    window->setModel(&document);
    UDesktop::addWindow(window);

    QEBChannel* stereo = addOutput(u"Main", ASpeakerArrangement::kStereo);
    PAudioExportController* controller = prepare(stereo, 2);
    ASSERT_NE(controller, nullptr);
    // Starts away from 0, so the insertion time can be told from a default.
    setRange(*controller, 2.5, 3.0);
    // Set with notification, because choosing the track import has to bring the pool import with
    // it, as the next line checks.
    controller->findValueByTag(PAudioExportController::kImportAudioTrack)->setIntValue(1, true);
    EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kImportPool), 1);
    blocks = {600};
    ASSERT_TRUE(exporter->performExport());
    EXPECT_EQ(window->inserts, 1);
    EXPECT_EQ(window->rows, 1);
    EXPECT_EQ(window->at, 2.5);
    EXPECT_EQ(window->newTracks, 1);
    // The insertion takes the file into the pool itself: no pool import beside it.
    EXPECT_EQ(pool->countMedia(), 0);

    // A type that cannot be imported imports nothing.
    controller->setEnabledOf(PAudioExportController::kImportAudioTrack, false);
    AlertLog::answers = {1};
    ASSERT_TRUE(exporter->performExport());
    EXPECT_EQ(window->inserts, 1);

    // The exporter goes first, then the window, which refers to the document on this stack, and
    // the root last, once it is no longer the active one.
    exporter->releaseRef();
    exporter = nullptr;
    // The desktop holds the window's reference.
    UDesktop::removeWindow(window);
    MProject::instance()->setActiveRoot(before);
    root->releaseRef();
}
