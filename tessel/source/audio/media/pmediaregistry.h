#pragma once
// The one place every kind of medium makes itself known: a medium factory
// (a path to a medium of that kind) and a UI handler (which media it handles,
// the context-menu commands it offers and runs). The owners of each kind
// register at start-up, in the order factory, UI handler, path filter; the
// path filter lets anything that accepts paths accept those media too.
//
// The registry also tells the medium dependants (caches kept with a medium)
// when a medium reports a change.
//
// Registration happens on the main thread at start-up, but the media
// database's scanning threads look up factories from the first scan on, also
// while a late owner (a test, a plug-in's kind) still registers: the lists
// are guarded by the registry's lock, which no call to an entry holds (each
// runs on a copy of the list taken under it), and the process's registry is
// made once however many threads ask for it first.

#include "base/convert/uobjectfilter.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"

#include <vector>

class UMenu;
namespace Veltraxon
{
class IList;
}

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

// The registry as the host classes hand it out.
class IMediaRegistry : public Veltraxon::FUnknown
{
public:
    // The registry keeps a reference of its own; null is ignored.
    virtual void addMediumFactory(IMediumFactory* factory) = 0;
    virtual void addMediaUIHandler(IMediaUIHandler* handler) = 0;
    // The medium of a readable path from the first factory that makes one,
    // with that factory's reference; null for anything but a path, for a
    // path that cannot be read (no factory is asked) and when no factory
    // takes it.
    virtual IMedium* createMedium(Veltraxon::FUnknown* path) = 0;
    // The first handler that handles the medium, without a reference.
    virtual IMediaUIHandler* findUIHandler(Veltraxon::FUnknown* medium) = 0;
    // The commands of every handler of the medium, in registration order.
    virtual void appendCommands(Veltraxon::FUnknown* medium, UMenu* menu) = 0;
    // Offers the command to the medium's handlers in registration order and
    // stops at the first that answers 0; 1 when none took it.
    virtual tresult executeCommand(Veltraxon::FUnknown* medium, PMediaSelection* target,
                                   const char* category, const char* name, bool checkOnly) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IMediaRegistry() = default;
};

class PMediaRegistry : public CmObject, public IMediaRegistry
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::PMediaRegistry, CmObject)

public:
    // The process-wide registry, made on first use (from any thread); the
    // terminator "gMediaRegistry" releases it at shut-down.
    static PMediaRegistry& instance();
    // The process-wide registry when it exists; never makes one.
    static PMediaRegistry* existing();

    PMediaRegistry();
    PMediaRegistry(const PMediaRegistry&) = delete;
    PMediaRegistry& operator=(const PMediaRegistry&) = delete;
    ~PMediaRegistry() override;
    // Two registries would hold the same factories under one name.
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void addMediumFactory(IMediumFactory* factory) override;
    void addMediaUIHandler(IMediaUIHandler* handler) override;
    IMedium* createMedium(Veltraxon::FUnknown* path) override;
    IMediaUIHandler* findUIHandler(Veltraxon::FUnknown* medium) override;
    void appendCommands(Veltraxon::FUnknown* medium, UMenu* menu) override;
    tresult executeCommand(Veltraxon::FUnknown* medium, PMediaSelection* target, const char* category,
                           const char* name, bool checkOnly) override;

    // Entries that do not answer the interface count as none: null.
    int32 countFactories() const;
    int32 countHandlers() const;
    IMediumFactory* getFactory(int32 index) const;
    IMediaUIHandler* getHandler(int32 index) const;

    // Added once; a second add of the same dependant does nothing.
    void addMediumDependend(IMediumDependend* dependend);
    void removeMediumDependend(IMediumDependend* dependend);
    int32 countMediumDependends() const;
    // A medium reports a change: every dependant hears it, in the order of
    // adding (one removed meanwhile is not called any more).
    void mediumChanged(CmObject* medium);

private:
    // The entries that answer the interface, a reference each, in order.
    template <typename Interface>
    std::vector<Interface*> entriesOf(Veltraxon::IList* list) const;
    bool hasDependend(IMediumDependend* dependend) const;

    // Guards the three lists.
    mutable FLock lock{"PMediaRegistry"};
    // Host lists, one reference per entry, in registration order.
    Veltraxon::IList* factories;
    Veltraxon::IList* uiHandlers;
    std::vector<IMediumDependend*> dependends;
};

// The process-wide registry (made on first call).
IMediaRegistry* getMediaRegistry();

// Turns a medium of one class into the path of its file (its "FilePath"
// attribute), so that what accepts paths accepts the medium.
class MediumToPathFilter : public UObjectFilter
{
    CM_DECLARE_CLASS_NO_RECORD(WzMedia::MediumToPathFilter, UObjectFilter)

    explicit MediumToPathFilter(const char8* sourceClass) : UObjectFilter(sourceClass, "FPath") {}

    bool canConvert(CmObject* object) override;
    // The medium's own path with a reference added, or null.
    CmObject* convert(CmObject* object) override;
};

// Registers a MediumToPathFilter for the class with the global converter.
void addMediumToPathFilter(const char8* className);

} // namespace WzMedia
