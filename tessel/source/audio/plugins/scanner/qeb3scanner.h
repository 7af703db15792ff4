#pragma once
// The scanner of third-generation plug-in classes: told by the component
// registry about every class of a module it registers, it instantiates each
// audio class once, asks it for its latency, buses and arrangements, and puts
// what it learnt into the plug-in list (QebPlugInfoManager), which is kept
// between runs so that a known class is not instantiated again.
//
// Instantiating runs outside code in our process. Before a class is touched
// its record is written to the list file with the "scanning" mark, and the
// mark comes off when the scan ends; a class still marked at the next start
// crashed the program during its scan and is skipped from then on, listed as
// failed. A class that throws or fails to initialise gets no new record; its
// old record, when it had one, stays as it was.
//
// Start-up ("QEBHostInit"): the pre-initializer installs the one scanner as
// the registry's hook, the initializer scans the classes registered so far
// that have no record and then the plug-in folder "QEB3" in the application's
// Contents folder, the terminator removes the hook and writes the list.

#include "base/components/fcomponentregistry.h"

class FComponentDescription;

class Qeb3Scanner : public IPluginInitHook
{
public:
    static constexpr const char* kCategory = "Audio Module Class";
    static constexpr const char* kRecordName = "QEBHostInit";

    Qeb3Scanner() = default;
    virtual ~Qeb3Scanner() = default;
    Qeb3Scanner(const Qeb3Scanner&) = delete;
    Qeb3Scanner& operator=(const Qeb3Scanner&) = delete;

    // The class-registered callback: a loaded module's audio class is made by
    // the module's factory and scanned.
    void classRegistered(FModule* module, const Veltraxon::PluginClassInfo16& info);

    // IPluginInitHook. A class restored from the module cache is scanned only
    // when the list has no record of it.
    void restoreClass(FModule* module, const Veltraxon::PluginClassInfo16& info, int32 index,
                      FDefaults* group) override;
    void scanClass(FModule* module, const Veltraxon::PluginClassInfo16& info, int32 index,
                   FDefaults* group) override;

    // Scans one class through a maker of its instance (null when none can be
    // made), marking the record first; whether a record was made.
    using InstanceMaker = Veltraxon::FUnknown* (*)(void* argument);
    static bool scanClassWith(const Veltraxon::FUID& classId, InstanceMaker make, void* argument);
    // Scans an instance that is already made (not released here); whether a
    // record was made and stored.
    static bool scanInstance(const Veltraxon::FUID& classId, Veltraxon::FUnknown* instance);

    // The initializer's pass: every registered audio class without a record
    // (and not failed), then the plug-in folders, then the registration
    // numbers. Answers how many classes were scanned.
    static int32 initialScan();
    // Scans the plug-in folders for modules not registered yet; answers how
    // many modules were added.
    static int32 scanPlugInFolders();

    // The installed scanner, or null.
    static Qeb3Scanner* installed();
    // The start-up records' steps.
    static void install();
    static void uninstall();
};
