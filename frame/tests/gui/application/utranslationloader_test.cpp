#include "gui/application/utranslationloader.h"

#include "gui/preferences/gpreferencevalue.h"
#include "base/containers/cmarray.h"
#include "base/values/ustringlistvalue.h"
#include "gui/graphics/urect.h"
#include "gui/views/uview.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/skin/uiwizard.h"
#include "gui/translation/ulanguage.h"
#include "platform/modules/resourcemap.h"
#include "testsupport/testsupport.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <locale.h>
#include <string>

namespace
{

namespace fs = std::filesystem;
using QuivraTesting::readFile;
using QuivraTesting::writeFile;

std::u16string text(const char16* t)
{
    return t ? std::u16string(t) : std::u16string(u"<null>");
}

UTranslator::Loader& loader()
{
    return *UTranslator::getLoader();
}

bool loadXml(UTranslator& translator, const std::string& body, bool registerLanguages = true)
{
    const std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body;
    return loader().loadFromMemory(translator, file.data(), static_cast<int32>(file.size()),
                                   registerLanguages);
}

// A translator of its own, loaded with the current language "de".
struct Loaded
{
    explicit Loaded(const char8* code = "de")
    {
        translator.setCurrentCode(code);
        translator.setLoaded(true);
    }
    std::u16string operator()(const char16* key) const { return text(translator.translate(key)); }
    UTranslator translator;
};

// The Contents and settings folders and an application bundle with resources
// in a temporary folder; the language override, the alert and the name
// definer are put back afterwards.
class TranslationFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        contents = temp.at("App.bundle/Contents") + "/";
        preferences = temp.at("settings") + "/";
        fs::create_directories(contents + "Resources");
        fs::create_directories(preferences);
        UTranslationLoader::setFolders(contents, preferences);
        previousBundle = Platform::mainBundle();
        ASSERT_GT(Platform::setMainBundle(temp.at("App.bundle")), 0);
        ULanguage::instance().setLanguage(-1);
        alerts = 0;
        previousPresenter = UAlert::setPresenter(&countAlert);
        defined.clear();
        previousDefiner = UTranslationLoader::setNameDefiner(&define);
    }
    void TearDown() override
    {
        UTranslationLoader::setNameDefiner(previousDefiner);
        UAlert::setPresenter(previousPresenter);
        ULanguage::instance().setLanguage(-1);
        Platform::setMainBundle(previousBundle);
        UTranslationLoader::setFolders("", "");
    }
    void writeResource(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(writeFile(contents + "Resources/" + name, bytes));
    }

    static int32 countAlert(const UAlert::Request& request)
    {
        ++alerts;
        lastAlert = request.text ? request.text : u"";
        return 0;
    }
    static void define(const char8* name) { defined += std::string(name) + ";"; }

    QuivraTesting::TempFolder temp{"translation"};
    std::string contents;
    std::string preferences;
    std::string previousBundle;
    UAlert::Presenter previousPresenter = nullptr;
    UTranslationLoader::NameDefiner previousDefiner = nullptr;
    static inline int alerts = 0;
    static inline std::u16string lastAlert;
    static inline std::string defined;
};

const std::string kGermanFile =
    "<Translation><LanguageTable><language key=\"us\">English</language>"
    "<language key=\"de\">Deutsch</language></LanguageTable>"
    "<StringTable><String Key=\"Cancel\"><us>Abort</us><de>Abbrechen</de></String>"
    "<String Key=\"Save\"><de>Sichern</de></String></StringTable></Translation>";

} // namespace

TEST(UTranslationFiles, TheFirstBytesDecideTheFormat)
{
    const std::string declaration = "encoding=\"UTF-8\"";
    struct Case
    {
        std::string bytes;
        bool xml;
    } cases[] = {
        {"\xEF\xBB\xBF<Translation/>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Translation/>", true},
        {"<?xml version=\"1.0\" EnCoDiNg=\"uTf-8\"?>", true},
        {std::string(100, ' ') + declaration, true},
        {std::string(112, ' ') + declaration, false}, // beyond the first 127 bytes
        {"<?xml version=\"1.0\" encoding='utf-8'?><Translation/>", false},
        {"<Translation/>", false},
        {"\xEF\xBB\xBF", false}, // fewer than 4 bytes
        {"abc", false},
        {std::string("<?xml \0 ", 8) + declaration, false}, // nothing from the first NUL on
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTranslationLoader::isXml(c.bytes.data(), static_cast<int32>(c.bytes.size())), c.xml)
            << c.bytes.substr(0, 40);
}

TEST(UTranslationFiles, KeysAndTextsResolveTheirEscapes)
{
    Loaded de;
    ASSERT_TRUE(loadXml(de.translator, "<StringTable>"
                                       "<String Key=\"A\\nB\"><de>Zeile</de></String>"
                                       "<String Key=\"Tabs\"><de>a\\tb\\tc</de></String>"
                                       "<String Key=\"Same\"><de>=</de></String>"
                                       "<String Key=\"Empty\"><de></de></String>"
                                       "</StringTable>"));
    EXPECT_EQ(de(u"A\nB"), u"Zeile") << "a real line feed matches the stored key";
    const std::u16string tabs = de(u"Tabs");
    EXPECT_EQ(tabs, u"a\tb\tc");
    EXPECT_EQ(tabs.size(), 5u);
    EXPECT_EQ(de(u"Same"), u"Same");
    EXPECT_EQ(de.translator.countTranslations(), 3) << "an empty text stores nothing";
}

TEST(UTranslationFiles, StructureErrorsFailTheLoadAndKeepWhatCameBefore)
{
    Loaded de;
    EXPECT_FALSE(loadXml(de.translator,
                         "<Translation><LanguageTable><language key=\"de\">Deutsch</language>"
                         "<language key=\"de\">German</language></LanguageTable>"
                         "<StringTable><String Key=\"Save\"><de>Sichern</de></String></StringTable>"
                         "<language key=\"fr\">Fran\xC3\xA7"
                         "ais</language></Translation>"));
    ASSERT_EQ(de.translator.countLanguages(), 1);
    EXPECT_EQ(text(de.translator.getLanguageName(0)), u"Deutsch") << "the first name stays";
    EXPECT_EQ(de(u"Save"), u"Sichern");

    // A "String" without "Key" stores nothing; the next one works.
    Loaded other;
    ASSERT_TRUE(loadXml(other.translator, "<StringTable><String><de>Nichts</de></String>"
                                          "<String Key=\"\"><de>Leer</de></String>"
                                          "<String Key=\"Open\"><de>\xC3\x96"
                                          "ffnen</de></String></StringTable>"));
    EXPECT_EQ(other.translator.countTranslations(), 1);
    EXPECT_EQ(other(u"Open"), u"\u00d6ffnen");
    EXPECT_EQ(other.translator.findKey(u"Nichts"), nullptr);

    // A "String" outside a "StringTable", a syntax error.
    EXPECT_FALSE(loadXml(other.translator, "<Translation><String Key=\"a\"/></Translation>"));
    EXPECT_FALSE(loadXml(other.translator, "<Translation><StringTable>"));
}

TEST(UTranslationFiles, CheckingReportsTheErrorAndStoresNothing)
{
    Veltraxon::String error;
    int32 line = -1;
    const std::string bad = "<Translation>\n<Bad a=\"1\"/>";
    EXPECT_FALSE(
        UTranslationLoader::checkTranslations(bad.data(), static_cast<int32>(bad.size()), error, line));
    EXPECT_NE(Veltraxon::String(error).text8(), std::string());
    EXPECT_EQ(line, 1);
    EXPECT_TRUE(UTranslationLoader::checkTranslations(kGermanFile.data(),
                                                      static_cast<int32>(kGermanFile.size()), error, line));
}

TEST(UTranslationFiles, PlugInFilesNeverDeclareLanguages)
{
    Loaded de;
    int32 out = 7;
    EXPECT_EQ(
        de.translator.loadTranslations(kGermanFile.data(), static_cast<int32>(kGermanFile.size()), &out),
        Veltraxon::kResultOk);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(de.translator.countLanguages(), 0);
    EXPECT_EQ(de(u"Save"), u"Sichern");
    EXPECT_EQ(de.translator.loadTranslations("<Bad/>", 6, nullptr), Veltraxon::kResultFalse);
}

TEST(UTranslationFiles, TranslationOffRefusesEveryLoad)
{
    Loaded de;
    de.translator.setTranslationOff(true);
    EXPECT_FALSE(
        de.translator.loadFromMemory(kGermanFile.data(), static_cast<int32>(kGermanFile.size()), true));
    EXPECT_EQ(
        de.translator.loadTranslations(kGermanFile.data(), static_cast<int32>(kGermanFile.size()), nullptr),
        Veltraxon::kResultFalse);
    const char16* key = u"Save";
    EXPECT_EQ(de.translator.translate(key), key);
    EXPECT_EQ(de.translator.countTranslations(), 0);
}

TEST_F(TranslationFolders, APlugInResourceLoadsOncePerIdentity)
{
    writeResource("plugin.xml", kGermanFile);
    Loaded de;
    EXPECT_EQ(de.translator.loadTranslationResource(nullptr, u"plugin.xml", "/plugins/One.bundle"),
              Veltraxon::kResultOk);
    EXPECT_EQ(de(u"Save"), u"Sichern");
    EXPECT_EQ(de.translator.countLanguages(), 0);
    // Not read again: a broken file now makes no difference.
    writeResource("plugin.xml", "<Broken");
    EXPECT_EQ(de.translator.loadTranslationResource(nullptr, u"plugin.xml", "/plugins/One.bundle"),
              Veltraxon::kResultOk);
    EXPECT_EQ(de.translator.loadTranslationResource(nullptr, u"plugin.xml", "/plugins/Two.bundle"),
              Veltraxon::kResultFalse);
    EXPECT_EQ(de.translator.loadTranslationResource(nullptr, u"missing.xml", nullptr),
              Veltraxon::kResultFalse);
}

TEST_F(TranslationFolders, AFaultyContentsFileFallsBackToTheBundleResource)
{
    ASSERT_TRUE(writeFile(preferences + "lang.cfg", "de"));
    ASSERT_TRUE(writeFile(contents + "translation.xml",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Translation><LanguageTable>"
                          "<language key=\"de\">Deutsch</language></LanguageTable><StringTable>"
                          "<String Key=\"Cancel\"><de>Aus der Datei</de></String><Broken"));
    writeResource("translation.xml", kGermanFile);
    UTranslator translator;
    loader().load(translator, false);
    EXPECT_TRUE(translator.isLoaded());
    EXPECT_STREQ(translator.getCurrentCode(), "de");
    EXPECT_EQ(text(translator.translate(u"Cancel")), u"Aus der Datei")
        << "stored before the error, and it wins";
    EXPECT_EQ(text(translator.translate(u"Save")), u"Sichern") << "from the resource";
    EXPECT_EQ(ULanguage::instance().getLanguage(), ULanguage::kGerman);
}

TEST_F(TranslationFolders, TranslationOffAtStartUpLeavesEveryKey)
{
    ASSERT_TRUE(writeFile(contents + "translation.xml", kGermanFile));
    UTranslator translator;
    writeResource("plugin.xml", kGermanFile);
    loader().load(translator, true);
    EXPECT_TRUE(translator.isLoaded());
    const char16* key = u"Save";
    EXPECT_EQ(translator.translate(key), key);
    EXPECT_EQ(translator.countLanguages(), 0);
    // Every later load is refused as well.
    EXPECT_FALSE(UTranslationLoader::loadFile(translator, contents + "translation.xml", true));
    EXPECT_EQ(translator.loadTranslationResource(nullptr, u"plugin.xml", nullptr), Veltraxon::kResultFalse);
    EXPECT_EQ(translator.translate(key), key);
}

// ---------------------------------------------------------------- language

TEST_F(TranslationFolders, TheLanguageComesFromLangCfgWhenAFileDeclaresIt)
{
    struct Case
    {
        const char* config; // null: no file
        const char* code;   // the current code after the load
        int translations;
    } cases[] = {
        {"de", "de", 2},
        {"fr", "us", 0}, // not declared: "us" and an emptied table
        {"d", nullptr, -1},
        {nullptr, nullptr, -1},
    };
    for (const Case& c : cases)
    {
        fs::remove(preferences + "lang.cfg");
        if (c.config)
        {
            ASSERT_TRUE(writeFile(preferences + "lang.cfg", c.config));
        }
        ULanguage::instance().setLanguage(-1);
        UTranslator translator;
        translator.setLoaded(true);
        UTranslationLoader::readLanguageConfig(translator);
        if (!c.code)
        {
            // The code of the detected language.
            EXPECT_STREQ(translator.getCurrentCode(), ULanguage::getCode(ULanguage::instance().getLanguage()))
                << (c.config ? c.config : "-");
            continue;
        }
        ASSERT_TRUE(
            translator.loadFromMemory(kGermanFile.data(), static_cast<int32>(kGermanFile.size()), true));
        UTranslationLoader::applyLanguage(translator);
        EXPECT_STREQ(translator.getCurrentCode(), c.code) << c.config;
        EXPECT_EQ(translator.countTranslations(), c.translations) << c.config;
        EXPECT_EQ(text(translator.translate(u"Cancel")), c.translations ? u"Abbrechen" : u"Abort")
            << c.config;
        EXPECT_EQ(ULanguage::instance().getLanguage(), ULanguage::indexOfCode(c.code));
    }
}

TEST_F(TranslationFolders, AnAsianLanguageDefinesItsConditionName)
{
    UTranslator translator;
    translator.setCurrentCode("jp");
    translator.addLanguage("jp", u"Japanese");
    UTranslationLoader::applyLanguage(translator);
    EXPECT_EQ(defined, "Language:Asia;");
    EXPECT_TRUE(ULanguage::instance().isAsian());

    defined.clear();
    UTranslator german;
    german.setCurrentCode("de");
    german.addLanguage("de", u"Deutsch");
    UTranslationLoader::applyLanguage(german);
    EXPECT_EQ(defined, "");
}

TEST_F(TranslationFolders, ChoosingAnotherLanguageWritesTwoBytesAndSaysRestart)
{
    UTranslator translator;
    translator.setCurrentCode("de");
    translator.addLanguage("us", u"English");
    translator.addLanguage("de", u"Deutsch");
    const std::string config = preferences + "lang.cfg";

    UTranslationLoader::setLanguage(translator, 1); // the current one
    EXPECT_FALSE(fs::exists(config));
    EXPECT_EQ(alerts, 0);
    UTranslationLoader::setLanguage(translator, 5); // no such entry
    EXPECT_EQ(alerts, 0);

    UTranslationLoader::setLanguage(translator, 0);
    EXPECT_EQ(readFile(config), "us");
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(lastAlert, u"You must restart the application for the language switch to take effect.");
    EXPECT_STREQ(translator.getCurrentCode(), "de") << "the run keeps its language";
    EXPECT_FALSE(fs::exists(config + ".tmp"));
}

TEST_F(TranslationFolders, ThePreferenceListsTheDeclaredLanguages)
{
    GPreferenceManager manager;
    GPreferenceManager* previous = GPreferenceManager::instance();
    GPreferenceManager::setInstance(&manager);

    UTranslator none;
    none.setCurrentCode("us");
    UTranslationLoader::createLanguagePreference(none);
    UTranslator two;
    two.setCurrentCode("de");
    two.addLanguage("us", u"English");
    two.addLanguage("de", u"Deutsch");
    UTranslationLoader::createLanguagePreference(two);
    GPreferenceManager::setInstance(previous);

    const char16* general[] = {u"General", nullptr};
    CmArray filed;
    ASSERT_TRUE(manager.collectPreferences(general, filed));
    ASSERT_EQ(filed.count(), 2);
    auto* builtIn = static_cast<GPreferenceValue*>(filed.at(0));
    auto* builtInNames = static_cast<UStringListValue*>(builtIn->getValue());
    ASSERT_EQ(builtInNames->count(), 1);
    EXPECT_EQ(text(builtInNames->getString(0)), u"American English (built-in)");
    EXPECT_EQ(builtIn->getKind(), GPreferenceValue::kChoice);

    auto* list = static_cast<GPreferenceValue*>(filed.at(1));
    auto* names = static_cast<UStringListValue*>(list->getValue());
    ASSERT_EQ(names->count(), 2);
    EXPECT_EQ(text(names->getString(1)), u"Deutsch");
    EXPECT_EQ(list->getValue()->getValue(), 1) << "the list starts at the current language";
    // Applying the current language does nothing; another one is written.
    UView* view = list->createView(URect(0, 0, 300, 20));
    list->apply();
    EXPECT_EQ(alerts, 0);
    EXPECT_FALSE(fs::exists(preferences + "lang.cfg"));
    list->getEditValue()->setValue(0);
    list->apply();
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(readFile(preferences + "lang.cfg"), "us");
    list->closeView();
    if (view) view->releaseRef();
    view = builtIn->createView(URect(0, 0, 300, 20));
    builtIn->apply();
    builtIn->closeView();
    if (view) view->releaseRef();
    EXPECT_EQ(alerts, 1) << "nothing declared: nothing to choose";
}

TEST(ULanguage, TheEnvironmentNamesTheLanguageInItsOrder)
{
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lang;
        int expected;
    } cases[] = {
        {"de:fr", nullptr, "en_US.UTF-8", 1},   {"xx:fr_FR", nullptr, nullptr, 2},
        {"DE_de", nullptr, nullptr, 1}, // letter case does not matter
        {nullptr, "C", "ko_KR.UTF-8", 17},      {nullptr, "POSIX", nullptr, -1},
        {nullptr, nullptr, "pt_BR.UTF-8", 49},  {nullptr, nullptr, "pt_PT", 21},
        {"nb_NO", nullptr, nullptr, 19},        {"nn", nullptr, nullptr, 19},
        {nullptr, nullptr, "zh_CN.GB18030", 9}, {nullptr, nullptr, "en_GB", 0},
        {nullptr, nullptr, "sv_SE@euro", 28},   {nullptr, nullptr, nullptr, -1},
    };
    for (const Case& c : cases)
    {
        QuivraTesting::ScopedEnvironment environment;
        environment.set("LANGUAGE", c.language);
        environment.set("LC_ALL", c.lcAll);
        environment.set("LC_MESSAGES", nullptr);
        environment.set("LC_CTYPE", nullptr);
        environment.set("LANG", c.lang);
        bool japanese = true;
        EXPECT_EQ(ULanguage::languageFromEnvironment(japanese), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
        EXPECT_FALSE(japanese);
    }
    QuivraTesting::ScopedEnvironment japaneseLocale("LC_ALL", "ja_JP.UTF-8");
    bool japanese = false;
    ULanguage::languageFromEnvironment(japanese);
    EXPECT_TRUE(japanese);
}

TEST(ULanguage, TheTableAndItsAsianRows)
{
    EXPECT_STREQ(ULanguage::getCode(0), "us");
    EXPECT_STREQ(ULanguage::getCode(3), "jp");
    EXPECT_STREQ(ULanguage::getCode(49), "bp");
    EXPECT_EQ(ULanguage::getCode(50), nullptr);
    EXPECT_EQ(ULanguage::indexOfCode("ko"), 17);
    EXPECT_EQ(ULanguage::indexOfCode("KO"), 0);
    EXPECT_EQ(ULanguage::indexOfName(u"Brazilian Portuguese"), 49);
    EXPECT_EQ(ULanguage::indexOfName(u"german"), 0);
    for (int i = -1; i <= 50; ++i)
        EXPECT_EQ(ULanguage::isAsian(i), i == 3 || i == 9 || i == 17) << i;
}

TEST(ULanguage, TheMeasurementSystemFollowsTheLocale)
{
    struct Case
    {
        const char* locale;
        int expected;
    } cases[] = {{"de_DE.UTF-8", 1}, {"en_US.UTF-8", 0}};
    for (const Case& c : cases)
    {
        locale_t made = newlocale(LC_ALL_MASK, c.locale, nullptr);
        ASSERT_NE(made, nullptr) << c.locale << " is needed (./dev deps generates it)";
        const locale_t before = uselocale(made);
        EXPECT_EQ(ULanguage::getMeasurementSystem(), c.expected) << c.locale;
        uselocale(before);
        freelocale(made);
    }
}

TEST(UTranslationFiles, FixtureFilesAreCheckedByOutsideTools)
{
    // The program's own file and the fixtures. Python's expat decides which of
    // them are XML; xmllint must accept those, every file our first-bytes test
    // calls XML must be among them, and each reads without error here.
    const fs::path data = fs::path(QUIVRA_GUI_TEST_DATA) / "translation";
    std::vector<fs::path> files = {fs::path(QUIVRA_GUI_TEST_DATA) /
                                   "../../../../tessel/program/translation.xml"};
    for (const auto& entry : fs::directory_iterator(data))
        files.push_back(entry.path());
    ASSERT_GE(files.size(), 5u);
    int xmlFiles = 0;
    for (const fs::path& file : files)
    {
        const std::string bytes = readFile(file);
        ASSERT_FALSE(bytes.empty()) << file;
        std::string output;
        const int expat =
            QuivraTesting::runCommand("/usr/bin/python3 -c \"import sys, xml.parsers.expat as e\n"
                                      "p = e.ParserCreate()\n"
                                      "try:\n"
                                      "    p.Parse(open(sys.argv[1], 'rb').read(), True)\n"
                                      "except e.ExpatError:\n"
                                      "    sys.exit(3)\n\" '" +
                                          file.string() + "'",
                                      output);
        ASSERT_TRUE(expat == 0 || expat == 3) << "/usr/bin/python3 is needed: " << expat;
        const bool xml = expat == 0;
        if (UTranslationLoader::isXml(bytes.data(), static_cast<int32>(bytes.size())))
        {
            EXPECT_TRUE(xml) << file << " is read as XML but is none";
        }
        if (xml)
        {
            ++xmlFiles;
            EXPECT_EQ(QuivraTesting::runCommand("xmllint --noout '" + file.string() + "' 2>&1", output), 0)
                << file << ": " << output;
        }
        Veltraxon::String error;
        int32 line = -1;
        EXPECT_TRUE(UTranslationLoader::checkTranslations(bytes.data(), static_cast<int32>(bytes.size()),
                                                          error, line))
            << file << ": " << Veltraxon::String(error).text8();
    }
    EXPECT_GE(xmlFiles, 3);
}

TEST_F(TranslationFolders, TheApplicationWizardHearsTheAsianLanguageAndReadsSkinTranslations)
{
    // The program's own definer, as start-up installed it.
    UTranslationLoader::setNameDefiner(previousDefiner);
    UIWizard* wizard = UIWizard::instance();
    wizard->undefineName("Language:Asia");
    UTranslator translator;
    translator.setCurrentCode("ko");
    translator.addLanguage("ko", u"Korean");
    UTranslationLoader::applyLanguage(translator);
    EXPECT_TRUE(wizard->isDefined("Language:Asia"));
    EXPECT_TRUE(wizard->evaluateCondition("Language:Asia", nullptr));
    wizard->undefineName("Language:Asia");

    // A skin's translation files reach the program-wide translator.
    const UIDescription::TranslationReader reader = UIDescription::getTranslationReader();
    ASSERT_NE(reader, nullptr);
    QuivraTesting::ScopedTranslation translation;
    reader(kGermanFile.data(), static_cast<int32>(kGermanFile.size()), u"skin/translation.xml");
    EXPECT_EQ(text(UTranslator::global()->translate(u"Save")), u"Sichern");
    EXPECT_EQ(UTranslator::global()->countLanguages(), 2) << "a skin's files declare languages";
}
