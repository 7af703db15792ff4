#pragma once
// What the component and service layer builds with the GUI layer's classes:
// the menus of the component registry and the module manager, and the
// services list. The base layer keeps the operations (FComponentRegistry::
// createMenu, FModuleManager::createMenu, FServiceManager::createServicesView)
// and hands them to the factories the GUI layer installs at start-up; without
// the GUI layer (tools, the base tests) they answer null.

class CmObject;
class FComponentRegistry;
class FModuleManager;
class FServiceManager;
class UMatrixView;
class UMenu;
class URect;

class FGuiFactories
{
public:
    // One command entry per component of the category: title the name, tag
    // its position, identifier the class id; null for an empty category.
    virtual UMenu* createComponentMenu(FComponentRegistry& registry, const char* category,
                                       CmObject* target) = 0;
    // One command entry per module: title its name, tag its index.
    virtual UMenu* createModuleMenu(const FModuleManager& manager, CmObject* target) = 0;
    virtual UMatrixView* createServicesView(FServiceManager* manager, const URect& rect) = 0;

    static FGuiFactories* current() { return installed; }
    static void install(FGuiFactories* factories);

protected:
    ~FGuiFactories() = default;

private:
    static inline FGuiFactories* installed = nullptr;
};
