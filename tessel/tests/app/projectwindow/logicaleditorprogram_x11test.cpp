// The logical editor in the running program on a MIDI part dropped from
// another program: MIDI > "Logical Editor..." opens the window on the
// current preset; "Add Line" adds a condition, whose type is chosen in the
// cell's pop-up menu; the action list's script field, typed into with
// xdotool, takes " Value1 add 12"; "Do It" moves the selected part's notes
// up an octave as one undo step, and Edit > Undo puts them back (both read
// back from the project file the program saves). A preset stored in the
// user's "Logical Edit" list runs from MIDI > "Logical Presets" the same
// way. Pictures of the windows and menus are compared with their reviewed
// references.

#include "frame/tests/gui/x11/programondisplay.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "gui/presets/fpresetpool.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace LogicalEditorX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// The MIDI menu's title in the project window's bar.
constexpr Spot kMidiTitle{293, 8};
// The main event area from the window's top left.
constexpr int kAreaLeft = 200;
constexpr int kAreaTop = 112;
// The rows of the MIDI menu.
constexpr int kMenuRowHeight = 16;

// In the logical editor window (the bracket switch on): the condition list
// below the function row, its matrix rows, "Add Line" beside the matrix,
// the action list's script field, "Do It" at the bottom right.
constexpr int kListLeft = 10;
constexpr int kFilterTop = 28;
constexpr int kHeaderHeight = 18;
constexpr int kRowHeight = 16;
constexpr int kParameter1Middle = 30 + 101 + 131 + 50;
constexpr Spot kAddLine{kListLeft + 654 + 40, kFilterTop + 10};
// The condition list holds its matrix (100), the script field (70) and the
// gaps (8); the action list below it the same with a matrix of 80.
constexpr int kActionTop = kFilterTop + 178 + 4;
constexpr Spot kActionScript{kListLeft + 300, kActionTop + 80 + 4 + 35};
// The comment's field below the action list and its label.
constexpr Spot kCommentField{kListLeft + 100, kActionTop + 158 + 4 + 20 + 10};

class LogicalEditorOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    LogicalEditorOnX11() : ProgramOnDisplay("logicaleditor") {}

    std::string projectFile() const
    {
        return temp.at("home/Documents/Quivra Projects/Song/Song.veltraxon-project");
    }
    // Two notes, 60 and 64, written by mido.
    bool writeMidiFile(const std::string& path)
    {
        const std::string script = "import mido\n"
                                   "f = mido.MidiFile(ticks_per_beat=480)\n"
                                   "t = mido.MidiTrack()\n"
                                   "f.tracks.append(t)\n"
                                   "t.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
                                   "t.append(mido.Message('note_off', note=60, velocity=0, time=240))\n"
                                   "t.append(mido.Message('note_on', note=64, velocity=100, time=240))\n"
                                   "t.append(mido.Message('note_off', note=64, velocity=0, time=240))\n"
                                   "f.save('" +
                                   path + "')\n";
        const std::string file = temp.at("write.py");
        return QuivraTesting::writeFile(file, script) &&
               runWithDisplay(display(), "/usr/bin/python3 " + file) == 0 &&
               std::filesystem::is_regular_file(path);
    }
    std::string dropFile(const std::string& window, int x, int y, const std::string& path)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return "no window origin";
        std::string out;
        runWithDisplay(display(),
                       "/usr/bin/python3 " QUIVRA_APP_TEST_DATA
                       "/../../../../frame/tests/gui/data/xdndpeer.py " +
                           window + " " + std::to_string(left + x) + " " + std::to_string(top + y) +
                           " files '" + path + "'",
                       &out);
        return out;
    }
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    std::string save(const std::string& window, bool first)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return {};
        if (first)
        {
            const std::string prompt = findWindow("Save Project");
            if (prompt.empty()) return {};
            runWithDisplay(display(), "xdotool windowfocus --sync " + prompt + " type --delay 20 'Song'");
            runWithDisplay(display(), "xdotool key --clearmodifiers Return");
            if (findWindow("Song").empty()) return {};
        }
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (const ino_t now = projectInode(); now != 0 && now != before) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return QuivraTesting::readFile(projectFile());
    }
    // The pitches of the project's notes, in the file's order.
    static std::vector<int> notePitches(const std::string& project)
    {
        static const std::regex note("<obj class=\"MMidiNote\"[^>]*>([\\s\\S]*?)</obj>");
        static const std::regex pitch("<int name=\"(?:Pitch|Data1|Note)\" value=\"([0-9]+)\"/>");
        std::vector<int> pitches;
        for (auto it = std::sregex_iterator(project.begin(), project.end(), note); it != std::sregex_iterator();
             ++it)
        {
            const std::string body = (*it)[1];
            std::smatch found;
            if (std::regex_search(body, found, pitch)) pitches.push_back(std::stoi(found[1]));
        }
        return pitches;
    }
    std::string popupNow(const std::string& title)
    {
        std::string ids;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '" + title + "'", &ids) != 0)
            return {};
        std::istringstream lines(ids);
        std::string id;
        while (std::getline(lines, id))
        {
            std::string kind;
            if (runWithDisplay(display(), "xprop -id " + id + " _NET_WM_WINDOW_TYPE", &kind) == 0 &&
                kind.find("POPUP_MENU") != std::string::npos)
                return id;
        }
        return {};
    }
    std::string findPopup(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (std::string id = popupNow(title); !id.empty()) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    bool popupGone(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!popupNow(title).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return popupNow(title).empty();
    }
    bool size(const std::string& window, int& width, int& height)
    {
        std::string out;
        if (runWithDisplay(display(), "xdotool getwindowgeometry --shell " + window, &out) != 0) return false;
        std::istringstream lines(out);
        std::string line;
        bool gotWidth = false, gotHeight = false;
        while (std::getline(lines, line))
        {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6)), gotWidth = true;
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7)), gotHeight = true;
        }
        return gotWidth && gotHeight;
    }
    bool settled(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // A grab fails when the window's size changes between the reading
        // of its size and of its pixels (a window laid out or placed after
        // it shows, later on a busy machine): a picture not taken yet, not a
        // window gone.
        Platform::Image previous;
        QuivraTesting::grabWindow(display(), std::stoul(window), previous);
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            Platform::Image shot;
            const bool grabbed = QuivraTesting::grabWindow(display(), std::stoul(window), shot);
            if (grabbed && QuivraTesting::countDifferences(shot, previous) == 0)
            {
                out = std::move(shot);
                return true;
            }
            previous = std::move(shot);
        }
        return false;
    }
    // The user's preset pool holds one stored logical preset under that
    // name: notes up an octave.
    bool storeOctavePreset(const char16* name)
    {
        LogicalSettings::buildTables();
        const std::string folder = temp.at("config/Quivra 2/Presets");
        std::filesystem::create_directories(folder);
        auto* preset = new logicalPreset(u"( Type is 144 ) ", u"Value1 add 12", logicalPreset::kTransform, 0);
        auto* data = new FMemoryStream;
        const bool stored = preset->savePreset(*data);
        preset->releaseRef();
        FPresetPool pool;
        // The list takes the stream's reference.
        pool.getList(u"Logical Edit", false)->addPreset(data, name, true);
        const FNPath path = FNPath::fromNative(folder, FPath::kFolder);
        return stored && pool.save(path);
    }
    // The part of the dropped file, saved once and selected: what the MIDI
    // functions act on. Answers the project window.
    std::string dropSaveAndSelect(const std::string& midi)
    {
        std::string window = findWindow();
        if (window.empty()) return {};
        Platform::Image started;
        if (!settled(window, started)) return {};
        int width = 0, height = 0;
        if (!size(window, width, height)) return {};
        const int dropX = kAreaLeft + (width - kAreaLeft) / 4;
        const int rowY = kAreaTop + 12;
        if (dropFile(window, dropX, rowY, midi) != "finished 1\n") return {};
        if (notePitches(save(window, true)) != std::vector<int>{60, 64}) return {};
        window = findWindow("Song");
        if (window.empty()) return {};
        runWithDisplay(display(), "xdotool mousemove 0 0");
        if (!clickAt(window, Spot{dropX + 3, rowY})) return {};
        return window;
    }
    // Writes the shot beside the test's pictures for review while the
    // reference is missing (and compares it otherwise).
    std::string picture(const std::string& window, const std::string& name)
    {
        Platform::Image shot;
        if (!settled(window, shot)) return "no settled picture of " + name;
        return QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, name);
    }
};

TEST_F(LogicalEditorOnX11, DoItTransposesTheSelectedPartAndUndoPutsItBack)
{
    const std::string midi = temp.at("drop.mid");
    ASSERT_TRUE(writeMidiFile(midi)) << "python3-mido (./dev deps installs it)";
    start();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));
    int width = 0, height = 0;
    ASSERT_TRUE(size(window, width, height));
    const int dropX = kAreaLeft + (width - kAreaLeft) / 4;
    const int rowY = kAreaTop + 12;
    EXPECT_EQ(dropFile(window, dropX, rowY, midi), "finished 1\n");
    const std::string saved = save(window, true);
    ASSERT_EQ(notePitches(saved), (std::vector<int>{60, 64})) << saved.substr(0, 4000);
    window = findWindow("Song");
    ASSERT_FALSE(window.empty());
    // The part selected: the MIDI functions act on it.
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove 0 0"), 0);
    ASSERT_TRUE(clickAt(window, Spot{dropX + 3, rowY}));

    // MIDI > "Logical Editor...", the row above the stored presets, the
    // menu's last.
    ASSERT_TRUE(clickAt(window, kMidiTitle));
    const std::string menu = findPopup("^MIDI$");
    ASSERT_FALSE(menu.empty()) << "the MIDI menu opened";
    Platform::Image menuShot;
    ASSERT_TRUE(settled(menu, menuShot));
    EXPECT_EQ(QuivraTesting::compareWithReference(menuShot, QUIVRA_APP_TEST_DATA, "logical-midi-menu"), "");
    int menuWidth = 0, menuHeight = 0;
    ASSERT_TRUE(size(menu, menuWidth, menuHeight));
    ASSERT_TRUE(clickAt(menu, Spot{menuWidth / 2, menuHeight - 10 - kMenuRowHeight}));
    const std::string editor = findWindow("Logical Editor");
    ASSERT_FALSE(editor.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(popupGone("^MIDI$"));
    EXPECT_EQ(picture(editor, "logical-editor-opened"), "");

    // "Add Line": a second condition row, selected; its first parameter's
    // pop-up chooses the type "Note".
    ASSERT_TRUE(clickAt(editor, kAddLine));
    const int secondRow = kFilterTop + kHeaderHeight + kRowHeight + kRowHeight / 2;
    ASSERT_TRUE(clickAt(editor, Spot{kListLeft + kParameter1Middle, secondRow}));
    const std::string types = findPopup(".*");
    ASSERT_FALSE(types.empty()) << "the type pop-up opened";
    Platform::Image typeShot;
    ASSERT_TRUE(settled(types, typeShot));
    EXPECT_EQ(QuivraTesting::compareWithReference(typeShot, QUIVRA_APP_TEST_DATA, "logical-type-menu"), "");
    ASSERT_TRUE(clickAt(types, Spot{20, 10}));
    ASSERT_TRUE(popupGone(".*"));

    // The action list's script, typed; it is read when the field lets the
    // focus go (to the comment).
    ASSERT_TRUE(clickAt(editor, kActionScript));
    ASSERT_TRUE(keyTo(editor, "End"));
    ASSERT_EQ(runWithDisplay(display(), "xdotool key --clearmodifiers --repeat 40 --delay 20 BackSpace"), 0);
    ASSERT_EQ(runWithDisplay(display(), "xdotool type --delay 30 ' Value1 add 12'"), 0);
    ASSERT_TRUE(clickAt(editor, kCommentField));
    // The comment field's caret may blink between two pictures.
    Platform::Image edited;
    ASSERT_TRUE(settled(editor, edited));
    EXPECT_EQ(QuivraTesting::compareWithReference(edited, QUIVRA_APP_TEST_DATA, "logical-editor-edited", 40, 64), "");

    // "Do It": the notes of the selected part an octave up, as one edit.
    int editorWidth = 0, editorHeight = 0;
    ASSERT_TRUE(size(editor, editorWidth, editorHeight));
    ASSERT_TRUE(clickAt(editor, Spot{editorWidth - 10 - 45, editorHeight - 14}));
    const std::string done = save(window, false);
    EXPECT_EQ(notePitches(done), (std::vector<int>{72, 76}));

    // Edit > Undo in the project window takes the whole run back.
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    const std::string undone = save(window, false);
    EXPECT_EQ(notePitches(undone), (std::vector<int>{60, 64}));

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

// A stored preset runs from the MIDI menu's "Logical Presets" on the
// selected part as one undo step.
TEST_F(LogicalEditorOnX11, AStoredPresetRunsFromTheLogicalPresetsMenu)
{
    const std::string midi = temp.at("drop.mid");
    ASSERT_TRUE(writeMidiFile(midi)) << "python3-mido (./dev deps installs it)";
    ASSERT_TRUE(storeOctavePreset(u"Octave Up"));
    start();
    const std::string window = dropSaveAndSelect(midi);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    // MIDI > "Logical Presets", the menu's last row: its sub-menu lists the
    // stored preset.
    ASSERT_TRUE(clickAt(window, kMidiTitle));
    const std::string menu = findPopup("^MIDI$");
    ASSERT_FALSE(menu.empty()) << "the MIDI menu opened";
    Platform::Image menuShot;
    ASSERT_TRUE(settled(menu, menuShot));
    int menuWidth = 0, menuHeight = 0;
    ASSERT_TRUE(size(menu, menuWidth, menuHeight));
    ASSERT_TRUE(clickAt(menu, Spot{menuWidth / 2, menuHeight - 10}));
    const std::string presets = findPopup("^Logical Presets$");
    ASSERT_FALSE(presets.empty()) << "the stored presets' menu opened";
    Platform::Image presetsShot;
    ASSERT_TRUE(settled(presets, presetsShot));
    EXPECT_EQ(QuivraTesting::compareWithReference(presetsShot, QUIVRA_APP_TEST_DATA, "logical-presets-menu"), "");
    ASSERT_TRUE(clickAt(presets, Spot{20, 10}));
    ASSERT_TRUE(popupGone("^MIDI$"));

    const std::string done = save(window, false);
    EXPECT_EQ(notePitches(done), (std::vector<int>{72, 76}));
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    const std::string undone = save(window, false);
    EXPECT_EQ(notePitches(undone), (std::vector<int>{60, 64}));

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace LogicalEditorX11Test
