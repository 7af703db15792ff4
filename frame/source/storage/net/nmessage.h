#pragma once
// NMessage: a message that carries a clone of one object of the sender's, for
// receivers on this computer. The clone is the message's own; a copy of the
// message clones it again, so that two messages never share it. The binary
// form is FMessage's: the attached object stays on this computer.

#include "base/messages/fmessage.h"

class NMessage : public FMessage
{
    CM_DECLARE_CLASS(NMessage, FMessage)

    NMessage() = default;
    // `object` is cloned (null attaches nothing).
    NMessage(const char8* name, const CmObject* object);
    NMessage(const NMessage& other);
    NMessage& operator=(const NMessage&) = delete;
    ~NMessage() override;

    // The attached clone, or null; no reference added.
    CmObject* getAttachedObject() const { return attachedObject; }

private:
    CmObject* attachedObject = nullptr;
};
