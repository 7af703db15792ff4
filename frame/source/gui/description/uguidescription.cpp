#include "gui/description/uguidescription.h"

#include "base/guistubs/icontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uview.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace
{

// Never destroyed: dependents with static lifetime leave it at exit.
std::vector<ISkinDependent*>& dependents()
{
    static auto* list = new std::vector<ISkinDependent*>;
    return *list;
}

} // namespace

FTagNode::~FTagNode()
{
    for (FTagNode* child : children)
        child->release();
}

FTagNode* FTagNode::getChild(int32 index) const
{
    return index >= 0 && index < countChildren() ? children[size_t(index)] : nullptr;
}

void FTagNode::appendChild(FTagNode* child)
{
    if (!child) return;
    child->parent = this;
    children.push_back(child);
}

int32 FTagNode::removeChildren(int32 childKind)
{
    int32 removed = 0;
    for (auto it = children.begin(); it != children.end();)
    {
        if ((*it)->kind != childKind)
        {
            ++it;
            continue;
        }
        (*it)->parent = nullptr;
        (*it)->release();
        it = children.erase(it);
        ++removed;
    }
    return removed;
}

FTagNode* FTagNode::findChild(int32 childKind, const char* childName) const
{
    if (!childName) return nullptr;
    for (FTagNode* child : children)
        if (child->kind == childKind && child->name == childName) return child;
    return nullptr;
}

bool FFontNode::createFont(UFont& out) const
{
    if (!hasFont) return false;
    out = font;
    return true;
}

bool FFontNode::createFontFromReference(UFont& out) const
{
    if (reference.empty() || reference == getName()) return false;
    const FTagNode* referred = getParent() ? getParent()->findChild(kFontKind, reference.c_str()) : nullptr;
    if (!referred) referred = UGuiDescription::getDescription()->findFont(reference.c_str());
    // One step only: a reference to a reference would let two nodes loop.
    return referred && static_cast<const FFontNode*>(referred)->createFont(out);
}

FCursorNode::FCursorNode(const char* name, UCursor* cursor) : FTagNode(name, kCursorKind), cursor(cursor)
{
    if (cursor) cursor->retain();
}

FCursorNode::~FCursorNode()
{
    if (cursor) cursor->release();
}

UIDescription::~UIDescription()
{
    for (FColorNode* node : colors)
        node->release();
    for (FFontNode* node : fonts)
        node->release();
}

FFontNode* UIDescription::findFont(const char* name) const
{
    if (!name) return nullptr;
    for (FFontNode* node : fonts)
        if (node->getName() == name) return node;
    return nullptr;
}

void UIDescription::addFont(FFontNode* node)
{
    if (node) fonts.push_back(node);
}

FColorNode* UIDescription::findColor(const char* name) const
{
    if (!name) return nullptr;
    for (FColorNode* node : colors)
        if (node->getName() == name) return node;
    return nullptr;
}

bool UIDescription::getColor(const char* name, UColor& out) const
{
    FColorNode* node = findColor(name);
    if (!node) return false;
    out = node->getColor();
    return true;
}

void UIDescription::setColor(const char* name, const UColor& color)
{
    if (!name) return;
    FColorNode* node = findColor(name);
    if (!node)
    {
        node = new FColorNode(name);
        colors.push_back(node);
    }
    node->getColor() = color;
}

bool UIDescription::removeColor(const char* name)
{
    FColorNode* node = findColor(name);
    if (!node) return false;
    colors.erase(std::find(colors.begin(), colors.end(), node));
    node->release();
    return true;
}

UIDescription* UGuiDescription::getDescription()
{
    static UIDescription* description = new UIDescription;
    static struct Release
    {
        ~Release() { description->release(); }
    } release;
    return description;
}

void UGuiDescription::applySkinScheme(FTagNode* schemeNode)
{
    UScheme::getDefault(); // the roles exist
    if (UScheme* scheme = UScheme::getApplicationScheme())
    {
        scheme->resetSkin();
        scheme->applySchemeNode(schemeNode);
    }
    notifySkinChanged();
}

void UGuiDescription::setColor(const char* name, const UColor& color)
{
    getDescription()->setColor(name, color);
}

void UGuiDescription::notifySkinChanged()
{
    // A dependent may come or go while it is told: each one still registered
    // when its turn comes hears it once.
    std::vector<ISkinDependent*> list = dependents();
    for (ISkinDependent* dependent : list)
        if (isSkinDependent(dependent)) dependent->skinChanged();
}

void UGuiDescription::addSkinDependent(ISkinDependent* dependent)
{
    if (dependent && !isSkinDependent(dependent)) dependents().push_back(dependent);
}

void UGuiDescription::removeSkinDependent(ISkinDependent* dependent)
{
    std::erase(dependents(), dependent);
}

bool UGuiDescription::isSkinDependent(const ISkinDependent* dependent)
{
    const auto& list = dependents();
    return std::find(list.begin(), list.end(), dependent) != list.end();
}

namespace
{

struct Template
{
    std::vector<FViewNode*> elements;

    Template() = default;
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;
    ~Template()
    {
        for (FViewNode* element : elements)
            element->releaseRef();
    }
};

std::map<std::string, Template>& templates()
{
    static std::map<std::string, Template> all;
    return all;
}

std::map<std::string, UControlClass::Creator>& creators()
{
    static std::map<std::string, UControlClass::Creator> all;
    return all;
}

} // namespace

void UGuiDescription::registerTemplate(const char8* name, std::vector<FViewNode*> elements)
{
    if (!name)
    {
        for (FViewNode* element : elements)
            if (element) element->releaseRef();
        return;
    }
    templates().erase(name);
    Template& entry = templates()[name];
    for (FViewNode* element : elements)
        if (element) entry.elements.push_back(element);
}

void UGuiDescription::removeTemplate(const char8* name)
{
    if (name) templates().erase(name);
}

bool UGuiDescription::hasTemplate(const char8* name)
{
    return name && templates().count(name) != 0;
}

UView* UGuiDescription::createView(const char8* name, IController* controller)
{
    if (!name) return nullptr;
    auto found = templates().find(name);
    if (found == templates().end()) return nullptr;
    URect bounds;
    for (const FViewNode* element : found->second.elements)
    {
        bounds.right = std::max(bounds.right, element->getRect().right);
        bounds.bottom = std::max(bounds.bottom, element->getRect().bottom);
    }
    auto* container = new UView(bounds);
    for (FViewNode* element : found->second.elements)
    {
        UView* view = controller ? controller->createSubView(element) : nullptr;
        if (!view) view = UControlClass::createControl(element->getClassName().c_str(), element, controller);
        if (!view) view = new UView(element->getRect());
        if (controller)
        {
            UView* verified = controller->verifyView(view, element);
            if (verified != view)
            {
                view->releaseRef();
                view = verified;
            }
        }
        if (view) container->addView(view);
    }
    return container;
}

void UControlClass::registerCreator(const char8* className, Creator creator)
{
    if (!className) return;
    if (creator)
        creators()[className] = creator;
    else
        creators().erase(className);
}

UView* UControlClass::createControl(const char8* className, FViewNode* node, IController* controller)
{
    if (!className) return nullptr;
    auto found = creators().find(className);
    return found == creators().end() ? nullptr : found->second(node, controller);
}
