#pragma once
// The window factories of the editor windows. An editor window is stored in
// a window layout as the list of its contexts (the current one first), each
// as the identifier of the edited event and, when it lies inside another
// event than a track, of that enclosing event; then the window's own
// attributes. Reading the list back finds the events again in the project
// (stale and protected ones are skipped) and makes edit contexts for them,
// but this system does not rebuild editor windows from layouts, so
// `openWindow` answers none: the stored list only lets the window manager
// tell which project an editor belongs to.
//
// MTimeWindowFactory owns the windows whose controller is an
// MTimeEditController of exactly the class named by the identifier (the
// MIDI editors make the one "MMidiEditController" factory).

#include "gui/windows/uwindowfactory.h"

class CmContainer;
class CmLinkedList;
class MEditorConstructor;
class MRoot;

class MWindowFactory : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(MWindowFactory, UWindowFactory)

    // Registers with the window manager. Neither is copied or held.
    MWindowFactory(const char8* identifier, MEditorConstructor* constructor);
    MWindowFactory(const MWindowFactory& other);
    MWindowFactory& operator=(const MWindowFactory&) = delete;

    const char8* getID() override { return identifier; }
    // The window's root is the model (an MRoot; none for another model; the
    // current project's without one).
    bool ownsWindowForContext(UWindow* window, CmObject* model) override;
    UWindow* openWindow(FAttributes* state, CmObject* model) override;
    // With a model, only for a window of that root that has a context list:
    // false, nothing written, otherwise.
    bool storeWindow(UWindow* window, FAttributes* state, CmObject* model) override;

    // ----- Added operations, in slot order -----
    virtual MRoot* getWindowRoot(UWindow* window) = 0;
    virtual const CmLinkedList* getWindowContexts(UWindow* window) = 0;

    // New edit contexts (one reference each, for an owning container) for
    // the stored "ContextList" entries whose events still lie in the root;
    // `parentWindow` becomes the window of the first enclosing event found
    // (the project window for a track). Always true.
    static bool restoreContextList(FAttributes& state, MRoot* root, CmContainer& contexts,
                                   UWindow*& parentWindow);
    // Contexts for what the project window's event view has selected that
    // the constructor edits; false without a constructor or when none.
    bool findContextsFromSelection(MRoot* root, CmContainer& contexts, UWindow*& parentWindow);

    MEditorConstructor* getConstructor() const { return constructor; }

private:
    const char8* identifier;
    MEditorConstructor* constructor;
};

class MTimeWindowFactory : public MWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(MTimeWindowFactory, MWindowFactory)

    explicit MTimeWindowFactory(const char8* identifier) : MWindowFactory(identifier, nullptr) {}
    MTimeWindowFactory(const MTimeWindowFactory& other) = default;
    // The copy registers with the window manager too.
    CmObject* clone() const override { return new MTimeWindowFactory(*this); }

    bool ownsWindow(UWindow* window) override;
    MRoot* getWindowRoot(UWindow* window) override;
    const CmLinkedList* getWindowContexts(UWindow* window) override;
};
