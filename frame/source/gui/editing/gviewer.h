#pragma once
// The base of every editor surface that shows editable objects (time and
// track views, event editors, tree viewers): a view with a current tool, a
// selection made on first use, the edit unit it belongs to and a cross-hair
// cursor.
//
// A press runs one manipulator from press to release: a nested viewer under
// the point makes it, else this viewer's tool; the interpreter, the viewer or
// the tool finishes it, and "ManipulatorFinished" goes to its viewer. Almost
// every operation of its own is a hook that derived viewers fill in; the base
// answers "nothing" or "false".
//
// The tool and the selection are held; the unit is not (it owns the viewers'
// editor). A viewer without a tool of its own uses the nearest enclosing
// viewer's, and its unit is handed down to the viewers nested in it.

#include "gui/views/uview.h"

class GEditController;
class GEditModifierPool;
class GEditUnitController;
class GManipulator;
class GSelection;
class GTool;
class UCrossHairCursor;
class UDragPack;

class GViewer : public UView
{
    CM_DECLARE_CLASS(GViewer, UView)

    // Viewer flags.
    static constexpr uint32 kFollowsTool = 0x1;       // takes a copy of its unit's tool
    static constexpr uint32 kFreeVertical = 0x2;      // dragged objects move freely up and down
    static constexpr uint32 kKeepsSelection = 0x4;    // the selection survives any tool change

    GViewer();
    explicit GViewer(const Veltraxon::Rect& frame);
    // The view part and the flags; the copy starts without selection,
    // cross-hair and unit, and holds a copy of its own of the source's tool.
    GViewer(const GViewer& other);
    GViewer& operator=(const GViewer&) = delete;
    // Switches the selection's notices off before it lets it go, then
    // releases the tool (without telling it) and the cross-hair.
    ~GViewer() override;

    // ----- UView operations -----
    // "CanInterpret" for the standard edit actions; others are not handled.
    bool notify(FMessage& message) override;
    using CmObject::notify;
    // Runs a manipulator for the press; false without tool or manipulator.
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point&) override { return false; }
    // The tool's modifier word and cursor, then its mouseMoved.
    bool onMouseMove(const Veltraxon::Point& where) override;
    // The tool forgets the keys and hears that the mouse left.
    bool onMouseLeave(const Veltraxon::Point& where) override;
    // The pointer arriving shows the cross-hair as a move over it does.
    bool onMouseEnter(const Veltraxon::Point& where) override;
    // Shift, Command and Option while the pointer is over the viewer's
    // window reach the tool's modifier word at once.
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;
    // The viewer's unit becomes the active one, the viewer its front viewer.
    void onFocusIn() override;
    // A drag of its own, or one the viewer can label or outline, gets a
    // drag feedback (owned by the pack) and brackets a manipulation of the
    // editor until the drag leaves; any other drag is only checked.
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* pack) override;
    bool onDragLeave(const Veltraxon::Point& where, UDragPack* pack) override;
    // The answer of checkDrop.
    bool onDragOver(const Veltraxon::Point& where, UDragPack* pack) override;
    // A drop of its own objects becomes a "Move" or "Duplicate" edit action
    // (the "Drag & Drop" modifiers) sent as "Interpret" to the viewer:
    // 1 moved, 2 duplicated, 0 not done or not a drag of this viewer.
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;

    // ----- Own virtual operations, in slot order -----
    virtual GEditUnitController* getUnitController() { return unitController; }
    // Also handed down to every nested viewer.
    virtual void setUnitController(GEditUnitController* controller);
    // The unit's editor; none without a unit.
    virtual GEditController* getEditController();
    // Takes over the caller's reference; the old selection is released.
    virtual void setSelection(GSelection* newSelection);
    // Made by createSelection on first demand.
    virtual GSelection* getSelection();
    // The base makes a GSelectionList owned by the viewer.
    virtual GSelection* createSelection();
    // A dragged selection as one object; none in the base.
    virtual CmObject* createDragObject(GSelection*) { return nullptr; }
    virtual void selectionWillChange(GSelection*) {}
    virtual void selectionChanged(GSelection*) {}
    // The nested viewer's manipulator for a press under the point (the
    // shallowest nested viewer, the first of equal depth); null without.
    virtual GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where);
    virtual bool manipulationFinished(GManipulator*) { return false; }
    virtual void manipulationProgress(GManipulator*, const Veltraxon::Point&) {}
    // The target of GDirectManipulator.
    virtual void directManipulate(GManipulator*, const Veltraxon::Point&) {}
    // Snaps a mouse point; the context is a manipulator or a drag pack.
    virtual bool snapPoint(Veltraxon::Point&, CmObject*) { return true; }
    // The object under a point of the viewer; none in the base.
    virtual CmObject* findObjectAt(const Veltraxon::Point& where);
    // Adds the objects inside the rectangle; false when the viewer cannot.
    virtual bool getObjectsInRect(const Veltraxon::Rect&, CmContainer&) { return false; }
    // The object's rectangle in the viewer; false when it has none.
    virtual bool getObjectRect(CmObject* object, URect& rect);
    virtual bool getSelectionRect(GSelection*, URect&) { return false; }
    // Scrolls the object's top-left corner into the visible part, 20 pixels
    // in; a horizontal scroll suspends the editor's auto-scroll.
    virtual void scrollObjectIntoView(CmObject* object, bool horizontally, bool vertically);
    // The object the keyboard works on from now; the base keeps none.
    virtual void setFocusObject(CmObject*, bool) {}
    // A rubber band caught exactly this object.
    virtual void pickObject(CmObject*, bool) {}
    virtual bool acceptsObject(const Veltraxon::Point&, CmObject*) { return false; }
    // Its own drags; an empty pack; objects (last first) or a selection of
    // another viewer that this viewer accepts (acceptsObject).
    virtual bool checkDrop(const Veltraxon::Point& where, UDragPack* pack);
    virtual bool getDropLabel(const Veltraxon::Point&, UDragPack*, Veltraxon::String&) { return false; }
    virtual bool queryDrop(const Veltraxon::Point&, UDragPack*, Veltraxon::Point&) { return false; }
    // Its own, else the nearest enclosing viewer's.
    virtual GTool* getTool();
    // Takes a reference (null allowed); a tool that cannot work on the
    // selection's kind replaces the selection unless kKeepsSelection.
    virtual void setTool(GTool* newTool);
    virtual bool adjustCrossHairPoint(Veltraxon::Point& point, CmObject* context);
    // The cross-hair cursor's global "enabled" setting.
    virtual bool isCrossHairEnabled();
    // Derived viewers call it at the end of their drawing: the shown
    // cross-hair's lines where they meet the update rectangle.
    virtual void drawCrossHair(const Veltraxon::Rect& updateRect);
    virtual bool showsCrossHairWhileDragging() { return false; }

    // ----- What the generic tools ask (the editors answer) -----
    // A click hit the object (also null: none); the base does nothing.
    virtual void objectHit(CmObject* object);
    // Brackets a change of the selection the viewer did not make itself.
    virtual void beginSelectionChange() {}
    virtual void endSelectionChange() {}
    // The rectangle a drag of the selection shows; false when none.
    virtual bool getDragImageRect(URect& rect);

    // ----- Cross-hair, in the viewer's coordinates -----
    // Only the outermost viewer shows one; unless `quiet`, the unit mirrors
    // it in its other viewers (quietly, so the mirrors do not echo).
    UCrossHairCursor* getCrossHairCursor() const { return crossHair; }
    void showCrossHair(const Veltraxon::Point& where, CmObject* context = nullptr, bool verticalOnly = false,
                       bool quiet = false);
    void moveCrossHair(const Veltraxon::Point& where, CmObject* context = nullptr, bool quiet = false);
    void hideCrossHair(bool quiet = false);
    bool getCrossHairPosition(Veltraxon::Point& out) const;

    // ----- Drags from other viewers -----
    // Replaces a dragged selection of another viewer in the pack by what it
    // stands for (its drag object, the objects in its rectangle, or the
    // selected objects); false for a drag of its own or without a selection.
    bool expandDraggedSelection(UDragPack* pack);
    // The pool whose "Drag & Drop" group the drops read (null: the
    // program's); tests give one of their own.
    static void setDropModifierPool(GEditModifierPool* pool);

    // The nearest ancestor (not the view itself) that is a GViewer.
    static GViewer* findParentViewer(UView* view);
    // Hovering: a tool that shows the cross-hair shows it while the setting
    // is on; otherwise a shown one goes.
    void updateCrossHair(const Veltraxon::Point& where);

    GSelection* peekSelection() const { return selection; }
    GTool* peekTool() const { return tool; }
    // The older names of the unit's accessors.
    GEditUnitController* getEditUnit() const { return unitController; }
    void setEditUnit(GEditUnitController* unit) { unitController = unit; }

    uint32 getViewerFlags() const { return viewerFlags; }
    void setViewerFlags(uint32 bits) { viewerFlags = bits; }
    bool followsTool() const { return (viewerFlags & kFollowsTool) != 0; }
    void setFollowsTool(bool state)
    {
        viewerFlags = state ? (viewerFlags | kFollowsTool) : (viewerFlags & ~kFollowsTool);
    }

private:
    GTool* tool = nullptr;
    GSelection* selection = nullptr;
    GEditUnitController* unitController = nullptr;
    uint32 viewerFlags = 0;
    UCrossHairCursor* crossHair = nullptr;
};
