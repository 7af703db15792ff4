// A codec plug-in module for the codec tests, built in variants with other
// capability flags and extensions (see tessel/CMakeLists.txt). Its coding is
// trivial on purpose: a 24-byte header "QCDC", channels (uint16), sample size
// (uint16, always 16), rate (float32), frame count (int64), little-endian;
// then 16-bit frames whose bytes are XORed with 0x5A. Its class identifier is
// made from the bundle's name, so every copy a test installs is a class of
// its own.

#include "audio/files/codecs/iaudiocodec.h"
#include "audio/media/pattributes.h"
#include "base/components/ipluginfactory.h"
#include "base/streams/fstreamer.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

using namespace Veltraxon;

#ifndef QV_CODEC_FLAGS
// Builds a loadable module that offers a single codec class to a plug-in host. The host gets the
// static factory from GetPluginFactory, reads the class identifier and passes it to
// createInstance, and the resulting Codec hands out encoders, decoders and settings. Encoder and
// Decoder share Header for the file layout and the same XOR for the frames. The factory lives as
// long as the module, while the other objects delete themselves on their last release. The default
// flags of 2 lack the bit 8 that Decoder::seek asks for.
#define QV_CODEC_FLAGS 2
#endif
#ifndef QV_CODEC_EXTENSION
// A variant has to supply a UTF-16 literal, because the text is assigned to a char16 pointer and
// scanned up to its zero.
#define QV_CODEC_EXTENSION u"qcdc"
#endif

namespace
{

// Interface identifiers as raw bytes. The char casts are needed for values above 0x7F, which would
// be a narrowing error in braces where char is signed.
const char kRootIid[16] = {0, 0, 0, 0, 0, 0, 0, 0, char(0xC0), 0, 0, 0, 0, 0, 0, 0x46};
const char kFactoryIid[16] = {0x63,       char(0x81), 0x0B, char(0x8F), 0x2D, 0x02,       0x4E,       0x11,
                              char(0x81), char(0xD4), 0x75, 0x5C,       0x3F, char(0xEA), char(0xBA), 0x00};
const char kFactoryExIid[16] = {char(0xE8), 0x4A,       char(0xC5), char(0x97), 0x29, char(0x9C),
                                0x47,       char(0xD1), char(0x95), 0x7D,       0x16, 0x68,
                                char(0xFD), 0x31,       char(0xB5), 0x32};
const char kFactory16Iid[16] = {char(0xC2), 0x3E, 0x46,       char(0xFC), 0x42, 0x5E, 0x47,       char(0xBD),
                                char(0x98), 0x36, char(0xC7), 0x36,       0x4B, 0x67, char(0xD2), 0x72};
// The fields take bytes 0 to 11 and 16 to 23. Bytes 12 to 15 are unused and put the frame count on
// a multiple of 8.
constexpr int32 kHeader = 24;

// Compares exactly 16 bytes. A string comparison would stop at the zeros that identifiers contain.
bool same(const char* a, const char* b)
{
    return std::memcmp(a, b, 16) == 0;
}

std::string bundleName()
{
    Dl_info info;
    // Looks up the loaded file that contains this very function, so a copy under another name
    // reports its own name: "/x/Foo.so" becomes "Foo".
    if (!dladdr(reinterpret_cast<void*>(&bundleName), &info) || !info.dli_fname) return "Unknown";
    std::string file = info.dli_fname;
    size_t slash = file.rfind('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) file.resize(file.size() - 3);
    return file;
}

// The identifier is "QC", then 8 hash bytes, then 6 zeros. It depends on the file name alone, so
// repeated calls in one module agree, which createInstance relies on.
void classId(char* cid)
{
    uint64 hash = 14695981039346656037ull;
    // This is the 64-bit FNV-1a hash. The unsigned cast keeps bytes above 0x7F from being
    // sign-extended into the upper bits.
    for (char c : bundleName())
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::memset(cid, 0, 16);
    std::memcpy(cid, "QC", 2);
    std::memcpy(cid + 2, &hash, 8);
}

// The size counts characters, not bytes. At most size - 1 of them are copied, so the field stays
// zero-terminated: a field of 16 takes up to 15.
void copy16(char16* field, size_t size, const char16* text)
{
    std::memset(field, 0, size * sizeof(char16));
    for (size_t i = 0; i + 1 < size && text[i]; ++i)
        field[i] = text[i];
}

// Reference counting shared by the small objects below.
template <class Interface>
class Counted : public Interface
{
public:
    uint32 addRef() override { return ++count; }
    uint32 release() override
    {
        // The result is kept in a local because the count is gone once the object is deleted. The
        // atomic decrement lets just one caller see zero.
        const uint32 left = --count;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Answers for the root interface and for the one identifier the derived class passes in. A
    // successful answer carries a reference that the caller must release.
    tresult answer(const TUID iid, void** obj, const char* own)
    {
        if (same(iid, kRootIid) || same(iid, own))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Protected, so outside code cannot delete an object past its count, and virtual, so that
    // release destroys the whole derived object.
    virtual ~Counted() = default;

private:
    // Starts at 1: whoever creates the object already holds a reference and must not add one for
    // itself.
    std::atomic<uint32> count{1};
};

// A short read counts as a failure even when the stream reports success.
bool readAll(IBStream* stream, void* buffer, int32 size)
{
    int32 got = 0;
    return stream->read(buffer, size, &got) == kResultOk && got == size;
}

bool writeAll(IBStream* stream, const void* buffer, int32 size)
{
    int32 put = 0;
    return stream->write(buffer, size, &put) == kResultOk && put == size;
}

// Accepts either number kind, since the caller may have stored a float. The cast drops the
// fraction, so 2.9 gives 2. A missing attribute or another kind gives the fallback.
int64 intOf(WzMedia::IAttributes* info, const char* key, int64 fallback)
{
    Variant value;
    if (info->getAttribute(key, value) != kResultOk) return fallback;
    if (value.getKind() == Variant::kInteger) return value.intValue;
    if (value.getKind() == Variant::kFloat) return static_cast<int64>(value.floatValue);
    return fallback;
}

double floatOf(WzMedia::IAttributes* info, const char* key, double fallback)
{
    Variant value;
    if (info->getAttribute(key, value) != kResultOk) return fallback;
    if (value.getKind() == Variant::kFloat) return value.floatValue;
    if (value.getKind() == Variant::kInteger) return static_cast<double>(value.intValue);
    return fallback;
}

struct Header
{
    uint16 channels = 1;
    uint16 size = 16;
    float rate = 44100.0f;
    int64 frames = 0;

    bool read(IBStream* stream)
    {
        char bytes[kHeader];
        // Seeks first, so the stream may stand anywhere when it is handed over.
        if (stream->seek(0, 0) != kResultOk || !readAll(stream, bytes, kHeader)) return false;
        if (std::memcmp(bytes, "QCDC", 4) != 0) return false;
        // memcpy avoids unaligned access. The bytes are taken in the machine's own order, which
        // matches the file on a little-endian machine.
        std::memcpy(&channels, bytes + 4, 2);
        std::memcpy(&size, bytes + 6, 2);
        std::memcpy(&rate, bytes + 8, 4);
        std::memcpy(&frames, bytes + 16, 8);
        // At least one channel is required because Decoder::read divides by the frame size, which
        // would otherwise be zero.
        return channels >= 1 && channels <= 64 && size == 16 && frames >= 0;
    }
    bool write(IBStream* stream) const
    {
        // Zero-filled so that the unused bytes 12 to 15 are written with a fixed value.
        char bytes[kHeader] = {};
        std::memcpy(bytes, "QCDC", 4);
        std::memcpy(bytes + 4, &channels, 2);
        std::memcpy(bytes + 6, &size, 2);
        std::memcpy(bytes + 8, &rate, 4);
        std::memcpy(bytes + 16, &frames, 8);
        return stream->seek(0, 0) == kResultOk && writeAll(stream, bytes, kHeader);
    }
    int32 frameSize() const { return channels * 2; }
};

// Keeps the stream as a plain pointer without adding a reference, so the stream must stay alive
// until close.
class Decoder final : public Counted<IAudioDecoder>
{
public:
    tresult queryInterface(const TUID iid, void** obj) override { return answer(iid, obj, kIid); }
    tresult open(IBStream* stream, WzMedia::IAttributes* info) override
    {
        // Reading the header leaves the stream at byte 24, the first frame, so read can start
        // without a seek.
        if (!stream || !header.read(stream)) return kResultFalse;
        this->stream = stream;
        if (info)
        {
            info->setAttribute("AudioChannels", Variant(int64(header.channels)), 1);
            info->setAttribute("AudioSampleSize", Variant(int64(16)), 1);
            info->setAttribute("AudioSampleFormat", Variant(int64(1)), 1);
            info->setAttribute("AudioByteOrder", Variant(int64(0)), 1);
            info->setAttribute("AudioFrameFormat", Variant(int64(0)), 1);
            info->setAttribute("AudioSampleRate", Variant(double(header.rate)), 2);
            info->setAttribute("MediaFrameCount", Variant(header.frames), 2);
        }
        position = 0;
        return kResultOk;
    }
    tresult reserved() override { return kResultOk; }
    int32 read(void* buffer, int32 frames) override
    {
        if (!stream || frames <= 0) return 0;
        // Clamps to what is left: with 100 frames in the file and position 90, a request for 64
        // gives 10. At the end the result is 0.
        const int64 wanted = std::min<int64>(frames, header.frames - position);
        if (wanted <= 0) return 0;
        int32 got = 0;
        stream->read(buffer, static_cast<int32>(wanted * header.frameSize()), &got);
        auto* bytes = static_cast<uint8*>(buffer);
        // XOR with the same value undoes itself, so this is the same step the encoder applies.
        for (int32 i = 0; i < got; ++i)
            bytes[i] ^= 0x5A;
        const int32 read = got / header.frameSize();
        position += read;
        return read;
    }
    int64 seek(int64 frame) override
    {
        // The end itself is a valid target, after which read returns 0. Without bit 8 in the flags
        // every seek is refused.
        if (!(QV_CODEC_FLAGS & 8) || !stream || frame < 0 || frame > header.frames) return -1;
        // Frame 100 of a stereo file lies at 24 + 100 × 4 = 424.
        if (stream->seek(kHeader + frame * header.frameSize(), 0) != kResultOk) return -1;
        position = frame;
        return frame;
    }
    tresult close() override
    {
        // From here on the null checks make read return 0 and seek return -1.
        stream = nullptr;
        return kResultOk;
    }

private:
    IBStream* stream = nullptr;
    Header header;
    int64 position = 0;
};

// The calls go open, write as often as needed, then finish. The stream is borrowed, as in Decoder.
class Encoder final : public Counted<IAudioEncoder>
{
public:
    tresult queryInterface(const TUID iid, void** obj) override { return answer(iid, obj, kIid); }
    tresult open(IBStream* stream, WzMedia::IAttributes* info) override
    {
        if (!stream || !info) return kResultFalse;
        header.channels = static_cast<uint16>(intOf(info, "AudioChannels", 1));
        header.rate = static_cast<float>(floatOf(info, "AudioSampleRate", 44100.0));
        header.frames = 0;
        // The file's frames are 16-bit whatever was asked.
        info->setAttribute("AudioSampleSize", Variant(int64(16)), 1);
        info->setAttribute("AudioSampleFormat", Variant(int64(1)), 1);
        info->setAttribute("AudioFrameSize", Variant(int64(header.frameSize())), 1);
        this->stream = stream;
        // Writes a header with zero frames to occupy the first 24 bytes. The true count reaches
        // the file in finish.
        return header.write(stream) ? kResultOk : kResultFalse;
    }
    tresult updateInfo(IBStream* stream, WzMedia::IAttributes* info) override
    {
        // Works on a header read from the given stream, not on the member, so it needs no open
        // before it. Only the rate changes; channels and frame count are written back as read, and
        // a missing rate attribute keeps the current one.
        Header current;
        if (!stream || !info || !current.read(stream)) return kResultFalse;
        current.rate = static_cast<float>(floatOf(info, "AudioSampleRate", current.rate));
        return current.write(stream) ? kResultOk : kResultFalse;
    }
    int32 write(const void* buffer, int32 frames) override
    {
        if (!stream || frames <= 0) return 0;
        // The caller's samples are const, so the coding is done on a copy.
        std::vector<uint8> coded(static_cast<const uint8*>(buffer),
                                 static_cast<const uint8*>(buffer) + frames * header.frameSize());
        for (uint8& b : coded)
            b ^= 0x5A;
        // The position is worked out from the frames written so far, so it does not matter where
        // the stream stands. The count grows only after a full write, so a call after a failed one
        // writes over the same place.
        if (stream->seek(kHeader + header.frames * header.frameSize(), 0) != kResultOk ||
            !writeAll(stream, coded.data(), static_cast<int32>(coded.size())))
            return -1;
        header.frames += frames;
        return frames;
    }
    tresult finish() override
    {
        if (!stream) return kResultFalse;
        const bool written = header.write(stream);
        // Cleared even when the header could not be written, so a second finish returns
        // kResultFalse and later writes return 0.
        stream = nullptr;
        return written ? kResultOk : kResultFalse;
    }

private:
    IBStream* stream = nullptr;
    Header header;
};

class Settings final : public Counted<IAudioCodecSettings>
{
public:
    tresult queryInterface(const TUID iid, void** obj) override { return answer(iid, obj, kIid); }
    tresult store(WzMedia::IAttributes* attributes) override
    {
        if (!attributes) return kResultFalse;
        attributes->setAttribute("Quality", Variant(int64(quality)), 0);
        return kResultOk;
    }
    tresult restore(WzMedia::IAttributes* attributes) override
    {
        if (!attributes) return kResultFalse;
        // The current value serves as the fallback, so restoring from attributes without "Quality"
        // changes nothing.
        quality = intOf(attributes, "Quality", quality);
        return kResultOk;
    }
    int64 quality = 5;
};

class Codec final : public Counted<IAudioCodec>
{
public:
    tresult queryInterface(const TUID iid, void** obj) override { return answer(iid, obj, kIid); }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult getFileType(AudioCodecFileType& type) override
    {
        std::memset(&type, 0, sizeof type);
        const std::string name = "Codec File " + bundleName();
        // Widens byte by byte, which gives correct text for ASCII names. The copy below keeps at
        // most 63 characters.
        std::u16string wide(name.begin(), name.end());
        copy16(type.name, 64, reinterpret_cast<const char16*>(wide.c_str()));
        // The extension in capitals: types of the same code match each other.
        const char16* extension = QV_CODEC_EXTENSION;
        // "qcdc" becomes "QCDC", as capitals lie 32 below small letters. Other characters pass
        // unchanged, and a shorter extension leaves zeros from the memset.
        for (int32 i = 0; i < 4 && extension[i]; ++i)
            type.macType[i] = extension[i] >= u'a' && extension[i] <= u'z' ? char16(extension[i] - 32) : extension[i];
        copy16(type.extension, 16, QV_CODEC_EXTENSION);
        std::u16string mime = u"audio/x-quivra-";
        mime += reinterpret_cast<const char16_t*>(QV_CODEC_EXTENSION);
        copy16(type.mimeType, 64, reinterpret_cast<const char16*>(mime.c_str()));
        return kResultOk;
    }
    IAudioEncoder* createEncoder() override { return new Encoder; }
    IAudioDecoder* createDecoder() override { return new Decoder; }
    // Each call makes a new object with quality 5, so values restored into one do not show up in
    // the next. The caller owns the reference, as with the encoder and decoder.
    IAudioCodecSettings* getSettings() override { return new Settings; }
    int32 getFlags() override { return QV_CODEC_FLAGS; }
};

class Factory : public IPluginFactory16
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        const bool answers = same(iid, kRootIid) || same(iid, kFactoryIid) || same(iid, kFactoryExIid) ||
                             same(iid, kFactory16Iid);
        *obj = answers ? this : nullptr;
        return answers ? kResultOk : kNoInterface;
    }
    // The factory is a static object, so counting is left out and release must not delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getFactoryInfo(PluginFactoryInfo* info) override
    {
        std::memset(info, 0, sizeof(*info));
        std::strcpy(info->vendor, "Codec Test Vendor");
        info->flags = PluginFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 countClasses() override { return 1; }
    tresult getClassInfo(int32 index, PluginClassInfo* info) override
    {
        if (index != 0) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        classId(info->cid);
        info->cardinality = PluginClassInfo::kManyInstances;
        std::strcpy(info->category, "AudioFileHandler");
        // The memset above leaves the last byte zero, so a name cut off here still ends properly.
        std::strncpy(info->name, bundleName().c_str(), sizeof(info->name) - 1);
        return kResultOk;
    }
    tresult getClassInfoEx(int32 index, PluginClassInfoEx* info) override
    {
        if (index != 0) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        classId(info->cid);
        info->cardinality = PluginClassInfo::kManyInstances;
        std::strcpy(info->category, "AudioFileHandler");
        std::strncpy(info->name, bundleName().c_str(), sizeof(info->name) - 1);
        return kResultOk;
    }
    tresult getClassInfo16(int32 index, PluginClassInfo16* info) override
    {
        if (index != 0) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        // All three class info calls must report this same identifier, whichever one the host
        // uses, or createInstance turns it down.
        classId(info->cid);
        info->cardinality = PluginClassInfo::kManyInstances;
        std::strcpy(info->category, "AudioFileHandler");
        const std::string name = bundleName();
        for (size_t i = 0; i < name.size() && i < 63; ++i)
            info->name[i] = static_cast<char16>(name[i]);
        return kResultOk;
    }
    tresult createInstance(const char8* cid, const char8* iid, void** obj) override
    {
        *obj = nullptr;
        char own[16];
        classId(own);
        if (!same(cid, own)) return kResultFalse;
        auto* codec = new Codec;
        // The count goes from 1 to 2 here and back to 1 with the release below, leaving the
        // caller's reference. For an unknown interface it stays at 1, so the release deletes the
        // codec and obj remains null.
        const tresult result = codec->queryInterface(iid, obj);
        codec->release();
        return result;
    }
    tresult setHostContext(FUnknown*) override { return kResultOk; }
};

Factory gFactory;

} // namespace

extern "C"
{
    // C linkage keeps these names unmangled and default visibility exports them even from a build
    // that hides symbols, so a host can look them up by name.
    __attribute__((visibility("default"))) bool bundleEntry(void*) { return true; }
    __attribute__((visibility("default"))) bool bundleExit() { return true; }
    __attribute__((visibility("default"))) IPluginFactory* GetPluginFactory() { return &gFactory; }
}
