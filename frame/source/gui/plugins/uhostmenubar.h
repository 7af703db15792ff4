#pragma once
// Host classes a plug-in gets through the plug-in context's IHostClasses:
// access to the application's menus (`IHostMenuBar`, a new object per
// request) and a comparer of objects (`IComparer`, one static object). The
// list (`IList`) is `UHostList` of the base layer.
//
// A plug-in's menu items are ordinary command items; the host marks each
// with the plug-in's item identifier in decimal in the item's name text, so
// that all items of one identifier go together. Positions in a menu are
// given by marker items titled exactly "~-~", counted from 0.

#include "base/object/cmobject.h"

namespace Veltraxon
{

class IHostMenuBar : public FUnknown
{
public:
    // 0 done (also when no item was made), 2 no such menu, 4 no application
    // or menu bar.
    virtual tresult insertCommandItem(uint32 itemId, const char8* menuTitle, const char8* itemTitle,
                                      int32 markerOrdinal, const char8* category, const char8* name) = 0;
    // 0 done, 4 no application or menu bar.
    virtual tresult removeCommandItems(uint32 itemId) = 0;

    static const FUID iid;

protected:
    ~IHostMenuBar() = default;
};

class IComparer : public FUnknown
{
public:
    // 0 when both denote the same object, else 1.
    virtual tresult isEqual(FUnknown* first, FUnknown* second) = 0;
    // 2 without a result pointer or unless both are host objects; else 0 and
    // the host objects' own ordering in `result`.
    virtual tresult compare(FUnknown* first, FUnknown* second, int32* result) = 0;

    static const FUID iid;

protected:
    ~IComparer() = default;
};

} // namespace Veltraxon

class UHostMenuBar : public Veltraxon::IHostMenuBar, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UHostMenuBar, CmObject)
    CmObject* clone() const override { return new UHostMenuBar; }

public:
    UHostMenuBar() = default;
    UHostMenuBar(const UHostMenuBar&) = delete;
    UHostMenuBar& operator=(const UHostMenuBar&) = delete;

    // IHostMenuBar with itself; IMenuBar as the application's menu bar
    // answers it.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult insertCommandItem(uint32 itemId, const char8* menuTitle, const char8* itemTitle, int32 markerOrdinal,
                              const char8* category, const char8* name) override;
    tresult removeCommandItems(uint32 itemId) override;
};

class UComparer : public Veltraxon::IComparer
{
public:
    static UComparer& instance();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult isEqual(Veltraxon::FUnknown* first, Veltraxon::FUnknown* second) override;
    tresult compare(Veltraxon::FUnknown* first, Veltraxon::FUnknown* second, int32* result) override;

private:
    UComparer() = default;
};
