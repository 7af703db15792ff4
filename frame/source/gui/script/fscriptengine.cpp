/*
 * Implements the script engine component on Duktape. FScriptEngineComponent gives out contexts
 * once it is initialised; each EngineContext owns one Duktape heap, whose stash holds the compiled
 * scripts, the functions the host knows by number and one prototype per class. Scripts reach the
 * host through native functions that turn the stack's values into variants, call the host object
 * or function, push its answer and then raise an error the host asked for. Host code reaches
 * scripts through run and callFunction, which are protected and send errors to the hook. Time and
 * memory limits are shared by the whole process.
 */
#include "gui/script/fscriptengine.h"

#include "base/components/fcomponentregistry.h"
#include "base/memory/fallocator.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"

#include <duktape.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// Both limits apply to every context of the process. The time limit, in milliseconds, is read when
// an outermost call begins; the memory limit, 67108864 bytes at first, is read when a block is
// allocated or grows, so a change reaches heaps that already exist.
std::atomic<uint32> engineTimeLimit{1000};
std::atomic<uint64> engineMemoryLimit{64u * 1024 * 1024};

// Hidden symbols do not clash with the property names a script uses, so these keys can sit on
// script objects and functions as well as in the stash.
constexpr const char* kEngineScripts = DUK_HIDDEN_SYMBOL("scripts");
constexpr const char* kEngineFunctions = DUK_HIDDEN_SYMBOL("functions");
constexpr const char* kEnginePrototypes = DUK_HIDDEN_SYMBOL("prototypes");
constexpr const char* kEngineObject = DUK_HIDDEN_SYMBOL("object");
constexpr const char* kEngineHandle = DUK_HIDDEN_SYMBOL("handle");
constexpr const char* kEngineClass = DUK_HIDDEN_SYMBOL("class");
constexpr const char* kEngineNative = DUK_HIDDEN_SYMBOL("native");
constexpr const char* kEngineOwner = DUK_HIDDEN_SYMBOL("owner");

// Repeats the lookup of scriptSharedAllocator, but from the context passed to initialize. Both
// sides have to end at the same allocator, because the engine allocates result texts here that the
// host frees there.
IMemoryAllocator* engineAllocatorFrom(FUnknown* host)
{
    if (host)
    {
        void* classes = nullptr;
        if (host->queryInterface(IHostClasses::iid, &classes) == kResultOk && classes)
        {
            auto* table = static_cast<IHostClasses*>(classes);
            void* allocator = nullptr;
            const bool found =
                table->createInstance(IMemoryAllocator::iid, &allocator) == kResultOk && allocator;
            table->release();
            if (found) return static_cast<IMemoryAllocator*>(allocator);
        }
    }
    return &FMemoryAllocatorImp::instance();
}

// 16-bit text to the engine's 8-bit form (each unit as UTF-8, so a
// surrogate pair comes out as the engine's own CESU-8).
std::string engineNarrow(const char16* text)
{
    std::string out;
    if (!text) return out;
    for (; *text; ++text)
    {
        // 0x41 stays one byte, 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC. Each half of a
        // surrogate pair takes the three-byte branch, so a pair gives six bytes.
        const uint32 c = *text;
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class EngineContext;

// Sits in front of each heap block and remembers its size, because the free hook gets only the
// pointer. The pad makes it two words, 16 bytes on a 64-bit platform, so the block behind it keeps
// malloc's alignment.
struct EngineHeapHeader
{
    size_t size;
    size_t pad;
};

} // namespace

// ---- The engine context ---------------------------------------------------------

namespace
{

// One Duktape heap with its globals, scripts and host wrappers. Its address is the heap's user
// data and also lies in the stash, which is how the heap's hooks and the native functions find it.
class EngineContext : public CmObject, public IScriptContext
{
public:
    explicit EngineContext(IMemoryAllocator* allocator);
    ~EngineContext() override;
    CmObject* clone() const override { return nullptr; }
    bool isValid() const { return ctx != nullptr; }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, IScriptContext::iid))
        {
            addRef();
            *obj = static_cast<IScriptContext*>(this);
            return kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Owner and hook are kept as bare pointers with no reference, so whoever sets them must clear
    // them before going, as FScriptContext's destructor does.
    tresult setOwner(FUnknown* newOwner) override
    {
        owner = newOwner;
        return kResultOk;
    }
    FUnknown* getOwner() override { return owner; }
    tresult setErrorHook(IScriptErrorHook* hook) override
    {
        errorHook = hook;
        return kResultOk;
    }
    // Only notes the error: the caller is a host method, and the throw has to wait until that
    // method has returned and raisePending runs. Outside a host call nothing would raise it, so it
    // is refused. A second report in the same call replaces the first.
    tresult reportError(const char* message, int32) override
    {
        if (!inHostCall) return kResultFalse;
        pendingError = message ? message : "";
        hasPendingError = true;
        return kResultOk;
    }
    tresult registerClass(ScriptClassInfo* info) override;
    tresult defineObject(const char* name, IScriptObject* object) override;
    tresult defineFunction(const char* name, ScriptNativeFunction function, int32 argumentCount,
                           int32 reserved) override;
    tresult reserved10() override { return kResultFalse; }
    tresult reserved11() override { return kResultFalse; }
    tresult compile(int32* handle, const char* text, int32 length, int32 reserved,
                    ScriptSourceInfo* source) override;
    tresult run(int32 handle, Variant* result) override;
    tresult releaseScript(int32 handle) override;
    tresult callFunction(int32 reserved, int32 function, ScriptArguments* arguments,
                         Variant* result) override;

    // The heap's hooks.
    static void* allocate(void* data, duk_size_t size);
    static void* reallocate(void* data, void* block, duk_size_t size);
    static void free(void* data, void* block);
    static void fatal(void* data, const char* message);
    // Depth 0 means no script call is open, so work such as the finalizers at heap destruction is
    // not cut short.
    bool timedOut() const { return depth > 0 && std::chrono::steady_clock::now() > deadline; }

    // What the native functions need.
    static EngineContext* of(duk_context* ctx);
    void pushValue(const Variant& value);
    // Borrowed texts stay on the engine's stack; `allocated` copies them
    // through the shared allocator (the host frees them).
    void toValue(duk_idx_t index, Variant& value, bool allocated);
    void pushObject(IScriptObject* object);
    void pushPrototype(ScriptClassInfo* info);
    int32 functionHandle(duk_idx_t index);
    // Reports the error at the top of the stack through the hook.
    void reportTop(const char* sourceName);
    // Raises the error a host method asked for, if any.
    void raisePending();

    // Marks one call into the engine. Only the outermost sets the deadline: if a script calls a
    // host method that calls callFunction, depth goes from 1 to 2 and the inner call has just what
    // is left of the first 1000 milliseconds. Time spent in host code counts too.
    struct Entry
    {
        EngineContext& context;
        explicit Entry(EngineContext& owner) : context(owner)
        {
            if (context.depth++ == 0)
                context.deadline =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(engineTimeLimit.load());
        }
        ~Entry() { --context.depth; }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
    };
    // Opens the window in which reportError is accepted. The earlier value is put back, not false,
    // because host calls nest: when an inner one ends, the outer host method may still report.
    struct HostCall
    {
        EngineContext& context;
        bool was;
        explicit HostCall(EngineContext& owner) : context(owner), was(owner.inHostCall)
        {
            context.inHostCall = true;
        }
        ~HostCall() { context.inHostCall = was; }
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;
    };

    duk_context* ctx = nullptr;
    IMemoryAllocator* allocator;
    FUnknown* owner = nullptr;
    IScriptErrorHook* errorHook = nullptr;
    std::string pendingError;
    bool hasPendingError = false;
    bool inHostCall = false;
    int32 depth = 0;
    std::chrono::steady_clock::time_point deadline;
    uint64 heapBytes = 0;
    // Handles start at 1 and are not reused, so 0 can mean none and a released handle does not
    // come to name another script.
    int32 nextScript = 1;
    int32 nextFunction = 1;
    std::vector<std::string> sourceNames; // kept for the errors of later runs
};

// ---- Native functions

IScriptObject* engineThisObject(duk_context* ctx)
{
    duk_push_this(ctx);
    duk_get_prop_string(ctx, -1, kEngineObject);
    auto* object = static_cast<IScriptObject*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return object;
}

// Presents the native call's stack slots to the host as variants. Texts and objects are borrowed
// from the stack, so the record is good only until the native function returns; a host that keeps
// an argument must copy it or add a reference.
struct EngineArguments
{
    std::vector<Variant> values;
    ScriptArguments record{0, nullptr, nullptr};
    EngineArguments(EngineContext& context, duk_context* ctx, duk_idx_t first)
    {
        const duk_idx_t top = duk_get_top(ctx);
        // Reserved: a variant's copy would duplicate the borrowed texts.
        values.reserve(top > first ? size_t(top - first) : 0);
        for (duk_idx_t i = first; i < top; ++i)
        {
            values.emplace_back();
            context.toValue(i, values.back(), false);
        }
        record.count = static_cast<int32>(values.size());
        record.values = values.empty() ? nullptr : values.data();
        record.context = &context;
    }
    ~EngineArguments()
    {
        // Borrowed: nothing of theirs is owned.
        for (Variant& value : values)
            value.type = Variant::kEmpty;
    }
    EngineArguments(const EngineArguments&) = delete;
    EngineArguments& operator=(const EngineArguments&) = delete;
};

// Pushes the host's answer, then gives up what the answer owned; in this order because pushValue
// still reads the text or object.
void enginePushResult(EngineContext& context, Variant& result)
{
    context.pushValue(result);
    // An owned object the wrapper now references, or an owned text.
    if (result.type & ScriptTypes::kScriptAllocated)
    {
        context.allocator->free(const_cast<char8*>(result.string8));
        result.type = Variant::kEmpty;
    }
    result.clear();
}

// One native function serves the getters of all properties; the magic value set in pushPrototype
// says which id is meant. Returning 1 hands the stack's top to the script, returning 0 gives
// undefined.
duk_ret_t engineGetter(duk_context* ctx)
{
    EngineContext* context = EngineContext::of(ctx);
    IScriptObject* object = engineThisObject(ctx);
    if (!context || !object) return 0;
    Variant value;
    tresult answer;
    {
        EngineContext::HostCall call(*context);
        answer = object->getProperty(static_cast<uint8>(duk_get_current_magic(ctx)), value);
    }
    if (answer != kResultOk)
    {
        value.clear();
        context->raisePending();
        return 0;
    }
    enginePushResult(*context, value);
    // An error noted by the host wins even when it also gave a value.
    context->raisePending();
    return 1;
}

duk_ret_t engineSetter(duk_context* ctx)
{
    EngineContext* context = EngineContext::of(ctx);
    IScriptObject* object = engineThisObject(ctx);
    if (!context || !object) return 0;
    {
        Variant value;
        context->toValue(0, value, false);
        EngineContext::HostCall call(*context);
        object->setProperty(static_cast<uint8>(duk_get_current_magic(ctx)), value);
        value.type = Variant::kEmpty; // borrowed
    }
    context->raisePending();
    return 0;
}

duk_ret_t engineMethod(duk_context* ctx)
{
    EngineContext* context = EngineContext::of(ctx);
    IScriptObject* object = engineThisObject(ctx);
    if (!context || !object) return 0;
    Variant result;
    tresult answer;
    {
        EngineArguments arguments(*context, ctx, 0);
        EngineContext::HostCall call(*context);
        answer = object->invoke(static_cast<uint8>(duk_get_current_magic(ctx)), arguments.record, result);
    }
    if (answer != kResultOk || result.type == Variant::kEmpty)
    {
        result.clear();
        context->raisePending();
        return 0;
    }
    enginePushResult(*context, result);
    context->raisePending();
    return 1;
}

// The prototype carries the finalizer and its wrappers inherit it, so it also runs for the
// prototype itself, where no pointer is found and nothing is released.
duk_ret_t engineFinalizer(duk_context* ctx)
{
    duk_get_prop_string(ctx, 0, kEngineObject);
    auto* object = static_cast<IScriptObject*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    if (object)
    {
        // The pointer is cleared before the release, so a second run on the same wrapper finds
        // null and does not release twice.
        duk_push_pointer(ctx, nullptr);
        duk_put_prop_string(ctx, 0, kEngineObject);
        object->release();
    }
    return 0;
}

// One native function serves all classes and learns its own from a hidden property of the running
// function. When a script uses new, the wrapper returned here takes the place of the object
// Duktape made.
duk_ret_t engineConstructor(duk_context* ctx)
{
    EngineContext* context = EngineContext::of(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kEngineClass);
    auto* info = static_cast<ScriptClassInfo*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    if (!context || !info || !info->create) return 0;
    IScriptObject* made;
    {
        EngineArguments arguments(*context, ctx, 0);
        EngineContext::HostCall call(*context);
        made = info->create(&arguments.record);
    }
    context->raisePending();
    if (!made) return 0;
    context->pushObject(made);
    made->release(); // the wrapper holds its own
    return 1;
}

duk_ret_t engineNativeFunction(duk_context* ctx)
{
    EngineContext* context = EngineContext::of(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kEngineNative);
    auto function = reinterpret_cast<ScriptNativeFunction>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    if (!context || !function) return 0;
    Variant result;
    int32 answer;
    {
        EngineArguments arguments(*context, ctx, 0);
        EngineContext::HostCall call(*context);
        answer = function(arguments.record, result);
    }
    // Zero is success here. Any other answer, or an empty result, gives the script undefined.
    if (answer != 0 || result.type == Variant::kEmpty)
    {
        result.clear();
        context->raisePending();
        return 0;
    }
    enginePushResult(*context, result);
    context->raisePending();
    return 1;
}

// ---- EngineContext

EngineContext::EngineContext(IMemoryAllocator* shared) : allocator(shared)
{
    // The hooks are called before duk_create_heap returns, with this as their data; the member
    // initialisers have run by then, so heapBytes starts at 0. A null heap is noticed through
    // isValid.
    ctx = duk_create_heap(&EngineContext::allocate, &EngineContext::reallocate, &EngineContext::free, this,
                          &EngineContext::fatal);
    if (!ctx) return;
    duk_push_global_stash(ctx);
    duk_push_bare_object(ctx);
    duk_put_prop_string(ctx, -2, kEngineScripts);
    duk_push_bare_object(ctx);
    duk_put_prop_string(ctx, -2, kEngineFunctions);
    duk_push_bare_object(ctx);
    duk_put_prop_string(ctx, -2, kEnginePrototypes);
    duk_push_pointer(ctx, this);
    duk_put_prop_string(ctx, -2, kEngineOwner);
    duk_pop(ctx);
}

EngineContext::~EngineContext()
{
    // The finalizers of the host objects' wrappers run now and release them.
    if (ctx) duk_destroy_heap(ctx);
    ctx = nullptr;
}

EngineContext* EngineContext::of(duk_context* ctx)
{
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kEngineOwner);
    auto* context = static_cast<EngineContext*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return context;
}

void* EngineContext::allocate(void* data, duk_size_t size)
{
    auto* context = static_cast<EngineContext*>(data);
    // Null makes Duktape collect garbage and try again, and raise an error if that does not help.
    // With 67108000 bytes in use a request for 864 still fits the default limit and one for 865
    // does not.
    if (context->heapBytes + size > engineMemoryLimit.load()) return nullptr;
    auto* header = static_cast<EngineHeapHeader*>(std::malloc(sizeof(EngineHeapHeader) + size));
    if (!header) return nullptr;
    header->size = size;
    context->heapBytes += size;
    return header + 1;
}

// Keeps realloc's contract: a null block allocates, size 0 frees, and on failure the old block and
// its count stay as they were.
void* EngineContext::reallocate(void* data, void* block, duk_size_t size)
{
    if (!block) return allocate(data, size);
    auto* context = static_cast<EngineContext*>(data);
    auto* header = static_cast<EngineHeapHeader*>(block) - 1;
    if (size == 0)
    {
        free(data, block);
        return nullptr;
    }
    const size_t old = header->size;
    // Only growth is checked, and only the difference: from 100 to 160 bytes counts as 60.
    // Shrinking passes even when the limit has been lowered below the present use.
    if (size > old && context->heapBytes + (size - old) > engineMemoryLimit.load()) return nullptr;
    auto* moved = static_cast<EngineHeapHeader*>(std::realloc(header, sizeof(EngineHeapHeader) + size));
    if (!moved) return nullptr;
    moved->size = size;
    context->heapBytes = context->heapBytes - old + size;
    return moved + 1;
}

void EngineContext::free(void* data, void* block)
{
    if (!block) return;
    auto* context = static_cast<EngineContext*>(data);
    auto* header = static_cast<EngineHeapHeader*>(block) - 1;
    context->heapBytes -= header->size;
    std::free(header);
}

void EngineContext::fatal(void*, const char* message)
{
    // Only reached outside a protected call, which the host never makes.
    std::fprintf(stderr, "script engine: fatal error: %s\n", message ? message : "");
    // Duktape requires that the fatal handler does not return.
    std::abort();
}

// Leaves a new wrapper on the stack. Each call makes a fresh one with its own reference, so the
// same host object pushed twice is two script objects that do not compare equal.
void EngineContext::pushObject(IScriptObject* object)
{
    duk_push_object(ctx);
    pushPrototype(object->getClass());
    duk_set_prototype(ctx, -2);
    object->addRef();
    duk_push_pointer(ctx, object);
    duk_put_prop_string(ctx, -2, kEngineObject);
}

// Leaves the class's prototype on the stack, building it the first time. The cache key is the
// address of info, so later changes to the record do not reach a prototype already built; null
// info gets an empty prototype of its own.
void EngineContext::pushPrototype(ScriptClassInfo* info)
{
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kEnginePrototypes);
    char key[32];
    std::snprintf(key, sizeof key, "%p", static_cast<void*>(info));
    if (duk_get_prop_string(ctx, -1, key))
    {
        // The stack holds stash, table, prototype; the replace puts the prototype in the stash's
        // slot and the pop drops the table.
        duk_replace(ctx, -3);
        duk_pop(ctx);
        return;
    }
    duk_pop(ctx);
    duk_push_object(ctx);
    if (info)
    {
        for (int32 i = 0; i < info->propertyCount && info->properties; ++i)
        {
            const ScriptPropertyInfo& property = info->properties[i];
            if (!property.name || !*property.name || property.id == kScriptPlaceholderId) continue;
            duk_push_string(ctx, property.name);
            duk_push_c_function(ctx, engineGetter, 0);
            duk_set_magic(ctx, -1, property.id);
            duk_push_c_function(ctx, engineSetter, 1);
            duk_set_magic(ctx, -1, property.id);
            // At this point the stack is prototype, name, getter, setter, hence index -4. Not
            // being configurable, the accessor cannot be deleted or redefined by a script.
            duk_def_prop(ctx, -4,
                         DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_ENUMERABLE |
                             DUK_DEFPROP_CLEAR_CONFIGURABLE);
        }
        for (int32 i = 0; i < info->methodCount && info->methods; ++i)
        {
            const ScriptMethodInfo& method = info->methods[i];
            if (!method.name || !*method.name || method.id == kScriptPlaceholderId) continue;
            duk_push_c_function(ctx, engineMethod, DUK_VARARGS);
            duk_set_magic(ctx, -1, method.id);
            duk_put_prop_string(ctx, -2, method.name);
        }
    }
    duk_push_c_function(ctx, engineFinalizer, 2);
    duk_set_finalizer(ctx, -2);
    duk_dup(ctx, -1);
    duk_put_prop_string(ctx, -3, key);
    duk_replace(ctx, -3);
    duk_pop(ctx);
}

// Gives a script function a number the host can hold. The table keeps the function from being
// collected, and the hidden property lets a function seen before give the number it already has.
int32 EngineContext::functionHandle(duk_idx_t index)
{
    // The pushes below would shift a relative index such as the -1 that run passes.
    index = duk_normalize_index(ctx, index);
    if (duk_get_prop_string(ctx, index, kEngineHandle))
    {
        const auto known = static_cast<int32>(duk_get_int(ctx, -1));
        duk_pop(ctx);
        if (known) return known;
    }
    else
        duk_pop(ctx);
    const int32 handle = nextFunction++;
    duk_push_int(ctx, handle);
    duk_put_prop_string(ctx, index, kEngineHandle);
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kEngineFunctions);
    duk_dup(ctx, index);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(handle));
    duk_pop_2(ctx);
    return handle;
}

// Leaves exactly one value on the stack in each case, undefined for what it cannot express;
// callFunction counts on that for its arguments.
void EngineContext::pushValue(const Variant& value)
{
    const auto kind = static_cast<uint16>(value.type & ~(Variant::kOwner | ScriptTypes::kScriptAllocated));
    switch (kind)
    {
    case Variant::kInteger:
        // Script numbers are doubles, so integers are exact up to 2 to the power 53.
        duk_push_number(ctx, static_cast<double>(value.intValue));
        break;
    case Variant::kFloat:
        duk_push_number(ctx, value.floatValue);
        break;
    case Variant::kString8:
        duk_push_string(ctx, value.string8 ? value.string8 : "");
        break;
    case Variant::kString16:
    {
        const std::string narrow = engineNarrow(value.string16);
        duk_push_lstring(ctx, narrow.data(), narrow.size());
        break;
    }
    case Variant::kObject:
    {
        void* answer = nullptr;
        if (value.object && value.object->queryInterface(IScriptObject::iid, &answer) == kResultOk && answer)
        {
            auto* object = static_cast<IScriptObject*>(answer);
            pushObject(object);
            object->release();
        }
        else
            duk_push_undefined(ctx);
        break;
    }
    case ScriptTypes::kScriptFunction:
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kEngineFunctions);
        duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(value.intValue & 0xFFFFFFFF));
        duk_replace(ctx, -3);
        duk_pop(ctx);
        break;
    default:
        duk_push_undefined(ctx);
        break;
    }
}

// Whatever has no counterpart, such as undefined, null or a plain script object, leaves the value
// cleared.
void EngineContext::toValue(duk_idx_t index, Variant& value, bool allocated)
{
    value.clear();
    switch (duk_get_type(ctx, index))
    {
    case DUK_TYPE_BOOLEAN:
        value.type = Variant::kInteger;
        value.intValue = duk_get_boolean(ctx, index) ? 1 : 0;
        break;
    case DUK_TYPE_NUMBER:
    {
        const double number = duk_get_number(ctx, index);
        // 3.0 becomes the integer 3, while 2.5, NaN and infinity stay floating. The bound lies
        // below 2 to the power 63, about 9.223e18, so the cast cannot overflow.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.2e18)
        {
            value.type = Variant::kInteger;
            value.intValue = static_cast<int64>(number);
        }
        else
        {
            value.type = Variant::kFloat;
            value.floatValue = number;
        }
        break;
    }
    case DUK_TYPE_STRING:
    {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, index, &length);
        if (!allocated)
        {
            value.type = Variant::kString8;
            value.string8 = text;
            break;
        }
        // Room for the terminating zero: "abc" takes 4 bytes. If the allocator gives none, the
        // value stays cleared.
        auto* copy = static_cast<char8*>(allocator->allocate(static_cast<uint32>(length + 1)));
        if (!copy) break;
        std::memcpy(copy, text, length);
        copy[length] = 0;
        value.type = Variant::kString8 | ScriptTypes::kScriptAllocated;
        value.string8 = copy;
        break;
    }
    case DUK_TYPE_OBJECT:
        if (duk_is_function(ctx, index))
        {
            value.type = ScriptTypes::kScriptFunction;
            value.intValue = static_cast<uint32>(functionHandle(index));
            break;
        }
        duk_get_prop_string(ctx, index, kEngineObject);
        if (auto* object = static_cast<IScriptObject*>(duk_get_pointer(ctx, -1)))
        {
            value.type = Variant::kObject;
            value.object = object;
        }
        duk_pop(ctx);
        break;
    default:
        break;
    }
}

void EngineContext::reportTop(const char* sourceName)
{
    if (!errorHook) return;
    ScriptErrorInfo info{};
    std::string token;
    std::string message;
    std::string source = sourceName ? sourceName : "";
    if (duk_is_error(ctx, -1))
    {
        info.code = static_cast<int32>(duk_get_error_code(ctx, -1));
        duk_get_prop_string(ctx, -1, "name");
        token = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
        duk_get_prop_string(ctx, -1, "message");
        message = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
        duk_get_prop_string(ctx, -1, "lineNumber");
        info.line = static_cast<int32>(duk_get_int(ctx, -1));
        duk_pop(ctx);
        // A name given by the caller wins; callFunction gives none, so its errors take the file
        // name the error object carries.
        if (source.empty())
        {
            duk_get_prop_string(ctx, -1, "fileName");
            if (duk_is_string(ctx, -1)) source = duk_get_string(ctx, -1);
            duk_pop(ctx);
        }
    }
    else
    {
        info.code = DUK_ERR_ERROR;
        duk_dup(ctx, -1);
        message = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
    }
    // The pointers lead into locals, so the hook has to use or copy the texts before it returns.
    info.token = token.c_str();
    info.source = source.c_str();
    info.message = message.c_str();
    errorHook->onError(0, info);
}

void EngineContext::raisePending()
{
    if (!hasPendingError) return;
    // Flag and text are reset before the throw, which does not return; left set, they would raise
    // the same error again after the next host call.
    hasPendingError = false;
    const std::string message = pendingError;
    pendingError.clear();
    // No C location: the error takes the running script's file and line.
    duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", message.c_str());
    // With DUK_USE_CPP_EXCEPTIONS this throws a C++ exception, so locals such as the message are
    // destroyed on the way.
    duk_throw(ctx);
}

// Puts a constructor with the class's name on the global object. Only the pointer to info is kept,
// so the record must outlive the context.
tresult EngineContext::registerClass(ScriptClassInfo* info)
{
    if (!ctx || !info || !info->name[0]) return kInvalidArgument;
    duk_push_global_object(ctx);
    duk_push_c_function(ctx, engineConstructor, DUK_VARARGS);
    duk_push_pointer(ctx, info);
    duk_put_prop_string(ctx, -2, kEngineClass);
    // Objects made with "new" take the class's methods from the returned object.
    std::string name(info->name, strnlen(info->name, sizeof info->name));
    duk_put_prop_lstring(ctx, -2, name.data(), name.size());
    duk_pop(ctx);
    return kResultOk;
}

tresult EngineContext::defineObject(const char* name, IScriptObject* object)
{
    if (!ctx || !name || !object)
    {
        // The caller's reference is taken over on failure as well, so the caller does not release
        // in either case.
        if (object) object->release();
        return kInvalidArgument;
    }
    pushObject(object);
    object->release(); // taken over
    duk_put_global_string(ctx, name);
    return kResultOk;
}

tresult EngineContext::defineFunction(const char* name, ScriptNativeFunction function, int32 argumentCount,
                                      int32)
{
    if (!ctx || !name || !function) return kInvalidArgument;
    duk_push_c_function(ctx, engineNativeFunction, DUK_VARARGS);
    duk_push_pointer(ctx, reinterpret_cast<void*>(function));
    duk_put_prop_string(ctx, -2, kEngineNative);
    duk_push_int(ctx, argumentCount);
    duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("count"));
    duk_put_global_string(ctx, name);
    return kResultOk;
}

// duk_compile throws on a syntax error, so it runs under duk_safe_call. It takes text and name
// from the stack and leaves the function.
duk_ret_t engineCompileSafely(duk_context* ctx, void*)
{
    duk_compile(ctx, 0);
    return 1;
}

tresult EngineContext::compile(int32* handle, const char* text, int32 length, int32, ScriptSourceInfo* source)
{
    if (handle) *handle = 0;
    if (!ctx || !handle || !text || length < 0) return kInvalidArgument;
    const char* sourceName = source && source->name ? source->name : "inline";
    Entry entry(*this);
    duk_push_lstring(ctx, text, static_cast<duk_size_t>(length));
    duk_push_string(ctx, sourceName);
    if (duk_safe_call(ctx, engineCompileSafely, nullptr, 2, 1) != DUK_EXEC_SUCCESS)
    {
        reportTop(sourceName);
        duk_pop(ctx);
        return kResultFalse;
    }
    const int32 made = nextScript++;
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kEngineScripts);
    // Stash and table lie above the compiled function, so it is now at -3.
    duk_dup(ctx, -3);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(made));
    duk_pop_3(ctx);
    if (sourceNames.size() <= size_t(made)) sourceNames.resize(size_t(made) + 1);
    sourceNames[size_t(made)] = sourceName;
    *handle = made;
    return kResultOk;
}

// Calls the script stored under the handle. A text in the result is a copy from the shared
// allocator, and the caller frees it.
tresult EngineContext::run(int32 handle, Variant* result)
{
    if (result) result->clear();
    if (!ctx || handle <= 0) return kInvalidArgument;
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kEngineScripts);
    if (!duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(handle)) || !duk_is_function(ctx, -1))
    {
        duk_pop_3(ctx);
        return kInvalidArgument;
    }
    duk_replace(ctx, -3);
    duk_pop(ctx);
    Entry entry(*this);
    if (duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS)
    {
        reportTop(size_t(handle) < sourceNames.size() ? sourceNames[size_t(handle)].c_str() : nullptr);
        duk_pop(ctx);
        return kResultFalse;
    }
    if (result) toValue(-1, *result, true);
    duk_pop(ctx);
    return kResultOk;
}

tresult EngineContext::releaseScript(int32 handle)
{
    if (!ctx || handle <= 0) return kInvalidArgument;
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kEngineScripts);
    // A script that is running just now is still on the call stack, so removing it from the table
    // does not end it.
    duk_del_prop_index(ctx, -1, static_cast<duk_uarridx_t>(handle));
    duk_pop_2(ctx);
    if (size_t(handle) < sourceNames.size()) sourceNames[size_t(handle)].clear();
    return kResultOk;
}

tresult EngineContext::callFunction(int32, int32 function, ScriptArguments* arguments, Variant* result)
{
    if (result) result->clear();
    if (!ctx || function <= 0) return kInvalidArgument;
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kEngineFunctions);
    if (!duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(function)) || !duk_is_function(ctx, -1))
    {
        duk_pop_3(ctx);
        return kInvalidArgument;
    }
    duk_replace(ctx, -3);
    duk_pop(ctx);
    const int32 count = arguments && arguments->values ? arguments->count : 0;
    // Duktape guarantees only a limited number of free stack slots, so room for the arguments is
    // asked for before they are pushed.
    if (!duk_check_stack(ctx, count + 1))
    {
        duk_pop(ctx);
        return kResultFalse;
    }
    for (int32 i = 0; i < count; ++i)
        pushValue(arguments->values[i]);
    Entry entry(*this);
    if (duk_pcall(ctx, count) != DUK_EXEC_SUCCESS)
    {
        reportTop(nullptr);
        duk_pop(ctx);
        return kResultFalse;
    }
    if (result) toValue(-1, *result, true);
    duk_pop(ctx);
    return kResultOk;
}

// The engine's check asks the context whose heap is running.
} // namespace

// Duktape calls this now and then while script code runs, with the data given to duk_create_heap.
// The deadline stays passed until the outermost call ends, so a script that catches the timeout
// error meets it again at the next check.
int quivraScriptTimedOut(void* heapData)
{
    return heapData && static_cast<EngineContext*>(heapData)->timedOut() ? 1 : 0;
}

// ---- The component ------------------------------------------------------------------

tresult FScriptEngineComponent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IScriptEngine::iid))
    {
        addRef();
        *obj = static_cast<IScriptEngine*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

namespace
{
IMemoryAllocator* engineSharedAllocator = nullptr;
}

// Has to come before createContext, which refuses otherwise. The allocator is one variable for all
// components, so the last call decides for contexts made later; existing contexts keep theirs.
tresult FScriptEngineComponent::initialize(FUnknown* hostContext)
{
    engineSharedAllocator = engineAllocatorFrom(hostContext);
    initialized = true;
    return kResultOk;
}

tresult FScriptEngineComponent::createContext(IScriptContext** context, int32)
{
    if (!context) return kInvalidArgument;
    *context = nullptr;
    if (!initialized) return kResultFalse;
    auto* made =
        new EngineContext(engineSharedAllocator ? engineSharedAllocator : &FMemoryAllocatorImp::instance());
    if (!made->isValid())
    {
        // No heap could be made; this gives up the only reference and so destroys the context.
        made->releaseRef();
        return kResultFalse;
    }
    *context = made;
    return kResultOk;
}

void FScriptEngineComponent::setTimeLimit(uint32 milliseconds)
{
    // A call already under way keeps its deadline.
    engineTimeLimit.store(milliseconds);
}

uint32 FScriptEngineComponent::getTimeLimit()
{
    return engineTimeLimit.load();
}

void FScriptEngineComponent::setMemoryLimit(uint64 bytes)
{
    // Blocks already given out stay; only new ones and growth are refused.
    engineMemoryLimit.store(bytes);
}

namespace
{

CmObject* createScriptEngine(FUnknown*, FComponentDescription*)
{
    return new FScriptEngineComponent;
}

} // namespace

void FScriptEngineComponent::registerEngine()
{
    // exchange gives the earlier value, so only the first caller registers, even if two threads
    // arrive together.
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    // The second string has to equal the name newContext looks up, "ScriptEngine" unless
    // setEngineName changed it.
    FComponentRegistry::instance()->registerComponent("Script Engine", "ScriptEngine", 1, createScriptEngine);
}

namespace
{

FPreInitializer gScriptEnginePreInitializer(&FScriptEngineComponent::registerEngine, "ScriptEngine", 0);

} // namespace
