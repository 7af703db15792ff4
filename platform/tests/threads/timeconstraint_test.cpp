#include "platform/threads/timeconstraint.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <thread>

namespace
{

struct ConstraintOutcome
{
    bool granted = false;
    int policy = -1;
    int priority = -1;
};

// Asks for the constraint on a thread of its own, so the test's thread keeps
// its scheduling.
ConstraintOutcome constrainedThread(std::int64_t period, std::int64_t computation, std::int64_t constraint,
                                    bool releaseAfter = false)
{
    ConstraintOutcome outcome;
    std::thread worker([&] {
        outcome.granted = Platform::applyTimeConstraint(period, computation, constraint);
        if (releaseAfter)
        {
            EXPECT_TRUE(Platform::releaseTimeConstraint());
        }
        sched_param parameters{};
        pthread_getschedparam(pthread_self(), &outcome.policy, &parameters);
        outcome.priority = parameters.sched_priority;
    });
    worker.join();
    return outcome;
}

} // namespace

TEST(TimeConstraint, GrantedAsFifoOrLeftAloneQuietly)
{
    const ConstraintOutcome audio = constrainedThread(2000000, 1000000, 2000000);
    if (audio.granted)
    {
        EXPECT_EQ(audio.policy, SCHED_FIFO);
        EXPECT_GT(audio.priority, constrainedThread(20000000, 1000000, 20000000).priority)
            << "shorter periods run above longer ones";
    }
    else
        EXPECT_EQ(audio.policy, SCHED_OTHER) << "a denied request leaves normal scheduling";

    // Values that describe no periodic work are refused without a change.
    const struct
    {
        std::int64_t period, computation, constraint;
    } refused[] = {{0, 1, 1}, {1000, 0, 1000}, {1000, 500, 0}, {1000, 800, 500}, {-5, 1, 1}};
    for (const auto& values : refused)
    {
        const ConstraintOutcome outcome = constrainedThread(values.period, values.computation, values.constraint);
        EXPECT_FALSE(outcome.granted) << values.period << " " << values.computation << " " << values.constraint;
        EXPECT_EQ(outcome.policy, SCHED_OTHER);
    }
}

// A real-time thread on its way out runs at normal priority again, from a
// FIFO constraint or from a round-robin level alike.
TEST(TimeConstraint, ReleasedBackToNormalScheduling)
{
    const ConstraintOutcome released = constrainedThread(2000000, 1000000, 2000000, true);
    EXPECT_EQ(released.policy, SCHED_OTHER);
    EXPECT_EQ(released.priority, 0);

    int policy = -1;
    std::thread worker([&] {
        sched_param parameters{};
        parameters.sched_priority = sched_get_priority_min(SCHED_RR);
        pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);
        EXPECT_TRUE(Platform::releaseTimeConstraint());
        pthread_getschedparam(pthread_self(), &policy, &parameters);
    });
    worker.join();
    EXPECT_EQ(policy, SCHED_OTHER);
}

// A helper runs as the thread whose work it shares: what one thread reads of
// its own scheduling, another applies to itself; a policy the system refuses
// leaves the thread as it was.
TEST(TimeConstraint, APolicyReadOnOneThreadIsAppliedOnAnother)
{
    Platform::SchedulingPolicy read;
    std::thread reader(
        [&]
        {
            sched_param parameters{};
            pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
            read = Platform::currentSchedulingPolicy();
        });
    reader.join();
    EXPECT_EQ(read.policy, SCHED_BATCH);
    EXPECT_EQ(read.priority, 0);

    Platform::SchedulingPolicy applied{-1, -1};
    bool refused = true;
    Platform::SchedulingPolicy afterRefusal{-1, -1};
    std::thread helper(
        [&]
        {
            EXPECT_TRUE(Platform::applySchedulingPolicy(read));
            applied = Platform::currentSchedulingPolicy();
            refused = !Platform::applySchedulingPolicy({SCHED_OTHER, 5});
            afterRefusal = Platform::currentSchedulingPolicy();
        });
    helper.join();
    EXPECT_EQ(applied, read);
    EXPECT_TRUE(refused) << "normal scheduling has no priority but 0";
    EXPECT_EQ(afterRefusal, read);
}
