// Seeds of the key text harness: keys as our own writer puts them in both
// forms (the form byte, then the UTF-16 text).
#include "seeds/seeds.h"

#include "base/strings/vstring.h"
#include "gui/commands/ukeycode.h"

#include <string>

namespace
{

// Prints a table of keys as text through the key's own writer, once in the stored and once in the
// display form, and saves the UTF-16 text after a byte that is 0 or 1 for the form. Eight samples
// in two forms give sixteen seeds, named after the sample and the form.
struct Sample
{
    const char* name;
    UKeyCode key;
};

// Each key has either a character or a key code, with 0 in the other place; the third value holds
// the modifiers.
const Sample kSamples[] = {
    {"command_s", UKeyCode(u's', 0, UKeyCode::kCommand)},
    {"all_modifiers_f1", UKeyCode(0, 40, 15)},
    {"pad_plus", UKeyCode(0, 35, UKeyCode::kCommand)},
    {"plus_character", UKeyCode(u'+', 0, UKeyCode::kCommand)},
    {"question_mark", UKeyCode(u'?', 0, UKeyCode::kShift)},
    {"digit", UKeyCode(0, 129, UKeyCode::kOption)},
    {"next", UKeyCode(0, 62, 0)},
    {"right_arrow", UKeyCode(0, 13, UKeyCode::kShift | UKeyCode::kControl)},
};

Seeds::Bytes seedOf(const UKeyCode& key, bool display)
{
    Veltraxon::String text;
    key.toString(text, display);
    const std::u16string wide(text.text16());
    Seeds::Bytes bytes{static_cast<uint8_t>(display ? 1 : 0)};
    // Low byte first, so 's' becomes 73 00 in hex.
    for (char16_t c : wide)
    {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

} // namespace

QUIVRA_SEEDS(keytext)
{
    std::vector<Seeds::Seed> seeds;
    for (const Sample& sample : kSamples)
        for (bool display : {false, true})
            seeds.push_back(
                {std::string(sample.name) + (display ? "_display" : "_stored"), seedOf(sample.key, display)});
    return seeds;
}
