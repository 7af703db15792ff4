#pragma once
// The pool window: the media of one project's pool as its tree (the folders,
// the media in them and the trash), a medium's use, state and file in the
// columns beside it, and buttons for the pool's actions. The project
// window's "Project" / "Open Pool" opens it; the pool finds it as the window
// whose model it is (`PPool::findPoolWindow`), and its tree answers the pool's
// selection queries while it is open, since its informer is the tree's.
//
// The buttons run the pool's "Media" commands as the project window's menu
// does, asking the pool first whether each can run; their enabled state
// follows that answer whenever the pool changes.

#include "gui/tree/gtreeinformer.h"
#include "gui/windows/udocwindow.h"

#include <string>
#include <vector>

class GTreeView;
class PPool;
class UValue;

class PPoolInformer : public GTreeInformer
{
    CM_DECLARE_CLASS_NO_RECORD(PPoolInformer, GTreeInformer)

    // The columns after the tree's own.
    static constexpr int32 kUsedColumn = 1;
    static constexpr int32 kStatusColumn = 2;
    static constexpr int32 kPathColumn = 3;

    explicit PPoolInformer(PPool* pool);
    PPoolInformer(const PPoolInformer& other) : GTreeInformer(other) {}

    // A medium's name; folders keep their entries' names.
    const char16* getTitle(CmObject* object) override;
    bool setupColumns(CmObject* object, UColumnList& list, int32 flag) override;
    bool drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32 extra) override;
    // A pool change redraws the rows and tells the window.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // The text of a medium's column; empty for folders and other columns.
    static std::u16string cellText(CmObject* object, int32 column);

private:
    PPool* pool = nullptr;
};

class PPoolWindow : public UDocWindow
{
    CM_DECLARE_CLASS_IDENTITY(PPoolWindow, UDocWindow)

    static constexpr int32 kStyle = 511;
    static constexpr int32 kFirstActionTag = 1000;

    // Holds the pool while it shows it.
    explicit PPoolWindow(PPool* pool);
    PPoolWindow(const PPoolWindow&) = delete;
    PPoolWindow& operator=(const PPoolWindow&) = delete;
    ~PPoolWindow() override;
    CmObject* clone() const override { return nullptr; }

    // A pressed button runs its action.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    PPool* getPool() const { return pool; }
    GTreeView* getTreeView() const { return treeView; }
    // The value of the button of action `index` (getActionNames' order).
    UValue* getActionValue(int32 index) const
    {
        return index >= 0 && index < static_cast<int32>(actions.size()) ? actions[static_cast<size_t>(index)] : nullptr;
    }
    // Each button's action as the pool's command answers it now.
    void refreshActions();

    // The "Media" actions of the buttons, in their order.
    static const char8* const* getActionNames(int32& count);
    // The pool's window, opened when none is open, in front.
    static PPoolWindow* open(PPool* pool);
    // Closes the pool's window, when one is open (its project goes).
    static void closeFor(PPool* pool);

private:
    PPool* pool = nullptr;
    PPoolInformer* informer = nullptr;
    GTreeView* treeView = nullptr;
    std::vector<UValue*> actions;
};
