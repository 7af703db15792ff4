/*
 * Draws a text button and a check box with the default scheme, in coordinates local to the view,
 * leaving out the text when the title is empty.
 */
#include "gui/guistubs/ustandardcontrols.h"

#include "base/values/uvalue.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"

#include <algorithm>

bool UTextButton::draw(const Veltraxon::Rect&)
{
    UDrawPort port(this);
    const URect local(0, 0, getWidth(), getHeight());
    UScheme::getDefault()->drawButtonFace(&port, local);
    if (!title.isEmpty()) port.drawString(title.text16(), local, 0, 0);
    return true;
}

bool UCheckBox::draw(const Veltraxon::Rect&)
{
    UDrawPort port(this);
    UScheme* scheme = UScheme::getDefault();
    // At most 14 and centred vertically: a height of 20 gives a top of 3, and a height of 10 a box
    // of 10 at the top.
    const int32 size = std::min(getHeight(), 14);
    const int32 top = (getHeight() - size) / 2;
    const URect box(0, top, size, top + size);
    // Without a value the box is drawn unchecked.
    const bool checked = getValue() && getValue()->getValue() != 0;
    scheme->drawCheckBox(&port, box, checked, scheme->getColor(0), size);
    if (!title.isEmpty())
    {
        const URect text(size + 4, 0, getWidth(), getHeight());
        port.drawString(title.text16(), text, UDrawDevice::kAlignLeft, 0);
    }
    return true;
}
