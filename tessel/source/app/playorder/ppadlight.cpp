/*
 * Builds the pad light for a skin node and draws it from three values. The activity is the
 * control's own value and is left to UControl, while the light itself holds and watches the colour
 * and the blinker. A change of either invalidates the view, and the next draw() asks isLit() which
 * fill to use.
 */
#include "app/playorder/ppadlight.h"

#include "base/controller/icontroller.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/values/ucolorvalue.h"

namespace PlayOrder
{

namespace
{

FInitializer padLightInitializer(&PadLight::registerCreator, "PlayOrder::PadLight");

} // namespace

// Colour and blinker may be null: draw() then keeps its default colour, and a queued pad stays
// dim.
PadLight::PadLight(const Veltraxon::Rect& frame, UValue* activity, UValue* colorValue, UValue* blinkerValue)
    : UControl(frame, nullptr, activity), color(colorValue), blinker(blinkerValue)
{
    for (UValue* value : {color, blinker})
        if (value)
        {
            value->retain();
            value->addDependent(this);
        }
}

PadLight::~PadLight()
{
    // Goes through the members' addresses so that they can be nulled. The dependency is removed
    // first, while the reference still keeps the value alive.
    for (UValue** value : {&color, &blinker})
        if (*value)
        {
            (*value)->removeDependent(this);
            (*value)->releaseRef();
            *value = nullptr;
        }
}

bool PadLight::isLit() const
{
    const int32 activity = getValue() ? getValue()->getValue() : 0;
    // Activity 1 is lit whatever the blinker says; 2 is lit while the blinker is nonzero.
    return activity == 1 || (activity == 2 && blinker && blinker->getValue());
}

bool PadLight::draw(const Veltraxon::Rect& /*area*/)
{
    UDrawPort port(this);
    UColor shown(32);
    if (color && color->isA("UColorValue")) static_cast<UColorValue*>(color)->getColor(shown);
    const URect box(0, 0, getWidth(), getHeight());
    // Dim: the colour washed two thirds of the way to a pale grey, so that
    // dark range colours light up as well as bright ones.
    const UColor fill = isLit() ? shown : UColor(shown, UColor(0xD0D0D0u), 0.65f);
    port.setBrush(UBrush(fill));
    port.fillRect(box);
    port.setPen(UPen(UColor(0x202020u)));
    port.drawRect(box);
    return true;
}

void PadLight::update(CmObject* subject, int32 message)
{
    if (subject && (subject == color || subject == blinker))
    {
        if (message == UValue::kChanged) invalidate();
        return;
    }
    UControl::update(subject, message);
}

UView* PadLight::create(FViewNode* node, IController* controller)
{
    if (!node || !controller) return nullptr;
    UValue* activity = controller->getValue("padActivity");
    // The activity is required; without it the node gets no light.
    if (!activity) return nullptr;
    return new PadLight(node->getRect(), activity, controller->getValue("padColor"),
                        controller->getValue("padBlinker"));
}

void PadLight::registerCreator()
{
    UControlClass::registerCreator("playorderpadlight", &PadLight::create);
}

} // namespace PlayOrder
