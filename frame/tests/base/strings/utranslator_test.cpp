/*
 * Exercises the translation table and what is built on it: lookups, the binary interface, texts
 * that cache their translation, and message formatting. Most tests fill a translator of their own
 * with entries of a language code, a key and a text, then read them back by key. Several compare
 * pointers as well as texts, because a returned pointer tells whether the caller's key or a pooled
 * text came back. The tests of the host classes and of cached texts go through the program-wide
 * translator, whose state outlives a single test.
 */
#include "base/strings/utranslator.h"

#include "base/notify/fhostclasses.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Veltraxon::tresult;

// Copies the text so that EXPECT_EQ compares characters and not addresses. Null gets a visible
// marker, since a std::u16string must not be built from a null pointer.
std::u16string text(const char16* t)
{
    return t ? std::u16string(t) : std::u16string(u"<null>");
}

// A translator of its own, loaded with the current language `code`.
struct LoadedTranslator
{
    // The code is set before any text is added, because addTranslation keeps or drops a text
    // according to it. Without setLoaded(true) the lookups would just return their keys.
    explicit LoadedTranslator(const char8* code = "de")
    {
        translator.setCurrentCode(code);
        translator.setLoaded(true);
    }
    UTranslator translator;
};

} // namespace

TEST(UTranslator, LookupsAreExactAndTheFirstTranslationWins)
{
    LoadedTranslator loaded;
    UTranslator& t = loaded.translator;
    EXPECT_TRUE(t.addTranslation(u"Cancel", "de", u"Abbrechen"));
    EXPECT_FALSE(t.addTranslation(u"Cancel", "de", u"Later")) << "the first one read wins";
    EXPECT_EQ(text(t.translate(u"Cancel")), u"Abbrechen");
    // The key is held in a variable so that the same pointer can be compared: a miss returns the
    // caller's pointer itself, not a copy of its text.
    const char16* lower = u"cancel";
    EXPECT_EQ(t.translate(lower), lower) << "keys are case-sensitive: the key itself comes back";
    EXPECT_EQ(t.translate(nullptr), nullptr);
    EXPECT_FALSE(t.addTranslation(u"Save", "fr", u"Enregistrer")) << "other languages are dropped";
    EXPECT_EQ(text(t.translate(u"Save")), u"Save");
}

TEST(UTranslator, EqualsSignStandsForTheKeyButTwoAreKept)
{
    LoadedTranslator loaded;
    UTranslator& t = loaded.translator;
    // Only a translation that is exactly "=" is the shorthand. As soon as anything follows the
    // sign, the text is stored as it stands.
    ASSERT_TRUE(t.addTranslation(u"OK", "de", u"="));
    ASSERT_TRUE(t.addTranslation(u"Two", "de", u"=="));
    ASSERT_TRUE(t.addTranslation(u"More", "de", u"=x"));
    const char16* key = u"OK";
    const char16* ok = t.translate(key);
    EXPECT_EQ(text(ok), u"OK");
    EXPECT_NE(ok, key) << "a pool copy of the key, not the caller's";
    EXPECT_EQ(text(t.translate(u"Two")), u"==");
    EXPECT_EQ(text(t.translate(u"More")), u"=x");
}

TEST(UTranslator, DefaultLanguageTextsServeWhereTheCurrentHasNone)
{
    LoadedTranslator loaded;
    UTranslator& t = loaded.translator;
    EXPECT_TRUE(t.addTranslation(u"Cancel", "us", u"Abort"));
    // Dropping such a text loses nothing, since a lookup that finds no entry gives the key anyway.
    EXPECT_FALSE(t.addTranslation(u"Same", "us", u"Same")) << "a text equal to its key is not kept";
    EXPECT_EQ(t.countDefaultTexts(), 1);
    EXPECT_EQ(text(t.translate(u"Cancel")), u"Abort");
    // The current language wins once it has the key.
    ASSERT_TRUE(t.addTranslation(u"Cancel", "de", u"Abbrechen"));
    EXPECT_EQ(text(t.translate(u"Cancel")), u"Abbrechen");
}

TEST(UTranslator, KeysEqualInTheirFirst30UnitsHashAlikeAndAreToldApart)
{
    const std::u16string common(30, u'k');
    const std::u16string first = common + u"one";
    const std::u16string second = common + u"two";
    // The endings "one" and "two" lie behind the 30 shared units and do not enter the hash, so
    // both keys land in the same bucket. The lookups further down then have to compare whole keys
    // to tell them apart. For the short key "AB" below, 65 * 63 + 66 is 4161, which leaves 65
    // modulo 2048.
    EXPECT_EQ(UTranslator::hashKey(first.c_str(), 2048), UTranslator::hashKey(second.c_str(), 2048));
    EXPECT_EQ(UTranslator::hashKey(u"", 2048), 0);
    EXPECT_EQ(UTranslator::hashKey(nullptr, 2048), 0);
    // h = u0 mod n, then (h * 63 + u) mod n; units are signed 16-bit.
    EXPECT_EQ(UTranslator::hashKey(u"AB", 2048), static_cast<int32>((65u * 63u + 66u) % 2048u));
    // As a signed unit 0x8000 is -32768, which as uint32 is 4294934528, a multiple of 2048. The
    // expected bucket is therefore 0, and no negative index can arise.
    const char16 high[] = {0x8000, 0};
    EXPECT_EQ(UTranslator::hashKey(high, 2048), static_cast<int32>(static_cast<uint32>(-32768) % 2048u));

    LoadedTranslator loaded;
    UTranslator& t = loaded.translator;
    ASSERT_TRUE(t.addTranslation(first.c_str(), "de", u"eins"));
    ASSERT_TRUE(t.addTranslation(second.c_str(), "de", u"zwei"));
    EXPECT_EQ(text(t.translate(first.c_str())), u"eins");
    EXPECT_EQ(text(t.translate(second.c_str())), u"zwei");
}

TEST(UTranslator, FindKeySearchesTheDefaultTextsOnlyWhileTheTableIsEmpty)
{
    LoadedTranslator loaded;
    UTranslator& t = loaded.translator;
    ASSERT_TRUE(t.addTranslation(u"Cancel", "us", u"Abort"));
    EXPECT_EQ(text(t.findKey(u"Abort")), u"Cancel");
    EXPECT_EQ(t.findKey(nullptr), nullptr);
    // The first entry in the current language changes where findKey looks, so "Abort", found a
    // moment ago, is no longer found below.
    ASSERT_TRUE(t.addTranslation(u"Save", "de", u"Sichern"));
    EXPECT_EQ(text(t.findKey(u"Sichern")), u"Save");
    EXPECT_EQ(t.findKey(u"Abort"), nullptr) << "with entries, the default texts are not searched";
    t.setTranslationOff(true);
    // With translation off the reverse lookup gives null, unlike translate, which then hands back
    // its argument.
    EXPECT_EQ(t.findKey(u"Sichern"), nullptr);
}

TEST(UTranslator, UntilLoadedOrWithTranslationOffEveryLookupIsTheKey)
{
    UTranslator t;
    t.setCurrentCode("de");
    // Texts can be added before the load is declared finished; they are stored but stay out of
    // sight until setLoaded(true).
    ASSERT_TRUE(t.addTranslation(u"Yes", "de", u"Ja"));
    const char16* key = u"Yes";
    EXPECT_EQ(t.translate(key), key);
    t.setLoaded(true);
    EXPECT_EQ(text(t.translate(key)), u"Ja");
    t.setTranslationOff(true);
    EXPECT_EQ(t.translate(key), key);
}

TEST(UTranslator, ASecondDeclarationOfALanguageKeepsTheFirstName)
{
    UTranslator t;
    EXPECT_NE(t.addLanguage("de", u"Deutsch"), 0);
    EXPECT_EQ(t.addLanguage("de", u"German"), 0);
    // "deu" is cut to "de" and so counts as declared already. Result 0 means nothing was added,
    // and the count below stays at 2.
    EXPECT_EQ(t.addLanguage("deu", u"Other"), 0) << "the first two characters decide";
    EXPECT_NE(t.addLanguage("fr", u"Fran\u00e7ais"), 0);
    ASSERT_EQ(t.countLanguages(), 2);
    EXPECT_EQ(text(t.getLanguageName(0)), u"Deutsch");
    EXPECT_STREQ(t.getLanguageCodeAt(1), "fr");
    // An index outside 0 to count - 1, on either side, gives null.
    EXPECT_EQ(t.getLanguageName(2), nullptr);
    EXPECT_EQ(t.getLanguageCodeAt(-1), nullptr);
}

TEST(UTranslator, PoolTextsStayWhereTheyAreAcrossLaterAdditions)
{
    LoadedTranslator loaded;
    UTranslator& t = loaded.translator;
    ASSERT_TRUE(t.addTranslation(u"first", "de", u"erster"));
    // This pointer is kept across all the additions below. Holders such as UTranslatedString cache
    // what they get, so a pool that moved its texts while growing would leave them with dangling
    // pointers.
    const char16* first = t.translate(u"first");
    // Far more than one 40,960-byte chunk, and one text larger than a chunk.
    const std::u16string large(30000, u'x');
    // 30,000 units of two bytes are 60,000 bytes, more than one chunk holds.
    ASSERT_TRUE(t.addTranslation(u"large", "de", large.c_str()));
    for (int i = 0; i < 3000; ++i)
    {
        // The last character differs for each i, so no key repeats and each one adds an entry.
        // From 25 dots on it lies behind the first 30 units, so keys that agree up to there also
        // share a bucket.
        const std::u16string key = u"key " + std::u16string(1, static_cast<char16>(u'A' + i % 26)) +
                                   std::u16string(static_cast<std::size_t>(i % 40), u'.') +
                                   std::u16string(1, static_cast<char16>(0x100 + i));
        t.addTranslation(key.c_str(), "de", u"some translated text of a fair length");
    }
    EXPECT_EQ(text(first), u"erster");
    EXPECT_EQ(t.translate(u"first"), first);
    EXPECT_EQ(text(t.translate(u"large")), large);
}

TEST(UTranslator, TranslateIntoWritesAtMostTheSizeAndAlwaysTheZero)
{
    LoadedTranslator loaded;
    UTranslator& t = loaded.translator;
    ASSERT_TRUE(t.addTranslation(u"Delete", "de", u"L\u00f6schen"));
    char16 buffer[8];
    // The filler makes a write beyond the given size visible.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(t.translateInto(u"Delete", buffer, 1), Veltraxon::kResultOk);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], u'#') << "nothing beyond the size";
    // The size is in units and includes the closing zero: 4 leaves room for three characters, and
    // 8 is just enough for the seven of the whole word.
    EXPECT_EQ(t.translateInto(u"Delete", buffer, 4), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"L\u00f6s");
    EXPECT_EQ(t.translateInto(u"Delete", buffer, 8), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"L\u00f6schen");
    EXPECT_EQ(t.translateInto(nullptr, buffer, 8), Veltraxon::kInvalidArgument);
    EXPECT_EQ(t.translateInto(u"Delete", nullptr, 8), Veltraxon::kInvalidArgument);
    // A size of 0 is refused because not even the zero would fit.
    EXPECT_EQ(t.translateInto(u"Delete", buffer, 0), Veltraxon::kInvalidArgument);
}

TEST(UTranslator, TheInterfaceAnswersItsIdentifiersAndKeepsItsSlotOrder)
{
    LoadedTranslator loaded;
    UTranslator& t = loaded.translator;
    ASSERT_TRUE(t.addTranslation(u"Apply", "de", u"Anwenden"));

    // The identifiers as published, byte for byte.
    const uint8 first[16] = {0xAC, 0xA4, 0x1C, 0x61, 0xEE, 0xA9, 0x4E, 0xFE,
                             0x9C, 0x61, 0xA0, 0x9F, 0xFC, 0x18, 0x5D, 0x47};
    const uint8 second[16] = {0x43, 0x63, 0x44, 0x16, 0x41, 0xC1, 0x4C, 0x3B,
                              0x85, 0x59, 0x3D, 0xE8, 0xAA, 0x53, 0xE6, 0x52};
    EXPECT_TRUE(Veltraxon::ITranslator::iid == reinterpret_cast<const char*>(first));
    EXPECT_TRUE(Veltraxon::ITranslator2::iid == reinterpret_cast<const char*>(second));

    Veltraxon::TUID ids[3];
    Veltraxon::FUnknown::iid.toBytes(ids[0]);
    Veltraxon::ITranslator::iid.toBytes(ids[1]);
    Veltraxon::ITranslator2::iid.toBytes(ids[2]);
    // All three identifiers must lead to one and the same interface pointer.
    for (auto& id : ids)
    {
        void* object = nullptr;
        EXPECT_EQ(t.queryInterface(id, &object), Veltraxon::kResultOk);
        EXPECT_EQ(object, static_cast<Veltraxon::ITranslator2*>(&t));
    }
    Veltraxon::TUID other;
    Veltraxon::FUID(1, 2, 3, 4).toBytes(other);
    // Starts out non-null to show that a refused request clears the out pointer.
    void* object = &t;
    EXPECT_EQ(t.queryInterface(other, &object), Veltraxon::kNoInterface);
    EXPECT_EQ(object, nullptr);
    // The count stays at 1 whatever is called, so references do not decide the translator's
    // lifetime. Here it is a member of a local object and must not be deleted by release().
    EXPECT_EQ(t.addRef(), 1u);
    EXPECT_EQ(t.release(), 1u);

    // Called through the table as a plug-in does: slot 4 is notImplemented,
    // 6 translateInto, 7 translateKey.
    Veltraxon::ITranslator2* face = &t;
    // The first word of the object points to its table of virtual functions. Binary callers depend
    // on these positions, so inserting or reordering a virtual method in the interface would make
    // them call the wrong function. Each function type below takes the object as an explicit first
    // argument.
    void** table = *reinterpret_cast<void***>(face);
    using NoArgs = tresult (*)(void*);
    using Into = tresult (*)(void*, const char16*, char16*, int32);
    using Key = const char16* (*)(void*, const char16*);
    using Code = tresult (*)(void*, char8*);
    EXPECT_EQ(reinterpret_cast<NoArgs>(table[4])(face), 3);
    char16 buffer[16];
    EXPECT_EQ(reinterpret_cast<Into>(table[6])(face, u"Apply", buffer, 16), Veltraxon::kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"Anwenden");
    EXPECT_EQ(text(reinterpret_cast<Key>(table[7])(face, u"Apply")), u"Anwenden");
    char8 code[4] = {};
    EXPECT_EQ(reinterpret_cast<Code>(table[5])(face, code), Veltraxon::kResultOk);
    EXPECT_STREQ(code, "de");
    // A null target is accepted here, whereas translateInto refuses one.
    EXPECT_EQ(t.copyLanguageCode(nullptr), Veltraxon::kResultOk);
    // Slot 3 loads from memory: without declaring languages, 0 in the out value.
    using Load = tresult (*)(void*, const void*, int32, int32*);
    // Starts at 5 so that the check at the end proves the call wrote 0, in both branches.
    int32 out = 5;
    const char8 file[] = "<StringTable><String Key=\"Slot\"><de>Platz</de></String></StringTable>";
    // The size leaves out the literal's closing zero, so only the XML text itself is passed.
    const tresult slotResult = reinterpret_cast<Load>(table[3])(face, file, sizeof(file) - 1, &out);
    if (UTranslator::getLoader())
    {
        EXPECT_EQ(slotResult, Veltraxon::kResultOk);
        EXPECT_EQ(text(t.translate(u"Slot")), u"Platz");
    }
    else
    {
        EXPECT_EQ(slotResult, Veltraxon::kResultFalse) << "no reading half in the base layer's program";
    }
    EXPECT_EQ(out, 0);
}

TEST(UTranslator, WithoutACurrentCodeTheLanguageCodeIsTheDetectedOne)
{
    UTranslator t;
    EXPECT_EQ(t.getCurrentCode(), nullptr);
    ASSERT_NE(t.getLanguageCode(), nullptr);
    // Only the length is checked, because the detected language depends on the machine.
    EXPECT_EQ(std::string(t.getLanguageCode()).size(), 2u);
    t.setCurrentCode("fr");
    EXPECT_STREQ(t.getLanguageCode(), "fr");
}

TEST(UTranslator, TheHostClassesServeTheProgramWideTranslator)
{
    FHostClasses::runRegistrars();
    Veltraxon::TUID id;
    for (const Veltraxon::FUID* iid : {&Veltraxon::ITranslator::iid, &Veltraxon::ITranslator2::iid})
    {
        iid->toBytes(id);
        Veltraxon::FUnknown* made = FHostClasses::getInstance(id);
        ASSERT_NE(made, nullptr);
        // Both identifiers give the one shared translator and not a new object per request.
        EXPECT_EQ(made, static_cast<Veltraxon::ITranslator2*>(UTranslator::global()));
    }
}

TEST(UTranslatedString, ReadBeforeTheLoadKeepsItsKeyForTheRun)
{
    // The program-wide translator may still hold what earlier tests loaded, and the first read
    // below has to happen before any load.
    UTranslator::global()->resetForTesting();
    const UTranslatedString early(u"Early Text");
    // Constructing looks nothing up; the first getText() settles the text. This one is left unread
    // until a translation exists, while the one above is read too early and keeps its key.
    const UTranslatedString byLiteral("Early Text");
    EXPECT_EQ(text(early.getText()), u"Early Text");
    {
        QuivraTesting::ScopedTranslation translation;
        ASSERT_TRUE(translation.add(u"Early Text", u"Fr\u00fcher Text"));
        EXPECT_EQ(text(early.getText()), u"Early Text") << "cached before the load";
        EXPECT_EQ(text(byLiteral.getText()), u"Fr\u00fcher Text") << "first read after the load";
        const UTranslatedString empty(u"");
        EXPECT_EQ(empty.getText(), UTranslator::emptyText());
        ASSERT_TRUE(translation.add(u"Blank", u""));
        const UTranslatedString blank(u"Blank");
        // An empty translation yields the shared empty text, the same pointer as for an empty key,
        // and does not fall back to "Blank".
        EXPECT_EQ(blank.getText(), UTranslator::emptyText());
    }
    EXPECT_EQ(text(byLiteral.getText()), u"Fr\u00fcher Text") << "kept for the run";
}

TEST(UTranslatedString, TheSharedTextsAreTheirKeysUntilTranslated)
{
    EXPECT_EQ(text(strSelectNone.getText()), u"Select None");
}

// Translated formats: a translation is used only when its directives are the
// source's, and the arguments go in order (one argument fills every "%s").
TEST(TranslatedMessage, UsesTheTranslationOnlyWhenItsDirectivesMatchTheSource)
{
    // In the rows below, "nur %s" has one directive where its source has two, and "%d %s" has one
    // too many, so the source is filled instead. An empty or null translation falls back in the
    // same way. "%%" becomes a single percent sign without using an argument, a null argument
    // writes nothing, and surplus arguments are ignored.
    struct Case
    {
        const char16* translated;
        const char16* source;
        std::vector<const char16*> arguments;
        std::string expected;
    } cases[] = {
        {u"\"%s\" belegt von %s", u"\"%s\" used by %s", {u"A", u"B"}, "\"A\" belegt von B"},
        {u"%s und %s", u"%s and %s", {u"X"}, "X und X"},
        {u"nur %s", u"%s and %s", {u"A", u"B"}, "A and B"},
        {u"%d %s", u"%s", {u"A"}, "A"},
        {u"", u"Remove \"%s\" ?", {u"K"}, "Remove \"K\" ?"},
        {nullptr, u"100%% of %s", {u"it"}, "100% of it"},
        {u"%s, %s", u"%s, %s", {u"one", nullptr}, "one, "},
        {u"%s %s", u"%s %s", {u"a", u"b", u"c"}, "a b"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.expected);
        std::u16string filled;
        // The arguments are passed as a braced list, whose length is fixed when compiling, so each
        // count needs its own call. The rows have one to three arguments, and the default branch
        // reads exactly three.
        switch (each.arguments.size())
        {
        case 1:
            filled = formatTranslatedMessage(each.translated, each.source, {each.arguments[0]}).text16();
            break;
        case 2:
            filled = formatTranslatedMessage(each.translated, each.source, {each.arguments[0], each.arguments[1]})
                         .text16();
            break;
        default:
            filled = formatTranslatedMessage(each.translated, each.source,
                                             {each.arguments[0], each.arguments[1], each.arguments[2]})
                         .text16();
        }
        EXPECT_EQ(Veltraxon::String(filled.c_str()).text8(), each.expected);
    }
}
