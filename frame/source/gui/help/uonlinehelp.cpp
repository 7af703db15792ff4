/*
 * Turns help ids, manual names and documentation entries into file paths and hands these to the
 * desktop's opener. Start-up creates the shared registry by loading the help map, then gives the
 * controller a function that passes topics on to showHelp. readHelpMap and showHelp share a
 * private format: the reader puts "[index]" before a page text and showHelp strips it again, so a
 * change to one needs the other. The documentation list is filled at most once until it is
 * cleared, and its indices serve as the menu tags by which notify finds the entry to open.
 */
#include "gui/help/uonlinehelp.h"

#include "base/components/fapplicationhooks.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/help/udocxmlhandler.h"
#include "gui/menus/umenu.h"
#include "gui/translation/ulanguage.h"
#include "platform/desktop/desktop.h"
#include "platform/files/fileops.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Owns the single reference made in loadHelpMap. destroy gives it back and sets null, so
// instance() answers null before the first load and after shut-down.
UOnlineHelp* helpRegistry = nullptr;

const UTranslatedString helpStrDocumentation("Documentation");
const UTranslatedString helpStrManualMissing("Could not find the manual !\n");
const UTranslatedString helpStrNoReader("Could not find Acrobat Reader. Help can not be displayed.");

// The help key of the windows and the help buttons reach the registry here.
bool helpOpenTopic(const char16* topic)
{
    UOnlineHelp* help = UOnlineHelp::instance();
    // Checked before the conversion, so a null topic is never turned into UTF-8.
    if (!help || !topic) return false;
    return help->showHelp(utf8Of(Veltraxon::ConstString(topic)).c_str());
}

void helpStartUp()
{
    // Loading comes first because it creates the registry. Its result is not looked at: with no
    // readable map the key is still installed, and showHelp then reports the missing manual.
    UOnlineHelp::loadHelpMap();
    UOnlineHelp::installHelpKey();
}

const FInitializer helpInitializer(&helpStartUp, "UOnlineHelp");
const FTerminator helpTerminator(&UOnlineHelp::destroy, "UOnlineHelp");

std::string helpContentsFolder()
{
    Veltraxon::String folder;
    FApplicationHooks::getContentsFolder(folder);
    return utf8Of(folder);
}

// Appends to `bytes`, so callers pass an empty string. An empty file counts as success; after a
// read error the bytes read so far stay in the string although the answer is false.
bool helpReadFile(const std::string& path, std::string& bytes)
{
    std::FILE* file = Platform::openStream(path.c_str(), "rb", nullptr);
    if (!file) return false;
    char buffer[8192];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    // fread answers 0 both at the end and on an error, so only the stream's error flag tells them
    // apart, and it has to be read before the stream is closed.
    const bool failed = std::ferror(file) != 0;
    Platform::closeStream(file, nullptr);
    return !failed;
}

bool helpFileExists(const std::string& path)
{
    Platform::ItemInfo info;
    return Platform::getItemInfo(path.c_str(), true, info, nullptr) && info.kind != Platform::kItemMissing;
}

// `more` is UTF-8, such as a path, and is put straight after the text. helpStrManualMissing ends
// with a line break, which puts the path on a line of its own.
void helpAlert(const char16* text, const std::string& more = std::string())
{
    Veltraxon::String message(text);
    if (!more.empty())
    {
        Veltraxon::String tail;
        tail.fromUtf8(more.c_str());
        message.append(tail);
    }
    UAlert::showMessage(message.text16());
}

// Line ends are not blanks here: readHelpMap needs them to find the end of an item.
bool helpIsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// At most the item length, never past it.
void helpAppendItem(std::string& item, char c)
{
    if (item.size() < UOnlineHelp::kMaxItemLength) item.push_back(c);
}

std::string helpTrimEnd(std::string text)
{
    while (!text.empty() && helpIsBlank(text.back()))
        text.pop_back();
    return text;
}

} // namespace

UDocumentationEntry::UDocumentationEntry(const Veltraxon::String& title, FNPath* path)
    : title(title), path(path)
{
}

UDocumentationEntry::~UDocumentationEntry()
{
    if (path) path->release();
}

void UDocumentationEntry::setPath(FNPath* newPath)
{
    if (path) path->release();
    path = newPath;
}

UOnlineHelp::~UOnlineHelp()
{
    clearDocumentation();
}

void UOnlineHelp::installHelpKey()
{
    UController::setHelpOpener(&helpOpenTopic);
}

UOnlineHelp* UOnlineHelp::instance()
{
    return helpRegistry;
}

void UOnlineHelp::destroy()
{
    if (helpRegistry) helpRegistry->release();
    helpRegistry = nullptr;
}

void UOnlineHelp::clearDocumentation()
{
    // The list holds one reference per entry. Emptying it also lets readDocumentation run again,
    // since that refuses a filled list.
    for (UDocumentationEntry* entry : documentation)
        entry->release();
    documentation.clear();
}

bool UOnlineHelp::loadHelpMap()
{
    // Registering the help book with the system has nothing to do here.
    if (!helpRegistry) helpRegistry = new UOnlineHelp;
    std::string bytes;
    if (!helpReadFile(helpContentsFolder() + "Help/help map.txt", bytes)) return false;
    return helpRegistry->readHelpMap(bytes.data(), bytes.size());
}

// Works on a counted buffer, so no closing zero is needed. Under the first section of a fresh
// registry, "intro : start.html" is stored as key "intro" with value "[0]start.html"; before any
// section the value stays "start.html".
bool UOnlineHelp::readHelpMap(const char* bytes, size_t size)
{
    // The sections stay, so indices go on counting: with two known, the next section read gets
    // index 2.
    helpMap.clear();
    bool inSection = false;
    int32 sectionIndex = 0;
    size_t at = 0;
    while (at < size)
    {
        // Blanks and line ends before an item.
        while (at < size && (helpIsBlank(bytes[at]) || bytes[at] == '\r' || bytes[at] == '\n'))
            ++at;
        if (at >= size) break;
        size_t end = at;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const char* line = bytes + at;
        const size_t length = end - at;
        // Moved on before the line is examined, so each `continue` below goes to the next line
        // instead of reading this one again.
        at = end;

        if (length >= 2 && line[0] == '/' && line[1] == '/') continue;
        if (line[0] == '<')
        {
            // The search is bounded by the line. Text after the '>' is ignored, and a line with
            // '<' but no '>' falls through and is read as a key and value.
            const char* close = static_cast<const char*>(std::memchr(line, '>', length));
            if (close)
            {
                std::string name;
                for (const char* c = line + 1; c < close; ++c)
                    helpAppendItem(name, *c);
                // Taken before the push, so it is the position the new name gets. A repeated name
                // becomes a section of its own.
                sectionIndex = static_cast<int32>(sections.size());
                sections.push_back(name);
                inSection = true;
                continue;
            }
        }
        const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
        if (!colon) continue; // a key without a value adds nothing
        std::string key;
        for (const char* c = line; c < colon; ++c)
            helpAppendItem(key, *c);
        key = helpTrimEnd(key);
        const char* valueStart = colon + 1;
        const char* lineEnd = line + length;
        while (valueStart < lineEnd && helpIsBlank(*valueStart))
            ++valueStart;
        // A second colon ends the whole read, not just this line, so the lines after it are not
        // looked at.
        if (valueStart < lineEnd && std::memchr(valueStart, ':', static_cast<size_t>(lineEnd - valueStart)))
            return false;
        std::string value;
        for (const char* c = valueStart; c < lineEnd; ++c)
            helpAppendItem(value, *c);
        value = helpTrimEnd(value);
        // Tested before the prefix goes on, because a prefixed value would no longer be empty.
        if (key.empty() || value.empty()) continue;
        if (inSection)
        {
            // The longest prefix, "[2147483647]", needs 12 characters and the closing zero. It
            // comes on top of kMaxItemLength, which limits the value alone.
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "[%d]", static_cast<int>(sectionIndex));
            value.insert(0, prefix);
        }
        helpMap.emplace(key, value); // the first value of a key stays
    }
    return true;
}

// The key must match byte for byte. The pointer leads into the map and is good only until the next
// readHelpMap clears it.
const std::string* UOnlineHelp::findPage(const std::string& key) const
{
    auto found = helpMap.find(key);
    return found == helpMap.end() ? nullptr : &found->second;
}

// A readable Info.txt decides alone: if it names no usable book the answer is false, and the
// application name is not tried. Whether the folder exists is not checked.
bool UOnlineHelp::getBookFolder(std::string& folder)
{
    const std::string contents = helpContentsFolder();
    std::string book;
    std::string info;
    if (helpReadFile(contents + "Info.txt", info))
    {
        // "key: value" lines; the bundle has a book only when it names one.
        size_t at = 0;
        // Ends at the first non-empty name; a key line with nothing after the colon is passed over
        // and the search goes on.
        while (at < info.size() && book.empty())
        {
            size_t end = info.find('\n', at);
            if (end == std::string::npos) end = info.size();
            std::string line = info.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            static constexpr const char* key = "CFBundleHelpBookName:";
            // rfind with position 0 can match only at the start of the line, which makes this a
            // "starts with" test.
            if (line.rfind(key, 0) != 0) continue;
            size_t start = std::strlen(key);
            while (start < line.size() && helpIsBlank(line[start]))
                ++start;
            book = helpTrimEnd(line.substr(start));
        }
        // The name becomes a single folder under "Help/", so a slash or the parent folder's name
        // is refused.
        if (book.empty() || book.find('/') != std::string::npos || book == "..") return false;
    }
    else
    {
        Veltraxon::String name;
        if (!FApplicationHooks::current() || !FApplicationHooks::current()->getApplicationName(name) ||
            name.isEmpty())
            FApplicationHooks::getFileName(name);
        book = utf8Of(name) + " Help";
    }
    folder = contents + "Help/" + book + "/";
    return true;
}

bool UOnlineHelp::openFile(const std::string& path)
{
    return Platform::openWithDesktop(path.c_str());
}

// The modifier check comes before the section check, so the id can be shown even when no help map
// was read. A null id is treated as an empty one.
bool UOnlineHelp::showHelp(const char8* helpId)
{
    const std::string id(helpId ? helpId : "");
    constexpr int32 all = UController::kShift | UController::kOption | UController::kCommand;
    if ((UController::instance().getModifiers() & all) == all)
    {
        Veltraxon::String text;
        text.fromUtf8(id.c_str());
        UAlert::showMessage(text.text16());
        return true;
    }
    // Sections, not entries, decide whether there is a manual: a map whose lines stand under no
    // section ends here too.
    if (sections.empty())
    {
        helpAlert(helpStrManualMissing.getText());
        return false;
    }
    const std::string* page = findPage(id);
    size_t section = 0;
    std::string pagePath;
    if (page)
    {
        pagePath = *page;
        // "[1]intro.html" splits into number "1" and path "intro.html". A value without a
        // bracketed start keeps section 0 and its whole text as the path.
        const size_t close = page->find(']');
        if (!page->empty() && (*page)[0] == '[' && close != std::string::npos)
        {
            const std::string number = page->substr(1, close - 1);
            errno = 0;
            char* stop = nullptr;
            // Text without digits gives section 0, a negative number gives 0, and one too large
            // gives the last section: with 3 sections, "[7]" becomes 2. errno is cleared
            // beforehand because strtoll sets it only on overflow.
            const long long read = std::strtoll(number.c_str(), &stop, 10);
            if (stop == number.c_str())
                section = 0;
            else if (errno == ERANGE || read > INT_MAX || read >= static_cast<long long>(sections.size()))
                section = read < 0 ? 0 : sections.size() - 1;
            else
                section = read < 0 ? 0 : static_cast<size_t>(read);
            pagePath = page->substr(close + 1);
        }
    }
    if (section >= sections.size()) return false;
    std::string book;
    if (!getBookFolder(book)) return false;
    // A mapped page wins over the two built-in ids. "index" opens nothing yet counts as handled;
    // any other unmapped id answers false.
    if (page) return openFile(book + "pgs/" + pagePath);
    if (id == "toc") return openFile(book + "index.html");
    return id == "index";
}

bool UOnlineHelp::openManual(const char8* name)
{
    const std::string base = helpContentsFolder() + "documentation/" + (name ? name : "");
    const char8* code = ULanguage::getCode(ULanguage::instance().getLanguage());
    std::string path = base + ".pdf";
    if (code && std::strcmp(code, "us") != 0)
    {
        const std::string suffixed = base + "_" + code + ".pdf";
        // With name "Guide" and code "de", "Guide_de.pdf" is taken only if it exists; otherwise
        // "Guide.pdf" stays the choice without a message.
        if (helpFileExists(suffixed)) path = suffixed;
    }
    if (!helpFileExists(path))
    {
        helpAlert(helpStrManualMissing.getText(), path);
        return false;
    }
    // The file is known to exist by now, so a failure is reported as a missing reader, not a
    // missing manual.
    if (!openFile(path))
    {
        helpAlert(helpStrNoReader.getText());
        return false;
    }
    return true;
}

bool UOnlineHelp::readDocumentation(const char* bytes, size_t size, const FNPath& baseFolder,
                                    IHelpConditionEvaluator* evaluator)
{
    if (!documentation.empty()) return false;
    // The handler gets the list itself, so entries arrive in it while the parse is still running.
    auto* handler = new UDocXmlHandler(documentation, baseFolder, evaluator);
    auto* parser = new FXmlParser2(handler);
    auto* stream =
        new FMemoryStream(const_cast<char*>(bytes), static_cast<int32>(std::min<size_t>(size, INT_MAX)));
    const bool parsed = parser->parse(stream);
    stream->release();
    parser->release();
    handler->release();
    // Drops the entries added before the parse failed; the emptied list also allows another
    // attempt.
    if (!parsed) clearDocumentation();
    return parsed;
}

bool UOnlineHelp::loadDocumentation(FNPath* xmlPath, IHelpConditionEvaluator* evaluator)
{
    if (!documentation.empty() || !xmlPath) return false;
    std::string native;
    std::string bytes;
    if (!xmlPath->toNative(native) || !helpReadFile(native, bytes)) return false;
    // The XML file's own folder becomes the base for its documents: "/docs/help.xml" gives
    // "/docs", and a bare file name gives ".".
    const size_t slash = native.rfind('/');
    const FNPath folder = FNPath::fromNative(
        slash == std::string::npos ? std::string(".") : native.substr(0, slash), FPath::kFolder);
    return readDocumentation(bytes.data(), bytes.size(), folder, evaluator);
}

UMenu* UOnlineHelp::createDocumentationMenu(FNPath* xmlPath, IHelpConditionEvaluator* evaluator)
{
    // The result is not used, since false also means that the list was filled earlier, when a menu
    // can still be made. The list itself decides below.
    loadDocumentation(xmlPath, evaluator);
    if (documentation.empty()) return nullptr;
    auto* menu = new UMenu(helpStrDocumentation.getText());
    // The tag is the index in the list, so the list must keep its order while the menu is in use.
    for (size_t i = 0; i < documentation.size(); ++i)
        menu->addCommandItem(documentation[i]->getTitle().text16(), static_cast<int32>(i), this);
    return menu;
}

bool UOnlineHelp::notify(FMessage& message)
{
    if (std::strcmp(message.getName(), "MenuSelect") != 0) return false;
    const int64 tag = message.getInt("Tag");
    // A tag outside the list is answered as handled, but nothing opens.
    if (tag < 0 || tag >= static_cast<int64>(documentation.size()) || !documentation[tag]) return true;
    std::string native;
    FNPath* path = documentation[static_cast<size_t>(tag)]->getPath();
    // A missing path, a failed conversion and a failed opening all end in the same alert.
    if (!path || !path->toNative(native) || !openFile(native)) helpAlert(helpStrManualMissing.getText());
    return true;
}
