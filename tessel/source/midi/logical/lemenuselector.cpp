#include "midi/logical/lemenuselector.h"

#include "base/object/fclass.h"
#include "base/values/uvalue.h"
#include "gui/menus/umenu.h"
#include "midi/logical/levalues.h"

CM_IMPLEMENT_CLASS(LeMenuSelector, CmObject, 0);

namespace
{

// A type value answers its status; its menu works on the stored index.
int32 menuSelectorCurrent(UValue* value)
{
    if (auto* type = dynamic_cast<LeTypeValue*>(value)) return type->getIndex();
    return value->getValue();
}

} // namespace

LeMenuSelector::LeMenuSelector(const URect& frame, UValue* value) : UControl(frame, u"", value) {}

bool LeMenuSelector::onMouseDown(const Veltraxon::Point& /*where*/)
{
    UValue* value = getValue();
    if (!value) return false;
    const int32 maximum = value->getMax();
    if (maximum < 0 || maximum >= kMaxEntries) return false;
    const int32 noted = menuSelectorCurrent(value);
    UMenu menu;
    // The texts come from the value itself, so its dependents must not hear
    // the numbers it passes through.
    const bool notifying = value->isNotifyEnabled();
    value->enableNotify(false);
    for (int32 number = 0; number <= maximum; ++number)
    {
        value->setValue(number);
        Veltraxon::String text;
        value->toString(text);
        menu.addCommandItem(text.text16(), number, nullptr);
    }
    value->setValue(noted);
    value->enableNotify(notifying);
    Veltraxon::Point corner(0, 0);
    localToGlobal(corner);
    const int32 chosen = menu.popup(UPoint(corner));
    if (chosen >= 0 && chosen <= maximum)
        value->setValueAndUpdate(chosen);
    else
        value->setValue(noted);
    return true;
}
