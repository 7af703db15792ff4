#pragma once
// The defaults pool: the program's preferences and remembered settings as
// named groups of typed values, each group with a version number.
//
// One global pool lives for the whole run. It is read from "Defaults.xml" in
// the first start-up step and written back at quit and when the preferences
// are applied. Lookups are by exact (case-sensitive) name; a group asked for
// under another version than it has is discarded, so that a component whose
// stored form changed starts afresh instead of reading values it no longer
// understands. Groups are kept sorted by name without regard to case.
//
// Objects that keep a state of their own register with the pool and have that
// state stored under "AutoSavers"; plain functions can run before a save
// (auto-savers) and after the registered objects were restored (auto-loaders).
// The pool is saved only once the objects were restored, so that a save early
// in the start-up cannot replace the file with an incomplete one.
//
// The file itself is written through the XML object archive, which lives in
// the storage layer above this one: storage installs the file functions at
// start-up (setFileFunctions). Without them loading and saving answer false.
//
// Plug-ins reach the global pool through IDefaultPool, IDefaultPool2 and
// IDefaultPool3, and make pools of their own with their own file through
// IPlugDefaults (FPlugDefaults). The pool is used on the GUI thread only.

#include "base/containers/cmorderedarray.h"
#include "base/object/cmobject.h"
#include "base/strings/fstring.h"
#include "base/values/fattributelist.h"

class CmLinkedList;
class FStream;

namespace Veltraxon
{

// The global pool; (group, key) accessors on version 0 groups, creating the
// group when it is missing.
class IDefaultPool : public FUnknown
{
public:
    virtual bool setInt(const char8* group, const char8* key, int32 value) = 0;
    // 1 when found (value set), 0 otherwise.
    virtual int32 getInt(const char8* group, const char8* key, int32& value) = 0;
    virtual bool setFloat(const char8* group, const char8* key, double value) = 0;
    // 1 when found (value set), 0 otherwise.
    virtual int32 getFloat(const char8* group, const char8* key, double& value) = 0;
    // The text is copied.
    virtual bool setString8(const char8* group, const char8* key, const char8* text) = 0;
    // Valid while the value is unchanged; null when missing.
    virtual const char8* getString8(const char8* group, const char8* key) = 0;
    // A framework object is stored as an object the group owns; any other
    // interface is stored as it is. Either way the caller's reference is taken over.
    virtual bool setInterface(const char8* group, const char8* key, FUnknown* object) = 0;
    // No reference added; null when missing.
    virtual FUnknown* getInterface(const char8* group, const char8* key) = 0;

    // 14960B00-A15411D5-BECC00A0-C9A636BC
    static const FUID iid;

protected:
    ~IDefaultPool() = default;
};

class IDefaultPool2 : public IDefaultPool
{
public:
    virtual bool setWideString(const char8* group, const char8* key, const char16* text) = 0;
    virtual const char16* getWideString(const char8* group, const char8* key) = 0;

    // 6A534E7E-FB5C424C-8FA86035-6CAA9C13
    static const FUID iid;

protected:
    ~IDefaultPool2() = default;
};

class IDefaultPool3 : public IDefaultPool2
{
public:
    // The 16-bit text operations again, for plug-ins built against this version.
    virtual bool setString16(const char8* group, const char8* key, const char16* text) = 0;
    virtual const char16* getString16(const char8* group, const char8* key) = 0;

    // 1464F3B4-08D64A65-AFB8066A-898649A4
    static const FUID iid;

protected:
    ~IDefaultPool3() = default;
};

// A plug-in's own pool with its own settings file; the host never loads or
// saves it by itself.
class IPlugDefaults : public FUnknown
{
public:
    // The settings file `name` + ".xml" (settings folder, else the application
    // folder) with that root element, read into this pool.
    virtual bool load(const char16* name, const char8* rootElement) = 0;
    // This pool written to that settings file in the settings folder.
    virtual bool save(const char16* name, const char8* rootElement) = 0;

    // 29B1D8E3-917342F5-B2D5ED9B-77AB84DF
    static const FUID iid;

protected:
    ~IPlugDefaults() = default;
};

} // namespace Veltraxon

// One settings group. Conversions between kinds are those of FAttributeValue.
class FDefaults : public CmObject
{
    CM_DECLARE_CLASS(FDefaults, CmObject)

    using ValueList = FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>;

    explicit FDefaults(const char8* name = nullptr, int32 version = 0);
    // A copy of each value, as the values copy themselves.
    FDefaults(const FDefaults& other);
    FDefaults& operator=(const FDefaults&) = delete;
    ~FDefaults() override;

    // By name without regard to case.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;

    // "Group", "Version" (when not 0) and "Values" (when a value is archived).
    bool storeAttributes(FAttributes& attributes) override;
    // False when the list names no group.
    bool restoreAttributes(FAttributes& attributes) override;

    const FString& getName() const { return name; }
    int32 getVersion() const { return version; }
    // No value list or an empty one.
    bool isEmpty() const;
    ValueList& getValues() { return values; }

    // 0 when missing.
    int32 getInt(const char8* key) const;
    // False, value untouched, when missing or not a number.
    bool getInt(const char8* key, int32& value) const;
    // The stored integer, else the text read as a number, else 0.
    int64 getInt64(const char8* key) const;
    bool getInt64(const char8* key, int64& value) const;
    // The stored double, else the text read as a number, else 0.
    double getFloat(const char8* key) const;
    bool getFloat(const char8* key, double& value) const;
    // Texts or null; valid while the value is unchanged.
    const char16* getString(const char8* key) const { return getWideString(key); }
    const char16* getWideString(const char8* key) const;
    const char8* getString8(const char8* key) const;
    // An object of the class (any object without a class), else null; no
    // reference added.
    CmObject* getObject(const char8* key, const char8* className = nullptr) const;

    bool setInt(const char8* key, int32 value);
    bool setInt64(const char8* key, int64 value);
    bool setFloat(const char8* key, double value);
    // The text is copied.
    bool setString8(const char8* key, const char8* text);
    bool setWideString(const char8* key, const char16* text);
    // The group takes over the caller's reference; null removes the key.
    bool setObject(const char8* key, CmObject* object);
    // A foreign interface, stored as it is; the caller's reference is taken over.
    bool setInterface(const char8* key, Veltraxon::FUnknown* unknown);
    // The interface of an interface value; no reference added.
    Veltraxon::FUnknown* getInterface(const char8* key) const;

    // Store only when the key is absent: false when present.
    bool initInt(const char8* key, int32 value);
    bool initInt64(const char8* key, int64 value);
    bool initFloat(const char8* key, double value);
    bool initWideString(const char8* key, const char16* text);
    bool initString8(const char8* key, const char8* text);

    // True when a value was removed.
    bool removeValue(const char8* key);

    // Case-insensitive order of group names (ASCII letters), whatever the locale.
    static int32 compareNames(const char8* a, const char8* b);

private:
    bool hasValue(const char8* key) const;

    FString name;
    ValueList values;
    int32 version;
};

class FDefaultPool : public CmObject, public Veltraxon::IDefaultPool3
{
    CM_DECLARE_CLASS_IDENTITY(FDefaultPool, CmObject)

    using Function = void (*)();
    // What storage installs: read a settings file into an object, and write an
    // object's state to one (the previous file kept when writing fails).
    using LoadFunction = bool (*)(const char16* fileName, const char8* rootElement, CmObject* object);
    using SaveFunction = bool (*)(const char16* fileName, const char8* rootElement, CmObject* object);

    static constexpr const char16* kFileName = u"Defaults.xml";
    static constexpr const char8* kRootElement = "Defaults";

    FDefaultPool();
    FDefaultPool(const FDefaultPool&) = delete;
    FDefaultPool& operator=(const FDefaultPool&) = delete;
    ~FDefaultPool() override;
    // Pools are not copied.
    CmObject* clone() const override { return nullptr; }

    // The program-wide pool, made on first use and destroyed at exit.
    static FDefaultPool* instance();

    // Answers the three pool interfaces; counting does nothing (the global
    // pool lives for the whole run), both operations answer 1.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // "Entries" (the groups that are not empty) and "AutoSavers".
    bool storeAttributes(FAttributes& attributes) override;
    // Replaces the groups; keeps "AutoSavers" for restoreAutoSavers.
    bool restoreAttributes(FAttributes& attributes) override;

    // Virtual operations in slot order.
    bool setInt(const char8* group, const char8* key, int32 value) override;
    int32 getInt(const char8* group, const char8* key, int32& value) override;
    bool setFloat(const char8* group, const char8* key, double value) override;
    int32 getFloat(const char8* group, const char8* key, double& value) override;
    bool setString8(const char8* group, const char8* key, const char8* text) override;
    const char8* getString8(const char8* group, const char8* key) override;
    bool setWideString(const char8* group, const char8* key, const char16* text) override;
    const char16* getWideString(const char8* group, const char8* key) override;
    bool setString16(const char8* group, const char8* key, const char16* text) override;
    const char16* getString16(const char8* group, const char8* key) override;
    bool setInterface(const char8* group, const char8* key, Veltraxon::FUnknown* object) override;
    Veltraxon::FUnknown* getInterface(const char8* group, const char8* key) override;

    bool setInt(const char8* group, const char8* key, int64 value);
    bool getInt64(const char8* group, const char8* key, int64& value);
    // An object of the class under the key in the group of that version
    // (the group made when missing); no reference added.
    CmObject* getObject(const char8* group, const char8* key, const char8* className, int32 version = 0);
    // The group takes over the caller's reference; null removes the key.
    bool setObject(const char8* group, const char8* key, CmObject* object, int32 version = 0);

    // The group of exactly this name and version; a group of this name with
    // another version is removed (its values are lost). Null while closed, for
    // a null or empty name, and when missing without `create`.
    FDefaults* getDefaults(const char8* name, int32 version = 0, bool create = true);
    void removeDefaults(const char8* name, int32 version = 0);
    // Removes all groups and registered objects and closes the pool: lookups
    // find and make nothing from then on.
    void clear();
    int32 countGroups() const;
    FDefaults* groupAt(int32 index) const;

    // Registers an object whose state goes under "AutoSavers" (not held).
    void addObject(CmObject* object);
    static void addAutoSaver(Function function);
    static void addAutoLoader(Function function);

    // Reads "Defaults.xml" (settings folder, else the application folder).
    bool load();
    // Restores the registered objects from what was read, runs the
    // auto-loaders and allows saving.
    bool restoreAutoSavers();
    // Runs the auto-savers when asked to and writes "Defaults.xml" to the
    // settings folder; false before restoreAutoSavers and when the write fails.
    bool save(bool runAutoSavers);
    // Reads the binary defaults file of old versions ("<application> Defaults"
    // in the settings folder) with a format version up to `maximumVersion`.
    bool importLegacyFile(int32 maximumVersion);
    // The same from a stream standing at the file's start.
    bool importLegacyStream(FStream& stream, int32 maximumVersion);

    bool isLoaded() const { return loaded != 0; }
    bool isClosed() const { return closed != 0; }
    int32 getLegacyVersion() const { return legacyVersion; }

    static void setFileFunctions(LoadFunction load, SaveFunction save);
    static LoadFunction getLoadFunction();
    static SaveFunction getSaveFunction();

protected:
    // The group for a (group, key) accessor: version 0, made when missing.
    FDefaults* groupFor(const char8* name) { return getDefaults(name, 0, true); }
    void insertSorted(FDefaults* group);
    void restoreLegacyStates(FAttributes& states);

    CmLinkedList* groups;
    CmLinkedList* objects;
    FAttributes* storedStates = nullptr;
    uint8 loaded = 0;
    uint8 closed = 0;
    int32 legacyVersion = -1;
};

// A plug-in's own pool, counted for real.
class FPlugDefaults : public FDefaultPool, public Veltraxon::IPlugDefaults
{
    CM_DECLARE_CLASS_IDENTITY(FPlugDefaults, FDefaultPool)

    FPlugDefaults() = default;
    ~FPlugDefaults() override = default;

    // A new pool's IPlugDefaults part with one reference.
    static Veltraxon::FUnknown* createInstance();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool load(const char16* name, const char8* rootElement) override;
    bool save(const char16* name, const char8* rootElement) override;
};
