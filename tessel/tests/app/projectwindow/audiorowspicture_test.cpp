// The program's audio rows on a headless display: the whole program runs on
// the crossfade project, as its settings' last project, and its window's
// audio row is the reviewed picture the X server's run is compared with
// (audiorowspicture_x11test.cpp).

// The fixture's project writer lives with the X server's program tests; this
// run starts no program of its own.
#ifndef QUIVRA_PROGRAM
#define QUIVRA_PROGRAM ""
#endif
#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "app/ptesselapplication.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/app/projectwindow/audiorowspicture.h"
#include "testsupport/childprocess.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace AudioRowsPictureTest
{

using AudioRowsPicture::RowRect;

// Takes the project window's picture once its row is the reviewed one, or
// else once five taken apart agree (waveforms are computed in the
// background, which a busy machine may hold up for a while), then ends the
// program.
class SettledWindow : public CmObject
{
public:
    explicit SettledWindow(Platform::Display& display) : display(display)
    {
        QuivraTesting::readPng(std::string(QUIVRA_APP_TEST_DATA) + "/" + AudioRowsPicture::kReference + ".png",
                               reviewed);
    }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || done) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now > end)
        {
            done = true;
            UController::instance().setQuitRequested(true);
            return true;
        }
        if (now < next) return true;
        next = now + std::chrono::milliseconds(700);
        const std::u16string title = utf16Of(Veltraxon::ConstString(AudioRowsPicture::kProjectName));
        UWindow* shown = UDesktop::findWindowByTitle(title.c_str());
        Platform::Image shot;
        if (!shown || !display.readPicture(shown->getPlatformWindow(), shot)) return true;
        const RowRect row = rowOf(*shown);
        const Platform::Image cropped = row.top >= 0 ? AudioRowsPicture::cropOf(shot, row) : Platform::Image();
        const bool asReviewed = cropped.getWidth() > 0 && cropped.getWidth() == reviewed.getWidth() &&
                                cropped.getHeight() == reviewed.getHeight() &&
                                QuivraTesting::countDifferences(cropped, reviewed) == 0;
        agreeing = picture.getWidth() > 0 && QuivraTesting::countDifferences(shot, picture) == 0 ? agreeing + 1 : 0;
        picture = std::move(shot);
        if (asReviewed || agreeing >= 4)
        {
            window = shown;
            settled = true;
            rows = row;
            done = true;
            UController::instance().setQuitRequested(true);
        }
        return true;
    }
    // The audio track's row in the window: its frame, inside what the event
    // area's scroll view shows of it.
    static RowRect rowOf(UWindow& window)
    {
        CmArray lists(2, 2);
        lists.ownership = 0;
        window.findViewsOfClass("PTrackViewList", lists, true);
        for (int32 i = 0; i < lists.count(); ++i)
        {
            auto* list = static_cast<PTrackViewList*>(lists.at(i));
            PTrackView* row = list->getTrackViewAt(0);
            if (!row || !row->getTrack() || !row->getTrack()->isA("MAudioTrackEvent")) continue;
            URect visible;
            if (!row->getVisibleRect(visible)) continue;
            Veltraxon::Point corner(visible.left, visible.top);
            row->toWindowCoords(corner);
            return RowRect{corner.x, corner.y, visible.getWidth(), visible.getHeight()};
        }
        return RowRect{};
    }

    Platform::Display& display;
    std::chrono::steady_clock::time_point next{};
    const std::chrono::steady_clock::time_point end =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Platform::Image picture;
    Platform::Image reviewed;
    int agreeing = 0; // shots in a row that agree with the one before
    UWindow* window = nullptr;
    RowRect rows;
    bool settled = false;
    bool done = false;
};

class WatchedApplication : public PTesselApplication
{
public:
    explicit WatchedApplication(SettledWindow& watch) : watch(watch) {}
    void startUp() override
    {
        PTesselApplication::startUp();
        UController::instance().addIdleClient(&watch);
    }
    SettledWindow& watch;
};

class AudioRowsHeadless : public CrossfadeProjectTesting::CrossfadeProjectOnDisplay
{
protected:
    AudioRowsHeadless() : CrossfadeProjectOnDisplay("audiorowspicture", AudioRowsPicture::kProjectName) {}
    // No X server: the program runs on a headless display here.
    void SetUp() override {}

    // The program's run, in a child of this process: its start-up records and
    // its end change state that later tests of this process rely on.
    void runProgram()
    {
        ASSERT_TRUE(writeProject(true));
        ASSERT_TRUE(rememberProject(true));
        // The folders a user's session gives the program, as on the X server.
        for (const char* folder : {"home", "config", "data", "cache"})
            std::filesystem::create_directories(temp.at(folder));
        QuivraTesting::ScopedEnvironment home("HOME", temp.at("home").c_str());
        QuivraTesting::ScopedEnvironment config("XDG_CONFIG_HOME", temp.at("config").c_str());
        QuivraTesting::ScopedEnvironment data("XDG_DATA_HOME", temp.at("data").c_str());
        QuivraTesting::ScopedEnvironment cache("XDG_CACHE_HOME", temp.at("cache").c_str());
        QuivraTesting::ScopedEnvironment locale("LC_ALL", "C.UTF-8");
        // The shared X server's one screen.
        Platform::HeadlessDisplay display({Platform::ScreenInfo{24, 32, {0, 0, 1280, 1024}}});
        UPlatformDisplay::set(&display);
        SettledWindow watch(display);
        {
            Platform::EventLoop loop(&display);
            UCarbonEventHandler::instance().setEventLoop(&loop);
            UController::instance().setQuitRequested(false);
            auto* application = new WatchedApplication(watch);
            application->run();
            UController::instance().removeIdleClient(&watch);
            EXPECT_FALSE(application->isStartFailed());
            application->releaseRef();
            UCarbonEventHandler::instance().setEventLoop(nullptr);
        }
        UPlatformDisplay::set(nullptr);
        ASSERT_TRUE(watch.settled) << "the project window never settled";
        picture = watch.picture;
        rows = watch.rows;
    }

    Platform::Image picture;
    RowRect rows;
};

TEST_F(AudioRowsHeadless, TheProgramsAudioRowIsTheReviewedPicture)
{
    QuivraTesting::inChildProcess(
        [this]
        {
            runProgram();
            if (HasFatalFailure()) return;
            ASSERT_GE(rows.top, 0) << "no audio row in the window";
            // Where the X server's run crops: the same window, the same row.
            EXPECT_EQ(picture.getWidth(), AudioRowsPicture::kWindowWidth);
            EXPECT_EQ(picture.getHeight(), AudioRowsPicture::kWindowHeight);
            EXPECT_TRUE(rows == AudioRowsPicture::kRow)
                << rows.left << ", " << rows.top << ", " << rows.width << " x " << rows.height;
            EXPECT_TRUE(rows.holds(AudioRowsPicture::eventsIn(picture))) << "the events lie in the row";
            const Platform::Image row = AudioRowsPicture::cropOf(picture, rows);
            ASSERT_GT(row.getWidth(), 0);
            EXPECT_EQ(
                QuivraTesting::compareWithReference(row, QUIVRA_APP_TEST_DATA, AudioRowsPicture::kReference),
                "");
        });
}

} // namespace AudioRowsPictureTest
