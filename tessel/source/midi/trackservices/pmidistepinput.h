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
#include "gui/values/fcontroller.h"
#include "midi/imidieventreceiver.h"
#include "model/commands/mcommand.h"
#include "transport/time/ttime.h"

#include <atomic>
#include <vector>

class GAction;
class GViewer;
class MContext;
class IMidiChannelTrack;
class MCommandPreparer;
class MEditContext;
class MMidiNote;
class MMidiQuantize;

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
    std::atomic<int32> received{0};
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
    // MIDI input thread: a key pressed while active is posted to the editors
    // as "MidiSelChanger NoteOn" with a copy under "PMidiEvent".
    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) override;
    // The viewer's selection becomes the notes of the context at the pitch
    // of the note-on; anything else changes nothing. True when it changed.
    bool selectNotes(GViewer* viewer, PMidiEvent* event, MContext* context);

private:
    bool active = false;
    UValue activeValue;
};

// What the editor a step input works for tells it: the part being edited,
// the editor's cursor and the grid. Implemented by the MIDI editors.
class IMidiStepInputInformer
{
public:
    // The context of the MIDI part notes go into; null for none.
    virtual MEditContext* getEditContext() = 0;
    virtual TTime getCursorTime() = 0;
    virtual void setCursorTime(const TTime& time) = 0;
    // Told after the active value was switched.
    virtual void stepInputChanged(bool on) = 0;
    // The quantize whose grid gives the step; null: the MIDI setup's.
    virtual MMidiQuantize* getStepGrid() { return nullptr; }
    // Custom steps in the context's local time; false: the grid's.
    virtual bool getStepRange(double /*position*/, double& /*length*/, double& /*next*/, double& /*previous*/,
                              int8 /*pitch*/)
    {
        return false;
    }
    virtual bool stepSnapIsOne() { return false; }

protected:
    ~IMidiStepInputInformer() = default;
};

// Does nothing and names one object (not counted), so that the object's
// dependents hear of an action and the history gets an entry.
class MDummyCommand : public MCommand
{
    CM_DECLARE_CLASS(MDummyCommand, MCommand)

    explicit MDummyCommand(CmObject* object = nullptr) : object(object) {}
    MDummyCommand(const MDummyCommand& other) = default;
    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    CmObject* getNamedObject() const { return object; }

private:
    CmObject* object;
};

// Step input: each key or chord played on the edited part's track goes in at
// the editor's cursor, one grid step long, and the cursor moves on a step.
// Navigation commands move the cursor a step; with the modifier they insert
// an empty step or delete the one before the cursor. Notes arrive on the MIDI
// input thread and are posted to the GUI thread, where all editing happens.
class PMidiStepInput : public FController, public PMidiTrackInputLink
{
    CM_DECLARE_CLASS_IDENTITY(PMidiStepInput, FController)

    static constexpr const char8* kSettingsGroup = "StepInput";
    static constexpr const char8* kStepInputStatus = "StepInputStatus";
    static constexpr const char8* kSelChangerStatus = "SelChangerStatus";
    static constexpr int32 kMaximumHeldKeys = 100;
    // Times within this many seconds count as equal when a step is deleted.
    static constexpr double kTimeTolerance = 1e-9;

    explicit PMidiStepInput(IMidiStepInputInformer* informer = nullptr);
    PMidiStepInput(const PMidiStepInput&) = delete;
    PMidiStepInput& operator=(const PMidiStepInput&) = delete;
    ~PMidiStepInput() override;
    CmObject* clone() const override { return nullptr; }

    IMidiStepInputInformer* getInformer() const { return informer; }
    // None also switches step input off.
    void setInformer(IMidiStepInputInformer* newInformer);
    // True when the state changed. On needs an informer and a MIDI track
    // under the edited part, and moves the cursor to the part's start.
    bool setActive(bool on);
    bool isActive() const { return active; }
    // The track of the informer's edit context (on) or none (off).
    bool connectTrack(bool on);
    // "active", made on first use; null for other names.
    UValue* findValue(const char8* name) override;
    void update(CmObject* sender, int32 code) override;

    // MIDI input thread: copies note-ons and note-offs into posted messages.
    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) override;
    // "Interpret" (navigation keys), "Receive Midi".
    bool notify(FMessage& message) override;
    // 1 done, 0 not ours, -1 ours but no navigation name.
    int32 interpret(GAction* action);

    void stepForward(bool modifier, bool insertMode);
    void stepBackward(bool modifier, bool insertMode);

    int32 countHeldKeys() const;
    int32 countPendingNotes() const { return int32(pending.size()); }
    int32 countReleasedNotes() const { return int32(released.size()); }

    // The start-up function "PMidiStepInput": both keys with 0 in the group,
    // only where they are absent.
    static void startUp();

private:
    struct Step
    {
        MEditContext* context = nullptr;
        // Global seconds.
        double position = 0.0;
        double length = 0.0;
        double next = 0.0;
        double previous = 0.0;
        double cursorAfterStep = 0.0;
        // The part's start and end, when the context lies in a parent.
        bool inPart = false;
        double partStart = 0.0;
        double partEnd = 0.0;
    };
    bool computeStep(int8 pitch, Step& step);
    void handleNote(PMidiEvent& event, bool on);
    void noteOn(PMidiEvent& event);
    void noteOff(PMidiEvent& event);
    void shiftForward(MCommandPreparer& preparer, MEditContext* context, double position, double length);
    void deleteStep(MCommandPreparer& preparer, MEditContext* context, double position, double length);
    void clearRange(MCommandPreparer& preparer, MEditContext* context, double position, double length);
    void moveCursor(double seconds);
    void dropNotes();
    static bool insertModeOn();

    IMidiStepInputInformer* informer;
    UValue* activeValue = nullptr;
    bool active = false;
    // Counted references: the notes of held keys, then of released keys.
    std::vector<MMidiNote*> pending;
    std::vector<MMidiNote*> released;
    UIntValue* heldKeys;
    double position = 0.0;
    double length = 0.0;
    double next = 0.0;
    double cursorAfterStep = 0.0;
    double previous = 0.0;
};
