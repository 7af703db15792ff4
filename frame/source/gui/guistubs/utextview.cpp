#include "gui/guistubs/utextview.h"

#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/udrawport.h"
#include "gui/text/uformatstring.h"

UTextView::UTextView(const Veltraxon::Rect& frame, const char16* initial, int32 style, UValue*,
                     const UFont& font)
    : UView(frame), text(initial ? initial : u""), style(style), font(font)
{
}

void UTextView::setText(const char16* newText)
{
    text.assign(newText ? newText : u"");
    invalidate();
}

bool UTextView::draw(const Veltraxon::Rect&)
{
    if (text.isEmpty()) return true;
    UDrawPort port(this);
    const URect local(0, 0, getWidth(), getHeight());
    // Left aligned from the top: any bit above the alignment keeps the lines
    // from being centred vertically.
    constexpr int32 kLeftFromTop = UDrawDevice::kAlignLeft | 0x04;
    UFormatString::drawText(port, text.text16(), local, font, kLeftFromTop);
    return true;
}
