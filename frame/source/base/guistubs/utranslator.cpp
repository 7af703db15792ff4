#include "base/guistubs/utranslator.h"

#include <memory>

using Veltraxon::String;

UTranslator* UTranslator::global()
{
    static std::unique_ptr<UTranslator, void (*)(UTranslator*)> translator(new UTranslator, [](UTranslator* t)
                                                                           { t->release(); });
    return translator.get();
}

const char16* UTranslator::emptyText()
{
    static const char16 empty[1] = {0};
    return empty;
}

const char16* UTranslator::translate(const char16* key) const
{
    if (!key) return nullptr;
    for (const Entry& entry : entries)
        if (entry.key == key) return entry.translation.text16();
    return key;
}

const char16* UTranslator::untranslate(const char16* text) const
{
    if (!text) return nullptr;
    for (const Entry& entry : entries)
        if (entry.translation == text) return entry.key.text16();
    return nullptr;
}

void UTranslator::setTranslation(const char16* key, const char16* translation)
{
    if (!key) return;
    for (auto it = entries.begin(); it != entries.end(); ++it)
    {
        if (it->key != key) continue;
        if (translation)
            it->translation = String(translation);
        else
            entries.erase(it);
        return;
    }
    if (translation) entries.push_back({String(key), String(translation)});
}

const char16* UTranslatedString::getText() const
{
    if (!translated)
    {
        translated = true;
        String source;
        if (source16)
            source = String(source16);
        else if (source8)
            source = String(source8);
        const char16* text = source.isEmpty() ? nullptr : UTranslator::global()->translate(source.text16());
        if (text && *text) kept = String(text);
    }
    return kept.isEmpty() ? UTranslator::emptyText() : kept.text16();
}
