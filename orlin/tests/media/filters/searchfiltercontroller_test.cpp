// The text search editors: a new row, the attribute title and the ids it
// searches, the operator menu's modes, the limits (64-bit integers, doubles,
// text), a stored filter shown again, the name editors fixed to the file
// name, reset, the search field interface, and the attribute button.

#include "filtertesting.h"

#include "media/browser/attributeselector.h"
#include "media/filters/searchfiltercontroller.h"

#include "audio/media/mediafilter.h"

#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/values/ustringlistvalue.h"

#include <string>
#include <vector>

namespace
{

using namespace FilterTesting;
using WzMedia::MultiAttrFilterController;
using WzMedia::MultiAttributeFilter;
using Names = std::vector<std::string>;

// The helpers act as a user at one row: type into a field, choose an operator, then look at the
// filter the row makes. Rows and filters come with a reference that the test releases itself.
class SearchFilterControllerTest : public FilterEditorTest
{
protected:
    static MultiAttrFilterController* row(const char* className = "WzMedia::MultiAttrFilterController")
    {
        return make<MultiAttrFilterController>(className);
    }
    static void set(MultiAttrFilterController* editor, const char* name, const char16* text)
    {
        // The text is set as if typed, and the notices are flushed at once. The editor hears of
        // its values through deferred notices, so without the flush a later check could see the
        // old state.
        editor->findValue(name)->fromString(text);
        deliverNotices();
    }
    static void choose(MultiAttrFilterController* editor, const char16* entry)
    {
        // The entry is found by its text, so the tests do not depend on its place in the menu. An
        // unknown text fails here and leaves the operator as it was. editValue makes it a user's
        // choice, which the editor answers by switching its modes.
        auto* menu = static_cast<UStringListValue*>(editor->findValue("operator"));
        const int32 at = menu->indexOf(entry);
        ASSERT_GE(at, 0);
        menu->editValue(at);
        deliverNotices();
    }
    static MultiAttributeFilter* build(MultiAttrFilterController* editor)
    {
        // Each call makes a new filter from the row's present values, so an earlier one does not
        // follow later edits. The caller releases it.
        WzMedia::Filter* built = editor->createFilter();
        EXPECT_NE(built, nullptr);
        EXPECT_TRUE(built && built->isA("WzMedia::MultiAttributeFilter"));
        return static_cast<MultiAttributeFilter*>(built);
    }
    static Names ids(const MultiAttributeFilter* filter)
    {
        // The ids keep the order in which the filter holds them; the tests compare that order too.
        Names out;
        for (int32 i = 0; i < filter->attributes.count(); ++i)
            out.push_back(static_cast<CmString*>(filter->attributes.at(i))->text8());
        return out;
    }
};

TEST_F(SearchFilterControllerTest, NewRowSearchesNothing)
{
    // The name editor starts exactly like the plain row. It becomes fixed to the file name only
    // with setFilter, as a later test shows.
    for (const char* className : {"WzMedia::MultiAttrFilterController", "WzMedia::NameFilterController"})
    {
        SCOPED_TRACE(className);
        MultiAttrFilterController* editor = row(className);
        EXPECT_EQ(text(editor->findValue("attributeEdit")), "Any Attribute");
        EXPECT_EQ(text(editor->findValue("operator")), "contains");
        EXPECT_EQ(text(editor->findValue("searchString")), "");
        EXPECT_EQ(editor->findValue("rangeMode")->getValue(), 0);
        EXPECT_EQ(editor->findValue("emptyMode")->getValue(), 0);
        MultiAttributeFilter* filter = build(editor);
        // With no search text the filter has no conditions, although its operator is already
        // "contains". The title "Any Attribute" stands for an empty list of ids and is not looked
        // up as a name.
        EXPECT_EQ(filter->countFilters(), 0);
        EXPECT_EQ(filter->op, WzMedia::Condition::kContains);
        EXPECT_TRUE(ids(filter).empty());
        filter->releaseRef();
        editor->releaseRef();
    }
    // The menu: the six operators, then "range".
    MultiAttrFilterController* editor = row();
    auto* menu = static_cast<UStringListValue*>(editor->findValue("operator"));
    Names entries;
    for (int32 i = 0; i < menu->count(); ++i)
    {
        Veltraxon::String entry(menu->getString(i));
        entry.toMultiByte();
        entries.push_back(entry.text8());
    }
    // The order is checked as well, because the menu's value is an index: a moved entry would
    // change what a given index means.
    EXPECT_EQ(entries, (Names{"contains", "omits", "equals", ">=", "<=", "is empty", "range"}));
    EXPECT_STREQ(editor->className(), "WzMedia::MultiAttrFilterController");
    EXPECT_EQ(editor->getViewName(), "MultiAttributeFilter");
    // The plain row stays out of a reset of the panel, unlike the name editors below, which answer
    // true.
    EXPECT_FALSE(editor->resetsWithPanel());
    editor->releaseRef();
}

TEST_F(SearchFilterControllerTest, TheTitleNamesTheSearchedAttributes)
{
    struct Case
    {
        const char16* title;
        Names ids;
    };
    // Titles are matched without regard to case, spaces after the comma are optional, and the ids
    // follow the title's order. "Path" becomes the id "url". Unknown and empty parts drop out, so
    // "No Such Thing, , Name" leaves only FileName.
    const Case cases[] = {
        {u"Name, Comment", {"FileName", "MediaComment"}},
        {u"comment,name", {"MediaComment", "FileName"}},
        {u"Path", {"url"}},
        {u"Any Attribute", {}},
        {u"No Such Thing, , Name", {"FileName"}},
    };
    for (const Case& each : cases)
    {
        MultiAttrFilterController* editor = row();
        editor->setAttributeTitle(each.title);
        set(editor, "searchString", u"warm");
        MultiAttributeFilter* filter = build(editor);
        EXPECT_EQ(ids(filter), each.ids) << text(editor->findValue("attributeEdit"));
        EXPECT_EQ(std::string(filter->searchString.text8()), "warm");
        filter->releaseRef();
        editor->releaseRef();
    }
    MultiAttrFilterController* editor = row();
    // An empty title given here is replaced by "Any Attribute". A reset, by contrast, leaves the
    // field really empty, as the reset test expects.
    editor->setAttributeTitle(u"");
    EXPECT_EQ(text(editor->findValue("attributeEdit")), "Any Attribute");
    editor->releaseRef();
}

TEST_F(SearchFilterControllerTest, OperatorMenuSwitchesTheModes)
{
    MultiAttrFilterController* editor = row();
    // The log holds a reference of its own, so the editor outlives the releaseRef at the end of
    // the test and goes when the log is destroyed.
    ChangeLog log(editor);
    choose(editor, u"range");
    EXPECT_EQ(editor->findValue("rangeMode")->getValue(), 1);
    EXPECT_EQ(editor->findValue("emptyMode")->getValue(), 0);
    // A range has two limits and no search string, so the row stops offering itself as a search
    // field. In the "is empty" mode below it offers itself again.
    EXPECT_FALSE(editor->supportsSearchString());
    EXPECT_FALSE(log.codes.empty());

    // Chosen straight after "range", this shows that entering one mode leaves the other.
    choose(editor, u"is empty");
    EXPECT_EQ(editor->findValue("rangeMode")->getValue(), 0);
    EXPECT_EQ(editor->findValue("emptyMode")->getValue(), 1);
    EXPECT_TRUE(editor->supportsSearchString());
    editor->setAttributeTitle(u"Comment");
    MultiAttributeFilter* filter = build(editor);
    EXPECT_EQ(filter->op, WzMedia::Condition::kIsEmpty);
    EXPECT_EQ(ids(filter), (Names{"MediaComment"}));
    // No text has been typed, and still there are conditions: "is empty" needs only an attribute.
    // The same empty text under "contains" gives none, as in a new row.
    EXPECT_GT(filter->countFilters(), 0);
    filter->releaseRef();

    // An ordinary operator has to switch the empty mode off again.
    choose(editor, u"omits");
    EXPECT_EQ(editor->findValue("emptyMode")->getValue(), 0);
    editor->releaseRef();
}

TEST_F(SearchFilterControllerTest, RangeBoundsAreIntegersDoublesOrText)
{
    struct Case
    {
        const char16* lower;
        const char16* upper;
        uint16 lowerKind;
        uint16 upperKind;
    };
    // Whole numbers become integers, numbers with a fraction become doubles, and the rest stays
    // text, each bound by itself. So 120 and 130.5 give two kinds in one filter. An empty bound is
    // text here, although parseLimit alone calls it empty. 5000000000 does not fit into 32 bits
    // and must still be an integer.
    const Case cases[] = {
        {u"120", u"130.5", Variant::kInteger, Variant::kFloat},
        {u"fast", u"", Variant::kString16, Variant::kString16},
        {u"5000000000", u"-7", Variant::kInteger, Variant::kInteger},
    };
    for (const Case& each : cases)
    {
        MultiAttrFilterController* editor = row();
        // The mode is chosen before the limits are typed; it decides that the filter is built from
        // them and not from the search string.
        choose(editor, u"range");
        set(editor, "lowerLimit", each.lower);
        set(editor, "upperLimit", each.upper);
        MultiAttributeFilter* filter = build(editor);
        EXPECT_EQ(filter->op, MultiAttributeFilter::kRangeMode);
        EXPECT_EQ(filter->lowerLimit.getKind(), each.lowerKind);
        EXPECT_EQ(filter->upperLimit.getKind(), each.upperKind);
        filter->releaseRef();
        editor->releaseRef();
    }
    MultiAttrFilterController* editor = row();
    choose(editor, u"range");
    set(editor, "lowerLimit", u"120");
    set(editor, "upperLimit", u"130.5");
    MultiAttributeFilter* filter = build(editor);
    // Variants are packed: their fields are read by copy.
    const int64 lower = filter->lowerLimit.intValue;
    // The fraction has to survive: read as an integer, the bound would be 130 and leave out a
    // value of 130.2.
    const double upper = filter->upperLimit.floatValue;
    EXPECT_EQ(lower, 120);
    EXPECT_DOUBLE_EQ(upper, 130.5);
    filter->releaseRef();
    set(editor, "lowerLimit", u"fast");
    // Only the lower bound was typed anew, from a number to a text, so the new filter has to take
    // its kind from the present text and not from the earlier build.
    filter = build(editor);
    // Put into a String first, so that the characters are compared and not two pointers.
    EXPECT_EQ(Veltraxon::String(filter->lowerLimit.string16), u"fast");
    filter->releaseRef();
    editor->releaseRef();
}

TEST_F(SearchFilterControllerTest, LimitsReadAndWrittenKeepSixtyFourBits)
{
    struct Parse
    {
        const char16* typed;
        uint16 kind;
        int64 whole;
        double real;
    };
    // A number at the start is enough: "12 bpm" reads as 12. Text without one reads as empty, not
    // as 0, which tells "abc" from a typed zero. The two ten-digit values lie outside 32 bits on
    // either side, so a narrower step on the way would change them.
    const Parse parses[] = {
        {u"", Variant::kEmpty, 0, 0},
        {u"120", Variant::kInteger, 120, 0},
        {u"130.5", Variant::kFloat, 0, 130.5},
        {u"abc", Variant::kEmpty, 0, 0},
        {u"5000000000", Variant::kInteger, 5000000000LL, 0},
        {u"-3000000000", Variant::kInteger, -3000000000LL, 0},
        {u"12 bpm", Variant::kInteger, 12, 0},
    };
    for (const Parse& each : parses)
    {
        UStringValue typed(each.typed);
        // Parsing and formatting are static and need no editor, so the limits are tested here
        // without the menu and its modes.
        const Variant read = MultiAttrFilterController::parseLimit(typed);
        ASSERT_EQ(read.getKind(), each.kind) << text(&typed);
        // Both fields are copied out, but only the one that belongs to the kind is compared; the
        // other has no meaning for that case.
        const int64 whole = read.intValue;
        const double real = read.floatValue;
        if (each.kind == Variant::kInteger) EXPECT_EQ(whole, each.whole) << text(&typed);
        if (each.kind == Variant::kFloat) EXPECT_DOUBLE_EQ(real, each.real) << text(&typed);
    }
    struct Format
    {
        Variant limit;
        const char* shown;
    };
    // Doubles are written with six decimals, so 130.5 comes back as "130.500000". Parsed again it
    // is the same number, though not the same text.
    const Format formats[] = {
        {Variant(int64(120)), "120"},
        {Variant(130.5), "130.500000"},
        {Variant(int64(5000000000LL)), "5000000000"},
        {Variant(), ""},
        {Variant(u"fast"), "fast"},
    };
    for (const Format& each : formats)
    {
        // The field starts with "old" so that the empty limit has to clear it; a formatter that
        // skipped empty limits would leave the old text standing.
        UStringValue shown(u"old");
        MultiAttrFilterController::formatLimit(shown, each.limit);
        EXPECT_EQ(text(&shown), each.shown);
    }
}

TEST_F(SearchFilterControllerTest, StoredFiltersAreShownAndBuiltAgain)
{
    // A range over the tempo.
    auto* range = new MultiAttributeFilter;
    range->op = MultiAttributeFilter::kRangeMode;
    range->lowerLimit = Variant(int64(120));
    range->upperLimit = Variant(130.5);
    range->addAttribute("MusicalTempo");
    // Called last, after the operator, the limits and the attribute are set, so that the
    // conditions are built from all of them.
    range->rebuild();
    MultiAttrFilterController* editor = row();
    EXPECT_TRUE(editor->setFilter(range));
    // The fields are read after the flush, as the modes follow the operator by notice.
    deliverNotices();
    EXPECT_EQ(text(editor->findValue("lowerLimit")), "120");
    EXPECT_EQ(text(editor->findValue("upperLimit")), "130.500000");
    // The stored operator selects its entry in the menu, and that in turn switches the range mode
    // on, just as a choice by hand does.
    EXPECT_EQ(text(editor->findValue("operator")), "range");
    EXPECT_EQ(editor->findValue("rangeMode")->getValue(), 1);
    EXPECT_EQ(text(editor->findValue("attributeEdit")), "Tempo");
    // The editor has the limits in its own fields by now, so the stored filter may go first.
    range->releaseRef();
    editor->releaseRef();

    // A search of two attributes, one of them the path by its alias: built
    // again, it searches the same.
    auto* words = new MultiAttributeFilter;
    words->op = WzMedia::Condition::kOmits;
    words->searchString.assign("warm");
    words->addAttribute("MediaComment");
    words->addAttribute("url");
    words->rebuild();
    editor = row();
    EXPECT_TRUE(editor->setFilter(words));
    deliverNotices();
    // Ids are shown by their titles in the stored order, "url" as "Path". Building turns the
    // titles back into ids, so a title that did not lead back to its id would lose the attribute
    // on the next build.
    EXPECT_EQ(text(editor->findValue("attributeEdit")), "Comment, Path");
    EXPECT_EQ(text(editor->findValue("operator")), "omits");
    EXPECT_EQ(text(editor->findValue("searchString")), "warm");
    MultiAttributeFilter* again = build(editor);
    EXPECT_EQ(ids(again), (Names{"MediaComment", "url"}));
    EXPECT_EQ(again->op, WzMedia::Condition::kOmits);
    again->releaseRef();
    words->releaseRef();

    // Anything else changes nothing.
    auto* types = new WzMedia::TypeFilter;
    // A filter of another class and null are both refused, and the row keeps "warm". The editors
    // for rating and kind behave differently: they clear their parameter when they refuse.
    EXPECT_FALSE(editor->setFilter(types));
    EXPECT_FALSE(editor->setFilter(nullptr));
    EXPECT_EQ(text(editor->findValue("searchString")), "warm");
    types->releaseRef();
    editor->releaseRef();
}

TEST_F(SearchFilterControllerTest, NameEditorsSearchTheFileNameUntilReset)
{
    for (const char* className : {"WzMedia::NameFilterController", "WzMedia::ExtraNameFilterController"})
    {
        SCOPED_TRACE(className);
        MultiAttrFilterController* editor = row(className);
        EXPECT_TRUE(editor->resetsWithPanel());
        // The answer is false because there is nothing to show, yet the call still sets the title
        // to "Name". A fresh name editor has to get this call before it searches the file name.
        EXPECT_FALSE(editor->setFilter(nullptr));
        EXPECT_EQ(text(editor->findValue("attributeEdit")), "Name");
        set(editor, "searchString", u"kick");
        MultiAttributeFilter* filter = build(editor);
        EXPECT_EQ(ids(filter), (Names{"FileName"}));
        filter->releaseRef();

        // A stored search of another attribute is shown as a name search.
        auto* comment = new MultiAttributeFilter;
        comment->searchString.assign("snare");
        comment->addAttribute("MediaComment");
        // The answer is true because the class fits and the text is taken over. The stored
        // MediaComment is not kept, so a filter built now would search the file name instead.
        EXPECT_TRUE(editor->setFilter(comment));
        comment->releaseRef();
        EXPECT_EQ(text(editor->findValue("attributeEdit")), "Name");

        // The log starts only now, so the codes it holds come from the reset and not from the
        // edits before.
        ChangeLog log(editor);
        editor->reset();
        deliverNotices();
        EXPECT_FALSE(log.codes.empty());
        EXPECT_EQ(text(editor->findValue("attributeEdit")), "");
        EXPECT_EQ(text(editor->findValue("searchString")), "");
        filter = build(editor);
        // After a reset the title is empty and no longer "Name", so the built filter has no
        // attribute ids.
        EXPECT_TRUE(ids(filter).empty());
        filter->releaseRef();
        editor->releaseRef();
    }
    auto* extra = row("WzMedia::ExtraNameFilterController");
    EXPECT_EQ(extra->getName(), "extraNameFilter");
    // This editor has no template name and therefore makes no view; createView answers null and a
    // caller must expect that.
    EXPECT_TRUE(extra->getViewName().empty());
    EXPECT_EQ(extra->createView(), nullptr);
    EXPECT_TRUE(extra->isA("WzMedia::NameFilterController"));
    extra->releaseRef();
    auto* name = row("WzMedia::NameFilterController");
    EXPECT_EQ(name->getViewName(), "NameFilter");
    EXPECT_TRUE(name->isA("WzMedia::MultiAttrFilterController"));
    name->releaseRef();
}

TEST_F(SearchFilterControllerTest, ResetPutsTheRowBackToItsFirstOperator)
{
    MultiAttrFilterController* editor = row();
    editor->setAttributeTitle(u"Comment");
    // The range mode and both limits are set so that the reset has something to undo in every
    // field checked below.
    choose(editor, u"range");
    set(editor, "lowerLimit", u"1");
    set(editor, "upperLimit", u"2");
    editor->reset();
    deliverNotices();
    EXPECT_EQ(text(editor->findValue("operator")), "contains");
    EXPECT_EQ(editor->findValue("rangeMode")->getValue(), 0);
    // The limits are cleared as well as the mode. If they stayed, choosing "range" again would
    // bring back the old bounds.
    EXPECT_EQ(text(editor->findValue("lowerLimit")), "");
    EXPECT_EQ(text(editor->findValue("upperLimit")), "");
    // The title ends up empty, neither the "Comment" set above nor the "Any Attribute" of a new
    // row.
    EXPECT_EQ(text(editor->findValue("attributeEdit")), "");
    editor->releaseRef();
}

TEST_F(SearchFilterControllerTest, SearchFieldsAreFoundThroughTheirInterface)
{
    struct Case
    {
        const char* primary;
        Names found;
    };
    // Each primary editor holds one search field, of a different class each time. The panel can
    // treat them alike only because they are found by interface and not by class.
    const Case cases[] = {
        {"WzMedia::AdvancedFilterController", {"WzMedia::MultiAttrFilterController"}},
        {"WzMedia::CategoryFilterController", {"WzMedia::NameFilterController"}},
        {"WzMedia::PureCategoryFilterController", {"WzMedia::ExtraNameFilterController"}},
    };
    for (const Case& each : cases)
    {
        auto* root = make<WzMedia::PrimaryFilterEditController>(each.primary);
        // The fixed sub-editors and the null filter come before the collecting, which sees only
        // the sub-editors that exist at that moment.
        root->buildFixedSubEditors();
        root->setFilter(nullptr);
        std::vector<WzMedia::FilterEditController*> found;
        // The list receives plain pointers to editors that belong to the root. They are not
        // released one by one, and they are of no use once the root is released.
        root->collectSubEditorsWith(WzMedia::ISearchStringFilterController::iid, found);
        Names classes;
        for (WzMedia::FilterEditController* editor : found)
            classes.push_back(editor->className());
        EXPECT_EQ(classes, each.found) << each.primary;
        for (WzMedia::FilterEditController* editor : found)
        {
            // The interface comes back as an untyped pointer, so it may be cast only to the
            // interface whose id was asked for.
            void* face = nullptr;
            ASSERT_EQ(editor->queryInterface(WzMedia::ISearchStringFilterController::iid, &face),
                      Veltraxon::kResultOk);
            auto* search = static_cast<WzMedia::ISearchStringFilterController*>(face);
            EXPECT_TRUE(search->supportsSearchString());
            // No row was built.
            EXPECT_EQ(search->getSearchStringView(), nullptr);
            // queryInterface hands out a reference of its own, given back here before the root
            // goes.
            search->release();
        }
        root->releaseRef();
    }
}

TEST_F(SearchFilterControllerTest, OnlyThePressOnTheAttributeButtonIsTaken)
{
    MultiAttrFilterController* editor = row();
    // The message has the name of a mouse press but comes from no control, so the name alone must
    // not be enough for the editor to take it.
    FMessage press("TD Mouse Down");
    // A press without a control, or one on another value's control, is not
    // the attribute button's.
    EXPECT_FALSE(editor->notify(press));
    FMessage other("Something Else");
    EXPECT_FALSE(editor->notify(other));
    // Refusing means more than answering false: the title has to be the one the row started with.
    EXPECT_EQ(text(editor->findValue("attributeEdit")), "Any Attribute");
    editor->releaseRef();
}

} // namespace
