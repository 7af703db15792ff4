#pragma once
// The attribute set of a medium: identifiers (8-bit text) mapped to typed
// values, each with a word of media flags. It is the common currency between
// the audio files, the readers and writers of file metadata and the media
// library, which meet only through `WzMedia::IAttributes`.
//
// Entries live in an ordered array (by identifier, so lookups bisect) of
// `PStringIDMediaAttribute`, the framework's keyed attribute value with the
// media flags beside it. Removing an attribute does not take its entry out: it
// is marked unset (0x20) and keeps its kind with a cleared payload, so that a
// consumer merging the set into stored data can tell "removed" from "never
// set". Setting an unset entry again makes a fresh entry with the new flags;
// setting a live one keeps the flags it has.
//
// Values cross the interface as `Variant`s that refer to the entry's storage
// (never owned), valid while the entry is unchanged. Objects handed in are
// taken over with the caller's reference.
//
// A layout stamp names the entries the set holds: it is new whenever an entry
// is added, replaced or taken out, but not when a value changes in place, and
// no two layouts of any sets share one. So a caller that asks for the same key
// on every block may keep the entry it found while the stamp stays.

#include "base/containers/cmorderedarray.h"
#include "base/values/fattributelist.h"

#include "base/strings/variant.h"

class FAttributes;

namespace WzMedia
{

// Media flags the set itself gives a meaning to; the others are carried.
enum MediaFlags : uint32
{
    kHidden = 0x01,         // the browser does not show it
    kWriteProtected = 0x02, // the user cannot edit it
    kFileAttribute = 0x08,  // derived from the file; copies skip it unless asked
    kUnset = 0x20,         // removed: the entry stays without a value
};

class IAttributes : public Veltraxon::FUnknown
{
public:
    // Also true for an unset entry.
    virtual bool hasAttribute(const char* id) = 0;
    // 0 when found, not unset and converted; 1 otherwise.
    virtual tresult getAttribute(const char* id, Variant& value) = 0;
    // Always 0. An empty value or a null object removes the attribute.
    virtual tresult setAttribute(const char* id, const Variant& value, uint32 flags) = 0;
    // 0 when an entry existed, 1 otherwise.
    virtual tresult removeAttribute(const char* id) = 0;
    // Unset entries included.
    virtual int32 countAttributes() = 0;
    // Null outside 0 .. count - 1.
    virtual const char* getAttributeID(int32 index) = 0;
    // The identifier (null outside the range or for a value that does not
    // convert); writes the media flags and, when `value` is given, the value.
    virtual const char* getAttributeAt(int32 index, uint32& flags, Variant* value) = 0;
    // 0, or 1 when there is no entry.
    virtual tresult getAttributeFlags(const char* id, uint32& flags) = 0;
    // Replaces the flags word; 0, or 1 when there is no entry.
    virtual tresult setAttributeFlags(const char* id, uint32 flags) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IAttributes() = default;
};

// One entry: a keyed attribute value and its media flags.
class PStringIDMediaAttribute : public FStringIDAttribute
{
public:
    const char* className() const override { return "WzMedia::PStringIDMediaAttribute"; }
    bool isTypeOf(const char* name) const override;
    bool isA(const char* name) const override;
    CmObject* clone() const override { return new PStringIDMediaAttribute(*this); }
    // Archives write the entries under the class name: readers make them by it.
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;

    explicit PStringIDMediaAttribute(const char* key = nullptr, int32 entryArgument = 0,
                                     uint32 mediaFlags = 0)
        : FStringIDAttribute(key, entryArgument), mediaFlags(mediaFlags)
    {
    }
    PStringIDMediaAttribute(const PStringIDMediaAttribute& other) = default;
    ~PStringIDMediaAttribute() override = default;

    uint32 getMediaFlags() const { return mediaFlags; }
    void setMediaFlags(uint32 flags) { mediaFlags = flags; }
    bool isUnset() const { return (mediaFlags & kUnset) != 0; }

private:
    uint32 mediaFlags;
};

class PAttributes : public IAttributes, public CmObject
{
public:
    const char* className() const override { return "WzMedia::PAttributes"; }
    bool isTypeOf(const char* name) const override;
    bool isA(const char* name) const override;
    FClass* classInfo() const override { return &classRecord; }
    CmObject* clone() const override { return new PAttributes(*this); }
    static FClass classRecord;

    PAttributes() = default;
    // Clones every entry into a new array.
    PAttributes(const PAttributes& other);
    // Replaces every entry by clones of the other's.
    PAttributes& operator=(const PAttributes& other);
    ~PAttributes() override = default;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool hasAttribute(const char* id) override;
    tresult getAttribute(const char* id, Variant& value) override;
    tresult setAttribute(const char* id, const Variant& value, uint32 flags) override;
    tresult removeAttribute(const char* id) override;
    int32 countAttributes() override;
    const char* getAttributeID(int32 index) override;
    const char* getAttributeAt(int32 index, uint32& flags, Variant* value) override;
    tresult getAttributeFlags(const char* id, uint32& flags) override;
    tresult setAttributeFlags(const char* id, uint32 flags) override;

    // The persistence hooks: the entries as a string-keyed list under "List".
    virtual bool storeList(FAttributes& attributes);
    virtual bool restoreList(FAttributes& attributes);
    bool storeAttributes(FAttributes& attributes) override { return storeList(attributes); }
    bool restoreAttributes(FAttributes& attributes) override { return restoreList(attributes); }

    // Takes every entry out, unset ones included.
    void clear();
    uint64 getLayoutStamp() const { return layoutStamp; }
    // The entry, null when there is none.
    PStringIDMediaAttribute* findEntry(const char* id) const { return entries.find(id); }
    PStringIDMediaAttribute* entryAt(int32 index) const;

    // A new empty set answered as its interface (host classes).
    static Veltraxon::FUnknown* createInstance();

private:
    using List = FAttributeList<PStringIDMediaAttribute, const char*, CmOrderedArray>;
    void copyEntriesFrom(const PAttributes& other);
    // A stamp no layout had before.
    static uint64 newStamp();

    List entries;
    uint64 layoutStamp = newStamp();
};

// Copies one attribute with its media flags. A value that is a framework
// object is stored as a new instance of it, another interface with a
// reference added. False when the source lacks the attribute (or holds it
// unset).
bool copyAttribute(IAttributes* target, const char* id, IAttributes* source);
// Copies every entry of the source in index order as copyAttribute does
// (an unset entry has nothing to copy); entries flagged 0x08 only with
// `includeFileAttributes`. True.
bool copyAttributes(IAttributes* target, IAttributes* source, bool includeFileAttributes);

// Modes of syncAttributes.
enum SyncMode : int32
{
    kSyncAdd = 1,
    kSyncUpdate = 2,
    kSyncRemove = 4,
};
// Brings the target in line with the source: update what both have, remove
// (leave unset) what the source lacks, add every entry of the source, as the
// mode bits ask.
void syncAttributes(IAttributes* source, IAttributes* target, int32 mode);

} // namespace WzMedia
