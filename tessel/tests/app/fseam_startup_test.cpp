// The program's start-up fills every seam the lower layers declare, except the
// few whose installers come with work not built yet (each named with its
// issue); and every setter of a seam's usual shape in the tree is declared, so
// that a new seam cannot pass unnoticed by the first check.

#include "app/ptesselapplication.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/pmediaregistry.h"
#include "media/content/contentmanager.h"
#include "media/content/startupinformation.h"
#include "base/files/ffiletype.h"
#include "media/browser/mediatypes.h"
#include "media/loops/pmidiloopmanager.h"
#include "midi/loops/pmidiloopfile.h"
#include "gui/controller/ucontroller.h"
#include "base/object/fseam.h"
#include "base/strings/utf8text.h"
#include "base/messages/fmessenger.h"
#include "base/utilities/fconsole.h"
#include "gui/script/uiscript.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/settingsfolder.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Seams the program does not install yet, each with the work that installs
// it. The list only shrinks: the test fails for an entry whose seam is
// installed now or no longer declared.
struct SeamsOutstanding
{
    const char* seam;
    const char* owner;
};
const std::vector<SeamsOutstanding> kSeamsOutstanding = {};

// Setters of a seam's shape that are no seams.
const char* const kSeamsNotSeams[] = {
    // A table of view makers by class name, which each control's file fills
    // for its own class: a registry, not one slot.
    "UIConstructionTable::setClassMaker",
};

// The required seams left empty, as the running program has them.
std::vector<std::string> gSeamsEmpty;
bool gSeamsStarted = false;

class SeamCheckingApplication : public PTesselApplication
{
public:
    void startUp() override
    {
        PTesselApplication::startUp();
        gSeamsStarted = true;
        for (const FSeam* seam = FSeam::getFirst(); seam; seam = seam->getNext())
            if (!seam->isOptional() && !seam->isInstalled()) gSeamsEmpty.push_back(seam->getName());
        UController::instance().setQuitRequested(true);
    }
};

// A user's folders below a temporary one, the program's skin in its Contents
// (with `scripts`, a skin's script section, after its header).
class SeamsUserFolders
{
public:
    explicit SeamsUserFolders(const std::string& scripts = {}) : environment(temp.path)
    {
        home.redirect(temp.path, {"HOME"});
        fs::create_directories(temp.at("HOME"));
        Veltraxon::String folder;
        makeApplicationName(folder, PTesselApplication::kProgramVersion, nullptr);
        Platform::setSettingsFolderName(utf8Of(folder));
        folders.set(Platform::kContentsFolder, temp.at("install/quivra/Contents"));
        fs::create_directories(temp.at("install/quivra/Contents/Projects"));
        fs::create_directories(temp.at("install/quivra/Contents/Resources"));
        std::string skin = QuivraTesting::readFile(QuivraTesting::besideProgram("Resources/skin.xml"));
        if (const size_t header = skin.find("</header>"); !scripts.empty() && header != std::string::npos)
            skin.insert(header + 9, "\n" + scripts);
        QuivraTesting::writeFile(temp.at("install/quivra/Contents/Resources/skin.xml"), skin);
    }

private:
    QuivraTesting::TempFolder temp{"seams"};
    QuivraTesting::ScopedXdgFolders environment;
    QuivraTesting::ScopedEnvironment home;
    QuivraTesting::ScopedStandardFolders folders;
};

// The start-up consumes the process's start-up lists, so it runs in a child of
// its own (a fresh process: no other test's seams linger in it). The child's
// failures go to its standard error, which the parent shows.
[[noreturn]] void seamsStartUpChild()
{
    dup2(2, 1);
    SeamsUserFolders folders;
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    {
        Platform::EventLoop loop(&display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        UController::instance().setQuitRequested(false);
        auto* application = new SeamCheckingApplication;
        application->run();
        application->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);

    int failures = 0;
    auto fail = [&](const std::string& text)
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        ++failures;
    };
    if (!gSeamsStarted) fail("the program did not start");
    std::set<std::string> outstanding;
    for (const SeamsOutstanding& entry : kSeamsOutstanding)
    {
        outstanding.insert(entry.seam);
        const FSeam* seam = FSeam::find(entry.seam);
        if (!seam)
            fail(std::string(entry.seam) + " is no longer declared: take it off the list");
        else if (gSeamsStarted &&
                 std::find(gSeamsEmpty.begin(), gSeamsEmpty.end(), entry.seam) == gSeamsEmpty.end())
            fail(std::string(entry.seam) + " is installed now (" + entry.owner + "): take it off the list");
    }
    for (const std::string& name : gSeamsEmpty)
        if (!outstanding.count(name))
        {
            const FSeam* seam = FSeam::find(name.c_str());
            fail("the start-up leaves " + name + " empty (declared in " +
                 QuivraTesting::sourcePath(seam->getFile()).filename().string() + ", to be installed by " +
                 seam->getLayer() + ")");
        }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(failures == 0 ? 0 : 1);
}

TEST(ProgramSeams, TheStartUpInstallsEveryDeclaredSeamButTheListedOnes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(seamsStartUpChild(), testing::ExitedWithCode(0), "");
}

// A skin's "onLoad" runs when the program installs the skin, in the script
// context the start-up made; a script run later in it sees what it left.
std::vector<std::string> gSeamsConsole;

class SeamsConsole : public FConsole
{
public:
    using FConsole::write;
    int32 write(const char16* text) override
    {
        gSeamsConsole.push_back(utf8Of(Veltraxon::String(text ? text : u"")));
        return 1;
    }
    char16 readChar() override { return 0; }
};

class ScriptCheckingApplication : public PTesselApplication
{
public:
    void startUp() override
    {
        PTesselApplication::startUp();
        if (UIScriptContext* context = UIScriptContext::getCurrent())
        {
            context->setConsole(&console);

            if (UIScript* script = UIScript::compile(nullptr, "console.print('loaded ' + seamsLoaded);"))
            {
                script->run(nullptr);
                script->release();
            }
            // The console's lines come through the messenger.
            if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
            context->setConsole(nullptr);
        }
        UController::instance().setQuitRequested(true);
    }
    SeamsConsole console;
};

[[noreturn]] void seamsScriptChild()
{
    dup2(2, 1);
    SeamsUserFolders folders("<scripts><script name=\"onLoad\">seamsLoaded = 6 * 7;</script></scripts>");
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    {
        Platform::EventLoop loop(&display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        UController::instance().setQuitRequested(false);
        auto* application = new ScriptCheckingApplication;
        application->run();
        application->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
    const bool ran = gSeamsConsole == std::vector<std::string>{"loaded 42"};
    if (!ran)
    {
        std::fprintf(stderr, "the console heard %zu lines:\n", gSeamsConsole.size());
        for (const std::string& line : gSeamsConsole)
            std::fprintf(stderr, "  %s\n", line.c_str());
    }
    std::fflush(stderr);
    std::_Exit(ran ? 0 : 1);
}

TEST(ProgramSeams, TheSkinsLoadScriptRunsInTheScriptContextOfTheStartUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(seamsScriptChild(), testing::ExitedWithCode(0), "");
}

// ---- The media kinds the start-up registers --------------------------------

// The browser's mappers and first "Karnbox" configuration, the plug-in
// start-up information, the MIDI loop files' type, factory, UI handler and
// exporter, and their folder in the user content folder, as the running
// program has them.
std::vector<std::string> gMediaStartupFaults;

class MediaCheckingApplication : public PTesselApplication
{
public:
    explicit MediaCheckingApplication(std::string loops) : loops(std::move(loops)) {}
    void startUp() override
    {
        PTesselApplication::startUp();
        auto fault = [](const std::string& text) { gMediaStartupFaults.push_back(text); };
        const char* mapped = WzMedia::mapMediaType("Midi");
        if (!mapped || std::strcmp(mapped, "Loop") != 0) fault("\"Midi\" is not mapped to \"Loop\"");
        mapped = WzMedia::mapMediaType("TrackPreset|Multi");
        if (!mapped || std::strcmp(mapped, "SoundsTracks") != 0) fault("\"TrackPreset|Multi\" is not mapped");
        for (const char* other : {"MIDI", "TrackPreset|"})
            if (WzMedia::mapMediaType(other)) fault(std::string("\"") + other + "\" is mapped");
        WzMedia::MediaBrowserConfiguration karnbox("Karnbox");
        if (!karnbox.loadFromDefaults() || karnbox.flags != 0xC101u || karnbox.location != "QEB Sound")
            fault("no first \"Karnbox\" configuration");
        if (!PMidiLoopFile::hasExporter()) fault("no MIDI loop exporter");
        if (!WzMedia::StartupInformation::instance()) fault("no plug-in start-up information");
        if (FFileType::findRegistered(u"midiloop") != &PMidiLoopFile::fileType()) fault("no loop file type");
        WzMedia::PMediaRegistry& registry = WzMedia::PMediaRegistry::instance();
        bool factory = false;
        bool handler = false;
        for (int32 i = 0; i < registry.countFactories(); ++i)
            factory = factory || dynamic_cast<PMidiLoopFileFactory*>(registry.getFactory(i));
        for (int32 i = 0; i < registry.countHandlers(); ++i)
            handler = handler || dynamic_cast<PMidiLoopUIHandler*>(registry.getHandler(i));
        if (!factory) fault("no loop file factory");
        if (!handler) fault("no loop UI handler");
        // A loop file brings its own track.
        auto* loopFile = new PMidiLoopFile;
        if (!dynamic_cast<PMidiLoopTrackConstructor*>(
                MTrackEventConstructorArray::instance().findConstructor(loopFile, nullptr)))
            fault("no loop track constructor");
        loopFile->releaseRef();
        std::error_code error;
        if (!fs::is_directory(loops, error)) fault("no folder " + loops);
        UController::instance().setQuitRequested(true);
    }
    std::string loops;
};

[[noreturn]] void mediaStartUpChild()
{
    dup2(2, 1);
    SeamsUserFolders folders;
    QuivraTesting::TempFolder content{"seamscontent"};
    // A chosen folder exists: the start-up lets go of one that does not.
    fs::create_directories(content.at("User Content"));
    WzMedia::ContentManager::instance().setUserContentFolder(content.at("User Content"));
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    {
        Platform::EventLoop loop(&display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        UController::instance().setQuitRequested(false);
        auto* application = new MediaCheckingApplication(content.at("User Content/MIDI Loops"));
        application->run();
        application->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
    for (const std::string& text : gMediaStartupFaults)
        std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(gMediaStartupFaults.empty() ? 0 : 1);
}

TEST(ProgramSeams, TheStartUpRegistersTheBrowserDefaultsAndTheMidiLoopFiles)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(mediaStartUpChild(), testing::ExitedWithCode(0), "");
}

// ---- The setters of a seam's shape in the source tree ----------------------

// A setter of a seam's shape declared static in a class, or in a namespace.
struct SeamsSetter
{
    std::string scope; // the innermost class or namespace; empty at the top
    std::string name;
    int line;
};

// Comments, texts, characters and preprocessor lines blanked out, lines kept.
std::string seamsWithoutComments(const std::string& text)
{
    std::string out = text;
    bool lineStart = true;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const char c = out[i];
        if (c == '\n')
        {
            lineStart = true;
            continue;
        }
        if (lineStart && c == '#')
        {
            // To the line's end, and on over continued lines.
            for (; i < out.size() && out[i] != '\n'; ++i)
                if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] == '\n')
                    out[i++] = ' ';
                else
                    out[i] = ' ';
            --i;
            continue;
        }
        if (c != ' ' && c != '\t') lineStart = false;
        if (out.compare(i, 2, "//") == 0)
        {
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
            --i;
        }
        else if (out.compare(i, 2, "/*") == 0)
        {
            for (; i < out.size() && out.compare(i, 2, "*/") != 0; ++i)
                if (out[i] != '\n') out[i] = ' ';
            if (i + 1 < out.size()) out[i] = out[i + 1] = ' ';
        }
        else if (c == '"' || (c == '\'' && !(i > 0 && std::isalnum(static_cast<unsigned char>(out[i - 1])))))
        {
            for (++i; i < out.size() && out[i] != c; ++i)
            {
                if (out[i] == '\\') out[i++] = ' ';
                if (i < out.size() && out[i] != '\n') out[i] = ' ';
            }
        }
    }
    return out;
}

bool seamsIsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The words of a statement, and the punctuation between them one character each.
std::vector<std::string> seamsTokens(const std::string& statement)
{
    std::vector<std::string> tokens;
    for (size_t i = 0; i < statement.size();)
    {
        if (std::isspace(static_cast<unsigned char>(statement[i])))
            ++i;
        else if (seamsIsWordChar(statement[i]))
        {
            size_t end = i;
            while (end < statement.size() && seamsIsWordChar(statement[end]))
                ++end;
            tokens.push_back(statement.substr(i, end - i));
            i = end;
        }
        else
            tokens.push_back(std::string(1, statement[i++]));
    }
    return tokens;
}

bool seamsEndsWith(const std::string& text, const char* tail)
{
    const size_t length = std::strlen(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// set...Maker, ...Factory, ...Runner, ...Lookup, ...Hook(s), ...Seam,
// ...Finder, ...Handler, ...Engine, and install...
bool seamsHasShape(const std::string& name)
{
    if (name.rfind("install", 0) == 0) return true;
    if (name.rfind("set", 0) != 0) return false;
    for (const char* tail : {"Maker", "Makers", "Factory", "Runner", "Lookup", "Hook", "Hooks", "Seam",
                             "Finder", "Handler", "Engine"})
        if (seamsEndsWith(name, tail)) return true;
    return false;
}

// The statements of a header, split at ';', '{' and '}', with the class or
// namespace each stands in; the setters of the usual shapes among them, those
// that take an argument (an installer without one is no setter).
std::vector<SeamsSetter> seamsSettersIn(const std::string& text)
{
    struct Scope
    {
        enum Kind
        {
            kClass,
            kNamespace,
            kOther
        } kind;
        std::string name;
    };
    const std::string code = seamsWithoutComments(text);
    std::vector<Scope> scopes;
    std::vector<SeamsSetter> found;
    size_t start = 0;
    int line = 1;
    int statementLine = 1;
    for (size_t i = 0; i < code.size(); ++i)
    {
        const char c = code[i];
        if (c == '\n') ++line;
        if (c != ';' && c != '{' && c != '}') continue;
        const std::string statement = code.substr(start, i - start);
        const std::vector<std::string> tokens = seamsTokens(statement);
        const bool inOther = !scopes.empty() && scopes.back().kind == Scope::kOther;
        const bool inClass = !scopes.empty() && scopes.back().kind == Scope::kClass;
        const auto has = [&](const char* word)
        { return std::find(tokens.begin(), tokens.end(), word) != tokens.end(); };
        if (!inOther && (!inClass || has("static")) && !has("friend") && !has("using") && !has("typedef"))
            for (size_t k = 0; k + 2 < tokens.size(); ++k)
                if (tokens[k + 1] == "(" && tokens[k + 2] != ")" && seamsHasShape(tokens[k]) &&
                    (k == 0 || tokens[k - 1] != ".") &&
                    (k < 2 || tokens[k - 1] != ">" || tokens[k - 2] != "-"))
                {
                    std::string scope;
                    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
                        if (it->kind != Scope::kOther && !it->name.empty())
                        {
                            scope = it->name;
                            break;
                        }
                    const size_t at = statement.find(tokens[k]);
                    const int offset = static_cast<int>(
                        std::count(statement.begin(), statement.begin() + static_cast<long>(at), '\n'));
                    found.push_back({scope, tokens[k], statementLine + offset});
                    break;
                }
        if (c == '{')
        {
            Scope scope{Scope::kOther, ""};
            const auto namespaceAt = std::find(tokens.begin(), tokens.end(), "namespace");
            if (namespaceAt != tokens.end())
            {
                scope.kind = Scope::kNamespace;
                if (namespaceAt + 1 != tokens.end() && seamsIsWordChar((*(namespaceAt + 1))[0]))
                    scope.name = *(namespaceAt + 1);
            }
            else if (!tokens.empty() && tokens[0] == "extern")
                scope.kind = Scope::kNamespace;
            else if (!has("(") && !has("="))
            {
                // After the last class key: the name, then "final" or the bases.
                for (size_t k = tokens.size(); k-- > 0;)
                    if (tokens[k] == "class" || tokens[k] == "struct" || tokens[k] == "union")
                    {
                        for (size_t n = k + 1; n < tokens.size() && tokens[n] != ":"; ++n)
                            if (seamsIsWordChar(tokens[n][0]) && tokens[n] != "final") scope.name = tokens[n];
                        scope.kind = Scope::kClass;
                        break;
                    }
            }
            scopes.push_back(scope);
        }
        else if (c == '}' && !scopes.empty())
            scopes.pop_back();
        start = i + 1;
        statementLine = line;
    }
    return found;
}

TEST(ProgramSeams, TheScanFindsStaticAndFreeSettersOfTheUsualShapesOnly)
{
    struct Case
    {
        const char* header;
        std::vector<std::string> found; // scope::name, or name at the top
    };
    const Case cases[] = {
        {"class A { public: static void setRunner(Runner runner); };", {"A::setRunner"}},
        {"class A { static Hook setCountInEndHook(Hook hook) { return x; } };", {"A::setCountInEndHook"}},
        {"struct B final : public C<D> { static void install(B* b); };", {"B::install"}},
        {"namespace N { Maker setTempoTrackMaker(Maker maker); }", {"N::setTempoTrackMaker"}},
        {"UMaker setHostPlugViewMaker(UMaker maker);", {"setHostPlugViewMaker"}},
        {"class Outer { class Inner { static void setLookup(L l); }; };", {"Inner::setLookup"}},
        // Members of an object, calls in bodies, comments, texts, installers
        // without an argument and other names are not setters of seams.
        {"class A { void setShownHook(Hook hook); virtual int setErrorHook(H* h) = 0; };", {}},
        {"class A { static void install(); static void installDefault(); };", {}},
        {"inline void f() { A::setRunner(nullptr); }", {}},
        {"// static void setRunner(Runner runner);\n/* static void setLookup(L l); */", {}},
        {"const char* text = \"static void setRunner(R r);\";", {}},
        {"class A { static void setClock(Clock clock); static void setEnabled(bool state); };", {}},
        {"class A { friend void setRunner(R r); };", {}},
        {"#define SET(x) static void setRunner(x)\nclass A { using R = Runner; };", {}},
        {"class A { static constexpr int64 k = 1'000; static void setFinder(F f); };", {"A::setFinder"}},
    };
    for (const Case& each : cases)
    {
        std::vector<std::string> names;
        for (const SeamsSetter& setter : seamsSettersIn(each.header))
            names.push_back(setter.scope.empty() ? setter.name : setter.scope + "::" + setter.name);
        EXPECT_EQ(names, each.found) << each.header;
    }
}

// Whether a declared seam answers for the setter found in the header: the
// same setter name, in the class or namespace it stands in (or at the top).
bool seamsDeclares(const SeamsSetter& setter)
{
    const std::string qualified = setter.scope.empty() ? setter.name : setter.scope + "::" + setter.name;
    for (const FSeam* seam = FSeam::getFirst(); seam; seam = seam->getNext())
    {
        const std::string name = seam->getName();
        if (name == qualified) return true;
        // A seam of a nested class keeps its outer class's name in front.
        if (name.size() > qualified.size() &&
            name.compare(name.size() - qualified.size(), qualified.size(), qualified) == 0 &&
            name[name.size() - qualified.size() - 1] == ':')
            return true;
    }
    return false;
}

TEST(ProgramSeams, EverySetterOfASeamsShapeInTheTreeIsDeclared)
{
    // This file sits in tessel/tests/app. The platform layer lies below the
    // registry, and no layer above calls back into it.
    const fs::path top =
        QuivraTesting::sourcePath(__FILE__).parent_path().parent_path().parent_path().parent_path();
    ASSERT_TRUE(fs::exists(top / "frame" / "source" / "base" / "object" / "fseam.h")) << top;
    const std::set<std::string> notSeams(std::begin(kSeamsNotSeams), std::end(kSeamsNotSeams));
    int headers = 0;
    int setters = 0;
    for (const char* root : {"frame/source", "tessel/source", "orlin/source"})
    {
        if (!fs::exists(top / root)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top / root))
        {
            if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
            ++headers;
            for (const SeamsSetter& setter : seamsSettersIn(QuivraTesting::readFile(entry.path())))
            {
                ++setters;
                const std::string qualified =
                    setter.scope.empty() ? setter.name : setter.scope + "::" + setter.name;
                if (notSeams.count(qualified)) continue;
                EXPECT_TRUE(seamsDeclares(setter))
                    << fs::relative(entry.path(), top).string() << ":" << setter.line << ": " << qualified
                    << " is not declared as a seam (QUIVRA_SEAM beside its definition)";
            }
        }
    }
    EXPECT_GT(headers, 1000) << "the tree was not found where it should be";
    EXPECT_GT(setters, 50) << "the scan found hardly any setter";
}

} // namespace
