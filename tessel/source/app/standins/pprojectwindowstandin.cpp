#include "app/standins/pprojectwindowstandin.h"

#include "app/project/parrangement.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "gui/application/uapplication.h"


PProjectWindowStandIn::PProjectWindowStandIn(PArrangement* document)
    : UDocWindow(URect(), 0, document ? document->getTitle().text16() : u""), document(document)
{
    if (document) document->retain();
    setModel(document);
}

PProjectWindowStandIn::~PProjectWindowStandIn()
{
    // The desktop may let a window go without disposing it (its closeAll at
    // the end of a quit): the project goes and is remembered all the same.
    releaseDocument();
}

bool PProjectWindowStandIn::notify(FMessage& message)
{
    if (message.isMessage("Initialization Complete"))
    {
        ++initialized;
        return true;
    }
    return UDocWindow::notify(message);
}

void PProjectWindowStandIn::dispose()
{
    if (isDisposed()) return;
    // The window's own reference goes at the end of its dispose.
    retain();
    UDocWindow::dispose();
    if (isDisposed()) releaseDocument();
    releaseRef();
}

void PProjectWindowStandIn::releaseDocument()
{
    setModel(nullptr);
    if (!document) return;
    PArrangement* going = document;
    document = nullptr;
    if (UApplication* application = UApplication::current())
    {
        FMessage closing("OnCloseProjectWindow");
        closing.setObject("Project", going, 0);
        application->notify(closing);
    }
    going->releaseRef();
}

CmObject* createProjectWindow(CmObject* object, CmObject*)
{
    auto* document = dynamic_cast<PArrangement*>(object);
    return document ? new PProjectWindowStandIn(document) : nullptr;
}

namespace
{

void projectWindowRegisterFactory()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registry->registerFactory("PArrangement", "ProjectWindow", &createProjectWindow);
}

FInitializer gProjectWindowFactory(&projectWindowRegisterFactory, "ProjectWindowFactory", nullptr);

} // namespace
