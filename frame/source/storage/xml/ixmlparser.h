#pragma once
// The XML parser as plug-ins see it: a plug-in creates a parser through the
// host classes, gives it a stream and a handler, and receives the elements
// through the handler's three operations. Slot order binds plug-ins.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IXmlParser2;

// Implemented by the plug-in; no reference counting. The parser passes itself
// and the user argument of the running parse to every call.
class IXmlParserHandler
{
public:
    // False stops the parse with error 2.
    virtual bool startElement(IXmlParser2* parser, const char8* name, int32 attributeCount,
                              const char8** names, const char8** values, bool isEmpty,
                              void* userArgument) = 0;
    virtual bool endElement(IXmlParser2* parser, const char8* name, void* userArgument) = 0;
    virtual void characterData(IXmlParser2* parser, const char8* text, int32 length, void* userArgument) = 0;

protected:
    ~IXmlParserHandler() = default;
};

// Results: kResultOk, kResultFalse, 2 invalid argument, 5 not initialised.
class IXmlParser : public FUnknown
{
public:
    // The stream must be a framework stream; the handler is not retained.
    virtual tresult setInput(FUnknown* stream, IXmlParserHandler* handler) = 0;
    virtual tresult parse(void* userArgument) = 0;
    // Reason 1 ends the running parse with error 2, any other with error 1.
    virtual tresult stop(int32 reason) = 0;
    // The innermost open element's name, owned by the parser.
    virtual tresult getCurrentTag(const char8** name) = 0;

    // 1E918FA1-96E911D5-BECC00A0-C9A636BC
    static const FUID iid;

protected:
    ~IXmlParser() = default;
};

class IXmlParser2 : public IXmlParser
{
public:
    virtual tresult setKeepWhitespace(bool state) = 0;
    virtual tresult setStopAtRootEnd() = 0;
    // Moves the stream to just behind the bytes the parser consumed.
    virtual tresult syncStreamPosition() = 0;

    // 2537E8B9-F40C4885-8FFD8E5D-5FE6C312
    static const FUID iid;

protected:
    ~IXmlParser2() = default;
};

} // namespace Veltraxon
