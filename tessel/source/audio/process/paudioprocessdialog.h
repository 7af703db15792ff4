#pragma once
// PAudioProcessDialog: the modal dialog around a work's editor view. It adds
// the mix controls of a process (wet and dry, tail, the two crossfades), the
// "Create New Version" check box while the edit layer offers that option, a
// Preview that plays the processed range while the dialog is open, and
// " Process " and "Cancel". It edits the work's fields directly and tells
// through the caller's result byte whether the user chose to process.
//
// The preview runs on its own thread and reads the mix through the work's
// atomics; the dialog never touches the work's buffers. The preview thread
// posts "ValueTest" to the dialog, which passes it on to the editor view on
// the GUI thread. " Process " during a preview stops it and finishes on the
// idle tick after it ended (within 5 s, else the click is dropped).

#include "gui/dialogs/umodaldialog.h"

class PAudioProcess;
class PAudioWork;
class UFrame;
class UValue;

class PAudioProcessDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(PAudioProcessDialog, UModalDialog)

    enum Tags : int32
    {
        kProcessTag = kOkTag,
        kCancelButtonTag = kCancelTag,
        kPreviewTag = 1000,
        kMoreTag = 1001,
        kWetTag = 1003,
        kDryTag = 1004,
        kTailOnTag = 1005,
        kTailTag = 1006,
        kPreFadeOnTag = 1007,
        kPreFadeTag = 1008,
        kPostFadeOnTag = 1009,
        kPostFadeTag = 1010,
        kNewVersionTag = 1011,
    };

    // The window style of the dialog.
    static constexpr int32 kProcessDialogStyle = 8192;

    // `editorView` (a view, else ignored) and `work` are not held beyond the
    // dialog's life; `result` is the caller's byte (may be null). With
    // `noPreview` the Preview button is disabled.
    PAudioProcessDialog(CmObject* editorView, PAudioWork* work, bool* result, bool noPreview,
                        const char16* title);
    PAudioProcessDialog(const PAudioProcessDialog&) = delete;
    PAudioProcessDialog& operator=(const PAudioProcessDialog&) = delete;
    // Clears the preview and processing marks, asks any run to cancel and
    // leaves the idle clients.
    ~PAudioProcessDialog() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 message) override;
    using UModalDialog::update;
    // "Idle" (the idle tick) and "ValueTest" (passed on to the editor view).
    bool notify(FMessage& message) override;
    // The editor view gets each key first.
    bool onKeyDown(const UKeyCode& key) override;
    // Not while a preview runs; else the editor view must accept "ValueTest"
    // and "CanClose".
    bool canClose() override;
    // Places the content, the mix group and the check box again, after the
    // editor view changed size.
    void layout();

    // The value behind a control tag, or null when the dialog has none.
    UValue* getControlValue(int32 tag) const;
    UFrame* getMixGroup() const { return mixGroup; }
    UView* getContentView() const { return contentView; }
    int32 getMixGroupHeight() const { return mixGroupHeight; }
    bool isExpanded() const { return expanded; }
    bool isPreviewRequested() const { return previewRequested; }
    bool isClosePending() const { return closePending; }
    bool isProcessPending() const { return processPending; }

    // The expanded state remembered for the next dialog (program-wide).
    static bool getRememberedExpanded();
    static void setRememberedExpanded(bool state);

    // The work's dialog runner: shows the dialog modally; true when the user
    // chose " Process ".
    static bool run(PAudioWork& work, CmObject* view, bool noPreview, const char16* title);
    // Makes run the works' dialog (the start-up hook).
    static void install();

private:
    PAudioProcess* mixProcess() const;
    UValue* makeValue(int32 minimum, int32 maximum, int32 initial, int32 tag);
    UControl* makeButton(const char16* text, int32 tag);
    int32 addMixRow(int32 top, int32 checkTag, bool checked, const char16* label, const char16* unit,
                    int32 valueTag, int32 maximum, int32 initial);
    void buildMixGroup();
    void setButtonText(UControl* button, const char16* text);
    void onMix(int32 tag, int32 value);
    void onCrossfade(bool pre, int32 value);
    void onPreview();
    void onCancel();
    void onProcess();
    void finishProcess();
    void toggleExpanded();
    void idleTick();
    void closeNow();
    // The editor view's answer to a message: -1 refuses.
    int32 askEditorView(const char8* name);
    void tellCanClose();
    void resizeBy(int32 height);

    UView* contentView = nullptr;
    UFrame* mixGroup = nullptr;
    int32 mixGroupHeight = 0;
    bool expanded = false;
    UView* editorView = nullptr;
    bool* result = nullptr;
    PAudioWork* work = nullptr;
    UControl* previewButton = nullptr;
    UControl* moreButton = nullptr;
    UControl* newVersionBox = nullptr;
    UValue* wetControl = nullptr;
    UValue* dryControl = nullptr;
    UValue* tailControl = nullptr;
    UValue* preFadeControl = nullptr;
    UValue* postFadeControl = nullptr;
    UValue* ownedValues[12] = {};
    int32 ownedCount = 0;
    bool previewRequested = false;
    bool closePending = false;
    bool processPending = false;
    int64 processWaitStart = 0;
    bool closing = false;
    bool idleClient = false;
};
