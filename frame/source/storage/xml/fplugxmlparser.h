#pragma once
// FPlugXmlParser offers the framework's XML parser to plug-ins: it forwards
// the hooks to the plug-in's handler and counts references on its own, as the
// interface part of an object that is no CmObject.

#include "storage/xml/fxmlparser.h"
#include "storage/xml/ixmlparser.h"

#include <atomic>

class FPlugXmlParser : public FXmlParser, public Veltraxon::IXmlParser2
{
public:
    // More attributes than this on one element stop the parse.
    static constexpr int32 kMaxAttributes = 50;

    FPlugXmlParser(FStream* stream, bool largeBuffer);
    ~FPlugXmlParser() override;

    // A new parser without a stream, with the large buffer; its interface part
    // with the one reference of the caller.
    static Veltraxon::FUnknown* createInstance();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    tresult setInput(Veltraxon::FUnknown* stream, Veltraxon::IXmlParserHandler* handler) override;
    tresult parse(void* userArgument) override;
    tresult stop(int32 reason) override;
    tresult getCurrentTag(const char8** name) override;
    tresult setKeepWhitespace(bool state) override;
    tresult setStopAtRootEnd() override;
    tresult syncStreamPosition() override;

    bool startTag(const char8* name, CmArray& attributes, bool isEmpty, void* userArgument) override;
    bool endTag(const char8* name, void* userArgument) override;
    void characterData(const char8* text, int32 length, void* userArgument) override;

private:
    std::atomic<uint32> refCount{1};
    Veltraxon::IXmlParserHandler* handler = nullptr;
};
