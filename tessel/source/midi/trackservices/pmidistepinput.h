#pragma once
// What takes MIDI from the track being edited: the selection changer (notes
// played select the matching notes) and the step input. Both hold the MIDI
// track of an edit context with a counted reference and are registered with it
// as a receiver of its MIDI input, by the same rules (PMidiTrackInputLink):
// a change of track unregisters from and releases the old one before it holds
// and registers with the new one. Only a MIDI track (one with a MIDI channel's
// track face) is taken.

#include "base/object/cmobject.h"
#include "base/values/uvalue.h"
#include "midi/imidieventreceiver.h"

class IMidiChannelTrack;

// The track an edit context edits (a MIDI part's context answers its track).
class IMidiTrackContext
{
public:
    // No reference added; null for none.
    virtual CmObject* getContextTrack() = 0;

protected:
    ~IMidiTrackContext() = default;
};

class PMidiTrackInputLink : public IMidiEventReceiver
{
public:
    PMidiTrackInputLink() = default;
    PMidiTrackInputLink(const PMidiTrackInputLink&) = delete;
    PMidiTrackInputLink& operator=(const PMidiTrackInputLink&) = delete;
    virtual ~PMidiTrackInputLink();

    // On: takes the context's track when it is a MIDI track (a different one
    // replaces the held one) and answers whether a track is held; false
    // without a context. Off: lets the held track go and answers true; false
    // when none was held.
    bool link(bool on, IMidiTrackContext* context);
    // The same with the track itself: a MIDI track replaces the held one;
    // anything else leaves the link as it is. Answers whether one is held.
    bool linkTrack(CmObject* track);
    CmObject* getHeldTrack() const { return held; }

    // Incoming MIDI of the held track; the derived classes act on it.
    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) override;
    int32 countReceived() const { return received; }

private:
    void release();

    CmObject* held = nullptr;
    IMidiChannelTrack* heldFace = nullptr;
    int32 received = 0;
};

class PMidiSelectionChanger : public CmObject, public PMidiTrackInputLink
{
    CM_DECLARE_CLASS_NO_RECORD(PMidiSelectionChanger, CmObject)

    PMidiSelectionChanger() = default;
    PMidiSelectionChanger(const PMidiSelectionChanger&) : CmObject(), PMidiTrackInputLink() {}

    // False when already in that state (nothing changes). On: connected to
    // the context's track, on exactly when that holds one. Off: disconnected,
    // off when that succeeded. "active" follows; true when the state changed.
    bool setActive(bool on, IMidiTrackContext* context);
    bool isActive() const { return active; }
    bool connectTrack(bool on, IMidiTrackContext* context) { return link(on, context); }
    // "active"; null for other names.
    UValue* getValue(const char8* name);

private:
    bool active = false;
    UValue activeValue;
};

class PMidiStepInput : public CmObject, public PMidiTrackInputLink
{
    CM_DECLARE_CLASS_NO_RECORD(PMidiStepInput, CmObject)

    static constexpr const char8* kSettingsGroup = "StepInput";
    static constexpr const char8* kStepInputStatus = "StepInputStatus";
    static constexpr const char8* kSelChangerStatus = "SelChangerStatus";

    PMidiStepInput() = default;
    PMidiStepInput(const PMidiStepInput&) : CmObject(), PMidiTrackInputLink() {}

    // Not held; the context the step input writes into.
    void setEditContext(IMidiTrackContext* context) { editContext = context; }
    // With the current edit context.
    bool connectTrack(bool on) { return link(on, on ? editContext : nullptr); }
    bool isActive() const { return active; }
    void setActive(bool on) { active = on; }

    // The start-up function "PMidiStepInput": both keys with 0 in the group,
    // only where they are absent.
    static void startUp();

private:
    IMidiTrackContext* editContext = nullptr;
    bool active = false;
};
