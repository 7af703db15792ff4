/*
 * Edits the two fade curves of one PCurveLink and draws their combined level. Work enters through
 * PCrossFadeEditView::update() from two kinds of sender. A control's value is told apart by its
 * tag and changes a curve or a tie; the link itself reports that a curve has changed, and the view
 * then carries the edit to the other curve, brings the kind groups in line and checks whether the
 * equal-power tie still holds. A carried edit changes the link again, so both mirror methods stop
 * when the target already matches. PFadeMixView watches the same link through its own pointer and
 * repaints by itself.
 */
#include "editors/audio/pcrossfadeeditview.h"

#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/audio/pfadeeditview.h"
#include "gui/controls/uiconswitch.h"
#include "gui/controls/uradiogroup.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upolygon.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "model/curves/mcurveview.h"
#include "model/curves/minterpolator.h"
#include "model/curves/mspline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using Veltraxon::Rect;

namespace
{

// References, not copies: the kind table below and the constructor's box table bind to the same
// string objects and read the text with getText() while the controls are built.
const UTranslatedString& crossFadeViewEqualGain = AudioViewTexts::equalGain;
const UTranslatedString& crossFadeViewEqualPower = AudioViewTexts::equalPower;
const UTranslatedString& crossFadeViewSpline = AudioViewTexts::fadeSpline;
const UTranslatedString& crossFadeViewDamped = AudioViewTexts::fadeDampedSpline;
const UTranslatedString& crossFadeViewLinear = AudioViewTexts::fadeLinear;

constexpr int32 kPairOnOffStyle = 0x102;
// Also decides the background in pairMakeIconButton: this style gets the push bitmap, any other
// style the on/off bitmap.
constexpr int32 kPairPushStyle = 4;
constexpr int32 kPairFallbackButtonSize = 20;
// The curve strips' width without the button column.
constexpr int32 kPairStripBaseWidth = 250;
// Differences below this are rounding, not an edit.
constexpr double kPairSamePoint = 1e-9;

struct PairKindButton
{
    const char* bitmap;
    const UTranslatedString& toolTip;
};
// The rows stand in the order spline, damped spline, linear, which is also the order in which the
// buttons enter the kind group. Reordering them would put an icon and tooltip on another kind's
// button.
const PairKindButton kPairKindButtons[] = {{"bmCurveTypeSpline", crossFadeViewSpline},
                                           {"bmCurveTypeDamped", crossFadeViewDamped},
                                           {"bmCurveTypeLinear", crossFadeViewLinear}};

// Crossing positions of the equal-power stock buttons, as fractions of the
// fade; the fade-out row reads the table from the other end.
const double kPairPowerPositions[] = {0.0625, 0.25, 0.5, 0.70710678118654752, 0.8, 0.9, 0.95};
// Must equal the table's length, because applyPowerPreset bounds its index with it. There are
// eight buttons a row and seven positions, so the first fade-out button and the last fade-in
// button have none.
constexpr int32 kPairPowerPositionCount = 7;

// The result can still be null when neither scheme exists; callers test it and fall back to fixed
// sizes or skip the scheme's drawing.
UScheme* pairViewScheme()
{
    UScheme* scheme = UScheme::getApplicationScheme();
    return scheme ? scheme : UScheme::getDefault();
}

// Null when no skin description is loaded. The constructor then sizes its buttons with
// kPairFallbackButtonSize.
UBitmap* pairSkinBitmap(const char* name)
{
    UIDescription* description = UIWizard::instance()->peekDescription();
    return description ? description->getBitmap(name, true) : nullptr;
}

// With a target, the button's value reports to it under the tag. The kind buttons pass null, since
// there the group's value does the reporting. The reference from new is given up once the button
// has been built with the value.
UIconSwitch* pairMakeIconButton(const Rect& frame, const char* icon, int32 style, CmObject* target, int32 tag)
{
    const bool push = style == kPairPushStyle;
    auto* value = new UValue;
    if (target) value->setController(target, tag, false);
    auto* button = new UIconSwitch(frame, pairSkinBitmap(push ? "bmPushButton" : "bmOnOffButton"),
                                   pairSkinBitmap(icon), style, value);
    value->releaseRef();
    return button;
}

// The kind group's index of a curve class; -1 for a class no button stands for.
int32 pairKindOfClass(const MInterpolator* curve)
{
    if (!curve) return -1;
    // Exact class names are compared, so an equal-power curve, or a class with a name of its own
    // derived from one of these, gives -1 and callers leave the kind group as it stands.
    const char* name = curve->className();
    if (std::strcmp(name, "MFramedSpline") == 0) return PFadeEditView::kSpline;
    if (std::strcmp(name, "MConstrainedSpline") == 0) return PFadeEditView::kDampedSpline;
    if (std::strcmp(name, "MLinearInterpolator") == 0) return PFadeEditView::kLinear;
    return -1;
}

// A null curve counts as not equal power, so an empty link cannot switch the tie on.
bool pairIsEqualPower(const MInterpolator* curve)
{
    return curve && std::strcmp(curve->className(), "MEqualPowerInterpolator") == 0;
}

// False when either point is missing. Each axis is compared on its own: x values of 50 and
// 50.0000000001 count as the same, 50 and 50.00001 do not.
bool pairSamePoint(const MPoint* a, const MPoint* b)
{
    return a && b && std::fabs(a->x - b->x) < kPairSamePoint && std::fabs(a->y - b->y) < kPairSamePoint;
}

// Same class, ranges and points: a mirror that would change nothing.
bool pairSameCurve(const MInterpolator* a, const MInterpolator* b)
{
    // The equal point counts established here let the loop below use one index for both curves.
    // Neither argument may be null.
    if (std::strcmp(a->className(), b->className()) != 0 || a->countPoints() != b->countPoints())
        return false;
    if (std::fabs(a->getXMin() - b->getXMin()) >= kPairSamePoint ||
        std::fabs(a->getXMax() - b->getXMax()) >= kPairSamePoint ||
        std::fabs(a->getYMin() - b->getYMin()) >= kPairSamePoint ||
        std::fabs(a->getYMax() - b->getYMax()) >= kPairSamePoint)
        return false;
    for (int32 i = 0; i < a->countPoints(); ++i)
        if (!pairSamePoint(a->getPoint(i), b->getPoint(i))) return false;
    return true;
}

// The caller owns the clone and has to release it or hand it to the link.
MInterpolator* pairCloneCurve(const MInterpolator* curve)
{
    return static_cast<MInterpolator*>(curve->clone());
}

// Both directions pass through (50, 50), so a fresh pair already has a common crossing. The caller
// owns the returned curve.
MInterpolator* pairNewEqualPowerCurve(bool fadeIn)
{
    auto* curve = new MEqualPowerInterpolator;
    // Without points the range is set, not remapped.
    curve->setRange(0.0, 100.0, 0.0, 100.0);
    // The order of the three points makes the crossing index 1, which mirrorCrossing and
    // applyPowerPreset rely on.
    curve->addPoint(MPoint(0.0, fadeIn ? 0.0 : 100.0));
    curve->addPoint(MPoint(50.0, 50.0));
    curve->addPoint(MPoint(100.0, fadeIn ? 100.0 : 0.0));
    curve->recalculate();
    return curve;
}

} // namespace

// ---------------------------------------------------------------------------
// PCurveLink

CM_IMPLEMENT_CLASS(PCurveLink, FMultiPreset, 0);

// The order of the two calls fixes the slots: the getters read the fade-out from 0 and the fade-in
// from 1.
PCurveLink::PCurveLink(MInterpolator* fadeOut, MInterpolator* fadeIn)
{
    addObject(fadeOut);
    addObject(fadeIn);
}

// Null when the slot is empty, as in a link made by the default constructor, or holds something
// that is no curve. isA() also accepts classes derived from MInterpolator.
MInterpolator* PCurveLink::getFadeOut() const
{
    CmObject* member = objectAt(0);
    return member && member->isA("MInterpolator") ? static_cast<MInterpolator*>(member) : nullptr;
}

MInterpolator* PCurveLink::getFadeIn() const
{
    CmObject* member = objectAt(1);
    return member && member->isA("MInterpolator") ? static_cast<MInterpolator*>(member) : nullptr;
}

// ---------------------------------------------------------------------------
// PCrossFadeEditView

PCrossFadeEditView::PCrossFadeEditView(PCurveLink* shown) : UView(Rect(0, 0, 550, 10)), link(shown, this)
{
    UScheme* scheme = pairViewScheme();
    const int32 m = scheme ? scheme->getMetric(0) : 4;
    UBitmap* push = pairSkinBitmap("bmPushButton");
    const int32 b = push ? push->getWidth() : kPairFallbackButtonSize;
    // A button is half as high as its bitmap: a bitmap of 20 by 40 gives buttons of 20 by 20, the
    // same as the fallback size.
    const int32 c = push ? push->getHeight() / 2 : kPairFallbackButtonSize;
    // With the fallbacks b = 20 and m = 4 a strip is 250 + 20 + 4 = 274 pixels wide.
    const int32 strip = kPairStripBaseWidth + b + m;

    // Running top edge of the next part. With m = 4 and c = 20 the fade-out editor spans 4 to 74
    // and its buttons start at 76; the fade-in editor starts at 100, the mix view at 196 and the
    // boxes at 270.
    int32 top = m;
    for (int32 side = 0; side < 2; ++side)
    {
        const bool fadeIn = side == 1;
        auto* editor = new PFadeCurveEditor(Rect(m, top, m + strip, top + kStripHeight), nullptr,
                                            member(side), fadeIn ? 4 : 1);
        // Two points are the floor for a free curve; updateLockState raises it to three while the
        // curves are equal-power.
        editor->setMinimumPoints(2);
        if (editor->getClipView()) editor->getClipView()->setShowDry(false);
        addView(editor);
        (fadeIn ? fadeInEditor : fadeOutEditor) = editor;

        const int32 row = top + kStripHeight + m / 2;
        // The value's range runs over the kinds a button stands for, and what it holds is passed
        // unchanged to newCurveOfKind.
        auto* kindValue = new UIntValue(PFadeEditView::kSpline, PFadeEditView::kLinear);
        kindValue->setController(this, fadeIn ? kFadeInKindTag : kFadeOutKindTag, false);
        auto* group = new URadioGroup(Rect(m, row, m + 3 * b, row + c), nullptr, kindValue, 0);
        kindValue->releaseRef();
        for (int32 i = 0; i < 3; ++i)
        {
            // Coordinates are relative to the group, so the first button starts at 0 and not at m.
            UIconSwitch* button = pairMakeIconButton(Rect(i * b, 0, (i + 1) * b, c),
                                                     kPairKindButtons[i].bitmap, kPairOnOffStyle, nullptr, 0);
            button->setToolTip(kPairKindButtons[i].toolTip.getText());
            group->addView(button);
        }
        group->sizeToFit(0, 0);
        addView(group);
        // A curve no button stands for, such as an equal-power one, gives -1 and leaves the group
        // at its initial kind.
        const int32 kind = pairKindOfClass(member(side));
        if (kind >= 0) group->getValue()->setValue(kind);
        (fadeIn ? fadeInKindGroup : fadeOutKindGroup) = group;

        const char* stem = fadeIn ? "bmFadeInPreset" : "bmFadeOutPreset";
        const int32 firstTag = fadeIn ? kFirstFadeInPresetTag : kFirstFadeOutPresetTag;
        for (int32 i = 0; i < kPresetCount; ++i)
        {
            // Room enough: the longer stem has 15 characters, and one digit and the terminator
            // make 17. Bitmap names count from 1, so i = 0 asks for "bmFadeInPreset1".
            char icon[32];
            std::snprintf(icon, sizeof(icon), "%s%d", stem, i + 1);
            // The row is aligned to the strip's right edge. With m = 4, strip = 274 and b = 20 the
            // eight buttons run from 118 to 278, clear of the kind group, which is laid out from 4
            // to 64.
            const int32 left = m + strip - (kPresetCount - i) * b;
            UIconSwitch* button = pairMakeIconButton(Rect(left, row, left + b, row + c), icon, kPairPushStyle,
                                                     this, firstTag + i);
            // Slots 0 to 7 belong to the fade-out and 8 to 15 to the fade-in; getPresetButton
            // computes the same slots from the tags.
            presetButtons[side * kPresetCount + i] = button;
            addView(button);
        }
        top = row + c + m;
    }

    mixView = new PFadeMixView(Rect(m, top, m + strip, top + kStripHeight), link.get());
    addView(mixView);
    top += kStripHeight + m;

    const int32 boxHeight = scheme ? scheme->getMetric(UScheme::kCheckBoxHeight) + 4 : 16;
    // The value and box fields are references to the view's own members, so filling the table's
    // entries in the loop sets equalGainValue, equalPowerBox and the others.
    const struct
    {
        const UTranslatedString& title;
        int32 tag;
        UValue*& value;
        UView*& box;
    } boxes[] = {{crossFadeViewEqualGain, kEqualGainTag, equalGainValue, equalGainBox},
                 {crossFadeViewEqualPower, kEqualPowerTag, equalPowerValue, equalPowerBox}};
    for (int32 i = 0; i < 2; ++i)
    {
        // The values are made even when there is no scheme to draw a box, so both ties can be read
        // and switched without one. The view keeps this reference until its destructor.
        boxes[i].value = new UValue;
        boxes[i].value->setController(this, boxes[i].tag, false);
        const int32 left = m + i * strip / 2;
        boxes[i].box = scheme ? scheme->createControl(UScheme::kCheckBox,
                                                      URect(left, top, left + strip / 2, top + boxHeight),
                                                      boxes[i].title.getText(), 0, boxes[i].value)
                              : nullptr;
        if (boxes[i].box) addView(boxes[i].box);
    }
    top += boxHeight;
    // The base was built with a placeholder of 550 by 10; the real size is known once every part
    // has been placed.
    setFrameRect(URect(0, 0, m + strip + m, top + m), false);

    // A pair that arrives as equal-power has to show the tie as on. Setting the value and the
    // locks directly keeps the given curves, where setEqualPower(true) would replace them with the
    // default pair.
    if (pairIsEqualPower(member(0)))
    {
        equalPowerValue->setValue(equalPowerValue->getMax());
        updateLockState();
    }
}

// The control pointers keep their null initialisers, so isOn() reads both ties as off in a copy.
PCrossFadeEditView::PCrossFadeEditView(const PCrossFadeEditView& other)
    : UView(other), link(other.link.get(), this), lastEdited(other.lastEdited)
{
}

PCrossFadeEditView::~PCrossFadeEditView()
{
    // Controls may outlive the view in a copy of their value: none may tell a
    // view that is gone.
    for (UView* button : presetButtons)
        if (button && button->isA("UControl"))
            if (UValue* value = static_cast<UControl*>(button)->getValue())
                value->setController(nullptr, 0, false);
    for (URadioGroup* group : {fadeOutKindGroup, fadeInKindGroup})
        if (group)
            if (UValue* value = group->getValue()) value->setController(nullptr, 0, false);
    // The view holds a reference of its own to these two values. The controller is cleared first,
    // because the value may be gone after releaseRef().
    for (UValue* value : {equalGainValue, equalPowerValue})
        if (value)
        {
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
    link.set(nullptr, nullptr);
}

// Index 0 is the fade-out, any other index the fade-in. Curves are looked up at each use and not
// stored, as replaceAt or a new pair can exchange them at any time.
MInterpolator* PCrossFadeEditView::member(int32 index) const
{
    PCurveLink* pair = link.get();
    return pair ? (index == 0 ? pair->getFadeOut() : pair->getFadeIn()) : nullptr;
}

// Any value but 0 is on, which is why the tie is switched on with getMax(). A missing value reads
// as off.
bool PCrossFadeEditView::isOn(UValue* value) const
{
    return value && value->getValue() != 0;
}

// Tag 2003 gives slot 3 and tag 3003 gives slot 8 + 3 = 11. Tags between the rows, such as 2008,
// give null.
UView* PCrossFadeEditView::getPresetButton(int32 tag) const
{
    if (tag >= kFirstFadeOutPresetTag && tag < kFirstFadeOutPresetTag + kPresetCount)
        return presetButtons[tag - kFirstFadeOutPresetTag];
    if (tag >= kFirstFadeInPresetTag && tag < kFirstFadeInPresetTag + kPresetCount)
        return presetButtons[kPresetCount + tag - kFirstFadeInPresetTag];
    return nullptr;
}

// Brings everything that depends on the equal-power value in line with it. It has to be called
// after each direct setValue() on that value.
void PCrossFadeEditView::updateLockState()
{
    const bool locked = isOn(equalPowerValue);
    for (URadioGroup* group : {fadeOutKindGroup, fadeInKindGroup})
        if (group) group->setControlEnabled(!locked);
    for (PFadeCurveEditor* editor : {fadeOutEditor, fadeInEditor})
    {
        if (!editor) continue;
        // Just the kClickAdds bit changes; the editor's other flags are kept.
        const uint16 flags = editor->getCurveFlags();
        editor->setCurveFlags(locked ? static_cast<uint16>(flags & ~MCurveView::kClickAdds)
                                     : static_cast<uint16>(flags | MCurveView::kClickAdds));
        // Three points is exactly what an equal-power curve is made with, so the minimum keeps its
        // crossing at index 1.
        editor->setMinimumPoints(locked ? 3 : 2);
    }
    // setSumMode() stores the mode without repainting; the new line appears with the mix view's
    // next paint.
    if (mixView) mixView->setSumMode(locked ? PFadeMixView::kPowerSum : PFadeMixView::kMeanSum);
    // The two ties exclude each other. This is one half of the rule; the kEqualGainTag branch of
    // update() is the other.
    if (locked && equalGainValue) equalGainValue->setValue(0);
}

void PCrossFadeEditView::setEqualPower(bool on)
{
    updateLockState();
    if (on)
    {
        // A whole new link is assigned through the holder, and the local reference is dropped
        // afterwards. If the counts differ the pair is not assigned and goes with that release.
        auto* pair = new PCurveLink(pairNewEqualPowerCurve(false), pairNewEqualPowerCurve(true));
        // Without a pair there is nothing the editors show to replace.
        if (link.get() && link->countElements() == pair->countElements()) link.replaceObject(pair, nullptr);
        pair->releaseRef();
        return;
    }
    // The groups were disabled while locked and equal-power curves do not touch their values, so
    // they still hold the kinds from before. A fade-out that was linear becomes linear again, now
    // with the equal-power curve's three points.
    if (fadeOutKindGroup) setMemberKind(kFadeOutKindTag, fadeOutKindGroup->getValue()->getValue());
    if (fadeInKindGroup) setMemberKind(kFadeInKindTag, fadeInKindGroup->getValue()->getValue());
}

void PCrossFadeEditView::setMemberKind(int32 tag, int32 kind)
{
    const int32 index = tag == kFadeOutKindTag ? 0 : 1;
    MInterpolator* old = member(index);
    if (!old) return;
    MInterpolator* fresh = PFadeEditView::newCurveOfKind(kind);
    // Already of that class: the trial curve is dropped and the member stays, so choosing the
    // current kind causes no change in the link.
    if (std::strcmp(fresh->className(), old->className()) == 0)
    {
        fresh->releaseRef();
        return;
    }
    // The range first: with no points yet it is only set, never remapped.
    fresh->setRange(old->getXMin(), old->getXMax(), old->getYMin(), old->getYMax());
    fresh->copyPoints(old);
    fresh->recalculate();
    // No releaseRef() follows here, unlike in the early return: the reference goes to the link
    // with the curve.
    link->replaceAt(index, fresh);
}

// The target is the side that gets overwritten and the other member is the source. In a range of 0
// to 100 a source point (25, 30) becomes (25, 70), so the mean of the two gains stays at 50.
void PCrossFadeEditView::mirrorGain(int32 target)
{
    const int32 index = target == kFadeOutSide ? 0 : 1;
    MInterpolator* source = member(1 - index);
    MInterpolator* shown = member(index);
    if (!source || !shown) return;
    // The mirror is made on a clone, so it can be compared with the target before either member is
    // touched.
    MInterpolator* mirrored = pairCloneCurve(source);
    mirrored->mirrorY();
    // The mirror's own notice comes back as an edit of the target: once it
    // already is the mirror, the pair is at rest.
    if (pairSameCurve(mirrored, shown))
    {
        mirrored->releaseRef();
        return;
    }
    // With equal classes the target is rewritten in place, which keeps the curve object that its
    // editor shows.
    if (std::strcmp(source->className(), shown->className()) == 0)
    {
        mirrored->releaseRef();
        // The points go first, so that setRange() sets the range without remapping old ones.
        // mirrorY() needs the copied points, and recalculate() comes last to take in all of it.
        shown->removeAllPoints();
        shown->setRange(source->getXMin(), source->getXMax(), source->getYMin(), source->getYMax());
        shown->copyPoints(source);
        shown->mirrorY();
        shown->recalculate();
        return;
    }
    // A different class cannot be copied into the target, so the finished mirror takes its slot
    // and both sides end up with the source's class.
    mirrored->recalculate();
    link->replaceAt(index, mirrored);
}

// Unlike mirrorGain, this copies the point as it is, without flipping y: the rising and the
// falling curve have to meet at one place, so both need the same x and y.
void PCrossFadeEditView::mirrorCrossing(int32 target)
{
    const int32 index = target == kFadeOutSide ? 0 : 1;
    MInterpolator* source = member(1 - index);
    MInterpolator* shown = member(index);
    if (!source || !shown) return;
    const MPoint* crossing = source->getPoint(1);
    // Moving the point reports an edit of the target, which would call this method for the other
    // side. Equal points end that exchange.
    if (!crossing || !shown->getPoint(1) || pairSamePoint(crossing, shown->getPoint(1))) return;
    const MPoint moved(crossing->x, crossing->y);
    shown->movePoint(1, moved);
    shown->recalculate();
}

// Only x changes; the crossing keeps its height. The edit then reaches the other curve through the
// link and mirrorCrossing.
bool PCrossFadeEditView::applyPowerPreset(MInterpolator* curve, int32 side, int32 index)
{
    if (!curve || index < 0) return false;
    double position = 0.0;
    if (side == 1)
    {
        if (index >= kPairPowerPositionCount) return false;
        // In a range of 0 to 100 the third fade-in button, index 2, reads 0.5 and puts the
        // crossing at x = 50.
        position = kPairPowerPositions[index];
    }
    else
    {
        // Index 0 would read one entry past the table's end. Index 1 reads entry 6 and gives 1 -
        // 0.95 = 0.05; index 7 reads entry 0 and gives 1 - 0.0625 = 0.9375.
        if (index == 0 || index > kPairPowerPositionCount) return false;
        position = 1.0 - kPairPowerPositions[kPairPowerPositionCount - index];
    }
    const MPoint* crossing = curve->getPoint(1);
    if (!crossing) return false;
    const MPoint moved(curve->getXMin() + (curve->getXMax() - curve->getXMin()) * position, crossing->y);
    curve->movePoint(1, moved);
    curve->recalculate();
    return true;
}

void PCrossFadeEditView::update(CmObject* sender, int32 message)
{
    (void)message;
    if (!sender) return;
    PCurveLink* pair = link.get();
    if (pair && sender == pair)
    {
        // A tie acts on exactly one changed member. When both change together, as with a new pair,
        // there is no single source to mirror from.
        if (pair->countChangedElements() == 1)
        {
            CmObject* edited = pair->changedElementAt(0);
            for (int32 side = 0; side < 2; ++side)
            {
                if (edited != member(side)) continue;
                const int32 other = side == 0 ? kFadeInSide : kFadeOutSide;
                if (isOn(equalGainValue))
                    mirrorGain(other);
                else if (isOn(equalPowerValue))
                    mirrorCrossing(other);
                // Set after the mirroring: should the mirror's own notice arrive during the call
                // above, it names the other side, and this puts back the side that was edited
                // first.
                lastEdited = side == 0 ? kFadeOutSide : kFadeInSide;
                break;
            }
        }
        // The buttons follow the curves, whoever changed them. Equal-power members give -1 and
        // leave the remembered kind alone.
        URadioGroup* groups[] = {fadeOutKindGroup, fadeInKindGroup};
        for (int32 side = 0; side < 2; ++side)
        {
            const int32 kind = pairKindOfClass(member(side));
            if (groups[side] && kind >= 0) groups[side]->getValue()->setValue(kind);
        }
        // Both members have to be equal-power for the tie to hold. One replaced by another class
        // ends it, and a pair assigned from elsewhere with two such curves starts it.
        const bool bothEqualPower = pairIsEqualPower(member(0)) && pairIsEqualPower(member(1));
        if (bothEqualPower && !isOn(equalPowerValue))
        {
            // setEqualPower() is passed over here, since it would replace the curves that were
            // just received.
            equalPowerValue->setValue(equalPowerValue->getMax());
            updateLockState();
        }
        else if (!bothEqualPower && isOn(equalPowerValue))
            equalPowerValue->editValue(0);
        return;
    }
    if (!sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    const int32 tag = value->getTag();
    if (tag >= kFirstFadeOutPresetTag && tag < kFirstFadeOutPresetTag + kPresetCount)
    {
        // Stock shapes are applied to the curve the editor shows. While equal power is on, the
        // same button just moves the crossing, so the curve keeps its class and three points.
        MInterpolator* curve = fadeOutEditor ? fadeOutEditor->getModel() : nullptr;
        if (isOn(equalPowerValue))
            applyPowerPreset(curve, 0, tag - kFirstFadeOutPresetTag);
        else
            PFadeEditView::applyPreset(curve, PFadeEditView::kFadeOutPresets, tag - kFirstFadeOutPresetTag);
    }
    else if (tag >= kFirstFadeInPresetTag && tag < kFirstFadeInPresetTag + kPresetCount)
    {
        MInterpolator* curve = fadeInEditor ? fadeInEditor->getModel() : nullptr;
        if (isOn(equalPowerValue))
            applyPowerPreset(curve, 1, tag - kFirstFadeInPresetTag);
        else
            PFadeEditView::applyPreset(curve, PFadeEditView::kFadeInPresets, tag - kFirstFadeInPresetTag);
    }
    else if (tag == kEqualGainTag)
    {
        // Switching the tie off leaves both curves as they are; they merely stop following each
        // other.
        if (value->getValue() == 0) return;
        if (isOn(equalPowerValue)) equalPowerValue->editValue(0);
        // The side edited last is the source. Before any edit lastEdited is 0, which matches
        // neither side, so the fade-out becomes the mirror of the fade-in.
        mirrorGain(lastEdited == kFadeOutSide ? kFadeInSide : kFadeOutSide);
    }
    else if (tag == kEqualPowerTag)
        setEqualPower(value->getValue() != 0);
    else if (tag == kFadeOutKindTag || tag == kFadeInKindTag)
        setMemberKind(tag, value->getValue());
}

// ---------------------------------------------------------------------------
// PFadeMixView

PFadeMixView::PFadeMixView(const Rect& frame, PCurveLink* shown) : UView(frame), link(shown, this) {}

PFadeMixView::PFadeMixView(const PFadeMixView& other)
    : UView(other), link(other.link.get(), this), backColour(other.backColour), sumMode(other.sumMode)
{
}

PFadeMixView::~PFadeMixView()
{
    link.set(nullptr, nullptr);
}

// Draws the one-pixel frame that drawMix leaves free. False without a scheme, when nothing has
// been drawn.
bool PFadeMixView::drawBackground(const Rect& area)
{
    (void)area;
    UScheme* scheme = pairViewScheme();
    if (!scheme) return false;
    UDrawPort port(this);
    scheme->drawFrameLines(&port, URect(0, 0, getWidth(), getHeight()), false);
    return true;
}

bool PFadeMixView::draw(const Rect& update)
{
    {
        // The inner scope ends this port before the base class draws with its own.
        UDrawPort port(this);
        drawMix(port);
    }
    return UView::draw(update);
}

// Shared by draw() and the offscreen repaint in update(), so it fills its whole area first and
// depends on nothing painted before.
void PFadeMixView::drawMix(UDrawDevice& port)
{
    // The drawing area: one pixel in on every side.
    const int32 width = getWidth() - 2;
    const int32 height = getHeight() - 2;
    if (width <= 0 || height <= 0) return;
    port.setFillColor(backColour);
    port.fillRect(Rect(1, 1, 1 + width, 1 + height));
    PCurveLink* pair = link.get();
    MInterpolator* fadeOut = pair ? pair->getFadeOut() : nullptr;
    MInterpolator* fadeIn = pair ? pair->getFadeIn() : nullptr;
    if (!fadeOut || !fadeIn) return;

    // Clones, because the ranges are changed to pixels below; on the members themselves that would
    // be an edit of the crossfade.
    MInterpolator* curves[] = {pairCloneCurve(fadeOut), pairCloneCurve(fadeIn)};
    for (MInterpolator* curve : curves)
    {
        // Remapped this way, a column number goes in and a height in pixels above the bottom comes
        // out.
        curve->setRange(0.0, width, 0.0, height);
        curve->recalculate();
    }
    // Turns a height into a row, as rows count downwards. With a height of 68, full level 68 gives
    // row 1 and 34 gives row 35.
    const auto pixelY = [height](double value) { return 1 + static_cast<int32>(std::trunc(height - value)); };
    port.setPenColor(1);
    for (MInterpolator* curve : curves)
    {
        UPolygon line(48);
        for (int32 x = 0; x < width; ++x)
        {
            const int32 y = pixelY(curve->getValue(x));
            if (x == 0)
                line.moveTo(1 + x, y);
            else
                line.lineTo(1 + x, y);
        }
        port.drawPolyline(line);
    }
    if (sumMode == kMeanSum || sumMode == kPowerSum)
    {
        if (sumMode == kPowerSum)
            for (MInterpolator* curve : curves)
            {
                // The power sum needs gains from 0 to 1. Only y is rescaled, so x still counts
                // columns. The curves' own lines have been drawn by now and no longer need pixel
                // heights.
                curve->setYRange(0.0, 1.0);
                curve->recalculate();
            }
        port.setPenColor(sumMode == kMeanSum ? 18 : 12);
        UPolygon line(48);
        for (int32 x = 0; x < width; ++x)
        {
            const double a = curves[0]->getValue(x);
            const double b = curves[1]->getValue(x);
            // With a height of 68 the mean of 68 and 0 is 34, half height. For the power sum,
            // gains of 1 and 0 give 1 * 0.5 * 68 = 34, and so do two gains of 0.7071; two gains of
            // 0.5 give about 24, a dip in loudness.
            const double level =
                sumMode == kMeanSum ? (a + b) / 2.0 : std::sqrt(a * a + b * b) * 0.5 * height;
            const int32 y = pixelY(level);
            if (x == 0)
                line.moveTo(1 + x, y);
            else
                line.lineTo(1 + x, y);
        }
        port.drawPolyline(line);
    }
    for (MInterpolator* curve : curves)
        curve->releaseRef();
}

void PFadeMixView::update(CmObject* sender, int32 message)
{
    (void)message;
    // Other senders are ignored, and a view that is hidden or in no window has nothing to repaint.
    if (!sender || sender != link.get() || !isVisible() || !getWindow()) return;
    if (isDeferredDrawing())
    {
        invalidate();
        return;
    }
    const Rect area(0, 0, getWidth(), getHeight());
    if (area.right <= 0 || area.bottom <= 0) return;
    {
        // The scope closes the port, and with it the drawing into the offscreen, before
        // presentDrawnArea() is called.
        UDrawPort port(this, new UOffscreen(this, area), &area, UBitmap::kPlain);
        drawMix(port);
    }
    presentDrawnArea(area);
}
