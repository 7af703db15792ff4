// The MIDI effects' editor windows on a real X server with the program's
// skin, as the view seam the start-up installs opens them: each one's picture
// compared with a reviewed one.

#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/effects/arpeggiator/pmidiarpeggiator.h"
#include "midi/effects/chord/chordprocessor.h"
#include "midi/effects/gate/pmidicontextgate.h"
#include "midi/effects/phrase/phrasor.h"
#include "midi/effects/tuner/hmtprocessor.h"
#include "midi/views/pkeyboardview.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace MidiEffectEditorsX11Test
{

// Each test makes one effect, opens its editor through open() and hands the window to
// looksAsReviewed(). The fixture owns the display connection, the event loop and the effect, and
// puts the skin description back afterwards, because those are reached through process-wide
// singletons.
class MidiEffectEditorsOnX11 : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        std::string problem;
        // One X server serves the whole fixture; when it cannot start, `problem` says why and the
        // test stops here.
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();
        // Loading the skin below changes the wizard's description, so the earlier one is retained
        // here to survive until TearDown sets it again.
        before = UIWizard::instance()->peekDescription();
        if (before) before->retain();
        // The program's skin and pictures beside it.
        const std::filesystem::path resources =
            std::filesystem::path(QUIVRA_PROGRAM).parent_path() / "Resources";
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        // Only stored here; each test asserts it first, so that a missing skin is reported as such
        // and not as a picture that differs.
        loaded = UIWizard::instance()->loadSkin(folder);
        folder->release();
    }
    void TearDown() override
    {
        // The order matters: windows close before the effect they show is released, and the loop,
        // which was built on the display, goes before the display. Each global pointer is cleared
        // before its object is destroyed.
        UDesktop::closeAll();
        if (effect) effect->releaseRef();
        UController::instance().setFocusView(nullptr);
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
    }
    // Asks `done` before looking at the clock, so a condition that already holds succeeds without
    // dispatching an event. Returns false once the time is up.
    bool runUntil(const std::function<bool()>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // The effect's editor as a track's slot opens it.
    UWindow* open(PMidiEffectBase* made)
    {
        // Takes over the creation reference; TearDown releases it after the windows have closed.
        effect = made;
        CmObject* shown = effect->openView(1, u"MIDI 01");
        // A null result or anything but a window becomes null, which looksAsReviewed() reports as
        // "no window".
        UWindow* window = shown && shown->isA("UWindow") ? static_cast<UWindow*>(shown) : nullptr;
        // Wholly on the server's screen, whose picture is taken.
        if (window) window->setPosition(Veltraxon::Point(40, 40));
        return window;
    }
    // The window once drawn, against its reviewed picture; a minute, for a
    // busy machine.
    std::string looksAsReviewed(UWindow* window, const std::string& reference)
    {
        if (!window) return "no window";
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        std::string problem = "the window was never drawn";
        // The result is ignored because `problem` already tells the outcome: empty after a match,
        // otherwise the reason the latest attempt failed.
        runUntil(
            [&]
            {
                // A window with a pending update region would be photographed half painted, so
                // nothing is grabbed until it is viewable and fully drawn.
                if (!QuivraTesting::isViewable(server, native) ||
                    !display->getUpdateRegion(window->getPlatformWindow())->isEmpty())
                    return false;
                Platform::Image shot;
                if (!QuivraTesting::grabWindow(server, native, shot))
                {
                    problem = "no picture of the window";
                    return false;
                }
                // A mismatch is not final: the next round takes a new picture, so an editor that
                // is still settling gets the full minute to match.
                problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
                return problem.empty();
            },
            60);
        return problem;
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UIDescription* before = nullptr;
    bool loaded = false;
    PMidiEffectBase* effect = nullptr;
};

TEST_F(MidiEffectEditorsOnX11, TheArpeggiatorsDialog)
{
    ASSERT_TRUE(loaded) << "the program skin";
    EXPECT_EQ(looksAsReviewed(open(new PMidiArpeggiator), "midieffect-arpeggiator"), "");
}

TEST_F(MidiEffectEditorsOnX11, ThePhraseModulesWindow)
{
    ASSERT_TRUE(loaded) << "the program skin";
    EXPECT_EQ(looksAsReviewed(open(new Phrasor), "midieffect-phrase-module"), "");
}

TEST_F(MidiEffectEditorsOnX11, TheChordEffectsEditorShowingTheFocusKeysChord)
{
    ASSERT_TRUE(loaded) << "the program skin";
    auto* chord = new ChordProcessor;
    // Mode and notes are set before the editor opens, so its first picture already has them. The
    // loop enters 60, 64 and 67, a C major triad, for key 60.
    chord->getParameterByTag(ChordProcessor::kChordMode)->setValueAndUpdate(ChordProcessor::kAllNotes);
    for (int32 note : {60, 64, 67})
        chord->chordAt(ChordProcessor::entryOf(60, 0)).set(note);
    EXPECT_EQ(looksAsReviewed(open(chord), "midieffect-chord"), "");
}

TEST_F(MidiEffectEditorsOnX11, TheContextGatesWindow)
{
    ASSERT_TRUE(loaded) << "the program skin";
    EXPECT_EQ(looksAsReviewed(open(new PMidiContextGate), "midieffect-context-gate"), "");
}

TEST_F(MidiEffectEditorsOnX11, TheMicroTunersWindow)
{
    ASSERT_TRUE(loaded) << "the program skin";
    EXPECT_EQ(looksAsReviewed(open(new HmtProcessor), "midieffect-micro-tuner"), "");
}

} // namespace MidiEffectEditorsX11Test
