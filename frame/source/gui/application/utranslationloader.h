#pragma once
// The reading half of the translator: translation files in either format into
// the base layer's UTranslator, the language chosen before any file is read
// ("lang.cfg" in the settings folder, else the detected system language), the
// check afterwards that the files declared it, and the "Language" preference
// that writes the user's choice for the next start.
//
// The start-up load reads "translation.xml" from the program's Contents folder
// (the folder of the executable), and falls back to the bundle resource of
// that name when the file is missing or faulty; whatever a faulty file stored
// before its error stays. Whether a file is XML is decided by its first bytes:
// the UTF-8 byte-order mark, or `encoding="utf-8"` (any case) among its first
// 127 bytes. Anything else is the older 8-bit format.
//
// An instance is installed as the translator's loader during static
// initialisation, so the translator's loading operations and its plug-in
// interface reach this half in the program; so is the reader of the files a
// skin's translations element names (UIDescription::loadTranslations).

#include "base/strings/utranslator.h"

#include <string>

class UValue;
class UResource;

class UTranslationLoader : public UTranslator::Loader
{
public:
    // ----- The loader seam
    void load(UTranslator& translator, bool translationOff) override;
    bool loadFromMemory(UTranslator& translator, const void* data, int32 size,
                        bool registerLanguages) override;
    Veltraxon::tresult loadTranslationResource(UTranslator& translator, void* bundle, const char16* name,
                                               const char8* identityPath) override;
    const char8* detectedLanguageCode() override;

    // ----- Files
    // XML or the older format, by the first bytes.
    static bool isXml(const void* data, int32 size);
    static bool parseTranslations(UTranslator::ParseRequest& request);
    // False at once when translation is off; false for an empty or unreadable file.
    static bool loadFile(UTranslator& translator, const std::string& nativePath, bool registerLanguages);
    static bool loadFromResource(UTranslator& translator, UResource& resource, bool registerLanguages);
    // Parses without storing anything; on failure the report and its line.
    static bool checkTranslations(const void* data, int32 size, Veltraxon::String& errorText,
                                  int32& errorLine);

    // ----- The language of the run
    static void readLanguageConfig(UTranslator& translator);
    static void applyLanguage(UTranslator& translator);
    // Writes the choice to "lang.cfg" for the next start and says so.
    static void setLanguage(UTranslator& translator, int32 index);
    static int32 getCurrentLanguageIndex(const UTranslator& translator);
    // The change callback of the "Language" preference (tag 1000).
    static void languagePreferenceChanged(UValue* value, int32 direction);
    static void createLanguagePreference(UTranslator& translator);
    static constexpr int32 kLanguageTag = 1000;

    // ----- Folders (native, ending in "/"): the program's Contents folder
    // and the settings folder; the platform controller's unless set. For tests.
    static void setFolders(const std::string& contents, const std::string& preferences);
    static std::string getContentsFolder();
    static std::string getPreferencesFolder();

    // Defines a name for the GUI description's conditions ("Language:Asia"):
    // the application wizard's defineName unless replaced. Answers the one
    // installed before.
    using NameDefiner = void (*)(const char8* name);
    static NameDefiner setNameDefiner(NameDefiner definer);
};
