#pragma once
// WAV and broadcast-wave files (RIFF/WAVE).
//
// Reading walks the chunks of the RIFF form into the audio file's attributes:
// the format chunk (PCM, IEEE float, the extensible format with its channel
// mask and sub-format, or a foreign coding kept as `CodecAttributes` for a
// codec handler), the sample data, the musical data of an `acid` chunk and
// the slices of an `strc` chunk, the broadcast record (`bext`) and the iXML
// chunk. RIFF pads odd chunks, but not every writer does: the first pass
// takes a zero byte behind an odd chunk as its pad and any other byte as the
// next chunk; when that pass fails, a second one rounds every odd size up.
//
// Writing lays out a header whose first sample starts at a multiple of four
// bytes, with an empty data chunk. Finishing walks the chunks with the chunk
// table, patches the data and RIFF sizes in place, rewrites the broadcast
// record, and replaces the iXML chunk without moving the samples. Every odd
// chunk this handler writes is followed by a pad byte.
//
// A recording cut off before finishing keeps the provisional header (data
// size 0, RIFF size ending at the data chunk's header); the reader recognises
// exactly that header and takes the frame count from the file's length.

#include "audio/files/audiofilehandler.h"
#include "base/object/cmobject.h"

#include <vector>

class AudioFile;
class FFileType;
class FPath;
class FStream;

// A format chunk of a coding only a codec handler can decode, kept so that
// the same chunk is written back.
class CodecAttributes : public CmObject
{
    CM_DECLARE_CLASS(CodecAttributes, CmObject)

    CodecAttributes() = default;
    CodecAttributes(const CodecAttributes& other);
    CodecAttributes& operator=(const CodecAttributes&) = delete;
    ~CodecAttributes() override = default;

    int32 getFormatTag() const { return formatTag; }
    int32 getBlockAlign() const { return blockAlign; }
    int32 getAverageBytes() const { return averageBytes; }
    int32 getExtraSize() const { return extraSize; }
    const std::vector<uint8>& getExtraBytes() const { return extraBytes; }
    bool hasExtraBytes() const { return !extraBytes.empty(); }

    void setFormatTag(int32 tag) { formatTag = tag; }
    void setBlockAlign(int32 align) { blockAlign = align; }
    void setAverageBytes(int32 bytes) { averageBytes = bytes; }
    // A new size drops the old bytes and holds a zeroed array of the new size
    // (none for 0 or less).
    void setExtraSize(int32 size);
    std::vector<uint8>& extraBytesForWriting() { return extraBytes; }

private:
    int32 formatTag = 0;
    int32 blockAlign = 1;
    int32 averageBytes = 0;
    int32 extraSize = 0;
    std::vector<uint8> extraBytes;
};

// The format-chunk rules WAV and Wave64 share.
namespace WaveFormatChunk
{

constexpr int32 kTagUnknown = 0;
constexpr int32 kTagPCM = 1;
constexpr int32 kTagFloat = 3;
constexpr int32 kTagExtensible = 0xFFFE;

// The format chunk to write for a file's attributes.
struct Layout
{
    int32 tag = kTagPCM;
    int32 channels = 1;
    uint32 rate = 44100;
    uint32 averageBytes = 0;
    int32 blockAlign = 0;
    int32 bits = 16;
    int32 extensionSize = 0;
    std::vector<uint8> extension;

    // The chunk's contents length.
    int64 contentSize() const { return tag == kTagPCM ? 16 : 18 + extensionSize; }
};

// Gathers the layout; `alwaysExtensible` ignores "NoWaveExtensibleFormat".
// `forceSampleFormat` stores the sample format the chunk will be read as.
Layout choose(AudioFile* file, bool alwaysExtensible, bool forceSampleFormat);
// Writes the chunk's contents at the stream's position.
bool write(FStream& stream, const Layout& layout);
// Rewrites the contents of an existing chunk of `size` bytes at the stream's
// position: the tag in the file stays, the rest is the layout's.
bool rewrite(FStream& stream, const Layout& layout, int64 size);

// Reads a chunk of `size` bytes at the stream's position into the file.
// False for a coding this system cannot read (the codec attributes and the
// needs-codec flag then stay on the file) and for a rate that is no finite
// positive number. `blockAlign` receives the chunk's block align.
bool read(AudioFile* file, FStream& stream, int64 size, int32& blockAlign);

} // namespace WaveFormatChunk

class WaveFileHandler : public AudioFileHandler
{
    CM_DECLARE_CLASS_IDENTITY(WaveFileHandler, AudioFileHandler)

    explicit WaveFileHandler(AudioFile* file) : AudioFileHandler(file) {}
    CmObject* clone() const override { return nullptr; }

    AudioAccessStream* createAccessStream(int32 mode) override;
    bool readHeader(FStream* stream) override;
    bool canWrite() override { return true; }
    bool writeHeader(FStream* stream) override;
    bool updateHeader(FStream* stream) override;
    bool copyInfo(WzMedia::IAttributes* from) override;
    void removeUnsupportedInfo() override;
    int64 getDataOffset() override { return dataOffset; }
    void sampleRateChanged(float oldRate, float newRate) override;

    // The first bytes of a file: "Wave File", the broadcast-wave type, or null.
    static FFileType* detect(const void* data, int32 size);
    static bool isWaveFile(FPath* path);
    // 0 "Wave File", 1 the broadcast-wave type, else null.
    static FFileType* fileTypeByIndex(int32 index);
    static FFileType& getFileType();

private:
    // `unpadded`: the first pass, which checks for pad bytes.
    bool parse(FStream* stream, bool unpadded);
    void readAcid(FStream& stream, int64 size);
    void readSlices(FStream& stream, int64 size);

    int64 dataOffset = 0;
};

// The streamer byte order that reads and writes little-endian (false) or
// big-endian (true) numbers on this machine.
uint16 streamByteOrder(bool bigEndian);
// "Configuration: " and the arrangement's name, for "AudioInfo".
void setConfigurationInfo(AudioFile* file, const char16* arrangementName);
// Text of a file type's name, for comparing types by name.
bool sameTypeName(const FFileType& a, const FFileType& b);
