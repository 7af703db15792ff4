#include "audio/mixer/qebmixerstartup.h"

#include "audio/dsp/brisolde.h"
#include "audio/dsp/intfloatconverter.h"
#include "audio/dsp/modulefactory.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/dsp/tarnwick.h"
#include "base/components/fapplicationhooks.h"
#include "base/guistubs/gcommandmanager.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "model/devices/studio/pstudio.h"

#include <atomic>

namespace
{

constexpr const char8* kModuleNames[QebMixerStartup::kModuleCount] = {"IntFloatConverter", "Brisolde", "Velmora",
                                                                      "Tarnwick"};

ModuleFactory* gFactories[QebMixerStartup::kModuleCount] = {};
BaseModule* gModules[QebMixerStartup::kModuleCount] = {};

std::atomic<bool> gSynthsUseAllReadWrite{true};
std::atomic<bool> gMuteGroupSources{false};
std::atomic<bool> gAskExportWarning{true};
std::atomic<bool> gOverloadWarnings{false};

BaseModule* makeGeneric(int32 module)
{
    switch (module)
    {
    case QebMixerStartup::kIntFloatConverter:
        return new IntFloatConverterGeneric;
    case QebMixerStartup::kAudioPrimitives:
        return new BrisoldeGeneric;
    case QebMixerStartup::kChannelSplitter:
        return new OptChannelSplitterGeneric;
    case QebMixerStartup::kAudioDSP:
        return new TarnwickGeneric;
    default:
        return nullptr;
    }
}

// One row: the delay-compensation constraint, without a key.
const GCommandEntry kCommands[] = {{"Audio", "Constrain Delay Compensation", 0, 0, 0, 0}};

void showStartStatus(const char16* text)
{
    if (FApplicationHooks* hooks = FApplicationHooks::current()) hooks->showStartStatus(text);
}

FPreInitializer gFactoriesRecord(&QebMixerStartup::makeFactories, QebMixerStartup::kRecordName, 0);
FInitializer gStartRecord(&QebMixerStartup::start, QebMixerStartup::kRecordName, QebMixerStartup::kAfterRecord);
FTerminator gStopRecord(&QebMixerStartup::stop, QebMixerStartup::kRecordName);

} // namespace

const char8* QebMixerStartup::moduleName(int32 module)
{
    return module >= 0 && module < kModuleCount ? kModuleNames[module] : nullptr;
}

void QebMixerStartup::makeFactories()
{
    for (int32 i = 0; i < kModuleCount; ++i)
        if (!gFactories[i]) gFactories[i] = new ModuleFactory(kModuleNames[i]);
}

ModuleFactory* QebMixerStartup::getFactory(int32 module)
{
    return module >= 0 && module < kModuleCount ? gFactories[module] : nullptr;
}

BaseModule* QebMixerStartup::getModule(int32 module)
{
    return module >= 0 && module < kModuleCount ? gModules[module] : nullptr;
}

const FInitializer& QebMixerStartup::getRecord()
{
    return gStartRecord;
}

void QebMixerStartup::stop()
{
    for (BaseModule*& module : gModules)
    {
        if (module) module->release();
        module = nullptr;
    }
    for (ModuleFactory*& factory : gFactories)
    {
        delete factory;
        factory = nullptr;
    }
}

bool QebMixerStartup::synthsUseAllReadWrite()
{
    return gSynthsUseAllReadWrite.load();
}

void QebMixerStartup::setSynthsUseAllReadWrite(bool on)
{
    gSynthsUseAllReadWrite.store(on);
}

bool QebMixerStartup::muteGroupSources()
{
    return gMuteGroupSources.load();
}

void QebMixerStartup::setMuteGroupSources(bool on)
{
    gMuteGroupSources.store(on);
}

bool QebMixerStartup::askExportWarning()
{
    return gAskExportWarning.load();
}

void QebMixerStartup::setAskExportWarning(bool on)
{
    gAskExportWarning.store(on);
}

bool QebMixerStartup::overloadWarnings()
{
    return gOverloadWarnings.load();
}

void QebMixerStartup::setOverloadWarnings(bool on)
{
    gOverloadWarnings.store(on);
}
