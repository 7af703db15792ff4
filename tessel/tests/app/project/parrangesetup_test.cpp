/*
 * Checks that an arrangement setup comes through each of its stored forms with the expected
 * fields: the attribute list, the binary record and the group of defaults. One helper builds a
 * setup with no field at its initial value, and two others compare setups field by field, so a
 * test writes a form, reads it back and compares. Values out of range are fed through all three
 * forms to show the same repair. The tests that need an open defaults pool or a first translation
 * run their body in a child process, whose exit code carries the result back. Streams are rewound
 * between writing and reading, and objects obtained as counted references are released by the test
 * that got them.
 */
#include "app/project/parrangesetup.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmorderedarray.h"
#include "base/object/fclass.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "base/values/fattributevalue.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

// At this rate the length of 4800000 set below is 100 seconds, which the defaults test relies on.
const TTimeDomain kSetupSamples(TTimeDomain::kSamples, 48000.0);
// Frames at 25 a second, so a start of 250 stands for 10 seconds. Its domain differs from the
// seconds of a new setup, which shows whether a reader restores or keeps the domain.
const TTimeDomain kSetupTimecode(TTimeDomain::kFrames25, 0.0);

// Compares exactly, without tolerance, and goes on after a mismatch, so one run reports every
// wrong field. The trace adds `what` to each failure, which tells apart the many callers.
void expectInitialSetup(const PArrangeSetup& setup, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(setup.start.value, 0.0);
    EXPECT_EQ(setup.start.domain, TTimeDomain::secondsDomain);
    EXPECT_EQ(setup.length.value, 1800.0);
    EXPECT_EQ(setup.length.domain, TTimeDomain::secondsDomain);
    EXPECT_EQ(setup.frameType, 5);
    EXPECT_EQ(setup.timeType, 5);
    EXPECT_EQ(setup.displayOffset.value, 0.0);
    EXPECT_EQ(setup.displayOffset.domain, TTimeDomain::secondsDomain);
    EXPECT_EQ(setup.barOffset, 0);
    EXPECT_EQ(setup.sampleRate, 44100.0f);
    EXPECT_EQ(setup.pullFactor, 1.0);
    EXPECT_EQ(setup.sampleSize, 16);
    EXPECT_EQ(setup.panLaw, 6);
    EXPECT_EQ(setup.recordFileType, 0);
}

// A setup that differs from the initial one in every field, its times in
// three different domains.
PArrangeSetup setupWithEveryFieldSet()
{
    // Rate, pull factor and sample size differ from the initial values but lie among those the
    // readers accept, so they come back unrepaired. A value outside those limits here would break
    // the round trip comparisons.
    PArrangeSetup setup;
    setup.start = TTime(kSetupTimecode, 250.0);
    setup.length = TTime(kSetupSamples, 4800000.0);
    setup.frameType = 3;
    setup.timeType = 10;
    setup.displayOffset = TTime(TTimeDomain::secondsDomain, -12.5);
    setup.barOffset = -3;
    setup.sampleRate = 48000.0f;
    setup.pullFactor = 1.001;
    setup.sampleSize = 32;
    setup.panLaw = 2;
    setup.recordFileType = 2;
    return setup;
}

// Value and domain are compared apart: 10 seconds and 250 frames are the same moment but don't
// count as equal here.
void expectSameSetupTime(const TTime& a, const TTime& b, const char* what)
{
    EXPECT_EQ(a.value, b.value) << what;
    EXPECT_EQ(a.domain, b.domain) << what;
}

// Every field but the bar offset, which only the binary form's writer keeps.
void expectSameSetup(const PArrangeSetup& a, const PArrangeSetup& b)
{
    expectSameSetupTime(a.start, b.start, "start");
    expectSameSetupTime(a.length, b.length, "length");
    expectSameSetupTime(a.displayOffset, b.displayOffset, "display offset");
    EXPECT_EQ(a.frameType, b.frameType);
    EXPECT_EQ(a.timeType, b.timeType);
    EXPECT_EQ(a.sampleRate, b.sampleRate);
    EXPECT_EQ(a.pullFactor, b.pullFactor);
    EXPECT_EQ(a.sampleSize, b.sampleSize);
    EXPECT_EQ(a.panLaw, b.panLaw);
    EXPECT_EQ(a.recordFileType, b.recordFileType);
}

// Keeps the order of the entries, so comparing the result with a list of names checks the order of
// writing as well as which keys are there.
std::vector<std::string> setupKeysOf(const FAttributes& list)
{
    std::vector<std::string> keys;
    for (int32 i = 0; i < list.countEntries(); ++i)
        keys.emplace_back(list.entryAt(i)->getKey().text8());
    return keys;
}

// Runs `body` in a fresh process of this program and expects its checks to
// pass there. The defaults pool closes for good when an application object
// of an earlier test in this process went, and a text record keeps the first
// translation it meets.
void inFreshSetupProcess(const std::function<void()>& body)
{
    // In this style the child starts the program anew and runs the calling test from its beginning
    // up to this point. Code before the call therefore runs in both processes, and a check that
    // fails there in the child also ends in exit code 1. An ASSERT in `body` only returns from
    // `body`, so the exit below it is still reached. The empty pattern accepts whatever the child
    // prints.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PArrangeSetup, StartsFromTheInitialValuesHoweverItIsMade)
{
    // The same values are expected from the constructor and from the class record, which makes an
    // object knowing only its name.
    expectInitialSetup(PArrangeSetup(), "constructed");
    FClass* record = FClassRegistry::instance()->find("PArrangeSetup");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getVersion(), 2);
    ASSERT_NE(record->getParent(), nullptr);
    EXPECT_STREQ(record->getParent()->getName(), "CmObject");
    CmObject* made = record->createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("PArrangeSetup"));
    EXPECT_TRUE(made->isA("CmObject"));
    expectInitialSetup(*static_cast<PArrangeSetup*>(made), "made by name");
    // The instance is held through a counted reference that belongs to this test.
    made->releaseRef();

    // A clone is a copy of every field, the times with their domains.
    PArrangeSetup other = setupWithEveryFieldSet();
    CmObject* copy = other.clone();
    ASSERT_NE(copy, nullptr);
    expectSameSetup(*static_cast<PArrangeSetup*>(copy), other);
    // Checked by itself because expectSameSetup leaves the bar offset out.
    EXPECT_EQ(static_cast<PArrangeSetup*>(copy)->barOffset, -3);
    copy->releaseRef();
}

TEST(PArrangeSetup, TheSetupObjectWritesWhatDiffersFromTheReadersAssumptions)
{
    PArrangeSetup initial;
    FAttributes list;
    ASSERT_TRUE(initial.storeAttributes(list));
    // Start, DisplayOffset, PullFactor and RecordFile are absent because they stand at 0, 0, 1.0
    // and 0, which a reader assumes without them. The six others are written even at their initial
    // values, since a reader gives them something else (FrameType 0) or keeps what it had
    // (Length).
    EXPECT_EQ(setupKeysOf(list), (std::vector<std::string>{"Length", "FrameType", "TimeType", "SampleRate",
                                                           "SampleSize", "PanLaw"}));
    PArrangeSetup back;
    // Different from the stored values, so the check below fails if the reader skips these keys.
    back.sampleRate = 96000.0f;
    back.panLaw = 1;
    ASSERT_TRUE(back.restoreAttributes(list));
    expectInitialSetup(back, "read back");

    // Every field set: all ten keys, in the order of the form, and back the
    // same (the bar offset is not part of the form).
    PArrangeSetup other = setupWithEveryFieldSet();
    FAttributes full;
    ASSERT_TRUE(other.storeAttributes(full));
    EXPECT_EQ(setupKeysOf(full),
              (std::vector<std::string>{"Start", "Length", "DisplayOffset", "FrameType", "TimeType",
                                        "SampleRate", "PullFactor", "SampleSize", "PanLaw", "RecordFile"}));
    PArrangeSetup restored;
    // A marker that is neither the initial 0 nor the -3 of the source: finding 7 afterwards proves
    // that reading left the field alone.
    restored.barOffset = 7;
    ASSERT_TRUE(restored.restoreAttributes(full));
    expectSameSetup(restored, other);
    EXPECT_EQ(restored.barOffset, 7);
}

TEST(PArrangeSetup, MissingKeysOfTheSetupObject)
{
    // Read over a setup whose every field differs from what a missing key
    // gives, so that each rule shows.
    FAttributes list;
    // The rate is the only key, and it differs from both the initial 44100 and the 48000 of the
    // setup read over.
    list.setFloat("SampleRate", 96000.0);
    PArrangeSetup setup = setupWithEveryFieldSet();
    ASSERT_TRUE(setup.restoreAttributes(list));
    EXPECT_EQ(setup.frameType, 0);
    EXPECT_EQ(setup.timeType, 0);
    // The times that are written only when not 0 count from 0 in their own
    // domain; the length keeps its value.
    EXPECT_EQ(setup.start.value, 0.0);
    // Only the number is reset: 250 frames become 0 frames, not 0 seconds.
    EXPECT_EQ(setup.start.domain, kSetupTimecode);
    EXPECT_EQ(setup.displayOffset.value, 0.0);
    expectSameSetupTime(setup.length, setupWithEveryFieldSet().length, "length");
    EXPECT_EQ(setup.sampleRate, 96000.0f);
    EXPECT_EQ(setup.pullFactor, 1.0);
    EXPECT_EQ(setup.recordFileType, 0);
    // Sample size and pan law follow the rule of the length and keep their values, unlike the
    // frame and time types above, which fall to 0.
    EXPECT_EQ(setup.sampleSize, 32);
    EXPECT_EQ(setup.panLaw, 2);

    // Without a rate the rate stays.
    FAttributes empty;
    // An empty list is accepted as valid input. The reader doesn't fall back to 44100 for an
    // absent rate; that value replaces only a rate that is present but out of range.
    PArrangeSetup kept = setupWithEveryFieldSet();
    ASSERT_TRUE(kept.restoreAttributes(empty));
    EXPECT_EQ(kept.sampleRate, 48000.0f);
}

TEST(PArrangeSetup, EveryFormRepairsARateOrPullFactorNoDeviceCanRunAt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double rate;
        double pull;
        float expectedRate;
        double expectedPull;
    };
    // The rates 10000 and 1024000 are accepted and 8000 and 2000000 are not; refused rates become
    // 44100. Pull factors of 0.999 and 1.2 pass, while 0.5 and 1.5 become 1.0. Rate and pull
    // factor are repaired apart, so a pull factor of 0 leaves the rate at 48000. NaN needs its own
    // rows because it compares false with any limit, so a plain check for "too low or too high"
    // would let it through.
    const Case cases[] = {
        {"usual", 48000.0, 1.001, 48000.0f, 1.001},
        {"lowest rate", 10000.0, 0.999, 10000.0f, 0.999},
        {"highest rate", 1024000.0, 1.2, 1024000.0f, 1.2},
        {"rate too low", 8000.0, 1.0, 44100.0f, 1.0},
        {"rate too high", 2000000.0, 1.0, 44100.0f, 1.0},
        {"rate 0", 0.0, 1.0, 44100.0f, 1.0},
        {"rate NaN", nan, 1.0, 44100.0f, 1.0},
        {"rate infinite", inf, 1.0, 44100.0f, 1.0},
        {"negative rate", -48000.0, 1.0, 44100.0f, 1.0},
        {"pull 0", 48000.0, 0.0, 48000.0f, 1.0},
        {"pull 0.5", 48000.0, 0.5, 48000.0f, 1.0},
        {"pull 1.5", 48000.0, 1.5, 48000.0f, 1.0},
        {"pull 1.6", 48000.0, 1.6, 48000.0f, 1.0},
        {"pull NaN", 48000.0, nan, 48000.0f, 1.0},
        {"pull infinite", 48000.0, -inf, 48000.0f, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The setup object.
        {
            FAttributes list;
            list.setFloat("SampleRate", c.rate);
            list.setFloat("PullFactor", c.pull);
            PArrangeSetup setup;
            setup.restoreAttributes(list);
            EXPECT_EQ(setup.sampleRate, c.expectedRate) << "setup object";
            EXPECT_EQ(setup.pullFactor, c.expectedPull) << "setup object";
        }
        // The binary form: the fields are written as they stand.
        {
            PArrangeSetup stored;
            // Narrowing keeps NaN and infinity as they are, and the finite rates of the table are
            // whole numbers a float holds exactly, so the binary form meets the same cases as the
            // attribute list.
            stored.sampleRate = static_cast<float>(c.rate);
            stored.pullFactor = c.pull;
            FMemoryStream stream;
            {
                // The inner scope ends the writing archive before the stream is rewound and handed
                // to a reading one.
                FNewArchive archive(&stream, true);
                ASSERT_TRUE(archive.writeObject(&stored, true));
            }
            stream.seek(0, 0, nullptr);
            FNewArchive archive(&stream, false);
            CmObject* read = archive.readObject("PArrangeSetup", true);
            ASSERT_NE(read, nullptr);
            auto* back = static_cast<PArrangeSetup*>(read);
            EXPECT_EQ(back->sampleRate, c.expectedRate) << "binary";
            EXPECT_EQ(back->pullFactor, c.expectedPull) << "binary";
            read->releaseRef();
        }
    }
    // The defaults, in a process whose defaults are open.
    inFreshSetupProcess(
        [&cases]
        {
            FDefaultPool* pool = FDefaultPool::instance();
            for (const Case& c : cases)
            {
                // Emptied for each case so that no value of the case before can stand in for one
                // that wasn't stored.
                pool->removeDefaults(PArrangeSetup::kDefaultsGroup);
                pool->setFloat(PArrangeSetup::kDefaultsGroup, "Sample Rate", c.rate);
                pool->setFloat(PArrangeSetup::kDefaultsGroup, "Pull Factor", c.pull);
                PArrangeSetup setup(true);
                EXPECT_EQ(setup.sampleRate, c.expectedRate) << "defaults: " << c.what;
                EXPECT_EQ(setup.pullFactor, c.expectedPull) << "defaults: " << c.what;
            }
        });
}

// The record of one setup as the archive writes it, with the class version
// stored in the record replaced.
FMemoryStream* setupRecordOfVersion(PArrangeSetup& setup, uint16 version)
{
    // The caller gets the stream rewound to its start and must release it.
    auto* stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        EXPECT_TRUE(archive.writeObject(&setup, true));
    }
    // Points at the stream's own data, so the change below alters the record itself without
    // writing through the stream.
    auto* bytes = static_cast<uint8*>(stream->getData());
    const char name[] = "PArrangeSetup";
    const int64 size = stream->getSize();
    bool patched = false;
    // The comparison takes in the name's closing zero, 14 bytes in all, so a longer name that
    // merely begins this way doesn't match. The bound leaves room for the two version bytes after
    // it, and the search stops at the first record patched.
    for (int64 i = 0; i + static_cast<int64>(sizeof name) + 2 <= size && !patched; ++i)
    {
        if (std::memcmp(bytes + i, name, sizeof name) != 0) continue;
        uint8* field = bytes + i + sizeof name;
        // The version field holds 2 in the stream's byte order.
        for (int32 b = 0; b < 2; ++b)
            if (field[b] == 2)
            {
                // Whichever of the two bytes holds the 2 is the low one, so both byte orders work:
                // 0,2 becomes 0,1 for version 1. Only one byte is stored, so `version` must stay
                // below 256. Asking for 2 leaves the record as it was but still counts as patched.
                field[b] = static_cast<uint8>(version);
                patched = true;
            }
    }
    // An EXPECT, because ASSERT can't be used in a function that returns a value. If the class
    // version is raised from 2, this check fails and the search for the old number has to change
    // with it.
    EXPECT_TRUE(patched);
    stream->seek(0, 0, nullptr);
    return stream;
}

TEST(PArrangeSetup, TheBinaryFormByVersion)
{
    PArrangeSetup stored = setupWithEveryFieldSet();
    // A reader whose own display offset, pan law, record type and bar offset
    // differ from the stored ones, so that what it keeps shows.
    PArrangeSetup reader;
    reader.displayOffset = TTime(kSetupSamples, 99.0);
    reader.panLaw = 4;
    reader.recordFileType = 5;
    reader.barOffset = 11;
    // Unlike the four fields above, this one isn't kept by a version 0 read: it ends at 1.0,
    // neither 1.1 nor the stored 1.001.
    reader.pullFactor = 1.1;

    // Version 2 (what is written): everything but the bar offset.
    {
        // Patching 2 over 2 changes nothing, so this is the record just as it is written.
        FMemoryStream* stream = setupRecordOfVersion(stored, 2);
        FNewArchive archive(stream, false);
        // Through the archive's record, so that its version reaches the setup.
        CmObject* read = archive.readObject("PArrangeSetup", true);
        ASSERT_NE(read, nullptr);
        expectSameSetup(*static_cast<PArrangeSetup*>(read), stored);
        EXPECT_EQ(static_cast<PArrangeSetup*>(read)->barOffset, 0) << "never read from the binary form";
        EXPECT_EQ(static_cast<PArrangeSetup*>(read)->sampleSize, 32) << "32-bit float recording survives";
        read->releaseRef();
        stream->releaseRef();
    }
    // Version 1: the display offset, pan law and record type, no pull factor.
    {
        // Only the version number is changed, so the stored 1.001 is still in the bytes. Getting
        // 1.0 shows that the reader goes by the version and not by what data is left.
        FMemoryStream* stream = setupRecordOfVersion(stored, 1);
        FNewArchive archive(stream, false);
        CmObject* read = archive.readObject("PArrangeSetup", true);
        ASSERT_NE(read, nullptr);
        auto* back = static_cast<PArrangeSetup*>(read);
        expectSameSetupTime(back->displayOffset, stored.displayOffset, "display offset");
        EXPECT_EQ(back->panLaw, stored.panLaw);
        EXPECT_EQ(back->recordFileType, stored.recordFileType);
        EXPECT_EQ(back->pullFactor, 1.0);
        EXPECT_EQ(back->sampleRate, stored.sampleRate);
        read->releaseRef();
        stream->releaseRef();
    }
    // Version 0, read straight into a living setup (an archive outside a
    // record reports version 0): the first six fields only.
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            // Writes the bare fields without the object record around them, so there is no class
            // name or version for the reader to find.
            ASSERT_TRUE(stored.writeBinary(archive));
        }
        stream.seek(0, 0, nullptr);
        FNewArchive archive(&stream, false);
        // Works on a copy, so `reader` still holds the original values to compare with.
        PArrangeSetup back = reader;
        ASSERT_TRUE(back.readBinary(archive));
        expectSameSetupTime(back.start, stored.start, "start");
        expectSameSetupTime(back.length, stored.length, "length");
        EXPECT_EQ(back.frameType, stored.frameType);
        EXPECT_EQ(back.timeType, stored.timeType);
        EXPECT_EQ(back.sampleRate, stored.sampleRate);
        EXPECT_EQ(back.sampleSize, stored.sampleSize);
        expectSameSetupTime(back.displayOffset, reader.displayOffset, "display offset kept");
        EXPECT_EQ(back.panLaw, 4);
        EXPECT_EQ(back.recordFileType, 5);
        EXPECT_EQ(back.barOffset, 11);
        EXPECT_EQ(back.pullFactor, 1.0);
    }
}

// Stores sizes the setup itself doesn't refuse and looks at what comes back: 16, 24 and 32 are
// kept, and every other size in the table becomes 24, whether it is lower, higher, 0 or negative.
// The fallback is 24 and not the initial 16.
TEST(PArrangeSetup, TheBinaryFormKeepsTheThreeSampleSizes)
{
    const struct
    {
        int32 stored;
        int32 read;
    } cases[] = {{16, 16}, {24, 24}, {32, 32}, {8, 24}, {20, 24}, {0, 24}, {-16, 24}, {64, 24}};
    for (const auto& c : cases)
    {
        PArrangeSetup stored;
        stored.sampleSize = c.stored;
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(archive.writeObject(&stored, true));
        }
        stream.seek(0, 0, nullptr);
        FNewArchive archive(&stream, false);
        CmObject* read = archive.readObject("PArrangeSetup", true);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(static_cast<PArrangeSetup*>(read)->sampleSize, c.read) << c.stored;
        read->releaseRef();
    }
}

TEST(PArrangeSetup, ARecordCutShortIsRefusedAndChangesNothing)
{
    PArrangeSetup stored = setupWithEveryFieldSet();
    // Read in place (version 0), the first six fields are all there is.
    FMemoryStream fields;
    {
        FNewArchive archive(&fields, true);
        ASSERT_TRUE(stored.start.writeBinary(archive));
        ASSERT_TRUE(stored.length.writeBinary(archive));
    }
    // The four additions are the frame type, time type, sample rate and sample size, at 4 bytes
    // each. A change in the width of one of these fields has to be followed here, or the loop
    // below stops at the wrong place.
    const int64 firstSix = fields.getSize() + 4 + 4 + 4 + 4;
    FMemoryStream whole;
    {
        FNewArchive archive(&whole, true);
        ASSERT_TRUE(stored.writeBinary(archive));
    }
    // Starts with an empty stream and stops before `firstSix`, the first length at which a version
    // 0 read has all it needs.
    for (int64 cut = 0; cut < firstSix; cut += 2)
    {
        FMemoryStream part;
        part.write(whole.getData(), static_cast<int32>(cut), nullptr);
        part.seek(0, 0, nullptr);
        FNewArchive archive(&part, false);
        // Made anew for each cut. A start or length that was still complete in the shortened data
        // must not show up in it, so the reader may set fields only once all six have been read.
        PArrangeSetup back;
        EXPECT_FALSE(back.readBinary(archive)) << "cut at " << cut;
        expectInitialSetup(back, "unchanged");
    }
    // The whole record of version 2, cut anywhere: no setup.
    FMemoryStream* record = setupRecordOfVersion(stored, 2);
    // The full size is left out because that record would read well. Here the cuts also fall
    // inside the record's own header, before any field of the setup.
    for (int64 cut = 0; cut < record->getSize(); cut += 4)
    {
        FMemoryStream part;
        part.write(record->getData(), static_cast<int32>(cut), nullptr);
        part.seek(0, 0, nullptr);
        FNewArchive archive(&part, false);
        CmObject* read = archive.readObject("PArrangeSetup", true);
        EXPECT_EQ(read, nullptr) << "cut at " << cut;
        // The check above doesn't stop the test, so an object that came back against expectation
        // is still released.
        if (read) read->releaseRef();
    }
    record->releaseRef();
}

// Has to return void for its ASSERTs and expects to run in a new process, where the pool is still
// open. Each part removes the group when it is done, because the next one depends on starting
// without stored keys.
void arrangeSetupDefaultsCases()
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_TRUE(pool && !pool->isClosed());
    const char8* group = PArrangeSetup::kDefaultsGroup;
    pool->removeDefaults(group);

    // Stored and taken back: every field but the time type and the bar
    // offset; the times come back in seconds.
    PArrangeSetup stored = setupWithEveryFieldSet();
    stored.storeDefaults();
    FDefaults* written = pool->getDefaults(group, 0, false);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->getFloat("Sample Rate"), 48000.0);
    EXPECT_EQ(written->getFloat("Pull Factor"), 1.001);
    EXPECT_EQ(written->getInt("Frame Type"), 3);
    // 250 frames at 25 a second are 10 seconds, and 4800000 samples at 48000 a second are 100.
    // Both come from a conversion, so they are compared with a small tolerance, while the display
    // offset was in seconds already and must match exactly.
    EXPECT_DOUBLE_EQ(written->getFloat("Start Time"), 10.0);
    EXPECT_DOUBLE_EQ(written->getFloat("Length"), 100.0);
    EXPECT_EQ(written->getFloat("Display Offset"), -12.5);
    EXPECT_EQ(written->getInt("Sample Size"), 32);
    EXPECT_EQ(written->getInt("Record Filetype"), 2);
    EXPECT_EQ(written->getInt("Panlaw"), 2);
    // The count catches a key that the lines above don't ask for, such as one for the time type or
    // the bar offset.
    EXPECT_EQ(written->getValues().list().count(), 9) << "nothing beside the nine keys";
    PArrangeSetup taken(true);
    EXPECT_EQ(taken.sampleRate, 48000.0f);
    EXPECT_EQ(taken.pullFactor, 1.001);
    EXPECT_EQ(taken.frameType, 3);
    // The stored setup had 10 here; 5 is the initial value, left in place because the group has no
    // key for it.
    EXPECT_EQ(taken.timeType, 5) << "not stored";
    EXPECT_EQ(taken.start.domain, TTimeDomain::secondsDomain);
    EXPECT_DOUBLE_EQ(taken.start.value, 10.0);
    EXPECT_DOUBLE_EQ(taken.length.value, 100.0);
    EXPECT_EQ(taken.displayOffset.value, -12.5);
    EXPECT_EQ(taken.sampleSize, 32);
    EXPECT_EQ(taken.recordFileType, 2);
    EXPECT_EQ(taken.panLaw, 2);
    EXPECT_EQ(taken.barOffset, 0);
    // Only a setup asked to take them does.
    expectInitialSetup(PArrangeSetup(), "without defaults");
    expectInitialSetup(PArrangeSetup(false), "defaults not asked for");
    pool->removeDefaults(group);

    // Without "Sample Rate" nothing is taken.
    pool->setInt(group, "Frame Type", 2);
    // These keys all hold usable values that differ from the initial ones, so a reader that took
    // even one of them without a rate would be noticed.
    pool->setInt(group, "Sample Size", 24);
    pool->setInt(group, "Panlaw", 1);
    pool->setFloat(group, "Pull Factor", 1.2);
    expectInitialSetup(PArrangeSetup(true), "no rate");
    pool->removeDefaults(group);
    expectInitialSetup(PArrangeSetup(true), "no group");

    // A rate alone: the sample size is still checked, the rest stays.
    struct SizeCase
    {
        bool present;
        int32 stored;
        int32 taken;
    };
    // The first row stores no size, so its 0 is never used and the initial 16 stays. In the last
    // row 12 is present but not one of the three sizes, and becomes 24 as in the binary form.
    const SizeCase sizes[] = {{false, 0, 16}, {true, 16, 16}, {true, 24, 24}, {true, 32, 32}, {true, 12, 24}};
    for (const SizeCase& c : sizes)
    {
        pool->setFloat(group, "Sample Rate", 88200.0);
        if (c.present) pool->setInt(group, "Sample Size", c.stored);
        PArrangeSetup setup(true);
        EXPECT_EQ(setup.sampleRate, 88200.0f);
        EXPECT_EQ(setup.sampleSize, c.taken) << c.stored;
        EXPECT_EQ(setup.frameType, 5);
        EXPECT_EQ(setup.panLaw, 6);
        EXPECT_EQ(setup.length.value, 1800.0);
        pool->removeDefaults(group);
    }
}

TEST(PArrangeSetup, TheDefaultsGroup)
{
    inFreshSetupProcess(&arrangeSetupDefaultsCases);
}

TEST(PArrangeSetup, PanLawTexts)
{
    // Codes 2 and 3 share one text. Codes without a law of their own, here 0, 9 and -1, give the
    // same "0dB" as code 4, so the text alone doesn't tell which code is set.
    const struct
    {
        int32 code;
        const char16* text;
    } cases[] = {{1, u"-6dB"},        {5, u"-4.5dB"}, {2, u"-3dB"}, {3, u"-3dB"}, {4, u"0dB"},
                 {6, u"Equal Power"}, {0, u"0dB"},    {9, u"0dB"},  {-1, u"0dB"}};
    for (const auto& c : cases)
    {
        PArrangeSetup setup;
        setup.panLaw = c.code;
        // Filled beforehand to show that the text is replaced and not added to.
        Veltraxon::String text(u"previous");
        Veltraxon::String& answered = setup.getPanLawText(text);
        // The answer must be the caller's own string, not another one with equal content, so that
        // the call can be used directly in an expression.
        EXPECT_EQ(&answered, &text);
        // Turned into strings because comparing the two character pointers would compare
        // addresses.
        EXPECT_EQ(std::u16string(text.text16()), std::u16string(c.text)) << c.code;
    }
}

TEST(PArrangeSetup, EqualPowerIsShownTranslated)
{
    // "Equal Power" was already asked for untranslated by the test above. In a process where that
    // had happened first, the text would stay English.
    inFreshSetupProcess(
        []
        {
            QuivraTesting::ScopedTranslation translation;
            // Must come before the first getPanLawText call in this process, since the first
            // translation met is the one that is kept.
            translation.add(u"Equal Power", u"Gleiche Leistung");
            PArrangeSetup setup;
            Veltraxon::String text;
            setup.getPanLawText(text);
            EXPECT_EQ(std::u16string(text.text16()), u"Gleiche Leistung");
        });
}

} // namespace
