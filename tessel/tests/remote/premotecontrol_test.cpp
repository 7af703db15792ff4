// Remote controls: positions from the bound value, the touch bracket, the
// placeholder a destroyed value leaves, positions driving the value, command
// buttons, and the dynamic connector.
#include "remote/premote.h"
#include "remote/premotecontrol.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Counts the edit brackets of a value.
class RcEditCounter : public UIntValue
{
public:
    RcEditCounter(int32 minimum, int32 maximum) : UIntValue(minimum, maximum) {}
    void beginEdit() override
    {
        // Counted before the base call is forwarded, so the bracket still takes effect on the
        // value while the test sees how often the control opened one.
        ++begins;
        UIntValue::beginEdit();
    }
    void endEdit() override
    {
        ++ends;
        UIntValue::endEdit();
    }
    int begins = 0;
    int ends = 0;
};

// Deleter for reference-counted objects: it gives back the test's one reference and leaves
// destruction to the count, because a control may still hold the same value.
template <typename T>
struct Released
{
    void operator()(T* object) const
    {
        if (object) object->releaseRef();
    }
};
// Takes over the reference that `new` returns without adding one. In the tests the control is
// declared after its value, so it goes first and lets go of the value while the test still holds
// it.
template <typename T>
using Ref = std::unique_ptr<T, Released<T>>;

} // namespace

TEST(PRemoteControl, PositionFollowsTheValueInTheControlsRange)
{
    struct Case
    {
        const char* name;
        bool button;
        int32 minimum, maximum, value;
        int32 position;
    };
    // The position is the value's share of its range times the control's range, truncated. For
    // 10-20 at 15 that is 0.5 * 127 = 63.5, so 63. A button has range 1, so 64/127 gives 0 and
    // just the maximum gives 1. Equal ends would divide by zero, so they are expected to give 0.
    const Case cases[] = {
        {"fader at 64 of 0-127", false, 0, 127, 64, 64},
        {"button at 64 truncates to 0", true, 0, 127, 64, 0},
        {"button at the maximum", true, 0, 127, 127, 1},
        {"fader at the maximum", false, 0, 127, 127, 127},
        {"equal ends give 0", false, 5, 5, 5, 0},
        {"fader on 10-20 at 15", false, 10, 20, 15, 63},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ref<UIntValue> value(new UIntValue(c.minimum, c.maximum));
        value->setValue(c.value);
        // The cast gives both arms of the conditional one common type.
        Ref<PRemoteControl> control(c.button ? static_cast<PRemoteControl*>(new PRemoteButton("b", value.get()))
                                             : new PRemoteFader("f", value.get()));
        EXPECT_EQ(control->getRange(), c.button ? 1 : 127);
        EXPECT_EQ(control->getPosition(), c.position);
        EXPECT_EQ(control->getTag(), value->getTag());
    }
}

TEST(PRemoteControl, TouchBracketsOneEditAndReleaseOutsideAnEditEndsNothing)
{
    Ref<RcEditCounter> value(new RcEditCounter(0, 127));
    Ref<PRemoteFader> fader(new PRemoteFader("f", value.get()));
    // A release with no touch before it must not end an edit that was never begun.
    fader->setTouched(false);
    EXPECT_EQ(value->ends, 0);
    fader->setTouched(true);
    // The repeated touch must not open a second bracket, since the single release below closes
    // just one.
    fader->setTouched(true);
    EXPECT_EQ(value->begins, 1);
    EXPECT_TRUE(fader->isEditing());
    EXPECT_TRUE(fader->getFlags() & PRemoteControl::kTouched);
    fader->setTouched(false);
    EXPECT_EQ(value->ends, 1);
    EXPECT_FALSE(fader->isEditing());

    // Without a value nothing changes, not even the flag.
    Ref<PRemoteFader> unbound(new PRemoteFader("u"));
    unbound->setTouched(true);
    EXPECT_FALSE(unbound->getFlags() & PRemoteControl::kTouched);
    EXPECT_FALSE(unbound->isEditing());
    EXPECT_EQ(unbound->getTag(), -1);
}

TEST(PRemoteControl, ADestroyedValueLeavesAPlaceholderAndTheLastPosition)
{
    // A raw pointer instead of a Ref: the test deletes this value itself further down, and a Ref
    // would release it again at the end of the scope.
    auto* value = new UIntValue(0, 127);
    value->setValue(100);
    Ref<PRemoteFader> fader(new PRemoteFader("f", value));
    ASSERT_EQ(fader->getPosition(), 100);
    // This gives back the creation reference. The fader's own reference keeps the object alive, so
    // the pointer may still be compared and deleted.
    value->releaseRef(); // the fader still holds it
    ASSERT_EQ(fader->getValue(), value);
    // The value is destroyed under the control (an owner deleting its member).
    delete value;
    UValue* placeholder = fader->getValue();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder, value);
    // The placeholder runs from 0 to 100 and stands at 0, while the fader keeps 100. On a 0-127
    // range the last value and the last position are the same number, so 100 here fits either.
    EXPECT_EQ(placeholder->getIntMin(), 0);
    EXPECT_EQ(placeholder->getIntMax(), 100);
    EXPECT_EQ(placeholder->getIntValue(), 0);
    EXPECT_EQ(fader->getPosition(), 100);
    // The control goes on working on the placeholder.
    fader->setPosition(127);
    // The full position 127 lands on the placeholder's own maximum of 100, not on the 127 of the
    // value that went.
    EXPECT_EQ(placeholder->getIntValue(), 100);
}

TEST(PRemoteControl, SetPositionClampsAndDrivesTheValueToItsEnds)
{
    struct Case
    {
        int32 position;
        int32 stored;
        int32 value;
    };
    // Positions outside 0-127 are clamped before they are stored, so -5 becomes 0 and 137 becomes
    // 127. Position 64 on 20-60 gives 40 * 64/127 = 20.16, truncated to 20 and added to the
    // minimum: 40. The expectation uses the same float arithmetic as its source numbers to avoid a
    // rounding difference.
    const Case cases[] = {{-5, 0, 20}, {127 + 10, 127, 60}, {64, 64, 20 + int32(40.0f * (64.0f / 127.0f))}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        Ref<UIntValue> value(new UIntValue(20, 60));
        Ref<PRemoteFader> fader(new PRemoteFader("f", value.get()));
        fader->setPosition(c.position);
        EXPECT_EQ(fader->getPosition(), c.stored);
        EXPECT_EQ(value->getIntValue(), c.value);
    }
}

TEST(PRemoteControl, APressTogglesBetweenTheValuesEnds)
{
    Ref<UValue> onOff(new UValue);
    Ref<PRemoteButton> button(new PRemoteButton("b", onOff.get()));
    button->press(true);
    EXPECT_EQ(onOff->getIntValue(), 1);
    button->press(false); // the argument does not matter
    EXPECT_EQ(onOff->getIntValue(), 0);

    Ref<UIntValue> level(new UIntValue(10, 20));
    // A value between its ends goes to the minimum first: 15 becomes 10, and the next press finds
    // the minimum and goes to 20.
    level->setValue(15);
    Ref<PRemoteFader> fader(new PRemoteFader("f", level.get()));
    fader->press(true);
    EXPECT_EQ(level->getIntValue(), 10);
    fader->press(true);
    EXPECT_EQ(level->getIntValue(), 20);
}

TEST(PRemoteControl, ACloneIsBoundToTheSameValueWithTheSameState)
{
    Ref<UIntValue> value(new UIntValue(0, 127));
    value->setValue(30);
    Ref<PRemoteFader> fader(new PRemoteFader("f", value.get()));
    fader->setTouched(true);
    // clone() returns a base pointer, hence the cast. The Ref takes over the copy's first
    // reference.
    Ref<PRemoteFader> copy(static_cast<PRemoteFader*>(fader->clone()));
    EXPECT_EQ(copy->getValue(), value.get());
    EXPECT_EQ(copy->getPosition(), 30);
    EXPECT_TRUE(copy->getFlags() & PRemoteControl::kTouched);
    // The original closes the edit it opened before the copy is unbound.
    fader->setTouched(false);
    copy->setValue(nullptr);
    // The copy's own reference went with it; the value is still alive.
    EXPECT_EQ(value->getIntValue(), 30);
}

namespace
{

// A command target that counts what it is asked to run.
class RcCommandTarget : public CmObject
{
public:
    // Returning false means the message is not for this target. An "Interpret" message is answered
    // in each case, with 1 when the command was taken and 0 when it was not.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return false;
        CmObject* object = message.getObject("Action");
        // The class is checked before the cast below, because the message hands out a plain
        // CmObject that may be null.
        if (!object || !object->isA("GAction")) return GCommandManager::answer(message, 0);
        auto* action = static_cast<GAction*>(object);
        // Other categories are declined, so that a command from elsewhere does not end up in the
        // list.
        if (!(action->getCategory() == "RcTest")) return GCommandManager::answer(message, 0);
        names.push_back(RemoteTextOf(action->getName()));
        return GCommandManager::answer(message, 1);
    }
    // toMultiByte converts in place, so it works on a copy of the constant text. A null result
    // becomes an empty string, as std::string must not be built from null.
    static std::string RemoteTextOf(const Veltraxon::ConstString& text)
    {
        Veltraxon::String copy(text);
        copy.toMultiByte();
        return copy.text8() ? copy.text8() : "";
    }
    std::vector<std::string> names;
};

} // namespace

TEST(PRemoteCommandButton, RunsItsCommandOnThePressOnly)
{
    RcCommandTarget target;
    GCommandManager::instance().addInterpreter(&target);
    // Just one of the two commands is registered. The other is known to its button by name alone
    // and must still reach the interpreter.
    GCommandManager::instance().addCommand("RcTest", "Registered");
    Ref<PRemoteCommandButton> registered(new PRemoteCommandButton("one"));
    registered->setCommand("RcTest", "Registered");
    Ref<PRemoteCommandButton> unknown(new PRemoteCommandButton("two"));
    unknown->setCommand("RcTest", "Made Once");

    registered->press(false);
    unknown->press(false);
    EXPECT_TRUE(target.names.empty());
    registered->press(true);
    unknown->press(true);
    // Removed before the checks, because the manager outlives this test and the target is on the
    // stack.
    GCommandManager::instance().removeInterpreter(&target);
    EXPECT_EQ(target.names, (std::vector<std::string>{"Registered", "Made Once"}));
    // Running the unregistered command must not leave it behind in the manager.
    EXPECT_EQ(GCommandManager::instance().findCommand("RcTest", "Made Once"), nullptr);
}

namespace
{

class RcConnectingRemote : public PRemote
{
public:
    RcConnectingRemote() : PRemote("Connecting Remote") {}
    int32 connectDynamic(std::intptr_t value, std::intptr_t control) override
    {
        // Records the pair instead of connecting anything, with the value's address first and the
        // control's id second.
        connections.push_back({value, control});
        return 1;
    }
    std::vector<std::pair<std::intptr_t, std::intptr_t>> connections;
};

} // namespace

TEST(RemoteDynamicConnector, PairsTheTouchedValueWithTheMovedControl)
{
    // The learn observer is shared by the whole program, so the one found here is put back at the
    // end of the test.
    ULearnObserver* before = UValue::getLearnObserver();
    Ref<RcConnectingRemote> remote(new RcConnectingRemote);
    Ref<UIntValue> value(new UIntValue(0, 10));
    {
        Remote::DynamicConnector connector(remote.get());
        ASSERT_TRUE(connector.start());
        EXPECT_FALSE(connector.start());
        EXPECT_EQ(UValue::getLearnObserver(), &connector);
        EXPECT_EQ(remote->getRemoteControlHook(), &connector);
        value->beginEdit(); // the user touches a value
        value->endEdit();
        // A touched value alone is half a pair, so nothing is connected until a control moves.
        EXPECT_TRUE(remote->connections.empty());
        connector.controlMoved(42);
        connector.controlMoved(42); // the same control again asks nothing more
        ASSERT_EQ(remote->connections.size(), 1u);
        EXPECT_EQ(remote->connections[0].first, reinterpret_cast<std::intptr_t>(value.get()));
        EXPECT_EQ(remote->connections[0].second, 42);
        std::intptr_t v = 0, c = 0;
        EXPECT_TRUE(connector.getIds(v, c));
        EXPECT_TRUE(connector.isComplete());

        EXPECT_TRUE(connector.stop());
        EXPECT_EQ(UValue::getLearnObserver(), before);
        EXPECT_EQ(remote->getRemoteControlHook(), nullptr);
        EXPECT_FALSE(connector.isComplete());
        // As written: a stopped connector stays running, refuses a new start
        // and still clears.
        EXPECT_FALSE(connector.start());
        EXPECT_TRUE(connector.clear());
    }
    {
        // A fixed control connects on the first touched value, without the hook.
        Remote::DynamicConnector fixed(remote.get());
        // The fixed control has to be set before the start; once the connector runs, a change to 8
        // is refused and 7 stays in force.
        ASSERT_TRUE(fixed.setFixedControl(7));
        ASSERT_TRUE(fixed.start());
        EXPECT_FALSE(fixed.setFixedControl(8));
        EXPECT_EQ(remote->getRemoteControlHook(), nullptr);
        // The remote still holds the pair from the first connector, so the list is emptied to
        // count this one alone.
        remote->connections.clear();
        value->beginEdit();
        value->endEdit();
        ASSERT_EQ(remote->connections.size(), 1u);
        EXPECT_EQ(remote->connections[0].second, 7);
        fixed.stop();
    }
    UValue::setLearnObserver(before);
}
