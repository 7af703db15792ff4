#include "editors/playorder/pplayrangetrackwindow.h"

#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "gui/application/gdocument.h"
#include "gui/description/uguidescription.h"
#include "gui/views/iwindow.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

PPlayRangeTrackWindow* PPlayRangeTrackWindow::openEditor = nullptr;

namespace
{

// The base view's style word of the editor.
constexpr int32 kArrangerEditorStyle = 274931;

const char16* arrangerEditorTitle()
{
    UTranslator* translator = UTranslator::global();
    const char16* text = translator ? translator->translate(u"Arranger Editor") : nullptr;
    return text ? text : u"Arranger Editor";
}

// The project window that shows the track's project, or null.
UWindow* arrangerEditorOwner(PPlayRangeTrackController* controller)
{
    MPlayRangeTrackEvent* track = controller ? controller->getPlayRangeTrack() : nullptr;
    MDataNode* node = track ? track->getParentNode() : nullptr;
    MRoot* root = node ? node->getRoot() : nullptr;
    CmObject* document = root ? static_cast<CmObject*>(root->getDocument()) : nullptr;
    return document ? UDesktop::findWindowForModel("UWindow", document) : nullptr;
}

// Hears the editor's window close, however it closes (its close box, the
// controller, the project window going): the editor is no longer open and
// the switch shows it.
class ArrangerEditorCloseObserver final : public Veltraxon::ICloseWindowNotification
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        if (obj) *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void windowClosed(Veltraxon::IWindow* /*window*/) override { PPlayRangeTrackWindow::editorClosed(); }
};

ArrangerEditorCloseObserver arrangerEditorCloseObserver;

} // namespace

PPlayRangeTrackWindow::PPlayRangeTrackWindow(PPlayRangeTrackController* controller)
    : UBaseView(URect(0, 0, 800, 300), kArrangerEditorStyle), trackController(controller)
{
    trackController->retain();
    setController(static_cast<IController*>(controller));
}

PPlayRangeTrackWindow::~PPlayRangeTrackWindow()
{
    if (openEditor == this) editorClosed();
    trackController->releaseRef();
}

void PPlayRangeTrackWindow::editorClosed()
{
    PPlayRangeTrackWindow* editor = openEditor;
    if (!editor) return;
    openEditor = nullptr;
    // The switch shows the editor closed; the plain setter, so that the
    // controller does not close it a second time.
    if (UValue* edit = editor->trackController->getValue("editSetting")) edit->setValue(0);
}

void PPlayRangeTrackWindow::open(PPlayRangeTrackController* controller)
{
    if (!controller) return;
    if (openEditor && openEditor->trackController != controller) close(openEditor->trackController);
    if (openEditor)
    {
        if (UWindow* window = openEditor->getWindow()) window->bringToFront();
        return;
    }
    auto* editor = new PPlayRangeTrackWindow(controller);
    UWindow* window = editor->windowize(kStoredKind, false, true);
    if (!window)
    {
        editor->releaseRef();
        return;
    }
    openEditor = editor;
    window->addCloseNotification(&arrangerEditorCloseObserver);
    if (UWindow* owner = arrangerEditorOwner(controller))
    {
        // The project window holds it as a window it owns from here on.
        window->retain();
        owner->addChildWindow(window);
    }
    if (UView* content = UGuiDescription::createView(kTemplate, static_cast<IController*>(controller)))
    {
        URect local;
        editor->getLocalRect(local);
        content->setFrameRect(local, false);
        editor->addView(content);
    }
    editor->setTitle(arrangerEditorTitle());
    // The window holds the view now.
    editor->releaseRef();
}

void PPlayRangeTrackWindow::close(PPlayRangeTrackController* controller)
{
    if (!openEditor || openEditor->trackController != controller) return;
    if (UWindow* window = openEditor->getWindow())
        window->close();
    else
        editorClosed();
}
