// The program on a project whose arranger track holds the ranges A, B and C,
// as a user meets the play-order pads: key 5 shows the page with a pad for
// each range and the Stop pad; the key of a pad's letter starts its range,
// the next letter waits blinking for the switch point, Ctrl+C reaches no pad
// and Space queues the stop. With "Activate" on the letters write the chain,
// which the chain display shows with its caret; a press above the letters
// drags the caret, a letter dragged to the front moves its step, and
// Edit > Undo (Ctrl+Z) takes an edit back; on another page the letters
// reach no pad. The page is compared with its reviewed pictures.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "app/project/pprojectfile.h"
#include "base/containers/cmlinkedlist.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace PlayOrderPadsProgramTest
{

namespace fs = std::filesystem;
using CrossfadeProjectTesting::CrossfadeProjectOnDisplay;
using QuivraTesting::runWithDisplay;

struct Spot
{
    int x;
    int y;
};
// The lower zone's rows at the window's bottom, and where the page's
// content starts in them (the skin's "PlayOrderPage" places its views from
// there).
constexpr int kZoneRows = 320;
constexpr Spot kPageOrigin{8, 28};
// Places in the page, as the skin has them.
constexpr Spot kActivate{120 + 32, 6 + 10};
constexpr Spot kChainDisplay{36, 38};
constexpr int kChainWidth = 500;
constexpr int kChainHeight = 36;
constexpr int kCell = kChainWidth / 25;
// Pad n's light: 8 pads a row, 72 pixels apart, rows 92 apart.
Spot padLight(int pad)
{
    return Spot{8 + (pad % 8) * 72 + 32, 84 + (pad / 8) * 92 + 18};
}
// Pad n's assignment menu, below its light and its button, and how far
// below it its pop-up shows the letters A and C (rows of 16 pixels under the
// menu: A, B, C, Stop, "-").
Spot padMenu(int pad)
{
    return Spot{8 + (pad % 8) * 72 + 24, 84 + (pad / 8) * 92 + 72};
}
constexpr int kMenuA = 19;
constexpr int kMenuC = 51;

class PlayOrderPadsOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    PlayOrderPadsOnX11() : CrossfadeProjectOnDisplay("playorderpads", "Pads") {}

    // `chainSteps` alternate A and B in the active chain (none: empty).
    ::testing::AssertionResult writeRangesProject(double length = 100.0, int chainSteps = 0)
    {
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder());
        return writeInChild(
            [&]() -> ::testing::AssertionResult
            {
                auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
                auto* document = new PArrangement(folder);
                folder->releaseRef();
                MRoot* root = document->getRoot();
                if (!root) return ::testing::AssertionFailure() << "the project has no root";
                PProjectFile::ensureArrangerTrack(*root);
                CmLinkedList tracks;
                tracks.ownership = 0;
                root->collectTracks(tracks, false, false);
                MPlayRangeTrackEvent* track = nullptr;
                for (int32 i = 0; i < tracks.count() && !track; ++i)
                    if (tracks.at(i) && tracks.at(i)->isA("MPlayRangeTrackEvent"))
                        track = static_cast<MPlayRangeTrackEvent*>(tracks.at(i));
                if (!track) return ::testing::AssertionFailure() << "no arranger track";
                // Long ranges: a cued one waits long for its switch point.
                const struct
                {
                    const char16* name;
                    double start;
                } ranges[] = {{u"A", 0.0}, {u"B", 120.0}, {u"C", 240.0}};
                for (const auto& made : ranges)
                {
                    auto* range = new MPlayRangeEvent;
                    range->setName(made.name);
                    range->setStart(made.start * length / 100.0);
                    range->setLength(length);
                    if (!CrossfadeProjectTesting::insertInto(track->getChildNode(), range))
                        return ::testing::AssertionFailure() << "a range did not go into the track";
                }
                MPlayOrderList* chain = track->getActiveChain();
                for (int step = 0; step < chainSteps; ++step)
                    chain->append(new MPlayRangeListItem(track->rangeAt(step % 2), 1));
                const bool written =
                    PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
                document->releaseRef();
                if (!written) return ::testing::AssertionFailure() << "the project was not written";
                return ::testing::AssertionSuccess();
            });
    }

    // Window coordinates of a place in the page, for a window of that height.
    static Spot inWindow(int windowHeight, Spot inPage)
    {
        return Spot{kPageOrigin.x + inPage.x, windowHeight - kZoneRows + kPageOrigin.y + inPage.y};
    }
    static Platform::Image page(const Platform::Image& shot)
    {
        return cropShot(shot, 0, shot.getHeight() - kZoneRows, shot.getWidth(), kZoneRows);
    }
    static Platform::Image chainDisplay(const Platform::Image& shot)
    {
        const Spot at = inWindow(shot.getHeight(), kChainDisplay);
        return cropShot(shot, at.x, at.y, kChainWidth, kChainHeight);
    }
    // The brightness of a pad's light.
    static int lightLevel(const Platform::Image& shot, int pad)
    {
        const Spot at = inWindow(shot.getHeight(), padLight(pad));
        const uint32_t pixel = shot.getPixel(at.x, at.y);
        return int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
    }

    // Shots until one satisfies `wanted`; the page alone is compared for
    // settling, so a running transport's displays elsewhere do not matter.
    bool waitForShot(const std::string& window, Platform::Image& out,
                     const std::function<bool(const Platform::Image&)>& wanted, bool settled = true)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        Platform::Image previous;
        while (std::chrono::steady_clock::now() < end)
        {
            Platform::Image shot;
            if (QuivraTesting::grabWindow(display(), std::stoul(window), shot) && wanted(shot))
            {
                if (!settled || (previous.getWidth() > 0 && samePixels(page(shot), page(previous))))
                {
                    out = std::move(shot);
                    return true;
                }
                previous = std::move(shot);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(settled ? 500 : 40));
        }
        return false;
    }

    bool mouse(const std::string& window, const std::string& steps)
    {
        return runWithDisplay(display(), "xdotool " + steps) == 0 && !window.empty();
    }
    std::string screen(const std::string& window, int windowHeight, Spot inPage)
    {
        int left = 0, top = 0;
        origin(window, left, top);
        const Spot at = inWindow(windowHeight, inPage);
        return std::to_string(left + at.x) + " " + std::to_string(top + at.y);
    }

    std::string keep(const char* name, const Platform::Image& shot)
    {
        const std::string file =
            QuivraTesting::testPicturePath(std::string("playorderpads.") + name + ".png");
        QuivraTesting::writePng(file, shot);
        return "the window's shot: " + file;
    }
};

TEST_F(PlayOrderPadsOnX11, ThePadsCueRangesAndWriteTheChainFromTheKeyboardAndTheMouse)
{
    ASSERT_TRUE(writeRangesProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(projectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image before;
    ASSERT_TRUE(settledShot(window, before)) << "the window never settled";

    // Key 5: the pads of A, B and C and the Stop pad.
    ASSERT_TRUE(keyTo(window, "5"));
    Platform::Image pads;
    ASSERT_TRUE(waitForShot(window, pads, [&](const Platform::Image& s) { return !samePixels(page(s), page(before)); }))
        << "key 5 showed no page";
    EXPECT_EQ(QuivraTesting::compareWithReference(page(pads), QUIVRA_APP_TEST_DATA, "playorder-pads"), "")
        << keep("pads", pads);
    // Unlit, each pad shows its colour washed out.
    auto lit = [&pads](const Platform::Image& shot, int pad) { return lightLevel(shot, pad) != lightLevel(pads, pad); };

    // C's key starts C: its pad lights once the engine plays it.
    ASSERT_TRUE(keyTo(window, "c"));
    Platform::Image playing;
    ASSERT_TRUE(waitForShot(window, playing, [&](const Platform::Image& s) { return lit(s, 2); }))
        << "C's pad never lit; " << keep("c", pads) << QuivraTesting::readFile(errorPath());

    // Ctrl+C is no pad's: nothing on the page changes because of it.
    ASSERT_TRUE(keyTo(window, "ctrl+c"));
    Platform::Image afterCopy;
    ASSERT_TRUE(waitForShot(window, afterCopy, [](const Platform::Image&) { return true; }));
    EXPECT_TRUE(lit(afterCopy, 2)) << "C still plays";
    EXPECT_FALSE(lit(afterCopy, 1)) << "B's pad untouched";

    // B's key while C plays: B waits for C's end and blinks meanwhile, its
    // light turning on and off in turn.
    ASSERT_TRUE(keyTo(window, "b"));
    for (bool on : {true, false, true})
    {
        Platform::Image phase;
        ASSERT_TRUE(waitForShot(
            window, phase, [&](const Platform::Image& s) { return lit(s, 1) == on; }, false))
            << "B's pad did not blink (" << (on ? "on" : "off") << ")";
    }

    // Space: the Stop pad queues the stop at the next switch point and
    // blinks; B goes back to waiting without light.
    ASSERT_TRUE(keyTo(window, "space"));
    Platform::Image stopping;
    ASSERT_TRUE(waitForShot(
        window, stopping, [&](const Platform::Image& s) { return lit(s, 15); }, false))
        << "the Stop pad never lit";

    // "Activate" on: the letters write the chain (the first starts it
    // playing, the next take the queued stop back); Ctrl+Z takes the last
    // one back.
    ASSERT_TRUE(clickAt(window, inWindow(pads.getHeight(), kActivate)));
    Platform::Image activated;
    ASSERT_TRUE(waitForShot(window, activated, [](const Platform::Image&) { return true; }));
    const Platform::Image emptyChain = chainDisplay(activated);
    for (const char* key : {"a", "b", "c", "a"})
        ASSERT_TRUE(keyTo(window, key));
    Platform::Image written;
    ASSERT_TRUE(waitForShot(window, written,
                            [&](const Platform::Image& s) { return !samePixels(chainDisplay(s), emptyChain); }));
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    Platform::Image undone;
    ASSERT_TRUE(waitForShot(window, undone, [&](const Platform::Image& s)
                            { return !samePixels(chainDisplay(s), chainDisplay(written)); }))
        << "Ctrl+Z changed nothing; " << keep("written", written);
    EXPECT_EQ(QuivraTesting::compareWithReference(chainDisplay(undone), QUIVRA_APP_TEST_DATA,
                                                  "playorder-chain-abc"),
              "")
        << keep("undone", undone);

    // The caret follows a press above the letters to where the button goes up.
    const int height = undone.getHeight();
    ASSERT_TRUE(mouse(window, "mousemove --sync " + screen(window, height, {kChainDisplay.x + 5, kChainDisplay.y + 3}) +
                                  " mousedown 1 sleep 0.2 mousemove --sync " +
                                  screen(window, height, {kChainDisplay.x + kCell, kChainDisplay.y + 3}) +
                                  " sleep 0.1 mousemove --sync " +
                                  screen(window, height, {kChainDisplay.x + 2 * kCell + 2, kChainDisplay.y + 3}) +
                                  " sleep 0.2 mouseup 1"));
    Platform::Image caret;
    ASSERT_TRUE(waitForShot(window, caret, [&](const Platform::Image& s)
                            { return !samePixels(chainDisplay(s), chainDisplay(undone)); }))
        << "the caret did not move; " << keep("caret", undone);
    EXPECT_EQ(QuivraTesting::compareWithReference(chainDisplay(caret), QUIVRA_APP_TEST_DATA,
                                                  "playorder-chain-caret"),
              "")
        << keep("caret", caret);

    // C, the third letter, dragged to the front: C, A, B.
    std::string drag = "mousemove --sync " +
                       screen(window, height, {kChainDisplay.x + 2 * kCell + kCell / 2, kChainDisplay.y + 18}) +
                       " mousedown 1 sleep 0.2";
    for (int step = 1; step <= 10; ++step)
        drag += " mousemove --sync " +
                screen(window, height,
                       {kChainDisplay.x + 2 * kCell + kCell / 2 - (2 * kCell + kCell / 2 - 1) * step / 10,
                        kChainDisplay.y + 18}) +
                " sleep 0.04";
    drag += " sleep 0.3 mouseup 1";
    ASSERT_TRUE(mouse(window, drag));
    Platform::Image moved;
    ASSERT_TRUE(waitForShot(window, moved, [&](const Platform::Image& s)
                            { return !samePixels(chainDisplay(s), chainDisplay(caret)); }))
        << "the drag changed nothing; " << keep("moved", caret);
    EXPECT_EQ(QuivraTesting::compareWithReference(chainDisplay(moved), QUIVRA_APP_TEST_DATA,
                                                  "playorder-chain-moved"),
              "")
        << keep("moved", moved);

    // On another page the letters are no pad's: back on page 5 the chain is
    // as it was.
    ASSERT_TRUE(keyTo(window, "1"));
    Platform::Image mixer;
    ASSERT_TRUE(waitForShot(window, mixer, [&](const Platform::Image& s) { return !samePixels(page(s), page(moved)); }));
    ASSERT_TRUE(keyTo(window, "d"));
    ASSERT_TRUE(keyTo(window, "b"));
    ASSERT_TRUE(keyTo(window, "5"));
    Platform::Image back;
    ASSERT_TRUE(waitForShot(window, back, [&](const Platform::Image& s) { return !samePixels(page(s), page(mixer)); }));
    EXPECT_TRUE(samePixels(chainDisplay(back), chainDisplay(moved))) << keep("back", back);

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// Following in real time: a click on a letter while the chain plays pauses
// it; the view scrolled away stays so until the 3 s pause ends, then shows
// the playing letter again.
TEST_F(PlayOrderPadsOnX11, AClickPausesFollowingUntilThePauseEnds)
{
    ASSERT_TRUE(writeRangesProject(20.0, 60));
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(projectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image before;
    ASSERT_TRUE(settledShot(window, before)) << "the window never settled";
    ASSERT_TRUE(keyTo(window, "5"));
    Platform::Image pads;
    ASSERT_TRUE(waitForShot(window, pads, [&](const Platform::Image& s) { return !samePixels(page(s), page(before)); }));
    const int height = pads.getHeight();
    ASSERT_TRUE(clickAt(window, inWindow(height, kActivate)));
    ASSERT_TRUE(keyTo(window, "space")) << "no Stop pad takes Space while stopped: the transport plays";
    // Playing: the transport bar's time moves from one shot to the next
    // (a transport still waiting for its start time shows a still time).
    Platform::Image lastTop = cropShot(pads, 0, 0, pads.getWidth(), 60);
    Platform::Image moving;
    ASSERT_TRUE(waitForShot(
        window, moving,
        [&](const Platform::Image& s)
        {
            Platform::Image top = cropShot(s, 0, 0, s.getWidth(), 60);
            const bool moved = !samePixels(top, lastTop);
            lastTop = std::move(top);
            return moved;
        },
        false))
        << "the transport does not run";
    // Twice: the first change may be the start itself.
    ASSERT_TRUE(waitForShot(
        window, moving,
        [&](const Platform::Image& s)
        {
            Platform::Image top = cropShot(s, 0, 0, s.getWidth(), 60);
            const bool moved = !samePixels(top, lastTop);
            lastTop = std::move(top);
            return moved;
        },
        false))
        << "the transport's time stands";

    // The caret stands at step 0: its top triangle shows while the view is
    // at the chain's start.
    auto caretShown = [&](const Platform::Image& shot)
    {
        const Spot at = inWindow(shot.getHeight(), {kChainDisplay.x + 1, kChainDisplay.y + 1});
        const uint32_t pixel = shot.getPixel(at.x, at.y);
        // Blue, against the display's white.
        return int(pixel & 0xFF) - int((pixel >> 16) & 0xFF) > 40;
    };
    ASSERT_TRUE(caretShown(pads)) << keep("pads", pads);

    // A click on the first letter while it plays: play order goes there and
    // following pauses; ">" then scrolls the view ten cells away.
    ASSERT_TRUE(clickAt(window, inWindow(height, {kChainDisplay.x + kCell / 2, kChainDisplay.y + 18})));
    ASSERT_TRUE(clickAt(window, inWindow(height, {540 + 12, 46 + 10}), 10));
    Platform::Image away;
    ASSERT_TRUE(waitForShot(window, away, [&](const Platform::Image& s) { return !caretShown(s); }, false))
        << "\">\" did not scroll";
    // The mouse leaves; when the pause ends the view comes back to the
    // playing letter, still the first: a step is 20 s long, so it is the
    // pause's end that brings it back, not the next step.
    ASSERT_TRUE(mouse(window, "mousemove 1279 1023"));
    Platform::Image back;
    ASSERT_TRUE(waitForShot(window, back, caretShown, false))
        << "following never resumed; " << keep("away", away);
    auto redInCell = [&](const Platform::Image& shot, int cell)
    {
        const Spot at = inWindow(shot.getHeight(), {kChainDisplay.x + cell * kCell, kChainDisplay.y});
        for (int y = at.y; y < at.y + kChainHeight; ++y)
            for (int x = at.x; x < at.x + kCell; ++x)
            {
                const uint32_t pixel = shot.getPixel(x, y);
                if (((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) < 80 && (pixel & 0xFF) < 80) return true;
            }
        return false;
    };
    EXPECT_TRUE(redInCell(back, 0)) << "back only with the next step; " << keep("back", back);
    ASSERT_TRUE(keyTo(window, "space"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The pads' assignments and "Activate" are kept with the project: pads
// given other ranges from their menus, the project saved with Ctrl+S, the
// next start on it shows the page as it was left.
TEST_F(PlayOrderPadsOnX11, ThePadsComeBackAsAssignedWhenTheProjectIsReopened)
{
    ASSERT_TRUE(writeRangesProject());
    ASSERT_TRUE(rememberProject());
    start();
    std::string window = findWindow(projectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image before;
    ASSERT_TRUE(settledShot(window, before)) << "the window never settled";
    ASSERT_TRUE(keyTo(window, "5"));
    Platform::Image pads;
    ASSERT_TRUE(waitForShot(window, pads, [&](const Platform::Image& s) { return !samePixels(page(s), page(before)); }));
    const int height = pads.getHeight();

    // A's pad is given C from its menu, the fifth pad (free) A; "Activate" on.
    for (const auto& [pad, item] : {std::pair{0, kMenuC}, std::pair{4, kMenuA}})
    {
        ASSERT_TRUE(clickAt(window, inWindow(height, padMenu(pad))));
        ASSERT_FALSE(findNamelessWindow().empty()) << "pad " << pad << "'s menu did not open";
        const Spot at = inWindow(height, padMenu(pad));
        ASSERT_TRUE(clickAt(window, Spot{at.x, at.y + item}));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!namelessWindow().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(namelessWindow().empty()) << "pad " << pad << "'s menu stayed open";
    }
    ASSERT_TRUE(clickAt(window, inWindow(height, kActivate)));
    ASSERT_TRUE(mouse(window, "mousemove 1279 1023"));
    Platform::Image assigned;
    ASSERT_TRUE(waitForShot(window, assigned, [&](const Platform::Image& s) { return !samePixels(page(s), page(pads)); }))
        << "the wheel changed no pad";
    EXPECT_EQ(QuivraTesting::compareWithReference(page(assigned), QUIVRA_APP_TEST_DATA, "playorder-pads-assigned"), "")
        << keep("assigned", assigned);

    const auto written = fs::last_write_time(projectFile());
    ASSERT_TRUE(keyTo(window, "ctrl+s"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::last_write_time(projectFile()) == written && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(fs::last_write_time(projectFile()), written) << "Ctrl+S wrote no project";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    ASSERT_EQ(waitForExit(), 0) << "the saved project asks nothing at quit";

    // The next start opens the project again: page 5 as it was saved.
    start();
    window = findWindow(projectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image again;
    ASSERT_TRUE(settledShot(window, again)) << "the window never settled";
    EXPECT_TRUE(samePixels(page(again), page(assigned))) << keep("reopened", again);
    EXPECT_EQ(QuivraTesting::compareWithReference(page(again), QUIVRA_APP_TEST_DATA, "playorder-pads-assigned"), "")
        << keep("reopened", again);
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace PlayOrderPadsProgramTest
