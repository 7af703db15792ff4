// The virtual keyboard in the program on the X server: on a project with a
// MIDI track holding a part, the key editor's step input on and K pressed,
// a letter held down while the server repeats it goes into the part as one
// note, the one the key position plays on the layout in use (Q on a US
// layout, and the key typing "z" on a German one, index 9 of the row). K
// opens the keyboard panel below the pages, shows a held key down on it and
// takes it away again, and the song position line the key editor showed
// does not stay over it.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/root/mroot.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace VirtualKeyboardProgramTest
{

struct Spot
{
    int x, y;
};

class VirtualKeyboardOnX11 : public CrossfadeProjectTesting::CrossfadeProjectOnDisplay
{
protected:
    VirtualKeyboardOnX11() : CrossfadeProjectOnDisplay("virtualkeyboard", "Keys") {}
    ~VirtualKeyboardOnX11() override
    {
        // The server outlives the test: its layout goes back.
        QuivraTesting::runWithDisplay(display(), "setxkbmap us");
    }

    std::string drawRecordPath() { return temp.at("drawn.txt"); }
    bool drawn(const std::string& text)
    {
        std::ifstream in(drawRecordPath());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("text\t", 0) == 0 && line.find("\t" + text) != std::string::npos) return true;
        return false;
    }
    static bool waitFor(const std::function<bool()>& done, int seconds = 30)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The crossfade project with a MIDI track "Bass" holding a part "Riff".
    ::testing::AssertionResult writeKeyboardProject()
    {
        if (::testing::AssertionResult written = writeProject(); !written) return written;
        return writeInChild(
            [&]() -> ::testing::AssertionResult
            {
                PArrangement* document = PProjectFile::read(FNPath::fromNative(projectFile(), FPath::kFile), nullptr);
                if (!document) return ::testing::AssertionFailure() << "the project did not read";
                MRoot* root = document->getRoot();
                auto* midi = new MMidiTrackEvent(root, PConnectionInfo(), u"Bass");
                bool in = CrossfadeProjectTesting::insertInto(root->getChildNode(), midi);
                if (in)
                {
                    auto* part = new MMidiPartEvent(u"Riff", TTimeDomain::secondsDomain);
                    part->setStart(1.0);
                    part->setLength(2.0);
                    in = CrossfadeProjectTesting::insertInto(midi->getChildNode(), part);
                }
                const bool written =
                    in && PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
                document->releaseRef();
                if (!written) return ::testing::AssertionFailure() << "the MIDI track was not written";
                return ::testing::AssertionSuccess();
            });
    }

    // The pitches of the notes in the saved project's part "Riff", read in
    // a child.
    std::vector<int> savedPitches()
    {
        const std::string report = temp.at("pitches.txt");
        std::filesystem::remove(report);
        writeInChild(
            [&]() -> ::testing::AssertionResult
            {
                PArrangement* document = PProjectFile::read(FNPath::fromNative(projectFile(), FPath::kFile), nullptr);
                if (!document) return ::testing::AssertionFailure() << "the saved project did not read";
                std::ofstream out(report);
                const std::function<void(MDataNode*, bool)> walk = [&](MDataNode* node, bool inRiff)
                {
                    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
                    if (!accessor) return;
                    accessor->first();
                    while (MEvent* event = accessor->next())
                    {
                        if (inRiff && event->isTypeOf("MMidiNote"))
                            out << int(static_cast<MMidiEvent*>(event)->getData1()) << "\n";
                        const char16* name = event->getName();
                        const bool riff = event->isA("MMidiPartEvent") && name && std::u16string(name) == u"Riff";
                        if (event->getChildNode()) walk(event->getChildNode(), inRiff || riff);
                    }
                    accessor->release();
                };
                walk(document->getRoot()->getChildNode(), false);
                document->releaseRef();
                return ::testing::AssertionSuccess();
            });
        std::vector<int> pitches;
        std::ifstream in(report);
        for (int pitch = 0; in >> pitch;)
            pitches.push_back(pitch);
        return pitches;
    }
};

TEST_F(VirtualKeyboardOnX11, AHeldKeyGoesIntoThePartOnceAsTheLayoutPlacesIt)
{
    ASSERT_EQ(std::system("command -v setxkbmap >/dev/null && command -v xset >/dev/null"), 0)
        << "setxkbmap and xset (./dev deps installs them)";
    const struct
    {
        const char* layout;
        const char* key;
        int pitch;
    } cases[] = {{"us", "q", 60}, {"de", "z", 69}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layout);
        ASSERT_EQ(QuivraTesting::runWithDisplay(display(), std::string("setxkbmap ") + c.layout), 0);
        ASSERT_TRUE(writeKeyboardProject());
        ASSERT_TRUE(rememberProject());
        std::filesystem::remove(drawRecordPath());
        addedVariables = {"QUIVRA_DRAW_RECORD=" + drawRecordPath()};
        start();
        const std::string window = findWindow("Keys");
        ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

        // The part on the "Bass" row, the editor page, its step input on.
        Platform::Image shot;
        ASSERT_TRUE(clickAt(window, Spot{300, 216}));
        ASSERT_TRUE(keyTo(window, "4"));
        ASSERT_TRUE(waitFor([&] { return drawn("Step Input"); })) << "the MIDI editor shows no step input switch";
        ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool mousemove 1279 1023"), 0);
        // Each step waits until the window shows it: on a busy machine a key
        // sent before the panel is up reaches the project window instead.
        Platform::Image page;
        ASSERT_TRUE(settledShot(window, page));
        ASSERT_TRUE(clickAt(window, Spot{259, 415}));
        ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool mousemove 1279 1023"), 0);
        Platform::Image stepping;
        ASSERT_TRUE(waitFor([&] { return settledShot(window, stepping) && !samePixels(stepping, page); }))
            << "the step input switch did not go on";

        // K, then the key held while the server repeats it.
        ASSERT_TRUE(keyTo(window, "k"));
        Platform::Image panel;
        ASSERT_TRUE(waitFor([&] { return settledShot(window, panel) && !samePixels(panel, stepping); }))
            << "K showed no keyboard panel";
        const auto before = std::filesystem::last_write_time(projectFile());
        ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xset r rate 200 30"), 0);
        // The keyboard panel at the window's bottom, and the window above it.
        constexpr int kPanelHeight = 188;
        const auto panelOf = [](const Platform::Image& shot)
        { return cropShot(shot, 0, shot.getHeight() - kPanelHeight, 546, kPanelHeight); };
        const auto aboveOf = [](const Platform::Image& shot)
        { return cropShot(shot, 0, 0, shot.getWidth(), shot.getHeight() - kPanelHeight); };
        ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool windowfocus --sync " + window + " keydown " +
                                                               c.key + " sleep 1"),
                  0);
        // Held: the key shows down and the editor shows the note's velocity.
        Platform::Image held;
        ASSERT_TRUE(waitFor(
            [&]
            {
                return settledShot(window, held) && !samePixels(panelOf(held), panelOf(panel)) &&
                       !samePixels(aboveOf(held), aboveOf(panel));
            }))
            << "the held key showed neither on the panel nor in the editor";
        ASSERT_EQ(QuivraTesting::runWithDisplay(display(), std::string("xdotool keyup ") + c.key), 0);
        // Released, the note goes into the part and the step moves on. The
        // note comes as a posted message, after the window's pending events:
        // K and the save sent before it would be handled first.
        Platform::Image released;
        ASSERT_TRUE(waitFor([&] { return settledShot(window, released) && !samePixels(aboveOf(released), aboveOf(held)); }))
            << "the released key put nothing into the part";
        // K again gives the keys back to the program: saved and quit.
        ASSERT_TRUE(keyTo(window, "k"));
        ASSERT_TRUE(keyTo(window, "ctrl+s"));
        EXPECT_TRUE(waitFor([&] { return std::filesystem::last_write_time(projectFile()) != before; }))
            << "the project was not saved";
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExitClosingAlert(), 0);
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
        EXPECT_EQ(savedPitches(), std::vector<int>{c.pitch});
    }
}

TEST_F(VirtualKeyboardOnX11, KOpensThePanelBelowThePagesWhereAHeldKeyShowsDown)
{
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "setxkbmap us"), 0);
    ASSERT_TRUE(writeKeyboardProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow("Keys");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool mousemove 1279 1023"), 0);
    Platform::Image closed;
    ASSERT_TRUE(settledShot(window, closed));
    // The panel is the keyboard template's size, at the window's bottom left.
    constexpr int kPanelWidth = 546, kPanelHeight = 188;
    const auto panelOf = [&](const Platform::Image& shot)
    { return cropShot(shot, 0, shot.getHeight() - kPanelHeight, kPanelWidth, kPanelHeight); };
    const auto settledOther = [&](const Platform::Image& than, Platform::Image& out)
    { return waitFor([&] { return settledShot(window, out) && !samePixels(out, than); }); };

    ASSERT_TRUE(keyTo(window, "k"));
    Platform::Image open;
    ASSERT_TRUE(settledOther(closed, open)) << "K showed no keyboard panel";
    EXPECT_EQ(QuivraTesting::compareWithReference(panelOf(open), QUIVRA_APP_TEST_DATA, "virtualkeyboard-panel"), "");

    // Q plays the 13-key keyboard's first key, which shows down while held.
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool windowfocus --sync " + window + " keydown q"), 0);
    Platform::Image held;
    const bool shown = settledOther(open, held);
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool keyup q"), 0);
    ASSERT_TRUE(shown) << "the held key did not show on the panel";
    EXPECT_EQ(QuivraTesting::compareWithReference(panelOf(held), QUIVRA_APP_TEST_DATA, "virtualkeyboard-panel-key"),
              "");
    Platform::Image released;
    EXPECT_TRUE(waitFor([&] { return settledShot(window, released) && samePixels(released, open); }))
        << "the released key still shows down";

    // K again: the page switches and the pages as they were before.
    constexpr int kPagesHeight = 24 + 296;
    const auto pagesOf = [&](const Platform::Image& shot)
    { return cropShot(shot, 0, shot.getHeight() - kPagesHeight, shot.getWidth(), kPagesHeight); };
    ASSERT_TRUE(keyTo(window, "k"));
    Platform::Image again;
    EXPECT_TRUE(waitFor([&] { return settledShot(window, again) && samePixels(pagesOf(again), pagesOf(closed)); }))
        << "the panel stayed, or the pages did not come back as they were";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// With the key editor on the editor page and the song position inside it,
// K lays the panel where the editor's lanes were: the panel shows its keys
// only, crossed by no song position line the lanes left behind.
TEST_F(VirtualKeyboardOnX11, ThePanelOverTheKeyEditorShowsNoSongPositionLine)
{
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "setxkbmap us"), 0);
    ASSERT_TRUE(writeKeyboardProject());
    ASSERT_TRUE(rememberProject());
    std::filesystem::remove(drawRecordPath());
    addedVariables = {"QUIVRA_DRAW_RECORD=" + drawRecordPath()};
    start();
    const std::string window = findWindow("Keys");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    // The part on the "Bass" row and the editor page with the key editor.
    ASSERT_TRUE(clickAt(window, Spot{300, 216}));
    ASSERT_TRUE(keyTo(window, "4"));
    ASSERT_TRUE(waitFor([&] { return drawn("Step Input"); })) << "the editor page shows no key editor";
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool mousemove 1279 1023"), 0);
    Platform::Image page;
    ASSERT_TRUE(settledShot(window, page));
    // A click on the ruler, above the panel's keys, moves the song position.
    constexpr int kPanelWidth = 546, kPanelHeight = 188;
    ASSERT_TRUE(clickAt(window, Spot{275, 73}));
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool mousemove 1279 1023"), 0);
    const auto editorOf = [](const Platform::Image& shot)
    { return cropShot(shot, 0, shot.getHeight() - kPanelHeight, kPanelWidth, kPanelHeight); };
    Platform::Image moved;
    ASSERT_TRUE(waitFor([&] { return settledShot(window, moved) && !samePixels(editorOf(moved), editorOf(page)); }))
        << "the song position line did not come into the key editor";

    ASSERT_TRUE(keyTo(window, "k"));
    Platform::Image open;
    ASSERT_TRUE(waitFor([&] { return settledShot(window, open) && !samePixels(open, moved); }))
        << "K showed no keyboard panel";
    EXPECT_EQ(QuivraTesting::compareWithReference(editorOf(open), QUIVRA_APP_TEST_DATA, "virtualkeyboard-panel"), "");
    ASSERT_TRUE(keyTo(window, "k"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace VirtualKeyboardProgramTest
