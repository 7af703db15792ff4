#pragma once
// UKeyCode, one key stroke: a typed character or a named virtual key, with the
// modifier keys held. It is a plain 4-byte value passed by value everywhere
// (menus, key commands, views). Its packed 32-bit form (`toInt`) of the
// normalized code is the key under which key commands are found, so that the
// letter case and whether a letter or digit came as a character or as its
// virtual key do not matter.
//
// Two text forms: the stored form ("Command+Shift+A", fixed English names)
// that settings files keep, and the display form ("Ctrl+Shift+A") that menus
// and tool tips show, translated once at start-up.

#include "base/object/ftypes.h"

namespace Veltraxon
{
class String;
}

class UKeyCode
{
public:
    // Modifier bits.
    static constexpr uint8 kShift = 1;
    static constexpr uint8 kOption = 2;
    static constexpr uint8 kCommand = 4;
    static constexpr uint8 kControl = 8;

    // Named virtual keys (1 to 64) used by the framework itself; letters and
    // digits have the virtual key of their upper-case character plus 80.
    static constexpr uint8 kBackspace = 1;
    static constexpr uint8 kReturn = 4;
    static constexpr uint8 kEscape = 6;
    static constexpr uint8 kSpace = 7;
    static constexpr uint8 kEnd = 9;
    static constexpr uint8 kHome = 10;
    static constexpr uint8 kLeft = 11;
    static constexpr uint8 kUp = 12;
    static constexpr uint8 kRight = 13;
    static constexpr uint8 kDown = 14;
    static constexpr uint8 kEnter = 19;
    static constexpr uint8 kDelete = 22;
    static constexpr uint8 kShiftKey = 54;
    static constexpr uint8 kCommandKey = 55;
    static constexpr uint8 kOptionKey = 56;
    static constexpr uint8 kLetterOffset = 80;

    constexpr UKeyCode() = default;
    constexpr UKeyCode(char16 character, uint8 virtualKey, uint8 modifiers)
        : character(character), virtualKey(virtualKey), modifiers(modifiers)
    {
    }

    // Same modifiers, and the same non-zero virtual key or the same non-zero
    // character regardless of case.
    bool operator==(const UKeyCode& other) const;
    bool operator!=(const UKeyCode& other) const { return !(*this == other); }

    // All three fields 0.
    bool isEmpty() const { return character == 0 && virtualKey == 0 && modifiers == 0; }

    // Character in bits 0-15, virtual key 16-23, modifiers 24-31.
    uint32 toInt() const
    {
        return static_cast<uint32>(static_cast<uint16>(character)) | (static_cast<uint32>(virtualKey) << 16) |
               (static_cast<uint32>(modifiers) << 24);
    }
    static UKeyCode fromInt(uint32 packed)
    {
        return UKeyCode(static_cast<char16>(packed & 0xFFFF), static_cast<uint8>((packed >> 16) & 0xFF),
                        static_cast<uint8>(packed >> 24));
    }

    // The canonical form: upper case; a letter or digit becomes its virtual
    // key; a virtual key drops the character; Shift on a character without
    // case (such as "?") belongs to the character and goes.
    UKeyCode& normalize();
    UKeyCode normalized() const
    {
        UKeyCode copy = *this;
        return copy.normalize();
    }

    // The text of the key into `out`: modifiers in the order Command, Control,
    // Option, Shift joined by "+", then the key. `display` uses the names the
    // user sees, else the stored names. A code with modifiers and no key has no
    // text unless `modifiersOnly` asks for the modifiers alone.
    void toString(Veltraxon::String& out, bool display, bool modifiersOnly = false) const;
    // Reads a text `toString` wrote (in the same form); an unknown key name
    // reads as its first character. The result is not normalized.
    static UKeyCode fromString(const char16* text, bool display = false);

    // The modifier bits whose names the text holds: "Shift" 1, "Alt" or
    // "Option" 2, "Ctrl" or "Command" 4, "Meta" or "Control" 8.
    static int32 parseModifierNames(const Veltraxon::String& text);
    // The set modifiers' stored names joined with "+", in the order Shift,
    // Command, Option, Control; empty for none.
    static Veltraxon::String getModifierText(int32 modifiers);

    // Builds the translated names of the display form; run at start-up after
    // the translations are loaded. Until then the display form uses the
    // untranslated display names.
    static void translateNames();

    // Set by a text-editing view on a key event it leaves unhandled: the key
    // is meant to go past the framework's key handling. It is part of the
    // event, not of the key: comparisons, the packed form and the texts
    // ignore it.
    void setPastFramework() const { pastFramework = true; }
    bool isPastFramework() const { return pastFramework; }

    char16 character = 0;
    uint8 virtualKey = 0;
    uint8 modifiers = 0;

private:
    mutable bool pastFramework = false;
};

// Where a key sits on the computer keyboard: a row (0 to 4, the function row
// first) and a column (0 to 17) of a fixed grid of layout-independent key
// codes. The virtual keyboard of the MIDI editors maps computer keys to notes
// through it. (-1, -1) is no position.
class UKeyPosition
{
public:
    constexpr UKeyPosition() = default;
    constexpr UKeyPosition(int32 row, int32 column) : row(row), column(column) {}
    // Searches the grid for a cell of key code 0, which no cell holds: always
    // (-1, -1). The virtual keyboard then falls back to its own maps.
    explicit UKeyPosition(char16 character);

    bool operator==(const UKeyPosition& other) const { return row == other.row && column == other.column; }
    bool operator!=(const UKeyPosition& other) const { return !(*this == other); }

    // The key code of the cell; 0 outside the grid, 254 for a cell without a
    // key.
    int32 getKeyCode() const;
    // What the key types on the current layout without modifiers, lower case
    // for letters; 0 when it types nothing.
    char16 getChar() const;
    // The same as a one-character text, upper case for letters, in one
    // buffer shared by all positions: the next call overwrites it.
    const char16* getLabel() const;

    // The character a key code types on the current layout; 0 for none.
    static char16 getCharForKeyCode(int32 keyCode);

    int32 row = -1;
    int32 column = -1;
};
