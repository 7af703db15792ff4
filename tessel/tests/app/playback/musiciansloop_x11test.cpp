// A musician's loop in the running program on the test's private JACK
// server, chosen on the Settings page once the program runs (and kept for
// its next start), driven through its windows as a user drives them: two audio tracks
// and a MIDI track added from the header column's menu of an empty project;
// two sound files sox makes (a 24-bit sine at the project's rate and 16-bit
// noise at another) imported with Ctrl+I onto the audio tracks, each where
// the cursor stands, and the noise dragged a bar later; on the Mixer page
// the first track's fader dragged to about -6 dB and the second's balance
// hard left, and band 2 of the second's EQ raised by about 6 dB on the EQ
// window's curve; the project played, its output recorded by a JACK client of
// the test; the mix exported through "Project" > "Export Project as Audio File...". The export equals the mix
// the test computes from the two files at the positions, mixer gains and EQ band the saved project gives, the
// recording equals the export, and after Ctrl+S, Ctrl+Q and a new start on the project, and after undoing the
// move and both imports and doing them again, the export's samples are bit-identical. A third audio track
// armed with R records a take with the transport panel's Record from the program's inputs, which a client of
// the test feeds with seeded noise: the take's file holds the fed frames, placed by the input latency the
// engine reports.

#include "tessel/tests/app/playback/jackplaybackondisplay.h"

#include "audio/dsp/meqfilter.h"
#include "base/archive/fattributes.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"

#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace MusiciansLoopTest
{

// A channel's fader position (0 to 32767) as a gain: a square law below
// -6 dB, two straight pieces above, unity at 25856.
double faderGain(double p)
{
    if (p < 18688.0) return 1.43167471e-9 * p * p;
    if (p < 25856.0) return 6.975446428e-5 * p - 0.80357142857;
    if (p == 25856.0) return 1.0;
    if (p == 32767.0) return 2.0;
    return 0.00014469686 * p - 2.74128201418;
}

// A channel's input gain position (0 to 32767) as a gain: 256^(2n - 1).
double inputGain(double p)
{
    return static_cast<float>(std::pow(256.0, 2.0 * static_cast<float>(p / 32767.0) - 1.0));
}

// The left and right gains of a stereo channel's balance at pan position p
// (0 hard left, 1 hard right).
void balanceGains(double p, double& left, double& right)
{
    left = p <= 0.5001 ? 1.0 : 2.0 * (1.0 - p);
    right = p >= 0.4999 ? 1.0 : 2.0 * p;
}

namespace fs = std::filesystem;
using JackPlaybackTesting::Feed;
using JackPlaybackTesting::JackPlaybackOnDisplay;
using JackPlaybackTesting::kPeriod;
using JackPlaybackTesting::kRate;

// The header column inside the track rows, which are 36 high as a new
// track's are; a spot of it below three rows.
constexpr int kHeaderX = 100;
constexpr int kFirstRowY = 112 + 15;
constexpr int kRowHeight = 36;
constexpr int kBelowRowsY = 240;
// The first row of the file dialog's list, below its path line.
constexpr int kDialogFirstRowX = 60;
constexpr int kDialogFirstRowY = 49;
// The arrangement's rows, above the settings page.
constexpr int kArrangementRows = 340;
// The noise's rate, not the project's: the file is taken as it is and
// played frame for frame at the project's rate, so its event is as long as
// its frames last at that rate.
constexpr int kNoiseRate = 48000;
constexpr int kNoiseFrames = 3 * kNoiseRate;
// The ruler above the rows, 50 pixels a second from its start; a new
// project plays at 120 beats per minute in 4/4, so a bar is 2 s.
constexpr int kRulerY = 70;
constexpr int kTimeZeroX = 202;
constexpr int kPixelsPerSecond = 50;
constexpr double kBar = 2.0;
// The first mixer strip's fader on the Mixer page: its knob at 0 dB, and
// the drop that takes it to about -6 dB.
constexpr int kFaderX = 125;
constexpr int kFaderKnobY = 501;
constexpr int kFaderDrop = 24;
// The second strip's balance view, its handle at the centre position.
constexpr int kPanLeft = 152;
constexpr int kPanTop = 453;
constexpr int kPanWidth = 60;
constexpr int kPanHeight = 14;
constexpr int kPanHandleX = 202;
constexpr int kPanY = 460;
// The second strip's EQ switch, and in the EQ window it opens the handle
// of band 2 (800 Hz, 0 dB) on the curve; the display shows +24 dB 27 px
// above its zero line, so 7 px up raise the band by about 6 dB.
constexpr int kSecondStripEqX = 181;
constexpr int kSecondStripEqY = 442;
constexpr int kBandHandleX = 8 + 72;
constexpr int kBandHandleY = 8 + 32;
constexpr int kBandRaise = 7;
// How long the EQ band's filter rings on after the noise's fade: its poles
// decay by about e every 0.3 ms at 800 Hz and the band's width.
constexpr double kRinging = 0.050;
// The fader law's unity position.
constexpr double kUnityFader = 25856.0;
// An empty spot of the event area below the rows.
constexpr int kOffTheRowsX = 700;
constexpr int kOffTheRowsY = 300;

class MusiciansLoopOnJack : public JackPlaybackOnDisplay
{
protected:
    MusiciansLoopOnJack() : JackPlaybackOnDisplay("musiciansloop", "Loop") {}

    std::string outside() const { return temp.at("outside"); }

    // A project without tracks, which the program opens as the last one.
    ::testing::AssertionResult writeEmptyProject()
    {
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder() + "/Audio");
        return writeInChild(
            [&]() -> ::testing::AssertionResult
            {
                auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
                auto* document = new PArrangement(folder);
                folder->releaseRef();
                const bool written =
                    PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
                document->releaseRef();
                if (!written) return ::testing::AssertionFailure() << "the project was not written";
                return ::testing::AssertionSuccess();
            });
    }

    // The header column's menu below the rows, and its entry `downs` down
    // from the top.
    ::testing::AssertionResult headerMenuEntry(const std::string& window, int downs)
    {
        return chooseFromMenu([&] { return clickWith(window, kHeaderX, kBelowRowsY, 3); }, downs);
    }

    // The tracks of a saved project in their order: each track object's
    // class and the first name after it, its node's.
    static std::vector<std::string> tracksOf(const std::string& project)
    {
        static const std::regex track(
            "<obj class=\"(MAudioTrackEvent|MMidiTrackEvent|MInstrumentTrackEvent)\"[\\s\\S]*?"
            "<string name=\"Name\" value=\"([^\"]+)\"");
        std::vector<std::string> found;
        for (auto it = std::sregex_iterator(project.begin(), project.end(), track);
             it != std::sregex_iterator(); ++it)
            found.push_back((*it)[1].str() + " " + (*it)[2].str());
        return found;
    }

    // The two files of the musician, outside the project, in the dialog's
    // order: a 24-bit sine of 4 s that starts near its peak (so its first
    // frame sounds), and 3 s of 16-bit noise at 48 kHz; repeatable, so that the
    // waveform picture is the same in every run.
    ::testing::AssertionResult writeSoundFiles()
    {
        for (const std::string& command :
             {"sox -R -n -r 44100 -c 1 -b 24 '" + outside() + "/a-sine.wav' synth 4 sine 440 0 25 vol 0.5",
              "sox -R -n -r " + std::to_string(kNoiseRate) + " -c 1 -b 16 '" + outside() +
                  "/b-noise.wav' synth 3 whitenoise vol 0.25"})
            if (std::system(command.c_str()) != 0)
                return ::testing::AssertionFailure() << "sox (./dev deps installs it) failed: " << command;
        return ::testing::AssertionSuccess();
    }

    // Ctrl+I on the track whose header is clicked, the file `downs` rows
    // below the dialog's first chosen: the copy in the project's Audio
    // folder, once it is there.
    ::testing::AssertionResult importOnto(const std::string& window, int trackIndex, int downs,
                                          const std::string& name, std::string audioFolder = {})
    {
        if (audioFolder.empty()) audioFolder = projectFolder() + "/Audio";
        if (!clickWith(window, kHeaderX, kFirstRowY + trackIndex * kRowHeight, 1))
            return ::testing::AssertionFailure() << "no click on the header";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!keyTo(window, "ctrl+i")) return ::testing::AssertionFailure() << "no Ctrl+I";
        const std::string dialog = findWindow("Import Audio");
        if (dialog.empty()) return ::testing::AssertionFailure() << "Ctrl+I opened no dialog";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!clickWith(dialog, kDialogFirstRowX, kDialogFirstRowY, 1))
            return ::testing::AssertionFailure() << "no click in the dialog";
        for (int i = 0; i < downs; ++i)
            if (!keyTo(dialog, "Down")) return ::testing::AssertionFailure() << "no Down";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!keyTo(dialog, "Return")) return ::testing::AssertionFailure() << "no Return";
        if (!waitUntilGone("Import Audio")) return ::testing::AssertionFailure() << "the dialog stayed";
        const std::string copy = audioFolder + "/" + name;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::is_regular_file(copy))
        {
            if (std::chrono::steady_clock::now() > end)
                return ::testing::AssertionFailure() << name << " did not come into the Audio folder";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionSuccess();
    }

    // An audio event of the saved project: its clip's file name, start and
    // length in seconds.
    struct Event
    {
        std::string file;
        double start = 0.0;
        double length = 0.0;
    };
    static std::vector<Event> eventsOf(const std::string& project)
    {
        static const std::regex event("<obj class=\"MAudioEvent\" ID=\"\\d+\">\\s*<float name=\"Start\" "
                                      "value=\"([^\"]+)\"/>\\s*<float name=\"Length\" value=\"([^\"]+)\"/>"
                                      "[\\s\\S]*?<string name=\"Name\" value=\"([^\"]+)\"");
        std::vector<Event> found;
        for (auto it = std::sregex_iterator(project.begin(), project.end(), event);
             it != std::sregex_iterator(); ++it)
            found.push_back({(*it)[3].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str())});
        std::sort(found.begin(), found.end(), [](const Event& a, const Event& b) { return a.file < b.file; });
        return found;
    }
    // The events as a failure lists them: a count that differs says which
    // event came or went.
    static std::string listed(const std::vector<Event>& events)
    {
        std::string text;
        for (const Event& e : events)
            text += "\n  " + e.file + " at " + std::to_string(e.start) + " s for " +
                    std::to_string(e.length) + " s";
        return text;
    }

    // A mixer channel of the saved project by its name: its input gain and
    // fader positions and its panner's state.
    struct Channel
    {
        bool found = false;
        double inputGain = 0.0, volume = kUnityFader;
        float pan = 0.0f;
        int32_t panLaw = -1, stereoMode = -1;
    };
    static Channel channelOf(const std::string& project, const std::string& name)
    {
        Channel c;
        // The first float value after `key` from `at` on, moving `at` past it.
        const auto valueAfter = [&](size_t& at, const std::string& key) -> double
        {
            at = project.find(key, at);
            if (at == std::string::npos) return 0.0;
            const std::string value = "value=\"";
            at = project.find(value, at);
            if (at == std::string::npos) return 0.0;
            at += value.size();
            return std::stod(project.substr(at, project.find('"', at) - at));
        };
        // The channel's attributes begin with its name, then its type and
        // input gain.
        const std::string title = "<string name=\"String\" value=\"" + name + "\" wide=\"true\"/>";
        for (size_t at = project.find(title); at != std::string::npos; at = project.find(title, at + 1))
        {
            const size_t gain = project.find("<member name=\"InputGain\">", at);
            if (gain == std::string::npos || gain - at > 200) continue;
            size_t next = gain;
            c.inputGain = valueAfter(next, "<float name=\"Value\"");
            c.volume = valueAfter(next, "<member name=\"Volume\">");
            const std::string bin = "<bin name=\"audioComponent\">";
            size_t state = project.find(bin, project.find("<member name=\"Panner\">", next));
            if (state == std::string::npos) return c;
            state = project.find_first_not_of(" \t\r\n", state + bin.size());
            // The panner's state: pan, second pan, law and stereo mode,
            // little-endian.
            if (state == std::string::npos || state + 40 > project.size()) return c;
            unsigned char bytes[20];
            for (size_t i = 0; i < 20; ++i)
                bytes[i] =
                    static_cast<unsigned char>(std::stoi(project.substr(state + 2 * i, 2), nullptr, 16));
            const auto word = [&](size_t from)
            {
                return uint32_t(bytes[from]) | uint32_t(bytes[from + 1]) << 8 |
                       uint32_t(bytes[from + 2]) << 16 | uint32_t(bytes[from + 3]) << 24;
            };
            const uint32_t panBits = word(0);
            std::memcpy(&c.pan, &panBits, sizeof c.pan);
            c.panLaw = static_cast<int32_t>(word(8));
            c.stereoMode = static_cast<int32_t>(word(12));
            c.found = true;
            return c;
        }
        return c;
    }

    // An EQ band of a track's channel in the saved project, as the channel
    // stored it.
    struct Band
    {
        int32_t enabled = 0, type = -1;
        double gain = 0.0, frequency = 0.0, q = 0.0;
    };
    // The bands of the audio track at `trackIndex` (0 the first), read in a
    // child as the program wrote them; empty when they could not be read.
    std::vector<Band> eqBandsOf(int trackIndex)
    {
        const std::string report = temp.at("bands.txt");
        fs::remove(report);
        const ::testing::AssertionResult read = writeInChild(
            [&]() -> ::testing::AssertionResult
            {
                PArrangement* document =
                    PProjectFile::read(FNPath::fromNative(projectFile(), FPath::kFile), nullptr);
                if (!document) return ::testing::AssertionFailure() << "the project could not be read";
                std::string out;
                MAccessor* accessor = document->getRoot()->getChildNode()->createAccessor(MAccessor::kRead);
                int index = 0;
                while (MEvent* event = accessor->next())
                {
                    if (!event->isA("MAudioTrackEvent") || index++ != trackIndex) continue;
                    MTrack* track = static_cast<MAudioTrackEvent*>(event)->getTrack();
                    FAttributes* state = track ? track->getDeviceAttributes() : nullptr;
                    FAttributes* eq = state ? state->getSubAttributes("EQ") : nullptr;
                    while (FAttributes* band = eq ? eq->nextObject("Band") : nullptr)
                    {
                        int32 enabled = 0, type = -1;
                        double gain = 0.0, frequency = 0.0, q = 0.0;
                        band->getInt("Enable", enabled);
                        band->getInt("Type", type);
                        band->getFloat("Gain", gain);
                        band->getFloat("Freq", frequency);
                        band->getFloat("Q", q);
                        char line[160];
                        std::snprintf(line, sizeof line, "%d %d %a %a %a\n", enabled, type, gain, frequency,
                                      q);
                        out += line;
                        band->releaseRef();
                    }
                }
                accessor->release();
                document->releaseRef();
                if (!QuivraTesting::writeFile(report, out))
                    return ::testing::AssertionFailure() << "no report";
                return ::testing::AssertionSuccess();
            });
        EXPECT_TRUE(read);
        std::vector<Band> bands;
        std::istringstream lines(QuivraTesting::readFile(report));
        std::string gain, frequency, q;
        Band b;
        while (lines >> b.enabled >> b.type >> gain >> frequency >> q)
        {
            b.gain = std::strtod(gain.c_str(), nullptr);
            b.frequency = std::strtod(frequency.c_str(), nullptr);
            b.q = std::strtod(q.c_str(), nullptr);
            bands.push_back(b);
        }
        return bands;
    }

    // Empty when both exports hold the same samples to the bit over the
    // project's `range` frames and the tail both hold (where the EQ band
    // rings on); the tails may stop a few blocks apart (the export's ring),
    // but the longer holds only silence after the shorter's end.
    static std::string sameSamples(const std::vector<float>& a, const std::vector<float>& b, size_t range)
    {
        if (a.size() < 2 * range || b.size() < 2 * range)
            return "an export is shorter than the project: " + std::to_string(a.size() / 2) + " and " +
                   std::to_string(b.size() / 2) + " frames";
        const size_t both = std::min(a.size(), b.size());
        for (size_t i = 0; i < both; ++i)
            if (a[i] != b[i]) return "frame " + std::to_string(i / 2) + " differs";
        for (const std::vector<float>* each : {&a, &b})
            for (size_t i = both; i < each->size(); ++i)
                if ((*each)[i] != 0.0f) return "the tail sounds at frame " + std::to_string(i / 2);
        return "";
    }

    // The settled window against its reviewed picture.
    std::string looksAsReviewed(const std::string& window, const std::string& reference)
    {
        Platform::Image shot;
        if (!settledShot(window, shot)) return reference + ": the window never settled";
        return QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference, 400, 24);
    }

    // The pointer off the rows, so that no event is drawn lit in a picture.
    // Only once what a drag did has been seen: a control that follows the
    // pointer until it sees the button up would follow it here.
    bool pointerOffTheRows(const std::string& window)
    {
        int left = 0, top = 0;
        return origin(window, left, top) &&
               QuivraTesting::fakeMotion(display(), left + kOffTheRowsX, top + kOffTheRowsY);
    }

    // Press at a point of the window, move there in steps, release.
    ::testing::AssertionResult drag(const std::string& window, int fromX, int fromY, int toX, int toY)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return ::testing::AssertionFailure() << "the window has no origin";
        const std::string& d = display();
        bool sent =
            QuivraTesting::fakeMotion(d, left + fromX, top + fromY) && QuivraTesting::fakeButton(d, 1, true);
        for (int step = 1; sent && step <= 8; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            sent = QuivraTesting::fakeMotion(d, left + fromX + (toX - fromX) * step / 8,
                                             top + fromY + (toY - fromY) * step / 8);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sent = QuivraTesting::fakeButton(d, 1, false) && sent;
        if (!sent) return ::testing::AssertionFailure() << "the drag was not sent";
        return ::testing::AssertionSuccess();
    }

    // The export through the menu's dialog, its samples as floats, the file
    // removed so that the next export is a file of its own; empty on failure.
    std::vector<float> exportThroughTheMenu(const std::string& window)
    {
        const std::string dialog = openExportDialog(window);
        EXPECT_FALSE(dialog.empty()) << "the \"Project\" menu's item opened no dialog; "
                                     << QuivraTesting::readFile(errorPath());
        if (dialog.empty()) return {};
        if (!clickWith(dialog, kExportButtonX, kExportButtonY, 1)) return {};
        const std::string written = waitForExport();
        EXPECT_FALSE(written.empty()) << "no file was written; " << QuivraTesting::readFile(errorPath());
        if (written.empty()) return {};
        std::vector<float> samples = floatsOf(written);
        fs::remove(written);
        return samples;
    }
};

TEST_F(MusiciansLoopOnJack, ImportPlayExportUndoRedoAndReopenGiveTheSameSamples)
{
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0) << "missing sox (./dev deps installs it)";
    ASSERT_TRUE(writeEmptyProject());
    fs::create_directories(outside());
    ASSERT_TRUE(writeSoundFiles());
    ASSERT_TRUE(rememberProject(
        false, "<obj class=\"FDefaults\" ID=\"4\"><string name=\"Group\" value=\"Default Paths\"/><member "
               "name=\"Values\"><string name=\"Media Path\" value=\"" +
                   outside() + "/\" wide=\"true\"/></member></obj>"));
    ASSERT_EQ(capture.open(jack.getName()), "");
    // The export dialog offers the user's music folder.
    fs::create_directories(temp.at("home/Music"));

    std::string window = startOnTheProject(true);
    ASSERT_FALSE(window.empty());

    // Tracks from the header column's menu, whose first entries are "Add
    // Audio Track", "Add Instrument Track" and "Add MIDI Track"; each goes
    // after the one added before, which is selected.
    ASSERT_TRUE(headerMenuEntry(window, 1)) << "the first audio track";
    ASSERT_TRUE(headerMenuEntry(window, 1)) << "the second audio track";
    ASSERT_TRUE(headerMenuEntry(window, 3)) << "the MIDI track";
    EXPECT_EQ(tracksOf(save(window)),
              (std::vector<std::string>{"MAudioTrackEvent Audio 01", "MAudioTrackEvent Audio 02",
                                        "MMidiTrackEvent MIDI 01"}));

    // Import: the sine onto the first track at the project's start, the
    // noise onto the second at bar 2, where a click on the ruler put the
    // cursor.
    ASSERT_TRUE(importOnto(window, 0, 0, "a-sine.wav"));
    ASSERT_TRUE(clickWith(window, kTimeZeroX + static_cast<int>(kBar * kPixelsPerSecond), kRulerY, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(importOnto(window, 1, 1, "b-noise.wav"));
    for (const char* name : {"a-sine.wav", "b-noise.wav"})
        EXPECT_EQ(QuivraTesting::readFile(projectFolder() + "/Audio/" + name),
                  QuivraTesting::readFile(outside() + "/" + name))
            << name << " was not copied as it is";
    const std::vector<Event> imported = eventsOf(save(window));
    ASSERT_EQ(imported.size(), 2u) << "Ctrl+S wrote no project with both events:" << listed(imported);
    EXPECT_EQ(imported[0].file, "a-sine.wav");
    EXPECT_EQ(imported[1].file, "b-noise.wav");
    EXPECT_EQ(imported[0].start, 0.0) << "the sine is not at the project's start";
    EXPECT_EQ(imported[1].start, kBar) << "the noise is not where the cursor was moved to";
    EXPECT_EQ(imported[0].length, 4.0);
    EXPECT_EQ(std::llround(imported[1].length * kRate), kNoiseFrames)
        << "the noise's event does not last its frames at the project's rate";
    // Both events where they were placed, their waveforms drawn: the rows
    // above the settings page, which shows the test's own folders.
    const auto rowsLookAsReviewed = [&](const char* reference)
    {
        Platform::Image shot;
        if (!settledShot(window, shot)) return std::string("the window never settled");
        return QuivraTesting::compareWithReference(cropShot(shot, 0, 0, shot.getWidth(), kArrangementRows),
                                                   QUIVRA_APP_TEST_DATA, reference, 400, 24);
    };
    EXPECT_EQ(rowsLookAsReviewed("musicians-loop-imported"), "");

    // The noise dragged by its middle one bar to the right: it starts a bar
    // later and lasts as long, the sine stays.
    {
        const int x =
            kTimeZeroX + static_cast<int>((imported[1].start + imported[1].length / 2) * kPixelsPerSecond);
        const int y = kFirstRowY + kRowHeight + kRowHeight / 4;
        ASSERT_TRUE(drag(window, x, y, x + static_cast<int>(kBar * kPixelsPerSecond), y));
    }
    const std::vector<Event> events = eventsOf(save(window));
    ASSERT_EQ(events.size(), 2u) << "Ctrl+S wrote no project with both events:" << listed(events);
    EXPECT_EQ(events[0].start, 0.0) << "the sine moved with the noise";
    EXPECT_EQ(events[1].start, imported[1].start + kBar) << "the noise did not move a bar later";
    EXPECT_EQ(events[1].length, imported[1].length) << "the move changed the noise's length";
    ASSERT_TRUE(pointerOffTheRows(window));
    EXPECT_EQ(rowsLookAsReviewed("musicians-loop-moved"), "");

    // The Mixer page (key 1): the first strip's fader dragged down to about
    // -6 dB by its knob; the second strip's stays at 0 dB.
    ASSERT_TRUE(keyTo(window, "1")) << "the Mixer page";
    {
        Platform::Image shown;
        ASSERT_TRUE(settledShot(window, shown));
    }
    // A press the program takes only after the release finds the button up
    // and leaves the fader: the drag is made again.
    std::string saved;
    Channel sineChannel;
    for (int attempt = 0; attempt < 5 && sineChannel.volume == kUnityFader; ++attempt)
    {
        ASSERT_TRUE(drag(window, kFaderX, kFaderKnobY, kFaderX, kFaderKnobY + kFaderDrop));
        saved = save(window);
        ASSERT_FALSE(saved.empty()) << "Ctrl+S wrote no project";
        sineChannel = channelOf(saved, "Audio 01");
        ASSERT_TRUE(sineChannel.found) << "no channel of the first track";
    }
    const Channel noiseChannel = channelOf(saved, "Audio 02");
    const Channel master = channelOf(saved, "Master");
    ASSERT_TRUE(noiseChannel.found && master.inputGain > 0.0) << "the mixer's channels";
    EXPECT_NEAR(20.0 * std::log10(faderGain(sineChannel.volume)), -6.0, 0.5)
        << "the first fader is not near -6 dB (position " << sineChannel.volume << ")";
    EXPECT_EQ(noiseChannel.volume, kUnityFader) << "the second fader moved with the first";
    EXPECT_EQ(master.volume, kUnityFader);
    // The second strip's balance dragged by its handle past the view's left
    // end: hard left, seen in the view's drawing and in a save made before
    // anything plays (the channel rests, so its panner has processed no block).
    {
        Platform::Image shot;
        ASSERT_TRUE(settledShot(window, shot));
        const Platform::Image centred = cropShot(shot, kPanLeft, kPanTop, kPanWidth, kPanHeight);
        bool moved = false;
        for (int attempt = 0; attempt < 5 && !moved; ++attempt)
        {
            ASSERT_TRUE(drag(window, kPanHandleX, kPanY, kPanLeft - 20, kPanY));
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!moved && std::chrono::steady_clock::now() < end)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                moved = QuivraTesting::grabWindow(display(), std::stoul(window), shot) &&
                        !sameImage(cropShot(shot, kPanLeft, kPanTop, kPanWidth, kPanHeight), centred);
            }
        }
        ASSERT_TRUE(moved) << "the second strip's balance did not follow the pointer";
    }
    ASSERT_TRUE(pointerOffTheRows(window));
    EXPECT_EQ(looksAsReviewed(window, "musicians-loop-mixer"), "");
    {
        const Channel resting = channelOf(save(window), "Audio 02");
        ASSERT_TRUE(resting.found) << "no channel of the second track";
        EXPECT_EQ(resting.pan, 0.0f) << "a save before playing lost the balance moved hard left";
    }

    // The second strip's EQ switch opens its channel's EQ window, where band
    // 2's handle dragged up on the curve raises the band by about 6 dB; the
    // other bands stay flat.
    ASSERT_TRUE(clickWith(window, kSecondStripEqX, kSecondStripEqY, 1));
    const std::string eqWindow = findWindow("Audio 02: EQs");
    ASSERT_FALSE(eqWindow.empty()) << "the second strip's EQ switch opened no window";
    std::vector<Band> bands;
    for (int attempt = 0; attempt < 5 && (bands.size() < 2 || bands[1].gain == 0.0); ++attempt)
    {
        {
            Platform::Image shown;
            ASSERT_TRUE(settledShot(eqWindow, shown));
        }
        ASSERT_TRUE(drag(eqWindow, kBandHandleX, kBandHandleY, kBandHandleX, kBandHandleY - kBandRaise));
        ASSERT_FALSE(save(window).empty()) << "Ctrl+S wrote no project";
        bands = eqBandsOf(1);
    }
    ASSERT_EQ(bands.size(), 4u) << "the saved project holds no EQ bands of the second track";
    EXPECT_EQ(bands[1].enabled, 1);
    EXPECT_EQ(bands[1].type, 0) << "band 2 is not a peak";
    EXPECT_NEAR(bands[1].gain, 6.0, 1.0) << "the dragged band is not raised by about 6 dB";
    // The handle follows the pointer from where it was pressed, a pixel or
    // two beside the handle's centre: about 30 Hz a pixel here.
    EXPECT_NEAR(bands[1].frequency, 800.0, 100.0) << "the straight drag up moved the band's frequency";
    for (int b : {0, 2, 3})
        EXPECT_EQ(bands[static_cast<size_t>(b)].gain, 0.0) << "band " << b + 1 << " moved too";
    {
        Platform::Image shot;
        ASSERT_TRUE(settledShot(eqWindow, shot));
        EXPECT_EQ(
            QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "musicians-loop-eq", 400, 24),
            "");
    }
    ASSERT_TRUE(QuivraTesting::sendCloseRequest(display(), std::stoul(eqWindow)));
    ASSERT_TRUE(waitUntilGone("Audio 02: EQs"));

    // Play, recorded from the program's ports.
    const auto startFrame = [](const Event& e) { return static_cast<size_t>(std::llround(e.start * kRate)); };
    const auto endFrame = [](const Event& e)
    { return static_cast<size_t>(std::llround((e.start + e.length) * kRate)); };
    const size_t range = std::max(endFrame(events[0]), endFrame(events[1]));
    size_t pressed = 0;
    std::ptrdiff_t first = -1;
    ASSERT_TRUE(playOnce(window, range, pressed, first));
    const std::vector<float> live[2] = {capture.side(0), capture.side(1)};
    const size_t playedTo = beforeStop;
    const Channel panned = channelOf(save(window), "Audio 02");
    ASSERT_TRUE(panned.found) << "no channel of the second track";
    EXPECT_EQ(panned.pan, 0.0f) << "the second strip's balance is not hard left";
    EXPECT_EQ(panned.stereoMode, 2) << "the second strip's panner is not a balance";

    // The export, against the mix computed from the two files: each mono
    // file on both sides of its stereo track, at the gains of the saved
    // mixer: the track channel's input gain, fader and balance, then the
    // output channel's input gain and fader (the input gains' centre,
    // position 16384 of 32767, is 1.00017). The events' automatic fades over
    // their last 10 ms are left out.
    const std::vector<float> exported = exportThroughTheMenu(window);
    ASSERT_GE(exported.size() / 2, range) << "the export is shorter than the project";
    const std::vector<float> sine = floatsOf(outside() + "/a-sine.wav");
    const std::vector<float> noise = floatsOf(outside() + "/b-noise.wav");
    ASSERT_GT(std::fabs(sine.at(0)), 1e-5f);
    const size_t fade = static_cast<size_t>(0.010 * kRate);
    // The noise as its channel's EQ band shapes it: the peak filter the
    // band's stored gain, frequency and width design, with the coefficients
    // the engine takes (single precision), run in double precision. The
    // engine runs the band in single precision, whose rounding this filter's
    // feedback carries past 1e-6: the same run in single precision measures
    // it, and twice that is allowed on top where the noise is heard.
    MEqFilter peak(2, 2);
    peak.setSampleRate(kRate);
    peak.setType(MEqFilter::kPeak);
    peak.setEnabled(true);
    peak.setGain(bands[1].gain);
    peak.setFrequency(bands[1].frequency);
    peak.setWidth(bands[1].q);
    peak.design();
    const float b0 = static_cast<float>(peak.b0()), b1 = static_cast<float>(peak.b1()),
                b2 = static_cast<float>(peak.b2()), a1 = static_cast<float>(peak.a1()),
                a2 = static_cast<float>(peak.a2());
    {
        // At its centre the band raises the sound by its gain.
        const std::complex<double> z = std::polar(1.0, 2.0 * std::numbers::pi * bands[1].frequency / kRate);
        const std::complex<double> n = double(b0) + double(b1) / z + double(b2) / (z * z);
        const double centre = std::abs(n / (1.0 + double(a1) / z + double(a2) / (z * z)));
        EXPECT_NEAR(20.0 * std::log10(centre), bands[1].gain, 0.05) << "the band's filter at its centre";
    }
    std::vector<double> heard[2] = {std::vector<double>(sine.begin(), sine.end()), {}};
    double singleRounding = 0.0;
    {
        heard[1].resize(noise.size());
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        float fx1 = 0.0f, fx2 = 0.0f, fy1 = 0.0f, fy2 = 0.0f;
        for (size_t i = 0; i < noise.size(); ++i)
        {
            const double x = noise[i];
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            heard[1][i] = y;
            const float fx = noise[i];
            const float fy = b0 * fx + b1 * fx1 + b2 * fx2 - a1 * fy1 - a2 * fy2;
            fx2 = fx1;
            fx1 = fx;
            fy2 = fy1;
            fy1 = fy;
            singleRounding = std::max(singleRounding, std::fabs(double(fy) - y));
        }
    }
    EXPECT_LT(singleRounding, 1e-5) << "the band's filter in single precision";
    const size_t ringing = static_cast<size_t>(kRinging * kRate);
    double gains[2][2];
    for (int e = 0; e < 2; ++e)
    {
        const Channel& channel = e == 0 ? sineChannel : panned;
        balanceGains(channel.pan, gains[e][0], gains[e][1]);
        for (double& side : gains[e])
            side *= inputGain(channel.inputGain) * faderGain(channel.volume) * inputGain(master.inputGain) *
                    faderGain(master.volume);
    }
    std::vector<double> mix[2] = {std::vector<double>(exported.size() / 2, 0.0),
                                  std::vector<double>(exported.size() / 2, 0.0)};
    std::vector<bool> fading(mix[0].size(), false);
    for (int e = 0; e < 2; ++e)
        for (size_t i = startFrame(events[e]); i < endFrame(events[e]) && i < mix[0].size(); ++i)
        {
            const size_t at = i - startFrame(events[e]);
            for (int c = 0; c < 2; ++c)
                if (at < heard[e].size()) mix[c][i] += gains[e][c] * heard[e][at];
            if (i + fade >= endFrame(events[e])) fading[i] = true;
        }
    // The band's filter rings on after the noise's fade, which the files do
    // not hold.
    for (size_t i = endFrame(events[1]); i < endFrame(events[1]) + ringing && i < fading.size(); ++i)
        fading[i] = true;
    // The export's 24 bits: within a step of 2^-23 (1.2e-7), and where the
    // noise is heard within the band's single-precision rounding as well.
    const auto heardNoise = [&](size_t i) { return i >= startFrame(events[1]) && i < endFrame(events[1]); };
    for (int c = 0; c < 2; ++c)
        for (bool noiseHeard : {false, true})
        {
            SCOPED_TRACE(std::string(c == 0 ? "left" : "right") +
                         (noiseHeard ? ", the noise" : ", the rest"));
            double worst = 0.0;
            size_t worstAt = 0;
            for (size_t i = 0; i < mix[c].size(); ++i)
                if (!fading[i] && heardNoise(i) == noiseHeard)
                    if (const double off = std::fabs(exported[2 * i + static_cast<size_t>(c)] - mix[c][i]);
                        off > worst)
                    {
                        worst = off;
                        worstAt = i;
                    }
            EXPECT_LT(worst, 1e-6 + (noiseHeard ? 2.0 * singleRounding : 0.0))
                << "exported " << exported[2 * worstAt + static_cast<size_t>(c)]
                << ", the files at the mixer's gains " << mix[c][worstAt] << " at frame " << worstAt
                << " (sine's gain " << gains[0][c] << ", noise's " << gains[1][c]
                << "; the band's single-precision rounding " << singleRounding << ")";
        }
    // The recording from the first frame that sounded (the sine's first)
    // equals the export, wherever no late cycle fell. Where the band shapes
    // the noise the two runs' blocks differ (the device's periods, the
    // export's own), and with them the band's anti-denormal offset, which
    // moves its single-precision rounding: that rounding is allowed there as
    // against the reference. The tail as well, as far as the playback holds
    // it: the live channel lets the band ring out before it rests, as the
    // export's tail does.
    {
        Expected expected;
        expected.required = range;
        expected.tolerance.resize(exported.size() / 2);
        for (size_t i = 0; i < expected.tolerance.size(); ++i)
            expected.tolerance[i] = 1e-6 + (heardNoise(i) || fading[i] ? 2.0 * singleRounding : 0.0);
        for (int c = 0; c < 2; ++c)
        {
            expected.sides[c].resize(exported.size() / 2);
            for (size_t i = 0; i < expected.sides[c].size(); ++i)
                expected.sides[c][i] = exported[2 * i + static_cast<size_t>(c)];
        }
        EXPECT_TRUE(heldWhereNoLateCycleFell(live, pressed, playedTo, expected))
            << "the live output is not the export (the band's single-precision rounding " << singleRounding
            << ")";
    }

    // Undo the move and both imports, one step each: the noise goes back to
    // bar 2, then the events go; redo all three: the export is the same to
    // the bit.
    {
        ASSERT_TRUE(keyTo(window, "ctrl+z"));
        const std::vector<Event> unmoved = eventsOf(save(window));
        ASSERT_EQ(unmoved.size(), 2u) << "the undo of the move";
        EXPECT_EQ(unmoved[1].start, imported[1].start) << "the undo did not take the noise back";
    }
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+z"));
        EXPECT_EQ(eventsOf(save(window)).size(), static_cast<size_t>(1 - i)) << "undo of import " << 2 - i;
    }
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+shift+z"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const std::vector<Event> redone = eventsOf(save(window));
    ASSERT_EQ(redone.size(), 2u);
    EXPECT_EQ(redone[1].start, events[1].start) << "the redo did not move the noise again";
    EXPECT_EQ(sameSamples(exportThroughTheMenu(window), exported, range), "") << "the export after redo";

    // Saved, quit, started again on the project: the same export.
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    ASSERT_EQ(waitForExit(), 0) << "the saved project still asked to be saved";
    window = startOnTheProject();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(sameSamples(exportThroughTheMenu(window), exported, range), "")
        << "the export of the reopened project";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The transport panel's Record and Stop switches.
constexpr int kPanelRecordX = 190;
constexpr int kPanelStopX = 92;
constexpr int kPanelSwitchY = 17;
// A spot of a header row that no control covers, and the skin's row
// pictures there (0xRRGGBB): selected, and armed.
constexpr int kRowFreeX = 150;
constexpr int kRowFreeY = 112 + 28;
constexpr uint32_t kSelectedRow = 0xBACAE3;
constexpr uint32_t kRecordRow = 0xE4B6B6;
// The seconds of take to record.
constexpr int kTakeSeconds = 2;

// A third audio track armed with R records from the program's JACK inputs,
// which a client of the test feeds with seeded noise, while the transport
// panel's Record runs: the take is an event with its waveform on that track,
// and its file holds the fed frames, on both sides, from the frame that
// follows the take's start in the program's output by the input latency the
// engine takes from the server (the sine imported at the project's start
// tells where the output is at which time).
TEST_F(MusiciansLoopOnJack, ATakeRecordedFromTheJackInputsHoldsTheFedSignalAfterTheInputLatency)
{
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0) << "missing sox (./dev deps installs it)";
    ASSERT_TRUE(writeEmptyProject());
    fs::create_directories(outside());
    ASSERT_TRUE(writeSoundFiles());
    ASSERT_TRUE(rememberProject(
        false, "<obj class=\"FDefaults\" ID=\"4\"><string name=\"Group\" value=\"Default Paths\"/><member "
               "name=\"Values\"><string name=\"Media Path\" value=\"" +
                   outside() + "/\" wide=\"true\"/></member></obj>"));
    ASSERT_EQ(capture.open(jack.getName()), "");
    ASSERT_EQ(feed.open(jack.getName()), "");
    std::string window = startOnTheProject(true);
    ASSERT_FALSE(window.empty());
    const std::vector<std::string> inputs = programInputs();
    ASSERT_EQ(inputs.size(), 2u) << "the program's device has no input ports on the server";
    for (int c = 0; c < 2; ++c)
        ASSERT_EQ(
            jack.connect("quivra-test-feed:out_" + std::to_string(c + 1), inputs[static_cast<size_t>(c)]),
            "");
    // What the program reads as its input latency: the device's capture port's.
    const std::vector<std::string> devicePorts = jack.ports("^system:capture_1$");
    ASSERT_EQ(devicePorts.size(), 1u);
    const int64_t inputLatency = feed.captureLatency(devicePorts[0]);
    ASSERT_GE(inputLatency, 0);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(headerMenuEntry(window, 1)) << "audio track " << i + 1;
    EXPECT_EQ(tracksOf(save(window)),
              (std::vector<std::string>{"MAudioTrackEvent Audio 01", "MAudioTrackEvent Audio 02",
                                        "MAudioTrackEvent Audio 03"}));
    ASSERT_TRUE(importOnto(window, 0, 0, "a-sine.wav"));

    // The third track's header clicked selects it; R in the event area arms it.
    const auto rowPixel = [&](int row)
    {
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return 0x1000000u;
        return shot.getPixel(kRowFreeX, kRowFreeY + row * kRowHeight) & 0xFFFFFFu;
    };
    const auto near = [](uint32_t a, uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
        return true;
    };
    const auto waitFor = [](const auto& test)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!test() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return test();
    };
    ASSERT_TRUE(clickWith(window, kHeaderX, kFirstRowY + 2 * kRowHeight, 1));
    ASSERT_TRUE(waitFor([&] { return near(rowPixel(2), kSelectedRow); }))
        << "the third track's row: " << std::hex << rowPixel(2);
    ASSERT_TRUE(clickWith(window, kOffTheRowsX, kBelowRowsY, 1));
    ASSERT_TRUE(keyTo(window, "r"));
    ASSERT_TRUE(waitFor([&] { return near(rowPixel(2), kRecordRow); }))
        << "the armed track's row: " << std::hex << rowPixel(2);

    ASSERT_TRUE(keyTo(window, "F2"));
    const std::string panel = findWindow("Transport");
    ASSERT_FALSE(panel.empty()) << "F2 opened no transport panel";
    // The take files the program has written so far.
    const auto takeFiles = [&]
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(projectFolder() + "/Audio"))
            if (entry.path().extension() == ".wav" && entry.path().filename() != "a-sine.wav")
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto largestTake = [&]
    {
        uintmax_t largest = 0;
        std::error_code error;
        for (const fs::path& each : takeFiles())
            largest = std::max(largest, fs::file_size(each, error));
        return largest;
    };
    // Recorded once from the project's start until the take holds its
    // seconds (16-bit stereo frames) and the output has carried the sine's
    // first frame. Fences all along place the late cycles the server
    // reports, so that the take is judged exactly wherever none fell.
    ASSERT_TRUE(keyTo(window, "comma")) << "Return to Zero";
    const int lateBefore = capture.lateCycles();
    const uintmax_t before = largestTake();
    // Reports heard before this fence are of cycles before the press.
    ASSERT_TRUE(fence());
    ASSERT_TRUE(waitFor([&] { return feed.cycle() >= fences.back().heard + 2 * kPeriod; }));
    const int64_t pressCycle = feed.cycle();
    const size_t pressed = capture.frames();
    ASSERT_TRUE(clickWith(panel, kPanelRecordX, kPanelSwitchY, 1));
    const uintmax_t enough = uintmax_t(kTakeSeconds) * kRate * 2u * 2u;
    std::ptrdiff_t sineFirst = -1;
    EXPECT_TRUE(waitFor(
        [&]
        {
            sineFirst = onset(capture.side(0), pressed);
            return fence() && sineFirst >= 0 && largestTake() > before + enough;
        }))
        << "the take has " << largestTake() << " bytes, the sine's first frame "
        << (sineFirst < 0 ? "did not come" : "came");
    ASSERT_TRUE(clickWith(panel, kPanelStopX, kPanelSwitchY, 1));
    ASSERT_TRUE(fenceAfter(feed.cycle()));
    const int lateInTake = capture.lateCycles() - lateBefore;
    ASSERT_GE(sineFirst, 0);

    // The saved project: the take's event on the third track where Record
    // began, as long as the file.
    const std::string saved = save(window);
    ASSERT_FALSE(saved.empty()) << "Ctrl+S wrote no project";
    // The last take's event: the channel has prepared the next take's file
    // beside it.
    const std::vector<Event> events = eventsOf(saved);
    const Event* taken = nullptr;
    for (const fs::path& each : takeFiles())
        for (const Event& e : events)
            if (e.file == each.filename().string()) taken = &e;
    ASSERT_NE(taken, nullptr) << "no take's event in the saved project";
    const fs::path takeFile = projectFolder() + "/Audio/" + taken->file;
    std::string said;
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "soxi -c '" + takeFile.string() + "'", &said), 0);
    const int channels = std::stoi(said);
    ASSERT_EQ(channels, 2) << "the stereo input's take";
    const std::vector<float> recorded = floatsOf(takeFile.string());
    const size_t frames = recorded.size() / 2;
    ASSERT_GE(frames, size_t(kTakeSeconds) * kRate) << "the take is shorter than the seconds recorded";
    EXPECT_NEAR(taken->length * kRate, double(frames), 1.0) << "the take's event is not as long as its file";

    // The fed frame that the take's first frame holds: the one whose next
    // 32 frames are the take's (a few thousand levels each, so no other).
    const int64_t fedFrom = capture.origin(), fedTo = feed.end();
    ASSERT_GE(fedFrom, 0);
    const std::vector<LateSpan> late = lateSpans();
    const auto lateNear = [&](int64_t first, int64_t end)
    {
        return std::any_of(late.begin(), late.end(),
                           [&](const LateSpan& span) { return span.meets(first, end); });
    };
    // A late cycle at the take's start may have spoilt its first frames:
    // the first run of 32 that the feed holds, within 16 periods.
    const auto fedAt = [&](size_t i)
    {
        for (int64_t f = fedFrom; f + 32 <= fedTo; ++f)
        {
            bool same = true;
            for (size_t k = 0; k < 32 && same; ++k)
                same = std::fabs(recorded[2 * (i + k)] - Feed::sample(0, uint32_t(f + int64_t(k)))) < 2e-4f;
            if (same) return f;
        }
        return int64_t(-1);
    };
    int64_t takeFirst = fedAt(0);
    size_t takeHeld = 0;
    for (size_t i = kPeriod / 4; takeFirst < 0 && i < std::min(frames - 32, 16 * size_t(kPeriod));
         i += kPeriod / 4)
        if (const int64_t f = fedAt(i); f >= 0 && lateNear(f - int64_t(i) - 16 * kPeriod, f))
        {
            takeFirst = f - int64_t(i);
            takeHeld = i;
        }
    ASSERT_GE(takeFirst, 0) << "the take does not hold the fed signal";
    const bool startSpoilt = takeHeld > 0;
    // Every frame on both sides, at the gains of the input channel the take
    // came through (its input gain's centre is 1.00017), to the file's
    // 16 bits: within half a step.
    const Channel stereoIn = channelOf(saved, "Stereo In");
    ASSERT_GT(stereoIn.inputGain, 0.0) << "no input channel \"Stereo In\" in the saved project";
    const double gain = inputGain(stereoIn.inputGain) * faderGain(stereoIn.volume);
    const auto offBy = [&](size_t i, int64_t fed)
    {
        double off = 0.0;
        for (int c = 0; c < 2; ++c)
            off = std::max(off, std::fabs(double(recorded[2 * i + size_t(c)]) -
                                          gain * double(Feed::sample(c, uint32_t(fed)))));
        return off;
    };
    constexpr double kHalfStep = 0.5 / 32768.0 + 1e-9;
    double worst = 0.0;
    size_t worstAt = 0, differing = 0, firstDiffering = frames;
    // A late cycle may cost the program a cycle (the take lacks that
    // period: later frames were fed that much later) or the feed its cycle
    // (the take holds a period of something else, then the feed in place):
    // a stretch that begins where a late cycle may have fallen is passed
    // over where the next 32 frames are the feed again, at most 16 periods
    // on and at most 16 missed periods later, and there are no more of them
    // than twice the late cycles. Everywhere else every frame is the feed.
    const auto resumes = [&](size_t i, int64_t fed)
    {
        for (size_t k = 0; k < 32 && i + k < frames; ++k)
            if (offBy(i + k, fed + int64_t(k)) > kHalfStep) return false;
        return true;
    };
    int64_t missed = 0;
    int spoilt = 0;
    for (size_t i = takeHeld; i < frames;)
    {
        const int64_t fed = takeFirst + missed + int64_t(i);
        const double off = offBy(i, fed);
        if (off <= kHalfStep)
        {
            ++i;
            continue;
        }
        bool passed = false;
        const bool mayPass = lateNear(fed - kPeriod, fed + kPeriod);
        for (size_t j = i; mayPass && !passed && j < std::min(frames, i + 16 * size_t(kPeriod)); ++j)
            for (int64_t periods = 0; !passed && periods <= 16; ++periods)
                if (resumes(j, takeFirst + missed + periods * kPeriod + int64_t(j)))
                {
                    missed += periods * kPeriod;
                    i = j;
                    passed = true;
                    ++spoilt;
                }
        if (passed) continue;
        if (!differing++) firstDiffering = i;
        if (off > worst)
        {
            worst = off;
            worstAt = i;
        }
        ++i;
    }
    EXPECT_EQ(differing, 0u) << "the take is not the fed signal at the input channel's gain " << gain
                             << ": most off by " << worst << " at frame " << worstAt << ", first at frame "
                             << firstDiffering << " of " << frames << " (" << spoilt
                             << " spoilt stretches passed over, " << missed << " frames missed)";
    EXPECT_LE(spoilt + (startSpoilt ? 1 : 0), 2 * lateInTake)
        << "more spoilt stretches than late cycles allow";
    // Where the take begins: the server's frame at which the output carried
    // the take's start, the sine's first frame being time 0.
    const int64_t startOut = fedFrom + sineFirst + std::llround(taken->start * kRate);
    const int64_t offset = takeFirst - startOut;
    std::printf("take: %s starts at %.6f s, %zu frames at the input channel's gain %.9g; its first frame "
                "was fed %lld frames after the output carried its start; the input latency is %lld\n",
                taken->file.c_str(), taken->start, frames, gain, static_cast<long long>(offset),
                static_cast<long long>(inputLatency));
    // A late cycle between the press and the take's first frame may have
    // cost the capture the sine's first period (it then finds the onset
    // later) or the program the periods it missed.
    const bool startClean =
        !startSpoilt && !lateNear(pressCycle, std::max(takeFirst, startOut) + 32 + kPeriod);
    std::printf(
        "take: %d late cycles reported while it was recorded (%zu fences placed them); its start %s\n",
        lateInTake, fences.size(), startClean ? "met none" : "may have met one");
    if (startClean)
        EXPECT_EQ(offset, inputLatency) << "the take is not placed by the input latency";
    else
        EXPECT_LE(std::llabs(offset - inputLatency), int64_t(lateInTake) * 17 * kPeriod)
            << "the take is not placed by the input latency";

    // The take's event with its waveform under the sine's, the cursor back
    // at the start: the rows as far as every take reaches (a take lasts as
    // long as the Stop took to come).
    ASSERT_TRUE(keyTo(window, "comma")) << "Return to Zero";
    ASSERT_TRUE(pointerOffTheRows(window));
    {
        Platform::Image shot;
        ASSERT_TRUE(settledShot(window, shot));
        EXPECT_EQ(QuivraTesting::compareWithReference(
                      cropShot(shot, 0, 0, kTimeZeroX + kTakeSeconds * kPixelsPerSecond, kArrangementRows),
                      QUIVRA_APP_TEST_DATA, "musicians-loop-take", 400, 24),
                  "");
    }
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The MIDI file of the musician, format 1 at 480 ticks a beat: a tempo
// track (100 beats a minute at its start, 90 from beat 4 on) and a track of
// eight notes a beat apart, each a quarter of a beat long; written by mido.
// Dropped into a project without parts, the file's tempo at its start
// becomes the project's from the drop on, and its later tempo events are
// left out: the notes play a beat every 0.6 s all through.
constexpr int kMidiNotes = 8;
constexpr int kTempoChangeBeat = 4;
constexpr double kSecondsPerBeat = 0.6;

// A MIDI file dropped on the MIDI track's row plays to the loopback MIDI
// output, which a new MIDI track plays to: every note-on and note-off comes
// out in the file's order, none before its time at the tempo the file gave
// the project, the first play and a replay after Return to Zero alike.
TEST_F(MusiciansLoopOnJack, AMidiFileDroppedOnTheMidiTrackPlaysToTheLoopbackOutputInOrderAndNeverEarly)
{
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null"), 0)
        << "python3-mido (./dev deps installs it)";
    ASSERT_TRUE(writeEmptyProject());
    fs::create_directories(outside());
    const std::string midi = outside() + "/c-melody.mid";
    {
        std::string script = "import mido\n"
                             "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
                             "tempo = mido.MidiTrack()\n"
                             "tempo.append(mido.MetaMessage('set_tempo', tempo=600000, time=0))\n"
                             "tempo.append(mido.MetaMessage('set_tempo', tempo=666667, time=" +
                             std::to_string(kTempoChangeBeat * 480) +
                             "))\n"
                             "f.tracks.append(tempo)\n"
                             "notes = mido.MidiTrack()\n";
        for (int i = 0; i < kMidiNotes; ++i)
            script += "notes.append(mido.Message('note_on', note=" + std::to_string(60 + i) +
                      ", velocity=100, time=" + std::string(i == 0 ? "0" : "360") +
                      "))\n"
                      "notes.append(mido.Message('note_off', note=" +
                      std::to_string(60 + i) + ", velocity=0, time=120))\n";
        script += "f.tracks.append(notes)\nf.save('" + midi + "')\n";
        const std::string file = temp.at("write-midi.py");
        ASSERT_TRUE(QuivraTesting::writeFile(file, script));
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + file + "'").c_str()), 0);
    }
    ASSERT_TRUE(rememberProject());
    const std::string pipes = temp.at("midi");
    addedVariables.push_back("QUIVRA_MIDI_LOOPBACK=" + pipes);
    ASSERT_EQ(capture.open(jack.getName()), "");
    std::string window = startOnTheProject(true);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(headerMenuEntry(window, 3)) << "the MIDI track";

    // Dropped on the MIDI track's row at the project's start.
    {
        int left = 0, top = 0;
        ASSERT_TRUE(origin(window, left, top));
        std::string said;
        QuivraTesting::runWithDisplay(display(),
                                      "/usr/bin/python3 " QUIVRA_APP_TEST_DATA
                                      "/../../../../frame/tests/gui/data/xdndpeer.py " +
                                          window + " " + std::to_string(left + kTimeZeroX + 1) + " " +
                                          std::to_string(top + kFirstRowY) + " files '" + midi + "'",
                                      &said);
        ASSERT_EQ(said, "finished 1\n") << "the drop";
    }
    const std::string saved = save(window);
    ASSERT_FALSE(saved.empty());
    {
        // The file's part on a track of its own beside the MIDI track (the
        // header menu's track is not musical, so the drop does not go into it).
        const std::vector<std::string> tracks = tracksOf(saved);
        EXPECT_EQ(std::count_if(tracks.begin(), tracks.end(),
                                [](const std::string& t) { return t.rfind("MMidiTrackEvent", 0) == 0; }),
                  2)
            << "the drop made no MIDI track";
        size_t notes = 0;
        for (size_t at = saved.find("<obj class=\"MMidiNote\""); at != std::string::npos;
             at = saved.find("<obj class=\"MMidiNote\"", at + 1))
            ++notes;
        EXPECT_EQ(notes, size_t(kMidiNotes)) << "the saved project does not hold the file's notes";
    }

    // Played from the start, then again after Return to Zero, whose locate
    // collects the first notes while the transport stands. What comes out of
    // the loopback holds every note in the file's order, and none comes
    // before its time counted from the moment the play was asked for. How
    // late the pipe hands them on is up to the machine: the times the player
    // stamps its notes with are checked in the MIDI tests (MidiPlayerPlayback).
    const int out = ::open((pipes + "/out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(out, 0);
    for (int play = 0; play < 2; ++play)
    {
        SCOPED_TRACE(play == 0 ? "the first play" : "a replay after Return to Zero");
        std::vector<std::pair<std::chrono::steady_clock::time_point, std::vector<uint8_t>>> arrived;
        // Whatever the stopped transport sent after the last play (its
        // resets are whole messages, and no note is left sounding).
        uint8_t rest[256];
        while (::read(out, rest, sizeof rest) > 0)
        {
        }
        ASSERT_TRUE(keyTo(window, "comma"));
        // Before the key: the program cannot start any earlier.
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(keyTo(window, "space"));
        std::vector<uint8_t> pending;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (arrived.size() < 2 * kMidiNotes && std::chrono::steady_clock::now() < end)
        {
            pollfd ready{out, POLLIN, 0};
            if (::poll(&ready, 1, 100) != 1) continue;
            const auto now = std::chrono::steady_clock::now();
            uint8_t bytes[256];
            const ssize_t n = ::read(out, bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i)
            {
                pending.push_back(bytes[i]);
                if (pending.size() == 1 && pending[0] >= 0xF0)
                    pending.clear();
                else if (pending.size() == 3)
                {
                    const uint8_t kind = pending[0] & 0xF0;
                    const bool on = kind == 0x90 && pending[2] > 0;
                    // The last stop's note-offs may still come after the
                    // drain above: a play begins with its first note-on.
                    if ((kind == 0x90 || kind == 0x80) && pending[1] >= 60 && pending[1] < 60 + kMidiNotes &&
                        (on || !arrived.empty()))
                        arrived.emplace_back(now, pending);
                    pending.clear();
                }
            }
        }
        ASSERT_TRUE(keyTo(window, "space"));
        ASSERT_EQ(arrived.size(), size_t(2 * kMidiNotes)) << "not every note came out of the loopback";
        for (int i = 0; i < kMidiNotes; ++i)
            for (int off = 0; off < 2; ++off)
            {
                const std::string note = "note " + std::to_string(i + 1) + (off ? " off" : " on");
                const auto& [when, bytes] = arrived[size_t(2 * i + off)];
                const bool isOn = (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0;
                ASSERT_EQ(isOn, off == 0) << note;
                ASSERT_EQ(bytes[1], 60 + i) << note << " out of order";
                // A tenth of a millisecond for the rounding of the stamps.
                const double expected = (i + 0.25 * off) * kSecondsPerBeat - 0.0001;
                const double got = std::chrono::duration<double>(when - asked).count();
                EXPECT_GE(got, expected) << note << " came before its time";
            }
    }
    ::close(out);
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// ----- The loop by a user's hands alone -----------------------------------

// A control of a window as the program's draw record notes it: its
// rectangle in the window's content (right and bottom exclusive), its class
// and title.
struct View
{
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string kind, title;
    int x() const { return (left + right) / 2; }
    int y() const { return (top + bottom) / 2; }
};

// The loop from a first start on the Null Device, under openbox, reached
// only through the window: clicks at the controls the draw record places,
// keys, the menus. The settings hold nothing but the folder the import
// dialog opened last (the dialog starts at the file system's root, whose
// rows the record does not place). Each step needs those before it that are
// on; a step is switched on once the program does what it asks.
class UsersLoop : public MusiciansLoopOnJack
{
protected:
    std::string drawRecord() const { return temp.at("draw-record.txt"); }
    std::string loopFolder() const { return temp.at("home/Documents/Quivra Projects/Loop"); }
    std::string loopFile() const { return loopFolder() + "/Loop.veltraxon-project"; }
    std::string midiPipes() const { return temp.at("midi"); }

    // The window's views the record holds so far, in the order noted: a
    // control that moved has a line for each place, its last the one it is at.
    std::vector<View> viewsOf(const std::string& title)
    {
        std::vector<View> found;
        std::istringstream lines(QuivraTesting::readFile(drawRecord()));
        for (std::string line; std::getline(lines, line);)
        {
            std::vector<std::string> fields;
            for (size_t from = 0;;)
            {
                const size_t tab = line.find('\t', from);
                fields.push_back(
                    line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
                if (tab == std::string::npos) break;
                from = tab + 1;
            }
            // view, title, "left top right bottom", class, caption.
            if (fields.size() < 4 || fields[0] != "view" || fields[1] != title) continue;
            View v;
            if (std::sscanf(fields[2].c_str(), "%d %d %d %d", &v.left, &v.top, &v.right, &v.bottom) != 4)
                continue;
            v.kind = fields[3];
            v.title = fields.size() > 4 ? fields[4] : std::string();
            found.push_back(v);
        }
        return found;
    }
    // The last of the window's views that `wanted` picks, waiting for it as
    // long as a window may take to show.
    bool waitForView(const std::string& title, const std::function<bool(const View&)>& wanted, View& out)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            const std::vector<View> views = viewsOf(title);
            for (auto it = views.rbegin(); it != views.rend(); ++it)
                if (wanted(*it))
                {
                    out = *it;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    bool waitForView(const std::string& title, const std::string& kind, const std::string& caption, View& out)
    {
        return waitForView(
            title, [&](const View& v) { return v.kind == kind && v.title == caption; }, out);
    }

    // The steps' shared state.
    std::string window;
    std::vector<Event> events;
    Channel strip, master;
    std::vector<float> live[2];
    std::ptrdiff_t liveFirst = -1;
    size_t livePressed = 0, liveEnd = 0;
    std::string firstExport;

    ::testing::AssertionResult firstStartSavedUnderATypedName()
    {
        const std::string settings = temp.at("config/Quivra 2");
        fs::create_directories(settings);
        if (!QuivraTesting::writeFile(
                settings + "/Defaults.xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" "
                "type=\"obj\"><obj class=\"FDefaults\" ID=\"1\"><string name=\"Group\" "
                "value=\"Default Paths\"/><member name=\"Values\"><string name=\"Media "
                "Path\" value=\"" +
                    outside() + "/\" wide=\"true\"/></member></obj></list></Defaults>"))
            return ::testing::AssertionFailure() << "no settings";
        // The export dialog offers the user's music folder.
        fs::create_directories(temp.at("home/Music"));
        addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecord());
        addedVariables.push_back("QUIVRA_MIDI_LOOPBACK=" + midiPipes());
        start();
        window = findWindow();
        if (window.empty())
            return ::testing::AssertionFailure()
                   << "no project window; " << QuivraTesting::readFile(errorPath());
        if (!keyTo(window, "ctrl+s")) return ::testing::AssertionFailure() << "no Ctrl+S";
        const std::string prompt = findWindow("Save Project");
        if (prompt.empty()) return ::testing::AssertionFailure() << "Ctrl+S asked for no name";
        // The name field, clicked into as a user does (the prompt does not
        // always come with the field's text chosen), emptied from its end and
        // the name typed; Return once the field shows the name.
        Platform::Image shown;
        View field;
        if (!settledShot(prompt, shown) || !waitForView("Save Project", "UTextEdit", "Project Name", field) ||
            !clickWith(prompt, field.x(), field.y(), 1))
            return ::testing::AssertionFailure() << "no name field in the prompt";
        std::string erase;
        for (int i = 0; i < 16; ++i)
            erase += " BackSpace";
        if (QuivraTesting::runWithDisplay(display(), "xdotool windowfocus --sync " + prompt +
                                                         " key --delay 30 End" + erase +
                                                         " type --delay 60 Loop") != 0)
            return ::testing::AssertionFailure() << "the name was not typed";
        const auto typed = std::chrono::steady_clock::now() + kWindowDeadline;
        const auto nameShown = [&]
        {
            const auto fields = recordLines("field", "Save Project");
            return std::any_of(fields.begin(), fields.end(),
                               [](const auto& f) { return f.back() == "Loop"; });
        };
        while (!nameShown() && std::chrono::steady_clock::now() < typed)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!nameShown())
            return ::testing::AssertionFailure() << "the prompt's field does not show the typed name";
        if (!keyTo(prompt, "Return")) return ::testing::AssertionFailure() << "no Return";
        window = findWindow("Loop");
        if (window.empty()) return ::testing::AssertionFailure() << "the window does not carry the name";
        if (!fs::is_regular_file(loopFile()))
            return ::testing::AssertionFailure() << "no project in the projects folder";
        return ::testing::AssertionSuccess();
    }

    // Each new track goes after the one added before, which is selected.
    ::testing::AssertionResult tracksFromTheHeaderMenu()
    {
        for (const int entry : {1, 3, 2})
            if (auto added = headerMenuEntry(window, entry); !added) return added;
        const std::vector<std::string> tracks = tracksOf(save(window, loopFile()));
        std::vector<std::string> kinds;
        for (const std::string& t : tracks)
            kinds.push_back(t.substr(0, t.find(' ')));
        if (kinds !=
                std::vector<std::string>{"MAudioTrackEvent", "MMidiTrackEvent", "MInstrumentTrackEvent"} ||
            tracks[0] != "MAudioTrackEvent Audio 01" || tracks[1] != "MMidiTrackEvent MIDI 01")
        {
            auto failure = ::testing::AssertionFailure() << "the saved tracks:";
            for (const std::string& t : tracks)
                failure << "\n  " << t;
            return failure;
        }
        return ::testing::AssertionSuccess();
    }

    // The sine at the project's start, the noise (at another rate) at 4 s,
    // where a click on the ruler put the cursor: both on the audio track.
    ::testing::AssertionResult twoFilesImported()
    {
        fs::create_directories(outside());
        if (const auto written = writeSoundFiles(); !written) return written;
        const std::string audio = loopFolder() + "/Audio";
        if (const auto sine = importOnto(window, 0, 0, "a-sine.wav", audio); !sine) return sine;
        if (!clickWith(window, kTimeZeroX + 4 * kPixelsPerSecond, kRulerY, 1))
            return ::testing::AssertionFailure() << "no click on the ruler";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (const auto noise = importOnto(window, 0, 1, "b-noise.wav", audio); !noise) return noise;
        events = eventsOf(save(window, loopFile()));
        if (events.size() != 2 || events[0].file != "a-sine.wav" || events[1].file != "b-noise.wav" ||
            events[0].start != 0.0 || events[0].length != 4.0 || events[1].start != 4.0 ||
            std::llround(events[1].length * kRate) != kNoiseFrames)
            return ::testing::AssertionFailure() << "the saved events:" << listed(events);
        return ::testing::AssertionSuccess();
    }

    // On the Mixer page, the audio track's strip (the first): its fader
    // dragged down by its knob, its balance dragged past its left end.
    ::testing::AssertionResult faderAndPanDraggedOnTheStrip()
    {
        View tab, audioStrip;
        if (!waitForView("Loop", "UTextSwitch", "Mixer", tab) || !clickWith(window, tab.x(), tab.y(), 1))
            return ::testing::AssertionFailure() << "no Mixer page switch";
        // The strips, left to right: each a balance with its fader below.
        std::vector<std::pair<View, View>> strips;
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (strips.empty() && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::vector<View> views = viewsOf("Loop");
            for (const View& p : views)
                if (p.kind == "QebStereoPanner")
                    for (const View& f : views)
                        if (f.kind == "USlider" && f.left >= p.left && f.right <= p.right &&
                            f.top > p.bottom &&
                            std::none_of(strips.begin(), strips.end(),
                                         [&](const auto& s) { return s.first.left == p.left; }))
                            strips.emplace_back(p, f);
        }
        std::sort(strips.begin(), strips.end(),
                  [](const auto& a, const auto& b) { return a.first.left < b.first.left; });
        if (strips.empty()) return ::testing::AssertionFailure() << "no strip on the Mixer page";
        {
            Platform::Image shown;
            if (!settledShot(window, shown)) return ::testing::AssertionFailure() << "the page never settled";
        }
        // Which strip is the audio track's the record does not say (a
        // strip's name is a text display): each fader is dragged down by its
        // knob in turn until the saved audio channel has moved. The knob at
        // unity stands at the law's unity position of the slider's travel; a
        // press the program takes after the release finds the button up, so
        // a drag is made again.
        std::string saved;
        for (const auto& [panner, fader] : strips)
        {
            const int knob =
                fader.bottom - static_cast<int>((fader.bottom - fader.top) * kUnityFader / 32767.0);
            for (int attempt = 0; attempt < 3 && strip.volume == kUnityFader; ++attempt)
            {
                if (const auto dragged = drag(window, fader.x(), knob, fader.x(), knob + kFaderDrop);
                    !dragged)
                    return dragged;
                saved = save(window, loopFile());
                strip = channelOf(saved, "Audio 01");
            }
            if (strip.volume != kUnityFader)
            {
                audioStrip = panner;
                break;
            }
        }
        if (strip.volume == kUnityFader)
            return ::testing::AssertionFailure() << "the audio fader did not move";
        // The balance dragged by its handle past the view's left end until
        // its drawing shows the move.
        const View& panner = audioStrip;
        const auto balanceShown = [&]
        {
            Platform::Image shot;
            return QuivraTesting::grabWindow(display(), std::stoul(window), shot)
                       ? cropShot(shot, panner.left, panner.top, panner.right - panner.left,
                                  panner.bottom - panner.top)
                       : Platform::Image();
        };
        const Platform::Image centred = balanceShown();
        bool moved = false;
        for (int attempt = 0; attempt < 5 && !moved; ++attempt)
        {
            if (const auto dragged = drag(window, panner.x(), panner.y(), panner.left - 20, panner.y());
                !dragged)
                return dragged;
            const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!moved && std::chrono::steady_clock::now() < shown)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                moved = !sameImage(balanceShown(), centred);
            }
        }
        if (!moved) return ::testing::AssertionFailure() << "the balance did not follow the pointer";
        saved = save(window, loopFile());
        strip = channelOf(saved, "Audio 01");
        master = channelOf(saved, "Master");
        if (!strip.found || master.inputGain <= 0.0 || strip.pan != 0.0f || strip.stereoMode != 2)
            return ::testing::AssertionFailure() << "the saved balance is not hard left (pan " << strip.pan
                                                 << ", stereo mode " << strip.stereoMode << ")";
        return pointerOffTheRows(window) ? ::testing::AssertionSuccess()
                                         : ::testing::AssertionFailure() << "no pointer move";
    }

    // The Settings page's "Audio Driver" menu, the entry a key (`step`) away
    // from the driver in force, and the question that follows answered with
    // its default, "Switch".
    ::testing::AssertionResult driverChosen(const char* step)
    {
        View tab, label, menu;
        if (!waitForView("Loop", "UTextSwitch", "Settings", tab) || !clickWith(window, tab.x(), tab.y(), 1))
            return ::testing::AssertionFailure() << "no Settings page switch";
        // The menu right below the label ("Output" has one further down).
        const auto below = [&](const View& v)
        { return v.kind == "UOptionMenu" && v.left == label.left && v.top >= label.bottom; };
        if (!waitForView("Loop", "ULabel", "Audio Driver", label) || !waitForView("Loop", below, menu))
            return ::testing::AssertionFailure() << "no Audio Driver menu on the Settings page";
        for (const View& v : viewsOf("Loop"))
            if (below(v) && v.top < menu.top) menu = v;
        if (const auto chosen =
                chooseFromMenu([&] { return clickWith(window, menu.x(), menu.y(), 1); }, 1, step);
            !chosen)
            return chosen;
        const std::string question = findNamelessWindow();
        if (question.empty() || !keyTo(question, "Return"))
            return ::testing::AssertionFailure() << "no question before the switch";
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (QuivraTesting::isViewable(display(), std::stoul(question)))
        {
            if (std::chrono::steady_clock::now() > end)
                return ::testing::AssertionFailure() << "the question stayed";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionSuccess();
    }

    // JACK chosen while the program runs, the project played into the
    // test's capture client.
    ::testing::AssertionResult playedOnJack() { return playedOnJack(loopEnd()); }
    // The same for `length` frames from the first that sounds.
    ::testing::AssertionResult playedOnJack(size_t length)
    {
        if (const auto chosen = driverChosen("Down"); !chosen) return chosen;
        const std::vector<std::string> outputs = programOutputs();
        if (outputs.size() != 2)
            return ::testing::AssertionFailure() << "the program's device has no ports on JACK";
        if (const std::string problem = capture.open(jack.getName()); !problem.empty())
            return ::testing::AssertionFailure() << problem;
        for (int c = 0; c < 2; ++c)
            if (const std::string problem =
                    connectOnceActive(outputs[size_t(c)], "quivra-test-capture:in_" + std::to_string(c + 1));
                !problem.empty())
                return ::testing::AssertionFailure() << problem;
        if (const auto played = playOnce(window, length, livePressed, liveFirst); !played) return played;
        live[0] = capture.side(0);
        live[1] = capture.side(1);
        liveEnd = beforeStop;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult backOnTheNullDevice() { return driverChosen("Up"); }

    size_t loopEnd() const
    {
        size_t end = 0;
        for (const Event& e : events)
            end = std::max(end, static_cast<size_t>(std::llround((e.start + e.length) * kRate)));
        return end;
    }

    // "Project" > "Export Project as Audio File...", the dialog's Export
    // button clicked where the record places it; the file's bytes, moved
    // out of the music folder so that the next export is a file of its own.
    std::string exportedBytes()
    {
        const std::string dialog = openExportDialog(window);
        View button;
        const auto exportButton = [](const View& v)
        { return (v.kind == "UTextSwitch" || v.kind == "UTextButton") && v.title == "Export"; };
        if (dialog.empty() || !waitForView(kTitle, exportButton, button) ||
            !clickWith(dialog, button.x(), button.y(), 1))
            return {};
        const std::string written = waitForExport();
        if (written.empty()) return {};
        std::string bytes = QuivraTesting::readFile(written);
        fs::rename(written, temp.at("export-" + std::to_string(++exports) + ".wav"));
        return bytes;
    }
    int exports = 0;

    // The export against the mix the test makes of the two files at the
    // strip's gains and balance and the master's, and against what JACK
    // recorded when the loop played there.
    ::testing::AssertionResult exportedByTheDialogsButton()
    {
        firstExport = exportedBytes();
        if (firstExport.empty())
            return ::testing::AssertionFailure() << "no export; " << QuivraTesting::readFile(errorPath());
        const std::string file = temp.at("export-" + std::to_string(exports) + ".wav");
        const std::vector<float> exported = floatsOf(file);
        const size_t range = loopEnd();
        if (exported.size() / 2 < range)
            return ::testing::AssertionFailure() << "the export is shorter than the loop";
        const std::vector<float> files[2] = {floatsOf(outside() + "/a-sine.wav"),
                                             floatsOf(outside() + "/b-noise.wav")};
        double gains[2];
        balanceGains(strip.pan, gains[0], gains[1]);
        for (double& g : gains)
            g *= inputGain(strip.inputGain) * faderGain(strip.volume) * inputGain(master.inputGain) *
                 faderGain(master.volume);
        // The events' automatic fades over their last 10 ms are left out.
        const size_t fade = static_cast<size_t>(0.010 * kRate);
        std::vector<double> mix(range, 0.0);
        std::vector<bool> fading(range, false);
        for (int e = 0; e < 2; ++e)
        {
            const size_t from = static_cast<size_t>(std::llround(events[size_t(e)].start * kRate));
            const size_t to = static_cast<size_t>(
                std::llround((events[size_t(e)].start + events[size_t(e)].length) * kRate));
            for (size_t i = from; i < to && i < range; ++i)
            {
                if (i - from < files[e].size()) mix[i] += files[e][i - from];
                if (i + fade >= to) fading[i] = true;
            }
        }
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < range; ++i)
                if (!fading[i])
                    if (const double off = std::fabs(exported[2 * i + size_t(c)] - gains[c] * mix[i]);
                        off >= 1e-6)
                        return ::testing::AssertionFailure()
                               << "frame " << i << (c ? " right" : " left") << ": exported "
                               << exported[2 * i + size_t(c)] << ", the files at the strip's gains "
                               << gains[c] * mix[i];
        // JACK's recording from the first frame that sounded, the output
        // latency later than the play began: the export frame for frame,
        // wherever no late cycle fell.
        if (liveFirst >= 0)
        {
            Expected expected;
            expected.required = range;
            expected.tolerance.assign(range, 1e-6);
            for (int c = 0; c < 2; ++c)
            {
                expected.sides[c].resize(range);
                for (size_t i = 0; i < range; ++i)
                    expected.sides[c][i] = exported[2 * i + size_t(c)];
            }
            if (auto held = heldWhereNoLateCycleFell(live, livePressed, liveEnd, expected); !held)
                return held << " (JACK's recording against the export)";
        }
        return ::testing::AssertionSuccess();
    }

    // The size of the largest take file in the project's Audio folder (the
    // imported files' copies aside).
    uintmax_t largestTakeFile()
    {
        uintmax_t largest = 0;
        std::error_code failed;
        for (const auto& entry : fs::directory_iterator(loopFolder() + "/Audio", failed))
        {
            const std::string name = entry.path().filename().string();
            if (name == "a-sine.wav" || name == "b-noise.wav") continue;
            largest = std::max(largest, entry.file_size(failed));
        }
        return largest;
    }

    // The transport's Record (keypad *) until the take has about a second,
    // Stop (Space): the take is an event on the audio track as long as its
    // file. Record from stop leads in for two bars before it punches in at
    // the cursor, so the test waits for the take's file to grow, not a time.
    ::testing::AssertionResult takeRecorded()
    {
        if (!clickWith(window, kHeaderX, kFirstRowY, 1) || !keyTo(window, "r") ||
            !keyTo(window, "KP_Multiply"))
            return ::testing::AssertionFailure() << "the record keys were not sent";
        // A second of 24-bit frames on one side, past the file's header.
        const uintmax_t enough = uintmax_t(kRate) * 3u + 1024u;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (largestTakeFile() < enough && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (largestTakeFile() < enough)
            return ::testing::AssertionFailure()
                   << "the take's file never grew: " << largestTakeFile() << " bytes";
        if (!keyTo(window, "space") || !keyTo(window, "r")) return ::testing::AssertionFailure() << "no Stop";
        const std::vector<Event> now = eventsOf(save(window, loopFile()));
        for (const Event& e : now)
            if (e.file != "a-sine.wav" && e.file != "b-noise.wav")
            {
                const std::vector<float> take = floatsOf(loopFolder() + "/Audio/" + e.file);
                std::string said;
                QuivraTesting::runWithDisplay(display(),
                                              "soxi -c '" + loopFolder() + "/Audio/" + e.file + "'", &said);
                const size_t channels = std::max(1, std::atoi(said.c_str()));
                if (take.empty() || std::fabs(e.length * kRate - double(take.size() / channels)) > 1.0)
                    return ::testing::AssertionFailure() << "the take's event does not last its file";
                return ::testing::AssertionSuccess();
            }
        return ::testing::AssertionFailure() << "no take's event:" << listed(now);
    }

    // The record's lines of a kind for a window (or menu) title, each split
    // at its tabs after the title.
    std::vector<std::vector<std::string>> recordLines(const std::string& kind, const std::string& title)
    {
        std::vector<std::vector<std::string>> found;
        std::istringstream lines(QuivraTesting::readFile(drawRecord()));
        for (std::string line; std::getline(lines, line);)
        {
            std::vector<std::string> fields;
            for (size_t from = 0;;)
            {
                const size_t tab = line.find('\t', from);
                fields.push_back(
                    line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
                if (tab == std::string::npos) break;
                from = tab + 1;
            }
            if (fields.size() >= 3 && fields[0] == kind && fields[1] == title)
                found.emplace_back(fields.begin() + 2, fields.end());
        }
        return found;
    }
    // The centre of the last such line of one of the titles whose last
    // field is `text`.
    bool centreOf(const std::string& kind, const std::vector<std::string>& titles, const std::string& text,
                  int& x, int& y)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::vector<std::vector<std::string>> lines;
            for (const std::string& title : titles)
                for (auto& line : recordLines(kind, title))
                    lines.push_back(std::move(line));
            for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            {
                int left = 0, top = 0, right = 0, bottom = 0;
                if (it->back() == text &&
                    std::sscanf(it->front().c_str(), "%d %d %d %d", &left, &top, &right, &bottom) == 4 &&
                    (kind != "item" || (*it)[1] == "enabled"))
                {
                    x = (left + right) / 2;
                    y = (top + bottom) / 2;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The project window's menu `menu` opened by a click on its title in the
    // bar, and its entry clicked where the open pop-up drew it.
    ::testing::AssertionResult menuEntryClicked(const std::string& menu, const std::string& entry)
    {
        int x = 0, y = 0;
        // The bar draws its titles once: they may be noted under the name
        // the window had before it was saved.
        if (!centreOf("menu", {"Loop", "Untitled"}, menu, x, y))
            return ::testing::AssertionFailure() << "no menu \"" << menu << "\" in the bar";
        std::string popup;
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (popup.empty() && std::chrono::steady_clock::now() < end)
        {
            // A window still being built answers no click: given again.
            if (!clickWith(window, x, y, 1)) return ::testing::AssertionFailure() << "no click on the bar";
            for (int wait = 0; wait < 40 && popup.empty(); ++wait)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                std::string found;
                if (QuivraTesting::runWithDisplay(
                        display(), "xdotool search --onlyvisible --name '^" + menu + "$'", &found) == 0 &&
                    !found.empty())
                    popup = found.substr(0, found.find('\n'));
            }
        }
        if (popup.empty()) return ::testing::AssertionFailure() << "the menu \"" << menu << "\" did not open";
        if (!centreOf("item", {menu}, entry, x, y) || !clickWith(popup, x, y, 1))
            return ::testing::AssertionFailure() << "no enabled \"" << entry << "\" in \"" << menu << "\"";
        return ::testing::AssertionSuccess();
    }
    // A drag whose button goes up once the window shows something new: the
    // drag follows the pointer only while its loop runs, which a busy
    // program may start late.
    ::testing::AssertionResult dragSeen(const std::string& on, int fromX, int fromY, int toX, int toY)
    {
        int left = 0, top = 0;
        Platform::Image before;
        if (!origin(on, left, top) || !QuivraTesting::grabWindow(display(), std::stoul(on), before))
            return ::testing::AssertionFailure() << "the window has no origin";
        const std::string& d = display();
        bool sent =
            QuivraTesting::fakeMotion(d, left + fromX, top + fromY) && QuivraTesting::fakeButton(d, 1, true);
        for (int step = 1; sent && step <= 8; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            sent = QuivraTesting::fakeMotion(d, left + fromX + (toX - fromX) * step / 8,
                                             top + fromY + (toY - fromY) * step / 8);
        }
        bool shown = false;
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (sent && !shown && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Platform::Image now;
            shown = QuivraTesting::grabWindow(d, std::stoul(on), now) && !sameImage(now, before);
        }
        sent = QuivraTesting::fakeButton(d, 1, false) && sent;
        if (!sent) return ::testing::AssertionFailure() << "the drag was not sent";
        if (!shown) return ::testing::AssertionFailure() << "the drag showed nothing";
        return ::testing::AssertionSuccess();
    }

    // The saved notes' pitches and times in seconds, the part's start added:
    // in 480 ticks a beat at the project's 120 beats a minute, or in the
    // part's own linear domain (type 1) of its period in seconds. The part's
    // start and end in seconds too, when asked.
    static std::vector<std::pair<int, double>> notesOf(const std::string& project, double* partFrom = nullptr,
                                                       double* partTo = nullptr)
    {
        static const std::regex part(
            "<obj class=\"MMidiPartEvent\"[^>]*>\\s*<float name=\"Start\" "
            "value=\"([-0-9.e]+)\"/>\\s*<float name=\"Length\" value=\"([-0-9.e]+)\"/>");
        static const std::regex note("<obj class=\"MMidiNote\"[^>]*>\\s*<float name=\"Start\" "
                                     "value=\"([-0-9.e]+)\"/>([\\s\\S]*?)</obj>");
        static const std::regex pitch("<int name=\"(?:Pitch|Data1|Note)\" value=\"([0-9]+)\"/>");
        static const std::regex linear("<member name=\"Domain\">\\s*<int name=\"Type\" value=\"1\"/>\\s*"
                                       "<float name=\"Period\" value=\"([-0-9.e]+)\"/>");
        std::vector<std::pair<int, double>> found;
        std::smatch p;
        if (!std::regex_search(project, p, part)) return found;
        const std::string rest = p.suffix();
        // The part's own domain lies between its start and its first note.
        const std::string head = rest.substr(0, rest.find("<obj class=\"MMidiNote\""));
        std::smatch domain;
        const double secondsPerUnit =
            std::regex_search(head, domain, linear) ? std::stod(domain[1]) : 1.0 / 960.0;
        const double partStart = std::stod(p[1]) * secondsPerUnit;
        if (partFrom) *partFrom = partStart;
        if (partTo) *partTo = partStart + std::stod(p[2]) * secondsPerUnit;
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), note); it != std::sregex_iterator();
             ++it)
        {
            const std::string body = (*it)[2];
            std::smatch key;
            found.emplace_back(std::regex_search(body, key, pitch) ? std::stoi(key[1]) : -1,
                               partStart + std::stod((*it)[1]) * secondsPerUnit);
        }
        return found;
    }

    // The project window's draw tool (the third button above the header
    // column) drags a part on the row at `rowY` from 1 s to 5 s; Edit >
    // "Open Key Editor" opens it (the window `editorTitle`), whose draw tool
    // (the editor's second button) writes four notes side by side on one
    // row. The saved notes, four of one key in their order.
    ::testing::AssertionResult partAndNotesDrawn(int rowY, const std::string& editorTitle,
                                                 std::vector<std::pair<int, double>>& notes)
    {
        constexpr int kToolY = 56 + 1 + 11;
        constexpr int kSelectToolX = 4 + 14;
        constexpr int kDrawToolX = 4 + 2 * 28 + 14;
        constexpr int kEditorDrawToolX = 4 + 28 + 14;
        constexpr int kEditorToolY = 3 + 11;
        constexpr int kKeyColumn = 50;
        Platform::Image shot;
        if (!settledShot(window, shot) || !clickWith(window, kDrawToolX, kToolY, 1) ||
            !settledShot(window, shot))
            return ::testing::AssertionFailure() << "no draw tool";
        if (auto drawn = dragSeen(window, kTimeZeroX + kPixelsPerSecond, rowY,
                                  kTimeZeroX + 5 * kPixelsPerSecond, rowY);
            !drawn)
            return drawn << " (the part)";
        // Back to the arrow, so that no later click draws.
        if (!settledShot(window, shot) || !clickWith(window, kSelectToolX, kToolY, 1) ||
            !settledShot(window, shot))
            return ::testing::AssertionFailure() << "no select tool";
        if (const auto opened = menuEntryClicked("Edit", "Open Key Editor"); !opened) return opened;
        const std::string editor = findWindow(editorTitle);
        if (editor.empty()) return ::testing::AssertionFailure() << "the drawn part opened no key editor";
        Platform::Image grid;
        if (!settledShot(editor, grid) || !clickWith(editor, kEditorDrawToolX, kEditorToolY, 1) ||
            !settledShot(editor, grid))
            return ::testing::AssertionFailure() << "no draw tool in the key editor";
        const int width = grid.getWidth() - kKeyColumn;
        const int y = grid.getHeight() / 2;
        for (int i = 0; i < 4; ++i)
        {
            const int x = kKeyColumn + width * (2 + 3 * i) / 16;
            if (auto written = dragSeen(editor, x, y, x + width / 20, y); !written)
                return written << " (note " << i + 1 << ")";
            if (!settledShot(editor, grid))
                return ::testing::AssertionFailure() << "the editor never settled";
        }
        notes = notesOf(save(window, loopFile()));
        if (notes.size() != 4 ||
            std::any_of(notes.begin(), notes.end(),
                        [&](const auto& n) { return n.first != notes[0].first; }) ||
            !std::is_sorted(notes.begin(), notes.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; }))
        {
            auto failure = ::testing::AssertionFailure() << "the saved notes:";
            for (const auto& [key, at] : notes)
                failure << " " << key << " at " << at << " s";
            return failure;
        }
        return ::testing::AssertionSuccess();
    }

    // Four notes drawn on the MIDI track's row. Played from the start, every
    // note-on and note-off comes out of the loopback's output, in order and
    // none before its time.
    ::testing::AssertionResult midiPartAndNotesDrawn()
    {
        std::vector<std::pair<int, double>> notes;
        if (auto drawn = partAndNotesDrawn(kFirstRowY + kRowHeight, "Key Editor: MIDI 01", notes); !drawn)
            return drawn;

        // Played from the start: note-on, note-off, four times, each no
        // sooner after the key than its time (a tenth of a millisecond for
        // the stamps' rounding). How late the pipe hands them on is the
        // machine's; the note-offs' times are the editor's drawn lengths,
        // which the order already bounds.
        const int out = ::open((midiPipes() + "/out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (out < 0) return ::testing::AssertionFailure() << "no loopback output";
        uint8_t rest[256];
        while (::read(out, rest, sizeof rest) > 0)
        {
        }
        std::vector<std::pair<std::chrono::steady_clock::time_point, std::vector<uint8_t>>> arrived;
        if (!keyTo(window, "comma"))
            return ::close(out), ::testing::AssertionFailure() << "no Return to Zero";
        const auto asked = std::chrono::steady_clock::now();
        if (!keyTo(window, "space")) return ::close(out), ::testing::AssertionFailure() << "no Play";
        std::vector<uint8_t> pending;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (arrived.size() < 8 && std::chrono::steady_clock::now() < end)
        {
            pollfd ready{out, POLLIN, 0};
            if (::poll(&ready, 1, 100) != 1) continue;
            const auto now = std::chrono::steady_clock::now();
            uint8_t bytes[256];
            const ssize_t n = ::read(out, bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i)
            {
                pending.push_back(bytes[i]);
                if (pending.size() == 1 && pending[0] >= 0xF0)
                    pending.clear();
                else if (pending.size() == 3)
                {
                    const uint8_t kind = pending[0] & 0xF0;
                    if ((kind == 0x90 || kind == 0x80) && pending[1] == notes[0].first &&
                        (!arrived.empty() || (kind == 0x90 && pending[2] > 0)))
                        arrived.emplace_back(now, pending);
                    pending.clear();
                }
            }
        }
        ::close(out);
        if (!keyTo(window, "space")) return ::testing::AssertionFailure() << "no Stop";
        if (arrived.size() != 8)
            return ::testing::AssertionFailure() << arrived.size() << " of the notes' 8 messages came out";
        for (size_t i = 0; i < 8; ++i)
        {
            const auto& [when, bytes] = arrived[i];
            const bool isOn = (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0;
            if (isOn != (i % 2 == 0))
                return ::testing::AssertionFailure() << "message " << i + 1 << " is out of order";
            if (isOn && std::chrono::duration<double>(when - asked).count() < notes[i / 2].second - 0.0001)
                return ::testing::AssertionFailure() << "note " << i / 2 + 1 << " came before its time";
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult savedQuitAndStartedAgain()
    {
        if (save(window, loopFile()).empty()) return ::testing::AssertionFailure() << "Ctrl+S wrote nothing";
        if (!keyTo(window, "ctrl+q")) return ::testing::AssertionFailure() << "no Ctrl+Q";
        if (const int status = waitForExit(); status != 0)
            return ::testing::AssertionFailure() << "the saved project's quit ended with " << status
                                                 << "; the program said: " << QuivraTesting::readFile(errorPath());
        start();
        window = findWindow("Loop");
        if (window.empty()) return ::testing::AssertionFailure() << "the next start did not open the loop";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult exportedAgainToTheByte()
    {
        const std::string again = exportedBytes();
        if (again.empty()) return ::testing::AssertionFailure() << "no second export";
        if (!firstExport.empty() && again != firstExport)
            return ::testing::AssertionFailure()
                   << "the second export differs from the first (" << again.size() << " and "
                   << firstExport.size() << " bytes)";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult quitByCtrlQ()
    {
        if (!keyTo(window, "ctrl+q")) return ::testing::AssertionFailure() << "no Ctrl+Q";
        return waitForExitClosingAlert() == 0 ? ::testing::AssertionSuccess()
                                              : ::testing::AssertionFailure() << "the program did not end";
    }

    // A click on `control` of the project window, then in the pop-up that
    // came each entry of `path` clicked where the record places it: an entry
    // with a submenu opens it, the last is chosen. A pop-up is the window
    // titled as its menu, the newest nameless one for a menu without a title.
    ::testing::AssertionResult popupPathChosen(const View& control, const std::vector<std::string>& path)
    {
        return popupPathChosen(window, control, path);
    }
    // The same for a control of the window `on`.
    ::testing::AssertionResult popupPathChosen(const std::string& on, const View& control,
                                               const std::vector<std::string>& path)
    {
        const auto popupOf = [&](const std::string& title)
        {
            if (title.empty())
            {
                const std::vector<std::string> nameless = namelessWindows();
                return nameless.empty() ? std::string() : nameless.back();
            }
            std::string found;
            if (QuivraTesting::runWithDisplay(
                    display(), "xdotool search --onlyvisible --name '^" + title + "$'", &found) != 0)
                return std::string();
            return found.substr(0, found.find('\n'));
        };
        // The last enabled item of that text the record holds, and its menu.
        const auto itemOf = [&](const std::string& text, std::string& title, int& x, int& y)
        {
            std::istringstream lines(QuivraTesting::readFile(drawRecord()));
            bool found = false;
            for (std::string line; std::getline(lines, line);)
            {
                std::vector<std::string> fields;
                for (size_t from = 0;;)
                {
                    const size_t tab = line.find('\t', from);
                    fields.push_back(
                        line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
                    if (tab == std::string::npos) break;
                    from = tab + 1;
                }
                int left = 0, top = 0, right = 0, bottom = 0;
                if (fields.size() >= 5 && fields[0] == "item" && fields.back() == text &&
                    fields[3] == "enabled" &&
                    std::sscanf(fields[2].c_str(), "%d %d %d %d", &left, &top, &right, &bottom) == 4)
                {
                    title = fields[1];
                    x = (left + right) / 2;
                    y = (top + bottom) / 2;
                    found = true;
                }
            }
            return found;
        };
        if (!clickWith(on, control.x(), control.y(), 1))
            return ::testing::AssertionFailure() << "no click on the " << control.kind;
        for (const std::string& entry : path)
        {
            const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
            std::string title, popup;
            int x = 0, y = 0;
            while (std::chrono::steady_clock::now() < end &&
                   (!itemOf(entry, title, x, y) || (popup = popupOf(title)).empty()))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (popup.empty())
            {
                auto failure = ::testing::AssertionFailure()
                               << "no pop-up shows \"" << entry << "\"; its entries:";
                std::istringstream lines(QuivraTesting::readFile(drawRecord()));
                for (std::string line; std::getline(lines, line);)
                    if (line.rfind("item\t", 0) == 0) failure << "\n  " << line;
                return failure;
            }
            if (!clickWith(popup, x, y, 1))
                return ::testing::AssertionFailure() << "no click on \"" << entry << "\"";
        }
        return ::testing::AssertionSuccess();
    }

    // The lower zone's Inspector shows the selected track.
    ::testing::AssertionResult inspectorShown()
    {
        View tab;
        if (!waitForView("Loop", "UTextSwitch", "Inspector", tab) || !clickWith(window, tab.x(), tab.y(), 1))
            return ::testing::AssertionFailure() << "no Inspector tab";
        return ::testing::AssertionSuccess();
    }

    // How the Inspector tests begin: a first start saved under a typed name,
    // one track from the header menu (its entry `entry`, a track of class
    // `kind`), selected by a click on its header and shown in the Inspector.
    // `tracks` is the saved project's one track, `trackName` its name.
    ::testing::AssertionResult oneTrackInTheInspector(int entry, const std::string& kind,
                                                      std::vector<std::string>& tracks,
                                                      std::string& trackName)
    {
        if (const auto started = firstStartSavedUnderATypedName(); !started) return started;
        if (auto added = headerMenuEntry(window, entry); !added)
            return added << " (the " << kind << ")";
        tracks = tracksOf(save(window, loopFile()));
        if (tracks.size() != 1 || tracks[0].rfind(kind + " ", 0) != 0)
        {
            auto failure = ::testing::AssertionFailure() << "the saved tracks, not one " << kind << ":";
            for (const std::string& t : tracks)
                failure << "\n  " << t;
            return failure;
        }
        trackName = tracks[0].substr(tracks[0].find(' ') + 1);
        if (!clickWith(window, kHeaderX, kFirstRowY, 1))
            return ::testing::AssertionFailure() << "no click on the track's header";
        return inspectorShown();
    }
    // The same with an instrument track, and the program's own synth chosen
    // from the instrument menu of its Inspector.
    ::testing::AssertionResult synthChosenInTheInspector(std::vector<std::string>& tracks,
                                                         std::string& trackName)
    {
        if (const auto shown = oneTrackInTheInspector(2, "MInstrumentTrackEvent", tracks, trackName); !shown)
            return shown;
        View instrument;
        if (!waitForView(
                "Loop", [](const View& v) { return v.kind == "QebFxTypeMenu"; }, instrument))
            return ::testing::AssertionFailure() << "the Inspector offers no instrument";
        return popupPathChosen(instrument, {"Quivra Synth"});
    }

    // The exported file's frames as mono peaks over each tenth of a second.
    std::vector<double> peaksOf(const std::string& file)
    {
        const std::vector<float> samples = floatsOf(file);
        const size_t tenth = kRate / 10;
        std::vector<double> peaks((samples.size() / 2 + tenth - 1) / tenth, 0.0);
        for (size_t i = 0; i < samples.size(); ++i)
            peaks[i / 2 / tenth] = std::max(peaks[i / 2 / tenth], std::fabs(double(samples[i])));
        return peaks;
    }

    // An export from the project window (brought in front of the key editor,
    // as a click on it brings it): silent before the first of the drawn
    // notes, sounding a tenth of a second into each. The export ends with the
    // part; it begins at the project's start or, while the drawn part is
    // selected, at the part's.
    ::testing::AssertionResult notesSoundInAnExport(const std::string& step,
                                                    const std::vector<std::pair<int, double>>& notes)
    {
        double partFrom = 0.0, partTo = 0.0;
        notesOf(QuivraTesting::readFile(loopFile()), &partFrom, &partTo);
        QuivraTesting::runWithDisplay(display(), "xdotool windowactivate --sync " + window);
        if (exportedBytes().empty()) return ::testing::AssertionFailure() << step << ": no export";
        const std::string file = temp.at("export-" + std::to_string(exports) + ".wav");
        const std::vector<double> peaks = peaksOf(file);
        const double exportFrom = partTo - double(floatsOf(file).size() / 2) / kRate;
        if (std::fabs(exportFrom) > 0.01 && std::fabs(exportFrom - partFrom) > 0.01)
            return ::testing::AssertionFailure() << step << ": the export begins at " << exportFrom << " s";
        const auto peakAt = [&](double seconds)
        {
            const double at = (seconds - exportFrom) * 10.0;
            return at >= 0.0 && size_t(at) < peaks.size() ? peaks[size_t(at)] : -1.0;
        };
        for (double t = std::max(0.0, exportFrom); t + 0.1 < notes[0].second; t += 0.1)
            if (peakAt(t) != 0.0) return ::testing::AssertionFailure() << step << ": sound at " << t << " s";
        for (const auto& [key, at] : notes)
            if (!(peakAt(at + 0.1) > 0.01))
                return ::testing::AssertionFailure()
                       << step << ": the note at " << at << " s is silent (" << peakAt(at + 0.1) << ")";
        return ::testing::AssertionSuccess();
    }

    // The loop's steps in the order a user takes them; each says what it
    // needs of the program, and is on once the program does it.
    void runTheLoop()
    {
        struct Step
        {
            const char* what;
            bool on;
            ::testing::AssertionResult (UsersLoop::*run)();
        };
        const Step steps[] = {
            {"a first start, saved under a typed name", true, &UsersLoop::firstStartSavedUnderATypedName},
            {"an audio, a MIDI and an instrument track from the header menu", true,
             &UsersLoop::tracksFromTheHeaderMenu},
            {"two files imported, one at another rate", true, &UsersLoop::twoFilesImported},
            {"the strip's fader and balance dragged", true, &UsersLoop::faderAndPanDraggedOnTheStrip},
            {"JACK chosen on the Settings page and played", true, &UsersLoop::playedOnJack},
            {"the Null Device chosen again", true, &UsersLoop::backOnTheNullDevice},
            {"exported by the dialog's Export button", true, &UsersLoop::exportedByTheDialogsButton},
            {"a MIDI part and four notes drawn, played to the MIDI output", true,
             &UsersLoop::midiPartAndNotesDrawn},
            {"saved, quit and started again", true, &UsersLoop::savedQuitAndStartedAgain},
            {"exported again, to the byte", true, &UsersLoop::exportedAgainToTheByte},
            // After the exports: a take of the Null Device's silence lengthens
            // the project, so an export made after it is longer. On the
            // reopened project the audio track records from the input its
            // saved channel names.
            {"a take recorded", true, &UsersLoop::takeRecorded},
            {"quit by Ctrl+Q", true, &UsersLoop::quitByCtrlQ},
        };
        for (const Step& step : steps)
            if (step.on) ASSERT_TRUE((this->*step.run)()) << step.what;
    }
};

TEST_F(UsersLoop, AFirstStartThroughTracksImportMixJackExportTakeAndReopen)
{
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0) << "missing sox (./dev deps installs it)";
    runTheLoop();
}

// The program's own synth chosen by a click on the instrument track's
// Inspector, notes drawn for it in the key editor: the export is silent
// before the first note and sounds at each note's time, and after Ctrl+S,
// Ctrl+Q and a new start the project holds the instrument with its state.
TEST_F(UsersLoop, TheShippedSynthChosenInTheInspectorPlaysTheDrawnNotesIntoTheExportAndIsReopenedWithItsState)
{
    std::vector<std::string> tracks;
    std::string trackName;
    ASSERT_TRUE(synthChosenInTheInspector(tracks, trackName));
    // The project holds the instrument once it is loaded.
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    bool loaded = false;
    while (!loaded && std::chrono::steady_clock::now() < end)
        loaded = save(window, loopFile()).find("Quivra Synth") != std::string::npos;
    ASSERT_TRUE(loaded) << "the chosen instrument is not in the saved project";

    std::vector<std::pair<int, double>> notes;
    ASSERT_TRUE(partAndNotesDrawn(kFirstRowY, "Key Editor: " + trackName, notes));
    const auto soundsAtTheNotes = [&](const std::string& step) { return notesSoundInAnExport(step, notes); };
    ASSERT_TRUE(soundsAtTheNotes("played"));

    // Heard: JACK chosen on the Settings page, the main output recorded
    // while the project plays. From the first frame that sounds (the first
    // note's start) each note sounds a tenth of a second into it.
    ASSERT_GE(notes.size(), 2u);
    const double firstNote = notes[0].second;
    double partFrom = 0.0, partTo = 0.0;
    notesOf(QuivraTesting::readFile(loopFile()), &partFrom, &partTo);
    QuivraTesting::runWithDisplay(display(), "xdotool windowactivate --sync " + window);
    ASSERT_TRUE(playedOnJack(static_cast<size_t>((partTo - firstNote) * kRate)));
    // A late cycle the server reported may have spoilt a period where it
    // fell and cost the program periods, after which the notes come that
    // much later: a note's 10 ms are not judged where a late span meets
    // them, and are looked for as late as the spans before them allow.
    const std::vector<LateSpan> late = lateSpans();
    const int64_t origin = capture.origin();
    int judged = 0;
    for (const auto& [key, at] : notes)
    {
        const auto from =
            static_cast<int64_t>(liveFirst) + static_cast<int64_t>((at - firstNote + 0.1) * kRate);
        const int64_t length = static_cast<int64_t>(0.010 * kRate);
        int64_t before = 0;
        bool met = false;
        for (const LateSpan& span : late)
        {
            before += span.meets(origin + int64_t(livePressed), origin + from) ? span.cost : 0;
            met = met || span.meets(origin + from, origin + from + length);
        }
        if (met) continue;
        ++judged;
        double peak = 0.0;
        for (int64_t m = 0; m <= before; ++m)
            for (int64_t i = from + m * kPeriod; i < from + m * kPeriod + length && i < int64_t(liveEnd); ++i)
                peak = std::max(peak, double(std::fabs(live[0][size_t(i)])));
        EXPECT_GT(peak, 0.01) << "JACK: the note at " << at << " s is silent";
    }
    EXPECT_GT(judged, 0) << "late cycles fell on every note";

    // Saved with the project, the instrument and its state come back: the
    // next start's project holds the same instrument state.
    const auto instrumentState = [](const std::string& project)
    {
        static const std::regex state("<member name=\"Synth Slot\">\\s*<string name=\"Plugin isA\"[\\s\\S]*?"
                                      "<bin name=\"audioComponent\">\\s*([0-9A-F]+)\\s*</bin>");
        std::smatch found;
        return std::regex_search(project, found, state) ? found[1].str() : std::string();
    };
    const std::string saved = instrumentState(save(window, loopFile()));
    ASSERT_FALSE(saved.empty()) << "the instrument's state was not saved";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    ASSERT_EQ(waitForExit(), 0);
    start();
    window = findWindow("Loop");
    ASSERT_FALSE(window.empty()) << "the next start did not open the loop";
    EXPECT_EQ(instrumentState(save(window, loopFile())), saved);
    // And the reopened track plays its notes through it.
    EXPECT_TRUE(soundsAtTheNotes("reopened"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The user's loop in tests that play nothing live: no JACK server, so that
// they run beside the other screen tests rather than in the JACK tests'
// queue (the machine runs one test server at a time).
class UsersLoopWithoutJack : public UsersLoop
{
protected:
    UsersLoopWithoutJack() { startsJack = false; }
};

// A MIDI effect chosen for the MIDI track's insert in its Inspector, as a
// user chooses it: a click on the column's first empty slot (the second:
// Track FX is the first) pops up the
// effect list, the arpeggiator ("Sporvin 5") goes into the slot and into the
// saved project, the slot shows its name, and a click on the name opens the
// effect's editor.
// Ctrl+Z (Edit > Undo) takes the effect out again and closes its editor,
// Ctrl+Shift+Z (Redo) puts it back.
TEST_F(UsersLoopWithoutJack, AnEffectChosenInTheMidiTracksInspectorIsInItsInsertOpensItsEditorAndIsUndone)
{
    std::vector<std::string> tracks;
    std::string trackName;
    ASSERT_TRUE(oneTrackInTheInspector(3, "MMidiTrackEvent", tracks, trackName));
    // The insert column lies below its label; its slots are 120 x 18 inside
    // a margin of 6, one below the other, each with its number at the left.
    // The first holds the track's Track FX.
    View label;
    ASSERT_TRUE(waitForView(
        "Loop", [](const View& v) { return v.title == "Inserts"; }, label))
        << "the Inspector shows no inserts";
    View slot;
    slot.left = label.left + 6;
    slot.top = label.top + 18 + 6 + 18;
    slot.right = slot.left + 120;
    slot.bottom = slot.top + 18;
    ASSERT_TRUE(popupPathChosen(slot, {"Sporvin 5"}));
    const auto savedWith = [&](bool effect)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        // A save that wrote nothing (an unchanged project) tells nothing; the
        // track stays whatever the slot holds.
        while (std::chrono::steady_clock::now() < end)
            if (const std::string saved = save(window, loopFile());
                tracksOf(saved) == tracks &&
                (saved.find("class=\"PMidiArpeggiator\"") != std::string::npos) == effect)
                return true;
        return false;
    };
    ASSERT_TRUE(savedWith(true)) << "the chosen effect is not in the saved project";
    // The slot shows the effect's name; a click on the name opens its editor.
    const auto nameShown = [&]
    {
        return QuivraTesting::readFile(drawRecord()).find("text\tLoop\tSporvin 5\n") != std::string::npos;
    };
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!nameShown() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(nameShown()) << "the slot does not show the effect";
    ASSERT_TRUE(clickWith(window, slot.left + 60, slot.y(), 1));
    const std::string editorTitle = trackName + " - Sporvin 5";
    ASSERT_FALSE(findWindow(editorTitle).empty()) << "the click on the slot opened no editor";

    // Edit > Undo takes the effect out of the slot, and its editor goes.
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_TRUE(waitUntilGone(editorTitle));
    EXPECT_TRUE(savedWith(false)) << "the undo left the effect in the slot";
    // Redo puts it back.
    ASSERT_TRUE(keyTo(window, "ctrl+shift+z"));
    EXPECT_TRUE(savedWith(true)) << "the redo did not put the effect back";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The instrument chosen in the instrument track's Inspector is one step of
// Edit > Undo: Ctrl+Z leaves the track without an instrument, Ctrl+Shift+Z
// brings the chosen one back.
TEST_F(UsersLoopWithoutJack, TheInstrumentChosenInTheInspectorIsUndoneAndRedone)
{
    std::vector<std::string> tracks;
    std::string trackName;
    ASSERT_TRUE(synthChosenInTheInspector(tracks, trackName));
    // A save that wrote nothing tells nothing; the track stays whatever its
    // slot holds.
    const auto savedWith = [&](bool synth)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
            if (const std::string saved = save(window, loopFile());
                tracksOf(saved) == tracks && (saved.find("Quivra Synth") != std::string::npos) == synth)
                return true;
        return false;
    };
    ASSERT_TRUE(savedWith(true)) << "the chosen instrument is not in the saved project";
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_TRUE(savedWith(false)) << "the undo left the instrument in the track";
    ASSERT_TRUE(keyTo(window, "ctrl+shift+z"));
    EXPECT_TRUE(savedWith(true)) << "the redo did not bring the instrument back";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The instrument track's addition undone and redone after its instrument's
// choice was undone: each step's save writes the project as the step left
// it, the redone track as any track, and the choice's redo brings the
// instrument back into the file.
TEST_F(UsersLoopWithoutJack, AnInstrumentTracksAdditionUndoneAndRedoneIsSavedWithTheTrack)
{
    std::vector<std::string> tracks;
    std::string trackName;
    ASSERT_TRUE(synthChosenInTheInspector(tracks, trackName));
    // A save that wrote nothing tells nothing; the file holds whatever the
    // last step left.
    const auto savedWith = [&](const std::vector<std::string>& expected, bool synth)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
            if (const std::string saved = save(window, loopFile());
                !saved.empty() && tracksOf(saved) == expected &&
                (saved.find("Quivra Synth") != std::string::npos) == synth)
                return true;
        return false;
    };
    ASSERT_TRUE(savedWith(tracks, true)) << "the chosen instrument is not in the saved project";
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_TRUE(savedWith(tracks, false)) << "the undo of the choice";
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_TRUE(savedWith({}, false)) << "the undo of the addition";
    ASSERT_TRUE(keyTo(window, "ctrl+shift+z"));
    EXPECT_TRUE(savedWith(tracks, false)) << "the redone track is not saved";
    ASSERT_TRUE(keyTo(window, "ctrl+shift+z"));
    EXPECT_TRUE(savedWith(tracks, true)) << "the redo of the choice did not bring the instrument back";
    EXPECT_EQ(QuivraTesting::readFile(drawRecord()).find("could not be saved"), std::string::npos);
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// A save that cannot write tells the user in an alert naming the file; the
// old file stays as it was and the project stays modified, so that the next
// save that can write writes the change.
TEST_F(UsersLoopWithoutJack, ASaveThatCannotWriteSaysSoAndTheProjectStaysModified)
{
    ASSERT_TRUE(firstStartSavedUnderATypedName());
    const std::string before = QuivraTesting::readFile(loopFile());
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(headerMenuEntry(window, 1)) << "the audio track";
    // The file a save writes first, beside the project's, is a folder with
    // something in it: the save cannot write (a read-only folder would stop
    // no one running as root).
    const std::string blocker = loopFile() + "_new";
    fs::create_directories(blocker);
    ASSERT_TRUE(QuivraTesting::writeFile(blocker + "/kept", "kept"));
    ASSERT_TRUE(keyTo(window, "ctrl+s"));
    const std::string alert = findNamelessWindow();
    ASSERT_FALSE(alert.empty()) << "the failed save showed no alert; "
                                << QuivraTesting::readFile(errorPath());
    const auto told = [&]
    {
        return QuivraTesting::readFile(drawRecord())
                   .find("The project could not be saved: Loop.veltraxon-project") != std::string::npos;
    };
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!told() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(told()) << "the alert does not name the file";
    EXPECT_EQ(QuivraTesting::readFile(loopFile()), before) << "the old file changed";
    ASSERT_TRUE(keyTo(alert, "Return"));
    const auto gone = std::chrono::steady_clock::now() + kWindowDeadline;
    while (QuivraTesting::isViewable(display(), std::stoul(alert)) && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(QuivraTesting::isViewable(display(), std::stoul(alert))) << "the alert took no Return";

    // Room again: the change is still to be saved, and the save writes it.
    fs::remove_all(blocker);
    const std::vector<std::string> tracks = tracksOf(save(window, loopFile()));
    ASSERT_EQ(tracks.size(), 1u) << "the project was no longer modified";
    EXPECT_EQ(tracks[0].rfind("MAudioTrackEvent ", 0), 0u) << tracks[0];
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The program's own synth chosen in the first slot of the "Qeb Instruments"
// rack (Devices menu): the slot shows it and its edit switch opens and
// closes its editor; the question that follows the choice makes a MIDI track
// named after it (numbered as a new track is) that plays to it, and notes
// drawn on that track sound in the export at their times. After Ctrl+S,
// Ctrl+Q and a new start the rack's first slot shows the synth again, its
// state is the one saved and the track still plays it.
TEST_F(UsersLoopWithoutJack, TheShippedSynthChosenInTheInstrumentRackGetsAMidiTrackThatPlaysItAndIsReopened)
{
    ASSERT_TRUE(firstStartSavedUnderATypedName());
    const std::string rackTitle = "Qeb Instruments";
    // The rack's window from the Devices menu, and its first slot's
    // instrument field (the topmost).
    const auto firstSlotsField = [&](View& field) -> ::testing::AssertionResult
    {
        if (const auto opened = menuEntryClicked("Devices", rackTitle); !opened) return opened;
        if (findWindow(rackTitle).empty()) return ::testing::AssertionFailure() << "no rack window";
        if (!waitForView(
                rackTitle, [](const View& v) { return v.kind == "QebFxTypeMenu"; }, field))
            return ::testing::AssertionFailure() << "the rack's slots offer no instrument";
        for (const View& v : viewsOf(rackTitle))
            if (v.kind == "QebFxTypeMenu" && v.top < field.top) field = v;
        return ::testing::AssertionSuccess();
    };
    View field;
    ASSERT_TRUE(firstSlotsField(field));
    const std::string rack = findWindow(rackTitle);
    ASSERT_TRUE(popupPathChosen(rack, field, {"Quivra Synth"}));
    // "Create" is the question's default.
    const std::string question = findNamelessWindow();
    ASSERT_FALSE(question.empty()) << "no question about a MIDI track";
    ASSERT_TRUE(keyTo(question, "Return"));
    auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (QuivraTesting::isViewable(display(), std::stoul(question)) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto rackShowsTheSynth = [&]
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            for (const auto& text : recordLines("text", rackTitle))
                if (text.back() == "Quivra Synth") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    EXPECT_TRUE(rackShowsTheSynth()) << "the slot does not show the chosen synth";
    // The slot's edit switch opens the synth's editor, and closes it again.
    View edit;
    ASSERT_TRUE(waitForView(
        rackTitle,
        [&](const View& v)
        { return v.kind == "UTextSwitch" && v.title == "e" && v.top <= field.y() && v.bottom > field.y(); },
        edit))
        << "the first slot has no edit switch";
    const auto shownWindows = [&]
    {
        std::string ids;
        QuivraTesting::runWithDisplay(display(), "xdotool search --onlyvisible --classname quivra", &ids);
        std::vector<std::string> found;
        std::istringstream lines(ids);
        for (std::string id; std::getline(lines, id);)
            found.push_back(id);
        return found;
    };
    const std::vector<std::string> before = shownWindows();
    ASSERT_TRUE(clickWith(rack, edit.x(), edit.y(), 1));
    std::string editor;
    end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (editor.empty() && std::chrono::steady_clock::now() < end)
    {
        for (const std::string& id : shownWindows())
            if (std::find(before.begin(), before.end(), id) == before.end()) editor = id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(editor.empty()) << "the edit switch opened no editor";
    // The rack in front of the editor, as a click on it brings it.
    QuivraTesting::runWithDisplay(display(), "xdotool windowactivate --sync " + rack);
    ASSERT_TRUE(clickWith(rack, edit.x(), edit.y(), 1));
    end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (QuivraTesting::isViewable(display(), std::stoul(editor)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(QuivraTesting::isViewable(display(), std::stoul(editor)))
        << "the second click left the editor";

    std::vector<std::string> tracks;
    end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (tracks.empty() && std::chrono::steady_clock::now() < end)
        tracks = tracksOf(save(window, loopFile()));
    // Numbered as every new track is.
    ASSERT_EQ(tracks, std::vector<std::string>{"MMidiTrackEvent Quivra Synth 01"});
    // The instrument's automation: the folder of the rack's instruments at
    // the end of the track list, the instrument's own folder in it, and the
    // device tracks inside.
    const std::string filed = save(window, loopFile());
    const size_t instruments = filed.find("name=\"Name\" value=\"QEB Instruments\"");
    EXPECT_NE(instruments, std::string::npos) << "no folder of the rack's instruments";
    EXPECT_NE(filed.find("name=\"Name\" value=\"Quivra Synth\"", instruments), std::string::npos)
        << "no folder of the instrument in it";
    EXPECT_NE(filed.find("class=\"MDeviceTrackEvent\"", instruments), std::string::npos)
        << "no device track of the instrument";
    // The instrument's own device track follows its name, the plug-in's
    // and the slot's number; no name is the number alone.
    EXPECT_NE(filed.find("name=\"Name\" value=\"Quivra Synth 1\"", instruments), std::string::npos)
        << "the instrument's device track is not named after it and its slot";
    EXPECT_EQ(filed.find("value=\" 1\""), std::string::npos) << "a name without its base";
    // The MIDI track's row, below the folders' rows: the one with a mute
    // switch.
    View midiMute;
    ASSERT_TRUE(waitForView(
        "Loop",
        [](const View& v) { return v.kind == "UTextSwitch" && v.title == "M" && v.right <= kTimeZeroX; },
        midiMute))
        << "the header column shows no MIDI track";
    const int midiRowY = midiMute.y();
    // The project window in front of the rack, which covers its rows.
    QuivraTesting::runWithDisplay(display(), "xdotool windowactivate --sync " + window);
    std::vector<std::pair<int, double>> notes;
    ASSERT_TRUE(partAndNotesDrawn(midiRowY, "Key Editor: Quivra Synth 01", notes));
    ASSERT_TRUE(notesSoundInAnExport("played", notes));

    // The rack keeps its instrument's state in the project (the file is too
    // long for a regular expression's search).
    const auto rackState = [](const std::string& project)
    {
        const std::string open = "<bin name=\"audioComponent\">", close = "</bin>";
        const size_t rack = project.find("<member name=\"Synth Rack\">");
        const size_t from = rack == std::string::npos ? rack : project.find(open, rack);
        const size_t to = from == std::string::npos ? from : project.find(close, from);
        if (to == std::string::npos) return std::string();
        std::string hex;
        for (size_t i = from + open.size(); i < to; ++i)
            if (!std::isspace(static_cast<unsigned char>(project[i]))) hex += project[i];
        return hex;
    };
    const std::string saved = rackState(save(window, loopFile()));
    ASSERT_FALSE(saved.empty()) << "the rack's synth was not saved";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    ASSERT_EQ(waitForExit(), 0);
    // The next start's record only.
    ASSERT_TRUE(QuivraTesting::writeFile(drawRecord(), ""));
    start();
    window = findWindow("Loop");
    ASSERT_FALSE(window.empty()) << "the next start did not open the loop";
    ASSERT_TRUE(firstSlotsField(field));
    EXPECT_TRUE(rackShowsTheSynth()) << "the reopened rack does not show the synth";
    EXPECT_EQ(rackState(save(window, loopFile())), saved);
    EXPECT_TRUE(notesSoundInAnExport("reopened", notes));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// A MIDI track that plays the shipped synth of the instrument rack, soloed by
// its row's S as a user clicks it, solos the instrument's channel with it: an
// audio track whose sine sounds under the drawn notes before is silent in the
// export after, and the notes still sound (an instrument left unsoloed would
// be silenced with the audio track); the saved mixer holds a soloed strip.
TEST_F(UsersLoopWithoutJack, AMidiTracksSoloFromItsRowSolosTheRackInstrumentItPlays)
{
    ASSERT_TRUE(firstStartSavedUnderATypedName());
    ASSERT_TRUE(headerMenuEntry(window, 1)) << "the audio track";
    fs::create_directories(outside());
    ASSERT_TRUE(writeSoundFiles());
    ASSERT_TRUE(importOnto(window, 0, 0, "a-sine.wav", loopFolder() + "/Audio"));
    // The synth in the rack's first slot (its topmost instrument field);
    // "Create" is the default of the question about a MIDI track.
    const std::string rackTitle = "Qeb Instruments";
    ASSERT_TRUE(menuEntryClicked("Devices", rackTitle));
    const std::string rack = findWindow(rackTitle);
    ASSERT_FALSE(rack.empty()) << "no rack window";
    View field;
    ASSERT_TRUE(waitForView(
        rackTitle, [](const View& v) { return v.kind == "QebFxTypeMenu"; }, field))
        << "the rack's slots offer no instrument";
    for (const View& v : viewsOf(rackTitle))
        if (v.kind == "QebFxTypeMenu" && v.top < field.top) field = v;
    ASSERT_TRUE(popupPathChosen(rack, field, {"Quivra Synth"}));
    const std::string question = findNamelessWindow();
    ASSERT_FALSE(question.empty()) << "no question about a MIDI track";
    ASSERT_TRUE(keyTo(question, "Return"));
    auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (QuivraTesting::isViewable(display(), std::stoul(question)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QuivraTesting::runWithDisplay(display(), "xdotool windowactivate --sync " + window);
    // The MIDI track's row: the one with a mute switch below the audio
    // track's.
    const auto rowSwitch = [&](const std::string& title, int fromY, int toY, View& found)
    {
        return waitForView(
            "Loop",
            [&](const View& v)
            {
                return v.kind == "UTextSwitch" && v.title == title && v.right <= kTimeZeroX && v.y() > fromY &&
                       v.y() < toY;
            },
            found);
    };
    View midiMute;
    ASSERT_TRUE(rowSwitch("M", kFirstRowY + kRowHeight / 2, kBelowRowsY, midiMute))
        << "the header column shows no MIDI track";
    const int midiRowY = midiMute.y();
    std::vector<std::pair<int, double>> notes;
    ASSERT_TRUE(partAndNotesDrawn(midiRowY, "Key Editor: Quivra Synth 01", notes));
    // Before the solo the sine sounds under the part, ahead of its first note.
    const auto sineHeard = [&](const std::string& step) -> ::testing::AssertionResult
    {
        double partFrom = 0.0, partTo = 0.0;
        notesOf(QuivraTesting::readFile(loopFile()), &partFrom, &partTo);
        QuivraTesting::runWithDisplay(display(), "xdotool windowactivate --sync " + window);
        if (exportedBytes().empty()) return ::testing::AssertionFailure() << step << ": no export";
        const std::string file = temp.at("export-" + std::to_string(exports) + ".wav");
        const std::vector<double> peaks = peaksOf(file);
        const double exportFrom = partTo - double(floatsOf(file).size() / 2) / kRate;
        for (double t = std::max(0.0, exportFrom); t + 0.1 < notes[0].second; t += 0.1)
            if (const double at = (t - exportFrom) * 10.0; size_t(at) < peaks.size() && peaks[size_t(at)] > 0.05)
                return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << step << ": the sine is silent ahead of the notes";
    };
    ASSERT_TRUE(sineHeard("before the solo"));

    View midiSolo;
    ASSERT_TRUE(rowSwitch("S", midiRowY - kRowHeight / 2, midiRowY + kRowHeight / 2, midiSolo))
        << "the MIDI track's row has no solo switch";
    ASSERT_TRUE(clickWith(window, midiSolo.x(), midiSolo.y(), 1));
    // The solo spread from the instrument's strip down its output is saved
    // with the mixer's channels (the MIDI track's own is not a strip's).
    const auto stripSoloed = [&]
    { return save(window, loopFile()).find("name=\"Solo\" value=\"1\"") != std::string::npos; };
    end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!stripSoloed() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(stripSoloed()) << "no strip is soloed";
    EXPECT_TRUE(notesSoundInAnExport("soloed", notes));

    // The second click ends the solo: no strip stays soloed and the sine is heard again.
    ASSERT_TRUE(clickWith(window, midiSolo.x(), midiSolo.y(), 1));
    end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (stripSoloed() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stripSoloed()) << "a strip stays soloed after the solo ended";
    EXPECT_TRUE(sineHeard("after the solo"));

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The instrument track's freeze switch ("Fr" in its header row), clicked as
// a user clicks it: the shipped synth chosen in the Inspector plays four
// drawn notes into an export; the click renders the instrument into the
// project's "Freeze" folder and lets go of its instance, the saved project
// holds the freeze player, and the export made from the freeze file gives
// the samples of the first within a small tolerance. The next click
// unfreezes: the file goes and the instrument plays the notes again.
TEST_F(UsersLoopWithoutJack, TheInstrumentTracksFreezeSwitchRendersTheInstrumentAndTheExportStaysTheSame)
{
    std::vector<std::string> tracks;
    std::string trackName;
    ASSERT_TRUE(synthChosenInTheInspector(tracks, trackName));
    std::vector<std::pair<int, double>> notes;
    ASSERT_TRUE(partAndNotesDrawn(kFirstRowY, "Key Editor: " + trackName, notes));
    QuivraTesting::runWithDisplay(display(), "xdotool windowactivate --sync " + window);
    ASSERT_FALSE(exportedBytes().empty()) << "no export; " << QuivraTesting::readFile(errorPath());
    const std::vector<float> played = floatsOf(temp.at("export-" + std::to_string(exports) + ".wav"));

    const std::string freezeFolder = loopFolder() + "/Freeze";
    // The files a finished freeze leaves: it writes under a partial name and
    // renames each file once the render succeeded.
    const auto frozenFiles = [&]
    {
        std::vector<std::string> names;
        std::error_code ignored;
        if (fs::is_directory(freezeFolder, ignored))
            for (const auto& entry : fs::directory_iterator(freezeFolder, ignored))
                if (const std::string name = entry.path().filename().string();
                    name.find(".part.") == std::string::npos)
                    names.push_back(name);
        return names;
    };
    View freeze;
    ASSERT_TRUE(waitForView("Loop", "UTextSwitch", "Fr", freeze))
        << "the instrument track's row has no freeze switch";
    ASSERT_TRUE(clickWith(window, freeze.x(), freeze.y(), 1));
    auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (frozenFiles().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(frozenFiles().size(), 1u) << "the click froze nothing; " << QuivraTesting::readFile(errorPath());
    // The freeze's progress window takes every key while it is up (Ctrl+S
    // too): the save waits for it to go.
    const auto progressShown = [&]
    {
        std::string found;
        return QuivraTesting::runWithDisplay(
                   display(), "xdotool search --onlyvisible --name '^Freeze Channel$'", &found) == 0 &&
               !found.empty();
    };
    while (progressShown() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(progressShown()) << "the freeze's progress window stayed";
    // The slot keeps its freeze player in the project.
    std::string saved;
    end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (saved.find("\"Freeze Player\"") == std::string::npos && std::chrono::steady_clock::now() < end)
        saved = save(window, loopFile());
    EXPECT_NE(saved.find("\"Freeze Player\""), std::string::npos)
        << "the saved project holds no freeze player";

    // The export of the frozen track: the instrument's instance is gone, the
    // freeze file plays.
    ASSERT_FALSE(exportedBytes().empty()) << "no export of the frozen track";
    const std::vector<float> frozen = floatsOf(temp.at("export-" + std::to_string(exports) + ".wav"));
    ASSERT_EQ(frozen.size(), played.size());
    double largest = 0.0, difference = 0.0;
    for (size_t i = 0; i < played.size(); ++i)
    {
        largest = std::max(largest, std::fabs(double(played[i])));
        difference = std::max(difference, std::fabs(double(frozen[i]) - double(played[i])));
    }
    ASSERT_GT(largest, 0.01) << "the first export is silent";
    // The freeze file's 32-bit samples, rendered over the same blocks.
    EXPECT_LE(difference, 1e-4) << "the frozen export differs from the played one by " << difference;

    // The next click unfreezes: the file goes, and the notes play again.
    ASSERT_TRUE(clickWith(window, freeze.x(), freeze.y(), 1));
    end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!frozenFiles().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(frozenFiles().empty()) << "the second click left the freeze file";
    ASSERT_FALSE(exportedBytes().empty()) << "no export after the unfreeze";
    const std::vector<float> again = floatsOf(temp.at("export-" + std::to_string(exports) + ".wav"));
    ASSERT_EQ(again.size(), played.size());
    double againDifference = 0.0;
    for (size_t i = 0; i < played.size(); ++i)
        againDifference = std::max(againDifference, std::fabs(double(again[i]) - double(played[i])));
    EXPECT_LE(againDifference, 1e-4);
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The instrument track's "A" switch opens its lane below the row: the
// instrument channel's volume. The draw tool puts a high point ahead of the
// first drawn note and a low one between the second and the third; the
// export that follows plays the first note as before and the last two far
// below their level in the export before the lane, and the saved project
// holds the volume lane.
TEST_F(UsersLoopWithoutJack, TheInstrumentTracksVolumeLaneDrawnFromItsRowLowersTheNotesAfterItsLowPoint)
{
    ASSERT_TRUE(firstStartSavedUnderATypedName());
    ASSERT_TRUE(headerMenuEntry(window, 2)) << "the instrument track";
    const std::vector<std::string> tracks = tracksOf(save(window, loopFile()));
    ASSERT_EQ(tracks.size(), 1u);
    const std::string trackName = tracks[0].substr(tracks[0].find(' ') + 1);
    ASSERT_TRUE(clickWith(window, kHeaderX, kFirstRowY, 1));
    ASSERT_TRUE(inspectorShown());
    View instrument;
    ASSERT_TRUE(waitForView(
        "Loop", [](const View& v) { return v.kind == "QebFxTypeMenu"; }, instrument))
        << "the Inspector offers no instrument";
    ASSERT_TRUE(popupPathChosen(instrument, {"Quivra Synth"}));
    std::vector<std::pair<int, double>> notes;
    ASSERT_TRUE(partAndNotesDrawn(kFirstRowY, "Key Editor: " + trackName, notes));
    ASSERT_EQ(notes.size(), 4u);
    double partFrom = 0.0, partTo = 0.0;
    notesOf(QuivraTesting::readFile(loopFile()), &partFrom, &partTo);
    // Each note's peak a tenth of a second into it, in the export just made.
    const auto notePeaks = [&]
    {
        std::vector<double> found;
        const std::string file = temp.at("export-" + std::to_string(exports) + ".wav");
        const std::vector<double> peaks = peaksOf(file);
        const double exportFrom = partTo - double(floatsOf(file).size() / 2) / kRate;
        for (const auto& [key, at] : notes)
        {
            const double tenth = (at + 0.1 - exportFrom) * 10.0;
            found.push_back(tenth >= 0.0 && size_t(tenth) < peaks.size() ? peaks[size_t(tenth)] : -1.0);
        }
        return found;
    };
    QuivraTesting::runWithDisplay(display(), "xdotool windowactivate --sync " + window);
    ASSERT_FALSE(exportedBytes().empty()) << "no export; " << QuivraTesting::readFile(errorPath());
    const std::vector<double> before = notePeaks();
    for (double peak : before)
        ASSERT_GT(peak, 0.01) << "a note is silent before the lane";

    View lanes;
    ASSERT_TRUE(waitForView("Loop", "UTextSwitch", "A", lanes))
        << "the instrument track's row has no A switch";
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(clickWith(window, lanes.x(), lanes.y(), 1));
    Platform::Image withLane;
    ASSERT_TRUE(
        settledShot(window, withLane, [&](const Platform::Image& now) { return !samePixels(now, shot); }))
        << "the A switch opened no lane";
    // The lane's row below the track's: a point near its top, then one at
    // its bottom.
    constexpr int kToolY = 56 + 1 + 11;
    constexpr int kSelectToolX = 4 + 14;
    constexpr int kDrawToolX = 4 + 2 * 28 + 14;
    const int laneTop = kFirstRowY - 15 + kRowHeight;
    const auto xOf = [](double seconds) { return kTimeZeroX + int(seconds * kPixelsPerSecond); };
    ASSERT_TRUE(clickWith(window, kDrawToolX, kToolY, 1));
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(clickWith(window, xOf(notes[0].second - 0.3), laneTop + 6, 1));
    Platform::Image onePoint;
    ASSERT_TRUE(
        settledShot(window, onePoint, [&](const Platform::Image& now) { return !samePixels(now, shot); }))
        << "the first click drew nothing";
    ASSERT_TRUE(clickWith(window, xOf((notes[1].second + notes[2].second) / 2), laneTop + kRowHeight - 4, 1));
    ASSERT_TRUE(
        settledShot(window, shot, [&](const Platform::Image& now) { return !samePixels(now, onePoint); }))
        << "the second click drew nothing";
    ASSERT_TRUE(clickWith(window, kSelectToolX, kToolY, 1));
    ASSERT_TRUE(settledShot(window, shot));

    const std::string project = save(window, loopFile());
    EXPECT_NE(project.find("class=\"MAutomationTrackEvent\""), std::string::npos) << "no lane saved";
    EXPECT_NE(project.find("<int name=\"Tag\" value=\"1025\"/>"), std::string::npos) << "the volume lane";
    ASSERT_FALSE(exportedBytes().empty()) << "no export after the lane";
    const std::vector<double> after = notePeaks();
    EXPECT_GT(after[0], before[0] / 2) << "the first note plays at the high point's level";
    EXPECT_LT(after[2], before[2] / 10) << "the third note follows the low point";
    EXPECT_LT(after[3], before[3] / 10) << "the last note follows the low point";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The program's gain ("Quivra Gain") loaded into the audio track's first
// insert from its channel settings window (the strip's "e" on the Mixer
// page), as a user loads it: an imported tone exported once at unity, the
// slot's number clicked and the gain chosen in its pop-up, the slot's edit
// switch opening the gain's editor, and -12 typed into its Gain box. The
// export after that is quieter than the first by the decibels the box
// shows.
TEST_F(UsersLoopWithoutJack, TheShippedGainInTheAudioTracksFirstInsertLowersTheExportByItsTypedGain)
{
    ASSERT_TRUE(firstStartSavedUnderATypedName());
    ASSERT_TRUE(headerMenuEntry(window, 1)) << "the audio track";
    fs::create_directories(outside());
    ASSERT_TRUE(writeSoundFiles());
    ASSERT_TRUE(importOnto(window, 0, 0, "a-sine.wav", loopFolder() + "/Audio"));
    const auto peakOfTheLastExport = [&]
    {
        double peak = 0.0;
        for (const float s : floatsOf(temp.at("export-" + std::to_string(exports) + ".wav")))
            peak = std::max(peak, std::fabs(double(s)));
        return peak;
    };
    ASSERT_FALSE(exportedBytes().empty()) << "no export; " << QuivraTesting::readFile(errorPath());
    const double before = peakOfTheLastExport();
    ASSERT_GT(before, 0.1) << "the tone is not in the first export";

    View tab;
    ASSERT_TRUE(waitForView("Loop", "UTextSwitch", "Mixer", tab) && clickWith(window, tab.x(), tab.y(), 1))
        << "no Mixer page switch";
    // The leftmost strip is the audio track's.
    View edit;
    ASSERT_TRUE(waitForView("Loop", "UTextSwitch", "e", edit)) << "the strip has no settings switch";
    for (const View& v : viewsOf("Loop"))
        if (v.kind == "UTextSwitch" && v.title == "e" && v.left < edit.left) edit = v;
    ASSERT_TRUE(clickWith(window, edit.x(), edit.y(), 1));
    const std::string settingsTitle = "QEB Audio Channel Settings - Audio 01";
    const std::string settings = findWindow(settingsTitle);
    ASSERT_FALSE(settings.empty()) << "the strip's \"e\" opened no settings window";
    View number;
    ASSERT_TRUE(waitForView(
        settingsTitle, [](const View& v) { return v.kind == "QebFxTypeMenu"; }, number))
        << "the settings window shows no insert row";
    for (const View& v : viewsOf(settingsTitle))
        if (v.kind == "QebFxTypeMenu" && v.top < number.top) number = v;
    ASSERT_TRUE(popupPathChosen(settings, number, {"Quivra Gain"}));
    // The slot's edit switch opens the gain's generic editor.
    View slotEdit;
    ASSERT_TRUE(waitForView(
        settingsTitle,
        [&](const View& v)
        { return v.kind == "UTextSwitch" && v.title == "e" && v.top <= number.y() && v.bottom > number.y(); },
        slotEdit))
        << "the first insert row has no edit switch";
    ASSERT_TRUE(clickWith(settings, slotEdit.x(), slotEdit.y(), 1));
    const std::string editorTitle = "Audio 01: Ins. 1";
    const std::string editor = findWindow(editorTitle);
    ASSERT_FALSE(editor.empty()) << "the edit switch opened no editor";
    View box;
    ASSERT_TRUE(waitForView(editorTitle, "UValueBox", "", box)) << "the editor shows no value box";
    // A right click opens the box's field with its text chosen (the
    // program's mouse mode), the typed gain replaces it and Return takes it.
    Platform::Image shown;
    ASSERT_TRUE(settledShot(editor, shown));
    ASSERT_TRUE(clickWith(editor, box.x(), box.y(), 3));
    ASSERT_TRUE(settledShot(editor, shown));
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool type --delay 40 -- -12"), 0);
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool key --clearmodifiers Return"), 0);
    // The box shows the plug-in's text for the value it took ("-12.0"), the
    // field's texts while typing had no decimal point.
    const auto shownDecibels = [&](double& decibels)
    {
        for (const auto& text : recordLines("text", editorTitle))
            if (const std::string& t = text.back(); t != "-0.0" && t.find('.') != std::string::npos)
            {
                char* end = nullptr;
                decibels = std::strtod(t.c_str(), &end);
                if (end && *end == 0) return true;
            }
        return false;
    };
    double decibels = 0.0;
    auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!shownDecibels(decibels) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(shownDecibels(decibels)) << "the box does not show the typed gain";
    ASSERT_NEAR(decibels, -12.0, 0.05);

    QuivraTesting::runWithDisplay(display(), "xdotool windowactivate --sync " + window);
    ASSERT_FALSE(exportedBytes().empty())
        << "no export with the gain; " << QuivraTesting::readFile(errorPath());
    const double after = peakOfTheLastExport();
    ASSERT_GT(after, 0.0) << "the export with the gain is silent";
    // The gain acts on the samples alone: the fader and the master stay at
    // unity, so the peaks differ by what the box shows.
    EXPECT_NEAR(20.0 * std::log10(after / before), decibels, 0.1)
        << "the peaks " << before << " and " << after;
    // Saved first, so that the quit asks neither to save nor to delete the
    // imported copy.
    ASSERT_FALSE(save(window, loopFile()).empty());
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace MusiciansLoopTest
