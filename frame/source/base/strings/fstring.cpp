#include "base/strings/fstring.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/streams/fstream.h"
#include "base/streams/fstreamer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Veltraxon;

namespace
{

constexpr uint32 kFStringUtf8 = 65001;
constexpr uint8 kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

bool writeBytes(FStreamer& stream, const void* bytes, int64 size)
{
    return size == 0 || stream.writeRaw(bytes, size) == size;
}

} // namespace

//------------------------------------------------------------------------------
// FString

const FString& FString::emptyString()
{
    static const FString empty;
    return empty;
}

bool FString::writeToStreamer(FStreamer& stream, const char8* text, int32 length, bool terminator)
{
    if (length < 0) length = text ? static_cast<int32>(std::strlen(text)) : 0;
    if (!text) length = 0;
    if (terminator && length >= 1)
    {
        // The zero byte is written by itself: the text need not be terminated
        // at `length`.
        static const char8 zero = 0;
        return stream.writeInt32(length + 1) && writeBytes(stream, text, length) &&
               writeBytes(stream, &zero, 1);
    }
    return stream.writeInt32(length) && writeBytes(stream, text, length);
}

bool FString::writeString(FStreamer& stream, const ConstString& string)
{
    if (string.length() == 0) return stream.writeInt32(0);
    if (!string.isWide())
        return writeToStreamer(stream, static_cast<const char8*>(string.rawText()), string.length(), true);

    // 16-bit text goes out as UTF-8 converted on a copy; text that does not
    // convert is not written at all.
    String utf8(string);
    if (!utf8.toMultiByte(kFStringUtf8)) return false;
    int32 bytes = utf8.length();
    static const char8 zero = 0;
    int32 count = bytes + (bytes >= 1 ? 1 : 0) + 3;
    if (!stream.writeInt32(count)) return false;
    if (bytes >= 1 && !(writeBytes(stream, utf8.rawText(), bytes) && writeBytes(stream, &zero, 1)))
        return false;
    return writeBytes(stream, kByteOrderMark, 3);
}

bool FString::readFromStreamer(String& string, FStreamer& stream, bool terminator)
{
    int32 count = 0;
    if (!stream.readInt32(count)) return false; // nothing to skip: the count itself was not there
    if (count > kMaxRecordSize)
    {
        // Skipped, but never past the stream's end: the count may be garbage.
        const int64 here = stream.tell();
        const int64 end = stream.seek(0, 2);
        stream.seek(end >= here ? std::min(here + count, end) : here + count, 0);
        return false;
    }

    string.assign(static_cast<const char8*>(nullptr));
    if (count < 1) return true;

    int32 n = terminator ? count - 1 : count;
    if (terminator && n < 1)
    {
        char8 dropped = 0;
        return stream.readRaw(&dropped, 1) == 1;
    }

    // Room for n characters and a terminator; a stored terminator lands in the
    // last place.
    std::vector<uint8> block(static_cast<std::size_t>(n) + 1, 0);
    if (stream.readRaw(block.data(), count) != count) return false;

    int32 length = n;
    bool marked = false;
    if (count >= 4)
    {
        if (std::memcmp(block.data() + count - 3, kByteOrderMark, 3) == 0)
        {
            length = n - 3;
            marked = true;
        }
        else if (std::memcmp(block.data(), kByteOrderMark, 3) == 0)
        {
            length = n - 3;
            std::memmove(block.data(), block.data() + 3, static_cast<std::size_t>(length));
            marked = true;
        }
    }
    block[static_cast<std::size_t>(length)] = 0;
    string.assign(reinterpret_cast<const char8*>(block.data()), length, true);
    if (!marked) return true;
    return string.toWideString(kFStringUtf8);
}

bool FString::writeBinary(FStreamer& stream) const
{
    return writeString(stream, *this);
}

bool FString::readBinary(FStreamer& stream)
{
    return readFromStreamer(*this, stream, true);
}

bool FString::writeBinary(FArchive& archive) const
{
    FStream* stream = archive.getStream();
    return stream && writeString(*stream, *this);
}

bool FString::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && readFromStreamer(*this, *stream, true);
}

//------------------------------------------------------------------------------
// CmString

CM_IMPLEMENT_CLASS(CmString, CmObject, 1);

CmString::CmString(const char8* text, int32 count, bool isTerminated) : FString(text, count, isTerminated) {}

CmString::CmString(const char16* text, int32 count, bool isTerminated) : FString(text, count, isTerminated) {}

CmString::CmString(const ConstString& other, int32 count) : FString(other, count) {}

CmString::CmString(const ::Variant& variant) : FString(variant) {}

CmString::CmString(const CmString& other) : CmObject(other), FString(other) {}

CmString& CmString::operator=(const CmString& other)
{
    FString::operator=(other);
    return *this;
}

bool CmString::isEqual(const CmObject* other) const
{
    if (other && other->isA("CmString"))
    {
        if (auto* string = dynamic_cast<const CmString*>(other)) return compareAt(0, *string, -1, false) == 0;
    }
    return CmObject::isEqual(other);
}

int32 CmString::compare(const CmObject* other) const
{
    if (other && other->isA("CmString"))
    {
        if (auto* string = dynamic_cast<const CmString*>(other)) return compareAt(0, *string, -1, false);
    }
    return CmObject::compare(other);
}

namespace
{

// Characters count as signed numbers; the arithmetic is unsigned 32-bit.
template <typename Signed, typename Unit>
uint32 hashUnits(const Unit* text, int32 length, uint32 tableSize)
{
    if (tableSize == 0) tableSize = 1; // a table has at least one slot
    uint32 h = 0;
    for (int32 i = 0; i < length; i++)
    {
        auto c = static_cast<Signed>(text[i]);
        h = (h * 64u + static_cast<uint32>(static_cast<int32>(c))) % tableSize;
    }
    return h;
}

} // namespace

uint32 CmString::hash(uint32 tableSize) const
{
    const void* text = rawText();
    if (!text) return 0;
    if (isWide()) return hashUnits<int16>(static_cast<const char16*>(text), length(), tableSize);
    return hashUnits<int8>(static_cast<const char8*>(text), length(), tableSize);
}

uint32 CmString::hash(const char8* text, uint32 tableSize)
{
    if (!text) return 0;
    return hashUnits<int8>(text, static_cast<int32>(std::strlen(text)), tableSize);
}

uint32 CmString::hash(const char16* text, uint32 tableSize)
{
    if (!text) return 0;
    int32 length = 0;
    while (text[length])
        length++;
    return hashUnits<int16>(text, length, tableSize);
}

bool CmString::readBinary(FArchive& archive)
{
    return FString::readBinary(archive);
}

bool CmString::writeBinary(FArchive& archive)
{
    return FString::writeBinary(archive);
}

bool CmString::storeAttributes(FAttributes& attributes)
{
    if (isWide()) return attributes.setString16("s", text16());
    return attributes.setString("s", text8());
}

bool CmString::restoreAttributes(FAttributes& attributes)
{
    // In the width stored.
    return attributes.getString("s", *this);
}

namespace
{

// Adds the part when it is not empty; the container owns what it takes.
void addPart(CmContainer& container, CmString* part, bool trim)
{
    if (trim) part->trim(String::kTrimWhiteSpace);
    if (part->isEmpty() || !container.add(part)) part->releaseRef();
}

template <typename Char>
int32 splitText(const Char* text, CmContainer& container, Char separator, bool trim)
{
    container.ownership = 1;
    if (!text) return container.count();
    String rest(text);
    for (int32 at = rest.findNext(0, separator); at >= 0; at = rest.findNext(0, separator))
    {
        addPart(container, new CmString(rest, at), trim);
        rest.remove(0, at + 1);
    }
    addPart(container, new CmString(rest), trim);
    return container.count();
}

} // namespace

int32 CmString::split(const char16* text, CmContainer& container, char16 separator, bool trim)
{
    return splitText(text, container, separator, trim);
}

int32 CmString::split(const char8* text, CmContainer& container, char8 separator, bool trim)
{
    return splitText(text, container, separator, trim);
}
