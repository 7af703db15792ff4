#include "gui/guistubs/ustandardcontrols.h"

#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"

bool UTextButton::draw(const Veltraxon::Rect&)
{
    UDrawPort port(this);
    const URect local(0, 0, getWidth(), getHeight());
    UScheme::getDefault()->drawButtonFace(&port, local);
    if (!title.isEmpty()) port.drawString(title.text16(), local, 0, 0);
    return true;
}
