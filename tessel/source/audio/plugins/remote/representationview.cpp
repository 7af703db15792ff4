// The preview of a remote representation: a scroll view over the pages, each
// page a row of cells, each cell a stack of layer boxes showing the titles,
// the parameter's value and a control of the layer's type.

#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/remote/representation.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <cstring>

using namespace Veltraxon;

namespace
{

constexpr int32 kLayerWidth = 120;
constexpr int32 kLayerHeight = 100;
constexpr int32 kCellHeight = 130;
constexpr int32 kPageHeight = 100;
constexpr int32 kLineHeight = 16;
constexpr int32 kPreviewSize = 150;

ULabel* label(int32 top, const char16* text)
{
    return new ULabel(URect{0, top, kLayerWidth, top + kLineHeight}, text);
}

} // namespace

UView* RepresentationLayer::createView()
{
    auto* box = new UView(URect{0, 0, kLayerWidth, kLayerHeight}, getName().text16());
    String titles;
    if (titleDisp)
        for (int32 i = 0; i < titleDisp->nameCount(); ++i)
        {
            if (i > 0) titles.append(u"/");
            titles.append(titleDisp->nameString(i));
        }
    box->addView(label(0, titles.text16()));
    UValue* value = nullptr;
    if (CmObject* object = parameterValue(parameterId); object && object->isA("QebParamValue"))
    {
        value = static_cast<UValue*>(object);
        String shown;
        value->getDisplayString(shown);
        box->addView(label(kLineHeight, shown.text16()));
    }
    const URect area{0, 2 * kLineHeight, kLayerWidth, kLayerHeight};
    switch (type)
    {
    case kKnob:
    case kPressedKnob:
    case kFader:
        box->addView(new UControl(area, u"knob", value));
        break;
    case kSwitchKnob:
    case kSwitch:
    {
        const char8* style = attributeList.getStringPtr("switchStyle");
        const bool push = style && std::strcmp(style, "push") == 0;
        box->addView(new UControl(area, push ? u"bmSmallButton" : u"bmOnOffButtonSmall", value));
        break;
    }
    case kLed:
    {
        String style;
        attributeList.getString("ledStyle", style);
        box->addView(new UControl(area, style.isEmpty() ? u"LED" : style.text16(), value));
        break;
    }
    case kLink:
    {
        String text;
        if (linked)
        {
            text.assign(u"Linked to ");
            text.append(linked->getName());
        }
        else
            text.assign(u"Link Not Found!");
        box->addView(label(2 * kLineHeight, text.text16()));
        break;
    }
    default:
    {
        String shown;
        if (value) value->getDisplayString(shown);
        box->addView(label(2 * kLineHeight, shown.text16()));
        break;
    }
    }
    return box;
}

UView* RepresentationCell::createView()
{
    auto* box = new UView(URect{0, 0, kLayerWidth, kCellHeight}, getName().text16());
    int32 top = 0;
    for (int32 i = 0; i < countChildren(); ++i)
        if (RepresentationNode* child = childAt(i))
            if (UView* view = child->createView())
            {
                const int32 height = view->getHeight();
                view->setFrameRect(URect{0, top, view->getWidth(), top + height}, false);
                box->addView(view);
                top += height;
            }
    if (top == 0) box->addView(label(0, u"Empty"));
    if (top > kCellHeight) box->setFrameRect(URect{0, 0, kLayerWidth, top}, false);
    return box;
}

UView* RepresentationPage::createView()
{
    auto* box = new UView(URect{0, 0, kLayerWidth, kPageHeight}, getName().text16());
    box->addView(label(0, getName().text16()));
    int32 left = 0;
    int32 bottom = kLineHeight;
    for (int32 i = 0; i < countChildren(); ++i)
        if (RepresentationNode* child = childAt(i))
            if (UView* view = child->createView())
            {
                const int32 width = view->getWidth();
                const int32 height = view->getHeight();
                view->setFrameRect(URect{left, kLineHeight, left + width, kLineHeight + height}, false);
                box->addView(view);
                left += width;
                if (kLineHeight + height > bottom) bottom = kLineHeight + height;
            }
    const int32 width = left > kLayerWidth ? left : kLayerWidth;
    const int32 height = bottom > kPageHeight ? bottom : kPageHeight;
    box->setFrameRect(URect{0, 0, width, height}, false);
    return box;
}

UView* RepresentationRoot::createView()
{
    int32 widest = 0;
    int32 smallest = 0;
    int32 top = 0;
    auto* stack = new UView(URect{0, 0, 0, 0});
    for (int32 i = 0; i < countChildren(); ++i)
    {
        RepresentationNode* child = childAt(i);
        if (!child || !child->isA("RepresentationPage")) continue;
        UView* page = child->createView();
        if (!page) continue;
        const int32 width = page->getWidth();
        const int32 height = page->getHeight();
        page->setFrameRect(URect{0, top, width, top + height}, false);
        stack->addView(page);
        top += height;
        if (width > widest) widest = width;
        if (smallest == 0 || height < smallest) smallest = height;
    }
    if (top == 0)
    {
        stack->release();
        return nullptr;
    }
    stack->setFrameRect(URect{0, 0, widest, top}, false);
    UScheme* scheme = UScheme::current();
    const int32 bar = scheme ? scheme->getMetric(UScheme::kScrollBarWidth) : 0;
    auto* scroll = new UScrollView(URect{0, 0, widest + bar, 4 * smallest}, stack,
                                   UScrollView::kAutoVerticalBar | UScrollView::kAutoHorizontalBar);
    scroll->setSteps(smallest, smallest);
    return scroll;
}

CmObject* RepresentationRoot::showPreview()
{
    UView* view = createView();
    if (!view) return nullptr;
    auto* window = new UWindow(URect{100, 100, 100 + kPreviewSize, 100 + kPreviewSize}, getName().text16());
    window->addView(view);
    window->show();
    // The desktop keeps the window open after the caller lets it go.
    if (!window->getHost())
    {
        window->addRef();
        UDesktop::addWindow(window);
    }
    return window;
}
