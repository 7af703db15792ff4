/*
 * Checks TTimeFields, which splits a time into the fields of its display format, and TTimeFormats,
 * which holds the format names and the display options. A time goes in through fromTime and comes
 * out as text through writeText, while typed text goes in through parseText and comes back as a
 * value through toTime. The display options are process-wide and affect both writing and parsing,
 * so tests that set them do it through a scope object that puts the old ones back. Bars and beats
 * also need a tempo and a signature track, which a helper owns. Drop-frame counting is compared
 * with a table printed by a Python script.
 */
#include "transport/values/ttimefields.h"

#include "gui/preferences/gpreferencevalue.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "testsupport/testsupport.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace
{

std::string asciiOfFields(const Veltraxon::String& text)
{
    char buffer[256] = {};
    text.copyTo8(buffer, sizeof(buffer));
    return buffer;
}

// Sets the process-wide display options for one test.
struct DisplayFlagsScope
{
    // The old flags are read in the initializer list, before the body overwrites them. Scopes can
    // be nested, as they are undone in reverse order.
    explicit DisplayFlagsScope(uint32 flags) : before(TTimeFormats::getTimeDisplayFlags())
    {
        TTimeFormats::setTimeDisplayFlags(flags);
    }
    ~DisplayFlagsScope() { TTimeFormats::setTimeDisplayFlags(before); }
    uint32 before;
};

// A musical domain on the host's default 4/4 grid at 120 beats per minute.
struct MusicalTracksForFields
{
    MusicalTracksForFields()
    {
        tempo = new TLocalTempoTrack;
        signature = new TDefaultSignatureTrack;
    }
    // Gives back the references that came with new, so the tracks need no other clean-up in the
    // tests.
    ~MusicalTracksForFields()
    {
        tempo->releaseRef();
        signature->releaseRef();
    }
    TTimeDomain domain() const { return TTimeDomain(tempo, signature); }

    TLocalTempoTrack* tempo;
    TDefaultSignatureTrack* signature;
};

std::string fieldsText(const TTime& time, uint16 flags = 0, bool compact = false)
{
    TTimeFields fields;
    // The flags come before the time because they change how a value is split: -1 second is day -1
    // at 23:59:59 normally, but -0:00:01 when zero-based.
    fields.setFlags(flags);
    fields.fromTime(time);
    Veltraxon::String out;
    fields.writeText(out, compact);
    return asciiOfFields(out);
}

TTime linear(int32 type, double value, double rate = 1.0)
{
    // TTime takes the rate before the value, the reverse of this helper's own order, which puts
    // the value first so that the rate can be left out.
    return TTime(type, rate, value);
}

} // namespace

TEST(TTimeFields, WritesEachLinearFormat)
{
    const DisplayFlagsScope hidden(TTimeFormats::kFeetFromProjectStart);
    // Drop-frame formats skip labels 00 and 01 at each minute except every tenth, so frame 1800
    // reads 0:01:00;02, and ten minutes take 18000 - 18 = 17982 frames. A clock time before 0
    // counts up from the start of a negative day. 16 mm film has 40 frames to a foot, so 41 is
    // 1'01. A part of a frame is cut off, not rounded: 23.5 shows as 23.
    const struct
    {
        int32 type;
        double value;
        uint16 flags;
        const char* text;
    } cases[] = {
        {TTimeDomain::kFrames2997Drop, 1800, 0, "0:01:00;02"},
        {TTimeDomain::kFrames2997Drop, 17982, 0, "0:10:00;00"},
        {TTimeDomain::kFrames2997Drop, 107892, 0, "1:00:00;00"},
        {TTimeDomain::kFrames30Drop, 1799, 0, "0:00:59;29"},
        {TTimeDomain::kSeconds, -1.0, 0, "-1 23:59:59.000"},
        {TTimeDomain::kSeconds, -1.0, TTimeFields::kZeroBased, "-0:00:01.000"},
        {TTimeDomain::kSeconds, 0.0, 0, "0:00:00.000"},
        {TTimeDomain::kSeconds, 90061.5, 0, "1 01:01:01.500"},
        {TTimeDomain::kSeconds, -86400.0, 0, "-1 00:00:00.000"},
        {TTimeDomain::kSeconds, 61.25, TTimeFields::kHideLeading, "1:01.250"},
        {TTimeDomain::kSeconds, 1.25, TTimeFields::kHideLeading, "1.250"},
        {TTimeDomain::kSamples, 12, 0, "0012"},
        {TTimeDomain::kSamples, -12, 0, "-0012"},
        {TTimeDomain::kSamples, 123456, 0, "123456"},
        {TTimeDomain::kFilm16mm, 41, 0, "1'01"},
        {TTimeDomain::kFilm16mm, -41, 0, "-1'01"},
        {TTimeDomain::kFilm35mm, 65, 0, "1+00"},
        {TTimeDomain::kFrames25, 25 * 3661 + 7, 0, "1:01:01:07"},
        {TTimeDomain::kFrames24, 24 * 59 + 23.5, 0, "0:00:59:23"},
        {TTimeDomain::kUserFrames, 60 * 3600 + 61, 0, "1.00.01.01"},
        {TTimeDomain::kFrames23976, 24 * 60, 0, "0.01.00.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            fieldsText(linear(c.type, c.value, c.type == TTimeDomain::kSamples ? 48000.0 : 1.0), c.flags),
            c.text)
            << c.type << " " << c.value;
}

TEST(TTimeFields, SubframesAppearOnlyWithTheirOption)
{
    const DisplayFlagsScope shown(TTimeFormats::kShowSubframes);
    EXPECT_EQ(fieldsText(linear(TTimeDomain::kFilm35mm, 65)), "1+00:1");
    // Frame 25 is the start of second 1, and the remaining half frame is 40 of 80 subframes.
    EXPECT_EQ(fieldsText(linear(TTimeDomain::kFrames25, 25.5)), "0:00:01:00.40");
    // A record may hide them on its own.
    EXPECT_EQ(fieldsText(linear(TTimeDomain::kFrames25, 25.5), TTimeFields::kHideSubframes), "0:00:01:00");
    // Overrides the scope above while both are alive. On leaving, this one restores the subframe
    // option first, then the other restores what was set before the test.
    const DisplayFlagsScope hidden(0);
    EXPECT_EQ(fieldsText(linear(TTimeDomain::kFrames25, 25.5)), "0:00:01:00");
}

TEST(TTimeFields, WritesBarsAndBeats)
{
    MusicalTracksForFields tracks;
    const TTimeDomain musical = tracks.domain();
    // Compact text leaves out the zero padding. Bar, beat and sixteenth count from 1 but ticks
    // from 0, so position 0 is 1.1.1.0.
    EXPECT_EQ(fieldsText(TTime(musical, 0.0), 0, true), "1.1.1.0");
    EXPECT_EQ(fieldsText(TTime(musical, 0.0)), "1.01.01.000");
    // Bar 2, beat 3, sixteenth 2, tick 5; half a tick rounds away from zero.
    EXPECT_EQ(fieldsText(TTime(musical, 1920 + 960 + 120 + 4.6)), "2.03.02.005");
    EXPECT_EQ(fieldsText(TTime(musical, 1920 + 960 + 120 + 4.6), 0, true), "2.3.2.5");
    // A bar of 100000 or more drops the tick field.
    EXPECT_EQ(fieldsText(TTime(musical, 99999.0 * 1920 + 7)), "100000.01.01");
    // 99998 full bars put the position in bar 99999, the last one that still shows its ticks.
    EXPECT_EQ(fieldsText(TTime(musical, 99998.0 * 1920 + 7)), "99999.01.01.007");
    // Lengths count from 0.
    EXPECT_EQ(fieldsText(TTime(musical, 480), TTimeFields::kZeroBased, true), "0.1.0.0");
}

TEST(TTimeFields, ReadsTimeBackFromItsFields)
{
    MusicalTracksForFields tracks;
    const TTimeDomain musical = tracks.domain();
    // The values need no rounding in their smallest field, such as 90000.5, whose half frame is 40
    // subframes. This way a difference after the round trip comes from the conversion and not from
    // lost precision.
    const struct
    {
        TTime time;
        uint16 flags;
    } cases[] = {
        {linear(TTimeDomain::kSeconds, -1.0), 0},
        {linear(TTimeDomain::kSeconds, -1.0), TTimeFields::kZeroBased},
        {linear(TTimeDomain::kSeconds, 200000.125), 0},
        {linear(TTimeDomain::kSeconds, -200000.125), 0},
        {linear(TTimeDomain::kSeconds, -200000.125), TTimeFields::kZeroBased},
        {linear(TTimeDomain::kFrames25, 90000.5), 0},
        {linear(TTimeDomain::kFrames2997Drop, 107891.25), 0},
        {linear(TTimeDomain::kFrames30Drop, 1800), 0},
        {linear(TTimeDomain::kFilm16mm, -41), 0},
        {linear(TTimeDomain::kFilm35mm, 1000), 0},
        {linear(TTimeDomain::kSamples, -48000, 48000.0), 0},
        {linear(TTimeDomain::kUserFrames, 61.75), 0},
        {TTime(musical, 1920 * 3 + 480 * 2 + 120 + 17), 0},
        {TTime(musical, -1920 + 480), 0},
    };
    for (const auto& c : cases)
    {
        TTimeFields fields;
        fields.setFlags(c.flags);
        fields.fromTime(c.time);
        TTime back(c.time);
        // Overwrites the copied value, so a toTime that did nothing would be noticed.
        back.value = 12345.0;
        fields.toTime(back);
        EXPECT_NEAR(back.value, c.time.value, 1e-6) << c.time.domain.getType() << " " << c.time.value;
    }
    // Positions between ticks show the nearest tick, before 0 as after it.
    for (double value : {1440.3, 1440.7, -1440.3, -1440.7, -0.2})
    {
        TTimeFields fields;
        fields.fromTime(TTime(musical, value));
        TTime back(musical, 0.0);
        fields.toTime(back);
        // std::round gives -0.0 for -0.2, which compares equal to 0.0, so the sign of a zero does
        // not matter here.
        EXPECT_EQ(back.value, std::round(value)) << value;
    }
    // A record of another format leaves the time alone.
    TTimeFields frames(TTimeDomain::kFrames25);
    // Three frames are set so that the record is not zero. The time is in seconds, a different
    // format, and must keep its 7.0.
    frames.setRaw(4, 3);
    TTime seconds = linear(TTimeDomain::kSeconds, 7.0);
    frames.toTime(seconds);
    EXPECT_EQ(seconds.value, 7.0);
}

TEST(TTimeFields, ParsesTypedText)
{
    MusicalTracksForFields tracks;
    // Digits without separators fill the fields from the right in pairs: "1000" is 10 seconds and
    // 0 frames, or 10 frames and 0 subframes when subframes are shown. The part after the point is
    // a count of milliseconds, not a decimal fraction, so "1:02.5" is 62.005. Hours may exceed 23,
    // and stray characters within a sample number are skipped.
    const struct
    {
        int32 type;
        uint32 display;
        uint16 flags;
        const char16* text;
        double value;
    } cases[] = {
        {TTimeDomain::kFrames25, 0, 0, u"1000", 250.0}, // 10 s
        {TTimeDomain::kFrames25, TTimeFormats::kShowSubframes, 0, u"1000", 10.0},
        {TTimeDomain::kFrames25, 0, 0, u"1:00:00:00", 90000.0},
        {TTimeDomain::kSeconds, 0, 0, u"1:02.5", 62.005},
        {TTimeDomain::kSeconds, 0, TTimeFields::kZeroBased, u"-0:00:01.000", -1.0},
        {TTimeDomain::kSeconds, 0, 0, u"-1 23:59:59.000", -1.0},
        {TTimeDomain::kSeconds, 0, 0, u"25:00:00.000", 90000.0},
        {TTimeDomain::kSamples, 0, 0, u"-4,8x00", -4800.0},
        {TTimeDomain::kFilm16mm, 0, 0, u"2'05", 85.0},
        {TTimeDomain::kFrames2997Drop, 0, 0, u"0:01:00;02", 1800.0},
    };
    for (const auto& c : cases)
    {
        // Has to be in force before the text is parsed, since the option decides which field the
        // last digits belong to.
        const DisplayFlagsScope display(c.display);
        TTimeFields fields(c.type);
        ASSERT_TRUE(fields.parseText(c.text, c.flags));
        TTime time(c.type, 48000.0, 0.0);
        fields.toTime(time);
        EXPECT_NEAR(time.value, c.value, 1e-9) << c.type;
    }

    // Format 0 is bars and beats. A lone "5" sets the bar, and the other fields take their first
    // values, 1, 1 and 0, which is four full bars of 1920 ticks from the start.
    TTimeFields bars(0);
    ASSERT_TRUE(bars.parseText(u"5", 0));
    EXPECT_EQ(bars.getField(0), 5);
    EXPECT_EQ(bars.getField(1), 1);
    EXPECT_EQ(bars.getField(2), 1);
    EXPECT_EQ(bars.getField(3), 0);
    TTime position(tracks.domain(), 0.0);
    bars.toTime(position);
    EXPECT_EQ(position.value, 4 * 1920.0);

    ASSERT_TRUE(bars.parseText(u"3.2.4.60", 0));
    bars.toTime(position);
    // Two full bars, one beat of 480, three sixteenths of 120 and 60 ticks.
    EXPECT_EQ(position.value, 2 * 1920.0 + 480 + 360 + 60);
    // A field reached without digits is a shown 0; one the text does not
    // reach keeps its first value.
    ASSERT_TRUE(bars.parseText(u"3..", 0));
    // The raw number is one less than the shown one, so a shown 0 is stored as -1. The sixteenth
    // was not reached and keeps raw 0, which is shown as 1.
    EXPECT_EQ(bars.getRaw(1), -1);
    EXPECT_EQ(bars.getRaw(2), 0);

    TTimeFields untouched(TTimeDomain::kSeconds);
    untouched.setRaw(3, 9);
    // Empty and null text are both refused, and a refused parse leaves the fields as they were, as
    // the 9 shows.
    EXPECT_FALSE(untouched.parseText(u"", 0));
    EXPECT_FALSE(untouched.parseText(nullptr, 0));
    EXPECT_EQ(untouched.getRaw(3), 9);
}

// The script prints only the frames at which the distance between label and frame number changes,
// followed by the frame count of the day. The loop below rebuilds every label from these steps and
// checks both directions of the conversion.
TEST(TTimeFields, DropFrameLabelsMatchTheStandardCountForADay)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 is needed";
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path().parent_path() / "data" / "dropframe_labels.py")
            .string();
    // The time limit keeps a hanging script from blocking the test run. When it strikes, the exit
    // status is not 0 and the check on pclose fails.
    const std::string command = "timeout 120 /usr/bin/python3 '" + script + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<int64, int64> changes;
    long long frame = 0;
    long long offset = 0;
    long long end = -1;
    char line[128];
    while (std::fgets(line, sizeof(line), pipe))
    {
        // The end line is tried first. Other lines fail at the literal word, so end keeps its -1
        // if the script never prints one.
        if (std::sscanf(line, "end %lld", &end) == 1) continue;
        if (std::sscanf(line, "%lld %lld", &frame, &offset) == 2) changes[frame] = offset;
    }
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(end, 24 * 107892);
    // In an hour, 54 of the 60 minutes skip labels. That makes 54 changes for each of the 24
    // hours, plus one more entry.
    ASSERT_EQ(changes.size(), 24u * 54u + 1u);

    for (int32 type : {TTimeDomain::kFrames2997Drop, TTimeDomain::kFrames30Drop})
    {
        const TTimeFields fields(type);
        // A day has 2589408 frames, so the loop gives up after a handful of failures instead of
        // reporting every one.
        int failures = 0;
        auto next = changes.begin();
        int64 expectedOffset = 0;
        for (int64 n = 0; n < end && failures < 5; ++n)
        {
            // The map is sorted by frame, so one iterator moving along with n is enough. Between
            // two entries the last offset stays valid: from frame 1800 on it is 2, which gives
            // label 1802, or one minute and two frames at 30 per second.
            if (next != changes.end() && next->first == n) expectedOffset = (next++)->second;
            // One frame is 80 units, so a whole frame must give a multiple of 80 without a
            // remainder.
            const int64 units = fields.unitsFromValue(double(n));
            const int64 label = units / 80;
            if (label != n + expectedOffset || units % 80 != 0)
            {
                ADD_FAILURE() << "frame " << n << " gives label " << label << ", not " << n + expectedOffset;
                ++failures;
            }
            // Adding 40 units tests the way back in the middle of a frame, where the result must
            // be exactly half a frame more. The comparison can be exact because a half has an
            // exact double value.
            if (fields.valueFromUnits(units + 40) != double(n) + 0.5)
            {
                ADD_FAILURE() << "label " << label << " reads back as " << fields.valueFromUnits(units + 40);
                ++failures;
            }
        }
    }
}

TEST(TTimeFields, FieldEditingAndShownRange)
{
    TTimeFields samples(TTimeDomain::kSamples);
    samples.setTotal(3);
    samples.addToField(0, -5);
    EXPECT_TRUE(samples.isNegative());
    // Sign and size are kept apart: 3 - 5 is stored as 2 with the negative flag. Coming back to 0
    // clears the flag, so there is no negative zero.
    EXPECT_EQ(samples.getTotal(), 2);
    samples.addToField(0, 2);
    EXPECT_EQ(samples.getTotal(), 0);
    EXPECT_FALSE(samples.isNegative());

    // A negative clock time steps its day field the other way, and a day
    // stepped below zero flips the sign.
    TTimeFields clock(TTimeDomain::kSeconds);
    clock.setRaw(0, 1);
    clock.setNegative(true);
    clock.addToField(0, 1);
    EXPECT_EQ(clock.getRaw(0), 0);
    // On a negative time, adding 2 takes day 0 down to -2, which is kept as 2 with the sign turned
    // to positive.
    clock.addToField(0, 2);
    EXPECT_EQ(clock.getRaw(0), 2);
    EXPECT_FALSE(clock.isNegative());
    clock.setNegative(false);
    // The same in the other direction: 2 - 3 is -1, kept as 1 with the negative sign.
    clock.addToField(0, -3);
    EXPECT_EQ(clock.getRaw(0), 1);
    EXPECT_TRUE(clock.isNegative());
    // No carry into the next field.
    clock.setRaw(3, 59);
    clock.addToField(3, 1);
    // The seconds hold 60 and the minutes stay at 0. The sign is still negative here, yet the
    // field went up, so only the day field is stepped in reverse.
    EXPECT_EQ(clock.getRaw(3), 60);
    EXPECT_EQ(clock.getRaw(2), 0);

    // Bars count from 1 unless zero-based.
    TTimeFields bars(0);
    bars.setField(1, 3);
    EXPECT_EQ(bars.getRaw(1), 2);
    bars.setFlag(TTimeFields::kZeroBased, true);
    // The flag changes how the stored 2 is read, not the stored number itself: it was shown as 3
    // before and is shown as 2 now.
    EXPECT_EQ(bars.getField(1), 2);

    int32 first = -1;
    int32 last = -1;
    // With subframes hidden, the frames in field 4 are the last ones shown.
    const DisplayFlagsScope hidden(0);
    TTimeFields frames(TTimeDomain::kFrames25);
    frames.getShownRange(true, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 4);
    frames.getShownRange(false, first, last);
    // The day is 0 and not asked for this time, so the range begins with the hours.
    EXPECT_EQ(first, 1);
    frames.setFlag(TTimeFields::kHideLeading, true);
    frames.getShownRange(false, first, last);
    EXPECT_EQ(first, 3); // seconds and frames remain
    EXPECT_FALSE(frames.isLeadingField(1));
    EXPECT_TRUE(frames.isLeadingField(2));
    EXPECT_TRUE(TTimeFields(TTimeDomain::kFilm16mm).isLeadingField(1));
    EXPECT_FALSE(TTimeFields(0).isLeadingField(3));
}

TEST(TTimeFields, FormatNamesAndTheDisplayPreference)
{
    // The names are plain character pointers; wrapping them compares the text instead of the
    // addresses.
    EXPECT_EQ(Veltraxon::ConstString(TTimeFormats::getFormatName(6)), u"29.97 dfps");
    EXPECT_EQ(Veltraxon::ConstString(TTimeFormats::getFormatName(11)), u"60 fps (User)");
    EXPECT_EQ(Veltraxon::ConstString(TTimeFormats::getFormatShortName(12)), u"Timecode");
    EXPECT_EQ(Veltraxon::ConstString(TTimeFormats::getFormatShortName(9)), u"Feet+Frames 35mm");
    // Numbers past either end of the table give an empty name, so callers need not check the range
    // first.
    EXPECT_EQ(Veltraxon::ConstString(TTimeFormats::getFormatName(16)), u"");
    EXPECT_EQ(Veltraxon::ConstString(TTimeFormats::getFormatName(-1)), u"");

    // Sets the starting point for the two switches, off for subframes and on for feet, and also
    // undoes what the switches write to the process-wide flags later.
    const DisplayFlagsScope restore(TTimeFormats::kFeetFromProjectStart);
    GPreferenceManager manager;
    GPreferenceManager::setInstance(&manager);
    TTimeFormats::registerPreference();
    // The manager is a local object, so it is the global instance only for the registration. The
    // preferences are then looked up in it directly.
    GPreferenceManager::setInstance(nullptr);
    // Two switches on the "Timecode" page of "Transport".
    const char16* subframesPath[] = {u"Transport", u"Timecode", u"Show Timecode Subframes", nullptr};
    const char16* feetPath[] = {u"Transport", u"Timecode", u"Feet'n'Frames Count from Project Start", nullptr};
    auto* subframes = dynamic_cast<GPreferenceValue*>(manager.findPreference(subframesPath));
    auto* feet = dynamic_cast<GPreferenceValue*>(manager.findPreference(feetPath));
    // dynamic_cast gives null both for a path that was not found and for a preference of another
    // type, so this covers the two cases at once.
    ASSERT_TRUE(subframes && feet);
    EXPECT_EQ(subframes->getKind(), GPreferenceValue::kOnOff);
    EXPECT_EQ(subframes->getValue()->getValue(), 0);
    EXPECT_EQ(feet->getValue()->getValue(), 1);
    // Changing a preference takes effect at once and touches only its own bit: the feet option
    // stays set here, and the subframe option survives when feet is switched off.
    subframes->getValue()->setValue(1);
    EXPECT_EQ(TTimeFormats::getTimeDisplayFlags(),
              TTimeFormats::kShowSubframes | TTimeFormats::kFeetFromProjectStart);
    feet->getValue()->setValue(0);
    EXPECT_EQ(TTimeFormats::getTimeDisplayFlags(), TTimeFormats::kShowSubframes);
}
