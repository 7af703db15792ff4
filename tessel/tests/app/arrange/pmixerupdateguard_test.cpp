// The mixer update guard: the IO updates it holds back and gives back, and
// the engine suspended for its life and resumed once afterwards.

#include "app/arrange/pmixerupdateguard.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"

#include <gtest/gtest.h>

namespace
{

// Checks that a guard suppresses the mixer's IO updates and suspends the engine while it lives.
// When it goes, the updates return to the state it found, but the engine's resume is only queued
// and takes effect at flushPendingResumes. The mixer and the process root are process-wide
// instances, so the fixture puts its own mixer in place, borrows or creates a root, and undoes
// both afterwards. Tests compare counts with values read at their start and flush before they end,
// so no suspension leaks into the next one.
class MixerUpdateGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        before = QEBMixerDevice::getInstance();
        // A root is made only when there is none. ownRoot stays null otherwise, which tells
        // TearDown to leave a borrowed root in place.
        if (!QebProcessRoot::instance())
        {
            ownRoot = new QebProcessRoot(u"guard test");
            QebProcessRoot::setInstance(ownRoot);
        }
        root = QebProcessRoot::instance();
        mixer = new QEBMixerDevice;
        // As a started mixer: its IO updates run.
        mixer->setIOUpdateSuppressed(false);
        QEBMixerDevice::setInstance(mixer);
    }
    void TearDown() override
    {
        QEBMixerDevice::setInstance(before);
        mixer->releaseRef();
        if (ownRoot)
        {
            QebProcessRoot::setInstance(nullptr);
            ownRoot->releaseRef();
        }
    }

    QEBMixerDevice* before = nullptr;
    QEBMixerDevice* mixer = nullptr;
    QebProcessRoot* root = nullptr;
    QebProcessRoot* ownRoot = nullptr;
};

TEST_F(MixerUpdateGuardTest, HoldsUpdatesAndTheEngineForItsLifeAndResumesOnceLater)
{
    const int32 suspended = root->getSuspendCount();
    const int32 pending = root->getPendingResumes();
    {
        PMixerUpdateGuard guard;
        EXPECT_TRUE(mixer->isIOUpdateSuppressed());
        EXPECT_EQ(root->getSuspendCount(), suspended + 1);
    }
    EXPECT_FALSE(mixer->isIOUpdateSuppressed());
    // Starting from 0 suspensions, the count is 1 inside the scope, still 1 after it with one
    // resume pending, and 0 after the flush.
    EXPECT_EQ(root->getSuspendCount(), suspended + 1);
    EXPECT_EQ(root->getPendingResumes(), pending + 1);
    root->flushPendingResumes();
    EXPECT_EQ(root->getSuspendCount(), suspended);
}

TEST_F(MixerUpdateGuardTest, AGuardInsideAnotherOrMadeWhileHeldLeavesUpdatesHeld)
{
    const int32 suspended = root->getSuspendCount();
    {
        PMixerUpdateGuard outer;
        {
            PMixerUpdateGuard inner;
        }
        // The inner guard found the updates already held, so its end must not free them under the
        // outer one.
        EXPECT_TRUE(mixer->isIOUpdateSuppressed());
    }
    EXPECT_FALSE(mixer->isIOUpdateSuppressed());

    mixer->setIOUpdateSuppressed(true);
    {
        PMixerUpdateGuard guard;
    }
    EXPECT_TRUE(mixer->isIOUpdateSuppressed());
    // One flush has to settle the resumes left by all three guards of this test.
    root->flushPendingResumes();
    EXPECT_EQ(root->getSuspendCount(), suspended);
}

TEST_F(MixerUpdateGuardTest, AnUpdateAskedForWhileHeldRunsOnceWhenTheGuardGoes)
{
    const int32 updates = mixer->getIOUpdateCount();
    {
        PMixerUpdateGuard guard;
        mixer->markIOUpdateNeeded();
        // Two requests under one guard collapse into a single update: the count stays put here and
        // rises by one, not two, after the scope.
        mixer->updateIO(false);
        mixer->updateIO(false);
        EXPECT_EQ(mixer->getIOUpdateCount(), updates) << "held";
    }
    EXPECT_EQ(mixer->getIOUpdateCount(), updates + 1);
    EXPECT_FALSE(mixer->isIOUpdateNeeded());
    // Nothing asked for: nothing runs.
    {
        PMixerUpdateGuard guard;
    }
    EXPECT_EQ(mixer->getIOUpdateCount(), updates + 1);
    root->flushPendingResumes();
}

// Without a mixer the guard still holds the engine and gives it back.
TEST_F(MixerUpdateGuardTest, WithoutAMixerOnlyTheEngineIsHeld)
{
    QEBMixerDevice::setInstance(nullptr);
    const int32 suspended = root->getSuspendCount();
    {
        PMixerUpdateGuard guard;
        EXPECT_EQ(root->getSuspendCount(), suspended + 1);
    }
    root->flushPendingResumes();
    EXPECT_EQ(root->getSuspendCount(), suspended);
    // The guard found no instance, so the fixture's mixer, still alive but not installed, keeps
    // the state SetUp gave it.
    EXPECT_FALSE(mixer->isIOUpdateSuppressed());
}

} // namespace
