// The program's start-up fills every required seam the lower layers declare,
// except those on the outstanding list (each named with the work that
// installs it); and every setter in the tree that takes what a seam takes is
// declared, so that a new seam cannot pass unnoticed by the first check.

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
#include <map>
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

// ---- The setters of seams in the source tree -------------------------------

// A seam's setter is known by what it takes, not by its name: a function
// named set... or install..., static in a class or at namespace scope, whose
// parameters are all callables (a function pointer, a std::function, an alias
// of either), interface pointers (a class of virtual functions only, without
// data, on interface bases only), hook sets (a struct of callables only) or a
// context pointer (void*), at least one of them not the context. A registry
// keyed by name, a list that add... fills and an operation on the object it
// is handed take something else beside, or go by another verb.
struct SeamsSetter
{
    std::string scope; // the innermost class or namespace; empty at the top
    std::string name;
    int line;
};

struct SeamsScope
{
    enum Kind
    {
        kClass,
        kNamespace,
        kOther
    } kind;
    std::string name;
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

bool seamsIsWord(const std::string& token)
{
    return !token.empty() && seamsIsWordChar(token[0]) && !std::isdigit(static_cast<unsigned char>(token[0]));
}

// A macro's name: capitals, digits and underscores (CM_DECLARE_CLASS).
bool seamsIsMacroName(const std::string& token)
{
    return token.size() > 1 && std::isupper(static_cast<unsigned char>(token[0])) &&
           std::all_of(token.begin(), token.end(),
                       [](char c)
                       {
                           const auto each = static_cast<unsigned char>(c);
                           return std::isupper(each) || std::isdigit(each) || c == '_';
                       });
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

// Where a parenthesis, angle bracket or square bracket opened at `open` closes.
size_t seamsClosing(const std::vector<std::string>& tokens, size_t open)
{
    int depth = 0;
    for (size_t k = open; k < tokens.size(); ++k)
    {
        const std::string& t = tokens[k];
        if (t == "(" || t == "<" || t == "[") ++depth;
        if ((t == ")" || t == ">" || t == "]") && --depth == 0) return k;
    }
    return tokens.size();
}

bool seamsHas(const std::vector<std::string>& tokens, const char* word)
{
    return std::find(tokens.begin(), tokens.end(), word) != tokens.end();
}

// Whether a statement that ends in '{' opens a class (a struct, a union).
bool seamsOpensClass(const std::vector<std::string>& tokens)
{
    return !seamsHas(tokens, "namespace") && !(!tokens.empty() && tokens[0] == "extern") &&
           !seamsHas(tokens, "(") && !seamsHas(tokens, "=") &&
           (seamsHas(tokens, "class") || seamsHas(tokens, "struct") || seamsHas(tokens, "union"));
}

// Hands each statement of a header, split at ';', '{' and '}', to `visit`
// with the scopes it stands in, its words (without the access labels and
// macro calls such as CM_DECLARE_CLASS(...) before them), the character
// that ends it, its text and its first line.
template <class Visit>
void seamsStatements(const std::string& text, Visit visit)
{
    const std::string code = seamsWithoutComments(text);
    std::vector<SeamsScope> scopes;
    size_t start = 0;
    int line = 1;
    int statementLine = 1;
    for (size_t i = 0; i < code.size(); ++i)
    {
        const char c = code[i];
        if (c == '\n') ++line;
        if (c != ';' && c != '{' && c != '}') continue;
        const std::string statement = code.substr(start, i - start);
        std::vector<std::string> tokens = seamsTokens(statement);
        for (bool more = true; more;)
        {
            more = false;
            if (tokens.size() >= 2 && tokens[1] == ":" &&
                (tokens[0] == "public" || tokens[0] == "protected" || tokens[0] == "private"))
            {
                tokens.erase(tokens.begin(), tokens.begin() + 2);
                more = true;
            }
            else if (tokens.size() >= 2 && seamsIsMacroName(tokens[0]) && tokens[1] == "(")
            {
                const size_t close = std::min(seamsClosing(tokens, 1) + 1, tokens.size());
                tokens.erase(tokens.begin(), tokens.begin() + static_cast<long>(close));
                more = true;
            }
        }
        visit(scopes, tokens, c, statement, statementLine);
        if (c == '{')
        {
            SeamsScope scope{SeamsScope::kOther, ""};
            const auto namespaceAt = std::find(tokens.begin(), tokens.end(), "namespace");
            if (namespaceAt != tokens.end())
            {
                scope.kind = SeamsScope::kNamespace;
                if (namespaceAt + 1 != tokens.end() && seamsIsWord(*(namespaceAt + 1)))
                    scope.name = *(namespaceAt + 1);
            }
            else if (!tokens.empty() && tokens[0] == "extern")
                scope.kind = SeamsScope::kNamespace;
            else if (seamsOpensClass(tokens))
            {
                // After the last class key: the name, then "final" or the bases.
                for (size_t k = tokens.size(); k-- > 0;)
                    if (tokens[k] == "class" || tokens[k] == "struct" || tokens[k] == "union")
                    {
                        for (size_t n = k + 1; n < tokens.size() && tokens[n] != ":"; ++n)
                            if (seamsIsWord(tokens[n]) && tokens[n] != "final") scope.name = tokens[n];
                        scope.kind = SeamsScope::kClass;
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
}

// What the headers declare of the types a seam's setter takes: which names
// are callables, interfaces and hook sets. Read every header first, then
// resolve: an alias may name an alias of another header.
class SeamsTypes
{
public:
    void read(const std::string& text)
    {
        seamsStatements(text,
                        [&](const std::vector<SeamsScope>& scopes, const std::vector<std::string>& tokens,
                            char end, const std::string&, int)
                        {
                            readAlias(tokens);
                            if (!scopes.empty() && scopes.back().kind == SeamsScope::kClass &&
                                !open.empty() && open.back() != kNoClass)
                                readMember(classes[open.back()], tokens, end, scopes.back().name);
                            // The class records follow the scopes the statements open and close.
                            if (end == '{' && seamsOpensClass(tokens))
                            {
                                classes.push_back({{}, bases(tokens)});
                                open.push_back(classes.size() - 1);
                            }
                            else if (end == '{')
                                open.push_back(kNoClass);
                            else if (end == '}' && !open.empty())
                                open.pop_back();
                        });
        open.clear();
    }

    void resolve()
    {
        for (bool more = true; more;)
        {
            more = false;
            for (const auto& [name, alias] : aliases)
                if (!callables.count(name) &&
                    (alias.callable ||
                     std::any_of(alias.names.begin(), alias.names.end(),
                                 [&](const std::string& each) { return callables.count(each) > 0; })))
                    more = callables.insert(name).second || more;
        }
        for (bool more = true; more;)
        {
            more = false;
            for (const ClassRecord& each : classes)
                if (!each.shape.name.empty() && !interfaces.count(each.shape.name) && isInterface(each))
                    more = interfaces.insert(each.shape.name).second || more;
        }
        // A hook set may have helpers of its own (whether it is complete).
        for (const ClassRecord& each : classes)
            if (!each.shape.name.empty() && each.bases.empty() && each.shape.virtuals == 0 &&
                dataOfOtherTypes(each.shape) == 0 && !each.shape.dataTypes.empty())
                hookSets.insert(each.shape.name);
    }

    bool isCallable(const std::string& name) const { return callables.count(name) > 0; }
    bool isInterface(const std::string& name) const { return interfaces.count(name) > 0; }
    bool isHookSet(const std::string& name) const { return hookSets.count(name) > 0; }

private:
    struct Alias
    {
        bool callable = false;
        std::vector<std::string> names;
    };
    struct Shape
    {
        std::string name;
        int virtuals = 0;
        int functions = 0;
        // The type of each data member; empty for one that is callable by
        // its own declaration.
        std::vector<std::string> dataTypes;
    };
    struct ClassRecord
    {
        Shape shape;
        std::vector<std::string> bases;
    };
    static constexpr size_t kNoClass = static_cast<size_t>(-1);

    static bool spellsCallable(const std::vector<std::string>& tokens)
    {
        for (size_t k = 0; k + 1 < tokens.size(); ++k)
        {
            if (tokens[k] == "(" && (tokens[k + 1] == "*" || tokens[k + 1] == "&")) return true;
            if (tokens[k] == "std" && k + 3 < tokens.size() && tokens[k + 3] == "function") return true;
        }
        return false;
    }

    // The base classes' names, without their qualifiers and template arguments.
    static std::vector<std::string> bases(const std::vector<std::string>& tokens)
    {
        std::vector<std::string> out;
        auto colon = std::find(tokens.begin(), tokens.end(), ":");
        if (colon == tokens.end()) return out;
        std::string last;
        for (size_t k = static_cast<size_t>(colon - tokens.begin()) + 1; k <= tokens.size(); ++k)
        {
            if (k == tokens.size() || tokens[k] == ",")
            {
                if (!last.empty()) out.push_back(last);
                last.clear();
            }
            else if (tokens[k] == "<")
                k = seamsClosing(tokens, k);
            else if (seamsIsWord(tokens[k]) && tokens[k] != "public" && tokens[k] != "protected" &&
                     tokens[k] != "private" && tokens[k] != "virtual")
                last = tokens[k];
        }
        return out;
    }

    void readAlias(const std::vector<std::string>& tokens)
    {
        for (size_t k = 0; k + 2 < tokens.size(); ++k)
            if (tokens[k] == "using" && seamsIsWord(tokens[k + 1]) && tokens[k + 2] == "=")
            {
                const std::vector<std::string> rhs(tokens.begin() + static_cast<long>(k) + 3, tokens.end());
                record(tokens[k + 1], rhs);
                return;
            }
        const auto typedefAt = std::find(tokens.begin(), tokens.end(), "typedef");
        if (typedefAt == tokens.end()) return;
        const std::vector<std::string> rhs(typedefAt + 1, tokens.end());
        std::string name;
        for (size_t k = 0; k + 2 < rhs.size() && name.empty(); ++k)
            if (rhs[k] == "(" && rhs[k + 1] == "*") name = rhs[k + 2];
        for (size_t k = rhs.size(); k-- > 0 && name.empty();)
            if (seamsIsWord(rhs[k])) name = rhs[k];
        if (!name.empty()) record(name, rhs);
    }

    void record(const std::string& name, const std::vector<std::string>& rhs)
    {
        Alias& alias = aliases[name];
        alias.callable = alias.callable || spellsCallable(rhs);
        for (const std::string& each : rhs)
            if (seamsIsWord(each) && each != name) alias.names.push_back(each);
    }

    static void readMember(ClassRecord& record, const std::vector<std::string>& tokens, char end,
                           const std::string& className)
    {
        record.shape.name = className;
        if (tokens.empty() || seamsHas(tokens, "static") || seamsHas(tokens, "using") ||
            seamsHas(tokens, "typedef") || seamsHas(tokens, "friend") || seamsHas(tokens, "template") ||
            seamsHas(tokens, "class") || seamsHas(tokens, "struct") || seamsHas(tokens, "union") ||
            seamsHas(tokens, "enum"))
            return;
        if (end == '}') return;
        const auto parenthesis = std::find(tokens.begin(), tokens.end(), "(");
        if (spellsCallable(tokens))
        {
            record.shape.dataTypes.emplace_back();
            return;
        }
        if (parenthesis == tokens.end())
        {
            // A data member, also one that a brace initialises.
            std::vector<std::string> words;
            for (const std::string& each : tokens)
                if (each == "=")
                    break;
                else if (seamsIsWord(each) && each != "const" && each != "mutable" && each != "volatile")
                    words.push_back(each);
            record.shape.dataTypes.push_back(words.size() >= 2 ? words[words.size() - 2] : "?");
            return;
        }
        const std::string function = parenthesis == tokens.begin() ? "" : *(parenthesis - 1);
        if (seamsHas(tokens, "virtual") || seamsHas(tokens, "override"))
            ++record.shape.virtuals;
        else if (function != className && !seamsHas(tokens, "~") && !seamsHas(tokens, "default") &&
                 !seamsHas(tokens, "delete") && !seamsHas(tokens, "explicit"))
            ++record.shape.functions;
    }

    int dataOfOtherTypes(const Shape& shape) const
    {
        return static_cast<int>(std::count_if(shape.dataTypes.begin(), shape.dataTypes.end(),
                                              [&](const std::string& type)
                                              { return !type.empty() && !isCallable(type); }));
    }

    bool isInterface(const ClassRecord& record) const
    {
        return record.shape.virtuals > 0 && record.shape.functions == 0 && record.shape.dataTypes.empty() &&
               std::all_of(record.bases.begin(), record.bases.end(),
                           [&](const std::string& base) { return isInterface(base); });
    }

    std::map<std::string, Alias> aliases;
    std::vector<ClassRecord> classes;
    std::vector<size_t> open;
    std::set<std::string> callables;
    std::set<std::string> interfaces;
    std::set<std::string> hookSets;
};

// What one parameter is to a seam.
enum class SeamsParameter
{
    kNone,
    kContext,
    kSeam,
    kOther
};

SeamsParameter seamsParameter(std::vector<std::string> tokens, const SeamsTypes& types)
{
    const auto defaultAt = std::find(tokens.begin(), tokens.end(), "=");
    tokens.erase(defaultAt, tokens.end());
    if (tokens.empty() || (tokens.size() == 1 && tokens[0] == "void")) return SeamsParameter::kNone;
    for (size_t k = 0; k + 1 < tokens.size(); ++k)
    {
        if (tokens[k] == "(" && (tokens[k + 1] == "*" || tokens[k + 1] == "&")) return SeamsParameter::kSeam;
        if (tokens[k] == "std" && k + 3 < tokens.size() && tokens[k + 3] == "function")
            return SeamsParameter::kSeam;
    }
    std::vector<std::string> words;
    for (size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k] == "<")
            k = seamsClosing(tokens, k);
        else if (seamsIsWord(tokens[k]) && tokens[k] != "const" && tokens[k] != "volatile" &&
                 tokens[k] != "struct" && tokens[k] != "class" && tokens[k] != "typename")
            words.push_back(tokens[k]);
    if (words.empty()) return SeamsParameter::kOther;
    // The type is the word before the parameter's name, or the only word.
    const bool named = words.size() >= 2 && tokens.back() != "*" && tokens.back() != "&";
    const std::string& type = named ? words[words.size() - 2] : words.back();
    const bool pointer = seamsHas(tokens, "*");
    if (type == "void" && pointer) return SeamsParameter::kContext;
    if (types.isCallable(type) || types.isHookSet(type) || (pointer && types.isInterface(type)))
        return SeamsParameter::kSeam;
    return SeamsParameter::kOther;
}

bool seamsIsSetterName(const std::string& name)
{
    for (const char* verb : {"set", "install"})
    {
        const size_t length = std::strlen(verb);
        if (name.compare(0, length, verb) == 0 &&
            (name.size() == length || std::isupper(static_cast<unsigned char>(name[length]))))
            return true;
    }
    return false;
}

// The setters of seams in a header, by the types `types` knows.
std::vector<SeamsSetter> seamsSettersIn(const std::string& text, const SeamsTypes& types)
{
    std::vector<SeamsSetter> found;
    seamsStatements(
        text,
        [&](const std::vector<SeamsScope>& scopes, const std::vector<std::string>& tokens, char,
            const std::string& statement, int statementLine)
        {
            const bool inOther = !scopes.empty() && scopes.back().kind == SeamsScope::kOther;
            const bool inClass = !scopes.empty() && scopes.back().kind == SeamsScope::kClass;
            if (inOther || (inClass && !seamsHas(tokens, "static")) || seamsHas(tokens, "friend") ||
                seamsHas(tokens, "using") || seamsHas(tokens, "typedef"))
                return;
            // The declared function: the first name before a parenthesis
            // outside any brackets.
            size_t k = 0;
            for (; k + 1 < tokens.size(); ++k)
            {
                if (tokens[k] == "(" || tokens[k] == "<" || tokens[k] == "[")
                {
                    k = seamsClosing(tokens, k);
                    continue;
                }
                if (tokens[k + 1] == "(" && seamsIsWord(tokens[k])) break;
            }
            if (k + 1 >= tokens.size() || !seamsIsSetterName(tokens[k]) || (k > 0 && tokens[k - 1] == ".") ||
                (k > 1 && tokens[k - 1] == ">" && tokens[k - 2] == "-"))
                return;
            const size_t close = seamsClosing(tokens, k + 1);
            std::vector<std::string> parameter;
            int seams = 0;
            bool other = false;
            auto take = [&]
            {
                switch (seamsParameter(parameter, types))
                {
                case SeamsParameter::kSeam:
                    ++seams;
                    break;
                case SeamsParameter::kOther:
                    other = true;
                    break;
                case SeamsParameter::kNone:
                case SeamsParameter::kContext:
                    break;
                }
                parameter.clear();
            };
            for (size_t n = k + 2; n < close && n < tokens.size(); ++n)
            {
                if (tokens[n] == "(" || tokens[n] == "<" || tokens[n] == "[")
                {
                    const size_t end = std::min(seamsClosing(tokens, n), tokens.size() - 1);
                    parameter.insert(parameter.end(), tokens.begin() + static_cast<long>(n),
                                     tokens.begin() + static_cast<long>(end) + 1);
                    n = end;
                }
                else if (tokens[n] == ",")
                    take();
                else
                    parameter.push_back(tokens[n]);
            }
            take();
            if (seams == 0 || other) return;
            std::string scope;
            for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
                if (it->kind != SeamsScope::kOther && !it->name.empty())
                {
                    scope = it->name;
                    break;
                }
            const size_t at = statement.find(tokens[k] + "(") != std::string::npos
                                  ? statement.find(tokens[k] + "(")
                                  : statement.find(tokens[k]);
            const int offset = static_cast<int>(
                std::count(statement.begin(),
                           statement.begin() + static_cast<long>(std::min(at, statement.size())), '\n'));
            found.push_back({scope, tokens[k], statementLine + offset});
        });
    return found;
}

std::vector<std::string> seamsFoundIn(const std::string& header)
{
    SeamsTypes types;
    types.read(header);
    types.resolve();
    std::vector<std::string> names;
    for (const SeamsSetter& setter : seamsSettersIn(header, types))
        names.push_back(setter.scope.empty() ? setter.name : setter.scope + "::" + setter.name);
    return names;
}

TEST(ProgramSeams, TheScanFindsSettersByWhatTheyTake)
{
    struct Case
    {
        const char* header;
        std::vector<std::string> found; // scope::name, or name at the top
    };
    const Case cases[] = {
        // Callables: an alias of a function pointer, of a std::function, of
        // another alias; a function pointer spelt out; a std::function.
        {"class A { public: using Runner = void (*)(int); static void setRunner(Runner runner); };",
         {"A::setRunner"}},
        {"class F { public: using Clock = int64 (*)(); };\n"
         "class G { CM_DECLARE_CLASS(G, CmObject)\n public: using Clock = F::Clock; static Clock "
         "setClock(Clock c); };",
         {"G::setClock"}},
        {"typedef bool (*Test)(int); struct S { static void setTest(Test test = nullptr); };",
         {"S::setTest"}},
        {"class T { static void setMillisecondClock(int64 (*clock)()); };", {"T::setMillisecondClock"}},
        {"namespace N { void setScheduler(std::function<void(Veltraxon::FUnknown* item)> scheduler); }",
         {"N::setScheduler"}},
        {"class L { using Load = bool (*)(); using Save = bool (*)(); static void setFileFunctions(Load l, "
         "Save s); };",
         {"L::setFileFunctions"}},
        // A sink with its context, whatever its name.
        {"class MMidiTrack { public: using InputSink = void (*)(MMidiTrack& track, PMidiEvent* event, void* "
         "context);\n"
         "    static void setInputSink(InputSink sink, void* context); };",
         {"MMidiTrack::setInputSink"}},
        // A hook set: a struct of callables, by value or by reference.
        {"class PProjectManagement { public:\n"
         "    struct ProjectFiles { std::function<bool(const FNPath& path)> isProjectFile;\n"
         "                          std::function<void(MRoot* root)> ensureArrangerTrack; };\n"
         "    static void setProjectFiles(ProjectFiles files); };",
         {"PProjectManagement::setProjectFiles"}},
        {"class U { public: using Hook = void (*)(); struct Hooks { Hook shown = nullptr; bool (*hidden)() = "
         "nullptr; };\n"
         "    static void setMenuBarHooks(const Hooks& hooks); };",
         {"U::setMenuBarHooks"}},
        {"struct Table { void (*set)(int v) = nullptr; bool isComplete() const { return set; }\n"
         "    static void install(const Table* table); };",
         {"Table::install"}},
        // Interfaces: pure, with default bodies, derived from interfaces only,
        // nested; installed by pointer.
        {"class Loader { public: virtual ~Loader() = default; virtual void load() = 0; };\n"
         "class UTranslator { static void setLoader(Loader* loader); };",
         {"UTranslator::setLoader"}},
        {"class H { public: virtual void shown() {} static H* current(); static void install(H* hooks);\n"
         "protected: ~H() = default; };",
         {"H::install"}},
        {"namespace Veltraxon { class FUnknown { public: virtual uint32 addRef() = 0; static const FUID iid; "
         "}; }\n"
         "class IRenderer : public Veltraxon::FUnknown { public: virtual bool plays() = 0; };\n"
         "void setActiveOfflineRenderer(IRenderer* renderer);\n"
         "class M { static void setHostContext(Veltraxon::FUnknown* context); };",
         {"setActiveOfflineRenderer", "M::setHostContext"}},
        {"class Outer { class Inner { class Transport { public: virtual bool isRecording() = 0; };\n"
         "    static void setTransport(Transport* transport); }; };",
         {"Inner::setTransport"}},
        {"class A { using F = bool (*)(); static constexpr int64 k = 1'000; static void setFinder(F f); };",
         {"A::setFinder"}},
        // Members of an object, virtual functions, calls in bodies,
        // comments, texts, installers without an argument, other verbs.
        {"class A { using Hook = void (*)(); void setShownHook(Hook hook); virtual int setErrorHook(Hook h) "
         "= 0; };",
         {}},
        {"class A { static void install(); static void installDefault(); };", {}},
        {"class A { using R = void (*)(); }; inline void f() { A::setRunner(nullptr); }", {}},
        {"using R = void (*)();\n// static void setRunner(R runner);\n/* static void setLookup(R l); */", {}},
        {"const char* text = \"static void setRunner(void (*r)());\";", {}},
        {"using Hook = void (*)(); class A { friend void setRunner(Hook r); static void addResetHook(Hook "
         "h); };",
         {}},
        {"#define SET(x) static void setRunner(void (*x)())\nclass A { using R = void (*)(); };", {}},
        {"class A { static void settle(void (*done)()); static void setup(void (*done)()); };", {}},
        // Plain values, objects with data and classes on such objects are
        // no seams; nor is a registry keyed by name or an operation on the
        // interface it is handed.
        {"class A { static void setEnabled(bool state); static void setLength(uint32 frames = 0); };", {}},
        {"class Clock { int64 now; }; class A { static void setClock(Clock* clock); };", {}},
        {"class CmObject { public: virtual void update() = 0; private: int32 count = 1; };\n"
         "class UScheme : public CmObject { public: virtual void draw() = 0; };\n"
         "class C { public: virtual void f() = 0; std::atomic<int> n{0}; };\n"
         "class A { static void setCurrent(UScheme* scheme); static void setC(C* c); };",
         {}},
        {"class T { public: using ClassMaker = UView* (*)(); static ClassMaker setClassMaker(const char* "
         "name, "
         "ClassMaker m); };",
         {}},
        {"class IAttributes { public: virtual bool set(int k) = 0; };\n"
         "class MediaInfo { static bool setInt(IAttributes* list, const char* key, int64 value); };",
         {}},
    };
    for (const Case& each : cases)
        EXPECT_EQ(seamsFoundIn(each.header), each.found) << each.header;
}

// Setters the scan takes for seams that are none, each with its reason. The
// test fails for an entry the scan no longer finds.
struct SeamsNotSeam
{
    const char* setter;
    const char* reason;
};
const SeamsNotSeam kSeamsNotSeams[] = {
    {"UController::setClock", "forwards to FGuiHost::setClock, the seam"},
    {"ABroadcastAttrController::setDefaults", "fills the attribute list it is handed; keeps nothing"},
    {"WzMedia::setMediumFilePath", "writes the path into the medium it is handed; keeps nothing"},
};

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

TEST(ProgramSeams, EverySetterOfASeamInTheTreeIsDeclared)
{
    // This file sits in tessel/tests/app. The platform layer lies below the
    // registry, and no layer above calls back into it.
    const fs::path top =
        QuivraTesting::sourcePath(__FILE__).parent_path().parent_path().parent_path().parent_path();
    ASSERT_TRUE(fs::exists(top / "frame" / "source" / "base" / "object" / "fseam.h")) << top;
    std::vector<std::pair<fs::path, std::string>> headers;
    for (const char* root : {"frame/source", "tessel/source", "orlin/source"})
    {
        if (!fs::exists(top / root)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top / root))
            if (entry.is_regular_file() && entry.path().extension() == ".h")
                headers.emplace_back(entry.path(), QuivraTesting::readFile(entry.path()));
    }
    SeamsTypes types;
    for (const auto& [path, text] : headers)
        types.read(text);
    types.resolve();
    std::set<std::string> notSeams;
    for (const SeamsNotSeam& entry : kSeamsNotSeams)
        notSeams.insert(entry.setter);
    std::set<std::string> notSeamsFound;
    int setters = 0;
    for (const auto& [path, text] : headers)
        for (const SeamsSetter& setter : seamsSettersIn(text, types))
        {
            ++setters;
            const std::string qualified =
                setter.scope.empty() ? setter.name : setter.scope + "::" + setter.name;
            if (notSeams.count(qualified))
            {
                notSeamsFound.insert(qualified);
                continue;
            }
            EXPECT_TRUE(seamsDeclares(setter))
                << fs::relative(path, top).string() << ":" << setter.line << ": " << qualified
                << " is not declared as a seam (QUIVRA_SEAM beside its definition)";
        }
    for (const std::string& entry : notSeams)
        EXPECT_TRUE(notSeamsFound.count(entry)) << entry << " is no longer found: take it off the list";
    EXPECT_GT(headers.size(), 1000u) << "the tree was not found where it should be";
    EXPECT_GT(setters, 150) << "the scan found hardly any setter";
}

} // namespace
