#include "midi/pmidievent.h"
#include "base/object/fclass.h"

#include "base/memory/frecyclepool.h"
#include "base/threads/fboundedqueue.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/pcrescendo.h"
#include "midi/pmidistring.h"
#include "midi/psmfevent.h"
#include "midi/psysexevent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>

CM_IMPLEMENT_CLASS(PMidiEvent, PEvent, 1);
CM_IMPLEMENT_ABSTRACT_CLASS(PMidiStringBase, PMidiEvent, 1);

namespace
{

bool isStatusByte(uint8 byte)
{
    return byte >= 0x80;
}

// The pool's blocks hold any event class of this folder.
constexpr std::size_t kPoolBlockSize = std::max({sizeof(PMidiEvent), sizeof(PMidiString), sizeof(PSysexEvent),
                                                 sizeof(PSmfEvent), sizeof(PDirection), sizeof(PCrescendo),
                                                 sizeof(Midi::Message::PIdentifiedStringEvent)});

} // namespace

PMidiEvent::PMidiEvent(uint8 status, uint8 data1, uint8 data2) : status(status), data1(data1), data2(data2)
{
    flags |= kMidiEvent;
}

PMidiEvent::PMidiEvent(const uint8* bytes, int32 length, int32 bufferSize) : status(0), data1(0), data2(0)
{
    flags |= kMidiEvent;
    const uint8* start = nullptr;
    const int32 count = findSysex(bytes, length, bufferSize, start);
    if (count > 0) setSysex(start, count);
}

int32 PMidiEvent::findSysex(const uint8* bytes, int32 length, int32 bufferSize,
                            const uint8*& start) QUIVRA_NONBLOCKING
{
    start = nullptr;
    if (!bytes || bufferSize <= 0) return 0;
    const int32 limit = length > 0 ? std::min(length, bufferSize) : bufferSize;
    const uint8* found = std::find(bytes, bytes + limit, uint8(0xF0));
    if (found == bytes + limit) return 0;
    start = found;
    const int32 skipped = int32(found - bytes);
    // A given length counts from the buffer's start, as the F0 search does.
    return sysexRunLength(found, length > 0 ? limit - skipped : 0, bufferSize - skipped);
}

int32 PMidiEvent::sysexRunLength(const uint8* bytes, int32 length, int32 bufferSize) QUIVRA_NONBLOCKING
{
    if (!bytes || bufferSize <= 0) return 0;
    if (length > 0) return std::min(length, bufferSize);
    // Up to and including the first F7, or what the buffer holds.
    const uint8* end = bytes + bufferSize;
    const uint8* eox = std::find(bytes, end, uint8(0xF7));
    return eox != end ? int32(eox + 1 - bytes) : bufferSize;
}

PMidiEvent::PMidiEvent(const PMidiEvent& other)
    : PEvent(other), extraOffset(other.extraOffset), status(other.status), data1(other.data1),
      data2(other.data2), data3(other.data3), tuning(other.tuning), tuned(other.tuned)
{
    setSysex(other.sysex, other.sysexLength);
}

PMidiEvent::~PMidiEvent()
{
    delete[] sysex;
}

void PMidiEvent::setSysex(const uint8* bytes, int32 length)
{
    delete[] sysex;
    sysex = nullptr;
    sysexLength = 0;
    if (!bytes || length <= 0) return;
    sysex = new uint8[std::size_t(length)];
    std::memcpy(sysex, bytes, std::size_t(length));
    sysexLength = length;
    status = 0xF0;
}

void PMidiEvent::setStatus(int32 value)
{
    const uint8 byte = uint8(value);
    status = byte > 0xEF ? byte : uint8((byte & 0xF0) | (status & 0x0F));
}

void PMidiEvent::setChannel(int32 channel)
{
    if (status < 0xF0) status = uint8((status & 0xF0) | (channel & 0x0F));
}

void PMidiEvent::setTuning(int32 cents) QUIVRA_NONBLOCKING
{
    if (cents == 0 || !isNoteOn()) return;
    tuning = int8(cents);
    tuned = true;
}

std::string PMidiEvent::toText() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", unsigned(getStatus()), unsigned(data1),
                  unsigned(data2));
    return text;
}

namespace
{

// Blocks any thread takes and gives back without a lock: the player thread
// and the effects make and drop events in every slice, which must neither
// lock nor allocate. Filled before main; freed blocks top it up, and only
// when it runs dry does an event come from the locked pool.
class MidiEventReserve
{
public:
    static constexpr uint32 kCells = 8192;
    static constexpr int32 kStartFill = 2048;

    MidiEventReserve()
    {
        for (int32 i = 0; i < kStartFill; ++i)
            if (void* block = std::malloc(kPoolBlockSize); !block || !blocks.put(block)) std::free(block);
    }
    void* take() QUIVRA_NONBLOCKING
    {
        void* block = nullptr;
        return blocks.take(block) ? block : nullptr;
    }
    bool topUp(void* block) QUIVRA_NONBLOCKING { return blocks.count() < kStartFill && blocks.put(block); }
    int32 count() const { return blocks.count(); }

private:
    FBoundedQueue<void*> blocks{kCells};
};

// Never destroyed: events released by static objects at exit still come back.
MidiEventReserve& midiEventReserve()
{
    static MidiEventReserve* reserve = new MidiEventReserve;
    return *reserve;
}

const bool gMidiEventReserveFilled = (midiEventReserve(), true);

// The cache this thread's events go through now; null for none. A plain
// pointer, so the thread-local needs no constructor or destructor.
thread_local PMidiEvent::Cache* tMidiEventCache = nullptr;

} // namespace

PMidiEvent::Cache::~Cache()
{
    while (held > 0)
    {
        void* block = blocks[--held];
        if (!midiEventReserve().topUp(block)) getPool().free(block);
    }
}

PMidiEvent::Cache::Use::Use(Cache& cache) : outer(tMidiEventCache)
{
    tMidiEventCache = &cache;
}

PMidiEvent::Cache::Use::~Use()
{
    tMidiEventCache = outer;
}

void* PMidiEvent::Cache::take() QUIVRA_NONBLOCKING
{
    if (held == 0)
    {
        // A run from the reserve, one take after the other, so its lines stay
        // on this core for the run.
        MidiEventReserve& reserve = midiEventReserve();
        while (held < kRun)
        {
            void* block = reserve.take();
            if (!block) break;
            blocks[held++] = block;
        }
        if (held == 0) return nullptr;
    }
    return blocks[--held];
}

bool PMidiEvent::Cache::give(void* block) QUIVRA_NONBLOCKING
{
    if (held == kBlocks)
    {
        // Full: a run back to the reserve, for the other threads.
        MidiEventReserve& reserve = midiEventReserve();
        for (int32 i = 0; i < kRun && held > 0; ++i)
        {
            if (!reserve.topUp(blocks[held - 1])) break;
            --held;
        }
        if (held == kBlocks) return false;
    }
    blocks[held++] = block;
    return true;
}

int32 PMidiEvent::countReserve()
{
    return midiEventReserve().count();
}

FRecyclePool& PMidiEvent::getPool()
{
    // Lives for the whole run; the kept blocks are freed at exit.
    static FRecyclePool pool(kPoolKeeps, uint32(kPoolBlockSize));
    return pool;
}

void* PMidiEvent::operator new(std::size_t size)
{
    // A class larger than the blocks (one of another folder) uses the general heap.
    if (size > kPoolBlockSize) return ::operator new(size);
    if (Cache* cache = tMidiEventCache)
        if (void* cached = cache->take()) return cached;
    if (void* reserved = midiEventReserve().take()) return reserved;
    void* block = getPool().allocate();
    if (!block) throw std::bad_alloc();
    return block;
}

// The copies allocate nothing: a plain event's copy has no bytes to copy,
// and the system exclusive one shares its chunk.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
PMidiEvent* PMidiEvent::copyNonblocking(const PMidiEvent& event) QUIVRA_NONBLOCKING
{
    const bool plain = typeid(event) == typeid(PMidiEvent) && !event.sysex;
    const bool chunked = typeid(event) == typeid(PSysexEvent);
    if (!plain && !chunked) return nullptr;
    void* block = midiEventReserve().take();
    if (!block) return nullptr;
    if (plain) return ::new (block) PMidiEvent(event);
    return ::new (block) PSysexEvent(static_cast<const PSysexEvent&>(event), PSysexEvent::ShareChunk{});
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void PMidiEvent::operator delete(void* block, std::size_t size)
{
    if (!block) return;
    if (size > kPoolBlockSize)
        ::operator delete(block);
    else if (Cache* cache = tMidiEventCache; cache && cache->give(block))
        return;
    else if (!midiEventReserve().topUp(block))
        getPool().free(block);
}

bool PMidiEvent::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PMidiEvent")) return false;
    const auto* event = static_cast<const PMidiEvent*>(other);
    if (status != event->status || getTime() != event->getTime()) return false;
    if (isSysex())
    {
        const int32 size = getSysexLength();
        return size == event->getSysexLength() &&
               (size == 0 || std::memcmp(getSysexData(), event->getSysexData(), std::size_t(size)) == 0);
    }
    const int32 length = messageLength(status);
    return (length < 2 || data1 == event->data1) && (length < 3 || data2 == event->data2);
}

int32 PMidiEvent::messageLength(uint8 status)
{
    if (!isStatusByte(status)) return 0;
    if (status < 0xF0)
    {
        const uint8 command = status & 0xF0;
        return command == 0xC0 || command == 0xD0 ? 2 : 3;
    }
    switch (status)
    {
    case 0xF1: // quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
        return 3;
    case 0xF6: // tune request
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 1;
    default: // F0 (variable), F4, F5, F7, F9, FD
        return 0;
    }
}

int32 PMidiEvent::getBytes(uint8* out, int32 capacity) const
{
    if (isSysex())
    {
        const int32 size = getSysexLength();
        if (out && capacity > 0 && size > 0)
            std::memcpy(out, getSysexData(), std::size_t(std::min(capacity, size)));
        return size;
    }
    const int32 length = messageLength(status);
    const uint8 message[3] = {status, data1, data2};
    if (out && capacity > 0) std::memcpy(out, message, std::size_t(std::min(capacity, length)));
    return length;
}

PMidiEvent* PMidiEvent::read(const uint8* bytes, int32 size, int32& consumed)
{
    consumed = 0;
    if (!bytes || size <= 0) return nullptr;
    int32 at = 0;
    while (at < size)
    {
        const uint8 first = bytes[at];
        if (first == 0xF0)
        {
            int32 next = at + 1;
            while (next < size && !isStatusByte(bytes[next]))
                ++next;
            if (next == size) break; // no end before the buffer's
            if (bytes[next] != 0xF7)
            {
                at = next; // cut short by another status
                continue;
            }
            auto* event = new PMidiEvent(bytes + at, next + 1 - at, size - at);
            consumed = next + 1;
            return event;
        }
        const int32 length = messageLength(first);
        if (length == 0)
        {
            ++at; // a data byte without status, a stray F7, an undefined status
            continue;
        }
        int32 data = 1;
        while (data < length && at + data < size && !isStatusByte(bytes[at + data]))
            ++data;
        if (data < length)
        {
            if (at + data == size) break; // cut short by the end
            at += data;                   // cut short by another status
            continue;
        }
        auto* event = new PMidiEvent(first, length > 1 ? bytes[at + 1] : 0, length > 2 ? bytes[at + 2] : 0);
        consumed = at + length;
        return event;
    }
    consumed = size;
    return nullptr;
}
