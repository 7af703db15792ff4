// The value base: flags, the three notification modes, edits and gestures
// towards controller and learn observer, text, persistence and the plug-in
// face.

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "testsupport/translationtesting.h"
#include "valuetestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace valuetest;
using Veltraxon::String;

// The low bits, 1 and 2, agree with what getKind answers, while 0x200 is set in both values from
// the start.
TEST(UValue, FlagsStartPlainOrNumericEnabledAndDeferred)
{
    UValue plain;
    UIntValue number(0, 10);
    EXPECT_EQ(plain.getFlags(), 0x201u);
    EXPECT_EQ(number.getFlags(), 0x202u);
    EXPECT_EQ(plain.getKind(), 1);
    EXPECT_EQ(number.getKind(), 2);
    EXPECT_TRUE(plain.isEnabled());
    EXPECT_TRUE(plain.isNotifyEnabled());
    EXPECT_FALSE(plain.isImmediateNotify());
    EXPECT_EQ(plain.getTag(), 0);
    EXPECT_EQ(plain.getController(), nullptr);
}

// A plain value knows two states: numbers other than 0 count as on, and a fraction short of 1 is
// off.
TEST(UValue, APlainValueIsOnOrOff)
{
    UValue value;
    CountingDependent dependent(&value);
    value.setValue(5);
    EXPECT_EQ(value.getValue(), 1);
    EXPECT_EQ(value.getFlags() & UValue::kStateBit, UValue::kStateBit);
    EXPECT_FLOAT_EQ(value.getNormalized(), 1.0f);
    value.setValue(1);
    idlePass();
    // Setting 1 on a value that is already 1 is no change, so the idle pass delivers a single
    // notice.
    EXPECT_EQ(dependent.codes, std::vector<int32>{1});

    value.setNormalized(0.99f); // truncated, not rounded
    EXPECT_EQ(value.getValue(), 0);
    UValue reset;
    EXPECT_FALSE(reset.resetToDefault());
    EXPECT_EQ(textOf(value), "Off");
    // A clamp to 0..1 would turn -3 into 0 and "Off"; what counts here is that the number is not
    // 0.
    value.setValue(-3);
    EXPECT_EQ(textOf(value), "On");
}

// Makes the same two changes under four settings. Off wins over immediate, deferred merges both
// changes into one notice, and immediate gives one for each.
TEST(UValue, NotificationOffDeferredOrImmediate)
{
    struct Case
    {
        const char* name;
        bool off;
        bool immediate;
        int32 beforeIdle; // notices before the idle pass
        int32 afterIdle;
    };
    const Case cases[] = {
        {"off", true, false, 0, 0},
        {"off and immediate", true, true, 0, 0},
        {"deferred", false, false, 0, 1},
        {"immediate", false, true, 2, 2},
    };
    for (const Case& c : cases)
    {
        UIntValue value(0, 10);
        CountingDependent dependent(&value);
        value.enableNotify(!c.off);
        value.setImmediateNotify(c.immediate);
        value.setValue(3);
        // Looks between the two changes, because an immediate notice has to arrive inside setValue
        // and not merely before the idle pass.
        EXPECT_EQ(dependent.count(1), c.immediate && !c.off ? 1 : 0) << c.name << ": before setValue returns";
        value.setValue(4);
        EXPECT_EQ(dependent.count(1), c.beforeIdle) << c.name;
        idlePass();
        EXPECT_EQ(dependent.count(1), c.afterIdle) << c.name;
        // Switches notification on and runs another pass, which would bring out a change that had
        // been kept back while it was off.
        value.enableNotify(true);
        idlePass();
        EXPECT_EQ(dependent.count(1), c.afterIdle) << c.name << ": an off change is never told later";
        EXPECT_EQ(value.getValue(), 4) << c.name;
    }
}

// Destruction is told with code 2 without waiting for the idle pass, because afterwards there is
// no sender left to name.
TEST(UValue, DestructionTellsCodeTwoAtOnceEvenWithNotificationOff)
{
    for (bool off : {false, true})
    {
        // Allocated on the heap so that releaseRef destroys it while the dependent is still there
        // to listen.
        auto* value = new UIntValue(0, 10);
        CountingDependent dependent(value);
        value->setValue(2); // queued, and dropped with the value
        value->enableNotify(!off);
        value->releaseRef();
        // Code 1 from setValue is missing on purpose: had it stayed in the queue, the idle pass
        // would deliver it for a destroyed value.
        EXPECT_EQ(dependent.codes, std::vector<int32>{2}) << off;
        idlePass();
        EXPECT_EQ(dependent.codes, std::vector<int32>{2}) << off;
    }
}

// Contrasts setValue, which is no edit, with editValue and increment, which reach the controller
// and the learn observer at once.
TEST(UValue, EditsReachControllerAtOnceAndDependentsOnlyOnChange)
{
    UIntValue value(0, 10);
    // The value takes this reference over through the true below, so the test has none of its own
    // to release.
    auto* controller = new RecordingController;
    RecordingLearnObserver learn;
    CountingDependent dependent(&value);
    value.setController(controller, 7, true);
    EXPECT_EQ(value.getTag(), 7);

    value.setValue(3); // no edit
    EXPECT_TRUE(controller->events.empty());
    value.editValue(3); // unchanged, still an edit
    value.increment();
    // One event comes from editValue(3), which changed nothing, and one from the step to 4.
    EXPECT_EQ(controller->events, (std::vector<std::string>{"update 1", "update 1"}));
    EXPECT_EQ(learn.touched.size(), 2u);
    idlePass();
    EXPECT_EQ(dependent.count(1), 1); // one change (3, then 4), coalesced

    // Brings the limit down to the current 4, so that the next step has nowhere to go.
    value.setMax(4);
    controller->events.clear();
    value.increment(); // at max: nothing
    value.setMin(0);
    value.setValue(0);
    value.decrement(); // at min: nothing
    // A step against a limit is no edit at all, unlike editValue with an unchanged number.
    EXPECT_TRUE(controller->events.empty());
}

// The second argument of setText decides whether the controller hears of the edit; the learn
// observer and the dependents are told even when it is false.
TEST(UValue, SetTextWithoutControllerNoticeReachesLearnObserverAndDependents)
{
    UIntValue value(0, 100);
    auto* controller = new RecordingController;
    // The value takes one reference over. This second one keeps the controller's event list
    // readable until the test releases it.
    controller->retain();
    value.setController(controller, 1, true);
    RecordingLearnObserver learn;
    CountingDependent dependent(&value);

    value.setText(u"42", false);
    EXPECT_EQ(value.getValue(), 42);
    EXPECT_EQ(learn.touched, std::vector<UValue*>{&value});
    idlePass();
    EXPECT_EQ(dependent.count(1), 1);
    EXPECT_TRUE(controller->events.empty());
    EXPECT_EQ(value.getController(), controller);

    value.setText(u"43", true);
    EXPECT_EQ(controller->events, std::vector<std::string>{"update 1"});
    // Null text is ignored and the value stays 43; it is not read as 0.
    value.setText(nullptr, true);
    EXPECT_EQ(value.getValue(), 43);
    controller->releaseRef();
}

// Turning some other number into text must leave value, notification setting, controller and
// dependents as they were.
TEST(UValue, ValueToStringChangesNothingVisible)
{
    UIntValue value(0, 100);
    value.setValue(40);
    // Flushes the notice of setValue(40), so that one arriving later could come only from the
    // conversions.
    idlePass();
    auto* controller = new RecordingController;
    value.setController(controller, 0, true);
    CountingDependent dependent(&value);
    // Both modes are tried because a passing change of the value would show at once in one and in
    // the idle pass in the other.
    for (bool immediate : {false, true})
    {
        value.setImmediateNotify(immediate);
        String text;
        value.valueToString(7, text);
        text.toMultiByte();
        EXPECT_STREQ(text.text8(), "7");
        // Half of the range 0..100 is 50.
        value.normalizedToString(0.5f, text);
        text.toMultiByte();
        EXPECT_STREQ(text.text8(), "50");
        EXPECT_EQ(value.getValue(), 40);
        EXPECT_TRUE(value.isNotifyEnabled());
    }
    idlePass();
    EXPECT_TRUE(dependent.codes.empty());
    EXPECT_TRUE(controller->events.empty());
}

// Covers reading the text into a caller's buffer, then the numbered state selectors and the flags
// behind them.
TEST(UValue, TextBufferStatesAndSelectors)
{
    UValue value;
    int32 size = 0;
    // With a null buffer the call reports the needed size, which counts the terminator.
    value.getTextBuffer(nullptr, &size);
    EXPECT_EQ(size, 4); // "Off" and its terminator

    char16 buffer[8] = {u'x', u'x', u'x', u'x', 0};
    // Three places hold two characters and the terminator, so "Off" is cut to "Of" and the string
    // still ends properly.
    size = 3;
    value.getTextBuffer(buffer, &size);
    EXPECT_EQ(std::u16string(buffer), u"Of");
    buffer[0] = u'x';
    value.getTextBuffer(buffer, nullptr); // no size: nothing copied
    EXPECT_EQ(buffer[0], u'x');
    char16 text[128];
    value.getText(text);
    EXPECT_EQ(std::u16string(text), u"Off");

    EXPECT_FALSE(value.getState(3));
    const uint32 before = value.getFlags();
    // Selectors 3 and 4 cannot be set this way and the flags stay equal. Selector 4 can still be
    // read and follows setMarked.
    value.setState(4, true);
    value.setState(3, true);
    EXPECT_EQ(value.getFlags(), before);
    value.setMarked(true);
    EXPECT_TRUE(value.getState(4));
    EXPECT_EQ(value.getFlags() & 0x20000u, 0x20000u);
    // Selectors 1 and 2 can be set, and together they account for 0x6000.
    value.setState(1, true);
    value.setState(2, true);
    EXPECT_TRUE(value.hasEditBracketing());
    EXPECT_EQ(value.getFlags() & 0x6000u, 0x6000u);
    EXPECT_EQ(value.getFlags() & 0x400u, 0u); // marked and editing stay apart
}

// Typed text is compared with the translated word, the same one the value shows, so what is
// displayed can be typed back.
TEST(UValue, TheOnTextFollowsTheTranslation)
{
    // Declared before the value, so the translation is still in force while the value exists.
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"On", u"Ein");
    UValue value;
    value.fromString(u"Ein");
    EXPECT_EQ(value.getValue(), 1);
    EXPECT_EQ(textOf(value), "Ein");
    value.fromString(u"On"); // not the translated text: off
    EXPECT_EQ(value.getValue(), 0);
}

// Each case: the value's bits and controller, one gesture (beginEdit, one
// edit, endEdit), and what the controller and the plug-in side saw.
TEST(UValue, EditGestures)
{
    // Chooses who listens: the recording controller, or a plug-in target that does or does not
    // offer the edit interface.
    enum Controller
    {
        kPlain,
        kPlugWithEditInterface,
        kPlugWithoutEditInterface
    };
    struct Case
    {
        const char* name;
        Controller controller;
        uint32 bits;
        std::vector<std::string> seen; // by the recording controller or the plug-in side
    };
    const uint32 bracketing = UValue::kEditBracketing;
    const uint32 messages = UValue::kEditMessages;
    const uint32 always = UValue::kAlwaysSignalAtEnd;
    // Bracketing adds an update before and after the edit. Messages come on top of those updates
    // and do not replace them. A plug target with the edit interface gets beginEdit and endEdit in
    // their place, and one without it falls back to three valueChanged calls. The 5 is the tag
    // given when the target is attached, not the value, which is 4.
    const std::vector<Case> cases = {
        {"plain", kPlain, 0, {"update 1"}},
        {"bracketing", kPlain, bracketing, {"update 1", "update 1", "update 1"}},
        {"messages to a plain controller",
         kPlain,
         bracketing | messages,
         {"BeginEdit", "update 1", "update 1", "EndEdit", "update 1"}},
        {"always signal at the end", kPlain, always, {"update 1", "update 1"}},
        {"plug target with the edit interface",
         kPlugWithEditInterface,
         bracketing,
         {"beginEdit", "valueChanged 5", "endEdit"}},
        {"plug target without it",
         kPlugWithoutEditInterface,
         bracketing,
         {"valueChanged 5", "valueChanged 5", "valueChanged 5"}},
    };
    for (const Case& c : cases)
    {
        UIntValue value(0, 10);
        RecordingLearnObserver learn;
        auto* recording = new RecordingController;
        // Keeps the event list readable after the value lets go of the controller.
        recording->retain();
        PlugController plug(c.controller == kPlugWithEditInterface);
        if (c.controller == kPlain)
            value.setController(recording, 5, true);
        else
            value.setPlugController(&plug, 5);
        value.setEditBracketing((c.bits & bracketing) != 0);
        if (c.bits & messages) value.setEditMessages(true);
        if (c.bits & always) value.setSignalAtEnd(true);

        value.beginEdit();
        EXPECT_TRUE(value.isEditing()) << c.name;
        value.editValue(4);
        value.endEdit();
        EXPECT_FALSE(value.isEditing()) << c.name;
        const auto& seen = c.controller == kPlain ? recording->events : plug.calls;
        EXPECT_EQ(seen, c.seen) << c.name;
        // The learn observer sees begin and end even in the plain case, where the controller gets
        // one event. The check is a lower bound, so further touches are allowed.
        EXPECT_GE(learn.touched.size(), 3u) << c.name; // begin, the edit, end
        // Clears a controller set in either way, as the next line expects null in the plain case
        // too.
        value.setPlugController(nullptr, 0);
        EXPECT_EQ(value.getController(), nullptr) << c.name;
        // Whatever references the value took on the plug target have to be given back by now.
        EXPECT_EQ(plug.references, 1) << c.name;
        recording->releaseRef();
        // In the plug cases nobody took the first reference over, so the test releases it as well
        // as its own.
        if (c.controller != kPlain) recording->releaseRef();
    }
}

// A reset counts as an edit. With bracketing on it opens and closes a gesture of its own, since
// the caller has not begun one.
TEST(UValue, ResetToDefaultWrapsItsEditIntoAGestureWhenBracketing)
{
    UIntDefValue value(0, 10, 5);
    value.setValue(7);
    auto* controller = new RecordingController;
    controller->retain();
    value.setController(controller, 0, true);
    value.setEditBracketing(true);
    EXPECT_TRUE(value.resetToDefault());
    EXPECT_EQ(value.getValue(), 5);
    EXPECT_EQ(controller->events.size(), 3u); // begin, the edit, end
    controller->events.clear();
    // Already at 5: the call still answers true, because a default exists, but it makes no edit
    // and no gesture.
    EXPECT_TRUE(value.resetToDefault());
    EXPECT_TRUE(controller->events.empty());
    controller->releaseRef();
}

// Follows the reference count of one controller through taking over, setting again, copying,
// clearing and borrowing.
TEST(UValue, OwnedControllersAreKeptAliveAndCopiesHoldTheirOwn)
{
    auto* controller = new RecordingController;
    controller->retain(); // the test's own
    {
        UIntValue value(0, 10);
        value.setController(controller, 1, true); // takes one over
        EXPECT_EQ(controller->getRefCount(), 2);
        // Setting the controller already held must neither destroy it nor count it twice: the
        // count stays 2 and the tag alone changes.
        value.setController(controller, 2, true); // again: still alive, still one
        EXPECT_EQ(controller->getRefCount(), 2);
        EXPECT_EQ(value.getTag(), 2);
        {
            // The copy adds a reference of its own, 2 to 3, and gives it back when its scope ends.
            UIntValue copy(value);
            EXPECT_EQ(copy.getController(), controller);
            EXPECT_EQ(controller->getRefCount(), 3);
        }
        EXPECT_EQ(controller->getRefCount(), 2);
        value.setController(nullptr, 0, false);
        EXPECT_EQ(controller->getRefCount(), 1);
        value.setController(controller, 0, false); // borrowed
    }
    // The value held the controller as borrowed when it was destroyed, so it released nothing and
    // the test's own reference is left.
    EXPECT_EQ(controller->getRefCount(), 1);
    controller->releaseRef();
}

// Converting a NaN or an oversized float to an integer is undefined in C++, so such input has to
// be caught before the cast.
TEST(UValue, FloatFormsNeverLeaveTheIntegerRange)
{
    struct Case
    {
        float input;
        int32 expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fractions are cut towards zero, 3.9 to 3 and -3.9 to -3. Huge numbers stop at the range
    // limits, and NaN leaves the 17 set beforehand.
    const Case cases[] = {
        {3.9f, 3}, {-3.9f, -3}, {1e20f, 1000}, {-1e20f, -1000}, {nan, 17},
    };
    for (const Case& c : cases)
    {
        UIntValue value(-1000, 1000);
        value.setValue(17);
        value.setFloatValue(c.input, false);
        EXPECT_EQ(value.getValue(), c.expected) << c.input;
        value.setNormalized(nan);
        EXPECT_EQ(value.getValue(), c.expected) << c.input;
    }
    UIntValue value(0, 10);
    value.setFloatMax(nan);
    value.setFloatMax(1e30f);
    // NaN leaves no trace, and 1e30 stops at the largest int32.
    EXPECT_EQ(value.getMax(), std::numeric_limits<int32>::max());
    EXPECT_FALSE(value.setDefaultValue(1.0f)); // no default here
    UIntDefValue withDefault(0, 10, 0);
    // A default is rounded, 2.5 to 3, whereas setFloatValue above cuts 3.9 down to 3.
    EXPECT_TRUE(withDefault.setDefaultValue(2.5f));
    float standard = 0;
    EXPECT_TRUE(withDefault.getDefaultValue(standard));
    EXPECT_EQ(standard, 3.0f);
}

// Value, Min and Max are stored under separate names, and restoring has to apply the limits first.
TEST(UValue, AttributesRestoreTheRangeBeforeTheValue)
{
    UIntValue stored(50, 60);
    stored.setValue(55);
    FAttributes attributes;
    EXPECT_TRUE(stored.storeAttributes(attributes));
    EXPECT_EQ(attributes.getInt64Value("Value"), 55);
    EXPECT_EQ(attributes.getInt64Value("Min"), 50);
    EXPECT_EQ(attributes.getInt64Value("Max"), 60);

    UIntValue restored(0, 10); // 55 restored first would clamp to 10
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.getMin(), 50);
    EXPECT_EQ(restored.getMax(), 60);
    EXPECT_EQ(restored.getValue(), 55);

    // Missing limits are no failure: the range stays 50..60, and 99 is bounded to 60.
    FAttributes onlyValue;
    onlyValue.setInt64("Value", 99);
    EXPECT_TRUE(restored.restoreAttributes(onlyValue));
    EXPECT_EQ(restored.getValue(), 60);
}

// A formatter owner also hears changes that are no edits, which a controller set with
// setController does not.
TEST(UValue, FormatterOwnersHearEveryChangeAndEachEditOnce)
{
    // The earlier contract the device layers are written against.
    UIntValue value(0, 10);
    RecordingController owner;
    CountingDependent dependent(&value); // so that deferred notices wait
    value.setFormatter(&owner, 3, false);
    EXPECT_EQ(value.getOwner(), &owner);
    for (bool immediate : {true, false})
    {
        owner.events.clear();
        value.setImmediate(immediate);
        value.setValue(value.getValue() + 1);          // not an edit, still heard
        value.setValueAndUpdate(value.getValue() + 1); // changed: heard once
        value.setValueAndUpdate(value.getValue());     // unchanged: heard too
        idlePass();
        // Immediate gives three notices, one for each call; deferred merges them into one. The
        // value rises from 0 to 2 and then to 4, so it never meets the limit of 10, where a step
        // would be no change.
        EXPECT_EQ(owner.events.size(), immediate ? 3u : 1u) << immediate;
    }
    UIntValue copy(value);
    // A copy starts without the owner, so its changes are not reported to an object that was
    // attached to the original.
    EXPECT_EQ(copy.getOwner(), nullptr);
    // The owner is borrowed and is destroyed before the value, so it is detached first.
    value.setFormatter(nullptr, 0, false);
}

// The binary form carries the number without its range, so the receiving value is built with the
// same limits.
TEST(UValue, BinaryFormIsOneIntegerReadBackWithoutAnEdit)
{
    UIntValue stored(-100, 100);
    stored.setValue(-42);
    auto* stream = new FMemoryStream;
    EXPECT_TRUE(stored.save(*stream));
    stream->seek(0, 0);
    UIntValue loaded(-100, 100);
    RecordingController controller;
    loaded.setController(&controller, 0, false);
    EXPECT_TRUE(loaded.load(*stream));
    EXPECT_EQ(loaded.getValue(), -42);
    // Loading an integer is silent towards the controller, unlike loading a text or a list.
    EXPECT_TRUE(controller.events.empty());
    // The first load used up the stream. A failed load must leave the old value in place instead
    // of setting 0.
    EXPECT_FALSE(loaded.load(*stream)); // nothing left to read
    EXPECT_EQ(loaded.getValue(), -42);
    stream->releaseRef();
}
