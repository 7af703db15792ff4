/*
 * Keeps what is known of one audio file as keyed attributes plus a set of flags, and leaves the
 * header itself to a handler chosen from a registry by file type or detector. The format getters
 * go through ensureInfo, which has the handler parse the header once and marks the file unusable
 * when that fails. Edits land in the attributes and raise kChanged, which flushInfo clears after
 * the header is written. A handler can be dropped by a failed parse or a restore, so methods test
 * it before use. The restoring methods fall back on archived values after a failed parse.
 */
#include "audio/files/audiofile.h"

#include "audio/files/audiofileaccessstream.h"
#include "audio/files/audiofilehandler.h"
#include "audio/files/audioformat.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "base/streams/fstream.h"
#include "base/strings/vstring.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace Veltraxon;
using namespace AudioCoding;
using WzMedia::PAttributes;

QUIVRA_DEFINE_IID(WzMedia::IMedium, "8A41C7E25D0B4F3E96B1A0C3D4E5F672");
QUIVRA_DEFINE_IID(Veltraxon::IAudioFileCreator, "C5E81B9A04F2473D8E6A1B2C3D4F5061");
QUIVRA_DEFINE_IID(Veltraxon::IAudioFileReader, "1B9F2E7C6A384D51B0C9D8E7F6A5B443");

CM_IMPLEMENT_CLASS(AudioFile, AudioStream, 0);

namespace
{

// Filled by start-up steps before any audio file is made, then only read;
// entries are never removed.
struct HandlerRegistry
{
    CmArray list{0, 10};
    HandlerRegistry() { list.ownership = 1; }
};

// The registry is a function-local static, so it is built on first use and start-up code in other
// source files can register handlers whatever the order of static initialisation.
CmArray& handlerRegistry()
{
    static HandlerRegistry registry;
    return registry.list;
}

// The cast holds because registerHandler is the one place that adds to this list. The index is not
// checked here; callers stay below getRegisteredHandlerCount.
AMetaHandler* registryEntry(int32 index)
{
    return static_cast<AMetaHandler*>(handlerRegistry().at(index));
}

// The constant exists for its initialiser: running it hands FHostClasses a registrar, whose inner
// lambdas make a fresh AudioFile for each request.
const bool gAudioFileRegistered = []
{
    FHostClasses::addRegistrar(
        []()
        {
            // The cast to one named interface picks the route to FUnknown, which AudioFile reaches
            // through several bases.
            FHostClasses::registerClass(IAudioFileReader::iid,
                                        []() -> FUnknown*
                                        { return static_cast<IAudioFileReader*>(new AudioFile); });
            FHostClasses::registerClass(
                IAudioFileCreator::iid,
                []() -> FUnknown* { return static_cast<IAudioFileCreator*>(new AudioFile(nullptr, true)); });
        });
    return true;
}();

// A value for `PAttributes::setAttribute` that hands over a reference of its
// own to the object.
Variant objectValue(CmObject* object)
{
    object->retain();
    return Variant(static_cast<FUnknown*>(object));
}

// NaN does not equal itself, so a plain comparison would count storing NaN over NaN as a change on
// every call.
bool sameFloat(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The interface of an object behind an attribute value, with a reference.
template <class I>
I* queryOf(FUnknown* object)
{
    void* answer = nullptr;
    // A null object and a refused query both end in nullptr; a non-null answer is the caller's to
    // release.
    if (!object || object->queryInterface(I::iid, &answer) != kResultOk) return nullptr;
    return static_cast<I*>(answer);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

AudioFile::AudioFile(FPath* newPath, bool newFile)
{
    if (newPath)
    {
        newPath->retain();
        path = newPath;
    }
    // Needs path to be set already, since it stores FilePath from it, and runs before
    // selectHandler so that the handler is made on a file whose defaults are in place.
    resetInfo(false);
    if (path) selectHandler();
    // Marks the header as already read, so ensureInfo keeps the defaults instead of parsing a file
    // that may not exist yet.
    if (newFile) fileFlags |= kInfoRead;
}

// The path is cloned rather than shared. The handler is not taken over, because it was created for
// the other object; selectHandler makes one for this copy.
AudioFile::AudioFile(const AudioFile& other)
    : AudioStream(other), IMedium(), IAudioFileCreator(), IAudioFileReader(), fileFlags(other.fileFlags),
      attributes(other.attributes), regionLimit(other.regionLimit), regions(other.regions)
{
    if (other.path)
    {
        path = static_cast<FPath*>(other.path->clone());
        // Replaces whatever the attribute copy brought along under FilePath, so that the attribute
        // and the member name the same path object.
        attributes.setAttribute("FilePath", objectValue(path), kPathKey);
    }
    selectHandler();
}

AudioFile::~AudioFile()
{
    // The handler goes first, while the path and the attributes of the object it was made for
    // still exist and before the file is removed.
    destroyHandler();
    // kKept, set when the file is stored in or restored from an archive or an attribute list,
    // holds a temporary file back from deletion, and so does kUnusable.
    if ((fileFlags & kTemporary) && !(fileFlags & (kKept | kUnusable)) && path)
        if (FNFileSystem* files = FNFileSystem::instance()) files->removeFile(path);
    if (path) path->releaseRef();
    path = nullptr;
    releaseBlockBuffers(this);
}

// Every interface base has its own address inside the object, so the pointer must be cast to
// exactly the interface asked for. Other ids go on to AudioStream.
tresult AudioFile::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, WzMedia::IMedium::iid))
    {
        addRef();
        *obj = static_cast<WzMedia::IMedium*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, IAudioFileCreator::iid))
    {
        addRef();
        *obj = static_cast<IAudioFileCreator*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, IAudioFileReader::iid))
    {
        addRef();
        *obj = static_cast<IAudioFileReader*>(this);
        return kResultOk;
    }
    return AudioStream::queryInterface(iid, obj);
}

// ---------------------------------------------------------------------------
// The handler registry

bool AudioFile::registerHandler(FFileType* type, AMetaHandler::CreateFunction create,
                                AMetaHandler::DetectFunction detect, int32 flags)
{
    auto* entry = new AMetaHandler(flags, type, create, detect);
    CmArray& registry = handlerRegistry();
    // Order is priority: selectHandler takes the first entry that works, so kFront puts a handler
    // ahead of those registered before it.
    const bool added = (flags & AMetaHandler::kFront) ? registry.insertAt(0, entry) : registry.add(entry);
    // An entry the registry took stays with it for good; a refused one would leak without this
    // release.
    if (!added) entry->releaseRef();
    return true;
}

// Without detectors the answer rests on the file type alone. selectHandler does ask the detectors,
// so it can still find a handler for a path that was turned down here.
bool AudioFile::canHandle(FPath* candidate, bool useDetectors)
{
    if (!candidate) return false;
    FFileType& type = candidate->getFileType();
    for (int32 i = 0; i < getRegisteredHandlerCount(); ++i)
    {
        AMetaHandler* entry = registryEntry(i);
        if (entry->getFileType() && entry->getFileType()->matches(type)) return true;
        if (useDetectors && entry->getDetectFunction() && entry->getDetectFunction()(candidate)) return true;
    }
    return false;
}

// Both masks are switched off by 0. One shared bit is enough for either: include 3 lets flags 1, 2
// and 3 pass, and exclude 2 then drops 2 and 3. Entries without a file type add nothing.
bool AudioFile::addFileTypes(CmContainer& list, int32 include, int32 exclude)
{
    for (int32 i = 0; i < getRegisteredHandlerCount(); ++i)
    {
        AMetaHandler* entry = registryEntry(i);
        const int32 flags = entry->getHandlerFlags();
        if (include != 0 && !(flags & include)) continue;
        if (exclude != 0 && (flags & exclude)) continue;
        if (entry->getFileType()) list.add(entry->getFileType());
    }
    // Also true when no entry passed but the caller's list already held something.
    return !list.isEmpty();
}

int32 AudioFile::getRegisteredHandlerCount()
{
    return handlerRegistry().count();
}

bool AudioFile::getRegisteredFileType(int32 index, FFileType& out)
{
    FFileType* type = getHandlerFileTypeAt(index);
    if (!type) return false;
    out = *type;
    return true;
}

// Gives nullptr for an index out of range and for an entry registered with a detector but no file
// type.
FFileType* AudioFile::getHandlerFileTypeAt(int32 index)
{
    if (index < 0 || index >= getRegisteredHandlerCount()) return nullptr;
    return registryEntry(index)->getFileType();
}

// Walks the registry in order and keeps the first handler that accepts the path and can be
// created; a create function that returns nullptr passes the turn to the next entry. The previous
// handler is dropped up front, so after a false result the file has none.
bool AudioFile::selectHandler()
{
    destroyHandler();
    if (!path) return false;
    FFileType& type = path->getFileType();
    for (int32 i = 0; i < getRegisteredHandlerCount(); ++i)
    {
        AMetaHandler* entry = registryEntry(i);
        const bool accepted = (entry->getFileType() && entry->getFileType()->matches(type)) ||
                              (entry->getDetectFunction() && entry->getDetectFunction()(path));
        if (!accepted || !entry->getCreateFunction()) continue;
        AudioFileHandler* made = entry->getCreateFunction()(this);
        if (!made) continue;
        handler = made;
        // A path without a type of its own, found by its detector, takes on the entry's type, so
        // later matches can go by type.
        if (type.getName().isEmpty() && entry->getFileType()) path->setFileType(*entry->getFileType());
        // Write protection follows the chosen handler and replaces any earlier setting.
        // createAccessStream depends on this being up to date.
        setWriteProtected(!(entry->getHandlerFlags() & AMetaHandler::kWritable));
        return true;
    }
    return false;
}

void AudioFile::destroyHandler()
{
    if (!handler) return;
    // The member is cleared before the release, so code that runs during the handler's teardown
    // finds no handler instead of one half destroyed.
    AudioFileHandler* old = handler;
    handler = nullptr;
    old->releaseRef();
}

// ---------------------------------------------------------------------------
// Typed attribute access

int64 AudioFile::rawInt(const char* key, int64 fallback)
{
    // Relies on getIntInfo leaving the value alone when it fails, so the fallback survives a
    // missing key as well as a value of another kind. The header is not read here; callers that
    // need it call ensureInfo first.
    int64 value = fallback;
    getIntInfo(key, value);
    return value;
}

// Caches a lookup: the slot keeps the entry together with the layout stamp it was found under, and
// the search runs again only when the stamp has moved on. A missing key is remembered as nullptr
// in the same way. The key is not compared, so a slot must be used for one key only.
WzMedia::PStringIDMediaAttribute* AudioFile::slotEntry(const char* key, AudioInfoSlot& slot)
{
    const uint64 layout = attributes.getLayoutStamp();
    if (slot.layout != layout)
    {
        slot.entry = attributes.findEntry(key);
        slot.layout = layout;
    }
    return slot.entry;
}

bool AudioFile::getIntInfo(const char* key, int64& value, AudioInfoSlot& slot)
{
    // As getAttribute and the kind test of getIntInfo answer.
    WzMedia::PStringIDMediaAttribute* entry = slotEntry(key, slot);
    if (!entry || entry->isUnset() || entry->getKind() != FAttributeValue::kInteger) return false;
    value = entry->getInt();
    return true;
}

void AudioFile::readFormat(AudioStreamFormat& format, FormatSlots& slots)
{
    // What the getters answer, each of which makes sure of the header first.
    ensureInfo();
    // A missing key or one of another kind gives 0, while the rate below falls back on 44100. The
    // separate getters have the same fallbacks, so both ways of asking agree.
    const auto integer = [this](const char* key, AudioInfoSlot& slot)
    {
        int64 value = 0;
        getIntInfo(key, value, slot);
        return static_cast<int32>(value);
    };
    double rate = 44100.0;
    if (WzMedia::PStringIDMediaAttribute* entry = slotEntry("AudioSampleRate", slots.sampleRate);
        entry && !entry->isUnset() && entry->getKind() == FAttributeValue::kFloat)
        rate = entry->getFloat();
    format.sampleRate = static_cast<float>(rate);
    format.sampleSize = integer("AudioSampleSize", slots.sampleSize);
    format.frameSize = integer("AudioFrameSize", slots.frameSize);
    format.sampleFormat = integer("AudioSampleFormat", slots.sampleFormat);
    format.frameFormat = integer("AudioFrameFormat", slots.frameFormat);
    format.channels = integer("AudioChannels", slots.channels);
    format.byteOrder = integer("AudioByteOrder", slots.byteOrder);
}

// Values stored while kLoading is set come from the file itself. Counting them as edits would make
// flushInfo write back a header that had only been read.
void AudioFile::markChanged()
{
    if (!(fileFlags & kLoading)) fileFlags |= kChanged;
}

bool AudioFile::hasInfo(const char* key)
{
    Variant value;
    return attributes.getAttribute(key, value) == kResultOk;
}

bool AudioFile::getIntInfo(const char* key, int64& value)
{
    Variant found;
    // Kinds are matched strictly: a number stored as a float is not converted, and the caller's
    // variable keeps what it held. getFloatInfo follows the same rule the other way round.
    if (attributes.getAttribute(key, found) != kResultOk || found.getKind() != Variant::kInteger)
        return false;
    value = found.intValue;
    return true;
}

bool AudioFile::getFloatInfo(const char* key, double& value)
{
    Variant found;
    if (attributes.getAttribute(key, found) != kResultOk || found.getKind() != Variant::kFloat) return false;
    value = found.floatValue;
    return true;
}

bool AudioFile::getStringInfo(const char* key, String& value)
{
    Variant found;
    if (attributes.getAttribute(key, found) != kResultOk) return false;
    // Text of either width is accepted and copied out; a text value with a null pointer counts as
    // missing.
    if (found.getKind() == Variant::kString8 && found.string8)
        value.assign(found.string8);
    else if (found.getKind() == Variant::kString16 && found.string16)
        value.assign(found.string16);
    else
        return false;
    return true;
}

// The pointer comes from the entry, not from a copy made here, so it should not be held across a
// change to that attribute. The result does not tell in which width the text was stored.
const char* AudioFile::getNarrowStringInfo(const char* key)
{
    WzMedia::PStringIDMediaAttribute* entry = attributes.findEntry(key);
    if (!entry || entry->isUnset() || entry->getKind() != FAttributeValue::kText) return nullptr;
    return entry->getString8();
}

const char16* AudioFile::getWideStringInfo(const char* key)
{
    WzMedia::PStringIDMediaAttribute* entry = attributes.findEntry(key);
    if (!entry || entry->isUnset() || entry->getKind() != FAttributeValue::kText) return nullptr;
    return entry->getString();
}

// The answer is borrowed: callers in this class compare, clone or pass it on, and do not release
// it.
CmObject* AudioFile::getObjectInfo(const char* key)
{
    Variant found;
    if (attributes.getAttribute(key, found) != kResultOk || found.getKind() != Variant::kObject)
        return nullptr;
    return CmObject::castFromUnknown(found.object, "CmObject");
}

// True means that something was stored. An equal integer already under the key leaves everything
// as it is, including the old flags; a value of another kind is replaced even if it stands for the
// same number.
bool AudioFile::setIntInfo(const char* key, int64 value, uint32 flags)
{
    Variant found;
    if (attributes.getAttribute(key, found) == kResultOk && found.getKind() == Variant::kInteger &&
        found.intValue == value)
        return false;
    attributes.setAttribute(key, Variant(value), flags);
    markChanged();
    return true;
}

bool AudioFile::setFloatInfo(const char* key, double value, uint32 flags)
{
    Variant found;
    if (attributes.getAttribute(key, found) == kResultOk && found.getKind() == Variant::kFloat &&
        sameFloat(found.floatValue, value))
        return false;
    attributes.setAttribute(key, Variant(value), flags);
    markChanged();
    return true;
}

bool AudioFile::setNarrowStringInfo(const char* key, const char* value, uint32 flags)
{
    const char* old = getNarrowStringInfo(key);
    WzMedia::PStringIDMediaAttribute* entry = attributes.findEntry(key);
    // Width is part of the value here: wide text with the same wording is still replaced by
    // narrow. A null value skips the comparison, which strcmp could not take, and goes on to
    // setAttribute.
    if (old && value && entry && !entry->isWideText() && std::strcmp(old, value) == 0) return false;
    attributes.setAttribute(key, Variant(value), flags);
    markChanged();
    return true;
}

bool AudioFile::setWideStringInfo(const char* key, const char16* value, uint32 flags)
{
    // The entry is examined directly because the text pointer alone would not show whether it was
    // stored wide.
    WzMedia::PStringIDMediaAttribute* entry = attributes.findEntry(key);
    if (entry && !entry->isUnset() && entry->getKind() == FAttributeValue::kText && entry->isWideText() &&
        value)
        if (const char16* old = entry->getString(); old && ConstString(old) == value) return false;
    attributes.setAttribute(key, Variant(value), flags);
    markChanged();
    return true;
}

// A null object means removal, and that returns true even if the key was absent, though only a
// real removal marks the file as changed. Objects are compared by identity, so storing the same
// one again is no change even if its content has been altered since.
bool AudioFile::setObjectInfo(const char* key, CmObject* object, uint32 flags)
{
    CmObject* old = getObjectInfo(key);
    if (!object)
    {
        if (!hasInfo(key)) return true;
        attributes.removeAttribute(key);
        markChanged();
        return true;
    }
    if (old == object) return false;
    attributes.setAttribute(key, objectValue(object), flags);
    markChanged();
    return true;
}

// The file is marked as changed whether or not the key was there; the result tells the two cases
// apart.
bool AudioFile::removeInfo(const char* key)
{
    const bool removed = attributes.removeAttribute(key) == kResultOk;
    markChanged();
    return removed;
}

// Does not have the header read first, so the answer is 0 until a parse or a setter has stored the
// value.
double AudioFile::getOriginTime()
{
    double seconds = 0.0;
    getFloatInfo("AudioOriginTime", seconds);
    return seconds;
}

void AudioFile::setOriginTime(double seconds)
{
    setFloatInfo("AudioOriginTime", seconds, 0);
}

void AudioFile::setMUID(const char* id)
{
    setNarrowStringInfo("AudioMUID", id, kInfoKey);
}

void AudioFile::setBitRate(float bitsPerSecond)
{
    setFloatInfo("AudioBitRate", bitsPerSecond, kInfoKey);
}

void AudioFile::setFrameCount(int64 frames)
{
    setIntInfo("MediaFrameCount", frames, kInfoKey);
}

void AudioFile::setFrameCount(int64 frames, AudioInfoSlot& slot)
{
    // A live entry takes the value in place, as setAttribute stores it; a
    // missing or unset one goes the whole way.
    WzMedia::PStringIDMediaAttribute* entry = slotEntry("MediaFrameCount", slot);
    if (!entry || entry->isUnset())
    {
        setFrameCount(frames);
        return;
    }
    // An equal count raises no mark, so repeated updates with the same length cost nothing. An
    // entry of another kind is turned into an integer by the next step.
    if (entry->getKind() == FAttributeValue::kInteger && entry->getInt() == frames) return;
    entry->setInt(frames);
    markChanged();
}

// ---------------------------------------------------------------------------
// Resetting and the frame size

void AudioFile::writeDefaults()
{
    // The defaults must agree with one another: one channel of 16 bits makes 2 bytes per frame,
    // just what updateFrameSize computes. They go straight into the attributes, because the
    // setters would mark the file as changed.
    attributes.setAttribute("AudioSampleRate", Variant(44100.0), kInfoKey);
    attributes.setAttribute("AudioChannels", Variant(int64(1)), kInfoKey);
    attributes.setAttribute("AudioSampleFormat", Variant(int64(kSigned)), kFormatKey);
    attributes.setAttribute("AudioSampleSize", Variant(int64(16)), kInfoKey);
    attributes.setAttribute("AudioFrameSize", Variant(int64(2)), kFormatKey);
    attributes.setAttribute("AudioFrameFormat", Variant(int64(kInterleaved)), kFormatKey);
    attributes.setAttribute("AudioByteOrder", Variant(int64(kLittleEndian)), kFormatKey);
    attributes.setAttribute("MediaFrameCount", Variant(int64(0)), kInfoKey);
}

// With keepNothingElse the attributes end up holding just MediaType and FilePath, while the
// regions and their limit stay. Without it the format defaults are written and the regions emptied
// as well.
void AudioFile::resetInfo(bool keepNothingElse)
{
    attributes.clear();
    attributes.setAttribute("MediaType", Variant("Audio"), kInfoKey);
    if (path) attributes.setAttribute("FilePath", objectValue(path), kPathKey);
    if (keepNothingElse) return;
    writeDefaults();
    regionLimit = 0;
    regions.removeAll();
    fileFlags &= static_cast<uint16>(~kNeedsCodec);
}

void AudioFile::resetInfoChanged()
{
    resetInfo(true);
    // resetInfo writes to the attributes directly and leaves kChanged alone, so the mark has to be
    // raised here.
    markChanged();
}

// Bits are rounded up to whole bytes: 24 bits give 31 / 8 = 3, which makes 6 bytes per stereo
// frame, and 12 bits give 19 / 8 = 2. A missing sample size or channel count counts as 0 and makes
// the frame size 0.
void AudioFile::updateFrameSize()
{
    // Derived from the sample size and channels, so storing it is no change
    // of the file's own.
    const int64 bytes = (rawInt("AudioSampleSize", 0) + 7) / 8;
    const int64 frameSize = bytes * rawInt("AudioChannels", 0);
    int64 stored = 0;
    // Writing only on a difference keeps calls on a file already read from touching the
    // attributes.
    if (getIntInfo("AudioFrameSize", stored) && stored == frameSize) return;
    attributes.setAttribute("AudioFrameSize", Variant(frameSize), kFormatKey);
}

// One parse is enough: kInfoRead stops later ones, kLoading stops a getter from starting another
// while one is under way, and kChanged keeps edits from being overwritten by the values on disk.
// The result does not report how the parse went; callers look at kUnusable for that.
bool AudioFile::ensureInfo()
{
    if (!handler || (fileFlags & kUnusable)) return false;
    if (fileFlags & (kLoading | kInfoRead | kChanged)) return true;
    if (handler->readInfo())
    {
        fileFlags |= kInfoRead;
        // The frame size is worked out again from the sample size and channels just read, whatever
        // the header said about it.
        updateFrameSize();
    }
    else
    {
        // Nothing of a failed parse is taken for the file's length.
        attributes.setAttribute("MediaFrameCount", Variant(int64(0)), kInfoKey);
        fileFlags |= kUnusable;
        // Without a handler and with kUnusable set, later calls give up at once instead of parsing
        // again, until isValid, for one, clears the flag and selects a handler anew.
        destroyHandler();
    }
    return true;
}

bool AudioFile::isNativeFormat()
{
    ensureInfo();
    return !(fileFlags & kNeedsCodec);
}

// ---------------------------------------------------------------------------
// AudioStream

bool AudioFile::isValid()
{
    // A read error is final here, while kUnusable gets another chance further down: the flag is
    // cleared, a handler selected and the header parsed again.
    if (fileFlags & kReadError) return false;
    if (path && path->isA("FNPath"))
    {
        std::string native;
        if (path->getName().isEmpty() || !static_cast<FNPath*>(path)->toNative(native)) return false;
        FNFileSystem* files = FNFileSystem::instance();
        // An unusable file is tried again only if it is on disk now, so one that was absent before
        // and has turned up since can recover.
        if ((fileFlags & kUnusable) && !(files && files->exists(path))) return false;
    }
    // Written only when set: a file whose information is read is asked from
    // several threads at once (a preview's renderer, the waveform's worker),
    // and a question must then change nothing.
    if (fileFlags & kUnusable) fileFlags &= static_cast<uint16>(~kUnusable);
    if (!handler && !selectHandler()) return false;
    ensureInfo();
    int64 frameSize = 0, sampleSize = 0;
    // updateFrameSize leaves 0 when the channels or the sample size are missing, and a file with
    // empty frames is not valid. Samples of fewer than 8 bits are turned down too.
    return !(fileFlags & kReadError) && getIntInfo("AudioFrameSize", frameSize) && frameSize > 0 &&
           getIntInfo("AudioSampleSize", sampleSize) && sampleSize >= 8;
}

bool AudioFile::setPath(FPath* newPath)
{
    // An equal path changes nothing, so the handler and edits not yet written survive.
    if (newPath == path || (newPath && path && newPath->isEqual(path))) return true;
    setStoredPath(newPath);
    selectHandler();
    // The flags told of the previous file. With them gone the next ensureInfo parses the new
    // header; until then the old values are still in the attributes.
    fileFlags &= static_cast<uint16>(~(kInfoRead | kChanged | kReadError));
    return true;
}

void AudioFile::setStoredPath(FPath* newPath)
{
    // The new path is retained before the old one is released, so passing in the very object
    // already held does not destroy it.
    if (newPath) newPath->retain();
    if (path) path->releaseRef();
    path = newPath;
    if (path)
        attributes.setAttribute("FilePath", objectValue(path), kPathKey);
    else
        attributes.removeAttribute("FilePath");
}

AudioAccessStream* AudioFile::createAccessStream(int32 mode)
{
    if (!handler && !selectHandler()) return nullptr;
    // Tested after selectHandler, because choosing a handler is what sets the protection.
    if (isWriteProtected()) return nullptr;
    // From here on the attributes describe the file about to be written. Without this flag the
    // next getter could parse the header on disk over them.
    fileFlags |= kInfoRead;
    // Brings the frame size in line before the handler is asked for its stream, since the sample
    // size or channels may have been set separately.
    updateFrameSize();
    fileFlags &= static_cast<uint16>(~(kChanged | kUnusable));
    return handler->createAccessStream(mode);
}

AudioAccessStream* AudioFile::openAccessStream(int32 mode)
{
    // Unlike createAccessStream, this does not look for a handler: a file whose handler was
    // dropped stays closed until another method selects one.
    if (!handler) return nullptr;
    if ((mode & kWrite) && isWriteProtected()) return nullptr;
    // As in `isValid`: a file in use by several readers is not written.
    if (fileFlags & kUnusable) fileFlags &= static_cast<uint16>(~kUnusable);
    if (!(fileFlags & kInfoRead))
    {
        ensureInfo();
        // A failed parse destroys the handler inside ensureInfo, so the test above no longer holds
        // and has to be repeated.
        if (!handler) return nullptr;
    }
    AudioAccessStream* access = handler->openAccessStream(mode);
    if (!access)
    {
        // The handler is kept, so a later call can clear the mark and try to open the file again.
        fileFlags |= kUnusable;
        return nullptr;
    }
    // The changed mark stays: edits not yet written must not be forgotten.
    updateFrameSize();
    return access;
}

bool AudioFile::deleteFiles()
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || !path) return false;
    if (files->removeFile(path))
    {
        // The file is gone, so the destructor must not delete something else that has since taken
        // the same path.
        fileFlags &= static_cast<uint16>(~kTemporary);
        return true;
    }
    // What counts is that no file is left: a removal that failed because there was nothing to
    // remove is a success too.
    return !files->exists(path);
}

// The getters from here to getSampleSize share one pattern: have the header read, then answer with
// the stored attribute, or with 0 (44100 for the rate) if it is missing. They return a value for
// an unusable file as well, so its state has to be asked for separately.
int32 AudioFile::getFrameFormat()
{
    ensureInfo();
    return static_cast<int32>(rawInt("AudioFrameFormat", 0));
}

int32 AudioFile::getFrameSize()
{
    ensureInfo();
    return static_cast<int32>(rawInt("AudioFrameSize", 0));
}

int32 AudioFile::getByteOrder()
{
    ensureInfo();
    return static_cast<int32>(rawInt("AudioByteOrder", 0));
}

int32 AudioFile::getChannels()
{
    ensureInfo();
    return static_cast<int32>(rawInt("AudioChannels", 0));
}

float AudioFile::getSampleRate()
{
    ensureInfo();
    double rate = 44100.0;
    getFloatInfo("AudioSampleRate", rate);
    return static_cast<float>(rate);
}

int64 AudioFile::getFrameCount()
{
    ensureInfo();
    return rawInt("MediaFrameCount", 0);
}

int32 AudioFile::getSampleFormat()
{
    ensureInfo();
    return static_cast<int32>(rawInt("AudioSampleFormat", 0));
}

int32 AudioFile::getSampleSize()
{
    ensureInfo();
    return static_cast<int32>(rawInt("AudioSampleSize", 0));
}

float AudioFile::getBitRate()
{
    ensureInfo();
    // A stored bit rate goes before the base class's answer. If the key holds something other than
    // a float, the result is 0 and the base class is not asked.
    if (hasInfo("AudioBitRate"))
    {
        double rate = 0.0;
        getFloatInfo("AudioBitRate", rate);
        return static_cast<float>(rate);
    }
    return AudioStream::getBitRate();
}

// ---------------------------------------------------------------------------
// Format setters

bool AudioFile::setSampleRate(float rate)
{
    double stored = 0.0;
    const bool known = getFloatInfo("AudioSampleRate", stored);
    const auto old = static_cast<float>(stored);
    // The comparison is made in float, the precision callers pass in. NaN on either side counts as
    // a change, and while loading neither the mark nor the handler is touched.
    if ((!known || old != rate || std::isnan(old) || std::isnan(rate)) && !(fileFlags & kLoading))
    {
        fileFlags |= kChanged;
        // Told before the new rate is stored, so the handler can still find the old one in the
        // attributes. If no rate was known, it gets 0 as the old one.
        if (handler) handler->sampleRateChanged(old, rate);
    }
    attributes.setAttribute("AudioSampleRate", Variant(static_cast<double>(rate)), kInfoKey);
    return true;
}

bool AudioFile::setSampleFormat(int32 format)
{
    setIntInfo("AudioSampleFormat", format, kFormatKey);
    return true;
}

bool AudioFile::setSampleSize(int32 bits)
{
    setIntInfo("AudioSampleSize", bits, kInfoKey);
    // The frame size depends on the sample size: a stereo file going from 16 to 24 bits moves from
    // 4 to 6 bytes per frame.
    updateFrameSize();
    return true;
}

bool AudioFile::setChannels(int32 channels)
{
    int64 stored = 0;
    const bool known = getIntInfo("AudioChannels", stored);
    // Counts below 1 are ignored, and an unchanged count keeps the channel list.
    if (channels >= 1 && (!known || stored != channels))
    {
        setIntInfo("AudioChannels", channels, kInfoKey);
        // The list named the speakers of the old count. With it gone, getSpeakerArrangement falls
        // back on the base class.
        attributes.removeAttribute("AudioChannelList");
    }
    updateFrameSize();
    return true;
}

void AudioFile::setFormat(const AudioFormat& format)
{
    // Set directly, so kLoading does not hold the mark back as it would in markChanged. A zero in
    // one of the format's fields means that the stored value stays.
    fileFlags |= kChanged;
    if (format.getRate() != 0.0f) setSampleRate(format.getRate());
    if (const int32 size = format.getSampleSize(); size != 0)
    {
        // The sample format follows from the size alone: 32 bits are taken as float, other sizes
        // above 8 as signed and sizes up to 8 as unsigned.
        setSampleFormat(size == 32 ? kFloat : (size > 8 ? kSigned : kUnsigned));
        setIntInfo("AudioSampleSize", size, kInfoKey);
        setIntInfo("AudioFrameSize", size * format.getChannels() / 8, kFormatKey);
    }
    // Comes last because it has the frame size computed again from the final sample size and
    // channels, rounding up to whole bytes where the line above does not.
    if (format.getChannels() != 0) setChannels(format.getChannels());
}

// ---------------------------------------------------------------------------
// The media item

WzMedia::IAttributes* AudioFile::getInfo()
{
    // Remembered before ensureInfo, which may set the flag itself, so that MediaType is stored
    // again on calls that could have run a parse and not on later ones.
    const bool wasRead = (fileFlags & kInfoRead) != 0;
    ensureInfo();
    if (!wasRead) attributes.setAttribute("MediaType", Variant("Audio"), kInfoKey);
    // Hands out the file's own set rather than a copy. Values written through it do not pass
    // markChanged.
    return &attributes;
}

bool AudioFile::saveInfo()
{
    if (!handler) return false;
    // Both chunks are switched on before every save, whatever was chosen earlier.
    setChunkEnabled("BWF", true);
    setChunkEnabled("IXML", true);
    // FilePath can be replaced through the set that getInfo hands out. If it names another path,
    // the file moves there before the header is written.
    CmObject* stored = getObjectInfo("FilePath");
    if (stored && stored->isA("FPath") && path && !stored->isEqual(path))
    {
        // The path itself, not a new handler choice.
        auto* copy = static_cast<FPath*>(stored->clone());
        path->releaseRef();
        path = copy;
    }
    return handler->writeInfo();
}

bool AudioFile::setChunkEnabled(const char* id, bool on)
{
    const char* key = nullptr;
    if (id && std::strcmp(id, "BWF") == 0) key = "ChunkBroadast";
    if (id && std::strcmp(id, "IXML") == 0) key = "ChunkIXML";
    // A null or unknown id stores nothing.
    if (!key) return false;
    setIntInfo(key, on ? 1 : 0, kFormatKey);
    return true;
}

bool AudioFile::canWrite()
{
    if (!handler && !selectHandler()) return false;
    return handler->canWrite();
}

bool AudioFile::isAvailable()
{
    FNFileSystem* files = FNFileSystem::instance();
    return path && files && files->exists(path);
}

// Touches the flags and not the values. AudioSampleSize, for one, is stored with kInfoKey
// elsewhere and becomes a format key here.
void AudioFile::markFormatKeys()
{
    for (const char* key :
         {"AudioByteOrder", "AudioFrameFormat", "AudioFrameSize", "AudioSampleFormat", "AudioSampleSize"})
        attributes.setAttributeFlags(key, kFormatKey);
}

bool AudioFile::setPathFrom(FUnknown* object)
{
    auto* newPath = static_cast<FPath*>(CmObject::castFromUnknown(object, "FPath"));
    if (!newPath) return false;
    // setPath retains the path itself, so the caller's reference stays the caller's.
    setPath(newPath);
    return true;
}

IAudioStreamAccessor* AudioFile::createWriter()
{
    // The accessor is made even when createAccessStream returns nullptr, as it does for a
    // write-protected file, so a non-null writer is no proof of an open stream.
    auto* accessor = new AudioAccessor(createAccessStream(kRead | kWrite | kPassOn | kWriteInPlace), 1, true);
    return static_cast<IAudioStreamAccessor*>(accessor);
}

int32 AudioFile::getStatus()
{
    ensureInfo();
    // Must be tested before the handler: a failed parse also drops the handler, and the file would
    // otherwise be reported as one that no handler takes.
    if (fileFlags & kUnusable) return kStatusUnusable;
    if (!handler) return kStatusNoHandler;
    if (fileFlags & kReadError) return kStatusParseError;
    return handler->canSeek() ? kStatusOk : kStatusSequential;
}

bool AudioFile::flushInfo(bool force)
{
    if (!handler) return false;
    // Unless forced, nothing is written while a stream is writing the file or when no edit is
    // waiting; both cases return false, just as a failed write does.
    if (!force && (isWriting() || !(fileFlags & kChanged))) return false;
    // The mark stays when the header could not be written.
    if (!handler->writeInfo()) return false;
    fileFlags &= static_cast<uint16>(~kChanged);
    return true;
}

// ---------------------------------------------------------------------------
// Speakers

void AudioFile::setSpeakerArrangement(const ASpeakerArrangement& arrangement)
{
    // Stored without the setters, so kChanged is not raised here; updateSpeakerArrangement raises
    // it itself, and restoring code can call this without creating an edit.
    attributes.setAttribute("AudioChannels", Variant(int64(arrangement.getSpeakerCount())), kInfoKey);
    attributes.removeAttribute("AudioChannelList");
    // Host classes make the list and its sets; before start-up registered
    // them, the same classes are made here.
    FUnknown* made = FHostClasses::getInstance(IList::iid);
    auto* list = made ? static_cast<IList*>(made) : static_cast<IList*>(new UHostList);
    for (int32 i = 0; i < arrangement.getSpeakerCount(); ++i)
    {
        FUnknown* set = FHostClasses::getInstance(WzMedia::IAttributes::iid);
        auto* channel = set ? static_cast<WzMedia::IAttributes*>(set) : new PAttributes;
        // The list must hold a reference of its own, because the one from creation is given up at
        // the end of the loop body. The type can be set after adding, as the list has the same
        // object.
        list->add(channel);
        channel->setAttribute("ChannelType", Variant(int64(arrangement.getSpeaker(i)->getType())), 0);
        channel->release();
    }
    // No retain here, unlike in objectValue: the reference from creating the list is the one
    // handed over to the attributes.
    Variant value(static_cast<FUnknown*>(list));
    attributes.setAttribute("AudioChannelList", value, kInfoKey);
    // The count written above changes the frame size: six speakers at 16 bits make 12 bytes.
    updateFrameSize();
}

void AudioFile::updateSpeakerArrangement(const ASpeakerArrangement& arrangement)
{
    ASpeakerArrangement current;
    getSpeakerArrangement(current);
    // The comparison is with what getSpeakerArrangement reports. Without a stored list that is the
    // base class's arrangement, and an equal one then stores no list.
    if (!arrangement.differsFrom(current)) return;
    setSpeakerArrangement(arrangement);
    markChanged();
}

bool AudioFile::getSpeakerArrangement(ASpeakerArrangement& out)
{
    ensureInfo();
    out.removeAll();
    Variant value;
    IList* list = nullptr;
    if (attributes.getAttribute("AudioChannelList", value) == kResultOk &&
        value.getKind() == Variant::kObject)
        list = queryOf<IList>(value.object);
    // Reached when no list was stored or when setChannels removed it.
    if (!list) return AudioStream::getSpeakerArrangement(out);
    for (int32 i = 0; i < list->getCount(); ++i)
    {
        auto* channel = queryOf<WzMedia::IAttributes>(list->getAt(i));
        Variant type;
        const bool typed = channel && channel->getAttribute("ChannelType", type) == kResultOk &&
                           type.getKind() == Variant::kInteger;
        if (typed) out.addSpeaker(static_cast<int32>(type.intValue));
        if (channel) channel->release();
        // The first entry without an integer ChannelType ends the reading. Speakers found before
        // it are kept and the result is still true; the release above comes first, so that the
        // reference from queryOf is not lost.
        if (!typed) break;
    }
    list->release();
    return true;
}

// ---------------------------------------------------------------------------
// Regions

int32 AudioFile::mapRegionIndex(int32 index) const
{
    // With kSameLoops pair 1 is a copy of pair 0, made in addRegion, and is hidden from callers.
    // Index 0 stays 0, 1 becomes 2 and 2 becomes 3.
    return (fileFlags & kSameLoops) && index >= 1 ? index + 1 : index;
}

bool AudioFile::getRegion(int32 index, int64& start, int64& end)
{
    ensureInfo();
    const int32 pair = mapRegionIndex(index);
    if (regionLimit < 1 || index < 0 || pair >= getRegionCount()) return false;
    // Regions lie flat as start, end, start, end, so pair 2 sits in slots 4 and 5.
    start = *regions.at(pair * 2);
    end = *regions.at(pair * 2 + 1);
    return true;
}

bool AudioFile::addRegion(int64 start, int64 end)
{
    const int32 count = getRegionCount();
    // A limit of 0, as resetInfo leaves it, refuses every region.
    if (count >= regionLimit) return false;
    regions.add(start);
    regions.add(end);
    // Only the first region is doubled; this second pair is the one mapRegionIndex steps over.
    if ((fileFlags & kSameLoops) && count == 0)
    {
        regions.add(start);
        regions.add(end);
    }
    // Compared with the count from before, so that the file is marked only if the array really
    // grew.
    if (getRegionCount() != count) markChanged();
    return true;
}

bool AudioFile::setRegion(int32 index, int64 start, int64 end)
{
    const int32 pair = mapRegionIndex(index);
    if (index < 0 || pair >= getRegionCount()) return false;
    // Region 0 has its copy in slots 2 and 3, and both must be written together to stay the same.
    const bool copied = (fileFlags & kSameLoops) && index == 0 && getRegionCount() > 1;
    for (int32 slot = 0; slot < 2; ++slot)
    {
        const int64 value = slot == 0 ? start : end;
        // A bound that already fits is passed over, so setting the same region again marks
        // nothing.
        if (*regions.at(pair * 2 + slot) == value) continue;
        *regions.at(pair * 2 + slot) = value;
        if (copied) *regions.at(2 + slot) = value;
        markChanged();
    }
    return true;
}

bool AudioFile::removeRegionAt(int32 index)
{
    // The index counts stored pairs and does not go through mapRegionIndex. With bit 30 set,
    // doubling it below would overflow int32.
    if (index < 0 || index >= getRegionCount() || (index & (1 << 30))) return false;
    // The end goes first, so the start still has the slot number computed for it.
    regions.removeAt(index * 2 + 1);
    regions.removeAt(index * 2);
    return true;
}

bool AudioFile::removeRegion(int64 start, int64 end)
{
    for (int32 i = 0; i < getRegionCount(); ++i)
        if (*regions.at(i * 2) == start && *regions.at(i * 2 + 1) == end) return removeRegionAt(i);
    return false;
}

// ---------------------------------------------------------------------------
// Formats from elsewhere

void AudioFile::takeOverFormat(AudioStream* source, bool allInfo)
{
    fileFlags |= kChanged;
    if (!source) return;
    if (AudioFile* other = source->getAudioFile())
    {
        // A handler is wanted here because copyInfo, further down, decides what is carried over
        // when not all information is asked for.
        if (!handler) selectHandler();
        // A source without regions leaves this file's own regions and limit in place.
        if (other->getRegionCount() > 0)
        {
            regionLimit = other->regionLimit;
            regions = other->regions;
        }
        // Nothing of the old information survives. Without allInfo and without a handler nothing
        // is copied either, and only the medium type, the path and the speakers set at the end
        // remain.
        attributes.clear();
        if (allInfo)
            attributes = other->attributes;
        else if (handler)
            handler->copyInfo(&other->attributes);
        // The file stays itself: its own medium type and path, never the
        // source's, which a later saveInfo would otherwise take over.
        attributes.setAttribute("MediaType", Variant("Audio"), kInfoKey);
        if (path)
            attributes.setAttribute("FilePath", objectValue(path), kPathKey);
        else
            attributes.removeAttribute("FilePath");
    }
    else
    {
        // A source that is no file has just its stream format to give. The channel count is not
        // written here; it comes from the arrangement below.
        attributes.setAttribute("AudioSampleRate", Variant(static_cast<double>(source->getSampleRate())),
                                kInfoKey);
        attributes.setAttribute("AudioFrameFormat", Variant(int64(source->getFrameFormat())), kFormatKey);
        attributes.setAttribute("AudioSampleFormat", Variant(int64(source->getSampleFormat())), kFormatKey);
        attributes.setAttribute("AudioFrameSize", Variant(int64(source->getFrameSize())), kFormatKey);
        attributes.setAttribute("AudioSampleSize", Variant(int64(source->getSampleSize())), kInfoKey);
    }
    ASpeakerArrangement arrangement;
    // Last for both branches, because it replaces the channel count and works out the frame size
    // from the sample size stored above.
    if (source->getSpeakerArrangement(arrangement)) setSpeakerArrangement(arrangement);
}

void AudioFile::copyInfoFrom(FAttributes& list)
{
    // Raised up front, so the file counts as changed even if every value turns out equal to the
    // stored one.
    fileFlags |= kChanged;
    for (int32 i = 0; i < list.countEntries(); ++i)
    {
        FStringIDAttribute* entry = list.entryAt(i);
        if (!entry) continue;
        const char* key = entry->getKey().text8();
        switch (entry->getKind())
        {
        case FAttributeValue::kInteger:
            setIntInfo(key, entry->getInt(), 0);
            break;
        case FAttributeValue::kFloat:
            setFloatInfo(key, entry->getFloat(), 0);
            break;
        case FAttributeValue::kText:
            // The width is carried over, since the two setters treat narrow and wide text as
            // different values.
            if (entry->isWideText())
                setWideStringInfo(key, entry->getString(), 0);
            else
                setNarrowStringInfo(key, entry->getString8(), 0);
            break;
        case FAttributeValue::kObject:
            // Passing on a null object would make setObjectInfo remove the key, so such an entry
            // is skipped.
            if (CmObject* object = entry->getObject()) setObjectInfo(key, object, 0);
            break;
        default:
            break;
        }
    }
}

void AudioFile::copyInfoTo(FAttributes& list)
{
    // Copies what is known at the moment; the header is not read for it.
    for (int32 i = 0; i < attributes.countAttributes(); ++i)
    {
        WzMedia::PStringIDMediaAttribute* entry = attributes.entryAt(i);
        if (!entry || entry->isUnset()) continue;
        const char* key = entry->getKey().text8();
        switch (entry->getKind())
        {
        case FAttributeValue::kInteger:
            list.setInt(key, entry->getInt());
            break;
        case FAttributeValue::kFloat:
            list.setFloat(key, entry->getFloat());
            break;
        case FAttributeValue::kText:
            if (entry->isWideText())
                list.setWideString(key, entry->getString());
            else
                list.setString(key, entry->getString8());
            break;
        case FAttributeValue::kObject:
            list.setObject(key, entry->getObject(), 2);
            break;
        default:
            break;
        }
    }
}

bool AudioFile::finishInfo(WzMedia::IAttributes* list)
{
    if (!list) return false;
    Variant rate;
    // A rate of 0 would be divided by below. On this exit the list has not been altered.
    if (list->getAttribute("AudioSampleRate", rate) != kResultOk || rate.getKind() != Variant::kFloat ||
        rate.floatValue == 0.0)
        return false;
    const double perSecond = rate.floatValue;
    Variant origin;
    if (list->getAttribute("TempAttrOriginTimeSamples", origin) == kResultOk &&
        origin.getKind() == Variant::kInteger)
    {
        // Turns samples into seconds: 88200 samples at a rate of 44100 give 2.0. The temporary key
        // is then removed, so a second call does not convert again.
        const double seconds = static_cast<double>(origin.intValue) / perSecond;
        list->removeAttribute("TempAttrOriginTimeSamples");
        list->setAttribute("AudioOriginTime", Variant(seconds), kInfoKey);
    }
    Variant frames;
    // The duration follows the same way, 132300 frames at 44100 lasting 3.0 seconds, but the frame
    // count stays, so a repeated call gives the same result.
    if (list->getAttribute("MediaFrameCount", frames) == kResultOk && frames.getKind() == Variant::kInteger)
        list->setAttribute("MediaDuration", Variant(static_cast<double>(frames.intValue) / perSecond),
                           kInfoKey);
    return true;
}

// ---------------------------------------------------------------------------
// Persistence

bool AudioFile::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    double rate = 0.0;
    getFloatInfo("AudioSampleRate", rate);
    // The order and widths of these fields are the archive format: readBinary takes them back in
    // exactly this sequence, with the path last.
    stream->writeInt64(rawInt("MediaFrameCount", 0));
    stream->writeInt16u(static_cast<uint16>(rawInt("AudioSampleSize", 0)));
    stream->writeInt16u(static_cast<uint16>(rawInt("AudioFrameSize", 0)));
    stream->writeInt16u(static_cast<uint16>(getChannels()));
    stream->writeFloat(static_cast<float>(rate));
    archive.writeObject(path);
    // The archive now refers to the file, so the destructor must leave it on disk even if it is
    // temporary.
    fileFlags |= kKept;
    return archive.getError() == 0;
}

// Writes past the setters, so falling back on archived values does not count as an edit. The
// channel count is left to the callers, which derive it in different ways.
void AudioFile::restoreOffline(int64 frameCount, float rate, int32 sampleSize, int32 frameSize)
{
    attributes.setAttribute("MediaFrameCount", Variant(frameCount), kInfoKey);
    attributes.setAttribute("AudioSampleRate", Variant(static_cast<double>(rate)), kInfoKey);
    attributes.setAttribute("AudioSampleSize", Variant(int64(sampleSize)), kInfoKey);
    attributes.setAttribute("AudioFrameSize", Variant(int64(frameSize)), kFormatKey);
}

bool AudioFile::readBinary(FArchive& archive)
{
    destroyHandler();
    fileFlags = 0;
    int64 frameCount = 0;
    uint16 sampleSize = 0, frameSize = 0, channels = 1;
    // These starting values stand when the archive has no stream.
    float rate = 44100.0f;
    if (FStream* stream = archive.getStream())
    {
        stream->readInt64(frameCount);
        stream->readInt16u(sampleSize);
        stream->readInt16u(frameSize);
        stream->readInt16u(channels);
        stream->readFloat(rate);
    }
    if (CmObject* stored = archive.readObject("FPath"))
    {
        if (path) path->releaseRef();
        // The reference from readObject passes to the member without a retain, whereas
        // restoreAttributes has to retain the object its list goes on holding.
        path = static_cast<FPath*>(stored);
    }
    // A damaged path record is no path: the file is read without one.
    else if (archive.getError() == FArchive::kLoadFailed)
        archive.clearError();
    fileFlags |= kKept;
    selectHandler();
    // The header on disk goes before the archive; the archived numbers are used only after a
    // failed parse.
    ensureInfo();
    if (fileFlags & (kUnusable | kReadError))
    {
        // Offline: the file keeps its archived length and format, its channel
        // count included, so that its frame size stays consistent.
        restoreOffline(frameCount, rate, sampleSize, frameSize);
        if (channels >= 1) attributes.setAttribute("AudioChannels", Variant(int64(channels)), kInfoKey);
    }
    // The member may have been replaced above without its attribute, so FilePath is brought in
    // line, after the parse has had its turn.
    if (path) attributes.setAttribute("FilePath", objectValue(path), kPathKey);
    return true;
}

bool AudioFile::storeAttributes(FAttributes& list)
{
    if (path) list.setObject("FPath", path, 2);
    list.setInt("FrameCount", rawInt("MediaFrameCount", 0));
    list.setInt("Sample Size", static_cast<int16>(rawInt("AudioSampleSize", 0)));
    list.setInt("Frame Size", static_cast<int16>(rawInt("AudioFrameSize", 0)));
    // Speakers are stored only if the file has an explicit list; otherwise restoreAttributes
    // derives the channels from the sizes where it needs them.
    if (hasInfo("AudioChannelList"))
    {
        ASpeakerArrangement arrangement;
        getSpeakerArrangement(arrangement);
        list.storeObject("SpeakerArr", &arrangement);
    }
    double rate = 0.0;
    getFloatInfo("AudioSampleRate", rate);
    list.setFloat("Rate", rate);
    // Packs two values into one: sample format 1 and frame format 2 give 65536 + 2 = 65538, which
    // restoreAttributes splits again.
    list.setInt("Format", rawInt("AudioSampleFormat", 0) * 65536 + rawInt("AudioFrameFormat", 0));
    list.setInt("ByteOrder", static_cast<int16>(rawInt("AudioByteOrder", 0)));
    list.setInt("DataOffset", handler ? handler->getDataOffset() : 0);
    if (CmObject* archivePath = getObjectInfo("archivePath")) list.setObject("archivePath", archivePath, 2);
    fileFlags |= kKept;
    return true;
}

bool AudioFile::restoreAttributes(FAttributes& list)
{
    destroyHandler();
    fileFlags = 0;
    if (CmObject* stored = list.getXmlObject("FPath", "FPath"))
    {
        // Retained before the old path is released, which matters if the list hands back the very
        // object held here.
        stored->retain();
        if (path) path->releaseRef();
        path = static_cast<FPath*>(stored);
    }
    int64 frameCount = 0;
    // Used for keys the list lacks. The sizes and the rate match those of writeDefaults.
    int32 sampleSize = 16, frameSize = 2, byteOrder = 0, format = 0;
    double rate = 44100.0;
    list.getInt64("FrameCount", frameCount);
    list.getInt("Sample Size", sampleSize);
    list.getInt("Frame Size", frameSize);
    list.getFloat("Rate", rate);
    list.getInt("ByteOrder", byteOrder);
    list.getInt("Format", format);
    // The file's own speakers as stored, however many: the stereo rule of
    // restored arrangements would leave a wide file claiming two channels
    // beside its frame size.
    bool haveSpeakers = false;
    if (FAttributes* stored = list.getSubAttributes("SpeakerArr"))
    {
        ASpeakerArrangement arrangement;
        haveSpeakers = ASpeakerArrangement::readStoredTypes(*stored, arrangement);
        // Done before the parse, so a header that can be read may still replace it; after a failed
        // parse these speakers remain and supply the channel count.
        if (haveSpeakers) setSpeakerArrangement(arrangement);
    }
    const int32 frameFormat = format & 0xFFFF;
    // 65538 splits into 1 here and 2 above. The mask after the shift drops the sign bits that a
    // negative number would bring down.
    const int32 sampleFormat = (format >> 16) & 0xFFFF;
    selectHandler();
    ensureInfo();
    if (fileFlags & (kUnusable | kReadError))
    {
        restoreOffline(frameCount, static_cast<float>(rate), sampleSize, frameSize);
        attributes.setAttribute("AudioFrameFormat", Variant(int64(frameFormat)), kFormatKey);
        attributes.setAttribute("AudioSampleFormat", Variant(int64(sampleFormat)), kFormatKey);
        attributes.setAttribute("AudioByteOrder", Variant(int64(byteOrder)), kFormatKey);
        // Without stored speakers the channel count follows from the sizes.
        const int32 bytes = (sampleSize + 7) / 8;
        // 24 bits make 3 bytes, so a frame of 6 bytes means 2 channels. A sample size of 0, or a
        // frame that is no whole multiple of the sample, leaves the channel count as it was.
        if (!haveSpeakers && bytes > 0 && frameSize >= bytes && frameSize % bytes == 0)
            attributes.setAttribute("AudioChannels", Variant(int64(frameSize / bytes)), kInfoKey);
    }
    if (path) attributes.setAttribute("FilePath", objectValue(path), kPathKey);
    if (CmObject* archivePath = list.getXmlObject("archivePath"))
    {
        // The set takes over a reference of its own.
        archivePath->retain();
        attributes.setAttribute("archivePath", Variant(static_cast<FUnknown*>(archivePath)), 0);
        fileFlags &= static_cast<uint16>(~kChanged);
    }
    fileFlags |= kKept;
    return true;
}
