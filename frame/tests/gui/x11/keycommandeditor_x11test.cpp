// The key command editor on a real X server, opened by the command manager
// from the skin's "KeyCommands" template and played by another program
// while it runs modally: clicks open the tree and pick a command, Ctrl+Shift+B
// typed into the key field is captured, "Assign" binds it and "OK" closes
// the dialog and writes the key commands.

#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/preferences/gcommandeditcontroller.h"
#include "gui/preferences/ukeycodeedit.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/settingstesting.h"
#include "testsupport/skintemplate.h"
#include "testsupport/xvfb.h"

#include "frame/tests/gui/commands/keycommandeditorskin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace keycommandeditor_x11
{

// Plays a user against the modal key command editor from a second thread, because the call that
// opens the dialog does not return until it closes. An idle client on the GUI thread keeps
// publishing a snapshot of the dialog: screen positions, selected command and whether a key was
// captured. The helper thread waits on that snapshot under a mutex, then clicks or types through
// xdotool at the published positions. If a step fails to arrive, the helper requests a quit, which
// ends the modal loop and lets the test report how far it came.
struct EditorScreenPoint
{
    int x = -1;
    int y = -1;
};

// At every idle pass while the editor is shown and drawn: where its parts
// are on the screen and what it holds, for the helper thread that plays the
// user.
class KeyEditorWatch : public CmObject
{
public:
    // Runs on the thread that pumps the dialog, so it may ask the views directly; the helper
    // thread sees only the copied results.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        auto* dialog = dynamic_cast<UModalDialog*>(static_cast<UWindow*>(UController::instance().getModalWindow()));
        auto* editor = dialog ? dynamic_cast<GCommandEditController*>(dialog->getControllerInterface()) : nullptr;
        // Without a visible, fully drawn editor the snapshot stays as it was. Positions are
        // therefore taken only when no redraw is pending.
        if (!editor || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
            return true;
        std::lock_guard<std::mutex> lock(mutex);
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        keyField = middleOf(editor->getKeyInput());
        for (int32 tag : {int32(GCommandEditController::kExpandAll), int32(GCommandEditController::kAssignKeyCommand),
                          int32(GCommandEditController::kOk)})
            buttons[tag] = middleOf(UDialogController::findControl(dialog, tag));
        // Cleared on each pass that takes a snapshot, so a row that is no longer shown leaves x at
        // -1 instead of an old position.
        betaRow = EditorScreenPoint();
        if (GTreeViewer* viewer = editor->getCommandViewer())
            if (GCommand* beta = GCommandManager::instance().findCommand("X11Keys", "Beta"))
                if (GTreeEntry* entry = viewer->getTree() ? viewer->getTree()->findEntry(beta) : nullptr)
                {
                    GTreeRowInfo info(entry);
                    URect row;
                    // An entry inside a closed branch has no row, so Beta gets a position only
                    // after the tree has been expanded.
                    if (viewer->rowOfEntry(entry) >= 0 && viewer->getEntryRowRect(info, row))
                    {
                        // The point lies 40 pixels in from the row's left edge at half its height:
                        // a row from 100 to 118 gives y = 109. It is then converted from viewer to
                        // screen coordinates for xdotool.
                        Veltraxon::Point p(row.left + 40, (row.top + row.bottom) / 2);
                        viewer->localToGlobal(p);
                        betaRow = {p.x, p.y};
                    }
                }
        GCommand* selected = editor->getSelectedCommand();
        selectedName.clear();
        if (selected)
        {
            Veltraxon::String name(selected->getName());
            name.toMultiByte();
            if (name.text8()) selectedName = name.text8();
        }
        captured = !editor->getKeyInput()->getKeyCode().isEmpty();

        return true;
    }
    // A missing view gives (-1, -1), which click() refuses. Otherwise half the width and height,
    // such as (40, 10) for an 80 by 20 button, is converted to the screen.
    static EditorScreenPoint middleOf(UView* view)
    {
        if (!view) return {};
        Veltraxon::Point p(view->getFrameRect().getWidth() / 2, view->getFrameRect().getHeight() / 2);
        view->localToGlobal(p);
        return {p.x, p.y};
    }
    // Waits until the condition holds under the lock; false after 10 s.
    bool waitUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            {
                // The condition runs with the mutex held, so it may read the snapshot and copy
                // points out of it, but must not lock the mutex itself. The lock ends before the
                // sleep, which gives notify() its chance to write.
                std::lock_guard<std::mutex> lock(mutex);
                if (done()) return true;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Guards the fields below, which the GUI thread writes and the helper thread reads.
    std::mutex mutex;
    unsigned long native = 0;
    EditorScreenPoint keyField;
    std::map<int32, EditorScreenPoint> buttons;
    EditorScreenPoint betaRow;
    std::string selectedName;
    bool captured = false;
};

class X11KeyCommandEditorTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        watch = std::make_unique<KeyEditorWatch>();
        UController::instance().addIdleClient(watch.get());
        GCommandManager& global = GCommandManager::instance();
        global.addCommand("X11Keys", "Alpha", u"Alpha Step");
        global.addCommand("X11Keys", "Beta", u"Beta Step");
        // The editor opens on the last command used. Setting Alpha here gives the helper a known
        // first selection to wait for, and makes the later change to Beta visible.
        GCommand::lastCommand().assign(GCommand("X11Keys", "Alpha"));
    }
    void TearDown() override
    {
        // The helper uses the watch and the server name, so it has to finish before either goes.
        // Destroying a thread that is still joinable would also end the program.
        if (helper.joinable()) helper.join();
        GCommandManager::instance().removeCommands("X11Keys");
        GCommand::lastCommand().assign(GCommand());
        UController::instance().removeIdleClient(watch.get());
        // A helper that gave up leaves the quit request set, and it would end the next test's
        // loops too.
        UController::instance().setQuitRequested(false);
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        UPlatformDisplay::set(nullptr);
        display.reset();
        SettingsFolderTest::TearDown();
    }
    int xdotool(const std::string& arguments) const
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    bool click(const EditorScreenPoint& p) const
    {
        // A negative x means the snapshot had no position, so nothing is sent and the step counts
        // as failed.
        return p.x >= 0 && xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1") == 0;
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<KeyEditorWatch> watch;
    std::thread helper;
};

TEST_F(X11KeyCommandEditorTest, ClicksAndKeysAssignAKeyAndOkWritesIt)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    QuivraTesting::SkinTemplate skin("KeyCommands", KeyCommandEditorSkin::kAttributes, KeyCommandEditorSkin::kBody);
    // Number of the last stage the helper completed. It is atomic because both threads use it, and
    // a failed test shows from it where the play stopped.
    std::atomic<int> reached{0};
    std::atomic<bool> returned{false};
    KeyEditorWatch& seen = *watch;
    helper = std::thread(
        [&]
        {
            // Nothing came up, or a step did not arrive: quitting ends the
            // modal loop, so the test fails instead of waiting.
            auto give_up = [] { UController::instance().setQuitRequested(true); };
            if (!seen.waitUntil([&] { return seen.native != 0 && seen.selectedName == "Alpha"; })) return give_up();
            reached = 1; // opened on the last command
            xdotool("windowfocus --sync " + std::to_string(seen.native));
            EditorScreenPoint point;
            // The result of this wait can be ignored: on a timeout point holds x = -1, so the
            // click below fails and the helper gives up. The waits for the key field, Assign and
            // OK work the same way.
            seen.waitUntil([&] { return (point = seen.buttons[GCommandEditController::kExpandAll]).x >= 0; });
            if (!click(point)) return give_up();
            if (!seen.waitUntil([&] { return (point = seen.betaRow).x >= 0; }) || !click(point)) return give_up();
            // Waiting for the selection shows that the click was handled, so the key typed later
            // is assigned to Beta and not to Alpha.
            if (!seen.waitUntil([&] { return seen.selectedName == "Beta"; })) return give_up();
            reached = 2; // a click picked the command
            seen.waitUntil([&] { return (point = seen.keyField).x >= 0; });
            if (!click(point)) return give_up();
            xdotool("key ctrl+shift+b");
            if (!seen.waitUntil([&] { return seen.captured; })) return give_up();
            reached = 3; // the key field has the key
            seen.waitUntil([&] { return (point = seen.buttons[GCommandEditController::kAssignKeyCommand]).x >= 0; });
            if (!click(point)) return give_up();
            // The snapshot has nothing that shows the assignment is done, so a fixed pause
            // separates the Assign click from the OK click.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            seen.waitUntil([&] { return (point = seen.buttons[GCommandEditController::kOk]).x >= 0; });
            if (!click(point)) return give_up();
            reached = 4;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // A sent OK click does not prove that the dialog closed. If the modal call has not
            // returned within 10 seconds, the quit request frees the main thread.
            while (!returned.load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!returned.load()) give_up();
        });
    // Blocks in the modal loop while the helper plays; the loop's idle passes feed the watch.
    GCommandManager::instance().showKeyCommandDialog(nullptr);
    returned = true;
    // The dialog keeps its place and size for the next run: not the next test's.
    FDefaultPool::instance()->removeDefaults("KeyCommands");
    // After the join the helper can no longer change the stage or request a quit, so the checks
    // below see final values.
    helper.join();
    EXPECT_EQ(reached.load(), 4) << "every step arrived";
    // Only the helper's way of giving up sets this flag here, so a clear flag means the dialog
    // ended by its own button.
    EXPECT_FALSE(UController::instance().isQuitRequested()) << "OK closed the dialog";
    std::vector<GKeyCommand*> bindings;
    GCommandManager::instance().findKeyCommands("X11Keys", "Beta", bindings);
    ASSERT_EQ(bindings.size(), 1u);
    Veltraxon::String text;
    bindings.front()->getKey().toString(text, false);
    text.toMultiByte();
    EXPECT_STREQ(text.text8(), "Command+Shift+B");
    Veltraxon::String last(GCommand::lastCommand().getName());
    last.toMultiByte();
    EXPECT_STREQ(last.text8(), "Beta") << "closing remembered the selection";
    bool written = false;
    // The rfind from position 0 is a prefix test: any file in the settings folder whose name
    // starts with "Key Commands" counts.
    for (const auto& file : std::filesystem::directory_iterator(settings))
        written = written || file.path().filename().string().rfind("Key Commands", 0) == 0;
    EXPECT_TRUE(written) << "OK writes the key commands";
}

} // namespace keycommandeditor_x11
