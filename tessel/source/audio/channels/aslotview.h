#pragma once
// The views through which a channel's slots are shown and dragged.
//
// `ASlotView` shows one slot through a template of the GUI description, built
// for the slot as controller and built again when a plug-in comes into the
// slot or leaves it; a slot that goes away leaves the view empty rather than
// dangling. `ASlotDragView` lies over a slot's row: a press that turns into a
// drag takes the slot's plug-in along, and a drop onto another slot of the
// same kind of folder asks the channel ("ASlotDragging") to move, copy,
// insert or replace it. Its feedback is one frame of the skin's film strip
// "bmSlotDragAnimations" at its top right corner. `ASlotFolderWindow` shows a
// whole folder (the instrument rack) as a column of slot views, scrolled from
// 17 slots on. `AFolderListControl` offers the folder's occupied slots in its
// context menu; choosing one opens its editor, or with the command key
// bypasses it (an insert) or switches it (a send).
//
// Everything here runs on the GUI thread.

#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uview.h"

#include <string>

class ASlot;
class ASlotFolder;
class UBitmapDisplay;
class URowColumn;

class ASlotView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(ASlotView, UView)

    // Follows the slot and builds; a null name is the empty one.
    ASlotView(const Veltraxon::Rect& frame, ASlot* slot, const char8* templateName);
    ASlotView(const ASlotView& other);
    ASlotView& operator=(const ASlotView&) = delete;
    ~ASlotView() override;
    CmObject* clone() const override { return new ASlotView(*this); }

    void setTemplateName(const char8* name);
    const char8* getTemplateName() const { return templateName.c_str(); }
    ASlot* getSlot() const { return slot; }

    // From the slot: 1000, 1006 and 1007 rebuild; 2 leaves the view empty.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

private:
    void rebuild();

    ASlot* slot;
    std::string templateName;
};

class ASlotDragView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(ASlotDragView, UView)

    // Feedback frames.
    enum Frame : int32
    {
        kIdle = 0,
        // This view's own slot is dragged, or the drag is over its source.
        kSameSlot = 1,
        // Moved or copied into an empty slot.
        kIntoEmpty = 2,
        // Inserted, the plug-ins from the target on pushed towards the end.
        kInsertPushingOn = 3,
        // Inserted, the plug-ins before it pushed towards the start (no empty
        // slot follows a target at or after the source).
        kInsertPushingBack = 4,
        kReplace = 5,
    };
    static constexpr const char8* kFeedbackBitmap = "bmSlotDragAnimations";
    static constexpr int32 kFrameCount = 6;

    // The folder and the slot are not held.
    ASlotDragView(const Veltraxon::Rect& frame, ASlotFolder* folder, ASlot* slot);
    ASlotDragView(const ASlotDragView& other);
    ASlotDragView& operator=(const ASlotDragView&) = delete;
    ~ASlotDragView() override;
    CmObject* clone() const override { return new ASlotDragView(*this); }

    // The slot going away (2) leaves the view without slot and folder.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // True when the press became a drag of the slot's plug-in.
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* drag) override;
    bool onDragOver(const Veltraxon::Point& where, UDragPack* drag) override;
    bool onDragLeave(const Veltraxon::Point& where, UDragPack* drag) override;
    // 2 for a drop that reached the channel's slot move, 0 when refused.
    int32 onDrop(const Veltraxon::Point& where, UDragPack* drag) override;

    ASlotFolder* getFolder() const { return folder; }
    ASlot* getSlot() const { return slot; }
    int32 getFrame() const { return frameValue.getValue(); }
    // Frame 0 hides the feedback; without the film strip only the frame is
    // kept.
    void setFrame(int32 frame);
    UBitmapDisplay* getFeedback() const { return feedback; }

private:
    void buildFeedback();
    // The slot drag view a drag carries, unless it is this one.
    ASlotDragView* draggedFrom(UDragPack* drag) const;

    ASlotFolder* folder;
    ASlot* slot;
    UIntValue frameValue;
    UBitmapDisplay* feedback = nullptr;
};

class ASlotFolderWindow : public UBaseView
{
    CM_DECLARE_CLASS_IDENTITY(ASlotFolderWindow, UBaseView)

    static constexpr int32 kMostUnscrolled = 16;
    static constexpr int32 kInitialSize = 150;

    // One slot view per slot, in the template of the first slot's kind.
    ASlotFolderWindow(ASlotFolder* folder, const char16* title);
    ASlotFolderWindow(const ASlotFolderWindow& other);
    ASlotFolderWindow& operator=(const ASlotFolderWindow&) = delete;
    ~ASlotFolderWindow() override;
    CmObject* clone() const override { return new ASlotFolderWindow(*this); }

    // A slot's 1000, 1006 and 1007 lay the column out again (a slot view
    // changed its size).
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "ContextMenu" goes to the base and counts as handled.
    bool notify(FMessage& message) override;

    // The slot-view template for a slot kind.
    static const char8* slotTemplateFor(int32 kind);
    ASlotFolder* getFolder() const { return folder; }
    // The column of a scrolled window; null up to 16 slots.
    URowColumn* getContainer() const { return container; }

    // Stacks the slot views from the top and sizes the window (or the
    // column) to them.
    void layout();

private:
    void build(const char16* title);
    void follow(bool on);

    ASlotFolder* folder;
    URowColumn* container = nullptr;
};

class AFolderListControl : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(AFolderListControl, UControl)

    // The view class the GUI description makes it for, and the menu's texts.
    static constexpr const char8* kViewClass = "QebSlotFolderInfo";

    // The value's controller is the folder (directly or behind a proxy).
    AFolderListControl(const Veltraxon::Rect& frame, UValue* value);
    AFolderListControl(const AFolderListControl& other) = default;
    AFolderListControl& operator=(const AFolderListControl&) = delete;
    CmObject* clone() const override { return new AFolderListControl(*this); }

    // "ContextMenu": one item per occupied slot; "MenuSelect": the chosen
    // slot's editor, or its switch with exactly the command key.
    bool notify(FMessage& message) override;
    // Seen only while a mouse button is held: the press that opens its list
    // finds it, and the label it lies over shows the rest of the time.
    bool isVisible() override;

    // The folder behind the value; null when none.
    ASlotFolder* getFolder() const;
    // Registers the view class with the GUI description (start-up).
    static void registerViewClass();

private:
    bool fillMenu(FMessage& message);
    bool choose(FMessage& message);
};
