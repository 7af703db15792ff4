#pragma once
// What a track keeps of its picture (PTrackIconData, in the track's attribute
// list under 'tidm') and the placement of the factory pictures: one section
// per picture (PTrackIconFactoryXMLSection) in the program's one store
// (PTrackIconXMLRectStore), read from "FactoryTrackIconRects.xml".

#include "base/containers/cmarray.h"
#include "base/strings/fstring.h"
#include "gui/graphics/urect.h"

class PTrackIconData : public CmObject
{
    CM_DECLARE_CLASS(PTrackIconData, CmObject)

    // The track attribute key.
    static constexpr uint32 kAttributeId = 0x7469646d; // 'tidm'

    // Name "No Picture" (translated), magnify 0, tint 50, centre 0,0, no turn.
    PTrackIconData();
    PTrackIconData(const PTrackIconData& other) = default;
    ~PTrackIconData() override = default;

    // All six keys; reading leaves a missing key's field as it is.
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // The same keys as one attribute list in the track's binary form.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // The translated text a track without a picture shows.
    static FString noPictureName();

    FString imageName;
    int32 magnify = 0;
    int32 tint = 50;
    int32 centreX = 0;
    int32 centreY = 0;
    // 0 none, 1 a quarter turn counter-clockwise, 2 half, 3 clockwise.
    int32 rotation = 0;
};

class PTrackIconFactoryXMLSection : public CmObject
{
    CM_DECLARE_CLASS(PTrackIconFactoryXMLSection, CmObject)

    PTrackIconFactoryXMLSection() = default;
    PTrackIconFactoryXMLSection(const PTrackIconFactoryXMLSection& other) = default;
    ~PTrackIconFactoryXMLSection() override = default;

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    FString xmlName;
    UPoint centerPoint;
    int32 magnify = 0;
};

class PTrackIconXMLRectStore : public CmArray
{
    CM_DECLARE_CLASS(PTrackIconXMLRectStore, CmArray)

    // Shares its sections.
    PTrackIconXMLRectStore();
    PTrackIconXMLRectStore(const PTrackIconXMLRectStore& other);
    ~PTrackIconXMLRectStore() override = default;

    // The program's store, made empty on first use; releaseInstance drops it.
    static PTrackIconXMLRectStore* instance();
    static void releaseInstance();

    // Sections in order under "TrackIconFactoryXMLSection"; reading replaces
    // the store's sections.
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    // The first section of that exact name.
    bool findSection(const FString& name, UPoint& centre, int32& magnify) const;
    // Every section of the name, or a new one at the end when none has it.
    void setSection(const FString& name, const UPoint& centre, int32 magnify);
};
