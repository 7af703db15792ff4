#pragma once
// The instrument track's side of the track list and the inspector: the
// edit-unit factory (header rows of its own; the track view the MIDI track's)
// and the inspector, registered for instrument track events at start-up
// ("EditUnit Factory" and "Inspector View" / "MInstrumentTrackEvent"). Its
// header controller derives from the track list's and lives with the
// editors (editors/midi/pinstrumenttrackcontroller.h).

#include "model/project/editunitfactory.h"

class MEvent;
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
    // The track view and its states are those of a MIDI track: the factory
    // the registry holds for "MMidiTrackEvent", else for "MTrackEvent" (the
    // editors' common one), made for this event on first use.
    Veltraxon::IEditUnit* createView(int32 index, MContext* parent) override;
    UView* getView() override;
    bool hasView(int32 index) override;
    static constexpr const char* kTemplateName = "InstrumentTrackControls";
    static constexpr const char* kFallbackTemplateName = "TrackControls";
    // Instrument track events are edited as MIDI tracks: true for any
    // MMidiTrackEvent, whose edit unit the MIDI track's is.
    static bool editsAsMidiTrack(MEvent* event);

    // The components of the start-up; idempotent.
    static void registerComponents();

private:
    EditUnitFactory* midiTrackFactory();

    MInstrumentTrackEvent* event;
    CmObject* controller = nullptr;
    // One reference; null until asked for or when none is registered.
    EditUnitFactory* trackFactory = nullptr;
    bool trackFactoryAsked = false;
};
