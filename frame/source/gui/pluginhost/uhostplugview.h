#pragma once
// The plug-in view objects around a view the host built from a plug-in's
// description: each holds the view (one reference) for the plug-in, which
// reaches it through the object query.

#include "base/object/cmobject.h"
#include "gui/pluginhost/iplugview.h"
#include "gui/pluginhost/iplugviewobsolete.h"

class UChildWindow;
class UView;

// The plug-in view around a view built for a plug-in is the editor host's
// `UHostPlugView`, which sits above this layer: its start-up installs the
// maker. The maker takes over the caller's reference to the view.
using UHostPlugViewMaker = Veltraxon::IPlugView* (*)(UView* view);
UHostPlugViewMaker setHostPlugViewMaker(UHostPlugViewMaker maker);
// Null (and the view released) without a maker.
Veltraxon::IPlugView* makeHostPlugView(UView* view);

// The older plug-in view around a view the host built, served to plug-ins
// of the previous interface generation. Offered back to this host's old
// frame factory it is unwrapped; anywhere else `attachTo` makes a child
// window inside the parent it is given and puts the view into it.
class UHostPlugViewObsolete : public Veltraxon::IPlugView2Obsolete, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UHostPlugViewObsolete, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Takes over the caller's reference to the view.
    explicit UHostPlugViewObsolete(UView* view);
    UHostPlugViewObsolete(const UHostPlugViewObsolete&) = delete;
    UHostPlugViewObsolete& operator=(const UHostPlugViewObsolete&) = delete;
    // Closes a child window still there, as the current wrapper does.
    ~UHostPlugViewObsolete() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IPlugViewObsolete
    // 4 when attached already or without a view.
    tresult attachTo(void* parent) override;
    tresult detach() override;
    tresult idle() override { return Veltraxon::kResultOk; }
    tresult onWheel(float) override { return Veltraxon::kResultOk; }
    tresult onKeyDown(int32 character, int32 keyCode, int32 modifiers) override;
    tresult onSize(Veltraxon::Qeb::ViewRect* newSize) override;
    // ----- IPlugView2Obsolete
    tresult onFocus(uint8 state) override;
    tresult getSize(Veltraxon::Qeb::ViewRect* size) override;
    tresult setPlugFrame(Veltraxon::IPlugFrameObsolete* frame) override;
    tresult onKeyUp(int32 character, int32 keyCode, int32 modifiers) override;

    UView* getView() const { return view; }
    // Gives the view (and its reference) to the caller; the wrapper no
    // longer releases it.
    UView* takeHostedView();
    UChildWindow* getChildWindow() const { return childWindow; }
    Veltraxon::IPlugFrameObsolete* getFrame() const { return frame; }

private:
    void closeChildWindow();

    UChildWindow* childWindow = nullptr;
    UView* view;
    Veltraxon::IPlugFrameObsolete* frame = nullptr;
};
