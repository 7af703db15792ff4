/*
 * Exercises time values and the domains that give them a unit: seconds, samples, frames, or ticks
 * bound to a tempo and a signature track. Conversions between domains come first, then the
 * reference counts a musical domain keeps on its tracks, then arithmetic and comparison. The later
 * parts send times through attribute lists and through the binary archive, including input with
 * tracks or types left out. The two paths differ when tracks are absent: the attribute path turns
 * to the enclosing list and the host's default tracks, while the binary path ends in seconds. Host
 * tracks, archive mode and film rate factor are global state, so whatever changes them has to put
 * them back.
 */
#include "transport/time/ttime.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fmemorystream.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "transport/tempo/tsingletempotrack.h"
#include "transport/time/marchivemode.h"
#include "transporttesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Veltraxon;
using TransportTesting::CountingTempoTrack;
using TransportTesting::PlainSignatureTrack;

namespace
{

// Switches the host's default tracks off for one test.
struct NoHostTracks
{
    NoHostTracks() { TDefaultTracks::setAvailable(false); }
    // Sets the tracks available again whatever the state was before, so the tests take "available"
    // as the normal state.
    ~NoHostTracks() { TDefaultTracks::setAvailable(true); }
};

// Sets archive mode bits for one test.
struct ArchiveModeScope
{
    explicit ArchiveModeScope(uint32 bits) { MArchiveMode |= bits; }
    // Clears the whole mode, not just the bits set here, so two of these scopes can't be nested:
    // the inner one would end the outer one's bits too.
    ~ArchiveModeScope() { MArchiveMode = 0; }
};

template <class Interface>
Interface* query(FUnknown* unknown)
{
    void* found = nullptr;
    if (!unknown || unknown->queryInterface(Interface::iid, &found) != kResultOk) return nullptr;
    return static_cast<Interface*>(found);
}

} // namespace

// Zero is the same instant in each of these domains, so convert can answer without the tracks. The
// counter staying at 0 proves that the musical cases take this shortcut.
TEST(TTimeDomain, ZeroConvertsToZeroWithoutAskingTheTempoTrack)
{
    CountingTempoTrack tempo;
    PlainSignatureTrack signature;
    const TTimeDomain musical(&tempo, &signature);
    const TTimeDomain samples(TTimeDomain::kSamples, 48000.0);
    const TTimeDomain frames(TTimeDomain::kFrames25, 0.0);
    EXPECT_EQ(TTimeDomain::convert(musical, TTimeDomain::secondsDomain, 0.0), 0.0);
    EXPECT_EQ(TTimeDomain::convert(samples, musical, 0.0), 0.0);
    EXPECT_EQ(TTimeDomain::convert(musical, frames, 0.0), 0.0);
    EXPECT_EQ(tempo.conversions, 0);
}

TEST(TTimeDomain, TicksConvertThroughTheTempoTrack)
{
    auto* tempo = new TSingleTempoTrack(120.0f);
    PlainSignatureTrack signature;
    {
        // At 120 bpm a quarter of 480 ticks lasts 0.5 s, and the way back gives 480 again. The
        // block ends both times, and with them their references to the track, before the creator's
        // reference is released below.
        const TTime ticks(tempo, &signature, 480.0);
        EXPECT_DOUBLE_EQ(ticks.seconds(), 0.5);
        const TTime back(ticks.domain, TTime(TTimeDomain::secondsDomain, 0.5));
        EXPECT_DOUBLE_EQ(back.value, 480.0);
    }
    tempo->releaseRef();
}

TEST(TTimeDomain, MusicalDomainsWithOtherTracksConvertThroughSeconds)
{
    CountingTempoTrack fast(120.0f);
    CountingTempoTrack slow(60.0f);
    PlainSignatureTrack signature;
    const TTimeDomain fastDomain(&fast, &signature);
    const TTimeDomain slowDomain(&slow, &signature);
    // Ticks of different tracks have no common scale, so the value goes through seconds: 960 ticks
    // at 120 bpm are 1 s, and 1 s at 60 bpm is one quarter, 480 ticks.
    EXPECT_DOUBLE_EQ(TTimeDomain::convert(fastDomain, slowDomain, 960.0), 480.0);

    // A second domain on the same two tracks counts as the same scale. The value comes back
    // unchanged, and the counter, set to 0 first, shows that no tempo conversion was made.
    const TTimeDomain sameTracks(&fast, &signature);
    fast.conversions = 0;
    EXPECT_EQ(TTimeDomain::convert(fastDomain, sameTracks, 960.0), 960.0);
    EXPECT_EQ(fast.conversions, 0);
}

TEST(TTimeDomain, SetTypeGivesThePeriodOfTheType)
{
    struct Case
    {
        int32 type;
        double rate;
        int32 expectedType;
        double expectedPeriod;
    };
    // Only type 10, samples, takes its period from the rate argument. The frame types are passed
    // rate 0 and use their own rate: type 4 has 30000 / 1001 frames a second, so one frame lasts
    // 1001 / 30000 s. Type 0 falls back to type 1, seconds, and ignores the 44100 it is given.
    const Case cases[] = {
        {0, 44100.0, 1, 1.0}, // a musical domain needs tracks
        {1, 0.0, 1, 1.0},
        {10, 44100.0, 10, 1.0 / 44100.0},
        {3, 0.0, 3, 1.0 / 25.0},
        {4, 0.0, 4, 1001.0 / 30000.0},
        {6, 0.0, 6, 1001.0 / 30000.0},
        {7, 0.0, 7, 1.0 / 30.0},
        {9, 0.0, 9, 1.0 / 96.0},
        {11, 0.0, 11, 1.0 / 60.0},
        {13, 0.0, 13, 1001.0 / 25000.0},
        {42, 0.0, 42, 1.0}, // unknown codes count at rate 1
        {-5, 0.0, -5, 1.0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.type);
        // Starts at 24 frames a second because no row expects a period of 1 / 24: a setType that
        // left the old period in place would fail each row.
        TTimeDomain domain(TTimeDomain::kFrames24, 0.0);
        domain.setType(test.type, test.rate);
        EXPECT_EQ(domain.getType(), test.expectedType);
        EXPECT_DOUBLE_EQ(domain.getPeriod(), test.expectedPeriod);
    }
}

TEST(TTimeDomain, FrameRatesAndClassification)
{
    // Types without a frame rate (musical, seconds, samples) and codes outside the known range
    // answer 1, which makes the rate usable as a divisor without a check.
    for (int32 type : {0, 1, 10, 16, -1})
        EXPECT_EQ(TTimeDomain::framesPerSecond(type), 1.0) << type;
    EXPECT_EQ(TTimeDomain::framesPerSecond(2), 24.0);
    EXPECT_DOUBLE_EQ(TTimeDomain::framesPerSecond(12), 23.976023976023978);
    EXPECT_DOUBLE_EQ(TTimeDomain::framesPerSecond(14), 59.94005994005994);
    EXPECT_EQ(TTimeDomain::framesPerSecond(15), 60.0);

    // Runs one code past each end of the known range, 0 to 15. Drop frame and fractional rate are
    // separate properties: type 6 has both, type 7 drops frames at a whole 30, and type 4 is
    // fractional without dropping.
    for (int32 type = -1; type <= 16; ++type)
    {
        EXPECT_EQ(TTimeDomain::isDropFrame(type), type == 6 || type == 7) << type;
        const bool fractional = type == 4 || type == 6 || type == 12 || type == 13 || type == 14;
        EXPECT_EQ(TTimeDomain::isFractionalRate(type), fractional) << type;
    }
}

TEST(TTimeDomain, TheFilmRateFactorScalesOnlyTheFilmTypes)
{
    // The factor is shared by all domains. It turns 24 into 24.024 for type 8 and 96 into 96.096
    // for type 9, while type 2, also 24 frames a second, stays as it is.
    TTimeDomain::setFilmRateFactor(1.001);
    EXPECT_DOUBLE_EQ(TTimeDomain::framesPerSecond(8), 24.024);
    EXPECT_DOUBLE_EQ(TTimeDomain::framesPerSecond(9), 96.096);
    EXPECT_EQ(TTimeDomain::framesPerSecond(2), 24.0);
    // Has to go back to 1.0, or later tests would see the scaled film rates.
    TTimeDomain::setFilmRateFactor(1.0);
    EXPECT_EQ(TTimeDomain::framesPerSecond(8), 24.0);
}

// Dropping concerns the numbers used to label frames, not how long a frame lasts. So 90 frames are
// 3 s in both 30-frame types, although the domains compare unequal because their types differ. At
// 29.97, 30000 frames last 30000 * 1001 / 30000 = 1001 s.
TEST(TTimeDomain, DropFrameTypesCountLikeTheirRates)
{
    const TTimeDomain thirty(TTimeDomain::kFrames30, 0.0);
    const TTimeDomain thirtyDrop(TTimeDomain::kFrames30Drop, 0.0);
    EXPECT_NE(thirty, thirtyDrop);
    EXPECT_DOUBLE_EQ(TTimeDomain::convert(thirty, thirtyDrop, 90.0), 90.0);
    const TTimeDomain ntscDrop(TTimeDomain::kFrames2997Drop, 0.0);
    EXPECT_DOUBLE_EQ(TTimeDomain::convert(ntscDrop, TTimeDomain::secondsDomain, 30000.0), 1001.0);
}

TEST(TTimeDomain, SampleDomainsOfOtherRatesDiffer)
{
    // Equality looks at the period as well as the type, so two sample domains match only at the
    // same rate. One second is 48000 samples in the first and 44100 in the second.
    const TTimeDomain at48(TTimeDomain::kSamples, 48000.0);
    const TTimeDomain at44(TTimeDomain::kSamples, 44100.0);
    EXPECT_NE(at48, at44);
    EXPECT_DOUBLE_EQ(TTimeDomain::convert(TTimeDomain::secondsDomain, at48, 1.0), 48000.0);
    EXPECT_DOUBLE_EQ(TTimeDomain::convert(at48, at44, 48000.0), 44100.0);
    // For samples the rate comes from the domain passed in; for seconds that domain has no
    // influence and the answer is the plain 86400.
    EXPECT_DOUBLE_EQ(TTimeDomain::unitsPerDay(TTimeDomain::kSamples, at48), 86400.0 * 48000.0);
    EXPECT_EQ(TTimeDomain::unitsPerDay(TTimeDomain::kSeconds, at48), 86400.0);
}

// The counting tracks start at 1, their own reference, and each musical domain that points at a
// track adds one. The numbers below are therefore 1 plus the domains using the track at that
// moment.
TEST(TTimeDomain, TrackReferencesFollowCopiesAndChanges)
{
    CountingTempoTrack tempo;
    CountingTempoTrack otherTempo;
    PlainSignatureTrack signature;
    {
        TTimeDomain musical(&tempo, &signature);
        EXPECT_EQ(tempo.references, 2u);
        TTimeDomain copy(musical);
        EXPECT_EQ(tempo.references, 3u);
        EXPECT_EQ(signature.references, 3u);

        // Only the reference whose pointer changes is replaced.
        copy.setMusical(&otherTempo, &signature);
        EXPECT_EQ(tempo.references, 2u);
        EXPECT_EQ(otherTempo.references, 2u);
        EXPECT_EQ(signature.references, 3u);

        // Assignment gives up the reference on the track it replaces, back to 1 for otherTempo,
        // and takes one on the new track, up to 3 for tempo.
        copy = musical;
        EXPECT_EQ(otherTempo.references, 1u);
        EXPECT_EQ(tempo.references, 3u);
        TTimeDomain& alias = copy;
        copy = alias; // self-assignment keeps the references
        EXPECT_EQ(tempo.references, 3u);

        // A linear type needs no tracks, so both references are released and the pointers cleared.
        // Only `musical` still holds the tracks after this.
        copy.setType(TTimeDomain::kFrames25, 0.0);
        EXPECT_EQ(tempo.references, 2u);
        EXPECT_EQ(signature.references, 2u);
        EXPECT_EQ(copy.getTempoTrack(), nullptr);
    }
    EXPECT_EQ(tempo.references, 1u);
    EXPECT_EQ(otherTempo.references, 1u);
    EXPECT_EQ(signature.references, 1u);
}

// The right operand is converted to the left one's domain before anything is computed, and the
// result is in that domain. With 24 frames at 25 a second being 0.96 s, the sum is 1.96 in
// seconds, while the difference the other way round is 24 - 25 = -1 frame.
TEST(TTime, OperationsConvertTheOtherTimeFirst)
{
    const TTime second(TTimeDomain::secondsDomain, 1.0);
    const TTime frames(TTimeDomain::kFrames25, 0.0, 24.0); // 0.96 s
    EXPECT_FALSE(second < frames);
    EXPECT_TRUE(second > frames);
    EXPECT_FALSE(second <= frames);
    EXPECT_TRUE(frames <= second);
    EXPECT_FALSE(second == frames);
    EXPECT_TRUE(frames == TTime(TTimeDomain::secondsDomain, 0.96));

    TTime sum(second);
    // The compound operators return the new value as a plain number, and `sum` stays in seconds
    // whatever it is combined with.
    EXPECT_DOUBLE_EQ(sum += frames, 1.96);
    EXPECT_DOUBLE_EQ(sum -= frames, 1.0);
    EXPECT_DOUBLE_EQ(second + frames, 1.96);
    EXPECT_DOUBLE_EQ(frames - second, -1.0); // in frames: 24 - 25
    EXPECT_DOUBLE_EQ(TTime(TTimeDomain::secondsDomain, 2.5).modulo(second), 0.5);
    EXPECT_EQ(sum.domain, TTimeDomain::secondsDomain);

    TTime target(TTimeDomain::kSamples, 1000.0, 0.0);
    // setTime takes over the instant but keeps the target's own domain: 0.96 s at 1000 samples a
    // second is 960. convertTo gives the same number and leaves its source untouched.
    EXPECT_DOUBLE_EQ(target.setTime(frames), 960.0);
    EXPECT_DOUBLE_EQ(frames.convertTo(target.domain), 960.0);
    EXPECT_EQ(frames.value, 24.0);

    TTime moved(frames);
    // Changing the domain converts the value too, so the time still means the same instant, now
    // written as 0.96.
    moved.setDomain(TTimeDomain::secondsDomain);
    EXPECT_DOUBLE_EQ(moved.value, 0.96);
    EXPECT_EQ(moved.domain, TTimeDomain::secondsDomain);
}

class TTimeAttributes : public testing::Test
{
protected:
    void SetUp() override { FHostClasses::runRegistrars(); }

    // A "Domain" sub-list holding only the type.
    static void storeBareDomain(FAttributes& attributes, int32 type)
    {
        auto* domain = new FAttributes;
        domain->setInt("Type", type);
        // With 1 as the last argument the list takes over the creator's reference, which is why
        // `domain` isn't released here. The same holds for the tracks other tests put into lists:
        // the list is then their only owner.
        attributes.setObject("Domain", domain, 1);
    }
};

TEST_F(TTimeAttributes, LinearTimesRoundTrip)
{
    const TTime stored(TTimeDomain::kSamples, 48000.0, 96000.0);
    FAttributes attributes;
    // The cast is needed because storeAttributes is not a const method.
    ASSERT_TRUE(const_cast<TTime&>(stored).storeAttributes(attributes));
    EXPECT_EQ(attributes.getFloatValue("Time"), 96000.0);
    FAttributes* domain = attributes.getSubAttributes("Domain");
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->getInt64Value("Type"), 10);
    EXPECT_DOUBLE_EQ(domain->getFloatValue("Period"), 1.0 / 48000.0);

    // Starts as a default time, so the matching type and period can only have come from the list.
    TTime restored;
    ASSERT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.value, 96000.0);
    EXPECT_EQ(restored.domain, stored.domain);
}

TEST_F(TTimeAttributes, MusicalTimesKeepTheirTracks)
{
    auto* tempo = new TLocalTempoTrack;
    auto* signature = new TDefaultSignatureTrack;
    {
        // The restored domain points at the very same track objects, since the attribute list
        // holds them and not copies. The block ends the list and both times first, so the counts
        // checked after it must be back to the creator's 1.
        TTime stored(tempo, signature, 1920.0);
        FAttributes attributes;
        ASSERT_TRUE(stored.storeAttributes(attributes));
        TTime restored;
        ASSERT_TRUE(restored.restoreAttributes(attributes));
        EXPECT_TRUE(restored.domain.isMusical());
        EXPECT_EQ(restored.domain.getTempoTrack(), static_cast<ITempoTrack*>(tempo));
        EXPECT_EQ(restored.domain.getSignatureTrack(), static_cast<ISignatureTrack*>(signature));
        EXPECT_EQ(restored.value, 1920.0);
    }
    EXPECT_EQ(tempo->getRefCount(), 1);
    EXPECT_EQ(signature->getRefCount(), 1);
    tempo->releaseRef();
    signature->releaseRef();
}

TEST_F(TTimeAttributes, TracksAreFoundInTheEnclosingList)
{
    auto* tempo = new TLocalTempoTrack;
    auto* signature = new TDefaultSignatureTrack;
    FAttributes attributes;
    attributes.setFloat("Time", 480.0);
    // The domain entry says musical but holds no tracks. They lie one level up, beside "Time", and
    // restoring has to look there before it turns to the host's tracks.
    storeBareDomain(attributes, 0);
    attributes.setObject("Tempo Track", tempo, 1);
    attributes.setObject("Signature Track", signature, 1);
    TTime restored;
    ASSERT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.domain.getTempoTrack(), static_cast<ITempoTrack*>(tempo));
    EXPECT_EQ(restored.domain.getSignatureTrack(), static_cast<ISignatureTrack*>(signature));
}

TEST_F(TTimeAttributes, WithoutStoredTracksTheHostTracksAreTaken)
{
    FAttributes attributes;
    attributes.setFloat("Time", 480.0);
    storeBareDomain(attributes, 0);
    TTime restored;
    ASSERT_TRUE(restored.restoreAttributes(attributes));
    ASSERT_TRUE(restored.domain.isMusical());
    EXPECT_NE(CmObject::castFromUnknown(restored.domain.getTempoTrack(), "TLocalTempoTrack"), nullptr);
    EXPECT_NE(CmObject::castFromUnknown(restored.domain.getSignatureTrack(), "TDefaultSignatureTrack"),
              nullptr);
    // One quarter of 480 ticks lasting 0.5 s shows that the host's tempo track runs at 120 bpm
    // here.
    EXPECT_DOUBLE_EQ(restored.seconds(), 0.5);
}

TEST_F(TTimeAttributes, WithoutAnyTracksTheTimeBecomesSecondsAndFails)
{
    NoHostTracks noHost;
    FAttributes attributes;
    attributes.setFloat("Time", 3.0);
    storeBareDomain(attributes, 0);
    // Begins in frames so that ending in seconds is a visible change. The call reports failure,
    // yet the stored number is taken over: 3.0, now read as seconds, because a musical domain
    // can't exist without tracks.
    TTime restored(TTimeDomain::kFrames25, 0.0, 0.0);
    EXPECT_FALSE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.domain, TTimeDomain::secondsDomain);
    EXPECT_EQ(restored.value, 3.0);
}

TEST_F(TTimeAttributes, AStoredObjectWithoutTheInterfaceFails)
{
    auto* tempo = new TLocalTempoTrack;
    auto* notATrack = new FAttributes;
    auto* domain = new FAttributes;
    domain->setInt("Type", 0);
    domain->setObject("Tempo Track", tempo, 1);
    domain->setObject("Signature Track", notATrack, 1);
    FAttributes attributes;
    attributes.setObject("Domain", domain, 1);
    TTime restored;
    // One object of the wrong class spoils the whole domain, although the tempo track beside it is
    // good. The host's tracks don't step in for it either, unlike the case where nothing is
    // stored: they are available here, and the domain still becomes seconds.
    EXPECT_FALSE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.domain, TTimeDomain::secondsDomain);
    // A count of 1 shows that any reference taken on the good track while restoring was given back
    // on failure.
    EXPECT_EQ(tempo->getRefCount(), 1); // held by the list only
}

TEST_F(TTimeAttributes, WithoutADomainTheTimeKeepsItsDomain)
{
    FAttributes attributes;
    attributes.setFloat("Time", 50.0);
    TTime restored(TTimeDomain::kFrames25, 0.0, 0.0);
    EXPECT_FALSE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.domain, TTimeDomain(TTimeDomain::kFrames25, 0.0));

    // A domain entry without "Type" is treated like no entry at all: its period of 0.5 is not
    // applied, and the time stays at 25 frames a second.
    auto* typeless = new FAttributes;
    typeless->setFloat("Period", 0.5);
    attributes.setObject("Domain", typeless, 1);
    EXPECT_FALSE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.domain, TTimeDomain(TTimeDomain::kFrames25, 0.0));
}

TEST_F(TTimeAttributes, ALinearDomainWithoutPeriod)
{
    FAttributes attributes;
    storeBareDomain(attributes, TTimeDomain::kFrames30);

    // A linear domain keeps its period.
    TTime linear(TTimeDomain::kSamples, 1000.0, 0.0);
    // Only the type is replaced, so the result is a 30-frame type that still counts in steps of 1
    // / 1000 s. Code reading such a list must not derive the period from the type.
    EXPECT_TRUE(linear.restoreAttributes(attributes));
    EXPECT_EQ(linear.domain.getType(), TTimeDomain::kFrames30);
    EXPECT_DOUBLE_EQ(linear.domain.getPeriod(), 1.0 / 1000.0);

    // A musical one had no period: the type's own is taken.
    CountingTempoTrack tempo;
    PlainSignatureTrack signature;
    TTime musical(&tempo, &signature, 0.0);
    EXPECT_TRUE(musical.restoreAttributes(attributes));
    EXPECT_EQ(musical.domain.getType(), TTimeDomain::kFrames30);
    EXPECT_DOUBLE_EQ(musical.domain.getPeriod(), 1.0 / 30.0);
    // Leaving the musical domain released the track; what remains is the track's own reference.
    EXPECT_EQ(tempo.references, 1u);
}

TEST_F(TTimeAttributes, TrackPresetsStoreNoTracks)
{
    auto* tempo = new TLocalTempoTrack;
    auto* signature = new TDefaultSignatureTrack;
    FAttributes attributes;
    {
        // The bit is set only while storing. It ends with the block, so restoring below runs in
        // the normal mode.
        ArchiveModeScope preset(kArchiveNoTimeTracks);
        TTime stored(tempo, signature, 960.0);
        ASSERT_TRUE(stored.storeAttributes(attributes));
    }
    FAttributes* domain = attributes.getSubAttributes("Domain");
    ASSERT_NE(domain, nullptr);
    EXPECT_FALSE(domain->hasAttribute("Tempo Track"));
    EXPECT_FALSE(domain->hasAttribute("Signature Track"));
    // Restored, the time lands on the host's tracks.
    TTime restored;
    ASSERT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_TRUE(restored.domain.isMusical());
    // The stored type is still musical, so tracks have to be found, and they are not the ones the
    // time was stored with.
    EXPECT_NE(restored.domain.getTempoTrack(), static_cast<ITempoTrack*>(tempo));
    tempo->releaseRef();
    signature->releaseRef();
}

TEST_F(TTimeAttributes, TracksThatAreNoFrameworkObjectsAreNotStored)
{
    CountingTempoTrack tempo;
    PlainSignatureTrack signature;
    TTime stored(&tempo, &signature, 960.0);
    FAttributes attributes;
    // Storing succeeds even though the tracks are left out. A reader then finds type 0 without
    // tracks, the same state as in the tests with a bare domain.
    ASSERT_TRUE(stored.storeAttributes(attributes));
    FAttributes* domain = attributes.getSubAttributes("Domain");
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->getInt64Value("Type"), 0);
    EXPECT_FALSE(domain->hasAttribute("Tempo Track"));
}

namespace
{

// Writes one time with the binary archive and reads it back into `restored`.
bool roundTrip(TTime& stored, TTime& restored, FMemoryStream& stream)
{
    {
        // The writer ends with this block, before the stream is rewound and a reader is set on it.
        FNewArchive writer(&stream, true);
        if (!stored.writeBinary(writer)) return false;
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    return restored.readBinary(reader);
}

} // namespace

TEST(TTimeBinary, ALinearTimeIsValueTypeAndPeriod)
{
    TTime stored(TTimeDomain::kSamples, 44100.0, 22050.0);
    FMemoryStream stream;
    TTime restored;
    ASSERT_TRUE(roundTrip(stored, restored, stream));
    EXPECT_EQ(restored.value, 22050.0);
    EXPECT_EQ(restored.domain, stored.domain);

    // The record has no header: 8 bytes of value, 4 of type and 8 of period, 20 in all. Reading it
    // below without an archive pins that order, which readBinary depends on.
    EXPECT_EQ(stream.getSize(), 8 + 4 + 8);
    stream.rewind();
    double value = 0.0;
    int32 type = 0;
    double period = 0.0;
    ASSERT_TRUE(stream.readDouble(value) && stream.readInt32(type) && stream.readDouble(period));
    EXPECT_EQ(value, 22050.0);
    EXPECT_EQ(type, 10);
    EXPECT_EQ(period, 1.0 / 44100.0);
}

TEST(TTimeBinary, AMusicalTimeCarriesItsTracksAsObjects)
{
    auto* tempo = new TLocalTempoTrack;
    auto* signature = new TDefaultSignatureTrack;
    TTime stored(tempo, signature, 960.0);
    FMemoryStream stream;
    TTime restored;
    ASSERT_TRUE(roundTrip(stored, restored, stream));
    ASSERT_TRUE(restored.domain.isMusical());
    // The tracks are checked by class and not by pointer, because reading builds objects from the
    // stream instead of finding the stored ones.
    EXPECT_NE(CmObject::castFromUnknown(restored.domain.getTempoTrack(), "TLocalTempoTrack"), nullptr);
    EXPECT_NE(CmObject::castFromUnknown(restored.domain.getSignatureTrack(), "TDefaultSignatureTrack"),
              nullptr);
    EXPECT_EQ(restored.value, 960.0);
    // `stored` still holds its own references here, so the tracks outlive these calls and go when
    // it is destroyed.
    tempo->releaseRef();
    signature->releaseRef();
}

TEST(TTimeBinary, MissingTrackObjectsLeaveSeconds)
{
    // Tracks that are no framework objects are written as null objects.
    CountingTempoTrack tempo;
    PlainSignatureTrack signature;
    TTime stored(&tempo, &signature, 960.0);
    FMemoryStream stream;
    TTime restored(TTimeDomain::kFrames25, 0.0, 0.0);
    // Unlike restoring from attributes, null track objects count as a successful read, and the
    // host's tracks are not tried: the time simply ends in seconds.
    EXPECT_TRUE(roundTrip(stored, restored, stream));
    EXPECT_EQ(restored.domain, TTimeDomain::secondsDomain);
}

TEST(TTimeBinary, AnObjectWithoutTheInterfaceFails)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        // Builds by hand the record of a musical time: value, type 0, then two objects where the
        // tempo and the signature track belong. Both are attribute lists, which offer neither
        // interface.
        stream.writeDouble(1.0);
        stream.writeInt32(0);
        auto* notATrack = new FAttributes;
        writer.writeObject(notATrack, true);
        writer.writeObject(notATrack, true);
        // Writing an object doesn't take over the creator's reference, so it is released here.
        notATrack->releaseRef();
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    TTime restored;
    EXPECT_FALSE(restored.readBinary(reader));
    EXPECT_EQ(restored.domain, TTimeDomain::secondsDomain);
}
