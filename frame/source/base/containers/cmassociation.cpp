#include "base/containers/cmassociation.h"

#include "base/archive/farchive.h"

CM_IMPLEMENT_CLASS(CmAssociation, CmObject, 1);

CmAssociation::CmAssociation(const CmAssociation& other)
    : CmObject(other), key(other.key ? other.key->clone() : nullptr),
      value(other.value ? other.value->clone() : nullptr)
{
}

CmAssociation::~CmAssociation()
{
    if (!ownsPair) return;
    if (key) key->releaseRef();
    if (value) value->releaseRef();
}

CmAssociation& CmAssociation::operator=(const CmAssociation& other)
{
    if (&other == this) return *this;
    key = other.key ? other.key->clone() : nullptr;
    value = other.value ? other.value->clone() : nullptr;
    return *this;
}

bool CmAssociation::isEqual(const CmObject* other) const
{
    if (!other || !key || !other->isA("CmAssociation")) return false;
    return key->isEqual(static_cast<const CmAssociation*>(other)->key);
}

int32 CmAssociation::compare(const CmObject* other) const
{
    if (!other || !key || !other->isA("CmAssociation")) return -1;
    return key->compare(static_cast<const CmAssociation*>(other)->key);
}

uint32 CmAssociation::hash(uint32 tableSize) const
{
    return key ? key->hash(tableSize) : CmObject::hash(tableSize);
}

bool CmAssociation::writeBinary(FArchive& archive)
{
    const bool keyWritten = archive.writeObject(key, true);
    const bool valueWritten = archive.writeObject(value, true);
    return keyWritten && valueWritten;
}

bool CmAssociation::readBinary(FArchive& archive)
{
    // A null key or value is a record of its own (written as such by
    // writeBinary); only an archive error marks a failed read.
    // Neither may be the association itself: it would hold itself, and an
    // association that is its own key hashes and compares without end.
    CmObject* newKey = nullptr;
    CmObject* newValue = nullptr;
    {
        const FArchive::ClosedTo closed(archive, this);
        newKey = archive.readObject("CmObject", true);
        newValue = newKey || archive.getError() == 0 ? archive.readObject("CmObject", true) : nullptr;
    }
    if (!newKey && archive.getError() != 0) return false;
    if (!newValue && archive.getError() != 0)
    {
        // The association is dropped on failure: give back what it would have held.
        if (newKey) newKey->releaseRef();
        return false;
    }
    if (ownsPair)
    {
        if (key) key->releaseRef();
        if (value) value->releaseRef();
    }
    key = newKey;
    value = newValue;
    ownsPair = true;
    return true;
}
