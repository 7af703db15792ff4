// The track presets' menu in the running program over a fixture content
// folder: the user's content folder holds three MIDI track presets and an
// audio one, the media database scans it at start-up (the user chose to scan
// also while no browser is open), and the inspector page of the project's
// MIDI track pops up the menu of the database's presets that fit the track
// (and the program's factory MIDI preset), as the reviewed picture shows it.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Named: the test programs compile files together.
namespace PresetMenusProgramTest
{

using QuivraTesting::runWithDisplay;

constexpr const char* kProjectName = "Preset Menus";
// A spot in the header column inside the first track's row.
constexpr int kHeaderX = 100;
constexpr int kFirstRowY = 112 + 15;

struct Spot
{
    int x = 0, y = 0;
};

// The media scan leaves out the system's folders, "/tmp" among them: the
// content folder the user chose lies in the build tree, or below the home
// folder's cache when the build tree itself is in a system folder (a fresh
// clone in "/tmp"), in a temporary folder of its own that goes with the test.
QuivraTesting::TempFolder* contentOutsideSystemFolders()
{
    return new QuivraTesting::TempFolder(QuivraTesting::besideProgramOutsideSystemFolders("presetmenustemp"),
                                         "presetmenuscontent");
}

// The MIDI track inspector's preset menu, in the window.
constexpr Spot kPresetMenu{148, 550};

class PresetMenusOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    PresetMenusOnX11() : ProgramOnDisplay("presetmenusprogram") {}

    std::string projectFolder() const { return temp.at(kProjectName); }
    std::string projectFile() const { return projectFolder() + "/" + kProjectName + ".veltraxon-project"; }
    std::string trackPresets() const { return content->at("Track Presets"); }
    std::unique_ptr<QuivraTesting::TempFolder> content{contentOutsideSystemFolders()};

    // The project's one MIDI track, and the content folder's presets, written
    // as the program writes them in a child process: the start-up records
    // they need change state of this one.
    ::testing::AssertionResult writeFixture()
    {
        std::filesystem::create_directories(projectFolder());
        std::filesystem::create_directories(trackPresets() + "/MIDI");
        std::filesystem::create_directories(trackPresets() + "/Audio");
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
                auto* track = new MMidiTrackEvent(root, PConnectionInfo(), u"Lead");
                MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
                const bool inserted = accessor && accessor->insert(track);
                if (accessor) accessor->release();
                if (!inserted) track->releaseRef();
                written = inserted &&
                          PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
                // Three presets of a MIDI track each, and one of an audio
                // track, which does not fit a MIDI track.
                for (const char16* name : {u"Bass", u"Zeta", u"alpha", u"Organ"})
                {
                    const bool audio = std::u16string(name) == u"Organ";
                    CmArray one(0, 1);
                    one.ownership = 1;
                    if (audio)
                        one.add(new MAudioTrackEvent(root, PConnectionInfo(), name));
                    else
                        one.add(new MMidiTrackEvent(root, PConnectionInfo(), name));
                    std::string leaf;
                    for (const char16* c = name; *c; ++c)
                        leaf += static_cast<char>(*c);
                    const std::string path = trackPresets() + (audio ? "/Audio/" : "/MIDI/") + leaf + ".trackpreset";
                    auto* file = new PTrackTemplateFile(PTrackTemplateFile::kNew,
                                                        new FNPath(FNPath::fromNative(path, FPath::kFile)));
                    written = file->write(one) && written;
                    file->releaseRef();
                }
            }
            document->releaseRef();
            _exit(written ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the fixture was not written";
        return ::testing::AssertionSuccess();
    }
    // The project opens as the last one; the media database scans the
    // content folders while no browser is open ("Stop scanning folders when
    // closing Karnbox" off).
    bool writeSettings()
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
                "</member></obj>"
                "<obj class=\"FDefaults\" ID=\"3\"><string name=\"Group\" value=\"Karnbox\"/><member "
                "name=\"Values\"><int name=\"stop scanning when closing\" value=\"0\"/></member></obj>" +
                std::string(ProjectWindowTesting::kUnmaximizedDefaults) + "</list></Defaults>") &&
               QuivraTesting::writeFile(
                   temp.at("config/Quivra 2") + "/ContentManager.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?><ContentManager>"
                   "<list name=\"QEB Sound User Content\" type=\"obj\">" +
                       contentPath("1") + "</list>" + contentPath("2", "Active User Content") + "</ContentManager>");
    }
    // The chosen content folder as the content manager stores it.
    std::string contentPath(const char* id, const char* name = nullptr) const
    {
        const std::filesystem::path folder(content->path);
        return std::string("<obj class=\"FNPath\" ") + (name ? std::string("name=\"") + name + "\" " : "") +
               "ID=\"" + id + "\"><string name=\"Name\" value=\"" + folder.filename().string() +
               "\" wide=\"true\"/><string name=\"Path\" value=\"" + folder.parent_path().string() +
               "/\" wide=\"true\"/><int name=\"Type\" value=\"1\"/><int name=\"PathType\" value=\"2\"/></obj>";
    }
    // How many rows of MIDI track presets the program's database holds.
    int midiPresetRows()
    {
        const std::string file = temp.at("config/Quivra 2/karnbox.db");
        if (!std::filesystem::exists(file)) return 0;
        std::string out;
        if (QuivraTesting::runCommand("sqlite3 -batch -readonly '" + file +
                                          "' \"SELECT count(*) FROM media WHERE MediaType LIKE 'TrackPreset|Midi%'\"",
                                      out) != 0)
            return 0;
        return std::atoi(out.c_str());
    }
    std::string rows()
    {
        std::string out;
        QuivraTesting::runCommand("sqlite3 -batch -readonly '" + temp.at("config/Quivra 2/karnbox.db") +
                                      "' \"SELECT url, MediaType FROM media\"",
                                  out);
        return out;
    }
    bool waitForMidiPresets(int wanted)
    {
        const auto end = std::chrono::steady_clock::now() + 2 * kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (midiPresetRows() >= wanted) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    bool clickWith(const std::string& window, Spot spot)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + spot.x) + " " +
                                             std::to_string(top + spot.y) + " click 1") == 0;
    }
};

TEST_F(PresetMenusOnX11, TheMidiTracksPresetMenuListsTheTrackPresetsOfTheDatabaseThatFitIt)
{
    ASSERT_TRUE(writeFixture());
    ASSERT_TRUE(writeSettings());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    // The database's rows first: the inspector asks for its menu once.
    ASSERT_TRUE(waitForMidiPresets(3)) << midiPresetRows() << " rows: " << rows();

    ASSERT_TRUE(clickWith(window, {kHeaderX, kFirstRowY}));
    ASSERT_TRUE(keyTo(window, "2")) << "the inspector page";
    Platform::Image page;
    ASSERT_TRUE(settledShot(window, page));

    // The menu pops up with the three MIDI presets of the content folder and
    // the program's own MIDI one, by name without extension and sorted
    // (upper case first), none chosen; the audio and instrument presets do
    // not fit.
    ASSERT_TRUE(clickWith(window, kPresetMenu));
    const std::string menu = findNamelessWindow();
    ASSERT_FALSE(menu.empty()) << "the preset menu did not pop up";
    Platform::Image shot;
    ASSERT_TRUE(settledShot(menu, shot));
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "program-track-preset-menu"), "");
    ASSERT_TRUE(escapeUntilGone([&] { return !namelessWindow().empty(); }));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);

}

} // namespace PresetMenusProgramTest
