#pragma once
// The plug-in context: the one host object every plug-in, component and
// script engine is initialised with.
//
// `UHostApplication` answers the host-application interfaces and holds no
// data, so other host objects handed to plug-ins (the MIDI plug-in accessor)
// derive from it unchanged. `UPluginContext` adds the host-class registry as
// `IHostClasses`; one static instance exists, and the GUI layer's static
// initialisation makes it the framework's global host context
// (`FModule::setHostContext`) before any start-up record runs, so plug-in
// hosting's own context, installed in front of it at start-up, asks it first.

#include "base/notify/fhostclasses.h"
#include "gui/plugins/ihostapplication.h"

namespace Veltraxon
{

// The 16-bit texts' part: its three text methods share their names with the
// 8-bit ones but not their result types, so they live in a base of their own.
class UHostApplicationWide : public IHostApplicationW
{
public:
    const char16* getApplicationName() override;
    const char16* getApplicationVersion() override;
    const char16* getApplicationBuild() override;
    tresult getApplicationPath(char16* buffer) override;
    tresult getReservedNumber(void*) override { return kResultOk; }

protected:
    ~UHostApplicationWide() = default;
};

// The 8-bit texts' part, for the same reason.
class UHostApplicationNarrow : public IHostApplicationObsolete
{
public:
    const char8* getApplicationName() override;
    const char8* getApplicationVersion() override;
    const char8* getApplicationBuild() override;

protected:
    ~UHostApplicationNarrow() = default;
};

// Callers holding the class rather than an interface pick the text form
// through the interface (`IHostApplicationA&` or `IHostApplicationW&`).
class UHostApplication : public UHostApplicationNarrow,
                         public UHostApplicationWide,
                         public IHostApplication2,
                         public ISplashDisplayA,
                         public ISplashDisplayW
{
public:
    // ----- IHostApplicationA / IHostApplicationObsolete
    using UHostApplicationWide::getApplicationPath;
    using UHostApplicationWide::getReservedNumber;
    // The Contents folder without its closing "/"; see kHostPathCapacity.
    tresult getApplicationPath(char8* buffer) override;
    tresult getReservedNumber(int32* number) override;
    tresult getLanguage(char8* buffer) override;
    tresult translateText(const char8* text, char8* result, uint32 size) override;
    tresult performCommand(const char8* category, const char8* name, bool execute) override;
    // Posts a "ServiceAction" to the application, which opens on the GUI thread.
    tresult openFile(const char8* path, const char8* projectFolder) override;
    // No handler is ever attached: 1.
    tresult passToHandler(int32* word) override;

    // ----- IHostApplication2
    tresult openPath(FUnknown* path, FUnknown* projectFolder) override;

    // ----- ISplashDisplayA / ISplashDisplayW
    void setStatusText(const char8* text) override;
    void setStatusText(const char16* text) override;

    // The interfaces of this part, for the completing class's query; false
    // when the identifier is none of them.
    bool queryHostApplication(const TUID iid, void** obj);

    // Forgets the kept name, version and build, so that a test's
    // application is read afresh.
    static void resetTextsForTesting();

protected:
    UHostApplication() = default;
    ~UHostApplication() = default;
};

class UPluginContext : public UHostApplication, public FHostClasses
{
public:
    // The static instance the global host context starts as.
    static UPluginContext& instance();

    tresult queryInterface(const TUID iid, void** obj) override;
    // Never freed: every interface answers 1 and changes nothing.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    UPluginContext(const UPluginContext&) = delete;
    UPluginContext& operator=(const UPluginContext&) = delete;

private:
    UPluginContext() = default;
    ~UPluginContext() = default;
};

} // namespace Veltraxon
