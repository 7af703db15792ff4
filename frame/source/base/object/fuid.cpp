/*
 * Copies, compares, generates and converts 16-byte identifiers; text and raw bytes share one
 * order, so what toString writes fromString reads back.
 */
#include "base/object/fuid.h"

#include "platform/text/uuid.h"

#include <cstdio>
#include <cstring>

namespace Veltraxon
{

FUID::FUID(const TUID bytes) : data{}
{
    // The parameter is really a pointer, so the length is written out; sizeof would give the
    // pointer's size. Null leaves the zeroes.
    if (bytes) std::memcpy(data, bytes, 16);
}

FUID& FUID::operator=(const FUID& other)
{
    std::memcpy(data, other.data, 16);
    return *this;
}

FUID& FUID::operator=(const TUID bytes)
{
    if (bytes)
        std::memcpy(data, bytes, 16);
    else
        std::memset(data, 0, 16);
    return *this;
}

void FUID::toBytes(TUID bytes) const
{
    std::memcpy(bytes, data, 16);
}

bool FUID::isValid() const
{
    for (char c : data)
        if (c != 0) return true;
    return false;
}

bool FUID::generate()
{
    // Filled in a local buffer first, so a failure leaves the identifier as it was.
    unsigned char bytes[16];
    if (!Platform::generateUuid(bytes)) return false;
    std::memcpy(data, bytes, 16);
    return true;
}

void FUID::toString(char* destination) const
{
    if (!destination) return;
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i)
    {
        // char may be signed; without the cast a byte such as 0xC3 could shift to a negative
        // index. Here it gives C and 3.
        auto byte = static_cast<unsigned char>(data[i]);
        destination[i * 2] = kDigits[byte >> 4];
        destination[i * 2 + 1] = kDigits[byte & 0xF];
    }
    destination[32] = 0;
}

bool FUID::fromString(const char* text)
{
    if (!text || std::strlen(text) != 32) return false;
    for (int i = 0; i < 16; ++i)
    {
        // Each pair is read on its own the way "%2x" does: leading white space
        // is skipped, a pair without a digit gives 0.
        char pair[3] = {text[i * 2], text[i * 2 + 1], 0};
        unsigned int value = 0;
        // The pair 7G gives 7 and G7 gives 0; neither makes the function fail.
        if (std::sscanf(pair, "%2x", &value) != 1) value = 0;
        data[i] = static_cast<char>(value & 0xFF);
    }
    return true;
}

bool FUID::operator==(const FUID& other) const
{
    return std::memcmp(data, other.data, 16) == 0;
}

bool FUID::operator==(const TUID bytes) const
{
    return bytes && std::memcmp(data, bytes, 16) == 0;
}

bool iidEqual(const void* a, const void* b)
{
    // Both pointers must be non-null and reach 16 readable bytes.
    return std::memcmp(a, b, 16) == 0;
}

} // namespace Veltraxon
