/*
 * Keeps one attribute list for each mixer object and carries the lists through a binary and an
 * attribute form. An entry names its object either by pointer or, after loading, by a stored path.
 * Loading only collects paths and sets `unresolved`; the first getAttributes, or a save, has
 * resolve look the nodes up and bind them, unless `deferred` holds that back. The set registers as
 * a dependent of each bound object, so that update can remove the entry when the object goes.
 */
#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"

#include "audio/mixer/pmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "gui/presets/upresetlistvalue.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fstream.h"
#include "base/trees/fnode.h"
#include "model/devices/studio/pstudio.h"

CM_IMPLEMENT_CLASS(PTrackMixerAttributesSet, CmObject, 1);

namespace
{

constexpr const char8* kDataQueueKey = "DataQueue";
constexpr const char8* kIdPathKey = "IDPath";
constexpr const char8* kNodeIdKey = "NodeID";
constexpr const char8* kListKey = "Attributes";

// Adds clones to the target without emptying it first, so the caller passes a fresh list.
void copyAttributeList(const PTrackMixerAttributesSet::AttributeList& from,
                       PTrackMixerAttributesSet::AttributeList& to)
{
    CmOrderedArray* array = from.getArray();
    for (int32 i = 0; array && i < array->count(); ++i)
        if (CmObject* entry = array->at(i)) to.list().add(entry->clone());
}

} // namespace

PTrackMixerAttributesSet::PTrackMixerAttributesSet() = default;

PTrackMixerAttributesSet::PTrackMixerAttributesSet(PMixerDevice* owner) : owner(owner)
{
    // Only a PTrackMixerDevice owner gets a preset value; the cast below relies on this check.
    if (!owner || !owner->isA("PTrackMixerDevice")) return;
    auto* device = static_cast<PTrackMixerDevice*>(owner);
    presetValue = new UPresetListValue(owner, device->getPresetList(), device);
    presetValue->setFormatter(this, 0, false);
}

// The lists are cloned, so edits in one set do not reach the other. The copy registers with the
// bound objects itself, as the original's registration does not cover it. Entries still waiting on
// a path keep that path.
PTrackMixerAttributesSet::PTrackMixerAttributesSet(const PTrackMixerAttributesSet& other)
    : CmObject(other), owner(other.owner), unresolved(other.unresolved), deferred(other.deferred)
{
    for (const Entry& entry : other.entries)
    {
        Entry copy;
        copy.object = entry.object;
        copy.path = entry.path;
        copy.list = std::make_unique<AttributeList>();
        if (entry.list) copyAttributeList(*entry.list, *copy.list);
        if (copy.object) copy.object->addDependent(this);
        entries.push_back(std::move(copy));
    }
}

PTrackMixerAttributesSet::~PTrackMixerAttributesSet()
{
    // A queued notice must not name the set once it has gone.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
    // Code 2 is the one that update takes as the sender's end.
    changed(2);
    deferred = false;
    clearEntries();
    if (presetValue)
    {
        // The value may outlive this reference, so its pointer back to the set is cleared before
        // the release.
        presetValue->setFormatter(nullptr, 0, false);
        presetValue->releaseRef();
    }
}

void PTrackMixerAttributesSet::clearEntries()
{
    // Unregistering comes before the clear, while the pointers are still known; otherwise the
    // objects would go on notifying this set. Entries that hold only a path were never registered.
    for (Entry& entry : entries)
        if (entry.object) entry.object->removeDependent(this);
    entries.clear();
}

PTrackMixerAttributesSet::Entry* PTrackMixerAttributesSet::find(const CmObject* object)
{
    // The null test keeps a search for null from matching an entry that is still unresolved.
    for (Entry& entry : entries)
        if (entry.object && entry.object == object) return &entry;
    return nullptr;
}

bool PTrackMixerAttributesSet::idPathOf(CmObject* object, FString& path)
{
    if (!object || !object->isA("FNode")) return false;
    static_cast<FNode*>(object)->getPath(path);
    return !path.isEmpty();
}

// Decides what a resolved set writes: the owner first, then its channels. Entries of other objects
// stay in memory but are not stored, and without an owner the result is empty.
std::vector<CmObject*> PTrackMixerAttributesSet::savedObjects() const
{
    std::vector<CmObject*> objects;
    if (!owner) return objects;
    objects.push_back(owner);
    for (int32 i = 0; i < owner->countChannels(); ++i)
        if (CmObject* channel = owner->getChannel(i)) objects.push_back(channel);
    return objects;
}

// ---------------------------------------------------------------------------
// Resolution

void PTrackMixerAttributesSet::resolve()
{
    if (deferred) return;
    PStudio* studio = PStudio::instance();
    // The index moves on only past entries that are kept, since erasing brings the next entry to
    // the same position. With no studio the lookup gives null, so entries waiting on a path are
    // dropped.
    for (size_t i = 0; i < entries.size();)
    {
        Entry& entry = entries[i];
        if (entry.object)
        {
            ++i;
            continue;
        }
        FString narrow(entry.path);
        narrow.toMultiByte();
        PDeviceNode* node = studio && !narrow.isEmpty() ? studio->lookupNode(narrow.text8()) : nullptr;
        // A path that names no node is dropped for good; so is a second
        // entry of a node that already has one.
        if (!node || find(node))
        {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        entry.object = node;
        // From here on the pointer identifies the entry. Saving asks the node for its path afresh,
        // so a changed path is written as it then stands.
        entry.path = FString();
        node->addDependent(this);
        ++i;
    }
    unresolved = false;
}

// The returned list stays owned by its entry. It is held through a pointer, so adding entries does
// not move it, but it goes when its entry is erased.
PTrackMixerAttributesSet::AttributeList* PTrackMixerAttributesSet::getAttributes(CmObject* object,
                                                                                 bool create)
{
    if (unresolved) resolve();
    // Still unresolved here means that resolution is deferred; the result is then null even when
    // `create` is set.
    if (unresolved || !object) return nullptr;
    if (Entry* entry = find(object)) return entry->list.get();
    if (!create) return nullptr;
    Entry added;
    added.object = object;
    added.list = std::make_unique<AttributeList>();
    object->addDependent(this);
    entries.push_back(std::move(added));
    return entries.back().list.get();
}

// The sender is only compared by address. An object has at most one entry, so the search ends at
// the first match, where the erase has also made the iterator invalid.
void PTrackMixerAttributesSet::update(CmObject* sender, int32 code)
{
    if (code != 2 || !sender) return;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->object == sender)
        {
            // No reference is held: nothing may point at it once it is gone.
            entries.erase(it);
            return;
        }
}

// ---------------------------------------------------------------------------
// Binary form

bool PTrackMixerAttributesSet::writeRecord(FArchive& archive, const FString& path, const AttributeList& list)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(kRecordTag) && path.writeBinary(archive) && list.writeBinary(archive);
}

bool PTrackMixerAttributesSet::save(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(kVersion)) return false;
    bool ok = true;
    if (unresolved)
    {
        // Not resolved yet: the stored paths go out as they came in.
        if (!deferred) resolve();
        // After a successful resolve each remaining entry has an object, so this loop writes
        // something only while resolution is deferred.
        for (const Entry& entry : entries)
            if (ok && !entry.object && entry.list) ok = writeRecord(archive, entry.path, *entry.list);
    }
    // Tested again rather than as an else branch, because resolve above may just have cleared the
    // flag.
    if (!unresolved)
        for (CmObject* object : savedObjects())
        {
            FString path;
            Entry* entry = find(object);
            if (ok && entry && entry->list && idPathOf(object, path))
                ok = writeRecord(archive, path, *entry->list);
        }
    // load reads records until it meets a tag other than kRecordTag, so this closes the list.
    ok = ok && stream->writeInt32(kEndTag);
    return ok && archive.getError() == 0;
}

bool PTrackMixerAttributesSet::load(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 version = 0;
    if (!stream || !stream->readInt32(version)) return false;
    // A version below 1 has no records to read, and the present entries are left as they are.
    if (version < 1) return archive.getError() == 0;
    if (unresolved)
    {
        deferred = false;
        resolve();
    }
    clearEntries();
    bool ok = true;
    int32 tag = 0;
    // A failed tag read ends the loop with `ok` false; a different tag ends it with `ok` still
    // true.
    while (ok && (ok = stream->readInt32(tag)) && tag == kRecordTag)
    {
        Entry entry;
        // Version 1 stored a node ID, which is turned into a path here; later versions store the
        // path itself.
        if (version == 1)
        {
            FNodeID id;
            ok = id.readBinary(archive) && id.getPath(entry.path, false);
        }
        else
        {
            ok = entry.path.readBinary(archive);
        }
        if (!ok) break;
        entry.list = std::make_unique<AttributeList>();
        ok = entry.list->readBinary(archive);
        // What was read before the failure stays.
        if (ok) entries.push_back(std::move(entry));
    }
    // Set after a failure too, so that the records kept so far are still looked up on first use.
    unresolved = true;
    return ok && archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Attribute form

bool PTrackMixerAttributesSet::queueItem(FAttributes& attributes, const FString& path, AttributeList& list)
{
    FString wide(path);
    wide.toWideString();
    // The path and the list travel in one nested item, so the two stay together in the queue.
    auto* item = new FAttributes;
    item->setWideString(kIdPathKey, wide.text16());
    item->storeAdditionalAttributes(list, kListKey);
    // The nested list refers to the entries: a copy outlives this list's edits.
    FAttributes::resolveObjects(item);
    return attributes.queueObject(kDataQueueKey, item);
}

bool PTrackMixerAttributesSet::storeAttributes(FAttributes& attributes)
{
    // Unlike save, this does not try to resolve: stored paths go out again as they are.
    if (unresolved)
    {
        for (Entry& entry : entries)
            if (!entry.object && entry.list) queueItem(attributes, entry.path, *entry.list);
        return true;
    }
    for (CmObject* object : savedObjects())
    {
        FString path;
        Entry* entry = find(object);
        if (entry && entry->list && idPathOf(object, path)) queueItem(attributes, path, *entry->list);
    }
    return true;
}

bool PTrackMixerAttributesSet::restoreAttributes(FAttributes& attributes)
{
    if (unresolved)
    {
        deferred = false;
        resolve();
    }
    clearEntries();
    while (FAttributes* item = attributes.nextObject(kDataQueueKey))
    {
        Entry entry;
        // The path text is preferred; an item without one may name its node by an FNodeID instead.
        if (const char16* path = item->getWideStringPtr(kIdPathKey))
        {
            entry.path = FString(path);
        }
        else if (CmObject* object = item->getXmlObject(kNodeIdKey, "FNodeID"))
        {
            auto* id = static_cast<FNodeID*>(object);
            id->rewind();
            if (!id->getPath(entry.path, false)) entry.path = FString();
        }
        // An entry with an empty path could never be bound, so such an item is passed over.
        if (!entry.path.isEmpty())
        {
            entry.list = std::make_unique<AttributeList>();
            item->restoreAdditionalAttributes(*entry.list, kListKey);
            entries.push_back(std::move(entry));
        }
        // Reached on each turn, so items that were passed over are released as well.
        item->releaseRef();
    }
    // As after load, the nodes are looked up on first use.
    unresolved = true;
    return true;
}
