// "Export MIDI Loop" in the running program on an X server of its own: on a
// project the test writes (one instrument track with a part), opened as the
// last project of the settings, the user's key for the command (File > Key
// Commands... gives it one) on the clicked part opens the create-media
// dialog "Save Midi Loop" over "MIDI Loops" of the program's content folder
// (the user has chosen none; the save makes it), its file name field and the
// loop's attributes as its reviewed picture shows them; Escape writes
// nothing, and the name typed (the field has the keys) with Return writes a
// loop file there.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/model/mmidipartevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "platform/imageio/image.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Named: the test programs compile files together.
namespace MidiLoopExportOnX11Test
{

using QuivraTesting::runWithDisplay;

constexpr const char* kProjectName = "Loops";
// The first row of the main event area (right of the header column, below
// the transport rows and the global tracks' strip), inside the part from
// 1 s to 3 s; the row is high enough to draw its parts.
constexpr int32 kTrackHeight = 87;
constexpr int kPartX = 300;
constexpr int kPartY = 150;
// Below the track's row in the event area.
constexpr int kBelowRowsY = 292;
// The project window's rows above the tabs of its lower zone.
constexpr int kAboveLowerZone = 370;
// The create-media dialog right of its location tree, which lists the
// machine's drives: the file name field and the new loop's attributes.
constexpr int kRightOfTree = 212;

class MidiLoopExportOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MidiLoopExportOnX11() : ProgramOnDisplay("midiloopexport") {}

    std::string projectFolder() const { return temp.at(kProjectName); }
    std::string projectFile() const { return projectFolder() + "/" + kProjectName + ".veltraxon-project"; }
    std::string loopFolder() const { return temp.at("data/Quivra Content/MIDI Loops"); }

    // One instrument track holding a part from 1 s to 3 s,
    // written as the program writes projects, in a child process: the
    // start-up records it needs change state of this one.
    ::testing::AssertionResult writeProject(const std::string& loopPath = {})
    {
        std::filesystem::create_directories(projectFolder());
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            MInstrumentTrack::startUp();
            auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
            auto* document = new PArrangement(folder);
            folder->releaseRef();
            MRoot* root = document->getRoot();
            bool written = false;
            MInstrumentTrackEvent* track = root ? MInstrumentTrackEvent::create(root) : nullptr;
            if (track && root->getChildNode())
            {
                track->setName(u"Keys");
                track->setHeight(kTrackHeight);
                MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
                bool inserted = accessor && accessor->insert(track);
                if (accessor) accessor->release();
                if (!inserted) track->releaseRef();
                auto* part = new MMidiPartEvent(u"Riff", TTimeDomain());
                part->setStart(1.0);
                part->setLength(2.0);
                accessor = inserted && track->getChildNode() ? track->getChildNode()->createAccessor(MAccessor::kWrite)
                                                             : nullptr;
                const bool placed = accessor && accessor->insert(part);
                if (accessor) accessor->release();
                if (!placed) part->releaseRef();
                written = inserted && placed &&
                          PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
                // The part as a loop file of its own, as the export writes it.
                if (written && !loopPath.empty())
                {
                    MContext* lane = MContext::createContext(track->getChildNode());
                    auto* loop = new PMidiLoopFile(PMidiLoopFile::kNew,
                                                   new FNPath(FNPath::fromNative(loopPath, FPath::kFile)));
                    written = lane && loop->write(part, lane);
                    loop->releaseRef();
                    if (lane) lane->releaseRef();
                }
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
            "<string name=\"Name\" value=\"" +
                std::string(kProjectName) +
                ".veltraxon-project\" wide=\"true\"/><string name=\"Path\" value=\"" + projectFolder() +
                "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
                "<int name=\"Was Running\" value=\"1\"/><int name=\"Show Tips\" value=\"0\"/>"
                "</member></obj>" +
                std::string(ProjectWindowTesting::kUnmaximizedDefaults) + "</list></Defaults>");
    }
    // The user's key commands (the settings file "Key Commands"): only this
    // command, on this key.
    bool writeUserKey(const char* categoryName, const char* commandName, const char16* key)
    {
        std::filesystem::create_directories(temp.at("config/Quivra 2"));
        auto* keys = new FAttributes;
        auto* category = new FAttributes;
        category->setStringObject("Name", Veltraxon::String(categoryName));
        auto* command = new FAttributes;
        command->setStringObject("Name", Veltraxon::String(commandName));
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
    bool clickWith(const std::string& window, int x, int y)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                                             std::to_string(top + y) + " click 1") == 0;
    }
    bool typeText(const std::string& text)
    {
        return runWithDisplay(display(), "xdotool type --delay 40 '" + text + "'") == 0;
    }
    // Waits until the window of the title is gone.
    bool gone(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::string out;
            if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &out) != 0 ||
                out.empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Waits for a complete file: the dialog goes before the loop is written,
    // which renames it into place whole.
    bool waitForFile(const std::string& path)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!std::filesystem::is_regular_file(path))
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    static std::string xmlRoot(const std::string& path)
    {
        std::string out;
        if (QuivraTesting::runCommand("xmllint --xpath 'name(/*)' '" + path + "'", out) != 0) return "(xmllint)";
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    static std::string listing(const std::string& folder)
    {
        std::string names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names += "'" + entry.path().filename().string() + "' ";
        return names;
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
    static int count(const std::string& text, const std::string& part)
    {
        int found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++found;
        return found;
    }
    // Saves the project with the user's key until what it holds has
    // `wanted` times `part` (the drop's edit may land after the key), or the
    // deadline passes; the last file's text.
    std::string saveUntil(const std::string& window, const std::string& part, int wanted)
    {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            const auto before = std::filesystem::exists(projectFile())
                                    ? std::filesystem::last_write_time(projectFile())
                                    : std::filesystem::file_time_type();
            if (!keyTo(window, "ctrl+s")) return text;
            while (std::chrono::steady_clock::now() < end && std::filesystem::exists(projectFile()) &&
                   std::filesystem::last_write_time(projectFile()) == before)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            text = QuivraTesting::readFile(projectFile());
            if (count(text, part) >= wanted) return text;
        }
        return text;
    }
    // Opens the save dialog: a click selects the part, the user's key runs
    // the command; the dialog's window, settled.
    std::string openSaveDialog(const std::string& window, Platform::Image& shot)
    {
        if (!clickWith(window, kPartX, kPartY)) return {};
        if (!keyTo(window, "ctrl+alt+e")) return {};
        const std::string dialog = findWindow("Save Midi Loop");
        if (dialog.empty() || !settledShot(dialog, shot)) return {};
        return dialog;
    }
};

TEST_F(MidiLoopExportOnX11, TheUsersKeyOnAPartSavesItAsALoopInTheLoopFolder)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    ASSERT_TRUE(writeUserKey("File", "Export MIDI Loop", u"Command+Alt+E"));
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));
    EXPECT_FALSE(std::filesystem::exists(loopFolder())) << "made by the first save, not by the start";

    // Escape cancels: nothing is written.
    Platform::Image shot;
    std::string dialog = openSaveDialog(window, shot);
    ASSERT_FALSE(dialog.empty()) << "the key opened no \"Save Midi Loop\"";
    EXPECT_TRUE(std::filesystem::is_directory(loopFolder())) << "the dialog's folder";
    ASSERT_GT(shot.getWidth(), kRightOfTree);
    EXPECT_EQ(QuivraTesting::compareWithReference(
                  cropShot(shot, kRightOfTree, 0, shot.getWidth() - kRightOfTree, shot.getHeight()),
                  QUIVRA_APP_TEST_DATA, "save-midi-loop"),
              "");
    ASSERT_TRUE(keyTo(dialog, "Escape"));
    ASSERT_TRUE(gone("Save Midi Loop"));
    EXPECT_TRUE(std::filesystem::is_empty(loopFolder())) << listing(loopFolder());

    // Again: the typed name and Return write the loop, which reads as one.
    dialog = openSaveDialog(window, shot);
    ASSERT_FALSE(dialog.empty()) << "the key opened no \"Save Midi Loop\" again";
    ASSERT_TRUE(typeText("Riff Loop"));
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Return"));
    ASSERT_TRUE(gone("Save Midi Loop")) << "Return pressed OK";
    const std::string saved = loopFolder() + "/Riff Loop.midiloop";
    ASSERT_TRUE(waitForFile(saved)) << "no loop under the typed name: " << listing(loopFolder());
    EXPECT_EQ(xmlRoot(saved), "midiloop");
    const std::string text = QuivraTesting::readFile(saved);
    EXPECT_NE(text.find("MInstrumentTrackEvent"), std::string::npos) << "the instrument track's template";
    EXPECT_NE(text.find("\"MidiLoop\""), std::string::npos) << "its media type";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

// A loop file dropped from outside (the XDND peer) below the tracks of the
// event area: a new instrument track named after the file, with the loop's
// part where it was dropped.
TEST_F(MidiLoopExportOnX11, ADroppedLoopFileMakesANewTrackNamedAfterItWithItsPart)
{
    const std::string loop = temp.at("Bass Groove.midiloop");
    ASSERT_TRUE(writeProject(loop));
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));

    EXPECT_EQ(dropFile(window, kPartX, kBelowRowsY, loop), "finished 1\n");
    const std::string text = saveUntil(window, "class=\"MInstrumentTrackEvent\"", 2);
    EXPECT_EQ(count(text, "class=\"MInstrumentTrackEvent\""), 2) << "the loop's track joined";
    EXPECT_NE(text.find("value=\"Bass Groove\""), std::string::npos) << "named after the file";
    EXPECT_EQ(count(text, "class=\"MMidiPartEvent\""), 2) << "the loop's part on it";

    // The window above its lower zone, whose settings page names this
    // test's own folders.
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_GT(shot.getHeight(), kAboveLowerZone);
    EXPECT_EQ(QuivraTesting::compareWithReference(cropShot(shot, 0, 0, shot.getWidth(), kAboveLowerZone),
                                                  QUIVRA_APP_TEST_DATA, "midi-loop-dropped"),
              "");

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace MidiLoopExportOnX11Test
