#pragma once
// What the media browser shows: the media found for a location and a filter
// as an ordered, sortable list of media items, with a statistic of which
// attributes the media carry (and, on request, which values).
//
// `MediaListImp` is the plain list; `ListMedium` is a list that is itself a
// medium, so that a selection of several media is inspected and edited as
// one. A list and its items are used by one thread at a time (the thread that
// builds a batch, or the one that shows the list).
//
// No list grows past the process-wide result limit through single additions.

#include "audio/files/audiofile.h"
#include "audio/media/imedialist.h"
#include "audio/media/pattributes.h"
#include "base/threads/flock.h"
#include "base/values/cmvariant.h"
#include "media/lists/pindexcont.h"

#include <string>
#include <unordered_map>
#include <vector>

class UIntValue;

namespace WzMedia
{

class MediaListImp;

// The result limit of media lists ("max Results"): null while it does not
// exist (before start-up and after shut-down).
UIntValue* mediaResultLimit();
// Start-up and shut-down of the limit (the initializer and terminator
// "MediaList" call these; tests too).
void createMediaResultLimit();
void releaseMediaResultLimit();

// One medium of a list, keyed by the native path of its file.
class MediaItem : public PIndexItem
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaItem, PIndexItem)

public:
    // Holds the medium and its attribute set, taken once.
    MediaItem(IMedium* medium, MediaListImp* owner);
    MediaItem(const MediaItem& other);
    MediaItem& operator=(const MediaItem&) = delete;
    ~MediaItem() override;
    CmObject* clone() const override { return new MediaItem(*this); }

    IMedium* getMedium() const { return medium; }
    IAttributes* getAttributes() const { return attributes; }
    MediaListImp* getOwner() const { return owner; }
    void setOwner(MediaListImp* list) { owner = list; }
    bool isFolder() const { return folder; }

    // Folders first, then media without a value for the attribute, then by
    // value; 0 for the same medium.
    int32 compareFor(const MediaItem& other, const char* attributeID) const;
    // By the owner's primary sort key (0 without one), reversed when it is
    // descending.
    int32 compare(const CmObject* other) const override;

    // The native path of the "FilePath" object; empty without one.
    static std::string pathKeyOf(IAttributes* attributes);

private:
    // The value of the attribute, cached for the last attribute asked.
    const CmVariant* valueFor(const char* attributeID) const;

    IMedium* medium = nullptr;
    IAttributes* attributes = nullptr;
    MediaListImp* owner = nullptr;
    bool folder = false;
    mutable std::string cachedAttributeID;
    mutable CmVariant cachedValue;
    mutable bool cached = false;
};

// The value counts of one attribute over a list: one entry per distinct value
// in ascending order of value, and a flag raised whenever a count rises or a
// value is added. The list that makes it changes it on the thread of its
// update; holders of a reference read it from others (the statistics hook
// answers the browser's filters on the GUI thread), so every access takes the
// object's own lock.
class OrderedArrayWithFlags : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::OrderedArrayWithFlags, CmObject)

public:
    struct ValuesStatEntry
    {
        CmVariant value;
        int32 count;
    };

    OrderedArrayWithFlags() = default;
    // The entries and the flag; a lock of its own.
    OrderedArrayWithFlags(const OrderedArrayWithFlags& other);
    OrderedArrayWithFlags& operator=(const OrderedArrayWithFlags&) = delete;
    CmObject* clone() const override { return new OrderedArrayWithFlags(*this); }

    // `count` more media with the value: its count rises, or it joins at its
    // sorted place. Raises the flag.
    void addValue(const CmVariant& value, int32 count = 1);
    // One medium less: its count falls, never below 0; the entry stays.
    // Raises the flag too: what was derived from the counts is out of date.
    void removeValue(const CmVariant& value);
    void removeAll();
    // 0 for a value without entry.
    int32 countOf(const CmVariant& value) const;
    int32 count() const;
    // A copy of the entries, in order.
    std::vector<ValuesStatEntry> entries() const;
    bool hasChanged() const;
    // Lowers the flag and answers whether it was raised.
    bool takeChanged();
    // Rises with every change. Several readers may derive counts of their own
    // from one object: each compares the number it built from, since one
    // reader lowering the shared flag would hide the change from the others.
    uint32 changeCount() const;

private:
    // The position of the value, or where it goes; call locked.
    size_t findLocked(const CmVariant& value, bool& found) const;

    mutable FLock lock;
    std::vector<ValuesStatEntry> values;
    bool changed = false;
    uint32 changes = 0;
};

// How many media of a list carry an attribute, and with which values.
struct MediaAttributeStatistic
{
    MediaAttributeStatistic() = default;
    // A copy counts the values in an object of its own.
    MediaAttributeStatistic(const MediaAttributeStatistic& other);
    MediaAttributeStatistic& operator=(const MediaAttributeStatistic& other);
    MediaAttributeStatistic(MediaAttributeStatistic&& other) noexcept;
    MediaAttributeStatistic& operator=(MediaAttributeStatistic&& other) noexcept;
    ~MediaAttributeStatistic();

    std::string attributeID;
    // Never below 1 once made.
    int32 count = 0;
    bool keepsValues = false;
    // One reference; made with the statistic when it keeps values, else null.
    OrderedArrayWithFlags* values = nullptr;
};

class MediaListImp : public CmObject, public IMediaList
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaListImp, CmObject)

public:
    struct SortLevel
    {
        std::string attributeID;
        bool descending = false;
    };

    explicit MediaListImp(bool keepStatistics);
    // Copies the items (new items of the same media), the sort state and the
    // statistics.
    MediaListImp(const MediaListImp& other);
    MediaListImp& operator=(const MediaListImp&) = delete;
    ~MediaListImp() override;
    CmObject* clone() const override { return new MediaListImp(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // IMediaList: no reference added; null outside 0 .. count - 1.
    IMedium* getMedium(int32 index) override;
    // The position of the item keyed with the medium's file path; -1.
    int32 indexOf(IMedium* medium) override;
    int32 count() override { return items.count(); }
    // Whether the statistics keep the values of the attribute.
    virtual bool wantsValueStatistics(const char* attributeID);

    // The position, or -1 for no medium, without the limit and when the list
    // already holds the limit.
    int32 addMedium(IMedium* medium);
    // All media of the other list, however many, unless this one already
    // holds the limit. A wholly sorted list merges another sorted by the same
    // key in one pass.
    void addMedia(MediaListImp* other);
    // Takes out every item with its statistics and forgets the media type;
    // the sort keys stay.
    void removeAllMedia();
    // A new item for the medium; false outside the list or without statistics.
    bool replaceMedium(int32 position, IMedium* medium);
    // Takes out the media at or inside the path (ignoring case): the first
    // item keyed exactly with the path stays and its position is the answer;
    // -1 when nothing matched, -2 when only media inside went.
    int32 removeBelow(const std::string& path);

    // False for no attribute and for the key and direction it has; otherwise
    // the levels shift down, the list is sorted and true.
    bool setSortKey(const char* attributeID, bool descending);
    const SortLevel& getSortLevel(int32 level) const { return sortLevels[level]; }
    void setSortLevels(const SortLevel levels[3]);
    bool isWhollySorted() const { return sortedCount == items.count(); }
    int32 getSortedCount() const { return sortedCount; }

    // "Mixed" when the media have different types.
    const std::string& getMediaType() const { return mediaType; }
    bool keepsStatistics() const { return statisticsKept; }
    int32 countStatistics() const { return static_cast<int32>(statistics.size()); }
    // Null outside the range or for an attribute nobody carries.
    const MediaAttributeStatistic* statisticAt(int32 index) const;
    const MediaAttributeStatistic* findStatistic(const char* attributeID) const;
    // The value counts of the attribute (no reference added); null when the
    // list keeps none for it.
    OrderedArrayWithFlags* valueStatistics(const char* attributeID) const;
    // The attributes every item carries, in statistics order.
    void collectCommonAttributes(std::vector<std::string>& target) const;
    // The different values of the attribute in list order, at most `maximum`
    // when above 0.
    void collectValues(const char* attributeID, std::vector<CmVariant>& target, int32 maximum) const;

    MediaItem* itemAt(int32 index) const { return static_cast<MediaItem*>(items.at(index)); }

protected:
    void addStatistics(IAttributes* attributes);
    void removeStatistics(IAttributes* attributes);

    int32 sortedCount = 0;
    SortLevel sortLevels[3];
    PIndexCont items;
    std::string mediaType;
    bool mediaTypeOpen = true;
    bool mixedMediaTypes = false;
    bool statisticsKept;
    std::vector<MediaAttributeStatistic> statistics;
    std::unordered_map<std::string, std::size_t> statisticIndex;

private:
    void noteMediaType(const Variant& value);
    bool atLimit() const;
};

// A list that is a medium: its attribute set spans all its media.
class ListMedium : public MediaListImp, public IMedium, public IAttributes
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ListMedium, MediaListImp)

public:
    ListMedium() : MediaListImp(true) {}
    ListMedium(const ListMedium& other) : MediaListImp(other), IMedium(), IAttributes() {}
    CmObject* clone() const override { return new ListMedium(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // IMedium
    IAttributes* getInfo() override { return this; }
    bool saveInfo() override { return false; }
    bool setChunkEnabled(const char* /*id*/, bool /*on*/) override { return false; }
    // Every medium can write (also for an empty list).
    bool canWrite() override;
    bool isAvailable() override { return true; }

    // IAttributes over all media.
    // Every medium has it (true for an empty list).
    bool hasAttribute(const char* id) override;
    // "MediaType" the summary, "FileSize" the sum, others the first value.
    tresult getAttribute(const char* id, Variant& value) override;
    tresult setAttribute(const char* id, const Variant& value, uint32 flags) override;
    tresult removeAttribute(const char* id) override;
    int32 countAttributes() override { return countStatistics(); }
    const char* getAttributeID(int32 index) override;
    const char* getAttributeAt(int32 index, uint32& flags, Variant* value) override;
    // The flags of all media together, 0x10 when their values differ.
    tresult getAttributeFlags(const char* id, uint32& flags) override;
    tresult setAttributeFlags(const char* /*id*/, uint32 /*flags*/) override { return 1; }
};

} // namespace WzMedia
