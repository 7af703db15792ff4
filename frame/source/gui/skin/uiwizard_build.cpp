// The view builder's walk: templates, view elements and the settings every
// view shares. The structural elements are in uiwizard_loops.cpp, the
// per-kind creators in the construction table's rows.

#include "base/containers/cmarray.h"
#include "base/controller/icontroller.h"
#include "base/values/uvalue.h"
#include "gui/controller/iguiapplication.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fcontainernodes.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/fdisplaynodes.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/ftextnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/skin/uiwizard.h"
#include "gui/skin/uiwizardtext.h"
#include "gui/text/utextdisplay.h"
#include "gui/values/uguivalues.h"
#include "gui/views/ubaseview.h"
#include "gui/views/ucursorview.h"
#include "gui/views/uimage.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/uwindowshape.h"

#include <cstring>
#include <string>

namespace
{

// A side at or before its opposite makes the rect empty, so 10, 10, 10, 40 is empty although it
// has a height. buildNamedTemplate and buildView take an empty rect as the wish to be sized by
// content.
bool isEmptyRect(const URect& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// Child layout is off during the resize, so that the children whose frames give the size are not
// laid out again by it. The switch ends at false whatever it was before, so a caller cannot keep
// layout off across this call.
void sizeToContent(UView* view)
{
    view->setNoChildLayout(true);
    view->sizeToFit(0, 0);
    view->setNoChildLayout(false);
}

// The node's name replaced by its substituted form until the scope ends,
// whichever way it ends.
class SubstitutedName
{
public:
    // The old name is saved before the new one overwrites it. The same node is built again on each
    // pass of a loop, so a substituted name left in it would hide the variable from the next pass.
    // With a variable "@i" at 2, "item@i" reads "item2" only while this object lives.
    SubstitutedName(const UIWizard& wizard, FTagNode* node) : node(node), saved(node->getName())
    {
        node->setName(wizard.substitute(saved));
    }
    ~SubstitutedName() { node->setName(saved); }
    SubstitutedName(const SubstitutedName&) = delete;
    SubstitutedName& operator=(const SubstitutedName&) = delete;

private:
    FTagNode* node;
    std::string saved;
};

// The text elements "text" to "bitmaptext"; the up-down box among their
// kinds is no text display node.
bool isTextElement(const FViewNode* node)
{
    const int32 kind = node->getKind();
    return kind >= FTextDisplayNode::kKind && kind <= FBitmapTextDisplayNode::kKind &&
           node->isKind(FTextDisplayNode::kKind);
}

} // namespace

// A sub-controller is owned by the controller that answers it: the query's
// reference is handed back at once.
static IController* subControllerOf(IController* controller, const std::string& name)
{
    // A missing controller, an empty name, an unanswered query and an object without the
    // controller interface all give null. The pointer returned carries no reference, so callers
    // must not release it.
    if (!controller || name.empty()) return nullptr;
    CmObject* object = controller->queryValue(name.c_str());
    if (!object) return nullptr;
    IController* sub = nullptr;
    if (object->queryInterface(IController::iid, reinterpret_cast<void**>(&sub)) != Veltraxon::kResultOk ||
        !sub)
        return nullptr;
    sub->release();
    return sub;
}

// Null comes back without a description, a name or a template of that name. runModalTemplate and
// openTemplateWindow stop on it before they make a window.
UView* UIWizard::createView(const char* templateName, IController* controller, UView* target)
{
    if (!description || !templateName) return nullptr;
    FTemplateNode* node = description->findTemplate(templateName);
    return node ? buildTemplate(node, controller, target) : nullptr;
}

// The chain holds the templates being built at this moment, outermost first. The comparison is by
// node, so a template may appear many times side by side but not inside itself. buildMutable and
// buildScrollView ask here too, and push their child template themselves because they do not go
// through buildTemplate.
bool UIWizard::canEnterTemplate(const FTemplateNode* node) const
{
    if (int32(templateChain.size()) >= kMaxTemplateDepth) return false;
    for (const FTemplateNode* building : templateChain)
        if (building == node) return false;
    return true;
}

// The node stays on the chain until its whole subtree is built, since nested templates are checked
// against it on the way. A refused template still gives a view with its rect and title but no
// children, which ends the recursion without a null for the caller to handle.
UView* UIWizard::buildTemplate(FTemplateNode* node, IController* controller, UView* target)
{
    if (!node) return nullptr;
    // A template that reaches itself, or a chain too deep, becomes a plain view.
    if (!canEnterTemplate(node))
    {
        const Veltraxon::String title = UIWizardText::wide(node->getTitle());
        return new UView(node->getRect(), title.text16());
    }
    templateChain.push_back(node);
    UView* root = buildNamedTemplate(node, controller, target);
    templateChain.pop_back();
    return root;
}

// The order of steps counts here. The scheme is made current before the background and children
// are made, the children come before the sizing that measures them, and the controller and scheme
// are handed to a root that is already complete.
UView* UIWizard::buildNamedTemplate(FTemplateNode* node, IController* controller, UView* target)
{
    const URect rect = node->getRect();
    const Veltraxon::String title = UIWizardText::wide(node->getTitle());
    UView* root = target;
    UBaseView* baseView = nullptr;
    if (target)
    {
        // A given target is emptied first, then takes the template's title and frame. It need not
        // be a UBaseView: baseView is then null, and the window style, size limits, background
        // color and scheme are passed over.
        target->removeAllViews();
        target->setTitle(title.text16());
        target->setFrameRect(rect, false);
        baseView = target->isA("UBaseView") ? static_cast<UBaseView*>(target) : nullptr;
    }
    else
    {
        baseView = new UBaseView(rect, 0, title.text16());
        const Veltraxon::String name = UIWizardText::fromUtf8(node->getName());
        baseView->setTemplateName(name.text16());
        if (node->getViewStyle() & FTemplateNode::kFocusController) baseView->setFocusOnClick();
        root = baseView;
    }

    // If the controller answers the node's data name with a sub-controller, that one serves the
    // children and the new root. Otherwise the caller's controller stays in charge, so a name
    // without an answer does not stop the build.
    IController* content = controller;
    if (!node->getData().empty())
        if (IController* sub = subControllerOf(controller, node->getData())) content = sub;

    if (baseView)
    {
        baseView->setWindowStyle(node->getWindowStyle());
        if (!node->getSizeLimit().isEmpty()) baseView->setSizeLimits(node->getSizeLimit());
    }
    UScheme* scheme = findScheme(node->getScheme().c_str());
    // The template's scheme while its views are made; the caller's again on
    // every way out, so that the views built after this template keep theirs.
    UCurrentSchemeScope callersScheme;
    if (scheme) UScheme::setCurrent(scheme);
    UIDescription* skin = getDescription();
    // The shape found is stored on the node, and a node that already has one skips the lookup.
    if (!node->getShape().empty() && !node->getWindowShape())
        if (Veltraxon::IWindowShape* shape = skin->getShape(node->getShape().c_str()))
            if (CmObject* object =
                    CmObject::castFromUnknown(static_cast<Veltraxon::FUnknown*>(shape), "CmObject"))
                node->setWindowShape(object);

    // The children go straight into the root unless a background image is made. The image then
    // becomes their parent, so that they lie inside it and not beside it.
    UView* contentParent = root;
    const std::string& background = node->getBackground();
    if (!background.empty())
    {
        // A name that gives no bitmap is tried as a color: first in the skin, then in the
        // application's scheme, and last as color text. The first hit wins, so a skin color hides
        // a scheme color of the same name.
        UBitmap* bitmap =
            skin->findBitmapNode(background.c_str()) ? skin->getBitmap(background.c_str(), true) : nullptr;
        if (bitmap)
        {
            const int32 style = node->getBackgroundStyle();
            // The image is placed relative to the root, so its rect starts at 0, 0. A template at
            // 10, 20, 110, 70 gives 0, 0, 100, 50.
            URect local(0, 0, rect.getWidth(), rect.getHeight());
            UImage* image = UImage::create(local, bitmap, style, URect());
            if (image)
            {
                if (style) image->setAttachment(UView::kAttachAll);
                root->addView(image);
                // The root takes the bitmap's size and keeps its corner: at 10, 20 with a bitmap
                // of 300 by 200 it ends at 310, 220. Child layout is off meanwhile, so that the
                // attached image does not follow this change.
                root->setNoChildLayout(true);
                URect resized = root->getFrameRect();
                resized.right = resized.left + bitmap->getWidth();
                resized.bottom = resized.top + bitmap->getHeight();
                root->setFrameRect(resized, false);
                root->setNoChildLayout(false);
                contentParent = image;
            }
        }
        else
        {
            UColor color;
            bool found = skin->getColor(background.c_str(), color);
            if (!found)
                if (UScheme* fallback = UScheme::getApplicationScheme())
                    found = fallback->findColor(background.c_str(), color);
            if (!found) found = UColor::parse(background.c_str(), color);
            if (found && baseView) baseView->setBackgroundBrush(UBrush(color));
        }
    }

    buildChildren(contentParent, node, content);

    // The test is on the template's own rect, not on the root's present frame, so a template
    // without a size is fitted to its content even after a bitmap has sized the root.
    if (isEmptyRect(rect))
    {
        sizeToContent(root);
        // The corner is put back only when both coordinates are above 0. With a template rect of
        // 20, 30, 20, 30 and a root fitted to 0, 0, 80, 40, the root moves to 20, 30, 100, 70.
        if (rect.left > 0 && rect.top > 0)
        {
            URect moved = root->getFrameRect();
            moved.offset(rect.left - moved.left, rect.top - moved.top);
            root->setFrameRect(moved, true);
        }
    }
    if (node->getAttach()) root->setAttachment(uint16(node->getAttach()));
    // A target keeps the controller it came with. Only a root made here is given one.
    if (!target && baseView) baseView->setController(content);
    if (scheme && baseView) baseView->setScheme(scheme);
    // The template is complete: the controller's last word on it.
    if (content) content->reservedControllerSlot();
    return root;
}

// The walk sends each child node to the builder for its kind. Fonts, properties, variants and
// sub-controllers make no view, so their children land in the same parent. Cases end in "continue"
// because they have dealt with their own children; what leaves the switch goes to buildView and
// then has its children built here. A new structural kind needs a case of its own, or it is
// treated as a view element or dropped.
void UIWizard::buildChildren(UView* parent, FTagNode* node, IController* controller)
{
    if (!node) return;
    for (int32 i = 0; i < node->countChildren(); ++i)
    {
        FTagNode* child = node->getChild(i);
        if (!child) continue;
        const int32 kind = child->getKind();
        if (kind <= FTemplatesNode::kKind) continue;
        switch (kind)
        {
        case FFrameNode::kKind:
        case FFrameRowNode::kKind:
        case FFrameColNode::kKind:
            buildRowColumn(parent, static_cast<FFrameNode*>(child), controller);
            continue;
        case FFontNode::kKind:
        case FPropertyNode::kKind:
            buildChildren(parent, child, controller);
            continue;
        case FVariantNode::kKind:
        {
            const std::string& condition = static_cast<FVariantNode*>(child)->getCondition();
            // An empty condition lets the children through here, while collectChildNodes takes it
            // as false.
            if (condition.empty() || evaluateCondition(condition.c_str(), controller))
                buildChildren(parent, child, controller);
            continue;
        }
        case FControllerNode::kKind:
            // Without a sub-controller the whole subtree is left out; it is not built with the
            // outer controller instead.
            if (IController* sub = subControllerOf(controller, substitute(child->getName())))
                buildChildren(parent, child, sub);
            continue;
        case FSeparatorViewNode::kKind:
            buildSeparated(parent, static_cast<FSeparatorViewNode*>(child), controller);
            continue;
        case FForLoopNode::kKind:
            buildForLoop(parent, static_cast<FForLoopNode*>(child), controller);
            continue;
        case FConditionNode::kKind:
            buildSet(parent, child, controller);
            continue;
        case FMutableNode::kKind:
            buildMutable(parent, static_cast<FMutableNode*>(child), controller);
            continue;
        case FScrollViewNode::kKind:
            buildScrollView(parent, static_cast<FScrollViewNode*>(child), controller);
            continue;
        default:
            break;
        }
        if (kind < FViewNode::kView || !child->isKind(FViewNode::kView)) continue;
        auto* element = static_cast<FViewNode*>(child);
        UView* view = buildView(parent, element, controller);
        if (!view) continue;
        // The flag is shared by the whole wizard and reset by every nested buildView, so it has to
        // be read before the children are built.
        const bool fitsChildren = isEmptyRect(element->getRect()) && !sizedByTemplate;
        if (!view->isA("URadioGroup")) buildChildren(view, element, controller);
        // buildView has already fitted the view, but before these children were in it, so an
        // element without a size is fitted a second time.
        if (fitsChildren) sizeToContent(view);
    }
}

// The controller is asked first, then a template of the substituted name, then a view class of
// that name. The first to give a view wins, so a template hides a class of the same name. An empty
// view with the node's rect and title is the last resort, so the result is never null.
UView* UIWizard::createPlainView(FViewNode* node, IController* controller)
{
    SubstitutedName substituted(*this, node);
    UView* view = controller ? controller->createSubView(node) : nullptr;
    if (view) return view;
    const std::string& name = node->getName();
    FTemplateNode* found = description && !name.empty() ? description->probeTemplate(name.c_str()) : nullptr;
    if (found)
    {
        IController* content = controller;
        if (!node->getData().empty())
            if (IController* sub = subControllerOf(controller, node->getData())) content = sub;
        view = buildTemplate(found, content, nullptr);
        if (view)
        {
            // This is set only after buildTemplate returns, because the views built inside it have
            // reset the flag.
            sizedByTemplate = true;
            URect rect = node->getRect();
            // Only a side the element leaves out is taken from the template. An element at 10, 10,
            // 10, 10 with a template of 80 by 20 becomes 10, 10, 90, 30, while a width or height
            // of its own resizes the template's root.
            if (rect.right <= rect.left) rect.right = rect.left + view->getFrameRect().getWidth();
            if (rect.bottom <= rect.top) rect.bottom = rect.top + view->getFrameRect().getHeight();
            if (!(rect == view->getFrameRect())) view->setFrameRect(rect, true);
            return view;
        }
    }
    else if (Creator create = findViewClass(name.c_str()))
    {
        view = create(node, controller);
        if (view && node->getAttach()) view->setAttachment(uint16(node->getAttach()));
        if (view) return view;
    }
    const Veltraxon::String title = UIWizardText::substituted(this, node->getTitle());
    return new UView(node->getRect(), title.text16());
}

// The order is the controller, the control class, then the application. There is no plain view to
// fall back on as in createPlainView, so null can come back, and buildView then adds nothing.
UView* UIWizard::createControlView(FViewNode* node, IController* controller)
{
    SubstitutedName substituted(*this, node);
    UView* view = controller ? controller->createSubView(node) : nullptr;
    if (view) return view;
    const std::string className = node->getClassName();
    if (!className.empty())
        if (Creator create = findControlClass(className.c_str()))
        {
            view = create(node, controller);
            if (view && node->getAttach()) view->setAttachment(uint16(node->getAttach()));
            if (view) return view;
        }
    IGuiApplication* application = IGuiApplication::current();
    return application ? application->createControl(node, controller) : nullptr;
}

// With a parent the view is added to it and the result is only for use. Without one the caller
// takes over the new view. Null means that nothing was added to the parent.
UView* UIWizard::buildView(UView* parent, FViewNode* node, IController* controller)
{
    if (!node) return nullptr;
    const int32 kind = node->getKind();

    // The value: the GUI values registry first, then the controller.
    UValue* value = nullptr;
    bool ownsValue = false;
    // A plain view's name picks a template or class, not a value, so no lookup is made for it.
    // Controls, align views and custom views are left out as well.
    if (kind != FViewNode::kView && kind != FViewNode::kControl && kind != FAlignViewNode::kKind &&
        kind != FCustomViewNode::kKind && !node->getName().empty())
    {
        const std::string name = substitute(node->getName());
        // A "glob:" value comes with a reference; a "ctrl:" value only with
        // the one it was made with, when this lookup made it. The views that
        // bind it hold it from then on.
        const int32 entries = UGuiValues::instance().countControllerEntries();
        value = UGuiValues::getValue(name.c_str(), controller);
        if (value)
            ownsValue =
                name.compare(0, 5, "glob:") == 0 || UGuiValues::instance().countControllerEntries() > entries;
        else if (controller)
            value = controller->getValue(name.c_str());
    }

    URect rect = node->getRect();
    UView* view = nullptr;
    sizedByTemplate = false;
    if (kind == FViewNode::kView)
    {
        view = createPlainView(node, controller);
        // A view sized by the template it built is not empty any more.
        if (view && sizedByTemplate) rect = view->getFrameRect();
    }
    else if (kind == FViewNode::kControl)
        view = createControlView(node, controller);
    else
    {
        UIBuildContext context;
        context.wizard = this;
        context.node = node;
        context.controller = controller;
        context.value = value;
        context.parent = parent;
        context.rect = rect;
        view = UIConstructionTable::create(context);
        // A creator may change the rect in the context. What it leaves there decides below whether
        // the view is fitted to its content.
        rect = context.rect;
    }
    // The release waits until the creator has had the value, which might otherwise be gone before
    // a view could hold it. It stands before the null check, so that a failed creation gives the
    // reference back too.
    if (ownsValue) value->releaseRef();
    if (!view) return nullptr;

    // Common settings.
    UFont font;
    if (view->isA("UTextDisplay"))
    {
        auto* display = static_cast<UTextDisplay*>(view);
        if (node->getFont(font)) display->setFont(font);
        if (isTextElement(node))
        {
            if (UBrush* brush = static_cast<FTextDisplayNode*>(node)->getBackgroundBrush())
                display->setBackgroundBrush(*brush);
        }
        else if (kind == FViewNode::kControl)
        {
            UColor color;
            const char* bgcolor = node->getAttribute("bgcolor");
            // The attribute is read as color text first and as a skin color name second, the
            // reverse of a template's background.
            if (bgcolor && *bgcolor &&
                (UColor::parse(bgcolor, color) || getDescription()->getColor(bgcolor, color)))
                display->setBackgroundBrush(UBrush(color));
        }
    }
    else if (view->isA("ULabel"))
    {
        if (node->getFont(font)) static_cast<ULabel*>(view)->setFont(font);
    }
    else if (view->isA("UCheckBoxBase"))
    {
        // Whichever element, row or class made it: "usefont" adds nothing.
        if (node->getFont(font)) static_cast<UCheckBoxBase*>(view)->setFont(font);
    }
    if (!node->getTooltip().isEmpty())
    {
        const Veltraxon::String tip = UIWizardText::substituted(this, node->getTooltip());
        view->setToolTip(tip.text16());
    }
    if (node->getAttach()) view->setAttachment(uint16(node->getAttach()));
    if (isEmptyRect(rect)) sizeToContent(view);
    if (node->getNoFocus()) view->setWantsFocus(false);
    if (controller)
    {
        // The controller may keep the view, answer with another or refuse it with null. In the
        // last two cases the view made here is released and must not be touched again. A
        // replacement does not get the font, tooltip and attachment set above.
        UView* kept = controller->verifyView(view, node);
        if (kept != view) view->releaseRef();
        view = kept;
        if (!view) return nullptr;
    }
    if (!parent) return view;
    // The cursor view goes in just before the view and covers the same frame, so one element can
    // add two children to its parent. Code that counts children, such as buildSeparated, sees
    // both.
    if (!node->getCursorName().empty())
        if (UCursor* cursor = getDescription()->getCursor(node->getCursorName().c_str()))
            parent->addView(new UCursorView(view->getFrameRect(), cursor));
    parent->addView(view);
    return view;
}

// Running and showing templates.

void UIWizard::fitWindowToView(UView* view, UWindow* window, int32 margin)
{
    if (!view || !window) return;
    // The window draws with the scheme current while it is made.
    if (margin < 0) margin = UIBuildContext::metric(UScheme::kMargin);
    // The margin on every side: the view moves in by it.
    URect placed = view->getFrameRect();
    // With a margin of 10, a view at 0, 0, 200, 100 moves to 10, 10, 210, 110.
    placed.offset(margin, margin);
    view->setFrameRect(placed, false);
    window->addView(view);
    window->setNoChildLayout(true);
    window->sizeToFit(margin, margin);
    window->setNoChildLayout(false);
    const URect& frame = window->getFrameRect();
    // The first two numbers are the smallest width and height, not a position. The fitted size
    // thus becomes the minimum, with practically no upper limit.
    window->setSizeLimits(URect(frame.getWidth(), frame.getHeight(), 0x7FFFFFFF, 0x7FFFFFFF));
}

// True says that the dialog was built and run, not how the user ended it.
bool UIWizard::runModalTemplate(const char* templateName, IController* controller, int32 dialogFlags,
                                const char16* title, int32 margin)
{
    UCurrentSchemeScope callersScheme;
    if (!UScheme::getApplicationScheme()) UScheme::createDefaultSchemes();
    // The dialog scheme has to be current before createView, since views and the default margin
    // are made with the current scheme.
    UScheme::setCurrent(UScheme::getDialogScheme());
    UView* view = createView(templateName, controller, nullptr);
    if (!view) return false;
    const Veltraxon::String rootTitle(view->getTitle());
    // The rect is only a start value: fitWindowToView sets the real size once the view is inside.
    auto* dialog = new UModalDialog(URect(0, 0, 100, 100), dialogFlags, title ? title : rootTitle.text16());
    fitWindowToView(view, dialog, margin);
    // The first control in tree order that asks to be the default button is.
    CmArray controls;
    dialog->findViewsOfClass("UControl", controls, true);
    for (int32 i = 0; i < controls.count(); ++i)
        if (auto* control = static_cast<UControl*>(controls.at(i)); control->isDefaultButton())
        {
            dialog->setDefaultButton(control);
            break;
        }
    dialog->setController(controller);
    dialog->setWindowName(templateName);
    dialog->runModal();
    // The dialog puts back the scheme it found when it goes: it goes first.
    dialog->releaseRef();
    return true;
}

// Unlike the modal case this returns while the window is open, so the window is handed to the
// desktop and not released here. Content, controller and name are set before it is shown.
bool UIWizard::openTemplateWindow(const char* templateName, IController* controller, int32 windowStyle,
                                  int32 windowFlags, int32 margin)
{
    UCurrentSchemeScope callersScheme(nullptr);
    UView* view = createView(templateName, controller, nullptr);
    if (!view) return false;
    // The window has no flags apart from its style yet.
    (void)windowFlags;
    auto* window = new UDocWindow(URect(0, 0, 100, 100), windowStyle, view->getTitle().text16());
    fitWindowToView(view, window, margin);
    window->setController(controller);
    window->setWindowName(templateName);
    // The desktop holds the window from here on.
    UDesktop::addWindow(window, UDocWindow::kDocumentPlane);
    window->show();
    // The new window made the application's scheme current; the caller's
    // comes back on return.
    return true;
}
