// The fader law, the meter scale and the channel's value classes: levels,
// texts, parses and steps as the strip shows and edits them.

#include "audio/channels/qebchannelvalues.h"
#include "audio/channels/qebvolumelaw.h"

#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// Reads a value's text as the strip would show it. The string is widened before its 16-bit
// characters are read, and an empty one returns early, so the result is never built from the
// buffer of an empty string.
std::u16string cvalText(const UValue& value)
{
    Veltraxon::String out;
    value.toString(out);
    out.toWideString();
    return out.isEmpty() ? std::u16string() : std::u16string(out.text16());
}

// A minus sign and the infinity sign: the text of a level with no signal, compared by the volume,
// input gain, balance and meter tests.
const std::u16string kCvalSilence = u"-\u221E";

// One over the square root of two, which is -3.01 dB and prints as "-3.0". It has the signature
// that setPanLawSource() takes, so the balance tests can pass its address.
float cvalMinusThreeDbLaw()
{
    return 0.70710677f;
}

// Counts kChanged notices and ignores other codes, so a test can tell one notice from two. It
// serves both as a dependent and as a controller.
class CvalCounter : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        if (code == UValue::kChanged) ++changes;
    }
    int32 changes = 0;
};

// Modifier keys, pan law source and meter maximum are shared by the whole process. They are reset
// before and after each test, so a test may change them freely and still leave the next one the
// defaults.
class CvalTest : public ::testing::Test
{
protected:
    CvalTest() { reset(); }
    ~CvalTest() override { reset(); }
    static void reset()
    {
        UController::instance().setModifiers(0);
        QEBPanValue::setPanLawSource(nullptr);
        QebVolumeLaw::setMeterMaximum(QebVolumeLaw::kDefaultMeterMaximum);
    }
    // Dependents are notified late: a test that counts their notices has to run this first, or the
    // counter still holds the old number.
    static void idle() { FDependencies::instance()->flushDeferred(); }
};

} // namespace

TEST_F(CvalTest, FaderLawAtItsJoints)
{
    // The law has three pieces: a square curve up to 18688 (gain 0.5), a line up to 25856 (gain
    // 1.0) and a steeper line up to 32767 (gain 2.0). The rows take both ends of each piece and a
    // point inside it; 9344, half of 18688, gives a quarter of 0.5, which is 0.125.
    const struct
    {
        double position;
        double gain;
    } cases[] = {
        {0.0, 0.0},     {9344.0, 1.43167471e-9 * 9344.0 * 9344.0},
        {18688.0, 0.5}, {22272.0, 6.975446428e-5 * 22272.0 - 0.80357142857},
        {25856.0, 1.0}, {30000.0, 0.00014469686 * 30000.0 - 2.74128201418},
        {32767.0, 2.0},
    };
    for (const auto& item : cases)
    {
        EXPECT_NEAR(QebVolumeLaw::positionToGain(item.position), item.gain, 1e-6) << item.position;
        // The way back must land on the same position, so the two directions have to be changed
        // together.
        EXPECT_NEAR(QebVolumeLaw::gainToPosition(item.gain, true), item.position, 0.01) << item.position;
    }
    // Unity and the top are compared exactly, without a tolerance, so rounding may not creep in at
    // these two positions.
    EXPECT_EQ(QebVolumeLaw::positionToGain(25856.0), 1.0);
    EXPECT_EQ(QebVolumeLaw::positionToGain(32767.0), 2.0);
    // The pieces meet without a step.
    EXPECT_NEAR(QebVolumeLaw::positionToGain(18687.999), QebVolumeLaw::positionToGain(18688.0), 1e-6);
    EXPECT_NEAR(QebVolumeLaw::positionToGain(25855.999), 1.0, 1e-6);
    EXPECT_NEAR(QebVolumeLaw::positionToGain(25856.001), 1.0, 1e-6);
    // The second argument decides what happens above gain 2.0: true stops at the top position,
    // false lets the result run past it.
    EXPECT_EQ(QebVolumeLaw::gainToPosition(3.0, true), 32767.0);
    EXPECT_GT(QebVolumeLaw::gainToPosition(3.0, false), 32767.0);
}

TEST_F(CvalTest, VolumeValueGainsAndPercentTexts)
{
    QEBVolumeValue volume;
    EXPECT_EQ(volume.getFloat(), 0.0f);
    EXPECT_EQ(volume.getDefault(), 25856.0f);
    // Percent is linear in position, not in gain: 12928 is half of 25856 and reads 50, while its
    // gain of about 0.239 reads -12.4 dB. Above 25856 the remaining 6911 positions cover only 100
    // to 120.
    const struct
    {
        float position;
        const char16* percent;
        const char16* db;
    } cases[] = {
        {0.0f, u"0", nullptr},
        {12928.0f, u"50", u"-12.4"},
        {25856.0f, u"100", u"0.0"},
        {32767.0f, u"120", u"6.0"},
    };
    for (const auto& item : cases)
    {
        volume.setFloat(item.position);
        EXPECT_EQ(cvalText(volume), item.percent) << item.position;
        QEBVolumeValue2 db;
        db.setFloat(item.position);
        EXPECT_EQ(cvalText(db), item.db ? std::u16string(item.db) : kCvalSilence) << item.position;
    }
    volume.setGain(3.0);
    EXPECT_EQ(volume.getFloat(), 32767.0f);
    // A gain that is no number leaves the level alone; a negative one is silence.
    volume.setGain(std::nan(""));
    EXPECT_EQ(volume.getFloat(), 32767.0f);
    volume.setGain(-1.0);
    EXPECT_EQ(volume.getFloat(), 0.0f);
    // The conversion itself does not clamp, so a level above the 6.02 dB top comes out greater
    // than 1.
    EXPECT_GT(volume.dbToNormalized(10.0), 1.0);
    EXPECT_NEAR(volume.normalizedToDb(1.0), 6.0206, 1e-3);
    // A step is relative in decibels, and silence has no decibel level to start from, so stepping
    // up from zero stays at zero.
    volume.setFloat(0.0f);
    volume.increment();
    EXPECT_EQ(volume.getFloat(), 0.0f);
    EXPECT_EQ(cvalText(volume), u"0");

    // The percent parse: the first integer, above 100 on the upper part.
    const std::pair<const char16*, float> parses[] = {
        {u"100", 25856.0f}, {u"120", 32767.0f}, {u"vol 50%", 12928.0f}, {u"none", 0.0f}, {u"110", 29311.0f}};
    // "110" lies midway between 25856 and 32767, at 29311.5, and the half is dropped. "none"
    // follows a level of 12928, so the zero shows that a text without a number sets silence here,
    // unlike in the dB fader.
    for (const auto& [input, position] : parses)
    {
        volume.fromString(input);
        EXPECT_FLOAT_EQ(volume.getFloat(), position) << std::u16string(input).size();
    }
}

TEST_F(CvalTest, VolumeStepsAreOneDecibel)
{
    QEBVolumeValue volume;
    // Gain 0.5 is -6.02 dB: one step up gives -5.02, and two steps down from there give -7.02, one
    // below the start.
    volume.setGain(0.5);
    volume.increment();
    EXPECT_NEAR(QebVolumeLaw::gainToDb(volume.getGain()), QebVolumeLaw::gainToDb(0.5) + 1.0, 1e-4);
    volume.decrement();
    volume.decrement();
    EXPECT_NEAR(QebVolumeLaw::gainToDb(volume.getGain()), QebVolumeLaw::gainToDb(0.5) - 1.0, 1e-4);
}

TEST_F(CvalTest, ScaledGainOfTheDbFader)
{
    QEBVolumeValue2 volume;
    // The maximum gain stretches only the top of the fader: position 32767 now means 4.0, while
    // 25856 stays at unity.
    volume.setMaxGain(4.0f);
    volume.setFloat(32767.0f);
    EXPECT_FLOAT_EQ(volume.getScaledGain(), 4.0f);
    volume.setFloat(25856.0f);
    EXPECT_FLOAT_EQ(volume.getScaledGain(), 1.0f);
    volume.setScaledGain(1.0);
    EXPECT_NEAR(volume.getFloat(), 25856.0f, 0.01f);
    volume.setScaledGain(4.0);
    EXPECT_NEAR(volume.getScaledGain(), 4.0f, 1e-3f);
    // A dB text; a text without a number leaves the level alone.
    volume.setMaxGain(2.0f);
    // The parsed level is set first, so that the text without a number has something other than
    // the default to leave alone.
    volume.fromString(u"-6");
    EXPECT_EQ(cvalText(volume), u"-6.0");
    volume.fromString(u"loud");
    EXPECT_EQ(cvalText(volume), u"-6.0");
    // A copy keeps the top gain.
    volume.setMaxGain(3.0f);
    QEBVolumeValue2 copy(volume);
    EXPECT_EQ(copy.getMaxGain(), 3.0f);
}

TEST_F(CvalTest, MeterScaleOfTheDefaultMaximum)
{
    // The meter table starts with a linear part of 22 entries that rises to one sixth of the
    // deflection, so entry 11 is half of that, about 0.083. The logarithmic part goes on from
    // entry 22 and reaches 1 at entry 999.
    EXPECT_EQ(QebVolumeLaw::linearEntries(), 22);
    EXPECT_NEAR(QebVolumeLaw::logFactor(), 0.502874, 1e-5);
    EXPECT_NEAR(QebVolumeLaw::tableEntry(11), 11 * 0.16666667 / 22, 1e-12);
    EXPECT_NEAR(QebVolumeLaw::tableEntry(22), 1.0 - 0.8333333134651184, 1e-6);
    EXPECT_NEAR(QebVolumeLaw::tableEntry(999), 1.0, 1e-12);
    EXPECT_EQ(QebVolumeLaw::meterDeflection(0.0), 0.0);
    // A level far above the maximum is held at full deflection.
    EXPECT_NEAR(QebVolumeLaw::meterDeflection(10.0), 1.0, 1e-12);
    // The lower sixth is linear in amplitude.
    for (int i = 1; i < 22; ++i)
        EXPECT_NEAR(QebVolumeLaw::tableEntry(i) - QebVolumeLaw::tableEntry(i - 1), 0.16666667 / 22, 1e-9);

    // A new maximum rebuilds the scale: the linear part grows to 32 entries, and full deflection
    // now comes at 1.0.
    QebVolumeLaw::setMeterMaximum(1.0);
    EXPECT_EQ(QebVolumeLaw::linearEntries(), 32);
    EXPECT_NEAR(QebVolumeLaw::meterDeflection(1.0), 1.0, 1e-12);
}

TEST_F(CvalTest, GroupMovesStopAtTheGroupLimit)
{
    QEBVolumeValue quiet;
    QEBVolumeValue loud;
    quiet.setGain(1.0);
    loud.setGain(QebVolumeLaw::dbToGain(3.0));
    // The references must be stored before the move, as limits and deltas are measured from them,
    // in decibels.
    quiet.storeGroupReference();
    loud.storeGroupReference();
    EXPECT_NEAR(loud.getGroupReference(), 3.0, 1e-4);
    // Quiet is lifted by 6 dB; the loud member limits the delta.
    double delta = 6.0;
    // Each member cuts the delta to the room it has left. Quiet starts at 0 dB and lets 6.0
    // through; loud starts at 3.0 and has only 3.0206 left below 6.0206. Both then move by 3.0206,
    // which keeps their distance.
    delta = loud.limitGroupDelta(quiet.limitGroupDelta(delta));
    loud.applyGroupDelta(delta);
    quiet.applyGroupDelta(delta);
    EXPECT_LE(QebVolumeLaw::gainToDb(loud.getGain()), 6.0206 + 1e-4);
    EXPECT_NEAR(QebVolumeLaw::gainToDb(loud.getGain()), 6.0206, 1e-3);
    EXPECT_NEAR(quiet.getGroupDelta(), 3.0206, 1e-3);

    // Silence is stored as -200 dB in place of minus infinity, so the delta of an unmoved silent
    // member is a plain 0.
    QEBVolumeValue silent;
    silent.storeGroupReference();
    EXPECT_EQ(silent.getGroupReference(), -200.0);
    EXPECT_EQ(silent.getGroupDelta(), 0.0);
}

TEST_F(CvalTest, InputGainAroundUnity)
{
    // A new input gain starts at silence, and being display-only does not stop the setters from
    // changing it.
    QEBInputGainValue gain;
    EXPECT_TRUE(gain.isDisplayOnly());
    EXPECT_EQ(gain.getGain(), 0.0f);
    EXPECT_EQ(cvalText(gain), kCvalSilence);
    gain.setFloat(16384.0f);
    EXPECT_NEAR(gain.getGain(), 1.0f, 1e-3f);
    EXPECT_EQ(cvalText(gain), u"0.0");
    // The top is a gain of about 256, or 48.16 dB, with unity near the middle of the travel.
    gain.setFloat(32767.0f);
    EXPECT_NEAR(QebVolumeLaw::gainToDb(gain.getGain()), 48.16, 0.01);

    gain.fromString(u"-6");
    const double before = QebVolumeLaw::gainToDb(gain.getGain());
    EXPECT_NEAR(before, -6.0, 1e-3);
    // With Shift held a step is 0.1 dB, otherwise 1 dB: from -6.0 up to -5.9, then down to -6.9,
    // which is 0.9 below the start. The modifiers are read at the step itself.
    UController::instance().setModifiers(UController::kShift);
    gain.increment();
    EXPECT_NEAR(QebVolumeLaw::gainToDb(gain.getGain()) - before, 0.1, 1e-3);
    UController::instance().setModifiers(0);
    gain.decrement();
    EXPECT_NEAR(QebVolumeLaw::gainToDb(gain.getGain()) - before, -0.9, 1e-3);
    // 0.001 is -60 dB, below the range of the control, so it becomes position 0 and not a small
    // remainder.
    gain.setGain(0.001);
    EXPECT_EQ(gain.getFloat(), 0.0f);
}

TEST_F(CvalTest, BalanceTextsOfAMinusThreeDbLaw)
{
    // The law source is set before the value is made; the value then starts in balance mode
    // without a call to setPanMode().
    QEBPanValue::setPanLawSource(&cvalMinusThreeDbLaw);
    QEBPanValue pan;
    EXPECT_EQ(pan.getPanMode(), QEBPanValue::kBalance);
    // Positions up to 256 away from 16384 still read as the exact centre, with both sides at the
    // law's -3 dB.
    for (float position : {16384.0f, 16128.0f, 16300.0f, 16640.0f})
    {
        pan.setFloat(position);
        EXPECT_EQ(cvalText(pan), u"-3.0  -3.0") << position;
    }
    // Close to an end the text already reads as the end itself: one side full, the other silent,
    // though 100 and 32700 are a little short of it.
    pan.setFloat(100.0f);
    EXPECT_EQ(cvalText(pan), u"0.0  " + kCvalSilence);
    pan.setFloat(32700.0f);
    EXPECT_EQ(cvalText(pan), kCvalSilence + u"  0.0");
    // Far from the centre one side drops below -10 dB: one blank.
    pan.setFloat(2000.0f);
    EXPECT_EQ(cvalText(pan).find(u"  "), std::u16string::npos);
}

TEST_F(CvalTest, BalanceParse)
{
    QEBPanValue::setPanLawSource(&cvalMinusThreeDbLaw);
    QEBPanValue pan;
    // A side letter with a number sets that side's level in decibels. getLevels() answers linear
    // factors, hence the conversion before the comparison.
    pan.fromString(u"L-6");
    double left = 0.0;
    double right = 0.0;
    pan.getLevels(left, right);
    EXPECT_NEAR(20.0 * std::log10(left), -6.0, 0.01);
    // Without a side letter the sign picks the direction, and these two inputs end at the far left
    // and the far right.
    pan.fromString(u"-6");
    EXPECT_EQ(pan.getFloat(), 0.0f);
    pan.fromString(u"6");
    EXPECT_EQ(pan.getFloat(), 32767.0f);
}

TEST_F(CvalTest, ShortTextsAndParsesOfThePlainModes)
{
    QEBPanValue pan;
    // Modes 0, 1 and 2 differ in their letters and blanks; the blanks, also the trailing ones, are
    // part of the text. 8192 is halfway from the left end to the centre, hence 50.
    const struct
    {
        int32 mode;
        float position;
        const char16* text;
    } cases[] = {
        {0, 16384.0f, u"C"},     {0, 0.0f, u"L"},       {0, 32767.0f, u"R"},
        {0, 8192.0f, u"L50"},    {0, 24576.0f, u"R50"}, {1, 8192.0f, u"F 50"},
        {1, 24576.0f, u"R 50 "}, {2, 8192.0f, u"T 50"}, {2, 24576.0f, u"B 50 "},
    };
    for (const auto& item : cases)
    {
        pan.setPanMode(item.mode);
        pan.setFloat(item.position);
        EXPECT_EQ(cvalText(pan), item.text) << item.mode << " " << item.position;
    }
    // The loop leaves mode 2 behind, so the mode is set back before the left and right letters are
    // parsed.
    pan.setPanMode(QEBPanValue::kLeftRight);
    pan.fromString(u"L50");
    // The parse divides the full range of 32767: a quarter is 8191.75 and the centre is 16383.5,
    // while the texts above treat 16384 as the centre. Writing a text and parsing it may therefore
    // move the value by a fraction.
    EXPECT_NEAR(pan.getFloat(), 8191.75f, 0.01f);
    pan.fromString(u"R");
    EXPECT_EQ(pan.getFloat(), 32767.0f);
    pan.fromString(u"c");
    EXPECT_NEAR(pan.getFloat(), 16383.5f, 0.01f);
}

TEST_F(CvalTest, ChannelMeterResizesBothLists)
{
    QebChannelMeterValue meter;
    auto* counter = new CvalCounter;
    meter.addDependent(counter);
    // One call resizes the level list and the maximum list together and sends a single notice. The
    // value of the meter object is the channel count.
    meter.setChannelCount(2);
    idle();
    EXPECT_EQ(counter->changes, 1);
    EXPECT_EQ(meter.getValue(), 2);
    UValue* level = meter.getMeterValue(1);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getTag(), 4009);
    EXPECT_FLOAT_EQ(static_cast<UFloatValue*>(level)->getMaxFloat(), 1.4142135f);
    // getMeterValue() and getMeterMaxValue() hand out a reference that the caller must release. An
    // index outside the count gives null, with nothing to release.
    level->releaseRef();
    UValue* maximum = meter.getMeterMaxValue(0);
    ASSERT_NE(maximum, nullptr);
    EXPECT_EQ(maximum->getTag(), 4010);
    maximum->releaseRef();
    EXPECT_EQ(meter.getMeterValue(2), nullptr);
    EXPECT_EQ(meter.getMeterValue(-1), nullptr);

    // Setting the same count again sends no notice; going to zero does, and empties both lists.
    meter.setChannelCount(2);
    idle();
    EXPECT_EQ(counter->changes, 1);
    meter.setChannelCount(0);
    idle();
    EXPECT_EQ(counter->changes, 2);
    EXPECT_EQ(meter.getChannelCount(), 0);
    EXPECT_EQ(meter.getMeterMaxValue(0), nullptr);

    // The interface answers the same lists.
    Veltraxon::IMeterValue* face = nullptr;
    ASSERT_EQ(meter.queryInterface(Veltraxon::IMeterValue::iid, reinterpret_cast<void**>(&face)),
              Veltraxon::kResultOk);
    EXPECT_EQ(face->getChannelCount(), 0);
    face->release();
    // The counter leaves the dependents before its last reference goes, so no notice can reach a
    // deleted object.
    meter.removeDependent(counter);
    counter->releaseRef();
}

TEST_F(CvalTest, ChannelMeterTakesValuesOfAnotherChannel)
{
    QebChannelMeterValue meter;
    auto* level = new QebMeterFloatValue;
    auto* maximum = new QebMeterFloatValue;
    meter.setChannelValues(0, level, maximum);
    // Setting the same pair again must not add a reference: the count of 2 is the test's own plus
    // one held by the meter. The first call also grew the meter from no channels to one.
    meter.setChannelValues(0, level, maximum);
    EXPECT_EQ(meter.getChannelCount(), 1);
    EXPECT_EQ(level->getRefCount(), 2);
    level->setFloat(0.5f);
    EXPECT_EQ(cvalText(*level), u"-6.0");
    EXPECT_EQ(cvalText(*maximum), kCvalSilence);
    level->releaseRef();
    maximum->releaseRef();
}

TEST_F(CvalTest, PanVolumeWithoutTargetsDoesNothing)
{
    QEBPanVolumeValue joint;
    // Without a primary there is nothing to hold a value, so the 300 is dropped, value and maximum
    // read 0, and a gesture leaves no editing flag behind.
    joint.setValue(300);
    joint.increment();
    joint.fromString(u"L50");
    joint.beginEdit();
    EXPECT_FALSE(joint.isEditing());
    EXPECT_EQ(joint.getFlags() & UValue::kEditing, 0u);
    joint.endEdit();
    EXPECT_EQ(joint.getValue(), 0);
    EXPECT_EQ(joint.getMax(), 0);
    EXPECT_EQ(cvalText(joint), u"");

    QEBPanValue stereo;
    QEBPanValue surround;
    joint.setPrimary(&stereo);
    stereo.setFloat(16384.0f);
    // The step lands on the primary: 16384 plus 256 is 16640.
    joint.increment();
    EXPECT_EQ(stereo.getValue(), 16640);
    joint.setSecondary(&surround);
    stereo.setFloat(0.0f);
    surround.setFloat(32767.0f);
    // The joint text puts the primary before the secondary, each padded. The right half is one
    // position shorter than the left, 16383 against 16384, so the far right reads 99 and the far
    // left 100.
    EXPECT_EQ(cvalText(joint), u"L100 R 99 ");
}

// A gesture on the joint control is one gesture of the stereo value: its
// controller hears begin and end, the surround value and the joint's own
// flag stay out of it.
TEST_F(CvalTest, PanVolumeEditGestureGoesToThePrimary)
{
    CvalCounter stereoOwner;
    CvalCounter surroundOwner;
    QEBPanValue stereo;
    QEBPanValue surround;
    stereo.setController(&stereoOwner, 4100, false);
    surround.setController(&surroundOwner, 4101, false);
    // Both values bracket their edits, so the zero count of the surround owner shows that the
    // joint left it alone and not that its notices were off.
    stereo.setEditBracketing(true);
    surround.setEditBracketing(true);
    QEBPanVolumeValue joint;
    joint.setPrimary(&stereo);
    joint.setSecondary(&surround);

    joint.beginEdit();
    EXPECT_TRUE(stereo.isEditing());
    EXPECT_TRUE(joint.isEditing());
    EXPECT_EQ(joint.getFlags() & UValue::kEditing, 0u);
    // Counted without an idle pass: the controller hears the begin and the end of a gesture at
    // once, unlike a dependent.
    EXPECT_EQ(stereoOwner.changes, 1);
    // setEditing(false) ends the gesture that beginEdit() opened, just as endEdit() would, and is
    // passed on to the primary in the same way.
    joint.setEditing(false);
    EXPECT_FALSE(stereo.isEditing());
    EXPECT_FALSE(joint.getEditing());
    EXPECT_EQ(stereoOwner.changes, 2);
    EXPECT_FALSE(surround.isEditing());
    EXPECT_EQ(surroundOwner.changes, 0);

    // The flag is read from the primary, not remembered by the joint.
    stereo.beginEdit();
    EXPECT_TRUE(joint.isEditing());
    stereo.endEdit();
}
