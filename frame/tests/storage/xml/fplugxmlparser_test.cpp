/*
 * Checks the XML parser behind the plug-in interfaces, using in-memory streams and a handler that
 * writes its callbacks into one string. Comparing that string checks order, names, attributes and
 * text at once. A parser gets its stream and handler through setInput, then parse runs with the
 * address of the handler's log as user argument. Some tests take the parser from the host classes
 * as a plug-in does; others build FPlugXmlParser directly, which also gives them getError.
 */
#include "storage/xml/fplugxmlparser.h"

#include "base/notify/fhostclasses.h"
#include "xmltesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace Veltraxon;
using XmlTesting::streamOf;

namespace
{

constexpr tresult kBadArgument = 2;
constexpr tresult kNotInitialized = 5;

// Logs an empty element with a closing slash, other elements as a start and an end tag, and text
// in square brackets, so an empty pair of brackets is a text call of length 0.
class Handler : public IXmlParserHandler
{
public:
    bool startElement(IXmlParser2* parser, const char8* name, int32 count, const char8** names,
                      const char8** values, bool isEmpty, void* userArgument) override
    {
        EXPECT_EQ(userArgument, &log);
        log += std::string("<") + name;
        for (int32 i = 0; i < count; ++i)
            log += std::string(" ") + names[i] + "=" + values[i];
        log += isEmpty ? "/>" : ">";
        const char8* current = nullptr;
        EXPECT_EQ(parser->getCurrentTag(&current), kResultOk);
        // An empty element is never open.
        if (!isEmpty)
        {
            EXPECT_STREQ(current, name);
        }
        // The callback still returns true after asking for the stop, so a parse that ends here
        // ended because of stop and not because of the answer.
        if (stopAt == name) parser->stop(stopReason);
        return true;
    }
    bool endElement(IXmlParser2*, const char8* name, void*) override
    {
        log += std::string("</") + name + ">";
        return true;
    }
    void characterData(IXmlParser2*, const char8* text, int32 length, void*) override
    {
        // The string is built from the given length, with no reliance on a terminating zero.
        log += "[" + std::string(text, static_cast<size_t>(length)) + "]";
    }

    std::string log;
    std::string stopAt;
    int32 stopReason = 0;
};

// A parser made through the host classes, as a plug-in gets it.
IXmlParser2* newParser()
{
    FHostClasses::runRegistrars();
    FUnknown* unknown = FHostClasses::getInstance(IXmlParser2::iid);
    EXPECT_NE(unknown, nullptr);
    IXmlParser2* parser = nullptr;
    if (unknown)
    {
        EXPECT_EQ(unknown->queryInterface(IXmlParser2::iid, reinterpret_cast<void**>(&parser)), kResultOk);
        // queryInterface gave parser a reference of its own, so the one from getInstance is
        // dropped. The caller releases the returned parser.
        unknown->release();
    }
    return parser;
}

} // namespace

TEST(PlugXmlParserTest, NeedsInputAndHandlerOnce)
{
    IXmlParser2* parser = newParser();
    ASSERT_NE(parser, nullptr);
    Handler handler;
    EXPECT_EQ(parser->parse(nullptr), kNotInitialized);
    EXPECT_EQ(parser->stop(1), kNotInitialized);

    // Not a framework stream: the handler is kept, the input refused.
    EXPECT_EQ(parser->setInput(nullptr, &handler), kBadArgument);
    FMemoryStream* stream = streamOf("<a/>");
    // The refused call above already fixed the handler, so even a usable stream comes too late and
    // is answered with kResultFalse.
    EXPECT_EQ(parser->setInput(static_cast<CmObject*>(stream), &handler), kResultFalse);
    EXPECT_EQ(parser->parse(&handler.log), kResultOk); // no stream: nothing to read
    stream->releaseRef();
    parser->release();

    // A second parser is needed because the first one has its handler. An object that is no stream
    // is refused like a null input.
    IXmlParser2* other = newParser();
    Handler handler2;
    auto* notAStream = new CmObject;
    EXPECT_EQ(other->setInput(notAStream, &handler2), kBadArgument);
    notAStream->releaseRef();
    other->release();
}

TEST(PlugXmlParserTest, ForwardsElementsToTheHandler)
{
    IXmlParser2* parser = newParser();
    ASSERT_NE(parser, nullptr);
    Handler handler;
    FMemoryStream* stream = streamOf("<r a=\"1\" b=\"&lt;\">  <e/><t>text</t></r>");
    ASSERT_EQ(parser->setInput(static_cast<CmObject*>(stream), &handler), kResultOk);
    stream->releaseRef(); // the parser holds its own reference
    EXPECT_EQ(parser->parse(&handler.log), kResultOk);
    // The entity in b arrives decoded, the blanks before e are dropped, and the text of t is
    // followed by a text call of length 0.
    EXPECT_EQ(handler.log, "<r a=1 b=<><e/><t>[text][]</t></r>");
    parser->release();
}

TEST(PlugXmlParserTest, TooManyAttributesAndStopsEndTheParse)
{
    std::string tag = "<a";
    for (int i = 0; i < 51; ++i)
        tag += " x" + std::to_string(i) + "=\"1\"";
    tag += "/>";
    {
        auto* parser = new FPlugXmlParser(nullptr, true);
        Handler handler;
        FMemoryStream* stream = streamOf(tag);
        parser->setInput(static_cast<CmObject*>(stream), &handler);
        stream->releaseRef();
        // With 51 attributes the tag is refused as a whole: the parse fails before the handler
        // hears of the element, so the log stays empty.
        EXPECT_EQ(parser->parse(&handler.log), kResultFalse);
        EXPECT_EQ(parser->getError(), FXmlParser::kErrorUnexpectedTag);
        EXPECT_EQ(handler.log, "");
        parser->release();
    }
    for (int32 reason : {1, 7})
    {
        auto* parser = new FPlugXmlParser(nullptr, true);
        Handler handler;
        handler.stopAt = "b";
        handler.stopReason = reason;
        FMemoryStream* stream = streamOf("<a><b/><c/></a>");
        parser->setInput(static_cast<CmObject*>(stream), &handler);
        stream->releaseRef();
        EXPECT_EQ(parser->parse(&handler.log), kResultFalse);
        // Reason 1 is reported as an unexpected tag and 7 as malformed. In both cases the log ends
        // with b: c is not reported and a is not closed.
        EXPECT_EQ(parser->getError(),
                  reason == 1 ? FXmlParser::kErrorUnexpectedTag : FXmlParser::kErrorMalformed);
        EXPECT_EQ(handler.log, "<a><b/>");
        parser->release();
    }
}

TEST(PlugXmlParserTest, StopsAtTheRootAndSyncsTheStream)
{
    IXmlParser2* parser = newParser();
    ASSERT_NE(parser, nullptr);
    Handler handler;
    FMemoryStream* stream = streamOf("<r>  x</r>TRAILER");
    parser->setInput(static_cast<CmObject*>(stream), &handler);
    EXPECT_EQ(parser->setKeepWhitespace(true), kResultOk);
    EXPECT_EQ(parser->setStopAtRootEnd(), kResultOk);
    EXPECT_EQ(parser->parse(&handler.log), kResultOk);
    EXPECT_EQ(handler.log, "<r>[  x][]</r>");
    // Puts the stream right behind the root's end tag, whatever the parser had read ahead. The
    // test kept its own reference to the stream so that it can read on from there.
    EXPECT_EQ(parser->syncStreamPosition(), kResultOk);
    // Eight zeroed bytes for a read of seven leave a terminator for the string comparison.
    char rest[8] = {};
    EXPECT_EQ(stream->readRaw(rest, 7), 7);
    EXPECT_STREQ(rest, "TRAILER");
    parser->release();
    stream->releaseRef();
}

TEST(PlugXmlParserTest, AnswersItsInterfacesOnly)
{
    auto* parser = new FPlugXmlParser(nullptr, true);
    void* answer = nullptr;
    for (const FUID* iid : {&FUnknown::iid, &IXmlParser::iid, &IXmlParser2::iid})
    {
        EXPECT_EQ(parser->queryInterface(*iid, &answer), kResultOk);
        EXPECT_EQ(answer, static_cast<IXmlParser2*>(parser));
        // Each granted query adds a reference. Dropping it here brings the count back to 1, which
        // the addRef check below relies on.
        parser->release();
    }
    // Starts non-null, so the check shows that a refused query clears the answer.
    answer = parser;
    EXPECT_EQ(parser->queryInterface(CmObject::iid, &answer), kNoInterface);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(parser->addRef(), 2u);
    EXPECT_EQ(parser->release(), 1u);
    EXPECT_EQ(parser->release(), 0u);
}
