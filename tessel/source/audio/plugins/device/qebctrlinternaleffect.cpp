/*
 * Hosts one plug-in as a device: it loads the component, pairs it with its controller, and gives
 * the mixer an operator that runs it. Loading goes through setPlugin, which builds the operator,
 * the unit and parameter tree, the preset values and the MIDI ports in that order; unloadPlugin
 * takes them down again. Edits from the plug-in's controller come in through a separate handler
 * object, while changes of the device's values arrive in update and are passed on from there. The
 * operator, the event lists and the operator link outlive a change of plug-in and go with the
 * device. State is kept in the component, and after a restore the controller and the values are
 * brought into line with it.
 */
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/editor/qebgenericeditor.h"

#include "audio/channels/qebbusvalue.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/scanner/qebpluginfomanager.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/components/fplugincomponent.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/streams/fmemorystream.h"
#include "gui/description/fviewnode.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportregistry.h"

#include <cstdio>
#include <cstring>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

// The factory makes a device with no plug-in in it; setPlugin or create fills it.
FClass QebCtrlInternalEffect::classRecord(
    "QebCtrlInternalEffect", &QebCtrlEffect::classRecord,
    []() -> CmObject* { return new QebCtrlInternalEffect; }, sizeof(QebCtrlInternalEffect), 1);

namespace
{

// The ports this layer makes until the MIDI ports install their maker: plain
// ports of the "midi" kind, "side" for a side chain.
class QebPlainMidiInput : public PMultiInput
{
    CM_DECLARE_CLASS_IDENTITY(QebPlainMidiInput, PMultiInput)
    CmObject* clone() const override { return nullptr; }

public:
    QebPlainMidiInput(FNode* owner, const char8* name, bool side) : PMultiInput(owner, name), side(side) {}
    const char8* getType() override { return "midi"; }
    const char8* getSubType() override { return side ? "side" : "virtual"; }

private:
    // Fixed at construction: makeMidiPorts passes true for the inputs of a plug-in that is not an
    // instrument.
    bool side;
};

class QebPlainMidiOutput : public PMultiOutput
{
    CM_DECLARE_CLASS_IDENTITY(QebPlainMidiOutput, PMultiOutput)
    CmObject* clone() const override { return nullptr; }

public:
    QebPlainMidiOutput(FNode* owner, const char8* name) : PMultiOutput(owner, name) {}
    const char8* getType() override { return "midi"; }
    const char8* getSubType() override { return "virtual"; }
};

// The plain ports carry their bus in the name alone, so the bus index goes unused here.
PPort* plainMidiInput(QebCtrlInternalEffect& device, int32 /*bus*/, const char8* name, bool sideChain)
{
    return new QebPlainMidiInput(&device, name, sideChain);
}

PPort* plainMidiOutput(QebCtrlInternalEffect& device, int32 /*bus*/, const char8* name)
{
    return new QebPlainMidiOutput(&device, name);
}

// A local static is built on the first call, so a maker can be read or installed during static
// initialisation, whatever order the translation units start in. With activateInput null,
// setMidiInputsActive does nothing.
QebCtrlInternalEffect::MidiPortMaker& portMaker()
{
    static QebCtrlInternalEffect::MidiPortMaker maker{plainMidiInput, plainMidiOutput, nullptr};
    return maker;
}

// Adapts create to the registry's wrapper signature: the holder is passed on as the plug-in object
// and the component record supplies the class identifier.
CmObject* wrapComponent(CmDelegatingUnknown* holder, FPluginComponent* component)
{
    return QebCtrlInternalEffect::create(holder, component);
}

void registerInternalEffect()
{
    QebCtrlInternalEffect::registerCreator();
}

FInitializer gInternalEffectRecord(registerInternalEffect, "QebCtrlInternalEffect");

// The category texts and the bits they give.
struct CategoryBit
{
    const char16* text;
    uint64 bit;
};
// Each text is looked for anywhere in the sub-categories, so several bits can be set together:
// "Delay|Reverb" gives 0x2 | 0x4000 = 0x4002. Instruments are handled separately in
// getCategoryFlags.
constexpr CategoryBit kCategoryBits[] = {
    {u"Analyzer", 0x1},     {u"Delay", 0x2},          {u"Distortion", 0x4}, {u"Dynamics", 0x8},
    {u"EQ", 0x10},          {u"Filter", 0x20},        {u"Generator", 0x40}, {u"Mastering", 0x400},
    {u"Modulation", 0x800}, {u"Restoration", 0x2000}, {u"Reverb", 0x4000},  {u"Spatial", 0x10000},
    {u"Surround", 0x20000},
};

// A plain substring search on 16-bit units, case-sensitive: "delay" does not match "Delay". An
// empty part is found in any text that has a buffer, and a part longer than the text is not found
// because the loop does not start.
bool contains(const String& text, const char16* part)
{
    const char16* haystack = text.text16();
    if (!haystack || !part) return false;
    const int32 length = text.length();
    int32 partLength = 0;
    while (part[partLength])
        ++partLength;
    // The last start tried is length - partLength: with 10 characters and a part of 4 that is
    // index 6, so the comparison stays inside the text.
    for (int32 i = 0; i + partLength <= length; ++i)
        if (std::memcmp(haystack + i, part, static_cast<size_t>(partLength) * sizeof(char16)) == 0)
            return true;
    return false;
}

} // namespace

// ----- Construction -----

QebCtrlInternalEffect::QebCtrlInternalEffect() : QebCtrlEffect(kEffect), link(new OperatorLink(*this))
{
    // Binding gives these members their tags; getInfo lists the same tags and perform answers for
    // two of them. The address of sideChainActive is also what update compares the sender with.
    bindOwnValue(bypass, kBypassTag);
    bindOwnValue(midiActivity, kMidiSignalTag);
    bindOwnValue(sideChainActive, kSideChainTag);
    setAutomationClient(&ownAutomation);
}

// Extends the base's parameter table by three rows. The second argument is an index for kInfoTag
// and a tag for the other selectors, so the two cases are resolved differently.
std::intptr_t QebCtrlInternalEffect::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    static const PParamInfo rows[3] = {
        {kBypassTag, PPARAM_MEMBER(QebCtrlInternalEffect, bypass), "bypass", nullptr, nullptr, 0, 0},
        {kMidiSignalTag, PPARAM_MEMBER(QebCtrlInternalEffect, midiActivity), "inputMidiSignal", nullptr,
         nullptr, 0, 0},
        {kSideChainTag, PPARAM_MEMBER(QebCtrlInternalEffect, sideChainActive), "activateSidechain", nullptr,
         nullptr, 0, 0},
    };
    const std::intptr_t own = QebCtrlEffect::getInfo(kInfoCount, 0, nullptr);
    if (selector == kInfoCount) return own + 3;
    // Indices of this class's rows follow those of the base.
    if (selector == kInfoTag)
        return indexOrTag < own
                   ? QebCtrlEffect::getInfo(selector, indexOrTag, name)
                   : lookupInfo(this, selector, indexOrTag - static_cast<int32>(own), name, rows, 3);
    // Looked up by tag, the base goes first and a non-zero answer from it wins; its rows therefore
    // take precedence over a row here with the same tag.
    if (std::intptr_t found = QebCtrlEffect::getInfo(selector, indexOrTag, name)) return found;
    return lookupInfo(this, selector, indexOrTag, name, rows, 3);
}

QebCtrlInternalEffect::~QebCtrlInternalEffect()
{
    // Runs first, while the operator, controller and component still exist to be detached from one
    // another.
    unloadPlugin();
    releasePresetFields();
    if (unloadAttributes) unloadAttributes->release();
    if (missingAttributes) missingAttributes->release();
    releasePathValues();
    // unloadPlugin has detached the operator from the component but kept the object for a later
    // load, so the device's own reference is given up here.
    if (effect)
    {
        effect->setBusList(nullptr);
        effect->release();
        effect = nullptr;
    }
    // makeMidiPorts creates these lists on demand and unloadPlugin leaves them alone, so this is
    // where they are released.
    if (inputEvents) inputEvents->release();
    if (outputEvents) outputEvents->release();
    // Released after the operator, which was given this link as its device controller.
    link->release();
}

// Wraps an already created plug-in object in a device. Returns null without a plug-in, when the
// component does not initialise, or when setPlugin fails; otherwise the caller owns the returned
// reference.
QebCtrlInternalEffect* QebCtrlInternalEffect::create(FUnknown* plugin, FComponentDescription* classRecord)
{
    if (!plugin) return nullptr;
    auto* instance = new QebAudioComponent(plugin, classRecord);
    if (!instance->initialize())
    {
        instance->release();
        return nullptr;
    }
    auto* device = new QebCtrlInternalEffect;
    // Without a class record the device is loaded under the empty identifier.
    const FUID classId = classRecord ? classRecord->getClassId() : FUID();
    const bool loaded = device->setPlugin(classId, nullptr, instance);
    // setPlugin took its own reference on success, so the creating one is dropped here in both
    // outcomes.
    instance->release();
    if (loaded) return device;
    device->release();
    return nullptr;
}

void QebCtrlInternalEffect::registerCreator()
{
    FComponentRegistry::instance()->registerWrapper(IComponent::iid, wrapComponent);
}

QUIVRA_SEAM(qebCtrlInternalEffectSetMidiPortMakerSeam, "QebCtrlInternalEffect::setMidiPortMaker",
            "tessel_midi");

// Replaces the functions that make and activate MIDI ports. Ports that already exist are not
// rebuilt; the new maker is used from the next makeMidiPorts on.
void QebCtrlInternalEffect::setMidiPortMaker(const MidiPortMaker& maker)
{
    qebCtrlInternalEffectSetMidiPortMakerSeam.setInstalled(maker.input && maker.output &&
                                                           maker.activateInput);
    portMaker() = maker;
    if (!portMaker().input) portMaker().input = plainMidiInput;
    if (!portMaker().output) portMaker().output = plainMidiOutput;
}

const QebCtrlInternalEffect::MidiPortMaker& QebCtrlInternalEffect::getMidiPortMaker()
{
    return portMaker();
}

// Each interface is a separate base of this class, so the pointer must be cast to that base before
// it is stored. The reference added belongs to the caller.
tresult QebCtrlInternalEffect::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IComponentHandler::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    if (sameIid(iid, IUnitHandler::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IUnitHandler*>(this);
        return kResultOk;
    }
    if (sameIid(iid, IComponentPortHandler::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IComponentPortHandler*>(this);
        return kResultOk;
    }
    if (sameIid(iid, IPlugViewValueLookup::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IPlugViewValueLookup*>(this);
        return kResultOk;
    }
    return QebCtrlEffect::queryInterface(iid, obj);
}

// ----- The controller's handler -----

tresult QebCtrlInternalEffect::HandlerFace::queryInterface(const TUID iid, void** obj)
{
    // The handler has several bases that lead to FUnknown, so FUnknown is answered with the
    // IComponentHandler face, which gives the same pointer for either identifier. An unknown
    // identifier stores null in obj.
    void* face = nullptr;
    if (sameIid(iid, IComponentHandler::iid.toTUID()) || sameIid(iid, kFUnknownIid.toTUID()))
        face = static_cast<IComponentHandler*>(this);
    else if (sameIid(iid, IUnitHandler::iid.toTUID()))
        face = static_cast<IUnitHandler*>(this);
    else if (sameIid(iid, IComponentPortHandler::iid.toTUID()))
        face = static_cast<IComponentPortHandler*>(this);
    *obj = face;
    if (!face) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 QebCtrlInternalEffect::HandlerFace::release()
{
    // The count is copied first because the member cannot be read once the object has deleted
    // itself.
    const uint32 left = --count;
    if (left == 0) delete this;
    return left;
}

// The handler is counted apart from the device, so a plug-in may hold it longer than the device
// uses it. With no device behind it, this and the following calls answer kResultFalse.
tresult QebCtrlInternalEffect::HandlerFace::startEdit(ParamID id)
{
    return device ? device->editStarted(id) : kResultFalse;
}

tresult QebCtrlInternalEffect::HandlerFace::applyEdit(ParamID id, ParamValue value)
{
    return device ? device->editValue(id, value) : kResultFalse;
}

tresult QebCtrlInternalEffect::HandlerFace::finishEdit(ParamID id)
{
    return device ? device->editEnded(id) : kResultFalse;
}

tresult QebCtrlInternalEffect::HandlerFace::restartComponent(int32 flags)
{
    return device ? device->restartRequested(flags) : kResultFalse;
}

tresult QebCtrlInternalEffect::HandlerFace::notifyUnitSelection(int32 unitId)
{
    return device ? device->notifyUnitSelection(unitId) : kResultFalse;
}

tresult QebCtrlInternalEffect::HandlerFace::notifyProgramListChange(int32 listId, int32 programIndex)
{
    return device ? device->notifyProgramListChange(listId, programIndex) : kResultFalse;
}

// ----- Loading and unloading -----

bool QebCtrlInternalEffect::setPlugin(const FUID& classId, const char8* nodeName)
{
    return setPlugin(classId, nodeName, nullptr);
}

// Loads a plug-in from the registry by class, or takes the component in ready. The order of the
// steps matters: the title is set before the operator, root unit and ports copy it, and the
// component before anything that asks it for buses. False leaves the device without a component.
bool QebCtrlInternalEffect::setPlugin(const FUID& classId, const char8* nodeName, QebAudioComponent* ready)
{
    // Asking for the class already loaded succeeds without rebuilding anything, and a component
    // passed in ready is then not used.
    if (component && classId == loadedClass()) return true;
    // The old plug-in goes before the new one is created, so a failed load leaves the device empty
    // rather than on the old plug-in.
    if (component) unloadPlugin();

    if (ready)
    {
        // The device holds one reference to its component on both paths: added here for a ready
        // one, received from create otherwise.
        ready->addRef();
        component = ready;
    }
    else
        component = QebAudioComponent::create(classId);
    if (!component) return false;

    if (const char16* name = component->getName(); name && *name) setTitle(name);

    controller = component->createController();
    FUID controllerClass;
    // Having no controller is accepted as long as the component names no controller class. If it
    // does name one, the load fails; the use count has not been raised yet, so releasing the
    // component is enough.
    if (!controller && component->controllerClassId(controllerClass))
    {
        component->release();
        component = nullptr;
        return false;
    }
    if (controller)
    {
        knobMode = controller->offersKnobModeInterface();
        // The handler is set before the two halves are connected and before parameters are read,
        // so edits and restart requests made during those steps have somewhere to go.
        handler = new HandlerFace(this);
        controller->setComponentHandler(handler);
        connectInstances();
    }
    controllerEventInput = component->offersControllerEventInput();

    setupOperator();
    if (effect) effect->setReactivateOnActivation(knobMode);

    // Set before the use is counted, since unloadPlugin gives the use back under loadedClass().
    setLoadedClassId(classId);
    assignNodeName(classId, nodeName);

    buildParameters();
    makePresetValues();

    makeMidiPorts();
    // Only a name given by the caller is checked against other devices' ports; a generated one
    // already carries the class identifier and a serial.
    if (nodeName) makePortNamesUnique();
    connectParameterFlow();

    // Counted once the load can no longer fail, which keeps it paired with removeUse in
    // unloadPlugin. The serial in a generated name was therefore asked for before this use was
    // added.
    QebPlugInfoManager::instance().addUse(classId);

    // The controller learns the component's starting state through a memory stream. Writing leaves
    // the position at the end, so it is rewound before the controller reads.
    if (controller)
    {
        auto* state = new FMemoryStream;
        if (component->getState(static_cast<IBStream*>(state)))
        {
            state->rewind();
            controller->setComponentState(static_cast<IBStream*>(state));
        }
        state->release();
    }
    return true;
}

// Connects both directions so that either half can send messages to the other. If one half offers
// no connection point, neither direction is made.
void QebCtrlInternalEffect::connectInstances()
{
    IConnectionPoint* own = component ? component->getConnectionPoint() : nullptr;
    IConnectionPoint* other = controller ? controller->getConnectionPoint() : nullptr;
    if (!own || !other) return;
    own->connect(other);
    other->connect(own);
}

void QebCtrlInternalEffect::disconnectInstances()
{
    IConnectionPoint* own = component ? component->getConnectionPoint() : nullptr;
    IConnectionPoint* other = controller ? controller->getConnectionPoint() : nullptr;
    if (!own || !other) return;
    // Undone in the reverse order of connectInstances.
    other->disconnect(own);
    own->disconnect(other);
}

// Takes the device back to having no plug-in, and may be called when none is loaded: every plug-in
// object is tested first. The operator lets go before the controller, and the controller before
// the component.
bool QebCtrlInternalEffect::unloadPlugin()
{
    disconnectParameterFlow();
    placeholderInUse = false;
    if (getEditValue().getValue() != 0) getEditValue().setValue(0);
    if (effect)
    {
        effect->setComponent(nullptr);
        effect->setDeviceController(nullptr);
        // The side chains are the plug-in's inputs: they leave the mixer's
        // bus list with it, and the operator keeps no pointer to a list it no
        // longer feeds (a failed reload would otherwise leave both behind).
        effect->removeSideChains();
        effect->setBusList(nullptr);
    }
    if (controller)
    {
        // Must come before the release, as it asks both halves for their connection points.
        disconnectInstances();
        controller->setComponentHandler(nullptr);
        controller->release();
        controller = nullptr;
    }
    if (handler)
    {
        // The plug-in may still hold a reference to the handler after the device drops its own, so
        // the tie to the device is cut first.
        handler->forget();
        handler->release();
        handler = nullptr;
    }
    if (component)
    {
        // Needs the class identifier that is cleared just below.
        QebPlugInfoManager::instance().removeUse(loadedClass());
        component->release();
        component = nullptr;
    }
    setLoadedClassId(FUID());
    // The target is a value in the unit tree, so the link is cut before the tree is removed
    // further down.
    bypass.setTarget(nullptr);
    inputChanges.allocate(0);
    outputChanges.allocate(0);
    changeHistory.allocate(0);
    // With unloaded set, the ports and the unit tree stay in place and only the plug-in side is
    // gone.
    if (!unloaded)
    {
        disconnectAllPorts();
        removeMidiPorts();
        removeAllChildren();
    }
    return true;
}

// The node name identifies the device when connections are restored. A given name is used as it
// stands; otherwise it is built from the class identifier's 32 hexadecimal digits and a serial,
// ending in "-2" for serial 2.
void QebCtrlInternalEffect::assignNodeName(const FUID& classId, const char8* nodeName)
{
    if (nodeName)
    {
        setID(nodeName);
        return;
    }
    // Holds 32 digits and the terminator.
    char8 hex[33] = {};
    classId.toString(hex);
    char8 name[64];
    std::snprintf(name, sizeof(name), "%s-%d", hex, QebPlugInfoManager::instance().usageSerial(classId));
    setID(name);
}

// Compares the device name of each registered port with this device's identifier. The device's own
// ports and alias ports are passed over, since a match there is no clash.
bool QebCtrlInternalEffect::nameUsedByOtherPorts() const
{
    PPortRegistry* registry = PPortRegistry::instance();
    if (!registry) return false;
    for (int32 i = 0; i < registry->getPortCount(); ++i)
    {
        PPort* port = registry->getPortAt(i);
        if (!port || port->getOwner() == this || port->isA("PAliasPort")) continue;
        String device;
        if (port->getDeviceName(device) && device == getID().text8()) return true;
    }
    return false;
}

void QebCtrlInternalEffect::makePortNamesUnique()
{
    // Ports of other devices under this name would be taken for this
    // device's when connections are restored by name.
    if (!component || unloaded) return;
    // Without event buses the device makes no MIDI ports, so there is nothing to confuse.
    if (component->busCount(kEvent, kInput) <= 0 && component->busCount(kEvent, kOutput) <= 0) return;
    // Bounded: a node name is at most a few hundred characters.
    for (int32 guard = 0; guard < 64 && nameUsedByOtherPorts(); ++guard)
    {
        String name(getID());
        name.append("0");
        setID(name.text8());
    }
}

bool QebCtrlInternalEffect::isInstrumentPlugin() const
{
    return contains(categoryText(), u"Instrument");
}

String QebCtrlInternalEffect::categoryText() const
{
    FComponentDescription* description = component ? component->getDescription() : nullptr;
    if (!description) return String();
    String text(description->getSubCategories());
    return text;
}

// Makes a port for each event bus, inputs first, and activates the buses. setPlugin calls it after
// setting the title, which the ports show as their user name.
void QebCtrlInternalEffect::makeMidiPorts()
{
    if (!component) return;
    const bool instrument = isInstrumentPlugin();
    for (int32 pass = 0; pass < 2; ++pass)
    {
        const int32 direction = pass == 0 ? kInput : kOutput;
        if (direction == kInput) midiInput = false;
        const int32 count = component->busCount(kEvent, direction);
        for (int32 i = 0; i < count; ++i)
        {
            BusInfo info{};
            // A bus that gives no information is skipped entirely, with neither a port nor
            // activation.
            if (!component->busInfo(kEvent, direction, i, info)) continue;
            if (!unloaded)
            {
                char8 name[32];
                // Ports count from 1 while buses count from 0, so bus 0 becomes "Input 1".
                std::snprintf(name, sizeof(name), direction == kInput ? "Input %d" : "Output %d", i + 1);
                PPort* port = direction == kInput ? portMaker().input(*this, i, name, !instrument)
                                                  : portMaker().output(*this, i, name);
                if (port)
                {
                    String display(getTitleString());
                    // The number appears only where it distinguishes something: one bus shows just
                    // the title, while the second of two shows the title followed by " - 2".
                    if (count > 1)
                    {
                        char8 number[16];
                        std::snprintf(number, sizeof(number), " - %d", i + 1);
                        display.append(number);
                    }
                    port->setUserName(display.text16());
                    if (direction == kInput)
                    {
                        addInputPort(port, true);
                        midiInput = true;
                    }
                    else
                        addOutputPort(port, true);
                }
            }
            // Outside the port branch on purpose: the bus is activated when unloaded is set or the
            // maker returned no port as well.
            component->activateBus(kEvent, direction, i, true);
        }
        // A reference to the member pointer, so the new list lands in the device. A list from an
        // earlier plug-in is reused.
        QebEventList*& list = direction == kInput ? inputEvents : outputEvents;
        if (count > 0 && !list) list = new QebEventList;
    }
}

void QebCtrlInternalEffect::removeMidiPorts()
{
    // Takes the first port until none is left, which avoids shifting indices; it relies on each
    // removal taking the port out of the list.
    while (PPort* port = getInputPort(0, "midi"))
        removeInputPort(port);
    while (PPort* port = getOutputPort(0, "midi"))
        removeOutputPort(port);
}

PPort* QebCtrlInternalEffect::firstMidiInput()
{
    return getInputPort(0, "midi");
}

// A request without a port name falls back to the first MIDI port of that direction. A name that
// does not match gives null instead, so a connection is not made to the wrong port.
PPort* QebCtrlInternalEffect::findPort(const char8* deviceID, const char8* portName, bool input)
{
    if (PPort* port = QebCtrlEffect::findPort(deviceID, portName, input)) return port;
    if (portName) return nullptr;
    return input ? getInputPort(0, "midi") : getOutputPort(0, "midi");
}

void QebCtrlInternalEffect::setMidiInputsActive(bool state)
{
    if (!portMaker().activateInput) return;
    for (int32 i = 0; i < countInputPorts("midi"); ++i)
        portMaker().activateInput(getInputPort(i, "midi"), state);
}

// ----- Operator -----

bool QebCtrlInternalEffect::setupOperator()
{
    if (!effect)
    {
        effect = new QebOpEffect(u"plug-in");
        // The operator runs only while the device is on.
        if (!isActive()) effect->setEnabled(false);
    }
    effect->setComponent(component);
    effect->setDeviceController(link);
    // The running mixer's list, so that channels can route to the side chains.
    effect->setBusList(QEBBusValue::collection());
    if (component) effect->createSideChains();
    // Inside a context the window title names the operator; otherwise the device's own title does.
    String title;
    if (!getContextTitle().isEmpty())
        getWindowTitle(title);
    else
        title = getTitleString();
    effect->setName(title);
    return true;
}

void QebCtrlInternalEffect::enableOperator(bool state)
{
    if (effect) effect->setEnabled(state);
}

void QebCtrlInternalEffect::renameOperator(const String& title)
{
    if (effect) effect->setName(title);
}

void QebCtrlInternalEffect::setAutomationEnabled(bool state)
{
    QebCtrlEffect::setAutomationEnabled(state);
    if (QebUnitNode* root = getRootUnit()) root->setAutomationEnabled(state);
}

bool QebCtrlInternalEffect::hasSideChainNodes() const
{
    return effect && effect->allSideChainCount() > 0;
}

// The bus is switched with the device off, and the device returns to its earlier state afterwards.
// The announcement goes out while it is still off, so listeners see the new bus before processing
// resumes.
bool QebCtrlInternalEffect::activateAudioBus(int32 direction, int32 index, bool state)
{
    if (!component) return false;
    const bool wasActive = isActive();
    if (wasActive) setActive(false);
    component->activateBus(kAudio, direction, index, state);
    changed(kAudioBusActivated);
    if (wasActive) setActive(true);
    return true;
}

bool QebCtrlInternalEffect::audioBusName(int32 direction, int32 index, String& name)
{
    if (!component) return false;
    // A single output is named after the device; with several, each takes the name the plug-in
    // gives it.
    if (direction == kOutput && component->busCount(kAudio, kOutput) == 1)
    {
        name = getTitleString();
        return true;
    }
    BusInfo info{};
    if (!component->busInfo(kAudio, direction, index, info)) return false;
    // Bounds the read below even if the plug-in filled the name without a terminator.
    info.name[127] = 0;
    name = String(info.name);
    return true;
}

// Reached from update when sideChainActive changes. The device is turned off around the switch so
// the operator's inputs do not change while it runs.
void QebCtrlInternalEffect::handleSideChainChange()
{
    if (!effect) return;
    const bool wasActive = isActive();
    if (wasActive) setActive(false);
    effect->setSideChainEnabled(sideChainActive.getValue() >= 1);
    if (wasActive) setActive(true);
}

bool QebCtrlInternalEffect::setBusArrangement(CmArray* inputs, CmArray* outputs)
{
    return effect && effect->setBusArrangements(inputs, outputs);
}

bool QebCtrlInternalEffect::componentIsSuspendable()
{
    return component && component->isSuspendable();
}

// ----- Restart requests and categories -----

tresult QebCtrlInternalEffect::restartRequested(int32 flags)
{
    // A request to reload is refused as a whole, even if other flags come with it.
    if (flags & kReloadComponent) return kNotImplemented;
    bool handled = false;
    if (flags & (kValuesChanged | kTitlesChanged))
    {
        refreshParameters((flags & kTitlesChanged) != 0, (flags & kValuesChanged) != 0);
        handled = true;
    }
    // The operator is stopped while the plug-in's bus arrangements are read again. The lock covers
    // both the restart and the kBusesChanged listeners, so the arrangement just read stays in
    // force until they are done; then it is lifted.
    if ((flags & kIoChanged) && effect)
    {
        changed(kBusesChanging);
        const bool enabled = effect->isEnabled();
        if (enabled) effect->setEnabled(false);
        effect->rereadPluginArrangements();
        effect->setArrangementLocked(true);
        if (enabled) effect->setEnabled(true);
        changed(kBusesChanged);
        effect->setArrangementLocked(false);
        handled = true;
    }
    // Latency is taken up by turning the device off and on. A device that is off needs nothing
    // now, so the request still counts as done.
    if (flags & kLatencyChanged)
    {
        if (isActive())
        {
            setActive(false);
            setActive(true);
        }
        return kResultOk;
    }
    return handled ? kResultOk : kNotImplemented;
}

tresult QebCtrlInternalEffect::notifyProgramListChange(int32 listId, int32 /*programIndex*/)
{
    // Only the kProgramListFXPL list makes the values be read again, without their titles; other
    // lists are acknowledged and ignored.
    if (listId == kProgramListFXPL) refreshParameters(false, true);
    return kResultOk;
}

uint64 QebCtrlInternalEffect::getCategoryFlags()
{
    if (!component) return 0;
    const String text = categoryText();
    uint64 flags = 0;
    for (const CategoryBit& entry : kCategoryBits)
        if (contains(text, entry.text)) flags |= entry.bit;
    // Instrument kinds add up: "Instrument|Drum|Sampler" gives 0x80 | 0x100 = 0x180. An instrument
    // naming none of the three counts as a synth, 0x200. The comma keeps both assignments under
    // their if.
    if (contains(text, u"Instrument"))
    {
        bool any = false;
        if (contains(text, u"Synth")) flags |= 0x200, any = true;
        if (contains(text, u"Drum")) flags |= 0x80, any = true;
        if (contains(text, u"Sampler")) flags |= 0x100, any = true;
        if (!any) flags |= 0x200;
    }
    return flags & 0xFFFFFFFFull;
}

// ----- Parameters -----

int32 QebCtrlInternalEffect::parameterCount()
{
    return controller ? controller->parameterCount() : 0;
}

UView* QebCtrlInternalEffect::createSubView(FViewNode* node)
{
    // The first maker that yields a view wins: parameter views, then the base's, then the
    // plug-in's description.
    if (UView* parameters = QebGenericEditor::createParameterView(node, *this)) return parameters;
    if (UView* own = QebCtrlEffect::createSubView(node)) return own;
    // Only plain view nodes: a template's text or control named "name" stays
    // bound to its value.
    return node && node->getKind() == FViewNode::kView ? createDescriptionView(node) : nullptr;
}

// buildParameters adds the root unit first, so it is child 0. The class check gives null before
// the tree is built or when something else stands there.
QebUnitNode* QebCtrlInternalEffect::getRootUnit() const
{
    FNode* first = countChildren() > 0 ? getChild(0) : nullptr;
    return first && first->isA("QebUnitNode") ? static_cast<QebUnitNode*>(first) : nullptr;
}

// Builds the units first and the parameters second, since a parameter is placed by its unit's name
// and a program value needs the unit's program list.
void QebCtrlInternalEffect::buildParameters()
{
    if (!controller) return;
    // The root unit (identifier 0) holds the parameters of units the plug-in
    // does not describe.
    auto* root = new QebUnitNode("0", getTitleString().text16(), 0, this, nullptr);
    addChild(root);
    IUnitInfo* units = controller->getUnitInfo();
    const int32 unitCount = units ? units->countUnits() : 0;
    // The plug-in may list a unit before its parent. For the list 3 (parent 2), 2 (parent 1), 1
    // (parent 0), the first pass places 1, the second 2 and the third 3. One pass per unit covers
    // the deepest possible chain; a unit whose parent never appears gets no node.
    for (int32 pass = 0; pass < unitCount; ++pass)
        for (int32 i = 0; i < unitCount; ++i)
        {
            UnitInfo info{};
            if (units->describeUnit(i, info) != kResultOk || info.id == 0) continue;
            char8 name[16];
            std::snprintf(name, sizeof(name), "%d", info.id);
            // Skips units placed in an earlier pass and repeated identifiers, of which the first
            // is kept.
            if (root->findUnitNode(name, true)) continue;
            char8 parentName[16];
            std::snprintf(parentName, sizeof(parentName), "%d", info.parentUnitId);
            QebUnitNode* parent = info.parentUnitId == 0 ? root : root->findUnitNode(parentName, true);
            if (!parent) continue;
            info.name[127] = 0;
            auto* node = new QebUnitNode(name, info.name, info.id, this, parent);
            if (info.programListId == -1) continue;
            for (int32 l = 0; l < units->countProgramLists(); ++l)
            {
                ProgramListInfo list{};
                if (units->describeProgramList(l, list) != kResultOk || list.id != info.programListId)
                    continue;
                auto* bank = new QebUnitProgramList(list, this);
                node->setPresetBank(bank);
                // Gives up the creating reference once the node has been handed the bank.
                bank->release();
            }
        }
    const int32 count = controller->parameterCount();
    int32 outputs = 0;
    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info{};
        if (!controller->parameterInfo(i, info)) continue;
        // The controller's index i is stored, not a running count, because refreshParameters asks
        // for the information by that index even if some were skipped here.
        auto* value = new QebParamValue(this, info, kTagBase, i);
        // The controller speaks in 0..1 and the value in its own range: 0.5 with a maximum of 4 is
        // stored as 2.
        value->setFloatValue(controller->normalizedValue(info.id) * value->getFloatMax(), false);
        char8 name[16];
        std::snprintf(name, sizeof(name), "%d", info.unitId);
        QebUnitNode* node = info.unitId == 0 ? root : root->findUnitNode(name, true);
        // Parameters of a unit without a node go to the root, so they stay reachable.
        if (!node) node = root;
        node->addValue(value);
        if ((info.flags & ParameterInfo::kIsProgramChange) != 0 && node->getProgramList())
            node->setProgramValue(value);
        // The first bypass parameter found becomes the target; later ones stay ordinary
        // parameters.
        if ((info.flags & ParameterInfo::kIsBypass) != 0 && !bypass.getTarget()) bypass.setTarget(value);
        if ((info.flags & ParameterInfo::kIsReadOnly) != 0) ++outputs;
    }
    // Room for the parameters plus one, up to 128: 40 parameters give 41, and 500 give 128. Output
    // changes need room for the read-only parameters alone, under the same limit.
    const int32 capacity = count + 1 > 128 ? 128 : count + 1;
    inputChanges.allocate(capacity);
    outputChanges.allocate(outputs > 128 ? 128 : outputs);
    changeHistory.allocate(capacity);
}

// Brings the values in line with the controller after a restore or a restart request. While
// refreshing is set, update drops the changes this causes, so they are neither passed to the
// plug-in nor mark the device as modified.
void QebCtrlInternalEffect::refreshParameters(bool titles, bool values)
{
    QebUnitNode* root = getRootUnit();
    if (!root || !controller) return;
    // The values take the controller's own; nothing goes back to it.
    refreshing = true;
    const int32 total = root->totalParameterCount();
    for (int32 i = 0; i < total; ++i)
    {
        QebParamValue* value = root->parameterAtGlobalIndex(i);
        if (!value) continue;
        if (titles)
        {
            ParameterInfo info{};
            if (controller->parameterInfo(value->getParameterIndex(), info)) value->refreshInfo(info);
        }
        // Kept to tell whether setting the value moved it. If it did not, a new title would go
        // unnoticed, so the change is announced by hand below.
        const float before = value->getFloatValue();
        if (values)
            value->setFloatValue(controller->normalizedValue(value->getParameterId()) * value->getFloatMax(),
                                 false);
        // A value that moved has told its views already.
        if (titles && value->getFloatValue() == before) value->changed(UValue::kChanged);
    }
    refreshing = false;
    if (titles) updatePathValues();
}

const char16* QebCtrlInternalEffect::parameterTitleOf(int32 tag)
{
    QebUnitNode* root = getRootUnit();
    UValue* value = root ? root->findValueByTag(tag) : nullptr;
    if (!value || !value->isA("QebParamValue")) return nullptr;
    // The returned text lives in titleBuffer, so it is valid only until the next call.
    titleBuffer = static_cast<QebParamValue*>(value)->getTitle();
    return titleBuffer.text16();
}

UValue* QebCtrlInternalEffect::getValueByTag(int32 tag)
{
    // Tags above this limit belong to plug-in parameters and are looked for in the unit tree; the
    // others are the device's own and go to the base.
    if (tag > 4200)
    {
        QebUnitNode* root = getRootUnit();
        return root ? root->findValueByTag(tag) : nullptr;
    }
    return QebCtrlEffect::getParameterByTag(tag);
}

UValue* QebCtrlInternalEffect::findValueByPath(const char8* path)
{
    // The first match wins: flow values, then preset values, then the base's paths.
    if (UValue* value = findFlowValueByPath(path)) return value;
    if (UValue* value = findPresetValueByPath(path)) return value;
    return QebCtrlEffect::findValueByPath(path);
}

// Parameter tags are the plug-in's identifiers shifted up by kTagBase, so this and the next three
// methods subtract it before asking the controller. Without a controller they return false.
bool QebCtrlInternalEffect::valueToText(int32 tag, float normalized, String& text)
{
    return controller && controller->valueToText(static_cast<uint32>(tag - kTagBase), normalized, text);
}

bool QebCtrlInternalEffect::textToValue(int32 tag, const char16* text, float& normalized)
{
    return controller && controller->textToValue(static_cast<uint32>(tag - kTagBase), text, normalized);
}

bool QebCtrlInternalEffect::lookupText(int32 tag, String& text)
{
    return controller && controller->lookupText(static_cast<uint32>(tag - kTagBase), text);
}

bool QebCtrlInternalEffect::lookupValue(int32 tag, const char16* text, float& normalized)
{
    return controller && controller->lookupValue(static_cast<uint32>(tag - kTagBase), text, normalized);
}

bool QebCtrlInternalEffect::performEdit(int32 tag, float normalized)
{
    UValue* value = getValueByTag(tag);
    // Only plug-in parameters can be edited this way; the device's own values, such as bypass, are
    // refused.
    if (!value || !value->isA("QebParamValue")) return false;
    value->setNormalizedValue(normalized, true);
    return true;
}

// Receives the changes of the values the device watches. The preset code looks first, then the
// side-chain switch and the parameters of this device; what is left goes to the base.
void QebCtrlInternalEffect::update(CmObject* sender, int32 code)
{
    if (updatePresets(sender, code)) return;
    if (sender == &sideChainActive)
    {
        // Other codes from this value are swallowed as well, so the base does not see them.
        if (code == UValue::kChanged) handleSideChainChange();
        return;
    }
    if (code == UValue::kChanged && sender && sender->isA("QebParamValue") &&
        static_cast<QebParamValue*>(sender)->getDevice() == this)
    {
        if (refreshing) return;
        parameterChanged(static_cast<QebParamValue*>(sender));
        setModified();
        return;
    }
    QebCtrlEffect::update(sender, code);
}

// ----- State -----

bool QebCtrlInternalEffect::saveComponentState(IBStream* stream)
{
    if (!component) return false;
    return component->getState(stream);
}

// The same record is read twice, by the component and then by the controller, hence the second
// seek. If the component rejects it, the controller and the values keep what they had. Titles are
// refreshed too, since they can depend on the state.
bool QebCtrlInternalEffect::restoreComponentState(IBStream* stream)
{
    if (!component || !stream) return false;
    stream->seek(0, 0);
    if (!component->setState(stream)) return false;
    if (controller)
    {
        stream->seek(0, 0);
        controller->setComponentState(stream);
        refreshParameters(true, true);
    }
    return true;
}

bool QebCtrlInternalEffect::setProgramState(IBStream* stream, int32 programIndex)
{
    if (!component || !stream) return false;
    int64 end = 0;
    // Seeks to the end to learn the length, so an empty stream is refused before the component
    // sees it.
    stream->seek(0, 2, &end);
    if (end <= 0) return false;
    stream->seek(0, 0);
    const bool result = component->setState(stream);
    // Shows the loaded program in the root unit's program value, as a plain index: program 5 is
    // set as 5.0. Without a list or a program value this step is left out.
    if (result)
        if (QebUnitNode* root = getRootUnit(); root && root->getProgramList() && root->getProgramValue())
            root->getProgramValue()->setFloatValue(static_cast<float>(programIndex), true);
    return result;
}

bool QebCtrlInternalEffect::restoreState(FStreamer& stream)
{
    if (!component) return QebCtrlEffect::restoreState(stream);
    // restoreComponentState needs to seek back, so the input is first copied to memory in blocks
    // of up to 4096 bytes; 10000 bytes can arrive as 4096, 4096 and 1808. A count of 0 or less
    // ends the copy.
    auto* memory = new FMemoryStream;
    uint8 chunk[4096];
    for (;;)
    {
        const int64 got = stream.readRaw(chunk, sizeof(chunk));
        if (got <= 0) break;
        memory->writeRaw(chunk, got);
    }
    const bool restored = restoreComponentState(static_cast<IBStream*>(memory));
    memory->release();
    return restored;
}

// ----- Views and device-tree operations -----

FUnknown* QebCtrlInternalEffect::createPluginView()
{
    return controller ? controller->createEditorView("editor") : nullptr;
}

// Finds the unit that plays an event channel by asking the plug-in for its identifier and looking
// that up as a node name. Null when the plug-in describes no units or does not know the channel.
QebUnitNode* QebCtrlInternalEffect::unitForEventChannel(int32 direction, int32 busIndex, int32 channel)
{
    IUnitInfo* units = controller ? controller->getUnitInfo() : nullptr;
    QebUnitNode* root = getRootUnit();
    if (!units || !root) return nullptr;
    int32 unitId = 0;
    if (units->findUnitOfBus(kEvent, direction, busIndex, channel, unitId) != kResultOk) return nullptr;
    char8 name[16];
    std::snprintf(name, sizeof(name), "%d", unitId);
    // Identifier 0 gives "0", the root's own name, so the root answers before the tree is
    // searched.
    if (root->getID() == name) return root;
    return root->findUnitNode(name, true);
}

void QebCtrlInternalEffect::setFreezeLock(bool lock)
{
    QebCtrlEffect::setFreezeLock(lock);
    bypass.setEnabled(!lock);
    // A value's enabled state is announced as a change: unlocked, the browser
    // opened and a chosen preset or store ran again.
    lockingPresets = true;
    presetValues.setAllEnabled(!lock);
    lockingPresets = false;
    if (QebUnitNode* root = getRootUnit()) root->setEnabledRecursive(!lock);
    // Processing is set up again on unlocking, after the values are enabled.
    if (!lock && effect) effect->setupProcessing(true);
}

int32 QebCtrlInternalEffect::perform(int32 kind, int32 a, int32 b)
{
    // Kind 0 is answered with a fixed 2; the two tags below return the current state of their
    // values, and other kinds go to the base.
    if (kind == 0) return 2;
    if (kind == kMidiSignalTag) return midiActivity.getValue();
    if (kind == kSideChainTag) return sideChainActive.getValue();
    return QebCtrlEffect::perform(kind, a, b);
}
