#pragma once
// A folder of the disk as the media list shows it: a medium ("MediaType"
// "Folder", "FilePath", "FileName") that is also a container whose entries
// come out as media. The folder factory and UI handler register with the
// media registry at start-up, so that a folder path becomes a folder medium
// wherever media are made, "Navigate"/"Inside" applies to folders only, and a
// dragged folder medium turns into its path.
//
// Iterating reads the folder in the file system's order and leaves out what
// the media scan leaves out: folders the scan states exclude and invisible
// files. Files become the media the media database makes of them; links
// count as what they point to. Once the media library has shut down it
// yields nothing.

#include "audio/files/audiofile.h"
#include "audio/media/pmediaregistry.h"
#include "base/object/cmobject.h"

class FFileIterator;
class FPath;

namespace WzMedia
{

class FileSystemCache;
class PAttributes;

class IMediaIterator : public Veltraxon::FUnknown
{
public:
    // The next entry as a new medium (the caller's reference), null at the end.
    virtual IMedium* next() = 0;
    // The path of the entry last read (no reference added), null before the
    // first and at the end.
    virtual FPath* currentPath() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IMediaIterator() = default;
};

class IMediaContainer : public Veltraxon::FUnknown
{
public:
    // A new iterator over the entries; the caller owns it.
    virtual IMediaIterator* newIterator() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IMediaContainer() = default;
};

class FolderMedium : public IMedium, public IMediaContainer, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::FolderMedium, CmObject)

public:
    // Takes over the caller's reference to the path (null: no folder).
    explicit FolderMedium(FPath* path);
    // Shares the path and the attribute set.
    FolderMedium(const FolderMedium& other);
    FolderMedium& operator=(const FolderMedium&) = delete;
    ~FolderMedium() override;
    CmObject* clone() const override { return new FolderMedium(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Made on the first call, the same set afterwards. A volume's root, whose
    // own name is empty, is named by the volume and that name is read-only.
    IAttributes* getInfo() override;
    // Nothing of a folder is written.
    bool saveInfo() override { return true; }
    bool setChunkEnabled(const char* /*id*/, bool /*on*/) override { return false; }
    bool canWrite() override { return false; }
    // Whether the native file system can read the folder.
    bool isAvailable() override;

    IMediaIterator* newIterator() override;

    FPath* getPath() const { return path; }

private:
    FPath* path = nullptr;
    PAttributes* attributes = nullptr;
};

class FolderMediumIterator : public IMediaIterator, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::FolderMediumIterator, CmObject)
    CmObject* clone() const override { return new FolderMediumIterator(*this); }

public:
    // Takes a reference to the folder and lists it, links followed to their
    // targets. The media database's files come from `cache`, else from the
    // process's cache at each step.
    explicit FolderMediumIterator(FPath* folder, FileSystemCache* cache = nullptr);
    // Shares the listing (and so its position) and the folder, each with a
    // reference of its own; the entry last read is copied.
    FolderMediumIterator(const FolderMediumIterator& other);
    FolderMediumIterator& operator=(const FolderMediumIterator&) = delete;
    ~FolderMediumIterator() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Null without a media database or a native file system.
    IMedium* next() override;
    FPath* currentPath() override { return current; }

private:
    FFileIterator* files = nullptr;
    FPath* folder = nullptr;
    FPath* current = nullptr;
    FileSystemCache* cache = nullptr;
};

class FolderMediumFactory : public IMediumFactory, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(WzMedia::FolderMediumFactory, CmObject)

    FolderMediumFactory() = default;
    FolderMediumFactory(const FolderMediumFactory&) : IMediumFactory(), CmObject() {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // A folder medium of a copy of a native folder path; null for anything else.
    IMedium* createMedium(Veltraxon::FUnknown* object) override;
};

class FolderMediumUIHandler : public IMediaUIHandler, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(WzMedia::FolderMediumUIHandler, CmObject)

    FolderMediumUIHandler() = default;
    FolderMediumUIHandler(const FolderMediumUIHandler&) : IMediaUIHandler(), CmObject() {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool canHandle(Veltraxon::FUnknown* medium) override;
    // Folders offer no commands of their own.
    void appendContextMenu(Veltraxon::FUnknown* /*medium*/, UMenu* /*menu*/) override {}
    // "Navigate"/"Inside" applies (0) when the selection's first medium, as
    // its file's medium, is a folder; everything else answers 1.
    tresult handleCommand(PMediaSelection* selection, const char* category, const char* name,
                          bool checkOnly) override;
};

// The start-up's registration (initialiser "FolderMedium"): the factory, the
// UI handler and the medium-to-path filter, once per process.
bool registerFolderMedium();

} // namespace WzMedia
