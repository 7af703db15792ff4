// A system exclusive chunk's binary form from outside (stored devices and
// parts): a count, then the bytes. The chunk must hold no more than the input
// brought, and what it holds must write and read back unchanged.
#include "midi/psysexevent.h"

#include "base/streams/fmemorystream.h"

#include <cstdlib>
#include <vector>

namespace
{

void check(bool holds)
{
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    std::vector<uint8> bytes(data, data + size);
    FMemoryStream stream(bytes.empty() ? nullptr : bytes.data(), int32(bytes.size()));
    auto* chunk = new PSysexChunk;
    const bool complete = chunk->readBytes(stream);
    check(chunk->getCount() >= 0 && (chunk->getCount() == 0 || chunk->getCount() <= int32(size) - 4));
    check(chunk->byteAt(chunk->getCount()) == 0);

    FMemoryStream written;
    check(chunk->writeBytes(written));
    written.rewind();
    auto* back = new PSysexChunk;
    check(back->readBytes(written));
    check(back->isEqual(chunk));
    if (complete)
    {
        // A complete form is the count and the bytes, nothing else read.
        check(written.getSize() == 4 + chunk->getCount());
    }

    // The events made of it share it or copy it.
    auto* event = new PSysexEvent(chunk);
    check(event->getDataLength() == chunk->getCount());
    auto* copy = static_cast<PSysexEvent*>(event->clone());
    check(copy->isEqual(event));
    copy->release();
    event->release();
    back->release();
    chunk->release();
    return 0;
}
