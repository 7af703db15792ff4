#pragma once
// Compression engines and the codecs they hand out.
//
// An engine is a component of the category "Compression Engine" in the
// component registry. It makes one compressor or decompressor per stream; the
// codec works on the stream it is given and is deleted by whoever asked for it.
// Codecs are plain objects, not reference counted, because each belongs to
// exactly one compression stream.

#include "base/object/cmobject.h"

class FStream;
namespace Veltraxon
{
class FUID;
}

// Turns written bytes into compressed bytes on a destination stream.
class ICompressor
{
public:
    virtual ~ICompressor() = default;

    // Virtual operations in slot order.
    // `level` runs from 0 (no compression) to 1 (best).
    virtual bool init(FStream* destination, float level) = 0;
    // False when the data cannot be compressed or the destination does not
    // take a whole block.
    virtual bool write(const void* data, int32 size) = 0;
    // Writes the end of the compressed data. The codec may keep its memory
    // for a next init, which starts a new stream.
    virtual bool finish() = 0;
};

// Produces plain bytes from compressed bytes read from a source stream.
class IDecompressor
{
public:
    virtual ~IDecompressor() = default;

    // Virtual operations in slot order.
    virtual bool init(FStream* source) = 0;
    // Bytes produced; 0 at the end of the data or on an error.
    virtual int32 read(void* data, int32 size) = 0;
    virtual bool end() = 0;
    virtual bool canSeek() { return false; }
    virtual int64 seek(int64 /*position*/, int32 /*mode*/) { return -1; }
    // True once the data turned out corrupt or ended before the compressed
    // stream did; a read of 0 alone does not tell such data from a proper end.
    virtual bool hasFailed() const { return false; }
};

class FCompressionEngine : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FCompressionEngine, CmObject)

    // The kind of a plain engine, the only kind streams take as default.
    static constexpr int32 kPlainEngine = 1;

    FCompressionEngine() = default;

    // Virtual operations in slot order. The codecs belong to the caller.
    virtual ICompressor* createCompressor() { return nullptr; }
    virtual IDecompressor* createDecompressor() { return nullptr; }
    // Leaves `id` as it is in the base.
    virtual void getID(Veltraxon::FUID& /*id*/) {}
    virtual int32 getKind() { return kPlainEngine; }
};

// Whether the engine's `getID` gives `id`; false for a null engine.
bool isEngine(FCompressionEngine* engine, const Veltraxon::FUID& id);
