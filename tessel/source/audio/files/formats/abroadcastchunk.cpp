/*
 * Converts between the 602-byte bext record with its coding history and the attribute list of an
 * audio file. Both directions work on one local byte array: read fills it from the stream and sets
 * attributes for fields that hold something, write fills it from the attributes and sends it out
 * in one piece. Texts sit at fixed offsets, while numbers pass through a memory stream set to the
 * byte order of the file's stream. When a chunk is rewritten in place, write merges old bytes back
 * in through keepUnchangedFields. The BroadcastOrigin functions stand apart and use the global
 * transport's rate.
 */
#include "audio/files/formats/abroadcastchunk.h"

#include "audio/files/formats/mediainfo.h"
#include "base/files/ffiletype.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Veltraxon;

namespace
{

// Field offsets and widths of the fixed record.
constexpr int32 kDescription = 0, kDescriptionWidth = 256;
constexpr int32 kOriginator = 256, kOriginatorWidth = 32;
constexpr int32 kReference = 288, kReferenceWidth = 32;
constexpr int32 kDate = 320, kDateWidth = 10;
constexpr int32 kTime = 330, kTimeWidth = 8;
constexpr int32 kTimeReference = 338;
constexpr int32 kVersion = 346;
constexpr int32 kUmid = 348, kUmidWidth = 64;

// A text that fills its field has no terminating zero, so the search stops at the field's width.
// An originator of 32 characters comes back whole instead of running on into the reference behind
// it.
std::string fieldText(const uint8* record, int32 offset, int32 width)
{
    const auto* begin = reinterpret_cast<const char*>(record + offset);
    const void* zero = std::memchr(begin, 0, static_cast<size_t>(width));
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - begin) : size_t(width);
    return std::string(begin, length);
}

// Three numbers separated by one of the separators, nothing else behind.
bool threeNumbers(const std::string& text, const char* separators, int32& a, int32& b, int32& c)
{
    for (const char* separator = separators; *separator; ++separator)
    {
        const std::string format = std::string("%d") + *separator + "%d" + *separator + "%d%n";
        int consumed = 0;
        if (std::sscanf(text.c_str(), format.c_str(), &a, &b, &c, &consumed) == 3) return true;
    }
    return false;
}

bool readDate(const std::string& text, CmDate& date)
{
    int32 year = 0, month = 0, day = 0;
    // libsndfile and later EBU texts separate by '-', older ones by ':'.
    if (threeNumbers(text, ":-", year, month, day))
    {
        // The text runs year, month, day, but the constructor takes the day first. Numbers that
        // form no valid date fall through to the date class's own parser below.
        date = CmDate(day, month, year);
        if (date.isValid()) return true;
    }
    String localised(text.c_str());
    return date.parse(localised) && date.isValid();
}

bool readClock(const std::string& text, int32& hour, int32& minute, int32& second)
{
    // Once three numbers were found, the range test alone decides and the parser below gets no
    // second try. A second of 60 passes, as a leap second has it.
    if (threeNumbers(text, ":", hour, minute, second))
        return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 61;
    CmTime parsed;
    String localised(text.c_str());
    if (!parsed.parse(localised)) return false;
    hour = parsed.hour();
    minute = parsed.minute();
    second = parsed.second();
    return true;
}

// The origination date and time of a record as one stamp; 0 for none.
uint32 recordStamp(const uint8* record)
{
    const std::string dateText = fieldText(record, kDate, kDateWidth);
    const std::string timeText = fieldText(record, kTime, kTimeWidth);
    CmDate date;
    const bool haveDate = !dateText.empty() && readDate(dateText, date);
    int32 hour = 0, minute = 0, second = 0;
    const bool haveTime = !timeText.empty() && readClock(timeText, hour, minute, second);
    if (!haveDate && !haveTime) return 0;
    // A time without a date counts as today's, so the stamp of such a record depends on the day it
    // is read.
    if (!haveDate) date.setToday();
    return CmTime(date, hour, minute, second).getSeconds();
}

// A record rewritten in place keeps the bytes of every field whose value did
// not change: other writers spell dates with '-', pad texts with spaces, use
// other versions and fill the loudness fields, and none of that is ours to
// change.
void keepUnchangedFields(const uint8* old, uint8* record)
{
    for (const auto& [offset, width] :
         {std::pair{kDescription, kDescriptionWidth}, std::pair{kOriginator, kOriginatorWidth},
          std::pair{kReference, kReferenceWidth}})
        if (fieldText(old, offset, width) == fieldText(record, offset, width))
            std::memcpy(record + offset, old + offset, static_cast<size_t>(width));
    // Stamps are compared, not bytes: 2024-05-01 and 2024:05:01 with the same time are equal, so
    // the old spelling stays. Two stamps of 0 match as well, which keeps old date bytes that could
    // not be read when the new record has no date either.
    if (recordStamp(old) == recordStamp(record))
        std::memcpy(record + kDate, old + kDate, kDateWidth + kTimeWidth);
    // The version and everything behind the UMID (loudness, reserved).
    std::memcpy(record + kVersion, old + kVersion, 2);
    // These are the 190 bytes from 412 to 602. The UMID itself and the time reference are not
    // copied, so they stay as write set them from the attributes.
    std::memcpy(record + kUmid + kUmidWidth, old + kUmid + kUmidWidth,
                static_cast<size_t>(ABroadcastChunkHandler::kFixedSize - kUmid - kUmidWidth));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of a hexadecimal text; false for text that is not one.
bool fromHex(const std::string& text, std::string& bytes)
{
    // Two digits make a byte, so an odd length is refused. An empty text succeeds with no bytes.
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2)
    {
        const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        // The pairs read so far stay in bytes, so a caller may use the result only after true.
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

// The inverse of fromHex, high digit first and in capitals: the byte 165 becomes A5.
std::string toHex(const uint8* bytes, size_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

// The bytes left in the stream from its position; -1 when it cannot tell.
int64 bytesLeft(FStream& stream)
{
    // Measures by seeking to the end and then back to where the stream stood, so the caller can go
    // on reading. A failed seek gives a negative end, which lies before the position and returns
    // -1.
    const int64 here = stream.tell();
    if (here < 0) return -1;
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    return end < here ? -1 : end - here;
}

// The global transport's rate; false without a transport.
bool transportRate(double& rate)
{
    // The rate is left untouched on false, and its value is not checked here; the callers guard
    // their own divisions.
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    rate = transport->getSampleRate();
    return true;
}

} // namespace

FFileType& ABroadcastChunkHandler::getFileType()
{
    static FFileType type(u"Broadcast Wave File", u"WAVE", u"wav", u"wav", u"audio/wav", u"audio/x-wav");
    return type;
}

// Write uses this size for a limit of -1, so both must agree on the history's length. A history of
// 50 characters gives 802, one of 250 gives 852; the upper bound keeps the sum within 32 bits.
int32 ABroadcastChunkHandler::getSize() const
{
    std::string history;
    if (MediaInfo::getNarrowText(attributes, "AudioBWFCodingHistory", history) &&
        history.size() >= size_t(kMinimumHistory))
        return kFixedSize + static_cast<int32>(std::min<size_t>(history.size(), 0x7FFFFFFF - kFixedSize));
    return kFixedSize + kMinimumHistory;
}

bool ABroadcastChunkHandler::read(FStream* stream, int64 length)
{
    if (!stream) return false;
    // Without a list there is nothing to fill, and the stream stays where it was.
    if (!attributes) return true;
    // A negative length counts as an empty chunk. A length beyond the stream's end is cut to what
    // is left, when the stream can tell.
    int64 available = std::max<int64>(length, 0);
    const int64 left = bytesLeft(*stream);
    if (left >= 0) available = std::min(available, left);

    uint8 record[kFixedSize] = {};
    const int64 fixedBytes = std::min<int64>(available, kFixedSize);
    const int64 got = fixedBytes > 0 ? stream->readRaw(record, fixedBytes) : 0;
    // After a short read only the first got bytes count. The rest is zeroed again, so that texts
    // end there and numbers hold no stray bytes.
    if (got < fixedBytes && got > 0) std::memset(record + got, 0, static_cast<size_t>(kFixedSize - got));
    if (got <= 0) std::memset(record, 0, sizeof(record));

    using namespace MediaInfo;
    const std::string description = fieldText(record, kDescription, kDescriptionWidth);
    // An empty field sets nothing, so a value already in the list survives. The other fields
    // follow the same rule.
    if (!description.empty()) setNarrowText(attributes, "AudioBWFDescription", description, 0);
    const std::string originator = fieldText(record, kOriginator, kOriginatorWidth);
    if (!originator.empty()) setNarrowText(attributes, "MediaAuthor", originator, 0);
    const std::string reference = fieldText(record, kReference, kReferenceWidth);
    if (!reference.empty()) setNarrowText(attributes, "AudioBWFOrigRef", reference, 2);

    const uint32 stamp = recordStamp(record);
    if (stamp != 0) setInt(attributes, "AudioRecordDate", stamp, 2);

    // The numbers in the streamer's byte order.
    FMemoryStream numbers(record, kFixedSize);
    numbers.setByteOrder(stream->getByteOrder());
    uint32 low = 0, high = 0;
    numbers.seek(kTimeReference, 0);
    numbers.readInt32u(low);
    numbers.readInt32u(high);
    // The low word comes first in either byte order; the order applies only within each word. A
    // high word of 1 and a low word of 0 make 4294967296 samples.
    const int64 timeReference = static_cast<int64>((uint64(high) << 32) | low);
    if (timeReference != 0)
    {
        // The list holds the origin in seconds, which needs the file's rate: 441000 samples at
        // 44100 are 10 seconds. Without a usable rate the bare sample count is stored under a key
        // of its own.
        double rate = 0.0;
        if (getFloat(attributes, "AudioSampleRate", rate) && rate > 0.0)
            setFloat(attributes, "AudioOriginTime", static_cast<double>(timeReference) / rate, 0);
        else
            setInt(attributes, "TempAttrOriginTimeSamples", timeReference, 0);
    }

    // Trailing zeros are dropped, so a UMID that uses 32 of the 64 bytes becomes 64 digits, not
    // 128. Write fills the field up with zeros again, so nothing is lost.
    size_t umidLength = kUmidWidth;
    while (umidLength > 0 && record[kUmid + umidLength - 1] == 0)
        --umidLength;
    if (umidLength > 0) setNarrowText(attributes, "AudioMUID", toHex(record + kUmid, umidLength), 2);

    // The history starts right behind the fixed record, so it is read only when all 602 bytes
    // arrived.
    if (available > kFixedSize && got == kFixedSize)
    {
        std::string history(static_cast<size_t>(available - kFixedSize), '\0');
        const int64 read = stream->readRaw(history.data(), static_cast<int64>(history.size()));
        history.resize(static_cast<size_t>(std::max<int64>(read, 0)));
        // The field is padded with zeros, and the text ends at the first of them.
        const size_t zero = history.find('\0');
        if (zero != std::string::npos) history.resize(zero);
        if (!history.empty()) setNarrowText(attributes, "AudioBWFCodingHistory", history, 2);
    }
    return true;
}

bool ABroadcastChunkHandler::write(FStream* stream, int64 limit)
{
    if (!stream) return false;
    if (limit >= 0 && limit < kFixedSize) return true;

    // A record rewritten in place starts from the bytes it holds.
    uint8 old[kFixedSize] = {};
    bool haveOld = false;
    if (limit >= 0)
    {
        // Reading the old record moves the stream past it, so it must return to the start before
        // anything is written. If the old bytes cannot be read in full, the new record goes out as
        // built.
        const int64 at = stream->tell();
        haveOld = at >= 0 && stream->readRaw(old, kFixedSize) == kFixedSize;
        if (stream->seek(at, 0) != at) return false;
    }

    using namespace MediaInfo;
    uint8 record[kFixedSize] = {};
    // A missing attribute leaves the field zero and a longer text is cut at the width. A text of
    // exactly that width gets no terminator, which fieldText allows for.
    auto copyField = [&](const char* key, int32 offset, int32 width)
    {
        std::string text;
        if (getText(attributes, key, text))
            std::memcpy(record + offset, text.data(), std::min<size_t>(text.size(), size_t(width)));
    };
    copyField("AudioBWFDescription", kDescription, kDescriptionWidth);
    copyField("MediaAuthor", kOriginator, kOriginatorWidth);
    copyField("AudioBWFOrigRef", kReference, kReferenceWidth);

    int64 stamp = 0;
    if (getInt(attributes, "AudioRecordDate", stamp))
    {
        const CmTime time(static_cast<uint32>(stamp));
        const CmDate date(time);
        char text[32];
        std::snprintf(text, sizeof(text), "%04d:%02d:%02d", date.year(), date.month(), date.dayOfMonth());
        // Only the characters are copied, without the terminator: 2024:05:01 fills its ten bytes
        // exactly and the time its eight.
        std::memcpy(record + kDate, text, std::min<size_t>(std::strlen(text), kDateWidth));
        std::snprintf(text, sizeof(text), "%02d:%02d:%02d", time.hour(), time.minute(), time.second());
        std::memcpy(record + kTime, text, std::min<size_t>(std::strlen(text), kTimeWidth));
    }

    int64 timeReference = 0;
    double origin = 0.0;
    if (getNumber(attributes, "AudioOriginTime", origin))
    {
        double rate = 44100.0;
        getFloat(attributes, "AudioSampleRate", rate);
        // Adding a half before truncating rounds a positive product to the nearest sample, so an
        // origin that read got by division returns to its old count despite floating-point error.
        const double samples = std::trunc(origin * rate + 0.5);
        // A time that no 64-bit count holds is written as none.
        if (std::isfinite(samples) && samples >= -9.2e18 && samples <= 9.2e18)
            timeReference = static_cast<int64>(samples);
    }

    std::string umid, umidBytes;
    // Text that is not hexadecimal leaves the UMID zero, and bytes beyond 64 are dropped.
    if (getText(attributes, "AudioMUID", umid) && fromHex(umid, umidBytes))
        std::memcpy(record + kUmid, umidBytes.data(), std::min<size_t>(umidBytes.size(), kUmidWidth));

    // The numbers must land in the record array itself, since that is what goes to the stream
    // below.
    FMemoryStream numbers(record, kFixedSize);
    numbers.setByteOrder(stream->getByteOrder());
    numbers.seek(kTimeReference, 0);
    numbers.writeInt32u(static_cast<uint32>(static_cast<uint64>(timeReference)));
    numbers.writeInt32u(static_cast<uint32>(static_cast<uint64>(timeReference) >> 32));
    numbers.seek(kVersion, 0);
    numbers.writeInt16u(1);
    // This has to follow the number writes: it replaces the version 1 set just above with the one
    // the chunk already had.
    if (haveOld) keepUnchangedFields(old, record);

    stream->writeRaw(record, kFixedSize);

    // A chunk of 802 bytes leaves 200 for the history and one of 602 leaves none. Resizing cuts a
    // longer history or pads a shorter one with zeros, so exactly the chunk's data size is written
    // and the next chunk is not touched.
    const int64 historyField = limit >= 0 ? limit - kFixedSize : getSize() - kFixedSize;
    std::string history;
    getNarrowText(attributes, "AudioBWFCodingHistory", history);
    history.resize(static_cast<size_t>(historyField), '\0');
    if (historyField > 0) stream->writeRaw(history.data(), historyField);
    return true;
}

namespace BroadcastOrigin
{

double originFromTimecode(double fileRate, double seconds)
{
    // The remainder keeps the sign of its input, so negative times are lifted by a day: 90000
    // gives 3600 and -3600 gives 82800.
    double inDay = std::fmod(seconds, 86400.0);
    if (inDay < 0.0) inDay += 86400.0;
    double rate = 0.0;
    if (!transportRate(rate) || rate == fileRate || fileRate == 0.0) return inDay;
    // The time is counted in samples at the transport's rate and read back at the file's. Ten
    // seconds with the transport at 48000 are 480000 samples, or about 10.884 seconds in a file at
    // 44100.
    return std::trunc(inDay * rate + 0.5) / fileRate;
}

// The way back: 10.884 seconds at 44100 are about 480000 samples, which a transport at 48000 shows
// as 10 seconds. The result is not brought into one day, and a transport rate of 0 returns the
// input instead of dividing by it.
double timecodeFromOrigin(double fileRate, double seconds)
{
    double rate = 0.0;
    if (!transportRate(rate) || rate == fileRate || rate == 0.0) return seconds;
    return std::trunc(seconds * fileRate + 0.5) / rate;
}

} // namespace BroadcastOrigin
