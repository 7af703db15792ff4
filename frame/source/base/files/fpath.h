#pragma once
// FPath, the base of every path object: an item named by the text of the
// folder that holds it and its own leaf name, with its file type, its kind
// (file, folder, link or package) and a hidden flag. Folder and leaf are kept
// apart because nearly every caller asks for one or the other; the full path is
// simply the two joined. A folder text produced here ends with '/'.
//
// FPath knows only text and never touches the disk. Its rules are those of
// POSIX paths; what a medium decides for itself (the root text, case, unique
// names, extensions, file types) is virtual, so native paths and URLs refine
// it. Through its Veltraxon::IPath2 face a path crosses the plug-in interface
// in both directions; that face forwards every call to the virtual operations
// so that a subclass's rules hold there too.

#include "base/files/ffiletype.h"
#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

namespace Veltraxon
{

class IPath2;

// Buffers are 16-bit and zero-terminated; no size is passed, so the caller
// gives room for the whole text. Kinds: 0 file, 1 folder, 2 link, 3 package.
class IPath : public FUnknown
{
public:
    virtual tresult getPath(char16* buffer) = 0;
    virtual tresult setPath(const char16* text, int32 kind) = 0;
    virtual tresult setName(const char16* name) = 0;
    virtual tresult getName(char16* buffer) = 0;
    virtual tresult getFolder(char16* buffer) = 0;
    virtual tresult getKind(int32* kind) = 0;
    virtual tresult descend(const char16* name, int32 kind) = 0;
    virtual tresult ascend() = 0;
    virtual tresult getFileType(FileTypeRecord* record) = 0;
    virtual tresult setFileType(const FileTypeRecord* record) = 0;
    virtual tresult makeUnique() = 0;

    static const FUID iid;

protected:
    ~IPath() = default;
};

class IPath2 : public IPath
{
public:
    virtual tresult clone(IPath2** path) = 0;
    virtual tresult appendExtension(bool replace) = 0;
    // 1, nothing written, when there is no extension or it has 32 characters
    // or more.
    virtual tresult getExtension(char16* buffer) = 0;
    virtual tresult getBaseName(char16* buffer) = 0;

    static const FUID iid;

protected:
    ~IPath2() = default;
};

} // namespace Veltraxon

class FPath : public CmObject
{
    CM_DECLARE_CLASS(FPath, CmObject)

    enum Kind : int16
    {
        kFile = 0,
        kFolder = 1,
        kLink = 2,
        kPackage = 3,
    };
    static constexpr uint16 kHidden = 1;
    // Room of the interface's text buffers, terminator included: the
    // interface passes no size, so its texts are cut to this.
    static constexpr int32 kMaxPathUnits = 1024;

    static constexpr char16 kSeparator = u'/';
    static constexpr char16 kMacSeparator = u':';
    static constexpr char16 kDosSeparator = u'\\';
    static constexpr const char16* kRootText = u"/";
    static constexpr const char16* kEmptyText = u"";
    static constexpr const char* kPlatformName = "MAC";

    FPath() = default;
    // Both texts stored unchanged (null is empty).
    FPath(const char16* name, const char16* folderText, int16 kind);
    // Beside `parent` when it is a file, inside it when it is a folder.
    FPath(const char16* name, const FPath& parent, int16 kind);
    // The path of a full text, see setFullPath.
    FPath(const char16* fullText, int16 kind);
    FPath(const FPath& other);
    FPath& operator=(const FPath& other);
    ~FPath() override = default;

    // Same name and folder text, exactly.
    bool operator==(const FPath& other) const;
    bool operator!=(const FPath& other) const { return !(*this == other); }

    // Answers IPath and IPath2 with the interface face (one reference added).
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // The interface face, without adding a reference.
    Veltraxon::IPath2* getInterface() { return &face; }

    // Another FPath (or derived) with the same name and folder text, exactly.
    bool isEqual(const CmObject* other) const override;
    // Over the folder text, then the name, each character taken as signed.
    uint32 hash(uint32 tableSize) const override;
    // Paths have no binary form of their own here.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // The file type, made known first: a folder's type is named "Directory",
    // any other item's type is determined when it is not set.
    FFileType& getFileType();
    // The stored type as it is.
    FFileType& peekFileType() { return fileType; }
    const FFileType& peekFileType() const { return fileType; }
    // Where the extension starts in the name, or -1. With `knownOnly` and a set
    // file type only the type's own extensions count.
    int32 findExtension(bool knownOnly) const;

    int16 getKind() const { return kind; }
    void setKind(int16 newKind) { kind = newKind; }
    uint16 getFlags() const { return flags; }
    void setHidden(bool hidden);

    // Virtual operations, in slot order.
    virtual void setName(const char16* text);
    virtual const FString& getName() const;
    virtual bool getExtension(Veltraxon::String& out) const;
    virtual bool getBaseName(Veltraxon::String& out, bool knownOnly) const;
    virtual bool makeUnique();
    virtual void setFileType(const FFileType& type);
    virtual void appendExtension(bool replace);
    virtual void determineFileType(bool examineContent);
    virtual bool isFile() const;
    virtual bool isFolder() const;
    virtual bool isLink() const;
    virtual bool isPackage() const;
    virtual bool isVisible() const;
    virtual void descend(const char16* name, int16 kind);
    virtual bool ascend();
    virtual bool isRoot() const;
    virtual bool isAbsolute() const;
    // True when this path lies inside `folder`, compared at a separator.
    virtual bool isDescendantOf(const FPath& folder) const;
    virtual const FString& getFolderPath() const;
    virtual bool getFolderPath(Veltraxon::String& out) const;
    virtual void setFolderPath(const char16* text);
    virtual bool getFullPath(Veltraxon::String& out) const;
    virtual bool setFullPath(const char16* text, int16 kind);
    virtual bool isCaseSensitive() const;
    virtual bool isRootText(const char16* text) const;

protected:
    FString name;
    FFileType fileType;
    uint16 flags = 0;
    int16 kind = kFile;
    FString folderPath;

private:
    // The interface operations share names and arguments with FPath's own but
    // answer result codes, so they cannot be overrides in FPath itself: they
    // live in this member, which forwards to the virtual operations and counts
    // references on the path.
    class Face final : public Veltraxon::IPath2
    {
    public:
        explicit Face(FPath& owner) : owner(owner) {}
        Face(const Face&) = delete;
        Face& operator=(const Face&) = delete;
        ~Face() = default;

        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        uint32 addRef() override;
        uint32 release() override;
        tresult getPath(char16* buffer) override;
        tresult setPath(const char16* text, int32 kind) override;
        tresult setName(const char16* name) override;
        tresult getName(char16* buffer) override;
        tresult getFolder(char16* buffer) override;
        tresult getKind(int32* kind) override;
        tresult descend(const char16* name, int32 kind) override;
        tresult ascend() override;
        tresult getFileType(FileTypeRecord* record) override;
        tresult setFileType(const FileTypeRecord* record) override;
        tresult makeUnique() override;
        tresult clone(Veltraxon::IPath2** path) override;
        tresult appendExtension(bool replace) override;
        tresult getExtension(char16* buffer) override;
        tresult getBaseName(char16* buffer) override;

    private:
        FPath& owner;
    };

    Face face{*this};
};
