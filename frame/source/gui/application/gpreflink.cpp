/*
 * Converts copies of the entry's name and address to wide text, so the stored strings keep their
 * form; the pointers handed to the link view last only until createView returns.
 */
#include "gui/application/gpreflink.h"

#include "gui/controls/ulinkview.h"
#include <string>

namespace
{

std::u16string gpreflinkWide(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

} // namespace

UView* GPrefLink::createView(const URect& frame)
{
    const std::u16string title = gpreflinkWide(getName());
    const std::u16string link = gpreflinkWide(address);
    if (title.empty() || link.empty()) return nullptr;
    return ULinkView::createLink(frame, title.c_str(), link.c_str());
}
