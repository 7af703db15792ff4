#pragma once
// The base of every modal window: a window drawn with the dialog scheme that
// runs through the controller's modal loop until it closes. While a dialog
// exists the dialog scheme is the current scheme; the scheme current before
// it comes back when it goes, so nested dialogs unwind in order.
//
// Keys: the dialog's initial focus view takes them once the dialog is up
// (also from a view of another window that held the focus, which gets it
// back when the dialog ends); Return and Enter press the default button,
// Escape, Ctrl+W and Ctrl+. ask the dialog to close (its controller may
// refuse), and controls with a key shortcut are pressed by their key (set to
// the maximum, then back to the minimum).
//
// The modal loop pumps the display itself: one record at a time, the idle
// pass and the deferred deliveries, so that a worker's alert request or an
// idle client goes on while the dialog is up. On a display that can deliver
// nothing more (headless, nothing queued) the loop gives up at once and the
// run answers 0. Tests play the user through the runner, which replaces the
// loop.

#include "gui/views/uwindow.h"

#include <functional>

class UControl;
class UScheme;

class UModalDialog : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UModalDialog, UWindow)

    // Added to every dialog's style: a movable modal window with a title bar.
    static constexpr uint32 kDialogStyleBits = 0x400F2;
    // The style that means "the bare dialog flags" (exactly kBareDialogFlags).
    static constexpr int32 kBareStyle = -2;
    static constexpr uint32 kBareDialogFlags = 0x40040;
    // A window flag: the dialog keeps its position when it runs.
    static constexpr uint32 kKeepsPosition = 0x20;
    // A style bit: a Return that ends the text entry of one of the dialog's
    // fields also presses its default button (otherwise it takes the text).
    static constexpr uint32 kReturnConfirms = 0x80000000u;
    // Window flags whose dialogs have no frame margins (no title bar,
    // movable by content, transparent background).
    static constexpr uint32 kFramelessFlags = 0x10008200;

    // The button tags of addButtons' row; a cancel tag of kNoCancel makes no
    // Cancel button.
    static constexpr int32 kOkTag = 1;
    static constexpr int32 kCancelTag = -1;
    static constexpr int32 kNoCancel = -2;

    using Runner = std::function<int32(UModalDialog& dialog)>;

    UModalDialog(const Veltraxon::Rect& frame, int32 style, const char16* title);
    UModalDialog& operator=(const UModalDialog&) = delete;
    // Releases the default button and puts the scheme current before the
    // dialog back.
    ~UModalDialog() override;

    // The window flags a dialog of `style` gets.
    static uint32 dialogFlags(int32 style);
    // The dialog scheme.
    static UScheme* getScheme();

    // The button Return and Enter press; held and marked as the default
    // (the one before unmarked). Null only drops the old one.
    void setDefaultButton(UControl* button);
    UControl* getDefaultButton() const { return defaultButton; }

    // The OK (default) and Cancel row at the bottom (a tag of kNoCancel
    // leaves out either button), in an alignment view
    // that keeps it at the right; nothing when the controller has its own
    // buttons ("hasOwnButtons"). Without a controller value "ok" or
    // "cancel" a button's value reports to the dialog with its tag.
    // `rowPosition` receives the row's position in window coordinates.
    void addButtons(int32 okTag = kOkTag, int32 cancelTag = kCancelTag, UPoint* rowPosition = nullptr);
    // Whether addButtons made a row.
    bool hasButtons() const { return buttonRow != nullptr; }
    // The row addButtons made (inside its alignment view); null when none.
    UView* getButtonRow() const { return buttonRow; }
    // A help button at the bottom left when online help exists.
    void addHelpButton(const char16* topic);
    // The sub-view that gets the keyboard focus when the dialog runs (held;
    // null: none). Set after placing and showing, which end an edit.
    void setInitialFocus(UView* view);
    UView* getInitialFocus() const { return initialFocus; }
    // Depth first among the sub-views; null when no control has the tag.
    UControl* findControlByTag(int32 tag);

    // Shows the dialog (placed first unless it keeps its position) and runs
    // the modal loop until close ends it: the modal answer when it closed, 0
    // when the loop gave up (nothing can come, quitting); with a runner, the
    // runner's answer. The event loop's timers fire in the loop as in the main
    // loop's. A pop-up holding pointer and keys (a menu) lets them go.
    int32 runModal();
    // What runModal answers once the dialog closed: kCancelTag until a
    // button sets it (1 for OK).
    void setModalAnswer(int32 answer) { modalAnswer = answer; }
    int32 getModalAnswer() const { return modalAnswer; }
    int32 getRunCount() const { return runs; }
    // The close that asks the controller; ends the modal loop when the
    // dialog went.
    bool close() override;
    // Modal dialogs may always close, even inside their own loop.
    bool canClose() override { return true; }
    bool onKeyDown(const UKeyCode& key) override;
    // Passed on to the controller's object.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // Centres the dialog on the main screen.
    void placeOnScreen();

    // Tests: the runner plays the user inside runModal; empty removes it.
    // Answers the one installed before.
    static Runner setRunner(Runner runner);

protected:
    // The window's copy with the modal kind, without the original's buttons
    // or focus view (it has no children). It neither takes nor gives back the
    // current scheme: a copy that outlived its original would otherwise put
    // back a scheme another dialog had replaced since.
    UModalDialog(const UModalDialog& other);
    // Presses a control: its value to the maximum (told), then, when
    // `returnToMinimum`, back to the minimum.
    static void pressControl(UControl* control, bool returnToMinimum);

private:
    bool runLoopPass();

    UControl* defaultButton = nullptr;
    UView* initialFocus = nullptr;
    UScheme* savedScheme = nullptr;
    bool savedSchemeWasRole = false;
    UView* buttonRow = nullptr;
    int32 runs = 0;
    int32 modalAnswer = kCancelTag;
    bool closedByClose = false;
    bool restoresScheme = true;
};
