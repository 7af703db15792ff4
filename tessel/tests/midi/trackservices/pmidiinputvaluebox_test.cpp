// A value box that also takes played MIDI: what each input kind takes of an
// event, and the road from a MIDI track's input (its input thread) to the
// bound value (the GUI thread's idle pass).

#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmidievent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/trackservices/pmidiinputvaluebox.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

// Counts the edits its value hears, as a controller bound to it would.
class MidiInputBoxListener : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        if (code == UValue::kChanged) ++edits;
    }
    using CmObject::update;
    int32 edits = 0;
};

void midiInputBoxPlay(MMidiTrack& track, uint8 status, uint8 data1, uint8 data2)
{
    auto* event = new PMidiEvent(status, data1, data2);
    track.onMidiEvent(0, event);
    event->releaseRef();
}

} // namespace

TEST(PMidiInputValueBox, EachKindTakesItsByteOfTheEventsThatCarryIt)
{
    using Box = PMidiInputValueBox;
    struct Case
    {
        int32 kind;
        uint8 status, data1, data2;
        bool signedField;
        std::optional<int32> expected;
    };
    const Case cases[] = {
        {Box::kPitchInput, 0x93, 60, 100, false, 60},
        {Box::kPitchInput, 0x80, 60, 40, false, std::nullopt},
        // A note-on of velocity 0 is a release.
        {Box::kPitchInput, 0x90, 60, 0, false, std::nullopt},
        {Box::kPitchInput, 0xB0, 7, 100, false, std::nullopt},
        {Box::kVelocityInput, 0x90, 60, 100, false, 100},
        {Box::kVelocityInput, 0x80, 60, 40, false, std::nullopt},
        {Box::kOffVelocityInput, 0x85, 60, 40, false, 40},
        {Box::kOffVelocityInput, 0x90, 60, 0, false, std::nullopt},
        {Box::kOffVelocityInput, 0x90, 60, 100, false, std::nullopt},
        {Box::kValueInput, 0xB0, 7, 100, false, 100},
        {Box::kValueInput, 0x90, 60, 90, false, 90},
        {Box::kValueInput, 0x80, 60, 90, false, std::nullopt},
        {Box::kValueInput, 0xC2, 5, 0, false, 5},
        {Box::kValueInput, 0xD0, 33, 0, false, 33},
        // A field of signed values takes the value about its centre.
        {Box::kValueInput, 0xE0, 0, 64, false, 8192},
        {Box::kValueInput, 0xE0, 0, 64, true, 0},
        {Box::kValueInput, 0xE0, 0, 0, true, -8192},
        {Box::kValueInput, 0xB0, 10, 127, true, 63},
        {7, 0x90, 60, 100, false, std::nullopt},
    };
    for (const Case& c : cases)
    {
        int32 out = -1;
        const bool taken = Box::inputValue(c.kind, c.status, c.data1, c.data2, c.signedField, out);
        EXPECT_EQ(taken, c.expected.has_value()) << c.kind << " " << int(c.status);
        if (taken && c.expected)
        {
            EXPECT_EQ(out, *c.expected) << c.kind << " " << int(c.status);
        }
    }
}

TEST(PMidiInputValueBox, APlayedNoteReachesTheValueInTheIdlePassOnly)
{
    auto* track = new MMidiTrack(nullptr, PConnectionInfo());
    UIntDefValue velocity(0, 127, 64);
    velocity.setValue(64);
    velocity.setImmediateNotify(true);
    MidiInputBoxListener listener;
    velocity.addDependent(&listener);
    {
        auto* box = new PMidiInputValueBox(URect(0, 0, 40, 16), 0x8002, &velocity, track,
                                           PMidiInputValueBox::kVelocityInput);
        EXPECT_EQ(box->getTrack(), static_cast<CmObject*>(track));
        EXPECT_EQ(box->getStyle() & 0x8002, 0x8002);
        EXPECT_TRUE(UController::instance().isIdleClient(box));

        // The input thread only leaves the bytes; a later note replaces an
        // earlier one not taken yet, and what the kind ignores counts too.
        midiInputBoxPlay(*track, 0x90, 60, 100);
        EXPECT_EQ(velocity.getValue(), 64);
        midiInputBoxPlay(*track, 0x90, 62, 110);
        UController::instance().idle();
        EXPECT_EQ(velocity.getValue(), 110);
        EXPECT_EQ(listener.edits, 1);
        midiInputBoxPlay(*track, 0x80, 62, 30);
        UController::instance().idle();
        EXPECT_EQ(velocity.getValue(), 110);
        EXPECT_FALSE(box->takeInput());

        // A disabled field (a locked event) takes nothing, and what came
        // while it was is not applied later.
        velocity.setEnabled(false);
        midiInputBoxPlay(*track, 0x90, 60, 20);
        UController::instance().idle();
        velocity.setEnabled(true);
        UController::instance().idle();
        EXPECT_EQ(velocity.getValue(), 110);

        // A copy hears the same track on its own.
        auto* copy = static_cast<PMidiInputValueBox*>(box->clone());
        EXPECT_EQ(copy->getTrack(), static_cast<CmObject*>(track));
        EXPECT_EQ(copy->getInputKind(), PMidiInputValueBox::kVelocityInput);
        box->releaseRef();
        EXPECT_FALSE(UController::instance().isIdleClient(box));
        midiInputBoxPlay(*track, 0x90, 60, 77);
        UController::instance().idle();
        EXPECT_EQ(velocity.getValue(), 77);
        copy->releaseRef();
    }
    // Gone boxes are no longer called by the track (ASan would see it).
    midiInputBoxPlay(*track, 0x90, 60, 5);
    UController::instance().idle();
    EXPECT_EQ(velocity.getValue(), 77);
    velocity.removeDependent(&listener);
    track->releaseRef();
}

TEST(PMidiInputValueBox, WithoutAMidiTrackItIsAPlainValueBox)
{
    UIntValue value(0, 127);
    auto* plain = new CmObject;
    auto* box = new PMidiInputValueBox(URect(0, 0, 40, 16), 0x8002, &value, plain,
                                       PMidiInputValueBox::kPitchInput);
    EXPECT_EQ(box->getTrack(), nullptr);
    EXPECT_FALSE(UController::instance().isIdleClient(box));
    EXPECT_FALSE(box->takeInput());
    box->releaseRef();
    plain->releaseRef();
}
