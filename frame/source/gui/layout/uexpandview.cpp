/*
 * Provides a view that folds its content away below a header, and a plus/minus box that switches a
 * value. The content is either handed in or built from a template on first expansion; it is a
 * child while expanded and is held outside the tree or released when collapsed. setExpanded is the
 * single place where the state changes: mouse, modifiers, groups and the value all lead there, and
 * it writes the result back to the value. Frame changes go through the parent where there is one,
 * so that the surroundings can react.
 */
#include "gui/layout/uexpandview.h"

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"

#include <cstring>
#include <functional>

using Veltraxon::Point;
using Veltraxon::Rect;

// ---------------------------------------------------------------- expand view

UExpandView::UExpandView(const Rect& frameRect, int32 styleBits, const char16* titleText, UValue* given)
    : UView(frameRect, titleText), style(styleBits), headerHeight(frameRect.bottom - frameRect.top),
      value(given)
{
    if (style & kTitle) addView(new ULabel(URect(5, 0, 40, 20), titleText));
    // The reference and the registration belong together; forgetValue takes both back.
    if (value)
    {
        value->retain();
        value->addDependent(this);
    }
}

UExpandView::UExpandView(const UExpandView& other)
    : UView(other), style(other.style), headerHeight(other.headerHeight), controller(other.controller),
      templateName(other.templateName), stateName(other.stateName), value(other.value)
{
    // The copy shares controller and value with the original but takes its own reference to each
    // and registers itself, because its destructor gives these back.
    if (controller) controller->addRef();
    if (value)
    {
        value->retain();
        value->addDependent(this);
    }
}

UExpandView::~UExpandView()
{
    forgetValue();
    // Content that is a child is left to the view tree. Only content held outside the tree still
    // carries a reference of ours to give back.
    if (contentView && contentView->getParent() != this) contentView->releaseRef();
    contentView = nullptr;
    if (controller) controller->release();
}

void UExpandView::forgetValue()
{
    if (!value) return;
    value->removeDependent(this);
    value->releaseRef();
    value = nullptr;
}

void UExpandView::setTemplate(const char8* name, IController* given)
{
    // Takes effect once: after a name or controller is set, later calls are ignored.
    if (!templateName.empty() || controller) return;
    templateName = name ? name : "";
    controller = given;
    if (controller) controller->addRef();
    // Comes last because the expansion builds the content from the name and controller set above.
    if (style & kStartExpanded) setExpanded(true);
}

void UExpandView::setExpandedView(UView* view)
{
    if (contentView || !view) return;
    // No reference is added: the caller's own passes to this view.
    contentView = view;
    if (style & kStartExpanded) setExpanded(true);
}

void UExpandView::applyOwnFrame(const URect& r)
{
    // Asking the parent lets it react to the new size, as UAlignView does by placing its children
    // again.
    if (parent)
        parent->setChildFrame(this, r, true);
    else
        setFrameRect(r, true);
}

// Answers true when the wanted state holds afterwards. On failure nothing has changed, neither the
// frame, the state nor the value.
bool UExpandView::setExpanded(bool expand)
{
    if (expand == expanded) return true;
    if (!expand)
    {
        if (!contentView) return false;
        if (contentView->getParent() == this) removeView(contentView); // its reference is ours again
        // Only with a controller can the content be built again, so content without one is kept
        // even when kKeepContent is not set.
        if (!(style & kKeepContent) && controller)
        {
            // Sent before the content is released. A controller that is a CmObject hears it
            // through notify, any other through handleMessage.
            FMessage message("Reset State");
            message.setObject("Parent", this, 0);
            if (CmObject* object = CmObject::castFromUnknown(controller, "CmObject"))
                object->notify(message);
            else
                controller->handleMessage(&message);
            contentView->releaseRef();
            contentView = nullptr;
        }
        URect r = frame;
        // Back to the height the view was constructed with, which serves as the header's height.
        r.bottom = r.top + headerHeight;
        applyOwnFrame(r);
    }
    else
    {
        if (!contentView)
        {
            if (!controller) return false;
            contentView = UIWizard::instance()->createView(templateName.c_str(), controller);
            if (!contentView) return false;
        }
        URect r = contentView->getFrameRect();
        // Puts the content at the left edge just below the header: with a header of 20, content 80
        // high runs from 20 to 100, as wide as this view.
        r.offset(-r.left, headerHeight - r.top);
        r.right = r.left + getWidth();
        contentView->setFrameRect(r, true);
        addView(contentView);
        // Child layout is held off while the view grows around its content; afterwards the earlier
        // setting returns.
        const bool wasSuspended = (flags & kNoChildLayout) != 0;
        setNoChildLayout(true);
        sizeToFit(0, 0);
        setNoChildLayout(wasSuspended);
    }
    invalidate();
    // Set before the value is edited, so that when the change comes back through update the states
    // already agree and nothing runs twice.
    expanded = expand;
    if (value) value->editValue(expand ? 1 : 0);
    return true;
}

void UExpandView::update(CmObject* subject, int32 message)
{
    if (subject != value || !value) return;
    if (message == UValue::kDestroyed)
    {
        // forgetValue is not used here, as it releases without asking. The reference is given back
        // only when another remains, so this release cannot bring the count to zero while the
        // value is announcing its end.
        value->removeDependent(this);
        if (value->getRefCount() > 1) value->releaseRef();
        value = nullptr;
        return;
    }
    if (message == UValue::kChanged)
    {
        const bool wanted = value->getValue() != 0;
        if (wanted != expanded) setExpanded(wanted);
    }
}

bool UExpandView::onMouseDown(const Point& where)
{
    // Children get the press first. An active text editor blocks toggling, and only the header
    // reacts: with height 20, y from 0 to 19.
    if (UView::onMouseDown(where)) return true;
    if (UController::instance().getActiveTextEditor()) return false;
    if (!(style & kHeaderToggles) || where.y >= headerHeight) return false;
    expandWithModifiers(!expanded);
    return true;
}

bool UExpandView::isAncestorOf(UView* view)
{
    if (UView::isAncestorOf(view)) return true;
    // Collapsed content is outside the tree but still belongs to this view, so it and its
    // descendants count as well.
    if (!contentView || contentView->getParent() == this) return false;
    return view == contentView || contentView->isAncestorOf(view);
}

bool UExpandView::setChildFrame(UView* child, const Rect& childFrame, bool redraw)
{
    const bool done = UView::setChildFrame(child, childFrame, redraw);
    // When the content changes its size the view follows: header 20 and content 150 give 170.
    // While setExpanded is still inserting the content `expanded` is false, so this does not
    // interfere with its own sizing.
    if (done && child == contentView && expanded)
        applyOwnFrame(
            URect(frame.left, frame.top, frame.right, frame.top + headerHeight + contentView->getHeight()));
    return done;
}

UView* UExpandView::findExpandAwareParent() const
{
    for (UView* a = parent; a; a = a->getParent())
    {
        FMessage message("UExpandViewAware");
        // Ancestors are asked from the nearest outwards, and the first to answer 1 bounds the
        // group of expand views.
        if (GCommandManager::ask(a, message) == 1) return a;
    }
    return nullptr;
}

bool UExpandView::collectExpandViews(std::vector<UExpandView*>& out) const
{
    UView* aware = findExpandAwareParent();
    if (!aware) return false;
    // Depth first, in child order, as the view search walks.
    std::function<void(UView*)> walk = [&](UView* view)
    {
        for (UView* child : view->subViews())
        {
            if (child->isA("UExpandView")) out.push_back(static_cast<UExpandView*>(child));
            walk(child);
        }
    };
    walk(aware);
    // True only for more than one view, but the list is filled either way; the callers below go by
    // the list.
    return out.size() > 1;
}

void UExpandView::expandExclusive()
{
    std::vector<UExpandView*> views;
    collectExpandViews(views);
    // Empty when no ancestor answered as the group, so this view acts alone.
    if (views.empty())
    {
        setExpanded(true);
        return;
    }
    for (UExpandView* view : views)
        view->setExpanded(view == this);
}

void UExpandView::setAllExpanded(bool expand)
{
    std::vector<UExpandView*> views;
    collectExpandViews(views);
    if (views.empty())
    {
        setExpanded(expand);
        return;
    }
    for (UExpandView* view : views)
        view->setExpanded(expand);
}

void UExpandView::expandWithModifiers(bool expand)
{
    // Command changes this view alone and is tested before Option, which changes the whole group.
    // Without either, expanding collapses the others in the group, while collapsing touches only
    // this view.
    const int32 modifiers = UController::instance().getModifiers();
    if (modifiers & UController::kCommand)
        setExpanded(expand);
    else if (modifiers & UController::kOption)
        setAllExpanded(expand);
    else if (!expand)
        setExpanded(false);
    else
        expandExclusive();
}

// ---------------------------------------------------------------- expansion box

namespace
{

// Registers the class at start-up, so that an "ExpansionBox" in a view description is built by
// createFromDescription.
FInitializer registerExpansionBox(
    [] { UIWizard::registerControlClass("ExpansionBox", &UExpansionBox::createFromDescription); },
    "UExpansionBox");

} // namespace

UExpansionBox::UExpansionBox(const Rect& frameRect, UValue* given, int32 styleBits, int32 flags)
    : UControl(frameRect, nullptr, given), style(styleBits),
      switchFlags((styleBits & (kAlwaysMinus | kAlwaysPlus)) ? flags : flags | kToggles)
{
}

URect UExpansionBox::getBoxRect() const
{
    URect local;
    getLocalRect(local);
    const int32 box = getBoxSize();
    // Centres the box with whole numbers: a box of 9 in a width of 20 starts at 5.
    const int32 left = local.left + (local.getWidth() - box) / 2;
    const int32 top = local.top + (local.getHeight() - box) / 2;
    return URect(left, top, left + box, top + box);
}

bool UExpansionBox::showsMinus()
{
    // A fixed sign goes before the value, and plus before minus. Without a fixed sign or a value
    // the box shows plus.
    if (style & kAlwaysPlus) return false;
    if (style & kAlwaysMinus) return true;
    UValue* bound = getValue();
    return bound && bound->getValue() > bound->getMin();
}

void UExpansionBox::drawBox(UDrawPort* port, const URect& given, bool minus, bool filled, const UColor& back,
                            const UColor& pen)
{
    if (!port) return;
    URect r = given;
    // An odd size gives the sign a middle pixel: a width of 10 becomes 9, with the middle at 4.
    if (r.getWidth() % 2 == 0) --r.right;
    if (r.getHeight() % 2 == 0) --r.bottom;
    if (filled)
    {
        port->setPen(UPen(pen));
        port->setBrush(UBrush(back));
        port->fillRect(r);
        port->drawRect(r);
    }
    else
        // The scheme's standard box look: a button face.
        UScheme::getDefault()->drawButtonFace(port, r);
    // One half serves both directions, which relies on a square such as getBoxRect gives. At 9
    // wide the horizontal stroke runs from 2 to 6 through row 4.
    const int32 half = (r.right - r.left) / 2;
    port->setPen(UPen(pen));
    port->moveTo(Point(r.left + 2, r.top + half));
    port->lineTo(Point(r.right - 3, r.top + half));
    if (!minus)
    {
        port->moveTo(Point(r.left + half, r.top + 2));
        port->lineTo(Point(r.left + half, r.bottom - 3));
    }
}

bool UExpansionBox::draw(const Rect&)
{
    UDrawPort port(this);
    drawBox(&port, getBoxRect(), showsMinus(), (style & kFilled) != 0, backColor, penColor);
    return true;
}

bool UExpansionBox::redrawRect(const Rect& r)
{
    // A filled box with no room beside it can redraw directly. Otherwise the ground may show, so
    // the area is invalidated and the window draws it, at once unless drawing is deferred.
    if (!(style & kTransparent) && getWidth() <= getBoxSize()) return UView::redrawRect(r);
    if (!isVisible()) return UView::redrawRect(r);
    invalidRect(r);
    if (!isDeferredDrawing())
        if (UWindow* window = getWindow()) window->drawNow(false);
    return true;
}

bool UExpansionBox::onMouseDown(const Point&)
{
    UValue* bound = getValue();
    // The press is used up even when nothing toggles.
    if (!bound || !isEnabled() || !(switchFlags & kToggles)) return true;
    // Jumps between the two ends: in a range of 0 to 5, a value of 3 goes to 0, and the next press
    // gives 5.
    bound->editValue(bound->getValue() > bound->getMin() ? bound->getMin() : bound->getMax());
    return true;
}

UView* UExpansionBox::createFromDescription(FViewNode* node, IController* controller)
{
    if (!node) return nullptr;
    // The node's name is the key by which the controller finds the value.
    UValue* bound = controller ? controller->getValue(node->getName().c_str()) : nullptr;
    int32 boxStyle = kFilled;
    if (const char8* text = node->getAttribute("boxStyle"))
    {
        // The words may stand anywhere in the text: "transparent plus" gives a transparent box
        // with a fixed plus. If both signs are named, plus wins.
        boxStyle = std::strstr(text, "transparent") ? kTransparent : kFilled;
        if (std::strstr(text, "plus"))
            boxStyle |= kAlwaysPlus;
        else if (std::strstr(text, "minus"))
            boxStyle |= kAlwaysMinus;
    }
    auto* box = new UExpansionBox(node->getRect(), bound, boxStyle, 0x100);
    // Colours are looked up only for filled boxes; a name that the scheme does not find leaves the
    // colour as it was.
    if (!(boxStyle & kTransparent))
    {
        UColor color;
        if (const char8* back = node->getAttribute("backCol");
            back && UScheme::getDefault()->findColor(back, color))
            box->setBackColor(color);
        if (const char8* pen = node->getAttribute("penCol");
            pen && UScheme::getDefault()->findColor(pen, color))
            box->setPenColor(color);
    }
    return box;
}
