#include "transport/tempo/tsingletempotrack.h"

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(TSingleTempoTrack, CmObject, 0);

TSingleTempoTrack::TSingleTempoTrack(float bpm) : tempo(bpm > 0.0f ? bpm : 120.0f) {}

TSingleTempoTrack::TSingleTempoTrack(const TSingleTempoTrack& other)
    : CmObject(other), ITempoTrack(), tempo(other.tempo.load())
{
}

tresult TSingleTempoTrack::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, ITempoTrack::iid))
    {
        addRef();
        *obj = static_cast<ITempoTrack*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

double TSingleTempoTrack::secondsToPpq(double seconds)
{
    return seconds / (60.0 / tempo.load(std::memory_order_relaxed)) * 480.0;
}

double TSingleTempoTrack::ppqToSeconds(double ppq)
{
    return 60.0 / tempo.load(std::memory_order_relaxed) * ppq / 480.0;
}

void TSingleTempoTrack::setRehearsalTempo(float bpm)
{
    if (bpm > 0.0f) tempo.store(bpm, std::memory_order_relaxed);
}
