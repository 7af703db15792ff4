/*
 * Turns the description inside a library's archive file into a record that can be stored, compared
 * and mounted. A record gets its kind either from readInfo(), which opens the file briefly, or
 * from restored attributes; open() refuses to mount without one. Both readInfo() and open()
 * refresh the identity through takeIdentity(), so the file's description replaces what was stored.
 * An open pack is held by one reference, which close() or the destructor gives back.
 */
#include "media/content/content.h"

#include "media/content/contentpack.h"

#include "base/archive/fattributes.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "storage/archives/ffilearchive.h"

#include <cstdlib>
#include <cstring>

namespace WzMedia
{

namespace
{

std::string contentText8(const Veltraxon::String& text)
{
    return utf8Of(text);
}

std::u16string contentText16(const Veltraxon::String& text)
{
    // The conversion changes the string in place, so it works on a copy; a null wide text becomes
    // an empty one.
    Veltraxon::String wide(text);
    wide.toWideString();
    return wide.text16() ? std::u16string(wide.text16()) : std::u16string();
}

// A decimal text as a number; 0 when it is none.
int32 contentNumber(const Veltraxon::String& text)
{
    const std::string digits = contentText8(text);
    if (digits.empty()) return 0;
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    // The whole text must be digits after an optional sign: "12" gives 12, "12a" gives 0.
    return end && *end == 0 ? static_cast<int32>(value) : 0;
}

bool isContentKind(const std::string& protocol)
{
    return protocol == "qebsound" || protocol == "tonvale";
}

} // namespace

FClass Content::classRecord(
    "WzMedia::Content", &CmObject::classRecord, []() -> CmObject* { return new Content; }, sizeof(Content),
    1);

// The copy's archive stays null: the destructor closes the pack it holds, so a shared pointer
// would close it under the other record.
Content::Content(const Content& other)
    : CmObject(other), path(other.path), protocol(other.protocol), identifierText(other.identifierText),
      identifier(other.identifier), family(other.family), name(other.name), edition(other.edition),
      optional(other.optional)
{
}

Content::~Content()
{
    if (archive)
    {
        archive->close();
        archive->releaseRef();
    }
}

bool Content::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("WzMedia::Content")) return false;
    const auto* record = static_cast<const Content*>(other);
    if (identifierText.empty() && record->identifierText.empty()) return path == record->path;
    return identifierText == record->identifierText;
}

int32 Content::compare(const CmObject* other) const
{
    // Gives no order: two different records each answer -1 about the other, so sorting cannot rely
    // on it.
    return isEqual(other) ? 0 : -1;
}

// The family is not stored; a restored record has none until the description is read again.
bool Content::storeAttributes(FAttributes& attributes)
{
    Veltraxon::String text;
    text.fromUtf8(identifierText.c_str());
    text.toWideString();
    attributes.setWideString("ArchiveID", text.text16() ? text.text16() : u"");
    text.fromUtf8(protocol.c_str());
    text.toWideString();
    attributes.setWideString("Protocol", text.text16() ? text.text16() : u"");
    attributes.setWideString("Name", name.c_str());
    attributes.storeObject("Path", &path);
    attributes.setInt("NoWarning", optional ? 1 : 0);
    attributes.setInt("Version", edition);
    return true;
}

bool Content::restoreAttributes(FAttributes& attributes)
{
    Veltraxon::String text;
    if (attributes.getString("ArchiveID", text))
    {
        identifierText = contentText8(text);
        // Parsed anew so that it follows the text; a text that does not parse leaves no old
        // identifier behind.
        if (!identifier.fromString(identifierText.c_str())) identifier = Veltraxon::FUID();
    }
    if (attributes.getString("Protocol", text)) protocol = contentText8(text);
    if (attributes.getString("Name", text)) name = contentText16(text);
    if (FAttributes* stored = attributes.getSubAttributes("Path")) path.restoreAttributes(*stored);
    int32 number = 0;
    if (attributes.getInt("NoWarning", number)) optional = number != 0;
    if (attributes.getInt("Version", number)) edition = number;
    return true;
}

void Content::takeIdentity(ContentPack& pack)
{
    ArchiveInfo& info = pack.getInfo();
    identifierText = contentText8(info.identifier);
    if (!identifier.fromString(identifierText.c_str())) identifier = Veltraxon::FUID();
    family = contentText16(info.longFamilyName);
    name = contentText16(info.shortName);
    // An edition that is no number becomes 0, not the -1 of a record never read.
    edition = contentNumber(info.edition);
}

bool Content::open()
{
    if (archive) return true;
    if (!isContentKind(protocol)) return false;
    FNPath file(path);
    auto* pack = new ContentPack(&file);
    if (!pack->open())
    {
        pack->releaseRef();
        return false;
    }
    // A mounted library is read by scans, previews and loaders at once, each
    // on a handle of its own that holds the pack: an unmount closes the pack
    // under none of them.
    pack->setFlags(pack->getFlags() | FFileArchive::kOwnHandles);
    // Kept only after the pack has opened, so a failed open() leaves the record unchanged.
    archive = pack;
    takeIdentity(*pack);
    optional = contentText8(pack->getInfo().optional) == "1";
    return true;
}

bool Content::readInfo()
{
    FNPath file(path);
    ContentPack* pack = openContentPack(&file);
    if (!pack) return false;
    // A missing or unreadable format version counts as 0 and so gives "tonvale"; "2" gives
    // "qebsound".
    const bool older = contentNumber(pack->getInfo().formatVersion) < 2;
    protocol = older ? "tonvale" : "qebsound";
    path.setFileType(older ? ContentPack::tonvaleType() : ContentPack::qebsoundType());
    // The optional flag is not taken here, only in open().
    takeIdentity(*pack);
    pack->close();
    pack->releaseRef();
    return true;
}

Content* Content::createFromFile(const FNPath& path)
{
    auto* record = new Content(path);
    if (record->readInfo()) return record;
    record->releaseRef();
    return nullptr;
}

bool Content::close()
{
    // When the pack does not close, the pointer and its reference stay, so close() can be called
    // again.
    if (!archive || !archive->close()) return false;
    archive->releaseRef();
    archive = nullptr;
    return true;
}

// Identifiers are not compared, so the answer means something only for two records of the same
// library: edition 3 against 2 gives 1.
int32 Content::compareEditions(const CmObject* other) const
{
    if (!other || !other->isA("WzMedia::Content")) return -1;
    const int32 theirs = static_cast<const Content*>(other)->edition;
    return edition == theirs ? 0 : edition > theirs ? 1 : -1;
}

} // namespace WzMedia
