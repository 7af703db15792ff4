/*
 * Holds the picture settings of a track icon, and a shared store that remembers a centre and a
 * magnification for each picture name. The icon data has one set of attributes for both ways of
 * saving: its binary methods go through storeAttributes and restoreAttributes. The store is a
 * single object, made by the first call of instance() and given up by releaseInstance();
 * findSection and setSection search it from front to back by name.
 */
#include "model/tracks/ptrackicondata.h"

#include "base/archive/fattributes.h"
#include "base/strings/utranslator.h"

CM_IMPLEMENT_CLASS(PTrackIconData, CmObject, 1);
CM_IMPLEMENT_CLASS(PTrackIconFactoryXMLSection, CmObject, 1);
CM_IMPLEMENT_CLASS(PTrackIconXMLRectStore, CmArray, 1);

namespace
{
// These keys are part of the saved data: after renaming one, values stored under the old key are
// no longer found.
constexpr const char8* kIconNameKey = "currentImageNameData";
constexpr const char8* kIconMagnifyKey = "magnifyValueData";
constexpr const char8* kIconTintKey = "tintingValueData";
constexpr const char8* kIconCentreXKey = "imageCenterXCoordData";
constexpr const char8* kIconCentreYKey = "imageCenterYCoordData";
constexpr const char8* kIconRotationKey = "rotateValueData";
constexpr const char8* kSectionListKey = "TrackIconFactoryXMLSection";

// Returned by reference, so that instance and releaseInstance change the same pointer.
PTrackIconXMLRectStore*& iconRectStore()
{
    static PTrackIconXMLRectStore* store = nullptr;
    return store;
}
} // namespace

FString PTrackIconData::noPictureName()
{
    return FString(UTranslator::global()->translate(u"No Picture"));
}

PTrackIconData::PTrackIconData() : imageName(noPictureName()) {}

bool PTrackIconData::storeAttributes(FAttributes& list)
{
    list.setStringObject(kIconNameKey, imageName);
    list.setInt64(kIconMagnifyKey, magnify);
    list.setInt64(kIconTintKey, tint);
    list.setInt64(kIconCentreXKey, centreX);
    list.setInt64(kIconCentreYKey, centreY);
    list.setInt64(kIconRotationKey, rotation);
    return true;
}

bool PTrackIconData::restoreAttributes(FAttributes& list)
{
    Veltraxon::String name;
    // A list without a name leaves the current one in place.
    if (list.getString(kIconNameKey, name)) imageName = FString(name);
    list.getInt(kIconMagnifyKey, magnify);
    list.getInt(kIconTintKey, tint);
    list.getInt(kIconCentreXKey, centreX);
    list.getInt(kIconCentreYKey, centreY);
    list.getInt(kIconRotationKey, rotation);
    return true;
}

bool PTrackIconData::writeBinary(FArchive& archive)
{
    FAttributes list;
    storeAttributes(list);
    return list.writeBinary(archive);
}

bool PTrackIconData::readBinary(FArchive& archive)
{
    FAttributes list;
    // A failed read returns before any setting has been changed.
    if (!list.readBinary(archive)) return false;
    return restoreAttributes(list);
}

bool PTrackIconFactoryXMLSection::storeAttributes(FAttributes& list)
{
    list.setStringObject("xmlName", xmlName);
    list.storeObject("CenterPoint", &centerPoint);
    list.setInt64("MagnifyValueData", magnify);
    return true;
}

bool PTrackIconFactoryXMLSection::restoreAttributes(FAttributes& list)
{
    Veltraxon::String name;
    if (list.getString("xmlName", name)) xmlName = FString(name);
    list.restoreObject("CenterPoint", &centerPoint);
    list.getInt("MagnifyValueData", magnify);
    return true;
}

PTrackIconXMLRectStore::PTrackIconXMLRectStore() : CmArray(0, 10)
{
    ownership = 2;
}

// The copy shares the section objects instead of cloning them, so a centre changed through one
// store shows in the other.
PTrackIconXMLRectStore::PTrackIconXMLRectStore(const PTrackIconXMLRectStore& other) : CmArray(0, 10)
{
    ownership = 2;
    for (int32 i = 0; i < other.count(); ++i)
        add(other.at(i));
}

PTrackIconXMLRectStore* PTrackIconXMLRectStore::instance()
{
    PTrackIconXMLRectStore*& store = iconRectStore();
    if (!store) store = new PTrackIconXMLRectStore;
    return store;
}

void PTrackIconXMLRectStore::releaseInstance()
{
    PTrackIconXMLRectStore*& store = iconRectStore();
    // Clearing the pointer lets the next instance() start with an empty store. Callers should
    // fetch the store anew after this and not use a pointer they got before.
    if (store) store->releaseRef();
    store = nullptr;
}

bool PTrackIconXMLRectStore::storeAttributes(FAttributes& list)
{
    for (int32 i = 0; i < count(); ++i)
        list.addListObject(kSectionListKey, at(i), false);
    return true;
}

bool PTrackIconXMLRectStore::restoreAttributes(FAttributes& list)
{
    // Restoring replaces the contents instead of merging: a list without sections leaves the store
    // empty.
    removeAll();
    // An item of another class reads as null: passed over, not the end.
    const int32 items = list.getListCount(kSectionListKey);
    for (int32 i = 0; i < items; ++i)
        if (CmObject* section = list.nextListObject(kSectionListKey, "PTrackIconFactoryXMLSection"))
        {
            add(section);
            // nextListObject hands over its reference; the store shares.
            section->releaseRef();
        }
    return true;
}

bool PTrackIconXMLRectStore::findSection(const FString& name, UPoint& centre, int32& magnify) const
{
    for (int32 i = 0; i < count(); ++i)
    {
        // The cast is unchecked and relies on the store holding sections only, as
        // restoreAttributes and setSection see to.
        auto* section = static_cast<PTrackIconFactoryXMLSection*>(at(i));
        // The comparison gives -1 when the names have no difference, so any other answer passes
        // the section over.
        if (section->xmlName.firstDifference(name) != -1) continue;
        centre = section->centerPoint;
        magnify = section->magnify;
        return true;
    }
    // Centre and magnification are untouched here, so a caller can set its defaults beforehand.
    return false;
}

void PTrackIconXMLRectStore::setSection(const FString& name, const UPoint& centre, int32 magnify)
{
    // The loop does not end at the first match, because restoreAttributes adds sections without
    // comparing names. If two are called "Bass", both get the new values, and findSection, which
    // stops at the first, agrees with the rest.
    bool found = false;
    for (int32 i = 0; i < count(); ++i)
    {
        auto* section = static_cast<PTrackIconFactoryXMLSection*>(at(i));
        if (section->xmlName.firstDifference(name) != -1) continue;
        section->centerPoint = centre;
        section->magnify = magnify;
        found = true;
    }
    if (found) return;
    auto* section = new PTrackIconFactoryXMLSection;
    section->xmlName = name;
    section->centerPoint = centre;
    section->magnify = magnify;
    add(section);
    // The store took its own reference in add; dropping the one from new leaves it the only
    // holder.
    section->releaseRef();
}
