/*
 * Draws a bar's top menus as titles inside a window and pops up the menu whose title is pressed.
 * Both draw and onMouseDown ask layout for the title rectangles and nothing is cached, so what is
 * painted and what a press hits come from the same computation. The living views stand in one
 * shared list, through which redrawViewsOf finds the views of a bar and isLive tests a pointer.
 */
#include "gui/menus/umenubarview.h"

#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/udrawrecord.h"
#include "gui/menus/umenubar.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "base/strings/utf8text.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr int32 kTitlePadding = 8;

std::vector<UMenuBarView*>& views()
{
    static std::vector<UMenuBarView*> all;
    return all;
}

} // namespace

UMenuBarView::UMenuBarView(const Veltraxon::Rect& frame, UMenuBar* menuBar) : UView(frame), bar(menuBar)
{
    if (bar) bar->retain();
    views().push_back(this);
}

UMenuBarView::~UMenuBarView()
{
    // Off the list first, so that nothing the release sets off can find a view that is going away.
    std::erase(views(), this);
    if (bar) bar->releaseRef();
}

int32 UMenuBarView::preferredHeight()
{
    UFont font(UScheme::getDefault()->getFont(UScheme::kLabelFont));
    Veltraxon::Rect r;
    font.getStringRect(u"Xg", r);
    return r.getHeight() + 6;
}

Veltraxon::String UMenuBarView::titleOf(const UMenu* menu)
{
    Veltraxon::String title(menu ? menu->getTitle() : Veltraxon::String());
    title.toWideString();
    return title;
}

std::vector<UMenuBarView::Title> UMenuBarView::layout() const
{
    std::vector<Title> titles;
    if (!bar) return titles;
    UFont font(UScheme::getDefault()->getFont(UScheme::kLabelFont));
    int32 x = 0;
    const int32 height = getFrameRect().getHeight();
    for (int32 i = 0; i < bar->countMenus(); ++i)
    {
        UMenu* menu = bar->getMenuAt(i);
        // Hidden menus take no room. Text widths of 30 and 40 give titles from 0 to 46 and from 46
        // to 102, since each is padded by 8 on both sides.
        if (menu->isHidden()) continue;
        const Veltraxon::String title = titleOf(menu);
        const int32 width = font.getStringWidth(title.text16()) + 2 * kTitlePadding;
        titles.push_back({menu, URect(x, 0, x + width, height)});
        x += width;
    }
    return titles;
}

bool UMenuBarView::draw(const Veltraxon::Rect&)
{
    UScheme* scheme = UScheme::getDefault();
    UDrawPort port(this);
    const URect all(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight());
    port.setBrush(scheme->getBrush(UScheme::kMenuBack));
    port.fillRect(all);
    UFont font(scheme->getFont(UScheme::kLabelFont));
    for (const Title& title : layout())
    {
        UFont shown(font);
        // Grey covers two cases that a press treats differently: a menu under the modal flag stays
        // shut, one that is merely disabled is still popped up.
        if (!title.menu->isEnabled() || title.menu->hasFlag(UMenuItem::kModalDisabled))
            shown.setColor(UColor(UColor::kGray50));
        port.setFont(shown);
        port.drawString(titleOf(title.menu).text16(), title.rect, 0, 0);
        if (UDrawRecord::isOn()) noteTitle(title);
    }
    return true;
}

void UMenuBarView::noteTitle(const Title& title)
{
    UWindow* window = getWindow();
    Veltraxon::Point origin;
    if (!window || !getWindowOrigin(origin)) return;
    URect at = title.rect;
    at.offset(origin.x, origin.y);
    UDrawRecord::note("menu\t" + utf8Of(window->getTitle()) + "\t" + std::to_string(at.left) + " " +
                      std::to_string(at.top) + " " + std::to_string(at.right) + " " + std::to_string(at.bottom) +
                      "\t" + utf8Of(titleOf(title.menu)));
}

bool UMenuBarView::onMouseDown(const Veltraxon::Point& where)
{
    for (const Title& title : layout())
    {
        // Only x counts. The right edge is exclusive, so a press on the edge shared by two titles
        // goes to the later one.
        if (where.x < title.rect.left || where.x >= title.rect.right) continue;
        UMenu* menu = title.menu;
        if (menu->hasFlag(UMenuItem::kModalDisabled)) return true;
        if (!UController::instance().isMenuTracking()) menu->updateEnabled();
        Veltraxon::Point corner(title.rect.left, title.rect.bottom);
        localToGlobal(corner);
        // Held until popup returns, in case the bar drops the menu meanwhile.
        menu->retain();
        menu->popup(UPoint(corner), -1, nullptr, UMenu::kNoInitialTag, nullptr);
        menu->releaseRef();
        return true;
    }
    return false;
}

void UMenuBarView::redrawViewsOf(UMenuBar* bar)
{
    for (UMenuBarView* view : views())
        if (view->bar == bar) view->invalidate();
}

bool UMenuBarView::isLive(const UMenuBarView* view)
{
    // Compares addresses without reading through the pointer, so a pointer to a deleted view may
    // be passed in.
    return std::find(views().begin(), views().end(), view) != views().end();
}
