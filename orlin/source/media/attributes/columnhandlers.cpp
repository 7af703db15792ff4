#include "media/attributes/columnhandlers.h"

#include "gui/graphics/udrawport.h"

namespace WzMedia
{

namespace
{
bool columnHandlerText(const Variant& value, Veltraxon::String& text)
{
    Veltraxon::String made;
    const uint16 kind = value.getKind();
    const bool isText = (kind == Variant::kString8 && value.string8) || (kind == Variant::kString16 && value.string16);
    if (!isText || !made.fromVariant(value) || made.isEmpty()) return false;
    made.toWideString();
    text.take(made);
    return true;
}
} // namespace

bool TextColumnHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    return columnHandlerText(value, text);
}

bool CharacterColumnHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    if (!columnHandlerText(value, text)) return false;
    text.replaceChars(u"|", u'+');
    return true;
}

bool SubColumnHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    return columnHandlerText(value, text);
}

void SubColumnHandler::drawCell(IAttributes* attributes, UDrawPort& port, URect& cell)
{
    Veltraxon::String text;
    if (getText(attributes, text)) port.drawString(text.text16(), cell, 1, 2);
}

} // namespace WzMedia
