/*
 * Checks the per-category defaults of the media filters: creation by registered name, lookup by id
 * and by value, sharing between clones, and a store and restore through an FAttributes list. The
 * tests fill CmLinkedList objects, hand them to a FilterDefaults on the stack and release their
 * own reference right away. What is asserted afterwards therefore also relies on FilterDefaults
 * keeping a reference itself.
 */
#include "audio/media/filterdefaults.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/fclass.h"
#include "base/strings/fstring.h"
#include "base/values/cmvariant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using WzMedia::CategoryDefaults;
using WzMedia::CategoryValue;
using WzMedia::FilterDefaults;

// The caller gets the list with a reference to release. No pointer to the strings is kept here, so
// ownership is set before the first of them is added.
CmLinkedList* stringsOf(const std::vector<const char*>& texts)
{
    auto* list = new CmLinkedList;
    list->ownership = 1;
    for (const char* text : texts) list->add(new CmString(text));
    return list;
}

TEST(FilterDefaultsTest, RegisteredUnderPlainNamesAnsweringFullOnes)
{
    const struct
    {
        const char* registered;
        const char* answered;
    } cases[] = {{"CategoryValue", "WzMedia::CategoryValue"},
                 {"CategoryDefaults", "WzMedia::CategoryDefaults"},
                 {"FilterDefaults", "WzMedia::FilterDefaults"}};
    for (const auto& each : cases)
    {
        // The registry key is the plain name, while className() and isA() answer with the
        // namespace in front, so the two columns cannot be merged.
        CmObject* made = FClassRegistry::instance()->createInstance(each.registered);
        ASSERT_NE(made, nullptr) << each.registered;
        EXPECT_STREQ(made->className(), each.answered);
        EXPECT_TRUE(made->isA(each.answered));
        made->releaseRef();
    }
}

TEST(FilterDefaultsTest, LookupsOfIdsAndValues)
{
    FilterDefaults defaults;
    EXPECT_EQ(defaults.findCategoryDefaults("MusicalCharacter"), nullptr);
    auto* list = new CmLinkedList;
    list->ownership = 1;
    auto* character = new CategoryDefaults("MusicalCharacter");
    character->addValue(new CategoryValue(nullptr));
    character->addValue(new CategoryValue(new CmVariant(int64(3))));
    character->addValue(new CategoryValue(new CmVariant("Dark")));
    list->add(character);
    defaults.setCategoryDefaults(list);
    list->releaseRef();
    // The raw pointer is still good after the release above, because defaults holds the list and
    // the list holds the entry.
    EXPECT_EQ(defaults.findCategoryDefaults("MusicalCharacter"), character);
    // Ids have to match exactly: another case misses, and so does an id one letter short.
    EXPECT_EQ(defaults.findCategoryDefaults("musicalcharacter"), nullptr);
    EXPECT_EQ(defaults.findCategoryDefaults("MusicalCharacte"), nullptr);
    EXPECT_EQ(defaults.findCategoryDefaults(nullptr), nullptr);

    // The probes are variants of their own, so a hit means equal content and not the same address.
    // The entry without a variant stands first in the list and must not upset the search.
    CmVariant three(int64(3));
    CmVariant dark("Dark");
    CmVariant other(int64(4));
    ASSERT_NE(character->findValue(&three), nullptr);
    EXPECT_EQ(character->findValue(&three)->value->getInt(), 3);
    EXPECT_NE(character->findValue(&dark), nullptr);
    EXPECT_EQ(character->findValue(&other), nullptr);
    // A null probe finds nothing, although one entry has a null value.
    EXPECT_EQ(character->findValue(nullptr), nullptr);

    // A copy shares the lists.
    FilterDefaults* copy = static_cast<FilterDefaults*>(defaults.clone());
    EXPECT_EQ(copy->getCategoryDefaults(), defaults.getCategoryDefaults());
    copy->releaseRef();
}

TEST(FilterDefaultsTest, ValuesFlagsAndCategoriesComeBackInOrder)
{
    auto* entry = new CategoryDefaults("MusicalStyle");
    entry->flags = CategoryDefaults::kKeepOneSelected | CategoryDefaults::kExclusive;
    entry->addValue(new CategoryValue(new CmVariant("Rock")));
    entry->addValue(new CategoryValue(new CmVariant(int64(7))));
    entry->addValue(new CategoryValue(new CmVariant(u"Jazz")));
    auto* entries = new CmLinkedList;
    entries->ownership = 1;
    entries->add(entry);
    FilterDefaults defaults;
    defaults.setCategoryDefaults(entries);
    entries->releaseRef();
    CmLinkedList* categories = stringsOf({"MusicalCategory", "MusicalInstrument", "FileType"});
    defaults.setCategories(categories);
    categories->releaseRef();

    auto* stored = new FAttributes;
    ASSERT_TRUE(defaults.storeAttributes(*stored));
    FilterDefaults back;
    ASSERT_TRUE(back.restoreAttributes(*stored));
    EXPECT_EQ(back.categoryIds(), (std::vector<std::string>{"MusicalCategory", "MusicalInstrument", "FileType"}));
    CategoryDefaults* read = back.findCategoryDefaults("MusicalStyle");
    ASSERT_NE(read, nullptr);
    // The two flags set above, or-ed together, as the plain number that is stored.
    EXPECT_EQ(read->flags, 3);
    ASSERT_EQ(read->values->count(), 3);
    // A narrow text, an integer and a wide text went in, so they are compared as text: the integer
    // 7 reads "7".
    const char* expected[] = {"Rock", "7", "Jazz"};
    for (int32 i = 0; i < 3; ++i)
    {
        auto* value = static_cast<CategoryValue*>(read->values->at(i));
        ASSERT_NE(value->value, nullptr);
        Veltraxon::String text;
        ASSERT_TRUE(value->value->toString(text));
        // 65001 is the code page number of UTF-8; the conversion happens in place, before text8()
        // is read.
        text.toMultiByte(65001);
        EXPECT_STREQ(text.text8(), expected[i]);
    }
    stored->releaseRef();

    // Empty stored lists keep what the defaults had.
    FAttributes empty;
    // Restoring from a list without the keys still counts as success.
    ASSERT_TRUE(back.restoreAttributes(empty));
    EXPECT_EQ(back.categoryIds().size(), 3u);
    EXPECT_NE(back.findCategoryDefaults("MusicalStyle"), nullptr);
}

} // namespace
