/*
 * Lets the user choose a colour and hands it to a selector, which announces it to its dependents.
 * The dialog binds its controls to integer and colour values that report back to update by tag,
 * and each handler brings the other values into line. Two guards keep these reports from circling:
 * the quiet counter drops reports altogether, and a program-wide flag marks component changes that
 * come from the brightness. The base colour keeps the proportions of red, green and blue while the
 * brightness scales them. The selector itself changes only when OK or Apply is pressed.
 */
#include "gui/colorsets/ucolorselector.h"

#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uslider.h"
#include "gui/controls/uvaluebox.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/values/ucolorvalue.h"
#include "gui/windows/uframe.h"

#include <algorithm>

namespace
{

// One for the program: only one selector dialog runs at a time.
bool gColorSelectorBrightnessUpdate = false;

// A 16-bit component as 0..255 (65280 is full intensity).
double colorSelectorTo8(uint16 component)
{
    // Not rounded, so the caller decides between cutting off and rounding: 32640 gives 127.5.
    return double(component) * 255.0 / 65280.0;
}

uint16 colorSelectorTo16(int32 value)
{
    // In effect a multiplication by 256: 128 becomes 32768, and 255 becomes 65280, which still
    // fits 16 bits. Values must stay within 0..255.
    return uint16(double(value) * 65280.0 / 255.0 + 0.5);
}

uint16 colorSelectorMax(const UColor& c)
{
    return std::max({c.getRed(), c.getGreen(), c.getBlue()});
}

bool colorSelectorIsBlack(const UColor& c)
{
    return c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() == 0;
}

UValue* colorSelectorValue(int32 minimum, int32 maximum, CmObject* owner, int32 tag)
{
    // The caller owns the creation reference. Immediate notification matters because the quiet
    // counter and the brightness flag only cover reports that arrive during the setValue call.
    auto* value = new UIntValue(minimum, maximum);
    value->setImmediateNotify(true);
    value->setFormatter(owner, tag, false);
    return value;
}

const char16* colorSelectorText(const char16* key)
{
    return UTranslator::global()->translate(key);
}

} // namespace

// ----- UColorSelector -----

UColorSelector::UColorSelector(bool systemPicker)
    : color(UColor::kBlack), useSystemPicker(systemPicker ? 1 : 0)
{
}

UColorSelector::UColorSelector(const UColor& start, bool systemPicker)
    : color(start), useSystemPicker(systemPicker ? 1 : 0)
{
}

void UColorSelector::setColor(const UColor& newColor)
{
    // There is no comparison with the old colour, so storing an equal one sends a notice too.
    color = newColor;
    changed(1);
}

bool UColorSelector::pickColor(UColor& picked)
{
    // The dialog edits this scratch selector, so the caller's colour is untouched until the dialog
    // was accepted. The result must be read before the dialog is released.
    UColorSelector scratch(picked, false);
    auto* dialog = new UColorSelectorDialog(Veltraxon::Rect(0, 0, 400, 310), &scratch, true);
    dialog->runModal();
    const bool chosen = dialog->wasAccepted();
    dialog->release();
    if (chosen) picked = scratch.getColor();
    return chosen;
}

bool UColorSelector::run()
{
    if (useSystemPicker)
    {
        // Works on a copy: a cancelled pick leaves the selector as it was and sends no notice.
        UColor picked = color;
        if (!pickColor(picked)) return false;
        setColor(picked);
        return true;
    }
    retain(); // dependents may let go of the selector while it runs
    auto* dialog = new UColorSelectorDialog(Veltraxon::Rect(0, 0, 400, 310), this);
    dialog->runModal();
    dialog->release();
    release();
    return true;
}

void UColorSelector::initializeDefaults()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults("UColorSelector") : nullptr;
    // Filled only while the group is empty, so a location already stored there is kept.
    if (group && group->isEmpty()) group->setObject("Window Location", new UPoint(300, 300));
}

namespace
{

FInitializer gColorSelectorRecord(&UColorSelector::initializeDefaults, "UColorSelector");

} // namespace

// ----- UColorSelectorDialog -----

UColorSelectorDialog::UColorSelectorDialog(const Veltraxon::Rect& frame, UColorSelector* edited,
                                           bool pickerForm)
    : UModalDialog(frame, kWindowStyle, colorSelectorText(u"Color Selector")), selector(edited)
{
    // The values must exist before showColor fills them. A null selector starts the dialog with
    // black.
    build(pickerForm);
    showColor(selector ? selector->getColor() : UColor(UColor::kBlack));
}

UColorSelectorDialog::~UColorSelectorDialog()
{
    // The values outlive the dialog while the controls hold them; they must
    // not report to it any more.
    for (UValue* value : components)
        if (value) value->setFormatter(nullptr, kComponentTag, false);
    if (brightness) brightness->setFormatter(nullptr, kBrightnessTag, false);
    if (UValue* sliding = getSliderValueObject()) sliding->setFormatter(nullptr, kSliderTag, false);
    // This value and the colour field still carry the creation reference kept by build, so they
    // are released here; the brightness and component references were given up there.
    if (standardIndex)
    {
        standardIndex->setFormatter(nullptr, kStandardColorTag, false);
        standardIndex->releaseRef();
    }
    if (colorField)
    {
        colorField->setFormatter(nullptr, kColorFieldTag, false);
        colorField->releaseRef();
    }
}

void UColorSelectorDialog::build(bool pickerForm)
{
    UScheme* scheme = UModalDialog::getScheme();
    // Without a scheme these fallbacks apply. In a 400 by 310 dialog they make the group 384 by
    // 266, put the four rows at y 78, 104, 130 and 156 inside it, and the buttons at y 282 to 302.
    const int32 m0 = scheme ? scheme->getMetric(0) : 8;
    const int32 m1 = scheme ? scheme->getMetric(1) : 20;
    const int32 m2 = scheme ? scheme->getMetric(2) : 70;
    const int32 m3 = scheme ? scheme->getMetric(3) : 18;
    const int32 w = getFrameRect().getWidth(), h = getFrameRect().getHeight();

    auto* group = new UFrame(URect(m0, m0, w - m0, h - m1 - 2 * m0), 3, nullptr);
    const int32 gw = group->getWidth(), gh = group->getHeight();
    addView(group);

    group->addView(new ULabel(URect(m0, m0, w - 3 * m0, m0 + m3), colorSelectorText(u"Standard Colors")));
    standardIndex = colorSelectorValue(0, 32, this, kStandardColorTag);
    group->addView(new UColorCellArray(Veltraxon::Rect(m0, m0 + m3, w - 3 * m0, m0 + 3 * m3), standardIndex));

    const char16* rows[] = {u"Value", u"Red", u"Green", u"Blue"};
    // The first row needs two values, because box and slider report under different tags. In the
    // colour rows both controls share one value and so follow each other without further code.
    for (int32 k = 0; k < 4; ++k)
    {
        const int32 t = 3 * m0 + 3 * m3 + k * (m0 + m3);
        const int32 u = t - m0 + 6;
        const int32 labelRight = k == 0 ? w - 3 * m0 : m0 + 50;
        group->addView(new ULabel(URect(m0, t, labelRight, t + m3), colorSelectorText(rows[k])));
        UValue* boxValue = nullptr;
        UValue* sliderValue = nullptr;
        if (k == 0)
        {
            brightness = colorSelectorValue(0, 255, this, kBrightnessTag);
            boxValue = brightness;
            auto* own = new UIntDefValue(0, 255, 255);
            own->setImmediateNotify(true);
            own->setFormatter(this, kSliderTag, false);
            sliderValue = own;
        }
        else
        {
            components[k - 1] = colorSelectorValue(0, 255, this, kComponentTag);
            boxValue = sliderValue = components[k - 1];
        }
        auto* box = new UValueBox(URect(55, u, 110, u + m3), boxValue, 1, nullptr);
        group->addView(box);
        auto* control = new USlider(Veltraxon::Rect(110, u, gw - m0, u + m3), 1024, sliderValue);
        control->setAttachment(kAttachLeft | kAttachTop | kAttachRight);
        group->addView(control);
        if (k == 0)
        {
            brightnessBox = box;
            slider = control;
        }
        // The controls hold the values from here on.
        boxValue->releaseRef();
        // Shared values have one creation reference, so a second release must be skipped for them.
        if (sliderValue != boxValue) sliderValue->releaseRef();
    }

    auto* previewFrame = new UFrame(
        URect(m0 + (gw - 100) / 2, 7 * m0 + 7 * m3, m0 + (gw - 100) / 2 + 100, 7 * m0 + 7 * m3 + 50), 3,
        nullptr);
    preview = new UColorCell(Veltraxon::Rect(0, 0, 94, 44), UColor(UColor::kBlack), 0, 0);
    previewFrame->addView(preview);
    group->addView(previewFrame);

    colorField = new UColorValue;
    colorField->setImmediateNotify(true);
    colorField->setFormatter(this, kColorFieldTag, false);
    addView(new UTextEdit(Veltraxon::Rect(gw - m2 - m0, gh - m1 - m0, gw - m0, gh - m0), 3, colorField,
                          nullptr, m2));

    // The argument `right` is the button's right edge. Without a scheme no button is made and the
    // entry stays null, so callers must check. The tag is also the index into buttons and must be
    // 0 to 2.
    auto makeButton = [&](const char16* title, int32 tag, int32 right)
    {
        auto* value = new UValue;
        value->setImmediateNotify(true);
        value->setFormatter(this, tag, false);
        UView* made = nullptr;
        if (scheme)
            made = scheme->createControl(UScheme::kTextButton, URect(right - m2, h - m1 - m0, right, h - m0),
                                         colorSelectorText(title), 1, value);
        value->releaseRef();
        if (made) addView(made);
        buttons[tag] = static_cast<UControl*>(made);
        return buttons[tag];
    };
    int32 right = w - m0;
    UControl* ok = makeButton(u"OK", kOkTag, right);
    if (ok) setDefaultButton(ok);
    if (!pickerForm)
    {
        right -= m2 + m0;
        makeButton(u"Apply", kApplyTag, right);
    }
    // In the picker form Cancel takes the place next to OK, since the step for Apply was not made.
    right -= m2 + m0;
    makeButton(u"Cancel", kCancelTag, right);
}

// No null check here or in the next three getters: build creates these values with or without a
// scheme.
int32 UColorSelectorDialog::getRed() const
{
    return components[0]->getValue();
}

int32 UColorSelectorDialog::getGreen() const
{
    return components[1]->getValue();
}

int32 UColorSelectorDialog::getBlue() const
{
    return components[2]->getValue();
}

int32 UColorSelectorDialog::getBrightness() const
{
    return brightness->getValue();
}

UValue* UColorSelectorDialog::getSliderValueObject() const
{
    return slider ? slider->getValue() : nullptr;
}

int32 UColorSelectorDialog::getSliderValue() const
{
    UValue* value = getSliderValueObject();
    return value ? value->getValue() : 0;
}

UValue* UColorSelectorDialog::getComponentValue(int32 component) const
{
    return component >= 0 && component < 3 ? components[component] : nullptr;
}

UColor UColorSelectorDialog::getPreviewColor() const
{
    return preview ? preview->getColor() : UColor(UColor::kBlack);
}

UColor UColorSelectorDialog::getComponentsColor() const
{
    return UColor(colorSelectorTo16(getRed()), colorSelectorTo16(getGreen()), colorSelectorTo16(getBlue()));
}

void UColorSelectorDialog::setQuietly(UValue* value, int32 number)
{
    if (!value) return;
    // A counter rather than a flag, so that silenced stretches may nest; update listens again only
    // at zero.
    ++quiet;
    value->setValue(number);
    --quiet;
}

void UColorSelectorDialog::accept(bool closing)
{
    // Stored before closing, so dependents are told while the dialog is still open. Apply also
    // sets accepted, and a later Cancel does not clear it.
    if (selector) selector->setColor(getComponentsColor());
    accepted = true;
    if (closing) close();
}

// What the handling of the colour text does, also for the start.
void UColorSelectorDialog::showColor(const UColor& c)
{
    // The level is cut off while the components are rounded: a largest component of 32767 gives
    // level 127 but shows as 128 in its own box.
    const int32 level = int32(colorSelectorTo8(colorSelectorMax(c)));
    setQuietly(brightness, level);
    setQuietly(getSliderValueObject(), level);
    setQuietly(components[0], int32(colorSelectorTo8(c.getRed()) + 0.5));
    setQuietly(components[1], int32(colorSelectorTo8(c.getGreen()) + 0.5));
    setQuietly(components[2], int32(colorSelectorTo8(c.getBlue()) + 0.5));
    ++quiet;
    if (preview) preview->setColor(c);
    if (colorField)
    {
        UColor shown;
        colorField->getColor(shown);
        // When the report came from the colour field itself, the colours are equal and the field
        // is not written again.
        if (shown.getRGB() != c.getRGB()) colorField->setColor(c);
    }
    --quiet;
    // Black has no proportions to scale, so white stands in and raising the brightness from black
    // gives greys.
    baseColor = colorSelectorIsBlack(c) ? UColor(UColor::kWhite) : c;
}

void UColorSelectorDialog::standardColorChosen()
{
    const UColor c(int(standardIndex->getValue()));
    // With the report, so that the slider follows.
    brightness->setValue(int32(colorSelectorTo8(colorSelectorMax(c))));
    // The brightness report just sent may have scaled the components by the former base colour and
    // shown that result. Setting components, preview, field and base colour afterwards replaces it
    // with the chosen colour, so this order must stay.
    setQuietly(components[0], int32(colorSelectorTo8(c.getRed()) + 0.5));
    setQuietly(components[1], int32(colorSelectorTo8(c.getGreen()) + 0.5));
    setQuietly(components[2], int32(colorSelectorTo8(c.getBlue()) + 0.5));
    ++quiet;
    if (preview) preview->setColor(c);
    colorField->setColor(c);
    --quiet;
    baseColor = colorSelectorIsBlack(c) ? UColor(UColor::kWhite) : c;
}

void UColorSelectorDialog::brightnessUpdate()
{
    const double v = brightness->getValue();
    const double m = colorSelectorMax(baseColor);
    // Divides an 8-bit level by a 16-bit maximum, so the products are 8-bit. With base (65280,
    // 32640, 0) and level 128 the components become 128, 64 and 0. The base is not changed, so
    // going down to 0 and up again restores the hue.
    const double f = m == 0 ? 0 : v / m;
    // Without the flag componentsChanged would take the scaled, rounded colour as the new base and
    // set the brightness again. Red and green are set quietly so that the handling sees all three
    // new numbers.
    gColorSelectorBrightnessUpdate = true;
    setQuietly(components[0], int32(baseColor.getRed() * f + 0.5));
    setQuietly(components[1], int32(baseColor.getGreen() * f + 0.5));
    components[2]->setValue(int32(baseColor.getBlue() * f + 0.5)); // runs the component handling once
    gColorSelectorBrightnessUpdate = false;
}

void UColorSelectorDialog::componentsChanged()
{
    const UColor c = getComponentsColor();
    ++quiet;
    if (preview) preview->setColor(c);
    colorField->setColor(c);
    --quiet;
    if (gColorSelectorBrightnessUpdate) return;
    // Reached only when a component was changed directly. For 200, 100, 0 the brightness becomes
    // 200; its report moves the slider and scales the new base, which yields 200, 100, 0 again.
    baseColor = colorSelectorIsBlack(c) ? UColor(UColor::kWhite) : c;
    brightness->setValue(int32(colorSelectorTo8(colorSelectorMax(c)) + 0.5));
}

void UColorSelectorDialog::update(CmObject* sender, int32 message)
{
    // The type check must come before the cast below, as any object may be the sender.
    if (quiet > 0 || !sender || !sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    if (message != UValue::kChanged) return;
    switch (value->getTag())
    {
    case kOkTag:
    case kApplyTag:
    case kCancelTag:
        // A button reports its press and its release: the press counts.
        if (value->getValue() != value->getMax()) return;
        // Cancel only closes: colours already applied stay in the selector.
        if (value->getTag() == kCancelTag)
            close();
        else
            accept(value->getTag() == kOkTag);
        return;
    case kStandardColorTag:
        standardColorChosen();
        return;
    case kSliderTag:
        // Set quietly, or the brightness box would report as well and the scaling would run twice;
        // the next case does the same in the other direction.
        setQuietly(brightness, getSliderValue());
        brightnessUpdate();
        return;
    case kBrightnessTag:
        setQuietly(getSliderValueObject(), brightness->getValue());
        brightnessUpdate();
        return;
    case kComponentTag:
        // One tag serves all three components, because the handler reads them all again.
        componentsChanged();
        return;
    case kColorFieldTag:
    {
        UColor c;
        colorField->getColor(c);
        showColor(c);
        return;
    }
    default:
        return;
    }
}
