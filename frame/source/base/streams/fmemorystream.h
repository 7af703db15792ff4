#pragma once
// Memory streams.
//
// FMemoryStream is the program's general in-memory byte container. Its block is
// either owned (malloc family, its capacity a multiple of 4096 bytes; writes
// grow it by half again, so that a stream written in small pieces costs linear
// time however large it gets) or borrowed from the caller (fixed size, read and
// overwritten in place, never freed, grown or moved). A write that needs more
// than a borrowed block holds, or a growth that fails, marks the stream for good
// (`isValid` false, later writes take nothing), which archives over it report.
// The position may lie beyond the content (a write there extends it) or, after
// a seek, below 0 (reads and writes then move nothing).
//
// FBufferStream is a thin stream over a caller's Veltraxon::Buffer, whose fill
// size serves as the position.

#include "base/streams/fstream.h"

namespace Veltraxon
{

// Marks a stream as a memory stream for interface users; no operations of its own.
class IMemoryStream : public FUnknown
{
public:
    static const FUID iid;

protected:
    ~IMemoryStream() = default;
};

} // namespace Veltraxon

class FMemoryStream : public FStream, public Veltraxon::IMemoryStream
{
    CM_DECLARE_CLASS(FMemoryStream, FStream)

    static constexpr int64 kGrowStep = 4096;

    // Empty and owning.
    FMemoryStream();
    // Borrows `memory`: capacity and size are `length`, the block stays the caller's.
    FMemoryStream(void* memory, int32 length);
    // The other's content in a new owned block; the position ends at the size.
    FMemoryStream(const FMemoryStream& other);
    FMemoryStream& operator=(const FMemoryStream& other);
    ~FMemoryStream() override;

    // Answers IMemoryStream and IBStream (adding a reference).
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // The size as a 32-bit count, then the bytes.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // The content as the binary value "Data".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    void rewind() override { position = 0; }
    bool isValid() const override { return !growthFailed; }
    // Writes the whole content in one call and leaves the position at 0.
    bool writeTo(FStream& destination) override;
    int64 tell() override { return position; }
    int64 seek(int64 offset, int32 mode) override;
    int64 readRaw(void* buffer, int64 count) override;
    int64 writeRaw(const void* buffer, int64 count) override;

    using FStream::seek;
    using FStream::tell;

    // Takes over the other's block, position and byte order without copying;
    // the other is left empty and owning.
    void take(FMemoryStream& other);

    void* getData() const { return data; }
    int64 getSize() const { return size; }
    int64 getCapacity() const { return capacity; }
    bool ownsData() const { return ownsMemory; }
    // Sets the content size, growing an owned block in steps of 4096 bytes; 0
    // or below frees the block.
    void setSize(int64 newSize);
    // Shrinks an owned block to the content size; false for a borrowed block.
    bool compact();
    // Ends the content at the position and compacts.
    bool truncate();

private:
    void freeBlock();
    // Sets the content size with the capacity at least `wanted`, rounded up to
    // the step; a block that cannot grow fails the stream.
    void resize(int64 newSize, int64 wanted);

    uint8* data = nullptr;
    int64 capacity = 0;
    int64 size = 0;
    bool ownsMemory = true;
    bool growthFailed = false;
    int64 position = 0;
};

// A stream over a caller's growable byte block; the block's fill size is the
// position. The block is not owned and must outlive the stream. Without a block
// every operation does nothing and answers 0.
class FBufferStream : public FStream
{
    CM_DECLARE_CLASS(FBufferStream, FStream)

    explicit FBufferStream(Veltraxon::Buffer* buffer = nullptr) : buffer(buffer) {}
    FBufferStream(const FBufferStream& other) = default;

    void rewind() override;
    int64 tell() override;
    int64 seek(int64 offset, int32 mode) override;
    int64 readRaw(void* destination, int64 count) override;
    int64 writeRaw(const void* source, int64 count) override;

    using FStream::seek;
    using FStream::tell;

    Veltraxon::Buffer* getBuffer() const { return buffer; }

private:
    Veltraxon::Buffer* buffer;
};
