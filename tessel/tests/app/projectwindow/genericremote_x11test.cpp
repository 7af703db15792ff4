// A generic remote in the running program: the device set-up written before
// the start holds a "Generic Remote" connected to the loopback surface the
// program talks to through two named pipes (QUIVRA_MIDI_LOOPBACK). Its first
// bank drives the mixer device's channels 1-16 in the device's own order,
// newest first among equals: the effect returns and inputs the project's
// activation made, "Master", "Stereo In", then the channel the project's audio
// track got when it was opened, the seventh. The user moves the surface's
// seventh fader (controller 7 on MIDI channel 7 to 64; the track's volume
// starts at 100) and the track's volume in the inspector follows; the
// window's picture is compared with a reference.

#include "frame/tests/gui/x11/programondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/deck/qebdeck.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using QuivraTesting::runWithDisplay;

class GenericRemoteOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    GenericRemoteOnX11() : ProgramOnDisplay("genericremote") {}

    std::string projectFolder() const { return temp.at("Surface"); }
    std::string projectFile() const { return projectFolder() + "/Surface.veltraxon-project"; }
    std::string pipes() const { return temp.at("midi"); }

    // One audio track, written as the program writes projects, in a child.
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
                // Connected to the multitrack device as the program's own
                // audio tracks are, so that it gets its mixer channel when
                // the project is opened.
                auto* track = new MAudioTrackEvent(root, PConnectionInfo(QebDeck::kDeviceName, 1), u"Lead");
                auto* mono = new ASpeakerArrangement(ASpeakerArrangement::kMono);
                PConnectionInfo info = track->getTrack()->getConnectionInfo();
                info.setObject(mono);
                track->getTrack()->setConnectionInfo(info);
                mono->releaseRef();
                MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
                const bool inserted = accessor && accessor->insert(track);
                if (accessor) accessor->release();
                if (!inserted) track->releaseRef();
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

    // The settings: the project opened last, the device set-up with a generic
    // remote, and the remote's ports (the loopback's).
    bool writeSettings()
    {
        const auto text = [](const char* name, const char* value, int id) {
            return std::string("<obj class=\"CmString\" name=\"") + name + "\" ID=\"" + std::to_string(id) +
                   "\"><string name=\"s\" value=\"" + value + "\"/></obj>";
        };
        return QuivraTesting::writeFile(
            temp.at("config/Quivra 2") + "/Defaults.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" type=\"obj\">"
            "<obj class=\"FDefaults\" ID=\"1\"><string name=\"Group\" value=\"Application\"/><member "
            "name=\"Values\"><obj class=\"FNPath\" name=\"LastPath\" ID=\"2\">"
            "<string name=\"Name\" value=\"Surface.veltraxon-project\" wide=\"true\"/>"
            "<string name=\"Path\" value=\"" +
                projectFolder() +
                "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
                "<int name=\"Was Running\" value=\"1\"/><int name=\"Show Tips\" value=\"0\"/>"
                "</member></obj>"
                "<obj class=\"FDefaults\" ID=\"3\"><string name=\"Group\" value=\"Studio\"/><member "
                "name=\"Values\"><obj class=\"PStudioSetup\" name=\"DeviceList\" ID=\"4\">"
                "<list name=\"Devices\" type=\"obj\"><obj class=\"PStudioSetupItem\" ID=\"5\">"
                "<string name=\"Category\" value=\"Remote Devices\"/>"
                "<string name=\"Name\" value=\"Generic Remote\"/></obj></list></obj></member></obj>"
                "<obj class=\"FDefaults\" ID=\"6\"><string name=\"Group\" value=\"Generic Remote\"/><member "
                "name=\"Values\">" +
                text("InputDevice", "Loopback", 7) + text("InputPort", "In", 8) + text("OutputDevice", "Loopback", 9) +
                text("OutputPort", "Out", 10) + "</member></obj></list></Defaults>");
    }

    bool grab(const std::string& window, Platform::Image& shot)
    {
        return QuivraTesting::grabWindow(display(), std::stoul(window), shot);
    }
    bool pointerOff() { return runWithDisplay(display(), "xdotool mousemove 1279 1023") == 0; }
    template <class Check>
    bool waitFor(Check check, int seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return check();
    }
    static bool drawn(const Platform::Image& shot)
    {
        const uint32 first = shot.getPixel(0, 0);
        for (int32 y = 0; y < shot.getHeight(); y += 7)
            for (int32 x = 0; x < shot.getWidth(); x += 7)
                if (shot.getPixel(x, y) != first) return true;
        return false;
    }
    // Bytes from the surface into the program.
    bool surfaceSends(const std::vector<uint8_t>& bytes)
    {
        const int in = ::open((pipes() + "/in").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (in < 0) return false;
        const bool written = write(in, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        close(in);
        return written;
    }
};

} // namespace

TEST_F(GenericRemoteOnX11, AFaderOfTheSurfaceMovesTheFirstTracksVolume)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(writeSettings());
    addedVariables.push_back("QUIVRA_MIDI_LOOPBACK=" + pipes());
    start();
    const std::string window = findWindow("Surface");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitFor([&] { return fs::exists(pipes() + "/in"); })) << "the program made no pipes";

    // The inspector page (key 2) of the selected first track.
    ASSERT_TRUE(keyTo(window, "2"));
    ASSERT_TRUE(pointerOff());
    Platform::Image before;
    ASSERT_TRUE(waitFor([&] { return grab(window, before); }));
    // Drawn and settled: two pictures in a row agree, and show more than one colour.
    ASSERT_TRUE(waitFor(
        [&]
        {
            Platform::Image again;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const bool same = grab(window, again) && QuivraTesting::countDifferences(before, again) == 0 &&
                              drawn(again);
            before = again;
            return same;
        }));

    ASSERT_TRUE(surfaceSends({0xB6, 7, 64}));
    Platform::Image after;
    EXPECT_TRUE(waitFor([&] { return grab(window, after) && QuivraTesting::countDifferences(before, after) > 0; }))
        << "the window did not change after the fader moved: " << QuivraTesting::readFile(errorPath());
    // The change settled (the notifying set follows in the next idle pass).
    ASSERT_TRUE(waitFor(
        [&]
        {
            Platform::Image again;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const bool same = grab(window, again) && QuivraTesting::countDifferences(after, again) == 0;
            after = again;
            return same;
        }));
    EXPECT_EQ(QuivraTesting::compareWithReference(after, QUIVRA_APP_TEST_DATA, "genericremote-fader"), "");
}
