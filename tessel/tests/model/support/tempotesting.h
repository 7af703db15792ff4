#pragma once
// A tempo map with one tempo change for the conversion tests: 120 beats per
// minute up to 2 s (tick 1920), 60 from there on, with a 4/4 signature.

#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "transport/time/ttime.h"

namespace ModelTesting
{

class TempoMap
{
public:
    static constexpr double kChangeSeconds = 2.0;
    static constexpr double kChangeTicks = 1920.0;

    TempoMap() : tempo(new TLocalTempoTrack), signature(new TDefaultSignatureTrack)
    {
        tempo->addTab(new TTempoTab(0.5f, 0.0, 0.0, TTempoTab::kJump));
        tempo->addTab(new TTempoTab(1.0f, kChangeSeconds, kChangeTicks, TTempoTab::kJump));
    }
    ~TempoMap()
    {
        tempo->release();
        signature->release();
    }
    TempoMap(const TempoMap&) = delete;
    TempoMap& operator=(const TempoMap&) = delete;

    Veltraxon::ITempoTrack* tempoTrack() const { return tempo; }
    Veltraxon::ISignatureTrack* signatureTrack() const { return signature; }
    TTimeDomain musical() const { return TTimeDomain(tempoTrack(), signatureTrack()); }

private:
    TLocalTempoTrack* tempo;
    TDefaultSignatureTrack* signature;
};

} // namespace ModelTesting
