// The tag editor in the running program: the "Media" page (key 3) shows a
// "Tag Editor..." button beside the filter panel, and a click on it opens
// the tag editor of the listed media's type in a window of its own, as its
// reviewed picture shows; a second click brings that window back rather
// than a second one.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// Named: the test programs compile files together.
namespace TagEditorX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// The lower zone, counted up from the window's bottom, and the button in it:
// on the filter panel's row, at the list's right edge; the row from the
// filter method's menu to the button.
constexpr int kLowerZoneRows = 320;
constexpr int kButtonLeft = 724;
constexpr int kButtonTop = 39;
constexpr int kRowLeft = 230;
constexpr int kRowWidth = 545;
constexpr const char* kTitle = "Tag Editor";

class TagEditorOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    TagEditorOnX11() : ProgramOnDisplay("tageditor") {}

    // The window at the skin's size, on a new project.
    std::string startProgram()
    {
        EXPECT_TRUE(QuivraTesting::writeFile(
            temp.at("config/Quivra 2") + "/Defaults.xml",
            std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" "
                        "type=\"obj\">") +
                ProjectWindowTesting::kUnmaximizedDefaults + "</list></Defaults>"));
        start();
        return findWindow();
    }
    int countWindows(const std::string& title)
    {
        std::string ids;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &ids) != 0)
            return 0;
        std::istringstream lines(ids);
        int count = 0;
        for (std::string id; std::getline(lines, id);)
            if (!id.empty()) ++count;
        return count;
    }
    // The button's spot in the window, from the window's size.
    bool button(const std::string& window, Spot& spot)
    {
        Platform::Image shot;
        if (!settledShot(window, shot)) return false;
        spot = Spot{kButtonLeft, shot.getHeight() - kLowerZoneRows + kButtonTop};
        return true;
    }
};

TEST_F(TagEditorOnX11, TheMediaPagesButtonOpensTheTagEditorOnce)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    ASSERT_TRUE(keyTo(window, "3"));
    Spot spot{};
    ASSERT_TRUE(button(window, spot));
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    const Platform::Image row = cropShot(shot, kRowLeft, spot.y - 12, kRowWidth, 24);
    EXPECT_EQ(QuivraTesting::compareWithReference(row, QUIVRA_APP_TEST_DATA, "tag-editor-button"), "");

    ASSERT_TRUE(clickAt(window, spot));
    const std::string editor = findWindow(kTitle);
    ASSERT_FALSE(editor.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image opened;
    ASSERT_TRUE(settledShot(editor, opened));
    EXPECT_EQ(QuivraTesting::compareWithReference(opened, QUIVRA_APP_TEST_DATA, "tag-editor-opened"), "");

    // Again from the project window: the same window, no second one.
    ASSERT_TRUE(clickAt(window, spot));
    EXPECT_EQ(findWindow(kTitle), editor);
    EXPECT_EQ(countWindows(kTitle), 1);
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace TagEditorX11Test
