/*
 * Exercises media filters with GoogleTest: conditions and nested compounds are matched against
 * attribute sets, stored and read back, and the generated filters are checked for the conditions
 * they build from type names, search text or limits. Most tests walk a table of cases. Filters,
 * attribute sets and lists made with new are reference counted and end with releaseRef, while a
 * filter handed to addFilter is left to its compound. Operators appear as codes 0 to 7, in the
 * order equals, >, <, >=, <=, contains, omits, is empty. Compound type 0 needs all members to
 * match, type 1 needs one.
 */
#include "audio/media/mediafilter.h"

#include "audio/media/attributedeclarations.h"
#include "audio/media/mediavariants.h"
#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/strings/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using WzMedia::CompoundFilter;
using WzMedia::Condition;
using WzMedia::PAttributes;

// Gives any string as UTF-8 (code page 65001) so that 8-bit and 16-bit texts compare alike. The
// conversion changes the string it runs on, hence the copy. A null text pointer becomes "",
// because building a std::string from null is undefined.
std::string filterText(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// Media by their attributes; "" stands for an empty value.
struct Medium
{
    // A vector rather than a map, so attributes are set in the order written. Keys are bare
    // pointers and must outlive the medium; string literals do.
    std::vector<std::pair<const char*, Variant>> values;
};

// Builds a fresh attribute set from the table form. The caller owns the returned reference and
// must call releaseRef on it.
PAttributes* attributesOf(const Medium& medium)
{
    auto* set = new PAttributes;
    for (const auto& [key, value] : medium.values)
    {
        if (value.getKind() == Variant::kEmpty)
        {
            // An entry without a value: set, then removed (the entry stays unset).
            set->setAttribute(key, Variant("x"), 0);
            // Removing after setting yields an attribute without a value, which the "is empty: an
            // unset entry" case needs to tell apart from a medium that was never given the key.
            set->removeAttribute(key);
        }
        else
            set->setAttribute(key, value, 0);
    }
    return set;
}

TEST(FilterMatches, ConditionsAndCompoundsOverMedia)
{
    const Medium midi{{{"MediaType", Variant("Midi")}}};
    const Medium loop{{{"MediaType", Variant(u"MidiLoop")}}};
    const Medium audio{{{"MediaType", Variant("Audio")}, {"FileName", Variant("Kick.wav")}}};
    // Both attributes hold the same text, so a differing result for "loop 01.WAV" can only come
    // from the attribute: FileName compares without regard to case, MediaComment with it.
    const Medium named{{{"FileName", Variant("LOOP 01.wav")}, {"MediaComment", Variant("LOOP 01.wav")}}};
    const Medium rated3{{{"MediaRating", Variant(int64(3))}}};
    const Medium rated2{{{"MediaRating", Variant(int64(2))}}};
    const Medium rated5{{{"MediaRating", Variant(int64(5))}}};
    const Medium bare{};
    const Medium emptyComment{{{"MediaComment", Variant()}}};
    const Medium twoBeats{{{"MusicalBeats", Variant(int64(2))}}};
    const Medium tempo{{{"MusicalTempo", Variant(120.0)}}};

    using Make = std::function<WzMedia::Filter*()>;
    // Returns a factory, not a filter, so that a condition is created only when its case runs and
    // is released there. The inner lambda captures by copy because it runs after this call's
    // parameters are gone; id is copied as a pointer only and so has to be a literal.
    auto condition = [](const char* id, Variant value, int32 op, bool negate) -> Make {
        return [=] { return new Condition(id, value, op, negate); };
    };
    auto compound = [](int32 type) -> Make { return [=] { return new CompoundFilter(type); }; };
    // Missing attributes are the subtle part. A plain condition fails on them and its negation
    // succeeds, yet contains and omits both fail. With "*" the negation applies to each attribute:
    // on the audio medium, not containing "kick" holds because MediaType "Audio" lacks it, though
    // FileName has it. On a bare medium there is no attribute to satisfy either form, so both are
    // false.
    const struct
    {
        const char* what;
        Make make;
        // Refers to one of the media above, which live until the test ends; a temporary here would
        // dangle.
        const Medium& medium;
        bool matches;
    } cases[] = {
        {"an empty all-of compound", compound(0), bare, true},
        {"an empty any-of compound", compound(1), audio, true},
        {"file names ignore case", condition("FileName", Variant("loop 01.WAV"), 0, false), named, true},
        {"comments do not", condition("MediaComment", Variant("loop 01.WAV"), 0, false), named, false},
        {"comments of the same case", condition("MediaComment", Variant(u"LOOP 01.wav"), 0, false), named, true},
        {"contains midi: Midi", condition("MediaType", Variant(u"midi"), 5, false), midi, true},
        {"contains midi: MidiLoop", condition("MediaType", Variant(u"midi"), 5, false), loop, true},
        {"contains midi: Audio", condition("MediaType", Variant(u"midi"), 5, false), audio, false},
        {"not contains midi: Midi", condition("MediaType", Variant(u"midi"), 5, true), midi, false},
        {"not contains midi: MidiLoop", condition("MediaType", Variant("midi"), 5, true), loop, false},
        {"contains nothing", condition("MediaType", Variant(""), 5, false), midi, false},
        {"omits nothing", condition("MediaType", Variant(""), 6, false), midi, true},
        {"contains without the attribute", condition("MediaType", Variant("a"), 5, false), bare, false},
        {"omits without the attribute", condition("MediaType", Variant(""), 6, false), bare, false},
        {">= 3: 3", condition("MediaRating", Variant(int64(3)), 3, false), rated3, true},
        {">= 3: 5", condition("MediaRating", Variant(int64(3)), 3, false), rated5, true},
        {">= 3: 2", condition("MediaRating", Variant(int64(3)), 3, false), rated2, false},
        {">= \"3\": 3", condition("MediaRating", Variant("3"), 3, false), rated3, true},
        {">= \"3\": 2", condition("MediaRating", Variant(u"3"), 3, false), rated2, false},
        {"< 3: 2", condition("MediaRating", Variant(int64(3)), 2, false), rated2, true},
        {"<= 2.5: 3", condition("MediaRating", Variant(2.5), 4, false), rated3, false},
        {"> text that is no number", condition("MediaRating", Variant("many"), 1, false), rated2, true},
        {"a missing attribute", condition("MediaRating", Variant(int64(3)), 0, false), bare, false},
        {"a missing attribute, negated", condition("MediaRating", Variant(int64(3)), 0, true), bare, true},
        {"is empty: missing", condition("MediaComment", Variant(), 7, false), bare, true},
        {"is empty: an unset entry", condition("MediaComment", Variant(), 7, false), emptyComment, true},
        {"is empty: a value", condition("FileName", Variant(), 7, false), named, false},
        {"is not empty: missing", condition("MediaComment", Variant(), 7, true), bare, false},
        {"is not empty: a value", condition("FileName", Variant(), 7, true), named, true},
        {"any attribute contains", condition("*", Variant("kick"), 5, false), audio, true},
        {"any attribute contains, none", condition("*", Variant("snare"), 5, false), audio, false},
        {"any attribute of nothing", condition("*", Variant("kick"), 5, false), bare, false},
        {"any attribute of nothing, negated", condition("*", Variant("kick"), 5, true), bare, false},
        {"any attribute fails, negated", condition("*", Variant("kick"), 5, true), audio, true},
        {"an integer equals 2.7 as 2", condition("MusicalBeats", Variant(2.7), 0, false), twoBeats, true},
        {"a real equals the integer", condition("MusicalTempo", Variant(int64(120)), 0, false), tempo, true},
        {"an unknown operator is equality", condition("MediaType", Variant("Midi"), 42, false), midi, true},
        {"a text against an integer", condition("MediaRating", Variant("3"), 0, false), rated3, true},
    };
    // Numeric cases follow the conversions tested in MediaVariants. The text "many" reads as 0, so
    // a rating of 2 is greater. Against an integer attribute, equality cuts the operand to an
    // integer, so 2.7 becomes 2 and equals two beats.
    for (const auto& each : cases)
    {
        WzMedia::Filter* filter = each.make();
        PAttributes* set = attributesOf(each.medium);
        EXPECT_EQ(filter->matches(set), each.matches) << each.what;
        set->releaseRef();
        filter->releaseRef();
    }
}

TEST(FilterMatches, CompoundsCombineTheirMembersInOrder)
{
    // Type 7 with {false, true} expects a match: any type other than 0 tried here combines as
    // any-of.
    const struct
    {
        int32 type;
        std::vector<bool> members;
        bool matches;
    } cases[] = {
        {0, {true, true}, true}, {0, {true, false}, false}, {1, {false, true}, true},
        {1, {false, false}, false}, {7, {false, true}, true}, {0, {false}, false},
    };
    PAttributes medium;
    medium.setAttribute("MediaType", Variant("Audio"), 0);
    for (const auto& each : cases)
    {
        // The medium is "Audio", so an equality condition on "Audio" stands for a true member and
        // one on "Midi" for a false one.
        auto* filter = new CompoundFilter(each.type);
        for (bool member : each.members)
            filter->addCondition("MediaType", Variant(member ? "Audio" : "Midi"), 0, false);
        // A null filter has to be ignored. If it were added, the count below would be one too
        // high.
        filter->addFilter(nullptr);
        EXPECT_EQ(filter->countFilters(), static_cast<int32>(each.members.size()));
        EXPECT_EQ(filter->matches(&medium), each.matches) << each.type;
        filter->releaseRef();
    }
    // Nested to any depth: (Audio or Midi) and not Loop.
    auto* outer = new CompoundFilter(0);
    auto* either = new CompoundFilter(1);
    either->addCondition("MediaType", Variant("Midi"), 0, false);
    either->addCondition("MediaType", Variant("Audio"), 0, false);
    // The reference from new passes to outer, so either is not released here. Releasing it as well
    // would drop a reference that outer relies on.
    outer->addFilter(either);
    outer->addCondition("MediaType", Variant("Loop"), 5, true);
    EXPECT_TRUE(outer->matches(&medium));
    // A copy shares the members.
    auto* copy = static_cast<CompoundFilter*>(outer->clone());
    // Pointer equality shows that cloning a compound is shallow: a change to either would be seen
    // through both outer and copy.
    EXPECT_EQ(copy->getFilter(0), either);
    EXPECT_TRUE(copy->matches(&medium));
    outer->releaseRef();
    // The shared members must survive the release of outer, so the copy has to hold references of
    // its own.
    EXPECT_TRUE(copy->matches(&medium));
    copy->releaseRef();
}

TEST(FilterOperators, NamesAndCodes)
{
    // The position in this array is the operator code; reordering it breaks the check in both
    // directions.
    const char* const names[] = {"equals", ">", "<", ">=", "<=", "contains", "omits", "is empty"};
    for (int32 op = 0; op < 8; ++op)
    {
        Veltraxon::String name;
        EXPECT_TRUE(Condition::operatorName(op, name));
        EXPECT_EQ(filterText(name), names[op]);
        EXPECT_EQ(Condition::operatorFromName(Veltraxon::String(names[op])), op);
    }
    // Starts with text in it to show that an unknown code also clears the output instead of
    // leaving the old name behind.
    Veltraxon::String name(u"left over");
    EXPECT_FALSE(Condition::operatorName(9, name));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(Condition::operatorName(-1, name));
    EXPECT_EQ(Condition::operatorFromName(Veltraxon::String("~")), -1);
    // Names are case-sensitive: "equals" gives 0, "Equals" gives -1 like any unknown name.
    EXPECT_EQ(Condition::operatorFromName(Veltraxon::String("Equals")), -1);
}

TEST(FilterStorage, ConditionsAndCompoundsComeBackByClass)
{
    const struct
    {
        const char* what;
        bool wideId;
        Variant value;
        int32 op;
        bool negate;
    } cases[] = {
        {"8-bit id, text", false, Variant("Kick"), 5, true},
        {"16-bit id, integer", true, Variant(int64(-3)), 3, false},
        {"a real", false, Variant(2.5), 0, false},
        {"a 16-bit text", true, Variant(u"Gr\u00fcn"), 6, true},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        Condition original("MediaComment", each.value, each.op, each.negate);
        // Widening must come before the clone below, since it is the clone that gets stored. The
        // width is checked again after reading, so storage has to keep 8-bit and 16-bit ids
        // distinct.
        if (each.wideId) original.attribId.toWideString();
        auto* filter = new WzMedia::QuivraFilter;
        // Set away from the initial 0, so that a type lost in storage would show up as 0 after
        // reading.
        filter->type = 1;
        // The original lives on the stack, so a heap clone goes in; the compound releases its
        // members, which must not happen to a local object.
        filter->addFilter(static_cast<Condition*>(original.clone()));
        auto* list = new FAttributes;
        ASSERT_TRUE(filter->storeAttributes(*list));
        CmObject* made = FClassRegistry::instance()->createInstance("WzMedia::QuivraFilter");
        ASSERT_NE(made, nullptr);
        // Confirms the class before the static_cast below, which checks nothing itself. ASSERT
        // leaves the test at once, so the cast is not reached with a wrong type.
        ASSERT_TRUE(made->isA("WzMedia::CompoundFilter"));
        auto* back = static_cast<CompoundFilter*>(made);
        ASSERT_TRUE(back->restoreAttributes(*list));
        EXPECT_EQ(back->type, 1);
        ASSERT_EQ(back->countFilters(), 1);
        ASSERT_TRUE(back->getFilter(0)->isA("WzMedia::Condition"));
        auto* read = static_cast<Condition*>(back->getFilter(0));
        EXPECT_EQ(filterText(read->attribId), "MediaComment");
        EXPECT_EQ(read->attribId.isWide(), each.wideId);
        EXPECT_EQ(read->op, each.op);
        EXPECT_EQ(read->negate != 0, each.negate);
        EXPECT_EQ(read->value.getKind(), each.value.getKind());
        Veltraxon::String wanted, got;
        // Values are compared as text after their kinds were found equal; the text alone could not
        // tell the integer 3 from the string "3".
        WzMedia::variantToString(wanted, each.value);
        WzMedia::variantToString(got, read->value);
        EXPECT_EQ(filterText(got), filterText(wanted));
        back->releaseRef();
        list->releaseRef();
        filter->releaseRef();
    }
    // Missing keys: operator 0, the rest as it was.
    FAttributes empty;
    Condition kept("MediaType", Variant("Midi"), 5, true);
    ASSERT_TRUE(kept.restoreAttributes(empty));
    // The operator falls from 5 to 0 when its key is absent, while negate and the id keep their
    // values. Restoring into a used condition therefore does not reset it completely.
    EXPECT_EQ(kept.op, 0);
    EXPECT_EQ(kept.negate, 1);
    EXPECT_EQ(filterText(kept.attribId), "MediaType");
}

TEST(FilterClasses, TheMethodCompoundsAreCompounds)
{
    for (const char* name : {"WzMedia::AdvancedFilter", "WzMedia::CategoryFilter", "WzMedia::QuivraFilter",
                             "WzMedia::SlimAddTrackFilter", "WzMedia::PureCategoryFilter", "WzMedia::CompoundFilter"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_STREQ(made->className(), name);
        EXPECT_TRUE(made->isA("WzMedia::CompoundFilter"));
        EXPECT_TRUE(made->isA("WzMedia::Filter"));
        EXPECT_EQ(static_cast<CompoundFilter*>(made)->type, 0);
        // The copy must report the same class name; a class inheriting its parent's clone
        // unchanged would come back as the parent.
        CmObject* copy = made->clone();
        EXPECT_STREQ(copy->className(), name);
        copy->releaseRef();
        made->releaseRef();
    }
    // The base class is known to isA but cannot be created by name.
    EXPECT_EQ(FClassRegistry::instance()->createInstance("WzMedia::Filter"), nullptr);
}

TEST(MediaVariants, NumbersAndTexts)
{
    // Reals print to a common length, so a sign or more whole digits cost decimals: -2.7 shows one
    // fewer than 2.5. 1e20 is longer and prints without a point. Integers cut toward zero (-2.7
    // gives -2), and 1e20, beyond int64, gives 0. A 16-bit text skips leading letters, so "ab12.5"
    // reads 12.5; an 8-bit text must start with the number, so the same characters read 0.
    const struct
    {
        Variant value;
        const char* text;
        double number;
        int64 integer;
    } cases[] = {
        {Variant(int64(-5)), "-5", -5.0, -5},
        {Variant(2.5), "2.5000000000000000", 2.5, 2},
        {Variant(250.0), "250.00000000000000", 250.0, 250},
        {Variant(0.0), "0.0000000000000000", 0.0, 0},
        {Variant(-0.5), "-0.500000000000000", -0.5, 0},
        {Variant(1e20), "100000000000000000000", 1e20, 0},
        {Variant(-2.7), "-2.700000000000000", -2.7, -2},
        {Variant(u"ab12.5"), "ab12.5", 12.5, 12},
        {Variant("ab12.5"), "ab12.5", 0.0, 0},
        {Variant("12.5ab"), "12.5ab", 12.5, 12},
        {Variant(u"no digits"), "no digits", 0.0, 0},
    };
    for (const auto& each : cases)
    {
        Veltraxon::String text;
        EXPECT_TRUE(WzMedia::variantToString(text, each.value)) << each.text;
        EXPECT_EQ(filterText(text), each.text);
        EXPECT_DOUBLE_EQ(WzMedia::variantToDouble(each.value), each.number) << each.text;
        EXPECT_EQ(WzMedia::variantToInt64(each.value), each.integer) << each.text;
    }
    Variant empty;
    Veltraxon::String untouched(u"kept");
    EXPECT_FALSE(WzMedia::variantToString(untouched, empty));
    EXPECT_EQ(WzMedia::variantToDouble(empty), 0.0);
}

} // namespace

namespace
{

using WzMedia::MultiAttributeFilter;
using WzMedia::TypeFilter;

// Writes a filter tree as one line for comparison: a condition as "attribute operator value", a
// compound as "(type: [member] [member])", recursing into members. Negation is not shown, so two
// filters differing only in it look equal. Anything that is not a Condition is taken to be a
// compound.
std::string conditionSummary(WzMedia::Filter* filter)
{
    if (!filter) return "null";
    if (filter->isA("WzMedia::Condition"))
    {
        auto* condition = static_cast<Condition*>(filter);
        Veltraxon::String value;
        // An empty value leaves the string empty, which is why "is empty" conditions end in a
        // blank, as in "[FileName 7 ]".
        WzMedia::variantToString(value, condition->value);
        return filterText(condition->attribId) + " " + std::to_string(condition->op) + " " + filterText(value);
    }
    auto* compound = static_cast<CompoundFilter*>(filter);
    std::string text = "(" + std::to_string(compound->type) + ":";
    for (int32 i = 0; i < compound->countFilters(); ++i) text += " [" + conditionSummary(compound->getFilter(i)) + "]";
    return text + ")";
}

TEST(GeneratedFilters, TypeFiltersSelectMediaKinds)
{
    auto* kinds = new TypeFilter;
    EXPECT_EQ(kinds->type, 1);
    PAttributes midi, loop, audio;
    midi.setAttribute("MediaType", Variant("Midi"), 0);
    loop.setAttribute("MediaType", Variant("MidiLoop"), 0);
    audio.setAttribute("MediaType", Variant("Audio"), 0);
    EXPECT_TRUE(kinds->matches(&audio)) << "no kinds: every medium";
    kinds->addType("Midi");
    kinds->addType("MidiLoop");
    // "Midi" is matched by equality but "MidiLoop" by contains. With contains for both, choosing
    // only "Midi" would also select loops.
    EXPECT_EQ(conditionSummary(kinds), "(1: [MediaType 0 Midi] [MediaType 5 MidiLoop])");
    EXPECT_TRUE(kinds->matches(&midi));
    EXPECT_TRUE(kinds->matches(&loop));
    EXPECT_FALSE(kinds->matches(&audio));

    // Only the names are stored; reading makes the conditions again.
    auto* list = new FAttributes;
    kinds->storeAttributes(*list);
    EXPECT_TRUE(list->hasAttribute("types"));
    EXPECT_FALSE(list->hasAttribute("filters"));
    EXPECT_FALSE(list->hasAttribute("type"));
    CmObject* made = FClassRegistry::instance()->createInstance("WzMedia::TypeFilter");
    ASSERT_NE(made, nullptr);
    made->restoreAttributes(*list);
    // The summary starts with the compound type, so this also shows that type 1 returns although
    // it was not stored.
    EXPECT_EQ(conditionSummary(static_cast<TypeFilter*>(made)), conditionSummary(kinds));
    EXPECT_EQ(static_cast<TypeFilter*>(made)->types.count(), 2);
    made->releaseRef();
    list->releaseRef();
    kinds->releaseRef();
}

TEST(GeneratedFilters, SearchRowsOverChosenAttributes)
{
    // Contains and omits split the text at spaces, and a double space yields no empty word. All
    // words must be met: for contains, each in at least one attribute (inner type 1); for omits,
    // in none (inner type 0). Equality keeps the text whole and needs one attribute to match.
    // Without text, equality gives "(0:)", an empty all-of that accepts every medium, while "is
    // empty" needs no text and still builds its conditions.
    const struct
    {
        const char* what;
        int32 op;
        const char* search;
        const char* summary;
    } cases[] = {
        {"two words, each in any attribute", 5, "kick  808",
         "(0: [(1: [FileName 5 kick] [MediaComment 5 kick])] [(1: [FileName 5 808] [MediaComment 5 808])])"},
        {"omits: no attribute holds a word", 6, "hat",
         "(0: [(0: [FileName 6 hat] [MediaComment 6 hat])])"},
        {"equality over the whole text", 0, "kick 808", "(1: [FileName 0 kick 808] [MediaComment 0 kick 808])"},
        {"equality with nothing", 0, "", "(0:)"},
        {"is empty with nothing", 7, "", "(1: [FileName 7 ] [MediaComment 7 ])"},
        {"contains only spaces", 5, "   ", "(0:)"},
    };
    for (const auto& each : cases)
    {
        MultiAttributeFilter row;
        row.addAttribute("FileName");
        row.addAttribute("MediaComment");
        row.op = each.op;
        row.searchString.assign(each.search);
        // Changing the fields does not by itself update the members in this test; rebuild turns
        // the attributes, operator and text into conditions.
        row.rebuild();
        EXPECT_EQ(conditionSummary(&row), each.summary) << each.what;
        // A second rebuild replaces the members.
        row.rebuild();
        EXPECT_EQ(conditionSummary(&row), each.summary) << each.what;
    }
}

TEST(GeneratedFilters, RangeRows)
{
    // Each limit becomes one condition, >= for the lower and <= for the upper. With both, they are
    // wrapped in an all-of inside the any-of, so that one attribute has to lie within 100 and 140;
    // side by side in the any-of, nearly any tempo would pass.
    const struct
    {
        const char* what;
        Variant lower;
        Variant upper;
        const char* summary;
    } cases[] = {
        {"a lower bound", Variant(int64(120)), Variant(), "(1: [MusicalTempo 3 120])"},
        {"an upper bound", Variant(), Variant(2.5), "(1: [MusicalTempo 4 2.5000000000000000])"},
        {"both bounds", Variant(int64(100)), Variant(int64(140)),
         "(1: [(0: [MusicalTempo 3 100] [MusicalTempo 4 140])])"},
        {"no bounds", Variant(), Variant(), "(0:)"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        MultiAttributeFilter row;
        row.addAttribute("MusicalTempo");
        row.op = MultiAttributeFilter::kRangeMode;
        row.lowerLimit = each.lower;
        row.upperLimit = each.upper;
        // Range mode must neither search for this text nor store it.
        row.searchString.assign("ignored");
        row.rebuild();
        EXPECT_EQ(conditionSummary(&row), each.summary);
        auto* list = new FAttributes;
        row.storeAttributes(*list);
        EXPECT_FALSE(list->hasAttribute("searchString"));
        MultiAttributeFilter back;
        back.restoreAttributes(*list);
        // The new row was given no attributes and no rebuild call, so restoring has to bring back
        // the attributes and limits and also make the conditions.
        EXPECT_EQ(conditionSummary(&back), each.summary);
        list->releaseRef();
    }
    // Stored without "operator": equality.
    FAttributes stored;
    stored.setString("searchString", "Kick");
    MultiAttributeFilter read;
    // The list holds no attribute names, so the one added here has to survive the restore.
    read.addAttribute("FileName");
    read.restoreAttributes(stored);
    EXPECT_EQ(read.op, 0);
    EXPECT_EQ(conditionSummary(&read), "(1: [FileName 0 Kick])");
}

// One searchable attribute of every value type, in the vocabulary's order.
class EveryValueType : public WzMedia::IAttributeVocabulary
{
public:
    // Installs itself as the global vocabulary for as long as it lives. The previous one is read
    // in the initializer, before the body replaces it, and the destructor puts it back, so other
    // tests are unaffected even if an assertion leaves early.
    EveryValueType() : previous(WzMedia::AttributeDeclarations::getVocabulary())
    {
        WzMedia::AttributeDeclarations::setVocabulary(this);
    }
    // Not copyable, because a copy's destructor would restore the previous vocabulary while the
    // first object is still in use.
    EveryValueType(const EveryValueType&) = delete;
    EveryValueType& operator=(const EveryValueType&) = delete;
    ~EveryValueType() { WzMedia::AttributeDeclarations::setVocabulary(previous); }
    void declare(const WzMedia::AttributeDeclaration&) override {}
    void normalizeInput(const char*, Variant&) override {}
    void listSearchable(std::vector<Searchable>& out) override
    {
        // The numbers are value types: the expected rows treat 0 as text, 1 as integer, 2 as
        // yes/no and 3 as real. Path (-1) and Shape (4) are listed to show that they are left out
        // of each row below.
        out = {{"Path", -1}, {"Name", 0}, {"Count", 1}, {"Loop", 2}, {"Gain", 3}, {"Shape", 4}};
    }

private:
    WzMedia::IAttributeVocabulary* previous;
};

TEST(GeneratedFilters, RowsWithoutAttributesSearchWhatSuitsTheWord)
{
    // Declared before the rows so that it is in place during each rebuild; with no attributes
    // added, a row takes its candidates from here.
    EveryValueType vocabulary;
    // "kick" suits only the text attribute. "808" reads as a number, so the integer, yes/no and
    // real attributes join it. A range drops the text attribute and keeps those three.
    const struct
    {
        const char* what;
        int32 op;
        const char* search;
        Variant lower;
        const char* summary;
    } cases[] = {
        {"a word: the texts", 5, "kick", Variant(), "(0: [(1: [Name 5 kick])])"},
        {"a number: texts, integers, yes/no and reals", 5, "808", Variant(),
         "(0: [(1: [Name 5 808] [Count 5 808] [Loop 5 808] [Gain 5 808])])"},
        {"a range: integers, yes/no and reals", MultiAttributeFilter::kRangeMode, "", Variant(int64(3)),
         "(1: [Count 3 3] [Loop 3 3] [Gain 3 3])"},
    };
    for (const auto& each : cases)
    {
        MultiAttributeFilter row;
        row.op = each.op;
        row.searchString.assign(each.search);
        row.lowerLimit = each.lower;
        row.rebuild();
        EXPECT_EQ(conditionSummary(&row), each.summary) << each.what;
    }
}

} // namespace
