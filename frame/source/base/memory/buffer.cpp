#include "base/memory/buffer.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "base/strings/vstring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Veltraxon
{

Buffer::Buffer(uint32 size) : data(size ? static_cast<uint8*>(std::malloc(size)) : nullptr)
{
    this->size = data ? size : 0;
}

Buffer::Buffer(uint32 size, uint8 fillByte) : Buffer(size)
{
    if (data) std::memset(data, fillByte, this->size);
}

Buffer::Buffer(const void* bytes, uint32 size) : Buffer(size)
{
    if (data && bytes) std::memcpy(data, bytes, this->size);
}

Buffer::Buffer(const Buffer& other) : Buffer(other.size)
{
    if (data) std::memcpy(data, other.data, size);
    fillSize = std::min(other.fillSize, size);
    growStep = other.growStep;
}

Buffer::~Buffer()
{
    std::free(data);
}

uint32 Buffer::roundedUp(uint32 n)
{
    if (growStep == 0) growStep = kDefaultGrowStep;
    uint64 rounded = (static_cast<uint64>(n) + growStep - 1) / growStep * growStep;
    // Near the top of the 32-bit range the last step is cut short.
    return rounded > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32>(rounded);
}

bool Buffer::setSize(uint32 n)
{
    if (n == size) return (n == 0) == (data == nullptr);
    if (n == 0)
    {
        std::free(data);
        data = nullptr;
    }
    else if (!data)
    {
        data = static_cast<uint8*>(std::malloc(n));
    }
    else if (void* moved = std::realloc(data, n))
    {
        data = static_cast<uint8*>(moved);
    }
    else
    {
        auto* fresh = static_cast<uint8*>(std::malloc(n));
        if (fresh) std::memcpy(fresh, data, std::min(size, n));
        std::free(data);
        data = fresh;
    }
    size = data ? n : 0;
    fillSize = std::min(fillSize, size);
    return (n == 0) == (data == nullptr);
}

bool Buffer::grow(uint32 n)
{
    if (size >= n) return true;
    return setSize(roundedUp(n));
}

bool Buffer::setFillSize(uint32 n)
{
    if (n > size) return false;
    fillSize = n;
    return true;
}

bool Buffer::put(const void* bytes, uint32 count)
{
    if (!bytes) return false;
    if (count == 0) return true;
    if (count > 0xFFFFFFFFu - fillSize) return false;
    if (!grow(fillSize + count)) return false;
    std::memcpy(data + fillSize, bytes, count);
    fillSize += count;
    return true;
}

bool Buffer::putByte(uint8 b)
{
    return put(&b, 1);
}

bool Buffer::putChar16(char16 c)
{
    return put(&c, sizeof c);
}

bool Buffer::putCString(const char8* text)
{
    if (!text) return false;
    std::size_t length = std::strlen(text);
    if (length > 0xFFFFFFFFu) return false;
    return put(text, static_cast<uint32>(length));
}

namespace
{

std::size_t length16(const char16* text)
{
    std::size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

} // namespace

bool Buffer::putString16(const char16* text)
{
    if (!text) return false;
    std::size_t length = length16(text);
    if (length > 0x7FFFFFFFu) return false;
    return put(text, static_cast<uint32>(length * sizeof(char16)));
}

bool Buffer::putString(const ConstString& text)
{
    const char16* units = text.text16();
    if (!units) return false;
    uint64 bytes = (static_cast<uint64>(text.length()) + 1) * sizeof(char16);
    if (bytes > 0xFFFFFFFFu) return false;
    return put(units, static_cast<uint32>(bytes));
}

bool Buffer::shift(uint32 position, int32 amount)
{
    if (amount > 0)
    {
        uint32 gap = static_cast<uint32>(amount);
        if (gap > 0xFFFFFFFFu - fillSize) return false;
        if (!grow(fillSize + gap)) return false;
        if (position < fillSize) std::memmove(data + position + gap, data + position, fillSize - position);
        fillSize += gap;
        return true;
    }
    if (amount < 0)
    {
        uint32 gap = static_cast<uint32>(-static_cast<int64>(amount));
        if (fillSize == 0 || fillSize <= gap) return false;
        // Only bytes that exist behind the closed gap move.
        if (position < fillSize && gap < fillSize - position)
            std::memmove(data + position, data + position + gap, fillSize - position - gap);
        fillSize -= gap;
        return true;
    }
    return true;
}

bool Buffer::prependChar16(char16 c)
{
    if (!shift(0, static_cast<int32>(sizeof c))) return false;
    std::memcpy(data, &c, sizeof c);
    return true;
}

bool Buffer::prependString16(const char16* text)
{
    if (!text) return false;
    std::size_t length = length16(text);
    if (length == 0 || length > 0x3FFFFFFFu) return false;
    int32 bytes = static_cast<int32>(length * sizeof(char16));
    if (!shift(0, bytes)) return false;
    std::memcpy(data, text, static_cast<std::size_t>(bytes));
    return true;
}

void Buffer::fill(uint8 b)
{
    if (data) std::memset(data, b, size);
}

void Buffer::fillRest(uint8 b)
{
    if (data && fillSize < size) std::memset(data + fillSize, b, size - fillSize);
}

uint8& Buffer::byteAt(uint32 i)
{
    if (i < size) return data[i];
    // One per thread, so that out-of-range reads on several threads do not race.
    static thread_local uint8 scratch;
    scratch = 0;
    return scratch;
}

Buffer& Buffer::operator=(const Buffer& other)
{
    if (&other == this) return *this;
    setSize(other.size);
    if (data) std::memcpy(data, other.data, size);
    fillSize = std::min(other.fillSize, size);
    growStep = other.growStep;
    return *this;
}

void Buffer::take(Buffer& other)
{
    if (&other == this) return;
    std::free(data);
    data = other.data;
    size = other.size;
    fillSize = other.fillSize;
    other.data = nullptr;
    other.size = 0;
    other.fillSize = 0;
}

void* Buffer::detach()
{
    void* memory = data;
    data = nullptr;
    size = 0;
    fillSize = 0;
    return memory;
}

bool Buffer::equals(const Buffer& other) const
{
    if (&other == this) return true;
    if (size != other.size) return false;
    return size == 0 || std::memcmp(data, other.data, size) == 0;
}

namespace
{

int hexDigit(char8 c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

bool Buffer::fromHexString(const char8* text)
{
    fillSize = 0;
    if (!text) return false;
    std::size_t length = std::strlen(text);
    if (length == 0 || length % 2 != 0 || length / 2 > 0xFFFFFFFFu) return false;
    uint32 count = static_cast<uint32>(length / 2);
    if (!setSize(count)) return false;
    for (uint32 i = 0; i < count; ++i)
    {
        int high = hexDigit(text[2 * i]);
        int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        data[i] = static_cast<uint8>(high << 4 | low);
    }
    fillSize = count;
    return true;
}

bool Buffer::toHexString(String& text) const
{
    if (!data || size == 0) return false;
    static constexpr char8 digits[] = "0123456789ABCDEF";
    auto* hex = static_cast<char8*>(std::malloc(static_cast<std::size_t>(size) * 2 + 1));
    if (!hex) return false;
    for (uint32 i = 0; i < size; ++i)
    {
        hex[2 * i] = digits[data[i] >> 4];
        hex[2 * i + 1] = digits[data[i] & 0x0F];
    }
    hex[static_cast<std::size_t>(size) * 2] = 0;
    text.takeBuffer(hex, false);
    return true;
}

bool Buffer::toWideString(int32 encoding)
{
    if (fillSize == 0) return true;
    if (fillSize > 0x3FFFFFFEu) return false;
    // The used bytes as terminated text: they need not contain a zero byte, and
    // nothing beyond the fill size is read.
    auto* source = static_cast<char8*>(std::malloc(fillSize + 1));
    if (!source) return false;
    std::memcpy(source, data, fillSize);
    source[fillSize] = 0;

    // Each byte gives at most one unit; room for them and a terminator.
    uint32 units = fillSize;
    auto* wide = static_cast<char16*>(std::malloc((static_cast<std::size_t>(units) + 1) * sizeof(char16)));
    int32 converted = wide ? String::multiByteToWideString(wide, source, static_cast<int32>(units) + 1,
                                                           static_cast<uint32>(encoding))
                           : 0;
    std::free(source);
    if (converted <= 0)
    {
        std::free(wide);
        return false;
    }
    std::free(data);
    data = reinterpret_cast<uint8*>(wide);
    size = 2 * units;
    uint32 bytes = static_cast<uint32>(converted) * 2;
    fillSize = bytes > size ? 0 : bytes;
    return true;
}

bool Buffer::toMultiByteString(int32 encoding)
{
    if (fillSize == 0) return true;
    // The used units as terminated text, bounded by the fill size.
    uint32 units = fillSize / 2;
    auto* source = static_cast<char16*>(std::malloc((static_cast<std::size_t>(units) + 1) * sizeof(char16)));
    if (!source) return false;
    std::memcpy(source, data, static_cast<std::size_t>(units) * sizeof(char16));
    source[units] = 0;

    uint32 room = fillSize;
    auto* narrow = static_cast<char8*>(std::malloc(room));
    int32 written = narrow && room <= 0x7FFFFFFFu
                        ? String::wideStringToMultiByte(narrow, source, static_cast<int32>(room),
                                                        static_cast<uint32>(encoding))
                        : 0;
    std::free(source);
    if (written <= 0)
    {
        std::free(narrow);
        return false;
    }
    std::free(data);
    data = reinterpret_cast<uint8*>(narrow);
    size = room;
    // Written counts the terminator.
    uint32 length = static_cast<uint32>(written) - 1;
    fillSize = length > size ? 0 : length;
    return true;
}

} // namespace Veltraxon

CM_IMPLEMENT_CLASS(CmBuffer, CmObject, 0);

bool CmBuffer::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("CmBuffer")) return false;
    return equals(*static_cast<const CmBuffer*>(other));
}

bool CmBuffer::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32u(size) || !stream->writeInt32u(fillSize)) return false;
    return size == 0 || stream->writeRaw(data, size) == static_cast<int64>(size);
}

bool CmBuffer::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    uint32 storedSize = 0;
    uint32 storedFill = 0;
    if (!stream || !stream->readInt32u(storedSize) || !stream->readInt32u(storedFill)) return false;

    // The block grows with the data that really arrives, so a corrupt size
    // cannot make it larger than what the stream holds.
    constexpr uint32 kFirstStep = 65536;
    uint32 got = 0;
    bool complete = true;
    while (got < storedSize)
    {
        uint32 target = static_cast<uint32>(
            std::min<uint64>(storedSize, std::max<uint64>(kFirstStep, static_cast<uint64>(got) * 2)));
        if (!setSize(target))
        {
            complete = false;
            break;
        }
        uint32 wanted = target - got;
        int64 n = stream->readRaw(data + got, wanted);
        if (n > 0) got += static_cast<uint32>(n);
        if (n != static_cast<int64>(wanted))
        {
            complete = false;
            break;
        }
    }
    if (storedSize == 0) complete = setSize(0);
    if (!complete)
    {
        setSize(got);
        fillSize = std::min(storedFill, size);
        return false;
    }
    fillSize = std::min(storedFill, size);
    return storedFill <= storedSize;
}
