#pragma once
// GEditController, the controller behind an editor window. It owns the
// editor's undo history, its tools and its edit units (GEditUnitController),
// one of which is active; the editors of the program derive from it.
//
// Menu and key commands reach the editor as "Interpret" and "CanInterpret"
// (the action under "Action"). The controller answers Edit/Undo, Redo and
// History and the "Tool" commands itself and hands the rest to its units,
// the active one first: 1 handled, -1 refused, 0 not handled, and 2 from a
// unit: handled in part, let the others see it, then perform the action
// through the editor's history. `notify` leaves its integer answer under
// "Answer" (GCommandManager::answer); the window reaches the controller
// through IController::handleMessage, which answers the same integer.
//
// The tools of all units make one full list (one tool per class, hidden
// ones counted); the tool value holds the index of the selected one. The
// editor's context menu copies the menu bar's commands that the editor
// would carry out now.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/vstring.h"
#include "gui/editing/iviewstorage.h"
#include "gui/graphics/urect.h"
#include "gui/tools/gtool.h"
#include "gui/values/fcontroller.h"

#include <vector>

class CmContainer;
class FDefaults;
class GAction;
class GActionProcessorBase;
class GEditUnitController;
class UIntValue;
class UMenu;
class UView;
class UWindow;
class UWindowController;

class GEditController : public FController, public GToolSetOwner
{
    CM_DECLARE_CLASS_IDENTITY(GEditController, FController)

    // Flags.
    static constexpr uint32 kContextMenuToUnit = 0x1; // the active unit alone fills the context menu
    static constexpr uint32 kNoHistory = 0x2;         // getActionProcessor answers null

    // The tool value's tag.
    static constexpr int32 kToolValueTag = 500000;
    // The title of the frame's tool bar.
    static constexpr const char16* kToolbarTitle = u"__Toolbar__";

    GEditController();
    GEditController(const GEditController&) = delete;
    GEditController& operator=(const GEditController&) = delete;
    // Releases the history, the tool value, the units and the window
    // controller.
    ~GEditController() override;
    // Refused: the copy would share the units, the history and the tool
    // value that the original releases.
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Virtual operations, in slot order -----
    // The editor window at `rect` (its outer frame): a document window that
    // the caller puts on the desktop.
    virtual UWindow* createWindow(const Veltraxon::Rect& rect, int32 style);
    // The window's root view: a base view with the tool bar and the main
    // view.
    virtual UView* createFrame(const Veltraxon::Rect& rect);
    // With exactly one unit, the unit's; otherwise none.
    virtual UView* createToolbar();
    virtual UView* createMainView(const Veltraxon::Rect& rect);
    // In `rect` the window rectangle; out minimum width and height, maximum
    // width and height (left, top, right, bottom).
    virtual bool getSizeLimits(URect& rect);
    virtual void windowSized(const URect& /*oldSize*/, const URect& /*rect*/) {}
    virtual bool getTitle(Veltraxon::String& title);
    virtual bool getWindowStateKey(Veltraxon::String& name, int32& number);
    virtual void updateWindowTitle();
    virtual bool getWindowTag(Veltraxon::String& tag);
    // Takes over the caller's reference; a unit already there is ignored.
    virtual void addUnit(GEditUnitController* unit);
    virtual bool removeUnit(GEditUnitController* unit);
    virtual bool setActiveUnit(GEditUnitController* unit);
    // Null with kNoHistory; the editor's own history, else the global one.
    virtual GActionProcessorBase* getActionProcessor();
    // Takes over the caller's reference.
    virtual void setActionProcessor(GActionProcessorBase* processor);
    virtual void manipulationChanged(bool /*begins*/) {}
    // The editor's history becomes the current one, and back.
    virtual void activate(bool state);
    virtual bool installToolbar(UView* toolbar, UView* frame);
    virtual void setTool(GTool* tool);
    virtual CmObject* findSubController(const char8* name);
    virtual void viewHook();
    virtual UView* onViewCreated(UView* view, FViewNode* node);
    virtual bool checkCondition(const char8* name);
    virtual bool storeViewState(const char8* key, FAttributes& attributes);
    virtual bool restoreViewState(const char8* key, FAttributes& attributes);
    virtual bool handleToolCommand(GAction* action, bool queryOnly);

    // ----- The controller faces -----
    bool notify(FMessage& message) override;
    // "MsgWindowSized" first, everything else as notify answers.
    int32 dispatchMessage(FMessage& message) override;
    // The answer of dispatchMessage, left under "Answer" as well.
    tresult handleMessage(FMessage* message) override;
    UValue* findValue(const char8* name) override;
    // "toolGroup" is the tool group; the rest goes to the units.
    UView* createView(const char8* name, FViewNode* node) override;
    CmObject* queryValue(const char8* name) override { return findSubController(name); }
    bool hasProperty(const char8* name) override { return checkCondition(name); }
    UView* verifyView(UView* view, FViewNode* node) override { return onViewCreated(view, node); }
    void reservedControllerSlot() override { viewHook(); }
    // The tool value's changes and the tools' option changes.
    void update(CmObject* sender, int32 code) override;
    // Each unit's state, in order, queued under "Controller".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // ----- Units and window -----
    int32 countUnits() const { return units.count(); }
    GEditUnitController* getUnitAt(int32 index) const;
    GEditUnitController* getActiveUnit() const { return activeUnit; }
    // The first window a unit answers, else the window whose controller
    // this is.
    UWindow* getWindow();
    // The preference group of getWindowStateKey, else the active unit's.
    FDefaults* getDefaults();
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags = bits; }
    UIntValue* getToolValue() const { return toolValue; }
    UWindowController* getWindowController() const { return windowController; }

    // ----- Tools -----
    bool collectTools(CmContainer& list, bool includeHidden) override;
    CmObject* getToolSetObject() override { return this; }
    void selectToolIndex(int32 index);
    void selectToolByClass(const char* className);
    void setCurrentToolOption(int32 optionIndex);
    int32 getCurrentToolOption();
    bool storeToolState(FAttributes& attributes);
    bool restoreToolState(FAttributes& attributes);
    void addToolMenuItems(UMenu& menu);
    // The tool group for a description node's rectangle; none without tools.
    UView* createToolGroup(const Veltraxon::Rect& rect);
    // Each unit's frame is asked for the viewer under the mouse; its tool's
    // cursor is shown.
    void refreshCursor();

    // ----- Static helpers -----
    // "Left" 11, "Up" 12, "Right" 13, "Down" 14, "Top" 10, "Bottom" 9 (the
    // navigation keys of UKeyCode); "Add ..." the same with `extend`.
    static bool parseNavigationCommand(const char8* name, int32& key, bool& extend);
    static UView* findToolbar(UView* view);
    // Offers "Popup Toolbox on right Click" in the preferences when a
    // preference manager exists.
    static void registerPreferences();
    // Copies the template's commands the controller accepts into `target`;
    // a separator goes first when one is due.
    static void copyMenuCommands(UMenu& target, UMenu& templateMenu, GEditController& controller,
                                 bool& separatorDue, UMenu* parent);

    // Process-wide: set while a right click tries the context menu before the
    // tool pop-up; and the setting "Popup Toolbox on right Click" (off).
    static bool isToolPopupInProgress();
    static bool isPopupToolboxOnRightClick();
    static void setPopupToolboxOnRightClick(bool state);

private:
    class ViewStorage : public IViewStorage
    {
    public:
        explicit ViewStorage(GEditController& owner) : owner(owner) {}
        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
        {
            return owner.queryInterface(iid, obj);
        }
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }
        bool storeViewState(const char8* key, FAttributes& attributes) override
        {
            return owner.storeViewState(key, attributes);
        }
        bool restoreViewState(const char8* key, FAttributes& attributes) override
        {
            return owner.restoreViewState(key, attributes);
        }

    private:
        GEditController& owner;
    };

    int32 interpretAction(FMessage& message, bool queryOnly);
    int32 unitProtocol(FMessage& message);
    int32 answerContextMenu(FMessage& message);
    int32 askActiveUnit(FMessage& message);
    int32 rightMouseClick(FMessage& message);
    void refreshToolRange();
    void setToolValue(int32 index);
    void toolChanged(GTool* tool);
    GTool* toolAt(int32 index);
    bool canInterpretCommand(const char8* category, const char8* name, UWindow* window);
    // The units now, each held while the walk lasts: a unit may leave the
    // list while the others are told.
    class UnitSnapshot
    {
    public:
        explicit UnitSnapshot(const CmLinkedList& list);
        UnitSnapshot(const UnitSnapshot&) = delete;
        UnitSnapshot& operator=(const UnitSnapshot&) = delete;
        ~UnitSnapshot();
        auto begin() const { return held.begin(); }
        auto end() const { return held.end(); }

    private:
        std::vector<GEditUnitController*> held;
    };
    UnitSnapshot unitSnapshot() const { return UnitSnapshot(units); }

    ViewStorage viewStorage{*this};
    GActionProcessorBase* processor = nullptr;
    UIntValue* toolValue;
    UWindowController* windowController;
    uint32 flags = 0;
    CmLinkedList units; // ownership 1
    GEditUnitController* activeUnit = nullptr;
};
