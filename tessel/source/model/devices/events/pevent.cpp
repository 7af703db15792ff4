/*
 * Gives timed events their trimming, clock conversion and playback interface, and manages the
 * memory of parameter events. Times are read and changed through the virtual accessors, so an
 * override in a derived event takes part in every trim. Parameter event blocks circulate between
 * two stores: ordinary new draws on the recycling pool, makeNonblocking on a reserve filled before
 * main, and delete refills the reserve before it gives anything to the pool.
 */
#include "model/devices/events/pevent.h"

#include "base/archive/farchive.h"
#include "base/memory/frecyclepool.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "base/threads/fboundedqueue.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

QUIVRA_DEFINE_IID(Veltraxon::IPlaybackObject, "5BBFF8BC56CE4471B21E89B9D3AFD135");

CM_IMPLEMENT_CLASS(PEvent, CmIDLink, 1);
CM_IMPLEMENT_CLASS(PParamEvent, PEvent, 1);

namespace
{

std::atomic<PEvent::ClockTimeConverter> clockTimeConverter{nullptr};
std::atomic<PEvent::SourceObjectQuery> sourceObjectQuery{nullptr};

} // namespace

// ---------------------------------------------------------------------------
// PEvent

PEvent::PEvent(const PEvent& other)
    : CmIDLink(other), userValue(other.userValue), userWord1(other.userWord1), userWord2(other.userWord2),
      flags(other.flags), source(other.source), data(other.data), time(other.time), length(other.length),
      offset(other.offset)
{
    // The playback member is absent from the list above, so its default initializer binds it to
    // this event and not to the original.
    if (data) data->retain();
}

PEvent::~PEvent()
{
    if (data) data->releaseRef();
}

tresult PEvent::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IPlaybackObject::iid))
    {
        // The interface lives in a member, not in a base class, so its address is handed out while
        // the reference is counted on the event that contains it.
        addRef();
        *obj = static_cast<Veltraxon::IPlaybackObject*>(&playback);
        return Veltraxon::kResultOk;
    }
    return CmIDLink::queryInterface(queried, obj);
}

void PEvent::setData(CmObject* object)
{
    // Retaining first keeps the object alive when it is the one already set and this event holds
    // its last reference.
    if (object) object->retain();
    if (data) data->releaseRef();
    data = object;
}

void PEvent::setEnd(double e)
{
    setLength(std::max(0.0, e - getTime()));
}

void PEvent::trimStart(double d)
{
    // The end stays put while start and offset move together: time 10, length 4, offset 0.5
    // trimmed by 1 gives time 11, length 3, offset 1.5.
    setTime(getTime() + d);
    setLength(getLength() - d);
    setOffset(getOffset() + d);
}

void PEvent::trimEnd(double d)
{
    setLength(std::max(0.0, getLength() - d));
}

Veltraxon::IProjectObject2* PEvent::getSourceObject()
{
    if (!source) return nullptr;
    // Loaded once, so that the null test and the call see the same pointer even if another thread
    // replaces it in between.
    SourceObjectQuery query = sourceObjectQuery.load();
    return query ? query(source) : nullptr;
}

Veltraxon::IPlaybackObject* PEvent::getNextObject(Veltraxon::FUnknown* context)
{
    // The successor is that of the context event, not of this one; a context or a next link that
    // is no PEvent ends the walk with null.
    auto* event = static_cast<PEvent*>(CmObject::castFromUnknown(context, "PEvent"));
    if (!event) return nullptr;
    CmIDLink* next = getNext();
    if (!next || !next->isA("PEvent")) return nullptr;
    return static_cast<PEvent*>(next)->getPlaybackInterface();
}

void PEvent::convertToClockTime()
{
    if (!(flags & kRunningTime)) return;
    // Negative times, such as the default -1, are not converted, but they lose the flag below like
    // the rest. Clearing it also keeps a second call from converting a time twice.
    if (getTime() >= 0)
    {
        if (ClockTimeConverter converter = clockTimeConverter.load())
            setTime(converter(getTime()));
        else if (TGTransport* transport = TGTransport::getGlobal())
            setTime(transport->runningToClockTime(getTime()));
    }
    flags &= ~kRunningTime;
}

QUIVRA_OPTIONAL_SEAM(pEventSetClockTimeConverterSeam, "PEvent::setClockTimeConverter", "tessel_model");

void PEvent::setClockTimeConverter(ClockTimeConverter converter)
{
    pEventSetClockTimeConverterSeam.setInstalled(converter != nullptr);
    clockTimeConverter.store(converter);
}

QUIVRA_SEAM(pEventSetSourceObjectQuerySeam, "PEvent::setSourceObjectQuery", "tessel_model");

void PEvent::setSourceObjectQuery(SourceObjectQuery query)
{
    pEventSetSourceObjectQuerySeam.setInstalled(query != nullptr);
    sourceObjectQuery.store(query);
}

// ---------------------------------------------------------------------------
// PParamEvent

PParamEvent::PParamEvent(int32 target, int32 paramID, double time, float value)
    : paramID(paramID), startValue(value), endValue(value), target(target)
{
    setTime(time);
    // The queues check this bit through isParamEvent before they cast an event to PParamEvent, so
    // it has to be set on construction.
    flags |= kParamEvent;
}

PParamEvent::PParamEvent(const PParamEvent& other)
    : PEvent(other), paramID(other.paramID), startValue(other.startValue), endValue(other.endValue),
      target(other.target)
{
}

FRecyclePool& PParamEvent::getPool()
{
    // Lives for the whole run; the kept blocks are freed at exit.
    static FRecyclePool pool(kPoolKeeps, sizeof(PParamEvent));
    return pool;
}

namespace
{

// The engine's reserve of parameter event blocks, taken and given back by any
// thread without a lock.
class ParamEventReserve
{
public:
    static constexpr uint32 kCells = 4096;
    // Filled at start-up: the engine may need events before anything was freed.
    static constexpr uint32 kStartFill = 1024;

    ParamEventReserve()
    {
        // A failed allocation only leaves the reserve smaller; a block the queue does not accept
        // is freed at once.
        for (uint32 i = 0; i < kStartFill; ++i)
            if (void* block = std::malloc(sizeof(PParamEvent)); !block || !blocks.put(block))
                std::free(block);
    }

    void* take() QUIVRA_NONBLOCKING
    {
        void* block = nullptr;
        return blocks.take(block) ? block : nullptr;
    }

    int32 count() const { return blocks.count(); }

    // Freed blocks refill the reserve up to its start-up fill; the rest go to
    // the ordinary pool.
    bool topUp(void* block) { return count() < static_cast<int32>(kStartFill) && blocks.put(block); }

private:
    // Larger than the fill of 1024 because topUp checks the count and puts in two separate steps,
    // so threads freeing at the same moment can go past the fill.
    FBoundedQueue<void*> blocks{kCells};
};

// Never destroyed: events freed by static objects at exit still come back.
ParamEventReserve& paramEventReserve()
{
    static ParamEventReserve* reserve = new ParamEventReserve;
    return *reserve;
}

// Filled before main, so the engine never meets it empty at its first use.
const bool gParamEventReserveFilled = (paramEventReserve(), true);

} // namespace

void* PParamEvent::operator new(std::size_t size)
{
    // Derived events of another size use the general heap.
    if (size != sizeof(PParamEvent)) return ::operator new(size);
    void* block = getPool().allocate();
    if (!block) throw std::bad_alloc();
    return block;
}

void PParamEvent::operator delete(void* block, std::size_t size)
{
    if (!block) return;
    // The virtual destructor makes this the size of the actual object, so the test picks the same
    // side as in operator new. Blocks cross between reserve and pool here, so both must deal in
    // interchangeable blocks.
    if (size != sizeof(PParamEvent))
        ::operator delete(block);
    else if (!paramEventReserve().topUp(block))
        getPool().free(block);
}

// The constructor sets fields, the link and the count; nothing it calls
// allocates or locks, which the realtime tree checks when it runs.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
PParamEvent* PParamEvent::makeNonblocking(int32 target, int32 paramID, double time,
                                          float value) QUIVRA_NONBLOCKING
{
    // The global placement new below bypasses the class's operator new, yet a later delete still
    // goes through the class's operator delete, which is how the block can return to the reserve.
    void* block = paramEventReserve().take();
    if (!block) return nullptr;
    // Construction allocates nothing: the fields, the link and the count.
    return ::new (block) PParamEvent(target, paramID, time, value);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

int32 PParamEvent::countReserve()
{
    return paramEventReserve().count();
}

bool PParamEvent::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PParamEvent")) return false;
    const auto* event = static_cast<const PParamEvent*>(other);
    return paramID == event->paramID && target == event->target && getTime() == event->getTime();
}

void PParamEvent::trimStart(double d)
{
    // Must run before the length changes, since the share is taken of the old length. A ramp from
    // 0 to 1 over length 4, trimmed by 1, now starts at 0.25. The length test avoids a division by
    // zero.
    if (endValue != startValue && !(flags & kKeepRamp) && getLength() != 0.0)
        startValue += static_cast<float>(d / getLength() * (static_cast<double>(endValue) - startValue));
    setTime(getTime() + d);
    setLength(getLength() - d);
}

void PParamEvent::trimEnd(double d)
{
    if (endValue != startValue && !(flags & kKeepRamp) && getLength() != 0.0)
        endValue -= static_cast<float>(d / getLength() * (static_cast<double>(endValue) - startValue));
    setLength(getLength() - d);
    // Trimming more than the whole length leaves a point event with the start value, even when
    // kKeepRamp is set: a ramp from 0 to 1 of length 2 trimmed by 3 would otherwise end at -0.5
    // with length -1.
    if (getLength() < 0.0)
    {
        setLength(0.0);
        endValue = startValue;
    }
}

bool PParamEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The order of fields must match readBinary.
    stream->writeInt32(paramID);
    stream->writeDouble(getTime());
    stream->writeFloat(startValue);
    return archive.getError() == 0;
}

bool PParamEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 id = 0;
    double when = 0.0;
    float value = 0.0f;
    // What was read is kept; a short read reports the damage.
    bool complete = stream->readInt32(id);
    // Each field changes only after its own read succeeded, and the first failure skips the later
    // reads: if the stream ends after the time, the ID and time are new while the start value
    // stays as it was.
    if (complete) paramID = id;
    complete = complete && stream->readDouble(when);
    if (complete) setTime(when);
    complete = complete && stream->readFloat(value);
    if (complete) startValue = value;
    return complete && archive.getError() == 0;
}
