#pragma once
// Small track fakes for the transport tests: interface objects that are not
// framework objects, with a visible reference count and a count of the
// conversions asked of them. They are never deleted by a release, so a test
// can check the count after everything let go.

#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"

#include <atomic>

namespace TransportTesting
{

// A constant tempo that counts its conversions.
class CountingTempoTrack : public Veltraxon::ITempoTrack
{
public:
    explicit CountingTempoTrack(float bpm = 120.0f) : bpm(bpm) {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid) || Veltraxon::iidEqual(iid, ITempoTrack::iid))
        {
            addRef();
            *obj = static_cast<ITempoTrack*>(this);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }

    float getTempo(double) override { return bpm; }
    float getTempoAtTime(double) override { return bpm; }
    double secondsToPpq(double seconds) override
    {
        ++conversions;
        return seconds * bpm / 60.0 * 480.0;
    }
    double ppqToSeconds(double ppq) override
    {
        ++conversions;
        return ppq / 480.0 * 60.0 / bpm;
    }
    void setRehearsalTempo(float tempo) override { bpm = tempo; }
    float getRehearsalTempo() override { return bpm; }
    void setRehearsalMode(bool) override {}
    bool isRehearsalMode() override { return false; }
    bool isChangePending() override { return false; }

    float bpm;
    std::atomic<uint32> references{1};
    std::atomic<int> conversions{0};
};

// A 4/4 grid that is not a framework object.
class PlainSignatureTrack : public Veltraxon::ISignatureTrack
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid) ||
            Veltraxon::iidEqual(iid, ISignatureTrack::iid))
        {
            addRef();
            *obj = static_cast<ISignatureTrack*>(this);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }

    bool getBarInfo32(double, Veltraxon::BarBeatPosition32&) override { return false; }
    double barToPpq32(int32 bar, int32 beat, double tick) override { return barToPpq(bar, beat, tick); }
    int32 setSignature32(int32, int16, int16) override { return 0; }
    int64 snapToBar32(int32 position, int32, int32) override { return position; }
    bool isChangePending() override { return false; }
    bool getBarInfo(double, Veltraxon::BarBeatPosition& info) override
    {
        info.numerator = 4;
        info.denominator = 4;
        return true;
    }
    double barToPpq(int64 bar, int32 beat, double tick) override
    {
        return double(bar * 1920 + beat * 480) + tick;
    }
    int32 setSignature(int64, int16, int16) override { return 0; }
    int64 snapToBar(int64 position, int32, int32) override { return position; }
    bool isChangePending64() override { return false; }

    std::atomic<uint32> references{1};
};

} // namespace TransportTesting
