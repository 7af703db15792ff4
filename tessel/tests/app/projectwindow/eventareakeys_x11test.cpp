// The program on a project the test writes: one audio track "Tone" with two
// events of a second, at 1 s and at 3 s. The user gave keys to event area
// commands that have none by default ("Key Commands" in the settings); the
// keys act on the window's event area, each as one undo step. What the
// project holds is read back in a child process from the file the program
// saves.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

// Named: the test programs compile files together.
namespace EventAreaKeysTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kProjectName = "Event Keys";

class EventAreaKeysOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    EventAreaKeysOnX11() : CrossfadeProjectOnDisplay("eventareakeys", kProjectName) {}

    // The two events apart from each other (no crossfade), on a clip of 1 s.
    ::testing::AssertionResult writeEvents(std::vector<double> starts = {1.0, 3.0})
    {
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder() + "/Audio");
        const std::string wav = projectFolder() + "/Audio/tone.wav";
        const std::string command = "sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 1 sine 440";
        if (std::system(command.c_str()) != 0 || !fs::is_regular_file(wav))
            return ::testing::AssertionFailure() << "sox (./dev deps installs it) made no clip: " << command;
        const std::string report = temp.at("write-report.txt");
        fs::remove(report);
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            const std::string problem = writeEventsHere(wav, starts);
            QuivraTesting::writeFile(report, problem);
            _exit(problem.empty() ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure()
                   << "writing the project failed: " << QuivraTesting::readFile(report);
        return ::testing::AssertionSuccess();
    }
    std::string writeEventsHere(const std::string& wav, const std::vector<double>& starts)
    {
        auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
        auto* document = new PArrangement(folder);
        folder->releaseRef();
        MRoot* root = document->getRoot();
        if (!root || !root->getChildNode()) return "the project has no track list";
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Tone");
        track->setHeight(CrossfadeProjectTesting::kTrackHeight);
        const bool trackIn = CrossfadeProjectTesting::insertInto(root->getChildNode(), track);
        auto* path = new FNPath(FNPath::fromNative(wav, FPath::kFile));
        auto* file = new AudioFile(path, false);
        path->releaseRef();
        auto* clip = new PAudioClip(file);
        file->releaseRef();
        clip->setRoot(root);
        clip->setPool(PPool::of(root));
        PPool::of(root)->insertMedium(clip);
        bool eventsIn = trackIn;
        for (const double start : starts)
        {
            if (!trackIn) break;
            auto* event = new MAudioEvent(clip);
            event->setStart(start);
            event->setLength(1.0);
            eventsIn = CrossfadeProjectTesting::insertInto(track->getChildNode(), event) && eventsIn;
        }
        const bool written =
            PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
        clip->releaseRef();
        document->releaseRef();
        if (!trackIn) return "the track did not go into the project";
        if (!eventsIn) return "the events did not go into the track";
        if (!written) return "the project was not written";
        return {};
    }

    // The user's key commands: these commands of category "Edit" on these keys.
    bool writeUserKeys(const std::vector<std::pair<const char*, const char16*>>& bindings)
    {
        fs::create_directories(temp.at("config/Quivra 2"));
        auto* keys = new FAttributes;
        auto* category = new FAttributes;
        category->setStringObject("Name", Veltraxon::String("Edit"));
        for (const auto& [name, key] : bindings)
        {
            auto* command = new FAttributes;
            command->setStringObject("Name", Veltraxon::String(name));
            command->setWideString("Key", key);
            category->queueObject("Commands", command);
        }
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

    // A save writes a new file and renames it over the old one: its inode
    // tells that the save happened.
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // Saves with Ctrl+S and answers the starts of the track's events, in
    // seconds, as a child reads them from the file ("?" and what went wrong
    // otherwise).
    std::string saveAndRead(const std::string& window)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return "? no key";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (projectInode() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (projectInode() == before) return "? the project was not saved";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string report = temp.at("read-report.txt");
        fs::remove(report);
        const pid_t child = fork();
        if (child < 0) return "? no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            std::string starts = "? the project was not read";
            const FNPath file = FNPath::fromNative(projectFile(), FPath::kFile);
            if (PArrangement* document = PProjectFile::read(file, nullptr))
            {
                starts = "? no track \"Tone\"";
                MAccessor* tracks = document->getRoot()->getChildNode()->createAccessor(MAccessor::kRead);
                while (MEvent* track = tracks->next())
                {
                    if (!track->isA("MAudioTrackEvent") || !track->getName() ||
                        std::u16string(track->getName()) != u"Tone" || !track->getChildNode())
                        continue;
                    std::vector<double> times;
                    MAccessor* events = track->getChildNode()->createAccessor(MAccessor::kRead);
                    while (MEvent* event = events->next())
                        if (event->isA("MAudioEvent")) times.push_back(event->getStart());
                    events->release();
                    std::sort(times.begin(), times.end());
                    std::ostringstream text;
                    for (double time : times)
                        text << (text.tellp() > 0 ? " " : "") << std::round(time * 1000.0) / 1000.0;
                    starts = text.str();
                }
                tracks->release();
                document->releaseRef();
            }
            QuivraTesting::writeFile(report, starts);
            _exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "? reading the project failed";
        return QuivraTesting::readFile(report);
    }

    // A key, then a moment for the window to carry it out.
    void press(const std::string& window, const char* key)
    {
        ASSERT_TRUE(keyTo(window, key)) << key;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // A click on the event that starts at `second`; the events of a second
    // each span the area from 1 s to `end`. With `shift` the click adds to
    // the selection.
    void clickEventAt(const std::string& window, const Area& events, double second, double end = 4.0,
                      bool shift = false)
    {
        const double pixelsPerSecond = (events.right - events.left + 1) / (end - 1.0);
        const int x = events.left + static_cast<int>((second - 1.0 + 0.5) * pixelsPerSecond);
        int left = 0, top = 0;
        ASSERT_TRUE(origin(window, left, top));
        // A synchronous move waits for the pointer to move: it must not be there already.
        ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove 0 0"), 0);
        const std::string click = "mousemove --sync " + std::to_string(left + x) + " " +
                                  std::to_string(top + (events.top + events.bottom) / 2) + " click 1";
        ASSERT_EQ(runWithDisplay(display(),
                                 "xdotool " + (shift ? "keydown shift " + click + " keyup shift" : click)),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void quit(const std::string& window)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExitClosingAlert(), 0);
    }
};

// "Group" on the user's key groups the two selected events: a click on one
// then selects both, so Ctrl+C / Ctrl+V paste both at the cursor (the
// project's start). One Ctrl+Z (after the paste's own) takes the group back:
// the click selects the one event again. (A delete of the group would empty
// the project, and the window takes the tempo of the first events that come
// back as a step of its own.)
TEST_F(EventAreaKeysOnX11, TheUsersKeyForGroupGroupsTheSelectedEventsInOneUndoStep)
{
    ASSERT_TRUE(writeEvents());
    ASSERT_TRUE(rememberProject());
    ASSERT_TRUE(writeUserKeys({{"Group", u"Command+G"}}));
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    const auto copyFirst = [&]()
    {
        press(window, "ctrl+shift+a");
        clickEventAt(window, events, 1.0);
        press(window, "ctrl+c");
        press(window, "ctrl+v");
    };

    // Without the group a click selects one event, and only it is copied.
    copyFirst();
    EXPECT_EQ(saveAndRead(window), "0 1 3");
    press(window, "ctrl+z");

    press(window, "ctrl+a");
    press(window, "ctrl+g");
    copyFirst();
    EXPECT_EQ(saveAndRead(window), "0 1 2 3") << "the click on a member did not select the group";

    press(window, "ctrl+z");
    EXPECT_EQ(saveAndRead(window), "1 3");
    press(window, "ctrl+z");
    copyFirst();
    EXPECT_EQ(saveAndRead(window), "0 1 3") << "one undo did not take the group back";

    quit(window);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// "Fill Loop" on the user's key fills the loop with copies of the selected
// event: P puts the locators round both events (1 s to 4 s), the first is
// selected alone, and the key clears the loop and places it at 1, 2 and 3 s.
// One Ctrl+Z brings the two events back.
TEST_F(EventAreaKeysOnX11, TheUsersKeyForFillLoopFillsTheLoopInOneUndoStep)
{
    ASSERT_TRUE(writeEvents());
    ASSERT_TRUE(rememberProject());
    ASSERT_TRUE(writeUserKeys({{"Fill Loop", u"Command+B"}}));
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";

    // Keys reach the event area once a click gave it the focus.
    clickEventAt(window, events, 1.0);
    press(window, "ctrl+a");
    press(window, "p");
    press(window, "ctrl+shift+a");
    clickEventAt(window, events, 1.0);
    press(window, "ctrl+b");
    EXPECT_EQ(saveAndRead(window), "1 2 3");
    press(window, "ctrl+z");
    EXPECT_EQ(saveAndRead(window), "1 3") << "the fill is one step";

    quit(window);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The event area has the keys as soon as the project opens: without a click
// into it, Select All and Delete remove both events, and one undo brings
// them back.
TEST_F(EventAreaKeysOnX11, KeysReachTheEventAreaAsSoonAsTheProjectOpens)
{
    ASSERT_TRUE(writeEvents());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";

    ASSERT_TRUE(keyTo(window, "ctrl+a"));
    ASSERT_TRUE(keyTo(window, "Delete"));
    EXPECT_EQ(saveAndRead(window), "") << "the keys did not reach the event area";
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_EQ(saveAndRead(window), "1 3");

    quit(window);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// A plain click on one of the selected events selects it alone: after
// Select All a click on the first event and Delete leave the second.
TEST_F(EventAreaKeysOnX11, APlainClickOnOneOfTheSelectedEventsSelectsItAlone)
{
    ASSERT_TRUE(writeEvents());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";

    ASSERT_TRUE(keyTo(window, "ctrl+a"));
    clickEventAt(window, events, 1.0);
    ASSERT_TRUE(keyTo(window, "Delete"));
    EXPECT_EQ(saveAndRead(window), "3") << "the click kept both events selected";

    quit(window);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace EventAreaKeysTest
