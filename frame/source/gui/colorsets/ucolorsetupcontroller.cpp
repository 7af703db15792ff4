/*
 * Runs a dialog that edits a copy of a colour set through number fields, a hue and saturation
 * wheel, a luminance strip and two grids. The template asks for values and views by name, and the
 * pointers kept from those requests may stay null when a template leaves something out. Edits of
 * values and button presses arrive in update, while clicks on cells and drags on the wheel or
 * strip arrive in notify. Both bring the other editors into line, but the working set changes only
 * through the buttons or its grid. Confirming copies the working set back into the custom set.
 */
#include "gui/colorsets/ucolorsetupcontroller.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolorsetcontroller.h"
#include "gui/colorsets/uhuesatselectorview.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uview.h"

#include <cstring>

namespace
{

// The position of a row is also its index in the controller's components or buttons array, so the
// tables and the enumerations must keep the same order. findValue reads the initial number for
// components only; together those numbers describe white.
struct ColorSetupValueRow
{
    const char* name;
    int32 tag;
    int32 initial;
};

// The six component values, in the order of the controller's enumeration.
const ColorSetupValueRow kColorSetupComponents[] = {
    {"red", UColorSetupController::kRgbTag, 255},  {"green", UColorSetupController::kRgbTag, 255},
    {"blue", UColorSetupController::kRgbTag, 255}, {"hue", UColorSetupController::kHlsTag, 0},
    {"sat", UColorSetupController::kHlsTag, 0},    {"lum", UColorSetupController::kHlsTag, 255}};

// The eight buttons, likewise.
const ColorSetupValueRow kColorSetupButtons[] = {
    {"apply", UColorSetupController::kApplyTag, 0},   {"reset", UColorSetupController::kResetTag, 0},
    {"insert", UColorSetupController::kInsertTag, 0}, {"remove", UColorSetupController::kRemoveTag, 0},
    {"incSat", UColorSetupController::kIncSatTag, 0}, {"decSat", UColorSetupController::kDecSatTag, 0},
    {"incLum", UColorSetupController::kIncLumTag, 0}, {"decLum", UColorSetupController::kDecLumTag, 0}};

// Answers the text unchanged when there is no global translator.
const char16* colorSetupTranslated(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

// Plain setter: the controls follow, nobody is told of an edit.
void colorSetupSet(UValue* value, int32 number)
{
    // A null value is one no template has asked for, and it is skipped. An equal number is skipped
    // too, so controls already showing it are not disturbed.
    if (value && value->getValue() != number) value->setValue(number);
}

} // namespace

UColorSetupController::UColorSetupController(UColorSet* basic, UColorSet* custom, const char8* templateName)
    : UDialogController(templateName, nullptr, nullptr), basicSet(basic), customSet(custom)
{
    if (basicSet)
        basicSet->retain();
    else
    {
        basicSet = new UColorSet(u"Standard Colors");
        // The int argument picks a standard colour by its number, whereas update passes a uint32
        // to build a colour from RGB. Index -1 appends, so the palette keeps the standard order.
        for (int32 i = 0; i < kStandardBasicCount; ++i)
            basicSet->insertColor(UColor::getStandardName(i), UColor(int(i)), -1);
    }
    if (customSet)
    {
        customSet->retain();
        // Without a custom set there is no working set either, and the buttons then change
        // nothing.
        workingSet = static_cast<UColorSet*>(customSet->clone());
    }
}

UColorSetupController::~UColorSetupController()
{
    for (UValue*& value : components)
        if (value)
        {
            // Controls may still hold references to the value, so it is detached first; otherwise
            // it could go on pointing at a destroyed controller after the release.
            value->setController(nullptr, value->getTag(), false);
            value->release();
            value = nullptr;
        }
    for (UValue*& value : buttons)
        if (value)
        {
            value->setController(nullptr, value->getTag(), false);
            value->release();
            value = nullptr;
        }
    // The chosen cell, wheel and strip are not released here: the controller keeps plain pointers
    // to them and takes no references.
    if (basicGrid) basicGrid->release();
    if (customGrid) customGrid->release();
    if (basicSet) basicSet->release();
    if (customSet) customSet->release();
    if (workingSet) workingSet->release();
}

void UColorSetupController::getTitle(Veltraxon::String& out) const
{
    if (workingSet && !workingSet->getName().isEmpty())
    {
        // The conversion to wide text changes the string in place, so it is done on a copy and the
        // set's own name stays as it is.
        Veltraxon::String name(workingSet->getName());
        name.toWideString();
        out.assign(colorSetupTranslated(name.text16()));
    }
    else
        out.assign(colorSetupTranslated(u"Color Setup"));
}

// ----- Values and views

UValue* UColorSetupController::findValue(const char8* name)
{
    // Values are made at the first request and kept, so asking for the same name again gives the
    // same object and several controls can share it. The array keeps the reference from
    // construction until the destructor drops it.
    if (!name) return nullptr;
    for (int32 i = 0; i < kComponentCount; ++i)
        if (std::strcmp(name, kColorSetupComponents[i].name) == 0)
        {
            if (!components[i])
            {
                auto* value = new UIntValue(0, 255);
                value->setValue(kColorSetupComponents[i].initial);
                // Red, green and blue share one tag, and hue, sat and lum another. The tag
                // therefore tells update which colour model was edited, not which field.
                value->setController(this, kColorSetupComponents[i].tag, false);
                components[i] = value;
            }
            return components[i];
        }
    for (int32 i = 0; i < kButtonCount; ++i)
        if (std::strcmp(name, kColorSetupButtons[i].name) == 0)
        {
            if (!buttons[i])
            {
                auto* value = new UValue;
                value->setController(this, kColorSetupButtons[i].tag, false);
                // Insert and remove stay disabled when there is no working set or its size is
                // fixed.
                if (i == kInsert || i == kRemove) value->setEnabled(workingSet && !workingSet->isFixedSize());
                buttons[i] = value;
            }
            return buttons[i];
        }
    return nullptr;
}

UView* UColorSetupController::createView(const char8* name, FViewNode* node)
{
    if (!name || !node) return nullptr;
    const URect rect = node->getRect();
    const bool basic = std::strcmp(name, "BasicColors") == 0;
    if (basic || std::strcmp(name, "CustomColors") == 0)
    {
        UColorSetController*& grid = basic ? basicGrid : customGrid;
        // A template built again asks for its grid again; the old controller is dropped before the
        // new one takes its place.
        if (grid) grid->release();
        // The custom grid gets the copy, not the caller's set, so editing in the grid leaves the
        // custom set alone until confirm.
        grid = new UColorSetController(basic ? basicSet : workingSet);
        UView* view = grid->createSetupView(rect);
        view->setFrameRect(rect, true);
        return view;
    }
    if (std::strcmp(name, "BasicSetName") == 0 || std::strcmp(name, "CustomSetName") == 0)
    {
        // Only the two names tested above get here, so the first letter is enough to tell them
        // apart.
        UColorSet* shown = name[0] == 'B' ? basicSet : workingSet;
        Veltraxon::String text;
        if (shown) text = shown->getName();
        text.toWideString();
        return new ULabel(rect, colorSetupTranslated(text.text16()), ULabel::kAlignLeft);
    }
    if (std::strcmp(name, "ChooseColorCell") == 0)
    {
        chosenCell = new UColorCell(rect, UColor(UColor::kWhite), 1, 0);
        return chosenCell;
    }
    if (std::strcmp(name, "RoundSelector") == 0)
    {
        UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
        UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
        // The bitmap is fetched only when the description has a node for it; otherwise the wheel
        // is made with a null bitmap.
        UBitmap* bitmap = description && description->findBitmapNode("bmColorCircle")
                              ? description->getBitmap("bmColorCircle", false)
                              : nullptr;
        wheel = new UHueSatSelectorView(rect, bitmap);
        return wheel;
    }
    if (std::strcmp(name, "LumSelector") == 0)
    {
        strip = new ULumSelectorView(rect);
        return strip;
    }
    return nullptr;
}

UView* UColorSetupController::verifyView(UView* view, FViewNode* node)
{
    if (node && node->getName() == "CustomColors" && customGrid)
    {
        // The grid controller exists by now because createView stores it before the view is
        // verified. An index without a cell posts nothing.
        UColorCell* cell = customGrid->getCell(initialSelection);
        if (cell)
            if (FMessenger* messenger = FMessenger::instance())
            {
                auto* message = new FMessage("ColorCell Selected");
                message->setObject("ColorCell", cell, 2);
                messenger->postMessage(static_cast<CmObject*>(customGrid), message, false);
            }
    }
    return UDialogController::verifyView(view, node);
}

// ----- Showing a colour

int32 UColorSetupController::componentOf(Component which) const
{
    // A component that was never requested counts as 0.
    return components[which] ? components[which]->getValue() : 0;
}

void UColorSetupController::setComponent(Component which, int32 number)
{
    colorSetupSet(components[which], number);
}

void UColorSetupController::showRgb(const UColor& color)
{
    // Red sits in the top of the three bytes: 0xFF8000 gives 255, 128 and 0.
    const uint32 rgb = color.getRGB();
    setComponent(kRed, int32((rgb >> 16) & 0xFF));
    setComponent(kGreen, int32((rgb >> 8) & 0xFF));
    setComponent(kBlue, int32(rgb & 0xFF));
}

void UColorSetupController::followStrip(int32 hue, int32 luminance, int32 saturation)
{
    if (!strip) return;
    // A new luminance only moves the marker, while a new hue or saturation changes the colours of
    // the strip itself and needs a redraw. Comparing first avoids both when nothing differs.
    if (luminance != strip->getLuminance())
    {
        strip->setLuminance(luminance);
        strip->moveMarker();
    }
    if (hue != strip->getHue() || saturation != strip->getSaturation())
    {
        strip->setHueSat(hue, saturation);
        strip->redrawStrip();
    }
}

void UColorSetupController::followWheel(int32 hue, int32 saturation)
{
    if (!wheel) return;
    // The wheel shows no luminance, so a change of luminance alone leaves it untouched.
    if (hue != wheel->getHue() || saturation != wheel->getSaturation())
    {
        wheel->setHueSat(hue, saturation);
        wheel->moveMarker();
    }
}

void UColorSetupController::showHls(const UColor& color)
{
    // The RGB fields are left out on purpose: when they are the source of the edit, they already
    // hold the colour. showColor adds them for colours from elsewhere.
    if (chosenCell) chosenCell->setColor(color);
    int hue = 0, luminance = 0, saturation = 0;
    color.getHSL(hue, luminance, saturation);
    setComponent(kHue, hue);
    setComponent(kSat, saturation);
    setComponent(kLum, luminance);
    followStrip(hue, luminance, saturation);
    followWheel(hue, saturation);
}

void UColorSetupController::showColor(const UColor& color)
{
    showHls(color);
    showRgb(color);
}

// ----- Edits

int32 UColorSetupController::selectedCustomIndex() const
{
    UColorCell* cell = customGrid ? customGrid->getSelectedCell() : nullptr;
    return cell ? UColorSetController::indexOfCell(cell) : -1;
}

// Moves the selection to the index after the set has changed. selectCell alone does not load the
// editors here, so showColor follows; when that cell is already selected, both steps are skipped.
void UColorSetupController::selectAfterEdit(int32 index)
{
    if (!customGrid) return;
    UColorCell* cell = customGrid->getCell(index);
    if (cell && cell == customGrid->getSelectedCell()) return;
    customGrid->selectCell(index);
    showColor(workingSet ? workingSet->getColor(index) : UColor(UColor::kWhite));
}

void UColorSetupController::confirm()
{
    // Set before the test, so the dialog counts as confirmed even when there is no set to write
    // to.
    confirmed = true;
    if (!customSet || !workingSet) return;
    // Notices are held while the set is emptied and refilled, so observers do not see it half
    // filled. The hold must be lifted on the way out.
    customSet->holdNotifications(true);
    customSet->removeAll();
    for (int32 i = 0; i < workingSet->countColors(); ++i)
        customSet->insertColor(workingSet->getColorName(i).text16(), workingSet->getColor(i), -1);
    customSet->holdNotifications(false);
}

void UColorSetupController::buttonPressed(int32 tag)
{
    switch (tag)
    {
    case kApplyTag:
    {
        // Apply needs a selected custom cell as its target. The colour comes from the chosen cell;
        // if the template has none, from the selected basic cell, and failing that it is black.
        const int32 i = selectedCustomIndex();
        if (!customGrid || i < 0 || !workingSet) return;
        UColor color(UColor::kBlack);
        if (chosenCell)
            color = chosenCell->getColor();
        else if (UColorCell* basicCell = basicGrid ? basicGrid->getSelectedCell() : nullptr)
        {
            const int32 basicIndex = UColorSetController::indexOfCell(basicCell);
            if (basicIndex >= 0 && basicSet) color = basicSet->getColor(basicIndex);
        }
        workingSet->setColor(i, color);
        return;
    }
    case kResetTag:
    {
        if (!customGrid || !workingSet) return;
        int32 i = selectedCustomIndex();
        workingSet->restoreDefault();
        // The restored set may be shorter: with index 10 selected and 8 colours left, the
        // selection falls back to 7. An empty set gives -1, and so does having no selection, and
        // nothing is selected.
        if (i >= workingSet->countColors()) i = workingSet->countColors() - 1;
        if (i < 0) return;
        selectAfterEdit(i);
        return;
    }
    case kInsertTag:
    {
        if (!customGrid || !workingSet) return;
        int32 i = selectedCustomIndex();
        // Without a selection the new colour goes to the end: in a set of 5 it gets index 5.
        // Otherwise it takes the selected index, and selectAfterEdit is given that same index.
        if (i < 0) i = workingSet->countColors();
        const UColor color = chosenCell ? chosenCell->getColor() : UColor(UColor::kWhite);
        workingSet->insertColor(u"New Color", color, i);
        selectAfterEdit(i);
        return;
    }
    case kRemoveTag:
    {
        if (!customGrid || !workingSet) return;
        int32 i = selectedCustomIndex();
        if (i >= 0) workingSet->removeColor(i);
        // Removing the last of 5 colours leaves i at 4 with a count of 4, so it drops to 3.
        // Removing the only colour gives -1 and ends here.
        if (i >= workingSet->countColors()) i = workingSet->countColors() - 1;
        if (i < 0) return;
        selectAfterEdit(i);
        return;
    }
    case kIncSatTag:
        // The four adjusting buttons work on the working set as a whole and need no selected cell.
        if (workingSet) workingSet->saturate(kAdjustAmount);
        return;
    case kDecSatTag:
        if (workingSet) workingSet->desaturate(kAdjustAmount);
        return;
    case kIncLumTag:
        if (workingSet) workingSet->lighten(kAdjustAmount);
        return;
    case kDecLumTag:
        if (workingSet) workingSet->darken(kAdjustAmount);
        return;
    default:
        return;
    }
}

void UColorSetupController::update(CmObject* subject, int32 message)
{
    if (subject && subject->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(subject);
        // Values of other owners can arrive here too, so the owner is checked before the tag is
        // trusted to be one of this controller's.
        if (value->getOwner() == this)
        {
            const int32 tag = value->getTag();
            if (tag == kRgbTag)
            {
                // Any RGB edit reads all three fields again, and the masks keep each number within
                // its byte.
                const UColor color(uint32((componentOf(kRed) & 0xFF) << 16 |
                                          (componentOf(kGreen) & 0xFF) << 8 | (componentOf(kBlue) & 0xFF)));
                showHls(color);
            }
            else if (tag == kHlsTag)
            {
                // The numbers go to the strip and wheel as entered, not converted back from the
                // colour. At luminance 255 every hue gives white, and converting that back would
                // lose the hue the user set.
                const int32 hue = componentOf(kHue), luminance = componentOf(kLum),
                            saturation = componentOf(kSat);
                UColor color;
                color.setHSL(hue, luminance, saturation);
                showRgb(color);
                followStrip(hue, luminance, saturation);
                followWheel(hue, saturation);
                if (chosenCell) chosenCell->setColor(color);
            }
            else if (value->getValue() > 0)
                buttonPressed(tag);
        }
        else if (getDialog() && value->getOwner() == getDialog() && value->getValue() >= value->getMax())
        {
            // confirm runs before the base class sees the change, so the custom set is already
            // written when the base handles the button.
            if (value->getTag() == UModalDialog::kOkTag) confirm();
            if (value->getTag() == UModalDialog::kCancelTag) confirmed = false;
        }
    }
    UDialogController::update(subject, message);
}

bool UColorSetupController::notify(FMessage& message)
{
    if (message.isMessage("ColorCell Selected"))
    {
        CmObject* object = message.getObject("ColorSet");
        auto* set = object && object->isA("UColorSet") ? static_cast<UColorSet*>(object) : nullptr;
        // A message without an index leaves -1 in place. The colour is only loaded into the
        // editors; the working set waits for Apply.
        int64 index = -1;
        message.getInt("Index", index);
        showColor(set ? set->getColor(int32(index)) : UColor(UColor::kWhite));
        return true;
    }
    if (message.isMessage("HLS Change"))
    {
        int64 hue = 0, saturation = 0, luminance = 0;
        message.getInt("Hue", hue);
        message.getInt("Sat", saturation);
        // The test for a null strip comes first, because a message without a sender would
        // otherwise match a missing strip.
        if (strip && message.getObject("Sender") == strip)
        {
            message.getInt("Lum", luminance);
            setComponent(kLum, int32(luminance));
        }
        else
        {
            // From any other sender only hue and saturation are taken, and the luminance comes
            // from its field. The strip has to follow; the wheel is not set again.
            setComponent(kHue, int32(hue));
            setComponent(kSat, int32(saturation));
            luminance = componentOf(kLum);
            followStrip(int32(hue), int32(luminance), int32(saturation));
        }
        UColor color;
        color.setHSL(int32(hue), int32(luminance), int32(saturation));
        // Only RGB is derived from the result; the HLS numbers stay as the sender gave them.
        showRgb(color);
        if (chosenCell) chosenCell->setColor(color);
        return true;
    }
    return UDialogController::notify(message);
}
