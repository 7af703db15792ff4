/*
 * Keeps one counted value and one view connected for painting: construction registers with the
 * value and holds it, a change arrives in update and ends in an invalidated rectangle, and draw
 * later fills that area. Both paths ask getCursorRect, which reads the scale and the transport
 * anew and stores nothing.
 */
#include "editors/timeview/pdropincursor.h"

#include "base/values/uvalue.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/ptimeview.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/urect.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <limits>

namespace
{

UValue* dropInCursorFindValue()
{
    TransportDevice* device = TransportDevice::getInstance();
    return device ? device->findValueByPath("prerolling") : nullptr;
}

} // namespace

PDropInCursor::PDropInCursor(PTimeView* view) : view(view), preRollValue(dropInCursorFindValue())
{
    if (!preRollValue) return;
    preRollValue->addDependent(this);
    preRollValue->retain();
}

PDropInCursor::PDropInCursor(const PDropInCursor& other)
    : CmObject(other), view(other.view), preRollValue(other.preRollValue)
{
    // A copy registers and retains for itself, because its destructor will undo one registration
    // and one reference of its own.
    if (!preRollValue) return;
    preRollValue->addDependent(this);
    preRollValue->retain();
}

PDropInCursor::~PDropInCursor()
{
    if (!preRollValue) return;
    // Unregistering comes before the release, since giving up the reference may end the value's
    // life.
    preRollValue->removeDependent(this);
    preRollValue->releaseRef();
}

void PDropInCursor::update(CmObject* sender, int32)
{
    if (sender && sender == preRollValue) invalidate();
}

void PDropInCursor::invalidate()
{
    if (!view) return;
    URect rect;
    getCursorRect(rect);
    view->invalidRect(rect);
}

bool PDropInCursor::getCursorRect(URect& rect) const
{
    if (!view) return false;
    PTimeScale* scale = view->getTimeScale();
    TGTransport* transport = TGTransport::getGlobal();
    if (!scale || !transport) return false;
    int32 x = 0;
    scale->timeToPixel(transport->getPunchInTime(), x);
    // A column clamped to the far right keeps the rectangle empty rather
    // than wrapping around.
    constexpr int32 kDropInCursorMax = std::numeric_limits<int32>::max();
    // With x = 100 the right edge is 102, so columns 100 and 101 are filled. Comparing against the
    // maximum minus 2 keeps x + 2 from overflowing.
    const int32 right = x > kDropInCursorMax - 2 ? kDropInCursorMax : x + 2;
    rect = URect(x, 0, right, view->getHeight());
    return true;
}

void PDropInCursor::draw(UDrawPort& port, const Veltraxon::Rect& updateRect)
{
    if (!view || !preRollValue || preRollValue->getValue() == 0) return;
    URect bar;
    if (!getCursorRect(bar)) return;
    if (!bar.bound(updateRect)) return;
    port.setFillColor(UColor::kRed);
    port.fillRect(bar);
}
