#pragma once
// MProject, the one list of open projects: their roots (the most recently
// added or activated first), the active root, the current edit context, the
// pools that belong to no root, and the listeners told of each project's
// life. Plug-ins see it as IProjectInformation; the list lives as long as the
// program, so its reference count does nothing.
//
// Listeners are plain pointers in order of registration, without references
// and without a check for duplicates: a listener added twice hears every
// notice twice. The list holds no reference of its roots or pools either: a
// document removes its root before releasing it, and a root released without
// removal takes itself out of the list as it goes.
//
// Activation switches the studio, the transport's tracks and the windows from
// one root to another (activateRoot); it and removal run on the GUI thread and
// exclude each other through the two flags. The players read the current
// context from the transport's timer thread, so the context is handed over
// under a lock of its own: setCurrentContext swaps it under that lock, and
// copyCurrentContext makes a copy (with its own reference on the owner) under
// the same lock, so that a context can never be copied while it goes.

#include "base/containers/cmlinkedlist.h"
#include "base/containers/cmtlinkedlist.h"
#include "base/threads/flock.h"
#include "model/root/iproject.h"

class CmContainer;
class CmUID;
class MContext;
class MEditContext;
class MEvent;
class MPlayContext;
class MRoot;
class MProjectPool;

class MProject : public CmObject, public Veltraxon::IProjectInformation
{
    CM_DECLARE_CLASS_NO_RECORD(MProject, CmObject)

    MProject();
    // The same roots, pools, listeners and active root; the current context
    // with a reference of the copy's own.
    MProject(const MProject& other);
    MProject& operator=(const MProject&) = delete;
    // Lets the current context go.
    ~MProject() override;

    // The process-wide list, made on first use.
    static MProject* instance();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // ----- IProjectInformation -----
    int32 getProjectCount() override { return roots.count(); }
    Veltraxon::IProject2* getProject(int32 index) override;
    Veltraxon::IProject2* getActiveProject() override;
    tresult addNotification(Veltraxon::IProjectNotification* listener) override;
    tresult removeNotification(Veltraxon::IProjectNotification* listener) override;

    // Asks the listeners in order; the first answer 1 keeps the project open
    // and the rest are not asked.
    bool canCloseProject(MRoot* root);

    // ----- Roots -----
    MRoot* getActiveRoot() const { return activeRoot; }
    MRoot* getRoot() const { return activeRoot; }
    int32 getRootCount() const { return roots.count(); }
    // Null out of range.
    MRoot* getRootAt(int32 index) const;
    bool containsRoot(MRoot* root) const;
    // Puts the root at the front and tells the listeners; the first root
    // switches the window manager's project-present state on. False for null.
    bool addRoot(MRoot* root);
    // Takes the root out; the active root is deactivated as closing and no
    // other root is activated. False for a root not listed or during an
    // activation.
    bool removeRoot(MRoot* root);
    // A root that goes while still listed (released without removal) is
    // taken out, so that nothing is left pointing at it: not listed, not
    // active, not current. No notices and no deactivation run, since the
    // root is already half gone; MRoot's destructor calls it.
    void forgetRoot(MRoot* root);
    // Deactivates the active root and activates this one. True at once for
    // the active root; false for null or during a removal or another
    // activation; else whether the root's studio state could be restored.
    bool activateRoot(MRoot* root);
    bool isActivating() const { return activating; }
    bool isRemoving() const { return removing; }
    // Busy while a root is activated or removed, or while the project
    // management says so (loading, saving); work that can wait is put off.
    bool isBusy() const { return activating || removing || busy; }
    void setBusy(bool state) { busy = state; }

    // The root becomes the active one without activation (tests and the
    // root's own helpers).
    void setActiveRoot(MRoot* root) { activeRoot = root; }

    // ----- Current edit context (GUI thread, except copyCurrentContext) -----
    MEditContext* getCurrentContext() const { return currentContext; }
    // The owner event of the current context, or null; no reference added.
    MEvent* getCurrentContextOwner() const;
    // False when it is the current context already; otherwise keeps the new
    // one with a reference and lets the old one go. The swap happens under
    // the hand-over lock; the old context is released after it.
    bool setCurrentContext(MEditContext* context);
    // Any thread: a play context copied from the current context under the
    // hand-over lock, with its own reference on the owner, for the caller to
    // release; null without a current context.
    MPlayContext* copyCurrentContext();

    // ----- Pools -----
    void addPool(MProjectPool* pool);
    void removePool(MProjectPool* pool);
    // The further pools in order, then the pool of every root in list order.
    void collectPools(CmContainer& container);
    MProjectPool* findPoolById(int64 id);
    bool isInAnyPool(const CmObject* item);

    // ----- Project identity ('RUID' of the root) -----
    // The root's identifier object, made and stored on first request; null
    // when none can be generated. No reference added.
    static CmUID* getOrCreateRootUID(MRoot* root);
    static bool hasRootUID(MRoot* root);
    // The first listed root whose identifier has the same 16 bytes.
    MRoot* findRootByUID(const CmUID* uid) const;

    int32 countListeners() const { return listeners.count(); }

protected:
    // The root's project face; no reference added.
    static Veltraxon::IProject2* projectOf(MRoot* root);
    // A copy of the listeners, so that one may leave the list while told.
    void tellListeners(void (*tell)(Veltraxon::IProjectNotification*, Veltraxon::IProject2*), MRoot* root);
    void moveToFront(MRoot* root);
    // Deactivates the active root (activation and removal share it).
    void deactivateActive(bool closing);

    bool activating = false;
    bool removing = false;
    bool busy = false;
    CmLinkedList roots;
    CmLinkedList others;
    CmTLinkedList<Veltraxon::IProjectNotification*> listeners;
    MRoot* activeRoot = nullptr;
    MEditContext* currentContext = nullptr;
    // Guards currentContext against the players' copies.
    FLock contextLock{"MProject context"};
};
