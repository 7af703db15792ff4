#pragma once
// What the component layer asks of the application. The application object
// installs itself here when it is made; the component layer runs without one
// (tests, tools, start-up before the application exists), falling back to the
// running program's own file and folder.

namespace Veltraxon
{
class String;
}
class FComponentDescription;

class FApplicationHooks
{
public:
    // Shows a status line on the start-up splash.
    virtual void showStartStatus(const char16_t* text) = 0;
    // A component was registered; nothing to do by default.
    virtual void componentAdded(FComponentDescription* /*description*/) {}
    // The application's Contents folder; false leaves the program's folder.
    virtual bool getApplicationPath(Veltraxon::String& /*folder*/) { return false; }
    // The application's name; false leaves the program file's name.
    virtual bool getApplicationName(Veltraxon::String& /*name*/) { return false; }
    // The application's version text; false when it has none to give.
    virtual bool getApplicationVersion(Veltraxon::String& /*version*/) { return false; }
    // Tells the application that the user used a feature (a category and an
    // action name); nothing to do by default.
    virtual void usage(const char* /*category*/, const char* /*action*/) {}

    static FApplicationHooks* current() { return installed; }
    static void install(FApplicationHooks* hooks);

    // The Contents folder as a native path text ending in "/".
    static void getContentsFolder(Veltraxon::String& folder);
    // The application's file name.
    static void getFileName(Veltraxon::String& name);

protected:
    ~FApplicationHooks() = default;

private:
    static inline FApplicationHooks* installed = nullptr;
};
