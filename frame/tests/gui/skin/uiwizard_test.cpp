/*
 * Exercises skin loading end to end: the conditions that decide which includes are followed,
 * loading from folders, files, text, streams and archives, and the registries of view classes.
 * Most loading tests copy a fixture skin into a temporary folder, load it into a local UIWizard
 * and compare the names of its templates. Include conditions are answered by the shared
 * UIWizard::instance() instead, so their names are set there through ApplicationNames and taken
 * back at scope end. A rule checked again and again is that a failed load leaves the installed
 * description in place.
 */
#include "gui/skin/uiwizard.h"

#include "../description/descriptiontesting.h"
#include "../description/parsertesting.h"
#include "base/controller/icontroller.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/views/uview.h"
#include "storage/archives/fresourcearchive.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace ParserTesting;

namespace
{

// Answers the condition names it was given, nothing else.
class ConditionController : public IController
{
public:
    explicit ConditionController(std::vector<std::string> names) : names(std::move(names)) {}
    // Clears the result before refusing, so a caller that looks only at the pointer finds null and
    // not an uninitialised value.
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // There is no counting because the controller lives on the stack: a release must not delete
    // it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult handleMessage(FMessage*) override { return 0; }
    UValue* getValue(const char8*) override { return nullptr; }
    // The match is exact and case-sensitive. Through it a condition can hold for a name the wizard
    // itself does not know, such as "Ctl" below.
    bool hasProperty(const char8* name) override
    {
        for (const std::string& known : names)
            if (known == name) return true;
        return false;
    }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}

private:
    std::vector<std::string> names;
};

// Names defined on the application wizard (which decides includes) for one scope.
class ApplicationNames
{
public:
    explicit ApplicationNames(std::vector<std::string> list) : names(std::move(list))
    {
        for (const std::string& name : names)
            UIWizard::instance()->defineName(name.c_str());
    }
    // Undefines each name without asking whether it was defined before the scope began, so list
    // only names that nothing outside the scope relies on.
    ~ApplicationNames()
    {
        for (const std::string& name : names)
            UIWizard::instance()->undefineName(name.c_str());
    }
    // A copy would undefine the same names when it died, while the first object still needs them.
    ApplicationNames(const ApplicationNames&) = delete;
    ApplicationNames& operator=(const ApplicationNames&) = delete;

private:
    std::vector<std::string> names;
};

std::filesystem::path fixtures()
{
    return QuivraTesting::sourcePath(__FILE__).parent_path() / "data";
}

// A copy of a fixture skin in a folder of its own, which tests may change.
class SkinFolder
{
public:
    explicit SkinFolder(const char* fixture)
    {
        // Without the recursive option the contents of subfolders such as parts, where the
        // included files lie, would not be copied.
        std::filesystem::copy(fixtures() / fixture, folder.get() / "skin",
                              std::filesystem::copy_options::recursive);
    }
    std::string at(const std::string& relative) const { return folder.at("skin/" + relative); }
    // The caller owns the returned object and must release it. An empty relative path means the
    // skin folder itself, without the trailing slash that at("") would leave.
    FNPath* path(const std::string& relative, int16 kind) const
    {
        return new FNPath(wide(relative.empty() ? folder.at("skin") : at(relative)).c_str(), kind);
    }
    bool load(UIWizard& wizard, const std::string& relative = "", int16 kind = FPath::kFolder) const
    {
        FNPath* skin = path(relative, kind);
        const bool loaded = wizard.loadSkin(skin);
        // Drops only the reference made here. The wizard can still reload the skin afterwards, as
        // the ReloadDescription test shows.
        skin->release();
        return loaded;
    }

private:
    QuivraTesting::TempFolder folder{"uiwizard"};
};

std::vector<std::string> templateNames(UIWizard& wizard)
{
    return childNames(wizard.getDescription()->getRoot()->getTemplates());
}

// Appends its id at each notification, so a log shared by several recorders shows both who was
// told and in which order. Constructing one already makes it a dependent of the application
// wizard; a local wizard needs addSkinDependent as well.
struct Recorder : ISkinDependent
{
    Recorder(std::vector<int>& log, int id) : log(log), id(id) {}
    void skinChanged() override { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

std::u16string lastAlert;
// Stands in for the alert display and keeps the text for the test. It is passed as a plain
// function, so the text has to go into a variable at namespace level; a null text is stored as
// empty.
int32 recordWizardAlert(const UAlert::Request& request)
{
    lastAlert = request.text ? request.text : u"";
    return 0;
}

} // namespace

// Only D and the built-in MAC are defined here, so A and B count as false. Each name is combined
// with the result so far as soon as it is read, names compare case-sensitively, and tabs, line
// breaks, vertical tabs and form feeds separate words just as spaces do.
TEST(UIWizardConditions, AreReadStrictlyLeftToRight)
{
    UIWizard wizard;
    wizard.defineName("D");
    ConditionController controller({"Ctl"});
    struct Case
    {
        const char* text;
        bool expected;
        bool withController;
    };
    // With no operator between two names the later one replaces the result, so "A D" is true and
    // "D A" is false. NOT toggles, which makes "NOT NOT D" true again. An operator with no name
    // after it changes nothing: "D AND" stays true. A text without any name is false, even a lone
    // "NOT".
    const Case cases[] = {
        {"A OR NOT B", true, false},
        {"NOT NOT A", false, false},
        {"NOT NOT D", true, false},
        {"A D", true, false},
        {"D A", false, false},
        {"D AND", true, false},
        {"A AND", false, false},
        {"A AND B OR D", true, false},
        {"D OR A AND A", false, false}, // (D OR A) AND A, no precedence
        {"D XOR D", false, false},
        {"D XOR A", true, false},
        {"D OR AND A", false, false}, // a later operator word replaces the pending one
        {"MAC", true, false},
        {"mac", false, false},
        {"NOT MAC", false, false},
        {"", false, false},
        {"AND OR", false, false},
        {"NOT", false, false},
        {" \tD\n AND\r\vD\f", true, false},
        {"d", false, false},
        {"Ctl", true, true},
        {"Ctl", false, false},
        {"NOT Ctl OR D", true, true},
        {"Ctl AND NOT D", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wizard.evaluateCondition(c.text, c.withController ? &controller : nullptr), c.expected)
            << "'" << c.text << "'";
    EXPECT_FALSE(wizard.evaluateCondition(nullptr, nullptr));
}

TEST(UIWizardConditions, DefinedNamesHaveNoDuplicatesAndMacIsAlwaysDefined)
{
    UIWizard wizard;
    wizard.defineName("Language:Asia");
    wizard.defineName("Language:Asia");
    EXPECT_TRUE(wizard.isDefined("Language:Asia"));
    // One undefine is enough after two defines, because the second define added nothing.
    wizard.undefineName("Language:Asia");
    EXPECT_FALSE(wizard.isDefined("Language:Asia"));
    // Undefining a name that is no longer there is allowed and does nothing.
    wizard.undefineName("Language:Asia");
    wizard.defineName("MAC");
    wizard.undefineName("MAC");
    EXPECT_TRUE(wizard.isDefined("MAC"));
    EXPECT_FALSE(wizard.isDefined("language:asia"));
}

// Tag nodes ask through a function pointer, which must be applicationCondition. A name defined on
// a local wizard would therefore not affect which includes are followed.
TEST(UIWizardConditions, TheProgramAsksTheApplicationWizard)
{
    EXPECT_EQ(FTagNode::getConditionTest(), &UIWizard::applicationCondition);
    EXPECT_TRUE(FTagNode::conditionHolds("MAC"));
    EXPECT_FALSE(FTagNode::conditionHolds("qvwizard-flag"));
    {
        ApplicationNames names({"qvwizard-flag"});
        EXPECT_TRUE(FTagNode::conditionHolds("qvwizard-flag AND MAC"));
    }
    EXPECT_FALSE(FTagNode::conditionHolds("qvwizard-flag"));
}

// The fixture's skin includes a file that includes another, and the templates of both come before
// the skin's own "Top". Only a template itself counts for isTemplate, not a view inside it.
TEST(UIWizardLoader, FollowsIncludesTwoLevelsDeep)
{
    SkinFolder skin("includes");
    UIWizard wizard;
    ASSERT_TRUE(skin.load(wizard)) << narrow(wizard.getLoadMessage());
    EXPECT_EQ(templateNames(wizard), (std::vector<std::string>{"First", "Second", "Top"}));
    UIDescription* description = wizard.getDescription();
    // Resources of the innermost include are merged too, not just its templates.
    EXPECT_NE(description->getRoot()->getResources()->findChild("bmSecond", 8, false), nullptr);
    EXPECT_TRUE(wizard.isTemplate(description->findTemplate("Top")));
    EXPECT_FALSE(wizard.isTemplate(description->findTemplate("Top")->getChild(0)));
    EXPECT_TRUE(wizard.getLoadMessage().isEmpty());

    // A third level fails the whole load; the description stays installed.
    ApplicationNames deeper({"qvskin-deeper"});
    // The name switches on a further include inside the fixture. It is defined on the application
    // wizard, since that is where include conditions are looked up.
    EXPECT_FALSE(skin.load(wizard));
    EXPECT_EQ(wizard.getDescription(), description);
    EXPECT_EQ(templateNames(wizard), (std::vector<std::string>{"First", "Second", "Top"}));
}

TEST(UIWizardLoader, IncludesAreFollowedOnlyWithTheirOption)
{
    SkinFolder skin("includes");
    UIWizard wizard;
    // Clears just the follow bit and leaves the other default options as they are. Includes are
    // then passed over without an error, so the load succeeds with the skin's own template alone.
    DescriptionTesting::OptionScope options(FTagNode::kDefaultOptions & ~FTagNode::kOptionFollowIncludes);
    ASSERT_TRUE(skin.load(wizard));
    EXPECT_EQ(templateNames(wizard), std::vector<std::string>{"Top"});
}

TEST(UIWizardLoader, AnIncludeWhoseConditionFailsIsNeverOpened)
{
    SkinFolder skin("includes");
    UIWizard wizard;
    // The missing file is what gives the test its meaning: the first load can succeed only if the
    // include is skipped, and the second must fail once its condition holds.
    ASSERT_FALSE(std::filesystem::exists(skin.at("parts/never.xml")));
    EXPECT_TRUE(skin.load(wizard));
    ApplicationNames never({"qvskin-never"});
    EXPECT_FALSE(skin.load(wizard));
}

TEST(UIWizardLoader, ADescriptionFileOrAFolderIsASkinAndNothingElse)
{
    SkinFolder skin("includes");
    // The content would do as a skin, so the refusal comes from the file's extension. The
    // upper-case extension of alone.XML is accepted below, so case does not matter there.
    QuivraTesting::writeFile(skin.at("notes.txt"), "<skin/>");
    QuivraTesting::writeFile(skin.at("alone.XML"),
                             "<skin><templates><template name='Alone'/></templates></skin>");
    UIWizard wizard;
    EXPECT_FALSE(skin.load(wizard, "notes.txt", FPath::kFile));
    EXPECT_EQ(narrow(wizard.getLoadMessage()), "Invalid Skin File!");
    EXPECT_EQ(wizard.peekDescription(), nullptr);
    EXPECT_FALSE(wizard.loadSkin(nullptr));
    // Being a folder is not enough: parts is refused with the same message as a file of the wrong
    // kind.
    FNPath* empty = skin.path("parts", FPath::kFolder);
    EXPECT_FALSE(wizard.loadSkin(empty));
    empty->release();
    EXPECT_EQ(narrow(wizard.getLoadMessage()), "Invalid Skin File!");

    ASSERT_TRUE(skin.load(wizard, "alone.XML", FPath::kFile));
    EXPECT_EQ(templateNames(wizard), std::vector<std::string>{"Alone"});
    EXPECT_TRUE(skin.load(wizard, "", FPath::kFolder));
    EXPECT_EQ(templateNames(wizard).size(), 3u);
}

TEST(UIWizardLoader, AFailedParseKeepsItsErrorForTheReport)
{
    SkinFolder skin("includes");
    // The stray view tag stands on the third line of the included file, so the position reported
    // is the one in that file and not in skin.xml.
    QuivraTesting::writeFile(skin.at("parts/second.xml"), "<skin>\n<templates>\n<view/></templates></skin>");
    UIWizard wizard;
    EXPECT_FALSE(skin.load(wizard));
    EXPECT_EQ(wizard.peekDescription(), nullptr);
    EXPECT_EQ(narrow(wizard.getLoadMessage()), "Unexpected Tag!");
    EXPECT_EQ(narrow(wizard.getLoadPosition()), "Line 3");

    // The previous presenter is put back before the comparison, so a failed expectation cannot
    // leave the recorder installed for later tests.
    UAlert::Presenter saved = UAlert::setPresenter(&recordWizardAlert);
    wizard.reportLoadError();
    UAlert::setPresenter(saved);
    EXPECT_EQ(lastAlert, u"Skin validation failed: Unexpected Tag!\nLine 3");
}

TEST(UIWizardLoader, ReloadDescriptionIsHandledEvenWhenTheReloadFails)
{
    SkinFolder skin("includes");
    UIWizard wizard;
    std::vector<int> log;
    Recorder first(log, 1), second(log, 2);
    wizard.addSkinDependent(&first);
    wizard.addSkinDependent(&second);
    // Adding the same dependent again has no effect: the log below holds its id once for each
    // notification.
    wizard.addSkinDependent(&first);

    FMessage reload("ReloadDescription");
    // The result of notify says that the message was recognised, not that a reload worked. With no
    // skin loaded yet, reload itself returns false and nobody is told.
    EXPECT_TRUE(wizard.notify(reload));
    EXPECT_FALSE(wizard.reload());
    EXPECT_TRUE(log.empty());

    // Every installed description tells each dependent once: the load, then
    // the reload.
    ASSERT_TRUE(skin.load(wizard));
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    // The new first.xml no longer includes the second file, so "Second" disappears along with
    // "First" and only "Changed" and "Top" remain.
    QuivraTesting::writeFile(skin.at("parts/first.xml"),
                             "<skin><templates><template name='Changed'/></templates></skin>");
    EXPECT_TRUE(wizard.notify(reload));
    EXPECT_EQ(templateNames(wizard), (std::vector<std::string>{"Changed", "Top"}));
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1, 2}));

    UIDescription* kept = wizard.getDescription();
    // This time the description itself is broken. The message still counts as handled, but the old
    // description stays and the log does not grow.
    QuivraTesting::writeFile(skin.at("skin.xml"), "<skin><view/></skin>");
    EXPECT_TRUE(wizard.notify(reload));
    EXPECT_EQ(wizard.getDescription(), kept);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1, 2}));

    FMessage other("SomethingElse");
    EXPECT_FALSE(wizard.notify(other));
    wizard.removeSkinDependent(&first);
    // With the first recorder removed, only id 2 is added.
    wizard.notifySkinDependents();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1, 2, 2}));
}

TEST(UIWizardLoader, TextInMemoryIsInstalledFirstAndMergedAfter)
{
    UIWizard wizard;
    // A skin without a template yields null and is not installed either, so the next text is still
    // the first one.
    EXPECT_EQ(wizard.parseTextTemplate("<skin><header><info name='i'/></header></skin>"), nullptr);
    EXPECT_EQ(wizard.peekDescription(), nullptr);
    std::string plain = QuivraTesting::readFile(fixtures() / "plain.xml");
    FTagNode* dialog = wizard.parseTextTemplate(plain.c_str());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "PlainDialog");
    EXPECT_TRUE(wizard.isTemplate(dialog));
    UIDescription* installed = wizard.peekDescription();
    wizard.parseText("<template name='Second'/>");
    // The frame tag is not accepted inside a template, and the whole template is dropped: "Broken"
    // does not appear among the names, while "Second" stays.
    wizard.parseText("<template name='Broken'><frame/></template>");
    EXPECT_EQ(wizard.peekDescription(), installed);
    EXPECT_EQ(templateNames(wizard), (std::vector<std::string>{"PlainDialog", "Second"}));
}

namespace
{

// The caller owns the returned stream and must release it. The rewind is needed because writing
// leaves the position at the end, where a reader would find nothing. The length is passed
// explicitly, so zero bytes in a packed archive do not cut it short.
FMemoryStream* streamOf(const std::string& bytes)
{
    auto* stream = new FMemoryStream;
    stream->writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream->rewind();
    return stream;
}

} // namespace

// The flag chooses between merging (true) and replacing (false). Merging with nothing installed
// simply installs, as the first stream shows; the second then adds "Two" to the same description
// object.
TEST(UIWizardLoader, AResourceReplacesOrMergesIntoTheDescription)
{
    UIWizard wizard;
    FMemoryStream* first = streamOf("<skin><templates><template name='One'/></templates></skin>");
    EXPECT_TRUE(wizard.loadStream(first, true));
    first->release();
    UIDescription* installed = wizard.peekDescription();
    ASSERT_NE(installed, nullptr);
    FMemoryStream* second = streamOf("<template name='Two'/>");
    EXPECT_TRUE(wizard.loadStream(second, true));
    second->release();
    EXPECT_EQ(wizard.peekDescription(), installed);
    EXPECT_EQ(templateNames(wizard), (std::vector<std::string>{"One", "Two"}));

    FMemoryStream* broken = streamOf("<skin>\n<view/></skin>");
    // Even when replacing, the old description goes only after the new text has parsed, so this
    // failure leaves it installed.
    EXPECT_FALSE(wizard.loadStream(broken, false));
    broken->release();
    EXPECT_EQ(wizard.peekDescription(), installed);
    EXPECT_EQ(narrow(wizard.getLoadPosition()), "Line 2");

    FMemoryStream* replacing = streamOf("<template name='Three'/>");
    EXPECT_TRUE(wizard.loadStream(replacing, false));
    replacing->release();
    EXPECT_EQ(templateNames(wizard), std::vector<std::string>{"Three"});
    // A successful load also clears the message left by the broken stream.
    EXPECT_TRUE(wizard.getLoadMessage().isEmpty());
    EXPECT_FALSE(wizard.loadStream(nullptr, false));
}

TEST(UIWizardLoader, APackedSkinLoadsWithItsIncludes)
{
    SkinFolder skin("includes");
    QuivraTesting::TempFolder out("uiwizard-pack");
    FNPath* packed = new FNPath(wide(out.at("skin.qkz")).c_str(), FPath::kFile);
    auto* maker = new FResourceArchive(packed);
    FNPath* folder = skin.path("", FPath::kFolder);
    ASSERT_TRUE(maker->packFolder(folder, 1, nullptr, nullptr));
    // The archive has to be closed before the file is read back below, so that its contents are
    // complete on disk.
    ASSERT_TRUE(maker->close());
    folder->release();
    maker->release();
    packed->release();

    UIWizard wizard;
    // The wizard gets only bytes and no path, so the includes have to be found inside the archive.
    FMemoryStream* bytes = streamOf(QuivraTesting::readFile(out.at("skin.qkz")));
    ASSERT_TRUE(wizard.loadSkinArchive(bytes)) << narrow(wizard.getLoadMessage());
    bytes->release();
    EXPECT_EQ(templateNames(wizard), (std::vector<std::string>{"First", "Second", "Top"}));

    UIDescription* installed = wizard.peekDescription();
    FMemoryStream* garbage = streamOf("not a resource file");
    EXPECT_FALSE(wizard.loadSkinArchive(garbage));
    garbage->release();
    EXPECT_EQ(wizard.peekDescription(), installed);
}

// The registries are static and outlive the test, hence the names of their own. Controls and views
// are kept apart: a name registered as a control is not a view class. The casts turn the
// captureless lambdas into function pointers that can be compared.
TEST(UIWizardRegistries, TheFirstRegistrationOfANameWins)
{
    auto first = [](FViewNode*, IController*) -> UView* { return new UView(URect(0, 0, 1, 1)); };
    auto second = [](FViewNode*, IController*) -> UView* { return new UView(URect(0, 0, 2, 2)); };
    UIWizard::registerControlClass("qvwizard-control", first);
    UIWizard::registerControlClass("qvwizard-control", second);
    EXPECT_EQ(UIWizard::findControlClass("qvwizard-control"), static_cast<UIWizard::Creator>(first));
    EXPECT_TRUE(UIWizard::isControlClass("qvwizard-control"));
    EXPECT_FALSE(UIWizard::isControlClass("QvWizard-Control"));
    EXPECT_FALSE(UIWizard::isViewClass("qvwizard-control"));

    UIWizard::registerViewClass("qvwizard-view", second);
    UIWizard::registerViewClass("qvwizard-view", first);
    EXPECT_EQ(UIWizard::findViewClass("qvwizard-view"), static_cast<UIWizard::Creator>(second));

    EXPECT_EQ(UIWizard::findScheme(""), nullptr);
    EXPECT_EQ(UIWizard::findScheme(nullptr), nullptr);
    EXPECT_FALSE(UIWizard::isSchemeClass("qvwizard-scheme"));
}

TEST(UIWizardRegistries, TheLinkerHelperRegistersTheToolkitViews)
{
    UIWizard::registerToolkitClasses();
    // One node serves both classes. Its own class name is "uoffsetview", so for "ustretchview" it
    // is the name passed to createControl that differs.
    FViewNode node(FViewNode::kControl, "n", "uoffsetview", URect(1, 2, 11, 22));
    for (const char* name : {"uoffsetview", "ustretchview"})
    {
        EXPECT_TRUE(UIWizard::isControlClass(name)) << name;
        UView* view = UControlClass::createControl(name, &node, nullptr);
        ASSERT_NE(view, nullptr) << name;
        view->releaseRef();
    }
}

TEST(UIWizardFixtures, EveryFixtureSkinIsWellFormedXml)
{
    int32 checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixtures()))
    {
        if (entry.path().extension() != ".xml") continue;
        std::string output;
        // Redirecting the error stream puts the messages of xmllint into the output shown on
        // failure. The quotes keep a path with spaces in one argument.
        const int status =
            QuivraTesting::runCommand("xmllint --noout '" + entry.path().string() + "' 2>&1", output);
        EXPECT_EQ(status, 0) << "xmllint (Debian libxml2-utils) must be installed and accept " << entry.path()
                             << ":\n"
                             << output;
        ++checked;
    }
    // Guards against passing with nothing checked, for instance if the fixture folder were empty.
    EXPECT_GE(checked, 5);
}

// The older entry points must work on the same state as UIWizard::instance(), not on a copy. The
// recorder is found there without being added by hand.
TEST(UIWizardOlderCallers, SeeTheApplicationWizardsDescriptionDependentsAndClasses)
{
    EXPECT_EQ(UGuiDescription::getDescription(), UIWizard::instance()->getDescription());
    std::vector<int> log;
    {
        Recorder dependent(log, 7);
        EXPECT_TRUE(UIWizard::instance()->hasSkinDependent(&dependent));
        EXPECT_TRUE(UGuiDescription::isSkinDependent(&dependent));
        UGuiDescription::notifySkinChanged();
        EXPECT_EQ(log, std::vector<int>{7});
        EXPECT_FALSE(UIWizard::instance()->hasSkinDependent(nullptr));
    }
    EXPECT_EQ(log, std::vector<int>{7});

    auto make = [](FViewNode*, IController*) -> UView* { return new UView(URect(0, 0, 3, 3)); };
    auto other = [](FViewNode*, IController*) -> UView* { return nullptr; };
    UControlClass::registerCreator("qvwizard-older", make);
    // Here the later registration wins, unlike UIWizard::registerControlClass, and registering
    // null removes the name again.
    UControlClass::registerCreator("qvwizard-older", other);
    EXPECT_EQ(UIWizard::findControlClass("qvwizard-older"), static_cast<UIWizard::Creator>(other));
    UControlClass::registerCreator("qvwizard-older", nullptr);
    EXPECT_FALSE(UIWizard::isControlClass("qvwizard-older"));
}
