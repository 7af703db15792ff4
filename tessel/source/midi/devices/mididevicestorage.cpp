// The stored forms of the device definitions: the binary object archive of
// the file "Midi Devices" (the whole manager) and attribute lists. Every
// count read from a file is bounded by the bytes left, every reader closes
// itself to back-references while it reads, and attribute readers never take
// the reading object itself, so no stored file can make an object hold itself.
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/cmuid.h"
#include "base/streams/fstream.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midipresets.h"
#include "midi/pmidiport.h"
#include "model/devices/presets/ppresetbank.h"
#include "model/devices/studio/pstudio.h"

#include <cstring>
#include <vector>

namespace Midi::Device
{

// Each line ties a second class name to an existing class record. As statics they are set up
// without any call from the readers and writers below.
static FClass midiDeviceAlias(Device::classRecord, "PMidiParameterDevice");
static FClass midiNodeBaseAlias(NodeBase::classRecord, "PMidiDeviceNodeBase");
static FClass midiNodeAlias(Node::classRecord, "PMidiDeviceNode");
static FClass midiNodeAliasAlias(NodeAlias::classRecord, "PMidiDeviceNodeAlias");
static FClass midiParameterBaseAlias(ParameterBase::classRecord, "PMidiParameterBase");
static FClass midiParameterAlias(Parameter::classRecord, "PSubMidiParameter");
static FClass midiParameterAliasAlias(ParameterAlias::classRecord, "PAliasMidiParameter");

namespace
{

// The highest version number the readers accept. It is well above the versions written below, so a
// larger number is taken as a sign that the data is not what the reader expects.
constexpr int32 kDefinitionMaxVersion = 100;
// Written by Node::writeBinary(). The reader compares the stored number to decide which parts
// exist and where they stand, so a change to the layout needs a new number and a branch for it
// there.
constexpr int32 kDefinitionNodeVersion = 6;
// From version 1 the body holds the parameters, from version 2 the variable states as well.
constexpr int32 kDefinitionBodyVersion = 2;
// From version 1 a parameter also stores its default value, shift and formula texts.
constexpr int32 kDefinitionParameterVersion = 1;

// Only an FNewArchive can tell how much is left. For any other archive the maximum is returned, so
// the size tests always pass and just the sign of a count is checked.
int64 definitionBytesLeft(FArchive& archive)
{
    if (auto* tagged = dynamic_cast<FNewArchive*>(&archive))
        return tagged->bytesLeft();
    return INT64_MAX;
}

// A stored count: not negative, and each element takes at least `each`
// bytes of what is left.
bool definitionReadCount(FArchive& archive, int32& count, int64 each = 4)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->readInt32(count) || count < 0)
        return false;
    // Divides the room instead of multiplying the count, so nothing can overflow. With 100 bytes
    // left and 4 for each element, 25 is accepted and 26 refused. Callers may then loop up to the
    // count without a limit of their own.
    return count <= definitionBytesLeft(archive) / each;
}

bool definitionReadInt(FArchive& archive, int32& value)
{
    // An archive without a stream counts as a failed read, so callers need not test for one.
    FStream* stream = archive.getStream();
    return stream && stream->readInt32(value);
}

bool definitionWriteInt(FArchive& archive, int32 value)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(value);
}

bool definitionReadString(FArchive& archive, FString& text)
{
    if (!text.readBinary(archive))
        return false;
    // Callers pass the text on as 16-bit characters, so it is converted here whichever form was
    // stored.
    text.toWideString();
    return true;
}

// The identifier of a node from its display name.
void definitionNameAfterTitle(PDeviceNode& node)
{
    // Works on a copy: the conversion to 8-bit text must not touch the title itself. The title has
    // to be set before this is called.
    Veltraxon::String name(node.getTitleString());
    name.toMultiByte();
    node.setID(name.text8());
}

bool definitionNameBegins(const FString& id, const char8* prefix)
{
    // Compares only as many characters as the prefix has, so "Midi Device 2" begins with "Midi
    // Device". An identifier without 8-bit text never matches.
    const char8* text = id.text8();
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The object under `key`, never the reading object itself, with a reference
// of the caller's; null otherwise.
CmObject* definitionTakeObject(FAttributes& list, const char8* key, const char8* className, const CmObject* owner)
{
    // The reference is added only for an object that is handed out, so a refused one needs no
    // release here. The caller has to release what it gets.
    CmObject* object = list.getXmlObject(key, className);
    if (!object || object == owner)
        return nullptr;
    object->addRef();
    return object;
}

// The next list object, or null at the end. `refused` is set when an item
// was there but is the owner itself.
CmObject* definitionNextObject(FAttributes& list, const char8* key, const char8* className, const CmObject* owner,
                               bool& refused)
{
    // A returned object comes with a reference that the caller must release or pass on. Null ends
    // the callers' loops both at the end of the list and after a refusal, and only `refused` tells
    // the two apart; items after a refused one stay unread.
    CmObject* object = list.nextListObject(key, className);
    if (object && object == owner)
    {
        object->release();
        refused = true;
        return nullptr;
    }
    return object;
}

bool definitionIsBank(CmObject* object)
{
    return object && object->isA("PPresetBank");
}

} // namespace

// --- Manager ---

bool Manager::writeBinary(FArchive& archive)
{
    // The order is a zero, the number of creators, the creators, the number of devices and the
    // devices. readBinary() depends on exactly this order.
    FStream* stream = archive.getStream();
    if (!PStudio::instance() || !stream)
        return false;
    // Always the writing machine's own order.
    stream->setByteOrder(0);
    bool result = definitionWriteInt(archive, 0) && definitionWriteInt(archive, countCreators());
    // The write stands to the left of && so that it still happens after an earlier failure; the
    // result only remembers that something went wrong. The writers below follow the same pattern.
    for (int32 i = 0; i < countCreators(); ++i)
        result = archive.writeObject(getCreatorAt(i), true) && result;
    result = definitionWriteInt(archive, countDevices()) && result;
    for (int32 i = 0; i < countDevices(); ++i)
        result = archive.writeObject(getDevice(i), true) && result;
    return result && archive.getError() == 0;
}

// Reads what writeBinary() wrote, in either byte order. The number of creators is the first value
// that can reveal the order, so nothing is read as an object before it has been judged.
bool Manager::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!PStudio::instance() || !stream)
        return false;
    FArchive::ClosedTo closed(archive, this);
    int32 leading = 0;
    // Read without a sign so that a count in the wrong order is simply a large number: 3 then
    // reads as 0x03000000, which is 50331648.
    uint32 count = 0;
    if (!definitionReadInt(archive, leading) || !stream->readInt32u(count))
        return false;
    // The writer writes its own byte order. A count that cannot fit in what
    // is left in one order but can in the other decides; when both fit the
    // first device's magic decides below.
    const uint32 swapped = ((count & 0xFF) << 24) | ((count & 0xFF00) << 8) | ((count >> 8) & 0xFF00) | (count >> 24);
    // The room is measured in elements of at least four bytes. With 4000 bytes left it is 1000, so
    // 50331648 does not fit but its swapped form 3 does, and the order is changed. The second
    // limit keeps the count within a signed 32-bit number.
    const int64 room = definitionBytesLeft(archive) / 4;
    const bool nativeFits = count <= static_cast<uint64>(room) && count <= INT32_MAX;
    const bool swappedFits = swapped <= static_cast<uint64>(room) && swapped <= INT32_MAX;
    if (!nativeFits && swappedFits)
    {
        // Both the count already read and the stream are corrected; the stream's new order then
        // applies to everything that follows.
        count = swapped;
        stream->setByteOrder(stream->getByteOrder() ? 0 : 1);
    }
    else if (!nativeFits)
        return false;

    bool failed = false;
    // A creator that cannot be read does not stop the loop. The rest are still read, and the
    // failure is reported after it.
    for (uint32 i = 0; i < count; ++i)
    {
        // The manager does not enter the creators in a list of its own; each one that was read is
        // handed to the archive with keepObject().
        CmObject* creator = archive.readObject("Midi::Message::Creator", true);
        if (creator)
            archive.keepObject(creator);
        else
            failed = true;
    }
    if (failed)
        return false;

    int32 devices = 0;
    // Remembered so that the same four bytes can be read again in the other byte order.
    const int64 beforeDevices = stream->tell();
    if (!definitionReadCount(archive, devices))
    {
        // Both orders fitted the creators (none, or a count that reads the
        // same both ways): the devices' count may still tell.
        if (count != swapped)
            return false;
        stream->seek(beforeDevices, 0);
        stream->setByteOrder(stream->getByteOrder() ? 0 : 1);
        if (!definitionReadCount(archive, devices))
            return false;
    }
    for (int32 i = 0; i < devices; ++i)
    {
        CmObject* object = archive.readObject("Midi::Device::Device", true);
        // Checked before the cast. A null, an object of another class or the manager itself ends
        // the read.
        if (!object || !object->isA("Midi::Device::Device") || object == this)
        {
            if (object)
                object->release();
            return false;
        }
        // On success the manager has taken over the reference from readObject(), so it is released
        // only when the device is refused. Devices added before a failure stay in the manager.
        if (!addDevice(static_cast<Device*>(object)))
        {
            object->release();
            return false;
        }
    }
    return true;
}

bool Manager::storeAttributes(FAttributes& list)
{
    // Only the devices are listed. The creators travel with the parameters, which store them under
    // "Filters".
    bool result = true;
    for (int32 i = 0; i < countDevices(); ++i)
        result = list.addListObject("Devices", getDevice(i), false) && result;
    return result;
}

bool Manager::restoreAttributes(FAttributes& list)
{
    // A device that addDevice() refuses is released and passed over without making the restore
    // fail. Only an entry that is the manager itself does that.
    bool refused = false;
    while (CmObject* object = definitionNextObject(list, "Devices", "Midi::Device::Device", this, refused))
        if (!addDevice(static_cast<Device*>(object)))
            object->release();
    return !refused;
}

// --- Device ---

bool Device::writeBinary(FArchive& archive)
{
    // The root node is what the reader asks for right after the magic and version, so a device
    // without one cannot be written.
    Node* root = getRootNode();
    if (!root)
        return false;
    bool result = definitionWriteInt(archive, kMagic) && definitionWriteInt(archive, 0);
    // The root is written ahead of the base class part, because the reader takes the title from it
    // and adds it as a child before the base class reads its own data.
    result = archive.writeObject(root, true) && result;
    result = PDeviceNode::writeBinary(archive) && result;
    result = definitionWriteInt(archive, countPresetBanks()) && result;
    for (PPresetBank* bank : banks)
        result = archive.writeObject(bank, true) && result;
    return result && archive.getError() == 0;
}

bool Device::readBinary(FArchive& archive)
{
    FArchive::ClosedTo closed(archive, this);
    int32 magic = 0;
    int32 version = 0;
    if (!definitionReadInt(archive, magic) || !definitionReadInt(archive, version))
        return false;
    // Both numbers are checked before anything in the device is changed.
    if (magic != kMagic || version < 0 || version > kDefinitionMaxVersion)
        return false;
    CmObject* object = archive.readObject("Midi::Device::Node", true);
    if (!object || !object->isA("Midi::Device::Node"))
    {
        if (object)
            object->release();
        return false;
    }
    auto* root = static_cast<Node*>(object);
    // The device takes its title from the root node. Its identifier is derived from the title a
    // few lines below, so the title must be set first.
    setTitle(root->getTitleString().text16());
    if (FNode* first = getChild(0); first && first->isA("PDeviceNode"))
        static_cast<PDeviceNode*>(first)->setTitle(root->getTitleString().text16());
    setDeviceClass("Midi Device");
    definitionNameAfterTitle(*this);
    // The root is told its device before it joins the tree.
    root->setDevice(this);
    // A successful addChild() takes over the reference from readObject(); only a refused root is
    // released here.
    if (!addChild(root))
    {
        root->release();
        return false;
    }
    if (!PDeviceNode::readBinary(archive))
        return false;
    int32 count = 0;
    if (!definitionReadCount(archive, count))
        return false;
    for (int32 i = 0; i < count; ++i)
    {
        // An object that is not a preset bank is released and skipped, and the read goes on. An
        // accepted bank keeps its reference, which addPresetBank() takes over.
        CmObject* bank = archive.readObject("PPresetBank", true);
        if (definitionIsBank(bank) && bank != this)
            addPresetBank(static_cast<PPresetBank*>(bank));
        else if (bank)
            bank->release();
    }
    return true;
}

bool Device::storeAttributes(FAttributes& list)
{
    bool result = PDeviceNode::storeAttributes(list);
    for (PPresetBank* bank : banks)
        result = list.addListObject("Banks", bank, false) && result;
    return result;
}

bool Device::restoreAttributes(FAttributes& list)
{
    bool refused = false;
    // No release follows, because addPresetBank() stores the pointer together with the reference
    // that came with it.
    while (CmObject* bank = definitionNextObject(list, "Banks", "PPresetBank", this, refused))
        addPresetBank(static_cast<PPresetBank*>(bank));
    if (!PDeviceNode::restoreAttributes(list))
        return false;
    // The constructor names every device "Midi Device". An identifier that still begins so is
    // replaced by one made from the title; any other restored identifier is kept.
    if (definitionNameBegins(getID(), "Midi Device"))
        definitionNameAfterTitle(*this);
    // Asked for only after the base class has restored its part, since the root node is looked up
    // among the children.
    if (Node* root = getRootNode())
        root->setDevice(this);
    return !refused;
}

// --- The node-base body ---

bool NodeBase::writeNodeBody(FArchive& archive)
{
    // The body that Node and NodeAlias share: version, default channel in one byte, parameters,
    // variable states, children, and the base class part last. readNodeBody() takes the parts in
    // this order.
    FStream* stream = archive.getStream();
    if (!stream)
        return false;
    bool result = definitionWriteInt(archive, kDefinitionBodyVersion);
    result = stream->writeInt8(static_cast<int8>(getDefaultChannel())) && result;
    result = definitionWriteInt(archive, countParameters()) && result;
    for (ParameterBase* parameter : parameters)
        archive.writeObject(parameter, true);
    result = definitionWriteInt(archive, static_cast<int32>(variableStates.size())) && result;
    for (int32 state : variableStates)
        result = definitionWriteInt(archive, state) && result;
    result = definitionWriteInt(archive, countChildren()) && result;
    for (int32 i = 0; i < countChildren(); ++i)
    {
        FNode* child = getChild(i);
        result = child && archive.writeObject(child, true) && result;
    }
    return PDeviceNode::writeBinary(archive) && result;
}

// Reads the body shared by Node and NodeAlias. The caller must have set the node's channel flag
// already, because it is passed on to the children here.
bool NodeBase::readNodeBody(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 version = 0;
    int8 channel = -1;
    if (!stream || !definitionReadInt(archive, version) || version < 0 || version > kDefinitionMaxVersion ||
        !stream->readInt8(channel))
        return false;
    setDefaultChannel(channel);
    int32 count = 0;
    // A body of version 0 goes straight from the channel to the children. Version 1 adds the
    // parameters, version 2 the variable states.
    if (version > 0)
    {
        if (!definitionReadCount(archive, count))
            return false;
        for (int32 i = 0; i < count; ++i)
        {
            CmObject* object = archive.readObject("Midi::Device::ParameterBase", true);
            if (object && object->isA("Midi::Device::ParameterBase"))
            {
                auto* parameter = static_cast<ParameterBase*>(object);
                // The parameter learns its node before it is added. The read reference is given
                // back below in every case, so addParameter() has to hold one of its own.
                parameter->setNode(this);
                addParameter(parameter, false);
            }
            if (object)
                object->release();
        }
    }
    if (version > 1)
    {
        if (!definitionReadCount(archive, count))
            return false;
        // Cleared first, so that reading replaces the states and does not append to them.
        variableStates.clear();
        for (int32 i = 0; i < count; ++i)
        {
            int32 state = 0;
            if (!definitionReadInt(archive, state))
                return false;
            variableStates.push_back(state);
        }
    }
    if (!definitionReadCount(archive, count))
        return false;
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* object = archive.readObject("Midi::Device::NodeBase", true);
        // A wrong child ends the read, whereas a wrong parameter above is only passed over.
        if (!object || !object->isA("Midi::Device::NodeBase") || object == this)
        {
            if (object)
                object->release();
            return false;
        }
        auto* child = static_cast<NodeBase*>(object);
        // The children of a channel node are channel nodes too. The child has already been read in
        // full at this point, so the flag set here outlasts whatever its own data said.
        if (isChannelNode())
            child->setChannelNode(true);
        // As in Device::readBinary(), the tree takes over the reference when the child is
        // accepted.
        if (!addChild(child))
        {
            child->release();
            return false;
        }
    }
    return PDeviceNode::readBinary(archive);
}

bool NodeBase::storeNodeBody(FAttributes& list)
{
    // The counts stored next to the two lists let restoreNodeBody() notice a missing entry. The
    // children are not listed here.
    bool result = PDeviceNode::storeAttributes(list);
    result = list.setInt("DefChannel", getDefaultChannel()) && result;
    result = list.setInt("NumberParameters", countParameters()) && result;
    for (ParameterBase* parameter : parameters)
        result = list.addListObject("Parameters", parameter, false) && result;
    result = list.setInt("NumberVariableStates", static_cast<int64>(variableStates.size())) && result;
    for (int32 state : variableStates)
        result = list.addInt("VariableStates", state) && result;
    return result;
}

bool NodeBase::restoreNodeBody(FAttributes& list)
{
    bool result = true;
    int64 channel = -1;
    // Without the entry the channel stays as it is. The mask keeps the low byte, so a stored -1
    // becomes 255 and turns back into -1 in the cast.
    if (list.getInt64("DefChannel", channel))
        setDefaultChannel(static_cast<int8>(channel & 0xFF));
    int64 expected = -1;
    // The number is compared only when it was stored. With 3 stored and 2 taken the restore fails,
    // while a list without a number may have any length.
    const bool counted = list.getInt64("NumberParameters", expected);
    int64 taken = 0;
    bool refused = false;
    // No class is asked for, so an object of another class is delivered too. It makes the restore
    // fail but does not end the loop.
    while (CmObject* object = definitionNextObject(list, "Parameters", nullptr, this, refused))
    {
        if (object->isA("Midi::Device::ParameterBase"))
        {
            auto* parameter = static_cast<ParameterBase*>(object);
            parameter->setNode(this);
            addParameter(parameter, false);
            ++taken;
        }
        else
            result = false;
        object->release();
    }
    if (refused || (counted && taken != expected))
        result = false;
    // Earlier states are dropped even when the list stores none. A missing entry ends the loop
    // with a failure and leaves the states read so far in place.
    variableStates.clear();
    int64 states = 0;
    if (list.getInt64("NumberVariableStates", states))
        for (int64 i = 0; i < states; ++i)
        {
            int32 state = 0;
            if (!list.nextInt32("VariableStates", state))
            {
                result = false;
                break;
            }
            variableStates.push_back(state);
        }
    // The base class stands to the left of && so that it is restored even after a failure above.
    return PDeviceNode::restoreAttributes(list) && result;
}

// --- Node ---

bool Node::writeBinary(FArchive& archive)
{
    // Writes the current layout, in which parameters, children and base class data all belong to
    // the node body at the end. readBinary() also knows the arrangements of lower versions.
    FStream* stream = archive.getStream();
    if (!stream)
        return false;
    bool result = definitionWriteInt(archive, kMagic) && definitionWriteInt(archive, kDefinitionNodeVersion);
    result = stream->writeBool(channelNode) && result;
    // Stands where the reader expects the number of creators. This layout stores none at that
    // place, but the zero is still needed to keep the following fields aligned.
    result = definitionWriteInt(archive, 0) && result;
    result = definitionWriteInt(archive, connection.type) && result;
    result = connection.deviceName.writeBinary(archive) && result;
    result = connection.portName.writeBinary(archive) && result;
    result = definitionWriteInt(archive, connection.channelID) && result;
    result = definitionWriteInt(archive, static_cast<int32>(banks.size())) && result;
    for (PPresetBank* bank : banks)
        result = archive.writeObject(bank, true) && result;
    // A one announces that the identifier's text follows; a zero goes directly to the port root
    // flag.
    result = stream->writeInt8(uniqueID ? 1 : 0) && result;
    if (uniqueID)
    {
        // Room for 32 digits and the terminating zero. The readers accept exactly 32 characters.
        char digits[33] = {};
        uniqueID->toString(digits);
        result = FString(digits).writeBinary(archive) && result;
    }
    result = stream->writeInt8(portRoot ? 1 : 0) && result;
    result = definitionWriteInt(archive, static_cast<int32>(variables.size())) && result;
    // Only the names are stored. The reader makes the variables anew with the value 0.
    for (PIntVariable* variable : variables)
        result = FString(variable->getName()).writeBinary(archive) && result;
    return writeNodeBody(archive) && result && archive.getError() == 0;
}

// Reads every version from 0 up. Which fields are present, and whether parameters, children and
// base class data stand here or in the node body, is decided by the stored version at each step.
bool Node::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream)
        return false;
    FArchive::ClosedTo closed(archive, this);
    int32 magic = 0;
    int32 version = 0;
    if (!definitionReadInt(archive, magic) || !definitionReadInt(archive, version) || magic != kMagic ||
        version < 0 || version > kDefinitionMaxVersion)
        return false;
    // Below version 4 the default channel stands here; from then on readNodeBody() reads it.
    if (version < 4)
    {
        int8 channel = -1;
        if (!stream->readInt8(channel))
            return false;
        setDefaultChannel(channel);
    }
    bool isChannel = false;
    if (!stream->readBool(isChannel))
        return false;
    // Set this early because readNodeBody() asks for the channel flag when it takes in the
    // children. The writers use the field itself.
    setChannelNode(isChannel);
    channelNode = isChannel;

    // Gathers failures among creators, parameters and banks while the reading continues. It is
    // looked at once, after the banks.
    bool failed = false;
    int32 count = 0;
    if (!definitionReadCount(archive, count))
        return false;
    for (int32 i = 0; i < count; ++i)
    {
        // The node keeps none of these creators. They are read because they stand in the stream
        // ahead of the fields that follow, and each is released at once.
        CmObject* creator = archive.readObject("Midi::Message::Creator", true);
        if (creator)
            creator->release();
        else
            failed = true;
    }
    // Versions 3 and 4 store parameters at this place. In version 4 the node body that follows can
    // bring further ones.
    if (version >= 3 && version < 5)
    {
        if (!definitionReadCount(archive, count))
            return false;
        for (int32 i = 0; i < count; ++i)
        {
            CmObject* object = archive.readObject("Midi::Device::Parameter", true);
            if (object && object->isA("Midi::Device::Parameter"))
            {
                auto* parameter = static_cast<ParameterBase*>(object);
                parameter->setNode(this);
                if (!addParameter(parameter, false))
                    failed = true;
            }
            else
                failed = true;
            if (object)
                object->release();
        }
    }
    int32 type = 0;
    // All four parts are read into locals first, so a read that breaks off leaves the node's
    // connection unchanged.
    FString deviceName;
    FString portName;
    int32 channelID = 0;
    if (!definitionReadInt(archive, type) || !deviceName.readBinary(archive) || !portName.readBinary(archive) ||
        !definitionReadInt(archive, channelID))
        return false;
    connection.type = static_cast<uint16>(type);
    connection.deviceName = deviceName;
    connection.portName = portName;
    connection.channelID = channelID;
    if (!definitionReadCount(archive, count))
        return false;
    for (int32 i = 0; i < count; ++i)
    {
        // The list takes over the reference from readObject(), so only an object that is no bank
        // is released.
        CmObject* bank = archive.readObject("PPresetBank", true);
        if (definitionIsBank(bank))
            banks.push_back(static_cast<PPresetBank*>(bank));
        else
        {
            if (bank)
                bank->release();
            failed = true;
        }
    }
    if (failed)
        return false;
    if (version > 0)
    {
        int8 hasID = 0;
        if (!stream->readInt8(hasID))
            return false;
        // Any value but one means that no text follows.
        if (hasID == 1)
        {
            FString digits;
            if (!digits.readBinary(archive))
                return false;
            digits.toMultiByte();
            const char8* text = digits.text8();
            // The length is checked before the text is parsed.
            if (!text || std::strlen(text) != 32)
                return false;
            auto* uid = new CmUID;
            const bool parsed = uid->fromString(text);
            // A node that already has an identifier keeps it, but the stored text must still parse
            // or the read fails.
            if (parsed && !uniqueID)
                setUniqueID(uid);
            uid->release();
            if (!parsed)
                return false;
        }
    }
    // Versions 0 and 1 store no flag, so each of their nodes first makes itself a port root. Its
    // parent clears that again when it takes the node in below, which leaves only the topmost one
    // set.
    if (version > 1)
    {
        int8 root = 0;
        if (!stream->readInt8(root))
            return false;
        portRoot = root != 0;
    }
    else
        portRoot = true;
    bool result = true;
    // Children and base class data stand here below version 4. From version 4 on they are part of
    // the node body.
    if (version < 4)
    {
        if (!definitionReadCount(archive, count))
            return false;
        for (int32 i = 0; i < count; ++i)
        {
            CmObject* object = archive.readObject("Midi::Device::NodeBase", true);
            if (!object || !object->isA("Midi::Device::NodeBase") || object == this)
            {
                if (object)
                    object->release();
                return false;
            }
            // Completes the rule above for versions without the flag: a node that has a parent is
            // not a port root.
            if (version < 2 && object->isA("Midi::Device::Node"))
                static_cast<Node*>(object)->portRoot = false;
            if (!addChild(static_cast<FNode*>(object)))
            {
                object->release();
                return false;
            }
        }
        result = PDeviceNode::readBinary(archive);
    }
    if (version > 5)
    {
        if (!definitionReadCount(archive, count))
            return false;
        // The old variables are released before the list is refilled. The stored names come before
        // the node body, so this step cannot move below it.
        for (PIntVariable* variable : variables)
            variable->release();
        variables.clear();
        for (int32 i = 0; i < count; ++i)
        {
            FString name;
            if (!definitionReadString(archive, name))
                return false;
            variables.push_back(new PIntVariable(name, 0));
        }
    }
    // The node body comes last, and its outcome becomes the result.
    if (version > 3)
        result = readNodeBody(archive);
    // Done after all parts have been read, because the identifier is made from the title. It runs
    // even when the body failed.
    definitionNameAfterTitle(*this);
    return result;
}

bool Node::storeAttributes(FAttributes& list)
{
    bool result = storeNodeBody(list);
    // Stored only when set; restoreAttributes() takes a missing entry as false.
    if (channelNode)
        result = list.setInt("IsChannelNode", 1) && result;
    // All four entries are stored or none. The reader relies on this: once it finds the type, it
    // expects the other three.
    if (connection.type != PConnectionInfo::kNotConnected && !connection.deviceName.isEmpty())
    {
        result = list.setInt("Connection Type", connection.type) && result;
        result = list.setStringObject("Device Name", connection.deviceName) && result;
        result = list.setInt("Channel ID", connection.channelID) && result;
        result = list.setStringObject("Port Name", connection.portName) && result;
    }
    for (PPresetBank* bank : banks)
        result = list.addListObject("Banks", bank, false) && result;
    // An absent entry means that the node has no identifier.
    if (uniqueID)
    {
        char digits[33] = {};
        uniqueID->toString(digits);
        result = list.setString("UniqueID", digits) && result;
    }
    result = list.setInt("IsPortRoot", portRoot ? 1 : 0) && result;
    result = list.setInt("NumberVariables", static_cast<int64>(variables.size())) && result;
    for (PIntVariable* variable : variables)
    {
        Veltraxon::String name(variable->getName());
        name.toWideString();
        result = list.addString("Variables", name.text16()) && result;
    }
    return result;
}

// Restores the node from named entries. Most gaps and bad entries lower the result but do not stop
// the work, so as much as possible is taken in before false is returned.
bool Node::restoreAttributes(FAttributes& list)
{
    bool result = true;
    int64 flag = 0;
    channelNode = list.getInt64("IsChannelNode", flag) && flag > 0;
    int64 type = 0;
    if (list.getInt64("Connection Type", type))
    {
        Veltraxon::String deviceName;
        Veltraxon::String portName;
        int64 channelID = 0;
        // The names and the channel are applied only together. If one is missing the type is still
        // set, and the restore reports failure.
        const bool complete = list.getString("Device Name", deviceName) && list.getInt64("Channel ID", channelID) &&
                              list.getString("Port Name", portName);
        connection.type = static_cast<uint16>(type);
        if (complete)
        {
            deviceName.toMultiByte();
            portName.toMultiByte();
            connection.deviceName.assign(deviceName.text8());
            connection.portName.assign(portName.text8());
            connection.channelID = static_cast<int32>(channelID);
        }
        else
            result = false;
    }
    bool refused = false;
    // Entries under "Filters" are taken from the list and released; the node keeps none. An entry
    // that is the node itself still makes the restore fail.
    while (CmObject* filter = definitionNextObject(list, "Filters", nullptr, this, refused))
        filter->release();
    // The reference that comes with each bank passes to the list, so there is no release.
    while (CmObject* bank = definitionNextObject(list, "Banks", "PPresetBank", this, refused))
        banks.push_back(static_cast<PPresetBank*>(bank));
    // The identifier may be stored as 8-bit or as 16-bit text. Both branches apply the same rule:
    // exactly 32 characters that parse, and an identifier the node already has is kept.
    if (const char8* digits = list.getString8Ptr("UniqueID"))
    {
        auto* uid = new CmUID;
        if (std::strlen(digits) == 32 && uid->fromString(digits))
        {
            if (!uniqueID)
                setUniqueID(uid);
        }
        else
            result = false;
        // Released in every case. A node that took the identifier holds its own reference.
        uid->release();
    }
    else if (const char16* wide = list.getString16Ptr("UniqueID"))
    {
        Veltraxon::String text(wide);
        text.toMultiByte();
        auto* uid = new CmUID;
        if (text.length() == 32 && uid->fromString(text.text8()))
        {
            if (!uniqueID)
                setUniqueID(uid);
        }
        else
            result = false;
        uid->release();
    }
    int64 root = 0;
    const bool rootGiven = list.getInt64("IsPortRoot", root);
    // Without an entry the node counts as a port root, and the loop over the children below clears
    // the flag on its direct Node children, just as the binary reader does for versions 0 and 1.
    portRoot = rootGiven ? root != 0 : true;
    // Has to run before the loop over the children, as the base class part restored inside it can
    // add to them.
    result = restoreNodeBody(list) && result;
    if (definitionNameBegins(getID(), "Midi Device"))
        definitionNameAfterTitle(*this);
    for (int32 i = 0; i < countChildren(); ++i)
    {
        FNode* child = getChild(i);
        if (!child || !child->isA("Midi::Device::NodeBase"))
            continue;
        // Passes the channel flag on to the children, as readNodeBody() does in the binary form.
        if (channelNode)
            static_cast<NodeBase*>(child)->setChannelNode(true);
        if (!rootGiven && child->isA("Midi::Device::Node"))
            static_cast<Node*>(child)->portRoot = false;
    }
    // The old variables go first. New ones are made from the names with the value 0, and a missing
    // name ends the loop with a failure.
    for (PIntVariable* variable : variables)
        variable->release();
    variables.clear();
    int64 names = 0;
    if (list.getInt64("NumberVariables", names))
        for (int64 i = 0; i < names; ++i)
        {
            Veltraxon::String name;
            if (!list.nextString("Variables", name))
            {
                result = false;
                break;
            }
            variables.push_back(new PIntVariable(name, 0));
        }
    return result && !refused;
}

// --- NodeAlias ---

bool NodeAlias::writeBinary(FArchive& archive)
{
    // An alias is stored through its original, so one without an original cannot be written.
    if (!aliased)
        return false;
    // A zero as the version, then the original, then the node body shared with Node.
    bool result = definitionWriteInt(archive, 0) && archive.writeObject(aliased, true);
    return writeNodeBody(archive) && result && archive.getError() == 0;
}

bool NodeAlias::readBinary(FArchive& archive)
{
    FArchive::ClosedTo closed(archive, this);
    int32 version = 0;
    if (!definitionReadInt(archive, version) || version > kDefinitionMaxVersion)
        return false;
    // The original must be a Node. Anything else ends the read before the alias is changed.
    CmObject* object = archive.readObject("Midi::Device::Node", true);
    if (!object || !object->isA("Midi::Device::Node"))
    {
        if (object)
            object->release();
        return false;
    }
    // The alias holds no reference: the node lets its aliases go when it dies.
    setOriginal(static_cast<Node*>(object));
    object->release();
    // Read once the original is in place. The identifier follows afterwards, because it is made
    // from the title.
    const bool result = readNodeBody(archive);
    definitionNameAfterTitle(*this);
    return result;
}

bool NodeAlias::storeAttributes(FAttributes& list)
{
    if (!aliased)
        return false;
    // When the original cannot be stored the body is not attempted.
    return list.setObject("Original", aliased, 2) && storeNodeBody(list);
}

bool NodeAlias::restoreAttributes(FAttributes& list)
{
    // The helper adds a reference for this function, which is given back once setOriginal() has
    // the pointer.
    CmObject* object = definitionTakeObject(list, "Original", "Midi::Device::Node", this);
    const bool taken = object != nullptr;
    if (object)
    {
        setOriginal(static_cast<Node*>(object));
        object->release();
    }
    // The body is restored even without an original, but the result is then false.
    return restoreNodeBody(list) && taken;
}

// --- Parameter ---

bool Parameter::writeBinary(FArchive& archive)
{
    // The order is version, tag, range, name, creators, range flag, default value, shift and
    // formula texts. The last three belong to version 1.
    bool result = definitionWriteInt(archive, kDefinitionParameterVersion);
    result = definitionWriteInt(archive, getTag()) && result;
    result = definitionWriteInt(archive, minimum) && result;
    result = definitionWriteInt(archive, maximum) && result;
    result = FString(getName()).writeBinary(archive) && result;
    // The reader takes this as a count of creators, so a one is followed by one object and a zero
    // by none.
    result = definitionWriteInt(archive, creator ? 1 : 0) && result;
    if (creator)
        result = archive.writeObject(creator, true) && result;
    result = definitionWriteInt(archive, outsideRange ? 1 : 0) && result;
    result = definitionWriteInt(archive, defaultValue) && result;
    result = definitionWriteInt(archive, shiftVal) && result;
    result = definitionWriteInt(archive, static_cast<int32>(formulaTexts.size())) && result;
    for (const FString& text : formulaTexts)
        result = text.writeBinary(archive) && result;
    return result && archive.getError() == 0;
}

bool Parameter::readBinary(FArchive& archive)
{
    FArchive::ClosedTo closed(archive, this);
    int32 version = 0;
    int32 tag = 0;
    int32 low = 0;
    int32 high = 0;
    FString name;
    // These fields go into locals, and the parameter is changed only after all of them could be
    // read.
    if (!definitionReadInt(archive, version) || version > kDefinitionMaxVersion || !definitionReadInt(archive, tag) ||
        !definitionReadInt(archive, low) || !definitionReadInt(archive, high) || !definitionReadString(archive, name))
        return false;
    minimum = low;
    maximum = high;
    setName(name);
    bool result = true;
    int32 count = 0;
    if (!definitionReadCount(archive, count))
        return false;
    // The count may exceed one, in which case the last named creator stays. An object of another
    // class makes the result false, but reading continues so that the later fields are still taken
    // in.
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* object = archive.readObject("Midi::Message::Creator", true);
        if (object && object->isA("Midi::Message::NamedCreator"))
            setCreator(static_cast<Midi::Message::NamedCreator*>(object), tag);
        else
            result = false;
        if (object)
            object->release();
    }
    int32 outside = 0;
    if (!definitionReadInt(archive, outside))
        return false;
    // The stored flag, as the attribute form takes it.
    outsideRange = outside != 0;
    // Data of version 0 ends with the range flag, so default value, shift and formula texts then
    // keep what the object had.
    if (version > 0)
    {
        int32 fallback = 0;
        if (!definitionReadInt(archive, fallback))
            return false;
        defaultValue = fallback;
        // Called once range, name, creator and default value are in place, and before the shift
        // and the formula texts are set.
        setUp(name, tag);
        int32 shift = 0;
        if (!definitionReadInt(archive, shift) || !definitionReadCount(archive, count))
            return false;
        shiftVal = shift;
        if (count > 0)
        {
            // Collected first and handed over in one call, so a read that breaks off leaves the
            // old formula texts alone. A count of zero leaves them alone too.
            std::vector<FString> texts;
            for (int32 i = 0; i < count; ++i)
            {
                FString text;
                if (!definitionReadString(archive, text))
                    return false;
                texts.push_back(text);
            }
            setFormulaTexts(texts);
        }
    }
    return result;
}

bool Parameter::storeAttributes(FAttributes& list)
{
    bool result = list.setInt("paramTag", getTag());
    result = list.setInt("paramMin", minimum) && result;
    result = list.setInt("paramMax", maximum) && result;
    result = list.setStringObject("paramName", getName()) && result;
    // At most one creator is listed, under the key that restoreAttributes() reads in a loop.
    if (creator)
        result = list.addListObject("Filters", creator, false) && result;
    result = list.setInt("isOutsideRange", outsideRange ? 1 : 0) && result;
    result = list.setInt("defaultValue", defaultValue) && result;
    result = list.setInt("shiftVal", shiftVal) && result;
    // For a parameter these two keys hold its formula texts, while Node uses the same keys for the
    // names of its variables.
    result = list.setInt("NumberVariables", static_cast<int64>(formulaTexts.size())) && result;
    for (const FString& text : formulaTexts)
    {
        Veltraxon::String wide(text);
        wide.toWideString();
        result = list.addString("Variables", wide.text16()) && result;
    }
    return result;
}

bool Parameter::restoreAttributes(FAttributes& list)
{
    int64 tag = 0;
    int64 low = 0;
    int64 high = 0;
    int64 fallback = 0;
    Veltraxon::String name;
    // The five entries are applied only if all are present. The range flag, the shift and the
    // formula texts below are handled separately and are restored even when one of the five is
    // missing.
    const bool complete = list.getInt64("paramTag", tag) && list.getInt64("paramMin", low) &&
                          list.getInt64("paramMax", high) && list.getString("paramName", name) &&
                          list.getInt64("defaultValue", fallback);
    bool result = complete;
    if (complete)
    {
        setName(name);
        minimum = static_cast<int32>(low);
        maximum = static_cast<int32>(high);
        defaultValue = static_cast<int32>(fallback);
        bool refused = false;
        // Every entry replaces the one before, so the last one decides. An object that is no named
        // creator leaves the field null.
        while (CmObject* object = definitionNextObject(list, "Filters", nullptr, this, refused))
        {
            Midi::Message::NamedCreator* named = object->isA("Midi::Message::NamedCreator")
                                                     ? static_cast<Midi::Message::NamedCreator*>(object)
                                                     : nullptr;
            // The new reference is taken before the old one is released, which matters when both
            // are the same object: the count goes up first and cannot reach zero in between.
            if (named)
                named->addRef();
            if (creator)
                creator->release();
            creator = named;
            object->release();
        }
        if (creator)
        {
            // setCreator takes its own reference.
            Midi::Message::NamedCreator* kept = creator;
            // The field already holds this creator. The extra reference keeps it alive should
            // setCreator() let go of the field's old pointer, which is the same object.
            kept->addRef();
            setCreator(kept, static_cast<int32>(tag));
            kept->release();
        }
        result = !refused;
    }
    int64 outside = 0;
    // A missing flag, shift or number of formula texts makes the restore fail, but the steps after
    // it still run.
    if (list.getInt64("isOutsideRange", outside))
        outsideRange = outside != 0;
    else
        result = false;
    int64 shift = 0;
    if (list.getInt64("shiftVal", shift))
        shiftVal = static_cast<int32>(shift);
    else
        result = false;
    std::vector<FString> texts;
    int64 count = 0;
    if (list.getInt64("NumberVariables", count))
        for (int64 i = 0; i < count; ++i)
        {
            Veltraxon::String text;
            if (!list.nextString("Variables", text))
            {
                result = false;
                break;
            }
            texts.emplace_back(text);
        }
    else
        result = false;
    // Called even when texts are missing, so the old ones are always replaced by what could be
    // read.
    setFormulaTexts(texts);
    return result;
}

// --- ParameterAlias ---

bool ParameterAlias::writeBinary(FArchive& archive)
{
    if (!aliased)
        return false;
    // A zero as the version and then the original; an alias has no other data of its own to store.
    return definitionWriteInt(archive, 0) && archive.writeObject(aliased, true) && archive.getError() == 0;
}

bool ParameterAlias::readBinary(FArchive& archive)
{
    FArchive::ClosedTo closed(archive, this);
    int32 version = 0;
    if (!definitionReadInt(archive, version) || version > kDefinitionMaxVersion)
        return false;
    // No class is asked of the archive, so the test below is what decides. Only a Parameter is
    // accepted as the original.
    CmObject* object = archive.readObject(nullptr, true);
    const bool taken = object && object->isA("Midi::Device::Parameter");
    if (taken)
        setOriginal(static_cast<Parameter*>(object));
    // Released whether it was accepted or not, so setOriginal() must not count on this reference.
    if (object)
        object->release();
    return taken;
}

bool ParameterAlias::storeAttributes(FAttributes& list)
{
    if (!aliased)
        return false;
    return list.setObject("Original", aliased, 2);
}

bool ParameterAlias::restoreAttributes(FAttributes& list)
{
    // As in the binary form the class is tested here, and the helper's reference is given back in
    // both cases.
    CmObject* object = definitionTakeObject(list, "Original", nullptr, this);
    const bool taken = object && object->isA("Midi::Device::Parameter");
    if (taken)
        setOriginal(static_cast<Parameter*>(object));
    if (object)
        object->release();
    return taken;
}

// --- Preset ---

bool Preset::writeBinary(FArchive& archive)
{
    // The order is a zero as the version, the name, the number of messages and the messages.
    bool result = definitionWriteInt(archive, 0) && name.writeBinary(archive);
    result = definitionWriteInt(archive, countMessages()) && result;
    for (Midi::Message::IdentifiedInstance* message : messages)
        result = archive.writeObject(message, true) && result;
    return result && archive.getError() == 0;
}

bool Preset::readBinary(FArchive& archive)
{
    FArchive::ClosedTo closed(archive, this);
    int32 version = 0;
    FString text;
    int32 count = 0;
    // Version, name and count must all be readable before the preset's name is changed.
    if (!definitionReadInt(archive, version) || !definitionReadString(archive, text) ||
        !definitionReadCount(archive, count))
        return false;
    name = text;
    bool result = true;
    for (int32 i = 0; i < count; ++i)
    {
        // An object of another class is released and makes the result false, while the messages
        // after it are still read.
        CmObject* object = archive.readObject("Midi::Message::IdentifiedInstance", true);
        if (object && object->isA("Midi::Message::IdentifiedInstance"))
            insertMessage(-1, static_cast<Midi::Message::IdentifiedInstance*>(object));
        else
            result = false;
        if (object)
            object->release();
    }
    return result;
}

bool Preset::storeAttributes(FAttributes& list)
{
    bool result = list.setStringObject("Name", name);
    // The reader asks for exactly this many messages, so the number has to match the list below.
    result = list.setInt("CountMsgs", countMessages()) && result;
    for (Midi::Message::IdentifiedInstance* message : messages)
        result = list.addListObject("Messages", message, false) && result;
    return result;
}

bool Preset::restoreAttributes(FAttributes& list)
{
    Veltraxon::String text;
    int64 count = 0;
    // Both entries are required, and a preset that lacks one is left unchanged.
    if (!list.getString("Name", text) || !list.getInt64("CountMsgs", count))
        return false;
    name = FString(text);
    bool result = true;
    bool refused = false;
    // Takes no more messages than the stored number, even if the list holds more. One too few, or
    // an entry that is the preset itself, gives null and ends the loop as a failure, so `refused`
    // needs no test of its own.
    for (int64 i = 0; i < count; ++i)
    {
        CmObject* object =
            definitionNextObject(list, "Messages", "Midi::Message::IdentifiedInstance", this, refused);
        if (!object)
        {
            result = false;
            break;
        }
        insertMessage(-1, static_cast<Midi::Message::IdentifiedInstance*>(object));
        object->release();
    }
    return result;
}

// --- RomBank ---

bool RomBank::writeBinary(FArchive& archive)
{
    // The order is a zero as the version, the title, the presets and then the child banks, each of
    // which writes itself in the same way.
    FString title(getTitle());
    bool result = definitionWriteInt(archive, 0) && title.writeBinary(archive);
    result = definitionWriteInt(archive, countPresets()) && result;
    for (Preset* preset : presets)
        result = archive.writeObject(preset, true) && result;
    result = definitionWriteInt(archive, countChildren()) && result;
    for (int32 i = 0; i < countChildren(); ++i)
    {
        FNode* child = getChild(i);
        // The reader accepts only RomBank children, so a child of another class makes the write
        // fail.
        if (!child || !child->isA("Midi::Device::RomBank"))
            return false;
        result = archive.writeObject(child, true) && result;
    }
    return result && archive.getError() == 0;
}

bool RomBank::readBinary(FArchive& archive)
{
    FArchive::ClosedTo closed(archive, this);
    // The presets held so far are released first, so the stored ones replace them.
    for (Preset* preset : presets)
        preset->release();
    presets.clear();
    int32 version = 0;
    FString title;
    int32 count = 0;
    if (!definitionReadInt(archive, version) || !definitionReadString(archive, title))
        return false;
    setTitle(title.text16());
    if (!definitionReadCount(archive, count))
        return false;
    bool result = true;
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* object = archive.readObject("Midi::Device::Preset", true);
        if (object && object->isA("Midi::Device::Preset"))
        {
            // The list gets a reference of its own, and the one from readObject() is given back
            // below for accepted and rejected objects alike.
            object->addRef();
            presets.push_back(static_cast<Preset*>(object));
        }
        else
            result = false;
        if (object)
            object->release();
    }
    if (!definitionReadCount(archive, count))
        return false;
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* object = archive.readObject("Midi::Device::RomBank", true);
        if (!object || !object->isA("Midi::Device::RomBank") || object == this)
        {
            if (object)
                object->release();
            return false;
        }
        // The parent is set before the bank is added. After a successful addChild() the tree holds
        // the read reference; a refused bank is released here.
        static_cast<FNode*>(object)->setParent(this);
        if (!addChild(static_cast<FNode*>(object)))
        {
            object->release();
            return false;
        }
    }
    return result;
}

bool RomBank::storeAttributes(FAttributes& list)
{
    // The bank's name is the identifier the node attributes carry.
    FString title(getTitle());
    // The identifier must be set before the base class stores its entries. Storing a bank
    // therefore also changes its identifier in memory.
    title.toMultiByte();
    setID(title.text8());
    bool result = FNode::storeAttributes(list);
    for (Preset* preset : presets)
        result = list.addListObject("Presets", preset, false) && result;
    return result;
}

bool RomBank::restoreAttributes(FAttributes& list)
{
    bool refused = false;
    // The list takes over the reference that comes with each entry, so no addRef() is needed as in
    // the binary reader.
    while (CmObject* object = definitionNextObject(list, "Presets", "Midi::Device::Preset", this, refused))
        presets.push_back(static_cast<Preset*>(object));
    const bool result = FNode::restoreAttributes(list);
    // A bank that still has no title takes it from its identifier, the reverse of what
    // storeAttributes() did. If that is empty too, the "Name" entry is used when it is present as
    // 16-bit text.
    if (getTitle().isEmpty())
    {
        if (!getID().isEmpty())
        {
            Veltraxon::String title(getID());
            title.toWideString();
            setTitle(title.text16());
        }
        else if (const char16* name = list.getString16Ptr("Name"))
            setTitle(name);
    }
    return result && !refused;
}

// --- Device ---

Device::Device() : PDevice("Midi Device")
{
    // Adds the flag to those the base class has set instead of replacing them.
    setNodeFlags(getNodeFlags() | kDefinitionFlag);
}

// The copy shares the preset banks with the original instead of duplicating them, so it needs a
// reference to each.
Device::Device(const Device& other) : PDevice(other), banks(other.banks)
{
    for (PPresetBank* bank : banks)
        bank->addRef();
}

Device::~Device()
{
    // An input that outlives its device (a sender still holds it) must not
    // deliver to it any more.
    for (int32 i = 0; i < countInputPorts(); ++i)
        if (PPort* port = getInputPort(i); port && port->isA("PMidiInput"))
            if (auto* input = static_cast<PMidiInput*>(port);
                input->getReceiver() == static_cast<IMidiEventReceiver*>(this))
                input->setReceiver(nullptr);
    // The member is emptied before the banks are released, so code reached by a release finds no
    // bank that is already on its way out.
    std::vector<PPresetBank*> gone;
    gone.swap(banks);
    for (PPresetBank* bank : gone)
        bank->release();
}

Node* Device::getRootNode() const
{
    // The root is the first child, provided it is a Node; with no child or another class the
    // answer is null. The writers, the setup window and createView() all depend on this position.
    FNode* first = countChildren() > 0 ? getChild(0) : nullptr;
    return first && first->isA("Midi::Device::Node") ? static_cast<Node*>(first) : nullptr;
}

PPresetBank* Device::getPresetBank(int32 index) const
{
    // An index out of range gives null.
    if (index < 0 || index >= countPresetBanks())
        return nullptr;
    return banks[static_cast<size_t>(index)];
}

bool Device::addPresetBank(PPresetBank* bank)
{
    // Takes over the caller's reference without adding one, so a caller that wants to keep the
    // bank must add its own. Null is refused, and a bank added twice is listed twice.
    if (!bank)
        return false;
    banks.push_back(bank);
    return true;
}

CmObject* Device::createView(int32 kind, int32 flags)
{
    // The device has no view of its own and passes the request to its root node. Without a root
    // the result is null.
    Node* root = getRootNode();
    return root ? root->createView(kind, flags) : nullptr;
}

} // namespace Midi::Device
