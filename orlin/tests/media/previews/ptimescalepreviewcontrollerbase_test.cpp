// The time-line previews' base: the pane's start, stop and pause become
// player commands, the switches follow the player, and the ruler follows the
// playback and seeks where the user clicks.

#include "media/previews/ptimescalepreviewcontrollerbase.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "editors/timescale/ptimescale.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/urect.h"
#include "gui/values/uvaluecontainer.h"
#include "media/previews/ppreviewcontainer.h"
#include "previewtesting.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace WzMedia;

namespace
{

// A player the test moves by hand; it writes down what it is asked.
class TestPlayer : public PTimeScalePreviewControllerBase
{
public:
    const char8* mediaType() override { return "Audio"; }

    bool playing = false;
    bool paused = false;
    double at = 0.0;
    double length = 10.0;
    std::vector<std::string> asked;

    using PTimeScalePreviewControllerBase::setScaleRange;

protected:
    bool playerIsPlaying() override { return playing; }
    bool playerIsPaused() override { return paused; }
    void playerStart() override
    {
        asked.push_back("start");
        playing = true;
    }
    void playerStop() override
    {
        asked.push_back("stop");
        playing = paused = false;
    }
    void playerSetPaused(bool state) override
    {
        asked.push_back(state ? "pause" : "resume");
        if (state && playing)
        {
            playing = false;
            paused = true;
        }
        else if (!state && paused)
        {
            paused = false;
            playing = true;
        }
    }
    void playerSetPosition(double position) override
    {
        asked.push_back("seek " + std::to_string(position));
        at = position;
    }
    double playerGetPosition() override { return at; }
    double playerGetLength() override { return length; }
    void attachPlayer() override { asked.push_back("attach"); }
    void detachPlayer() override { asked.push_back("detach"); }
};

IPreviewController* makeTestPlayer()
{
    return new TestPlayer;
}

class TimeScalePreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kept = PreviewControllerFactories::list();
        for (auto factory : kept)
            PreviewControllerFactories::remove(factory);
        PreviewControllerFactories::add(&makeTestPlayer);
        pane = new PPreviewContainer;
        player = static_cast<TestPlayer*>(pane->getControllerAt(0));
        // The player is the controller in use, so the pane's presses reach it.
        pane->setMediaSelection({&medium}, false);
        ASSERT_EQ(pane->getCurrentController(), static_cast<IPreviewController*>(player));
        FViewNode node(0, "scale", "view", URect(0, 0, 100, 16));
        ruler = static_cast<APCTimeScaleView*>(player->createView("scale", &node));
        ASSERT_NE(ruler, nullptr);
        player->setScaleRange(TTime(TTimeDomain::secondsDomain, player->length));
        player->asked.clear();
    }
    void TearDown() override
    {
        if (ruler) ruler->releaseRef();
        pane->releaseRef();
        PreviewControllerFactories::remove(&makeTestPlayer);
        for (auto factory : kept)
            PreviewControllerFactories::add(factory);
    }
    UValue* value(const char* name) { return pane->getValues()->findValue(name); }
    void expectSwitches(int32 start, int32 stop, int32 pause)
    {
        EXPECT_EQ(value("start")->getValue(), start);
        EXPECT_EQ(value("stop")->getValue(), stop);
        EXPECT_EQ(value("pause")->getValue(), pause);
    }
    // What a click on the ruler does: the cursor moves and the ruler tells
    // its dependents.
    void click(int32 x)
    {
        ruler->setCursorPosition(x, false);
        ruler->changed(1);
    }

    PreviewTesting::FakeMedium medium{"Audio"};
    PPreviewContainer* pane = nullptr;
    TestPlayer* player = nullptr;
    APCTimeScaleView* ruler = nullptr;
    std::vector<PreviewControllerFactories::Factory> kept;
};

TEST_F(TimeScalePreviewTest, ThePanesPressesDriveThePlayerAndTheSwitchesShowItsState)
{
    EXPECT_TRUE(player->hasTransportControls());
    const struct
    {
        const char* what;
        const char* press;
        std::vector<std::string> asked;
        int32 start, stop, pause;
    } steps[] = {
        {"pause while stopped asks to resume and stays stopped", "pause", {"resume"}, 0, 1, 0},
        {"start", "start", {"start"}, 1, 0, 0},
        {"pause while playing", "pause", {"pause"}, 0, 0, 1},
        {"start while paused resumes", "start", {"resume"}, 1, 0, 0},
        {"start while playing asks nothing", "start", {}, 1, 0, 0},
        {"stop", "stop", {"stop"}, 0, 1, 0},
        {"stop while stopped asks nothing", "stop", {}, 0, 1, 0},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        player->asked.clear();
        value(step.press)->setValueAndUpdate(1);
        EXPECT_EQ(player->asked, step.asked);
        expectSwitches(step.start, step.stop, step.pause);
        EXPECT_EQ(player->isPlaying(), step.start == 1);
        EXPECT_EQ(player->isPaused(), step.pause == 1);
    }
}

TEST_F(TimeScalePreviewTest, AClickOnTheRulerWhileStoppedStartsAndSeeks)
{
    click(49);
    EXPECT_EQ(player->asked, (std::vector<std::string>{"start", "seek " + std::to_string(5.0)}))
        << "length x (cursor + 1) / width";
    expectSwitches(1, 0, 0);
    // Playing, a click only seeks.
    player->asked.clear();
    click(99);
    EXPECT_EQ(player->asked, (std::vector<std::string>{"seek " + std::to_string(10.0)}));
}

TEST_F(TimeScalePreviewTest, TheIdlePassMovesTheCursorAndCatchesAPlayerThatFinished)
{
    value("start")->setValueAndUpdate(1);
    const struct
    {
        double at;
        int32 pixel;
    } positions[] = {{2.5, 25}, {-1.0, 0}, {9.99, 99}, {12.0, 100}};
    for (const auto& p : positions)
    {
        SCOPED_TRACE(p.at);
        player->at = p.at;
        UController::instance().idle();
        EXPECT_EQ(ruler->getCursorX(), p.pixel);
    }
    // The player ends by itself: one idle pass brings the switches to stop.
    player->playing = false;
    expectSwitches(1, 0, 0);
    UController::instance().idle();
    expectSwitches(0, 1, 0);
    // "Update Play State" from the derived class does the same at once.
    player->playing = true;
    FMessage update("Update Play State");
    EXPECT_FALSE(player->notify(update));
    expectSwitches(1, 0, 0);
}

TEST_F(TimeScalePreviewTest, AMediumWithoutLengthKeepsTheCursorAtZeroAndClicksDoNotSeek)
{
    player->length = 0.0;
    player->setScaleRange(TTime(TTimeDomain::secondsDomain, 0.0));
    EXPECT_EQ(ruler->getTimeScale(), nullptr) << "a ruler without a length has no scale";
    player->at = 3.0;
    UController::instance().idle();
    EXPECT_EQ(ruler->getCursorX(), 0);
    EXPECT_FLOAT_EQ(player->positionFraction(), 0.0f);
    click(60);
    EXPECT_EQ(player->asked, (std::vector<std::string>{"start"})) << "no seek";
}

TEST_F(TimeScalePreviewTest, TheRulerFitsTheWholeLengthAndLabelsSteps40PixelsApart)
{
    PTimeScale* scale = ruler->getTimeScale();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->getLabelSpacing(), 40);
    PTimeScale fresh;
    EXPECT_EQ(fresh.getLabelSpacing(), 100) << "a new scale";
    EXPECT_DOUBLE_EQ(scale->getZoom(), 10.0 / 100);
    for (int32 width : {250, 40})
    {
        SCOPED_TRACE(width);
        ruler->setFrameRect(URect(0, 0, width, 16), false);
        EXPECT_DOUBLE_EQ(scale->getZoom(), 10.0 / width) << "seconds per pixel = length / width";
    }
}

TEST_F(TimeScalePreviewTest, TheRulerComesOnceAndItsGoingDetachesThePlayer)
{
    FViewNode node(0, "scale", "view", URect(0, 0, 50, 16));
    EXPECT_EQ(player->createView("other", &node), nullptr);
    auto* second = static_cast<APCTimeScaleView*>(player->createView("scale", &node));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getAttachment(), UView::kAttachAll);
    EXPECT_EQ(player->getScaleView(), ruler) << "a second ruler is ignored";
    EXPECT_TRUE(player->asked.empty()) << "no second attach";
    second->releaseRef();

    EXPECT_TRUE(UController::instance().isIdleClient(player));
    ruler->releaseRef();
    ruler = nullptr;
    EXPECT_EQ(player->getScaleView(), nullptr);
    EXPECT_EQ(player->asked, (std::vector<std::string>{"detach"}));
    EXPECT_FALSE(UController::instance().isIdleClient(player));
    player->setScaleView(nullptr);
    EXPECT_EQ(player->asked, (std::vector<std::string>{"detach"})) << "nothing to detach twice";
}

} // namespace
