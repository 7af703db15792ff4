/*
 * Presents a preset file as a media item whose attributes come from the file's header, the
 * component registry and the XML meta info inside the file. readInfo collects them in that order,
 * and MetaInfoParser writes the XML entries over what is already there. In the other direction
 * metaInfoText turns the attribute set back into XML, which saveInfo puts into the file and
 * writeMetaInfo into a stream. Media are created by the factory, which insists on an installed
 * plug-in class, or by the path filter, which does not. A start-up record registers the factory
 * and the class ID attribute.
 */
#include "audio/plugins/presets/qebpresetmedium.h"

#include "audio/media/attributedeclarations.h"

#include "audio/media/pattributes.h"
#include "audio/plugins/interface/qebpresetfile.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/convert/uconverter.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "platform/files/fileops.h"
#include "storage/xml/fxmlattribute.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using WzMedia::PAttributes;

namespace
{

// The declared encoding is US-ASCII, which holds because appendEscaped writes no byte of 0x80 or
// more as it is.
constexpr const char8* kDocumentHeader = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\r\n";
// The flags that the document can express; flagsText masks all others out.
constexpr uint32 kVisibleFlags = WzMedia::kHidden | WzMedia::kWriteProtected;

// The meta info's escaping, byte by byte: its nine named references, every
// byte of 0x80 or more as a hexadecimal reference, the rest as it is.
void appendEscaped(std::string& out, const char8* text)
{
    // Read as unsigned, since a signed byte of 0x80 or more would be negative, fail the range test
    // below and be written raw.
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        const char* name = nullptr;
        switch (*p)
        {
        case '"':
            name = "quot";
            break;
        case '&':
            name = "amp";
            break;
        case '<':
            name = "lt";
            break;
        case '>':
            name = "gt";
            break;
        case '$':
            name = "dollar";
            break;
        case '^':
            name = "circ";
            break;
        case '`':
            name = "grave";
            break;
        case '\n':
            name = "nl";
            break;
        case '\r':
            name = "cr";
            break;
        default:
            break;
        }
        if (name)
        {
            out += '&';
            out += name;
            out += ';';
        }
        else if (*p >= 0x80)
        {
            // The longest reference, "&#xff;", has six characters and a terminator, so eight bytes
            // are enough. The references stand for bytes, not characters: a UTF-8 "é" (C3 A9)
            // becomes "&#xc3;&#xa9;".
            char reference[8];
            std::snprintf(reference, sizeof(reference), "&#x%x;", *p);
            out += reference;
        }
        else
            out += static_cast<char>(*p);
    }
}

// These spellings must match the ones MetaInfoParser::startTag compares with, or flags are lost
// when a saved document is read back.
const char8* flagsText(uint32 flags)
{
    switch (flags & kVisibleFlags)
    {
    case WzMedia::kHidden:
        return "hidden";
    case WzMedia::kWriteProtected:
        return "writeProtected";
    case kVisibleFlags:
        return "hidden|writeProtected";
    default:
        return "";
    }
}

// The value as the document's text and type; false for a kind it does not
// carry (objects) or an empty text.
bool valueText(const Variant& value, std::string& text, const char8*& type)
{
    char number[64];
    switch (value.getKind())
    {
    case Variant::kInteger:
        // PRId64 with the cast gives the right 64-bit format on platforms where the underlying
        // type differs.
        std::snprintf(number, sizeof(number), "%" PRId64, static_cast<int64_t>(value.intValue));
        text = number;
        type = "int";
        break;
    case Variant::kFloat:
        // "%f" writes six decimals: 0.5 becomes "0.500000" and 0.1234567 becomes "0.123457", so
        // finer digits do not survive saving.
        std::snprintf(number, sizeof(number), "%f", value.floatValue);
        text = number;
        type = "float";
        break;
    case Variant::kString8:
        text = value.string8 ? value.string8 : "";
        type = "string";
        break;
    case Variant::kString16:
        text = value.string16 ? utf8Of(String(value.string16)) : std::string();
        type = "string";
        break;
    default:
        return false;
    }
    // The parser skips entries with an empty value, so writing them would serve nothing.
    return !text.empty();
}

// The first attribute of that name wins. A missing one gives null, which startTag treats like an
// empty text for id and value but as a default for flags and type.
const char8* attributeValue(CmArray& attributes, const char8* name)
{
    for (int32 i = 0; i < attributes.count(); ++i)
    {
        auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
        if (attribute && attribute->getName() == name) return attribute->getValue().text8();
    }
    return nullptr;
}

FComponentDescription* descriptionOf(const FUID& classId)
{
    return FComponentRegistry::instance()->findById(classId);
}

// A 16-bit copy of the text, for attributes kept as 16-bit text.
String wideCopy(const ConstString& text)
{
    String copy(text);
    copy.toWideString();
    return copy;
}

void setText16(PAttributes& attributes, const char8* id, const ConstString& text, uint32 flags)
{
    const String wide = wideCopy(text);
    // The variant is built from the local copy's buffer, so the copy must stay alive until
    // setAttribute returns. Missing text is stored as an empty string.
    attributes.setAttribute(id, Variant(wide.text16() ? wide.text16() : u""), flags);
}

} // namespace

// ----- QebPresetMedium -----

// The converter finds the filter's target class by its record.
CM_IMPLEMENT_ABSTRACT_CLASS(QebPresetMedium, CmObject, 1);

// The result of readInfo is not passed on: a medium exists even for an unreadable file, and
// isKnownClass tells whether its plug-in was found. Without a path only the media type is set.
QebPresetMedium::QebPresetMedium(FNPath* path) : path(path), attributes(new PAttributes)
{
    if (path)
    {
        path->addRef();
        readInfo();
    }
    else
        attributes->setAttribute("MediaType", Variant(kMediaType), WzMedia::kWriteProtected);
}

QebPresetMedium::~QebPresetMedium()
{
    // This is the medium's own reference; the one behind the FilePath attribute was handed to the
    // attribute set.
    if (path) path->release();
    attributes->release();
}

tresult QebPresetMedium::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, WzMedia::IMedium::iid))
    {
        addRef();
        *obj = static_cast<WzMedia::IMedium*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Empty when there is no path, which the callers take as having no file.
std::string QebPresetMedium::nativePath() const
{
    std::string native;
    if (path) path->toNative(native);
    return native;
}

void QebPresetMedium::setBaseAttributes()
{
    attributes->setAttribute("MediaType", Variant(kMediaType), WzMedia::kWriteProtected);
    if (path)
    {
        // The set takes over the reference it is handed.
        path->addRef();
        attributes->setAttribute("FilePath", Variant(static_cast<FUnknown*>(path)),
                                 WzMedia::kWriteProtected | WzMedia::kFileAttribute);
    }
}

// Starts from an empty set each time, so values of an earlier reading do not remain. False does
// not mean that nothing was read: a preset without meta info also gives false, yet has its class
// ID and plug-in attributes by then.
bool QebPresetMedium::readInfo()
{
    knownClass = false;
    attributes->clear();
    setBaseAttributes();

    const std::string native = nativePath();
    IBStream* stream = native.empty() ? nullptr : FileStream::open(native.c_str(), "rb");
    if (!stream) return false;
    PresetFile file(stream);
    const bool parsed = file.readChunkDirectory();
    stream->release();
    // From here back, a failure leaves only the base attributes and knownClass false.
    if (!parsed) return false;

    classId = file.getClassID();
    // Room for 32 characters and the terminator.
    char digits[33];
    classId.toString(digits);
    attributes->setAttribute(kClassIdKey, Variant(digits), WzMedia::kHidden | WzMedia::kWriteProtected);

    // A class that is not installed skips just the plug-in attributes; the file name and meta info
    // are still read.
    if (FComponentDescription* description = descriptionOf(classId))
    {
        knownClass = true;
        const String& category = description->getSubCategories();
        setText16(*attributes, "PlugInCategory", category, WzMedia::kWriteProtected);
        setText16(*attributes, "PlugInName", ConstString(description->getName()), WzMedia::kWriteProtected);
        setText16(*attributes, "PlugInVendor", ConstString(description->getVendor()),
                  WzMedia::kWriteProtected);
        const std::string categoryText = utf8Of(category);
        // The comparison is case-sensitive and starts at the first byte, so "Instrument|Synth"
        // matches while "instrument" and a leading space do not.
        if (categoryText.compare(0, std::strlen("Instrument"), "Instrument") == 0)
            setText16(*attributes, "MusicalMidiInstrument", ConstString(description->getName()),
                      WzMedia::kWriteProtected);
    }
    // The path cannot be null here, since an empty native path has returned above.
    setText16(*attributes, "FileName", path->getName(), WzMedia::kFileAttribute);

    // The meta info goes on top; a file without it keeps what the header gave.
    IBStream* again = FileStream::open(native.c_str(), "rb");
    if (!again) return false;
    PresetFile info(again);
    int32 size = 0;
    std::vector<char8> text;
    // The first call passes no buffer and only asks for the size; the second, below, fills a
    // buffer of that size.
    bool hasInfo = info.readChunkDirectory() && info.getMetaInfo(nullptr, size) && size > 0;
    if (hasInfo)
    {
        text.resize(static_cast<size_t>(size));
        hasInfo = info.getMetaInfo(text.data(), size) && size > 0;
    }
    again->release();
    if (!hasInfo) return false;
    auto* memory = new FMemoryStream(text.data(), size);
    MetaInfoParser parser(memory, *attributes);
    memory->release();
    // Parsed last, so that the document wins: a PlugInName stored in the file replaces the one
    // taken from the registry.
    return parser.parse(nullptr);
}

void QebPresetMedium::setPath(FNPath* newPath)
{
    // The new path gains its reference before the old one loses its own. If the same object is
    // passed while the medium holds its last reference, the count goes from 1 to 2 and back to 1
    // and never reaches 0.
    if (newPath) newPath->addRef();
    if (path) path->release();
    path = newPath;
    if (path)
    {
        // A second reference, meant for the attribute set, which takes it over. The file is not
        // read here: the class ID and the attributes other than FilePath keep their values.
        path->addRef();
        attributes->setAttribute("FilePath", Variant(static_cast<FUnknown*>(path)),
                                 WzMedia::kWriteProtected | WzMedia::kFileAttribute);
    }
}

std::string QebPresetMedium::metaInfoText() const
{
    std::string xml = kDocumentHeader;
    xml += "<MetaInfo>\r\n";
    const int32 count = attributes->countAttributes();
    for (int32 i = 0; i < count; ++i)
    {
        uint32 flags = 0;
        Variant value;
        const char8* id = attributes->getAttributeAt(i, flags, &value);
        // File attributes such as FilePath and FileName describe where the preset lies, not its
        // content, so they stay out of the document, as do unset entries.
        if (!id || (flags & (WzMedia::kFileAttribute | WzMedia::kUnset))) continue;
        std::string text;
        const char8* type = nullptr;
        // Past this line type is set, because valueText returns true only for kinds to which it
        // has given a type name.
        if (!valueText(value, text, type)) continue;
        xml += "\t<Attribute id=\"";
        appendEscaped(xml, id);
        xml += "\" value=\"";
        appendEscaped(xml, text.c_str());
        xml += "\" type=\"";
        xml += type;
        xml += "\" flags=\"";
        xml += flagsText(flags);
        xml += "\"/>\r\n";
    }
    return xml + "</MetaInfo>\r\n";
}

bool QebPresetMedium::writeMetaInfo(FStream& stream) const
{
    const std::string xml = metaInfoText();
    int32 written = 0;
    // Success needs the whole text written by this one call; a short write counts as failure.
    return stream.write(xml.data(), static_cast<int32>(xml.size()), &written) == kResultOk &&
           written == static_cast<int32>(xml.size());
}

// No reference is added: the set belongs to the medium and is released in its destructor.
WzMedia::IAttributes* QebPresetMedium::getInfo()
{
    return attributes;
}

// The text is built in full from the present attributes before the file is touched, and replaces
// the file's meta info.
bool QebPresetMedium::saveInfo()
{
    const std::string native = nativePath();
    if (native.empty()) return false;
    const std::string xml = metaInfoText();
    return PresetFile::replaceMetaInfo(native.c_str(), xml.c_str(), static_cast<int32>(xml.size()));
}

bool QebPresetMedium::setChunkEnabled(const char*, bool)
{
    return false;
}

bool QebPresetMedium::canWrite()
{
    const std::string native = nativePath();
    return !native.empty() && Platform::isWritable(native.c_str());
}

bool QebPresetMedium::isAvailable()
{
    const std::string native = nativePath();
    Platform::ItemInfo info;
    return !native.empty() && Platform::getItemInfo(native.c_str(), true, info, nullptr);
}

// ----- MetaInfoParser -----

MetaInfoParser::MetaInfoParser(FStream* stream, WzMedia::IAttributes& target)
    : FXmlParser(stream, false), target(target)
{
}

// Handles one Attribute element at a time. Other elements and entries that cannot be used are
// skipped, and every path returns true, so a bad entry does not make this method report failure.
bool MetaInfoParser::startTag(const char8* name, CmArray& list, bool, void*)
{
    if (!name || std::strcmp(name, "Attribute") != 0) return true;
    const char8* id = attributeValue(list, "id");
    const char8* value = attributeValue(list, "value");
    if (!id || !*id || !value || !*value) return true;

    const char8* flagsValue = attributeValue(list, "flags");
    // Missing or unrecognised flags text leaves 0, so the entry is neither hidden nor
    // write-protected.
    uint32 flags = 0;
    if (flagsValue)
    {
        if (std::strcmp(flagsValue, "hidden") == 0)
            flags = WzMedia::kHidden;
        else if (std::strcmp(flagsValue, "writeProtected") == 0)
            flags = WzMedia::kWriteProtected;
        else if (std::strcmp(flagsValue, "hidden|writeProtected") == 0)
            flags = kVisibleFlags;
    }

    const char8* type = attributeValue(list, "type");
    Variant parsed;
    // An entry without a type is read as a string; one with an unknown type is dropped at the end
    // of this chain.
    if (!type || std::strcmp(type, "string") == 0)
        parsed = Variant(value);
    else if (std::strcmp(type, "int") == 0)
    {
        long long number = 0;
        // sscanf reads a leading number, so "12ab" gives 12, while "ab" gives no conversion and
        // the entry is skipped.
        if (std::sscanf(value, "%lld", &number) != 1) return true;
        parsed = Variant(static_cast<int64>(number));
    }
    else if (std::strcmp(type, "float") == 0)
    {
        // As stored: a 32-bit reading, widened.
        float number = 0;
        // "0.1" is read as the nearest 32-bit float and becomes about 0.10000000149 as a double,
        // so do not expect the exact decimal value back.
        if (std::sscanf(value, "%f", &number) != 1) return true;
        parsed = Variant(static_cast<double>(number));
    }
    else
        return true;
    // A live entry keeps its flags when set again: the document's replace them.
    target.setAttribute(id, parsed, flags);
    target.setAttributeFlags(id, flags);
    return true;
}

// ----- Factory and filter -----

tresult QebPresetMediumFactory::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, WzMedia::IMediumFactory::iid))
    {
        addRef();
        *obj = static_cast<WzMedia::IMediumFactory*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

WzMedia::IMedium* QebPresetMediumFactory::createMedium(FUnknown* object)
{
    auto* path = static_cast<FNPath*>(CmObject::castFromUnknown(object, "FNPath"));
    // The file type is checked before the medium is built, because building it opens and reads the
    // file.
    if (!path || !isQebPresetPath(path)) return nullptr;
    auto* medium = new QebPresetMedium(path);
    // The creation reference goes to the caller. A preset whose class is not in the registry gives
    // null, and its medium is released.
    if (medium->isKnownClass()) return static_cast<WzMedia::IMedium*>(medium);
    medium->release();
    return nullptr;
}

bool isQebPresetPath(CmObject* object)
{
    // The type test guards the static cast that follows; callers also rely on it when they cast to
    // FNPath after a true result.
    if (!object || !object->isA("FNPath")) return false;
    return static_cast<FNPath*>(object)->getFileType().matches(QebPresetFileTypes::preset());
}

bool PathToQebPresetMedium::canConvert(CmObject* object)
{
    return isQebPresetPath(object);
}

CmObject* PathToQebPresetMedium::convert(CmObject* object)
{
    if (!isQebPresetPath(object)) return nullptr;
    // Unlike the factory, this also returns a medium for a plug-in that is not installed, so users
    // of the filter must check isKnownClass themselves. The caller receives the creation
    // reference.
    return new QebPresetMedium(static_cast<FNPath*>(object));
}

namespace
{

void registerPresetMedia()
{
    // The class a preset is for: the preset menus and browsers search the
    // media database by it, so it needs a column there.
    WzMedia::AttributeDeclarations& declarations = WzMedia::AttributeDeclarations::instance();
    // Registered only when no definition with this key exists yet, so an existing one is kept.
    if (!declarations.find(QebPresetMedium::kClassIdKey))
        declarations.registerDefinition(QebPresetMedium::kClassIdKey, u"QEB3 Unique ID", -1, 0,
                                        WzMedia::AttributeDeclaration::kText);
    auto* factory = new QebPresetMediumFactory;
    WzMedia::PMediaRegistry::instance().addMediumFactory(factory);
    // Gives up the creation reference once the factory has been handed to the registry.
    factory->release();
    WzMedia::addMediumToPathFilter("QebPresetMedium");
}

// A static record, so that the registration is tied to program start and needs no explicit call
// elsewhere in this file.
FInitializer gPresetMedia(&registerPresetMedia, "QebPresetMediumFactory", "QEB3PresetType");

} // namespace
