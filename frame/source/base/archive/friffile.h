#pragma once
// FRiffFile writes and reads files of RIFF-style chunks on any stream: a form
// header at the very start ('RIFF', the form size, the form type), then chunks
// (an id, a size, the bytes) and lists (an id, a size, a type, the content).
// Every value goes through the stream's typed 32-bit operations, so the
// stream's byte order applies; on a big-endian stream four-character ids
// appear in reading order.
//
// Sizes are written as placeholders by the begin operations and patched by the
// end operations, so that content can go straight to the stream without its
// length being known. The form and list sizes count the bytes after their type
// word: 4 less than the common RIFF convention, which counts the type too.
// Files written this way have always been read with that rule, so it stays.
//
// One start position each for a chunk and a list: a chunk may sit inside an
// open list, but chunks and lists do not nest further. The file owns nothing;
// the caller keeps it on the stack while writing or reading.

#include "base/object/ftypes.h"

class FStream;

class FRiffFile
{
public:
    static constexpr uint32 kRiffId = 0x52494646; // 'RIFF'

    // The stream stays the caller's and must outlive the file.
    explicit FRiffFile(FStream* stream) : stream(stream) {}
    virtual ~FRiffFile() = default;

    FRiffFile(const FRiffFile&) = delete;
    FRiffFile& operator=(const FRiffFile&) = delete;

    FStream* getStream() const { return stream; }

    // Rewinds and writes 'RIFF', `size` and `formType`; true when all three
    // were written.
    bool beginForm(uint32 formType, uint32 size = 0);
    // Writes the position less the 12 header bytes as the form size and
    // returns to that position. False when it cannot be written.
    bool endForm();
    // Remembers the position and writes `id` and `size`.
    bool beginChunk(uint32 id, uint32 size = 0);
    // Writes the number of bytes behind the open chunk's 8-byte header as its
    // size and returns to the position. False when no chunk is open there or
    // the size cannot be written.
    bool endChunk();
    // Remembers the position and writes `id`, `size` and `type`, in that order.
    bool beginList(uint32 id, uint32 type, uint32 size = 0);
    // Writes the number of bytes behind the open list's type as its size and
    // returns to the position; false as endChunk.
    bool endList();

    // Reading. The outputs are 0 unless everything was read.
    // Rewinds and reads the header: false when it does not start with 'RIFF'.
    bool readForm(uint32& formType, uint32& size);
    // Reads id, size and type, in that order.
    bool readList(uint32& id, uint32& type, uint32& size);
    bool readChunk(uint32& id, uint32& size);
    // The stream's raw seek (modes 0 start, 1 current, 2 end), e.g. to skip a
    // chunk's content; the new position, or -1 without a stream.
    int64 seek(int64 offset, int32 mode);

protected:
    FStream* stream;
    // -1 until a chunk or list is begun.
    int64 chunkStart = -1;
    int64 listStart = -1;

private:
    // Writes `size` at `start` + 4 and comes back to `end`.
    bool patchSize(int64 start, int64 end, int64 size);
};
