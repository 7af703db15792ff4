// The event area of the program's project window on an X server of its own:
// a standard MIDI file dropped from another program (the XDND peer) becomes
// a MIDI track whose note lies at the time under the drop point; a click
// selects its part, Ctrl+C / Ctrl+V copy it to the cursor on its selected
// track as one undo step, and the arrow keys move the selection from event
// to event; Ctrl+Right nudges the selected part by a step as one undo step;
// a key the user gave the MIDI function Transpose opens its dialog, whose
// amount transposes the selected part's notes. A dropped file's MIDI track
// shows its header and its part's notes, opens the key editor inside its row
// through the user's key for "Edit Inplace", and the inspector page shows its
// own inspector.
// What the project holds is read back from the project file the program
// saves.

#include "frame/tests/gui/x11/programondisplay.h"

#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "platform/imageio/image.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

using QuivraTesting::runWithDisplay;

// The main event area in the program's skin, from the window's top left:
// it starts right of the 200-pixel header column below the transport rows
// (56) and the global tracks' strip (56); it reaches the window's right edge.
constexpr int kAreaLeft = 200;
constexpr int kAreaTop = 112;
// A new project plays at 120 beats per minute: 960 ticks a second.
constexpr double kTicksPerSecond = 960.0;

class EventAreaOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    EventAreaOnX11() : ProgramOnDisplay("eventarea") {}

    std::string projectFile() const
    {
        return temp.at("home/Documents/Quivra Projects/Song/Song.veltraxon-project");
    }

    bool windowWidth(const std::string& window, int& width)
    {
        std::string out;
        if (runWithDisplay(display(), "xdotool getwindowgeometry --shell " + window, &out) != 0) return false;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("WIDTH=", 0) == 0)
            {
                width = std::stoi(line.substr(6));
                return true;
            }
        return false;
    }
    // A one-track standard MIDI file of quarter notes one after the other
    // (one note: one bar), written by mido.
    bool writeMidiFile(const std::string& path, const std::vector<int>& pitches = {60})
    {
        std::string script = "import mido\n"
                             "f = mido.MidiFile(ticks_per_beat=480)\n"
                             "t = mido.MidiTrack()\n"
                             "f.tracks.append(t)\n";
        for (int pitch : pitches)
            script += "t.append(mido.Message('note_on', note=" + std::to_string(pitch) +
                      ", velocity=100, time=0))\n"
                      "t.append(mido.Message('note_off', note=" +
                      std::to_string(pitch) + ", velocity=0, time=480))\n";
        script += "f.save('" + path + "')\n";
        const std::string file = temp.at("write.py");
        return QuivraTesting::writeFile(file, script) &&
               runWithDisplay(display(), "/usr/bin/python3 " + file) == 0 &&
               std::filesystem::is_regular_file(path);
    }
    // The XDND peer drops the file on the window at a point of it; what it said.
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
    // The project file's inode: a save writes a new file and renames it over
    // the old one (the clock alone may not tell two saves apart).
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // Saves (the first time through the name prompt) and reads the file back.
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
        // As long as a window may take: a busy machine's save took more than 10 s.
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (const ino_t now = projectInode(); now != 0 && now != before) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return QuivraTesting::readFile(projectFile());
    }
    // Each MIDI part's start and where its first note lies (the part's start
    // plus the note's, in ticks), in seconds, in the order of the project file.
    struct Part
    {
        double start;
        double note;
    };
    static std::vector<Part> partsOf(const std::string& project)
    {
        std::vector<Part> parts;
        static const std::regex part(
            "<obj class=\"MMidiPartEvent\"[^>]*>\\s*<float name=\"Start\" value=\"([-0-9.e]+)\"/>");
        static const std::regex note(
            "<obj class=\"MMidiNote\"[^>]*>\\s*<float name=\"Start\" value=\"([-0-9.e]+)\"/>");
        for (auto it = std::sregex_iterator(project.begin(), project.end(), part);
             it != std::sregex_iterator(); ++it)
        {
            std::smatch first;
            const std::string rest = project.substr(static_cast<size_t>(it->position() + it->length()));
            if (!std::regex_search(rest, first, note)) continue;
            const double start = std::stod((*it)[1]);
            parts.push_back({start / kTicksPerSecond, (start + std::stod(first[1])) / kTicksPerSecond});
        }
        return parts;
    }
    static std::vector<double> noteTimes(const std::string& project)
    {
        std::vector<double> times;
        for (const Part& part : partsOf(project))
            times.push_back(part.note);
        return times;
    }
    // The user's key commands, as "Key Commands" in the settings stores them:
    // one command of a category on a key.
    bool writeUserKey(const char* categoryName, const char* name, const char16* key)
    {
        std::filesystem::create_directories(temp.at("config/Quivra 2"));
        auto* keys = new FAttributes;
        auto* category = new FAttributes;
        category->setStringObject("Name", Veltraxon::String(categoryName));
        auto* command = new FAttributes;
        command->setStringObject("Name", Veltraxon::String(name));
        command->setWideString("Key", key);
        category->queueObject("Commands", command);
        keys->queueObject("Categories", category);
        const FNPath target = FNPath::fromNative(temp.at("config/Quivra 2/Key Commands"), FPath::kFile);
        FNPath* pending = nullptr;
        FStream* stream = FXmlArchive::beginSaveFile(target, &pending);
        bool written = false;
        if (stream)
        {
            {
                FXmlArchive archive(stream, true);
                written = archive.writeDocument("KeyCommands", *keys);
            }
            written = FXmlArchive::endSaveFile(written, &target, pending, stream);
        }
        keys->releaseRef();
        return written;
    }
    // The pitches of the notes in a project file, in its order.
    static std::vector<int> notePitches(const std::string& project)
    {
        std::vector<int> pitches;
        static const std::regex note("<obj class=\"MMidiNote\"[^>]*>");
        static const std::regex data("<int name=\"Data1\" value=\"([0-9]+)\"/>");
        for (auto it = std::sregex_iterator(project.begin(), project.end(), note);
             it != std::sregex_iterator(); ++it)
        {
            const size_t from = static_cast<size_t>(it->position() + it->length());
            const std::string rest = project.substr(from, project.find("</obj>", from) - from);
            std::smatch found;
            pitches.push_back(std::regex_search(rest, found, data) ? std::stoi(found[1]) : 0);
        }
        return pitches;
    }
    static int count(const std::string& text, const std::string& word)
    {
        int n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
            ++n;
        return n;
    }
    void quit(const std::string& window)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExit(), 0);
    }
};

// Two MIDI files dropped by another program, a quarter and a half of the
// way across the area, the second below the rows: two new MIDI tracks, each
// note where it was dropped (the area starts at 0 s, so the second time is
// twice the first).
TEST_F(EventAreaOnX11, MidiFilesDroppedByAnotherProgramBecomeTracksAtTheDropTime)
{
    const std::string midi = temp.at("drop.mid");
    ASSERT_TRUE(writeMidiFile(midi)) << "python3-mido (./dev deps installs it)";
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int width = 0;
    ASSERT_TRUE(windowWidth(window, width));
    const int areaWidth = width - kAreaLeft;
    EXPECT_EQ(dropFile(window, kAreaLeft + areaWidth / 4, kAreaTop + 12, midi), "finished 1\n");
    EXPECT_EQ(dropFile(window, kAreaLeft + areaWidth / 2, kAreaTop + 150, midi), "finished 1\n");
    const std::string project = save(window, true);
    ASSERT_FALSE(project.empty()) << "the project was saved";
    EXPECT_EQ(count(project, "<obj class=\"MMidiTrackEvent\""), 2);
    const std::vector<double> times = noteTimes(project);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GT(times[0], 0.5);
    EXPECT_NEAR(times[1], 2.0 * times[0], 0.1) << times[0] << " " << times[1];
    quit(findWindow("Song"));
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The untitled project's window is titled "Untitled"; a first save titles
// it with the typed name, and Save As (Ctrl+Shift+S) with the new file's
// name, the file written beside the first.
TEST_F(EventAreaOnX11, TheWindowsTitleFollowsTheFirstSaveAndSaveAs)
{
    start();
    const std::string untitled = findWindow();
    ASSERT_FALSE(untitled.empty()) << "xdotool (./dev deps installs it) found no project window";
    ASSERT_FALSE(save(untitled, true).empty()) << "the first save wrote no project";
    const std::string song = findWindow("Song");
    ASSERT_EQ(song, untitled) << "the same window, titled with the project's name";

    ASSERT_TRUE(keyTo(song, "ctrl+shift+s"));
    const std::string prompt = findWindow("Save Project");
    ASSERT_FALSE(prompt.empty()) << "Ctrl+Shift+S asked for no file";
    runWithDisplay(display(), "xdotool windowfocus --sync " + prompt +
                                  " key --clearmodifiers ctrl+a type --delay 20 'Tune'");
    runWithDisplay(display(), "xdotool key --clearmodifiers Return");
    ASSERT_EQ(findWindow("Tune"), untitled) << "the window did not take the new name";
    EXPECT_TRUE(std::filesystem::is_regular_file(
        temp.at("home/Documents/Quivra Projects/Song/Tune.veltraxon-project")));
    quit(untitled);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// A click selects the dropped part (and its track); Ctrl+C / Ctrl+V put a
// copy at the cursor (the project's start) on that track as one undo step;
// Right then moves the selection from the pasted copy to the next part, so
// Delete removes the original.
TEST_F(EventAreaOnX11, CtrlCCtrlVCopyAPartToTheSelectedTrackAndTheArrowsNavigate)
{
    const std::string midi = temp.at("drop.mid");
    ASSERT_TRUE(writeMidiFile(midi)) << "python3-mido (./dev deps installs it)";
    start();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int width = 0;
    ASSERT_TRUE(windowWidth(window, width));
    const int dropX = kAreaLeft + (width - kAreaLeft) / 4;
    const int rowY = kAreaTop + 12;
    EXPECT_EQ(dropFile(window, dropX, rowY, midi), "finished 1\n");
    const std::vector<Part> dropped = partsOf(save(window, true));
    ASSERT_EQ(dropped.size(), 1u);
    const double noteInPart = dropped[0].note - dropped[0].start;
    window = findWindow("Song");
    ASSERT_FALSE(window.empty());

    struct Spot
    {
        int x, y;
    };
    // A synchronous move waits for the pointer to move: it must not be there already.
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove 0 0"), 0);
    ASSERT_TRUE(clickAt(window, Spot{dropX + 3, rowY}));
    ASSERT_TRUE(keyTo(window, "ctrl+c"));
    ASSERT_TRUE(keyTo(window, "ctrl+v"));
    std::string project = save(window, false);
    EXPECT_EQ(count(project, "<obj class=\"MMidiTrackEvent\""), 1) << "the copy is on the same track";
    std::vector<Part> parts = partsOf(project);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NEAR(parts[0].start, 0.0, 1e-6) << "the copy starts at the cursor";
    EXPECT_NEAR(parts[0].note, noteInPart, 1e-6);
    EXPECT_NEAR(parts[1].note, dropped[0].note, 1e-6) << "the original stays";

    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_EQ(noteTimes(save(window, false)), std::vector<double>{dropped[0].note})
        << "the paste is one step";
    ASSERT_TRUE(keyTo(window, "shift+ctrl+z"));
    ASSERT_EQ(noteTimes(save(window, false)).size(), 2u);

    ASSERT_TRUE(keyTo(window, "Right"));
    ASSERT_TRUE(keyTo(window, "Delete"));
    parts = partsOf(save(window, false));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_NEAR(parts[0].start, 0.0, 1e-6) << "Right selected the original, which went";
    quit(window);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// Ctrl+Right nudges the selected part later by the grid step, as one undo
// step that Ctrl+Z takes back whole; Ctrl+Left nudges it back.
TEST_F(EventAreaOnX11, CtrlArrowsNudgeTheSelectedPartAsOneUndoStep)
{
    const std::string midi = temp.at("drop.mid");
    ASSERT_TRUE(writeMidiFile(midi)) << "python3-mido (./dev deps installs it)";
    start();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int width = 0;
    ASSERT_TRUE(windowWidth(window, width));
    const int dropX = kAreaLeft + (width - kAreaLeft) / 4;
    const int rowY = kAreaTop + 12;
    EXPECT_EQ(dropFile(window, dropX, rowY, midi), "finished 1\n");
    const std::vector<Part> dropped = partsOf(save(window, true));
    ASSERT_EQ(dropped.size(), 1u);
    window = findWindow("Song");
    ASSERT_FALSE(window.empty());

    struct Spot
    {
        int x, y;
    };
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove 0 0"), 0);
    ASSERT_TRUE(clickAt(window, Spot{dropX + 3, rowY}));
    ASSERT_TRUE(keyTo(window, "ctrl+Right"));
    std::vector<Part> parts = partsOf(save(window, false));
    ASSERT_EQ(parts.size(), 1u);
    const double step = parts[0].start - dropped[0].start;
    EXPECT_GT(step, 0.0) << "the part moved later";
    EXPECT_NEAR(parts[0].note - parts[0].start, dropped[0].note - dropped[0].start, 1e-6)
        << "its note went along";

    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    parts = partsOf(save(window, false));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_NEAR(parts[0].start, dropped[0].start, 1e-6) << "the nudge is one step";
    ASSERT_TRUE(keyTo(window, "shift+ctrl+z"));
    ASSERT_TRUE(keyTo(window, "ctrl+Right"));
    parts = partsOf(save(window, false));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_NEAR(parts[0].start, dropped[0].start + 2 * step, 1e-6) << "each press one step";
    ASSERT_TRUE(keyTo(window, "ctrl+Left"));
    parts = partsOf(save(window, false));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_NEAR(parts[0].start, dropped[0].start + step, 1e-6);

    quit(window);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The MIDI functions have no menu yet: a key the user gives Transpose in the
// key commands opens its dialog on the selected part; two steps up of the
// amount and OK move the note from 60 to 62, as one undo step.
TEST_F(EventAreaOnX11, AUserKeyOpensTheTransposeDialogWhoseAmountTransposesTheSelectedPart)
{
    const std::string midi = temp.at("drop.mid");
    ASSERT_TRUE(writeMidiFile(midi)) << "python3-mido (./dev deps installs it)";
    ASSERT_TRUE(writeUserKey("MIDI", "Transpose", u"Shift+Command+Option+T"));
    start();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    int width = 0;
    ASSERT_TRUE(windowWidth(window, width));
    const int dropX = kAreaLeft + (width - kAreaLeft) / 4;
    const int rowY = kAreaTop + 12;
    EXPECT_EQ(dropFile(window, dropX, rowY, midi), "finished 1\n");
    ASSERT_EQ(notePitches(save(window, true)), std::vector<int>{60});
    window = findWindow("Song");
    ASSERT_FALSE(window.empty());

    struct Spot
    {
        int x, y;
    };
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove 0 0"), 0);
    ASSERT_TRUE(clickAt(window, Spot{dropX + 3, rowY}));
    ASSERT_TRUE(keyTo(window, "ctrl+alt+shift+t"));
    const std::string dialog = findWindow("Transpose");
    ASSERT_FALSE(dialog.empty()) << "the Transpose dialog";
    // The amount's box is the first row's, from the middle of the dialog 60
    // pixels on; its arrows stand at its right end, the up arrow in the upper
    // half. Each click steps it a semitone (the second where the pointer
    // already is: a move there would wait for a motion that never comes);
    // Return is OK.
    int dialogWidth = 0;
    ASSERT_TRUE(windowWidth(dialog, dialogWidth));
    ASSERT_TRUE(clickAt(dialog, Spot{dialogWidth / 2 + 55, 12}));
    ASSERT_EQ(runWithDisplay(display(), "xdotool click 1"), 0);
    ASSERT_TRUE(keyTo(dialog, "Return"));
    ASSERT_TRUE(waitUntilGone("Transpose"));
    EXPECT_EQ(notePitches(save(window, false)), std::vector<int>{62});

    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_EQ(notePitches(save(window, false)), std::vector<int>{60}) << "the transpose is one undo step";
    quit(window);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// Typed instead: the amount's box has the keyboard when the dialog opens, a
// typed 7 replaces the 0, and one Return takes it and confirms.
TEST_F(EventAreaOnX11, ATypedAmountInTheTransposeDialogTransposesByIt)
{
    const std::string midi = temp.at("drop.mid");
    ASSERT_TRUE(writeMidiFile(midi)) << "python3-mido (./dev deps installs it)";
    ASSERT_TRUE(writeUserKey("MIDI", "Transpose", u"Shift+Command+Option+T"));
    start();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    int width = 0;
    ASSERT_TRUE(windowWidth(window, width));
    const int dropX = kAreaLeft + (width - kAreaLeft) / 4;
    const int rowY = kAreaTop + 12;
    EXPECT_EQ(dropFile(window, dropX, rowY, midi), "finished 1\n");
    ASSERT_EQ(notePitches(save(window, true)), std::vector<int>{60});
    window = findWindow("Song");
    ASSERT_FALSE(window.empty());

    struct Spot
    {
        int x, y;
    };
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove 0 0"), 0);
    ASSERT_TRUE(clickAt(window, Spot{dropX + 3, rowY}));
    ASSERT_TRUE(keyTo(window, "ctrl+alt+shift+t"));
    const std::string dialog = findWindow("Transpose");
    ASSERT_FALSE(dialog.empty()) << "the Transpose dialog";
    ASSERT_TRUE(keyTo(dialog, "7"));
    ASSERT_TRUE(keyTo(dialog, "Return"));
    ASSERT_TRUE(waitUntilGone("Transpose")) << "one Return confirms";
    EXPECT_EQ(notePitches(save(window, false)), std::vector<int>{67});
    quit(window);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// A dropped MIDI file makes a MIDI track: its row shows the MIDI track's
// header (name, mute, monitor and record switches, the channel's activity
// meter) and its part with the notes inside, low to high as written. The
// user's key for "Edit Inplace" opens the key editor inside the selected
// track's row (the key column and lane selector in the header, the notes and
// their velocities in the row) and closes it again, leaving one row; the
// inspector page (key 2) shows the MIDI track's own inspector with its port
// choices beside its channel's insert and send slots.
TEST_F(EventAreaOnX11, AMidiTrackShowsItsRowItsKeyEditorInPlaceAndItsInspector)
{
    const std::string midi = temp.at("drop.mid");
    ASSERT_TRUE(writeMidiFile(midi, {60, 64, 67, 72})) << "python3-mido (./dev deps installs it)";
    ASSERT_TRUE(writeUserKey("Project", "Edit Inplace", u"Shift+Command+Option+E"));
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    // The drop time is the time under the point: only once the window manager
    // has placed and sized the window, and the program has laid it out, is
    // the point where the pictures have it.
    Platform::Image placed;
    ASSERT_TRUE(settledShot(window, placed));
    EXPECT_EQ(dropFile(window, kAreaLeft + 20, kAreaTop + 12, midi), "finished 1\n");
    // The header column and the part's first four seconds; the row's height
    // twice, so that a second row would show.
    constexpr int kRowsWidth = 420;
    constexpr int kRowsHeight = 72;
    constexpr int kEditorHeight = 376;
    auto compareArea = [&](int top, int width, int height, const char* reference)
    {
        // Off the window: a control under the pointer would light up.
        runWithDisplay(display(), "xdotool mousemove 1279 1023");
        std::string problem = "no settled picture";
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        do
        {
            Platform::Image shot;
            if (settledShot(window, shot))
                problem = QuivraTesting::compareWithReference(cropShot(shot, 0, top, width, height),
                                                              QUIVRA_APP_TEST_DATA, reference);
        } while (!problem.empty() && std::chrono::steady_clock::now() < end);
        return problem;
    };
    // The dropped part, drawn plain: a drop selects nothing, and the pointer
    // stays off the window (the peer moves none), so the part is not hovered
    // either (no mute mark, no lighter fill).
    EXPECT_EQ(compareArea(kAreaTop, kRowsWidth, kRowsHeight, "midi-track-dropped"), "");

    struct Spot
    {
        int x, y;
    };
    // The header's empty stretch right of its switches (the last is A)
    // selects the track.
    ASSERT_TRUE(clickAt(window, Spot{160, kAreaTop + 28}));
    ASSERT_TRUE(keyTo(window, "ctrl+alt+shift+e"));
    EXPECT_EQ(compareArea(kAreaTop, kRowsWidth, kEditorHeight, "midi-track-key-editor"), "");

    // The inspector page below the rows: the page switches' frame comes
    // first in the window's left margin, then the page's own frame.
    ASSERT_TRUE(keyTo(window, "2"));
    constexpr uint32_t kFrame = 0xFF8C8C8C;
    constexpr int kMargin = 9;
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    int pageTop = -1;
    for (int y = kAreaTop + kEditorHeight, frames = 0; y < shot.getHeight() && pageTop < 0; ++y)
        if (shot.getPixel(kMargin, y) == kFrame && shot.getPixel(kMargin, y - 1) != kFrame && ++frames == 2)
            pageTop = y;
    ASSERT_GT(pageTop, 0) << "no inspector page found";
    EXPECT_EQ(compareArea(pageTop, 760, 230, "inspector-midi-track"), "");

    ASSERT_TRUE(keyTo(window, "ctrl+alt+shift+e"));
    EXPECT_EQ(compareArea(kAreaTop, kRowsWidth, kRowsHeight, "midi-track-closed-editor"), "")
        << "the closed editor leaves the track's own row, once";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The project cursor stands at the project's start, its line over the
// area's first column; the window manager sizes the window three times as a
// user has it do: a double click on the title bar gives the maximized window
// its own size back, the window is asked for another size, and a second
// double click maximizes it again. Each time the views are laid out anew and
// the cursor's overlay takes the window's size, and each time the line
// stands where it stood.
TEST_F(EventAreaOnX11, TheCursorLineStaysWhenTheWindowManagerResizesTheWindow)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    // The line runs through the ruler, the global tracks' strip and the
    // area, each a time view with a cursor of its own on the window's one
    // overlay; its grey over the white is darker than the grid's bar line
    // (and, in the ruler, lighter than the scale's black tick).
    struct Probe
    {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {{kAreaLeft + 2, 60, 0xFF3D3D3D},
                            {kAreaLeft, kAreaTop - 30, 0xFF454545},
                            {kAreaLeft, kAreaTop + 20, 0xFF454545},
                            {kAreaLeft, kAreaTop + 90, 0xFF454545}};
    // The window's width once the window manager has given it one; 0 while
    // the start's placing may still change it.
    int width = 0;
    const auto lineShown = [&](const Platform::Image& shot)
    {
        if (width != 0 && shot.getWidth() != width) return false;
        for (const Probe& probe : probes)
            if (probe.y >= shot.getHeight() || shot.getPixel(probe.x, probe.y) != probe.colour) return false;
        return true;
    };
    const auto resizedTo = [&](int from)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (windowWidth(window, width) && width != from) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot, lineShown)) << "the line after the start";
    ASSERT_TRUE(windowWidth(window, width));

    struct Spot
    {
        int x, y;
    };
    // The title bar lies above the window's own top left.
    const Spot titleBar{width / 2, -8};
    int before = width;
    ASSERT_TRUE(clickAt(window, titleBar, 2));
    ASSERT_TRUE(resizedTo(before)) << "the title bar's double click restores the window's size";
    EXPECT_TRUE(settledShot(window, shot, lineShown)) << "the line after the restore to " << width;

    before = width;
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowsize " + window + " 900 640"), 0);
    ASSERT_TRUE(resizedTo(before));
    EXPECT_TRUE(settledShot(window, shot, lineShown)) << "the line after the resize to " << width;

    before = width;
    ASSERT_TRUE(clickAt(window, Spot{width / 2, -8}, 2));
    ASSERT_TRUE(resizedTo(before)) << "the second double click maximizes the window";
    EXPECT_TRUE(settledShot(window, shot, lineShown)) << "the line after the maximize to " << width;

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace
