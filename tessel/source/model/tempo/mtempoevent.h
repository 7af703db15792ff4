#pragma once
// MTempoEvent, one entry of the project's tempo map: a tempo (kept as seconds
// per quarter note in single precision, as files and the standard MIDI file
// reader exchange it), a musical position in ticks, and the function that
// says how the tempo reaches this event from the previous one (0 a jump at
// the position, 1 a linear ramp over ticks). The start time in seconds is a
// cache that the tempo track recomputes whenever a writing accessor ends.
//
// Veltraxon::ITempoObject is what plug-ins see of a tempo event; with a
// project edit its setters go through undoable commands.

#include "model/events/mevent.h"

namespace Veltraxon
{
class ITempoObject : public FUnknown
{
public:
    virtual float getTempo() = 0;
    // 0 done (or handed to the edit), 2 when an edit comes without a context.
    virtual int32 setTempo(FUnknown* context, float bpm, FUnknown* edit) = 0;
    virtual int32 getFunction() = 0;
    virtual int32 setFunction(FUnknown* context, int32 function, FUnknown* edit) = 0;

    static const FUID iid;

protected:
    ~ITempoObject() = default;
};
} // namespace Veltraxon

class MTempoEvent : public MEvent, public Veltraxon::ITempoObject
{
    CM_DECLARE_CLASS(MTempoEvent, MEvent)

    enum Function : int32
    {
        kJump = 0,
        kRamp = 1,
    };

    static constexpr float kMinimumBpm = 1.0f;
    static constexpr float kDefaultBpm = 120.0f;

    // Position 0, 120 BPM, a jump.
    MTempoEvent() : MTempoEvent(0.0, kDefaultBpm, kJump) {}
    // A tempo below 1 BPM is stored as 1 BPM.
    MTempoEvent(double position, float bpm, int32 function);
    MTempoEvent(const MTempoEvent& other);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    void setStart(double value) override { position = value; }
    double getStart() const override { return position; }
    void setLength(double /*value*/) override {}
    double getLength() const override { return 0.0; }
    bool isPointEvent() const override { return true; }
    // The tempo in hundredths of a BPM, rounded.
    int32 getExtraInteger() const override;

    // ITempoObject.
    float getTempo() override { return getBpm(); }
    int32 setTempo(Veltraxon::FUnknown* context, float bpm, Veltraxon::FUnknown* edit) override;
    int32 getFunction() override { return function; }
    int32 setFunction(Veltraxon::FUnknown* context, int32 value, Veltraxon::FUnknown* edit) override;

    // 60 / seconds per quarter note, in single precision.
    float getBpm() const { return 60.0f / secondsPerQuarter; }
    // At least 1 BPM.
    void setBpm(float bpm);
    // The hundredths form: value / 100, at least 1 BPM.
    void setTempoHundredths(int32 value) { setBpm(static_cast<float>(value) / 100.0f); }
    float getSecondsPerQuarter() const { return secondsPerQuarter; }
    // As stored; readers make sure it is finite and positive.
    void setSecondsPerQuarter(float value) { secondsPerQuarter = value; }
    int32 getFunctionValue() const { return function; }
    void setFunctionValue(int32 value) { function = value; }
    double getStartTime() const { return startTime; }
    void setStartTime(double seconds) { startTime = seconds; }

private:
    float secondsPerQuarter;
    double startTime = 0.0;
    double position;
    int32 function;
};
