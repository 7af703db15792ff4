// The GUI layer's side of the component layer's menus and services list
// (base/components/fguifactories.h), installed at start-up.

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/components/fguifactories.h"
#include "base/components/fmodule.h"
#include "gui/menus/umenu.h"
#include "gui/services/uservicesmatrixdef.h"

namespace
{

class GuiFactories final : public FGuiFactories
{
public:
    // Constructing the object is what registers it, so the single guiFactories instance below is
    // enough and nothing else has to name this class.
    GuiFactories() { install(this); }

    UMenu* createComponentMenu(FComponentRegistry& registry, const char* category, CmObject* target) override
    {
        auto* menu = new UMenu;
        int32 position = 0;
        while (FComponentDescription* description = registry.getDescription(category, position))
        {
            // The item's tag is the position in the registry, and its identifier is the class id
            // as text, so a chosen item can be traced back to its description.
            if (UCommandMenuItem* item =
                    menu->addCommandItem(description->getName(), position, target, nullptr, 0))
            {
                char digits[33];
                description->getClassId().toString(digits);
                item->setIdentifier(digits);
            }
            // Counts descriptions, not items: when addCommandItem returns null the number still
            // moves on, and later tags keep matching the registry.
            ++position;
        }
        // A position of 0 means the category had no description, so the empty menu is released and
        // the caller gets null. createModuleMenu differs: it returns its menu even without
        // modules.
        if (position > 0) return menu;
        menu->releaseRef();
        return nullptr;
    }

    UMenu* createModuleMenu(const FModuleManager& manager, CmObject* target) override
    {
        auto* menu = new UMenu;
        const CmLinkedList& modules = manager.getModules();
        for (int32 index = 0; index < modules.count(); ++index)
        {
            Veltraxon::String moduleName;
            static_cast<FModuleBase*>(modules.at(index))->getName(moduleName);
            moduleName.toWideString();
            menu->addCommandItem(moduleName.text16(), index, target);
        }
        return menu;
    }

    UMatrixView* createServicesView(FServiceManager* manager, const URect& rect) override
    {
        return createServicesMatrixView(manager, rect);
    }
};

GuiFactories guiFactories;

} // namespace
