#pragma once
// Undoable changes of one named attribute of a data node (a medium of the
// pool, for instance): an integer, a floating-point number, a text or an
// object. Each command works by exchange: performing it puts the value it
// holds under the name and keeps the value that was there, so undo is the
// same operation. What it keeps is the previous entry as it was, in its own
// kind and width (a 64-bit integer, a double, a text, an object, or no entry
// at all), so undo gives back exactly what the user had. The node is not
// held: it must outlive the command.

#include "model/commands/mcommand.h"

class FAttributeValue;

class MSetMediaAttribCommand : public MCommand
{
    CM_DECLARE_ABSTRACT_CLASS(MSetMediaAttribCommand, MCommand)

public:
    MSetMediaAttribCommand() = default;
    MSetMediaAttribCommand(const MSetMediaAttribCommand& other);
    MSetMediaAttribCommand& operator=(const MSetMediaAttribCommand&) = delete;
    ~MSetMediaAttribCommand() override;

    // Adds the node to `nodes`.
    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    // The exchange; a command without a node does nothing.
    void doIt() override;
    void undoIt() override { doIt(); }

    MDataNode* getTarget() const { return target; }
    const FString& getAttributeName() const { return attributeName; }

protected:
    // `held` is the value the next run puts (null: no entry); taken over.
    MSetMediaAttribCommand(MDataNode* target, const char8* name, FAttributeValue* held);

private:
    FString attributeName;
    MDataNode* target = nullptr;
    FAttributeValue* held = nullptr;
};

class MSetMediaLongAttribCommand : public MSetMediaAttribCommand
{
    CM_DECLARE_CLASS(MSetMediaLongAttribCommand, MSetMediaAttribCommand)

public:
    MSetMediaLongAttribCommand() = default;
    MSetMediaLongAttribCommand(MDataNode* target, const char8* name, int32 value);
    MSetMediaLongAttribCommand(const MSetMediaLongAttribCommand& other) = default;
};

class MSetMediaFloatAttribCommand : public MSetMediaAttribCommand
{
    CM_DECLARE_CLASS(MSetMediaFloatAttribCommand, MSetMediaAttribCommand)

public:
    MSetMediaFloatAttribCommand() = default;
    MSetMediaFloatAttribCommand(MDataNode* target, const char8* name, float value);
    MSetMediaFloatAttribCommand(const MSetMediaFloatAttribCommand& other) = default;
};

class MSetMediaStringAttribCommand : public MSetMediaAttribCommand
{
    CM_DECLARE_CLASS(MSetMediaStringAttribCommand, MSetMediaAttribCommand)

public:
    MSetMediaStringAttribCommand() = default;
    // The text is copied; null is the empty text.
    MSetMediaStringAttribCommand(MDataNode* target, const char8* name, const char16* value);
    MSetMediaStringAttribCommand(const MSetMediaStringAttribCommand& other) = default;
};

class MSetMediaObjAttribCommand : public MSetMediaAttribCommand
{
    CM_DECLARE_CLASS(MSetMediaObjAttribCommand, MSetMediaAttribCommand)

public:
    MSetMediaObjAttribCommand() = default;
    // Holds a reference of its own to the object; null removes the entry.
    MSetMediaObjAttribCommand(MDataNode* target, const char8* name, CmObject* value);
    MSetMediaObjAttribCommand(const MSetMediaObjAttribCommand& other) = default;
};
