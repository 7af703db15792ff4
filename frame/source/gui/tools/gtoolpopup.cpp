/*
 * Builds a grid of tool buttons at the mouse and turns their value changes into requests to the
 * tool owner. Each button's value reports to update, which posts the tool's index as a message,
 * while a button's option change arrives there with the tool as sender and is passed on directly.
 * A mouse-up ends the box, after an optional last selection.
 */
#include "gui/tools/gtoolpopup.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/skin/uiwizard.h"
#include "gui/tools/gtool.h"
#include "gui/tools/gtoolbutton.h"
#include "gui/windows/udesktop.h"

#include <algorithm>

GToolPopup::GToolPopup(GToolSetOwner* toolOwner, bool selectOnRelease)
    : UPopupWindow(URect(0, 0, 1, 1), 0x10000200, nullptr), owner(toolOwner), releaseSelects(selectOnRelease)
{
    setPopupState(kCloseOnDeactivate, true);
    UIDescription* description = UIWizard::instance()->peekDescription();
    UBitmap* bitmap = description ? description->getBitmap(kButtonBitmap, true) : nullptr;
    if (!bitmap || !owner) return;

    CmLinkedList all;
    all.ownership = 0;
    owner->collectTools(all, true);
    // Four button states share the bitmap's height: 25 by 81 pixels give cells of 24 by 20.
    const int32 width = bitmap->getWidth() - 1;
    const int32 height = (bitmap->getHeight() - 1) / 4;
    int32 visible = 0;
    for (int32 i = 0; i < all.count(); ++i)
        if (!static_cast<GTool*>(all.at(i))->isHidden()) visible++;
    // Half the visible tools, rounded up, gives two rows: 11 tools make 6 columns. With 5 tools
    // the minimum of 4 applies and one button wraps.
    const int32 columns = std::max(4, (visible + 1) / 2);

    URect place(0, 0, width, height);
    int32 column = 0;
    for (int32 index = 0; index < all.count(); ++index)
    {
        auto* tool = static_cast<GTool*>(all.at(index));
        if (tool->isHidden()) continue;
        // The button takes over this reference and releases it in its destructor.
        tool->retain();
        auto* button = new GToolButton(place, bitmap, tool, 0, 0);
        // The value reports its switch to the box, tagged with the tool's
        // position in the full list.
        if (UValue* value = button->getValue()) value->setController(this, index, false);
        addView(button);
        if (++column == columns)
        {
            column = 0;
            place = URect(0, place.bottom, width, place.bottom + height);
        }
        else
            place.offset(width, 0);
    }
    sizeToFit(0, 0);

    int32 h = 0;
    int32 v = 0;
    UController::instance().getMousePosition(h, v);
    URect frameRect = getFrameRect();
    // Puts the mouse half a cell width in from the left and top edges, over the first button.
    frameRect.offset(h - width / 2 - frameRect.left, v - width / 2 - frameRect.top);
    const URect area = UDesktop::getWorkArea();
    // A box that fits the work area is pushed back inside: a right edge at 1040 in an area ending
    // at 1000 moves it 40 to the left. A larger box stays where it is.
    if (frameRect.getWidth() <= area.getWidth() && frameRect.getHeight() <= area.getHeight())
    {
        if (frameRect.right > area.right) frameRect.offset(area.right - frameRect.right, 0);
        if (frameRect.bottom > area.bottom) frameRect.offset(0, area.bottom - frameRect.bottom);
        if (frameRect.left < area.left) frameRect.offset(area.left - frameRect.left, 0);
        if (frameRect.top < area.top) frameRect.offset(0, area.top - frameRect.top);
    }
    setPosition(Veltraxon::Point(frameRect.left, frameRect.top));
    UController::instance().setCursor(static_cast<UCursor*>(nullptr), nullptr);
    // The desktop holds the box from now on and lets it go when it closes.
    UDesktop::addWindow(this, kPopupPlane);
    show();
}

bool GToolPopup::open(GToolSetOwner* toolOwner, bool selectOnRelease)
{
    auto* popup = new GToolPopup(toolOwner, selectOnRelease);
    // The constructor returns early without a bitmap or owner, so the box has no plane and is
    // released here.
    if (UDesktop::getPlane(popup) >= 0) return true;
    popup->release();
    return false;
}

void GToolPopup::update(CmObject* sender, int32 message)
{
    if (!owner || message != 1 || !sender) return;
    CmObject* target = owner->getToolSetObject();
    if (!target) return;
    if (sender->isA("UValue"))
    {
        // The tag is the index given to setController, which counts hidden tools too.
        auto* select = new FMessage("Select Tool");
        select->setInt("Index", static_cast<UValue*>(sender)->getTag());
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(target, select, false);
        else
            select->releaseRef();
    }
    else if (sender->isA("GTool"))
        target->update(sender, 1);
}

bool GToolPopup::onMouseUp(const Veltraxon::Point& where)
{
    if (releaseSelects)
    {
        // The forwarded click may close the box and drop the desktop's reference. This extra one
        // keeps the object alive for the count below, where 1 means that nobody else holds it.
        retain();
        UView::onMouseDown(where);
        const bool closed = getRefCount() == 1;
        releaseRef();
        if (closed) return true;
    }
    close();
    return true;
}

bool GToolPopup::onMouseMove(const Veltraxon::Point& where)
{
    for (int32 i = 0, n = countSubViews(); i < n; ++i)
        if (UView* child = getSubView(i)) child->setHighlight(child->getFrameRect().pointInside(where));
    return true;
}

bool GToolPopup::onMouseEnter(const Veltraxon::Point& where)
{
    onMouseMove(where);
    return true;
}

bool GToolPopup::onMouseLeave(const Veltraxon::Point&)
{
    for (int32 i = 0, n = countSubViews(); i < n; ++i)
        if (UView* child = getSubView(i)) child->setHighlight(false);
    return true;
}
