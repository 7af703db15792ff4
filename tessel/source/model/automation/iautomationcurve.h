#pragma once
// The playback faces of automation curves, offered to the mixer channels, the
// MIDI channels and outside components. Slot orders are fixed: functions are
// only ever appended in a new interface.

#include "base/object/funknown.h"
#include "platform/threads/nonblocking.h"

class PEventQueue;

// One point of a playback curve. Slices hand copies of it to callers outside
// the program, so the layout is packed: time, value, kind, no gaps.
#pragma pack(push, 1)
struct PAutomationPoint
{
    enum Kind : uint32
    {
        kHold = 0,     // the value stays until the next point
        kRamp = 1,     // a straight line to the next point
        kEndPoint = 2, // no value from here until the next point
    };

    double time;  // global seconds
    double value; // normalised, 0.0 to 1.0
    uint32 kind;
};
#pragma pack(pop)
static_assert(sizeof(PAutomationPoint) == 20);

// Results of IAutomationCurve::getValue: 0 a value to apply, 1 none.
class IAutomationCurve : public Veltraxon::FUnknown
{
public:
    virtual uint32 getTag() QUIVRA_NONBLOCKING = 0;
    // The curve between start and end into buffer (null: count only);
    // inOutCount is the capacity on entry and the number of points on return.
    // An end below 0.0 reaches past the last point. 0 done, 1 no points, 6 the
    // buffer is too small.
    virtual int32 getPoints(double start, double end, double resolution, PAutomationPoint* buffer,
                            int32* inOutCount) QUIVRA_NONBLOCKING = 0;
    // Parameter events of the range on a grid of step seconds, for the target,
    // into the queue. 1 when there is nothing to send from (no points, or a
    // step or range that is not finite and positive), else 0.
    virtual int32 generateEvents(double start, double end, bool restart, double step, double threshold,
                                 int32 target, PEventQueue* queue) QUIVRA_NONBLOCKING = 0;
    // Mode 1 is playback: 0 only when the value differs from the one reported
    // last. Mode 0 reads behind end points nothing, mode 2 the end point's value.
    virtual int32 getValue(double time, int32 mode, double* outValue) QUIVRA_NONBLOCKING = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IAutomationCurve() = default;
};

class IAutomationCurveList : public Veltraxon::FUnknown
{
public:
    virtual int32 count() QUIVRA_NONBLOCKING = 0;
    // No reference added; null out of range. Valid until the owner's next
    // curve-list request.
    virtual IAutomationCurve* getCurve(int32 index) QUIVRA_NONBLOCKING = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IAutomationCurveList() = default;
};

namespace Veltraxon
{

// A range of points kept by the curve that made it, until the next call on
// that curve. Its reference operations do nothing.
class IZolAutomationSlice : public FUnknown
{
public:
    virtual int32 count() = 0;
    // Copies the point; true, nothing copied, when the index lies outside
    // the slice ("past the end").
    virtual bool getPoint(int32 index, PAutomationPoint* outPoint) = 0;

    static const FUID iid;

protected:
    ~IZolAutomationSlice() = default;
};

class IZolAutoCurve : public FUnknown
{
public:
    virtual uint32 getTag() QUIVRA_NONBLOCKING = 0;
    virtual IZolAutomationSlice* getPointSlice(double start, double end, double resolution) = 0;
    // Null when no events could be made.
    virtual IZolAutomationSlice* getEventSlice(double start, double end, bool restart, double step,
                                               double threshold) = 0;
    // The flag is the mode of IAutomationCurve::getValue (0 or 1).
    virtual int32 getValue(double time, int32 flag, double* outValue) QUIVRA_NONBLOCKING = 0;

    static const FUID iid;

protected:
    ~IZolAutoCurve() = default;
};

class IZolAutoCurveList : public FUnknown
{
public:
    virtual int32 count() QUIVRA_NONBLOCKING = 0;
    virtual IZolAutoCurve* getZolCurve(int32 index) QUIVRA_NONBLOCKING = 0;

    static const FUID iid;

protected:
    ~IZolAutoCurveList() = default;
};

} // namespace Veltraxon
