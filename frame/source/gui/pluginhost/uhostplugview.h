#pragma once
// The plug-in view objects around a view the host built from a plug-in's
// description: each holds the view (one reference) for the plug-in, which
// reaches it through the object query.

#include "base/object/cmobject.h"
#include "gui/pluginhost/iplugview.h"

class UView;

// The plug-in view around a view built for a plug-in is the editor host's
// `UHostPlugView`, which sits above this layer: its start-up installs the
// maker. The maker takes over the caller's reference to the view.
using UHostPlugViewMaker = Veltraxon::IPlugView* (*)(UView* view);
UHostPlugViewMaker setHostPlugViewMaker(UHostPlugViewMaker maker);
// Null (and the view released) without a maker.
Veltraxon::IPlugView* makeHostPlugView(UView* view);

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
