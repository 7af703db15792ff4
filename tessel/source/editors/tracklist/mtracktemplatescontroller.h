#pragma once
// The controller of one track's preset section in its header and inspector:
// "applyTrackTemplate" opens the apply dialog below the control pressed,
// "trackTemplateName" shows the preset last applied (disabled once its file
// is gone), "reloadTrackTemplate" applies that preset again, and
// "mediaTrackPresetMenu" offers the presets that fit the track (by name
// without extension, sorted, found anew each time it opens), applying the
// one chosen. A locked track disables apply and reload.

#include "audio/tracks/mtracktemplates.h"
#include "gui/values/fcontroller.h"

class MEvent;
class UStringValue;

namespace WzMedia
{
class PresetMenuValue;
class Filter;
} // namespace WzMedia

class MTrackTemplatesController : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(MTrackTemplatesController, FController)

    // The switch tags of the two controls.
    static constexpr int32 kApplyTag = 1;
    static constexpr int32 kReloadTag = 2;
    static constexpr int32 kMenuTag = 100;

    // The track is not held (the track's controller, which keeps this one,
    // holds it); the controller listens to it for preset changes.
    explicit MTrackTemplatesController(MEvent* track = nullptr);
    MTrackTemplatesController(const MTrackTemplatesController& other);
    MTrackTemplatesController& operator=(const MTrackTemplatesController&) = delete;
    // Unbinds the values and drops the messages still posted to it.
    ~MTrackTemplatesController() override;

    // The four values, made on first request; null for other names.
    UValue* findValue(const char8* name) override;
    // Apply and reload are enabled exactly when the track is not locked.
    void setLocked(bool locked);

    // A full reload switch posts "RefreshTrackTemplate"; the track's preset
    // change refreshes the shown name; a preset chosen in the menu is
    // applied and kept as the one the user last picked.
    void update(CmObject* sender, int32 code) override;
    // "Switch Mouse Down" on the apply control posts "ApplyTrackTemplate"
    // with the control's bottom-left corner on the screen under "Position";
    // "ApplyTrackTemplate" runs the apply flow there; "RefreshTrackTemplate"
    // applies the last preset again.
    bool notify(FMessage& message) override;
    using CmObject::notify;

    // The translated "No Track Preset" or the last preset's name; enabled
    // when its file exists.
    void refreshName();

    MEvent* getTrack() const { return track; }
    // What the menu lists: the track's kind of preset and, for an
    // instrument track, instrument plug-in presets. One reference for the
    // caller.
    WzMedia::Filter* menuQuery() const;
    // The menu's list takes what the query finds now; the menu refills it
    // each time it opens, so that presets saved or removed since show.
    void refillMenu();

    // The track preset options, kept with the track templates, where the
    // MIDI loop files read them as well.
    static void setPresetOptions(uint32 bits) { MTrackTemplatesManager::setPresetOptions(bits); }
    static uint32 getPresetOptions() { return MTrackTemplatesManager::getPresetOptions(); }

private:
    UValue* make(UValue*& slot, int32 tag);
    void post(FMessage* message);
    UValue* makeMenu();

    MEvent* track;
    UValue* applyValue = nullptr;
    UStringValue* nameValue = nullptr;
    UValue* reloadValue = nullptr;
    WzMedia::PresetMenuValue* menuValue = nullptr;
    bool locked = false;
};
