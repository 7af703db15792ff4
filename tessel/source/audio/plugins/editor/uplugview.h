#pragma once
// The frame a plug-in's editor lives in: a framework view that carries the
// editor's `IPlugView` and answers its `IPlugFrame`.
//
// When the frame joins a shown window it asks the display for an embed host
// (a child X window of ours at the frame's place) and hands the editor that
// window's identifier as its parent ("X11Window"). The editor's own window,
// made inside the host, is caught by the display and kept at (0, 0) of it;
// moving or sizing the frame moves and sizes the host. Keys, wheel turns,
// focus changes and sizes reach the editor through the frame, and an editor
// asking for a new size gets it together with its window, which grows or
// shrinks by the same amount. The editor taking the input focus in its own
// window makes the frame the window's focus view.

#include "audio/plugins/interface/qebinterfaces.h"
#include "gui/views/uview.h"

class UPlugView : public UView, public Veltraxon::Qeb::IPlugFrame
{
    CM_DECLARE_CLASS_IDENTITY(UPlugView, UView)
    CmObject* clone() const override { return nullptr; }

public:
    // A view for the editor object, or null: a host-built editor comes back
    // as its own framework view (the wrapper gives it up and is released
    // once); an editor refusing the platform type gets none. Takes over the
    // caller's reference to the object.
    static UView* createFrame(Veltraxon::FUnknown* editor);
    // A frame at `frame` around an editor object that answers `IPlugView`
    // (the plug-in controller's maker), else null. The caller keeps its
    // reference.
    static UView* makeFrame(Veltraxon::FUnknown* editor, const Veltraxon::Rect& frame, const char16* title);

    // Takes over the one reference to `plugView`.
    UPlugView(const Veltraxon::Rect& frame, const char16* title, Veltraxon::Qeb::IPlugView* plugView);
    UPlugView(const UPlugView&) = delete;
    UPlugView& operator=(const UPlugView&) = delete;
    ~UPlugView() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IPlugFrame
    // 1 for a foreign view, a missing size or a request during a running
    // resize; else 0, also when nothing had to change.
    tresult requestResize(Veltraxon::Qeb::IPlugView* view, Veltraxon::Qeb::ViewRect* newSize) override;

    // ----- UView
    // "Wheel": its "Distance" to the editor; handled when the editor answers 0.
    bool notify(FMessage& message) override;
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;
    void onFocusIn() override;
    void onFocusOut() override;
    // Does nothing and reports true while the frame resizes on the editor's
    // request, so the window's layout leaves it as the request set it.
    bool setFrameRect(const Veltraxon::Rect& frame, bool redraw) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool getValueDescription(const Veltraxon::Point& where, bool onlyIfShown, UValue*& value,
                             Veltraxon::String& text) override;
    bool attached(UView* parent) override;
    bool removed(UView* parent) override;

    Veltraxon::Qeb::IPlugView* getPlugView() const { return plugView; }
    // The display's embed host while attached; 0 otherwise.
    uint64 getEmbedHost() const { return embedHost; }
    // The editor's own window caught in the host; 0 until it made one.
    uint64 getPlatformView() const;
    bool isResizing() const { return resizing; }

private:
    // The frame's place in window coordinates.
    Veltraxon::Rect windowRect();
    void placeHost();

    Veltraxon::Qeb::IPlugView* plugView;
    uint64 embedHost = 0;
    UWindow* hostWindow = nullptr;
    bool resizing = false;
};
