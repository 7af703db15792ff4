/*
 * Links device ports with each other, persists them, and passes data and notices from a port to
 * its peers. A link is an entry on both sides, so connect and disconnect call addConnection and
 * removeConnection on each port, and those two edit the list and queue a change notice. Notices
 * cross the device graph as propagate and passThrough call each other. Name and visibility changes
 * are reported to the port registry, and static functions build and split the identity text that
 * PPortID wraps. Peers hold plain pointers, so a port must be disconnected before it is destroyed.
 */
#include "model/devices/ports/pport.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fstream.h"
#include "base/strings/plugstring.h"
#include "base/trees/fnode.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pportregistry.h"
#include "platform/threads/atomic.h"

#include <atomic>
#include <cstring>
#include <strings.h>
#include <vector>

using Veltraxon::String;

QUIVRA_DEFINE_IID(Veltraxon::IPort, "E2EE4A4961234E118373CF46CD455C08");

// The abstract port's record makes a plain object, as stored data expects.
FClass PPort::classRecord(
    "PPort", &CmObject::classRecord, []() -> CmObject* { return new CmObject; }, sizeof(PPort), 1);
CM_IMPLEMENT_CLASS(POutput, PPort, 1);
CM_IMPLEMENT_CLASS(PMultiOutput, POutput, 1);
CM_IMPLEMENT_CLASS(PInput, PPort, 1);
CM_IMPLEMENT_CLASS(PMultiInput, PInput, 1);

namespace
{

std::atomic<int32> runtimeCounter{0};

bool equalIgnoringCase(const char8* a, const char8* b)
{
    // Null never matches, not even another null, so a port that keeps the default getType or
    // getSubType answers false whatever type is asked for.
    return a && b && ::strcasecmp(a, b) == 0;
}

// The stored name in 8-bit form without changing the port's own string.
String eightBit(const FString& text)
{
    String copy(text);
    copy.toMultiByte();
    return copy;
}

// Where the separators of an identity are; false without two distinct ones.
bool separators(const char8* text, int32& first, int32& last)
{
    if (!text) return false;
    const char8* firstBar = std::strchr(text, '|');
    const char8* lastBar = std::strrchr(text, '|');
    // A single bar is both first and last, so "I|Synth" is refused. "I|A|B|C" gives first 1 and
    // last 5.
    if (!firstBar || !lastBar || firstBar == lastBar) return false;
    first = static_cast<int32>(firstBar - text);
    last = static_cast<int32>(lastBar - text);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// PPortID

bool PPortID::isValid() const
{
    return PPort::isValidID(text8());
}

bool PPortID::isOutputID() const
{
    return PPort::isOutputID(text8());
}

bool PPortID::getDevice(String& out) const
{
    return PPort::deviceOfID(text8(), out);
}

bool PPortID::getPort(String& out) const
{
    return PPort::portOfID(text8(), out);
}

// ---------------------------------------------------------------------------
// PPort

PPort::PPort(FNode* owner, const char8* name) : owner(owner), name(name ? name : "") {}

PPort::PPort(FNode* owner, const char16* name) : owner(owner), name(name ? name : u"") {}

PPort::PPort() : owner(nullptr) {}

// Peers are not told of the copy: it takes the connection list, but no peer's list gains an entry
// for it. A runtime number already given comes along too.
PPort::PPort(const PPort& other)
    : CmObject(other), Veltraxon::IPort(), flags(other.flags), owner(other.owner),
      connections(other.connections), name(other.name), userName(other.userName), runtimeID(other.runtimeID)
{
}

PPort::~PPort()
{
    // A connection change queued for the idle cycle must not reach a port that is gone.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
}

tresult PPort::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IPort::iid))
    {
        // The reference taken here belongs to the caller, who has to release it.
        addRef();
        *obj = static_cast<Veltraxon::IPort*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

bool PPort::isType(const char8* type)
{
    return equalIgnoringCase(getType(), type);
}

bool PPort::isSubType(const char8* subType)
{
    return equalIgnoringCase(getSubType(), subType);
}

bool PPort::getID(PPortID& out)
{
    String device;
    getDeviceName(device);
    device.toMultiByte();
    String port = eightBit(getName());
    String text;
    // The result of getDeviceName can be ignored because buildID itself refuses an empty device
    // name.
    const bool built = buildID(text, device.text8(), port.text8(), isOutput());
    out.assign(text);
    return built;
}

bool PPort::getDeviceName(String& out)
{
    out.assign("");
    if (!owner) return false;
    out.assign(owner->getID());
    return !out.isEmpty();
}

void PPort::setName(const char16* newName)
{
    name.assign(newName ? newName : u"");
}

void PPort::setUserName(const char16* newName)
{
    const char16* text = newName ? newName : u"";
    // An unchanged name ends here, so the registry hears of real changes only. Null clears the
    // user name.
    if (userName == text) return;
    userName.assign(text);
    PPortRegistry::instance()->portChanged(this, PPortRegistry::kUserNameChanged);
}

void PPort::getDisplayName(String& out)
{
    if (!getUserName().isEmpty())
        out.assign(getUserName());
    else
        out.assign(getSystemName());
}

void PPort::setVisible(bool visible)
{
    if (isVisible() == visible) return;
    if (visible)
        flags &= ~kHidden;
    else
        flags |= kHidden;
    PPortRegistry::instance()->portChanged(this, PPortRegistry::kVisibilityChanged);
}

void PPort::setActive(bool active)
{
    if (active)
        flags &= ~kInactive;
    else
        flags |= kInactive;
    // The flag is already changed, so a peer that asks sees the new state. Unlike setVisible, this
    // also tells the peers when the value was the same before.
    for (int32 i = 0; i < getConnectionCount(); ++i)
        if (PPort* peer = getConnection(i)) peer->connectionStateChanged(this);
}

bool PPort::connect(PPort* other)
{
    if (!other) return false;
    // Fails for a peer already in the list and leaves that link as it was. If the other side
    // refuses, the new entry is taken back, so no half link remains.
    if (!addConnection(other)) return false;
    if (other->addConnection(this)) return true;
    removeConnection(other);
    return false;
}

bool PPort::disconnect(PPort* other)
{
    if (!other || !removeConnection(other)) return false;
    other->removeConnection(this);
    return true;
}

bool PPort::disconnectAll()
{
    // Entry 0 is asked for anew each round because the removal moves the next peer there. An
    // override of removeConnection must really drop the peer, or the loop would not end.
    while (PPort* peer = getConnection(0))
    {
        removeConnection(peer);
        peer->removeConnection(this);
    }
    return true;
}

int32 PPort::getConnectionCount()
{
    return connections.count();
}

PPort* PPort::getConnection(int32 index)
{
    return static_cast<PPort*>(connections.at(index));
}

bool PPort::addConnection(PPort* other)
{
    // The duplicate test has to come before the clearing below: adding the present peer of a
    // single port again would otherwise drop it.
    if (!other || connections.containsIdentical(other)) return false;
    // Checking the first peer is enough while flags stay unchanged: an exclusive peer enters after
    // the others were dropped, and the next peer added drops it in turn.
    if (!(flags & kMulti) || (other->flags & kExclusive) || isFirstConnectionExclusive()) disconnectAll();
    // The flag is the new peer's, not this port's. It affects delivery, since send walks the list
    // from the front.
    if (other->flags & kAtFront)
        connections.prepend(other);
    else
        connections.append(other);
    deferChanged(1);
    return true;
}

bool PPort::removeConnection(PPort* other)
{
    if (!other || !connections.unlink(other)) return false;
    deferChanged(1);
    return true;
}

// The loops below ask for each connection anew: a port whose connections are
// a snapshot (the MIDI ports) may answer fewer when another thread rewires.
void PPort::propagate(void* argument)
{
    for (int32 i = 0; i < getConnectionCount(); ++i)
        if (PPort* peer = getConnection(i)) peer->passThrough(argument);
}

void PPort::passThrough(void* argument)
{
    // The walk stops at a terminal port and at one whose owner is missing or no PDevice; the class
    // test is also what makes the cast below valid.
    if ((flags & kTerminal) || !owner || !owner->isA("PDevice")) return;
    auto* device = static_cast<PDevice*>(owner);
    // The notice leaves by the side opposite to the one it came in by. Started on an output it
    // runs downstream, from peer input to that device's outputs; started on an input it runs
    // upstream.
    if (isOutput())
    {
        for (int32 i = 0; i < device->countInputPorts(); ++i)
            device->getInputPort(i)->propagate(argument);
    }
    else
        for (int32 i = 0; i < device->countOutputPorts(); ++i)
            device->getOutputPort(i)->propagate(argument);
}

void PPort::sendMessage(FMessage* message)
{
    if (!message) return;
    for (int32 i = 0; i < getConnectionCount(); ++i)
        if (PPort* peer = getConnection(i)) peer->notify(*message);
}

void PPort::send(void* data)
{
    for (int32 i = 0; i < getConnectionCount(); ++i)
        if (PPort* peer = getConnection(i); peer && peer->receive(data) == kConsumed) return;
}

bool PPort::storeState(FAttributes& attributes)
{
    // A user name equal to the name is left out; restoreState then leaves it empty and the display
    // name falls back to the system name.
    if (!userName.isEmpty() && userName.compareAt(0, name) != 0)
        attributes.setStringObject("UserName", userName);
    if (flags & kHidden) attributes.setInt("Hidden", 1);
    return true;
}

bool PPort::restoreState(FAttributes& attributes)
{
    String text;
    // Fields are set directly, so the registry gets no report, unlike with setUserName and
    // setVisible. A missing "UserName" clears the old one.
    if (attributes.getString("UserName", text))
        userName.assign(text);
    else
        userName.assign("");
    if (attributes.getInt64Value("Hidden") > 0)
        flags |= kHidden;
    else
        flags &= ~kHidden;
    return true;
}

bool PPort::getIDText(Veltraxon::IStringResult* receiver)
{
    if (!receiver) return false;
    PPortID id;
    if (!getID(id)) return false;
    receiver->setText(id.text8());
    return true;
}

const char8* PPort::getDeviceNameText()
{
    return owner ? owner->getID().text8() : nullptr;
}

const char16* PPort::getSystemNameText()
{
    return getSystemName().text16();
}

const char16* PPort::getDisplayNameText()
{
    return getUserName().isEmpty() ? getSystemName().text16() : getUserName().text16();
}

bool PPort::setUserNameAndConfirm(const char16* newName)
{
    setUserName(newName);
    return true;
}

// ---------------------------------------------------------------------------
// Binary form

bool PPort::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    name.writeBinary(archive);
    stream->writeInt32(0);
    const int32 count = getConnectionCount();
    stream->writeInt32(count);
    // The pairs name no peer. A port with two connections writes its name, 0, 2 and four empty
    // texts, and readBinary must step over exactly that.
    const FString empty;
    for (int32 i = 0; i < count; ++i)
    {
        empty.writeBinary(archive);
        empty.writeBinary(archive);
    }
    return archive.getError() == 0;
}

bool PPort::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    FString text;
    // A failed read keeps the present name. Connections are not restored from this data.
    if (text.readBinary(archive)) name = text;
    int32 reserved = 0, count = 0;
    if (stream->readInt32(reserved) && stream->readInt32(count))
    {
        // The pairs are skipped; a damaged count ends at the first failed read.
        FString skipped;
        for (int32 i = 0; i < count; ++i)
            if (!skipped.readBinary(archive) || !skipped.readBinary(archive)) break;
    }
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Helpers

void PPort::assignRuntimeID()
{
    if (runtimeID == -1) runtimeID = Platform::atomicAdd(runtimeCounter, 1);
}

void PPort::takeOverConnections(PPort* from)
{
    if (!from || from == this) return;
    // Peers are gathered first because disconnectAll empties the list of `from`. Without kMulti on
    // this port each connect drops the peer before, so of A and B only B stays.
    std::vector<PPort*> peers;
    for (int32 i = 0; i < from->getConnectionCount(); ++i)
        peers.push_back(from->getConnection(i));
    from->disconnectAll();
    for (PPort* peer : peers)
        connect(peer);
}

PPort* PPort::firstRegisteredConnection(PPort* port)
{
    if (!port) return nullptr;
    for (int32 i = 0; i < port->getConnectionCount(); ++i)
        if (PPort* peer = port->getConnection(i); peer && (peer->flags & kRegistered)) return peer;
    return nullptr;
}

bool PPort::isConnectedTo(const PPort* other) const
{
    return other && connections.containsIdentical(other);
}

bool PPort::hasActiveConnection()
{
    // The flag tested is the peer's; this port's own inactive state plays no part.
    for (int32 i = 0; i < getConnectionCount(); ++i)
        if (PPort* peer = getConnection(i); peer && !(peer->flags & kInactive)) return true;
    return false;
}

bool PPort::isFirstConnectionExclusive()
{
    PPort* first = getConnection(0);
    return first && (first->flags & kExclusive);
}

bool PPort::buildID(String& out, const char8* device, const char8* port, bool output)
{
    if (!device || !*device || !port || !*port)
    {
        out.assign("");
        return false;
    }
    // Output "Out 1" of device "Synth" becomes "I|Synth|Out 1".
    out.assign(output ? "I|" : "O|");
    out.append(device);
    out.append('|');
    out.append(port);
    return true;
}

bool PPort::buildIDFromConnection(String& out, const PConnectionInfo& connection, bool output)
{
    if (connection.type != PConnectionInfo::kPort) return false;
    String device(connection.deviceName), port(connection.portName);
    device.toMultiByte();
    port.toMultiByte();
    return buildID(out, device.text8(), port.text8(), output);
}

bool PPort::isValidID(const char8* text)
{
    // An empty text fails at its first character, so nothing behind its end is read. "I|" passes
    // here, yet deviceOfID refuses it for want of a second bar.
    return text && (text[0] == 'I' || text[0] == 'O') && text[1] == '|';
}

bool PPort::isOutputID(const char8* text)
{
    // False covers invalid texts too, so it does not prove an input.
    return isValidID(text) && text[0] == 'I';
}

bool PPort::deviceOfID(const char8* text, String& out)
{
    int32 first = 0, last = 0;
    if (!separators(text, first, last)) return false;
    // For "I|A|B|C" this takes 5 - 1 - 1 = 3 characters from offset 2, "A|B", while portOfID gives
    // "C". On failure out is untouched.
    out.assign(text + first + 1, last - first - 1);
    return true;
}

bool PPort::portOfID(const char8* text, String& out)
{
    int32 first = 0, last = 0;
    if (!separators(text, first, last)) return false;
    out.assign(text + last + 1);
    return true;
}
