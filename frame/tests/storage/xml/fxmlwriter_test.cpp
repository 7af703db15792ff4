/*
 * Checks two XML writers by running each against a memory stream and comparing the exact bytes
 * that arrive, line ends and tabs included. The fixture supplies a new stream for each test, and
 * the tests read it back through one helper. Most of them drive the writer by paired start and end
 * calls, where the open elements set both the indentation and which end tag is accepted. The rest
 * cover a cloned writer, one obtained from the class registry, and an external parser's verdict on
 * the output.
 */
#include "storage/xml/fxmlwriter.h"

#include "base/containers/cmarray.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlattribute.h"
#include "storage/xml/xmlstreamwriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Veltraxon;

namespace
{

// Takes the length from the stream, so the buffer needs no terminating zero.
std::string writtenText(FMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.getData()),
                       static_cast<size_t>(stream.getSize()));
}

// The fixture holds the reference that came with new and drops it in the destructor. A writer
// declared in a test body is destroyed before that.
struct WriterFixture : ::testing::Test
{
    WriterFixture() : stream(new FMemoryStream) {}
    ~WriterFixture() override { stream->release(); }

    std::string written() { return writtenText(*stream); }

    FMemoryStream* stream;
};

} // namespace

TEST_F(WriterFixture, IndentsByOneTabPerOpenElementAndEndsEveryLineWithCrLf)
{
    FXmlWriter writer(stream, 0);
    const char8* names[] = {"x", "y"};
    const char8* values[] = {"1", "2"};
    EXPECT_EQ(writer.startElement("a", 2, names, values, false), kResultOk);
    EXPECT_EQ(writer.getDepth(), 1);
    // An element closed in its own start tag is never left open, so the depth stays at 1 and no
    // end tag may follow for it.
    EXPECT_EQ(writer.startElement("b", 0, nullptr, nullptr, true), kResultOk);
    EXPECT_EQ(writer.getDepth(), 1);
    EXPECT_EQ(writer.endElement("a"), kResultOk);
    EXPECT_EQ(written(), "<a x=\"1\" y=\"2\">\r\n\t<b/>\r\n</a>\r\n");
}

TEST_F(WriterFixture, AttributeFlags)
{
    // The last row passes 3 and expects both effects at once: the empty attribute is gone and "<"
    // is escaped.
    struct Case
    {
        int32 flags;
        const char8* expected;
    } cases[] = {
        {0, "<e empty=\"\" v=\"a<b\"/>\r\n"},
        {FXmlWriter::kSkipEmptyAttributes, "<e v=\"a<b\"/>\r\n"},
        {FXmlWriter::kEscapeAttributes, "<e empty=\"\" v=\"a&lt;b\"/>\r\n"},
        {3, "<e v=\"a&lt;b\"/>\r\n"},
    };
    for (const Case& c : cases)
    {
        // A separate stream for each row keeps one row's output out of the next comparison.
        auto* out = new FMemoryStream;
        FXmlWriter writer(out, c.flags);
        CmArray attributes(0, 10);
        // Nothing here deletes the attributes, so the array is made their owner.
        attributes.ownership = 1;
        attributes.add(new FXmlAttribute("empty", ""));
        attributes.add(new FXmlAttribute("v", "a<b"));
        EXPECT_TRUE(writer.writeStartTag("e", &attributes, true));
        EXPECT_EQ(writtenText(*out), c.expected) << "flags " << c.flags;
        out->release();
    }
}

TEST_F(WriterFixture, WideAttributeTextIsWrittenIn8Bits)
{
    FXmlWriter writer(stream, 0);
    CmArray attributes(0, 10);
    attributes.ownership = 1;
    attributes.add(new FXmlAttribute(u"name", u"abc"));
    EXPECT_TRUE(writer.writeStartTag("e", &attributes, true));
    EXPECT_EQ(written(), "<e name=\"abc\"/>\r\n");
}

TEST_F(WriterFixture, WrongEndTagWritesNothing)
{
    FXmlWriter writer(stream, 0);
    EXPECT_EQ(writer.endElement("a"), kResultFalse);
    writer.startElement("a", 0, nullptr, nullptr, false);
    writer.startElement("b", 0, nullptr, nullptr, false);
    // Both refused calls below must leave this text unchanged: "a" is open but not innermost, and
    // "B" differs from "b" in case.
    std::string before = written();
    EXPECT_EQ(writer.endElement("a"), kResultFalse);
    EXPECT_EQ(writer.endElement("B"), kResultFalse);
    EXPECT_EQ(written(), before);
    EXPECT_EQ(writer.getDepth(), 2);
    EXPECT_EQ(writer.endElement("b"), kResultOk);
    EXPECT_EQ(writer.endElement("a"), kResultOk);
    EXPECT_EQ(writer.getDepth(), 0);
}

TEST_F(WriterFixture, CharactersAndComments)
{
    FXmlWriter writer(stream, 0);
    writer.startElement("a", 0, nullptr, nullptr, false);
    // The length is 3 + 1 + 3 + 1 + 5 = 13. Each piece between line feeds becomes its own line,
    // indented by one tab and ended with CR LF.
    EXPECT_EQ(writer.characters("one\ntwo\nthree", 13), kResultOk);
    // Text made only of line feeds succeeds but adds nothing, while a length of zero is answered
    // with kResultFalse.
    EXPECT_EQ(writer.characters("\n\n\n", 3), kResultOk);
    EXPECT_EQ(writer.characters("x", 0), kResultFalse);
    // A blank comment also reports success without output. The next one loses its outer spaces,
    // gets one space on each side, and keeps "<b>" unescaped.
    EXPECT_TRUE(writer.writeComment("   "));
    EXPECT_TRUE(writer.writeComment("  note <b> "));
    EXPECT_EQ(written(), "<a>\r\n\tone\r\n\ttwo\r\n\tthree\r\n\t<!-- note <b> -->\r\n");
}

TEST_F(WriterFixture, WithoutAStreamNothingIsWritten)
{
    FXmlWriter writer(nullptr, 0);
    EXPECT_EQ(writer.startElement("a", 0, nullptr, nullptr, true), kResultFalse);
    EXPECT_FALSE(writer.writeNewline());
    // An empty line has nothing to write, so it succeeds even without a stream, unlike the line
    // break above.
    EXPECT_TRUE(writer.writeLine("", 0));
    // The interface accepts only framework streams.
    EXPECT_EQ(writer.setStream(static_cast<IBStream*>(stream)), kResultOk);
    EXPECT_EQ(writer.getStream(), stream);
    EXPECT_EQ(writer.setStream(nullptr), kResultOk);
    EXPECT_EQ(writer.getStream(), nullptr);
}

TEST_F(WriterFixture, CloneKeepsOpenElements)
{
    FXmlWriter writer(stream, 2);
    writer.startElement("outer", 0, nullptr, nullptr, false);
    writer.startElement("inner", 0, nullptr, nullptr, false);
    auto* copy = static_cast<FXmlWriter*>(writer.clone());
    EXPECT_EQ(copy->getDepth(), 2);
    EXPECT_EQ(copy->getFlags(), 2);
    // The copy must know the order of the open elements as well as their number: "outer" is
    // refused until "inner" is closed.
    EXPECT_EQ(copy->endElement("outer"), kResultFalse);
    EXPECT_EQ(copy->endElement("inner"), kResultOk);
    EXPECT_EQ(copy->endElement("outer"), kResultOk);
    copy->release();
}

TEST_F(WriterFixture, HostMakesEscapingWriters)
{
    // The registrars run first so that the class can be found by its interface id.
    FHostClasses::runRegistrars();
    FUnknown* made = FHostClasses::getInstance(IXmlWriter::iid);
    ASSERT_NE(made, nullptr);
    void* face = nullptr;
    // The query adds a reference of its own, which is why both pointers are released at the end.
    ASSERT_EQ(made->queryInterface(IXmlWriter::iid, &face), kResultOk);
    auto* writer = static_cast<IXmlWriter*>(face);
    writer->setStream(static_cast<IBStream*>(stream));
    const char8* names[] = {"v"};
    const char8* values[] = {"<"};
    EXPECT_EQ(writer->startElement("a", 1, names, values, true), kResultOk);
    EXPECT_EQ(written(), "<a v=\"&lt;\"/>\r\n");
    writer->release();
    made->release();
}

TEST_F(WriterFixture, OutputPassesXmllint)
{
    FXmlWriter writer(stream, 2);
    const char8* names[] = {"name", "text"};
    // Quote, ampersand and angle brackets would break the markup if they were written unescaped.
    const char8* values[] = {"quote\" & amp", "a<b>c"};
    writer.startElement("root", 2, names, values, false);
    writer.writeComment("a comment");
    writer.startElement("child", 0, nullptr, nullptr, false);
    writer.characters("plain text\nsecond line", 22);
    writer.endElement("child");
    writer.startElement("empty", 2, names, values, true);
    writer.endElement("root");

    std::string pattern = (std::filesystem::temp_directory_path() / "qvxwXXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the writable buffer of the
    // string.
    std::filesystem::path folder = mkdtemp(pattern.data());
    auto file = folder / "out.xml";
    // The temporary file object closes at the end of this statement, so the text is on disk before
    // xmllint starts. Binary mode keeps the CR LF pairs as written.
    std::ofstream(file, std::ios::binary) << written();
    std::string command = "xmllint --noout '" + file.string() + "' 2>&1";
    int status = std::system(command.c_str());
    // Removing the folder before the check leaves nothing behind when the check fails.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(status, 0) << "xmllint (Debian libxml2-utils) must be installed and accept:\n" << written();
}

TEST_F(WriterFixture, StreamWriterLines)
{
    {
        // The inner block destroys the writer before the comparison, so output from its destructor
        // would count too.
        XmlStreamWriter writer(static_cast<IBStream*>(stream));
        writer.writeDeclaration();
        writer.beginStartTag("a");
        writer.addAttribute("n", int64(5));
        writer.endStartTag(false);
        writer.writeElement("b", true);
        writer.writeEndTag("a");
        EXPECT_EQ(writer.getDepth(), 0);
    }
    EXPECT_EQ(written(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a n=\"5\">\r\n\t<b/>\r\n</a>\r\n");
}

TEST_F(WriterFixture, StreamWriterEscapesTextAndFormatsNumbersInTheCLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the returned text, so the name is copied before the
    // locale changes.
    std::string saved = previous ? previous : "C";
    // Without the locale the test would prove nothing; ./dev deps makes it.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed";
    {
        XmlStreamWriter writer(static_cast<IBStream*>(stream));
        writer.beginStartTag("v");
        // German number formatting would give "0,5" here, but "0.5" is expected.
        writer.addAttribute("f", 0.5);
        writer.addAttribute("s", "a&b");
        writer.addAttribute("w", u"\u00e9<");
        writer.endStartTag(true);
        writer.writeText("x<y");
        writer.writeText(u"\u00e9");
        // Text and numbers follow each other without a separator, so -7 and then 0.25 appear as
        // "-70.25".
        writer.writeNumber(int64(-7));
        writer.writeNumber(0.25);
        writer.writeNewline();
        writer.writeComment(u"\u00e9");
    }
    // The locale belongs to the whole process, so it is put back before the comparison and for
    // later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(
        written(),
        "<v f=\"0.5\" s=\"a&amp;b\" w=\"\xc3\xa9&lt;\"/>\r\nx&lt;y\xc3\xa9-70.25\r\n<!-- \xc3\xa9 -->\r\n");
}
