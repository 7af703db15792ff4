// MIDI bytes from outside (what an input delivers): the walk that splits them
// into events, and the system exclusive events (plain and chunked) made from a
// buffer with each way of giving its length. Every event must lie inside the buffer it came from.
#include "midi/pmidievent.h"
#include "midi/psysexevent.h"

#include <algorithm>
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
    // A copy of exactly the input's size, so that reading past it is caught.
    std::vector<uint8> bytes(data, data + size);
    const int32 total = int32(bytes.size());

    int32 at = 0;
    while (at < total)
    {
        int32 consumed = 0;
        PMidiEvent* event = PMidiEvent::read(bytes.data() + at, total - at, consumed);
        check(consumed > 0 && consumed <= total - at);
        if (event)
        {
            const int32 length = event->getBytes(nullptr, 0);
            check(length >= 1 && length <= consumed);
            if (event->isSysex())
                check(event->getSysexData()[0] == 0xF0 && event->getSysexData()[length - 1] == 0xF7);
            event->release();
        }
        at += consumed;
        if (!event) break;
    }

    const int32 lengths[] = {0, -1, total, total / 2, total + 16, bytes.empty() ? 0 : int32(bytes[0])};
    for (int32 length : lengths)
    {
        auto* event = new PMidiEvent(bytes.empty() ? nullptr : bytes.data(), length, total);
        check(event->getSysexLength() <= total);
        auto* copy = static_cast<PMidiEvent*>(event->clone());
        check(copy->isEqual(event));
        copy->release();
        // The chunked event takes the same bytes.
        auto* chunked = new PSysexEvent(bytes.empty() ? nullptr : bytes.data(), length, total);
        check(chunked->getDataLength() == event->getSysexLength());
        check(event->getSysexLength() == 0 ||
              std::equal(event->getSysexData(), event->getSysexData() + event->getSysexLength(),
                         chunked->getData()));
        chunked->release();
        event->release();
    }
    return 0;
}
