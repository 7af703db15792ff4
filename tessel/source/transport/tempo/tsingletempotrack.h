#pragma once
// TSingleTempoTrack, a tempo track with one constant tempo and no events: it
// lets a musical time domain convert where no project tempo track applies
// (the preview of material at its own tempo). Its fixed-tempo mode is always
// on. A tempo that is not positive is never kept, so the conversions never
// divide by zero.

#include "base/object/cmobject.h"
#include "transport/time/itempotrack.h"

#include <atomic>

class TSingleTempoTrack : public CmObject, public Veltraxon::ITempoTrack
{
    CM_DECLARE_CLASS(TSingleTempoTrack, CmObject)

    // A tempo that is not positive gives 120 beats per minute.
    explicit TSingleTempoTrack(float bpm = 120.0f);
    TSingleTempoTrack(const TSingleTempoTrack& other);
    TSingleTempoTrack& operator=(const TSingleTempoTrack&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    float getTempo(double /*ppq*/) override { return tempo.load(std::memory_order_relaxed); }
    float getTempoAtTime(double /*seconds*/) override { return tempo.load(std::memory_order_relaxed); }
    double secondsToPpq(double seconds) override;
    double ppqToSeconds(double ppq) override;
    // Ignores a tempo that is not positive.
    void setRehearsalTempo(float bpm) override;
    float getRehearsalTempo() override { return tempo.load(std::memory_order_relaxed); }
    void setRehearsalMode(bool /*on*/) override {}
    bool isRehearsalMode() override { return true; }
    bool isChangePending() override { return false; }

    virtual bool hasTempoChanges() const { return false; }

private:
    std::atomic<float> tempo;
};
