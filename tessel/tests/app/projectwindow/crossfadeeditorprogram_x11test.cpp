// The crossfade editor in the program: a double click on the crossfade of a
// project's two events opens it named after both events' clips, showing both
// events with their waveforms and squares as the reviewed picture does; a
// drag of the left event's splice square changes the crossfade in one step,
// which one undo takes back whole.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace CrossfadeEditorProgramTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kProjectName = "Crossfade Editor";
// The clip is tone.wav: both events are named after it.
constexpr const char* kEditorTitle = "Crossfade: tone -> tone";
// The editor's event view: the window's lowest 120 rows.
constexpr int32_t kEventViewHeight = 120;
constexpr uint32_t kWaveInEvent = 0xFF99C1FF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

struct Square
{
    int32_t left, top;
};

class CrossfadeEditorOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    CrossfadeEditorOnX11() : CrossfadeProjectOnDisplay("crossfadeeditorprogram", kProjectName) {}

    // The program on the project, with the editor opened by a double click
    // in the overlap; the editor's window, empty when none opened.
    std::string openEditor(std::string& projectWindow)
    {
        if (!writeProject(true) || !rememberProject()) return "";
        start();
        projectWindow = findWindow(kProjectName);
        Area events;
        if (projectWindow.empty() || !eventArea(projectWindow, events)) return "";
        struct
        {
            int x, y;
        } overlap{(events.left + events.right) / 2, (events.top + events.bottom) / 2};
        if (!clickAt(projectWindow, overlap, 2)) return "";
        return findWindow(kEditorTitle);
    }

    // The editor's picture once it has settled, in front and active, with
    // the pointer off it (a pointer over a control lights it up).
    Platform::Image editorShot(const std::string& editor)
    {
        runWithDisplay(display(), "xdotool windowactivate --sync " + editor + " mousemove 1279 1023");
        Platform::Image shot, again;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (!QuivraTesting::grabWindow(display(), std::stoul(editor), again)) continue;
            if (shot.getWidth() > 0 && sameImage(shot, again)) return shot;
            shot = again;
        }
        return Platform::Image();
    }

    // The handle squares of the event view: 8 x 8 pixels framed in black with
    // a white inside.
    static std::vector<Square> squaresIn(const Platform::Image& shot)
    {
        std::vector<Square> found;
        const int32_t top = shot.getHeight() - kEventViewHeight;
        for (int32_t y = std::max(0, top); y + 8 <= shot.getHeight(); ++y)
            for (int32_t x = 0; x + 8 <= shot.getWidth(); ++x)
            {
                bool square = true;
                for (int32_t dy = 0; square && dy < 8; ++dy)
                    for (int32_t dx = 0; square && dx < 8; ++dx)
                    {
                        const bool edge = dx == 0 || dy == 0 || dx == 7 || dy == 7;
                        square = shot.getPixel(x + dx, y + dy) == (edge ? kBlack : kWhite);
                    }
                if (square) found.push_back({x, y});
            }
        return found;
    }

    static int countOf(const Platform::Image& shot, int32_t fromRow, int32_t toRow, uint32_t colour)
    {
        int count = 0;
        for (int32_t y = std::max(0, fromRow); y < std::min(toRow, shot.getHeight()); ++y)
            for (int32_t x = 0; x < shot.getWidth(); ++x)
                count += shot.getPixel(x, y) == colour ? 1 : 0;
        return count;
    }

    void quitUnsaved(const std::string& projectWindow)
    {
        ASSERT_TRUE(keyTo(projectWindow, "ctrl+q"));
        // A changed project asks whether to save: the test leaves it unsaved.
        EXPECT_EQ(waitForExitClosingAlert(), 0) << QuivraTesting::readFile(errorPath());
    }
};

TEST_F(CrossfadeEditorOnX11, ADoubleClickShowsBothEventsWithTheirSquaresAsTheReviewedPicture)
{
    std::string window;
    const std::string editor = openEditor(window);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_FALSE(editor.empty()) << "no window \"" << kEditorTitle << "\" opened";

    const Platform::Image shot = editorShot(editor);
    ASSERT_GT(shot.getWidth(), 0) << "the editor never settled";
    const int32_t viewTop = shot.getHeight() - kEventViewHeight;
    const int32_t middle = viewTop + kEventViewHeight / 2;
    // Zoomed to the crossfade, both events show their waveforms in their own
    // halves, with the six squares of their fades and edges.
    EXPECT_GT(countOf(shot, viewTop, middle, kWaveInEvent), 1000) << "the left event's waveform";
    EXPECT_GT(countOf(shot, middle, shot.getHeight(), kWaveInEvent), 1000) << "the right event's waveform";
    EXPECT_EQ(squaresIn(shot).size(), 6u);
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "crossfade-editor-program"),
              "");

    quitUnsaved(window);
}

TEST_F(CrossfadeEditorOnX11, DraggingTheSpliceSquareIsOneStepThatOneUndoTakesBack)
{
    std::string window;
    const std::string editor = openEditor(window);
    ASSERT_FALSE(editor.empty()) << QuivraTesting::readFile(errorPath());
    const Platform::Image opened = editorShot(editor);
    ASSERT_GT(opened.getWidth(), 0);
    // The left event's splice square rests on the bottom edge of the upper
    // half.
    const int32_t middle = opened.getHeight() - kEventViewHeight / 2;
    const Square* splice = nullptr;
    const std::vector<Square> squares = squaresIn(opened);
    for (const Square& square : squares)
        if (square.top + 8 == middle || square.top + 8 == middle - 1) splice = &square;
    ASSERT_NE(splice, nullptr) << "no square on the upper half's bottom edge";

    int left = 0, top = 0;
    ASSERT_TRUE(origin(editor, left, top));
    const int x = left + splice->left + 4, y = top + splice->top + 4;
    const std::string& d = display();
    auto dragBy = [&](int dx)
    {
        bool sent = QuivraTesting::fakeMotion(d, x, y) && QuivraTesting::fakeButton(d, 1, true);
        for (int step = 1; sent && step <= 4; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            sent = QuivraTesting::fakeMotion(d, x + dx * step / 4, y);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return QuivraTesting::fakeButton(d, 1, false) && sent;
    };
    // A press without a move records nothing; the look after it (the view
    // has the focus) is the reference.
    ASSERT_TRUE(dragBy(0));
    const Platform::Image before = editorShot(editor);
    ASSERT_TRUE(dragBy(20));
    const Platform::Image dragged = editorShot(editor);
    EXPECT_FALSE(sameImage(dragged, before)) << "the drag changed nothing";

    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_TRUE(sameImage(editorShot(editor), before)) << "one undo did not take the drag back";
    ASSERT_TRUE(keyTo(window, "shift+ctrl+z"));
    EXPECT_TRUE(sameImage(editorShot(editor), dragged)) << "redo did not drag again";

    quitUnsaved(window);
}

} // namespace CrossfadeEditorProgramTest
