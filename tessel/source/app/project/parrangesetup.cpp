/*
 * Holds a project's setup and moves it through three stored forms: named attributes, a binary
 * record whose fields have a fixed order, and a group of user defaults. Each reader replaces or
 * ignores values it cannot use, mostly through the shared sanitizing functions, so that old or
 * damaged data still gives a workable rate and pull factor. The forms do not cover the same
 * fields: the bar offset is written only to the binary record and is not taken back from it, and
 * the defaults leave out the time type. A change to one writer has to be matched in its reader.
 */
#include "app/project/parrangesetup.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"

#include <cmath>

CM_IMPLEMENT_CLASS(PArrangeSetup, CmObject, 2);

namespace
{
const UTranslatedString kArrangeSetupEqualPower(u"Equal Power");

// The keys of the defaults group.
constexpr const char8* kArrangeSetupRateKey = "Sample Rate";
constexpr const char8* kArrangeSetupPullKey = "Pull Factor";
constexpr const char8* kArrangeSetupFrameTypeKey = "Frame Type";
constexpr const char8* kArrangeSetupStartKey = "Start Time";
constexpr const char8* kArrangeSetupLengthKey = "Length";
constexpr const char8* kArrangeSetupDisplayOffsetKey = "Display Offset";
constexpr const char8* kArrangeSetupSampleSizeKey = "Sample Size";
constexpr const char8* kArrangeSetupRecordTypeKey = "Record Filetype";
constexpr const char8* kArrangeSetupPanLawKey = "Panlaw";

void arrangeSetupSetSeconds(TTime& time, double seconds)
{
    time.setTime(TTime(TTimeDomain::secondsDomain, seconds));
}
} // namespace

// Without readDefaults the members keep their initial values, and the same happens when no
// defaults have been stored.
PArrangeSetup::PArrangeSetup(bool readDefaults)
{
    if (readDefaults) takeDefaults();
}

// A rate outside the limits is replaced by the default, not moved to the nearest limit. The finite
// test comes first because NaN would pass both comparisons.
float PArrangeSetup::sanitizedSampleRate(double rate)
{
    if (!std::isfinite(rate) || rate < kMinSampleRate || rate > kMaxSampleRate) return kDefaultSampleRate;
    return static_cast<float>(rate);
}

// Both limits are excluded: 1.001 is kept, while 0.5 and 1.5 become 1.0, which means no pull.
double PArrangeSetup::sanitizedPullFactor(double factor)
{
    if (!std::isfinite(factor) || !(factor > 0.5 && factor < 1.5)) return 1.0;
    return factor;
}

// Other widths are not rounded to a neighbour: 20 and 8 both become 24.
int32 PArrangeSetup::sanitizedSampleSize(int32 size)
{
    return size == 16 || size == 24 || size == 32 ? size : 24;
}

// ---------------------------------------------------------------------------
// The "Setup" object

bool PArrangeSetup::storeAttributes(FAttributes& attributes)
{
    // Values at their neutral setting are not written, here and for the display offset, pull
    // factor and record file type. That works only because restoreAttributes puts the same neutral
    // value back when the attribute is missing.
    if (start.value != 0.0) attributes.storeObject("Start", &start);
    attributes.storeObject("Length", &length);
    if (displayOffset.value != 0.0) attributes.storeObject("DisplayOffset", &displayOffset);
    attributes.setInt("FrameType", frameType);
    attributes.setInt("TimeType", timeType);
    attributes.setFloat("SampleRate", static_cast<double>(sampleRate));
    if (pullFactor != 1.0) attributes.setFloat("PullFactor", pullFactor);
    attributes.setInt("SampleSize", sampleSize);
    attributes.setInt("PanLaw", panLaw);
    if (recordFileType != 0) attributes.setInt("RecordFile", recordFileType);
    return true;
}

bool PArrangeSetup::restoreAttributes(FAttributes& attributes)
{
    // A missing time keeps its domain and counts from 0.
    if (attributes.hasAttribute("Start"))
        attributes.restoreObject("Start", &start);
    else
        start.value = 0.0;
    attributes.restoreObject("Length", &length);
    if (attributes.hasAttribute("DisplayOffset"))
        attributes.restoreObject("DisplayOffset", &displayOffset);
    else
        displayOffset.value = 0.0;
    // Cleared first, so that a missing attribute gives 0 and not what this object held before.
    frameType = 0;
    attributes.getInt("FrameType", frameType);
    timeType = 0;
    attributes.getInt("TimeType", timeType);
    // Unlike the pull factor below, a missing rate leaves the current one in place.
    double rate = sampleRate;
    if (attributes.getFloat("SampleRate", rate)) sampleRate = sanitizedSampleRate(rate);
    double factor = 1.0;
    attributes.getFloat("PullFactor", factor);
    pullFactor = sanitizedPullFactor(factor);
    attributes.getInt("SampleSize", sampleSize);
    attributes.getInt("PanLaw", panLaw);
    recordFileType = 0;
    attributes.getInt("RecordFile", recordFileType);
    return true;
}

// ---------------------------------------------------------------------------
// The binary form

bool PArrangeSetup::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The chain of && stops at the first failed write, so nothing is written after a gap. The
    // order of the fields is the format, and readBinary has to follow it step by step.
    bool written = start.writeBinary(archive) && length.writeBinary(archive);
    written = written && stream->writeInt32(frameType) && stream->writeInt32(timeType);
    written = written && stream->writeFloat(sampleRate) && stream->writeInt32(sampleSize);
    written = written && displayOffset.writeBinary(archive);
    written = written && stream->writeInt32(panLaw) && stream->writeInt32(recordFileType);
    // The zero fills the reserved word that readBinary reads past; dropping it would put the pull
    // factor four bytes too early.
    written = written && stream->writeInt32(barOffset) && stream->writeInt32(0);
    written = written && stream->writeDouble(pullFactor);
    return written && archive.getError() == 0;
}

bool PArrangeSetup::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 version = archive.getVersion();
    // Read into a copy, so that a record cut short changes nothing.
    PArrangeSetup read(*this);
    bool complete = read.start.readBinary(archive) && read.length.readBinary(archive);
    complete = complete && stream->readInt32(read.frameType) && stream->readInt32(read.timeType);
    complete = complete && stream->readFloat(read.sampleRate) && stream->readInt32(read.sampleSize);
    if (!complete) return false;
    // The raw values are checked only after the whole first part has arrived, and on the copy,
    // before anything reaches this object.
    read.sampleRate = sanitizedSampleRate(read.sampleRate);
    read.sampleSize = sanitizedSampleSize(read.sampleSize);
    // A version 0 record ends after the sample size. The display offset, pan law and record file
    // type then keep the values this object already had, as the copy was made from it.
    if (version > 0)
    {
        // The bar offset and the reserved word are read past: the bar offset
        // is not taken from this form.
        int32 unused = 0;
        complete = read.displayOffset.readBinary(archive) && stream->readInt32(read.panLaw) &&
                   stream->readInt32(read.recordFileType) && stream->readInt32(unused) &&
                   stream->readInt32(unused);
    }
    // Records before version 2 carry no pull factor. Setting 1.0 keeps them from taking over the
    // one this object had.
    read.pullFactor = 1.0;
    if (complete && version >= 2)
    {
        complete = stream->readDouble(read.pullFactor);
        // The value is sanitized even after a failed read, which does no harm because the copy is
        // then thrown away.
        read.pullFactor = sanitizedPullFactor(read.pullFactor);
    }
    if (!complete || archive.getError() != 0) return false;
    *this = read;
    return true;
}

// ---------------------------------------------------------------------------
// Stored defaults

void PArrangeSetup::storeDefaults() const
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kDefaultsGroup, 0, true) : nullptr;
    if (!group) return;
    group->setFloat(kArrangeSetupRateKey, static_cast<double>(sampleRate));
    group->setFloat(kArrangeSetupPullKey, pullFactor);
    group->setInt(kArrangeSetupFrameTypeKey, frameType);
    // The three times are stored as plain seconds, so the defaults do not depend on the domain
    // each time uses; takeDefaults reads them back as seconds.
    group->setFloat(kArrangeSetupStartKey, start.seconds());
    group->setFloat(kArrangeSetupLengthKey, length.seconds());
    group->setFloat(kArrangeSetupDisplayOffsetKey, displayOffset.seconds());
    group->setInt(kArrangeSetupSampleSizeKey, sampleSize);
    group->setInt(kArrangeSetupRecordTypeKey, recordFileType);
    group->setInt(kArrangeSetupPanLawKey, panLaw);
}

void PArrangeSetup::takeDefaults()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kDefaultsGroup, 0, false) : nullptr;
    if (!group) return;
    double rate = 0.0;
    // The sample rate doubles as the sign that the group was ever stored. Without it nothing else
    // is read, even if other keys exist.
    if (!group->getFloat(kArrangeSetupRateKey, rate)) return;
    sampleRate = sanitizedSampleRate(rate);
    double factor = 0.0;
    // A stored factor outside the range leaves the member as it is, where sanitizedPullFactor
    // would set 1.0.
    if (group->getFloat(kArrangeSetupPullKey, factor) && factor > 0.5 && factor < 1.5) pullFactor = factor;
    group->getInt(kArrangeSetupFrameTypeKey, frameType);
    double seconds = 0.0;
    if (group->getFloat(kArrangeSetupStartKey, seconds)) arrangeSetupSetSeconds(start, seconds);
    if (group->getFloat(kArrangeSetupLengthKey, seconds)) arrangeSetupSetSeconds(length, seconds);
    if (group->getFloat(kArrangeSetupDisplayOffsetKey, seconds))
        arrangeSetupSetSeconds(displayOffset, seconds);
    group->getInt(kArrangeSetupSampleSizeKey, sampleSize);
    // The check runs on the member itself, so it also covers the case where the key is missing and
    // the earlier size stays.
    sampleSize = sanitizedSampleSize(sampleSize);
    group->getInt(kArrangeSetupRecordTypeKey, recordFileType);
    group->getInt(kArrangeSetupPanLawKey, panLaw);
}

// ---------------------------------------------------------------------------

Veltraxon::String& PArrangeSetup::getPanLawText(Veltraxon::String& text) const
{
    // The text goes into the caller's string, which is also returned. Both 3 dB laws read the
    // same, and a code not listed here shows as 0dB, although setupMixerPanLaw answers an unknown
    // code with -1 and leaves the mixer alone.
    switch (panLaw)
    {
    case kPanLaw6dB:
        text.assign(u"-6dB");
        break;
    case kPanLaw4p5dB:
        text.assign(u"-4.5dB");
        break;
    case kPanLaw3dB:
    case kPanLaw3dBEqualPower:
        text.assign(u"-3dB");
        break;
    case kPanLawEqualPower:
        text.assign(kArrangeSetupEqualPower.getText());
        break;
    default:
        text.assign(u"0dB");
        break;
    }
    return text;
}
