// Key command texts as settings files and key command files keep them: the
// first byte picks the form (odd: the display form), the rest is UTF-16
// text. Whatever reads back, writing it and reading that again must give the
// same key, unless the text names no key at all.
#include "base/strings/vstring.h"
#include "gui/commands/ukeycode.h"
#include "support/text.h"

#include <cstdlib>

namespace
{

// Texts of the modifier keys pressed alone are modifier names too, and codes
// without a key have no text: neither can come back as they were.
bool writesItself(const UKeyCode& key)
{
    const UKeyCode normal = key.normalized();
    if (normal.virtualKey >= UKeyCode::kShiftKey && normal.virtualKey <= UKeyCode::kOptionKey) return false;
    if (normal.virtualKey == 0) return normal.character != 0;
    return normal.virtualKey <= 64 || (normal.virtualKey >= 128 && normal.virtualKey <= 137) ||
           (normal.virtualKey >= 145 && normal.virtualKey <= 170);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool display = (data[0] & 1) != 0;
    const std::u16string text = Fuzzing::text16(data + 1, size - 1);
    const UKeyCode key = UKeyCode::fromString(text.c_str(), display);
    if (!writesItself(key)) return 0;
    Veltraxon::String written;
    key.toString(written, display);
    const UKeyCode again = UKeyCode::fromString(written.text16(), display);
    if (again.normalized().toInt() != key.normalized().toInt()) std::abort();
    return 0;
}
