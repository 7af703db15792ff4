#pragma once
// FXmlWriter writes XML line by line: one element per line, indented by one
// tab per open element, each line ended by CR LF. It keeps the names of the
// open elements so that every end tag can be matched with the innermost one.
// It writes no XML declaration; callers that want one write it as a line. It
// is also the plug-in interface IXmlWriter, so plug-ins write XML through the
// host the same way.

#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"

class CmContainer;
class FStream;

namespace Veltraxon
{

class IXmlWriter : public FUnknown
{
public:
    // Results: 0 done, 1 not done.
    virtual tresult setStream(FUnknown* stream) = 0;
    virtual tresult startElement(const char8* name, int32 count, const char8** names, const char8** values,
                                 bool isEmpty) = 0;
    virtual tresult endElement(const char8* name) = 0;
    virtual tresult characters(const char8* text, int32 length) = 0;

    static const FUID iid;

protected:
    ~IXmlWriter() = default;
};

} // namespace Veltraxon

class FXmlWriter : public CmObject, public Veltraxon::IXmlWriter
{
    CM_DECLARE_CLASS_IDENTITY(FXmlWriter, CmObject)

    // Leave out attributes whose value is empty.
    static constexpr int32 kSkipEmptyAttributes = 1;
    // Escape attribute values.
    static constexpr int32 kEscapeAttributes = 2;

    // Takes a reference on the stream, which may be null.
    explicit FXmlWriter(FStream* stream = nullptr, int32 flags = 0);
    // Shares the stream (with a reference of its own) and copies the open
    // element names and the flags.
    FXmlWriter(const FXmlWriter& other);
    FXmlWriter& operator=(const FXmlWriter&) = delete;
    ~FXmlWriter() override;
    CmObject* clone() const override { return new FXmlWriter(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Virtual operations in slot order.
    // The stream behind the interface when it is an FStream, else none. Always 0.
    tresult setStream(Veltraxon::FUnknown* stream) override;
    tresult startElement(const char8* name, int32 count, const char8** names, const char8** values,
                         bool isEmpty) override;
    // 1 and nothing written unless `name` is the innermost open element.
    tresult endElement(const char8* name) override;
    // Writes each line of the text (split at line feeds) at the current depth,
    // unescaped; 1 for a length of 0.
    tresult characters(const char8* text, int32 length) override;
    // `indent` tabs, the text and CR LF; an empty text writes nothing.
    virtual bool writeLine(const char8* text, int32 indent);

    // `attributes`: an indexed container of FXmlAttribute objects (null
    // entries are passed over).
    bool writeStartTag(const char8* name, const CmContainer* attributes, bool isEmpty);
    bool writeComment(const char8* text);
    bool writeNewline();

    FStream* getStream() const { return stream; }
    int32 getDepth() const { return openElements.count(); }
    int32 getFlags() const { return flags; }

    // What the host classes answer for the writer interface: no stream, flags 2.
    static Veltraxon::FUnknown* createInstance();

private:
    FStream* stream;
    CmStack openElements;
    int32 flags;
};
