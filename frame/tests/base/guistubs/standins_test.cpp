// The GUI stand-ins of the framework base: values and their notices, the
// controller's idle pass, actions, and the command manager.

#include "base/guistubs/ucontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using Veltraxon::String;

namespace
{

// toMultiByte() comes before text8() so that narrow text is there to be read. The result is copied
// out because the local string ends with the function.
std::string textOf(const UValue& value)
{
    String text;
    value.toString(text);
    text.toMultiByte();
    return text.text8();
}

// Serves as owner and as dependent alike: both are told through update(), which logs the sender
// and the code in order of arrival.
struct Listener : CmObject
{
    // A listener destroyed while still registered would leave a dangling pointer in the registry,
    // so it takes itself out. The instance is tested first because it may be null.
    ~Listener() override
    {
        if (FDependencies* dependencies = FDependencies::instance())
            dependencies->removeDependent(nullptr, this);
    }
    void update(CmObject* sender, int32 code) override { notices.push_back({sender, code}); }
    bool notify(FMessage& message) override
    {
        messages.push_back(message.getName());
        return answer;
    }
    std::vector<std::pair<CmObject*, int32>> notices;
    std::vector<std::string> messages;
    bool answer = true;
};

} // namespace

TEST(UValueStandIn, AnOnOffValueKeepsItsStateInBit8)
{
    UValue value;
    EXPECT_EQ(value.getFlags() & UValue::kStateBit, 0u);
    value.setValue(5); // bounded to 1
    EXPECT_EQ(value.getValue(), 1);
    EXPECT_TRUE(value.getFlags() & UValue::kStateBit);
    EXPECT_EQ(textOf(value), "On");
    value.setValue(0);
    EXPECT_FALSE(value.getFlags() & UValue::kStateBit);
}

TEST(UValueStandIn, NormalizedValuesFollowTheRange)
{
    UIntValue value(-64, 63);
    value.setNormalized(0.0f);
    EXPECT_EQ(value.getValue(), -64);
    value.setNormalized(1.0f);
    EXPECT_EQ(value.getValue(), 63);
    value.setValue(0);
    // The range -64 to 63 is 127 wide and 0 lies 64 above its minimum, hence 64 / 127.
    EXPECT_FLOAT_EQ(value.getNormalized(), 64.0f / 127.0f);
    value.setNormalized(2.0f); // clamped
    EXPECT_EQ(value.getValue(), 63);
    UIntValue flat(3, 3);
    EXPECT_EQ(flat.getNormalized(), 0.0f);
    // Lowering the maximum also pulls the current value down, here from 63 to 10.
    value.setMax(10);
    EXPECT_EQ(value.getValue(), 10);
    EXPECT_EQ(value.bound(99), 10);
}

TEST(UValueStandIn, TheOwnerAndTheDependentsHearNowOrInTheIdleCycle)
{
    UIntValue value(0, 10);
    Listener owner, dependent;
    // In immediate mode the notice arrives inside setValue(), so the counts can be checked without
    // an idle pass.
    value.setImmediate(true);
    value.setFormatter(&owner, 77, false);
    EXPECT_EQ(value.getTag(), 77);
    EXPECT_EQ(value.getOwner(), &owner);
    value.addDependent(&dependent);

    value.setValue(3);
    EXPECT_EQ(dependent.notices.size(), 1u);
    EXPECT_EQ(owner.notices, (std::vector<std::pair<CmObject*, int32>>{{&value, 1}}));
    value.setValue(3); // no change
    // Unlike setValue(), this tells the listeners even when the value stays 3, which brings each
    // count to 2.
    value.setValueAndUpdate(3);
    EXPECT_EQ(dependent.notices.size(), 2u);
    EXPECT_EQ(owner.notices.size(), 2u);

    // Switched off: nothing is told.
    value.enableNotify(false);
    // The change to 4 is not remembered for later: enabling notices again does not deliver it.
    value.setValue(4);
    value.enableNotify(true);
    EXPECT_EQ(dependent.notices.size(), 2u);

    // Deferred: told once in the idle cycle.
    value.setImmediate(false);
    value.setValue(5);
    // Two changes before the idle pass share one notice, so the counts go from 2 to 3 and not to
    // 4.
    value.setValue(6);
    EXPECT_EQ(dependent.notices.size(), 2u);
    EXPECT_EQ(owner.notices.size(), 2u);
    UController::instance().idle();
    EXPECT_EQ(dependent.notices.size(), 3u);
    EXPECT_EQ(owner.notices.size(), 3u);
    value.removeDependent(&dependent);
}

TEST(UValueStandIn, AValueThatGoesTakesItsQueuedNoticeAlong)
{
    Listener dependent;
    auto* value = new UIntValue(0, 10);
    value->addDependent(&dependent);
    // Deferred mode is needed here, since an immediate notice would leave nothing queued when the
    // value goes.
    value->setImmediate(false);
    value->setValue(1);
    value->removeDependent(&dependent);
    // This second value has the dependent but never changes, so the idle pass must not produce a
    // notice for it either.
    auto* other = new UIntValue(0, 1);
    other->addDependent(&dependent);
    // Drops the only reference while the notice is still queued; the value's destruction has to
    // take the entry out of the queue.
    value->releaseRef();
    UController::instance().idle(); // would reach a value that is gone
    EXPECT_TRUE(dependent.notices.empty());
    other->removeDependent(&dependent);
    other->releaseRef();
}

TEST(UValueStandIn, OptionsMarksAndOwnedOwners)
{
    UValue value;
    value.setOption(1, true);
    value.setOption(2, true);
    value.setMarked(true);
    EXPECT_TRUE(value.hasEditBracketing());
    EXPECT_TRUE(value.getFlags() & 0x2000);
    EXPECT_TRUE(value.getFlags() & 0x4000);
    EXPECT_TRUE(value.isMarked());
    EXPECT_TRUE(value.getFlags() & 0x20000);
    EXPECT_FALSE(value.getFlags() & 0x400);
    // A fresh value has notices enabled but deferred, which is why the text value further down
    // needs an idle pass before its dependent hears anything.
    EXPECT_FALSE(value.isImmediate());
    EXPECT_TRUE(value.isNotifyEnabled());

    auto* owner = new CmObject;
    // Creation gives one reference and this a second. The value takes over one without adding its
    // own, so the count stays 2, and replacing the owner gives it back, leaving 1 for the test to
    // release.
    owner->retain();
    value.setFormatter(owner, 1, true); // the value takes one reference over
    EXPECT_EQ(owner->getRefCount(), 2);
    value.setFormatter(nullptr, 0, false);
    EXPECT_EQ(owner->getRefCount(), 1);
    owner->releaseRef();

    UStringValue text(u"Start");
    Listener dependent;
    text.addDependent(&dependent);
    text.setText(u"Start");
    text.setText(u"Next");
    UController::instance().idle();
    EXPECT_EQ(dependent.notices.size(), 1u);
    EXPECT_EQ(textOf(text), "Next");
    text.removeDependent(&dependent);
}

TEST(UControllerStandIn, TheIdlePassTellsIdleClientsThenDeferredNoticesThenMessages)
{
    UController& controller = UController::instance();
    EXPECT_TRUE(UController::isMainThread());
    // Starts as true so that the false checked below must have been written by the thread; join()
    // makes it readable here.
    bool otherThread = true;
    std::thread([&] { otherThread = UController::isMainThread(); }).join();
    EXPECT_FALSE(otherThread);

    std::vector<std::string> order;
    struct Client : CmObject
    {
        explicit Client(std::vector<std::string>& order) : order(order) {}
        bool notify(FMessage& message) override
        {
            // The suffix appears only when the message carries a positive time, so the expected
            // order also proves that the idle message is timed.
            order.push_back(std::string(message.getName()) + (message.getInt("Time") > 0 ? "+time" : ""));
            return true;
        }
        void update(CmObject*, int32) override { order.push_back("notice"); }
        std::vector<std::string>& order;
    } client(order);
    controller.addIdleClient(&client);
    // Adding the client twice has no further effect: one pass sends it a single idle message, and
    // one removal is enough.
    controller.addIdleClient(&client);
    EXPECT_TRUE(controller.isIdleClient(&client));

    auto* source = new CmObject;
    source->addDependent(&client);
    source->deferChanged(1);
    FMessenger::instance()->postMessage(&client, new FMessage("Posted"), false);
    // The queued notice and the posted message both wait for this pass, which delivers them after
    // the idle message.
    controller.idle();
    EXPECT_EQ(order, (std::vector<std::string>{"Idle+time", "notice", "Posted"}));
    controller.removeIdleClient(&client);
    // With the client removed and both queues drained, a second pass adds nothing to the three
    // entries.
    controller.idle();
    EXPECT_EQ(order.size(), 3u);
    source->removeDependent(&client);
    source->releaseRef();

    controller.setModifiers(UController::kShift | UController::kCommand);
    EXPECT_EQ(controller.getModifiers(), 5);
    // The controller is shared by all tests, so the modifiers are put back to none.
    controller.setModifiers(0);
    EXPECT_GT(UController::getSystemTime(), 0);
    controller.setLastEventTime(1234);
    EXPECT_EQ(controller.getLastEventTime(), 1234);
    // The idle lock is recursive.
    FGuard outer(controller.getIdleLock());
    // Taken by the same thread that already holds it; a lock that is not recursive would block
    // here forever.
    FGuard inner(controller.getIdleLock());
}
