/*
 * Keeps a list of speakers with names and directions, turns each azimuth into a channel flag, and
 * reads and writes the list through an archive's stream. An arrangement owns 32 speaker objects
 * from construction to destruction; speakerCount only says how many are in use, so changing it
 * neither makes nor frees one. getSpeakerFlags runs classify over the speakers in use, passing
 * along the flags already taken, and fillSpeakers hands the resulting union to a bus arrangement.
 * readBinary and writeBinary must keep the same field order.
 */
#include "audio/mixer/qebspeakerarrangement.h"

#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "gui/translation/ulanguage.h"

#include <cmath>
#include <cstring>
#include <string>

CM_IMPLEMENT_CLASS(QEBSpeakerArrangement, CmObject, 1);
CM_IMPLEMENT_CLASS(QEBSpeakerProperties, CmObject, 1);

using Veltraxon::String;

namespace
{

// Exact comparison of two texts, whatever their width.
bool sameText(const String& a, const String& b)
{
    // Widening works in place, so it is done on copies and the arguments stay as they were.
    String wideA(a);
    String wideB(b);
    wideA.toWideString();
    wideB.toWideString();
    if (wideA.length() != wideB.length()) return false;
    return wideA.isEmpty() || std::u16string(wideA.text16()) == std::u16string(wideB.text16());
}

} // namespace

// ---------------------------------------------------------------------------
// One speaker

void QEBSpeakerProperties::setAzimuth(double angle, bool radians)
{
    if (!std::isfinite(angle)) return;
    if (radians)
    {
        // A converted angle is not wrapped: 2 pi is stored as 360.
        azimuth = static_cast<float>(angle * 180.0 / M_PI);
        return;
    }
    if (angle < 1000.0)
    {
        // Into (-90, 270] in one step, whatever the magnitude.
        angle = std::fmod(angle + 90.0, 360.0);
        // fmod keeps the sign of its input, so zero and negative remainders move up by one turn.
        // 300 gives 390, remainder 30 and a result of -60; -90 gives remainder 0, then 360 and a
        // result of 270.
        if (angle <= 0.0) angle += 360.0;
        angle -= 90.0;
    }
    azimuth = static_cast<float>(angle);
}

void QEBSpeakerProperties::assign(const QEBSpeakerProperties& other)
{
    name = other.name;
    shortName = other.shortName;
    setAzimuth(other.azimuth);
    elevation = other.elevation;
    radius = other.radius;
    index = other.index;
}

// The index takes no part, so speakers at different places can be equal. The numbers are compared
// exactly, without a tolerance.
bool QEBSpeakerProperties::isEqual(const CmObject* other) const
{
    if (!other || !other->isTypeOf("QEBSpeakerProperties")) return false;
    const auto* speaker = static_cast<const QEBSpeakerProperties*>(other);
    return sameText(name, speaker->name) && sameText(shortName, speaker->shortName) &&
           azimuth == speaker->azimuth && elevation == speaker->elevation && radius == speaker->radius;
}

// ---------------------------------------------------------------------------
// The arrangement

namespace
{

void defaultName(QEBSpeakerProperties& speaker, const char16* key)
{
    const char16* text = UTranslator::global()->translate(key);
    speaker.name.assign(text);
    // Asian languages keep the whole word as the short name; others take its first character, or
    // nothing when the translation is empty.
    if (ULanguage::instance().isAsian())
        speaker.shortName.assign(text);
    else
        speaker.shortName.assign(text, text[0] ? 1 : 0);
}

bool readText(Veltraxon::FStreamer& stream, String& out)
{
    // Read into a local first, so that a failed read leaves the caller's text unchanged.
    String text;
    if (!FString::readFromStreamer(text, stream, true)) return false;
    out = text;
    return true;
}

bool writeText(Veltraxon::FStreamer& stream, const String& text)
{
    std::string utf8;
    toUtf8(text, utf8);
    return FString::writeToStreamer(stream, utf8.c_str(), static_cast<int32>(utf8.size()), true);
}

} // namespace

QEBSpeakerArrangement::QEBSpeakerArrangement()
{
    // The full set is made at once because getSpeakerFlags and the stream methods use these
    // pointers without a null check.
    for (int32 i = 0; i < kMaxSpeakers; ++i)
    {
        speakers[i] = new QEBSpeakerProperties;
        speakers[i]->index = i;
    }
    defaultName(*speakers[0], u"Left");
    speakers[0]->setAzimuth(120.0);
    defaultName(*speakers[1], u"Right");
    speakers[1]->setAzimuth(60.0);
}

QEBSpeakerArrangement::QEBSpeakerArrangement(const QEBSpeakerArrangement& other)
    : CmObject(other), name(other.name), type(other.type), speakerCount(other.speakerCount)
{
    for (int32 i = 0; i < kMaxSpeakers; ++i)
    {
        speakers[i] = new QEBSpeakerProperties;
        speakers[i]->assign(*other.speakers[i]);
    }
}

QEBSpeakerArrangement::~QEBSpeakerArrangement()
{
    for (QEBSpeakerProperties* speaker : speakers)
        if (speaker) speaker->releaseRef();
}

void QEBSpeakerArrangement::setSpeakerCount(int32 count)
{
    // This clamp keeps the loops up to speakerCount inside the 32-entry arrays.
    speakerCount = count < 0 ? 0 : (count > kMaxSpeakers ? kMaxSpeakers : count);
}

QEBSpeakerProperties* QEBSpeakerArrangement::getSpeaker(int32 index) const
{
    // The limit is the array size, not the count in use, so a speaker beyond the count can be
    // reached too.
    return index >= 0 && index < kMaxSpeakers ? speakers[index] : nullptr;
}

// The order of the tests decides where ranges overlap. The first speaker at 20 degrees takes
// kSideRight; a second one there finds it taken and falls through to kRight. The flags tested
// without `free` can go to several speakers, and an angle that passes no test gives 0.
uint32 QEBSpeakerArrangement::classify(float a, uint32 taken)
{
    auto free = [taken](uint32 flag) { return (taken & flag) == 0; };
    if (std::fabs(a - 90.0f) <= 4.0f && free(kCentre)) return kCentre;
    if ((std::fabs(a + 90.0f) <= 4.0f || std::fabs(a - 270.0f) <= 4.0f) && free(kSurroundCentre))
        return kSurroundCentre;
    if (a >= -10.0f && a <= 30.0f && free(kSideRight)) return kSideRight;
    if (((a >= 150.0f && a <= 180.0f) || (a >= -180.0f && a <= -170.0f)) && free(kSideLeft)) return kSideLeft;
    if (a > -90.0f && a < 0.0f) return kRightSurround;
    if (a > 180.0f && a < 270.0f) return kLeftSurround;
    // The limits 60.1 and 119.9 leave the default pair at 60 and 120 degrees to kRight and kLeft
    // below.
    if (a >= 60.1f && a < 90.0f && free(kRightOfCentre)) return kRightOfCentre;
    if (a > 90.0f && a <= 119.9f && free(kLeftOfCentre)) return kLeftOfCentre;
    if (a > 10.0f && a < 90.0f) return kRight;
    if (a > 90.0f && a <= 170.0f) return kLeft;
    if (a >= 360.0f) return kLfe;
    return 0;
}

uint32 QEBSpeakerArrangement::getSpeakerFlags(uint32* out, int32* order) const
{
    uint32 all = 0;
    uint32 flags[kMaxSpeakers] = {};
    for (int32 i = 0; i < speakerCount; ++i)
    {
        // Speakers are classified in index order, so an earlier one has first claim on a flag that
        // is given once.
        flags[i] = classify(speakers[i]->getAzimuth(), all);
        all |= flags[i];
    }
    if (out) *out = all;
    if (order)
    {
        // A speaker's rank is the number of speakers with a smaller flag, and so its place in the
        // order. Azimuths 90, 120 and 60 give flags 4, 1 and 2, ranks 2, 0 and 1, and the order 1,
        // 2, 0.
        int32 rank[kMaxSpeakers] = {};
        for (int32 i = 0; i < speakerCount; ++i)
        {
            order[i] = i;
            for (int32 j = 0; j < speakerCount; ++j)
                if (static_cast<int32>(flags[j]) < static_cast<int32>(flags[i])) ++rank[i];
        }
        for (int32 p = 0; p < speakerCount; ++p)
            for (int32 i = 0; i < speakerCount; ++i)
                if (rank[i] == p) order[p] = i;
    }
    return all;
}

void QEBSpeakerArrangement::fillSpeakers(ASpeakerArrangement& arrangement) const
{
    uint32 flags = 0;
    getSpeakerFlags(&flags, nullptr);
    arrangement.setChannelMask(flags);
}

bool QEBSpeakerArrangement::isEqual(const CmObject* other) const
{
    if (!other || !other->isTypeOf("QEBSpeakerArrangement")) return false;
    const auto* arrangement = static_cast<const QEBSpeakerArrangement*>(other);
    if (!sameText(name, arrangement->name) || speakerCount != arrangement->speakerCount) return false;
    // Speakers beyond the count are not compared, whatever they still hold.
    for (int32 i = 0; i < speakerCount; ++i)
        if (!speakers[i]->isEqual(arrangement->speakers[i])) return false;
    return true;
}

bool QEBSpeakerArrangement::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    float typeBits = 0.0f;
    int32 count = 0;
    if (!readText(*stream, name) || !stream->readFloat(typeBits) || !stream->readInt32(count)) return false;
    // The float only carries the integer's bits; a numeric conversion here would change the type.
    std::memcpy(&type, &typeBits, sizeof type);
    setSpeakerCount(count);
    QEBSpeakerProperties scratch;
    // The loop runs to the stored count, not the clamped one, so the stream ends up after the
    // whole record. With 40 stored, speakers 32 to 39 go into the scratch object. A negative count
    // reads none. On a short stream the fields read so far stay changed.
    for (int32 i = 0; i < count; ++i)
    {
        QEBSpeakerProperties& speaker = i < kMaxSpeakers ? *speakers[i] : scratch;
        float azimuth = 0.0f;
        if (!readText(*stream, speaker.name) || !readText(*stream, speaker.shortName) ||
            !stream->readFloat(azimuth) || !stream->readFloat(speaker.elevation) ||
            !stream->readFloat(speaker.radius))
            return false;
        // Wrapping would turn a stored 400 into 40, and classify would then give kRight instead of
        // kLfe.
        speaker.setStoredAzimuth(azimuth);
    }
    return archive.getError() == 0;
}

bool QEBSpeakerArrangement::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    float typeBits = 0.0f;
    std::memcpy(&typeBits, &type, sizeof type);
    if (!writeText(*stream, name) || !stream->writeFloat(typeBits) || !stream->writeInt32(speakerCount))
        return false;
    for (int32 i = 0; i < speakerCount; ++i)
    {
        const QEBSpeakerProperties& speaker = *speakers[i];
        if (!writeText(*stream, speaker.name) || !writeText(*stream, speaker.shortName) ||
            !stream->writeFloat(speaker.getAzimuth()) || !stream->writeFloat(speaker.elevation) ||
            !stream->writeFloat(speaker.radius))
            return false;
    }
    return archive.getError() == 0;
}
