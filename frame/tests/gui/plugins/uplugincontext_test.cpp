// The plug-in context: its queries, the kept texts, translations, commands,
// document opening and the splash's status line.
#include "gui/plugins/uplugincontext.h"

#include "base/components/fmodule.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/uhostlist.h"
#include "base/strings/utranslator.h"
#include "gui/application/gapplication.h"
#include "gui/application/uaboutdialog.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/iactionmanager.h"

#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Veltraxon;

namespace
{

// Counts the reads of its name and keeps the messages it is sent.
class PluginContextTestApplication : public GApplication
{
public:
    PluginContextTestApplication() : GApplication(kNoPlatform, u"Quivra")
    {
        setVersion(u"Version 2.0.0", u"449");
    }
    String getName() const override
    {
        ++nameReads;
        return GApplication::getName();
    }
    bool notify(FMessage& message) override
    {
        // Only this message is caught and recorded; everything else takes the normal path of the
        // application.
        if (!message.isMessage("ServiceAction")) return GApplication::notify(message);
        Posted posted;
        // The text is asked for null first, because a std::string must not be built from a null
        // pointer.
        posted.command = message.getString8("Command") ? message.getString8("Command") : "";
        posted.path = pathText(message.getObject("Path"));
        posted.folder = pathText(message.getObject("ProjectDir"));
        posted.hasFolder = message.hasAttribute("ProjectDir");
        // The address is kept only to be compared with the sender's object later, never to be
        // followed.
        posted.pathObject = message.getObject("Path");
        this->posted.push_back(posted);
        return true;
    }
    bool openDocument(const FNPath& path, CmObject*) override
    {
        std::string native;
        path.toNative(native);
        opened.push_back(native);
        // The document is recorded and then reported as not opened. That lets a test tell an
        // attempt that failed from one that never took place.
        return false;
    }
    static std::string pathText(CmObject* object)
    {
        // A null object and one that is no path both end as an empty string, so a message without
        // a folder can be recorded without a special case.
        auto* path = dynamic_cast<FNPath*>(object);
        std::string native;
        if (path) path->toNative(native);
        return native;
    }
    struct Posted
    {
        std::string command, path, folder;
        bool hasFolder = false;
        CmObject* pathObject = nullptr;
    };
    mutable int nameReads = 0;
    std::vector<Posted> posted;
    std::vector<std::string> opened;
};

class PluginContextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The texts are kept from their first request on, across applications. Without this reset,
        // an earlier test's texts would answer and the counted name reads would be wrong.
        UHostApplication::resetTextsForTesting();
        application = new PluginContextTestApplication;
    }
    void TearDown() override
    {
        // Messages posted but not yet delivered are cancelled before the application is deleted;
        // otherwise a later delivery could reach a destroyed object.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->cancelMessages(static_cast<CmObject*>(application), nullptr);
        delete application;
        UHostApplication::resetTextsForTesting();
    }
    void deliver()
    {
        ASSERT_NE(FMessenger::instance(), nullptr);
        FMessenger::instance()->deliverMessages();
    }
    // The context is a singleton shared by all tests, so the fixture resets what it keeps and does
    // not make a new one.
    UPluginContext& context = UPluginContext::instance();
    PluginContextTestApplication* application = nullptr;
};

// Returns null when the query fails. The test often asks with FUnknown as the type, which leaves
// the address as it was answered and so lets the pointers of different interfaces be compared.
template <class Interface>
Interface* pluginContextQuery(FUnknown* object, const FUID& iid)
{
    void* obj = reinterpret_cast<void*>(1);
    if (object->queryInterface(iid.toTUID(), &obj) != kResultOk) return nullptr;
    return static_cast<Interface*>(obj);
}

// A command handler of a plug-in: answers what the test sets.
class PluginContextHandler : public ICommandHandler
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, ICommandHandler::iid) || iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<ICommandHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Counting does nothing because the handler lives on the test's stack, which also means it has
    // to be unregistered before the test ends.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult handleCommand(const char8* category, const char8*, bool checkOnly) override
    {
        if (std::strcmp(category, "PluginContext") != 0) return kResultFalse;
        (checkOnly ? checks : runs)++;
        // A check always succeeds, whatever result is set. The set result can therefore only come
        // from a real run.
        return checkOnly ? kResultOk : result;
    }
    int runs = 0, checks = 0;
    tresult result = kResultOk;
};

} // namespace

TEST_F(PluginContextTest, QueriesAnswerTheTableAndCountingChangesNothing)
{
    // The context has several interfaces, so a conversion to FUnknown has to say through which one
    // it goes. This is the one that the root identifier must answer.
    FUnknown* first = static_cast<IHostApplicationObsolete*>(&context);
    auto* a = pluginContextQuery<FUnknown>(first, IHostApplicationA::iid);
    auto* obsolete = pluginContextQuery<FUnknown>(first, IHostApplicationObsolete::iid);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, obsolete) << "both identifiers answer the first interface";
    EXPECT_EQ(pluginContextQuery<FUnknown>(first, FUnknown::iid), first);
    struct Case
    {
        const FUID* iid;
        FUnknown* expected;
    };
    const Case cases[] = {
        {&IHostApplication2::iid, static_cast<IHostApplication2*>(&context)},
        {&IHostApplicationW::iid, static_cast<IHostApplicationW*>(&context)},
        {&ISplashDisplayA::iid, static_cast<ISplashDisplayA*>(&context)},
        {&ISplashDisplayW::iid, static_cast<ISplashDisplayW*>(&context)},
        {&IHostClasses::iid, static_cast<IHostClasses*>(&context)},
    };
    for (const Case& c : cases)
    {
        // Asked through another interface than the first, too.
        auto* other = pluginContextQuery<FUnknown>(static_cast<ISplashDisplayW*>(&context), *c.iid);
        EXPECT_EQ(other, c.expected);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->addRef(), 1u);
        EXPECT_EQ(other->release(), 1u);
        // This release has no addRef to match it, and the count still reads 1.
        EXPECT_EQ(other->release(), 1u) << "never freed";
    }
    void* obj = reinterpret_cast<void*>(1);
    // The context itself is no list and says so, while createInstance below makes one for the same
    // identifier. The two ways of asking must not be mixed up.
    EXPECT_EQ(first->queryInterface(IList::iid.toTUID(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // The host classes through the context: a fresh list per request.
    FHostClasses::runRegistrars();
    auto* classes = pluginContextQuery<IHostClasses>(first, IHostClasses::iid);
    void* list = nullptr;
    ASSERT_EQ(classes->createInstance(IList::iid.toTUID(), &list), kResultOk);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<IList*>(list)->getCount(), 0);
    static_cast<IList*>(list)->release();
}

TEST_F(PluginContextTest, TheGlobalContextStartsAsThePluginContext)
{
    // Plug-in hosting may have installed its own context in front: then the
    // plug-in context is the one it keeps, and still answers through it.
    FUnknown* global = FModule::getHostContext();
    ASSERT_NE(global, nullptr);
    auto* wide = pluginContextQuery<FUnknown>(global, IHostApplicationW::iid);
    EXPECT_EQ(wide, static_cast<IHostApplicationW*>(&context));
}

TEST_F(PluginContextTest, TextsAreReadOnceAndKeptForEachForm)
{
    // The 8-bit and the 16-bit methods share their names and differ in the return type, so the
    // interface reference decides which one is called.
    IHostApplicationA& narrow = context;
    const char8* name = narrow.getApplicationName();
    EXPECT_STREQ(name, "Quivra");
    EXPECT_EQ(application->nameReads, 1);
    EXPECT_EQ(narrow.getApplicationName(), name) << "the same pointer";
    EXPECT_EQ(application->nameReads, 1) << "not read again";
    IHostApplicationW& wide = context;
    const char16* wideName = wide.getApplicationName();
    EXPECT_EQ(std::u16string(wideName), u"Quivra");
    EXPECT_EQ(application->nameReads, 2) << "the 16-bit method reads once of its own";
    EXPECT_EQ(wide.getApplicationName(), wideName);
    // Two reads for four requests: each form made its own copy once, and both pointers stay valid
    // for the plug-ins that keep them.
    EXPECT_EQ(application->nameReads, 2);

    EXPECT_STREQ(narrow.getApplicationVersion(), "Version 2.0.0");
    EXPECT_STREQ(narrow.getApplicationBuild(), "449");
    EXPECT_EQ(std::u16string(wide.getApplicationVersion()), u"Version 2.0.0");
    EXPECT_EQ(std::u16string(wide.getApplicationBuild()), u"449");
    // The version was already handed out, so a change in the application must not reach the kept
    // text.
    application->setVersion(u"Version 9", u"1");
    EXPECT_STREQ(narrow.getApplicationVersion(), "Version 2.0.0") << "fixed at the first request";
}

TEST_F(PluginContextTest, BuffersWithoutRoomOrPointer)
{
    // The cast selects the 8-bit overload, since a bare null would fit both. A null buffer is
    // accepted and answered with success.
    EXPECT_EQ(context.getApplicationPath(static_cast<char8*>(nullptr)), kResultOk);
    EXPECT_EQ(context.getLanguage(nullptr), kResultOk);
    char8 path[kHostPathCapacity];
    // Filled without any zero, the buffer is a valid string afterwards only if the call writes the
    // terminator itself.
    std::memset(path, 'x', sizeof(path));
    EXPECT_EQ(context.getApplicationPath(path), kResultOk);
    EXPECT_GT(std::strlen(path), 0u);
    EXPECT_NE(path[std::strlen(path) - 1], '/') << "the folder's own path, no closing separator";
    char16 widePath[kHostPathCapacity] = {};
    IHostApplicationW& wide = context;
    EXPECT_EQ(wide.getApplicationPath(widePath), kResultOk);
    EXPECT_EQ(std::u16string(widePath).size(), std::strlen(path));

    {
        // The user's language, cut to its two letters.
        QuivraTesting::ScopedTranslation translation("de_CH");
        // Two letters and a terminator use three of the four bytes. The filler shows that the
        // terminator was written and that the region after the underscore was dropped.
        char8 language[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(context.getLanguage(language), kResultOk);
        EXPECT_STREQ(language, "de");
    }

    int32 number = 7;
    EXPECT_EQ(context.getReservedNumber(&number), kResultOk);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(context.getReservedNumber(static_cast<int32*>(nullptr)), kResultOk);
    EXPECT_EQ(context.passToHandler(&number), kResultFalse) << "no handler is attached";
}

TEST_F(PluginContextTest, TranslateTextBoundsTheBufferByBytes)
{
    UTranslator* translator = UTranslator::global();
    ASSERT_NE(translator, nullptr);
    // The translator is global, so its state is saved here and restored at the end for the tests
    // that follow.
    const bool wasLoaded = translator->isLoaded();
    const bool wasOff = translator->isTranslationOff();
    const std::string previousCode = translator->getCurrentCode() ? translator->getCurrentCode() : "";
    translator->setCurrentCode("de");
    translator->setLoaded(true);
    translator->setTranslationOff(false);
    translator->addTranslation(u"PluginContext Close", "de", u"Schlie\u00dfen");

    char8 buffer[32];
    EXPECT_EQ(context.translateText(nullptr, buffer, sizeof(buffer)), kInvalidArgument);
    EXPECT_EQ(context.translateText("PluginContext Close", nullptr, 8), kInvalidArgument);
    EXPECT_EQ(context.translateText("PluginContext Close", buffer, 0), kInvalidArgument);

    // The sharp s takes two bytes in UTF-8, so bytes and characters differ by one. The literal is
    // split because the "e" after the hex escape would otherwise be read as another hex digit.
    const std::string expected = "Schlie\xc3\x9f" "en"; // 10 bytes for 9 characters
    std::memset(buffer, 'x', sizeof(buffer));
    // With the terminator the text needs 11 bytes. A size of 10 gives an empty string and not a
    // cut one, which could end in the middle of a character, and the call still answers kResultOk.
    EXPECT_EQ(context.translateText("PluginContext Close", buffer, static_cast<uint32>(expected.size())), kResultOk);
    EXPECT_STREQ(buffer, "") << "exactly the byte length leaves no room for the terminator";
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(context.translateText("PluginContext Close", buffer, 9), kResultOk);
    EXPECT_STREQ(buffer, "") << "the character count is not enough room";
    // 11 is the smallest size that works, one byte above the first attempt.
    EXPECT_EQ(context.translateText("PluginContext Close", buffer, static_cast<uint32>(expected.size() + 1)),
              kResultOk);
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(context.translateText("PluginContext Unknown", buffer, sizeof(buffer)), kResultOk);
    EXPECT_STREQ(buffer, "PluginContext Unknown");

    translator->setLoaded(wasLoaded);
    translator->setTranslationOff(wasOff);
    // The code may have been null before, which was saved as an empty string; in that case there
    // is nothing to set back.
    if (!previousCode.empty()) translator->setCurrentCode(previousCode.c_str());
}

TEST_F(PluginContextTest, PerformCommandChecksWithoutRunningAndAnswersTheOutcome)
{
    GCommandManager& manager = GCommandManager::instance();
    PluginContextHandler handler;
    ASSERT_EQ(manager.registerCommandHandler(&handler), kResultOk);
    // The last argument decides: false asks only whether the command could run, true runs it.
    EXPECT_EQ(context.performCommand("PluginContext", "Run", false), kResultOk);
    EXPECT_EQ(handler.runs, 0) << "checking never runs the command";
    // At least one check, because how often the manager asks a handler is left open here.
    EXPECT_GE(handler.checks, 1);
    struct Case
    {
        tresult reported;
        tresult answer;
    };
    // The handler's result must come back unchanged: 0 for done, 1 for not handled, and 4 as an
    // example of an error that must not be turned into one of the others.
    for (const Case& c : {Case{kResultOk, 0}, Case{kResultFalse, 1}, Case{4, 4}})
    {
        handler.result = c.reported;
        const int before = handler.runs;
        EXPECT_EQ(context.performCommand("PluginContext", "Run", true), c.answer) << c.reported;
        EXPECT_EQ(handler.runs, before + 1);
    }
    manager.unregisterCommandHandler(&handler);
}

TEST_F(PluginContextTest, OpenFilePostsAndNeverOpens)
{
    // Success means only that the request was posted. Whether the file can be opened is not known
    // at this point.
    EXPECT_EQ(context.openFile("/tmp/song.qvp", "/tmp/projects"), kResultOk);
    EXPECT_EQ(context.openFile("/tmp/other.qvp", nullptr), kResultOk);
    EXPECT_TRUE(application->posted.empty()) << "nothing before the GUI thread delivers";
    deliver();
    ASSERT_EQ(application->posted.size(), 2u);
    EXPECT_EQ(application->posted[0].command, "OpenFile");
    EXPECT_EQ(application->posted[0].path, "/tmp/song.qvp");
    EXPECT_TRUE(application->posted[0].hasFolder);
    EXPECT_EQ(application->posted[0].folder, "/tmp/projects");
    EXPECT_EQ(application->posted[1].path, "/tmp/other.qvp");
    // A missing folder leaves the attribute out altogether, so the receiver can tell it from a
    // folder with an empty path.
    EXPECT_FALSE(application->posted[1].hasFolder);
    EXPECT_TRUE(application->opened.empty());
}

TEST_F(PluginContextTest, OpenPathOpensOnTheGuiThreadAndPostsCopiesElsewhere)
{
    FNPath* document = new FNPath(FNPath::fromNative("/tmp/doc.qvp", FPath::kFile));
    FNPath* folder = new FNPath(FNPath::fromNative("/tmp/folder", FPath::kFolder));
    FUnknown* documentFace = static_cast<CmObject*>(document);
    FUnknown* folderFace = static_cast<CmObject*>(folder);

    ASSERT_TRUE(UController::isMainThread());
    // The test's application records the path and then refuses it. The answer here is the real
    // outcome of opening, unlike that of a posted request.
    EXPECT_EQ(context.openPath(documentFace, folderFace), kResultFalse) << "the document cannot be opened";
    ASSERT_EQ(application->opened.size(), 1u);
    EXPECT_EQ(application->opened[0], "/tmp/doc.qvp");

    // Something that is no host path.
    PluginContextHandler notAPath;
    // A foreign object and a null document get the same answer as a failed opening, but neither of
    // them reaches the application, as the counts below confirm.
    EXPECT_EQ(context.openPath(&notAPath, nullptr), kResultFalse);
    EXPECT_EQ(context.openPath(nullptr, nullptr), kResultFalse);

    tresult answer = -5;
    // Away from the GUI thread the call can only post, so it answers kResultOk for a document that
    // was refused a moment ago. The join makes the answer readable without a lock.
    std::thread worker([&] { answer = context.openPath(documentFace, folderFace); });
    worker.join();
    EXPECT_EQ(answer, kResultOk);
    EXPECT_EQ(application->opened.size(), 1u) << "nothing opened from the worker";
    deliver();
    ASSERT_EQ(application->posted.size(), 1u) << "the foreign object posted nothing";
    EXPECT_EQ(application->posted[0].path, "/tmp/doc.qvp");
    EXPECT_EQ(application->posted[0].folder, "/tmp/folder");
    // The caller may release its paths as soon as the call returns, so the message must not depend
    // on them.
    EXPECT_NE(application->posted[0].pathObject, static_cast<CmObject*>(document)) << "a copy travels";
    document->release();
    folder->release();
}

TEST_F(PluginContextTest, StatusTextGoesToTheApplicationOnlyWhenThereIsOne)
{
    // No splash shows: nothing happens, and nothing breaks.
    context.setStatusText("Plug-ins");
    static_cast<ISplashDisplayW&>(context).setStatusText(u"Plug-ins");

    // While the splash shows, both forms write its status line; the 8-bit
    // text is UTF-8.
    auto* splash = new UAboutDialog(true, u"Splash", nullptr, true);
    // The label is read again after the splash has closed. Without this extra reference the
    // closing could destroy the dialog together with its label.
    splash->addRef(); // the test's own, kept past the closing
    ULabel* status = splash->addLabelInset(u"", nullptr, 1 | 32, 4, 4);
    splash->setStatusLabel(status);
    application->setSplash(splash);
    // A label without text may give a null pointer, which is read as an empty string here.
    auto line = [status] { return status->getText().text16() ? std::u16string(status->getText().text16()) : u""; };
    context.setStatusText("Plug-ins");
    EXPECT_EQ(line(), u"Initializing: Plug-ins");
    context.setStatusText("K\xC3\xA4se");
    // The bytes C3 A4 must arrive as the single character U+00E4. Taken byte by byte they would
    // become two characters.
    EXPECT_EQ(line(), u"Initializing: K\u00E4se");
    static_cast<ISplashDisplayW&>(context).setStatusText(u"Modules");
    EXPECT_EQ(line(), u"Initializing: Modules");
    static_cast<ISplashDisplayW&>(context).setStatusText(nullptr);
    // A null text clears only the part after the prefix, which stays on the line.
    EXPECT_EQ(line(), u"Initializing: ");
    application->closeSplash();
    context.setStatusText("after the splash"); // closed: nothing
    // The line still shows what it held before closing, so the late call did not write to the old
    // label.
    EXPECT_EQ(line(), u"Initializing: ");
    splash->releaseRef();
    // The pointer is cleared at once so that TearDown would not delete the application twice if
    // the test stopped here.
    delete application;
    application = nullptr;
    context.setStatusText("no application");
    static_cast<ISplashDisplayW&>(context).setStatusText(u"no application");
    // TearDown cancels messages for an application and deletes it, so one is made again.
    application = new PluginContextTestApplication;
}
