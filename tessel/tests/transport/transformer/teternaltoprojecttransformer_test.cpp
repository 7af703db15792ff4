/*
 * Checks the global transformer, which turns running time into project time through a replaceable
 * inner transformer, and the track loop mapper, which folds the resulting slices into a track's
 * own loop. A logging engine with a fixed shift stands in as the inner transformer, so both the
 * mapping and the order of forwarded calls can be seen. The global transformer is one shared
 * instance: what a test installs has to be removed again, or the next test would start with it.
 * One fixture adds a transport, which re-bases when an engine is installed.
 */
#include "transport/transformer/teternaltoprojecttransformer.h"

#include "transport/transformer/ttrackloopmapper.h"
#include "transportfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Veltraxon;
using namespace TransportTesting;

namespace
{

// A play-order engine as the global transformer sees it: it maps by a fixed
// shift and logs what it is told.
class TPlayOrderEngine : public CmObject, public IEternalTransformer
{
    CM_DECLARE_CLASS_IDENTITY(TPlayOrderEngine, CmObject)

    CmObject* clone() const override { return nullptr; }
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, IEternalTransformer::iid))
        {
            // The caller gets a reference of its own and has to release it. Interfaces not
            // answered here go on to the base class.
            addRef();
            *obj = static_cast<IEternalTransformer*>(this);
            return kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both bases declare the counting methods. These overrides lead them to the one count in
    // CmObject, so a reference taken through the interface shows up in getRefCount.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult reset(bool force) override
    {
        log.push_back(force ? "reset forced" : "reset");
        return kResultOk;
    }
    int32 getChangeCount() override { return changes; }
    bool getSlices(double from, double to, const TTimeDomain&, TProjectSlices& slices) override
    {
        // The offset is running minus project time, hence the negative shift: running 1 becomes
        // project 101 with offset -100.
        slices.add(TProjectSlice(from + shift, to + shift, -shift));
        return true;
    }
    double toProjectTime(double time, const TTimeDomain&) override { return time + shift; }
    tresult locateTo(TTime&) override { return note("locateTo"); }
    tresult boundaryReached() override { return note("boundary"); }
    double getStartTime(const TTimeDomain&) override { return 2.0; }
    double getEndTime(const TTimeDomain&) override { return 9.0; }
    tresult cursorMoved(TTime&) override { return note("cursorMoved"); }
    tresult fromProjectTime(TTime&) override { return note("fromProjectTime"); }
    bool advance() override
    {
        note("advance");
        return true;
    }

    // Lets the forwarded calls log their name and answer with success in one expression.
    tresult note(const char* event)
    {
        log.push_back(event);
        return kResultOk;
    }

    double shift = 100.0;
    int32 changes = 7;
    std::vector<std::string> log;
};

// A track loop with a switch.
class Loop : public ITrackLoop
{
public:
    Loop(double start, double end) : start(start), end(end) {}
    bool isActive() override { return active; }
    double getLoopStart(TTime* out) override { return read(start, out); }
    double getLoopEnd(TTime* out) override { return read(end, out); }

    double start;
    double end;
    bool active = true;

private:
    // Without `out` the answer is in seconds. With it, the time is converted into the domain `out`
    // already has, and the returned number is in that unit: 0.5 s gives 2 at 4 samples a second.
    static double read(double seconds, TTime* out)
    {
        if (!out) return seconds;
        out->setTime(TTime(TTimeDomain::secondsDomain, seconds));
        return out->value;
    }
};

// Leaves the global transformer as it found it: empty, offset 0.
struct CleanTransformer
{
    CleanTransformer() { reset(); }
    ~CleanTransformer() { reset(); }
    static void reset()
    {
        TEternalToProjectTransformer& global = TEternalToProjectTransformer::instance();
        // The default has to go first. Removing the active transformer puts the default in its
        // place, so the other order would leave the old default installed.
        global.setDefault(nullptr);
        global.setActive(nullptr);
        global.rebase(false); // without a transport the offset becomes 0
    }
};

} // namespace

TEST(TEternalToProjectTransformer, WithoutAnInnerTransformer)
{
    // The values below hold only without a transport, since re-basing then sets the offset to 0.
    ASSERT_EQ(TGTransport::getGlobal(), nullptr);
    CleanTransformer clean;
    TEternalToProjectTransformer& global = TEternalToProjectTransformer::instance();
    // With nothing installed, the start of 0 and the end of -1 describe an empty range, the change
    // count is -1, and time passes through unchanged.
    EXPECT_EQ(global.getStartTime(TTimeDomain::secondsDomain), 0.0);
    EXPECT_EQ(global.getEndTime(TTimeDomain::secondsDomain), -1.0);
    EXPECT_FALSE(global.advance());
    EXPECT_EQ(global.getChangeCount(), -1);
    EXPECT_EQ(global.toProjectTime(3.0, TTimeDomain::secondsDomain), 3.0);
    TProjectSlices slices(0, 10);
    ASSERT_TRUE(global.getSlices(3.0, 3.5, TTimeDomain::secondsDomain, slices));
    ASSERT_EQ(slices.count(), 1);
    EXPECT_EQ(*slices.at(0), TProjectSlice(3.0, 3.5, 0.0));
}

TEST(TEternalToProjectTransformer, IntervalsShorterThanTheToleranceHaveNoSlices)
{
    CleanTransformer clean;
    TEternalToProjectTransformer& global = TEternalToProjectTransformer::instance();
    // The limit depends on the domain. In seconds it lies between 4 and 6 microseconds, while half
    // a sample at 44100 Hz, about 11 microseconds, is still too short and a whole sample is
    // enough. Backward intervals are refused as well.
    const TTimeDomain samples(TTimeDomain::kSamples, 44100.0);
    const struct
    {
        double from, to;
        const TTimeDomain* domain;
        bool valid;
    } cases[] = {
        {1.0, 1.0 + 4e-6, &TTimeDomain::secondsDomain, false},
        {1.0, 1.0 + 6e-6, &TTimeDomain::secondsDomain, true},
        {1.0, 0.5, &TTimeDomain::secondsDomain, false},
        {100.0, 100.5, &samples, false},
        {100.0, 101.0, &samples, true},
    };
    for (const auto& test : cases)
    {
        EXPECT_EQ(TEternalToProjectTransformer::isValidInterval(test.from, test.to, *test.domain), test.valid)
            << test.from << " " << test.to;
        TProjectSlices slices(0, 10);
        // getSlices applies the same check: it returns false and adds nothing for an interval that
        // isn't valid.
        EXPECT_EQ(global.getSlices(test.from, test.to, *test.domain, slices), test.valid);
        EXPECT_EQ(slices.count(), test.valid ? 1 : 0);
    }
}

TEST(TEternalToProjectTransformer, AnInstalledEngineMapsAndHearsTheForwarders)
{
    CleanTransformer clean;
    TEternalToProjectTransformer& global = TEternalToProjectTransformer::instance();
    auto* engine = new TPlayOrderEngine;
    global.setActive(engine);
    // Installing an engine resets it with force, so it doesn't keep a base from earlier use.
    EXPECT_EQ(engine->log, std::vector<std::string>{"reset forced"});
    EXPECT_EQ(global.toProjectTime(1.0, TTimeDomain::secondsDomain), 101.0);
    int32 last = 0;
    // hasChanged writes the current count, 7, into `last`. The second call therefore finds no
    // difference, and each caller can follow changes with a variable of its own.
    EXPECT_TRUE(global.hasChanged(last));
    EXPECT_EQ(last, 7);
    EXPECT_FALSE(global.hasChanged(last));

    TTime time(TTimeDomain::secondsDomain, 1.0);
    // Each of these calls reaches the engine once and in this order. The range queries return the
    // engine's values but leave no entry in its log, and rebase(false) arrives as a reset without
    // force.
    global.locateTo(time);
    global.boundaryReached();
    global.cursorMoved(time);
    EXPECT_TRUE(global.advance());
    EXPECT_EQ(global.getStartTime(TTimeDomain::secondsDomain), 2.0);
    EXPECT_EQ(global.getEndTime(TTimeDomain::secondsDomain), 9.0);
    global.rebase(false);
    EXPECT_EQ(engine->log, (std::vector<std::string>{"reset forced", "locateTo", "boundary", "cursorMoved",
                                                     "advance", "reset"}));

    // Removing it without a default leaves none.
    global.setActive(nullptr);
    // Removing the engine released the reference taken on installing it, leaving the creator's.
    EXPECT_EQ(engine->getRefCount(), 1);
    engine->releaseRef();
    EXPECT_EQ(global.getChangeCount(), -1);
}

TEST(TEternalToProjectTransformer, RemovingTheActiveOneRestoresTheDefault)
{
    CleanTransformer clean;
    TEternalToProjectTransformer& global = TEternalToProjectTransformer::instance();
    auto* fallback = new TPlayOrderEngine;
    // A shift different from the engine's 100 tells which of the two is mapping.
    fallback->shift = 1.0;
    auto* engine = new TPlayOrderEngine;
    global.setDefault(fallback);
    global.setActive(engine);
    EXPECT_EQ(global.toProjectTime(0.0, TTimeDomain::secondsDomain), 100.0);
    // Removing the active engine brings back the default, so time 0 now maps to 1 instead of 100.
    global.setActive(nullptr);
    EXPECT_EQ(global.toProjectTime(0.0, TTimeDomain::secondsDomain), 1.0);
    // Default first, then the active one; otherwise the fallback would be installed again and its
    // count would stay above 1.
    global.setDefault(nullptr);
    global.setActive(nullptr);
    EXPECT_EQ(fallback->getRefCount(), 1);
    EXPECT_EQ(engine->getRefCount(), 1);
    fallback->releaseRef();
    engine->releaseRef();
}

class TransformerWithTransport : public ManualTransportTest
{
};

TEST_F(TransformerWithTransport, TheTransportRebasesWhenAnEngineIsInstalled)
{
    TEternalToProjectTransformer& global = TEternalToProjectTransformer::instance();
    EXPECT_TRUE(transport->computeCycleActive() == false);
    EXPECT_FALSE(transport->isPlayOrderActive());
    auto* engine = new TPlayOrderEngine;
    global.setActive(engine);
    // Installed with force; the transport re-bases on the announcement.
    EXPECT_EQ(engine->log, (std::vector<std::string>{"reset forced", "reset"}));
    EXPECT_TRUE(transport->isPlayOrderActive());
    EXPECT_EQ(transport->runningToProjectTime(1.0), 101.0);
    // Stopping the clock also takes the engine out: play order is no longer active, and only the
    // creator's reference is left.
    transport->stopClock();
    EXPECT_FALSE(transport->isPlayOrderActive());
    EXPECT_EQ(engine->getRefCount(), 1);
    engine->releaseRef();
}

TEST(TTrackLoopMapper, FoldsSlicesIntoTheLoopFromRunningTimeZero)
{
    // With nothing installed and offset 0, project time equals running time, so the numbers given
    // to the mapper can be read as running times.
    CleanTransformer clean;
    Loop loop(2.0, 6.0);
    const TTimeDomain& seconds = TTimeDomain::secondsDomain;
    TTrackLoopMapper mapper(&loop, &seconds);

    // Running 9 lies one loop length and 3 s past 0: loop time 2 + 1.
    EXPECT_EQ(mapper.toLoopTime(9.0), 3.0);
    TProjectSlices slices(0, 10);
    // The loop is 4 s long. Running 7 is 3 s into the second pass, project 5 with offset 2; the
    // pass ends at running 8, where project 2 follows with offset 8 - 2 = 6.
    ASSERT_TRUE(mapper.getSlices(7.0, 9.0, slices));
    ASSERT_EQ(slices.count(), 2);
    EXPECT_EQ(*slices.at(0), (
                                 []
                                 {
                                     // The constructor sets only start, end and offset, so the
                                     // range end and the flag are filled in on a local slice
                                     // before the comparison.
                                     TProjectSlice slice(5.0, 6.0, 2.0);
                                     slice.rangeEnd = 6.0;
                                     slice.flags = TProjectSlice::kEndsLoop;
                                     return slice;
                                 }()));
    EXPECT_EQ(*slices.at(1), (
                                 []
                                 {
                                     TProjectSlice slice(2.0, 3.0, 6.0);
                                     slice.rangeEnd = 6.0;
                                     slice.flags = TProjectSlice::kStartsLoop;
                                     return slice;
                                 }()));

    // Switched off, the mapper returns times unchanged but refuses to give slices, in contrast to
    // an empty loop, which yields unfolded slices and true.
    loop.active = false;
    EXPECT_EQ(mapper.toLoopTime(9.0), 9.0);
    slices.removeAll();
    EXPECT_FALSE(mapper.getSlices(7.0, 9.0, slices));
}

TEST(TTrackLoopMapper, CountsChangesAndPassesEmptyLoopsThrough)
{
    CleanTransformer clean;
    Loop loop(2.0, 6.0);
    const TTimeDomain& seconds = TTimeDomain::secondsDomain;
    TTrackLoopMapper mapper(&loop, &seconds);
    // The count starts at 0 with the loop as it was at construction. The mapper isn't told of
    // changes: it compares the loop when asked, so the moved end counts once and asking again adds
    // nothing.
    EXPECT_EQ(mapper.getChangeCount(), 0);
    loop.end = 8.0;
    EXPECT_EQ(mapper.getChangeCount(), 1);
    EXPECT_EQ(mapper.getChangeCount(), 1);

    loop.end = loop.start; // empty: the project slices as they are
    TProjectSlices slices(0, 10);
    ASSERT_TRUE(mapper.getSlices(7.0, 9.0, slices));
    ASSERT_EQ(slices.count(), 1);
    EXPECT_EQ(*slices.at(0), TProjectSlice(7.0, 9.0, 0.0));
}

TEST(TTrackLoopMapper, FoldsInTheSamplesDomain)
{
    CleanTransformer clean;
    // In samples the loop has the same numbers as the 2 to 6 s loop above, so 7 to 9 splits in the
    // same way, at 6. The loop's times have to be read in the mapper's domain for that; taken as
    // seconds, the loop would be 0.5 to 1.5.
    Loop loop(0.5, 1.5); // samples 2 to 6 at 4 samples a second
    const TTimeDomain samples(TTimeDomain::kSamples, 4.0);
    TTrackLoopMapper mapper(&loop, &samples);
    TProjectSlices slices(0, 10);
    ASSERT_TRUE(mapper.getSlices(7.0, 9.0, slices));
    ASSERT_EQ(slices.count(), 2);
    EXPECT_EQ(slices.at(0)->projectStart, 5.0);
    EXPECT_EQ(slices.at(0)->projectEnd, 6.0);
    EXPECT_EQ(slices.at(1)->projectStart, 2.0);
    EXPECT_EQ(slices.at(1)->projectEnd, 3.0);
    EXPECT_EQ(slices.at(1)->flags, TProjectSlice::kStartsLoop);
}
