#pragma once
// The auto-fade settings: which automatic fades (in, out, crossfade) the
// audio tracks get, their length and their four curves. PAutoFadeView shows
// one setting on two pages ("Fades": the fade-in and fade-out curves;
// "Crossfades": the crossfade pair) with the length, the three switches and
// "As Default" in a column beside them. PAutoFadeEditor is the modal dialog
// around it for the selected audio tracks: it edits the first track's own
// setting, or, with "Use Project Settings", the project's, which every track
// without a setting of its own follows.
//
// Settings change only with OK. Switching "Use Project Settings" back and
// forth keeps the track edits.

#include "gui/dialogs/umodaldialog.h"
#include "gui/presets/fpresetpointer.h"
#include "gui/views/uview.h"
#include "model/curves/minterpolator.h"

#include <vector>

class MAudioTrackEvent;
class MAutoFadeSetting;
class MRoot;
class PCrossFadeEditView;
class UMultiPane;
class UValue;

class PAutoFadeView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PAutoFadeView, UView)

    static constexpr int32 kAsDefaultTag = 1003;
    // Milliseconds.
    static constexpr int32 kMinLength = 1;
    static constexpr int32 kMaxLength = 500;

    // Shows the setting (not held); null shows the built-in curves with the
    // column disabled.
    explicit PAutoFadeView(MAutoFadeSetting* setting);
    // A copy holds the same fade curves through pointers of its own and
    // shows the same setting, without the original's controls (a view copy
    // has no child views): it stores its curves alone.
    PAutoFadeView(const PAutoFadeView& other);
    PAutoFadeView& operator=(const PAutoFadeView&) = delete;
    ~PAutoFadeView() override;
    CmObject* clone() const override { return new PAutoFadeView(*this); }

    // Nothing for the setting shown already.
    void loadSettings(MAutoFadeSetting* setting);
    // Into the target, or the shown setting when it is null: the three flag
    // bits (the others stay), the length and clones of the four curves.
    void storeSettings(MAutoFadeSetting* target);
    // "As Default".
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // Whole milliseconds of a length in seconds, within the box's range.
    static int32 lengthToMilliseconds(double seconds);

    MAutoFadeSetting* getShownSetting() const { return shownSetting; }
    UValue* getFadeInValue() const { return fadeInValue; }
    UValue* getFadeOutValue() const { return fadeOutValue; }
    UValue* getCrossfadeValue() const { return crossfadeValue; }
    UValue* getLengthValue() const { return lengthValue; }
    UValue* getAsDefaultValue() const { return asDefaultValue; }
    MInterpolator* getFadeInCurve() const { return fadeInCurve.get(); }
    MInterpolator* getFadeOutCurve() const { return fadeOutCurve.get(); }
    PCrossFadeEditView* getCrossfadeView() const { return crossfadeView; }
    UMultiPane* getPages() const { return pages; }
    // The right edge and the bottom of the column, for the dialog's buttons.
    int32 getColumnLeft() const { return columnLeft; }
    int32 getColumnWidth() const { return columnWidth; }

private:
    // Fade-in, fade-out, crossfade-in, crossfade-out: a clone of the
    // setting's curve, else of the curve new material starts with (the
    // stored default fade, a straight line for the crossfade).
    static MInterpolator* curveOf(MAutoFadeSetting* setting, int32 which);
    void showFlags(MAutoFadeSetting* setting);

    UMultiPane* pages = nullptr;
    UValue* fadeInValue = nullptr;
    UValue* fadeOutValue = nullptr;
    UValue* crossfadeValue = nullptr;
    UValue* lengthValue = nullptr;
    UValue* asDefaultValue = nullptr;
    FPresetPtr<MInterpolator> fadeInCurve;
    FPresetPtr<MInterpolator> fadeOutCurve;
    PCrossFadeEditView* crossfadeView = nullptr;
    MAutoFadeSetting* shownSetting = nullptr;
    int32 columnLeft = 0;
    int32 columnWidth = 0;
};

class PAutoFadeEditor : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(PAutoFadeEditor, UModalDialog)

    static constexpr int32 kOkTag = 1;
    static constexpr int32 kCancelTag = -1;
    static constexpr int32 kUseProjectTag = 1000;
    static constexpr int32 kStyle = 0x2000;
    static constexpr int32 kMaxTitleName = 60;

    // The first target is the track whose name and setting it shows; the
    // targets are held while the dialog lives. Without an audio track first
    // or without its project only the empty window is built.
    explicit PAutoFadeEditor(const std::vector<MAudioTrackEvent*>& targets);
    // Holds the same tracks again and a setting of its own for the track's
    // edits; it has none of the original's controls, so OK stores nothing.
    PAutoFadeEditor(const PAutoFadeEditor& other);
    PAutoFadeEditor& operator=(const PAutoFadeEditor&) = delete;
    ~PAutoFadeEditor() override;
    CmObject* clone() const override { return new PAutoFadeEditor(*this); }

    // The buttons and "Use Project Settings".
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // Every audio track of the project hears that its data changed.
    void refreshTracks();

    // Runs the dialog modally for the tracks; answers the modal answer (1
    // after OK). Nothing for an empty list.
    static int32 runFor(const std::vector<MAudioTrackEvent*>& tracks);
    // The name the title shows: "?" for none, "*" after it for several
    // tracks, at most kMaxTitleName characters.
    static std::u16string titleName(const char16* name, size_t trackCount);

    PAutoFadeView* getSettingsView() const { return settingsView; }
    UValue* getUseProjectValue() const { return useProjectValue; }
    MAutoFadeSetting* getTrackSetting() const { return trackSetting; }
    const std::vector<MAudioTrackEvent*>& getTargets() const { return targets; }

private:
    void switchUseProject(bool on);
    // False when the user declined the alert: the dialog stays open.
    bool confirm();
    UValue* addButton(const char16* title, int32 tag, const URect& place, int32 kind);

    PAutoFadeView* settingsView = nullptr;
    std::vector<MAudioTrackEvent*> targets;
    UValue* useProjectValue = nullptr;
    MAutoFadeSetting* trackSetting = nullptr;
    MRoot* root = nullptr;
};
