// The track picture editor in the program's inspector page on an X server of
// its own, on a project the test writes (one audio track showing a magnified,
// turned picture of the user's library), opened as the last project of the
// settings: the editor the window shows is the headless reference; a drag in
// the section editor pans the picture as the turn asks; Shift and Control
// clicks on the library's thumbnails choose what "Delete" moves to the trash.

#include "frame/tests/gui/x11/programondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/ptrackicondata.h"
#include "tessel/tests/app/projectwindow/pictureeditorstate.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using QuivraTesting::runWithDisplay;

// A point of the track's header row with no control under it: a click there
// selects the track. The list starts at 112; the row is 36 high.
constexpr int kHeaderX = 130;
constexpr int kHeaderY = 112 + 28;

// Within the picture editor's template.
constexpr int kSizerLeft = 8, kSizerTop = 22, kSizerSize = 186;
constexpr int kMyPicturesX = 202 + 45, kMyPicturesY = 84 + 9;
constexpr int kDeleteX = 296 + 32, kDeleteY = 84 + 9;
constexpr int kBrowserLeft = 202, kBrowserTop = 106, kBrowserWidth = 310, kBrowserHeight = 104;

// Solid pictures of the library beside the shown one; their thumbnails are
// the pictures themselves (the program's skin has no thumbnail frame), so a
// cell shows the colour.
struct LibraryPicture
{
    const char* name;
    uint32 colour;
};
constexpr LibraryPicture kLibrary[] = {
    {"Amber.png", 0xF0A000}, {"Blue.png", 0x0040F0}, {"Cyan.png", 0x00E0E0}};

struct Spot
{
    int x, y;
};

class PictureEditorOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    PictureEditorOnX11() : ProgramOnDisplay("pictureeditor") {}

    std::string projectFolder() const { return temp.at("Pictures"); }
    std::string projectFile() const { return projectFolder() + "/Pictures.veltraxon-project"; }
    // The program's content folder in its data folder, where the library is
    // until the user chooses another.
    std::string libraryFolder() const { return temp.at("data/Quivra Content/Track Pictures"); }

    // One audio track showing the editor state's picture, written as the
    // program writes projects, in a child process.
    ::testing::AssertionResult writeProject()
    {
        fs::create_directories(projectFolder());
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
            auto* document = new PArrangement(folder);
            folder->releaseRef();
            MRoot* root = document->getRoot();
            bool written = false;
            if (root && root->getChildNode())
            {
                auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Lead");
                MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
                const bool inserted = accessor && accessor->insert(track);
                if (accessor) accessor->release();
                if (!inserted) track->releaseRef();
                // The settings written last: this process has no library, and a
                // picture controller made on the way found none.
                auto* data = new PTrackIconData;
                PictureEditorState::apply(*data);
                if (inserted) track->IDList::setObject(PTrackIconData::kAttributeId, data, 1);
                written = inserted &&
                          PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
            }
            document->releaseRef();
            _exit(written ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the project was not written";
        return ::testing::AssertionSuccess();
    }
    bool rememberProject()
    {
        return QuivraTesting::writeFile(
            temp.at("config/Quivra 2") + "/Defaults.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" type=\"obj\">"
            "<obj class=\"FDefaults\" ID=\"1\"><string name=\"Group\" value=\"Application\"/><member "
            "name=\"Values\"><obj class=\"FNPath\" name=\"LastPath\" ID=\"2\">"
            "<string name=\"Name\" value=\"Pictures.veltraxon-project\" wide=\"true\"/>"
            "<string name=\"Path\" value=\"" +
                projectFolder() +
                "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
                "<int name=\"Was Running\" value=\"1\"/><int name=\"Show Tips\" value=\"0\"/>"
                "</member></obj></list></Defaults>");
    }
    bool writeLibrary()
    {
        if (!PictureEditorState::writePicture(libraryFolder() + "/" + PictureEditorState::kPictureName))
            return false;
        for (const LibraryPicture& picture : kLibrary)
        {
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%06X", picture.colour);
            const std::string path = libraryFolder() + "/" + picture.name;
            if (runWithDisplay(display(), "convert -size 40x40 xc:'" + std::string(colour) +
                                              "' 'PNG32:" + path + "'") != 0 ||
                !fs::is_regular_file(path))
                return false;
        }
        return true;
    }
    bool grab(const std::string& window, Platform::Image& shot)
    {
        return QuivraTesting::grabWindow(display(), std::stoul(window), shot);
    }
    // Where the picture (opaque) lies in the shot, searched top to bottom.
    static bool find(const Platform::Image& shot, const Platform::Image& picture, Spot& at)
    {
        const int32 w = picture.getWidth(), h = picture.getHeight();
        const auto sameAt = [&](int32 x, int32 y, int32 column, int32 row)
        { return ((shot.getPixel(x + column, y + row) ^ picture.getPixel(column, row)) & 0xFFFFFF) == 0; };
        for (int32 y = 0; y + h <= shot.getHeight(); ++y)
            for (int32 x = 0; x + w <= shot.getWidth(); ++x)
            {
                // A few telling pixels (inside the picture) first.
                bool same = sameAt(x, y, kSizerLeft + 10, kSizerTop + 10) &&
                            sameAt(x, y, kSizerLeft + kSizerSize - 10, kSizerTop + kSizerSize - 10);
                for (int32 row = 0; same && row < h; ++row)
                    for (int32 column = 0; same && column < w; ++column)
                        same = PictureEditorState::inSlider(column, row) ||
                               ((shot.getPixel(x + column, y + row) ^ picture.getPixel(column, row)) &
                                0xFFFFFF) == 0;
                if (same)
                {
                    at = {x, y};
                    return true;
                }
            }
        return false;
    }
    // The centre of the pixels of one colour within a part of the shot.
    static bool centreOf(const Platform::Image& shot, int left, int top, int width, int height, uint32 colour,
                         Spot& at)
    {
        long sumX = 0, sumY = 0, count = 0;
        for (int y = top; y < top + height && y < shot.getHeight(); ++y)
            for (int x = left; x < left + width && x < shot.getWidth(); ++x)
                if ((shot.getPixel(x, y) & 0xFFFFFF) == colour)
                {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
        if (count < 100) return false;
        at = {int(sumX / count), int(sumY / count)};
        return true;
    }
    bool pointerOff() { return runWithDisplay(display(), "xdotool mousemove 1279 1023") == 0; }
    // xdotool steps with the window's top left added to every "@x,y".
    bool xdotool(const std::string& window, const std::string& steps)
    {
        return runWithDisplay(display(), "xdotool windowfocus --sync " + window + " " + steps) == 0;
    }
    std::string at(const std::string& window, int x, int y)
    {
        int left = 0, top = 0;
        origin(window, left, top);
        return std::to_string(left + x) + " " + std::to_string(top + y);
    }
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    std::string save(const std::string& window)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return {};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            if (const ino_t now = projectInode(); now != 0 && now != before) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return QuivraTesting::readFile(projectFile());
    }
    template <class Check>
    bool waitFor(Check check, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return check();
    }
};

TEST_F(PictureEditorOnX11, TheInspectorsEditorIsTheHeadlessOneAndPansAndDeletesAsClicked)
{
    ASSERT_TRUE(writeLibrary()) << "imagemagick (./dev deps installs it)";
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    Platform::Image reference;
    ASSERT_TRUE(QuivraTesting::readPng(std::string(QUIVRA_APP_TEST_DATA) + "/picture-editor.png", reference))
        << "the headless test writes it";
    start();
    const std::string window = findWindow("Pictures");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    // The track selected, the inspector page chosen (key 2).
    ASSERT_TRUE(clickAt(window, Spot{kHeaderX, kHeaderY}));
    ASSERT_TRUE(keyTo(window, "2"));
    ASSERT_TRUE(pointerOff());
    Spot editor{};
    Platform::Image shot;
    const std::string windowFile = QuivraTesting::testPicturePath("pictureeditor-window.actual.png");
    EXPECT_TRUE(waitFor([&] { return grab(window, shot) && find(shot, reference, editor); }, 15))
        << "the window shows the picture editor as the headless test draws it (the window's picture: "
        << windowFile << ")";
    if (HasFailure()) QuivraTesting::writePng(windowFile, shot);
    ASSERT_FALSE(HasFailure());
    {
        // The editor's part of the window, as the headless test compares it.
        Platform::Image part;
        part.allocate(reference.getWidth(), reference.getHeight());
        for (int32 y = 0; y < part.getHeight(); ++y)
            for (int32 x = 0; x < part.getWidth(); ++x)
                part.setPixel(x, y, shot.getPixel(editor.x + x, editor.y + y) | 0xFF000000);
        PictureEditorState::maskSliders(part);
        EXPECT_EQ(QuivraTesting::compareWithReference(part, QUIVRA_APP_TEST_DATA, "picture-editor"), "");
    }

    // A drag in the section editor: with the picture magnified the centre
    // follows the mouse through the quarter turn.
    const Spot press{editor.x + kSizerLeft + 100, editor.y + kSizerTop + 100};
    const Spot release{press.x - 40, press.y - 20};
    ASSERT_TRUE(xdotool(window, "mousemove --sync " + at(window, press.x, press.y) +
                                    " sleep 0.3 mousedown 1 sleep 0.2 mousemove " +
                                    at(window, press.x - 20, press.y - 10) + " sleep 0.2 mousemove " +
                                    at(window, release.x, release.y) + " sleep 0.4 mouseup 1"));
    // The section of 372 x 372 at magnify 40: floor(372 x 0.68) = 252 source
    // pixels over the editor's 186.
    const double scale =
        std::floor(double(PictureEditorState::kPictureSize * float(1.08 - 40 / 100.0))) / 186.0;
    const int centreX = int(std::floor((release.y - press.y) * scale + PictureEditorState::kCentreX));
    const int centreY = int(std::floor((press.x - release.x) * scale + PictureEditorState::kCentreY));
    std::string project = save(window);
    EXPECT_NE(project.find("\"imageCenterXCoordData\" value=\"" + std::to_string(centreX) + "\""),
              std::string::npos)
        << "x " << centreX;
    EXPECT_NE(project.find("\"imageCenterYCoordData\" value=\"" + std::to_string(centreY) + "\""),
              std::string::npos)
        << "y " << centreY;

    // The user's pictures: a click on the first, Shift on the second makes
    // both, Control on the first takes it out again; "Delete" trashes the
    // second only.
    ASSERT_TRUE(clickAt(window, Spot{editor.x + kMyPicturesX, editor.y + kMyPicturesY}));
    ASSERT_TRUE(pointerOff());
    Spot first{}, second{};
    EXPECT_TRUE(waitFor(
        [&]
        {
            return grab(window, shot) &&
                   centreOf(shot, editor.x + kBrowserLeft, editor.y + kBrowserTop, kBrowserWidth,
                            kBrowserHeight, kLibrary[0].colour, first) &&
                   centreOf(shot, editor.x + kBrowserLeft, editor.y + kBrowserTop, kBrowserWidth,
                            kBrowserHeight, kLibrary[1].colour, second);
        }))
        << "the browser shows the user's pictures";
    if (HasFailure())
    {
        // Where the reference comparisons leave theirs.
        const std::string browserFile = QuivraTesting::testPicturePath("pictureeditor-browser.actual.png");
        QuivraTesting::writePng(browserFile, shot);
        FAIL() << "the window's picture: " << browserFile;
    }
    ASSERT_TRUE(xdotool(window, "mousemove --sync " + at(window, first.x, first.y) + " click 1 sleep 0.3"));
    ASSERT_TRUE(xdotool(window, "mousemove --sync " + at(window, second.x, second.y) +
                                    " keydown shift click 1 keyup shift sleep 0.3"));
    ASSERT_TRUE(xdotool(window, "mousemove --sync " + at(window, first.x, first.y) +
                                    " keydown ctrl click 1 keyup ctrl sleep 0.3"));
    ASSERT_TRUE(clickAt(window, Spot{editor.x + kDeleteX, editor.y + kDeleteY}));
    const std::string alert = findNamelessWindow();
    ASSERT_FALSE(alert.empty()) << "the question before deleting";
    ASSERT_TRUE(keyTo(alert, "Return"));
    const std::string blue = libraryFolder() + "/" + kLibrary[1].name;
    EXPECT_TRUE(waitFor([&] { return !fs::exists(blue); })) << "the Shift-chosen picture left the library";
    EXPECT_TRUE(fs::exists(libraryFolder() + "/" + kLibrary[0].name)) << "Control took the first one out";
    EXPECT_TRUE(fs::exists(libraryFolder() + "/" + kLibrary[2].name));
    EXPECT_TRUE(fs::exists(temp.at("data/Trash/files/") + kLibrary[1].name)) << "moved to the trash";

    project = save(window);
    EXPECT_NE(project.find(std::string("value=\"") + kLibrary[0].name + "\""), std::string::npos)
        << "the first click chose its picture for the track";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace
