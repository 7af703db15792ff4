#include "storage/compression/pzlibcomp.h"

#include "base/streams/fstream.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{

// zlib's memory: items × size bytes as a byte array, null when it cannot be had.
voidpf allocateBlock(voidpf /*codec*/, uInt items, uInt size)
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(size_t(items), size_t(size), &bytes)) return Z_NULL;
    return new (std::nothrow) uint8[bytes];
}

void freeBlock(voidpf /*codec*/, voidpf address)
{
    delete[] static_cast<uint8*>(address);
}

void prepare(z_stream& zstream, void* codec)
{
    std::memset(&zstream, 0, sizeof zstream);
    zstream.zalloc = allocateBlock;
    zstream.zfree = freeBlock;
    zstream.opaque = codec;
}

} // namespace

// PZLibComp ------------------------------------------------------------------

PZLibComp::PZLibComp() : block(kBlockSize)
{
    prepare(zstream, this);
}

PZLibComp::~PZLibComp()
{
    if (allocated) deflateEnd(&zstream);
}

int32 PZLibComp::toZlibLevel(float level)
{
    // A NaN or a huge level has no integer form; -1 lets zlib refuse it.
    if (!std::isfinite(level) || level < -1000.0f || level > 1000.0f) return -1;
    return static_cast<int32>(std::trunc(level * 9.0f));
}

void PZLibComp::resetOutput()
{
    zstream.next_out = static_cast<Bytef*>(block.getData());
    zstream.avail_out = block.getSize();
}

bool PZLibComp::init(FStream* destination, float level)
{
    active = false;
    failed = false;
    this->destination = destination;
    if (!destination || block.getSize() != kBlockSize) return false;
    int32 zlibLevel = toZlibLevel(level);
    // Values outside 0 to 9 would mean zlib's default level, not the one asked for.
    if (zlibLevel < 0 || zlibLevel > 9) return false;
    // A state made for the same level starts over in place; zlib promises the
    // same output as from a new one.
    if (allocated && zlibLevel == allocatedLevel && deflateReset(&zstream) == Z_OK)
        active = true;
    else
    {
        if (allocated) deflateEnd(&zstream);
        allocated = false;
        prepare(zstream, this);
        allocated = deflateInit(&zstream, zlibLevel) == Z_OK;
        allocatedLevel = zlibLevel;
        active = allocated;
    }
    resetOutput();
    return active;
}

bool PZLibComp::emit(uint32 count)
{
    if (count > 0 && destination->writeRaw(block.getData(), count) != int64(count)) return false;
    resetOutput();
    return true;
}

bool PZLibComp::write(const void* data, int32 size)
{
    if (!active || failed || size < 0 || (!data && size > 0)) return false;
    zstream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    zstream.avail_in = static_cast<uInt>(size);
    while (zstream.avail_in > 0)
    {
        if (deflate(&zstream, Z_NO_FLUSH) != Z_OK || (zstream.avail_out == 0 && !emit(kBlockSize)))
        {
            failed = true;
            break;
        }
    }
    zstream.next_in = Z_NULL;
    zstream.avail_in = 0;
    return !failed;
}

bool PZLibComp::finish()
{
    if (!active) return false;
    bool done = false;
    while (!failed && !done)
    {
        int result = deflate(&zstream, Z_FINISH);
        if (result == Z_STREAM_END)
        {
            done = true;
            if (!emit(kBlockSize - zstream.avail_out)) failed = true;
        }
        // Anything but a full block to pass on is an error here; it would
        // otherwise repeat without end.
        else if ((result == Z_OK || result == Z_BUF_ERROR) && zstream.avail_out == 0)
        {
            if (!emit(kBlockSize)) failed = true;
        }
        else
            failed = true;
    }
    // The state stays for a next init; the destructor frees it.
    active = false;
    return done && !failed;
}

// PZLibDecomp ----------------------------------------------------------------

PZLibDecomp::PZLibDecomp() : block(kBlockSize)
{
    prepare(zstream, this);
}

PZLibDecomp::~PZLibDecomp()
{
    if (active) inflateEnd(&zstream);
}

bool PZLibDecomp::init(FStream* source)
{
    if (active) inflateEnd(&zstream);
    active = false;
    finished = false;
    failed = false;
    this->source = source;
    if (!source || block.getSize() != kBlockSize) return false;
    int64 count = source->readRaw(block.getData(), kBlockSize);
    if (count <= 0) return false;
    prepare(zstream, this);
    zstream.next_in = static_cast<Bytef*>(block.getData());
    zstream.avail_in = static_cast<uInt>(count);
    active = inflateInit(&zstream) == Z_OK;
    return active;
}

int32 PZLibDecomp::read(void* data, int32 size)
{
    if (!active || finished || failed || !data || size <= 0) return 0;
    zstream.next_out = static_cast<Bytef*>(data);
    zstream.avail_out = static_cast<uInt>(size);
    while (zstream.avail_out > 0)
    {
        if (zstream.avail_in == 0)
        {
            int64 count = source->readRaw(block.getData(), kBlockSize);
            if (count <= 0)
            {
                // The source ended (or failed) inside the compressed data.
                failed = true;
                break;
            }
            zstream.next_in = static_cast<Bytef*>(block.getData());
            zstream.avail_in = static_cast<uInt>(count);
        }
        int result = inflate(&zstream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
        {
            finished = true;
            break;
        }
        if (result != Z_OK)
        {
            failed = true;
            zstream.next_out = Z_NULL;
            zstream.avail_out = 0;
            return 0;
        }
    }
    int32 produced = size - static_cast<int32>(zstream.avail_out);
    zstream.next_out = Z_NULL;
    zstream.avail_out = 0;
    return produced;
}

bool PZLibDecomp::end()
{
    if (!active) return false;
    active = false;
    return inflateEnd(&zstream) == Z_OK;
}
