#pragma once
// The info line of MIDI events: MMidiNoteController for notes and chord
// events, MMidiEventController for every other MIDI event. They add the MIDI
// fields to those the base shows, decide how a typed value changes each
// selected event (absolutely, or relatively to the first selected one unless
// "All Events Same Value" is held), and refuse the whole edit when any event
// cannot take its result. A single arrow step on the pitch or the velocity
// of the shown note sounds it.
//
// UInfoValueDecorator wraps a value so the controller can tell a step from a
// typed value: its bit 0 is set while it steps.

#include "base/values/uvalueproxy.h"
#include "model/events/meventinfocontroller.h"

class FViewNode;
class MDataNode;
class MMidiEvent;
class PMidiNoteValue;
class UIntDefValue;
class UIntValue;
class UStringValue;

class UInfoValueDecorator : public UValueProxy
{
    CM_DECLARE_CLASS(UInfoValueDecorator, UValueProxy)

    static constexpr uint16 kStepping = 0x1;

    explicit UInfoValueDecorator(UValue* target = nullptr) : UValueProxy(target) {}
    UInfoValueDecorator(const UInfoValueDecorator& other) = default;

    void increment() override;
    void decrement() override;
    uint16 getDecoratorFlags() const { return decoratorFlags; }

private:
    uint16 decoratorFlags = 0;
};

// What both MIDI controllers share: the tags, the typed-value path and the
// audition of a stepped note.
class MMidiInfoController : public MEventInfoController
{
    CM_DECLARE_CLASS_IDENTITY(MMidiInfoController, MEventInfoController)

    static constexpr int32 kPitchTag = 141426;
    static constexpr int32 kVelocityTag = 141427;
    static constexpr int32 kChannelTag = 141428;
    static constexpr int32 kOffVelocityTag = 141429;
    static constexpr int32 kValueTag = 141431;

    using MEventInfoController::MEventInfoController;

    // The translated undo title of a tag; the base's for the others.
    static const char16* getActionName(int32 tag);
    const char16* getActionText(int32 tag, int32 newValue = 0) const override;
    // A typed or stepped value of this controller's own is applied to the
    // selection; everything else goes to the base.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // Where a stepped note is auditioned: the front window of the document
    // plane, else the sink a test installs. Answers the one before.
    using FeedbackSink = void (*)(MMidiEvent* note);
    static FeedbackSink setFeedbackSink(FeedbackSink sink);

    // Start-up: both controllers under "EventController" (one event) and
    // "MultiEventController" (several) for "MChordEvent", "MMidiNote" and
    // "MMidiEvent", in that order.
    static bool registerControllers();

    // The style of the fields that also take played MIDI.
    static constexpr int32 kMidiInputStyle = 0x8002;
    // A field that can also be set by playing (a PMidiInputValueBox over the
    // named value, hearing the shown event's MIDI track); the base's view for
    // other names.
    UView* createView(const char8* name, FViewNode* node) override;
    using MEventInfoController::createView;

protected:
    // The input kind of a field that takes played MIDI; -1 for other names.
    virtual int32 midiInputKind(const char8* name) const = 0;
    // The value of one of this controller's tags, when made.
    virtual UValue* ownValue(int32 tag) const = 0;
    // The shown pitch's offset: the view's display transposition at the
    // event, when it shows transposed pitches.
    int32 displayOffset(MEvent* event, MContext* context) const;
    // Whether no command may be made for the event in the context.
    static bool isReadOnly(MEvent* event, MContext* context);
    // Enables a loaded value unless the event or its context refuses edits.
    static void enableFor(UValue* value, MEvent* event, MContext* context);
    // Auditions the note when the change is a step of the decorator on the
    // shown event.
    void feedback(MMidiEvent* note, UValue* value) const;
    static MDataNode* nodeOf(MContext* context);

    bool loading = false;
};

class MMidiEventController : public MMidiInfoController
{
    CM_DECLARE_CLASS_IDENTITY(MMidiEventController, MMidiInfoController)

    static constexpr const char8* kViewName = "MidiEventInfoView";

    explicit MMidiEventController(MEvent* event);
    MMidiEventController();
    ~MMidiEventController() override;
    CmObject* clone() const override { return nullptr; }

    // "type", "value", "pitch", "channel"; the base's for the others.
    UValue* getValue(const char* name) override;
    void updateValue(int32 tag, MEvent* event, MContext* context) override;
    MCommand* makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value, bool& refused,
                          bool& performed, MEvent* reference, MContext* referenceContext,
                          bool relative) override;
    // "polypressure", "sysex" (the shown event's kind), "midiinput".
    bool hasProperty(const char8* name) override;

protected:
    UValue* ownValue(int32 tag) const override;
    // "value" takes the played event's value.
    int32 midiInputKind(const char8* name) const override;

private:
    UStringValue* typeValue = nullptr;
    UIntValue* valueValue = nullptr;
    PMidiNoteValue* pitchValue = nullptr;
    UIntValue* channelValue = nullptr;
};

class MMidiNoteController : public MMidiInfoController
{
    CM_DECLARE_CLASS_IDENTITY(MMidiNoteController, MMidiInfoController)

    static constexpr const char8* kViewName = "MidiNoteInfoView";

    explicit MMidiNoteController(MEvent* event);
    MMidiNoteController();
    ~MMidiNoteController() override;
    CmObject* clone() const override { return nullptr; }

    // "pitch" and "velocity" (each in a decorator), "channel",
    // "noteOffVelocity"; the base's for the others.
    UValue* getValue(const char* name) override;
    void updateValue(int32 tag, MEvent* event, MContext* context) override;
    MCommand* makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value, bool& refused,
                          bool& performed, MEvent* reference, MContext* referenceContext,
                          bool relative) override;
    // "midiinput"; "drummapexistent" never (no MIDI track reports a map).
    bool hasProperty(const char8* name) override;
    // A change of the project's transpose track reloads the shown pitch.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    UInfoValueDecorator* getPitchDecorator() const { return pitchDecorator; }
    UInfoValueDecorator* getVelocityDecorator() const { return velocityDecorator; }

protected:
    UValue* ownValue(int32 tag) const override;
    // "pitch", "velocity" and "noteOffVelocity" take the played note's.
    int32 midiInputKind(const char8* name) const override;

private:
    PMidiNoteValue* pitchValue = nullptr;
    UIntDefValue* velocityValue = nullptr;
    UIntValue* channelValue = nullptr;
    UIntDefValue* offVelocityValue = nullptr;
    UInfoValueDecorator* pitchDecorator = nullptr;
    UInfoValueDecorator* velocityDecorator = nullptr;
};
