#pragma once
// The program on a project a test writes: one audio track "Tone" whose two
// events overlap on a clip that sox makes, from 2 s to 3 s. The project is
// written in a child process and opened as the last project of the settings;
// the events are found in the window's picture.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/devices/nodes/pdevicenode.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "platform/imageio/image.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// Named: the test programs compile files together.
namespace CrossfadeProjectTesting
{

namespace fs = std::filesystem;
using QuivraTesting::runWithDisplay;

// The body of an audio event in the event area.
constexpr uint32_t kEventBody = 0xFFC8C8C8;
// The stored height of the projects' audio tracks: five rows of 17 pixels
// and the margin, room for clicks in an event below its name and handles.
constexpr int32 kTrackHeight = 87;

// Rows and columns of a part of the window's picture; top < 0 for none.
struct Area
{
    int32_t top = -1, bottom = -1, left = 0, right = -1;
};

inline bool insertInto(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor && accessor->insert(event);
    if (accessor) accessor->release();
    if (!inserted) event->releaseRef();
    return inserted;
}

class CrossfadeProjectOnDisplay : public QuivraTesting::ProgramOnDisplay
{
protected:
    CrossfadeProjectOnDisplay(const char* folderStem, const char* projectName)
        : ProgramOnDisplay(folderStem), projectName(projectName)
    {
    }

    std::string projectFolder() const { return temp.at(projectName); }
    std::string projectFile() const { return projectFolder() + "/" + projectName + ".veltraxon-project"; }

    // Written in a child (writeInChild). With `fades` the pair gets fades of the whole overlap, on a clip of
    // 4 s of which each event plays the middle 2 s.
    ::testing::AssertionResult writeProject(bool fades = false)
    {
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder() + "/Audio");
        const std::string wav = projectFolder() + "/Audio/tone.wav";
        const std::string command =
            "sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth " + std::string(fades ? "4" : "2") + " sine 440" + clipEffects;
        if (std::system(command.c_str()) != 0 || !fs::is_regular_file(wav))
            return ::testing::AssertionFailure() << "sox (./dev deps installs it) made no clip: " << command;
        return writeInChild([&] { return writeProjectHere(wav, fades); });
    }

    // Runs `write` in a child: the program's start-up records the writer
    // needs change state later tests of this process rely on.
    template <class Write>
    ::testing::AssertionResult writeInChild(Write write)
    {
        const std::string report = temp.at("write-report.txt");
        fs::remove(report);
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            const ::testing::AssertionResult written = write();
            if (!written) QuivraTesting::writeFile(report, written.message());
            _exit(written ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure()
                   << "writing the project failed: " << QuivraTesting::readFile(report);
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult writeProjectHere(const std::string& wav, bool fades)
    {
        auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
        auto* document = new PArrangement(folder);
        folder->releaseRef();
        MRoot* root = document->getRoot();
        if (!root || !root->getChildNode())
            return ::testing::AssertionFailure() << "the project has no track list";
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Tone");
        // Five rows high, as a user would make a row to work on its events.
        track->setHeight(kTrackHeight);
        const bool trackIn = insertInto(root->getChildNode(), track);
        auto* path = new FNPath(FNPath::fromNative(wav, FPath::kFile));
        auto* file = new AudioFile(path, false);
        path->releaseRef();
        auto* clip = new PAudioClip(file);
        file->releaseRef();
        clip->setRoot(root);
        clip->setPool(PPool::of(root));
        PPool::of(root)->insertMedium(clip);
        bool eventsIn = trackIn;
        // Two events of two seconds that overlap by one: a crossfade from
        // 2 s to 3 s, in the middle of what they span.
        MAudioEvent* earlier = nullptr;
        for (const double start : {1.0, 2.0})
        {
            if (!trackIn) break;
            auto* event = new MAudioEvent(clip);
            event->setStart(start);
            event->setLength(2.0);
            // With fades the clip is twice as long: each event plays its
            // middle, so that its edges can move.
            if (fades) event->setOffset(1.0);
            if (earlier) earlier->setCrossfadePartner(event);
            if (fades && earlier)
            {
                earlier->setFadeOutLength(1.0);
                event->setFadeInLength(1.0);
            }
            earlier = event;
            eventsIn = insertInto(track->getChildNode(), event) && eventsIn;
        }
        const bool written =
            PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
        clip->releaseRef();
        document->releaseRef();
        if (!trackIn) return ::testing::AssertionFailure() << "the track did not go into the project";
        if (!eventsIn) return ::testing::AssertionFailure() << "the events did not go into the track";
        if (!written) return ::testing::AssertionFailure() << "the project was not written";
        return ::testing::AssertionSuccess();
    }

    // The settings of a program that ran on the project last, with the
    // settings groups `moreGroups` holds; its window opens at the skin's
    // size unless `maximized`.
    bool rememberProject(bool maximized = false, const std::string& moreGroups = "")
    {
        return QuivraTesting::writeFile(
            temp.at("config/Quivra 2") + "/Defaults.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" type=\"obj\">"
            "<obj class=\"FDefaults\" ID=\"1\"><string name=\"Group\" value=\"Application\"/><member "
            "name=\"Values\"><obj class=\"FNPath\" name=\"LastPath\" ID=\"2\">"
            "<string name=\"Name\" value=\"" +
                projectName + ".veltraxon-project\" wide=\"true\"/><string name=\"Path\" value=\"" +
                projectFolder() +
                "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
                "<int name=\"Was Running\" value=\"1\"/><int name=\"Show Tips\" value=\"0\"/>"
                "</member></obj>" +
                moreGroups + (maximized ? "" : ProjectWindowTesting::kUnmaximizedDefaults) +
                "</list></Defaults>");
    }

    // A click of `button` at a spot of the window.
    bool clickWith(const std::string& window, int x, int y, int button)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                                             std::to_string(top + y) + " click " + std::to_string(button)) ==
               0;
    }

    // The rows the events are drawn in, once they have settled.
    Platform::Image rowShot(const std::string& window, const Area& events)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        Platform::Image shot;
        Platform::Image row;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return row;
        // Only the events' rows: the marks drawn below them follow the
        // selection and the pointer, not the events.
        const int32_t top = std::max(0, events.top);
        const int32_t bottom = std::min(shot.getHeight() - 1, events.bottom);
        if (!row.allocate(shot.getWidth(), bottom - top + 1)) return row;
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = 0; x < shot.getWidth(); ++x)
                row.setPixel(x, y - top, shot.getPixel(x, y));
        return row;
    }
    // A default button's pulse aside: the tour settles on the program's dialogs.
    static bool sameImage(const Platform::Image& a, const Platform::Image& b)
    {
        return QuivraTesting::samePixelsButThePulse(a, b);
    }

    // Where the events are drawn: the rows and columns of the body colour,
    // looked for over a few seconds while the window builds.
    bool eventArea(const std::string& window, Area& area)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) continue;
            // The tallest band of rows that hold a run of the colour: buttons
            // of the tool bar and the lower zone share it, in bands of their own.
            area = Area{};
            Area band;
            for (int32_t row = 0; row <= shot.getHeight(); ++row)
            {
                int32_t first = -1, last = -1;
                for (int32_t column = 0, run = 0; row < shot.getHeight() && column < shot.getWidth();
                     ++column)
                {
                    run = shot.getPixel(column, row) == kEventBody ? run + 1 : 0;
                    if (run < 20) continue;
                    if (first < 0) first = column - run + 1;
                    last = column;
                }
                if (first >= 0)
                {
                    if (band.top < 0) band = Area{row, row, first, last};
                    band.bottom = row;
                    band.left = std::min(band.left, first);
                    band.right = std::max(band.right, last);
                    continue;
                }
                if (band.top >= 0 && band.bottom - band.top > area.bottom - area.top) area = band;
                band = Area{};
            }
            if (area.top >= 0) return true;
        }
        return false;
    }

    const std::string projectName;
    // Effects sox applies after making the tone (" fade ..."): a clip whose
    // parts look different.
    std::string clipEffects;
};

} // namespace CrossfadeProjectTesting
