#pragma once
// FAttributeList: a keyed list of attribute values kept in an ordered array,
// one entry per key, that model objects, menu items and the plug-in attribute
// list carry. Its one field is the array, made on first use (initial size 0,
// growth step 10, owning its entries), so an unused list costs one pointer.
//
// `TAttribute` is the keyed value class (constructed from a key and an entry
// argument, comparing by key), `TKey` its key type and `TArray` the ordered
// array that keeps the entries in key order.

#include "base/values/fattributevalue.h"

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
        return array->findIndex(&probe);
    }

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

    // Mode 0 plain, 1 owned (the caller's reference is taken over), 2 shared.
    // A null object removes the key's entry.
    bool setObject(TKey key, CmObject* object, int32 mode = 0, int32 entryArgument = 0)
    {
        if (!isValidKey(key)) return false;
        const uint16 ownership =
            mode == 1 ? FAttributeValue::kOwned : (mode == 2 ? FAttributeValue::kShared : 0);
        const int32 index = indexOfKey(key);
        if (index >= 0)
        {
            if (object)
                static_cast<TAttribute*>(array->at(index))->setObject(object, ownership);
            else
                array->removeAt(index);
            return true;
        }
        if (!object) return true;
        auto* entry = new TAttribute(key, entryArgument);
        entry->setObject(object, ownership);
        if (list().add(entry)) return true;
        entry->releaseRef();
        return false;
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

private:
    static bool isValidKey(TKey key)
    {
        if constexpr (std::is_pointer_v<TKey>)
            return key != nullptr;
        else
            return true;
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
