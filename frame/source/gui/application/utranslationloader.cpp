#include "gui/application/utranslationloader.h"

#include "base/object/fseam.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/values/ustringlistvalue.h"
#include "gui/dialogs/ualert.h"
#include "base/streams/fmemorystream.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/translation/ulanguage.h"
#include "gui/translation/utranslationparserold.h"
#include "gui/translation/utranslationxmlhandler.h"
#include "platform/files/fileops.h"
#include "storage/resources/uresource.h"
#include "storage/xml/fxmlparser2.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

using Veltraxon::String;

namespace
{

constexpr const char8* kTranslationFile = "translation.xml";
constexpr const char8* kLanguageFile = "lang.cfg";

const UTranslatedString kGeneral(u"General");
const UTranslatedString kLanguage(u"Language");
const UTranslatedString kRestart(u"You must restart the application for the language switch to take effect.");

std::mutex folderLock;
// The language choice remembers the translator it was made for (the global
// one in the program; tests make their own).
class TranslationLanguagePreference final : public GPreferenceValue
{
    CM_DECLARE_CLASS_NO_RECORD(TranslationLanguagePreference, GPreferenceValue)

    TranslationLanguagePreference(const char16* title, UStringListValue* names, UTranslator& owner)
        : GPreferenceValue(kChoice, title, names), translator(&owner)
    {
        setCallback(&UTranslationLoader::languagePreferenceChanged, UTranslationLoader::kLanguageTag);
    }
    TranslationLanguagePreference(const TranslationLanguagePreference& other) = default;

    UTranslator* translator;
};
std::string contentsOverride;
std::string preferencesOverride;
// Conditions of the application's GUI description test the names it defines.
void defineInWizard(const char8* name)
{
    UIWizard::instance()->defineName(name);
}

// The files a skin's translations element names: they declare languages as
// the program's own file does.
void readSkinTranslations(const char8* text, int32 length, const char16* /*identity*/)
{
    UTranslator::global()->loadFromMemory(text, length, true);
}

UTranslationLoader::NameDefiner nameDefiner = &defineInWizard;

UTranslationLoader theLoader;
const bool loaderInstalled = (UTranslator::setLoader(&theLoader), true);
const bool skinReaderInstalled = (UIDescription::setTranslationReader(&readSkinTranslations), true);

bool readWholeFile(const std::string& path, std::vector<char8>& bytes)
{
    Platform::ItemInfo info;
    if (!Platform::getItemInfo(path.c_str(), true, info, nullptr) || info.size <= 0) return false;
    std::FILE* file = Platform::openStream(path.c_str(), "rb", nullptr);
    if (!file) return false;
    bytes.resize(static_cast<std::size_t>(info.size));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    Platform::closeStream(file, nullptr);
    return got == bytes.size();
}

} // namespace

// ---------------------------------------------------------------- files

bool UTranslationLoader::isXml(const void* data, int32 size)
{
    const auto* bytes = static_cast<const uint8*>(data);
    const int32 n = size < 128 ? size : 128;
    if (!bytes || n < 4) return false;
    if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return true;
    char8 head[128] = {};
    for (int32 i = 0; i < n && i < 127 && bytes[i]; ++i)
        head[i] = static_cast<char8>(bytes[i]);
    static constexpr char8 kDeclaration[] = "encoding=\"utf-8\"";
    const std::size_t length = sizeof(kDeclaration) - 1;
    for (int32 at = 0; at < n; ++at)
    {
        std::size_t i = 0;
        while (i < length && at + i < 128 &&
               std::tolower(static_cast<unsigned char>(head[at + i])) == kDeclaration[i])
            ++i;
        if (i == length) return true;
    }
    return false;
}

bool UTranslationLoader::parseTranslations(UTranslator::ParseRequest& request)
{
    if (isXml(request.data, request.size))
    {
        auto* handler = new UTranslationXmlHandlerNew(request.translator, request.registerLanguages);
        auto* parser = new FXmlParser2(handler);
        parser->setEncoding("UTF-8");
        auto* stream = new FMemoryStream(const_cast<void*>(request.data), request.size);
        const bool parsed = parser->parse(stream);
        if (!parsed)
        {
            parser->getErrorMessage(request.errorReport);
            request.errorLine = static_cast<int32>(parser->getLineNumber());
        }
        stream->release();
        parser->setHandler(nullptr);
        parser->release();
        handler->release();
        return parsed;
    }
    UTranslationParserOld parser(request.translator, request.data, request.size, request.registerLanguages);
    if (parser.parse()) return true;
    request.errorReport = String(parser.buildErrorReport().c_str());
    request.errorLine = parser.getLine();
    return false;
}

bool UTranslationLoader::loadFromMemory(UTranslator& translator, const void* data, int32 size,
                                        bool registerLanguages)
{
    if (translator.isTranslationOff() || !data || size < 0) return false;
    UTranslator::ParseRequest request;
    request.translator = &translator;
    request.data = data;
    request.size = size;
    request.registerLanguages = registerLanguages;
    return parseTranslations(request);
}

bool UTranslationLoader::loadFile(UTranslator& translator, const std::string& nativePath,
                                  bool registerLanguages)
{
    if (translator.isTranslationOff()) return false;
    std::vector<char8> bytes;
    if (!readWholeFile(nativePath, bytes)) return false;
    return theLoader.loadFromMemory(translator, bytes.data(), static_cast<int32>(bytes.size()),
                                    registerLanguages);
}

bool UTranslationLoader::loadFromResource(UTranslator& translator, UResource& resource,
                                          bool registerLanguages)
{
    if (translator.isTranslationOff()) return false;
    const int32 size = resource.getSize();
    if (size <= 0) return false;
    FStream* stream = resource.openStream();
    if (!stream) return false;
    bool parsed = false;
    if (stream->isA("FMemoryStream"))
    {
        auto* memory = static_cast<FMemoryStream*>(stream);
        const int64 held = memory->getSize() < size ? memory->getSize() : size;
        parsed = theLoader.loadFromMemory(translator, memory->getData(), static_cast<int32>(held),
                                          registerLanguages);
    }
    else
    {
        std::vector<char8> bytes(static_cast<std::size_t>(size));
        int32 got = 0;
        if (stream->read(bytes.data(), size, &got) == Veltraxon::kResultOk && got > 0)
            parsed = theLoader.loadFromMemory(translator, bytes.data(), got, registerLanguages);
    }
    stream->release();
    return parsed;
}

bool UTranslationLoader::checkTranslations(const void* data, int32 size, String& errorText, int32& errorLine)
{
    UTranslator::ParseRequest request;
    request.data = data;
    request.size = size;
    request.registerLanguages = true;
    if (parseTranslations(request)) return true;
    errorText = request.errorReport;
    errorLine = request.errorLine;
    return false;
}

Veltraxon::tresult UTranslationLoader::loadTranslationResource(UTranslator& translator, void* bundle,
                                                               const char16* name, const char8* identityPath)
{
    if (identityPath && translator.hasLoadedFile(identityPath)) return Veltraxon::kResultOk;
    if (!name) return Veltraxon::kResultFalse;
    // A named resource is found by the reference number of its bundle's
    // resource map; the plug-in passes that number as its bundle (null: ours).
    const String narrow(name);
    const std::string resourceName = String(narrow).text8();
    UResource resource(UResource::kText, resourceName.c_str(),
                       static_cast<uint32>(reinterpret_cast<std::uintptr_t>(bundle)));
    if (!loadFromResource(translator, resource, false)) return Veltraxon::kResultFalse;
    if (identityPath) translator.addLoadedFile(identityPath);
    return Veltraxon::kResultOk;
}

void UTranslationLoader::load(UTranslator& translator, bool translationOff)
{
    translator.setLoaded(true);
    translator.setTranslationOff(translationOff);
    if (translationOff) return;
    readLanguageConfig(translator);
    const std::string contents = getContentsFolder();
    if (contents.empty() || !loadFile(translator, contents + kTranslationFile, true))
    {
        UResource resource(UResource::kText, kTranslationFile, 0);
        loadFromResource(translator, resource, true);
    }
    applyLanguage(translator);
    if (GPreferenceManager::instance()) createLanguagePreference(translator);
}

const char8* UTranslationLoader::detectedLanguageCode()
{
    return ULanguage::getCode(ULanguage::instance().detect());
}

// ---------------------------------------------------------------- language

void UTranslationLoader::readLanguageConfig(UTranslator& translator)
{
    translator.useCodeBuffer();
    char8* buffer = translator.getCodeBuffer();
    buffer[0] = buffer[1] = buffer[2] = buffer[3] = 0;
    // Without a settings folder (not started) there is no choice to read.
    const std::string folder = getPreferencesFolder();
    const std::string path = folder + kLanguageFile;
    if (std::FILE* file = folder.empty() ? nullptr : Platform::openStream(path.c_str(), "rb", nullptr))
    {
        const int first = std::fgetc(file);
        const int second = first == EOF ? EOF : std::fgetc(file);
        if (first == EOF || second == EOF)
            buffer[0] = 0;
        else
        {
            buffer[0] = static_cast<char8>(first);
            buffer[1] = static_cast<char8>(second);
        }
        Platform::closeStream(file, nullptr);
    }
    buffer[3] = 0;
    if (std::strlen(buffer) != 2)
        translator.setCurrentCode(ULanguage::getCode(ULanguage::instance().getLanguage()));
}

void UTranslationLoader::applyLanguage(UTranslator& translator)
{
    const char8* current = translator.getCurrentCode();
    bool declared = false;
    for (int32 i = 0; current && i < translator.countLanguages(); ++i)
        if (std::strncmp(translator.getLanguageCodeAt(i), current, 2) == 0) declared = true;
    if (!declared)
    {
        // The "us" texts kept beside the table then serve every lookup.
        translator.clearTranslations();
        translator.setCurrentCode("us");
    }
    ULanguage& language = ULanguage::instance();
    language.setOverride(ULanguage::indexOfCode(translator.getCurrentCode()));
    if (ULanguage::isAsian(language.getLanguage()) && nameDefiner) nameDefiner("Language:Asia");
}

void UTranslationLoader::setLanguage(UTranslator& translator, int32 index)
{
    if (translator.isTranslationOff() || translator.countLanguages() == 0) return;
    const char8* code = translator.getLanguageCodeAt(index);
    if (!code || !code[0] || !code[1]) return;
    const char8* current = translator.getCurrentCode();
    if (current && std::strcmp(code, current) == 0) return;
    // Written beside and renamed, so that a failed write keeps the old choice.
    const std::string folder = getPreferencesFolder();
    const std::string path = folder + kLanguageFile;
    const std::string temporary = path + ".tmp";
    if (std::FILE* file = folder.empty() ? nullptr : Platform::openStream(temporary.c_str(), "wb", nullptr))
    {
        const bool written = std::fwrite(code, 1, 2, file) == 2 && std::fflush(file) == 0 &&
                             Platform::syncDescriptor(fileno(file), nullptr);
        Platform::closeStream(file, nullptr);
        if (!written || !Platform::renameEntry(temporary.c_str(), path.c_str(), true, nullptr))
            Platform::removeFile(temporary.c_str(), nullptr);
    }
    UAlert::showMessage(kRestart.getText());
}

int32 UTranslationLoader::getCurrentLanguageIndex(const UTranslator& translator)
{
    const char8* current = translator.getCurrentCode();
    if (!current) return 0;
    for (int32 i = 0; i < translator.countLanguages(); ++i)
        if (std::strcmp(translator.getLanguageCodeAt(i), current) == 0) return i;
    return 0;
}

void UTranslationLoader::languagePreferenceChanged(UValue* value, int32 direction)
{
    if (!value || value->getTag() != kLanguageTag) return;
    // The translator the preference was made for.
    auto* owner = dynamic_cast<TranslationLanguagePreference*>(value->getOwner());
    UTranslator& translator = owner ? *owner->translator : *UTranslator::global();
    if (direction == GPreferenceValue::kWriteState)
        setLanguage(translator, value->getValue());
    else
        value->setValue(getCurrentLanguageIndex(translator));
}

void UTranslationLoader::createLanguagePreference(UTranslator& translator)
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    auto* names = new UStringListValue;
    const int32 count = translator.countLanguages();
    for (int32 i = 0; i < count; ++i)
        names->appendString(translator.getLanguageName(i));
    if (count == 0) names->appendString(u"American English (built-in)");
    // The list starts at the current language.
    auto* item = new TranslationLanguagePreference(kLanguage.getText(), names, translator);
    const char16* path[] = {kGeneral.getText(), nullptr};
    manager->addPreference(item, path);
}

// ---------------------------------------------------------------- folders

void UTranslationLoader::setFolders(const std::string& contents, const std::string& preferences)
{
    std::lock_guard guard(folderLock);
    contentsOverride = contents;
    preferencesOverride = preferences;
}

std::string UTranslationLoader::getContentsFolder()
{
    std::lock_guard guard(folderLock);
    return contentsOverride.empty() ? UPlatformController::getApplicationPath() : contentsOverride;
}

std::string UTranslationLoader::getPreferencesFolder()
{
    std::lock_guard guard(folderLock);
    return preferencesOverride.empty() ? UPlatformController::getPreferencesPath() : preferencesOverride;
}

QUIVRA_OPTIONAL_SEAM(uTranslationLoaderSetNameDefinerSeam, "UTranslationLoader::setNameDefiner", "frame_gui");

UTranslationLoader::NameDefiner UTranslationLoader::setNameDefiner(NameDefiner definer)
{
    uTranslationLoaderSetNameDefinerSeam.setInstalled(definer != nullptr);
    const NameDefiner previous = nameDefiner;
    nameDefiner = definer;
    return previous;
}
