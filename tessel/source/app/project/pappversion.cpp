/*
 * Describes the program that wrote a document and stores that description in two forms, as named
 * attributes and as a binary record. The attribute form finds its fields by name and insists on
 * only two of them. The binary form has no names, so its readers and writers must agree on the
 * order, and the archive's version tells which fields are present.
 */
#include "app/project/pappversion.h"

#include "app/ptesselapplication.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"

#include <bit>

// The number belongs to the layout that readBinary checks for. A further binary field needs a
// higher number here and a test for it there.
CM_IMPLEMENT_CLASS(PAppVersion, CmObject, 2);

namespace
{
// Archives write the record under this name; reading accepts both.
FClass appVersionAlias(PAppVersion::classRecord, "Application Version");

constexpr const char8* kAppVersionEncoding = "UTF-8";
} // namespace

// Null texts become empty strings. Build date, platform and language describe the running program
// until a restore replaces them.
PAppVersion::PAppVersion(const char16* application, const char16* version, int32 internalNumber)
    : application(application ? application : u""), version(version ? version : u""),
      buildDate(PTesselApplication::kBuildDate), internalNumber(internalNumber), platform(currentPlatform()),
      language(UTranslator::global()->getLanguageCode()), encoding(kAppVersionEncoding)
{
}

FString PAppVersion::currentPlatform()
{
    FString text;
    // The pointer size gives the bits: 8 bytes make "LINUX64 LE" on a little-endian machine.
    text.printf("LINUX%d %s", static_cast<int>(sizeof(void*) * 8),
                std::endian::native == std::endian::little ? "LE" : "BE");
    return text;
}

bool PAppVersion::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("Application", application);
    attributes.setStringObject("Version", version);
    attributes.setStringObject("BuildDate", buildDate);
    attributes.setInt("InternalNumber", internalNumber);
    attributes.setStringObject("Platform", platform);
    // Left out when empty; restoreAttributes clears the field first, so a missing attribute reads
    // back as empty.
    if (!flavour.isEmpty()) attributes.setStringObject("Flavour", flavour);
    attributes.setStringObject("Encoding", encoding);
    attributes.setStringObject("Language", language);
    return true;
}

bool PAppVersion::restoreAttributes(FAttributes& attributes)
{
    // The two required fields are read into locals, so a failure here leaves the object as it was.
    FString readApplication;
    FString readVersion;
    if (!attributes.getString("Application", readApplication) ||
        !attributes.getString("Version", readVersion))
        return false;
    application = readApplication;
    version = readVersion;
    attributes.getString("BuildDate", buildDate);
    attributes.getInt("InternalNumber", internalNumber);
    attributes.getString("Platform", platform);
    // This field, the encoding and the language are emptied before reading, so that this program's
    // own values are not taken for the stored ones. Date, number and platform are not emptied.
    flavour.assign(u"");
    attributes.getString("Flavour", flavour);
    encoding.assign(u"");
    attributes.getString("Encoding", encoding);
    language.assign(u"");
    attributes.getString("Language", language);
    return true;
}

bool PAppVersion::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The chain stops at the first failed write. Its order is the record's layout and must stay
    // the same as in readBinary.
    const bool written = application.writeBinary(archive) && version.writeBinary(archive) &&
                         buildDate.writeBinary(archive) && stream->writeInt32(internalNumber) &&
                         platform.writeBinary(archive) && flavour.writeBinary(archive) &&
                         encoding.writeBinary(archive) && language.writeBinary(archive);
    return written && archive.getError() == 0;
}

bool PAppVersion::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 storedVersion = archive.getVersion();
    // Read into a copy, so that a record cut short changes nothing.
    PAppVersion read(*this);
    bool complete = read.application.readBinary(archive) && read.version.readBinary(archive) &&
                    read.buildDate.readBinary(archive) && stream->readInt32(read.internalNumber);
    // Version 0 ends after the internal number, version 1 adds the platform, and version 2 adds
    // flavour, encoding and language. A version 0 record leaves the platform the object already
    // had.
    if (complete && storedVersion > 0) complete = read.platform.readBinary(archive);
    if (storedVersion < 2)
    {
        read.flavour.assign(u"");
        read.encoding.assign(u"");
        read.language.assign(u"");
    }
    else if (complete)
    {
        complete = read.flavour.readBinary(archive) && read.encoding.readBinary(archive) &&
                   read.language.readBinary(archive);
    }
    if (!complete || archive.getError() != 0) return false;
    *this = read;
    return true;
}

bool PAppVersion::getPlatformName(Veltraxon::String& out) const
{
    for (const char8* name : {"WIN", "MAC"})
    {
        // Only the first three characters count: "MAC64 LE" gives "MAC", while "LINUX64 LE"
        // matches neither name and leaves `out` untouched.
        if (platform.compareAt(0, Veltraxon::String(name), 3, false) == 0)
        {
            out.assign(name);
            return true;
        }
    }
    return false;
}
