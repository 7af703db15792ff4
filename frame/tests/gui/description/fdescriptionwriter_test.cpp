/*
 * Builds or parses skin descriptions, writes them as XML and compares the result byte for byte, or
 * hands it to xmllint and lxml for an independent opinion. Two global settings shape the output,
 * the node options and the XML write level, so the tests set them through scope objects that must
 * outlive both parsing and writing. The round trip tests parse what was written and write it
 * again; the two texts must agree. The last test covers writing to a real file, including a target
 * that cannot be created.
 */
#include "gui/description/fdescriptionwriter.h"

#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "descriptiontesting.h"
#include "gui/description/fcontainernodes.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/uidescription.h"
#include "parsertesting.h"
#include "storage/xml/fxmlwriter.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace DescriptionTesting;

// Named, since the test files of a folder are compiled together.
namespace DescriptionWriterTests
{

using ParserTesting::Description;
using ParserTesting::Parsed;
using ParserTesting::parseText;

// Sets the write level for one test.
class WriteLevel
{
public:
    // The initializer runs before the body, so the old level is read before the new one replaces
    // it.
    explicit WriteLevel(int32 level) : saved(getXmlWriteLevel()) { setXmlWriteLevel(level); }
    // Runs when a test ends early through a failed ASSERT as well, so the level never leaks into
    // the next test.
    ~WriteLevel() { setXmlWriteLevel(saved); }
    // A copy would put the level back a second time, possibly after another scope had set its own.
    WriteLevel(const WriteLevel&) = delete;
    WriteLevel& operator=(const WriteLevel&) = delete;

private:
    // The level found on entry, not the one asked for.
    int32 saved;
};

std::string textOf(FMemoryStream& stream)
{
    // Takes the length from the stream, as its data need not end in a zero byte.
    return std::string(static_cast<const char*>(stream.getData()), size_t(stream.getSize()));
}

std::string xmlOf(const UIDescription& description)
{
    Stream stream(new FMemoryStream);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string. On failure the partial text is still returned and shows up
    // in the caller's comparison.
    EXPECT_TRUE(description.writeXml(*stream));
    return textOf(*stream);
}

std::string nodeXml(const FTagNode& node)
{
    Stream stream(new FMemoryStream);
    // Writes one node without a description around it, so the write level plays no part. Skipping
    // empty attributes is what lets a view with nothing set shrink to a bare tag.
    FXmlWriter writer(stream.get(), FXmlWriter::kSkipEmptyAttributes | FXmlWriter::kEscapeAttributes);
    EXPECT_TRUE(writeNode(writer, node));
    return textOf(*stream);
}

// The outside checks: xmllint (Debian libxml2-utils) must accept the text,
// and canonical forms come from Debian's own python3 with python3-lxml.
class OutsideTools : public ::testing::Test
{
protected:
    std::string file(const std::string& name, const std::string& text)
    {
        // The same name gives the same path within a test, so a later call replaces the earlier
        // text; check.xml is reused this way for each check.
        const std::string path = folder.at(name);
        EXPECT_TRUE(QuivraTesting::writeFile(path, text));
        return path;
    }

    void expectWellFormed(const std::string& text, const char* what)
    {
        std::string output;
        // The error output is joined to the normal output, so that the complaint of xmllint, or of
        // the shell when the tool is missing, appears in the failure message.
        const int status =
            QuivraTesting::runCommand("xmllint --noout '" + file("check.xml", text) + "' 2>&1", output);
        EXPECT_EQ(status, 0) << what << ": xmllint (libxml2-utils) must be installed and accept the text\n"
                             << output << "\n"
                             << text;
    }

    // The C14N form of each file without comments (the parser drops them),
    // compared by lxml; true when they are equal.
    bool canonicallyEqual(const std::string& first, const std::string& second, std::string& output)
    {
        // The script also blanks text and tails made only of whitespace, so indentation and line
        // ends between elements do not count as a difference. Canonical form sorts attributes,
        // which hides their order. The answer is a single word, equal or differ.
        const std::string script =
            file("c14n.py", "import sys\n"
                            "from lxml import etree\n"
                            "def canonical(path):\n"
                            "    tree = etree.parse(path, etree.XMLParser(remove_comments=True))\n"
                            "    for node in tree.iter():\n"
                            "        if node.text is not None and not node.text.strip(): node.text = None\n"
                            "        if node.tail is not None and not node.tail.strip(): node.tail = None\n"
                            "    return etree.tostring(tree, method='c14n')\n"
                            "first, second = (canonical(p) for p in sys.argv[1:3])\n"
                            "sys.stdout.write('equal' if first == second else 'differ')\n");
        const int status =
            QuivraTesting::runCommand("/usr/bin/python3 '" + script + "' '" + file("first.xml", first) +
                                          "' '" + file("second.xml", second) + "' 2>&1",
                                      output);
        // Reported separately from the comparison: a caller that expects a difference would
        // otherwise take a script that could not run for the answer it wanted.
        EXPECT_EQ(status, 0) << "/usr/bin/python3 with python3-lxml must be installed\n" << output;
        return status == 0 && output == "equal";
    }

    // The test framework builds a new fixture object for every test, so files of one test are not
    // seen by the next.
    QuivraTesting::TempFolder folder{"descriptionwriter"};
};

TEST(DescriptionWriter, NodesBecomeElementsCommentsCommentsAndTextCharacterData)
{
    OptionScope options;
    struct Case
    {
        const char* element;
        std::vector<std::pair<const char*, const char*>> entries;
        // Null where the node gets no text; setText is then not called.
        const char* text;
        const char* expected;
    };
    // The define shows a value changed on the way: #10 is read as hexadecimal and written as 16.
    // XML forbids two hyphens in a row inside a comment and a hyphen right before its end, so a
    // space goes between neighbours: a--b---c- becomes a- -b- - -c- with a space before the
    // closing mark.
    const Case cases[] = {
        {"info", {{"name", "author"}, {"value", "me"}}, nullptr, "<info name=\"author\" value=\"me\"/>\r\n"},
        {"script",
         {{"name", "onLoad"}},
         "if (a < b && c) go();",
         "<script name=\"onLoad\">\r\n\tif (a &lt; b &amp;&amp; c) go();\r\n</script>\r\n"},
        {"define", {{"name", "gap"}, {"value", "#10"}}, nullptr, "<define name=\"gap\" value=\"16\"/>\r\n"},
        {"comment", {{"comment", "plain"}}, nullptr, "<!-- plain -->\r\n"},
        {"comment", {{"comment", "a--b---c-"}}, nullptr, "<!-- a- -b- - -c- -->\r\n"},
    };
    for (const Case& c : cases)
    {
        List list(newAttributeList());
        for (const auto& entry : c.entries)
            setAttribute(*list, entry.first, entry.second);
        // The node joins no tree here, so the test itself has to delete it.
        std::unique_ptr<FTagNode> node(createNode(elementKind(c.element)));
        node->setAttributes(*list);
        if (c.text) node->setText(c.text);
        EXPECT_EQ(nodeXml(*node), c.expected) << c.element;
    }

    // Children go inside, indented; the start tag names the element of the kind.
    auto frame = parsed<FFrameNode>("row", {{"name", "r"}, {"margin", "1"}, {"spacing", "2"}});
    frame->addChild(createNode(elementKind("view")));
    // Width and height were not given but appear, since 0 is a value and only empty text is
    // skipped. The child is indented by one tab, and lines end in carriage return and line feed.
    EXPECT_EQ(nodeXml(*frame), "<row name=\"r\" width=\"0\" height=\"0\" margin=\"1\" spacing=\"2\">\r\n"
                               "\t<view/>\r\n"
                               "</row>\r\n");
}

TEST(DescriptionWriter, StartTagTextLeavesOutEmptyValues)
{
    // With translation switched off a title comes out exactly as it was given, whatever the
    // language tables hold.
    OptionScope untranslated(FTagNode::kDefaultOptions & ~FTagNode::kOptionTranslateTitles);
    std::string text;
    describeStartTag(*parsed<FTagNode>("view", {{"name", "knob"}, {"data", ""}, {"size", "1,2,3,4"}}), text);
    EXPECT_EQ(text, "<view name=\"knob\" size=\"1,2,3,4\"/>");
    // The same string is passed again on purpose: the new tag must replace the earlier one, not
    // follow it.
    describeStartTag(*parsed<FTagNode>("view", {{"name", "a<b"}, {"data", "d"}, {"title", "T"}}), text);
    EXPECT_EQ(text, "<view name=\"a<b\" data=\"d\" title=\"T\"/>"); // not escaped: for messages
    describeStartTag(*parsed<FTagNode>("unknown", {}), text);
    EXPECT_EQ(text, "<unknown/>");
}

TEST(DescriptionWriter, WriteLevelsDecideTheRootAndTheTemplatesSection)
{
    OptionScope options;
    Parsed parsed = parseText("<skin><header><info name='a' value='1'/></header>"
                              "<templates><template name='One'/><template name='Two'/></templates>"
                              "<definitions><define name='d' value='2'/></definitions></skin>");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    struct Case
    {
        int32 level;
        const char* expected;
    };
    // Level 0 writes neither the skin root nor the templates section, level 1 adds the root, level
    // 2 adds both. A blank line follows each template at levels 0 and 1 but not inside the
    // section, while the definitions have one after them at every level. The size limit is written
    // even though the source gives none.
    const Case cases[] = {
        {0, "<header>\r\n\t<info name=\"a\" value=\"1\"/>\r\n</header>\r\n"
            "<template name=\"One\" sizelimit=\"0,0,0,0\"/>\r\n\r\n<template name=\"Two\" "
            "sizelimit=\"0,0,0,0\"/>\r\n\r\n"
            "<definitions>\r\n\t<define name=\"d\" value=\"2\"/>\r\n</definitions>\r\n\r\n"},
        {1, "<skin>\r\n\t<header>\r\n\t\t<info name=\"a\" value=\"1\"/>\r\n\t</header>\r\n"
            "\t<template name=\"One\" sizelimit=\"0,0,0,0\"/>\r\n\r\n\t<template name=\"Two\" "
            "sizelimit=\"0,0,0,0\"/>\r\n\r\n"
            "\t<definitions>\r\n\t\t<define name=\"d\" value=\"2\"/>\r\n\t</definitions>\r\n\r\n</skin>\r\n"},
        {2, "<skin>\r\n\t<header>\r\n\t\t<info name=\"a\" value=\"1\"/>\r\n\t</header>\r\n"
            "\t<templates>\r\n\t\t<template name=\"One\" sizelimit=\"0,0,0,0\"/>\r\n\t\t<template "
            "name=\"Two\" sizelimit=\"0,0,0,0\"/>\r\n\t</templates>\r\n"
            "\t<definitions>\r\n\t\t<define name=\"d\" value=\"2\"/>\r\n\t</definitions>\r\n\r\n</skin>\r\n"},
    };
    for (const Case& c : cases)
    {
        // Lives for one pass of the loop, so the old level is back before the next case sets its
        // own. The description is the same in all passes, which also shows that writing leaves it
        // unchanged.
        WriteLevel level(c.level);
        EXPECT_EQ(xmlOf(*parsed.description), c.expected) << "level " << c.level;
    }
}

TEST(DescriptionWriter, AFailingStreamIsReportedAndTheCompanionToldAroundTheWrite)
{
    OptionScope options;
    WriteLevel level(2);
    Parsed parsed =
        parseText("<skin><templates><template name='One'><view name='v'/></template></templates></skin>");
    ASSERT_TRUE(parsed.ok) << parsed.message;

    struct Companion : CmObject
    {
        // Keeps the codes in order of arrival, so a missing, doubled or swapped call shows in the
        // comparison.
        void changed(int32 code) override { codes.push_back(code); }
        std::vector<int32> codes;
    } companion;
    char block[16];
    // The stream works on these 16 bytes instead of memory of its own. The root tag and its line
    // end already take 8, so the space runs out before the template is reached.
    Stream tooSmall(new FMemoryStream(block, int32(sizeof block)));
    EXPECT_FALSE(parsed.description->writeXml(*tooSmall, &companion));
    // The end is announced after a failed write too, so a companion that prepares something at the
    // beginning can rely on being told to undo it.
    EXPECT_EQ(companion.codes,
              (std::vector<int32>{UIDescription::kXmlWriteBegins, UIDescription::kXmlWriteEnds}));

    Stream enough(new FMemoryStream);
    // The same description succeeds with room to grow, so the failure above came from the stream.
    // It also shows that the companion may be left out.
    EXPECT_TRUE(parsed.description->writeXml(*enough));
}

TEST_F(OutsideTools, EveryNodeClassIsWrittenAsWellFormedXml)
{
    OptionScope untranslated(FTagNode::kDefaultOptions & ~FTagNode::kOptionTranslateTitles);
    WriteLevel level(2);
    Description description(new UIDescription);
    FTagNode* templates = description->getRoot()->getTemplates();
    auto* owner = new FTemplateNode;
    owner->setName("Everything");
    templates->addChild(owner);
    std::vector<std::string> elements;
    // Goes through every kind by number, so a new element is covered without a change here.
    for (int32 kind = 0; kind < kElementCount; ++kind)
    {
        FTagNode* node = createNode(kind);
        // Some kinds may have no node class; createNode gives null for them and they are skipped.
        if (!node) continue;
        // Text that XML must escape in every attribute a node writes.
        node->setAttributes(*attributes({{"name", "n<&>\"'"},
                                         {"title", "Title <&> \"quoted\""},
                                         {"comment", "a comment -- with dashes-"},
                                         {"value", "v&"},
                                         {"size", "1,2,3,4"}}));
        // Only the script gets character data, with signs that must be escaped between tags as
        // well as in attributes.
        if (kind == elementKind("script")) node->setText("if (a < b && b > c) {}");
        // 16-bit text leaves in the system code page, as the parser reads it.
        if (node->isKind(FViewNode::kView))
            static_cast<FViewNode*>(node)->setTitle(Veltraxon::String(u"Tempo \u00E9"));
        owner->addChild(node);
        // Remembers just the kinds that produced a node, as only these can be looked for in the
        // text.
        elements.push_back(elementName(kind));
    }
    const std::string text = xmlOf(*description);
    expectWellFormed(text, "a node of every class");
    for (const std::string& element : elements)
    {
        // A comment node has no tag of its own name. For the others the character after the name
        // is part of the search: looking for the start of a row tag alone would also find rowcol.
        if (element == "comment")
            EXPECT_NE(text.find("<!-- a comment - - with dashes- -->"), std::string::npos);
        else
            EXPECT_TRUE(text.find("<" + element + " ") != std::string::npos ||
                        text.find("<" + element + ">") != std::string::npos ||
                        text.find("<" + element + "/>") != std::string::npos)
                << element;
    }
    EXPECT_EQ(text.find("<comment"), std::string::npos);
    // The system code page here is Mac Roman, where the letter é is the byte 8E; it goes out as a
    // numeric reference to that byte.
    EXPECT_NE(text.find("title=\"Tempo &#x8e;\""), std::string::npos);
    // The apostrophe stays as it is, because attribute values stand in double quotes.
    EXPECT_NE(text.find("name=\"n&lt;&amp;&gt;&quot;'\""), std::string::npos);
}

TEST_F(OutsideTools, LevelZeroIsAWellFormedFragment)
{
    OptionScope options;
    WriteLevel level(0);
    Parsed parsed =
        parseText("<skin><templates><template name='One' title='a &amp; b'/><template name='Two'/>"
                  "</templates></skin>");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    // Several top-level elements: checked as the content of an element.
    expectWellFormed("<fragment>\r\n" + xmlOf(*parsed.description) + "</fragment>\r\n", "level 0");
}

TEST_F(OutsideTools, WritingParsingAndWritingAgainGivesTheSameCanonicalXml)
{
    // Starts from the defaults, adds the keeping of comments and takes away title translation,
    // which could change titles between the two writes.
    OptionScope keepComments((FTagNode::kDefaultOptions | FTagNode::kOptionKeepComments) &
                             ~FTagNode::kOptionTranslateTitles);
    WriteLevel level(2);
    // Takes in many node types, nested and with attributes of different forms, so that a value
    // written in a way the parser reads differently shows up in the second write.
    const std::string skin =
        "<skin>"
        "<header><info name='author' value='A &amp; B'/><include file='more\\parts.xml' condition='X'/>"
        "<translations file='texts/de.txt'/></header>"
        "<resources><bitmap name='knob' path='knob.png'/><cursor name='hand' path='hand.cur'/>"
        "<customsettings name='cs' title='Custom' style='grouping nomenu'>"
        "<customitem name='it' title='Item' style='fixed'/></customsettings></resources>"
        "<scheme><color name='back' value='#102030'/></scheme>"
        "<scripts><script name='onLoad'>if (a &lt; b &amp;&amp; c) go();</script></scripts>"
        "<definitions><define name='gap' value='4'/></definitions>"
        "<templates>"
        "<template name='Main' size='0,0,400,300' style='dialogstyle sizable' buttons='ok cancel' "
        "background='back' sizelimit='100,100,800,600' view-style='focusController' help='main.html'>"
        "<col name='f' margin='2' spacing='3' style='vertical clip' attach='all' title='Frame &lt;1&gt;'>"
        "<row><view name='v' size='1,2,30,40' attach='left right' title='Level &amp; pan \xC3\xA9 $1' "
        "tip='tip' "
        "cursor='hand' focus='no'/></row><row/></col>"
        "<align name='al' group='g' style='right bottom'/>"
        "<alternative name='alt' style='resizeToChild'><view name='one'/></alternative>"
        "<rowcol name='rc' style='vertical' spacing='1,2,3,4' rowheight='18'/>"
        "<rack name='rk' spacing='5,6,7,8' colwidth='20'/>"
        "<expandable name='ex' style='title start-expand' expandtemplate='More' id='more'/>"
        "<decor name='dc' style='groupframe' bgcolor='#FF0000' mode='refresh-color'/>"
        "<multipane name='mp' style='tabsTop hideFrame' tabwidth='80'><view name='p1'/></multipane>"
        "<scrollview name='sv' style='vscroll border' child='More' bgcolor='#FFFFFF' "
        "horizontal-value='h' vertical-value='v'/>"
        "<sizehandle name='sh' size='390,290,10,10'/>"
        "<variant condition='WIN'><view name='w'/></variant>"
        "<set condition='A|B'><view name='s'/></set>"
        "<for variable='i' range='1,3' offset='0,20' step='1'><view name='r$i'/></for>"
        "<controller name='sub'><view name='c'/></controller>"
        "<view name='props'><property name='p' value='1'/></view>"
        "</template>"
        "<template name='More' size='0,0,100,100'/>"
        "</templates></skin>";
    Parsed first = parseText(skin);
    ASSERT_TRUE(first.ok) << first.message << " at " << first.line;
    // The parser does not hand comments on yet: one is added as it would.
    FTagNode* main = first.description->findTemplate("Main");
    // The comment is inserted through this pointer, so the test cannot go on without it.
    ASSERT_NE(main, nullptr);
    auto* comment = createNode(elementKind("comment"));
    static_cast<FCommentNode*>(comment)->appendText("a kept comment -- with dashes-");
    // Position 0 puts the comment before the other children, directly inside the template, three
    // levels deep. That is why the line looked for below starts with three tabs.
    main->insertChild(comment, 0);
    const std::string written = xmlOf(*first.description);
    expectWellFormed(written, "the first write");

    Parsed second = parseText(written);
    // Parsing its own output must work; the text is printed on failure, since it exists nowhere
    // else.
    ASSERT_TRUE(second.ok) << second.message << " at " << second.line << "\n" << written;
    const std::string rewritten = xmlOf(*second.description);
    expectWellFormed(rewritten, "the second write");
    std::string output;
    EXPECT_TRUE(canonicallyEqual(written, rewritten, output)) << output << "\n"
                                                              << written << "\n"
                                                              << rewritten;
    // The check itself tells a changed value apart.
    std::string altered = written;
    // Old and new text both have nine characters, so nothing but this one attribute value changes.
    altered.replace(altered.find("main.html"), 9, "other.htm");
    EXPECT_FALSE(canonicallyEqual(written, altered, output));
    // Byte for byte, but for the comment the parser dropped: no attribute
    // moved either, which the canonical form (attributes sorted) cannot show.
    std::string withoutComment = written;
    const std::string commentLine = "\t\t\t<!-- a kept comment - - with dashes- -->\r\n";
    // Must hold before the erase, which would throw if the line were not found.
    ASSERT_NE(withoutComment.find(commentLine), std::string::npos) << written;
    withoutComment.erase(withoutComment.find(commentLine), commentLine.size());
    EXPECT_EQ(withoutComment, rewritten);
    // Escaped text survives: the UTF-8 "é" read is written as the system code
    // page's byte, which the parser reads back as the same character.
    EXPECT_NE(written.find("title=\"Level &amp; pan &#x8e; $1\""), std::string::npos) << written;
    EXPECT_NE(written.find("if (a &lt; b &amp;&amp; c) go();"), std::string::npos) << written;
    EXPECT_NE(written.find("<!-- a kept comment - - with dashes- -->"), std::string::npos) << written;
}

TEST_F(OutsideTools, TextTheSystemCodePageLacksIsWrittenAsUtf8AndReadBack)
{
    OptionScope untranslated(FTagNode::kDefaultOptions & ~FTagNode::kOptionTranslateTitles);
    WriteLevel level(2);
    const std::string cyrillic = "\xD0\x93\xD1\x80\xD0\xBE\xD0\xBC"; // four letters beyond Mac Roman
    // The title mixes the four letters with é, which the code page does have. One character
    // outside it is enough to have the whole title written as UTF-8, é included.
    Parsed first = parseText("<skin><templates><template name='" + cyrillic + "' title='" + cyrillic +
                             " \xC3\xA9'/></templates></skin>");
    ASSERT_TRUE(first.ok) << first.message;
    const std::string written = xmlOf(*first.description);
    expectWellFormed(written, "UTF-8 text");
    // The title as UTF-8 bytes; the name, 8-bit text, as references to its bytes.
    EXPECT_NE(written.find("title=\"" + cyrillic + " \xC3\xA9\""), std::string::npos) << written;
    // Each of the four letters takes two bytes in UTF-8, hence eight references.
    EXPECT_NE(written.find("name=\"&#xd0;&#x93;&#xd1;&#x80;&#xd0;&#xbe;&#xd0;&#xbc;\""), std::string::npos)
        << written;

    Parsed second = parseText(written);
    ASSERT_TRUE(second.ok) << second.message;
    // Searches with the original bytes: the references must have been read back into the same
    // eight bytes, not into eight separate characters in some other encoding.
    auto* again = static_cast<FViewNode*>(second.description->findTemplate(cyrillic.c_str()));
    ASSERT_NE(again, nullptr) << written;
    // Copied into a string so that the characters are compared, not the addresses of two buffers.
    EXPECT_EQ(std::u16string(Veltraxon::String(again->getTitle()).text16()),
              u"\u0413\u0440\u043E\u043C \u00E9");
    // Once written, the text is stable: another pass through parser and writer changes no byte.
    EXPECT_EQ(xmlOf(*second.description), written);
}

TEST(DescriptionWriterFiles, TheFileTakesTheOldOnesPlaceOnlyWhenComplete)
{
    OptionScope options;
    WriteLevel level(2);
    QuivraTesting::TempFolder folder("descriptionfile");
    Parsed parsed = parseText("<skin><templates><template name='One'/></templates></skin>");
    ASSERT_TRUE(parsed.ok) << parsed.message;

    const std::string target = folder.at("skin.xml");
    // An existing file with other content makes this a replacement, not a first write.
    ASSERT_TRUE(QuivraTesting::writeFile(target, "old"));
    FNPath path = FNPath::fromNative(target, FPath::kFile);
    ASSERT_TRUE(parsed.description->writeXmlFile(path));
    // The file must hold the same bytes as a write to memory, so nothing of the old content is
    // left and line ends are not converted.
    EXPECT_EQ(QuivraTesting::readFile(target), xmlOf(*parsed.description));
    // The name with .new added must not be left beside the target after a successful write.
    EXPECT_FALSE(std::filesystem::exists(target + ".new"));

    // A file where the folder should be: nothing can be created there.
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("plain"), "x"));
    FNPath nowhere = FNPath::fromNative(folder.at("plain/skin.xml"), FPath::kFile);
    // The path runs through a regular file, so creating skin.xml fails and the call has to report
    // it.
    EXPECT_FALSE(parsed.description->writeXmlFile(nowhere));
    // The file standing in the way must keep its content after the failed attempt.
    EXPECT_EQ(QuivraTesting::readFile(folder.at("plain")), "x");
}

} // namespace DescriptionWriterTests
