#pragma once
// CmAssociation, a key object paired with a value object.
//
// An association takes its identity from its key: it is equal to, ordered and
// hashed as its key is, so that storing associations in an object container
// turns the container into a dictionary. It holds no reference of its own on
// key or value and releases neither: the dictionary holding it does that, by
// its ownership mode.

#include "base/object/cmobject.h"

class CmAssociation : public CmObject
{
    CM_DECLARE_CLASS(CmAssociation, CmObject)

    // Both pointers are stored as they are; either may be null.
    explicit CmAssociation(CmObject* key = nullptr, CmObject* value = nullptr) : key(key), value(value) {}
    // Deep: the copy holds clones of key and value (null stays null).
    CmAssociation(const CmAssociation& other);
    // Takes clones of the other's key and value; what was held before is not released.
    CmAssociation& operator=(const CmAssociation& other);
    // Gives back the key and value of a read association that no dictionary took.
    ~CmAssociation() override;

    // False for null, a non-association or a null key of this one; else the
    // keys' `isEqual`.
    bool isEqual(const CmObject* other) const override;
    // -1 for null, a non-association or a null key of this one; else the keys' `compare`.
    int32 compare(const CmObject* other) const override;
    // The key's hash; the association's own when it has no key.
    uint32 hash(uint32 tableSize) const override;
    // The key, then the value, as shared object records. The references the
    // reader hands over are the association's until a dictionary takes it
    // (disownPair): read into anything else, it gives them back when it goes.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    CmObject* getKey() const { return key; }
    CmObject* getValue() const { return value; }
    // Stores the pointers as they are; nothing is retained or released.
    void setKey(CmObject* newKey) { key = newKey; }
    void setValue(CmObject* newValue) { value = newValue; }
    // A dictionary that takes a read association governs its pair from then on.
    void disownPair() { ownsPair = false; }
    // Whether the association still holds the references its read handed over.
    bool holdsPair() const { return ownsPair; }

private:
    CmObject* key;
    CmObject* value;
    bool ownsPair = false;
};
