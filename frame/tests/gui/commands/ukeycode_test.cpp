/*
 * Checks UKeyCode, which joins a character, a virtual key and modifier bits, through its canonical
 * form, packed integer, equality and text forms, and UKeyPosition, which maps grid cells to key
 * codes, characters and labels. Most tests walk a table of cases and pass each through keyText or
 * expectKey. Text comes in two forms: a stored one with fixed names and a display one whose names
 * follow the translator. The display names are shared by all key codes, so a test that changes the
 * translation has to call translateNames again after putting it back.
 */
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/commands/ukeycode.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Copies the text out, since the String's buffer ends with this function. A key without text may
// leave a null buffer, which becomes an empty string here.
std::u16string keyText(const UKeyCode& key, bool display, bool modifiersOnly = false)
{
    Veltraxon::String text;
    key.toString(text, display, modifiersOnly);
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

// Compares field by field because operator== is too lenient for these tests: it takes (a, 145, 4)
// and (A, 0, 4) as equal.
void expectKey(const UKeyCode& key, char16 character, uint8 virtualKey, uint8 modifiers)
{
    EXPECT_EQ(key.character, character);
    EXPECT_EQ(key.virtualKey, virtualKey);
    EXPECT_EQ(key.modifiers, modifiers);
}

TEST(UKeyCode, NormalizeMakesTheCanonicalForm)
{
    struct Case
    {
        UKeyCode given;
        UKeyCode expected;
    };
    // Letters count up from 145 for a, so z is 145 + 25 = 170. Shift alone is dropped from a
    // character such as ? because typing it already implies the shift, while 5 (Shift 1 + Command
    // 4) is kept whole.
    const Case cases[] = {
        {{u'a', 0, 4}, {0, 145, 4}},   // a letter becomes its virtual key
        {{u'1', 0, 0}, {0, 129, 0}},   // so does a digit
        {{u'z', 170, 4}, {0, 170, 4}}, // a virtual key drops the character
        {{u'?', 0, 1}, {u'?', 0, 0}},  // the shift belongs to the character
        {{u'?', 0, 5}, {u'?', 0, 5}},  // not with another modifier
        {{0, 40, 8}, {0, 40, 8}},
    };
    for (const Case& c : cases)
    {
        const UKeyCode result = c.given.normalized();
        SCOPED_TRACE(testing::Message() << std::hex << c.given.toInt());
        expectKey(result, c.expected.character, c.expected.virtualKey, c.expected.modifiers);
    }
}

TEST(UKeyCode, PacksCharacterVirtualKeyAndModifiers)
{
    // The modifiers fill the top byte, the virtual key the next and the character the low 16 bits:
    // 4, 145 = 0x91 and a = 0x61 give 0x04910061.
    EXPECT_EQ(UKeyCode(u'a', 145, 4).toInt(), 0x04910061u);
    EXPECT_EQ(UKeyCode(u's', 0, UKeyCode::kCommand).normalized().toInt(), 77791232u); // 163 << 16 | 4 << 24
    // Unpacking does not normalize: 0x08280041 keeps its character A beside virtual key 0x28 = 40,
    // although the canonical form would drop the character.
    const UKeyCode back = UKeyCode::fromInt(0x08280041u);
    expectKey(back, u'A', 40, 8);
    EXPECT_EQ(UKeyCode().toInt(), 0u);
    // A character above 0x7FFF stays in its 16 bits.
    EXPECT_EQ(UKeyCode(u'\uffe9', 0, 0).toInt(), 0xFFE9u);
}

TEST(UKeyCode, EqualityIgnoresCaseButNotModifiers)
{
    EXPECT_EQ(UKeyCode(u'a', 0, 4), UKeyCode(u'A', 0, 4));
    EXPECT_NE(UKeyCode(0, 40, 0), UKeyCode(0, 40, 4));
    EXPECT_NE(UKeyCode(u'a', 0, 4), UKeyCode(u'b', 0, 4));
    EXPECT_NE(UKeyCode(0, 40, 0), UKeyCode(0, 41, 0)) << "no characters to match";
    // The virtual keys differ, 145 against 0, so the match rests on the characters alone. Two zero
    // characters, as in the pair before, do not count as such a match.
    EXPECT_EQ(UKeyCode(u'a', 145, 4), UKeyCode(u'A', 0, 4));
}

TEST(UKeyCode, WritesTheStoredAndTheDisplayForm)
{
    struct Case
    {
        UKeyCode key;
        const char16* stored;
        const char16* display;
    };
    // The modifier bits are Shift 1, Option 2, Command 4 and Control 8. Written before a key, they
    // come in the order Command, Control, Option, Shift, so 15 names all four that way.
    const Case cases[] = {
        {{u'a', 0, 5}, u"Command+Shift+A", u"Ctrl+Shift+A"},
        {{u'z', 0, 4}, u"Command+Z", u"Ctrl+Z"},
        {{0, 40, 8}, u"Control+F1", u"Meta+F1"},
        {{0, 13, 15}, u"Command+Control+Option+Shift+Right Arrow", u"Ctrl+Meta+Alt+Shift+Right Arrow"},
        {{u'?', 0, 1}, u"?", u"?"},
        {{0, 129, 2}, u"Option+1", u"Alt+1"},
        {{0, 62, 0}, u"Next", u"Next"},
        {{0, 35, 4}, u"Command+Pad +", u"Ctrl+Pad +"},
        {{0, 0, 2}, u"", u""},   // modifiers without a key have no text
        {{0, 100, 0}, u"", u""}, // a virtual key that names no key
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.key.toInt());
        EXPECT_EQ(keyText(c.key, false), c.stored);
        EXPECT_EQ(keyText(c.key, true), c.display);
    }
    // With modifiersOnly set, a code without a key gives its modifier names, with no trailing
    // plus: 3 is Option 2 + Shift 1.
    EXPECT_EQ(keyText(UKeyCode(0, 0, 3), false, true), u"Option+Shift");
    EXPECT_EQ(keyText(UKeyCode(0, 0, 2), true, true), u"Alt");
}

TEST(UKeyCode, ReadsTheTextForms)
{
    struct Case
    {
        const char16* text;
        bool display;
        // The raw result of reading: a letter fills both the character and the virtual key, so
        // these values differ from the canonical form, where the character would be 0.
        UKeyCode expected;
    };
    // In "Command++" the first plus ends the modifier name and the second is the key itself. The
    // order of the modifiers does not matter on reading, and "Ctrl+Alt+Meta+Z" sums to 4 + 2 + 8 =
    // 14.
    const Case cases[] = {
        {u"Command++", false, {u'+', 0, 4}},
        {u"+", false, {u'+', 0, 0}},
        {u"F10", false, {0, 49, 0}}, // whole names only, not F1
        {u"Next", false, {0, 8, 0}},
        {u"Command+Shift+A", false, {u'A', 145, 5}},
        {u"Shift+Command+A", false, {u'A', 145, 5}},
        {u"Command+a", false, {u'a', 145, 4}}, // not normalized
        {u"Shift", false, {0, 54, 0}},         // a modifier name without "+" is the key
        {u"Pad +", false, {0, 35, 0}},
        {u"Command+Pad +", false, {0, 35, 4}},
        {u"Ctrl+Alt+Meta+Z", false, {u'Z', 170, 14}}, // the other names read too
        {u"Ctrl+Z", true, {u'Z', 170, 4}},
        {u"Meta+F1", true, {0, 40, 8}},
        {u"", false, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::u16string(c.text).size()));
        const UKeyCode key = UKeyCode::fromString(c.text, c.display);
        expectKey(key, c.expected.character, c.expected.virtualKey, c.expected.modifiers);
    }
    // A null text reads as the empty key, just like an empty one.
    expectKey(UKeyCode::fromString(nullptr), 0, 0, 0);
}

TEST(UKeyCode, EveryNamedKeyReadsBackInBothForms)
{
    for (int key = 1; key <= 64; ++key)
    {
        if (key == 62) continue; // shares "Next" with 8
        const UKeyCode code(0, static_cast<uint8>(key), UKeyCode::kCommand | UKeyCode::kShift);
        for (bool display : {false, true})
        {
            // The stored names of the modifier keys are modifier names too:
            // "Command+Shift+Option" reads the Option bit as well.
            if (!display && key >= 54 && key <= 56) continue;
            // The temporary string lives until the end of the full expression, so the pointer
            // stays valid for the whole of fromString.
            const UKeyCode back = UKeyCode::fromString(keyText(code, display).c_str(), display);
            EXPECT_EQ(back.toInt(), code.toInt()) << key << (display ? " display" : " stored");
        }
    }
    // Reading settles the shared name on 8, so virtual key 62 does not survive being written and
    // read back.
    EXPECT_EQ(UKeyCode::fromString(keyText(UKeyCode(0, 62, 0), false).c_str()).virtualKey, 8);
}

TEST(UKeyCode, TheDisplayFormFollowsTheTranslation)
{
    QuivraTesting::ScopedTranslation translation;
    UTranslator* translator = translation.get();
    translation.add(u"Ctrl[Key]", u"Strg[Key]");
    translation.add(u"Del[Key]", u"Entf");
    // Changed translations reach the key names only through this call. The "[Key]" suffix marks
    // the lookup text and is not shown: "Strg[Key]" appears as "Strg", and "Entf", translated
    // without the suffix, works as well.
    UKeyCode::translateNames();
    const UKeyCode key(0, 22, UKeyCode::kCommand);
    EXPECT_EQ(keyText(key, true), u"Strg+Entf");
    EXPECT_EQ(keyText(key, false), u"Command+Del") << "the stored form is never translated";
    expectKey(UKeyCode::fromString(u"Strg+Entf", true), 0, 22, 4);

    translator->resetForTesting();
    // Rebuilds the shared names from the reset translator, so that the tests that follow see
    // "Ctrl" and "Del" again.
    UKeyCode::translateNames();
    EXPECT_EQ(keyText(key, true), u"Ctrl+Del");
}

TEST(UKeyCode, EveryNamedKeyWithEveryModifierSetReadsBackNormalized)
{
    for (int key = 1; key <= 64; ++key)
    {
        // The modifier keys 54 to 56 would be read as modifier names and 62 as 8. That leaves 60
        // keys with 16 modifier sets each.
        if ((key >= 54 && key <= 56) || key == 62) continue;
        for (uint8 modifiers = 0; modifiers < 16; ++modifiers)
        {
            const UKeyCode code(0, static_cast<uint8>(key), modifiers);
            const UKeyCode back = UKeyCode::fromString(keyText(code, false).c_str(), false);
            EXPECT_EQ(back.normalized().toInt(), code.normalized().toInt())
                << key << " with " << int(modifiers);
        }
    }
}

TEST(UKeyCode, ModifierNamesAreParsedAndWrittenAsThePlatformControllerDoes)
{
    // Names of both forms give the same bit, so Alt and Option are both 2. The match is
    // case-sensitive: "shift" gives 0, as does an unknown name.
    const struct
    {
        const char16* text;
        int32 bits;
    } parsed[] = {
        {u"Shift", 1}, {u"Alt", 2}, {u"Option", 2}, {u"Ctrl", 4}, {u"Command", 4}, {u"Meta", 8},
        {u"Control", 8}, {u"none", 0}, {u"Shift+Command", 5}, {u"", 0}, {u"shift", 0},
    };
    for (const auto& c : parsed)
        EXPECT_EQ(UKeyCode::parseModifierNames(Veltraxon::String(c.text)), c.bits);
    // This order, Shift, Command, Option, Control, is not the one toString writes before a key.
    EXPECT_EQ(std::u16string(UKeyCode::getModifierText(5).text16()), u"Shift+Command");
    EXPECT_EQ(std::u16string(UKeyCode::getModifierText(15).text16()), u"Shift+Command+Option+Control");
    EXPECT_TRUE(UKeyCode::getModifierText(0).isEmpty());
    // The key text of a modifier alone: only with modifiersOnly.
    EXPECT_EQ(keyText(UKeyCode(0, 0, 2), false, true), u"Option");
    EXPECT_EQ(keyText(UKeyCode(0, 0, 2), false, false), u"");
}

TEST(UKeyPosition, TheGridReadsTheLayoutsCharacters)
{
    // The headless display answers a US layout.
    const struct
    {
        int32 row;
        int32 column;
        char16 character;
    } cases[] = {
        {2, 1, u'q'}, {2, 10, u'p'}, {1, 1, u'1'}, {1, 12, u'='}, {3, 2, u's'}, {3, 11, u'\''},
        {4, 1, u'z'}, {4, 9, u'.'}, {2, 0, 0},  // Tab types no character a label shows
        {0, 0, 0},    {1, 0, 0},               // cells without a key
        {5, 0, u'a'}, {-1, -1, u'a'}, {0, 18, u'a'}, // outside the grid: the key of code 0
    };
    // Row 5, row -1 and column 18 miss the grid and fall back to code 0, which types a on this
    // layout; a cell without a key answers 0 instead.
    for (const auto& c : cases)
    {
        const UKeyPosition position(c.row, c.column);
        EXPECT_EQ(position.getChar(), c.character) << c.row << "," << c.column;
    }
    EXPECT_EQ(UKeyPosition(2, 1).getKeyCode(), 12);
    EXPECT_EQ(UKeyPosition(0, 3).getKeyCode(), 254);
    const char16* label = UKeyPosition(2, 1).getLabel();
    EXPECT_EQ(std::u16string(label), u"Q");
    // Each getLabel call overwrites the text an earlier one returned, so label turns from "Q" to
    // "2" without being assigned. A caller that keeps a label has to copy it.
    EXPECT_EQ(UKeyPosition(1, 2).getLabel(), label) << "one shared buffer";
    EXPECT_EQ(std::u16string(label), u"2");
    for (char16 character : {u'q', u'a', u'1', u'\0'})
        EXPECT_EQ(UKeyPosition(character), UKeyPosition()) << "no cell holds code 0";
    EXPECT_NE(UKeyPosition(1, 2), UKeyPosition(2, 1));
}

} // namespace
