#pragma once
// Veltraxon::Buffer is the growable block of bytes used everywhere as a plain
// value: allocated size, fill size (the bytes in use, never more than the size)
// and a growth step. Appending grows in whole growth steps, so a long run of
// small appends reallocates rarely. The memory comes from the C heap
// (malloc/realloc/free), so a detached block is freed with `free`. CmBuffer is
// the same block as a root object, for attribute lists, containers and archives.

#include "base/object/cmobject.h"

namespace Veltraxon
{

class ConstString;
class String;

class Buffer
{
public:
    static constexpr uint32 kDefaultGrowStep = 4096;

    Buffer() = default;
    // `size` bytes, contents undefined; size 0 when the memory cannot be had.
    explicit Buffer(uint32 size);
    Buffer(uint32 size, uint8 fillByte);
    Buffer(const void* data, uint32 size);
    Buffer(const Buffer& other);
    ~Buffer();

    // Reads the used bytes as 8-bit text in a code page and replaces them with
    // its 16-bit units.
    virtual bool toWideString(int32 encoding);
    // Reads the used bytes as 16-bit text and replaces them with the 8-bit text
    // in a code page.
    virtual bool toMultiByteString(int32 encoding);

    void* getData() const { return data; }
    uint32 getSize() const { return size; }
    uint32 getFillSize() const { return fillSize; }
    uint32 getGrowStep() const { return growStep; }
    void setGrowStep(uint32 step) { growStep = step; }

    // Makes the block exactly `n` bytes; the fill size is cut down to it.
    bool setSize(uint32 n);
    // At least `n` bytes, in whole growth steps.
    bool grow(uint32 n);
    bool setFillSize(uint32 n);

    // Appending at the fill size.
    bool put(const void* bytes, uint32 count);
    bool putByte(uint8 b);
    bool putChar16(char16 c);
    bool putCString(const char8* text);
    bool putString16(const char16* text);
    // The 16-bit units with their terminating zero.
    bool putString(const ConstString& text);

    // Opens (amount > 0) or closes (amount < 0) a gap in the used bytes.
    bool shift(uint32 position, int32 amount);
    bool prependChar16(char16 c);
    bool prependString16(const char16* text);

    void fill(uint8 b);
    // The bytes from the fill size to the size; the fill size stays.
    void fillRest(uint8 b);

    // Byte i; beyond the size a scratch byte that reads 0.
    uint8& byteAt(uint32 i);

    Buffer& operator=(const Buffer& other);
    // Takes over the other's memory, leaving it empty.
    void take(Buffer& other);
    // Hands the memory to the caller (to be freed with `free`), leaving the buffer empty.
    void* detach();
    // Sizes and all `size` bytes; the fill sizes are not compared.
    bool equals(const Buffer& other) const;

    // Two hexadecimal digits per byte, high half first.
    bool fromHexString(const char8* text);
    // Every byte as two upper-case digits.
    bool toHexString(String& text) const;

protected:
    uint32 roundedUp(uint32 n);

    uint8* data = nullptr;
    uint32 size = 0;
    uint32 fillSize = 0;
    uint32 growStep = kDefaultGrowStep;
};

} // namespace Veltraxon

class CmBuffer : public Veltraxon::Buffer, public CmObject
{
public:
    CM_DECLARE_CLASS(CmBuffer, CmObject)

    CmBuffer() = default;
    explicit CmBuffer(uint32 size) : Buffer(size) {}
    CmBuffer(uint32 size, uint8 fillByte) : Buffer(size, fillByte) {}
    CmBuffer(const void* data, uint32 size) : Buffer(data, size) {}
    CmBuffer(const CmBuffer& other) : Buffer(other), CmObject(other) {}
    ~CmBuffer() override = default;

    bool isEqual(const CmObject* other) const override;
    // Size, fill size, then all `size` bytes.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
};
