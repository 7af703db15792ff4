/*
 * Decodes an XSETTINGS byte block into the two maps of XSettings. A bounds-checked cursor, Reader,
 * walks the bytes once from front to back, and readXSettings asks it for the fields in their
 * stored order. The first byte fixes the byte order, so it has to be read before any wider number.
 * A read that does not fit ends the decoding, and the settings stored up to then stay in `out`.
 */
#include "platform/display/xsettings.h"

namespace Platform
{

namespace
{

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    void setBigEndian(bool on) { bigEndian = on; }
    bool skip(size_t count)
    {
        // `offset` moves only after a check like this one, so it stays at or below `size` and the
        // unsigned subtraction cannot wrap. Testing `offset + count > size` could overflow
        // instead.
        if (count > size - offset) return false;
        offset += count;
        return true;
    }
    bool byte(uint8_t& out)
    {
        if (size - offset < 1) return false;
        out = data[offset++];
        return true;
    }
    bool card16(uint16_t& out)
    {
        if (size - offset < 2) return false;
        const uint8_t* p = data + offset;
        out = bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
        offset += 2;
        return true;
    }
    bool card32(uint32_t& out)
    {
        if (size - offset < 4) return false;
        const uint8_t* p = data + offset;
        out = bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                        : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        offset += 4;
        return true;
    }
    // `length` bytes, then the padding to a multiple of four.
    bool text(size_t length, std::string& out)
    {
        // A length of 5 takes 8 bytes, a length of 8 takes 8. `length` is tested on its own too,
        // because rounding up a value near the top of size_t wraps to 0.
        const size_t padded = (length + 3) & ~size_t(3);
        if (length > size - offset || padded > size - offset) return false;
        out.assign(reinterpret_cast<const char*>(data + offset), length);
        offset += padded;
        return true;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
    bool bigEndian = false;
};

} // namespace

bool readXSettings(const uint8_t* data, size_t size, XSettings& out)
{
    if (!data) return false;
    Reader reader(data, size);
    uint8_t order = 0;
    uint32_t serial = 0, count = 0;
    if (!reader.byte(order) || order > 1) return false;
    reader.setBigEndian(order == 1);
    if (!reader.skip(3) || !reader.card32(serial) || !reader.card32(count)) return false;
    // A count beyond the bytes ends at the first setting that does not fit.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t type = 0;
        uint16_t nameLength = 0;
        std::string name;
        uint32_t changed = 0;
        if (!reader.byte(type) || !reader.skip(1) || !reader.card16(nameLength) ||
            !reader.text(nameLength, name) || !reader.card32(changed))
            return false;
        switch (type)
        {
        case 0: // integer
        {
            uint32_t value = 0;
            if (!reader.card32(value)) return false;
            // The same 32 bits read as signed: 0xFFFFFFFF becomes -1. A repeated name replaces the
            // earlier value.
            out.integers[name] = int32_t(value);
            break;
        }
        case 1: // string
        {
            uint32_t length = 0;
            std::string value;
            if (!reader.card32(length) || !reader.text(length, value)) return false;
            out.strings[name] = std::move(value);
            break;
        }
        case 2: // colour: red, blue, green, alpha
            if (!reader.skip(8)) return false;
            break;
        default:
            // The size of an unknown type's value is unknown too, so the next setting could not be
            // found.
            return false;
        }
    }
    return true;
}

} // namespace Platform
