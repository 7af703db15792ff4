#pragma once
// Audio file formats served by codec plug-ins.
//
// The component registry tells a scan hook of every plug-in class it learns;
// classes of the category "AudioFileHandler" are codecs (iaudiocodec.h). A
// scanned codec is asked its file type and capability flags, which are kept
// in the module's cache group, so that the next start registers it from the
// cache without loading the module. Each codec becomes an APlugMetaHandler
// and an entry at the end of the audio file handler registry; the handler
// made for a file (AudioFileHandlerPlug) holds an initialized codec and moves
// frames through its decoders and encoders (AudioPlugCodecStream).
//
// Codec settings for the export and recording dialogs are wrapped in
// AudioPlugCodecSettings and kept in the preferences under
// "<group>\<settings name>" as "codecSettings".

#include "audio/files/audiofileaccessstream.h"
#include "audio/files/audiofilehandler.h"
#include "audio/files/codecs/iaudiocodec.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/ffiletype.h"
#include "base/object/fuid.h"
#include "base/strings/fstring.h"

class UView;

class APlugMetaHandler : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(APlugMetaHandler, CmObject)

    APlugMetaHandler(const FFileType& type, const Veltraxon::FUID& classId, int32 flags)
        : fileType(type), classId(classId), flags(flags)
    {
    }
    APlugMetaHandler(const APlugMetaHandler& other) = default;

    FFileType& getFileType() { return fileType; }
    const Veltraxon::FUID& getClassId() const { return classId; }
    int32 getFlags() const { return flags; }

private:
    FFileType fileType;
    Veltraxon::FUID classId;
    int32 flags;
};

class AudioFileHandlerPlug : public AudioFileHandler
{
    CM_DECLARE_CLASS_IDENTITY(AudioFileHandlerPlug, AudioFileHandler)

    // Takes over one reference to each.
    AudioFileHandlerPlug(AudioFile* file, Veltraxon::IAudioCodec* codec, Veltraxon::FUnknown* classObject);
    ~AudioFileHandlerPlug() override;

    AudioAccessStream* openAccessStream(int32 mode) override;
    AudioAccessStream* createAccessStream(int32 mode) override;
    bool readHeader(FStream* stream) override;
    bool canWrite() override;
    bool writeHeader(FStream*) override { return true; }
    bool updateHeader(FStream* stream) override;
    bool canSeek() override;

    // 1 when the codec tells nothing.
    int32 getCodecValue();
    bool getCodecDescription(Veltraxon::String& out);

    Veltraxon::IAudioCodec* getCodec() const { return codec; }
    int32 getCodecFlags() const { return codecFlags; }

private:
    void syncFilePath();

    Veltraxon::IAudioCodec* codec;
    Veltraxon::FUnknown* classObject;
    int32 codecFlags;
};

class AudioPlugCodecStream : public AudioFileAccessStream
{
public:
    enum : uint16
    {
        kCannotSeek = 2,
    };

    // Takes over the file stream and one reference to the coder.
    AudioPlugCodecStream(AudioFile* file, FStream* stream, Veltraxon::IAudioEncoder* encoder,
                         Veltraxon::IAudioDecoder* decoder);
    ~AudioPlugCodecStream() override;

    int32 read(int32 frames, void* buffer) override;
    int32 write(int32 frames, const void* buffer) override;
    int64 setPosition(int64 frame) override;
    int64 getPosition() override { return position; }
    bool close() override;

    void setSeekable(bool on);

private:
    Veltraxon::IAudioEncoder* encoder;
    Veltraxon::IAudioDecoder* decoder;
    int64 position = 0;
};

class AudioCodecSettings : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(AudioCodecSettings, CmObject)

    // The name is the file type's.
    explicit AudioCodecSettings(const char16* name = nullptr) : name(name ? name : u"") {}
    AudioCodecSettings(const AudioCodecSettings& other) = default;

    // Completes a format request for the file writer; false refuses it.
    virtual bool getFormat(WzMedia::IAttributes* format) = 0;
    // Takes rate, size and channels from a format description.
    virtual void setFormat(WzMedia::IAttributes* description) = 0;
    // The options view for the export dialog (the caller's), or null.
    virtual UView* createView() = 0;
    // From and into the settings group "<prefix>\<name>".
    virtual bool restoreSettings(const char* prefix) = 0;
    virtual bool storeSettings(const char* prefix) = 0;

    const FString& getName() const { return name; }

private:
    FString name;
};

class AudioPlugCodecSettings : public AudioCodecSettings
{
    CM_DECLARE_CLASS_IDENTITY(AudioPlugCodecSettings, AudioCodecSettings)

    // Takes over one reference to each.
    AudioPlugCodecSettings(Veltraxon::IAudioCodecSettings* settings, Veltraxon::FUnknown* classObject,
                           const char16* name);
    AudioPlugCodecSettings(const AudioPlugCodecSettings&) = delete;
    ~AudioPlugCodecSettings() override;
    CmObject* clone() const override { return nullptr; }

    // The codec writes its own settings into the request and decides the
    // format itself: a format description does not reach it.
    bool getFormat(WzMedia::IAttributes* format) override { return store(format); }
    void setFormat(WzMedia::IAttributes* /*description*/) override {}
    UView* createView() override { return createEditor(); }
    bool restoreSettings(const char* prefix) override { return loadDefaults(prefix); }
    bool storeSettings(const char* prefix) override { return saveDefaults(prefix); }

    bool store(WzMedia::IAttributes* attributes);
    bool restore(WzMedia::IAttributes* attributes);
    // A new view, or null.
    UView* createEditor();
    bool loadDefaults(const char* group);
    bool saveDefaults(const char* group);

private:
    Veltraxon::IAudioCodecSettings* settings;
    Veltraxon::FUnknown* classObject;
};

// The registry's scan hook for codec classes.
class APlugHandlerInitHook : public IPluginInitHook
{
public:
    // Known from the plug-in cache: registered without loading the module.
    void restoreClass(FModule* module, const Veltraxon::PluginClassInfo16& info, int32 index,
                      FDefaults* group) override;
    // The module was loaded: the codec is asked and the answers cached.
    void scanClass(FModule* module, const Veltraxon::PluginClassInfo16& info, int32 index,
                   FDefaults* group) override;

    static constexpr const char* kCategory = "AudioFileHandler";
    static APlugHandlerInitHook& instance();
};

namespace AudioCodecPlugs
{

APlugMetaHandler* registerPlugHandler(FFileType& type, const Veltraxon::FUID& classId, int32 flags);
AudioFileHandler* createPlugHandler(AudioFile* file);
// The flags of the first codec serving the type; 0 when none does.
int32 getPlugFlags(FFileType* type);
AudioPlugCodecSettings* createCodecSettings(FFileType* type);
// The cache keys of a class: "<32 hex digits>_FileType" and "_Flags".
std::string cacheKey(const Veltraxon::FUID& classId, const char* what);
int32 countMetaHandlers();

} // namespace AudioCodecPlugs
