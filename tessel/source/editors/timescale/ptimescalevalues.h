#pragma once
// The small objects that steer a time scale: the snap value (the snap steps
// that fit the scale's display format, one remembered choice per format
// family), the zoom value behind the zoom slider, and the display-format
// menu with the corner button that opens it.

#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/views/uview.h"

class FDefaults;
class PTimeScale;
class PTimeScaleView;

class PTimeScaleSnapValue : public UStringListValue
{
    CM_DECLARE_CLASS(PTimeScaleSnapValue, UStringListValue)

    enum Family : int32
    {
        kNone = -1,
        kBarsBeats = 0,
        kSeconds = 1,
        kFrames = 2,
        kFilm = 3,
        kSamples = 4,
    };

    // With a scale the entries are loaded at once.
    explicit PTimeScaleSnapValue(PTimeScale* scale = nullptr);
    PTimeScaleSnapValue(const PTimeScaleSnapValue& other);

    static int32 familyOf(int32 displayType);
    // Reloads the entries when the scale's family changed (bars and beats:
    // always, as they depend on the quantizer); announces the change.
    void refreshFromScale(PTimeScale& scale);
    void update(CmObject* sender, int32 code) override;

    void restoreSettings(FDefaults& defaults);
    void storeSettings(FDefaults& defaults);
    static void registerDefaults(FDefaults& defaults);

    int32 getFamily() const { return family; }
    int32 getRemembered(int32 whichFamily) const;

private:
    int32 family = kNone;
    int32 remembered[5] = {0, 3, 3, 3, 3};
};

// 0..1000; its position n = value / 1000 maps to the scale's zoom. The
// position is kept in single precision, so that a position the scale sets
// from its zoom maps back to the same zoom.
class PTimeScaleValue : public UIntValue
{
    CM_DECLARE_CLASS(PTimeScaleValue, UIntValue)

    explicit PTimeScaleValue(PTimeScale* scale = nullptr);
    PTimeScaleValue(const PTimeScaleValue& other) = default;

    void setValue(int32 number) override;
    float getNormalized() const override { return position; }
    void setNormalized(float normalized) override;
    // The owner of the scale hears of a zoom gesture's beginning and end.
    void beginEdit() override;
    void endEdit() override;

    PTimeScale* getScale() const { return scale; }
    void setScale(PTimeScale* newScale) { scale = newScale; }

private:
    PTimeScale* scale = nullptr;
    float position = 0.0f;
};

// The pop-up button at the corner of a ruler.
class PTimeScaleMenu : public UView
{
    CM_DECLARE_CLASS(PTimeScaleMenu, UView)

    static constexpr int32 kButtonTag = 100;

    PTimeScaleMenu();
    PTimeScaleMenu(const Veltraxon::Rect& frame, PTimeScaleView* target);
    PTimeScaleMenu(const PTimeScaleMenu& other);
    ~PTimeScaleMenu() override;

    void update(CmObject* sender, int32 code) override;
    PTimeScaleView* getTarget() const { return target; }
    UValue* getButtonValue() const { return buttonValue; }

private:
    void build();

    PTimeScaleView* target = nullptr;
    UValue* buttonValue = nullptr;
};

// The display-format menu of a ruler at a point in screen coordinates.
// Chosen without modifiers it sets only the ruler's scale; with a modifier
// the transport's time format.
void showFormatMenu(PTimeScaleView& view, const Veltraxon::Point& where);

// What a chosen item of the format menu does: `item` counts the format
// entries first, then (after the separator) "Time Linear" and
// "Bars+Beats Linear".
void applyFormatMenuChoice(PTimeScale& scale, int32 item, int32 modifiers);
