/*
 * Runs expat over a byte stream and passes what it finds to one handler. The parse loop fills
 * expat's buffer piece by piece, expat calls the plain functions of FXmlParser2Events, and these
 * forward to the handler while parse or resume is still running. A handler can therefore suspend
 * or stop the parse from inside an event, and resume later finishes the pending piece before it
 * reads on. The expat parser keeps its state between these calls, so reset has to come before a
 * second document.
 */
#include "storage/xml/fxmlparser2.h"

#include "base/notify/fhostclasses.h"
#include "base/streams/fstreamer.h"

#include <expat.h>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::INewXmlParser, "F36C8ED396534BCCB627E1B84951078F");
QUIVRA_DEFINE_IID(Veltraxon::INewXmlHandler, "8BC2E9B899104B12AB3540EA0F9DD7E1");

namespace
{

constexpr int kPieceSize = 32768;

void registerParser()
{
    FHostClasses::registerClass(INewXmlParser::iid, &FXmlParser2::createInstance);
}

// The constant exists for its initializer: the lambda runs during static initialization and adds
// registerParser to the registrars without an explicit call.
[[maybe_unused]] const bool gXmlParserRegistered = []
{
    FHostClasses::addRegistrar(&registerParser);
    return true;
}();

} // namespace

// expat's callbacks are plain functions; they reach the parser through the user
// data and drop the event when no handler is set.
struct FXmlParser2Events
{
    // The name and the attributes are expat's own memory and last only for the call, so a handler
    // that needs them later has to copy them.
    static void start(void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<FXmlParser2*>(userData);
        if (self->handler) self->handler->onStartElement(self, name, attributes);
    }
    static void end(void* userData, const XML_Char* name)
    {
        auto* self = static_cast<FXmlParser2*>(userData);
        if (self->handler) self->handler->onEndElement(self, name);
    }
    static void text(void* userData, const XML_Char* text, int length)
    {
        auto* self = static_cast<FXmlParser2*>(userData);
        if (self->handler) self->handler->onCharacterData(self, text, length);
    }
    static void comment(void* userData, const XML_Char* text)
    {
        auto* self = static_cast<FXmlParser2*>(userData);
        if (self->handler) self->handler->onComment(self, text);
    }
};

FXmlParser2::FXmlParser2(INewXmlHandler* handler) : parser(XML_ParserCreate(nullptr)), handler(handler)
{
    if (handler) handler->addRef();
    installHandlers();
}

FXmlParser2::~FXmlParser2()
{
    if (parser) XML_ParserFree(parser);
    if (handler) handler->release();
}

FUnknown* FXmlParser2::createInstance()
{
    return static_cast<INewXmlParser*>(new FXmlParser2);
}

tresult FXmlParser2::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, INewXmlParser::iid))
    {
        addRef();
        *obj = static_cast<INewXmlParser*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void FXmlParser2::installHandlers()
{
    // Without memory expat makes no parser; every operation then fails.
    if (!parser) return;
    // Resetting expat drops the user data and the callbacks, so this runs from the constructor and
    // again from reset. The events look up the handler at each call, which is why setHandler need
    // not touch expat.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &FXmlParser2Events::start, &FXmlParser2Events::end);
    XML_SetCharacterDataHandler(parser, &FXmlParser2Events::text);
    XML_SetCommentHandler(parser, &FXmlParser2Events::comment);
}

void FXmlParser2::setHandler(INewXmlHandler* newHandler)
{
    // The new reference is taken before the old one is released, so setting the same handler again
    // cannot destroy it in between.
    if (newHandler) newHandler->addRef();
    if (handler) handler->release();
    handler = newHandler;
}

bool FXmlParser2::parse(IBStream* stream)
{
    if (!parser || !stream) return false;
    // expat counts bytes from where this document began in the stream.
    if (startPosition < 0)
    {
        int64 here = 0;
        // A failed tell counts as position 0. Once set, the value stays through resume, because
        // expat's byte count also runs on across pieces; only reset puts it back to -1.
        startPosition = stream->tell(&here) == kResultOk && here > 0 ? here : 0;
    }
    for (;;)
    {
        void* buffer = XML_GetBuffer(parser, kPieceSize);
        if (!buffer) return false;
        int32 count = 0;
        // A failed read is treated like the end of the stream: the count of 0 tells expat that the
        // input is final, which is an error while the root element is still open. A short read
        // does no harm, since only 0 ends the input.
        if (stream->read(buffer, kPieceSize, &count) != kResultOk || count < 0) count = 0;
        if (XML_ParseBuffer(parser, count, count == 0) == XML_STATUS_ERROR)
        {
            if (XML_GetErrorCode(parser) != XML_ERROR_JUNK_AFTER_DOC_ELEMENT) return false;
            // The document is complete; leave the stream right behind it so
            // that the caller can read what follows.
            XML_Index end = XML_GetCurrentByteIndex(parser);
            // By now the stream has usually been read past the root element. If the document began
            // at 100 and expat's index is 250, the stream goes back to 350.
            if (end > 0) stream->seek(startPosition + end, 0, nullptr);
            return true;
        }
        XML_ParsingStatus status;
        XML_GetParsingStatus(parser, &status);
        // True means only that nothing failed: the document may be unfinished, and the caller
        // continues it with resume on the same stream.
        if (status.parsing == XML_SUSPENDED) return true;
        if (count == 0) return true;
    }
}

void FXmlParser2::stop()
{
    // XML_FALSE makes the stop final. Expat reports the aborted parse as an error, so the running
    // parse answers false.
    if (parser) XML_StopParser(parser, XML_FALSE);
}

bool FXmlParser2::suspend()
{
    if (parser) XML_StopParser(parser, XML_TRUE);
    return true;
}

bool FXmlParser2::resume(IBStream* stream)
{
    if (!parser) return false;
    // This works through the rest of the piece that was buffered at the suspension, so events
    // reach the handler before the stream is read again. The handler may suspend once more during
    // that rest.
    if (XML_ResumeParser(parser) == XML_STATUS_ERROR) return false;
    XML_ParsingStatus status;
    XML_GetParsingStatus(parser, &status);
    if (status.parsing == XML_SUSPENDED) return true;
    // A suspension inside the final piece ends the document on resuming; asking
    // expat for more input would then fail a document that parsed whole.
    if (status.parsing == XML_FINISHED) return true;
    return parse(stream);
}

bool FXmlParser2::reset(const char8* encoding)
{
    if (!parser) return false;
    XML_ParserReset(parser, encoding);
    installHandlers();
    // The next parse asks the stream for its position again, so the new document may begin
    // anywhere in it. The handler is kept.
    startPosition = -1;
    return true;
}

bool FXmlParser2::setEncoding(const char8* name)
{
    return parser && XML_SetEncoding(parser, name) == XML_STATUS_OK;
}

bool FXmlParser2::getErrorMessage(String& message)
{
    if (!parser) return false;
    XML_Error code = XML_GetErrorCode(parser);
    // Code 0 is expat's "no error", so a parser that has not failed answers false and leaves the
    // message untouched.
    if (code < 1 || code > 40) return false;
    const XML_LChar* text = XML_ErrorString(code);
    if (!text) return false;
    message.printf("Xml Error: %s \r\n Line: %lld", text, static_cast<long long>(getLineNumber()));
    return true;
}

int64 FXmlParser2::getLineNumber() const
{
    return parser ? static_cast<int64>(XML_GetCurrentLineNumber(parser)) : 0;
}

XmlHandler::XmlHandler() : objects(0, 10)
{
    // The array owns its entries, so objects still on the stack go away with the handler.
    objects.ownership = 1;
}

tresult XmlHandler::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, INewXmlHandler::iid))
    {
        addRef();
        *obj = static_cast<INewXmlHandler*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void XmlHandler::pushObject(CmObject* object)
{
    // Index 0 is the top: pushing A and then B gives the order B, A, and popObject removes B
    // first. Null is not stored, so such a push must not be paired with a pop.
    if (object) objects.insertAt(0, object);
}

bool XmlHandler::popObject()
{
    if (objects.count() == 0) return false;
    return objects.removeAt(0);
}

CmObject* XmlHandler::topObject() const
{
    return objects.count() > 0 ? objects.at(0) : nullptr;
}
