/*
 * Pins down the behaviour of FXmlParser, a parser that reports to overridden hooks, including
 * where it departs from a strict XML reader. RecordingParser writes the hook calls into a compact
 * log, and parseText runs one document and returns success, log, error and line text together.
 * Most tests compare that log with a literal; others compare buffered with byte-wise reading, or
 * EventParser's report with one from Python's expat. Flags are set after construction and before
 * parse(), and a stream is shared with the parser by reference count.
 */
#include "storage/xml/fxmlparser.h"

#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/object/finitializer.h"
#include "base/strings/vstring.h"
#include "storage/xml/fxmlattribute.h"
#include "testsupport/perfileanswers.h"
#include "xmltesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using XmlTesting::streamOf;

namespace
{

// Logs every hook call: <name a=v> or <name/>, </name>, [text], {comment}.
class RecordingParser : public FXmlParser
{
public:
    explicit RecordingParser(FStream* stream, bool largeBuffer = true) : FXmlParser(stream, largeBuffer) {}

    // Returning false ends the parse with an error. The log is written before the decision, so a
    // refused element still appears in it.
    bool startTag(const char8* name, CmArray& attributes, bool isEmpty, void* userArgument) override
    {
        log += "<";
        log += name;
        for (int32 i = 0; i < attributes.count(); ++i)
        {
            auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
            log += " ";
            log += attribute->getName().text8();
            log += "=";
            // Marks values the parser stored as wide strings, which would otherwise look the same
            // in the log once text8() has converted them.
            log += attribute->getValue().isWide() ? "(wide)" : "";
            log += attribute->getValue().text8();
        }
        log += isEmpty ? "/>" : ">";
        if (refuse == name)
        {
            // A subclass may name its own reason before refusing. With errorToSet left at zero the
            // parser supplies kErrorUnexpectedTag itself.
            if (errorToSet) error = errorToSet;
            return false;
        }
        // Reads the element's content with a nested parse, as subclasses do.
        if (nest == name) return parse(userArgument);
        return true;
    }
    bool endTag(const char8* name, void*) override
    {
        log += "</";
        log += name;
        log += ">";
        return true;
    }
    void characterData(const char8* text, int32 length, void*) override
    {
        // One pair of brackets stands for one call, so the log shows how text was cut up. The
        // parser closes a run of text with an empty call, seen as [] before the end tag.
        log += "[" + std::string(text, static_cast<size_t>(length)) + "]";
    }
    void comment(const char8* text, void*, bool complete) override
    {
        // A plus sign marks a piece that is not the last of its comment.
        comments.push_back(std::string(text) + (complete ? "" : "+"));
    }

    std::string log;
    std::vector<std::string> comments;
    std::string refuse;
    std::string nest;
    int32 errorToSet = 0;
};

struct ParseResult
{
    bool ok;
    std::string log;
    int32 error;
    std::string line;
};

ParseResult parseText(const std::string& text, uint32 flags = 0, bool largeBuffer = true)
{
    FMemoryStream* stream = streamOf(text);
    RecordingParser parser(stream, largeBuffer);
    // The parser holds its own reference to the stream, so the test's one can go at once and the
    // stream ends with the parser.
    stream->releaseRef();
    parser.setFlags(flags);
    ParseResult run;
    run.ok = parser.parse(nullptr);
    run.log = parser.log;
    run.error = parser.getError();
    // The line is read after the parse, so it tells where the parser stopped: the end of the input
    // on success, the place of the error on failure.
    Veltraxon::String line;
    parser.getLineText(line);
    run.line = line.text8();
    return run;
}

std::string decode(const std::string& text, uint32 flags, int32 room = -1)
{
    // The buffer is larger than needed and filled with a marker, so a write past the permitted
    // size can be noticed. With room 3 for a text of 6 bytes, bytes 0 to 2 may change and byte 3
    // must still be the marker. A room above the text length plus 7 would index outside the
    // buffer.
    std::string out(text.size() + 8, '#');
    const int32 size = room < 0 ? static_cast<int32>(text.size()) : room;
    const int32 n =
        FXmlParser::decodeText(flags, text.data(), static_cast<int32>(text.size()), out.data(), size);
    EXPECT_LE(n, size);
    EXPECT_EQ(out[static_cast<size_t>(size)], '#'); // nothing beyond the room
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

TEST(XmlParserTest, DeliversElementsAttributesAndText)
{
    // White space between the elements causes no text call here, references in attribute values
    // are already decoded, and the declaration leaves no trace in the log.
    const ParseResult run =
        parseText("<?xml version=\"1.0\"?>\r\n<r a=\"1\" b='two'>\r\n  <e x=\"&lt;&#65;\"/>\r\n  "
                  "<t>hello</t>\r\n</r>\r\n");
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.log, "<r a=1 b=two><e x=<A/><t>[hello][]</t></r>");
}

TEST(XmlParserTest, CharacterDataRunsToTheInnermostEndTag)
{
    // A lone less-than sign does not end the text, since the parser looks for the end tag and not
    // for the next tag.
    EXPECT_EQ(parseText("<a>x < y</a>").log, "<a>[x < y][]</a>");
    // Markup inside an element's text is text: no start tag for b.
    EXPECT_EQ(parseText("<a>text<b/></a>").log, "<a>[text<b/>][]</a>");
    // Leading white space is dropped from text unless kKeepWhitespace asks for it, as the next
    // line does.
    EXPECT_EQ(parseText("<a>  text</a>").log, "<a>[text][]</a>");
    EXPECT_EQ(parseText("<a>  text</a>", FXmlParser::kKeepWhitespace).log, "<a>[  text][]</a>");
    // Keeping white space leaves the spaces between attributes alone.
    EXPECT_EQ(parseText("<a  x=\"1\"  y=\"2\" />", FXmlParser::kKeepWhitespace).log, "<a x=1 y=2/>");
    // Long text arrives in pieces.
    const std::string text(10000, 'z');
    // The 10,000 bytes arrive as 4095, 4095 and 1810, followed by the empty call. A subclass that
    // wants the whole text has to append the pieces.
    const ParseResult run = parseText("<a>" + text + "</a>");
    EXPECT_TRUE(run.ok);
    // The token and then the reader's own pieces, each at most 4095 bytes.
    EXPECT_TRUE(run.log == "<a>[" + text.substr(0, 4095) + "][" + text.substr(4095, 4095) + "][" +
                               text.substr(8190) + "][]</a>");
}

TEST(XmlParserTest, EndTagsMustMatchTheOpenElement)
{
    // After text, a closing name that merely begins with the open element's name is accepted. The
    // hook gets the name of the open element, so the log shows a and not ab.
    const ParseResult prefix = parseText("<a>x</ab>");
    EXPECT_TRUE(prefix.ok);
    EXPECT_EQ(prefix.log, "<a>[x][]</a>");

    const ParseResult other = parseText("<a><c/></b>");
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.error, FXmlParser::kErrorMalformed);
    // The error text is a pointer to 16-bit characters; wrapping both sides in strings compares
    // the content instead of the addresses.
    EXPECT_EQ(std::u16string(FXmlParser::getErrorText(other.error)), std::u16string(u"Xml data malformed!"));

    EXPECT_EQ(parseText("</a>").error, FXmlParser::kErrorMalformed);
    // Where no text precedes it, the end tag has to match more strictly: a space before the
    // closing bracket makes it malformed. An end tag with nothing open fails in the same way.
    EXPECT_EQ(parseText("<a></a >").error, FXmlParser::kErrorMalformed);
}

TEST(XmlParserTest, TruncatedInputFails)
{
    // A document that ends inside an element is incomplete.
    const ParseResult open = parseText("<a><b>");
    EXPECT_FALSE(open.ok);
    EXPECT_EQ(open.error, FXmlParser::kErrorUnexpectedEnd);
    EXPECT_EQ(parseText("<a>text").error, FXmlParser::kErrorUnexpectedEnd);

    // The root element is complete here, but an unfinished comment, CDATA section or DOCTYPE after
    // it still counts as an unexpected end.
    const ParseResult comment = parseText("<a/><!-- never closed");
    EXPECT_FALSE(comment.ok);
    EXPECT_EQ(comment.error, FXmlParser::kErrorUnexpectedEnd);
    EXPECT_EQ(std::u16string(FXmlParser::getErrorText(3)), std::u16string(u"Unexpected end of file!"));
    EXPECT_EQ(parseText("<a/><![CDATA[x").error, FXmlParser::kErrorUnexpectedEnd);
    EXPECT_EQ(parseText("<a/><!DOCTYPE a [").error, FXmlParser::kErrorUnexpectedEnd);

    // A zero byte ends the input.
    EXPECT_EQ(parseText(std::string("<a>\0</a>", 8)).error, FXmlParser::kErrorUnexpectedEnd);
    // Between complete elements the end is normal.
    EXPECT_TRUE(parseText("").ok);
    // White space after the last element does not turn a normal end into an error.
    EXPECT_TRUE(parseText("<a/>\r\n").ok);
}

TEST(XmlParserTest, AttributeLimits)
{
    // These two lengths sit on either side of the limit: an attribute name of 47 bytes is accepted
    // and one of 48 is malformed.
    const std::string name47(47, 'n');
    const std::string name48(48, 'n');
    EXPECT_TRUE(parseText("<a " + name47 + "=\"v\"/>").ok);
    const ParseResult tooLong = parseText("<a " + name48 + "=\"v\"/>");
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.error, FXmlParser::kErrorMalformed);

    // Values grow as needed: what the writers produce can be read back.
    const std::string value(100000, 'v');
    const ParseResult big = parseText("<a x=\"" + value + "\"/>");
    EXPECT_TRUE(big.ok);
    EXPECT_EQ(big.log, "<a x=" + value + "/>");

    // Values need quotes and attributes need a name, while white space and line breaks around the
    // equals sign are allowed.
    EXPECT_EQ(parseText("<a x=1/>").error, FXmlParser::kErrorMalformed);
    EXPECT_EQ(parseText("<a =\"1\"/>").error, FXmlParser::kErrorMalformed);
    EXPECT_EQ(parseText("<a x = \r\n \"1\"/>").log, "<a x=1/>");
}

TEST(XmlParserTest, AttributeFlags)
{
    // With the flag a backslash keeps the following quote from ending the value, and the backslash
    // itself stays in the result. Without the flag the value ends at that quote, and the rest of
    // the tag no longer parses.
    EXPECT_EQ(parseText("<a x=\"a\\\"b\"/>", FXmlParser::kBackslashQuotes).log, "<a x=a\\\"b/>");
    EXPECT_FALSE(parseText("<a x=\"a\\\"b\"/>").ok);
    // The same reference gives different bytes: 0xCB in Mac Roman by default, 0xC0 with
    // kLatin1References. With kWideNonAsciiValues the value holding that letter becomes wide,
    // while y, which is plain ASCII, stays narrow.
    EXPECT_EQ(parseText("<a x=\"&Agrave;\"/>").log, "<a x=\xCB/>");
    EXPECT_EQ(parseText("<a x=\"&Agrave;\"/>", FXmlParser::kLatin1References).log, "<a x=\xC0/>");
    // Widened through the system encoding (Mac Roman: 0xCB is A with grave).
    EXPECT_EQ(parseText("<a x=\"&Agrave;\" y=\"&lt;\"/>", FXmlParser::kWideNonAsciiValues).log,
              "<a x=(wide)\xCB y=</>");
}

TEST(XmlParserTest, HookResultsBecomeErrors)
{
    {
        FMemoryStream* stream = streamOf("<a><b/></a>");
        RecordingParser parser(stream);
        stream->releaseRef();
        parser.refuse = "b";
        EXPECT_FALSE(parser.parse(nullptr));
        // The hook gave no reason of its own, so the parser reports its general one; the block
        // below shows that a reason set by the hook is not overwritten.
        EXPECT_EQ(parser.getError(), FXmlParser::kErrorUnexpectedTag);
        EXPECT_EQ(std::u16string(parser.getErrorText()),
                  std::u16string(u"Unexpected tag or invalid attributes!"));
    }
    {
        FMemoryStream* stream = streamOf("<a><b/></a>");
        RecordingParser parser(stream);
        stream->releaseRef();
        parser.refuse = "b";
        parser.errorToSet = FXmlParser::kErrorUnknownTag;
        EXPECT_FALSE(parser.parse(nullptr));
        EXPECT_EQ(std::u16string(parser.getErrorText()), std::u16string(u"Unexpected Tag!"));
    }
    EXPECT_EQ(std::u16string(FXmlParser::getErrorText(4)),
              std::u16string(u"Not enough actual attributes in tag!"));
    // A number without a message yields an empty text, not a null pointer, so the result can be
    // used without a check.
    EXPECT_EQ(std::u16string(FXmlParser::getErrorText(99)), std::u16string(u""));
}

TEST(XmlParserTest, Declarations)
{
    // The columns are the document, whether it must parse, and the code page expected afterwards.
    // Letter case matters in the encoding name: utf-8 selects 65001, the UTF-8 code page, while
    // UTF-8 parses but leaves 0. A line break inside the declaration makes it malformed.
    const char* cases[][3] = {
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", "1", "65001"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "1", "0"},
        {"<?xml version=\"1.0\"\r\n encoding=\"utf-8\"?><a/>", "0", "0"},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        FMemoryStream* stream = streamOf(c[0]);
        RecordingParser parser(stream);
        stream->releaseRef();
        const bool ok = parser.parse(nullptr);
        EXPECT_EQ(ok, c[1][0] == '1');
        EXPECT_EQ(parser.getError(), ok ? FXmlParser::kNoError : FXmlParser::kErrorMalformed);
        EXPECT_EQ(parser.getCodePage(), std::atoi(c[2]));
    }
}

TEST(XmlParserTest, SkipsCDataAndDoctype)
{
    // The section is passed over up to its own terminator, so the end tag inside it neither closes
    // anything nor reaches a hook.
    EXPECT_EQ(parseText("<a/><![CDATA[<b>x</a>]]><c/>").log, "<a/><c/>");
    EXPECT_EQ(parseText("<![CDATA[]]><c/>").log, "<c/>");
    // The greater-than sign in quotes and the declarations within the brackets must not end the
    // DOCTYPE early, or the rest would be read as content.
    EXPECT_EQ(parseText("<!DOCTYPE a [<!ELEMENT a EMPTY> <!ATTLIST a x CDATA \">\">]><a/>").log, "<a/>");
    EXPECT_EQ(parseText("<!DOCTYPE a><a/>").log, "<a/>");
}

TEST(XmlParserTest, Comments)
{
    // Parses with the given flags and hands back the comment calls. It also checks that a comment,
    // however it is treated, leaves the element log unchanged.
    auto comments = [](const std::string& text, uint32 flags)
    {
        FMemoryStream* stream = streamOf(text);
        RecordingParser parser(stream);
        stream->releaseRef();
        parser.setFlags(flags);
        EXPECT_TRUE(parser.parse(nullptr));
        EXPECT_EQ(parser.log, "<a/>");
        return parser.comments;
    };
    EXPECT_TRUE(comments("<!-- one --><a/>", 0).empty());
    EXPECT_EQ(comments("<!-- one --><a/>", FXmlParser::kReadComments), std::vector<std::string>{" one "});
    // Comments nest by default: the inner closing mark ends the inner level only, and the text of
    // all levels arrives joined, without the marks.
    EXPECT_EQ(comments("<!--a<!--b-->c--><a/>", FXmlParser::kReadComments), std::vector<std::string>{"abc"});
    // With kFlatComments the first closing mark ends the comment whatever was opened inside it,
    // and the text before and after the inner opening mark comes in two complete calls.
    EXPECT_EQ(comments("<!--a<!--b--><a/>", FXmlParser::kReadComments | FXmlParser::kFlatComments),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(comments("<!--<!--x-->--><a/>", 0).empty());

    const std::string text(5000, 'c');
    const auto pieces = comments("<!--" + text + "--><a/>", FXmlParser::kReadComments);
    // A comment of 5000 bytes comes as 4094 and 906, and the first piece is flagged as incomplete.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], text.substr(0, 4094) + "+");
    EXPECT_EQ(pieces[1], text.substr(4094));
}

TEST(XmlParserTest, NestedParsesReadOneElement)
{
    FMemoryStream* stream = streamOf("<r><a><b/>t</a><c/></r>");
    RecordingParser parser(stream);
    stream->releaseRef();
    // The hook for a calls parse() again. That inner call reads b, the text and the end tag of a,
    // then returns, and the outer call carries on with c. The log is the same as without nesting.
    parser.nest = "a";
    EXPECT_TRUE(parser.parse(nullptr));
    EXPECT_EQ(parser.log, "<r><a><b/>[t][]</a><c/></r>");

    // From an empty element's hook the nested parse runs on through the
    // siblings, up to the parent's end.
    FMemoryStream* stream2 = streamOf("<r><a/><c/></r><d/>");
    RecordingParser empty(stream2);
    stream2->releaseRef();
    empty.nest = "a";
    EXPECT_TRUE(empty.parse(nullptr));
    EXPECT_EQ(empty.log, "<r><a/><c/></r><d/>");
}

TEST(XmlParserTest, StopAtRootEndAndByteWiseInput)
{
    const std::string document = "<r><a/></r>TRAILER";
    FMemoryStream* stream = streamOf(document);
    // The second argument turns the large read buffer off. With it on, the stream could already
    // stand beyond the root, and the comparison of the two positions below would not hold.
    RecordingParser parser(stream, false);
    parser.setFlags(FXmlParser::kStopAtRootEnd);
    EXPECT_TRUE(parser.parse(nullptr));
    EXPECT_EQ(parser.log, "<r><a/></r>");
    // Byte by byte the parser has not read beyond the document.
    EXPECT_EQ(parser.getPosition(), static_cast<int64>(document.find("TRAILER")));
    EXPECT_EQ(stream->tell(), parser.getPosition());
    // The test keeps its reference until here because it still asks the stream for its position
    // after the parse.
    stream->releaseRef();
}

// Runs of bytes are taken from the read buffer in one piece. Tokens that are
// longer than the buffer or straddle its end, with line breaks of every kind
// inside, must read as they do byte by byte, and count every line.
TEST(XmlParserTest, LongRunsReadAsTheyDoByteByByte)
{
    // Counts line breaks independently of the parser. A CR and an LF next to each other, in either
    // order, are one break: the second clears last without counting. Two equal characters are two
    // breaks, so CR LF CR gives 2.
    auto breaksIn = [](const std::string& text)
    {
        int32 lines = 0;
        char last = 0;
        for (char c : text)
        {
            if (c != '\r' && c != '\n')
                last = 0;
            else if (last && last != c)
                last = 0;
            else
            {
                ++lines;
                last = c;
            }
        }
        return lines;
    };
    std::string value;
    // The first matching rule wins, so piece 35, divisible by both 5 and 7, is the one with CR LF.
    // The mixture puts breaks and references at many different offsets in the value.
    for (int i = 0; i < 700; ++i)
        value += i % 5 == 0 ? "ab\r\ncd" : i % 7 == 0 ? "\n\r" : i % 11 == 0 ? "\n\n" : "x&amp;y";
    const std::string text(5000, 't');
    // Values, text, white space, line breaks, element names, attribute names and an end tag name
    // take turns as the long run. Some documents are not well-formed; for those the two ways of
    // reading must fail alike.
    const std::vector<std::string> documents = {
        "<r>\r" + std::string(3000, ' ') + "<a name=\"" + value + "\" other='" + value + "'/>\r</r>",
        "<r a=\"1\">" + text + "\r\n" + text + "<b/>" + text + "</r>",
        std::string(2045, ' ') + "<element attribute=\"value\"/>" + std::string(2040, '\n') + "<r></r>",
        "<r>" + std::string(2047, 'x') + "</r\n>",
        "<r" + std::string(3000, ' ') + "\r\n" + std::string(3000, '\t') + "k\n=\r\n\"v\"/>",
        "<" + std::string(4000, 'n') + " a=\"b\"/>",
        "<r k" + std::string(3000, 'y') + "\n\r=\"x\"></" + std::string(3000, 'z') + ">",
    };
    for (const std::string& document : documents)
    {
        const ParseResult buffered = parseText(document);
        // The byte-wise run serves as the reference, so log, error and line must agree even where
        // no expected value is written down.
        const ParseResult byteWise = parseText(document, 0, false);
        EXPECT_EQ(buffered.ok, byteWise.ok);
        EXPECT_EQ(buffered.log, byteWise.log);
        EXPECT_EQ(buffered.error, byteWise.error);
        EXPECT_EQ(buffered.line, byteWise.line);
        // A failed parse stops before the end of the document, so its line cannot be compared with
        // the number of breaks in the whole text.
        if (buffered.ok)
        {
            EXPECT_EQ(buffered.line, "Line " + std::to_string(breaksIn(document) + 1));
        }
    }
    std::string decoded = value;
    // Replaces the references one at a time until none is left; a replaced one is followed by y,
    // so no new reference can form. The line breaks are not touched, because the parser delivers
    // them unchanged in attribute values.
    for (size_t at; (at = decoded.find("&amp;")) != std::string::npos;)
        decoded.replace(at, 5, "&");
    EXPECT_EQ(parseText(documents[0]).log, "<r><a name=" + decoded + " other=" + decoded + "/></r>");
}

TEST(XmlParserTest, DepthIsBounded)
{
    std::string deep;
    for (int i = 0; i < FXmlParser::kMaxDepth; ++i)
        deep += "<a>";
    for (int i = 0; i < FXmlParser::kMaxDepth; ++i)
        deep += "</a>";
    EXPECT_TRUE(parseText(deep).ok);
    // One more level around a document that just fitted has to fail, which places the limit at
    // exactly kMaxDepth.
    const ParseResult tooDeep = parseText("<a>" + deep + "</a>");
    EXPECT_FALSE(tooDeep.ok);
    EXPECT_EQ(tooDeep.error, FXmlParser::kErrorMalformed);

    // A nesting subclass stops at the same depth instead of exhausting the stack.
    std::string hostile;
    for (int i = 0; i < 100000; ++i)
        hostile += "<n>";
    FMemoryStream* stream = streamOf(hostile);
    RecordingParser parser(stream);
    stream->releaseRef();
    // Here each level is a further call of parse() from within the hook, so depth costs stack
    // space and not just a counter. The depth must therefore be counted across the nested calls.
    parser.nest = "n";
    EXPECT_FALSE(parser.parse(nullptr));
    EXPECT_EQ(parser.getError(), FXmlParser::kErrorMalformed);
}

TEST(XmlParserTest, LineTextCountsFromOne)
{
    EXPECT_EQ(parseText("<a>\r\n<b>\r\n</c>").line, "Line 3");
    EXPECT_EQ(parseText("<a></c>").line, "Line 1");
    // CR LF and LF CR are one break; LF LF two; breaks inside values count.
    EXPECT_EQ(parseText("<a\nx=\"1\n2\"\n\r/>\n\n<b></c>").line, "Line 6");
    EXPECT_EQ(parseText("<a>\r\r<!-- \n -->\n</c>").line, "Line 5");
}

TEST(XmlParserTest, DecodeText)
{
    const uint32 refs = FXmlParser::kDecodeReferences;
    EXPECT_EQ(decode("a&amp;b", refs), "a&b");
    // Named references decode to Mac Roman, where e with acute is 0x8E.
    EXPECT_EQ(decode("&eacute;", refs), "\x8E");
    EXPECT_EQ(decode("&#x41;&#65;", refs), "AA");
    // A reference that is unknown, contains a space, has a name of eleven bytes or lacks its
    // semicolon is copied as it stands rather than dropped.
    EXPECT_EQ(decode("&nosuchname; & amp; &abcdefghijk; x&", refs), "&nosuchname; & amp; &abcdefghijk; x&");
    EXPECT_EQ(decode("&abcdefghij;&lt;", refs), "&abcdefghij;<"); // ten name bytes still count
    EXPECT_EQ(decode("a&amp;b&#65;", 0), "a&amp;b&#65;");

    // A line break takes the indentation after it along and leaves one line feed, or one space
    // with kDecodeBreakAsSpace.
    EXPECT_EQ(decode("one\n   two", 0), "one\ntwo");
    EXPECT_EQ(decode("one\n\ttwo", FXmlParser::kDecodeBreakAsSpace), "one two");
    EXPECT_EQ(decode("one\n\ntwo", 0), "one\ntwo");
    // Any run of breaks collapses to a single line feed, even two CRs, which the line counter
    // treats as two.
    EXPECT_EQ(decode("one\r\ntwo\n\rthree\r\rfour", 0), "one\ntwo\nthree\nfour");
    EXPECT_EQ(decode("  lead", 0), "lead");

    // Never beyond the room given.
    EXPECT_EQ(decode("abcdef", 0, 3), "abc");
    // The room is measured in decoded bytes: twelve bytes of input shrink to three characters, of
    // which two fit.
    EXPECT_EQ(decode("&lt;&lt;&lt;", refs, 2), "<<");
}

namespace
{

// Elements, attributes and the text of leaf elements, one per line, as
// Python's expat reports them.
const char* kExpatEvents = R"(import sys, xml.parsers.expat
def events(path):
    out = []
    stack = []
    def start(name, attrs):
        if stack: stack[-1][1] = True
        stack.append([[], False])
        out.append('S ' + name + ''.join(' %s=%s' % (attrs[i], attrs[i + 1]) for i in range(0, len(attrs), 2)))
    def end(name):
        text, children = stack.pop()
        t = ''.join(text).strip()
        if t and not children: out.append('T ' + t)
        out.append('E ' + name)
    def chars(data):
        stack[-1][0].append(data)
    p = xml.parsers.expat.ParserCreate()
    p.ordered_attributes = True
    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = chars
    with open(path, 'rb') as f:
        p.ParseFile(f)
    return '\n'.join(out)
# Each file's report as lines "file<tab>line".
for path in sys.argv[1:]:
    try:
        report = events(path)
    except Exception as e:
        report = 'error: %r' % (e,)
    sys.stdout.buffer.write(''.join('%s\t%s\n' % (path, l) for l in report.split('\n')).encode('utf-8'))
)";

// The same report from our parser; its bytes are the file's UTF-8.
class EventParser : public FXmlParser
{
public:
    explicit EventParser(FStream* stream) : FXmlParser(stream, true) {}

    bool startTag(const char8* name, CmArray& attributes, bool isEmpty, void*) override
    {
        // Having a child element is noted on the parent, so that its end tag leaves out its text,
        // as the Python report does.
        if (!stack.empty()) stack.back().second = true;
        std::string line = std::string("S ") + name;
        for (int32 i = 0; i < attributes.count(); ++i)
        {
            auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
            line += std::string(" ") + attribute->getName().text8() + "=" + attribute->getValue().text8();
        }
        out += line + "\n";
        // An empty element gets no endTag call, so its end line is written here and nothing is
        // pushed. Pushing it would leave an entry that is never popped.
        if (isEmpty)
            out += std::string("E ") + name + "\n";
        else
            stack.emplace_back(std::string(), false);
        return true;
    }
    bool endTag(const char8* name, void*) override
    {
        // This copies the entry, which has to happen before pop_back() destroys it.
        const auto [text, children] = stack.back();
        stack.pop_back();
        const size_t first = text.find_first_not_of(" \t\r\n");
        // Text is reported trimmed, for elements without children, and not at all if it is only
        // white space. That matches strip() and the test for children in the script.
        if (first != std::string::npos && !children)
        {
            const size_t last = text.find_last_not_of(" \t\r\n");
            out += "T " + text.substr(first, last - first + 1) + "\n";
        }
        out += std::string("E ") + name + "\n";
        return true;
    }
    void characterData(const char8* text, int32 length, void*) override
    {
        // Text may come in several pieces, so they are appended and trimmed once at the end tag.
        if (!stack.empty()) stack.back().first.append(text, static_cast<size_t>(length));
    }

    std::string out;
    // One entry per open element: its text so far, and whether a child element was seen.
    std::vector<std::pair<std::string, bool>> stack;
};

} // namespace

TEST(XmlParserTest, ReadsSystemXmlFilesAsExpatDoes)
{
    XmlTesting::TempFolder folder;
    ASSERT_FALSE(folder.get().empty());
    const auto script = folder.get() / "events.py";
    XmlTesting::writeFile(script, kExpatEvents);
    const char* const names[] = {"iso_639-5.xml", "audio-cdda.xml", "polkit-catalog.xml"};
    std::vector<std::filesystem::path> files;
    for (const char* name : names)
        files.push_back(XmlTesting::dataFolder() / name);
    // One start of Python reads every file.
    const std::string output = XmlTesting::runPython(script, files);
    // The answers are keyed by the path given to Python, so the lookup below has to build the path
    // in the same way.
    const std::map<std::string, std::string> answers = QuivraTesting::answersPerFile(output);
    EXPECT_EQ(answers.count(""), 0u) << output;
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        const auto file = XmlTesting::dataFolder() / name;
        const std::string bytes = XmlTesting::readFile(file);
        ASSERT_FALSE(bytes.empty());
        FMemoryStream* stream = streamOf(bytes);
        EventParser parser(stream);
        stream->releaseRef();
        ASSERT_TRUE(parser.parse(nullptr));
        const std::string expected = QuivraTesting::answerOf(answers, file.string());
        // Guards against two nearly empty reports agreeing with each other.
        EXPECT_GT(expected.size(), 50u);
        EXPECT_EQ(parser.out, expected);
    }
}

TEST(XmlParserTest, DamagedInputFailsCleanly)
{
    const std::string bytes = XmlTesting::readFile(XmlTesting::dataFolder() / "audio-cdda.xml");
    ASSERT_FALSE(bytes.empty());
    // Counts the cuts that fail. For 1000 bytes there are 143 cuts, and the check needs more than
    // 132 failures, so at most ten may pass. Some must pass: the cut of length 0 is an empty
    // document, which is valid.
    int32 failures = 0;
    for (size_t length = 0; length < bytes.size(); length += 7)
    {
        FMemoryStream* stream = streamOf(bytes.substr(0, length));
        RecordingParser parser(stream);
        stream->releaseRef();
        parser.setFlags(FXmlParser::kReadComments);
        if (!parser.parse(nullptr)) ++failures;
    }
    // Every cut inside the root element fails.
    EXPECT_GT(failures, static_cast<int32>(bytes.size() / 7) - 10);

    // Each chosen byte is replaced in turn by a zero byte, by characters that open, close or quote
    // markup, and by a byte outside ASCII.
    const char flips[] = {'\0', '<', '>', '"', '/', '\xFF'};
    for (size_t i = 0; i < bytes.size(); i += 11)
        for (char flip : flips)
        {
            std::string damaged = bytes;
            damaged[i] = flip;
            FMemoryStream* stream = streamOf(damaged);
            // The offset grows by 11, so it is alternately even and odd, and both ways of reading
            // are exercised on damaged input.
            RecordingParser parser(stream, (i & 1) != 0);
            stream->releaseRef();
            parser.setFlags(FXmlParser::kReadComments | FXmlParser::kWideNonAsciiValues);
            // The result is ignored on purpose, since some replacements leave a document that
            // still parses. What counts is that each call returns.
            parser.parse(nullptr);
        }
}

TEST(XmlParserTest, RegistersTheXmlFileType)
{
    // The initializers run first, so that the lookup by MIME type finds the entry.
    FPreInitializer::runAll();
    FFileType* type = FFileType::findRegistered(u"text/xml");
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->getName() == u"XML File");
    EXPECT_TRUE(type->getDosType() == u"xml");
    EXPECT_TRUE(type->getUnixType() == u"xml");
}
