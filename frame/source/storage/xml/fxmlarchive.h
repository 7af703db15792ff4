#pragma once
// The XML object archive: attribute trees, and the objects that store
// themselves into them, as XML text and back. It carries the project document,
// presets and every settings file.
//
// Writing walks the attribute lists and writes each entry as an element
// (`int`, `float`, `string`, `member`, `list`, `bin`, `obj`), one per line,
// lines ended by a single CR and indented by three spaces per level. Object
// identity is written as identifiers (a live object's address, an archived
// wrapper's own identifier): an object is written in full once per document
// and by identifier wherever it appears again. Objects nested deeper than
// kMaxObjectDepth are written after the main part at depth 1, which bounds the
// indentation; nesting of plain lists beyond what the reader accepts fails the
// write instead of producing a document that cannot be read back.
//
// Reading builds wrappers (FXmlInstance for each `obj` with a class,
// FXmlReference for each reference), resolves the references by identifier at
// the end, and leaves making the objects to the first request (getRoot and the
// attribute getters).
//
// Two document shapes exist: the archive document (`write`/`read`) with named
// roots under `rootObjects`, and the attribute document (`writeDocument`/
// `readAttributes`) with one list's entries directly under the root element,
// which the settings files use. A settings file is saved to a new file beside
// it that replaces it only once it is completely on disk, so a failed save
// leaves the previous file as it was.

#include "base/object/ftypes.h"

class CmObject;
class FAttributes;
class FNPath;
class FStream;
class FFileType;

namespace Veltraxon
{
class Buffer;
class String;
} // namespace Veltraxon

// The two root lists of an archive: root objects (referred to while writing,
// FXmlReference wrappers after reading) and inline roots (stored state written
// in place; FAttributes after reading). Each is made on first use.
class FAttributeArchiveBase
{
public:
    FAttributeArchiveBase() = default;
    FAttributeArchiveBase(const FAttributeArchiveBase&) = delete;
    FAttributeArchiveBase& operator=(const FAttributeArchiveBase&) = delete;
    virtual ~FAttributeArchiveBase();

    FAttributes& getRootObjects();
    FAttributes& getInlineRoots();

protected:
    FAttributes* rootObjects = nullptr;
    FAttributes* inlineRoots = nullptr;
};

class FXmlArchive : public FAttributeArchiveBase
{
public:
    // Objects at this entry depth and deeper are written after the main part.
    static constexpr int32 kMaxObjectDepth = 8;

    // The stream stays the caller's.
    FXmlArchive(FStream* stream, bool writing);
    ~FXmlArchive() override;

    // Referred to, not counted: the caller keeps the object alive until the
    // write is done. A null object removes the key. True.
    bool addRoot(const char8* key, CmObject* object);
    bool addInlineRoot(const char8* key, CmObject* object);

    // False, writing nothing, for a root element name the reader would
    // refuse (see isRootElementName).
    bool write(const char8* rootElement);
    // Reads an archive document whose root element has the given name. With a
    // wanted root name only that root (and the inline roots) is read. With
    // `latin1` named references take the Latin-1 codes.
    bool read(const char8* rootElement, const char8* wantedRoot = nullptr, bool latin1 = false);

    // The object of the root under the key, made on first request, accepted by
    // `isA(className)` when a name is given; with a new reference for the caller.
    CmObject* getRoot(const char8* key, const char8* className = nullptr);
    // Hands the inline root's stored state to the object's restoreAttributes.
    bool restoreInlineRoot(const char8* key, CmObject* object);

    bool writeDocument(const char8* rootElement, FAttributes& list);
    // An XML name of plain ASCII: a letter, '_' or ':' first, then letters,
    // digits, '.', '-', '_' or ':'. Only such names are written as root
    // elements, so that every document written can be read back.
    static bool isRootElementName(const char8* name);
    // The document's values go into `list`.
    bool readAttributes(const char8* rootElement, FAttributes& list);

    // The parser's error code of the last read (0 after success), the 1-based
    // line where reading stopped, and both as text: "Xml data malformed! Line 3".
    int32 getError() const { return lastError; }
    int32 getErrorLine() const { return lastErrorLine; }
    void getErrorText(Veltraxon::String& text) const;

    // Settings files: the file name (extension included) in the user settings
    // folder, read from the application folder when the user has none.
    static FStream* openSettingsFile(const char16* fileName);
    static bool removeSettingsFile(const char16* fileName);
    static bool settingsFileExists(const char16* fileName);
    static bool loadAttributes(const char16* fileName, const char8* rootElement, FAttributes& list);
    static bool readObject(FStream* stream, const char8* rootElement, CmObject* object);
    static bool loadFile(const char16* fileName, const char8* rootElement, CmObject* object);
    // With `ask` an existing file is replaced only when the user agrees.
    static bool saveAttributes(const char16* fileName, const char8* rootElement, FAttributes& list, bool ask);
    static bool writeObject(const char16* fileName, const char8* rootElement, CmObject* object, bool ask);

    // The save procedure. beginSave answers a stream on a new file beside the
    // settings file (null when the user declined or it cannot be made), and
    // `pending` the path of that file. endSave (which closes the stream) puts
    // the new file in place of the old one when `result` is true and every
    // byte reached the disk; otherwise it removes the new file, leaving the
    // previous one as it was. It answers whether the save succeeded.
    static FStream* beginSave(const char16* fileName, bool ask, FNPath** pending);
    static bool endSave(bool result, const char16* fileName, FNPath* pending, FStream* stream);
    // The same for a file anywhere: the new file is the target's name with
    // "_new" appended, in the target's folder; a left-over one from an
    // earlier save is replaced. endSaveFile puts it in place of the target
    // (without `replace` only where no file of that name exists).
    static FStream* beginSaveFile(const FNPath& target, FNPath** pending);
    static bool endSaveFile(bool result, const FNPath* target, FNPath* pending, FStream* stream,
                            bool replace = true);

    // "Veltraxon XML File", type "TEXT", extension "xml": attached to the
    // settings paths.
    static const FFileType& getFileType();

    struct WriteState;
    // The writing steps: the entries of a list at a depth, and one object as
    // an `obj` element (name null for list items and queued objects).
    bool writeEntries(FAttributes& list, WriteState& state, int32 depth);
    bool writeObjectElement(CmObject* object, WriteState& state, int32 depth, const char8* name);

private:
    bool writeObjectContent(CmObject* object, WriteState& state, int32 depth, const char8* name);
    bool writeList(CmObject* list, const char8* key, WriteState& state, int32 depth);
    bool writeBinary(const void* data, uint64 size, const char8* key, int32 depth, WriteState& state);
    bool writeQueued(WriteState& state);
    bool writeLine(Veltraxon::Buffer& line);
    bool readDocument(const char8* rootElement, FAttributes* target, const char8* wantedRoot, bool latin1);

    FStream* stream;
    int32 lastError = 0;
    int32 lastErrorLine = 0;
};
