// The studio's stored data: the device list in the preferences and the device
// states of a project, in the attribute form and in the binary form.

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fcomponentregistry.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/studio/pstudio.h"
#include "model/devices/studio/pstudiosetup.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr const char8* kGroup = "Studio";
constexpr const char8* kDeviceListKey = "DeviceList";
constexpr const char8* kStoredDevices = "StoredDevices";

// The counting pass, the writing pass and both forms share this one test, so the number of entries
// written matches the count. A device that has kProjectState but also kFailedToStart answers
// false, and its state is not asked for.
bool keepsProjectState(PDevice* device)
{
    const uint32 flags = device->getNodeFlags();
    return (flags & PStudio::kProjectState) && !(flags & PStudio::kFailedToStart);
}

// The bytes between the stream's position and its end; -1 when the stream
// cannot tell.
int64 bytesLeft(FStream& stream)
{
    // The end is found by seeking there, so the old position is put back before the answer is
    // worked out. At position 40 in a stream of 100 bytes the answer is 60; at the very end it is
    // 0, which is valid and differs from -1.
    const int64 here = stream.tell();
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    return here < 0 || end < here ? -1 : end - here;
}

// A data block: a 32-bit size and that many bytes, the size bounded by what
// the stream still holds.
bool readBlock(FStream& stream, FMemoryStream& block)
{
    int32 size = 0;
    if (!stream.readInt32(size) || size < 0) return false;
    // The size is compared with the remaining bytes before setSize, so a damaged size far larger
    // than the stream fails here without a buffer being made for it.
    const int64 left = bytesLeft(stream);
    if (left < 0 || size > left) return false;
    // An empty block is valid and leaves the target as it was; readDeviceStates skips an entry of
    // size 0.
    if (size == 0) return true;
    block.setSize(size);
    if (block.getSize() != size) return false;
    if (stream.readRaw(block.getData(), size) != size) return false;
    block.rewind();
    return true;
}

// Counterpart of readBlock. The size field is a signed 32-bit number, so a block above 2147483647
// bytes is refused before anything is written; size 0 writes the field alone.
bool writeBlock(FStream& stream, FMemoryStream& block)
{
    const int64 size = block.getSize();
    if (size > std::numeric_limits<int32>::max()) return false;
    if (!stream.writeInt32(static_cast<int32>(size))) return false;
    return size == 0 || stream.writeRaw(block.getData(), size) == size;
}

} // namespace

// ---------------------------------------------------------------------------
// The device list

void PStudio::storeDeviceList()
{
    auto* setup = new PStudioSetup;
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i))
        {
            // Called for each device, also for one that the flags below leave out of the list.
            device->storeDeviceSettings();
            if (!(device->getNodeFlags() & (kNotRemovable | kFromInterface))) setup->addDevice(device);
        }
    FDefaultPool* pool = FDefaultPool::instance();
    // On success the pool has taken over the new object's reference. With no pool, or when it
    // refuses, the reference is given up here.
    if (!pool || !pool->setObject(kGroup, kDeviceListKey, setup, 0)) setup->releaseRef();
}

bool PStudio::restoreDeviceList()
{
    // Shift as the only modifier held leaves the stored list unread and the present devices as
    // they are. The test is for equality, so Shift together with another modifier does not match.
    if (UController::instance().getModifiers() == UController::kShift) return true;
    FDefaultPool* pool = FDefaultPool::instance();
    CmObject* object = pool ? pool->getObject(kGroup, kDeviceListKey, "PStudioSetup", 0) : nullptr;
    if (!object) return true;
    auto* setup = static_cast<PStudioSetup*>(object);
    // The pool keeps the list; a device added meanwhile must not find it gone.
    setup->retain();
    // Devices are added while the studio is stopped. The earlier state is remembered so that a
    // studio that was not running is not started at the end.
    const bool wasStarted = isStarted();
    stopDevices();
    FComponentRegistry* registry = FComponentRegistry::instance();
    for (int32 i = 0; i < setup->countItems(); ++i)
    {
        PStudioSetupItem* item = setup->getItem(i);
        CmObject* created =
            registry->createComponent(this, item->getCategory().text8(), item->getName().text8());
        if (!created) continue;
        // The stored names decide what gets created, so the class is checked before the cast to
        // PDevice.
        if (!created->isA("PDevice"))
        {
            created->releaseRef();
            continue;
        }
        auto* device = static_cast<PDevice*>(created);
        // The category returns to the device as its class label, which PStudioSetup::addDevice
        // reads when the list is next stored.
        device->setDeviceClass(item->getCategory().text8());
        if (!addDevice(device, 0)) device->releaseRef();
    }
    setup->releaseRef();
    if (wasStarted) startDevices();
    return true;
}

// ---------------------------------------------------------------------------
// Device states, attribute form

bool PStudio::storeAttributes(FAttributes& attributes)
{
    for (int32 i = 0; i < countDevices(); ++i)
    {
        PDevice* device = deviceAt(i);
        if (!device || !keepsProjectState(device)) continue;
        auto* state = new FAttributes;
        // The identity is listed before the state is set under it, because restoreAttributes walks
        // that list to find the states of devices that are absent. On a failure the new state is
        // released here; otherwise the attribute list has taken it over.
        const char8* identity = device->getID().text8();
        if (!device->storeAttributes(*state) || !attributes.addStringAsWide(kStoredDevices, identity) ||
            !attributes.setObject(identity, state, 1))
            state->releaseRef();
    }
    for (int32 i = 0; i < keptStates.count(); ++i)
    {
        PMissingDeviceData* kept = getKeptState(i);
        // Kept states in the binary form have no attribute list and are passed over here.
        if (!kept->getAttributes()) continue;
        const char8* identity = kept->getIdentity().text8();
        if (attributes.addStringAsWide(kStoredDevices, identity))
            attributes.setObject(identity, kept->getAttributes(), 2);
    }
    PPortRegistry::instance()->storeDescriptors(attributes);
    return FAttributes::resolveObjects(&attributes);
}

bool PStudio::restoreAttributes(FAttributes& attributes)
{
    attributes.rewindLists();
    PPortRegistry::instance()->restoreDescriptors(attributes);
    bool result = true;
    std::vector<std::string> noted;
    std::vector<PDevice*> restored;
    for (int32 i = 0; i < countDevices(); ++i)
    {
        PDevice* device = deviceAt(i);
        if (!device || !keepsProjectState(device)) continue;
        noted.emplace_back(device->getID().text8());
        if (FAttributes* state = attributes.getSubAttributes(device->getID().text8()))
        {
            state->rewindLists();
            // A device that fails makes the whole answer false but does not stop the others, and
            // it still gets its restoreDone.
            if (!device->restoreAttributes(*state)) result = false;
            restored.push_back(device);
        }
    }
    // Each device ends its restore once all are back (the mixer closes its
    // "Loading Mixer" progress there and its nodes finish theirs).
    for (PDevice* device : restored)
        device->restoreDone();
    // With devices A and B present and A, B and C stored, A and B are struck from noted and C
    // becomes a kept state. A device that failed to start was not noted, so its stored state is
    // kept as well.
    const int32 stored = attributes.getListCount(kStoredDevices);
    for (int32 i = 0; i < stored; ++i)
    {
        Veltraxon::String text;
        if (!attributes.nextString(kStoredDevices, text)) break;
        text.toMultiByte();
        const std::string identity = text.text8();
        auto found = std::find(noted.begin(), noted.end(), identity);
        if (found != noted.end())
        {
            // Each device matches one entry.
            noted.erase(found);
            continue;
        }
        if (FAttributes* state = attributes.getSubAttributes(identity.c_str()))
            keptStates.append(new PMissingDeviceData(identity.c_str(), state));
    }
    return result;
}

// ---------------------------------------------------------------------------
// Device states, binary form

bool PStudio::writeDeviceStates(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // A kept state goes when its device is back, and the attribute form has
    // no place in the binary one.
    for (int32 i = keptStates.count() - 1; i >= 0; --i)
    {
        // The walk runs from the end because removeAt moves the later entries down.
        PMissingDeviceData* kept = getKeptState(i);
        if (kept->getAttributes() || lookupDevice(kept->getIdentity().text8())) keptStates.removeAt(i);
    }
    // Taken after the removal above: with 2 kept states left and 3 devices that keep state, 5 is
    // written, and the two loops below must then write 5 entries.
    int32 count = keptStates.count();
    for (int32 i = 0; i < countDevices(); ++i)
        if (PDevice* device = deviceAt(i); device && keepsProjectState(device)) count++;
    if (!stream->writeInt32(count)) return false;

    for (int32 i = 0; i < countDevices(); ++i)
    {
        PDevice* device = deviceAt(i);
        if (!device || !keepsProjectState(device)) continue;
        auto* block = new FMemoryStream;
        bool saved = false;
        {
            // The device's archive ends with this scope, before the size and bytes of the block
            // are taken.
            FNewArchive deviceArchive(block, true);
            saved = device->writeBinary(deviceArchive) && deviceArchive.getError() == 0;
        }
        // Identity, size and bytes go out in the order in which readDeviceStates reads them. A
        // device whose save failed writes no entry and ends the whole call with false.
        const bool written = saved && device->getID().writeBinary(archive) && writeBlock(*stream, *block);
        block->releaseRef();
        if (!written) return false;
    }
    for (int32 i = 0; i < keptStates.count(); ++i)
        if (!getKeptState(i)->writeBinary(archive)) return false;
    return archive.getError() == 0;
}

bool PStudio::readDeviceStates(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 count = 0;
    if (!stream || !stream->readInt32(count)) return false;
    keptStates.removeAll();
    // Every read is checked and bounded by the bytes left, so a damaged count
    // ends at the first entry that is not there.
    for (int32 i = 0; i < count; ++i)
    {
        FString identity;
        if (!identity.readBinary(archive)) return false;
        identity.toMultiByte();
        auto* block = new FMemoryStream;
        if (!readBlock(*stream, *block))
        {
            block->releaseRef();
            return false;
        }
        bool ok = true;
        if (block->getSize() > 0)
        {
            if (PDevice* device = lookupDevice(identity.text8()))
            {
                if (keepsProjectState(device))
                {
                    // The block has already been read in full, so a device that reads less than
                    // its state does not disturb the next entry.
                    FNewArchive deviceArchive(block, false);
                    ok = device->readBinary(deviceArchive);
                }
            }
            else
                keptStates.append(new PMissingDeviceData(identity.text8(), *block));
        }
        block->releaseRef();
        if (!ok) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Preferences

CmObject* PStudio::getPreferenceObject(const char8* group, const char8* key, const char8* className)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getObject(group, key, className, 0) : nullptr;
}

bool PStudio::setPreferenceObject(const char8* group, const char8* key, CmObject* object)
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (pool && pool->setObject(group, key, object, 0)) return true;
    // The caller gives its reference away in either case: on success the pool has it, on failure
    // it is released here.
    if (object) object->releaseRef();
    return false;
}

bool PStudio::getPreferenceInt(const char8* group, const char8* key, int32& value)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool && pool->getInt(group, key, value) != 0;
}

bool PStudio::setPreferenceInt(const char8* group, const char8* key, int32 value)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool && pool->setInt(group, key, value);
}
