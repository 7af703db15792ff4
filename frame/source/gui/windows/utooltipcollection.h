#pragma once
// Tool tips. The process-wide tool-tip controller watches the mouse: when it
// rests for a moment (600 ms) on a view with a tip, the tip's text shows in a
// small borderless window beside the view; a click, a menu, deactivation or a
// move to another view hides it. Displays (IToolTipDisplay) registered with
// the controller follow the view under the mouse themselves.
//
// Times are milliseconds of the controller's clock, compared by signed
// 32-bit difference so that a wrap of the counter neither shows every tip at
// once nor none.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/graphics/urect.h"

#include <vector>

class UView;
class UWindow;

class IToolTipDisplay
{
public:
    // `where` in the coordinates of `window`.
    virtual void showTip(UWindow* window, const Veltraxon::Point& where, UView* view) = 0;

protected:
    ~IToolTipDisplay() = default;
};

class UToolTipCollection : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UToolTipCollection, CmObject)

    static constexpr int32 kIdle = 0;
    static constexpr int32 kWaiting = 1;
    static constexpr int32 kShowing = 2;
    static constexpr uint32 kShowTags = 0x1;
    static constexpr uint32 kTellDisplays = 0x2;
    static constexpr int32 kShowDelay = 600;

    UToolTipCollection() = default;
    UToolTipCollection(const UToolTipCollection&) = delete;
    UToolTipCollection& operator=(const UToolTipCollection&) = delete;
    ~UToolTipCollection() override;
    CmObject* clone() const override { return nullptr; }

    // The process-wide controller.
    static UToolTipCollection& instance();

    // Every mouse movement; `where` in the coordinates of `window`.
    void mouseMoved(UWindow* window, const Veltraxon::Point& where);
    // Clicks, menus, deactivation and modal loops hide the tip.
    void hide();
    // hide on the process-wide controller; the event bridge's tool-tip hider.
    static void hideTip();
    // A view that goes or leaves its shown window.
    void viewRemoved(UView* view);
    // Answers "Idle" (the show delay's check).
    bool notify(FMessage& message) override;

    void addDisplay(IToolTipDisplay* display);
    void removeDisplay(IToolTipDisplay* display);

    int32 getState() const { return state; }
    UView* getShownView() const { return shownView; }
    UView* getCandidate() const { return candidate; }
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags = bits; }
    // The window showing the tip's text; null while none shows.
    UWindow* getTipWindow() const { return tipWindow; }

private:
    void leaveIdleClients();
    void showTag(UView* view, const Veltraxon::String& text);
    void hideTag();

    UView* shownView = nullptr;
    Veltraxon::String text;
    int32 state = kIdle;
    uint32 flags = kShowTags | kTellDisplays;
    std::vector<IToolTipDisplay*> displays;
    UView* candidate = nullptr;
    int32 arrival = 0;
    int32 showDelay = kShowDelay;
    UWindow* tipWindow = nullptr;
};
