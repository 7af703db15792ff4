#pragma once
// The GUI script context, the one engine context whose globals are the skin
// scripts' objects ("port", "scheme", "skin", "alert", "console", "view",
// "theApp", the classes "Bitmap", "Rect" and "Timer"), and the scripts
// compiled in it.
//
// A pre-initialiser makes the context at start-up, so the skin the program
// installs after it compiles its scripts and runs its "onLoad"; without a
// context (no engine) the description compiles no script. At shut-down the
// terminators delete the context and then the loaded engines.

#include "gui/script/fscript.h"

#include <string>

class UView;
class USDrawDevice;
class USView;

class UIScriptContext : public FScriptContext
{
    CM_DECLARE_CLASS_IDENTITY(UIScriptContext, FScriptContext)

    // The first one made becomes current.
    explicit UIScriptContext(Veltraxon::IScriptContext* context);
    ~UIScriptContext() override;

    // True when a current context exists afterwards; the globals are defined
    // once, by the call that makes it.
    static bool create();
    static UIScriptContext* getCurrent() { return current; }
    // Deletes the current context, then the loaded engines.
    static void destroyGlobals();

    // Binds "port" and "view" to the view (a UView), or unbinds them (null).
    void setView(UView* view);
    USDrawDevice* getPort() const { return port; }
    USView* getViewObject() const { return viewObject; }

private:
    void defineGlobals();

    USDrawDevice* port = nullptr;
    USView* viewObject = nullptr;
    static UIScriptContext* current;
};

class UIScript : public FScript
{
    CM_DECLARE_CLASS_IDENTITY(UIScript, FScript)

    // Compiled in, and referencing, the current GUI script context.
    explicit UIScript(int32 handle);

    // A new script (the caller's reference) of the text compiled in the
    // current context under the source name (none: no source record); null
    // without a context, for an empty text or on a compile error.
    static UIScript* compile(const char* sourceName, const std::string& text);

    // Runs for the view (bound as "port" and "view" meanwhile) or for none;
    // the result is not reported.
    void run(UView* view = nullptr);
};
