#include "base/streams/fstream.h"

#include "base/memory/buffer.h"
#include "base/strings/vstring.h"

#include <cstring>
#include <new>
#include <vector>

CM_IMPLEMENT_ABSTRACT_CLASS(FStream, CmObject, 1);

namespace
{

constexpr int32 kChunkSize = 1024;

// A failed read counts as a read of nothing.
int64 readSome(FStream& stream, void* buffer, int64 count)
{
    int64 got = stream.readRaw(buffer, count);
    return got < 0 ? 0 : got;
}

void rewindIfMoved(FStream& stream)
{
    if (stream.tell() != 0) stream.rewind();
}

// Chunks from `source` to `destination` until the source runs dry.
bool copyAll(FStream& source, FStream& destination)
{
    rewindIfMoved(source);
    char buffer[kChunkSize];
    for (;;)
    {
        int64 got = readSome(source, buffer, kChunkSize);
        if (got > 0 && destination.writeRaw(buffer, got) != got) return false;
        if (got < kChunkSize) return true;
    }
}

bool copyCounted(FStream& source, FStream& destination, uint32 count)
{
    char buffer[kChunkSize];
    int64 remaining = count;
    while (remaining > 0)
    {
        int64 chunk = remaining < kChunkSize ? remaining : kChunkSize;
        int64 got = readSome(source, buffer, chunk);
        if (got > 0 && destination.writeRaw(buffer, got) != got) return false;
        if (got < chunk) return false;
        remaining -= got;
    }
    return true;
}

bool isLineEnd(int8 byte)
{
    return byte == 13 || byte == 10;
}

bool isBlank(int8 byte)
{
    return byte == 32 || byte == 9;
}

} // namespace

FStream::FStream(const FStream& other)
    : CmObject(other), Veltraxon::FStreamer(other), fileType(other.fileType)
{
}

FStream::~FStream() = default;

tresult FStream::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IBStream::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IBStream*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

uint32 FStream::addRef()
{
    return CmObject::addRef();
}

uint32 FStream::release()
{
    return CmObject::release();
}

bool FStream::writeTo(FStream& destination)
{
    return copyAll(*this, destination);
}

void FStream::setProgress(UProgressHook* /*progress*/) {}

tresult FStream::read(void* buffer, int32 count, int32* countRead)
{
    int64 got = readRaw(buffer, count);
    if (got <= 0) return Veltraxon::kResultFalse;
    if (countRead) *countRead = static_cast<int32>(got);
    return Veltraxon::kResultOk;
}

tresult FStream::write(const void* buffer, int32 count, int32* countWritten)
{
    int64 put = writeRaw(buffer, count);
    if (put < 0 || put < count) return Veltraxon::kResultFalse;
    if (countWritten) *countWritten = static_cast<int32>(put);
    return Veltraxon::kResultOk;
}

tresult FStream::seek(int64 position, int32 mode, int64* newPosition)
{
    if (mode != 1 && mode != 2) mode = 0;
    int64 reached = seek(position, mode);
    if (newPosition) *newPosition = reached;
    return reached < 0 ? Veltraxon::kResultFalse : Veltraxon::kResultOk;
}

tresult FStream::tell(int64* position)
{
    if (!position) return Veltraxon::kInvalidArgument;
    *position = tell();
    return Veltraxon::kResultOk;
}

void FStream::setFileType(const FFileType& type)
{
    fileType = type;
}

bool FStream::copyFrom(FStream& source, uint32 count)
{
    return copyCounted(source, *this, count);
}

bool FStream::copyTo(FStream& destination, uint32 count)
{
    return copyCounted(*this, destination, count);
}

bool FStream::copyFrom(FStream& source)
{
    return copyAll(source, *this);
}

bool FStream::isEqualContent(FStream& other)
{
    rewindIfMoved(*this);
    rewindIfMoved(other);
    char mine[kChunkSize];
    char theirs[kChunkSize];
    for (;;)
    {
        int64 got = readSome(*this, mine, kChunkSize);
        int64 otherGot = readSome(other, theirs, kChunkSize);
        if (got != otherGot) return false;
        if (got > 0 && std::memcmp(mine, theirs, static_cast<size_t>(got)) != 0) return false;
        if (got < kChunkSize) return true;
    }
}

int64 FStream::writeString(const char8* text, bool withTerminator)
{
    if (!text) text = "";
    auto length = static_cast<int64>(std::strlen(text));
    return writeRaw(text, withTerminator ? length + 1 : length);
}

int64 FStream::writeWideString(const char16* text, bool withTerminator)
{
    if (!text) text = u"";
    int64 length = 0;
    while (text[length] != 0)
        ++length;
    if (withTerminator) ++length;
    return writeRaw(text, length * static_cast<int64>(sizeof(char16)));
}

bool FStream::writeSizedString(const char8* text)
{
    size_t length = text ? std::strlen(text) : 0;
    if (text && length >= 0x7FFFFFFF) return false;
    int32 count = text ? static_cast<int32>(length) + 1 : 0;
    if (!writeInt32(count)) return false;
    if (count == 0) return true;
    return writeRaw(text, count) == count;
}

char8* FStream::readSizedString()
{
    int32 count = 0;
    if (!readInt32(count) || count < 1) return nullptr;
    // The count comes from the data: the bytes are gathered as they arrive
    // instead of trusting it with one allocation up front.
    std::vector<char8> bytes;
    constexpr int32 kStep = 65536;
    while (static_cast<int32>(bytes.size()) < count)
    {
        int32 chunk = count - static_cast<int32>(bytes.size());
        if (chunk > kStep) chunk = kStep;
        size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(chunk));
        if (readRaw(bytes.data() + at, chunk) != chunk) return nullptr;
    }
    // Terminated whatever the data held: callers read it as a C string, and
    // a damaged record need not end with its zero.
    auto* block = new (std::nothrow) char8[static_cast<size_t>(count) + 1];
    if (!block) return nullptr;
    std::memcpy(block, bytes.data(), static_cast<size_t>(count));
    block[count] = 0;
    return block;
}

bool FStream::writeText(const Veltraxon::String& text)
{
    Veltraxon::String converted(text);
    bool ascii = converted.isAsciiString();
    if (!converted.toMultiByte(ascii ? 0 : 65001)) return false;
    if (!ascii)
    {
        static const uint8 kMarker[3] = {0xEF, 0xBB, 0xBF};
        if (writeRaw(kMarker, 3) != 3) return false;
    }
    int64 count = static_cast<int64>(converted.length()) + 1;
    return writeRaw(converted.text8(), count) == count;
}

int32 FStream::readText(char16* buffer, int32 capacity)
{
    if (!buffer || capacity < 1) return 0;
    buffer[0] = 0;
    Veltraxon::Buffer bytes;
    bytes.setGrowStep(1024);
    int8 byte = 0;
    bool terminated = false;
    while (readInt8(byte))
    {
        if (!bytes.putByte(static_cast<uint8>(byte))) return 0;
        if (byte == 0)
        {
            terminated = true;
            break;
        }
    }
    // Text cut off by the end of the stream gets its terminator here, so that
    // it converts like terminated text.
    if (!terminated && bytes.getFillSize() > 0 && !bytes.putByte(0)) return 0;

    const uint32 collected = bytes.getFillSize();
    const auto* data = static_cast<const char8*>(bytes.getData());
    if (collected >= 3 && static_cast<uint8>(data[0]) == 0xEF && static_cast<uint8>(data[1]) == 0xBB &&
        static_cast<uint8>(data[2]) == 0xBF)
        Veltraxon::String::multiByteToWideString(buffer, data + 3, capacity, 65001);
    else if (collected >= 2)
        Veltraxon::String::multiByteToWideString(buffer, data, capacity, 0);
    buffer[capacity - 1] = 0;
    int32 length = 0;
    while (buffer[length] != 0)
        ++length;
    return length;
}

int64 FStream::readLine(char8* buffer, int64 size)
{
    if (!buffer || size < 1) return 0;
    int64 stored = 0;
    while (stored < size - 1)
    {
        char8 byte = 0;
        if (readRaw(&byte, 1) != 1) break;
        buffer[stored++] = byte;
        if (byte == 10 || byte == 0) break;
    }
    if (stored >= 2 && buffer[stored - 1] == 10 && buffer[stored - 2] == 13) buffer[stored - 2] = 0;
    buffer[stored] = 0;
    return static_cast<int64>(std::strlen(buffer));
}

bool FStream::readLine(Veltraxon::Buffer& line, bool trim)
{
    int64 position = tell(); // of the byte in hand
    int8 byte = 0;
    if (!readInt8(byte)) return false;

    int64 textStart = -1;
    int64 textEnd = -1; // behind the last content byte
    bool atLineEnd = false;
    for (;;)
    {
        if (isLineEnd(byte))
        {
            atLineEnd = true;
            break;
        }
        if (!trim || !isBlank(byte))
        {
            if (textStart < 0) textStart = position;
            textEnd = position + 1;
        }
        ++position;
        if (!readInt8(byte)) break; // the stream ends inside the line
    }
    if (atLineEnd)
    {
        // The whole run of CR and LF bytes, empty lines included, is passed over.
        ++position;
        while (readInt8(byte) && isLineEnd(byte))
            ++position;
    }
    const int64 next = position;

    int64 length = textStart < 0 ? 0 : textEnd - textStart;
    if (length >= 0xFFFFFFFFLL || !line.grow(static_cast<uint32>(length + 1)))
    {
        seek(next, 0);
        return false;
    }
    // The text again in one piece, so that the block is filled by one read.
    int64 got = 0;
    if (length > 0 && seek(textStart, 0) == textStart)
    {
        got = readRaw(line.getData(), length);
        if (got < 0) got = 0;
    }
    line.setFillSize(static_cast<uint32>(got));
    static_cast<uint8*>(line.getData())[got] = 0;
    seek(next, 0);
    return true;
}
