#pragma once
// The header controller of MIDI and instrument tracks. It hands the rows the
// track's name (an edit renames the track, one undo step) and the values of
// the channel the track plays through by name ("mute", "solo" and the
// others), through proxies, so that a row built before the channel exists
// binds to a value that follows the channel once it comes. It also keeps the
// instrument channel controller of a track that has an instrument. Its
// "meter" view shows the MIDI channel's activity (the channel's "meter"
// value, 0 to 127) as a bar growing from the bottom. "midiInput" and
// "midiOutput" choose the MIDI port the track takes its input from and the
// port its channel plays to; a choice connects the track at once.
// "showAutomation" shows and hides the track's automation lanes and follows
// the automation node when something else shows or hides them.
//
// The start-up registers it as the "EventController" of "MMidiTrackEvent",
// and the instrument track's (PInstrumentTrackController) for
// "MInstrumentTrackEvent", and the MIDI track's "Inspector View": the skin's
// "MidiTrackInspectorView" built for the track's controller.

#include "editors/tracklist/ptrackcontroller.h"
#include "gui/values/uvaluecontainer.h"

class MMidiTrackEvent;
class MTrack;
class PMixerChannel;
class PPortValue;
class PQEBiChannelController;
class UStringValue;

class PMidiTrackController : public PTrackController
{
    CM_DECLARE_CLASS_IDENTITY(PMidiTrackController, PTrackController)

    static constexpr int32 kNameTag = 0x400;
    static constexpr int32 kInputPortTag = 0x401;
    static constexpr int32 kOutputPortTag = 0x402;
    static constexpr int32 kShowAutomationTag = 0x403;

    // Listens to the track and its data object; none serves no track.
    explicit PMidiTrackController(MMidiTrackEvent* track = nullptr);
    ~PMidiTrackController() override;

    // "name", "midiInput", "midiOutput", "showAutomation", the base's own
    // values, then a proxy of the channel's value of
    // that name (the mute and solo switches by their tags where the channel
    // names them otherwise); each made on first request and kept.
    UValue* getValue(const char8* name) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // A rename of the track shows in the name value; the rest as the base.
    int32 handleNotify(FMessage& message) override;

    // The names the controller answers itself rather than the channel:
    // "name" and "meter".
    virtual bool handlesName(const char8* name) const;
    // "meter": the MIDI channel's activity bar; the rest as the base.
    UView* createSubObject(FViewNode* node) override;

    MMidiTrackEvent* getMidiTrack() const;
    // The channel whose values the rows show; none while the track has none.
    virtual PMixerChannel* getValueChannel() const;

    // Takes over the caller's reference: the old object loses the controller
    // as a dependent and is released, the new one gets it; null clears.
    virtual void setObservedObject(CmObject* object);
    CmObject* getObservedObject() const { return observed; }
    // Keeps the instrument channel controller when it controls the observed
    // track's instrument, else replaces it (none while it has none).
    void updateInstrumentController();
    // Takes over the caller's reference.
    void setInstrumentController(PQEBiChannelController* controller);
    PQEBiChannelController* getInstrumentController() const { return instrumentController; }

    // The channel's value of the name, or of the switch's tag; none without.
    UValue* findChannelValue(PMixerChannel* channel, const char8* name) const;
    // The same of the channel the rows show (getValueChannel).
    UValue* findChannelValue(const char8* name) const { return findChannelValue(getValueChannel(), name); }

    // The start-up registrations of both controllers; idempotent.
    static void registerComponents();
    // The skin's "MidiTrackInspectorView" for a MIDI track's controller;
    // null for other objects, for instrument tracks (they have their own)
    // and without the template.
    static CmObject* createInspector(CmObject* object, CmObject* argument);
    static constexpr const char* kInspectorTemplate = "MidiTrackInspectorView";

protected:
    // Points every proxy at the value of the channel now in use.
    void retargetProxies();

private:
    void refreshChannel();
    void rename(const char16* name);
    // The port values follow the ports the track has now.
    void refreshPorts();
    void applyPortChoice(UValue* value);
    // Starts listening to the track's automation node once it has one.
    void observeAutomation();

    CmObject* observed = nullptr;
    PQEBiChannelController* instrumentController = nullptr;
    MTrack* data = nullptr;
    CmObject* channel = nullptr;
    UValueContainer values;
    UStringValue* nameValue = nullptr;
    PPortValue* inputValue = nullptr;
    PPortValue* outputValue = nullptr;
    UValue* showAutomationValue = nullptr;
    // The node "showAutomation" follows; not held.
    CmObject* automationNode = nullptr;
};
