#pragma once
// Pieces the parser and loader tests share: descriptions parsed from text,
// texts in both widths, native paths of test files, and a translation reader
// that keeps what it is handed as the translator does (the first text of a
// key wins).

#include "base/strings/vstring.h"
#include "gui/description/uidescription.h"
#include "gui/description/uiparser.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ParserTesting
{

struct DescriptionDeleter
{
    void operator()(UIDescription* description) const { description->release(); }
};
using Description = std::unique_ptr<UIDescription, DescriptionDeleter>;

inline std::string narrow(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    if (copy.isEmpty()) return std::string();
    copy.toMultiByte(65001);
    return copy.text8();
}

inline std::u16string wide(const std::string& text)
{
    Veltraxon::String converted(text.c_str());
    converted.toWideString(65001);
    return converted.isEmpty() ? std::u16string() : std::u16string(converted.text16());
}

struct Parsed
{
    bool ok = false;
    int32 error = 0;
    std::string message;
    std::string line;
    Description description;
};

// Parses the text with the mask, asking the wizard (may be null) about variants.
inline Parsed parseText(const std::string& text, uint32 mask = UIParser::kAllSections, void* wizard = nullptr)
{
    UIParser parser(text.c_str(), static_cast<int32>(text.size()));
    parser.setSectionMask(mask);
    Parsed result;
    result.ok = parser.parse(wizard);
    result.error = parser.getError();
    result.message = narrow(Veltraxon::String(parser.getErrorText()));
    Veltraxon::String line;
    parser.getLineText(line);
    result.line = narrow(line);
    result.description.reset(parser.takeDescription(false));
    return result;
}

// The names of a node's children, in order.
inline std::vector<std::string> childNames(const FTagNode* node)
{
    std::vector<std::string> names;
    for (int32 i = 0, n = node ? node->countChildren() : 0; i < n; ++i)
        names.push_back(node->getChild(i)->getName());
    return names;
}

// What a translation reader was handed: the first text of each "key=value"
// line wins, as in the translator, and every call is counted.
struct TranslationRecord
{
    std::map<std::string, std::string> texts;
    std::vector<std::string> identities;

    static TranslationRecord*& active()
    {
        static TranslationRecord* record = nullptr;
        return record;
    }
    static void read(const char8* text, int32 length, const char16* identity)
    {
        TranslationRecord* record = active();
        if (!record) return;
        record->identities.push_back(narrow(Veltraxon::String(identity)));
        std::string all(text, static_cast<size_t>(length));
        size_t start = 0;
        while (start < all.size())
        {
            size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            const std::string line = all.substr(start, end - start);
            const size_t equal = line.find('=');
            if (equal != std::string::npos)
                record->texts.emplace(line.substr(0, equal), line.substr(equal + 1));
            start = end + 1;
        }
    }
};

// Installs the recording reader for one scope and puts the one before back.
class TranslationScope
{
public:
    explicit TranslationScope(TranslationRecord& record) : saved(UIDescription::getTranslationReader())
    {
        TranslationRecord::active() = &record;
        UIDescription::setTranslationReader(&TranslationRecord::read);
    }
    ~TranslationScope()
    {
        UIDescription::setTranslationReader(saved);
        TranslationRecord::active() = nullptr;
    }
    TranslationScope(const TranslationScope&) = delete;
    TranslationScope& operator=(const TranslationScope&) = delete;

private:
    UIDescription::TranslationReader saved;
};

} // namespace ParserTesting
