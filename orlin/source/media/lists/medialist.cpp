/*
 * Keeps a list of found media up to date from query batches, single media and database notices.
 * Those sources only queue their input under the lock and call deferChanged; update later takes
 * the queues over and changes the items outside the lock. It works in a fixed order: affected
 * paths first, then pending media, then batches until the time budget is spent, and finally the
 * observers. A closed list takes no more input, and the result limit turns away batches and single
 * media but not path notices. Pointers in the queues are counted references, so each way out of a
 * queue must release them or pass them on.
 */
#include "media/lists/medialist.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"

#include "audio/media/mediafilter.h"
#include "base/containers/cmarray.h"
#include "base/controller/fguihost.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/values/uvalue.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace WzMedia
{

QUIVRA_DEFINE_IID(IMediaListController, "BE57A59200D343228E28D8B37E7A14B9");

namespace
{

// What a batch may take beyond which `update` hands back.
constexpr int64 kMediaListBudget = 200;

// The native text of a path, as list items are keyed.
std::string mediaListKey(const FPath& path)
{
    // An FNPath answers with its native text or with nothing; other paths fall back to their full
    // path. An empty result means "no usable key", and callers skip such paths.
    std::string text;
    if (auto* native = dynamic_cast<const FNPath*>(&path))
    {
        if (native->toNative(text)) return text;
        return {};
    }
    Veltraxon::String full;
    if (!path.getFullPath(full)) return {};
    full.toMultiByte();
    return full.text8() ? full.text8() : "";
}

// Compares the first length bytes without regard to case. Folding goes byte by byte, so in the
// plain C locale only ASCII letters match across case. The unsigned char casts matter because
// std::tolower is undefined for negative values.
bool mediaListSameText(const std::string& a, size_t length, const std::string& b)
{
    if (a.size() < length || b.size() < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// On success the caller gets a counted reference and has to release it.
IMedium* mediaListMediumOf(CmObject* element)
{
    void* face = nullptr;
    if (!element || element->queryInterface(IMedium::iid, &face) != Veltraxon::kResultOk) return nullptr;
    return static_cast<IMedium*>(face);
}

} // namespace

// The test is on text, with trailing slashes of the folder dropped. For the folder "/a/b/",
// "/a/b/c.wav" is inside, while "/a/bc/d.wav" is not, because the character after the prefix must
// be a slash. "/" becomes an empty prefix here and still matches every longer path that starts
// with a slash.
bool isInsideLocation(const FPath* location, const FPath& path, bool includeSubfolders)
{
    if (!location) return false;
    std::string folder = mediaListKey(*location);
    const std::string item = mediaListKey(path);
    if (folder.empty() || item.empty()) return false;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // The folder itself is not inside itself.
    if (item.size() <= folder.size() + 1 || item[folder.size()] != '/') return false;
    if (!mediaListSameText(item, folder.size(), folder)) return false;
    if (includeSubfolders) return true;
    const size_t next = item.find('/', folder.size() + 1);
    // Without subfolders no further slash may follow, except one at the very end: below "/a/b",
    // "/a/b/c/" counts as a direct child and "/a/b/c/d.wav" does not.
    return next == std::string::npos || next == item.size() - 1;
}

// Pending media

void MediaList::Pending::put(IMedium* medium, bool& known)
{
    const std::string key = MediaItem::pathKeyOf(medium->getInfo());
    // The new reference is taken before the old one is released, so putting the same medium again
    // cannot destroy it in between.
    medium->addRef();
    auto found = byKey.find(key);
    known = found != byKey.end();
    if (known)
    {
        media[found->second]->release();
        // A later notice for the same path replaces the medium in its old slot, so its place in
        // the order of arrival is kept.
        media[found->second] = medium;
        return;
    }
    byKey.emplace(key, media.size());
    media.push_back(medium);
}

IMedium* MediaList::Pending::take(const std::string& key)
{
    auto found = byKey.find(key);
    if (found == byKey.end()) return nullptr;
    IMedium* medium = media[found->second];
    // The slot is emptied rather than erased, since byKey stores indices that would shift. Loops
    // over media therefore have to skip null. The reference passes to the caller.
    media[found->second] = nullptr;
    byKey.erase(found);
    return medium;
}

void MediaList::Pending::clear()
{
    for (IMedium* medium : media)
        if (medium) medium->release();
    media.clear();
    byKey.clear();
}

// MediaList

int32 MediaList::changeClock()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The mask keeps the value non-negative when it is narrowed to int32.
    return static_cast<int32>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() & 0x7FFFFFFF);
}

MediaList::MediaList() : MediaListImp(true), creationTime(changeClock()) {}

// The filter and location are shared by reference, while the folders are cloned. Queued batches,
// pending media and observers stay with the original; the copy starts with none.
MediaList::MediaList(const MediaList& other)
    : MediaListImp(other), IMediaBatchTarget(), IDataBaseObserver(), listController(other.listController),
      filter(other.filter), location(other.location), database(other.database),
      includeSubfolders(other.includeSubfolders), creationTime(other.creationTime), closed(other.closed.load()),
      shownCount(items.count())
{
    if (filter) filter->retain();
    if (location) location->retain();
    for (FPath* folder : other.folders)
        folders.push_back(static_cast<FPath*>(folder->clone()));
}

MediaList::~MediaList()
{
    // What is still queued holds references that update would otherwise have released.
    pending.clear();
    for (CmObject* batch : batchQueue) batch->releaseRef();
    for (IMediaListObserver* observer : observers) observer->release();
    if (filter) filter->releaseRef();
    if (location) location->releaseRef();
    for (FPath* folder : folders)
        folder->releaseRef();
}

tresult MediaList::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IMediaBatchTarget::iid))
    {
        // Each branch hands out a differently cast pointer, because every interface is a separate
        // base with its own address; the count goes up first.
        addRef();
        *obj = static_cast<IMediaBatchTarget*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, IDataBaseObserver::iid))
    {
        addRef();
        *obj = static_cast<IDataBaseObserver*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, IMediaResultList::iid))
    {
        addRef();
        *obj = static_cast<IMediaResultList*>(this);
        return Veltraxon::kResultOk;
    }
    return MediaListImp::queryInterface(iid, obj);
}

// Turns this list into a copy of another one's results. It is closed first, so that late batches
// and notices for the old query are refused, and then the queues are emptied so that a later
// update cannot mix old finds into the adopted ones. A foreign object, or the list itself, is
// turned down before anything changes.
bool MediaList::adoptResults(Veltraxon::FUnknown* other)
{
    auto* source = dynamic_cast<MediaList*>(CmObject::castFromUnknown(other, "WzMedia::MediaList"));
    if (!source || source == this) return false;
    close();
    {
        FGuard guard(lock);
        for (CmObject* batch : batchQueue)
            batch->releaseRef();
        batchQueue.clear();
        pending.clear();
        affectedPaths.clear();
        pendingOnlyReplaced = true;
    }
    removeAllMedia();
    setFilter(source->getFilter());
    setLocation(source->getLocation());
    CmArray sourceFolders(0, static_cast<int32>(source->folders.size()) + 1);
    // The array merely lends the source's folders to setFolders, which makes its own clones, so it
    // must not own them.
    sourceFolders.ownership = 0;
    for (FPath* folder : source->folders)
        sourceFolders.add(folder);
    setFolders(sourceFolders);
    includeSubfolders = source->includeSubfolders;
    addMedia(source);
    // refuses() reads this counter and not the items, so it has to follow the new content at once.
    shownCount = count();
    deferChanged(kResultsAdopted);
    return true;
}

namespace
{

Veltraxon::FUnknown* newResultList()
{
    return static_cast<IMediaResultList*>(new MediaList);
}

} // namespace

void MediaList::registerResultListMaker()
{
    static bool registered = false;
    // Repeated calls end here, so the class is registered once.
    if (registered) return;
    registered = true;
    FHostClasses::registerClass(IMediaResultList::iid, &newResultList);
}

// A missing limit refuses everything, as does a limit of 0. The counter moves when update or
// adoptResults finishes, not when something is queued: with a limit of 1000 and 999 shown, a batch
// of 500 is still accepted.
bool MediaList::refuses() const
{
    if (closed) return true;
    UIntValue* limit = mediaResultLimit();
    return !limit || shownCount.load() >= limit->getValue();
}

bool MediaList::enqueueBatch(CmObject* batch, bool keep)
{
    if (!batch || refuses()) return false;
    {
        FGuard guard(lock);
        batch->retain();
        batchQueue.push_back(batch);
        // One batch that is not marked keep turns the flag off, and it stays off until update or
        // adoptResults sets it again.
        pendingOnlyReplaced = pendingOnlyReplaced && keep;
    }
    deferChanged(1);
    return true;
}

bool MediaList::notePendingMedium(IMedium* medium)
{
    if (!medium || refuses()) return false;
    {
        FGuard guard(lock);
        bool known = false;
        pending.put(medium, known);
        if (!known) pendingOnlyReplaced = false;
    }
    // Called after the guard's block has ended, so the lock is not held during the notification.
    deferChanged(1);
    return true;
}

// The caller must hold the lock. A path already noted is not added twice, so update removes it
// once.
void MediaList::notePathLocked(const FPath* path)
{
    if (!path) return;
    std::string key = mediaListKey(*path);
    if (key.empty()) return;
    if (std::find(affectedPaths.begin(), affectedPaths.end(), key) == affectedPaths.end())
        affectedPaths.push_back(std::move(key));
}

bool MediaList::noteAffectedPath(const FPath* path)
{
    if (!path || closed) return false;
    {
        FGuard guard(lock);
        notePathLocked(path);
    }
    deferChanged(1);
    return true;
}

// Turns database changes into noted paths and pending media. Changes older than this list or
// outside its folders are dropped. For a kind that does both, the path makes update look for the
// old row and the medium replaces it; if the medium no longer passes the filter, just the path is
// noted and the row goes.
void MediaList::databaseChanged(const CmArray& changes)
{
    if (closed) return;
    bool noted = false;
    for (int32 i = 0; i < changes.count(); ++i)
    {
        // Closing may happen while the changes are walked; what was noted before that is still
        // announced below.
        if (closed) break;
        void* face = nullptr;
        CmObject* element = changes.at(i);
        if (!element || element->queryInterface(IDataBaseChangeItem::iid, &face) != Veltraxon::kResultOk || !face)
            continue;
        auto* change = static_cast<IDataBaseChangeItem*>(face);
        FPath* path = change->getPath();
        const int32 kind = change->getChangeKind();
        if (change->getTime() < creationTime || !path || !isInside(*path))
        {
            change->release();
            continue;
        }
        IMedium* taken = nullptr;
        if (kind == IDataBaseChangeItem::kInserted || kind == IDataBaseChangeItem::kUpdated ||
            kind == IDataBaseChangeItem::kMoved)
        {
            // The change's own medium gets an extra reference here, so that both ways of obtaining
            // it end with one that is released below.
            IMedium* medium = change->getMedium();
            if (medium)
                medium->addRef();
            else if (MediaBase* base = database ? database : MediaBase::instance())
                medium = base->findMedium(*path);
            IAttributes* attributes = medium ? medium->getInfo() : nullptr;
            if (attributes && filter && filter->matches(attributes))
                taken = medium;
            else if (medium)
                medium->release();
        }
        {
            FGuard guard(lock);
            if (kind >= IDataBaseChangeItem::kRemoved && kind <= IDataBaseChangeItem::kMoved)
            {
                notePathLocked(path);
                // A move touches two places, so the row under the old path has to be looked for as
                // well.
                if (kind == IDataBaseChangeItem::kMoved) notePathLocked(change->getOldPath());
                noted = true;
            }
            if (taken)
            {
                bool known = false;
                pending.put(taken, known);
                if (!known) pendingOnlyReplaced = false;
                noted = true;
            }
        }
        // The pending set took its own reference in put, so the one held here is given back.
        if (taken) taken->release();
        change->release();
    }
    if (noted) deferChanged(1);
}

void MediaList::tell(IMedium* medium)
{
    if (listController && medium) listController->mediumArrived(medium);
}

void MediaList::dropItem(int32 position)
{
    // Must be read before the removal changes the count it depends on. In a partly sorted list
    // sortedCount is the length of the sorted front: with 5 of 8 sorted, removing position 2
    // leaves 4, while removing position 6 leaves 5.
    const bool wasSorted = isWhollySorted();
    if (!items.removeAt(position)) return;
    if (wasSorted)
        sortedCount = items.count();
    else if (position < sortedCount)
        --sortedCount;
}

// Applies the queued input and returns whether the list changed; morePending tells the caller that
// batches are left for another call.
bool MediaList::update(bool& morePending)
{
    const int64 start = FGuiHost::getSystemTime();
    std::vector<std::string> paths;
    Pending arrived;
    std::vector<CmObject*> snapshot;
    {
        FGuard guard(lock);
        paths.swap(affectedPaths);
        // Both halves of the pending set are swapped together, since the indices in byKey fit that
        // one vector.
        std::swap(arrived.media, pending.media);
        std::swap(arrived.byKey, pending.byKey);
        // The batches are copied, not taken: those the budget does not reach must stay queued. The
        // extra references keep them alive while the lock is free.
        snapshot = batchQueue;
        for (CmObject* batch : snapshot) batch->retain();
        pendingOnlyReplaced = true;
    }

    bool changed = false;
    for (const std::string& path : paths)
    {
        // A position of 0 or more is a row still to be handled here; -2 counts as a change with no
        // row left to treat, and other negative values mean nothing was done.
        const int32 position = removeBelow(path);
        if (position == -2) changed = true;
        if (position < 0) continue;
        changed = true;
        // If a medium with the row's key has arrived, the row is replaced where it stands instead
        // of being removed and added anew. Taking it out also keeps the loop below from adding it
        // a second time.
        if (IMedium* medium = arrived.take(MediaItem::pathKeyOf(itemAt(position)->getAttributes())))
        {
            replaceMedium(position, medium);
            tell(medium);
            medium->release();
        }
        else
            dropItem(position);
    }
    for (IMedium* medium : arrived.media)
    {
        if (!medium) continue;
        addMedium(medium);
        tell(medium);
        changed = true;
    }
    arrived.clear();

    size_t processed = 0;
    for (CmObject* batch : snapshot)
    {
        ++processed;
        std::vector<IMedium*> media;
        // A file the list shows already stays as it is: a notice of its
        // write (another scan's) may have brought it before the batch of
        // the query that found it, and the database tells every later write.
        if (batch->isA("WzMedia::MediaListImp"))
        {
            auto* list = static_cast<MediaListImp*>(batch);
            MediaListImp* fresh = list;
            // The first medium already shown triggers a filtered copy of the whole batch, and the
            // changed fresh pointer then ends the loop. A batch without such media is used as it
            // is.
            for (int32 i = 0; i < list->count() && fresh == list; ++i)
                if (indexOf(list->getMedium(i)) >= 0)
                {
                    // Sorted as the batch, so that it still merges in one pass.
                    fresh = new MediaListImp(false);
                    SortLevel levels[3] = {list->getSortLevel(0), list->getSortLevel(1), list->getSortLevel(2)};
                    fresh->setSortLevels(levels);
                    for (int32 k = 0; k < list->count(); ++k)
                        if (IMedium* medium = list->getMedium(k); medium && indexOf(medium) < 0)
                            fresh->addMedium(medium);
                }
            for (int32 i = 0; i < fresh->count(); ++i)
                if (IMedium* medium = fresh->getMedium(i))
                {
                    // The media are remembered with their own references, because a filtered copy
                    // is released before the controller is told about them.
                    medium->addRef();
                    media.push_back(medium);
                }
            addMedia(fresh);
            if (fresh != list) fresh->releaseRef();
        }
        else if (batch->isA("CmContainer"))
        {
            auto* container = static_cast<CmContainer*>(batch);
            CmIterator* walk = container->newIterator();
            while (walk && !walk->done())
                if (IMedium* medium = mediaListMediumOf(walk->next()))
                {
                    if (indexOf(medium) >= 0)
                    {
                        // A skipped medium still carries the reference from mediaListMediumOf; for
                        // the others that reference moves into media and is released after tell.
                        medium->release();
                        continue;
                    }
                    addMedium(medium);
                    media.push_back(medium);
                }
            delete walk;
        }
        for (IMedium* medium : media)
        {
            tell(medium);
            medium->release();
        }
        if (!media.empty()) changed = true;
        // The check follows a finished batch, so at least one is handled per call. If three
        // batches take 120 units each, the second ends at 240 and the third waits.
        if (FGuiHost::getSystemTime() - start > kMediaListBudget) break;
    }
    for (CmObject* batch : snapshot) batch->releaseRef();

    {
        // New batches are added at the back, so the first processed entries are the ones just
        // handled. This drops the queue's own references; those of the snapshot went above.
        FGuard guard(lock);
        for (size_t i = 0; i < processed && !batchQueue.empty(); ++i)
        {
            batchQueue.front()->releaseRef();
            batchQueue.erase(batchQueue.begin());
        }
        morePending = !batchQueue.empty();
    }
    shownCount = items.count();
    // The loop runs over a copy of the vector, so an observer that adds or removes itself in
    // listChanged does not invalidate the iteration.
    if (changed)
        for (IMediaListObserver* observer : std::vector<IMediaListObserver*>(observers)) observer->listChanged(this);
    return changed;
}

void MediaList::getSortLevels(SortLevel levels[3])
{
    for (int32 i = 0; i < 3; ++i) levels[i] = sortLevels[i];
}

bool MediaList::wantsValueStatistics(const char* attributeID)
{
    for (IMediaListObserver* observer : observers)
        if (observer->wantsValueStatistics(attributeID)) return true;
    return false;
}

void MediaList::addObserver(IMediaListObserver* observer)
{
    if (!observer || std::find(observers.begin(), observers.end(), observer) != observers.end()) return;
    observer->addRef();
    observers.push_back(observer);
}

void MediaList::removeObserver(IMediaListObserver* observer)
{
    auto found = std::find(observers.begin(), observers.end(), observer);
    if (found == observers.end()) return;
    observers.erase(found);
    observer->release();
}

void MediaList::setFilter(Filter* value)
{
    // Retaining first keeps the object alive when the same filter is set again.
    if (value) value->retain();
    if (filter) filter->releaseRef();
    filter = value;
}

void MediaList::setLocation(FPath* value)
{
    if (value) value->retain();
    if (location) location->releaseRef();
    location = value;
}

void MediaList::setFolders(const CmContainer& paths)
{
    // The clones are complete before the old folders are released, so the input may refer to the
    // current ones. After the swap copies holds the old set. Entries that are not an FPath are
    // left out.
    std::vector<FPath*> copies;
    CmIterator* walk = paths.newIterator();
    while (!walk->done())
        if (auto* path = dynamic_cast<FPath*>(walk->next()))
            copies.push_back(static_cast<FPath*>(path->clone()));
    delete walk;
    folders.swap(copies);
    for (FPath* old : copies)
        old->releaseRef();
}

bool MediaList::isInside(const FPath& path) const
{
    // The location and the extra folders are alternatives: one match is enough, and a list with
    // neither contains nothing.
    if (isInsideLocation(location, path, includeSubfolders)) return true;
    return std::any_of(folders.begin(), folders.end(), [&](const FPath* folder)
                       { return isInsideLocation(folder, path, includeSubfolders); });
}

} // namespace WzMedia
