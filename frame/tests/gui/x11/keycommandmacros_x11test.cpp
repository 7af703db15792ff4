// The key command editor's macro part on a real X server, inside the dialog's
// modal run: a click on "Show Macros" shows the part and the dialog window
// grows by it on the server, "New" makes a macro whose name is typed in
// place, "Add" adds the selected command as its step, and "Hide Macros"
// shrinks the window back.

#include "gui/controller/ucontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gmacrocommand.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/preferences/gcommandeditcontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/settingstesting.h"
#include "testsupport/skintemplate.h"
#include "testsupport/xvfb.h"

#include "frame/tests/gui/commands/keycommandmacroskin.h"
#include "x11session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace keycommandmacros_x11
{

// Runs the macro part of the key command editor through one full round on an X server and compares
// the window height the server reports before, during and after. A runner installed on the modal
// dialog takes the place of its usual loop, so clicks, waits and checks all happen on one thread
// inside the running dialog. Each click goes out through xdotool, and the session then pumps
// events until the effect shows in the editor, the command manager or the server's geometry. The
// runner closes the dialog itself and returns the cancel tag.
std::string macroX11Narrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// The fixture holds what must outlive the dialog: the X session, a command manager of its own and
// the skin template the editor is built from.
class X11KeyCommandMacrosTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        // open() reports trouble as text; an empty string means the session is up.
        const std::string problem = session.open();
        ASSERT_TRUE(problem.empty()) << problem;
        display = session.display.get();
        manager = new GCommandManager;
        // Takes the persist bit out and puts the macro bit in, leaving the manager's other options
        // as they were.
        manager->setOptions((manager->getOptions() & ~GCommandManager::kPersist) | GCommandManager::kMacrosEnabled);
        manager->createCommand("Edit", "Copy");
        manager->createCommand("Transport", "Start");
        skin = new QuivraTesting::SkinTemplate("KeyCommands", KeyCommandMacroSkin::kAttributes,
                                               KeyCommandMacroSkin::kBody);
    }
    void TearDown() override
    {
        // The runner captures locals of the test body by reference, so it must be gone even when
        // an ASSERT ended the test early.
        UModalDialog::setRunner(nullptr);
        delete skin;
        UController::instance().setFocusView(nullptr);
        // Windows left open by a failed test are closed while the manager and the X connection
        // still exist.
        UDesktop::closeAll();
        if (manager) manager->releaseRef();
        session.close();
        SettingsFolderTest::TearDown();
    }
    int run(const std::string& command) { return QuivraTesting::runWithDisplay(session.server, command); }
    // Clicks the view's middle in screen coordinates. True means only that xdotool ran; the caller
    // still has to pump events before the click takes effect.
    bool click(UView* view)
    {
        Veltraxon::Point middle(view->getFrameRect().getWidth() / 2, view->getFrameRect().getHeight() / 2);
        view->localToGlobal(middle);
        return run("xdotool mousemove " + std::to_string(middle.x) + " " + std::to_string(middle.y) + " click 1") == 0;
    }
    // The window's height as the server has it.
    int serverHeight(UWindow* window)
    {
        std::string out;
        const std::string id = std::to_string(display->getNativeWindow(window->getPlatformWindow()));
        if (QuivraTesting::runWithDisplay(session.server, "xdotool getwindowgeometry " + id, &out) != 0) return -1;
        const size_t at = out.find("Geometry: ");
        int width = 0, height = 0;
        if (at == std::string::npos || std::sscanf(out.c_str() + at, "Geometry: %dx%d", &width, &height) != 2)
            return -1;
        return height;
    }
    // An empty update region means that no part of the window is waiting to be redrawn.
    bool drawn(UWindow* window) { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }

    QuivraTesting::X11Session session;
    // Borrowed from the session, which owns it; not valid after session.close().
    Platform::Display* display = nullptr;
    GCommandManager* manager = nullptr;
    QuivraTesting::SkinTemplate* skin = nullptr;
};

TEST_F(X11KeyCommandMacrosTest, ShowNewRenameAddAndHideInTheRunningDialog)
{
    ASSERT_EQ(run("xdotool version"), 0) << "xdotool (./dev deps installs it)";
    UScheme* scheme = UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
    auto* editor = new GCommandEditController(manager, "KeyCommands");
    bool played = false;
    UModalDialog::setRunner(
        [&](UModalDialog& dialog)
        {
            played = true;
            // ASSERT macros leave the function they stand in and need one that returns void. The
            // inner lambda takes that exit, so a failed step still reaches the close and the
            // return of a tag below.
            [&]
            {
                ASSERT_TRUE(session.runUntil([&] { return drawn(&dialog); }));
                ASSERT_EQ(run("xdotool windowfocus --sync " +
                              std::to_string(display->getNativeWindow(dialog.getPlatformWindow()))),
                          0);
                UView* part = editor->getMacroControls();
                UView* showButton = editor->getShowMacrosButton();
                ASSERT_NE(part, nullptr);
                ASSERT_NE(showButton, nullptr);
                // Hidden here means detached: the part exists but has no parent, and the waits
                // after Show and Hide test just that.
                ASSERT_EQ(part->getParent(), nullptr);
                const int height = serverHeight(&dialog);
                ASSERT_GT(height, 0);
                // The part's height (as the hidden part has followed the
                // window) and the gap.
                const int32 room = part->getFrameRect().getHeight() + scheme->getMetric(UScheme::kMargin);

                ASSERT_TRUE(click(showButton));
                ASSERT_TRUE(session.runUntil([&] { return part->getParent() != nullptr; })) << "Show Macros";
                // The part gets its parent before the server has necessarily resized the window,
                // so the height has a wait of its own.
                EXPECT_TRUE(session.runUntil([&] { return serverHeight(&dialog) == height + room; }))
                    << "the window grows by the part: " << serverHeight(&dialog) << " from " << height;
                EXPECT_EQ(macroX11Narrow(showButton->getTitle()), "Hide Macros");
                ASSERT_TRUE(session.runUntil([&] { return drawn(&dialog); }));

                UControl* newButton = dialog.findControlByTag(GCommandEditController::kNewMacro);
                ASSERT_NE(newButton, nullptr);
                ASSERT_TRUE(click(newButton));
                GTreeViewer* macros = editor->getMacroViewer();
                // The name typed next goes to this edit control, so typing must not start before
                // it exists.
                ASSERT_TRUE(session.runUntil([&] { return macros->getEditControl() != nullptr; }))
                    << "a new macro, its name being edited";
                // Looked up under its first name and kept as a pointer, so the later checks can
                // tell a renamed macro from a newly made one.
                auto* made = static_cast<GMacroCommand*>(manager->findCommand("Macro", "New Command"));
                ASSERT_NE(made, nullptr);
                ASSERT_EQ(run("xdotool type --delay 20 Aria"), 0);
                ASSERT_EQ(run("xdotool key Return"), 0);
                EXPECT_TRUE(session.runUntil([&] { return macroX11Narrow(made->getTitle()) == "Aria"; }))
                    << macroX11Narrow(made->getTitle());
                // Finding the same object under "Aria" shows that the rename changed the manager's
                // lookup name as well as the title.
                EXPECT_EQ(manager->findCommand("Macro", "Aria"), made);

                // Add takes the editor's selected command, so the selection has to be made before
                // the click.
                editor->selectCommand("Transport", "Start");
                UControl* addButton = dialog.findControlByTag(GCommandEditController::kAddToMacro);
                ASSERT_NE(addButton, nullptr);
                ASSERT_TRUE(session.runUntil([&] { return drawn(&dialog); }));
                ASSERT_TRUE(click(addButton));
                ASSERT_TRUE(session.runUntil([&] { return made->countSteps() == 1; })) << "Add";
                EXPECT_EQ(made->getStep(0), manager->findCommand("Transport", "Start"));

                ASSERT_TRUE(click(showButton));
                ASSERT_TRUE(session.runUntil([&] { return part->getParent() == nullptr; })) << "Hide Macros";
                // Hiding must give back exactly the height that showing added.
                EXPECT_TRUE(session.runUntil([&] { return serverHeight(&dialog) == height; }))
                    << serverHeight(&dialog) << " for " << height;
                EXPECT_EQ(macroX11Narrow(showButton->getTitle()), "Show Macros");
            }();
            dialog.close(); // as Cancel does: "Before Close" lets go of the views
            return UModalDialog::kCancelTag;
        });
    // Calls the runner above and returns after it, so the captured locals are still alive while it
    // runs.
    editor->runDialog(GCommandEditController::kDialogStyle, u"Key Commands");
    UModalDialog::setRunner(nullptr);
    // Had the runner never been called, none of the checks inside it would have run and the test
    // would pass empty.
    EXPECT_TRUE(played) << "the dialog ran";
    editor->releaseRef();
}

} // namespace keycommandmacros_x11
