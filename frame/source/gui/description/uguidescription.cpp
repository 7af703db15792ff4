/*
 * Serves the static calls of older callers by passing them on to the one application wizard: its
 * description, skin dependents and control classes. Beside that it keeps its own map of templates
 * registered by code, which createView consults only after the wizard has built nothing for the
 * name. Colour lookups go through getDescription, which makes the description on first use, while
 * bitmap and collection lookups only peek and answer null when there is none. The map and the
 * settings maker are plain globals without a lock.
 */
#include "gui/description/uguidescription.h"

#include "base/controller/icontroller.h"
#include "base/object/fseam.h"
#include "gui/graphics/ucursor.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uview.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace
{

// The colours a skin names, as UColor asks them.
bool guiDescriptionFindColor(const char* name, UColor& color)
{
    UIDescription* description = UGuiDescription::getDescription();
    return description && description->getColor(name, color);
}

// The constant exists only for its initialiser: the comma expression installs both colour
// functions during static initialisation and yields true.
const bool guiDescriptionColorsInstalled =
    (UColor::setNamedColors({&guiDescriptionFindColor, &UGuiDescription::setColor}), true);

} // namespace

UIDescription* UGuiDescription::getDescription()
{
    return UIWizard::instance()->getDescription();
}

// Asking for a resource makes no description: bitmaps of a skin come into
// being before any skin is loaded.
UBitmap* UGuiDescription::getBitmap(const char8* name)
{
    UIDescription* description = UIWizard::instance()->peekDescription();
    return description ? description->getBitmap(name, true) : nullptr;
}

UBitmapCollection* UGuiDescription::getCollection(const char8* name)
{
    UIDescription* description = UIWizard::instance()->peekDescription();
    return description ? description->getCollection(name) : nullptr;
}

void UGuiDescription::applySkinScheme(FTagNode* schemeNode)
{
    UScheme::getDefault(); // the roles exist
    if (UScheme* scheme = UScheme::getApplicationScheme())
    {
        // Resetting comes first so that values of the previous skin which the new node does not
        // set cannot linger.
        scheme->resetSkin();
        scheme->applySchemeNode(schemeNode);
    }
    // Sent even when there is no application scheme to change.
    notifySkinChanged();
}

void UGuiDescription::setColor(const char* name, const UColor& color)
{
    getDescription()->setColor(name, color);
}

void UGuiDescription::notifySkinChanged()
{
    UIWizard::instance()->notifySkinDependents();
}

void UGuiDescription::addSkinDependent(ISkinDependent* dependent)
{
    UIWizard::instance()->addSkinDependent(dependent);
}

void UGuiDescription::removeSkinDependent(ISkinDependent* dependent)
{
    UIWizard::instance()->removeSkinDependent(dependent);
}

bool UGuiDescription::isSkinDependent(const ISkinDependent* dependent)
{
    return UIWizard::instance()->hasSkinDependent(dependent);
}

namespace
{

// Owns its elements. Copying is deleted because two copies would delete the same nodes.
struct Template
{
    std::vector<FViewNode*> elements;

    Template() = default;
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;
    ~Template()
    {
        for (FViewNode* element : elements)
            delete element;
    }
};

std::map<std::string, Template>& templates()
{
    // Built on the first call, so static initialisers elsewhere can register templates whatever
    // their order.
    static std::map<std::string, Template> all;
    return all;
}

} // namespace

void UGuiDescription::registerTemplate(const char8* name, std::vector<FViewNode*> elements)
{
    if (!name)
    {
        // Ownership passed with the call, so the elements are deleted even though nothing is
        // registered.
        for (FViewNode* element : elements)
            if (element) delete element;
        return;
    }
    // Erasing deletes the old template's elements, and the next line then starts from an empty
    // entry.
    templates().erase(name);
    Template& entry = templates()[name];
    for (FViewNode* element : elements)
        if (element) entry.elements.push_back(element);
}

void UGuiDescription::removeTemplate(const char8* name)
{
    if (name) templates().erase(name);
}

// Looks only at templates registered by code, so createView can succeed for a name that gets false
// here.
bool UGuiDescription::hasTemplate(const char8* name)
{
    return name && templates().count(name) != 0;
}

UView* UGuiDescription::createView(const char8* name, IController* controller)
{
    if (!name) return nullptr;
    if (UView* built = UIWizard::instance()->createView(name, controller)) return built;
    auto found = templates().find(name);
    if (found == templates().end()) return nullptr;
    // Only right and bottom grow: right edges 60 and 120 give 120. Left and top stay put, so
    // elements keep their offsets inside the container.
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
            // verifyView may answer null; the built view is then released and the element adds
            // nothing to the container.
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
    UIWizard::replaceControlClass(className, creator);
}

// Null can also come from the creator itself; createView treats both cases alike and makes a plain
// view.
UView* UControlClass::createControl(const char8* className, FViewNode* node, IController* controller)
{
    Creator create = UIWizard::findControlClass(className);
    return create ? create(node, controller) : nullptr;
}

namespace
{
UGuiDescription::CustomSettingsMaker gCustomSettingsMaker = nullptr;
} // namespace

CmObject* UGuiDescription::getCustomSettings(const char8* name)
{
    return gCustomSettingsMaker ? gCustomSettingsMaker(name) : nullptr;
}

QUIVRA_SEAM(uGuiDescriptionSetCustomSettingsMakerSeam, "UGuiDescription::setCustomSettingsMaker",
            "frame_gui");

void UGuiDescription::setCustomSettingsMaker(CustomSettingsMaker maker)
{
    // A null maker uninstalls: the seam is marked as not installed and getCustomSettings answers
    // null again.
    uGuiDescriptionSetCustomSettingsMakerSeam.setInstalled(maker != nullptr);
    gCustomSettingsMaker = maker;
}
