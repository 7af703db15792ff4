#pragma once
// CmContainer, the common base of every container of CmObject pointers.
//
// A container never holds null. Its `ownership` mode decides what it does with
// element reference counts, and only two helpers ever touch them:
// `retainElement` on insertion (mode 2 adds a reference) and `releaseElement`
// on removal, `removeAll` and destruction (modes 1 and 2 give one back).
// Operations that hand an element to the caller (popping, removing the first or
// last of a list) pass the container's reference along instead.
//
// The searching operations here are written purely through iteration, so a new
// container only has to provide the abstract operations and an iterator;
// concrete containers override them with direct loops.
//
// Persistent forms: binary (16-bit mode, 32-bit count, the elements as shared
// object records) and attributes ("ownership" when not 0, elements in the
// object list "obj"). A container read back owns or shares what it read (see
// modeAfterReading).

#include "base/object/cmobject.h"

namespace Veltraxon
{
class FStreamer;
}
class CmContainer;
class CmLinkedList;

// A position in a container. Made by `CmContainer::newIterator` on the heap and
// deleted by its owner; it does not keep the container alive and is not told
// of changes (after an insertion or removal only `first`, `last` and deletion
// are safe). A new iterator stands on the first element.
class CmIterator
{
public:
    virtual ~CmIterator() = default;

    // True when the iterator stands on no element.
    virtual bool done() const = 0;
    // The element at the current position (null when done), then one step on.
    virtual CmObject* next() = 0;
    // The element at the current position (null when done), then one step back.
    virtual CmObject* previous() = 0;
    virtual CmObject* current() const = 0;
    virtual void first() = 0;
    virtual void last() = 0;

    // From the current position forwards, the first element whose own `isEqual`
    // accepts `object`; the iterator then stands one past it. Null, and done,
    // when there is none.
    CmObject* findNext(const CmObject* object);
    // The same backwards; the iterator then stands one before the element.
    CmObject* findPrevious(const CmObject* object);
    // Moves to the very object (same address); done when it is not an element.
    // Always answers true.
    bool moveTo(const CmObject* object);
    // `next` (or `previous`) n times, then the current element.
    CmObject* skipForward(int32 n);
    CmObject* skipBackward(int32 n);
};

class CmContainer : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(CmContainer, CmObject)

    using TestFunction = bool (*)(CmObject* element, void* argument);
    // An operation of the elements themselves; a derived class's operation is
    // passed with static_cast<CmContainer::MemberFunction>(&Derived::op).
    using MemberFunction = bool (CmObject::*)(void* argument);

    CmContainer() = default;
    // Copies the count field and the mode, nothing else: derived copy
    // constructors add the elements through `copyFrom`.
    CmContainer(const CmContainer& other);

    CmObject* clone() const override = 0;
    ~CmContainer() override = default;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Slots 26 to 41.
    // The count field (arrays: their capacity).
    virtual int32 size() const { return countField; }
    // The number of elements (arrays override it; their count field is the capacity).
    virtual int32 count() const { return countField; }
    virtual bool isEmpty() const { return countField == 0; }
    virtual bool add(CmObject* element) = 0;
    virtual bool remove(CmObject* element) = 0;
    // Removes the iterator's current element.
    virtual bool removeAt(CmIterator* iterator) = 0;
    virtual bool removeAt(int32 index) = 0;
    virtual void removeAll() = 0;
    // The element at a position in iteration order; null outside 0..size() - 1.
    virtual CmObject* at(int32 index) const;
    // The searches test each element with `object->isEqual(element)`.
    virtual CmObject* find(const CmObject* object) const;
    virtual bool contains(const CmObject* object) const;
    virtual bool containsIdentical(const CmObject* object) const;
    virtual int32 occurrencesOf(const CmObject* object) const;
    virtual int32 indexOf(const CmObject* object) const;
    virtual CmIterator* newIterator() const = 0;
    // Takes the other's mode, then adds its elements (clones of them in mode 1).
    // Does not empty this container first.
    virtual void copyFrom(const CmContainer& other);

    // Adds every element of `other` (clones in mode 1); keeps this mode.
    bool addAllOf(const CmContainer& other);
    // Adds every element of `other`; each added element gains exactly one
    // reference when `addReference` is true, none when false, in any mode.
    bool addAll(const CmContainer& other, bool addReference);
    // Removes every element of `other` through `remove`.
    bool removeAllOf(const CmContainer& other);

    // Calls the function for the elements in iteration order while it answers true.
    void forEach(TestFunction function, void* argument) const;
    void forEach(MemberFunction function, void* argument) const;
    CmObject* firstThat(TestFunction function, void* argument) const;
    CmObject* firstThat(MemberFunction function, void* argument) const;
    CmObject* lastThat(TestFunction function, void* argument) const;
    CmObject* lastThat(MemberFunction function, void* argument) const;
    // A new list (mode 0, owned by the caller) of the elements that pass.
    CmLinkedList* select(TestFunction function, void* argument) const;
    CmLinkedList* select(MemberFunction function, void* argument) const;
    // A new list (mode 0) of the elements whose own `isEqual` accepts `object`.
    CmLinkedList* selectEqual(const CmObject* object) const;

    // The mode a container takes after reading its elements back. Each element
    // read arrives with one reference that only the container holds, so a
    // container stored in mode 0 (holding) or an unknown mode comes back in
    // mode 2: it gives that reference back on removal, and objects added later
    // are retained, never taken over, just as a holding container leaves them
    // to their callers. Mode 1 stays.
    static uint16 modeAfterReading(uint16 stored);

protected:
    // The binary read of `readBinary`, with a test that passes over an element
    // read back (its reference is given back, it is not added): intrusive
    // lists pass over a link they hold already.
    using PassOver = bool (*)(const CmObject* element, void* argument);
    bool readBinaryElements(FArchive& archive, PassOver passOver, void* argument);

public:

    // The mode as a 16-bit integer, for containers with binary forms of their own.
    bool writeOwnership(Veltraxon::FStreamer& stream) const;
    bool readOwnership(Veltraxon::FStreamer& stream);

    // The insertion rule: mode 2 retains.
    void retainElement(CmObject* element) const;
    // The removal rule: modes 1 and 2 give one reference back.
    void releaseElement(CmObject* element) const;

    // 0 holds, 1 owns (takes over the caller's reference), 2 shares (retains).
    // Set it before filling; a change does not touch the elements held.
    uint16 ownership = 0;

protected:
    // The count of elements, or an array's capacity.
    int32 countField = 0;

    // Root parts are not assigned; derived assignments use removeAll + copyFrom.
    CmContainer& operator=(const CmContainer&) { return *this; }
};

// A one-slot container for interfaces that fill a container with a single
// result. It applies no ownership rule and cannot be iterated.
class CmPtrContainer : public CmContainer
{
    CM_DECLARE_CLASS_IDENTITY(CmPtrContainer, CmContainer)

    CmPtrContainer() = default;
    CmPtrContainer(const CmPtrContainer&) = default;

    CmObject* clone() const override { return nullptr; }

    // Replaces any previous element; the count becomes 1.
    bool add(CmObject* element) override;
    bool remove(CmObject* element) override;
    bool removeAt(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    CmIterator* newIterator() const override { return nullptr; }

    // The element held, or null.
    CmObject* getElement() const { return element; }

private:
    CmObject* element = nullptr;
};
