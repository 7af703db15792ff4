#pragma once
// The plug-in view objects around a view the host built from a plug-in's
// description: each holds the view (one reference) for the plug-in, which
// reaches it through the object query. The editor host gives them their
// behaviour; here they only carry the view.

#include "base/object/cmobject.h"
#include "gui/pluginhost/iplugview.h"

class UView;

class UHostPlugView : public CmObject, public Veltraxon::IPlugView
{
    CM_DECLARE_CLASS_IDENTITY(UHostPlugView, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Takes over the caller's reference to the view.
    explicit UHostPlugView(UView* view);
    UHostPlugView(const UHostPlugView&) = delete;
    UHostPlugView& operator=(const UHostPlugView&) = delete;
    ~UHostPlugView() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    UView* getView() const { return view; }

private:
    UView* view;
};

// The older plug-in view, served to plug-ins of the previous interface.
class UHostPlugViewObsolete : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UHostPlugViewObsolete, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Takes over the caller's reference to the view.
    explicit UHostPlugViewObsolete(UView* view);
    UHostPlugViewObsolete(const UHostPlugViewObsolete&) = delete;
    UHostPlugViewObsolete& operator=(const UHostPlugViewObsolete&) = delete;
    ~UHostPlugViewObsolete() override;

    UView* getView() const { return view; }

private:
    UView* view;
};
