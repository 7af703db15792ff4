/*
 * Ties two-state values to one index value by listening for change notices in both directions. A
 * notice from the index turns the value at that position on, and a notice from a value that went
 * on turns its siblings off and writes its position to the index. These writes send notices of
 * their own, which come back to the same `update` methods. The echo ends there because a value at
 * its minimum is passed over and an index that already matches is not edited again by the two view
 * classes. Groups hold raw pointers, so joining, copying and destruction must keep dependents and
 * references in step.
 */
#include "gui/controls/uradiogroup.h"

#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uswitch.h"
#include "gui/graphics/ubitmap.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstdio>
#include <string>

CM_IMPLEMENT_CLASS(URadioGroup, UControl, 0);
// The class record names UView as the parent although the C++ base is UControl. An
// `isA("UControl")` test therefore passes this control over, so one placed inside a URadioGroup
// does not become a member of it.
CM_IMPLEMENT_CLASS(URadioGroupControl, UView, 0);
CM_IMPLEMENT_CLASS(URadioValueGroup, FController, 0);

using Veltraxon::Rect;

namespace
{

// Turning on is a complete edit, bracketed by `beginEdit` and `endEdit`. `radioGroupMemberOff`
// changes its value without that bracket, so a switch from one member to another is one edit, not
// two.
void turnOn(UValue* value)
{
    value->beginEdit();
    value->setValueAndUpdate(value->getMax());
    value->endEdit();
}

void editTo(UValue* value, int32 number)
{
    value->beginEdit();
    value->setValueAndUpdate(number);
    value->endEdit();
}

// Guards the casts to UValue in the `update` methods, whose subject may be null or an object of
// another class.
bool isValue(CmObject* object)
{
    return object && object->isA("UValue");
}

// Off, with its dependents told, so that its button is drawn off.
void radioGroupMemberOff(UValue* member)
{
    // A member already at its minimum is left untouched, so it sends no further notice.
    if (member->getValue() != member->getMin()) member->setValueAndUpdate(member->getMin());
}

void radioGroupTurnOff(UControl* control)
{
    radioGroupMemberOff(control->getValue());
}

} // namespace

// ============================================================ URadioGroup

URadioGroup::URadioGroup(const Rect& frame, const char16* text, UValue* value, int32 newStyle)
    : UControl(frame, text, value), style(newStyle)
{
    // A value without an owner starts with the range 0..0 and grows as members join in
    // `addControl`. A value that has an owner keeps the range it came with.
    if (!(style & kRespectValue) && !getValue()->getOwner()) setMax(0);
}

URadioGroup::URadioGroup(const URadioGroup& other)
    : UControl(other), members(other.members), style(other.style)
{
    // The copied vector holds bare pointers. The copy needs its own reference and its own
    // registration for each of them, since its destructor gives both back.
    for (UValue* member : members)
    {
        member->retain();
        member->addDependent(this);
    }
}

URadioGroup::~URadioGroup()
{
    for (UValue* member : members)
    {
        // Leaves the dependents before dropping the reference, which may be the last one keeping
        // the member alive.
        member->removeDependent(this);
        member->releaseRef();
    }
    members.clear();
}

UValue* URadioGroup::getMember(int32 index) const
{
    // An index outside the members gives null, so `update` can pass the group's value in
    // unchecked. With three members, 2 gives the last one, and 3 or -1 gives null.
    return index >= 0 && index < countMembers() ? members[size_t(index)] : nullptr;
}

bool URadioGroup::addView(UView* view)
{
    addControl(view);
    return UControl::addView(view);
}

void URadioGroup::addControl(UView* view)
{
    if (!view || !view->isA("UControl")) return;
    UValue* member = static_cast<UControl*>(view)->getValue();
    // Two controls that share one value make one member. From then on the positions of `getMember`
    // and `getControl` differ, because the latter counts child controls.
    if (!member || std::find(members.begin(), members.end(), member) != members.end()) return;
    member->addDependent(this);
    member->retain();
    members.push_back(member);
    const int32 index = countMembers() - 1;
    // The range grows before the index is written below, so that the new position fits in it. From
    // 0..0, the first member leaves the maximum at 0, the second raises it to 1 and the third to
    // 2.
    if (!(style & kRespectValue) && index > getMax()) setMax(index);
    // Who decides at joining depends on the owner. An owned index rules: with value 2, the first
    // two members are set off and the third on. Without an owner the member rules: one that
    // arrives switched on makes its position the index, so the last such arrival wins.
    UValue* own = getValue();
    if (own->getOwner())
        member->setValue(index == own->getValue() ? member->getMax() : member->getMin());
    else if (member->getValue() != member->getMin())
        own->setValue(index);
    // A disabled group disables the newcomer, while an enabled group leaves the member's own state
    // as it is.
    if (!own->isEnabled()) member->setEnabled(false);
}

UControl* URadioGroup::getControl(int32 index) const
{
    int32 position = 0;
    for (UView* child : subViews())
    {
        if (!child->isA("UControl")) continue;
        if (position++ == index) return static_cast<UControl*>(child);
    }
    return nullptr;
}

UControl* URadioGroup::findControl(int32 tag) const
{
    for (UView* child : subViews())
        if (child->isA("UControl") && static_cast<UControl*>(child)->getTag() == tag)
            return static_cast<UControl*>(child);
    return nullptr;
}

void URadioGroup::update(CmObject* subject, int32 message)
{
    UValue* own = getValue();
    if (subject == own)
    {
        // A value on its way out is replaced as every control replaces it.
        if (message == UValue::kDestroyed) UControl::update(subject, message);
        // Also ends the destroyed case, so `own` is not used after the base class has dealt with
        // its end.
        if (message != UValue::kChanged) return;
        // A disabled member is not turned on by the index, and one that is already on needs no
        // edit. In both cases the other members are left alone here.
        UValue* chosen = getMember(own->getValue());
        if (chosen && chosen->getValue() != chosen->getMax() && chosen->isEnabled())
        {
            turnOn(chosen);
            for (UValue* member : members)
                if (member != chosen) radioGroupMemberOff(member);
        }
        // The enabled state of the index value spreads to the control and from there to the
        // members, but only when it differs from the control's present state.
        if (isEnabled() != own->isEnabled())
        {
            setEnabled(own->isEnabled());
            for (UValue* member : members)
                member->setEnabled(own->isEnabled());
        }
        if (!own->isEnabled())
            if (UWindow* window = getWindow(); window && window->hasFocus(this)) window->setFocus(nullptr);
        return;
    }
    if (!isValue(subject)) return;
    auto* sender = static_cast<UValue*>(subject);
    // Going off says nothing about the choice. This also stops the notices caused by
    // `radioGroupMemberOff` further down.
    if (sender->getValue() == sender->getMin()) return;
    if (std::find(members.begin(), members.end(), sender) == members.end()) return;
    // A notice older than the group's own change (both wait to be delivered):
    // the group has not shown its value yet, and its own notice decides.
    if (UValue* current = getMember(own->getValue());
        current && current != sender && current->isEnabled() && current->getValue() != current->getMax())
        return;
    int32 position = 0;
    // Held: the edit below may reach code that lets members go.
    std::vector<UValue*> snapshot = members;
    for (UValue* member : snapshot)
        member->retain();
    // With members A, B, C, index 0 and B just turned on, A goes off, the index is edited to 1 and
    // C goes off. The notice from that edit finds B already on and changes no member.
    for (UValue* member : snapshot)
    {
        if (member == sender)
        {
            if (own->getValue() != position) editTo(own, position);
        }
        else
            radioGroupMemberOff(member);
        ++position;
    }
    for (UValue* member : snapshot)
        member->releaseRef();
}

bool URadioGroup::attached(UView* parentView)
{
    // With kRespectValue `addControl` leaves the maximum alone, so it is set here from the members
    // that have joined by now.
    if (style & kRespectValue) setMax(countMembers() - 1);
    return UControl::attached(parentView);
}

// ===================================================== URadioGroupControl

URadioGroupControl::URadioGroupControl(UValue* value) : UControl(Rect(), nullptr, value)
{
    if (!value)
    {
        auto* own = new UIntValue(0, 1);
        UControl::setValue(own);
        // The control took its own reference in `setValue`, so the one from `new` is given back.
        own->releaseRef();
    }
}

URadioGroupControl::URadioGroupControl(const Rect& frame, int16 newStyle, UValue* given,
                                       UBitmapCollection* collection)
    : UControl(frame, nullptr, given), style(newStyle), bitmaps(collection)
{
    if (!given)
    {
        auto* own = new UStringListValue;
        UControl::setValue(own);
        own->releaseRef();
        return;
    }
    UValue* value = getValue();
    // The loop below moves the value through all its entries to read their texts, so the current
    // choice is kept here and put back at the end.
    const int32 current = value->getValue();
    const bool row = (style & kRow) != 0;
    const int32 extent = row ? frame.getWidth() : frame.getHeight();
    const int32 n = value->getMax() + 1;
    // A maximum of -1 means no entries. Leaving here also avoids the division by zero below.
    if (n <= 0) return;
    // Whole pixels only: a column 100 high with 3 entries gives steps of 33, so the buttons end at
    // 99 and one pixel stays free.
    const int32 step = extent / n;
    for (int32 i = 0; i <= value->getMax(); ++i)
    {
        const Rect r = row ? Rect(i * step, 0, (i + 1) * step, frame.getHeight())
                           : Rect(0, i * step, frame.getWidth(), (i + 1) * step);
        // `toString` gives the text of the current entry, so the value has to stand on entry i
        // first.
        value->setValue(i);
        Veltraxon::String text;
        value->toString(text);
        UControl* button = nullptr;
        if (!bitmaps)
            button = new URadioButton(r, nullptr, text.text16());
        else
        {
            // A switch takes the size of its bitmap, placed at the top left of its cell. Without a
            // bitmap for this entry its size is 0 by 0.
            UBitmap* bitmap = bitmaps->at(i);
            const int32 w = bitmap ? bitmap->getWidth() : 0, h = bitmap ? bitmap->getHeight() : 0;
            button = new USwitch(Rect(r.left, r.top, r.left + w, r.top + h), nullptr, bitmap, kButtonStyle);
        }
        button->getValue()->addDependent(this);
        // Remembered so that the destructor can sign off from exactly the values it signed on to.
        listened.push_back(button->getValue());
        addView(button);
    }
    value->setValue(current);
}

// `listened` starts empty in the copy, and `bitmaps` is shared as a bare pointer without a
// reference.
URadioGroupControl::URadioGroupControl(const URadioGroupControl& other)
    : UControl(other), style(other.style), bitmaps(other.bitmaps)
{
}

URadioGroupControl::~URadioGroupControl()
{
    for (UValue* value : listened)
        value->removeDependent(this);
    listened.clear();
}

// Positions count the child controls and skip other views. `position` may be null, and it is left
// unwritten when no control matches.
UControl* URadioGroupControl::findButton(UValue* value, int32* position) const
{
    int32 index = 0;
    for (UView* child : subViews())
    {
        if (!child->isA("UControl")) continue;
        auto* control = static_cast<UControl*>(child);
        if (control->getValue() == value)
        {
            if (position) *position = index;
            return control;
        }
        ++index;
    }
    return nullptr;
}

void URadioGroupControl::update(CmObject* subject, int32 message)
{
    UValue* own = getValue();
    if (subject == own)
    {
        // The base class handles the end of the value, and the buttons are not touched on that
        // path.
        if (message == UValue::kDestroyed)
        {
            UControl::update(subject, message);
            return;
        }
        // Every child counts here, controls or not.
        UView* child = getSubView(own->getValue());
        if (child && child->isA("UControl"))
        {
            auto* button = static_cast<UControl*>(child);
            if (button->getIntValue() == button->getMin())
            {
                button->getValue()->beginEdit();
                button->getValue()->setValueAndUpdate(button->getMax());
                button->getValue()->endEdit();
            }
        }
        // The others go off and are drawn so: a button left on would later
        // report itself and take the group back to its page.
        for (UView* other : subViews())
            if (other != child && other->isA("UControl"))
                radioGroupTurnOff(static_cast<UControl*>(other));
        return;
    }
    if (!isValue(subject)) return;
    auto* sender = static_cast<UValue*>(subject);
    if (message == UValue::kDestroyed)
    {
        // The button is looked up by comparing pointers, without reading the dying value. It
        // leaves the view list before its reference is dropped.
        if (UControl* button = findButton(sender, nullptr))
        {
            removeView(button);
            button->releaseRef();
        }
        sender->removeDependent(this);
        listened.erase(std::remove(listened.begin(), listened.end(), sender), listened.end());
        return;
    }
    // A button that went off does not move the index. This ends the notices sent by
    // `radioGroupTurnOff`.
    if (sender->getValue() <= sender->getMin()) return;
    // `position` stays -1 when no child control is bound to the sender, and the index then keeps
    // its value.
    int32 position = -1, index = 0;
    for (UView* child : subViews())
    {
        if (!child->isA("UControl")) continue;
        auto* control = static_cast<UControl*>(child);
        if (control->getValue() == sender)
            position = index;
        else
            radioGroupTurnOff(control);
        ++index;
    }
    // The edit comes after the loop, so the notice it causes finds the sender on and the other
    // buttons off.
    if (position >= 0 && own->getValue() != position) editTo(own, position);
}

// ======================================================= URadioValueGroup

URadioValueGroup::URadioValueGroup() : indexValue(new UStringListValue)
{
    // Makes the group the owner of its index value. The destructor checks this ownership before it
    // detaches.
    indexValue->setController(this, kIndexTag, false);
}

URadioValueGroup::URadioValueGroup(const URadioValueGroup& other)
    : FController(other), members(other.members), indexValue(other.indexValue)
{
    for (UValue* member : members)
    {
        member->retain();
        member->addDependent(this);
    }
    // The copy takes a reference but does not call `setController`, so the shared index value
    // keeps the owner it had.
    if (indexValue) indexValue->retain();
}

URadioValueGroup::~URadioValueGroup()
{
    for (UValue* member : members)
    {
        member->removeDependent(this);
        member->releaseRef();
    }
    members.clear();
    if (indexValue)
    {
        // A copy may keep the index value: it must not call a group that went.
        if (indexValue->getOwner() == this) indexValue->setController(nullptr, 0, false);
        indexValue->releaseRef();
    }
}

void URadioValueGroup::addValue(UValue* value, const char16* name)
{
    if (!value || std::find(members.begin(), members.end(), value) != members.end()) return;
    members.push_back(value);
    value->retain();
    value->addDependent(this);
    Veltraxon::String entry;
    if (name && *name)
        entry.assign(name);
    else
    {
        char number[16];
        // The member is already in the list, so its position is the count less one: the first
        // unnamed member is called "0".
        std::snprintf(number, sizeof number, "%d", countMembers() - 1);
        entry.assign(number);
    }
    // One entry is appended per member that joins, so entry i of the index value names member i.
    indexValue->appendString(entry.text16());
}

UValue* URadioValueGroup::findValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::string(name) == "index") return indexValue;
    int32 position = 0;
    char rest = 0;
    // The trailing `%c` rejects text after the number: "12" converts one item and passes, "12x"
    // converts two, and "abc" none. A negative number parses but fails the range check below.
    if (std::sscanf(name, "%d%c", &position, &rest) != 1) return nullptr;
    return position >= 0 && position < countMembers() ? members[size_t(position)] : nullptr;
}

void URadioValueGroup::update(CmObject* subject, int32 message)
{
    if (!isValue(subject) || message != UValue::kChanged) return;
    auto* sender = static_cast<UValue*>(subject);
    if (sender == indexValue)
    {
        const int32 position = indexValue->getValue();
        // Only the chosen member is turned on here. Its own notice then takes the path below,
        // which turns the others off.
        if (position >= 0 && position < countMembers()) turnOn(members[size_t(position)]);
        return;
    }
    // A member that goes off is ignored, which also ends the notices of those set to their minimum
    // below.
    if (sender->getValue() == sender->getMin()) return;
    auto found = std::find(members.begin(), members.end(), sender);
    if (found == members.end()) return;
    const int32 position = int32(found - members.begin());
    for (UValue* member : members)
        if (member != sender) member->setValue(member->getMin());
    indexValue->setValue(position);
}
