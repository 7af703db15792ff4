#pragma once
// MEditUnitController, the controller behind the event views of one editor:
// it owns the list of contexts the views show (the current one first), keeps
// the views' edit units and its owner (the enclosing MTimeEditController,
// told first) in step with it, offers the popup of the edited parts
// ("contextList") and the switch that restricts editing to the active part
// ("editActiveOnly"), and follows the model: a split part is replaced by its
// segments, a deleted one dropped, and the window closes when nothing is left.
//
// The project window's controller derives from it. It keeps its track view
// lists as "edit views" of its own (not viewers of the unit), which drop
// their content when the project's context leaves; that set-up goes through
// addEditContext / removeEditContext and does not tell an owner.

#include "base/containers/cmlinkedlist.h"
#include "editors/timeedit/peditunitcontroller.h"

#include <vector>

class CmContainer;
class MContextListValue;
class MEditContext;
class MEditUnit;
class MRoot;
class MTimeView;
class UView;

class MEditUnitController : public PEditUnitController
{
    CM_DECLARE_CLASS_IDENTITY(MEditUnitController, PEditUnitController)

    // With a first context (held); the list holds its contexts.
    explicit MEditUnitController(MEditContext* context);
    // Empty; the list holds no references.
    MEditUnitController();
    // Every context of the container in order (held).
    explicit MEditUnitController(const CmContainer& contexts);
    MEditUnitController(const MEditUnitController&) = delete;
    MEditUnitController& operator=(const MEditUnitController&) = delete;
    ~MEditUnitController() override;
    CmObject* clone() const override { return nullptr; }

    // ----- Added operations, in slot order -----
    // Keeps the object (a reference), answered under "event".
    virtual void setEvent(CmObject* object);
    // The edited event's range in the first context's domain.
    virtual bool getEventRange(TTime& start, TTime& end);
    virtual bool addContext(MEditContext* context);
    virtual bool removeContext(MEditContext* context);
    // In front of the context at `index`; past the end it appends.
    virtual bool insertContext(int32 index, MEditContext* context);
    virtual void setCurrentContext(MEditContext* context);
    // After a model change: true when the contexts changed or the window
    // closes.
    virtual bool synchronizeContexts();
    // Posts "closeWindow" to the owner's window unless that window belongs
    // to another controller (an embedded editor).
    virtual void closeWindow();
    // Hook before new contexts are taken over; nothing here.
    virtual void filterNewContexts(CmLinkedList& /*list*/) {}

    // ----- Replaced operations -----
    void update(CmObject* sender, int32 code) override;
    // "Editor Broadcast" answers 2 (handled, passed on).
    bool notify(FMessage& message) override;
    using PEditUnitController::notify;
    UValue* findValue(const char8* name) override;
    CmObject* findSubController(const char8* name) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The edited parts bound the owner's time scale: the earliest start (as
    // getEventRange takes it) and the latest end over all contexts, in the
    // time's domain. Without a context the base's answer.
    bool getContentStart(TTime& time) override;
    bool getContentEnd(TTime& time) override;

    // ----- Plain operations -----
    const CmLinkedList& getContexts() const { return contexts; }
    int32 countContexts() const { return contexts.count(); }
    MEditContext* getContextAt(int32 index) const;
    // The main view's current context, else the own first one.
    MEditContext* getFirstContext() const;
    MRoot* getRoot() const;
    // "A (B, C)": the current part and up to five more, wrapping round.
    void buildTitle(Veltraxon::String& title) const;
    // The union of the event views' selection ranges, seconds.
    bool getSelectionRange(double& start, double& end);
    void setPartBorderFlag(bool on);
    void removeAllContexts();
    int32 insertionIndex(MEditContext* context) const;
    bool replaceContexts(const CmLinkedList& toRemove, const CmLinkedList& toAdd);
    // Follows the selection of another edit unit: its selected events of
    // exactly the class become the contexts; never empties the editor.
    bool adoptSelectedEvents(MEditUnit* editUnit, const char* className, int32 maxCount);
    MContextListValue* getContextListValue();
    UValue* getEditActiveOnlyValue();
    CmObject* getEvent() const { return event; }
    // The event views among the viewers.
    void collectEventViews(std::vector<MTimeView*>& out) const;
    // The owner when it is an MTimeEditController.
    class MTimeEditController* getTimeEditOwner();

    // ----- The project window's own set-up -----
    // Appends (held) without telling an owner or views.
    void addEditContext(MEditContext* context);
    // Every registered edit view drops its content (its children go), then
    // the context is let go. False when the unit had no such context.
    bool removeEditContext(MEditContext* context);
    int32 countEditContexts() const { return countContexts(); }
    MEditContext* getEditContextAt(int32 index) const { return getContextAt(index); }
    // The own first context's root; null without one.
    MRoot* getFirstRoot() const;
    // Edit views (not held: the window's view tree owns them).
    void addEditView(UView* view);
    void removeEditView(UView* view);
    int32 countEditViews() const { return static_cast<int32>(editViews.size()); }
    UView* getEditViewAt(int32 index) const;
    // How often the edit views were told to drop their content.
    int32 getDropCount() const { return dropCount; }
    // The sub-controller an editor constructor hands the unit (held).
    void setSubController(CmObject* controller);
    CmObject* getSubController() const { return subController; }

private:
    int32 indexOfContext(const CmObject* context) const;
    MTimeView* mainTimeView() const;

    CmLinkedList contexts;
    MContextListValue* contextListValue = nullptr;
    UValue* editActiveOnlyValue = nullptr;
    CmObject* event = nullptr;
    std::vector<UView*> editViews;
    CmObject* subController = nullptr;
    int32 dropCount = 0;
};
