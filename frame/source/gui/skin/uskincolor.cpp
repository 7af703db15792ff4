#include "gui/skin/uskincolor.h"

#include "gui/schemes/uscheme.h"

USkinColor::USkinColor(const char* colorName, int standardIndex)
    : UColor(standardIndex), name(colorName ? colorName : ""), defaultColor(UColor(standardIndex).getRGB())
{
    resolve();
}

USkinColor::USkinColor(const char* colorName, const UColor& fallback)
    : UColor(fallback), name(colorName ? colorName : ""), defaultColor(fallback.getRGB())
{
    resolve();
}

void USkinColor::resolve()
{
    UColor found;
    if (!name.isEmpty() && UScheme::getDefault()->findColor(name.text8(), found))
        UColor::operator=(found);
    else
        setRGB(defaultColor);
}
