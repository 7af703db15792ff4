#include "editors/midi/mkeyeditcontroller.h"

#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/midi/pkeyeditviewer.h"
#include "editors/midi/pmidiscaleview.h"
#include "editors/timeedit/ptimeeditframe.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstring>

using namespace Veltraxon;

namespace
{

FInitializer gKeyEditControllerStartUp(&MKeyEditController::startUp, "MKeyEditController",
                                       "MMidiEditController");

UValue*& displayTransposeSlot()
{
    static UValue* value = nullptr;
    return value;
}

} // namespace

UValue* MKeyEditController::getDisplayTransposeValue()
{
    UValue*& value = displayTransposeSlot();
    if (!value) value = new UIntValue(0, 1);
    return value;
}

void MKeyEditController::startUp()
{
    FDefaultPool* pool = FDefaultPool::instance();
    int32 on = 0;
    if (pool && !pool->getInt(kTransposeGroup, kTransposeKey, on)) pool->setInt(kTransposeGroup, kTransposeKey, 0);
    getDisplayTransposeValue()->setValue(on > 0 ? 1 : 0);
}

void MKeyEditController::saveDisplayTranspose()
{
    if (FDefaultPool* pool = FDefaultPool::instance())
        pool->setInt(kTransposeGroup, kTransposeKey, getDisplayTransposeValue()->getValue() > 0 ? 1 : 0);
}

MKeyEditController::MKeyEditController()
{
    getDisplayTransposeValue()->addDependent(this);
}

MKeyEditController::MKeyEditController(const CmContainer& contexts) : MMidiEditController(contexts)
{
    getDisplayTransposeValue()->addDependent(this);
}

MKeyEditController::~MKeyEditController()
{
    getDisplayTransposeValue()->removeDependent(this);
}

UValue* MKeyEditController::findValue(const char8* name)
{
    if (name && std::strcmp(name, "displayTranspose") == 0) return getDisplayTransposeValue();
    return MMidiEditController::findValue(name);
}

void MKeyEditController::applyDisplayTranspose()
{
    PMidiViewer* shown = getViewer();
    if (!shown) return;
    shown->setViewerFlag(MTimeView::kTransposedValues, getDisplayTransposeValue()->getValue() > 0);
    shown->invalidate();
}

void MKeyEditController::update(CmObject* sender, int32 code)
{
    if (sender && sender == displayTransposeSlot())
    {
        applyDisplayTranspose();
        // Every editor hears the change; storing it once more is harmless.
        saveDisplayTranspose();
        return;
    }
    MMidiEditController::update(sender, code);
}

bool MKeyEditController::notify(FMessage& message)
{
    if (message.isMessage("Before Open") && getDisplayTransposeValue()->getValue() > 0) applyDisplayTranspose();
    return MMidiEditController::notify(message);
}

bool MKeyEditController::getTitle(String& title)
{
    String parts;
    buildTitle(parts);
    const char16* prefix = u"Key Editor: ";
    if (UTranslator* translator = UTranslator::global())
        if (const char16* translated = translator->translate(prefix)) prefix = translated;
    title = String(prefix);
    title.append(parts);
    return true;
}

bool MKeyEditController::getWindowTag(String& tag)
{
    tag = u"keyeditor";
    return true;
}

UView* MKeyEditController::createWorkView(const Rect& rect, int32 insetLeft, int32 rightX)
{
    auto* controller = dynamic_cast<PTimeEditController*>(getController());
    if (!controller) return MMidiEditController::createWorkView(rect, insetLeft, rightX);
    double zoom = 1.0;
    if (FDefaultPool* pool = FDefaultPool::instance()) pool->getFloat(kDefaultsGroup, "Vertical Zoom", zoom);
    auto* scale = new UScale(zoom, 0.8, 5.0);
    auto* frame = new PTimeEditFrame(rect, this);
    const int32 height = rect.bottom - rect.top;
    const int32 left = std::max(insetLeft, kKeyColumnWidth);
    const int32 right = std::max(rightX, left + 1);
    auto* made = new PKeyEditViewer(URect(0, 0, right - left, PKeyEditViewer::kGridHeight), getContexts());
    made->setValueScale(scale);
    setViewer(made);
    keyColumn = new PMidiScaleView(URect(left - kKeyColumnWidth, 0, left, height), scale->getZoom(), made, false);
    scale->releaseRef();
    keyColumn->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachBottom);
    keyColumn->setMouseNoteValue(findValue("mouseNoteValue"));
    frame->addView(keyColumn);
    made->setPianoKeyColumn(keyColumn);
    gridScroll = controller->embedTimeView(this, frame, made, URect(left, 0, right, height), 0);
    if (gridScroll)
    {
        // The note grid keeps its full height; the column scrolls with it.
        made->setFrameRect(URect(0, 0, made->getFrameRect().getWidth(), PKeyEditViewer::kGridHeight), false);
        gridScroll->adjustScrollRanges();
        gridScroll->setAttachment(UView::kAttachAll);
        keyColumn->setScrollValues(nullptr, gridScroll->getScrollValue(true));
    }
    made->update(made->getValueScale(), 1);
    return frame;
}
