#pragma once
// Veltraxon::ISignatureTrack, the bar grid as every part of the program and
// every plug-in sees it: musical positions (ticks, 480 to the quarter note)
// into bars, beats and ticks and back. A signature with denominator d has a
// beat of 1920 / d ticks and a bar of numerator beats.
//
// The interface extends the older ISignatureTrackObsolete, whose 32-bit bar
// operations come first in the slot order; both end with the pending-change
// query, so the second one carries its own name here.

#include "base/object/funknown.h"

namespace Veltraxon
{

#pragma pack(push, 1)
// Filled by getBarInfo; packed without gaps, as plug-ins read it.
struct BarBeatPosition
{
    int64 barStart = 0;
    // Clipped at the next signature's position.
    int64 barEnd = 0;
    // 0 is the bar that starts at the first signature; earlier bars are negative.
    int64 bar = 0;
    int32 beat = 0;
    // Tick within the beat, the fraction of the position included.
    double tick = 0.0;
    int64 signaturePosition = 0;
    // 2^63 - 1 when there is no next signature; 0 for positions before 0.
    int64 nextSignaturePosition = 0;
    int16 numerator = 0;
    int16 denominator = 0;
};

// The same record with 32-bit positions and bar index.
struct BarBeatPosition32
{
    int32 barStart = 0;
    int32 barEnd = 0;
    int32 bar = 0;
    int32 beat = 0;
    double tick = 0.0;
    int32 signaturePosition = 0;
    int32 nextSignaturePosition = 0;
    int16 numerator = 0;
    int16 denominator = 0;
};
#pragma pack(pop)

class ISignatureTrackObsolete : public FUnknown
{
public:
    // True when the 64-bit query succeeded and its results fit 32 bits.
    virtual bool getBarInfo32(double position, BarBeatPosition32& info) = 0;
    virtual double barToPpq32(int32 bar, int32 beat, double tick) = 0;
    // Answers the reference count the signature command keeps (0 when no
    // history holds it).
    virtual int32 setSignature32(int32 position, int16 numerator, int16 denominator) = 0;
    virtual int64 snapToBar32(int32 position, int32 mode, int32 threshold) = 0;
    // True while the track has changes not yet announced.
    virtual bool isChangePending() = 0;

    static const FUID iid;

protected:
    ~ISignatureTrackObsolete() = default;
};

class ISignatureTrack : public ISignatureTrackObsolete
{
public:
    // False when no signature covers the position.
    virtual bool getBarInfo(double position, BarBeatPosition& info) = 0;
    virtual double barToPpq(int64 bar, int32 beat, double tick) = 0;
    virtual int32 setSignature(int64 position, int16 numerator, int16 denominator) = 0;
    // Mode 0 rounds to the nearer bar line (half a bar rounds down), mode 2
    // rounds up past the threshold, any other mode rounds down.
    virtual int64 snapToBar(int64 position, int32 mode, int32 threshold) = 0;
    // The second pending-change slot; answers as isChangePending.
    virtual bool isChangePending64() = 0;

    static const FUID iid;

protected:
    ~ISignatureTrack() = default;
};

} // namespace Veltraxon
