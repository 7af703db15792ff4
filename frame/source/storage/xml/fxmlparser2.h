#pragma once
// FXmlParser2 reads XML from outside the framework's own writer (translation
// tables, help documents, iXML chunks, remote descriptions) with expat. It
// feeds expat from a byte stream in 32 KB pieces straight into expat's own
// buffer, so a document is never held whole, and hands the element, text and
// comment events to an XmlHandler. Text reaches the handler as UTF-8, as expat
// delivers it. Both classes are also plug-in interfaces, so a plug-in can parse
// with the host's parser.
//
// No external-entity handler is installed and expat's own limits against
// entity amplification stay on: a document cannot make the parser read other
// files or expand without bound.

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

struct XML_ParserStruct;

namespace Veltraxon
{
class IBStream;
class INewXmlParser;

// Receives the parser's events; `parser` is the calling parser's interface.
class INewXmlHandler : public FUnknown
{
public:
    // `attributes`: name and value alternating, ended by a null entry.
    virtual void onStartElement(INewXmlParser* parser, const char8* name, const char8** attributes) = 0;
    virtual void onEndElement(INewXmlParser* parser, const char8* name) = 0;
    // Not terminated; one run of text may come in several calls.
    virtual void onCharacterData(INewXmlParser* parser, const char8* text, int32 length) = 0;
    virtual void onComment(INewXmlParser* parser, const char8* text) = 0;

    static const FUID iid;

protected:
    ~INewXmlHandler() = default;
};

class INewXmlParser : public FUnknown
{
public:
    virtual void setHandler(INewXmlHandler* handler) = 0;
    virtual bool parse(IBStream* stream) = 0;
    virtual void stop() = 0;
    virtual bool suspend() = 0;
    virtual bool resume(IBStream* stream) = 0;
    virtual bool reset(const char8* encoding) = 0;
    virtual bool setEncoding(const char8* name) = 0;
    virtual bool getErrorMessage(String& message) = 0;

    static const FUID iid;

protected:
    ~INewXmlParser() = default;
};

} // namespace Veltraxon

class FXmlParser2 : public CmObject, public Veltraxon::INewXmlParser
{
    CM_DECLARE_CLASS_IDENTITY(FXmlParser2, CmObject)

    // Takes a reference on the handler (null allowed).
    explicit FXmlParser2(Veltraxon::INewXmlHandler* handler = nullptr);
    FXmlParser2(const FXmlParser2&) = delete;
    FXmlParser2& operator=(const FXmlParser2&) = delete;
    ~FXmlParser2() override;
    // A parser owns its expat state, which cannot be copied.
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void setHandler(Veltraxon::INewXmlHandler* handler) override;
    // Parses until the document ends, fails, or a handler suspends the parse.
    // Bytes after the root element are no error: the stream is left just
    // behind the root element and the answer is true.
    bool parse(Veltraxon::IBStream* stream) override;
    // Ends the running parse for good.
    void stop() override;
    // Suspends the running parse; `resume` continues it.
    bool suspend() override;
    bool resume(Veltraxon::IBStream* stream) override;
    // Prepares the parser for another document.
    bool reset(const char8* encoding) override;
    // Before parsing only: false while a parse runs or is suspended.
    bool setEncoding(const char8* name) override;
    // "Xml Error: <text> \r\n Line: <line>" for expat's current error.
    bool getErrorMessage(Veltraxon::String& message) override;

    int64 getLineNumber() const;

    // What the host classes answer for the parser interface.
    static Veltraxon::FUnknown* createInstance();

private:
    friend struct FXmlParser2Events;
    void installHandlers();

    XML_ParserStruct* parser;
    Veltraxon::INewXmlHandler* handler = nullptr;
    // Where the stream stood when the document's first parse began; -1 until then.
    int64 startPosition = -1;
};

// The base of the handlers: ignores every event and keeps a stack of objects
// for the subclasses that build something while they read.
class XmlHandler : public CmObject, public Veltraxon::INewXmlHandler
{
    CM_DECLARE_CLASS_IDENTITY(XmlHandler, CmObject)

    XmlHandler();
    XmlHandler(const XmlHandler&) = delete;
    XmlHandler& operator=(const XmlHandler&) = delete;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void onStartElement(Veltraxon::INewXmlParser*, const char8*, const char8**) override {}
    void onEndElement(Veltraxon::INewXmlParser*, const char8*) override {}
    void onCharacterData(Veltraxon::INewXmlParser*, const char8*, int32) override {}
    void onComment(Veltraxon::INewXmlParser*, const char8*) override {}

    // Puts the object in front of the stack, which then owns it.
    void pushObject(CmObject* object);
    // Removes the front object and releases it; false when the stack is empty.
    bool popObject();
    // The front object, or null.
    CmObject* topObject() const;

protected:
    CmArray objects;
};
