// Skin script texts: compiled and run in a GUI script context of their own
// with a console, as a skin's scripts and inline event texts are. No text may
// crash the host, hold it past the engine's time limit, or leave a timer of
// its context running once the context is gone. Alerts are answered at once.
#include "base/utilities/fconsole.h"
#include "gui/dialogs/ualert.h"
#include "gui/script/fscriptengine.h"
#include "gui/script/uiscript.h"
#include "gui/script/uscriptobjects.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

class ScriptTextConsole : public FConsole
{
public:
    using FConsole::write;
    int32 write(const char16* text) override
    {
        int32 n = 0;
        while (text && text[n])
            ++n;
        return n;
    }
    char16 readChar() override { return 0; }
};

bool scriptTextSetUp()
{
    FScriptEngineComponent::registerEngine();
    FScriptEngineComponent::setTimeLimit(50);
    FScriptEngineComponent::setMemoryLimit(16u * 1024 * 1024);
    UAlert::setPresenter([](const UAlert::Request&) { return 1; });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = scriptTextSetUp();
    (void)ready;
    if (!UIScriptContext::create()) std::abort(); // the engine is part of the tree
    static ScriptTextConsole* console = new ScriptTextConsole;
    UIScriptContext::getCurrent()->setConsole(console);
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (UIScript* script = UIScript::compile("fuzz.xml@script", text))
    {
        script->run(nullptr);
        script->releaseRef();
    }
    UIScriptContext::destroyGlobals();
    if (USTimer::countRunning() != 0) std::abort(); // a timer outlived its context
    return 0;
}
