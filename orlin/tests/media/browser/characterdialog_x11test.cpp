// The character dialog on a real X server, opened by the character column
// as the media list opens it: its rows with the skin's template and its own
// rows, as the screen shows them; a term chosen by a click and OK clicked
// write the value, Escape leaves it.

#include "attributes/attributetesting.h"
#include "browsertesting.h"

#include "media/browser/characterdialog.h"

#include "audio/media/fcategorytree.h"
#include "audio/media/pattributes.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/referenceimage.h"
#include "testsupport/skintemplate.h"
#include "testsupport/xvfb.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace characterdialog_x11
{

using WzMedia::UCharacterDialogController;

// The list the column edits in.
class CharacterList : public CmObject
{
public:
    // Counts the "editDone" messages, so a test can tell one report from none or several. Every
    // message is answered with true, whatever it says.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("editDone")) ++editDone;
        return true;
    }
    int editDone = 0;
};

// On the GUI thread's idle passes, also those of the modal loop: publishes
// the drawn dialog, where its controls lie on the screen, and the state of
// the chosen term, to the helper thread that plays the user.
class CharacterWatch : public CmObject
{
public:
    // Runs on the GUI thread, which is why it may walk the views; the helper thread reads just the
    // atomics it stores. A pass that finds a drawn dialog stores the positions first and native
    // last, so a helper that sees a nonzero native also finds termAt and okAt of a finished pass.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // With no modal window, or with one of another kind, the cast gives null and the dialog
        // counts as not shown.
        auto* dialog = dynamic_cast<UCharacterDialogController*>(
            static_cast<UWindow*>(UController::instance().getModalWindow()));
        // A region still waiting to be repainted means the screen lags behind the views.
        // Publishing the window then would let the helper take a half-drawn picture for the
        // comparison.
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
        {
            native = 0;
            return true;
        }
        UValue* wanted = dialog->getValue(term.c_str());
        // Read from the dialog's value rather than from the button, so it turns true once the
        // click has been handled and not when it has merely been sent.
        chosen = wanted && wanted->getValue() != 0;
        termAt = centreOf(findBound(dialog, wanted));
        okAt = centreOf(dialog->findControlByTag(UModalDialog::kOkTag));
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // Searches depth first and recognises the radio button by the value it is bound to, compared
    // as a pointer, so no caption or position has to be known. Gives null when no button below the
    // view carries the value.
    static UView* findBound(UView* view, UValue* value)
    {
        for (UView* child : view->subViews())
        {
            if (child->isA("URadioButton") && static_cast<UControl*>(child)->getValue() == value) return child;
            if (UView* below = findBound(child, value)) return below;
        }
        return nullptr;
    }
    // x in the high half, y in the low half; 0 for none.
    static uint64 centreOf(UView* view)
    {
        if (!view) return 0;
        const URect frame = view->getFrameRect();
        Veltraxon::Point centre(frame.getWidth() / 2, frame.getHeight() / 2);
        view->localToGlobal(centre);
        // Both halves go into one atomic, so the helper can't read x of one pass with y of
        // another. The cast to uint32 keeps a negative y from spilling its sign bits into the half
        // of x. For example, (120, 45) becomes 0x000000780000002D.
        return (uint64(uint32(centre.x)) << 32) | uint32(centre.y);
    }

    // A plain string without a lock: the test sets it before the dialog opens, and the idle passes
    // read it on the same thread.
    std::string term;
    // Zero as long as no fully drawn dialog is up. The helper waits for it to change, so it
    // doubles as the signal that the other fields are filled.
    std::atomic<unsigned long> native{0};
    std::atomic<uint64> termAt{0};
    std::atomic<uint64> okAt{0};
    std::atomic<bool> chosen{false};
};

class X11CharacterDialogTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        // The tree is a shared instance. Dropping it first makes the six terms below the whole
        // content, whatever ran before.
        FCharacterTree::destroy();
        UNode* root = FCharacterTree::instance().getRoot();
        // The order matters, as neighbours form one row of the dialog: Warm and Cold are row 0,
        // Bright and Dark row 1, Soft and Hard row 2. So "radioL2" is Soft and "radioR0" is Cold.
        for (const char16* term : {u"Warm", u"Cold", u"Bright", u"Dark", u"Soft", u"Hard"})
            root->addChild(new UNode(Veltraxon::String(term), root));
        UController::instance().addIdleClient(&watch);
    }
    void TearDown() override
    {
        // The helper must have ended before anything it uses is taken down, also when a failed
        // assertion left the test early.
        finish();
        UController::instance().removeIdleClient(&watch);
        // The controller outlives the test. A quit request left by a hang would otherwise end the
        // modal loop of the next one.
        UController::instance().setQuitRequested(false);
        UController::instance().setFocusView(nullptr);
        UController::instance().setMouseButtons(0);
        UDesktop::closeAll();
        QuivraTesting::SkinTemplate::remove(UCharacterDialogController::kTemplate);
        FCharacterTree::destroy();
        // The global pointer is cleared before the display it points to is destroyed.
        UPlatformDisplay::set(nullptr);
        display.reset();
        StandardRegistry::TearDown();
    }
    void useProgramTemplate()
    {
        const std::string found = BrowserTesting::programTemplate(UCharacterDialogController::kTemplate);
        ASSERT_FALSE(found.empty());
        UIWizard::instance()->parseText(("<skin><templates>" + found + "</templates></skin>").c_str());
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    // Undoes the packing of centreOf. Going through int32 restores the sign: a half of 0xFFFFFFFF
    // comes back as -1.
    static int xOf(uint64 at) { return int(int32(uint32(at >> 32))); }
    static int yOf(uint64 at) { return int(int32(uint32(at))); }
    // Waits on the helper thread, without a fixed time: the deadline only
    // stops a hang.
    static bool waitFor(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // Plays the user once the dialog is drawn; a hang ends the loop.
    void whenShown(std::function<void(unsigned long)> user)
    {
        // Assigning to a thread that is still joinable would terminate the program, so an earlier
        // helper is joined first. This also sets returned, which is why the flag is cleared after
        // it.
        finish();
        watch.native = 0;
        returned = false;
        // The user function is captured by copy, because the parameter is gone once whenShown
        // returns, while the thread runs on.
        helper = std::thread([this, user] {
            if (!waitFor([&] { return watch.native.load() != 0; }))
            {
                problem = "the dialog was not shown";
                UController::instance().setQuitRequested(true);
                return;
            }
            const unsigned long window = watch.native.load();
            // xdotool sends a key without a window argument to the window with the focus, so
            // Escape would miss the dialog without this.
            xdotool("windowfocus --sync " + std::to_string(window));
            user(window);
            // If editCell is still running after the deadline, the quit request ends its modal
            // loop. The test then sees isQuitRequested and fails instead of hanging.
            if (!waitFor([&] { return returned.load(); })) UController::instance().setQuitRequested(true);
        });
    }
    // Call whenShown first: editCell runs the dialog's modal loop and comes back when it has
    // ended, so the clicks must come from the helper. The join before returning lets the test read
    // problem and shown without a race.
    bool edit(WzMedia::PAttributes& medium)
    {
        const bool answer =
            handler("MusicalCharacter")->editCell(&medium, URect(0, 0, 80, 16), &list, 0);
        finish();
        return answer;
    }
    void finish()
    {
        // Set before the join. In the other order the helper would wait out its 60 seconds for a
        // flag that this thread could not set.
        returned = true;
        if (helper.joinable()) helper.join();
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    CharacterWatch watch;
    CharacterList list;
    std::thread helper;
    std::atomic<bool> returned{false};
    // Not atomic, like the picture below: the helper writes both, and the test looks at them after
    // edit has joined it.
    std::string problem;
    Platform::Image shown;
};

TEST_F(X11CharacterDialogTest, ATermClickedAndOkClickedAreWritten)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    useProgramTemplate();
    watch.term = "radioL2";
    WzMedia::PAttributes medium;
    medium.setAttribute("MusicalCharacter", Variant(u"Warm|Dark"), 0);
    whenShown([this](unsigned long window) {
        if (!QuivraTesting::grabWindow(server, window, shown)) problem = "no picture";
        const uint64 term = watch.termAt.load();
        // Zero means no button was found. Escape closes the dialog at once, so the test reports
        // this problem rather than running into the deadline.
        if (!term)
        {
            problem = "no radio button for Soft";
            QuivraTesting::fakeKey(server, "Escape");
            return;
        }
        QuivraTesting::fakeClick(server, xOf(term), yOf(term), 1);
        // OK must not be clicked before the dialog has taken the term, or a missed click on the
        // button would show up just as a wrong value at the end.
        if (!waitFor([&] { return watch.chosen.load(); })) problem = "the click chose nothing";
        const uint64 ok = watch.okAt.load();
        QuivraTesting::fakeClick(server, xOf(ok), yOf(ok), 1);
    });
    EXPECT_TRUE(edit(medium));
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(UController::instance().isQuitRequested()) << "the clicks did not end the dialog";
    EXPECT_EQ(AttributeTesting::textOf(medium, "MusicalCharacter"), "Warm|Dark|Soft");
    EXPECT_EQ(list.editDone, 1);
    // Warm on the left, Dark on the right, Soft and Hard with neither.
    EXPECT_EQ(QuivraTesting::compareWithReference(shown, QUIVRA_ORLIN_TEST_DATA, "character-dialog"), "");
}

TEST_F(X11CharacterDialogTest, TheDialogsOwnRowsAndEscape)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    // Without the template in the skin the dialog has to build its rows itself, which is the case
    // under test.
    QuivraTesting::SkinTemplate::remove(UCharacterDialogController::kTemplate);
    watch.term = "radioR0";
    WzMedia::PAttributes medium;
    medium.setAttribute("MusicalCharacter", Variant(u"Cold|Soft"), 0);
    whenShown([this](unsigned long window) {
        if (!QuivraTesting::grabWindow(server, window, shown)) problem = "no picture";
        xdotool("key Escape");
    });
    // Escape gives the same answer and the same single "editDone" as OK; the difference lies in
    // the value, which stays as it was.
    EXPECT_TRUE(edit(medium));
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(UController::instance().isQuitRequested()) << "Escape did not end the dialog";
    EXPECT_EQ(AttributeTesting::textOf(medium, "MusicalCharacter"), "Cold|Soft");
    EXPECT_EQ(list.editDone, 1);
    // Cold on the right, neither for Bright and Dark, Soft on the left.
    EXPECT_EQ(QuivraTesting::compareWithReference(shown, QUIVRA_ORLIN_TEST_DATA, "character-dialog-own-rows"), "");
}

} // namespace characterdialog_x11
