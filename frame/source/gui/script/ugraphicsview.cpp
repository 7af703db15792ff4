#include "gui/script/ugraphicsview.h"

#include "base/object/finitializer.h"
#include "gui/script/uiscript.h"
#include "gui/skin/uiconstructiontable.h"

UGraphicsView::UGraphicsView(const Veltraxon::Rect& frame, const char16* title, UIScript* drawing)
    : UView(frame, title), script(drawing)
{
    if (script) script->retain();
}

UGraphicsView::~UGraphicsView()
{
    if (script) script->releaseRef();
}

bool UGraphicsView::draw(const Veltraxon::Rect& update)
{
    if (script)
    {
        // The script may end in this view's destruction; hold it meanwhile.
        retain();
        script->run(this);
        const bool gone = getRefCount() == 1;
        releaseRef();
        if (gone) return true;
    }
    return UView::draw(update);
}

namespace
{

// The skin's "graphics" element makes the view through the class makers,
// with the script the element names.
UView* makeGraphicsView(const UIClassArguments& arguments)
{
    auto* script = static_cast<UIScript*>(const_cast<void*>(arguments.object("script")));
    return new UGraphicsView(arguments.rect, arguments.title.text16(), script);
}

const FInitializer
    graphicsViewMaker([] { UIConstructionTable::setClassMaker("UGraphicsView", &makeGraphicsView); },
                      "UGraphicsView");

} // namespace
