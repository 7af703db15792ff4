/*
 * Carries the device list through the preferences as pairs of category and name, and holds the
 * state of an absent device until it can be given back. PStudioSetup owns its items and copies
 * those that come from another setup or an attribute list. PMissingDeviceData has either an
 * attribute list or a byte block, settled by its constructor, and applying or writing it branches
 * on which one it has.
 */
#include "model/devices/studio/pstudiosetup.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/strings/fstring.h"
#include "model/devices/nodes/pdevice.h"

#include <limits>

CM_IMPLEMENT_CLASS(PStudioSetupItem, CmObject, 1);
CM_IMPLEMENT_CLASS(PStudioSetup, CmObject, 1);

PStudioSetupItem::PStudioSetupItem(const char8* categoryText, const char8* nameText)
    : category(categoryText ? categoryText : ""), name(nameText ? nameText : "")
{
}

bool PStudioSetupItem::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("Category", category);
    attributes.setStringObject("Name", name);
    return true;
}

// A missing key leaves its field as it was.
bool PStudioSetupItem::restoreAttributes(FAttributes& attributes)
{
    if (const char8* text = attributes.getString8Ptr("Category")) category.assign(text);
    if (const char8* text = attributes.getString8Ptr("Name")) name.assign(text);
    return true;
}

PStudioSetup::PStudioSetup() : items(0, 10)
{
    items.ownership = 1;
}

// Each item is copied because both arrays own their elements.
PStudioSetup::PStudioSetup(const PStudioSetup& other) : CmObject(other), items(0, 10)
{
    items.ownership = 1;
    for (int32 i = 0; i < other.countItems(); ++i)
        items.add(new PStudioSetupItem(*other.getItem(i)));
}

PStudioSetupItem* PStudioSetup::getItem(int32 index) const
{
    return static_cast<PStudioSetupItem*>(items.at(index));
}

void PStudioSetup::addItem(const char8* category, const char8* name)
{
    items.add(new PStudioSetupItem(category, name));
}

void PStudioSetup::addDevice(PDevice* device)
{
    if (device) addItem(device->getDeviceClass(), device->getClassName().text8());
}

bool PStudioSetup::storeAttributes(FAttributes& attributes)
{
    for (int32 i = 0; i < countItems(); ++i)
        attributes.addListObject("Devices", getItem(i), false);
    return true;
}

// Adds to the items already there. The array gets its own copy, so the object handed out by
// nextListObject is released after copying.
bool PStudioSetup::restoreAttributes(FAttributes& attributes)
{
    const int32 count = attributes.getListCount("Devices");
    for (int32 i = 0; i < count; ++i)
    {
        // An entry of another class is passed over.
        CmObject* object = attributes.nextListObject("Devices", "PStudioSetupItem");
        if (!object) continue;
        items.add(new PStudioSetupItem(*static_cast<PStudioSetupItem*>(object)));
        object->releaseRef();
    }
    return true;
}

// Nothing is added when the container cannot be read, and elements that are not strings are
// skipped. This form names no category, so the items get the default one.
bool PStudioSetup::readBinary(FArchive& archive)
{
    CmArray names(0, 10);
    const bool read = names.readBinary(archive);
    // The reader handed over its references, whatever mode the data named.
    names.ownership = 1;
    for (int32 i = 0; read && i < names.count(); ++i)
    {
        CmObject* element = names.at(i);
        if (!element || !element->isA("CmString")) continue;
        FString name(*static_cast<CmString*>(element));
        name.toMultiByte();
        addItem(PDevice::kDefaultDeviceClass, name.text8());
    }
    return archive.getError() == 0;
}

PMissingDeviceData::PMissingDeviceData(const char8* id, FMemoryStream& stream) : identity(id ? id : "")
{
    data.take(stream);
}

PMissingDeviceData::PMissingDeviceData(const char8* id, FAttributes* list)
    : identity(id ? id : ""), attributes(list)
{
    // The destructor gives this reference back; until then the list can outlive the attributes it
    // was read from.
    if (attributes) attributes->retain();
}

PMissingDeviceData::~PMissingDeviceData()
{
    if (attributes) attributes->releaseRef();
}

// True means that the identity matched and the state was handed over, whatever the device's own
// reading answered.
bool PMissingDeviceData::applyTo(PDevice* device)
{
    if (!device || !(device->getID() == identity.text8())) return false;
    if (attributes)
    {
        attributes->rewindLists();
        device->restoreAttributes(*attributes);
        return true;
    }
    // An earlier read may have moved the position, so it is set back first.
    data.rewind();
    FNewArchive archive(&data, false);
    device->readBinary(archive);
    return true;
}

// The layout is the one writeDeviceStates uses for present devices, so readDeviceStates reads both
// alike.
bool PMissingDeviceData::writeBinary(FArchive& archive)
{
    if (attributes) return true;
    FStream* stream = archive.getStream();
    if (!stream || !identity.writeBinary(archive)) return false;
    const int64 size = data.getSize();
    if (size > std::numeric_limits<int32>::max()) return false;
    if (!stream->writeInt32(static_cast<int32>(size))) return false;
    if (size > 0 && stream->writeRaw(data.getData(), size) != size) return false;
    return archive.getError() == 0;
}
