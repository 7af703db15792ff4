#pragma once
// The media browser's per-user list settings: for every media type (and the
// dialog contexts that borrow the browser's lists) the attributes its lists
// show as columns, in order, the column layouts of each list, the attributes
// its attribute views offer, the attributes the filters offer, and the user
// attributes. One object for the run, stored as the settings archive
// "MediaDefaults"; "MediaFactoryDefaults" keeps the built-in state so the
// user can go back to it. Owners register their entries before the stored
// settings are read; stored entries nobody registered are ignored.

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <map>
#include <string>
#include <vector>

class UColumnList;

namespace WzMedia
{

class AttributeHandler;

// One attribute in the lists below, by id; its handler is found on first use.
class AttrRecord : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AttrRecord, CmObject)

public:
    static constexpr const char16* kNoHandlerName = u"###---E R R O R---###";

    explicit AttrRecord(const char* id = nullptr, AttributeHandler* handler = nullptr);
    AttrRecord(const AttrRecord& other);
    AttrRecord& operator=(const AttrRecord&) = delete;
    ~AttrRecord() override;
    CmObject* clone() const override { return new AttrRecord(*this); }
    // By display name; anything that is no record orders first.
    int32 compare(const CmObject* other) const override;

    const std::string& getId() const { return id; }
    bool isUserAttribute();
    AttributeHandler* getHandler();
    const char16* getDisplayName();

private:
    void settle();
    std::string id;
    AttributeHandler* handler; // held
    bool userAttribute = false;
    bool resolved = false;
};

class UserAttribute : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::UserAttribute, CmObject)

public:
    enum Type : uint16
    {
        kText = 1,
        kNumber = 2, // with fractional digits
        kSwitch = 3,
        kInteger = 4,
    };

    UserAttribute() = default;
    UserAttribute(const char16* name, uint16 type, int16 precision);
    UserAttribute(const char* id, const char16* name, uint16 type, int16 precision);
    UserAttribute(const UserAttribute& other) = default;

    // "UserText_", "UserNum<precision>_" or "UserBool_" and the name with
    // every byte that is no ASCII letter or digit as "_"; false for an empty
    // name, a negative precision and the other types.
    static bool makeId(const char16* name, uint16 type, int16 precision, std::string& id);
    // The name, type and precision of an id; false (name empty) for an id
    // without a known prefix or without a name.
    static bool parseId(const char* id, std::u16string& name, uint16& type, int16& precision);

    std::string id;
    std::u16string name;
    uint16 type = kText;
    int16 precision = 0;
    uint8 removed = 0;
};

// The lists' settings of one media type or context.
class MediaSpecificDefaults : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::MediaSpecificDefaults, CmObject)

public:
    static constexpr int32 kHiddenFlag = 0x1;

    explicit MediaSpecificDefaults(const char* mediaType = nullptr, bool hidden = false);
    MediaSpecificDefaults(const MediaSpecificDefaults& other);
    MediaSpecificDefaults& operator=(const MediaSpecificDefaults&) = delete;
    ~MediaSpecificDefaults() override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    const std::string& getMediaType() const { return mediaType; }
    bool isHidden() const { return (flags & kHiddenFlag) != 0; }

    // Null when the list has none; with `copy` a clone for the caller.
    UColumnList* getColumns(int32 list, bool copy) const;
    // Keeps a clone; nothing for null.
    void setColumns(const UColumnList* layout, int32 list);
    void clearColumns();
    int32 countColumnLayouts() const;

    // The attributes list `list` shows, in column order; made empty when
    // asked for the first time.
    CmArray& getMediaList(int32 list);
    bool mediaListContains(const char* id, int32 list);
    // Each tells a change (1) later, when it changed anything.
    void addToMediaList(const char* id, int32 list);
    void removeFromMediaList(const char* id, int32 list);
    bool whiteListContains(const char* id) const;
    void addToWhiteList(const char* id);
    void removeFromWhiteList(const char* id);
    // To the white list and to list 0.
    void addAttribute(const char* id);
    // The ids of a list in order (the white list for -1).
    std::vector<std::string> ids(int32 list);

    std::string mediaType;
    int32 flags = 0;
    CmArray whiteList; // AttrRecord, owned

private:
    friend class MediaDefaults;
    std::map<int32, UColumnList*> layouts; // owned
    std::map<int32, CmArray*> mediaLists;  // owned
};

class MediaDefaults : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaDefaults, CmObject)
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;
    // One object for the run: copies go through copyFrom.
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kVersion = 1;
    static constexpr int32 kFilterAttributesChanged = 100;
    static constexpr const char16* kSettingsName = u"MediaDefaults";
    static constexpr const char16* kFactorySettingsName = u"MediaFactoryDefaults";
    static constexpr const char* kRootElement = "MediaDefaults";

    MediaDefaults();
    MediaDefaults(const MediaDefaults&) = delete;
    MediaDefaults& operator=(const MediaDefaults&) = delete;
    ~MediaDefaults() override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    static MediaDefaults& instance();
    // The terminator's half.
    static void destroy();
    // After the settings pool has read the stored settings: applies the
    // stored "MediaDefaults" unless it is older, and keeps the built-in state
    // as "MediaFactoryDefaults".
    static void load();
    // Writes "MediaDefaults".
    static void save();
    // Back to "MediaFactoryDefaults", telling the changes; false when it
    // does not read.
    bool restoreFactoryDefaults();
    // Takes over the lists of the entries both have, the filter attributes
    // and the layouts.
    void copyFrom(MediaDefaults& other, bool notify);

    int32 getVersion() const { return version; }
    // Takes over the caller's reference.
    void addSpecific(MediaSpecificDefaults* entry);
    // The entry whose type matches up to the first "|" of `mediaType`; with
    // `create` a visible entry of the full text is made when there is none.
    MediaSpecificDefaults* findSpecific(const char* mediaType, bool create);
    MediaSpecificDefaults* getSpecific(int32 index, bool includeHidden) const;
    int32 countSpecifics(bool includeHidden) const;

    UColumnList* getColumns(int32 list, bool copy) const;
    void setColumns(const UColumnList* layout, int32 list);
    void clearColumns();

    bool hasFilterAttribute(const char* id) const;
    // Each tells kFilterAttributesChanged later, when it changed anything.
    void addFilterAttribute(const char* id);
    void removeFilterAttribute(const char* id);
    std::vector<std::string> filterAttributeIds() const;

    // Takes over the caller's reference, as it is.
    void addUserAttributeRecord(UserAttribute* attribute);
    UserAttribute* findUserAttribute(const char* id) const;
    UserAttribute* findUserAttributeByName(const char16* name) const;
    // Gives the attribute an id of its own made from its name; takes over
    // the reference when true.
    bool addUserAttribute(UserAttribute* attribute);
    // Marks it removed and takes it out of every entry's list 0 and white
    // list and out of the filter attributes.
    void removeUserAttribute(const char* id);
    // One reference for the caller; null for an unknown type.
    static AttributeHandler* createUserAttributeHandler(const UserAttribute* attribute);
    // The user attribute type of a database column's value kind.
    static uint16 typeForValueKind(int32 kind);

    // The entries of the media types and contexts the program knows.
    void registerStandardEntries();

private:
    int32 version = kVersion;
    CmArray specifics;        // MediaSpecificDefaults, owned
    CmArray filterAttributes; // AttrRecord, owned
    CmArray userAttributes;   // UserAttribute, owned
    std::map<int32, UColumnList*> layouts;
};

} // namespace WzMedia
