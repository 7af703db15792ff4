#pragma once
// The one entity table of the XML readers and writers.
//
// 8-bit XML text is kept in the system's 8-bit character set (Mac Roman by
// default), so a named reference stands for a byte, not for a Unicode
// character: each of the 130 rows carries the byte in Mac Roman and in Latin-1
// beside the name, and the write flag marks the rows the writers use. Every
// lookup takes the first matching row in table order, which is why "frac12"
// and "half" may share a code and "nbsp" wins the byte 255 when writing.
// 16-bit text is escaped through its own five-row table and written as UTF-8.

#include "base/object/ftypes.h"
#include <string>

namespace Veltraxon
{
class Buffer;
}

struct FXmlEntity
{
    uint8 macRomanCode;
    uint8 latin1Code;
    const char8* name;
    bool write;
};

struct FXmlWideEntity
{
    char16 character;
    const char8* name;
    bool write;
};

class FXmlEntities
{
public:
    static constexpr int32 kCount = 130;
    static constexpr int32 kWideCount = 5;

    // Rows 0 to kCount - 1, in table order.
    static const FXmlEntity& at(int32 row);
    static const FXmlWideEntity& wideAt(int32 row);

    // The code of the first row named exactly `name` (`length` bytes), in the
    // Mac Roman or the Latin-1 column; 0 when no row has the name.
    static uint8 codeOf(const char8* name, int32 length, bool latin1 = false);
    // The byte a reference name stands for: "#x" and hexadecimal digits or "#"
    // and decimal digits give the low 8 bits of the number, any other name its
    // row's code. 0 when the name stands for nothing.
    static uint8 referenceCode(const char8* name, int32 length, bool latin1 = false);

    // Decodes the references of an attribute value in place and answers the new
    // length. A reference ends at the next ';' anywhere after its '&'; one that
    // stands for nothing stays as it is. An inserted byte is not decoded again.
    // `nonAscii`, when given, is set when a reference gave a byte of 0x80 or more.
    static int32 decodeAttributeValue(char8* value, int32 length, bool latin1, bool* nonAscii = nullptr);
};

// Appends 8-bit text escaped for an attribute value or character data: the
// written rows by name, other bytes of 0x80 or more as "&#x..;", the rest as
// they are. False only for a null text (or when the buffer cannot grow).
bool appendXmlEscaped(Veltraxon::Buffer& buffer, const char8* text);
// Appends UTF-8 text with '&', '<', '>' and '"' escaped and every other byte
// as it is; null appends nothing.
void appendXmlEscapedUtf8(std::string& out, const char8* text);
// Appends 16-bit text with '&', '<', '>' and '"' escaped, as UTF-8 without a
// terminator. False for a null text, for text that is no valid UTF-16 (an
// unpaired surrogate) or when the buffer cannot grow; nothing is appended then.
bool appendXmlEscapedWide(Veltraxon::Buffer& buffer, const char16* text);
