/*
 * Checks the table that ties executors to a view and an event: what it accepts, the order in which
 * it runs them and when it lets them go. Executors and the replaced handler write into one
 * journal, so comparing its lines proves order and absence as well as the calls themselves. The
 * table is static and shared by all tests, so each test destroys its views, which empties their
 * entries, and the fixture puts the previous handler back.
 */
#include "gui/controls/uieventcollection.h"

#include "gui/views/uview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Points at the running test's lines. Executors write here even from their destructor, so they
// must be gone before TearDown clears it.
std::vector<std::string>* journal = nullptr;

// Writes what it is asked to do into the journal, and that it went.
class JournalExecutor : public UIEventExecutor
{
public:
    explicit JournalExecutor(std::string name) : name(std::move(name)) {}
    ~JournalExecutor() override { journal->push_back(name + " gone"); }
    void execute(UView*, int32 event) override { journal->push_back(name + " " + std::to_string(event)); }
    void stopExecution(bool atOnce) override
    {
        journal->push_back(name + (atOnce ? " stop now" : " stop later"));
    }

    std::string name;
};

// Redirects the journal and the handler for one test; setHandler returns the handler it replaces,
// which is kept for TearDown.
class EventCollectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        journal = &lines;
        previous = UIEventCollection::setHandler([](UView*, int32 event)
                                                 { journal->push_back("handler " + std::to_string(event)); });
    }
    void TearDown() override
    {
        UIEventCollection::setHandler(previous);
        journal = nullptr;
    }
    // Registers a new executor and lets the table hold the only reference.
    void add(UView* view, int32 event, const char* name)
    {
        auto* executor = new JournalExecutor(name);
        EXPECT_TRUE(UIEventCollection::addExecutor(view, event, executor));
        // With the creator's reference given up, a "gone" line marks the moment the table drops
        // the executor.
        executor->release();
    }

    std::vector<std::string> lines;
    UIEventCollection::Handler previous = nullptr;
};

TEST_F(EventCollectionTest, ExecutorsOfTheViewsEventRunInOrderBeforeTheHandler)
{
    auto* view = new UView(Veltraxon::Rect(0, 0, 10, 10), nullptr);
    auto* other = new UView(Veltraxon::Rect(0, 0, 10, 10), nullptr);
    add(view, 4, "first");
    add(view, 5, "off");
    add(view, 4, "second");
    add(other, 4, "other");
    // Counts across events but for this view alone: two for event 4 and one for event 5.
    EXPECT_EQ(UIEventCollection::countExecutors(view), 3);

    UIEventCollection::fireEvent(view, 4);
    EXPECT_EQ(lines, (std::vector<std::string>{"first 4", "second 4", "handler 4"}));
    lines.clear();
    UIEventCollection::fireEvent(view, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"handler 0"}) << "an event without executors";

    lines.clear();
    UIEventCollection::stopExecutors(view, false);
    // Stopping is not tied to an event: the executors of 4 and 5 are told in the order of
    // registration.
    EXPECT_EQ(lines, (std::vector<std::string>{"first stop later", "off stop later", "second stop later"}));

    lines.clear();
    view->releaseRef();
    EXPECT_EQ(lines, (std::vector<std::string>{"first gone", "off gone", "second gone"}))
        << "a destroyed view lets its executors go";
    EXPECT_EQ(UIEventCollection::countExecutors(view), 0);
    // The other view has an executor for the same event, which must survive the clearing.
    EXPECT_NE(UIEventCollection::findExecutor(other, 4), nullptr);
    lines.clear();
    other->releaseRef();
    EXPECT_EQ(lines, std::vector<std::string>{"other gone"});
}

TEST_F(EventCollectionTest, RegistrationRefusesWhatNoEventCanReach)
{
    auto* view = new UView(Veltraxon::Rect(0, 0, 10, 10), nullptr);
    auto* executor = new JournalExecutor("refused");
    EXPECT_FALSE(UIEventCollection::addExecutor(nullptr, 0, executor));
    EXPECT_FALSE(UIEventCollection::addExecutor(view, -1, executor));
    // The count itself is one past the last valid event number.
    EXPECT_FALSE(UIEventCollection::addExecutor(view, UIEventCollection::kEventCount, executor));
    EXPECT_FALSE(UIEventCollection::addExecutor(view, 0, nullptr));
    // A count of 1 is the test's own reference, so none of the refused calls took one.
    EXPECT_EQ(executor->getRefCount(), 1) << "nothing kept";
    EXPECT_EQ(UIEventCollection::findExecutor(view, 0), nullptr);
    executor->release();
    view->releaseRef();
    EXPECT_EQ(lines, std::vector<std::string>{"refused gone"});
}

// An executor that destroys its view while the event runs.
class ClosingExecutor : public UIEventExecutor
{
public:
    // Drops the last reference to the view, so the table loses the view's entries while fireEvent
    // is still at work on them.
    void execute(UView* view, int32) override { view->releaseRef(); }
};

TEST_F(EventCollectionTest, AnExecutorMayDestroyItsViewWhileTheEventRuns)
{
    auto* view = new UView(Veltraxon::Rect(0, 0, 10, 10), nullptr);
    auto* closing = new ClosingExecutor;
    UIEventCollection::addExecutor(view, 2, closing);
    closing->release();
    // Registered second, so it is still due when the view goes. Had it run, the journal would hold
    // "after 2" before "after gone".
    add(view, 2, "after");
    UIEventCollection::fireEvent(view, 2);
    // Once the view is gone, neither the executor still due nor the handler
    // hears of it.
    EXPECT_EQ(lines, std::vector<std::string>{"after gone"});
}

} // namespace
