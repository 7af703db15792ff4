#pragma once
// Edit tools: what a mouse-down in an editor's view does (select, draw,
// erase ...). An editor offers its tools in a tool bar, a pop-up tool box and
// as commands of the category "Tool"; the edit controller keeps which one is
// selected. A tool may have options (variants of itself, each with a title,
// an icon and a cursor); the current option is kept by its tag, so that a
// stored index survives options being added.
//
// Tools are reference counted and copied for each viewer that follows its
// unit's tool, so a viewer may change its copy during a drag.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/graphics/urect.h"
#include "gui/tools/imodifiercallback.h"

#include <vector>

class CmContainer;
class UBitmap;
class UCursor;

// One variant of a tool. The icon and the cursor are shared resources owned
// elsewhere (skin bitmaps, the cursor cache): not held.
class GToolOption : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GToolOption, CmObject)

    GToolOption(const char16* title, int32 tag, UBitmap* icon, UCursor* cursor)
        : title(title ? title : u""), tag(tag), icon(icon), cursor(cursor)
    {
    }
    GToolOption(const GToolOption& other) = default;

    const Veltraxon::String& getTitle() const { return title; }
    int32 getTag() const { return tag; }
    UBitmap* getIcon() const { return icon; }
    UCursor* getCursor() const { return cursor; }

private:
    Veltraxon::String title;
    int32 tag;
    UBitmap* icon;
    UCursor* cursor;
};

class GManipulator;
class GSelection;
class GViewer;

class GTool : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GTool, CmObject)

    // Flags.
    static constexpr uint32 kSelecting = 0x1;
    static constexpr uint32 kHidden = 0x2; // no menu item, a button of no size
    static constexpr uint32 kHover = 0x8;

    // The viewer is stored without telling it anything; not held.
    explicit GTool(GViewer* viewer = nullptr) : viewer(viewer) {}
    // Copies of the options: each copy keeps its own current option.
    GTool(const GTool& other);
    GTool& operator=(const GTool&) = delete;
    ~GTool() override;

    // ----- Tool operations, in slot order -----
    // What a mouse-down in the viewer does (one reference for the caller);
    // null: the click is not handled.
    virtual GManipulator* createManipulator(GViewer* viewer, const Veltraxon::Point& where);
    // A manipulation ended with a result nobody else applied: its own apply.
    virtual bool finishManipulation(GManipulator* manipulator);
    // Attaches (null detaches); an attached tool reports its option with
    // "ToolConfigure" unless the tag is -1.
    virtual void setViewer(GViewer* newViewer);
    virtual GViewer* getViewer() const { return viewer; }
    // Every mouse move over the viewer (the viewer passes true).
    virtual void mouseMoved(const Veltraxon::Point& where, bool flag);
    // The cursor for a mouse position in the viewer, with one reference for
    // the caller. Mode 0 (and above 5) shows the current option's cursor, the
    // arrow without one; modes 1 to 5 are temporary cursors of the editors.
    virtual UCursor* getCursor(const Veltraxon::Point& where);
    // The current option's icon; null without one.
    virtual UBitmap* getIcon();
    // The translated title; null (none) in the base.
    virtual const char16* getTitle();
    // The selection kinds the tool needs (0: any).
    virtual uint32 getSelectionKinds() const { return 0; }
    virtual bool canStartManipulation() const { return true; }
    virtual bool snapsPosition() const { return false; }
    // The command name: the "Tool" command that selects it, and the key of
    // its stored option. Null in the base.
    virtual const char8* getName() const { return nullptr; }
    // Makes the tag current, tells the dependents (1) and reports the tag to
    // the attached viewer.
    virtual void setOption(int32 tag);

    // The first option added becomes current (nothing is told).
    void addOption(const char16* title, int32 tag, UBitmap* icon, UCursor* cursor);
    int32 countOptions() const { return static_cast<int32>(options.size()); }
    GToolOption* getOptionAt(int32 index) const;
    // The position of the first option with the current tag; -1 when none.
    int32 getOptionIndex() const;
    // Makes the option at the position current; nothing outside the list.
    void setOptionIndex(int32 index);
    int32 getOptionTag() const { return currentTag; }

    // True when the mode changed.
    bool setCursorMode(int32 mode);
    int32 getCursorMode() const { return cursorMode; }

    // The modifier keys held over the viewer's window (1 shift, 2 option,
    // 4 command), kept by the viewer.
    int32 getModifierState() const { return modifierState; }
    void setModifierState(int32 bits) { modifierState = bits; }

    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags = bits; }
    bool isHidden() const { return (flags & kHidden) != 0; }
    void setHidden(bool state) { flags = state ? (flags | kHidden) : (flags & ~kHidden); }

    // The rectangle of a button over a four-state bitmap: (0, 0, width,
    // height / 4); (0, 0, 30, 30) without a bitmap.
    static Veltraxon::Rect getButtonRect(UBitmap* bitmap);

    // ----- The edit-modifier groups "Select Tool" and "Drag & Drop" -----
    static const char* getSelectToolGroupName() { return "Select Tool"; }
    // The group "Drag & Drop" with "Copy", "Shared Copy" and "Constraint
    // Direction"; the application's start-up gives (4, 0, 0).
    static void registerDragModifiers(uint32 copyKeys, uint32 sharedCopyKeys, uint32 constraintKeys);
    static void setSelectToolModifier(const char* action, uint32 keys);
    // True when the action's non-zero keys are exactly the keys held now.
    static bool isSelectToolModifierDown(const char* action);
    // Without the group: 2, 3 and 4.
    static uint32 getCopyModifiers();
    static uint32 getSharedCopyModifiers();
    static uint32 getConstraintModifiers();

protected:
    // "ToolConfigure" with "OptionTag" and "Tool", to the viewer at once.
    void sendConfigure(int32 tag);

    uint32 flags = 0;

private:
    int32 modifierState = 0;
    GViewer* viewer;
    std::vector<GToolOption*> options; // a reference each
    int32 currentTag = 0;
    int32 cursorMode = 0;
};

// What the selection tool's drags ask of the keys held: copy (or shared
// copy) and a constrained direction, as the group "Drag & Drop" assigns them.
class GDragModifierCallback : public IModifierCallback
{
public:
    GDragModifierCallback(uint32 copyKeys, uint32 sharedCopyKeys, uint32 constraintKeys)
        : copyKeys(copyKeys), sharedCopyKeys(sharedCopyKeys), constraintKeys(constraintKeys)
    {
    }
    uint32 getCopyKeys() const { return copyKeys; }
    uint32 getSharedCopyKeys() const { return sharedCopyKeys; }
    uint32 getConstraintKeys() const { return constraintKeys; }

    bool isCopy(uint32 keys) const override;
    bool isConstrained(uint32 keys) const override;

private:
    uint32 copyKeys;
    uint32 sharedCopyKeys;
    uint32 constraintKeys;
};

// The tool that selects, toggles, drags and opens objects. After the edit
// controller showed its cursor it is put back to its idle state (mode 0).
class GSelectTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(GSelectTool, GTool)

    explicit GSelectTool(GViewer* viewer = nullptr, bool hover = false);
    GSelectTool(const GSelectTool& other) = default;

    GManipulator* createManipulator(GViewer* viewer, const Veltraxon::Point& where) override;
    void mouseMoved(const Veltraxon::Point& where, bool flag) override;
    UBitmap* getIcon() override;
    const char16* getTitle() override;
    uint32 getSelectionKinds() const override { return 1; }
    const char8* getName() const override { return "Select Tool"; }
    // Makes the object selected; exclusive: the only one.
    virtual void selectObject(CmObject* object, bool exclusive);

    void toggleObject(CmObject* object);
    GManipulator* clickObject(CmObject* object, bool toggle);
    void dragSelection(CmObject* object);

    void resetToIdle() { setCursorMode(0); }

    // Whether the button is held while the mouse is dragged, asked at a
    // click: the platform's drag gesture (the press moves on past the drag
    // threshold before it ends) unless a query is installed (tests). The
    // button alone says nothing: it is still down while its press is
    // handled, and a plain click on one of several selected objects would
    // start a drag instead of selecting that object alone.
    using DragQuery = bool (*)();
    static DragQuery setDragQuery(DragQuery query);
    static bool isMouseStillDown();
    // The same question, asked by a Shift press.
    static bool isDragged();
};

// Resizes an object at its edges (1 left, 2 top, 4 right, 8 bottom).
class GSizeTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(GSizeTool, GTool)

    GSizeTool(GViewer* viewer, uint32 edgeMask);
    GSizeTool(const GSizeTool& other) = default;

    GManipulator* createManipulator(GViewer* viewer, const Veltraxon::Point& where) override;
    // Cursor 7 over an edge zone, the arrow elsewhere (corners included).
    UCursor* getCursor(const Veltraxon::Point& where) override;
    UBitmap* getIcon() override;
    const char16* getTitle() override;
    uint32 getEdgeMask() const { return edgeMask; }

private:
    uint32 edgeMask;
};

class GDrawTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(GDrawTool, GTool)

    explicit GDrawTool(GViewer* viewer);
    GDrawTool(const GDrawTool& other) = default;

    GManipulator* createManipulator(GViewer* viewer, const Veltraxon::Point& where) override;
    UCursor* getCursor(const Veltraxon::Point& where) override;
    UBitmap* getIcon() override;
    const char16* getTitle() override;
    uint32 getSelectionKinds() const override { return 1; }
    bool snapsPosition() const override { return true; }
    const char8* getName() const override { return "Draw Tool"; }
};

class GLineTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(GLineTool, GTool)

    explicit GLineTool(GViewer* viewer);
    GLineTool(const GLineTool& other) = default;

    GManipulator* createManipulator(GViewer* viewer, const Veltraxon::Point& where) override;
    UCursor* getCursor(const Veltraxon::Point& where) override;
    UBitmap* getIcon() override;
    const char16* getTitle() override;
    const char8* getName() const override { return "Curve Tool"; }
};

// What a tool bar and the tool box ask of the editor whose tools they show:
// its tools, in the order of its full list (hidden ones counted), and the
// object that hears "Select Tool" and the tools' changes.
class GToolSetOwner
{
public:
    // Adds the tools to `list` (ownership 0 is the caller's); true when the
    // list holds a tool afterwards.
    virtual bool collectTools(CmContainer& list, bool includeHidden) = 0;
    virtual CmObject* getToolSetObject() = 0;

protected:
    ~GToolSetOwner() = default;
};
