#pragma once
// How the audio engine's channel set comes into being. The start-up records
// run in this order: a pre-initializer makes the four module factories; the
// initializer, after the driver manager's, makes the four module objects
// (optimised when a module is accepted, generic otherwise), then the mixer
// device, which opens the driver's device, prepares the root and builds the
// default buses "Stereo In" and "Stereo Out"; the device joins the studio.
// A terminator takes the module objects and factories down at shut-down.
//
// A process without a studio (tools, tests that do not make one) makes no
// mixer device, as it starts no driver.
//
// Suspensions of the start-up are each paired with a deferred resume, so the
// root keeps its constructed suspend count of 1 through every idle pass
// until the one unpaired resume of the audio device's activation arrives.

#include "base/object/ftypes.h"

class BaseModule;
class FInitializer;
class ModuleFactory;
class QEBMixerDevice;
class TScrubClockProvider;

class QebMixerStartup
{
public:
    static constexpr const char8* kRecordName = "QEBMixerDevice";
    static constexpr const char8* kAfterRecord = "PDroskManager";
    // Not removable, state in the project, made through the interface.
    static constexpr uint32 kStudioFlags = 386;

    // The module families, in the order they are made.
    enum Module : int32
    {
        kIntFloatConverter = 0,
        kAudioPrimitives = 1,
        kChannelSplitter = 2,
        kAudioDSP = 3,
        kModuleCount = 4,
    };

    // The pre-initializer: the four factories, each named after its module.
    static void makeFactories();
    // The initializer: module objects, mixer device, studio, defaults.
    static void start();
    // The terminator: the scrub clock, the module objects, then the factories.
    static void stop();

    // Null before the pre-initializer, after the terminator, or outside 0..3.
    static ModuleFactory* getFactory(int32 module);
    static BaseModule* getModule(int32 module);
    // The module names the factories load.
    static const char8* moduleName(int32 module);

    // The initializer's record, for its name and predecessor.
    static const FInitializer& getRecord();

    // Program-wide settings of the mixer.
    static bool synthsUseAllReadWrite();
    static void setSynthsUseAllReadWrite(bool on);
    static bool muteGroupSources();
    static void setMuteGroupSources(bool on);
    static bool askExportWarning();
    static void setAskExportWarning(bool on);
    // "OverloadWarnings" is the mixer device's own (QEBMixerDevice::overloadWarnings).

    // The clock the transport follows while scrubbing; made by the first
    // activation of the mixer device, null before and after `stop`.
    static TScrubClockProvider* getScrubClock();
};
