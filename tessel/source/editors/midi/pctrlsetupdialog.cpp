/*
 * Sorts the 128 controller numbers into two string lists according to a working copy of the
 * caller's bit set, and moves rows between them. The lists hold text alone, so a row's number is
 * found by parsing its text back, and controllerText and controllerNumber must stay inverses of
 * each other. The buttons report to update through values told apart by tag. A move changes the
 * lists and the working copy together; OK copies the working set into the caller's.
 */
#include "editors/midi/pctrlsetupdialog.h"

#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ustringlist.h"
#include "midi/values/pmidinotevalue.h"

#include <vector>

namespace
{

const UTranslatedString ctrlSetupTitle(u"Controllers Menu Setup");
const UTranslatedString ctrlSetupInMenu(u"In Menu");
const UTranslatedString ctrlSetupHidden(u"Hidden");

constexpr int32 kCtrlSetupStyle = 0x2000;
constexpr uint64 kCtrlSetupListStyle = 0x200012;
constexpr int32 kCtrlSetupControllers = 128;

} // namespace

PCtrlSetupDialog::PCtrlSetupDialog(CmBitSet* menuControllers)
    : UModalDialog(Veltraxon::Rect(0, 0, kWidth, kHeight), kCtrlSetupStyle, ctrlSetupTitle.getText()),
      stored(menuControllers)
{
    // No set means no lists and no buttons, which is why moveSelected and the OK case test their
    // pointers.
    if (!stored) return;
    working = *stored;
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 m = scheme ? scheme->getMetric(0) : 4;
    const int32 b = scheme ? scheme->getMetric(1) : 20;
    const int32 w = kWidth;
    const int32 h = kHeight;
    // The gap between the lists is centred: with m = 4 and w = 400, middle is 198, the left list
    // spans 4 to 198 and the right one 202 to 396.
    const int32 middle = w / 2 - m / 2;

    inMenuList = new UStringList(URect(m, m, middle, h - 4 * m - 2 * b), kCtrlSetupListStyle, 0,
                                 ctrlSetupInMenu.getText());
    hiddenList = new UStringList(URect(middle + m, m, w - m, h - 4 * m - 2 * b), kCtrlSetupListStyle, 0,
                                 ctrlSetupHidden.getText());
    Veltraxon::String text;
    // A number beyond the set's size goes to the hidden list; the size is tested first so that
    // getBit is not asked past the end. Rising order leaves both lists sorted, which moveSelected
    // relies on.
    for (int32 number = 0; number < kCtrlSetupControllers; ++number)
    {
        controllerText(number, text);
        (number < working.size() && working.getBit(number) ? inMenuList : hiddenList)->addString(text.text16());
    }
    addView(inMenuList);
    addView(hiddenList);

    const int32 top = h - 3 * m - 2 * b;
    auto addMove = [&](const URect& place, const char16* title, int32 tag)
    {
        auto* value = new UValue;
        value->setController(this, tag, false);
        if (UView* button = scheme ? scheme->createControl(UScheme::kTextButton, place, title, 0, value) : nullptr)
        {
            button->setAttachment(kAttachBottom);
            addView(button);
        }
        // The button holds the value.
        value->releaseRef();
    };
    addMove(URect(m, top, middle, top + b), u">>>", kHideTag);
    addMove(URect(middle + m, top, w - m, top + b), u"<<<", kShowTag);

    addHelpButton(kHelpTopic);
    addButtons(kOkTag, kCancelTag);
}

PCtrlSetupDialog::PCtrlSetupDialog(const PCtrlSetupDialog& other)
    : UModalDialog(other), stored(other.stored), working(other.working), modified(other.modified)
{
}

PCtrlSetupDialog::~PCtrlSetupDialog() = default;

void PCtrlSetupDialog::controllerText(int32 number, Veltraxon::String& out)
{
    PControllerValue value(number);
    value.toString(out);
}

int32 PCtrlSetupDialog::controllerNumber(const Veltraxon::String& text)
{
    PControllerValue value;
    value.fromString(text.text16());
    return value.getValue();
}

void PCtrlSetupDialog::update(CmObject* sender, int32 message)
{
    // A change to 0 goes to the base class, so a button acts when its value is set and not when it
    // falls back.
    if (!sender || !sender->isA("UValue") || message != UValue::kChanged ||
        static_cast<UValue*>(sender)->getValue() == 0)
    {
        UModalDialog::update(sender, message);
        return;
    }
    switch (static_cast<UValue*>(sender)->getTag())
    {
    case kHideTag:
        moveSelected(inMenuList, hiddenList, false);
        return;
    case kShowTag:
        moveSelected(hiddenList, inMenuList, true);
        return;
    case kOkTag:
        // An unchanged set is neither written nor reported as modified, though the dialog still
        // answers OK.
        if (stored && stored->differs(working))
        {
            *stored = working;
            modified = true;
        }
        setModalAnswer(UModalDialog::kOkTag);
        close();
        return;
    case kCancelTag:
        setModalAnswer(UModalDialog::kCancelTag);
        close();
        return;
    default:
        return;
    }
}

void PCtrlSetupDialog::moveSelected(UStringList* from, UStringList* to, bool show)
{
    if (!from || !to) return;
    // Copied first: removing rows changes the list's selection.
    std::vector<int32> rows;
    for (int32 row = 0; row < from->getCount(); ++row)
        if (from->isRowSelected(row)) rows.push_back(row);
    // From the last row up, so that a removal leaves the remaining row numbers valid: with rows 2
    // and 5, removing 2 first would turn 5 into 4.
    for (auto at = rows.rbegin(); at != rows.rend(); ++at)
    {
        const Veltraxon::String text(from->getString(*at));
        const int32 number = controllerNumber(text);
        if (number >= 0 && number < working.size())
        {
            if (show)
                working.setBit(number);
            else
                working.clearBit(number);
        }
        // Finds the first row whose number is not smaller: in a list of 1, 7 and 10, number 8 goes
        // to place 2.
        int32 place = 0;
        while (place < to->getCount() && controllerNumber(to->getString(place)) < number)
            ++place;
        to->insertString(place, text.text16());
        from->removeAt(*at);
    }
}
