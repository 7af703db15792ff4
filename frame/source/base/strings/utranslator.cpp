/*
 * Maps key texts to translated texts for the whole program and serves them to the host classes and
 * to UTranslatedString records. An installed loader does the reading; addTranslation files each
 * text either under the current language or among the "us" defaults, so the current code must be
 * set first. Lookups try the current table, then the defaults, then return the key itself. Stored
 * texts are copied into a pool that is freed only by the destructor, so pointers stay valid after
 * the lock is released and after the tables are cleared. The lock is shared for lookups and
 * exclusive for changes to the tables.
 */
#include "base/strings/utranslator.h"

#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"

#include <cstring>
#include <mutex>
#include <new>

using Veltraxon::String;
using Veltraxon::tresult;

QUIVRA_DEFINE_IID(Veltraxon::ITranslator, "ACA41C61EEA94EFE9C61A09FFC185D47");
QUIVRA_DEFINE_IID(Veltraxon::ITranslator2, "4363441641C14C3B85593DE8AA53E652");

namespace
{

constexpr int32 kBuckets = 2048;
// Keys that agree in their first 30 units share a bucket and are told apart by the full comparison
// in equal16.
constexpr int32 kHashedUnits = 30;
constexpr std::size_t kStringChunkSize = 40960;

// The first translator constructed while this is null registers itself here, and its destructor
// clears the pointer again.
UTranslator* globalTranslator = nullptr;
UTranslator::Loader* installedLoader = nullptr;

int32 length16(const char16* text)
{
    int32 n = 0;
    while (text[n])
        ++n;
    return n;
}

// Compares by content. Null equals null only, not an empty text.
bool equal16(const char16* a, const char16* b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    while (*a && *a == *b)
    {
        ++a;
        ++b;
    }
    // The loop stops at a difference or at the end of a; the texts are equal only if both stand at
    // their terminators.
    return *a == *b;
}

// Only the key is hashed, so findInTable can look up an entry with an association that has no
// text.
int32 hashAssociation(
    const CmTAssociation<UTranslator::TransConstString, UTranslator::TransConstString>& entry,
    int32 bucketCount)
{
    return UTranslator::hashKey(entry.key.text, bucketCount);
}

Veltraxon::FUnknown* globalTranslatorInterface()
{
    return UTranslator::global();
}

// Queued now, registered when the application runs the host-class queue:
// plug-ins asking for either interface get the program-wide translator.
const bool hostClassesQueued =
    (FHostClasses::addRegistrar(
         []
         {
             FHostClasses::registerClass(Veltraxon::ITranslator::iid, &globalTranslatorInterface);
             FHostClasses::registerClass(Veltraxon::ITranslator2::iid, &globalTranslatorInterface);
         }),
     true);

} // namespace

bool UTranslator::TransConstString::operator==(const TransConstString& other) const
{
    return equal16(text, other.text);
}

// Gives a bucket from 0 to bucketCount - 1; a null or empty key, or a count below 1, gives 0. For
// "OK" and 2048 buckets: 'O' starts with 79, then (79 * 63 + 75) % 2048 = 956.
int32 UTranslator::hashKey(const char16* text, int32 bucketCount)
{
    if (!text || !*text || bucketCount < 1) return 0;
    const uint32 n = static_cast<uint32>(bucketCount);
    // Units are signed 16-bit widened; sums and products wrap in 32 bits.
    auto unit = [](char16 c) { return static_cast<uint32>(static_cast<int32>(static_cast<int16_t>(c))); };
    uint32 h = unit(text[0]) % n;
    for (int32 i = 1; i < kHashedUnits && text[i]; ++i)
        h = (h * 63u + unit(text[i])) % n;
    return static_cast<int32>(h);
}

QUIVRA_SEAM(uTranslatorSetLoaderSeam, "UTranslator::setLoader", "frame_gui");

// Null removes the loader; load then only sets the flags, and loadFromMemory fails.
void UTranslator::setLoader(Loader* loader)
{
    uTranslatorSetLoaderSeam.setInstalled(loader != nullptr);
    installedLoader = loader;
}

UTranslator::Loader* UTranslator::getLoader()
{
    return installedLoader;
}

UTranslator::UTranslator() : translations(kBuckets), languages(0, 10), defaultTexts(0, 10)
{
    translations.setHashFunction(&hashAssociation);
    if (!globalTranslator) globalTranslator = this;
}

// Frees every pooled text, so pointers obtained from this translator's tables must not be used
// afterwards.
UTranslator::~UTranslator()
{
    if (globalTranslator == this) globalTranslator = nullptr;
    for (Chunk& chunk : pool)
        delete[] chunk.bytes;
}

UTranslator* UTranslator::global()
{
    // Constructing the static registers it when no translator is registered yet. The registered
    // pointer is returned, which is another translator if one was made earlier.
    static UTranslator programWide;
    return globalTranslator;
}

namespace
{
// The program-wide translator exists from static initialisation on, so that no
// translator a test makes first becomes the global one.
const bool programTranslatorMade = (UTranslator::global(), true);
} // namespace

const char16* UTranslator::emptyText()
{
    static const char16 empty[1] = {0};
    return empty;
}

// Hands out the next bytes of the newest chunk; single texts are never given back. It takes no
// lock itself: addTranslation and addLanguage reach it through keep while holding the exclusive
// lock. Rounding up (5 bytes take 6) keeps a 16-bit text aligned after an 8-bit one.
void* UTranslator::allocate(std::size_t bytes)
{
    // Texts are copied unit by unit, so 2-byte alignment is all they need.
    bytes = (bytes + 1) & ~static_cast<std::size_t>(1);
    // What is left of the old chunk stays unused: with 960 bytes free, a request for 1000 opens a
    // new chunk. A text larger than the usual chunk size gets a chunk of its own size.
    if (pool.empty() || pool.back().size - pool.back().used < bytes)
    {
        const std::size_t size = bytes > kStringChunkSize ? bytes : kStringChunkSize;
        pool.push_back(Chunk{new char[size], size, 0});
    }
    Chunk& chunk = pool.back();
    void* at = chunk.bytes + chunk.used;
    chunk.used += bytes;
    return at;
}

const char16* UTranslator::keep(const char16* text)
{
    // The terminator is copied too: "Yes" takes 4 units, 8 bytes.
    const std::size_t units = static_cast<std::size_t>(length16(text)) + 1;
    auto* copy = static_cast<char16*>(allocate(units * sizeof(char16)));
    std::memcpy(copy, text, units * sizeof(char16));
    return copy;
}

const char8* UTranslator::keep(const char8* text)
{
    const std::size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char8*>(allocate(bytes));
    std::memcpy(copy, text, bytes);
    return copy;
}

// Takes no lock, so the caller must hold it. addTranslation calls this one and not translate,
// which would lock again on the same thread.
const char16* UTranslator::findInTable(const char16* key) const
{
    if (translations.count() == 0) return nullptr;
    // A missing key finds the table's default association, whose text is null.
    auto* found = translations.find(TranslationTable::Association(TransConstString(key), TransConstString()));
    return found ? found->value.text : nullptr;
}

// The result is either a pooled text or the caller's own `key` pointer, so it may live no longer
// than the key does.
const char16* UTranslator::translate(const char16* key) const
{
    if (!key) return nullptr;
    // Until loading is marked done, and while translation is off, each key stands for itself and
    // the tables are not touched.
    if (!globalTranslator || !isLoaded() || isTranslationOff()) return key;
    std::shared_lock guard(lock);
    if (const char16* text = findInTable(key)) return text;
    for (int32 i = 0; i < defaultTexts.count(); ++i)
    {
        const auto* entry = defaultTexts.at(i);
        if (equal16(entry->key.text, key)) return entry->value.text;
    }
    return key;
}

// The reverse lookup, from a shown text back to its key, by a linear walk. The default texts are
// searched only while the current table is empty; if several keys share a text, the first one met
// is returned.
const char16* UTranslator::findKey(const char16* text) const
{
    if (!text || isTranslationOff()) return nullptr;
    std::shared_lock guard(lock);
    if (translations.count() == 0)
    {
        for (int32 i = 0; i < defaultTexts.count(); ++i)
        {
            const auto* entry = defaultTexts.at(i);
            if (equal16(entry->value.text, text)) return entry->key.text;
        }
        return nullptr;
    }
    CmTIterator<TranslationTable::Association>* it = translations.newIterator();
    const char16* key = nullptr;
    for (; !it->done(); it->next())
    {
        const auto* entry = it->current();
        if (equal16(entry->value.text, text))
        {
            key = entry->key.text;
            // Leaves by break and not by return, so that the iterator is deleted below.
            break;
        }
    }
    delete it;
    return key;
}

bool UTranslator::addTranslation(const char16* key, const char8* code, const char16* text)
{
    if (!key || !code || !text) return false;
    std::unique_lock guard(lock);
    // The whole code must match, and setCurrentCode keeps two characters at most: with "de"
    // current, an entry marked "de-DE" is not taken here.
    if (currentCode && std::strcmp(code, currentCode) == 0)
    {
        const bool sameAsKey = text[0] == u'=' && text[1] == 0;
        // The first translation of a key wins. The check comes before the texts are copied, since
        // pool memory is not given back for a refused entry.
        if (findInTable(key)) return false;
        TransConstString storedKey;
        TransConstString storedText;
        if (sameAsKey)
        {
            // A text of "=" means that the translation is the key itself, so one pooled copy
            // serves as both.
            storedKey = storedText = keep(key);
        }
        else
        {
            storedText = keep(text);
            storedKey = keep(key);
        }
        return translations.add(TranslationTable::Association(storedKey, storedText));
    }
    // The default language: its texts serve where the current one has none.
    if (std::strcmp(code, "us") == 0)
    {
        // A default equal to its key is not stored, as translate falls back to the key anyway.
        if (equal16(key, text)) return false;
        const TransConstString storedKey = keep(key);
        const TransConstString storedText = keep(text);
        return defaultTexts.add(storedKey, storedText);
    }
    return false;
}

int32 UTranslator::addLanguage(const char8* code, const char16* name)
{
    if (!code || !name) return 0;
    std::unique_lock guard(lock);
    // Languages are told apart by their first two characters: once "en-US" is listed, "en-GB" is
    // refused with 0.
    for (int32 i = 0; i < languages.count(); ++i)
        if (std::strncmp(languages.at(i)->key, code, 2) == 0) return 0;
    const char8* keptCode = keep(code);
    const char16* keptName = keep(name);
    return languages.add(keptCode, keptName) ? 1 : 0;
}

int32 UTranslator::countLanguages() const
{
    std::shared_lock guard(lock);
    return languages.count();
}

const char16* UTranslator::getLanguageName(int32 index) const
{
    std::shared_lock guard(lock);
    return index >= 0 && index < languages.count() ? languages.at(index)->value : nullptr;
}

const char8* UTranslator::getLanguageCodeAt(int32 index) const
{
    std::shared_lock guard(lock);
    return index >= 0 && index < languages.count() ? languages.at(index)->key : nullptr;
}

const char8* UTranslator::getLanguageCode() const
{
    // The code set for this run comes first, then the one the loader detects, then "us", so the
    // result is never null.
    if (currentCode) return currentCode;
    if (installedLoader)
        if (const char8* code = installedLoader->detectedLanguageCode()) return code;
    return "us";
}

void UTranslator::setCurrentCode(const char8* code)
{
    // Keeps the first two characters, "de-DE" becoming "de". code[1] is read only when code[0] is
    // not the terminator. A null or empty code leaves an empty current code, which still counts as
    // set in getLanguageCode.
    codeBuffer[0] = code && code[0] ? code[0] : 0;
    codeBuffer[1] = code && code[0] ? code[1] : 0;
    codeBuffer[2] = codeBuffer[3] = 0;
    currentCode = codeBuffer;
}

// Empties the current language's table only. The languages, the default texts and the pool stay,
// so texts already handed out remain valid.
void UTranslator::clearTranslations()
{
    std::unique_lock guard(lock);
    translations.removeAll();
}

int32 UTranslator::countTranslations() const
{
    std::shared_lock guard(lock);
    return translations.count();
}

int32 UTranslator::countDefaultTexts() const
{
    std::shared_lock guard(lock);
    return defaultTexts.count();
}

bool UTranslator::hasLoadedFile(const char8* identityPath) const
{
    if (!identityPath) return false;
    std::shared_lock guard(lock);
    for (const String& path : loadedFiles)
        if (path == identityPath) return true;
    return false;
}

// Does not look for duplicates; hasLoadedFile answers whether a path is already listed.
void UTranslator::addLoadedFile(const char8* identityPath)
{
    if (!identityPath) return;
    std::unique_lock guard(lock);
    loadedFiles.emplace_back(identityPath);
}

void UTranslator::load(bool off)
{
    // Once per run: the language is chosen before the first file is read.
    if (isLoaded()) return;
    if (installedLoader)
    {
        // The loader gets the translator and the flag; the loaded and off states are not set here
        // in this case.
        installedLoader->load(*this, off);
        return;
    }
    setLoaded(true);
    setTranslationOff(off);
}

bool UTranslator::loadFromMemory(const void* data, int32 size, bool registerLanguages)
{
    if (isTranslationOff() || !installedLoader) return false;
    return installedLoader->loadFromMemory(*this, data, size, registerLanguages);
}

// Returns to the state before load, so that load can run again. The installed loader and the
// pooled texts are kept.
void UTranslator::resetForTesting()
{
    std::unique_lock guard(lock);
    translations.removeAll();
    languages.removeAll();
    defaultTexts.removeAll();
    loadedFiles.clear();
    currentCode = nullptr;
    codeBuffer[0] = codeBuffer[1] = codeBuffer[2] = codeBuffer[3] = 0;
    loaded.store(false);
    translationOff.store(false);
}

tresult UTranslator::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return Veltraxon::kInvalidArgument;
    const Veltraxon::FUID asked(iid);
    if (asked == Veltraxon::FUnknown::iid || asked == Veltraxon::ITranslator::iid ||
        asked == Veltraxon::ITranslator2::iid)
    {
        *obj = static_cast<Veltraxon::ITranslator2*>(this);
        // The caller receives a counted reference. The one ITranslator2 pointer answers for all
        // three interfaces.
        addRef();
        return Veltraxon::kResultOk;
    }
    *obj = nullptr;
    return Veltraxon::kNoInterface;
}

tresult UTranslator::loadTranslations(const void* data, int32 size, int32* outValue)
{
    const bool parsed = loadFromMemory(data, size, false);
    if (outValue) *outValue = 0;
    return parsed ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult UTranslator::copyLanguageCode(char8* buffer)
{
    if (!buffer) return Veltraxon::kResultOk;
    const char8* code = getLanguageCode();
    std::strcpy(buffer, code ? code : "");
    return Veltraxon::kResultOk;
}

tresult UTranslator::translateInto(const char16* key, char16* buffer, int32 size)
{
    if (!key || !buffer || size <= 0) return Veltraxon::kInvalidArgument;
    const char16* text = translate(key);
    int32 i = 0;
    // At most size - 1 units are copied, leaving room for the terminator: "Cancel" into 4 units
    // becomes "Can".
    if (text)
        for (; i < size - 1 && text[i]; ++i)
            buffer[i] = text[i];
    buffer[i] = 0;
    buffer[size - 1] = 0;
    return Veltraxon::kResultOk;
}

tresult UTranslator::loadTranslationResource(void* bundle, const char16* name, const char8* identityPath)
{
    if (!installedLoader) return Veltraxon::kResultFalse;
    return installedLoader->loadTranslationResource(*this, bundle, name, identityPath);
}

UTranslatedString::~UTranslatedString()
{
    // Only the widened key belongs to the record; the cached text points into the pool, to the key
    // or to the shared empty text.
    delete[] wideKey.load();
}

const char16* UTranslatedString::getText() const
{
    // Once a text is cached, later calls skip the lookup. A first call made before loading
    // therefore stores the key's own text.
    if (const char16* cached = cache.load(std::memory_order_acquire)) return cached;
    const char16* key = key16;
    if (!key && key8)
    {
        key = wideKey.load(std::memory_order_acquire);
        if (!key)
        {
            // A 16-bit copy of the literal, made once and kept with the record.
            String wide(key8);
            const int32 n = wide.length();
            auto* copy = new char16[static_cast<std::size_t>(n) + 1];
            std::memcpy(copy, wide.text16(), static_cast<std::size_t>(n) * sizeof(char16));
            copy[n] = 0;
            char16* expected = nullptr;
            // Threads may widen the key at the same time. One copy is stored; a thread that loses
            // deletes its own and uses the winner's, which the failed exchange has put into
            // `expected`.
            if (wideKey.compare_exchange_strong(expected, copy, std::memory_order_acq_rel))
                key = copy;
            else
            {
                delete[] copy;
                key = expected;
            }
        }
    }
    // A missing or empty key or translation becomes the shared empty text, so callers never get
    // null.
    const char16* text = key && *key ? UTranslator::global()->translate(key) : nullptr;
    if (!text || !*text) text = UTranslator::emptyText();
    const char16* expected = nullptr;
    // The first text stored wins, and a thread that comes later returns that one, so all callers
    // see the same pointer.
    if (!cache.compare_exchange_strong(expected, text, std::memory_order_acq_rel)) return expected;
    return text;
}

// Each literal is both the lookup key and the text shown when no translation is found.
const UTranslatedString strYes(u"Yes");
const UTranslatedString strNo(u"No");
const UTranslatedString strCancel(u"Cancel");
const UTranslatedString strOK(u"OK");
const UTranslatedString strContinue(u"Continue");
const UTranslatedString strSave(u"Save");
const UTranslatedString strApply(u"Apply");
const UTranslatedString strReset(u"Reset");
const UTranslatedString strReplace(u"Replace");
const UTranslatedString strDelete(u"Delete");
const UTranslatedString strRemove(u"Remove");
const UTranslatedString strSelectAll(u"Select All");
const UTranslatedString strSelectNone(u"Select None");

namespace
{

// The "%s" directives of a format, and the other directives in `others`.
int32 translatorCountDirectives(const char16* text, int32& others)
{
    // "%%" is counted in neither group: "50%% of %s, %d" gives one string and one other. A '%' at
    // the very end counts as another directive.
    int32 strings = 0;
    others = 0;
    for (const char16* c = text; c && *c; ++c)
    {
        if (*c != u'%') continue;
        if (c[1] == u's')
            ++strings;
        else if (c[1] != u'%')
            ++others;
        // Steps over the directive's letter, so the second '%' of "%%" does not start a new one,
        // but never past the terminator.
        if (c[1]) ++c;
    }
    return strings;
}

} // namespace

Veltraxon::String formatTranslatedMessage(const char16* translated, const char16* source,
                                          std::initializer_list<const char16*> arguments)
{
    const char16* text = translated && *translated ? translated : source;
    int32 sourceOthers = 0, others = 0;
    const int32 sourceStrings = translatorCountDirectives(source, sourceOthers);
    const int32 strings = translatorCountDirectives(text, others);
    // A translation whose directives do not match the source in number is dropped for the source
    // text: "Deleted" cannot stand in for "Deleted %s", as the argument would be lost.
    if (strings != sourceStrings || others != sourceOthers) text = source;
    std::u16string out;
    auto next = arguments.begin();
    for (const char16* c = text; c && *c; ++c)
    {
        if (*c == u'%' && (c[1] == u's' || c[1] == u'%'))
        {
            if (c[1] == u'%')
                out += u'%';
            else if (arguments.size() == 1)
            {
                // A single argument fills every "%s", so `next` is not advanced. Several arguments
                // are used up in order, and a "%s" beyond the last adds nothing, as does a null
                // argument.
                if (*next) out += *next;
            }
            else if (next != arguments.end())
            {
                if (*next) out += *next;
                ++next;
            }
            ++c;
            continue;
        }
        // Directives other than "%s" and "%%" are copied to the output unchanged.
        out += *c;
    }
    return Veltraxon::String(out.c_str());
}
