#pragma once
// Engine events: everything that travels through the real-time side of the
// device model as a timed event (MIDI events, parameter ramps, audio segments)
// derives from PEvent. An event has a start time (-1: due at once), a length
// (0 for a point event) and an offset into its source, may carry the document
// object it was made from, and is an intrusive link, so that it sits in one
// queue without any allocation for the queue entry.
//
// PParamEvent is a ramp of one parameter from a start value at its time to an
// end value at its end (a step when both are equal). Parameter events come
// from a recycling pool that keeps up to 2000 freed blocks, so that making
// them stays off the general heap.
//
// Turning a running time into clock time asks the global transport (or a
// converter installed with `setClockTimeConverter`; with neither the time stays
// as it is, as it does for a transport running offline). The project-object
// interface of an event's source is asked through `setSourceObjectQuery`.

#include "base/containers/cmdlinkedlist.h"
#include "platform/threads/nonblocking.h"

class FRecyclePool;

namespace Veltraxon
{

class IProjectObject2;

// What a player sees of a timed event.
class IPlaybackObject : public FUnknown
{
public:
    // No reference added.
    virtual IProjectObject2* getSourceObject() = 0;
    // The object after this one in its queue (context: the queue's event);
    // no reference added.
    virtual IPlaybackObject* getNextObject(FUnknown* context) = 0;
    virtual double getTime() = 0;
    virtual double getLength() = 0;
    virtual double getEnd() = 0;
    virtual double getOffset() = 0;
    virtual int32 reservedPlaybackQuery() = 0;

    static const FUID iid;

protected:
    ~IPlaybackObject() = default;
};

} // namespace Veltraxon

class PEvent : public CmIDLink
{
    CM_DECLARE_CLASS(PEvent, CmIDLink)

    // Flags.
    static constexpr uint32 kParamEvent = 2;
    static constexpr uint32 kMidiEvent = 4;
    static constexpr uint32 kRunningTime = 0x800; // the time still has to become clock time
    static constexpr uint32 kKeepRamp = 0x2000;   // trimming keeps a ramp's values

    // Running time in seconds to the global transport's clock time.
    using ClockTimeConverter = double (*)(double runningTime);
    // The source's project-object interface (no reference added), or null.
    using SourceObjectQuery = Veltraxon::IProjectObject2* (*)(Veltraxon::FUnknown* source);

    PEvent() = default;
    // A copy in no list; takes its own reference to the data.
    PEvent(const PEvent& other);
    PEvent& operator=(const PEvent&) = delete;
    ~PEvent() override;

    // Answers IPlaybackObject; the rest as an object.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // ----- Virtual operations, in slot order -----
    // The accessors run on the audio thread too (parameter ramps).
    virtual void setTime(double t) QUIVRA_NONBLOCKING { time = t; }
    virtual double getTime() const QUIVRA_NONBLOCKING { return time; }
    virtual void setLength(double l) QUIVRA_NONBLOCKING { length = l; }
    virtual double getLength() const QUIVRA_NONBLOCKING { return length; }
    // Length = max(0, e - time).
    virtual void setEnd(double e);
    virtual double getEnd() const QUIVRA_NONBLOCKING { return getTime() + getLength(); }
    virtual void setOffset(double o) { offset = o; }
    virtual double getOffset() const { return offset; }
    virtual void trimStart(double d);
    virtual void trimEnd(double d);
    virtual Veltraxon::IProjectObject2* getSourceObject();
    virtual Veltraxon::IPlaybackObject* getNextObject(Veltraxon::FUnknown* context);
    virtual double getTimeValue() { return getTime(); }
    virtual double getLengthValue() { return getLength(); }
    virtual double getEndValue() { return getEnd(); }
    virtual double getOffsetValue() { return getOffset(); }
    virtual int32 reservedQuery() { return 0; }

    // ----- Fields -----
    // Takes a reference to the new object and drops the one to the old.
    void setData(CmObject* object);
    CmObject* getData() const { return data; }
    // Not held.
    void setSource(Veltraxon::FUnknown* object) { source = object; }
    Veltraxon::FUnknown* getSource() const { return source; }
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags |= bits; }
    void clearFlags(uint32 bits) { flags &= ~bits; }
    // Flag 0x2 without 0x4: MIDI events may carry 0x2 for their own ends.
    bool isParamEvent() const { return (flags & (kParamEvent | kMidiEvent)) == kParamEvent; }
    // With flag 0x800, a time of 0 or more becomes clock time and the flag goes.
    void convertToClockTime();

    // The playback face; counts on the event.
    Veltraxon::IPlaybackObject* getPlaybackInterface() { return &playback; }

    static void setClockTimeConverter(ClockTimeConverter converter);
    static void setSourceObjectQuery(SourceObjectQuery query);

    int64 userValue = 0;
    uint32 userWord1 = 0;
    uint32 userWord2 = 0;

protected:
    uint32 flags = 0;

private:
    class PlaybackInterface final : public Veltraxon::IPlaybackObject
    {
    public:
        explicit PlaybackInterface(PEvent& event) : event(event) {}

        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
        {
            return event.queryInterface(iid, obj);
        }
        uint32 addRef() override { return event.addRef(); }
        uint32 release() override { return event.release(); }
        Veltraxon::IProjectObject2* getSourceObject() override { return event.getSourceObject(); }
        IPlaybackObject* getNextObject(FUnknown* context) override { return event.getNextObject(context); }
        double getTime() override { return event.getTimeValue(); }
        double getLength() override { return event.getLengthValue(); }
        double getEnd() override { return event.getEndValue(); }
        double getOffset() override { return event.getOffsetValue(); }
        int32 reservedPlaybackQuery() override { return 0; }

    private:
        PEvent& event;
    };

    Veltraxon::FUnknown* source = nullptr;
    CmObject* data = nullptr;
    double time = -1.0;
    double length = 0.0;
    double offset = 0.0;
    PlaybackInterface playback{*this};
};

class PParamEvent : public PEvent
{
    CM_DECLARE_CLASS(PParamEvent, PEvent)

    // Most freed blocks the pool keeps.
    static constexpr int32 kPoolKeeps = 2000;

    PParamEvent(int32 target = 0, int32 paramID = 0, double time = 0.0, float value = 0.0f);
    PParamEvent(const PParamEvent& other);

    // Blocks come from, and go back to, the parameter event pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);
    static FRecyclePool& getPool();

    // Made on the engine thread: the block comes from a reserve that is
    // filled at start-up and topped up by freed events, without lock or
    // allocation. Null when the reserve is empty; the caller tries again later.
    static PParamEvent* makeNonblocking(int32 target, int32 paramID, double time,
                                        float value) QUIVRA_NONBLOCKING;
    // Blocks the reserve holds now.
    static int32 countReserve();

    // ParamID, time and start value; length, target and end value are not stored.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // ParamID, target and time equal, whatever the values.
    bool isEqual(const CmObject* other) const override;

    // Keeps the ramp's course: the start value moves along with the start
    // (unless the values are kept).
    void trimStart(double d) override;
    void trimEnd(double d) override;

    void setTarget(int32 value) { target = value; }
    int32 getTarget() const { return target; }
    int32 paramID;
    float startValue;
    float endValue;

private:
    int32 target;
};
