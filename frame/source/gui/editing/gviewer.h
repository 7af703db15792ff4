#pragma once
// The base of the editors' views (time views, tree viewers, track lists): a
// view that holds a selection, the manipulation in progress, the edit
// controller it works for and a cross-hair cursor, and belongs to an edit
// unit whose tool it shows.
//
// The selection, the manipulator and the cross-hair appear on demand and go
// with the viewer, which holds a reference to each; the edit controller and
// the edit unit are not held (they own the viewer's window and the viewer).
// A viewer that follows its unit's tool (flag kFollowsTool) gets its own
// copy of every tool the unit selects.

#include "gui/views/uview.h"

class GEditController;
class GEditUnitController;
class GManipulator;
class GSelection;
class GTool;
class UCrossHairCursor;

class GViewer : public UView
{
    CM_DECLARE_CLASS(GViewer, UView)

    // Viewer flags.
    static constexpr uint32 kFollowsTool = 0x1;

    GViewer();
    explicit GViewer(const Veltraxon::Rect& frame);
    // The view part and the edit controller and flags; the copy starts
    // without selection, manipulator, cross-hair and edit unit, and holds a
    // copy of its own of the source's tool.
    GViewer(const GViewer& other);
    GViewer& operator=(const GViewer&) = delete;
    // Switches the selection's notices off before it lets it go, then
    // releases manipulator, cross-hair and tool; never the edit controller.
    ~GViewer() override;

    // ----- Selection -----
    // Made by createSelection on first demand.
    GSelection* getSelection();
    GSelection* peekSelection() const { return selection; }
    // The base makes a GSelectionList owned by the viewer.
    virtual GSelection* createSelection();

    // ----- Manipulation -----
    GManipulator* getManipulator() const { return manipulator; }
    // Takes over the caller's reference; the previous one is released.
    void setManipulator(GManipulator* newManipulator);

    // ----- Edit controller and unit -----
    // Its own, else the nearest enclosing viewer's.
    GEditController* getEditController();
    void setEditController(GEditController* controller) { editController = controller; }
    GEditUnitController* getEditUnit() const { return editUnit; }
    void setEditUnit(GEditUnitController* unit) { editUnit = unit; }

    uint32 getViewerFlags() const { return viewerFlags; }
    void setViewerFlags(uint32 bits) { viewerFlags = bits; }
    bool followsTool() const { return (viewerFlags & kFollowsTool) != 0; }
    void setFollowsTool(bool state)
    {
        viewerFlags = state ? (viewerFlags | kFollowsTool) : (viewerFlags & ~kFollowsTool);
    }

    // ----- Tool -----
    // Its own, else the nearest enclosing viewer's.
    GTool* getTool();
    GTool* peekTool() const { return tool; }
    // Takes a reference (null allowed).
    void setTool(GTool* newTool);

    // ----- What the tools ask (the editors answer) -----
    // The object under a point of the viewer; none in the base.
    virtual CmObject* findObjectAt(const Veltraxon::Point& where);
    // A click hit the object (also null: none); the base does nothing.
    virtual void objectHit(CmObject* object);
    // The object's rectangle in the viewer; false when it has none.
    virtual bool getObjectRect(CmObject* object, URect& rect);
    // Brackets a change of the selection the viewer did not make itself.
    virtual void beginSelectionChange() {}
    virtual void endSelectionChange() {}
    // The rectangle a drag of the selection shows; false when none.
    virtual bool getDragImageRect(URect& rect);
    // The program-wide setting that drawing tools show a cross-hair.
    static bool isCrossHairEnabled();
    static void setCrossHairEnabled(bool state);

    // ----- Cross-hair, in the viewer's coordinates -----
    UCrossHairCursor* getCrossHairCursor(bool create);
    void showCrossHair(const Veltraxon::Point& where);
    void moveCrossHair(const Veltraxon::Point& where);
    // With `tellUnit` the unit hides the other viewers' cross-hairs too.
    void hideCrossHair(bool tellUnit = true);

private:
    GViewer* enclosingViewer() const;

    GManipulator* manipulator = nullptr;
    GSelection* selection = nullptr;
    GEditController* editController = nullptr;
    uint32 viewerFlags = 0;
    UCrossHairCursor* crossHairCursor = nullptr;
    GTool* tool = nullptr;
    GEditUnitController* editUnit = nullptr;
};
