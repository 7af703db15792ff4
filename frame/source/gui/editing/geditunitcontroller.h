#pragma once
// Edit units: an editor (GEditController) is divided into units, each of
// which controls one area with its viewers, its own tools and its current
// tool. A GEditFrame frames a unit's area and makes the unit the active one
// when the user clicks into it. The editors' units derive from
// GEditUnitController.
//
// A unit holds its viewers (one reference each; the first is the front
// viewer) and its tools; its controller and its frame are not held: the
// controller owns the unit, the frame lives in the controller's window. A
// viewer that follows the unit's tool holds a copy of its own, so that it can
// change its copy during a manipulation without touching the others.
//
// Messages reach the unit with the protocol of the edit controller (answers
// through GCommandManager::answer): 1 handled, -1 refused, 0 not handled, 2
// handled in part (the others see it too, then the action goes through the
// editor's history).

#include "base/containers/cmlinkedlist.h"
#include "base/strings/vstring.h"
#include "gui/values/fcontroller.h"
#include "gui/views/uview.h"

class FDefaults;
class GEditController;
class GEditFrame;
class GTool;
class GViewer;
class FMessage;
class UWindow;

// One round of that protocol: `first` (when there is one) is asked, then each
// other member of `members` that is still there when its turn comes. 1 or -1
// ends the round; after a 2 the rest still hear the message, their answers
// ignored. Each one asked is held while it answers.
int32 askEditMembersInTurn(CmObject* first, const CmLinkedList& members, FMessage& message);

class GEditUnitController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(GEditUnitController, FController)

    GEditUnitController();
    // The same viewers and the same current tool, each with a reference of
    // the copy's own, and copies of the tools; no controller and no frame:
    // the copy is in no editor and frames nothing.
    GEditUnitController(const GEditUnitController& other);
    GEditUnitController& operator=(const GEditUnitController&) = delete;
    // Tells every viewer it has no unit any more, and the frame it frames
    // nothing.
    ~GEditUnitController() override;
    CmObject* clone() const override { return new GEditUnitController(*this); }

    // ----- Virtual operations, in slot order -----
    // The unit's main view, a GEditFrame for this unit; none in the base.
    virtual UView* createMainView(const Veltraxon::Rect& frame);
    virtual int32 getPreferredExtent() { return 300; }
    // The unit's minimum height and width; false: no limits of its own.
    virtual bool getSizeLimits(int32& height, int32& width);
    virtual UView* createToolbar(CmObject* context);
    virtual bool getTitle(Veltraxon::String& title);
    virtual bool getWindowTag(Veltraxon::String& tag);
    // The class name and 0 in the base.
    virtual bool getWindowStateKey(Veltraxon::String& name, int32& number);
    // Puts the unit's title on the editor's window.
    virtual void setActive(bool state);
    virtual bool makeActive();
    virtual bool isActive();
    virtual void windowActivated(bool /*state*/) {}
    virtual void bringViewerToFront(GViewer* viewer);
    virtual bool canClose() { return true; }
    // Keeps the tool (a reference); following viewers get copies of it.
    virtual void setTool(GTool* tool);
    virtual void addViewer(GViewer* viewer);
    virtual void removeViewer(GViewer* viewer);
    virtual GViewer* viewerAt(int32 index);
    // The viewer that holds the keyboard focus, else the first that can take it.
    virtual GViewer* focusViewer();
    virtual bool invalidateViewers();
    virtual UView* getFrame() { return frame; }
    virtual GEditController* getController() { return controller; }
    virtual void setController(GEditController* newController) { controller = newController; }
    virtual void setFrame(UView* view) { frame = view; }
    // The point is in the source viewer's coordinates; every other viewer
    // shows (moves, hides) its cross-hair at the same place of the window,
    // quietly (it tells nobody further).
    virtual void crossHairShown(const Veltraxon::Point& where, CmObject* context, GViewer* source);
    virtual void crossHairMoved(const Veltraxon::Point& where, CmObject* context, GViewer* source);
    virtual void crossHairHidden(GViewer* source);
    // The frame's window, else the focus viewer's.
    virtual UWindow* getWindow();

    // ----- Tools -----
    // Takes over the caller's reference.
    void addTool(GTool* tool);
    int32 countTools() const { return tools.count(); }
    GTool* getToolAt(int32 index) const;
    GTool* getCurrentTool() const { return currentTool; }

    int32 countViewers() const { return viewers.count(); }
    // The preference group of getWindowStateKey, made when missing.
    FDefaults* getDefaults();

    // "ContextMenu" 0 (the unit adds nothing), "Idle" 1, everything else to
    // the viewers, the focus viewer first.
    bool notify(FMessage& message) override;
    // The older names of the cross-hair broadcasts.
    void showCrossHairInViewers(const Veltraxon::Point& where, int32, GViewer* source)
    {
        crossHairShown(where, nullptr, source);
    }
    void moveCrossHairInViewers(const Veltraxon::Point& where, int32, GViewer* source)
    {
        crossHairMoved(where, nullptr, source);
    }
    void hideCrossHairInViewers(GViewer* source) { crossHairHidden(source); }

    // Every change goes on to every viewer.
    void update(CmObject* sender, int32 code) override;
    // Nothing of its own: the editors' units store their state.
    bool storeAttributes(FAttributes&) override { return true; }
    bool restoreAttributes(FAttributes&) override { return true; }

private:
    template <typename Visit>
    void forEachViewer(Visit visit) const;
    void crossHairs(const Veltraxon::Point& where, CmObject* context, GViewer* source, bool show);

    GEditController* controller = nullptr;
    UView* frame = nullptr;
    CmLinkedList viewers; // ownership 2
    CmLinkedList tools;   // ownership 1
    GTool* currentTool = nullptr;
};

class GEditFrame : public UView
{
    CM_DECLARE_CLASS_IDENTITY(GEditFrame, UView)

    GEditFrame() = default;
    // Becomes the unit's frame.
    GEditFrame(const Veltraxon::Rect& frame, GEditUnitController* unit);
    // Of the same unit (not its frame).
    GEditFrame(const GEditFrame& other) : UView(other), unit(other.unit) {}
    GEditFrame& operator=(const GEditFrame&) = delete;
    // The unit no longer has it as its frame.
    ~GEditFrame() override;
    CmObject* clone() const override { return new GEditFrame(*this); }

    // The unit becomes the active one, then the click goes on as usual.
    bool onMouseDown(const Veltraxon::Point& where) override;
    // A context menu asked for inside makes the unit active; not taken.
    bool notify(FMessage& message) override;

    GEditUnitController* getUnit() const { return unit; }
    void setUnit(GEditUnitController* newUnit) { unit = newUnit; }
    GEditController* getEditController() const;
    // The first of the unit's viewers whose visible part holds the mouse.
    GViewer* findViewerUnderMouse();

private:
    GEditUnitController* unit = nullptr;
};
