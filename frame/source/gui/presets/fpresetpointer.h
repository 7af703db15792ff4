#pragma once
// Shared preset objects.
//
// Owners never hold a shared preset object (a curve, a quantize setting, a
// set of such) directly: each holds an FPresetPointer that names the object
// and the owner to be told of its changes. Every pointer that names an object
// is listed in one registry, FPresetPointerList, which is the single dependent
// of each named object (added once per distinct object, not once per pointer)
// and fans every change notice out to the owners. Exchanging a preset is one
// operation on the registry: every pointer that named the old object then
// names the new one, and the owners concerned are told.
//
// FMultiPreset groups several objects into one preset. In its shared form it
// holds them through pointers of its own (it is their owner, so it hears every
// change of an element and passes on one deferred notice); in its copy form,
// the form of stored presets, it holds private objects. GUI thread only.

#include "base/object/cmobject.h"

#include <vector>

class FArchive;
class CmContainer;

class FPresetPointer : public CmObject
{
    CM_DECLARE_CLASS(FPresetPointer, CmObject)

    // The caller keeps its own reference to the object; the owner is not held.
    FPresetPointer(CmObject* object = nullptr, CmObject* owner = nullptr);
    // Same owner, same object, with a reference and a registration of its own.
    FPresetPointer(const FPresetPointer& other);
    FPresetPointer& operator=(const FPresetPointer&) = delete;
    ~FPresetPointer() override;

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    CmObject* getObject() const { return object; }
    CmObject* getOwner() const { return owner; }
    void setOwner(CmObject* newOwner) { owner = newOwner; }
    // Retains the new object and releases the old; registers or unregisters
    // the pointer as it comes to name something or nothing.
    void setObject(CmObject* newObject);
    void set(CmObject* newObject, CmObject* newOwner);
    // Exchanges the named object for newObject in every pointer that names
    // it; a multi-preset exchanges its elements instead. Every owner but
    // excludedOwner is told (1). newObject stays the caller's.
    void replaceObject(CmObject* newObject, CmObject* excludedOwner);

    bool writeObject(FArchive& archive);
    bool readObject(FArchive& archive, const char* className);

private:
    friend class FPresetPointerList;
    CmObject* object = nullptr;
    CmObject* owner = nullptr;
};

// The typed form for one object class; the class identity stays the pointer's.
template <class T>
class FPresetPtr : public FPresetPointer
{
public:
    FPresetPtr(T* object = nullptr, CmObject* owner = nullptr) : FPresetPointer(object, owner) {}
    FPresetPtr(const FPresetPtr& other) = default;
    T* get() const { return static_cast<T*>(getObject()); }
    T* operator->() const { return get(); }
    CmObject* clone() const override { return new FPresetPtr(*this); }
};

// The registry of every pointer that names an object. Does not own them.
class FPresetPointerList : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FPresetPointerList, CmObject)

    static FPresetPointerList& instance();

    CmObject* clone() const override { return nullptr; }
    // Tells the owner of every pointer naming the sender, in registry order.
    void update(CmObject* sender, int32 message) override;
    // The registry half of an exchange; see FPresetPointer::replaceObject.
    void replaceObject(CmObject* oldObject, CmObject* newObject, CmObject* excludedOwner);

    int32 count() const { return static_cast<int32>(pointers.size()); }
    bool contains(const FPresetPointer* pointer) const;
    // Registered pointers naming the object.
    int32 countNaming(const CmObject* object) const;

private:
    friend class FPresetPointer;
    friend class FMultiPreset;
    FPresetPointerList() = default;
    FPresetPointerList(const FPresetPointerList&) = delete;

    void add(FPresetPointer* pointer) { pointers.push_back(pointer); }
    bool remove(FPresetPointer* pointer);
    // The registry becomes (stops being) the object's dependent unless another
    // registered pointer than `pointer` names it.
    void attach(FPresetPointer* pointer);
    void detach(FPresetPointer* pointer);
    bool namedByOther(const FPresetPointer* pointer, const CmObject* object) const;

    std::vector<FPresetPointer*> pointers;
};

class FMultiPreset : public CmObject
{
    CM_DECLARE_CLASS(FMultiPreset, CmObject)

    // An empty shared form.
    FMultiPreset() = default;
    // Always the copy form, holding clones of the source's element objects.
    FMultiPreset(const FMultiPreset& other);
    FMultiPreset& operator=(const FMultiPreset&) = delete;
    ~FMultiPreset() override;

    bool isEqual(const CmObject* other) const override;
    void didChange(int32 code) override;
    void update(CmObject* sender, int32 message) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    bool isCopy() const { return copyForm; }
    int32 countElements() const { return static_cast<int32>(elements.size()); }
    // Takes over the caller's reference: a new element pointer owned by this.
    void addObject(CmObject* object);
    // The element object (through its pointer in the shared form); none past
    // the end.
    CmObject* objectAt(int32 index) const;
    // Adds every element entry (pointers in the shared form) to the container;
    // false when there are none.
    bool copyElementsTo(CmContainer& container) const;
    // Exchanges one element object; takes over the caller's reference to
    // newObject and announces a change (1).
    void replaceAt(int32 index, CmObject* newObject);
    // Exchanges every element object for the one at the same place in
    // newObject. Nothing happens in the copy form, for a non-multi-preset or
    // for a different element count.
    void replaceElements(CmObject* newObject, CmObject* excludedOwner);
    // Changed element objects since the last delivered notice.
    int32 countChangedElements() const { return static_cast<int32>(changedElements.size()); }
    // The changed element object at the index (in the order of change), or null.
    CmObject* changedElementAt(int32 index) const
    {
        return index >= 0 && index < countChangedElements() ? changedElements[static_cast<size_t>(index)]
                                                            : nullptr;
    }

private:
    void clearElements();
    void appendRead(CmObject* object);

    // Each holds one reference: FPresetPointer entries in the shared form,
    // the element objects themselves in the copy form.
    std::vector<CmObject*> elements;
    std::vector<CmObject*> changedElements;
    bool copyForm = false;
};
