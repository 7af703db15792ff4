/*
 * Lets a click on the panner's picture switch its bypass, close its plug-in editor or open it, and
 * adds a joy pad for the surround position. The pad is a child view, so clicks the base view
 * doesn't use up travel on to it through UView. The position values may go before the view does,
 * and update then clears the pointers to them.
 */
#include "audio/channels/panner/qebsurroundpanview.h"

#include "audio/channels/panner/qebctrlpanner.h"
#include "base/strings/utranslator.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/views/uimage.h"

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

UTranslatedString gSurroundNoEditor(u"No Editor Available!");

// The panner type of the downmix converter: no editor to open.
constexpr int32 kSurroundDownmixType = 10;

} // namespace

QebExtPannerView::QebExtPannerView(const Rect& frame, QebCtrlPanner* device, UBitmap* background)
    : UView(frame), panner(device)
{
    if (panner) setTitle(panner->getTitleString().text16());
    if (background) addView(new UImage(URect(0, 0, getWidth(), getHeight()), background));
}

bool QebExtPannerView::onMouseDown(const Point& where)
{
    // Without a panner the view is a plain picture and passes the click on.
    if (!panner) return UView::onMouseDown(where);
    const int32 modifiers = UController::instance().getModifiers();
    // Shift with option must be tested before option alone, which would match it too and close the
    // editor.
    if (modifiers == (UController::kShift | UController::kOption))
    {
        if (UValue* bypass = panner->findValueByPath("bypass"))
            bypass->editValue(bypass->getValue() == 0 ? 1 : 0);
        return UView::onMouseDown(where);
    }
    if (modifiers & UController::kOption)
    {
        panner->closeEditor();
        return true;
    }
    if (UPlatformController::isDoubleClick())
    {
        if (panner->getPannerType() == kSurroundDownmixType)
            UAlert::showMessage(gSurroundNoEditor.getText());
        else
            panner->openEditor(u"", 8, 4, true);
        return true;
    }
    return UView::onMouseDown(where);
}

QebSurroundPanView::QebSurroundPanView(const Rect& frame, UBitmap* background, UBitmap* handle,
                                       const UPoint& inset, QebCtrlPanner* device, UValue* x, UValue* y,
                                       UValue* z)
    : QebExtPannerView(frame, device, nullptr), xValue(x), yValue(y), zValue(z)
{
    if (zValue) zValue->addDependent(this);
    // The inset comes off on both sides: a view of 100 by 80 with inset 10, 5 gives 10, 5, 90, 75.
    const Rect area(inset.x, inset.y, getWidth() - inset.x, getHeight() - inset.y);
    pad = new QebPannerJoyPad(area, xValue, yValue, handle, background, inset);
    // A command-click brings the position back to the front centre.
    pad->setHomePosition(0.5f, 0.0f);
    addView(pad);
}

QebSurroundPanView::~QebSurroundPanView()
{
    // Null here when the value went first, since update cleared it.
    if (zValue) zValue->removeDependent(this);
}

void QebSurroundPanView::update(CmObject* sender, int32 code)
{
    if (code != UValue::kDestroyed || !sender) return;
    if (sender == xValue) xValue = nullptr;
    if (sender == yValue) yValue = nullptr;
    if (sender == zValue)
    {
        zValue->removeDependent(this);
        zValue = nullptr;
    }
}
