/*
 * Moves a representation between its object tree and an XML document. Loading walks the device's
 * search folders, opens the first file found and feeds it through a parser whose handler builds
 * pages, cells and layers under the root; links to pages are resolved after the parse. Saving
 * composes the document in memory, then puts it on disk through a temporary file and a rename.
 * Both directions need a device, which supplies the class id that the folders and the plug-in
 * element depend on. The handler keeps a cursor on the open node, display and curve, so an
 * element's effect depends on what encloses it.
 */
#include "audio/plugins/remote/representationfile.h"

#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/host/qebpluginlocations.h"
#include "audio/plugins/remote/representation.h"
#include "audio/plugins/remote/representationxml.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "platform/clock/localtime.h"
#include "platform/files/fileops.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace Veltraxon;
using RepresentationXml::appendAttribute;
using RepresentationXml::fromUtf8Text;
using RepresentationXml::kTagBase;
using RepresentationXml::writeLine;

namespace
{

constexpr const char8* kDocumentType = "<!DOCTYPE qebXML PUBLIC \"-//Veltraxon//DTD QEB Remote 1.0//EN\" "
                                       "\"http://www.veltraxon.com/QEB-Remote-1.0.dtd\">";

bool isElement(const char8* name, const char8* expected)
{
    return name && std::strcmp(name, expected) == 0;
}

// True for exactly 32 hexadecimal digits in either case; null, shorter or longer text fails. The
// cast is needed because isxdigit is undefined for negative char values.
bool isHexId(const char8* text)
{
    if (!text || std::strlen(text) != 32) return false;
    for (const char8* c = text; *c; ++c)
        if (!std::isxdigit(static_cast<unsigned char>(*c))) return false;
    return true;
}

// A comment cannot hold "--": a title that does gets a blank between the dashes.
std::string commentText(const String& text)
{
    std::string result;
    for (char c : utf8Of(text))
    {
        // Looking at the result rather than the input also handles longer runs: "---" becomes "- -
        // -", and the check after the loop adds a final blank so that the text cannot join the
        // closing dashes of the comment.
        if (c == '-' && !result.empty() && result.back() == '-') result += ' ';
        result += c;
    }
    if (!result.empty() && result.back() == '-') result += ' ';
    return result;
}

// The representation name as a file name: the file system's legal form.
std::string fileNameOf(const char8* name, const char8* suffix)
{
    String text = fromUtf8Text(name);
    // The suffix goes in before the name is made legal, so it passes through the same replacement.
    // The extension is added afterwards and stays as it is.
    text.append(suffix);
    if (FNFileSystem* files = FNFileSystem::instance())
        files->makeLegalName(text, u'_');
    else
    {
        FNFileSystem own;
        own.makeLegalName(text, u'_');
    }
    std::string result = utf8Of(text);
    // An empty name or a bare dot name would not give a usable file name, so it becomes "_" before
    // the extension is added.
    if (result.empty() || result == "." || result == "..") result = "_";
    result += '.';
    result += utf8Of(String(QebPluginLocations::getXmlFileType().getUnixType()));
    return result;
}

// A file read in pieces: a short piece is no failure until nothing is left,
// which is how the XML parser reads its input.
class PieceStream final : public IBStream
{
public:
    // Takes over the open file, which must not be null: the destructor closes it. Copying is
    // deleted because two streams would close the same file twice.
    explicit PieceStream(std::FILE* file) : file(file) {}
    ~PieceStream() { std::fclose(file); }
    PieceStream(const PieceStream&) = delete;
    PieceStream& operator=(const PieceStream&) = delete;

    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is constant because the stream lives on the caller's stack; a release by the
    // parser must not destroy it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult read(void* buffer, int32 count, int32* countRead) override
    {
        // A request for 100 bytes with 30 left gives 30 and success; the next one gives 0 and
        // kResultFalse. A count of zero or less reads nothing and also reports kResultFalse.
        const size_t got = count > 0 ? std::fread(buffer, 1, static_cast<size_t>(count), file) : 0;
        if (countRead) *countRead = static_cast<int32>(got);
        return got > 0 ? kResultOk : kResultFalse;
    }
    tresult write(const void*, int32, int32*) override { return kResultFalse; }
    tresult seek(int64 pos, int32 mode, int64* result) override
    {
        // Mode 1 seeks from the current position and 2 from the end; other values count from the
        // start.
        const int whence = mode == 1 ? SEEK_CUR : mode == 2 ? SEEK_END : SEEK_SET;
        if (::fseeko(file, static_cast<off_t>(pos), whence) != 0) return kResultFalse;
        if (result) *result = ::ftello(file);
        return kResultOk;
    }
    tresult tell(int64* pos) override
    {
        if (!pos) return kInvalidArgument;
        *pos = ::ftello(file);
        return kResultOk;
    }

private:
    std::FILE* file;
};

} // namespace

// ----- RerurParser -----

RerurParser::RerurParser(RepresentationRoot* target) : root(target) {}

RerurParser::~RerurParser()
{
    // Gives back the reference taken when each template was created. Layer curves hold copies of
    // the segments, so they outlive the templates.
    for (RepresentationCurve* entry : templates)
        entry->release();
}

// Hangs a freshly created node under the open one and makes it the open one; onEndElement steps
// back to its parent. The creation reference passes to the tree, so the caller must not release
// the node.
void RerurParser::startNode(RepresentationNode* node, const char8** attributes)
{
    node->readXmlAttributes(attributes);
    current->addNode(node);
    current = node;
    // Names and segments belong to the new node's own elements only.
    display = nullptr;
    curve = nullptr;
}

// Finds the first named template whose text equals the wanted curve's text, compared unit by unit
// and sensitive to case. With duplicate names the earlier template wins; null when none matches.
RepresentationCurve* RerurParser::findTemplate(const RepresentationCurve& wanted) const
{
    const String& name = wanted.getText();
    for (RepresentationCurve* entry : templates)
    {
        const String& own = entry->getText();
        if (!entry->hasName() || own.length() != name.length()) continue;
        bool same = true;
        for (int32 i = 0; same && i < own.length(); ++i)
            same = own.getChar16(i) == name.getChar16(i);
        if (same) return entry;
    }
    return nullptr;
}

void RerurParser::onStartElement(INewXmlParser*, const char8* name, const char8** attributes)
{
    // While a foreign representation is passed over, this counts open elements. Its own start sets
    // 1, a page inside raises it to 2, the page's end returns it to 1 and the representation's end
    // to 0, where normal handling resumes.
    if (skipping > 0)
    {
        ++skipping;
        return;
    }
    if (isElement(name, "plugin"))
    {
        const char8* id = RepresentationNode::findAttribute(attributes, "classID");
        // An id that is not 32 hexadecimal digits is stored as empty text.
        classId = isHexId(id) ? id : "";
        const char8* text = RepresentationNode::findAttribute(attributes, "name");
        pluginName = text ? std::string(text).substr(0, kMaxText) : "";
        text = RepresentationNode::findAttribute(attributes, "vendor");
        pluginVendor = text ? std::string(text).substr(0, kMaxText) : "";
    }
    else if (isElement(name, "date") || isElement(name, "originator") || isElement(name, "comment") ||
             isElement(name, "name"))
    {
        // Remembers which element is collecting text; the matching end tag hands the text to
        // finishText. The buffer is emptied here so that nothing from an earlier element leaks in.
        textState = isElement(name, "date")         ? kDate
                    : isElement(name, "originator") ? kOriginator
                    : isElement(name, "comment")    ? kComment
                                                    : kName;
        text.clear();
    }
    else if (isElement(name, "curveTemplate"))
    {
        // The list keeps the creation reference while the curve pointer merely borrows it, so that
        // following segment elements land in the template. No open node is needed: templates may
        // stand outside the representation.
        auto* entry = new RepresentationCurve;
        entry->readXmlAttributes(attributes);
        templates.push_back(entry);
        curve = entry;
        if (inRepresentation) ++templateNesting;
    }
    else if (isElement(name, "representation"))
    {
        // The match is tested before the root reads the attributes, because reading them replaces
        // the very texts it is compared with. A representation nested in an accepted one is
        // skipped too.
        if (inRepresentation || !root->matches(attributes))
        {
            skipping = 1;
            return;
        }
        root->readXmlAttributes(attributes);
        current = root;
        inRepresentation = true;
    }
    else if (isElement(name, "page") && current)
        startNode(new RepresentationPage, attributes);
    else if (isElement(name, "cell") && current)
        startNode(new RepresentationCell, attributes);
    else if (isElement(name, "layer") && current)
        startNode(new RepresentationLayer, attributes);
    else if ((isElement(name, "titleDisplay") || isElement(name, "valueDisplay")) && current &&
             current->isA("RepresentationLayer"))
    {
        // displayFor replaces an earlier display of the same kind, so a repeated element starts
        // with an empty name list instead of adding to the old one.
        display = static_cast<RepresentationLayer*>(current)->displayFor(isElement(name, "titleDisplay"));
        display->readXmlAttributes(attributes);
    }
    else if (isElement(name, "curve") && current && current->isA("RepresentationLayer"))
    {
        curve = static_cast<RepresentationLayer*>(current)->newCurve();
        curve->readXmlAttributes(attributes);
        // The template must come earlier in the document, since the lookup happens right here. An
        // unknown name leaves the curve without segments; segment elements inside the curve are
        // appended after any copied ones.
        if (curve->isTemplateReference())
            if (RepresentationCurve* used = findTemplate(*curve)) curve->copySegmentsFrom(*used);
    }
    else if (isElement(name, "segment") && curve)
        curve->addSegment(attributes);
}

void RerurParser::onEndElement(INewXmlParser*, const char8* name)
{
    if (skipping > 0)
    {
        --skipping;
        return;
    }
    if ((textState == kDate && isElement(name, "date")) ||
        (textState == kOriginator && isElement(name, "originator")) ||
        (textState == kComment && isElement(name, "comment")) ||
        (textState == kName && isElement(name, "name")))
        finishText();
    else if (isElement(name, "curveTemplate"))
    {
        if (inRepresentation && templateNesting > 0) --templateNesting;
        curve = nullptr;
    }
    else if (isElement(name, "curve"))
        curve = nullptr;
    else if (isElement(name, "titleDisplay") || isElement(name, "valueDisplay"))
        display = nullptr;
    else if ((isElement(name, "page") || isElement(name, "cell") || isElement(name, "layer")) && current &&
             current != root)
    {
        // Closing a layer reopens its cell, and closing a cell its page. The condition above keeps
        // the cursor from climbing past the root on surplus end tags.
        RepresentationNode* parent = current->parentNode();
        current = parent ? parent : root;
        display = nullptr;
        curve = nullptr;
    }
    else if (isElement(name, "representation"))
    {
        inRepresentation = false;
        // Without an open node, later page, cell and layer elements are ignored until another
        // matching representation starts.
        current = nullptr;
        display = nullptr;
        curve = nullptr;
    }
}

void RerurParser::onCharacterData(INewXmlParser*, const char8* data, int32 length)
{
    if (textState == kNoText || !data || length <= 0) return;
    // Text accumulates over several calls up to kMaxText bytes; the rest is dropped. The
    // comparison keeps the unsigned subtraction from wrapping.
    const size_t room = kMaxText > text.size() ? kMaxText - text.size() : 0;
    text.append(data, static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room);
}

void RerurParser::finishText()
{
    switch (textState)
    {
    case kDate:
        // A date of fewer than 6 bytes is ignored and the previous value stays.
        if (text.size() >= 6) date = text;
        break;
    case kOriginator:
        originator = text;
        break;
    case kComment:
        comment = text;
        break;
    case kName:
        // A name counts only inside an open display. Text that is empty or begins with a line
        // break, as with an element holding just layout, adds nothing.
        if (display && !text.empty() && text[0] != '\n')
        {
            const String name = fromUtf8Text(text.c_str());
            if (!name.isEmpty()) display->addName(name.text16());
        }
        break;
    default:
        break;
    }
    textState = kNoText;
    text.clear();
}

// ----- RepresentationRoot: the file -----

int32 RepresentationRoot::readFrom(IBStream* stream)
{
    // With a device and a stream the result is 0 even if the parse stopped early, so 0 does not
    // prove that the document was complete.
    if (!device || !stream) return 1;
    auto* handler = new RerurParser(this);
    auto* parser = new FXmlParser2(handler);
    parser->setEncoding("UTF-8");
    // A malformed document stops the parser; what was read stays.
    parser->parse(stream);
    parser->release();
    handler->release();
    // Waits for the end of the parse because a link layer may name a page that comes later in the
    // document.
    resolveLinks();
    return 0;
}

std::vector<std::string> RepresentationRoot::searchFolders() const
{
    std::vector<std::string> folders;
    FUID classId;
    // The empty list carries the failure on: exportFile then returns an empty path and
    // loadFromFiles finds nothing to open.
    if (!device || !device->getClassId(classId)) return folders;
    CmArray list;
    list.ownership = 1;
    QebPluginLocations::addRemoteXmlFolders(list, classId);
    for (int32 i = 0; i < list.count(); ++i)
    {
        CmObject* entry = list.at(i);
        if (!entry || !entry->isA("FNPath")) continue;
        // Works on a copy, so the subfolders are not appended to the list's own entry. A folder
        // that cannot be extended or converted is left out and the order of the others is kept.
        FNPath folder(*static_cast<FNPath*>(entry));
        std::string native;
        if (QebPluginLocations::appendPresetSubfolder(folder, classId) && folder.toNative(native))
            folders.push_back(native);
    }
    return folders;
}

std::string RepresentationRoot::fileIn(const std::string& folder) const
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + fileNameOf(texts.name, "");
}

std::string RepresentationRoot::exportFile() const
{
    const std::vector<std::string> folders = searchFolders();
    if (folders.empty()) return {};
    // Exports go to the first search folder, under a name with "-XML" added, so the name differs
    // from the one fileIn builds for reading.
    std::string path = folders.front();
    if (!path.empty() && path.back() != '/') path += '/';
    return path + fileNameOf(texts.name, "-XML");
}

int32 RepresentationRoot::loadFromFiles(QebCtrlEffect* newDevice)
{
    if (newDevice && newDevice != device)
    {
        // The new device is referenced before the old one is released, so it stays alive even if
        // the old one held the last reference to it. Passing the current device again takes no
        // extra reference.
        newDevice->addRef();
        releaseDevice();
        device = newDevice;
    }
    if (!device) return 1;
    for (const std::string& folder : searchFolders())
    {
        std::FILE* file = Platform::openStream(fileIn(folder).c_str(), "rb", nullptr);
        if (!file) continue;
        // The stream closes the file when it leaves scope, on the early return as well.
        PieceStream stream(file);
        if (readFrom(&stream) == 0) return 0;
    }
    return 1;
}

int32 RepresentationRoot::saveToFile()
{
    if (!device) return 1;
    const std::string path = exportFile();
    if (path.empty()) return 1;
    auto* document = new FMemoryStream;
    // The document is completed in memory first, so a failure in writeXml leaves the disk
    // untouched.
    const bool written = writeXml(document, 0);
    if (!written)
    {
        document->release();
        return 1;
    }
    // Into a private file beside the target, on the disk before its name is.
    const std::filesystem::path target(path);
    std::error_code error;
    // The error is not checked here: if the folder is still missing, mkstemp fails and the method
    // returns 1.
    std::filesystem::create_directories(target.parent_path(), error);
    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the six X characters in place, so temporary then holds the real name. Being
    // in the target's folder lets the rename stay within one file system.
    const int descriptor = ::mkstemp(temporary.data());
    bool saved = descriptor >= 0;
    if (saved)
    {
        const auto* bytes = static_cast<const char8*>(document->getData());
        int64 left = document->getSize();
        while (saved && left > 0)
        {
            // write may accept fewer bytes than asked: of 1000 bytes it may take 600, and the next
            // round sends the remaining 400. Zero or a negative count ends the loop as a failure.
            const ssize_t count = ::write(descriptor, bytes, static_cast<size_t>(left));
            saved = count > 0;
            if (saved)
            {
                bytes += count;
                left -= count;
            }
        }
        // mkstemp creates the file for its owner alone, so the mode is widened to let others read
        // it. The data is synced before the rename so that the target name does not appear ahead
        // of its contents.
        saved = saved && ::fchmod(descriptor, 0644) == 0 && Platform::syncDescriptor(descriptor, nullptr);
        // The close stands first in the expression so that the descriptor is closed even when an
        // earlier step failed.
        saved = Platform::closeDescriptor(descriptor, nullptr) && saved;
        saved = saved && Platform::renameEntry(temporary.c_str(), path.c_str(), true, nullptr);
        if (saved)
            Platform::syncParentFolder(path.c_str(), nullptr);
        else
            ::unlink(temporary.c_str());
    }
    document->release();
    return saved ? 0 : 1;
}

bool RepresentationRoot::writeXml(IBStream* stream, int32 /*indent*/)
{
    FUID classId;
    // These checks come before the first line is written, so a missing device, class id or
    // description leaves the stream untouched.
    if (!device || !device->getClassId(classId)) return false;
    FComponentDescription* description = FComponentRegistry::instance()->findById(classId);
    if (!description) return false;

    // Room for 32 hexadecimal digits and the terminator.
    char8 id[33];
    classId.toString(id);
    std::string line = "<plugin";
    appendAttribute(line, "classID", id);
    appendAttribute(line, "name", String(description->getName() ? description->getName() : u""));
    appendAttribute(line, "vendor", String(description->getVendor() ? description->getVendor() : u""));
    line += "/>";

    Platform::LocalTime today;
    Platform::localTimeOf(Platform::currentUnixSeconds(), today);
    char8 date[64];
    std::snprintf(date, sizeof(date), "<date>%d-%02d-%02d</date>", today.year, today.month, today.day);

    bool ok =
        writeLine(stream, 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") &&
        writeLine(stream, 0, kDocumentType) && writeLine(stream, 0, "") &&
        writeLine(stream, 0, "<qebXML version=\"1.0\">") && writeLine(stream, 1, line) &&
        writeLine(stream, 0, "") &&
        writeLine(stream, 1, "<!-- Editor Info (the creator of this xml file) -->") &&
        writeLine(stream, 1, "<originator>Veltraxon Quivra</originator>") && writeLine(stream, 1, date) &&
        writeLine(stream, 1, "<comment>automatically created from factory parameter structure...</comment>");
    if (!ok) return false;

    FNode* first = device->countChildren() > 0 ? device->getChild(0) : nullptr;
    if (first && first->isA("QebUnitNode"))
    {
        auto* unit = static_cast<QebUnitNode*>(first);
        if (!writeLine(stream, 0, "") || !writeLine(stream, 1, "<!-- Parameters ID List -->")) return false;
        for (int32 i = 0; i < unit->countParameters(); ++i)
        {
            UValue* value = unit->valueAt(i);
            // The listing ends at the first value of another kind instead of skipping it.
            if (!value || !value->isA("QebParamValue")) break;
            auto* parameter = static_cast<QebParamValue*>(value);
            char8 entry[64];
            // Subtracting kTagBase turns the value's tag back into the parameter id. The number in
            // brackets added below is the position counted from 1, so the entry at index 2 shows
            // (3).
            std::snprintf(entry, sizeof(entry), "%d", parameter->getTag() - kTagBase);
            std::string comment =
                std::string("<!-- ID=") + entry + " \t-> " + commentText(parameter->getTitle());
            std::snprintf(entry, sizeof(entry), " (%d)", i + 1);
            comment += entry;
            comment += parameter->getPrecision() == 0 ? " (Switch) -->" : " -->";
            if (!writeLine(stream, 1, comment)) return false;
        }
    }

    std::string start = "<representation";
    appendAttribute(start, "name", texts.name);
    appendAttribute(start, "vendor", texts.vendor);
    appendAttribute(start, "version", texts.version);
    // An empty host is left out, while name, vendor and version are written even when empty.
    if (texts.host[0]) appendAttribute(start, "host", texts.host);
    start += '>';
    // The chain stops at the first failed write. Passing 1 to writeChildren puts the pages at
    // depth 2, one level inside the representation element.
    return writeLine(stream, 0, "") &&
           writeLine(stream, 1, "<!-- ===================================== -->") &&
           writeLine(stream, 1, start) && writeChildren(stream, 1) &&
           writeLine(stream, 1, "</representation>") && writeLine(stream, 0, "</qebXML>");
}
