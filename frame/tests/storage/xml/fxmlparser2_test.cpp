/*
 * Checks FXmlParser2 by feeding it documents from memory and comparing what its handler receives
 * with an expected text log. TextStream supplies the bytes and shows afterwards where the parser
 * left the stream; ParserRecorder turns callbacks into lines; ourEvents combines both into one
 * string ending in OK or ERROR. For real files the expected string comes from Python's expat, run
 * over the same bytes, so the C++ recorder and the Python script must keep the same line format
 * and escaping. The other tests use small or generated documents and state the expected events,
 * positions, messages or return values directly.
 */
#include "storage/xml/fxmlparser2.h"

#include "base/notify/fhostclasses.h"
#include "base/streams/fstreamer.h"
#include "testsupport/perfileanswers.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// A byte stream over a string, counting the references it is given.
class TextStream : public IBStream
{
public:
    explicit TextStream(std::string bytes) : data(std::move(bytes)) {}

    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Both reference calls return a constant and delete nothing, so a TextStream can live on a
    // test's stack whatever the parser does with its references.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult read(void* buffer, int32 count, int32* countRead) override
    {
        // A read near the end is shortened: with 3 bytes left and a count of 10 it copies 3 and
        // returns kResultOk. With nothing left it returns kResultFalse and leaves countRead
        // untouched.
        int64 left = static_cast<int64>(data.size()) - position;
        int64 moved = left < count ? left : count;
        if (moved <= 0) return kResultFalse;
        std::memcpy(buffer, data.data() + position, static_cast<size_t>(moved));
        position += moved;
        if (countRead) *countRead = static_cast<int32>(moved);
        return kResultOk;
    }
    tresult write(const void*, int32, int32*) override { return kResultFalse; }
    tresult seek(int64 pos, int32 mode, int64* result) override
    {
        // Mode 1 counts from the current position, mode 2 from the end and any other mode from the
        // start. In ten bytes of data, seek(-3, 2) lands on 7.
        int64 base = mode == 1 ? position : mode == 2 ? static_cast<int64>(data.size()) : 0;
        position = base + pos;
        if (result) *result = position;
        return position < 0 ? kResultFalse : kResultOk;
    }
    tresult tell(int64* pos) override
    {
        if (!pos) return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

    std::string data;
    int64 position = 0;
};

// Control bytes and the backslash as \xNN, so that one event is one line.
std::string escaped(const char* text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i)
    {
        // The cast keeps bytes from 0x80 up out of the control range where char is signed, so
        // UTF-8 text passes through unchanged. A line feed becomes the four characters \x0a.
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '\\')
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Writes every event as a line; adjacent text events are merged, because
// where expat cuts a run of text depends on how it was fed.
class ParserRecorder : public XmlHandler
{
public:
    void onStartElement(INewXmlParser* parser, const char8* name, const char8** attributes) override
    {
        // Text collected so far belongs before this tag, so it has to become a line first; the end
        // tag and comment callbacks do the same.
        flushText();
        std::string line = "S " + escaped(name, std::strlen(name));
        // The attributes arrive as one array of alternating names and values, closed by a null
        // pointer, hence the step of two.
        for (int i = 0; attributes[i]; i += 2)
            line += " " + escaped(attributes[i], std::strlen(attributes[i])) + "=" +
                    escaped(attributes[i + 1], std::strlen(attributes[i + 1]));
        lines.push_back(line);
        // The suspension is requested after the line is stored, so the element that triggers it is
        // already in the log when parse() returns.
        if (suspendAt == name) parser->suspend();
    }
    void onEndElement(INewXmlParser*, const char8* name) override
    {
        flushText();
        lines.push_back("E " + escaped(name, std::strlen(name)));
    }
    void onCharacterData(INewXmlParser*, const char8* text, int32 length) override
    {
        // The length decides how much is taken; expat does not end character data with a zero
        // byte.
        pending.append(text, static_cast<size_t>(length));
    }
    void onComment(INewXmlParser*, const char8* text) override
    {
        flushText();
        lines.push_back("C " + escaped(text, std::strlen(text)));
    }
    // Turns the collected text into one T line. Without the check for empty text, two tags side by
    // side would produce a T line with nothing in it.
    void flushText()
    {
        if (pending.empty()) return;
        lines.push_back("T " + escaped(pending.data(), pending.size()));
        pending.clear();
    }
    // The stored lines stay in place, so a later call returns the whole log from the start again.
    // Calling it in the middle of a run of text would split that run into two T lines.
    std::string joined()
    {
        flushText();
        std::string out;
        for (auto& line : lines)
            out += line + "\n";
        return out;
    }

    std::vector<std::string> lines;
    std::string pending;
    std::string suspendAt;
};

// argv: the files. Prints each file's events and its OK or ERROR as lines
// "file<tab>event".
const char* kPythonEvents = R"(
import sys, xml.parsers.expat
def esc(s):
    return ''.join('\\x%02x' % b if b < 0x20 or b == 0x5c else chr(b) for b in s.encode('utf-8', 'surrogatepass')).encode('latin-1').decode('utf-8', 'surrogateescape')
def events(path):
    lines, pending = [], []
    def flush():
        if pending:
            lines.append('T ' + esc(''.join(pending)))
            pending.clear()
    def start(name, attrs):
        flush()
        lines.append('S ' + esc(name) + ''.join(' ' + esc(k) + '=' + esc(v) for k, v in attrs.items()))
    def end(name):
        flush(); lines.append('E ' + esc(name))
    def text(t):
        pending.append(t)
    def comment(t):
        flush(); lines.append('C ' + esc(t))
    p = xml.parsers.expat.ParserCreate()
    p.StartElementHandler, p.EndElementHandler = start, end
    p.CharacterDataHandler, p.CommentHandler = text, comment
    ok = True
    try:
        p.Parse(open(path, 'rb').read(), True)
    except xml.parsers.expat.ExpatError:
        ok = False
    flush()
    return lines + ['OK' if ok else 'ERROR']
for path in sys.argv[1:]:
    try:
        lines = events(path)
    except Exception as e:
        lines = ['error: %r' % (e,)]
    out = ''.join('%s\t%s\n' % (path, l) for l in lines)
    sys.stdout.buffer.write(out.encode('utf-8', 'surrogateescape'))
)";

std::filesystem::path dataFolder()
{
    return QuivraTesting::sourcePath(__FILE__).parent_path() / "data";
}

// A file that cannot be opened yields an empty string rather than an error, which is why the
// caller asserts that the bytes are not empty.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string ourEvents(const std::string& bytes)
{
    TextStream stream(bytes);
    auto* recorder = new ParserRecorder;
    FXmlParser2 parser(recorder);
    // The parse has to finish before joined() collects the log, and the log has to be copied out
    // before the recorder's reference is given up below.
    bool ok = parser.parse(&stream);
    std::string out = recorder->joined() + (ok ? "OK\n" : "ERROR\n");
    recorder->release();
    return out;
}

using QuivraTesting::TempFolder;

// Python's events of every file, in one start of Python: each file's by path.
std::map<std::string, std::string> pythonEvents(const std::vector<std::filesystem::path>& files,
                                                const std::filesystem::path& folder)
{
    auto script = folder / "events.py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python is started on it.
    std::ofstream(script) << kPythonEvents;
    auto output = folder / "events.txt";
    std::string command = "/usr/bin/python3 '" + script.string() + "'";
    for (const std::filesystem::path& file : files)
        command += " '" + file.string() + "'";
    command += " > '" + output.string() + "'";
    // An ASSERT macro returns without a value and so cannot be used in a function that returns a
    // map. After a failure here the function goes on, and the caller's check for missing answers
    // ends the test.
    EXPECT_EQ(std::system(command.c_str()), 0) << "Debian's python3 is needed for this check";
    return QuivraTesting::answersPerFile(readFile(output));
}

} // namespace

TEST(FXmlParser2Test, EventsMatchPythonsExpatOnRealFilesAndTruncatedCopies)
{
    TempFolder temp;
    struct Part
    {
        std::filesystem::path source, file;
        size_t cut;
        std::string bytes;
    };
    std::vector<Part> parts;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder()))
    {
        if (entry.path().extension() != ".xml") continue;
        ++files;
        std::string bytes = readFile(entry.path());
        ASSERT_FALSE(bytes.empty());
        // A file of 1000 bytes is tried at lengths 1000, 999, 500, 333, 40 and 1. A cut may split
        // a tag or a multi-byte character, or merely drop a final line break, so whether it should
        // parse is not assumed here but taken from Python.
        std::vector<size_t> cuts = {
            bytes.size(), bytes.size() - 1, bytes.size() / 2, bytes.size() / 3, 40, 1};
        for (size_t i = 0; i < cuts.size(); ++i)
        {
            std::string part = bytes.substr(0, cuts[i]);
            // The index of the cut goes into the name because the path is the key under which
            // Python's answer is found again.
            auto file = temp.get() / (entry.path().stem().string() + "." + std::to_string(i) + ".xml");
            std::ofstream(file, std::ios::binary) << part;
            parts.push_back({entry.path(), file, cuts[i], part});
        }
        // The whole file parses.
        EXPECT_TRUE(ourEvents(bytes).ends_with("OK\n")) << entry.path();
    }
    // Without a lower limit, a data folder with no XML files would let the test pass having
    // compared nothing.
    EXPECT_GE(files, 3);
    std::vector<std::filesystem::path> partFiles;
    for (const Part& part : parts)
        partFiles.push_back(part.file);
    const std::map<std::string, std::string> answers = pythonEvents(partFiles, temp.get());
    for (const Part& part : parts)
    {
        // This stops the test before at() below would throw for a path that has no answer.
        ASSERT_EQ(answers.count(part.file.string()), 1u)
            << "Python reported nothing for " << part.source.filename() << " cut at " << part.cut;
        const std::string theirs = answers.at(part.file.string());
        EXPECT_EQ(ourEvents(part.bytes), theirs) << part.source.filename() << " cut at " << part.cut;
    }
}

TEST(FXmlParser2Test, LargeDocumentIsFedInPieces)
{
    std::string document = "<list>";
    for (int i = 0; i < 5000; ++i)
        document += "<item n=\"" + std::to_string(i) + "\">text &amp; more</item>";
    document += "</list>";
    // The items come to 183,903 bytes with the list tags, well above the 98,304 demanded here. The
    // check keeps the test meaningful if someone shortens the document.
    ASSERT_GT(document.size(), 3u * 32768u);
    std::string events = ourEvents(document);
    EXPECT_TRUE(events.ends_with("E list\nOK\n"));
    // The last item shows that nothing was lost on the way, and that the text around the entity
    // reads as one run once the recorder has merged it.
    EXPECT_NE(events.find("S item n=4999\nT text & more\nE item\n"), std::string::npos);
}

TEST(FXmlParser2Test, JunkAfterTheRootLeavesTheStreamBehindIt)
{
    // The root element is 3 + 4 + 4 = 11 bytes long, so position 11 is the first byte of the junk.
    // The parse still counts as a success.
    TextStream stream("<a><b/></a>more bytes");
    FXmlParser2 parser;
    EXPECT_TRUE(parser.parse(&stream));
    EXPECT_EQ(stream.position, 11);
}

// An XML part inside a larger file: the stream ends right behind the root
// element wherever the part began, also when it spans several pieces, and
// again for the next part after a reset.
TEST(FXmlParser2Test, JunkAfterARootThatStartsInsideTheStreamLeavesTheStreamBehindIt)
{
    const std::string large = "<a>" + std::string(70000, 'x') + "</a>";
    struct Case
    {
        std::string before;
        std::string root;
    };
    const Case cases[] = {
        {"head", "<a><b/></a>"},
        {std::string(40000, 'h'), "<a><b/></a>"},
        {"header bytes ", large},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.before.size());
        TextStream stream(test.before + test.root + "trailing bytes");
        // The parser is given a stream that is already part way in. In the first case it starts at
        // 4 and must end at 4 + 11 = 15; in the last it starts at 13 and must end at 13 + 70007 =
        // 70020.
        stream.position = static_cast<int64>(test.before.size());
        FXmlParser2 parser;
        EXPECT_TRUE(parser.parse(&stream));
        EXPECT_EQ(stream.position, static_cast<int64>(test.before.size() + test.root.size()));
    }
    // After a reset the parser measures from where the next document begins.
    TextStream one("xx<a/>tail");
    // Here the root occupies bytes 2 to 5, so the stream must end at 6. The second document begins
    // at 5 and is 7 bytes long, giving 12; a start offset left over from the first would show up
    // as a wrong position.
    one.position = 2;
    FXmlParser2 parser;
    ASSERT_TRUE(parser.parse(&one));
    EXPECT_EQ(one.position, 6);
    TextStream two("yyyyy<c></c>tail");
    two.position = 5;
    ASSERT_TRUE(parser.reset(nullptr));
    ASSERT_TRUE(parser.parse(&two));
    EXPECT_EQ(two.position, 12);
}

TEST(FXmlParser2Test, EmptyStreamFailsWithMessageOnLineOne)
{
    // The very first read already reports the end, yet the failure must carry a message, and its
    // line number counts from one.
    TextStream stream("");
    FXmlParser2 parser;
    EXPECT_FALSE(parser.parse(&stream));
    String message;
    ASSERT_TRUE(parser.getErrorMessage(message));
    EXPECT_STREQ(message.text8(), "Xml Error: no element found \r\n Line: 1");
}

TEST(FXmlParser2Test, NoErrorGivesNoMessage)
{
    TextStream stream("<a/>");
    FXmlParser2 parser;
    EXPECT_TRUE(parser.parse(&stream));
    // The text is set beforehand to show that a call without an error returns false and also
    // leaves the caller's string alone.
    String message("unchanged");
    EXPECT_FALSE(parser.getErrorMessage(message));
    EXPECT_STREQ(message.text8(), "unchanged");
}

TEST(FXmlParser2Test, MalformedDocumentNamesItsLine)
{
    TextStream stream("<a>\n<b>\n</a>");
    FXmlParser2 parser;
    EXPECT_FALSE(parser.parse(&stream));
    String message;
    ASSERT_TRUE(parser.getErrorMessage(message));
    EXPECT_STREQ(message.text8(), "Xml Error: mismatched tag \r\n Line: 3");
    EXPECT_EQ(parser.getLineNumber(), 3);
}

TEST(FXmlParser2Test, SuspendInAHandlerThenResumeContinues)
{
    // An empty-element tag is one token: expat reports its end before it
    // stops, so suspend on an element with a separate end tag.
    TextStream stream("<a><b x=\"1\"></b><c/></a>");
    auto* recorder = new ParserRecorder;
    recorder->suspendAt = "b";
    FXmlParser2 parser(recorder);
    // A suspended parse reports success, not failure, so the return value alone does not tell a
    // caller that the document was read to its end.
    EXPECT_TRUE(parser.parse(&stream));
    EXPECT_EQ(recorder->joined(), "S a\nS b x=1\n");
    // The document's encoding cannot change in the middle of it.
    EXPECT_FALSE(parser.setEncoding("UTF-8"));
    // Resuming continues with the end of b rather than starting again; the recorder's log grows
    // from the two lines it already had.
    EXPECT_TRUE(parser.resume(&stream));
    EXPECT_EQ(recorder->joined(), "S a\nS b x=1\nE b\nS c\nE c\nE a\n");
    recorder->release();
}

TEST(FXmlParser2Test, ResumeWithoutSuspensionFails)
{
    TextStream stream("<a/>");
    FXmlParser2 parser;
    EXPECT_FALSE(parser.resume(&stream));
}

TEST(FXmlParser2Test, StopEndsTheParseForGood)
{
    class Stopper : public ParserRecorder
    {
    public:
        void onStartElement(INewXmlParser* parser, const char8* name, const char8** attributes) override
        {
            // The element is recorded before the stop, so the log proves that the handler was
            // reached and that no event for b or for the end of a followed. Unlike a suspension,
            // the stop makes parse() fail and resume() too.
            ParserRecorder::onStartElement(parser, name, attributes);
            parser->stop();
        }
    };
    TextStream stream("<a><b/></a>");
    auto* stopper = new Stopper;
    FXmlParser2 parser(stopper);
    EXPECT_FALSE(parser.parse(&stream));
    EXPECT_FALSE(parser.resume(&stream));
    EXPECT_EQ(stopper->joined(), "S a\n");
    stopper->release();
}

TEST(FXmlParser2Test, ResetParsesAnotherDocumentWithTheSameHandler)
{
    auto* recorder = new ParserRecorder;
    FXmlParser2 parser(recorder);
    TextStream first("<a/>");
    EXPECT_TRUE(parser.parse(&first));
    EXPECT_TRUE(parser.reset(nullptr));
    // The encoding is set between the reset and the next parse, while no document is under way.
    // The single byte 0xE9 followed by a quote is not valid UTF-8, so the second document depends
    // on this call; it arrives as the two bytes 0xC3 0xA9.
    EXPECT_TRUE(parser.setEncoding("ISO-8859-1"));
    TextStream second("<b v=\"\xe9\"/>");
    EXPECT_TRUE(parser.parse(&second));
    // Latin-1 input reaches the handler as UTF-8.
    EXPECT_EQ(recorder->joined(), "S a\nE a\nS b v=\xc3\xa9\nE b\n");
    recorder->release();
}

TEST(FXmlParser2Test, EntitiesDoNotReachOutsideTheDocument)
{
    TempFolder temp;
    auto secret = temp.get() / "secret.txt";
    std::ofstream(secret) << "SECRET";
    std::string document = "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret.string() + "\">]><a>&e;</a>";
    std::string events = ourEvents(document);
    // The log is searched for the file's content only; whether the parse ends in OK or ERROR is
    // left open.
    EXPECT_EQ(events.find("SECRET"), std::string::npos);

    // Exponential entity expansion is refused by expat's own limits.
    std::string bomb = "<!DOCTYPE a [<!ENTITY a0 \"xxxxxxxxxxxxxxxx\">";
    // Entity a0 holds 16 bytes and each later one repeats its predecessor ten times, so a11 would
    // expand to 16 times 10 to the 11th, or 1.6 trillion bytes, from a document of very modest
    // size.
    for (int i = 1; i < 12; ++i)
    {
        std::string prev = "&a" + std::to_string(i - 1) + ";";
        bomb += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            bomb += prev;
        bomb += "\">";
    }
    bomb += "]><a>&a11;</a>";
    EXPECT_TRUE(ourEvents(bomb).ends_with("ERROR\n"));
}

TEST(FXmlParser2Test, HandlerKeepsAStackOfObjects)
{
    XmlHandler handler;
    EXPECT_FALSE(handler.popObject());
    auto* first = new CmObject;
    auto* second = new CmObject;
    // The stack takes over the reference it is handed and gives it up on popping. The extra one
    // keeps first alive, so that the final release() can return 0 and prove that the stack dropped
    // exactly one. The stack holds the sole reference to second, so it must not be used after its
    // pop.
    first->addRef();
    handler.pushObject(first);
    handler.pushObject(second);
    EXPECT_EQ(handler.topObject(), second);
    EXPECT_TRUE(handler.popObject());
    EXPECT_EQ(handler.topObject(), first);
    EXPECT_TRUE(handler.popObject());
    EXPECT_EQ(first->release(), 0u);
}

TEST(FXmlParser2Test, HostMakesParsersForPlugIns)
{
    // The registrars run first, because getInstance() is then asked for a class by its identifier.
    FHostClasses::runRegistrars();
    FUnknown* made = FHostClasses::getInstance(INewXmlParser::iid);
    ASSERT_NE(made, nullptr);
    void* face = nullptr;
    ASSERT_EQ(made->queryInterface(INewXmlParser::iid, &face), kResultOk);
    // The pointer came back through a void pointer, so it may be cast only to the very interface
    // that was asked for.
    auto* parser = static_cast<INewXmlParser*>(face);
    TextStream stream("<a/>");
    EXPECT_TRUE(parser->parse(&stream));
    // The query gave out a second reference, so the parser and the object it was obtained from are
    // released separately.
    parser->release();
    made->release();
}
