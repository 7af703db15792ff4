/*
 * Shows a tool as a switch whose icon follows the tool's current option: the button registers as a
 * dependent and refreshes the icon on the tool's notice.
 */
#include "gui/application/gtoolbutton.h"

#include "base/values/uvalue.h"
#include "gui/application/gtool.h"
#include "gui/graphics/ubitmap.h"

// Takes over the caller's reference to the tool, which the destructor releases; the copy
// constructor retains one of its own.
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
    // The destructor repeats this test, so a tool must not gain its first option while a button
    // holds it.
    if (tool->countOptions() > 0)
    {
        tool->addDependent(this);
        showOptionIcon();
    }
    if (UValue* value = getValue()) value->setImmediateNotify(false);
}

GToolButton::GToolButton(const GToolButton& other) : UIconSwitch(other), tool(other.tool)
{
    if (!tool) return;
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
    // An option without an icon falls back to the tool's own.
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
