/*
 * Keeps the application's list of ports and finds, matches and reconnects them by their identity
 * texts. A port that registers takes over the connections of an alias with the same identity, gets
 * back its stored settings if it is a system port, and is then announced; its removal stores those
 * settings again. A search with resolving goes through the listed ports, the mappings and the
 * stored descriptors in turn, and may end with a new alias that stands for the missing port.
 * Additions and removals end in portChanged, which informs port values, deferred dependents and
 * listeners. Settings and mappings live in the setup file, descriptors in attributes the caller
 * supplies.
 */
#include "model/devices/ports/pportregistry.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/plugstring.h"
#include "gui/dialogs/ustandarddialog.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/paliasport.h"
#include "model/devices/ports/pportdescriptor.h"
#include "model/devices/ports/pportfilter.h"
#include "model/devices/ports/pportvalue.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <cstring>

using Veltraxon::String;

QUIVRA_DEFINE_IID(Veltraxon::IPortRegistry, "C5E34DEA1D7B408795F950E42367D2CD");

// The registry lives in static storage for the whole run.
struct PPortRegistryHolder
{
    PPortRegistry registry;
};

namespace
{

PPortRegistryHolder& holder()
{
    // Built on the first call, so code that runs during the static initialisation of another
    // source file already gets a complete registry.
    static PPortRegistryHolder theHolder;
    return theHolder;
}

PPortRegistry::StudioLookup*& studioLookup()
{
    // Null until a lookup is installed; connectByRecord tests for that and then does without the
    // studio.
    static PPortRegistry::StudioLookup* lookup = nullptr;
    return lookup;
}

Veltraxon::FUnknown* registryInterface()
{
    PPortRegistry* registry = PPortRegistry::instance();
    // The reference belongs to the receiver, just as with queryInterface, which hands out the same
    // interface pointer.
    registry->addRef();
    return static_cast<Veltraxon::IPortRegistry*>(registry);
}

// The registry and its start-up work: offered to components as a host class,
// loading the port setup when the application initialises, saving it with
// the preferences.
struct RegistryStartUp
{
    RegistryStartUp()
    {
        // Builds the registry during static initialisation. Static objects completed after it are
        // destroyed before it.
        PPortRegistry::instance();
        FHostClasses::addRegistrar(
            [] { FHostClasses::registerClass(Veltraxon::IPortRegistry::iid, &registryInterface); });
        FDefaultPool::addAutoSaver([] { PPortRegistry::instance()->saveSetup(); });
    }
} registryStartUp;

FPreInitializer loadPortSetup([] { PPortRegistry::instance()->loadSetup(); }, "PPortRegistry", 0);

bool isSystemPort(PPort* port)
{
    return port->isSubType("system");
}

String registryEightBit(const Veltraxon::ConstString& text)
{
    // Converts a copy, so the caller's text keeps its width. Callers need the eight-bit form
    // wherever they go on to read text8().
    String copy(text);
    copy.toMultiByte();
    return copy;
}

// The port part of an identity is the port's name; user and system names and
// the role of an audio port also identify it.
bool sameText(const FString& a, const FString& b)
{
    return a.compareAt(0, b) == 0;
}

// An attribute list with more than its identity.
bool hasContent(FAttributes* list)
{
    // A list holding just "ID" gives false, and saveSetup then leaves it out; one further key is
    // enough for true.
    for (int32 i = 0; i < list->countEntries(); ++i)
    {
        FStringIDAttribute* entry = list->entryAt(i);
        if (entry && entry->getKey() != "ID") return true;
    }
    return false;
}

PAliasPort* asAlias(CmObject* object)
{
    // Null and objects of another class both give null, so callers can pass in a looked-up object
    // without testing it first.
    return object && object->isA("PAliasPort") ? static_cast<PAliasPort*>(object) : nullptr;
}

} // namespace

PPortRegistry* PPortRegistry::instance()
{
    return &holder().registry;
}

QUIVRA_SEAM(pPortRegistrySetStudioLookupSeam, "PPortRegistry::setStudioLookup", "tessel_model");

void PPortRegistry::setStudioLookup(StudioLookup* lookup)
{
    // Passing null takes the lookup out again, and the seam is then marked as not installed.
    pPortRegistrySetStudioLookupSeam.setInstalled(lookup != nullptr);
    studioLookup() = lookup;
}

PPortRegistry::StudioLookup* PPortRegistry::getStudioLookup()
{
    return studioLookup();
}

PPortRegistry::PPortRegistry() : ports(20, 20), aliasPorts(10, 10), mappings(0, 10), settings(0, 10)
{
    // This array only lists ports, while the other three own their elements. An alias sits in both
    // ports and aliasPorts and is owned by the latter alone, so it has to leave ports before it
    // leaves aliasPorts.
    ports.ownership = 0;
    aliasPorts.ownership = 1;
    mappings.ownership = 1;
    settings.ownership = 1;
}

PPortRegistry::~PPortRegistry()
{
    // The registry goes at the end of the run, when the messenger and the dependencies may already
    // be gone, hence the null tests. Whatever they still hold for this object must be cancelled,
    // or it would be delivered to a destroyed registry.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<Veltraxon::IPortRegistry*>(this), nullptr);
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
    clearDescriptors();
}

tresult PPortRegistry::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IPortRegistry::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPortRegistry*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

bool PPortRegistry::notify(FMessage& message)
{
    // The request may arrive when the alias has connections again; removeAliasPort tests that
    // itself and then leaves it listed. The message counts as handled either way.
    if (!message.isMessage("CheckAliasPort")) return CmObject::notify(message);
    if (PAliasPort* alias = asAlias(message.getObject("Port"))) removeAliasPort(alias);
    return true;
}

// ---------------------------------------------------------------------------
// Interface operations

int32 PPortRegistry::getPortCount()
{
    return ports.count();
}

void PPortRegistry::addListener(IPortRegistryNotification* listener)
{
    // Null is ignored, duplicates are not: a listener added twice is told twice, and
    // removeListener takes out one entry per call.
    if (listener) listeners.push_back(listener);
}

void PPortRegistry::removeListener(IPortRegistryNotification* listener)
{
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) listeners.erase(found);
}

Veltraxon::IPort* PPortRegistry::getPort(int32 index)
{
    PPort* port = getPortAt(index);
    return port ? static_cast<Veltraxon::IPort*>(port) : nullptr;
}

Veltraxon::IPort* PPortRegistry::findPort(const char8* id)
{
    // Without resolving, a mere question for a port never creates an alias.
    PPort* port = findPortByID(PPortID(id), false);
    return port ? static_cast<Veltraxon::IPort*>(port) : nullptr;
}

tresult PPortRegistry::unregisterPort(Veltraxon::FUnknown* object)
{
    auto* port = static_cast<PPort*>(CmObject::castFromUnknown(object, "PPort"));
    if (!port) return Veltraxon::kInvalidArgument;
    // Connections are dropped before the registered flag is looked at, so a port that was not
    // registered gives kResultFalse but has lost its connections all the same.
    port->disconnectAll();
    return removePort(port) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult PPortRegistry::buildPortID(Veltraxon::IStringResult* receiver, const char8* device, const char8* port,
                                   bool output)
{
    if (!receiver) return Veltraxon::kInvalidArgument;
    String id;
    PPort::buildID(id, device, port, output);
    receiver->setText(id.text8());
    return Veltraxon::kResultOk;
}

// ---------------------------------------------------------------------------
// Ports

bool PPortRegistry::registerPort(PPort* port)
{
    if (!port) return false;
    // Listed once only: the owner's one removal must take the port out, or a
    // second entry would be left pointing at it once it goes.
    if (ports.containsIdentical(port)) return true;
    // Flag and runtime ID are set before the port is listed and announced, so listeners meet a
    // port that is ready. removePort later relies on the flag.
    port->setFlags(PPort::kRegistered);
    port->assignRuntimeID();
    PPortID id;
    // A port without an identity is still registered, but it can neither replace an alias nor find
    // stored settings.
    if (port->getID(id))
    {
        // The alias, left without connections, asks for its own removal.
        if (PAliasPort* alias = findAliasPort(id)) port->takeOverConnections(alias);
        // Restoring comes before portChanged, so whoever is told of the port already sees its
        // restored state.
        if (isSystemPort(port))
            if (FAttributes* stored = findSettings(id)) port->restoreState(*stored);
    }
    ports.add(port);
    portChanged(port, kPortsChanged);
    return true;
}

bool PPortRegistry::removePort(PPort* port)
{
    // The flag stands for membership: a second removal returns false and announces nothing.
    if (!port || !(port->getFlags() & PPort::kRegistered)) return false;
    port->clearFlags(PPort::kRegistered);
    ports.remove(port);
    // Keeps the state under the port's identity, where registerPort finds it if a port with that
    // identity comes back.
    if (isSystemPort(port)) storeSettings(port);
    portChanged(port, kPortsChanged);
    return true;
}

void PPortRegistry::portChanged(PPort* port, int32 code)
{
    PPortValue::portsChanged(port, code);
    deferChanged(code);
    // A listener may remove itself or others while it is told.
    std::vector<IPortRegistryNotification*> told = listeners;
    // Each listener is looked up again in the live list just before its call, so one removed
    // meanwhile is skipped. One added meanwhile is not in the copy and first hears of the next
    // change.
    for (IPortRegistryNotification* listener : told)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->portRegistryChanged(port, code);
}

PPort* PPortRegistry::getPortAt(int32 index) const
{
    return static_cast<PPort*>(ports.at(index));
}

PPort* PPortRegistry::findPortByRuntimeID(int32 number) const
{
    for (int32 i = 0; i < ports.count(); ++i)
        if (PPort* port = getPortAt(i); port->getRuntimeID() == number) return port;
    return nullptr;
}

bool PPortRegistry::queryPorts(const PPortFilter& filter, CmContainer& out) const
{
    for (int32 i = 0; i < ports.count(); ++i)
        if (PPort* port = getPortAt(i); filter.accepts(port)) out.add(port);
    // Judges the whole container: elements that were in it before the call also make the result
    // true.
    return !out.isEmpty();
}

PPort* PPortRegistry::findPortByID(const PPortID& id, bool resolve)
{
    // Aliases are listed in ports too, so an alias can be the answer. With resolve set, the call
    // may add a new alias and announce it, which matters to a caller that is looping over ports.
    for (int32 i = 0; i < ports.count(); ++i)
    {
        PPort* port = getPortAt(i);
        PPortID own;
        if (port->getID(own) && sameText(own, id)) return port;
    }
    return resolve ? resolveMissingPort(id) : nullptr;
}

PPort* PPortRegistry::resolveMissingPort(const PPortID& id)
{
    // The first mapping of the identity decides; a missing destination ends
    // the mappings, not the search.
    for (int32 i = 0; i < mappings.count(); ++i)
    {
        auto* mapping = static_cast<PPortIDMapping*>(mappings.at(i));
        if (!sameText(mapping->sourceID, id)) continue;
        // The destination is looked up without resolving, so mappings are not chained: with A to B
        // and B to C, a search for A stops when B is missing. This also keeps A to B and B to A
        // from recursing without end.
        if (PPort* port = findPortByID(mapping->destID, false)) return port;
        break;
    }
    if (!descriptors) return nullptr;
    PPortDescriptor* descriptor = nullptr;
    // Stops at the first descriptor with this identity; later ones are not considered.
    for (int32 i = 0; i < descriptors->descriptors.count() && !descriptor; ++i)
    {
        auto* candidate = static_cast<PPortDescriptor*>(descriptors->descriptors.at(i));
        if (sameText(candidate->id, id)) descriptor = candidate;
    }
    if (!descriptor) return nullptr;
    PPort* best = nullptr;
    for (int32 i = 0; i < ports.count(); ++i)
    {
        PPort* port = getPortAt(i);
        if (!descriptorMatches(descriptor, port)) continue;
        // The matching port with the fewest connections wins, and the earlier one on a tie: counts
        // of 2, 0 and 0 choose the second port.
        if (!best || port->getConnectionCount() < best->getConnectionCount()) best = port;
    }
    return best ? best : createAliasPort(descriptor);
}

bool PPortRegistry::hasPortOfDevice(const char8* name) const
{
    if (!name) return false;
    for (int32 i = 0; i < ports.count(); ++i)
    {
        PPort* port = getPortAt(i);
        // An alias stands for a missing port, so it does not prove that the device has ports here.
        if (asAlias(port)) continue;
        String device;
        if (port->getDeviceName(device) && device == name) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Matching

bool PPortRegistry::descriptorMatches(PPortDescriptor* descriptor, PPort* port)
{
    // Direction, type and, if the descriptor names one, subtype must all agree; after that a
    // single agreement of port name, user name, system name or audio role is enough. A stored port
    // "Out 1" with user name "Main" thus matches a port "Out 2" whose user name is "Main".
    if (!descriptor || !port || !descriptor->id.isValid()) return false;
    if (descriptor->id.isOutputID() != port->isOutput()) return false;
    String type = registryEightBit(descriptor->type);
    if (!port->isType(type.text8())) return false;
    if (!descriptor->subType.isEmpty())
    {
        // An alias is compared by the subtype in its descriptor, that of the port it stands for;
        // fillDescriptor passes on the same one.
        if (PAliasPort* alias = asAlias(port))
        {
            if (!sameText(alias->getDescriptor()->subType, descriptor->subType)) return false;
        }
        else if (!port->isSubType(registryEightBit(descriptor->subType).text8()))
            return false;
    }
    String portName;
    if (descriptor->id.getPort(portName) && portName.compareAt(0, port->getName()) == 0) return true;
    // Empty texts are left out of the comparison here and below, as two ports without a user name
    // would otherwise count as the same.
    if (!descriptor->userName.isEmpty() && sameText(descriptor->userName, port->getUserName())) return true;
    if (!descriptor->sysName.isEmpty() && sameText(descriptor->sysName, port->getSystemName())) return true;
    if (type == "audio" && !descriptor->role.isEmpty())
    {
        Veltraxon::IAudioPort* audio = nullptr;
        if (queryAudioPort(static_cast<Veltraxon::IPort*>(port), audio))
        {
            // The role text is read while the reference is held, and the result is kept in a flag
            // so that the release happens on a match as well as on a mismatch.
            const char8* role = audio->getRole();
            const bool same = role && registryEightBit(descriptor->role) == role;
            audio->release();
            if (same) return true;
        }
    }
    return false;
}

void PPortRegistry::fillDescriptor(PPortDescriptor& descriptor, PPort* port)
{
    port->getID(descriptor.id);
    // The system name is kept only when it differs from the port name: "Out 1" for both is stored
    // as an empty text, which descriptorMatches then skips.
    if (port->getSystemName().compareAt(0, port->getName()) != 0)
        descriptor.sysName.assign(port->getSystemName());
    else
        descriptor.sysName.assign("");
    descriptor.userName.assign(port->getUserName());
    descriptor.type.assign(port->getType() ? port->getType() : "");
    if (PAliasPort* alias = asAlias(port))
        descriptor.subType.assign(alias->getDescriptor()->subType);
    else
        descriptor.subType.assign(port->getSubType() ? port->getSubType() : "");
    // Cleared first, so a port that is not an audio port or has no role leaves nothing behind from
    // an earlier filling.
    descriptor.role.assign("");
    Veltraxon::IAudioPort* audio = nullptr;
    if (queryAudioPort(static_cast<Veltraxon::IPort*>(port), audio))
    {
        if (const char8* role = audio->getRole()) descriptor.role.assign(role);
        audio->release();
    }
}

bool PPortRegistry::fillDescriptorFromRecord(PPortDescriptor& descriptor, const PConnectionInfo& record,
                                             const char8* type, bool output)
{
    String id;
    // The identity is built in a local text, so a failure leaves the descriptor as it was.
    if (!PPort::buildIDFromConnection(id, record, output)) return false;
    descriptor.id.assign(id);
    descriptor.type.assign(type ? type : "");
    // A record holds no more than device and port names here. The empty subtype makes
    // descriptorMatches accept any subtype, and the empty names take no part in the match.
    descriptor.subType.assign("");
    descriptor.sysName.assign("");
    descriptor.userName.assign("");
    return true;
}

// ---------------------------------------------------------------------------
// Alias ports

int32 PPortRegistry::indexOfAlias(const PAliasPort* alias) const
{
    // Looks for this very object, not for an equal one; -1 stands for null as well as for an alias
    // that is not listed.
    return alias ? aliasPorts.indexOfIdentical(alias) : -1;
}

PAliasPort* PPortRegistry::getAliasPort(int32 index) const
{
    return asAlias(aliasPorts.at(index));
}

PAliasPort* PPortRegistry::findAliasPort(const PPortID& id) const
{
    for (int32 i = 0; i < aliasPorts.count(); ++i)
        if (PAliasPort* alias = getAliasPort(i); sameText(alias->getDescriptor()->id, id)) return alias;
    return nullptr;
}

PAliasPort* PPortRegistry::createAliasPort(PPortDescriptor* descriptor)
{
    if (!descriptor) return nullptr;
    // The caller keeps its own reference to the descriptor: aliasForPort and connectByRecord
    // release theirs after this call, whereas resolveMissingPort passes one from the stored list.
    auto* alias = new PAliasPort(descriptor);
    alias->setFlags(PPort::kRegistered);
    alias->assignRuntimeID();
    ports.add(alias);
    // The alias enters both arrays before it is announced, so a listener can already find it in
    // either.
    aliasPorts.add(alias);
    portChanged(alias, kPortsChanged);
    return alias;
}

PAliasPort* PPortRegistry::aliasForPort(PPort* port, bool takeConnections)
{
    PPortID id;
    if (!port || !port->getID(id)) return nullptr;
    // An alias that already has this identity is used again, so repeated calls for one port do not
    // pile up aliases.
    PAliasPort* alias = findAliasPort(id);
    if (!alias)
    {
        auto* descriptor = new PPortDescriptor;
        fillDescriptor(*descriptor, port);
        alias = createAliasPort(descriptor);
        descriptor->releaseRef();
    }
    // Moves the connections from the port to the alias, the reverse of what registerPort does when
    // the port appears.
    if (alias && takeConnections) alias->takeOverConnections(port);
    return alias;
}

bool PPortRegistry::removeAliasPort(PAliasPort* alias)
{
    const int32 index = indexOfAlias(alias);
    // An alias that still has connections stays, so callers that want it gone must disconnect it
    // first.
    if (index < 0 || alias->isConnected()) return false;
    ports.remove(alias);
    alias->clearFlags(PPort::kRegistered);
    // The announcement comes while aliasPorts still owns the alias. Taking it out of that array
    // may end its life, so it must not be used after that step.
    portChanged(alias, kPortsChanged);
    aliasPorts.removeAt(index);
    return true;
}

void PPortRegistry::removeAliasPortsOfDevice(FNode* device)
{
    if (!device) return;
    // Runs from the end because a removal moves the later entries down: with three aliases,
    // removing index 2 leaves 0 and 1 in place.
    for (int32 i = aliasPorts.count() - 1; i >= 0; --i)
    {
        PAliasPort* alias = getAliasPort(i);
        String part;
        if (!alias->getDescriptor()->id.getDevice(part) || part.compareAt(0, device->getID()) != 0) continue;
        // removeAliasPort would refuse an alias that is still connected.
        alias->disconnectAll();
        removeAliasPort(alias);
    }
}

void PPortRegistry::checkMissingPorts(bool askUser, const char8* type)
{
    if (aliasPorts.isEmpty()) return;
    CmArray candidates(0, 10);
    for (int32 i = 0; i < aliasPorts.count(); ++i)
    {
        PAliasPort* alias = getAliasPort(i);
        // An alias without connections has nothing to hand over. Hidden aliases are left out only
        // when the user is asked, and a null type lets every type through.
        if (!alias->isConnected()) continue;
        if (askUser && !alias->isVisible()) continue;
        if (type && !alias->isType(type)) continue;
        candidates.add(alias);
    }
    if (candidates.isEmpty()) return;

    if (askUser)
    {
        auto* controller = new PAliasPortController(candidates);
        UStandardDialog::runModal("MissingPortsDialog", controller, 8193);
        controller->releaseRef();
        return;
    }
    // A present port stands for one missing port: once it took the
    // connections of one alias it is not offered to the others.
    std::vector<PPort*> used;
    for (int32 c = candidates.count() - 1; c >= 0; --c)
    {
        auto* alias = static_cast<PAliasPort*>(candidates.at(c));
        for (int32 i = 0; i < ports.count(); ++i)
        {
            PPort* port = getPortAt(i);
            // Aliases are listed in ports as well; without this test one missing port could be
            // given the connections of another.
            if (asAlias(port) || std::find(used.begin(), used.end(), port) != used.end()) continue;
            if (!descriptorMatches(alias->getDescriptor(), port)) continue;
            // Reached at the next matching port after a takeover. If A took everything, the loop
            // ends at B, and B stays free for another alias; if connections remain, B gets its
            // turn to take them.
            if (!alias->isConnected()) break;
            port->takeOverConnections(alias);
            used.push_back(port);
        }
    }
}

// ---------------------------------------------------------------------------
// Mappings and stored connections

void PPortRegistry::addMapping(const PPortID& source, const PPortID& dest)
{
    for (int32 i = 0; i < mappings.count(); ++i)
    {
        auto* mapping = static_cast<PPortIDMapping*>(mappings.at(i));
        // Only the exact pair counts as a duplicate. After A to B, a mapping A to C is added too,
        // but resolveMissingPort goes by the first one for A.
        if (sameText(mapping->sourceID, source) && sameText(mapping->destID, dest)) return;
    }
    mappings.add(new PPortIDMapping(source, dest));
}

bool PPortRegistry::connectByRecord(PPort* port, const PConnectionInfo& record, bool createAlias)
{
    if (!port) return false;
    // A record from which no identity can be built counts as done: the result is true although
    // nothing is connected.
    String idText;
    // The peer has the other direction: an input port's peer is an output.
    if (!PPort::buildIDFromConnection(idText, record, !port->isOutput())) return true;
    const PPortID id(registryEightBit(idText).text8());
    // Resolving may itself return an alias made from a stored descriptor, so createAlias set to
    // false rules out only the alias made from the record further down.
    PPort* peer = findPortByID(id, true);

    if (!peer)
        if (StudioLookup* studio = getStudioLookup())
        {
            String deviceName = registryEightBit(record.deviceName);
            String portName = registryEightBit(record.portName);
            // A backslash marks the device name as a path to a node: "Rack\Synth" is looked up
            // directly, while a plain "Synth" is tried on each studio device until one gives a
            // port.
            if (deviceName.findNext(0, '\\') >= 0)
            {
                PDeviceNode* node = studio->lookupNode(deviceName.text8());
                if (node && node->isA("PDevice"))
                {
                    auto* device = static_cast<PDevice*>(node);
                    peer = port->isOutput() ? device->findInputPort(portName.text8())
                                            : device->findOutputPort(portName.text8());
                }
            }
            else
                for (int32 i = 0; i < studio->countDevices() && !peer; ++i)
                    if (PDevice* device = studio->deviceAt(i))
                        peer = device->findPort(deviceName.text8(), portName.text8(), port->isOutput());
        }

    if (!peer)
    {
        if (!createAlias) return false;
        auto* descriptor = new PPortDescriptor;
        // The alias gets the port's own type and the opposite direction, since it stands for the
        // other end of the connection.
        const bool filled = fillDescriptorFromRecord(*descriptor, record, port->getType(), !port->isOutput());
        peer = filled ? createAliasPort(descriptor) : nullptr;
        descriptor->releaseRef();
        if (!peer) return false;
    }
    port->connect(peer);
    return true;
}

bool PPortRegistry::describeConnection(PPort* port, PConnectionInfo& out)
{
    out.type = PConnectionInfo::kPort;
    out.setObject(nullptr);
    out.deviceName.assign("");
    out.portName.assign("");
    // The record was emptied above, so a null port gives a valid description of no connection.
    // False is kept for a port whose device has no name, and the record is empty then too.
    if (!port) return true;
    String device;
    if (!port->getDeviceName(device)) return false;
    out.deviceName.assign(device);
    out.portName.assign(port->getName());
    return true;
}

bool PPortRegistry::describeFirstConnection(PPort* port, PConnectionInfo& out)
{
    return describeConnection(PPort::firstRegisteredConnection(port), out);
}

// ---------------------------------------------------------------------------
// Persistence

void PPortRegistry::storePortList(CmContainer& list, const char8* group, const char8* key)
{
    auto* stored = new FAttributes;
    for (int32 i = 0; i < list.count(); ++i)
    {
        CmObject* element = list.at(i);
        // Elements that are not ports, and ports without an identity, are left out without notice,
        // so the stored list can be shorter than the given one.
        if (!element || !element->isA("PPort")) continue;
        PPortID id;
        if (!static_cast<PPort*>(element)->getID(id)) continue;
        String wide(id);
        wide.toWideString();
        stored->addString("Ports", wide.text16());
    }
    FDefaultPool::instance()->setObject(group, key, stored);
}

bool PPortRegistry::restorePortList(CmContainer& list, const char8* group, const char8* key)
{
    auto found = [&](const PPortID& id)
    {
        // Ports that are missing or hidden now are dropped from the restored list; no alias is
        // made for them.
        PPort* port = findPortByID(id, false);
        if (port && port->isVisible()) list.add(port);
    };
    FDefaultPool* pool = FDefaultPool::instance();
    if (CmObject* stored = pool->getObject(group, key, "FAttributes"))
    {
        auto* attributes = static_cast<FAttributes*>(stored);
        // Reading moves a position kept in the list; without rewinding, a second restore could
        // start where the last one ended.
        attributes->rewindList("Ports");
        String text;
        while (attributes->nextString("Ports", text))
            found(PPortID(registryEightBit(text).text8()));
    }
    else if (CmObject* older = pool->getObject(group, key, "CmContainer"))
    {
        auto* pairs = static_cast<CmContainer*>(older);
        // The older form holds device and port names in turn. Of five elements, 0 and 1 form a
        // pair, 2 and 3 another, and the last is ignored. These identities are built as inputs,
        // the direction not being stored.
        for (int32 i = 0; i + 1 < pairs->count(); i += 2)
        {
            CmObject* device = pairs->at(i);
            CmObject* port = pairs->at(i + 1);
            if (!device || !device->isA("CmString") || !port || !port->isA("CmString")) continue;
            String id;
            if (PPort::buildID(id, registryEightBit(*static_cast<CmString*>(device)).text8(),
                               registryEightBit(*static_cast<CmString*>(port)).text8(), false))
                found(PPortID(id.text8()));
        }
    }
    return !list.isEmpty();
}

bool PPortRegistry::storeDescriptors(FAttributes& attributes)
{
    for (int32 i = 0; i < ports.count(); ++i)
    {
        PPort* port = getPortAt(i);
        // Only connected ports are described, as a descriptor serves to find the peer of a stored
        // connection again.
        if (!port->isConnected() || port->isSubType("merged") || port->isSubType("alias")) continue;
        auto* descriptor = new PPortDescriptor;
        fillDescriptor(*descriptor, port);
        attributes.queueObjectState("PortDescriptors", descriptor, true);
        descriptor->releaseRef();
    }
    return true;
}

bool PPortRegistry::restoreDescriptors(FAttributes& attributes)
{
    clearDescriptors();
    for (;;)
    {
        auto* descriptor = new PPortDescriptor;
        // The object to fill must exist before it is known whether another entry follows, so the
        // last one made is always released unused.
        if (!attributes.restoreNextObject("PortDescriptors", descriptor))
        {
            descriptor->releaseRef();
            break;
        }
        // The list is made with the first entry; without entries the pointer stays null, which
        // resolveMissingPort takes as nothing to search.
        if (!descriptors) descriptors = new PPortDescriptorList;
        descriptors->descriptors.add(descriptor);
    }
    return true;
}

void PPortRegistry::clearDescriptors()
{
    if (descriptors) descriptors->releaseRef();
    // Reset because the pointer is tested before use and this method may run again, at the latest
    // from the destructor.
    descriptors = nullptr;
}

FAttributes* PPortRegistry::findSettings(const PPortID& id) const
{
    for (int32 i = 0; i < settings.count(); ++i)
    {
        CmObject* element = settings.at(i);
        if (!element || !element->isA("FAttributes")) continue;
        auto* list = static_cast<FAttributes*>(element);
        const char8* stored = list->getString8Ptr("ID");
        if (stored && id == stored) return list;
    }
    return nullptr;
}

void PPortRegistry::storeSettings(PPort* port)
{
    PPortID id;
    if (!port || !port->getID(id)) return;
    FAttributes* list = findSettings(id);
    if (!list)
    {
        list = new FAttributes;
        settings.add(list);
    }
    // The list is used again for the same port, so entries of the earlier state must go. That
    // removes "ID" as well, which has to be set anew or findSettings would no longer find the
    // list.
    list->getList().removeAll();
    list->setString("ID", id.text8());
    port->storeState(*list);
    FAttributes::resolveObjects(list);
}

void PPortRegistry::loadSetup()
{
    auto* stored = new FAttributes;
    if (!FXmlArchive::loadAttributes(kSetupFile, kSetupObject, *stored))
    {
        stored->releaseRef();
        return;
    }
    // Cleared only once the file has been read, so a failed load leaves the present settings and
    // mappings alone.
    settings.removeAll();
    while (FAttributes* entry = stored->nextObject("Settings"))
        settings.add(entry);
    mappings.removeAll();
    const int32 count = stored->getListCount("Mappings");
    for (int32 i = 0; i < count; ++i)
    {
        auto* mapping = new PPortIDMapping;
        // An entry that cannot be restored is released and passed over, and the count lets the
        // loop go on to the next.
        if (stored->restoreNextObject("Mappings", mapping))
            mappings.add(mapping);
        else
            mapping->releaseRef();
    }
    stored->releaseRef();
}

void PPortRegistry::saveSetup()
{
    // Settings are otherwise stored when a port is removed, so the ports still registered must be
    // brought up to date first. Settings of absent ports stay in the list and are saved again.
    for (int32 i = 0; i < ports.count(); ++i)
        if (PPort* port = getPortAt(i); isSystemPort(port)) storeSettings(port);
    auto* setup = new FAttributes;
    for (int32 i = 0; i < settings.count(); ++i)
    {
        CmObject* element = settings.at(i);
        if (!element || !element->isA("FAttributes") || !hasContent(static_cast<FAttributes*>(element)))
            continue;
        // The extra reference goes with the list into the setup, as settings continues to hold the
        // same list after the setup is released.
        element->retain();
        setup->queueObject("Settings", static_cast<FAttributes*>(element));
    }
    for (int32 i = 0; i < mappings.count(); ++i)
        setup->queueObjectState("Mappings", mappings.at(i), true);
    // With nothing to save the file is removed; an old one left in place would bring its entries
    // back at the next start.
    if (setup->countEntries() > 0)
        FXmlArchive::saveAttributes(kSetupFile, kSetupObject, *setup, false);
    else
        FXmlArchive::removeSettingsFile(kSetupFile);
    setup->releaseRef();
}
