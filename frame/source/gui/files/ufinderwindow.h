#pragma once
// The finder in a window: UFinderWindow shows a finder view in a document
// window that remembers its size and place (group named after the finder's
// class), UFinderDialog in a modal dialog with Accept and Close that answers
// the result the user picked. Neither closes while a search runs; the
// dialog's buttons stop a running search and wait for its end first.

#include "gui/dialogs/umodaldialog.h"
#include "gui/windows/udocwindow.h"

class UFinder;
class UFinderView;
class UTextButton;
class UValue;

class UFinderWindow : public UDocWindow
{
    CM_DECLARE_CLASS_IDENTITY(UFinderWindow, UDocWindow)

    static constexpr int32 kWindowStyle = 0x400fb;

    // A new window (the caller shows it), or null when the finder has no
    // filter. Flag 2 makes the finder threaded.
    static UFinderWindow* open(UFinder* finder, const char16* title, int32 flags);
    ~UFinderWindow() override;

    // "Interpret" and "CanInterpret" go to the chosen filter.
    bool notify(FMessage& message) override;
    // Return presses Start while it is enabled.
    bool onKeyDown(const UKeyCode& key) override;
    // Stores "Size" and "Location", then closes.
    bool close() override;
    // Not while a search runs.
    bool canClose() override;

    UFinderView* getFinderView() const { return view; }

private:
    UFinderWindow(UFinder* finder, const char16* title, int32 flags);
    void storePlacement();

    UFinder* finder;
    UFinderView* view = nullptr;
};

class UFinderDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(UFinderDialog, UModalDialog)

    static constexpr int32 kAcceptTag = 1000;
    static constexpr int32 kCloseTag = 1001;
    static constexpr int32 kDialogStyle = 1;
    static constexpr const char* kAcceptMessage = "MsgAccept";
    static constexpr const char* kCancelMessage = "MsgCancel";

    // Runs the dialog; the result of the first selected row, or null. The
    // result is the finder's: a caller that keeps it takes a reference
    // before it releases the finder. Flag 2 makes the finder threaded.
    static CmObject* run(UFinder* finder, const char16* title, int32 flags);

    UFinderDialog(UFinder* finder, const char16* title, int32 flags);
    ~UFinderDialog() override;

    // The buttons, and the finder's changes (Accept follows the results).
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "MsgAccept" and "MsgCancel" press Accept and Close.
    bool notify(FMessage& message) override;
    bool canClose() override;
    // Notes the selected result first: the view may go with the window.
    bool close() override;

    // What the two buttons do.
    void accept();
    void cancel();

    UFinderView* getFinderView() const { return view; }
    UTextButton* getAcceptButton() const { return acceptButton; }
    UTextButton* getCloseButton() const { return closeButton; }

private:
    // Stops a running search; false when the press is to be repeated later
    // by `message` (a search on the GUI thread must return first).
    bool stopSearch(const char* message);

    UFinder* finder;
    UFinderView* view = nullptr;
    UTextButton* closeButton = nullptr;
    UTextButton* acceptButton = nullptr;
    UValue* closeValue = nullptr;
    UValue* acceptValue = nullptr;
    // The result of the first selected row when the dialog closed.
    CmObject* chosen = nullptr;
};
