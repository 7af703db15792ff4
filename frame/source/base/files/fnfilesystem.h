#pragma once
// FNFileSystem, the program's one native file system: every file and folder
// operation on the computer's disks goes through it. It implements the file
// system contract (FFileSystem) on the platform's file calls and adds its own
// operations (dialogs, volumes, trash, folder utilities, file facts, names and
// error texts). Other modules and plug-ins reach it through IFileSystem2,
// which the host classes answer.
//
// Locations are path objects. A native path (FNPath) is worked on directly, so
// a change of name made by an operation is seen in the caller's object; a
// "file" URL is turned into a temporary native path; anything else is no disk
// path and the operation answers failure.
//
// Every change the program makes on disk through this object is reported as a
// "PathChanged" message carrying a FileSystemChange, posted through the
// messenger to the change receiver (the file-system monitor) and delivered
// later on the GUI thread. Without a receiver or a messenger (start-up,
// shut-down) nothing is reported and the operations still work.
//
// Streams made by createFile and openFile are FFileStream objects: buffered C
// library streams with a 16384-byte buffer, or plain descriptors with mode bit
// 32. They belong to the caller until given back through closeFile.

#include "base/containers/cmlinkedlist.h"
#include "base/files/ffilesystem.h"
#include "base/strings/vstring.h"

class CmContainer;
class FFileType;
class FNPath;
class FUrl;
struct FileTypeRecord;

namespace Veltraxon
{
class IBStream;
class IList;
class ITime;

class IFileSystem : public FUnknown
{
public:
    // Modes are reduced to bits 1, 2, 4 and 8. kResultOk, kResultFalse, or
    // kInvalidArgument when the path is no native path.
    virtual tresult createFile(IPath2* path, int32 mode, IBStream** stream) = 0;
    virtual tresult openFile(IPath2* path, int32 mode, IBStream** stream) = 0;
    virtual tresult closeFile(IBStream* stream) = 0;
    // A path marked as a folder is removed with its content.
    virtual tresult remove(IPath2* path) = 0;
    // kResultOk when it exists, kResultFalse when not; also into `*result`.
    virtual tresult exists(IPath2* path, bool* result) = 0;
    virtual tresult rename(IPath2* path, const char16* newName) = 0;
    virtual tresult move(IPath2* source, IPath2* destination, bool updateSource) = 0;
    // Rewrites the terminated name in place: kResultOk when it changed.
    virtual tresult makeLegalName(char16* name) = 0;
    // A new native path (the caller's reference) from a path or URL text.
    virtual tresult createPath(const char16* text, IPath2** path) = 0;
    virtual tresult askForFile(bool save, const char16* prompt, FileTypeRecord* type, IPath2** path) = 0;

    static const FUID iid;

protected:
    ~IFileSystem() = default;
};

class IFileSystem2 : public IFileSystem
{
public:
    virtual tresult folderExists(IPath2* path) = 0;
    virtual tresult createFolder(IPath2* path) = 0;
    // Reserved: sets `*value` to 0.
    virtual tresult reservedPathQuery(IPath2* path, int32* value) = 0;
    virtual tresult askForFolder(bool create, const char16* prompt, IPath2* start, IPath2** path) = 0;
    // `which` 0 the creation date, 1 the last content change.
    virtual tresult getFileTime(IPath2* path, int32 which, ITime* time) = 0;
    virtual tresult askForFiles(const char16* prompt, FileTypeRecord* types, int32 count, int16 typeIndex,
                                IPath2* start, int32 flags, IList** paths) = 0;

    static const FUID iid;

protected:
    ~IFileSystem2() = default;
};

} // namespace Veltraxon

// Archives that other code opened and registered are reachable through archive
// URLs ("qebsound://<identifier>/Sounds/a.wav"); such paths are no disk paths,
// and the native file system hands their operations to the archive. The
// registry of archives lives above this layer and installs itself here at
// start-up; without it no path lies in an archive.
class FArchivePathResolver
{
public:
    // The archive's file system (one reference for the caller) and, in
    // `innerPath`, the path inside it (one reference); null, with `innerPath`
    // null, when the path lies in no registered archive.
    virtual FFileSystem* resolve(FPath* path, FPath*& innerPath) = 0;
    // Whether the path names an existing folder inside a registered archive.
    virtual bool folderExists(FPath* path) = 0;
    // The folder listed as archive URLs; null when it lies in no registered
    // archive or cannot be listed.
    virtual FFileIterator* newIterator(FPath* folder) = 0;
    // Whether a raw path text lies in a registered archive, and whether it
    // names an archive's root.
    virtual bool isRegisteredText(const char16* text) = 0;
    virtual bool isArchiveRootText(const char16* text) = 0;
    // Adds a root folder path (FNPath) for every registered archive.
    virtual void appendRoots(CmContainer* result) = 0;
    // Forgets every registration; called when the native file system ends.
    virtual void terminate() = 0;

protected:
    ~FArchivePathResolver() = default;
};

// One change on disk as the monitor receives it. `path` is the subject used to
// find listeners: a copy of the reported path, or of the old path when the
// reported one is not native.
class FileSystemChange : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FileSystemChange, CmObject)

    enum Kind
    {
        kWritten = 1,
        kRemoved = 2,
        kRenamed = 4
    };

    // Takes over the three paths (each may be null).
    FileSystemChange(int32 kind, FNPath* path, FNPath* newPath, FNPath* oldPath);
    FileSystemChange(const FileSystemChange& other);
    FileSystemChange& operator=(const FileSystemChange&) = delete;
    ~FileSystemChange() override;

    CmObject* clone() const override { return new FileSystemChange(*this); }

    int32 getKind() const { return kind; }
    FNPath* getPath() const { return path; }
    FNPath* getNewPath() const { return newPath; }
    FNPath* getOldPath() const { return oldPath; }

private:
    int32 kind;
    FNPath* path;
    FNPath* newPath;
    FNPath* oldPath;
};

// The volume that holds a path, told by two texts: the mounted device (or
// share) and the kernel's device number of the file system. Two records
// name one volume only when both texts agree, ignoring case.
class FVolumeRecord : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FVolumeRecord, CmObject)

    FVolumeRecord(const char16* source, const char16* device) : source(source), device(device) {}
    FVolumeRecord(const FVolumeRecord& other) = default;
    CmObject* clone() const override { return new FVolumeRecord(*this); }

    const Veltraxon::String& getSource() const { return source; }
    const Veltraxon::String& getDevice() const { return device; }
    // Another FVolumeRecord with equal texts, ignoring case.
    bool isEqual(const CmObject* other) const override;
    // Either may be null: null differs from every record, also from null.
    static bool sameVolume(const FVolumeRecord* first, const FVolumeRecord* second);

private:
    Veltraxon::String source;
    Veltraxon::String device;
};

class FNFileSystem : public FFileSystem, public Veltraxon::IFileSystem2
{
    CM_DECLARE_CLASS_IDENTITY(FNFileSystem, FFileSystem)

    // Open mode bits.
    enum ModeBits
    {
        kModeRead = 1,
        kModeUpdate = 2,
        kModeReader = 4, // no effect here; readers pass kModeRead | kModeReader
        kModeUpdateToo = 8,
        kModeUnbuffered = 32
    };
    // "????": no type and creator codes are written.
    static constexpr uint32 kNoCreator = 0x3F3F3F3F;
    static constexpr char16 kSeparator = u'/';
    // Program file error codes.
    enum ErrorCodes
    {
        kFileError = -2000,
        kIOError = -2001,
        kNotFoundError = -2002,
        kNameTooLongError = -2003,
        kDiskFullError = -2004,
        kPermissionError = -2006
    };

    // The program's instance becomes this object.
    FNFileSystem();
    // Same creator, its own copy of the listener list, its own reference to
    // the same default folder; not the program's instance.
    FNFileSystem(const FNFileSystem& other);
    FNFileSystem& operator=(const FNFileSystem&) = delete;
    ~FNFileSystem() override;

    // The program's native file system; null outside its lifetime.
    static FNFileSystem* instance() { return theInstance; }

    CmObject* clone() const override { return new FNFileSystem(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // FFileSystem
    FStream* createFile(FPath* path, int32 mode, int* error) override;
    FStream* openFile(FPath* path, int32 mode, int* error) override;
    // False when the close fails (written data that did not reach the disk);
    // the stream is released either way.
    bool closeFile(FStream* stream) override;
    bool removeFile(FPath* path) override;
    bool exists(FPath* path) override;
    // Never replaces an entry of the new name.
    bool rename(FPath* path, const char16* newName) override;
    bool move(FPath* source, FPath* destination, bool updateSource) override;
    // The target path as a new reference owned by the caller, or null.
    FPath* copyFile(FPath* source, FPath* destination, UProgressHook* progress, int* error) override;
    FPath* askForNewFolder(const char16* prompt, FPath* start) override;
    FPath* askForFolder(const char16* prompt, FPath* start) override;
    bool createFolder(FPath* path) override;
    bool setCurrentFolder(FPath* path) override;
    bool getVolumeName(FPath* path, Veltraxon::String& name) override;
    bool removeFolder(FPath* path, bool recursive) override;
    bool getFileDates(FPath* path, CmTime& modified, CmTime& created) override;
    int64 getFileSize(FPath* path) override;
    int64 getStreamSize(FStream* stream) override;
    bool makeLegalName(Veltraxon::String& name, char16 replacement) override;
    FFileIterator* newIterator(FPath* folder, bool resolveAliases) override;

    // Added operations, in slot order.
    virtual FPath* askForFileToOpen(const char16* prompt, FFileType* type, FPath* start, CmObject* custom,
                                    int32 customValue);
    virtual FPath* askForFileToOpenOfTypes(const char16* prompt, CmContainer* types, int16 typeIndex,
                                           FPath* start, CmObject* custom, int32 customValue,
                                           CmObject* window);
    virtual int32 askForFilesToOpen(const char16* prompt, CmContainer* result, CmContainer* types,
                                    int16 typeIndex, FPath* start, CmObject* custom, int32 customValue,
                                    CmObject* window);
    virtual FPath* askForFileToSave(const char16* prompt, FFileType* type, FPath* start, CmObject* custom,
                                    int32 customValue, CmObject* window);
    virtual FPath* askForFileToSaveOfTypes(const char16* prompt, CmContainer* types, int16 typeIndex,
                                           FPath* start, CmObject* custom, int32 customValue,
                                           CmObject* window);
    // Makes the folders below `source` (not its files) again below
    // `destination`; hidden folders are made but not descended into. False
    // when an entry does not lie below the source.
    virtual bool copyFolderTree(FNPath* source, FNPath* destination);
    // Copies the files of `source` and, `depth` levels down (-1: all), its
    // folders; what cannot be copied is skipped.
    virtual void copyFolder(FNPath* source, FNPath* destination, int32 depth);
    // True when nothing but empty folders lay below; the folder itself stays.
    virtual bool removeEmptyFolders(FNPath* folder);
    virtual bool isFolderEmpty(FNPath* folder);
    // Into the user's trash; a name taken there gets a time-of-day suffix first.
    virtual bool moveToTrash(FPath* path);
    virtual bool changeFileType(FPath* path, FFileType* type);
    // Marks the path as a folder when it is one.
    virtual bool folderExists(FPath* path);
    // Adds copies of the entries named exactly `name` below the folder; 0.
    virtual int32 findFiles(const char16* name, FNPath* folder, CmContainer* result);
    virtual int32 reservedCount();
    // The size as text ("%.3f %s" with "Bytes", "KB", "MB" or "GB");
    // `largestUnit` 1 bytes, 2 KB, 3 MB, else GB. False for an empty or
    // missing file.
    virtual bool formatFileSize(FPath* path, Veltraxon::String& text, int32 largestUnit);
    virtual bool addVolumeListener(CmObject* listener);
    virtual bool removeVolumeListener(CmObject* listener);
    // Volume kinds are bits: 2 hard disk, 4 removable drive, 8 compact disc,
    // 32 network drive, 64 mounted data package. Adds the root folders of the
    // volumes of the kinds in the mask (the container takes them over): the
    // data packages first, then the mounts in mount-table order.
    virtual void getVolumes(CmContainer* result, int32 kindMask);
    // 0 when it cannot be told.
    virtual int32 getVolumeKind(FPath* path);
    // Null for anything but 2, 4, 8 and 32.
    virtual const char16* getVolumeKindText(int32 kind);
    // The mount point holding the path (or its folder, when the path does
    // not exist yet); a new reference, or null.
    virtual FNPath* getVolumeRoot(FPath* path);
    // The volume record of the mount that holds the path (or its folder, when
    // the path does not exist yet); a new reference, or null for no native
    // path, a path inside a data package or an unreadable mount table.
    FVolumeRecord* volumeOf(FPath* path);
    // Bytes free to the user; false with `free` 2147483647 when the volume
    // cannot be reached. `total` is set to 0 first.
    virtual bool getFreeSpace(FPath* path, uint64& free, uint64* total);
    virtual bool isWritable(FPath* path);
    // Write protection is the owner's permissions here, which the program
    // does not change for the user: always false.
    bool setWritable(FPath* path, bool writable);
    virtual bool reservedPathTest(FPath* path);
    virtual bool isHidden(FPath* path);
    // The location must be a URL whose handler opens: the handler's stream,
    // which stays the handler's. Null otherwise.
    virtual FStream* openUrl(FPath* url);
    virtual bool reservedState();
    virtual bool isAbsolute(FPath* path);
    virtual bool isRootFolder(const char16* pathText);
    virtual void setCreator(uint32 code);
    virtual uint32 getCreator();
    virtual void notifyChange(int32 kind, FPath* path, FPath* oldPath);

    // Volume helpers (not virtual).
    // Called by the platform event handling with "VolMount" or "VolUnmount"
    // and the volume's root folder (may be null): posts one message of that
    // name, with a copy of the root under "kRootPath", to every volume
    // listener. False, and nothing posted, for any other name.
    bool handleVolumeEvent(const char* name, FNPath* root);
    // The name of the whole disk that holds the path ("sdb" for a volume on
    // sdb1); false when it cannot be told.
    bool getDiskName(FPath* path, Veltraxon::String& name);
    // A device name cut after its first run of digits ("disk2s10" gives
    // "disk2"); a text beginning with '/' stays whole.
    static void wholeDiskName(const Veltraxon::String& deviceName, Veltraxon::String& name);
    // Always 0; the media library keeps it with each volume record.
    static int32 reservedVolumeValue() { return 0; }

    // IFileSystem
    tresult createFile(Veltraxon::IPath2* path, int32 mode, Veltraxon::IBStream** stream) override;
    tresult openFile(Veltraxon::IPath2* path, int32 mode, Veltraxon::IBStream** stream) override;
    tresult closeFile(Veltraxon::IBStream* stream) override;
    tresult remove(Veltraxon::IPath2* path) override;
    tresult exists(Veltraxon::IPath2* path, bool* result) override;
    tresult rename(Veltraxon::IPath2* path, const char16* newName) override;
    tresult move(Veltraxon::IPath2* source, Veltraxon::IPath2* destination, bool updateSource) override;
    tresult makeLegalName(char16* name) override;
    tresult createPath(const char16* text, Veltraxon::IPath2** path) override;
    tresult askForFile(bool save, const char16* prompt, FileTypeRecord* type,
                       Veltraxon::IPath2** path) override;
    // IFileSystem2
    tresult folderExists(Veltraxon::IPath2* path) override;
    tresult createFolder(Veltraxon::IPath2* path) override;
    tresult reservedPathQuery(Veltraxon::IPath2* path, int32* value) override;
    tresult askForFolder(bool create, const char16* prompt, Veltraxon::IPath2* start,
                         Veltraxon::IPath2** path) override;
    tresult getFileTime(Veltraxon::IPath2* path, int32 which, Veltraxon::ITime* time) override;
    tresult askForFiles(const char16* prompt, FileTypeRecord* types, int32 count, int16 typeIndex,
                        Veltraxon::IPath2* start, int32 flags, Veltraxon::IList** paths) override;

    // File errors, names and desktop helpers.
    // The program's code for a platform error number.
    static int32 errorCode(int32 number);
    // The user text for a platform error number or a file manager result code.
    static void errorText(int32 number, Veltraxon::String& text);
    // Replaces '*' and '?' by `replacement` ('*' by 'x' and '?' by 'S' for 0).
    static bool replaceWildcards(Veltraxon::String& name, char16 replacement);
    // Asks the desktop's file manager to show the item.
    static bool revealInFinder(FPath* path);
    // Hands the document to the desktop's default application.
    static bool openDocument(FPath* document);
    // Replaces a symbolic link by what it points to, when that exists.
    static bool resolveLink(FNPath* path);
    static bool createLink(FNPath* target, FNPath* link);
    static bool isLink(FNPath* path);
    static bool readLink(FNPath* path, Veltraxon::String& text);

    // The receiver of "PathChanged" messages (the file-system monitor), not
    // held; null stops the reports.
    static void setChangeReceiver(CmObject* receiver);
    static CmObject* getChangeReceiver();
    // Asked for the receiver when none is set: the file-system monitor
    // installs itself here at start-up and is made on the first change.
    using ChangeReceiverProvider = CmObject* (*)();
    static void setChangeReceiverProvider(ChangeReceiverProvider provider);

    FNPath* getDefaultFolder() const { return defaultFolder; }
    // The index of the file type selected in the last file dialog that was
    // not cancelled (0 before any).
    static int32 getLastChosenFileType();

    // The registry of archives installs itself here (null removes it).
    static void setArchiveResolver(FArchivePathResolver* resolver);
    static FArchivePathResolver* getArchiveResolver();

private:
    // The native path behind a location, with a reference of its own, or null.
    static FNPath* toNativePath(FPath* location);

    FNPath* defaultFolder;
    CmLinkedList volumeListeners;
    uint32 creator;

    static FNFileSystem* theInstance;
};
