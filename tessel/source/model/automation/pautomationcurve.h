#pragma once
// Playback curves: the flat, immutable copy of one automated parameter's
// points in global seconds (PAutomationCurve), and the list of a device's
// curves that the engine reads while processing (PAutomationCurveList).
//
// A curve's points never change after construction; a lane that changes gets
// a new curve. Only the cursors and the last reported value move: the
// playback cursor and the last value belong to the one engine-side reader
// (mode-1 reads, event generation, point ranges), the second cursor to the
// GUI-side readers of modes 0 and 2. Reads at consecutive times cost one
// cursor step.
//
// Curve objects come from a chunk pool of 500 curves per array, point arrays
// and the lists' arrays from a block allocator with arenas of 163840 bytes;
// both take their own mutex, so building curves never touches the general
// heap. The engine never frees a curve: the list's references are never the
// last ones (see MAutomationTrack, which keeps replaced curves until the
// engine acknowledged a later rebuild).

#include "base/object/cmobject.h"
#include "model/automation/iautomationcurve.h"
#include "platform/threads/nonblocking.h"

#include <atomic>

class FBlockAllocator;
class FChunkPool;

class ZolAutomationSlice : public CmObject, public Veltraxon::IZolAutomationSlice
{
    CM_DECLARE_CLASS_IDENTITY(ZolAutomationSlice, CmObject)
    // Slices are never copied.
    CmObject* clone() const override { return nullptr; }

    ZolAutomationSlice() = default;
    ZolAutomationSlice(const ZolAutomationSlice&) = delete;
    ZolAutomationSlice& operator=(const ZolAutomationSlice&) = delete;
    ~ZolAutomationSlice() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // The slice lives as long as its curve.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    int32 count() override { return pointCount; }
    bool getPoint(int32 index, PAutomationPoint* outPoint) override;

    // Grows the array (to a multiple of 64 points, keeping the points) when n
    // exceeds the capacity; false, count 0, when it cannot grow.
    bool setCount(int32 n);
    int32 getCapacity() const { return capacity; }
    PAutomationPoint* getArray() { return points; }

private:
    int32 capacity = 0;
    PAutomationPoint* points = nullptr;
    int32 pointCount = 0;
};

class PAutomationCurve : public CmObject, public IAutomationCurve, public Veltraxon::IZolAutoCurve
{
    CM_DECLARE_CLASS_IDENTITY(PAutomationCurve, CmObject)
    // A curve is shared, never copied.
    CmObject* clone() const override { return nullptr; }

    // Takes over the point array, which must come from getPointAllocator
    // (or be null with count 0).
    PAutomationCurve(uint32 tag, PAutomationPoint* points, int32 count, bool hasEndPoints);
    PAutomationCurve(const PAutomationCurve&) = delete;
    PAutomationCurve& operator=(const PAutomationCurve&) = delete;
    ~PAutomationCurve() override;

    // Curve objects live in the curve pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return static_cast<uint32>(CmObject::releaseRef()); }

    // ----- IAutomationCurve, then IZolAutoCurve (getTag and getValue serve both) -----
    uint32 getTag() QUIVRA_NONBLOCKING override { return tag; }
    int32 getPoints(double start, double end, double resolution, PAutomationPoint* buffer,
                    int32* inOutCount) QUIVRA_NONBLOCKING override;
    int32 generateEvents(double start, double end, bool restart, double step, double threshold, int32 target,
                         PEventQueue* queue) QUIVRA_NONBLOCKING override;
    int32 getValue(double time, int32 mode, double* outValue) QUIVRA_NONBLOCKING override;
    Veltraxon::IZolAutomationSlice* getPointSlice(double start, double end, double resolution) override;
    Veltraxon::IZolAutomationSlice* getEventSlice(double start, double end, bool restart, double step,
                                                  double threshold) override;

    // ----- Plain operations -----
    void resetLastValue() QUIVRA_NONBLOCKING { lastValue = -1.0; }
    double getLastValue() const { return lastValue; }
    // A mode-0 lookup: 0 with a value, 1 none although there are points, 2 no points.
    int32 getValueState(double time, double* outValue);
    bool hasEndPoints() const { return endPoints; }
    int32 countPoints() const { return pointCount; }
    const PAutomationPoint* getPointArray() const { return points; }
    // Added to every value read; the trim preview sets it.
    void setOffset(double value) { offset.store(value, std::memory_order_relaxed); }
    double getOffset() const { return offset.load(std::memory_order_relaxed); }

    // Point arrays come from here.
    static FBlockAllocator& getPointAllocator();
    static FChunkPool& getCurvePool();
    // An array for n points (null for 0 or when the allocator has no room).
    static PAutomationPoint* allocatePoints(int32 n);
    static void freePoints(PAutomationPoint* array);

private:
    // The point at or before the time (point 0 before all points), moving
    // the cursor; -1 without points.
    int32 seek(int32& cursor, double time) const QUIVRA_NONBLOCKING;
    // The value at the time through the cursor of the mode, offset added;
    // false for none (the value is then 0.0).
    bool lookup(double time, int32 mode, double& value) QUIVRA_NONBLOCKING;

    uint32 tag;
    std::atomic<double> offset{0.0};
    PAutomationPoint* points;
    int32 pointCount;
    int32 playbackCursor = 0;
    int32 secondCursor = 0;
    double lastValue = -1.0;
    double gridOrigin = -1.0;
    ZolAutomationSlice* slice = nullptr;
    bool endPoints;
};

// The curves of one device for the engine. The owner (the device's
// automation track) rebuilds it on the reading thread when its change count
// is positive; requests count up from any thread, the rebuild acknowledges
// what it saw, so requests made meanwhile stay pending. The generation
// counters only grow, which lets the owner tell when the reader has moved on
// past a change.
class PAutomationCurveList : public CmObject, public IAutomationCurveList, public Veltraxon::IZolAutoCurveList
{
    CM_DECLARE_CLASS_IDENTITY(PAutomationCurveList, CmObject)
    CmObject* clone() const override { return nullptr; }

    static constexpr int32 kGrowth = 5;

    PAutomationCurveList() = default;
    PAutomationCurveList(const PAutomationCurveList&) = delete;
    PAutomationCurveList& operator=(const PAutomationCurveList&) = delete;
    ~PAutomationCurveList() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return static_cast<uint32>(CmObject::releaseRef()); }

    // ----- IAutomationCurveList, then IZolAutoCurveList (count serves both) -----
    int32 count() QUIVRA_NONBLOCKING override { return curveCount; }
    IAutomationCurve* getCurve(int32 index) QUIVRA_NONBLOCKING override;
    Veltraxon::IZolAutoCurve* getZolCurve(int32 index) QUIVRA_NONBLOCKING override;

    // Takes over one reference of the curve; grows the array by kGrowth when
    // full. When growing fails the curve is released and the count stays.
    // Answers the count.
    int32 add(PAutomationCurve* curve);
    // Releases every curve.
    void clear();
    // Room for n curves at least; false when the array cannot be had.
    bool reserve(int32 n);
    int32 getCapacity() const { return capacity; }
    PAutomationCurve* curveAt(int32 index) const QUIVRA_NONBLOCKING
    {
        return index >= 0 && index < curveCount && curves ? curves[index] : nullptr;
    }

    // Counts a request up; answers the generation it asks for.
    uint32 requestRebuild() { return requested.fetch_add(1, std::memory_order_acq_rel) + 1; }
    // Takes n seen requests off the count.
    void acknowledgeRebuild(int32 n) QUIVRA_NONBLOCKING
    {
        acknowledged.fetch_add(static_cast<uint32>(n), std::memory_order_release);
    }
    // Requests not yet acknowledged.
    int32 getChangeCount() const QUIVRA_NONBLOCKING
    {
        return static_cast<int32>(requested.load(std::memory_order_acquire) -
                                  acknowledged.load(std::memory_order_acquire));
    }
    uint32 getRequestedGeneration() const { return requested.load(std::memory_order_acquire); }
    uint32 getAcknowledgedGeneration() const { return acknowledged.load(std::memory_order_acquire); }

private:
    PAutomationCurve** curves = nullptr;
    int32 capacity = 0;
    int32 curveCount = 0;
    std::atomic<uint32> requested{0};
    std::atomic<uint32> acknowledged{0};
};
