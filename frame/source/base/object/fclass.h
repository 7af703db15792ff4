#pragma once
// Class records and the class registry: every class that must be creatable by
// name (archives, presets, factories, undo snapshots) owns one static FClass,
// registered from a static initialiser. Records live as long as the process.

#include "base/object/ftypes.h"

class CmObject;

class FClass
{
public:
    using CreateFunction = CmObject* (*)();

    FClass(const char* name, FClass* parent, CreateFunction create, uint32 instanceSize, uint16 version);
    // Alias record: reading `aliasName` creates objects of `existing`, and
    // objects of `existing` are written under `aliasName` from now on.
    FClass(FClass& existing, const char* aliasName);

    FClass(const FClass&) = delete;
    FClass& operator=(const FClass&) = delete;

    const char* getName() const { return name; }
    const char* getPersistentName() const { return persistentName; }
    FClass* getParent() const { return parent; }
    uint16 getInstanceSize() const { return instanceSize; }
    uint16 getVersion() const { return version; }

    bool nameEquals(const char* text) const;
    CmObject* createInstance() const;
    // True for this record's name or any name on its parent chain (byte-exact).
    bool isA(const char* text) const;

private:
    const char* name;
    const char* persistentName;
    FClass* parent;
    uint16 instanceSize;
    uint16 version;
    CreateFunction create;
};

class FClassRegistry
{
public:
    // The one registry; made by the first record that registers.
    static FClassRegistry* instance();

    FClass* find(const char* name) const;
    CmObject* createInstance(const char* name) const;
    void add(FClass* record);
    // Every record (aliases included) in name order, for tools that visit all
    // classes; the index of the n-th record walks the tree, so a full visit
    // is quadratic in the number of classes.
    int32 count() const;
    FClass* at(int32 index) const;

    ~FClassRegistry();

private:
    FClassRegistry();
    struct Tree;
    Tree* tree;
};
