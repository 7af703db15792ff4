#pragma once
// The panel that edits one fade curve: three curve-kind buttons, a curve
// editor over the audio the fade covers and eight preset buttons that replace
// the curve by a stock shape. Curves are edited in the ranges x 0..100 (the
// position in the fade, in percent) and y 0..100 (the gain in percent). The
// edited curve is a shared preset object: the panel, the curve editor and the
// clip view each name it through their own preset pointer, so a curve of
// another kind put in its place reaches all three at once.

#include "audio/events/paudioclipviewer.h"
#include "gui/presets/fpresetpointer.h"
#include "gui/views/uview.h"
#include "model/curves/mcurveview.h"
#include "model/curves/minterpolator.h"

#include <vector>

class PAudioClip;
class PClipInterpolatorView;
class PFadeCurveEditor;
class TTimeValueBase;
class UPresetView;
class UValue;
class UBitmap;
class URadioGroup;

class PFadeEditView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PFadeEditView, UView)

    // Tags of the panel's own controls (the view is their target).
    static constexpr int32 kCurveKindTag = 100;
    static constexpr int32 kFirstPresetTag = 1000;
    static constexpr int32 kPresetCount = 8;
    // Curve kinds.
    static constexpr int32 kSpline = 0;
    static constexpr int32 kDampedSpline = 1;
    static constexpr int32 kLinear = 2;
    // A new empty curve of the kind (kSpline, kDampedSpline, else linear).
    static MInterpolator* newCurveOfKind(int32 kind);
    // Preset kinds.
    static constexpr int32 kFadeOutPresets = 0;
    static constexpr int32 kFadeInPresets = 1;
    // The curve column's width.
    static constexpr int32 kCurveWidth = 300;
    static constexpr int32 kPresetColumnWidth = 110;

    // `clip` may be null (the curve alone); the curve is held, not taken.
    PFadeEditView(PAudioClip* clip, MInterpolator* curve, bool isFadeIn, bool withPresetView);
    // A copy holds the same curve through a pointer of its own, without the
    // original's controls (a view copy has no child views).
    PFadeEditView(const PFadeEditView& other);
    PFadeEditView& operator=(const PFadeEditView&) = delete;
    ~PFadeEditView() override;
    CmObject* clone() const override { return new PFadeEditView(*this); }

    void update(CmObject* sender, int32 message) override;

    void setMinimumPoints(int16 count);
    void setShowDry(bool on);
    void setClipStart(int64 samples);
    void setClipLength(int64 samples);

    // A push icon button "bmRestoreFade" at the top right of the curve
    // column, targeting `target` with `tag`.
    void addRestoreButton(CmObject* target, int32 tag);
    // Dialog extras in the preset column; nothing without the preset view.
    // "As Default" below the preset view, targeting `target` with `tag`.
    void addDefaultButton(CmObject* target, int32 tag);
    // The length field at the top of the column, the "Apply Length" check box
    // on `applyLengthValue` (when given) below it. Neither value is taken.
    void addLengthField(TTimeValueBase* lengthValue, UValue* applyLengthValue);

    // The kind a curve's class stands for: exact class names, anything else
    // linear.
    static int32 kindOf(const MInterpolator* curve);
    // Replaces the held curve by one of the kind's class with the same points
    // and ranges; nothing when it has that class already.
    void setCurveKind(int32 kind);
    // Replaces the curve's points by a stock shape (index 0..7) and its
    // ranges by 0..100; false (nothing done) for another preset kind or index.
    static bool applyPreset(MInterpolator* curve, int32 presetKind, int32 index);

    MInterpolator* getCurve() const { return curve.get(); }
    int32 getPresetKind() const { return presetKind; }
    URadioGroup* getCurveKindGroup() const { return curveKindGroup; }
    PFadeCurveEditor* getCurveEditor() const { return curveEditor; }
    // The preset button of index 0..7, or null.
    UView* getPresetButton(int32 index) const;
    // The stored curves of the kind ("FadeInPreset" / "FadeOutPreset"),
    // with the preset view only.
    UPresetView* getPresetView() const { return presetView; }
    UView* getDefaultButton() const { return defaultButton; }
    UView* getLengthControl() const { return lengthControl; }
    UView* getApplyLengthBox() const { return applyLengthBox; }

private:
    URadioGroup* curveKindGroup = nullptr;
    int32 presetKind;
    PFadeCurveEditor* curveEditor = nullptr;
    FPresetPtr<MInterpolator> curve;
    UView* presetButtons[kPresetCount] = {};
    UPresetView* presetView = nullptr;
    UView* defaultButton = nullptr;
    UView* lengthControl = nullptr;
    UView* applyLengthBox = nullptr;
    UValue* defaultValue = nullptr;
};

// The curve editor of a fade, with the audio under the fade drawn behind the
// curve.
class PFadeCurveEditor : public MCurveEditor
{
    CM_DECLARE_CLASS_IDENTITY(PFadeCurveEditor, MCurveEditor)

    // Lets a click add points, keeps at least two.
    PFadeCurveEditor(const Veltraxon::Rect& frame, PAudioClip* clip, MInterpolator* curve, int32 editMode);
    // Without the original's clip view (a view copy has no child views).
    PFadeCurveEditor(const PFadeCurveEditor& other) : MCurveEditor(other) {}
    CmObject* clone() const override { return new PFadeCurveEditor(*this); }

    PClipInterpolatorView* getClipView() const { return clipView; }

    // The clip view's audio, between the background and the curve, so that
    // the curve and its points stay on top.
    void drawUnderlay(UDrawDevice& port) override;

private:
    PClipInterpolatorView* clipView = nullptr;
};

// The audio of a clip range, each column scaled by the fade curve at that
// column; the unscaled waveform behind it on request.
class PClipInterpolatorView : public PAudioClipViewer
{
    CM_DECLARE_CLASS_IDENTITY(PClipInterpolatorView, PAudioClipViewer)

    PClipInterpolatorView(const Veltraxon::Rect& frame, UView* parent, PAudioClip* clip,
                          MInterpolator* curve);
    // Same clip, range, curve (a pointer of its own) and dry switch; the
    // peaks are drawn again.
    PClipInterpolatorView(const PClipInterpolatorView& other)
        : PAudioClipViewer(other), showDry(other.showDry), curve(other.curve.get(), this)
    {
    }
    CmObject* clone() const override { return new PClipInterpolatorView(*this); }

    bool getShowDry() const { return showDry; }
    void setShowDry(bool on) { showDry = on; }
    MInterpolator* getCurve() const { return curve.get(); }

    // The curve changed or was replaced: redraw.
    void update(CmObject* subject, int32 code) override;
    // The curve editor draws the audio under its curve; the view itself only
    // marks the area.
    bool draw(const Veltraxon::Rect& update) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    // The dry waveform (pen 5) on request, then the peaks of the columns of
    // `rect` (less `offset`) times the curve at each column (pen 9). Nothing
    // without a clip or before its image is ready.
    void drawWaveform(UDrawDevice& device, const Veltraxon::Rect& rect, int32 offset) override;

    // The scaled peaks of the last drawing: per column, a pair per channel.
    const std::vector<float>& getScaledPeaks() const { return scaledPeaks; }

private:
    bool fillDryPeaks();

    bool showDry = false;
    FPresetPtr<MInterpolator> curve;
    std::vector<float> scaledPeaks;
    // The unscaled peaks of the shown range, one column per pixel.
    std::vector<float> dryPeaks;
    int32 dryColumns = 0;
    int64 dryStart = -1;
    int64 dryLength = -1;
};
