#pragma once
// The object one drag and drop carries from start to end. The view that
// starts a drag makes a pack of the object it drags and runs the platform
// drag with it (doDrag); while the mouse moves over one of our windows, the
// window's drag events (UDragEvents) hand enter, movement, leave and drop to
// the current pack, which finds the view under the mouse that takes the drag,
// asks it whether a drop is possible, constrains the movement when asked to,
// scrolls the enclosing scroll view and shows the target's feedback. A drag
// from another process arrives as a foreign pack whose items are read from
// the drag's flavours: "text/uri-list" gives paths, "UTF8_STRING" text.
//
// The platform side of a drag is a UPlatformDrag: the items with their
// flavours (MIME types) and the mouse. A pack started here offers a path as
// "text/uri-list", any other object as the sender-only object type (only our
// own windows see it) plus, promised, one of our own types for each file type
// the converters can write it in; the data of a promised type are made when a
// receiver asks (sendFlavorData). The runner of the platform drag is
// installed by the display backend (X11: XDND; headless: a scripted runner).

#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/views/utransparentwindow.h"
#include "gui/views/uview.h"
#include "storage/files/udatapackage.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform
{
struct DisplayEvent;
class Surface;
} // namespace Platform

class FPath;
class UBitmap;

class UDragPack;
class UDrawPort;
class UWindow;

// One flavour of an item: a MIME type and its bytes.
struct UDragFlavor
{
    std::string type;
    std::vector<uint8> data;
    // Only our own windows see it.
    bool senderOnly = false;
    // The data are made when a receiver asks.
    bool promised = false;
};

// The platform drag: its items (each a list of flavours), the mouse in
// global coordinates and the modifier keys of the drag.
struct UPlatformDrag
{
    std::vector<std::vector<UDragFlavor>> items;
    UPoint mouse;
    int32 modifiers = 0;
};

// What the target of a drag shows while the drag is over it.
class IDragFeedback
{
public:
    virtual ~IDragFeedback() = default;
    virtual void show(UDragPack* pack, UView* target) = 0;
    virtual void hide(UDragPack* pack, UView* target) = 0;
    virtual void move(UDragPack* pack, UView* target, const UPoint& global) = 0;
};

class UDragPack : public UDataPackage
{
    CM_DECLARE_CLASS_IDENTITY(UDragPack, UDataPackage)

    // Flag bits.
    static constexpr uint32 kForeign = 0x1;
    static constexpr uint32 kConstrainInSource = 0x2;
    static constexpr uint32 kHoldHorizontal = 0x4;
    static constexpr uint32 kConstrainInSource2 = 0x8;
    static constexpr uint32 kHoldVertical = 0x10;
    static constexpr uint32 kCanDrop = 0x20;
    static constexpr uint32 kFeedbackVisible = 0x40;
    static constexpr uint32 kAlternateAllowed = 0x80;
    static constexpr uint32 kConstrainAlways = 0x100;
    static constexpr uint32 kAlternateRequested = 0x200;
    static constexpr uint32 kOutlineDrawn = 0x400;

    // A drag this program starts: options 0x1 -> 0x2, 0x2 -> 0x8, 0x4 ->
    // 0x100, 0x8 -> 0x80. The start point is the controller's last mouse
    // position; `object` (when given) is added.
    UDragPack(CmObject* object, UView* source, int32 options);
    // A foreign drag: its items read in order (the pack does not own `drag`).
    explicit UDragPack(const UPlatformDrag* drag);
    // An empty pack.
    UDragPack();
    UDragPack(const UDragPack&) = delete;
    UDragPack& operator=(const UDragPack&) = delete;
    ~UDragPack() override;
    CmObject* clone() const override { return nullptr; }

    // The pack of the drag going on now, or null.
    static UDragPack* getCurrent();
    // Paths of foreign drags become the objects registered for them.
    static void setResolvePaths(bool state);

    // A drag enters one of our windows: the current pack (ours) is retained,
    // else a new foreign pack made; either way it takes the drag and window.
    static UDragPack* enterPlatformDrag(const UPlatformDrag* drag, UWindow* window);

    // Offers the object to the platform drag as well.
    bool add(CmObject* object) override;
    // The object added last stands for a file: other programs get that file
    // as a file list ("text/uri-list") while our own windows still get the
    // object. False without an object added or a native path.
    bool offerPathOfLast(FPath* path);
    // The objects offered to the platform drag go as well.
    void removeAll() override;

    // Runs the platform drag through the installed runner; the drop result.
    int32 doDrag();
    // The runner of platform drags (empty: a drag ends at once, result 0);
    // answers the one installed before.
    using Runner = std::function<int32(UDragPack& pack)>;
    static Runner setRunner(Runner runner);

    // The data of a promised flavour of the first item; false when the
    // converters cannot make it.
    bool sendFlavorData(const std::string& type, std::vector<uint8>& out);

    // Virtual operations, in slot order.
    virtual void findTarget(UView* view, const UPoint& local);
    virtual void dragMoved(const UPoint& global);
    // Gives back the reference taken when the drag entered.
    virtual void dragLeft(const UPoint& global);
    virtual void idle() {}

    // While the feedback shows: the modifiers are read, the alternate action
    // (0x200) follows the option test when allowed (0x80), and a change of
    // either moves the feedback to the drag point, so that it can show the
    // changed action. The drag's timer calls it.
    void trackModifiers();

    // The drop over the current window: the target's onDrop with the point in
    // its coordinates; the result is stored, a non-zero one brings the window
    // to the front. Gives back the entry reference.
    int32 drop(const UPoint& global);

    // The picture that follows the pointer, its corner at `offset` from the
    // pointer (null: the grab offset, negated); only with a platform drag.
    void setDragImage(UBitmap* picture, const UPoint* offset);
    bool hasDragImage() const { return dragImage != nullptr; }
    void setDragRect(const URect& rect);
    const URect& getDragRect() const { return dragRect; }
    // Takes over the feedback; a visible old one is hidden, destroyed, and the
    // new one shown.
    void setFeedback(IDragFeedback* feedback);
    IDragFeedback* getFeedback() const { return feedback; }
    void releaseFeedback();
    void showFeedback();
    void hideFeedback();
    UView* getTarget() const { return target; }
    void setTarget(UView* view);
    bool canDrop() const { return flags & kCanDrop; }
    void getDragPoint(UPoint& out) const { out = dragPoint; }
    void updateMousePosition();
    int32 countItems() const { return platform ? int32(platform->items.size()) : 0; }
    bool isSource(UView* view) const { return view && view == source; }
    // The mouse-down point in the source's coordinates.
    const UPoint& getStartPoint() const { return localStart; }
    // An object the drop targets may refer to (not held).
    void setRefObject(CmObject* object) { refObject = object; }
    CmObject* getRefObject() const { return refObject; }
    void setDropResult(int32 result) { dropResult = result; }
    int32 getDropResult() const { return dropResult; }
    // Two tests of the modifier bits: the alternate action, the constraint.
    using ModifierTest = std::function<bool(int32 modifiers)>;
    void setModifierInterpreter(ModifierTest alternate, ModifierTest constrain);
    bool isOptionDrag(int32 modifiers) const;
    bool isCommandDrag(int32 modifiers) const;
    uint32 getFlags() const { return flags; }
    const UPlatformDrag* getPlatformDrag() const { return platform; }
    UWindow* getWindow() const { return window; }
    UView* getSource() const { return source; }

    // The target's destruction (2).
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // "Idle" and "Drop" (with "View").
    bool notify(FMessage& message) override;

private:
    void leaveTarget();
    void readItems();
    void constrain(UPoint& point);

    uint32 lastModifiers = 0;
    IDragFeedback* feedback = nullptr;
    ModifierTest alternateTest;
    ModifierTest constrainTest;
    URect dragRect{0, 0, 20, 20};
    UPoint dragPoint;
    UPoint startPoint;
    UPoint grabOffset;
    UPoint localStart;
    UView* target = nullptr;
    UView* source = nullptr;
    UWindow* window = nullptr;
    CmObject* refObject = nullptr;
    const UPlatformDrag* platform = nullptr;
    UPlatformDrag* ownDrag = nullptr;
    uint32 flags = 0;
    int32 dropResult = 0;
    std::shared_ptr<Platform::Surface> dragImage;
    UPoint imageOffset;
};

// The windows' drag events, as the display backend reports them for one of
// our windows (global points). Enter answers the pack that takes the drag.
class UDragEvents
{
public:
    static UDragPack* enter(UWindow* window, const UPlatformDrag* drag);
    static void within(UWindow* window, const UPoint& global);
    static void leave(UWindow* window, const UPoint& global);
    // The drop result; 0 when no drop was possible.
    static int32 drop(UWindow* window, const UPoint& global);
    // What the last drop answered (0 when nothing took it).
    static int32 getLastDropResult();
    // A drag of another program as the display reports it: on enter the
    // data of the file list and text types are read, and every enter and
    // move is answered with whether a drop is possible; a drop is finished
    // with its outcome.
    static void handlePlatformEvent(UWindow* window, const Platform::DisplayEvent& event);
};

// The toolkit's ready-made feedback: a small text label next to the mouse,
// one box per line (lines are separated by character 10).
class UStandardDragFeedback : public IDragFeedback
{
public:
    UStandardDragFeedback();
    void show(UDragPack* pack, UView* target) override;
    void hide(UDragPack* pack, UView* target) override;
    void move(UDragPack* pack, UView* target, const UPoint& global) override;
    // Lets a derived feedback set the text before it is drawn.
    virtual void updateText(UDragPack*, UView*, const UPoint&) {}
    void drawLabel(const UPoint& local, UView* view);

    void setText(const Veltraxon::String& newText) { text = newText; }
    const URect& getDrawnArea() const { return drawnArea; }

protected:
    Veltraxon::String text;
    UFont font;
    UBrush brush;
    UPen pen;
    UPoint offset{2, -2};
    URect drawnArea;
};
