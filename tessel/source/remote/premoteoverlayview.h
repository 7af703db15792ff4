#pragma once
// The remote setup mode's overlay: a view over the whole project window that
// marks every visible remotable control with a framed, tinted rectangle (a
// gadget), lets the user pick one with the mouse, the arrow keys or the
// wheel, and takes every key while it is open (Esc leaves the mode). Time
// views under it hold their live updates and the mixer's meters stop.

#include "gui/controller/iinputhooks.h"
#include "gui/graphics/urect.h"
#include "gui/views/uview.h"
#include "remote/premoteitemgadgetcontroller.h"

#include <vector>

class PRemoteItem;
class PRemoteViewsController;
class PRemoteOverlayView;
class PTimeView;
class UControl;
class UWindow;

class PRemoteItemGadget : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteItemGadget, CmObject)
    CmObject* clone() const override { return nullptr; }

    static constexpr uint32 kCurrent = 0x1;
    static constexpr uint32 kHovered = 0x2;

    // Retains the item and the control; the item points back while the gadget lives.
    PRemoteItemGadget(PRemoteItem* item, UControl* control, const URect& rect, PRemoteOverlayView* overlay);
    PRemoteItemGadget(const PRemoteItemGadget&) = delete;
    PRemoteItemGadget& operator=(const PRemoteItemGadget&) = delete;
    ~PRemoteItemGadget() override;

    // Top to bottom, then left to right.
    int32 compare(const CmObject* other) const override;
    int64 key() const { return int64(rect.top) * 65536 + rect.left; }

    PRemoteItem* getItem() const { return item; }
    PRemoteOverlayView* getOverlay() const { return overlay; }
    UControl* getControl() const { return control; }
    URect& getRect() { return rect; }
    const URect& getRect() const { return rect; }
    uint32 getState() const { return state; }
    void setState(uint32 bit, bool on) { state = on ? (state | bit) : (state & ~bit); }

private:
    PRemoteItem* item = nullptr;
    UControl* control = nullptr;
    PRemoteOverlayView* overlay = nullptr;
    URect rect;
    uint32 state = 0;
};

class PRemoteOverlayView : public UView, public IKeyboardHook
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteOverlayView, UView)
    CmObject* clone() const override { return nullptr; }

    static constexpr int32 kMinimumSize = 10;
    // "notify" and "nodraw": the copy only takes the click.
    static constexpr int32 kSwitchCopyStyle = 0x809;

    PRemoteOverlayView(UWindow* window, PRemoteViewsController* controller);
    PRemoteOverlayView(const PRemoteOverlayView&) = delete;
    PRemoteOverlayView& operator=(const PRemoteOverlayView&) = delete;
    ~PRemoteOverlayView() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool attached(UView* parent) override;
    void update(CmObject* sender, int32 code) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    // Also the keyboard hook's: every key is the overlay's.
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& /*key*/) override { return true; }
    // "Wheel" with "Distance" moves the current gadget.
    bool notify(FMessage& message) override;

    void rebuildGadgets();
    void setCurrentGadget(PRemoteItemGadget* gadget, bool now);
    // Closes the viewer and opens it again for the current gadget.
    void refreshViewer();
    // An item's assignment changed: its gadget redraws, the viewer shows it.
    static void assignmentChanged(PRemoteItem* item);
    PRemoteItemGadgetController* getGadgetController() const { return gadgetController; }
    void navigate(bool horizontal, bool forward);
    PRemoteItemGadget* gadgetAt(const Veltraxon::Point& where) const;

    const std::vector<PRemoteItemGadget*>& getGadgets() const { return gadgets; }
    PRemoteItemGadget* getCurrentGadget() const { return currentGadget; }
    PRemoteItemGadget* getHoverGadget() const { return hoverGadget; }
    const std::vector<PTimeView*>& getSuspendedTimeViews() const { return suspendedTimeViews; }
    UView* getSwitchCopy() const { return switchCopy; }

private:
    void setHoverGadget(PRemoteItemGadget* gadget);
    void invalidateGadget(PRemoteItemGadget* gadget);
    void suspendLiveViews();
    void resumeLiveViews();
    void clearGadgets();
    void laySwitchCopy();

    PRemoteViewsController* controller = nullptr;
    PRemoteItemGadgetController* gadgetController = nullptr; // owned
    UView* switchCopy = nullptr; // a sub-view
    std::vector<PTimeView*> suspendedTimeViews; // not held; asked whether alive
    std::vector<PRemoteItemGadget*> gadgets;
    PRemoteItemGadget* hoverGadget = nullptr;
    PRemoteItemGadget* currentGadget = nullptr;
    bool metersHeld = false;
};
