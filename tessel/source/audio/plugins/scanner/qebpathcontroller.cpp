/*
 * Shows the manager's folder list and shared folder in a window and carries two commands back to
 * the manager. openWindow builds the controller, its view from a template and the window around
 * both; after that, value changes reach update, which picks the command by tag. The manager owns
 * the data, so after a command the controller reads it back from there and keeps no copy of its
 * own.
 */
#include "audio/plugins/scanner/qebpathcontroller.h"

#include "audio/plugins/host/qebpluginlocations.h"
#include "base/files/fnpath.h"
#include "base/notify/uhostlist.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/description/uguidescription.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <vector>

using namespace Veltraxon;

namespace
{
// Where the paths window opens.
constexpr int32 kPathsWindowLeft = 100;
constexpr int32 kPathsWindowTop = 100;
} // namespace

QebPathController::QebPathController(IQeb2PlugManager* manager) : manager(manager)
{
    if (manager) manager->addRef();
    addBoolValue(this, kAssignSharedPathTag, "assignSharedPath");
    sharedPath = addStringValue(this, kSharedPathStringTag, "sharedPathString");
    addBoolValue(this, kResetPathsTag, "resetPaths");
    // The three values are added before this test, so sharedPath is set even when the controller
    // has no manager.
    if (!manager) return;
    setPathList(manager->getFolderList());
    showSharedFolder();
}

QebPathController::~QebPathController()
{
    // The list is the manager's: let go of it before the manager.
    setPathList(nullptr);
    if (manager) manager->release();
}

void QebPathController::showSharedFolder()
{
    std::vector<char16> folder(kSharedFolderCapacity, 0);
    // A refused call may leave anything in the buffer, so the first unit is cleared and the value
    // shows an empty text.
    if (!manager || manager->getSharedFolder(folder.data(), kSharedFolderCapacity) != kResultOk) folder[0] = 0;
    folder.back() = 0;
    sharedPath->fromString(folder.data());
}

void QebPathController::assignSharedFolder()
{
    IList* list = getPathList();
    const int32 index = getSelectedIndex();
    // An index below 0 means no usable selection, and the upper test guards against a list that is
    // shorter than the selection assumes.
    if (!manager || !list || index < 0 || index >= list->getCount()) return;
    CmObject* element = CmObject::castFromUnknown(list->getAt(index), "FNPath");
    if (!element) return;
    String text;
    static_cast<FNPath*>(element)->getFullPath(text);
    text.toWideString();
    manager->setSharedFolder(text.text16() ? text.text16() : u"");
    // The result of setSharedFolder is not looked at; reading the folder back shows what the
    // manager really holds.
    showSharedFolder();
}

void QebPathController::resetFolders()
{
    if (!manager || manager->resetFolderList() != kResultOk) return;
    // The manager's list changed in place: shown anew.
    setPathList(nullptr);
    setPathList(manager->getFolderList());
}

void QebPathController::update(CmObject* sender, int32 message)
{
    if (sender && sender->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(sender);
        if (value->getTag() == kAssignSharedPathTag)
        {
            // A value of 0 starts nothing, but the message still ends here and does not go on to
            // the base class.
            if (value->getValue() != 0) assignSharedFolder();
            return;
        }
        if (value->getTag() == kResetPathsTag)
        {
            if (value->getValue() != 0) resetFolders();
            return;
        }
    }
    UPathListController::update(sender, message);
}

IQeb2PlugManager* QebPathController::findManager()
{
    // The component answers its scanner interface, which is this one.
    return static_cast<IQeb2PlugManager*>(QebPluginLocations::getScannerComponent());
}

UWindow* QebPathController::openWindow(IQeb2PlugManager* manager)
{
    if (!manager) return nullptr;
    auto* controller = new QebPathController(manager);
    UView* view = UGuiDescription::createView(kTemplateName, static_cast<IController*>(controller));
    if (!view)
    {
        controller->releaseRef();
        return nullptr;
    }
    const int32 width = view->getWidth();
    const int32 height = view->getHeight();
    // The rectangle is given by its edges, so the size is added to the origin: a view of 400 by
    // 300 gives 100, 100, 500, 400.
    auto* window = new UWindow(Rect(kPathsWindowLeft, kPathsWindowTop, kPathsWindowLeft + width,
                                    kPathsWindowTop + height),
                               kWindowTitle);
    view->setFrameRect(URect(0, 0, width, height), false);
    window->addView(view);
    // The window holds the controller for as long as it shows it.
    window->setController(static_cast<IController*>(controller));
    // Drops the reference from `new`; doing this before setController could destroy the controller
    // while the view still uses it.
    controller->releaseRef();
    window->show();
    if (!window->getHost()) UDesktop::addWindow(window);
    return window;
}
