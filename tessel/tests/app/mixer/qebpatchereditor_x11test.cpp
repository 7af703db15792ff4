// The routing editor on a real X server over a stereo source and a 5.1
// patcher: its picture with the program skin's connector and pins compared
// with a reviewed one, and its buttons pressed by real clicks.

#include "app/mixer/qebpatchereditor.h"
#include "base/files/fnpath.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "tessel/tests/audio/patchers/epatchjunction.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace PatcherEditorX11Test
{

// Online help as the program has it: the dialog shows its Help button.
bool patcherEditorHelp(const char16*)
{
    return true;
}

class PatcherEditorOnX11 : public EpatchJunction
{
protected:
    void SetUp() override
    {
        EpatchJunction::SetUp();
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
        UController::setHelpOpener(&patcherEditorHelp);
        before = UIWizard::instance()->peekDescription();
        if (before) before->retain();
        // The program's skin and pictures beside it.
        const std::filesystem::path resources = std::filesystem::path(QUIVRA_PROGRAM).parent_path() / "Resources";
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        loaded = UIWizard::instance()->loadSkin(folder);
        folder->release();
    }
    void TearDown() override
    {
        if (editor)
        {
            editor->hide();
            editor->releaseRef();
        }
        UController::instance().setFocusView(nullptr);
        UController::setHelpOpener(nullptr);
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
        EpatchJunction::TearDown();
    }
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
    // The window once drawn, against its reviewed picture; a minute, for a
    // busy machine.
    std::string looksAsReviewed(const std::string& reference)
    {
        const unsigned long native = display->getNativeWindow(editor->getPlatformWindow());
        std::string problem = "the editor was never drawn";
        runUntil(
            [&]
            {
                if (!QuivraTesting::isViewable(server, native) ||
                    !display->getUpdateRegion(editor->getPlatformWindow())->isEmpty())
                    return false;
                Platform::Image shot;
                if (!QuivraTesting::grabWindow(server, native, shot))
                {
                    problem = "no picture of the editor";
                    return false;
                }
                problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
                return problem.empty();
            },
            60);
        return problem;
    }
    // A real click in the middle of the control with that tag.
    bool click(int32 tag)
    {
        UControl* control = editor->findControlByTag(tag);
        if (!control) return false;
        URect frame = control->getFrameRect();
        const unsigned long native = display->getNativeWindow(editor->getPlatformWindow());
        const int x = (frame.left + frame.right) / 2, y = (frame.top + frame.bottom) / 2;
        return QuivraTesting::runWithDisplay(server, "xdotool mousemove --window " + std::to_string(native) + " " +
                                                         std::to_string(x) + " " + std::to_string(y) +
                                                         " click 1") == 0;
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UIDescription* before = nullptr;
    bool loaded = false;
    QEBPatcherEditor* editor = nullptr;
};

TEST_F(PatcherEditorOnX11, AStereoSourceIntoAFiveOneInputShowsSixColumnsAndTheButtonsRotateBothRowsWhenLinked)
{
    ASSERT_TRUE(loaded) << "the program skin";
    ASpeakerArrangement left;
    left.addSpeaker(1);
    build(ASpeakerArrangement(ASpeakerArrangement::kStereo), &left);
    second.applyArrangement(ASpeakerArrangement(ASpeakerArrangement::k51), false);
    editor = new QEBPatcherEditor(&second, nullptr, 0, u"Stereo Delay");
    ASSERT_NE(editor->getView(), nullptr);
    EXPECT_EQ(editor->getView()->getColumnCount(), 6);
    // The default button pulses while the dialog is up: plain, its picture
    // holds still between shots.
    editor->setDefaultButton(nullptr);
    editor->show();
    EXPECT_EQ(looksAsReviewed("routing-editor"), "");

    // Link on by a click on its box, then the lower ">" turns both rows.
    const EpatchNames upperLeft = outputsOfFirst(1);
    ASSERT_TRUE(click(QEBPatcherEditor::kLinkTag));
    ASSERT_TRUE(runUntil([&] { return editor->getLinkValue()->getValue() == 1; }, 60)) << "Link switched on";
    ASSERT_TRUE(click(QEBPatcherEditor::kLowerRightTag));
    EXPECT_TRUE(runUntil([&] { return outputsOfFirst(1) != upperLeft; }, 60)) << "the click rotated the rows";
    EXPECT_EQ(looksAsReviewed("routing-editor-rotated"), "");
    // "Reset" brings the standard routing back.
    ASSERT_TRUE(click(QEBPatcherEditor::kResetTag));
    EXPECT_TRUE(runUntil([&] { return outputsOfFirst(1) == upperLeft; }, 60)) << "Reset restored the routing";
}

} // namespace PatcherEditorX11Test
