/*
 * Checks the time values of the transport: their text, stepping, ranges, domains, change notices
 * and storage. A value holds a number counted in its domain, so most tests set a time in one unit
 * and read it back as text or in another unit. The texts also depend on shared state, namely the
 * global display flags and the installed display host, which small scoped helpers set for one test
 * and put back. Notices to dependents are deferred, so a test must call settle() before it reads a
 * watcher's count, and it removes its watchers before they go out of scope.
 */
#include "transport/values/ttimevalue.h"

#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "gui/controller/ucontroller.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimefields.h"
#include "transport/values/ttransportdisplayhost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Lets the checks compare against plain literals. The buffer starts zeroed and the returned string
// is built up to its first zero byte, so it owns its characters once the buffer is gone.
std::string asciiOfValue(const UValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    char buffer[256] = {};
    text.copyTo8(buffer, sizeof(buffer));
    return buffer;
}

// Holds the global display flags at a given setting for one scope. Scopes may nest: each one
// remembers the flags it found, so an inner one gives back the outer one's setting.
struct ValueDisplayFlags
{
    // The old flags are read in the initialiser, before the body overwrites them; read any later,
    // they would be lost.
    explicit ValueDisplayFlags(uint32 flags) : before(TTimeFormats::getTimeDisplayFlags())
    {
        TTimeFormats::setTimeDisplayFlags(flags);
    }
    ~ValueDisplayFlags() { TTimeFormats::setTimeDisplayFlags(before); }
    uint32 before;
};

// The transport device's part as the values see it, installed for one test.
class FakeDisplayHost : public TTransportDisplayHost
{
public:
    FakeDisplayHost() { install(this); }
    // Leaves no host installed instead of bringing back an earlier one, so two of these can't be
    // nested. In the tests the host is declared ahead of the values that ask it, and so is
    // destroyed after them.
    ~FakeDisplayHost() { install(nullptr); }

    TTime getDisplayTimeOffset() override { return TTime(TTimeDomain::secondsDomain, offsetSeconds); }
    int32 getDisplayBarOffset() override { return barOffset; }
    CmObject* getDisplayFormatObject() override { return formatObject; }
    // Answers that there is no running time and leaves the argument untouched, so the values show
    // their own time.
    bool getRunningDisplayTime(TTime&) override { return false; }

    double offsetSeconds = 0.0;
    int32 barOffset = 0;
    CmObject* formatObject = nullptr;
};

// Counts the change notices it hears.
class ValueWatcher : public CmObject
{
public:
    // Only kChanged is counted, but the sender is kept for any code that arrives.
    void update(CmObject* sender, int32 code) override
    {
        if (code == UValue::kChanged) ++changes;
        lastSender = sender;
    }
    int changes = 0;
    CmObject* lastSender = nullptr;
};

// A global transport (never started) with the host's default tracks.
class TimeValueTransportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FHostClasses::runRegistrars();
        transport = new TGTransport;
    }
    // Drops the reference that came with new in SetUp, so each test gets a transport of its own.
    void TearDown() override { transport->releaseRef(); }

    TGTransport* transport = nullptr;
};

// Dependents hear in the idle pass.
void settle()
{
    UController::instance().idle();
}

TTime secondsOf(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

} // namespace

TEST(TTimeValue, EveryValueStartsNumericAndEnabled)
{
    std::vector<std::unique_ptr<UValue>> values;
    values.emplace_back(new TTimeValue);
    values.emplace_back(new TPrerollValue(TTimeDomain(), false));
    values.emplace_back(new TTimeProxyValue);
    values.emplace_back(new TDiffTimeValue);
    values.emplace_back(new TTimeDomainValue);
    values.emplace_back(new TTimeFormatValue);
    values.emplace_back(new TTempoValue);
    values.emplace_back(new TSignatureValue);
    // The same flags word is expected of eight classes, so a class whose constructor sets up
    // something else is named in the failure message.
    for (const auto& value : values)
        EXPECT_EQ(value->getFlags(), 0x202u) << value->className();
}

TEST(TTimeValue, ShowsAndStepsInItsDomain)
{
    // Fixes the flags for the whole test, so that the texts don't depend on what was set before
    // it.
    const ValueDisplayFlags display(TTimeFormats::kFeetFromProjectStart);
    TTimeValue seconds{TTimeDomain()};
    EXPECT_EQ(asciiOfValue(seconds), "0:00:00.000");
    ValueWatcher watcher;
    seconds.addDependent(&watcher);
    seconds.increment();
    EXPECT_EQ(seconds.getTime().value, 1.0);
    EXPECT_EQ(asciiOfValue(seconds), "0:00:01.000");
    settle();
    EXPECT_EQ(watcher.changes, 1);
    seconds.decrement();
    settle();
    seconds.decrement(); // stays at the minimum, yet the step is announced
    settle();
    EXPECT_EQ(seconds.getTime().value, 0.0);
    EXPECT_EQ(watcher.changes, 3);
    seconds.removeDependent(&watcher);

    // A step is one unit of the domain: here one frame, 1/25 s or 0.04 s, where the seconds value
    // above stepped by a whole second.
    TTimeValue frames{TTimeDomain(TTimeDomain::kFrames25, 1.0)};
    frames.increment();
    EXPECT_EQ(frames.getTime().value, 1.0);
    EXPECT_EQ(asciiOfValue(frames), "0:00:00:01");
    EXPECT_NEAR(frames.getSeconds(), 0.04, 1e-12);

    auto* tempo = new TLocalTempoTrack;
    auto* signature = new TDefaultSignatureTrack;
    TTimeValue musical{TTimeDomain(tempo, signature)};
    musical.increment();
    // A musical step is a quarter note of 480 ticks. Positions count from 1, so tick 480 in 4/4 is
    // bar 1, beat 2, first sixteenth, tick 0.
    EXPECT_EQ(musical.getTime().value, 480.0);
    EXPECT_EQ(asciiOfValue(musical), "1.02.01.000");
    musical.setCompact(true);
    EXPECT_EQ(asciiOfValue(musical), "1.2.1.0");
    // Parts left out of the text count as their first position. Bar 3, beat 3 is two full bars of
    // 1920 ticks and two beats of 480, which makes 4800.
    musical.fromString(u"3.3");
    EXPECT_EQ(musical.getTime().value, 2 * 1920.0 + 960.0);
    // These are the test's own references. The value is still in scope here but isn't read again.
    tempo->releaseRef();
    signature->releaseRef();

    // The display string is compact without changing the value's form.
    TTimeValue compact(secondsOf(61.25));
    Veltraxon::String shown;
    compact.getDisplayString(shown);
    EXPECT_EQ(shown, u"1:01.250");
    EXPECT_FALSE(compact.isCompact());
}

TEST(TTimeValue, KeepsToItsRange)
{
    TTimeValue unipolar{TTimeDomain()};
    // The limit of 31536000 s is 365 days of 86400 s. 400 days would be 34560000 s, so the time
    // stops at the limit, and a negative time stops at 0.
    unipolar.setSeconds(400.0 * 86400.0, false);
    EXPECT_EQ(unipolar.getTime().value, 31536000.0);
    unipolar.setSeconds(-5.0, false);
    EXPECT_EQ(unipolar.getTime().value, 0.0);
    EXPECT_EQ(unipolar.getMin(), 0);
    EXPECT_EQ(unipolar.getMax(), 31536000);

    // The second argument opens the range below zero, down to the same distance as above it.
    TTimeValue bipolar(TTimeDomain(), true);
    bipolar.setSeconds(-5.0, false);
    EXPECT_EQ(bipolar.getTime().value, -5.0);
    bipolar.setSeconds(-400.0 * 86400.0, false);
    EXPECT_EQ(bipolar.getTime().value, -31536000.0);

    // The range is converted into the value's domain, and the integer views
    // stop at the ends of 32 bits.
    TTimeValue samples{TTimeDomain(TTimeDomain::kSamples, 48000.0)};
    TTime high;
    samples.getMaxTime(high);
    EXPECT_DOUBLE_EQ(high.value, 31536000.0 * 48000.0);
    // The upper end is about 1.5e12 samples, far more than 32 bits hold, so the integer view stops
    // at INT32_MAX. Changing back to seconds must still give the full 31536000, which shows that
    // the range isn't kept in the shortened integer.
    EXPECT_EQ(samples.getMax(), INT32_MAX);
    samples.setDomain(TTimeDomain(TTimeDomain::kSeconds, 1.0));
    samples.getMaxTime(high);
    EXPECT_DOUBLE_EQ(high.value, 31536000.0);

    // A new minimum above the time moves it; a maximum below the minimum
    // takes the minimum with it.
    TTimeValue limited(secondsOf(3.0), true);
    // The limit may come in another domain than the value's: 100 frames at 25 a second are 4 s,
    // which pushes the time up from 3 s.
    limited.setMinTime(TTime(TTimeDomain(TTimeDomain::kFrames25, 1.0), 100.0));
    EXPECT_DOUBLE_EQ(limited.getTime().value, 4.0);
    // The maximum of 2 s lies below the minimum of 4 s, so minimum and time both come down to 2 s.
    limited.setMaxTime(secondsOf(2.0));
    TTime low;
    limited.getMinTime(low);
    EXPECT_EQ(low.value, 2.0);
    EXPECT_EQ(limited.getTime().value, 2.0);

    // The integer setter is not limited.
    unipolar.setValue(-7);
    EXPECT_EQ(unipolar.getValue(), -7);
}

TEST(TTimeValue, AddsTheTransportDisplayOffsets)
{
    FakeDisplayHost host;
    host.offsetSeconds = 10.0;
    host.barOffset = 2;
    const ValueDisplayFlags display(TTimeFormats::kFeetFromProjectStart);

    TTimeValue frames{TTimeDomain(TTimeDomain::kFrames25, 1.0)};
    // Frame 0 of the project is shown 10 s later. Reading text takes the offset off again: 12 s
    // and 5 frames less 10 s is 2 s and 5 frames, or 55 frames.
    EXPECT_EQ(asciiOfValue(frames), "0:00:10:00");
    frames.fromString(u"0:00:12:05");
    EXPECT_EQ(frames.getTime().value, 55.0);
    // A raw value leaves the offset out of its text, so the stored 55 frames show as they are.
    frames.setRaw(true);
    EXPECT_EQ(asciiOfValue(frames), "0:00:02:05");

    // Feet and frames count from the project start while the option is on.
    TTimeValue film(TTime(TTimeDomain::kFilm16mm, 1.0, 41.0));
    // At 40 frames to the foot, 41 frames are one foot and one frame. With the option off, the
    // offset's 240 frames add six feet.
    EXPECT_EQ(asciiOfValue(film), "1'01");
    {
        const ValueDisplayFlags off(0);
        EXPECT_EQ(asciiOfValue(film), "7'01"); // 10 s is 240 frames
        film.fromString(u"7'01");
        EXPECT_EQ(film.getTime().value, 41.0);
    }

    auto* tempo = new TLocalTempoTrack;
    auto* signature = new TDefaultSignatureTrack;
    TTimeValue musical{TTimeDomain(tempo, signature)};
    // Musical text takes the bar offset and not the 10 s: the first bar is shown as bar 3.
    // Entering bar 4 therefore means the second bar, at tick 1920.
    EXPECT_EQ(asciiOfValue(musical), "3.01.01.000");
    musical.fromString(u"4");
    EXPECT_EQ(musical.getTime().value, 1920.0);
    // A length counts from 0 and takes no bar offset, so 1920 ticks read as one bar and nothing
    // more.
    musical.setLength(true);
    EXPECT_EQ(asciiOfValue(musical), "1.00.00.000");
    tempo->releaseRef();
    signature->releaseRef();

    // TTime's own text includes the offsets too.
    Veltraxon::String text;
    // -11 s plus the 10 s offset is -1 s, written as one day back and then the time of day forward
    // from there. Parsing goes the other way: 30 s less 10 s gives 20 s.
    secondsOf(-11.0).getText(text);
    EXPECT_EQ(text, u"-1 23:59:59.000");
    TTime parsed = secondsOf(0.0);
    parsed.setFromText(u"0:00:30.000");
    EXPECT_EQ(parsed.value, 20.0);
}

TEST(TTimeValue, TimeTextWithoutOffsets)
{
    Veltraxon::String text;
    TTime(TTimeDomain::secondsDomain, -1.0).getText(text);
    EXPECT_EQ(text, u"-1 23:59:59.000");
    // Far beyond the range of a time value: the text is not limited.
    TTime(TTimeDomain::kSamples, 48000.0, 5e10).getText(text);
    EXPECT_EQ(text, u"50000000000");
    TTime frames(TTimeDomain::kFrames25, 1.0, 0.0);
    // Digits without separators are split from the right: 10 s and 00 frames, which is 250 frames.
    // Empty text leaves the time as it was.
    frames.setFromText(u"1000");
    EXPECT_EQ(frames.value, 250.0);
    frames.setFromText(u"");
    EXPECT_EQ(frames.value, 250.0);
}

TEST_F(TimeValueTransportTest, FollowsTheTransportDisplayFormat)
{
    FakeDisplayHost host;
    CmObject format;
    // The host hands out this object before any value starts to follow, and the notices sent from
    // it below drive the following.
    host.formatObject = &format;
    transport->setTimeDomainType(TTimeDomain::kFrames25);

    TTimeValue position(secondsOf(2.0));
    position.setFollowTransport(true);
    EXPECT_TRUE(position.isFollowTransport());
    EXPECT_EQ(asciiOfValue(position), "0:00:02:00");
    // The text is read in the transport's frames, but the time stays in the value's own seconds: 3
    // s and 5 frames of 0.04 s make 3.2 s.
    position.fromString(u"0:00:03:05");
    EXPECT_EQ(position.getTime().domain.getType(), TTimeDomain::kSeconds);
    EXPECT_DOUBLE_EQ(position.getTime().value, 3.2);
    // The domain is the transport's while following.
    position.setDomain(TTimeDomain(TTimeDomain::kSamples, 44100.0));
    EXPECT_EQ(position.getTime().domain.getType(), TTimeDomain::kSeconds);

    ValueWatcher watcher;
    position.addDependent(&watcher);
    format.changed(1);
    settle();
    EXPECT_EQ(watcher.changes, 1);
    // Code 1 is passed on to the value's dependents as a change, while code 2 ends the following
    // at once, with no idle pass needed. After that a further code 1 goes unheard, and the text
    // returns to the value's own seconds.
    format.changed(2);
    EXPECT_FALSE(position.isFollowTransport());
    format.changed(1);
    settle();
    EXPECT_EQ(watcher.changes, 1);
    EXPECT_EQ(asciiOfValue(position), "0:00:03.200");
    position.removeDependent(&watcher);

    // A copy follows on its own account.
    position.setFollowTransport(true);
    {
        TTimeValue copy(position);
        EXPECT_TRUE(copy.isFollowTransport());
    }
    position.setFollowTransport(false);
}

TEST_F(TimeValueTransportTest, FormatMenuTakesTheTransportFrameRate)
{
    transport->setFrameRateType(TTimeDomain::kFrames2997Drop);
    transport->setSampleRate(96000.0);
    TTimeFormatValue format;
    EXPECT_EQ(format.getMax(), 3);
    EXPECT_EQ(format.getValue(), 1);
    // The menu's indexes are 0 for musical, 1 for seconds, 2 for time code and 3 for samples.
    // Index 2 names no rate itself, so the type comes from the transport.
    format.setValue(2);
    EXPECT_EQ(format.getType(), TTimeDomain::kFrames2997Drop);
    EXPECT_EQ(format.getValue(), 2);
    EXPECT_EQ(asciiOfValue(format), "Timecode");
    // A stored time code type answers the transport's present rate.
    transport->setFrameRateType(TTimeDomain::kFrames24);
    EXPECT_EQ(format.getDomain().getType(), TTimeDomain::kFrames24);
    format.setValue(3);
    EXPECT_EQ(format.getType(), TTimeDomain::kSamples);
    EXPECT_DOUBLE_EQ(format.getDomain().getPeriod(), 1.0 / 96000.0);
    EXPECT_EQ(format.getValue(), 3);
    format.setValue(0);
    EXPECT_EQ(format.getType(), TTimeDomain::kMusical);
    EXPECT_TRUE(format.getDomain() == transport->getMusicalDomain());
    EXPECT_EQ(format.getValue(), 0);

    // Reading maps many types onto four indexes: the drop-frame and 60-frame types both read as
    // time code, and user frames fall back to the index of seconds.
    const struct
    {
        int32 type;
        int32 index;
    } reads[] = {{TTimeDomain::kFrames2997Drop, 2},
                 {TTimeDomain::kFrames60, 2},
                 {TTimeDomain::kUserFrames, 1},
                 {TTimeDomain::kSeconds, 1},
                 {TTimeDomain::kSamples, 3}};
    for (const auto& r : reads)
        EXPECT_EQ(TTimeFormatValue(TTimeDomain(r.type, 48000.0)).getValue(), r.index) << r.type;

    // The domain chooser: types 0 to 7 and samples at index 8.
    TTimeDomainValue chooser(TTimeDomain::kFrames30, 1.0);
    EXPECT_EQ(chooser.getValue(), 5);
    ValueWatcher watcher;
    chooser.addDependent(&watcher);
    chooser.setValue(8);
    EXPECT_EQ(chooser.getType(), TTimeDomain::kSamples);
    EXPECT_DOUBLE_EQ(chooser.getDomain().getPeriod(), 1.0 / 96000.0);
    // Choosing the same index twice before one idle pass is heard as a single change.
    chooser.setValue(8);
    settle();
    EXPECT_EQ(watcher.changes, 1);
    EXPECT_EQ(asciiOfValue(chooser), "Samples");
    chooser.fromString(u"29.97 dfps");
    EXPECT_EQ(chooser.getType(), TTimeDomain::kFrames2997Drop);
    chooser.fromString(u"29.97");
    EXPECT_EQ(chooser.getType(), TTimeDomain::kFrames2997Drop);
    chooser.removeDependent(&watcher);

    // A time value takes its domain from the chooser.
    TTimeValue time(secondsOf(1.0));
    // The time is converted along with the domain, so 1 s becomes about 29.97 frames. A value that
    // isn't a domain chooser is refused with false.
    EXPECT_TRUE(time.setDomainFrom(&chooser));
    EXPECT_EQ(time.getTime().domain.getType(), TTimeDomain::kFrames2997Drop);
    EXPECT_NEAR(time.getTime().value, 29.97, 0.001);
    TTempoValue notADomain;
    EXPECT_FALSE(time.setDomainFrom(&notADomain));
}

TEST(TTimeValue, SignatureAndTempoValues)
{
    TSignatureValue signature;
    EXPECT_EQ(asciiOfValue(signature), "4/4");
    // The rows run in order on one signature, since a denominator that isn't a power of two moves
    // one step from the present one: 5 gives 8 from 4, but 4 from 8, and 7 from 2 gives only 4.
    // Numerators stay within 1 to 9 and denominators within 2 to 8, so 12/16 becomes 9/8 and 0/1
    // becomes 1/2.
    const struct
    {
        int32 numerator;
        int32 denominator;
        const char* text;
    } steps[] = {
        {4, 5, "4/8"},                                 // from 4: up to 8
        {4, 5, "4/4"},                                 // from 8: down to 4
        {12, 16, "9/8"}, {0, 1, "1/2"}, {3, 3, "3/4"}, // from 2: up to 4
        {3, 3, "3/2"},   {5, 7, "5/4"}, {5, 0, "5/2"},
    };
    for (const auto& s : steps)
    {
        signature.setRational(s.numerator, s.denominator);
        EXPECT_EQ(asciiOfValue(signature), s.text) << s.numerator << "/" << s.denominator;
    }
    signature.fromString(u"7/8");
    EXPECT_EQ(signature.getNumerator(), 7);
    EXPECT_EQ(signature.getDenominator(), 8);
    // Stepping moves the numerator alone: 7 goes to 8, then 9, and the third step stays there.
    signature.increment();
    signature.increment();
    signature.increment();
    EXPECT_EQ(asciiOfValue(signature), "9/8");

    TTempoValue tempo;
    EXPECT_EQ(tempo.getFloat(), 120.0f);
    EXPECT_EQ(asciiOfValue(tempo), "120.00");
    // Tempos are held between 1 and 300, whether they come as a number or as text.
    tempo.setFloat(500.0f);
    EXPECT_EQ(tempo.getFloat(), 300.0f);
    tempo.fromString(u"0.5");
    EXPECT_EQ(tempo.getFloat(), 1.0f);
}

TEST(TTimeValue, ProxyMirrorsItsTarget)
{
    auto* target = new TTimeValue(secondsOf(2.0));
    TTimeProxyValue proxy(TTimeDomain(TTimeDomain::kFrames25, 1.0));
    ValueWatcher watcher;
    proxy.addDependent(&watcher);
    // Taking a target copies its time and range into the proxy's own domain: 2 s are 50 frames.
    // The watcher is already attached, so it hears this as a change.
    proxy.setTarget(target);
    EXPECT_EQ(proxy.getTime().value, 50.0);
    TTime high;
    proxy.getMaxTime(high);
    EXPECT_DOUBLE_EQ(high.value, 31536000.0 * 25);
    settle();
    EXPECT_EQ(watcher.changes, 1);

    // The proxy follows its target in the idle pass.
    target->setSeconds(4.0, false);
    settle();
    EXPECT_EQ(proxy.getTime().value, 100.0);
    EXPECT_EQ(watcher.changes, 2);

    // The proxy's own change goes to the target, and only once.
    ValueWatcher targetWatcher;
    target->addDependent(&targetWatcher);
    // One frame on from 100 is 101 frames, or 4.04 s in the target. The target's own notice then
    // comes back to the proxy and must not start another round.
    proxy.increment();
    settle();
    EXPECT_DOUBLE_EQ(target->getTime().value, 4.04);
    EXPECT_EQ(targetWatcher.changes, 1);
    EXPECT_DOUBLE_EQ(proxy.getTime().value, 101.0);
    target->removeDependent(&targetWatcher);

    // Without a target the proxy keeps its last time; had it still followed, 1 s would have made
    // it 25 frames.
    proxy.setTarget(nullptr);
    target->setSeconds(1.0, false);
    settle();
    EXPECT_DOUBLE_EQ(proxy.getTime().value, 101.0);
    proxy.removeDependent(&watcher);
    target->releaseRef();
}

TEST(TTimeValue, LengthsBetweenTwoTimes)
{
    TDiffTimeValue seconds(TTimeDomain(), 10.0, 12.5);
    EXPECT_EQ(asciiOfValue(seconds), "0:00:02.500");
    // Entering a length keeps the start and moves the end: 10 s plus one minute is 70 s. A step
    // here is a millisecond, not the whole second of a plain time value.
    seconds.fromString(u"1:00.000");
    EXPECT_EQ(seconds.getEnd().value, 70.0);
    seconds.increment();
    EXPECT_DOUBLE_EQ(seconds.getEnd().value, 70.001);
    TDiffTimeValue backwards(TTimeDomain(), 12.5, 10.0);
    EXPECT_EQ(asciiOfValue(backwards), "-0:00:02.500");

    TDiffTimeValue frames(TTimeDomain(TTimeDomain::kFrames25, 1.0), 0.0, 30.0);
    frames.decrement();
    EXPECT_EQ(frames.getEnd().value, 29.0);
    // Both ends are converted to the new domain: 29 frames at 25 a second are 1.16 s.
    frames.setDomain(TTimeDomain());
    EXPECT_DOUBLE_EQ(frames.getEnd().value, 1.16);

    auto* tempo = new TLocalTempoTrack;
    auto* signature = new TDefaultSignatureTrack;
    const TTimeDomain musical(tempo, signature);
    // From bar 1 beat 4 to bar 2 beat 2 and a tick: the beats borrow a bar.
    TDiffTimeValue bars(TTime(musical, 1440.0), TTime(musical, 2401.0));
    bars.setCompact(true);
    EXPECT_EQ(asciiOfValue(bars), "0.2.0.1");
    // Ticks borrow a sixteenth, sixteenths a beat.
    TDiffTimeValue ticks(TTime(musical, 1500.0), TTime(musical, 1930.0));
    ticks.setCompact(true);
    EXPECT_EQ(asciiOfValue(ticks), "0.0.3.70");
    TDiffTimeValue reversed(TTime(musical, 2401.0), TTime(musical, 1440.0));
    reversed.setCompact(true);
    EXPECT_EQ(asciiOfValue(reversed), "-0.2.0.1");
    // The parts of a length count from 0, so this is one bar and one beat after the start. The
    // step that follows adds a beat of 480 ticks.
    bars.fromString(u"1.1.0.0");
    EXPECT_EQ(bars.getEnd().value, 1440.0 + 1920.0 + 480.0);
    bars.increment();
    EXPECT_EQ(bars.getEnd().value, 1440.0 + 1920.0 + 960.0);
    TTime start;
    TTime end;
    bars.getTimes(start, end);
    EXPECT_DOUBLE_EQ(start.value, 1.5); // three quarters at 120 beats per minute
    tempo->releaseRef();
    signature->releaseRef();
}

TEST(TTimeValue, StoresAsItsTime)
{
    TTimeValue stored(TTime(TTimeDomain::kFrames25, 1.0, 75.0));
    FAttributes attributes;
    ASSERT_TRUE(stored.storeAttributes(attributes));

    // Starts in another domain with another time, so the checks show that domain, time and
    // converted range all come from the stored attributes. The whole restore is heard as one
    // change.
    TTimeValue restored(secondsOf(1.0));
    ValueWatcher watcher;
    restored.addDependent(&watcher);
    ASSERT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.getTime().domain.getType(), TTimeDomain::kFrames25);
    EXPECT_EQ(restored.getTime().value, 75.0);
    TTime high;
    restored.getMaxTime(high);
    EXPECT_DOUBLE_EQ(high.value, 31536000.0 * 25.0);
    settle();
    EXPECT_EQ(watcher.changes, 1);
    restored.removeDependent(&watcher);
}
