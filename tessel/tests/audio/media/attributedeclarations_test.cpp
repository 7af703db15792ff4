/*
 * Checks that attribute declarations are kept in one shared list and passed on to whichever
 * vocabulary is installed. Entries made earlier are replayed when a vocabulary is installed, later
 * ones reach it as they are made, and typed input and searchable names are routed through it. The
 * list and the vocabulary pointer are shared by the whole program, so the fixture takes the
 * vocabulary out before a test and cleans up both afterwards.
 */
#include "audio/media/attributedeclarations.h"

#include "base/strings/variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using WzMedia::AttributeDeclaration;
using WzMedia::AttributeDeclarations;

class HeardVocabulary : public WzMedia::IAttributeVocabulary
{
public:
    void declare(const AttributeDeclaration& declaration) override { heard.push_back(declaration.key); }
    void normalizeInput(const char* key, Variant& value) override
    {
        normalized.push_back(key);
        // Turning the input into an integer makes the call visible: the text "yes" comes out as
        // kInteger here and stays kString8 when no vocabulary is installed.
        value = Variant(int64(1));
    }
    void listSearchable(std::vector<Searchable>& out) override { out.push_back({"Searched", 0}); }
    std::vector<std::string> heard;
    std::vector<std::string> normalized;
};

class DeclarationsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previous = AttributeDeclarations::getVocabulary();
        AttributeDeclarations::setVocabulary(nullptr);
    }
    void TearDown() override
    {
        // The keys go before the previous vocabulary returns, because installing one replays the
        // kept declarations and it would hear the test's keys.
        for (const char* key : {"DeclaredFirst", "DeclaredLater", "DeclaredText"})
            AttributeDeclarations::instance().unregisterDefinition(key);
        AttributeDeclarations::setVocabulary(previous);
    }
    WzMedia::IAttributeVocabulary* previous = nullptr;
};

TEST_F(DeclarationsTest, TheVocabularyHearsEarlierDeclarationsOnceAndLaterOnesAtOnce)
{
    AttributeDeclarations& declarations = AttributeDeclarations::instance();
    AttributeDeclaration* first = declarations.registerFlag("DeclaredFirst", u"first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, AttributeDeclaration::kYesNo);
    // The same entry for a second registration; nothing for an empty key.
    EXPECT_EQ(declarations.registerFlag("DeclaredFirst", u"again"), first);
    EXPECT_EQ(first->displayName, u"first");
    EXPECT_EQ(declarations.registerFlag("", u"none"), nullptr);
    // A key that is taken makes registerDefinition answer false, where registerFlag hands back the
    // existing entry.
    EXPECT_FALSE(declarations.registerDefinition("DeclaredFirst", u"twice", -1, 1));

    HeardVocabulary vocabulary;
    AttributeDeclarations::setVocabulary(&vocabulary);
    // A copy, since heard goes on growing. The test looks only for its own key, as other
    // declarations may be replayed with it.
    std::vector<std::string> early = vocabulary.heard;
    EXPECT_NE(std::find(early.begin(), early.end(), "DeclaredFirst"), early.end());
    ASSERT_TRUE(declarations.registerDefinition("DeclaredText", u"text", -1, 1, AttributeDeclaration::kText));
    EXPECT_EQ(vocabulary.heard.back(), "DeclaredText");
    EXPECT_EQ(declarations.find("DeclaredText")->kind, AttributeDeclaration::kText);
    // Exactly one more than at installation: the new key was heard once and the earlier ones were
    // not replayed again.
    EXPECT_EQ(vocabulary.heard.size(), early.size() + 1);

    Variant typed("yes");
    AttributeDeclarations::normalizeInput("DeclaredText", typed);
    EXPECT_EQ(vocabulary.normalized, std::vector<std::string>{"DeclaredText"});
    EXPECT_EQ(typed.getKind(), Variant::kInteger);

    EXPECT_EQ(AttributeDeclarations::listSearchable().size(), 1u);

    // Taken out: declarations are only kept, values stay as typed.
    AttributeDeclarations::setVocabulary(nullptr);
    ASSERT_NE(declarations.registerFlag("DeclaredLater", u"later"), nullptr);
    EXPECT_EQ(vocabulary.heard.back(), "DeclaredText");
    Variant kept("yes");
    AttributeDeclarations::normalizeInput("DeclaredText", kept);
    EXPECT_EQ(kept.getKind(), Variant::kString8);
    EXPECT_TRUE(AttributeDeclarations::listSearchable().empty());
    EXPECT_TRUE(declarations.unregisterDefinition("DeclaredLater"));
    EXPECT_EQ(declarations.find("DeclaredLater"), nullptr);
    EXPECT_FALSE(declarations.unregisterDefinition("DeclaredLater"));
}

// What a test sets aside comes back as the same entries; what it declared
// inside goes, and a vocabulary installed by the end hears the entries back.
TEST_F(DeclarationsTest, ATestScopeSetsTheDeclarationsAsideAndPutsTheSameEntriesBack)
{
    AttributeDeclarations& declarations = AttributeDeclarations::instance();
    AttributeDeclaration* first = declarations.registerFlag("DeclaredFirst", u"first");
    ASSERT_NE(first, nullptr);
    // Set by hand, so that finding it after the scope shows the entry itself was kept and not
    // declared anew.
    first->visible = true;
    HeardVocabulary vocabulary;
    {
        WzMedia::AttributeDeclarationsTestScope scope;
        EXPECT_EQ(declarations.find("DeclaredFirst"), nullptr);
        ASSERT_TRUE(declarations.registerDefinition("DeclaredText", u"inside", -1, 1, AttributeDeclaration::kText));
        AttributeDeclarations::setVocabulary(&vocabulary);
        EXPECT_EQ(vocabulary.heard, std::vector<std::string>{"DeclaredText"});
        // Emptied so that whatever is found after the scope was heard at its end.
        vocabulary.heard.clear();
    }
    EXPECT_EQ(declarations.find("DeclaredFirst"), first);
    EXPECT_TRUE(first->visible);
    EXPECT_EQ(declarations.find("DeclaredText"), nullptr);
    EXPECT_NE(std::find(vocabulary.heard.begin(), vocabulary.heard.end(), "DeclaredFirst"), vocabulary.heard.end());
    EXPECT_EQ(std::find(vocabulary.heard.begin(), vocabulary.heard.end(), "DeclaredText"), vocabulary.heard.end());
    // The vocabulary is a local, so the shared pointer has to let go of it before the test
    // returns.
    AttributeDeclarations::setVocabulary(nullptr);
}

} // namespace
