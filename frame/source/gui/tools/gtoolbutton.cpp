/*
 * Shows one tool as a switch and lets a click on an already active button change the tool's
 * option. The button lives on a counted reference to its tool, and a tool with options also
 * notifies it as a dependent. That notification ends in showOptionIcon, so the picture follows the
 * option whoever changed it.
 */
#include "gui/tools/gtoolbutton.h"

#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/tools/gtool.h"

GToolButton::GToolButton(const Veltraxon::Rect& frame, UBitmap* bitmap, GTool* buttonTool, int32 style, int32)
    : UIconSwitch(frame, bitmap, buttonTool ? buttonTool->getIcon() : nullptr, style | 0x102),
      tool(buttonTool)
{
    if (!tool) return;
    if (const char16* title = tool->getTitle(); title && *title)
    {
        setToolTip(title);
        setTitle(title);
    }
    if (tool->countOptions() > 0)
    {
        // The destructor repeats this test, so the tool must not gain its first option or lose its
        // last one while the button lives.
        tool->addDependent(this);
        showOptionIcon();
    }
    if (UValue* value = getValue()) value->setImmediateNotify(false);
}

GToolButton::GToolButton(const GToolButton& other) : UIconSwitch(other), tool(other.tool)
{
    if (!tool) return;
    // The destructor releases one reference per button, so a copy needs its own.
    tool->retain();
    if (tool->countOptions() > 0) tool->addDependent(this);
}

GToolButton::~GToolButton()
{
    if (!tool) return;
    if (tool->countOptions() > 0) tool->removeDependent(this);
    tool->releaseRef();
}

void GToolButton::showOptionIcon()
{
    GToolOption* option = tool->getOptionAt(tool->getOptionIndex());
    UBitmap* icon = option && option->getIcon() ? option->getIcon() : tool->getIcon();
    if (icon != getIcon()) setIcon(icon);
}

void GToolButton::update(CmObject* sender, int32 message)
{
    if (tool && sender == tool)
    {
        showOptionIcon();
        return;
    }
    UIconSwitch::update(sender, message);
}

bool GToolButton::onMouseDown(const Veltraxon::Point& where)
{
    UValue* value = getValue();
    // Only a switch that is already on opens the menu; the first click just turns it on.
    if (!tool || tool->countOptions() == 0 || !value || value->getValue() != value->getMax())
        return UIconSwitch::onMouseDown(where);
    // Below the button, in global coordinates.
    Veltraxon::Point corner(0, getHeight());
    localToGlobal(corner);
    auto* menu = new UMenu;
    for (int32 i = 0; i < tool->countOptions(); ++i)
        menu->addCommandItem(tool->getOptionAt(i)->getTitle().text16(), i, nullptr);
    const int32 checked = tool->getOptionIndex();
    const int32 chosen = menu->popup(UPoint(corner.x, corner.y), checked);
    menu->release();
    // With option 1 checked, choosing 2 goes on, while 1 or a negative result changes nothing.
    if (chosen < 0 || chosen == checked || !tool->getOptionAt(chosen)) return true;
    tool->setOption(tool->getOptionAt(chosen)->getTag());
    // Without a controller of its own, the button tells that of the parent control's value.
    CmObject* told = value->getController();
    if (!told)
        if (UView* parentView = getParent(); parentView && parentView->isA("UControl"))
            if (UValue* parentValue = static_cast<UControl*>(parentView)->getValue())
                told = parentValue->getController();
    if (told) told->update(tool, 1);
    return true;
}
