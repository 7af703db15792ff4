// The file dialogs' audio strip: what it builds with and without the skin's
// pictures, what it asks the previewer (a recording double), the ruler that
// comes and goes with the clip and seeks where it is clicked, another client
// taking the previewer, and "Auto Play" and "Looping" kept in the owner's
// preference group. Clips are raw float files at 1000 frames a second.

#include "media/previews/paudiopreviewcontroller.h"

#include "audio/events/paudioclip.h"
#include "audio/preview/iaudiopreviewer.h"
#include "audio/preview/paudiopreviewer.h"
#include "audiotesting.h"
#include "previewtesting.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uslider.h"
#include "gui/controls/utextbutton.h"
#include "gui/graphics/urect.h"
#include "gui/views/uview.h"
#include "gui/windows/uframe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr float kStripClipRate = 1000.0f;

using PreviewTesting::RecordingPreviewer;

class AudioStripTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        before = PAudioPreviewer::install(&previewer);
        FDefaultPool::instance()->removeDefaults(kGroup);
    }
    void TearDown() override
    {
        for (PAudioClip* clip : clips)
            clip->releaseRef();
        FMessenger::instance()->deliverMessages();
        PAudioPreviewer::install(before);
        FDefaultPool::instance()->removeDefaults(kGroup);
        AudioFileTest::TearDown();
    }
    // A clip of `frames` frames (four seconds by default).
    PAudioClip* clip(const std::string& name, int64 frames = 4000)
    {
        std::vector<float> samples(static_cast<size_t>(frames), 0.25f);
        writeFile(name, AudioTesting::rawFile(1, 32, 2, kStripClipRate, frames,
                                              std::string(reinterpret_cast<const char*>(samples.data()),
                                                          samples.size() * sizeof(float))));
        auto* made = new PAudioClip(open(name));
        clips.push_back(made);
        return made;
    }
    static void deliver() { FMessenger::instance()->deliverMessages(); }

    static constexpr const char8* kGroup = "AudioStripTest";
    RecordingPreviewer previewer;
    Veltraxon::IAudioPreviewer* before = nullptr;
    std::vector<PAudioClip*> clips;
};

// The strip's controls by class.
int32 countControls(UView* strip, const char* className)
{
    int32 found = 0;
    for (UView* child : strip->subViews())
        if (child->isA(className)) ++found;
    return found;
}

TEST_F(AudioStripTest, WithoutTheSkinsPicturesOneTextButtonPlaysAndStops)
{
    auto* strip = new ::PAudioPreviewController(kGroup);
    UView* view = strip->createView(URect(0, 0, 300, 80));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(strip->getPlayControl(), nullptr);
    EXPECT_TRUE(strip->getPlayControl()->isA("UTextButton"));
    EXPECT_EQ(strip->getStopValue(), nullptr) << "no stop, pause or cycle buttons";
    EXPECT_EQ(strip->getPauseValue(), nullptr);
    EXPECT_EQ(strip->getCycleValue(), nullptr);
    EXPECT_EQ(countControls(view, "USlider"), 1) << "the previewer's volume";
    ASSERT_NE(strip->getRulerFrame(), nullptr);
    EXPECT_EQ(strip->getRuler(), nullptr) << "no clip, no ruler";
    ASSERT_NE(strip->getAutoPlayValue(), nullptr);
    EXPECT_EQ(strip->getAutoPlayValue()->getValue(), 0) << "never stored: off";
    EXPECT_EQ(strip->findValue("anything"), nullptr);

    // "Auto Play" off: the ruler shows, nothing plays until play is pressed.
    PAudioClip* first = clip("first.qraw");
    strip->setMedium(first);
    ASSERT_NE(strip->getRuler(), nullptr);
    EXPECT_DOUBLE_EQ(strip->getRuler()->getTimeScale()->getEnd().seconds(), 4.0);
    EXPECT_EQ(strip->getRuler()->getTimeScale()->getLabelSpacing(), 40);
    EXPECT_TRUE(previewer.asked.empty());
    auto* button = static_cast<UTextButton*>(strip->getPlayControl());
    button->getValue()->setValueAndUpdate(1);
    EXPECT_EQ(previewer.asked, (std::vector<std::string>{"play 0 0 rate"}));
    EXPECT_EQ(previewer.client, strip);
    EXPECT_EQ(previewer.played, first);
    deliver();
    EXPECT_EQ(std::u16string(button->getTitle().text16()), u"Stop");
    // Pressed while it plays, the button reading "Stop" stops.
    previewer.asked.clear();
    button->getValue()->setValueAndUpdate(1);
    EXPECT_EQ(previewer.asked, (std::vector<std::string>{"stop"}));
    deliver();
    EXPECT_EQ(std::u16string(button->getTitle().text16()), u"Play");

    view->releaseRef();
    strip->releaseRef();
}

TEST_F(AudioStripTest, TheRulerSeeksWhereItIsClickedAndGoesWithTheClip)
{
    auto* strip = new ::PAudioPreviewController(kGroup);
    UView* view = strip->createView(URect(0, 0, 300, 80));
    strip->setMedium(clip("clip.qraw"));
    PTimeScaleView* ruler = strip->getRuler();
    ASSERT_NE(ruler, nullptr);
    ruler->setFrameRect(URect(0, 0, 100, 17), false);

    // A click at pixel 49 of 100 while stopped: play, then half the length.
    ruler->setCursorPosition(49, false);
    ruler->changed(1);
    EXPECT_EQ(previewer.asked, (std::vector<std::string>{"play 0 0 rate", "position 2000"}));

    // The idle pass moves the cursor with the playback.
    previewer.position = 1000;
    UController::instance().idle();
    EXPECT_EQ(ruler->getCursorX(), 25);
    // Another part of the program takes the previewer: the cursor drops to 0.
    previewer.client = &previewer;
    UController::instance().idle();
    EXPECT_EQ(ruler->getCursorX(), 0);
    EXPECT_FLOAT_EQ(strip->positionFraction(), 0.0f);

    // No clip: this controller's playback is not its own any more, so it is
    // left alone, and the ruler goes.
    previewer.asked.clear();
    strip->setMedium(nullptr);
    EXPECT_TRUE(previewer.asked.empty()) << "another client's playback is left alone";
    EXPECT_EQ(strip->getRuler(), nullptr);
    // Its own playback stops.
    strip->setMedium(clip("again.qraw"));
    strip->playMedium(strip->getMedium());
    previewer.asked.clear();
    strip->setMedium(nullptr);
    EXPECT_EQ(previewer.asked, (std::vector<std::string>{"stop"}));
    view->releaseRef();
    strip->releaseRef();
}

TEST_F(AudioStripTest, AutoPlayAndLoopingAreKeptInTheOwnersGroup)
{
    {
        auto* strip = new ::PAudioPreviewController(kGroup);
        UView* view = strip->createView(URect(0, 0, 300, 80));
        strip->getAutoPlayValue()->setValueAndUpdate(1);
        view->releaseRef();
        strip->releaseRef();
    }
    FDefaults* group = FDefaultPool::instance()->getDefaults(kGroup, 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInt(::PAudioPreviewController::kAutoPlayKey), 1);

    auto* strip = new ::PAudioPreviewController(kGroup);
    UView* view = strip->createView(URect(0, 0, 300, 80));
    EXPECT_EQ(strip->getAutoPlayValue()->getValue(), 1) << "read back";
    // With "Auto Play" on a new clip plays at once.
    strip->setMedium(clip("auto.qraw"));
    EXPECT_EQ(previewer.asked, (std::vector<std::string>{"play 0 0 rate"}));

    // Looping: the stored one applies while the dialog runs, the previewer's
    // earlier one comes back after it.
    previewer.asked.clear();
    previewer.state |= Veltraxon::IAudioPreviewer2::kLooping;
    const bool earlier = strip->applyStoredLooping();
    EXPECT_TRUE(earlier);
    EXPECT_EQ(previewer.asked, (std::vector<std::string>{"loop off"})) << "never stored: off";
    previewer.setLoop(true); // the user turns looping on in the dialog
    previewer.asked.clear();
    strip->storeLooping(false);
    EXPECT_EQ(group->getInt(::PAudioPreviewController::kLoopingKey), 1);
    EXPECT_EQ(previewer.asked, (std::vector<std::string>{"loop off"})) << "the earlier state back";
    view->releaseRef();
    strip->releaseRef();

    // Without a group nothing is stored.
    auto* unnamed = new ::PAudioPreviewController("");
    UView* other = unnamed->createView(URect(0, 0, 300, 80));
    unnamed->getAutoPlayValue()->setValueAndUpdate(1);
    other->releaseRef();
    unnamed->releaseRef();
    EXPECT_EQ(FDefaultPool::instance()->getDefaults("", 0, false), nullptr);
}

TEST_F(AudioStripTest, WithoutAPreviewerNothingPlaysAndTheStripHasNoVolume)
{
    PAudioPreviewer::install(nullptr);
    auto* strip = new ::PAudioPreviewController(kGroup);
    UView* view = strip->createView(URect(0, 0, 300, 80));
    EXPECT_EQ(countControls(view, "USlider"), 0);
    PAudioClip* some = clip("none.qraw");
    EXPECT_FALSE(strip->playMedium(some));
    EXPECT_FALSE(strip->isPlaying());
    EXPECT_FALSE(strip->isPaused());
    EXPECT_FALSE(strip->applyStoredLooping());
    strip->seekToFraction(0.5f);
    view->releaseRef();
    strip->releaseRef();
    EXPECT_TRUE(previewer.asked.empty());
}

TEST_F(AudioStripTest, AStripThatGoesFirstIsForgotten)
{
    auto* strip = new ::PAudioPreviewController(kGroup);
    UView* view = strip->createView(URect(0, 0, 300, 80));
    strip->setMedium(clip("gone.qraw"));
    view->releaseRef();
    EXPECT_EQ(strip->getRulerFrame(), nullptr);
    EXPECT_EQ(strip->getPlayControl(), nullptr);
    // The idle pass and a new clip touch nothing that went.
    UController::instance().idle();
    strip->setMedium(clip("next.qraw"));
    strip->releaseRef();
}

} // namespace
