#include "base/streams/fstreamer.h"

#include <cstring>

namespace Veltraxon
{

QUIVRA_DEFINE_IID(IBStream, "C3BF6EA2309947529B6BF9901EE33E9B");

namespace
{

template <typename T>
void reverseBytes(T& value)
{
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
    {
        unsigned char t = bytes[i];
        bytes[i] = bytes[sizeof(T) - 1 - i];
        bytes[sizeof(T) - 1 - i] = t;
    }
}

} // namespace

template <typename T>
bool FStreamer::writeValue(T value)
{
    if (sizeof(T) > 1 && byteOrder != 0) reverseBytes(value);
    return writeRaw(&value, sizeof(T)) == static_cast<int64>(sizeof(T));
}

template <typename T>
bool FStreamer::readValue(T& value)
{
    T read;
    if (readRaw(&read, sizeof(T)) != static_cast<int64>(sizeof(T)))
    {
        if (sizeof(T) > 1) value = T(0); // single bytes keep their target
        return false;
    }
    if (sizeof(T) > 1 && byteOrder != 0) reverseBytes(read);
    value = read;
    return true;
}

template <typename T>
bool FStreamer::writeArray(const T* values, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        if (!writeValue(values[i])) return false;
    return true;
}

template <typename T>
bool FStreamer::readArray(T* values, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        if (!readValue(values[i])) return false;
    return true;
}

bool FStreamer::writeInt8(int8 value)
{
    return writeValue(value);
}
bool FStreamer::readInt8(int8& value)
{
    return readValue(value);
}
bool FStreamer::writeUInt8(uint8 value)
{
    return writeValue(value);
}
bool FStreamer::readUInt8(uint8& value)
{
    return readValue(value);
}
bool FStreamer::writeInt16(int16 value)
{
    return writeValue(value);
}
bool FStreamer::readInt16(int16& value)
{
    return readValue(value);
}
bool FStreamer::writeInt16u(uint16 value)
{
    return writeValue(value);
}
bool FStreamer::readInt16u(uint16& value)
{
    return readValue(value);
}
bool FStreamer::writeChar16(char16 value)
{
    return writeValue(value);
}
bool FStreamer::readChar16(char16& value)
{
    return readValue(value);
}
bool FStreamer::writeInt32(int32 value)
{
    return writeValue(value);
}
bool FStreamer::readInt32(int32& value)
{
    return readValue(value);
}
bool FStreamer::writeInt32u(uint32 value)
{
    return writeValue(value);
}
bool FStreamer::readInt32u(uint32& value)
{
    return readValue(value);
}
bool FStreamer::writeInt64(int64 value)
{
    return writeValue(value);
}
bool FStreamer::readInt64(int64& value)
{
    return readValue(value);
}
bool FStreamer::writeInt64u(uint64 value)
{
    return writeValue(value);
}
bool FStreamer::readInt64u(uint64& value)
{
    return readValue(value);
}
bool FStreamer::writeFloat(float value)
{
    return writeValue(value);
}
bool FStreamer::readFloat(float& value)
{
    return readValue(value);
}
bool FStreamer::writeDouble(double value)
{
    return writeValue(value);
}
bool FStreamer::readDouble(double& value)
{
    return readValue(value);
}

bool FStreamer::writeBool(bool value)
{
    return writeInt16(value ? 1 : 0);
}

bool FStreamer::readBool(bool& value)
{
    int16 raw = 0;
    bool ok = readInt16(raw);
    value = ok && raw != 0;
    return ok;
}

bool FStreamer::writeInt16Array(const int16* v, int32 n)
{
    return writeArray(v, n);
}
bool FStreamer::readInt16Array(int16* v, int32 n)
{
    return readArray(v, n);
}
bool FStreamer::writeInt16uArray(const uint16* v, int32 n)
{
    return writeArray(v, n);
}
bool FStreamer::readInt16uArray(uint16* v, int32 n)
{
    return readArray(v, n);
}
bool FStreamer::writeInt32Array(const int32* v, int32 n)
{
    return writeArray(v, n);
}
bool FStreamer::readInt32Array(int32* v, int32 n)
{
    return readArray(v, n);
}
bool FStreamer::writeInt32uArray(const uint32* v, int32 n)
{
    return writeArray(v, n);
}
bool FStreamer::readInt32uArray(uint32* v, int32 n)
{
    return readArray(v, n);
}
bool FStreamer::writeInt64Array(const int64* v, int32 n)
{
    return writeArray(v, n);
}
bool FStreamer::readInt64Array(int64* v, int32 n)
{
    return readArray(v, n);
}
bool FStreamer::writeInt64uArray(const uint64* v, int32 n)
{
    return writeArray(v, n);
}
bool FStreamer::readInt64uArray(uint64* v, int32 n)
{
    return readArray(v, n);
}
bool FStreamer::writeFloatArray(const float* v, int32 n)
{
    return writeArray(v, n);
}
bool FStreamer::readFloatArray(float* v, int32 n)
{
    return readArray(v, n);
}
bool FStreamer::writeDoubleArray(const double* v, int32 n)
{
    return writeArray(v, n);
}
bool FStreamer::readDoubleArray(double* v, int32 n)
{
    return readArray(v, n);
}

// The plug-in stream's result codes are not looked at: only the counts matter.
int64 IBStreamer::readRaw(void* buffer, int64 size)
{
    int32 done = 0;
    stream->read(buffer, static_cast<int32>(size), &done);
    return done;
}

int64 IBStreamer::writeRaw(const void* buffer, int64 size)
{
    int32 done = 0;
    stream->write(buffer, static_cast<int32>(size), &done);
    return done;
}

int64 IBStreamer::seek(int64 position, int32 mode)
{
    int64 result = -1;
    stream->seek(position, mode, &result);
    return result;
}

int64 IBStreamer::tell()
{
    int64 position = 0;
    stream->tell(&position);
    return position;
}

} // namespace Veltraxon

bool StreamSizedBlock::beginWrite()
{
    position = streamer->tell();
    return streamer->writeInt32(0);
}

int32 StreamSizedBlock::endWrite()
{
    if (position < 0) return 0;
    Veltraxon::int64 end = streamer->tell();
    auto size = static_cast<int32>(end - position - 4);
    streamer->seek(position, 0);
    streamer->writeInt32(size);
    streamer->seek(end, 0);
    return size;
}

int32 StreamSizedBlock::beginRead()
{
    int32 size = 0;
    Veltraxon::int64 start = streamer->tell();
    streamer->readInt32(size);
    if (size < 0) size = 0; // a corrupt size must not move a reader backwards
    position = start + 4 + size;
    return size;
}

void StreamSizedBlock::endRead()
{
    if (position >= 0) streamer->seek(position, 0);
}
