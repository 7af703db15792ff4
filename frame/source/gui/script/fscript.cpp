/*
 * Runs scripts for the host: it loads the engine component, opens contexts in it, compiles and
 * runs texts, and turns engine values and errors into the host's own. FLoadedEngine::newContext
 * supplies an engine context, FScriptContext takes it over and compiles into handles, and FScript
 * runs one handle and releases it when destroyed. An FScript retains its FScriptContext, so the
 * engine context outlasts the handle. Results cross as variants whose allocated texts go back
 * through scriptFreeAllocated, and errors arrive at FScriptContext::onError, which prints them to
 * the console. The engine list and the component name are process-wide.
 */
#include "gui/script/fscript.h"

#include "gui/script/uscriptobjects.h"

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/components/fmodule.h"
#include "base/containers/cmlinkedlist.h"
#include "base/memory/fallocator.h"
#include "base/notify/fhostclasses.h"
#include "base/utilities/fconsole.h"
#include "base/values/cmvariant.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

using namespace Veltraxon;

// Interfaces are recognised by comparing these ids, so the host and an engine component must be
// built with the same values; with a changed one queryInterface no longer finds the interface.
QUIVRA_DEFINE_IID(Veltraxon::IScriptObject, "2E7C3C7C5DFA4340BD91244A51679FE7");
QUIVRA_DEFINE_IID(Veltraxon::IScriptEngine, "FA57B74874B14BD89E19D58E8F047380");
QUIVRA_DEFINE_IID(Veltraxon::IScriptContext, "5C1E0A8B7F2D4E6AA1B3C4D5E6F70819");

namespace
{

const char* scriptEngineName = "ScriptEngine";

} // namespace

// ---- The shared allocator -----------------------------------------------

IMemoryAllocator* scriptSharedAllocator()
{
    if (FUnknown* host = FModule::getHostContext())
    {
        void* classes = nullptr;
        if (host->queryInterface(IHostClasses::iid, &classes) == kResultOk && classes)
        {
            auto* table = static_cast<IHostClasses*>(classes);
            void* allocator = nullptr;
            const bool found =
                table->createInstance(IMemoryAllocator::iid, &allocator) == kResultOk && allocator;
            table->release();
            // The allocator lives as long as the program; its count is not kept.
            if (found) return static_cast<IMemoryAllocator*>(allocator);
        }
    }
    return &FMemoryAllocatorImp::instance();
}

// A variant filled by the engine's run or callFunction may carry a text from the shared allocator,
// which has to go back to that allocator. Any other value takes the ordinary clear at the end.
void scriptFreeAllocated(Variant& value)
{
    if (value.type & ScriptTypes::kScriptAllocated)
    {
        const uint16 kind =
            static_cast<uint16>(value.type & ~(ScriptTypes::kScriptAllocated | Variant::kOwner));
        void* text = nullptr;
        if (kind == Variant::kString8)
            text = const_cast<char8*>(value.string8);
        else if (kind == Variant::kString16)
            text = const_cast<char16*>(value.string16);
        if (text) scriptSharedAllocator()->free(text);
        // The text is gone, so the type is emptied by hand; the variant's later clear or
        // destructor then finds no pointer to free again.
        value.type = Variant::kEmpty;
        value.intValue = 0;
        return;
    }
    value.clear();
}

// ---- FScriptObject ---------------------------------------------------------

struct FScriptObject::Store
{
    // Owns one reference to the stored object. It cannot be copied, because a copy would release
    // without having added; the variant holds it through shared_ptr instead.
    struct Held
    {
        FUnknown* object;
        explicit Held(FUnknown* unknown) : object(unknown)
        {
            if (object) object->addRef();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held()
        {
            if (object) object->release();
        }
    };
    using Value = std::variant<int64, double, std::string, std::u16string, std::shared_ptr<Held>>;
    std::map<uint8, Value> values;
};

FScriptObject::FScriptObject() = default;
FScriptObject::~FScriptObject() = default;

void FScriptObject::createPropertyStore()
{
    if (!store) store = std::make_unique<Store>();
}

tresult FScriptObject::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IScriptObject::iid))
    {
        addRef();
        *obj = static_cast<IScriptObject*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

// Texts are copied and objects referenced, so the caller's variant may go afterwards. Without a
// store it answers kResultFalse; a type with no case below leaves the id's earlier value alone and
// still answers kResultOk.
tresult FScriptObject::setProperty(uint8 id, const Variant& value)
{
    if (!store) return kResultFalse;
    switch (ScriptTypes::kindOf(value) & ~ScriptTypes::kScriptAllocated)
    {
    case Variant::kInteger:
        store->values[id] = int64(value.intValue);
        break;
    case Variant::kFloat:
        store->values[id] = double(value.floatValue);
        break;
    case Variant::kString8:
        store->values[id] = std::string(value.string8 ? value.string8 : "");
        break;
    case Variant::kObject:
        store->values[id] = std::make_shared<Store::Held>(value.object);
        break;
    case Variant::kString16:
        store->values[id] = std::u16string(value.string16 ? value.string16 : u"");
        break;
    default:
        break;
    }
    return kResultOk;
}

// Texts and objects are lent: the pointer goes out without kOwner and without an added reference,
// and stays good only until the same id is set again or this object goes. An id never set gives
// kResultFalse, which a script reads as undefined.
tresult FScriptObject::getProperty(uint8 id, Variant& value)
{
    if (!store) return kResultFalse;
    auto it = store->values.find(id);
    if (it == store->values.end()) return kResultFalse;
    const Store::Value& held = it->second;
    if (auto* i = std::get_if<int64>(&held))
    {
        value.clear();
        value.type = Variant::kInteger;
        value.intValue = *i;
    }
    else if (auto* f = std::get_if<double>(&held))
    {
        value.clear();
        value.type = Variant::kFloat;
        value.floatValue = *f;
    }
    else if (auto* s = std::get_if<std::string>(&held))
    {
        value.clear();
        value.type = Variant::kString8;
        value.string8 = s->c_str();
    }
    else if (auto* w = std::get_if<std::u16string>(&held))
    {
        value.clear();
        value.type = Variant::kString16;
        value.string16 = w->c_str();
    }
    else if (auto* o = std::get_if<std::shared_ptr<Store::Held>>(&held))
    {
        // An interface that is no framework object is not handed out.
        if (CmObject::castFromUnknown((*o)->object, "CmObject"))
        {
            value.clear();
            value.type = Variant::kObject;
            value.object = (*o)->object;
        }
    }
    return kResultOk;
}

tresult FScriptObject::invoke(uint8, const ScriptArguments&, Variant&)
{
    return kResultFalse;
}

// ---- FScriptContext --------------------------------------------------------

FScriptContext::FScriptContext(IScriptContext* engineContext) : context(engineContext)
{
    if (context)
    {
        // EngineContext keeps hook and owner as bare pointers without a reference, which is why
        // the destructor has to take both back.
        context->setErrorHook(this);
        context->setOwner(static_cast<CmObject*>(this));
    }
}

FScriptContext::~FScriptContext()
{
    // Its running timers would call a context that is gone.
    USTimer::contextGoing(this);
    if (console) console->releaseRef();
    if (context)
    {
        // The engine context may live on if someone else references it, so hook and owner are
        // cleared before the reference is given up.
        context->setErrorHook(nullptr);
        context->setOwner(nullptr);
        context->release();
    }
}

FScriptContext* FScriptContext::fromContext(IScriptContext* engineContext)
{
    if (!engineContext) return nullptr;
    return static_cast<FScriptContext*>(
        CmObject::castFromUnknown(engineContext->getOwner(), "FScriptContext"));
}

int32 FScriptContext::compile(const char* text, int32 length, const char* source)
{
    if (!text || !*text || length == 0 || !context) return 0;
    // The engine refuses negative lengths, so they are measured here: length -1 with the text
    // "a+b" becomes 3.
    if (length < 0) length = static_cast<int32>(std::strlen(text));
    // The info lives only for this call; the engine keeps its own copy of the name. With no source
    // it gets null and names the script "inline".
    ScriptSourceInfo info{static_cast<int32>(sizeof(ScriptSourceInfo)), source, 0};
    int32 handle = 0;
    if (context->compile(&handle, text, length, 0, source ? &info : nullptr) != kResultOk) return 0;
    return handle;
}

void FScriptContext::setConsole(FConsole* newConsole)
{
    // Retaining first keeps a console alive that is set again while this context holds its only
    // reference.
    if (newConsole) newConsole->retain();
    if (console) console->releaseRef();
    console = newConsole;
}

void FScriptContext::onError(int32, const ScriptErrorInfo& info)
{
    if (!console) return;
    char code[16] = "";
    if (info.code != 0) std::snprintf(code, sizeof code, "%d", info.code);
    auto text = [](const char* t) { return t ? t : ""; };
    const int length = std::snprintf(nullptr, 0, "%s(%d): Error %s: '%s' %s\n", text(info.source), info.line,
                                     code, text(info.token), text(info.message));
    std::string line(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(line.data(), line.size() + 1, "%s(%d): Error %s: '%s' %s\n", text(info.source), info.line,
                  code, text(info.token), text(info.message));
    Veltraxon::String wide;
    if (!wide.fromUtf8(line.c_str())) wide.assign(line.c_str());
    wide.toWideString(65001);
    console->writeDeferred(wide.text16());
}

// ---- FScript ------------------------------------------------------------------

FScript::FScript(int32 scriptHandle, FScriptContext* owner) : handle(scriptHandle), context(owner)
{
    if (context) context->retain();
}

FScript::~FScript()
{
    // Lets the engine drop the compiled function. Handle 0 stands for a text that did not compile
    // and is not passed on.
    if (handle && context && context->getContext()) context->getContext()->releaseScript(handle);
    handle = 0;
    if (context) context->releaseRef();
}

// Gives false when there is no engine context or the engine reports a failure; the result is then
// left as it was. An error thrown by the script has by then gone through onError.
bool FScript::run(CmVariant* result)
{
    IScriptContext* engine = context ? context->getContext() : nullptr;
    if (!engine) return false;
    if (!result) return engine->run(handle, nullptr) == kResultOk;
    Variant local;
    const bool ok = engine->run(handle, &local) == kResultOk;
    if (ok)
    {
        // The copy owns its text, so the engine's block can go after it.
        // Script texts are UTF-8: they arrive as 16-bit text.
        const auto kind =
            static_cast<uint16>(local.type & ~(Variant::kOwner | ScriptTypes::kScriptAllocated));
        if (kind == Variant::kString8)
        {
            Veltraxon::String text;
            if (!text.fromUtf8(local.string8 ? local.string8 : ""))
                text.assign(local.string8 ? local.string8 : "");
            text.toWideString(65001);
            result->setString16(text.text16(), true);
        }
        else if (kind == ScriptTypes::kScriptFunction)
            *result = CmVariant(int64(local.intValue & 0xFFFFFFFF));
        else
        {
            Variant plain;
            plain.type = kind;
            plain.intValue = local.intValue;
            result->fromVariant(plain);
            plain.type = Variant::kEmpty; // borrowed from local
            result->makeOwned();
        }
    }
    scriptFreeAllocated(local);
    return ok;
}

// ---- FLoadedEngine ------------------------------------------------------------

namespace
{

CmLinkedList* loadedEngines = nullptr;

FComponentDescription* findScriptEngineComponent()
{
    // First match in any category.
    const CmLinkedList& all = FComponentRegistry::instance()->getDescriptions();
    for (int32 i = 0, n = all.count(); i < n; ++i)
    {
        auto* description = static_cast<FComponentDescription*>(all.at(i));
        if (description && std::strcmp(description->getName8(), scriptEngineName) == 0) return description;
    }
    return nullptr;
}

} // namespace

FLoadedEngine::FLoadedEngine(IScriptEngine* scriptEngine, CmObject* owner)
    : engine(scriptEngine), component(owner)
{
}

FLoadedEngine::~FLoadedEngine()
{
    if (engine) engine->release();
    if (component) component->releaseRef();
}

CmLinkedList* FLoadedEngine::getList(bool create)
{
    if (!loadedEngines && create) loadedEngines = new CmLinkedList;
    return loadedEngines;
}

IScriptContext* FLoadedEngine::newContext()
{
    CmLinkedList* list = getList(true);
    auto* first = static_cast<FLoadedEngine*>(list->isEmpty() ? nullptr : list->at(0));
    if (!first || !first->engine)
    {
        FComponentDescription* description = findScriptEngineComponent();
        CmObject* created = description ? description->createInstance(nullptr) : nullptr;
        IScriptEngine* found = nullptr;
        if (created)
        {
            void* answer = nullptr;
            // On success two references exist, one from createInstance and one from
            // queryInterface, and the FLoadedEngine below takes both.
            if (created->queryInterface(IScriptEngine::iid, &answer) == kResultOk && answer)
                found = static_cast<IScriptEngine*>(answer);
        }
        if (found && found->initialize(FModule::getHostContext()) == kResultOk)
        {
            list->append(new FLoadedEngine(found, created));
            // Nulled so that the release below, meant for a component that did not make it into
            // the list, skips this one.
            created = nullptr;
        }
        else if (found)
            found->release();
        if (created) created->releaseRef();
        first = static_cast<FLoadedEngine*>(list->isEmpty() ? nullptr : list->at(0));
    }
    if (!first || !first->engine) return nullptr;
    IScriptContext* context = nullptr;
    if (first->engine->createContext(&context, 0) != kResultOk) return nullptr;
    return context;
}

void FLoadedEngine::destroyList()
{
    CmLinkedList* list = loadedEngines;
    // The pointer is cleared before the entries go, so code run by their destructors that asks for
    // the list does not meet a half-emptied one.
    loadedEngines = nullptr;
    if (!list) return;
    while (CmObject* element = list->removeFirst())
        element->releaseRef();
    list->releaseRef();
}

void FLoadedEngine::setEngineName(const char* name)
{
    // Only the pointer is kept, so the name must stay valid for as long as it is looked up; null
    // restores the default.
    scriptEngineName = name ? name : "ScriptEngine";
}
