// The preview of audio files in the preview pane: a sox-made file of 10 s at
// 44100 Hz on the ruler and its waveform spread over the ruler, the one
// previewer two browsers share, the previewer's volume and the pane's common
// preview volume following each other, and what is left without a
// previewer or with a medium that is no audio file. The previewer is a
// recording double, and for the two browsers also the program's own, playing
// into a device nobody pulls.

#include "media/previews/audiofilepreview.h"
#include "browser/browsertesting.h"
#include "gui/skin/uiwizard.h"
#include "media/database/databasemedium.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/preview/audiostreamplayer.h"
#include "audio/preview/paudiopreviewer.h"
#include "audiotesting.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "editors/timescale/ptimescale.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/urect.h"
#include "gui/graphics/uscreen.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uwindow.h"
#include "media/previews/loopfilepreview.h"
#include "media/previews/ppreviewcontainer.h"
#include "platform/graphics/recordingcontext.h"
#include "previewtesting.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The global file-dialog strip of the same name shares the test batch.
using WzMedia::PPreviewContainer;
using WzMedia::PreviewControllerFactories;
using WzMedia::PLoopFilePreviewController;

// Counts the notices a value sends.
class AudioPreviewNoticeCounter : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        // Code 2 is left out of the count, so the limits set in the volume test cover the other
        // codes alone.
        if (code != 2) ++notices;
    }
    using CmObject::update;
    int32 notices = 0;
};

// The program's previewer plays into this: it takes the first block and
// holds it until the preview is stopped, as a device nobody pulls.
class AudioPreviewHoldingSink final : public AudioStreamPlayer
{
public:
    explicit AudioPreviewHoldingSink(int32 channels) : AudioStreamPlayer(channels) {}
    static AudioStreamPlayer* make(int32 channels) { return new AudioPreviewHoldingSink(channels); }
    AudioAccessStream* openAccessStream(int32 mode) override
    {
        // A request without the write bit gets no stream. For a writer the sink is its own stream,
        // so there is no second object to own or free.
        if (!(mode & AudioCoding::kWrite)) return nullptr;
        open.store(true);
        return this;
    }
    int32 write(int32, const void*) override
    {
        // The wait polls a flag every 2 ms and has no time limit. The calling thread comes back
        // once the player is stopped, and it then gets an error code in place of a count, so a
        // test that starts this sink has to stop it too.
        while (!stopped.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return AudioCoding::kNoAccess;
    }
};

// Each test starts with the audio preview as the sole registered factory and the recording double
// as the installed previewer. Both are global to the program, so TearDown puts back what SetUp
// found, or later tests in the same batch would run with the wrong set.
class AudioFilePreviewTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        // The list is copied first because the loop below takes entries out of the registry while
        // it walks the copy.
        keptFactories = PreviewControllerFactories::list();
        for (auto factory : keptFactories)
            PreviewControllerFactories::remove(factory);
        // With one factory registered, a new pane has the audio preview at index 0, which
        // browser() relies on.
        PreviewControllerFactories::add(&WzMedia::PAudioPreviewController::create);
        // Installing hands back the previewer that was there before, and TearDown needs it to
        // restore the state.
        before = PAudioPreviewer::install(&previewer);
    }
    void TearDown() override
    {
        // The order matters here: panes go before the media they keep, the screen before the
        // window it was built on, and the double stays installed until the last pending notices
        // have been delivered.
        for (PPreviewContainer* pane : panes)
            pane->releaseRef();
        for (CmObject* object : held)
            object->releaseRef();
        if (screen) screen->release();
        if (window) window->releaseRef();
        settle();
        PAudioPreviewer::install(before);
        // A copy again, since remove() changes the registry during the walk. It also catches a
        // factory that a test added itself, such as the loop preview.
        for (auto factory :
             std::vector<PreviewControllerFactories::Factory>(PreviewControllerFactories::list()))
            PreviewControllerFactories::remove(factory);
        // Added back in the order they were found, so the index of each controller in later panes
        // stays as it was.
        for (auto factory : keptFactories)
            PreviewControllerFactories::add(factory);
        AudioFileTest::TearDown();
    }

    // A browser's pane with autoplay off, and its audio preview.
    WzMedia::PAudioPreviewController* browser()
    {
        auto* pane = new PPreviewContainer;
        // The pane's reference passes to the list and is released by TearDown. The caller gets a
        // plain pointer to the controller and must not use it after the pane is gone.
        panes.push_back(pane);
        // Switched off before any selection is made, so a play request in the double's record
        // comes from a test's own edit of a switch.
        pane->getValues()->findValue("autoplay")->setValue(0);
        // The cast gives null if the first controller is of another class, which is why tests
        // check the result before using it.
        return dynamic_cast<WzMedia::PAudioPreviewController*>(pane->getControllerAt(0));
    }
    // Panes are numbered in the order they were made. Erasing one moves the later panes down by
    // one.
    UValue* paneValue(size_t pane, const char* name) { return panes[pane]->getValues()->findValue(name); }
    // The deferred notices and the posted messages, until none is left.
    static void settle()
    {
        // Delivering a message can raise a new notice and the other way round, so both queues are
        // emptied in turn. The fixed ten rounds also end the call when two values keep answering
        // each other, which leaves the volume test able to see it.
        for (int32 round = 0; round < 10; ++round)
        {
            FDependencies::instance()->flushDeferred();
            FMessenger::instance()->deliverMessages();
        }
    }
    // Ten seconds of a tone at 44100 Hz, as sox makes it.
    AudioFile* toneFile()
    {
        const std::string wav = at("tone.wav");
        std::string output;
        // EXPECT and not ASSERT, as gtest's ASSERT needs a function returning void. The
        // redirection puts sox's error text into the output shown on failure.
        EXPECT_EQ(QuivraTesting::runCommand("sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 10 sine 440 2>&1", output),
                  0)
            << "sox (./dev deps installs it): " << output;
        return open("tone.wav");
    }

    // A plain member without a reference of its own to release. It must outlast the panes whose
    // controllers point to it, and TearDown releases those first.
    PreviewTesting::RecordingPreviewer previewer;
    Veltraxon::IAudioPreviewer* before = nullptr;
    std::vector<PreviewControllerFactories::Factory> keptFactories;
    // One reference per entry. A test that releases a pane itself must also take it out of here,
    // or TearDown would release it a second time.
    std::vector<PPreviewContainer*> panes;
    std::vector<CmObject*> held; // released after the panes that keep them
    // Window and screen stay null in tests that draw nothing, and TearDown skips them then.
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    Platform::RecordingContext recording;
};

TEST_F(AudioFilePreviewTest, BothPreviewsJoinThePanesFactoriesAtStartUp)
{
    // The kept list is what was registered before SetUp emptied the registry, so it shows the
    // state from start-up and not this fixture's own.
    for (auto made : {&WzMedia::PAudioPreviewController::create, &PLoopFilePreviewController::create})
        EXPECT_NE(std::find(keptFactories.begin(), keptFactories.end(), made), keptFactories.end());
    // SetUp left the audio preview alone in the registry; the loop preview has to join before the
    // pane is made for the pane to hold both.
    PreviewControllerFactories::add(&PLoopFilePreviewController::create);
    auto* pane = new PPreviewContainer;
    panes.push_back(pane);
    auto* audio = dynamic_cast<CmObject*>(pane->findController("Audio"));
    auto* loop = dynamic_cast<CmObject*>(pane->findController("MidiLoop"));
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(loop, nullptr);
    EXPECT_STREQ(audio->className(), "PAudioPreviewController");
    EXPECT_STREQ(loop->className(), "PLoopFilePreviewController");
    EXPECT_TRUE(audio->isA("PTimeScalePreviewControllerBase"));
    EXPECT_FALSE(audio->isA("WzMedia::PAudioPreviewController")) << "its class name has no namespace";
}

TEST_F(AudioFilePreviewTest, TenSecondsAt44100GiveATenSecondRulerAndTheWaveformSpreadsOverItsWidthLessTwo)
{
    AudioFile* file = toneFile();
    WzMedia::PAudioPreviewController* preview = browser();
    ASSERT_NE(preview, nullptr);
    window = new UWindow(URect(0, 0, 302, 40), u"preview");
    auto* scale = new APCTimeScaleView(URect(0, 0, 302, 30));
    window->addView(scale);
    preview->setScaleView(scale);
    EXPECT_EQ(scale->getHook(), static_cast<ITimeScaleHook*>(preview));
    // The screen draws into the recording context, so drawing can be judged by the number of calls
    // it leaves there.
    screen = new UScreen(window, &recording);

    panes[0]->setMediaSelection({file}, true);
    ASSERT_EQ(preview->countMedia(), 1);
    ASSERT_NE(scale->getTimeScale(), nullptr);
    EXPECT_DOUBLE_EQ(scale->getTimeScale()->getEnd().seconds(), 10.0);
    EXPECT_TRUE(previewer.asked.empty()) << "autoplay off: nothing plays yet";

    PAudioImage* image = preview->getImage();
    ASSERT_NE(image, nullptr);
    // The peaks come from the image worker; until then the ruler shows no
    // waveform.
    auto drawCalls = [&](bool hook) {
        // Counts the calls with and without the preview's own drawing. Opening a port may leave
        // calls by itself, so the count for the port alone is the baseline for both comparisons
        // below.
        recording.clear();
        {
            // The inner block ends the port before the calls are counted, so whatever its
            // destructor records is in both counts alike.
            UDrawPort port(scale);
            if (hook) preview->draw(port, *scale);
        }
        return recording.getCalls().size();
    };
    const size_t portAlone = drawCalls(false);
    // The worker may have finished by now, and then the waveform is rightly drawn; the check holds
    // just for an image that is not ready.
    if (!image->isReady()) EXPECT_EQ(drawCalls(true), portAlone);
    FMessenger::instance()->deliverMessages();
    // At most 6000 waits of 10 ms, that is 60 s, so a stuck worker fails the check below and does
    // not hang the run.
    for (int32 i = 0; i < 6000 && image->isBusy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(image->isReady());
    settle();
    EXPECT_GT(drawCalls(true), portAlone);
    // 10 s at 44100 Hz are 441000 frames. The view is 302 wide and two pixels are left out, so
    // 441000 / 300 gives 1470 frames per pixel.
    EXPECT_DOUBLE_EQ(preview->getLastFramesPerPixel(), 441000.0 / 300.0);

    // Playing hands the previewer the clip over its whole length.
    paneValue(0, "start")->editValue(1);
    ASSERT_FALSE(previewer.asked.empty());
    EXPECT_EQ(previewer.asked.back(), "play 0 441000 rate");
    EXPECT_EQ(previewer.played, preview->getClip());

    preview->setScaleView(nullptr);
}

TEST_F(AudioFilePreviewTest, ABrowsersDatabaseRowPlaysItsFileWhileTheSelectionKeepsTheRow)
{
    AudioFile* file = toneFile();
    // What the browser's list holds: the database's record of the file.
    auto* row = new WzMedia::DatabaseMedium(file->getPath());
    held.push_back(row);
    // The type is set by hand because the row is built from a path alone. Zero is the success
    // result.
    ASSERT_EQ(row->getInfo()->setAttribute("MediaType", Variant("Audio"), 0), 0);
    WzMedia::PAudioPreviewController* preview = browser();
    ASSERT_NE(preview, nullptr);
    window = new UWindow(URect(0, 0, 302, 40), u"preview");
    auto* scale = new APCTimeScaleView(URect(0, 0, 302, 30));
    window->addView(scale);
    preview->setScaleView(scale);

    panes[0]->setMediaSelection({row}, true);
    ASSERT_EQ(preview->countMedia(), 1) << "the row's file is previewed";
    ASSERT_NE(preview->getImage(), nullptr);
    ASSERT_NE(scale->getTimeScale(), nullptr) << "the file's duration";
    paneValue(0, "start")->editValue(1);
    settle();
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_EQ(previewer.client, static_cast<CmObject*>(preview));
    // The preview works with the file behind the row, but the pane must go on reporting the row,
    // or the browser's list could not match its own selection.
    ASSERT_EQ(panes[0]->getSelection().size(), 1u);
    EXPECT_EQ(panes[0]->getSelection()[0], static_cast<CmObject*>(row)) << "the selection is the row itself";
}

TEST_F(AudioFilePreviewTest, ThePreviewsControlsFitTheBrowsersPaneWithoutCoveringEachOther)
{
    // The pane's size as the browser window's template gives it.
    const std::string window = BrowserTesting::programTemplate("MediaBrowserWindow");
    const std::string marker = "<view name=\"previewer\" size=\"";
    const size_t at = window.find(marker);
    ASSERT_NE(at, std::string::npos) << "the browser window has no preview pane";
    int32 left = 0, top = 0, width = 0, height = 0;
    // All four numbers must parse. The position is read just to reach the size, since the views
    // below are made at the origin.
    ASSERT_EQ(std::sscanf(window.c_str() + at + marker.size(), "%d,%d,%d,%d", &left, &top, &width, &height), 4);
    std::string skin = "<skin><templates>";
    for (const char* name : {"MediaLoopPreview", "MediaAudioPreview"})
        skin += BrowserTesting::programTemplate(name);
    // The wizard gets a small skin with just these two templates, and this has to happen before
    // createView asks for them.
    UIWizard::instance()->parseText((skin + "</templates></skin>").c_str());

    auto* loop = new WzMedia::PLoopFilePreviewController(false);
    held.push_back(loop);
    WzMedia::PAudioPreviewController* audio = browser();
    ASSERT_NE(audio, nullptr);
    struct Case
    {
        const char* name;
        IPreviewController* preview;
        int32 controls; // buttons, the volume and the ruler
    };
    for (const Case& c : {Case{"loop", loop, 5}, Case{"audio", audio, 6}})
    {
        SCOPED_TRACE(c.name);
        UView* view = c.preview->createView(Veltraxon::Rect(0, 0, width, height), 0);
        ASSERT_NE(view, nullptr);
        std::vector<URect> frames;
        for (UView* child : view->subViews())
            frames.push_back(child->getFrameRect());
        // The count comes first in importance: with a control missing, the bounds and overlap
        // checks below would pass on fewer frames and show nothing.
        EXPECT_EQ(static_cast<int32>(frames.size()), c.controls);
        for (size_t i = 0; i < frames.size(); ++i)
        {
            const URect& a = frames[i];
            EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= width && a.bottom <= height)
                << i << ": " << a.left << "," << a.top << "," << a.right << "," << a.bottom << " outside " << width
                << "x" << height;
            // Starting at i + 1 compares each pair once: 10 pairs for five controls, 15 for six.
            for (size_t j = i + 1; j < frames.size(); ++j)
            {
                const URect& b = frames[j];
                // The comparisons are strict, so frames that merely touch do not count as
                // covering. With one spanning 0 to 20 and the next 20 to 40, 20 < 20 is false and
                // the pair passes.
                EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                    << i << " covers " << j;
            }
        }
        view->release();
    }
}

TEST_F(AudioFilePreviewTest, ASecondBrowsersStartTakesThePreviewerOverAndTheFirstNeitherPlaysNorPauses)
{
    AudioFile* file = toneFile();
    WzMedia::PAudioPreviewController* first = browser();
    WzMedia::PAudioPreviewController* second = browser();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    panes[0]->setMediaSelection({file}, true);
    panes[1]->setMediaSelection({file}, true);

    paneValue(0, "start")->editValue(1);
    settle();
    EXPECT_EQ(previewer.client, static_cast<CmObject*>(first));
    EXPECT_TRUE(first->isPlaying());
    EXPECT_FALSE(second->isPlaying()) << "the state is the client's only";
    // The first preview is left paused on purpose: the takeover below must clear its pause state
    // as well as its playing state.
    paneValue(0, "pause")->editValue(1);
    EXPECT_TRUE(first->isPaused());
    EXPECT_FALSE(second->isPaused());

    paneValue(1, "start")->editValue(1);
    settle();
    EXPECT_EQ(previewer.client, static_cast<CmObject*>(second));
    EXPECT_TRUE(second->isPlaying());
    EXPECT_FALSE(first->isPlaying());
    EXPECT_FALSE(first->isPaused());
    EXPECT_EQ(paneValue(0, "start")->getValue(), 0) << "the first pane's switches followed the previewer";
    EXPECT_EQ(paneValue(0, "pause")->getValue(), 0);
    EXPECT_EQ(paneValue(1, "start")->getValue(), 1);

    // The first browser's buttons leave the second one's preview alone.
    previewer.asked.clear();
    paneValue(0, "pause")->editValue(1);
    paneValue(0, "stop")->editValue(1);
    // gtest evaluates the message just on failure, when the list has an entry, so front() is not
    // called on an empty list.
    EXPECT_TRUE(previewer.asked.empty()) << previewer.asked.front();
    EXPECT_TRUE(second->isPlaying());
    EXPECT_DOUBLE_EQ(second->positionFraction(), 0.0);

    // The first browser going does not stop the second one's preview.
    panes[0]->releaseRef();
    // Erased along with the release so that TearDown does not release it again. The second pane is
    // now at index 0.
    panes.erase(panes.begin());
    EXPECT_TRUE(previewer.asked.empty());
    EXPECT_TRUE(second->isPlaying());
}

TEST_F(AudioFilePreviewTest, OnTheProgramsOwnPreviewerTooTheSecondStartTakesOverAndTheFirstStopsNothing)
{
    AudioFile* file = toneFile();
    // Set before a preview starts, so the previewer's player is made by this factory and no real
    // device is opened.
    AudioStreamPlayer::Factory keptSink = AudioStreamPlayer::setFactory(&AudioPreviewHoldingSink::make);
    auto* program = new PAudioPreviewer;
    // The returned previewer is the double, which the test puts back by hand at the end. The
    // pointer kept by SetUp is untouched.
    PAudioPreviewer::install(program);
    {
        WzMedia::PAudioPreviewController* first = browser();
        WzMedia::PAudioPreviewController* second = browser();
        ASSERT_EQ(first->getPreviewer(), static_cast<Veltraxon::IAudioPreviewer2*>(program));
        panes[0]->setMediaSelection({file}, true);
        panes[1]->setMediaSelection({file}, true);

        paneValue(0, "start")->editValue(1);
        ASSERT_TRUE(first->isPlaying()) << "the program's previewer plays the file";
        paneValue(1, "start")->editValue(1);
        settle();
        EXPECT_TRUE(second->isPlaying());
        EXPECT_FALSE(first->isPlaying());
        EXPECT_FALSE(first->isPaused());
        EXPECT_EQ(paneValue(0, "start")->getValue(), 0);
        paneValue(0, "stop")->editValue(1);
        EXPECT_TRUE(second->isPlaying()) << "the first browser's stop leaves it";
        // This stop is also what lets the sink's blocked write return, so it has to come before
        // the previewer is released.
        paneValue(1, "stop")->editValue(1);
        EXPECT_FALSE(second->isPlaying());
        EXPECT_EQ(program->getState() & PAudioPreviewer::kPlaying, 0);
    }
    // The controllers point to the program's previewer, so the panes go before it does. Clearing
    // the list keeps TearDown from releasing them twice.
    for (WzMedia::PPreviewContainer* pane : panes)
        pane->releaseRef();
    panes.clear();
    settle();
    // The double is installed again first, so the global entry does not point to the released
    // previewer.
    PAudioPreviewer::install(&previewer);
    program->releaseRef();
    AudioStreamPlayer::setFactory(keptSink);
}

TEST_F(AudioFilePreviewTest, ThePreviewersVolumeAndTheCommonPreviewVolumeFollowEachOtherAndSettle)
{
    AudioFile* file = toneFile();
    WzMedia::PAudioPreviewController* preview = browser();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->getPreviewerVolume(), previewer.getVolumeValue());
    UValue* common = paneValue(0, "commonpreviewvolume");
    UValue* own = previewer.getVolumeValue();
    panes[0]->setMediaSelection({file}, true);
    paneValue(0, "start")->editValue(1);
    settle();
    // No volume has been set in this test yet; 0.75 is the level the pane's value starts with.
    EXPECT_FLOAT_EQ(own->getNormalized(), 0.75f) << "a start brings the common volume along";

    // One counter listens to both values, so its number is the sum of their notices.
    auto* counter = new AudioPreviewNoticeCounter;
    own->addDependent(counter);
    common->addDependent(counter);
    // Each level differs from the one before, 0.75 to 0.3 to 0.6 to 0.9, so every case is a real
    // change that must cross to the other side.
    const struct
    {
        const char* what;
        bool fromPreviewer;
        float to;
    } cases[] = {{"the previewer's control", true, 0.3f}, {"the pane's slider", false, 0.6f},
                 {"the previewer's control again", true, 0.9f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.fromPreviewer)
            own->setNormalizedValue(c.to, true);
        else
            common->setNormalizedValue(c.to, true);
        settle();
        EXPECT_FLOAT_EQ(own->getNormalized(), c.to);
        EXPECT_FLOAT_EQ(common->getNormalized(), c.to);
        // Settled: nothing goes back and forth any more.
        const int32 heard = counter->notices;
        // Two values with one notice and one echo each make 4.
        EXPECT_LE(heard, 4) << "one notice each, and at most one echo each";
        settle();
        // No value was touched since the first count, so one more notice here would mean the two
        // are still answering each other.
        EXPECT_EQ(counter->notices, heard);
        counter->notices = 0;
    }

    // While the pane's slider is held, the previewer's changes leave it.
    common->beginEdit();
    common->setEditingFlag(true);
    own->setNormalizedValue(0.2f, true);
    settle();
    // The previewer went to 0.2, yet the pane keeps the 0.9 of the last case, so the slider does
    // not jump under the user's hand.
    EXPECT_FLOAT_EQ(common->getNormalized(), 0.9f);
    common->setEditingFlag(false);
    common->endEdit();

    // Both values outlive the counter, so it leaves their lists before its reference is released.
    own->removeDependent(counter);
    common->removeDependent(counter);
    counter->releaseRef();
}

TEST_F(AudioFilePreviewTest, WithoutAPreviewerOrAnAudioFileNothingPlaysAndTheRulerStaysEmpty)
{
    AudioFile* file = toneFile();
    // It names the right type but is not an audio file object, so it gets past a check of the type
    // and must be refused by the preview itself.
    auto* notAudioFile = new PreviewTesting::FakeMedium("Audio");
    held.push_back(notAudioFile);
    WzMedia::PAudioPreviewController* preview = browser();
    window = new UWindow(URect(0, 0, 302, 40), u"preview");
    auto* scale = new APCTimeScaleView(URect(0, 0, 302, 30));
    window->addView(scale);
    preview->setScaleView(scale);

    // A medium of the type that is no audio file is not kept.
    panes[0]->setMediaSelection({notAudioFile}, true);
    EXPECT_EQ(preview->countMedia(), 0);
    EXPECT_EQ(scale->getTimeScale(), nullptr) << "no duration";
    paneValue(0, "start")->editValue(1);
    EXPECT_TRUE(previewer.asked.empty());
    EXPECT_FALSE(preview->isPlaying());

    // Without a previewer the file is kept and shown, and nothing plays.
    PAudioPreviewer::install(nullptr);
    auto* pane = new PPreviewContainer;
    panes.push_back(pane);
    auto* alone = dynamic_cast<WzMedia::PAudioPreviewController*>(pane->getControllerAt(0));
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->getPreviewer(), nullptr);
    pane->setMediaSelection({file}, true);
    EXPECT_EQ(alone->countMedia(), 1);
    pane->getValues()->findValue("start")->editValue(1);
    EXPECT_FALSE(alone->isPlaying());
    EXPECT_FALSE(alone->isPaused());
    EXPECT_DOUBLE_EQ(alone->positionFraction(), 0.0);
    // The edit to 1 does not stick: with nothing playing the switch must read 0 again, here
    // without settle() being called.
    EXPECT_EQ(pane->getValues()->findValue("start")->getValue(), 0);
    preview->setScaleView(nullptr);
}

} // namespace
