/*
 * Drives the two registries that carry change notices, one for framework objects and one for
 * objects known by interface pointers, and compares a shared log with the expected sequence of
 * calls. A notice is either told at once or queued until a flush. Hooks on the listeners call back
 * into a registry in the middle of a delivery, so removal, nesting and postponing are tried while
 * a notice is under way. The later tests cover the global registry behind the root object, its end
 * of life, calls from other threads, and the reference counts of queued interface objects.
 */
#include "base/notify/fdependencies.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace Veltraxon;

namespace
{

using Log = std::vector<std::string>;

// A changed object that logs its `didChange` calls.
class Subject : public CmObject
{
public:
    // The log is held by reference, so several objects can write to one sequence and the order
    // between them can be checked. It has to outlive the object.
    Subject(Log& log, std::string name) : log(log), name(std::move(name)) {}
    void didChange(int32 code) override { log.push_back(name + ".didChange " + std::to_string(code)); }
    Log& log;
    std::string name;
};

// A dependent that logs what it hears and may act while being told.
class DependencyListener : public CmObject
{
public:
    DependencyListener(Log& log, std::string name) : log(log), name(std::move(name)) {}
    // The sender is named through a cast to the test class, and one that is not a Subject falls
    // back to its class name. The line is logged before the hook runs, so whatever the hook sets
    // off appears after it: a nested notice for t gives "a <- s 1" and then "b <- t 9".
    void update(CmObject* sender, int32 code) override
    {
        const auto* subject = dynamic_cast<Subject*>(sender);
        log.push_back(name + " <- " + (subject ? subject->name : sender->className()) + " " +
                      std::to_string(code));
        if (onUpdate) onUpdate(sender, code);
    }
    Log& log;
    std::string name;
    // Empty unless a test sets it; calling an empty std::function throws, hence the check in
    // update.
    std::function<void(CmObject*, int32)> onUpdate;
};

// Each test gets a registry of its own; the root hooks use the global one.
class Dependencies : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the listeners and subjects go before the log they
    // refer to, and the registry goes last.
    FDependencies registry;
    Log log;
    Subject s{log, "s"};
    Subject t{log, "t"};
    DependencyListener a{log, "a"};
    DependencyListener b{log, "b"};
    DependencyListener c{log, "c"};
};

TEST_F(Dependencies, ChangedWithoutDependentsFindsNobody)
{
    // The result says whether anybody was told. The registry's own changed does not call
    // didChange, which is why the log stays empty; changed on the object itself does call it.
    EXPECT_FALSE(registry.changed(&s, 1));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(registry.changed(nullptr, 1));
}

TEST_F(Dependencies, ChangedTellsEachPairInOrderAdded)
{
    ASSERT_TRUE(registry.addDependent(&s, &a));
    ASSERT_TRUE(registry.addDependent(&t, &c));
    ASSERT_TRUE(registry.addDependent(&s, &b));
    ASSERT_TRUE(registry.addDependent(&s, &a)); // the same pair twice: told twice

    // The pair (t, c) was registered in between and stays silent, because a change reaches just
    // the pairs of the object that changed.
    EXPECT_TRUE(registry.changed(&s, 7));
    EXPECT_EQ(log, (Log{"a <- s 7", "b <- s 7", "a <- s 7"}));

    // One removal takes both copies of the pair.
    log.clear();
    EXPECT_TRUE(registry.removeDependent(&s, &a));
    EXPECT_TRUE(registry.changed(&s, 1));
    EXPECT_EQ(log, (Log{"b <- s 1"}));
}

TEST_F(Dependencies, NullArgumentsAreRefused)
{
    EXPECT_FALSE(registry.addDependent(nullptr, &a));
    EXPECT_FALSE(registry.addDependent(&s, nullptr));
    EXPECT_FALSE(registry.removeDependent(nullptr, nullptr));
    // These three return nothing, so the empty log is the evidence that a null object is neither
    // told nor queued.
    registry.deferChanged(nullptr, 1);
    registry.cancelDeferred(nullptr);
    registry.flushDeferred(nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(Dependencies, DeferWithoutDependentsCallsDidChangeAtOnce)
{
    registry.deferChanged(&s, 3);
    EXPECT_EQ(log, (Log{"s.didChange 3"}));
    // Nothing was queued.
    registry.addDependent(&s, &a);
    log.clear();
    // The listener was added after the deferral, so a notice wrongly left in the queue would now
    // be heard.
    registry.flushDeferred();
    EXPECT_TRUE(log.empty());
}

TEST_F(Dependencies, DeferQueuesOncePerObjectAndCode)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&t, &b);
    // The queue becomes (s, 1), (t, 1), (s, 2), since the third call repeats an entry that is
    // already waiting. Object and code together make the key: the same code for t, or another code
    // for s, is an entry of its own. For each entry the dependents are told before the object's
    // didChange.
    registry.deferChanged(&s, 1);
    registry.deferChanged(&t, 1);
    registry.deferChanged(&s, 1); // keeps the first entry's place
    registry.deferChanged(&s, 2);
    EXPECT_TRUE(log.empty());

    registry.flushDeferred();
    EXPECT_EQ(log,
              (Log{"a <- s 1", "s.didChange 1", "b <- t 1", "t.didChange 1", "a <- s 2", "s.didChange 2"}));

    log.clear();
    // A second flush finds nothing, so an entry leaves the queue when it is told.
    registry.flushDeferred();
    EXPECT_TRUE(log.empty());
}

TEST_F(Dependencies, FlushOfOneObjectLeavesOthersInPlace)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&t, &b);
    registry.deferChanged(&t, 1);
    registry.deferChanged(&s, 1);
    registry.deferChanged(&t, 2);
    registry.deferChanged(&s, 2);

    // The queue holds t 1, s 1, t 2, s 2. This flush takes s 1 and s 2 in their order, and t 1
    // followed by t 2 must remain for the general flush.
    registry.flushDeferred(&s);
    EXPECT_EQ(log, (Log{"a <- s 1", "s.didChange 1", "a <- s 2", "s.didChange 2"}));
    log.clear();
    registry.flushDeferred();
    EXPECT_EQ(log, (Log{"b <- t 1", "t.didChange 1", "b <- t 2", "t.didChange 2"}));
}

TEST_F(Dependencies, NoticesDeferredWhileFlushingAreToldInTheSamePass)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&t, &b);
    // The notice for t enters the queue while the one for s is being told, so the flush has to
    // look at the queue again after each delivery and not work from a list taken at the start. It
    // ends because b defers nothing.
    a.onUpdate = [&](CmObject*, int32) { registry.deferChanged(&t, 4); };
    registry.deferChanged(&s, 1);
    registry.flushDeferred();
    EXPECT_EQ(log, (Log{"a <- s 1", "s.didChange 1", "b <- t 4", "t.didChange 4"}));
}

TEST_F(Dependencies, CancelDeferredDropsOnlyThatObject)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&t, &b);
    registry.deferChanged(&s, 1);
    registry.deferChanged(&t, 1);
    registry.cancelDeferred(&s);
    registry.flushDeferred();
    EXPECT_EQ(log, (Log{"b <- t 1", "t.didChange 1"}));
}

TEST_F(Dependencies, ANoticeQueuesAgainOnceItWasToldOrDropped)
{
    registry.addDependent(&s, &a);
    // Told, cancelled or flushed for its object alone: the same code queues
    // again, and again only once.
    registry.deferChanged(&s, 1);
    registry.flushDeferred(&s);
    // Whatever marks (s, 1) as queued must be cleared when the notice is told, or this call would
    // be taken for a duplicate and lost. The next call is a real duplicate and is dropped.
    registry.deferChanged(&s, 1);
    registry.deferChanged(&s, 1);
    registry.cancelDeferred(&s);
    // The same holds after a cancel. In total code 1 is told twice: once by the flush of s and
    // once by the general flush below.
    registry.deferChanged(&s, 1);
    registry.deferChanged(&s, 1);
    registry.flushDeferred();
    EXPECT_EQ(log, (Log{"a <- s 1", "s.didChange 1", "a <- s 1", "s.didChange 1"}));
    log.clear();
    registry.flushDeferred();
    EXPECT_TRUE(log.empty());
}

TEST_F(Dependencies, AQueuedNoticeIsFoundByCancelAndRemovalWhicheverWayItCameBack)
{
    // A notice put back by a flush nested in its object's delivery, then
    // cancelled there: the outer flush must not tell it.
    registry.addDependent(&s, &a);
    registry.addDependent(&t, &b);
    // Traced for code 1: the hook queues s 2 and t 5, and the nested flush tells t 5 but puts s 2
    // back because s is still being delivered. The cancel then has to find s 2 in its new place.
    // When the hook returns, s.didChange 1 ends the outer delivery and nothing is left for s.
    a.onUpdate = [&](CmObject*, int32 code)
    {
        // The later codes in this test pass through the same hook and must not start the nested
        // flush again.
        if (code != 1) return;
        registry.deferChanged(&s, 2);
        registry.deferChanged(&t, 5);
        registry.flushDeferred();
        registry.cancelDeferred(&s);
    };
    registry.deferChanged(&s, 1);
    registry.flushDeferred(&s);
    EXPECT_EQ(log, (Log{"a <- s 1", "b <- t 5", "t.didChange 5", "s.didChange 1"}));
    log.clear();
    registry.flushDeferred();
    EXPECT_TRUE(log.empty());

    // Several codes of one object, one of them told alone first: the last
    // dependent's removal drops the others and leaves the other object's.
    registry.deferChanged(&s, 3);
    // The notice for t sits between those for s, so taking 3, 4 and 7 out leaves a gap on both
    // sides of it; it has to stay findable and is told at the very end.
    registry.deferChanged(&t, 6);
    registry.deferChanged(&s, 4);
    registry.deferChanged(&s, 7);
    registry.flushDeferred(&s);
    EXPECT_EQ(log,
              (Log{"a <- s 3", "s.didChange 3", "a <- s 4", "s.didChange 4", "a <- s 7", "s.didChange 7"}));
    log.clear();
    registry.deferChanged(&s, 8);
    registry.deferChanged(&s, 9);
    // Since a is the only dependent of s, this drops both 8 and 9. A lookup that stopped at the
    // first entry of s would leave one of them behind.
    registry.removeDependent(&s, &a);
    registry.flushDeferred();
    EXPECT_EQ(log, (Log{"b <- t 6", "t.didChange 6"}));
}

TEST_F(Dependencies, DependentRemovedDuringDeliveryIsNotCalled)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&s, &b);
    registry.addDependent(&s, &c);
    // When a is told, b is still ahead in the same delivery. The removal must reach the delivery
    // under way as well as the stored pairs, and c after the gap is still told.
    a.onUpdate = [&](CmObject*, int32) { registry.removeDependent(&s, &b); };
    registry.changed(&s, 1);
    EXPECT_EQ(log, (Log{"a <- s 1", "c <- s 1"}));
}

// A change nobody hears, told inside a delivery, leaves that delivery as it
// was: a removal after it still reaches the delivery's dependents, and a
// flush still holds the delivered object's notice back.
TEST_F(Dependencies, AnUnheardChangeInsideADeliveryLeavesTheDeliveryUnderWay)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&s, &b);
    registry.addDependent(&s, &c);
    a.onUpdate = [&](CmObject*, int32 code)
    {
        if (code != 1) return;
        // This nested call finds no dependents and returns false. It must not close or replace the
        // record of the delivery of s, on which the next three calls rely.
        EXPECT_FALSE(registry.changed(&t, 7));
        registry.removeDependent(&s, &b);
        registry.deferChanged(&s, 2);
        // As s is being delivered, code 2 goes back to the queue. The general flush after the
        // delivery tells it to a and c, since b has gone by then, and adds didChange because it
        // was deferred.
        registry.flushDeferred(&s);
    };
    registry.changed(&s, 1);
    EXPECT_EQ(log, (Log{"a <- s 1", "c <- s 1"}));
    log.clear();
    registry.flushDeferred();
    EXPECT_EQ(log, (Log{"a <- s 2", "c <- s 2", "s.didChange 2"}));
}

TEST_F(Dependencies, DependentLeavingEveryObjectDuringDeliveryIsNotCalled)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&s, &b);
    // A null object means every object the dependent listens to. The pair (s, b) goes with them,
    // so the delivery skips b although s itself was not named.
    a.onUpdate = [&](CmObject*, int32) { registry.removeDependent(nullptr, &b); };
    registry.changed(&s, 1);
    EXPECT_EQ(log, (Log{"a <- s 1"}));
}

TEST_F(Dependencies, ObjectLosingAllDependentsDuringDeliveryTellsNoMore)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&s, &b);
    // A null dependent means all dependents of the object, so the delivery stops after a, the one
    // that was being told.
    a.onUpdate = [&](CmObject*, int32) { registry.removeDependent(&s, nullptr); };
    registry.changed(&s, 1);
    EXPECT_EQ(log, (Log{"a <- s 1"}));
}

TEST_F(Dependencies, DependentAddedDuringDeliveryWaitsForTheNextNotice)
{
    registry.addDependent(&s, &a);
    a.onUpdate = [&](CmObject*, int32 code)
    {
        // The set of dependents to tell is fixed when a delivery starts, so c misses code 1 and
        // hears code 2. Without the test of the code, the second change would register c once
        // more.
        if (code == 1) registry.addDependent(&s, &c);
    };
    registry.changed(&s, 1);
    EXPECT_EQ(log, (Log{"a <- s 1"}));
    log.clear();
    registry.changed(&s, 2);
    EXPECT_EQ(log, (Log{"a <- s 2", "c <- s 2"}));
}

TEST_F(Dependencies, NestedDeliveriesHaveTheirOwnDependents)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&t, &b);
    registry.addDependent(&s, &c);
    // The change of t runs to its end inside the call to a, and then the delivery of s goes on
    // with c. Each delivery keeps its own place and its own list.
    a.onUpdate = [&](CmObject*, int32) { registry.changed(&t, 9); };
    registry.changed(&s, 1);
    EXPECT_EQ(log, (Log{"a <- s 1", "b <- t 9", "c <- s 1"}));
}

TEST_F(Dependencies, FlushDuringDeliveryPostponesThatObject)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&t, &b);
    registry.deferChanged(&s, 1);
    registry.deferChanged(&t, 1);
    a.onUpdate = [&](CmObject*, int32 code)
    {
        // Only code 5 flushes. When the postponed code 1 is told later, the same hook runs and
        // must not flush again.
        if (code == 5) registry.flushDeferred();
    };

    registry.changed(&s, 5);
    // t's notice went out; s's waited because s is being delivered.
    EXPECT_EQ(log, (Log{"a <- s 5", "b <- t 1", "t.didChange 1"}));

    log.clear();
    registry.deferChanged(&t, 2);
    registry.flushDeferred();
    // The postponed notice went back to the queue, ahead of what came later.
    EXPECT_EQ(log, (Log{"a <- s 1", "s.didChange 1", "b <- t 2", "t.didChange 2"}));
}

TEST_F(Dependencies, FlushOfOneObjectDuringItsDeliveryPostponesIt)
{
    registry.addDependent(&s, &a);
    registry.deferChanged(&s, 1);
    a.onUpdate = [&](CmObject*, int32 code)
    {
        // Naming the object in the flush does not get round the rule: s is being delivered, so
        // code 1 waits instead of reaching a in the middle of its own call.
        if (code == 5) registry.flushDeferred(&s);
    };
    registry.changed(&s, 5);
    EXPECT_EQ(log, (Log{"a <- s 5"}));
    log.clear();
    registry.flushDeferred(&s);
    EXPECT_EQ(log, (Log{"a <- s 1", "s.didChange 1"}));
}

TEST_F(Dependencies, RemovingTheLastDependentDropsQueuedNotices)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&s, &b);
    registry.deferChanged(&s, 1);

    registry.removeDependent(&s, &a); // b still listens: kept
    registry.flushDeferred();
    EXPECT_EQ(log, (Log{"b <- s 1", "s.didChange 1"}));

    log.clear();
    registry.deferChanged(&s, 2);
    registry.removeDependent(&s, &b);
    registry.flushDeferred();
    EXPECT_TRUE(log.empty());
}

TEST_F(Dependencies, RemovingAllDependentsOfAnObjectDropsItsNotices)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&s, &b);
    registry.addDependent(&t, &a);
    registry.deferChanged(&s, 1);
    registry.deferChanged(&t, 1);
    // Removal by object drops the queued notice of s with its pairs. a stays registered with t,
    // whose notice is untouched and still reaches it.
    EXPECT_TRUE(registry.removeDependent(&s, nullptr));
    registry.flushDeferred();
    EXPECT_EQ(log, (Log{"a <- t 1", "t.didChange 1"}));
    EXPECT_FALSE(registry.changed(&s, 1));
}

TEST_F(Dependencies, DependentLeavingEveryObjectKeepsQueuedNotices)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&t, &a);
    registry.addDependent(&t, &b);
    registry.deferChanged(&s, 1);
    EXPECT_TRUE(registry.removeDependent(nullptr, &a));
    // s lost its only dependent, so nobody is found. t loses a as well but keeps b, which is then
    // the single listener in the log.
    EXPECT_FALSE(registry.changed(&s, 3));
    registry.changed(&t, 3);
    EXPECT_EQ(log, (Log{"b <- t 3"}));
    log.clear();
    // The queued notice is still there; nobody hears it, so no didChange.
    registry.flushDeferred();
    EXPECT_TRUE(log.empty());
}

TEST_F(Dependencies, RemovingAnUnknownPairDropsTheObjectsNotices)
{
    registry.addDependent(&t, &a);
    registry.deferChanged(&t, 1);
    // b was never registered with t, and the result is still true, so true does not mean that a
    // pair was found. The queue is dropped only when the object has no dependents left; here a
    // remains.
    EXPECT_TRUE(registry.removeDependent(&t, &b)); // t keeps a: queue kept
    registry.flushDeferred();
    EXPECT_EQ(log, (Log{"a <- t 1", "t.didChange 1"}));
}

TEST_F(Dependencies, AtMost5000DependentsHearOneNotice)
{
    int heard = 0;
    a.onUpdate = [&](CmObject*, int32) { ++heard; };
    // Each registration succeeds, even beyond the limit. The limit applies to one delivery, so the
    // last three pairs are stored but not told.
    for (int i = 0; i < FDependencies::kMaxDependents + 3; ++i)
        ASSERT_TRUE(registry.addDependent(&s, &a));
    registry.changed(&s, 1);
    EXPECT_EQ(heard, FDependencies::kMaxDependents);
}

TEST_F(Dependencies, ManyObjectsKeepTheirOwnDependents)
{
    // Enough objects to share buckets, registered against address order.
    std::vector<Subject*> subjects;
    // Sized in full before the hooks take a reference to it. Each hook copies its index i, because
    // the loop variable changes, so a notice that went to the wrong listener shows up as a count
    // of 0 or 2.
    std::vector<int> heard(600, 0);
    std::vector<DependencyListener*> listeners;
    for (int i = 0; i < 600; ++i)
    {
        subjects.push_back(new Subject(log, "o"));
        listeners.push_back(new DependencyListener(log, "l"));
        listeners.back()->onUpdate = [&heard, i](CmObject*, int32) { ++heard[i]; };
    }
    for (int i = 599; i >= 0; --i)
        registry.addDependent(subjects[i], listeners[i]);
    for (int i = 0; i < 600; ++i)
        registry.changed(subjects[i], 1);
    for (int i = 0; i < 600; ++i)
        EXPECT_EQ(heard[i], 1) << i;
    for (int i = 0; i < 600; ++i)
    {
        // These objects were made with new and are counted, so they are given up through release
        // and not deleted directly.
        subjects[i]->release();
        listeners[i]->release();
    }
}

// Objects whose addresses agree in their low 32 bits share a bucket; they must
// still not hear each other's changes.
TEST_F(Dependencies, ObjectsAreComparedByTheirFullAddress)
{
    // The two addresses differ by exactly 2 to the power of 32, giving 0x3a5600000000 and
    // 0x3a5700000000. Their low 32 bits are both zero, so a comparison cut to 32 bits would take
    // the objects for one.
    const std::uintptr_t base = 0x3a5600000000;
    const std::uintptr_t far = base + (std::uintptr_t(1) << 32);
    // MAP_FIXED_NOREPLACE asks for this exact address but fails if something is mapped there,
    // where MAP_FIXED would silently replace it.
    void* low = mmap(reinterpret_cast<void*>(base), 4096, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    void* high = mmap(reinterpret_cast<void*>(far), 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // A kernel that does not know the flag may treat the address as a hint and return another one,
    // so the result is compared with the address asked for and not just with MAP_FAILED. Whichever
    // page was mapped is given back before the test is skipped.
    if (low != reinterpret_cast<void*>(base) || high != reinterpret_cast<void*>(far))
    {
        if (low != MAP_FAILED) munmap(low, 4096);
        if (high != MAP_FAILED) munmap(high, 4096);
        GTEST_SKIP() << "could not map the two pages";
    }
    auto* one = new (low) Subject(log, "one");
    auto* two = new (high) Subject(log, "two");

    registry.addDependent(one, &a);
    EXPECT_FALSE(registry.changed(two, 1));
    registry.deferChanged(two, 2); // nobody listens to two
    EXPECT_TRUE(registry.changed(one, 1));
    EXPECT_EQ(log, (Log{"two.didChange 2", "a <- one 1"}));
    registry.removeDependent(one, nullptr);

    // Objects built in place are not freed by delete: their destructors are called by hand, and
    // this has to happen while the pages are still mapped.
    one->~Subject();
    two->~Subject();
    munmap(low, 4096);
    munmap(high, 4096);
}

TEST_F(Dependencies, CloneIsIndependent)
{
    registry.addDependent(&s, &a);
    registry.deferChanged(&s, 1);
    CmObject* copy = registry.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isTypeOf("FDependencies"));
    auto* other = static_cast<FDependencies*>(copy);

    // As this was the last dependent, the original loses both the pair and the queued notice. The
    // clone still has its own copies of both, which refer to the same s and a, so its flush writes
    // to the log as usual.
    registry.removeDependent(&s, &a);
    EXPECT_FALSE(registry.changed(&s, 2));
    other->flushDeferred();
    EXPECT_EQ(log, (Log{"a <- s 1", "s.didChange 1"}));
    // The caller owns the clone and gives it up with release.
    copy->release();
}

TEST(FDependencies, ClassIdentity)
{
    FDependencies* registry = FDependencies::instance();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry, FDependencies::instance());
    EXPECT_STREQ(registry->className(), "FDependencies");
    // isTypeOf matches the object's own class alone, while isA also accepts its base classes. That
    // is why CmObject is refused by the first and accepted by the second.
    EXPECT_TRUE(registry->isTypeOf("FDependencies"));
    EXPECT_FALSE(registry->isTypeOf("CmObject"));
    EXPECT_TRUE(registry->isA("FDependencies"));
    EXPECT_TRUE(registry->isA("CmObject"));
    EXPECT_FALSE(registry->isA("FPlugDependencies"));
}

TEST(FDependencies, RootObjectRoutesToTheRegistry)
{
    Log log;
    Subject s(log, "s");
    DependencyListener a(log, "a");

    s.changed(1); // no dependents: still didChange
    s.deferChanged(2);
    EXPECT_EQ(log, (Log{"s.didChange 1", "s.didChange 2"}));

    log.clear();
    s.addDependent(&a);
    s.changed(3);
    s.deferChanged(4);
    s.deferChanged(4);
    EXPECT_EQ(log, (Log{"a <- s 3", "s.didChange 3"}));
    log.clear();
    // These objects use the global registry, not one owned by the test, so the flush has to go
    // there. Code 4 was deferred twice and is told once.
    FDependencies::instance()->flushDeferred(&s);
    EXPECT_EQ(log, (Log{"a <- s 4", "s.didChange 4"}));

    log.clear();
    s.removeDependent(&a);
    s.changed(5);
    EXPECT_EQ(log, (Log{"s.didChange 5"}));
}

// A class whose destructor neither removes its dependents nor cancels its
// notices: the next object made at the same address must inherit neither.
TEST(FDependencies, AnObjectGoneTakesItsDependentsAndNoticesWithIt)
{
    Log log;
    DependencyListener a(log, "a");
    // Raw storage with the alignment of the class lets two objects live at the same address one
    // after the other, which a heap allocation could not promise. A registry that looks objects up
    // by address cannot tell them apart unless the first one's entries are removed when it is
    // destroyed.
    alignas(Subject) unsigned char storage[sizeof(Subject)];
    auto* first = new (storage) Subject(log, "first");
    first->addDependent(&a);
    first->deferChanged(1);
    first->~Subject();

    auto* second = new (storage) Subject(log, "second");
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
    // A pair left over from the first object would add a line for a here, and a notice left over
    // would be told by the flush that follows.
    second->changed(2);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(log, (Log{"second.didChange 2"})) << "the earlier object's dependent or notice survived it";

    log.clear();
    // The address is not barred after the clean-up: a new registration there works like any other.
    second->addDependent(&a);
    second->changed(3);
    EXPECT_EQ(log, (Log{"a <- second 3", "second.didChange 3"}));
    second->~Subject();
}

TEST(FDependencies, RegistryIgnoresItsOwnDeferredChange)
{
    FDependencies* registry = FDependencies::instance();
    Log log;
    DependencyListener a(log, "a");
    // The registry is itself a CmObject, but its own functions, which take the object as an
    // argument, hide the root's shorter forms. The qualified name here and the cast on the next
    // line reach the root's versions.
    registry->CmObject::addDependent(&a);
    static_cast<CmObject*>(registry)->deferChanged(1);
    registry->flushDeferred(registry);
    EXPECT_TRUE(log.empty());
    registry->CmObject::removeDependent(&a);
}

// What exit does to the static registry, then what objects still do; ends
// the process with 0 when they only called didChange.
void useObjectsAfterTheRegistryIsGone()
{
    Log log;
    Subject s(log, "s");
    DependencyListener a(log, "a");
    s.addDependent(&a);
    // Calling the destructor by hand puts the process in the state it has late in exit, when other
    // static objects may still send changes. From here on instance returns null, and the four
    // calls that follow must manage without a registry.
    FDependencies::instance()->~FDependencies();
    const bool gone = FDependencies::instance() == nullptr;
    s.addDependent(&a);
    s.changed(1);
    s.deferChanged(2);
    s.removeDependent(&a);
    const bool onlyDidChange = log == Log{"s.didChange 1", "s.didChange 2"};
    // _Exit ends the process without running static destructors, so the registry already destroyed
    // above is not destroyed a second time.
    std::_Exit(gone && onlyDidChange ? 0 : 1);
}

TEST(FDependencies, AfterTheRegistryIsGoneObjectsOnlyCallDidChange)
{
    // The threadsafe style starts the test program afresh for the child process instead of only
    // forking it. The registry is destroyed in that child, so the remaining tests keep theirs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(useObjectsAfterTheRegistryIsGone(), ::testing::ExitedWithCode(0), "");
}

//------------------------------------------------------------------------------
// Threads: the lock is never held while a dependent runs.
//------------------------------------------------------------------------------

// Runs `work` on another thread and waits for it; false when it did not finish
// in time, which means it is blocked on a lock this thread holds.
bool finishesOnAnotherThread(std::function<void()> work)
{
    // A future taken from a packaged_task does not wait in its destructor, unlike one from
    // std::async. With the latter, a blocked worker would hang the test instead of letting it
    // report false. The future must be taken before the task is moved into the thread.
    std::packaged_task<void()> task(std::move(work));
    auto done = task.get_future();
    std::thread worker(std::move(task));
    bool finished = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Destroying a thread that is still joinable terminates the program, so a worker that did not
    // finish is detached and not joined.
    if (finished)
        worker.join();
    else
        worker.detach();
    return finished;
}

TEST_F(Dependencies, DependentMayCallInFromAnotherThread)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&t, &b);
    bool finished = false;
    a.onUpdate = [&](CmObject*, int32)
    {
        // The worker goes through adding, telling, queueing, flushing and removing while the
        // delivery of s waits in this hook. If the registry held its lock during the call, the
        // first of these would block until the time limit and finished would stay false. The
        // worker uses a log of its own, so the shared one is not touched from two threads.
        finished = finishesOnAnotherThread(
            [&]
            {
                Log other;
                Subject u(other, "u");
                DependencyListener d(other, "d");
                registry.addDependent(&u, &d);
                registry.changed(&u, 1);
                registry.deferChanged(&u, 2);
                registry.flushDeferred(&u);
                registry.removeDependent(&u, &d);
                // This pair was never registered; the call is made because it concerns s, the
                // object whose delivery is under way on the first thread.
                registry.removeDependent(&s, &c);
            });
    };
    registry.changed(&s, 1);
    EXPECT_TRUE(finished);
}

TEST_F(Dependencies, DependentMayCallInFromAnotherThreadDuringAFlush)
{
    registry.addDependent(&s, &a);
    registry.deferChanged(&s, 1);
    bool finished = false;
    // The worker writes to the shared log, but this thread is waiting for it at that time, so the
    // writes do not overlap. The line for s.didChange comes last because it follows the dependents
    // of s.
    a.onUpdate = [&](CmObject*, int32)
    { finished = finishesOnAnotherThread([&] { registry.deferChanged(&t, 1); }); };
    registry.flushDeferred();
    EXPECT_TRUE(finished);
    // t has no dependents: told at once on the other thread.
    EXPECT_EQ(log, (Log{"a <- s 1", "t.didChange 1", "s.didChange 1"}));
}

TEST_F(Dependencies, RemovalFromAnotherThreadDuringDeliveryIsHonoured)
{
    registry.addDependent(&s, &a);
    registry.addDependent(&s, &b);
    bool finished = false;
    // A delivery must be visible to removals from other threads too: b is taken out of the
    // delivery running on the first thread and is not called when it resumes.
    a.onUpdate = [&](CmObject*, int32)
    { finished = finishesOnAnotherThread([&] { registry.removeDependent(&s, &b); }); };
    registry.changed(&s, 1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(log, (Log{"a <- s 1"}));
}

// A thread-safe dependent for the stress test.
class Counter : public CmObject
{
public:
    // The count is atomic because each counter listens to the subjects of two threads, and a
    // general flush may tell a notice that another thread queued.
    void update(CmObject*, int32) override { heard.fetch_add(1); }
    std::atomic<int> heard{0};
};

class Quiet : public CmObject
{
public:
    void didChange(int32) override { changes.fetch_add(1); }
    std::atomic<int> changes{0};
};

TEST(FDependencies, ThreadsRegisterChangeAndDeferConcurrently)
{
    FDependencies registry;
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    Quiet subjects[kThreads];
    Counter counters[kThreads];
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                Quiet& mine = subjects[i];
                // The threads form a ring: with four of them, thread 3 also uses counter 0, since
                // (3 + 1) % 4 is 0. Every counter is therefore added and removed by two threads at
                // once.
                Counter& other = counters[(i + 1) % kThreads];
                for (int r = 0; r < kRounds; ++r)
                {
                    registry.addDependent(&mine, &counters[i]);
                    registry.addDependent(&mine, &other);
                    // Both counters hear this change and one hears the next, after other is
                    // removed, which makes three calls in each round. For 4 threads and 300 rounds
                    // that is at least 3600.
                    registry.changed(&mine, 1);
                    registry.deferChanged(&mine, r % 3);
                    registry.removeDependent(&mine, &other);
                    registry.changed(&mine, 1);
                    // This takes the notices of every thread, so a notice may be told by a thread
                    // that did not queue it. The total is for that reason checked as a lower bound
                    // and not as an exact number.
                    registry.flushDeferred(nullptr);
                    registry.removeDependent(&mine, nullptr);
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    registry.flushDeferred();
    int heard = 0;
    for (auto& counter : counters)
        heard += counter.heard.load();
    // Each round tells three pairs at once; deferred notices add to that.
    EXPECT_GE(heard, kThreads * kRounds * 3);
}

//------------------------------------------------------------------------------
// FPlugDependencies
//------------------------------------------------------------------------------

// An interface-only object with a plain reference count and two faces, so its
// identity differs from one of the pointers callers hold.
class IFace : public FUnknown
{
protected:
    // A protected destructor that is not virtual stops callers from deleting through the interface
    // pointer; lifetime is left to addRef and release.
    ~IFace() = default;
};

class IOtherFace : public FUnknown
{
protected:
    ~IOtherFace() = default;
};

class Widget : public IFace, public IOtherFace
{
public:
    // The object contains two FUnknown bases at different addresses. A query for FUnknown returns
    // the one inside IFace whichever face was asked, so it serves as one key for the object. As
    // with other interface queries, a successful answer adds a reference that the caller must give
    // back.
    tresult queryInterface(const TUID queried, void** obj) override
    {
        if (iidEqual(queried, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IFace*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++refs; }
    // The count is only kept, never acted on: the object does not delete itself at zero, so it can
    // be a plain member and the tests can read refs directly.
    uint32 release() override { return --refs; }
    FUnknown* identity() { return static_cast<IFace*>(this); }
    FUnknown* otherFace() { return static_cast<IOtherFace*>(this); }
    uint32 refs = 1;
};

// Answers no interface at all: it has no key.
class Stranger : public FUnknown
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }
};

class Watcher : public IDependent
{
public:
    Watcher(Log& log, std::string name) : log(log), name(std::move(name)) {}
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void update(FUnknown* sender, int32 code) override
    {
        // The pointer is kept as received, so a test can check which face of the object was passed
        // on.
        senders.push_back(sender);
        log.push_back(name + " <- " + std::to_string(code));
    }
    Log& log;
    std::string name;
    std::vector<FUnknown*> senders;
};

class PlugDependencies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plug = FPlugDependencies::instance();
        ASSERT_NE(plug, nullptr);
        handler = plug;
    }
    // Runs before the fixture's members are destroyed, so references still held by the queue are
    // given back while the widget exists. Each test then starts with a new instance.
    void TearDown() override { EXPECT_TRUE(FPlugDependencies::destroy()); }

    FPlugDependencies* plug = nullptr;
    IUpdateHandler* handler = nullptr;
    Log log;
    Widget widget;
    Watcher w1{log, "w1"};
    Watcher w2{log, "w2"};
};

TEST_F(PlugDependencies, InstanceIsMadeOnceAndDestroyed)
{
    EXPECT_EQ(FPlugDependencies::instance(), plug);
    EXPECT_EQ(FPlugDependencies::existingInstance(), plug);
    EXPECT_TRUE(FPlugDependencies::destroy());
    EXPECT_EQ(FPlugDependencies::existingInstance(), nullptr);
    // TearDown destroys the instance once more, so a new one is made for it.
    plug = FPlugDependencies::instance();
    EXPECT_NE(plug, nullptr);
}

TEST_F(PlugDependencies, AnswersItsInterfacesWithoutCounting)
{
    void* obj = nullptr;
    EXPECT_EQ(handler->queryInterface(IUpdateHandler::iid, &obj), kResultOk);
    EXPECT_EQ(obj, handler);
    EXPECT_EQ(handler->queryInterface(FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(obj, handler);
    // Set to something other than null first, so that the null below proves the failed query wrote
    // to it.
    obj = &obj;
    EXPECT_EQ(handler->queryInterface(IDependent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // Both calls return 1 whatever came before: the instance is not counted and lives until
    // destroy is called.
    EXPECT_EQ(handler->addRef(), 1u);
    EXPECT_EQ(handler->release(), 1u);

    const unsigned char handlerId[16] = {0xF5, 0x24, 0x6D, 0x56, 0x86, 0x54, 0x4D, 0x60,
                                         0xB0, 0x26, 0xAF, 0xB5, 0x7B, 0x69, 0x7B, 0x37};
    const unsigned char dependentId[16] = {0xF5, 0x2B, 0x7A, 0xAE, 0xDE, 0x72, 0x41, 0x6D,
                                           0x8A, 0xF1, 0x8A, 0xCE, 0x9D, 0xD7, 0xBD, 0x5E};
    EXPECT_TRUE(iidEqual(IUpdateHandler::iid, handlerId));
    EXPECT_TRUE(iidEqual(IDependent::iid, dependentId));
}

TEST_F(PlugDependencies, ObjectWithoutKeyIsRefused)
{
    // Without an answer to the key query the object cannot be looked up, so each of the four calls
    // refuses it. A null object or a null dependent gets the same result.
    Stranger stranger;
    EXPECT_EQ(handler->addDependent(&stranger, &w1), kResultFalse);
    EXPECT_EQ(handler->removeDependent(&stranger, &w1), kResultFalse);
    EXPECT_EQ(handler->changed(&stranger, 1), kResultFalse);
    EXPECT_EQ(handler->deferChanged(&stranger, 1), kResultFalse);
    EXPECT_EQ(handler->addDependent(nullptr, &w1), kResultFalse);
    EXPECT_EQ(handler->addDependent(widget.identity(), nullptr), kResultFalse);
    EXPECT_TRUE(log.empty());
}

TEST_F(PlugDependencies, ChangesReachDependentsUnderTheObjectsIdentity)
{
    // Registered through one face, changed through the other.
    ASSERT_EQ(handler->addDependent(widget.otherFace(), &w1), kResultOk);
    ASSERT_EQ(handler->addDependent(widget.identity(), &w2), kResultOk);
    EXPECT_EQ(widget.refs, 1u); // the key query's reference was given back
    EXPECT_EQ(handler->changed(widget.identity(), 3), kResultOk);
    EXPECT_EQ(log, (Log{"w1 <- 3", "w2 <- 3"}));
    ASSERT_EQ(w1.senders.size(), 1u);
    // w1 was registered through the other face, yet it receives the identity pointer, so a
    // dependent can compare senders without querying them.
    EXPECT_EQ(w1.senders[0], widget.identity());
    EXPECT_EQ(widget.refs, 1u);

    EXPECT_EQ(handler->removeDependent(widget.otherFace(), &w1), kResultOk);
    EXPECT_EQ(handler->removeDependent(widget.identity(), &w2), kResultOk);
}

TEST_F(PlugDependencies, DeferredChangesHoldAReferenceUntilDelivered)
{
    // Nobody listens: nothing queued.
    EXPECT_EQ(handler->deferChanged(widget.identity(), 1), kResultOk);
    EXPECT_EQ(widget.refs, 1u);

    handler->addDependent(widget.identity(), &w1);
    EXPECT_EQ(handler->deferChanged(widget.identity(), 1), kResultOk);
    EXPECT_EQ(handler->deferChanged(widget.identity(), 1), kResultOk);
    EXPECT_EQ(handler->deferChanged(widget.identity(), 2), kResultOk);
    // One reference is the widget's own, and each queued notice holds one more: codes 1 and 2 make
    // 3. The repeated code 1 was not queued and took none. The flush gives both back.
    EXPECT_EQ(widget.refs, 3u);
    EXPECT_TRUE(log.empty());

    plug->flushDeferred();
    EXPECT_EQ(log, (Log{"w1 <- 1", "w1 <- 2"}));
    EXPECT_EQ(widget.refs, 1u);
    handler->removeDependent(widget.identity(), &w1);
}

TEST_F(PlugDependencies, RemoveTakesOnePairAndTheLastDropsTheQueue)
{
    handler->addDependent(widget.identity(), &w1);
    handler->addDependent(widget.identity(), &w1);
    handler->deferChanged(widget.identity(), 1);
    EXPECT_EQ(widget.refs, 2u);

    // Unlike the framework registry, which takes out both copies of a repeated pair, this one
    // removes a single copy for each call. The widget still has a listener, so the queued notice
    // and its reference stay.
    EXPECT_EQ(handler->removeDependent(widget.identity(), &w1), kResultOk);
    EXPECT_EQ(widget.refs, 2u); // one pair is left: still queued
    handler->changed(widget.identity(), 5);
    EXPECT_EQ(log, (Log{"w1 <- 5"}));

    EXPECT_EQ(handler->removeDependent(widget.identity(), &w1), kResultOk);
    // With the last pair gone the queue entry is dropped, and its reference is given back at once
    // and not at the next flush.
    EXPECT_EQ(widget.refs, 1u);
    log.clear();
    plug->flushDeferred();
    EXPECT_TRUE(log.empty());
}

TEST_F(PlugDependencies, DestroyGivesBackQueuedReferences)
{
    handler->addDependent(widget.identity(), &w1);
    handler->deferChanged(widget.identity(), 1);
    EXPECT_EQ(widget.refs, 2u);
    EXPECT_TRUE(FPlugDependencies::destroy());
    EXPECT_EQ(widget.refs, 1u);
    plug = FPlugDependencies::instance();
}

// A framework object seen through another interface.
class IProbeFace : public FUnknown
{
protected:
    ~IProbeFace() = default;
};

class FaceSubject : public Subject, public IProbeFace
{
public:
    using Subject::Subject;
    // These three functions come in through both bases, so they are overridden once and sent to
    // Subject. Either face then answers the same key and changes the same count.
    tresult queryInterface(const TUID queried, void** obj) override
    {
        return Subject::queryInterface(queried, obj);
    }
    uint32 addRef() override { return Subject::addRef(); }
    uint32 release() override { return Subject::release(); }
    IProbeFace* face() { return this; }
};

TEST_F(PlugDependencies, FrameworkObjectsReachBothRegistries)
{
    FDependencies* registry = FDependencies::instance();
    FaceSubject s(log, "s");
    DependencyListener a(log, "a");

    // Registered through another face: the key is the framework object.
    ASSERT_EQ(handler->addDependent(s.face(), &w1), kResultOk);

    // Only an interface dependent listens: changed finds it.
    EXPECT_TRUE(registry->changed(&s, 1));
    EXPECT_EQ(log, (Log{"w1 <- 1"}));
    ASSERT_EQ(w1.senders.size(), 1u);
    // FUnknown is reached along two paths here, so a direct cast would be ambiguous; going through
    // CmObject picks the one used as the key.
    EXPECT_EQ(w1.senders[0], static_cast<FUnknown*>(static_cast<CmObject*>(&s)));

    // ...and a deferred change is queued instead of told at once.
    log.clear();
    // The framework registry has no dependent of its own for s, but an interface dependent counts
    // as a listener when it decides whether to queue.
    registry->deferChanged(&s, 2);
    EXPECT_TRUE(log.empty());
    registry->flushDeferred(&s);
    EXPECT_EQ(log, (Log{"w1 <- 2", "s.didChange 2"}));

    // A change told through the handler is the object's own change.
    s.addDependent(&a);
    log.clear();
    // The handler recognises the framework object behind the face and hands the change to it, so
    // didChange is called as well. Framework dependents are told first, interface dependents next
    // and the object last.
    EXPECT_EQ(handler->changed(s.face(), 3), kResultOk);
    EXPECT_EQ(log, (Log{"a <- s 3", "w1 <- 3", "s.didChange 3"}));

    // A deferred one goes to the framework registry's queue.
    log.clear();
    EXPECT_EQ(handler->deferChanged(s.face(), 4), kResultOk);
    EXPECT_TRUE(log.empty());
    registry->flushDeferred();
    EXPECT_EQ(log, (Log{"a <- s 4", "w1 <- 4", "s.didChange 4"}));

    // Both pairs are taken out again, since the global registry lives on after s and a.
    s.removeDependent(&a);
    handler->removeDependent(s.face(), &w1);
}

TEST_F(PlugDependencies, GlobalFlushAlsoFlushesInterfaceQueue)
{
    handler->addDependent(widget.identity(), &w1);
    handler->deferChanged(widget.identity(), 6);
    // A flush that names no object, called on the framework registry, also empties the interface
    // queue, so one call serves both. The queued reference is given back as usual.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(log, (Log{"w1 <- 6"}));
    EXPECT_EQ(widget.refs, 1u);
    handler->removeDependent(widget.identity(), &w1);
}

TEST_F(PlugDependencies, DependentMayCallInFromAnotherThread)
{
    handler->addDependent(widget.identity(), &w1);
    bool finished = false;
    struct Calling : Watcher
    {
        using Watcher::Watcher;
        std::function<void()> action;
        void update(FUnknown* sender, int32 code) override
        {
            // Logs as a plain watcher would and then runs the action, which must be set before the
            // first change because it is called without a check.
            Watcher::update(sender, code);
            action();
        }
    } calling(log, "calling");
    calling.action = [&]
    {
        finished = finishesOnAnotherThread(
            [&]
            {
                handler->addDependent(widget.identity(), &w2);
                // Other dependents are registered, so code 9 is queued with a reference to the
                // widget and outlasts the removal of w2. No flush follows in this test; the
                // removal of the last pair at its end drops the notice.
                handler->deferChanged(widget.identity(), 9);
                handler->removeDependent(widget.identity(), &w2);
            });
    };
    handler->addDependent(widget.identity(), &calling);
    handler->changed(widget.identity(), 1);
    EXPECT_TRUE(finished);
    handler->removeDependent(widget.identity(), &calling);
    handler->removeDependent(widget.identity(), &w1);
}

} // namespace
