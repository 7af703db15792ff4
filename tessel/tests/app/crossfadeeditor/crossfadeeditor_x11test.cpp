// The crossfade editor as the program shows it, on a real X server: opened
// for a crossfade through the audio edit methods, with the program's skin,
// its controls drawn as the reviewed picture shows them, the keyboard focus
// on the fade-out length, and "OK" closing it.

#include "editors/audio/pcrossfadeeditor.h"

#include "audio/editing/maudioeditinterpreter.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using namespace AudioCommandTesting;

namespace
{

// Opens the crossfade editor in a real X window and compares its picture with a stored reference.
// SetUp connects to a shared virtual server, installs the display, event loop and skin in the
// process-wide instances, and registers the host classes. TearDown takes them out again, clearing
// each shared pointer before the object behind it is destroyed. Nothing is drawn or closed unless
// events and messages are pumped, so the test waits through runUntil, which does both until a
// condition holds or time runs out.
class X11CrossfadeEditorTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();
        // What the program's start-up does: its skin from the program's
        // folder (with the pictures it names), the host classes and the
        // editor's window factory.
        before = UIWizard::instance()->peekDescription();
        // Loading the skin below replaces the shared description, so the earlier one is retained
        // here until TearDown has put it back.
        if (before) before->retain();
        const std::filesystem::path resources =
            std::filesystem::path(QUIVRA_PROGRAM).parent_path() / "Resources";
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        ASSERT_TRUE(UIWizard::instance()->loadSkin(folder)) << resources;
        folder->release();
        FHostClasses::runRegistrars();
        PCrossfadeEditorFactory::instance();
        editContext = new MEditContext(root, node);
    }
    void TearDown() override
    {
        // Windows close first, and the messages still queued are delivered while the edit context,
        // event loop and display exist.
        UDesktop::closeAll();
        FMessenger::instance()->deliverMessages();
        // A failed assertion in SetUp ends it early but TearDown still runs, so the context may
        // not have been created.
        if (editContext) editContext->releaseRef();
        UController::instance().setFocusView(nullptr);
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        // The loop was built on the display and therefore has to go before it.
        loop.reset();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
        AudioCommandFixture::TearDown();
    }
    // The condition is tested before the clock, so one that already holds succeeds without a turn
    // of the loop. The deadline is checked only between turns, so a slow condition can run past
    // it. Returns false when time runs out.
    bool runUntil(const std::function<bool()>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }
    // Searches depth first and returns the first control bound to exactly this value, or null. The
    // value must not be null, since a control without one would then match.
    static UView* controlOf(UView* view, const UValue* value)
    {
        if (auto* control = dynamic_cast<UControl*>(view); control && control->getValue() == value)
            return view;
        for (UView* child : view->subViews())
            if (UView* found = controlOf(child, value)) return found;
        return nullptr;
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    // Declared after the display so that, even without TearDown, it is destroyed first.
    std::unique_ptr<Platform::EventLoop> loop;
    MEditContext* editContext = nullptr;
    UIDescription* before = nullptr;
};

} // namespace

TEST_F(X11CrossfadeEditorTest, TheEditorShowsItsControlsTakesTheFocusAndClosesOnOk)
{
    // Both events play this clip, which is why the title expected below names it twice.
    clip->setName(u"Loop");
    MAudioEvent* left = event(0.0, 2.0);
    MAudioEvent* right = event(1.8, 2.0, 1.0);
    left->setFadeOutLength(0.2);
    right->setFadeInLength(0.2);
    left->setCrossfadePartner(right);

    ASSERT_TRUE(MAudioEditInterpreter::openCrossfadeEditor(left, editContext, nullptr));
    PCrossfadeEditor* editor = PCrossfadeEditor::findOpen();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(std::u16string(editor->getTitle().text16()), u"Crossfade: Loop -> Loop");
    MCrossfadeEditUnitController* controller = editor->getCrossfadeController();
    UView* length = controlOf(editor, controller->getValue(MCrossfadeEditUnitController::kLeftLength));
    ASSERT_NE(length, nullptr) << "the skin's template is in the window";
    EXPECT_TRUE(editor->hasFocus(length));

    // The picture is taken from the server by window number, so it shows what really reached the
    // screen and not the program's own buffer.
    const unsigned long native = display->getNativeWindow(editor->getPlatformWindow());
    // Stands as the reason if the window never becomes ready. Each later attempt replaces it with
    // its own result, so the final check reports the last failure and the answer of runUntil can
    // be ignored.
    std::string problem = "the editor was never drawn";
    runUntil(
        [&]
        {
            // A window not yet viewable, or with areas still waiting to be redrawn, would give a
            // half-finished picture, so the attempt is put off to a later turn.
            if (!QuivraTesting::isViewable(server, native) ||
                !display->getUpdateRegion(editor->getPlatformWindow())->isEmpty())
                return false;
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(server, native, shot))
            {
                problem = "no picture of the window";
                return false;
            }
            // A mismatch does not end the wait: the window is grabbed again on later turns until
            // it matches or the ten seconds are over.
            problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "crossfade-editor");
            return problem.empty();
        },
        10);
    EXPECT_EQ(problem, "");

    // "OK" closes the window through a posted message.
    controller->getValue(MCrossfadeEditUnitController::kOk)->editValue(1);
    // Editing the value only posts the request, so the loop has to run before the window is gone.
    // The editor and the controller fetched from it are not used after this.
    EXPECT_TRUE(runUntil([] { return PCrossfadeEditor::findOpen() == nullptr; }, 5));
    left->setCrossfadePartner(nullptr);
}
