/*
 * Holds what a media browser is opened with and carries it to and from storage. Two separate forms
 * exist: applyStored() and store() handle the folder, columns and filter texts, while
 * storeAttributes() and restoreAttributes() handle the location, titles, flags and held objects.
 * The second form also serves the defaults, in a group chosen by the configuration's name, so the
 * name must be set before saving or loading there. Held objects are exchanged through setters that
 * look after the references, which copying, assignment and destruction rely on too.
 */
#include "audio/media/mediabrowserconfiguration.h"

#include "audio/media/mediafilter.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"

#include <string>

constinit const Veltraxon::FUID WzMedia::IKarnboxConfiguration::iid =
    Veltraxon::FUID::fromHex("0E97EA51A6C045E5B6EF2E397E1CB0EE");

namespace WzMedia
{

CM_IMPLEMENT_CLASS(WzMedia::MediaBrowserConfiguration, CmObject, 1);

namespace
{

// The location tree's node names, which a location text walks: never their
// translations, which the tree only shows.
constexpr const char8* locationFileSystem = "File system";
constexpr const char8* locationLocalDisks = "Local Harddisks";
constexpr const char8* locationNetworkDrives = "Network Drives";
constexpr const char8* locationArchiveDrives = "Archive Drives";
constexpr const char8* locationRemovableMedia = "Removeable Media";

constexpr const char8* kFolderKey = "Folder";
constexpr const char8* kColumnsKey = "Columns";
constexpr const char8* kFilterKey = "Filter";
constexpr const char8* kConfigKey = "config";
constexpr const char8* kGroupPrefix = "mediaBrowser";

Veltraxon::String configurationText(const std::string& text)
{
    Veltraxon::String wide;
    wide.fromUtf8(text.c_str());
    return wide;
}

void storeConfigurationText(FAttributes& attributes, const char8* key, const std::string& text)
{
    attributes.setWideString(key, configurationText(text).text16());
}

// A missing key leaves the text as it was.
void restoreConfigurationText(FAttributes& attributes, const char8* key, std::string& text)
{
    Veltraxon::String stored;
    if (attributes.getString(key, stored)) text = utf8Of(stored);
}

template <typename T>
void restoreObject(FAttributes& attributes, const char8* key, const char8* className, T*& slot)
{
    // A missing object, or one of another class, ends as null in the cast, and the slot keeps what
    // it holds.
    if (auto* object = dynamic_cast<T*>(attributes.getXmlObject(key, className))) cmHoldInstead(slot, object);
}

// Plug-ins make a configuration by its interface.
Veltraxon::FUnknown* newConfiguration()
{
    // The cast fixes which base the pointer refers to; the interface part may lie at another
    // address than the object itself.
    return static_cast<IKarnboxConfiguration*>(new MediaBrowserConfiguration);
}

// The constant exists for its initializer, which hands over the registrar during static
// initialization.
const bool gConfigurationRegistered = []
{
    FHostClasses::addRegistrar([] { FHostClasses::registerClass(IKarnboxConfiguration::iid, newConfiguration); });
    return true;
}();

} // namespace

// Turns a native path into a location text of the browser's tree. With a volume named "Data" of
// kind 2, rooted at "/Volumes/Data/", the path "/Volumes/Data/Loops/" gives "File system/Local
// Harddisks/Data/Loops". The text is assigned only at the end, so a false result leaves the
// caller's string unchanged.
bool getLocationText(const FPath* path, std::string& text)
{
    auto* native = dynamic_cast<const FNPath*>(path);
    FNFileSystem* files = FNFileSystem::instance();
    std::string pathText;
    if (!native || !files || !native->toNative(pathText) || pathText.empty()) return false;
    // The file system's calls take a non-const path, hence the cast.
    auto* asked = const_cast<FNPath*>(native);
    FNPath* root = files->getVolumeRoot(asked);
    if (!root) return false;
    std::string rootText;
    root->toNative(rootText);
    Veltraxon::String volumeName;
    const bool named = files->getVolumeName(root, volumeName) && !volumeName.isEmpty();
    // Released before the next check, so that both the failing and the successful way out have
    // given the root back.
    root->release();
    // The path must begin with the root's text. This also guarantees that cutting the root's
    // length off the path further down stays within the string.
    if (!named || pathText.compare(0, rootText.size(), rootText) != 0) return false;
    // Volumes of a kind not listed in the switch stay in this group.
    const char8* group = locationRemovableMedia;
    switch (files->getVolumeKind(asked))
    {
    case 2:
        group = locationLocalDisks;
        break;
    case 32:
        group = locationNetworkDrives;
        break;
    case 64:
        group = locationArchiveDrives;
        break;
    default:
        break;
    }
    // The root volume is named "/": its parts join without empty ones.
    auto trimmed = [](std::string part)
    {
        while (!part.empty() && part.front() == '/')
            part.erase(0, 1);
        while (!part.empty() && part.back() == '/')
            part.pop_back();
        return part;
    };
    text = std::string(locationFileSystem) + "/" + group;
    // Empty parts are left out so that no double slash arises: for the volume named "/", the path
    // "/Users/Loops/" on kind 2 gives "File system/Local Harddisks/Users/Loops".
    for (const std::string& part : {trimmed(utf8Of(volumeName)), trimmed(pathText.substr(rootText.size()))})
        if (!part.empty()) text += "/" + part;
    return true;
}

// The copy shares the held filters, media lists and previewer attributes with the other
// configuration instead of cloning them, so a change inside one of these shows in both. They go
// through the setters so that each configuration has its own reference.
MediaBrowserConfiguration::MediaBrowserConfiguration(const MediaBrowserConfiguration& other)
    : IKarnboxConfiguration(), CmObject(other), name(other.name), folder(other.folder), view(other.view), title(other.title), selected(other.selected),
      columns(other.columns), filter(other.filter), fileType(other.fileType)
{
    locationPresets = other.locationPresets;
    root = other.root;
    location = other.location;
    fixedMediaType = other.fixedMediaType;
    defaultLocation = other.defaultLocation;
    configurationName = other.configurationName;
    filterMethod = other.filterMethod;
    flags = other.flags;
    flags2 = other.flags2;
    setFilterDefaults(other.filterDefaultsHeld);
    setUserFilter(other.userFilter);
    setSelectedMedia(other.selectedMedia);
    setFocusPath(other.focusPath);
    setPreviewerConfig(other.previewerConfig);
    setExtraMedia(other.extraMedia);
    setQuery(other.query);
    windowTitle = other.windowTitle;
    editedAttributes = other.editedAttributes;
    extraController = other.extraController;
    client = other.client;
    setColumns(other.columnList);
    setLocations(other.locationList);
    setConditions(other.conditionList);
}

// The fields are listed here and in the copy constructor separately; a new field needs a line in
// both, or one kind of copy loses it.
MediaBrowserConfiguration& MediaBrowserConfiguration::operator=(const MediaBrowserConfiguration& other)
{
    name = other.name;
    folder = other.folder;
    view = other.view;
    title = other.title;
    selected = other.selected;
    columns = other.columns;
    filter = other.filter;
    fileType = other.fileType;
    locationPresets = other.locationPresets;
    root = other.root;
    location = other.location;
    fixedMediaType = other.fixedMediaType;
    defaultLocation = other.defaultLocation;
    configurationName = other.configurationName;
    filterMethod = other.filterMethod;
    flags = other.flags;
    flags2 = other.flags2;
    setFilterDefaults(other.filterDefaultsHeld);
    setUserFilter(other.userFilter);
    setSelectedMedia(other.selectedMedia);
    setFocusPath(other.focusPath);
    setPreviewerConfig(other.previewerConfig);
    setExtraMedia(other.extraMedia);
    setQuery(other.query);
    windowTitle = other.windowTitle;
    editedAttributes = other.editedAttributes;
    extraController = other.extraController;
    client = other.client;
    setColumns(other.columnList);
    setLocations(other.locationList);
    setConditions(other.conditionList);
    return *this;
}

// Setting null gives up the reference held in each slot. Every setter that holds a reference needs
// its counterpart here.
MediaBrowserConfiguration::~MediaBrowserConfiguration()
{
    setColumns(nullptr);
    setLocations(nullptr);
    setConditions(nullptr);
    setFilterDefaults(nullptr);
    setUserFilter(nullptr);
    setSelectedMedia(nullptr);
    setFocusPath(nullptr);
    setPreviewerConfig(nullptr);
    setExtraMedia(nullptr);
    setQuery(nullptr);
}

tresult MediaBrowserConfiguration::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IKarnboxConfiguration::iid))
    {
        // The caller receives a reference of its own and has to release it.
        addRef();
        *obj = static_cast<IKarnboxConfiguration*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void MediaBrowserConfiguration::setUserFilter(Filter* filter)
{
    cmHoldInstead(userFilter, filter);
}

void MediaBrowserConfiguration::setQuery(Filter* filter)
{
    cmHoldInstead(query, filter);
}

void MediaBrowserConfiguration::setSelectedMedia(CmLinkedList* list)
{
    cmHoldInstead(selectedMedia, list);
}

void MediaBrowserConfiguration::setFocusPath(CmLinkedList* list)
{
    cmHoldInstead(focusPath, list);
}

void MediaBrowserConfiguration::setPreviewerConfig(FAttributes* attributes)
{
    cmHoldInstead(previewerConfig, attributes);
}

void MediaBrowserConfiguration::setExtraMedia(CmLinkedList* list)
{
    cmHoldInstead(extraMedia, list);
}

// Replaces the whole selection by this one path. Null or an object that is no path returns false
// and keeps the selection.
bool MediaBrowserConfiguration::setSelectedPath(CmObject* path)
{
    auto* given = dynamic_cast<FPath*>(path);
    if (!given) return false;
    auto* list = new CmLinkedList;
    list->ownership = 1;
    // The list gets a clone, so the caller keeps its path and may change it without affecting the
    // selection.
    list->append(given->clone());
    setSelectedMedia(list);
    // Gives back the reference from creation; the one the setter took keeps the list alive.
    list->releaseRef();
    return true;
}

bool MediaBrowserConfiguration::setLocationFromPath(CmObject* path)
{
    std::string text;
    // An object that is no native path becomes null in the cast and fails like a path without a
    // named volume; the location then stays.
    if (!getLocationText(dynamic_cast<FNPath*>(path), text)) return false;
    location = text;
    return true;
}

// Lays stored values over the present ones. A missing or empty folder, and a list without entries,
// change nothing, so defaults set beforehand survive.
void MediaBrowserConfiguration::applyStored(FAttributes& stored)
{
    Veltraxon::String text;
    if (stored.getString(kFolderKey, text) && !text.isEmpty()) folder = utf8Of(text);
    if (stored.getListCount(kColumnsKey) > 0)
    {
        columns.clear();
        // Reading moves a position within the list, so it is set back to the start first.
        stored.rewindList(kColumnsKey);
        while (stored.nextString(kColumnsKey, text))
            columns.push_back(utf8Of(text));
    }
    if (stored.getListCount(kFilterKey) > 0)
    {
        // Key and text alternate.
        filter.clear();
        stored.rewindList(kFilterKey);
        Veltraxon::String value;
        // A pair is added only when both halves can be read. The entries "MediaType", "Audio",
        // "Name" give the single pair of "MediaType" and "Audio"; the lone key at the end is
        // dropped.
        while (stored.nextString(kFilterKey, text) && stored.nextString(kFilterKey, value))
            filter.emplace_back(utf8Of(text), utf8Of(value));
    }
}

// Writes the form that applyStored() reads. Empty columns or an empty filter leave no entries
// behind, so reading them back does not clear a list that is already filled.
void MediaBrowserConfiguration::store(FAttributes& target) const
{
    // addString() appends, so without removing the old keys a second store into the same
    // attributes would double the lists.
    target.removeAttribute(kFolderKey);
    target.removeAttribute(kColumnsKey);
    target.removeAttribute(kFilterKey);
    target.setWideString(kFolderKey, configurationText(folder).text16());
    for (const std::string& column : columns)
        target.addString(kColumnsKey, configurationText(column).text16());
    for (const auto& [key, value] : filter)
    {
        // The key has to come right before its text, the order in which applyStored() pairs them.
        target.addString(kFilterKey, configurationText(key).text16());
        target.addString(kFilterKey, configurationText(value).text16());
    }
}

FDefaults* MediaBrowserConfiguration::getDefaults() const
{
    FDefaultPool* pool = FDefaultPool::instance();
    // The group's name is the prefix and the configuration's name: "Loops" is kept under
    // "mediaBrowserLoops". Without a pool the result is null, which callers check.
    return pool ? pool->getDefaults((std::string(kGroupPrefix) + name).c_str(), kDefaultsVersion, true)
                : nullptr;
}

bool MediaBrowserConfiguration::storeAttributes(FAttributes& attributes)
{
    storeFields(attributes);
    return true;
}

// Kept apart from storeAttributes() and const, so that saveToDefaults(), itself const, can use it.
// Folder, columns and filter are not written here but by store(); the query and the extra media
// are in neither form.
void MediaBrowserConfiguration::storeFields(FAttributes& attributes) const
{
    storeConfigurationText(attributes, "defaultsId", name);
    storeConfigurationText(attributes, "location", location);
    storeConfigurationText(attributes, "defaultLocation", defaultLocation);
    attributes.setWideString("windowTitle", windowTitle.c_str());
    storeConfigurationText(attributes, "configurationName", configurationName);
    // An object that is not set writes no key. Restoring therefore cannot tell it from a missing
    // one and leaves the target's object in place.
    if (selectedMedia) attributes.setObject("selectedMedia", selectedMedia, 2);
    if (filterDefaultsHeld) attributes.setObject("filterDefaults", filterDefaultsHeld, 2);
    if (userFilter) attributes.setObject("userFilter", userFilter, 2);
    if (focusPath) attributes.setObject("focusPath", focusPath, 2);
    attributes.setInt("filterMethod", filterMethod);
    if (previewerConfig) attributes.setObject("previewerConfig", previewerConfig, 2);
    storeConfigurationText(attributes, "fixedMediaType", fixedMediaType);
    // The unsigned bits travel as a signed number and are cast back on restoring, so the top bit
    // survives: 0x80000000 is stored as a negative number and returns unchanged.
    attributes.setInt("flags", static_cast<int32>(flags));
    attributes.setInt("flags2", static_cast<int32>(flags2));
}

// Reads what storeFields() wrote. Each key stands alone: one that is missing leaves its field, so
// restoring into a configuration already in use mixes stored and present values.
bool MediaBrowserConfiguration::restoreAttributes(FAttributes& attributes)
{
    restoreConfigurationText(attributes, "defaultsId", name);
    restoreConfigurationText(attributes, "location", location);
    restoreConfigurationText(attributes, "defaultLocation", defaultLocation);
    Veltraxon::String title;
    // An empty title is set from a literal, without relying on the string having a wide buffer.
    if (attributes.getString("windowTitle", title)) windowTitle = title.isEmpty() ? u"" : title.text16();
    restoreConfigurationText(attributes, "configurationName", configurationName);
    restoreObject(attributes, "selectedMedia", "CmLinkedList", selectedMedia);
    restoreObject(attributes, "filterDefaults", "WzMedia::FilterDefaults", filterDefaultsHeld);
    restoreObject(attributes, "userFilter", "WzMedia::Filter", userFilter);
    restoreObject(attributes, "focusPath", "CmLinkedList", focusPath);
    int32 value = 0;
    if (attributes.getInt("filterMethod", value)) filterMethod = value;
    restoreObject(attributes, "previewerConfig", "FAttributes", previewerConfig);
    restoreConfigurationText(attributes, "fixedMediaType", fixedMediaType);
    if (attributes.getInt("flags", value)) flags = static_cast<uint32>(value);
    if (attributes.getInt("flags2", value)) flags2 = static_cast<uint32>(value);
    return true;
}

void MediaBrowserConfiguration::saveToDefaults() const
{
    FDefaults* defaults = getDefaults();
    // Without a defaults group nothing is saved, and the caller is not told.
    if (!defaults) return;
    auto* attributes = new FAttributes;
    storeFields(*attributes);
    defaults->setObject(kConfigKey, attributes);
}

// Returns false, with no field touched, when there is no group or no attributes under the key.
bool MediaBrowserConfiguration::loadFromDefaults()
{
    FDefaults* defaults = getDefaults();
    auto* stored =
        defaults ? dynamic_cast<FAttributes*>(defaults->getObject(kConfigKey, "FAttributes")) : nullptr;
    if (!stored) return false;
    // The stored id is the group's own: the configuration keeps the one it
    // was asked for.
    const std::string asked = name;
    // This overwrites the name with the stored "defaultsId", which is why the name is copied
    // before and put back after. Left changed, it would send the next save to another group.
    restoreAttributes(*stored);
    name = asked;
    return true;
}

bool MediaBrowserConfiguration::load(const char8* defaultsId)
{
    // The name is set before loading because it selects the group, and it stays set when nothing
    // is found, so a later save goes to that group. A null id counts as empty and leads to the
    // group named by the prefix alone.
    name = defaultsId ? defaultsId : "";
    return loadFromDefaults();
}

bool MediaBrowserConfiguration::hasStoredConfig() const
{
    FDefaults* defaults = getDefaults();
    // Looks under the same key and class name as loadFromDefaults(), but restores nothing.
    return defaults && defaults->getObject(kConfigKey, "FAttributes") != nullptr;
}

} // namespace WzMedia
