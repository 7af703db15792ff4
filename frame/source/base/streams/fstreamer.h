#pragma once
// The typed binary layer under every stream and archive: integers, floats,
// booleans and arrays over four raw operations that a concrete stream provides.
// Byte order 0 is the host's order; any other value byte-reverses every
// multi-byte value on write and on read.

#include "base/object/funknown.h"

namespace Veltraxon
{

class FStreamer
{
public:
    FStreamer() = default;
    virtual ~FStreamer() = default;

    // Raw operations, in slot order.
    virtual int64 readRaw(void* buffer, int64 size) = 0;
    virtual int64 writeRaw(const void* buffer, int64 size) = 0;
    virtual int64 seek(int64 position, int32 mode) = 0; // mode 0: from the start
    virtual int64 tell() = 0;

    uint16 getByteOrder() const { return byteOrder; }
    void setByteOrder(uint16 order) { byteOrder = order; }

    bool writeInt8(int8 value);
    bool readInt8(int8& value);
    bool writeUInt8(uint8 value);
    bool readUInt8(uint8& value);

    bool writeInt16(int16 value);
    bool readInt16(int16& value);
    bool writeInt16u(uint16 value);
    bool readInt16u(uint16& value);
    bool writeChar16(char16 value);
    bool readChar16(char16& value);
    bool writeInt32(int32 value);
    bool readInt32(int32& value);
    bool writeInt32u(uint32 value);
    bool readInt32u(uint32& value);
    bool writeInt64(int64 value);
    bool readInt64(int64& value);
    bool writeInt64u(uint64 value);
    bool readInt64u(uint64& value);
    bool writeFloat(float value);
    bool readFloat(float& value);
    bool writeDouble(double value);
    bool readDouble(double& value);
    // A 16-bit 0 or 1; any non-zero 16-bit value reads as true.
    bool writeBool(bool value);
    bool readBool(bool& value);

    // Arrays: one element after the other, each reversed by itself. A read
    // stops at the first short element, which gets 0.
    bool writeInt16Array(const int16* values, int32 count);
    bool readInt16Array(int16* values, int32 count);
    bool writeInt16uArray(const uint16* values, int32 count);
    bool readInt16uArray(uint16* values, int32 count);
    bool writeInt32Array(const int32* values, int32 count);
    bool readInt32Array(int32* values, int32 count);
    bool writeInt32uArray(const uint32* values, int32 count);
    bool readInt32uArray(uint32* values, int32 count);
    bool writeInt64Array(const int64* values, int32 count);
    bool readInt64Array(int64* values, int32 count);
    bool writeInt64uArray(const uint64* values, int32 count);
    bool readInt64uArray(uint64* values, int32 count);
    bool writeFloatArray(const float* values, int32 count);
    bool readFloatArray(float* values, int32 count);
    bool writeDoubleArray(const double* values, int32 count);
    bool readDoubleArray(double* values, int32 count);

protected:
    FStreamer(const FStreamer&) = default;
    FStreamer& operator=(const FStreamer&) = default;

private:
    template <typename T>
    bool writeValue(T value);
    template <typename T>
    bool readValue(T& value);
    template <typename T>
    bool writeArray(const T* values, int32 count);
    template <typename T>
    bool readArray(T* values, int32 count);

    uint16 byteOrder = 0;
};

// The byte stream interface of plug-ins.
class IBStream : public FUnknown
{
public:
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
    virtual tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result = nullptr) = 0;
    virtual tresult tell(int64* pos) = 0;

    static const FUID iid;

protected:
    ~IBStream() = default;
};

// A streamer over a plug-in's byte stream. The stream is not held: its owner
// keeps it alive while the streamer is used.
class IBStreamer : public FStreamer
{
public:
    explicit IBStreamer(IBStream* stream) : stream(stream) {}

    int64 readRaw(void* buffer, int64 size) override;
    int64 writeRaw(const void* buffer, int64 size) override;
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override;

    IBStream* getStream() const { return stream; }

private:
    IBStream* stream;
};

} // namespace Veltraxon

// A block that carries a 32-bit size in front, so that a reader can skip what
// it does not understand.
class StreamSizedBlock
{
public:
    explicit StreamSizedBlock(Veltraxon::FStreamer* streamer) : streamer(streamer) {}

    bool beginWrite();
    // Writes the size field; answers the content size, 0 when not begun.
    int32 endWrite();
    // Reads the size field; answers the content size.
    int32 beginRead();
    // Moves behind the block, skipping whatever was left unread.
    void endRead();

private:
    Veltraxon::FStreamer* streamer;
    Veltraxon::int64 position = -1;
};
