#pragma once
// The program's message boxes. Every alert goes through UAlert::showMessage
// (errors and notices) or UAlert::ask (questions): a message, up to three
// button texts and an optional "Do not show this message again" flag. The
// answer is 1, 2 or 3 for the button that ended the alert, 0 for none.
//
// This platform has no system alert: with the use-system-alerts switch on,
// the same code-built alert runs with the system alert's button rules
// (Escape presses the third button when it is the translated "Cancel"; the
// save-changes question answers Save 1, Don't Save 2, Cancel 3). The program
// turns the switch off, so that the skin's "CustomAlert" template is used
// when the skin has one.
//
// The alert window (UAlert as a modal dialog) builds itself by code: an
// icon, the message wrapped to a width computed from its lines and the
// button texts, the optional check box and the buttons from right to left.
// UCustomAlert runs one with a skin template instead.
//
// Threads: the alert runs on the GUI thread. A call from another thread
// posts the request to the GUI thread and blocks until it was answered; the
// wait ends with 0 once quitting is under way or the messenger stopped
// delivering. Such a caller must not hold a lock the GUI thread needs.
//
// Tests answer alerts through the presenter hook (setPresenter): with one
// installed no window is built.

#include "base/notify/falerthost.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/ucolor.h"
#include "gui/values/uvaluecontainer.h"

#include "base/threads/fcondition.h"

#include <mutex>
#include <string>

class FMessage;
class FMessenger;
class UFont;
class UIDescription;
class UView;

namespace Veltraxon
{

// The alert host class plug-ins ask for.
class IAlert : public FUnknown
{
public:
    virtual int32 showMessage(const char16* text, const char16* button1, const char16* button2,
                              const char16* button3) = 0;
    virtual int32 ask(const char16* text, const char16* button1, const char16* button2, const char16* button3,
                      bool* checked) = 0;

    static const FUID iid;

protected:
    ~IAlert() = default;
};

} // namespace Veltraxon

class UAlert : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(UAlert, UModalDialog)

    static constexpr int32 kCheckBoxTag = 4;
    // The frame the alert starts from; it is sized to its content.
    static constexpr int32 kIconSize = 64;

    using Presenter = FAlertHost::Presenter;
    using Request = FAlertRequest;

    // `result` is the caller's: non-zero on entry asks for the caution icon;
    // it ends as the tag of the pressed button, or 0. The texts are not
    // copied and must outlive the alert; button 1 defaults to the translated
    // "OK".
    UAlert(int32* result, const char16* message, const char16* button1, const char16* button2,
           const char16* button3, bool* checked, int32 style);
    UAlert(const UAlert&) = delete;
    UAlert& operator=(const UAlert&) = delete;

    // A button's value (tags 1 to 3) ends the alert with its tag; the check
    // box (tag 4) only sets the caller's flag.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    void addIcon(const URect& frame, bool caution);
    // The message's rectangle in the window for the font.
    void measureMessage(const char16* text, const UFont& font, URect& out);
    // The buttons' widths (stored), summed; at least 350.
    int32 computeButtonWidths();
    // Where the desktop centres the alert.
    void placeOnDesktop(UPoint& out);
    // `view` goes between the message and the buttons (not owned before:
    // the alert takes the caller's reference).
    void insertView(UView* view);
    using UModalDialog::insertView;
    // `view` replaces the built content; the buttons go into a row under it
    // in their left-to-right order.
    void adoptTemplateView(UView* view);

    int32 getButtonWidth(int32 index) const { return index >= 0 && index < 3 ? widths[index] : 0; }
    const char16* getButtonText(int32 index) const
    {
        return index >= 0 && index < 3 ? buttons[index] : nullptr;
    }
    UView* getMessagePanel() const { return messagePanel; }
    // The message's colour on a background: dark blue-black when its
    // lightness is above 63, else standard colour 1.
    static UColor textColorFor(const UColor& background);
    // The alert's own button of a tag (1 to 3); null when none.
    UControl* getButton(int32 tag) const;

    // ---- The program's alerts (any thread).
    static int32 showMessage(const char16* text, const char16* button1 = nullptr,
                             const char16* button2 = nullptr, const char16* button3 = nullptr,
                             bool* checked = nullptr);
    static int32 ask(const char16* text, const char16* button1 = nullptr, const char16* button2 = nullptr,
                     const char16* button3 = nullptr, bool* checked = nullptr);
    // What both do; the request names which.
    static int32 present(const Request& request);

    // The use-system-alerts switch: on at program start, turned off by the
    // program's application object.
    static void setUseSystemAlerts(bool state);
    static bool usesSystemAlerts();

    // Tests: the hook answers every alert instead of a window (null: the
    // windows again); answers the hook installed before.
    static Presenter setPresenter(Presenter presenter);

    // Runs an alert window modally on the GUI thread, flag 0x80 cleared, the
    // idle passes going on; the alert is released. The answer is what the
    // window stored in `result`.
    static int32 runAlertWindow(UModalDialog* window, int32* result);

    // Worker requests: once closed (quitting), a worker's alert answers 0 at
    // once and a waiting one stops waiting. Opened again for tests.
    static void setWorkerRequestsClosed(bool closed);

    // The attention request of an alert while none of our windows has the
    // focus: the window asks for attention and the bell rings; the request
    // is cleared 1000 ms later. Answers whether a request was made.
    static bool requestAttention(UWindow* window);

private:
    int32* result = nullptr;
    const char16* message = nullptr;
    const char16* buttons[3] = {nullptr, nullptr, nullptr};
    int32 widths[3] = {0, 0, 0};
    bool* checkFlag = nullptr;
    UView* messagePanel = nullptr;
    UControl* buttonControls[3] = {nullptr, nullptr, nullptr};
};

// Runs an alert with a skin template: the template's view replaces the
// alert's content (a template name without a description: the application's
// "CustomAlert"), or a given view goes between message and buttons.
class UCustomAlert : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(UCustomAlert, UValueContainer)

    // The view is not owned; the alert takes a reference while it runs.
    explicit UCustomAlert(UView* view);
    UCustomAlert(UIDescription* description, const char8* templateName);
    UCustomAlert(const UCustomAlert&) = delete;
    UCustomAlert& operator=(const UCustomAlert&) = delete;
    ~UCustomAlert() override;
    CmObject* clone() const override { return nullptr; }

    int32 run(int32* result, const char16* message, const char16* button1, const char16* button2,
              const char16* button3, bool* checked);
    // With a fresh result of 0.
    int32 runAlert(const char16* message, const char16* button1, const char16* button2, const char16* button3,
                   bool* checked);

    void setTemplateName(const char8* name) { templateName = name ? name : ""; }
    void setWindowStyle(int32 style) { windowStyle = style; }
    // The alert while it runs; null otherwise.
    UAlert* getAlert() const { return alert; }

private:
    UAlert* alert = nullptr;
    UView* view = nullptr;
    UIDescription* description = nullptr;
    std::string templateName;
    int32 windowStyle = 0;
};

// The alert as plug-ins see it: one static instance that counts no
// references.
class UAlertImp : public Veltraxon::IAlert
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 showMessage(const char16* text, const char16* button1, const char16* button2,
                      const char16* button3) override;
    int32 ask(const char16* text, const char16* button1, const char16* button2, const char16* button3,
              bool* checked) override;

    static UAlertImp* getInstance();
    // The host-class getter.
    static Veltraxon::FUnknown* getHostInstance();
};

// The bridge by which a worker thread shows an alert or runs a modal dialog
// on the GUI thread: it posts the request to itself through the messenger
// and waits until the GUI thread has handled it. Made on the heap with one
// reference for the caller; the posted message holds another, so a delivery
// never meets a bridge that is gone. The wait ends with 0 once quitting is
// under way, worker requests are closed or the messenger stopped
// delivering; the request still queued then shows nothing. A worker must not
// hold a lock the GUI thread needs while it waits.
class UThreadUI : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UThreadUI, CmObject)

    UThreadUI() = default;
    UThreadUI(const UThreadUI&) = delete;
    UThreadUI& operator=(const UThreadUI&) = delete;
    ~UThreadUI() override;
    CmObject* clone() const override { return nullptr; }

    // The alert box's operations, from any thread but the GUI thread; the
    // button chosen, or 0.
    int32 showMessage(const char16* text, const char16* button1 = nullptr, const char16* button2 = nullptr,
                      const char16* button3 = nullptr, bool* checked = nullptr);
    int32 ask(const char16* text, const char16* button1 = nullptr, const char16* button2 = nullptr,
              const char16* button3 = nullptr, bool* checked = nullptr);
    int32 present(const FAlertRequest& request);
    // Runs the dialog's modal loop on the GUI thread (the bridge holds the
    // dialog meanwhile); 1 once it ran, 0 for none or when the wait ended
    // early.
    int32 runModal(UModalDialog* dialog);

    // "alert" and "runModal" on the GUI thread; other messages are not ours.
    bool notify(FMessage& message) override;

private:
    bool post(FMessenger* messenger, FMessage* message);
    void finish(int32 answer);

    FCondition answered;
    std::mutex mutex;
    int32 result = 0;
    bool done = false;
    bool abandoned = false;
    UModalDialog* dialog = nullptr;
};
