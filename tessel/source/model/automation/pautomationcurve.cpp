/*
 * Turns one parameter's time-sorted points into single values, point ranges, parameter events and
 * slices, and keeps the curves of a list. seek finds the point at or before a time, starting where
 * a cursor last stood; lookup makes a value of it, and the readers build on these two. getPoints,
 * generateEvents and mode-1 getValue share playbackCursor, the latter two also lastValue, so the
 * slice methods, which call them, move the same state. getPoints answers 0 when done, 1 without
 * points and 6 when the buffer is too small.
 */
#include "model/automation/pautomationcurve.h"

#include "base/memory/fblockallocator.h"
#include "base/memory/fchunkpool.h"
#include "model/devices/events/pevent.h"
#include "model/devices/events/peventqueue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(IAutomationCurve, "9A1EA150189C4DCFBDCCCF7F947E7F2E");
QUIVRA_DEFINE_IID(Veltraxon::IZolAutoCurve, "4DB73A562710481DA0F32551B99031FE");
QUIVRA_DEFINE_IID(IAutomationCurveList, "97E1CA1A431046DEA9C3454DCEEAD085");
QUIVRA_DEFINE_IID(Veltraxon::IZolAutoCurveList, "08516D4B02194593878822998083FD86");
QUIVRA_DEFINE_IID(Veltraxon::IZolAutomationSlice, "C00E51F9D35B473AAF5ECE8EF13F33A0");

namespace
{

// The cast must come before the pointer turns into void*: the interface bases of an object can sit
// at different addresses, and the caller reads *obj as a Face. The reference added here belongs to
// the caller.
template <class Face, class Object>
tresult answer(Object* object, void** obj)
{
    object->addRef();
    *obj = static_cast<Face*>(object);
    return kResultOk;
}

} // namespace

// ---------------------------------------------------------------------------
// Pools

FBlockAllocator& PAutomationCurve::getPointAllocator()
{
    // Never destroyed: curves released by static objects at exit still give
    // their arrays back.
    static FBlockAllocator* allocator = new FBlockAllocator(163840);
    return *allocator;
}

// Left undestroyed like the point allocator, because operator delete still needs the pool for a
// curve released at exit.
FChunkPool& PAutomationCurve::getCurvePool()
{
    static FChunkPool* pool = new FChunkPool(500, sizeof(PAutomationCurve));
    return *pool;
}

PAutomationPoint* PAutomationCurve::allocatePoints(int32 n)
{
    // The byte count is worked out in 64 bits and limited to 2147483647, so the cast to uint32
    // below cannot cut it.
    if (n <= 0 || static_cast<uint64>(n) * sizeof(PAutomationPoint) > std::numeric_limits<uint32>::max() / 2)
        return nullptr;
    return static_cast<PAutomationPoint*>(
        getPointAllocator().allocate(static_cast<uint32>(static_cast<uint64>(n) * sizeof(PAutomationPoint))));
}

void PAutomationCurve::freePoints(PAutomationPoint* array)
{
    if (array) getPointAllocator().free(array);
}

void* PAutomationCurve::operator new(std::size_t size)
{
    // A derived class inherits this operator and may need more than a chunk holds, so a larger
    // request fails here. A null block also has to become bad_alloc: the operator is not noexcept,
    // so new would go on to construct at a null address.
    if (size > getCurvePool().getChunkSize()) throw std::bad_alloc();
    void* block = getCurvePool().allocate();
    if (!block) throw std::bad_alloc();
    return block;
}

void PAutomationCurve::operator delete(void* block)
{
    getCurvePool().free(block);
}

// ---------------------------------------------------------------------------
// Slices

ZolAutomationSlice::~ZolAutomationSlice()
{
    delete[] points;
}

// No reference is added for the slice's own interface, since addRef and release count nothing
// here.
tresult ZolAutomationSlice::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IZolAutomationSlice::iid))
    {
        *obj = static_cast<IZolAutomationSlice*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// True means there is no such point, false means success. With a null outPoint the call just tests
// the index.
bool ZolAutomationSlice::getPoint(int32 index, PAutomationPoint* outPoint)
{
    // Outside callers choose the index: outside the slice nothing is read,
    // and reading never grows the array.
    if (index < 0 || index >= pointCount || !points) return true;
    if (outPoint) *outPoint = points[index];
    return false;
}

bool ZolAutomationSlice::setCount(int32 n)
{
    if (n < 0) n = 0;
    if (n > capacity)
    {
        // Rounds up to the multiple above n, so 10 gives 64 and 64 gives 128. When the allocation
        // fails, the old array and its capacity stay in place.
        const int32 grown = (n / 64) * 64 + 64;
        auto* bigger = new (std::nothrow) PAutomationPoint[static_cast<size_t>(grown)];
        if (!bigger)
        {
            pointCount = 0;
            return false;
        }
        if (points && pointCount > 0) std::memcpy(bigger, points, sizeof(PAutomationPoint) * pointCount);
        delete[] points;
        points = bigger;
        capacity = grown;
    }
    pointCount = n;
    return true;
}

// ---------------------------------------------------------------------------
// Curves

PAutomationCurve::PAutomationCurve(uint32 tag, PAutomationPoint* points, int32 count, bool hasEndPoints)
    : tag(tag), points(count > 0 ? points : nullptr), pointCount(count > 0 && points ? count : 0),
      endPoints(hasEndPoints)
{
    // The curve owns the array from the call on, so one that comes with a count of 0 or less is
    // given back at once. Here this->points is the member and plain points the parameter.
    if (!this->points) freePoints(points);
}

PAutomationCurve::~PAutomationCurve()
{
    freePoints(points);
    // The slice's release does nothing; releaseRef is what gives back the reference the slice was
    // made with.
    if (slice) slice->releaseRef();
}

tresult PAutomationCurve::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IAutomationCurve::iid)) return answer<IAutomationCurve>(this, obj);
    if (iidEqual(iid, IZolAutoCurve::iid)) return answer<IZolAutoCurve>(this, obj);
    return CmObject::queryInterface(iid, obj);
}

// Walks forward or backward from the cursor, so the cost is the distance moved; the points must be
// sorted by time. With points at 0, 1, 1 and 2 seconds a time of 1.5 gives index 2, the last of
// those sharing a time. A cursor outside the array is pulled back in first; with fewer than two
// points it is left alone.
int32 PAutomationCurve::seek(int32& cursor, double time) const QUIVRA_NONBLOCKING
{
    if (pointCount <= 0) return -1;
    if (pointCount == 1) return 0;
    int32 i = cursor < 0 ? 0 : (cursor >= pointCount ? pointCount - 1 : cursor);
    if (time > points[i].time)
    {
        while (i + 1 < pointCount && time >= points[i + 1].time)
            ++i;
    }
    else if (time < points[i].time)
    {
        while (i > 0 && points[i].time > time)
            --i;
    }
    cursor = i;
    return i;
}

bool PAutomationCurve::lookup(double time, int32 mode, double& value) QUIVRA_NONBLOCKING
{
    value = 0.0;
    const int32 i = seek(mode == 1 ? playbackCursor : secondCursor, time);
    if (i < 0) return false;
    const PAutomationPoint& p = points[i];
    const bool before = i == 0 && p.time >= time;
    const bool after = i == pointCount - 1 && time > p.time;
    const bool end = p.kind == PAutomationPoint::kEndPoint;
    // An end point opens a gap that lasts until the next point: modes other than 2 find no value
    // there, while mode 2 holds the end point's value. A time at or before the first point gets
    // that point's value even if it is an end point.
    if (end && !before && mode != 2) return false;
    if (p.kind != PAutomationPoint::kHold && !before && !after && !(end && mode == 2))
    {
        const PAutomationPoint& q = points[i + 1];
        // The straight line through p and q: (1.0 s, 0.2) and (3.0 s, 0.6) give slope 0.2 and
        // intercept 0.0, so the value at 2.0 s is 0.4.
        const double slope = (q.value - p.value) / (q.time - p.time);
        const double intercept = p.value - p.time * slope;
        value = time * slope + intercept;
    }
    else
    {
        value = p.value;
    }
    value += offset.load(std::memory_order_relaxed);
    return true;
}

int32 PAutomationCurve::getValue(double time, int32 mode, double* outValue) QUIVRA_NONBLOCKING
{
    double value = 0.0;
    const bool found = lookup(time, mode, value);
    if (outValue) *outValue = value;
    // Other modes just tell whether there is a value. Mode 1 answers 0 only when the value differs
    // from the last one reported, though outValue is filled either way. A gap resets lastValue, so
    // a value equal to the one before the gap is reported again.
    if (mode != 1) return found ? 0 : 1;
    if (!found)
    {
        lastValue = -1.0;
        return 1;
    }
    if (value == lastValue) return 1;
    lastValue = value;
    return 0;
}

int32 PAutomationCurve::getValueState(double time, double* outValue)
{
    if (pointCount <= 0)
    {
        if (outValue) *outValue = 0.0;
        return 2;
    }
    double value = 0.0;
    // Mode 0 goes through secondCursor and leaves playbackCursor and lastValue as they are.
    const bool found = lookup(time, 0, value);
    if (outValue) *outValue = value;
    return found ? 0 : 1;
}

// A null buffer only counts the points; otherwise inOutCount brings the capacity. A negative end
// means up to the last point. Range borders between points get points of their own: (1.0, 0.2) and
// (3.0, 0.6), neither of them a hold or end point, read from 2.0 to 4.0 give (2.0, 0.4), (3.0,
// 0.6) and a held (4.0, 0.6).
int32 PAutomationCurve::getPoints(double start, double end, double /*resolution*/, PAutomationPoint* buffer,
                                  int32* inOutCount) QUIVRA_NONBLOCKING
{
    int32 written = 0;
    const int32 capacity = buffer ? (inOutCount ? *inOutCount : 0) : std::numeric_limits<int32>::max();
    const auto finish = [&](int32 result)
    {
        if (inOutCount) *inOutCount = written;
        return result;
    };
    if (pointCount <= 0) return finish(1);
    if (buffer && capacity < 2) return finish(6);
    const double shift = offset.load(std::memory_order_relaxed);
    // Values from lookup already contain the offset and are passed in as they are; values taken
    // straight from points need shift added.
    const auto put = [&](double time, double value, uint32 kind)
    {
        if (written >= capacity) return false;
        if (buffer) buffer[written] = PAutomationPoint{time, value, kind};
        ++written;
        return true;
    };

    if (pointCount == 1)
    {
        put(start, points[0].value + shift, PAutomationPoint::kHold);
        if (end >= 0.0) put(end, points[0].value + shift, PAutomationPoint::kHold);
        return finish(0);
    }

    int32 i = seek(playbackCursor, start);
    double value = 0.0;
    if (i == 0 && points[0].time > start)
    {
        put(start, points[0].value + shift, PAutomationPoint::kHold);
    }
    else if (start > points[i].time)
    {
        const uint32 kind = points[i].kind;
        if (lookup(start, 1, value)) put(start, value, kind);
        if (i < pointCount - 1) playbackCursor = ++i;
    }

    bool ranOut = false;
    while (end < 0.0 || end > points[i].time)
    {
        const PAutomationPoint& p = points[i];
        if (!put(p.time, p.value + shift, p.kind)) return finish(6);
        if (i == pointCount - 1)
        {
            ranOut = true;
            break;
        }
        playbackCursor = ++i;
    }

    const PAutomationPoint& last = points[pointCount - 1];
    if (ranOut && end > last.time)
    {
        if (written >= capacity) return finish(6);
        if (last.kind == PAutomationPoint::kEndPoint) return finish(0);
        put(end, last.value + shift, PAutomationPoint::kHold);
        return finish(0);
    }
    if (end >= 0.0 && points[i].time > end)
    {
        // The cursor stands on the first point past the end. One step back reaches the segment
        // that contains the end, whose kind the border point takes over.
        if (playbackCursor > 0) --playbackCursor;
        const uint32 kind = points[playbackCursor].kind;
        if (lookup(end, 1, value) && !put(end, value, kind)) return finish(6);
    }
    return finish(0);
}

namespace
{

// The queue links the event in and counts it; the count handed back is never
// the last. Neither allocates nor locks, which the realtime tree checks when
// it runs.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
void queueEvent(PEventQueue* queue, PParamEvent* event) QUIVRA_NONBLOCKING
{
    queue->insertSorted(event);
    event->releaseRef();
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

} // namespace

int32 PAutomationCurve::generateEvents(double start, double end, bool restart, double step, double threshold,
                                       int32 target, PEventQueue* queue) QUIVRA_NONBLOCKING
{
    if (pointCount <= 0) return 1;
    // A step that is not finite and positive, or a range that is not finite,
    // would never end the grid walk.
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(start) || !std::isfinite(end)) return 1;
    // A negative lastValue means that nothing has been reported yet or that the last read fell
    // into a gap; the grid then starts anew at this range's start.
    if (restart || lastValue < 0.0)
    {
        lastValue = -1.0;
        gridOrigin = start;
    }
    // Finds the first grid time not before start: with origin 0.0, step 0.5 and start 1.2, r is
    // 0.2 and t becomes 1.5. This keeps one grid running across ranges whose length is no multiple
    // of the step.
    const double r = std::fmod(start - gridOrigin, step);
    double t = r > 0.0 ? start + (step - r) : start;
    double last = lastValue;
    bool first = true;
    while (t <= end)
    {
        double value = 0.0;
        if (!lookup(t, 1, value))
        {
            last = -1.0;
        }
        else
        {
            // On the last point with an unchanged value the points bring no further change, so the
            // rest of the range is skipped.
            if (value == last && playbackCursor == pointCount - 1) break;
            // The first value of a range passes whatever the threshold; later ones must differ
            // from last by at least the threshold. As last moves only with accepted values, small
            // steps add up: with threshold 0.01 and a rise of 0.004 per step, every third step
            // passes.
            if (first || !(std::fabs(value - last) < threshold))
            {
                if (value != last && queue)
                {
                    PParamEvent* event = PParamEvent::makeNonblocking(target, static_cast<int32>(tag), t,
                                                                      static_cast<float>(value));
                    if (!event) break; // the reserve is empty: the rest waits for the next range
                    queueEvent(queue, event);
                }
                last = value;
                first = false;
            }
        }
        const double next = t + step;
        if (!(next > t)) break; // the step is below the resolution of t
        t = next;
    }
    // If no event could be made, last still holds the earlier value, so the next range sees the
    // difference again.
    lastValue = last;
    return 0;
}

// Tries the present capacity first. On 6, or without an array, a run with a null buffer counts the
// points, the array grows and another run fills it; each run seeks start again, so the moved
// cursor does no harm. The curve has a single slice, which the next call of this method or
// getEventSlice overwrites.
IZolAutomationSlice* PAutomationCurve::getPointSlice(double start, double end, double resolution)
{
    if (!slice) slice = new ZolAutomationSlice;
    slice->setCount(0);
    int32 n = slice->getCapacity();
    int32 result = slice->getArray() ? getPoints(start, end, resolution, slice->getArray(), &n) : 6;
    if (result == 6)
    {
        n = 0;
        if (getPoints(start, end, resolution, nullptr, &n) == 0 && slice->setCount(n))
        {
            n = slice->getCapacity();
            result = getPoints(start, end, resolution, slice->getArray(), &n);
        }
    }
    slice->setCount(result == 0 ? n : 0);
    return slice;
}

IZolAutomationSlice* PAutomationCurve::getEventSlice(double start, double end, bool restart, double step,
                                                     double threshold)
{
    if (!slice) slice = new ZolAutomationSlice;
    PEventQueue queue;
    // Null tells the caller that there are no points or that the step or range was refused;
    // getPointSlice answers an empty slice in such a case.
    if (generateEvents(start, end, restart, step, threshold, 0, &queue) != 0) return nullptr;
    int32 n = 0;
    for (PEvent* event = queue.first(); event; event = static_cast<PEvent*>(event->getNext()))
        ++n;
    if (!slice->setCount(n)) return slice;
    int32 i = 0;
    for (PEvent* event = queue.first(); event; event = static_cast<PEvent*>(event->getNext()), ++i)
    {
        auto* param = static_cast<PParamEvent*>(event);
        // The events carry their values as float, so the slice's doubles have no more than float
        // precision.
        slice->getArray()[i] = PAutomationPoint{param->getTime(), static_cast<double>(param->startValue),
                                                PAutomationPoint::kHold};
    }
    return slice;
}

// ---------------------------------------------------------------------------
// Curve lists

PAutomationCurveList::~PAutomationCurveList()
{
    clear();
    if (curves) PAutomationCurve::getPointAllocator().free(curves);
}

tresult PAutomationCurveList::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IAutomationCurveList::iid)) return answer<IAutomationCurveList>(this, obj);
    if (iidEqual(iid, IZolAutoCurveList::iid)) return answer<IZolAutoCurveList>(this, obj);
    return CmObject::queryInterface(iid, obj);
}

// The pointer is lent: no reference is counted for the caller.
IAutomationCurve* PAutomationCurveList::getCurve(int32 index) QUIVRA_NONBLOCKING
{
    PAutomationCurve* curve = curveAt(index);
    return curve ? static_cast<IAutomationCurve*>(curve) : nullptr;
}

IZolAutoCurve* PAutomationCurveList::getZolCurve(int32 index) QUIVRA_NONBLOCKING
{
    PAutomationCurve* curve = curveAt(index);
    return curve ? static_cast<IZolAutoCurve*>(curve) : nullptr;
}

bool PAutomationCurveList::reserve(int32 n)
{
    if (n <= capacity) return true;
    if (static_cast<uint64>(n) * sizeof(PAutomationCurve*) > std::numeric_limits<uint32>::max() / 2)
        return false;
    auto* bigger = static_cast<PAutomationCurve**>(PAutomationCurve::getPointAllocator().allocate(
        static_cast<uint32>(static_cast<uint64>(n) * sizeof(PAutomationCurve*))));
    if (!bigger) return false;
    if (curves)
    {
        // The references move along with the pointers, so no count changes.
        if (curveCount > 0) std::memcpy(bigger, curves, sizeof(PAutomationCurve*) * curveCount);
        PAutomationCurve::getPointAllocator().free(curves);
    }
    curves = bigger;
    capacity = n;
    return true;
}

int32 PAutomationCurveList::add(PAutomationCurve* curve)
{
    if (!curve) return curveCount;
    if (curveCount >= capacity && !reserve(capacity + kGrowth))
    {
        curve->releaseRef();
        return curveCount;
    }
    curves[curveCount++] = curve;
    return curveCount;
}

void PAutomationCurveList::clear()
{
    for (int32 i = 0; i < curveCount; ++i)
        if (curves[i]) curves[i]->releaseRef();
    // The array and its capacity stay for the next filling.
    curveCount = 0;
}
