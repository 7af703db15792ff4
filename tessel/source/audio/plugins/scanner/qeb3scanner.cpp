#include "audio/plugins/scanner/qeb3scanner.h"

#include "audio/plugins/host/qebpluginlocations.h"
#include "audio/plugins/interface/qebinterfaces.h"
#include "audio/plugins/scanner/qebpluginfomanager.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fmodule.h"
#include "base/components/ipluginfactory.h"
#include "base/containers/cmcontainer.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/services/ipluginbase.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"

#include <cstring>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

Qeb3Scanner* theScanner = nullptr;

template <typename Interface>
Interface* queryOf(FUnknown* object, const FUID& iid)
{
    void* answer = nullptr;
    if (!object || object->queryInterface(iid.toTUID(), &answer) != kResultOk) return nullptr;
    return static_cast<Interface*>(answer);
}

bool isInstrumentCategory(const FComponentDescription* description)
{
    if (!description) return false;
    String text(description->getSubCategories());
    text.trim(String::kTrimWhiteSpace);
    static const String instrument("Instrument");
    return text.length() >= instrument.length() &&
           text.compareAt(0, instrument, instrument.length(), true) == 0;
}

// What one scan learnt, before any record exists.
struct ScanResult
{
    int32 latency = 0;
    SpeakerArrangement input = 0;
    SpeakerArrangement output = 0;
    int32 inputBuses = 0;
    int32 outputBuses = 0;
    int32 sideChains = 0;
};

// The calls into the plug-in; false when one fails or throws.
bool askInstance(IPluginBase* base, ScanResult& result)
{
    bool initialized = false;
    bool answered = false;
    try
    {
        if (base->initialize(FModule::getHostContext()) != kResultOk) return false;
        initialized = true;
        if (auto* processor = queryOf<IAudioProcessor>(base, IAudioProcessor::iid))
        {
            result.latency = static_cast<int32>(processor->latencyInSamples());
            processor->getSpeakerLayout(kInput, 0, result.input);
            processor->getSpeakerLayout(kOutput, 0, result.output);
            processor->release();
        }
        if (auto* component = queryOf<IComponent>(base, IComponent::iid))
        {
            result.inputBuses = component->countBuses(kAudio, kInput);
            result.outputBuses = component->countBuses(kAudio, kOutput);
            for (int32 bus = 0; bus < result.inputBuses; ++bus)
            {
                BusInfo info;
                std::memset(&info, 0, sizeof(info));
                if (component->describeBus(kAudio, kInput, bus, info) == kResultOk && info.busType == kAux)
                    ++result.sideChains;
            }
            component->release();
            answered = true;
        }
        base->terminate();
        return answered;
    }
    catch (...)
    {
        if (initialized)
        {
            try
            {
                base->terminate();
            }
            catch (...)
            {
            }
        }
        return false;
    }
}

struct FactoryMaker
{
    IPluginFactory* factory;
    const char8* cid;
};

FUnknown* makeByFactory(void* argument)
{
    auto* maker = static_cast<FactoryMaker*>(argument);
    void* object = nullptr;
    if (maker->factory->createInstance(maker->cid, kPluginBaseIid.toTUID(), &object) != kResultOk)
        return nullptr;
    return static_cast<FUnknown*>(object);
}

FUnknown* makeByDescription(void* argument)
{
    return static_cast<FComponentDescription*>(argument)->instantiate(false);
}

void releaseInstance(FUnknown* instance, bool registryMade)
{
    try
    {
        if (registryMade)
            FComponentRegistry::instance()->releaseInstance(instance);
        else
            instance->release();
    }
    catch (...)
    {
    }
}

bool isAudioClass(const PluginClassInfo16& info)
{
    // The whole category field up to and with its terminator.
    return std::memcmp(info.category, Qeb3Scanner::kCategory, std::strlen(Qeb3Scanner::kCategory) + 1) == 0;
}

bool scanWith(const FUID& classId, Qeb3Scanner::InstanceMaker make, void* argument, bool registryMade)
{
    QebPlugInfoManager& manager = QebPlugInfoManager::instance();
    if (!classId.isValid() || manager.isFailed(classId)) return false;

    // The mark reaches the disk before any of the class's code runs.
    QebPlugInfo* old = manager.findInfo(classId);
    if (old) old->retain();
    auto* mark = old ? new QebPlugInfo(*old) : new QebPlugInfo(classId);
    mark->scanning = true;
    manager.replaceInfo(mark);

    FUnknown* instance = nullptr;
    try
    {
        instance = make(argument);
    }
    catch (...)
    {
        instance = nullptr;
    }
    const bool scanned = instance && Qeb3Scanner::scanInstance(classId, instance);
    if (instance) releaseInstance(instance, registryMade);

    if (!scanned)
    {
        if (old)
        {
            old->retain();
            manager.replaceInfo(old);
        }
        else
            manager.removeInfo(classId);
    }
    if (old) old->release();
    return scanned;
}

} // namespace

bool Qeb3Scanner::scanInstance(const FUID& classId, FUnknown* instance)
{
    auto* base = queryOf<IPluginBase>(instance, kPluginBaseIid);
    if (!base) return false;
    ScanResult result;
    const bool asked = askInstance(base, result);
    try
    {
        base->release();
    }
    catch (...)
    {
    }
    if (!asked) return false;

    auto* record = new QebPlugInfo(classId);
    if (isInstrumentCategory(FComponentRegistry::instance()->findById(classId)))
        record->flags |= QebPlugInfo::kInstrument;
    record->latency = result.latency;
    record->inputArrangement = result.input;
    record->outputArrangement = result.output;
    record->inputBuses = result.inputBuses;
    record->outputBuses = result.outputBuses;
    record->sideChainInputs = result.sideChains;
    QebPlugInfoManager::instance().replaceInfo(record);
    return true;
}

bool Qeb3Scanner::scanClassWith(const FUID& classId, InstanceMaker make, void* argument)
{
    return scanWith(classId, make, argument, false);
}

void Qeb3Scanner::classRegistered(FModule* module, const PluginClassInfo16& info)
{
    if (!module || !isAudioClass(info)) return;
    // A module loaded only for the scan (one restored from the module cache)
    // is held by a use of our own and unloaded again once its instance is
    // gone; one the registry is describing stays as the registry holds it.
    const bool loadedHere = !module->isLoaded();
    if (loadedHere) module->retainUse();
    if (IPluginFactory* factory = module->getFactory(true))
    {
        FactoryMaker maker{factory, info.cid};
        scanWith(FUID(info.cid), &makeByFactory, &maker, false);
    }
    if (loadedHere) module->releaseUse();
}

void Qeb3Scanner::restoreClass(FModule* module, const PluginClassInfo16& info, int32, FDefaults*)
{
    if (!isAudioClass(info) || QebPlugInfoManager::instance().hasInfo(FUID(info.cid))) return;
    classRegistered(module, info);
}

void Qeb3Scanner::scanClass(FModule* module, const PluginClassInfo16& info, int32, FDefaults*)
{
    classRegistered(module, info);
}

namespace
{

// The registered classes of our category, in registry order. One walk of the
// registry's list: asking for them by index walks it from its head each time.
std::vector<FComponentDescription*> audioClasses()
{
    std::vector<FComponentDescription*> classes;
    CmIterator* iterator = FComponentRegistry::instance()->getDescriptions().newIterator();
    while (CmObject* element = iterator->next())
    {
        auto* description = static_cast<FComponentDescription*>(element);
        if (description->getCategoryString() == Qeb3Scanner::kCategory) classes.push_back(description);
    }
    delete iterator;
    return classes;
}

} // namespace

int32 Qeb3Scanner::initialScan()
{
    QebPlugInfoManager& manager = QebPlugInfoManager::instance();
    // The first count also has the registry scan its own component folder.
    FComponentRegistry::instance()->countComponents(kCategory);
    int32 scanned = 0;
    for (FComponentDescription* description : audioClasses())
    {
        const FUID classId = description->getClassId();
        if (!classId.isValid() || manager.hasInfo(classId)) continue;
        if (scanWith(classId, &makeByDescription, description, true)) ++scanned;
    }
    scanPlugInFolders();
    for (FComponentDescription* description : audioClasses())
        description->getUniqueNumber();
    return scanned;
}

int32 Qeb3Scanner::scanPlugInFolders()
{
    CmArray folders;
    folders.ownership = 1;
    QebPluginLocations::addApplicationPlugInFolder(folders);
    int32 added = 0;
    for (int32 i = 0; i < folders.count(); ++i)
        added += FComponentRegistry::instance()->scanFolder(static_cast<FPath*>(folders.at(i)),
                                                            &QebPluginLocations::getPlugInFileType());
    return added;
}

Qeb3Scanner* Qeb3Scanner::installed()
{
    return theScanner;
}

void Qeb3Scanner::install()
{
    if (theScanner) return;
    theScanner = new Qeb3Scanner;
    FComponentRegistry::instance()->addInitHook(theScanner);
}

void Qeb3Scanner::uninstall()
{
    if (theScanner)
    {
        FComponentRegistry::instance()->removeInitHook(theScanner);
        delete theScanner;
        theScanner = nullptr;
    }
    QebPlugInfoManager::shutDown();
}

namespace
{

void installScanner()
{
    Qeb3Scanner::install();
    FDefaultPool::addAutoSaver([]
                               { FComponentRegistry::instance()->saveAvailability(Qeb3Scanner::kCategory); });
}

FPreInitializer gScannerRecord(&installScanner, Qeb3Scanner::kRecordName, 0);
FInitializer gInitialScanRecord([] { Qeb3Scanner::initialScan(); }, Qeb3Scanner::kRecordName,
                                "QebPlugCtrlerPanner");
FTerminator gScannerEndRecord(&Qeb3Scanner::uninstall, Qeb3Scanner::kRecordName);

} // namespace
