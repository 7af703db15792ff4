/*
 * Makes codec plug-ins usable as audio file handlers. A scan hook asks a codec class for its file
 * type and flags, registers them and caches both, so that a later start can register the class
 * from the cache without creating the codec. For an audio file, the factory finds the class by the
 * path's file type and builds a handler around an initialized codec. The handler makes a decoder
 * or encoder for the operation at hand; an access stream takes that object over and moves the
 * frames through it. Class objects are released after the codec or settings objects that came from
 * them.
 */
#include "audio/files/codecs/audiofilehandlerplug.h"

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fmodule.h"
#include "base/components/ipluginfactory.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/views/uview.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// Codec classes in registration order; they live until exit.
std::vector<APlugMetaHandler*>& metaHandlers()
{
    static auto* list = new std::vector<APlugMetaHandler*>;
    return *list;
}

// The caller owns the reference in the answer and has to release it. A null object gives null, so
// a failed class object can be passed straight in.
template <class Interface>
Interface* queryPlugOf(FUnknown* object)
{
    void* answer = nullptr;
    if (!object || object->queryInterface(Interface::kIid, &answer) != kResultOk) return nullptr;
    return static_cast<Interface*>(answer);
}

// The first match in registration order wins: when two codecs claim the same file type, the one
// registered earlier serves it.
APlugMetaHandler* metaHandlerFor(FFileType* type)
{
    if (!type) return nullptr;
    for (APlugMetaHandler* meta : metaHandlers())
        if (meta->getFileType().matches(*type)) return meta;
    return nullptr;
}

// The codec of a class, initialized; null when that fails.
IAudioCodec* initializedCodec(FUnknown* classObject)
{
    IAudioCodec* codec = queryPlugOf<IAudioCodec>(classObject);
    if (!codec) return nullptr;
    // A failed initialize is answered with release alone, without terminate. The class object
    // stays with the caller, who has to give it back.
    if (codec->initialize(FModule::getHostContext()) != kResultOk)
    {
        codec->release();
        return nullptr;
    }
    return codec;
}

FUnknown* classObjectFor(const FUID& classId)
{
    return FComponentRegistry::instance()->createInstanceById(classId, false);
}

void releaseClassObject(FUnknown* object)
{
    if (object) FComponentRegistry::instance()->releaseInstance(object);
}

// Stops at the first zero or at the field's size, so a field filled to its last unit without a
// terminator is not read past its end: a macType of 8 used units gives a text of 8.
std::u16string fieldText(const char16* field, std::size_t size)
{
    std::u16string text;
    for (std::size_t i = 0; i < size && field[i]; ++i)
        text.push_back(static_cast<char16_t>(field[i]));
    return text;
}

FFileType fileTypeOf(const AudioCodecFileType& described)
{
    const std::u16string name = fieldText(described.name, 64);
    const std::u16string mac = fieldText(described.macType, 8);
    const std::u16string extension = fieldText(described.extension, 16);
    FFileType type(reinterpret_cast<const char16*>(name.c_str()), reinterpret_cast<const char16*>(mac.c_str()),
                   reinterpret_cast<const char16*>(extension.c_str()),
                   reinterpret_cast<const char16*>(extension.c_str()));
    const std::u16string mime = fieldText(described.mimeType, 64);
    const std::u16string mime2 = fieldText(described.mimeType2, 64);
    type.setMimeTypes(ConstString(reinterpret_cast<const char16*>(mime.c_str())),
                      ConstString(reinterpret_cast<const char16*>(mime2.c_str())));
    return type;
}

void registerHook()
{
    FComponentRegistry::instance()->addInitHook(&APlugHandlerInitHook::instance());
}

// Nothing else here refers to registerHook. Without this object the scan hook would not be added
// and the codec classes would stay unregistered.
FPreInitializer gRegisterHook(&registerHook, "AudioFileHandlerPlug", 10);

} // namespace

// ---------------------------------------------------------------------------
// Registration

std::string AudioCodecPlugs::cacheKey(const FUID& classId, const char* what)
{
    // The digits take at most 32 characters and the underscore one, which leaves 30 for `what` in
    // a key of 64 with its terminator; snprintf cuts off anything longer. Upper case keeps the key
    // the same whichever case toString writes. Scanning and restoring must build identical keys,
    // or the cache is not found.
    char digits[33];
    classId.toString(digits);
    for (char* c = digits; *c; ++c)
        if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
    char key[64];
    std::snprintf(key, sizeof key, "%s_%s", digits, what);
    return key;
}

int32 AudioCodecPlugs::countMetaHandlers()
{
    return static_cast<int32>(metaHandlers().size());
}

APlugMetaHandler* AudioCodecPlugs::registerPlugHandler(FFileType& type, const FUID& classId, int32 flags)
{
    auto* meta = new APlugMetaHandler(type, classId, flags);
    // The translated name goes to the meta handler's own file type. The caller's type keeps the
    // codec's name, and that is what the scan caches, so a later start translates it afresh.
    if (UTranslator* translator = UTranslator::global())
        meta->getFileType().setName(ConstString(translator->translate(type.getName().text16())));
    metaHandlers().push_back(meta);
    // Translates the codec's flags into those of the registry. A codec with kDecodes and
    // kCompressed becomes readable and compressed but not writable. Seeking has no counterpart
    // here; the handler takes it from the codec itself.
    int32 handlerFlags = 0;
    if (flags & IAudioCodec::kDecodes) handlerFlags |= AMetaHandler::kReadable;
    if (flags & IAudioCodec::kEncodes) handlerFlags |= AMetaHandler::kWritable;
    if (flags & IAudioCodec::kCompressed) handlerFlags |= AMetaHandler::kCompressed;
    // Both registries get the address of the meta handler's file type, not of `type`, which is a
    // local of the scan hook. The meta handler therefore has to stay alive as long as they do.
    AudioFile::registerHandler(&meta->getFileType(), &createPlugHandler, nullptr, handlerFlags);
    FFileType::registerFileType(&meta->getFileType());
    return meta;
}

// One factory serves all plug-in codecs, so it has to find the class again through the path's file
// type. On success the handler takes over the codec and the class object; on failure both are
// released here.
AudioFileHandler* AudioCodecPlugs::createPlugHandler(AudioFile* file)
{
    FPath* path = file ? file->getPath() : nullptr;
    if (!path) return nullptr;
    APlugMetaHandler* meta = metaHandlerFor(&path->getFileType());
    if (!meta) return nullptr;
    FUnknown* classObject = classObjectFor(meta->getClassId());
    if (!classObject) return nullptr;
    IAudioCodec* codec = initializedCodec(classObject);
    if (!codec)
    {
        releaseClassObject(classObject);
        return nullptr;
    }
    return new AudioFileHandlerPlug(file, codec, classObject);
}

// 0 stands for a type no codec claims as well as for a codec without flags.
int32 AudioCodecPlugs::getPlugFlags(FFileType* type)
{
    APlugMetaHandler* meta = metaHandlerFor(type);
    return meta ? meta->getFlags() : 0;
}

AudioPlugCodecSettings* AudioCodecPlugs::createCodecSettings(FFileType* type)
{
    APlugMetaHandler* meta = metaHandlerFor(type);
    if (!meta) return nullptr;
    FUnknown* classObject = classObjectFor(meta->getClassId());
    IAudioCodec* codec = initializedCodec(classObject);
    if (!codec)
    {
        releaseClassObject(classObject);
        return nullptr;
    }
    AudioPlugCodecSettings* result = nullptr;
    if (IAudioCodecSettings* settings = codec->getSettings())
    {
        // The registered class name becomes the last part of the group under which loadDefaults
        // and saveDefaults keep the settings, so a renamed class no longer finds its stored ones.
        const char* registered = FComponentRegistry::instance()->getNameById(meta->getClassId());
        String named(registered ? registered : "");
        named.toWideString();
        // The settings keep the class object, and so its module loaded.
        result = new AudioPlugCodecSettings(settings, classObject, named.text16());
    }
    // The codec was needed only to hand out its settings. They stay in use after this terminate,
    // held by the result together with the class object.
    codec->terminate();
    codec->release();
    if (!result) releaseClassObject(classObject);
    return result;
}

// ---------------------------------------------------------------------------
// The scan hook

APlugHandlerInitHook& APlugHandlerInitHook::instance()
{
    static APlugHandlerInitHook* hook = new APlugHandlerInitHook;
    return *hook;
}

// The codec is created just to be questioned and is not initialized, so getFileType and getFlags
// must work before initialize. Without a group the class is registered for this run but not
// cached.
void APlugHandlerInitHook::scanClass(FModule* module, const PluginClassInfo16& info, int32, FDefaults* group)
{
    if (std::strncmp(info.category, kCategory, sizeof info.category) != 0 || !module) return;
    IPluginFactory* factory = module->getFactory(true);
    if (!factory) return;
    void* answer = nullptr;
    if (factory->createInstance(info.cid, IAudioCodec::kIid, &answer) != kResultOk || !answer) return;
    auto* codec = static_cast<IAudioCodec*>(answer);
    AudioCodecFileType described;
    // A text field the codec leaves untouched then reads as empty instead of as whatever was on
    // the stack.
    std::memset(&described, 0, sizeof described);
    codec->getFileType(described);
    const int32 flags = codec->getFlags();
    FFileType type = fileTypeOf(described);
    const FUID classId(info.cid);
    AudioCodecPlugs::registerPlugHandler(type, classId, flags);
    if (group)
    {
        // The group takes over the reference.
        group->setObject(AudioCodecPlugs::cacheKey(classId, "FileType").c_str(), new FFileType(type));
        group->setInt(AudioCodecPlugs::cacheKey(classId, "Flags").c_str(), flags);
    }
    codec->release();
}

// Registers from the cached type and flags without loading the codec's factory. A class with no
// cached file type is skipped.
void APlugHandlerInitHook::restoreClass(FModule*, const PluginClassInfo16& info, int32, FDefaults* group)
{
    if (std::strncmp(info.category, kCategory, sizeof info.category) != 0 || !group) return;
    const FUID classId(info.cid);
    CmObject* cached = group->getObject(AudioCodecPlugs::cacheKey(classId, "FileType").c_str(), "FFileType");
    if (!cached) return;
    int32 flags = 0;
    group->getInt(AudioCodecPlugs::cacheKey(classId, "Flags").c_str(), flags);
    FFileType type(*static_cast<FFileType*>(cached));
    AudioCodecPlugs::registerPlugHandler(type, classId, flags);
}

// ---------------------------------------------------------------------------
// The handler

AudioFileHandlerPlug::AudioFileHandlerPlug(AudioFile* file, IAudioCodec* codec, FUnknown* classObject)
    : AudioFileHandler(file), codec(codec), classObject(classObject), codecFlags(codec ? codec->getFlags() : 0)
{
}

// The class object goes last because it keeps the module loaded, and terminate and release still
// run code in that module.
AudioFileHandlerPlug::~AudioFileHandlerPlug()
{
    if (codec)
    {
        codec->terminate();
        codec->release();
    }
    releaseClassObject(classObject);
}

// Encoders and decoders receive the file's info list, not the AudioFile, so the path has to be in
// that list before they open. It is set again only when absent or different, as after a rename.
void AudioFileHandlerPlug::syncFilePath()
{
    FPath* path = file->getPath();
    if (!path) return;
    CmObject* stored = file->getObjectInfo("FilePath");
    if (!stored || !stored->isEqual(path)) file->setObjectInfo("FilePath", path, AudioFile::kPathKey);
}

// Opening the decoder on the stream is the whole parse: it works on the file's info list, from
// which the channel count is then copied into the file itself. The decoder is closed only after a
// successful open but released either way.
bool AudioFileHandlerPlug::readHeader(FStream* stream)
{
    IAudioDecoder* decoder = codec->createDecoder();
    if (!decoder) return false;
    file->resetInfoChanged();
    syncFilePath();
    bool read = false;
    if (decoder->open(stream, file->getInfo()) == kResultOk)
    {
        int64 channels = 0;
        if (file->getIntInfo("AudioChannels", channels)) file->setChannels(static_cast<int32>(channels));
        decoder->close();
        if (codecFlags & IAudioCodec::kCompressed) file->setFileFlags(AudioFile::kNeedsCodec);
        file->markFormatKeys();
        read = true;
    }
    decoder->release();
    return read;
}

bool AudioFileHandlerPlug::canWrite()
{
    return (codecFlags & IAudioCodec::kEncodes) != 0;
}

bool AudioFileHandlerPlug::canSeek()
{
    return (codecFlags & IAudioCodec::kSeeks) != 0;
}

// The encoder is not opened here; updateInfo works on the existing file, and no frames are
// encoded. A codec that gives no encoder makes the update fail.
bool AudioFileHandlerPlug::updateHeader(FStream* stream)
{
    IAudioEncoder* encoder = codec->createEncoder();
    if (!encoder) return false;
    syncFilePath();
    const bool updated = encoder->updateInfo(stream, file->getInfo()) == kResultOk;
    encoder->release();
    return updated;
}

AudioAccessStream* AudioFileHandlerPlug::openAccessStream(int32 mode)
{
    if (mode & AudioCoding::kWrite) return nullptr;
    // The direct mode bit is dropped because the block cache delivers the file's stored bytes,
    // while these frames have to come out of the decoder.
    FStream* stream = openExisting(mode & ~AudioCoding::kDirect);
    if (!stream) return nullptr;
    IAudioDecoder* decoder = codec->createDecoder();
    syncFilePath();
    if (!decoder || decoder->open(stream, file->getInfo()) != kResultOk)
    {
        if (decoder) decoder->release();
        closeStream(stream);
        return nullptr;
    }
    file->markFormatKeys();
    auto* access = new AudioPlugCodecStream(file, stream, nullptr, decoder);
    access->setSeekable(canSeek());
    return access;
}

AudioAccessStream* AudioFileHandlerPlug::createAccessStream(int32 mode)
{
    FNFileSystem* files = FNFileSystem::instance();
    FPath* path = file->getPath();
    if (!files || !path) return nullptr;
    FStream* stream = files->createFile(path, mode, nullptr);
    if (!stream) return nullptr;
    // Set before the encoder opens, so that a count left from earlier contents does not stand in
    // the attributes of the new file.
    file->getAttributes().setAttribute("MediaFrameCount", Variant(int64(0)), AudioFile::kInfoKey);
    IAudioEncoder* encoder = codec->createEncoder();
    syncFilePath();
    if (!encoder || encoder->open(stream, file->getInfo()) != kResultOk)
    {
        if (encoder) encoder->release();
        closeStream(stream);
        return nullptr;
    }
    file->markFormatKeys();
    return new AudioPlugCodecStream(file, stream, encoder, nullptr);
}

int32 AudioFileHandlerPlug::getCodecValue()
{
    IAudioCodecInfo* info = queryPlugOf<IAudioCodecInfo>(codec);
    if (!info) return 1;
    const int32 value = info->getCodecValue();
    info->release();
    return value;
}

// The last unit is set to zero, so a codec that fills all 256 still yields a terminated text.
// `out` keeps its value when there is no description.
bool AudioFileHandlerPlug::getCodecDescription(String& out)
{
    IAudioCodecInfo* info = queryPlugOf<IAudioCodecInfo>(codec);
    if (!info) return false;
    char16 text[256] = {};
    const bool got = info->getCodecDescription(text, 256) == kResultOk;
    text[255] = 0;
    info->release();
    if (got) out = String(text);
    return got;
}

// ---------------------------------------------------------------------------
// The codec stream

AudioPlugCodecStream::AudioPlugCodecStream(AudioFile* file, FStream* stream, IAudioEncoder* encoder,
                                           IAudioDecoder* decoder)
    : AudioFileAccessStream(file, stream), encoder(encoder), decoder(decoder)
{
}

// close sets both pointers to null, so a stream closed earlier is not closed again from here. It
// must happen in this destructor: by the time the base's runs, this class's close is no longer
// reached.
AudioPlugCodecStream::~AudioPlugCodecStream()
{
    if (encoder || decoder) close();
}

void AudioPlugCodecStream::setSeekable(bool on)
{
    if (on)
        accessFlags = static_cast<uint16>(accessFlags & ~kCannotSeek);
    else
        accessFlags = static_cast<uint16>(accessFlags | kCannotSeek);
}

int32 AudioPlugCodecStream::read(int32 frames, void* buffer)
{
    if (!decoder) return -1;
    const int32 n = decoder->read(buffer, frames);
    if (n > 0) position += n;
    return n;
}

// Frames are appended, so the position is also the file's length and is stored as the frame count
// after each successful write. Only what the encoder took counts: 500 of 512 offered frames raise
// it by 500.
int32 AudioPlugCodecStream::write(int32 frames, const void* buffer)
{
    if (!fileStream || !encoder) return -1;
    const int32 n = encoder->write(buffer, frames);
    if (n < 1) return n;
    position += n;
    getFile()->getAttributes().setAttribute("MediaFrameCount", Variant(position), AudioFile::kInfoKey);
    return n;
}

// Callers must compare the answer with the frame they asked for. At frame 1000, a decoder that
// fails to seek to 5000 leaves the answer at 1000, and one that lands on 4608 gives 4608. A
// writing stream has no decoder and stays where it is. Asking for the current frame succeeds even
// when the codec cannot seek.
int64 AudioPlugCodecStream::setPosition(int64 frame)
{
    if (!fileStream) return -1;
    if (frame == position) return position;
    if (accessFlags & kCannotSeek) return -1;
    if (decoder)
    {
        const int64 answer = decoder->seek(frame);
        if (answer != -1) position = answer;
    }
    return position;
}

// Encoder and decoder are finished before the base closes the file stream they were opened on.
// With the pointers null, later reads and writes answer -1.
bool AudioPlugCodecStream::close()
{
    if (encoder)
    {
        encoder->finish();
        encoder->release();
        encoder = nullptr;
    }
    if (decoder)
    {
        decoder->close();
        decoder->release();
        decoder = nullptr;
    }
    return AudioFileAccessStream::close();
}

// ---------------------------------------------------------------------------
// Settings

bool AudioPlugCodecSettings::loadDefaults(const char* group)
{
    if (!group) return false;
    // Group "Codecs" and settings named "Foo" give the group Codecs\Foo; saveDefaults has to build
    // the same name.
    const std::string groupName = std::string(group) + "\\" + Veltraxon::String(getName()).text8();
    FDefaults* defaults = FDefaultPool::instance()->getDefaults(groupName.c_str(), 0, true);
    if (!defaults) return false;
    CmObject* stored = defaults->getObject("codecSettings", "WzMedia::PAttributes");
    if (!stored) return false;
    return restore(static_cast<WzMedia::PAttributes*>(stored));
}

bool AudioPlugCodecSettings::saveDefaults(const char* group)
{
    if (!group) return false;
    const std::string groupName = std::string(group) + "\\" + Veltraxon::String(getName()).text8();
    FDefaults* defaults = FDefaultPool::instance()->getDefaults(groupName.c_str(), 0, true);
    if (!defaults) return false;
    auto* list = new WzMedia::PAttributes;
    // When the codec does not store its settings, the new list is dropped and the one saved before
    // stays in place.
    if (store(list))
        defaults->setObject("codecSettings", list); // takes over the reference
    else
        list->release();
    return true;
}

AudioPlugCodecSettings::AudioPlugCodecSettings(IAudioCodecSettings* settings, FUnknown* classObject,
                                               const char16* name)
    : AudioCodecSettings(name), settings(settings), classObject(classObject)
{
}

// The settings are released before the class object, whose module holds their code.
AudioPlugCodecSettings::~AudioPlugCodecSettings()
{
    if (settings) settings->release();
    releaseClassObject(classObject);
}

bool AudioPlugCodecSettings::store(WzMedia::IAttributes* attributes)
{
    return settings && settings->store(attributes) == kResultOk;
}

bool AudioPlugCodecSettings::restore(WzMedia::IAttributes* attributes)
{
    return settings && settings->restore(attributes) == kResultOk;
}

// The codec's view is usable only if it is a UView. Any other view is released and counts as no
// editor, like a codec without a view factory.
UView* AudioPlugCodecSettings::createEditor()
{
    IPlugViewFactory* factory = queryPlugOf<IPlugViewFactory>(settings);
    if (!factory) return nullptr;
    FUnknown* view = nullptr;
    factory->createView("Settings", 0, &view);
    factory->release();
    if (!view) return nullptr;
    if (CmObject* object = CmObject::castFromUnknown(view, "UView")) return static_cast<UView*>(object);
    view->release();
    return nullptr;
}
