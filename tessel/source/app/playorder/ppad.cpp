#include "app/playorder/ppad.h"

#include "base/values/uvalue.h"
#include "gui/graphics/ucolor.h"
#include "gui/menus/umenu.h"
#include "gui/values/ucolorvalue.h"
#include "gui/values/umenuvalue.h"
#include "gui/values/uvaluecontainer.h"

namespace PlayOrder
{

PPad::PPad(IPadReceiver* receiver, UMenu* menu) : receiver(receiver), menu(menu)
{
    values = new UValueContainer;
    values->addBoolValue(this, kPadTag, "pad");
    // The value holds the shared menu with a reference of its own.
    if (menu) menu->retain();
    auto* assignment = new UMenuValue(menu);
    assignment->setValue(kNone);
    values->addValue(assignment, this, kMenuTag, "padMenu");
    values->addValue(new UColorValue, this, kColorTag, "padColor");
    values->addStringValue(this, kLabelTag, "padLabel");
    values->addStringValue(this, kRemoteTag, "padRemote");
    values->addBoolValue(this, kAssignedTag, "padAssigned");
    values->addIntValue(kIdle, kQueued, this, kActivityTag, "padActivity");
    values->addBoolValue(this, kBlinkerTag, "padBlinker");
    setColor(UColor(32));
}

PPad::~PPad()
{
    values->releaseRef();
}

UValue* PPad::own(int32 tag) const
{
    return values->findValueByTag(tag);
}

int32 PPad::getAssignment() const
{
    UValue* assignment = own(kMenuTag);
    return assignment ? assignment->getValue() : -1;
}

void PPad::setAssignment(int32 index)
{
    if (UValue* assignment = own(kMenuTag)) assignment->setValue(index);
    if (UValue* assigned = own(kAssignedTag)) assigned->setValue(index != kNone ? 1 : 0);
    if (receiver) receiver->padAssignmentChanged(this);
}

void PPad::setLabel(const char16* text)
{
    if (UValue* label = own(kLabelTag); label && label->isA("UStringValue"))
        static_cast<UStringValue*>(label)->setString(text ? text : u"");
}

const char16* PPad::getLabel() const
{
    UValue* label = own(kLabelTag);
    const char16* text = label && label->isA("UStringValue")
                             ? static_cast<UStringValue*>(label)->getString().text16()
                             : nullptr;
    return text ? text : u"";
}

void PPad::setColor(const UColor& color)
{
    if (UValue* value = own(kColorTag); value && value->isA("UColorValue"))
        static_cast<UColorValue*>(value)->setColor(color);
}

int32 PPad::getActivity() const
{
    UValue* activity = own(kActivityTag);
    return activity ? activity->getValue() : kIdle;
}

void PPad::setActivity(int32 state)
{
    const int32 current = getActivity();
    if (state == kQueued && current == kPlaying) return;
    if (state == current) return;
    if (UValue* activity = own(kActivityTag)) activity->setValue(state);
}

UValue* PPad::findValue(const char8* name)
{
    return values->findValue(name);
}

bool PPad::isMyKey(UKeyCode key) const
{
    const UKeyCode normal = key.normalized();
    if (normal.modifiers & (UKeyCode::kOption | UKeyCode::kCommand | UKeyCode::kControl)) return false;
    if (normal.virtualKey >= 128)
    {
        const int32 character = normal.virtualKey - UKeyCode::kLetterOffset;
        return character >= 'A' && character <= 'Z' && character - 'A' == getAssignment();
    }
    return normal.virtualKey == UKeyCode::kSpace && getAssignment() == kStop;
}

bool PPad::onKeyDown(UKeyCode key)
{
    return isMyKey(key) && receiver && receiver->padPressed(this);
}

bool PPad::onKeyUp(UKeyCode key)
{
    return isMyKey(key) && receiver && receiver->padReleased(this);
}

void PPad::update(CmObject* sender, int32 code)
{
    if (code == UValue::kChanged && sender)
    {
        if (sender == own(kMenuTag))
        {
            setAssignment(getAssignment());
            return;
        }
        if (sender == own(kPadTag))
        {
            if (receiver)
            {
                if (own(kPadTag)->getValue())
                    receiver->padPressed(this);
                else
                    receiver->padReleased(this);
            }
            return;
        }
    }
    FController::update(sender, code);
}

} // namespace PlayOrder
