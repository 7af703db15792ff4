/*
 * Checks a skin description held in memory, from its sections up to the lookups that views rely
 * on. The tests build nodes by parsing attributes or by hand, hang them in the tree of a
 * UIDescription, and then ask the description for infos, paths, colours, templates and
 * definitions. The record tests instead send single nodes through roundTrip and compare what
 * survives. Nodes belong to the tree once added, while descriptions are reference counted. The
 * condition test and the current GUI description are shared by the whole process, so tests that
 * touch them must not leave changes behind.
 */
#include "gui/description/uidescription.h"

#include "base/files/fpath.h"
#include "descriptiontesting.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace DescriptionTesting;

namespace
{

// Lets a unique_ptr hold the reference that new gives. The object is counted, so it must be
// released and not deleted, as others may still hold it.
struct DescriptionDeleter
{
    void operator()(UIDescription* description) const { description->release(); }
};
using Description = std::unique_ptr<UIDescription, DescriptionDeleter>;

// Converts to UTF-8 (code page 65001) for comparison with plain literals. The conversion works in
// place, hence the copy of the constant argument.
std::string descriptionNarrow(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8();
}

// Passes ownership from the unique_ptr to the parent. The returned pointer is borrowed and is
// valid only as long as the tree keeps the node.
FTagNode* add(FTagNode* parent, std::unique_ptr<FTagNode> node)
{
    FTagNode* raw = node.release();
    EXPECT_TRUE(parent->addChild(raw));
    return raw;
}

// The data string serves as a mark of origin, so two templates of the same name can be told apart
// after a merge. The caller owns the node until it is added to a tree.
FTemplateNode* templateNamed(const char* name, const char* data)
{
    auto* node = new FTemplateNode;
    node->setName(name);
    node->setData(data);
    return node;
}

} // namespace

TEST(DescriptionSections, AskingForAMissingSectionMakesItOnceAndEmpty)
{
    Description description(new UIDescription);
    FSkinNode* skin = description->getRoot();
    EXPECT_EQ(skin->getDescription(), description.get());
    EXPECT_EQ(skin->countChildren(), 0);
    FTagNode* header = skin->getHeader();
    EXPECT_EQ(header->getKind(), 3);
    // A second request must return the same node; a getter that made a new section each time would
    // hide the children added to the earlier one.
    EXPECT_EQ(skin->getHeader(), header);
    EXPECT_EQ(header->getDescription(), description.get());
    EXPECT_EQ(skin->getResources()->getKind(), 6);
    EXPECT_EQ(skin->getScheme()->getKind(), 21);
    EXPECT_EQ(skin->getTemplates()->getKind(), 33);
    EXPECT_EQ(skin->getScripts()->getKind(), 27);
    EXPECT_EQ(skin->getDefinitions()->getKind(), 29);
    EXPECT_EQ(skin->countChildren(), 6);
    int32 value = 5;
    EXPECT_FALSE(description->getDefinition("missing", value));
    // A failed lookup reports false and leaves the tree at its six sections.
    EXPECT_EQ(skin->countChildren(), 6);

    // A section that was parsed is found, not made again.
    Description parsedSkin(new UIDescription);
    FTagNode* resources = add(parsedSkin->getRoot(), parsed("resources", {}));
    EXPECT_EQ(parsedSkin->getRoot()->getResources(), resources);
    auto* replacement = new FSchemeNode;
    // Makes a scheme first so that setScheme has one to replace. The final count of 2, resources
    // and scheme, shows that the old scheme was taken out and not left beside the new one.
    parsedSkin->getRoot()->getScheme();
    parsedSkin->getRoot()->setScheme(replacement);
    EXPECT_EQ(parsedSkin->getRoot()->getScheme(), replacement);
    EXPECT_EQ(parsedSkin->getRoot()->countChildren(), 2);
}

TEST(DescriptionHeader, InfoFallsBackToAHeaderBitmap)
{
    Description description(new UIDescription);
    Veltraxon::String out;
    EXPECT_FALSE(description->getInfo("Preview-Bitmap", out));
    // Asking for an info is a pure read, unlike getHeader, which adds the section when it is
    // missing.
    EXPECT_EQ(description->getRoot()->countChildren(), 0); // no header was made
    FTagNode* header = description->getRoot()->getHeader();
    add(header, parsed("bitmap", {{"name", "Preview-Bitmap"}, {"path", "preview\\skin.png"}}));
    add(header, parsed("info", {{"name", "Author"}, {"value", "Someone"}}));
    // No info entry has this name, so the answer is the path of the header bitmap that does, with
    // its backslash turned into a slash.
    ASSERT_TRUE(description->getInfo("Preview-Bitmap", out));
    EXPECT_EQ(descriptionNarrow(out), "preview/skin.png");
    ASSERT_TRUE(description->getInfo("Author", out));
    EXPECT_EQ(descriptionNarrow(out), "Someone");

    // The last argument allows a new entry to be made. Without it an unknown name is refused,
    // while an existing one such as Author can still be changed.
    EXPECT_FALSE(description->setInfo("Version", "2", false));
    EXPECT_TRUE(description->setInfo("Version", "2", true));
    EXPECT_TRUE(description->setInfo("Author", "Another", false));
    ASSERT_TRUE(description->getInfo("Author", out));
    EXPECT_EQ(descriptionNarrow(out), "Another");
    EXPECT_NE(description->findInfo("Version"), nullptr);
}

TEST(DescriptionHeader, IncludesKeepSlashesAndOnlyIncludesAreCollected)
{
    OptionScope options;
    // The test is a static of FTagNode and so applies to every node in the process. Here it fails
    // the condition "never" and passes any other.
    FTagNode::setConditionTest([](const char* condition) { return std::strcmp(condition, "never") != 0; });
    Description description(new UIDescription);
    FTagNode* header = description->getRoot()->getHeader();
    FTagNode* include = add(header, parsed("include", {{"file", "parts\\mixer.xml"}}));
    EXPECT_EQ(include->getName(), "parts/mixer.xml");
    // The node keeps slashes internally and gives backslashes when the attribute is written, so
    // the two forms are expected to differ.
    EXPECT_EQ(written(*include, "file"), "parts\\mixer.xml");
    add(header, parsed("include", {{"file", "parts/never.xml"}, {"condition", "never"}}));
    add(header, parsed("include", {{"file", ""}}));
    FTagNode* translations = add(header, parsed("translations", {{"file", "lang\\de.txt"}}));
    EXPECT_TRUE(translations->isKind(5));

    CmArray includes(0, 10);
    includes.ownership = 1;
    // Of the four header entries only the first include counts: the second fails its condition,
    // the third names no file, and the fourth is a translations entry, which collectTranslations
    // picks up instead.
    EXPECT_EQ(description->collectIncludes(includes), 1);
    EXPECT_EQ(descriptionNarrow(static_cast<FPath*>(includes.at(0))->getName()), "mixer.xml");
    CmArray languages(0, 10);
    languages.ownership = 1;
    description->collectTranslations(languages);
    ASSERT_EQ(languages.count(), 1);
    EXPECT_EQ(descriptionNarrow(static_cast<FPath*>(languages.at(0))->getName()), "de.txt");
}

TEST(DescriptionHeader, PathsLeavingTheSkinAreRefused)
{
    struct Case
    {
        const char* path;
        bool contained;
    };
    // What counts is whether the path climbs above its start at any step. "a/../b.xml" goes one
    // level down and back, which is allowed; "a/../../b.xml" goes down one and up two, so it ends
    // outside. Rooted paths, drive letters and the empty path are refused too, with either kind of
    // slash.
    for (const Case& c :
         {Case{"parts/mixer.xml", true}, Case{"a/../b.xml", true}, Case{"./a.xml", true},
          Case{"../other/skin.xml", false}, Case{"a/../../b.xml", false}, Case{"/etc/passwd", false},
          Case{"\\etc\\passwd", false}, Case{"C:\\skins\\a.xml", false}, Case{"", false}})
        EXPECT_EQ(UIDescription::isContainedPath(Veltraxon::ConstString(c.path)), c.contained) << c.path;

    Description description(new UIDescription);
    FTagNode* header = description->getRoot()->getHeader();
    add(header, parsed("include", {{"file", "..\\..\\home\\user\\secret.xml"}}));
    add(header, parsed("translations", {{"file", "/tmp/de.txt"}}));
    CmArray list(0, 10);
    list.ownership = 1;
    // Entries that leave the skin are passed over when collecting, so the caller gets a shorter
    // list and no error.
    EXPECT_EQ(description->collectIncludes(list), 0);
    description->collectTranslations(list);
    EXPECT_EQ(list.count(), 0);
}

TEST(DescriptionMerge, MergedTemplatesFollowTheExistingOnesOfTheirName)
{
    OptionScope options;
    Description main(new UIDescription);
    main->getRoot()->getTemplates()->addSorted(templateNamed("Mixer", "main"));
    main->getRoot()->getTemplates()->addSorted(templateNamed("Track", "main"));
    auto* other = new UIDescription;
    // merge uses up one reference of its argument. The extra one keeps the object alive for the
    // checks below, and the release near the end gives it back.
    other->retain(); // the caller still holds it after the merge
    other->getRoot()->getTemplates()->addSorted(templateNamed("Mixer", "other"));
    other->getRoot()->getTemplates()->addSorted(templateNamed("Browser", "other"));
    add(other->getRoot()->getHeader(), parsed("info", {{"name", "Author"}, {"value", "B"}}));
    add(other->getRoot()->getDefinitions(), parsed("define", {{"name", "gap"}, {"value", "4"}}));
    add(other->getRoot()->getScripts(), parsed("script", {{"name", "onLoad"}}));

    main->merge(other);
    FTagNode* templates = main->getRoot()->getTemplates();
    ASSERT_EQ(templates->countChildren(), 4);
    std::vector<std::string> order;
    for (int32 i = 0; i < 4; ++i)
        order.push_back(templates->getChild(i)->getName() + "/" + templates->getChild(i)->getData());
    // Templates stay sorted by name, and among equal names the merged one goes behind the existing
    // one: Mixer/main, then Mixer/other. That order decides the lookup, since findTemplate returns
    // the first match and the main skin's version wins.
    EXPECT_EQ(order, (std::vector<std::string>{"Browser/other", "Mixer/main", "Mixer/other", "Track/main"}));
    // Moved nodes must point to their new parent, or walking up from them would lead into the
    // other description.
    EXPECT_EQ(templates->getChild(2)->getParent(), templates);
    int32 gap = 0;
    EXPECT_TRUE(main->getDefinition("gap", gap));
    EXPECT_EQ(gap, 4);
    EXPECT_EQ(main->findTemplate("Mixer")->getData(), "main");
    EXPECT_EQ(main->findScript("onLoad"), nullptr); // scripts stay behind

    // The other description lost its sections' content, not its life.
    EXPECT_EQ(other->getRoot()->getTemplates()->countChildren(), 0);
    EXPECT_NE(other->findScript("onLoad"), nullptr);
    other->release();
    // Null is accepted and merges nothing.
    main->merge(nullptr);
}

TEST(DescriptionLookups, TemplatesColoursAndScripts)
{
    OptionScope options;
    Description description(new UIDescription);
    FTagNode* templates = description->getRoot()->getTemplates();
    templates->addSorted(templateNamed("Panel", ""));
    auto* notATemplate = new FViewNode;
    notATemplate->setName("Loose");
    templates->addSorted(notATemplate);
    EXPECT_NE(description->findTemplate("Panel"), nullptr);
    // The name is present among the templates, but the node is a plain view, so the lookup has to
    // check the kind as well as the name.
    EXPECT_EQ(description->findTemplate("Loose"), nullptr);
    EXPECT_EQ(description->findTemplate("Missing"), nullptr);

    EXPECT_FALSE(description->hasScheme());
    // Setting the first colour also makes the scheme section. Setting the same name again changes
    // that entry, which is why the scheme still has one child afterwards.
    description->setColor("accent", UColor::fromRgb(0x336699));
    EXPECT_TRUE(description->hasScheme());
    UColor out;
    ASSERT_TRUE(description->getColor("accent", out));
    EXPECT_EQ(out.getRGB(), 0x336699u);
    description->setColor("accent", UColor::fromRgb(0x112233));
    EXPECT_EQ(description->getRoot()->getScheme()->countChildren(), 1);
    EXPECT_TRUE(description->removeColor("accent"));
    EXPECT_FALSE(description->getColor("accent", out));

    // No script engine: scripts are kept and compile to nothing.
    auto script = parsed("script", {{"name", "onLoad"}});
    script->setText("doSomething()");
    FTagNode* kept = add(description->getRoot()->getScripts(), std::move(script));
    EXPECT_STREQ(kept->getText(), "doSomething()");
    EXPECT_EQ(description->getScript("onLoad"), nullptr);
    // A script named onLoad exists but has no compiled form, so the call must cope with a null
    // script and simply return.
    description->runOnLoad();
}

TEST(DescriptionLookups, ResolvingTemplatesEvaluatesTheirExpressions)
{
    Description description(new UIDescription);
    FTagNode* templates = description->getRoot()->getTemplates();
    auto* panel = templateNamed("Panel", "");
    templates->addChild(panel);
    auto* first = new FViewNode;
    first->setName("first");
    first->setSize(10, 0, 20, 5);
    auto* second = new FViewNode;
    // The expression is stored as text and evaluated later, so it may name a definition that is
    // added only afterwards.
    second->setSizeExpression("first.right+4,0,def.w,5");
    panel->addChild(first);
    panel->addChild(second);
    add(description->getRoot()->getDefinitions(), parsed("define", {{"name", "w"}, {"value", "7"}}));
    description->resolveTemplates();
    // The third and fourth values are width and height. The first view starts at 10 and is 20
    // wide, so first.right is 30 and the left edge becomes 30 + 4 = 34; def.w is 7, so the right
    // edge is 34 + 7 = 41.
    EXPECT_EQ(second->getRect(), URect(34, 0, 41, 5));
}

TEST(CustomSettings, ItemRecordsDropCommandAlternativeAndShortcut)
{
    auto item = parsed<FCustomItemNode>("customitem", {{"name", "i"},
                                                       {"title", "Item"},
                                                       {"style", "hidden|variant"},
                                                       {"group", "3"},
                                                       {"condition", "c"},
                                                       {"command", "Edit|Undo"},
                                                       {"alternative", "alt"},
                                                       {"shortcut", "Ctrl+Z"}});
    // Style names are combined as bits, so two names give a value with two bits set, here 8 + 2.
    EXPECT_EQ(item->getStyle(), 0xA);
    EXPECT_EQ(item->getCommand(), "Edit|Undo");
    auto copy = roundTrip(*item);
    ASSERT_TRUE(copy);
    // Command, alternative and shortcut are not part of the binary record, so a copy read back has
    // them empty although the source had all three.
    EXPECT_EQ(copy->getCommand(), "");
    EXPECT_EQ(copy->getAlternative(), "");
    EXPECT_EQ(copy->getShortcut(), "");
    EXPECT_EQ(copy->getGroup(), "3");
    EXPECT_EQ(copy->getCondition(), "c");
    EXPECT_EQ(copy->getStyle(), 0xA);
    EXPECT_EQ(descriptionNarrow(copy->getTitle()), "Item");

    auto settings = parsed<FCustomSettingsNode>(
        "customsettings", {{"name", "s"}, {"title", "T"}, {"style", "reorder nomenu"}, {"category", "k"}});
    EXPECT_EQ(settings->getStyle(), 0x12);
    // Names may be separated by a space or a bar when parsed, but they are written with a bar.
    EXPECT_EQ(written(*settings, "style"), "reorder|nomenu");
    auto settingsCopy = roundTrip(*settings);
    EXPECT_EQ(settingsCopy->getCategory(), "k");
    EXPECT_EQ(settingsCopy->getStyle(), 0x12);
}

TEST(HeaderRecords, InfoIncludeAndScriptRecords)
{
    auto info = parsed<FInfoNode>("info", {{"name", "n"}, {"value", "v"}});
    EXPECT_EQ(roundTrip(*info)->getValue(), "v");
    auto include = parsed<FIncludeNode>("include", {{"file", "a\\b.xml"}, {"condition", "x"}});
    auto includeCopy = roundTrip(*include);
    EXPECT_EQ(includeCopy->getFile(), "a/b.xml");
    EXPECT_EQ(includeCopy->getCondition(), ""); // the record holds name and data only
    auto script = parsed<FScriptNode>("script", {{"name", "s"}});
    script->setText("body");
    // A script's body is its text and not an attribute, so the record has to carry it separately
    // from the name.
    EXPECT_STREQ(roundTrip(*script)->getText(), "body");
}

TEST(GuiDescription, TheCurrentDescriptionAnswersColourNamesForColours)
{
    UGuiDescription::setColor("val69-test", UColor::fromRgb(0x445566));
    // The name is looked up when the colour is constructed, so it must be set beforehand. The
    // second argument is the answer for an unknown name; getting 0x445566 shows that it was not
    // used.
    UColor named("val69-test", UColor::kRed);
    EXPECT_EQ(named.getRGB(), 0x445566u);
    // The current description outlives this test, so the entry is removed again. The same lookup
    // then falls back to red, which confirms the removal.
    EXPECT_TRUE(UGuiDescription::getDescription()->removeColor("val69-test"));
    UColor fallback("val69-test", UColor::kRed);
    EXPECT_EQ(fallback, UColor(UColor::kRed));
}
