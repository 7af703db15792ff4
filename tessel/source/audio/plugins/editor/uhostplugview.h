#pragma once
// A view the host built, handed out as a plug-in editor (`IPlugView`).
//
// Offered back to this host's frame factory it is unwrapped and embedded as
// a plain view. Anywhere else `attachTo` makes a child window inside the
// parent it is given (an X window id, whatever the type name says) and puts
// the hosted view into it; `detach` takes it out and closes the window.

#include "audio/plugins/interface/qebinterfaces.h"
#include "base/object/cmobject.h"
#include "gui/pluginhost/iplugview.h"

class UChildWindow;
class UView;

// It is also the toolkit's plug-in view (same identifier), so that a plug-in
// GUI description hands it out.
class UHostPlugView : public CmObject, public Veltraxon::Qeb::IPlugView, public Veltraxon::IPlugView
{
    CM_DECLARE_CLASS_IDENTITY(UHostPlugView, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Takes over the caller's reference to the view.
    explicit UHostPlugView(UView* view);
    UHostPlugView(const UHostPlugView&) = delete;
    UHostPlugView& operator=(const UHostPlugView&) = delete;
    // Closes a child window still there: the editor's parent goes when the
    // plug-in lets go, and our window must not outlive it.
    ~UHostPlugView() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IPlugView
    tresult supportsPlatformType(const char8*) override { return Veltraxon::kResultOk; }
    // 4 when attached already or without a view.
    tresult attachTo(void* parent, const char8* type) override;
    tresult detach() override;
    tresult onWheel(float) override { return Veltraxon::kResultOk; }
    tresult onKeyDown(int32 character, int32 keyCode, int32 modifiers) override;
    tresult onKeyUp(int32 character, int32 keyCode, int32 modifiers) override;
    tresult getSize(Veltraxon::Qeb::ViewRect* size) override;
    tresult onSize(Veltraxon::Qeb::ViewRect* newSize) override;
    tresult onFocus(Veltraxon::Qeb::TBool state) override;
    tresult setPlugFrame(Veltraxon::Qeb::IPlugFrame* frame) override;
    tresult canResize() override { return Veltraxon::kResultFalse; }
    tresult constrainSize(Veltraxon::Qeb::ViewRect*) override { return Veltraxon::kResultFalse; }

    // The toolkit's maker (`setHostPlugViewMaker`), which the start-up installs.
    static Veltraxon::IPlugView* make(UView* view);

    UView* getHostedView() const { return hostedView; }
    // Gives the view (and its reference) to the caller; the wrapper no
    // longer releases it.
    UView* takeHostedView();
    UChildWindow* getChildWindow() const { return childWindow; }
    Veltraxon::Qeb::IPlugFrame* getFrame() const { return frame; }

private:
    void closeChildWindow();

    UChildWindow* childWindow = nullptr;
    UView* hostedView;
    Veltraxon::Qeb::IPlugFrame* frame = nullptr;
};
