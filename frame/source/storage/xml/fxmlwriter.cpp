/*
 * Builds each tag as one line in a memory buffer and hands it to writeLine, which adds the tabs
 * and the line end and writes to the stream. The stack of open names ties the calls together:
 * writeStartTag pushes a name, endElement compares and pops it, and the stack's size is the indent
 * for what is written in between. Plain string arrays given to startElement become attribute
 * objects for writeStartTag. Names and character text are written unescaped; only attribute values
 * can be escaped.
 */
#include "storage/xml/fxmlwriter.h"

#include "base/containers/cmarray.h"
#include "base/memory/buffer.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "storage/xml/fxmlattribute.h"
#include "storage/xml/fxmlentities.h"

#include <cstring>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IXmlWriter, "B17ED555CA824F33AF3AE93C6B7260B7");

namespace
{

void registerWriter()
{
    FHostClasses::registerClass(IXmlWriter::iid, &FXmlWriter::createInstance);
}

// Initializing this constant adds registerWriter to the registrars during static initialization.
[[maybe_unused]] const bool gWriterRegistered = []
{
    FHostClasses::addRegistrar(&registerWriter);
    return true;
}();

// Appends a name or value as 8-bit text in the system code page; a missing
// text counts as empty.
void append8(Buffer& line, const FString& text)
{
    if (text.isEmpty()) return;
    // The conversion to 8-bit changes the string in place, so it works on a copy and the caller's
    // attribute stays as it was.
    FString copy(text);
    if (copy.isWide()) copy.toMultiByte(0);
    const char8* bytes = copy.text8();
    if (bytes) line.put(bytes, static_cast<uint32>(std::strlen(bytes)));
}

} // namespace

FXmlWriter::FXmlWriter(FStream* stream, int32 flags) : stream(stream), flags(flags)
{
    if (stream) stream->addRef();
    // The stack owns the names, so those of elements that were never closed are freed with the
    // writer.
    openElements.ownership = 1;
}

FXmlWriter::FXmlWriter(const FXmlWriter& other)
    : CmObject(other), IXmlWriter(), stream(other.stream), flags(other.flags)
{
    if (stream) stream->addRef();
    openElements.ownership = 1;
    // The stack copies bottom to top so that the innermost stays on top.
    CmStack reversed;
    // The for loop runs at most once and only guards against a null iterator. With a, b and c open
    // and c on top, the walk gives c, b, a; popping the helper stack then gives a, b, c, so c is
    // pushed last.
    for (CmIterator* it = other.openElements.newIterator(); it; it = nullptr)
    {
        while (!it->done())
            reversed.push(it->next());
        delete it;
    }
    // Each name is cloned because both writers own their stacks and release names independently.
    while (CmObject* name = reversed.pop())
        openElements.push(name->clone());
}

FXmlWriter::~FXmlWriter()
{
    if (stream) stream->release();
}

FUnknown* FXmlWriter::createInstance()
{
    // The instance has no stream yet, so the caller has to use setStream before anything can be
    // written.
    return static_cast<IXmlWriter*>(new FXmlWriter(nullptr, kEscapeAttributes));
}

tresult FXmlWriter::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IXmlWriter::iid))
    {
        addRef();
        *obj = static_cast<IXmlWriter*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

tresult FXmlWriter::setStream(FUnknown* unknown)
{
    if (stream) stream->release();
    stream = nullptr;
    // An object of another class still gets kResultOk but leaves the writer without a stream, and
    // writeLine then answers false for any text that is not empty.
    if (auto* object = CmObject::castFromUnknown(unknown, "FStream"))
    {
        stream = static_cast<FStream*>(object);
        stream->addRef();
    }
    return kResultOk;
}

tresult FXmlWriter::startElement(const char8* name, int32 count, const char8** names, const char8** values,
                                 bool isEmpty)
{
    CmArray attributes(count > 0 ? count : 0, 10);
    // The array owns the temporary attributes and frees them on return.
    attributes.ownership = 1;
    // If either array is null, the element is still written, but without attributes. Single null
    // entries count as empty text.
    for (int32 i = 0; i < count && names && values; ++i)
        attributes.add(new FXmlAttribute(names[i] ? names[i] : "", values[i] ? values[i] : ""));
    return writeStartTag(name, &attributes, isEmpty) ? kResultOk : kResultFalse;
}

tresult FXmlWriter::endElement(const char8* name)
{
    // The top is only looked at here, because a mismatch must leave the stack unchanged. The
    // comparison is exact, including case.
    auto* top = static_cast<CmString*>(openElements.top());
    if (!top || !name || std::strcmp(top->text8(), name) != 0) return kResultFalse;
    // Popping first brings the depth back to where the start tag was written: a child of the root
    // is opened at depth 1, raises it to 2, and its end tag gets 1 tab again. The stack no longer
    // owns the popped name, so it is released here.
    openElements.pop()->release();
    Buffer line;
    line.putCString("</");
    line.putCString(name);
    line.putCString(">");
    line.putByte(0);
    return writeLine(static_cast<const char8*>(line.getData()), getDepth()) ? kResultOk : kResultFalse;
}

tresult FXmlWriter::characters(const char8* text, int32 length)
{
    if (length == 0) return kResultFalse;
    if (!text) return kResultOk;
    const char8* start = text;
    for (;;)
    {
        const char8* end = std::strchr(start, '\n');
        size_t size = end ? static_cast<size_t>(end - start) : std::strlen(start);
        // Empty parts are passed over, so "a", two line feeds and "b" give two lines, not three.
        // The FString copy ends the part with a zero, which writeLine needs to find its length.
        if (size > 0)
        {
            FString part(start, static_cast<int32>(size), false);
            writeLine(part.text8(), getDepth());
        }
        if (!end) break;
        start = end + 1;
    }
    return kResultOk;
}

bool FXmlWriter::writeLine(const char8* text, int32 indent)
{
    // Tested before the stream, so an empty text counts as done even when there is no stream.
    if (!text || !*text) return true;
    if (!stream) return false;
    for (int32 i = 0; i < indent; ++i)
        if (!stream->writeInt8('\t')) return false;
    auto size = static_cast<int64>(std::strlen(text));
    if (stream->writeRaw(text, size) <= 0) return false;
    static const char8 kLineEnd[2] = {'\r', '\n'};
    return stream->writeRaw(kLineEnd, 2) == 2;
}

bool FXmlWriter::writeStartTag(const char8* name, const CmContainer* attributes, bool isEmpty)
{
    if (!name) return false;
    Buffer line;
    line.putCString("<");
    line.putCString(name);
    int32 count = attributes ? attributes->count() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        auto* attribute = static_cast<FXmlAttribute*>(attributes->at(i));
        if (!attribute) continue;
        // With this flag an empty value drops the whole attribute, name included; without it the
        // name is written with empty quotes.
        if ((flags & kSkipEmptyAttributes) && attribute->getValue().isEmpty()) continue;
        line.putByte(' ');
        append8(line, attribute->getName());
        line.putCString("=\"");
        if (flags & kEscapeAttributes)
        {
            // The value is converted in a copy, since the escaping is given 8-bit text and the
            // attribute must not change.
            FString value(attribute->getValue());
            if (value.isWide()) value.toMultiByte(0);
            appendXmlEscaped(line, value.isEmpty() ? "" : value.text8());
        }
        else
            append8(line, attribute->getValue());
        line.putByte('"');
    }
    // Taken before the push, so the start tag stands at its parent's level: the root gets 0 tabs
    // and its children 1. An empty element is not pushed, so it must not be closed with
    // endElement.
    int32 depth = getDepth();
    if (isEmpty)
        line.putCString("/>");
    else
    {
        line.putCString(">");
        openElements.push(new CmString(name));
    }
    // The buffer does not end its text by itself, and writeLine measures the line with strlen.
    line.putByte(0);
    return writeLine(static_cast<const char8*>(line.getData()), depth);
}

bool FXmlWriter::writeComment(const char8* text)
{
    if (!text) return true;
    const char8* start = text;
    const char8* end = text + std::strlen(text);
    auto blank = [](char8 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Blanks at both ends are dropped because the comment marks bring a space of their own. A text
    // of blanks only writes nothing and still answers true.
    while (start < end && blank(*start))
        ++start;
    while (end > start && blank(end[-1]))
        --end;
    if (start == end) return true;
    Buffer line;
    line.putCString("<!-- ");
    line.put(start, static_cast<uint32>(end - start));
    line.putCString(" -->");
    line.putByte(0);
    writeLine(static_cast<const char8*>(line.getData()), getDepth());
    return true;
}

bool FXmlWriter::writeNewline()
{
    static const char8 kLineEnd[2] = {'\r', '\n'};
    // An empty text makes writeLine write nothing, so a blank line has to be written here
    // directly.
    return stream && stream->writeRaw(kLineEnd, 2) == 2;
}
