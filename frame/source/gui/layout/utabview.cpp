#include "gui/layout/utabview.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/layout/umultipane.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

constexpr int32 kFlagStored = 0x1;
constexpr int32 kFlagValueSelects = 0x8;

} // namespace

UTabView::UTabView(const Rect& frameRect, int32 styleBits) : UView(frameRect), style(styleBits)
{
    if (style & 0x10) flags |= kFlagStored;
    if (style & kValueSelects) flags |= kFlagValueSelects;
    URect content;
    updateSizeRect(content);
}

UTabView::UTabView(const UTabView& other)
    : UView(other), tabs(other.tabs), style(other.style), flags(other.flags), tabWidth(other.tabWidth),
      fixedTabWidth(other.fixedTabWidth), tabBar(other.tabBar), activeIndex(other.activeIndex),
      value(other.value), windowActive(other.windowActive)
{
    for (UView* tab : tabs)
        tab->retain();
    if (value)
    {
        value->retain();
        value->addDependent(this);
    }
}

UTabView::~UTabView()
{
    // A tab that is also a child goes with the children.
    for (UView* child : subViews())
    {
        auto found = std::find(tabs.begin(), tabs.end(), child);
        if (found != tabs.end()) tabs.erase(found);
    }
    for (UView* tab : tabs)
        tab->releaseRef();
    tabs.clear();
    if (value)
    {
        value->removeDependent(this);
        value->releaseRef();
    }
}

bool UTabView::addView(UView* view)
{
    if (!view) return false;
    tabs.push_back(view);
    if (!(flags & kFlagValueSelects) && countSubViews() == 0) setActivePane(0);
    layoutTabs();
    if (value && value->getMax() < countTabs() - 1) value->setMax(countTabs() - 1);
    return true;
}

bool UTabView::removeView(UView* view)
{
    auto found = std::find(tabs.begin(), tabs.end(), view);
    if (found == tabs.end()) return false;
    tabs.erase(found);
    return true;
}

void UTabView::setActivePane(int32 index)
{
    activeIndex = index;
    if (value) value->editValue(index);
}

void UTabView::setValue(UValue* given)
{
    if (value)
    {
        value->removeDependent(this);
        value->releaseRef();
    }
    value = given;
    if (!value) return;
    if (value->getMax() < countTabs() - 1) value->setMax(countTabs() - 1);
    if (flags & kFlagValueSelects)
        activeIndex = value->getValue();
    else if (activeIndex >= 0)
        value->setValue(activeIndex);
    value->retain();
    value->addDependent(this);
}

void UTabView::update(CmObject* sender, int32)
{
    if (!value || sender != value || value->getValue() == activeIndex) return;
    setActivePane(value->getValue());
    invalidate();
}

bool UTabView::windowActivated(bool active)
{
    if (active != windowActive)
    {
        windowActive = active;
        invalidate();
    }
    return UView::windowActivated(active);
}

void UTabView::layoutTabs()
{
    if (!isAttached()) return;
    const int32 count = countTabs();
    if (fixedTabWidth > 0)
        tabWidth = fixedTabWidth;
    else
    {
        int32 widest = 0;
        for (UView* tab : tabs)
            widest = std::max(widest, UTabTitles::measure(tab->getTitle().text16(), true));
        tabWidth = widest ? widest + 18 : 0;
        if (count > 0 && int64(tabWidth) * count > getWidth()) tabWidth = getWidth() / count;
    }
    tabBar = URect(0, 0, getWidth(), UScheme::getDefault()->getMetric(UScheme::kTabHeight));
}

bool UTabView::attached(UView* parentView)
{
    if ((flags & kFlagValueSelects) && value) setActivePane(value->getValue());
    layoutTabs();
    if (UWindow* window = getWindow()) windowActive = window->isActive();
    if (UView* first = getFirstSubView())
    {
        FMessage message("SetActivePane");
        message.setInt("Index", int64(activeIndex));
        message.setInt("onAttach", 1);
        first->notify(message);
    }
    return UView::attached(parentView);
}

bool UTabView::onMouseDown(const Point& where)
{
    if (value && !value->isEnabled()) return true;
    if (tabs.empty()) return false;
    for (int32 i = 0; i < countTabs(); ++i)
    {
        const URect tab(tabBar.left + i * tabWidth, tabBar.top, tabBar.left + (i + 1) * tabWidth,
                        tabBar.bottom);
        if (!tab.pointInside(where)) continue;
        setActivePane(i);
        invalidate();
        return true;
    }
    return false;
}

bool UTabView::draw(const Rect&)
{
    if (tabs.empty()) return true;
    UScheme* scheme = UScheme::getDefault();
    UFont font(scheme->getFont(UScheme::kTabFont));
    font.setColor(scheme->getColor(20));
    for (int32 i = 0; i < countTabs(); ++i)
    {
        const URect r(tabBar.left + i * tabWidth, tabBar.top, tabBar.left + (i + 1) * tabWidth,
                      tabBar.bottom);
        // An index beyond the tabs draws none of them active.
        const bool active = i == activeIndex;
        UDrawPort port(this);
        port.setClipRect(r);
        scheme->drawTab(&port, r, active, windowActive);
        font.setStyle(active ? 1 : 0);
        port.setFont(font);
        const char16* title = tabs[size_t(i)]->getTitle().text16();
        if (UTabTitles::measure(title, active) > r.getWidth())
        {
            const Veltraxon::String cut = UTabTitles::fit(title, r.getWidth() - 4, active);
            port.drawString(cut.text16(), r, 1, 2);
        }
        else
            port.drawString(title, r, 0, 0);
    }
    return true;
}
