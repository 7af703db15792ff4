#include "gui/application/usageprofile.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/strings/utranslator.h"
#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "gui/application/gapplication.h"
#include "gui/application/uapplication.h"
#include "gui/controls/ghtmlbrowser.h"
#include "platform/files/fileops.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

CM_IMPLEMENT_CLASS(UsageProfile, CmObject, 1);

namespace
{

const UTranslatedString kUsageTooFewText(
    u"Too few actions, yet (less than %d). Continue working with the program and try again later.");

std::mutex usageAddressLock;

Veltraxon::String& usageAddress()
{
    static Veltraxon::String address(u"usage-profile@quivra.invalid");
    return address;
}

std::u16string usageText(const Veltraxon::ConstString& string)
{
    const char16* text = string.text16();
    return text ? std::u16string(text) : std::u16string();
}

// The text before the first separator (the long one, else the old one) and
// what follows it; false when there is none or it starts the text.
bool usageSplit(const std::u16string& text, const char16* mark, std::u16string& head, std::u16string& rest)
{
    size_t at = text.find(mark);
    size_t length = std::char_traits<char16>::length(mark);
    if (at == std::u16string::npos)
    {
        at = text.find(UsageProfiler::kOldMark);
        length = std::char_traits<char16>::length(UsageProfiler::kOldMark);
    }
    if (at == std::u16string::npos || at == 0) return false;
    head = text.substr(0, at);
    rest = text.substr(at + length);
    return true;
}

// The settings file's native path (with the XML file type's extension).
std::string usageSettingsPath(const char16* fileName)
{
    auto* path = new FNPath(fileName, FNPath::kSettingsFolder, FPath::kFile, nullptr, false);
    path->setFileType(FXmlArchive::getFileType());
    std::string native;
    if (!path->toNative(native)) native.clear();
    path->releaseRef();
    return native;
}

} // namespace

UsageProfile::UsageProfile(const char16* name, const char16* category, int32 count) : count(count)
{
    this->name.assign(name ? name : u"");
    this->name.toWideString();
    this->category.assign(category ? category : u"");
    this->category.toWideString();
}

// ---------------------------------------------------------------------------

bool UsageProfiler::storeAttributes(FAttributes& attributes)
{
    UApplication* application = UApplication::current();
    if (!application) return false;
    attributes.setStringObject(kNameKey, application->getName());
    attributes.setStringObject(kVersionKey, application->getVersion());
    int64 total = 0;
    if (list)
    {
        std::unique_ptr<CmIterator> it(list->newIterator());
        while (CmObject* object = it->next())
        {
            auto* record = static_cast<UsageProfile*>(object);
            std::u16string text = usageText(record->category);
            text += kCategoryMark;
            text += usageText(record->name);
            text += kNameMark;
            for (char c : std::to_string(record->count))
                text += static_cast<char16>(c);
            attributes.addString(kProfilesKey, text.c_str());
            total += record->count;
        }
    }
    attributes.setInt64(kTotalKey, total);
    return true;
}

UsageProfile* UsageProfiler::parse(const char16* text)
{
    if (!text) return nullptr;
    std::u16string category, name, rest;
    if (!usageSplit(text, kCategoryMark, category, rest)) return nullptr;
    const std::u16string afterCategory = rest;
    if (!usageSplit(afterCategory, kNameMark, name, rest)) return nullptr;
    // A decimal count, else 0: the record stays.
    std::string digits;
    for (char16 c : rest)
    {
        if (c > 0x7f) break;
        digits += static_cast<char>(c);
    }
    int32 count = 0;
    const char* first = digits.c_str();
    if (!digits.empty() && digits[0] == '+') ++first;
    if (std::from_chars(first, digits.c_str() + digits.size(), count).ec != std::errc()) count = 0;
    return new UsageProfile(name.c_str(), category.c_str(), count);
}

bool UsageProfiler::restoreAttributes(FAttributes& attributes)
{
    if (!list) return true;
    Veltraxon::String text;
    while (attributes.nextString(kProfilesKey, text))
    {
        text.toWideString();
        if (UsageProfile* record = parse(text.text16()))
            if (!list->append(record)) record->releaseRef();
    }
    return true;
}

// ---------------------------------------------------------------------------

UsageProfiles::UsageProfiles()
{
    list.ownership = 1;
}

UsageProfiles::~UsageProfiles() = default;

void UsageProfiles::countUsage(const char16* category, const char16* name, int32 n)
{
    FGuard guard(lock);
    if (!profiling || !category || !name || n < 1) return;
    std::unique_ptr<CmIterator> it(list.newIterator());
    while (CmObject* object = it->next())
    {
        auto* record = static_cast<UsageProfile*>(object);
        if (record->name == name && record->category == category)
        {
            // Added in 64 bits: a full counter stays full.
            const int64 sum = static_cast<int64>(record->count) + n;
            record->count = static_cast<int32>(std::min<int64>(sum, std::numeric_limits<int32>::max()));
            return;
        }
    }
    list.append(new UsageProfile(name, category, n));
}

bool UsageProfiles::loadUsageProfile()
{
    if (!profiling) return false;
    FGuard guard(lock);
    UsageProfiler profiler(&list);
    return FXmlArchive::loadFile(kFileName, kRootKey, &profiler);
}

bool UsageProfiles::saveUsageProfile()
{
    if (!profiling) return false;
    FGuard guard(lock);
    UsageProfiler profiler(&list);
    return FXmlArchive::writeObject(kFileName, kRootKey, &profiler, false);
}

int32 UsageProfiles::sendUsageProfile(const char16* address, const char16* subject)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return -1;
    {
        FGuard guard(lock);
        if (list.count() < kMinimumRecords || totalLocked() < kMinimumActions)
        {
            std::u16string text(kUsageTooFewText.getText());
            const size_t at = text.find(u"%d");
            if (at != std::u16string::npos) text.replace(at, 2, u"20");
            FAlertHost::showMessage(text.c_str());
            return 0;
        }
    }
    if (!saveUsageProfile()) return -1;
    const std::string from = usageSettingsPath(kFileName);
    const std::string to = usageSettingsPath(kSentFileName);
    if (from.empty() || to.empty()) return -1;
    // The rename replaces an older sent file; the counts go only once the
    // file that carries them is in place.
    if (!Platform::renameEntry(from.c_str(), to.c_str(), true, nullptr)) return -1;
    Platform::syncParentFolder(to.c_str(), nullptr);
    removeAll();
    Veltraxon::String attachment;
    attachment.fromUtf8(to.c_str());
    attachment.toWideString();
    return GHTMLBrowser::getInstance()->mailWithAttachment(address, subject, nullptr, attachment.text16()) ? 1
                                                                                                            : -1;
}

int32 UsageProfiles::getRecordCount()
{
    FGuard guard(lock);
    return list.count();
}

int32 UsageProfiles::getCount(const char16* category, const char16* name)
{
    FGuard guard(lock);
    std::unique_ptr<CmIterator> it(list.newIterator());
    while (CmObject* object = it->next())
    {
        auto* record = static_cast<UsageProfile*>(object);
        if (record->name == name && record->category == category) return record->count;
    }
    return -1;
}

int64 UsageProfiles::getTotal()
{
    FGuard guard(lock);
    return totalLocked();
}

int64 UsageProfiles::totalLocked() const
{
    int64 total = 0;
    std::unique_ptr<CmIterator> it(list.newIterator());
    while (CmObject* object = it->next())
        total += static_cast<UsageProfile*>(object)->count;
    return total;
}

void UsageProfiles::removeAll()
{
    FGuard guard(lock);
    list.removeAll();
}

void UsageProfiles::setAddress(const char16* text)
{
    std::lock_guard<std::mutex> guard(usageAddressLock);
    usageAddress().assign(text ? text : u"");
    usageAddress().toWideString();
}

Veltraxon::String UsageProfiles::getAddress()
{
    std::lock_guard<std::mutex> guard(usageAddressLock);
    return usageAddress();
}

// ----- The application's usage profile -----

namespace
{

// The program's one profile, made when the application first counts.
UsageProfiles& usageProfileOfApplication()
{
    static auto* profiles = new UsageProfiles;
    return *profiles;
}

void usageProfileCount(GApplication& application, const char* category, const char* action, int32 uses)
{
    if (!application.isUsageProfiling() || !category || !action)
        return;
    UsageProfiles& profiles = usageProfileOfApplication();
    profiles.setUsageProfiling(true);
    profiles.countUsage(FString(category).text16(), FString(action).text16(), uses);
}

void usageProfileLoad(GApplication& application)
{
    UsageProfiles& profiles = usageProfileOfApplication();
    profiles.setUsageProfiling(application.isUsageProfiling());
    profiles.loadUsageProfile();
}

void usageProfileSave(GApplication& application)
{
    UsageProfiles& profiles = usageProfileOfApplication();
    profiles.setUsageProfiling(application.isUsageProfiling());
    profiles.saveUsageProfile();
}

void usageProfileSend(GApplication& application)
{
    Veltraxon::String name;
    if (!application.getApplicationName(name))
        name = u"Usage Profile";
    FString subject(name);
    usageProfileOfApplication().sendUsageProfile(UsageProfiles::getAddress().text16(), subject.text16());
}

// The application counts, loads, saves and sends through the profile.
void usageProfileInstall()
{
    GApplication::UsageProfileHooks hooks;
    hooks.count = &usageProfileCount;
    hooks.load = &usageProfileLoad;
    hooks.save = &usageProfileSave;
    hooks.send = &usageProfileSend;
    GApplication::setUsageProfileHooks(hooks);
}

FInitializer usageProfileInitializer(usageProfileInstall, "UsageProfile");

} // namespace
