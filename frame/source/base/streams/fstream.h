#pragma once
// Streams: the root-object class of every stream and a stream over a growable
// memory block. This is the minimal form the base containers and the object
// model need; the full stream family (files, file types) replaces it later.
//
// A stream is a CmObject and, through its FStreamer part (byte order 0, host
// order), offers every typed read and write over four raw operations. A stream
// remembers that a read or write came up short (`hasFailed`), which an archive
// over it reports as error -99.

#include "base/object/cmobject.h"
#include "base/streams/fstreamer.h"

#include <vector>

class FStream : public CmObject, public Veltraxon::FStreamer
{
    CM_DECLARE_ABSTRACT_CLASS(FStream, CmObject)

    FStream() = default;
    FStream(const FStream& other) : CmObject(other), Veltraxon::FStreamer(other), failed(other.failed) {}
    ~FStream() override = default;

    // Raw operations (FStreamer): readRaw, writeRaw, seek (mode 0 from the
    // start, 1 from the current position; answers the new position or -1), tell.

    // Moves to the start.
    void rewind() { seek(0, 0); }

    // True once a raw operation could not move all it was asked to.
    bool hasFailed() const { return failed; }
    void clearFailed() { failed = false; }

protected:
    void setFailed() { failed = true; }

private:
    bool failed = false;
};

// A stream over a memory block that grows as it is written. Reading past the
// end moves what is there and marks the stream failed; writing past the end
// (after a seek beyond it) fills the gap with zero bytes.
class FMemoryStream : public FStream
{
    CM_DECLARE_CLASS(FMemoryStream, FStream)

    FMemoryStream() = default;
    // Copies the other stream's data and position.
    FMemoryStream(const FMemoryStream& other) = default;
    // A stream over a copy of `size` bytes, positioned at the start.
    FMemoryStream(const void* data, int64 size);

    int64 readRaw(void* buffer, int64 size) override;
    int64 writeRaw(const void* buffer, int64 size) override;
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override { return position; }

    // The number of data bytes.
    int64 getSize() const { return static_cast<int64>(data.size()); }
    // The data block; null when empty.
    const void* getData() const { return data.empty() ? nullptr : data.data(); }

private:
    std::vector<uint8> data;
    int64 position = 0;
};
