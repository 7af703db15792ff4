#pragma once
// Reads the XML translation format (UTF-8): a "LanguageTable" of "language"
// elements (code in "key", display name as content) and a "StringTable" of
// "String" elements (key in "Key") whose children, named by language code,
// hold the texts. In keys and texts backslash-n and backslash-t stand for a
// line feed and a tab; the text "=" means the key itself. Structure errors
// stop the parser, which then answers false.

#include "storage/xml/fxmlparser2.h"

#include <string>

class UTranslator;

class UTranslationXmlHandlerNew : public XmlHandler
{
    CM_DECLARE_CLASS_IDENTITY(UTranslationXmlHandlerNew, XmlHandler)

    // `translator` null checks the file without storing anything.
    UTranslationXmlHandlerNew(UTranslator* translator, bool registerLanguages);
    CmObject* clone() const override { return nullptr; }

    void onStartElement(Veltraxon::INewXmlParser* parser, const char8* name,
                        const char8** attributes) override;
    void onEndElement(Veltraxon::INewXmlParser* parser, const char8* name) override;
    void onCharacterData(Veltraxon::INewXmlParser* parser, const char8* text, int32 length) override;

    enum State
    {
        kOutside = 0,
        kInLanguageTable = 1,
        kInLanguage = 2,
        kInStringTable = 3,
        kInString = 4,
    };
    int getState() const { return state; }

    // Backslash-n and backslash-t become a line feed and a tab, in place.
    static void resolveEscapes(std::u16string& text);
    // UTF-8 to 16-bit text; empty when it does not convert.
    static std::u16string utf8ToUnicode(const std::string& source);

private:
    UTranslator* translator;
    bool registerLanguages;
    std::string rawText;
    std::u16string text;
    std::string languageCode;
    std::u16string key;
    int state = kOutside;
};
