// Help-documents files: parsed into the documentation list under each of
// three languages, with and without a condition evaluator; a failed parse
// leaves the list empty, and every entry has a title and a path.
#include "base/files/fnpath.h"
#include "gui/help/uonlinehelp.h"
#include "gui/translation/ulanguage.h"

#include <cstdlib>

namespace
{

class HelpDocumentsEvaluator : public IHelpConditionEvaluator
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult evaluateCondition(const char8* condition) override
    {
        return condition && *condition == 'y' ? 0 : 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    static const int languages[] = {ULanguage::kEnglish, ULanguage::kGerman, ULanguage::kFrench};
    ULanguage::instance().setLanguage(languages[data[0] % 3]);
    HelpDocumentsEvaluator evaluator;
    UOnlineHelp help;
    const FNPath folder = FNPath::fromNative("/nonexistent/quivra-fuzz-docs", FPath::kFolder);
    const bool parsed = help.readDocumentation(reinterpret_cast<const char*>(data + 1), size - 1, folder,
                                               (data[0] & 4) ? &evaluator : nullptr);
    if (!parsed && !help.getDocumentation().empty()) std::abort();
    for (UDocumentationEntry* entry : help.getDocumentation())
        if (!entry || entry->getTitle().isEmpty() || !entry->getPath()) std::abort();
    return 0;
}
