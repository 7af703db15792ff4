#pragma once
// Choosing one colour: a selector holds the colour and runs either the
// platform's colour picker or its own modal dialog (the 33 standard colours,
// a brightness slider, red, green and blue with number boxes, a preview and
// the colour as "#RRGGBB" text). Every accepted colour (OK, Apply, a pick)
// is a change notice (update(selector, 1)), so a dependent can preview while
// the dialog is still open.
//
// The dialog's values report to it by tag: 0 OK, 1 Apply, 2 Cancel, 3 the
// standard colour, 4 the brightness slider, 5 the brightness box, 6 red,
// green or blue, 7 the colour text. The brightness scales the base colour
// until its largest component equals the brightness.

#include "base/object/cmobject.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/ucolor.h"

class UColorCell;
class UControl;
class UColorValue;
class USlider;
class UValue;
class UValueBox;

class UColorSelector : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UColorSelector, CmObject)

    explicit UColorSelector(bool useSystemPicker = false);
    UColorSelector(const UColor& color, bool useSystemPicker);
    UColorSelector(const UColorSelector& other) = default;
    CmObject* clone() const override { return new UColorSelector(*this); }

    // Stores the colour and signals a change.
    void setColor(const UColor& color);
    const UColor& getColor() const { return color; }
    bool usesSystemPicker() const { return useSystemPicker != 0; }

    // The picker: true with one change notice when a colour was chosen,
    // false with nothing changed when cancelled. The dialog: always true.
    bool run();

    // The platform picker: modal, started from the colour; true and the
    // colour when one was chosen. Ours is the selector dialog in its picker
    // form (OK and Cancel).
    static bool pickColor(UColor& color);

    // The start-up defaults: "Window Location" (300, 300) in an empty
    // "UColorSelector" group.
    static void initializeDefaults();

private:
    UColor color;
    int32 useSystemPicker;
};

class UColorSelectorDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(UColorSelectorDialog, UModalDialog)

    static constexpr int32 kOkTag = 0;
    static constexpr int32 kApplyTag = 1;
    static constexpr int32 kCancelTag = 2;
    static constexpr int32 kStandardColorTag = 3;
    static constexpr int32 kSliderTag = 4;
    static constexpr int32 kBrightnessTag = 5;
    static constexpr int32 kComponentTag = 6;
    static constexpr int32 kColorFieldTag = 7;
    static constexpr int32 kWindowStyle = 210;

    // Edits `selector` (not retained); `pickerForm` leaves out Apply.
    UColorSelectorDialog(const Veltraxon::Rect& frame, UColorSelector* selector, bool pickerForm = false);
    ~UColorSelectorDialog() override;

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // What the controls hold, for the tests and the picker.
    int32 getRed() const;
    int32 getGreen() const;
    int32 getBlue() const;
    int32 getBrightness() const;
    int32 getSliderValue() const;
    const UColor& getBaseColor() const { return baseColor; }
    UColor getPreviewColor() const;
    UColorValue* getColorFieldValue() const { return colorField; }
    UValue* getStandardColorValue() const { return standardIndex; }
    UValue* getSliderValueObject() const;
    UValue* getBrightnessValue() const { return brightness; }
    UValue* getComponentValue(int32 component) const;
    // The colour the three values make, in 16-bit components.
    UColor getComponentsColor() const;
    bool wasAccepted() const { return accepted; }
    // The button of tag 0, 1 or 2; null for Apply in the picker form.
    UControl* getButton(int32 tag) const { return tag >= 0 && tag < 3 ? buttons[tag] : nullptr; }

private:
    void build(bool pickerForm);
    void accept(bool closing);
    void showColor(const UColor& c);
    void standardColorChosen();
    void brightnessUpdate();
    void componentsChanged();
    void setQuietly(UValue* value, int32 number);

    UColorSelector* selector;
    UColor baseColor;
    USlider* slider = nullptr;
    UValueBox* brightnessBox = nullptr;
    UValue* brightness = nullptr;
    UValue* components[3] = {nullptr, nullptr, nullptr};
    UValue* standardIndex = nullptr;
    UColorValue* colorField = nullptr;
    UColorCell* preview = nullptr;
    UControl* buttons[3] = {nullptr, nullptr, nullptr};
    int32 quiet = 0;
    bool accepted = false;
};
