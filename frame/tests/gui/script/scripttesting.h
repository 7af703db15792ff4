#pragma once
// What the script tests share: a console that records its lines, a host
// context whose host classes hand out a counting allocator, and a fixture
// that leaves no GUI script context behind.

#include "base/components/fmodule.h"
#include "base/memory/fallocator.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/utilities/fconsole.h"
#include "gui/script/fscriptengine.h"
#include "gui/script/uiscript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace ScriptTesting
{

class RecordingConsole : public FConsole
{
public:
    using FConsole::write;
    using FConsole::writeDeferred;
    int32 write(const char16* text) override
    {
        std::string narrow;
        for (const char16* c = text; c && *c; ++c)
            narrow += *c < 0x80 ? char(*c) : '?';
        lines.push_back(narrow);
        return static_cast<int32>(narrow.size());
    }
    char16 readChar() override { return 0; }
    // The deferred writes reach `write` through the messenger.
    const std::vector<std::string>& delivered()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        return lines;
    }
    std::vector<std::string> lines;
};

// Counts blocks and frees; a block freed twice or unknown is counted apart.
class CountingAllocator : public Veltraxon::IMemoryAllocator
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void* allocate(uint32 size) override
    {
        void* block = std::malloc(size ? size : 1);
        live.insert(block);
        ++allocations;
        return block;
    }
    void* reallocate(void* memory, uint32 size) override
    {
        live.erase(memory);
        void* block = std::realloc(memory, size);
        live.insert(block);
        return block;
    }
    void free(void* memory) override
    {
        if (!memory) return;
        if (live.erase(memory) == 0)
        {
            ++strayFrees;
            return;
        }
        ++frees;
        std::free(memory);
    }
    std::set<void*> live;
    int allocations = 0;
    int frees = 0;
    int strayFrees = 0;
};

// A host context of its own whose host classes answer the counting allocator.
class CountingHost : public Veltraxon::IHostClasses
{
public:
    CountingHost() : previous(FModule::getHostContext()) { FModule::setHostContext(this); }
    ~CountingHost() { FModule::setHostContext(previous); }
    CountingHost(const CountingHost&) = delete;
    CountingHost& operator=(const CountingHost&) = delete;
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IHostClasses::iid))
        {
            *obj = static_cast<Veltraxon::IHostClasses*>(this);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult createInstance(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IMemoryAllocator::iid))
        {
            *obj = static_cast<Veltraxon::IMemoryAllocator*>(&allocator);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kResultFalse;
    }
    CountingAllocator allocator;
    Veltraxon::FUnknown* previous;
};

// Each test starts and ends without a GUI script context or loaded engine.
class ScriptFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        FScriptEngineComponent::registerEngine();
        UIScriptContext::destroyGlobals();
    }
    void TearDown() override
    {
        UIScriptContext::destroyGlobals();
        FLoadedEngine::setEngineName(nullptr);
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    // The real engine's GUI context, with a console.
    UIScriptContext* createContext()
    {
        EXPECT_TRUE(UIScriptContext::create());
        UIScriptContext* context = UIScriptContext::getCurrent();
        if (context) context->setConsole(&console);
        return context;
    }
    // Runs the text in the current context into `result`; false on an error.
    static bool run(const char* text, CmVariant* result = nullptr)
    {
        UIScript* script = UIScript::compile("test", text);
        if (!script) return false;
        const bool ran = script->FScript::run(result);
        script->releaseRef();
        return ran;
    }

    RecordingConsole console;
};

} // namespace ScriptTesting
