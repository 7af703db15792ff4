#include "base/containers/cmdictionary.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"

#include <memory>

CM_IMPLEMENT_CLASS(CmDictionary, CmDLinkedList, 1);
CM_IMPLEMENT_CLASS(CmHashDictionary, CmHashTable, 1);
CM_IMPLEMENT_CLASS(CmBTreeDictionary, CmBTree, 1);

namespace
{

// Iterators are deleted by whoever made them; this keeps early exits tidy.
using DictionaryIteratorHolder = std::unique_ptr<CmIterator>;

// Containers can be given other elements behind the dictionary's back
// (insertAt, replaceAt...): only associations are treated as such.
CmAssociation* asAssociation(CmObject* element)
{
    return element && element->isA("CmAssociation") ? static_cast<CmAssociation*>(element) : nullptr;
}

} // namespace

template <class Container>
CmDictionaryBase<Container>::~CmDictionaryBase()
{
    removeAll();
}

template <class Container>
void CmDictionaryBase<Container>::retainPair(CmAssociation* association) const
{
    if (this->ownership != 2) return;
    if (CmObject* key = association->getKey()) key->retain();
    if (CmObject* value = association->getValue()) value->retain();
}

template <class Container>
void CmDictionaryBase<Container>::releasePair(CmAssociation* association) const
{
    if (CmObject* key = association->getKey()) this->releaseElement(key);
    if (CmObject* value = association->getValue()) this->releaseElement(value);
}

template <class Container>
CmAssociation* CmDictionaryBase<Container>::findAssociation(const CmObject* key) const
{
    // An association with a null key is equal to nothing.
    if (!key) return nullptr;
    CmAssociation probe(const_cast<CmObject*>(key), nullptr);
    return static_cast<CmAssociation*>(Container::find(&probe));
}

template <class Container>
CmObject* CmDictionaryBase<Container>::valueFor(const CmObject* key) const
{
    CmAssociation* association = findAssociation(key);
    return association ? association->getValue() : nullptr;
}

template <class Container>
CmObject* CmDictionaryBase<Container>::find(const CmObject* key) const
{
    CmAssociation* association = findAssociation(key);
    return association ? association->getKey() : nullptr;
}

template <class Container>
bool CmDictionaryBase<Container>::contains(const CmObject* key) const
{
    return findAssociation(key) != nullptr;
}

template <class Container>
int32 CmDictionaryBase<Container>::occurrencesOf(const CmObject* key) const
{
    if (!key) return 0;
    CmAssociation probe(const_cast<CmObject*>(key), nullptr);
    return Container::occurrencesOf(&probe);
}

template <class Container>
bool CmDictionaryBase<Container>::add(CmObject* object)
{
    CmAssociation* association = asAssociation(object);
    if (!association || findAssociation(association->getKey())) return false;
    if (!Container::add(association)) return false;
    association->disownPair();
    retainPair(association);
    return true;
}

template <class Container>
bool CmDictionaryBase<Container>::addAssociation(CmObject* key, CmObject* value)
{
    auto* association = new CmAssociation(key, value);
    if (!add(association))
    {
        association->releaseRef();
        return false;
    }
    // Mode 2 retained it on insertion: the dictionary keeps only that reference,
    // so that the one release on removal frees it.
    if (this->ownership == 2) association->releaseRef();
    return true;
}

template <class Container>
bool CmDictionaryBase<Container>::replaceValue(const CmObject* key, CmObject* value)
{
    CmAssociation* association = findAssociation(key);
    if (!association) return false;
    CmObject* old = association->getValue();
    // The new value first, so that storing the same value again cannot free it.
    if (value && this->ownership == 2) value->retain();
    association->setValue(value);
    if (old) this->releaseElement(old);
    return true;
}

template <class Container>
bool CmDictionaryBase<Container>::remove(CmObject* key)
{
    CmAssociation* association = findAssociation(key);
    if (!association) return false;
    CmObject* storedKey = association->getKey();
    CmObject* storedValue = association->getValue();
    const uint16 mode = this->ownership;
    // Modes 1 and 2 release the association here, and it may be gone after.
    if (!Container::remove(association)) return false;
    if (mode == 0) association->releaseRef();
    if (storedKey) this->releaseElement(storedKey);
    if (storedValue) this->releaseElement(storedValue);
    return true;
}

template <class Container>
void CmDictionaryBase<Container>::removeAll()
{
    const uint16 mode = this->ownership;
    if (mode == 1 || mode == 2)
    {
        DictionaryIteratorHolder iterator(this->newIterator());
        while (iterator && !iterator->done())
            if (CmAssociation* association = asAssociation(iterator->next())) releasePair(association);
    }
    // The associations belong to the dictionary in every mode: each goes once.
    this->ownership = 1;
    Container::removeAll();
    this->ownership = mode;
}

template <class Container>
void CmDictionaryBase<Container>::copyFrom(const CmContainer& other)
{
    if (&other == this) return;
    this->ownership = other.ownership;
    DictionaryIteratorHolder iterator(other.newIterator());
    while (iterator && !iterator->done())
    {
        CmObject* element = iterator->next();
        if (this->ownership == 1)
        {
            // A clone comes with its own reference, which the dictionary takes over.
            CmObject* copy = element->clone();
            if (copy && !add(copy)) copy->releaseRef();
        }
        else if (add(element) && this->ownership == 0)
        {
            // The dictionary gives up every association it holds, also in mode 0,
            // so a shared association needs a reference of this dictionary's own.
            element->retain();
        }
    }
}

template <class Container>
void CmDictionaryBase<Container>::drop(CmObject* element) const
{
    // A distinct association read for nothing takes the key and value
    // references its own read handed it along; one already stored (read again
    // as a shared record) only gives back the reference of this read.
    CmAssociation* association = asAssociation(element);
    if (association && !this->containsIdentical(association))
    {
        association->disownPair();
        if (CmObject* key = association->getKey()) key->releaseRef();
        if (CmObject* value = association->getValue()) value->releaseRef();
    }
    element->releaseRef();
}

template <class Container>
bool CmDictionaryBase<Container>::readBinary(FArchive& archive)
{
    // Like the container's form, except that a refused element is dropped and
    // reading goes on. A hash dictionary reads back with one bucket, as a table does.
    if constexpr (std::is_same_v<Container, CmHashTable>) this->rehash(1);
    FStream* stream = archive.getStream();
    if (!stream) return false;
    uint16 mode = 0;
    int32 elements = 0;
    if (!stream->readInt16u(mode) || !stream->readInt32(elements)) return false;
    mode = CmContainer::modeAfterReading(mode);
    // Nothing below may retain: the reader's references become the dictionary's.
    this->ownership = 0;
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
            this->ownership = mode;
            return false;
        }
        CmAssociation* association = asAssociation(element);
        if (association && !association->holdsPair())
        {
            // Read again as a shared record after a dictionary took it: this
            // read hands no key and value references along, so this
            // dictionary takes its own rather than share the other's.
            CmObject* key = association->getKey();
            CmObject* value = association->getValue();
            if (key) key->retain();
            if (value) value->retain();
            if (!add(element))
            {
                if (key) key->releaseRef();
                if (value) value->releaseRef();
                element->releaseRef();
            }
            continue;
        }
        if (!add(element)) drop(element);
    }
    this->ownership = mode;
    return true;
}

template class CmDictionaryBase<CmDLinkedList>;
template class CmDictionaryBase<CmHashTable>;
template class CmDictionaryBase<CmBTree>;

// ---------------------------------------------------------------------------
// CmDictionary

CmDictionary::CmDictionary(const CmDictionary& other) : CmDictionaryBase<CmDLinkedList>()
{
    copyFrom(other);
}

CmDictionary& CmDictionary::operator=(const CmDictionary& other)
{
    if (&other == this) return *this;
    removeAll();
    copyFrom(other);
    return *this;
}

CmObject* CmDictionary::keyForValue(const CmObject* object) const
{
    DictionaryIteratorHolder iterator(newIterator());
    while (!iterator->done())
    {
        CmAssociation* association = asAssociation(iterator->next());
        if (!association) continue;
        CmObject* value = association->getValue();
        if (value && value->isEqual(object)) return association->getKey();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// CmHashDictionary

CmHashDictionary::CmHashDictionary(int32 bucketCount) : CmDictionaryBase<CmHashTable>(bucketCount) {}

CmHashDictionary::CmHashDictionary(const CmHashDictionary& other)
    : CmDictionaryBase<CmHashTable>(other.size())
{
    setHashFunction(other.getHashFunction());
    copyFrom(other);
}

CmHashDictionary& CmHashDictionary::operator=(const CmHashDictionary& other)
{
    if (&other == this) return *this;
    removeAll();
    resetBuckets(other.size());
    setHashFunction(other.getHashFunction());
    copyFrom(other);
    return *this;
}

// ---------------------------------------------------------------------------
// CmBTreeDictionary

CmBTreeDictionary::CmBTreeDictionary(int32 order) : CmDictionaryBase<CmBTree>(order) {}

CmBTreeDictionary::CmBTreeDictionary(const CmBTreeDictionary& other)
    : CmDictionaryBase<CmBTree>(other.getOrder())
{
    copyFrom(other);
}

CmBTreeDictionary& CmBTreeDictionary::operator=(const CmBTreeDictionary& other)
{
    if (&other == this) return *this;
    removeAll();
    order = other.getOrder();
    copyFrom(other);
    return *this;
}
