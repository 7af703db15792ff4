/*
 * Checks when a selection list tells its dependents and its owner about a change. The fixture
 * attaches one listener in each role, and both write into one log, so a test can compare what was
 * heard and in which order. Most tests make a change and then call delivered(), which forces the
 * queued notices out and empties the log for the next check. Looking at the log before that call
 * separates notices told at once from deferred ones.
 */
#include "gui/editing/gselection.h"

#include "base/notify/fdependencies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SelectionTests
{

// Hears the selection's changes, as a dependent or as its owner, into one
// log shared by both, so the order shows.
class Listener : public CmObject
{
public:
    Listener(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void update(CmObject*, int32 code) override { log.push_back(name + " " + std::to_string(code)); }

    std::vector<std::string>& log;
    std::string name;
};

class SelectionTest : public testing::Test
{
protected:
    SelectionTest() : dependent(log, "dependent"), owner(log, "owner"), selection(new GSelectionList(&owner))
    {
        selection->addDependent(&dependent);
    }
    // Runs before the members are destroyed, so both listeners and the log are still alive while
    // the list is released. The dependent is detached first because the pointer may not be used
    // after releaseRef().
    ~SelectionTest() override
    {
        selection->removeDependent(&dependent);
        selection->releaseRef();
    }
    // What the idle pass delivers of the selection's deferred notices.
    std::vector<std::string> delivered()
    {
        FDependencies::instance()->flushDeferred(selection);
        std::vector<std::string> heard;
        // Leaves the log empty, so each call returns just what was heard since the previous one.
        heard.swap(log);
        return heard;
    }

    std::vector<std::string> log;
    Listener dependent;
    Listener owner;
    CmObject a;
    CmObject b;
    GSelectionList* selection;
};

using Heard = std::vector<std::string>;

TEST_F(SelectionTest, AddingAnObjectTwiceKeepsOneEntryAndAnnouncesOnlyTheFirst)
{
    EXPECT_TRUE(selection->add(&a));
    EXPECT_TRUE(log.empty()) << "deferred, not told at once";
    EXPECT_EQ(delivered(), (Heard{"dependent 1", "owner 1"})) << "the owner after the dependents";
    EXPECT_FALSE(selection->add(&a));
    EXPECT_EQ(selection->count(), 1);
    EXPECT_TRUE(delivered().empty());
}

TEST_F(SelectionTest, RemovingAnAbsentObjectAnswersFalseButStillAnnounces)
{
    selection->add(&a);
    // Drains the notice of the add; otherwise the check after the failed remove could pass on that
    // one.
    delivered();
    EXPECT_FALSE(selection->remove(&b));
    EXPECT_EQ(selection->count(), 1);
    EXPECT_EQ(delivered(), (Heard{"dependent 1", "owner 1"}));
    EXPECT_TRUE(selection->remove(&a));
    EXPECT_EQ(selection->count(), 0);
    EXPECT_EQ(delivered(), (Heard{"dependent 1", "owner 1"}));
}

TEST_F(SelectionTest, RemoveAllOnAnEmptySelectionAnnouncesDeferred)
{
    selection->removeAll();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(delivered(), (Heard{"dependent 1", "owner 1"}));
}

TEST_F(SelectionTest, WithNotificationsOffChangesAreSilentAndSwitchingOnAnnouncesOnceAtOnce)
{
    selection->setNotify(false);
    selection->add(&a);
    selection->add(&b);
    selection->remove(&a);
    selection->removeAll();
    selection->add(&b);
    EXPECT_TRUE(delivered().empty());
    selection->setNotify(true);
    EXPECT_EQ(log, (Heard{"dependent 1", "owner 1"})) << "at once, before any idle pass";
    log.clear();
    // Shows that the notice told by setNotify(true) was not queued as well, and that the five
    // silent changes left nothing behind.
    EXPECT_TRUE(delivered().empty());
    selection->setNotify(true);
    EXPECT_TRUE(log.empty()) << "on while on";
    EXPECT_TRUE(selection->contains(&b));
}

TEST_F(SelectionTest, ContainsIsIdentityAndRemovingByIndexIsRefused)
{
    // Equal objects that are not the selected one do not count.
    struct AlwaysEqual : CmObject
    {
        // Says yes to everything, so a search that asked the twin for equality would find it.
        bool isEqual(const CmObject*) const override { return true; }
    } twin;
    selection->add(&a);
    selection->add(&b);
    EXPECT_FALSE(selection->contains(&twin));
    EXPECT_FALSE(selection->removeAt(0));
    EXPECT_EQ(selection->count(), 2);
    EXPECT_EQ(selection->at(0), &a) << "the order of selection";
    EXPECT_EQ(selection->at(1), &b);
    EXPECT_EQ(selection->getSelectionKind(), 1);
}

TEST_F(SelectionTest, RemovingAtAnIteratorTakesItsObjectAndAnnounces)
{
    selection->add(&a);
    selection->add(&b);
    delivered();
    CmIterator* each = selection->newSelectionIterator();
    // The iterator starts on the first object, so one step takes it from a to b, and b is what
    // removeAt() takes out.
    each->next();
    EXPECT_TRUE(selection->removeAt(each));
    delete each;
    EXPECT_FALSE(selection->contains(&b));
    EXPECT_EQ(selection->count(), 1);
    EXPECT_EQ(delivered(), (Heard{"dependent 1", "owner 1"}));
}

TEST_F(SelectionTest, ACopyHoldsTheSameObjectsOwnerAndNotificationState)
{
    selection->add(&a);
    selection->add(&b);
    // A fresh list notifies, as the other tests rely on, so the copy is taken with notifications
    // off: a flag that was not copied would show up as on.
    selection->setNotify(false);
    auto* copy = static_cast<GSelectionList*>(selection->clone());
    EXPECT_EQ(copy->count(), 2);
    EXPECT_EQ(copy->at(0), &a);
    EXPECT_EQ(copy->at(1), &b);
    EXPECT_EQ(copy->getOwner(), &owner);
    EXPECT_FALSE(copy->isNotifying());
    EXPECT_EQ(copy->ownership, 0);
    copy->remove(&a);
    EXPECT_TRUE(selection->contains(&a)) << "lists of their own";
    copy->releaseRef();
}

TEST_F(SelectionTest, ASelectionThatGoesWithANoticeQueuedIsNotToldLater)
{
    auto* other = new GSelectionList(&owner);
    other->addDependent(&dependent);
    other->add(&a);
    // Only the dependent is detached. The owner is still set when the list goes, so a surviving
    // notice would reach it and appear in the log.
    other->removeDependent(&dependent);
    other->releaseRef();
    // Without an argument the flush is not tied to one list, which matters here because the
    // pointer can no longer be passed.
    FDependencies::instance()->flushDeferred();
    EXPECT_TRUE(log.empty());
}

} // namespace SelectionTests
