#pragma once
// Dictionaries: object containers whose elements are CmAssociations, one per
// key. One set of dictionary operations sits over three containers:
//   CmDictionary       over CmDLinkedList: order of addition, keys matched by `isEqual`;
//   CmHashDictionary   over CmHashTable:   the key's bucket, then `isEqual`;
//   CmBTreeDictionary  over CmBTree:       sorted, keys matched by `compare`.
// A key is looked up through a temporary association (key, null) handed to the
// container's own search, so the container decides how keys match.
//
// The container's ownership mode governs the keys and values as well as the
// associations: mode 1 owns them, mode 2 shares them (retains on insertion),
// mode 0 only holds them. Associations themselves belong to the dictionary in
// every mode: removal by key and `removeAll` give up the dictionary's reference
// also in mode 0. `removeAt` is the container's and releases the association
// only, never its key and value.

#include "base/containers/cmassociation.h"
#include "base/containers/cmbtree.h"
#include "base/containers/cmdlinkedlist.h"
#include "base/containers/cmhashtable.h"

#include <type_traits>

// The dictionary operations over a container class; the three dictionaries
// below are its only instances.
template <class Container>
class CmDictionaryBase : public Container
{
public:
    CmDictionaryBase() = default;
    // The container's shape: the bucket count of a table, the order of a tree.
    explicit CmDictionaryBase(int32 shape) requires std::is_constructible_v<Container, int32>
        : Container(shape)
    {
    }
    // Copies and assignments belong to the dictionaries themselves, which must
    // add through the dictionary's own `copyFrom`.
    CmDictionaryBase(const CmDictionaryBase&) = delete;
    CmDictionaryBase& operator=(const CmDictionaryBase&) = delete;
    // Runs the dictionary's `removeAll` before the container goes.
    ~CmDictionaryBase() override;

    // Mode 0 while reading: each association read goes through `add`, so
    // anything else and repeated keys are dropped; afterwards the stored mode
    // as modeAfterReading gives it.
    bool readBinary(FArchive& archive) override;

    // False for null, a non-association or a key already present.
    bool add(CmObject* object) override;
    // The stored key matching `key` (not the argument), or null.
    CmObject* find(const CmObject* key) const override;
    bool contains(const CmObject* key) const override;
    // The number of stored associations whose key matches.
    int32 occurrencesOf(const CmObject* key) const override;
    // Takes out the key's association; its key and value are released by the
    // removal rule, and the association is released in every mode.
    bool remove(CmObject* key) override;
    // Releases every key and value by the removal rule and every association
    // once; the mode is left as it was.
    void removeAll() override;
    // Takes the other's mode and adds its associations (clones in mode 1).
    void copyFrom(const CmContainer& other) override;

    // Stores a new association of (key, value); false, and the new association
    // destroyed, when the key is present already.
    bool addAssociation(CmObject* key, CmObject* value);
    CmAssociation* findAssociation(const CmObject* key) const;
    // The value stored for the key; null when the key is absent or its value is.
    CmObject* valueFor(const CmObject* key) const;
    // Swaps the key's value: the old one goes by the removal rule, the new one
    // comes by the insertion rule. False when the key is absent.
    bool replaceValue(const CmObject* key, CmObject* value);

protected:
    // The key and value side of the insertion and removal rules.
    void retainPair(CmAssociation* association) const;
    void releasePair(CmAssociation* association) const;
    // Gives back an element read from an archive that `add` refused.
    void drop(CmObject* element) const;
};

extern template class CmDictionaryBase<CmDLinkedList>;
extern template class CmDictionaryBase<CmHashTable>;
extern template class CmDictionaryBase<CmBTree>;

class CmDictionary : public CmDictionaryBase<CmDLinkedList>
{
    CM_DECLARE_CLASS(CmDictionary, CmDLinkedList)

    CmDictionary() = default;
    CmDictionary(const CmDictionary& other);
    CmDictionary& operator=(const CmDictionary& other);

    // Walking from the head: the key of the first association whose value is
    // set and equal (by the value's `isEqual`) to the object; null when none.
    CmObject* keyForValue(const CmObject* object) const;
};

class CmHashDictionary : public CmDictionaryBase<CmHashTable>
{
    CM_DECLARE_CLASS(CmHashDictionary, CmHashTable)

    explicit CmHashDictionary(int32 bucketCount = 10);
    // Same bucket count and hash function, then the other's associations.
    CmHashDictionary(const CmHashDictionary& other);
    CmHashDictionary& operator=(const CmHashDictionary& other);
};

class CmBTreeDictionary : public CmDictionaryBase<CmBTree>
{
    CM_DECLARE_CLASS(CmBTreeDictionary, CmBTree)

    explicit CmBTreeDictionary(int32 order = 3);
    // Same order, then the other's associations.
    CmBTreeDictionary(const CmBTreeDictionary& other);
    CmBTreeDictionary& operator=(const CmBTreeDictionary& other);
};
