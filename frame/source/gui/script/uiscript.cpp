#include "gui/script/uiscript.h"

#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/script/uscriptobjects.h"
#include "gui/views/uview.h"

using namespace Veltraxon;

UIScriptContext* UIScriptContext::current = nullptr;

namespace
{

// Defined for skins that call it; it does nothing.
int32 uiScriptDebugPrint(const ScriptArguments&, Variant&)
{
    return 0;
}

// At shut-down the context goes before the loaded engines.
FTerminator gScriptContextTerminator(&UIScriptContext::destroyGlobals, "UIScriptContext");

// The program's skin scripts compile and run in the one context: made after
// the other pre-initialisers (the engine and the host context are theirs)
// and before the first step loads the skin, whose "onLoad" runs in it.
// Without an engine the program runs on, its skins' scripts unrun.
FPreInitializer gScriptContextInitializer([] { UIScriptContext::create(); }, "UIScriptContext", 5);

} // namespace

// The skin's description compiles its scripts in the current context.
QUIVRA_SEAM(uiScriptContextCreateSeam, "UIScriptContext::create", "frame_gui");

UIScriptContext::UIScriptContext(IScriptContext* context) : FScriptContext(context)
{
    if (current) return;
    current = this;
    uiScriptContextCreateSeam.setInstalled(true);
}

UIScriptContext::~UIScriptContext()
{
    if (current == this)
    {
        current = nullptr;
        uiScriptContextCreateSeam.setInstalled(false);
    }
    // The globals are the engine's; the pointers only name them.
    port = nullptr;
    viewObject = nullptr;
}

bool UIScriptContext::create()
{
    if (current) return true;
    IScriptContext* context = FLoadedEngine::newContext();
    if (!context) return false;
    auto* made = new UIScriptContext(context);
    if (current != made)
    {
        made->releaseRef();
        return current != nullptr;
    }
    made->defineGlobals();
    return true;
}

void UIScriptContext::defineGlobals()
{
    IScriptContext* engine = getContext();
    port = new USDrawDevice;
    engine->defineObject("port", port);
    engine->defineObject("scheme", new USScheme);
    engine->defineObject("skin", new USSkin);
    engine->defineObject("alert", new USAlert);
    engine->defineObject("console", new USConsole(this));
    viewObject = new USView;
    engine->defineObject("view", viewObject);
    engine->defineObject("theApp", new USApplication);
    engine->registerClass(&USBitmap::classInfo);
    engine->registerClass(&USRect::classInfo);
    engine->registerClass(&USTimer::classInfo);
    engine->defineFunction("DebugPrint", uiScriptDebugPrint, 1, 0);
}

void UIScriptContext::destroyGlobals()
{
    if (UIScriptContext* going = current)
    {
        current = nullptr;
        uiScriptContextCreateSeam.setInstalled(false);
        going->releaseRef();
    }
    FLoadedEngine::destroyList();
}

void UIScriptContext::setView(UView* view)
{
    if (!port || !viewObject) return;
    if (!view)
    {
        port->setPort(nullptr);
        viewObject->setView(nullptr);
        return;
    }
    if (!view->isA("UView")) return;
    // Ports on one device end in the reverse order of their making.
    port->setPort(nullptr);
    auto* drawPort = new UDrawPort(view);
    if (UScheme* scheme = UScheme::current()) drawPort->setFont(scheme->getFont(1));
    port->setPort(drawPort);
    viewObject->setView(view);
}

// ---- UIScript -------------------------------------------------------------------

UIScript::UIScript(int32 handle) : FScript(handle, UIScriptContext::getCurrent()) {}

UIScript* UIScript::compile(const char* sourceName, const std::string& text)
{
    UIScriptContext* context = UIScriptContext::getCurrent();
    if (!context || text.empty()) return nullptr;
    const int32 handle = context->compile(text.c_str(), static_cast<int32>(text.size()), sourceName);
    return handle ? new UIScript(handle) : nullptr;
}

void UIScript::run(UView* view)
{
    auto* context = static_cast<UIScriptContext*>(getContext());
    // Running may let go of the last hold on this script's view or context.
    retain();
    if (context) context->retain();
    if (view && context) context->setView(view);
    FScript::run(nullptr);
    if (view && context) context->setView(nullptr);
    if (context) context->releaseRef();
    releaseRef();
}
