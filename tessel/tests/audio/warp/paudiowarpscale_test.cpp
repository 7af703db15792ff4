// The clip's warp scale: its mapping through contexts, tab order, nearest
// tabs, rate and tempo changes, and both stored forms.

#include "audio/events/paudioclip.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "files/formats/formattesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace
{

// Tabs are inserted in the order written, which decides the order of tabs that share a position.
// The scale takes over each new tab's reference, and the caller must release the scale.
PAudioWarpScale* scaleOf(std::initializer_list<std::pair<double, double>> tabs)
{
    auto* scale = new PAudioWarpScale;
    for (const auto& [position, warped] : tabs)
        EXPECT_TRUE(scale->insertTab(new PWarpTab(position, warped)));
    return scale;
}

// A context counting samples at 44100 from 0: no conversion changes a value.
struct SampleContext
{
    SampleContext() { context.setDomain(TTimeDomain(TTimeDomain::kSamples, 44100.0)); }
    TWarpContext context;
};

// An archive that records another class version for the warp scale.
class WarpScaleVersionArchive : public FNewArchive
{
public:
    using FNewArchive::FNewArchive;
    // Reports version 1 for the warp scale alone and 0 for every other class, so a read through
    // this archive meets a version the scale does not accept.
    int32 getClassVersion(const char* className) override
    {
        return std::string(className) == "PAudioWarpScale" ? 1 : 0;
    }
};

} // namespace

TEST(PAudioWarpScale, MapsSourcePositionsAsTheTabsSay)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<double, double>> tabs;
        double source;
        double warped;
    };
    // The number of tabs picks the rule outside them. One tab answers its warped value everywhere,
    // two carry their line on in both directions, and three or more hold the last value after the
    // end. Between tabs the mapping is linear: for 35 among many tabs, 31 + 5 * (60 - 31) / 10 =
    // 45.5.
    const Case cases[] = {
        {"one tab maps everything onto it", {{1000, 4000}}, 12345.0, 4000.0},
        {"one tab, before it", {{1000, 4000}}, -5.0, 4000.0},
        {"two tabs: the line goes on after the last", {{0, 0}, {1000, 2000}}, 1500.0, 3000.0},
        {"two tabs: and before the first", {{0, 0}, {1000, 2000}}, -100.0, -200.0},
        {"three tabs: between", {{0, 0}, {1000, 2000}, {2000, 2500}}, 500.0, 1000.0},
        {"three tabs: on a tab", {{0, 0}, {1000, 2000}, {2000, 2500}}, 1000.0, 2000.0},
        {"three tabs: held after the last", {{0, 0}, {1000, 2000}, {2000, 2500}}, 2500.0, 2500.0},
        {"three tabs: 0 before the first", {{0, 0}, {1000, 2000}, {2000, 2500}}, -1.0, 0.0},
        {"three tabs: second segment", {{0, 0}, {1000, 2000}, {2000, 2500}}, 1500.0, 2250.0},
        {"two tabs at one position: the first in the list answers (the later insert goes in front)",
         {{500, 100}, {500, 900}},
         2000.0,
         900.0},
        {"many tabs: found by halving",
         {{0, 0}, {10, 5}, {20, 30}, {30, 31}, {40, 60}, {50, 61}},
         35.0,
         45.5},
    };
    SampleContext fixture;
    for (const Case& item : cases)
    {
        auto* scale = new PAudioWarpScale;
        // The insertion order is part of the case with equal positions: (500, 900) goes in second,
        // lands in front and answers.
        for (const auto& [p, w] : item.tabs)
            scale->insertTab(new PWarpTab(p, w));
        EXPECT_DOUBLE_EQ(scale->warp(item.source, &fixture.context), item.warped) << item.what;
        // Without a context the value is taken as samples, so it must match the context that
        // converts nothing.
        EXPECT_DOUBLE_EQ(scale->warp(item.source, nullptr), item.warped) << item.what;
        scale->releaseRef();
    }
}

TEST(PAudioWarpScale, UnwarpIsTheMirrorAndNoTabIsTheIdentityWithoutConversion)
{
    SampleContext fixture;
    PAudioWarpScale* one = scaleOf({{1000, 4000}});
    // A single tab answers its source position for every warped value, so a round trip through a
    // one-tab scale does not return the value put in.
    EXPECT_EQ(one->unwarp(17.0, &fixture.context), 1000.0);
    one->releaseRef();

    PAudioWarpScale* three = scaleOf({{0, 0}, {1000, 2000}, {2000, 2500}});
    EXPECT_DOUBLE_EQ(three->unwarp(1000.0, &fixture.context), 500.0);
    EXPECT_DOUBLE_EQ(three->unwarp(2250.0, &fixture.context), 1500.0);
    // The ends follow the same rule as warp: beyond the last warped value 2500 the last position
    // 2000 is held, and before the first the answer is 0.
    EXPECT_DOUBLE_EQ(three->unwarp(9000.0, &fixture.context), 2000.0);
    EXPECT_EQ(three->unwarp(-3.0, &fixture.context), 0.0);
    three->releaseRef();

    // A context in seconds would convert a value; with no tab nothing does.
    TWarpContext seconds;
    // This context counts seconds from 2 s, so a conversion to samples and back could show as
    // rounding. The exact comparisons below demand that an empty scale returns the value
    // untouched.
    seconds.setStart(TTime(TTimeDomain::secondsDomain, 2.0));
    PAudioWarpScale empty;
    EXPECT_EQ(empty.warp(123.5, &seconds), 123.5);
    EXPECT_EQ(empty.unwarp(123.5, &seconds), 123.5);
}

TEST(PAudioWarpScale, ConvertsThroughTheContextsDomainAndStart)
{
    // The context counts seconds from 1 s: 0.5 s in it is sample 66150 at 44100.
    PAudioWarpScale* scale = scaleOf({{0, 0}, {44100, 88200}});
    TWarpContext context;
    context.setStart(TTime(TTimeDomain::secondsDomain, 1.0));
    context.addScale(scale);
    // 0.5 s after the start is 22050 samples after it; warped, 44100 samples
    // after it: 1 s.
    EXPECT_NEAR(scale->warp(0.5, &context), 1.0, 1e-12);
    EXPECT_NEAR(scale->unwarp(1.0, &context), 0.5, 1e-12);
    // With one scale added, the context's own mapping must equal asking that scale directly.
    EXPECT_NEAR(context.warp(0.5), 1.0, 1e-12);
    EXPECT_NEAR(context.unwarp(1.0), 0.5, 1e-12);
    // Both conversions count from the context's start: 44100 samples are 1 s after it, not the
    // absolute time 1 s, which would be 0 in this context.
    EXPECT_NEAR(scale->samplesToContext(44100.0, context), 1.0, 1e-12);
    EXPECT_NEAR(scale->contextToSamples(1.0, context), 44100.0, 1e-9);
    scale->releaseRef();
}

TEST(PAudioWarpScale, AFactorInTheContextStretchesInSeconds)
{
    PWarpFactor factor(1.5);
    TWarpContext context;
    context.setDomain(TTimeDomain(TTimeDomain::kSamples, 48000.0));
    // 1000 samples at 48000 are 1/48 s; times 1.5 that is 1/32 s, or 1500 samples. Unwarping
    // divides by the factor instead.
    EXPECT_DOUBLE_EQ(factor.warp(1000.0, &context), 1500.0);
    EXPECT_DOUBLE_EQ(factor.unwarp(1500.0, &context), 1000.0);
    // A factor of 0 leaves the value unchanged rather than collapsing everything to 0.
    PWarpFactor none(0.0);
    EXPECT_DOUBLE_EQ(none.warp(1000.0, &context), 1000.0);
}

TEST(PAudioWarpScale, TabOrderIsByPositionAndTheOrderIsNotStrict)
{
    // The trap of `compare`: two tabs at one position with different warped
    // values each answer "smaller" against the other.
    PWarpTab a(100, 1), b(100, 2), c(100, 1), d(200, 0);
    // A search or sort that relies on compare cannot treat "smaller" as one-sided at equal
    // positions. Only a tab with both values equal, such as c, answers 0.
    EXPECT_EQ(a.compare(&b), -1);
    EXPECT_EQ(b.compare(&a), -1);
    EXPECT_EQ(a.compare(&c), 0);
    EXPECT_EQ(d.compare(&a), 1);
    EXPECT_EQ(a.compare(&d), -1);

    // Insertion places each tab where the sorted array finds room for it.
    PAudioWarpScale* scale = scaleOf({{300, 3}, {100, 1}, {200, 2}, {100, 5}, {0, 0}});
    std::vector<double> positions;
    for (int32 i = 0; i < scale->getTabCount(); ++i)
        positions.push_back(scale->getTab(i)->position);
    // Only positions are compared here; the two tabs at 100 are both kept, as a shared position is
    // no reason to refuse one.
    EXPECT_EQ(positions, (std::vector<double>{0, 100, 100, 200, 300}));
    scale->releaseRef();
}

TEST(PAudioWarpScale, InsertsRemovesAndFindsTheVeryTab)
{
    auto* scale = new PAudioWarpScale;
    EXPECT_FALSE(scale->insertTab(nullptr));
    auto* tab = new PWarpTab(10, 20);
    // The scale takes over the creation reference. The extra one keeps the tab alive after
    // removal, so that its count can be checked at the end.
    tab->retain();
    EXPECT_TRUE(scale->insertTab(tab));
    EXPECT_EQ(scale->indexOfTab(tab), 0);
    // This tab has the same values but is another object. Lookup and removal go by identity, so it
    // is not found, and the stored tab stays.
    PWarpTab foreign(10, 20);
    EXPECT_EQ(scale->indexOfTab(&foreign), -1);
    EXPECT_FALSE(scale->removeTab(&foreign));
    EXPECT_TRUE(scale->removeTab(tab));
    EXPECT_EQ(scale->getTabCount(), 0);
    // A remaining count of 0 shows that removing the tab gave up the scale's reference, and
    // exactly one.
    EXPECT_EQ(tab->releaseRef(), 0);
    scale->releaseRef();
}

TEST(PAudioWarpScale, FindsTheNearestTab)
{
    struct Case
    {
        double x;
        int32 index;
    };
    PAudioWarpScale* scale = scaleOf({{0, 0}, {100, 1}, {300, 2}});
    // A tie goes to the earlier tab: 50 is as far from 0 as from 100, and 200 as far from 100 as
    // from 300. Values outside the tabs take the tab at that end.
    for (const Case& item : {Case{50, 0}, Case{51, 1}, Case{-20, 0}, Case{199, 1}, Case{200, 1}, Case{201, 2},
                             Case{300, 2}, Case{5000, 2}})
        EXPECT_EQ(scale->findNearestTab(item.x), item.index) << item.x;
    scale->releaseRef();
    PAudioWarpScale* one = scaleOf({{40, 0}});
    EXPECT_EQ(one->findNearestTab(1000), 0);
    one->releaseRef();
}

TEST(PAudioWarpScale, RateAndTempoChangesFollowTheClipDomain)
{
    auto* linearClip = new PAudioClip;
    auto* linear = new PAudioWarpScale(linearClip);
    linear->insertTab(new PWarpTab(100, 200));
    // Both sides of a linear clip's tab count samples, so doubling the rate doubles both: 100
    // becomes 200, and 200 becomes 400.
    linear->scaleForRateChange(2.0f);
    EXPECT_EQ(linear->getTab(0)->position, 200.0);
    EXPECT_EQ(linear->getTab(0)->warped, 400.0);
    // Sample counts do not depend on the tempo, so halving it leaves the warped value at 400.
    linear->scaleForTempoChange(120.0f, 60.0f);
    EXPECT_EQ(linear->getTab(0)->warped, 400.0);
    // The scale was built on the clip's pointer, so it is released while the clip still exists.
    linear->releaseRef();
    linearClip->releaseRef();

    // Unowned scales count their clip domain in samples, as linear clips do.
    PAudioWarpScale* unowned = scaleOf({{10, 30}});
    EXPECT_FALSE(unowned->getClipDomain().isMusical());
    EXPECT_DOUBLE_EQ(unowned->getClipDomain().getPeriod(), 1.0 / 44100.0);
    unowned->releaseRef();
}

TEST(PAudioWarpScale, BothStoredFormsKeepTheTabsInOrder)
{
    // The fractions 250.5 and 30.25 are exact in binary, so the restored values can be compared
    // without a tolerance, and a form that stored whole numbers would be noticed.
    PAudioWarpScale* scale = scaleOf({{0, 0}, {100, 10}, {175, 20}, {250.5, 30.25}});
    {
        FAttributes list;
        ASSERT_TRUE(scale->storeAttributes(list));
        EXPECT_EQ(list.getListCount("WarpTab"), 4);
        PAudioWarpScale restored;
        ASSERT_TRUE(restored.restoreAttributes(list));
        EXPECT_TRUE(restored.isEqual(scale));
        EXPECT_EQ(restored.getTab(3)->warped, 30.25);
    }
    {
        // Tabs at one position (each new one goes in front of its equal)
        // come back in the order they were stored, in both forms and at
        // every save and load, so the scale plays the same after reopening.
        PAudioWarpScale* pair = scaleOf({{100, 1}, {100, 2}, {50, 0}, {100, 3}});
        // Each later tab at 100 goes in front of the earlier ones, giving 3, 2, 1 after the tab at
        // 50, whose warped value is 0.
        const std::vector<double> order = {0, 3, 2, 1};
        auto warpedOf = [](const PAudioWarpScale& each)
        {
            std::vector<double> values;
            for (int32 i = 0; i < each.getTabCount(); ++i)
                values.push_back(each.getTab(i)->warped);
            return values;
        };
        ASSERT_EQ(warpedOf(*pair), order);
        PAudioWarpScale* current = pair;
        // The order is checked after every load, not just at the end. Loading by plain insertion
        // would turn 3, 2, 1 into 1, 2, 3, and a second load would turn it back and hide the
        // change.
        for (int32 round = 0; round < 2; ++round)
        {
            FAttributes list;
            ASSERT_TRUE(current->storeAttributes(list));
            auto* restored = new PAudioWarpScale;
            ASSERT_TRUE(restored->restoreAttributes(list));
            EXPECT_EQ(warpedOf(*restored), order) << "attributes, round " << round;

            FMemoryStream stream;
            {
                // The writing archive ends with this scope, before the stream is rewound and a
                // second archive reads it.
                FNewArchive archive(&stream, true);
                ASSERT_TRUE(archive.writeObject(restored, true));
            }
            stream.rewind();
            FNewArchive archive(&stream, false);
            CmObject* object = archive.readObject("PAudioWarpScale", true);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(warpedOf(*static_cast<PAudioWarpScale*>(object)), order) << "binary, round " << round;
            restored->releaseRef();
            current->releaseRef();
            // The scale read from the binary form becomes the input of the next round, so the two
            // forms are chained. Its reference passes to `current`, which is released in the next
            // round or after the loop.
            current = static_cast<PAudioWarpScale*>(object);
        }
        current->releaseRef();
    }
    {
        PAudioWarpScale untouched;
        untouched.insertTab(new PWarpTab(5, 5));
        FAttributes empty;
        // Attributes without any tabs count as a success and leave the present tabs alone, so
        // restoring does not clear a scale that already has some.
        EXPECT_TRUE(untouched.restoreAttributes(empty));
        EXPECT_EQ(untouched.getTabCount(), 1);
    }
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(archive.writeObject(scale, true));
        }
        stream.rewind();
        FNewArchive archive(&stream, false);
        CmObject* object = archive.readObject("PAudioWarpScale", true);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->isEqual(scale));
        EXPECT_EQ(static_cast<PAudioWarpScale*>(object)->getTab(1)->warped, 10.0);
        object->releaseRef();
    }
    scale->releaseRef();
}

TEST(PAudioWarpScale, BinaryReadingRefusesOtherVersionsAndDistrustsTheCount)
{
    PAudioWarpScale* scale = scaleOf({{1, 2}, {3, 4}});
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        // Only the scale's own data is written, without the object wrapping of writeObject, so it
        // is read back below with readBinary directly.
        ASSERT_TRUE(scale->writeBinary(archive));
    }
    {
        stream.rewind();
        WarpScaleVersionArchive archive(&stream, false);
        PAudioWarpScale read;
        EXPECT_FALSE(read.readBinary(archive));
        // The version is refused before any tab is inserted, so the scale stays empty although the
        // stream holds two complete tabs.
        EXPECT_EQ(read.getTabCount(), 0);
    }
    {
        // A count of two billion over two stored tabs: the two are read, then
        // the archive runs out; nothing is made ahead of what is read.
        FMemoryStream lying;
        {
            FNewArchive archive(&lying, true);
            lying.writeInt32(2000000000);
            // These doubles are one tab's position and warped value. The next tab finds nothing
            // left to read, which ends the loop long before the count is reached.
            lying.writeDouble(7.0);
            lying.writeDouble(8.0);
        }
        lying.rewind();
        FNewArchive archive(&lying, false);
        PAudioWarpScale read;
        EXPECT_FALSE(read.readBinary(archive));
        // The failed tab is still inserted (as stored scales always did), and
        // the reading ends there.
        ASSERT_EQ(read.getTabCount(), 2);
        // The complete tab is at index 1 because the one that failed to read was sorted in front
        // of it.
        EXPECT_EQ(read.getTab(1)->position, 7.0);
        EXPECT_EQ(read.getTab(1)->warped, 8.0);
    }
    scale->releaseRef();
}

TEST(PAudioWarpScale, WarpThenUnwarpReturnsOnRandomMonotoneScalesAsTheOracleSays)
{
    // Random rising scales; Python's exact fractions give the warped value of
    // each query and we must agree within 1e-9 relative, and come back.
    QuivraTesting::TempFolder folder;
    // Where Python is not installed the test ends here and passes with nothing compared.
    if (!FormatTesting::haveTool("/usr/bin/python3", "python3")) return;
    // The fixed seed gives the same scales and queries on every run, so a failure can be repeated.
    std::mt19937 random(109);
    std::ostringstream cases;
    // Seventeen significant digits are enough to bring a double back exactly, so Python works on
    // the very values used here.
    cases.precision(17);
    struct Scale
    {
        std::vector<std::pair<double, double>> tabs;
        std::vector<double> queries;
    };
    std::vector<Scale> scales;
    for (int s = 0; s < 40; ++s)
    {
        Scale item;
        // There are 3 to 32 tabs. The minimum of three keeps every scale under the rule that holds
        // the last value, which is the one the script applies.
        const int n = 3 + static_cast<int>(random() % 30);
        double p = 0.0, w = 0.0;
        for (int i = 0; i < n; ++i)
        {
            // Every step is at least 1 on both sides, so the scale rises strictly. No two tabs
            // share a position or a warped value, and unwarp has a single answer.
            p += 1.0 + static_cast<double>(random() % 100000) / 7.0;
            w += 1.0 + static_cast<double>(random() % 100000) / 3.0;
            item.tabs.emplace_back(p, w);
        }
        // The random fraction is below 1, so queries run from the first tab up to but not onto the
        // last. The script can therefore always find a tab at or before the query.
        for (int q = 0; q < 20; ++q)
            item.queries.push_back(item.tabs.front().first +
                                   (item.tabs.back().first - item.tabs.front().first) *
                                       static_cast<double>(random() % 1000000) / 1000000.0);
        cases << "scale " << n << "\n";
        for (const auto& [tp, tw] : item.tabs)
            cases << tp << " " << tw << "\n";
        for (double x : item.queries)
            cases << "q " << x << "\n";
        scales.push_back(item);
    }
    const std::string input = folder.path + "/cases.txt";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // Python opens it. The script file below is written the same way.
    std::ofstream(input) << cases.str();
    // The script takes the last tab at or before each query and computes the line to the next one
    // in exact fractions. It rounds only once, when the answer is printed as a double, in a form
    // that reads back to the same value.
    const char* oracle = R"PY(
import sys
from fractions import Fraction as F
lines = open(sys.argv[1]).read().split('\n')
i = 0
out = []
while i < len(lines):
    parts = lines[i].split(); i += 1
    if not parts or parts[0] != 'scale': continue
    n = int(parts[1]); tabs = []
    for _ in range(n):
        p, w = lines[i].split(); i += 1
        tabs.append((F(p), F(w)))
    while i < len(lines) and lines[i].startswith('q '):
        x = F(lines[i].split()[1]); i += 1
        if x >= tabs[-1][0]:
            y = tabs[-1][1]
        else:
            k = max(j for j in range(n - 1) if tabs[j][0] <= x)
            (p0, w0), (p1, w1) = tabs[k], tabs[k + 1]
            y = w0 + (x - p0) * (w1 - w0) / (p1 - p0)
        out.append(repr(float(y)))
print('\n'.join(out))
)PY";
    const std::string script = folder.path + "/oracle.py";
    std::ofstream(script) << oracle;
    const FormatTesting::RunResult result =
        FormatTesting::run({"/usr/bin/python3", script, input}, folder.path);
    ASSERT_EQ(result.status, 0) << result.out;
    std::istringstream answers(result.out);
    SampleContext fixture;
    int checked = 0;
    // The answers carry no labels: one number per query, in the order the cases were written. This
    // loop has to walk scales and queries in that same order.
    for (const Scale& item : scales)
    {
        auto* scale = new PAudioWarpScale;
        for (const auto& [tp, tw] : item.tabs)
            scale->insertTab(new PWarpTab(tp, tw));
        for (double x : item.queries)
        {
            double expected = 0.0;
            // Stops the test if the script gave fewer answers than there are queries, before a
            // missing one could be compared.
            ASSERT_TRUE(answers >> expected);
            const double warped = scale->warp(x, &fixture.context);
            // The tolerance is relative, and it cannot shrink to zero: positions and warped values
            // both start at 1 or more.
            EXPECT_NEAR(warped, expected, 1e-9 * std::abs(expected)) << x;
            EXPECT_NEAR(scale->unwarp(warped, &fixture.context), x, 1e-9 * std::abs(x)) << x;
            ++checked;
        }
        scale->releaseRef();
    }
    // 40 scales with 20 queries each make 800, so a loop that skipped some of them would not go
    // unnoticed.
    EXPECT_EQ(checked, 800);
}
