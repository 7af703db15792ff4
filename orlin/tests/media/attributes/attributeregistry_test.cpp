/*
 * Pins the contents of the process-wide attribute registry and the code that looks handlers up in
 * it: declarations, filter conditions, searches without attributes and the time code column. The
 * RegistryTest cases run on StandardRegistry, which destroys and refills the registry before each
 * test and destroys it afterwards, so a test may add, remove or destroy handlers without affecting
 * the next. Ids, positions and the handler count are literal expectations and must follow changes
 * to the standard set. The plain TEST cases register no handlers; one of them installs a global
 * transport and has to take it away again.
 */
#include "attributetesting.h"

#include "media/attributes/columnhandlers.h"

#include "audio/media/attributedeclarations.h"

#include <cstring>

namespace
{

using AttributeTesting::StandardRegistry;
using WzMedia::AttributeHandler;
using WzMedia::AttributeRegistry;

using RegistryTest = StandardRegistry;

TEST_F(RegistryTest, TheStandardAttributesInTheirOrderWithTheirValueTypes)
{
    const auto& list = AttributeRegistry::instance().handlers();
    // Fatal, because list[40] below would read past the end of a shorter list. A new standard
    // attribute changes this count and the one in AddingAndRemovingTellTheDependents; one inserted
    // before position 40 also moves MusicalInstrument.
    ASSERT_EQ(list.size(), 85u);
    EXPECT_STREQ(list.front()->getId(), "MediaType");
    EXPECT_STREQ(list.back()->getId(), "MediaApplicationType");
    EXPECT_STREQ(list[40]->getId(), "MusicalInstrument");
    // The ids whose handlers report value type -1. The loop compares in both directions: a listed
    // id that gains a type fails, and so does an unlisted one that reports -1.
    const char* const noValue[] = {"FilePath", "AudioChannelList", "AudioRegionList", "AudioHitpointList",
                                   "AudioREXSliceList", "AudioImage"};
    for (AttributeHandler* each : list)
    {
        bool expected = false;
        for (const char* id : noValue) expected = expected || std::strcmp(id, each->getId()) == 0;
        EXPECT_EQ(each->valueType() == -1, expected) << each->getId();
        // Every standard id is unique: the database makes one column of each.
        EXPECT_EQ(AttributeRegistry::instance().findHandler(each->getId(), false), each);
    }
    // The type numbers pair with the handler classes: 0 is text, 1 integer, 2 yes/no, 3 floating
    // point and 4 a signature. Specialised handlers keep the number of their value, so a rating is
    // 1 and a tempo or duration is 3.
    const struct
    {
        const char* id;
        int32 type;
        const char* className;
    } kinds[] = {
        {"FileName", 0, "WzMedia::FileNameAttributeHandler"},
        {"FileSize", 1, "WzMedia::IntAttributeHandler"},
        {"TempoSync", 2, "WzMedia::BoolAttributeHandler"},
        {"AudioSampleRate", 3, "WzMedia::FloatAttributeHandler"},
        {"MusicalSignature", 4, "WzMedia::MusicalSignatureAttributeHandler"},
        {"MusicalTempo", 3, "WzMedia::MusicalTempoAttributeHandler"},
        {"MediaDuration", 3, "WzMedia::TimeCodeAttributeHandler"},
        {"MediaRating", 1, "WzMedia::RatingAttributeHandler"},
        {"MusicalSubStyle", 0, "WzMedia::SubStyleColumnHandler"},
        {"MediaApplicationType", 0, "WzMedia::StringListColumnHandler"},
    };
    for (const auto& kind : kinds)
    {
        AttributeHandler* found = handler(kind.id);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->valueType(), kind.type) << kind.id;
        EXPECT_STREQ(found->className(), kind.className) << kind.id;
        // className names the exact class, while isA also accepts a base class, so both are needed
        // to pin the class and its descent.
        EXPECT_TRUE(found->isA("WzMedia::AttributeHandler")) << kind.id;
    }
    EXPECT_TRUE(handler("MusicalTempo")->isA("WzMedia::FloatAttributeHandler"));
    AttributeHandler* character = handler("MusicalCharacter");
    EXPECT_EQ(character->valueCombination, 0);
    EXPECT_EQ(character->multiSelect, 0);
    EXPECT_EQ(handler("MusicalStyle")->valueCombination, 1);
    EXPECT_TRUE(handler("AudioWildtrack")->hidden);
    EXPECT_FALSE(handler("TempoSync")->hidden);
    EXPECT_TRUE(handler("FileName")->indexed);
    EXPECT_TRUE(static_cast<WzMedia::StdAttributeHandler*>(handler("FileName"))->showIcon);
    // These casts are unchecked. They rest on the checks above: the table names FileSize an
    // IntAttributeHandler, and isA confirms that MusicalTempo is a FloatAttributeHandler.
    EXPECT_EQ(static_cast<WzMedia::IntAttributeHandler*>(handler("FileSize"))->formatKind, 4);
    EXPECT_EQ(static_cast<WzMedia::FloatAttributeHandler*>(handler("MusicalTempo"))->precision, 2);
}

TEST_F(RegistryTest, LookupsByIdAliasNameAndSubAttribute)
{
    AttributeRegistry& registry = AttributeRegistry::instance();
    // The second argument admits aliases: "url" leads to FilePath only when it is true.
    EXPECT_EQ(registry.findHandler("url", false), nullptr);
    EXPECT_EQ(registry.findHandler("url", true), handler("FilePath"));
    EXPECT_EQ(registry.findHandler("filename", false), nullptr);
    // Admitting aliases does not relax case: "filename" is neither the id FileName nor an alias of
    // it.
    EXPECT_EQ(registry.findHandler("filename", true), nullptr);
    EXPECT_EQ(registry.findHandler(nullptr, true), nullptr);
    EXPECT_STREQ(registry.findHandler("FileName", false)->className(), "WzMedia::FileNameAttributeHandler");

    // Here the flag means ignoring case, unlike the alias flag of findHandler. The name searched
    // is the display name, "Sub Category", not the id MusicalInstrument.
    EXPECT_EQ(registry.findHandlerByName(u"sub category", true), handler("MusicalInstrument"));
    EXPECT_EQ(registry.findHandlerByName(u"sub category", false), nullptr);
    EXPECT_EQ(registry.findHandlerByName(u"Sub Category", false), handler("MusicalInstrument"));
    // The whole name, not a prefix.
    EXPECT_EQ(registry.findHandlerByName(u"Sub", true), nullptr);

    // The parent is the handler that names the given id as its sub attribute. MusicalStyle is
    // itself a parent but nobody's sub attribute, so asking for its parent gives null.
    EXPECT_EQ(registry.findParentHandler("MusicalSubStyle"), handler("MusicalStyle"));
    EXPECT_EQ(registry.findParentHandler("MusicalInstrument"), handler("MusicalCategory"));
    EXPECT_EQ(registry.findParentHandler("MusicalStyle"), nullptr);
    // Handlers without a sub attribute are no parents of the empty id.
    EXPECT_EQ(registry.findParentHandler(""), nullptr);
}

TEST(AttributeColumnWidths, TheTableAndItsFallback)
{
    // Unknown ids and null get the fallback of 100 wide and 10 minimum. The lookup is
    // case-sensitive: "filename" falls back to 100 and 10, while "FileName" gets 500 and 150.
    const struct
    {
        const char* id;
        int32 width;
        int32 minimum;
    } cases[] = {
        {"FileName", 500, 150}, {"MusicalInstrument", 180, 10}, {"FilePath", 700, 10},
        {"MediaRating", 50, 10}, {"AudioSampleRate", 70, 10},   {"ChunkREX", 100, 10},
        {"NoSuchAttribute", 100, 10}, {"filename", 100, 10},  {nullptr, 100, 10},
    };
    for (const auto& each : cases)
    {
        const WzMedia::ColumnWidthDefault& found = WzMedia::defaultColumnWidth(each.id);
        EXPECT_EQ(found.width, each.width) << (each.id ? each.id : "null");
        EXPECT_EQ(found.minimum, each.minimum) << (each.id ? each.id : "null");
    }
}

// A dependent that records the codes it is sent, in order, so a test can check both how many
// notices came and what they were.
class RegistryNotices : public CmObject
{
public:
    // Overriding one update would hide any other overload of the base class; the using declaration
    // below keeps them visible.
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    using CmObject::update;
    std::vector<int32> codes;
};

TEST_F(RegistryTest, AddingAndRemovingTellTheDependents)
{
    AttributeRegistry& registry = AttributeRegistry::instance();
    auto* notices = new RegistryNotices;
    registry.addDependent(notices);
    EXPECT_EQ(registry.addHandler(nullptr), nullptr);
    // Handed over to the registry: the test never releases it and does not touch the pointer again
    // once the handler is removed.
    auto* user = new WzMedia::StringAttributeHandler("UserText_Mood", u"Mood");
    EXPECT_EQ(registry.addHandler(user), user);
    EXPECT_EQ(registry.handlers().back(), user);
    registry.removeHandler("NoSuchAttribute");
    registry.removeHandler("UserText_Mood");
    EXPECT_EQ(registry.findHandler("UserText_Mood", false), nullptr);
    EXPECT_EQ(registry.handlers().size(), 85u);
    // Four calls, two notices: the real addition and the real removal each send code 1, while
    // adding null and removing an unknown id send nothing.
    EXPECT_EQ(notices->codes, (std::vector<int32>{1, 1}));
    // Detached before its reference is given up, so that no later change to the registry,
    // including its destruction in TearDown, can reach a deleted listener.
    registry.removeDependent(notices);
    notices->releaseRef();
}

TEST_F(RegistryTest, ASecondEntryOfAnIdIsFoundSecond)
{
    AttributeRegistry& registry = AttributeRegistry::instance();
    AttributeHandler* first = handler("MediaComment");
    // A duplicate id is accepted and goes behind the first, so lookups still return the earlier
    // handler.
    registry.addHandler(new WzMedia::StringAttributeHandler("MediaComment", u"Other"));
    EXPECT_EQ(registry.findHandler("MediaComment", false), first);
    // Removal takes the first one; the second is then found.
    registry.removeHandler("MediaComment");
    ASSERT_NE(registry.findHandler("MediaComment", false), nullptr);
    // Told apart by display name, since the standard handler is called "Comment"; the pointer in
    // first is not used after the removal.
    EXPECT_EQ(registry.findHandler("MediaComment", false)->displayName, u"Other");
}

TEST_F(RegistryTest, DestroyEmptiesTheRegistryAndLetsGoOfTheVocabulary)
{
    EXPECT_NE(WzMedia::AttributeDeclarations::getVocabulary(), nullptr);
    // TearDown calls destroy once more, so destroying an already empty registry has to work.
    // instance() must also stay usable afterwards and give a registry without handlers.
    AttributeRegistry::destroy();
    EXPECT_EQ(WzMedia::AttributeDeclarations::getVocabulary(), nullptr);
    EXPECT_TRUE(AttributeRegistry::instance().handlers().empty());
}

TEST_F(RegistryTest, DeclaredAttributesBecomeHiddenHandlers)
{
    WzMedia::AttributeDeclarations& declarations = WzMedia::AttributeDeclarations::instance();
    // Made before the registry was there: heard when it installs itself.
    AttributeRegistry::destroy();
    // Clears leftovers of these ids, so that each registration below is the first of its id.
    declarations.unregisterDefinition("RegistryTestEarlyFlag");
    declarations.unregisterDefinition("RegistryTestLateText");
    declarations.unregisterDefinition("MediaComment");
    ASSERT_TRUE(declarations.registerFlag("RegistryTestEarlyFlag", u"early") != nullptr);
    // A declaration of a standard attribute keeps the standard handler.
    ASSERT_TRUE(declarations.registerDefinition("MediaComment", u"declared", -1, 1,
                                                WzMedia::AttributeDeclaration::kText));
    // Must come after the two declarations: this is the step that turns declarations made without
    // a registry into handlers.
    WzMedia::registerStandardAttributes();
    AttributeRegistry& registry = AttributeRegistry::instance();
    AttributeHandler* early = registry.findHandler("RegistryTestEarlyFlag", false);
    ASSERT_NE(early, nullptr);
    EXPECT_STREQ(early->className(), "WzMedia::BoolAttributeHandler");
    EXPECT_TRUE(early->hidden);
    EXPECT_EQ(early->displayName, u"early");
    // "Comment" rather than "declared", and still visible: a declaration neither renames nor hides
    // the handler that already has its id.
    EXPECT_EQ(registry.findHandler("MediaComment", false)->displayName, u"Comment");
    EXPECT_FALSE(registry.findHandler("MediaComment", false)->hidden);

    // Made afterwards: handed on at once.
    ASSERT_TRUE(declarations.registerDefinition("RegistryTestLateText", u"late", -1, 1,
                                                WzMedia::AttributeDeclaration::kText));
    AttributeHandler* late = registry.findHandler("RegistryTestLateText", false);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->valueType(), 0);
    EXPECT_TRUE(late->hidden);

    // Typed filter values reach the handler of their attribute.
    Variant typed("yes");
    // The flag's handler turns "yes" into "1", the form in which a yes/no value is stored. The
    // text handler below leaves the same word alone.
    WzMedia::AttributeDeclarations::normalizeInput("RegistryTestEarlyFlag", typed);
    EXPECT_EQ(AttributeTesting::variantText(typed), "1");
    Variant untouched("yes");
    WzMedia::AttributeDeclarations::normalizeInput("RegistryTestLateText", untouched);
    EXPECT_EQ(AttributeTesting::variantText(untouched), "yes");

    // Declarations are kept apart from the registry, as the early flag shows, so they are
    // withdrawn by id here instead of being left to the registry's destruction.
    declarations.unregisterDefinition("RegistryTestEarlyFlag");
    declarations.unregisterDefinition("RegistryTestLateText");
    declarations.unregisterDefinition("MediaComment");
}

} // namespace

#include "audio/media/mediafilter.h"
#include "base/archive/fattributes.h"

namespace
{

TEST_F(RegistryTest, ConditionsTakeTheAttributesTextFormWhenMadeNotWhenRead)
{
    // Only a yes/no handler rewrites the value: "yes" becomes "1" and "No" becomes "0", whatever
    // the case, while "maybe" stays as typed. Text attributes, "*" and unregistered ids keep their
    // word.
    const struct
    {
        const char* id;
        Variant typed;
        const char* stored;
    } cases[] = {
        {"TempoSync", Variant("yes"), "1"},
        {"TempoSync", Variant(u"No"), "0"},
        {"TempoSync", Variant("maybe"), "maybe"},
        {"MediaComment", Variant("yes"), "yes"},
        {"*", Variant("yes"), "yes"},
        {"NotRegistered", Variant("yes"), "yes"},
    };
    for (const auto& each : cases)
    {
        WzMedia::Condition made(each.id, each.typed, 0, false);
        EXPECT_EQ(AttributeTesting::variantText(made.value), each.stored) << each.id;
    }
    // Read back from storage, a value stays as it was stored.
    WzMedia::Condition stored("MediaComment", Variant("yes"), 0, false);
    auto* list = new FAttributes;
    stored.storeAttributes(*list);
    // Swapping the id in the stored list yields a yes/no condition that still holds "yes". The
    // constructor could not produce it, as it would have stored "1", so an unchanged value proves
    // that reading does not convert.
    list->setString("attribId", "TempoSync");
    WzMedia::Condition read;
    read.restoreAttributes(*list);
    EXPECT_EQ(AttributeTesting::variantText(read.value), "yes");
    list->releaseRef();
    // A yes/no condition made from "y" matches a medium whose flag is set.
    WzMedia::PAttributes medium;
    medium.setAttribute("TempoSync", Variant("1"), 0);
    // The constructor turns "y" into "1", which equals the medium's stored value; without that
    // conversion the texts would differ.
    WzMedia::Condition flag("TempoSync", Variant("y"), 0, false);
    EXPECT_TRUE(flag.matches(&medium));
}

} // namespace

namespace
{

TEST_F(RegistryTest, ASearchWithoutAttributesCoversEveryVisibleOneThatSuitsTheWord)
{
    // The expected counts come from the registry itself, so they follow the standard set. Numbers
    // are types 1 to 3, which includes yes/no attributes; signatures (4) and attributes without a
    // value type (-1) belong to neither group.
    int32 texts = 0;
    int32 numbers = 0;
    for (AttributeHandler* each : AttributeRegistry::instance().handlers())
    {
        if (each->hidden) continue;
        if (each->valueType() == 0) ++texts;
        if (each->valueType() >= 1 && each->valueType() <= 3) ++numbers;
    }
    ASSERT_GT(texts, 0);
    // With no numeric attributes, "kick" and "808" would expect the same count and the difference
    // between them would go untested.
    ASSERT_GT(numbers, 0);
    const struct
    {
        const char* word;
        int32 conditions;
    } cases[] = {{"kick", texts}, {"808", texts + numbers}, {"take2", texts + numbers}};
    // A digit anywhere in the word brings in the numeric attributes: "take2" covers as many as
    // "808", whereas "kick" covers text alone.
    for (const auto& each : cases)
    {
        WzMedia::MultiAttributeFilter row;
        row.searchString.assign(each.word);
        // The conditions exist only after rebuild, which here turns the single word into one
        // compound filter with a condition per attribute.
        row.rebuild();
        ASSERT_EQ(row.countFilters(), 1) << each.word;
        auto* word = static_cast<WzMedia::CompoundFilter*>(row.getFilter(0));
        EXPECT_EQ(word->type, 1);
        EXPECT_EQ(word->countFilters(), each.conditions) << each.word;
        for (int32 i = 0; i < word->countFilters(); ++i)
        {
            auto* condition = static_cast<WzMedia::Condition*>(word->getFilter(i));
            Veltraxon::String id(condition->attribId);
            // findHandler takes 8-bit ids, so a copy of the condition's id is converted in place
            // to UTF-8, which is code page 65001.
            id.toMultiByte(65001);
            AttributeHandler* searched = AttributeRegistry::instance().findHandler(id.text8(), false);
            ASSERT_NE(searched, nullptr);
            EXPECT_FALSE(searched->hidden) << id.text8();
        }
    }
    // A range without attributes covers the visible numeric ones.
    WzMedia::MultiAttributeFilter range;
    // Only the lower limit is set, leaving the range open above: the rating of 4 below passes a
    // limit of 3. That medium carries no other attribute, so with type 1 a single matching
    // condition is enough.
    range.op = WzMedia::MultiAttributeFilter::kRangeMode;
    range.lowerLimit = Variant(int64(3));
    range.rebuild();
    EXPECT_EQ(range.countFilters(), numbers);
    EXPECT_EQ(range.type, 1);
    WzMedia::PAttributes rated;
    rated.setAttribute("MediaRating", Variant(int64(4)), 0);
    EXPECT_TRUE(range.matches(&rated));
}

} // namespace

#include "media/attributes/columnhandlers.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

namespace
{

TEST(TimeCodeColumns, TheDisplayOfAFrameRate)
{
    // Rates match within a small tolerance: 29.9704 counts as 29.97 and 60.0005 as 60, but 29.9 is
    // too far off and falls back to seconds. The drop flag matters at 30 and 29.97 and is ignored
    // at 25. Zero and negative rates give -1, meaning no frame display at all.
    const struct
    {
        double rate;
        bool drop;
        int32 type;
    } cases[] = {
        {29.9704, false, TTimeDomain::kFrames2997}, {29.9, false, TTimeDomain::kSeconds},
        {30.0, true, TTimeDomain::kFrames30Drop},   {29.97, true, TTimeDomain::kFrames2997Drop},
        {30.0, false, TTimeDomain::kFrames30},      {25.0, true, TTimeDomain::kFrames25},
        {23.976, false, TTimeDomain::kFrames23976}, {60.0005, false, TTimeDomain::kFrames60},
        {0.0, false, -1},                            {-24.0, false, -1},
    };
    for (const auto& each : cases)
        EXPECT_EQ(WzMedia::TimeCodeAttributeHandler::domainForFrameRate(each.rate, each.drop), each.type)
            << each.rate << (each.drop ? " drop" : "");
    // A rate of its own keeps seconds: the same text as a medium without frames.
    Veltraxon::String own, seconds;
    WzMedia::TimeCodeAttributeHandler::formatTime(75.0, 29.9, false, own);
    WzMedia::TimeCodeAttributeHandler::formatTime(75.0, 1000.0, false, seconds);
    EXPECT_FALSE(own.isEmpty());
    EXPECT_EQ(AttributeTesting::utf8(own), AttributeTesting::utf8(seconds));
    Veltraxon::String frames;
    WzMedia::TimeCodeAttributeHandler::formatTime(75.0, 25.0, false, frames);
    // At 25 frames the same 75 seconds read differently, which shows that the equality above comes
    // from the fallback and not from formatTime ignoring the rate.
    EXPECT_NE(AttributeTesting::utf8(frames), AttributeTesting::utf8(own));
}

// The digits of a text ("48 000" and "48.000" read 48000).
std::string timeCodeDigits(const Veltraxon::String& text)
{
    std::string digits;
    // Keeps ASCII digits alone, so a grouping sign is dropped even when it takes several bytes in
    // UTF-8.
    for (char c : AttributeTesting::utf8(text))
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

TEST(TimeCodeColumns, SamplesCountAtTheFilesOwnRate)
{
    // Creating a transport makes it the global one. formatTime is not passed a transport, so this
    // is how the display type set below reaches it.
    auto* transport = new TGTransport;
    ASSERT_EQ(TGTransport::getGlobal(), transport);
    transport->setTimeDomainType(TTimeDomain::kSamples);
    const struct
    {
        double fileRate; // 0: none
        double frameRate;
        bool fileRateShown;
    } cases[] = {{48000.0, 0.0, true}, {96000.0, 0.0, true}, {0.0, 0.0, false}, {96000.0, 25.0, false}};
    // Two seconds at 48000 must read 96000, and at 96000 they read 192000. A file rate of 0 leaves
    // the count to the transport, and a frame rate of 25 takes precedence over the file rate and
    // gives time code.
    for (const auto& each : cases)
    {
        Veltraxon::String text;
        WzMedia::TimeCodeAttributeHandler::formatTime(2.0, each.frameRate, false, text, each.fileRate);
        // Otherwise the text as without a file rate: the transport's count,
        // or the frame rate's time code.
        Veltraxon::String without;
        WzMedia::TimeCodeAttributeHandler::formatTime(2.0, each.frameRate, false, without);
        if (each.fileRateShown)
            EXPECT_EQ(timeCodeDigits(text), std::to_string(int64(2 * each.fileRate))) << AttributeTesting::utf8(text);
        else
            EXPECT_EQ(AttributeTesting::utf8(text), AttributeTesting::utf8(without)) << each.fileRate;
        EXPECT_FALSE(text.isEmpty());
    }
    // In any other display the file's rate changes nothing.
    transport->setTimeDomainType(TTimeDomain::kSeconds);
    Veltraxon::String at48, at96;
    WzMedia::TimeCodeAttributeHandler::formatTime(2.0, 0.0, false, at48, 48000.0);
    WzMedia::TimeCodeAttributeHandler::formatTime(2.0, 0.0, false, at96, 96000.0);
    EXPECT_EQ(AttributeTesting::utf8(at48), AttributeTesting::utf8(at96));
    // Drops the test's reference; the check that follows makes sure no global transport, with its
    // changed display type, is left for later tests.
    transport->releaseRef();
    EXPECT_EQ(TGTransport::getGlobal(), nullptr);
}

} // namespace
