// An insert slot's routing in the running program, under openbox: the
// channel settings window of an audio track (the strip's "e" on the Mixer
// page) shows a small patcher view at the end of each insert row. Once the
// program's gain is chosen for the first slot (a click on the slot's
// number, then the plug-in in its pop-up), that row's view shows the
// slot's pins where the empty second row's shows none, and a double click
// on it opens the slot's routing editor, which holds its controls and
// closes with Return. Edit > Undo then takes the gain out of the slot and
// Redo puts it back.
#include "tessel/tests/app/projectwindow/windowfit.h"

#include "platform/imageio/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace SlotRoutingProgramTest
{

using QuivraTesting::runWithDisplay;
using WindowFitTesting::RecordLine;

constexpr const char* kProject = "Untitled";
// With one audio track the strip's "e" on the Mixer page, in the project
// window.
constexpr int kEditSettingX = 102;
constexpr int kEditSettingY = 839;
constexpr const char* kSettingsTitle = "QEB Audio Channel Settings - Audio 01";
// The settings page's insert rows start at (8, 122), one every 18 pixels;
// each row's patcher view is its last 40 x 16 pixels.
constexpr int kRowLeft = 8;
constexpr int kFirstRowTop = 122;
constexpr int kRowPitch = 18;
constexpr int kRoutingLeft = 184;
constexpr int kRoutingWidth = 40;
constexpr int kRoutingHeight = 16;
constexpr const char* kEditorTitle = "Routing Editor Slot 1 - Audio 01: Ins. 1";

class SlotRoutingUnderOpenbox : public WindowFitTesting::UnderOpenbox<QuivraTesting::ProgramOnDisplay>
{
protected:
    SlotRoutingUnderOpenbox() : UnderOpenbox("slotroutingprogram") {}

    // The last place of the topmost control of that class the window laid
    // out; false when none.
    bool topmost(const std::string& title, const std::string& what, WindowFitTesting::Box& out)
    {
        bool found = false;
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath()))
            if (line.kind == "view" && line.window == title && line.what == what &&
                (!found || line.box.top <= out.top))
            {
                out = line.box;
                found = true;
            }
        return found;
    }
    // The pop-up that shows `entry` (an enabled item the record holds),
    // clicked there: a submenu opens, an entry is chosen.
    ::testing::AssertionResult chooseInPopup(const std::string& entry)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            RecordLine item;
            if (lastItem(entry, item))
            {
                std::string popup;
                if (item.window.empty())
                {
                    const std::vector<std::string> nameless = namelessWindows();
                    if (!nameless.empty()) popup = nameless.back();
                }
                else if (std::string found;
                         runWithDisplay(display(),
                                        "xdotool search --onlyvisible --name '^" + item.window + "$'",
                                        &found) == 0 &&
                         !found.empty())
                    popup = found.substr(0, found.find('\n'));
                if (!popup.empty() &&
                    WindowFitTesting::clickInWindow(display(), popup, item.box.centreX(), item.box.centreY()))
                    return ::testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        auto failure = ::testing::AssertionFailure() << "no pop-up shows \"" << entry << "\"; its entries:";
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath()))
            if (line.kind == "item")
                failure << "\n  " << line.window << ": " << line.what << " " << line.text;
        return failure;
    }
    // The last enabled item of that text in any menu.
    bool lastItem(const std::string& text, RecordLine& out)
    {
        bool found = false;
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath()))
            if (line.kind == "item" && line.text == text && line.what == "enabled")
            {
                out = line;
                found = true;
            }
        return found;
    }
    // A row's patcher view cut from a picture of the settings window.
    static Platform::Image routingOf(const Platform::Image& shot, int row)
    {
        return cropShot(shot, kRowLeft + kRoutingLeft, kFirstRowTop + row * kRowPitch, kRoutingWidth,
                        kRoutingHeight);
    }
};

TEST_F(SlotRoutingUnderOpenbox, TheFirstInsertsPatcherViewShowsItsPinsAndItsDoubleClickOpensTheRoutingEditor)
{
    start();
    const std::string project = findWindow(kProject);
    ASSERT_FALSE(project.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(keyTo(project, "ctrl+plus"));
    const std::string dialog = findWindow("Add Track");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(addTrackPresetsShown(dialog));
    ASSERT_TRUE(keyTo(dialog, "Return"));
    ASSERT_TRUE(waitUntilGone("Add Track"));
    ASSERT_TRUE(keyTo(project, "1")) << "the mixer page";
    Platform::Image page;
    ASSERT_TRUE(settledShot(project, page));
    ASSERT_TRUE(WindowFitTesting::clickInWindow(display(), project, kEditSettingX, kEditSettingY));
    const std::string settings = findWindow(kSettingsTitle);
    ASSERT_FALSE(settings.empty()) << "the strip's \"e\" opened no settings window";
    Platform::Image before;
    ASSERT_TRUE(settledShot(settings, before));
    // Both rows empty: their patcher views look alike.
    EXPECT_TRUE(samePixels(routingOf(before, 0), routingOf(before, 1)));

    // The first slot's number pops up the plug-ins; the gain is chosen.
    WindowFitTesting::Box number;
    ASSERT_TRUE(topmost(kSettingsTitle, "QebFxTypeMenu", number))
        << "the settings window shows no insert row";
    ASSERT_TRUE(WindowFitTesting::clickInWindow(display(), settings, number.centreX(), number.centreY()));
    ASSERT_TRUE(chooseInPopup("Quivra Gain"));
    Platform::Image loaded;
    ASSERT_TRUE(settledShot(settings, loaded,
                            [&](const Platform::Image& shot)
                            { return !samePixels(routingOf(shot, 0), routingOf(shot, 1)); }))
        << "the first row's patcher view shows no pins";

    // A double click on it opens the slot's routing editor.
    struct Spot
    {
        int x, y;
    };
    ASSERT_TRUE(clickAt(
        settings, Spot{kRowLeft + kRoutingLeft + kRoutingWidth / 2, kFirstRowTop + kRoutingHeight / 2}, 2));
    const std::string editor = findWindow(kEditorTitle);
    ASSERT_FALSE(editor.empty()) << "the double click opened no routing editor";
    RecordLine size;
    ASSERT_TRUE(waitForLine("window", kEditorTitle, "", size));
    Platform::Image shown;
    ASSERT_TRUE(settledShot(editor, shown));
    EXPECT_TRUE(WindowFitTesting::holdsItsControls(display(), editor, kEditorTitle, recordPath(), 0));
    ASSERT_TRUE(keyTo(editor, "Return"));
    EXPECT_TRUE(waitUntilGone(kEditorTitle));

    // The choice of the gain is one step of Edit > Undo: Ctrl+Z in the
    // project window empties the slot again, whose patcher view then looks
    // like the empty row's; Ctrl+Shift+Z loads the gain back.
    ASSERT_TRUE(keyTo(project, "ctrl+z"));
    Platform::Image undone;
    EXPECT_TRUE(settledShot(settings, undone,
                            [&](const Platform::Image& shot)
                            { return samePixels(routingOf(shot, 0), routingOf(shot, 1)); }))
        << "the undo left the gain in the first slot";
    ASSERT_TRUE(keyTo(project, "ctrl+shift+z"));
    Platform::Image redone;
    EXPECT_TRUE(settledShot(settings, redone,
                            [&](const Platform::Image& shot)
                            { return !samePixels(routingOf(shot, 0), routingOf(shot, 1)); }))
        << "the redo did not load the gain again";
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace SlotRoutingProgramTest
