#include "model/root/mproject.h"

#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"

using namespace Veltraxon;

MProject::MProject()
{
    roots.ownership = 0;
    others.ownership = 0;
}

MProject::MProject(const MProject& other)
    : CmObject(other), IProjectInformation(), closingActive(other.closingActive), busy(other.busy),
      roots(other.roots), others(other.others), listeners(other.listeners), activeRoot(other.activeRoot),
      currentContext(other.currentContext)
{
    if (currentContext) currentContext->retain();
}

MProject::~MProject()
{
    if (currentContext) currentContext->releaseRef();
}

MProject* MProject::instance()
{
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
    project->release();
    return project;
}

IProject2* MProject::getProject(int32 index)
{
    return projectOf(static_cast<MRoot*>(roots.at(index)));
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
        if (listener && listener->canCloseProject(project) == kResultFalse)
        {
            mayClose = false;
            break;
        }
    }
    delete walk;
    return mayClose;
}

void MProject::setCurrentContext(MEditContext* context)
{
    if (context == currentContext) return;
    if (context) context->retain();
    if (currentContext) currentContext->releaseRef();
    currentContext = context;
}
