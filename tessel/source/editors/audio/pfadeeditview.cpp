/*
 * Builds the panel that shapes a fade curve over its audio and carries out its clicks. A click
 * arrives as an update from the control's UValue, whose tag decides between refilling the curve's
 * points in place and swapping the curve for an object of another class. Either change comes back
 * through the preset pointers, so the kind buttons follow and the clip view redraws. The curve
 * editor's underlay calls the clip view, which keeps the unscaled peaks and multiplies them by the
 * curve at each drawing. The default button and the length field are placed against the preset
 * view, so they need a panel built with it.
 */
#include "editors/audio/pfadeeditview.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "base/strings/utranslator.h"
#include "editors/audio/paudioviewtexts.h"
#include "gui/controls/uiconswitch.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uradiogroup.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "model/curves/minterpolator.h"
#include "model/curves/mspline.h"
#include "transportdevices/ttimecontrol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using Veltraxon::Rect;

namespace
{

// These are references, so the texts stay with AudioViewTexts; getText() is called when a control
// is built.
const UTranslatedString& fadeViewCurveKind = AudioViewTexts::curveKind;
const UTranslatedString& fadeViewSpline = AudioViewTexts::curveSpline;
const UTranslatedString& fadeViewDamped = AudioViewTexts::curveDampedSpline;
const UTranslatedString& fadeViewLinear = AudioViewTexts::curveLinear;
const UTranslatedString& fadeViewRestore = AudioViewTexts::curveRestore;
const UTranslatedString& fadeViewAsDefault = AudioViewTexts::curveAsDefault;
const UTranslatedString& fadeViewApplyLength = AudioViewTexts::curveApplyLength;

// The preset column: a gap, then the preset view.
constexpr int32 kPresetColumnGap = 10;

// Icon button styles: on/off for the kinds, push for the presets.
constexpr int32 kOnOffStyle = 0x102;
constexpr int32 kPushStyle = 4;
// Room for a button when the skin lacks "bmPushButton".
constexpr int32 kFallbackButtonSize = 20;

// The order of the table below is the order of kSpline, kDampedSpline and kLinear: the radio
// group's value is read as a curve kind, so moving an entry would make a button select another
// class.
struct KindButton
{
    const char* bitmap;
    const UTranslatedString& toolTip;
};
const KindButton kKindButtons[] = {{"bmCurveTypeSpline", fadeViewSpline},
                                   {"bmCurveTypeDamped", fadeViewDamped},
                                   {"bmCurveTypeLinear", fadeViewLinear}};

struct PresetPoint
{
    double x, y;
};
struct Preset
{
    // Says how many of the five slots are used. The unused ones are zero, and applyPreset must
    // stop at the count or it would add stray points at 0, 0.
    int32 count;
    PresetPoint points[5];
};

// The inner points of the stock shapes, between the fixed end points.
constexpr Preset kFadeInShapes[PFadeEditView::kPresetCount] = {
    {4, {{6.5, 35}, {16.5, 63}, {39.5, 86}, {69.5, 95}}},
    {3, {{10.5, 33}, {30.5, 66}, {67.5, 90}}},
    {3, {{25, 38.268343236}, {50, 70.7106767811}, {75, 92.387953251}}},
    {1, {{50, 50}}},
    {5, {{12.5, 3.8060233}, {25, 14.6446609}, {50, 50}, {75, 85.35533905}, {87.5, 96.1939766}}},
    {3, {{25, 7.61204674}, {50, 29.2893218}, {75, 61.7316567}}},
    {3, {{34.5, 9}, {67.5, 30}, {90, 67.5}}},
    {4, {{35, 5}, {63, 17}, {84.5, 40}, {94.5, 70}}},
};
// Six of the eight shapes are the fade-in ones turned upside down, y becoming 100 - y: 6.5, 35 is
// 6.5, 65 here. The shapes at index 1 and 7 have inner points of their own, so this table can't be
// computed from the other.
constexpr Preset kFadeOutShapes[PFadeEditView::kPresetCount] = {
    {4, {{6.5, 65}, {16.5, 37}, {39.5, 14}, {69.5, 5}}},
    {3, {{12.5, 64}, {31.5, 32}, {63.5, 10}}},
    {3, {{25, 61.7316567}, {50, 29.2893218}, {75, 7.61204674}}},
    {1, {{50, 50}}},
    {5, {{12.5, 96.1939766}, {25, 85.35533905}, {50, 50}, {75, 14.6446609}, {87.5, 3.8060233}}},
    {3, {{25, 92.387953251}, {50, 70.7106767811}, {75, 38.268343236}}},
    {3, {{34.5, 91}, {67.5, 70}, {90, 32.5}}},
    {4, {{37, 93}, {64, 83}, {85, 61}, {94.5, 30}}},
};

// Can still be null when there is neither an application scheme nor a default one; callers check
// for it and use a margin of 0 or add nothing.
UScheme* panelScheme()
{
    UScheme* scheme = UScheme::getApplicationScheme();
    return scheme ? scheme : UScheme::getDefault();
}

// Null without a skin description. Callers that need a size then use kFallbackButtonSize.
UBitmap* skinBitmap(const char* name)
{
    UIDescription* description = UIWizard::instance()->peekDescription();
    return description ? description->getBitmap(name, true) : nullptr;
}

// An icon button on a plain value of its own, targeting `target` with `tag`.
UIconSwitch* makeIconButton(const Rect& frame, const char* icon, int32 style, CmObject* target, int32 tag)
{
    // The style alone picks the background, so a new push style has to be added here or its
    // buttons get the on/off bitmap.
    const bool push = style == 0 || style == kPushStyle;
    auto* value = new UValue;
    if (target) value->setController(target, tag, false);
    auto* button = new UIconSwitch(frame, skinBitmap(push ? "bmPushButton" : "bmOnOffButton"),
                                   skinBitmap(icon), style, value);
    // Drops the reference from creation, leaving the value to the button that was built on it.
    value->releaseRef();
    return button;
}

} // namespace

// The caller owns the reference and must release it. Any number other than the two spline kinds
// gives a linear curve, so an out-of-range kind never yields null.
MInterpolator* PFadeEditView::newCurveOfKind(int32 kind)
{
    switch (kind)
    {
    case kSpline:
        return new MFramedSpline;
    case kDampedSpline:
        return new MConstrainedSpline;
    default:
        return new MLinearInterpolator;
    }
}

// ---------------------------------------------------------------------------
// PFadeEditView

PFadeEditView::PFadeEditView(PAudioClip* clip, MInterpolator* edited, bool isFadeIn, bool withPresetView)
    : UView(Rect(0, 0, 0, 0)), presetKind(isFadeIn ? kFadeInPresets : kFadeOutPresets)
{
    // Without a scheme both measures are 0 and the panel is still built, only tighter.
    UScheme* scheme = panelScheme();
    const int32 m = scheme ? scheme->getMetric(0) : 0;
    const int32 h = scheme ? scheme->getMetric(3) + 2 * scheme->getMetric(1) + m : 0;
    UBitmap* push = skinBitmap("bmPushButton");
    const int32 b = push ? push->getWidth() : kFallbackButtonSize;

    // With 20 pixel buttons the preset row ends at m + h + 87 and the panel at h + 2 * m + 88,
    // which leaves a bottom margin of m + 1. The offsets 10, 34 and 37 used further down belong to
    // this sum and have to change together with the 68.
    setFrameRect(
        Rect(0, 0, (withPresetView ? kPresetColumnWidth : 0) + kCurveWidth + 2 * m, h + 2 * m + 68 + b),
        false);
    curve.set(edited, this);

    // The group's value is the one that talks to the panel. The three buttons get no target and
    // tag 0, which update() ignores, so one click is not handled twice.
    auto* kindValue = new UIntValue(kSpline, kLinear);
    kindValue->setController(this, kCurveKindTag, false);
    curveKindGroup = new URadioGroup(Rect(m, m, m + 3 * b, m + b), nullptr, kindValue, 0);
    kindValue->releaseRef();
    for (int32 i = 0; i < 3; ++i)
    {
        UIconSwitch* button =
            makeIconButton(Rect(i * b, 0, (i + 1) * b, b), kKindButtons[i].bitmap, kOnOffStyle, nullptr, 0);
        button->setToolTip(kKindButtons[i].toolTip.getText());
        curveKindGroup->addView(button);
    }
    curveKindGroup->sizeToFit(0, 0);
    curveKindGroup->setAttachment(kAttachTop);
    addView(curveKindGroup);
    // Should this setting come back through update(), setCurveKind finds the curve's class already
    // right and changes nothing.
    curveKindGroup->getValue()->setValue(kindOf(edited));

    addView(new ULabel(URect(2 * m + 3 * b, m, 2 * m + 3 * b + 150, m + b), fadeViewCurveKind.getText()));

    const int32 editorTop = m + b + 10;
    curveEditor =
        new PFadeCurveEditor(Rect(m, editorTop, m + kCurveWidth, editorTop + h + 34), clip, edited, 1);
    curveEditor->setAttachment(kAttachLeft | kAttachTop | kAttachBottom);
    addView(curveEditor);

    // The running x is a float so that the row ends at the column's edge
    // whatever the button size; only the rectangles are whole pixels.
    const int32 presetTop = editorTop + h + 37;
    // Spreads the space left by eight buttons over the seven gaps. With b = 20 the step is 20 +
    // 140 / 7 = 40, so the last button starts at m + 280 and ends at m + 300, the column's right
    // edge.
    const double stepX = b + (kCurveWidth - 8.0 * b) / 7.0;
    const char* stem = isFadeIn ? "bmFadeInPreset" : "bmFadeOutPreset";
    for (int32 i = 0; i < kPresetCount; ++i)
    {
        char icon[32];
        // Bitmap names count from 1 while tags and table indexes count from 0: "bmFadeInPreset1"
        // goes with tag 1000 and shape 0.
        std::snprintf(icon, sizeof(icon), "%s%d", stem, i + 1);
        const int32 left = static_cast<int32>(m + i * stepX);
        UIconSwitch* button = makeIconButton(Rect(left, presetTop, left + b, presetTop + b), icon, kPushStyle,
                                             this, kFirstPresetTag + i);
        button->setAttachment(kAttachLeft | kAttachBottom);
        presetButtons[i] = button;
        addView(button);
    }

    // Stored curves of the kind: choosing one puts a copy in the curve's
    // place for every pointer that names it, as a kind change does.
    if (withPresetView)
    {
        // Only the position is given here. addDefaultButton and addLengthField read the column's
        // edges back from the view's frame later.
        presetView = new UPresetView(URect(m + kCurveWidth + kPresetColumnGap, editorTop, 0, 0), curve.get(),
                                     isFadeIn ? "FadeInPreset" : "FadeOutPreset", false);
        addView(presetView);
    }
}

// Only the curve and the preset kind carry over. The control pointers stay null, which is why the
// methods below test them before use.
PFadeEditView::PFadeEditView(const PFadeEditView& other) : UView(other), presetKind(other.presetKind)
{
    curve.set(other.curve.get(), this);
}

// The work is done in the body because the child views are still there; the UView destructor runs
// afterwards. In a copy the pointers are null and the steps are skipped.
PFadeEditView::~PFadeEditView()
{
    // Buttons may outlive the panel in a copy of their value: none may tell a
    // panel that is gone.
    for (UView* button : presetButtons)
        if (button && button->isA("UControl"))
            if (UValue* value = static_cast<UControl*>(button)->getValue())
                value->setController(nullptr, 0, false);
    if (curveKindGroup)
        if (UValue* value = curveKindGroup->getValue()) value->setController(nullptr, 0, false);
    if (defaultValue)
    {
        // The panel keeps its own reference to this value besides the button's, so it has to cut
        // the target and release it here.
        defaultValue->setController(nullptr, 0, false);
        defaultValue->releaseRef();
        defaultValue = nullptr;
    }
    curve.set(nullptr, nullptr);
}

// The target should not be the panel itself: its update() reads tags 1000 to 1007 as presets, and
// the fade dialog's restore tag 1002 would apply shape 2. The button is placed so that its right
// edge meets the curve column's.
void PFadeEditView::addRestoreButton(CmObject* target, int32 tag)
{
    UScheme* scheme = panelScheme();
    const int32 m = scheme ? scheme->getMetric(0) : 0;
    UBitmap* push = skinBitmap("bmPushButton");
    const int32 b = push ? push->getWidth() : kFallbackButtonSize;
    UIconSwitch* button = makeIconButton(Rect(m + kCurveWidth - b, m, m + kCurveWidth, m + b),
                                         "bmRestoreFade", kPushStyle, target, tag);
    button->setToolTip(fadeViewRestore.getText());
    addView(button);
}

void PFadeEditView::addDefaultButton(CmObject* target, int32 tag)
{
    // A second call does nothing, so the target and tag of the first one stay.
    if (!presetView || defaultButton) return;
    UScheme* scheme = panelScheme();
    if (!scheme) return;
    const int32 m = scheme->getMetric(0);
    const URect& column = presetView->getFrameRect();
    const int32 top = curveEditor->getFrameRect().bottom + m;
    defaultValue = new UValue;
    if (target) defaultValue->setController(target, tag, false);
    defaultButton = scheme->createControl(UScheme::kTextButton,
                                          URect(column.left, top, column.right, top + scheme->getMetric(1)),
                                          fadeViewAsDefault.getText(), 0, defaultValue);
    if (defaultButton) addView(defaultButton);
}

void PFadeEditView::addLengthField(TTimeValueBase* lengthValue, UValue* applyLengthValue)
{
    // Both values remain the caller's. A second call is ignored once the length control exists,
    // even if it brings a check box value the first call lacked.
    if (!presetView || !lengthValue || lengthControl) return;
    UScheme* scheme = panelScheme();
    if (!scheme) return;
    const int32 m = scheme->getMetric(0);
    const int32 fieldHeight = scheme->getMetric(3);
    const int32 boxHeight = scheme->getMetric(9) - 2;
    const URect& column = presetView->getFrameRect();
    // Alone the field stands at the margin; with the check box the pair
    // ends where the preset view begins.
    const int32 top = applyLengthValue ? std::max(0, column.top - fieldHeight - boxHeight) : m;
    auto* control = new TTimeControl(Rect(column.left, top, column.right, top + fieldHeight),
                                     TTimeControl::kInset, lengthValue, nullptr, -1);
    lengthControl = control;
    addView(control);
    if (!applyLengthValue) return;
    const int32 boxTop = top + fieldHeight;
    // With the preset view at 40, a field of 18 and a box of 14, top is 8, the field covers 8 to
    // 26 and the box 26 to 40.
    applyLengthBox = scheme->createControl(UScheme::kCheckBox,
                                           URect(column.left, boxTop, column.right, boxTop + boxHeight),
                                           fadeViewApplyLength.getText(), 0, applyLengthValue);
    if (applyLengthBox) addView(applyLengthBox);
}

UView* PFadeEditView::getPresetButton(int32 index) const
{
    return index >= 0 && index < kPresetCount ? presetButtons[index] : nullptr;
}

// Compares exact names and not isA(), so a class derived from one of the splines counts as linear.
// A null curve does too.
int32 PFadeEditView::kindOf(const MInterpolator* shown)
{
    if (!shown) return kLinear;
    const char* name = shown->className();
    if (std::strcmp(name, "MFramedSpline") == 0) return kSpline;
    if (std::strcmp(name, "MConstrainedSpline") == 0) return kDampedSpline;
    return kLinear;
}

// Hears two kinds of sender: the held curve, and the values of the panel's own controls. The curve
// is tested first because it is no UValue and has no tag.
void PFadeEditView::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    if (sender == curve.get())
    {
        // Keeps the buttons in step when the curve is replaced from elsewhere, such as by a stored
        // preset. The group is null in a copy and while the constructor has not made it yet.
        if (curveKindGroup) curveKindGroup->getValue()->setValue(kindOf(curve.get()));
        return;
    }
    if (!sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    const int32 tag = value->getTag();
    // Tag 1003 gives index 3, the straight line.
    if (tag >= kFirstPresetTag && tag < kFirstPresetTag + kPresetCount)
    {
        // A push button tells its press and its release; only the press acts.
        if (value->getValue() != 0) applyPreset(curve.get(), presetKind, tag - kFirstPresetTag);
    }
    else if (tag == kCurveKindTag)
        setCurveKind(value->getValue());
    (void)message;
}

// Swaps the curve for a new object, since the kind is its class and can't be changed in place.
// Callers must fetch the curve again afterwards; a plain pointer to the former one may no longer
// be valid.
void PFadeEditView::setCurveKind(int32 kind)
{
    MInterpolator* old = curve.get();
    if (!old) return;
    MInterpolator* fresh = PFadeEditView::newCurveOfKind(kind);
    // Ends the circle in which a replaced curve sets the kind buttons and these ask for the same
    // kind again. The unused new curve has to be released.
    if (std::strcmp(fresh->className(), old->className()) == 0)
    {
        fresh->releaseRef();
        return;
    }
    // The range first: with no points yet it is only set, never remapped.
    fresh->setRange(old->getXMin(), old->getXMax(), old->getYMin(), old->getYMax());
    // The points are copied after the range so that they keep their coordinates: a point at 50, 70
    // stays at 50, 70. recalculate() then has to run before anyone evaluates the new curve.
    fresh->copyPoints(old);
    fresh->recalculate();
    // Every pointer naming the old curve (editor, clip view, this) now names
    // the new one; this panel hears it through its update.
    curve.replaceObject(fresh, nullptr);
    fresh->releaseRef();
}

// Changes the points in place and keeps the object and its class, so the same shape is smooth on a
// spline and has straight segments on a linear curve. Bad arguments are refused before the curve
// is touched. Fade-in shape 3 gives 0, 0, then 50, 50, then 100, 100.
bool PFadeEditView::applyPreset(MInterpolator* target, int32 kind, int32 index)
{
    if (!target || (kind != kFadeInPresets && kind != kFadeOutPresets) || index < 0 || index >= kPresetCount)
        return false;
    const bool fadeIn = kind == kFadeInPresets;
    const Preset& preset = (fadeIn ? kFadeInShapes : kFadeOutShapes)[index];
    target->removeAllPoints();
    // Without points the range is set, not remapped.
    target->setRange(0.0, 100.0, 0.0, 100.0);
    target->addPoint(MPoint(0.0, fadeIn ? 0.0 : 100.0));
    for (int32 i = 0; i < preset.count; ++i)
        target->addPoint(MPoint(preset.points[i].x, preset.points[i].y));
    target->addPoint(MPoint(100.0, fadeIn ? 100.0 : 0.0));
    // Called once after the last point, since the curve is only complete with both ends in place.
    target->recalculate();
    return true;
}

void PFadeEditView::setMinimumPoints(int16 count)
{
    if (curveEditor) curveEditor->setMinimumPoints(count);
}

void PFadeEditView::setShowDry(bool on)
{
    PClipInterpolatorView* clipView = curveEditor ? curveEditor->getClipView() : nullptr;
    if (!clipView || clipView->getShowDry() == on) return;
    clipView->setShowDry(on);
    clipView->invalidate();
}

// Nothing cached needs clearing here: drawWaveform compares the start and length with those of its
// peaks and fetches new ones when they differ.
void PFadeEditView::setClipStart(int64 samples)
{
    if (PClipInterpolatorView* clipView = curveEditor ? curveEditor->getClipView() : nullptr)
        clipView->setStart(samples);
}

void PFadeEditView::setClipLength(int64 samples)
{
    if (PClipInterpolatorView* clipView = curveEditor ? curveEditor->getClipView() : nullptr)
        clipView->setLength(samples);
}

// ---------------------------------------------------------------------------
// PFadeCurveEditor

PFadeCurveEditor::PFadeCurveEditor(const Rect& frame, PAudioClip* clip, MInterpolator* edited, int32 editMode)
    : MCurveEditor(frame, edited, 7, 1)
{
    setCurveFlags(getCurveFlags() | kClickAdds);
    // A fade needs its start and its end, so editing must not go below two points.
    // setMinimumPoints of the panel can set another limit later.
    setMinimumPoints(2);
    setEndPointMode(static_cast<uint16>(editMode));
    // The inner area: one pixel in at the sides and the bottom.
    const int32 width = frame.right - frame.left;
    const int32 height = frame.bottom - frame.top;
    // For a frame 300 wide the view runs from 1 to 299 and has 298 columns. It gets the same curve
    // as the editor but holds it through its own pointer.
    clipView = new PClipInterpolatorView(Rect(1, 0, width - 1, height - 1), nullptr, clip, edited);
    clipView->setAttachment(kAttachAll);
    addView(clipView);
}

void PFadeCurveEditor::drawUnderlay(UDrawDevice& port)
{
    if (!clipView) return;
    // Columns of the clip view from its left edge; rows 1 to its height - 1.
    const URect& inner = clipView->getFrameRect();
    // One row is left out at the top and one at the bottom, so a height of 2 or less leaves
    // nothing to draw in.
    if (inner.getWidth() <= 0 || inner.getHeight() <= 2) return;
    // The right edge is passed as a column that is still drawn: with a view from 1 to 299 the
    // rectangle runs from 1 to 298, and less the offset 1 that is columns 0 to 297, all 298 of
    // them.
    clipView->drawWaveform(port, Rect(inner.left, inner.top + 1, inner.right - 1, inner.bottom - 1),
                           inner.left);
}

// ---------------------------------------------------------------------------
// PClipInterpolatorView

PClipInterpolatorView::PClipInterpolatorView(const Rect& frame, UView* parent, PAudioClip* clip,
                                             MInterpolator* scaling)
    : PAudioClipViewer(frame, parent, clip), curve(scaling, this)
{
}

// A curve change asks only for a redraw. The unscaled peaks don't depend on the curve and are
// kept, so dragging a point doesn't fetch them again.
void PClipInterpolatorView::update(CmObject* subject, int32 code)
{
    if (subject && subject == curve.get())
    {
        invalidate();
        return;
    }
    // The base drops its peaks on an image change; ours go with them.
    if (subject && subject == getClip()) dryColumns = 0;
    PAudioClipViewer::update(subject, code);
}

bool PClipInterpolatorView::draw(const Rect& update)
{
    // Passes over PAudioClipViewer's drawing on purpose: this view lies above the curve, and a
    // waveform drawn here would cover it.
    return UView::draw(update);
}

bool PClipInterpolatorView::onSize(const Rect& oldContent)
{
    // The peaks hold one column per pixel of width, and drawWaveform compares only start and
    // length, so a new width has to be noticed here.
    dryColumns = 0;
    return PAudioClipViewer::onSize(oldContent);
}

// Fetches the peaks of the shown range, squeezed or stretched to one column per pixel. dryColumns
// is above 0 only after success; on failure it stays 0 and the next drawing tries again.
bool PClipInterpolatorView::fillDryPeaks()
{
    PAudioImage* image = getClip() ? getClip()->getImage() : nullptr;
    const int32 width = getWidth();
    if (!image || width <= 0 || getLength() <= 0 || !image->isReady()) return false;
    // The image gives the size in bytes and the buffer counts floats. For two channels a column
    // takes 16 bytes, so 298 columns need 4768 bytes or 1192 floats.
    dryPeaks.assign(static_cast<std::size_t>(image->bytesForPixels(width)) / sizeof(float), 0.0f);
    if (dryPeaks.empty() || !image->getPeaksScaled(dryPeaks.data(), getStart(), width, getLength(), width))
    {
        dryPeaks.clear();
        dryColumns = 0;
        return false;
    }
    dryColumns = width;
    return true;
}

void PClipInterpolatorView::drawWaveform(UDrawDevice& device, const Rect& rect, int32 offset)
{
    PAudioImage* image = getClip() ? getClip()->getImage() : nullptr;
    if (!image || !curve.get()) return;
    // Any range, size or image change since the last drawing asks again.
    if (getStart() != dryStart || getLength() != dryLength) dryColumns = 0;
    if (dryColumns == 0 && !fillDryPeaks()) return;
    // Noted only once the peaks are there, so these two always describe the buffer's contents.
    dryStart = getStart();
    dryLength = getLength();
    if (showDry)
    {
        // The buffer's first column is `offset`'s; the drawing counts its
        // columns from the rectangle's left edge.
        device.setPenColor(5);
        image->drawPeakBufferWithPen(device, rect, dryPeaks.data(), rect.left - offset, 1.0, 0);
    }

    // The curve over the columns, its gain 0..1.
    auto* scale = static_cast<MInterpolator*>(curve->clone());
    const double xMin = scale->getXMin();
    const double yMin = scale->getYMin();
    // Works on the clone, so the edited curve keeps its 0..100 ranges and its users hear nothing.
    // With points present the range is remapped: over 298 columns the point 50, 50 moves to 149,
    // 0.5, and column 149 gets gain 0.5.
    scale->setRange(xMin, xMin + dryColumns, yMin, yMin + 1.0);
    scale->recalculate();
    // Each channel has a pair of floats per column, so 16 bytes per pixel mean two channels.
    const int32 channels = image->bytesPerPixel() / static_cast<int32>(2 * sizeof(float));
    scaledPeaks.clear();
    // Runs up to and including the right edge, as the rectangle's last column is drawn too.
    // Columns outside the peaks still push zeros, otherwise the later ones would slide to the
    // left.
    for (int32 x = rect.left - offset; x <= rect.right - offset; ++x)
    {
        const bool inside = x >= 0 && x < dryColumns;
        // Taking yMin off again makes the gain start at 0 for a curve whose lower bound is not 0.
        // A peak of 0.8 at gain 0.5 becomes 0.4; in stereo, column 3's second channel starts at
        // index (3 * 2 + 1) * 2 = 14.
        const double gain = inside ? scale->calculate(xMin + x) - yMin : 0.0;
        for (int32 c = 0; c < channels; ++c)
            for (int32 k = 0; k < 2; ++k)
                scaledPeaks.push_back(
                    inside ? static_cast<float>(
                                 dryPeaks[static_cast<std::size_t>((x * channels + c) * 2 + k)] * gain)
                           : 0.0f);
    }
    scale->releaseRef();
    device.setPenColor(9);
    // The first column is 0 here, unlike in the dry drawing, because scaledPeaks was filled from
    // the rectangle's left edge on.
    image->drawPeakBufferWithPen(device, rect, scaledPeaks.data(), 0, 1.0, 0);
}
