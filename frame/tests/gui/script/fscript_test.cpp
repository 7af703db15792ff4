/*
 * Drives the script context wrapper, script handles and script objects against a fake engine, so
 * that what the host asks of the engine becomes journal lines a test can compare. FakeEngine hands
 * out FakeContext objects, and both write to one journal: the context through the reference it is
 * built with, the engine through a global pointer that the fixture sets before a test and clears
 * afterwards. Two global integers pick the results of the engine's initialize and createContext.
 * Some tests wrap a FakeContext directly, others load a registered component by its engine name.
 */
#include "gui/script/fscript.h"

#include "base/components/fcomponentregistry.h"
#include "base/values/cmvariant.h"
#include "gui/script/uscriptobjects.h"
#include "scripttesting.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace ScriptTesting;
using Journal = std::vector<std::string>;
using Veltraxon::FUnknown;
using Veltraxon::IScriptContext;
using Veltraxon::IScriptEngine;
using Veltraxon::IScriptObject;

// An engine context that writes down what the host asks of it.
class FakeContext : public CmObject, public IScriptContext
{
public:
    explicit FakeContext(Journal& journal) : journal(journal) {}
    ~FakeContext() override
    {
        // Written from the destructor, so the entry marks the moment the last reference went.
        // Tests rely on its place in the journal to see what happened before that.
        journal.push_back("context gone");
        for (IScriptObject* object : objects)
            object->release();
    }
    // Both bases bring in the reference-counting methods. Forwarding them to CmObject keeps one
    // count, whichever base pointer a caller holds.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    tresult setOwner(FUnknown* newOwner) override
    {
        // Kept without addRef, so the context does not keep its owner alive. The owner has to pass
        // null here before it goes.
        owner = newOwner;
        journal.push_back(newOwner ? "setOwner" : "setOwner none");
        return 0;
    }
    FUnknown* getOwner() override { return owner; }
    tresult setErrorHook(Veltraxon::IScriptErrorHook* newHook) override
    {
        hook = newHook;
        journal.push_back(newHook ? "setErrorHook" : "setErrorHook none");
        return 0;
    }
    tresult reportError(const char* message, int32) override
    {
        journal.push_back(std::string("reportError ") + message);
        return 0;
    }
    tresult registerClass(ScriptClassInfo* info) override
    {
        journal.push_back(std::string("class ") + info->name);
        return 0;
    }
    tresult defineObject(const char* name, IScriptObject* object) override
    {
        journal.push_back(std::string("object ") + name + " " + object->getClass()->name);
        // Stored without addRef although the destructor releases it: the caller hands over one
        // reference with the object.
        objects.push_back(object);
        return 0;
    }
    tresult defineFunction(const char* name, ScriptNativeFunction function, int32 count, int32) override
    {
        journal.push_back(std::string("function ") + name + " " + std::to_string(count));
        Variant result;
        // The function is called at once with no arguments, whatever count promises, to record how
        // it copes. DebugPrint is defined with count 1 and leaves "function DebugPrint 1" followed
        // by "answers 0 type 0".
        ScriptArguments none{0, nullptr, this};
        journal.push_back("answers " + std::to_string(function(none, result)) + " type " +
                          std::to_string(result.type));
        return 0;
    }
    tresult reserved10() override { return 1; }
    tresult reserved11() override { return 1; }
    tresult compile(int32* handle, const char* text, int32 length, int32, ScriptSourceInfo* source) override
    {
        // Takes exactly length characters, so the text may go on behind them: "go() and more" with
        // length 4 is recorded as "compile go() 4 (none)".
        journal.push_back("compile " + std::string(text, size_t(length)) + " " + std::to_string(length) +
                          " " + (source ? source->name : "(none)"));
        // Compares up to the terminating zero and ignores length, so "bad" matches when nothing
        // follows it.
        if (std::strcmp(text, "bad") == 0)
        {
            ScriptErrorInfo info{};
            info.code = 5;
            info.token = "SyntaxError";
            info.source = source ? source->name : nullptr;
            info.line = 1;
            info.message = "bad text";
            // The hook hears of the error before compile returns its failure code, and the handle
            // is left unwritten.
            if (hook) hook->onError(0, info);
            return 1;
        }
        *handle = 7;
        return 0;
    }
    tresult run(int32 handle, Variant* result) override
    {
        journal.push_back("run " + std::to_string(handle));
        if (result && resultAllocator)
        {
            // Six bytes hold the five letters of "hello" and the terminating zero.
            auto* text = static_cast<char8*>(resultAllocator->allocate(6));
            std::memcpy(text, "hello", 6);
            // The extra flag tells the receiver that the string lies in a block of the script
            // allocator, which the receiver has to free once it has its copy.
            result->type = Variant::kString8 | ScriptTypes::kScriptAllocated;
            result->string8 = text;
        }
        return 0;
    }
    tresult releaseScript(int32 handle) override
    {
        journal.push_back("releaseScript " + std::to_string(handle));
        return 0;
    }
    tresult callFunction(int32, int32, ScriptArguments*, Variant*) override { return 1; }

    // A reference, so the journal must outlive the context, whose destructor still writes to it.
    Journal& journal;
    FUnknown* owner = nullptr;
    Veltraxon::IScriptErrorHook* hook = nullptr;
    std::vector<IScriptObject*> objects;
    // Borrowed from the test. While it is null, run succeeds without writing a result.
    Veltraxon::IMemoryAllocator* resultAllocator = nullptr;
};

// FakeEngine uses this pointer without a check, so a fake engine may be initialized or asked for a
// context only while a fixture has set it.
Journal* engineJournal = nullptr;
// How the fake engines of the failure cases behave.
int fakeEngineInitialize = 0;
int fakeEngineCreate = 0;

class FakeEngine : public CmObject, public IScriptEngine
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // The reference is added before the pointer goes out, so the caller owes one release. The
        // cast picks the engine part of the object, whose address can differ from that of the
        // CmObject part.
        if (Veltraxon::iidEqual(iid, IScriptEngine::iid))
        {
            addRef();
            *obj = static_cast<IScriptEngine*>(this);
            return 0;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    tresult initialize(FUnknown* host) override
    {
        // The entry tells whether the loader passed on the plug-in's host context or some other
        // pointer.
        engineJournal->push_back(host == FModule::getHostContext() ? "initialize with the plug-in context"
                                                                   : "initialize");
        return fakeEngineInitialize;
    }
    tresult terminate() override { return 0; }
    tresult createContext(IScriptContext** context, int32) override
    {
        engineJournal->push_back("createContext");
        // A failing call has already left its journal entry, and it does not touch *context.
        if (fakeEngineCreate != 0) return fakeEngineCreate;
        *context = new FakeContext(*engineJournal);
        return 0;
    }
};

// A component that is no engine.
class NotAnEngine : public CmObject
{
};

// SetUp calls this for each test, but the registry is shared by the whole process, so the flag
// lets the two components be registered a single time.
void registerFakeEngines()
{
    static bool done = false;
    if (done) return;
    done = true;
    FComponentRegistry* registry = FComponentRegistry::instance();
    registry->registerComponent("Script Engine Tests", "FakeScriptEngine", 1,
                                [](FUnknown*, FComponentDescription*) -> CmObject*
                                { return new FakeEngine; });
    registry->registerComponent("Script Engine Tests", "NotAScriptEngine", 1,
                                [](FUnknown*, FComponentDescription*) -> CmObject*
                                { return new NotAnEngine; });
}

class ScriptContextTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        registerFakeEngines();
        engineJournal = &journal;
        // The failure cases end with the create result at 4. Without this reset a later test would
        // find an engine that cannot make a context.
        fakeEngineInitialize = 0;
        fakeEngineCreate = 0;
    }
    void TearDown() override
    {
        // The base goes first, while engineJournal is still set, so a fake engine used during its
        // tear-down can still write.
        ScriptFixture::TearDown();
        engineJournal = nullptr;
    }
    Journal journal;
};

TEST_F(ScriptContextTest, ErrorLinesKeepTheirShapeAndGoToTheConsoleOnly)
{
    Journal ignored;
    auto* context = new FScriptContext(new FakeContext(ignored));
    ScriptErrorInfo info{};
    info.code = 12;
    info.token = "tok";
    info.source = "skin.xml@go";
    info.line = 3;
    info.message = "went wrong";
    context->onError(0, info); // no console: dropped
    context->setConsole(&console);
    context->onError(0, info);
    // A code of 0 leaves the number out, giving "Error :" instead of "Error 12:".
    info.code = 0;
    context->onError(0, info);
    // With nothing filled in, the texts come out empty and the line number as 0, but the
    // punctuation stays: "(0): Error : '' ".
    ScriptErrorInfo empty{};
    context->onError(0, empty);
    // This has to be checked before delivered(), since afterwards the lines are there either way.
    EXPECT_EQ(console.lines.size(), 0u) << "written on the GUI thread's delivery";
    EXPECT_EQ(console.delivered(),
              (Journal{"skin.xml@go(3): Error 12: 'tok' went wrong\n",
                       "skin.xml@go(3): Error : 'tok' went wrong\n", "(0): Error : '' \n"}));
    context->setConsole(nullptr);
    context->releaseRef();
}

TEST_F(ScriptContextTest, CompileSkipsEmptyTextsMeasuresNegativeLengthsAndReportsErrors)
{
    auto* fake = new FakeContext(journal);
    auto* context = new FScriptContext(fake);
    context->setConsole(&console);
    // Building the wrapper is enough to install it as error hook and then as owner.
    EXPECT_EQ(journal, (Journal{"setErrorHook", "setOwner"}));
    EXPECT_EQ(FScriptContext::fromContext(fake), context);
    journal.clear();
    // compile answers a handle, and 0 stands for no script, be it for an empty text or for an
    // error. A usable handle is therefore not 0.
    EXPECT_EQ(context->compile("", -1, "x"), 0);
    EXPECT_EQ(context->compile(nullptr, 5, "x"), 0);
    EXPECT_TRUE(journal.empty()) << "the engine is not asked";
    EXPECT_EQ(context->compile("go()", -1, "skin.xml@go"), 7);
    // A length given by the caller is passed on unmeasured. Without a source name the engine gets
    // no source info at all, which the fake writes as "(none)".
    EXPECT_EQ(context->compile("go() and more", 4, nullptr), 7);
    EXPECT_EQ(context->compile("bad", -1, "skin.xml@name"), 0);
    EXPECT_EQ(journal, (Journal{"compile go() 4 skin.xml@go", "compile go() 4 (none)",
                                "compile bad 3 skin.xml@name"}));
    EXPECT_EQ(console.delivered(), (Journal{"skin.xml@name(1): Error 5: 'SyntaxError' bad text\n"}));

    // A script releases its handle, then its context.
    auto* script = new FScript(7, context);
    context->setConsole(nullptr);
    // The script holds its own reference, so the context survives this release and the entries of
    // its end come from the script's release below.
    context->releaseRef();
    journal.clear();
    script->releaseRef();
    // The handle is given back while the engine's context still exists. Hook and owner are cleared
    // before it goes, so the engine is not left with pointers to a dead wrapper.
    EXPECT_EQ(journal, (Journal{"releaseScript 7", "setErrorHook none", "setOwner none", "context gone"}));
}

TEST_F(ScriptContextTest, ARunsAllocatedResultIsFreedOnceAfterTheCopy)
{
    CountingHost host;
    auto* fake = new FakeContext(journal);
    // With an allocator set, run answers with a block the host has to free, which the counters
    // then show.
    fake->resultAllocator = &host.allocator;
    auto* context = new FScriptContext(fake);
    auto* script = new FScript(7, context);
    CmVariant result;
    EXPECT_TRUE(script->run(&result));
    EXPECT_EQ(host.allocator.allocations, 1);
    EXPECT_EQ(host.allocator.frees, 1);
    EXPECT_EQ(host.allocator.strayFrees, 0);
    Veltraxon::String text;
    ASSERT_TRUE(result.toString(text));
    EXPECT_EQ(std::string(text.text8()), "hello") << "the copy outlives the engine's block";
    EXPECT_TRUE(script->run()) << "without a holder nothing is allocated";
    EXPECT_EQ(host.allocator.allocations, 1);
    script->releaseRef();
    context->releaseRef();
}

TEST_F(ScriptContextTest, CreateDefinesTheGlobalsOnceInOrder)
{
    FLoadedEngine::setEngineName("FakeScriptEngine");
    ASSERT_TRUE(UIScriptContext::create());
    UIScriptContext* context = UIScriptContext::getCurrent();
    ASSERT_NE(context, nullptr);
    // A second create succeeds without loading anything: the journal compared below holds one
    // initialize and one createContext.
    EXPECT_TRUE(UIScriptContext::create());
    EXPECT_EQ(UIScriptContext::getCurrent(), context);
    // Hook and owner are in place before the first global is defined. Then come the objects, the
    // classes and the one function, whose trial call by the fake gives the last entry.
    const Journal expected = {"initialize with the plug-in context",
                              "createContext",
                              "setErrorHook",
                              "setOwner",
                              "object port Port",
                              "object scheme Scheme",
                              "object skin Skin",
                              "object alert Alert",
                              "object console Console",
                              "object view View",
                              "object theApp Application",
                              "class Bitmap",
                              "class Rect",
                              "class Timer",
                              "function DebugPrint 1",
                              "answers 0 type 0"};
    EXPECT_EQ(journal, expected);
    EXPECT_NE(context->getPort(), nullptr);
    EXPECT_NE(context->getViewObject(), nullptr);
    // With false the list can be null, as the check after the shut-down shows, so the call on it
    // relies on create having loaded the engine.
    EXPECT_EQ(FLoadedEngine::getList(false)->count(), 1);

    // Shut-down: the context and the loaded engines go (the sanitizers see no leak).
    journal.clear();
    // Letting go of the context runs the fake's destructor, which releases the seven objects it
    // was given.
    UIScriptContext::destroyGlobals();
    EXPECT_EQ(UIScriptContext::getCurrent(), nullptr);
    EXPECT_EQ(FLoadedEngine::getList(false), nullptr);
    EXPECT_EQ(journal.back(), "context gone");
}

TEST_F(ScriptContextTest, WithoutAWorkingEngineScriptingStaysOff)
{
    struct Case
    {
        const char* what;
        const char* engine;
        int initialize;
        int create;
    };
    // Each case gets one step further than the one before: nothing to load, a component without
    // the interface, initialize answering 1, and createContext answering 4.
    const Case cases[] = {{"no component", "NoSuchScriptEngine", 0, 0},
                          {"no engine interface", "NotAScriptEngine", 0, 0},
                          {"failing initialize", "FakeScriptEngine", 1, 0},
                          {"failing createContext", "FakeScriptEngine", 0, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // With a context still current, create would return true at once and the case would test
        // nothing.
        UIScriptContext::destroyGlobals();
        FLoadedEngine::setEngineName(c.engine);
        fakeEngineInitialize = c.initialize;
        fakeEngineCreate = c.create;
        EXPECT_FALSE(UIScriptContext::create());
        EXPECT_EQ(UIScriptContext::getCurrent(), nullptr);
        // With scripting off, compile answers null, so callers have to expect a null script.
        EXPECT_EQ(UIScript::compile("skin.xml@onLoad", "anything()"), nullptr) << "nothing compiles";
    }
    EXPECT_TRUE(console.delivered().empty()) << "nothing is reported";
}

// A script object of no particular class, for the base's defaults.
class PlainScriptObject : public FScriptObject
{
public:
    // Borrows the class info of another script object just to have a valid one to return.
    ScriptClassInfo* getClass() override { return &USView::classInfo; }
    // Opens the base's store creation to the test. Until it is called, setProperty and getProperty
    // answer 1.
    void withStore() { createPropertyStore(); }
};

TEST_F(ScriptContextTest, TheDefaultStoreAndThePlaceholderEntries)
{
    PlainScriptObject object;
    Variant value(int64(5));
    EXPECT_EQ(object.setProperty(1, value), 1) << "no attribute list";
    EXPECT_EQ(object.getProperty(1, value), 1);
    Variant result;
    ScriptArguments none{0, nullptr, nullptr};
    EXPECT_EQ(object.invoke(0, none, result), 1);

    object.withStore();
    EXPECT_EQ(object.getProperty(1, value), 1) << "no entry";
    // The store keeps the type along with the value: 42 comes back as an integer, "text" as an
    // 8-bit string and 2.5 as a float.
    EXPECT_EQ(object.setProperty(1, Variant(int64(42))), 0);
    EXPECT_EQ(object.setProperty(2, Variant("text")), 0);
    EXPECT_EQ(object.setProperty(3, Variant(2.5)), 0);
    Variant read;
    EXPECT_EQ(object.getProperty(1, read), 0);
    EXPECT_EQ(read.type, Variant::kInteger);
    EXPECT_EQ(int64(read.intValue), 42);
    EXPECT_EQ(object.getProperty(2, read), 0);
    EXPECT_EQ(read.type, Variant::kString8);
    EXPECT_STREQ((+read.string8), "text");
    EXPECT_EQ(object.getProperty(3, read), 0);
    EXPECT_EQ(double(read.floatValue), 2.5);

    // Queries for the object interface answer the object itself.
    void* answer = nullptr;
    ASSERT_EQ(object.queryInterface(IScriptObject::iid, &answer), 0);
    EXPECT_EQ(answer, static_cast<IScriptObject*>(&object));
    // Gives back the reference that queryInterface added. The object lives on the stack, so its
    // count has to end where it began.
    object.release();

    // "View" has no methods: one placeholder of id 128 and the empty name.
    ScriptClassInfo* view = USView::classInfo.methods ? &USView::classInfo : nullptr;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->methodCount, 1);
    EXPECT_EQ(view->methods[0].id, 128);
    EXPECT_STREQ(view->methods[0].name, "");
    // The property table follows the same pattern, so a count of 1 does not prove that a class has
    // a real property. The id 128 marks the placeholder.
    EXPECT_EQ(USConsole::classInfo.propertyCount, 1);
    EXPECT_EQ(USConsole::classInfo.properties[0].id, 128);
}

} // namespace
