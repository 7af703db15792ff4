#pragma once
// Named links: a URL with a title, an internal name, a language and an icon
// (GUrlEntry), and a list of them read from an XML attribute document
// (GUrlCollection). A document may carry one name in several languages;
// reading keeps the entry for the current user-interface language where one
// exists, else the one for any language (0), and keeps entries of other
// languages side by side when neither is there. The project window's web
// links and the favourites pool are collections of this kind.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

class FStream;
class FUrl;

class GUrlEntry : public CmObject
{
    CM_DECLARE_CLASS(GUrlEntry, CmObject)

    // Flag bit of an entry the user added (at run time or in his own file).
    static constexpr int32 kUserEntry = 0x1;
    // The language of an entry meant for every language.
    static constexpr int32 kAnyLanguage = 0;

    // Takes its own reference to the url and the icon. An empty title with a
    // url becomes the url's leaf name; without an icon the icon dictionary is
    // asked for the url's.
    GUrlEntry(FUrl* url = nullptr, const char16* title = nullptr, CmObject* icon = nullptr,
              const char16* name = nullptr, int32 language = kAnyLanguage);
    // Shares url and icon, each with a reference of its own.
    GUrlEntry(const GUrlEntry& other);
    GUrlEntry& operator=(const GUrlEntry&) = delete;
    ~GUrlEntry() override;

    // "Title", "Name", "Language", "Url". Restoring replaces the url with the
    // stored one and always succeeds.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Asks the icon dictionary for the url's icon when there is none yet.
    void resolveIcon();

    FUrl* getUrl() const { return url; }
    const Veltraxon::String& getName() const { return name; }
    const Veltraxon::String& getTitle() const { return title; }
    CmObject* getIcon() const { return icon; }
    int32 getLanguage() const { return language; }
    int32 getFlags() const { return flags; }
    void setFlags(int32 value) { flags = value; }
    bool isUserEntry() const { return (flags & kUserEntry) != 0; }

private:
    FUrl* url = nullptr;
    Veltraxon::String name;
    Veltraxon::String title;
    CmObject* icon = nullptr;
    int32 flags = 0;
    int32 language = kAnyLanguage;
};

class GUrlCollection : public CmObject
{
    CM_DECLARE_CLASS(GUrlCollection, CmObject)

    explicit GUrlCollection(uint8 flag = 0);
    // Clones of every entry.
    GUrlCollection(const GUrlCollection& other);
    GUrlCollection& operator=(const GUrlCollection&) = delete;
    ~GUrlCollection() override;

    int32 count() const { return static_cast<int32>(entries.size()); }
    // Null outside 0..count - 1; no reference added.
    GUrlEntry* at(int32 index) const;
    // Marks the entry as the user's and appends it, taking over the caller's
    // reference. False (nothing kept) for null.
    bool add(GUrlEntry* entry);
    // The first entry of exactly that name; null when none.
    GUrlEntry* findByName(const char16* name) const;
    // Releases every entry.
    void removeAll();

    // An XML attribute document with the root element, restored into the
    // collection; true when the document was read and restored.
    bool loadFromStream(FStream* stream, const char8* rootName);

    // Every entry in the object list "Entries".
    bool storeAttributes(FAttributes& attributes) override;
    // The "Entries" of class GUrlEntry merged by the language rule; entries
    // already here stay.
    bool restoreAttributes(FAttributes& attributes) override;

    uint8 getFlag() const { return flag; }

protected:
    // Appends, taking over the reference.
    void append(GUrlEntry* entry) { entries.push_back(entry); }
    // Merges one entry read from a document (taking over its reference) for
    // the current language.
    void merge(GUrlEntry* entry, int32 currentLanguage);

    std::vector<GUrlEntry*> entries;
    uint8 flag;
};
