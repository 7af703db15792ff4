#pragma once
// The translator: every text the program shows is looked up by its English
// text (the key) and comes back in the current language, or as the key itself
// when there is no translation.
//
// Only one language is kept per run: the current one, chosen before any
// translation file is read, plus the "us" texts that differ from their keys
// (they serve when the current language has no entry). Everything the
// translator keeps is copied into a pool of 40,960-byte chunks that never
// move and are freed only with the translator, so every text it hands out
// stays valid for the run and static translatable strings may cache it.
//
// Reading translation files is the GUI layer's part (gui/translation): it
// installs a `Loader` at start-up, through which the loading operations and
// the interface's loading slots run. Without one they answer false.
//
// Locking: additions (a plug-in's file, a skin loaded off the GUI thread) take
// the writer lock, lookups the shared lock. Pool texts never move, so a text
// handed out stays valid after the lock is gone.

#include "base/containers/cmtarray.h"
#include "base/containers/cmthashtable.h"
#include "base/strings/itranslator.h"
#include "base/strings/vstring.h"

#include <initializer_list>
#include <atomic>
#include <shared_mutex>
#include <vector>

class UTranslator : public Veltraxon::ITranslator2
{
public:
    // One pointer to a 0-terminated 16-bit text; equal when the texts are
    // equal unit for unit (case matters).
    struct TransConstString
    {
        const char16* text = nullptr;
        TransConstString() = default;
        TransConstString(const char16* text) : text(text) {}
        bool operator==(const TransConstString& other) const;
    };

    // One parse of translation data; see the loader.
    struct ParseRequest
    {
        UTranslator* translator = nullptr; // null: check only, store nothing
        const void* data = nullptr;        // not copied
        int32 size = 0;
        bool registerLanguages = false; // only then do declarations reach addLanguage
        Veltraxon::String errorReport;
        int32 errorLine = -1;
    };

    // The reading half, installed by the GUI layer.
    class Loader
    {
    public:
        virtual ~Loader() = default;
        // The start-up load.
        virtual void load(UTranslator& translator, bool translationOff) = 0;
        virtual bool loadFromMemory(UTranslator& translator, const void* data, int32 size,
                                    bool registerLanguages) = 0;
        virtual Veltraxon::tresult loadTranslationResource(UTranslator& translator, void* bundle,
                                                           const char16* name, const char8* identityPath) = 0;
        // The code of the detected system language.
        virtual const char8* detectedLanguageCode() = 0;
    };
    static void setLoader(Loader* loader);
    static Loader* getLoader();

    UTranslator();
    UTranslator(const UTranslator&) = delete;
    UTranslator& operator=(const UTranslator&) = delete;
    virtual ~UTranslator();

    // The program-wide translator, made during static initialisation.
    static UTranslator* global();
    // The shared empty text handed out for missing translations.
    static const char16* emptyText();

    // Bucket of a key among `bucketCount`: over at most its first 30 units.
    static int32 hashKey(const char16* text, int32 bucketCount);

    // ----- Lookups
    // The translation of `key`, else `key` itself; null for a null key.
    const char16* translate(const char16* key) const;
    // The key whose stored translation is `text`, or null (also when
    // translation is off or `text` is null). While the table is empty the
    // default texts are searched instead.
    const char16* findKey(const char16* text) const;
    // The source text a translated text came from, or null: the key a
    // registered title was translated from, for names that must not depend on
    // the user's language.
    const char16* findSource(const char16* text) const { return findKey(text); }

    // ----- Filling
    // Stores one translation of the current language (the first one read for
    // a key wins; "=" stands for the key itself), or a "us" text that differs
    // from its key among the default texts. Other languages are dropped.
    bool addTranslation(const char16* key, const char8* code, const char16* text);
    // Declares a language; 0 and nothing done when one with the same first two
    // characters is declared.
    int32 addLanguage(const char8* code, const char16* name);

    // ----- Languages
    int32 countLanguages() const;
    const char16* getLanguageName(int32 index) const;
    const char8* getLanguageCodeAt(int32 index) const;
    // The current code; when none is set, that of the detected system language.
    const char8* getLanguageCode() const;
    // The current code as set, null until the start-up load sets it.
    const char8* getCurrentCode() const { return currentCode; }
    // Copies up to two characters into the code buffer and makes it current.
    void setCurrentCode(const char8* code);
    // The 4-byte buffer that "lang.cfg" is read into.
    char8* getCodeBuffer() { return codeBuffer; }
    void useCodeBuffer() { currentCode = codeBuffer; }
    // Empties the translations table (the current language was not declared).
    void clearTranslations();
    int32 countTranslations() const;
    int32 countDefaultTexts() const;

    // ----- State of the start-up load
    bool isLoaded() const { return loaded.load(std::memory_order_acquire); }
    void setLoaded(bool state) { loaded.store(state, std::memory_order_release); }
    bool isTranslationOff() const { return translationOff.load(std::memory_order_acquire); }
    void setTranslationOff(bool state) { translationOff.store(state, std::memory_order_release); }
    // The identities of the files loaded through loadTranslationResource.
    bool hasLoadedFile(const char8* identityPath) const;
    void addLoadedFile(const char8* identityPath);

    // ----- Loading (through the installed loader)
    // The start-up load, once per run.
    void load(bool translationOff);
    bool loadFromMemory(const void* data, int32 size, bool registerLanguages);

    // Back to the state of construction, but keeps the pool: texts handed out
    // stay valid. For tests, which share one process and one translator.
    void resetForTesting();

    // ----- ITranslator2
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    Veltraxon::tresult loadTranslations(const void* data, int32 size, int32* outValue) override;
    // The result of a slot the translator does not provide.
    static constexpr Veltraxon::tresult kNotImplemented = 3;
    Veltraxon::tresult notImplemented() override { return kNotImplemented; }
    Veltraxon::tresult copyLanguageCode(char8* buffer) override;
    Veltraxon::tresult translateInto(const char16* key, char16* buffer, int32 size) override;
    const char16* translateKey(const char16* key) override { return translate(key); }
    Veltraxon::tresult loadTranslationResource(void* bundle, const char16* name,
                                               const char8* identityPath) override;

private:
    using TranslationTable = CmTHashDictionary<TransConstString, TransConstString>;
    using DefaultTexts = CmAssociationArray<TransConstString, TransConstString>;
    using Languages = CmAssociationArray<const char8*, const char16*>;

    // Pool copies; the caller holds the writer lock.
    const char16* keep(const char16* text);
    const char8* keep(const char8* text);
    void* allocate(std::size_t bytes);
    const char16* findInTable(const char16* key) const;

    TranslationTable translations;
    Languages languages;
    DefaultTexts defaultTexts;
    const char8* currentCode = nullptr;
    char8 codeBuffer[4] = {0, 0, 0, 0};
    struct Chunk
    {
        char* bytes;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Chunk> pool;
    std::atomic<bool> loaded{false};
    std::atomic<bool> translationOff{false};
    std::vector<Veltraxon::String> loadedFiles;
    mutable std::shared_mutex lock;
};

// A static translatable text: the key (a permanent 16-bit text, or an 8-bit
// literal taken through the literal cache) and the answer of its first lookup,
// kept for the run. One used before the translations are loaded keeps its key.
class UTranslatedString
{
public:
    explicit UTranslatedString(const char16* key) : key16(key), key8(nullptr) {}
    explicit UTranslatedString(const char* key) : key16(nullptr), key8(key) {}
    UTranslatedString(const UTranslatedString&) = delete;
    UTranslatedString& operator=(const UTranslatedString&) = delete;
    ~UTranslatedString();

    // Never null: a missing or empty translation gives the shared empty text.
    const char16* getText() const;

private:
    const char16* key16;
    const char8* key8;
    // Translator texts never move, so the pointer itself is the cache.
    mutable std::atomic<const char16*> cache{nullptr};
    // The 16-bit copy of an 8-bit key, owned by the record.
    mutable std::atomic<char16*> wideKey{nullptr};
};

// A message from a translated format and its source text (the key): "%s"
// directives take the arguments in order, except that a single argument
// fills every one; "%%" is a percent sign. A translation that is empty or
// whose directives differ from the source's is not used: it would read
// arguments that are not there.
Veltraxon::String formatTranslatedMessage(const char16* translated, const char16* source,
                                          std::initializer_list<const char16*> arguments);

// Texts that dialogs, alerts and controllers throughout the program share.
extern const UTranslatedString strYes;
extern const UTranslatedString strNo;
extern const UTranslatedString strCancel;
extern const UTranslatedString strOK;
extern const UTranslatedString strContinue;
extern const UTranslatedString strSave;
extern const UTranslatedString strApply;
extern const UTranslatedString strReset;
extern const UTranslatedString strReplace;
extern const UTranslatedString strDelete;
extern const UTranslatedString strRemove;
extern const UTranslatedString strSelectAll;
extern const UTranslatedString strSelectNone;
