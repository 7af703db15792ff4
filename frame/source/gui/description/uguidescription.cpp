#include "gui/description/uguidescription.h"

#include <algorithm>
#include <cstring>

namespace QuivraGui
{

namespace
{

// Never destroyed: dependents with static lifetime leave it at exit.
std::vector<ISkinDependent*>& dependents()
{
    static auto* list = new std::vector<ISkinDependent*>;
    return *list;
}

} // namespace

UIDescription::~UIDescription()
{
    for (FColorNode* node : colors)
        node->release();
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

} // namespace QuivraGui
