#pragma once
// A chunked file over a stream: a 12-byte header ('RIFF', a size, a form type)
// followed by chunks of an id, a content size and the content. Every integer
// goes through the stream's streamer, so the stream's byte order applies. A
// chunk is written with a size of 0 and patched when it is ended, so that its
// content can be written straight to the stream without knowing its length.

#include "base/object/ftypes.h"

class FStream;

class FChunkFile
{
public:
    static constexpr int32 kRiffId = 0x52494646; // 'RIFF'

    // The stream stays the caller's; it must outlive the file.
    explicit FChunkFile(FStream* stream) : stream(stream) {}
    virtual ~FChunkFile() = default;

    FChunkFile(const FChunkFile&) = delete;
    FChunkFile& operator=(const FChunkFile&) = delete;

    FStream* getStream() const { return stream; }

    // Rewinds and writes 'RIFF', `size` and `formType`; false when a write fails.
    bool start(int32 formType, int32 size = 0);
    // Rewinds and reads the header; both outputs are 0 unless it is read. False
    // when the first value is not 'RIFF' or a read fails.
    bool readHeader(int32& formType, int32& size);
    // Remembers the position as the open chunk's start and writes `id` and
    // `size`; false when a write fails.
    bool beginChunk(int32 id, int32 size = 0);
    // Writes the open chunk's content size (the bytes behind its 8-byte header)
    // into its size field and returns to the end; false when that fails.
    bool endChunk();
    // Reads a chunk's id and content size; both are 0 unless they are read.
    bool readChunkHeader(int32& id, int32& size);

protected:
    FStream* stream;
    int64 chunkStart = 0;
    int64 listStart = 0;
};
