/*
 * Answers what loaded plug-ins ask of the host: application texts, its path, the language,
 * translations, commands, opening documents and the start status line. The single UPluginContext
 * is set as the module's host context during static initialisation, and its queryInterface hands
 * out the matching base for each interface. Application texts are kept after the first successful
 * read so that the returned pointers stay usable. Documents are opened directly on the main thread
 * through openPath() and otherwise by a message posted to the application.
 */
#include "gui/plugins/uplugincontext.h"

#include "base/components/fapplicationhooks.h"
#include "base/components/fmodule.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/application/gapplication.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"

#include <cstring>
#include <mutex>
#include <string>

QUIVRA_DEFINE_IID(Veltraxon::IHostApplicationA, "CC0B7716362B4EE589EE5F415458463F");
QUIVRA_DEFINE_IID(Veltraxon::IHostApplicationObsolete, "14129EE3811948A883C6B4BA6FBAE976");
QUIVRA_DEFINE_IID(Veltraxon::IHostApplication2, "43B13CC11B754432A09CD9527C1DD0AC");
QUIVRA_DEFINE_IID(Veltraxon::IHostApplicationW, "97E507DAE5594EEAA5AC4042E458F2B4");
QUIVRA_DEFINE_IID(Veltraxon::ISplashDisplayA, "5A104B3A09D34D46A3979A375775A157");
QUIVRA_DEFINE_IID(Veltraxon::ISplashDisplayW, "915B5C7B37A247B6B5421F40FF823CF5");

using namespace Veltraxon;

namespace
{

constexpr uint32 kPluginContextUtf8 = 65001;

// The values 0 to 2 index the kept arrays below. A further entry needs a case in
// pluginContextRead(), room in both arrays and a place in resetTextsForTesting().
enum class PluginContextText
{
    name,
    version,
    build
};

String pluginContextRead(PluginContextText which)
{
    UApplication* application = UApplication::current();
    // Without an application the text is empty, which pluginContextKept() takes as not yet read.
    if (!application) return String();
    switch (which)
    {
    case PluginContextText::name:
        return application->getName();
    case PluginContextText::version:
        return application->getVersion();
    case PluginContextText::build:
        return application->getBuild();
    }
    return String();
}

// Null, empty and unconvertible text all give an empty string. The conversion works on a copy, and
// the bytes are copied out before that copy ends.
std::string pluginContextUtf8(const char16* text)
{
    if (!text || !*text) return std::string();
    String copy(text);
    if (!copy.toMultiByte(kPluginContextUtf8)) return std::string();
    const char8* bytes = copy.text8();
    return std::string(bytes ? bytes : "");
}

// An empty result for a non-empty text means the conversion failed; translateText() relies on
// this.
std::u16string pluginContextUtf16(const char8* text)
{
    if (!text || !*text) return std::u16string();
    String copy;
    if (!copy.fromUtf8(text)) return std::u16string();
    const char16* wide = copy.text16();
    return std::u16string(wide ? wide : u"");
}

// One kept text per method: read from the application once it has one, then
// never again. The strings live to the end of the program, as plug-ins may
// keep the pointers.
struct PluginContextKept8
{
    std::mutex lock;
    std::string text;
};
struct PluginContextKept16
{
    std::mutex lock;
    std::u16string text;
};

// An empty text doubles as the mark for "not read yet". A call made before the application exists
// returns "", and a later one reads again and keeps the name. The lock covers the read as well, so
// two threads cannot both fill the text.
const char8* pluginContextKept(PluginContextKept8& kept, PluginContextText which)
{
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.text.empty())
    {
        const String read = pluginContextRead(which);
        kept.text = pluginContextUtf8(read.text16());
    }
    return kept.text.c_str();
}

// Same scheme as the 8-bit form, but the text needs no conversion; a null text counts as empty.
const char16* pluginContextKept(PluginContextKept16& kept, PluginContextText which)
{
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.text.empty())
    {
        const String read = pluginContextRead(which);
        const char16* wide = read.text16();
        kept.text = wide ? wide : u"";
    }
    return kept.text.c_str();
}

PluginContextKept8& pluginContextKept8(PluginContextText which)
{
    // The array is allocated once and never deleted, so no destructor at program end takes the
    // texts from a plug-in that still holds a pointer.
    static PluginContextKept8* kept = new PluginContextKept8[3];
    return kept[static_cast<int>(which)];
}

PluginContextKept16& pluginContextKept16(PluginContextText which)
{
    static PluginContextKept16* kept = new PluginContextKept16[3];
    return kept[static_cast<int>(which)];
}

// The Contents folder without the closing "/".
std::string pluginContextContentsPath()
{
    std::string path = UPlatformController::getApplicationPath();
    // The application hooks are asked only when the platform controller has no path.
    if (path.empty())
    {
        String folder;
        FApplicationHooks::getContentsFolder(folder);
        path = pluginContextUtf8(folder.text16());
    }
    // Removes every closing slash, so "/A/Contents//" becomes "/A/Contents". The size test keeps a
    // lone "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The text must not be null, as a std::string is built from it; openFile() tests both of its paths
// first.
FNPath* pluginContextNativePath(const char8* text)
{
    return new FNPath(FNPath::fromNative(std::string(text), FPath::kFile));
}

// The host path behind an interface pointer, or null.
FPath* pluginContextHostPath(FUnknown* object)
{
    // The cast down is valid because castFromUnknown() was asked for an FPath by name; a null
    // result stays null.
    return static_cast<FPath*>(CmObject::castFromUnknown(object, "FPath"));
}

// A path the application's document opening takes: native paths as they
// are, other host paths through their full text.
FNPath* pluginContextAsNative(FPath* path, FNPath& storage)
{
    // The result is either the given path itself or a pointer to storage, so the caller must keep
    // both alive while using it. Null means there was no path or no full text for it.
    if (!path) return nullptr;
    if (path->isA("FNPath")) return static_cast<FNPath*>(path);
    String full;
    if (!path->getFullPath(full)) return nullptr;
    storage = FNPath(full.text16(), path->getKind());
    return &storage;
}

// Takes over the message in both outcomes: it is posted, or released here when there is no
// application or messenger. Callers must not use it afterwards.
bool pluginContextPost(FMessage* message)
{
    UApplication* application = UApplication::current();
    FMessenger* messenger = FMessenger::instance();
    if (!application || !messenger)
    {
        message->releaseRef();
        return false;
    }
    messenger->postMessage(static_cast<CmObject*>(application), message, false);
    return true;
}

// Set before any start-up record runs, so that plug-in hosting's context,
// which installs itself in front of the current one, keeps this one behind it.
const bool gPluginContextInstalled = (FModule::setHostContext(
                                          static_cast<IHostApplicationObsolete*>(&UPluginContext::instance())),
                                      true);

} // namespace

namespace Veltraxon
{

// ----- UHostApplicationWide

const char16* UHostApplicationWide::getApplicationName()
{
    // The slot and the text to read must name the same entry, here and in the methods below;
    // otherwise one text would be kept in another's place for good.
    return pluginContextKept(pluginContextKept16(PluginContextText::name), PluginContextText::name);
}

const char16* UHostApplicationWide::getApplicationVersion()
{
    return pluginContextKept(pluginContextKept16(PluginContextText::version), PluginContextText::version);
}

const char16* UHostApplicationWide::getApplicationBuild()
{
    return pluginContextKept(pluginContextKept16(PluginContextText::build), PluginContextText::build);
}

tresult UHostApplicationWide::getApplicationPath(char16* buffer)
{
    if (!buffer) return kResultOk;
    const std::u16string path = pluginContextUtf16(pluginContextContentsPath().c_str());
    // The terminator counts towards the limit: a path of 1023 units is copied, one of 1024 gives
    // an empty text and kInvalidArgument.
    if (path.size() + 1 > static_cast<size_t>(kHostPathCapacity))
    {
        buffer[0] = 0;
        return kInvalidArgument;
    }
    // memcpy counts bytes, hence the factor; the added unit brings the terminator along.
    std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(char16));
    return kResultOk;
}

// ----- UHostApplication

const char8* UHostApplicationNarrow::getApplicationName()
{
    return pluginContextKept(pluginContextKept8(PluginContextText::name), PluginContextText::name);
}

const char8* UHostApplicationNarrow::getApplicationVersion()
{
    return pluginContextKept(pluginContextKept8(PluginContextText::version), PluginContextText::version);
}

const char8* UHostApplicationNarrow::getApplicationBuild()
{
    return pluginContextKept(pluginContextKept8(PluginContextText::build), PluginContextText::build);
}

tresult UHostApplication::getApplicationPath(char8* buffer)
{
    if (!buffer) return kResultOk;
    const std::string path = pluginContextContentsPath();
    // The limit here is in UTF-8 bytes. A path of 600 letters "é" takes 1200 bytes and is refused,
    // although the 16-bit form would take its 600 units.
    if (path.size() + 1 > static_cast<size_t>(kHostPathCapacity))
    {
        buffer[0] = 0;
        return kInvalidArgument;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return kResultOk;
}

tresult UHostApplication::getReservedNumber(int32* number)
{
    // The number is zero for every caller, and a null pointer is accepted.
    if (number) *number = 0;
    return kResultOk;
}

tresult UHostApplication::getLanguage(char8* buffer)
{
    // The buffer needs three bytes, two letters and the terminator. A code such as "deu" is cut to
    // "de", and without a translator the text is empty.
    if (!buffer) return kResultOk;
    const char8* code = UTranslator::global() ? UTranslator::global()->getLanguageCode() : nullptr;
    if (!code) code = "";
    // Codes are two letters.
    std::size_t i = 0;
    for (; i < 2 && code[i]; ++i)
        buffer[i] = code[i];
    buffer[i] = 0;
    return kResultOk;
}

tresult UHostApplication::translateText(const char8* text, char8* result, uint32 size)
{
    if (!text || !result || size == 0) return kInvalidArgument;
    // The translator is asked in UTF-16. If the text cannot be converted the key is empty while
    // the text is not, and the original bytes are returned instead of a translation.
    const std::u16string key = pluginContextUtf16(text);
    // The key itself is the default, so a text without a translation comes back unchanged.
    const char16* translated = key.c_str();
    if (UTranslator* translator = UTranslator::global())
        if (const char16* found = translator->translate(key.c_str())) translated = found;
    // The bound is the UTF-8 byte length, not the character count: a
    // translation with non-ASCII letters is longer in bytes.
    const std::string bytes = *text && key.empty() ? std::string(text) : pluginContextUtf8(translated);
    // The size must also hold the terminator. "Grün" is 5 bytes in UTF-8 and needs a size of 6;
    // with 5 the result is empty. The text is never cut, so no character is split, and kResultOk
    // is returned either way.
    if (size > bytes.size())
        std::memcpy(result, bytes.c_str(), bytes.size() + 1);
    else
        result[0] = 0;
    return kResultOk;
}

tresult UHostApplication::performCommand(const char8* category, const char8* name, bool execute)
{
    GCommandManager& manager = GCommandManager::instance();
    // With execute false the command is only asked whether it could run. The manager's answer is
    // passed on unchanged.
    return execute ? manager.executeCommand(category, name) : manager.canExecuteCommand(category, name);
}

// Posts a message on whatever thread it is called. kResultOk therefore means that the request was
// posted, not that the document opened; 4 means there was no application or messenger.
tresult UHostApplication::openFile(const char8* path, const char8* projectFolder)
{
    if (!path) return kInvalidArgument;
    auto* message = new FMessage("ServiceAction");
    message->setString8("Command", "OpenFile");
    message->setObject("Path", pluginContextNativePath(path), 1);
    if (projectFolder) message->setObject("ProjectDir", pluginContextNativePath(projectFolder), 1);
    return pluginContextPost(message) ? kResultOk : 4;
}

tresult UHostApplication::passToHandler(int32*)
{
    return kResultFalse;
}

tresult UHostApplication::openPath(FUnknown* path, FUnknown* projectFolder)
{
    FPath* document = pluginContextHostPath(path);
    // Only the host's own path objects are accepted. The project folder is optional: null or a
    // foreign object simply means none.
    if (!document) return kResultFalse;
    FPath* folder = pluginContextHostPath(projectFolder);
    // On the main thread the document is opened at once and the answer tells whether that worked.
    // Other threads leave the work to the application through the same message that openFile()
    // sends.
    if (UController::isMainThread())
    {
        UApplication* application = UApplication::current();
        // Declared out here because native may point into it until openDocument() returns.
        FNPath storage;
        FNPath* native = pluginContextAsNative(document, storage);
        if (!application || !native) return kResultFalse;
        return application->openDocument(*native, folder) ? kResultOk : kResultFalse;
    }
    auto* message = new FMessage("ServiceAction");
    message->setString8("Command", "OpenFile");
    // The message gets copies, since the caller may release or change its paths before the message
    // is handled.
    message->setObject("Path", document->clone(), 1);
    if (folder) message->setObject("ProjectDir", folder->clone(), 1);
    pluginContextPost(message);
    return kResultOk;
}

void UHostApplication::setStatusText(const char8* text)
{
    UApplication* application = UApplication::current();
    if (!application) return;
    // Null or unconvertible text becomes empty. The local string keeps the characters alive during
    // the call.
    const std::u16string wide = pluginContextUtf16(text);
    application->showStartStatus(wide.c_str());
}

void UHostApplication::setStatusText(const char16* text)
{
    if (UApplication* application = UApplication::current()) application->showStartStatus(text ? text : u"");
}

// Leaves obj unwritten when it returns false, so that the caller can go on with interfaces of its
// own. The caller must have tested obj for null. No reference is added here.
bool UHostApplication::queryHostApplication(const TUID iid, void** obj)
{
    // One pointer serves all three, since IHostApplicationObsolete extends IHostApplicationA and
    // its slots begin with the same methods. The casts matter because each base has its own
    // address within the object and a void pointer cannot be adjusted later.
    if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IHostApplicationA::iid) ||
        iidEqual(iid, IHostApplicationObsolete::iid))
        *obj = static_cast<IHostApplicationObsolete*>(this);
    else if (iidEqual(iid, IHostApplication2::iid))
        *obj = static_cast<IHostApplication2*>(this);
    else if (iidEqual(iid, IHostApplicationW::iid))
        *obj = static_cast<IHostApplicationW*>(this);
    else if (iidEqual(iid, ISplashDisplayA::iid))
        *obj = static_cast<ISplashDisplayA*>(this);
    else if (iidEqual(iid, ISplashDisplayW::iid))
        *obj = static_cast<ISplashDisplayW*>(this);
    else
        return false;
    return true;
}

// Empties the kept texts so that the next call reads the application again. Pointers handed out
// earlier must not be relied on after this.
void UHostApplication::resetTextsForTesting()
{
    for (PluginContextText which : {PluginContextText::name, PluginContextText::version, PluginContextText::build})
    {
        PluginContextKept8& kept8 = pluginContextKept8(which);
        // Both locks of an entry are held together here, but the getters take only one each, so
        // the two cannot block one another for good.
        std::lock_guard<std::mutex> guard8(kept8.lock);
        kept8.text.clear();
        PluginContextKept16& kept16 = pluginContextKept16(which);
        std::lock_guard<std::mutex> guard16(kept16.lock);
        kept16.text.clear();
    }
}

// ----- UPluginContext

UPluginContext& UPluginContext::instance()
{
    static UPluginContext context;
    return context;
}

tresult UPluginContext::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    // Asked first, so FUnknown always gives the same pointer, as UComparer::isEqual() needs to
    // recognise an object. Only what is left over is compared with IHostClasses.
    if (queryHostApplication(iid, obj)) return kResultOk;
    if (iidEqual(iid, IHostClasses::iid))
    {
        *obj = static_cast<IHostClasses*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Veltraxon
