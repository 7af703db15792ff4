#pragma once
// The list object the host classes make for IList, so that plug-ins and the
// native file system's interface can hand back lists of interface objects.

#include "base/object/cmobject.h"

#include <vector>

namespace Veltraxon
{

class IList : public FUnknown
{
public:
    virtual int32 getCount() = 0;
    // Null outside 0..count - 1; adds no reference.
    virtual FUnknown* getAt(int32 index) = 0;
    // Appends the element with a reference of the list's own; null is ignored.
    virtual void add(FUnknown* element) = 0;
    // Takes out the first position holding that very pointer and releases the
    // list's reference: what that release reports (0 when not found).
    virtual uint32 remove(FUnknown* element) = 0;

    static const FUID iid;

protected:
    ~IList() = default;
};

} // namespace Veltraxon

class UHostList : public Veltraxon::IList, public CmObject
{
    CM_DECLARE_CLASS(UHostList, CmObject)

    // A new empty list through the host classes, as plug-ins get one; made
    // directly while no host class answers the list interface (static
    // registration, tests). The caller holds one reference.
    static Veltraxon::IList* make();

    UHostList() = default;
    // Holds its own reference to each element of the other list.
    UHostList(const UHostList& other);
    UHostList& operator=(const UHostList&) = delete;
    ~UHostList() override;

    // Answers IList with the interface part (adding a reference).
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    int32 getCount() override { return static_cast<int32>(elements.size()); }
    Veltraxon::FUnknown* getAt(int32 index) override;
    void add(Veltraxon::FUnknown* element) override;
    uint32 remove(Veltraxon::FUnknown* element) override;

private:
    std::vector<Veltraxon::FUnknown*> elements;
};
