// The process timer on one thread: free running, locking to a reference,
// losing and retaking the lock, the sync clock, changes posted from other
// threads, listeners and the load meter.

#include "audio/engine/qebprocesstimer.h"
#include "audio/sync/itimecodeinterpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr double kEdevRate = 48000.0;
constexpr int32 kEdevFrames = 64;

// A timer of its own per test, released at the end.
class ProcessTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        timer = new QebProcessTimer;
        timer->setSampleRate(kEdevRate);
    }
    void TearDown() override { timer->release(); }

    // One block at the driver position `driver`, host time following it.
    void block(int64 driver, int32 frames = kEdevFrames)
    {
        timer->update(hostAt(driver), driver, frames);
    }
    static int64 hostAt(int64 driver) { return kHostStart + static_cast<int64>(driver / kEdevRate * 1e9); }

    static constexpr int64 kHostStart = 5'000'000'000;
    QebProcessTimer* timer = nullptr;
};

class EdevSyncClock : public Veltraxon::ISyncClock
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool getPosition(int64 sampleTime, int64& position) QUIVRA_NONBLOCKING override
    {
        askedAt = sampleTime;
        if (!offer) return false;
        offer = false;
        position = offered;
        return true;
    }
    bool isReserved() QUIVRA_NONBLOCKING override { return resync; }
    int32 getReserved() QUIVRA_NONBLOCKING override { return holding ? 1 : 0; }

    bool offer = false;
    int64 offered = 0;
    int64 askedAt = -1;
    bool resync = false;
    bool holding = false;
};

class EdevTimerListener : public CmObject, public IProcessTimerListener
{
public:
    CmObject* clone() const override { return nullptr; }
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void timerUpdated(int64 hostTimeNs, int64 position, bool running) QUIVRA_NONBLOCKING override
    {
        ++calls;
        lastHost = hostTimeNs;
        lastPosition = position;
        lastRunning = running;
    }
    int32 calls = 0;
    int64 lastHost = 0;
    int64 lastPosition = 0;
    bool lastRunning = false;
};

TEST_F(ProcessTimerTest, FreeRunsByTheBlockSizeFromZeroBeforeAnyReference)
{
    EXPECT_EQ(timer->getPosition(), 0);
    for (int64 i = 0; i < 5; ++i)
    {
        block(i * kEdevFrames);
        EXPECT_EQ(timer->getPosition(), (i + 1) * kEdevFrames);
    }
    EXPECT_FALSE(timer->isRunning());
    EXPECT_FALSE(timer->isAnchored());
    EXPECT_FALSE(timer->isLockLost());
    // Not anchored, the engine counts from the anchor.
    EXPECT_EQ(timer->getEnginePosition(), 0);
    // A jump of the driver does not matter while nothing is locked.
    block(10'000);
    EXPECT_EQ(timer->getPosition(), 6 * kEdevFrames);
    EXPECT_FALSE(timer->isLockLost());
}

TEST_F(ProcessTimerTest, LocksAtTheNextBlockFromTheReference)
{
    block(0);
    const double anchorHost = 5.0005;
    const double anchorSeconds = 2.0;
    timer->setReference(anchorHost, anchorSeconds);
    EXPECT_TRUE(timer->isAnchored());
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(timer->getAnchorPosition(), 96000);

    const int64 driver = 4800; // host 5.1 s
    block(driver);
    const int64 elapsed = static_cast<int64>((hostAt(driver) - 5'000'500'000) * (kEdevRate / 1e9));
    EXPECT_EQ(elapsed, 4776);
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(timer->getPosition(), 96000 + elapsed);
    EXPECT_EQ(timer->getEnginePosition(), 96000 + elapsed);

    // Locked, the position follows the driver block by block.
    block(driver + kEdevFrames);
    EXPECT_EQ(timer->getPosition(), 96000 + elapsed + kEdevFrames);
    EXPECT_FALSE(timer->isLockLost());

    // Host time and position map onto each other through the lock.
    const double host = 5.2;
    const double position = timer->getPositionAtHostTime(host);
    EXPECT_NEAR(position, anchorSeconds + (host - anchorHost), 2.0 / kEdevRate);
    EXPECT_NEAR(timer->getHostTimeAtPosition(position), host, 2.0 / kEdevRate);
    // The transport's names for the same mapping.
    EXPECT_DOUBLE_EQ(timer->toTransportTime(host), position);
    EXPECT_DOUBLE_EQ(timer->toClockTime(position), timer->getHostTimeAtPosition(position));

    // A new reference while locked: readers map through it at once, and the
    // next block locks from it without reporting a lost lock.
    timer->setReference(5.3, 10.0);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_NEAR(timer->getPositionAtHostTime(5.4), 10.1, 2.0 / kEdevRate);
    block(driver + 2 * kEdevFrames);
    EXPECT_TRUE(timer->isRunning());
    EXPECT_FALSE(timer->isLockLost());
    EXPECT_NEAR(timer->getPositionAtHostTime(5.4), 10.1, 2.0 / kEdevRate);
}

TEST_F(ProcessTimerTest, HostTimeAndPositionMapBothWaysInEveryState)
{
    struct Case
    {
        const char* name;
        bool reference;
        bool lockBlock;
    } const cases[] = {{"free running", false, false}, {"anchored", true, false}, {"running", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QebProcessTimer* own = new QebProcessTimer;
        own->setSampleRate(kEdevRate);
        own->update(hostAt(0), 0, kEdevFrames);
        if (c.reference) own->setReference(5.01, 1.0);
        if (c.lockBlock) own->update(hostAt(kEdevFrames), kEdevFrames, kEdevFrames);
        EXPECT_EQ(own->isAnchored(), c.reference);
        EXPECT_EQ(own->isRunning(), c.lockBlock);
        for (double host : {5.0, 5.25, 7.5})
        {
            const double position = own->getPositionAtHostTime(host);
            EXPECT_NEAR(own->getHostTimeAtPosition(position), host, 2.0 / kEdevRate) << host;
        }
        // One second later is one second further on.
        EXPECT_NEAR(own->getPositionAtHostTime(6.5) - own->getPositionAtHostTime(5.5), 1.0, 1.0 / kEdevRate);
        own->release();
    }
}

TEST_F(ProcessTimerTest, ADriverJumpDropsTheLockAndRelocksFromTheReferenceInTheSameBlock)
{
    block(0);
    timer->setReference(5.0, 1.0);
    block(kEdevFrames);
    ASSERT_TRUE(timer->isRunning());
    const int64 locked = timer->getPosition();

    struct Case
    {
        const char* name;
        int64 driverStep;
    } const cases[] = {{"skipped samples", 2 * kEdevFrames}, {"repeated block", 0}, {"backwards", -kEdevFrames}};
    int64 driver = kEdevFrames;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        driver += c.driverStep;
        block(driver);
        EXPECT_TRUE(timer->takeLockLost());
        EXPECT_FALSE(timer->isLockLost());
        // Still anchored: the same update takes the lock again from the reference.
        EXPECT_TRUE(timer->isRunning());
        const int64 elapsed = static_cast<int64>((hostAt(driver) - 5'000'000'000) * (kEdevRate / 1e9));
        EXPECT_EQ(timer->getPosition(), 48000 + elapsed);
        block(driver + kEdevFrames);
        driver += kEdevFrames;
        EXPECT_FALSE(timer->isLockLost());
    }
    EXPECT_NE(locked, timer->getPosition());
}

TEST_F(ProcessTimerTest, TheSyncClockAnchorsTheLockAndCanAskForANewOne)
{
    EdevSyncClock clock;
    timer->setSyncClock(&clock);
    EXPECT_FALSE(timer->isHolding());
    clock.holding = true;
    EXPECT_TRUE(timer->isHolding());
    clock.holding = false;

    block(0);
    timer->setReference(5.0, 1.0);
    clock.offer = true;
    clock.offered = 777'000;
    block(kEdevFrames);
    EXPECT_EQ(clock.askedAt, kEdevFrames);
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(timer->getPosition(), 777'000);
    EXPECT_EQ(timer->getAnchorPosition(), 777'000);
    block(2 * kEdevFrames);
    EXPECT_EQ(timer->getPosition(), 777'000 + kEdevFrames);

    // A resync request drops the lock though the driver kept time; without an
    // offered position the lock is taken from the reference.
    clock.resync = true;
    block(3 * kEdevFrames);
    EXPECT_TRUE(timer->takeLockLost());
    clock.resync = false;
    const int64 elapsed = static_cast<int64>((hostAt(3 * kEdevFrames) - 5'000'000'000) * (kEdevRate / 1e9));
    EXPECT_EQ(timer->getPosition(), 777'000 + elapsed);

    timer->setSyncClock(nullptr);
    EXPECT_FALSE(timer->isHolding());
}

TEST_F(ProcessTimerTest, ChangesPostedBetweenBlocksAllTakeEffectInOrder)
{
    block(0);
    timer->setReference(5.0, 1.0);
    block(kEdevFrames);
    ASSERT_TRUE(timer->isRunning());

    // Readers see a change at once; the driver applies it at its next block.
    timer->reset();
    EXPECT_FALSE(timer->isRunning());
    EXPECT_FALSE(timer->isAnchored());
    const int64 before = timer->getPosition();
    block(2 * kEdevFrames);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(timer->getPosition(), before + kEdevFrames);

    // Several changes before one block: the later ones win field by field.
    timer->setPosition(1000);
    timer->setAnchorPosition(5000);
    EXPECT_EQ(timer->getPosition(), 1000);
    EXPECT_EQ(timer->getAnchorPosition(), 5000);
    EXPECT_EQ(timer->getEnginePosition(), 5000);
    timer->setReference(5.5, 3.0);
    timer->setPosition(2000);
    EXPECT_TRUE(timer->isAnchored());
    EXPECT_EQ(timer->getAnchorPosition(), 144000);
    block(3 * kEdevFrames);
    EXPECT_TRUE(timer->isRunning());
    // The reference of the last change locks, not the anchor position before it.
    const int64 elapsed = static_cast<int64>((hostAt(3 * kEdevFrames) - 5'500'000'000) * (kEdevRate / 1e9));
    EXPECT_EQ(timer->getPosition(), 144000 + elapsed);

    // A change after the block is not mixed with the one taken before.
    timer->setPosition(10);
    block(4 * kEdevFrames);
    EXPECT_EQ(timer->getPosition(), 10 + kEdevFrames);
    block(5 * kEdevFrames);
    EXPECT_EQ(timer->getPosition(), 10 + 2 * kEdevFrames);

    // setAnchorPosition drops a lock too.
    timer->setAnchorPosition(300);
    block(6 * kEdevFrames);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_FALSE(timer->isAnchored());
    EXPECT_EQ(timer->getEnginePosition(), 300);
    // The metronome's names set and read the same position.
    timer->setSamplePosition(4242);
    EXPECT_EQ(timer->getSamplePosition(), 4242);
}

TEST_F(ProcessTimerTest, ListenersTakeTenSlotsAndHearEveryBlock)
{
    EdevTimerListener* all[QebProcessTimer::kListenerSlots + 1];
    for (auto*& listener : all) listener = new EdevTimerListener;
    for (int32 i = 0; i < QebProcessTimer::kListenerSlots; ++i) EXPECT_EQ(timer->addListener(all[i]), i);
    EXPECT_EQ(timer->addListener(all[QebProcessTimer::kListenerSlots]), -1);
    EXPECT_EQ(timer->addListener(nullptr), -1);

    block(0);
    for (auto* listener : all)
        EXPECT_EQ(listener->calls, listener == all[QebProcessTimer::kListenerSlots] ? 0 : 1);
    EXPECT_EQ(all[0]->lastHost, hostAt(0));
    EXPECT_FALSE(all[0]->lastRunning);
    // Not running, a listener hears the anchor position.
    EXPECT_EQ(all[0]->lastPosition, 0);
    timer->setReference(5.0, 1.0);
    block(kEdevFrames);
    EXPECT_TRUE(all[0]->lastRunning);
    EXPECT_EQ(all[0]->lastPosition, timer->getPosition());

    // A freed slot is taken again; an absent listener is not found.
    EXPECT_EQ(timer->removeListener(all[3]), 3);
    EXPECT_EQ(timer->removeListener(all[3]), -1);
    EXPECT_EQ(timer->addListener(all[QebProcessTimer::kListenerSlots]), 3);
    block(2 * kEdevFrames);
    EXPECT_EQ(all[3]->calls, 2);
    EXPECT_EQ(all[QebProcessTimer::kListenerSlots]->calls, 1);

    // The timer held a reference of its own while the listener was in a slot.
    EXPECT_EQ(all[3]->getRefCount(), 1);
    EXPECT_EQ(all[0]->getRefCount(), 2);
    for (auto* listener : all) listener->release();
}

TEST_F(ProcessTimerTest, TheLoadIsSetEveryEighthBlockAndClamped)
{
    struct Case
    {
        const char* name;
        int64 elapsedNs;
        int32 frames;
        double rate;
        double load;
    } const cases[] = {
        {"half", 666'666, 64, 48000.0, 666'666.0 / 1'333'333.0},
        {"idle", 0, 64, 48000.0, 0.0},
        {"overloaded", 5'000'000, 64, 48000.0, 1.1},
        {"clock went back", -1'000'000, 64, 48000.0, 0.0},
        {"one second blocks", 250'000'000, 48000, 48000.0, 0.25},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QebProcessTimer* own = new QebProcessTimer;
        for (int32 i = 0; i < QebProcessTimer::kLoadBlocks - 1; ++i) own->countBlock(c.elapsedNs, c.frames, c.rate);
        EXPECT_EQ(own->getLoad(), 0.0);
        own->countBlock(c.elapsedNs, c.frames, c.rate);
        EXPECT_NEAR(own->getLoad(), c.load, 1e-9);
        own->release();
    }

    // Integer division of the sum: 8 x 1 ns over 8 blocks is 1 ns per block.
    timer->countBlock(7, 64, 48000.0);
    for (int32 i = 0; i < 7; ++i) timer->countBlock(0, 64, 48000.0);
    EXPECT_EQ(timer->getLoad(), 0.0);

    // Without a block duration nothing is measured and the count goes on: the
    // next block with a duration divides the time of all of them by 8.
    QebProcessTimer* own = new QebProcessTimer;
    for (int32 i = 0; i < 12; ++i) own->countBlock(1'000'000, 0, 48000.0);
    EXPECT_EQ(own->getLoad(), 0.0);
    own->countBlock(0, 64, 0.0);
    EXPECT_EQ(own->getLoad(), 0.0);
    own->countBlock(0, 48000, 48000.0);
    EXPECT_NEAR(own->getLoad(), 12'000'000.0 / 8.0 / 1e9, 1e-12);
    own->release();

    // The measured bracket counts too.
    for (int32 i = 0; i < QebProcessTimer::kLoadBlocks; ++i)
    {
        timer->beginBlock();
        timer->endBlock(64, 48000.0);
    }
    EXPECT_GE(timer->getLoad(), 0.0);
    EXPECT_LE(timer->getLoad(), QebProcessTimer::kMaxLoad);
}

TEST(ProcessTimerInstanceTest, OneTimerAnsweringTheReferenceClockInterface)
{
    QebProcessTimer& timer = QebProcessTimer::instance();
    EXPECT_EQ(&timer, &QebProcessTimer::instance());
    void* clock = nullptr;
    ASSERT_EQ(timer.queryInterface(Veltraxon::IRefClock::iid, &clock), Veltraxon::kResultOk);
    EXPECT_EQ(clock, static_cast<Veltraxon::IRefClock*>(&timer));
    static_cast<Veltraxon::IRefClock*>(clock)->release();
    EXPECT_TRUE(timer.isA("QebProcessTimer"));
    EXPECT_GT(QebProcessTimer::hostTimeNanos(), 0);
}

// The shut-down terminator gives up the reference the process-wide pointer
// holds, so the timer asked for afterwards is a new one with every listener
// slot free. The program's root keeps the timer it was made with, so this runs
// in a child process of its own.
bool terminateGivesTheTimerUp()
{
    bool ok = true;
    auto check = [&ok](bool condition, const char* what) {
        if (!condition) std::fprintf(stderr, "failed: %s\n", what);
        ok = ok && condition;
    };
    EdevTimerListener* listeners[QebProcessTimer::kListenerSlots];
    for (auto*& listener : listeners) listener = new EdevTimerListener;
    QebProcessTimer& before = QebProcessTimer::instance();
    before.addRef();
    const int32 held = before.getRefCount();
    for (auto* listener : listeners) before.addListener(listener);
    check(before.addListener(listeners[0]) == -1, "the old timer's slots are full");

    check(QebProcessTimer::terminate(), "terminate answers true");
    check(before.getRefCount() == held - 1, "the pointer's reference is given back");
    check(QebProcessTimer::terminate(), "terminate without a timer answers true");
    check(before.getRefCount() == held - 1, "a second terminate releases nothing");

    QebProcessTimer& after = QebProcessTimer::instance();
    check(&after != &before, "a new timer is made");
    for (int32 i = 0; i < QebProcessTimer::kListenerSlots; ++i)
        check(after.addListener(listeners[i]) == i, "the new timer's slots are free");
    return ok;
}

TEST(ProcessTimerInstanceDeathTest, TerminateReleasesTheTimerAndAnswersTrueEvenWithoutOne)
{
    EXPECT_EXIT(std::_Exit(terminateGivesTheTimerUp() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
