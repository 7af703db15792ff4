#pragma once
// A crossfade's two curves as one object, and the view that edits them.
//
// PCurveLink holds the fade-out of the earlier event as member 0 and the
// fade-in of the later one as member 1; it is a preset object, so that a
// stored pair can be recreated by name. PCrossFadeEditView shows a curve
// editor per member with its kind buttons and stock shapes, a mix view of
// both curves and their combined level, and two ties between the curves:
// "Equal Gain" keeps the fade-in the vertical mirror of the fade-out, "Equal
// Power" makes both equal-power curves whose crossing point moves together.
// Every part names the curves through its own preset pointer, so a new pair
// assigned to the view's holder reaches all of them.

#include "gui/presets/fpresetpointer.h"
#include "gui/views/uview.h"

#include <vector>

class MInterpolator;
class PFadeCurveEditor;
class PFadeMixView;
class UDrawDevice;
class URadioGroup;
class UValue;

class PCurveLink : public FMultiPreset
{
    CM_DECLARE_CLASS(PCurveLink, FMultiPreset)

    // Empty, as the class registry makes it.
    PCurveLink() = default;
    // Takes over the caller's references.
    PCurveLink(MInterpolator* fadeOut, MInterpolator* fadeIn);
    // The copy form (clones of the members).
    PCurveLink(const PCurveLink& other) = default;

    MInterpolator* getFadeOut() const;
    MInterpolator* getFadeIn() const;
};

class PCrossFadeEditView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PCrossFadeEditView, UView)

    // Tags of the view's controls (the view is their target).
    static constexpr int32 kFadeOutSide = 1000;
    static constexpr int32 kFadeInSide = 1001;
    static constexpr int32 kEqualGainTag = 1002;
    static constexpr int32 kEqualPowerTag = 1003;
    static constexpr int32 kFadeOutKindTag = 1004;
    static constexpr int32 kFadeInKindTag = 1005;
    static constexpr int32 kFirstFadeOutPresetTag = 2000;
    static constexpr int32 kFirstFadeInPresetTag = 3000;
    static constexpr int32 kPresetCount = 8;
    static constexpr int32 kStripHeight = 70;

    // Holds the link (the view is its owner).
    explicit PCrossFadeEditView(PCurveLink* link);
    // A copy holds the same link through a pointer of its own, without the
    // original's controls (a view copy has no child views).
    PCrossFadeEditView(const PCrossFadeEditView& other);
    PCrossFadeEditView& operator=(const PCrossFadeEditView&) = delete;
    ~PCrossFadeEditView() override;
    CmObject* clone() const override { return new PCrossFadeEditView(*this); }

    void update(CmObject* sender, int32 message) override;

    // Locks kinds and point counts while "Equal Power" is on.
    void updateLockState();
    // On: both members become the default equal-power pair; off: each member
    // takes its kind group's kind.
    void setEqualPower(bool on);
    // Member 0 for kFadeOutKindTag, else member 1, as a curve of the kind
    // with the same points and ranges; nothing when it has that class.
    void setMemberKind(int32 tag, int32 kind);
    // The target side (kFadeOutSide / kFadeInSide) becomes the vertical
    // mirror of the other member.
    void mirrorGain(int32 target);
    // The target side's crossing point (index 1) takes the other member's.
    void mirrorCrossing(int32 target);
    // Moves the crossing point of an equal-power curve to the position of
    // the button `index` of `side` (0 fade-out, 1 fade-in); false when that
    // button has no position or the curve no crossing point.
    static bool applyPowerPreset(MInterpolator* curve, int32 side, int32 index);

    PCurveLink* getLink() const { return link.get(); }
    // The holder, for assigning another pair (FPresetPointer::replaceObject).
    FPresetPtr<PCurveLink>& getLinkHolder() { return link; }
    PFadeCurveEditor* getFadeOutEditor() const { return fadeOutEditor; }
    PFadeCurveEditor* getFadeInEditor() const { return fadeInEditor; }
    PFadeMixView* getMixView() const { return mixView; }
    UView* getEqualGainBox() const { return equalGainBox; }
    UView* getEqualPowerBox() const { return equalPowerBox; }
    UValue* getEqualGainValue() const { return equalGainValue; }
    UValue* getEqualPowerValue() const { return equalPowerValue; }
    URadioGroup* getFadeOutKindGroup() const { return fadeOutKindGroup; }
    URadioGroup* getFadeInKindGroup() const { return fadeInKindGroup; }
    // The preset button of a tag (2000..2007, 3000..3007), or null.
    UView* getPresetButton(int32 tag) const;
    int32 getLastEdited() const { return lastEdited; }

private:
    MInterpolator* member(int32 index) const;
    bool isOn(UValue* value) const;

    PFadeCurveEditor* fadeOutEditor = nullptr;
    PFadeCurveEditor* fadeInEditor = nullptr;
    PFadeMixView* mixView = nullptr;
    UView* equalGainBox = nullptr;
    UView* equalPowerBox = nullptr;
    FPresetPtr<PCurveLink> link;
    URadioGroup* fadeOutKindGroup = nullptr;
    URadioGroup* fadeInKindGroup = nullptr;
    int32 lastEdited = 0;
    UValue* equalGainValue = nullptr;
    UValue* equalPowerValue = nullptr;
    UView* presetButtons[2 * kPresetCount] = {};
};

// Both curves of a link and their combined level: the mean of the gains, or
// with equal-power curves the power sum, which stays at half height while the
// crossfade keeps the loudness.
class PFadeMixView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PFadeMixView, UView)

    static constexpr int32 kMeanSum = 0;
    static constexpr int32 kPowerSum = 1;

    PFadeMixView(const Veltraxon::Rect& frame, PCurveLink* link);
    // Same link (a pointer of its own), colour and sum mode.
    PFadeMixView(const PFadeMixView& other);
    PFadeMixView& operator=(const PFadeMixView&) = delete;
    ~PFadeMixView() override;
    CmObject* clone() const override { return new PFadeMixView(*this); }

    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    // An edit of either curve repaints the mix at once, through an offscreen.
    void update(CmObject* sender, int32 message) override;

    // Fills the drawing area and draws both curves and the combined line.
    void drawMix(UDrawDevice& port);

    int32 getSumMode() const { return sumMode; }
    void setSumMode(int32 mode) { sumMode = mode; }
    PCurveLink* getLink() const { return link.get(); }

private:
    FPresetPtr<PCurveLink> link;
    int32 backColour = 7;
    int32 sumMode = kMeanSum;
};
