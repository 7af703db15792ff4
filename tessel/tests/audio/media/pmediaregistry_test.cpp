/*
 * Checks the media registry: which factory makes a medium for a path, which handler offers and
 * runs commands, how media convert to paths, and who hears of changed media. Small factories and
 * handlers that count or log their calls make the order of asking visible. The fixture's tests
 * each use a registry of their own, while the dependends test works on the shared one and must
 * leave its count as it found it. The death tests need a process in which no shared registry
 * exists yet, so they run in a child and report through its exit code.
 */
#include "audio/media/pmediaregistry.h"

#include "audio/events/pmediadescriptor.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/convert/uconverter.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "gui/menus/umenu.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace RegistryTesting
{

// A medium whose class no other test converts, so the filter registered
// here stays out of their way.
class RegistryTestMedium : public WzMedia::PMedium
{
    // The class name given here is the one the path filter is later created with, as the text
    // "RegistryTestMedium".
    CM_DECLARE_CLASS_IDENTITY(RegistryTestMedium, WzMedia::PMedium)
    CmObject* clone() const override { return new RegistryTestMedium(*this); }

public:
    using WzMedia::PMedium::PMedium;
};

// A medium of its own attribute set (one reference kept by the medium).
WzMedia::PMedium* mediumWith(WzMedia::PAttributes* attributes)
{
    // The set must arrive with the one reference from its creation. After the release below, the
    // medium's reference alone keeps it alive, so the caller owes a release for the medium and
    // none for the set.
    auto* medium = new RegistryTestMedium(static_cast<WzMedia::IAttributes*>(attributes));
    attributes->release();
    return medium;
}

// Answers a medium for every path and counts the questions.
class CountingFactory : public WzMedia::IMediumFactory, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(CountingFactory, CmObject)

public:
    // A factory that does not take still counts the question, so a refusal can be told from never
    // having been asked.
    explicit CountingFactory(bool takes = true) : takes(takes) {}
    // A copy takes over the answer but not the tally: it starts with no questions asked and no
    // medium made.
    CountingFactory(const CountingFactory& other)
        : WzMedia::IMediumFactory(), CmObject(other), takes(other.takes)
    {
    }
    // The registry reaches a factory through this method, so the interface must be answered here.
    // The reference added belongs to the caller. The cast matters because the object has two base
    // classes, and the interface part need not lie at the same address as the object.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMediumFactory::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMediumFactory*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both bases declare the counting methods. Forwarding to CmObject gives the object a single
    // count, whichever base a reference is taken or released through.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    WzMedia::IMedium* createMedium(Veltraxon::FUnknown*) override
    {
        // Counted before the refusal, so questions answered with null are in the number too.
        ++asked;
        if (!takes) return nullptr;
        auto* medium = mediumWith(new WzMedia::PAttributes);
        made = medium;
        return medium;
    }

    bool takes;
    int asked = 0;
    // Kept for comparing addresses and holds no reference. The medium belongs to whoever called
    // createMedium, so this pointer must not be followed after that caller's release.
    WzMedia::IMedium* made = nullptr;
};

// Handles media whose "MediaType" is its type; writes what it was asked
// into a shared log and answers a fixed result.
class LoggingHandler : public WzMedia::IMediaUIHandler, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(LoggingHandler, CmObject)

public:
    // The log is borrowed, not owned: it must exist for as long as commands are run through this
    // handler.
    LoggingHandler(std::string name, std::string type, tresult answer, std::vector<std::string>& log)
        : name(std::move(name)), type(std::move(type)), answer(answer), log(&log)
    {
    }
    LoggingHandler(const LoggingHandler& other)
        : WzMedia::IMediaUIHandler(), CmObject(other), name(other.name), type(other.type),
          answer(other.answer), log(other.log)
    {
    }
    // Works as in CountingFactory: the handler interface is answered here with a new reference for
    // the caller, and the base class decides on other interfaces.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMediaUIHandler::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMediaUIHandler*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Takes any object, asks it for the medium interface and compares its "MediaType" with the
    // handler's own type, exactly and by case. Null, an object that is no medium, a medium without
    // a set and a set without the attribute are all declined.
    bool canHandle(Veltraxon::FUnknown* medium) override
    {
        void* face = nullptr;
        if (!medium || medium->queryInterface(WzMedia::IMedium::iid, &face) != Veltraxon::kResultOk) return false;
        auto* found = static_cast<WzMedia::IMedium*>(face);
        Variant value;
        // The order of the tests matters: the set must exist before it is read, and the kind is
        // checked before string8 is used. A type stored as 16-bit text is therefore not handled.
        const bool handles = found->getInfo() && found->getInfo()->getAttribute("MediaType", value) == 0 &&
                             value.getKind() == Variant::kString8 && type == value.string8;
        // Gives back the reference that queryInterface handed out, on a match as well as on a
        // mismatch.
        found->release();
        return handles;
    }
    void appendContextMenu(Veltraxon::FUnknown*, UMenu* menu) override
    {
        // The handler's name becomes the command name, so the finished menu shows which handlers
        // were asked and in what order.
        menu->addCommand("Media", name.c_str());
    }
    tresult handleCommand(WzMedia::PMediaSelection*, const char*, const char* command, bool checkOnly) override
    {
        // A check is marked with a question mark: the handler "takes" logs "takes:Open?" for a
        // check and "takes:Open" for a real run.
        log->push_back(name + ":" + command + (checkOnly ? "?" : ""));
        return answer;
    }

    std::string name;
    std::string type;
    // In these tests 0 means the command was taken and 1 that it was declined, so the next handler
    // gets its turn.
    tresult answer;
    std::vector<std::string>* log;
};

WzMedia::PMedium* mediumOfType(const char* type)
{
    auto* attributes = new WzMedia::PAttributes;
    attributes->setAttribute("MediaType", Variant(type), 0);
    return mediumWith(attributes);
}

std::vector<std::string> commandNames(const UMenu& menu)
{
    std::vector<std::string> names;
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        // The local string owns the text while it is copied. A null from text8() becomes an empty
        // name, because a std::string must not be built from a null pointer.
        Veltraxon::String name(menu.getItem(i)->getCommandName());
        names.push_back(name.text8() ? name.text8() : "");
    }
    return names;
}

class MediaRegistryTest : public ::testing::Test
{
protected:
    FNPath pathOf(const std::string& relative, int16 kind = FPath::kFile)
    {
        // The kind comes from the caller and is not looked up on disk, so a path can be made for a
        // file that does not exist.
        return FNPath::fromNative(folder.at(relative), kind);
    }
    void writeFile(const std::string& relative)
    {
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // file before a test asks the registry about the path.
        std::ofstream(folder.at(relative), std::ios::binary) << "bytes";
    }

    QuivraTesting::TempFolder folder{"mediaregistry"};
    // Made anew for each test of this fixture, with one reference that TearDown gives back.
    // Factories and handlers added in one test therefore do not answer in another.
    WzMedia::PMediaRegistry* registry = new WzMedia::PMediaRegistry;
    void TearDown() override { registry->release(); }
};

TEST_F(MediaRegistryTest, TheFirstFactoryThatTakesAReadablePathMakesTheMedium)
{
    auto* refusing = new CountingFactory(false);
    auto* first = new CountingFactory;
    auto* second = new CountingFactory;
    for (CountingFactory* factory : {refusing, first, second})
    {
        registry->addMediumFactory(factory);
        // The registry keeps a reference of its own. That is why the plain pointers can still be
        // used for their counters below, until TearDown lets the registry go.
        factory->release();
    }
    ASSERT_EQ(registry->countFactories(), 3);
    EXPECT_EQ(registry->getFactory(1), first);
    // With three factories the valid indexes are 0 to 2. One past the end answers null.
    EXPECT_EQ(registry->getFactory(3), nullptr);

    writeFile("take.wav");
    FNPath file = pathOf("take.wav");
    WzMedia::IMedium* medium = registry->createMedium(file.getInterface());
    ASSERT_NE(medium, nullptr);
    EXPECT_EQ(medium, first->made);
    // Factories are asked in the order they were added: the refusing one answers null, the first
    // taking one makes the medium, and the second is never reached.
    EXPECT_EQ(refusing->asked, 1);
    EXPECT_EQ(second->asked, 0);
    medium->release();

    // A folder is asked about; a missing file and anything but a path are not.
    std::filesystem::create_directory(folder.at("Drums"));
    FNPath drums = pathOf("Drums", FPath::kFolder);
    medium = registry->createMedium(&drums);
    ASSERT_NE(medium, nullptr);
    medium->release();
    EXPECT_EQ(first->asked, 2);

    FNPath missing = pathOf("missing.wav");
    // A plain object that answers no path interface.
    CmObject notAPath;
    EXPECT_EQ(registry->createMedium(&missing), nullptr);
    EXPECT_EQ(registry->createMedium(&notAPath), nullptr);
    EXPECT_EQ(registry->createMedium(nullptr), nullptr);
    // The folder brought both counters to 2, and the three rejected sources left them there. They
    // are turned away before any factory is asked.
    EXPECT_EQ(refusing->asked, 2);
    EXPECT_EQ(first->asked, 2);
    EXPECT_EQ(second->asked, 0);
}

TEST_F(MediaRegistryTest, HandlersOfAMediumOfferTheirCommandsInOrderAndTheFirstThatTakesOneRunsIt)
{
    std::vector<std::string> log;
    struct Setup
    {
        const char* name;
        const char* type;
        tresult answer;
    };
    // Three handlers accept audio, with one for another type placed between them. "declines"
    // matches the type but answers 1, which separates being able to handle a medium from taking a
    // command.
    for (const Setup& setup : {Setup{"declines", "Audio", 1}, Setup{"other", "Midi", 0},
                               Setup{"takes", "Audio", 0}, Setup{"later", "Audio", 0}})
    {
        auto* handler = new LoggingHandler(setup.name, setup.type, setup.answer, log);
        registry->addMediaUIHandler(handler);
        handler->release();
    }
    WzMedia::PMedium* audio = mediumOfType("Audio");
    WzMedia::PMedium* unknown = mediumOfType("Video");

    // The lookup goes by canHandle alone, so handler 0 is found even though it will decline each
    // command.
    EXPECT_EQ(registry->findUIHandler(static_cast<WzMedia::IMedium*>(audio)), registry->getHandler(0));
    EXPECT_EQ(registry->findUIHandler(static_cast<WzMedia::IMedium*>(unknown)), nullptr);

    auto* menu = new UMenu(u"Media");
    registry->appendCommands(static_cast<WzMedia::IMedium*>(audio), menu);
    EXPECT_EQ(commandNames(*menu), (std::vector<std::string>{"declines", "takes", "later"}));
    registry->appendCommands(static_cast<WzMedia::IMedium*>(unknown), menu);
    // No handler accepts "Video", so nothing is added and the three audio entries stay as they
    // were.
    EXPECT_EQ(menu->getItemCount(), 3);
    menu->release();

    WzMedia::PMediaSelection selection;
    EXPECT_EQ(registry->executeCommand(static_cast<WzMedia::IMedium*>(audio), &selection, "Media", "Open", true), 0);
    EXPECT_EQ(registry->executeCommand(static_cast<WzMedia::IMedium*>(audio), &selection, "Media", "Open", false), 0);
    // Both runs go the same way: "declines" answers 1, "takes" answers 0 and ends the search, and
    // "later" is not asked. "other" is missing because it does not handle audio. The check-only
    // flag reaches the handlers unchanged.
    EXPECT_EQ(log, (std::vector<std::string>{"declines:Open?", "takes:Open?", "declines:Open", "takes:Open"}));
    log.clear();
    // With no handler for the medium the answer is 1, the same as for a declined command.
    EXPECT_EQ(registry->executeCommand(static_cast<WzMedia::IMedium*>(unknown), &selection, "Media", "Open", false), 1);
    EXPECT_TRUE(log.empty());

    audio->release();
    unknown->release();
}

TEST_F(MediaRegistryTest, EntriesWithoutTheInterfaceAreSkipped)
{
    // A list entry is reached only through the interface it answers.
    auto* stranger = new CmObject;
    // The object is no factory; the cast only gets it past the parameter type. This works as long
    // as the registry calls nothing but the FUnknown methods on an entry before it has been asked
    // for the factory interface. Calling createMedium on it directly would be undefined.
    registry->addMediumFactory(reinterpret_cast<WzMedia::IMediumFactory*>(static_cast<Veltraxon::FUnknown*>(stranger)));
    auto* factory = new CountingFactory;
    registry->addMediumFactory(factory);
    factory->release();
    stranger->release();

    writeFile("a.wav");
    FNPath file = pathOf("a.wav");
    // The entry is in the list, but it does not answer the factory interface, so the index yields
    // null.
    EXPECT_EQ(registry->getFactory(0), nullptr);
    WzMedia::IMedium* medium = registry->createMedium(&file);
    ASSERT_NE(medium, nullptr);
    // The stranger in front does not end the search: the real factory behind it is still asked.
    EXPECT_EQ(factory->asked, 1);
    medium->release();
}

TEST_F(MediaRegistryTest, ThePathFilterConvertsOnlyMediaWithAPathUnderFilePath)
{
    auto* path = new FNPath(pathOf("kick.wav"));
    auto* withPath = new WzMedia::PAttributes;
    withPath->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(path)), 0);
    auto* withText = new WzMedia::PAttributes;
    withText->setAttribute("FilePath", Variant("/x/kick.wav"), 0);

    WzMedia::PMedium* good = mediumWith(withPath);
    WzMedia::PMedium* textual = mediumWith(withText);
    // This medium has a set without the attribute, while the next one has no set at all. The
    // filter must cope with both.
    WzMedia::PMedium* bare = mediumWith(new WzMedia::PAttributes);
    WzMedia::PMedium* none = new RegistryTestMedium(nullptr);
    CmObject plain;

    WzMedia::MediumToPathFilter filter("RegistryTestMedium");
    EXPECT_TRUE(filter.canConvert(good));
    CmObject* converted = filter.convert(good);
    // Conversion hands out the very path object stored in the set, not a copy, together with a
    // reference that the caller releases.
    EXPECT_EQ(converted, path);
    if (converted) converted->release();
    // In order: text under the key, an empty set, no set, an object that is no medium, and null.
    // canConvert and convert have to agree on each of them.
    for (CmObject* refused : {static_cast<CmObject*>(textual), static_cast<CmObject*>(bare),
                              static_cast<CmObject*>(none), &plain, static_cast<CmObject*>(nullptr)})
    {
        EXPECT_FALSE(filter.canConvert(refused));
        EXPECT_EQ(filter.convert(refused), nullptr);
    }

    // Registered with the converter, the medium converts where paths are asked.
    // The converter keeps the filter for good: a later round finds it there.
    static bool filterRegistered = false;
    // The converter is shared by the whole process. When the tests are repeated in one run, the
    // filter is already there, so the null answer can be expected in the first round only, and
    // registering again would add a second filter.
    if (!filterRegistered)
    {
        EXPECT_EQ(UConverter::instance()->convert(good, "FPath"), nullptr);
        WzMedia::addMediumToPathFilter("RegistryTestMedium");
        filterRegistered = true;
    }
    converted = UConverter::instance()->convert(good, "FPath");
    EXPECT_EQ(converted, path);
    if (converted) converted->release();
    // Registering the filter does not loosen its conditions: a medium without a path still
    // converts to nothing.
    EXPECT_EQ(UConverter::instance()->convert(bare, "FPath"), nullptr);

    for (WzMedia::PMedium* medium : {good, textual, bare, none})
        medium->release();
}

namespace
{
// Writes its name into a shared journal when a medium changes.
class JournalDependend : public WzMedia::IMediumDependend
{
public:
    JournalDependend(std::string name, std::vector<std::string>& journal) : name(std::move(name)), journal(journal) {}
    // The changed medium itself is not looked at; only who was told, and in what order, is
    // recorded.
    void mediumChanged(CmObject*) override { journal.push_back(name); }
    std::string name;
    // A reference to the test's own vector, which must therefore be declared before the dependends
    // that write to it.
    std::vector<std::string>& journal;
};
} // namespace

TEST(MediumDependends, TheDescriptorsListRemovesItsEntryKeepsTheOrderAndIgnoresNullAndAbsentOnes)
{
    std::vector<std::string> heard;
    JournalDependend a("a", heard), b("b", heard), c("c", heard), absent("x", heard);
    // Announces one change on the shared registry and returns who heard it. Clearing first makes
    // each answer stand alone, and the result is a copy that the next call does not alter.
    auto tell = [&heard]
    {
        heard.clear();
        CmObject medium;
        WzMedia::PMediaRegistry::instance().mediumChanged(&medium);
        return heard;
    };
    // The shared registry may already hold entries of other code, so the counts below are taken
    // relative to this one.
    const int32 before = WzMedia::PMediaRegistry::instance().countMediumDependends();
    for (JournalDependend* dependend : {&a, &b, &c})
        PMediaDescriptor::addMediumDependend(dependend);
    // Adding "b" again and adding null both leave the list alone, so it grows by three and "b"
    // hears a change once.
    PMediaDescriptor::addMediumDependend(&b);
    PMediaDescriptor::addMediumDependend(nullptr);
    EXPECT_EQ(WzMedia::PMediaRegistry::instance().countMediumDependends(), before + 3) << "one list, no second entry";
    EXPECT_EQ(tell(), (std::vector<std::string>{"a", "b", "c"}));

    // The steps build on each other: each starts from the list the previous one left, so their
    // order cannot be changed without changing the expected names.
    const struct
    {
        const char* what;
        WzMedia::IMediumDependend* removed;
        std::vector<std::string> left;
    } steps[] = {
        {"null changes nothing", nullptr, {"a", "b", "c"}},
        {"an absent one changes nothing", &absent, {"a", "b", "c"}},
        {"the middle goes, the order stays", &b, {"a", "c"}},
        {"again: no longer there", &b, {"a", "c"}},
        {"the first goes", &a, {"c"}},
        {"the last goes", &c, {}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Entries are added and removed through the descriptor but counted and told through the
        // registry, which shows that both work on the same list.
        PMediaDescriptor::removeMediumDependend(step.removed);
        EXPECT_EQ(tell(), step.left);
    }
    // The dependends live on this test's stack. An entry left behind would point at a dead object
    // when a later test announces a change.
    EXPECT_EQ(WzMedia::PMediaRegistry::instance().countMediumDependends(), before);
}

// Follows the shared registry through its life. Before the first request the host class answers
// null and creates nothing; after getMediaRegistry it answers that same object with a reference to
// release. The initializers then add at least one factory and one handler, and the terminators
// remove the registry so that both lookups answer null again. The order of these steps is the
// point of the test.
TEST(MediaRegistryDeathTest, TheHostClassAnswersTheRegistryOnlyOnceItExistsAndShutDownReleasesIt)
{
    // A process of its own: the registry must not exist yet, and the
    // shut-down must not take it from the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed expectation inside the child would not reach the parent's results. The findings are
    // therefore gathered in booleans, and exit code 0 means that all of them held.
    EXPECT_EXIT(
        {
            FHostClasses::runRegistrars();
            const bool noneBefore = FHostClasses::getInstance(WzMedia::IMediaRegistry::iid) == nullptr &&
                                    WzMedia::PMediaRegistry::existing() == nullptr;
            WzMedia::IMediaRegistry* shared = WzMedia::getMediaRegistry();
            Veltraxon::FUnknown* answered = FHostClasses::getInstance(WzMedia::IMediaRegistry::iid);
            const bool same = answered == shared;
            if (answered) answered->release();
            FInitializer::runAll();
            const bool audioFilesRegistered = WzMedia::PMediaRegistry::instance().countFactories() > 0 &&
                                              WzMedia::PMediaRegistry::instance().countHandlers() > 0;
            FTerminator::runAll();
            const bool released = WzMedia::PMediaRegistry::existing() == nullptr &&
                                  FHostClasses::getInstance(WzMedia::IMediaRegistry::iid) == nullptr;
            std::exit(noneBefore && same && audioFilesRegistered && released ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Answers no medium; keeps no state, so threads may ask it at once.
class DecliningFactory : public WzMedia::IMediumFactory, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(DecliningFactory, CmObject)

public:
    // Declaring the copy constructor takes away the implicit default one, so it has to be asked
    // for.
    DecliningFactory() = default;
    DecliningFactory(const DecliningFactory& other) : WzMedia::IMediumFactory(), CmObject(other) {}
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMediumFactory::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMediumFactory*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // Null sends the registry on to the next factory, so each request walks the whole list while
    // it is still growing.
    WzMedia::IMedium* createMedium(Veltraxon::FUnknown*) override { return nullptr; }
};

// The media database's scanning threads ask the registry for media from
// their first scan on, also while the main thread still registers a
// factory. In a process of its own, where no registry exists yet, threads
// that ask at once all get the one registry, and the factories added
// meanwhile are all there (the thread tree reports any unordered access).
TEST(MediaRegistryDeathTest, ThreadsAskingFirstShareOneRegistryWhileFactoriesAreAdded)
{
    // This style starts the test program afresh for the child, so static objects such as the
    // shared registry begin there as if never used.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Six threads make 200 requests each while the main thread adds 20 factories. Exit code 0
    // needs three things: no registry beforehand, the same registry found by all threads, and
    // exactly 20 factories at the end.
    EXPECT_EXIT(
        {
            QuivraTesting::TempFolder folder{"registrythreads"};
            std::ofstream(folder.at("asked.wav")) << "bytes";
            const FNPath path = FNPath::fromNative(folder.at("asked.wav"), FPath::kFile);
            const bool noneBefore = WzMedia::PMediaRegistry::existing() == nullptr;
            constexpr int kThreads = 6;
            constexpr int kFactories = 20;
            std::atomic<int> waiting{0};
            std::atomic<bool> go{false};
            std::vector<WzMedia::PMediaRegistry*> found(kThreads, nullptr);
            std::vector<std::thread> askers;
            for (int t = 0; t < kThreads; ++t)
                askers.emplace_back(
                    [&, t]
                    {
                        // Each thread asks with its own copy of the path, so the threads share the
                        // registry but not the object they ask about.
                        FNPath asked(path);
                        // Reported before spinning on the start signal. The main thread gives the
                        // signal only when all six have reported, which brings their first calls
                        // to instance() as close together as possible.
                        ++waiting;
                        while (!go) std::this_thread::yield();
                        // The vector has its full size before the threads start and each thread
                        // writes only its own slot, so no lock is needed. The slots are read after
                        // the joins.
                        found[static_cast<size_t>(t)] = &WzMedia::PMediaRegistry::instance();
                        for (int i = 0; i < 200; ++i)
                            if (WzMedia::IMedium* medium = found[static_cast<size_t>(t)]->createMedium(
                                    static_cast<Veltraxon::FUnknown*>(&asked)))
                                medium->release();
                    });
            while (waiting < kThreads) std::this_thread::yield();
            go = true;
            for (int i = 0; i < kFactories; ++i)
            {
                // The main thread's first call to instance() also competes with the threads, so
                // any of the seven may be the one that creates the registry.
                auto* factory = new DecliningFactory;
                WzMedia::PMediaRegistry::instance().addMediumFactory(factory);
                factory->release();
            }
            for (std::thread& asker : askers) asker.join();
            bool shared = true;
            for (WzMedia::PMediaRegistry* each : found)
                shared = shared && each == WzMedia::PMediaRegistry::existing();
            const bool all = WzMedia::PMediaRegistry::instance().countFactories() == kFactories;
            std::exit(noneBefore && shared && all ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace RegistryTesting
