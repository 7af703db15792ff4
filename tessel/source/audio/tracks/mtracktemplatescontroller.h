#pragma once
// The controller of one track's preset section in its header and inspector.
// Here only its two controls: "applyTrackTemplate" (opens the apply dialog)
// and "reloadTrackTemplate" (applies the last preset again), which a locked
// or frozen track disables. Applying, reloading and the preset menu come
// with the track preset files.

#include "gui/guistubs/fcontroller.h"

class MEvent;

class MTrackTemplatesController : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(MTrackTemplatesController, FController)

    // The track is not held: the track's controller, which keeps this one,
    // holds it.
    explicit MTrackTemplatesController(MEvent* track = nullptr) : track(track) {}
    MTrackTemplatesController(const MTrackTemplatesController& other) : FController(other), track(other.track)
    {
    }
    MTrackTemplatesController& operator=(const MTrackTemplatesController&) = delete;
    ~MTrackTemplatesController() override;

    // The two controls' values, made on first request.
    UValue* findValue(const char8* name) override;
    // Both controls are enabled exactly when the track is not locked.
    void setLocked(bool locked);

    MEvent* getTrack() const { return track; }

    // The track preset options, a word the MIDI loop files read as well; the
    // application's first start-up step sets bit 0.
    static inline uint32 presetOptions = 0;
    static void setPresetOptions(uint32 bits) { presetOptions = bits; }
    static uint32 getPresetOptions() { return presetOptions; }

private:
    UValue* make(UValue*& slot);

    MEvent* track;
    UValue* applyValue = nullptr;
    UValue* reloadValue = nullptr;
    bool locked = false;
};
