#pragma once
// The frame of an editor of the older interface generation. It embeds the
// editor as `UPlugView` does, with the old generation's differences: only
// an editor of the second old form (`IPlugView2Obsolete`) gets a frame to
// ask for sizes, an embed host at the frame's place, focus and a size to
// start from; one of the first form is attached to the window alone. While
// attached the frame is an idle client and passes "Idle" to the editor.
// Keys are not passed on (the old frame never did), nor is the value under
// a point looked up.

#include "gui/pluginhost/iplugviewobsolete.h"
#include "gui/views/uview.h"

class UPlugViewObsolete : public UView, public Veltraxon::IPlugFrameObsolete
{
    CM_DECLARE_CLASS_IDENTITY(UPlugViewObsolete, UView)
    CmObject* clone() const override { return nullptr; }

public:
    // A view for the old editor view, or null: a host-built one comes back
    // as its own framework view (the wrapper gives it up and is released
    // once). Takes over the caller's reference.
    static UView* createFrame(Veltraxon::IPlugViewObsolete* editor);
    // A frame at `frame` around an editor object that answers the old
    // interface (the plug-in controller's maker), else null. The caller
    // keeps its reference.
    static UView* makeFrame(Veltraxon::FUnknown* editor, const Veltraxon::Rect& frame, const char16* title);

    // Takes over the one reference to `plugView`.
    UPlugViewObsolete(const Veltraxon::Rect& frame, const char16* title, Veltraxon::IPlugViewObsolete* plugView);
    UPlugViewObsolete(const UPlugViewObsolete&) = delete;
    UPlugViewObsolete& operator=(const UPlugViewObsolete&) = delete;
    ~UPlugViewObsolete() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IPlugFrameObsolete: as UPlugView::requestResize.
    tresult requestResize(Veltraxon::IPlugViewObsolete* view, Veltraxon::Qeb::ViewRect* newSize) override;

    // ----- UView
    // "Wheel" to the editor (handled when it answers 0); "Idle" to its idle.
    bool notify(FMessage& message) override;
    void onFocusIn() override;
    void onFocusOut() override;
    bool setFrameRect(const Veltraxon::Rect& frame, bool redraw) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool attached(UView* parent) override;
    bool removed(UView* parent) override;

    Veltraxon::IPlugViewObsolete* getPlugView() const { return plugView; }
    // The second form of the editor view, or null (no reference held).
    Veltraxon::IPlugView2Obsolete* getPlugView2() const { return plugView2; }
    uint64 getEmbedHost() const { return embedHost; }
    uint64 getPlatformView() const;
    bool isResizing() const { return resizing; }

private:
    Veltraxon::Rect windowRect();
    void placeHost();

    Veltraxon::IPlugViewObsolete* plugView;
    Veltraxon::IPlugView2Obsolete* plugView2 = nullptr;
    uint64 embedHost = 0;
    UWindow* hostWindow = nullptr;
    bool resizing = false;
};
