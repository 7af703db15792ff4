// The media browser on the project window's "Media" page in the running
// program, as a user takes it: over a content folder of short WAV files the
// test makes, the page (key 3) shows the location tree, the filter panel and
// the list as reviewed; choosing a folder in the tree lists its media, a
// typed search narrows the list, a selected file shows in the inspector and
// the preview, and dragging it into the event area inserts a new audio event,
// which the saved project holds; dragged onto the project's audio track's
// row, from the list or from another program, a file goes onto that track.
// One program start for each road: they run on every CI run.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "base/files/fnpath.h"
#include "base/strings/fstring.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace MediaPageProgramTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kProjectName = "Media Page";

struct Spot
{
    int x, y;
};
// The lower zone (its page buttons and the page), counted up from the
// window's bottom, as the screen tour cuts it.
constexpr int32_t kLowerZoneRows = 320;
// The tree's rows below "Factory Content" in the lower zone's picture.
constexpr int32_t kFactoryRowsTop = 226;
constexpr int32_t kFactoryRowsBottom = 270;
constexpr int32_t kFactoryRowsRight = 228;
constexpr int32_t kFactoryMarkTop = 210;
constexpr int32_t kFactoryMarkLeft = 54;
constexpr int32_t kFactoryMarkRight = 72;
// Up to this many pixels of a picture may differ (a caret, a glyph's
// antialiasing elsewhere) and by this much per channel.
constexpr long kTolerance = 400;
constexpr int kChannelSlack = 24;
// Where the page's parts lie in the lower zone: the tree's rows (16 pixels
// apart), the filter panel's method menu and its detail search's text, the
// list's first row, on its name.
constexpr Spot kPresetsRow{73, 121};
constexpr Spot kDrumsRow{112, 170};
constexpr Spot kFilterMethod{300, 38};
constexpr Spot kDetailSearchItem{270, 53};
constexpr Spot kSearchText{552, 62};
constexpr Spot kFirstListRow{262, 127};
// The list's first row below the category search's columns.
constexpr Spot kFolderFirstRow{262, 201};
// In window coordinates: the event area below the project's one track, at
// about 9 seconds, where a dropped file makes a track of its own.
constexpr Spot kBelowTheTrack{640, 280};
constexpr int kTrackBottom = 200;
// On the track's row, right of its events (about 9 seconds), and the row's
// top.
constexpr Spot kOnTheTrack{640, 150};
constexpr int kTrackTop = 114;

// The scan leaves "/tmp" out: the content folder lies beside the test
// program, or below the home folder's cache when the build tree itself is in
// a system folder, in a temporary folder of its own that goes with the test.
QuivraTesting::TempFolder* mediaPageContentFolder()
{
    return new QuivraTesting::TempFolder(QuivraTesting::besideProgramOutsideSystemFolders("mediapagetemp"),
                                         "mediapagecontent");
}

class MediaPageOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    MediaPageOnX11() : CrossfadeProjectOnDisplay("mediapageprogram", kProjectName) {}

    std::unique_ptr<QuivraTesting::TempFolder> content{mediaPageContentFolder()};

    // Two folders of short tones: "Drums" with three, "Keys" with one.
    ::testing::AssertionResult writeContent()
    {
        struct Clip
        {
            const char* name;
            const char* seconds;
            const char* frequency;
        };
        for (const Clip& clip : {Clip{"Drums/kick.wav", "3", "60"}, Clip{"Drums/snare.wav", "1", "200"},
                                 Clip{"Drums/hihat.wav", "1", "4000"}, Clip{"Keys/piano.wav", "1", "440"}})
        {
            const std::string wav = content->at(clip.name);
            std::filesystem::create_directories(std::filesystem::path(wav).parent_path());
            const std::string command = std::string("sox -n -r 44100 -c 1 -b 16 '") + wav + "' synth " +
                                        clip.seconds + " sine " + clip.frequency + " fade 0.01 0 0.05";
            if (std::system(command.c_str()) != 0 || !std::filesystem::is_regular_file(wav))
                return ::testing::AssertionFailure() << "sox (./dev deps installs it) made no clip: " << command;
        }
        return ::testing::AssertionSuccess();
    }
    // The content folder as the user's one, stored as the content manager
    // stores it.
    bool writeContentSettings()
    {
        const std::filesystem::path folder(content->path);
        const auto path = [&](const char* id, const char* name)
        {
            return std::string("<obj class=\"FNPath\" ") + (name ? std::string("name=\"") + name + "\" " : "") +
                   "ID=\"" + id + "\"><string name=\"Name\" value=\"" + folder.filename().string() +
                   "\" wide=\"true\"/><string name=\"Path\" value=\"" + folder.parent_path().string() +
                   "/\" wide=\"true\"/><int name=\"Type\" value=\"1\"/><int name=\"PathType\" value=\"2\"/></obj>";
        };
        return QuivraTesting::writeFile(temp.at("config/Quivra 2") + "/ContentManager.xml",
                                        "<?xml version=\"1.0\" encoding=\"utf-8\"?><ContentManager>"
                                        "<list name=\"QEB Sound User Content\" type=\"obj\">" +
                                            path("1", nullptr) + "</list>" + path("2", "Active User Content") +
                                            "</ContentManager>");
    }

    std::string drawRecordPath() const { return temp.at("drawn.txt"); }
    // Whether the program drew the text (in any of its windows), waiting as
    // long as a window may take to show.
    bool waitUntilDrawn(const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::ifstream in(drawRecordPath());
            for (std::string line; std::getline(in, line);)
                if (line.rfind("text\t", 0) == 0 && line.size() > text.size() &&
                    line.compare(line.size() - text.size() - 1, std::string::npos, "\t" + text) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The window's lower zone once two shots agree and it matches the
    // reviewed picture, shot again while it differs (the list fills on idle,
    // a loaded machine draws late); empty on a match, else the last
    // difference.
    std::string pageLooksAsReviewed(const std::string& window, const std::string& reference)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        std::string problem = reference + ": the window never settled";
        while (std::chrono::steady_clock::now() < end)
        {
            Platform::Image shot;
            if (!settledShot(window, shot)) return problem;
            Platform::Image page = cropShot(shot, 0, shot.getHeight() - kLowerZoneRows, shot.getWidth(), kLowerZoneRows);
            // The rows below "Factory Content" list the program's own folders
            // beside the build, which the scan leaves out when the build lies
            // in a system folder such as /tmp: they are not compared.
            // (Nor is "Factory Content"'s own expand mark, drawn only with them.)
            for (int32_t y = kFactoryRowsTop; y < kFactoryRowsBottom; ++y)
                for (int32_t x = 0; x < kFactoryRowsRight; ++x)
                    page.setPixel(x, y, 0xFF808080u);
            for (int32_t y = kFactoryMarkTop; y < kFactoryRowsTop; ++y)
                for (int32_t x = kFactoryMarkLeft; x < kFactoryMarkRight; ++x)
                    page.setPixel(x, y, 0xFF808080u);
            problem = QuivraTesting::compareWithReference(page, QUIVRA_APP_TEST_DATA, reference, kTolerance,
                                                          kChannelSlack);
            if (problem.empty()) return problem;
        }
        return problem;
    }
    // The window that owns the X selection a drag offers its data in ("0"
    // for none), read with python3-xlib.
    std::string dragSelectionOwner()
    {
        std::string out;
        runWithDisplay(display(),
                       "/usr/bin/python3 -c \"from Xlib import display; d = display.Display(); "
                       "o = d.get_selection_owner(d.intern_atom('XdndSelection')); print(getattr(o, 'id', o))\"",
                       &out);
        return out;
    }
    // Press on a spot and move away with the button held; once the program's
    // drag has taken the pointer (it owns the drag's selection then: motion
    // before that is not the drag's), on to the target and release.
    bool dragInto(const std::string& window, Spot from, Spot to)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        const auto at = [&](int x, int y) { return std::to_string(left + x) + " " + std::to_string(top + y); };
        const std::string before = dragSelectionOwner();
        if (runWithDisplay(display(), "xdotool mousemove --sync " + at(from.x, from.y) +
                                          " mousedown 1 sleep 0.2 mousemove --sync " + at(from.x + 30, from.y)) != 0)
            return false;
        bool started = false;
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!started && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            started = dragSelectionOwner() != before;
        }
        std::string command = "xdotool";
        for (int step = 1; step <= 10; ++step)
            command += " mousemove --sync " +
                       at(from.x + 30 + (to.x - from.x - 30) * step / 10, from.y + (to.y - from.y) * step / 10) +
                       " sleep 0.05";
        command += " sleep 0.3 mouseup 1 mousemove 1279 1023";
        return runWithDisplay(display(), command) == 0 && started;
    }
    // Whether an event's body comes to be drawn below the spot's row (the
    // project's own track ends above it), in the spot's column, waiting as
    // long as a window may take to show.
    bool eventDrawnBelow(const std::string& window, Spot spot, int fromY)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        Platform::Image shot;
        while (std::chrono::steady_clock::now() < end)
        {
            if (QuivraTesting::grabWindow(display(), std::stoul(window), shot) && spot.x < shot.getWidth())
                for (int y = fromY, run = 0; y < std::min(shot.getHeight(), spot.y + 80); ++y)
                {
                    run = (shot.getPixel(spot.x + 20, y) | 0xFF000000u) == kEventBody ? run + 1 : 0;
                    if (run >= 10) return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        QuivraTesting::writePng(QuivraTesting::testPicturePath("media-page-no-event.png"), shot);
        return false;
    }
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // The saved project's audio events, "<file> at <start in seconds>" in
    // the track's order (after "<track>: " with `withTrack`), read in a child
    // as the program reads the project.
    std::string savedEvents(bool withTrack = false)
    {
        const std::string listed = temp.at("events.txt");
        std::filesystem::remove(listed);
        const ::testing::AssertionResult read = writeInChild(
            [&]() -> ::testing::AssertionResult
            {
                PArrangement* document =
                    PProjectFile::read(FNPath::fromNative(projectFile(), FPath::kFile), nullptr);
                if (!document) return ::testing::AssertionFailure() << "the saved project does not read back";
                std::string lines;
                MAccessor* tracks = document->getRoot()->getChildNode()->createAccessor(MAccessor::kRead);
                while (MEvent* track = tracks->next())
                {
                    MDataNode* content = track->isA("MAudioTrackEvent") ? track->getChildNode() : nullptr;
                    for (int32 k = 0; content && k < content->count(); ++k)
                    {
                        MEvent* event = content->eventAt(k);
                        if (!event || !event->isA("MAudioEvent")) continue;
                        PAudioClip* clip = static_cast<MAudioEvent*>(event)->getAudioClip();
                        AudioFile* file = clip ? clip->getAudioFile() : nullptr;
                        std::string native;
                        auto* path = file ? dynamic_cast<FNPath*>(file->getPath()) : nullptr;
                        if (path) path->toNative(native);
                        char start[32];
                        std::snprintf(start, sizeof start, "%.0f", event->getStart());
                        if (withTrack)
                            lines += std::string(track->getName() ? FString(track->getName()).text8() : "?") +
                                     ": ";
                        lines += std::filesystem::path(native).filename().string() + " at " + start + "\n";
                    }
                }
                tracks->release();
                document->releaseRef();
                return QuivraTesting::writeFile(listed, lines) ? ::testing::AssertionSuccess()
                                                               : ::testing::AssertionFailure() << "no list";
            });
        return read ? QuivraTesting::readFile(listed) : std::string(read.message());
    }
    // The Media page (key 3) on the user content's "Drums" folder: a click
    // on "Presets" gives the page's tree the keys, which open "Qeb Sound"
    // below it to the content folders.
    ::testing::AssertionResult openDrums(const std::string& window)
    {
        if (!keyTo(window, "3")) return ::testing::AssertionFailure() << "key 3";
        if (!waitUntilDrawn("Qeb Sound"))
            return ::testing::AssertionFailure() << "the Media page shows no tree";
        // The page first goes to its stored location: a click before it has
        // settled is undone.
        Platform::Image shot;
        if (!settledShot(window, shot)) return ::testing::AssertionFailure() << "the window never settled";
        if (!clickAt(window, inPage(window, kPresetsRow))) return ::testing::AssertionFailure() << "Presets";
        if (!settledShot(window, shot)) return ::testing::AssertionFailure() << "the window never settled";
        if (!keyTo(window, "Down") || !keyTo(window, "Right")) return ::testing::AssertionFailure() << "keys";
        if (!waitUntilDrawn("Drums")) return ::testing::AssertionFailure() << "the user content did not open";
        if (!clickAt(window, inPage(window, kDrumsRow))) return ::testing::AssertionFailure() << "Drums";
        return ::testing::AssertionSuccess();
    }
    // Saves with Ctrl+S, quits with Ctrl+Q and answers the saved project's
    // events (savedEvents).
    std::string saveQuitAndRead(const std::string& window, bool withTrack)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return "no Ctrl+S";
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while ((projectInode() == before || projectInode() == 0) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (projectInode() == before) return "the project was not saved";
        if (!keyTo(window, "ctrl+q")) return "no Ctrl+Q";
        EXPECT_EQ(waitForExit(), 0);
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
        return savedEvents(withTrack);
    }
    // The XDND peer (another program) drops the file on the window at a
    // spot of it; what it said.
    std::string dropFromOutside(const std::string& window, Spot spot, const std::string& path)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return "no window origin";
        std::string out;
        runWithDisplay(display(),
                       "/usr/bin/python3 " QUIVRA_APP_TEST_DATA
                       "/../../../../frame/tests/gui/data/xdndpeer.py " +
                           window + " " + std::to_string(left + spot.x) + " " + std::to_string(top + spot.y) +
                           " files '" + path + "'",
                       &out);
        return out;
    }
    // A spot of the lower zone in window coordinates.
    Spot inPage(const std::string& window, Spot spot)
    {
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return Spot{-1, -1};
        return Spot{spot.x, shot.getHeight() - kLowerZoneRows + spot.y};
    }
};

TEST_F(MediaPageOnX11, TheMediaPageBrowsesTheContentFolderAndDragsAFileIntoTheProject)
{
    ASSERT_TRUE(writeContent());
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject(true));
    ASSERT_TRUE(writeContentSettings());
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    // Choosing "Drums" lists its three files, beside the filter panel.
    ASSERT_TRUE(openDrums(window));
    EXPECT_EQ(pageLooksAsReviewed(window, "media-page-folder"), "");

    // The detail search's name row: typing "kick" leaves one file.
    ASSERT_TRUE(clickAt(window, inPage(window, kFilterMethod)));
    ASSERT_TRUE(waitUntilDrawn("Detail search"))
        << "the method menu did not open";
    ASSERT_TRUE(clickAt(window, inPage(window, kDetailSearchItem)));
    ASSERT_TRUE(waitUntilDrawn("contains")) << "the detail search shows no row";
    ASSERT_TRUE(clickAt(window, inPage(window, kSearchText)));
    ASSERT_EQ(runWithDisplay(display(), "xdotool type --delay 40 kick"), 0);
    ASSERT_EQ(runWithDisplay(display(), "xdotool key --clearmodifiers Return"), 0);
    EXPECT_EQ(pageLooksAsReviewed(window, "media-page-search"), "");

    // Selecting it shows it in the inspector and the preview.
    ASSERT_TRUE(clickAt(window, inPage(window, kFirstListRow)));
    EXPECT_EQ(pageLooksAsReviewed(window, "media-page-selected"), "");

    // Dragged from the list into the event area below the track, it becomes
    // a third audio event of the project, on the kick's file.
    ASSERT_TRUE(dragInto(window, inPage(window, kFirstListRow), kBelowTheTrack))
        << "the list's drag never started";
    ASSERT_TRUE(eventDrawnBelow(window, kBelowTheTrack, kTrackBottom)) << "no event came where the file was dropped";
    const std::string events = saveQuitAndRead(window, false);
    EXPECT_EQ(events.substr(0, events.find("kick.wav")), "tone.wav at 1\ntone.wav at 2\n") << events;
    EXPECT_NE(events.find("kick.wav at "), std::string::npos) << events;
}

// Dragged onto the project's audio track's row, a file goes onto that track
// at the time under the pointer, as a third event beside the two it held; no
// track is made for it.
TEST_F(MediaPageOnX11, AFileDraggedOntoTheAudioTracksRowGoesOnThatTrack)
{
    ASSERT_TRUE(writeContent());
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject(true));
    ASSERT_TRUE(writeContentSettings());
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(openDrums(window));
    // The list as reviewed: filled, and no longer listed again.
    ASSERT_EQ(pageLooksAsReviewed(window, "media-page-folder"), "");
    // One gesture: the press selects the row and the move drags it (a click
    // first could make the press a double click, which opens the file).
    ASSERT_TRUE(dragInto(window, inPage(window, kFolderFirstRow), kOnTheTrack))
        << "the list's drag never started";
    ASSERT_TRUE(eventDrawnBelow(window, Spot{kOnTheTrack.x, kTrackBottom - 80}, kTrackTop))
        << "no event came on the row where the file was dropped";

    const std::string events = saveQuitAndRead(window, true);
    // Where the pointer let go: about 9 seconds.
    const std::regex dropped(
        "^Tone: tone\\.wav at 1\nTone: tone\\.wav at 2\nTone: [a-z]+\\.wav at ([0-9]+)\n$");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(events, found, dropped)) << events;
    EXPECT_GE(std::stoi(found[1]), 5) << events;
}

// Dropped by another program onto the track's row, a wave file goes onto
// that track as well, and no track is made for it.
TEST_F(MediaPageOnX11, AWaveFileDroppedByAnotherProgramOntoTheAudioTracksRowGoesOnThatTrack)
{
    ASSERT_TRUE(writeContent());
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject(true));
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    EXPECT_EQ(dropFromOutside(window, kOnTheTrack, content->at("Drums/snare.wav")), "finished 1\n");
    ASSERT_TRUE(eventDrawnBelow(window, Spot{kOnTheTrack.x, kTrackBottom - 80}, kTrackTop))
        << "no event came on the row where the file was dropped";

    const std::string events = saveQuitAndRead(window, true);
    const std::regex dropped(
        "^Tone: tone\\.wav at 1\nTone: tone\\.wav at 2\nTone: snare\\.wav at ([0-9]+)\n$");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(events, found, dropped)) << events;
    EXPECT_GE(std::stoi(found[1]), 5) << events;
}

} // namespace MediaPageProgramTest
