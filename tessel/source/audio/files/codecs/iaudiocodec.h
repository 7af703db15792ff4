#pragma once
// The interfaces of codec plug-ins: classes of plug-in modules (category
// "AudioFileHandler") that serve one file type and hand out decoders and
// encoders moving frames through the host's byte stream. The operations keep
// their slot order: modules built against this header rely on it. The
// identifiers are plain 16-byte texts, so that a module needs none of the
// framework's code to answer them.
//
// A decoder's `open` reads the header from the stream and fills the audio
// file's attribute list ("AudioChannels", "AudioSampleRate", "AudioSampleSize",
// "AudioSampleFormat", "MediaFrameCount", ...); frames are then in the coding
// those attributes describe. An encoder's `open` prepares a new file from the
// list. Results are 0 for success.

#include "base/object/funknown.h"

namespace WzMedia
{
class IAttributes;
}

namespace Veltraxon
{
class IBStream;

// The file type a codec serves; texts zero-terminated within their fields.
struct AudioCodecFileType
{
    char16 name[64];
    char16 macType[8];
    char16 extension[16];
    char16 mimeType[64];
    char16 mimeType2[64];
};

class IAudioDecoder : public FUnknown
{
public:
    virtual tresult open(IBStream* stream, WzMedia::IAttributes* info) = 0;
    virtual tresult reserved() = 0;
    // Frames read.
    virtual int32 read(void* buffer, int32 frames) = 0;
    // The position now, -1 when seeking failed.
    virtual int64 seek(int64 frame) = 0;
    virtual tresult close() = 0;

    static constexpr char kIid[17] = "QuivraAudioDecd1";

protected:
    ~IAudioDecoder() = default;
};

class IAudioEncoder : public FUnknown
{
public:
    virtual tresult open(IBStream* stream, WzMedia::IAttributes* info) = 0;
    // Rewrites the metadata of an existing file.
    virtual tresult updateInfo(IBStream* stream, WzMedia::IAttributes* info) = 0;
    // Frames written.
    virtual int32 write(const void* buffer, int32 frames) = 0;
    virtual tresult finish() = 0;

    static constexpr char kIid[17] = "QuivraAudioEncd1";

protected:
    ~IAudioEncoder() = default;
};

class IAudioCodecSettings : public FUnknown
{
public:
    virtual tresult store(WzMedia::IAttributes* attributes) = 0;
    virtual tresult restore(WzMedia::IAttributes* attributes) = 0;

    static constexpr char kIid[17] = "QuivraAudioSetg1";

protected:
    ~IAudioCodecSettings() = default;
};

class IAudioCodec : public FUnknown
{
public:
    enum Flags : int32
    {
        kDecodes = 2,
        kEncodes = 4,
        kSeeks = 8,
        kCompressed = 16,
    };

    virtual tresult initialize(FUnknown* hostContext) = 0;
    virtual tresult terminate() = 0;
    virtual tresult getFileType(AudioCodecFileType& type) = 0;
    // New references, or null.
    virtual IAudioEncoder* createEncoder() = 0;
    virtual IAudioDecoder* createDecoder() = 0;
    virtual IAudioCodecSettings* getSettings() = 0;
    virtual int32 getFlags() = 0;

    static constexpr char kIid[17] = "QuivraAudioCodc1";

protected:
    ~IAudioCodec() = default;
};

// Optional: what the recording and export settings show of a codec.
class IAudioCodecInfo : public FUnknown
{
public:
    virtual int32 getCodecValue() = 0;
    // Zero-terminated within `size` units.
    virtual tresult getCodecDescription(char16* text, int32 size) = 0;

    static constexpr char kIid[17] = "QuivraAudioInfo1";

protected:
    ~IAudioCodecInfo() = default;
};

// The view factory a settings object may answer.
class IPlugViewFactory : public FUnknown
{
public:
    virtual tresult createView(const char* name, int32 flags, FUnknown** view) = 0;

    static constexpr char kIid[17] = "QuivraPlugViewF1";

protected:
    ~IPlugViewFactory() = default;
};

} // namespace Veltraxon
