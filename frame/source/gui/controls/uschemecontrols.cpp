// The controls a scheme makes by kind (UScheme::createControl): the schemes
// sit below the controls, so the controls install the maker when the library
// loads.

#include "gui/controls/ucheckbox.h"
#include "gui/controls/uslider.h"
#include "gui/controls/utextbutton.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscrollbar.h"

namespace
{

UView* schemeControlsMake(int32 kind, const URect& rect, const char16* title, int32 style, UValue* value)
{
    switch (kind)
    {
    case UScheme::kTextButton:
        return new UTextButton(rect, style, value, title);
    case UScheme::kHelpButton:
        // The text a help button is asked for with is its help topic (the
        // dialogs pass "edit/history"); its title is the translated "Help".
        return new UHelpButton(rect, 0, value, nullptr, title);
    case UScheme::kCheckBox:
        return new UCheckBox(rect, value, title);
    case UScheme::kRadioButton:
        return new URadioButton(rect, value, title);
    case UScheme::kScrollBar:
        // The style word is the orientation: 0 horizontal, 1 vertical.
        return new UScrollBar(rect, style == 1 ? UScrollBar::kVertical : UScrollBar::kHorizontal, value);
    case UScheme::kSlider:
    {
        auto* slider = new USlider(rect, style, value);
        if (title) slider->setTitle(title);
        return slider;
    }
    default:
        return nullptr;
    }
}

const bool schemeControlsInstalled = (UScheme::setControlMaker(&schemeControlsMake), true);

} // namespace
