/*
 * Checks the lock value, a small integer whose bits stand for locked position (1), size (2) and
 * other (4), through its text, its bounds, its change notices and what it takes from an event.
 * Numbers come in through setValue() or setFromEvent() and are bounded to 7 at the top and to 0 or
 * 1 at the bottom, depending on whether unlocked is allowed. Listeners hear of a change by a
 * deferred notice, so the test has to flush before it counts.
 */
#include "model/editing/meditvalues.h"

#include "base/notify/fdependencies.h"
#include "base/strings/vstring.h"
#include "model/events/mevent.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <string>

using ModelTesting::TimedEvent;

namespace
{

struct LockValueListener : CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(LockValueListener, CmObject)
    void update(CmObject* /*sender*/, int32 code) override
    {
        if (code == UValue::kChanged) ++changes;
    }
    int32 changes = 0;
};

std::u16string lockValueText(const MLockValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    // Made wide first, because text16() hands out 16-bit characters.
    text.toWideString();
    return std::u16string(text.text16());
}

} // namespace

TEST(LockValue, TextNamesTheSetKindsInOrder)
{
    MLockValue value(true);
    const struct
    {
        int32 flags;
        const char16* text;
    } cases[] = {{0, u" - "},
                 {1, u"Position"},
                 {2, u"Size"},
                 {4, u"Other"},
                 {5, u"Position + Other"},
                 {6, u"Size + Other"},
                 {7, u"Position + Size + Other"}};
    for (const auto& c : cases)
    {
        value.setValue(c.flags);
        EXPECT_EQ(value.getValue(), c.flags);
        EXPECT_EQ(lockValueText(value), c.text) << c.flags;
    }
}

TEST(LockValue, BoundsAndWhetherUnlockedIsAllowed)
{
    const struct
    {
        bool allowUnlocked;
        int32 set;
        int32 expected;
    } cases[] = {{false, 0, 1}, {false, -3, 1}, {true, 0, 0}, {true, -3, 0}, {false, 9, 7}, {true, 8, 7}};
    for (const auto& c : cases)
    {
        MLockValue value(c.allowUnlocked);
        // The minimum applies when a value is set, so even a value that refuses unlocked begins at
        // 0, below its own minimum of 1.
        EXPECT_EQ(value.getValue(), 0) << "a new value starts unlocked";
        EXPECT_EQ(value.getMin(), c.allowUnlocked ? 0 : 1);
        EXPECT_EQ(value.getMax(), 7);
        // Numbers out of range are clamped, not masked: 8 has none of the three bits, yet becomes
        // 7, and -3 becomes the minimum.
        value.setValue(c.set);
        EXPECT_EQ(value.getValue(), c.expected) << c.allowUnlocked << " " << c.set;
    }
    MLockValue locked(false);
    locked.setValue(0);
    EXPECT_EQ(lockValueText(locked), u"Position");
}

TEST(LockValue, SignalsOnlyRealChanges)
{
    auto* value = new MLockValue(true);
    LockValueListener listener;
    value->addDependent(&listener);
    value->setValue(3);
    FDependencies::instance()->flushDeferred(value);
    EXPECT_EQ(listener.changes, 1);
    value->setValue(3);
    FDependencies::instance()->flushDeferred(value);
    EXPECT_EQ(listener.changes, 1) << "the same value again";
    value->setValue(12);
    value->setValue(7);
    FDependencies::instance()->flushDeferred(value);
    EXPECT_EQ(listener.changes, 2) << "12 is bounded to 7: one change to 7";
    value->setValue(9);
    FDependencies::instance()->flushDeferred(value);
    EXPECT_EQ(listener.changes, 2) << "bounded to the value it holds";

    MLockValue copy(*value);
    EXPECT_EQ(copy.getValue(), 7);
    EXPECT_TRUE(copy.allowsUnlocked());
    // The listener lives on the stack and is unhooked while the value still exists.
    value->removeDependent(&listener);
    value->releaseRef();
}

TEST(LockValue, TakesTheEventsLockFlags)
{
    const struct
    {
        uint32 flags;
        int32 expected;
    } cases[] = {{0, 0},
                 {MEvent::kPositionLocked, 1},
                 {MEvent::kSizeLocked, 2},
                 {MEvent::kLocked, 4},
                 {MEvent::kPositionLocked | MEvent::kLocked, 5},
                 {MEvent::kPositionLocked | MEvent::kSizeLocked | MEvent::kLocked | MEvent::kMuted, 7}};
    for (const auto& c : cases)
    {
        TimedEvent event(1.0, 2.0);
        event.raise(c.flags);
        MLockValue value(true);
        // Starts from other bits, so the cases show that the event's flags replace the old value
        // instead of adding to it: with no flags the 3 becomes 0. In the last case kMuted adds
        // nothing.
        value.setValue(3);
        value.setFromEvent(&event);
        EXPECT_EQ(value.getValue(), c.expected) << c.flags;
    }
    MLockValue locked(false);
    TimedEvent plain(0.0, 1.0);
    locked.setFromEvent(&plain);
    EXPECT_EQ(locked.getValue(), 1) << "unlocked is refused where it is not allowed";
}
