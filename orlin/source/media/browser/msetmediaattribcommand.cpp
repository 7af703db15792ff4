#include "media/browser/msetmediaattribcommand.h"

#include "base/containers/cmcontainer.h"
#include "base/values/fattributevalue.h"
#include "model/nodes/mdatanode.h"

CM_IMPLEMENT_ABSTRACT_CLASS(MSetMediaAttribCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MSetMediaLongAttribCommand, MSetMediaAttribCommand, 0);
CM_IMPLEMENT_CLASS(MSetMediaFloatAttribCommand, MSetMediaAttribCommand, 0);
CM_IMPLEMENT_CLASS(MSetMediaStringAttribCommand, MSetMediaAttribCommand, 0);
CM_IMPLEMENT_CLASS(MSetMediaObjAttribCommand, MSetMediaAttribCommand, 0);

namespace
{

// A value of its own with the content of `source` (objects and interfaces
// with a reference of the copy's); null for an entry without a kind.
FAttributeValue* copyOf(FAttributeValue& source)
{
    auto* copy = new FAttributeValue;
    switch (source.getKind())
    {
    case FAttributeValue::kInteger:
        copy->setInt(source.getInt());
        break;
    case FAttributeValue::kFloat:
        copy->setFloat(source.getFloat());
        break;
    case FAttributeValue::kText:
        if (source.isWideText())
            copy->setString16(source.getString(), false);
        else
            copy->setString8(source.getString8(), false);
        break;
    case FAttributeValue::kObject:
        copy->setObject(source.getObject(), FAttributeValue::kShared);
        break;
    case FAttributeValue::kInterface:
        copy->setUnknown(source.getUnknown(), FAttributeValue::kShared);
        break;
    case FAttributeValue::kPointer:
        copy->setPointer(source.getPointer());
        break;
    default:
        copy->releaseRef();
        return nullptr;
    }
    return copy;
}

// Puts the value under the name in its own kind; null removes the entry.
void store(MDataNode& node, const char8* name, FAttributeValue* value)
{
    if (!value)
    {
        node.removeAttribute(name);
        return;
    }
    switch (value->getKind())
    {
    case FAttributeValue::kInteger:
        node.setInt(name, value->getInt());
        break;
    case FAttributeValue::kFloat:
        node.setFloat(name, value->getFloat());
        break;
    case FAttributeValue::kText:
        if (value->isWideText())
            node.setString16(name, value->getString());
        else
            node.setString8(name, value->getString8());
        break;
    case FAttributeValue::kObject:
        node.setObject(name, value->getObject(), 2);
        break;
    case FAttributeValue::kInterface:
        node.setInterface(name, value->getUnknown(), 2);
        break;
    case FAttributeValue::kPointer:
        node.setPointer(name, value->getPointer());
        break;
    default:
        node.removeAttribute(name);
        break;
    }
}

FAttributeValue* intValue(int64 number)
{
    auto* value = new FAttributeValue;
    value->setInt(number);
    return value;
}

FAttributeValue* floatValue(double number)
{
    auto* value = new FAttributeValue;
    value->setFloat(number);
    return value;
}

FAttributeValue* textValue(const char16* text)
{
    auto* value = new FAttributeValue;
    value->setString16(text ? text : u"", false);
    return value;
}

FAttributeValue* objectValue(CmObject* object)
{
    if (!object) return nullptr;
    auto* value = new FAttributeValue;
    value->setObject(object, FAttributeValue::kShared);
    return value;
}

} // namespace

MSetMediaAttribCommand::MSetMediaAttribCommand(MDataNode* target, const char8* name, FAttributeValue* held)
    : attributeName(name ? name : ""), target(target), held(held)
{
}

MSetMediaAttribCommand::MSetMediaAttribCommand(const MSetMediaAttribCommand& other)
    : MCommand(other), attributeName(other.attributeName), target(other.target),
      held(other.held ? copyOf(*other.held) : nullptr)
{
}

MSetMediaAttribCommand::~MSetMediaAttribCommand()
{
    if (held) held->releaseRef();
}

void MSetMediaAttribCommand::collectObjects(CmContainer* nodes, CmContainer*)
{
    if (nodes && target) nodes->add(target);
}

void MSetMediaAttribCommand::doIt()
{
    if (!target) return;
    const char8* name = attributeName.text8() ? attributeName.text8() : "";
    FStringIDAttribute* entry = target->find(name);
    FAttributeValue* previous = entry ? copyOf(*entry) : nullptr;
    store(*target, name, held);
    if (held) held->releaseRef();
    held = previous;
}

MSetMediaLongAttribCommand::MSetMediaLongAttribCommand(MDataNode* target, const char8* name, int32 value)
    : MSetMediaAttribCommand(target, name, intValue(value))
{
}

MSetMediaFloatAttribCommand::MSetMediaFloatAttribCommand(MDataNode* target, const char8* name, float value)
    : MSetMediaAttribCommand(target, name, floatValue(value))
{
}

MSetMediaStringAttribCommand::MSetMediaStringAttribCommand(MDataNode* target, const char8* name,
                                                           const char16* value)
    : MSetMediaAttribCommand(target, name, textValue(value))
{
}

MSetMediaObjAttribCommand::MSetMediaObjAttribCommand(MDataNode* target, const char8* name, CmObject* value)
    : MSetMediaAttribCommand(target, name, objectValue(value))
{
}
