// The program on the X server: a click on the project window's "Arranger"
// switch shows the arranger track's row in the global track strip, its
// control row at the left with the track's name, play order's switch, the
// chain steps, the editor's switch and the chain and item menus. The row is
// compared with its reviewed picture.

#include "frame/tests/gui/x11/programondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace ArrangerRowTest
{

struct Spot
{
    int x;
    int y;
};
// The middle of the "Arranger" switch of the window's top row, under the
// menu bar.
constexpr Spot kArrangerSwitch{931, 39};
// The row's height in the program's skin ("playorderTrackHeight").
constexpr int kRowHeight = 30;

struct Box
{
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

class ArrangerRowOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    ArrangerRowOnX11() : ProgramOnDisplay("arrangerrow") {}

    // The window settled, and when `unlike` is given changed from it.
    bool settledShot(const std::string& window, Platform::Image& out, const Platform::Image* unlike = nullptr)
    {
        return ProgramOnDisplay::settledShot(
            window, out, [&](const Platform::Image& shot) { return !unlike || !samePixels(shot, *unlike); });
    }

    static Box differences(const Platform::Image& a, const Platform::Image& b)
    {
        Box box{a.getWidth(), a.getHeight(), -1, -1};
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixel(x, y) != b.getPixel(x, y))
                {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    }
};

TEST_F(ArrangerRowOnX11, TheArrangerSwitchShowsTheArrangerTracksRowWithItsControls)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image before;
    ASSERT_TRUE(settledShot(window, before)) << "the window never settled";
    ASSERT_TRUE(clickAt(window, kArrangerSwitch));
    Platform::Image after;
    const bool shown = settledShot(window, after, &before);
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    // Beside the test's log, for a look when something fails.
    auto keepShots = [&]
    {
        const std::string beforeFile = QuivraTesting::testPicturePath("arrangerrow.before.png");
        const std::string afterFile = QuivraTesting::testPicturePath("arrangerrow.after.png");
        QuivraTesting::writePng(beforeFile, before);
        QuivraTesting::writePng(afterFile, after);
        return "the window's shots: " + beforeFile + ", " + afterFile;
    };
    ASSERT_TRUE(shown) << "the click changed nothing; " << keepShots();

    // The switch itself turns on; the row comes in under the top row, from
    // the header column at the left on.
    const Box changed = differences(before, after);
    ASSERT_FALSE(changed.empty());
    EXPECT_LT(changed.left, 200) << "the control row at the left";
    EXPECT_GE(changed.bottom, kArrangerSwitch.y + 12 + kRowHeight - 2) << "a whole row below the top row";
    int rowTop = -1;
    for (int y = kArrangerSwitch.y + 12; y < after.getHeight() && rowTop < 0; ++y)
        for (int x = 0; x < 200; ++x)
            if (before.getPixel(x, y) != after.getPixel(x, y))
            {
                rowTop = y;
                break;
            }
    ASSERT_GE(rowTop, 0) << keepShots();
    const Platform::Image row = cropShot(after, 0, rowTop, 640, kRowHeight);
    const std::string compared =
        QuivraTesting::compareWithReference(row, QUIVRA_APP_TEST_DATA, "arranger-row");
    EXPECT_EQ(compared, "") << (compared.empty() ? "" : keepShots());
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace ArrangerRowTest
