/*
 * Lets many owners share one preset object and exchange it for all of them at once. Setting an
 * object on a pointer takes a reference, lists the pointer in the process-wide registry and makes
 * the registry a dependent of the object if no other pointer names it. A change then travels from
 * the object to the registry's update, and from there to the owner in each pointer that names the
 * sender. A multi-preset is itself such an owner: it notes the changed element and defers a notice
 * of its own.
 */
#include "gui/presets/fpresetpointer.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/streams/fstream.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(FPresetPointer, CmObject, 1);
CM_IMPLEMENT_CLASS(FMultiPreset, CmObject, 1);

// ----- FPresetPointer -----

FPresetPointer::FPresetPointer(CmObject* newObject, CmObject* newOwner) : owner(newOwner)
{
    setObject(newObject);
}

FPresetPointer::FPresetPointer(const FPresetPointer& other) : CmObject(), owner(other.owner)
{
    setObject(other.object);
}

FPresetPointer::~FPresetPointer()
{
    // Naming nothing takes the pointer out of the registry, which stores plain addresses and would
    // otherwise keep one to a destroyed pointer.
    setObject(nullptr);
}

// In an exchange the pointer keeps its place in the registry; only coming to name something or
// nothing changes the list. Setting the object it already names touches no reference.
void FPresetPointer::setObject(CmObject* newObject)
{
    CmObject* old = object;
    if (newObject == old) return;
    FPresetPointerList& registry = FPresetPointerList::instance();
    if (old && newObject)
    {
        // Detach reads the object field and calls the old object, so it runs before the field
        // changes and before a release that may destroy that object.
        registry.detach(this);
        old->releaseRef();
        object = newObject;
        newObject->retain();
        registry.attach(this);
    }
    else if (old)
    {
        if (registry.remove(this)) registry.detach(this);
        object = nullptr;
        old->releaseRef();
    }
    else
    {
        object = newObject;
        registry.attach(this);
        registry.add(this);
        newObject->retain();
    }
}

void FPresetPointer::set(CmObject* newObject, CmObject* newOwner)
{
    // The owner changes even when the object stays the same and setObject returns early.
    owner = newOwner;
    setObject(newObject);
}

void FPresetPointer::replaceObject(CmObject* newObject, CmObject* excludedOwner)
{
    if (object && object->isA("FMultiPreset"))
        static_cast<FMultiPreset*>(object)->replaceElements(newObject, excludedOwner);
    else
        FPresetPointerList::instance().replaceObject(object, newObject, excludedOwner);
}

bool FPresetPointer::storeAttributes(FAttributes& attributes)
{
    if (object) attributes.setObject("Preset", object, 2);
    return true;
}

bool FPresetPointer::restoreAttributes(FAttributes& attributes)
{
    if (CmObject* read = attributes.getXmlObject("Preset")) setObject(read);
    return true;
}

bool FPresetPointer::writeObject(FArchive& archive)
{
    archive.writeObject(object);
    return archive.getError() == 0;
}

bool FPresetPointer::readObject(FArchive& archive, const char* className)
{
    if (CmObject* read = archive.readObject(className))
    {
        // setObject takes its own reference, so the one that came with the read object is given up
        // afterwards. A null result leaves the present object in place.
        setObject(read);
        read->releaseRef();
    }
    return archive.getError() == 0;
}

// ----- FPresetPointerList -----

FPresetPointerList& FPresetPointerList::instance()
{
    // Never destroyed: pointers held by other static objects may still leave
    // it while the program ends.
    static FPresetPointerList* registry = new FPresetPointerList;
    return *registry;
}

// Compares addresses only, so it can also be asked about a pointer that has been destroyed
// meanwhile.
bool FPresetPointerList::contains(const FPresetPointer* pointer) const
{
    return std::find(pointers.begin(), pointers.end(), pointer) != pointers.end();
}

int32 FPresetPointerList::countNaming(const CmObject* object) const
{
    return static_cast<int32>(std::count_if(pointers.begin(), pointers.end(),
                                            [&](FPresetPointer* p) { return p->object == object; }));
}

bool FPresetPointerList::remove(FPresetPointer* pointer)
{
    auto at = std::find(pointers.begin(), pointers.end(), pointer);
    if (at == pointers.end()) return false;
    pointers.erase(at);
    return true;
}

bool FPresetPointerList::namedByOther(const FPresetPointer* pointer, const CmObject* object) const
{
    for (const FPresetPointer* other : pointers)
        if (other != pointer && other->object == object) return true;
    return false;
}

// Expects the pointer to name its new object already. With two pointers on one curve, the first
// attach adds the dependent and the second, finding the first, adds nothing; detach likewise acts
// only for the last to leave.
void FPresetPointerList::attach(FPresetPointer* pointer)
{
    if (!pointer->object || namedByOther(pointer, pointer->object)) return;
    pointer->object->addDependent(this);
}

void FPresetPointerList::detach(FPresetPointer* pointer)
{
    if (!pointer->object || namedByOther(pointer, pointer->object)) return;
    pointer->object->removeDependent(this);
}

void FPresetPointerList::update(CmObject* sender, int32 message)
{
    // An owner may change the registry while it is told: walk a snapshot and
    // skip pointers that left meanwhile.
    std::vector<FPresetPointer*> named;
    for (FPresetPointer* pointer : pointers)
        if (pointer->object == sender && pointer->owner) named.push_back(pointer);
    for (FPresetPointer* pointer : named)
        if (contains(pointer) && pointer->object == sender && pointer->owner)
            pointer->owner->update(sender, message);
}

void FPresetPointerList::replaceObject(CmObject* oldObject, CmObject* newObject, CmObject* excludedOwner)
{
    // Only a named object is watched, once: exchanging nothing, or an object
    // for itself, changes nothing.
    if (!oldObject || oldObject == newObject) return;
    // Asked before the exchange, since afterwards the moved pointers would count too. If a pointer
    // already names the new object, the registry is its dependent and must not be added again.
    const bool newWatched = newObject && countNaming(newObject) > 0;
    oldObject->removeDependent(this);
    std::vector<FPresetPointer*> told;
    // The old object may lose its last reference on the way.
    oldObject->retain();
    // One reference moves with each pointer: three pointers on the old object take three
    // references from it and give three to the new one.
    for (FPresetPointer* pointer : pointers)
    {
        if (pointer->object != oldObject) continue;
        oldObject->releaseRef();
        pointer->object = newObject;
        if (newObject) newObject->retain();
        if (pointer->owner && pointer->owner != excludedOwner) told.push_back(pointer);
    }
    if (!newObject)
    {
        // A pointer names something exactly while it is registered.
        pointers.erase(std::remove_if(pointers.begin(), pointers.end(),
                                      [](FPresetPointer* p) { return p->object == nullptr; }),
                       pointers.end());
        oldObject->releaseRef();
        return;
    }
    // Owners are told only after every pointer has moved, so none sees half an exchange. An update
    // may set or delete pointers, hence the second look at each.
    for (FPresetPointer* pointer : told)
        if (contains(pointer) && pointer->object == newObject) pointer->owner->update(newObject, 1);
    if (!newWatched && countNaming(newObject) > 0) newObject->addDependent(this);
    oldObject->releaseRef();
}

// ----- FMultiPreset -----

FMultiPreset::FMultiPreset(const FMultiPreset& other) : CmObject(), copyForm(true)
{
    for (CmObject* entry : other.elements)
    {
        // Entries of a copy form are the objects themselves, those of a shared form are pointers
        // to look through. A missing object or a null clone is left out, so the copy can be
        // shorter than its source.
        CmObject* source = other.copyForm ? entry : static_cast<FPresetPointer*>(entry)->getObject();
        if (CmObject* copy = source ? source->clone() : nullptr) elements.push_back(copy);
    }
}

FMultiPreset::~FMultiPreset()
{
    clearElements();
}

void FMultiPreset::clearElements()
{
    std::vector<CmObject*> gone;
    gone.swap(elements);
    for (CmObject* entry : gone)
        entry->releaseRef();
    changedElements.clear();
}

void FMultiPreset::addObject(CmObject* object)
{
    if (!object) return;
    elements.push_back(new FPresetPointer(object, this));
    object->releaseRef();
}

CmObject* FMultiPreset::objectAt(int32 index) const
{
    if (index < 0 || index >= countElements()) return nullptr;
    CmObject* entry = elements[static_cast<size_t>(index)];
    // copyForm decides what the entries are, so flag and list must change together; with a wrong
    // flag this cast would treat an element object as a pointer.
    return copyForm ? entry : static_cast<FPresetPointer*>(entry)->getObject();
}

bool FMultiPreset::copyElementsTo(CmContainer& container) const
{
    if (elements.empty()) return false;
    for (CmObject* entry : elements)
        container.add(entry);
    return true;
}

void FMultiPreset::replaceAt(int32 index, CmObject* newObject)
{
    if (index < 0 || index >= countElements())
    {
        // The caller's reference is taken over whatever happens.
        if (newObject) newObject->releaseRef();
        return;
    }
    // In the shared form a plain element is exchanged in every pointer that names it, not just in
    // this slot. No owner is excluded, so this multi-preset also hears of the exchange through
    // update.
    CmObject* old = objectAt(index);
    if (old && old->isA("FMultiPreset"))
        static_cast<FMultiPreset*>(old)->replaceElements(newObject, nullptr);
    else if (!copyForm)
        FPresetPointerList::instance().replaceObject(old, newObject, nullptr);
    if (newObject) newObject->releaseRef();
    deferChanged(1);
}

void FMultiPreset::replaceElements(CmObject* newObject, CmObject* excludedOwner)
{
    if (copyForm || !newObject || !newObject->isA("FMultiPreset")) return;
    auto* other = static_cast<FMultiPreset*>(newObject);
    if (other->countElements() != countElements()) return;
    FPresetPointerList& registry = FPresetPointerList::instance();
    // Elements are matched by place. Passing this as the excluded owner keeps update from being
    // called here for each exchanged element; the owners are told at the end instead.
    for (int32 i = 0; i < countElements(); ++i)
    {
        CmObject* oldElement = objectAt(i);
        CmObject* newElement = other->objectAt(i);
        if (oldElement && oldElement->isA("FMultiPreset"))
            static_cast<FMultiPreset*>(oldElement)->replaceElements(newElement, this);
        else
            registry.replaceObject(oldElement, newElement, this);
    }
    // The owners of pointers to this multi-preset learn of it once each.
    std::vector<FPresetPointer*> told;
    for (FPresetPointer* pointer : registry.pointers)
        if (pointer->getObject() == this && pointer->getOwner() && pointer->getOwner() != excludedOwner)
            told.push_back(pointer);
    for (FPresetPointer* pointer : told)
        if (registry.contains(pointer)) pointer->getOwner()->update(this, 1);
}

bool FMultiPreset::isEqual(const CmObject* other) const
{
    if (!other || std::strcmp(other->className(), className()) != 0) return false;
    auto* multi = static_cast<const FMultiPreset*>(other);
    if (multi->countElements() != countElements()) return false;
    // Elements are compared through objectAt, so a shared form can equal a copy form. The same
    // object, or none on both sides, counts as equal without a further call.
    for (int32 i = 0; i < countElements(); ++i)
    {
        CmObject* mine = objectAt(i);
        CmObject* theirs = multi->objectAt(i);
        if (mine != theirs && (!mine || !mine->isEqual(theirs))) return false;
    }
    return true;
}

void FMultiPreset::update(CmObject* sender, int32 message)
{
    (void)message;
    // An element that changes three times before the record is cleared is noted once, at the place
    // of its first change.
    if (std::find(changedElements.begin(), changedElements.end(), sender) == changedElements.end())
        changedElements.push_back(sender);
    deferChanged(1);
}

void FMultiPreset::didChange(int32 /*code*/)
{
    changedElements.clear();
}

// Takes over the object's reference in both forms: the copy form stores it as the entry, the
// shared form lets addObject release it once a pointer holds its own.
void FMultiPreset::appendRead(CmObject* object)
{
    if (!object) return;
    if (copyForm)
        elements.push_back(object);
    else
        addObject(object);
}

bool FMultiPreset::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("IsCopy", copyForm ? 1 : 0);
    for (int32 i = 0; i < countElements(); ++i)
        if (CmObject* element = objectAt(i)) attributes.addListObject("Objects", element, false);
    return true;
}

bool FMultiPreset::restoreAttributes(FAttributes& attributes)
{
    int64 copy = 0;
    // A missing flag ends the call before anything is cleared, so the current elements survive.
    // The flag is set before the loop because appendRead chooses the kind of entry by it.
    if (!attributes.getInt64("IsCopy", copy)) return false;
    clearElements();
    copyForm = copy != 0;
    while (CmObject* object = attributes.nextListObject("Objects"))
        appendRead(object);
    return true;
}

bool FMultiPreset::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeBool(copyForm) || !stream->writeInt32(countElements())) return false;
    for (int32 i = 0; i < countElements(); ++i)
        archive.writeObject(objectAt(i));
    return archive.getError() == 0;
}

bool FMultiPreset::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    bool copy = false;
    int32 count = 0;
    // Both fields are read before the elements are cleared, so a failed header leaves the preset
    // as it was. A later archive error leaves the elements read up to then.
    if (!stream || !stream->readBool(copy) || !stream->readInt32(count)) return false;
    clearElements();
    copyForm = copy;
    for (int32 i = 0; i < count && archive.getError() == 0; ++i)
        appendRead(archive.readObject("CmObject"));
    return archive.getError() == 0;
}
