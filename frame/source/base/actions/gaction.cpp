/*
 * Runs a tree of actions by recursion: execute, undo and redo visit the children first, and each
 * action then reaches its own executor through sendToExecutor, the one place that calls notify.
 * Parameters go through parameterList when written, which creates the list, while reads test the
 * pointer and create nothing. The child list owns its entries, so removing and pruning work by
 * unlinking from it. Changes to that list are kept apart from the walks over it.
 */
#include "base/actions/gaction.h"

#include "base/containers/cmorderedarray.h"
#include "base/messages/fmessage.h"
#include "base/values/fattributelistimp.h"

CM_IMPLEMENT_CLASS(GAction, CmObject, 1);

GAction::GAction()
{
    // Makes the list the holder of its children's references, which addSubAction relies on when it
    // hands over the caller's.
    children.ownership = 1;
}

GAction::GAction(const char8* categoryText, const char8* nameText)
    : category(categoryText ? categoryText : ""), name(nameText ? nameText : "")
{
    children.ownership = 1;
}

namespace
{

// Entries are copied one by one: a held object is held by the copy as well.
void copyParameters(FAttributeListImp* from, FAttributeListImp& to)
{
    // Null when there is no source list or it has no array; the loop then ends at once.
    CmOrderedArray* entries = from ? from->getHolder().getArray() : nullptr;
    for (int32 i = 0; entries && i < entries->count(); ++i)
        if (CmObject* copy = entries->at(i)->clone())
            if (!to.getHolder().list().add(copy)) copy->releaseRef();
}

} // namespace

GAction::GAction(const GAction& other)
    : CmObject(other), undoable(other.undoable), fromKey(other.fromKey), executor(other.executor),
      title(other.title), category(other.category), name(other.name), description(other.description),
      children(other.children)
{
    // The list's copy made copies of the children, each with the list's reference.
    if (other.parameters) copyParameters(other.parameters, parameterList());
}

GAction::~GAction()
{
    // The children go while the parameters still stand, because those may hold objects, such as
    // the executor, that the children refer to.
    children.removeAll();
    if (parameters) parameters->releaseRef();
}

// The description is not carried over either, and both flags start out false.
GAction* GAction::cloneWithoutExecutor() const
{
    auto* copy = new GAction(category.text8(), name.text8());
    copy->title = title;
    if (parameters) copyParameters(parameters, copy->parameterList());
    return copy;
}

bool GAction::isAction(const char8* categoryText, const char8* nameText) const
{
    // Null never matches, not even an action whose category or name is empty.
    return categoryText && nameText && category == categoryText && name == nameText;
}

void GAction::setTitle(const char16* text)
{
    title.assign(text ? text : u"");
}

FAttributeListImp& GAction::parameterList()
{
    if (!parameters) parameters = new FAttributeListImp;
    return *parameters;
}

bool GAction::setInt(const char8* key, int64 value)
{
    // The key is tested first, so a refused write does not create the parameter list.
    return key && parameterList().setInt(key, value);
}

int64 GAction::getInt(const char8* key) const
{
    return key && parameters ? parameters->getInt(key) : 0;
}

bool GAction::getInt(const char8* key, int64& value) const
{
    return key && parameters && parameters->getInt(key, value);
}

bool GAction::setFloat(const char8* key, double value)
{
    return key && parameterList().setFloat(key, value);
}

double GAction::getFloat(const char8* key) const
{
    return key && parameters ? parameters->getFloat(key) : 0.0;
}

bool GAction::setString(const char8* key, const char16* text)
{
    // Null is stored as an empty text and does not remove the parameter.
    return key && parameterList().setString(key, text ? text : u"");
}

const char16* GAction::getString(const char8* key) const
{
    return key && parameters ? parameters->getString(key) : nullptr;
}

bool GAction::setObject(const char8* key, CmObject* object, bool owned)
{
    if (!key)
    {
        if (owned && object) object->releaseRef();
        return false;
    }
    FAttributeListImp::Holder& holder = parameterList().getHolder();
    if (!owned) return holder.setObject(key, object, 0);
    // With no object there is no reference to hand over, so this leaves before the releaseRef
    // below.
    if (!object) return holder.setObject(key, nullptr, 0);
    // Stored with a reference of the list's, then the caller's goes: storing
    // the object already held then changes nothing but the count. An entry
    // that only referred to it is replaced, so the reference is really taken.
    if (FStringIDAttribute* entry = holder.find(key))
        if (entry->getObject() == object && !(entry->getFlags() & FAttributeValue::kOwnershipMask))
            holder.removeAttribute(key);
    const bool stored = holder.setObject(key, object, 2);
    object->releaseRef();
    return stored;
}

CmObject* GAction::getObject(const char8* key) const
{
    return key && parameters ? parameters->getHolder().getObject(key) : nullptr;
}

bool GAction::removeParameter(const char8* key)
{
    return key && parameters && parameters->getHolder().removeAttribute(key);
}

bool GAction::addSubAction(GAction* action)
{
    return action && children.append(action);
}

int32 GAction::countSubActions(bool recursive) const
{
    if (!recursive) return children.count();
    int32 total = 0;
    // Each child counts as one plus its own descendants: two children, one of them with three of
    // its own, give 1 + 3 + 1 + 0 = 5.
    for (int32 i = 0; i < children.count(); ++i)
        total += 1 + static_cast<GAction*>(children.at(i))->countSubActions(true);
    return total;
}

GAction* GAction::getSubAction(int32 index) const
{
    return static_cast<GAction*>(children.at(index));
}

GAction* GAction::findSubAction(GActionIdentifier& identifier) const
{
    CmLinkedListIterator walk(&children);
    while (!walk.done())
    {
        auto* child = static_cast<GAction*>(walk.next());
        // The child is tested before its descendants, so a matching parent wins over a match
        // inside it.
        if (identifier.matches(child)) return child;
        if (GAction* found = child->findSubAction(identifier)) return found;
    }
    return nullptr;
}

bool GAction::removeSubAction(GAction* action)
{
    if (!action || children.isEmpty()) return false;
    // Direct children are tried before descending, and unlinking one never prunes its siblings.
    if (children.unlink(action)) return true;
    CmLinkedListIterator walk(&children);
    while (!walk.done())
    {
        auto* child = static_cast<GAction*>(walk.next());
        if (!child->removeSubAction(action)) continue;
        // A group without an executor goes once its last child with one is removed, and the same
        // test repeats in each parent as the recursion returns. Returning right after the unlink
        // keeps the walk from continuing over a changed list.
        if (!child->hasExecutor()) children.unlink(child);
        return true;
    }
    return false;
}

bool GAction::collectSubActions(CmContainer& container) const
{
    CmLinkedListIterator walk(&children);
    while (!walk.done())
    {
        auto* child = static_cast<GAction*>(walk.next());
        container.add(child);
        child->collectSubActions(container);
    }
    return true;
}

bool GAction::hasExecutor() const
{
    if (executor) return true;
    CmLinkedListIterator walk(&children);
    while (!walk.done())
        if (static_cast<GAction*>(walk.next())->hasExecutor()) return true;
    return false;
}

bool GAction::usesExecutor(const CmObject* object) const
{
    if (!object) return false;
    if (executor == object) return true;
    CmLinkedListIterator walk(&children);
    while (!walk.done())
        if (static_cast<GAction*>(walk.next())->usesExecutor(object)) return true;
    return false;
}

bool GAction::sendToExecutor(const char8* message, CmString* text)
{
    if (!executor) return false;
    // The message lives on the stack, and the action and text are stored with flag 0, as
    // references it does not own. They are meant for use during notify only.
    FMessage sent(message);
    sent.setObject(kActionKey, this, 0);
    if (text) sent.setObject(kStringKey, text, 0);
    return executor->notify(sent);
}

bool GAction::execute()
{
    // Children to drop are gathered first and unlinked after the walk, so the list does not change
    // under its iterator.
    CmLinkedList dropped;
    CmLinkedListIterator walk(&children);
    while (!walk.done())
    {
        auto* child = static_cast<GAction*>(walk.next());
        child->execute();
        if (!child->isUndoable()) dropped.append(child);
    }
    CmLinkedListIterator drop(&dropped);
    while (!drop.done())
        children.unlink(drop.next());
    sendToExecutor(kExecute);
    // Only ever raises the flag. If one of three children stays undoable, the other two are gone
    // and this action becomes undoable even when its own executor did not mark it.
    if (!children.isEmpty()) undoable = true;
    return true;
}

bool GAction::undo()
{
    // Walks by index because the order is last to first; later children may build on what earlier
    // ones did.
    for (int32 i = children.count() - 1; i >= 0; --i)
        static_cast<GAction*>(children.at(i))->undo();
    sendToExecutor(kUndo);
    return true;
}

bool GAction::redo()
{
    CmLinkedListIterator walk(&children);
    while (!walk.done())
        static_cast<GAction*>(walk.next())->redo();
    sendToExecutor(kRedo);
    return true;
}

bool GAction::getDescription(CmString& text)
{
    // Every child is asked even after one has answered, and all of them receive the same text
    // object.
    bool described = sendToExecutor(kGetDescription, &text);
    CmLinkedListIterator walk(&children);
    while (!walk.done())
        if (static_cast<GAction*>(walk.next())->getDescription(text)) described = true;
    return described;
}
