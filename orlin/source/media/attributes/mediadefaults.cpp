/*
 * Keeps which attributes and column layouts each media type shows, which attributes can be
 * filtered by, and the attributes users add, and carries most of that between memory and the
 * settings files. One shared object holds an entry per media type; entries and filters name
 * attributes through records that look up their handler when first asked. Start-up registers the
 * built-in entries first, and loading then copies stored values into entries that already exist,
 * so the order matters. Edits to the ID lists queue a change notice, while layout changes queue
 * none. Layouts are held by reference count and cloned on the way in.
 */
#include "media/attributes/mediadefaults.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"

#include "base/archive/fattributes.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "gui/views/ucolumnlist.h"
#include "storage/xml/fxmlarchive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CM_IMPLEMENT_CLASS(WzMedia::UserAttribute, CmObject, 1);
CM_IMPLEMENT_CLASS(WzMedia::MediaSpecificDefaults, CmObject, 1);
CM_IMPLEMENT_CLASS(WzMedia::MediaDefaults, CmObject, 1);

namespace WzMedia
{

namespace
{

// Created by the first instance() call and released by destroy(); it holds one reference.
MediaDefaults* gMediaDefaults = nullptr;

// IDs and types are kept as UTF-8 and stored as wide text: the two
// conversions are each other's reverse, and a text that has no UTF-8 form
// (8-bit text read through the system encoding that fails, a lone
// surrogate) is no ID on either side.
std::string mediaDefaultsNarrow(const Veltraxon::ConstString& text)
{
    // The conversion works in place, so it runs on a copy and leaves the caller's text as it was.
    // A failed conversion gives the empty string, which mediaDefaultsReadIds skips.
    Veltraxon::String copy(text);
    if (!copy.toMultiByte(65001)) return "";
    return copy.text8() ? copy.text8() : "";
}

// False when the text has no wide form; the callers then write nothing for it instead of a damaged
// ID.
bool mediaDefaultsWiden(const std::string& text, Veltraxon::String& wide)
{
    wide.assign(text.c_str());
    return wide.toWideString(65001);
}

// Makes the list the owner of its elements. The destructors here rely on it: they release layouts
// and media lists themselves but leave the records to their lists.
void mediaDefaultsOwn(CmArray& list)
{
    list.ownership = 1;
}

// Index of the first record with exactly this ID, compared byte by byte; -1 for a null ID or no
// match. The cast is unchecked, so the list may hold nothing but AttrRecord objects.
int32 mediaDefaultsFind(const CmArray& list, const char* id)
{
    if (!id) return -1;
    for (int32 i = 0; i < list.count(); ++i)
        if (static_cast<AttrRecord*>(list.at(i))->getId() == id) return i;
    return -1;
}

// Builds new records from the IDs alone, so a copy looks up its handler afresh. The target is
// emptied first, which means the two lists must be different objects.
void mediaDefaultsCloneRecords(const CmArray& from, CmArray& to)
{
    to.removeAll();
    for (int32 i = 0; i < from.count(); ++i) to.add(new AttrRecord(static_cast<AttrRecord*>(from.at(i))->getId().c_str()));
}

// Adds one string per record under the same key, so the order of the records is the order in the
// file. An ID that can't be widened is left out.
void mediaDefaultsStoreIds(FAttributes& attributes, const char* key, const CmArray& list)
{
    for (int32 i = 0; i < list.count(); ++i)
        if (Veltraxon::String id; mediaDefaultsWiden(static_cast<AttrRecord*>(list.at(i))->getId(), id))
            attributes.addString(key, id.text16());
}

// Replaces the list, also when the key is absent: it is empty then. Duplicates in the file are not
// filtered here, unlike in the add methods.
void mediaDefaultsReadIds(FAttributes& attributes, const char* key, CmArray& list)
{
    list.removeAll();
    Veltraxon::String id;
    while (attributes.nextString(key, id))
        if (const std::string narrow = mediaDefaultsNarrow(id); !narrow.empty())
            list.add(new AttrRecord(narrow.c_str()));
}

// Each layout in a map holds one reference that belongs to the map; it is given back before the
// pointers are dropped.
void mediaDefaultsClearLayouts(std::map<int32, UColumnList*>& layouts)
{
    for (auto& [number, layout] : layouts) layout->releaseRef();
    layouts.clear();
}

// "NumMediaListColumns", then "MediaListColumns%d" for each number below it
// that has a layout.
int32 mediaDefaultsLayoutCount(const std::map<int32, UColumnList*>& layouts)
{
    // One past the highest number, not how many layouts there are: layouts 0 and 3 give 4. The map
    // is sorted, so its last key is the highest.
    return layouts.empty() ? 0 : layouts.rbegin()->first + 1;
}

void mediaDefaultsStoreLayouts(FAttributes& attributes, const std::map<int32, UColumnList*>& layouts)
{
    const int32 count = mediaDefaultsLayoutCount(layouts);
    attributes.setInt("NumMediaListColumns", count);
    for (const auto& [number, layout] : layouts)
    {
        // The reader counts up from 0 and would not find a negative number.
        if (number < 0) continue;
        char key[40];
        std::snprintf(key, sizeof key, "MediaListColumns%d", number);
        attributes.setObject(key, layout, 0);
    }
}

void mediaDefaultsReadLayouts(FAttributes& attributes, std::map<int32, UColumnList*>& layouts)
{
    // Cleared before the count is read, so settings without a count leave no layouts rather than
    // the previous ones.
    mediaDefaultsClearLayouts(layouts);
    int32 count = 0;
    if (!attributes.getInt("NumMediaListColumns", count)) return;
    // A stored count is no reason to try millions of keys.
    count = std::min(count, 1024);
    for (int32 number = 0; number < count; ++number)
    {
        char key[40];
        std::snprintf(key, sizeof key, "MediaListColumns%d", number);
        // Numbers without a stored object stay gaps in the map, as they were when stored.
        if (CmObject* layout = attributes.getXmlObject(key, "UColumnList"))
        {
            // The map needs a reference of its own, since mediaDefaultsClearLayouts releases one
            // for every entry.
            layout->retain();
            layouts[number] = static_cast<UColumnList*>(layout);
        }
    }
}

// Clones every layout, so later edits on one side don't show on the other. The target is cleared
// first and must not be the source map.
void mediaDefaultsCopyLayouts(const std::map<int32, UColumnList*>& from, std::map<int32, UColumnList*>& to)
{
    mediaDefaultsClearLayouts(to);
    for (const auto& [number, layout] : from) to[number] = static_cast<UColumnList*>(layout->clone());
}

void mediaDefaultsSetLayout(std::map<int32, UColumnList*>& layouts, const UColumnList* layout, int32 list)
{
    if (!layout) return;
    // Cloned before the old layout is released, so a caller may pass the very layout that is
    // stored under this number. A null layout changes nothing; it does not remove the stored one.
    auto* copy = static_cast<UColumnList*>(layout->clone());
    auto found = layouts.find(list);
    if (found != layouts.end())
    {
        found->second->releaseRef();
        found->second = copy;
    }
    else
        layouts[list] = copy;
}

// With `copy` the caller gets a clone to release; without it, the map's own object, which is good
// only until that layout is replaced or cleared. Null when the number has no layout.
UColumnList* mediaDefaultsGetLayout(const std::map<int32, UColumnList*>& layouts, int32 list, bool copy)
{
    auto found = layouts.find(list);
    if (found == layouts.end()) return nullptr;
    return copy ? static_cast<UColumnList*>(found->second->clone()) : found->second;
}

} // namespace

// ---------------------------------------------------------------------------
// AttrRecord

AttrRecord::AttrRecord(const char* id, AttributeHandler* handler) : id(id ? id : ""), handler(handler)
{
    // The record shares the handler and holds a reference until its destructor; a null handler is
    // looked up later by settle().
    if (handler) handler->retain();
}

// Takes over the lookup state too: a copy of a settled record does not look anything up again.
AttrRecord::AttrRecord(const AttrRecord& other)
    : CmObject(other), id(other.id), handler(other.handler), userAttribute(other.userAttribute),
      resolved(other.resolved)
{
    if (handler) handler->retain();
}

AttrRecord::~AttrRecord()
{
    if (handler) handler->releaseRef();
}

// Looks up the user attribute flag and the handler once, on first need, so records can be made
// from IDs before their handlers are registered. The result is kept even when nothing was found: a
// handler or user attribute added afterwards is not seen by this record.
void AttrRecord::settle()
{
    if (resolved) return;
    // Set before the lookups, so a call that comes back to this record during them returns at
    // once.
    resolved = true;
    userAttribute = MediaDefaults::instance().findUserAttribute(id.c_str()) != nullptr;
    if (!handler)
    {
        // A handler given to the constructor takes precedence; the registry is asked only without
        // one.
        handler = AttributeRegistry::instance().findHandler(id.c_str(), false);
        if (handler) handler->retain();
    }
}

bool AttrRecord::isUserAttribute()
{
    settle();
    return userAttribute;
}

// The record keeps its reference, so a caller that outlives the record must retain the handler.
// Null when the registry knows none for the ID.
AttributeHandler* AttrRecord::getHandler()
{
    settle();
    return handler;
}

const char16* AttrRecord::getDisplayName()
{
    settle();
    return handler ? handler->getDisplayName() : kNoHandlerName;
}

// Orders records by display name, by plain code unit values and so with capitals before small
// letters. Two records with different IDs but the same name compare as 0. Null or another class
// gives -1.
int32 AttrRecord::compare(const CmObject* other) const
{
    if (!other || !other->isA("WzMedia::AttrRecord")) return -1;
    // Reading the name may settle the record, which changes its cached fields; the const is cast
    // away for that alone.
    auto* self = const_cast<AttrRecord*>(this);
    auto* that = const_cast<AttrRecord*>(static_cast<const AttrRecord*>(other));
    // Copied into strings so that the characters are compared and not the pointers.
    const std::u16string mine(self->getDisplayName());
    const std::u16string theirs(that->getDisplayName());
    return mine < theirs ? -1 : mine > theirs ? 1 : 0;
}

// ---------------------------------------------------------------------------
// UserAttribute

UserAttribute::UserAttribute(const char16* name, uint16 type, int16 precision)
    : name(name ? name : u""), type(type), precision(precision)
{
}

UserAttribute::UserAttribute(const char* id, const char16* name, uint16 type, int16 precision)
    : id(id ? id : ""), name(name ? name : u""), type(type), precision(precision)
{
}

// Builds the ID from a prefix for the type and the name with everything but ASCII letters and
// digits turned into "_": "My Key" as text gives "UserText_My_Key", "Gain" as a number of
// precision 2 gives "UserNum2_Gain". False, with `id` untouched, for an empty name, a negative
// precision or a type without a prefix, which includes kInteger. The ID need not be unique;
// addUserAttribute sees to that.
bool UserAttribute::makeId(const char16* name, uint16 type, int16 precision, std::string& id)
{
    if (!name || !*name) return false;
    std::string prefix;
    switch (type)
    {
    case kText:
        prefix = "UserText_";
        break;
    case kNumber:
    {
        if (precision < 0) return false;
        char text[32];
        std::snprintf(text, sizeof text, "UserNum%d_", precision);
        prefix = text;
        break;
    }
    case kSwitch:
        prefix = "UserBool_";
        break;
    default:
        return false;
    }
    // The system encoding is UTF-8: each byte of a character beyond ASCII
    // becomes one "_".
    std::string bytes = mediaDefaultsNarrow(Veltraxon::String(name));
    for (char& c : bytes)
    {
        // Unsigned, because bytes beyond ASCII would be negative in a signed char. The ranges are
        // spelled out so that the result does not depend on the locale.
        const unsigned char u = static_cast<unsigned char>(c);
        const bool kept = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!kept) c = '_';
    }
    id = prefix + bytes;
    return true;
}

// Reads type, precision and name back from an ID: "UserNum2_Gain" gives kNumber, 2 and "Gain". The
// name is the one in the ID, not the one typed: "UserText_My_Key" gives "My_Key", and a counter
// added for uniqueness stays in it. `type` and `precision` may already be set when it returns
// false for a missing name, so use them only after true.
bool UserAttribute::parseId(const char* id, std::u16string& name, uint16& type, int16& precision)
{
    name.clear();
    if (!id) return false;
    if (std::strncmp(id, "UserNum", 7) == 0)
    {
        char* end = nullptr;
        const long read = std::strtol(id + 7, &end, 10);
        // No digits after "UserNum" means no precision, and so no ID of this kind.
        if (end == id + 7) return false;
        type = kNumber;
        precision = static_cast<int16>(read);
    }
    else if (std::strncmp(id, "UserBool_", 9) == 0)
    {
        type = kSwitch;
        precision = 0;
    }
    else if (std::strncmp(id, "UserText_", 9) == 0)
    {
        type = kText;
        precision = 0;
    }
    else
        return false;
    // The prefixes hold no earlier "_", so the first one ends the prefix and any later ones belong
    // to the name.
    const char* bar = std::strchr(id, '_');
    if (!bar || !bar[1]) return false;
    Veltraxon::String text;
    text.fromUtf8(bar + 1);
    text.toWideString();
    name = text.text16();
    return true;
}

// ---------------------------------------------------------------------------
// MediaSpecificDefaults

MediaSpecificDefaults::MediaSpecificDefaults(const char* mediaType, bool hidden)
    : mediaType(mediaType ? mediaType : ""), flags(hidden ? kHiddenFlag : 0), whiteList(0, 10)
{
    mediaDefaultsOwn(whiteList);
}

// A deep copy: records, layouts and all numbered media lists are made anew, so neither object's
// edits reach the other. Ownership is set before the first record goes in.
MediaSpecificDefaults::MediaSpecificDefaults(const MediaSpecificDefaults& other)
    : CmObject(other), mediaType(other.mediaType), flags(other.flags), whiteList(0, 10)
{
    mediaDefaultsOwn(whiteList);
    mediaDefaultsCloneRecords(other.whiteList, whiteList);
    mediaDefaultsCopyLayouts(other.layouts, layouts);
    for (const auto& [number, list] : other.mediaLists) mediaDefaultsCloneRecords(*list, getMediaList(number));
}

MediaSpecificDefaults::~MediaSpecificDefaults()
{
    // A queued notice would reach the dependents with this object gone.
    FDependencies::instance()->cancelDeferred(this);
    mediaDefaultsClearLayouts(layouts);
    for (auto& [number, list] : mediaLists) list->releaseRef();
}

UColumnList* MediaSpecificDefaults::getColumns(int32 list, bool copy) const
{
    return mediaDefaultsGetLayout(layouts, list, copy);
}

void MediaSpecificDefaults::setColumns(const UColumnList* layout, int32 list)
{
    mediaDefaultsSetLayout(layouts, layout, list);
}

void MediaSpecificDefaults::clearColumns()
{
    mediaDefaultsClearLayouts(layouts);
}

// The highest layout number plus one, so a loop below it meets every layout from 0 up but may get
// null from getColumns for a gap.
int32 MediaSpecificDefaults::countColumnLayouts() const
{
    return mediaDefaultsLayoutCount(layouts);
}

// Makes the list on first request, so asking whether it contains an ID also leaves an empty list
// behind; storeAttributes skips those. The reference holds until restoreAttributes or the
// destructor releases the list.
CmArray& MediaSpecificDefaults::getMediaList(int32 list)
{
    auto found = mediaLists.find(list);
    if (found != mediaLists.end()) return *found->second;
    auto* made = new CmArray(0, 10);
    mediaDefaultsOwn(*made);
    mediaLists[list] = made;
    return *made;
}

bool MediaSpecificDefaults::mediaListContains(const char* id, int32 list)
{
    return mediaDefaultsFind(getMediaList(list), id) >= 0;
}

void MediaSpecificDefaults::addToMediaList(const char* id, int32 list)
{
    // An ID already in the list keeps its place and queues no notice, so dependents hear of real
    // changes only.
    if (!id || mediaListContains(id, list)) return;
    getMediaList(list).add(new AttrRecord(id));
    deferChanged(1);
}

// An unknown ID or null is ignored without a notice. The notice is deferred, which is why the
// destructor has to cancel it.
void MediaSpecificDefaults::removeFromMediaList(const char* id, int32 list)
{
    const int32 at = mediaDefaultsFind(getMediaList(list), id);
    if (at < 0) return;
    getMediaList(list).removeAt(at);
    deferChanged(1);
}

bool MediaSpecificDefaults::whiteListContains(const char* id) const
{
    return mediaDefaultsFind(whiteList, id) >= 0;
}

void MediaSpecificDefaults::addToWhiteList(const char* id)
{
    if (!id || whiteListContains(id)) return;
    whiteList.add(new AttrRecord(id));
    deferChanged(1);
}

void MediaSpecificDefaults::removeFromWhiteList(const char* id)
{
    const int32 at = mediaDefaultsFind(whiteList, id);
    if (at < 0) return;
    whiteList.removeAt(at);
    deferChanged(1);
}

// Puts the ID in the white list and in media list 0. Each part is checked on its own, so an ID
// present in one of them is still added to the other.
void MediaSpecificDefaults::addAttribute(const char* id)
{
    addToWhiteList(id);
    addToMediaList(id, 0);
}

// A negative number asks for the white list, any other for that media list, which is created when
// missing. The strings are copies and stay good when the lists change.
std::vector<std::string> MediaSpecificDefaults::ids(int32 list)
{
    const CmArray& records = list < 0 ? whiteList : getMediaList(list);
    std::vector<std::string> found;
    for (int32 i = 0; i < records.count(); ++i) found.push_back(static_cast<AttrRecord*>(records.at(i))->getId());
    return found;
}

bool MediaSpecificDefaults::storeAttributes(FAttributes& attributes)
{
    if (Veltraxon::String type; mediaDefaultsWiden(mediaType, type))
        attributes.setWideString("MediaType", type.text16());
    attributes.setInt("Flags", flags);
    mediaDefaultsStoreIds(attributes, "WhiteList", whiteList);
    mediaDefaultsStoreLayouts(attributes, layouts);
    // One past the highest list number, so gaps are counted: FileName in list 1 alone still gives
    // 2. Empty lists and negative numbers get no key of their own.
    const int32 lists = mediaLists.empty() ? 0 : mediaLists.rbegin()->first + 1;
    attributes.setInt("NumMediaLists", lists);
    for (const auto& [number, list] : mediaLists)
    {
        if (number < 0 || list->count() == 0) continue;
        char key[32];
        std::snprintf(key, sizeof key, "MediaList%d", number);
        mediaDefaultsStoreIds(attributes, key, *list);
    }
    return true;
}

// A missing type or flags value leaves the present one, while the white list, layouts and media
// lists are always replaced, with nothing when the file has none.
bool MediaSpecificDefaults::restoreAttributes(FAttributes& attributes)
{
    Veltraxon::String type;
    if (attributes.getString("MediaType", type)) mediaType = mediaDefaultsNarrow(type);
    int32 stored = 0;
    if (attributes.getInt("Flags", stored)) flags = stored;
    mediaDefaultsReadIds(attributes, "WhiteList", whiteList);
    mediaDefaultsReadLayouts(attributes, layouts);
    // Gives back the reference made in getMediaList; references handed out earlier end here.
    for (auto& [number, list] : mediaLists) list->releaseRef();
    mediaLists.clear();
    int32 lists = 0;
    if (attributes.getInt("NumMediaLists", lists))
    {
        // Bounds the loop whatever count the file holds; lists numbered 1024 and up are not read.
        lists = std::min(lists, 1024);
        for (int32 number = 0; number < lists; ++number)
        {
            char key[32];
            std::snprintf(key, sizeof key, "MediaList%d", number);
            // Checked first because getMediaList would otherwise create an empty list for each
            // gap.
            if (attributes.getListCount(key) > 0) mediaDefaultsReadIds(attributes, key, getMediaList(number));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// MediaDefaults

MediaDefaults::MediaDefaults() : specifics(0, 10), filterAttributes(0, 10), userAttributes(0, 10)
{
    mediaDefaultsOwn(specifics);
    mediaDefaultsOwn(filterAttributes);
    mediaDefaultsOwn(userAttributes);
}

MediaDefaults::~MediaDefaults()
{
    // As in the entries: no queued notice may outlive the object it speaks of.
    FDependencies::instance()->cancelDeferred(this);
    mediaDefaultsClearLayouts(layouts);
}

MediaDefaults& MediaDefaults::instance()
{
    if (!gMediaDefaults) gMediaDefaults = new MediaDefaults;
    return *gMediaDefaults;
}

void MediaDefaults::destroy()
{
    // The pointer is cleared before the release, so instance() can't hand out the object while it
    // is being destroyed. A later instance() makes a new one without the standard entries.
    if (!gMediaDefaults) return;
    MediaDefaults* gone = gMediaDefaults;
    gMediaDefaults = nullptr;
    gone->releaseRef();
}

// Takes over the caller's reference: the list owns the entry, and one that it refuses is released
// here.
void MediaDefaults::addSpecific(MediaSpecificDefaults* entry)
{
    if (entry && !specifics.add(entry)) entry->releaseRef();
}

// Compares only the part before "|": for "Loop|Bass" these are the 4 characters "Loop". The first
// entry in list order whose type begins with them is returned, so a longer type can match too;
// callers that need the exact type compare it afterwards, as registerStandardEntries does. Null
// for an empty type.
MediaSpecificDefaults* MediaDefaults::findSpecific(const char* mediaType, bool create)
{
    if (!mediaType || !*mediaType) return nullptr;
    const char* bar = std::strchr(mediaType, '|');
    const size_t n = bar ? static_cast<size_t>(bar - mediaType) : std::strlen(mediaType);
    for (int32 i = 0; i < specifics.count(); ++i)
    {
        auto* entry = static_cast<MediaSpecificDefaults*>(specifics.at(i));
        // Both over n characters: a shorter entry type does not match.
        if (entry->mediaType.size() >= n && entry->mediaType.compare(0, n, mediaType, n) == 0) return entry;
    }
    if (!create) return nullptr;
    auto* made = new MediaSpecificDefaults(mediaType, false);
    instance().addSpecific(made);
    return made;
}

// The index counts only the entries that pass the filter, the same ones countSpecifics counts with
// the same flag. With a hidden entry followed by A and B, index 1 is B without hidden entries and
// A with them.
MediaSpecificDefaults* MediaDefaults::getSpecific(int32 index, bool includeHidden) const
{
    if (index < 0) return nullptr;
    for (int32 i = 0; i < specifics.count(); ++i)
    {
        auto* entry = static_cast<MediaSpecificDefaults*>(specifics.at(i));
        if (!includeHidden && entry->isHidden()) continue;
        // The index goes down only for entries that were not skipped above.
        if (index-- == 0) return entry;
    }
    return nullptr;
}

int32 MediaDefaults::countSpecifics(bool includeHidden) const
{
    int32 count = 0;
    for (int32 i = 0; i < specifics.count(); ++i)
        if (includeHidden || !static_cast<MediaSpecificDefaults*>(specifics.at(i))->isHidden()) ++count;
    return count;
}

UColumnList* MediaDefaults::getColumns(int32 list, bool copy) const
{
    return mediaDefaultsGetLayout(layouts, list, copy);
}

void MediaDefaults::setColumns(const UColumnList* layout, int32 list)
{
    mediaDefaultsSetLayout(layouts, layout, list);
}

void MediaDefaults::clearColumns()
{
    mediaDefaultsClearLayouts(layouts);
}

bool MediaDefaults::hasFilterAttribute(const char* id) const
{
    return mediaDefaultsFind(filterAttributes, id) >= 0;
}

// Null and duplicates are ignored without a notice; a real change is announced under its own code,
// apart from the 1 that the entries use.
void MediaDefaults::addFilterAttribute(const char* id)
{
    if (!id || hasFilterAttribute(id)) return;
    filterAttributes.add(new AttrRecord(id));
    deferChanged(kFilterAttributesChanged);
}

void MediaDefaults::removeFilterAttribute(const char* id)
{
    const int32 at = mediaDefaultsFind(filterAttributes, id);
    if (at < 0) return;
    filterAttributes.removeAt(at);
    deferChanged(kFilterAttributesChanged);
}

std::vector<std::string> MediaDefaults::filterAttributeIds() const
{
    std::vector<std::string> ids;
    for (int32 i = 0; i < filterAttributes.count(); ++i)
        ids.push_back(static_cast<AttrRecord*>(filterAttributes.at(i))->getId());
    return ids;
}

// Takes over the reference and checks neither name nor ID; addUserAttribute does both before it
// calls this.
void MediaDefaults::addUserAttributeRecord(UserAttribute* attribute)
{
    if (attribute && !userAttributes.add(attribute)) attribute->releaseRef();
}

UserAttribute* MediaDefaults::findUserAttribute(const char* id) const
{
    if (!id) return nullptr;
    for (int32 i = 0; i < userAttributes.count(); ++i)
        if (auto* each = static_cast<UserAttribute*>(userAttributes.at(i)); each->id == id) return each;
    return nullptr;
}

UserAttribute* MediaDefaults::findUserAttributeByName(const char16* name) const
{
    if (!name) return nullptr;
    for (int32 i = 0; i < userAttributes.count(); ++i)
        if (auto* each = static_cast<UserAttribute*>(userAttributes.at(i)); each->name == name) return each;
    return nullptr;
}

// Names must be unique as typed, and so must IDs. On false the attribute is unchanged and still
// the caller's; on true its reference has been taken over.
bool MediaDefaults::addUserAttribute(UserAttribute* attribute)
{
    if (!attribute || findUserAttributeByName(attribute->name.c_str())) return false;
    std::string made;
    if (!UserAttribute::makeId(attribute->name.c_str(), attribute->type, attribute->precision, made)) return false;
    std::string candidate = made;
    // Different names can give one ID: after the text attribute "Mood!" has taken
    // "UserText_Mood_", "Mood?" becomes "UserText_Mood_1".
    for (int32 counter = 1; findUserAttribute(candidate.c_str()); ++counter) candidate = made + std::to_string(counter);
    attribute->id = candidate;
    addUserAttributeRecord(attribute);
    return true;
}

// Marks the attribute and takes its ID out of each entry's media list 0 and white list and out of
// the filters. The record itself stays in the list, so findUserAttribute still finds it and its
// name and ID remain taken.
void MediaDefaults::removeUserAttribute(const char* id)
{
    UserAttribute* attribute = findUserAttribute(id);
    if (!attribute) return;
    attribute->removed = 1;
    for (int32 i = 0; i < specifics.count(); ++i)
    {
        auto* entry = static_cast<MediaSpecificDefaults*>(specifics.at(i));
        entry->removeFromMediaList(id, 0);
        entry->removeFromWhiteList(id);
    }
    removeFilterAttribute(id);
}

// A new handler for the caller on every call, built from the attribute's present ID and name. Null
// for a null attribute or an unknown type; kInteger is served here although makeId has no prefix
// for it.
AttributeHandler* MediaDefaults::createUserAttributeHandler(const UserAttribute* attribute)
{
    if (!attribute) return nullptr;
    const char* id = attribute->id.c_str();
    const char16* name = attribute->name.c_str();
    switch (attribute->type)
    {
    case UserAttribute::kText:
        return new StringAttributeHandler(id, name);
    case UserAttribute::kNumber:
        return new FloatAttributeHandler(id, name, attribute->precision);
    case UserAttribute::kSwitch:
        return new BoolAttributeHandler(id, name);
    case UserAttribute::kInteger:
        return new IntAttributeHandler(id, name, -1);
    default:
        return nullptr;
    }
}

// 0 stands for a value kind that no user attribute type covers; kinds 4 and 32 both become text.
uint16 MediaDefaults::typeForValueKind(int32 kind)
{
    switch (kind)
    {
    case 1:
        return UserAttribute::kInteger;
    case 2:
        return UserAttribute::kNumber;
    case 4:
    case 32:
        return UserAttribute::kText;
    default:
        return 0;
    }
}

// Updates the entries this object already has from those of exactly the same type. Types found
// only in `other` are not added, and types found only here stay as they are. Of an entry, media
// list 0, the white list and the layouts are taken; flags and other media lists keep their values,
// as do the version and the user attributes. `other` must be a different object, since the lists
// are emptied before they are filled.
void MediaDefaults::copyFrom(MediaDefaults& other, bool notify)
{
    for (int32 i = 0; i < specifics.count(); ++i)
    {
        auto* entry = static_cast<MediaSpecificDefaults*>(specifics.at(i));
        MediaSpecificDefaults* theirs = nullptr;
        for (int32 j = 0; j < other.specifics.count() && !theirs; ++j)
        {
            auto* candidate = static_cast<MediaSpecificDefaults*>(other.specifics.at(j));
            if (candidate->mediaType == entry->mediaType) theirs = candidate;
        }
        if (!theirs) continue;
        mediaDefaultsCloneRecords(theirs->getMediaList(0), entry->getMediaList(0));
        mediaDefaultsCloneRecords(theirs->whiteList, entry->whiteList);
        mediaDefaultsCopyLayouts(theirs->layouts, entry->layouts);
        // Deferred per updated entry; the filter and layout copies below queue no notice.
        if (notify) entry->deferChanged(1);
    }
    mediaDefaultsCloneRecords(other.filterAttributes, filterAttributes);
    mediaDefaultsCopyLayouts(other.layouts, layouts);
}

// Writes version, layouts, entries and filters. The user attributes are not part of this.
bool MediaDefaults::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("Version", version);
    mediaDefaultsStoreLayouts(attributes, layouts);
    for (int32 i = 0; i < specifics.count(); ++i) attributes.addListObject("MediaSpecDef", specifics.at(i), false);
    mediaDefaultsStoreIds(attributes, "FilterAttributes", filterAttributes);
    return true;
}

bool MediaDefaults::restoreAttributes(FAttributes& attributes)
{
    int32 stored = 0;
    // Settings without a version count as 0, so load() treats them as older than any positive
    // built-in version.
    version = attributes.getInt("Version", stored) ? stored : 0;
    mediaDefaultsReadLayouts(attributes, layouts);
    specifics.removeAll();
    // Here the object comes with a reference that the list takes over, so it is released only when
    // the list refuses it.
    while (CmObject* entry = attributes.nextListObject("MediaSpecDef", "WzMedia::MediaSpecificDefaults"))
        if (!specifics.add(entry)) entry->releaseRef();
    mediaDefaultsReadIds(attributes, "FilterAttributes", filterAttributes);
    return true;
}

// Needs the standard entries in place: the built-in state serves as the factory file, and copyFrom
// fills only entries that exist. The stored settings are read into a separate object so that their
// version can be compared before anything is taken from them.
void MediaDefaults::load()
{
    MediaDefaults& current = instance();
    const bool factoryExists = FXmlArchive::settingsFileExists(kFactorySettingsName);
    auto* stored = new MediaDefaults;
    const bool read = FXmlArchive::loadFile(kSettingsName, kRootElement, stored);
    // With built-in version 3 and a file of version 2, the file's values are not used and the
    // built-in ones stay. Without a readable file the stored version is not looked at.
    if (read && current.version > stored->version)
    {
        // Older settings: the built-in state is the new factory state.
        FXmlArchive::removeSettingsFile(kFactorySettingsName);
        FXmlArchive::writeObject(kFactorySettingsName, kRootElement, &current, false);
    }
    else
    {
        // Written before copyFrom, while the shared object still holds the built-in state;
        // afterwards the user's settings would end up in the factory file.
        if (!factoryExists) FXmlArchive::writeObject(kFactorySettingsName, kRootElement, &current, false);
        if (read) current.copyFrom(*stored, false);
    }
    stored->releaseRef();
}

// The version written is the built-in one, as copyFrom doesn't take it over, so the next load()
// accepts the file as current.
void MediaDefaults::save()
{
    FXmlArchive::writeObject(kSettingsName, kRootElement, &instance(), false);
}

// Reads the factory file into a temporary object and copies from it with notices, since views may
// already show the old values. When the file can't be read, nothing changes and the result is
// false.
bool MediaDefaults::restoreFactoryDefaults()
{
    auto* factory = new MediaDefaults;
    const bool read = FXmlArchive::loadFile(kFactorySettingsName, kRootElement, factory);
    if (read) copyFrom(*factory, true);
    factory->releaseRef();
    return read;
}

void MediaDefaults::registerStandardEntries()
{
    const char* const musical[] = {"MusicalCategory", "MusicalInstrument", "MusicalStyle", "MusicalSubStyle",
                                   "MusicalCharacter"};
    auto entry = [this](const char* type, bool hidden) {
        // The exact comparison is needed because findSpecific also accepts longer types: "Midi"
        // finds "MidiLoop", registered before it, and gets an entry of its own only through this
        // check. `hidden` applies to new entries only.
        if (MediaSpecificDefaults* known = findSpecific(type, false); known && known->mediaType == type)
            return known;
        auto* made = new MediaSpecificDefaults(type, hidden);
        addSpecific(made);
        return made;
    };
    entry("MediaNameOnly", false)->addToMediaList("FileName", 0);
    MediaSpecificDefaults* preset = entry("CreateTrackTemplate", true);
    preset->addToMediaList("FileName", 0);
    for (const char* id : musical) preset->addToWhiteList(id);
    for (const char* type : {"CreateMidiLoop", "CreateAudioLoop", "ImportAudioFile"})
    {
        MediaSpecificDefaults* create = entry(type, true);
        create->addToMediaList("FileName", 0);
        for (const char* id : musical) create->addToWhiteList(id);
        for (const char* id : {"MusicalTempo", "MusicalRootKey", "MediaRating"}) create->addToWhiteList(id);
    }
    // The content manager's entries, in its order.
    const char* const loopColumns[] = {"MediaRating", "MusicalRootKey", "MusicalTempo", "MusicalBeats",
                                       "MusicalInstrument", "MusicalSubStyle", "MusicalCharacter"};
    const char* const soundColumns[] = {"MediaRating", "MusicalInstrument", "MusicalSubStyle", "MusicalCharacter"};
    for (const char* type :
         {"Loop", "SoundsTracks", "Folder", "SelectPreset", "Preset", "MidiLoop", "Audio", "Video", "Midi", "Mixed"})
    {
        const bool folder = std::strcmp(type, "Folder") == 0;
        // Of these types only "Folder" is hidden, so getSpecific and countSpecifics pass over it
        // unless hidden entries are asked for.
        MediaSpecificDefaults* kind = entry(type, folder);
        if (folder)
        {
            kind->addToMediaList("FileName", 0);
            kind->addToMediaList("FilePath", 0);
            for (const char* id : {"FileName", "FileDCreated", "FileDModified"}) kind->addToWhiteList(id);
            continue;
        }
        kind->addToWhiteList("FileName");
        if (std::strcmp(type, "Loop") == 0)
        {
            // The name goes to media list 1 here and the musical columns fill list 0; types
            // outside these two branches have the name in list 0.
            kind->addToMediaList("FileName", 1);
            for (const char* id : loopColumns) kind->addToMediaList(id, 0);
        }
        else if (std::strcmp(type, "SoundsTracks") == 0 || std::strcmp(type, "Mixed") == 0)
        {
            kind->addToMediaList("FileName", 1);
            for (const char* id : soundColumns) kind->addToMediaList(id, 0);
        }
        else
            kind->addToMediaList("FileName", 0);
    }
    for (const char* id : musical) addFilterAttribute(id);
    addFilterAttribute("MediaFamily");
}

namespace
{
void mediaDefaultsStartUp()
{
    // Before the loader is added, because load() works on the entries registered here.
    MediaDefaults::instance().registerStandardEntries();
    FDefaultPool::addAutoLoader(&MediaDefaults::load);
    FDefaultPool::addAutoSaver(&MediaDefaults::save);
}
FInitializer mediaDefaultsInitializer(&mediaDefaultsStartUp, "MediaDefaults", "AttributeHandler");
// Releases the shared object at shutdown; its destructor cancels the notices still queued.
FTerminator mediaDefaultsTerminator(&MediaDefaults::destroy, "MediaDefaults");
} // namespace

} // namespace WzMedia
