// Every view class of the element table, each with a fixture element that
// sets the common view attributes and the class's own: the element is read,
// written back, read again and sent through its record, so that a class
// whose overrides lose a field, or skip the view node's part, is caught.
#include "base/streams/fmemorystream.h"
#include "controlnodetesting.h"
#include "descriptiontesting.h"
#include "gui/description/fdescriptionwriter.h"
#include "gui/description/felementtable.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "parsertesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Named, since the test files of a folder are compiled together.
namespace ViewClassTests
{

using namespace ControlNodeTesting;

// Holds only what an element adds to the attributes common to all views; caseOf puts the two
// together.
struct Fixture
{
    const char* element;
    // The class's own attributes and what it writes for them.
    Entries own;
    // Kept apart from the input because writing normalises it: a slider's "vertical touch" comes
    // back as "vertical|touch" and its "#20" as "32".
    Entries written;
    // What the copy loaded from the record writes instead, for the attributes that differ. A
    // slider's rotary-multiplier of 32, for example, is 16 again afterwards. An empty list means
    // that nothing else is lost.
    Entries lostInRecord;
};

// The view node's attributes, which every class writes back; "focus" is not
// in the record.
const Entries kViewAttributes = {
    {"name", "v"},      {"data", "d"},  {"size", "1,2,30,40"}, {"attach", "left bottom"},
    {"title", "Title"}, {"tip", "Tip"}, {"cursor", "hand"},    {"focus", "none"}};
// Two values change on the way: "left bottom" is joined with a bar, and "none" for focus is
// written as "no".
const Entries kViewWritten = {
    {"name", "v"},      {"data", "d"},  {"size", "1,2,30,40"}, {"attach", "left|bottom"},
    {"title", "Title"}, {"tip", "Tip"}, {"cursor", "hand"},    {"focus", "no"}};
// "<absent>" is a marker and not a value: the attribute is not written at all.
const Entries kViewLost = {{"focus", "<absent>"}};

// A view class added to the element table needs a row here, or the round-trip test reports it as
// missing. A row with empty lists still tests the common attributes.
const std::vector<Fixture>& fixtures()
{
    // Built on the first call and kept until the program ends, so pointers to its rows stay valid.
    // Some rows write more or less than they were given: optmenu adds "popdown", which is its
    // default, and customview does not write its "spacing" back.
    static const std::vector<Fixture> all = {
        // The base, layout and container views.
        {"view", {}, {}, {}},
        {"template", {}, {}, {}},
        {"align", {}, {}, {}},
        {"alternative", {}, {}, {}},
        {"expandable", {}, {}, {}},
        {"rowcol", {}, {}, {}},
        {"rack", {}, {}, {}},
        {"decor", {}, {}, {}},
        {"multipane", {}, {}, {}},
        {"scrollview", {{"bgcolor", "#102030"}}, {}, {}},
        {"sizehandle", {}, {}, {}},
        // Controls and buttons.
        // The kept list holds "focus" as the element gave it.
        {"control",
         {{"class", "Meter"}, {"count", "3"}},
         {{"class", "Meter"}, {"count", "3"}},
         {{"focus", "none"}}},
        {"button", {}, {}, {}},
        {"helpbutton", {{"locator", "help://x"}}, {{"locator", "help://x"}}, {}},
        {"switch",
         {{"style", "menu rollover"},
          {"just", "right"},
          {"bitmap", "sw"},
          {"icon", "ic"},
          {"blink", "bl"},
          {"offset", "2,3"},
          {"onMouseup", "up"}},
         {{"style", "menu|rollover"},
          {"just", "right"},
          {"bitmap", "sw"},
          {"icon", "ic"},
          {"blink", "bl"},
          {"offset", "2,3"},
          {"onMouseup", "up"}},
         {{"offset", "0,0"}}},
        {"checkbox",
         {{"style", "cross push"}, {"bitmap", "cb"}},
         {{"style", "cross|push"}, {"bitmap", "cb"}},
         {}},
        {"radiobutton", {}, {}, {}},
        {"bitmapradiobutton", {}, {}, {}},
        {"radiogroup",
         {{"align", "horiz"}, {"style", "respectValue"}, {"bitmaps", "bm"}, {"spacing", "5"}},
         {{"align", "horiz"}, {"style", "respectValue"}, {"bitmaps", "bm"}, {"spacing", "5"}},
         {}},
        // Range controls.
        {"scrollbar",
         {{"style", "vertical"}, {"bitmaps", "bars"}},
         {{"style", "vertical"}, {"bitmaps", "bars"}},
         {}},
        {"slider",
         {{"style", "vertical touch"},
          {"handle", "h"},
          {"background", "bg"},
          {"bitmap", "strip"},
          {"rotary-multiplier", "#20"},
          {"offset", "1,1"},
          {"stripcolor", "#102030"}},
         {{"style", "vertical|touch"},
          {"handle", "h"},
          {"background", "bg"},
          {"bitmap", "strip"},
          {"rotary-multiplier", "32"},
          {"offset", "1,1"},
          {"stripcolor", "#102030"}},
         {{"bitmap", ""}, {"rotary-multiplier", "16"}}},
        {"knob",
         {{"handle", "h"}, {"background", "bg"}, {"offset", "4,5"}, {"style", "rotate-handle"}},
         {{"handle", "h"}, {"background", "bg"}, {"offset", "4,5"}, {"style", "rotate-handle"}},
         {}},
        {"bitmapscale",
         {{"maximum", "max"},
          {"style", "vertical"},
          {"bitmap", "b"},
          {"segmentsize", "3"},
          {"background", "g"},
          {"offset", "1,2"}},
         {{"maximum", "max"},
          {"style", "vertical"},
          {"bitmap", "b"},
          {"segmentsize", "3"},
          {"background", "g"},
          {"offset", "1,2"}},
         {}},
        {"progressbar", {{"style", "border"}}, {{"style", "border"}}, {{"style", ""}}},
        {"scrolldisplay",
         {{"bitmapfont", "f"}, {"step", "2"}, {"distance", "3"}, {"modeval", "m"}, {"rate", "9"}},
         {{"bitmapfont", "f"}, {"step", "2"}, {"distance", "3"}, {"modeval", "m"}, {"rate", "9"}},
         {{"bitmapfont", ""}}},
        // Text and value entry.
        {"text",
         {{"style", "border"},
          {"just", "right"},
          {"bgcolor", "#C01020"},
          {"displaywidth", "50"},
          {"units", "dB"}},
         {{"style", "border"},
          {"just", "right"},
          {"bgcolor", "#C01020"},
          {"displaywidth", "50"},
          {"units", "dB"}},
         {}},
        {"edit", {{"style", "border immediate"}}, {{"style", "border|immediate"}}, {}},
        {"valuebox", {{"style", "no-slider"}}, {{"style", "no-slider"}}, {}},
        {"rationalbox", {{"style", "led"}}, {{"style", "led"}}, {}},
        {"optmenu",
         {{"style", "hidefirst"}, {"popup-size", "1,2,3,4"}},
         {{"style", "popdown|hidefirst"}, {"popup-size", "1,2,3,4"}},
         {{"popup-size", "0,0,0,0"}}},
        {"opttoggle", {{"units", "x"}}, {{"units", "x"}}, {}},
        {"bitmaptext",
         {{"style", "rotate-270"}, {"bitmapfont", "lcd"}},
         {{"style", "rotate-270"}, {"bitmapfont", "lcd"}},
         {}},
        {"updownbox", {{"style", "updown"}}, {{"style", "updown"}}, {}},
        {"label",
         {{"just", "center"}, {"style", "autowidth"}},
         {{"just", "center"}, {"style", "autowidth"}},
         {}},
        {"textview", {{"just", "right"}}, {{"just", "right"}}, {}},
        {"texteditor",
         {{"style", "border"}, {"bgcolor", "#10C020"}},
         {{"style", "border"}, {"bgcolor", "#10C020"}},
         {}},
        {"pathselector",
         {{"style", "files-only"}, {"bgcolor", "#2010C0"}},
         {{"style", "files-only"}, {"bgcolor", "#2010C0"}},
         {}},
        // Display, list and special views.
        {"image",
         {{"bitmap", "i"}, {"style", "hrepeat"}, {"margins", "1,1,2,2"}},
         {{"bitmap", "i"}, {"style", "hrepeat"}, {"margins", "1,1,2,2"}},
         {}},
        {"bitmapdisplay",
         {{"bitmap", "i"}, {"style", "inactive-dimmed"}},
         {{"bitmap", "i"}, {"style", "inactive-dimmed"}},
         {}},
        {"graphics", {{"script", "draw"}}, {{"script", "draw"}}, {}},
        {"customview", {{"spacing", "1,2,3,4"}}, {{"spacing", "<absent>"}}, {}},
        {"a", {{"href", "https://example.org/"}}, {{"href", "https://example.org/"}}, {}},
        {"separated",
         {{"style", "vertical"}, {"bitmap", "grip"}, {"min-topleft", "10"}, {"min-bottomright", "20"}},
         {{"style", "vertical"}, {"bitmap", "grip"}, {"min-topleft", "10"}, {"min-bottomright", "20"}},
         {}},
        {"extensible",
         {{"style", "right inv"}, {"base", "b"}, {"extension", "e"}},
         {{"style", "right|inv"}, {"base", "b"}, {"extension", "e"}},
         {}},
        {"hoverpad", {{"style", "modified"}}, {{"style", "modified"}}, {}},
        {"listbox", {{"style", "hscroll hlines"}}, {{"style", "hscroll|hlines"}}, {}},
        {"matrix", {{"style", "border exclusive"}}, {{"style", "border|exclusive"}}, {}},
    };
    return all;
}

// The fixture's entries go behind the common ones, and that order matters. control names "focus"
// in lostInRecord as well, so its combined list first says "<absent>" and then "none", and the
// later entry is the one that applies.
Case caseOf(const Fixture& fixture)
{
    Case c{fixture.element, kViewAttributes, kViewWritten, kViewLost};
    for (const auto& entry : fixture.own)
        c.attributes.push_back(entry);
    for (const auto& entry : fixture.written)
        c.written.push_back(entry);
    for (const auto& entry : fixture.lostInRecord)
        c.lostInRecord.push_back(entry);
    return c;
}

TEST(ViewClasses, EveryViewClassOfTheElementTableRoundTripsItsFixture)
{
    std::vector<std::string> missing;
    for (int32 kind = 0; kind < kElementCount; ++kind)
    {
        std::unique_ptr<FTagNode> node(createNode(kind));
        // Kinds that give no node and nodes that are not views need no fixture.
        if (!node || !node->isKind(FViewNode::kView)) continue;
        const Fixture* found = nullptr;
        for (const Fixture& fixture : fixtures())
            if (elementKind(fixture.element) == kind) found = &fixture;
        if (!found)
        {
            // Collected instead of failing at once, so that one run names every class without a
            // fixture.
            missing.push_back(elementName(kind));
            continue;
        }
        checkCase(caseOf(*found));
    }
    EXPECT_EQ(missing, std::vector<std::string>{});
    // And no fixture names an element that is not a view.
    for (const Fixture& fixture : fixtures())
    {
        // The loop above starts from the table, so a row with a misspelt element or one that is no
        // view would never be matched there and would go untested unnoticed.
        std::unique_ptr<FTagNode> node(createNode(elementKind(fixture.element)));
        EXPECT_TRUE(node && node->isKind(FViewNode::kView)) << fixture.element;
    }
}

// Covers what has to be escaped inside a double-quoted attribute value. ">" is left as it is,
// which XML allows there.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        switch (c)
        {
        case '<':
            out += "&lt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    return out;
}

// One template holding an element of every view class, its attributes as the
// fixtures give them, with a title that XML must escape.
std::string skinOfEveryViewClass()
{
    // The skin is put together as text so that it passes through the real parser.
    std::string text = "<skin><templates><template name=\"All\" size=\"0,0,400,300\">";
    for (const Fixture& fixture : fixtures())
    {
        // The enclosing template "All" already stands for this row, so the parsed template has one
        // child fewer than there are fixtures.
        if (std::string(fixture.element) == "template") continue;
        text += std::string("<") + fixture.element;
        // A copy, since the common list is shared by all fixtures. The element's own attributes
        // follow the common ones, as in caseOf.
        Entries entries = kViewAttributes;
        entries.insert(entries.end(), fixture.own.begin(), fixture.own.end());
        // Only the title is replaced, by a text with all the characters that need care; the other
        // values go in as the fixtures give them.
        for (const auto& [name, value] : entries)
            text += " " + name + "=\"" + escaped(name == "title" ? "Level <&> \"quoted\"" : value) + "\"";
        text += "/>";
    }
    return text + "</template></templates></skin>";
}

std::string xmlOf(const UIDescription& description)
{
    DescriptionTesting::Stream stream(new FMemoryStream);
    // A function that returns a value cannot use ASSERT_TRUE, so a failed write is recorded and
    // the test goes on with whatever the stream holds.
    EXPECT_TRUE(description.writeXml(*stream));
    // Built from pointer and length, so it does not rely on a terminator behind the stream's
    // bytes.
    return std::string(static_cast<const char*>(stream->getData()), size_t(stream->getSize()));
}

class ViewClassXml : public ::testing::Test
{
protected:
    // The write level is global. It is saved in the initialiser list, before the body changes it,
    // and the destructor puts it back for the tests that follow.
    ViewClassXml() : savedLevel(getXmlWriteLevel()) { setXmlWriteLevel(2); }
    ~ViewClassXml() override { setXmlWriteLevel(savedLevel); }

    // Gives back the path, so that a file can be written and named within one command line.
    // Writing the same name again replaces the content.
    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = folder.at(name);
        EXPECT_TRUE(QuivraTesting::writeFile(path, text));
        return path;
    }

    // The default options without title translation, so that titles are compared as the skin
    // spells them.
    DescriptionTesting::OptionScope untranslated{FTagNode::kDefaultOptions &
                                                 ~FTagNode::kOptionTranslateTitles};
    int32 savedLevel;
    // A member of the fixture, so the folder lasts as long as the test whose commands read from
    // it.
    QuivraTesting::TempFolder folder{"viewclassxml"};
};

// Goes from text to description to text twice. The first text written is checked for being well
// formed and complete, then parsed and written again, and the two written texts must agree.
TEST_F(ViewClassXml, EveryViewClassIsWrittenAsWellFormedXmlThatReadsBackTheSame)
{
    ParserTesting::Parsed first = ParserTesting::parseText(skinOfEveryViewClass());
    ASSERT_TRUE(first.ok) << first.message << " at " << first.line;
    // The template belongs to first.description, so that has to live as long as the pointer is
    // used.
    FTemplateNode* all = first.description->findTemplate("All");
    ASSERT_NE(all, nullptr);
    // Every element became a node: none was refused as invalid.
    EXPECT_EQ(all->countChildren(), int32(fixtures().size()) - 1);
    const std::string written = xmlOf(*first.description);

    std::string output;
    // With --noout xmllint prints only its complaints, and 2>&1 brings them into output for the
    // failure message. The path stands in single quotes for the shell.
    EXPECT_EQ(QuivraTesting::runCommand("xmllint --noout '" + file("first.xml", written) + "' 2>&1", output),
              0)
        << "xmllint (libxml2-utils) must be installed and accept the text\n"
        << output << "\n"
        << written;
    // Spelt out by hand because the writer also turns ">" into "&gt;", which escaped() does not
    // do.
    EXPECT_NE(written.find("title=\"Level &lt;&amp;&gt; &quot;quoted&quot;\""), std::string::npos) << written;
    // Each class's own attributes reach the text.
    for (const Fixture& fixture : fixtures())
        for (const auto& [name, value] : fixture.written)
        {
            // An empty value or the marker leaves no attribute text to look for.
            if (value.empty() || value == "<absent>") continue;
            // The leading space makes the name match from its start, not as the tail of a longer
            // one. The value goes through escaped(), so a fixture value holding ">" would not be
            // found in this form.
            EXPECT_NE(written.find(" " + name + "=\"" + escaped(value) + "\""), std::string::npos)
                << fixture.element << " " << name;
        }

    // Parsed from the written text and not from the hand-made skin, so the comparison below covers
    // the writer and the parser together.
    ParserTesting::Parsed second = ParserTesting::parseText(written);
    ASSERT_TRUE(second.ok) << second.message << " at " << second.line << "\n" << written;
    const std::string rewritten = xmlOf(*second.description);
    // Byte for byte: no attribute lost, changed or moved.
    EXPECT_EQ(rewritten, written);
    // Canonical XML evens out attribute order and quoting, so this compares what an independent
    // parser makes of the two files. The paths arrive as the first two arguments.
    const std::string script =
        file("c14n.py", "import sys\n"
                        "from lxml import etree\n"
                        "def canonical(path):\n"
                        "    return etree.tostring(etree.parse(path), method='c14n')\n"
                        "first, second = (canonical(p) for p in sys.argv[1:3])\n"
                        "sys.stdout.write('equal' if first == second else 'differ')\n");
    EXPECT_EQ(QuivraTesting::runCommand("/usr/bin/python3 '" + script + "' '" + file("first.xml", written) +
                                            "' '" + file("second.xml", rewritten) + "' 2>&1",
                                        output),
              0)
        << "/usr/bin/python3 with python3-lxml must be installed\n"
        << output;
    // The script ends with status 0 for "differ" too, so the status alone proves nothing and the
    // printed word has to be checked. As stderr is merged in, a warning from Python would fail
    // this as well.
    EXPECT_EQ(output, "equal");
}

} // namespace ViewClassTests
