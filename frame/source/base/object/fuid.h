#pragma once
// The 16-byte identifier of interfaces, classes, plug-ins and objects. Compared
// as a whole; its text form is 32 upper-case hexadecimal digits in byte order.

#include "base/object/ftypes.h"

namespace Veltraxon
{

class FUID
{
public:
    constexpr FUID() : data{} {}
    explicit FUID(const TUID bytes);
    // Each word is stored most significant byte first, word 1 in bytes 0 to 3.
    constexpr FUID(uint32 w1, uint32 w2, uint32 w3, uint32 w4) : data{}
    {
        const uint32 words[4] = {w1, w2, w3, w4};
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                data[i * 4 + b] = static_cast<char>((words[i] >> (24 - 8 * b)) & 0xFF);
    }
    constexpr FUID(const FUID& other) : data{}
    {
        for (int i = 0; i < 16; ++i)
            data[i] = other.data[i];
    }
    constexpr virtual ~FUID() {}

    // From 32 hexadecimal digits in byte order, at compile time:
    // `constinit const FUID IFoo::iid = FUID::fromHex("C3BF6EA2309947529B6BF9901EE33E9B");`
    static constexpr FUID fromHex(const char (&digits)[33]);

    FUID& operator=(const FUID& other);
    FUID& operator=(const TUID bytes);
    void toBytes(TUID bytes) const;

    bool isValid() const;
    // A new universally unique identifier; false, unchanged, when none can be made.
    bool generate();

    // Writes 32 upper-case hex digits and a terminator into at least 33 bytes.
    void toString(char* destination) const;
    // Exactly 32 characters, two per byte; false and unchanged otherwise.
    bool fromString(const char* text);

    bool operator==(const FUID& other) const;
    bool operator!=(const FUID& other) const { return !(*this == other); }
    bool operator==(const TUID bytes) const;

    const char* toTUID() const { return data; }
    operator const char*() const { return data; }

private:
    static constexpr int hexValue(char c)
    {
        return (c >= '0' && c <= '9')   ? c - '0'
               : (c >= 'a' && c <= 'f') ? c - 'a' + 10
               : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                        : 0;
    }
    TUID data;
};

constexpr FUID FUID::fromHex(const char (&digits)[33])
{
    FUID id;
    for (int i = 0; i < 16; ++i)
        id.data[i] = static_cast<char>(hexValue(digits[i * 2]) * 16 + hexValue(digits[i * 2 + 1]));
    return id;
}

// True when the two 16-byte identifiers are equal over all 16 bytes.
bool iidEqual(const void* a, const void* b);

} // namespace Veltraxon
