#pragma once
// The instrument track's side of the track list and the inspector: the
// edit-unit factory (header rows; no track view until the MIDI track's),
// the event controller and the inspector, registered for instrument track
// events at start-up ("EditUnit Factory", "EventController" and "Inspector
// View" / "MInstrumentTrackEvent").

#include "midi/trackservices/pmiditrackcontroller.h"
#include "model/project/editunitfactory.h"

class MEvent;
class UValue;
class MInstrumentTrackEvent;

class MInstrumentEditUnitFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_NO_RECORD(MInstrumentEditUnitFactory, EditUnitFactory)

    // Not held: the factory serves the event it was made for. It holds the
    // event's controller, so that every header row rebuilt for the track
    // binds to the same one.
    explicit MInstrumentEditUnitFactory(MInstrumentTrackEvent* event = nullptr);
    MInstrumentEditUnitFactory(const MInstrumentEditUnitFactory& other);
    MInstrumentEditUnitFactory& operator=(const MInstrumentEditUnitFactory&) = delete;
    ~MInstrumentEditUnitFactory() override;

    MInstrumentTrackEvent* getEvent() const { return event; }
    // The header row (the editors' PTrackControls) of the skin's view
    // "InstrumentTrackControls", or of the header rows' "TrackControls" when
    // the skin has none; null while the editors installed no row builder.
    UView* createControls() override;
    static constexpr const char* kTemplateName = "InstrumentTrackControls";
    static constexpr const char* kFallbackTemplateName = "TrackControls";
    // Instrument track events are edited as MIDI tracks: true for any
    // MMidiTrackEvent, whose edit unit the MIDI track's is.
    static bool editsAsMidiTrack(MEvent* event);

    // The components of the start-up; idempotent.
    static void registerComponents();

private:
    MInstrumentTrackEvent* event;
    CmObject* controller = nullptr;
};

class PInstrumentTrackController : public PMidiTrackController
{
    CM_DECLARE_CLASS_NO_RECORD(PInstrumentTrackController, PMidiTrackController)

    static constexpr uint32 kInstrumentFlag = 0x1;

    // Not held; observes nothing of its own.
    explicit PInstrumentTrackController(MInstrumentTrackEvent* event = nullptr) : event(event) {}
    PInstrumentTrackController(const PInstrumentTrackController& other) = default;

    uint32 getFlags() const { return flags; }
    MInstrumentTrackEvent* getEvent() const { return event; }
    // "freeze" and "instrument", which the MIDI track's controller does not
    // handle.
    bool handlesName(const char8* name) const;
    // The track's instrument, as the instrument channel controller finds it.
    CmObject* getInstrument() const;
    // "meter" is the audio meter of the track's instrument channel, which the
    // track shows in place of a MIDI meter. Other names: the MIDI track
    // controller's lookup (none yet), then, only while the track has no
    // instrument channel, its MIDI channel's value of that path.
    UValue* findValue(const char8* name) const;
    // The lookup on the track's MIDI channel; null without one.
    UValue* findChannelValue(const char8* name) const;

private:
    MInstrumentTrackEvent* event;
    uint32 flags = kInstrumentFlag;
};
