// Translation files in both formats (the first bytes choose), parsed once
// into a translator and once only checked: the two parses must agree, and a
// failed one must leave an error report. The first byte says whether the file
// may declare languages and which language is current.
#include "gui/application/utranslationloader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t flags = data[0];
    const void* file = data + 1;
    const auto length = static_cast<int32>(size - 1);

    UTranslator translator;
    static const char8* const kCodes[] = {"de", "us", "jp", "fr"};
    translator.setCurrentCode(kCodes[(flags >> 1) & 3]);
    translator.setLoaded(true);

    UTranslator::ParseRequest stored;
    stored.translator = &translator;
    stored.data = file;
    stored.size = length;
    stored.registerLanguages = (flags & 1) != 0;
    const bool parsedInto = UTranslationLoader::parseTranslations(stored);

    UTranslator::ParseRequest checked;
    checked.data = file;
    checked.size = length;
    checked.registerLanguages = true;
    const bool parsedAlone = UTranslationLoader::parseTranslations(checked);

    if (parsedInto != parsedAlone) std::abort();
    if (!parsedInto && (stored.errorReport.isEmpty() || checked.errorReport.isEmpty())) std::abort();
    if (!stored.registerLanguages && translator.countLanguages() != 0) std::abort();
    // Every stored text reads back.
    for (int32 i = 0; i < translator.countLanguages(); ++i)
        if (!translator.getLanguageName(i) || !translator.getLanguageCodeAt(i)) std::abort();
    return 0;
}
