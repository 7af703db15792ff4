/*
 * Saves plug-in editor windows into attributes and opens them again from there. storeWindow writes
 * the device's path; openWindow reads it back, looks the device up in the studio, takes its open
 * editor or opens one, and then restores the attributes. deviceOf decides what counts as an editor
 * window, for ownsWindow and storeWindow alike. install and remove manage the one static pointer
 * that instance answers.
 */
#include "audio/plugins/editor/qebfxeditorfactory.h"

#include "audio/plugins/editor/qebplugeditorwindow.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/trees/fnode.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uwindowmanager.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/devices/studio/pstudio.h"

#include <vector>

using namespace Veltraxon;

namespace
{

// Answers a reference, so install and remove can set the pointer through the call.
QEBFXEditorFactory*& fxEditorFactory()
{
    static QEBFXEditorFactory* factory = nullptr;
    return factory;
}

FInitializer gFxEditorFactoryRecord(QEBFXEditorFactory::install, "QEBFXEditorFactory");
FTerminator gFxEditorFactoryEnd(QEBFXEditorFactory::remove, "QEBFXEditorFactory");

// "plugNodeID" first, when it holds a path; else "PlugId".
bool fxEditorStoredPath(FAttributes& state, String& path)
{
    if (const uint32 size = state.getBinaryDataSize("plugNodeID"); size > 0)
    {
        std::vector<uint8> bytes(size);
        if (state.getBinaryData("plugNodeID", bytes.data(), size) == kResultOk)
        {
            FNodeID id;
            id.write(bytes.data(), static_cast<int32>(size));
            // Back to the start after the write, so that getPath reads the path from its first
            // byte.
            id.rewind();
            if (id.getPath(path, false) && !path.isEmpty()) return true;
        }
    }
    return state.getString("PlugId", path) && !path.isEmpty();
}

QebCtrlEffect* fxEditorDeviceAt(const String& path)
{
    PStudio* studio = PStudio::instance();
    PDeviceNode* node = studio ? studio->lookupNode(path.text8()) : nullptr;
    // The stored path may by now lead to another kind of node; the class check is what makes the
    // downcast valid.
    return node && node->isA("QebCtrlEffect") ? static_cast<QebCtrlEffect*>(node) : nullptr;
}

} // namespace

QebCtrlEffect* QEBFXEditorFactory::deviceOf(UWindow* window)
{
    if (!window) return nullptr;
    // An editor window whose device link is already cleared answers null here and goes on to the
    // controller test below.
    if (window->isA("QebPlugEditorWindow"))
        if (QebCtrlEffect* device = static_cast<QebPlugEditorWindow*>(window)->getDevice()) return device;
    CmObject* controller = window->getController();
    return controller && controller->isA("QebCtrlEffect") ? static_cast<QebCtrlEffect*>(controller) : nullptr;
}

bool QEBFXEditorFactory::ownsWindow(UWindow* window)
{
    return deviceOf(window) != nullptr;
}

bool QEBFXEditorFactory::storeWindow(UWindow* window, FAttributes* state, CmObject* context)
{
    QebCtrlEffect* device = deviceOf(window);
    if (!device || !state) return false;
    String path;
    device->getPath(path);
    state->setWideString("PlugId", path.text16());
    state->setInt("userState", window->isA("UPanel") ? 2 : 1);
    return UWindowFactory::storeWindow(window, state, context);
}

UWindow* QEBFXEditorFactory::openWindow(FAttributes* state, CmObject* /*context*/)
{
    if (!state) return nullptr;
    String path;
    if (!fxEditorStoredPath(*state, path)) return nullptr;
    QebCtrlEffect* device = fxEditorDeviceAt(path);
    if (!device) return nullptr;
    int32 userState = kDefaultUserState;
    // Set again on failure, so the result does not depend on what getInt leaves in userState.
    if (!state->getInt("userState", userState)) userState = kDefaultUserState;

    // An editor open already is only put back in place: it is a window of
    // its own whatever the stored state says.
    QebEditorWindow* record = device->getEditorWindow();
    if (!record) record = device->openEditor(u"", 1, userState, false);
    // The device hands out only its editor record; the window belonging to it comes from the map
    // that QebPlugEditorWindow::open fills. A record without a window ends the restore.
    QebPlugEditorWindow* window = record ? QebPlugEditorWindow::find(record) : nullptr;
    if (!window) return nullptr;
    // The earlier state is kept so that a window locked by the caller stays locked and is not
    // drawn here. Otherwise the restore runs under the lock and ends in a single draw.
    const bool wasLocked = window->isDeferredDrawing();
    window->setUpdateLocked(true);
    window->restoreAttributes(*state);
    // Shown where the layout put it, not where its settings group remembers.
    window->setSettingsApplied(true);
    window->setUpdateLocked(wasLocked);
    if (!wasLocked) window->drawNow(true);
    window->show();
    return window;
}

QEBFXEditorFactory* QEBFXEditorFactory::instance()
{
    return fxEditorFactory();
}

void QEBFXEditorFactory::install()
{
    // The window manager holds its own reference; this one lasts the run.
    if (!fxEditorFactory()) fxEditorFactory() = new QEBFXEditorFactory;
}

void QEBFXEditorFactory::remove()
{
    QEBFXEditorFactory* factory = fxEditorFactory();
    if (!factory) return;
    // Cleared first, so instance answers null while the manager lets the factory go. The run's own
    // reference is released last, which keeps the object alive through removeFactory.
    fxEditorFactory() = nullptr;
    UWindowManager::instance()->removeFactory(factory);
    factory->releaseRef();
}
