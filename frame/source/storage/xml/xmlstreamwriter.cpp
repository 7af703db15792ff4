/*
 * Turns elements, attributes, comments, text and numbers into XML bytes on a stream. A start tag
 * grows in one shared line buffer: beginStartTag clears it, each addAttribute appends to it, and
 * endStartTag closes the tag and flushes it, so the calls must come in that order. Text and
 * numbers skip that buffer and reach the stream at once, so they belong after endStartTag. The
 * element depth, raised by endStartTag and lowered by writeEndTag, gives the indentation.
 */
#include "storage/xml/xmlstreamwriter.h"

#include "base/streams/fstreamer.h"
#include "base/strings/vstring.h"
#include "storage/xml/fxmlentities.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

using namespace Veltraxon;

namespace
{

// Numbers in the C locale, so that a decimal comma never reaches a file.
void formatNumber(char (&out)[96], const char* format, auto value)
{
    // Built on the first call and then shared. uselocale switches the calling thread only, so
    // other threads keep their own locale while this one formats.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t previous = uselocale(cLocale);
    // 96 bytes are enough for both formats: "%.50g" gives at most 50 digits plus sign, point and
    // either an exponent or a few leading zeros, under 60 characters.
    std::snprintf(out, sizeof out, format, value);
    uselocale(previous);
}

} // namespace

XmlStreamWriter::XmlStreamWriter(IBStream* stream) : stream(stream)
{
    if (stream) stream->addRef();
}

XmlStreamWriter::~XmlStreamWriter()
{
    if (stream) stream->release();
}

void XmlStreamWriter::writeBytes(const void* bytes, uint32 count)
{
    // Without a stream the bytes are dropped, while the depth and the line buffer go on working as
    // usual.
    if (stream && count > 0) stream->write(bytes, static_cast<int32>(count), nullptr);
}

void XmlStreamWriter::writeLine(int32 indent)
{
    // An empty buffer produces no output at all, neither indentation nor a line break.
    if (line.getFillSize() == 0) return;
    for (int32 i = 0; i < indent; ++i)
    {
        if (threeSpaceIndent)
            writeBytes("   ", 3);
        else
            writeBytes("\t", 1);
    }
    writeBytes(line.getData(), line.getFillSize());
    if (!noLineBreaks) writeBytes("\r\n", 2);
    line.setFillSize(0);
}

void XmlStreamWriter::writeDeclaration()
{
    line.setFillSize(0);
    line.putCString("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    writeLine(0);
}

void XmlStreamWriter::beginStartTag(const char8* name)
{
    line.setFillSize(0);
    line.putCString("<");
    line.putCString(name ? name : "");
}

void XmlStreamWriter::addAttribute(const char8* name, const char8* value)
{
    line.putByte(' ');
    line.putCString(name ? name : "");
    line.putCString("=\"");
    appendXmlEscaped(line, value ? value : "");
    line.putByte('"');
}

void XmlStreamWriter::addAttribute(const char8* name, const char16* value)
{
    line.putByte(' ');
    line.putCString(name ? name : "");
    line.putCString("=\"");
    static const char16 kEmpty[1] = {0};
    appendXmlEscapedWide(line, value ? value : kEmpty);
    line.putByte('"');
}

void XmlStreamWriter::addAttribute(const char8* name, int64 value)
{
    char text[96];
    formatNumber(text, "%lld", static_cast<long long>(value));
    line.putByte(' ');
    line.putCString(name ? name : "");
    line.putCString("=\"");
    line.putCString(text);
    line.putByte('"');
}

void XmlStreamWriter::addAttribute(const char8* name, double value)
{
    char text[96];
    // 50 digits are more than a double needs to be read back unchanged: 0.5 stays "0.5", while 0.1
    // shows its binary value, "0.1000000000000000055...".
    formatNumber(text, "%.50g", value);
    line.putByte(' ');
    line.putCString(name ? name : "");
    line.putCString("=\"");
    line.putCString(text);
    line.putByte('"');
}

void XmlStreamWriter::endStartTag(bool isEmpty)
{
    line.putCString(isEmpty ? "/>" : ">");
    // The tag stands at its parent's level, so the depth is saved before it grows: the root gets
    // no tab, its first child one.
    int32 before = depth;
    if (!isEmpty) ++depth;
    writeLine(before);
}

void XmlStreamWriter::writeElement(const char8* name, bool isEmpty)
{
    beginStartTag(name);
    endStartTag(isEmpty);
}

void XmlStreamWriter::writeEndTag(const char8* name, bool endOfSingleLine)
{
    // Lowered before writing, so that the end tag lines up with its start tag. A surplus end tag
    // leaves the depth at zero.
    if (depth > 0) --depth;
    line.setFillSize(0);
    line.putCString("</");
    line.putCString(name ? name : "");
    line.putCString(">");
    // On a single line the end tag follows the content directly, without indentation; the last one
    // switches line breaks on again and ends the line.
    if (noLineBreaks)
    {
        writeLine(0);
        if (endOfSingleLine)
        {
            noLineBreaks = false;
            writeNewline();
        }
    }
    else
        writeLine(depth);
}

void XmlStreamWriter::writeComment(const char8* text)
{
    line.setFillSize(0);
    line.putCString("<!-- ");
    line.putCString(text ? text : "");
    line.putCString(" -->");
    writeLine(0);
}

void XmlStreamWriter::writeComment(const char16* text)
{
    String utf8(text);
    // 65001 is the UTF-8 code page, matching the encoding named in the declaration.
    utf8.toMultiByte(65001);
    writeComment(utf8.isEmpty() ? "" : utf8.text8());
}

void XmlStreamWriter::writeText(const char8* text)
{
    // A buffer of its own, so that the shared line is left alone.
    Buffer escaped;
    appendXmlEscaped(escaped, text ? text : "");
    writeBytes(escaped.getData(), escaped.getFillSize());
}

void XmlStreamWriter::writeText(const char16* text)
{
    Buffer escaped;
    static const char16 kEmpty[1] = {0};
    appendXmlEscapedWide(escaped, text ? text : kEmpty);
    writeBytes(escaped.getData(), escaped.getFillSize());
}

void XmlStreamWriter::writeNumber(int64 value)
{
    char text[96];
    formatNumber(text, "%lld", static_cast<long long>(value));
    writeBytes(text, static_cast<uint32>(std::strlen(text)));
}

void XmlStreamWriter::writeNumber(double value)
{
    char text[96];
    formatNumber(text, "%.50g", value);
    writeBytes(text, static_cast<uint32>(std::strlen(text)));
}

void XmlStreamWriter::writeNewline()
{
    writeBytes("\r\n", 2);
}
