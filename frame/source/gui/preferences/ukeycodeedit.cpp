#include "gui/preferences/ukeycodeedit.h"

#include "base/strings/vstring.h"
#include "gui/controller/uinputrouting.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"

namespace
{

struct KeyEditReserved
{
    uint8 virtualKey;
    uint8 modifiers;
};

// Focus travel, paging, help and the modifier keys alone.
constexpr KeyEditReserved kKeyEditReserved[] = {
    {2, 0}, {2, UKeyCode::kShift}, {15, 0}, {16, 0}, {40, 0}, {UKeyCode::kShiftKey, 0}, {UKeyCode::kCommandKey, 0},
    {UKeyCode::kOptionKey, 0},
};

char16 keyEditUpper(char16 c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16>(c - u'a' + u'A') : c;
}

} // namespace

UKeyCodeEdit::UKeyCodeEdit(const Veltraxon::Rect& frame, int32 style) : UTextDisplay(frame, style, nullptr, nullptr, 0)
{
    setWantsFocus(true);
}

UKeyCodeEdit::UKeyCodeEdit(const UKeyCodeEdit& other) : UTextDisplay(other), keyCode(other.keyCode) {}

UKeyCodeEdit::~UKeyCodeEdit()
{
    hookKeys(false);
}

void UKeyCodeEdit::hookKeys(bool on)
{
    if (on == hooked) return;
    hooked = on;
    if (on)
        UInputRouting::addKeyboardHook(&keyHook);
    else
        UInputRouting::removeKeyboardHook(&keyHook);
}

bool UKeyCodeEdit::isCapturable(const UKeyCode& key)
{
    if (key.character == 0 && (key.virtualKey == UKeyCode::kShiftKey || key.virtualKey == UKeyCode::kCommandKey ||
                               key.virtualKey == UKeyCode::kOptionKey))
        return false;
    for (const KeyEditReserved& reserved : kKeyEditReserved)
        if (key.virtualKey == reserved.virtualKey && key.modifiers == reserved.modifiers) return false;
    return true;
}

bool UKeyCodeEdit::onKeyDown(const UKeyCode& key)
{
    if (!isCapturable(key)) return false;
    keyCode = key;
    keyCode.character = keyEditUpper(keyCode.character);
    Veltraxon::String text;
    keyCode.toString(text, true, false);
    setText(text);
    changed(1);
    return true;
}

void UKeyCodeEdit::swapColors()
{
    // As shown now: the scheme's look until the field has its own.
    UFont font = getTextFont();
    const UBrush brush = getFillBrush();
    const UColor text = font.getColor();
    font.setColor(brush.getColor());
    setFont(font);
    setBackgroundBrush(UBrush(text));
    invalidate();
}

void UKeyCodeEdit::onFocusIn()
{
    swapColors();
    hookKeys(true);
}

void UKeyCodeEdit::onFocusOut()
{
    hookKeys(false);
    swapColors();
}
