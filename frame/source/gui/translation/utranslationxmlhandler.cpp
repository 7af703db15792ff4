/*
 * Turns parser events into language and translation entries for a UTranslator. A state variable
 * tracks the enclosing element: start tags move it inward, end tags move it back out, and a
 * "language" or "String" tag outside its table stops the parser. Character data can arrive in
 * pieces, so it gathers as raw bytes in rawText and is converted only at an end tag. The key read
 * from a "String" tag stays valid for its child elements, each of which can add one translation.
 */
#include "gui/translation/utranslationxmlhandler.h"

#include "base/strings/utranslator.h"

#include <cstring>

namespace
{

constexpr Veltraxon::uint32 kUtf8CodePage = 65001;

// Steps through name and value pairs up to a null pointer; a last name without a value is ignored.
const char8* findAttribute(const char8** attributes, const char8* name)
{
    if (!attributes) return nullptr;
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

} // namespace

UTranslationXmlHandlerNew::UTranslationXmlHandlerNew(UTranslator* translator, bool registerLanguages)
    : translator(translator), registerLanguages(registerLanguages)
{
}

// The first call has no destination and yields the size. The buffer gets one unit more and is then
// cut to the count from the second call.
std::u16string UTranslationXmlHandlerNew::utf8ToUnicode(const std::string& source)
{
    if (source.empty()) return {};
    const int32 units = Veltraxon::String::multiByteToWideString(nullptr, source.c_str(), 0, kUtf8CodePage);
    if (units <= 0) return {};
    std::u16string out(static_cast<std::size_t>(units) + 1, u'\0');
    const int32 written =
        Veltraxon::String::multiByteToWideString(out.data(), source.c_str(), units + 1, kUtf8CodePage);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

// The write index never passes the read index, so one buffer is enough: the four units a,
// backslash, n, b become three. A backslash before another character, or at the end, is kept.
void UTranslationXmlHandlerNew::resolveEscapes(std::u16string& buffer)
{
    std::size_t to = 0;
    for (std::size_t from = 0; from < buffer.size(); ++from)
    {
        char16 c = buffer[from];
        if (c == u'\\' && from + 1 < buffer.size() && (buffer[from + 1] == u'n' || buffer[from + 1] == u't'))
        {
            c = buffer[from + 1] == u'n' ? u'\n' : u'\t';
            ++from;
        }
        buffer[to++] = c;
    }
    buffer.resize(to);
}

void UTranslationXmlHandlerNew::onStartElement(Veltraxon::INewXmlParser* parser, const char8* name,
                                               const char8** attributes)
{
    // Inside a "String" element a start tag of whatever name opens a text. Clearing drops the
    // white space before it.
    if (state == kInString)
    {
        rawText.clear();
        return;
    }
    if (std::strcmp(name, "LanguageTable") == 0)
    {
        state = kInLanguageTable;
    }
    else if (std::strcmp(name, "language") == 0)
    {
        if (state != kInLanguageTable)
        {
            parser->stop();
            return;
        }
        // An empty code declares nothing when the element ends.
        const char8* code = findAttribute(attributes, "key");
        if (code)
            languageCode = code;
        else
        {
            languageCode.clear();
            parser->stop();
        }
        state = kInLanguage;
    }
    else if (std::strcmp(name, "StringTable") == 0)
    {
        state = kInStringTable;
    }
    else if (std::strcmp(name, "String") == 0)
    {
        if (state != kInStringTable)
        {
            parser->stop();
            return;
        }
        const char8* value = findAttribute(attributes, "Key");
        if (value && *value)
        {
            key = utf8ToUnicode(value);
            resolveEscapes(key);
        }
        else
            key.clear();
        state = kInString;
    }
}

void UTranslationXmlHandlerNew::onEndElement(Veltraxon::INewXmlParser* parser, const char8* name)
{
    // Returns before the conversion below, because bytes left here lie between or after the
    // language children and are no text.
    if (std::strcmp(name, "String") == 0)
    {
        state = kInStringTable;
        rawText.clear();
        text.clear();
        return;
    }
    if (!rawText.empty()) text = utf8ToUnicode(rawText);
    switch (state)
    {
    case kInLanguage:
        if (std::strcmp(name, "language") == 0)
        {
            if (translator && registerLanguages && !languageCode.empty() && !text.empty())
                translator->addLanguage(languageCode.c_str(), text.c_str());
            state = kInLanguageTable;
        }
        else
            parser->stop();
        break;
    case kInStringTable:
    case kInLanguageTable:
        state = kOutside;
        break;
    // The end tag's name serves as the language code, and escapes are resolved only for a text
    // that is stored.
    case kInString:
        if (translator && !key.empty() && !text.empty())
        {
            resolveEscapes(text);
            translator->addTranslation(key.c_str(), name, text.c_str());
        }
        break;
    default:
        break;
    }
    rawText.clear();
    text.clear();
}

void UTranslationXmlHandlerNew::onCharacterData(Veltraxon::INewXmlParser*, const char8* bytes, int32 length)
{
    if ((state == kInLanguage || state == kInString) && bytes && length > 0)
        rawText.append(bytes, static_cast<std::size_t>(length));
}
