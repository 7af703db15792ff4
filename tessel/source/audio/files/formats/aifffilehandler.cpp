/*
 * Reads and writes the chunk layout of AIFF, AIFC and REX audio files, turning chunks into
 * attributes and regions of the `AudioFile` and back again. A new file gets its chunks from
 * `writeHeader`, which leaves provisional sizes; once the samples are in place, `updateHeader`
 * walks the same chunks and patches them where they stand. `readHeader` recognises both states,
 * and for a recording that was cut off it plans the repair of the three numbers that were left
 * open. `dataOffset`, the position of the first sample byte, ties them together: `readHeader` and
 * `writeHeader` set it, and `updateHeader` depends on it to size the sound chunk.
 */
#include "audio/files/formats/aifffilehandler.h"

#include "audio/files/audiofile.h"
#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/achunklist.h"
#include "audio/files/formats/aixmlhandler.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/files/formats/wavefilehandler.h"
#include "base/files/ffiletype.h"
#include "base/files/fpath.h"
#include "base/notify/uhostlist.h"
#include "base/object/cmref.h"
#include "base/object/finitializer.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace AudioCoding;

namespace
{

UTranslatedString gAIFFName(u"AIFF File");
UTranslatedString gAIFCName(u"AIFC File");
UTranslatedString gREXName(u"REX File");

constexpr uint32 kFORM = AiffChunkID::codeOf("FORM");
constexpr uint32 kAIFF = AiffChunkID::codeOf("AIFF");
constexpr uint32 kAIFC = AiffChunkID::codeOf("AIFC");
constexpr uint32 kCOMM = AiffChunkID::codeOf("COMM");
constexpr uint32 kSSND = AiffChunkID::codeOf("SSND");
constexpr uint32 kMARK = AiffChunkID::codeOf("MARK");
constexpr uint32 kINST = AiffChunkID::codeOf("INST");
constexpr uint32 kAPPL = AiffChunkID::codeOf("APPL");
constexpr uint32 kANNO = AiffChunkID::codeOf("ANNO");
constexpr uint32 kIXML = AiffChunkID::codeOf("iXML");
constexpr uint32 kFake = AiffChunkID::codeOf("Fake");
constexpr uint32 kBext = AiffChunkID::codeOf("bext");
constexpr uint32 kREX = AiffChunkID::codeOf("REX ");
constexpr uint32 kFloatMarker = AiffChunkID::codeOf("BQeb");
constexpr uint32 kFloatMarker2 = AiffChunkID::codeOf("Bqeb");
constexpr uint32 kFl32 = AiffChunkID::codeOf("fl32");
constexpr uint32 kFL32 = AiffChunkID::codeOf("FL32");
constexpr uint32 kSowt = AiffChunkID::codeOf("sowt");
constexpr uint32 kNONE = AiffChunkID::codeOf("NONE");
constexpr uint32 kREXMagic = 0xD1D1D1DA;

// Its 21 characters enter both the COMM size and the total in `writeHeader`. With the length byte
// in front they make 22, an even number, so COMM needs no pad byte; a text of even length would
// need one.
const char kFloatName[] = "32-bit Floating Point";
const char kNoneName[] = "not compressed";

WzMedia::IAttributes* infoOf(AudioFile* file)
{
    return &file->getAttributes();
}

// `fallback` is what comes back when `getInt` stores nothing, so callers choose the value that a
// missing attribute stands for.
int64 intInfo(AudioFile* file, const char* key, int64 fallback)
{
    int64 value = fallback;
    MediaInfo::getInt(infoOf(file), key, value);
    return value;
}

// Takes the four bytes raw and in file order, unlike the sizes, which go through `readInt32u` and
// the stream's byte order. On a short read `code` keeps its old value, which is why callers start
// it at zero.
bool readCode(FStream& stream, uint32& code)
{
    uint8 bytes[4];
    if (stream.readRaw(bytes, 4) != 4) return false;
    code = AiffChunkID::codeOfBytes(bytes);
    return true;
}

bool writeCode(FStream& stream, uint32 code)
{
    return AiffChunkID(code).writeID(stream);
}

// Works through a 64-byte block, so 996 zeros go out as fifteen full pieces and one of 36. A count
// of zero or less writes nothing and succeeds.
bool writeZeros(FStream& stream, int64 count)
{
    static const uint8 kZeros[64] = {};
    while (count > 0)
    {
        const int64 piece = std::min<int64>(count, sizeof(kZeros));
        if (stream.writeRaw(kZeros, piece) != piece) return false;
        count -= piece;
    }
    return true;
}

// An attribute that is present asks for the chunk unless it reads as the integer 0. One that
// `getInt` can't read still counts as a yes, because `on` starts at 1.
bool wantsChunk(WzMedia::IAttributes* info, const char* key)
{
    int64 on = 1;
    return MediaInfo::has(info, key) && (!MediaInfo::getInt(info, key, on) || on != 0);
}

// A chunk's bytes from the stream's position, at most `limit` of them; what
// the chunk lacks reads as zero.
FMemoryStream* chunkBytes(FStream& stream, int64 size, int64 limit)
{
    // The result is `limit` bytes long whatever `size` claims, so a huge declared size costs no
    // memory and a short chunk can't make the later field reads run dry. Both callers hold the
    // returned stream in a `CmRef`.
    const int64 wanted = std::clamp<int64>(size, 0, limit);
    auto* chunk = new FMemoryStream;
    chunk->setSize(limit);
    std::memset(chunk->getData(), 0, static_cast<size_t>(limit));
    if (wanted > 0) stream.readRaw(chunk->getData(), wanted);
    chunk->rewind();
    // The integers in the copy must be read in the same byte order as the stream they came from.
    chunk->setByteOrder(stream.getByteOrder());
    return chunk;
}

// All three types share one handler class. There are detectors for AIFF and AIFC but none for REX:
// REX data sits in an APPL chunk inside a FORM, so the first twelve bytes that the detectors look
// at can't show it.
void registerAIFF()
{
    FFileType& aiff = AIFFFileHandler::getAIFFType();
    FFileType& aifc = AIFFFileHandler::getAIFCType();
    FFileType& rex = AIFFFileHandler::getREXType();
    aiff.setName(ConstString(gAIFFName.getText()));
    aifc.setName(ConstString(gAIFCName.getText()));
    rex.setName(ConstString(gREXName.getText()));
    FFileType::addDetector(&AIFFFileHandler::detectAIFF);
    FFileType::addDetector(&AIFFFileHandler::detectAIFC);
    FFileType::registerFileType(&aiff);
    FFileType::registerFileType(&aifc);
    FFileType::registerFileType(&rex);
    const auto create = [](AudioFile* file) -> AudioFileHandler* { return new AIFFFileHandler(file); };
    AudioFile::registerHandler(&aiff, create, nullptr, 7);
    AudioFile::registerHandler(&aifc, create, nullptr, 15);
    AudioFile::registerHandler(&rex, create, nullptr, 2);
}

// Registration starts from this static object, before `main` has set anything up. The type objects
// are function-local statics and so are built on first use, whatever the order in which globals
// are constructed.
FInitializer gAIFFStartup(&registerAIFF, "AIFFFileHandler");

} // namespace

// ---------------------------------------------------------------------------
// Types and detection

FFileType& AIFFFileHandler::getAIFFType()
{
    static FFileType type(u"AIFF File", u"AIFF", u"aif", u"aiff", u"audio/aiff", u"audio/x-aiff");
    return type;
}

// Shares the extension `aif` with the AIFF type, so the extension can't tell the two apart; the
// form type at byte 8 does.
FFileType& AIFFFileHandler::getAIFCType()
{
    static FFileType type(u"AIFC File", u"AIFC", u"aif", u"aifc", u"audio/x-aifc");
    return type;
}

FFileType& AIFFFileHandler::getREXType()
{
    static FFileType type(u"REX File", u"REX ", u"rex", u"rex", u"audio/x-rex");
    return type;
}

// Needs twelve bytes: `FORM`, a four-byte size that is not looked at, and the form type. The size
// test comes first, so shorter data is not touched.
FFileType* AIFFFileHandler::detectAIFF(const void* data, int32 size)
{
    const auto* bytes = static_cast<const uint8*>(data);
    return size >= 12 && std::memcmp(bytes, "FORM", 4) == 0 && std::memcmp(bytes + 8, "AIFF", 4) == 0
               ? &getAIFFType()
               : nullptr;
}

FFileType* AIFFFileHandler::detectAIFC(const void* data, int32 size)
{
    const auto* bytes = static_cast<const uint8*>(data);
    return size >= 12 && std::memcmp(bytes, "FORM", 4) == 0 && std::memcmp(bytes + 8, "AIFC", 4) == 0
               ? &getAIFCType()
               : nullptr;
}

// Offers AIFF at 0 and AIFC at 1; any other index gives null, and the REX type can't be reached
// from here.
FFileType* AIFFFileHandler::fileTypeByIndex(int32 index)
{
    if (index == 0) return &getAIFFType();
    if (index == 1) return &getAIFCType();
    return nullptr;
}

// ---------------------------------------------------------------------------
// The 80-bit rate

double AIFFFileHandler::readExtended(const uint8* bytes)
{
    const bool negative = (bytes[0] & 0x80) != 0;
    const int32 exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    const uint32 high =
        (uint32(bytes[2]) << 24) | (uint32(bytes[3]) << 16) | (uint32(bytes[4]) << 8) | bytes[5];
    const uint32 low =
        (uint32(bytes[6]) << 24) | (uint32(bytes[7]) << 16) | (uint32(bytes[8]) << 8) | bytes[9];
    double value;
    if (exponent == 0 && high == 0 && low == 0)
        value = 0.0;
    else if (exponent == 0x7FFF)
        value = HUGE_VAL;
    else
        value =
            std::ldexp(double(high), exponent - 16383 - 31) + std::ldexp(double(low), exponent - 16383 - 63);
    return negative ? -value : value;
}

// The reverse of `readExtended`, filling exactly ten bytes. Positive zero is ten zero bytes,
// negative zero has just the sign bit set, and infinity or not-a-number keeps the exponent 0x7FFF
// with an empty mantissa.
void AIFFFileHandler::writeExtended(double value, uint8* bytes)
{
    std::memset(bytes, 0, 10);
    if (value == 0.0 && !std::signbit(value)) return;
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    int32 exponent = 0x7FFF;
    uint32 high = 0, low = 0;
    if (std::isfinite(magnitude) && magnitude != 0.0)
    {
        int binary = 0;
        double fraction = std::frexp(magnitude, &binary);
        // `frexp` returns a fraction from 0.5 up to but not including 1, while the format counts
        // from 1 up to 2, hence 16382 and not the bias of 16383. For 44100 `binary` is 16, which
        // gives 16398, or 0x400E.
        exponent = binary + 16382;
        if (exponent > 0x7FFE)
            exponent = 0x7FFF;
        else
        {
            if (exponent < 0)
            {
                fraction = std::ldexp(fraction, exponent);
                exponent = 0;
            }
            // The fraction is below 1, so its top 32 bits fit `high`, and what is left after the
            // floor supplies `low`. For 44100 the fraction is 44100 / 65536, `high` becomes
            // 0xAC440000 and `low` 0.
            fraction = std::ldexp(fraction, 32);
            const double top = std::floor(fraction);
            high = static_cast<uint32>(top);
            low = static_cast<uint32>(std::floor(std::ldexp(fraction - top, 32)));
        }
    }
    else if (magnitude == 0.0)
        exponent = 0;
    if (negative) exponent |= 0x8000;
    bytes[0] = uint8(exponent >> 8);
    bytes[1] = uint8(exponent);
    for (int i = 0; i < 4; ++i)
    {
        bytes[2 + i] = uint8(high >> (24 - 8 * i));
        bytes[6 + i] = uint8(low >> (24 - 8 * i));
    }
}

// ---------------------------------------------------------------------------
// Reading

bool AIFFFileHandler::readHeader(FStream* stream)
{
    if (!stream) return false;
    // Regions from an earlier read have to go first, or reading the header again would add the
    // same ones twice.
    file->setRegionLimit(0);
    while (file->getRegionCount() > 0)
        file->removeRegionAt(0);
    file->resetInfoChanged();
    stream->rewind();
    stream->setByteOrder(streamByteOrder(true));
    WzMedia::IAttributes* info = infoOf(file);
    // These are the values for plain AIFF. The compression code in COMM or a float marker in APPL
    // may replace byte order and sample format later.
    MediaInfo::setInt(info, "AudioByteOrder", kBigEndian, AudioFile::kFormatKey);
    MediaInfo::setInt(info, "AudioFrameFormat", kInterleaved, AudioFile::kFormatKey);
    MediaInfo::setInt(info, "AudioSampleFormat", kSigned, AudioFile::kFormatKey);
    dataOffset = 0;

    struct Marker
    {
        int16 id;
        uint32 position;
    };
    std::vector<Marker> markers;
    int16 loops[2][2] = {{0, 0}, {0, 0}};
    bool sustainKept = false, releaseKept = false;
    uint32 form = 0, formSize = 0, commFrames = 0;
    // The flags let the first chunk of each kind count. A repeated one falls through to the last
    // branch and is treated like an unknown chunk.
    bool seenForm = false, seenCommon = false, seenSound = false, seenMarkers = false, seenInstrument = false;
    bool padPending = false, floatMarker = false, openEnded = false;
    bool repairable = false;
    // `soundBytes` stays -1 while the sound chunk gives no believable size; then the file length
    // alone limits the number of frames.
    int64 commPosition = 0, soundPosition = 0, soundBytes = -1;
    int32 unknownCount = 0;
    int64 position = 0;
    plannedRepair.clear();
    for (;;)
    {
        // Each turn seeks to the chunk's own position, so the branches below may leave the stream
        // anywhere. The usual way out is the end of the file, where this seek or the read of the
        // next chunk header fails.
        if (stream->seek(position, 0) != position) break;
        // Chunks of odd size should be followed by a zero byte, but some files lack it. After a
        // chunk at 100 with size 5 the byte at 113 is looked at: zero means the next chunk starts
        // at 114, anything else is already the first character of its code, so the stream goes
        // back to 113.
        if (padPending)
        {
            uint8 pad = 0;
            if (stream->readRaw(&pad, 1) != 1) break;
            if (pad == 0)
                position += 1;
            else
                stream->seek(position, 0);
        }
        uint32 id = 0, size = 0;
        if (!readCode(*stream, id) || !stream->readInt32u(size)) break;
        bool stop = false;
        if (id == kFORM && !seenForm)
        {
            if (!readCode(*stream, form) || (form != kAIFF && form != kAIFC)) return false;
            seenForm = true;
            // The real size is kept for the test on SSND. Replacing `size` with 4 makes the walk
            // step into the form, to the chunk at 8 + 4 = 12, and not past everything it holds.
            formSize = size;
            size = 4;
        }
        else if (id == kCOMM && !seenCommon)
        {
            seenCommon = true;
            // Room for the 18 fixed bytes, the compression code, the name's length byte and the
            // longest name, 278 bytes in all. A COMM chunk that is too short yields zeros, which
            // the checks below refuse.
            CmRef<FMemoryStream> chunk(chunkBytes(*stream, size, 18 + 4 + 1 + 255));
            int16 channels = 0, sampleSize = 0;
            uint8 rate[10] = {};
            chunk->readInt16(channels);
            chunk->readInt32u(commFrames);
            chunk->readInt16(sampleSize);
            chunk->readRaw(rate, 10);
            commPosition = position;
            // Everything is checked before anything is stored: a refused
            // file keeps no frame count that would make it look usable.
            const double perSecond = readExtended(rate);
            // Later frame arithmetic turns the rate into integers.
            if (!std::isfinite(perSecond) || perSecond <= 0.0) return false;
            if (channels < 1 || channels > AudioFile::kMaxChannels) return false;
            // A plain AIFF has no compression code and so counts as uncompressed integers. In an
            // AIFC a chunk that ends before the code reads as 0, matches no known code and is
            // refused.
            uint32 compression = kNONE;
            if (form == kAIFC) chunk->readInt32u(compression);
            if (compression == kFl32 || compression == kFL32)
                sampleSize = 32;
            else if (compression != kSowt && compression != kNONE)
                return false;
            // Only what the sample converter reads: integers of 1 to 32 bits.
            if (sampleSize < 1 || sampleSize > 32) return false;
            file->setChannels(channels);
            MediaInfo::setInt(info, "MediaFrameCount", commFrames, AudioFile::kInfoKey);
            MediaInfo::setFloat(info, "AudioSampleRate", perSecond, AudioFile::kInfoKey);
            if (compression == kFl32 || compression == kFL32)
                MediaInfo::setInt(info, "AudioSampleFormat", kFloat, AudioFile::kFormatKey);
            else if (compression == kSowt)
                MediaInfo::setInt(info, "AudioByteOrder", kLittleEndian, AudioFile::kFormatKey);
            // Samples take whole bytes: 20 bits need 3, so a stereo frame has 6 bytes and the
            // sample size is stored as 24. Frame arithmetic elsewhere rests on this width, not on
            // the number of bits in the chunk.
            const int64 bytesPerSample = (int64(sampleSize) + 7) / 8;
            MediaInfo::setInt(info, "AudioFrameSize", bytesPerSample * channels, AudioFile::kFormatKey);
            MediaInfo::setInt(info, "AudioSampleSize", bytesPerSample * 8, AudioFile::kInfoKey);
            // The float marker may come before COMM or after it. This covers the first order, the
            // APPL branch the second; either way it affects 32-bit samples alone.
            if (floatMarker && bytesPerSample * 8 == 32)
                MediaInfo::setInt(info, "AudioSampleFormat", kFloat, AudioFile::kFormatKey);
        }
        else if (id == kSSND && !seenSound)
        {
            seenSound = true;
            uint32 offset = 0;
            stream->readInt32u(offset);
            // The 16 bytes are the chunk header of 8, the offset field and the block size field.
            // Samples start `offset` bytes after those.
            dataOffset = position + 16 + int64(offset);
            soundPosition = position;
            if (size == 0)
            {
                // A header that was never finished.
                if (commFrames == 0) openEnded = true;
                // With a size of zero there is no telling where another chunk would start, so the
                // walk ends here.
                stop = true;
            }
            else if (size == 8 && offset == 0 && seenForm && seenCommon && int64(formSize) == dataOffset)
            {
                // The provisional header our writer leaves until a recording
                // is finished. The frame count is not asked for: finishing
                // writes it first, so a writer stopped right after it leaves
                // a count that the form and sound sizes do not yet tell.
                openEnded = true;
                repairable = true;
                stop = true;
            }
            else if (int64(size) >= 8 + int64(offset))
                soundBytes = int64(size) - 8 - int64(offset);
        }
        else if (id == kMARK && !seenMarkers)
        {
            seenMarkers = true;
            const int64 end = position + 8 + size;
            uint16 count = 0;
            stream->readInt16u(count);
            for (uint16 i = 0; i < count; ++i)
            {
                int16 marker = 0;
                uint32 at = 0;
                uint8 length = 0;
                // A marker takes at least 7 bytes: id, position and the length byte of its name.
                // Testing against `end` keeps a wrong count from reading markers out of the
                // following chunks.
                if (stream->tell() + 7 > end || !stream->readInt16(marker) || !stream->readInt32u(at) ||
                    stream->readRaw(&length, 1) != 1)
                    break;
                // The length byte and the name are padded to an even length.
                const int64 skip = length + ((length & 1) ? 0 : 1);
                if (stream->seek(skip, 1) < 0) break;
                // Ids of zero or below are dropped. The loops in INST use the same rule, so a zero
                // there can't match a marker by accident.
                if (marker > 0) markers.push_back({marker, at});
            }
        }
        else if (id == kINST && !seenInstrument)
        {
            seenInstrument = true;
            CmRef<FMemoryStream> chunk(chunkBytes(*stream, size, 20));
            // The first 8 bytes hold no loop data. Then come the sustain and the release loop,
            // each as mode, start marker and end marker; the mode is read just to get past it.
            chunk->seek(8, 0);
            for (int32 loop = 0; loop < 2; ++loop)
            {
                int16 mode = 0;
                chunk->readInt16(mode);
                chunk->readInt16(loops[loop][0]);
                chunk->readInt16(loops[loop][1]);
            }
            sustainKept = loops[0][0] > 0 && loops[0][1] > 0;
            releaseKept = loops[1][0] > 0 && loops[1][1] > 0;
        }
        else if (id == kAPPL)
        {
            uint32 signature = 0;
            readCode(*stream, signature);
            if (signature == kREX)
            {
                file->setWriteProtection(true);
                readREX(*stream, int64(size) - 4);
            }
            else if (signature == kFloatMarker || signature == kFloatMarker2)
            {
                // The sample size is known only after COMM. When the marker comes first,
                // `floatMarker` remembers it until then.
                if (seenCommon && intInfo(file, "AudioSampleSize", 0) == 32)
                    MediaInfo::setInt(info, "AudioSampleFormat", kFloat, AudioFile::kFormatKey);
                floatMarker = true;
            }
            else if (signature == kBext)
            {
                ABroadcastChunkHandler(info).read(stream, int64(size) - 4);
                MediaInfo::setInt(info, "ChunkBroadast", 1, AudioFile::kFormatKey);
            }
        }
        else if (id == kIXML)
        {
            AIXmlHandler ixml(file->getInfo());
            ixml.read(stream, size);
        }
        else if (seenForm && seenCommon && seenSound && ++unknownCount >= 20)
        {
            if (commFrames == 0) openEnded = true;
            stop = true;
        }
        if (stop) break;
        position += 8 + int64(size);
        // Once a float marker has been seen, no pad byte is looked for after odd chunks.
        padPending = (size & 1) && !floatMarker;
    }
    if (!seenForm || !seenCommon || !seenSound) return false;

    int64 frameSize = 0;
    MediaInfo::getInt(info, "AudioFrameSize", frameSize);
    // The length can be asked of a file stream only; with other streams the count from COMM stands
    // as it was stored.
    if (stream->isA("FFileStream") && frameSize > 0)
    {
        const int64 length = static_cast<FFileStream*>(stream)->getSize();
        // With samples at 64, a file of 4064 bytes and 4-byte frames, 1000 frames are present.
        // Should COMM claim 1200, the count is lowered to 1000. An SSND size of 2008 would lower
        // it further, to 2000 / 4 = 500.
        int64 present = std::max<int64>((length - dataOffset) / frameSize, 0);
        // Samples never reach past their chunk into the chunks behind it.
        if (soundBytes >= 0) present = std::min(present, soundBytes / frameSize);
        // A finished file may hold more than COMM says, and then COMM is believed. An open-ended
        // one takes whatever is present, even if that is more.
        if (present < int64(commFrames) || (openEnded && present > 0))
        {
            // Kept in memory; only our own cut-off recording is repaired on
            // disk (AudioFileHandler::readInfo).
            MediaInfo::setInt(info, "MediaFrameCount", present, AudioFile::kInfoKey);
            file->setFileFlags(AudioFile::kChanged);
            const int64 bytes = present * frameSize;
            // The three numbers are the frame count in COMM, behind 8 header bytes and the channel
            // count, the SSND size and the form size. For 100 frames of 4 bytes with samples at 64
            // they become 100, 408 and 456. Sizes that don't fit 32 bits plan no repair.
            if (repairable && present < (int64(1) << 32) && dataOffset - 8 + bytes < (int64(1) << 32))
                plannedRepair = {{commPosition + 10, 4, true, uint64(present)},
                                 {soundPosition + 4, 4, true, uint64(8 + bytes)},
                                 {4, 4, true, uint64(dataOffset - 8 + bytes)}};
        }
        else
            MediaInfo::setInt(info, "MediaFrameCount", commFrames, AudioFile::kInfoKey);
    }

    // Regions: marker pairs, or the instrument's loops.
    if (!sustainKept && !releaseKept)
    {
        // Without usable loops, markers are paired in file order as start and end. An odd number
        // leaves no way to tell which one is single, so none is used. The limit is raised before
        // each region is added.
        if (!markers.empty() && markers.size() % 2 == 0)
            for (size_t i = 0; i + 1 < markers.size(); i += 2)
            {
                file->setRegionLimit(static_cast<int16>(file->getRegionLimit() + 1));
                file->addRegion(markers[i].position, markers[i + 1].position);
            }
    }
    else
    {
        // Each marker takes the first role its id matches. If the release loop names the same
        // markers as the sustain loop, roles 2 and 3 stay empty and a single region results. A
        // release loop without a sustain loop gives no region.
        const Marker* found[4] = {};
        for (const Marker& marker : markers)
        {
            if (marker.id == loops[0][0])
                found[0] = &marker;
            else if (marker.id == loops[0][1])
                found[1] = &marker;
            else if (marker.id == loops[1][0])
                found[2] = &marker;
            else if (marker.id == loops[1][1])
                found[3] = &marker;
        }
        if (found[0] && found[1])
        {
            if (!found[2] || !found[3])
            {
                file->setRegionLimit(1);
                file->addRegion(found[0]->position, found[1]->position);
            }
            else if (found[2]->position == found[0]->position && found[3]->position == found[1]->position)
            {
                file->setRegionLimit(1);
                file->setFileFlags(AudioFile::kSameLoops);
                file->addRegion(found[0]->position, found[1]->position);
            }
            else
            {
                file->setRegionLimit(2);
                file->addRegion(found[0]->position, found[1]->position);
                file->addRegion(found[2]->position, found[3]->position);
            }
        }
    }
    AudioFile::finishInfo(info);
    afterReadHeader();
    return true;
}

// `size` counts from behind the signature. Any early return before the first attribute is set
// leaves the file's info as it was, so a damaged block is simply not taken as REX data.
void AIFFFileHandler::readREX(FStream& stream, int64 size)
{
    uint32 magic = 0;
    int16 version = 0;
    uint16 count = 0;
    int32 tempo = 0, base = 960;
    if (size < 12 || !stream.readInt32u(magic) || magic != kREXMagic || !stream.readInt16(version) ||
        stream.seek(4, 1) < 0 || !stream.readInt16u(count) || count == 0 || !stream.readInt32(tempo))
        return;
    // The two layouts differ in the tick base, which version 999 stores and others leave at 960.
    // The skip is shorter by the same 4 bytes, so slices start at 1016 in both: 16 + 4 + 996 or 16
    // + 1000.
    int64 header = 4 + 2 + 4 + 2 + 4;
    if (version == 999)
    {
        if (!stream.readInt32(base)) return;
        header += 4;
    }
    const int64 skip = version == 999 ? 996 : 1000;
    header += skip;
    if (stream.seek(skip, 1) < 0) return;
    // No more slices than the chunk holds.
    const int64 slices = std::min<int64>(count, std::max<int64>(size - header, 0) / 12);
    WzMedia::IAttributes* info = infoOf(file);
    MediaInfo::setInt(info, "ChunkREX", 1, AudioFile::kFormatKey);
    IList* list = MediaInfo::newObjectList();
    MediaInfo::setObject(info, "AudioREXSliceList", list, AudioFile::kInfoKey);
    // Stored in thousandths: 120000 is a tempo of 120. `writeHeader` multiplies by 1000 again.
    MediaInfo::setFloat(info, "MusicalTempo", tempo / 1000.0, 0);
    MediaInfo::setInt(info, "MusicalPPQBase", base, 0);
    for (int64 i = 0; i < slices; ++i)
    {
        int32 start = 0, length = 0, ticks = 0;
        // A stream that ends early stops the loop, and the slices read so far stay.
        if (!stream.readInt32(start) || !stream.readInt32(length) || !stream.readInt32(ticks)) break;
        WzMedia::IAttributes* slice = MediaInfo::newAttributeSet();
        list->add(slice);
        MediaInfo::setFloat(slice, "AudioMarkerStart", start, 0);
        MediaInfo::setFloat(slice, "AudioMarkerEnd", length, 0);
        MediaInfo::setFloat(slice, "AudioMarkerRefTime", ticks, 0);
        slice->release();
    }
    list->release();
}

// ---------------------------------------------------------------------------
// Writing

AudioAccessStream* AIFFFileHandler::createAccessStream(int32 mode)
{
    WzMedia::IAttributes* info = infoOf(file);
    MediaInfo::setInt(info, "AudioByteOrder", kBigEndian, AudioFile::kFormatKey);
    int64 format = 0;
    const int64 sampleSize = intInfo(file, "AudioSampleSize", 0);
    // Floats are only 32 bits wide here; everything else is signed integers.
    if (!MediaInfo::getInt(info, "AudioSampleFormat", format) || format == kUnsigned ||
        (format == kFloat && sampleSize != 32))
        MediaInfo::setInt(info, "AudioSampleFormat", sampleSize == 32 && format != kSigned ? kFloat : kSigned,
                          AudioFile::kFormatKey);
    return AudioFileHandler::createAccessStream(mode);
}

// Writes a provisional header: FORM holds the header's own length and SSND a size of 8, a pair
// that `readHeader` knows as a recording in progress. `updateHeader` must run after the samples
// are written to put in the real sizes.
bool AIFFFileHandler::writeHeader(FStream* stream)
{
    if (!stream) return false;
    stream->rewind();
    stream->setByteOrder(streamByteOrder(true));
    WzMedia::IAttributes* info = infoOf(file);
    MediaInfo::setInt(info, "AudioByteOrder", kBigEndian, AudioFile::kFormatKey);
    MediaInfo::setInt(info, "AudioFrameFormat", kInterleaved, AudioFile::kFormatKey);

    const int64 sampleSize = intInfo(file, "AudioSampleSize", 0);
    const bool floating = sampleSize == 32 && intInfo(file, "AudioSampleFormat", -1) == kFloat;
    IList* slices = MediaInfo::queryObject<IList>(info, "AudioREXSliceList");
    const bool broadcast = wantsChunk(info, "ChunkBroadast");
    ABroadcastChunkHandler record(info);
    const int64 recordSize = broadcast ? record.getSize() : 0;
    // Reading a REX file turned write protection on; it has to be off again for a file that is
    // being written.
    if (slices) file->setWriteProtection(false);

    const int64 nameLength = static_cast<int64>(std::strlen(kFloatName));
    // The total is worked out before the first byte goes out, since FORM needs it at once and it
    // becomes `dataOffset`. Each amount added must match the bytes written below, or samples would
    // be looked for at the wrong place. 54 is FORM with its type, 12, COMM, 26, and SSND without
    // samples, 16.
    int64 length = 54;
    if (floating) length += 5 + nameLength;
    if (slices) length += 1028 + 12 * int64(slices->getCount());
    if (broadcast) length += 12 + recordSize + (recordSize & 1);
    int64 pad = 0;
    // An ANNO chunk of zeros brings the samples to a multiple of four. Plain audio has 54, so
    // `pad` is 2 and the total 54 + 8 + 2 = 64; the float header has 80 and needs none. All parts
    // are even, so `pad` is 0 or 2 and ANNO needs no pad byte of its own.
    if (length % 4 != 0)
    {
        pad = 4 - length % 4;
        length += 8 + pad;
    }

    writeCode(*stream, kFORM);
    stream->writeInt32u(static_cast<uint32>(length));
    writeCode(*stream, floating ? kAIFC : kAIFF);
    writeCode(*stream, kCOMM);
    // 23 is the 18 fixed bytes plus the compression code and the length byte; with the name the
    // float chunk has 44.
    stream->writeInt32u(static_cast<uint32>(floating ? 23 + nameLength : 18));
    stream->writeInt16u(static_cast<uint16>(intInfo(file, "AudioChannels", 1)));
    stream->writeInt32u(static_cast<uint32>(intInfo(file, "MediaFrameCount", 0)));
    stream->writeInt16u(static_cast<uint16>(sampleSize));
    double rate = 0.0;
    MediaInfo::getFloat(info, "AudioSampleRate", rate);
    uint8 extended[10];
    writeExtended(rate, extended);
    stream->writeRaw(extended, 10);
    if (floating)
    {
        writeCode(*stream, kFl32);
        stream->writeUInt8(static_cast<uint8>(nameLength));
        stream->writeRaw(kFloatName, nameLength);
    }
    if (pad > 0)
    {
        writeCode(*stream, kANNO);
        stream->writeInt32u(static_cast<uint32>(pad));
        writeZeros(*stream, pad);
    }
    if (slices)
    {
        const int32 count = slices->getCount();
        writeCode(*stream, kAPPL);
        // Signature, magic, version, four zero bytes, count, tempo and base take 24 bytes, and 996
        // zeros bring that to 1020. This is the layout that `readREX` expects for version 999.
        stream->writeInt32u(static_cast<uint32>(1020 + 12 * count));
        writeCode(*stream, kREX);
        stream->writeInt32u(kREXMagic);
        stream->writeInt16(999);
        stream->writeInt32u(0);
        stream->writeInt16u(static_cast<uint16>(count));
        double tempo = 0.0, base = 0.0;
        MediaInfo::getNumber(info, "MusicalTempo", tempo);
        MediaInfo::getNumber(info, "MusicalPPQBase", base);
        // Converting a value outside the integer's range is undefined in C++, so such values and
        // non-finite ones become 0. The 0.5 added by the callers rounds: a tempo of 120 gives
        // 120000.
        auto toInt32 = [](double value)
        { return std::isfinite(value) && std::fabs(value) < 2147483647.0 ? static_cast<int32>(value) : 0; };
        stream->writeInt32(toInt32(tempo * 1000.0 + 0.5));
        stream->writeInt32(toInt32(base + 0.5));
        writeZeros(*stream, 996);
        for (int32 i = 0; i < count; ++i)
        {
            void* answer = nullptr;
            FUnknown* element = slices->getAt(i);
            WzMedia::IAttributes* slice =
                element && element->queryInterface(WzMedia::IAttributes::iid, &answer) == kResultOk
                    ? static_cast<WzMedia::IAttributes*>(answer)
                    : nullptr;
            // An element without attributes still writes three zeros, as the count and the chunk
            // size already include it.
            for (const char* key : {"AudioMarkerStart", "AudioMarkerEnd", "AudioMarkerRefTime"})
            {
                double value = 0.0;
                if (slice) MediaInfo::getNumber(slice, key, value);
                stream->writeInt32(toInt32(value));
            }
            if (slice) slice->release();
        }
        slices->release();
    }
    if (broadcast)
    {
        writeCode(*stream, kAPPL);
        stream->writeInt32u(static_cast<uint32>(recordSize + 4));
        writeCode(*stream, kBext);
        record.write(stream, -1);
        // The pad byte isn't part of the chunk's size but is part of `length`.
        if (recordSize & 1) writeZeros(*stream, 1);
    }
    writeCode(*stream, kSSND);
    stream->writeInt32u(8);
    stream->writeInt32u(0);
    stream->writeInt32u(0);
    // Equals the number of bytes just written; samples follow directly.
    dataOffset = length;
    return true;
}

// Patches an existing header after the samples have been written or changed. Values are written
// over the old ones chunk by chunk, while each chunk is entered in `table`; `finishInPlace` then
// completes the job. If a needed attribute is missing it fails before writing anything.
bool AIFFFileHandler::updateHeader(FStream* stream)
{
    if (!stream) return false;
    WzMedia::IAttributes* info = infoOf(file);
    int64 frames = 0, frameSize = 0, sampleSize = 0, sampleFormat = 0;
    double rate = 0.0;
    if (!MediaInfo::getInt(info, "MediaFrameCount", frames) ||
        !MediaInfo::getInt(info, "AudioFrameSize", frameSize) ||
        !MediaInfo::getInt(info, "AudioSampleSize", sampleSize) ||
        !MediaInfo::getInt(info, "AudioSampleFormat", sampleFormat) ||
        !MediaInfo::getFloat(info, "AudioSampleRate", rate))
        return false;
    // A count too large for 32 bits is stored as 0. The sound size is then 0 too, and `readHeader`
    // takes that pair as a sign to count the frames from the file length.
    const uint32 commFrames = frames >= 0 && frames < (int64(1) << 32) ? static_cast<uint32>(frames) : 0;
    const int64 dataLength = frameSize * frames;

    stream->rewind();
    stream->setByteOrder(streamByteOrder(true));
    const AiffChunkID fakeID(kFake), formID(kFORM), commonID(kCOMM), soundID(kSSND), markID(kMARK),
        instrumentID(kINST), applicationID(kAPPL), ixmlID(kIXML), bextID(kBext), annotationID(kANNO);
    // Ids for codes not in the fixed list are made on the heap and kept as pointers, so growth of
    // the vector doesn't move them. They are released after `finishInPlace` has used the table.
    std::vector<AiffChunkID*> others;
    AChunkList table(&fakeID, 2);
    bool walked = true, seenForm = false, seenCommon = false, seenSound = false, padPending = false;
    uint32 form = 0;
    int64 position = 0;
    for (;;)
    {
        if (stream->seek(position, 0) != position)
        {
            walked = false;
            break;
        }
        if (padPending)
        {
            uint8 pad = 0;
            // No byte after an odd last chunk is a normal end, as is a missing next code below. A
            // code without a size, in contrast, means the layout is broken and clears `walked`.
            if (stream->readRaw(&pad, 1) != 1) break;
            if (pad == 0)
                position += 1;
            else
                stream->seek(position, 0);
        }
        uint32 id = 0, size = 0;
        if (!readCode(*stream, id)) break;
        if (!stream->readInt32u(size))
        {
            walked = false;
            break;
        }
        const IChunkHeader* key = nullptr;
        // The bext id is left out because that record lives inside an APPL chunk; it is handed to
        // `finishInPlace` alone.
        for (const AiffChunkID* known : {&formID, &commonID, &soundID, &markID, &instrumentID, &applicationID,
                                         &ixmlID, &fakeID, &annotationID})
            if (known->is(id)) key = known;
        if (!key)
        {
            others.push_back(new AiffChunkID(id));
            key = others.back();
        }
        AChunkInfo* entry = table.add(key, position, size);
        // Stricter than `readHeader`, which ignores repeats: with two of a required chunk it isn't
        // clear which one to patch.
        if ((id == kFORM && seenForm) || (id == kCOMM && seenCommon) || (id == kSSND && seenSound))
        {
            walked = false;
            break;
        }
        if (id == kFORM)
        {
            seenForm = true;
            if (!readCode(*stream, form) || (form != kAIFF && form != kAIFC))
            {
                walked = false;
                break;
            }
            // As in `readHeader`, a size of 4 lets the walk enter the form.
            entry->size = 4;
            entry->fixed = true;
        }
        else if (id == kCOMM)
        {
            seenCommon = true;
            // The stream stands right behind the chunk header, so these 18 bytes replace the old
            // ones field by field.
            stream->writeInt16u(static_cast<uint16>(intInfo(file, "AudioChannels", 1)));
            stream->writeInt32u(commFrames);
            stream->writeInt16u(static_cast<uint16>(sampleSize));
            uint8 extended[10];
            writeExtended(rate, extended);
            stream->writeRaw(extended, 10);
            // A plain AIFF has no place for a compression code, and below 23 bytes there is none
            // for code and length byte either.
            if (form == kAIFC && size >= 23)
            {
                // Little-endian integers stay 'sowt': another code would make
                // readers take the samples in the wrong byte order.
                uint32 code = kNONE;
                const char* name = kNoneName;
                if (sampleSize == 32 && sampleFormat == kFloat)
                {
                    code = kFl32;
                    name = kFloatName;
                }
                else if (intInfo(file, "AudioByteOrder", kBigEndian) == kLittleEndian)
                {
                    code = kSowt;
                    name = "";
                }
                // The name never runs past the chunk.
                const auto room = static_cast<size_t>(std::min<int64>(int64(size) - 23, 255));
                // The chunk keeps its size, so the name gives way: a COMM chunk of 28 bytes has
                // room for 5 characters, and "not compressed" becomes "not c".
                const size_t length = std::min(std::strlen(name), room);
                writeCode(*stream, code);
                stream->writeUInt8(static_cast<uint8>(length));
                stream->writeRaw(name, static_cast<int64>(length));
            }
        }
        else if (id == kSSND)
        {
            seenSound = true;
            // The gap between the chunk's 16 leading bytes and the first sample. With SSND at 48
            // and samples at 64 it is 0, and 400 sample bytes give a size of 408.
            const int64 offset = dataOffset - position - 16;
            const int64 chunkSize = offset + dataLength + 8;
            const bool fits = offset >= 0 && chunkSize < (int64(1) << 32);
            stream->writeInt32u(static_cast<uint32>(std::max<int64>(offset, 0)));
            stream->writeInt32u(0);
            // Offset and block size come after the size field in the file but are written first,
            // so the stream has to go back to the field at 4.
            stream->seek(position + 4, 0);
            stream->writeInt32u(fits ? static_cast<uint32>(chunkSize) : 0);
            // The walk must go on by the new size, as the old one may still be the provisional 8.
            // In the example the next chunk is looked for at 48 + 8 + 408 = 464, behind the
            // samples.
            entry->size = fits ? chunkSize : 0;
            entry->fixed = true;
            if (!fits)
            {
                walked = false;
                break;
            }
        }
        else if (id == kMARK)
        {
            const int64 end = position + 8 + size;
            uint16 count = 0;
            stream->readInt16u(count);
            int64 start = 0, finish = 0;
            for (int32 i = 0; i < count; ++i)
            {
                if (stream->tell() + 7 > end) break;
                int64 regionStart = 0, regionEnd = 0;
                // Markers 1 and 2 get the first region, 3 and 4 the second. Where there is no
                // region for a pair, the previous values are kept, so one region fills all four
                // markers. The number of markers and their names stay unchanged.
                if (file->getRegion(i / 2, regionStart, regionEnd))
                {
                    start = regionStart;
                    finish = regionEnd;
                }
                stream->writeInt16(static_cast<int16>(i + 1));
                stream->writeInt32u(static_cast<uint32>((i % 2 == 0) ? start : finish));
                uint8 length = 0;
                if (stream->readRaw(&length, 1) != 1) break;
                stream->seek(length + ((length & 1) ? 0 : 1), 1);
            }
        }
        else if (id == kINST)
        {
            if (file->getRegionCount() >= 1 && size >= 20)
            {
                stream->seek(8, 1);
                // Per loop a mode and two marker ids: sustain uses markers 1 and 2, release 3 and
                // 4, matching the ids written in the MARK branch.
                for (const int16 value : {1, 1, 2, 1, 3, 4})
                    stream->writeInt16(value);
            }
        }
        else if (id == kAPPL)
        {
            uint32 signature = 0;
            // The record is rewritten within the room the chunk has behind its signature. Other
            // signatures are left alone.
            if (readCode(*stream, signature) && signature == kBext &&
                !ABroadcastChunkHandler(info).write(stream, int64(size) - 4))
            {
                walked = false;
                break;
            }
        }
        // Uses the entry's size, not the one read from the file, because FORM and SSND have
        // replaced it.
        position += 8 + entry->size;
        padPending = (entry->size & 1) != 0;
    }

    const int64 length = stream->seek(0, 2);
    // The file's info is made only for an iXML chunk that will be placed.
    WzMedia::IAttributes* ixmlInfo = walked && wantsChunk(info, "ChunkIXML") ? file->getInfo() : nullptr;
    // Called even when the walk failed, with `walked` telling it so.
    const bool finished = table.finishInPlace(*stream, walked, length, info, ixmlInfo, bextID, ixmlID);
    for (AiffChunkID* id : others)
        id->releaseRef();
    return finished;
}

// Adds the musical attributes to what the base class copies. A key that `from` lacks leaves this
// file's own value as it is.
bool AIFFFileHandler::copyInfo(WzMedia::IAttributes* from)
{
    bool copied = AudioFileHandler::copyInfo(from);
    for (const char* key : {"MusicalSignature", "MusicalBeats", "MusicalTempo", "MusicalRootKey", "TempoSync",
                            "AudioHitpointList"})
        if (MediaInfo::has(from, key)) copied = WzMedia::copyAttribute(infoOf(file), key, from);
    return copied;
}

// Slice positions count samples, so they scale with the rate: going from 44100 to 48000 moves a
// start of 44100 to 48000. `AudioMarkerRefTime` is in ticks, which don't depend on the sample
// rate, and is left alone.
void AIFFFileHandler::sampleRateChanged(float oldRate, float newRate)
{
    IList* slices = MediaInfo::queryObject<IList>(infoOf(file), "AudioREXSliceList");
    if (!slices) return;
    const float ratio = newRate / oldRate;
    for (int32 i = 0; i < slices->getCount(); ++i)
    {
        void* answer = nullptr;
        FUnknown* element = slices->getAt(i);
        if (!element || element->queryInterface(WzMedia::IAttributes::iid, &answer) != kResultOk) continue;
        auto* slice = static_cast<WzMedia::IAttributes*>(answer);
        // Start and end are scaled together or not at all, so a slice with just one of them stays
        // unchanged.
        if (MediaInfo::has(slice, "AudioMarkerStart") && MediaInfo::has(slice, "AudioMarkerEnd"))
            for (const char* key : {"AudioMarkerStart", "AudioMarkerEnd"})
            {
                double value = 0.0;
                MediaInfo::getFloat(slice, key, value);
                MediaInfo::setFloat(slice, key, static_cast<float>(value) * ratio, 0);
            }
        slice->release();
    }
    slices->release();
}
