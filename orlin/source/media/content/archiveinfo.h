#pragma once
// The information file of a content pack ("archive.xml"): an object's stored
// attributes as an attribute document whose root element is "ArchiveInfo".
// Any object that stores and restores its attributes can be written this way.
// Packs come from outside, so reading refuses every other document.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class FNPath;
class FStream;

namespace WzMedia
{

// What a content library says of itself: its identity (identifier and
// edition), its names, its maker and a few flags, all as text. Every content
// archive carries one as "/.veltraxon/archive.xml"; the content manager
// copies identity, names, edition and the optional flag into its records.
class ArchiveInfo : public CmObject
{
    CM_DECLARE_CLASS(ArchiveInfo, CmObject)

    ArchiveInfo() = default;
    ArchiveInfo(const ArchiveInfo&) = default;
    ArchiveInfo& operator=(const ArchiveInfo&) = default;
    ~ArchiveInfo() override = default;

    // Every field under its key, in the order of the fields, empty texts too.
    bool storeAttributes(FAttributes& attributes) override;
    // Every key present; a missing key keeps its field.
    bool restoreAttributes(FAttributes& attributes) override;

    // Edition and both names are set.
    bool isValid() const;
    // A new identifier as 32 upper-case hexadecimal digits; empty when the
    // system makes none.
    static void makeIdentifier(Veltraxon::String& text);
    // Format 2, a new identifier, edition 1, this maker, not optional and
    // 32 zero flags. One reference for the caller.
    static ArchiveInfo* createDefault();

    // The document "ArchiveInfo" with one text element per key.
    bool saveToStream(FStream* stream);
    // False when the root is not "ArchiveInfo" or the text is unreadable.
    bool loadFromStream(FStream* stream);
    // Written beside the file and put in its place once complete.
    bool saveToFile(const FNPath& path);
    bool loadFromFile(const FNPath& path);

    FString formatVersion;   // "ArchiveInfoVersion": below 2 an older kind of archive
    FString identifier;      // "GUID"
    FString edition;         // "Version": 1 for a first edition
    FString shortName;       // "ShortName"
    FString longName;        // "LongName"
    FString shortFamilyName; // "ShortFamilyName"
    FString longFamilyName;  // "LongFamilyName": libraries are grouped by it
    FString manufacturer;    // "Manufacturer"
    FString website;         // "Website"
    FString comment;         // "Comment"
    FString optional;        // "Optional": "1" when the library may be missing unasked
    FString karnboxVersion;  // "KarnboxVersion": kept, not read
    FString binaryFlags;     // "BinaryFlags": kept, not read
};

// False when the object does not store its attributes or the writing fails.
bool saveArchiveInfo(CmObject* object, FStream* stream);
// False for another document, unreadable text, or an object that refuses
// the attributes.
bool loadArchiveInfo(CmObject* object, FStream* stream);
// The file is written beside the target and put in its place only once it
// is complete on disk, so a failed or interrupted write leaves the old one.
bool saveArchiveInfo(CmObject* object, const FNPath& path);
bool loadArchiveInfo(CmObject* object, const FNPath& path);

} // namespace WzMedia
