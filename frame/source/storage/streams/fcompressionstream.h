#pragma once
// FCompressionStream compresses what is written to it into an inner stream, or
// decompresses from the inner stream what is read from it, through a codec
// from a compression engine (see storage/compression). A stream is opened once
// for one direction; its release finishes compressed output (call `finish`
// first to learn whether that worked). The position counts uncompressed bytes.
// Seeking a decompressing stream reads and drops bytes; seeking back restarts
// decompression from the inner stream's start.
//
// A stream that met damaged or truncated compressed data, or could not write
// its output, turns invalid (`isValid` false), and the static helpers answer
// false then, so that damaged data is never taken for complete data.

#include "base/streams/fstream.h"

#include <memory>

class FCompressionEngine;
class FMemoryStream;
class FReusableCompressor;
class ICompressor;
class IDecompressor;
class UProgressHook;
class CmBuffer;
namespace Veltraxon
{
class FUID;
}

class FCompressionStream : public FStream
{
    CM_DECLARE_CLASS_NO_RECORD(FCompressionStream, FStream)

    // Block size of the static helpers.
    static constexpr int32 kBlockSize = 65536;
    // How much of a source `estimateRatio` looks at.
    static constexpr int32 kEstimateSize = 8192;

    // Retains `inner` and `engine`; a null engine means the default engine.
    explicit FCompressionStream(FStream* inner, FCompressionEngine* engine = nullptr);
    // The engine is made from the registration that carries `engineId`; none
    // when there is no such registration or it makes no compression engine.
    FCompressionStream(FStream* inner, const Veltraxon::FUID& engineId);
    // A copy cannot share the other's codec: it is an unopened stream on the
    // same inner stream and engine, with the same expected size.
    FCompressionStream(const FCompressionStream& other);
    FCompressionStream& operator=(const FCompressionStream&) = delete;
    // Finishes and deletes an open compressor, ends and deletes an open
    // decompressor, releases the engine and the inner stream.
    ~FCompressionStream() override;

    // The first component of the category "Compression Engine" that is a
    // compression engine of the plain kind, with a reference for the caller;
    // null when there is none.
    static FCompressionEngine* findDefaultEngine();

    // Opens the stream for writing at `level` (0 to 1). False without an
    // engine or compressor, when zlib refuses, or when the stream is open.
    bool openCompressor(float level);
    // Opens the stream for reading; `expectedSize` is the uncompressed size
    // when known, else -1. It is stored even when opening fails.
    bool openDecompressor(int64 expectedSize);
    // Completes the compressed output now and deletes the compressor; false
    // when no compressor was open or its output could not be completed.
    bool finish();

    void rewind() override;
    bool isValid() const override;
    // Uncompressed bytes produced; 0 at the end, on an error, or when no
    // decompressor is open. With an expected size, never more than it: data
    // that goes on past it answers -1 and leaves the stream invalid.
    int64 readRaw(void* buffer, int64 count) override;
    // `count` when the compressor took everything, else 0.
    int64 writeRaw(const void* buffer, int64 count) override;
    // Modes 0 and 1 move by reading; the answer is the position.
    int64 seek(int64 offset, int32 mode) override;
    int64 tell() override { return position; }

    using FStream::seek;
    using FStream::tell;

    FStream* getInner() const { return inner; }
    FCompressionEngine* getEngine() const { return engine; }
    int64 getExpectedSize() const { return expectedSize; }

    // Compresses `source` from its position to its end into `destination`.
    // False on a short transfer, a read error, a cancel request or a failed
    // finish of the compressed data.
    static bool compressStream(FStream& source, FStream& destination, FCompressionEngine* engine, float level,
                               UProgressHook* progress);
    // The same with the codec and block of a series of compressions.
    static bool compressStream(FStream& source, FStream& destination, FReusableCompressor& codec, float level,
                               UProgressHook* progress);
    // Decompresses `source` into `destination` in blocks of `bufferSize`
    // (65536 when below 1). False on a short write, damaged or truncated data
    // or a cancel request.
    static bool decompressStream(FStream& source, FStream& destination, FCompressionEngine* engine,
                                 UProgressHook* progress, int32 bufferSize);
    // Compressed size over plain size of the source's first 8192 bytes; 1.0
    // when it cannot be measured.
    static float estimateRatio(FStream& source, FCompressionEngine* engine, float level);
    static float estimateRatio(FStream& source, FReusableCompressor& codec, float level);

private:
    void closeCodecs();

    FStream* inner;
    FCompressionEngine* engine;
    ICompressor* compressor = nullptr;
    IDecompressor* decompressor = nullptr;
    int64 expectedSize = -1;
    int64 position = 0;
    bool failed = false;
};

// One compressor and one block for a series of compressions with one engine
// (the entries of a pack). Each compression resets the codec instead of making
// a new one, so the codec's memory is set up once per series rather than once
// per entry (and not handed back to the system in between); the compressed
// bytes are the same as those of a fresh codec.
class FReusableCompressor
{
public:
    // Retains the engine; null means the default engine.
    explicit FReusableCompressor(FCompressionEngine* engine);
    ~FReusableCompressor();
    FReusableCompressor(const FReusableCompressor&) = delete;
    FReusableCompressor& operator=(const FReusableCompressor&) = delete;

    FCompressionEngine* getEngine() const { return engine; }
    // The codec started on `destination` at `level` (0 to 1), or null when the
    // engine makes none or it refuses to start.
    ICompressor* open(FStream* destination, float level);
    // FCompressionStream::kBlockSize bytes for the data on its way, or null
    // when memory is short.
    uint8* getBlock();

private:
    FCompressionEngine* engine;
    ICompressor* compressor = nullptr;
    std::unique_ptr<uint8[]> block;
};

// The whole content of a decompressing stream in memory, for readers that want
// a memory stream. The copy is made when the stream is a compression stream
// with an expected size above 0; the data must then be exactly that long. The
// size is capped (kMaxSize), and memory grows with the data that actually
// arrives, so a damaged size field cannot ask for a huge block.
class DecompressedCopy
{
public:
    static constexpr int64 kMaxSize = int64(1) << 30;

    explicit DecompressedCopy(FStream* stream);
    ~DecompressedCopy();
    DecompressedCopy(const DecompressedCopy&) = delete;
    DecompressedCopy& operator=(const DecompressedCopy&) = delete;

    // The memory stream over the copy; the stream given when no copy was
    // wanted; null when the copy failed (the size is above the cap, or the
    // data is shorter, longer or damaged). No reference is added.
    FStream* get() const;
    // False when a copy was wanted and failed.
    bool isValid() const { return !failed; }

private:
    FStream* source;
    FMemoryStream* memory = nullptr;
    CmBuffer* buffer = nullptr;
    bool failed = false;
};
