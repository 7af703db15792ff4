// The warp context and its simple scales: the chain's order both ways, the
// stretch factor counted in seconds, the display scale in absolute time, the
// domain conversions relative to the start, and when scales are attached.

#include "audio/warp/pdisplaywarpscale.h"
#include "audio/warp/twarpscale.h"
#include "transport/time/itempotrack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// 120 BPM for the first two seconds (1920 ticks), then 60 BPM: a domain whose
// relation to seconds changes along the way, so relative and absolute
// conversions differ.
class JumpTempoTrack : public Veltraxon::ITempoTrack
{
public:
    static constexpr double kJumpSeconds = 2.0;
    static constexpr double kJumpTicks = 1920.0;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid) || Veltraxon::iidEqual(iid, ITempoTrack::iid))
        {
            addRef();
            *obj = static_cast<ITempoTrack*>(this);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // Lives on the test's stack.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }

    float getTempo(double ppq) override { return ppq < kJumpTicks ? 120.0f : 60.0f; }
    float getTempoAtTime(double seconds) override { return seconds < kJumpSeconds ? 120.0f : 60.0f; }
    double secondsToPpq(double seconds) override
    {
        return seconds < kJumpSeconds ? seconds * 960.0 : kJumpTicks + (seconds - kJumpSeconds) * 480.0;
    }
    double ppqToSeconds(double ppq) override
    {
        return ppq < kJumpTicks ? ppq / 960.0 : kJumpSeconds + (ppq - kJumpTicks) / 480.0;
    }
    void setRehearsalTempo(float) override {}
    float getRehearsalTempo() override { return 120.0f; }
    void setRehearsalMode(bool) override {}
    bool isRehearsalMode() override { return false; }
    bool isChangePending() override { return false; }
};

TTime secondsAt(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// Adds a constant, and writes down every attach into a shared log.
class OffsetScale : public TWarpScale
{
public:
    OffsetScale(double offset, std::vector<std::string>* log, const char* name)
        : offset(offset), log(log), name(name)
    {
    }
    double warp(double value, const TWarpContext*) const override { return value + offset; }
    double unwarp(double value, const TWarpContext*) const override { return value - offset; }
    void attach(TWarpContext*) override
    {
        if (log) log->push_back(name);
    }

    double offset;
    std::vector<std::string>* log;
    std::string name;
};

} // namespace

TEST(TWarpContext, AnEmptyContextMapsEveryValueToItself)
{
    TWarpContext context;
    EXPECT_EQ(context.warp(3.0), 3.0);
    EXPECT_EQ(context.unwarp(3.0), 3.0);
    TWarpContext withNull(nullptr);
    EXPECT_EQ(withNull.countScales(), 0);
    EXPECT_EQ(withNull.warp(-7.25), -7.25);
}

TEST(TWarpContext, WarpRunsTheChainInOrderAndUnwarpUndoesItFromTheLast)
{
    // Factor then offset: 2v + 1; the other way round it would be 2(v + 1).
    auto* factor = new PWarpFactor(2.0);
    auto* offset = new OffsetScale(1.0, nullptr, "offset");
    TWarpContext context(factor);
    context.addScale(offset);
    EXPECT_DOUBLE_EQ(context.warp(1.0), 3.0);
    EXPECT_DOUBLE_EQ(context.unwarp(3.0), 1.0);
    for (double v : {-4.0, 0.0, 0.3, 17.5})
        EXPECT_DOUBLE_EQ(context.unwarp(context.warp(v)), v) << v;
    factor->releaseRef();
    offset->releaseRef();
}

TEST(PWarpFactor, StretchesTheSecondsAValueStandsFor)
{
    JumpTempoTrack tempo;
    const TTimeDomain musical(&tempo, nullptr);
    struct Case
    {
        const char* what;
        bool musicalContext;
        double start;
        double factor;
        double value;
        double warped;
    };
    const Case cases[] = {
        {"seconds", false, 0.0, 2.0, 1.5, 3.0},
        {"seconds from a start: a factor is relative anyway", false, 5.0, 2.0, 1.5, 3.0},
        // 1920 ticks are 2 s; 4 s are 1920 ticks and two seconds at 60 BPM.
        {"ticks: stretched past the tempo change", true, 0.0, 2.0, 1920.0, 2880.0},
        // From 1 s (960 ticks): 960 ticks later is 2 s, 1 s after the start;
        // stretched, 2 s after it is 3 s, 2400 ticks, 1440 after the start.
        {"ticks from a start", true, 1.0, 2.0, 960.0, 1440.0},
        {"factor 0 is the identity", true, 1.0, 0.0, 960.0, 960.0},
        {"factor 0 is the identity in seconds", false, 0.0, 0.0, 3.0, 3.0},
    };
    for (const Case& c : cases)
    {
        auto* factor = new PWarpFactor(c.factor);
        TWarpContext context(factor);
        if (c.musicalContext) context.setDomain(musical);
        context.setStart(secondsAt(c.start));
        EXPECT_NEAR(context.warp(c.value), c.warped, 1e-9) << c.what;
        EXPECT_NEAR(context.unwarp(c.warped), c.value, 1e-9) << c.what;
        factor->releaseRef();
    }
}

TEST(PDisplayWarpScale, MapsContextTimeToDisplayUnitsInAbsoluteTime)
{
    JumpTempoTrack tempo;
    const TTimeDomain musical(&tempo, nullptr);

    // In the context's own domain: only the units per display unit count.
    {
        auto* display = new PDisplayWarpScale(TTimeDomain::secondsDomain, 0.01);
        TWarpContext context(display);
        EXPECT_NEAR(context.warp(1.0), 100.0, 1e-9);
        EXPECT_NEAR(context.unwarp(100.0), 1.0, 1e-12);
        display->releaseRef();
    }

    // Seconds shown in ticks, ten ticks a pixel: one second from 0 is 960
    // ticks; from 1.5 s (1440 ticks) it ends at 2.5 s (2160 ticks).
    auto* display = new PDisplayWarpScale(musical, 10.0);
    TWarpContext context(display);
    EXPECT_NEAR(context.warp(1.0), 96.0, 1e-9);
    context.setStart(secondsAt(1.5));
    EXPECT_DOUBLE_EQ(display->getOriginInContext(), 1.5);
    EXPECT_NEAR(display->getOriginInDisplay(), 1440.0, 1e-9);
    EXPECT_NEAR(context.warp(1.0), 72.0, 1e-9);
    EXPECT_NEAR(context.unwarp(72.0), 1.0, 1e-12);

    // A change of the context's domain attaches it again: ticks to ticks.
    context.setDomain(musical);
    EXPECT_NEAR(display->getOriginInContext(), 1440.0, 1e-9);
    EXPECT_NEAR(context.warp(720.0), 72.0, 1e-9);
    display->releaseRef();

    // A zero step passes values through in both directions.
    auto* flat = new PDisplayWarpScale(musical, 0.0);
    TWarpContext unchanged(flat);
    unchanged.setStart(secondsAt(1.5));
    EXPECT_EQ(unchanged.warp(1.0), 1.0);
    EXPECT_EQ(unchanged.unwarp(1.0), 1.0);
    flat->releaseRef();
}

TEST(TWarpContext, ConvertsRelativeToItsStart)
{
    JumpTempoTrack tempo;
    const TTimeDomain musical(&tempo, nullptr);
    struct Case
    {
        const char* what;
        double start;
        bool fromMusical;
        double value;
        double converted;
    };
    const Case cases[] = {
        {"start 0: the plain conversion", 0.0, false, 3.0, 1920.0 + 480.0},
        {"a negative start: the plain conversion", -1.0, false, 3.0, 1920.0 + 480.0},
        // From 1.5 s (1440 ticks) one second ends at 2160 ticks.
        {"from a start", 1.5, false, 1.0, 720.0},
        {"and back", 1.5, true, 720.0, 1.0},
    };
    for (const Case& c : cases)
    {
        TWarpContext context;
        context.setDomain(TTimeDomain::secondsDomain);
        context.setStart(secondsAt(c.start));
        const double converted =
            c.fromMusical ? context.toContext(musical, c.value) : context.fromContext(musical, c.value);
        EXPECT_NEAR(converted, c.converted, 1e-9) << c.what;
    }
    TWarpContext context;
    context.setStart(secondsAt(1.5));
    EXPECT_EQ(context.convert(musical, musical, 123.0), 123.0);
    EXPECT_EQ(context.toContext(TTimeDomain::secondsDomain, 123.0), 123.0);
}

TEST(TWarpContext, AttachesOnAddingAndOnEveryChangeButNotWhenCopied)
{
    std::vector<std::string> log;
    auto* a = new OffsetScale(1.0, &log, "a");
    auto* b = new OffsetScale(10.0, &log, "b");
    auto* context = new TWarpContext(a);
    context->addScale(b);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));

    log.clear();
    context->setDomain(TTimeDomain(TTimeDomain::kSamples, 48000.0));
    context->setStart(secondsAt(2.0));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "b"}));

    // A copy shares the scales (a reference each), its domain and start, and
    // attaches nothing.
    log.clear();
    auto* copy = static_cast<TWarpContext*>(context->clone());
    EXPECT_TRUE(log.empty());
    context->releaseRef();
    a->releaseRef();
    b->releaseRef();
    ASSERT_EQ(copy->countScales(), 2);
    EXPECT_DOUBLE_EQ(copy->warp(0.5), 11.5);
    EXPECT_EQ(copy->getDomain(), TTimeDomain(TTimeDomain::kSamples, 48000.0));
    EXPECT_DOUBLE_EQ(copy->getStart().seconds(), 2.0);

    // A removed scale is no longer attached or applied.
    EXPECT_TRUE(copy->removeScale(copy->getScale(0)));
    EXPECT_FALSE(copy->removeScale(nullptr));
    copy->setStart(secondsAt(3.0));
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
    EXPECT_DOUBLE_EQ(copy->warp(0.5), 10.5);
    copy->releaseRef();
}

TEST(TWarpContext, AMusicalStartIsKeptInSeconds)
{
    JumpTempoTrack tempo;
    TWarpContext context;
    context.setStart(TTime(TTimeDomain(&tempo, nullptr), 2400.0));
    EXPECT_EQ(context.getStart().domain, TTimeDomain::secondsDomain);
    EXPECT_NEAR(context.getStart().value, 3.0, 1e-12);
}
