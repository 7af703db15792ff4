/*
 * Shows a device's editor record in a window of its own and keeps a map from record to window.
 * install hands the device side its callbacks; present then opens or closes on the device's
 * behalf, and open picks the kind of view. Closing can start at either end, from present or from
 * the window's close, and both clear the links and the map entry before they call on, so that
 * neither end closes the other twice.
 */
#include "audio/plugins/editor/qebplugeditorwindow.h"

#include "audio/plugins/editor/qebgenericeditor.h"
#include "audio/plugins/editor/uhostplugview.h"
#include "audio/plugins/editor/uplugview.h"
#include "audio/plugins/editor/uplugviewobsolete.h"
#include "base/object/finitializer.h"
#include "gui/pluginhost/uhostplugview.h"
#include "gui/pluginhost/uplugincontroller.h"
#include "model/devices/plugins/qebctrleffect.h"

#include <map>

using namespace Veltraxon;

namespace
{

std::map<const QebEditorWindow*, QebPlugEditorWindow*>& plugEditorWindows()
{
    // Allocated once and never deleted, so the map still exists for a window that closes during
    // static destruction.
    static auto* windows = new std::map<const QebEditorWindow*, QebPlugEditorWindow*>;
    return *windows;
}

bool plugEditorWindowsInstall()
{
    QebPlugEditorWindow::install();
    return true;
}

FPreInitializer gPlugEditorWindowsRecord(&plugEditorWindowsInstall, "QebPlugEditorWindow", 0);

// Where a new editor window opens on the screen.
constexpr int32 kPlugEditorWindowLeft = 120;
constexpr int32 kPlugEditorWindowTop = 120;

} // namespace

QebPlugEditorWindow::QebPlugEditorWindow(QebCtrlEffect* device, const QebEditorWindow* record, const Rect& frame,
                                         const char16* title)
    : UWindow(frame, title), device(device), record(record)
{
}

void QebPlugEditorWindow::install()
{
    QebCtrlEffect::setEditorPresenter(&QebPlugEditorWindow::present);
    QebCtrlEffect::setTemplateSizer(&QebGenericEditor::sizeTemplate);
    setHostPlugViewMaker(&UHostPlugView::make);
    UPluginController::setFrameMakers(&UPlugViewObsolete::makeFrame, &UPlugView::makeFrame);
}

QebPlugEditorWindow* QebPlugEditorWindow::find(const QebEditorWindow* record)
{
    auto found = plugEditorWindows().find(record);
    return found == plugEditorWindows().end() ? nullptr : found->second;
}

QebPlugEditorWindow* QebPlugEditorWindow::open(QebCtrlEffect& device, QebEditorWindow& record)
{
    // One window to a record: a second open answers the window already there.
    if (QebPlugEditorWindow* shown = find(&record)) return shown;
    QebEditorFrame* frame = record.getFrame();
    // A record with neither a plug-in view nor a generic frame has nothing to show.
    if (!frame || (!frame->pluginView && !frame->generic)) return nullptr;
    // An editor of the older generation gets the old frame.
    UView* view = nullptr;
    void* old = nullptr;
    if (!frame->pluginView)
        view = QebGenericEditor::build(device, *frame);
    else if (frame->pluginView->queryInterface(IPlugViewObsolete::iid.toTUID(), &old) == kResultOk && old)
        view = UPlugViewObsolete::createFrame(static_cast<IPlugViewObsolete*>(old));
    else
    {
        frame->pluginView->addRef(); // the one the factory takes over
        view = UPlugView::createFrame(frame->pluginView);
    }
    if (!view) return nullptr;
    const URect& size = view->getFrameRect();
    // The window takes the view's size: a view of 400 by 300 gives a frame from (120, 120) to
    // (520, 420).
    const Rect place(kPlugEditorWindowLeft, kPlugEditorWindowTop, kPlugEditorWindowLeft + size.getWidth(),
                     kPlugEditorWindowTop + size.getHeight());
    auto* window = new QebPlugEditorWindow(&device, &record, place, record.title.text16());
    window->editorView = view;
    window->addView(view);
    // Entered before show, so find already knows the window while it is being shown.
    plugEditorWindows()[&record] = window;
    window->show();
    return window;
}

void QebPlugEditorWindow::present(QebCtrlEffect& device, QebEditorWindow& record, bool open)
{
    if (open)
    {
        QebPlugEditorWindow::open(device, record);
        return;
    }
    QebPlugEditorWindow* window = find(&record);
    if (!window) return;
    // Unlinked before closing: with device null, close skips closeEditor and goes straight to the
    // base class.
    plugEditorWindows().erase(&record);
    window->device = nullptr;
    window->record = nullptr;
    window->close();
}

bool QebPlugEditorWindow::close()
{
    if (QebCtrlEffect* owner = device)
    {
        // Closing the device's editor comes back here through present.
        device = nullptr;
        // With the entry gone, the present call that closeEditor sets off finds no window and
        // returns, leaving the base close below to run once. owner keeps the device at hand after
        // the member is cleared.
        if (record) plugEditorWindows().erase(record);
        record = nullptr;
        owner->closeEditor();
    }
    return UWindow::close();
}
