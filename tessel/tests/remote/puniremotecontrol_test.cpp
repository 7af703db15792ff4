// The incoming mappings of a binding: absolute scaling, buttons, the toggle's
// smart switch, catch mode and relative steps, each as a table of the cases
// it must hold, on a one-control remote whose binding holds a test value.
#include "remotetesting.h"

#include "remote/puniremote.h"
#include "remote/puniremotecontrol.h"
#include "remote/puniremotecontrolmap.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/ualphavalue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace RemoteTesting;
using Entry = PUniRemoteControlEntry;
using ValueEntry = PUniRemoteBankValueEntry;

// bind() builds a fresh remote around one test value, send() plays one message into it and
// release() takes it apart again. Since bind() begins with release(), a test can bind once per
// case and needs no clean-up of its own.
class BindingMappingTest : public RemoteStudioTest
{
protected:
    // release() still uses the studio of the base fixture, so it has to run before the base class
    // tears that down.
    void TearDown() override
    {
        release();
        RemoteStudioTest::TearDown();
    }

    // A remote with one control (maxValue, control flags) whose bank entry
    // has the flags; the binding holds `value`.
    PUniRemoteControl* bind(UValue* value, uint32 maxValue, uint32 controlFlags, uint32 entryFlags)
    {
        // Takes away the remote of the previous case first. Otherwise two remotes would be
        // connected to the same surface and the pointers to the old one would be lost.
        release();
        remote = new PUniRemote(uniqueName("Mapping Remote").c_str());
        auto* map = new PUniRemoteControlMap("One");
        // The control listens to controller 7 on channel 0, which is what send() plays. Receive is
        // set for every test; the other control flags come from the caller.
        map->addNewEntry("c", 0xB0, 0, 7, maxValue, Entry::kReceive | controlFlags);
        remote->setControlMap(map);
        auto* bank = new PUniRemoteBank(map, "One");
        bank->addDevice("Qeb Mixer");
        // The flags of the entry go here, those of the control go into the table above. Inversion,
        // push button and toggle belong to the entry; catch, relative and transmit belong to the
        // control.
        bank->addEntry(0, new ValueEntry(1025, 0, 0, entryFlags, -1));
        remote->addBank(bank);
        EXPECT_TRUE(studio->addDevice(remote, 0));
        remote->activatePorts();
        EXPECT_TRUE(remote->connectInput(surfaceSource()));
        remote->reset();
        // The value is set after the reset, so the reset has no chance to replace it with
        // something else.
        remote->getBinding(0)->setValue(value);
        // Keeps the reference the caller created the value with; release() gives it up later.
        bound = value;
        return remote->getBinding(0);
    }

    void release()
    {
        // The binding lets go of the value first, then the studio drops the remote, and the test's
        // own reference goes last, so the binding does not point at a value that is gone. Both
        // pointers end as null, which makes a second call harmless, such as the one from TearDown
        // after a test has already released.
        if (remote)
        {
            remote->getBinding(0)->setValue(nullptr);
            studio->removeDevice(remote);
        }
        remote = nullptr;
        if (bound) bound->releaseRef();
        bound = nullptr;
    }

    // One message from the surface at a time in seconds, then the idle pass.
    void send(uint8 number, double seconds = 0.0)
    {
        // The time is converted to nanoseconds: 10.1 seconds become 10,100,000,000.
        surfaceSends({0xB0, 7, number}, static_cast<int64>(seconds * 1e9));
        // With the idle pass included, a test can check the value straight after send().
        idlePass();
    }

    // Moves in milliseconds and only when a test advances it. It is separate from the message
    // times given to send(), which decide how long a button was held.
    SteppedClock clock;
    PUniRemote* remote = nullptr;
    UValue* bound = nullptr;
};

namespace
{

// The value leaves here with one reference, which passes through bind() to the fixture.
UIntValue* intValue(int32 minimum, int32 maximum, int32 start)
{
    auto* value = new UIntValue(minimum, maximum);
    value->setValue(start);
    return value;
}

} // namespace

// Calls the mapping directly instead of sending messages, so the number it computes is checked
// before it reaches the value.
TEST_F(BindingMappingTest, AbsoluteValuesAreScaledIntoTheValuesRange)
{
    struct Case
    {
        const char* name;
        int32 minimum, maximum;
        uint32 maxValue, flags;
        int32 in, out;
    };
    // The number is scaled as minimum + number * range / maximum in whole numbers: 64 * 1000 / 127
    // is 503.9 and gives 503. Numbers above the control's maximum are held to it, so 200 counts as
    // 127. Inversion turns the number round first, 0 into 127, and no scaling hands 100 through
    // unchanged. With a control maximum of 0 the result is the value's minimum.
    const Case cases[] = {
        {"127 to the maximum", 0, 1000, 127, 0, 127, 1000},
        {"64 truncates", 0, 1000, 127, 0, 64, 503},
        {"above the control's maximum", 0, 1000, 127, 0, 200, 1000},
        {"inverted 0 to the maximum", 0, 1000, 127, ValueEntry::kInvert, 0, 1000},
        {"inverted 127 to the minimum", 0, 1000, 127, ValueEntry::kInvert, 127, 0},
        {"no scaling", 0, 1000, 127, ValueEntry::kNoScaling, 100, 100},
        {"a minimum above 0", 100, 200, 127, 0, 127, 200},
        {"a control maximum of 0 does not divide", 0, 1000, 0, 0, 5, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PUniRemoteControl* binding = bind(intValue(c.minimum, c.maximum, c.minimum), c.maxValue, 0, c.flags);
        // The mapping replaces its argument, so a copy goes in and the table keeps its input.
        int32 v = c.in;
        EXPECT_TRUE(binding->mapAbsolute(v));
        EXPECT_EQ(v, c.out);
    }
    // A two-state value switches at half the control's range.
    PUniRemoteControl* onOff = bind(new UValue, 127, 0, 0);
    // Half of 127 is 63.5, so 63 and 64 are the closest numbers on either side of the switching
    // point.
    for (const auto& [in, out] : std::vector<std::pair<int32, int32>>{{63, 0}, {64, 1}, {0, 0}, {127, 1}})
    {
        int32 v = in;
        onOff->mapAbsolute(v);
        EXPECT_EQ(v, out) << in;
    }
}

// Push button means that a press acts and its release does not. Code 7, held in 0x70, changes what
// counts as a press: the number is then just on or off.
TEST_F(BindingMappingTest, ButtonsPushSwitchAndIgnoreTheirRelease)
{
    struct Case
    {
        const char* name;
        uint32 flags;
        std::vector<uint8> presses;
        int32 after;
    };
    // Code 7 matters for small numbers. Scaled in the usual way, 1 of 127 on a range of 0 to 10
    // would give 0; read as "on" it gives the maximum, 10. The 0 that follows leaves the value at
    // 10, because the push button flag treats it as the release.
    const Case cases[] = {
        {"push button: the press sets the maximum, the release is ignored", ValueEntry::kPushButton, {127, 0}, 10},
        {"on/off code 7: 1 sets the maximum", 0x70 | ValueEntry::kPushButton, {1}, 10},
        {"on/off code 7: 0 after 1 is ignored as a push button's release", 0x70 | ValueEntry::kPushButton, {1, 0}, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bind(intValue(0, 10, 0), 127, 0, c.flags);
        // These presses take the whole way in through the surface, unlike the direct calls to
        // mapButton below.
        for (uint8 press : c.presses)
            send(press);
        EXPECT_EQ(bound->getIntValue(), c.after);
    }
    // Code 7 without Push Button: 0 sets the minimum.
    PUniRemoteControl* binding = bind(intValue(0, 10, 5), 127, 0, 0x70);
    // Without the push button flag 0 is a command of its own and gives the minimum. Any other
    // number here, 1 as well as 77, gives the maximum without scaling.
    for (const auto& [in, out] : std::vector<std::pair<int32, int32>>{{0, 0}, {1, 10}, {77, 10}})
    {
        int32 v = in;
        EXPECT_TRUE(binding->mapButton(v));
        EXPECT_EQ(v, out) << in;
    }
}

TEST_F(BindingMappingTest, TheToggleLatchesAShortPressAndReleasesALongOne)
{
    // One binding serves the whole sequence, so every step starts from the state the previous one
    // left. The steps cannot be reordered or run alone.
    bind(new UValue, 127, 0, ValueEntry::kPushButton | ValueEntry::kToggle);
    struct Step
    {
        uint8 number;
        double seconds;
        int32 after;
    };
    // A press takes effect at once; the time until its release decides whether the effect stays.
    // 10.0 to 10.1 is 100 ms and latches, 20.0 to 20.5 is 500 ms and does not. 30.0 to 30.25 is
    // exactly 250 ms, so the limit itself belongs to the long presses.
    const Step steps[] = {
        {127, 10.0, 1}, // press: on
        {0, 10.1, 1},   // released within 250 ms: stays on
        {127, 10.5, 0}, // the next press: off
        {0, 10.6, 0},   // its release does nothing
        {127, 20.0, 1}, // pressed while off: on during the hold
        {0, 20.5, 0},   // held longer: the release turns it off
        {127, 30.0, 1},
        {0, 30.25, 0}, // exactly at the delay counts as long
    };
    for (const Step& step : steps)
    {
        send(step.number, step.seconds);
        EXPECT_EQ(bound->getIntValue(), step.after) << step.seconds;
        // Lets anything the step left pending run out before the next one. These two seconds also
        // pass between a press and its short release, yet the press still latches, so the length
        // is taken from the message times and not from this clock.
        clock.advance(2000);
        idlePass();
    }
}

// With catch mode a control that stands away from the value must not make it jump. The value stays
// until two messages in a row show that the control has reached or crossed it.
TEST_F(BindingMappingTest, CatchModeTakesOverOnlyOnceTheControlPassesTheValue)
{
    struct Case
    {
        const char* name;
        std::vector<uint8> moves;
        std::vector<int32> values;
    };
    // The value starts at 64. Going up, 10 to 60 stay below and change nothing; 70 comes after 60,
    // so 64 has been crossed and 70 is taken. The same holds for the single jump from 60 to 100,
    // and downwards for 90 followed by 60. After that the value follows, as 80 shows.
    const Case cases[] = {
        {"up from below", {10, 20, 30, 40, 50, 60, 70, 80}, {64, 64, 64, 64, 64, 64, 70, 80}},
        {"a jump over the value", {60, 100}, {64, 100}},
        {"the first message never catches", {64}, {64}},
        {"down from above", {100, 90, 60}, {64, 64, 60}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bind(intValue(0, 127, 64), 127, Entry::kCatch, 0);
        for (std::size_t i = 0; i < c.moves.size(); ++i)
        {
            send(c.moves[i]);
            EXPECT_EQ(bound->getIntValue(), c.values[i]) << int(c.moves[i]);
        }
        clock.advance(2000);
        idlePass();
    }
    // With Catch Mode off the control sets the value at once.
    bind(intValue(0, 127, 64), 127, Entry::kCatch, 0);
    // The control keeps its catch flag, but the remote's own parameter overrules it. It has to be
    // set after bind(), which creates a new remote. The first message, 10, now sets the value,
    // while in the first case above it left 64 in place.
    remote->getParameterByTag(PUniRemote::kCatchModeTag)->setValue(0);
    send(10);
    EXPECT_EQ(bound->getIntValue(), 10);
}

// The number is a signed step in seven bits: 1 and up move forward, while 65 to 127 stand for the
// number minus 128.
TEST_F(BindingMappingTest, RelativeStepsMoveTheValue)
{
    struct Case
    {
        const char* name;
        int32 minimum, maximum, start;
        uint32 flags;
        std::vector<uint8> steps;
        int32 after;
    };
    // 65 gives 65 - 128 = -63, and 64 - 63 = 1. A step grows with the range: on 0-16383 each one
    // is worth 128, so two of them lead from 1000 to 1256, whereas no scaling adds the bare 3. 126
    // + 5 would be 131 and is held at 127. For the centre detent, 65 - 1 would be 64, but the
    // value is put on the centre, 127 / 2 = 63 in whole numbers.
    const Case cases[] = {
        {"+1", 0, 127, 64, 0, {1}, 65},
        {"127 is -1", 0, 127, 64, 0, {127}, 63},
        {"65 is -63", 0, 127, 64, 0, {65}, 1},
        {"bounded at the maximum", 0, 127, 126, 0, {5}, 127},
        {"inverted", 0, 127, 64, ValueEntry::kInvert, {1}, 63},
        {"steps of 128 on 0-16383", 0, 16383, 1000, 0, {1, 1}, 1256},
        {"no scaling adds the number", 0, 16383, 1000, ValueEntry::kNoScaling, {3}, 1003},
        {"the centre detent stops at 63 from above", 0, 127, 65, 0x40, {127}, 63},
        {"the centre detent stops at 63 from below", 0, 127, 62, 0x40, {1}, 63},
        {"push button ignores steps below 1", 0, 127, 64, ValueEntry::kPushButton, {127}, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bind(intValue(c.minimum, c.maximum, c.start), 127, Entry::kRelative, c.flags);
        for (uint8 step : c.steps)
            send(step);
        EXPECT_EQ(bound->getIntValue(), c.after);
        // Ends the edit the steps opened before the next case replaces the binding.
        clock.advance(2000);
        idlePass();
    }
}

// Values that are not plain ranges take a relative step in their own way: a switch flips, a
// wrapping value goes round its ends and a time moves by seconds or beats.
TEST_F(BindingMappingTest, RelativeStepsOfSwitchesWrappingAndTimeValues)
{
    // A switch with Toggle flips at every step.
    bind(new UValue, 127, Entry::kRelative, ValueEntry::kToggle);
    // The same forward step is sent twice and gives 1 and then 0, so the direction plays no part
    // for a toggle.
    send(1);
    EXPECT_EQ(bound->getIntValue(), 1);
    send(1);
    EXPECT_EQ(bound->getIntValue(), 0);

    // A wrapping value goes round; the edit ends 150 ms after the step.
    auto* wrapping = new UAlphaValue;
    // Twelve values, 0 to 11. One step back from 0 leads to 11 and one step forward from there to
    // 0, where a plain integer would stop at its bound.
    wrapping->setRange(0, 11);
    PUniRemoteControl* binding = bind(wrapping, 127, Entry::kRelative, 0);
    send(127);
    EXPECT_EQ(wrapping->getIntValue(), 11);
    send(1);
    EXPECT_EQ(wrapping->getIntValue(), 0);
    // The binding stays registered for idle calls as long as the edit is open, so the flag shows
    // when the edit ends.
    EXPECT_TRUE(binding->getFlags() & PUniRemoteControl::kIdleRegistered);
    // At exactly 150 ms the edit is still open; the one millisecond added below closes it.
    clock.advance(150);
    idlePass();
    EXPECT_TRUE(binding->getFlags() & PUniRemoteControl::kIdleRegistered);
    clock.advance(1);
    idlePass();
    EXPECT_FALSE(binding->getFlags() & PUniRemoteControl::kIdleRegistered);

    // A time value in seconds moves by the step; in musical time by a beat
    // (480 without a signature), not at all for 0.
    struct Case
    {
        const char* name;
        TTimeDomain domain;
        uint8 step;
        double after;
    };
    // In seconds the step is added as it is: 10 + 2 = 12. In musical time only its sign counts: 5
    // moves as far as 1 would, 1000 + 480 = 1480, and 127, which is -1, gives 1000 - 480 = 520.
    const Case cases[] = {
        {"seconds +2", TTimeDomain(TTimeDomain::kSeconds, 0.0), 2, 12.0},
        {"musical +1 beat whatever the size", TTimeDomain(nullptr, nullptr), 5, 1480.0},
        {"musical -1 beat", TTimeDomain(nullptr, nullptr), 127, 520.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* time = new TTimeValue(TTime(c.domain, c.domain.isMusical() ? 1000.0 : 10.0));
        // The maximum lies far above the start, so it does not cut off the step being measured.
        time->setMaxTime(TTime(c.domain, 100000.0));
        bind(time, 127, Entry::kRelative, 0);
        send(c.step);
        EXPECT_DOUBLE_EQ(time->getTime().value, c.after);
        EXPECT_TRUE(time->isEditing());
        // One millisecond past the 150 that an edit stays open after the last step.
        clock.advance(151);
        idlePass();
        EXPECT_FALSE(time->isEditing());
    }
}

namespace
{

// A signature track with one signature everywhere.
class OneSignature : public Veltraxon::ISignatureTrack
{
public:
    explicit OneSignature(int16 denominator) : denominator(denominator) {}
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kResultFalse; }
    // The object lives on the stack of the test, so references are not counted and a release
    // cannot delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // The 32-bit calls give nothing useful, so a beat length other than the default has to come
    // from getBarInfo.
    bool getBarInfo32(double, Veltraxon::BarBeatPosition32&) override { return false; }
    double barToPpq32(int32, int32, double) override { return 0.0; }
    int32 setSignature32(int32, int16, int16) override { return 0; }
    int64 snapToBar32(int32, int32, int32) override { return 0; }
    bool isChangePending() override { return false; }
    bool getBarInfo(double, Veltraxon::BarBeatPosition& info) override
    {
        info.barStart = 0;
        // A bar is four beats long, and a quarter is 480. With denominator 4 the bar ends at 1920
        // and a beat is 480; with 8 it ends at 960 and a beat is 240.
        info.barEnd = 4 * 1920 / denominator;
        info.bar = 0;
        info.numerator = 4;
        info.denominator = denominator;
        return true;
    }
    double barToPpq(int64, int32, double) override { return 0.0; }
    int32 setSignature(int64, int16, int16) override { return 0; }
    int64 snapToBar(int64, int32, int32) override { return 0; }
    bool isChangePending64() override { return false; }

    int16 denominator;
};

} // namespace

TEST_F(BindingMappingTest, AMusicalTimeStepsByTheBeatOfTheSignatureTrack)
{
    std::optional<TGTransport> own;
    // A transport is created only if the process has none yet. As a local of the test it is
    // destroyed at the end, while an existing one is left in place.
    if (!TGTransport::getGlobal()) own.emplace();
    TGTransport* transport = TGTransport::getGlobal();
    ASSERT_NE(transport, nullptr);
    // Keeps the track that was set before, so it can be put back after each case. The reference
    // that comes with it is given up at the end of the test.
    Veltraxon::ISignatureTrack* before = transport->getSignatureTrack();

    struct Case
    {
        const char* name;
        int16 denominator;
        uint8 step;
        double after;
    };
    // The step follows the denominator: 1000 + 240 = 1240 for eighths against 1480 for quarters. A
    // number of 0 has no direction and leaves the time where it is.
    const Case cases[] = {
        {"quarter beats forward", 4, 1, 1480.0},
        {"quarter beats back", 4, 127, 520.0},
        {"eighth beats forward", 8, 1, 1240.0},
        {"eighth beats back", 8, 127, 760.0},
        {"no step", 8, 0, 1000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OneSignature signature(c.denominator);
        transport->setSignatureTrack(&signature);
        auto* time = new TTimeValue(TTime(TTimeDomain(nullptr, nullptr), 1000.0));
        time->setMaxTime(TTime(TTimeDomain(nullptr, nullptr), 100000.0));
        bind(time, 127, Entry::kRelative, 0);
        send(c.step);
        EXPECT_DOUBLE_EQ(time->getTime().value, c.after);
        // The binding goes first and the old track is put back next, both before the local
        // signature ends with this pass of the loop. Otherwise the transport would keep a pointer
        // to a dead object.
        release();
        transport->setSignatureTrack(before);
    }
    if (before) before->release();
}

TEST_F(BindingMappingTest, TouchOnlyEntriesHoldAndReleaseTheEdit)
{
    bind(intValue(0, 127, 5), 127, 0, ValueEntry::kTouchOnly);
    // A press of 127 would set this value to its maximum in the ordinary way. Here it opens the
    // edit, and the 0 closes it at once, without waiting for the 150 ms of a relative step.
    send(127);
    EXPECT_TRUE(bound->isEditing());
    EXPECT_EQ(bound->getIntValue(), 5); // touch only: the value stays
    send(0);
    EXPECT_FALSE(bound->isEditing());
}

TEST_F(BindingMappingTest, AnUnboundTransmittingControlIsBlankedOnce)
{
    PUniRemoteControl* binding = bind(intValue(0, 127, 5), 127, Entry::kTransmit, 0);
    ASSERT_TRUE(remote->connectOutput(surfaceDestination()));
    // Lets the control send what it has to for its bound value and throws those messages away, so
    // the check below sees just what unbinding causes.
    clock.advance(1000);
    idlePass();
    surfaceGot();
    binding->setValue(nullptr);
    bound->releaseRef();
    // Set to null because the reference is already gone; release() would otherwise give it up a
    // second time.
    bound = nullptr;
    idlePass();
    // Without a value the control sends 0, so the surface does not go on showing the old position
    // of 5.
    EXPECT_EQ(surfaceGot(), (std::vector<Bytes>{{0xB0, 7, 0}}));
    // Another idle pass inside a new refresh period must send nothing, since the 0 has already
    // gone out.
    remote->extendRefreshDeadline(1);
    clock.advance(2);
    idlePass();
    EXPECT_TRUE(surfaceGot().empty());
}
