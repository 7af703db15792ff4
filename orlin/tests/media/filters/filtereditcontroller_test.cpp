// The filter editor tree: the five primary editors over their own filters,
// filters of another method and none; the detail search's row limit and row
// removal; the type switches; the fixed sub-editors moved between primary
// editors; and every edit reaching the root.

#include "filtertesting.h"

#include "media/filters/searchfiltercontroller.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/kindfilters.h"
#include "audio/media/mediafilter.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/values/ustringlistvalue.h"

#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace FilterTesting;
using WzMedia::FilterEditController;
using WzMedia::PrimaryFilterEditController;
using Names = std::vector<std::string>;

// One primary editor and what it must show. Two tests walk the table, so an editor added here is
// covered by both: shown nothing, shown a foreign filter, and shown a filter of its own class.
struct PrimaryCase
{
    // Classes are given as text because the tests create editors and filters by name and compare
    // getFilterClassName() and className() with the same strings.
    const char* editorClass;
    const char* filterClass;
    // Another method's filter class.
    const char* foreignFilter;
    // What showsRowButtons() must answer. In the table it is true just for the advanced editor,
    // the one whose rows the tests append and remove.
    bool rowButtons;
    // The fixed sub-editors "name:class", then the ones made for the
    // minimum counts; classes not registered in this build are left out.
    Names fixed;
    // A number in front is the name itself; a '#' stands for one that depends on how many fixed
    // editors are registered. These entries are not checked for registration, so their classes
    // have to be in the build for the lists to match.
    Names minimum;
};

// Each foreignFilter is the filterClass of another entry, so the foreign filters are compound
// filters that some primary editor does accept. An entry that starts with a colon, such as
// ":WzMedia::RatingFilterController", has its name asked of the class itself.
const PrimaryCase kPrimaries[] = {
    {"WzMedia::AdvancedFilterController",
     "WzMedia::AdvancedFilter",
     "WzMedia::CategoryFilter",
     true,
     {"typeFilter:WzMedia::TypeFilterController"},
     {"2:WzMedia::MultiAttrFilterController"}},
    {"WzMedia::CategoryFilterController",
     "WzMedia::CategoryFilter",
     "WzMedia::AdvancedFilter",
     false,
     {"typeFilter:WzMedia::TypeFilterController"},
     {"2:WzMedia::NameFilterController", "3:WzMedia::ValueMatrixFilterController"}},
    {"WzMedia::QuivraFilterController",
     "WzMedia::QuivraFilter",
     "WzMedia::PureCategoryFilter",
     false,
     {"extraNameFilter:WzMedia::ExtraNameFilterController", ":WzMedia::LoopSoundFilterController",
      ":WzMedia::RatingFilterController"},
     {"#:WzMedia::ValueMatrixFilterController"}},
    {"WzMedia::SlimAddTrackFilterController",
     "WzMedia::SlimAddTrackFilter",
     "WzMedia::QuivraFilter",
     false,
     {"extraNameFilter:WzMedia::ExtraNameFilterController", ":WzMedia::AudioInstrumentsFilterController"},
     {"#:WzMedia::ValueMatrixFilterController"}},
    {"WzMedia::PureCategoryFilterController",
     "WzMedia::PureCategoryFilter",
     "WzMedia::SlimAddTrackFilter",
     false,
     {"extraNameFilter:WzMedia::ExtraNameFilterController", "typeFilter:WzMedia::TypeFilterController"},
     {"#:WzMedia::ValueMatrixFilterController"}},
};

// The expected sub-editors: registered classes only; a fixed editor without
// a given name is looked up by the name it carries; "#" is the number the
// made editor gets after the fixed ones.
Names expectedSubEditors(const PrimaryCase& each)
{
    // With all three fixed classes of the QuivraFilter editor registered, out holds three entries
    // when the '#' entry is reached, which becomes "4:WzMedia::ValueMatrixFilterController". With
    // one of them unregistered it becomes number 3. The fixed loop therefore has to finish before
    // the minimum loop starts.
    Names out;
    for (const std::string& entry : each.fixed)
    {
        // find(':') stops at the first colon, so the "::" inside the class name stays whole:
        // "typeFilter:WzMedia::TypeFilterController" splits into "typeFilter" and
        // "WzMedia::TypeFilterController". With an empty name the colon is at position 0 and the
        // split still works.
        const std::string className = entry.substr(entry.find(':') + 1);
        if (!isRegistered(className.c_str())) continue;
        std::string name = entry.substr(0, entry.find(':'));
        if (name.empty())
        {
            // A throwaway instance tells the name; it is released at once and has no part in the
            // editor under test.
            auto* probe = make<FilterEditController>(className.c_str());
            name = probe->getName();
            probe->releaseRef();
        }
        out.push_back(name + ":" + className);
    }
    // substr(1) drops just the '#', so the colon after it remains as the separator. out.size() is
    // read again for each entry, so a second '#' entry would get the next number.
    for (const std::string& entry : each.minimum)
        out.push_back(entry[0] == '#' ? std::to_string(out.size() + 1) + entry.substr(1) : entry);
    return out;
}

class FilterEditControllerTest : public FilterEditorTest
{
protected:
    // The fixed sub-editors are built before a filter is shown, so that setFilter() finds them in
    // place. The caller owns the returned editor and gives it back with releaseRef().
    static PrimaryFilterEditController* makePrimary(const char* className)
    {
        auto* editor = make<PrimaryFilterEditController>(className);
        editor->buildFixedSubEditors();
        return editor;
    }
    static WzMedia::CompoundFilter* makeFilter(const char* className)
    {
        return make<WzMedia::CompoundFilter>(className);
    }
    // The filter comes back with its creation reference. The tests hand it to addFilter() and do
    // not release it themselves, so the compound filter takes that reference over. rebuild() has
    // to follow the text, which is assigned straight to the field.
    static WzMedia::MultiAttributeFilter* search(const char* text)
    {
        auto* filter = new WzMedia::MultiAttributeFilter;
        filter->searchString.assign(text);
        filter->rebuild();
        return filter;
    }
};

TEST_F(FilterEditControllerTest, PrimaryEditorsMakeTheirFixedAndMinimumSubEditors)
{
    for (const PrimaryCase& each : kPrimaries)
    {
        SCOPED_TRACE(each.editorClass);
        PrimaryFilterEditController* editor = makePrimary(each.editorClass);
        EXPECT_EQ(editor->getFilterClassName(), each.filterClass);
        EXPECT_EQ(editor->showsRowButtons(), each.rowButtons);
        EXPECT_TRUE(editor->getViewName().empty());
        // Null answers false, yet it is this call that adds the minimum sub-editors;
        // buildFixedSubEditors() alone makes just the fixed ones.
        EXPECT_FALSE(editor->setFilter(nullptr));
        EXPECT_EQ(subEditors(*editor), expectedSubEditors(each));
        // Showing none again makes no second set.
        EXPECT_FALSE(editor->setFilter(nullptr));
        EXPECT_EQ(subEditors(*editor), expectedSubEditors(each));
        editor->releaseRef();
    }
}

TEST_F(FilterEditControllerTest, AnotherMethodsFilterDistributesNothingButTheMinimumIsMade)
{
    for (const PrimaryCase& each : kPrimaries)
    {
        SCOPED_TRACE(each.editorClass);
        PrimaryFilterEditController* editor = makePrimary(each.editorClass);
        WzMedia::CompoundFilter* foreign = makeFilter(each.foreignFilter);
        // A search is a member that several of these editors take from a filter of their own
        // class; the "kick" case for "extraNameFilter" further down is one. The refusal thus rests
        // on the class of the compound filter, not on its members.
        foreign->addFilter(search("kick"));
        EXPECT_FALSE(editor->setFilter(foreign));
        EXPECT_EQ(subEditors(*editor), expectedSubEditors(each));
        // No search row shows the foreign member's text.
        for (int32 i = 0; i < editor->countSubEditors(); ++i)
            EXPECT_NE(text(editor->getSubEditor(i)->findValue("searchString")), "kick");
        foreign->releaseRef();

        // Its own class is shown, and the built filter is of that class.
        WzMedia::CompoundFilter* own = makeFilter(each.filterClass);
        EXPECT_TRUE(editor->setFilter(own));
        // The test drops its reference before createFilter(), so the editor must not rely on the
        // caller to keep the shown filter alive.
        own->releaseRef();
        WzMedia::Filter* built = editor->createFilter();
        // Even an empty filter of the editor's own class leads to a built filter. The type editor
        // differs: it answers null when nothing is restricted.
        ASSERT_NE(built, nullptr);
        EXPECT_STREQ(built->className(), each.filterClass);
        built->releaseRef();
        editor->releaseRef();
    }
}

TEST_F(FilterEditControllerTest, CategoryEditorTakesTheFirstNameSearchOnly)
{
    PrimaryFilterEditController* editor = makePrimary("WzMedia::CategoryFilterController");
    WzMedia::CompoundFilter* filter = makeFilter("WzMedia::CategoryFilter");
    filter->addFilter(search("first"));
    filter->addFilter(search("second"));
    EXPECT_TRUE(editor->setFilter(filter));
    filter->releaseRef();
    // Two searches go in and one name row comes out: "second" gets no sub-editor. The matrix row
    // still follows as number 3 to meet its minimum count.
    EXPECT_EQ(subEditors(*editor),
              (Names{"typeFilter:WzMedia::TypeFilterController", "2:WzMedia::NameFilterController",
                     "3:WzMedia::ValueMatrixFilterController"}));
    EXPECT_EQ(text(editor->getSubEditor(1)->findValue("searchString")), "first");
    // The index counts within the configuration, not among the sub-editors: the name row is
    // sub-editor 1 but has index 0. The maximum of 1 checked next is why "second" finds no place.
    EXPECT_EQ(editor->getSubEditor(1)->getIndex(), 0);
    EXPECT_EQ(editor->getSubEditor(1)->getMaxCount(), 1);
    EXPECT_EQ(editor->findConfigByClassName("WzMedia::MultiAttributeFilter")->count, 1);
    editor->releaseRef();
}

TEST_F(FilterEditControllerTest, MembersReachTheFixedEditorAndTheRowsInOrder)
{
    PrimaryFilterEditController* editor = makePrimary("WzMedia::AdvancedFilterController");
    WzMedia::CompoundFilter* filter = makeFilter("WzMedia::AdvancedFilter");
    auto* types = new WzMedia::TypeFilter;
    types->addType("Video");
    // The type filter stands between the two searches, so handing out members by position would
    // put it in a row. They go by kind instead: types to the fixed editor, "one" and "two" to rows
    // 2 and 3.
    filter->addFilter(search("one"));
    filter->addFilter(types);
    filter->addFilter(search("two"));
    EXPECT_TRUE(editor->setFilter(filter));
    filter->releaseRef();
    EXPECT_EQ(subEditors(*editor),
              (Names{"typeFilter:WzMedia::TypeFilterController", "2:WzMedia::MultiAttrFilterController",
                     "3:WzMedia::MultiAttrFilterController"}));
    EXPECT_EQ(text(editor->getSubEditor(1)->findValue("searchString")), "one");
    EXPECT_EQ(text(editor->getSubEditor(2)->findValue("searchString")), "two");
    EXPECT_EQ(editor->getSubEditor(2)->getIndex(), 1);
    auto* typeEditor = static_cast<FilterEditController*>(editor->findSubController("typeFilter"));
    EXPECT_EQ(typeEditor->findValue("Video")->getValue(), 1);
    // reset() turns "Audio" on, so a 0 here shows that the filter's types replace the default
    // instead of adding to it.
    EXPECT_EQ(typeEditor->findValue("Audio")->getValue(), 0);

    // The rebuilt filter holds the rows' searches and the types, in order.
    WzMedia::Filter* built = editor->createFilter();
    auto* compound = static_cast<WzMedia::CompoundFilter*>(built);
    // The members follow the order of the sub-editors, not that of the filter shown. types was
    // added second but comes out first, because the fixed editor stands ahead of the rows; the
    // search "one" is then member 1.
    ASSERT_EQ(compound->countFilters(), 3);
    EXPECT_TRUE(compound->getFilter(0)->isA("WzMedia::TypeFilter"));
    EXPECT_EQ(std::string(
                  static_cast<WzMedia::MultiAttributeFilter*>(compound->getFilter(1))->searchString.text8()),
              "one");
    built->releaseRef();
    editor->releaseRef();
}

TEST_F(FilterEditControllerTest, KindFiltersReachTheFixedEditorsOfTheirPrimaryEditor)
{
    struct Case
    {
        const char* primary;
        const char* method;
        // A function rather than a filter, so that the filter is made when its case runs and
        // passes straight to addFilter(). The lambdas capture nothing, which lets them convert to
        // a plain function pointer.
        WzMedia::Filter* (*member)();
        const char* fixedName;
        const char* value;
        // The number expected in value, or -1 for a value whose text is compared with "kick"
        // instead. A 0 would still count as a number.
        int32 shown;
    };
    const Case cases[] = {
        {"WzMedia::QuivraFilterController", "WzMedia::QuivraFilter",
         []() -> WzMedia::Filter* { return new WzMedia::RatingFilter(3); }, "ratingFilter", "rating", 3},
        {"WzMedia::QuivraFilterController", "WzMedia::QuivraFilter",
         []() -> WzMedia::Filter* { return new WzMedia::LoopSoundFilter(0, 1, 0); }, "loopSoundFilter",
         "loopSound", 1},
        {"WzMedia::SlimAddTrackFilterController", "WzMedia::SlimAddTrackFilter",
         []() -> WzMedia::Filter* { return new WzMedia::AudioInstrumentsFilter(0, 1); },
         "audioInstrumentsFilter", "audioInstruments", 1},
        {"WzMedia::PureCategoryFilterController", "WzMedia::PureCategoryFilter",
         []() -> WzMedia::Filter* { return search("kick"); }, "extraNameFilter", "searchString", -1},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::string(each.primary) + " " + each.fixedName);
        PrimaryFilterEditController* editor = makePrimary(each.primary);
        // Counted before setFilter(), so it covers the fixed editors alone. With both its fixed
        // classes registered, the SlimAddTrackFilter editor goes from 2 to 3.
        const int32 before = editor->countSubEditors();
        WzMedia::CompoundFilter* filter = makeFilter(each.method);
        filter->addFilter(each.member());
        EXPECT_TRUE(editor->setFilter(filter));
        filter->releaseRef();
        auto* fixed = static_cast<FilterEditController*>(editor->findSubController(each.fixedName));
        ASSERT_NE(fixed, nullptr);
        UValue* value = fixed->findValue(each.value);
        ASSERT_NE(value, nullptr);
        if (each.shown >= 0)
            EXPECT_EQ(value->getValue(), each.shown);
        else
            EXPECT_EQ(text(value), "kick");
        // The fixed editor was used, not made again; only the value matrix joined.
        EXPECT_EQ(editor->countSubEditors(), before + 1);
        editor->releaseRef();
    }
}

TEST_F(FilterEditControllerTest, DefaultsReachEverySubEditorAndLaterRows)
{
    auto* defaults = new WzMedia::FilterDefaults;
    PrimaryFilterEditController* editor = makePrimary("WzMedia::AdvancedFilterController");
    // Just the fixed type editor exists when the defaults are set. One row comes with setFilter()
    // and one with appendRow(), and both must get the defaults as they are made: 1 + 1 + 1 = 3
    // sub-editors.
    editor->setDefaults(defaults);
    editor->setFilter(nullptr);
    editor->appendRow();
    ASSERT_EQ(editor->countSubEditors(), 3);
    for (int32 i = 0; i < editor->countSubEditors(); ++i)
        EXPECT_EQ(editor->getSubEditor(i)->getDefaults(), defaults) << editor->getSubEditorName(i);
    // Null has to travel to the sub-editors as an object does. The count of 1 checked below is the
    // test's own reference, so an editor that still held one would raise it to 2 or more.
    editor->setDefaults(nullptr);
    for (int32 i = 0; i < editor->countSubEditors(); ++i)
        EXPECT_EQ(editor->getSubEditor(i)->getDefaults(), nullptr) << editor->getSubEditorName(i);
    EXPECT_EQ(defaults->getRefCount(), 1) << "every editor let go of them";
    editor->releaseRef();
    defaults->releaseRef();
}

TEST_F(FilterEditControllerTest, AdvancedEditorHoldsSixRowsAndARemovedRowMakesRoom)
{
    PrimaryFilterEditController* editor = makePrimary("WzMedia::AdvancedFilterController");
    editor->setFilter(nullptr);
    ChangeLog log(editor);
    // setFilter(nullptr) has already made the first row, so five appends bring the rows to six.
    // With the type editor that makes 7 sub-editors.
    for (int32 rows = 1; rows < 6; ++rows)
    {
        EXPECT_TRUE(editor->canAppendRow()) << rows;
        // No template is loaded: the row comes without a view.
        EXPECT_EQ(editor->appendRow(), nullptr);
    }
    EXPECT_EQ(editor->countSubEditors(), 7);
    EXPECT_FALSE(editor->canAppendRow());
    // Null proves nothing by itself, since the successful appends above answer null too. The
    // unchanged count of 7 is what shows the refusal.
    EXPECT_EQ(editor->appendRow(), nullptr);
    EXPECT_EQ(editor->countSubEditors(), 7);

    // The panel tells the row its view went.
    FilterEditController* row = editor->getSubEditor(3);
    FMessage removed(FilterEditController::kViewRemoved);
    // Sub-editor 0 is the type editor, so number 3 is the third row, one from the middle. It
    // leaves its parent during this call, and the test does not touch row afterwards.
    EXPECT_EQ(row->dispatchMessage(removed), 1);
    EXPECT_EQ(editor->countSubEditors(), 6);
    // The row has to leave the configuration's count as well, from 6 to 5, because a full
    // configuration makes no further editors.
    EXPECT_EQ(editor->findConfigByClassName("WzMedia::MultiAttributeFilter")->count, 5);
    // The log was opened before the rows were appended, so a single entry means that up to here
    // the removal was recorded and the appends were not.
    EXPECT_EQ(log.codes, (std::vector<int32>{1}));
    EXPECT_TRUE(editor->canAppendRow());
    editor->appendRow();
    EXPECT_EQ(editor->countSubEditors(), 7);
    EXPECT_FALSE(editor->canAppendRow());

    // Messages nobody handles answer 0.
    FMessage other("Nothing to see");
    EXPECT_EQ(editor->dispatchMessage(other), 0);
    editor->releaseRef();
}

// on and types are kept apart because the filter lists its types in the order of the switches, not
// in the order they were turned on: "Video", "Audio" comes out as "Audio", "Video".
struct TypeCase
{
    Names on;
    bool none;   // null: no restriction
    Names types; // the filter's type names
};

TEST_F(FilterEditControllerTest, TypeSwitchesBuildTheTypeFilter)
{
    const Names all{"Audio", "Midi", "MidiLoop", "TrackPreset", "QebPreset", "Video", "Prj"};
    // The two extremes differ. All seven on means no restriction and gives null; none on gives a
    // real type filter with no types and no conditions. Merging the two would turn "no type" into
    // "every type".
    const TypeCase cases[] = {
        {all, true, {}},
        {{"Midi"}, false, {"Midi"}},
        {{"Video", "Audio"}, false, {"Audio", "Video"}},
        {{}, false, {}},
    };
    auto* editor = make<FilterEditController>("WzMedia::TypeFilterController");
    EXPECT_EQ(editor->getName(), "typeFilter");
    for (const TypeCase& each : cases)
    {
        SCOPED_TRACE(testing::PrintToString(each.on));
        // The cases share one editor, so each starts by clearing what the one before left on;
        // after the first case that is all seven switches.
        for (const std::string& name : all)
            editor->findValue(name.c_str())->setValue(0);
        for (const std::string& name : each.on)
            editor->findValue(name.c_str())->setValue(1);
        WzMedia::Filter* built = editor->createFilter();
        if (each.none)
        {
            EXPECT_EQ(built, nullptr);
            continue;
        }
        ASSERT_NE(built, nullptr);
        auto* types = static_cast<WzMedia::TypeFilter*>(built);
        Names names;
        for (int32 i = 0; i < types->types.count(); ++i)
            names.push_back(static_cast<CmString*>(types->types.at(i))->text8());
        EXPECT_EQ(names, each.types);
        // Each type adds one member condition, so two types make two and an empty choice makes
        // none.
        EXPECT_EQ(types->countFilters(), static_cast<int32>(each.types.size()));
        built->releaseRef();
    }

    // Only "Midi": one equality on the media type.
    for (const std::string& name : all)
        editor->findValue(name.c_str())->setValue(name == "Midi");
    auto* midi = static_cast<WzMedia::TypeFilter*>(editor->createFilter());
    ASSERT_EQ(midi->countFilters(), 1);
    auto* condition = static_cast<WzMedia::Condition*>(midi->getFilter(0));
    EXPECT_EQ(std::string(condition->attribId.text8()), "MediaType");
    EXPECT_EQ(condition->op, WzMedia::Condition::kEquals);

    // Shown again, the switches follow the filter; anything else turns all off.
    editor->reset();
    EXPECT_TRUE(editor->setFilter(midi));
    for (const std::string& name : all)
        EXPECT_EQ(editor->findValue(name.c_str())->getValue(), name == "Midi") << name;
    midi->releaseRef();
    auto* row = new WzMedia::MultiAttributeFilter;
    // The refused filter leaves every switch off: neither the "Midi" shown before nor the default
    // "Audio" stays on.
    EXPECT_FALSE(editor->setFilter(row));
    row->releaseRef();
    for (const std::string& name : all)
        EXPECT_EQ(editor->findValue(name.c_str())->getValue(), 0) << name;

    editor->reset();
    for (const std::string& name : all)
        EXPECT_EQ(editor->findValue(name.c_str())->getValue(), name == "Audio") << name;
    // The tags follow the order of the names: 101 finds the first of the seven and 107 the last.
    EXPECT_EQ(editor->getParameters()->findValueByTag(101), editor->findValue("Audio"));
    EXPECT_EQ(editor->getParameters()->findValueByTag(107), editor->findValue("Prj"));
    editor->releaseRef();
}

TEST_F(FilterEditControllerTest, FixedSubEditorsKeepTheirValuesAcrossPrimaryEditors)
{
    PrimaryFilterEditController* advanced = makePrimary("WzMedia::AdvancedFilterController");
    advanced->setFilter(nullptr);
    auto* types = static_cast<FilterEditController*>(advanced->findSubController("typeFilter"));
    ASSERT_NE(types, nullptr);
    types->retain(); // it outlives the lists that drop it
    // The mark to follow from editor to editor. "Video" is off after a reset, so a 1 found later
    // means that this editor moved with its value and was not made anew.
    types->findValue("Video")->setValue(1);

    // Taking the list leaves the giver without fixed editors: the lookup finds nothing and
    // getFixedEditors() is null. The list goes on to the next primary editor, and the test does
    // not release it.
    CmLinkedList* fixed = advanced->takeFixedSubEditors();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(advanced->findSubController("typeFilter"), nullptr);
    EXPECT_EQ(advanced->getFixedEditors(), nullptr);

    PrimaryFilterEditController* category =
        make<PrimaryFilterEditController>("WzMedia::CategoryFilterController");
    // Adopting has to come before building, which is why makePrimary() is not used here.
    // buildFixedSubEditors() then finds the type editor present and makes no second one, so the
    // list checked below holds 1.
    category->adoptFixedSubEditors(fixed);
    category->buildFixedSubEditors();
    category->setFilter(nullptr);
    EXPECT_EQ(category->findSubController("typeFilter"), static_cast<IController*>(types));
    EXPECT_EQ(types->findValue("Video")->getValue(), 1);
    EXPECT_EQ(category->getFixedEditors()->count(), 1);

    // A primary editor without type switches lets them go and makes its own.
    CmLinkedList* again = category->takeFixedSubEditors();
    PrimaryFilterEditController* quivra =
        make<PrimaryFilterEditController>("WzMedia::QuivraFilterController");
    quivra->adoptFixedSubEditors(again);
    quivra->buildFixedSubEditors();
    EXPECT_EQ(quivra->findSubController("typeFilter"), nullptr);
    EXPECT_NE(quivra->findSubController("extraNameFilter"), nullptr);
    EXPECT_FALSE(quivra->getFixedEditors()->containsIdentical(types));

    // The editor dropped from the list no longer reports to the new root.
    deliverNotices();
    ChangeLog log(quivra);
    types->findValue("Midi")->setValue(1);
    deliverNotices();
    EXPECT_TRUE(log.codes.empty());

    quivra->releaseRef();
    category->releaseRef();
    advanced->releaseRef();
    // The 1 left is the reference taken with retain(); the primary editors and the lists have
    // given up theirs.
    EXPECT_EQ(types->getRefCount(), 1);
    types->releaseRef();
}

TEST_F(FilterEditControllerTest, EveryEditReachesTheRootAsChange1)
{
    struct Edit
    {
        const char* subEditor; // name among the root's sub-editors
        const char* value;
        // Null marks a value that is changed with editValue(1); otherwise the text goes through
        // fromString().
        const char16* text;
    };
    const Edit edits[] = {
        {"typeFilter", "Midi", nullptr},
        {"2", "searchString", u"kick"},
        {"2", "lowerLimit", u"12"},
        {"2", "operator", nullptr},
    };
    for (const Edit& each : edits)
    {
        SCOPED_TRACE(std::string(each.subEditor) + " " + each.value);
        // A new root for each edit, so the changes of one case cannot show up in the log of the
        // next. Showing null makes row "2", which three of the edits need.
        PrimaryFilterEditController* root = makePrimary("WzMedia::AdvancedFilterController");
        root->setFilter(nullptr);
        // Building the editors may leave notices behind; they are delivered before the log opens
        // and so are not taken for the edit.
        deliverNotices();
        ChangeLog log(root);
        auto* sub = static_cast<FilterEditController*>(root->findSubController(each.subEditor));
        ASSERT_NE(sub, nullptr);
        UValue* value = sub->findValue(each.value);
        ASSERT_NE(value, nullptr);
        if (each.text)
            value->fromString(each.text);
        else
            value->editValue(1);
        deliverNotices();
        // One edit may report more than once, so the number is left open. The check for an empty
        // log is needed all the same, because the loop after it would pass without a single entry.
        ASSERT_FALSE(log.codes.empty());
        for (int32 code : log.codes)
            EXPECT_EQ(code, 1);
        root->releaseRef();
    }
}

TEST_F(FilterEditControllerTest, ConfigurationsCountTheirEditorsUpToTheLimit)
{
    // The second argument is the limit: two editors are made with indexes 0 and 1, and the third
    // request gets null.
    WzMedia::FilterConfig rows(1, 2, "WzMedia::MultiAttributeFilter", "WzMedia::MultiAttrFilterController");
    FilterEditController* first = rows.createController();
    FilterEditController* second = rows.createController();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getIndex(), 0);
    EXPECT_EQ(second->getIndex(), 1);
    EXPECT_EQ(second->getMaxCount(), 2);
    EXPECT_EQ(rows.remaining(), 0);
    EXPECT_EQ(rows.createController(), nullptr);
    first->releaseRef();
    second->releaseRef();

    // A class that is no filter editor, or none at all, makes nothing.
    for (const char* className : {"WzMedia::MultiAttributeFilter", "WzMedia::NoSuchController"})
    {
        WzMedia::FilterConfig wrong(1, 1, "WzMedia::MultiAttributeFilter", className);
        EXPECT_EQ(wrong.createController(), nullptr) << className;
        // A failed attempt must not be counted, or it would use up the limit of 1 without an
        // editor to show for it.
        EXPECT_EQ(wrong.count, 0) << className;
    }
}

} // namespace
