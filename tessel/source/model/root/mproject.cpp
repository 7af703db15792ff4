/*
 * Keeps track of which projects are open and which one is active, and moves the program from one
 * to another. Two flags keep activation and removal from running inside each other. During a
 * switch the devices are suspended, the old root is wound down, the new one takes its place and
 * the listeners hear of the stages in a fixed order, from a copy of their list. The current edit
 * context is swapped and copied under its own lock. Pools and project identifiers are found by
 * plain searches through the lists.
 */
#include "model/root/mproject.h"

#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/object/cmuid.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/studio/pstudio.h"
#include "model/project/mprojectpool.h"
#include "model/root/mroot.h"
#include "model/root/mroottransport.h"

#include <memory>

using namespace Veltraxon;

namespace
{

// The windows whose redraw waits while roots are switched.
constexpr const char* kTimeEditController = "PTimeEditController";

// The collected list only borrows the windows. Unlocking also refreshes each window, because its
// redraws were held back while it was locked.
void lockTimeEditWindows(bool locked)
{
    CmLinkedList windows;
    windows.ownership = 0;
    UDesktop::collectWindowsByController(kTimeEditController, windows);
    for (int32 i = 0; i < windows.count(); ++i)
    {
        auto* window = static_cast<UWindow*>(windows.at(i));
        window->setUpdateLocked(locked);
        if (!locked) window->refresh(1);
    }
}

// Plug-ins reach the project list through the host classes.
const bool gProjectListRegistered = []
{
    // The nested lambdas put off the call of instance() until the factory runs, so registering
    // alone does not create the project list.
    FHostClasses::addRegistrar(
        []
        {
            FHostClasses::registerClass(IProjectInformation::iid,
                                        []() -> FUnknown*
                                        { return static_cast<IProjectInformation*>(MProject::instance()); });
        });
    return true;
}();

} // namespace

MProject::MProject()
{
    roots.ownership = 0;
    others.ownership = 0;
}

// The busy flag is not copied and the lock is the copy's own. The retained context matches the
// release in the destructor.
MProject::MProject(const MProject& other)
    : CmObject(other), IProjectInformation(), activating(other.activating), removing(other.removing),
      roots(other.roots), others(other.others), listeners(other.listeners), activeRoot(other.activeRoot),
      currentContext(other.currentContext)
{
    if (currentContext) currentContext->retain();
}

MProject::~MProject()
{
    setCurrentContext(nullptr);
}

MProject* MProject::instance()
{
    // Never deleted, so a root destroyed late in shutdown can still call forgetRoot on it.
    static MProject* projects = new MProject;
    return projects;
}

tresult MProject::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IProjectInformation::iid))
    {
        *obj = static_cast<IProjectInformation*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

IProject2* MProject::projectOf(MRoot* root)
{
    if (!root) return nullptr;
    void* face = nullptr;
    if (root->queryInterface(IProject2::iid, &face) != kResultOk || !face) return nullptr;
    auto* project = static_cast<IProject2*>(face);
    // The query added a reference. Giving it back leaves a borrowed pointer that is good only as
    // long as the root lives.
    project->release();
    return project;
}

IProject2* MProject::getProject(int32 index)
{
    return projectOf(getRootAt(index));
}

IProject2* MProject::getActiveProject()
{
    return projectOf(activeRoot);
}

tresult MProject::addNotification(IProjectNotification* listener)
{
    if (!listener) return kInvalidArgument;
    return listeners.add(listener) ? kResultOk : kResultFalse;
}

tresult MProject::removeNotification(IProjectNotification* listener)
{
    return listeners.remove(listener) ? kResultOk : kResultFalse;
}

bool MProject::canCloseProject(MRoot* root)
{
    IProject2* project = projectOf(root);
    // A copy, so that a listener may leave the list while it is asked.
    CmTLinkedList<IProjectNotification*> asked(listeners);
    CmTIterator<IProjectNotification*>* walk = asked.newIterator();
    bool mayClose = true;
    while (!walk->done())
    {
        IProjectNotification* listener = *walk->next();
        // Only kResultFalse is a veto; any other answer, an error code included, lets the closing
        // go on.
        if (listener && listener->canCloseProject(project) == kResultFalse)
        {
            mayClose = false;
            break;
        }
    }
    // The iterator comes from the heap, so the veto leaves the loop with break and not with
    // return.
    delete walk;
    return mayClose;
}

void MProject::tellListeners(void (*tell)(IProjectNotification*, IProject2*), MRoot* root)
{
    IProject2* project = projectOf(root);
    CmTLinkedList<IProjectNotification*> told(listeners);
    CmTIterator<IProjectNotification*>* walk = told.newIterator();
    while (!walk->done())
        if (IProjectNotification* listener = *walk->next()) tell(listener, project);
    delete walk;
}

// ---------------------------------------------------------------------------
// Roots

MRoot* MProject::getRootAt(int32 index) const
{
    return static_cast<MRoot*>(roots.at(index));
}

bool MProject::containsRoot(MRoot* root) const
{
    return root && roots.containsIdentical(root);
}

void MProject::moveToFront(MRoot* root)
{
    // Taken out first, so that a listed root does not appear twice.
    roots.remove(root);
    roots.insertAt(0, root);
}

bool MProject::addRoot(MRoot* root)
{
    // A root listed twice would outlive its removal in the list.
    if (!root || containsRoot(root)) return false;
    // Tested before the insertion below, so that the menus are enabled for the first root only.
    if (roots.isEmpty()) UWindowManager::instance()->enableMenus();
    // The notice goes out before the insertion: a listener that reads the project list during
    // projectAdded does not find the new root yet.
    tellListeners([](IProjectNotification* listener, IProject2* project) { listener->projectAdded(project); },
                  root);
    return roots.insertAt(0, root);
}

void MProject::deactivateActive(bool closing)
{
    MRoot* old = activeRoot;
    if (!old) return;
    // Marked before the contexts are invalidated, so that code run by the invalidation already
    // sees a closing root. A mere switch leaves the mark off.
    if (closing) old->markClosing();
    old->invalidateContexts();
}

bool MProject::removeRoot(MRoot* root)
{
    if (!containsRoot(root) || activating) return false;
    removing = true;
    // Told while the root is still listed, so that listeners can still find it through the project
    // list.
    tellListeners(
        [](IProjectNotification* listener, IProject2* project) { listener->projectRemoved(project); }, root);
    roots.remove(root);

    // The history belongs to the departing root, so the global pointer must not go on naming it.
    if (GActionProcessor* history = root->getActionHistory())
        if (GActionProcessor::getCurrentHistory() == history) GActionProcessor::setCurrentHistory(nullptr);
    // The current context has a reference of its own and would otherwise outlive the removal,
    // still pointing into this project.
    if (currentContext && currentContext->getRoot() == root) setCurrentContext(nullptr);

    if (root == activeRoot)
    {
        // With this flag up as well, a nested removeRoot is refused too; the removing flag already
        // turns activateRoot away.
        activating = true;
        {
            std::unique_ptr<UWaitCursor> wait;
            // A wait cursor that a caller already shows is left alone. One made here ends with the
            // block.
            if (UWaitCursor::getDepth() == 0) wait = std::make_unique<UWaitCursor>();
            PStudio* studio = PStudio::instance();
            if (studio) studio->suspendDevices();
            deactivateActive(true);
            if (studio) studio->resumeDevices();
            // Cleared last: the devices are suspended, the root wound down and the devices resumed
            // while it still counts as active.
            activeRoot = nullptr;
        }
        activating = false;
    }

    if (roots.isEmpty()) UWindowManager::instance()->disableMenus();
    removing = false;
    return true;
}

void MProject::forgetRoot(MRoot* root)
{
    if (!root) return;
    if (containsRoot(root))
    {
        roots.remove(root);
        if (roots.isEmpty()) UWindowManager::instance()->disableMenus();
    }
    if (activeRoot == root) activeRoot = nullptr;
    if (currentContext && currentContext->getRoot() == root) setCurrentContext(nullptr);
}

bool MProject::activateRoot(MRoot* root)
{
    if (!root || removing) return false;
    // Tested before the activating flag: once a running switch has set activeRoot, a nested call
    // for the same root answers true, and one for another root answers false.
    if (root == activeRoot) return true;
    if (activating) return false;

    // From here on there must be no early return. The flag, the transport lock, the window locks,
    // the solo state and the suspended devices are undone only at the end of the function.
    activating = true;
    UWaitCursor wait;
    MRootTransport& transport = MRootTransport::get();
    const bool wasRunning = transport.isRunning();
    // Playback is stopped before the commands are locked and restarted after they are unlocked,
    // but only if it was running.
    if (wasRunning) transport.stop();
    transport.lockCommands();

    lockTimeEditWindows(true);
    PSoloManager& solo = PSoloManager::instance();
    solo.setSwitchingProjects(true);
    PStudio* studio = PStudio::instance();
    if (studio) studio->suspendDevices();

    if (MRoot* old = activeRoot)
    {
        // The old root hears of its deactivation while getActiveProject still returns it.
        tellListeners([](IProjectNotification* listener, IProject2* project)
                      { listener->projectDeactivated(project); },
                      old);
        deactivateActive(false);
        // Only a context of the old root is dropped. One that belongs to another root stays
        // current, and the new root's own context is then not set below.
        if (currentContext && currentContext->getRoot() == old) setCurrentContext(nullptr);
        // Idle work runs while activeRoot is still the old root, before the new one takes over.
        UController::instance().idle();
    }

    moveToFront(root);
    activeRoot = root;

    // contextFor hands over a reference and setCurrentContext takes one of its own, so the first
    // is given back.
    if (!currentContext)
        if (MEditContext* context = root->contextFor(root))
        {
            setCurrentContext(context);
            context->releaseRef();
        }

    {
        IProject2* project = projectOf(root);
        CmTLinkedList<IProjectNotification*> told(listeners);
        CmTIterator<IProjectNotification*>* walk = told.newIterator();
        while (!walk->done())
        {
            IProjectNotification* listener = *walk->next();
            // Listeners that do not answer the newer interface are passed over at this stage and
            // hear only projectActivated. The query's reference goes back after the call.
            void* extended = nullptr;
            if (listener && listener->queryInterface(IProjectNotification2::iid, &extended) == kResultOk &&
                extended)
            {
                auto* activation = static_cast<IProjectNotification2*>(extended);
                activation->projectWillActivate(project);
                activation->release();
            }
        }
        delete walk;
    }

    // A failed restore does not stop the switch: the root still becomes active, and only the
    // return value tells the caller.
    const bool restored = root->refreshContent();
    tellListeners([](IProjectNotification* listener, IProject2* project)
                  { listener->projectActivated(project); },
                  root);

    if (studio)
    {
        // Pending devices are refreshed while the studio is still suspended, and only then do the
        // devices resume.
        studio->refreshPendingDevices();
        studio->resumeDevices();
    }
    solo.setSwitchingProjects(false);
    transport.unlockCommands();
    if (wasRunning)
    {
        transport.start();
        transport.waitForCommands();
    }

    // Waiting messages and deferred updates are delivered while the windows are still locked, so
    // that the unlocking refresh shows their outcome too.
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    lockTimeEditWindows(false);
    if (GActionProcessor* history = root->getActionHistory()) GActionProcessor::setCurrentHistory(history);

    activating = false;
    return restored;
}

// ---------------------------------------------------------------------------
// Current context

MEvent* MProject::getCurrentContextOwner() const
{
    return currentContext ? currentContext->getOwner() : nullptr;
}

bool MProject::setCurrentContext(MEditContext* context)
{
    MEditContext* old = nullptr;
    {
        FGuard guard(contextLock);
        if (context == currentContext) return false;
        // Retained before it is stored, so that copyCurrentContext never meets a context without
        // the list's reference.
        if (context) context->retain();
        old = currentContext;
        currentContext = context;
    }
    // Outside the lock: the last release may run a long destructor.
    if (old) old->releaseRef();
    return true;
}

MPlayContext* MProject::copyCurrentContext()
{
    FGuard guard(contextLock);
    return currentContext ? new MPlayContext(static_cast<const MContext&>(*currentContext)) : nullptr;
}

// ---------------------------------------------------------------------------
// Pools

void MProject::addPool(MProjectPool* pool)
{
    if (pool) others.add(pool);
}

void MProject::removePool(MProjectPool* pool)
{
    others.remove(pool);
}

void MProject::collectPools(CmContainer& container)
{
    // Pools are added as they are, so callers pass a list with ownership 0, as the two searches
    // below do.
    for (int32 i = 0; i < others.count(); ++i)
        container.add(others.at(i));
    for (int32 i = 0; i < roots.count(); ++i)
        if (MProjectPool* pool = getRootAt(i)->getPool()) container.add(pool);
}

MProjectPool* MProject::findPoolById(int64 id)
{
    CmLinkedList pools;
    pools.ownership = 0;
    collectPools(pools);
    for (int32 i = 0; i < pools.count(); ++i)
    {
        auto* pool = static_cast<MProjectPool*>(pools.at(i));
        if (pool->getId() == id) return pool;
    }
    return nullptr;
}

bool MProject::isInAnyPool(const CmObject* item)
{
    CmLinkedList pools;
    pools.ownership = 0;
    collectPools(pools);
    for (int32 i = 0; i < pools.count(); ++i)
        if (static_cast<MProjectPool*>(pools.at(i))->containsItem(item)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Project identity

CmUID* MProject::getOrCreateRootUID(MRoot* root)
{
    if (!root) return nullptr;
    if (auto* uid = static_cast<CmUID*>(root->getObject(MRoot::kUniqueId, "CmUID"))) return uid;
    auto* uid = new CmUID;
    // On failure nothing is stored, so a later call tries again.
    if (!uid->generate())
    {
        uid->releaseRef();
        return nullptr;
    }
    root->setObject(MRoot::kUniqueId, uid, 1);
    return uid;
}

bool MProject::hasRootUID(MRoot* root)
{
    return root && root->getObject(MRoot::kUniqueId, "CmUID") != nullptr;
}

MRoot* MProject::findRootByUID(const CmUID* uid) const
{
    if (!uid) return nullptr;
    for (int32 i = 0; i < roots.count(); ++i)
    {
        MRoot* root = getRootAt(i);
        // Roots without an identifier are passed over; the search does not create one for them.
        auto* own = static_cast<CmUID*>(root->getObject(MRoot::kUniqueId, "CmUID"));
        if (own && own->isEqual(uid)) return root;
    }
    return nullptr;
}
