// Online help: the help map's lines, the page lookups and what the desktop's
// opener receives, the manuals by language, and the help-documents file.

#include "base/components/fapplicationhooks.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/help/udocxmlhandler.h"
#include "gui/help/uonlinehelp.h"
#include "gui/menus/umenu.h"
#include "gui/translation/ulanguage.h"
#include "platform/desktop/desktop.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A presenter is a plain function pointer and can't carry state of its own, so the recorded texts
// live in this function-local static. They outlast a single test, which is why SetUp empties the
// list.
std::vector<std::string>& helpTestAlerts()
{
    static std::vector<std::string> alerts;
    return alerts;
}

// Stands in for the alert window: it keeps the text and answers 1 at once, so a test that provokes
// an alert doesn't wait for a user. A null text is recorded as an empty string, so the alert still
// counts in the list.
int32 recordHelpAlert(const FAlertRequest& request)
{
    helpTestAlerts().push_back(utf8Of(Veltraxon::ConstString(request.text ? request.text : u"")));
    return 1;
}

// Puts itself in place of the application's hooks for as long as it lives and puts the former ones
// back when it goes. Nested instances must therefore end in reverse order. Copying is deleted
// because a copy's destructor would install the saved hooks a second time, at the wrong moment.
class HelpContents final : public FApplicationHooks
{
public:
    // The initialiser reads current() before the body installs this object. In the other order the
    // object would save itself, and the destructor would leave a pointer to a dead object
    // installed. Inside the initialisers the name folder means the parameter, which is moved into
    // the member.
    explicit HelpContents(std::string folder) : folder(std::move(folder)), saved(current()) { install(this); }
    ~HelpContents() { install(saved); }
    HelpContents(const HelpContents&) = delete;
    HelpContents& operator=(const HelpContents&) = delete;
    void showStartStatus(const char16_t*) override {}
    bool getApplicationPath(Veltraxon::String& out) override
    {
        // The folder handed in by SetUp already ends in a slash, so names such as "Help/help
        // map.txt" can be put straight behind it.
        out.fromUtf8(folder.c_str());
        return true;
    }
    bool getApplicationName(Veltraxon::String& name) override
    {
        // Without an Info.txt the book's folder is this name followed by " Help", which is what
        // book() builds for the expected paths.
        name.assign(u"Quivra");
        return true;
    }

private:
    std::string folder;
    FApplicationHooks* saved;
};

class OnlineHelpTest : public testing::Test
{
protected:
    // Each test gets its own folder, hooks, opener and log. The folders are made before the hooks
    // that point at them, and what the test may change globally (presenter, modifiers, language)
    // is reset or remembered here for TearDown.
    void SetUp() override
    {
        contents = temp.at("Contents") + "/";
        std::filesystem::create_directories(contents + "Help");
        std::filesystem::create_directories(contents + "documentation");
        hooks = std::make_unique<HelpContents>(contents);
        // The recording opener: one line per run, the argument count and
        // each argument.
        opener = temp.at("opener.sh");
        log = temp.at("opened.txt");
        // With "$@" in quotes an argument containing a blank stays one argument, so the path with
        // "Quivra Help" in it gives "1 [path]". If the opener were started through a splitting
        // command line, the count would be 2 or more and the comparison would fail.
        std::ofstream(opener) << "#!/bin/sh\nline=\"$#\"; for a in \"$@\"; do line=\"$line [$a]\"; done;"
                                 " echo \"$line\" >> '"
                              << log << "'\n";
        // The unnamed stream above is closed at the end of its statement, so the script is
        // complete before it gets its execute right. Linux refuses to run a file that is still
        // open for writing.
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        Platform::setDesktopOpener(opener.c_str());
        // The call returns the presenter that was in force, which TearDown gives back.
        previousPresenter = UAlert::setPresenter(&recordHelpAlert);
        helpTestAlerts().clear();
        UController::instance().setModifiers(0);
        language = ULanguage::instance().getLanguage();
    }
    // Undoes SetUp's global changes also after a failed assertion, since gtest runs it in that
    // case too. The help object is destroyed while the hooks are still installed; the hooks go
    // last and bring back the former ones.
    void TearDown() override
    {
        ULanguage::instance().setLanguage(language);
        UController::instance().setModifiers(0);
        UAlert::setPresenter(previousPresenter);
        Platform::setDesktopOpener(nullptr);
        UOnlineHelp::destroy();
        hooks.reset();
    }
    // Writes the map where the help code looks for it and loads it; the stream is closed before
    // loadHelpMap reads, so the whole text is there. A test may call this again with another map,
    // and should then use the pointer returned by the latest call.
    UOnlineHelp* loadMap(const std::string& text)
    {
        std::ofstream(contents + "Help/help map.txt") << text;
        UOnlineHelp::loadHelpMap();
        return UOnlineHelp::instance();
    }
    // The lines the opener wrote, once `count` runs ended (it runs on its
    // own). The deadline is for a machine so busy that starting a shell takes
    // seconds.
    std::vector<std::string> opened(size_t count)
    {
        // The log is read from the start in each pass, because the script appends to it from
        // another process. Lines kept from an earlier pass would be counted twice.
        std::vector<std::string> lines;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;)
        {
            lines.clear();
            // Before the first run there is no log file; the stream then fails to open, and the
            // pass simply finds no lines.
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            // The test for the end comes after the read, so the file is read at least once even
            // with a count of 0. After the deadline the lines found so far are returned, and the
            // caller's comparison reports what is lacking. Surplus lines are returned as well, so
            // an unexpected run shows.
            if (lines.size() >= count || std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }
    std::string book() const { return contents + "Help/Quivra Help/"; }

    // Declared first and so destroyed last: the folder is still there while the other members are
    // destroyed.
    QuivraTesting::TempFolder temp{"onlinehelp"};
    std::string contents;
    std::string opener;
    std::string log;
    std::unique_ptr<HelpContents> hooks;
    UAlert::Presenter previousPresenter = nullptr;
    int language = 0;
};

} // namespace

TEST(HelpMapTest, LinesMapAsTheFormatSays)
{
    struct Case
    {
        const char* text;
        bool result;
        std::vector<std::pair<std::string, std::string>> entries; // key, page ("" absent)
    };
    // In the first text "a" stands before any section and keeps its bare page. "b" follows the
    // first section line and is stored as "[0]two", "c" follows the second and becomes "[1]three".
    // Blanks and the carriage return at the ends of an item are dropped while inner blanks stay.
    // Two slashes make a comment, one slash is an ordinary start of a key, and "<Open" without its
    // closing bracket is no section.
    const Case cases[] = {
        {"a: one\n<First>\nb: two\n<Second>\nc: three",
         true,
         {{"a", "one"}, {"b", "[0]two"}, {"c", "[1]three"}}},
        {"key:   two  blanks  \r\n", true, {{"key", "two  blanks"}}},
        {"  inner key : v\n", true, {{"inner key", "v"}}},
        {"// a: comment\n/slash: page\n", true, {{"/slash", "page"}, {"// a", ""}, {"a", ""}}},
        {"a: one\nb: two:three\nc: four\n", false, {{"a", "one"}, {"b", ""}, {"c", ""}}},
        {"d: first\nd: second\n", true, {{"d", "first"}}},
        {"nocolon\nempty:\n: novalue\n", true, {{"nocolon", ""}, {"empty", ""}}},
        {"<Open\nx: y", true, {{"<Open", ""}, {"x", "y"}}},
    };
    // A second colon in a line ends the reading with false: "a" from the line before stays, "b"
    // and the later "c" are not entered. Of two lines with the same key the first wins, and a line
    // lacking its key, its page or its colon is passed over without an error.
    for (const Case& c : cases)
    {
        // A new object for each text, because section names pile up over several reads and would
        // shift the numbers in the prefixes.
        UOnlineHelp help;
        EXPECT_EQ(help.readHelpMap(c.text, std::strlen(c.text)), c.result) << c.text;
        for (const auto& [key, page] : c.entries)
        {
            // The result points at the stored page, or is null for an unknown key. The null check
            // below has to be an ASSERT, since the next line dereferences the pointer.
            const std::string* found = help.findPage(key);
            if (page.empty())
            {
                EXPECT_EQ(found, nullptr) << c.text << " / " << key;
            }
            else
            {
                ASSERT_NE(found, nullptr) << c.text << " / " << key;
                EXPECT_EQ(*found, page) << c.text;
            }
        }
    }
}

TEST(HelpMapTest, LongItemsAreCutAndReloadsKeepTheSections)
{
    UOnlineHelp help;
    // Both items are longer than the 255 characters that are kept. The key of 300 is found under
    // its first 255 and the page of 400 comes back as 255; the rest is dropped and doesn't spill
    // into another entry. The section line after it is still recognised.
    const std::string text = std::string(300, 'k') + ": " + std::string(400, 'v') + "\n<S>\n";
    ASSERT_TRUE(help.readHelpMap(text.data(), text.size()));
    const std::string* page = help.findPage(std::string(255, 'k'));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(*page, std::string(255, 'v'));
    // A second read replaces the entries but adds to the sections. "T" comes after "S" and has
    // number 1, so "x" is stored as "[1]y", and the count of 1 shows that the long entry of the
    // first read is gone.
    const std::string again = "<T>\nx: y\n";
    ASSERT_TRUE(help.readHelpMap(again.data(), again.size()));
    EXPECT_EQ(help.getSections(), (std::vector<std::string>{"S", "T"}));
    EXPECT_EQ(*help.findPage("x"), "[1]y");
    EXPECT_EQ(help.countEntries(), 1u);
}

TEST_F(OnlineHelpTest, PagesOpenThroughTheOpenerWithOneArgument)
{
    // Entries before the sections keep their own section numbers.
    UOnlineHelp* help =
        loadMap("mixer: [1]mixer/index.html\nfar: [7]far.html\n"
                "huge: [99999999999999999999]huge.html\nword: [x]word.html\nopen: [2open.html\n"
                "negative: [-3]negative.html\n<A>\n<B>\n<C>\n");
    ASSERT_NE(help, nullptr);
    const std::string b = book();
    struct Case
    {
        const char* id;
        bool result;
        std::string page; // empty: nothing opens
    };
    // The map has three sections, yet a number of 7, one too large for an integer, a negative one
    // and a word all still open the page after the bracket. "[2open.html" has no closing bracket
    // and is taken whole as the file name. "toc" and "index" are not in the map: the first opens
    // the book's start page, the second reports success and opens nothing.
    const Case cases[] = {
        {"mixer", true, b + "pgs/mixer/index.html"},
        {"far", true, b + "pgs/far.html"},
        {"huge", true, b + "pgs/huge.html"},
        {"word", true, b + "pgs/word.html"},
        {"open", true, b + "pgs/[2open.html"},
        {"negative", true, b + "pgs/negative.html"},
        {"toc", true, b + "index.html"},
        {"index", true, ""},
        {"unknown", false, ""},
        {"", false, ""},
    };
    // Grows with the cases that open a page, so each comparison covers the whole log up to then,
    // including its order. After "toc" it holds 7 lines and stays at that for the last three
    // cases.
    std::vector<std::string> expected;
    for (const Case& c : cases)
    {
        EXPECT_EQ(help->showHelp(c.id), c.result) << c.id;
        if (!c.page.empty()) expected.push_back("1 [" + c.page + "]");
        EXPECT_EQ(opened(expected.size()), expected) << c.id; // one run at a time
    }
    // Even the unknown and the empty id fail without an alert; the caller learns of it from the
    // result alone.
    EXPECT_TRUE(helpTestAlerts().empty());

    // Shift, Alt and Ctrl held: the id itself, nothing opened.
    UController::instance().setModifiers(UController::kShift | UController::kOption | UController::kCommand);
    // With the three keys held, showHelp returns true although no page is opened, and the alert
    // shows the id as the caller passed it. The same id opened a page in the first case, so the
    // keys make the difference.
    EXPECT_TRUE(help->showHelp("mixer"));
    EXPECT_EQ(helpTestAlerts(), (std::vector<std::string>{"mixer"}));
    EXPECT_EQ(opened(expected.size()).size(), expected.size());
}

TEST_F(OnlineHelpTest, WithoutSectionsOrBookNothingOpens)
{
    // A map that names no section at all counts as having no manual, even though "a" has a page.
    // The alert ends after the line break here, while openManual puts the path it looked for
    // behind it.
    UOnlineHelp* help = loadMap("a: page.html\n");
    EXPECT_FALSE(help->showHelp("a"));
    EXPECT_EQ(helpTestAlerts(), (std::vector<std::string>{"Could not find the manual !\n"}));
    // A bundle information file without a book name: no book.
    helpTestAlerts().clear();
    // Now there is a section, so a failure can only come from the book's name.
    help = loadMap("<S>\na: page.html\n");
    std::ofstream(contents + "Info.txt") << "CFBundleName: Quivra\n";
    EXPECT_FALSE(help->showHelp("a"));
    // The file is rewritten without loading the map again, and the next showHelp already uses the
    // new name. The book's folder is thus looked up when help is shown, not when the map is read.
    // The name is used as it stands, without " Help" behind it.
    std::ofstream(contents + "Info.txt") << "CFBundleName: Quivra\nCFBundleHelpBookName: Manual Book\n";
    EXPECT_TRUE(help->showHelp("a"));
    EXPECT_EQ(opened(1), (std::vector<std::string>{"1 [" + contents + "Help/Manual Book/pgs/page.html]"}));
}

TEST_F(OnlineHelpTest, SectionNumbersPickTheSectionAndThePageIsAfterTheBracket)
{
    // "a" is stored bare and "b" as "[0]after.html". One section anywhere in the map is enough for
    // "a" to open as well, and the prefix of "b" must not turn up in its path.
    UOnlineHelp* help = loadMap("a: before.html\n<S>\nb: after.html\n");
    EXPECT_TRUE(help->showHelp("a"));
    // The opener runs on its own: one run at a time keeps the log in order.
    EXPECT_EQ(opened(1), (std::vector<std::string>{"1 [" + book() + "pgs/before.html]"}));
    EXPECT_TRUE(help->showHelp("b"));
    EXPECT_EQ(opened(2), (std::vector<std::string>{"1 [" + book() + "pgs/before.html]",
                                                   "1 [" + book() + "pgs/after.html]"}));
}

TEST_F(OnlineHelpTest, ManualsPreferTheLanguageThenThePlainFileThenAlert)
{
    // German makes the lookup try the name with "_de" before the extension first, then the plain
    // name.
    ULanguage::instance().setLanguage(ULanguage::kGerman);
    const std::string plain = contents + "documentation/Operation_Manual.pdf";
    const std::string german = contents + "documentation/Operation_Manual_de.pdf";
    EXPECT_FALSE(UOnlineHelp::openManual("Operation_Manual"));
    ASSERT_EQ(helpTestAlerts().size(), 1u);
    // Neither file exists yet. The alert names the plain file, not the German one that was tried
    // before it.
    EXPECT_EQ(helpTestAlerts()[0], "Could not find the manual !\n" + plain);
    std::ofstream(plain) << "%PDF";
    EXPECT_TRUE(UOnlineHelp::openManual("Operation_Manual"));
    EXPECT_EQ(opened(1).size(), 1u);
    // Both files exist from here on, so the following two calls differ by the language alone:
    // German takes the "_de" file, English goes to the plain one.
    std::ofstream(german) << "%PDF";
    EXPECT_TRUE(UOnlineHelp::openManual("Operation_Manual"));
    EXPECT_EQ(opened(2).size(), 2u);
    ULanguage::instance().setLanguage(ULanguage::kEnglish);
    EXPECT_TRUE(UOnlineHelp::openManual("Operation_Manual"));
    // The log holds the three runs in order: the plain file while it was the only one, the German
    // one once it existed, and the plain one again under English.
    EXPECT_EQ(opened(3),
              (std::vector<std::string>{"1 [" + plain + "]", "1 [" + german + "]", "1 [" + plain + "]"}));
    // An opener that cannot be started: the system refuses.
    Platform::setDesktopOpener(temp.at("no-such-opener").c_str());
    // The plain manual still exists, so the lookup succeeds and it is the start of the opener that
    // fails. That gives another message than a missing file does.
    helpTestAlerts().clear();
    EXPECT_FALSE(UOnlineHelp::openManual("Operation_Manual"));
    EXPECT_EQ(helpTestAlerts(),
              (std::vector<std::string>{"Could not find Acrobat Reader. Help can not be displayed."}));
}

// Whether every process this one started has ended and been collected, up
// to 60 s. The desktop opener collects its program on a thread of its own: a
// process that ends before that thread would leave it running, and the leak
// check would count what it holds.
namespace
{
bool helpOpenersCollected()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;)
    {
        // Linux lists child processes by the thread that started them, so the "children" file of
        // each thread has to be looked at. A process that has ended but not been waited for is
        // still listed, which makes an empty list mean collected and not just finished.
        bool running = false;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            running = running || !QuivraTesting::readFile(task.path() / "children").empty();
        if (!running) return true;
        // Checked after the lists were read, so a last look is taken before giving up; false makes
        // the child process below exit with 1.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
} // namespace

TEST_F(OnlineHelpTest, TheWindowsHelpKeyReachesTheRegistryAfterStartUp)
{
    // Written directly and not through loadMap, because the start-up itself has to load the map
    // and set the help opener. The child exits with 0 when help is available, the page reached the
    // log and the openers are collected; otherwise it exits with 1.
    std::ofstream(contents + "Help/help map.txt") << "<S>\nwin: window.html\n";
    // In a child process: the program's whole start-up runs there and leaves
    // nothing behind for the other tests.
    EXPECT_EXIT(
        {
            FInitializer::runAll();
            const bool shown = UController::hasHelp() && UController::openHelp(u"win");
            const bool right = opened(1) == std::vector<std::string>{"1 [" + book() + "pgs/window.html]"};
            std::exit(shown && right && helpOpenersCollected() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

namespace
{

// Lives on the test's stack, so addRef and release return a constant and nothing is deleted when a
// count would reach zero.
class RecordingEvaluator : public IHelpConditionEvaluator
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // A result of 0 means that the condition holds. "yes" gets 0 and keeps its document, another
    // text gets 1 and drops it. The text is copied into the list, so it can be compared after the
    // document has been read.
    tresult evaluateCondition(const char8* condition) override
    {
        asked.push_back(condition);
        return std::string(condition) == "yes" ? 0 : 1;
    }
    std::vector<std::string> asked;
};

} // namespace

TEST_F(OnlineHelpTest, HelpDocumentsMakeEntriesByConditionAndLanguage)
{
    const std::string docs = temp.at("docs");
    std::filesystem::create_directories(docs);
    // Of all the files named in the text, these two translations are the ones that exist.
    // "cond.pdf" and "missing.pdf" are absent, and yet their documents are expected in the list.
    std::ofstream(docs + "/fr.pdf") << "%PDF";
    std::ofstream(docs + "/de.pdf") << "%PDF";
    const std::string text = "<documents>"
                             "<doc condition='yes' file='cond.pdf' title='Conditional'/>"
                             "<doc condition='no' file='never.pdf' title='Never'/>"
                             "<doc file='a.pdf' title='Manual'>"
                             "<translation id='fr' file='fr.pdf' title='Manuel'/>"
                             "<translation id='de' file='de.pdf' title='Handbuch'/>"
                             "<translation id='zz' file='de.pdf' title='Unknown'/>"
                             "<translation id='fr' file='missing.pdf' title='Missing'/>"
                             "</doc>"
                             "<doc file='missing.pdf' title='Missing file'/>"
                             "<doc file='x.pdf'/><doc title='No file'/>"
                             "<doc file='outer.pdf' title='Outer'><doc file='inner.pdf' title='Inner'/></doc>"
                             "<other title='x'/>"
                             "</documents>";
    struct Case
    {
        int language;
        bool evaluator;
        std::vector<std::string> titles;
    };
    // Without an evaluator a document with a condition is left out. A document lacking a file or a
    // title makes no entry, and of two nested ones the inner is listed. Under French "Manual"
    // becomes "Manuel", and the later French translation with the missing file doesn't replace it.
    // Under English the translation with the id "zz" gives the title, which it doesn't do under
    // French.
    const Case cases[] = {
        {ULanguage::kFrench, true, {"Conditional", "Manuel", "Missing file", "Inner"}},
        {ULanguage::kFrench, false, {"Manuel", "Missing file", "Inner"}},
        {ULanguage::kEnglish, true, {"Conditional", "Unknown", "Missing file", "Inner"}},
    };
    for (const Case& c : cases)
    {
        // Set before the text is read, so that translations are matched against this case's
        // language.
        ULanguage::instance().setLanguage(c.language);
        UOnlineHelp help;
        RecordingEvaluator evaluator;
        ASSERT_TRUE(help.readDocumentation(text.data(), text.size(), FNPath::fromNative(docs, FPath::kFolder),
                                           c.evaluator ? &evaluator : nullptr));
        std::vector<std::string> titles;
        for (UDocumentationEntry* entry : help.getDocumentation())
            titles.push_back(utf8Of(entry->getTitle()));
        EXPECT_EQ(titles, c.titles) << c.language;
        if (c.evaluator)
        {
            // The evaluator is asked once for each document that has a condition, in the order of
            // the text, and not for the others.
            EXPECT_EQ(evaluator.asked, (std::vector<std::string>{"yes", "no"}));
        }
        // Filled once.
        EXPECT_FALSE(help.readDocumentation(text.data(), text.size(),
                                            FNPath::fromNative(docs, FPath::kFolder), nullptr));
    }
    ULanguage::instance().setLanguage(ULanguage::kFrench);
    UOnlineHelp help;
    ASSERT_TRUE(
        help.readDocumentation(text.data(), text.size(), FNPath::fromNative(docs, FPath::kFolder), nullptr));
    std::string path;
    // With no evaluator "Conditional" is missing and "Manuel" is the first entry. Its path must
    // come from the translation too, resolved against the folder that was passed in, and not be
    // the "a.pdf" of the document around it.
    ASSERT_TRUE(help.getDocumentation()[0]->getPath()->toNative(path));
    EXPECT_EQ(path, docs + "/fr.pdf");
}

TEST_F(OnlineHelpTest, AParseErrorEmptiesTheListAndTheMenuHasAnItemPerEntry)
{
    const std::string docs = temp.at("docs.xml");
    std::ofstream(docs) << "<d><doc file='a.pdf' title='A'/><doc file='b.pdf' title='B'/></d>";
    UOnlineHelp* help = loadMap("<S>\n");
    FNPath path = FNPath::fromNative(docs, FPath::kFile);
    // Here the documents come from a file, and its own folder is the base for relative names:
    // "b.pdf" is expected beside docs.xml.
    UMenu* menu = help->createDocumentationMenu(&path, nullptr);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getItemCount(), 2);
    // An item's tag is the entry's index in the list, and notify uses it to find the entry again.
    EXPECT_EQ(menu->getItem(1)->getTag(), 1);
    // The caller owns the menu and may release it early: the entries belong to the help object, so
    // the choice below still works.
    menu->release();
    // Choosing an entry opens its file; a tag outside the list is ignored.
    FMessage select("MenuSelect");
    select.setInt("Tag", 1);
    EXPECT_TRUE(help->notify(select));
    select.setInt("Tag", 5);
    // There are two entries, so tag 5 lies outside. The message still counts as handled, unlike
    // one with another name, and the log shows a single run.
    EXPECT_TRUE(help->notify(select));
    FMessage other("Other");
    EXPECT_FALSE(help->notify(other));
    // Tag 1 is the second entry. "b.pdf" was never created; the path goes to the opener without a
    // look at whether the file exists.
    EXPECT_EQ(opened(1), (std::vector<std::string>{"1 [" + temp.at("b.pdf") + "]"}));

    UOnlineHelp broken;
    // The first document is complete and the text breaks off inside the second. The entry already
    // made must go as well, so that a caller doesn't show half a list. A separate object is used
    // because a list is filled once.
    const std::string bad = "<d><doc file='a.pdf' title='A'/><doc";
    EXPECT_FALSE(broken.readDocumentation(bad.data(), bad.size(),
                                          FNPath::fromNative(temp.at(""), FPath::kFolder), nullptr));
    EXPECT_TRUE(broken.getDocumentation().empty());
}
