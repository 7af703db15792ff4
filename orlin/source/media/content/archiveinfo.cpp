/*
 * Keeps a descriptive record of an archive as text fields and reads or writes it as an XML
 * document. A save collects the fields into an attribute list and hands that to the XML archive; a
 * load fills such a list first and then copies it into the object. Both directions walk the same
 * field table, so keys and order cannot drift apart. The path versions open a stream and pass it
 * to the stream versions, and the class's own methods forward to these free functions.
 */
#include "media/content/archiveinfo.h"

#include "base/archive/fattributes.h"
#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/fuid.h"
#include "base/streams/fstream.h"
#include "storage/xml/fxmlarchive.h"

namespace WzMedia
{

namespace
{
// Used for both writing and reading: with another name, documents already saved would no longer be
// found under their element.
constexpr const char* kArchiveInfoElement = "ArchiveInfo";
// Written into the descriptions this program makes.
constexpr const char16* kMakerName = u"Veltraxon";
constexpr const char16* kMakerWebsite = u"http://www.veltraxon.com";
constexpr const char16* kNoFlags = u"00000000000000000000000000000000";

// The fields with their keys, in stored order.
template <class Visit>
void forEachArchiveInfoField(ArchiveInfo& info, Visit visit)
{
    // A field added here is both stored and restored; renaming a key cuts off the value in
    // documents that use the old one.
    visit("ArchiveInfoVersion", info.formatVersion);
    visit("GUID", info.identifier);
    visit("Version", info.edition);
    visit("ShortName", info.shortName);
    visit("LongName", info.longName);
    visit("ShortFamilyName", info.shortFamilyName);
    visit("LongFamilyName", info.longFamilyName);
    visit("Manufacturer", info.manufacturer);
    visit("Website", info.website);
    visit("Comment", info.comment);
    visit("Optional", info.optional);
    visit("KarnboxVersion", info.karnboxVersion);
    visit("BinaryFlags", info.binaryFlags);
}
} // namespace

CM_IMPLEMENT_CLASS(ArchiveInfo, CmObject, 1);

bool ArchiveInfo::storeAttributes(FAttributes& attributes)
{
    bool stored = true;
    // The call stands before "&& stored" so that the remaining fields are still set after one has
    // failed; the result is true only if each one succeeded.
    forEachArchiveInfoField(*this, [&](const char8* key, FString& field)
                            { stored = attributes.setStringObject(key, field) && stored; });
    return stored;
}

bool ArchiveInfo::restoreAttributes(FAttributes& attributes)
{
    forEachArchiveInfoField(*this,
                            [&](const char8* key, FString& field)
                            {
                                Veltraxon::String text;
                                // A key that is missing leaves the field's present value alone, so
                                // older or shorter documents load too, and the method still
                                // answers true.
                                if (attributes.getString(key, text)) field.assign(text);
                            });
    return true;
}

// Only these three fields are required. createDefault fills the edition but neither name, so a new
// description needs both names before it passes.
bool ArchiveInfo::isValid() const
{
    return !edition.isEmpty() && !shortName.isEmpty() && !longName.isEmpty();
}

void ArchiveInfo::makeIdentifier(Veltraxon::String& text)
{
    Veltraxon::FUID made;
    if (!made.generate())
    {
        // Without a generated id the text becomes empty, so the caller's previous text does not
        // pass for a new one.
        text.assign("");
        return;
    }
    // Room for 32 characters and the terminating zero.
    char digits[33];
    made.toString(digits);
    text.assign(digits);
}

// The caller owns the returned object.
ArchiveInfo* ArchiveInfo::createDefault()
{
    auto* info = new ArchiveInfo;
    info->formatVersion.assign("2");
    makeIdentifier(info->identifier);
    info->edition.assign("1");
    info->manufacturer.assign(kMakerName);
    info->website.assign(kMakerWebsite);
    info->optional.assign("0");
    info->binaryFlags.assign(kNoFlags);
    return info;
}

bool ArchiveInfo::saveToStream(FStream* stream)
{
    return saveArchiveInfo(this, stream);
}

bool ArchiveInfo::loadFromStream(FStream* stream)
{
    return loadArchiveInfo(this, stream);
}

bool ArchiveInfo::saveToFile(const FNPath& path)
{
    return saveArchiveInfo(this, path);
}

bool ArchiveInfo::loadFromFile(const FNPath& path)
{
    return loadArchiveInfo(this, path);
}

bool saveArchiveInfo(CmObject* object, FStream* stream)
{
    if (!object || !stream) return false;
    auto* list = new FAttributes;
    // If a field cannot be stored, no document is written and the stream stays untouched.
    bool written = object->storeAttributes(*list);
    if (written)
    {
        // The inner block ends the archive before the list it wrote from is released.
        FXmlArchive archive(stream, true);
        written = archive.writeDocument(kArchiveInfoElement, *list);
    }
    list->releaseRef();
    return written;
}

bool loadArchiveInfo(CmObject* object, FStream* stream)
{
    if (!object || !stream) return false;
    auto* list = new FAttributes;
    bool read;
    {
        FXmlArchive archive(stream, false);
        read = archive.readAttributes(kArchiveInfoElement, *list);
    }
    // The object is changed only after the whole list was read; a failed read leaves its fields as
    // they were.
    read = read && object->restoreAttributes(*list);
    list->releaseRef();
    return read;
}

bool saveArchiveInfo(CmObject* object, const FNPath& path)
{
    // Tested before the save begins, so a null object does not start a file.
    if (!object) return false;
    FNPath* pending = nullptr;
    FStream* stream = FXmlArchive::beginSaveFile(path, &pending);
    if (!stream) return false;
    const bool written = saveArchiveInfo(object, stream);
    // Called after a failed write as well, with the result passed on, so that the pending file and
    // the stream are finished on both paths.
    return FXmlArchive::endSaveFile(written, &path, pending, stream);
}

bool loadArchiveInfo(CmObject* object, const FNPath& path)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!object || !files) return false;
    FNPath copy(path);
    FStream* stream = files->openFile(&copy, FFileSystem::kReadMode, nullptr);
    if (!stream) return false;
    const bool read = loadArchiveInfo(object, stream);
    // The stream is closed whether or not the read succeeded.
    files->closeFile(stream);
    return read;
}

} // namespace WzMedia
