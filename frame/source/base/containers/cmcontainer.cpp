#include "base/containers/cmcontainer.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/containers/cmlinkedlist.h"

#include <memory>

CM_IMPLEMENT_ABSTRACT_CLASS(CmContainer, CmObject, 1);

namespace
{

// Iterators are deleted by whoever made them; this keeps early exits tidy.
using IteratorHolder = std::unique_ptr<CmIterator>;

} // namespace

// ---------------------------------------------------------------------------
// CmIterator

CmObject* CmIterator::findNext(const CmObject* object)
{
    while (!done())
    {
        CmObject* element = current();
        if (element && element->isEqual(object))
        {
            next();
            return element;
        }
        next();
    }
    return nullptr;
}

CmObject* CmIterator::findPrevious(const CmObject* object)
{
    while (!done())
    {
        CmObject* element = current();
        if (element && element->isEqual(object))
        {
            previous();
            return element;
        }
        previous();
    }
    return nullptr;
}

bool CmIterator::moveTo(const CmObject* object)
{
    first();
    while (!done() && current() != object)
        next();
    return true;
}

CmObject* CmIterator::skipForward(int32 n)
{
    for (int32 i = 0; i < n; ++i)
        next();
    return current();
}

CmObject* CmIterator::skipBackward(int32 n)
{
    for (int32 i = 0; i < n; ++i)
        previous();
    return current();
}

// ---------------------------------------------------------------------------
// CmContainer

CmContainer::CmContainer(const CmContainer& other)
    : CmObject(other), ownership(other.ownership), countField(other.countField)
{
}

void CmContainer::retainElement(CmObject* element) const
{
    if (ownership == 2 && element) element->retain();
}

void CmContainer::releaseElement(CmObject* element) const
{
    if ((ownership == 1 || ownership == 2) && element) element->releaseRef();
}

CmObject* CmContainer::at(int32 index) const
{
    if (index < 0 || index >= size()) return nullptr;
    IteratorHolder iterator(newIterator());
    if (!iterator) return nullptr;
    for (int32 position = 0; !iterator->done(); ++position)
    {
        CmObject* element = iterator->next();
        if (position == index) return element;
    }
    return nullptr;
}

CmObject* CmContainer::find(const CmObject* object) const
{
    if (!object) return nullptr;
    IteratorHolder iterator(newIterator());
    if (!iterator) return nullptr;
    while (!iterator->done())
    {
        CmObject* element = iterator->next();
        if (object->isEqual(element)) return element;
    }
    return nullptr;
}

bool CmContainer::contains(const CmObject* object) const
{
    return find(object) != nullptr;
}

bool CmContainer::containsIdentical(const CmObject* object) const
{
    if (!object) return false;
    IteratorHolder iterator(newIterator());
    if (!iterator) return false;
    while (!iterator->done())
        if (iterator->next() == object) return true;
    return false;
}

int32 CmContainer::occurrencesOf(const CmObject* object) const
{
    if (!object) return 0;
    IteratorHolder iterator(newIterator());
    if (!iterator) return 0;
    int32 occurrences = 0;
    while (!iterator->done())
        if (object->isEqual(iterator->next())) ++occurrences;
    return occurrences;
}

int32 CmContainer::indexOf(const CmObject* object) const
{
    if (!object) return -1;
    IteratorHolder iterator(newIterator());
    if (!iterator) return -1;
    for (int32 position = 0; !iterator->done(); ++position)
        if (object->isEqual(iterator->next())) return position;
    return -1;
}

void CmContainer::copyFrom(const CmContainer& other)
{
    ownership = other.ownership;
    IteratorHolder iterator(other.newIterator());
    if (!iterator) return;
    while (!iterator->done())
    {
        CmObject* element = iterator->next();
        if (!element) continue;
        if (ownership == 1)
        {
            // The clone's own count of 1 becomes the container's reference.
            CmObject* copy = element->clone();
            if (copy && !add(copy)) copy->releaseRef();
        }
        else
            add(element);
    }
}

bool CmContainer::addAllOf(const CmContainer& other)
{
    IteratorHolder iterator(other.newIterator());
    if (!iterator) return true;
    while (!iterator->done())
    {
        CmObject* element = iterator->next();
        if (!element) continue;
        if (ownership == 1)
        {
            CmObject* copy = element->clone();
            if (copy && !add(copy)) copy->releaseRef();
        }
        else
            add(element);
    }
    return true;
}

bool CmContainer::addAll(const CmContainer& other, bool addReference)
{
    IteratorHolder iterator(other.newIterator());
    if (!iterator) return true;
    while (!iterator->done())
    {
        CmObject* element = iterator->next();
        if (!element || !add(element)) continue;
        // `add` retained in mode 2 only; even it out to exactly one or none.
        if (ownership == 2)
        {
            if (!addReference) element->releaseRef();
        }
        else if (addReference)
            element->retain();
    }
    return true;
}

bool CmContainer::removeAllOf(const CmContainer& other)
{
    IteratorHolder iterator(other.newIterator());
    if (!iterator) return true;
    while (!iterator->done())
    {
        CmObject* element = iterator->next();
        if (element) remove(element);
    }
    return true;
}

void CmContainer::forEach(TestFunction function, void* argument) const
{
    if (!function) return;
    IteratorHolder iterator(newIterator());
    if (!iterator) return;
    while (!iterator->done())
        if (!function(iterator->next(), argument)) return;
}

void CmContainer::forEach(MemberFunction function, void* argument) const
{
    if (!function) return;
    IteratorHolder iterator(newIterator());
    if (!iterator) return;
    while (!iterator->done())
        if (!(iterator->next()->*function)(argument)) return;
}

CmObject* CmContainer::firstThat(TestFunction function, void* argument) const
{
    if (!function) return nullptr;
    IteratorHolder iterator(newIterator());
    if (!iterator) return nullptr;
    while (!iterator->done())
    {
        CmObject* element = iterator->next();
        if (function(element, argument)) return element;
    }
    return nullptr;
}

CmObject* CmContainer::firstThat(MemberFunction function, void* argument) const
{
    if (!function) return nullptr;
    IteratorHolder iterator(newIterator());
    if (!iterator) return nullptr;
    while (!iterator->done())
    {
        CmObject* element = iterator->next();
        if ((element->*function)(argument)) return element;
    }
    return nullptr;
}

CmObject* CmContainer::lastThat(TestFunction function, void* argument) const
{
    if (!function) return nullptr;
    IteratorHolder iterator(newIterator());
    if (!iterator) return nullptr;
    iterator->last();
    while (!iterator->done())
    {
        CmObject* element = iterator->previous();
        if (function(element, argument)) return element;
    }
    return nullptr;
}

CmObject* CmContainer::lastThat(MemberFunction function, void* argument) const
{
    if (!function) return nullptr;
    IteratorHolder iterator(newIterator());
    if (!iterator) return nullptr;
    iterator->last();
    while (!iterator->done())
    {
        CmObject* element = iterator->previous();
        if ((element->*function)(argument)) return element;
    }
    return nullptr;
}

CmLinkedList* CmContainer::select(TestFunction function, void* argument) const
{
    auto* list = new CmLinkedList;
    if (!function) return list;
    IteratorHolder iterator(newIterator());
    if (!iterator) return list;
    while (!iterator->done())
    {
        CmObject* element = iterator->next();
        if (function(element, argument)) list->add(element);
    }
    return list;
}

CmLinkedList* CmContainer::select(MemberFunction function, void* argument) const
{
    auto* list = new CmLinkedList;
    if (!function) return list;
    IteratorHolder iterator(newIterator());
    if (!iterator) return list;
    while (!iterator->done())
    {
        CmObject* element = iterator->next();
        if ((element->*function)(argument)) list->add(element);
    }
    return list;
}

CmLinkedList* CmContainer::selectEqual(const CmObject* object) const
{
    auto* list = new CmLinkedList;
    IteratorHolder iterator(newIterator());
    if (!iterator) return list;
    while (!iterator->done())
    {
        CmObject* element = iterator->next();
        if (element->isEqual(object)) list->add(element);
    }
    return list;
}

bool CmContainer::writeOwnership(Veltraxon::FStreamer& stream) const
{
    stream.writeInt16u(ownership);
    return true;
}

bool CmContainer::readOwnership(Veltraxon::FStreamer& stream)
{
    uint16 mode = 0;
    stream.readInt16u(mode);
    ownership = mode;
    return true;
}

bool CmContainer::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    if (!stream->writeInt16u(ownership) || !stream->writeInt32(count())) return false;
    IteratorHolder iterator(newIterator());
    if (!iterator) return true;
    bool result = true;
    while (result && !iterator->done())
        result = archive.writeObject(iterator->next(), true);
    return result;
}

uint16 CmContainer::modeAfterReading(uint16 stored)
{
    return stored == 1 ? 1 : 2;
}

bool CmContainer::readBinary(FArchive& archive)
{
    return readBinaryElements(archive, nullptr, nullptr);
}

bool CmContainer::readBinaryElements(FArchive& archive, PassOver passOver, void* argument)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    ownership = 0; // nothing below may retain: the reader's reference becomes ours
    uint16 mode = 0;
    int32 elements = 0;
    if (!stream->readInt16u(mode) || !stream->readInt32(elements)) return false;
    mode = modeAfterReading(mode);
    // Elements hold no reference back to the container (see closeToReferences).
    const FArchive::ClosedTo closed(archive, this);
    for (int32 i = 0; i < elements; ++i)
    {
        CmObject* element = archive.readObject("CmObject", true);
        if (!element && archive.takeRefusedReference())
        {
            archive.clearError();
            continue;
        }
        if (!element)
        {
            ownership = mode;
            return false;
        }
        if (passOver && passOver(element, argument))
        {
            element->releaseRef();
            continue;
        }
        if (!add(element))
        {
            // A container that cannot take it must not leak the reader's reference.
            element->releaseRef();
            ownership = mode;
            return false;
        }
    }
    ownership = mode;
    return true;
}

bool CmContainer::storeAttributes(FAttributes& attributes)
{
    if (ownership != 0) attributes.setInt64("ownership", ownership);
    IteratorHolder iterator(newIterator());
    if (!iterator) return true;
    bool result = true;
    while (result && !iterator->done())
        result = attributes.addListObject("obj", iterator->next(), false);
    return result;
}

bool CmContainer::restoreAttributes(FAttributes& attributes)
{
    ownership = 0;
    uint16 mode = 0;
    attributes.getUInt16("ownership", mode);
    mode = modeAfterReading(mode);
    while (CmObject* element = attributes.nextListObject("obj"))
        if (!add(element)) element->releaseRef();
    ownership = mode;
    return true;
}

// ---------------------------------------------------------------------------
// CmPtrContainer

bool CmPtrContainer::add(CmObject* newElement)
{
    if (!newElement) return false;
    element = newElement;
    countField = 1;
    return true;
}

bool CmPtrContainer::remove(CmObject*)
{
    removeAll();
    return true;
}

bool CmPtrContainer::removeAt(CmIterator*)
{
    removeAll();
    return true;
}

bool CmPtrContainer::removeAt(int32)
{
    removeAll();
    return true;
}

void CmPtrContainer::removeAll()
{
    element = nullptr;
    countField = 0;
}
