#pragma once
// A small line writer on a plug-in byte stream: start tags built attribute by
// attribute, end tags, comments, text and numbers. Lines are indented by one
// tab per open element and ended by CR LF.

#include "base/memory/buffer.h"
#include "base/object/ftypes.h"

namespace Veltraxon
{
class IBStream;
}

class XmlStreamWriter
{
public:
    // Takes a reference on the stream.
    explicit XmlStreamWriter(Veltraxon::IBStream* stream);
    XmlStreamWriter(const XmlStreamWriter&) = delete;
    XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;
    ~XmlStreamWriter();

    void writeDeclaration();
    void beginStartTag(const char8* name);
    // Attribute values are escaped; numbers are written "%lld" and "%.50g"
    // whatever the process locale.
    void addAttribute(const char8* name, const char8* value);
    void addAttribute(const char8* name, const char16* value);
    void addAttribute(const char8* name, int64 value);
    void addAttribute(const char8* name, double value);
    // "/>" or ">" (the depth then grows by one), and the line is written.
    void endStartTag(bool isEmpty);
    void writeElement(const char8* name, bool isEmpty);
    void writeEndTag(const char8* name, bool endOfSingleLine = false);
    // Not escaped, without indentation.
    void writeComment(const char8* text);
    void writeComment(const char16* text);
    // Escaped, written at once without indentation or line break.
    void writeText(const char8* text);
    void writeText(const char16* text);
    void writeNumber(int64 value);
    void writeNumber(double value);
    void writeNewline();

    int32 getDepth() const { return depth; }

private:
    void writeLine(int32 indent);
    void writeBytes(const void* bytes, uint32 count);

    Veltraxon::IBStream* stream;
    int32 depth = 0;
    Veltraxon::Buffer line;
    bool noLineBreaks = false;
    bool threeSpaceIndent = false;
};
