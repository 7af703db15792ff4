// Freezing time stretch and transpose on real files: equal events sharing one
// rendered file, a transposed event, the algorithm choice and its channel
// limit, numbered names, streams that fail before or during the copy, a
// cancelled progress, one undo step, and the outside checks of soxi and
// rubberband on what was written.

#include "audio/editing/maudioedit_render.h"
#include "audio/editing/maudioeditinterpreter.h"
#include "audio/streams/audiowarpstream.h"
#include "audio/warp/pstretchalgorithmcontroller.h"
#include "audio/warp/pstretchsetup.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "events/cliptesting.h"
#include "files/formats/formattesting.h"
#include "gui/dialogs/uprogressdialog.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/tempo/mtempotrackevent.h"
#include "tessel/tests/model/support/testeditunit.h"
#include "testsupport/dialogtesting.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

namespace
{

// Freezes stretched or transposed events of a temporary project and checks clips, written files,
// alerts and undo afterwards. The fixture answers the algorithm dialog through a callback, watches
// the progress through a hook and collects the alert texts, so a test can steer a run at each of
// these points. Helpers make a clip, place an event on it and add that event to the selection;
// freeze then sends the command to the interpreter. The two progress variables here are shared
// with the hook, and SetUp resets them for each test.
int gFreezeCancelAt = -1;
int gFreezeProgressSteps = 0;

// Counts the steps and raises the dialog's cancel flag on the chosen one. The count is at least 1
// when compared, so -1 never cancels. A dialog without a cancel flag is counted but left alone.
void freezeTestWatch(UProgressDialog& progress)
{
    ++gFreezeProgressSteps;
    if (gFreezeProgressSteps == gFreezeCancelAt && progress.getCancelFlag()) *progress.getCancelFlag() = true;
}

// Gives an empty string for a null clip, a clip without a file or a path of another class, so a
// test can compare the result without checking these first.
std::string freezeNativeOf(PAudioClip* clip)
{
    std::string text;
    AudioFile* file = clip ? clip->getAudioFile() : nullptr;
    if (file && file->getPath() && file->getPath()->isA("FNPath"))
        static_cast<FNPath*>(file->getPath())->toNative(text);
    return text;
}

class FreezeTest : public ClipTesting::ClipProjectTest
{
protected:
    void SetUp() override
    {
        ClipTesting::ClipProjectTest::SetUp();
        previous = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
        history = MCommand::historyOf(root);
        history->clear();
        // Lengths in frames are worked out from the project's own rate, so the tests do not depend
        // on 44100 Hz.
        rate = root->getSampleRate();
        track = addTrack();
        unit.root = root;
        skin.emplace("BounceWarpDialog", "buttons='ok|cancel'");
        // Stands in for the user at each dialog. It notes the dialog's name and lets choose edit
        // the setup and decide; without a choose function the dialog is accepted with its setup
        // unchanged. A controller of another type fails the test but is still accepted, so the run
        // goes on.
        user.emplace(
            [this](const char8* name, IController* controller, int32, UView*)
            {
                dialogs.emplace_back(name);
                auto* shown = dynamic_cast<PStretchAlgorithmController*>(controller);
                EXPECT_NE(shown, nullptr);
                if (shown && choose) return choose(*shown->getSetup());
                return true;
            });
        gFreezeCancelAt = -1;
        gFreezeProgressSteps = 0;
        previousWatcher = AudioEditRender::setProgressWatcher(&freezeTestWatch);
    }
    void TearDown() override
    {
        // The hooks and the dialog scope are undone before the base fixture's own TearDown. The
        // contexts and the history are released first, while the project is still there.
        AudioEditRender::setProgressWatcher(previousWatcher);
        for (MContext* context : contexts)
            context->releaseRef();
        history->clear();
        user.reset();
        skin.reset();
        MAudioEditMethods::setOperations(previous);
        ClipTesting::ClipProjectTest::TearDown();
    }

    std::string audioFolder() { return at("project/Audio"); }

    // A 24-bit stereo sine of `frames` at the project rate in the audio
    // folder, pooled.
    PAudioClip* toneClip(const std::string& name, int64 frames, double hertz = 441.0, int32 channels = 2)
    {
        std::filesystem::create_directories(audioFolder());
        AudioFile* file = nullptr;
        // Stereo clips carry a sine, so pitch can be measured on them. Other channel counts get
        // 16-bit samples of the constant value 100, enough for tests that look at the channel
        // count alone.
        if (channels == 2)
            file = wavFile24(
                "project/Audio/" + name, frames,
                [&](int64 k, int32)
                {
                    // Both channels get the same value. The peak of 3000000 stays well below the
                    // 24-bit limit of 8388607.
                    return static_cast<int32>(std::lround(
                        3000000.0 * std::sin(2.0 * M_PI * hertz * static_cast<double>(k) / rate)));
                },
                static_cast<float>(rate));
        else
        {
            file = open("project/Audio/" + name, true);
            file->setChannels(channels);
            file->setSampleSize(16);
            file->setSampleFormat(AudioCoding::kSigned);
            file->setSampleRate(static_cast<float>(rate));
            // The samples are interleaved, so the buffer needs frames times channels values: ten
            // channels and 22050 frames make 220500.
            std::vector<int16> samples(static_cast<size_t>(frames * channels), 100);
            AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
            AudioAccessor writer(access, 1, true);
            EXPECT_EQ(writer.writeFrames(static_cast<int32>(frames), samples.data(), true), frames);
        }
        file->getFrameCount();
        PAudioClip* clip = clipOf(file);
        place(clip);
        return clip;
    }
    // Each new event joins the selection, so a test that wants fewer events frozen must reset
    // unit.selected. The context made here is released in TearDown, and the newest one becomes the
    // unit's first context.
    MAudioEvent* eventOn(PAudioClip* clip, double start, double length, double offset = 0.0)
    {
        MAudioEvent* event = placeEvent(track, clip, start, length, offset);
        MContext* context = MContext::createContext(event->getParentNode());
        contexts.push_back(context);
        unit.contexts[event] = context;
        unit.firstContext = context;
        unit.selected.push_back(event);
        return event;
    }
    // Answers 1 when the command ran, even if events were skipped or nothing was rendered, and -1
    // when the dialog or the progress was cancelled. Tests therefore check the clips as well.
    int32 freeze(bool checkOnly = false)
    {
        auto* action = new GAction("Audio Realtime Processing", "Freeze Timestretch and Transpose");
        const int32 answer = MAudioEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        action->releaseRef();
        return answer;
    }
    // Lists every entry of the folder, temporary files and subfolders included, so leftovers of a
    // failed run show up in the comparison.
    std::set<std::string> audioFiles()
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(audioFolder()))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Undoes until the history is empty and then redoes the same number of steps, which leaves the
    // project as it was found. The count covers everything since the history was last cleared.
    int undoSteps()
    {
        int count = 0;
        while (history->undo())
            ++count;
        for (int i = 0; i < count; ++i)
            history->redo();
        return count;
    }
    std::vector<std::u16string> alertTexts()
    {
        std::vector<std::u16string> texts;
        for (const auto& record : ClipTesting::alertLog())
            texts.push_back(record.text);
        return texts;
    }
    // soxi's answer for one option on the file.
    std::string soxi(const std::string& option, const std::string& path)
    {
        const FormatTesting::RunResult result =
            FormatTesting::run({"/usr/bin/soxi", option, path}, audioFolder());
        EXPECT_EQ(result.status, 0) << result.err;
        std::string out = result.out;
        // soxi ends its answer with a line break, which would spoil the comparison with plain
        // text.
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }

    ModelTesting::TestEditUnit unit;
    MAudioEditOperations* previous = nullptr;
    GActionProcessor* history = nullptr;
    PlayerTesting::PlayerTestTrack* track = nullptr;
    std::vector<MContext*> contexts;
    double rate = 44100.0;
    std::optional<QuivraTesting::SkinTemplate> skin;
    std::optional<QuivraTesting::StandardDialogScope> user;
    std::vector<std::string> dialogs;
    std::function<bool(PStretchSetup&)> choose;
    AudioEditRender::ProgressWatcher previousWatcher = nullptr;
};

const char16* const kConvertError = u"Convert error - Please try to use different settings.";

TEST_F(FreezeTest, EqualEventsShareOneNumberedFileAsOneUndoStep)
{
    PAudioClip* clip = toneClip("tone.wav", static_cast<int64>(rate)); // 1 s
    // Three events are stretched but two files are expected: first and copy play the same part of
    // the clip at different times, while other starts 0.1 s later in it.
    MAudioEvent* first = eventOn(clip, 0.0, 0.5, 0.1);
    MAudioEvent* copy = eventOn(clip, 2.0, 0.5, 0.1);
    MAudioEvent* other = eventOn(clip, 4.0, 0.5, 0.2);
    MAudioEvent* plain = eventOn(clip, 6.0, 0.5);
    for (MAudioEvent* event : {first, copy, other})
        event->setStretchFactor(1.5);
    EXPECT_EQ(freeze(true), 1);
    EXPECT_TRUE(dialogs.empty()) << "check mode asks nothing";

    ASSERT_EQ(freeze(), 1);
    // One dialog serves the whole selection; three entries here would mean it was asked per event.
    EXPECT_EQ(dialogs, std::vector<std::string>{"BounceWarpDialog"});
    EXPECT_NE(first->getAudioClip(), clip);
    EXPECT_EQ(copy->getAudioClip(), first->getAudioClip()) << "equal events share the rendered clip";
    EXPECT_NE(other->getAudioClip(), first->getAudioClip());
    EXPECT_NE(other->getAudioClip(), clip);
    EXPECT_EQ(plain->getAudioClip(), clip) << "an event without stretch or transpose stays";
    // The new files continue the name's series.
    EXPECT_EQ(audioFiles(), (std::set<std::string>{"tone.wav", "tone-01.wav", "tone-02.wav"}));
    for (MAudioEvent* event : {first, copy, other})
    {
        // The stretch is now part of the samples. Keeping the factor would apply it twice, and the
        // offset is zero because the new file begins with the event's first frame.
        EXPECT_EQ(event->getStretchFactor(), 1.0);
        EXPECT_EQ(event->getOffset(), 0.0);
        EXPECT_NEAR(event->getLength(), 0.5 * rate, 1.0) << "the same half second in frames of the new clip";
        const std::string path = freezeNativeOf(event->getAudioClip());
        EXPECT_EQ(soxi("-t", path), "wav");
        EXPECT_EQ(soxi("-c", path), "2");
        EXPECT_EQ(soxi("-b", path), "24");
        // Adding 0.5 before the cast rounds to the nearest frame: at 44100 Hz, 22050.5 becomes
        // 22050.
        EXPECT_EQ(soxi("-s", path), std::to_string(static_cast<int64>(0.5 * rate + 0.5)));
    }
    EXPECT_TRUE(alertTexts().empty());

    EXPECT_EQ(undoSteps(), 1);
    // undoSteps has redone what it undid, so the events are frozen again at this point and a real
    // undo can be checked.
    ASSERT_TRUE(history->undo());
    for (MAudioEvent* event : {first, copy, other})
    {
        EXPECT_EQ(event->getAudioClip(), clip);
        EXPECT_EQ(event->getStretchFactor(), 1.5);
    }
    EXPECT_EQ(first->getOffset(), 0.1);
    // The written files stay.
    EXPECT_EQ(audioFiles().size(), 3u);
}

TEST_F(FreezeTest, AStretchMatchesRubberbandsLengthAndHalvesTheTempo)
{
    if (!FormatTesting::haveTool("/usr/bin/soxi", "sox") ||
        !FormatTesting::haveTool("/usr/bin/rubberband", "rubberband-cli"))
        return;
    // At 44100 Hz these are 26460 frames, so a stretch by 2 must give 52920.
    const auto sourceFrames = static_cast<int64>(rate * 0.6);
    PAudioClip* clip = toneClip("loop.wav", sourceFrames);
    clip->setMusicalTempo(120.0);
    // The whole clip played twice as long.
    MAudioEvent* event = eventOn(clip, 1.0, 2.0 * static_cast<double>(sourceFrames) / rate);
    event->setStretchFactor(2.0);
    ASSERT_EQ(freeze(), 1);
    PAudioClip* frozen = event->getAudioClip();
    ASSERT_NE(frozen, clip);
    // Twice the duration holds the same number of beats, so the tempo drops from 120 to 120 / 2 =
    // 60.
    EXPECT_NEAR(frozen->getMusicalTempo(), 60.0, 0.1);

    const std::string ours = freezeNativeOf(frozen);
    const std::string theirs = audioFolder() + "/reference.wav";
    // The rubberband tool stretches the same source with time ratio 2, giving a length that does
    // not come from the code under test.
    const FormatTesting::RunResult stretched = FormatTesting::run(
        {"/usr/bin/rubberband", "-q", "-t", "2", audioFolder() + "/loop.wav", theirs}, audioFolder());
    ASSERT_EQ(stretched.status, 0) << stretched.err;
    const auto expected = static_cast<int64>(static_cast<double>(sourceFrames) * 2.0 + 0.5);
    EXPECT_EQ(soxi("-s", ours), std::to_string(expected));
    EXPECT_EQ(soxi("-s", theirs), std::to_string(expected)) << "rubberband agrees on the length";
}

TEST_F(FreezeTest, ATransposedEventRendersItsPitchAndKeepsItsLength)
{
    PAudioClip* clip = toneClip("voice.wav", static_cast<int64>(rate), 441.0);
    clip->setMusicalTempo(100.0);
    MAudioEvent* event = eventOn(clip, 0.0, 0.5, 0.25);
    event->setPitchFactor(2.0);
    ASSERT_EQ(freeze(), 1);
    PAudioClip* frozen = event->getAudioClip();
    ASSERT_NE(frozen, clip);
    EXPECT_EQ(event->getPitchFactor(), 1.0);
    // Dividing by the pitch factor as if it were a stretch would give 50.
    EXPECT_NE(frozen->getMusicalTempo(), 100.0 / 2.0) << "no stretch: the tempo is not recomputed";
    const std::vector<int32> samples = samples24(frozen->getAudioFile());
    // Half a second of stereo: the frame count times two samples per frame.
    ASSERT_EQ(samples.size(), static_cast<size_t>(0.5 * rate + 0.5) * 2);
    // An octave up: twice the zero crossings of the source's half second.
    int crossings = 0;
    // Steps by two to stay on one channel. At 882 Hz half a second holds 441 periods with two sign
    // changes each, so about 882 crossings; the source pitch would give about 441.
    for (size_t i = 2; i + 2 < samples.size(); i += 2)
        if ((samples[i - 2] < 0) != (samples[i] < 0)) ++crossings;
    EXPECT_NEAR(crossings, 2 * 441, 30);
}

TEST_F(FreezeTest, TheAlgorithmDecidesAndWideClipsRefuseTheThird)
{
    // More than eight channels: the message, then the dialog again.
    PAudioClip* wide = toneClip("wide.wav", static_cast<int64>(rate / 2), 441.0, 10);
    MAudioEvent* event = eventOn(wide, 0.0, 0.25);
    event->setStretchFactor(1.25);
    int shown = 0;
    choose = [&](PStretchSetup& setup)
    {
        // The first showing picks 3, which ten channels rule out, and the second picks 5. Were the
        // dialog not shown again, the run could not reach a usable choice.
        setup.algorithm = ++shown == 1 ? 3 : 5;
        return true;
    };
    ASSERT_EQ(freeze(), 1);
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0], u"MPEX 2 can not process more than 8 channels. Please use another algorithm!");
    EXPECT_NE(event->getAudioClip(), wide);
    EXPECT_EQ(freezeNativeOf(event->getAudioClip()).empty(), false);

    // Another algorithm renders nothing and changes nothing.
    ClipTesting::alertLog().clear();
    PAudioClip* stereo = toneClip("stereo.wav", static_cast<int64>(rate / 2));
    // eventOn adds to the selection, so the wide event is dropped first. With the history cleared
    // too, the counts below belong to the stereo event alone.
    unit.selected.clear();
    MAudioEvent* second = eventOn(stereo, 2.0, 0.25);
    second->setStretchFactor(1.25);
    history->clear();
    choose = [](PStretchSetup& setup)
    {
        setup.algorithm = 3;
        return true;
    };
    const std::set<std::string> before = audioFiles();
    // The choice is accepted, so the answer is 1 although nothing is rendered. With two channels
    // the limit does not apply and no message appears.
    EXPECT_EQ(freeze(), 1);
    EXPECT_EQ(second->getAudioClip(), stereo);
    EXPECT_EQ(audioFiles(), before);
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_TRUE(alertTexts().empty());

    // A cancelled dialog does nothing.
    choose = [](PStretchSetup&) { return false; };
    EXPECT_EQ(freeze(), -1);
    EXPECT_EQ(second->getAudioClip(), stereo);
}

// A stream that never gets ready, and one that runs dry after `limit` frames.
class FreezeBrokenStream : public AudioWarpStream
{
    CM_DECLARE_CLASS_NO_RECORD(FreezeBrokenStream, AudioWarpStream)

    FreezeBrokenStream(AudioStream* source, bool neverReady, int64 limit)
        : AudioWarpStream(source), neverReady(neverReady), limit(limit)
    {
    }
    FreezeBrokenStream(const FreezeBrokenStream& other) = default;
    bool buildTimeMap(PAudioClip* clip, TWarpContext* context) override
    {
        // The base class builds its map first, then the ready flag is cleared, so its work cannot
        // set the flag again. The failure shows both in the flag and in the return value.
        AudioWarpStream::buildTimeMap(clip, context);
        if (neverReady) ready = false;
        return !neverReady;
    }
    int32 read(int32 frames, void* out) override
    {
        // The last read is cut to what is left: after 32768 of 40000 frames a request for 32768 is
        // passed on as 7232, and the next one gets 0.
        if (delivered >= limit) return 0;
        const int32 got =
            AudioWarpStream::read(static_cast<int32>(std::min<int64>(frames, limit - delivered)), out);
        delivered += got;
        return got;
    }
    bool neverReady;
    int64 limit;
    int64 delivered = 0;
};

// Read by the maker for each stream it creates, so setting it affects the following freeze and not
// streams that exist already.
bool gFreezeNeverReady = false;

AudioWarpStream* freezeBrokenMaker(AudioStream* source, PAudioClip* owner, int64 first, int64 end,
                                   const TWarpScale* scale, double pitch)
{
    // The limit lies between the two events of the test: at 44100 Hz 1.5 s needs 66150 frames and
    // runs dry, while 0.5 s needs 22050 and completes.
    auto* stream = new FreezeBrokenStream(source, gFreezeNeverReady, 40000);
    stream->setPitchFactor(pitch);
    stream->setRange(first, end);
    stream->setClip(owner);
    stream->setWarpScale(scale);
    // Comes last because pitch, range, clip and warp scale have to be set before the time map is
    // prepared from them.
    stream->prepareTimeMap(owner, nullptr);
    return stream;
}

TEST_F(FreezeTest, AStreamThatFailsSkipsItsEventWithTheConvertError)
{
    PAudioClip* clip = toneClip("part.wav", static_cast<int64>(rate * 2));
    // The stream runs dry before the span is complete: the copy that
    // counted only positive reads would never end.
    MAudioEvent* dry = eventOn(clip, 0.0, 1.5);
    dry->setPitchFactor(1.5);
    MAudioEvent* good = eventOn(clip, 3.0, 0.5);
    good->setPitchFactor(1.25);
    gFreezeNeverReady = false;
    AudioEditRender::FreezeStreamMaker previousMaker =
        AudioEditRender::setFreezeStreamMaker(&freezeBrokenMaker);
    // The failure of one event does not turn the command's answer into -1; it shows in the alert
    // and in the unchanged clip.
    ASSERT_EQ(freeze(), 1);
    EXPECT_EQ(dry->getAudioClip(), clip);
    EXPECT_EQ(dry->getPitchFactor(), 1.5);
    EXPECT_NE(good->getAudioClip(), clip) << "the other event is frozen";
    EXPECT_EQ(alertTexts(), std::vector<std::u16string>{kConvertError});
    // Only the good event's file; nothing of the failed one, not even its
    // temporary.
    EXPECT_EQ(audioFiles(), (std::set<std::string>{"part.wav", "part-01.wav"}));

    // A stream that is not ready skips the event the same way.
    ClipTesting::alertLog().clear();
    unit.selected = {dry};
    gFreezeNeverReady = true;
    // Half a second stays below the 40000 frames of the broken stream, so not being ready is the
    // one reason left for the failure.
    dry->setLength(0.5);
    EXPECT_EQ(freeze(), 1);
    AudioEditRender::setFreezeStreamMaker(previousMaker);
    EXPECT_EQ(dry->getAudioClip(), clip);
    EXPECT_EQ(alertTexts(), std::vector<std::u16string>{kConvertError});
    EXPECT_EQ(audioFiles().size(), 2u);
}

TEST_F(FreezeTest, AFileThatCannotBeWrittenSkipsItsEvent)
{
    PAudioClip* clip = toneClip("locked.wav", static_cast<int64>(rate / 2));
    MAudioEvent* event = eventOn(clip, 0.0, 0.25);
    event->setStretchFactor(1.5);
    // A folder where the file's name is to go: it cannot be opened.
    std::filesystem::create_directories(audioFolder() + "/.~locked-01.wav");
    ASSERT_EQ(freeze(), 1);
    EXPECT_EQ(event->getAudioClip(), clip) << "no clip on a file that was never written";
    EXPECT_EQ(alertTexts(), std::vector<std::u16string>{kConvertError});
    // The final name must be free as well: a failed event leaves no empty file under it.
    EXPECT_FALSE(std::filesystem::exists(audioFolder() + "/locked-01.wav"));
}

TEST_F(FreezeTest, ACancelledProgressCommitsNothing)
{
    PAudioClip* clip = toneClip("long.wav", static_cast<int64>(rate * 7.0));
    MAudioEvent* short1 = eventOn(clip, 0.0, 1.0);
    short1->setPitchFactor(1.2);
    // Six seconds from offset 0.5 end at 6.5 s, inside the clip of 7 s. The length is what makes
    // the progress appear.
    MAudioEvent* long1 = eventOn(clip, 2.0, 6.0, 0.5);
    long1->setPitchFactor(1.2);
    // Short spans show no progress; the long one is cancelled on its third step.
    gFreezeCancelAt = 3;
    EXPECT_EQ(freeze(), -1);
    EXPECT_GE(gFreezeProgressSteps, 3);
    // The short event comes first and is not the one cancelled, yet it keeps its clip too: the
    // clips are exchanged together or not at all.
    EXPECT_EQ(short1->getAudioClip(), clip);
    EXPECT_EQ(long1->getAudioClip(), clip);
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_EQ(audioFiles().count("long-02.wav"), 0u) << "the cancelled file is deleted";
    // rfind with position 0 tests the prefix: it returns 0 exactly when the name starts with the
    // marker of a temporary file.
    for (const std::string& name : audioFiles())
        EXPECT_NE(name.rfind(".~", 0), 0u) << name;

    // Without a cancel the long span goes through with its progress.
    gFreezeCancelAt = -1;
    // The count goes on from the cancelled run otherwise and could satisfy the check below without
    // a single new step.
    gFreezeProgressSteps = 0;
    unit.selected = {long1};
    EXPECT_EQ(freeze(), 1);
    // At 44100 Hz six seconds are 264600 frames, which is 8 full blocks of 32768, so at least 8
    // steps are expected.
    EXPECT_GE(gFreezeProgressSteps, static_cast<int>(6.0 * rate / 32768));
    EXPECT_NE(long1->getAudioClip(), clip);
}

TEST_F(FreezeTest, RendersEquallyComparesTheTempoCourseOfMusicalClips)
{
    PAudioClip* clip = toneClip("beat.wav", static_cast<int64>(rate));
    // a and b differ in their start time alone, which does not matter while the clip ignores the
    // tempo. An offset changes the source frames used, and so the result.
    MAudioEvent* a = eventOn(clip, 1.0, 0.5);
    MAudioEvent* b = eventOn(clip, 4.0, 0.5);
    MAudioEvent* shifted = eventOn(clip, 6.0, 0.5, 0.1);
    MContext* context = contexts.front();
    EXPECT_TRUE(MAudioEditInterpreter::rendersEqually(a, context, b, context));
    EXPECT_FALSE(MAudioEditInterpreter::rendersEqually(a, context, shifted, context));
    b->setPitchFactor(1.01);
    EXPECT_FALSE(MAudioEditInterpreter::rendersEqually(a, context, b, context));
    b->setPitchFactor(1.0);

    // Musical: a tempo change inside one event's span but not the other's.
    clip->setMusicalTempo(120.0);
    // setMusicalMode puts its changes into the macro instead of making them, so the clip is
    // musical after perform and not before.
    auto* macro = new MMacroCommand;
    ASSERT_TRUE(clip->setMusicalMode(macro, true));
    MCommand::perform(macro);
    macro->releaseRef();
    ASSERT_TRUE(clip->isMusical());
    MTempoTrackEvent* tempo = root->getTempoTrackEvent();
    ASSERT_NE(tempo, nullptr);
    EXPECT_TRUE(MAudioEditInterpreter::rendersEqually(a, context, b, context));
    // A change after both spans leaves them equal.
    tempo->setTempoAt(tempo->secondsToPpq(30.0), 90.0f, 0);
    EXPECT_TRUE(MAudioEditInterpreter::rendersEqually(a, context, b, context));
    // 4.25 s lies in the middle of b's span: b now changes tempo halfway while a keeps one tempo
    // throughout.
    tempo->setTempoAt(tempo->secondsToPpq(4.25), 90.0f, 0);
    EXPECT_FALSE(MAudioEditInterpreter::rendersEqually(a, context, b, context));
    // A tempo change inside the span does not by itself make events unequal; what counts is
    // whether both go through the same course.
    EXPECT_TRUE(MAudioEditInterpreter::rendersEqually(b, context, b, context));
}

} // namespace
