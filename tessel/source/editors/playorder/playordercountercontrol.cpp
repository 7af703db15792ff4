/*
 * Shows an integer value as a row of small boxes and sets it from a click. The control's width and
 * the value's range decide how many boxes draw hands to paintBoxes, and onMouseDown turns the
 * mouse position into a number through repeatAt. The counting and painting helpers are static and
 * take all they need as arguments, so they work without a control. The creator is registered at
 * start-up and builds a control only for a node whose value the controller knows.
 */
#include "editors/playorder/playordercountercontrol.h"

#include "base/controller/icontroller.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upolygon.h"
#include "gui/schemes/uscheme.h"

namespace
{

UColor counterSchemeColor(const char* name, const UColor& fallback)
{
    UColor color = fallback;
    if (UScheme* scheme = UScheme::getDefault()) scheme->findColor(name, color);
    return color;
}

// Constructing this static object hands registerCreator to the start-up code; nothing else in here
// calls it.
FInitializer counterControlInitializer(&CCounterControl::registerCreator, "CCounterControl");

} // namespace

// The scheme is asked just once, at construction; the three colours then stay the same for the
// life of the control.
CCounterControl::CCounterControl(const URect& frame, UValue* value)
    : UControl(frame, nullptr, value),
      background(counterSchemeColor("datafieldback", UColor(UColor::kWhite))),
      normalColor(counterSchemeColor("countersegnormalcolor", UColor(UColor::kGray50))),
      selectedColor(counterSchemeColor("countersegselectcolor", UColor(UColor::kBlack)))
{
}

int32 CCounterControl::fittingBoxes(int32 span, int32 count, bool& overflow)
{
    int32 boxes = 0;
    // The last box needs no gap behind it, so its width is tested and not a full step. With a span
    // of 30 and a count of 10, the fourth box ends at 3 * 7 + 5 = 26 and fits, the fifth would end
    // at 33, and the result is 4 with overflow.
    while (boxes < count && boxes * kBoxStep + kBoxWidth <= span)
        ++boxes;
    // The arrow takes the place of the last box, so a span too narrow for even one box reports no
    // overflow.
    overflow = boxes < count && boxes > 0;
    return boxes;
}

int32 CCounterControl::visibleBoxes(int32 width, int32 count, bool& overflow)
{
    // A pixel of the background on either side.
    return fittingBoxes(width - 2, count, overflow);
}

void CCounterControl::paintBoxes(UDrawPort& port, int32 left, int32 top, int32 bottom, int32 boxes,
                                 bool overflow, int32 lit, const UColor& arrowBack, const UColor& normal,
                                 const UColor& selected)
{
    for (int32 i = 0; i < boxes; ++i)
    {
        const URect box{left + i * kBoxStep, top, left + i * kBoxStep + kBoxWidth, bottom};
        if (overflow && i == boxes - 1)
        {
            port.setBrush(UBrush(arrowBack));
            port.fillRect(box);
            const int32 half = box.getHeight() / 2;
            UPolygon arrow(5);
            arrow.moveTo(box.left, box.top);
            arrow.lineTo(box.left + 1, box.top);
            arrow.lineTo(box.left + 1 + half, box.top + half);
            arrow.lineTo(box.left, box.bottom);
            arrow.lineTo(box.left, box.top);
            // With four boxes the arrow has index 3, so it is lit for 3 and for any higher number.
            const UColor& color = lit >= i ? selected : normal;
            port.setBrush(UBrush(color));
            port.setPen(UPen(color));
            port.fillPolygon(arrow);
            return;
        }
        port.setBrush(UBrush(i == lit ? selected : normal));
        port.fillRect(box);
    }
}

int32 CCounterControl::repeatAt(int32 x, int32 width, int32 maximum)
{
    // The 1 is the left margin. At x = 15 this gives 14 / 7 = 2, the box that starts there; the
    // two gap pixels behind a box count as that box.
    const int32 index = (x - 1) / kBoxStep;
    const int32 visible = (width - 3) / kBoxStep;
    // The arrow stands for the last repeat.
    if (maximum > visible && index > visible - 1) return maximum;
    return index;
}

bool CCounterControl::draw(const Veltraxon::Rect& /*update*/)
{
    UDrawPort port(this);
    const int32 width = getWidth(), height = getHeight();
    port.setBrush(UBrush(background));
    port.fillRect(URect{0, 0, width, height});
    UValue* value = getValue();
    if (!value || !value->isEnabled()) return true;
    // Both ends of the range count: 0 to 3 makes four boxes.
    const int32 count = value->getMax() - value->getMin() + 1;
    const int32 current = value->getValue();
    bool overflow = false;
    const int32 boxes = visibleBoxes(width, count, overflow);
    paintBoxes(port, 1, 1, height - 1, boxes, overflow, current, background, normalColor, selectedColor);
    return true;
}

bool CCounterControl::onMouseDown(const Veltraxon::Point& where)
{
    UValue* value = getValue();
    if (!value || !value->isEnabled()) return true;
    value->setValueAndUpdate(repeatAt(where.x, getWidth(), value->getMax()));
    return true;
}

UView* CCounterControl::create(FViewNode* node, IController* controller)
{
    if (!node || !controller) return nullptr;
    const char8* path = node->getAttribute("value");
    // A node without a "value" attribute is bound by its own name instead.
    if (!path) path = node->getName().c_str();
    UValue* value = path && *path ? controller->getValue(path) : nullptr;
    if (!value) return nullptr;
    return new CCounterControl(node->getRect(), value);
}

void CCounterControl::registerCreator()
{
    UControlClass::registerCreator("playordercountercontrol", &CCounterControl::create);
}
