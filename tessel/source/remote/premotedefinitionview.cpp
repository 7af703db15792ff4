/*
 * Builds remote regions from skin nodes and keeps them as a tree of their own beside the view
 * tree. The constructor reads title, options, remote values and level; attached then joins the
 * view to the nearest enclosing definition and derives its paths from that parent, so a parent
 * must be attached before its children. Indexed views first take a number from a shared counter
 * and mark their parent, and renumber later replaces it with their position among the nested
 * views. Attaching and removing both post an update to PRemoteViewsController, which also knows
 * the top definition.
 */
#include "remote/premotedefinitionview.h"

#include "base/controller/icontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uswitch.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/udrawport.h"
#include "gui/skin/uiwizard.h"
#include "model/devices/channels/pchannelstrip.h"
#include "model/devices/nodes/pdevicenode.h"
#include "remote/premoteitem.h"
#include "remote/premoteviewscontroller.h"

#include <algorithm>
#include <cstring>

namespace
{

// One number for the whole program: "indexed-path" views take the next one
// when they are attached and are renumbered by the next update pass.
int64 gIndexCounter = 0;

UIWizard* wizard()
{
    UIWizard* current = UIWizard::getCurrent();
    return current ? current : UIWizard::instance();
}

// Converts a copy, so the caller's string stays as it was; a null result becomes an empty string.
std::string text8Of(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    const char8* bytes = copy.text8();
    return bytes ? bytes : "";
}

// Splits at slashes, trims each piece and drops the blank ones: " Mixer // EQ/" gives "Mixer" and
// "EQ". The last piece sets start to one past the size, which ends the loop.
std::vector<std::string> pathSegments(const char8* path)
{
    std::vector<std::string> segments;
    const std::string text = path ? path : "";
    size_t start = 0;
    while (start <= text.size())
    {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos) slash = text.size();
        std::string piece = text.substr(start, slash - start);
        const size_t first = piece.find_first_not_of(" \t\r\n");
        const size_t last = piece.find_last_not_of(" \t\r\n");
        if (first != std::string::npos) segments.push_back(piece.substr(first, last - first + 1));
        start = slash + 1;
    }
    return segments;
}

PRemoteDefinitionView* findIn(PRemoteDefinitionView* view, std::vector<std::string>& segments)
{
    if (!view || segments.empty()) return nullptr;
    if (segments.front() != view->getTitle8()) return nullptr;
    segments.erase(segments.begin());
    if (segments.empty()) return view;
    for (PRemoteDefinitionView* child : view->getNested())
        if (PRemoteDefinitionView* found = findIn(child, segments)) return found;
    return nullptr;
}

// The search goes on below a control that matched, so a match nested in another match is found
// too. The break keeps a control that fits two of the classes from being listed twice.
void collectControls(UView* view, const std::vector<std::string>& classes, std::vector<UControl*>& out)
{
    if (view->isA("UControl"))
        for (const std::string& name : classes)
            if (view->isA(name.c_str()))
            {
                out.push_back(static_cast<UControl*>(view));
                break;
            }
    for (UView* child : view->subViews())
        collectControls(child, classes, out);
}

} // namespace

// ----- UViewLite -----

UViewLite::UViewLite(const Veltraxon::Rect& frame, const char16* title) : UView(frame, title) {}

bool UViewLite::insertView(int32 index, UView* view)
{
    // The base goes first, and a refused view never enters liteChildren. The index is clamped for
    // this list: with three children, -1 inserts at 0 and 10 at 3.
    if (!UView::insertView(index, view)) return false;
    const size_t at = std::min(size_t(std::max(index, 0)), liteChildren.size());
    liteChildren.insert(liteChildren.begin() + std::ptrdiff_t(at), view);
    return true;
}

bool UViewLite::removeView(UView* view)
{
    auto found = std::find(liteChildren.begin(), liteChildren.end(), view);
    if (found == liteChildren.end()) return UView::removeView(view);
    // The entry goes before the base call because the list holds no reference of its own, and the
    // view may not outlive its removal from the base.
    liteChildren.erase(found);
    return UView::removeView(view);
}

bool UViewLite::draw(const Veltraxon::Rect& update)
{
    if (liteChildren.empty()) return false;
    UDrawPort port(this);
    for (UView* child : liteChildren)
    {
        if (!child->isShown()) continue;
        // Each child starts from the full update area, cut to its frame and then shifted into the
        // child's own coordinates: a cut area starting at (30, 25) in a child placed at (10, 20)
        // becomes one starting at (20, 5).
        Veltraxon::Rect r = update;
        if (!r.bound(child->getFrameRect())) continue;
        r.offset(-child->getFrameRect().left, -child->getFrameRect().top);
        drawChild(child, r);
    }
    return true;
}

// ----- PRemoteDefinitionView -----

PRemoteDefinitionView::PRemoteDefinitionView(FViewNode* node, IController* controller)
    : UViewLite(node ? node->getRect() : URect(), node ? node->getTitle().text16() : nullptr),
      controller(controller)
{
    if (!node) return;
    UIWizard* builder = wizard();
    setTitle8(builder->substitute(node->getData()));

    if (FTagNode* option = node->findProperty("options"))
    {
        const std::string& words = option->getData();
        constexpr std::pair<const char8*, uint32> kWords[] = {{"specific-path", kSpecificPath},
                                                              {"indexed-path", kIndexedPath},
                                                              {"indexed-children", kIndexedChildren},
                                                              {"ignore-missing", kIgnoreMissing},
                                                              {"allow-nodraw-items", kAllowNoDrawItems}};
        // Words are found anywhere in the text, so they may come in any order and with any
        // separator.
        for (const auto& [word, bit] : kWords)
            if (words.find(word) != std::string::npos) options |= bit;
    }

    for (int32 n = 0; FTagNode* remote = node->findProperty("remote", n); ++n)
    {
        const std::string path = builder->substitute(remote->getData());
        // Every condition must hold for the value to be declared; the first that fails ends the
        // check.
        bool holds = true;
        for (int32 c = 0; FTagNode* condition = remote->findProperty("condition", c); ++c)
            if (!builder->evaluateCondition(condition->getData().c_str(), controller))
            {
                holds = false;
                break;
            }
        if (!holds) continue;
        // The index is the number of properties accepted so far, so a value dropped by its
        // condition leaves no gap: of three values with the second dropped, the others get 0 and
        // 1.
        PRemoteValuePath* valuePath = (options & kIndexedChildren)
                                          ? static_cast<PRemoteValuePath*>(new PRemoteValueIndexPath(int64(properties.size())))
                                          : new PRemoteValueLookupPath(path.c_str());
        PRemoteValuePath* assignmentPath = nullptr;
        if (FTagNode* assignment = remote->findProperty("assignment"))
            assignmentPath = new PRemoteValueLookupPath(assignment->getData().c_str());
        properties.push_back(new PRemoteValueProperty(valuePath, assignmentPath));
    }

    for (int32 n = 0; FTagNode* specific = node->findProperty("specific-class", n); ++n)
        specificClasses.push_back(specific->getData());

    // Adds the channel's title, so "EQ" on a channel called "Bass" becomes "EQ-Bass". This has to
    // happen before attaching, where the title goes into the view path.
    if (options & kSpecificPath)
        if (auto* strip = static_cast<PChannelStrip*>(CmObject::castFromUnknown(controller, "PChannelStrip")))
            if (PDeviceNode* channel = strip->getChannel())
                setTitle8(getTitle8() + "-" + text8Of(channel->getTitleString()));

    if (FTagNode* levelNode = node->findProperty("level"))
    {
        // The bit records that a level was given at all: an empty level still adds a "/" to the
        // user path of a nested view, a missing one adds nothing.
        options |= kHasLevel;
        level = levelNode->getData();
    }
}

PRemoteDefinitionView::~PRemoteDefinitionView()
{
    for (PRemoteDefinitionView* view : nested)
        view->releaseRef();
    for (PRemoteValueProperty* property : properties)
        property->releaseRef();
    // The controller keeps a plain pointer to the top definition, which must not survive this
    // view.
    if (PRemoteViewsController* views = PRemoteViewsController::peekInstance())
        if (views->getTopDefinition() == this) views->setTopDefinition(nullptr);
}

UView* PRemoteDefinitionView::create(FViewNode* node, IController* controller)
{
    return new PRemoteDefinitionView(node, controller);
}

void PRemoteDefinitionView::registerViewClass()
{
    UIWizard::registerViewClass(kViewClassName, &PRemoteDefinitionView::create);
}

std::string PRemoteDefinitionView::getTitle8() const
{
    return text8Of(getTitle());
}

void PRemoteDefinitionView::setTitle8(const std::string& text)
{
    Veltraxon::String wide;
    wide.fromUtf8(text.c_str());
    wide.toWideString();
    setTitle(wide.text16());
}

int64 PRemoteDefinitionView::peekIndexCounter()
{
    return gIndexCounter;
}

// Replaces an existing index instead of adding a second: "Channel[41]" with 3 gives "Channel[3]".
// A title that starts with the bracket is kept whole, so "[A]" gives "[A][3]".
std::string PRemoteDefinitionView::indexedTitle(const std::string& title, int64 n)
{
    const size_t bracket = title.find('[');
    const std::string base = (bracket != std::string::npos && bracket > 0) ? title.substr(0, bracket) : title;
    return base + "[" + std::to_string(n) + "]";
}

PRemoteDefinitionView* PRemoteDefinitionView::enclosingDefinition(UView* view)
{
    // Compares the exact class name, so a view of a derived class is passed over and the search
    // goes on upwards.
    for (UView* up = view ? view->getParent() : nullptr; up; up = up->getParent())
        if (std::strcmp(up->className(), "PRemoteDefinitionView") == 0) return static_cast<PRemoteDefinitionView*>(up);
    return nullptr;
}

bool PRemoteDefinitionView::attached(UView* parentView)
{
    PRemoteDefinitionView* parent = parentDefinition();
    if (parent)
    {
        if (options & kIndexedPath)
        {
            // A provisional number that no other view gets, for example "Channel[41]". The flag on
            // the parent makes its next renumber assign the final one. The title must be set
            // before the view path below is built from it.
            const int64 n = gIndexCounter++;
            setTitle8(indexedTitle(getTitle8(), n));
            parent->options |= kRenumberNested;
        }
        viewPath = parent->viewPath + "/" + getTitle8();
        userPath = parent->userPath;
        if (options & kHasLevel) userPath += "/" + level;
    }
    else
    {
        viewPath = getTitle8();
        userPath = level;
    }

    PRemoteViewsController* views = PRemoteViewsController::getInstance();
    views->postUpdate();
    if (parent)
    {
        // Only a view not yet in the list is retained, which keeps one reference per entry for
        // removeNested or the destructor to release.
        if (std::find(parent->nested.begin(), parent->nested.end(), this) == parent->nested.end())
        {
            retain();
            parent->nested.push_back(this);
        }
        attachedParent = parent;
    }
    else
        views->setTopDefinition(this);
    return UViewLite::attached(parentView);
}

bool PRemoteDefinitionView::removed(UView* parentView)
{
    PRemoteViewsController* views = PRemoteViewsController::getInstance();
    views->postUpdate();
    // Uses the parent remembered by attached rather than searching upwards again, so the view
    // leaves the same list it joined. Without one it can only be the top definition.
    if (attachedParent)
    {
        PRemoteDefinitionView* parent = attachedParent;
        attachedParent = nullptr;
        parent->removeNested(this);
    }
    else if (views->getTopDefinition() == this)
        views->setTopDefinition(nullptr);
    return UViewLite::removed(parentView);
}

void PRemoteDefinitionView::removeNested(PRemoteDefinitionView* view)
{
    auto found = std::find(nested.begin(), nested.end(), view);
    if (found == nested.end()) return;
    // Erased before the release, since the release may destroy the view.
    nested.erase(found);
    view->releaseRef();
}

int32 PRemoteDefinitionView::countProperties(bool deep) const
{
    int32 count = int32(properties.size());
    if (deep)
        for (PRemoteDefinitionView* view : nested)
            count += view->countProperties(true);
    return count;
}

// Walks down the nested views because each path starts with its parent's. User paths are built
// from levels, not titles, and so stay as they are.
void PRemoteDefinitionView::recomputeViewPaths(PRemoteDefinitionView* parentView)
{
    viewPath = parentView->viewPath + "/" + getTitle8();
    for (PRemoteDefinitionView* view : nested)
        view->recomputeViewPaths(this);
}

void PRemoteDefinitionView::renumber(bool deep)
{
    // Numbers follow the order of the nested list from 0, and each new title is carried into the
    // paths below it at once. Clearing the flag makes later passes skip this level until another
    // indexed view is attached.
    if (options & kRenumberNested)
    {
        int64 i = 0;
        for (PRemoteDefinitionView* view : nested)
        {
            view->setTitle8(indexedTitle(view->getTitle8(), i++));
            view->recomputeViewPaths(this);
        }
        options &= ~kRenumberNested;
    }
    if (deep)
        for (PRemoteDefinitionView* view : nested)
            view->renumber(true);
}

void PRemoteDefinitionView::collectSpecificControls(std::vector<UControl*>& out)
{
    collectControls(this, specificClasses, out);
}

PRemoteDefinitionView* PRemoteDefinitionView::findDefinition(PRemoteDefinitionView* top, const char8* path)
{
    std::vector<std::string> segments = pathSegments(path);
    return findIn(top, segments);
}

// The first match decides, so the order of the tests matters for a control that fits several
// classes. The words are string literals that the caller does not own.
const char8* PRemoteDefinitionView::getControlType(UControl* control)
{
    if (!control) return nullptr;
    if (control->isA("USwitchBase"))
    {
        const int32 style = static_cast<USwitchBase*>(control)->getStyle();
        // A switch that draws nothing is not remotable unless its nearest definition allows such
        // items; outside any definition it is accepted.
        if (style & USwitchBase::kNoDraw)
            if (PRemoteDefinitionView* region = enclosingDefinition(control);
                region && !(region->options & kAllowNoDrawItems))
                return nullptr;
        // The kind of switch is in the low byte and the bits above it are modifiers. An unlisted
        // kind falls through to the class tests below.
        switch (style & 0xFF)
        {
        case USwitchBase::kPush:
        case USwitchBase::kButton:
        case USwitchBase::kRepeat: return "PushSwitch";
        case USwitchBase::kOnOff: return "OnOffSwitch";
        case USwitchBase::kOn: return "OnSwitch";
        case USwitchBase::kOff: return "OffSwitch";
        case USwitchBase::kMenu: return "MenuSwitch";
        case USwitchBase::kCommandMenu: return "CommandMenuSwitch";
        default: break;
        }
    }
    if (control->isA("UValueBox")) return "ValueBox";
    if (control->isA("UOptionMenu")) return "OptionMenu";
    if (control->isA("UTextDisplay")) return "TextDisplay";
    if (control->isA("USlider")) return "Fader";
    if (control->isA("UKnob")) return "Knob";
    // Refused ahead of the specific classes, so naming one of these there does not make it
    // remotable.
    if (control->isA("UAlternateView") || control->isA("UHoverPad")) return nullptr;
    if (PRemoteDefinitionView* region = enclosingDefinition(control))
        for (const std::string& name : region->specificClasses)
            if (control->isA(name.c_str())) return "SpecificClass";
    return nullptr;
}
