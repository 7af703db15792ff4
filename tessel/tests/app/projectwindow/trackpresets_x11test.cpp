// Track presets in the program's project window on an X server of its own,
// on a project the test writes (one audio track), opened as the last project
// of the settings: the header menu's "Create Track Preset..." opens the
// create-media dialog over the program's content folder (the user has chosen
// none), where the name typed (its file name field has the keys) and Return
// save the preset; a preset file dropped by another program (the XDND peer)
// on the header column below the track makes its tracks, which one undo
// takes back. "Apply Track Preset..." opens the select pop-up, a media
// browser over the presets as its reviewed picture shows it: the row clicked
// shows on the track at once, Escape gives the track back as it was and
// Return keeps the one chosen.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Named: the test programs compile files together.
namespace TrackPresetsOnX11Test
{

using QuivraTesting::runWithDisplay;

constexpr const char* kProjectName = "Presets";
constexpr double kOrganDelay = 0.25;

// The main track list starts below the transport rows (56) and the global
// tracks' strip (56); a spot in the header column inside the first row, and
// one well below it.
constexpr int kHeaderX = 100;
constexpr int kFirstRowY = 112 + 15;
constexpr int kBelowRowsY = 112 + 180;
// The lower zone's "Inspector" tab, and the Inspector's delay line below it.
constexpr int kInspectorTabX = 150;
constexpr int kInspectorTabY = 383;
constexpr int kDelayTop = 425;
constexpr int kDelayBottom = 448;
// The user's "Organ" in the select pop-up's list of audio track presets,
// below its title row and the factory "Audio Track" (rows of 14 pixels).
constexpr int kOrganRowX = 60;
constexpr int kOrganRowY = 24 + 1 * 14 + 7;
// Right of every name in the pop-up's list: its background.
constexpr int kListBlankX = 300;

class TrackPresetsOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    TrackPresetsOnX11() : ProgramOnDisplay("trackpresets") {}

    std::string projectFolder() const { return temp.at(kProjectName); }
    std::string projectFile() const { return projectFolder() + "/" + kProjectName + ".veltraxon-project"; }
    std::string presetFolder() const { return temp.at("data/Quivra Content/Track Presets/Audio"); }
    std::string presetFile() const { return temp.at("desktop/Bass.trackpreset"); }
    // A preset of one other audio track in the user's folder, written with
    // the project when asked.
    std::string organFile() const { return presetFolder() + "/Organ.trackpreset"; }
    bool withOrgan = false;

    // One audio track, written as the program writes projects, and a preset
    // of another one, in a child process: the start-up records it needs
    // change state of this one.
    ::testing::AssertionResult writeProject()
    {
        std::filesystem::create_directories(projectFolder());
        std::filesystem::create_directories(temp.at("desktop"));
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
                written = inserted &&
                          PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
                CmArray list(0, 2);
                list.ownership = 1;
                for (const char16* name : {u"Bass", u"Pad"})
                    list.add(new MAudioTrackEvent(root, PConnectionInfo(), name));
                auto* preset = new PTrackTemplateFile(
                    PTrackTemplateFile::kNew, new FNPath(FNPath::fromNative(presetFile(), FPath::kFile)));
                written = preset->write(list) && written;
                preset->releaseRef();
                if (withOrgan)
                {
                    std::filesystem::create_directories(presetFolder());
                    CmArray one(0, 1);
                    one.ownership = 1;
                    auto* organ = new MAudioTrackEvent(root, PConnectionInfo(), u"Organ");
                    organ->setDelay(kOrganDelay);
                    one.add(organ);
                    auto* file = new PTrackTemplateFile(
                        PTrackTemplateFile::kNew, new FNPath(FNPath::fromNative(organFile(), FPath::kFile)));
                    written = file->write(one) && written;
                    file->releaseRef();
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
    bool clickWith(const std::string& window, int x, int y, int button)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                                             std::to_string(top + y) + " click " + std::to_string(button)) ==
               0;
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
    // The project as a save writes it; empty when no save came.
    std::string save(const std::string& window)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return {};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool saved = false;
        while (!saved && std::chrono::steady_clock::now() < end)
        {
            const ino_t now = projectInode();
            saved = now != 0 && now != before;
            if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return saved ? QuivraTesting::readFile(projectFile()) : std::string();
    }
    // Opens the header menu of the first track and takes its entry `ups`
    // up from the end ("Apply Track Preset..." 1, "Create Track Preset..." 2).
    bool headerMenuEntry(const std::string& window, int ups)
    {
        if (!clickWith(window, kHeaderX, kFirstRowY, 3)) return false;
        // A key typed before the menu grabs the keyboard goes to the window.
        if (!QuivraTesting::waitForKeyboardGrab(display())) return false;
        for (int i = 0; i < ups; ++i)
            if (!QuivraTesting::fakeKey(display(), "Up")) return false;
        return QuivraTesting::fakeKey(display(), "Return");
    }
    // Text typed into the window that has the keyboard, as a user types it.
    bool typeText(const std::string& text)
    {
        return runWithDisplay(display(), "xdotool type --delay 40 '" + text + "'") == 0;
    }
    // The root element's name of an XML file, as xmllint reads it.
    static std::string xmlRoot(const std::string& path)
    {
        std::string out;
        if (QuivraTesting::runCommand("xmllint --xpath 'name(/*)' '" + path + "'", out) != 0)
            return "(xmllint)";
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    // The band of the window from `top` to `bottom`, left of `right`, as drawn now.
    std::string band(const std::string& window, int top, int bottom, int right)
    {
        Platform::Image whole;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), whole)) return {};
        std::string pixels;
        const int width = std::min(right, int(whole.getWidth()));
        for (int32_t y = top; y < bottom && y < whole.getHeight(); ++y)
            pixels.append(reinterpret_cast<const char*>(whole.getRow(y)), std::size_t(width) * 4);
        return pixels;
    }
    // The Inspector's delay line, with the track's delay in it.
    std::string delayLine(const std::string& window) { return band(window, kDelayTop, kDelayBottom, 250); }
    // The delay line once two looks 700 ms apart agree (the Inspector
    // fills its lines after it shows); empty after a minute.
    std::string settledDelayLine(const std::string& window)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        std::string previous = delayLine(window);
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            std::string now = delayLine(window);
            if (!now.empty() && now == previous) return now;
            previous = std::move(now);
        }
        return {};
    }
    // Waits until the dialog is drawn and stays so: a click on its list
    // before the list is filled selects nothing.
    bool dialogSettled(const std::string& dialog)
    {
        Platform::Image shot;
        return rowShowsText(dialog, kOrganRowY) && settledShot(dialog, shot);
    }
    bool dialogSettled(const std::string& dialog, Platform::Image& shot)
    {
        return rowShowsText(dialog, kOrganRowY) && settledShot(dialog, shot);
    }
    // Waits until the list draws a name on the line: the presets come from
    // the media database's answer, after the dialog opened.
    bool rowShowsText(const std::string& dialog, int y)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            Platform::Image shot;
            if (QuivraTesting::grabWindow(display(), std::stoul(dialog), shot) && shot.getWidth() > kListBlankX)
                for (int line = y - 4; line <= y + 4 && line < shot.getHeight(); ++line)
                    for (int x = kOrganRowX - 30; x < kOrganRowX + 60; ++x)
                        if (shot.getPixel(x, line) != shot.getPixel(kListBlankX, line)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Waits until the delay line is drawn as `wanted` (or, with `same`
    // false, otherwise than it), as long as a window may take to show: the
    // debug program on a loaded machine redraws seconds after the change.
    bool delayLineBecomes(const std::string& window, const std::string& wanted, bool same)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            const std::string now = delayLine(window);
            if (!now.empty() && (now == wanted) == same) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Waits for a file: the dialog goes before the preset is written.
    static bool waitForFile(const std::string& path)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!std::filesystem::is_regular_file(path))
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return true;
    }
    static std::string listing(const std::string& folder)
    {
        std::string names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names += "'" + entry.path().filename().string() + "' ";
        return names;
    }
    static int count(const std::string& text, const std::string& part)
    {
        int found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++found;
        return found;
    }
};

TEST_F(TrackPresetsOnX11, TheHeaderSavesInTheContentFolderAndADroppedPresetMakesItsTracks)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    // Placed, sized and laid out, its track's row drawn: a right click before
    // that finds no row and opens another menu (a fixed wait was too short on
    // a busy machine).
    Platform::Image placed;
    ASSERT_TRUE(settledShot(window, placed));

    // The header's menu, up from no entry: "Apply Track Preset...", then
    // "Create Track Preset...". Escape cancels the dialog, also while its
    // name field has the keys.
    ASSERT_TRUE(headerMenuEntry(window, 2));
    std::string dialog = findWindow("Save Track Preset");
    ASSERT_FALSE(dialog.empty()) << "the header's menu opened no save dialog";
    EXPECT_TRUE(std::filesystem::is_directory(presetFolder())) << "the dialog's folder";
    ASSERT_TRUE(keyTo(dialog, "Escape"));
    EXPECT_TRUE(waitUntilGone("Save Track Preset"));
    EXPECT_TRUE(std::filesystem::is_empty(presetFolder())) << "a cancel writes nothing";

    // Again: the name typed goes into the field and Return saves the preset
    // under it, a file read back as a track preset.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(headerMenuEntry(window, 2));
    dialog = findWindow("Save Track Preset");
    ASSERT_FALSE(dialog.empty()) << "the header's menu opened no save dialog again";
    ASSERT_TRUE(typeText("Warm Lead"));
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Return"));
    EXPECT_TRUE(waitUntilGone("Save Track Preset")) << "Return pressed OK";
    const std::string saved = presetFolder() + "/Warm Lead.trackpreset";
    ASSERT_TRUE(waitForFile(saved)) << "no preset under the typed name: " << listing(presetFolder());
    EXPECT_EQ(xmlRoot(saved), "trackpreset");
    EXPECT_NE(QuivraTesting::readFile(saved).find("Lead"), std::string::npos) << "the preset holds the track";

    // The preset file dropped below the track makes its tracks (with a
    // track selected, the selected tracks would take it): a click on the
    // empty space deselects the track the menu's click selected.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(clickWith(window, kHeaderX, kBelowRowsY, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(dropFile(window, kHeaderX, kBelowRowsY, presetFile()), "finished 1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string two = save(window);
    ASSERT_FALSE(two.empty()) << "the project was not saved";
    EXPECT_EQ(count(two, "class=\"MAudioTrackEvent\""), 3) << "the dropped preset made its two tracks";
    EXPECT_NE(two.find("value=\"Bass"), std::string::npos) << "named after the preset";

    // One undo takes both back.
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string one = save(window);
    ASSERT_FALSE(one.empty()) << "the project was not saved again";
    EXPECT_EQ(count(one, "class=\"MAudioTrackEvent\""), 1);

    // The preset saved from the dialog, dropped, makes its track; undo
    // takes it back.
    EXPECT_EQ(dropFile(window, kHeaderX, kBelowRowsY, saved), "finished 1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string withSaved = save(window);
    ASSERT_FALSE(withSaved.empty()) << "the project was not saved after the second drop";
    EXPECT_EQ(count(withSaved, "class=\"MAudioTrackEvent\""), 2) << "the saved preset made its track";
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(count(save(window), "class=\"MAudioTrackEvent\""), 1);

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

TEST_F(TrackPresetsOnX11, ApplyingBrowsesPresetsLiveCancelGivesTheTrackBackAndOkKeepsTheChoice)
{
    withOrgan = true;
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    // Placed, sized and laid out, its track's row drawn: a right click before
    // that finds no row and opens another menu (a fixed wait was too short on
    // a busy machine).
    Platform::Image placed;
    ASSERT_TRUE(settledShot(window, placed));
    const std::string original = save(window);
    ASSERT_FALSE(original.empty()) << "the project was not saved";
    ASSERT_EQ(count(original, "value=\"Lead\""), 1);
    ASSERT_EQ(count(original, "name=\"Delay\""), 0);

    // The Inspector shows the track the click on its header selects. The
    // lower zone shows the settings first, where the delay line will be.
    const std::string settings = delayLine(window);
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(clickWith(window, kInspectorTabX, kInspectorTabY, 1));
    ASSERT_TRUE(delayLineBecomes(window, settings, false)) << "the Inspector did not show";
    ASSERT_TRUE(clickWith(window, kHeaderX, kFirstRowY, 1));
    const std::string before = settledDelayLine(window);
    ASSERT_FALSE(before.empty()) << "the Inspector's delay line did not settle";

    // The menu's "Apply Track Preset..." browses the user's audio presets;
    // the one clicked shows on the track while the dialog is up (its delay
    // in the Inspector), and Escape (Cancel) gives the track back as it was.
    ASSERT_TRUE(headerMenuEntry(window, 1));
    std::string dialog = findWindow("Apply Track Preset");
    ASSERT_FALSE(dialog.empty()) << "the header's menu opened no apply dialog" << QuivraTesting::readFile(errorPath());
    // A media browser's list, as its reviewed picture shows it.
    Platform::Image popup;
    ASSERT_TRUE(dialogSettled(dialog, popup));
    // The factory presets and the user's may come in two answers: the whole
    // list shows before the click below goes to its row.
    EXPECT_EQ(matchesReferenceSoon(dialog, popup, QUIVRA_APP_TEST_DATA, "apply-track-preset-popup"), "");
    ASSERT_TRUE(clickWith(dialog, kOrganRowX, kOrganRowY, 1));
    EXPECT_TRUE(delayLineBecomes(window, before, false)) << "the browsed preset did not show on the track";
    EXPECT_TRUE(std::filesystem::exists(temp.at("data/Quivra Content/Track Presets/__temp__")))
        << "the backup of the track while browsing";
    ASSERT_TRUE(keyTo(dialog, "Escape"));
    EXPECT_TRUE(waitUntilGone("Apply Track Preset"));
    EXPECT_TRUE(delayLineBecomes(window, before, true)) << "Cancel left the preset's delay on the track";
    const std::string cancelled = save(window);
    ASSERT_FALSE(cancelled.empty()) << "the project was not saved after the cancel";
    EXPECT_EQ(count(cancelled, "value=\"Lead\""), 1) << "Cancel keeps the track's name";
    EXPECT_EQ(count(cancelled, "name=\"Delay\""), 0) << "Cancel gives the track its settings back";
    EXPECT_EQ(count(cancelled, "class=\"LastAppliedFileInfo\""), 0) << "nor is the browsed preset recorded";
    EXPECT_FALSE(std::filesystem::exists(temp.at("data/Quivra Content/Track Presets/__temp__")))
        << "the backup goes with the dialog";

    // Browsed again and confirmed, the preset stays on the track.
    ASSERT_TRUE(headerMenuEntry(window, 1));
    dialog = findWindow("Apply Track Preset");
    ASSERT_FALSE(dialog.empty()) << "the header's menu opened no apply dialog again";
    ASSERT_TRUE(dialogSettled(dialog));
    ASSERT_TRUE(clickWith(dialog, kOrganRowX, kOrganRowY, 1));
    EXPECT_TRUE(delayLineBecomes(window, before, false)) << "the preset browsed again did not show";
    ASSERT_TRUE(keyTo(dialog, "Return"));
    EXPECT_TRUE(waitUntilGone("Apply Track Preset"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(delayLine(window), before) << "OK keeps the preset's delay";
    const std::string applied = save(window);
    ASSERT_FALSE(applied.empty()) << "the project was not saved after OK";
    EXPECT_NE(applied.find("<float name=\"Delay\" value=\"0.25\"/>"), std::string::npos)
        << "OK keeps the preset's settings";
    EXPECT_EQ(count(applied, "class=\"LastAppliedFileInfo\""), 1) << "and records it on the track";
    EXPECT_EQ(count(applied, "class=\"MAudioTrackEvent\""), 1) << "applied to the track, none made";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace TrackPresetsOnX11Test
