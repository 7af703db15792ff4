#pragma once
// The host's default tempo and signature tracks. Where the project layer is
// linked it installs makers of its own tracks (below), which the getters then
// answer; a program of the transport alone gets the stand-alone tracks.
// A registrar added at start-up registers a getter that makes a new
// TLocalTempoTrack at 120 beats per minute under the tempo track interface,
// and one that makes a new TDefaultSignatureTrack under both signature track
// interfaces. Time domains restored without stored tracks and the global
// transport take their tracks from there.
//
// TDefaultSignatureTrack holds a single signature at tick 0 (4/4 unless set
// otherwise): bars count from 0, a bar lasts numerator x (1920 / denominator)
// ticks, and earlier bars are negative. The signature can only be changed at
// tick 0; a change anywhere else would need a second signature.

#include "base/object/cmobject.h"
#include "transport/time/isignaturetrack.h"

#include <atomic>

class TDefaultSignatureTrack : public CmObject, public Veltraxon::ISignatureTrack
{
    CM_DECLARE_CLASS(TDefaultSignatureTrack, CmObject)

    TDefaultSignatureTrack() = default;
    TDefaultSignatureTrack(const TDefaultSignatureTrack& other);
    TDefaultSignatureTrack& operator=(const TDefaultSignatureTrack&) = delete;

    // Answers both signature track interfaces with the interface face.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool getBarInfo32(double position, Veltraxon::BarBeatPosition32& info) override;
    double barToPpq32(int32 bar, int32 beat, double tick) override { return barToPpq(bar, beat, tick); }
    int32 setSignature32(int32 position, int16 numerator, int16 denominator) override
    {
        return setSignature(position, numerator, denominator);
    }
    int64 snapToBar32(int32 position, int32 mode, int32 threshold) override
    {
        return snapToBar(position, mode, threshold);
    }
    bool isChangePending() override { return false; }
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info) override;
    double barToPpq(int64 bar, int32 beat, double tick) override;
    // Changes the one signature when `position` is 0 and both numbers make a
    // bar of at least one tick; otherwise nothing changes. Answers 0: no
    // history keeps a command.
    int32 setSignature(int64 position, int16 numerator, int16 denominator) override;
    int64 snapToBar(int64 position, int32 mode, int32 threshold) override;
    bool isChangePending64() override { return false; }

    int16 getNumerator() const { return int16(signature.load(std::memory_order_relaxed) >> 16); }
    int16 getDenominator() const { return int16(signature.load(std::memory_order_relaxed) & 0xFFFF); }

private:
    void current(int16& num, int16& den) const
    {
        const int32 word = signature.load(std::memory_order_relaxed);
        num = int16(word >> 16);
        den = int16(word & 0xFFFF);
    }
    static constexpr int32 pack(int16 numerator, int16 denominator)
    {
        return int32(uint32(uint16(numerator)) << 16 | uint16(denominator));
    }

    // Numerator and denominator in one word, so that a reader on another
    // thread never sees half a change.
    std::atomic<int32> signature{pack(4, 4)};
};

namespace TDefaultTracks
{
// The project layer installs what its own tracks make, from a static
// initialiser, so that the host classes answer project tracks wherever the
// model is linked; without it the stand-alone tracks here answer.
using Maker = Veltraxon::FUnknown* (*)();
void setTempoTrackMaker(Maker maker);
void setSignatureTrackMaker(Maker maker);

// Whether the host-class getters answer tracks (on unless switched off); a
// test switches them off to see a process that has no default tracks.
void setAvailable(bool available);
bool isAvailable();
} // namespace TDefaultTracks
