// The project window's values, pages and views by name, its editor
// controller, and its reactions to changes.

#include "app/projectwindow/parrangecontroller.h"

#include "gui/values/uvaluecontainer.h"

// ----- PArrangeEditorController -----

PArrangeEditorController::PArrangeEditorController() = default;

PArrangeEditorController::~PArrangeEditorController() = default;

bool PArrangeEditorController::notify(FMessage& message)
{
    return MTimeEditController::notify(message);
}

UView* PArrangeEditorController::createMainView(const Veltraxon::Rect& rect)
{
    return MTimeEditController::createMainView(rect);
}

// ----- PArrangeController -----

UValue* PArrangeController::findValue(const char8* name)
{
    return values ? values->findValue(name) : nullptr;
}

CmObject* PArrangeController::findSubController(const char8* name)
{
    return MEditUnitController::findSubController(name);
}

UView* PArrangeController::createView(const char8* name, FViewNode* node)
{
    return MEditUnitController::createView(name, node);
}

void PArrangeController::update(CmObject* subject, int32 code)
{
    MEditUnitController::update(subject, code);
}

void PArrangeController::updateAutomationDisplay()
{
}

void PArrangeController::updateGlobalTracks()
{
}

void PArrangeController::takeRootKeyAndTempo()
{
}

void PArrangeController::applyImageWidths()
{
}

void PArrangeController::refreshProjectSettings()
{
}

void PArrangeController::updateEditorView(bool /*removeEditors*/, bool /*showEditor*/)
{
}

void PArrangeController::editorViewGone(PEditorView* view)
{
    if (editorView == view) editorView = nullptr;
}

void PArrangeController::inspectorViewGone(PTrackInspectorView* view)
{
    if (inspectorView == view) inspectorView = nullptr;
}
