#pragma once
// What the media library offers the audio files, as far as they ask it: its
// interfaces for medium factories and medium UI handlers, the selection
// handed to a UI handler, the registry that keeps factories and handlers, and
// the open project's root (the pool's insertion of media is
// PPool::insertIntoProject). The "Media database" issues replace these under their
// names.

#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <string>
#include <vector>

class UMenu;

namespace WzMedia
{
class IMedium;
class PAttributes;

class IMediumFactory : public Veltraxon::FUnknown
{
public:
    // The medium of the object (a path), with one reference; null when the
    // factory makes none of it.
    virtual IMedium* createMedium(Veltraxon::FUnknown* object) = 0;
    virtual ~IMediumFactory() = default;

    static const Veltraxon::FUID iid;
};

// The items a UI handler works on: each a medium object and its attributes.
class PMediaSelection : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PMediaSelection, CmObject)

    PMediaSelection() = default;
    PMediaSelection(const PMediaSelection& other);
    ~PMediaSelection() override;

    // Holds a reference to each given object (either may be null).
    void addItem(CmObject* object, PAttributes* attributes);
    int32 countItems() const { return static_cast<int32>(items.size()); }
    CmObject* getItemObject(int32 index) const;
    PAttributes* getItemAttributes(int32 index) const;

private:
    struct Item
    {
        CmObject* object;
        PAttributes* attributes;
    };
    std::vector<Item> items;
};

class IMediaUIHandler : public Veltraxon::FUnknown
{
public:
    virtual bool canHandle(Veltraxon::FUnknown* medium) = 0;
    virtual void appendContextMenu(Veltraxon::FUnknown* medium, UMenu* menu) = 0;
    // 0: handled (or can be, with `checkOnly`); 1: not handled.
    virtual tresult handleCommand(PMediaSelection* selection, const char* category, const char* name,
                                  bool checkOnly) = 0;
    virtual ~IMediaUIHandler() = default;

    static const Veltraxon::FUID iid;
};

// What wants to hear of changed media (a cache kept with a medium, say).
class IMediumDependend
{
public:
    // A medium reported a change; the medium is the media item itself.
    virtual void mediumChanged(CmObject* medium) = 0;

protected:
    ~IMediumDependend() = default;
};

// The media library's registry of factories and UI handlers; each keeps one
// reference. Medium dependants are not held: each removes itself before it
// goes.
class PMediaRegistry
{
public:
    static PMediaRegistry& instance();

    void addMediumFactory(IMediumFactory* factory);
    void addMediaUIHandler(IMediaUIHandler* handler);
    int32 countFactories() const { return static_cast<int32>(factories.size()); }
    int32 countHandlers() const { return static_cast<int32>(handlers.size()); }
    IMediumFactory* getFactory(int32 index) const { return factories.at(static_cast<std::size_t>(index)); }
    IMediaUIHandler* getHandler(int32 index) const { return handlers.at(static_cast<std::size_t>(index)); }

    // Added once; a second add of the same dependant does nothing.
    void addMediumDependend(IMediumDependend* dependend);
    void removeMediumDependend(IMediumDependend* dependend);
    int32 countMediumDependends() const { return static_cast<int32>(dependends.size()); }
    // A medium reports a change: every dependant hears it, in the order of
    // adding (one removed meanwhile is not called any more).
    void mediumChanged(CmObject* medium);

private:
    std::vector<IMediumDependend*> dependends;
    std::vector<IMediumFactory*> factories;
    std::vector<IMediaUIHandler*> handlers;
};

} // namespace WzMedia
