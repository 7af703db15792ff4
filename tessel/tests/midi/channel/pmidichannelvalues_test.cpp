// The MIDI channel's volume, pan and pan-volume values: their texts, the
// volume's normalized position over 128 steps from "Off", the pan's centre,
// and the pan-volume knob that holds nothing itself and hands reads, edits,
// steps and texts to whichever target it follows; and the value kinds that
// make controls ignore or reverse the mouse wheel.

#include "midi/channel/pmidichannelvalues.h"

#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "gui/controls/ucontrol.h"
#include "midi/values/pmidinotevalue.h"
#include "midi/values/pprogramvalue.h"
#include "model/events/prootkeyvalue.h"

#include "../values/midivaluestesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using MidiValuesTesting::textOf;

namespace
{

// Widens char by char without decoding, so it is right only for ASCII text such as the numbers and
// note names typed in these tests.
std::u16string channelValueWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Counts the change notices a value's dependents hear.
struct ChannelValueListener : CmObject
{
    void update(CmObject*, int32 code) override
    {
        // Other notice codes, such as those an edit might send, are left out of the count.
        if (code == UValue::kChanged) ++changes;
    }
    int32 changes = 0;
};

} // namespace

// The position follows (value + 1) / 128, so "Off" at -1 takes the bottom and 127 the top. A new
// value starts at "Off", while its default is 100; only resetToDefault brings it there.
TEST(PMidiChannelValues, VolumeIsOffBelowZeroAndSpans128StepsFromThere)
{
    PMidiVolumeValue volume;
    EXPECT_TRUE(volume.isA("PMixerGroupdBValue"));
    EXPECT_EQ(volume.getKind(), 2);
    EXPECT_FLOAT_EQ(volume.getFloatValue(), -1.0f);
    EXPECT_EQ(textOf(volume), "Off");
    EXPECT_FLOAT_EQ(volume.getNormalized(), 0.0f);
    float fallback = 0;
    ASSERT_TRUE(volume.getDefaultValue(fallback));
    EXPECT_FLOAT_EQ(fallback, 100.0f);
    EXPECT_TRUE(volume.resetToDefault());
    EXPECT_EQ(volume.getValue(), 100);

    struct Case
    {
        float value;
        float normalized;
        const char* text;
    };
    // 63 gives 64 / 128 = 0.5. The row with 64.75 shows that a value set as a float keeps its
    // fraction in the position, 65.75 / 128, while the text cuts it to "64".
    const Case cases[] = {
        {-1.0f, 0.0f, "Off"}, {0.0f, 1.0f / 128, "0"},        {63.0f, 0.5f, "63"},
        {100.0f, 101.0f / 128, "100"}, {127.0f, 1.0f, "127"}, {64.75f, 65.75f / 128, "64"},
    };
    for (const Case& c : cases)
    {
        volume.setFloatValue(c.value, true);
        EXPECT_FLOAT_EQ(volume.getNormalized(), c.normalized) << c.value;
        EXPECT_EQ(textOf(volume), c.text) << c.value;
    }

    // Positions land on whole steps from -1; a negative one changes nothing.
    struct Position
    {
        float normalized;
        float value;
    };
    // The rows depend on their order. 0.999 * 128 - 1 is 126.872, which is cut down to 126 and not
    // rounded to 127; the row with -0.5 then expects that 126 to be still there.
    const Position positions[] = {{1.0f, 127.0f}, {0.0f, -1.0f}, {0.5f, 63.0f}, {0.999f, 126.0f}, {-0.5f, 126.0f}};
    for (const Position& p : positions)
    {
        volume.setNormalized(p.normalized);
        EXPECT_FLOAT_EQ(volume.getFloatValue(), p.value) << p.normalized;
    }

    // Typed and stepped as the mixer's levels are, one whole number a step.
    volume.fromString(channelValueWide("90").c_str());
    EXPECT_EQ(volume.getValue(), 90);
    volume.increment();
    EXPECT_EQ(volume.getValue(), 91);
}

TEST(PMidiChannelValues, PanIsOffAtTheLeftEndCentredAtZeroAndReachesSixtyFour)
{
    PMidiPanValue pan;
    // A new pan sits at its minimum, which reads "Off", and not at its default, the centre.
    EXPECT_EQ(pan.getValue(), -64);
    EXPECT_EQ(pan.getMin(), -64);
    EXPECT_EQ(pan.getMax(), 64);
    EXPECT_EQ(pan.getKind(), 2);
    // 99 lies outside the pan's range, so reading 0 afterwards proves that getDefault wrote the
    // result.
    int32 centre = 99;
    ASSERT_TRUE(pan.getDefault(centre));
    EXPECT_EQ(centre, 0);

    struct Case
    {
        int32 set;
        int32 value;
        const char* text;
    };
    // The last row goes past the top: 90 is held at 64. At the bottom -64 reads "Off", so -63 is
    // the lowest value shown as a number.
    const Case cases[] = {{-64, -64, "Off"}, {-63, -63, "-63"}, {-1, -1, "-1"}, {0, 0, "C"},
                          {1, 1, "1"},       {63, 63, "63"},    {64, 64, "64"}, {90, 64, "64"}};
    for (const Case& c : cases)
    {
        pan.setValue(c.set);
        EXPECT_EQ(pan.getValue(), c.value) << c.set;
        EXPECT_EQ(textOf(pan), c.text) << c.set;
    }
    pan.setValue(-64);
    pan.increment();
    EXPECT_EQ(pan.getValue(), -63) << "a step up from Off";
}

TEST(PMidiChannelValues, PanVolumeWithoutATargetHoldsNothing)
{
    PMidiPanVolumeValue knob;
    EXPECT_EQ(knob.getKind(), 1);
    ChannelValueListener listener;
    knob.addDependent(&listener);
    // Each way of changing a value is tried in turn. With no target there is nowhere to put the
    // change, so the value and both limits stay 0, the text stays empty and the listener hears
    // nothing.
    knob.setValue(40);
    knob.increment();
    knob.decrement();
    knob.editValue(12);
    knob.fromString(channelValueWide("30").c_str());
    knob.beginEdit();
    EXPECT_FALSE(knob.isEditing());
    knob.endEdit();
    EXPECT_EQ(knob.getValue(), 0);
    EXPECT_EQ(knob.getMin(), 0);
    EXPECT_EQ(knob.getMax(), 0);
    EXPECT_EQ(textOf(knob), "");
    EXPECT_EQ(listener.changes, 0);
    // The listener is declared after the knob and so is destroyed before it; it has to be taken
    // off while both still exist.
    knob.removeDependent(&listener);
}

TEST(PMidiChannelValues, PanVolumeHandsEverythingToItsTarget)
{
    PMidiPanValue pan;
    pan.setValue(0);
    PMidiVolumeValue volume;
    volume.setValue(100);
    ChannelValueListener panHears, volumeHears;
    pan.addDependent(&panHears);
    volume.addDependent(&volumeHears);
    // The change counts are read straight after each call, so both targets are told to notify at
    // once.
    pan.setImmediateNotify(true);
    volume.setImmediateNotify(true);

    PMidiPanVolumeValue knob;
    // From here the knob's value, limits and text are the pan's own. The 0 reads "C", as the pan
    // would show it, and not "0".
    knob.setPrimaryTarget(&pan);
    EXPECT_EQ(knob.getValue(), 0);
    EXPECT_EQ(knob.getMin(), -64);
    EXPECT_EQ(knob.getMax(), 64);
    EXPECT_EQ(textOf(knob), "C");
    knob.increment();
    EXPECT_EQ(pan.getValue(), 1);
    EXPECT_EQ(panHears.changes, 1) << "the target's dependents hear the step";
    knob.fromString(channelValueWide("-20").c_str());
    EXPECT_EQ(pan.getValue(), -20);
    // The edit state belongs to the target too: beginEdit on the knob opens the edit on the pan,
    // and isEditing on the knob reports the pan's state.
    knob.beginEdit();
    EXPECT_TRUE(pan.isEditing());
    EXPECT_TRUE(knob.isEditing());
    knob.endEdit();
    EXPECT_FALSE(pan.isEditing());

    // A float target steps by whole numbers and reads its own text.
    knob.setPrimaryTarget(&volume);
    EXPECT_EQ(textOf(knob), "100");
    knob.decrement();
    EXPECT_EQ(volume.getValue(), 99);
    knob.fromString(channelValueWide("64").c_str());
    EXPECT_EQ(volume.getValue(), 64);
    // The two changes are the step from 100 to 99 and the typed 64. Switching targets on the knob
    // adds none.
    EXPECT_EQ(volumeHears.changes, 2);
    EXPECT_EQ(pan.getValue(), -20) << "the other value is left alone";
    // Turning notices off on the knob turns them off on the volume. Even a value set on the volume
    // directly, here 70, then goes unheard until they are turned on again.
    knob.enableNotify(false);
    volume.setValue(70);
    EXPECT_EQ(volumeHears.changes, 2) << "the target's notices are off";
    knob.enableNotify(true);

    // A text target gives the text and takes what is typed.
    PMidiNoteValue text(60);
    // The text target takes over only the text: typing "D3" moves the note from 60 to 62, while
    // the primary target keeps its 70.
    knob.setTextTarget(&text);
    EXPECT_EQ(textOf(knob), "C3");
    knob.fromString(channelValueWide("D3").c_str());
    EXPECT_EQ(text.getValue(), 62);
    EXPECT_EQ(volume.getValue(), 70);

    // A copy follows the same targets.
    PMidiPanVolumeValue copy(knob);
    EXPECT_EQ(copy.getPrimaryTarget(), &volume);
    EXPECT_EQ(copy.getTextTarget(), &text);
    knob.clearTargets();
    EXPECT_EQ(knob.getPrimaryTarget(), nullptr);
    EXPECT_EQ(knob.getTextTarget(), nullptr);

    // The listeners go out of scope before the pan and the volume, so they must be removed first.
    pan.removeDependent(&panHears);
    volume.removeDependent(&volumeHears);
}

TEST(PMidiChannelValues, OnlyThePanVolumeKnobIsMadeByName)
{
    CmObject* made = FClassRegistry::instance()->createInstance("PMidiPanVolumeValue");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("PMidiPanVolumeValue"));
    ASSERT_NE(made->classInfo()->getParent(), nullptr);
    EXPECT_STREQ(made->classInfo()->getParent()->getName(), "UValue");
    made->releaseRef();
    // For these names the registry returns null instead of an instance. They can still be made
    // directly with new, as the other tests do.
    for (const char* name : {"PMidiVolumeValue", "PMidiPanValue", "PRootKeyValue"})
    {
        CmObject* none = FClassRegistry::instance()->createInstance(name);
        EXPECT_EQ(none, nullptr) << name;
        if (none) none->releaseRef();
    }
}

// Kind 1 values ignore the wheel (a controller number would jump by a name
// a notch), kind 4 values turn the other way (channels and keys count down
// the list as the wheel turns up).
TEST(PMidiChannelValues, KindsDecideWhatTheWheelDoes)
{
    struct Case
    {
        const char* name;
        // Each function makes a new value and hands its reference to the loop, which releases it
        // at the end of the case.
        std::function<UValue*()> make;
        int32 kind;
        int32 start;
        int32 afterWheelUp;
    };
    // With one notch up, kind 1 stays at 7, kind 2 counts up from 5 to 6 and kind 4 counts down
    // from 5 to 4. The controller with an "off" entry is kind 2, so unlike the plain controller it
    // does move, from 7 to 8.
    const Case cases[] = {
        {"controller", [] { return new PControllerValue(7); }, 1, 7, 7},
        {"controller or off", [] { return new PControllerValueAddOff(7); }, 2, 7, 8},
        {"channel", [] { return new PMidiChannelValue; }, 4, 5, 4},
        {"root key", [] { return new PRootKeyValue; }, 4, 5, 4},
        {"program", [] { return new PProgramValue(5); }, 2, 5, 6},
        {"pan", [] { return new PMidiPanValue; }, 2, 5, 6},
    };
    for (const Case& c : cases)
    {
        UValue* value = c.make();
        EXPECT_EQ(value->getKind(), c.kind) << c.name;
        value->setValue(c.start);
        auto* control = new UControl(Veltraxon::Rect(0, 0, 40, 16), u"", value);
        FMessage wheel("Wheel");
        // The message stands in for a real wheel event: a distance of 1 is one notch up.
        wheel.setInt("Distance", 1);
        control->notify(wheel);
        EXPECT_EQ(value->getValue(), c.afterWheelUp) << c.name;
        // The control goes first, then the test's own reference to the value, which was needed up
        // to here to read the result.
        control->releaseRef();
        value->releaseRef();
    }
}
