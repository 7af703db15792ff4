#pragma once
// Stands in for the editing layer's preferences until it exists: the base of
// preference pages and the preference manager that files them under a path of
// folder names. The manager here only records what it was given; the editing
// layer's classes take these names over.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

class UView;
struct URect;

class GPreference : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GPreference, CmObject)

    explicit GPreference(const char16* title = nullptr) : name(title ? title : u"") {}

    const Veltraxon::String& getName() const { return name; }

    // Virtual operations that a page fills, in slot order (the dependent hook
    // `update` is CmObject's). The base does nothing.
    virtual void resetToDefaults() {}
    virtual void apply() {}
    // The view that edits the page inside `frame`; the caller takes over its
    // reference. None in the base.
    virtual UView* createView(const URect& frame);
    virtual void store() {}
    virtual void load() {}
    // True when the page is shown as a section of its folder's page.
    virtual bool isSection() const { return false; }

private:
    Veltraxon::String name;
};

class GPreferenceManager : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(GPreferenceManager, CmObject)

    GPreferenceManager() = default;
    GPreferenceManager(const GPreferenceManager&) = delete;
    GPreferenceManager& operator=(const GPreferenceManager&) = delete;
    // Releases the preferences it was given.
    ~GPreferenceManager() override;
    CmObject* clone() const override { return nullptr; }

    // The process-wide manager, or null: users test it first and skip their
    // registrations without one. Not held.
    static GPreferenceManager* instance();
    static void setInstance(GPreferenceManager* manager);

    // Takes over the caller's reference to `preference`. `path` is an array of
    // folder names ending with a null element; `sortKey` may be null. False,
    // with the preference released, for a null preference or path.
    bool addPreference(GPreference* preference, const char16* const* path, const char8* sortKey = nullptr);

    struct Entry
    {
        GPreference* preference;
        std::vector<Veltraxon::String> path;
        Veltraxon::String sortKey;
    };
    const std::vector<Entry>& getEntries() const { return entries; }

private:
    std::vector<Entry> entries;
};
