#include "base/strings/fstringtable.h"

#include "base/strings/utranslator.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <string>

using Veltraxon::String;

namespace
{

std::u16string wide(const char16* text)
{
    return text ? std::u16string(text) : std::u16string(u"<null>");
}

// Rows: ids deliberately unordered, with a duplicate and a negative one.
class CmStringTableTest : public ::testing::Test
{
protected:
    CmStringTable table;

    void SetUp() override
    {
        table.add(7, u"seven");
        table.add(3, u"three");
        table.add(7, u"seven again");
        table.add(-5, u"minus five");
        table.add(9, nullptr);
    }
};

} // namespace

TEST_F(CmStringTableTest, RowsKeepTheirOrderIdsAndTexts)
{
    ASSERT_EQ(table.count(), 5);
    EXPECT_EQ(table.id(0), 7);
    EXPECT_EQ(table.id(3), -5);
    EXPECT_EQ(wide(table.text(1)), u"three");
    EXPECT_EQ(wide(table.text16(2)), u"seven again");
    EXPECT_STREQ(table.text8(3), "minus five");
    EXPECT_EQ(wide(table.text(3)), u"minus five"); // and back to 16-bit
    EXPECT_EQ(wide(table.text(4)), u"");           // a null text is the empty text
}

TEST_F(CmStringTableTest, LookupsByIdAnswerTheFirstRow)
{
    EXPECT_EQ(wide(table.textById(7)), u"seven");
    EXPECT_EQ(wide(table.text16ById(7)), u"seven");
    EXPECT_STREQ(table.text8ById(7), "seven");
    EXPECT_EQ(wide(table.textById(-5)), u"minus five");
    EXPECT_EQ(table.textById(4), nullptr);
    EXPECT_EQ(table.text8ById(4), nullptr);
    EXPECT_EQ(table.text16ById(4), nullptr);
}

TEST_F(CmStringTableTest, GetTextAssignsOrLeavesTheDestination)
{
    String destination("kept");
    EXPECT_FALSE(table.getText(42, destination));
    EXPECT_TRUE(destination == "kept");
    EXPECT_FALSE(destination.isWide());

    EXPECT_TRUE(table.getText(3, destination));
    EXPECT_TRUE(destination.isWide());
    EXPECT_TRUE(destination == u"three");

    // An empty row text is still a text.
    EXPECT_TRUE(table.getText(9, destination));
    EXPECT_TRUE(destination.isEmpty());
}

TEST_F(CmStringTableTest, IdsOfTextsMatchExactlyOverTheWholeText)
{
    struct Case
    {
        const char16* text;
        int32 expected;
    };
    const Case cases[] = {
        {u"three", 3},    {u"seven again", 7}, {u"minus five", -5}, {u"Three", -1}, // case differs
        {u"THREE", -1},   {u"thre", -1},                                            // a prefix of a row
        {u"three ", -1},                                                            // longer than a row
        {u"seven", 7}, // the first of the rows with id 7
        {u"", 9},      // the empty row
        {u"nothing", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.idOf(c.text), c.expected) << std::string(wide(c.text).begin(), wide(c.text).end());

    int32 id = 1234;
    EXPECT_FALSE(table.findId(u"Seven", id));
    EXPECT_EQ(id, 1234);
    EXPECT_TRUE(table.findId(u"minus five", id));
    EXPECT_EQ(id, -5);
    EXPECT_EQ(table.idOf(nullptr), -1);
}

TEST_F(CmStringTableTest, IndexesOutsideTheTableAnswerNothing)
{
    for (int32 row : {-1, 5, 100})
    {
        EXPECT_EQ(table.text(row), nullptr);
        EXPECT_EQ(table.text8(row), nullptr);
        EXPECT_EQ(table.text16(row), nullptr);
        EXPECT_EQ(table.id(row), -1);
    }
    CmStringTable empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.textById(0), nullptr);
    EXPECT_EQ(empty.idOf(u""), -1);
}

TEST(CmStringWithId, CopiesKeepTheId)
{
    CmStringWithId row(12, u"twelve");
    CmObject* copy = row.clone();
    ASSERT_TRUE(copy->isTypeOf("CmStringWithId"));
    EXPECT_TRUE(copy->isA("CmString"));
    EXPECT_EQ(static_cast<CmStringWithId*>(copy)->getId(), 12);
    EXPECT_TRUE(*static_cast<CmStringWithId*>(copy) == u"twelve");
    copy->releaseRef();
}

// ---------------------------------------------------------------------------
// The translated table

namespace
{

// A loaded translator for one test, reset again afterwards.
class TranslatedTableTest : public ::testing::Test
{
protected:
    QuivraTesting::ScopedTranslation translation;
};

} // namespace

TEST_F(TranslatedTableTest, TextsAreTranslatedOnFirstUseAndKept)
{
    translation.add(u"fst equals", u"ist gleich");
    translation.add(u"fst contains", u"enthält");
    const UTranslatedString equals(u"fst equals");
    const UTranslatedString contains(u"fst contains");
    const FTranslatedStringTable::Row rows[] = {{0, &equals}, {1, &contains}, {0, &contains}};
    FTranslatedStringTable table(rows, 3);

    ASSERT_EQ(table.count(), 3);
    EXPECT_EQ(table.id(2), 0);
    EXPECT_EQ(wide(table.textById(0)), u"ist gleich"); // the first row of id 0
    EXPECT_EQ(wide(table.text16ById(1)), u"enthält");
    EXPECT_EQ(table.text16(1), table.text(1));
    EXPECT_EQ(table.idOf(u"enthält"), 1);
    EXPECT_EQ(table.idOf(u"fst contains"), -1); // the source key is not the text
    EXPECT_EQ(table.idOf(u"Enthält"), -1);

    // The translation is kept once asked for.
    {
        QuivraTesting::ScopedTranslation changed;
        changed.add(u"fst equals", u"gleich");
        EXPECT_EQ(wide(table.text(0)), u"ist gleich");
    }
}

TEST_F(TranslatedTableTest, HasNo8BitTexts)
{
    const UTranslatedString omits(u"fst omits");
    const FTranslatedStringTable::Row rows[] = {{2, &omits}};
    FTranslatedStringTable table(rows, 1);
    EXPECT_EQ(table.text8(0), nullptr);
    EXPECT_EQ(table.text8ById(2), nullptr); // a known identifier
    EXPECT_NE(table.textById(2), nullptr);
}

TEST_F(TranslatedTableTest, UntranslatedRowsAnswerTheEmptyTextNotNull)
{
    // An empty translation and an empty key both leave the row without text.
    translation.add(u"fst is empty", u"");
    const UTranslatedString emptyTranslation(u"fst is empty");
    const UTranslatedString emptyKey(u"");
    const FTranslatedStringTable::Row rows[] = {{3, &emptyTranslation}, {4, &emptyKey}, {5, nullptr}};
    FTranslatedStringTable table(rows, 3);
    for (int32 row = 0; row < 3; ++row)
    {
        ASSERT_NE(table.text(row), nullptr) << row;
        EXPECT_EQ(wide(table.text(row)), u"") << row;
        ASSERT_NE(table.text16(row), nullptr) << row;
        EXPECT_EQ(wide(table.text16(row)), u"") << row;
    }
    String destination("kept");
    EXPECT_TRUE(table.getText(3, destination));
    EXPECT_TRUE(destination.isEmpty());
    EXPECT_EQ(table.idOf(u""), 3);
}

TEST_F(TranslatedTableTest, IndexesOutsideTheTableAnswerNothing)
{
    const UTranslatedString omits(u"fst omits");
    const FTranslatedStringTable::Row rows[] = {{2, &omits}};
    FTranslatedStringTable table(rows, 1);
    EXPECT_EQ(table.text(1), nullptr);
    EXPECT_EQ(table.text(-1), nullptr);
    EXPECT_EQ(table.id(1), -1);

    FTranslatedStringTable none(nullptr, 4);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.textById(2), nullptr);
    FTranslatedStringTable negative(rows, -1);
    EXPECT_EQ(negative.count(), 0);
}
