#include "storage/net/nmessage.h"

CM_IMPLEMENT_CLASS(NMessage, FMessage, 0);

NMessage::NMessage(const char8* name, const CmObject* object)
    : FMessage(name), attachedObject(object ? object->clone() : nullptr)
{
}

NMessage::NMessage(const NMessage& other)
    : FMessage(other), attachedObject(other.attachedObject ? other.attachedObject->clone() : nullptr)
{
}

NMessage::~NMessage()
{
    if (attachedObject) attachedObject->releaseRef();
}
