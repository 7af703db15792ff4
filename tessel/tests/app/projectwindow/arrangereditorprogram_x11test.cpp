// The program on a project whose arranger track holds the ranges A, B and C
// and an empty chain, as a user meets the arranger: the "Arranger" switch
// shows the track's row, its "e" opens "Arranger Editor", two range rows
// dragged onto the chain list become the chain, and while the transport
// plays a click on the second item's marker plays from there: the marker,
// the counter and the song time follow it. The editor's lists are compared
// with their reviewed pictures.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "app/project/pprojectfile.h"
#include "base/containers/cmlinkedlist.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace ArrangerEditorProgramTest
{

namespace fs = std::filesystem;
using CrossfadeProjectTesting::CrossfadeProjectOnDisplay;
using QuivraTesting::runWithDisplay;

struct Spot
{
    int x;
    int y;
};
// The middle of the "Arranger" switch of the window's top row.
constexpr Spot kArrangerSwitch{931, 39};
// The row's "e" ("editSetting") in the track's control row, from the row's top.
constexpr Spot kEditSwitchInRow{185, 8};
// The editor's lists where the skin puts them ("PlayOrderTrackSettings",
// 640 by 360), each under a header of one row of 16 pixels: the chain list
// grows with the window, the range list keeps its width at the right.
constexpr Spot kChainList{8, 34};
constexpr int kTemplateWidth = 640;
constexpr int kTemplateHeight = 360;
constexpr int kRangeListRightMargin = kTemplateWidth - 396;
constexpr int kChainListRightMargin = kTemplateWidth - 388;
constexpr int kListBottomMargin = kTemplateHeight - 352;
constexpr int kListRow = 16;

class ArrangerEditorOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    ArrangerEditorOnX11() : CrossfadeProjectOnDisplay("arrangereditor", "Arranged") {}

    // Ranges long enough that a picture taken while one plays holds still.
    ::testing::AssertionResult writeArrangedProject()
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
                const struct
                {
                    const char16* name;
                    double start;
                } ranges[] = {{u"A", 0.0}, {u"B", 120.0}, {u"C", 240.0}};
                for (const auto& made : ranges)
                {
                    auto* range = new MPlayRangeEvent;
                    range->setName(made.name);
                    range->setStart(made.start);
                    range->setLength(100.0);
                    if (!CrossfadeProjectTesting::insertInto(track->getChildNode(), range))
                        return ::testing::AssertionFailure() << "a range did not go into the track";
                }
                const bool written =
                    PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
                document->releaseRef();
                if (!written) return ::testing::AssertionFailure() << "the project was not written";
                return ::testing::AssertionSuccess();
            });
    }

    // The first row below the top row that the arranger switch changed.
    static int rowTop(const Platform::Image& before, const Platform::Image& after)
    {
        for (int y = kArrangerSwitch.y + 12; y < after.getHeight(); ++y)
            for (int x = 0; x < 200; ++x)
                if (before.getPixel(x, y) != after.getPixel(x, y)) return y;
        return -1;
    }

    // Press, motion in ten steps, release: a drag the lists take as one.
    bool drag(const std::string& window, Spot from, Spot to)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        std::string command = "xdotool mousemove --sync " + std::to_string(left + from.x) + " " +
                              std::to_string(top + from.y) + " mousedown 1 sleep 0.3";
        for (int step = 1; step <= 10; ++step)
            command += " mousemove --sync " + std::to_string(left + from.x + (to.x - from.x) * step / 10) +
                       " " + std::to_string(top + from.y + (to.y - from.y) * step / 10) + " sleep 0.04";
        command += " sleep 0.3 mouseup 1 mousemove 1279 1023";
        return runWithDisplay(display(), command) == 0;
    }

    static Platform::Image chainPicture(const Platform::Image& editorShot)
    {
        return cropShot(editorShot, kChainList.x, kChainList.y,
                        editorShot.getWidth() - kChainListRightMargin - kChainList.x,
                        editorShot.getHeight() - kListBottomMargin - kChainList.y);
    }
    // The middle of a row's name cell (`left` the list's left edge).
    static Spot nameCell(int left, int row)
    {
        return Spot{left + 45, kChainList.y + kListRow * (row + 1) + kListRow / 2};
    }
};

TEST_F(ArrangerEditorOnX11, TheRowsEditorTakesRangesIntoTheChainAndItsMarkerPlaysFromThere)
{
    ASSERT_TRUE(writeArrangedProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(projectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image before;
    ASSERT_TRUE(settledShot(window, before)) << "the window never settled";
    ASSERT_TRUE(clickAt(window, kArrangerSwitch));
    Platform::Image withRow;
    ASSERT_TRUE(
        settledShot(window, withRow, [&](const Platform::Image& shot) { return rowTop(before, shot) >= 0; }))
        << "the switch showed no row";
    const int row = rowTop(before, withRow);
    ASSERT_TRUE(clickAt(window, Spot{kEditSwitchInRow.x, row + kEditSwitchInRow.y}));
    const std::string editor = findWindow("Arranger Editor");
    ASSERT_FALSE(editor.empty()) << "\"e\" opened no editor; " << QuivraTesting::readFile(errorPath());

    // The ranges' list holds A, B and C; the chain is empty.
    Platform::Image opened;
    ASSERT_TRUE(settledShot(editor, opened));
    auto keep = [&](const char* name, const Platform::Image& shot)
    {
        const std::string file =
            QuivraTesting::testPicturePath(std::string("arrangereditor.") + name + ".png");
        QuivraTesting::writePng(file, shot);
        return "the editor's shot: " + file;
    };
    QuivraTesting::ScopeExit keepOpened(
        [&]
        {
            if (HasFailure()) keep("opened", opened);
        });
    const Platform::Image emptyChain = chainPicture(opened);

    // Range A's name, then B's, dragged below the chain's last row.
    const int rangeList = opened.getWidth() - kRangeListRightMargin;
    const Spot below = nameCell(kChainList.x, 5);
    for (int range = 0; range < 2; ++range)
    {
        Platform::Image shot;
        ASSERT_TRUE(QuivraTesting::grabWindow(display(), std::stoul(editor), shot));
        const Platform::Image chainBefore = chainPicture(shot);
        ASSERT_TRUE(drag(editor, nameCell(rangeList, range), below));
        Platform::Image dropped;
        ASSERT_TRUE(settledShot(editor, dropped,
                                [&](const Platform::Image& s)
                                { return !sameImage(chainPicture(s), chainBefore); }))
            << "the drop of range " << range << " changed no chain row; " << keep("drop", shot);
    }
    Platform::Image chained;
    ASSERT_TRUE(settledShot(editor, chained));
    EXPECT_FALSE(sameImage(chainPicture(chained), emptyChain));
    const std::string chainCompared = QuivraTesting::compareWithReference(
        chainPicture(chained), QUIVRA_APP_TEST_DATA, "arranger-program-chain");
    EXPECT_EQ(chainCompared, "") << keep("chained", chained);

    // Playing, a click on B's marker plays from B: the marker, the counter
    // and the song time move onto its row.
    ASSERT_TRUE(keyTo(window, "space"));
    ASSERT_TRUE(clickAt(editor, Spot{kChainList.x + 7, nameCell(kChainList.x, 1).y}));
    Platform::Image playing;
    ASSERT_TRUE(settledShot(editor, playing,
                            [&](const Platform::Image& s)
                            { return !sameImage(chainPicture(s), chainPicture(chained)); }))
        << "the marker click changed nothing; " << keep("playing", chained);
    const std::string playCompared = QuivraTesting::compareWithReference(
        chainPicture(playing), QUIVRA_APP_TEST_DATA, "arranger-program-playing");
    EXPECT_EQ(playCompared, "") << keep("playing", playing);

    ASSERT_TRUE(keyTo(window, "space"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace ArrangerEditorProgramTest
