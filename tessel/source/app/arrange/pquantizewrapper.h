#pragma once
// Lets a MIDI quantize preset serve as the quantizer of an editor's time
// scale. The preset is held through a preset pointer, so an exchange of the
// preset reaches the time scale too.

#include "editors/timescale/ptimescale.h"
#include "gui/presets/fpresetpointer.h"
#include "model/quantize/mgridquantize.h"

class PQuantizeWrapper : public ITimeScaleQuantizer
{
public:
    explicit PQuantizeWrapper(MMidiQuantize* quantize) : preset(quantize) {}
    PQuantizeWrapper(const PQuantizeWrapper&) = delete;
    PQuantizeWrapper& operator=(const PQuantizeWrapper&) = delete;
    virtual ~PQuantizeWrapper() = default;

    // The preset's snap of the time; the time itself without a preset.
    double quantize(double ticks, Veltraxon::ISignatureTrack* signatureTrack, int32 direction) override
    {
        MMidiQuantize* quantize = preset.get();
        return quantize ? quantize->quantizeEvent(ticks, signatureTrack, direction, extra, nullptr, nullptr)
                        : ticks;
    }
    MMidiQuantize* getPreset() const { return preset.get(); }

private:
    FPresetPtr<MMidiQuantize> preset;
    double extra = 0.0;
};
