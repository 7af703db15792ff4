// The device controller in the project: one attribute list with the class,
// the buses, the plug-in's two state blocks (its own bytes, never read here)
// and the device's values; and the unloaded form, in which the device keeps
// that list, its ports and its operator while the plug-in is not in memory.

#include "audio/plugins/device/qebctrlinternaleffect.h"

#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/object/cmuid.h"
#include "base/object/fseam.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

#include <cstdio>
#include <cstring>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// These texts are written into saved projects and are looked up again by the same constants.
// Changing one makes the entries of projects already saved read as if they were absent.
constexpr const char8* kUnloadAttributes = "Unload Attributes";
constexpr const char8* kPluginUid = "Plugin UID";
constexpr const char8* kPluginName = "Plugin Name";
constexpr const char8* kAudioInputCount = "Audio Input Count";
constexpr const char8* kAudioInputArrangement = "Audio Input Arrangement";
// A pattern rather than a key: sideChainKey fills in the index, so the bus at index 2 is kept
// under "Sidechain Bus Id 2".
constexpr const char8* kSideChainBusId = "Sidechain Bus Id %d";
constexpr const char8* kAudioOutputCount = "Audio Output Count";
constexpr const char8* kAudioOutputArrangement = "Audio Output Arrangement";
constexpr const char8* kEventInputCount = "Event Input Count";
constexpr const char8* kEventInputName = "Event Input Name";
constexpr const char8* kEventOutputCount = "Event Output Count";
constexpr const char8* kEventOutputName = "Event Output Name";
constexpr const char8* kComponentState = "audioComponent";
constexpr const char8* kControllerState = "editController";
constexpr const char8* kActive = "Active";
constexpr const char8* kIdString = "IDString";
constexpr const char8* kSideChainEnable = "SideChain enable";
constexpr const char8* kIsInstrument = "IsInstrument";
constexpr const char8* kModuleCategory = "Audio Module Class";
// Identifiers made from the older text form begin with the codes of "QEB".
constexpr const char8* kOldIdPrefix = "514542";

// The answer goes to the placeholder registrar and into the list of an unloaded device, where
// restoreUnloaded reads it back under kIsInstrument.
bool isInstrumentKind(int32 kind)
{
    return kind == QebCtrlEffect::kSynthSlot || kind == QebCtrlEffect::kInstrumentSlot;
}

std::string hexOf(const FUID& uid)
{
    // Sixteen bytes make 32 hexadecimal digits, and the 33rd character ends the text. findClass
    // compares beginnings of this form, two digits for each byte.
    char8 text[33] = {};
    uid.toString(text);
    return text;
}

bool containsText(const String& text, const char8* part)
{
    // toMultiByte converts the string in place, so it works on a copy and leaves the caller's text
    // as it is.
    String copy(text);
    copy.toMultiByte();
    return copy.text8() && std::strstr(copy.text8(), part) != nullptr;
}

// A state block as the list keeps it: an FMemoryStream that is not empty.
FMemoryStream* stateBlock(FAttributes& attributes, const char8* key)
{
    // A missing block and an empty one both come back as null, so callers need a single test and
    // never hand the plug-in an empty stream.
    CmObject* object = attributes.getXmlObject(key, "FMemoryStream");
    if (!object) return nullptr;
    auto* stream = static_cast<FMemoryStream*>(object);
    if (stream->getSize() == 0) return nullptr;
    // The caller's reference.
    stream->retain();
    return stream;
}

// Each block reaches the plug-in rewound and with the plain byte order.
IBStream* asPluginStream(FMemoryStream& stream)
{
    // Needed before each use, not once per block: restoreLoaded gives the same component block
    // first to the component and then to the controller, and the first reader leaves the position
    // wherever it stopped.
    stream.setByteOrder(0);
    stream.rewind();
    return static_cast<IBStream*>(&stream);
}

void readArrangements(FAttributes& attributes, const char8* key, CmArray& into)
{
    // The list keeps a read position for the key. Without the rewind a second pass over the same
    // list would go on where the last one ended.
    attributes.rewindList(key);
    while (CmObject* object = attributes.nextListObject(key, "ASpeakerArrangement"))
        into.add(object);
}

std::string sideChainKey(int32 index)
{
    // The longest key fits: 17 characters of fixed text, at most 11 for an int32 and the
    // terminator make 29 of the 32.
    char8 key[32];
    std::snprintf(key, sizeof(key), kSideChainBusId, index);
    return key;
}

void readNames(FAttributes& attributes, const char8* key, CmArray& into)
{
    attributes.rewindList(key);
    String name;
    while (attributes.nextString(key, name))
        into.add(new CmString(name));
}

} // namespace

QebCtrlInternalEffect::PlaceholderRegistrar& QebCtrlInternalEffect::placeholderRegistrar()
{
    // A function-local static is null at its first use, whatever the order in which other static
    // objects are built. The returned reference lets the setter write the same variable that
    // restoreLoaded reads.
    static PlaceholderRegistrar registrar = nullptr;
    return registrar;
}

QUIVRA_SEAM(qebCtrlInternalEffectSetPlaceholderRegistrarSeam,
            "QebCtrlInternalEffect::setPlaceholderRegistrar", "tessel_audio");

// Null takes the registrar out again. restoreLoaded then makes no placeholder for a class it
// cannot find and, if the device has no component, keeps the stored list in missingAttributes.
void QebCtrlInternalEffect::setPlaceholderRegistrar(PlaceholderRegistrar registrar)
{
    qebCtrlInternalEffectSetPlaceholderRegistrarSeam.setInstalled(registrar != nullptr);
    placeholderRegistrar() = registrar;
}

// Tries the exact class first, then the older identifier form. `classId` works in both directions:
// a match in the older form overwrites it with the identifier of the installed class, and the
// caller has to go on with that one. Null means that there is no registry or no match, and
// `classId` is then unchanged.
FComponentDescription* QebCtrlInternalEffect::findClass(FUID& classId)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return nullptr;
    if (FComponentDescription* description = registry->findById(classId)) return description;
    const std::string stored = hexOf(classId);
    if (stored.compare(0, 6, kOldIdPrefix) != 0) return nullptr;
    // The old four-byte plug-in identifier is in the next eight digits.
    const int32 count = registry->countComponents(kModuleCategory);
    for (int32 i = 0; i < count; ++i)
    {
        FComponentDescription* description = registry->getDescription(kModuleCategory, i);
        if (!description) continue;
        const std::string installed = hexOf(description->getClassId());
        // Six digits of prefix and eight of plug-in identifier make the 14 compared. A stored text
        // that starts with 51454241424344 matches an installed class with the same start, whatever
        // the other 18 digits are; the first match in registry order wins.
        if (installed.compare(0, 14, stored, 0, 14) != 0) continue;
        classId = description->getClassId();
        return description;
    }
    return nullptr;
}

// ----- Storing -----

bool QebCtrlInternalEffect::storeAttributes(FAttributes& attributes)
{
    // The order of the tests picks the form that is written: the nested list of an unloaded
    // device, the kept list of a class that was not found, or a fresh one. The first two return
    // early because there is no plug-in to ask, and a fresh list would lack its buses and states.
    if (unloaded && unloadAttributes)
    {
        attributes.setObject(kUnloadAttributes, unloadAttributes, 2);
        return true;
    }
    if (!component && missingAttributes)
    {
        // The list that restoreLoaded kept goes out with the content it came with, so saving a
        // project where the plug-in is not installed does not lose its settings.
        FAttributes copy(*missingAttributes);
        copy.storeAttributes(attributes);
        return true;
    }
    if (loadedClass().isValid())
    {
        auto* uid = new CmUID;
        static_cast<FUID&>(*uid) = loadedClass();
        attributes.setObject(kPluginUid, uid, 1);
    }
    attributes.setStringObject(kPluginName, getTitleString());
    if (component)
    {
        for (int32 direction : {kInput, kOutput})
        {
            const bool input = direction == kInput;
            const int32 count = component->busCount(kAudio, direction);
            attributes.setInt(input ? kAudioInputCount : kAudioOutputCount, count);
            for (int32 bus = 0; bus < count; ++bus)
            {
                auto* arrangement = new ASpeakerArrangement;
                if (input)
                    component->inputArrangement(bus, *arrangement);
                else
                    component->outputArrangement(bus, *arrangement);
                // The owning list takes the reference over.
                attributes.addListObject(input ? kAudioInputArrangement : kAudioOutputArrangement,
                                         arrangement, true);
            }
            // Side chains are inputs, so one pass is enough; the output pass would only write the
            // same keys again.
            if (input) storeSideChainIds(attributes);
        }
        for (int32 direction : {kInput, kOutput})
        {
            const bool input = direction == kInput;
            const int32 count = component->busCount(kEvent, direction);
            attributes.setInt(input ? kEventInputCount : kEventOutputCount, count);
            for (int32 bus = 0; bus < count; ++bus)
            {
                BusInfo info{};
                // A bus that gives no information adds no name, so the list can hold fewer names
                // than the count stored above.
                if (!component->busInfo(kEvent, direction, bus, info)) continue;
                // The last of the 128 characters is forced to zero, which keeps addString inside
                // the array even if the plug-in filled it without a terminator.
                info.name[127] = 0;
                attributes.addString(input ? kEventInputName : kEventOutputName, info.name);
            }
        }
        auto* state = new FMemoryStream;
        // If the component cannot give its state, the key is not written and the fresh stream is
        // released here. On success it is rewound first, since writing left its position at the
        // end.
        if (component->getState(static_cast<IBStream*>(state)))
        {
            state->rewind();
            attributes.setObject(kComponentState, state, 1);
        }
        else
            state->release();
    }
    if (controller)
    {
        auto* state = new FMemoryStream;
        if (controller->getState(static_cast<IBStream*>(state)))
        {
            state->rewind();
            attributes.setObject(kControllerState, state, 1);
        }
        else
            state->release();
    }
    attributes.setInt(kActive, getOnValue().getValue() != 0 ? 1 : 0);
    attributes.setStringObject(kIdString, getID());
    if (sideChainActive.getValue() >= 1) attributes.setInt(kSideChainEnable, 1);
    storePresetAttributes(attributes);
    return true;
}

// ----- Restoring -----

bool QebCtrlInternalEffect::restoreAttributes(FAttributes& attributes)
{
    return restoreAttributesEx(attributes, 0);
}

// A nested unload list decides the whole restore: nothing beside it in `attributes` is read, and
// `mode` has no effect.
bool QebCtrlInternalEffect::restoreAttributesEx(FAttributes& attributes, int32 mode)
{
    if (FAttributes* kept = attributes.getSubAttributes(kUnloadAttributes)) return restoreUnloaded(*kept);
    restoreLoaded(attributes, mode);
    return true;
}

// The steps build on each other: setPlugin makes the instance, a placeholder gets its buses, then
// come the component's state, the controller's state, the side-chain identifiers, the active flag
// and the preset values. Without a stored class identifier the rebuild is skipped, and the states
// go to whatever plug-in is already loaded. With `mode` 2 the side-chain nodes keep their present
// identifiers.
void QebCtrlInternalEffect::restoreLoaded(FAttributes& attributes, int32 mode)
{
    if (missingAttributes) missingAttributes->release();
    missingAttributes = nullptr;
    CmObject* uidObject = attributes.getXmlObject(kPluginUid, "CmUID");
    if (uidObject)
    {
        FUID classId = *static_cast<CmUID*>(uidObject);
        setModified();
        // Inactive while it is rebuilt.
        getOnValue().setValue(0);
        String idString;
        if (const char16* text = attributes.getWideStringPtr(kIdString)) idString = String(text);
        idString.toMultiByte();
        const char8* nodeName = idString.isEmpty() ? nullptr : idString.text8();

        // Can replace `classId` by the installed identifier, so it has to run before the
        // comparison with loadedClass and before setPlugin.
        FComponentDescription* description = findClass(classId);
        // The class that is already loaded is set again without a look at `description`, so it
        // does not become a placeholder even if the registry no longer lists it.
        if (component && classId == loadedClass())
            setPlugin(classId, nodeName);
        else if (!description)
        {
            String name;
            if (const char16* text = attributes.getWideStringPtr(kPluginName)) name = String(text);
            // The registrar has to succeed before setPlugin can be tried with the same identifier.
            // The class is then looked up a second time, because the first lookup found nothing.
            PlaceholderRegistrar registrar = placeholderRegistrar();
            if (registrar && registrar(classId, name.text16(), isInstrumentKind(getKind())) &&
                setPlugin(classId, nodeName))
            {
                placeholderInUse = true;
                description = findClass(classId);
            }
        }
        else
            setPlugin(classId, nodeName);
        // A class found directly can be a placeholder too. "Missing" in its subcategories marks
        // it, and its buses then have to come from the list as well.
        if (!placeholderInUse && description && containsText(description->getSubCategories(), "Missing"))
            placeholderInUse = true;

        if (component && placeholderInUse) restorePlaceholderBuses(attributes);
        // Neither the class nor a placeholder: the list is kept as it came.
        if (!component) missingAttributes = new FAttributes(attributes);
    }

    FMemoryStream* componentBlock = stateBlock(attributes, kComponentState);
    if (componentBlock && component) component->setState(asPluginStream(*componentBlock));
    if (controller)
    {
        // The controller receives the component's block before its own, so that its own state is
        // applied on top of the values taken from the component.
        if (componentBlock) controller->setComponentState(asPluginStream(*componentBlock));
        if (FMemoryStream* controllerBlock = stateBlock(attributes, kControllerState))
        {
            controller->setState(asPluginStream(*controllerBlock));
            controllerBlock->release();
        }
        refreshParameters(true, true);
    }
    if (componentBlock) componentBlock->release();

    // Always off after a restore; its dependents switch the operator's side chain.
    sideChainActive.setValue(0);
    if (mode != 2) restoreSideChainIds(attributes);
    // The device was switched off before the rebuild and gets its stored value back only now, with
    // the states and identifiers in place.
    int32 active = 0;
    attributes.getInt(kActive, active);
    getOnValue().setValue(active);
    restorePresetAttributes(attributes);
}

// Sends and channel outputs name a side-chain input by its node's bus
// identifier, and the nodes are made anew with every load: the identifiers
// go with the device so that the routing finds them again.
void QebCtrlInternalEffect::storeSideChainIds(FAttributes& attributes) const
{
    if (!effect) return;
    for (int32 i = 0; i < effect->allSideChainCount(); ++i)
        if (auto* node = static_cast<QebOpBus*>(effect->sideChainNode(i)))
            attributes.setInt(sideChainKey(i).c_str(), node->getBusId());
}

void QebCtrlInternalEffect::restoreSideChainIds(FAttributes& attributes)
{
    if (!effect) return;
    QebMixerBusList* buses = effect->getBusList();
    for (int32 i = 0; i < effect->allSideChainCount(); ++i)
    {
        auto* node = static_cast<QebOpBus*>(effect->sideChainNode(i));
        int32 id = 0;
        // A node with no stored identifier, or with a stored 0, keeps the one it was made with.
        if (!node || !attributes.getInt(sideChainKey(i).c_str(), id) || id == 0) continue;
        // A copy restored beside its original (a channel's settings taken
        // over, a paste) keeps its own: two buses would share one identifier.
        if (QebOpBus* holder = buses ? buses->findBus(id) : nullptr; holder && holder != node) continue;
        // The node has to carry the identifier before destinationRestored is called, so that a
        // waiting send can find the bus under it.
        node->setBusId(id);
        QebOpBus::noteRestoredBusId(id);
        // A send of a channel restored before this one was waiting for it.
        ASendSlot::destinationRestored(id);
    }
}

void QebCtrlInternalEffect::restorePlaceholderBuses(FAttributes& attributes)
{
    CmArray inputs, outputs;
    inputs.ownership = outputs.ownership = 1;
    readArrangements(attributes, kAudioInputArrangement, inputs);
    readArrangements(attributes, kAudioOutputArrangement, outputs);
    if (inputs.count() > 0 || outputs.count() > 0) component->setBusArrangements(&inputs, &outputs);
    CmArray inputNames, outputNames;
    inputNames.ownership = outputNames.ownership = 1;
    readNames(attributes, kEventInputName, inputNames);
    readNames(attributes, kEventOutputName, outputNames);
    if (inputNames.count() == 0 && outputNames.count() == 0) return;
    component->setBusNames(&inputNames, &outputNames);
    // The ports are made anew to match the names just set. They are disconnected before they are
    // removed, and connectEventPorts comes last because it needs the new ports.
    disconnectAllPorts();
    removeMidiPorts();
    makeMidiPorts();
    makePortNamesUnique();
    connectEventPorts();
}

// Takes over the nested list itself and applies just what shows and routes the device:
// identifiers, title, operator, ports and arrangements. The state blocks stay in the list unread
// until reloadPlugin passes it to restoreLoaded.
bool QebCtrlInternalEffect::restoreUnloaded(FAttributes& kept)
{
    unloaded = true;
    unloadPlugin();
    // The new reference is taken before the old one is given up. If `kept` already is
    // unloadAttributes, releasing first could destroy the list still in use.
    kept.addRef();
    if (unloadAttributes) unloadAttributes->release();
    unloadAttributes = &kept;

    if (CmObject* uidObject = kept.getXmlObject(kPluginUid, "CmUID"))
        setLoadedClassId(*static_cast<CmUID*>(uidObject));
    if (const char16* text = kept.getWideStringPtr(kIdString))
    {
        String id(text);
        id.toMultiByte();
        if (id.text8()) setID(id.text8());
    }
    if (const char16* text = kept.getWideStringPtr(kPluginName)) setTitle(text);
    int32 instrument = 0;
    kept.getInt(kIsInstrument, instrument);
    setupOperator();

    // The ports of the event buses stay, so routing survives.
    if (countInputPorts("midi") == 0 && countOutputPorts("midi") == 0)
    {
        // Reached only when no MIDI port is left in either direction, so ports that are still
        // there keep their connections. Bus indices start at 0 and names at 1: index 0 becomes
        // "Input 1". midiInput ends up true only if at least one input port was really made.
        midiInput = false;
        for (int32 pass = 0; pass < 2; ++pass)
        {
            const bool input = pass == 0;
            int32 count = 0;
            kept.getInt(input ? kEventInputCount : kEventOutputCount, count);
            for (int32 i = 0; i < count; ++i)
            {
                char8 name[32];
                std::snprintf(name, sizeof(name), input ? "Input %d" : "Output %d", i + 1);
                PPort* port = input ? getMidiPortMaker().input(*this, i, name, instrument < 1)
                                    : getMidiPortMaker().output(*this, i, name);
                if (!port) continue;
                if (input)
                {
                    addInputPort(port, true);
                    midiInput = true;
                }
                else
                    addOutputPort(port, true);
            }
        }
    }
    CmArray inputs, outputs;
    inputs.ownership = outputs.ownership = 1;
    readArrangements(kept, kAudioInputArrangement, inputs);
    readArrangements(kept, kAudioOutputArrangement, outputs);
    if (effect && (inputs.count() > 0 || outputs.count() > 0)) effect->setBusArrangements(&inputs, &outputs);
    return true;
}

// ----- Unloading with the state kept -----

bool QebCtrlInternalEffect::unloadKeepingState()
{
    if (unloaded) return true;
    if (!unloadAttributes) unloadAttributes = new FAttributes;
    // Has to come before `unloaded` is set and before the plug-in goes. With the flag set,
    // storeAttributes would put this list into itself, and after unloadPlugin there would be no
    // component left to give its state.
    storeAttributes(*unloadAttributes);
    unloadAttributes->setInt(kIsInstrument, isInstrumentKind(getKind()) ? 1 : 0);
    unloaded = true;
    unloadPlugin();
    return true;
}

bool QebCtrlInternalEffect::reloadPlugin()
{
    if (unloaded && unloadAttributes)
    {
        // The local pointer now holds the member's reference. The list has to live until
        // restoreLoaded has read the states from it, so it is released only after that.
        FAttributes* kept = unloadAttributes;
        unloadAttributes = nullptr;
        // Still unloaded while it loads: the ports it kept stay.
        unloadPlugin();
        kept->rewindLists();
        restoreLoaded(*kept, 0);
        kept->release();
    }
    // Cleared even if loading failed; the result tells the caller. A device left without a
    // component then has its list in missingAttributes, provided that the list named a class, and
    // storeAttributes writes it from there.
    unloaded = false;
    return isLoaded();
}
