#pragma once
// The zlib codecs of PZlibEngine.
//
// Both work through one 65536-byte block allocated with the codec: the
// compressor collects deflate output there and writes each full block to its
// destination (its zlib state outlives a finish, so that a next init on the
// same level only resets it), the decompressor reads its source ahead into it, up to one
// block beyond what inflate has consumed (a reader that must not consume bytes
// behind the compressed data hands it a window that ends with them). zlib's
// memory comes from the codec's own allocation functions.
//
// Unlike a plain end of data, a decompression error or a source that ends
// before the compressed stream does leaves the decompressor failed
// (`hasFailed`), so that callers can tell damaged data from complete data.

#include "base/memory/buffer.h"
#include "storage/compression/fcompressionengine.h"

#include <zlib.h>

class PZLibComp : public ICompressor
{
public:
    static constexpr uint32 kBlockSize = 65536;

    PZLibComp();
    ~PZLibComp() override;
    PZLibComp(const PZLibComp&) = delete;
    PZLibComp& operator=(const PZLibComp&) = delete;

    // Deflate in the zlib format with zlib's default window and memory level,
    // at `toZlibLevel(level)`. False for a null destination or a level zlib
    // refuses.
    bool init(FStream* destination, float level) override;
    bool write(const void* data, int32 size) override;
    bool finish() override;

    // trunc(level × 9): 0.5 gives 4, 1 gives 9. Levels that give no integer
    // answer -1, which zlib refuses.
    static int32 toZlibLevel(float level);

private:
    // Writes the block's first `count` bytes; false when not taken whole.
    bool emit(uint32 count);
    void resetOutput();

    z_stream zstream;
    CmBuffer block;
    FStream* destination = nullptr;
    // A zlib state exists (made for allocatedLevel); active while a stream is
    // being written.
    bool allocated = false;
    int32 allocatedLevel = -1;
    bool active = false;
    bool failed = false;
};

class PZLibDecomp : public IDecompressor
{
public:
    static constexpr uint32 kBlockSize = 65536;

    PZLibDecomp();
    ~PZLibDecomp() override;
    PZLibDecomp(const PZLibDecomp&) = delete;
    PZLibDecomp& operator=(const PZLibDecomp&) = delete;

    // Reads the first block of the source; false when it gives nothing.
    // Starts over when called again.
    bool init(FStream* source) override;
    int32 read(void* data, int32 size) override;
    bool end() override;
    bool hasFailed() const override { return failed; }

private:
    z_stream zstream;
    FStream* source = nullptr;
    CmBuffer block;
    bool active = false;
    bool finished = false;
    bool failed = false;
};
