#pragma once
// FNPath, the path of an item on the computer's own disks: an FPath with the
// text rules of the native file system. The full path is a POSIX path with '/'
// as separator that reaches the platform as UTF-8 of at most 1023 bytes; names
// compare without regard to case, while the hash stays that of the exact
// characters. Questions about roots and absolute paths go to the native file
// system (which also knows the roots of mounted packages), with the plain POSIX
// rules as fallback while no native file system exists.
//
// A native path also finds the program's standard folders by location kind,
// remembers chosen files and folders in the settings group "Default Paths",
// finds free names for new items and converts paths to and from a form
// relative to a base folder. Its binary and attribute forms read the forms of
// earlier versions too.
//
// There are no file references on this system: an FSRef or FSSpec is the POSIX
// path of the item; type and creator codes read as 0.

#include "base/files/fpath.h"

#include <string>

// The platform's reference to an existing item: here its POSIX path in UTF-8.
struct FSRef
{
    char path[1024];
};

// A file designation: the POSIX path of an item that need not exist, inside
// a folder that does.
struct FSSpec
{
    char path[1024];
};

class FNPath : public FPath
{
    CM_DECLARE_CLASS(FNPath, FPath)

    // The standard folders a path can be made in.
    enum LocationKind : int32
    {
        kSettingsFolder = 1,
        kTemporaryFolder = 2,
        kAppContentsFolder = 3,
        kUnsetFolder = 4,
    };
    // The room getPOSIXPath writes into, terminator included.
    static constexpr int32 kMaxPathBytes = 1024;

    // Empty name and folder path.
    explicit FNPath(int16 kind = kFile);
    // A POSIX path text, see setPOSIXPath.
    FNPath(const char16* nativeText, int16 kind);
    // `name` inside `parent`: the parent's folder path and name joined as they
    // are, whatever the parent's kind.
    FNPath(const char16* name, const FNPath& parent, int16 kind);
    // `name` in a standard folder (and `subPath` below it), see resolveLocation;
    // on failure the folder path is as far as resolution got.
    FNPath(const char16* name, int32 locationKind, int16 kind, const char16* subPath, bool create);
    // `target` relative to the folder `base`, see makeRelative.
    FNPath(const FNPath& base, const FNPath& target);
    FNPath(const FNPath& other);
    // Takes name, kind, file type and folder path; flags and size stay.
    FNPath& operator=(const FNPath& other);
    ~FNPath() override = default;

    // Names and folder paths equal ignoring case.
    bool operator==(const FNPath& other) const;
    bool operator!=(const FNPath& other) const { return !(*this == other); }

    // CmObject
    // Another FNPath with equal name and folder path, ignoring case.
    bool isEqual(const CmObject* other) const override;
    // By folder path, then name, ignoring case; -1 for anything but an FNPath.
    int32 compare(const CmObject* other) const override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // FPath
    // A free name: "-NN" before the extension, NN from 01 on. Always true.
    bool makeUnique() override;
    void appendExtension(bool replace) override;
    // From the registry by extension, else from the content, else from the
    // extension alone; then hidden and package facts from the disk.
    void determineFileType(bool examineContent) override;
    bool isAbsolute() const override;
    bool getFullPath(Veltraxon::String& out) const override;
    bool setFullPath(const char16* text, int16 kind) override;
    bool isCaseSensitive() const override;
    bool isRootText(const char16* text) const override;

    // Added virtual operations, in slot order.
    // Makes the name legal for the native file system and replaces wildcards
    // in the folder path. Always true.
    virtual bool makeLegal(char replacement);
    // The size recorded by the folder iterator, 0 when none was.
    virtual int32 getSize() const;
    // The full path as UTF-8 into kMaxPathBytes bytes; a path that does not
    // fit (or convert) is written as the empty text.
    virtual void getPOSIXPath(char* buffer) const;
    // Splits a UTF-8 POSIX text into folder path and name; backslashes count
    // as separators. Null changes nothing.
    virtual void setPOSIXPath(const char* text);

    // The size as the folder iterator found it (-1: none).
    void setSize(int32 newSize) { size = newSize; }

    // Platform conversions; false when the item (or for setFSSpec its folder)
    // does not exist.
    bool getFSRef(FSRef* ref) const;
    bool setFSRef(const FSRef* ref);
    bool getFSSpec(FSSpec* designation) const;
    bool setFSSpec(const FSSpec* designation);

    // The POSIX text as std::string, for the platform layer; false when it
    // does not fit or convert.
    bool toNative(std::string& result) const;
    // A path made from a UTF-8 POSIX text.
    static FNPath fromNative(const std::string& native, int16 kind);

    // Standard folders and remembered paths.
    // The folder path becomes the standard folder of `locationKind` (kinds 1
    // to 4; others leave it), with `subPath` appended; missing folders are
    // made when `create` is set. False when a folder is missing or cannot be
    // made, or when the standard folders cannot be told.
    bool resolveLocation(int32 locationKind, const char16* subPath, bool create);
    // Takes name, folder path and file type from the path remembered under
    // `key`; false, unchanged, when there is none.
    bool getDefaultPath(const char* key);
    // Remembers the full path under `key` (null or empty: nothing).
    void setDefaultPath(const char* key) const;

    // Unique names and relative paths.
    // This path becomes `target` relative to the folder `base`, or the
    // absolute target when they share no folder below the root. False,
    // unchanged, for null paths, a base that is not a folder or a target
    // that is not absolute.
    bool makeRelative(const FNPath* base, const FNPath* target);
    // makeRelative(base, this); false when this path is not absolute.
    bool makeRelativeTo(const FNPath* base);
    // A new path (the caller's reference) of this relative path resolved
    // against `base`; null when this path is absolute.
    FNPath* resolveRelative(const FNPath* base) const;
    // Takes over what resolveRelative answers; false when it answers null.
    bool makeAbsolute(const FNPath* base);
    // The leading "../" references of the folder path.
    int32 countParentReferences() const;

    // The group of remembered paths.
    static constexpr const char* kDefaultPathsGroup = "Default Paths";

private:
    // Whether the item exists: folderExists for folders, exists otherwise.
    bool itemExists();

    int32 size = -1;
};
