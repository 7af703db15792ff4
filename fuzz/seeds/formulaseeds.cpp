// Seeds of the formula harness: the text forms our formulas print, 8-bit
// (first byte 0) and 16-bit (first byte 1).
#include "seeds/seeds.h"

#include "midi/devices/pvariablearithmetic.h"

namespace
{

// Parses a formula, prints it back and stores the printed text after a byte that tells its width,
// so the seeds hold the parser's own spelling and not the source given here. A source that does
// not parse leaves the text empty, and the seed is then the width byte alone.
Seeds::Bytes formulaSeed(const char* source, bool wide)
{
    Seeds::Bytes bytes{static_cast<uint8_t>(wide ? 1 : 0)};
    PVariableArithmetic* formula = PArithmeticParser::instance()->parse(FString(source));
    FString text;
    if (formula)
    {
        formula->toString(text);
        formula->release();
    }
    // Wide text goes low byte first: 'x' becomes 78 00 in hex, against 78 alone in the narrow
    // form.
    for (int32 i = 0; i < text.length(); ++i)
    {
        const char16 c = text.getChar16(i);
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        if (wide)
            bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

} // namespace

QUIVRA_SEEDS(formulas)
{
    return {
        {"channel", formulaSeed("channel", false)},
        {"status", formulaSeed("176|channel", false)},
        {"value-lsb", formulaSeed("x-(x*128)", false)},
        {"mixed", formulaSeed("(x+1)*2|channel-3", false)},
        {"wide", formulaSeed("x*x+channel", true)},
    };
}
