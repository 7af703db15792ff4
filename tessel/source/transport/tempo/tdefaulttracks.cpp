#include "transport/tempo/tdefaulttracks.h"

#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"
#include "transport/tempo/tlocaltempotrack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(TDefaultSignatureTrack, CmObject, 0);

namespace
{

std::atomic<bool> gAvailable{true};
// Constant-initialised, so a maker installed from any static initialiser stays.
std::atomic<TDefaultTracks::Maker> gTempoMaker{nullptr};
std::atomic<TDefaultTracks::Maker> gSignatureMaker{nullptr};

FUnknown* makeTempoTrack()
{
    if (!gAvailable.load()) return nullptr;
    if (TDefaultTracks::Maker maker = gTempoMaker.load()) return maker();
    return static_cast<ITempoTrack*>(new TLocalTempoTrack);
}

// The maker answers the new interface; the older one is its base.
FUnknown* makeSignatureTrack()
{
    if (!gAvailable.load()) return nullptr;
    if (TDefaultTracks::Maker maker = gSignatureMaker.load()) return maker();
    return static_cast<ISignatureTrack*>(new TDefaultSignatureTrack);
}

FUnknown* makeObsoleteSignatureTrack()
{
    if (!gAvailable.load()) return nullptr;
    if (TDefaultTracks::Maker maker = gSignatureMaker.load())
        return static_cast<ISignatureTrackObsolete*>(static_cast<ISignatureTrack*>(maker()));
    return static_cast<ISignatureTrackObsolete*>(new TDefaultSignatureTrack);
}

void registerDefaultTracks()
{
    FHostClasses::registerClass(ITempoTrack::iid, makeTempoTrack);
    FHostClasses::registerClass(ISignatureTrack::iid, makeSignatureTrack);
    FHostClasses::registerClass(ISignatureTrackObsolete::iid, makeObsoleteSignatureTrack);
}

struct Registration
{
    Registration() { FHostClasses::addRegistrar(registerDefaultTracks); }
} gRegistration;

bool fits32(int64 value)
{
    return value >= std::numeric_limits<int32>::min() && value <= std::numeric_limits<int32>::max();
}

} // namespace

QUIVRA_SEAM(tDefaultTracksSetTempoTrackMakerSeam, "TDefaultTracks::setTempoTrackMaker", "tessel_model");

void TDefaultTracks::setTempoTrackMaker(Maker maker)
{
    tDefaultTracksSetTempoTrackMakerSeam.setInstalled(maker != nullptr);
    gTempoMaker.store(maker);
}

QUIVRA_SEAM(tDefaultTracksSetSignatureTrackMakerSeam, "TDefaultTracks::setSignatureTrackMaker",
            "tessel_model");

void TDefaultTracks::setSignatureTrackMaker(Maker maker)
{
    tDefaultTracksSetSignatureTrackMakerSeam.setInstalled(maker != nullptr);
    gSignatureMaker.store(maker);
}

void TDefaultTracks::setAvailable(bool available)
{
    gAvailable.store(available);
}

bool TDefaultTracks::isAvailable()
{
    return gAvailable.load();
}

TDefaultSignatureTrack::TDefaultSignatureTrack(const TDefaultSignatureTrack& other)
    : CmObject(other), ISignatureTrack(), signature(other.signature.load())
{
}

tresult TDefaultSignatureTrack::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, ISignatureTrack::iid) || iidEqual(queried, ISignatureTrackObsolete::iid))
    {
        addRef();
        *obj = static_cast<ISignatureTrack*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

bool TDefaultSignatureTrack::getBarInfo(double position, BarBeatPosition& info)
{
    int16 num = 4;
    int16 den = 4;
    current(num, den);
    const int64 beat = 1920 / den;
    const int64 bar = beat * num;

    const double magnitude = std::fabs(position);
    const double whole = std::floor(magnitude + 0.0000001);
    if (!(whole < 9.2e18)) return false; // the rounded tick count would overflow
    const double fraction = magnitude - whole;
    int64 ticks = int64(whole + 0.5);
    if (ticks == 2147483647) ticks = 2147483646;

    info.signaturePosition = 0;
    info.numerator = num;
    info.denominator = den;
    if (position >= 0.0)
    {
        const int64 remainder = ticks % bar;
        info.barStart = ticks - remainder;
        info.barEnd = info.barStart + bar;
        info.bar = ticks / bar;
        info.beat = int32(remainder / beat);
        info.tick = double(remainder % beat) + fraction;
        info.nextSignaturePosition = std::numeric_limits<int64>::max();
        return true;
    }
    // The signature extends backwards; bar start + beat x beat length + tick
    // gives the position, fractions included.
    const double barIndex = std::floor(position / double(bar));
    const double intoBar = position - barIndex * double(bar);
    const double beatIndex = std::floor(intoBar / double(beat));
    info.bar = int64(barIndex);
    info.barStart = info.bar * bar;
    info.barEnd = std::min<int64>(info.barStart + bar, 0);
    info.beat = int32(beatIndex);
    info.tick = intoBar - beatIndex * double(beat);
    info.nextSignaturePosition = 0;
    return true;
}

bool TDefaultSignatureTrack::getBarInfo32(double position, BarBeatPosition32& info)
{
    BarBeatPosition wide;
    if (!getBarInfo(position, wide)) return false;
    info.barStart = int32(wide.barStart);
    info.barEnd = int32(wide.barEnd);
    info.bar = int32(wide.bar);
    info.beat = wide.beat;
    info.tick = wide.tick;
    info.signaturePosition = int32(wide.signaturePosition);
    info.nextSignaturePosition = int32(wide.nextSignaturePosition);
    info.numerator = wide.numerator;
    info.denominator = wide.denominator;
    return fits32(wide.barStart) && fits32(wide.signaturePosition) && fits32(wide.bar) && info.barEnd >= 0;
}

double TDefaultSignatureTrack::barToPpq(int64 bar, int32 beat, double tick)
{
    int16 num = 4;
    int16 den = 4;
    current(num, den);
    const int64 beatLength = 1920 / den;
    return double(bar * beatLength * num + beatLength * beat) + tick;
}

int32 TDefaultSignatureTrack::setSignature(int64 position, int16 num, int16 den)
{
    if (position == 0 && num > 0 && den > 0 && den <= 1920) signature.store(pack(num, den));
    return 0;
}

int64 TDefaultSignatureTrack::snapToBar(int64 position, int32 mode, int32 threshold)
{
    if (position < 0) return 0;
    if (position == 0) return position; // on the signature itself
    int16 num = 4;
    int16 den = 4;
    current(num, den);
    const int64 bar = int64(num) * (1920 / den);
    const int64 remainder = position % bar;
    const int64 start = position - remainder;
    if (mode == 0) return remainder > bar / 2 ? start + bar : start;
    if (mode == 2) return remainder > threshold ? start + bar : start;
    return start;
}
