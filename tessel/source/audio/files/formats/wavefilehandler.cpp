/*
 * Reads and writes RIFF WAV files and holds the format chunk code that the Wave64 handler shares.
 * parse walks the chunks and stores what they say as attributes of the AudioFile, with dataOffset
 * marking the first sample. For writing, createAccessStream settles whether the file is a
 * broadcast one, writeHeader emits a header with an empty data chunk, and updateHeader puts the
 * real sizes in once the samples are there. In WaveFormatChunk, choose builds a Layout from the
 * file's attributes, write and rewrite put it into a stream, and read goes the other way and
 * refuses codings the sample converter does not take.
 */
#include "audio/files/formats/wavefilehandler.h"

#include "audio/files/audiofile.h"
#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/achunklist.h"
#include "audio/files/formats/aixmlhandler.h"
#include "audio/files/formats/cformattext.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/files/ffiletype.h"
#include "base/files/fpath.h"
#include "base/notify/uhostlist.h"
#include "base/object/finitializer.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/utilities/cmrational.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using namespace Veltraxon;
using namespace AudioCoding;

CM_IMPLEMENT_CLASS(CodecAttributes, CmObject, 0);

namespace
{

UTranslatedString gWaveFileName(u"Wave File");
UTranslatedString gConfigurationText(u"Configuration: ");

// The codes are made at compile time and compared with what AiffChunkID::codeOfBytes makes of four
// bytes from the file, so both must pack the letters the same way.
constexpr uint32 kRIFF = AiffChunkID::codeOf("RIFF");
constexpr uint32 kWAVE = AiffChunkID::codeOf("WAVE");
constexpr uint32 kFmt = AiffChunkID::codeOf("fmt ");
constexpr uint32 kData = AiffChunkID::codeOf("data");
constexpr uint32 kWaveBext = AiffChunkID::codeOf("bext");
constexpr uint32 kWaveIXML = AiffChunkID::codeOf("iXML");
constexpr uint32 kAcid = AiffChunkID::codeOf("acid");
constexpr uint32 kStrc = AiffChunkID::codeOf("strc");
// Filler: writeHeader uses it to align the samples, and updateHeader hands it to the chunk table
// as its filler identifier.
constexpr uint32 kWaveFake = AiffChunkID::codeOf("Fake");

// The sub-formats of the extensible format, in file byte order.
constexpr uint8 kPCMSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint8 kFloatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

WzMedia::IAttributes* waveInfoOf(AudioFile* file)
{
    return &file->getAttributes();
}

// Gives the fallback when the lookup stores nothing, so callers choose what a missing attribute
// means, such as 16 bits or 1 channel.
int64 waveIntInfo(AudioFile* file, const char* key, int64 fallback)
{
    int64 value = fallback;
    MediaInfo::getInt(waveInfoOf(file), key, value);
    return value;
}

// The chunk walk reads four characters and a 32-bit size.
bool readChunkHeader(FStream& stream, uint32& id, uint32& size, bool& shortSize)
{
    uint8 bytes[4];
    // Tells the two failures apart: false with shortSize unset is the plain end of the chunks,
    // false with it set is an identifier whose size is cut off. updateHeader accepts the first and
    // fails on the second.
    shortSize = false;
    if (stream.readRaw(bytes, 4) != 4) return false;
    // The identifier is read as raw bytes, so only the size depends on the stream's byte order.
    id = AiffChunkID::codeOfBytes(bytes);
    if (!stream.readInt32u(size))
    {
        shortSize = true;
        return false;
    }
    return true;
}

bool isFileStream(FStream* stream)
{
    // The class test has to come before the cast in streamLength, since only an FFileStream has
    // the getSize used there.
    return stream && stream->isA("FFileStream");
}

int64 streamLength(FStream* stream)
{
    // -1 stands for "not known"; callers must test for it before they compare positions with the
    // length.
    return isFileStream(stream) ? static_cast<FFileStream*>(stream)->getSize() : -1;
}

void registerWave()
{
    // The type object is a static inside getFileType, so its address stays valid for the
    // registries that receive it.
    FFileType& type = WaveFileHandler::getFileType();
    type.setName(ConstString(gWaveFileName.getText()));
    FFileType::addDetector(&WaveFileHandler::detect);
    FFileType::registerFileType(&type);
    AudioFile::registerHandler(
        &type, [](AudioFile* file) -> AudioFileHandler* { return new WaveFileHandler(file); }, nullptr,
        AMetaHandler::kFront | AMetaHandler::kReadable | AMetaHandler::kWritable);
}

// Comes after gWaveFileName, which registerWave reads: globals of one source file are constructed
// in the order of their definitions.
FInitializer gWaveStartup(&registerWave, "WaveFileHandler");

} // namespace

uint16 streamByteOrder(bool bigEndian)
{
    const bool hostBig = std::endian::native == std::endian::big;
    // 0 keeps the host's order and 1 swaps. A little-endian host gets 0 for the little-endian
    // files handled here, a big-endian host gets 1.
    return bigEndian == hostBig ? 0 : 1;
}

void setConfigurationInfo(AudioFile* file, const char16* arrangementName)
{
    // Without a name, the info text stays as it was. Otherwise it is replaced, and an acid chunk
    // later in the file replaces it again, because readAcid sets the same attribute.
    if (!arrangementName) return;
    String text(gConfigurationText.getText());
    text.append(arrangementName);
    file->setWideStringInfo("AudioInfo", text.text16(), AudioFile::kFormatKey);
}

bool sameTypeName(const FFileType& a, const FFileType& b)
{
    // Types are compared by name, not by address, so two type objects with the same name count as
    // one type.
    return a.getName() == b.getName().text16();
}

// ---------------------------------------------------------------------------
// CodecAttributes

CodecAttributes::CodecAttributes(const CodecAttributes& other)
    : CmObject(other), formatTag(other.formatTag), blockAlign(other.blockAlign),
      averageBytes(other.averageBytes)
{
    // The extra data is taken over only when size and bytes are both there; otherwise the copy
    // keeps its defaults for the two, so a size without bytes is not passed on.
    if (other.extraSize != 0 && !other.extraBytes.empty())
    {
        extraSize = other.extraSize;
        extraBytes = other.extraBytes;
    }
}

void CodecAttributes::setExtraSize(int32 size)
{
    // The same size keeps the bytes already held, while a new size discards them and starts from
    // zeros. Set the size first and fill the bytes afterwards.
    if (size == extraSize) return;
    extraSize = size;
    extraBytes.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
}

// ---------------------------------------------------------------------------
// The format chunk

namespace WaveFormatChunk
{

// Two ways lead to a layout. Codec attributes stored with the file dictate tag, block align,
// average bytes and extension; without them everything follows from channels, sample size and
// rate.
Layout choose(AudioFile* file, bool alwaysExtensible, bool forceSampleFormat)
{
    Layout layout;
    const int64 channels = waveIntInfo(file, "AudioChannels", 1);
    const int64 sampleSize = waveIntInfo(file, "AudioSampleSize", 16);
    double rate = 44100.0;
    MediaInfo::getFloat(waveInfoOf(file), "AudioSampleRate", rate);
    // Bytes per sample are rounded up, so 20 bits in 2 channels take 3 * 2 = 6 bytes a frame.
    const auto frameSize = static_cast<int16>(((sampleSize + 7) / 8) * channels);
    layout.channels = static_cast<int32>(channels);
    // Converting a double outside the range of uint32 is undefined, so such rates, and those that
    // are not finite or positive, become 0 before the cast.
    layout.rate = std::isfinite(rate) && rate > 0.0 && rate < 4294967296.0 ? static_cast<uint32>(rate) : 0;
    layout.bits = static_cast<int32>(sampleSize);
    layout.blockAlign = frameSize;
    // The bytes per second: 44100 * 4 = 176400 for 16-bit stereo. The product can leave the range
    // even when the rate does not, hence a check of its own.
    const double average = std::trunc(rate * frameSize);
    layout.averageBytes =
        std::isfinite(average) && average >= 0 && average < 4294967296.0 ? static_cast<uint32>(average) : 0;

    auto* codec = static_cast<CodecAttributes*>(file->getObjectInfo("Codec Attributes"));
    // An object of another class under this key is ignored, as if there were none.
    if (codec && !codec->isA("CodecAttributes")) codec = nullptr;
    if (codec)
    {
        // The tag field in the file has 16 bits.
        layout.tag = codec->getFormatTag() & 0xFFFF;
        layout.averageBytes = static_cast<uint32>(codec->getAverageBytes());
        layout.blockAlign = codec->getBlockAlign();
        if (codec->getExtraSize() > 0 && codec->hasExtraBytes())
        {
            layout.extensionSize = codec->getExtraSize();
            layout.extension = codec->getExtraBytes();
        }
        // Returns before the sample format step below, so AudioSampleFormat is not touched for a
        // file with codec attributes.
        return layout;
    }
    // 32-bit samples are always labelled as float here, other sizes as integers.
    layout.tag = sampleSize == 32 ? kTagFloat : kTagPCM;
    int64 noExtensible = 0;
    MediaInfo::getInt(waveInfoOf(file), "NoWaveExtensibleFormat", noExtensible);
    // Mono and stereo keep the plain tag. Above two channels the extension carries the speaker
    // mask, unless "NoWaveExtensibleFormat" forbids it; alwaysExtensible, which the Wave64 handler
    // passes, overrules that attribute.
    if (channels > 2 && (alwaysExtensible || noExtensible == 0))
    {
        // Must be taken before the tag is overwritten in the next line, since it picks the
        // sub-format.
        const bool floating = layout.tag == kTagFloat;
        layout.tag = kTagExtensible;
        // 2 bytes for the valid bits, 4 for the speaker mask and 16 for the sub-format.
        layout.extensionSize = 22;
        layout.extension.assign(22, 0);
        ASpeakerArrangement arrangement;
        file->getSpeakerArrangement(arrangement);
        const uint32 mask = arrangement.getChannelMask();
        // Writes straight into the vector's storage, so the vector must not be resized while this
        // stream is in use.
        FMemoryStream bytes(layout.extension.data(), 22);
        bytes.setByteOrder(streamByteOrder(false));
        bytes.writeInt16u(static_cast<uint16>(sampleSize));
        bytes.writeInt32u(mask);
        bytes.writeRaw(floating ? kFloatSubFormat : kPCMSubFormat, 16);
    }
    // Asked for by writeHeader, before samples are written, and not by updateHeader, when they are
    // already in the file.
    if (forceSampleFormat)
    {
        // The coding a reader will take the samples in.
        const int64 format = sampleSize == 32 ? kFloat : (sampleSize <= 8 ? kUnsigned : kSigned);
        // Set only when it differs, so an unchanged value does not go through setInt again.
        if (waveIntInfo(file, "AudioSampleFormat", -1) != format)
            MediaInfo::setInt(waveInfoOf(file), "AudioSampleFormat", format, AudioFile::kFormatKey);
    }
    return layout;
}

// Writes 16 bytes for PCM. Any other tag adds a 2-byte extension size, written even when it is 0,
// and then the extension: 18 bytes for plain float, 40 for the extensible format. The chunk header
// and padding are the caller's part.
bool write(FStream& stream, const Layout& layout)
{
    bool ok = stream.writeInt16u(static_cast<uint16>(layout.tag)) &&
              stream.writeInt16u(static_cast<uint16>(layout.channels)) && stream.writeInt32u(layout.rate) &&
              stream.writeInt32u(layout.averageBytes) &&
              stream.writeInt16u(static_cast<uint16>(layout.blockAlign)) &&
              stream.writeInt16u(static_cast<uint16>(layout.bits));
    if (ok && layout.tag != kTagPCM)
    {
        ok = stream.writeInt16u(static_cast<uint16>(layout.extensionSize));
        if (ok && layout.extensionSize > 0)
            ok = stream.writeRaw(layout.extension.data(), layout.extensionSize) == layout.extensionSize;
    }
    return ok;
}

// Updates a format chunk without changing its length. The stream must stand at the start of the
// contents, and size is what the chunk holds; below 16 nothing is written.
bool rewrite(FStream& stream, const Layout& layout, int64 size)
{
    uint16 tag = 0;
    // The tag is read and not rewritten: the chunk keeps the coding it was created with, and the
    // read moves the stream on to the channel count.
    if (size < 16 || !stream.readInt16u(tag)) return false;
    bool ok = stream.writeInt16u(static_cast<uint16>(layout.channels)) && stream.writeInt32u(layout.rate) &&
              stream.writeInt32u(layout.averageBytes) &&
              stream.writeInt16u(static_cast<uint16>(layout.blockAlign)) &&
              stream.writeInt16u(static_cast<uint16>(layout.bits));
    // A PCM chunk, or one too short for the extension size, has no extension to bring up to date.
    if (!ok || tag == kTagPCM || size < 18) return ok;
    int16 extensionSize = 0;
    if (!stream.readInt16(extensionSize)) return false;
    // The extension is overwritten only if the file's one has the same length and lies within the
    // chunk. Otherwise the old bytes stay, because another length would not match the stored
    // extension size.
    if (extensionSize == layout.extensionSize && extensionSize > 0 && !layout.extension.empty() &&
        18 + int64(extensionSize) <= size)
        ok = stream.writeRaw(layout.extension.data(), extensionSize) == extensionSize;
    return ok;
}

// Returns true only for a coding the sample converter can read, and then blockAlignOut is the real
// frame size. False refuses the file, though a foreign coding first leaves its details on it for a
// codec.
bool read(AudioFile* file, FStream& stream, int64 size, int32& blockAlignOut)
{
    // The chunk's own bytes only; what it lacks reads as zero.
    constexpr int64 kMaxChunk = 18 + 32767;
    // The buffer has 18 zero bytes more than are read, enough for the fixed fields and the
    // extension size even if the chunk is empty.
    std::vector<uint8> bytes(static_cast<size_t>(std::clamp<int64>(size, 0, kMaxChunk) + 18), 0);
    const int64 wanted = std::clamp<int64>(size, 0, kMaxChunk);
    if (wanted > 0) stream.readRaw(bytes.data(), wanted);
    FMemoryStream chunk(bytes.data(), static_cast<int32>(bytes.size()));
    chunk.setByteOrder(streamByteOrder(false));

    uint16 tag = 0, channels = 0;
    // 8 bits is what remains for the unknown tag, whose bit field is not read below.
    int16 blockAlign = 0, bits = 8, extensionSize = 0;
    uint32 rate = 0, averageBytes = 0;
    chunk.readInt16u(tag);
    chunk.readInt16u(channels);
    chunk.readInt32u(rate);
    chunk.readInt32u(averageBytes);
    chunk.readInt16(blockAlign);
    if (tag != kTagUnknown) chunk.readInt16(bits);
    if (tag > kTagPCM) chunk.readInt16(extensionSize);
    // Checked before the extension, because the speaker arrangement there works with this count.
    if (channels < 1 || channels > AudioFile::kMaxChannels) return false;

    bool foreign = tag != kTagUnknown && tag != kTagPCM && tag != kTagFloat && tag != kTagExtensible;
    // Stays 0 when the extension is too short to name a sub-format or longer than the 64 bytes
    // accepted below.
    int32 subFormat = 0; // 0 not known, 1 PCM, 3 float, -1 another
    if (tag == kTagExtensible && extensionSize >= 1 && extensionSize <= 64)
    {
        std::vector<uint8> extension(static_cast<size_t>(extensionSize), 0);
        chunk.readRaw(extension.data(), extensionSize);
        // Six bytes cover the valid bits and the speaker mask. The mask is put together byte by
        // byte, low byte first, whatever the host's order.
        if (extensionSize >= 6)
        {
            const uint32 mask = uint32(extension[2]) | (uint32(extension[3]) << 8) |
                                (uint32(extension[4]) << 16) | (uint32(extension[5]) << 24);
            ASpeakerArrangement arrangement;
            arrangement.setChannelMask(mask);
            // The mask counts only if it names as many speakers as there are channels. A stereo
            // file with an empty mask gets the plain stereo arrangement, and no configuration text
            // is set.
            if (arrangement.getSpeakerCount() == channels)
                setConfigurationInfo(file, arrangement.getName());
            else
            {
                // The default speakers of the channel count.
                ASpeakerArrangement fallback(channels == 1   ? ASpeakerArrangement::kMono
                                             : channels == 2 ? ASpeakerArrangement::kStereo
                                             : channels == 6 ? ASpeakerArrangement::k51
                                             : channels == 8 ? ASpeakerArrangement::k71Cine
                                                             : ASpeakerArrangement::kEmpty);
                // Counts without a default above, such as 4, get an arrangement that is only told
                // its number of channels.
                if (fallback.getSpeakerCount() == 0 && channels > 0) fallback.setChannelCount(channels);
                arrangement.assign(fallback);
            }
            file->setSpeakerArrangement(arrangement);
        }
        if (extensionSize >= 22)
        {
            // Integer samples in an extensible chunk are as common as float
            // ones, so the sub-format decides, and an unknown one is a coding
            // of its own.
            const uint8* guid = extension.data() + 6;
            if (std::memcmp(guid, kPCMSubFormat, 16) == 0)
                subFormat = 1;
            else if (std::memcmp(guid, kFloatSubFormat, 16) == 0)
                subFormat = 3;
            else
                subFormat = -1;
        }
        if (subFormat == -1) foreign = true;
    }
    if (foreign)
    {
        // The file is refused further down, but the flag and the codec attributes stay on it, so
        // the caller can still see which coding it has.
        file->setFileFlags(AudioFile::kNeedsCodec);
        auto* codec = static_cast<CodecAttributes*>(file->getObjectInfo("Codec Attributes"));
        // An object of another class under this key is replaced. After setObjectInfo the reference
        // from new is given back, and codec is used on through the one the file holds.
        if (!codec || !codec->isA("CodecAttributes"))
        {
            codec = new CodecAttributes;
            file->setObjectInfo("Codec Attributes", codec, 0);
            codec->releaseRef();
        }
        codec->setFormatTag(tag);
        codec->setAverageBytes(static_cast<int32>(averageBytes));
        codec->setBlockAlign(blockAlign);
        // Sizes the buffer that is filled below, so it has to come first.
        codec->setExtraSize(extensionSize);
        if (tag == kTagExtensible)
        {
            // The extension was read already; take it again from the chunk.
            chunk.seek(18, 0);
        }
        if (extensionSize > 0) chunk.readRaw(codec->extraBytesForWriting().data(), extensionSize);
    }

    blockAlignOut = blockAlign;
    // Later frame arithmetic turns the rate into integers.
    if (rate == 0) return false;
    if (foreign) return false;
    // Only what the sample converter reads is accepted: integers of 1 to 32
    // bits and 32-bit floats. Anything else would open and then fail every
    // read.
    const bool floating = tag == kTagFloat || (tag == kTagExtensible && subFormat != 1 && bits == 32);
    if (bits < 1 || bits > 32 || (tag == kTagFloat && bits != 32) ||
        (tag == kTagExtensible && subFormat == 3 && bits != 32))
        return false;
    file->setFloatInfo("AudioSampleRate", static_cast<double>(rate), AudioFile::kInfoKey);
    file->setChannels(channels);
    int64 format = kSigned;
    if (floating)
        format = kFloat;
    else if (bits <= 8)
        format = kUnsigned;
    file->setIntInfo("AudioSampleFormat", format, AudioFile::kFormatKey);
    // Odd widths are stored in whole bytes: 20-bit stereo has 3 bytes a sample, a frame size of 6
    // and a reported sample size of 24.
    const int64 bytesPerSample = (int64(bits) + 7) / 8;
    file->setIntInfo("AudioFrameSize", bytesPerSample * channels, AudioFile::kFormatKey);
    file->setIntInfo("AudioSampleSize", bytesPerSample * 8, AudioFile::kInfoKey);
    // Frames are counted as the reads take them, by the frame size; a block
    // align that disagrees with it is the writer's slip.
    blockAlignOut = static_cast<int32>(bytesPerSample * channels);
    return true;
}

} // namespace WaveFormatChunk

// ---------------------------------------------------------------------------
// Detection and types

FFileType& WaveFileHandler::getFileType()
{
    static FFileType type(u"Wave File", u"WAVE", u"wav", u"wav", u"audio/x-wav", u"audio/wav");
    return type;
}

FFileType* WaveFileHandler::detect(const void* data, int32 size)
{
    const auto* bytes = static_cast<const uint8*>(data);
    // 15 bytes reach to the third letter of the first chunk's name, and the fourth letter of "fmt"
    // is not compared. The size is tested first so that the comparisons stay within the data.
    if (size < 15 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return nullptr;
    if (std::memcmp(bytes + 12, "fmt", 3) == 0) return &getFileType();
    // A broadcast record as the first chunk makes the file a broadcast one. Four letters are
    // compared here, which takes 16 bytes.
    if (size >= 16 && std::memcmp(bytes + 12, "bext", 4) == 0) return &ABroadcastChunkHandler::getFileType();
    return nullptr;
}

bool WaveFileHandler::isWaveFile(FPath* path)
{
    if (!path) return false;
    const FFileType& type = path->getFileType();
    // Broadcast files have a type of their own but are WAV files all the same.
    return sameTypeName(type, getFileType()) || sameTypeName(type, ABroadcastChunkHandler::getFileType());
}

FFileType* WaveFileHandler::fileTypeByIndex(int32 index)
{
    // Callers can count up from 0 until they get null.
    if (index == 0) return &getFileType();
    if (index == 1) return &ABroadcastChunkHandler::getFileType();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Reading

bool WaveFileHandler::readHeader(FStream* stream)
{
    if (!stream) return false;
    // The first pass treats pad bytes as optional, the second as always there. A file with a
    // nonzero pad byte leads the first pass to a wrong position, and the second can still read it.
    if (parse(stream, true)) return true;
    return parse(stream, false);
}

bool WaveFileHandler::parse(FStream* stream, bool unpadded)
{
    // parse may run twice on one file, so regions, flags, offset and planned repair all start
    // afresh here.
    file->setRegionLimit(0);
    while (file->getRegionCount() > 0)
        file->removeRegionAt(0);
    file->resetInfoChanged();
    stream->rewind();
    stream->setByteOrder(streamByteOrder(false));
    WzMedia::IAttributes* info = waveInfoOf(file);
    MediaInfo::setInt(info, "AudioByteOrder", kLittleEndian, AudioFile::kFormatKey);
    MediaInfo::setInt(info, "AudioFrameFormat", kInterleaved, AudioFile::kFormatKey);
    // A first pass that met a foreign coding has set this flag; the pass now starting must decide
    // for itself.
    file->clearFileFlags(AudioFile::kNeedsCodec);
    dataOffset = 0;

    plannedRepair.clear();
    int32 blockAlign = 1;
    bool seenRiff = false, seenFormat = false, seenData = false, seenAcid = false;
    // countFromLength says that the data size field tells nothing and the file's length has to.
    // repairable marks the one case where the header on disk may be corrected as well.
    bool countFromLength = false, repairable = false;
    uint32 riffSize = 0, dataSize = 0;
    int64 firstChunkAfterData = -1;
    int32 unknownCount = 0;
    int64 position = 0;
    for (;;)
    {
        if (stream->seek(position, 0) != position) break;
        uint32 id = 0, size = 0;
        bool shortSize = false;
        if (!readChunkHeader(*stream, id, size, shortSize)) break;
        // Limits the samples later on, in case the data chunk claims more than the file holds.
        if (seenData && firstChunkAfterData < 0 && position >= dataOffset) firstChunkAfterData = position;
        int64 next = -1;
        if (id == kRIFF && !seenRiff)
        {
            uint32 form = 0;
            uint8 bytes[4];
            if (stream->readRaw(bytes, 4) == 4) form = AiffChunkID::codeOfBytes(bytes);
            if (form != kWAVE) return false;
            seenRiff = true;
            riffSize = size;
            // 8 bytes of header and 4 of form: the other chunks lie inside the RIFF chunk, so the
            // walk steps in instead of over it.
            next = 12;
        }
        else if (id == kFmt && !seenFormat)
        {
            seenFormat = true;
            if (!WaveFormatChunk::read(file, *stream, size, blockAlign)) return false;
        }
        else if (id == kData && !seenData)
        {
            // Counted once the walk is done: a format chunk may follow.
            seenData = true;
            dataSize = size;
            dataOffset = position + 8;
            // The header our writer leaves until a recording is finished.
            if (size == 0 && seenRiff && seenFormat && int64(riffSize) == position)
            {
                countFromLength = true;
                repairable = true;
                // What follows are samples, which must not be taken for chunk headers.
                break;
            }
        }
        else if (id == kAcid)
        {
            readAcid(*stream, size);
            seenAcid = true;
        }
        else if (id == kStrc && seenAcid)
            readSlices(*stream, size);
        else if (id == kWaveBext)
        {
            ABroadcastChunkHandler broadcast(info);
            if (broadcast.read(stream, size))
            {
                MediaInfo::setInt(info, "ChunkBroadast", 1, AudioFile::kFormatKey);
                if (FPath* path = file->getPath())
                {
                    FFileType& type = ABroadcastChunkHandler::getFileType();
                    // Finding the record turns the path's type from plain to broadcast WAV, which
                    // createAccessStream and removeUnsupportedInfo look at later.
                    path->setFileType(type);
                    MediaInfo::setWideText(info, "FileType", utf8Of(type.getName()), AudioFile::kPathKey);
                }
            }
        }
        else if (id == kWaveIXML)
        {
            AIXmlHandler ixml(file->getInfo());
            ixml.read(stream, size);
        }
        else
        {
            // Unknown chunks are counted only once the three needed ones are there. After 20 of
            // them the walk stops, since nothing required can still come.
            if (seenRiff && seenFormat && seenData && ++unknownCount >= 20)
            {
                // An empty data chunk with chunks behind it: the samples, if
                // any, cannot reach past the next chunk.
                if (dataSize == 0) countFromLength = true;
                break;
            }
        }
        if (next < 0)
        {
            if (id == 0 && size == 0)
                next = position + 8;
            else
            {
                next = position + 8 + int64(size);
                if (size & 1)
                {
                    // RIFF pads odd chunks. The first pass takes a zero byte
                    // behind one as its pad and anything else as the next
                    // chunk of a writer that left none; the second pass
                    // always rounds up.
                    uint8 pad = 1;
                    if (!unpadded)
                        next += 1;
                    else if (stream->seek(next, 0) == next && stream->readRaw(&pad, 1) == 1 && pad == 0)
                        next += 1;
                }
            }
        }
        position = next;
    }
    // Checked only after the walk, because the format chunk may stand behind the data.
    if (!seenRiff || !seenFormat || !seenData) return false;

    const int64 dataFrames = blockAlign > 0 ? int64(dataSize) / blockAlign : 0;
    int64 frames = dataFrames;
    const int64 length = streamLength(stream);
    if (length >= 0)
    {
        // The samples end at the file's end or at the first chunk behind the
        // data, whichever comes first.
        const int64 end = firstChunkAfterData >= dataOffset ? std::min(firstChunkAfterData, length) : length;
        // Example: dataOffset 44, a file of 1044 bytes and 4-byte frames give 250 frames. The
        // result is negative when the file ends before the samples begin, hence the next line.
        int64 present = blockAlign > 0 ? (end - dataOffset) / blockAlign : 0;
        if (present < 0) present = 0;
        if (present < dataFrames || (countFromLength && present > 0))
        {
            // Kept in memory; only our own cut-off recording is repaired on
            // disk (AudioFileHandler::readInfo).
            frames = present;
            file->setFileFlags(AudioFile::kChanged);
            const int64 bytes = present * blockAlign;
            // Both fields have 32 bits, so a longer recording is shown in full but its header is
            // not repaired. With dataOffset 44 and 1000 bytes, the data size becomes 1000 and the
            // RIFF size 1036, the file's length less 8.
            if (repairable && dataOffset - 8 + bytes < (int64(1) << 32))
                plannedRepair = {{dataOffset - 4, 4, false, uint64(bytes)},
                                 {4, 4, false, uint64(dataOffset - 8 + bytes)}};
        }
    }
    MediaInfo::setInt(info, "MediaFrameCount", frames, AudioFile::kInfoKey);
    AudioFile::finishInfo(info);
    afterReadHeader();
    return true;
}

// Turns loop information into musical attributes and a line of text for the user. The order of the
// reads below is the layout of the chunk.
void WaveFileHandler::readAcid(FStream& stream, int64 size)
{
    // A chunk shorter than 24 bytes leaves the missing fields at zero, and each of them is handled
    // as "not given" below.
    uint8 bytes[24] = {};
    const int64 wanted = std::clamp<int64>(size, 0, 24);
    if (wanted > 0) stream.readRaw(bytes, wanted);
    FMemoryStream chunk(bytes, 24);
    chunk.setByteOrder(streamByteOrder(false));
    uint32 flags = 0, rootNote = 0, beats = 0;
    float unused = 0.0f, tempo = 0.0f;
    uint16 denominator = 0, numerator = 0;
    chunk.readInt32u(flags);
    chunk.readInt32u(rootNote);
    chunk.readFloat(unused);
    chunk.readInt32u(beats);
    chunk.readInt16u(denominator);
    chunk.readInt16u(numerator);
    chunk.readFloat(tempo);

    WzMedia::IAttributes* info = waveInfoOf(file);
    MediaInfo::setInt(info, "TempoSync", 1, 0);
    // The root note counts only when this flag bit is set. The key is taken relative to 60, or to
    // 48 for lower notes: 64 gives 4 and 50 gives 2.
    if (flags & 2)
    {
        const int32 note = static_cast<int32>(rootNote & 0xFF);
        MediaInfo::setInt(info, "MusicalRootKey", note >= 60 ? note - 60 : note - 48, 0);
    }
    int64 beatCount = beats;
    CmRational* signature = nullptr;
    if (numerator != 0)
    {
        signature = new CmRational(numerator, denominator);
        // The chunk counts quarter notes, while the attribute counts beats of the signature: 16
        // quarters in 6/8 become 16 * 8 * 0.25 = 32 beats.
        beatCount = static_cast<int64>(std::trunc(double(beats) * denominator * 0.25));
    }
    else
        signature = new CmRational(4, 4);
    MediaInfo::setObject(info, "MusicalSignature", signature, 0);
    // The attribute set holds the object from here on; this gives back the reference that new
    // created.
    signature->releaseRef();
    if (beatCount > 0) MediaInfo::setInt(info, "MusicalBeats", beatCount, 0);
    double shownTempo = 120.0;
    // A tempo outside 1 to 300 is not stored. The text below then shows 120, though no tempo
    // attribute is set.
    if (tempo >= 1.0f && tempo <= 300.0f)
    {
        MediaInfo::setFloat(info, "MusicalTempo", tempo, 0);
        shownTempo = tempo;
    }
    // Without a numerator there is nothing to divide by, and the text leaves out bars and beats.
    // 32 beats in 6/8 give 5 bars and a rest of 2.
    const int64 bars = numerator != 0 ? beatCount / numerator : 0;
    const int64 rest = numerator != 0 ? beatCount % numerator : 0;
    // The pieces are joined as they stand, so the example reads "ACID: 6/8 - 120 bpm- 5 bars+ 2
    // beats".
    std::string text = cformatText("ACID: %d/%d - %g bpm", numerator, denominator, shownTempo);
    if (bars == 1)
        text += "- 1 bar";
    else if (bars > 0)
        text += cformatText("- %lld bars", static_cast<long long>(bars));
    if (rest > 0) text += cformatText("+ %lld beats", static_cast<long long>(rest));
    String wide;
    wide.fromUtf8(text.c_str());
    file->setWideStringInfo("AudioInfo", wide.text16(), AudioFile::kFormatKey);
}

void WaveFileHandler::readSlices(FStream& stream, int64 size)
{
    // Seven 32-bit numbers come before the entries, and the second of them is the entry count.
    if (size < 28) return;
    uint32 header[7] = {};
    for (uint32& value : header)
        if (!stream.readInt32u(value)) return;
    // No more entries than the chunk holds.
    const int64 capacity = (size - 28) / 32;
    const int64 count = std::min<int64>(header[1], capacity);
    IList* markers = MediaInfo::newObjectList();
    for (int64 i = 0; i < count; ++i)
    {
        uint32 kind = 0, unused = 0, position = 0, inUse = 0;
        uint16 a = 0, b = 0;
        // All 32 bytes of an entry are read before it is judged, so that skipping one leaves the
        // stream at the next. A short read ends the loop and keeps the markers found so far.
        if (!stream.readInt32u(kind) || !stream.readInt32u(unused) || !stream.readInt32u(position) ||
            !stream.readInt32u(unused) || !stream.readInt32u(inUse) || !stream.readInt32u(unused) ||
            !stream.readInt16u(a) || !stream.readInt16u(b) || !stream.readInt32u(unused))
            break;
        if (static_cast<int32>(inUse) <= 0 || kind == 1) continue;
        WzMedia::IAttributes* marker = MediaInfo::newAttributeSet();
        MediaInfo::setFloat(marker, "AudioMarkerStart", static_cast<float>(position), 0);
        // -1 means that the marker has no end. sampleRateChanged relies on this value and leaves
        // it unscaled.
        MediaInfo::setFloat(marker, "AudioMarkerEnd", -1.0, 0);
        MediaInfo::setFloat(marker, "AudioMarkerWeight", 0.5, 0);
        markers->add(marker);
        marker->release();
    }
    // An empty list is not stored, so a list already on the file is not replaced by nothing.
    if (markers->getCount() > 0) MediaInfo::setObject(waveInfoOf(file), "AudioHitpointList", markers, 2);
    markers->release();
}

// ---------------------------------------------------------------------------
// Writing

namespace
{

// "ChunkBroadast" asks for the record; 0 (a chunk switched off) does not.
bool wantsBroadcast(WzMedia::IAttributes* info)
{
    // A value that getInt cannot deliver counts as on; only a readable 0 switches the record off.
    int64 on = 1;
    return MediaInfo::has(info, "ChunkBroadast") &&
           (!MediaInfo::getInt(info, "ChunkBroadast", on) || on != 0);
}

bool wantsIXML(WzMedia::IAttributes* info)
{
    // The same rule as for the broadcast record: present means on unless the value is 0.
    int64 on = 1;
    return MediaInfo::has(info, "ChunkIXML") && (!MediaInfo::getInt(info, "ChunkIXML", on) || on != 0);
}

bool writeID(FStream& stream, uint32 code)
{
    return WaveChunkID(code).writeID(stream);
}

bool waveWriteZeros(FStream& stream, int64 count)
{
    static const uint8 kZeros[16] = {};
    // Writes in pieces of at most 16 bytes, the size of the zero block. A count of 0 writes
    // nothing and succeeds.
    while (count > 0)
    {
        const int64 piece = std::min<int64>(count, sizeof(kZeros));
        if (stream.writeRaw(kZeros, piece) != piece) return false;
        count -= piece;
    }
    return true;
}

} // namespace

AudioAccessStream* WaveFileHandler::createAccessStream(int32 mode)
{
    // Brings the path's type and the broadcast attribute into line before writing starts. A
    // broadcast type adds a missing attribute, and a wanted record changes another type to
    // broadcast. An attribute set to 0 is respected and stays off.
    WzMedia::IAttributes* info = waveInfoOf(file);
    if (FPath* path = file->getPath())
    {
        const FFileType& type = path->getFileType();
        const bool broadcastType = sameTypeName(type, ABroadcastChunkHandler::getFileType());
        if (broadcastType && !MediaInfo::has(info, "ChunkBroadast"))
            MediaInfo::setInt(info, "ChunkBroadast", 1, AudioFile::kFormatKey);
        else if (!broadcastType && wantsBroadcast(info))
            path->setFileType(ABroadcastChunkHandler::getFileType());
    }
    return AudioFileHandler::createAccessStream(mode);
}

bool WaveFileHandler::writeHeader(FStream* stream)
{
    // All sizes are worked out before the first byte goes out, because the RIFF size stands in
    // front of the chunks it covers. The sum below must match the chunks written after it.
    if (!stream) return false;
    stream->rewind();
    stream->setByteOrder(streamByteOrder(false));
    WzMedia::IAttributes* info = waveInfoOf(file);
    MediaInfo::setInt(info, "AudioByteOrder", kLittleEndian, AudioFile::kFormatKey);
    MediaInfo::setInt(info, "AudioFrameFormat", kInterleaved, AudioFile::kFormatKey);

    const WaveFormatChunk::Layout layout = WaveFormatChunk::choose(file, false, true);
    const bool broadcast = wantsBroadcast(info);
    ABroadcastChunkHandler record(info);
    const int64 recordSize = broadcast ? record.getSize() : 0;

    // Every odd chunk is followed by a pad byte.
    const int64 formatSize = layout.contentSize();
    // The RIFF size of the file with an empty data chunk.
    int64 length = 4 + 8 + formatSize + (formatSize & 1) + 8;
    if (broadcast) length += 8 + recordSize + (recordSize & 1);
    int64 fake = 0;
    // Samples start at 8 + length, so a length divisible by 4 aligns them. With 18 bytes of format
    // the length is 38, a filler of 2 makes it 48, and the samples start at 56. The other parts
    // are padded to even sizes, so the filler is even and needs no pad.
    if (length % 4 != 0)
    {
        fake = 4 - length % 4;
        length += 8 + fake;
    }

    writeID(*stream, kRIFF);
    // Equals the position of the data chunk written last, which is how parse recognises a header
    // that was never completed.
    stream->writeInt32u(static_cast<uint32>(length));
    writeID(*stream, kWAVE);
    if (broadcast)
    {
        writeID(*stream, kWaveBext);
        stream->writeInt32u(static_cast<uint32>(recordSize));
        record.write(stream, -1);
        if (recordSize & 1) waveWriteZeros(*stream, 1);
    }
    if (fake > 0)
    {
        writeID(*stream, kWaveFake);
        stream->writeInt32u(static_cast<uint32>(fake));
        waveWriteZeros(*stream, fake);
    }
    // Format and data come last, so that parse has seen the format by the time it meets the empty
    // data chunk.
    writeID(*stream, kFmt);
    stream->writeInt32u(static_cast<uint32>(formatSize));
    WaveFormatChunk::write(*stream, layout);
    if (formatSize & 1) waveWriteZeros(*stream, 1);
    writeID(*stream, kData);
    // Stays 0 until updateHeader knows the number of frames.
    stream->writeInt32u(0);
    dataOffset = stream->tell();
    return true;
}

bool WaveFileHandler::updateHeader(FStream* stream)
{
    // Walks the chunks once, refreshing the format and data sizes in place and entering every
    // chunk in a table, then leaves the rest to the table's finishInPlace. MediaFrameCount must be
    // current before the call.
    if (!stream) return false;
    stream->rewind();
    stream->setByteOrder(streamByteOrder(false));
    WzMedia::IAttributes* info = waveInfoOf(file);
    // Neither flag is set: "NoWaveExtensibleFormat" is respected as in writeHeader, and
    // AudioSampleFormat stays as the samples were written.
    const WaveFormatChunk::Layout layout = WaveFormatChunk::choose(file, false, false);
    const int64 frameSize =
        ((waveIntInfo(file, "AudioSampleSize", 16) + 7) / 8) * waveIntInfo(file, "AudioChannels", 1);

    // Keys for the table, declared before it so that they are destroyed after it.
    const WaveChunkID fakeID(kWaveFake), riffID(kRIFF), dataID(kData), formatID(kFmt), bextID(kWaveBext),
        ixmlID(kWaveIXML);
    // Each unknown identifier gets an object of its own, so the pointers given to the table stay
    // valid while this vector grows.
    std::vector<WaveChunkID*> others;
    AChunkList table(&fakeID, 2);
    bool walked = true, seenRiff = false, seenData = false, seenFormat = false;
    int64 position = 0;
    for (;;)
    {
        if (stream->seek(position, 0) != position)
        {
            walked = false;
            break;
        }
        uint32 id = 0, size = 0;
        bool shortSize = false;
        if (!readChunkHeader(*stream, id, size, shortSize))
        {
            // Running out of chunks is the normal end; a size cut off in the middle is not.
            walked = !shortSize;
            break;
        }
        const IChunkHeader* key = nullptr;
        if (id == kRIFF)
            key = &riffID;
        else if (id == kData)
            key = &dataID;
        else if (id == kFmt)
            key = &formatID;
        else if (id == kWaveBext)
            key = &bextID;
        else if (id == kWaveIXML)
            key = &ixmlID;
        else if (id == kWaveFake)
            key = &fakeID;
        else
        {
            others.push_back(new WaveChunkID(id));
            key = others.back();
        }
        AChunkInfo* entry = table.add(key, position, size);
        int64 next = position + 8 + int64(size);
        if (id == kRIFF || id == kData || id == kFmt)
        {
            bool& seen = id == kRIFF ? seenRiff : (id == kData ? seenData : seenFormat);
            // A second RIFF, data or format chunk leaves it unclear which one counts, so the walk
            // is given up.
            if (seen)
            {
                walked = false;
                break;
            }
            seen = true;
        }
        if (id == kRIFF)
        {
            uint8 form[4] = {};
            if (stream->readRaw(form, 4) != 4 || AiffChunkID::codeOfBytes(form) != kWAVE)
            {
                walked = false;
                break;
            }
            // In the table the RIFF chunk covers only its form, because the chunks inside it have
            // entries of their own.
            entry->size = 4;
            entry->fixed = true;
            next = 12;
        }
        else if (id == kData)
        {
            const int64 bytes = waveIntInfo(file, "MediaFrameCount", 0) * frameSize;
            // The size field has 32 bits. A longer recording gets 0 there and makes the update
            // fail, rather than storing a size that has wrapped.
            const bool fits = bytes >= 0 && bytes < (int64(1) << 32);
            stream->seek(position + 4, 0);
            stream->writeInt32u(fits ? static_cast<uint32>(bytes) : 0);
            entry->size = fits ? bytes : 0;
            entry->fixed = true;
            if (!fits)
            {
                walked = false;
                break;
            }
            // Goes by the size just written, not by the old one, which is still 0 after
            // writeHeader.
            next = position + 8 + bytes;
        }
        else if (id == kFmt)
            WaveFormatChunk::rewrite(*stream, layout, size);
        // Uses the entry's size, which for data is the new one: 1001 frames of 8-bit mono are odd
        // and may be followed by a pad.
        if (entry->size & 1)
        {
            // A zero byte after an odd chunk is its pad; anything else is the
            // next chunk of a writer that left none.
            uint8 pad = 1;
            if (stream->seek(next, 0) == next && stream->readRaw(&pad, 1) == 1 && pad == 0) next += 1;
        }
        position = next;
    }

    // Streams that cannot tell their length are measured by seeking to the end.
    const int64 length = streamLength(stream) >= 0 ? streamLength(stream) : stream->seek(0, 2);
    // The file's info is made only for an iXML chunk that will be placed.
    WzMedia::IAttributes* ixmlInfo = walked && wantsIXML(info) ? file->getInfo() : nullptr;
    const bool finished = table.finishInPlace(*stream, walked, length, info, ixmlInfo, bextID, ixmlID);
    // Only now, after finishInPlace, is the table done with these keys.
    for (WaveChunkID* id : others)
        id->releaseRef();
    return finished;
}

bool WaveFileHandler::copyInfo(WzMedia::IAttributes* from)
{
    bool copied = AudioFileHandler::copyInfo(from);
    // Unlike the Wave64 handler this also carries root key and tempo sync over, the attributes
    // readAcid sets. Those missing in the source leave the file's own in place.
    for (const char* key : {"MusicalSignature", "MusicalBeats", "MusicalTempo", "MusicalRootKey", "TempoSync",
                            "Codec Attributes"})
        if (MediaInfo::has(from, key)) copied = WzMedia::copyAttribute(waveInfoOf(file), key, from);
    return copied;
}

void WaveFileHandler::removeUnsupportedInfo()
{
    WzMedia::IAttributes* info = waveInfoOf(file);
    // For mono and stereo, and when the channel count is unknown, choose is to derive the format
    // itself.
    if (waveIntInfo(file, "AudioChannels", 0) <= 2) MediaInfo::remove(info, "Codec Attributes");
    FPath* path = file->getPath();
    if (!path) return;
    const FFileType& type = path->getFileType();
    // A broadcast file keeps its record, and so does a file whose type has no name yet. For other
    // types the attributes go, so that createAccessStream does not turn the path back into a
    // broadcast one.
    if (type.getName().isEmpty() || sameTypeName(type, ABroadcastChunkHandler::getFileType())) return;
    for (const char* key :
         {"ChunkBroadast", "AudioBWFDescription", "AudioBWFOrigRef", "AudioBWFCodingHistory"})
        MediaInfo::remove(info, key);
}

void WaveFileHandler::sampleRateChanged(float oldRate, float newRate)
{
    IList* markers = MediaInfo::queryObject<IList>(waveInfoOf(file), "AudioHitpointList");
    if (!markers) return;
    // Markers are positions in samples, so they scale with the rate: from 44100 to 48000, position
    // 44100 moves to 48000. oldRate must not be 0.
    const float ratio = newRate / oldRate;
    for (int32 i = 0; i < markers->getCount(); ++i)
    {
        void* answer = nullptr;
        FUnknown* element = markers->getAt(i);
        // An element that offers no attributes is skipped. A successful query hands out a
        // reference, which the release at the end of the loop gives back.
        if (!element || element->queryInterface(WzMedia::IAttributes::iid, &answer) != kResultOk) continue;
        auto* marker = static_cast<WzMedia::IAttributes*>(answer);
        double start = 0.0, end = 0.0;
        MediaInfo::getFloat(marker, "AudioMarkerStart", start);
        MediaInfo::setFloat(marker, "AudioMarkerStart", static_cast<float>(start) * ratio, 0);
        const bool hasEnd = MediaInfo::getFloat(marker, "AudioMarkerEnd", end);
        // An end of -1 means "none" and must not be scaled, or it would no longer be recognised.
        if (!hasEnd || end > -1.0)
            MediaInfo::setFloat(marker, "AudioMarkerEnd", static_cast<float>(end) * ratio, 0);
        marker->release();
    }
    markers->release();
}
