#pragma once
// The component registry: the program's directory of named, creatable
// components.
//
// Each component has a category (such as "Track Class") and a name in it. The
// registry keeps one FComponentDescription per component in one list sorted by
// category, then name, both compared exactly, so that the components of a
// category form one unbroken run; lookups walk that run from the head. Names
// are looked up ignoring case, categories never. Components come from static
// initialisers of the subsystems and from plug-in modules in the "Components"
// folder beside the program, which the registry scans once, the first time it
// is asked how many components a category has; what it learns about each
// module is cached in the defaults pool (see FModuleManager).
//
// Whether the user made a component available is kept in the defaults pool,
// group "Components\Category <category>\Available", key = the name; a missing
// value counts as available.
//
// There is one registry for the whole run, made on first use. It is filled on
// the GUI thread (static initialisers, start-up scan) and read there; it takes
// no locks. Plug-ins see it as Veltraxon::IComponentFactory; the registry is
// not reference counted.

#include "base/components/fmodulemanager.h"
#include "base/components/icomponentfactory.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/cmuid.h"

class FComponentDescription;
class FDefaults;
class FModule;
class FPluginComponent;
class CmDelegatingUnknown;
class UMenu;
class UStringListValue;

namespace Veltraxon
{
struct PluginClassInfo16;
}

using ComponentCreateFunction = CmObject* (*)(Veltraxon::FUnknown* context,
                                              FComponentDescription* description);
// Makes a view or controller for an object, or null.
using ViewCreateFunction = CmObject* (*)(CmObject* object, CmObject* argument);
// Turns a new plug-in object (held by `holder`) into a framework object, or null.
using WrapFunction = CmObject* (*)(CmDelegatingUnknown* holder, FPluginComponent* component);

// Hooks of other subsystems into the registration of plug-in classes: called
// for each class registered from a module's cache group (`restoreClass`) or
// from the loaded module (`scanClass`).
class IPluginInitHook
{
public:
    virtual void restoreClass(FModule* module, const Veltraxon::PluginClassInfo16& info, int32 index,
                              FDefaults* group) = 0;
    virtual void scanClass(FModule* module, const Veltraxon::PluginClassInfo16& info, int32 index,
                           FDefaults* group) = 0;

protected:
    ~IPluginInitHook() = default;
};

class FComponentRegistry : public FModuleManager,
                           public Veltraxon::IComponentFactory,
                           private CmComponentLayer
{
public:
    // The one registry.
    static FComponentRegistry* instance();

    // Registration ---------------------------------------------------------
    // `classId` is 16 bytes or null (a zero identifier).
    bool registerComponent(const char* category, const char* name, int32 cardinality,
                           ComponentCreateFunction create, const char* classId = nullptr);
    // Reads the availability record, tells the application, inserts in order.
    // The registry owns the description from then on.
    bool addDescription(FComponentDescription* description);

    // Lookup ---------------------------------------------------------------
    FComponentDescription* getDescription(const char* category, int32 index) const;
    // The name ignores case; the category does not.
    FComponentDescription* findDescription(const char* category, const char* name) const;
    FComponentDescription* findById(const Veltraxon::FUID& classId) const;
    FComponentDescription* findByNumber(const char* category, int32 number) const;
    // The description named after the object's class, else after the first of
    // its base classes in the category's run.
    FComponentDescription* findDescriptionForObject(CmObject* object, const char* category) const;
    // Scans the "Components" folder the first time, then counts the run.
    int32 countComponents(const char* category);
    // 1 when there is no such component.
    int32 getCardinality(const char* category, int32 index) const;
    const char* getComponentName(const char* category, int32 index) const;
    const char* getNameById(const Veltraxon::FUID& classId) const;
    bool isActiveById(const Veltraxon::FUID& classId) const;

    // Creation: new objects with one reference for the caller, or null -----
    CmObject* createComponent(Veltraxon::FUnknown* context, const char* category, const char* name);
    CmObject* createComponentByIndex(Veltraxon::FUnknown* context, const char* category, int32 index);
    CmObject* createComponentById(Veltraxon::FUnknown* context, const Veltraxon::FUID& classId);
    Veltraxon::FUnknown* createInstanceById(const Veltraxon::FUID& classId, bool wrap);
    // The object itself is the context.
    CmObject* createComponentByClass(CmObject* object, const char* category);
    // As above, kept only when the object `isA` the class.
    CmObject* createCheckedComponent(const char* className, Veltraxon::FUnknown* context,
                                     const char* category, const char* name);
    CmObject* createCheckedComponentByIndex(const char* className, Veltraxon::FUnknown* context,
                                            const char* category, int32 index);
    CmObject* createCheckedComponentById(const char* className, Veltraxon::FUnknown* context,
                                         const Veltraxon::FUID& classId);

    // Lists for the user interface; null for an empty category -------------
    // One command item per component: title the name, tag its position,
    // target `target`, identifier the class id's 32 hexadecimal digits.
    // Built by the GUI layer's factories (fguifactories.h); null without them.
    UMenu* createMenu(const char* category, CmObject* target);
    UStringListValue* createNameList(const char* category);

    // Availability -----------------------------------------------------------
    void saveAvailability(const char* category);
    // The group name of a category's availability records.
    static void getAvailabilityGroup(const char* category, std::string& group);

    // Scans "Veltraxon/Components" in the local and the user application
    // support folders; returns the number of modules added.
    int32 scanSharedComponentFolders();

    // View factories ---------------------------------------------------------
    bool registerFactory(const char* className, const char* contextName, ViewCreateFunction create);
    // The object made by the index-th factory that serves the object in the
    // context, factories of its exact class first.
    CmObject* createView(CmObject* object, CmObject* argument, const char* contextName, int32 index = 0);
    int32 countViews(CmObject* object, const char* contextName) const;

    // Plug-in classes ----------------------------------------------------------
    bool registerWrapper(const char* interfaceId, WrapFunction wrap);
    bool registerWrapper(const Veltraxon::FUID& interfaceId, WrapFunction wrap);
    CmObject* wrapObject(Veltraxon::FUnknown* object);
    void addInitHook(IPluginInitHook* hook);
    void removeInitHook(IPluginInitHook* hook);
    // A strict reading of a class identifier: exactly 32 hexadecimal digits.
    static bool parseClassId(const char* text, Veltraxon::FUID& classId);
    // Whether `scanModule` gave up on the module at this path for this run.
    bool isFailedModule(const FPath& path) const;

    // Module manager hooks
    FModuleBase* createModule(FPath* path) override;
    bool restoreModule(FDefaults* group, FModuleBase* module) override;
    bool scanModule(FDefaults* group, FModuleBase* module) override;

    // IComponentFactory (not reference counted: addRef and release answer 1)
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 countClasses(const char* category) override { return countComponents(category); }
    const char* getClassName(const char* category, int32 index) override
    {
        return getComponentName(category, index);
    }
    Veltraxon::FUnknown* createInstance(const char* category, const char* name) override;
    void releaseInstance(Veltraxon::FUnknown* instance) override;
    tresult registerFactoryClasses(Veltraxon::FUnknown* factory, Veltraxon::FUnknown* context) override;

    const CmLinkedList& getDescriptions() const { return descriptions; }
    const CmLinkedList& getViewFactories() const { return viewFactories; }
    const CmLinkedList& getWrappers() const { return wrappers; }

    ~FComponentRegistry() override;

private:
    FComponentRegistry();

    // The index-th member of the category's run, or null.
    FComponentDescription* runMember(const char* category, int32 index) const;
    // Registers one plug-in class; the registry owns the result.
    FPluginComponent* registerPluginClass(FModule* module, const Veltraxon::PluginClassInfo16& info,
                                          const char16* pathText, const Veltraxon::ConstString& location);
    void showClassStatus(const Veltraxon::PluginClassInfo16& info);

    // CmComponentLayer
    Veltraxon::FUnknown* createInstanceById(const Veltraxon::FUID& classId) override;
    void addInstance(FModuleBase* module) override;
    void removeInstance(FModuleBase* module) override;

    CmLinkedList descriptions;
    CmLinkedList viewFactories;
    CmLinkedList wrappers;
    CmLinkedList failedModules;
    struct InitHooks;
    InitHooks* initHooks;
};
