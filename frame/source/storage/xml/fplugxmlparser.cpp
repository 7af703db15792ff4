/*
 * Registers one parser class under two interface identifiers and bridges a plug-in's calls to the
 * base parser. `setInput` has to come first: it stores the handler and the stream, after which
 * `parse` runs the base parser, and the `startTag`, `endTag` and `characterData` hooks pass what
 * it finds to the handler. Until a handler is set, `parse` and `stop` answer kNotInitialized.
 */
#include "storage/xml/fplugxmlparser.h"

#include "base/containers/cmarray.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fstream.h"
#include "storage/xml/fxmlattribute.h"

QUIVRA_DEFINE_IID(Veltraxon::IXmlParser, "1E918FA196E911D5BECC00A0C9A636BC");
QUIVRA_DEFINE_IID(Veltraxon::IXmlParser2, "2537E8B9F40C48858FFD8E5D5FE6C312");

namespace
{

constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotInitialized = 5;

Veltraxon::FUnknown* createParser()
{
    return FPlugXmlParser::createInstance();
}

// Plug-ins find the parser by either interface identifier.
struct Registration
{
    // Runs during static initialization, through the `registration` object, and only leaves a
    // registrar behind; the classes are registered inside that registrar, not here.
    Registration()
    {
        FHostClasses::addRegistrar(
            []()
            {
                FHostClasses::registerClass(Veltraxon::IXmlParser::iid, &createParser);
                FHostClasses::registerClass(Veltraxon::IXmlParser2::iid, &createParser);
            });
    }
} registration;

} // namespace

FPlugXmlParser::FPlugXmlParser(FStream* stream, bool largeBuffer) : FXmlParser(stream, largeBuffer) {}

FPlugXmlParser::~FPlugXmlParser() = default;

Veltraxon::FUnknown* FPlugXmlParser::createInstance()
{
    // The object has two bases, so the cast picks the address of the interface part, which need
    // not be the address of the object. The count starts at 1, so the caller's reference needs no
    // addRef.
    return static_cast<Veltraxon::IXmlParser2*>(new FPlugXmlParser(nullptr, true));
}

tresult FPlugXmlParser::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (Veltraxon::FUnknown::iid == iid || Veltraxon::IXmlParser::iid == iid ||
        Veltraxon::IXmlParser2::iid == iid)
    {
        // All three identifiers are answered with the same pointer; the reference taken here
        // belongs to the caller.
        addRef();
        *obj = static_cast<Veltraxon::IXmlParser2*>(this);
        return Veltraxon::kResultOk;
    }
    *obj = nullptr;
    return Veltraxon::kNoInterface;
}

uint32 FPlugXmlParser::addRef()
{
    return ++refCount;
}

uint32 FPlugXmlParser::release()
{
    const uint32 left = --refCount;
    // `left` is the result of this very decrement, so when several threads release at once only
    // one of them sees 0 and deletes.
    if (left == 0) delete this;
    return left;
}

tresult FPlugXmlParser::setInput(Veltraxon::FUnknown* input, Veltraxon::IXmlParserHandler* newHandler)
{
    // Once a handler is set, a later call changes neither the handler nor the stream.
    if (handler) return Veltraxon::kResultFalse;
    handler = newHandler;
    if (!input) return kInvalidArgument;
    CmObject* object = CmObject::castFromUnknown(input, "FStream");
    if (!object) return kInvalidArgument;
    setStream(static_cast<FStream*>(object));
    return Veltraxon::kResultOk;
}

tresult FPlugXmlParser::parse(void* userArgument)
{
    if (!handler) return kNotInitialized;
    return FXmlParser::parse(userArgument) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult FPlugXmlParser::stop(int32 reason)
{
    if (!handler) return kNotInitialized;
    error = reason == 1 ? kErrorUnexpectedTag : kErrorMalformed;
    return Veltraxon::kResultOk;
}

tresult FPlugXmlParser::getCurrentTag(const char8** name)
{
    if (!name) return kInvalidArgument;
    *name = getTagName();
    return Veltraxon::kResultOk;
}

tresult FPlugXmlParser::setKeepWhitespace(bool state)
{
    setFlag(kKeepWhitespace, state);
    return Veltraxon::kResultOk;
}

tresult FPlugXmlParser::setStopAtRootEnd()
{
    setFlag(kStopAtRootEnd, true);
    return Veltraxon::kResultOk;
}

tresult FPlugXmlParser::syncStreamPosition()
{
    if (stream) stream->seek(getPosition(), 0);
    return Veltraxon::kResultOk;
}

bool FPlugXmlParser::startTag(const char8* name, CmArray& attributes, bool isEmpty, void* userArgument)
{
    const int32 count = attributes.count();
    // Tested before the arrays are filled, as each holds 50 pointers: 50 attributes pass, 51 make
    // the hook answer false.
    if (!handler || count > kMaxAttributes) return false;
    const char8* names[kMaxAttributes];
    const char8* values[kMaxAttributes];
    for (int32 i = 0; i < count; ++i)
    {
        auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
        names[i] = attribute->getName().text8();
        values[i] = attribute->getValue().text8();
    }
    return handler->startElement(this, name, count, names, values, isEmpty, userArgument);
}

bool FPlugXmlParser::endTag(const char8* name, void* userArgument)
{
    return handler ? handler->endElement(this, name, userArgument) : true;
}

void FPlugXmlParser::characterData(const char8* text, int32 length, void* userArgument)
{
    if (handler) handler->characterData(this, text, length, userArgument);
}
