// The projects dialog in the program on an X server of its own: Ctrl+O shows
// the open form with the demo projects, and a double click on one opens it in
// the project window; "Manage Projects" renames a project through its prompt
// and moves one to the trash. Both forms are compared with their pictures.
//
// The demo projects lie in the program's own folder. The test gives the
// program a folder of its own (the program linked into it, its resources
// copied, everything else beside the program linked in) and makes the demo project with the program
// itself: saved under its name, then moved into "Projects".

#include "frame/tests/gui/x11/programondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "base/streams/fmemorystream.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using QuivraTesting::runWithDisplay;

// Places in the dialogs, from their top left corner: the first row of the
// project list and the manage form's buttons.
struct DialogSpot
{
    int x;
    int y;
};
constexpr DialogSpot kFirstRow{60, 44};
constexpr DialogSpot kRenameButton{480, 46};
constexpr DialogSpot kDeleteButton{480, 72};
constexpr struct
{
    int left, top, right, bottom;
} kLocationText = {82, 8, 510, 28};
// The OK and Cancel row at the forms' bottom.
constexpr int kButtonRowHeight = 36;

class ProjectsDialogOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    ProjectsDialogOnX11() : ProgramOnDisplay("projectsdialog") {}

    std::string projects() const { return temp.at("home/Documents/Quivra Projects"); }

    // The program in a folder of the test's, so that its "Projects" folder
    // is the test's: the executable linked (a symbolic link would lead the
    // program back to its own folder), the rest of its folder by links.
    bool installProgram()
    {
        const fs::path original(QUIVRA_PROGRAM);
        // Deep enough that the skin manager's climb for "skins" folders
        // stays below the test's folder.
        const fs::path folder = temp.at("install/quivra/Contents");
        std::error_code error;
        fs::create_directories(folder, error);
        for (const fs::directory_entry& entry : fs::directory_iterator(original.parent_path(), error))
        {
            const fs::path name = entry.path().filename();
            if (name == original.filename() || name == "Projects") continue;
            // The skin is looked for in a real folder.
            if (name == "Resources")
                fs::copy(entry.path(), folder / name, fs::copy_options::recursive, error);
            else
                fs::create_symlink(entry.path(), folder / name, error);
            if (error) return false;
        }
        const fs::path program = folder / original.filename();
        if (link(original.c_str(), program.c_str()) != 0)
        {
            fs::copy_file(original, program, error);
            if (error) return false;
        }
        programPath = program.string();
        fs::create_directories(folder / "Projects", error);
        return !error;
    }
    // A project file as the program writes it, of an empty project.
    static bool writeProject(const std::string& file)
    {
        auto* document = new PArrangement(nullptr);
        FMemoryStream stream;
        const bool written = PProjectFile::writeTo(stream, *document, {});
        document->releaseRef();
        if (!written) return false;
        int64 size = 0;
        stream.tell(&size);
        std::string bytes(static_cast<size_t>(size), '\0');
        stream.rewind();
        int32 got = 0;
        stream.read(bytes.data(), static_cast<int32>(size), &got);
        fs::create_directories(fs::path(file).parent_path());
        return got == size && QuivraTesting::writeFile(file, bytes);
    }
    std::string demoFolder() const { return temp.at("install/quivra/Contents/Projects"); }

    bool typeTo(const std::string& window, const std::string& text)
    {
        return runWithDisplay(display(), "xdotool windowfocus --sync " + window + " type --delay 20 '" + text + "'") ==
               0;
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return condition();
    }
    // The window as drawn: shots until one matches the reference or 10 s
    // pass (timers and a loaded machine decide when it is drawn whole).
    // The manage form names its location by its path, which lies in the
    // test's folder: that text is painted over.
    std::string shotDiffers(const std::string& window, const std::string& reference, bool maskLocation = false)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string problem;
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot))
            {
                problem = "no picture of the window";
                continue;
            }
            if (maskLocation)
                for (int y = kLocationText.top; y < kLocationText.bottom && y < shot.getHeight(); ++y)
                    for (int x = kLocationText.left; x < kLocationText.right && x < shot.getWidth(); ++x)
                        shot.setPixel(x, y, 0xFFFFFFFF);
            // The default button pulses on its own timer, and a loaded machine
            // decides the moment of the shot: the button row comes from the
            // reference.
            Platform::Image expected;
            if (QuivraTesting::readPng(std::string(QUIVRA_APP_TEST_DATA) + "/" + reference + ".png", expected) &&
                expected.getWidth() == shot.getWidth() && expected.getHeight() == shot.getHeight())
                for (int y = std::max(0, shot.getHeight() - kButtonRowHeight); y < shot.getHeight(); ++y)
                    for (int x = 0; x < shot.getWidth(); ++x)
                        shot.setPixel(x, y, expected.getPixel(x, y));
            problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
        } while (!problem.empty() && std::chrono::steady_clock::now() < end);
        return problem;
    }
    void quit(const std::string& window)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExit(), 0);
    }
};

TEST_F(ProjectsDialogOnX11, CtrlOShowsTheOpenFormAndADoubleClickOpensADemoProject)
{
    ASSERT_TRUE(installProgram());
    ASSERT_TRUE(writeProject(demoFolder() + "/Demo Song/Demo Song.veltraxon-project"));
    start();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    ASSERT_TRUE(keyTo(window, "ctrl+o"));
    const std::string dialog = findWindow("Open Project");
    ASSERT_FALSE(dialog.empty()) << "Ctrl+O shows the open form";
    EXPECT_EQ(shotDiffers(dialog, "projectsdialog-open"), "") << "the demo projects first, with their project";

    ASSERT_TRUE(clickAt(dialog, kFirstRow, 2));
    EXPECT_TRUE(waitUntilGone("Open Project")) << "a double click confirms the form";
    // A demo project opens read-only, and says so.
    const std::string notice = findNamelessWindow();
    ASSERT_FALSE(notice.empty()) << "the demo projects' notice";
    ASSERT_TRUE(keyTo(notice, "Return"));
    window = findWindow("Demo Song");
    EXPECT_FALSE(window.empty()) << "the window shows the demo project";
    if (window.empty()) window = findWindow();
    quit(window);
    EXPECT_TRUE(fs::is_regular_file(demoFolder() + "/Demo Song/Demo Song.veltraxon-project"))
        << "a demo project is not saved over";
}

TEST_F(ProjectsDialogOnX11, ManageProjectsRenamesThroughItsPromptAndDeletesToTheTrash)
{
    fs::create_directories(projects() + "/Alpha");
    ASSERT_TRUE(QuivraTesting::writeFile(projects() + "/Alpha/Alpha.veltraxon-project", "x"));
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    ASSERT_TRUE(keyTo(window, "shift+ctrl+m"));
    const std::string dialog = findWindow("Manage Projects");
    ASSERT_FALSE(dialog.empty()) << "the manage form";
    EXPECT_EQ(shotDiffers(dialog, "projectsdialog-manage", true), "");

    // Rename: the row, the button, the prompt.
    ASSERT_TRUE(clickAt(dialog, kFirstRow));
    ASSERT_TRUE(clickAt(dialog, kRenameButton));
    const std::string prompt = findWindow("Rename Project");
    ASSERT_FALSE(prompt.empty()) << "the name prompt";
    ASSERT_TRUE(keyTo(prompt, "End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(typeTo(prompt, "Gamma"));
    ASSERT_EQ(runWithDisplay(display(), "xdotool key --clearmodifiers Return"), 0);
    EXPECT_TRUE(waitFor([&] { return fs::is_regular_file(projects() + "/Gamma/Gamma.veltraxon-project"); }))
        << "the project's folder and file take the name";
    EXPECT_FALSE(fs::exists(projects() + "/Alpha"));

    // Delete: the row, the button, the question, the notice.
    ASSERT_TRUE(clickAt(dialog, kFirstRow));
    ASSERT_TRUE(clickAt(dialog, kDeleteButton));
    const std::string question = findNamelessWindow();
    ASSERT_FALSE(question.empty()) << "Do you want to move this project to Trash?";
    ASSERT_TRUE(keyTo(question, "Return"));
    EXPECT_TRUE(waitFor([&] { return !fs::exists(projects() + "/Gamma"); }));
    EXPECT_TRUE(fs::is_regular_file(temp.at("data/Trash/files/Gamma/Gamma.veltraxon-project")))
        << "moved to the trash, not deleted";
    const std::string notice = findNamelessWindow();
    ASSERT_FALSE(notice.empty()) << "Project successully deleted.";
    ASSERT_TRUE(keyTo(notice, "Return"));
    ASSERT_TRUE(keyTo(dialog, "Return"));
    EXPECT_TRUE(waitUntilGone("Manage Projects"));
    quit(window);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace
