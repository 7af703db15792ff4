/*
 * Builds two small modal dialogs in code and returns their answers through reference parameters.
 * Each ask function creates the values and the controls that show them, runs the dialog, reads the
 * values after it has closed and then releases what it created. The buttons report back through
 * `update`, which records OK in `result` before closing, and that flag decides whether the
 * caller's parameters receive the entered values.
 */
#include "editors/controllers/pparamdialog.h"

#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uvaluebox.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/uframe.h"

namespace
{

const UTranslatedString kRepeatTitle(u"Repeat Events");
const UTranslatedString kCountText(u"Count");
const UTranslatedString kSharedText(u"Shared Copies");
const UTranslatedString kLockTitle(u"Lock Event Attributes");
// Not shown in a dialog: together with kLockTitle it forms the path of the preference that
// askLockFlags looks up, so changing either text also changes which preference is found.
const UTranslatedString kEditingText(u"Editing");
const UTranslatedString kPositionText(u"Position Locked");
const UTranslatedString kSizeText(u"Size Locked");
const UTranslatedString kOthersText(u"Others Locked");

// Distances come from the dialogs' scheme, else from the default one; 4 is used when there is
// neither, so layout still works without a scheme.
int32 metric(int32 index)
{
    UScheme* scheme = UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
    return scheme ? scheme->getMetric(index) : 4;
}

} // namespace

PParamDialog::PParamDialog(const Veltraxon::Rect& rect, const char16* title) : UModalDialog(rect, 0, title) {}

void PParamDialog::update(CmObject* sender, int32 message)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    // A button's value is nonzero while it is pressed. Its return to 0 also arrives here and must
    // not count as a second press, so it goes on to the base class.
    if (value && value->getValue() != 0)
    {
        if (value->getTag() == kCancelTag)
        {
            close();
            return;
        }
        if (value->getTag() == kOkTag)
        {
            // Set before closing, because the ask functions read the result as soon as runModal
            // returns.
            result = true;
            close();
            return;
        }
    }
    UModalDialog::update(sender, message);
}

bool PParamDialog::askRepeatEvents(int32& count, bool& sharedCopies)
{
    const int32 m0 = metric(0), m1 = metric(1), m2 = metric(2);
    Veltraxon::Rect rect(150, 150, 150 + 5 * m0 + 3 * m2, 150 + 135);
    // With all metrics at 4 the width would be 5 * 4 + 3 * 4 = 32, so it is raised to 220. The
    // frame then runs from 4 to 216 across and ends at 135 - 8 - 4 - 24 = 99, which leaves the
    // strip below it for the buttons.
    if (rect.right - rect.left < 220) rect.right = rect.left + 220;
    auto* dialog = new PParamDialog(rect, kRepeatTitle.getText());
    const int32 width = rect.right - rect.left, height = rect.bottom - rect.top;
    auto* frame = new UFrame(URect(m0, m0, width - m0, height - (m1 + m0) - m0 - 24), 3, nullptr);
    auto* countValue = new UIntValue(1, kMaxRepeatCount);
    countValue->setValue(count);
    const int32 inner = frame->getFrameRect().getWidth() - 2 * m0;
    auto* box = new UValueBox(URect(m0, m0, m0 + inner, m0 + 20), countValue, 0x2D, kCountText.getText());
    auto* sharedValue = new UValue;
    sharedValue->setValue(sharedCopies ? 1 : 0);
    auto* check = new UCheckBox(URect(m0, m0 + 28, m0 + inner, m0 + 48), sharedValue, kSharedText.getText());
    frame->addView(box);
    frame->addView(check);
    dialog->addView(frame);
    // The controls have taken their start values by now, so the parameters can be cleared; Cancel
    // then leaves them at 0 and false.
    count = 0;
    sharedCopies = false;
    dialog->addHelpButton(u"edit/repeat");
    dialog->addButtons();
    dialog->setFocus(box);
    dialog->runModal();
    if (dialog->getResult())
    {
        count = countValue->getValue();
        sharedCopies = sharedValue->getValue() != 0;
    }
    // Copied first, since the dialog may be gone after its release below. The two values are read
    // before their release for the same reason.
    const bool result = dialog->getResult();
    countValue->releaseRef();
    sharedValue->releaseRef();
    dialog->releaseRef();
    return result;
}

bool PParamDialog::askLockFlags(int32& flags)
{
    // Flags that are already set skip the preference, so a caller passing 0x1 gets the dialog with
    // the first box checked.
    if (flags == 0)
        if (GPreferenceManager* manager = GPreferenceManager::instance())
        {
            // The null pointer ends the path for findPreference.
            const char16* path[] = {kEditingText.getText(), kLockTitle.getText(), nullptr};
            if (auto* preference = dynamic_cast<GPreferenceValue*>(manager->findPreference(path)))
                if (UValue* value = preference->getValue())
                {
                    // The preference's value is taken as it is, and the answer is true even when
                    // it is 0.
                    flags = value->getValue();
                    return true;
                }
        }
    const int32 m0 = metric(0);
    auto* dialog = new PParamDialog(Veltraxon::Rect(150, 150, 400, 300), kLockTitle.getText());
    auto* frame = new UFrame(URect(m0, m0, m0 + 200, m0 + 3 * 24 + m0), 3, nullptr);
    const UTranslatedString* titles[] = {&kPositionText, &kSizeText, &kOthersText};
    // Matches `titles` by index; a new flag needs an entry in both arrays, and the array size,
    // both loops and the frame height must grow with it.
    const int32 bits[] = {kPositionLocked, kSizeLocked, kOthersLocked};
    UValue* values[3] = {};
    UCheckBox* first = nullptr;
    for (int32 i = 0; i < 3; ++i)
    {
        values[i] = new UValue;
        values[i]->setValue((flags & bits[i]) ? 1 : 0);
        auto* check = new UCheckBox(URect(m0, m0 + i * 24, m0 + 190, m0 + i * 24 + 20), values[i],
                                    titles[i]->getText());
        if (!first) first = check;
        frame->addView(check);
    }
    // The frame is fitted to its check boxes before the dialog is fitted to the frame and buttons,
    // because the second size depends on the first.
    frame->sizeToFit(m0, m0);
    dialog->addView(frame);
    dialog->addHelpButton(u"edit/lock events");
    dialog->addButtons();
    dialog->sizeToFit(m0, m0);
    dialog->setFocus(first);
    dialog->runModal();
    if (dialog->getResult())
    {
        // The flags are rebuilt from nothing, so unchecked boxes clear their bits and bits outside
        // the three are dropped. The first and third box checked give 0x1 | 0x4 = 0x5.
        flags = 0;
        for (int32 i = 0; i < 3; ++i)
            if (values[i]->getValue()) flags |= bits[i];
    }
    const bool result = dialog->getResult();
    for (UValue* value : values)
        value->releaseRef();
    dialog->releaseRef();
    return result;
}
