#include "editors/controllers/meditorconstructor.h"

#include "base/containers/cmarray.h"
#include "base/object/finitializer.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/timeview/mtimeview.h"
#include "gui/editing/geditcontroller.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

#include <cstring>

namespace
{

// Owns its constructors from the start, so that nothing registered before
// the start-up record runs is lost; destroyed at exit, releasing them.
CmArray& constructorRegistry()
{
    static CmArray* list = []
    {
        static CmArray array(0, 10);
        array.ownership = 1;
        return &array;
    }();
    return *list;
}

FInitializer editorConstructorInitializer(&MEditorConstructor::initializeRegistry, "MEditorConstructor");

MContext* constructorContextOf(CmObject* object)
{
    return object && object->isA("MContext") ? static_cast<MContext*>(object) : nullptr;
}

MEvent* constructorOwnerOf(CmObject* object)
{
    MContext* context = constructorContextOf(object);
    return context ? context->getOwner() : nullptr;
}

template <typename Visit>
void constructorForEach(const CmContainer& container, Visit visit)
{
    CmIterator* iterator = container.newIterator();
    while (!iterator->done())
        if (CmObject* object = iterator->next()) visit(object);
    delete iterator;
}

// The unit's context whose owner is the event; null when none.
MContext* constructorContextWithOwner(MEditUnitController& unit, MEvent* owner)
{
    if (!owner) return nullptr;
    const CmLinkedList& list = unit.getContexts();
    for (int32 i = 0, n = list.count(); i < n; ++i)
        if (MContext* context = constructorContextOf(list.at(i)); context && context->getOwner() == owner)
            return context;
    return nullptr;
}

// Maps a hidden or collapsed window again and asks the window manager to
// activate it (_NET_ACTIVE_WINDOW), which raises it.
void constructorShowInFront(UWindow* window)
{
    if (window->isCollapsed()) window->collapse(false);
    if (!window->isVisible()) window->show();
    window->bringToFront();
}

// What a group stands for in the registry.
MEditorConstructor* constructorStandIn(MEditorConstructor* constructor)
{
    if (!constructor || !constructor->isA("MMultiEditorConstructor")) return constructor;
    auto* group = static_cast<MMultiEditorConstructor*>(constructor);
    return group->getMain() ? group->getMain() : group->getDefault();
}

} // namespace

// ---------------------------------------------------------------------------
// MEditorConstructor

void MEditorConstructor::filterContexts(const CmContainer& contexts, CmContainer& out)
{
    constructorForEach(contexts,
                       [&](CmObject* object)
                       {
                           if (MEvent* owner = constructorOwnerOf(object); owner && canEdit(owner))
                               out.add(object);
                       });
}

MEditUnitController* MEditorConstructor::getEditUnitController(const CmContainer& contexts)
{
    CmArray created;
    created.ownership = 1;
    if (!createControllers(contexts, created) || created.count() == 0) return nullptr;
    CmObject* first = created.at(0);
    if (!first || !first->isA("MEditUnitController")) return nullptr;
    first->retain();
    return static_cast<MEditUnitController*>(first);
}

void MEditorConstructor::registerConstructor(MEditorConstructor* constructor)
{
    if (constructor) constructorRegistry().add(constructor);
}

MEditorConstructor* MEditorConstructor::findConstructorFor(CmObject* object)
{
    if (!object) return nullptr;
    CmArray& registry = constructorRegistry();
    for (int32 i = 0; i < registry.count(); ++i)
    {
        MEditorConstructor* candidate = constructorStandIn(static_cast<MEditorConstructor*>(registry.at(i)));
        if (candidate && candidate->canEdit(object)) return candidate;
    }
    return nullptr;
}

bool MEditorConstructor::expandContexts(const CmContainer&, CmContainer&, CmObject*, bool)
{
    return false;
}

int32 MEditorConstructor::countConstructors()
{
    return constructorRegistry().count();
}

MEditorConstructor* MEditorConstructor::getConstructor(int32 index)
{
    CmArray& registry = constructorRegistry();
    if (index < 0 || index >= registry.count()) return nullptr;
    return static_cast<MEditorConstructor*>(registry.at(index));
}

bool MEditorConstructor::unregisterConstructor(MEditorConstructor* constructor)
{
    CmArray& registry = constructorRegistry();
    for (int32 i = 0; i < registry.count(); ++i)
        if (registry.at(i) == constructor) return registry.removeAt(i);
    return false;
}

void MEditorConstructor::initializeRegistry()
{
    constructorRegistry();
}

// ---------------------------------------------------------------------------
// MEventEditorConstructor

MEventEditorConstructor::MEventEditorConstructor(const char8* eventClass, const char8* controllerClass,
                                                 const char8* category)
    : eventClass(eventClass), controllerClass(controllerClass), category(category ? category : "")
{
}

bool MEventEditorConstructor::canEdit(CmObject* object)
{
    return object && eventClass && object->isTypeOf(eventClass);
}

bool MEventEditorConstructor::openExisting(const CmContainer& contexts)
{
    CmArray owners;
    constructorForEach(contexts,
                       [&](CmObject* object)
                       {
                           MEvent* owner = constructorOwnerOf(object);
                           if (owner && !owners.containsIdentical(owner)) owners.add(owner);
                       });
    if (owners.count() == 0) return false;
    MEvent* firstOwner = static_cast<MEvent*>(owners.at(0));

    CmArray windows;
    UDesktop::collectWindowsForModels(nullptr, windows, &owners);
    for (int32 w = 0; w < windows.count(); ++w)
    {
        auto* window = static_cast<UWindow*>(windows.at(w));
        CmObject* controller = window->getController();
        if (!controller || !controller->isA("GEditController")) continue;
        auto* editor = static_cast<GEditController*>(controller);
        for (int32 u = 0; u < editor->countUnits(); ++u)
        {
            GEditUnitController* candidate = editor->getUnitAt(u);
            if (!candidate || !candidate->isA("MEditUnitController")) continue;
            if (controllerClass && !candidate->isTypeOf(controllerClass)) continue;
            auto* unit = static_cast<MEditUnitController*>(candidate);

            CmLinkedList missing;
            constructorForEach(contexts,
                               [&](CmObject* object)
                               {
                                   MEvent* owner = constructorOwnerOf(object);
                                   if (owner && !constructorContextWithOwner(*unit, owner) &&
                                       !missing.containsIdentical(object) && object->isA("MEditContext"))
                                       missing.append(object);
                               });
            if (missing.count() > 0) unit->replaceContexts(CmLinkedList(), missing);

            std::vector<MTimeView*> views;
            unit->collectEventViews(views);
            if (!views.empty())
            {
                MContext* shown = missing.count() > 0 ? constructorContextOf(missing.at(0))
                                                      : constructorContextWithOwner(*unit, firstOwner);
                if (shown) views.front()->activateContext(shown, true, true);
            }
            constructorShowInFront(window);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// MTimeEditorConstructor

MTimeEditorConstructor::MTimeEditorConstructor(const char8* eventClass, CreateFunction createFunction,
                                               const char8* controllerClass, const char8* category)
    : MEventEditorConstructor(eventClass, controllerClass, category), createFunction(createFunction)
{
}

bool MTimeEditorConstructor::createControllers(const CmContainer& contexts, CmContainer& out)
{
    return createFunction && createFunction(contexts, out);
}

bool MTimeEditorConstructor::openEditors(const CmContainer& contexts, CmContainer& windows)
{
    CmArray filtered;
    filterContexts(contexts, filtered);
    if (filtered.count() == 0) return false;
    // All given contexts, not only the filtered ones: the create function
    // decides what its editor shows.
    CmArray created;
    created.ownership = 1;
    if (!createControllers(contexts, created)) return false;
    const URect screen = UDesktop::getMainScreenArea();
    for (int32 i = 0; i < created.count(); ++i)
    {
        CmObject* object = created.at(i);
        if (!object || !object->isA("GEditUnitController")) continue;
        auto* editor = new MTimeEditController;
        object->retain();
        editor->addUnit(static_cast<GEditUnitController*>(object));
        // The window holds the editor from here on.
        if (UWindow* window = editor->createWindow(screen, kWindowStyle)) windows.add(window);
        editor->releaseRef();
    }
    return true;
}

// ---------------------------------------------------------------------------
// MMultiEditorConstructor

MMultiEditorConstructor::MMultiEditorConstructor()
{
    constructors.ownership = 1;
}

MMultiEditorConstructor::MMultiEditorConstructor(const MMultiEditorConstructor& other)
    : MEditorConstructor(other), names(other.names), main(other.main),
      defaultConstructor(other.defaultConstructor)
{
    constructors.ownership = 1;
    for (int32 i = 0; i < other.constructors.count(); ++i)
        if (CmObject* alternative = other.constructors.at(i))
        {
            alternative->retain();
            constructors.append(alternative);
        }
}

MMultiEditorConstructor::~MMultiEditorConstructor() = default;

void MMultiEditorConstructor::filterContexts(const CmContainer& contexts, CmContainer& out)
{
    if (main) main->filterContexts(contexts, out);
}

bool MMultiEditorConstructor::openEditors(const CmContainer& contexts, CmContainer& windows)
{
    return main && main->openEditors(contexts, windows);
}

bool MMultiEditorConstructor::openExisting(const CmContainer& contexts)
{
    return main && main->openExisting(contexts);
}

void MMultiEditorConstructor::add(MEditorConstructor* constructor, const char16* name, bool makeMain)
{
    if (!constructor) return;
    if (!main || makeMain) main = defaultConstructor = constructor;
    Veltraxon::String copy;
    copy.assign(name ? name : u"");
    if (makeMain)
    {
        constructors.prepend(constructor);
        names.insert(names.begin(), copy);
    }
    else
    {
        constructors.append(constructor);
        names.push_back(copy);
    }
}

void MMultiEditorConstructor::setMain(MEditorConstructor* constructor)
{
    if (constructor && indexOf(constructor) >= 0) main = constructor;
}

const char16* MMultiEditorConstructor::getName(MEditorConstructor* constructor) const
{
    const int32 index = indexOf(constructor);
    return index >= 0 ? names[static_cast<size_t>(index)].text16() : nullptr;
}

MEditorConstructor* MMultiEditorConstructor::findByName(const char16* name) const
{
    if (!name) return nullptr;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return getAlternative(static_cast<int32>(i));
    return nullptr;
}

MEditorConstructor* MMultiEditorConstructor::getAlternative(int32 index) const
{
    if (index < 0 || index >= constructors.count()) return nullptr;
    return static_cast<MEditorConstructor*>(constructors.at(index));
}

int32 MMultiEditorConstructor::indexOf(const MEditorConstructor* constructor) const
{
    if (!constructor) return -1;
    for (int32 i = 0; i < constructors.count(); ++i)
        if (constructors.at(i) == constructor) return i;
    return -1;
}
