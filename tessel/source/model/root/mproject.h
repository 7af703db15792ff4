#pragma once
// MProject, the one list of open projects: their roots (the most recently
// added or activated first), the active root, and the listeners told of each
// project's life. Plug-ins see it as IProjectInformation; the list lives as
// long as the program, so its reference count does nothing.
//
// Listeners are plain pointers in order of registration, without references
// and without a check for duplicates: a listener added twice hears every
// notice twice.

#include "base/containers/cmlinkedlist.h"
#include "base/containers/cmtlinkedlist.h"
#include "model/root/iproject.h"

class MEditContext;
class MRoot;

class MProject : public CmObject, public Veltraxon::IProjectInformation
{
    CM_DECLARE_CLASS_NO_RECORD(MProject, CmObject)

    MProject();
    // The same roots, listeners and active root; the current context with a
    // reference of the copy's own.
    MProject(const MProject& other);
    MProject& operator=(const MProject&) = delete;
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

    MRoot* getActiveRoot() const { return activeRoot; }
    MEditContext* getCurrentContext() const { return currentContext; }
    // Keeps the context with a reference.
    void setCurrentContext(MEditContext* context);
    int32 countListeners() const { return listeners.count(); }

    // The root becomes the active one without activation; the project list's
    // activation builds on it.
    void setActiveRoot(MRoot* root) { activeRoot = root; }

protected:
    // The root's project face; no reference added.
    static Veltraxon::IProject2* projectOf(MRoot* root);

    bool closingActive = false;
    bool busy = false;
    CmLinkedList roots;
    CmLinkedList others;
    CmTLinkedList<Veltraxon::IProjectNotification*> listeners;
    MRoot* activeRoot = nullptr;
    MEditContext* currentContext = nullptr;
};
