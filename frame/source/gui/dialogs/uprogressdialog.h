#pragma once
// The window of a long operation that runs on the GUI thread: a title, an
// info line, a progress bar (or a busy bar), an optional estimate of the
// remaining time and an optional abort button. It runs no modal loop of its
// own: the operation keeps the thread, and every change of a progress value
// lets the GUI breathe (updateGui), so that the dialog redraws and the abort
// button, Ctrl+period and Escape work. While it is shown it is the
// exclusive window: clicks and keys meant for other windows are swallowed.
//
// The skin's template "UProgressDialog" builds it when the GUI description
// has one (its views named "progress", "stepprogress" and "abort" are
// adopted), else a built-in layout does. The dialog's values, by tag:
// 200 "title", 201 "info", 202 "time", 203 "progress", 204
// "stepprogress", 205 "step", 206 "abort".
//
// Life: created with new, shown with show, driven, then ended with close,
// which also ends the object (the creator's reference goes with it). A
// dialog that was never closed goes with release.

#include "base/values/uvalue.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/values/uvaluecontainer.h"

class UControl;
class UNativeProgressBar;
class UProgressDialog;

// An integer value whose every write lets the GUI update.
class UProgressIntValue : public UIntValue
{
    CM_DECLARE_CLASS_IDENTITY(UProgressIntValue, UIntValue)

    UProgressIntValue(int32 minimum, int32 maximum) : UIntValue(minimum, maximum) {}
    UProgressIntValue(const UProgressIntValue& other) = default;
    CmObject* clone() const override { return new UProgressIntValue(*this); }
    void setValue(int32 number) override;
};

// The dialog's values, and what its template's views reach.
class UProcessDialogController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(UProcessDialogController, UValueContainer)

    static constexpr int32 kTitleTag = 200;
    static constexpr int32 kInfoTag = 201;
    static constexpr int32 kTimeTag = 202;
    static constexpr int32 kProgressTag = 203;
    static constexpr int32 kStepProgressTag = 204;
    static constexpr int32 kStepTag = 205;
    static constexpr int32 kAbortTag = 206;

    UProcessDialogController();
    UProcessDialogController(const UProcessDialogController&) = delete;
    UProcessDialogController& operator=(const UProcessDialogController&) = delete;

    // Not held.
    void setDialog(UProgressDialog* owner) { dialog = owner; }
    UProgressDialog* getDialog() const { return dialog; }

    // Every message goes on to the dialog; false without one.
    bool notify(FMessage& message) override;
    // "canCancel": whether the dialog has a cancel flag.
    bool hasProperty(const char8* name) override;
    // Adopts the template's "progress", "stepprogress" and "abort".
    UView* verifyView(UView* view, FViewNode* node) override;

private:
    UProgressDialog* dialog = nullptr;
};

class UProgressDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(UProgressDialog, UModalDialog)

    // Style flags.
    static constexpr int32 kIndeterminate = 0x4;
    static constexpr int32 kTimeLine = 0x10;
    // Added to the flags of the built-in layout's bars.
    static constexpr int32 kBuiltInBarBits = 0x1;

    // Timing of updateGui (milliseconds).
    static constexpr uint32 kFullPassInterval = 250;
    static constexpr uint32 kLightPassInterval = 30;

    // A null title reads "Progress"; the cancel flag stays the caller's and
    // is set to false here.
    explicit UProgressDialog(const char16* title = nullptr, bool* cancelFlag = nullptr, int32 styleFlags = 0);
    UProgressDialog(const UProgressDialog&) = delete;
    UProgressDialog& operator=(const UProgressDialog&) = delete;
    ~UProgressDialog() override;

    // Driving; each does nothing when its value is missing.
    void setProgress(int32 value);
    int32 getProgress() const;
    void setMinimum(int32 value);
    void setMaximum(int32 value);
    void setText(const char16* text);
    void setStep(int32 value);
    int32 getStep() const;
    void setStepMinimum(int32 value);
    void setStepMaximum(int32 value);
    void setStepText(const char16* text);

    // The first flag shows (or builds) the abort button; a later one only
    // replaces the flag.
    void setCancelFlag(bool* flag);
    bool* getCancelFlag() const { return cancelFlag; }
    // Whether the user asked to stop.
    bool isCanceled() const { return canceled; }

    // Shows the estimate for the share done; 0 starts a new run.
    void showTimeEstimate(float fraction);
    // Lets the GUI breathe: a full pass (events, deferred work) when more
    // than 250 ms went by since the last or a mouse button is down, a light
    // pass (deferred notices, idle) after 30 ms, else nothing.
    static void updateGui();
    // Tests watch the passes: the hook is told each pass (true: a full one)
    // instead of running it. Answers the one before.
    using GuiPass = void (*)(bool full);
    static GuiPass setGuiPass(GuiPass pass);
    // The window style of the template "UProgressDialog"; -2 without one.
    static int32 getTemplateStyle();

    // The abort control is hidden until a cancel flag comes.
    void setAbortControl(UControl* control);
    UControl* getAbortControl() const { return abortControl; }
    void setProgressBar(UNativeProgressBar* bar);
    UNativeProgressBar* getProgressBar() const { return progressBar; }
    void applyBarStyle(int32 flags);
    int32 getStyleFlags() const { return styleFlags; }
    UProcessDialogController* getDialogController() const { return controller; }
    // The remaining time shown last, in seconds; none: the largest value.
    uint32 getLastShownEstimate() const { return lastShown; }

    // A change of the abort value cancels.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // Shows the window once and takes the input exclusively.
    bool show() override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point& where) override;
    // Escape and Ctrl+period cancel (with a flag); every key is consumed.
    bool onKeyDown(const UKeyCode& key) override;
    // Close requests are refused: only close ends it.
    bool canClose() override { return closing; }
    bool notify(FMessage& message) override;
    // Ends the dialog and the object.
    bool close() override;

    virtual void setStepProgressBar(UNativeProgressBar* bar);
    // The estimate of the share done: here the normalized "progress".
    virtual void updateTimeEstimate();

protected:
    // The frame, title, style and values; no views.
    UProgressDialog(const Veltraxon::Rect& frame, const char16* title, bool* cancelFlag, int32 styleFlags);
    // Builds the template into the window; false when there is none.
    bool buildFromTemplate(const char* templateName);
    void addAbortButton();
    // The bar as it is, without the dialog's style.
    void rememberProgressBar(UNativeProgressBar* bar) { progressBar = bar; }
    // A built-in bar at `rect` bound to the value of `tag` (its maximum
    // becomes 100).
    UNativeProgressBar* addBuiltInBar(const Veltraxon::Rect& rect, int32 tag);
    void addTextLine(const Veltraxon::Rect& rect, int32 style, int32 tag);
    UValue* valueOf(int32 tag) const;
    // The normalized value of a progress value: 0 for an empty range (1 at
    // its end), and never outside 0..1.
    static float fractionOf(UValue* value);

private:
    static constexpr int32 kValueCount = 7; // tags 200 to 206
    UProcessDialogController* controller = nullptr;
    UValue* values[kValueCount] = {};
    UNativeProgressBar* progressBar = nullptr;
    UControl* abortControl = nullptr;
    uint32 startTime = 0;
    uint32 lastShown = 0xFFFFFFFFu;
    bool* cancelFlag = nullptr;
    bool canceled = false;
    int32 styleFlags = 0;
    bool closing = false;
    bool onDesktop = false;
};

// Two levels: the steps of a job ("step", "stepprogress") and the detail of
// the current step ("info", "progress"), with one estimate for the job.
class UMultiStepProgressDialog : public UProgressDialog
{
    CM_DECLARE_CLASS_IDENTITY(UMultiStepProgressDialog, UProgressDialog)

    // A null title reads the translation of "Progress".
    explicit UMultiStepProgressDialog(const char16* title = nullptr, bool* cancelFlag = nullptr,
                                      int32 styleFlags = 0);

    void setStepProgressBar(UNativeProgressBar* bar) override;
    UNativeProgressBar* getStepProgressBar() const { return stepBar; }
    // (steps done + the share of the current one) ÷ the step count; a step
    // maximum of 0 counts as 1.
    void updateTimeEstimate() override;

private:
    UNativeProgressBar* stepBar = nullptr;
};
