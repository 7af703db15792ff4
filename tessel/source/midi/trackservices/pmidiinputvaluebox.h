#pragma once
// PMidiInputValueBox, a value box that can also take its value from the MIDI
// a track receives, so that a field is set by playing a note: kind 0 takes
// the received event's value, 1 the pitch and 2 the velocity of a note-on,
// 3 the release velocity of a note-off.
//
// The track hands its input to the box on the MIDI input thread, which must
// never wait: the box only stores the event's bytes in one atomic word there
// (a later event replaces one not yet taken). The box is an idle client, and
// the GUI thread's idle pass takes the word and edits the value as typing
// would, so a controller bound to the value makes its command as usual.

#include "gui/controls/uvaluebox.h"
#include "midi/trackservices/pmidistepinput.h"

#include <atomic>

class PMidiInputValueBox : public UValueBox, public PMidiTrackInputLink
{
    CM_DECLARE_CLASS_IDENTITY(PMidiInputValueBox, UValueBox)

    enum InputKind : int32
    {
        kValueInput = 0,
        kPitchInput = 1,
        kVelocityInput = 2,
        kOffVelocityInput = 3,
    };

    // Over the value (a reference is taken); `track` is held and heard when
    // it is a MIDI track, else the box is a plain value box.
    PMidiInputValueBox(const URect& rect, int32 style, UValue* value, CmObject* track, int32 inputKind);
    // The same value, track and kind.
    PMidiInputValueBox(const PMidiInputValueBox& other);
    PMidiInputValueBox& operator=(const PMidiInputValueBox&) = delete;
    ~PMidiInputValueBox() override;
    CmObject* clone() const override { return new PMidiInputValueBox(*this); }

    // "Idle" takes what the track received.
    bool notify(FMessage& message) override;
    // The track's MIDI input thread: keeps the bytes, nothing else.
    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) override;

    int32 getInputKind() const { return inputKind; }
    // The MIDI track heard; null when none.
    CmObject* getTrack() const { return getHeldTrack(); }

    // The number an event (status byte with channel, data bytes) gives a
    // field of the kind; false when the kind takes nothing from it. A field
    // whose range reaches below 0 takes a value of kind 0 centred.
    static bool inputValue(int32 kind, uint8 status, uint8 data1, uint8 data2, bool signedField, int32& out);
    // The last event received and not yet taken edits the value (GUI
    // thread); true when it did. A disabled value takes nothing.
    bool takeInput();

private:
    void listen(CmObject* track);

    int32 inputKind = kValueInput;
    // Bit 32: an event waits; bits 0-7 status, 8-15 data1, 16-23 data2.
    std::atomic<uint64> pendingInput{0};
    bool idleClient = false;
};
