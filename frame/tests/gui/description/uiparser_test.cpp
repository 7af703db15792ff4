/*
 * Feeds short skin texts to the parser and compares the node tree, error report or side effects
 * with expected values. In the table-driven tests a row holds the text and its result, and the
 * loop parses it afresh, so rows do not influence one another. Most tests go through parseText,
 * whose result carries the description together with the success flag, error, message and line.
 * The two scheme tests build a UIParser over a memory stream instead, because they inspect what
 * parsing leaves behind in the process-wide schemes. Those tests must put the schemes back
 * afterwards, or their colours would still be there for whatever runs next.
 */
#include "gui/description/uiparser.h"

#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "descriptiontesting.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ucolor.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "parsertesting.h"
#include "storage/archives/fvfilesystem.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ParserTesting;

namespace
{

// The order of the six numbers matters: the tables fill them by position, so {0, 3, 0, 0, 0, 0}
// means three resources. Inserting or moving a member silently changes the meaning of each row.
// The defaulted comparison is what EXPECT_EQ uses.
struct SectionCounts
{
    int32 header, resources, scheme, templates, scripts, definitions;
    bool operator==(const SectionCounts&) const = default;
};

// Counts direct children, so nested elements do not add up: a bitmap inside a bitmap, a collection
// and a customsettings element count as three resources. The sections are dereferenced without a
// check, which makes it part of the expectation that even "<skin/>" yields a root with all six of
// them.
SectionCounts counts(UIDescription& description)
{
    FSkinNode* root = description.getRoot();
    return {root->getHeader()->countChildren(),  root->getResources()->countChildren(),
            root->getScheme()->countChildren(),  root->getTemplates()->countChildren(),
            root->getScripts()->countChildren(), root->getDefinitions()->countChildren()};
}

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// SectionCounts. A failure then prints as "0,3,0,0,0,0" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SectionCounts& c)
{
    return out << c.header << "," << c.resources << "," << c.scheme << "," << c.templates << "," << c.scripts
               << "," << c.definitions;
}

} // namespace

TEST(UIParser, ElementsLandInTheirSections)
{
    struct Case
    {
        const char* text;
        SectionCounts expected;
    };
    // Both spellings of an empty skin must give the same zeros. In the row with unknown names, the
    // header inside nosuch is dropped with its parent, while the later header at the proper level
    // still counts, giving one header child.
    const Case cases[] = {
        {"<skin></skin>", {0, 0, 0, 0, 0, 0}},
        {"<skin/>", {0, 0, 0, 0, 0, 0}},
        // A built-in dialog text: the template is the root element.
        {"<template name='t'><view name='v'/><row><col/></row></template>", {0, 0, 0, 1, 0, 0}},
        {"<skin><header><info name='a' value='1'/><include file='x.xml'/><translations file='t.xml'/>"
         "<bitmap name='Preview-Bitmap' path='p.png'/></header></skin>",
         {4, 0, 0, 0, 0, 0}},
        {"<skin><resources><bitmap name='b' path='b.png'><bitmap name='c' path='c.png'/></bitmap>"
         "<collection name='k'/><customsettings name='cs'><customitem name='i'/></customsettings>"
         "</resources></skin>",
         {0, 3, 0, 0, 0, 0}},
        {"<skin><scheme><color name='c' value='#102030'/><size name='s'/><font name='f'/></scheme></skin>",
         {0, 0, 3, 0, 0, 0}},
        {"<skin><scripts><script name='s'/></scripts><definitions><define name='d' value='1'/></definitions>"
         "</skin>",
         {0, 0, 0, 0, 1, 1}},
        {"<skin><templates><template name='a'/><template name='b'/></templates></skin>", {0, 0, 0, 2, 0, 0}},
        // A top-level custom settings element is a resource.
        {"<skin><customsettings name='cs'/></skin>", {0, 1, 0, 0, 0, 0}},
        // Unknown names and rows without a class are passed over with their content.
        {"<skin><nosuch><view/><header/></nosuch><brush/><pen><x/></pen><header><info "
         "name='a'/></header></skin>",
         {1, 0, 0, 0, 0, 0}},
        // Invalid nodes too: a bitmap needs its file.
        {"<skin><resources><bitmap name='b'><view/></bitmap></resources></skin>", {0, 0, 0, 0, 0, 0}},
        // A stray custom item is dropped, content and all, without an error.
        {"<skin><resources><customitem name='x'><customitem name='y'/></customitem><area name='a'>"
         "<bitmap name='inner' path='i.png'/></area></resources></skin>",
         {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Parsed parsed = parseText(c.text);
        // A failed parse ends the whole test here, since the counts of a half-built description
        // would say nothing useful.
        ASSERT_TRUE(parsed.ok) << c.text << ": " << parsed.message;
        EXPECT_EQ(counts(*parsed.description), c.expected) << c.text;
    }
}

TEST(UIParser, NestedResourcesAndTemplateContentKeepTheirParents)
{
    // The names are chosen so that each level can be recognised on its own: s under b, i under cs,
    // and deep two levels below the template t. Counting sections alone would not notice a child
    // attached to the wrong parent.
    Parsed parsed = parseText("<skin><resources><bitmap name='b' path='b.png'><section name='s' path='b.png' "
                              "rect='0,0,4,4'/></bitmap><customsettings name='cs'><customitem name='i'/>"
                              "</customsettings></resources><templates><template name='t'><view name='v'>"
                              "<button name='deep'/></view><row><col name='c'/></row></template></templates>"
                              "</skin>");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    FSkinNode* root = parsed.description->getRoot();
    // The number is the node kind to look for; 8 is what a bitmap element's node reports, as the
    // createNode test below also checks. The customsettings lookup uses 31 in the same way.
    FTagNode* bitmap = root->getResources()->findChild("b", 8, false);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(childNames(bitmap), std::vector<std::string>{"s"});
    EXPECT_EQ(childNames(root->getResources()->findChild("cs", 31, false)), std::vector<std::string>{"i"});
    FTemplateNode* found = parsed.description->findTemplate("t");
    ASSERT_NE(found, nullptr);
    // The row has no name attribute, so it shows up as an empty string in second place. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(childNames(found), (std::vector<std::string>{"v", ""}));
    EXPECT_EQ(childNames(found->getChild(0)), std::vector<std::string>{"deep"});
    // The unnamed row cannot be told by its name, so its kind is checked instead.
    EXPECT_EQ(found->getChild(1)->getKind(), 35);
}

TEST(UIParser, MisplacedElementsEndTheParseWithUnexpectedTag)
{
    struct Case
    {
        const char* text;
        // The expected line is compared as text, in the form the parser reports it, not as a
        // number.
        const char* line;
    };
    const Case cases[] = {
        {"<skin>\n\n<view/></skin>", "Line 3"},
        {"<skin><templates><template name='t'>\n<frame/></template></templates></skin>", "Line 2"},
        {"<template name='t'><row><color name='c'/></row></template>", "Line 1"},
        {"<skin><header><color name='c'/></header></skin>", "Line 1"},
        {"<skin><resources><view/></resources></skin>", "Line 1"},
        {"<skin><scheme><bitmap name='b' path='b.png'/></scheme></skin>", "Line 1"},
        {"<skin><scripts><info name='i'/></scripts></skin>", "Line 1"},
        {"<skin><definitions><view/></definitions></skin>", "Line 1"},
        {"<skin><header><header/></header></skin>", "Line 1"},
    };
    for (const Case& c : cases)
    {
        Parsed parsed = parseText(c.text);
        // These are EXPECT checks, so one wrong row does not hide the results of the rows after
        // it.
        EXPECT_FALSE(parsed.ok) << c.text;
        EXPECT_EQ(parsed.error, FXmlParser::kErrorUnknownTag) << c.text;
        EXPECT_EQ(parsed.message, "Unexpected Tag!") << c.text;
        EXPECT_EQ(parsed.line, c.line) << c.text;
    }
}

TEST(UIParser, TheMaskKeepsOnlyItsSectionsAndChecksNothingElse)
{
    // The misplaced elements are the view in resources, the frame in the template and the view in
    // the scheme. All of them lie outside the header, which is the one section the masked parse
    // asks for.
    const std::string text =
        "<skin><header><info name='a'/></header><resources><bitmap name='b' path='b.png'/>"
        "<view/></resources><templates><template name='t'><frame/><nosuch/></template>"
        "</templates><scheme><color name='c'/><view/></scheme></skin>";
    // Parsing everything has to fail first. Without this check the masked success below would
    // prove nothing, because the text might simply have become valid.
    EXPECT_FALSE(parseText(text).ok);
    Parsed header = parseText(text, UIParser::kHeaderSection);
    ASSERT_TRUE(header.ok) << header.message;
    // The bitmap, template and colour are well formed and would count in a full parse, so the
    // zeros show that the mask left their sections out.
    EXPECT_EQ(counts(*header.description), (SectionCounts{1, 0, 0, 0, 0, 0}));
}

TEST(UIParser, ResourcesAreSortedWhileTheHeaderKeepsDocumentOrder)
{
    Parsed parsed =
        parseText("<skin><header><info name='z'/><info name='m'/></header><resources>"
                  "<bitmap name='b' path='b.png'/><bitmap name='a' path='a.png'/></resources></skin>");
    ASSERT_TRUE(parsed.ok);
    FSkinNode* root = parsed.description->getRoot();
    // The document gives b before a and the result is a before b. The header's z before m stays as
    // written, which shows that sorting is limited to certain sections.
    EXPECT_EQ(childNames(root->getResources()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(childNames(root->getHeader()), (std::vector<std::string>{"z", "m"}));
}

TEST(UIParser, VariantsHideTheirContentOutsideTemplatesAndStayNodesInside)
{
    // The wizard decides the conditions during the parse. Shown is defined here and Hidden is not,
    // so 'NOT Hidden' holds. MAC is not defined by this test either, yet its variant is expected
    // to be taken.
    UIWizard wizard;
    wizard.defineName("Shown");
    // The variants wrap whole sections, sit inside a section and nest in each other, so the bitmap
    // r must survive its hidden neighbour within the same MAC variant.
    const std::string text =
        "<skin><variant condition='Hidden'><header><info name='no'/></header></variant>"
        "<variant condition='Shown'><header><info name='yes'/></header></variant>"
        "<variant condition='MAC'><resources><variant condition='Hidden'>"
        "<bitmap name='no' path='n.png'/></variant><bitmap name='r' path='r.png'/>"
        "</resources></variant><definitions><variant condition='NOT Hidden'>"
        "<define name='d'/></variant></definitions>"
        "<template name='t'><variant condition='Hidden'><view name='v'/></variant></template>"
        "</skin>";
    Parsed parsed = parseText(text, UIParser::kAllSections, &wizard);
    ASSERT_TRUE(parsed.ok) << parsed.message;
    FSkinNode* root = parsed.description->getRoot();
    EXPECT_EQ(childNames(root->getHeader()), std::vector<std::string>{"yes"});
    EXPECT_EQ(childNames(root->getResources()), std::vector<std::string>{"r"});
    EXPECT_EQ(childNames(root->getDefinitions()), std::vector<std::string>{"d"});
    FTemplateNode* found = parsed.description->findTemplate("t");
    ASSERT_NE(found, nullptr);
    // The count is asserted before getChild(0) is used. Although Hidden does not hold, the
    // template still gets its variant with the view v inside, because within templates the
    // condition does not remove content.
    ASSERT_EQ(found->countChildren(), 1);
    EXPECT_EQ(found->getChild(0)->getKind(), FVariantNode::kKind);
    EXPECT_EQ(childNames(found->getChild(0)), std::vector<std::string>{"v"});

    // Without a wizard every variant is taken.
    Parsed all = parseText(text);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(childNames(all.description->getRoot()->getHeader()), (std::vector<std::string>{"no", "yes"}));
}

TEST(UIParser, OnlyScriptsKeepTheirTextWithReferencesDecodedOnce)
{
    // The third text tells one decoding from two: "&amp;lt;" becomes "&lt;" after one pass and
    // would become "<" after a second.
    Parsed parsed = parseText("<skin><header><info name='i'>x &lt; y</info></header><scripts>"
                              "<script name='s'>a &lt; b</script><script name='t'>&amp;lt;</script>"
                              "</scripts></skin>");
    ASSERT_TRUE(parsed.ok);
    FSkinNode* root = parsed.description->getRoot();
    // Building a std::string compares the characters; the bare pointers would compare addresses.
    // The info element below keeps no text at all, so there the pointer itself is checked against
    // null.
    EXPECT_EQ(std::string(root->getScripts()->getChild(0)->getText()), "a < b");
    EXPECT_EQ(std::string(root->getScripts()->getChild(1)->getText()), "&lt;");
    EXPECT_EQ(root->getHeader()->getChild(0)->getText(), nullptr);
}

TEST(UIParser, AttributeTextIsDecodedByTheDeclaredEncodingUtf8WithoutOne)
{
    // Title translation is taken out of the default options while the other bits stay, so that the
    // titles compared below are the decoded text and not a translation of it.
    DescriptionTesting::OptionScope options(FTagNode::kDefaultOptions & ~FTagNode::kOptionTranslateTitles);
    struct Case
    {
        const char* what;
        const char* declaration;
        const char* title; // the bytes in the file
        const char16* expected;
    };
    // The same letter arrives in different bytes: U+00E4 is C3 A4 in UTF-8, 8A in Mac Roman and E4
    // in Latin-1. The references &#xc3; and &#xa4; are read one byte at a time as Mac Roman,
    // giving U+221A and U+00A7 rather than joining into U+00E4. Literals such as "\xA7" "e" are
    // split because a hex escape would otherwise take the following e as another digit.
    const Case cases[] = {
        {"no declaration", "", "Lautst\xC3\xA4rke", u"Lautst\u00E4rke"},
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "Lautst\xC3\xA4rke",
         u"Lautst\u00E4rke"},
        {"beyond the system code page", "", "\xD0\x93\xD1\x80\xD0\xBE\xD0\xBC\xD0\xBA\xD0\xBE",
         u"\u0413\u0440\u043E\u043C\u043A\u043E"},
        {"declared Mac Roman", "<?xml version='1.0' encoding='macintosh'?>", "Lautst\x8Arke",
         u"Lautst\u00E4rke"},
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Lautst\xE4rke",
         u"Lautst\u00E4rke"},
        {"declared Shift-JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>",
         "\x83\x7B\x83\x8A\x83\x85\x81\x5B\x83\x80", u"\u30DC\u30EA\u30E5\u30FC\u30E0"},
        // A reference is a byte of the system code page, as the writer writes them.
        {"a reference", "", "Lautst&#x8a;rke", u"Lautst\u00E4rke"},
        {"references that spell UTF-8", "", "&#xc3;&#xa4;", u"\u221A\u00A7"},
        // An old 8-bit skin without a declaration is no UTF-8: read as before.
        {"undeclared Mac Roman", "",
         "Gr\x9A\xA7"
         "e",
         u"Gr\u00F6\u00DFe"},
        {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"x-unknown\"?>",
         "Gr\x9A\xA7"
         "e",
         u"Gr\u00F6\u00DFe"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same bytes go into the title and the tooltip, so both attributes must pass through
        // the same decoding.
        Parsed parsed = parseText(std::string(c.declaration) + "<skin><templates><template name='t' title='" +
                                  c.title + "' tip='" + c.title + "'/></templates></skin>");
        ASSERT_TRUE(parsed.ok) << parsed.message;
        // Casting a null result keeps it null, so the check after the cast still catches a
        // template that was not found.
        auto* view = static_cast<FViewNode*>(parsed.description->findTemplate("t"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(std::u16string(Veltraxon::String(view->getTitle()).text16()), c.expected);
        EXPECT_EQ(std::u16string(Veltraxon::String(view->getTooltip()).text16()), c.expected);
    }

    // Names are narrow text: in the system code page where it has the
    // characters, else the bytes the skin held, so that they still compare.
    Parsed names = parseText("<skin><templates><template name='Gr\xC3\xB6\xC3\x9F"
                             "e'/>"
                             "<template name='\xD0\x93\xD1\x80'/></templates></skin>");
    ASSERT_TRUE(names.ok) << names.message;
    // The UTF-8 bytes C3 B6 C3 9F in the skin are looked up as 9A A7, their Mac Roman form. The
    // Cyrillic name has no such form and is looked up by its original bytes.
    EXPECT_NE(names.description->findTemplate("Gr\x9A\xA7"
                                              "e"),
              nullptr);
    EXPECT_NE(names.description->findTemplate("\xD0\x93\xD1\x80"), nullptr);
}

TEST(UIParser, DeepNestingFailsCleanly)
{
    // One name is known and the other is passed over as unknown. Both must run into the depth
    // limit, so skipped content counts towards the nesting too.
    for (const char* element : {"view", "nosuch"})
    {
        // Opening and closing tags match exactly, 300 of each inside the template. The malformed
        // error can therefore come from the depth alone and not from an unbalanced text.
        std::string text = "<template name='t'>";
        for (int32 i = 0; i < 300; ++i)
            text += std::string("<") + element + ">";
        for (int32 i = 0; i < 300; ++i)
            text += std::string("</") + element + ">";
        text += "</template>";
        Parsed parsed = parseText(text);
        EXPECT_FALSE(parsed.ok) << element;
        EXPECT_EQ(parsed.error, FXmlParser::kErrorMalformed) << element;
    }
}

TEST(UIParser, CreateNodeMakesTheRowsNodeWithItsAttributes)
{
    auto list = DescriptionTesting::attributes({{"name", "n"}, {"file", "f.png"}});
    // The node comes back without a parent, so the caller owns it and the unique_ptr deletes it.
    std::unique_ptr<FTagNode> node(UIParser::createNode("bitmap", *list));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getKind(), 8);
    EXPECT_EQ(node->getName(), "n");
    EXPECT_EQ(node->getParent(), nullptr);
    // An unknown name gives null, and so does "Bitmap" with a capital letter: element names are
    // matched by case.
    EXPECT_EQ(UIParser::createNode("brush", *list), nullptr);
    EXPECT_EQ(UIParser::createNode("Bitmap", *list), nullptr);
}

TEST(UIParser, TranslationFilesAreReadThroughTheSourceOnly)
{
    QuivraTesting::TempFolder folder("uiparser-files");
    // One of the three named files is written. The other two names lead to nothing this test
    // creates, which is why one load is expected further down.
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("de.txt"), "Cancel=Abbrechen\n"));
    const std::string text = "<skin><header><translations file='de.txt'/><translations file='missing.txt'/>"
                             "<translations file='../outside.txt'/></header></skin>";
    TranslationRecord record;
    TranslationScope scope(record);
    // Parsing succeeds without a source, and asking for the translations then loads nothing
    // instead of failing.
    Parsed withoutSource = parseText(text);
    ASSERT_TRUE(withoutSource.ok);
    EXPECT_EQ(withoutSource.description->loadTranslations(), 0);
    EXPECT_TRUE(record.identities.empty());

    FNPath mount(wide(folder.path).c_str(), FPath::kFolder);
    auto* source = new FVFileSystem(&mount, true);
    withoutSource.description->setSource(source, nullptr);
    // This gives up the test's own reference before the files are read, so the description has to
    // keep the source alive by itself.
    source->release();
    EXPECT_EQ(withoutSource.description->loadTranslations(), 1);
    EXPECT_EQ(record.identities, std::vector<std::string>{"de.txt"});
    EXPECT_EQ(record.texts.at("Cancel"), "Abbrechen");
}

// Reading the translation files once at the end of the header and applying
// the scheme once at the end of its section leaves the translator and the
// default scheme as reloading at every end tag inside those sections does.
TEST(UIParser, CoalescedRefreshesMatchRefreshingAtEveryEndTag)
{
    QuivraTesting::TempFolder folder("uiparser");
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("lang/de.txt"), "Cancel=Abbrechen\nOK=Gut\n"));
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("lang/more.txt"), "Cancel=Nein\nYes=Ja\n"));
    FNPath mount(wide(folder.path).c_str(), FPath::kFolder);
    auto* source = new FVFileSystem(&mount, true);
    // The info element with its inner x has nothing to do with translations. It adds end tags
    // inside the header, so that refreshing at every end tag reads the files more often than
    // refreshing once.
    const std::string text =
        "<skin><header><translations file='lang/de.txt'/><info name='i'><x/></info>"
        "<translations file='lang/more.txt'/></header><scheme>"
        "<color name='qvparser-a' value='#102030'/><color name='qvparser-b' value='#405060'/>"
        "<color name='qvparser-a' value='#708090'/></scheme></skin>";
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);

    // Holds what one parse leaves behind: the recorded translations and the two colours found in
    // the scheme.
    struct Outcome
    {
        TranslationRecord record;
        uint32 a = 0, b = 0;
    };
    // Runs one complete parse in the chosen mode. The scheme is shared by both runs, so it is
    // reset first; otherwise the second run could find the colours of the first and agree by
    // accident.
    auto road = [&](bool everyEndTag, Outcome& outcome)
    {
        scheme->resetSkin();
        TranslationScope scope(outcome.record);
        auto* stream = new FMemoryStream(const_cast<char*>(text.data()), static_cast<int32>(text.size()));
        UIParser parser(stream, source);
        stream->release();
        parser.setRefreshAtEveryEndTag(everyEndTag);
        EXPECT_TRUE(parser.parse(nullptr));
        UColor color;
        EXPECT_TRUE(scheme->findColor("qvparser-a", color));
        outcome.a = color.getRgb();
        EXPECT_TRUE(scheme->findColor("qvparser-b", color));
        outcome.b = color.getRgb();
    };
    Outcome coalesced, everyTag;
    road(false, coalesced);
    road(true, everyTag);
    // The colours were put into the process-wide default scheme, so they are cleared before other
    // tests look at it.
    scheme->resetSkin();
    source->release();

    EXPECT_EQ(coalesced.record.texts, everyTag.record.texts);
    // Both files define Cancel, and the text from de.txt, named first, is the one that stays. Yes
    // appears in more.txt alone, which proves the second file was read as well.
    EXPECT_EQ(coalesced.record.texts.at("Cancel"), "Abbrechen");
    EXPECT_EQ(coalesced.record.texts.at("Yes"), "Ja");
    // Two entries mean one read for each file. More than two in the other mode confirms that the
    // switch really causes repeated reading, so the two modes being compared do differ.
    EXPECT_EQ(coalesced.record.identities.size(), 2u);
    EXPECT_GT(everyTag.record.identities.size(), 2u);
    // qvparser-a is defined twice with different values. The test asks that both modes settle on
    // the same one without saying which.
    EXPECT_EQ(coalesced.a, everyTag.a);
    EXPECT_EQ(coalesced.b, everyTag.b);
    EXPECT_EQ(coalesced.b, 0x405060u);
}

// A skin parsed while another scheme is current (the dialog scheme while the
// splash shows) gives its colours to the application scheme the windows draw
// with, not to the current one.
TEST(UIParser, TheSchemeSectionGoesToTheApplicationSchemeWhateverSchemeIsCurrent)
{
    UScheme* application = UScheme::getDefault();
    ASSERT_EQ(application, UScheme::getApplicationScheme());
    auto* other = new UScheme;
    // From here until setCurrent(nullptr) a different scheme is current, and the whole parse has
    // to happen in between. Resetting it before the checks also keeps a failure from leaving the
    // wrong scheme in place.
    UScheme::setCurrent(other);
    const std::string text = "<skin><scheme><color name='qvparser-current' value='#123456'/></scheme></skin>";
    auto* stream = new FMemoryStream(const_cast<char*>(text.data()), static_cast<int32>(text.size()));
    UIParser parser(stream, nullptr);
    stream->release();
    EXPECT_TRUE(parser.parse(nullptr));
    UScheme::setCurrent(nullptr);
    UColor color;
    EXPECT_TRUE(application->findColor("qvparser-current", color));
    // The value is checked before the same variable is handed to the next lookup.
    EXPECT_EQ(color.getRgb(), 0x123456u);
    EXPECT_FALSE(other->findColor("qvparser-current", color));
    // Removes the test's colour from the application scheme, which outlives this test; the other
    // scheme was created here and goes with its reference.
    application->resetSkin();
    other->release();
}
