#include "storage/net/nobjectlock.h"

#include "base/archive/fattributes.h"

CM_IMPLEMENT_CLASS(NObjectLock, CmObject, 0);

NObjectLock::NObjectLock(int32 objectId) : ownerName(u""), objectId(objectId) {}

void NObjectLock::setOwnerName(const char16* name)
{
    ownerName.assign(name ? name : u"");
}

bool NObjectLock::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("ObjectID", objectId);
    attributes.setWideString("OwnerName", ownerName.text16());
    return true;
}

bool NObjectLock::restoreAttributes(FAttributes& attributes)
{
    int64 id = 0;
    attributes.getInt64("ObjectID", id);
    objectId = static_cast<int32>(id);
    const char16* name = attributes.getWideStringPtr("OwnerName");
    setOwnerName(name);
    return true;
}
