// The key editor as a user reaches it in the running program, on a project
// of one MIDI track "Bass" with an empty part "Riff" from 1 s to 3 s: a
// click on the part and the key 4 show it docked on the editor page, with
// its tool row, key column, ruler, note grid and velocity lane; Edit > "Open Key Editor"
// opens its window "Key Editor: Riff", where a click with the tool box's draw
// tool writes a note that the saved project holds, and a right click in the velocity lane
// offers "Remove this Lane", which takes the lane away, and with a second
// lane added the memory button's "Velocity Only" leaves one velocity lane.
// Each step as the reviewed picture.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "midi/channel/pmidichannel.h"
#include "midi/effects/arpeggiator/pmidiarpeggiator.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Named: the test programs compile files together.
namespace KeyEditorProgramTest
{

using namespace CrossfadeProjectTesting;

struct Spot
{
    int x, y;
};
// Inside the part on the first row of the event area.
constexpr Spot kPart{300, 150};
// The Edit menu's title and its "Open Key Editor" row: after the undo,
// clipboard, selection, track and reset groups, right below "Open".
constexpr Spot kEditTitle{158, 8};
constexpr Spot kOpenKeyEditorRow{200, 292};
// The key editor window's velocity lane, counted from the window's bottom,
// and the lane menu's "Remove this Lane" row from the menu's corner.
constexpr int kLaneFromBottom = 40;
constexpr Spot kRemoveLaneRow{40, 44};
constexpr Spot kCreateLaneRow{40, 30};
// The lane memory button, from the window's left and bottom, and its menu's
// "Velocity Only" row.
constexpr Spot kMemoryButton{39, 7};
constexpr Spot kVelocityOnlyRow{40, 30};
// The key editor window's tool buttons (28 wide from 4): select, draw.
constexpr Spot kDrawTool{4 + 28 + 14, 3 + 11};
// The tool bar's "MIDI Input" switch in the key editor window.
constexpr Spot kMidiInputSwitch{405, 13};
// The editor page's zone of the project window.
constexpr Area kEditorPage{396, 690, 0, 1017};

class KeyEditorOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    KeyEditorOnX11() : CrossfadeProjectOnDisplay("keyeditorprogram", "Riffs") {}

    // The part holds the notes of these pitches, half a second apart.
    // With `arpeggiator` the track's channel has the arpeggiator in its
    // first insert.
    ::testing::AssertionResult writeMidiProject(const std::vector<int>& pitches = {}, bool arpeggiator = false)
    {
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder());
        return writeInChild([&] { return writeMidiProjectHere(pitches, arpeggiator); });
    }
    ::testing::AssertionResult writeMidiProjectHere(const std::vector<int>& pitches, bool arpeggiator)
    {
        auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
        auto* document = new PArrangement(folder);
        folder->releaseRef();
        MRoot* root = document->getRoot();
        if (!root || !root->getChildNode()) return ::testing::AssertionFailure() << "the project has no track list";
        auto* track = new MMidiTrackEvent(root, PConnectionInfo(), u"Bass");
        track->setHeight(kTrackHeight);
        bool in = CrossfadeProjectTesting::insertInto(root->getChildNode(), track);
        if (in && arpeggiator)
        {
            auto* data = dynamic_cast<MMidiTrack*>(track->getTrack());
            PMidiChannel* channel = data ? data->getMidiChannelObject() : nullptr;
            if (!channel) return ::testing::AssertionFailure() << "the track has no MIDI channel";
            channel->setInsert(0, new PMidiArpeggiator);
        }
        if (in)
        {
            auto* part = new MMidiPartEvent(u"Riff", TTimeDomain::secondsDomain);
            part->setStart(1.0);
            part->setLength(2.0);
            in = CrossfadeProjectTesting::insertInto(track->getChildNode(), part);
            for (size_t i = 0; in && i < pitches.size(); ++i)
            {
                auto* note = new MMidiNote(static_cast<uint8>(pitches[i]), 100);
                note->setStart(0.5 + 0.5 * double(i));
                note->setLength(0.25);
                in = CrossfadeProjectTesting::insertInto(part->getChildNode(), note);
            }
        }
        const bool written =
            in && PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
        document->releaseRef();
        if (!in) return ::testing::AssertionFailure() << "the part did not go into the project";
        if (!written) return ::testing::AssertionFailure() << "the project was not written";
        return ::testing::AssertionSuccess();
    }

    static bool waitFor(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    std::string drawRecordPath() { return temp.at("draw-record.txt"); }
    bool drawn(const std::string& text)
    {
        const std::string record = QuivraTesting::readFile(drawRecordPath());
        return record.find("\t" + text + "\n") != std::string::npos;
    }
    // The settled window, cut to the area (all of it for an empty area).
    bool settledArea(const std::string& window, const Area& area, Platform::Image& out)
    {
        Platform::Image shot;
        if (!settledShot(window, shot)) return false;
        if (area.top < 0)
        {
            out = shot;
            return true;
        }
        if (shot.getHeight() <= area.bottom || shot.getWidth() <= area.right) return false;
        out = cropShot(shot, area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1);
        return true;
    }
    std::string looksAsReviewed(const std::string& window, const Area& area, const std::string& reference)
    {
        Platform::Image cut;
        if (!settledArea(window, area, cut)) return reference + ": no settled picture";
        return QuivraTesting::compareWithReference(cut, QUIVRA_APP_TEST_DATA, reference);
    }
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

TEST_F(KeyEditorOnX11, ThePartOpensDockedAndInItsWindowWhereADrawnNoteIsSaved)
{
    ASSERT_TRUE(writeMidiProject());
    ASSERT_TRUE(rememberProject());
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    start();
    const std::string window = findWindow("Riffs");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));

    // Docked: the part chosen, then the editor page.
    ASSERT_TRUE(clickAt(window, kPart));
    ASSERT_TRUE(keyTo(window, "4"));
    ASSERT_TRUE(waitFor([&] { return drawn("Step Input") && drawn("MIDI Input"); }))
        << "the editor page shows no key editor tool row";
    ASSERT_TRUE(waitFor([&] { return drawn("Velo"); })) << "the editor page shows no velocity lane";
    EXPECT_EQ(looksAsReviewed(window, kEditorPage, "keyeditor-docked"), "");

    // In a window of its own, from the Edit menu.
    ASSERT_TRUE(clickAt(window, kEditTitle));
    // The menu open, holding the keyboard: two equal pictures of the window
    // say nothing while a busy machine has not opened the menu yet, and the
    // click on its row then lands in the window under it.
    ASSERT_TRUE(QuivraTesting::waitForKeyboardGrab(display())) << "the Edit menu did not open";
    Platform::Image menu;
    ASSERT_TRUE(settledShot(window, menu));
    ASSERT_TRUE(clickAt(window, kOpenKeyEditorRow));
    const std::string editor = findWindow("Key Editor: Riff");
    ASSERT_FALSE(editor.empty()) << "Edit > Open Key Editor opened no window" << QuivraTesting::readFile(errorPath());
    Platform::Image before;
    ASSERT_TRUE(settledShot(editor, before));
    EXPECT_EQ(looksAsReviewed(editor, Area{}, "keyeditor-window"), "");

    // The draw tool's click in the middle of the grid writes one note there
    // (the select tool's Option-click would too, but a window manager takes
    // Option-clicks for moving windows).
    ASSERT_TRUE(clickAt(editor, kDrawTool));
    ASSERT_TRUE(settledShot(editor, before));
    const int width = before.getWidth(), height = before.getHeight();
    int left = 0, top = 0;
    ASSERT_TRUE(origin(editor, left, top));
    const int x = left + (50 + width) / 2, y = top + height / 2;
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                                            " click 1 mousemove 0 0"),
              0);
    ASSERT_TRUE(waitFor(
        [&]
        {
            Platform::Image now;
            return settledShot(editor, now) && !samePixels(now, before);
        }))
        << "the grid never showed the note";
    // The new note is the selection: the info line shows its pitch, one idle pass later.
    ASSERT_TRUE(waitFor([&] { return drawn("E3"); })) << "the info line never showed the note";
    EXPECT_EQ(looksAsReviewed(editor, Area{}, "keyeditor-window-note"), "");

    // The window closed by its close box, the project saved from its own
    // window holds the note in the part.
    ASSERT_TRUE(QuivraTesting::sendCloseRequest(display(), std::stoul(editor)));
    ASSERT_TRUE(waitUntilGone("Key Editor: Riff"));
    const ino_t saved = projectInode();
    ASSERT_TRUE(keyTo(window, "ctrl+s"));
    ASSERT_TRUE(waitFor([&] { return projectInode() != 0 && projectInode() != saved; })) << "nothing was saved";
    const std::string project = QuivraTesting::readFile(projectFile());
    static const std::regex note("<obj class=\"MMidiPartEvent\"[\\s\\S]*<obj class=\"MMidiNote\"");
    EXPECT_TRUE(std::regex_search(project, note)) << "the saved part holds no note";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

TEST_F(KeyEditorOnX11, ARightClickInTheLaneOffersToRemoveItAndRemovesIt)
{
    ASSERT_TRUE(writeMidiProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow("Riffs");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(clickAt(window, kPart));
    ASSERT_TRUE(clickAt(window, kEditTitle));
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(clickAt(window, kOpenKeyEditorRow));
    const std::string editor = findWindow("Key Editor: Riff");
    ASSERT_FALSE(editor.empty()) << "Edit > Open Key Editor opened no window" << QuivraTesting::readFile(errorPath());
    Platform::Image before;
    ASSERT_TRUE(settledShot(editor, before));

    // The velocity lane lies below the note area, above the bottom scroll bar.
    int left = 0, top = 0;
    ASSERT_TRUE(origin(editor, left, top));
    const int x = left + before.getWidth() / 2, y = top + before.getHeight() - kLaneFromBottom;
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                                            " click 3"),
              0);
    const std::string menu = findNamelessWindow();
    ASSERT_FALSE(menu.empty()) << "the right click opened no menu";
    Platform::Image shown;
    ASSERT_TRUE(settledShot(menu, shown));
    EXPECT_EQ(QuivraTesting::compareWithReference(shown, QUIVRA_APP_TEST_DATA, "keyeditor-lane-menu"), "");
    int menuLeft = 0, menuTop = 0;
    ASSERT_TRUE(origin(menu, menuLeft, menuTop));
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(menuLeft + kRemoveLaneRow.x) +
                                            " " + std::to_string(menuTop + kRemoveLaneRow.y) +
                                            " click 1 mousemove 0 0"),
              0);
    Platform::Image after;
    ASSERT_TRUE(waitFor([&] { return settledShot(editor, after) && !samePixels(after, before); }))
        << "choosing the menu item changed nothing";
    EXPECT_EQ(looksAsReviewed(editor, Area{}, "keyeditor-window-nolane"), "");

    ASSERT_TRUE(QuivraTesting::sendCloseRequest(display(), std::stoul(editor)));
    ASSERT_TRUE(waitUntilGone("Key Editor: Riff"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

TEST_F(KeyEditorOnX11, TheMemoryMenusVelocityOnlyLeavesOneVelocityLane)
{
    ASSERT_TRUE(writeMidiProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow("Riffs");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(clickAt(window, kPart));
    ASSERT_TRUE(clickAt(window, kEditTitle));
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(clickAt(window, kOpenKeyEditorRow));
    const std::string editor = findWindow("Key Editor: Riff");
    ASSERT_FALSE(editor.empty()) << "Edit > Open Key Editor opened no window" << QuivraTesting::readFile(errorPath());
    Platform::Image opened;
    ASSERT_TRUE(settledShot(editor, opened));
    int left = 0, top = 0;
    ASSERT_TRUE(origin(editor, left, top));
    const auto clickMenuRow = [&](const Spot& row)
    {
        const std::string menu = findNamelessWindow();
        if (menu.empty()) return std::string();
        Platform::Image shown;
        if (!settledShot(menu, shown)) return std::string();
        int menuLeft = 0, menuTop = 0;
        if (!origin(menu, menuLeft, menuTop)) return std::string();
        if (runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(menuLeft + row.x) + " " +
                                          std::to_string(menuTop + row.y) + " click 1 mousemove 0 0") != 0)
            return std::string();
        return menu;
    };

    // A second lane from the lane's menu, so that there is more than velocity.
    const int x = left + opened.getWidth() / 2, y = top + opened.getHeight() - kLaneFromBottom;
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                                            " click 3"),
              0);
    ASSERT_FALSE(clickMenuRow(kCreateLaneRow).empty()) << "the lane menu did not open";
    Platform::Image twoLanes;
    ASSERT_TRUE(waitFor([&] { return settledShot(editor, twoLanes) && !samePixels(twoLanes, opened); }))
        << "no lane was added";

    // The memory button below the selectors, then "Velocity Only".
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + kMemoryButton.x) + " " +
                                            std::to_string(top + opened.getHeight() - kMemoryButton.y) + " click 1"),
              0);
    const std::string menu = findNamelessWindow();
    ASSERT_FALSE(menu.empty()) << "the memory button opened no menu";
    Platform::Image memory;
    ASSERT_TRUE(settledShot(menu, memory));
    EXPECT_EQ(QuivraTesting::compareWithReference(memory, QUIVRA_APP_TEST_DATA, "keyeditor-memory-menu"), "");
    ASSERT_FALSE(clickMenuRow(kVelocityOnlyRow).empty());
    Platform::Image after;
    ASSERT_TRUE(waitFor([&] { return settledShot(editor, after) && !samePixels(after, twoLanes); }))
        << "choosing \"Velocity Only\" changed nothing";
    EXPECT_EQ(looksAsReviewed(editor, Area{}, "keyeditor-window-velocityonly"), "");

    ASSERT_TRUE(QuivraTesting::sendCloseRequest(display(), std::stoul(editor)));
    ASSERT_TRUE(waitUntilGone("Key Editor: Riff"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

TEST_F(KeyEditorOnX11, AKeyPlayedWithMidiInputOnSelectsTheNotesOfItsPitch)
{
    ASSERT_TRUE(writeMidiProject({60, 64, 67}));
    ASSERT_TRUE(rememberProject());
    const std::string pipes = temp.at("midi");
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    addedVariables.push_back("QUIVRA_MIDI_LOOPBACK=" + pipes);
    start();
    const std::string window = findWindow("Riffs");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitFor([&] { return fs::exists(pipes + "/in"); })) << "the program made no pipes";
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(clickAt(window, kPart));
    ASSERT_TRUE(clickAt(window, kEditTitle));
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(clickAt(window, kOpenKeyEditorRow));
    const std::string editor = findWindow("Key Editor: Riff");
    ASSERT_FALSE(editor.empty()) << "Edit > Open Key Editor opened no window" << QuivraTesting::readFile(errorPath());
    Platform::Image opened;
    ASSERT_TRUE(settledShot(editor, opened));

    // "MIDI Input" on: the switch shows it.
    int left = 0, top = 0;
    ASSERT_TRUE(origin(editor, left, top));
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + kMidiInputSwitch.x) +
                                            " " + std::to_string(top + kMidiInputSwitch.y) +
                                            " click 1 mousemove 0 0"),
              0);
    Platform::Image on;
    ASSERT_TRUE(waitFor([&] { return settledShot(editor, on) && !samePixels(on, opened); }))
        << "\"MIDI Input\" never showed on";

    // E3 (64) played on the MIDI input: its note is the selection, which the info line shows.
    const int in = ::open((pipes + "/in").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const uint8_t key[] = {0x90, 64, 100, 0x80, 64, 0};
    ASSERT_EQ(::write(in, key, sizeof key), ssize_t(sizeof key));
    ::close(in);
    ASSERT_TRUE(waitFor([&] { return drawn("E3"); })) << "the info line never showed the played pitch's note";
    // The whole window: the selected note on its row, the info line above.
    EXPECT_EQ(looksAsReviewed(editor, Area{}, "keyeditor-infoline-midiinput"), "");

    ASSERT_TRUE(QuivraTesting::sendCloseRequest(display(), std::stoul(editor)));
    ASSERT_TRUE(waitUntilGone("Key Editor: Riff"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The MIDI track's inspector page (key 2) shows its channel's insert slots;
// a click on the arpeggiator in the first insert opens the arpeggiator's own
// window.
TEST_F(KeyEditorOnX11, TheInspectorsInsertSlotOpensItsEffectsWindow)
{
    ASSERT_TRUE(writeMidiProject({}, true));
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow("Riffs");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    // The track's header (the first row below the transport rows), right of
    // its switches, selects it; the inspector page shows it.
    constexpr int kRowsTop = 112;
    ASSERT_TRUE(clickAt(window, Spot{130, kRowsTop + 28}));
    ASSERT_TRUE(keyTo(window, "2"));
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove 1279 1023"), 0);
    // The page below the rows: the page switches' frame comes first in the
    // window's left margin, then the page's own frame.
    constexpr uint32_t kFrame = 0xFF8C8C8C;
    constexpr int kMargin = 9;
    int pageTop = -1;
    ASSERT_TRUE(waitFor(
        [&]
        {
            if (!settledShot(window, shot)) return false;
            for (int y = kRowsTop + kTrackHeight, frames = 0; y < shot.getHeight() && pageTop < 0; ++y)
                if (shot.getPixel(kMargin, y) == kFrame && shot.getPixel(kMargin, y - 1) != kFrame &&
                    ++frames == 2)
                    pageTop = y;
            return pageTop > 0;
        }))
        << "no inspector page found";
    const Area page{pageTop, pageTop + 229, 0, 759};
    EXPECT_EQ(looksAsReviewed(window, page, "inspector-midi-track-arpeggiator"), "");

    // The first insert's row in the page's insert column.
    ASSERT_TRUE(clickAt(window, Spot{300, pageTop + 48}));
    std::string editor;
    ASSERT_TRUE(waitFor(
        [&]
        {
            std::string out;
            if (runWithDisplay(display(), "xdotool search --onlyvisible --name 'Sporvin 5$'", &out) != 0)
                return false;
            editor = out.substr(0, out.find('\n'));
            return !editor.empty();
        }))
        << "the click on the insert opened no arpeggiator window";
    EXPECT_EQ(looksAsReviewed(editor, Area{}, "inspector-insert-arpeggiator"), "");
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

} // namespace KeyEditorProgramTest
