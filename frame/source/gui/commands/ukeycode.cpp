/*
 * Converts key codes to and from text, in a fixed stored form and a translated display form, and
 * maps places on a keyboard grid to characters. A key is held as a virtual key, a character or
 * both, and comparing, normalizing and writing fold letter case so these forms agree. The
 * translated names are process-wide tables filled by translateNames; until then the display form
 * falls back to untranslated names. Grid lookups go from the cell's key code through the X11
 * keycode and keysym to a character.
 */
#include "gui/commands/ukeycode.h"

#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"
#include "platform/display/keytranslation.h"

#include <array>
#include <string>
#include <vector>

namespace
{

// The fixed names of the virtual keys 1 to 64: the stored form. 8 and 62 share
// "Next"; reading always gives 8.
constexpr std::array<const char16*, 64> kKeyNames = {
    u"Backspace", u"Tab",    u"Clear",   u"Return",     u"Pause",    u"Esc",          u"Space",
    u"Next",      u"End",    u"Home",    u"Left Arrow", u"Up Arrow", u"Right Arrow",  u"Down Arrow",
    u"PgUp",      u"PgDown", u"Select",  u"F13",        u"Enter",    u"Print Screen", u"Insert",
    u"Del",       u"Help",   u"Pad0",    u"Pad1",       u"Pad2",     u"Pad3",         u"Pad4",
    u"Pad5",      u"Pad6",   u"Pad7",    u"Pad8",       u"Pad9",     u"Pad *",        u"Pad +",
    u"Separator", u"Pad -",  u"Pad .",   u"Pad /",      u"F1",       u"F2",           u"F3",
    u"F4",        u"F5",     u"F6",      u"F7",         u"F8",       u"F9",           u"F10",
    u"F11",       u"F12",    u"NumLock", u"Scroll",     u"Shift",    u"Command",      u"Option",
    u"Equals",    u"AppKey", u"Play",    u"Stop",       u"Prev",     u"Next",         u"VolUp",
    u"VolDown"};

// The modifier bits in the order texts name them: Command, Control, Option, Shift.
constexpr std::array<uint8, 4> kModifierOrder = {UKeyCode::kCommand, UKeyCode::kControl, UKeyCode::kOption,
                                                 UKeyCode::kShift};
// Stored names, in that order.
constexpr std::array<const char16*, 4> kStoredModifiers = {u"Command", u"Control", u"Option", u"Shift"};
// What the keys are called on this platform's keyboards: the command modifier
// is the Ctrl key, the option modifier Alt, the control modifier Meta.
constexpr std::array<const char16*, 4> kDisplayModifiers = {u"Ctrl", u"Meta", u"Alt", u"Shift"};

struct TranslatedNames
{
    std::vector<std::u16string> keys;
    std::vector<std::u16string> modifiers;
};

// Built on first use, so the initializer below finds the tables ready whatever the order of static
// construction.
TranslatedNames& translated()
{
    static TranslatedNames names;
    return names;
}

FInitializer keyNamesInitializer([]() { UKeyCode::translateNames(); }, "UKeyCode");

// Knows capitals only, so callers fold the character to upper case first.
bool isLetterOrDigit(char16 c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

// True for digits and marks such as "?", where Shift can be part of typing the character itself.
bool hasNoCase(char16 c)
{
    return Veltraxon::String::toUpper(c) == Veltraxon::String::toLower(c);
}

// The name + "[Key]" through the translator, cut at the marker.
std::u16string translateName(const char16* name)
{
    std::u16string key = std::u16string(name) + u"[Key]";
    std::u16string result = UTranslator::global()->translate(key.c_str());
    const size_t marker = result.find(u"[Key]");
    // A translation that still carries the marker loses it: "Tab[Key]" becomes "Tab". A marker at
    // the very start is left, since cutting there would give an empty name.
    if (marker != std::u16string::npos && marker > 0) result.resize(marker);
    return result;
}

// The virtual key must be 1 to 64: 0 would wrap to a huge index, and the fixed table is read
// without a check.
std::u16string keyName(uint8 virtualKey, bool display)
{
    const size_t index = static_cast<size_t>(virtualKey) - 1;
    if (display && index < translated().keys.size()) return translated().keys[index];
    return kKeyNames[index];
}

std::u16string modifierName(size_t orderIndex, bool display)
{
    if (!display) return kStoredModifiers[orderIndex];
    if (orderIndex < translated().modifiers.size()) return translated().modifiers[orderIndex];
    return kDisplayModifiers[orderIndex];
}

} // namespace

// Modifiers must match exactly; then either the same virtual key or the same character without
// regard to case is enough. A code with neither key nor character equals nothing, not even itself.
bool UKeyCode::operator==(const UKeyCode& other) const
{
    if (modifiers != other.modifiers) return false;
    if (virtualKey != 0 && virtualKey == other.virtualKey) return true;
    // Two named keys without characters (F1, F2) are not the same key.
    return character != 0 &&
           Veltraxon::String::toUpper(character) == Veltraxon::String::toUpper(other.character);
}

// Brings a code to one form: letters and digits become virtual keys, other characters stay
// characters, and a virtual key drops its character. So 'a' without a virtual key becomes 145 with
// character 0.
UKeyCode& UKeyCode::normalize()
{
    const char16 upper = Veltraxon::String::toUpper(character);
    character = upper;
    if (virtualKey == 0)
    {
        if (isLetterOrDigit(upper))
        {
            virtualKey = static_cast<uint8>(upper + kLetterOffset);
            character = 0;
        }
    }
    else
        character = 0;
    // Shift with a caseless character is taken as already contained in it, so Shift and "?"
    // becomes plain "?". With a further modifier, Shift stays.
    if (virtualKey == 0 && modifiers == kShift && character != 0 && hasNoCase(character)) modifiers = 0;
    return *this;
}

// Works on a folded copy, so the code itself is unchanged. Command and Shift with 'a' gives
// "Command+Shift+A" in the stored form; with modifiersOnly the text is "Command+Shift", without a
// trailing plus.
void UKeyCode::toString(Veltraxon::String& out, bool display, bool modifiersOnly) const
{
    UKeyCode copy = *this;
    const char16 upper = Veltraxon::String::toUpper(copy.character);
    copy.character = upper;
    if (copy.virtualKey == 0 && isLetterOrDigit(upper))
    {
        copy.virtualKey = static_cast<uint8>(upper + kLetterOffset);
        copy.character = 0;
    }
    else if (copy.virtualKey != 0)
        copy.character = 0;

    std::u16string result;
    // The same rule as in normalize, so a code gives the same text whether or not it was
    // normalized first.
    const bool shiftInCharacter =
        copy.virtualKey == 0 && copy.character != 0 && hasNoCase(copy.character) && copy.modifiers == kShift;
    if (!shiftInCharacter)
        for (size_t i = 0; i < kModifierOrder.size(); ++i)
            if (copy.modifiers & kModifierOrder[i])
            {
                if (!result.empty()) result += u'+';
                result += modifierName(i, display);
            }
    if (!modifiersOnly)
    {
        if (!result.empty()) result += u'+';
        const uint8 key = copy.virtualKey;
        if (key == 0 && copy.character != 0)
            result += copy.character;
        else if ((key >= 128 && key <= 137) || (key >= 145 && key <= 170))
            result += static_cast<char16>(key - kLetterOffset);
        else if (key >= 1 && key <= 64)
            result += keyName(key, display);
        else
            // No key (or a code that names none): modifiers alone have no text.
            result.clear();
    }
    out.assign(result.c_str());
}

// Finds modifiers by name anywhere in the text, then takes what follows the separating plus as the
// key. "Command+Shift+A" gives both modifiers, character 'A' and virtual key 145. Null or empty
// text gives a default code.
UKeyCode UKeyCode::fromString(const char16* text, bool display)
{
    UKeyCode code;
    if (!text) return code;
    const std::u16string whole(text);
    auto contains = [&whole](const std::u16string& name)
    { return !name.empty() && whole.find(name) != whole.npos; };
    for (size_t i = 0; i < kModifierOrder.size(); ++i)
    {
        // The stored form accepts both sets of names, so "Ctrl+A" and "Command+A" read alike. The
        // display form accepts only the names that toString would show.
        const bool found = display ? contains(modifierName(i, true))
                                   : contains(kStoredModifiers[i]) || contains(kDisplayModifiers[i]);
        if (found) code.modifiers |= kModifierOrder[i];
    }

    size_t start = 0;
    if (code.modifiers != 0)
    {
        const size_t last = whole.rfind(u'+');
        // Without a plus the name found was the key itself: "Shift" alone becomes virtual key 54
        // without modifiers.
        if (last == whole.npos)
            code.modifiers = 0;
        else if (last + 1 == whole.size())
        {
            // The key is "+" itself: the separator is the one before it.
            const size_t previous = last == 0 ? whole.npos : whole.rfind(u'+', last - 1);
            start = previous == whole.npos ? 0 : previous + 1;
        }
        else
            start = last + 1;
    }

    const std::u16string keyPart = whole.substr(start);
    // The lowest number wins when names are equal, which in the display form also covers keys
    // whose translations coincide.
    for (uint8 key = 1; key <= 64; ++key)
        if (keyPart == keyName(key, display))
        {
            code.virtualKey = key;
            return code;
        }
    if (!keyPart.empty())
    {
        // Only the first unit of an unknown name counts, so "Foo" reads as F. The character keeps
        // its case; only the virtual key is made from the capital.
        code.character = keyPart[0];
        const char16 upper = Veltraxon::String::toUpper(code.character);
        code.virtualKey = isLetterOrDigit(upper) ? static_cast<uint8>(upper + kLetterOffset) : 0;
    }
    return code;
}

// Clears before filling, so a repeated call replaces the names. Both lists keep the order of their
// source arrays, because keyName and modifierName look them up by index.
void UKeyCode::translateNames()
{
    TranslatedNames& names = translated();
    names.keys.clear();
    names.modifiers.clear();
    for (const char16* name : kKeyNames)
        names.keys.push_back(translateName(name));
    for (const char16* name : kDisplayModifiers)
        names.modifiers.push_back(translateName(name));
}

// Looks for each name anywhere in the text, so order and separators do not matter: "Ctrl+Alt"
// gives kCommand and kOption. Unknown words are ignored.
int32 UKeyCode::parseModifierNames(const Veltraxon::String& text)
{
    static constexpr struct
    {
        const char16* name;
        int32 bit;
    } kNames[] = {{u"Shift", kShift},     {u"Alt", kOption},  {u"Option", kOption}, {u"Ctrl", kCommand},
                  {u"Command", kCommand}, {u"Meta", kControl}, {u"Control", kControl}};
    const std::u16string whole(text.text16() ? text.text16() : u"");
    int32 bits = 0;
    for (const auto& entry : kNames)
        if (whole.find(entry.name) != std::u16string::npos) bits |= entry.bit;
    return bits;
}

// Puts Shift first, unlike toString: Command and Shift give "Shift+Command". parseModifierNames
// reads it back, since it ignores order.
Veltraxon::String UKeyCode::getModifierText(int32 modifiers)
{
    static constexpr struct
    {
        int32 bit;
        const char16* name;
    } kOrder[] = {{kShift, u"Shift"}, {kCommand, u"Command"}, {kOption, u"Option"}, {kControl, u"Control"}};
    std::u16string text;
    for (const auto& entry : kOrder)
        if (modifiers & entry.bit)
        {
            if (!text.empty()) text += u'+';
            text += entry.name;
        }
    return Veltraxon::String(text.c_str());
}

// ---------------------------------------------------------------------------

namespace
{

constexpr int32 kKeyGridRows = 5;
constexpr int32 kKeyGridColumns = 18;
// Fills the cells without a key; getCharForKeyCode turns it into no character.
constexpr int32 kNoKey = 254;

// Key codes of the keyboard's rows: the digit row from column 1, Tab and the
// top letter row from column 0, the middle row from column 2 (as the grid was
// laid out: A is not in it), the bottom row from column 1.
constexpr uint8 kKeyGrid[kKeyGridRows][kKeyGridColumns] = {
    {254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254},
    {254, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24, 254, 254, 254, 254, 254},
    {48, 12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 33, 30, 254, 254, 254, 254, 254},
    {254, 254, 1, 2, 3, 5, 4, 38, 40, 37, 41, 39, 254, 254, 254, 254, 254, 254},
    {254, 6, 7, 8, 9, 11, 45, 46, 43, 47, 254, 254, 254, 254, 254, 254, 254, 254},
};

char16 keyPositionLabel[2] = {0, 0};

} // namespace

UKeyPosition::UKeyPosition(char16)
{
    for (int32 r = 0; r < kKeyGridRows; ++r)
        for (int32 c = 0; c < kKeyGridColumns; ++c)
            if (kKeyGrid[r][c] == 0)
            {
                row = r;
                column = c;
                return;
            }
}

// Outside the grid the answer is 0, while an empty cell inside it gives kNoKey.
int32 UKeyPosition::getKeyCode() const
{
    if (row < 0 || row >= kKeyGridRows || column < 0 || column >= kKeyGridColumns) return 0;
    return kKeyGrid[row][column];
}

char16 UKeyPosition::getCharForKeyCode(int32 keyCode)
{
    if (keyCode == kNoKey) return 0;
    const uint32_t keycode = Platform::x11KeycodeForKeyCode(keyCode);
    if (keycode == 0) return 0;
    const uint32_t keysym = UPlatformDisplay::get().keysymAtLevel0(keycode);
    // Dead keys are asked first, so an accent key is shown by its spacing accent; other keysyms
    // fall through to the ordinary conversion.
    uint32_t ucs = Platform::deadKeySpacingAccent(keysym);
    if (ucs == 0) ucs = Platform::keysymToUcs(keysym);
    // The whole unit: a Cyrillic or Greek key reads as its own letter.
    // Characters beyond the basic plane and control characters type nothing
    // a label could show.
    if (ucs < 0x20 || ucs > 0xFFFF) return 0;
    return static_cast<char16>(ucs);
}

char16 UKeyPosition::getChar() const
{
    return Veltraxon::String::toLower(getCharForKeyCode(getKeyCode()));
}

// The text lives in one buffer shared by all positions, so the next call overwrites it; copy it to
// keep it. A position without a character gives an empty label.
const char16* UKeyPosition::getLabel() const
{
    keyPositionLabel[0] = Veltraxon::String::toUpper(getChar());
    keyPositionLabel[1] = 0;
    return keyPositionLabel;
}
