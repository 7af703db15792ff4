#include "base/settings/fdefaultpool.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fapplicationhooks.h"
#include "base/containers/cmlinkedlist.h"
#include "base/containers/cmorderedarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"

#include <vector>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IDefaultPool, "14960B00A15411D5BECC00A0C9A636BC");
QUIVRA_DEFINE_IID(Veltraxon::IDefaultPool2, "6A534E7EFB5C424C8FA860356CAA9C13");
QUIVRA_DEFINE_IID(Veltraxon::IDefaultPool3, "1464F3B408D64A65AFB8066A898649A4");
QUIVRA_DEFINE_IID(Veltraxon::IPlugDefaults, "29B1D8E3917342F5B2D5ED9B77AB84DF");

CM_IMPLEMENT_CLASS(FDefaults, CmObject, 1);

namespace
{

using FunctionList = std::vector<FDefaultPool::Function>;

// Made on first registration; static initialisers of many units register, so
// these must not depend on the order of static construction.
constinit FunctionList* gAutoSavers = nullptr;
constinit FunctionList* gAutoLoaders = nullptr;
constinit FDefaultPool* gInstance = nullptr;
constinit FDefaultPool::LoadFunction gLoadFunction = nullptr;
constinit FDefaultPool::SaveFunction gSaveFunction = nullptr;

void addFunction(FunctionList*& list, FDefaultPool::Function function)
{
    if (!function) return;
    if (!list)
    {
        list = new FunctionList;
        list->reserve(10);
    }
    list->push_back(function);
}

FUnknown* globalPool()
{
    return static_cast<IDefaultPool3*>(FDefaultPool::instance());
}

void registerPoolClasses()
{
    FHostClasses::registerClass(IDefaultPool::iid, &globalPool);
    FHostClasses::registerClass(IDefaultPool2::iid, &globalPool);
    FHostClasses::registerClass(IDefaultPool3::iid, &globalPool);
    FHostClasses::registerClass(IPlugDefaults::iid, &FPlugDefaults::createInstance);
}

[[maybe_unused]] const bool gDefaultPoolRegistered = []
{
    FHostClasses::addRegistrar(&registerPoolClasses);
    return true;
}();

char8 foldCase(char8 c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char8>(c - 'A' + 'a') : c;
}

// Legacy value types.
enum LegacyType : int32
{
    kLegacyInteger = 0,
    kLegacyObject = 1,
    kLegacyFloat = 2,
    kLegacyString = 3,
};

constexpr int32 kLegacyMagic1 = 0x44454631; // "DEF1"
constexpr int32 kLegacyMagic2 = 0x44454632; // "DEF2", followed by a format version

// The smallest stored forms, by which stored counts are bounded: a group is a
// version, a name count and a value count; a value a key count, a type and at
// least a 32-bit value; a record of the auto-saver data a name count, a value
// and a size.
constexpr int64 kMinGroupBytes = 12;
constexpr int64 kMinValueBytes = 12;
constexpr int64 kMinRecordBytes = 12;

// Bytes from the position to the end; -1 when the stream cannot tell.
int64 bytesLeft(FStream& stream)
{
    const int64 here = stream.tell();
    if (here < 0) return -1;
    const int64 end = stream.seek(0, 2);
    if (end < 0 || stream.seek(here, 0) != here) return -1;
    return end - here;
}

// A count read from the stream that the remaining bytes can hold.
bool readCount(FStream& stream, int64 minimumItemBytes, int32& count)
{
    if (!stream.readInt32(count) || count < 0) return false;
    const int64 left = bytesLeft(stream);
    return left >= 0 && static_cast<int64>(count) <= left / minimumItemBytes;
}

} // namespace

// ---------------------------------------------------------------------------
// FDefaults

FDefaults::FDefaults(const char8* name, int32 version) : name(name ? name : ""), version(version) {}

FDefaults::FDefaults(const FDefaults& other) : CmObject(other), name(other.name), version(other.version)
{
    if (CmOrderedArray* source = other.values.getArray())
    {
        for (int32 i = 0; i < source->count(); ++i)
        {
            auto* entry = static_cast<FStringIDAttribute*>(source->at(i));
            auto* copy = new FStringIDAttribute(*entry);
            if (!values.list().add(copy)) copy->releaseRef();
        }
    }
}

FDefaults::~FDefaults() = default;

int32 FDefaults::compareNames(const char8* a, const char8* b)
{
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b)
    {
        const auto ca = static_cast<unsigned char>(foldCase(*a));
        const auto cb = static_cast<unsigned char>(foldCase(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

bool FDefaults::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("FDefaults")) return false;
    return compareNames(name.text8(), static_cast<const FDefaults*>(other)->name.text8()) == 0;
}

int32 FDefaults::compare(const CmObject* other) const
{
    if (!other || !other->isA("FDefaults")) return CmObject::compare(other);
    return compareNames(name.text8(), static_cast<const FDefaults*>(other)->name.text8());
}

bool FDefaults::isEmpty() const
{
    CmOrderedArray* array = values.getArray();
    return !array || array->count() == 0;
}

bool FDefaults::storeAttributes(FAttributes& attributes)
{
    attributes.setString("Group", name.text8());
    if (version != 0) attributes.setInt("Version", version);
    // Values flagged as not archived are left out; so is the list when none
    // is left.
    attributes.storeAdditionalNamedAttributes(values, "Values");
    FAttributes* stored = attributes.getSubAttributes("Values");
    if (stored && stored->countEntries() == 0) attributes.removeAttribute("Values");
    return true;
}

bool FDefaults::restoreAttributes(FAttributes& attributes)
{
    const char8* group = attributes.getStringPtr("Group");
    if (!group || !*group) return false;
    name = FString(group);
    int32 stored = 0;
    version = attributes.getInt("Version", stored) ? stored : 0;
    attributes.restoreAdditionalNamedAttributes(values, "Values");
    return true;
}

int32 FDefaults::getInt(const char8* key) const
{
    return static_cast<int32>(getInt64(key));
}

bool FDefaults::getInt(const char8* key, int32& value) const
{
    int64 stored = 0;
    if (!values.getInt(key, stored)) return false;
    value = static_cast<int32>(stored);
    return true;
}

int64 FDefaults::getInt64(const char8* key) const
{
    return values.getIntOrZero(key);
}

bool FDefaults::getInt64(const char8* key, int64& value) const
{
    return values.getInt(key, value);
}

double FDefaults::getFloat(const char8* key) const
{
    FStringIDAttribute* entry = values.find(key);
    return entry ? entry->getFloat() : 0.0;
}

bool FDefaults::getFloat(const char8* key, double& value) const
{
    FStringIDAttribute* entry = values.find(key);
    if (!entry) return false;
    if (entry->getKind() == FAttributeValue::kFloat)
    {
        value = entry->getFloat();
        return true;
    }
    const char16* text = entry->getKind() == FAttributeValue::kText ? entry->getString() : nullptr;
    double number = 0;
    if (!text || !ConstString::scanFloat(text, number, true)) return false;
    value = number;
    return true;
}

const char16* FDefaults::getWideString(const char8* key) const
{
    FStringIDAttribute* entry = values.find(key);
    return entry ? entry->getString() : nullptr;
}

const char8* FDefaults::getString8(const char8* key) const
{
    FStringIDAttribute* entry = values.find(key);
    return entry ? entry->getString8() : nullptr;
}

CmObject* FDefaults::getObject(const char8* key, const char8* className) const
{
    return values.getObject(key, className);
}

bool FDefaults::setInt(const char8* key, int32 value)
{
    return values.setInt(key, value);
}

bool FDefaults::setInt64(const char8* key, int64 value)
{
    return values.setInt(key, value);
}

bool FDefaults::setFloat(const char8* key, double value)
{
    return values.setFloat(key, value);
}

bool FDefaults::setString8(const char8* key, const char8* text)
{
    return values.setString8(key, text ? text : "");
}

bool FDefaults::setWideString(const char8* key, const char16* text)
{
    return values.setWideString(key, text ? text : u"");
}

bool FDefaults::setObject(const char8* key, CmObject* object)
{
    return values.setObject(key, object, 1);
}

bool FDefaults::setInterface(const char8* key, FUnknown* unknown)
{
    return values.setInterface(key, unknown, 1);
}

FUnknown* FDefaults::getInterface(const char8* key) const
{
    FStringIDAttribute* entry = values.find(key);
    return entry ? entry->getUnknown() : nullptr;
}

bool FDefaults::hasValue(const char8* key) const
{
    return values.find(key) != nullptr;
}

bool FDefaults::initInt(const char8* key, int32 value)
{
    return !hasValue(key) && setInt(key, value);
}

bool FDefaults::initInt64(const char8* key, int64 value)
{
    return !hasValue(key) && setInt64(key, value);
}

bool FDefaults::initFloat(const char8* key, double value)
{
    return !hasValue(key) && setFloat(key, value);
}

bool FDefaults::initWideString(const char8* key, const char16* text)
{
    return !hasValue(key) && setWideString(key, text);
}

bool FDefaults::initString8(const char8* key, const char8* text)
{
    return !hasValue(key) && setString8(key, text);
}

bool FDefaults::removeValue(const char8* key)
{
    return values.removeAttribute(key);
}

// ---------------------------------------------------------------------------
// FDefaultPool

FDefaultPool::FDefaultPool() : groups(new CmLinkedList), objects(new CmLinkedList)
{
    groups->ownership = 1;
}

FDefaultPool::~FDefaultPool()
{
    groups->releaseRef();
    objects->releaseRef();
    if (storedStates) storedStates->releaseRef();
    if (this == gInstance)
    {
        delete gAutoSavers;
        gAutoSavers = nullptr;
        delete gAutoLoaders;
        gAutoLoaders = nullptr;
        gInstance = nullptr;
    }
}

FDefaultPool* FDefaultPool::instance()
{
    static FDefaultPool pool;
    gInstance = &pool;
    return &pool;
}

tresult FDefaultPool::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IDefaultPool3::iid) || iidEqual(iid, IDefaultPool2::iid) ||
        iidEqual(iid, IDefaultPool::iid))
    {
        addRef();
        *obj = static_cast<IDefaultPool3*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

QUIVRA_SEAM(fDefaultPoolSetFileFunctionsSeam, "FDefaultPool::setFileFunctions", "frame_storage");

void FDefaultPool::setFileFunctions(LoadFunction load, SaveFunction save)
{
    fDefaultPoolSetFileFunctionsSeam.setInstalled(load && save);
    gLoadFunction = load;
    gSaveFunction = save;
}

FDefaultPool::LoadFunction FDefaultPool::getLoadFunction()
{
    return gLoadFunction;
}

FDefaultPool::SaveFunction FDefaultPool::getSaveFunction()
{
    return gSaveFunction;
}

// ----- Groups -----

int32 FDefaultPool::countGroups() const
{
    return groups->count();
}

FDefaults* FDefaultPool::groupAt(int32 index) const
{
    return static_cast<FDefaults*>(groups->at(index));
}

void FDefaultPool::insertSorted(FDefaults* group)
{
    if (!groups->addSorted(group)) group->releaseRef();
}

FDefaults* FDefaultPool::getDefaults(const char8* name, int32 version, bool create)
{
    if (closed || !name || !*name) return nullptr;
    CmIterator* iterator = groups->newIterator();
    FDefaults* found = nullptr;
    while (CmObject* element = iterator->next())
    {
        auto* group = static_cast<FDefaults*>(element);
        if (group->getName() != name) continue;
        if (group->getVersion() == version)
            found = group;
        else
            // Written by another version of its owner: not read back.
            groups->remove(group);
        break;
    }
    delete iterator;
    if (found || !create) return found;
    auto* group = new FDefaults(name, version);
    if (!groups->addSorted(group))
    {
        group->releaseRef();
        return nullptr;
    }
    return group;
}

void FDefaultPool::removeDefaults(const char8* name, int32 version)
{
    if (!name) return;
    for (int32 i = 0; i < groups->count(); ++i)
    {
        FDefaults* group = groupAt(i);
        if (group->getName() == name && group->getVersion() == version)
        {
            groups->removeAt(i);
            return;
        }
    }
}

void FDefaultPool::clear()
{
    groups->removeAll();
    objects->removeAll();
    closed = 1;
}

void FDefaultPool::addObject(CmObject* object)
{
    if (object) objects->append(object);
}

void FDefaultPool::addAutoSaver(Function function)
{
    addFunction(gAutoSavers, function);
}

void FDefaultPool::addAutoLoader(Function function)
{
    addFunction(gAutoLoaders, function);
}

// ----- (group, key) accessors -----

bool FDefaultPool::setInt(const char8* group, const char8* key, int32 value)
{
    FDefaults* defaults = groupFor(group);
    return defaults && defaults->setInt(key, value);
}

bool FDefaultPool::setInt(const char8* group, const char8* key, int64 value)
{
    FDefaults* defaults = groupFor(group);
    return defaults && defaults->setInt64(key, value);
}

int32 FDefaultPool::getInt(const char8* group, const char8* key, int32& value)
{
    FDefaults* defaults = groupFor(group);
    return defaults && defaults->getInt(key, value) ? 1 : 0;
}

bool FDefaultPool::getInt64(const char8* group, const char8* key, int64& value)
{
    FDefaults* defaults = groupFor(group);
    return defaults && defaults->getInt64(key, value);
}

bool FDefaultPool::setFloat(const char8* group, const char8* key, double value)
{
    FDefaults* defaults = groupFor(group);
    return defaults && defaults->setFloat(key, value);
}

int32 FDefaultPool::getFloat(const char8* group, const char8* key, double& value)
{
    FDefaults* defaults = groupFor(group);
    return defaults && defaults->getFloat(key, value) ? 1 : 0;
}

bool FDefaultPool::setString8(const char8* group, const char8* key, const char8* text)
{
    FDefaults* defaults = groupFor(group);
    return defaults && defaults->setString8(key, text);
}

const char8* FDefaultPool::getString8(const char8* group, const char8* key)
{
    FDefaults* defaults = groupFor(group);
    return defaults ? defaults->getString8(key) : nullptr;
}

bool FDefaultPool::setWideString(const char8* group, const char8* key, const char16* text)
{
    FDefaults* defaults = groupFor(group);
    return defaults && defaults->setWideString(key, text);
}

const char16* FDefaultPool::getWideString(const char8* group, const char8* key)
{
    FDefaults* defaults = groupFor(group);
    return defaults ? defaults->getWideString(key) : nullptr;
}

bool FDefaultPool::setString16(const char8* group, const char8* key, const char16* text)
{
    return setWideString(group, key, text);
}

const char16* FDefaultPool::getString16(const char8* group, const char8* key)
{
    return getWideString(group, key);
}

bool FDefaultPool::setInterface(const char8* group, const char8* key, FUnknown* object)
{
    FDefaults* defaults = groupFor(group);
    if (!defaults) return false;
    if (CmObject* root = CmObject::castFromUnknown(object, "CmObject")) return defaults->setObject(key, root);
    return defaults->setInterface(key, object);
}

FUnknown* FDefaultPool::getInterface(const char8* group, const char8* key)
{
    if (CmObject* object = getObject(group, key, "CmObject")) return object;
    FDefaults* defaults = groupFor(group);
    return defaults ? defaults->getInterface(key) : nullptr;
}

CmObject* FDefaultPool::getObject(const char8* group, const char8* key, const char8* className, int32 version)
{
    FDefaults* defaults = getDefaults(group, version, true);
    return defaults ? defaults->getObject(key, className) : nullptr;
}

bool FDefaultPool::setObject(const char8* group, const char8* key, CmObject* object, int32 version)
{
    FDefaults* defaults = getDefaults(group, version, true);
    return defaults && defaults->setObject(key, object);
}

// ----- Archived form -----

bool FDefaultPool::storeAttributes(FAttributes& attributes)
{
    for (int32 i = 0; i < groups->count(); ++i)
    {
        FDefaults* group = groupAt(i);
        if (!group->isEmpty()) attributes.addListObject("Entries", group, false);
    }
    if (objects->count() > 0)
    {
        auto* states = new FAttributes;
        for (int32 i = 0; i < objects->count(); ++i)
        {
            CmObject* object = objects->at(i);
            auto* state = new FAttributes;
            if (object->storeAttributes(*state))
                states->setObject(object->className(), state, 1);
            else
                state->releaseRef();
        }
        attributes.setObject("AutoSavers", states, 1);
    }
    return true;
}

bool FDefaultPool::restoreAttributes(FAttributes& attributes)
{
    groups->removeAll();
    const int32 count = attributes.getListCount("Entries");
    attributes.rewindList("Entries");
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* object = attributes.nextListObject("Entries", "FDefaults");
        if (!object) continue;
        auto* group = static_cast<FDefaults*>(object);
        if (group->getName().isEmpty())
            group->releaseRef();
        else
            insertSorted(group);
    }
    if (storedStates) storedStates->releaseRef();
    storedStates = attributes.getSubAttributes("AutoSavers");
    if (storedStates) storedStates->retain();
    return true;
}

// ----- The file and the start-up -----

bool FDefaultPool::load()
{
    return gLoadFunction && gLoadFunction(kFileName, kRootElement, this);
}

bool FDefaultPool::restoreAutoSavers()
{
    if (storedStates)
    {
        if (legacyVersion >= 0)
            restoreLegacyStates(*storedStates);
        else
        {
            for (int32 i = 0; i < objects->count(); ++i)
            {
                CmObject* object = objects->at(i);
                if (FAttributes* state = storedStates->getSubAttributes(object->className()))
                    object->restoreAttributes(*state);
            }
        }
        storedStates->releaseRef();
        storedStates = nullptr;
    }
    if (gAutoLoaders)
        for (Function function : *gAutoLoaders)
            function();
    loaded = 1;
    return true;
}

bool FDefaultPool::save(bool runAutoSavers)
{
    if (!loaded) return false;
    if (runAutoSavers && gAutoSavers)
        for (Function function : *gAutoSavers)
            function();
    return gSaveFunction && gSaveFunction(kFileName, kRootElement, this);
}

// ----- Legacy binary defaults -----

void FDefaultPool::restoreLegacyStates(FAttributes& states)
{
    FStringIDAttribute* entry = states.findEntry("AutoSaver");
    CmObject* object = entry ? entry->getObject() : nullptr;
    if (!object || !object->isA("FMemoryStream")) return;
    auto* stream = static_cast<FMemoryStream*>(object);
    stream->rewind();
    FNewArchive archive(stream, false);
    int32 count = 0;
    if (!readCount(*stream, kMinRecordBytes, count)) return;
    for (int32 i = 0; i < count; ++i)
    {
        FString className;
        int32 value = 0;
        int32 size = 0;
        if (!className.readBinary(*stream) || !stream->readInt32(value) || !stream->readInt32(size) ||
            size < 0)
            return;
        const int64 start = stream->tell();
        const int64 left = bytesLeft(*stream);
        if (start < 0 || left < size) return;
        for (int32 j = 0; j < objects->count(); ++j)
        {
            CmObject* registered = objects->at(j);
            if (className == registered->className())
            {
                registered->readBinary(archive);
                break;
            }
        }
        // Whatever the object consumed, the next record starts after this one.
        if (stream->seek(start + size, 0) != start + size) return;
    }
}

bool FDefaultPool::importLegacyFile(int32 maximumVersion)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    String name;
    FApplicationHooks::getFileName(name);
    name.append(u" Defaults");
    if (!name.toWideString()) return false;
    auto* path = new FNPath(name.text16(), FNPath::kSettingsFolder, FPath::kFile, nullptr, false);
    int error = 0;
    FStream* stream = files->openFile(path, FFileSystem::kReadMode, &error);
    path->releaseRef();
    if (!stream) return false;
    const bool ok = importLegacyStream(*stream, maximumVersion);
    files->closeFile(stream);
    return ok;
}

bool FDefaultPool::importLegacyStream(FStream& stream, int32 maximumVersion)
{
    int32 magic = 0;
    if (!stream.readInt32(magic)) return false;
    if (magic == kLegacyMagic2)
    {
        int32 format = 0;
        if (!stream.readInt32(format) || format > maximumVersion) return false;
    }
    else if (magic != kLegacyMagic1)
        return false;

    // Read completely before anything reaches the pool, so that a damaged
    // file changes nothing.
    CmLinkedList imported;
    imported.ownership = 1;
    FNewArchive archive(&stream, false);
    int32 groupCount = 0;
    if (!readCount(stream, kMinGroupBytes, groupCount)) return false;
    for (int32 g = 0; g < groupCount; ++g)
    {
        int32 version = 0;
        FString groupName;
        if (!stream.readInt32(version) || !groupName.readBinary(stream)) return false;
        if (version < 0) version = ~version;
        auto* group = new FDefaults(groupName.text8(), version);
        imported.append(group);
        int32 valueCount = 0;
        if (!readCount(stream, kMinValueBytes, valueCount)) return false;
        for (int32 v = 0; v < valueCount; ++v)
        {
            FString key;
            int32 type = 0;
            if (!key.readBinary(stream) || !stream.readInt32(type)) return false;
            const char8* keyText = key.text8();
            switch (type)
            {
            case kLegacyInteger:
            {
                int32 number = 0;
                if (!stream.readInt32(number)) return false;
                group->setInt(keyText, number);
                break;
            }
            case kLegacyFloat:
            {
                double number = 0;
                if (!stream.readDouble(number)) return false;
                group->setFloat(keyText, number);
                break;
            }
            case kLegacyObject:
            case kLegacyString:
            {
                CmObject* object = archive.readObject(type == kLegacyObject ? "CmObject" : "CmString");
                if (archive.getError() != 0)
                {
                    if (object) object->releaseRef();
                    return false;
                }
                if (!object) break; // a null record
                if (type == kLegacyObject)
                    group->setObject(keyText, object);
                else
                {
                    auto* text = static_cast<CmString*>(object);
                    if (text->toWideString()) group->setWideString(keyText, text->text16());
                    object->releaseRef();
                }
                break;
            }
            default:
                return false;
            }
        }
    }

    // What follows belongs to the registered objects, read in restoreAutoSavers.
    const int64 rest = bytesLeft(stream);
    if (rest < 0 || rest > 0x7fffffff) return false;
    auto* saved = new FMemoryStream;
    if (rest > 0 && (!saved->copyFrom(stream, static_cast<uint32>(rest)) || saved->getSize() != rest))
    {
        saved->releaseRef();
        return false;
    }
    saved->rewind();

    while (CmObject* object = imported.removeFirst())
    {
        auto* group = static_cast<FDefaults*>(object);
        if (group->getName().isEmpty())
        {
            group->releaseRef();
            continue;
        }
        // An imported group replaces the one of the same name.
        for (int32 i = 0; i < groups->count(); ++i)
        {
            if (groupAt(i)->getName() == group->getName().text8())
            {
                groups->removeAt(i);
                break;
            }
        }
        insertSorted(group);
    }
    if (storedStates) storedStates->releaseRef();
    storedStates = new FAttributes;
    storedStates->setObject("AutoSaver", saved, 1);
    legacyVersion = maximumVersion;
    return true;
}

// ---------------------------------------------------------------------------
// FPlugDefaults

FUnknown* FPlugDefaults::createInstance()
{
    return static_cast<IPlugDefaults*>(new FPlugDefaults);
}

tresult FPlugDefaults::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IPlugDefaults::iid))
    {
        addRef();
        *obj = static_cast<IPlugDefaults*>(this);
        return kResultOk;
    }
    return FDefaultPool::queryInterface(iid, obj);
}

bool FPlugDefaults::load(const char16* name, const char8* rootElement)
{
    if (!name || !*name || !rootElement || !gLoadFunction) return false;
    String fileName(name);
    fileName.append(u".xml");
    return gLoadFunction(fileName.text16(), rootElement, this);
}

bool FPlugDefaults::save(const char16* name, const char8* rootElement)
{
    if (!name || !*name || !rootElement || !gSaveFunction) return false;
    String fileName(name);
    fileName.append(u".xml");
    return gSaveFunction(fileName.text16(), rootElement, this);
}
