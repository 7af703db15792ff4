/*
 * Keeps the sorted list of component descriptions and answers lookup, creation and listing from
 * it, beside separate lists of view factories, plug-in wrappers and failed modules. Built-in
 * components enter through registerComponent. Plug-in classes enter from a module's live factory
 * (scanModule), from the settings group such a scan wrote (restoreModule), or from a factory that
 * is already loaded (registerFactoryClasses); these routes all end in addDescription. Category
 * lookups depend on the sort order, which makes one category an unbroken run. Creation first finds
 * a description, then lets it make the object.
 */
#include "base/components/fcomponentregistry.h"

#include "base/components/fapplicationhooks.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fguifactories.h"
#include "base/components/fmodule.h"
#include "base/components/fplugincomponent.h"
#include "base/components/fviewcomponent.h"
#include "base/containers/cmtlinkedlist.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "platform/modules/modulefiles.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IComponentFactory, "7EA3DDA10790497797A48588C1B71185");

// The registry takes no reference on a hook, so a hook has to be removed before it is destroyed.
struct FComponentRegistry::InitHooks
{
    CmTLinkedList<IPluginInitHook*> list;
};

namespace
{

// Counted in 16-bit characters with the terminator included, so the last usable index is 1023.
constexpr int32 kProviderTextSize = 1024;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Copies a text into a fixed record field, cut to the field and terminated.
void copyField(char8* field, size_t size, const char* text)
{
    // Clearing first supplies the terminator: at most size - 1 bytes are copied after it, so the
    // last byte stays 0. A null text leaves an empty field.
    std::memset(field, 0, size);
    if (text) std::strncpy(field, text, size - 1);
}

// Here the size counts characters, not bytes, which is why callers pass 64 and not sizeof. With
// 64, at most 63 characters are copied and the last one stays 0.
void copyField(char16* field, size_t size, const char16* text)
{
    std::memset(field, 0, size * sizeof(char16));
    if (!text) return;
    for (size_t i = 0; i + 1 < size && text[i]; ++i)
        field[i] = text[i];
}

// Widening keeps each character's code, as the 16-bit record expects.
void widenField(char16* field, size_t size, const char8* text, size_t textSize)
{
    std::memset(field, 0, size * sizeof(char16));
    // The source is a record field that may be full and unterminated, so textSize bounds the
    // reading. The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9,
    // not 0xFFE9.
    for (size_t i = 0; i + 1 < size && i < textSize && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

// Differs from copyField in bounding the source as well, so a factory's field without a terminator
// is not read past its end.
void narrowCopy(char8* field, size_t size, const char8* text, size_t textSize)
{
    std::memset(field, 0, size);
    for (size_t i = 0; i + 1 < size && i < textSize && text[i]; ++i)
        field[i] = text[i];
}

// A record's 8-bit field as a terminated text.
template <size_t N>
std::string fieldString(const char8 (&field)[N])
{
    // A field filled to its last byte gives exactly N characters, because strnlen stops at N.
    return std::string(field, strnlen(field, N));
}

// Builds the settings key of one class entry: index 3 with "CID" gives "Class 03 - CID", and index
// 120 gives "Class 120 - CID". scanModule writes and restoreModule reads with these keys, so a
// change of the format makes stored groups unreadable.
std::string classKey(int32 index, const char* name)
{
    char key[64];
    std::snprintf(key, sizeof(key), "Class %02i - %s", static_cast<int>(index), name);
    return key;
}

// The class record of an index in its 16-bit form, from the richest
// interface the factory offers; false when the factory cannot tell.
bool getClassInfo16(IPluginFactory* factory, IPluginFactoryEx* factoryEx, IPluginFactory16* factory16,
                    int32 index, PluginClassInfo16& info)
{
    // Cleared first, so fields that a poorer interface cannot fill reach the caller as 0 or empty
    // text.
    std::memset(&info, 0, sizeof(info));
    // If the richest interface fails for an index, the poorer ones are not tried; the caller skips
    // that class.
    if (factory16) return factory16->getClassInfo16(index, &info) == kResultOk;
    if (factoryEx)
    {
        PluginClassInfoEx ex;
        std::memset(&ex, 0, sizeof(ex));
        if (factoryEx->getClassInfoEx(index, &ex) != kResultOk) return false;
        std::memcpy(info.cid, ex.cid, sizeof(info.cid));
        info.cardinality = ex.cardinality;
        narrowCopy(info.category, sizeof(info.category), ex.category, sizeof(ex.category));
        widenField(info.name, 64, ex.name, sizeof(ex.name));
        info.classFlags = ex.classFlags;
        narrowCopy(info.subCategories, sizeof(info.subCategories), ex.subCategories,
                   sizeof(ex.subCategories));
        widenField(info.vendor, 64, ex.vendor, sizeof(ex.vendor));
        widenField(info.version, 64, ex.version, sizeof(ex.version));
        widenField(info.sdkVersion, 64, ex.sdkVersion, sizeof(ex.sdkVersion));
        return true;
    }
    // The basic record gives identifier, cardinality, category and name. Flags, subcategories,
    // vendor and versions stay zero from the clearing above.
    PluginClassInfo basic;
    std::memset(&basic, 0, sizeof(basic));
    if (factory->getClassInfo(index, &basic) != kResultOk) return false;
    std::memcpy(info.cid, basic.cid, sizeof(info.cid));
    info.cardinality = basic.cardinality;
    narrowCopy(info.category, sizeof(info.category), basic.category, sizeof(basic.category));
    widenField(info.name, 64, basic.name, sizeof(basic.name));
    return true;
}

// Asks an object for an interface and returns null for a null object or a refusal. A successful
// answer carries a reference, which callers give back through releaseIf.
template <class Interface>
Interface* queryOf(FUnknown* object)
{
    void* answer = nullptr;
    if (!object || object->queryInterface(Interface::iid.toTUID(), &answer) != kResultOk) return nullptr;
    return static_cast<Interface*>(answer);
}

template <class Interface>
void releaseIf(Interface* object)
{
    if (object) object->release();
}

// Start-up: the registry answers IComponentFactory as a host class, and its
// module file type joins the program's file types.
FUnknown* componentFactoryGetter()
{
    // The cast selects the same base that queryInterface hands out for FUnknown, so both ways to
    // the registry yield one pointer and comparing identities works.
    return static_cast<IComponentFactory*>(FComponentRegistry::instance());
}

void registerHostClass()
{
    FHostClasses::registerClass(IComponentFactory::iid.toTUID(), componentFactoryGetter);
}

void addModuleFileType()
{
    // The module type is a static object of the manager, alive for the whole run.
    FFileType::registerFileType(const_cast<FFileType*>(&FComponentRegistry::instance()->getModuleFileType()));
}

struct RegistryStartup
{
    // Runs during static initialisation. Asking for the instance makes the registry, and with it
    // installs the component layer, before main starts; the host class is left to a registrar.
    RegistryStartup()
    {
        FComponentRegistry::instance();
        FHostClasses::addRegistrar(registerHostClass);
    }
} gRegistryStartup;

FPreInitializer gRegistryPreInitializer(addModuleFileType, "FComponentRegistry", 0);

} // namespace

// ---------------------------------------------------------------------------

FComponentRegistry* FComponentRegistry::instance()
{
    // Made on the first call, so static objects in other source files can register components
    // whatever order they are initialised in.
    static FComponentRegistry registry;
    return &registry;
}

FComponentRegistry::FComponentRegistry() : FModuleManager(u"Components"), initHooks(new InitHooks)
{
    // Ownership has to be set before anything is added: the lists then keep the reference that
    // comes with a new element and let go of it on removal.
    descriptions.ownership = 1;
    viewFactories.ownership = 1;
    wrappers.ownership = 1;
    failedModules.ownership = 1;
    // Comes last, so the layer is reachable only once the lists are ready.
    CmComponentLayer::install(this);
}

FComponentRegistry::~FComponentRegistry()
{
    // Plug-in objects are released while their modules are still held.
    descriptions.removeAll();
    viewFactories.removeAll();
    wrappers.removeAll();
    failedModules.removeAll();
    delete initHooks;
    // A layer that someone else installed in the meantime is left in place.
    if (CmComponentLayer::current() == this) CmComponentLayer::install(nullptr);
}

// Registration -----------------------------------------------------------------

bool FComponentRegistry::registerComponent(const char* category, const char* name, int32 cardinality,
                                           ComponentCreateFunction create, const char* classId)
{
    // The new description's single reference passes to addDescription, which also disposes of it
    // on refusal. A null category or name becomes an empty text in the description.
    return addDescription(new FComponentDescription(category, name, create, cardinality, classId));
}

// Category "Audio" gives "Components\Category Audio\Available". addDescription reads and
// saveAvailability writes under this group, so both must build it here.
void FComponentRegistry::getAvailabilityGroup(const char* category, std::string& group)
{
    group = std::string("Components\\Category ") + (category ? category : "") + "\\Available";
}

// Takes over the caller's reference whatever the outcome: the list keeps it on success, and it is
// released on refusal. After false the caller must not touch the description again.
bool FComponentRegistry::addDescription(FComponentDescription* description)
{
    if (!description) return false;
    std::string group;
    getAvailabilityGroup(description->getCategory(), group);
    // Starts as available; a stored 0 switches the component off, and other numbers count as on.
    int32 value = 1;
    FDefaultPool::instance()->getInt(group.c_str(), description->getName8(), value);
    description->setAvailable(value != 0);
    if (FApplicationHooks* hooks = FApplicationHooks::current()) hooks->componentAdded(description);
    if (descriptions.addSorted(description)) return true;
    description->release();
    return false;
}

// Lookup -----------------------------------------------------------------------

FComponentDescription* FComponentRegistry::runMember(const char* category, int32 index) const
{
    if (index < 0) return nullptr;
    // Counts the members of the run passed so far. Take categories A, B, B, C and a request for B
    // at index 1: A is skipped with k at 0, the first B raises k to 1, and the second B matches.
    // Index 2 would meet C with k above 0 and stop there with null.
    int32 k = 0;
    CmIterator* iterator = descriptions.newIterator();
    FComponentDescription* found = nullptr;
    while (CmObject* element = iterator->next())
    {
        auto* description = static_cast<FComponentDescription*>(element);
        if (description->getCategoryString() == category)
        {
            if (k++ == index)
            {
                found = description;
                break;
            }
        }
        else if (k > 0)
            break;
    }
    // The loop leaves by break rather than return so that the iterator is deleted on every way
    // out.
    delete iterator;
    return found;
}

namespace
{

// Calls `visit` for each member of the category's run until it answers false.
template <class Visit>
void walkRun(const CmLinkedList& descriptions, const char* category, Visit visit)
{
    // Here k merely tells whether the run has begun; once it has, the first other category ends
    // the walk. This holds only while the list stays sorted by category.
    int32 k = 0;
    CmIterator* iterator = descriptions.newIterator();
    while (CmObject* element = iterator->next())
    {
        auto* description = static_cast<FComponentDescription*>(element);
        if (description->getCategoryString() == category)
        {
            ++k;
            if (!visit(description)) break;
        }
        else if (k > 0)
            break;
    }
    delete iterator;
}

} // namespace

FComponentDescription* FComponentRegistry::getDescription(const char* category, int32 index) const
{
    return runMember(category, index);
}

FComponentDescription* FComponentRegistry::findDescription(const char* category, const char* name) const
{
    if (!name) return nullptr;
    String wanted(name);
    FComponentDescription* found = nullptr;
    walkRun(descriptions, category,
            [&](FComponentDescription* description)
            {
                const String& own = description->getNameString();
                // The lengths must agree as well as the text, so asking for "Mix" does not find
                // "Mixer".
                if (own.length() == wanted.length() && own.compareAt(0, wanted, -1, true) == 0)
                    found = description;
                return found == nullptr;
            });
    return found;
}

FComponentDescription* FComponentRegistry::findById(const FUID& classId) const
{
    // The list is sorted by category and name, not by identifier, so this search goes through it
    // from the start and returns the first match.
    CmIterator* iterator = descriptions.newIterator();
    FComponentDescription* found = nullptr;
    while (CmObject* element = iterator->next())
    {
        auto* description = static_cast<FComponentDescription*>(element);
        if (description->getClassId() == classId)
        {
            found = description;
            break;
        }
    }
    delete iterator;
    return found;
}

FComponentDescription* FComponentRegistry::findByNumber(const char* category, int32 number) const
{
    FComponentDescription* found = nullptr;
    walkRun(descriptions, category,
            [&](FComponentDescription* description)
            {
                // Peeking avoids handing out a number to each description the search passes. A
                // search for -1 therefore finds the first member whose number was not yet
                // requested.
                if (description->peekUniqueNumber() == number) found = description;
                return found == nullptr;
            });
    return found;
}

FComponentDescription* FComponentRegistry::findDescriptionForObject(CmObject* object,
                                                                    const char* category) const
{
    if (!object) return nullptr;
    FComponentDescription* exact = nullptr;
    // Component names are compared with class names here. An exact match ends the walk at once,
    // while the passed members are kept for the inheritance test, so an exact class wins even if a
    // base class stands earlier in the list.
    std::vector<FComponentDescription*> others;
    walkRun(descriptions, category,
            [&](FComponentDescription* description)
            {
                if (object->isTypeOf(description->getName8()))
                {
                    exact = description;
                    return false;
                }
                others.push_back(description);
                return true;
            });
    if (exact) return exact;
    // Without an exact match, list order decides and not closeness of inheritance. If B derives
    // from A, an object of a class derived from B gets A's description when A stands before B.
    for (FComponentDescription* description : others)
        if (object->isA(description->getName8())) return description;
    return nullptr;
}

int32 FComponentRegistry::countComponents(const char* category)
{
    // Scanning first lets plug-ins of the standard folder be counted. The lookups by index do not
    // scan, and newly added members can shift positions, so callers should take the count before
    // they use indexes.
    scanStandardFolder();
    int32 count = 0;
    walkRun(descriptions, category,
            [&](FComponentDescription*)
            {
                ++count;
                return true;
            });
    return count;
}

int32 FComponentRegistry::getCardinality(const char* category, int32 index) const
{
    FComponentDescription* description = runMember(category, index);
    // An unknown category or index answers 1, the value of kOneInstance, so a caller cannot tell
    // it from a real single-instance component.
    return description ? description->getCardinality() : 1;
}

const char* FComponentRegistry::getComponentName(const char* category, int32 index) const
{
    FComponentDescription* description = runMember(category, index);
    // The text belongs to the description and must not be freed; a later setName makes it invalid.
    return description ? description->getName8() : nullptr;
}

const char* FComponentRegistry::getNameById(const FUID& classId) const
{
    FComponentDescription* description = findById(classId);
    return description ? description->getName8() : nullptr;
}

bool FComponentRegistry::isActiveById(const FUID& classId) const
{
    FComponentDescription* description = findById(classId);
    // An identifier that is not registered counts as inactive.
    return description && description->isAvailable();
}

// Creation ---------------------------------------------------------------------

CmObject* FComponentRegistry::createComponent(FUnknown* context, const char* category, const char* name)
{
    FComponentDescription* description = findDescription(category, name);
    // A found description makes the object, and the caller receives its reference. Null can mean
    // an unknown name as well as a failed creation.
    return description ? description->createInstance(context) : nullptr;
}

CmObject* FComponentRegistry::createComponentByIndex(FUnknown* context, const char* category, int32 index)
{
    FComponentDescription* description = getDescription(category, index);
    return description ? description->createInstance(context) : nullptr;
}

CmObject* FComponentRegistry::createComponentById(FUnknown* context, const FUID& classId)
{
    FComponentDescription* description = findById(classId);
    return description ? description->createInstance(context) : nullptr;
}

FUnknown* FComponentRegistry::createInstanceById(const FUID& classId, bool wrap)
{
    FComponentDescription* description = findById(classId);
    // Goes through instantiate, not createInstance, so no context is passed and a plug-in class
    // can decide what wrap means for it.
    return description ? description->instantiate(wrap) : nullptr;
}

CmObject* FComponentRegistry::createComponentByClass(CmObject* object, const char* category)
{
    FComponentDescription* description = findDescriptionForObject(object, category);
    // The object serves twice: its class selects the description, and it is then passed on as the
    // creation context. A null object finds no description and gives null.
    return description ? description->createInstance(object) : nullptr;
}

namespace
{

// Consumes the object when its class does not fit, so callers of the checked creation methods get
// either the wanted class or null, with nothing left to release.
CmObject* checked(CmObject* object, const char* className)
{
    if (object && !object->isA(className))
    {
        object->release();
        return nullptr;
    }
    return object;
}

} // namespace

CmObject* FComponentRegistry::createCheckedComponent(const char* className, FUnknown* context,
                                                     const char* category, const char* name)
{
    return checked(createComponent(context, category, name), className);
}

CmObject* FComponentRegistry::createCheckedComponentByIndex(const char* className, FUnknown* context,
                                                            const char* category, int32 index)
{
    return checked(createComponentByIndex(context, category, index), className);
}

CmObject* FComponentRegistry::createCheckedComponentById(const char* className, FUnknown* context,
                                                         const FUID& classId)
{
    return checked(createComponentById(context, classId), className);
}

// Lists --------------------------------------------------------------------------

UMenu* FComponentRegistry::createMenu(const char* category, CmObject* target)
{
    FGuiFactories* factories = FGuiFactories::current();
    // Without installed GUI factories, as in a tool, there is no menu and the answer is null.
    return factories ? factories->createComponentMenu(*this, category, target) : nullptr;
}

UStringListValue* FComponentRegistry::createNameList(const char* category)
{
    // The list belongs to the caller. An empty category gives null instead of an empty list, and
    // no folder is scanned, so plug-ins not yet registered are missing from it.
    auto* list = new UStringListValue(nullptr);
    walkRun(descriptions, category,
            [&](FComponentDescription* description)
            {
                list->appendString(description->getName());
                return true;
            });
    if (list->count() > 0) return list;
    list->release();
    return nullptr;
}

// Availability ---------------------------------------------------------------------

void FComponentRegistry::saveAvailability(const char* category)
{
    std::string group;
    getAvailabilityGroup(category, group);
    // The count triggers the folder scan, so it has to come before the loop for the indexes to
    // stay in step with the list. The entries use the group and the 8-bit name that addDescription
    // reads when the component is registered again.
    int32 count = countComponents(category);
    for (int32 index = 0; index < count; ++index)
        if (FComponentDescription* description = getDescription(category, index))
            FDefaultPool::instance()->setInt(group.c_str(), description->getName8(),
                                             description->isAvailable() ? 1 : 0);
}

int32 FComponentRegistry::scanSharedComponentFolders()
{
    std::vector<FNPath> folders;
    // The order matters for duplicates: module scanning skips a class identifier that is already
    // registered, so a copy from the first folder wins over one from the user's folder.
    for (bool user : {false, true})
    {
        std::string native;
        // A support folder that cannot be determined is passed over, and so is one without a
        // component folder inside; neither stops the other from being scanned.
        if (!Platform::applicationSupportFolder(user, native)) continue;
        native += "/Veltraxon/Components";
        if (Platform::folderExists(native)) folders.push_back(FNPath::fromNative(native, true));
    }
    int32 count = 0;
    for (FNPath& folder : folders)
        count += scanFolder(&folder, nullptr);
    return count;
}

// View factories -------------------------------------------------------------------

bool FComponentRegistry::registerFactory(const char* className, const char* contextName,
                                         ViewCreateFunction create)
{
    // Appended, not sorted: registration order is what the index of createView counts through.
    return viewFactories.append(new FViewComponent(className, contextName, create));
}

CmObject* FComponentRegistry::createView(CmObject* object, CmObject* argument, const char* contextName,
                                         int32 index)
{
    if (!object || !contextName) return nullptr;
    int32 k = 0;
    CmIterator* iterator = viewFactories.newIterator();
    // Factories of the object's own class first; one that answers null hands
    // over to the inheritance pass.
    while (CmObject* element = iterator->next())
    {
        auto* factory = static_cast<FViewComponent*>(element);
        // The first pass wants the object's own class. With index 0 a factory for that class is
        // therefore asked before one for a base class, even if the base class factory was
        // registered earlier.
        if (!object->isTypeOf(factory->getClassName()) ||
            std::strcmp(factory->getContextName(), contextName) != 0)
            continue;
        if (k != index)
        {
            ++k;
            continue;
        }
        if (CmObject* view = factory->createView(object, argument))
        {
            delete iterator;
            return view;
        }
        break;
    }
    // The same iterator is rewound for the second pass, where isA also accepts factories of base
    // classes. With index 0 and no exact factory, the first match in registration order makes the
    // view.
    iterator->first();
    CmObject* view = nullptr;
    while (CmObject* element = iterator->next())
    {
        auto* factory = static_cast<FViewComponent*>(element);
        if (!object->isA(factory->getClassName()) || std::strcmp(factory->getContextName(), contextName) != 0)
            continue;
        if (k == index)
        {
            view = factory->createView(object, argument);
            break;
        }
        ++k;
    }
    delete iterator;
    return view;
}

int32 FComponentRegistry::countViews(CmObject* object, const char* contextName) const
{
    if (!object || !contextName) return 0;
    int32 count = 0;
    CmIterator* iterator = viewFactories.newIterator();
    while (CmObject* element = iterator->next())
    {
        auto* factory = static_cast<FViewComponent*>(element);
        // Own class and base classes are counted together, since isA accepts both. Context names
        // must match exactly, including case.
        if (object->isA(factory->getClassName()) && std::strcmp(factory->getContextName(), contextName) == 0)
            ++count;
    }
    delete iterator;
    return count;
}

// Plug-in classes ------------------------------------------------------------------

bool FComponentRegistry::registerWrapper(const char* interfaceId, WrapFunction wrap)
{
    // A null text registers a wrapper with an empty identifier, which wrapObject passes over.
    return registerWrapper(interfaceId ? FUID(interfaceId) : FUID(), wrap);
}

bool FComponentRegistry::registerWrapper(const FUID& interfaceId, WrapFunction wrap)
{
    wrappers.ownership = 1;
    return wrappers.append(new FPluginWrapper(interfaceId, wrap));
}

CmObject* FComponentRegistry::wrapObject(FUnknown* object)
{
    if (!object) return nullptr;
    CmIterator* iterator = wrappers.newIterator();
    FPluginWrapper* chosen = nullptr;
    while (CmObject* element = iterator->next())
    {
        auto* wrapper = static_cast<FPluginWrapper*>(element);
        if (!wrapper->getInterfaceId().isValid()) continue;
        void* answer = nullptr;
        // The query is just a test of support, so the reference it returns is given back at once.
        // Wrappers are tried in registration order and the first supported interface decides.
        if (object->queryInterface(wrapper->getInterfaceId().toTUID(), &answer) == kResultOk && answer)
        {
            static_cast<FUnknown*>(answer)->release();
            chosen = wrapper;
            break;
        }
    }
    delete iterator;
    // A chosen wrapper without a function ends the attempt; later wrappers are not tried.
    if (!chosen || !chosen->getWrapFunction()) return nullptr;
    // The wrap function sees the object through a delegating holder. The local reference on the
    // holder is dropped right after the call, so a result that goes on using the holder must have
    // added its own.
    auto* holder = new CmDelegatingUnknown(object, nullptr);
    CmObject* result = chosen->getWrapFunction()(holder, nullptr);
    holder->release();
    return result;
}

void FComponentRegistry::addInitHook(IPluginInitHook* hook)
{
    // Hooks hear of classes restored or scanned from now on; classes registered earlier are not
    // reported again.
    if (hook) initHooks->list.add(hook);
}

void FComponentRegistry::removeInitHook(IPluginInitHook* hook)
{
    initHooks->list.remove(hook);
}

bool FComponentRegistry::parseClassId(const char* text, FUID& classId)
{
    // The form is checked before conversion: exactly 32 hex digits in either case. Text with
    // braces or dashes is longer and is refused here.
    if (!text || std::strlen(text) != 32) return false;
    for (int32 i = 0; i < 32; ++i)
        if (!isHexDigit(text[i])) return false;
    return classId.fromString(text);
}

bool FComponentRegistry::isFailedModule(const FPath& path) const
{
    // scanModule fills this list and asks it before loading, so a module that gave nothing is not
    // loaded again by each later scan.
    return failedModules.find(&path) != nullptr;
}

// Module manager hooks -----------------------------------------------------------

FModuleBase* FComponentRegistry::createModule(FPath* path)
{
    return new FModule(path);
}

void FComponentRegistry::showClassStatus(const PluginClassInfo16& info)
{
    FApplicationHooks* hooks = FApplicationHooks::current();
    // Without an application there is no splash to write to, so the text is not even built.
    if (!hooks) return;
    String status(fieldString(info.category).c_str());
    // Widened before the 16-bit name is appended. Category "Audio" and name "Delay" end up as
    // "Audio -> Delay".
    status.toWideString();
    status.append(u" -> ");
    int32 nameLength = 0;
    // The name may fill its field without a terminator, so counting stops at 63 characters.
    while (nameLength < 63 && info.name[nameLength])
        ++nameLength;
    status.append(info.name, nameLength);
    hooks->showStartStatus(status.text16());
}

FPluginComponent* FComponentRegistry::registerPluginClass(FModule* module, const PluginClassInfo16& info,
                                                          const char16* pathText, const ConstString& location)
{
    auto* component = new FPluginComponent(module, info, pathText);
    // Set before the description is added, because the application's componentAdded hook already
    // sees the component inside addDescription.
    component->setLocation(location);
    // On refusal addDescription has released the component, so null is returned rather than a
    // pointer that may be dead.
    return addDescription(component) ? component : nullptr;
}

bool FComponentRegistry::restoreModule(FDefaults* group, FModuleBase* moduleBase)
{
    // Rebuilds a module's components from the settings group that scanModule wrote, without asking
    // the module for its factory. False means that the group cannot stand in for a scan.
    if (!group || !moduleBase || !moduleBase->isA("FModule")) return false;
    auto* module = static_cast<FModule*>(moduleBase);

    PluginFactoryInfo factoryInfo;
    std::memset(&factoryInfo, 0, sizeof(factoryInfo));
    copyField(factoryInfo.vendor, sizeof(factoryInfo.vendor), group->getString8("Vendor"));
    copyField(factoryInfo.url, sizeof(factoryInfo.url), group->getString8("Url"));
    copyField(factoryInfo.email, sizeof(factoryInfo.email), group->getString8("Email"));
    factoryInfo.flags = group->getInt("Flags");
    // Stored in the module before the checks, so the module keeps this information even when the
    // group is then refused.
    module->setFactoryInfo(factoryInfo);

    // Discardable classes have no stored records, and modules without 16-bit texts are not used,
    // so neither kind can be restored.
    if ((factoryInfo.flags & PluginFactoryInfo::kClassesDiscardable) ||
        !(factoryInfo.flags & PluginFactoryInfo::kUnicode))
        return false;
    // Backs up the flag test above: scanModule stores -1 for discardable classes, which fails the
    // check just as a count of 0 does.
    int32 count = group->getInt("NumClasses");
    if (count < 1) return false;

    // Every class must be complete before any is registered.
    std::vector<PluginClassInfo16> records;
    for (int32 index = 0; index < count; ++index)
    {
        PluginClassInfo16 info;
        std::memset(&info, 0, sizeof(info));
        const char16* cidText = group->getWideString(classKey(index, "CID").c_str());
        // A missing or malformed identifier, cardinality, category or name rejects the whole
        // group. With three classes and a fault in the last, nothing is registered. The remaining
        // texts are optional and stay empty when absent.
        if (!cidText) return false;
        String cid(cidText);
        FUID classId;
        // The identifier is stored as 16-bit text, so it is narrowed before the digits are
        // checked.
        if (!cid.toMultiByte() || !parseClassId(cid.text8(), classId)) return false;
        classId.toBytes(info.cid);
        // The form with a result tells a missing entry from a stored number, which the plain
        // getInt used for the flags below does not do here.
        if (!group->getInt(classKey(index, "Cardinality").c_str(), info.cardinality)) return false;
        const char* category = group->getString8(classKey(index, "Category").c_str());
        const char16* name = group->getWideString(classKey(index, "Name").c_str());
        if (!category || !name) return false;
        copyField(info.category, sizeof(info.category), category);
        copyField(info.name, 64, name);
        info.classFlags = static_cast<uint32>(group->getInt(classKey(index, "ClassFlags").c_str()));
        copyField(info.subCategories, sizeof(info.subCategories),
                  group->getString8(classKey(index, "SubCategories").c_str()));
        copyField(info.vendor, 64, group->getWideString(classKey(index, "Vendor").c_str()));
        copyField(info.version, 64, group->getWideString(classKey(index, "Version").c_str()));
        copyField(info.sdkVersion, 64, group->getWideString(classKey(index, "SdkVersion").c_str()));
        records.push_back(info);
    }

    String location;
    if (module->getPath()) getRelativePath(*module->getPath(), location);
    for (size_t index = 0; index < records.size(); ++index)
    {
        const PluginClassInfo16& info = records[index];
        // The first registration of an identifier stays; this also skips a second record with the
        // same identifier inside this group.
        if (findById(FUID(info.cid))) continue;
        registerPluginClass(module, info, nullptr, location);
        showClassStatus(info);
        // Hooks receive the position in the stored group, not a count of registered classes, so it
        // still matches the class keys when an earlier record was skipped.
        for (auto* node = initHooks->list.getHead(); node; node = node->next)
            node->value->restoreClass(module, info, static_cast<int32>(index), group);
    }
    // True means that the group was complete, even if its classes were all registered before.
    return true;
}

bool FComponentRegistry::scanModule(FDefaults* group, FModuleBase* moduleBase)
{
    if (!group || !moduleBase || !moduleBase->isA("FModule")) return false;
    auto* module = static_cast<FModule*>(moduleBase);
    // A module already marked as failed is turned away before its factory is requested, which
    // saves loading it again.
    if (module->getPath() && isFailedModule(*module->getPath())) return false;

    bool registered = false;
    IPluginFactory* factory = module->getFactory(true);
    if (factory && factory->countClasses() > 0)
    {
        PluginFactoryInfo factoryInfo;
        std::memset(&factoryInfo, 0, sizeof(factoryInfo));
        factory->getFactoryInfo(&factoryInfo);
        // Factories that cannot give 16-bit class texts are not used; that is
        // no fault of this copy of the module, so it is not marked failed.
        if (!(factoryInfo.flags & PluginFactoryInfo::kUnicode)) return false;
        module->setFactoryInfo(factoryInfo);

        // Discardable classes are registered from the live factory but not recorded. The -1 stored
        // below as their number makes restoreModule refuse the group, so they are read from the
        // module again. Otherwise a factory with 3 classes stores 3, and the keys run from "Class
        // 00" to "Class 02".
        bool discardable = (factoryInfo.flags & PluginFactoryInfo::kClassesDiscardable) != 0;
        group->setString8("Vendor", fieldString(factoryInfo.vendor).c_str());
        group->setString8("Url", fieldString(factoryInfo.url).c_str());
        group->setString8("Email", fieldString(factoryInfo.email).c_str());
        group->setInt("Flags", factoryInfo.flags);
        group->setInt("NumClasses", discardable ? -1 : factory->countClasses());

        // Both may be null. getClassInfo16 then falls back to the next poorer interface.
        auto* factoryEx = queryOf<IPluginFactoryEx>(factory);
        auto* factory16 = queryOf<IPluginFactory16>(factory);
        String location;
        if (module->getPath()) getRelativePath(*module->getPath(), location);

        for (int32 index = 0; index < factory->countClasses(); ++index)
        {
            PluginClassInfo16 info;
            if (!getClassInfo16(factory, factoryEx, factory16, index, info)) continue;
            // Tested before the settings are written, so a class that another module already
            // supplies leaves no record in this group.
            if (findById(FUID(info.cid))) continue;
            if (!discardable)
            {
                // 32 hex digits and the terminator, the form that parseClassId accepts on
                // restoring.
                char digits[33];
                FUID(info.cid).toString(digits);
                String cid(digits);
                cid.toWideString();
                // The cut is made on a copy; the component and the hooks receive the record as the
                // factory gave it.
                PluginClassInfo16 bounded = info;
                // The texts are stored terminated within their fields.
                bounded.name[63] = bounded.vendor[63] = bounded.version[63] = bounded.sdkVersion[63] = 0;
                group->setWideString(classKey(index, "CID").c_str(), cid.text16());
                group->setInt(classKey(index, "Cardinality").c_str(), info.cardinality);
                group->setString8(classKey(index, "Category").c_str(), fieldString(info.category).c_str());
                group->setWideString(classKey(index, "Name").c_str(), bounded.name);
                // The flags are stored as a signed number and cast back on restoring, which keeps
                // their bits even when the top one is set.
                group->setInt(classKey(index, "ClassFlags").c_str(), static_cast<int32>(info.classFlags));
                group->setString8(classKey(index, "SubCategories").c_str(),
                                  fieldString(info.subCategories).c_str());
                group->setWideString(classKey(index, "Vendor").c_str(), bounded.vendor);
                group->setWideString(classKey(index, "Version").c_str(), bounded.version);
                group->setWideString(classKey(index, "SdkVersion").c_str(), bounded.sdkVersion);
            }
            registerPluginClass(module, info, nullptr, location);
            showClassStatus(info);
            // Hooks run after the class entries are written and receive the same group, so they
            // can keep data of their own beside them for restoreClass.
            for (auto* node = initHooks->list.getHead(); node; node = node->next)
                node->value->scanClass(module, info, index, group);
            registered = true;
        }
        // Given back before the module's use ends below, since the code behind these interfaces
        // lives in the module.
        releaseIf(factoryEx);
        releaseIf(factory16);
    }
    module->releaseUse();
    if (!registered)
    {
        // Reached when there was no factory, no class, or no class that was new. The list owns its
        // elements, so it gets a copy of the path and leaves the module's own alone.
        if (module->getPath()) failedModules.append(module->getPath()->clone());
        return false;
    }
    return true;
}

// IComponentFactory ----------------------------------------------------------------

tresult FComponentRegistry::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    // Both identifiers answer with the IComponentFactory base. No reference is counted here, as
    // the registry is a static object and does not depend on its callers' references.
    if (iidEqual(iid, FUnknown::iid.toTUID()) || iidEqual(iid, IComponentFactory::iid.toTUID()))
    {
        *obj = static_cast<IComponentFactory*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

FUnknown* FComponentRegistry::createInstance(const char* category, const char* name)
{
    FComponentDescription* description = nullptr;
    // The category "UID" is reserved: the name is then read as a class identifier of 32 hex
    // digits. A malformed one gives null at once and is not tried as an ordinary name.
    if (category && std::strcmp(category, "UID") == 0)
    {
        FUID classId;
        if (!parseClassId(name, classId)) return nullptr;
        description = findById(classId);
    }
    else
        description = findDescription(category, name);
    return description ? description->instantiate(false) : nullptr;
}

void FComponentRegistry::releaseInstance(FUnknown* instance)
{
    if (!instance) return;
    void* answer = nullptr;
    // Plug-in components are searched by an object's FUnknown pointer. An object that does not
    // give one cannot be looked up, so it just loses the caller's reference.
    if (instance->queryInterface(FUnknown::iid.toTUID(), &answer) != kResultOk || !answer)
    {
        instance->release();
        return;
    }
    auto* unknown = static_cast<FUnknown*>(answer);
    // The queried reference can go at once, because the caller's own still keeps the object alive
    // during the search.
    unknown->release();
    FPluginComponent* owner = nullptr;
    CmIterator* iterator = descriptions.newIterator();
    while (CmObject* element = iterator->next())
    {
        // The class test comes first, since the cast is valid for plug-in components alone;
        // built-in descriptions share the list.
        if (element->isA("FPluginComponent") && static_cast<FPluginComponent*>(element)->hasInstance(unknown))
        {
            owner = static_cast<FPluginComponent*>(element);
            break;
        }
    }
    delete iterator;
    // The caller's reference goes first: forgetting the entry may end the
    // module's last use and unload the code the object runs on.
    instance->release();
    // The object may be gone by now, so the pointer must serve as an address to look up and not be
    // called through.
    if (owner) owner->forgetInstance(unknown);
}

tresult FComponentRegistry::registerFactoryClasses(FUnknown* factoryUnknown, FUnknown* context)
{
    // Registers the classes of a factory that a known module has already loaded; a factory that
    // belongs to no module in the list is refused. Unlike scanModule it writes no settings, shows
    // no status and calls no init hooks.
    if (!factoryUnknown) return kInvalidArgument;
    FModule* module = nullptr;
    CmIterator* iterator = modules.newIterator();
    while (CmObject* element = iterator->next())
    {
        if (!element->isA("FModule")) continue;
        auto* candidate = static_cast<FModule*>(element);
        IPluginFactory* loaded = candidate->getLoadedFactory();
        // The factory is recognised by address, after a cast to the type the caller passed, so
        // both sides compare as the same base.
        if (loaded && static_cast<FUnknown*>(loaded) == factoryUnknown)
        {
            module = candidate;
            break;
        }
    }
    delete iterator;
    if (!module) return kInvalidArgument;

    IPluginFactory* factory = module->getLoadedFactory();
    auto* factoryEx = queryOf<IPluginFactoryEx>(factory);
    auto* factory16 = queryOf<IPluginFactory16>(factory);
    // A null context gives no provider; the classes are then registered with no path text and an
    // empty location.
    auto* provider = queryOf<IComponentInfoProvider>(context);

    int32 count = factory->countClasses();
    for (int32 index = 0; index < count; ++index)
    {
        PluginClassInfo16 info;
        if (!getClassInfo16(factory, factoryEx, factory16, index, info)) continue;
        // Calling this again for the same factory adds nothing, because its identifiers are found
        // here.
        if (findById(FUID(info.cid))) continue;
        // Declared inside the loop, so both texts start empty for each class and nothing is
        // carried over from the class before.
        char16 pathText[kProviderTextSize] = {};
        char16 locationText[kProviderTextSize] = {};
        bool hasPath = false;
        if (provider)
        {
            hasPath = provider->getInstancePath(&info, pathText, kProviderTextSize) == kResultOk;
            if (provider->getLocation(&info, locationText, kProviderTextSize) != kResultOk)
                locationText[0] = 0;
            // Whatever the provider wrote, the texts end inside the buffers.
            pathText[kProviderTextSize - 1] = locationText[kProviderTextSize - 1] = 0;
        }
        // A refused path is passed as null, not as empty text, while a refused location becomes
        // empty. The result is not checked, so one refused class does not stop the rest.
        registerPluginClass(module, info, hasPath ? pathText : nullptr, ConstString(locationText));
    }
    releaseIf(factoryEx);
    releaseIf(factory16);
    releaseIf(provider);
    // Success means that the factory was recognised, even if no class was new.
    return kResultOk;
}

// CmComponentLayer ---------------------------------------------------------------

FUnknown* FComponentRegistry::createInstanceById(const FUID& classId)
{
    // The component layer's short form asks for the object without wrapping.
    return createInstanceById(classId, false);
}

void FComponentRegistry::addInstance(FModuleBase* module)
{
    // A null module is ignored, so objects without a module can go through the same calls.
    if (module) module->addInstance();
}

void FComponentRegistry::removeInstance(FModuleBase* module)
{
    // Must pair with an earlier addInstance for the same module, or its count of live objects no
    // longer fits.
    if (module) module->removeInstance();
}
