#pragma once
// FAttributeList: a keyed list of attribute values kept in an ordered array,
// one entry per key, that model objects, menu items and the plug-in attribute
// list carry. Its one field is the array, made on first use (initial size 0,
// growth step 10, owning its entries), so an unused list costs one pointer.
//
// `TAttribute` is the keyed value class (constructed from a key and an entry
// argument, comparing by key), `TKey` its key type and `TArray` the array:
// a CmOrderedArray keeps the entries in key order and finds them by bisection,
// a CmArray keeps them in insertion order.
//
// The entry argument of a new entry gives its entry flags: bit 1 flag 0x40
// (not archived), bit 2 flag 0x80 (not copied). Existing entries keep theirs.
//
// Binary form: a signed 32-bit count, then each entry in its own binary form
// (key, then value). Entries flagged not archived (0x40) and raw pointers
// (0x200) are neither written nor counted; a list never made writes 0. A
// stored count below 1 leaves the list in memory as it is. Reading grows the
// list entry by entry, so a damaged count costs no more than the stream
// holds; entries whose object cannot be read are passed over.

#include "base/values/fattributevalue.h"

class FArchive;

// The count of the binary form, on the archive's stream.
struct FAttributeListBinary
{
    static bool writeCount(FArchive& archive, int32 count);
    static bool readCount(FArchive& archive, int32& count);
    // True, with the error cleared, when an entry failed with kBadData or
    // kLoadFailed; false for any other failure.
    static bool isSkippableError(FArchive& archive);
    // No error is pending on the archive.
    static bool isClean(FArchive& archive);
};

#include <type_traits>

template <class TAttribute, class TKey, class TArray>
class FAttributeList
{
public:
    FAttributeList() = default;
    FAttributeList(const FAttributeList&) = delete;
    FAttributeList& operator=(const FAttributeList&) = delete;
    // Releasing the array releases every entry.
    ~FAttributeList()
    {
        if (array) array->releaseRef();
    }

    // The array, made on first use.
    TArray& list()
    {
        if (!array)
        {
            array = new TArray(0, 10);
            array->ownership = 1;
        }
        return *array;
    }
    TArray& getList() { return list(); }
    // The array or null when none was made yet.
    TArray* getArray() const { return array; }

    TAttribute* find(TKey key) const
    {
        const int32 index = indexOfKey(key);
        return index < 0 ? nullptr : static_cast<TAttribute*>(array->at(index));
    }

    int32 indexOfKey(TKey key) const
    {
        if (!array || !isValidKey(key)) return -1;
        const TAttribute probe(key);
        if constexpr (requires { array->findIndex(&probe); })
            return array->findIndex(&probe);
        else
            return array->indexOfEqual(&probe);
    }
    int32 indexOf(TKey key) const { return indexOfKey(key); }

    bool setInt(TKey key, int64 value, int32 entryArgument = 0)
    {
        TAttribute* entry = findOrAdd(key, entryArgument);
        if (!entry) return false;
        entry->setInt(value);
        return true;
    }

    bool setFloat(TKey key, double value, int32 entryArgument = 0)
    {
        TAttribute* entry = findOrAdd(key, entryArgument);
        if (!entry) return false;
        entry->setFloat(value);
        return true;
    }

    // Copied unless borrowed; borrowed text must outlive the entry.
    bool setWideString(TKey key, const char16* text, bool borrow = false, int32 entryArgument = 0)
    {
        TAttribute* entry = findOrAdd(key, entryArgument);
        if (!entry) return false;
        entry->setString16(text, borrow);
        return true;
    }

    bool setString16(TKey key, const char16* text, bool refer = false, int32 entryArgument = 0)
    {
        return setWideString(key, text, refer, entryArgument);
    }

    // Copied unless referred; referred text must outlive the entry.
    bool setString8(TKey key, const char8* text, bool refer = false, int32 entryArgument = 0)
    {
        TAttribute* entry = findOrAdd(key, entryArgument);
        if (!entry) return false;
        entry->setString8(text, refer);
        return true;
    }

    // An untyped address, never archived: a new entry is flagged not archived,
    // and not copied as well when `option` has bit 0x2.
    bool setPointer(TKey key, void* pointer, int32 option = 0)
    {
        TAttribute* entry = findOrAdd(key, 1 | (option & 2));
        if (!entry) return false;
        entry->setPointer(pointer);
        return true;
    }

    // Mode 0 plain, 1 owned (the caller's reference is taken over), 2 shared.
    // A null object removes the key's entry.
    bool setObject(TKey key, CmObject* object, int32 mode = 0, int32 entryArgument = 0)
    {
        return setHeld(key, object, mode, entryArgument);
    }
    // The same for a plug-in interface.
    bool setInterface(TKey key, Veltraxon::FUnknown* unknown, int32 mode = 0, int32 entryArgument = 0)
    {
        return setHeld(key, unknown, mode, entryArgument);
    }

    // The integer under the key, or its text read as one; false (value
    // untouched) when absent or neither.
    bool getInt(TKey key, int64& value) const
    {
        TAttribute* entry = find(key);
        if (!entry) return false;
        if (entry->getKind() == FAttributeValue::kInteger)
        {
            value = entry->getInt();
            return true;
        }
        int64 number = 0;
        const char16* text = entry->getKind() == FAttributeValue::kText ? entry->getString() : nullptr;
        if (!text || !Veltraxon::ConstString::scanInt64(text, number, true)) return false;
        value = number;
        return true;
    }

    // The stored integer, else a stored text read as an integer, else 0.
    int64 getIntOrZero(TKey key) const
    {
        TAttribute* entry = find(key);
        return entry ? entry->getInt() : 0;
    }

    // True when an entry was removed (and released).
    bool removeAttribute(TKey key)
    {
        const int32 index = indexOfKey(key);
        return index >= 0 && array->removeAt(index);
    }

    // The object of an object entry or the framework object behind an
    // interface entry, accepted by `isA(className)` when a name is given. No
    // reference added.
    CmObject* getObject(TKey key, const char* className = nullptr) const
    {
        TAttribute* entry = find(key);
        if (!entry) return nullptr;
        CmObject* object = entry->getObject();
        if (!object) object = CmObject::castFromUnknown(entry->getUnknown(), "CmObject");
        if (object && className && !object->isA(className)) return nullptr;
        return object;
    }

    // Writes every entry none of whose flags is in `excluded`; false when the
    // count or an entry cannot be written (the entries before it are written).
    bool writeBinary(FArchive& archive,
                     uint16 excluded = FAttributeValue::kEntryFlag1 | FAttributeValue::kPointer) const
    {
        int32 written = 0;
        for (int32 i = 0; array && i < array->count(); ++i)
            if (!(static_cast<TAttribute*>(array->at(i))->getFlags() & excluded)) ++written;
        if (!FAttributeListBinary::writeCount(archive, written)) return false;
        for (int32 i = 0; array && i < array->count(); ++i)
        {
            auto* entry = static_cast<TAttribute*>(array->at(i));
            if (entry->getFlags() & excluded) continue;
            if (!entry->writeBinary(archive)) return false;
        }
        return true;
    }

    // Reads a list written by writeBinary. A stored count below 1 keeps the
    // entries the list already has (and succeeds); otherwise the list is
    // emptied and takes the entries read. An entry that fails with kBadData
    // or kLoadFailed (an object inside it that cannot be made) is passed
    // over, the error cleared; any other failure stops with false, so that a
    // damaged count costs no more than the data holds.
    bool readBinary(FArchive& archive)
    {
        int32 stored = 0;
        if (!FAttributeListBinary::readCount(archive, stored)) return false;
        if (stored < 1) return true;
        if (array) array->removeAll();
        for (int32 i = 0; i < stored; ++i)
        {
            // Only an error this entry caused is passed over; one left by
            // what was read before stays for the caller.
            const bool clean = FAttributeListBinary::isClean(archive);
            auto* entry = new TAttribute();
            if (!entry->readBinary(archive))
            {
                entry->releaseRef();
                if (clean && FAttributeListBinary::isSkippableError(archive)) continue;
                return false;
            }
            // Damaged data may name a key twice; the later entry wins.
            int32 index = -1;
            if (array)
            {
                if constexpr (requires { array->findIndex(entry); })
                    index = array->findIndex(entry);
                else
                    index = array->indexOfEqual(entry);
            }
            if (index >= 0) array->removeAt(index);
            if (!list().add(entry))
            {
                entry->releaseRef();
                return false;
            }
        }
        return true;
    }

private:
    static bool isValidKey(TKey key)
    {
        if constexpr (std::is_pointer_v<TKey>)
            return key != nullptr;
        else
            return true;
    }

    template <class THeld>
    bool setHeld(TKey key, THeld* held, int32 mode, int32 entryArgument)
    {
        if (!isValidKey(key)) return false;
        const uint16 ownership =
            mode == 1 ? FAttributeValue::kOwned : (mode == 2 ? FAttributeValue::kShared : 0);
        const int32 index = indexOfKey(key);
        if (index >= 0)
        {
            if (!held)
                array->removeAt(index);
            else if constexpr (std::is_same_v<THeld, CmObject>)
                static_cast<TAttribute*>(array->at(index))->setObject(held, ownership);
            else
                static_cast<TAttribute*>(array->at(index))->setUnknown(held, ownership);
            return true;
        }
        if (!held) return true;
        auto* entry = new TAttribute(key, entryArgument);
        if constexpr (std::is_same_v<THeld, CmObject>)
            entry->setObject(held, ownership);
        else
            entry->setUnknown(held, ownership);
        if (list().add(entry)) return true;
        entry->releaseRef();
        return false;
    }

    TAttribute* findOrAdd(TKey key, int32 entryArgument)
    {
        if (!isValidKey(key)) return nullptr;
        if (TAttribute* entry = find(key)) return entry;
        auto* entry = new TAttribute(key, entryArgument);
        if (list().add(entry)) return entry;
        entry->releaseRef();
        return nullptr;
    }

    TArray* array = nullptr;
};
