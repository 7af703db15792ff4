#pragma once
// NObjectLock, the record of one shared object locked during a collaboration:
// the object's number and the name of the participant holding the lock. It
// travels as an attribute list; its state fields are kept and copied with the
// record but neither saved nor read.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class NObjectLock : public CmObject
{
    CM_DECLARE_CLASS(NObjectLock, CmObject)

    static constexpr int32 kLockDataSize = 16;

    // Empty owner name; created by name the number is 0.
    explicit NObjectLock(int32 objectId = 0);
    NObjectLock(const NObjectLock& other) = default;
    NObjectLock& operator=(const NObjectLock& other) = default;
    ~NObjectLock() override = default;

    // "ObjectID" (64-bit integer) and "OwnerName" (16-bit text).
    bool storeAttributes(FAttributes& attributes) override;
    // A missing key gives 0 or the empty name.
    bool restoreAttributes(FAttributes& attributes) override;

    const FString& getOwnerName() const { return ownerName; }
    void setOwnerName(const char16* name);
    int32 getObjectId() const { return objectId; }
    void setObjectId(int32 id) { objectId = id; }
    uint8 getLockState() const { return lockState; }
    void setLockState(uint8 state) { lockState = state; }
    const uint8* getLockData() const { return lockData; }
    uint8* getLockData() { return lockData; }

private:
    FString ownerName;
    int32 objectId;
    uint8 lockState = 0;
    uint8 lockData[kLockDataSize] = {};
};
