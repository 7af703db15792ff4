#include "gui/controls/uoptiontoggle.h"

#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/controls/utracking.h"
#include "gui/skin/uiconstructiontable.h"

CM_IMPLEMENT_CLASS(UOptionToggle, UTextDisplay, 0);

namespace
{

// The given value, or a plain two-state one the caller releases after binding.
UValue* valueOrPlain(UValue* given)
{
    return given ? given : new UValue;
}

} // namespace

UOptionToggle::UOptionToggle(const Veltraxon::Rect& frame, int32 style, UValue* given, const char16* title,
                             int32 fieldWidth)
    : UTextDisplay(frame, style, valueOrPlain(given), title, fieldWidth)
{
    // The display took its own reference to a value made here.
    if (!given) getValue()->releaseRef();
    sizeToFit(0, 0);
    URect size;
    updateSizeRect(size);
}

bool UOptionToggle::onMouseDown(const Veltraxon::Point&)
{
    UValue* v = getValue();
    if (!v->isEnabled()) return true;
    // Idle processing may close the window and release the control or value.
    ControlTracking::Hold holdSelf(this);
    ControlTracking::Hold holdValue(v);
    const bool bracketing = v->hasEditBracketing();
    if (bracketing) v->beginEdit();
    if (v->getValue() == v->getMax())
        v->editValue(v->getMin());
    else if (v->getKind() == static_cast<int32>(UValue::kPlain))
        v->editValue(v->getMax());
    else
        v->increment();
    if (bracketing)
    {
        redrawRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
        while (ControlTracking::mouseStillDown())
            ControlTracking::idleStep();
        v->endEdit();
    }
    return true;
}

namespace
{

// The skin's option-toggle element makes the toggle through the class makers.
UView* makeOptionToggle(const UIClassArguments& arguments)
{
    const int64* width = arguments.number("displaywidth");
    return new UOptionToggle(arguments.rect, arguments.style, arguments.value, arguments.title.text16(),
                             width ? static_cast<int32>(*width) : 0);
}

const FInitializer
    optionToggleMaker([] { UIConstructionTable::setClassMaker("UOptionToggle", &makeOptionToggle); },
                      "UOptionToggle");

} // namespace
