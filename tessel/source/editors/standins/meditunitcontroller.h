#pragma once
// The event editor framework's edit unit controller until it exists: the
// edit contexts a unit works in (a project root each) and the edit views
// registered with it. Leaving a context makes every registered edit view drop
// its content. It answers "Editor Broadcast" with 2 (handled, passed on).

#include "editors/timeedit/peditunitcontroller.h"

#include <vector>

class MEditContext;
class MRoot;
class UView;

class MEditUnitController : public PEditUnitController
{
    CM_DECLARE_CLASS_IDENTITY(MEditUnitController, PEditUnitController)

    // With a first context (held; null for none).
    explicit MEditUnitController(MEditContext* context = nullptr);
    MEditUnitController(const MEditUnitController&) = delete;
    MEditUnitController& operator=(const MEditUnitController&) = delete;
    ~MEditUnitController() override;
    CmObject* clone() const override { return nullptr; }

    // "Editor Broadcast" answers 2; everything else as the base.
    bool notify(FMessage& message) override;
    using PEditUnitController::notify;

    // Contexts: each is held while the unit works in it.
    void addEditContext(MEditContext* context);
    // Every registered edit view drops its content (its children go), then
    // the context is let go. False when the unit had no such context.
    bool removeEditContext(MEditContext* context);
    int32 countEditContexts() const { return static_cast<int32>(contexts.size()); }
    MEditContext* getEditContextAt(int32 index) const;
    // The first context's root; null without one.
    MRoot* getFirstRoot() const;

    // Edit views (not held: the window's view tree owns them).
    void addEditView(UView* view);
    void removeEditView(UView* view);
    int32 countEditViews() const { return static_cast<int32>(editViews.size()); }
    UView* getEditViewAt(int32 index) const;
    // How often the edit views were told to drop their content (tests).
    int32 getDropCount() const { return dropCount; }

    // The sub-controller an editor constructor hands the unit (held).
    void setSubController(CmObject* controller);
    CmObject* getSubController() const { return subController; }

private:
    std::vector<MEditContext*> contexts;
    std::vector<UView*> editViews;
    CmObject* subController = nullptr;
    int32 dropCount = 0;
};
