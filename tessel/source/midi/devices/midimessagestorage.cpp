// The stored forms of the message model: the binary object archive (the
// device definitions file) and attribute lists (presets, device settings).
// Each class writes its own part, which opens with a version word, and then
// its base class's part. Identified instances store their named creator whole
// and, on reading, share the registered creator equivalent to it.
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fstream.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"

#include <vector>

namespace Midi::Message
{

namespace
{

// How many more bytes the object being read may hold; unbounded for an
// archive that cannot tell.
int64 storageBytesLeft(FArchive& archive)
{
    // An archive of another class gives INT64_MAX, so the size checks in the readers below pass
    // for it and a bad length shows up as a failed stream read instead.
    if (auto* tagged = dynamic_cast<FNewArchive*>(&archive))
        return tagged->bytesLeft();
    return INT64_MAX;
}

// The cast is unchecked, so className has to name Kind or a class derived from it. Callers treat
// the result as a reference of their own, which they either adopt into a field or release.
template <typename Kind>
Kind* storageReadObject(FArchive& archive, const char* className)
{
    return static_cast<Kind*>(archive.readObject(className, true));
}

// Takes over the caller's reference without adding one, and drops the field's old one. A null
// object simply empties the field. Adopting the object already held works too, because the
// incoming reference keeps it alive through the release.
template <typename Kind>
void storageAdopt(Kind*& field, Kind* object)
{
    if (field)
        field->release();
    field = object;
}

bool storageWriteVersion(FArchive& archive, int32 version)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(version);
}

bool storageReadVersion(FArchive& archive, int32& version)
{
    FStream* stream = archive.getStream();
    return stream && stream->readInt32(version);
}

// The object under `key` with a reference of the caller's, or null; never
// the reading object itself, which would then hold itself and never be freed.
template <typename Kind>
Kind* storageTakeXmlObject(FAttributes& list, const char* key, const char* className, const CmObject* owner)
{
    // The list's object is treated as borrowed. The addRef below gives the caller a count to adopt
    // or release, so the result can be handled just like one from storageReadObject.
    CmObject* object = list.getXmlObject(key, className);
    if (!object || object == owner)
        return nullptr;
    object->addRef();
    return static_cast<Kind*>(object);
}

// Two objects read one after the other, both or neither.
template <typename Kind>
bool storageReadPair(FArchive& archive, const char* className, Kind*& first, Kind*& second)
{
    first = storageReadObject<Kind>(archive, className);
    second = first ? storageReadObject<Kind>(archive, className) : nullptr;
    if (first && second)
        return true;
    // Whenever this point is reached second is already null: it was not read, or its read failed.
    // Only first can still hold a reference.
    if (first)
        first->release();
    first = nullptr;
    return false;
}

// The registered named creator equivalent to a stored one's filter; none
// without the device manager.
Creator* storageSharedCreator(NamedCreator* stored)
{
    Midi::Device::Manager* manager = Midi::Device::Manager::getGlobal();
    if (!manager || !stored || !stored->getFilter())
        return nullptr;
    // Only the filter goes into the lookup, so the stored creator's own name and tag play no part
    // in finding its registered counterpart.
    NamedCreator* shared = manager->findNamedCreator(stored->getFilter(), true);
    if (!shared)
        return nullptr;
    // The registry keeps it alive; instances refer to it without a count.
    shared->release();
    return shared;
}

} // namespace

// --- Identified instances ---

bool IdentifiedInstance::writeBinary(FArchive& archive)
{
    // The reader asks for a NamedCreator, so an instance whose creator is of another kind is
    // refused before anything is written.
    if (!creator || !creator->isA("Midi::Message::NamedCreator"))
        return false;
    return storageWriteVersion(archive, 0) && archive.writeObject(creator, true) && archive.getError() == 0;
}

// The creator in the archive serves only as a search key. It is read, matched against the registry
// and released again, and the field ends up pointing at the registered one. If there is no match
// the read fails and creator keeps its former value.
bool IdentifiedInstance::readBinary(FArchive& archive)
{
    int32 version = 0;
    if (!storageReadVersion(archive, version))
        return false;
    auto* stored = storageReadObject<NamedCreator>(archive, "Midi::Message::NamedCreator");
    // The lookup reads the filter of the stored creator, so it has to come before the release
    // below.
    Creator* shared = storageSharedCreator(stored);
    if (stored)
        stored->release();
    if (!shared)
        return false;
    creator = shared;
    return true;
}

bool IdentifiedInstance::storeAttributes(FAttributes& list)
{
    if (!creator || !creator->isA("Midi::Message::NamedCreator"))
        return false;
    return list.setObject("Creator", creator, 2);
}

// Same route as readBinary, with the key taken from the list. The release balances the reference
// that storageTakeXmlObject added.
bool IdentifiedInstance::restoreAttributes(FAttributes& list)
{
    auto* stored = storageTakeXmlObject<NamedCreator>(list, "Creator", "Midi::Message::NamedCreator", this);
    Creator* shared = storageSharedCreator(stored);
    if (stored)
        stored->release();
    if (!shared)
        return false;
    creator = shared;
    return true;
}

// Writes version, length and raw bytes, then the base part. A three-byte message gives the words 0
// and 3, the three bytes, and after them the base class's version and creator.
bool SimpleIdentifiedInstance::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // The base part would refuse a missing or unnamed creator as well, but only after the message
    // had gone into the stream. Testing it here keeps a refused instance from leaving half a
    // record.
    if (bytes.empty() || !stream || !creator || !creator->isA("Midi::Message::NamedCreator"))
        return false;
    if (!stream->writeInt32(0) || !stream->writeInt32u(static_cast<uint32>(bytes.size())) ||
        stream->writeRaw(bytes.data(), static_cast<int64>(bytes.size())) != static_cast<int64>(bytes.size()))
        return false;
    return IdentifiedInstance::writeBinary(archive);
}

bool SimpleIdentifiedInstance::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 version = 0;
    uint32 size = 0;
    // The length is held against the remaining bytes before the buffer is allocated, so a damaged
    // length such as 0xFFFFFFFF fails here in an archive that knows its size, rather than asking
    // for 4 GB.
    if (!stream || !stream->readInt32(version) || !stream->readInt32u(size) || size == 0 ||
        static_cast<int64>(size) > storageBytesLeft(archive))
        return false;
    // Reading into a local buffer keeps the present message intact if the stream runs short.
    std::vector<uint8> read(size);
    if (stream->readRaw(read.data(), size) != static_cast<int64>(size))
        return false;
    bytes.swap(read);
    // Reset together with the bytes, so that no position from the former message is carried into
    // the new one.
    position = 0;
    return IdentifiedInstance::readBinary(archive);
}

bool SimpleIdentifiedInstance::storeAttributes(FAttributes& list)
{
    // List entries are found by key, so the base part can go first here, whereas the binary form
    // depends on a fixed order.
    if (bytes.empty() || !IdentifiedInstance::storeAttributes(list))
        return false;
    return list.setBinary("Message", bytes.data(), static_cast<uint32>(bytes.size()));
}

bool SimpleIdentifiedInstance::restoreAttributes(FAttributes& list)
{
    // A size of 0 is refused, which matches storeAttributes, where an empty message is not stored
    // either.
    const uint32 size = list.getBinarySize("Message");
    if (size == 0)
        return false;
    std::vector<uint8> read(size);
    if (!list.getBinary("Message", read.data(), size))
        return false;
    bytes.swap(read);
    position = 0;
    return IdentifiedInstance::restoreAttributes(list);
}

bool CombinedIdentifiedInstance::writeBinary(FArchive& archive)
{
    // Both parts and the creator are tested before the version word goes out, so a refusal by
    // these tests leaves the stream untouched.
    if (!message1 || !message2 || !creator || !creator->isA("Midi::Message::NamedCreator"))
        return false;
    if (!storageWriteVersion(archive, 0) || !archive.writeObject(message1, true) ||
        !archive.writeObject(message2, true))
        return false;
    return IdentifiedInstance::writeBinary(archive);
}

bool CombinedIdentifiedInstance::readBinary(FArchive& archive)
{
    // This must stay a named local: it then lasts until the method returns and spans the nested
    // reads as well as the base part. An unnamed temporary would end on this same line.
    const FArchive::ClosedTo closed(archive, this);
    int32 version = 0;
    if (!storageReadVersion(archive, version))
        return false;
    IdentifiedInstance* first = nullptr;
    IdentifiedInstance* second = nullptr;
    if (!storageReadPair(archive, "Midi::Message::IdentifiedInstance", first, second))
        return false;
    // Both messages are in hand by now, so a failed read of either one has left the old pair in
    // place.
    storageAdopt(message1, first);
    storageAdopt(message2, second);
    return IdentifiedInstance::readBinary(archive);
}

bool CombinedIdentifiedInstance::storeAttributes(FAttributes& list)
{
    if (!message1 || !message2 || !IdentifiedInstance::storeAttributes(list))
        return false;
    return list.setObject("Message1", message1, 2) && list.setObject("Message2", message2, 2);
}

bool CombinedIdentifiedInstance::restoreAttributes(FAttributes& list)
{
    // The two keys are looked up independently, so either can be missing while the other is found.
    // That is why the failure branch below checks and releases each one separately.
    auto* first = storageTakeXmlObject<IdentifiedInstance>(list, "Message1", "Midi::Message::IdentifiedInstance", this);
    auto* second = storageTakeXmlObject<IdentifiedInstance>(list, "Message2", "Midi::Message::IdentifiedInstance", this);
    if (!first || !second)
    {
        if (first)
            first->release();
        if (second)
            second->release();
        return false;
    }
    storageAdopt(message1, first);
    storageAdopt(message2, second);
    return IdentifiedInstance::restoreAttributes(list);
}

// The record is version, offset and the viewed message, then the base part. readBinary has to take
// them in this same order.
bool OffsetIdentifiedInstance::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!message || !stream || !creator || !creator->isA("Midi::Message::NamedCreator"))
        return false;
    if (!stream->writeInt32(0) || !stream->writeInt32u(offset) || !archive.writeObject(message, true))
        return false;
    return IdentifiedInstance::writeBinary(archive);
}

bool OffsetIdentifiedInstance::readBinary(FArchive& archive)
{
    const FArchive::ClosedTo closed(archive, this);
    FStream* stream = archive.getStream();
    int32 version = 0;
    uint32 start = 0;
    if (!stream || !stream->readInt32(version) || !stream->readInt32u(start))
        return false;
    auto* viewed = storageReadObject<IdentifiedInstance>(archive, "Midi::Message::IdentifiedInstance");
    if (!viewed)
        return false;
    // The message and its offset change together, and only after both were read, so the old
    // message is not left with a new offset.
    storageAdopt(message, viewed);
    offset = start;
    return IdentifiedInstance::readBinary(archive);
}

bool OffsetIdentifiedInstance::storeAttributes(FAttributes& list)
{
    if (!message || !IdentifiedInstance::storeAttributes(list))
        return false;
    return list.setInt("Offset", offset) && list.setObject("Message", message, 2);
}

bool OffsetIdentifiedInstance::restoreAttributes(FAttributes& list)
{
    int64 start = 0;
    // Reading the offset as 64 bits lets the whole uint32 range be checked. 3000000000 is accepted
    // although it exceeds an int32, while -1 is refused instead of wrapping to 4294967295.
    if (!list.getInt64("Offset", start) || start < 0 || start > UINT32_MAX)
        return false;
    auto* viewed = storageTakeXmlObject<IdentifiedInstance>(list, "Message", "Midi::Message::IdentifiedInstance", this);
    if (!viewed)
    {
        if (viewed)
            viewed->release();
        return false;
    }
    storageAdopt(message, viewed);
    offset = static_cast<uint32>(start);
    return IdentifiedInstance::restoreAttributes(list);
}

// --- Creators ---

bool Creator::writeBinary(FArchive& archive)
{
    // The checksum object itself is not written, just an index: 0 if there is one, -1 if not. A
    // creator without a checksum and with two values starts with the words 0, -1 and 2, followed
    // by the two value objects.
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(0) || !stream->writeInt32(checksum ? 0 : -1) ||
        !stream->writeInt32(static_cast<int32>(values.size())))
        return false;
    for (Value* value : values)
        if (!archive.writeObject(value, true))
            return false;
    return archive.getError() == 0;
}

// Replaces checksum and values with the stored ones. Derived creators call this last, after their
// own part, because the base part comes last in the stream.
bool Creator::readBinary(FArchive& archive)
{
    const FArchive::ClosedTo closed(archive, this);
    FStream* stream = archive.getStream();
    int32 version = 0;
    int32 index = -1;
    int32 count = 0;
    if (!stream || !stream->readInt32(version) || !stream->readInt32(index) || !stream->readInt32(count))
        return false;
    Midi::Device::Manager* manager = Midi::Device::Manager::getGlobal();
    // Index 0 is turned back into the checksum object held by the device manager. Any other index,
    // or a missing manager, leaves the creator without one.
    setChecksum(index == 0 && manager ? manager->getRolandChecksum() : nullptr);
    // The list holds plain pointers with one reference each, so clearing it without these releases
    // would leak the old values.
    for (Value* value : values)
        value->release();
    values.clear();
    // A count of zero or less is a valid, empty list. It ends the read before valueListMade is
    // touched.
    if (count < 1)
        return true;
    // Every stored object takes at least its tag word.
    if (static_cast<int64>(count) * 4 > storageBytesLeft(archive))
        return false;
    // Set before the loop, so it also holds when a later object cannot be read. The values read up
    // to that point stay in the list, which owns them.
    valueListMade = true;
    for (int32 i = 0; i < count; ++i)
    {
        Value* value = storageReadObject<Value>(archive, "Midi::Message::Value");
        if (!value)
            return false;
        values.push_back(value);
    }
    return true;
}

bool Creator::storeAttributes(FAttributes& list)
{
    // The key is written only if there is a checksum. Its absence is what restoreAttributes reads
    // as none, since its index starts at -1.
    if (checksum && !list.setInt("ChecksumIdx", 0))
        return false;
    // All values go under the one key "Values", in list order, and restoreAttributes draws them
    // out again one by one until none is left.
    for (Value* value : values)
        if (!list.addListObject("Values", value, false))
            return false;
    return true;
}

bool Creator::restoreAttributes(FAttributes& list)
{
    int32 index = -1;
    list.getInt("ChecksumIdx", index);
    Midi::Device::Manager* manager = Midi::Device::Manager::getGlobal();
    setChecksum(index == 0 && manager ? manager->getRolandChecksum() : nullptr);
    // Each object goes into values without an addRef, so the reference that nextListObject hands
    // out becomes the list's own. This differs from getXmlObject, whose result is given an extra
    // count in storageTakeXmlObject.
    while (CmObject* object = list.nextListObject("Values", "Midi::Message::Value"))
    {
        valueListMade = true;
        values.push_back(static_cast<Value*>(object));
    }
    return true;
}

// The template is stored as alternating value and mask bytes, and the length word counts pairs,
// not bytes. The pairs 90/F0 and 00/00 are written as the count 2 and the block 90 F0 00 00.
bool SimpleCreator::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (pairs.empty() || !stream)
        return false;
    std::vector<uint8> block;
    block.reserve(pairs.size() * 2);
    for (const TemplateByte& pair : pairs)
    {
        block.push_back(pair.value);
        block.push_back(pair.mask);
    }
    if (!stream->writeInt32(0) || !stream->writeInt32u(static_cast<uint32>(pairs.size())) ||
        stream->writeRaw(block.data(), static_cast<int64>(block.size())) != static_cast<int64>(block.size()))
        return false;
    return Creator::writeBinary(archive);
}

bool SimpleCreator::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 version = 0;
    uint32 size = 0;
    // Each pair takes two bytes. The count is widened to 64 bits before doubling, because
    // 0x80000000 times 2 would wrap to 0 in 32 bits and slip through the test.
    if (!stream || !stream->readInt32(version) || !stream->readInt32u(size) || size == 0 ||
        static_cast<int64>(size) * 2 > storageBytesLeft(archive))
        return false;
    std::vector<uint8> block(static_cast<size_t>(size) * 2);
    if (stream->readRaw(block.data(), static_cast<int64>(block.size())) != static_cast<int64>(block.size()))
        return false;
    std::vector<TemplateByte> read(size);
    // Value bits outside the mask are cleared on the way in: a stored 95 with mask F0 becomes 90.
    for (uint32 i = 0; i < size; ++i)
        read[i] = TemplateByte{static_cast<uint8>(block[2 * i] & block[2 * i + 1]), block[2 * i + 1]};
    pairs.swap(read);
    // The result is kept rather than returned at once, because applyChecksumRule has to run after
    // the base part has set the checksum, and it runs even if that part failed.
    const bool done = Creator::readBinary(archive);
    applyChecksumRule();
    return done;
}

bool SimpleCreator::storeAttributes(FAttributes& list)
{
    if (!Creator::storeAttributes(list))
        return false;
    // A creator without a template is stored with its base part alone and counts as a success,
    // while writeBinary refuses it.
    if (pairs.empty())
        return true;
    std::vector<uint8> block;
    for (const TemplateByte& pair : pairs)
    {
        block.push_back(pair.value);
        block.push_back(pair.mask);
    }
    return list.setBinary("Mask", block.data(), static_cast<uint32>(block.size()));
}

bool SimpleCreator::restoreAttributes(FAttributes& list)
{
    // The result can be ignored, since the base version returns true on every path.
    Creator::restoreAttributes(list);
    // Halving turns bytes into pairs and drops an odd byte at the end: 5 bytes make 2 pairs, and 4
    // bytes are asked for below.
    const uint32 size = list.getBinarySize("Mask") / 2;
    if (size > 0)
    {
        std::vector<uint8> block(static_cast<size_t>(size) * 2);
        // If the block cannot be fetched, the present pairs stay and the restore still succeeds.
        if (list.getBinary("Mask", block.data(), size * 2))
        {
            std::vector<TemplateByte> read(size);
            for (uint32 i = 0; i < size; ++i)
                read[i] = TemplateByte{static_cast<uint8>(block[2 * i] & block[2 * i + 1]), block[2 * i + 1]};
            pairs.swap(read);
        }
    }
    // Comes last because it needs both the checksum set by the base part and the new pairs.
    applyChecksumRule();
    return true;
}

bool CombinedCreator::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // Both filters must be there, since storageReadPair on the reading side accepts both or
    // neither.
    if (!filter1 || !filter2 || !stream)
        return false;
    if (!stream->writeInt32(0) || !stream->writeInt32(static_cast<int32>(type)) ||
        !archive.writeObject(filter1, true) || !archive.writeObject(filter2, true))
        return false;
    return Creator::writeBinary(archive);
}

bool CombinedCreator::readBinary(FArchive& archive)
{
    const FArchive::ClosedTo closed(archive, this);
    FStream* stream = archive.getStream();
    int32 version = 0;
    int32 rules = 0;
    if (!stream || !stream->readInt32(version) || !stream->readInt32(rules))
        return false;
    Creator* first = nullptr;
    Creator* second = nullptr;
    if (!storageReadPair(archive, "Midi::Message::Creator", first, second))
        return false;
    // type is taken over only after both filters were read, so a failure up to here leaves the old
    // type and filters together.
    type = static_cast<uint32>(rules);
    storageAdopt(filter1, first);
    storageAdopt(filter2, second);
    return Creator::readBinary(archive);
}

bool CombinedCreator::storeAttributes(FAttributes& list)
{
    if (!Creator::storeAttributes(list))
        return false;
    // With a filter missing, neither the type nor the other filter is stored, only the base part.
    // Such a creator comes back with type 0 and no filters.
    if (!filter1 || !filter2)
        return true;
    return list.setInt("Type", type) && list.setObject("Filter1", filter1, 2) &&
           list.setObject("Filter2", filter2, 2);
}

bool CombinedCreator::restoreAttributes(FAttributes& list)
{
    Creator::restoreAttributes(list);
    uint32 rules = 0;
    list.getInt("Type", rules);
    type = rules;
    auto* first = storageTakeXmlObject<Creator>(list, "Filter1", "Midi::Message::Creator", this);
    auto* second = storageTakeXmlObject<Creator>(list, "Filter2", "Midi::Message::Creator", this);
    // Either pointer can be null here. storageAdopt then releases the old filter and leaves the
    // field empty.
    storageAdopt(filter1, first);
    storageAdopt(filter2, second);
    return true;
}

// The order is version, name, tag and filter, then the base part. The filter is required because
// storageSharedCreator finds the registered creator by it.
bool NamedCreator::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!filter || !stream)
        return false;
    if (!stream->writeInt32(0) || !info.writeBinary(archive) || !stream->writeInt32(tag) ||
        !archive.writeObject(filter, true))
        return false;
    return Creator::writeBinary(archive);
}

bool NamedCreator::readBinary(FArchive& archive)
{
    const FArchive::ClosedTo closed(archive, this);
    FStream* stream = archive.getStream();
    int32 version = 0;
    FString name;
    int32 number = -1;
    if (!stream || !stream->readInt32(version) || !name.readBinary(archive) || !stream->readInt32(number))
        return false;
    auto* read = storageReadObject<Creator>(archive, "Midi::Message::Creator");
    if (!read)
        return false;
    // Name, tag and filter are replaced together once this class's whole part has been read. A
    // failure before this line changes none of them.
    info = name;
    tag = number;
    storageAdopt(filter, read);
    return Creator::readBinary(archive);
}

bool NamedCreator::storeAttributes(FAttributes& list)
{
    if (!Creator::storeAttributes(list))
        return false;
    if (!list.setStringObject("Info", info) || !list.setInt("Tag", tag))
        return false;
    // A creator without a filter is still stored, just without the key, which the binary form does
    // not allow.
    return !filter || list.setObject("Filter", filter, 2);
}

bool NamedCreator::restoreAttributes(FAttributes& list)
{
    Creator::restoreAttributes(list);
    Veltraxon::String name;
    if (list.getString("Info", name))
        info = name;
    list.getInt("Tag", tag);
    auto* read = storageTakeXmlObject<Creator>(list, "Filter", "Midi::Message::Creator", this);
    // A list without a usable filter leaves the present one in place, unlike CombinedCreator,
    // which empties its fields in that case.
    if (read)
        storageAdopt(filter, read);
    return true;
}

// --- Values ---

bool GeneralValue::writeBinary(FArchive& archive)
{
    // Version 1 is the layout that ends with the user name. All kMaxBits positions are written
    // whatever the number of bits, so the part before the name has a fixed length.
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(1) || !stream->writeInt32(static_cast<int32>(type)) ||
        !stream->writeInt32(tag) || !stream->writeInt8(bits) || !stream->writeInt32Array(bitPos, kMaxBits))
        return false;
    return userName.writeBinary(archive);
}

bool GeneralValue::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 version = 0;
    int32 storedType = 0;
    int32 storedTag = 0;
    int8 count = 0;
    int32 positions[kMaxBits] = {};
    if (!stream || !stream->readInt32(version) || !stream->readInt32(storedType) || !stream->readInt32(storedTag) ||
        !stream->readInt8(count) || !stream->readInt32Array(positions, kMaxBits))
        return false;
    // More bits than positions is a broken layout.
    if (!setLayout(static_cast<uint32>(storedType), storedTag, count, positions))
        return false;
    // A version 0 record ends before the name. Trying to read one there would eat into the bytes
    // of whatever follows.
    if (version >= 1)
        return userName.readBinary(archive);
    return true;
}

bool GeneralValue::storeAttributes(FAttributes& list)
{
    if (!list.setInt("Type", type) || !list.setInt("Tag", tag) || !list.setInt("Bits", bits))
        return false;
    // Positions go under one repeated key in index order, the unused ones too, because
    // restoreAttributes counts the entries and expects exactly kMaxBits.
    for (int32 k = 0; k < kMaxBits; ++k)
        if (!list.addInt("BitPos", bitPos[k]))
            return false;
    return list.setStringObject("UserName", userName);
}

bool GeneralValue::restoreAttributes(FAttributes& list)
{
    tag = 0;
    int32 storedType = 0;
    int32 count = 0;
    // Every key is read, also after a missing one.
    const bool hasType = list.getInt("Type", storedType);
    const bool hasTag = list.getInt("Tag", tag);
    const bool hasBits = list.getInt("Bits", count);
    const bool numbers = hasType && hasTag && hasBits;
    type = static_cast<uint32>(storedType);
    int32 positions[kMaxBits] = {};
    int32 read = 0;
    // Stops at the first missing entry. The number reached is compared with kMaxBits at the end,
    // so a short list is reported as a failure.
    while (read < kMaxBits && list.nextInt32("BitPos", positions[read]))
        ++read;
    Veltraxon::String name;
    const bool named = list.getString("UserName", name);
    if (named)
        userName = name;
    // Tested before the narrowing to int8, where 256 would turn into 0. When this refuses, bits
    // and bitPos keep their old contents, but type, tag and any name found have already been taken
    // over.
    if (count < 0 || count > kMaxBits)
        return false;
    bits = static_cast<int8>(count);
    for (int32 k = 0; k < kMaxBits; ++k)
        bitPos[k] = positions[k];
    // False here means that something was missing from the list, not that nothing changed: the
    // entries that were found have been applied by now.
    return numbers && read == kMaxBits && named;
}

bool SimpleValue::writeBinary(FArchive& archive)
{
    // Same scheme as GeneralValue, but with the bits per byte added and four positions instead of
    // one for each bit.
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(1) || !stream->writeInt32(static_cast<int32>(type)) ||
        !stream->writeInt32(tag) || !stream->writeInt8(bits) || !stream->writeInt8(bitsPerByte) ||
        !stream->writeInt32Array(pos, 4))
        return false;
    return userName.writeBinary(archive);
}

bool SimpleValue::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 version = 0;
    int32 storedType = 0;
    int32 storedTag = 0;
    int8 count = 0;
    int8 perByte = 0;
    int32 positions[4] = {-1, -1, -1, -1};
    if (!stream || !stream->readInt32(version) || !stream->readInt32(storedType) || !stream->readInt32(storedTag) ||
        !stream->readInt8(count) || !stream->readInt8(perByte) || !stream->readInt32Array(positions, 4))
        return false;
    // The ranges are tested here because no result of setLayout is looked at below. The upper
    // limit of 7 fits the seven data bits of a MIDI data byte.
    if (count < 0 || count > kMaxBits || perByte < 0 || perByte > 7)
        return false;
    setLayout(static_cast<uint32>(storedType), storedTag, count, perByte, positions);
    // As in GeneralValue, the name exists only from version 1 on.
    if (version > 0 && !userName.readBinary(archive))
        return false;
    return archive.getError() == 0;
}

bool SimpleValue::storeAttributes(FAttributes& list)
{
    if (!list.setInt("Type", type) || !list.setInt("Tag", tag) || !list.setInt("Bits", bits) ||
        !list.setInt("BitsPerByte", bitsPerByte))
        return false;
    for (int32 i = 0; i < 4; ++i)
        if (!list.addInt("Pos", pos[i]))
            return false;
    return list.setStringObject("UserName", userName);
}

bool SimpleValue::restoreAttributes(FAttributes& list)
{
    tag = 0;
    int32 storedType = 0;
    int32 count = 0;
    int32 perByte = 0;
    const bool hasType = list.getInt("Type", storedType);
    const bool hasTag = list.getInt("Tag", tag);
    const bool hasBits = list.getInt("Bits", count);
    const bool hasPerByte = list.getInt("BitsPerByte", perByte);
    const bool numbers = hasType && hasTag && hasBits && hasPerByte;
    type = static_cast<uint32>(storedType);
    int32 positions[4] = {-1, -1, -1, -1};
    int32 read = 0;
    while (read < 4 && list.nextInt32("Pos", positions[read]))
        ++read;
    Veltraxon::String name;
    // A missing name does not fail the restore here, while GeneralValue insists on one.
    if (list.getString("UserName", name))
        userName = name;
    // The same limits as in readBinary, applied to the 32-bit numbers before they are narrowed to
    // int8.
    if (count < 0 || count > kMaxBits || perByte < 0 || perByte > 7)
        return false;
    bits = static_cast<int8>(count);
    bitsPerByte = static_cast<int8>(perByte);
    for (int32 i = 0; i < 4; ++i)
        pos[i] = positions[i];
    return numbers && read == 4;
}

// No base class part follows: the record ends with the nested value. The same goes for the other
// values below.
bool OffsetPositionValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!value || !stream)
        return false;
    return stream->writeInt32(0) && stream->writeInt32u(offset) && archive.writeObject(value, true);
}

bool OffsetPositionValue::readBinary(FArchive& archive)
{
    const FArchive::ClosedTo closed(archive, this);
    FStream* stream = archive.getStream();
    int32 version = 0;
    uint32 start = 0;
    if (!stream || !stream->readInt32(version) || !stream->readInt32u(start))
        return false;
    // The field needs an EditingValue, so that narrower class is requested rather than Value. The
    // unchecked cast in storageReadObject relies on it.
    auto* read = storageReadObject<EditingValue>(archive, "Midi::Message::EditingValue");
    if (!read)
        return false;
    offset = start;
    storageAdopt(value, read);
    return true;
}

bool OffsetPositionValue::storeAttributes(FAttributes& list)
{
    if (!value)
        return false;
    return list.setInt("Offset", offset) && list.setObject("ValueObject", value, 2);
}

bool OffsetPositionValue::restoreAttributes(FAttributes& list)
{
    int64 start = 0;
    // Checked as 64 bits like the offset of OffsetIdentifiedInstance, so 4294967296 is refused
    // rather than cut down to 0.
    if (!list.getInt64("Offset", start) || start < 0 || start > UINT32_MAX)
        return false;
    auto* read = storageTakeXmlObject<EditingValue>(list, "ValueObject", "Midi::Message::EditingValue", this);
    if (!read)
    {
        if (read)
            read->release();
        return false;
    }
    offset = static_cast<uint32>(start);
    storageAdopt(value, read);
    return true;
}

bool CombinedValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!value1 || !value2 || !stream)
        return false;
    return stream->writeInt32(0) && stream->writeInt32(static_cast<int32>(type)) && stream->writeInt32(tag) &&
           archive.writeObject(value1, true) && archive.writeObject(value2, true);
}

bool CombinedValue::readBinary(FArchive& archive)
{
    const FArchive::ClosedTo closed(archive, this);
    FStream* stream = archive.getStream();
    int32 version = 0;
    int32 storedType = 0;
    int32 storedTag = 0;
    if (!stream || !stream->readInt32(version) || !stream->readInt32(storedType) || !stream->readInt32(storedTag))
        return false;
    Value* first = nullptr;
    Value* second = nullptr;
    if (!storageReadPair(archive, "Midi::Message::Value", first, second))
        return false;
    // Assigned only once both values are in hand, so a broken pair leaves type, tag and the old
    // values as they were.
    type = static_cast<uint32>(storedType);
    tag = storedTag;
    storageAdopt(value1, first);
    storageAdopt(value2, second);
    return true;
}

bool CombinedValue::storeAttributes(FAttributes& list)
{
    // An incomplete pair stores nothing and still reports success, so one unfinished value does
    // not stop the surrounding store. Restoring such a list gives type 0, tag 0 and no values.
    if (!value1 || !value2)
        return true;
    return list.setInt("Type", type) && list.setInt("Tag", tag) && list.setObject("Value1", value1, 2) &&
           list.setObject("Value2", value2, 2);
}

bool CombinedValue::restoreAttributes(FAttributes& list)
{
    int32 storedType = 0;
    tag = 0;
    list.getInt("Type", storedType);
    list.getInt("Tag", tag);
    type = static_cast<uint32>(storedType);
    auto* first = storageTakeXmlObject<Value>(list, "Value1", "Midi::Message::Value", this);
    auto* second = storageTakeXmlObject<Value>(list, "Value2", "Midi::Message::Value", this);
    // A value missing from the list empties its field, since adopting null releases the old
    // object.
    storageAdopt(value1, first);
    storageAdopt(value2, second);
    return true;
}

// Laid out like CombinedValue but without a tag word, so the two records cannot be read by each
// other's readers.
bool MultiOccuranceValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!value1 || !value2 || !stream)
        return false;
    return stream->writeInt32(0) && stream->writeInt32(static_cast<int32>(type)) &&
           archive.writeObject(value1, true) && archive.writeObject(value2, true);
}

bool MultiOccuranceValue::readBinary(FArchive& archive)
{
    const FArchive::ClosedTo closed(archive, this);
    FStream* stream = archive.getStream();
    int32 version = 0;
    int32 storedType = 0;
    if (!stream || !stream->readInt32(version) || !stream->readInt32(storedType))
        return false;
    Value* first = nullptr;
    Value* second = nullptr;
    if (!storageReadPair(archive, "Midi::Message::Value", first, second))
        return false;
    type = static_cast<uint32>(storedType);
    storageAdopt(value1, first);
    storageAdopt(value2, second);
    return true;
}

bool MultiOccuranceValue::storeAttributes(FAttributes& list)
{
    // Handled as in CombinedValue: without both values nothing is stored, and that counts as a
    // success.
    if (!value1 || !value2)
        return true;
    return list.setInt("Type", type) && list.setObject("Value1", value1, 2) && list.setObject("Value2", value2, 2);
}

bool MultiOccuranceValue::restoreAttributes(FAttributes& list)
{
    int32 storedType = 0;
    list.getInt("Type", storedType);
    type = static_cast<uint32>(storedType);
    auto* first = storageTakeXmlObject<Value>(list, "Value1", "Midi::Message::Value", this);
    auto* second = storageTakeXmlObject<Value>(list, "Value2", "Midi::Message::Value", this);
    storageAdopt(value1, first);
    storageAdopt(value2, second);
    return true;
}

// Only the lowest bit of flags is kept, as a bool: flags of 3 come back as 1. The tag is what
// version 1 adds, and it stands before the nested value, not at the end.
bool AliasValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!value || !stream)
        return false;
    return stream->writeInt32(1) && stream->writeInt32(static_cast<int32>(type)) && stream->writeBool(flags & 1) &&
           stream->writeInt32(tag) && archive.writeObject(value, true);
}

bool AliasValue::readBinary(FArchive& archive)
{
    const FArchive::ClosedTo closed(archive, this);
    FStream* stream = archive.getStream();
    int32 version = 0;
    int32 storedType = 0;
    bool first = true;
    int32 storedTag = -1;
    if (!stream || !stream->readInt32(version) || !stream->readInt32(storedType) || !stream->readBool(first))
        return false;
    // A version 0 record goes straight on to the nested value, so the tag word must be skipped for
    // it or the object would be read from the wrong place. The tag then stays -1.
    if (version > 0 && !stream->readInt32(storedTag))
        return false;
    auto* read = storageReadObject<Value>(archive, "Midi::Message::Value");
    if (!read)
        return false;
    type = static_cast<uint32>(storedType);
    flags = first ? 1 : 0;
    tag = storedTag;
    storageAdopt(value, read);
    return true;
}

bool AliasValue::storeAttributes(FAttributes& list)
{
    if (!value)
        return false;
    return list.setInt("Type", type) && list.setInt("Tag", tag) && list.setObject("ValueObject", value, 2) &&
           list.setInt("Flags", flags & 1);
}

bool AliasValue::restoreAttributes(FAttributes& list)
{
    int32 storedType = 0;
    int32 storedFlags = 0;
    tag = 0;
    const bool hasType = list.getInt("Type", storedType);
    const bool hasTag = list.getInt("Tag", tag);
    const bool hasFlags = list.getInt("Flags", storedFlags);
    const bool numbers = hasType && hasTag && hasFlags;
    type = static_cast<uint32>(storedType);
    // Masked as on storing, so a list holding 3 gives 1 and no other bit gets in.
    flags = static_cast<uint32>(storedFlags) & 1;
    auto* read = storageTakeXmlObject<Value>(list, "ValueObject", "Midi::Message::Value", this);
    if (read)
        storageAdopt(value, read);
    // Succeeds if the three numbers were found and a value is held. That value can be the one from
    // before, because a list without a usable ValueObject leaves it in place.
    return numbers && value != nullptr;
}

} // namespace Midi::Message
