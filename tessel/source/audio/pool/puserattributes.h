#pragma once
// The attributes a user defines for the media of a project's pool: a title
// and a kind each (number, text or check mark). The list hands out IDs that
// only grow, so that the media's values, kept under "UserAttr<ID>", never
// come to name another attribute after one was removed; titles stay unique
// within a list.

#include "base/containers/cmarray.h"
#include "base/strings/fstring.h"

class PUserAttribute : public CmObject
{
    CM_DECLARE_CLASS(PUserAttribute, CmObject)

    enum Type : int32
    {
        kNumber = 0,
        kText = 1,
        kCheckMark = 2,
    };

    explicit PUserAttribute(const char16* title = nullptr, int32 type = kNumber);
    PUserAttribute(const PUserAttribute& other) = default;
    PUserAttribute& operator=(const PUserAttribute&) = delete;

    const FString& getTitle() const { return title; }
    void setTitle(const char16* text) { title.assign(text ? text : u""); }
    int32 getID() const { return id; }
    int32 getType() const { return type; }
    void setType(int32 newType) { type = newType; }

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

private:
    friend class PUserAttributes;
    FString title;
    int32 id = 0;
    int32 type;
};

class PUserAttributes : public CmObject
{
    CM_DECLARE_CLASS(PUserAttributes, CmObject)

    PUserAttributes();
    // The attributes copied with the last ID handed out.
    PUserAttributes(const PUserAttributes& other);
    PUserAttributes& operator=(const PUserAttributes& other);

    // Takes over the caller's reference: makes the title unique, then gives
    // the attribute the next ID and appends it.
    void add(PUserAttribute* attribute);
    // A new attribute without title (it becomes "Attr-<n>"), kind number.
    PUserAttribute* addNew();
    bool removeAt(int32 index);
    int32 count() const { return attributes.count(); }
    // No reference added; null outside the range.
    PUserAttribute* at(int32 index) const { return static_cast<PUserAttribute*>(attributes.at(index)); }
    int32 getLastID() const { return lastID; }

    // Gives the attribute `newTitle` (or keeps its own when none is given)
    // and changes it until no other attribute of the list has it: an empty
    // title becomes "Attr-1"; a taken one gets "-<n>", counting on from a
    // number it ends in ("Take7" -> "Take-8", "Mood" -> "Mood-0").
    void makeUniqueTitle(PUserAttribute* attribute, const char16* newTitle);
    // "Number", "Text", "Check Mark"; empty for any other kind.
    static const char16* getTypeName(int32 type);

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

private:
    bool isTitleTaken(const PUserAttribute* attribute) const;
    void keepIDsUnique();
    int32 firstFreeID() const;

    CmArray attributes;
    int32 lastID = 0;
};
