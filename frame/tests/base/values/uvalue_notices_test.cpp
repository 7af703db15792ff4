// Values and their notices: the owner hears at once, the other dependents in
// the next idle pass, and a value that goes takes its queued notice along.

#include "valuetestsupport.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace valuetest;

namespace
{

// Records what reaches a dependent: update collects sender and code, notify collects message names
// and returns the answer a test has set.
struct Listener : CmObject
{
    ~Listener() override
    {
        // Takes the listener out before it is destroyed, since a later notice would call into a
        // dead object. The pointer is tested because the call goes through it.
        if (FDependencies* dependencies = FDependencies::instance())
            dependencies->removeDependent(nullptr, this);
    }
    // The sender is kept as a bare pointer without a reference, so it is good for comparison but
    // must not be followed once the value may be gone.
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

// The state exists twice, as the number and as kStateBit in the flags, and both have to move
// together.
TEST(UValue, AnOnOffValueKeepsItsStateInBit8)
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

// Maps 0..1 onto min..max and back, with input beyond 1 held at the upper limit.
TEST(UValue, NormalizedValuesFollowTheRange)
{
    UIntValue value(-64, 63);
    value.setNormalized(0.0f);
    EXPECT_EQ(value.getValue(), -64);
    value.setNormalized(1.0f);
    EXPECT_EQ(value.getValue(), 63);
    value.setValue(0);
    // Distance from min over width of the range: (0 + 64) / (63 + 64) = 64/127.
    EXPECT_FLOAT_EQ(value.getNormalized(), 64.0f / 127.0f);
    value.setNormalized(2.0f); // clamped
    EXPECT_EQ(value.getValue(), 63);
    UIntValue flat(3, 3);
    // The range has no width, so dividing by it would be a division by zero; the answer is 0
    // instead.
    EXPECT_EQ(flat.getNormalized(), 0.0f);
    // Lowering max pulls the current 63 down to 10, so the value never lies above its new limit.
    value.setMax(10);
    EXPECT_EQ(value.getValue(), 10);
    EXPECT_EQ(value.bound(99), 10);
}

// Runs one value through the immediate, switched-off and deferred modes and counts what owner and
// dependent hear.
TEST(UValue, TheOwnerAndTheDependentsHearNowOrInTheIdleCycle)
{
    UIntValue value(0, 10);
    Listener owner, dependent;
    value.setImmediate(true);
    value.setFormatter(&owner, 77, false);
    EXPECT_EQ(value.getTag(), 77);
    EXPECT_EQ(value.getOwner(), &owner);
    value.addDependent(&dependent);

    value.setValue(3);
    EXPECT_EQ(dependent.notices.size(), 1u);
    EXPECT_EQ(owner.notices, (std::vector<std::pair<CmObject*, int32>>{{&value, 1}}));
    value.setValue(3); // no change
    // Setting an equal value is silent with setValue, but setValueAndUpdate tells both listeners
    // again, which takes the counts from 1 to 2.
    value.setValueAndUpdate(3);
    EXPECT_EQ(dependent.notices.size(), 2u);
    EXPECT_EQ(owner.notices.size(), 2u);

    // Switched off: nothing is told.
    value.enableNotify(false);
    value.setValue(4);
    value.enableNotify(true);
    // The change to 4 is lost for the listeners; switching notification on again does not make up
    // for it.
    EXPECT_EQ(dependent.notices.size(), 2u);

    // Deferred: told once in the idle cycle.
    value.setImmediate(false);
    // Two changes before the idle pass merge into one notice, and in this mode the owner waits for
    // the pass as well.
    value.setValue(5);
    value.setValue(6);
    EXPECT_EQ(dependent.notices.size(), 2u);
    EXPECT_EQ(owner.notices.size(), 2u);
    idlePass();
    EXPECT_EQ(dependent.notices.size(), 3u);
    EXPECT_EQ(owner.notices.size(), 3u);
    value.removeDependent(&dependent);
}

// Destroys a value whose notice is still queued and then runs the idle pass.
TEST(UValue, AValueThatGoesTakesItsQueuedNoticeAlong)
{
    Listener dependent;
    auto* value = new UIntValue(0, 10);
    value->addDependent(&dependent);
    value->setImmediate(false);
    value->setValue(1);
    value->removeDependent(&dependent);
    // Subscribes the same listener to a second, unchanged value, so it is a registered dependent
    // again when the queue is worked off.
    auto* other = new UIntValue(0, 1);
    other->addDependent(&dependent);
    value->releaseRef();
    idlePass(); // would reach a value that is gone
    EXPECT_TRUE(dependent.notices.empty());
    other->removeDependent(&dependent);
    other->releaseRef();
}

TEST(UValue, OptionsMarksAndOwnedOwners)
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
    // Marking sets 0x20000 and must leave 0x400 clear.
    EXPECT_FALSE(value.getFlags() & 0x400);
    EXPECT_FALSE(value.isImmediate());
    EXPECT_TRUE(value.isNotifyEnabled());

    auto* owner = new CmObject;
    // The new object starts with one reference and this adds a second for the value to take over.
    // The count stays 2 when the owner is set and falls to 1 when it is cleared.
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
    idlePass();
    EXPECT_EQ(dependent.notices.size(), 1u);
    EXPECT_EQ(textOf(text), "Next");
    text.removeDependent(&dependent);
}
