#pragma once
// The fade editor: a non-modal dialog around the fade edit panel for the
// fade-in or the fade-out of one audio event. It edits a copy of the fade's
// curve in the 0..100 ranges and writes it back as one undoable step on
// "Apply" or "OK" (first offering the edit to the window it belongs to, which
// may apply it to more events, with the length of the length field when
// "Apply Length" is on). It follows the model: when the event leaves
// its node, or its fade goes while no fade drag runs, it closes itself through
// a posted "Close", after the change's notices are over. There is at most one
// fade editor of each kind on the desktop.

#include "gui/presets/fpresetpointer.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/uwindowfactory.h"
#include "model/curves/minterpolator.h"

class MAudioEvent;
class MContext;
class MDataNode;
class MRelativeTimeValue;
class MRoot;
class PFadeEditView;
class UFrame;
class UValue;

class PFadeEditor : public UDialog
{
    CM_DECLARE_CLASS_IDENTITY(PFadeEditor, UDialog)

    static constexpr int32 kFadeIn = 0;
    static constexpr int32 kFadeOut = 1;
    static constexpr int32 kStyle = 0x420F2;
    // Control tags; every control targets the dialog.
    static constexpr int32 kOkTag = 1;
    static constexpr int32 kCancelTag = -1;
    static constexpr int32 kApplyTag = 1000;
    static constexpr int32 kRestoreTag = 1002;
    static constexpr int32 kDefaultTag = 1003;
    // The root state bit a fade handle drag holds while it runs.
    static constexpr uint32 kFadeDragState = 0x4;

    // A null event gives the empty window; so does a fade without a curve
    // (title only). The event must have the fade of the kind.
    PFadeEditor(MAudioEvent* event, MContext* context, int32 fadeKind);
    // Edits the same event with a curve pointer of its own (the copy hears
    // the curve and the event's node itself); the copy has none of the
    // original's controls, and stays off the desktop until it is opened.
    PFadeEditor(const PFadeEditor& other);
    ~PFadeEditor() override;
    CmObject* clone() const override { return new PFadeEditor(*this); }

    // Another event of the same kind; nothing for null or the event shown.
    void setEvent(MAudioEvent* event, MContext* context);
    // Offers "Apply Fade Curve" to the owner window; else one "Set Fade
    // Curve" step when the curve differs from the model's.
    void applyFadeCurve();

    void update(CmObject* sender, int32 message) override;
    bool notify(FMessage& message) override;

    int32 getFadeKind() const { return fadeKind; }
    MAudioEvent* getEvent() const { return event; }
    MContext* getContext() const { return context; }
    MInterpolator* getEditCurve() const { return editCurve.get(); }
    PFadeEditView* getView() const { return view; }

    // The open editor of the kind (the desktop's first), or null.
    static PFadeEditor* findOpen(int32 fadeKind);
    // The opener's rule: the open editor of the kind shows the event (or
    // none) or is retargeted to it; otherwise a new one, shown.
    // A new one is made a child window of `opener` when given, else it joins
    // the desktop.
    static PFadeEditor* open(MAudioEvent* event, MContext* context, int32 fadeKind,
                             UWindow* opener = nullptr);
    // The window an opener without a window of its own opens from: the
    // foremost window that is no dialog, pop-up or panel; null when there is
    // none.
    static UWindow* findOpenerWindow();

    MRelativeTimeValue* getLengthValue() const { return lengthValue; }
    UValue* getApplyLengthValue() const { return applyLengthValue; }
    UFrame* getFrame() const { return frame; }

private:
    void takeEvent(MAudioEvent* newEvent, MContext* newContext);
    void leaveEvent();
    void loadCurve();
    void updateTitle();
    // The clip region under the fade, for the clip view.
    void updateLengths();
    bool eventIsInNode() const;
    double fadeLength() const;

    FPresetPtr<MInterpolator> editCurve;
    int32 fadeKind;
    MAudioEvent* event = nullptr;
    PFadeEditView* view = nullptr;
    MContext* context = nullptr;
    MInterpolator* originalCurve = nullptr;
    MDataNode* node = nullptr;
    MRoot* root = nullptr;
    MRelativeTimeValue* lengthValue = nullptr;
    UValue* applyLengthValue = nullptr;
    UFrame* frame = nullptr;
};

// "PFadeEditor" of the window manager: the audio edit methods open fade
// editors through it with an MFadeEditorTarget as the context.
class PFadeEditorFactory : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(PFadeEditorFactory, UWindowFactory)

    // The one factory, registered on first use (start-up asks for it).
    static PFadeEditorFactory& instance();

    const char8* getID() override { return "PFadeEditor"; }
    bool ownsWindow(UWindow* window) override;
    bool ownsWindowForContext(UWindow* window, CmObject* context) override;
    UWindow* createWindow(CmObject* context) override;
    // The window of `open` is shown already.
    UWindow* openWindow(FAttributes* state, CmObject* context) override;
};
