/*
 * Connects an audio device opened through the driver component to the program's own port and
 * routing model. A device's constructor sets its ID, matches its port lists to the driver's ports
 * and then restores its settings, an order in which each step uses the result of the one before.
 * Each port counts its own reference to a driver port and starts or stops it as connections
 * change, while the device keeps a plain pointer to the driver device that others must clear or
 * replace in time. Losing the hardware clears those driver objects but leaves ports and
 * connections in place, so a later matching run can revive them by name. The time-code interpreter
 * is created on demand and lives until time code is switched off or the device is destroyed.
 */
#include "audio/drosk/pdroskdevice.h"

#include "audio/drosk/pdroskcontrolpanel.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/streams/achannelrole.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/sync/itimecodeinterpreter.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "model/devices/ports/paliasport.h"
#include "model/devices/ports/pportregistry.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(PDroskDevicePort, PPort, 0);
CM_IMPLEMENT_CLASS(PDroskDevice, PDevice, 0);

namespace
{

String droskEightBit(const ConstString& text)
{
    // Works on a copy, so the caller's text keeps its width. The result owns its characters: a
    // text8() pointer taken from the returned temporary is good only until the end of the full
    // expression, which is enough for a call argument but not for storing.
    String copy(text);
    copy.toMultiByte();
    return copy;
}

// Hides the user-facing alias of a connected port, when the registry has one.
void droskHideAlias(PPort* port)
{
    PPortID id;
    if (!port->getID(id)) return;
    if (PAliasPort* alias = PPortRegistry::instance()->findAliasPort(id)) alias->setVisible(false);
}

} // namespace

// ----- PDroskDevicePort -----

PDroskDevicePort::PDroskDevicePort() : PPort()
{
    // A port made this way has no owner and no driver port, so its buffer is null and its latency
    // 0. readBinary uses one as a scratch target for records that have no port.
    flags |= kConstructionFlags;
}

// The name comes from the driver port because buildPorts and setDriverPort later compare names to
// recognise the port. A null driver port, or one without a name, gives an empty name.
PDroskDevicePort::PDroskDevicePort(FNode* owner, Drosk::IPort* port, bool input)
    : PPort(owner, port && port->getName() ? port->getName() : ""), driverPort(port)
{
    flags |= kConstructionFlags | (input ? kInput : 0);
    if (driverPort)
    {
        driverPort->addRef();
        const char8* label = driverPort->getLabel();
        // A label becomes the user name only when it differs from the port name, so the user name
        // is not assigned a mere repeat. It is widened first, as user names are compared as 16-bit
        // text.
        if (label && *label && getName() != label)
        {
            String wide(label);
            wide.toWideString();
            assignUserName(wide);
        }
    }
}

PDroskDevicePort::PDroskDevicePort(const PDroskDevicePort& other)
    : PPort(other), IAudioPort(), driverPort(other.driverPort), role(other.role)
{
    // The member initializer copied only the pointer. This reference balances the release in the
    // copy's destructor.
    if (driverPort) driverPort->addRef();
}

PDroskDevicePort::~PDroskDevicePort()
{
    if (driverPort) driverPort->release();
}

tresult PDroskDevicePort::queryInterface(const TUID queried, void** obj)
{
    // The driver port is a separate object, not a base of this class, so the caller gets a
    // reference counted on the driver port itself and not on this port.
    if (iidEqual(queried, Drosk::IPort::iid))
    {
        if (!driverPort)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        driverPort->addRef();
        *obj = driverPort;
        return kResultOk;
    }
    if (iidEqual(queried, IAudioPort::iid))
    {
        addRef();
        *obj = static_cast<IAudioPort*>(this);
        return kResultOk;
    }
    return PPort::queryInterface(queried, obj);
}

bool PDroskDevicePort::addConnection(PPort* other)
{
    // The base class must change the connection list first, because updateActivation walks that
    // list. A refused connection leaves the driver port running or stopped as it was.
    if (!PPort::addConnection(other)) return false;
    updateActivation();
    return true;
}

bool PDroskDevicePort::removeConnection(PPort* other)
{
    if (!PPort::removeConnection(other)) return false;
    updateActivation();
    return true;
}

void PDroskDevicePort::connectionStateChanged(PPort* /*other*/)
{
    // Which peer changed does not matter: the whole connection list is examined again.
    updateActivation();
}

bool PDroskDevicePort::storeState(FAttributes& attributes)
{
    if (!PPort::storeState(attributes)) return false;
    if (const char8* name = getRoleName()) attributes.setString("Role", name);
    return true;
}

bool PDroskDevicePort::restoreState(FAttributes& attributes)
{
    if (!PPort::restoreState(attributes)) return false;
    String text;
    if (attributes.getString("Role", text))
    {
        int32 code = role;
        if (AChannelRole::fromName(droskEightBit(text).text8(), code)) role = code;
    }
    return true;
}

float* PDroskDevicePort::getBuffer()
{
    return driverPort ? driverPort->getBuffer() : nullptr;
}

int32 PDroskDevicePort::getLatency()
{
    // The latency belongs to the device, so it is fetched through the owner. Without an owning
    // PDroskDevice, without a driver device or when the driver reports failure, the answer is 0.
    FNode* node = getOwner();
    if (!node || !node->isA("PDroskDevice")) return 0;
    Drosk::IDevice* device = static_cast<PDroskDevice*>(node)->getDriverDevice();
    if (!device) return 0;
    int64 output = 0;
    int64 input = 0;
    // The driver's call takes the output latency first and the input latency second.
    if (device->getLatencies(output, input) != kResultOk) return 0;
    return static_cast<int32>(isOutput() ? output : input);
}

const char8* PDroskDevicePort::getRoleName() const
{
    if (role == AChannelRole::kUndefined) return nullptr;
    return AChannelRole::getName(role);
}

bool PDroskDevicePort::getDriverPortIndex(int32& out)
{
    if (!driverPort) return false;
    void* answer = nullptr;
    if (driverPort->queryInterface(Drosk::IPortIndex::iid, &answer) != kResultOk || !answer) return false;
    auto* extension = static_cast<Drosk::IPortIndex*>(answer);
    // The query handed over a reference, so the index is read before that reference is given back.
    // On a negative index the function returns false, yet out has already been overwritten.
    out = extension->getPortIndex();
    extension->release();
    return out >= 0;
}

bool PDroskDevicePort::setDriverPort(Drosk::IPort* port)
{
    if (port == driverPort) return true;
    // The name is this port's identity across a loss of hardware, so a driver port with another
    // name would attach the connections to the wrong channel. Null passes this test and serves to
    // drop the driver port.
    if (port && !(getName() == port->getName())) return false;
    if (port) port->addRef();
    if (driverPort) driverPort->release();
    driverPort = port;
    // A new driver port knows nothing of the existing connections, so it is started or stopped to
    // match them now. After a drop to null this call returns at once and the inactive flag keeps
    // its last value.
    updateActivation();
    return true;
}

void PDroskDevicePort::updateActivation()
{
    // Without a driver port there is nothing to run, and the flag is left alone as well.
    if (!driverPort) return;
    for (int32 i = 0; i < getConnectionCount(); ++i)
    {
        PPort* peer = getConnection(i);
        // One enabled peer is enough. With three connections of which two are inactive, the third
        // still starts the driver port; with no connections, or only inactive ones, the loop runs
        // out and the port is stopped.
        if (peer && !(peer->getFlags() & kInactive))
        {
            clearFlags(kInactive);
            driverPort->setActive(true);
            return;
        }
    }
    setFlags(kInactive);
    driverPort->setActive(false);
}

bool PDroskDevicePort::readRecord(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The fields must be read in exactly this order, including the two integers and the speaker
    // arrangement that are not kept, since each read moves the stream to the next field.
    int32 ignored = 0;
    if (!stream->readInt32(ignored)) return false;
    ASpeakerArrangement arrangement;
    if (!arrangement.readBinary(archive)) return false;
    int32 code = 0;
    if (!stream->readInt32(code) || !stream->readInt32(ignored)) return false;
    FString label;
    if (!label.readBinary(archive)) return false;
    int32 recordFlags = 0;
    if (!stream->readInt32(recordFlags)) return false;
    // Nothing is assigned until the whole record has been read, so a record that breaks off leaves
    // the port as it was. An empty label keeps the present user name.
    role = code;
    if (!label.isEmpty()) assignUserName(label);
    // Only the lowest bit counts: flags of 5 show the port, flags of 4 hide it.
    setVisible((recordFlags & 1) != 0);
    return true;
}

// ----- PDroskDevice -----

PDroskDevice::PDroskDevice() : PDevice("droskDevice") {}

PDroskDevice::PDroskDevice(const char16* name, Drosk::IDevice* device)
    : PDevice("droskDevice", name && *name ? name : u"droskDevice"), driverDevice(device)
{
    // The ID must be set before restoreSettings, which looks up the settings group by it. The
    // ports must exist by then too, because an older settings block is read straight into them.
    setID(droskEightBit(ConstString(name ? name : u"")).text8());
    buildPorts(Drosk::kOutputPorts);
    buildPorts(Drosk::kInputPorts);
    restoreSettings();
}

PDroskDevice::PDroskDevice(const PDroskDevice& other)
    : PDevice(other), driverDevice(other.driverDevice), interpreter(other.interpreter),
      aliasesDetached(other.aliasesDetached)
{
    // Both devices release the interpreter in their destructors, so the copy needs its own
    // reference. The set-up interface is not copied: its default initializer binds it to the new
    // device, so calls through the copy's interface reach the copy.
    if (interpreter) interpreter->addRef();
}

PDroskDevice::~PDroskDevice()
{
    if (interpreter) interpreter->release();
    interpreter = nullptr;
    driverDevice = nullptr;
    // Connections are cut while the ports still exist. The removal below then runs from the last
    // index to the first, so that taking one port out does not shift those still to be visited.
    disconnectAllPorts();
    // Only the ports this device made: a clone shares them with the original.
    for (int32 direction : {Drosk::kInputPorts, Drosk::kOutputPorts})
        for (int32 i = countPorts(direction) - 1; i >= 0; --i)
            if (PDroskDevicePort* port = getPort(direction, i); port && port->getOwner() == this)
                removePort(port, direction);
    // After detachAliases the registry's aliases are meant to outlive this device, so they are
    // left in place.
    if (!aliasesDetached) PPortRegistry::instance()->removeAliasPortsOfDevice(this);
}

tresult PDroskDevice::SetupInterface::openControlPanel()
{
    return PDroskControlPanel::run() ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult PDroskDevice::SetupInterface::getLatencies(int64& inputLatency, int64& outputLatency)
{
    inputLatency = outputLatency = 0;
    Drosk::IDevice* driver = device.driverDevice;
    // The driver reports output before input while this interface takes input before output, hence
    // the swapped arguments.
    if (!driver || driver->getLatencies(outputLatency, inputLatency) != kResultOk) return kResultFalse;
    // The stream's latency leaves out the block the engine fills first.
    PDroskManager* manager = PDroskManager::instance();
    // The block size is added to both directions: a driver latency of 300 samples with a block of
    // 256 is reported as 556. Without a manager nothing is added.
    const int64 block = manager ? manager->getBlockSize() : 0;
    inputLatency += block;
    outputLatency += block;
    return kResultOk;
}

tresult PDroskDevice::SetupInterface::getClockSourceName(int32 index, char16 name[128])
{
    if (!name || index != 0) return kInvalidArgument;
    static const char16 internal[] = u"Internal";
    // The copy includes the terminating zero, 9 units in all, well within the 128 the caller
    // provides.
    std::copy(std::begin(internal), std::end(internal), name);
    return kResultOk;
}

tresult PDroskDevice::SetupInterface::setClockSource(int32 index)
{
    if (index != 0) return kInvalidArgument;
    return device.driverDevice ? device.driverDevice->setClockSource(index) : kResultFalse;
}

tresult PDroskDevice::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IDroskDevice::iid))
    {
        // A device without its hardware has no driver to ask.
        if (!driverDevice)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        // The interface object is a member of the device and forwards its reference counting to
        // it, so a caller holding the interface keeps the whole device alive.
        setupInterface.addRef();
        *obj = static_cast<IDroskDevice*>(&setupInterface);
        return kResultOk;
    }
    if (iidEqual(queried, Drosk::IDevice::iid))
    {
        if (!driverDevice)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        driverDevice->addRef();
        *obj = driverDevice;
        return kResultOk;
    }
    return PDevice::queryInterface(queried, obj);
}

int32 PDroskDevice::countPorts(int32 direction) const
{
    return direction == Drosk::kInputPorts ? countInputPorts() : countOutputPorts();
}

PDroskDevicePort* PDroskDevice::getPort(int32 direction, int32 index) const
{
    PPort* port = direction == Drosk::kInputPorts ? getInputPort(index) : getOutputPort(index);
    // The lists may hold ports of another class, which come back as null. That is why callers test
    // the result for each index, even below countPorts.
    return port && port->isA("PDroskDevicePort") ? static_cast<PDroskDevicePort*>(port) : nullptr;
}

void PDroskDevice::addPort(PDroskDevicePort* port, int32 direction)
{
    if (direction == Drosk::kInputPorts)
        addInputPort(port, true);
    else
        addOutputPort(port, true);
}

void PDroskDevice::removePort(PPort* port, int32 direction)
{
    if (direction == Drosk::kInputPorts)
        removeInputPort(port);
    else
        removeOutputPort(port);
}

void PDroskDevice::setDriverDevice(Drosk::IDevice* device)
{
    // Only the pointer changes, and no reference is taken. The ports get their driver ports back
    // when buildPorts or resetPorts runs afterwards.
    driverDevice = device;
}

void PDroskDevice::dropDriverDevice()
{
    // Clearing the ports as well releases their references to driver ports, so that none is used
    // after the hardware is gone. The ports themselves stay in the lists with their connections.
    driverDevice = nullptr;
    for (int32 direction : {Drosk::kOutputPorts, Drosk::kInputPorts})
        for (int32 i = 0; i < countPorts(direction); ++i)
            if (PDroskDevicePort* port = getPort(direction, i)) port->setDriverPort(nullptr);
}

void PDroskDevice::buildPorts(int32 direction)
{
    if (!driverDevice) return;
    // The present ports are copied to a list of candidates first, so later removals do not disturb
    // the walk. Example: with ports A and B and a driver that now lists B and C, B is kept, A is
    // left over and removed, and C gets a new port.
    std::vector<PDroskDevicePort*> old;
    for (int32 i = 0; i < countPorts(direction); ++i)
        if (PDroskDevicePort* port = getPort(direction, i)) old.push_back(port);
    std::vector<PDroskDevicePort*> fresh;

    const int32 count = driverDevice->getPortCount(direction);
    for (int32 index = 0; index < count; ++index)
    {
        Drosk::IPort* driverPort = driverDevice->getPort(direction, index);
        if (!driverPort) continue;
        const char8* name = driverPort->getName();
        auto match = old.begin();
        for (; match != old.end(); ++match)
            if ((*match)->getDriverPort() == driverPort || (name && (*match)->getName() == name)) break;
        if (match != old.end())
        {
            // A port that comes back under its name keeps its connections.
            if ((*match)->getDriverPort() != driverPort) (*match)->setDriverPort(driverPort);
            // A matched port leaves the candidates, so it cannot serve two driver ports. If the
            // driver lists the same name twice and one old port bears it, the second driver port
            // gets a new port.
            old.erase(match);
        }
        else
            fresh.push_back(new PDroskDevicePort(this, driverPort, direction == Drosk::kInputPorts));
    }
    for (PDroskDevicePort* gone : old)
    {
        // The alias has to be hidden before the removal, while the port can still be identified
        // and its connections counted.
        if (gone->getConnectionCount() > 0) droskHideAlias(gone);
        removePort(gone, direction);
    }
    for (PDroskDevicePort* port : fresh)
    {
        addPort(port, direction);
        // A new port starts out of step with its driver port; having no enabled peer yet, it is
        // marked inactive and the driver port is stopped.
        port->updateActivation();
    }
}

bool PDroskDevice::resetPorts()
{
    // The driver is reset before the rebuild, so the ports are matched against the list it offers
    // afterwards. Without a driver device both rebuilds return at once, and the result is still
    // true.
    if (PDroskManager* manager = PDroskManager::instance())
        if (Drosk::IDeviceManager* component = manager->getDeviceManager())
            if (driverDevice) component->resetDevice(driverDevice);
    buildPorts(Drosk::kOutputPorts);
    buildPorts(Drosk::kInputPorts);
    return true;
}

void PDroskDevice::storeDeviceSettings()
{
    if (!driverDevice) return;
    FDefaults* group = FDefaultPool::instance()->getDefaults(getID().text8(), 0, true);
    if (!group) return;
    group->setInt("ClockSourceIndex", driverDevice->getClockSource());
    group->setInt("DirectMonitor", driverDevice->getDirectMonitor() ? 1 : 0);
    const int32 port = getTimeCodePort();
    // The port is stored by name rather than index, because restoreSettings searches the driver's
    // inputs for that name and so finds it at a new position.
    Drosk::IPort* input = port >= 0 ? driverDevice->getPort(Drosk::kInputPorts, port) : nullptr;
    group->setString8("TimeCodeInput", input ? input->getName() : "");
}

namespace
{

// The driver's face for its time-code port, with a reference; null when it has none.
Drosk::ITimeCodePort* droskTimeCodePort(Drosk::IDevice* driver)
{
    void* answer = nullptr;
    if (!driver || driver->queryInterface(Drosk::ITimeCodePort::iid, &answer) != kResultOk) return nullptr;
    return static_cast<Drosk::ITimeCodePort*>(answer);
}

} // namespace

int32 PDroskDevice::getTimeCodePort() const
{
    Drosk::ITimeCodePort* face = droskTimeCodePort(driverDevice);
    if (!face) return -1;
    const int32 port = face->getTimeCodePort();
    // The query added a reference, which must be given back once the index has been read.
    face->release();
    return port;
}

bool PDroskDevice::canReadTimeCode() const
{
    Drosk::ITimeCodePort* face = droskTimeCodePort(driverDevice);
    if (face) face->release();
    return face != nullptr;
}

bool PDroskDevice::setTimeCodePort(int32 index)
{
    Drosk::ITimeCodePort* face = droskTimeCodePort(driverDevice);
    if (!face) return false;
    const bool set = face->setTimeCodePort(index) == kResultOk;
    face->release();
    return set;
}

void PDroskDevice::restoreSettings()
{
    if (!driverDevice) return;
    FDefaultPool* pool = FDefaultPool::instance();
    // An existing group under the device's ID wins: the function returns after it, and the older
    // group is not consulted. Values missing from the group leave the driver's setting untouched.
    if (FDefaults* group = pool->getDefaults(getID().text8(), 0, false))
    {
        int32 value = 0;
        if (group->getInt("ClockSourceIndex", value)) driverDevice->setClockSource(value);
        if (group->getInt("DirectMonitor", value)) driverDevice->setDirectMonitor(value != 0);
        // The port by its name: a device that lists its inputs anew keeps it.
        if (const char8* name = group->getString8("TimeCodeInput"); name && *name)
            for (int32 i = 0; i < driverDevice->getPortCount(Drosk::kInputPorts); ++i)
                if (Drosk::IPort* port = driverDevice->getPort(Drosk::kInputPorts, i))
                    if (std::strcmp(port->getName(), name) == 0) setTimeCodePort(i);
        return;
    }
    // The older group of an earlier version of the program, read once.
    String older("QebAudioDevice\\");
    older.append(getTitleString());
    older.toMultiByte();
    FDefaults* legacy = pool->getDefaults(older.text8(), 0, false);
    if (!legacy) return;
    int32 value = 0;
    if (legacy->getInt("DirectMonitor", value)) driverDevice->setDirectMonitor(value != 0);
    if (CmObject* object = legacy->getObject("PortSettings", "FMemoryStream"))
    {
        auto* stream = static_cast<FMemoryStream*>(object);
        stream->rewind();
        FNewArchive archive(stream, false);
        readBinary(archive);
    }
    // The older group goes even when it held no port block or the block could not be read
    // completely, so later starts do not apply it again.
    pool->removeDefaults(older.text8(), 0);
}

bool PDroskDevice::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 version = 0;
    if (!stream->readInt32(version) || version < kBlockVersion) return false;
    // The block's extent is measured from the position of the length field itself: a field at
    // position 4 with a length of 1000 gives an end at 1004.
    const int64 start = stream->tell();
    int32 length = 0;
    if (!stream->readInt32(length)) return false;
    // The length counts from its own field: less than 4 cannot be, and would
    // seek backwards.
    if (length < 4) return false;
    const int64 end = start + length;
    bool complete = stream->seek(300, 1) == stream->tell() && stream->tell() <= end;

    for (int32 direction : {Drosk::kOutputPorts, Drosk::kInputPorts})
    {
        int32 count = 0;
        // The four bytes of the count must lie inside the block; otherwise the read would take
        // bytes belonging to whatever follows. Outputs come first in the stream, then inputs.
        if (!complete || stream->tell() + 4 > end || !stream->readInt32(count))
        {
            complete = false;
            break;
        }
        // A corrupt count ends at the first failed read or at the block's end.
        for (int32 i = 0; i < count; ++i)
        {
            if (stream->tell() >= end)
            {
                complete = false;
                break;
            }
            bool read = false;
            if (PDroskDevicePort* port = getPort(direction, i))
                read = port->readRecord(archive);
            else
            {
                // A record without a matching port must still be read to reach the next one. With
                // four records and two ports, the first two are applied and the other two go into
                // scratch ports.
                auto* scratch = new PDroskDevicePort;
                read = scratch->readRecord(archive);
                scratch->releaseRef();
            }
            if (!read || stream->tell() > end)
            {
                complete = false;
                break;
            }
        }
        if (!complete) break;
    }
    // The stream is left at the block's end whether or not the records were complete, so a caller
    // can read on from there. Ports whose records were read before a break keep the new values.
    stream->seek(end, 0);
    return complete;
}

const char8* PDroskDevice::getDeviceKind()
{
    static UTranslatedString kind(u"Qeb Tarquell");
    static String text;
    // The text is static so that the returned pointer stays good after the call. The next call
    // assigns it anew, so callers should not keep the pointer.
    text = droskEightBit(ConstString(kind.getText()));
    return text.text8();
}

Veltraxon::ISyncClock* PDroskDevice::getTimeCodeSync(bool enable, int64 startSamples)
{
    if (!enable)
    {
        // The interpreter is silenced and the driver's input detached before the reference is
        // dropped, so the driver is not left feeding an object that may be gone.
        if (interpreter) interpreter->setActive(false);
        if (driverDevice)
            if (Drosk::ITimeCodeInput* input = driverDevice->getTimeCodeInput()) input->attach(nullptr);
        if (interpreter) interpreter->release();
        interpreter = nullptr;
        return nullptr;
    }
    if (!interpreter)
    {
        Drosk::ITimeCodeInput* input = driverDevice ? driverDevice->getTimeCodeInput() : nullptr;
        if (!input) return nullptr;
        FUnknown* made = FHostClasses::getInstance(ITimeCodeInterpreter::iid);
        if (!made) return nullptr;
        void* answer = nullptr;
        if (made->queryInterface(ITimeCodeInterpreter::iid, &answer) == kResultOk && answer)
            interpreter = static_cast<ITimeCodeInterpreter*>(answer);
        // The query gave the interpreter its own reference, so the one from creation is returned
        // whether or not the query succeeded.
        made->release();
        if (!interpreter) return nullptr;
        // The offset is set and the interpreter activated before it is attached, so the first time
        // code it receives already counts from the right sample. Enabling again only moves the
        // offset.
        interpreter->setSampleOffset(startSamples);
        interpreter->setActive(true);
        input->attach(interpreter);
    }
    else
        interpreter->setSampleOffset(startSamples);
    void* clock = nullptr;
    if (interpreter->queryInterface(ISyncClock::iid, &clock) != kResultOk || !clock) return nullptr;
    // The caller gets no reference: the interpreter keeps the clock alive.
    auto* sync = static_cast<ISyncClock*>(clock);
    // The returned clock stays valid only while this device holds the interpreter, so callers must
    // drop it before disabling time code or destroying the device.
    sync->release();
    return sync;
}

void PDroskDevice::detachAliases()
{
    for (int32 direction : {Drosk::kInputPorts, Drosk::kOutputPorts})
        for (int32 i = 0; i < countPorts(direction); ++i)
            if (PDroskDevicePort* port = getPort(direction, i); port && port->getConnectionCount() > 0)
                droskHideAlias(port);
    aliasesDetached = true;
}

void PDroskDevice::takeConnectionsFrom(PDroskDevice* previous)
{
    if (!previous) return;
    for (int32 direction : {Drosk::kInputPorts, Drosk::kOutputPorts})
    {
        std::vector<PDroskDevicePort*> fresh;
        std::vector<PDroskDevicePort*> old;
        for (int32 i = 0; i < countPorts(direction); ++i)
            if (PDroskDevicePort* port = getPort(direction, i)) fresh.push_back(port);
        for (int32 i = 0; i < previous->countPorts(direction); ++i)
            if (PDroskDevicePort* port = previous->getPort(direction, i)) old.push_back(port);

        // Each pass pairs what earlier passes left over and removes both partners, so a port gives
        // or takes connections once. Example: new ports "Main" and an unlabelled one meet old
        // ports unlabelled and "Main"; the first pass joins the two "Main" ports, the last one the
        // remaining two. Surplus ports on either side stay as they are.
        auto pairBy = [&](auto same) {
            for (auto n = fresh.begin(); n != fresh.end();)
            {
                auto o = old.begin();
                for (; o != old.end(); ++o)
                    if (same(*n, *o)) break;
                if (o == old.end())
                {
                    ++n;
                    continue;
                }
                (*n)->takeOverConnections(*o);
                old.erase(o);
                // Erasing yields the next element, so the iterator advances here without an
                // increment.
                n = fresh.erase(n);
            }
        };
        pairBy([](PDroskDevicePort* n, PDroskDevicePort* o) {
            return !n->getUserName().isEmpty() && n->getUserName() == o->getUserName().text16();
        });
        pairBy([](PDroskDevicePort* n, PDroskDevicePort* o) {
            // Two undefined roles are no match, so such ports wait for the final pass, which pairs
            // by position among those left.
            return n->getRoleCode() != AChannelRole::kUndefined && n->getRoleCode() == o->getRoleCode();
        });
        pairBy([](PDroskDevicePort*, PDroskDevicePort*) { return true; });
    }
}
