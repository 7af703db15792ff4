#include "gui/description/fdescriptionwriter.h"

#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/ffilestream.h"
#include "base/strings/fstring.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/felementtable.h"
#include "gui/description/ftagnode.h"
#include "gui/description/uidescription.h"
#include "platform/files/fileops.h"
#include "storage/xml/fxmlattribute.h"
#include "storage/xml/fxmlwriter.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

int32 writeLevel = 0;

constexpr int32 kCommentKind = 1;
constexpr int32 kSkinKind = 2;
constexpr int32 kTemplatesKind = 33;
// Empty attributes are left out; values are escaped here (escaped()).
constexpr int32 kWriterMode = FXmlWriter::kSkipEmptyAttributes;

struct ListDeleter
{
    void operator()(CmArray* list) const { list->releaseRef(); }
};

// Text as the description keeps it: narrow text in the system code page, as
// the parser reads references and the 8-bit readers take it. Text with
// characters the code page lacks comes as UTF-8 instead, and `utf8` says so.
std::string narrow(const Veltraxon::ConstString& text, bool* utf8 = nullptr)
{
    Veltraxon::String copy(text);
    const bool fallback = copy.isWide() && !copy.toMultiByte(0) && copy.toMultiByte(65001);
    if (utf8) *utf8 = fallback;
    return copy.isEmpty() || !copy.text8() ? std::string() : std::string(copy.text8());
}

// The escaping the XML writer's own mode gives (bytes above 0x7F as
// character references, which the parser reads back as those bytes), but with
// only the entities XML defines: the writer names "$" "&dollar;", which no XML
// reader knows. UTF-8 text keeps its bytes: the document declares no
// encoding, so the parser reads them as UTF-8.
std::string escaped(const std::string& text, bool references = true)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (byte >= 0x80 && references)
        {
            char reference[8];
            std::snprintf(reference, sizeof reference, "&#x%x;", unsigned(byte));
            out += reference;
        }
        else
            out += c;
    }
    return out;
}

CmArray* escapedAttributes(const FTagNode& node)
{
    std::unique_ptr<CmArray, ListDeleter> attributes(newAttributeList());
    node.writeAttributes(*attributes);
    CmArray* list = newAttributeList();
    for (int32 i = 0; i < attributes->count(); ++i)
        if (auto* entry = static_cast<FXmlAttribute*>(attributes->at(i)))
        {
            bool utf8 = false;
            const std::string value = narrow(entry->getValue(), &utf8);
            list->add(new FXmlAttribute(narrow(entry->getName()).c_str(), escaped(value, !utf8).c_str()));
        }
    return list;
}

} // namespace

int32 getXmlWriteLevel()
{
    return writeLevel;
}

void setXmlWriteLevel(int32 level)
{
    writeLevel = level;
}

std::string commentForXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
        out += c;
    }
    if (!out.empty() && out.back() == '-') out += ' ';
    return out;
}

bool writeNode(FXmlWriter& writer, const FTagNode& node)
{
    if (node.getKind() == kCommentKind) return writer.writeComment(commentForXml(node.getName()).c_str());
    const char* element = elementName(node.getKind());
    if (!element) return false;
    std::unique_ptr<CmArray, ListDeleter> attributes(escapedAttributes(node));
    const char* text = node.getText();
    const bool empty = node.countChildren() == 0 && !text;
    if (!writer.writeStartTag(element, attributes.get(), empty)) return false;
    if (empty) return true;
    bool written = true;
    if (text && *text)
    {
        // The writer hands text on as it is; a script's "<" or "&&" would
        // otherwise end the document's well-formedness.
        const std::string characters = escaped(text);
        written = writer.characters(characters.c_str(), int32(characters.size())) == Veltraxon::kResultOk;
    }
    for (int32 i = 0; i < node.countChildren(); ++i)
        written = writeNode(writer, *node.getChild(i)) && written;
    return writer.endElement(element) == Veltraxon::kResultOk && written;
}

void describeStartTag(const FTagNode& node, std::string& out)
{
    out.assign(1, '<');
    const char* element = elementName(node.getKind());
    out += element ? element : "";
    std::unique_ptr<CmArray, ListDeleter> attributes(newAttributeList());
    node.writeAttributes(*attributes);
    for (int32 i = 0; i < attributes->count(); ++i)
    {
        auto* entry = static_cast<FXmlAttribute*>(attributes->at(i));
        if (!entry || entry->getValue().isEmpty()) continue;
        out += ' ';
        out += narrow(entry->getName());
        out += "=\"";
        out += narrow(entry->getValue());
        out += '"';
    }
    out += "/>";
}

bool UIDescription::writeXml(FStream& stream, CmObject* companion) const
{
    FXmlWriter writer(&stream, kWriterMode);
    if (companion) companion->changed(kXmlWriteBegins);
    const int32 level = writeLevel;
    const char* skin = elementName(kSkinKind);
    bool written = true;
    if (level >= 1)
    {
        CmArray none(0, 10);
        written = writer.writeStartTag(skin, &none, false);
    }
    for (int32 i = 0; i < root->countChildren(); ++i)
    {
        const FTagNode* child = root->getChild(i);
        if (child->getKind() == kTemplatesKind && level <= 1)
        {
            for (int32 j = 0; j < child->countChildren(); ++j)
                written = writeNode(writer, *child->getChild(j)) && writer.writeNewline() && written;
        }
        else
            written = writeNode(writer, *child) && written;
    }
    written = writer.writeNewline() && written;
    if (level >= 1) written = writer.endElement(skin) == Veltraxon::kResultOk && written;
    if (companion) companion->changed(kXmlWriteEnds);
    return written;
}

bool UIDescription::writeXmlFile(const FNPath& path, CmObject* companion) const
{
    FNFileSystem* files = FNFileSystem::instance();
    std::string target;
    if (!files || !path.toNative(target) || target.empty()) return false;
    // The text goes to a file of its own beside the old one and replaces it
    // only when it is complete and on the disk.
    const std::string pending = target + ".new";
    FNPath pendingPath = FNPath::fromNative(pending, FPath::kFile);
    files->removeFile(&pendingPath);
    int error = 0;
    FStream* stream = files->createFile(&pendingPath, FFileSystem::kWriteMode, &error);
    if (!stream) return false;
    bool result = writeXml(*stream, companion);
    if (stream->isTypeOf("FFileStream"))
    {
        auto* file = static_cast<FFileStream*>(stream);
        result = file->sync() && result;
        result = file->close() && result;
    }
    else
        result = false;
    result = files->closeFile(stream) && result;
    result = result && Platform::renameEntry(pending.c_str(), target.c_str(), true, nullptr) &&
             Platform::syncParentFolder(target.c_str(), nullptr);
    if (!result) files->removeFile(&pendingPath);
    return result;
}
