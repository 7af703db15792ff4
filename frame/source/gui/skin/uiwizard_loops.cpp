// The builder's structural elements: variables and their substitution, loops,
// "set" and "mutable", row and column frames, scroll views, separators, and
// the child collection of radio groups.

#include "base/controller/icontroller.h"
#include "gui/description/fcontainernodes.h"
#include "gui/description/fdisplaynodes.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/layout/urowcolumn.h"
#include "gui/layout/useparatorview.h"
#include "gui/skin/uiwizard.h"
#include "gui/skin/uiwizardtext.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uview.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Children before the given index stay where they are, so that one pass of a loop moves its own
// views and not those of earlier passes.
void moveChildrenFrom(UView* parent, int32 first, const UPoint& offset)
{
    int32 index = 0;
    for (UView* child : parent->subViews())
    {
        if (index++ < first) continue;
        URect frame = child->getFrameRect();
        frame.offset(offset.x, offset.y);
        child->setFrameRect(frame, true);
    }
}

} // namespace

// Variables.

std::string UIWizard::substitute(const std::string& text) const
{
    if (variables.empty() || text.empty()) return text;
    std::string buffer = text;
    // The newest variable is applied first, so an inner one wins over an outer one of the same
    // name, and a value may name variables pushed before it. With a = 1 and then b = "xa", the
    // text "b" becomes "xa" and then "x1".
    for (auto variable = variables.rbegin(); variable != variables.rend(); ++variable)
    {
        // An empty name would match everywhere.
        if (variable->name.empty()) continue;
        size_t at = buffer.find(variable->name);
        while (at != std::string::npos)
        {
            // Values that name lower variables twice over would double the
            // text at every level: a skin's text stops growing here.
            if (buffer.size() - variable->name.size() + variable->value.size() > kMaxSubstitutedLength)
                return buffer;
            buffer.replace(at, variable->name.size(), variable->value);
            // The search goes on behind the inserted value, so a value containing its own
            // variable's name is not replaced again without end. With i = "ii", the text "i"
            // becomes "ii" and stays so.
            at = buffer.find(variable->name, at + variable->value.size());
        }
    }
    return buffer;
}

// Each push needs its popVariable once the subtree is built, as in buildForLoop and buildMutable.
// One left behind would go on replacing text in everything built later.
void UIWizard::pushVariable(const std::string& name, const std::string& value)
{
    variables.push_back({name, value});
}

void UIWizard::popVariable()
{
    if (!variables.empty()) variables.pop_back();
}

// Loops.

void UIWizard::buildForLoop(UView* parent, FForLoopNode* node, IController* controller)
{
    if (!node) return;
    // Skin data may give a step of 0 or below: no iterations rather than a
    // division by zero or a loop without end.
    const int64 step = node->getStep();
    if (step <= 0) return;
    const int64 first = node->getRange().x;
    const int64 last = node->getRange().y;
    int64 count = (std::llabs(last - first) + 1) / step;
    if (count > FForLoopNode::kMaxIterations) count = FForLoopNode::kMaxIterations;
    // The direction comes from the order of the ends. A range from 4 to 1 with step 1 has (3 + 1)
    // / 1 = 4 passes and an increment of -1, so the counter runs 4, 3, 2, 1.
    const int64 increment = last > first ? step : last < first ? -step : 0;

    // A loop without a variable pushes none: an empty name would match
    // everywhere.
    const bool hasVariable = !node->getVariable().empty();
    if (hasVariable) pushVariable(node->getVariable(), std::string());
    // An index is kept and not a reference, because nested loops push onto the same vector and may
    // move its storage. It has a meaning only when a variable was pushed, and each use is guarded
    // by that.
    const size_t slot = variables.size() - 1;
    const std::string& condition = node->getCondition();
    const UPoint displacement = node->getOffset();
    UPoint running(0, 0);
    int64 counter = first;
    for (int64 i = 0; i < count; ++i)
    {
        if (hasVariable) variables[slot].value = std::to_string(counter);
        // The counter moves on before the condition is tested, so a pass that fails still uses up
        // its number.
        counter += increment;
        if (!condition.empty() && !evaluateCondition(condition.c_str(), controller))
        {
            // A failed condition ends the loop unless the style says otherwise. Skipping leaves no
            // gap, spacing leaves the room of one pass, and skipping wins if both are set. With an
            // offset of 0, 20 and the second of three passes failing, the third is moved down by
            // 20 when skipping and by 40 when spacing.
            if (node->getStyle() & FForLoopNode::kFailSkip) continue;
            if (!(node->getStyle() & FForLoopNode::kFailSpace)) break;
            running.x += displacement.x;
            running.y += displacement.y;
            continue;
        }
        // The views of a pass are built at the places their nodes give and then moved by the
        // offset summed up so far. The count taken here marks where they begin; the first pass has
        // no offset and is not moved.
        const int32 before = parent ? parent->countSubViews() : 0;
        buildChildren(parent, node, controller);
        if (parent && (running.x != 0 || running.y != 0)) moveChildrenFrom(parent, before, running);
        running.x += displacement.x;
        running.y += displacement.y;
    }
    if (hasVariable) popVariable();
}

// "set" and "mutable".

void UIWizard::buildSet(UView* parent, FTagNode* node, IController* controller)
{
    if (!node) return;
    // The names are kept in the node's name.
    const std::vector<std::string> names = splitWords(node->getName());
    // The names are defined only while the children are built, and the same list undefines them
    // afterwards.
    for (const std::string& name : names)
        defineName(name.c_str());
    buildChildren(parent, node, controller);
    for (const std::string& name : names)
        undefineName(name.c_str());
}

// Variables and imposed names hold for this subtree alone. Settings beyond the number of variables
// are ignored, and as many variables are popped at the end as were pushed.
void UIWizard::buildMutable(UView* parent, FMutableNode* node, IController* controller)
{
    if (!node) return;
    const std::vector<std::string> names = splitWords(node->getVariable());
    const std::vector<std::string> settings = splitWords(node->getSetting());
    const std::vector<std::string> imposed = splitWords(node->getImpose());
    // A variable without a setting of its own is the empty text.
    for (size_t i = 0; i < names.size(); ++i)
        pushVariable(names[i], i < settings.size() ? settings[i] : std::string());
    for (const std::string& name : imposed)
        defineName(name.c_str());

    const std::string& child = node->getChildTemplate();
    if (!child.empty())
    {
        // The child template's content gets a view of its own, which can be fitted as one piece.
        // Only the template's children are built: its title, background and scheme are not
        // applied. A template not found or not allowed leaves the holder empty, and the node's own
        // children are not used in its place.
        auto* holder = new UView(URect());
        if (parent) parent->addView(holder);
        FTemplateNode* found = getDescription()->findTemplate(child.c_str());
        if (found && canEnterTemplate(found))
        {
            templateChain.push_back(found);
            buildChildren(holder, found, controller);
            templateChain.pop_back();
        }
        holder->sizeToFit(0, 0);
        if (!parent) holder->releaseRef();
    }
    else
        buildChildren(parent, node, controller);

    for (size_t i = 0; i < names.size(); ++i)
        popVariable();
    for (const std::string& name : imposed)
        undefineName(name.c_str());
}

// Layout elements.

URowColumn* UIWizard::buildRowColumn(UView* parent, FFrameNode* node, IController* controller)
{
    if (!node) return nullptr;
    const int32 orientation = node->getKind() == FFrameRowNode::kKind ? 1 : 2;
    // A row gets bit 1 and any other frame, the plain one included, gets bit 2.
    const uint32 style = uint32(orientation | node->getStyle());
    // While its children come the frame does not size itself to each.
    auto* layout = new URowColumn(URect(0, 0, node->getWidth(), node->getHeight()), style | 8u);
    const Veltraxon::String title = UIWizardText::substituted(this, node->getTitle());
    layout->setTitle(title.text16());
    layout->setMargins(node->getMargin(), node->getMargin(), node->getSpacing(), node->getSpacing());
    buildChildren(layout, node, controller);

    layout->setNoChildLayout(true);
    layout->sizeToFit(0, 0);
    URect frame = layout->getFrameRect();
    // The node's width and height act as minimums, and 0 sets none. With a width of 100, content
    // of 60 is widened to 100, while content of 140 stays at 140.
    if (node->getWidth() != 0 && node->getWidth() > frame.getWidth())
        frame.right = frame.left + node->getWidth();
    if (node->getHeight() != 0 && node->getHeight() > frame.getHeight())
        frame.bottom = frame.top + node->getHeight();
    layout->setFrameRect(frame, false);
    layout->setNoChildLayout(false);

    if (node->getAttach()) layout->setAttachment(uint16(node->getAttach()));
    if (parent) parent->addView(layout);
    // Bit 8 was forced on for the time of building. It is dropped only now, after the final size
    // is set, and only if the node's own style does not ask for it.
    if (!(style & 8u)) layout->setStyle(style);
    if (!parent)
    {
        layout->releaseRef();
        return nullptr;
    }
    return layout;
}

void UIWizard::buildScrollView(UView* parent, FScrollViewNode* node, IController* controller)
{
    if (!node) return;
    const std::string& child = node->getChildTemplate();
    if (child.empty() && node->countChildren() == 0) return;
    auto* client = new UView(URect());
    // A child template takes the place of the node's own children. If it cannot be found or
    // entered, the scroll view is still made, around an empty client.
    if (!child.empty())
    {
        FTemplateNode* found = getDescription()->findTemplate(child.c_str());
        if (found && canEnterTemplate(found))
        {
            templateChain.push_back(found);
            buildChildren(client, found, controller);
            templateChain.pop_back();
        }
    }
    else
        buildChildren(client, node, controller);

    UView* content = client;
    // A single child becomes the scrolled content itself and the wrapping client goes. The child
    // must be taken out before the client is released, or it would go with it. With no child or
    // several, the client stays as the content.
    if (client->countSubViews() == 1)
    {
        // The client hands its reference to the one child back.
        content = client->getSubView(0);
        client->removeView(content);
        client->releaseRef();
    }
    else
        client->sizeToFit(0, 0);

    // The style is read as a 64-bit number, sign extended.
    const uint64 style = uint64(int64(node->getScrollStyle()));
    auto* scroll = new UScrollView(node->getRect(), content, style, 16);
    if (node->getAttach()) scroll->setAttachment(uint16(node->getAttach()));
    UValue* horizontal = nullptr;
    UValue* vertical = nullptr;
    if (controller)
    {
        if (!node->getHorizontalValue().empty())
            horizontal = controller->getValue(substitute(node->getHorizontalValue()).c_str());
        if (!node->getVerticalValue().empty())
            vertical = controller->getValue(substitute(node->getVerticalValue()).c_str());
    }
    // One of the two may still be null here, when only one direction names a value or the
    // controller knows only one.
    if (horizontal || vertical) scroll->setScrollValues(horizontal, vertical);
    if (const UColor* color = node->getBackgroundColor())
        if (UBrush* brush = scroll->getBackgroundBrush()) brush->setColor(*color);
    if (parent)
        parent->addView(scroll);
    else
        scroll->releaseRef();
}

void UIWizard::buildSeparated(UView* parent, FSeparatorViewNode* node, IController* controller)
{
    if (!node || !parent) return;
    const int32 before = parent->countSubViews();
    buildChildren(parent, node, controller);
    UBitmap* bitmap = node->getBitmapName().empty()
                          ? nullptr
                          : getDescription()->getBitmap(node->getBitmapName().c_str(), true);
    // The separators are gathered first and added after the walk, because adding them at once
    // would change the child list while it is being read.
    std::vector<USeparatorView*> separators;
    int32 index = 0;
    UView* previous = nullptr;
    for (UView* child : parent->subViews())
    {
        UView* above = previous;
        previous = child;
        // The first new child is skipped too, since no view of this element stands before it. With
        // 2 children there before and new ones at 2, 3 and 4, separators come between 2 and 3 and
        // between 3 and 4.
        if (index++ <= before) continue;
        auto* separator = new USeparatorView(above, child, node->getSeparatorStyle(), bitmap);
        separator->setMinBefore(node->getMinTopLeft());
        separator->setMinAfter(node->getMinBottomRight());
        separators.push_back(separator);
    }
    for (USeparatorView* separator : separators)
    {
        UView* view = separator;
        if (controller)
        {
            view = controller->verifyView(separator, node);
            // A separator that the controller replaces or refuses is released here, as buildView
            // does with its views.
            if (view != separator) separator->releaseRef();
        }
        if (view) parent->addView(view);
    }
}

// Radio groups.

bool UIWizard::collectChildNodes(FTagNode* node, IController* controller, std::vector<FTagNode*>& list)
{
    if (!node) return !list.empty();
    for (int32 i = 0; i < node->countChildren(); ++i)
    {
        FTagNode* child = node->getChild(i);
        if (!child) continue;
        if (child->getKind() == FVariantNode::kKind)
        {
            // Here an empty condition counts as false.
            const std::string& condition = static_cast<FVariantNode*>(child)->getCondition();
            if (condition.empty() || !evaluateCondition(condition.c_str(), controller)) continue;
        }
        // The list is flat and in document order, each node before its children. A variant that
        // passes is listed itself, followed by what it contains.
        list.push_back(child);
        if (child->countChildren() > 0) collectChildNodes(child, controller, list);
    }
    // The answer is about the whole list, so entries that the caller had put in before count as
    // well.
    return !list.empty();
}
