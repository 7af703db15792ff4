/*
 * Keeps one process-wide list of attribute declarations, unique by key, and passes them to an
 * installed vocabulary. The order of the two does not matter: a declaration made earlier is
 * replayed when a vocabulary is set, a later one is passed on at once. Nothing here locks, so
 * callers must not change the list while another thread searches it.
 */
#include "audio/media/attributedeclarations.h"

#include "base/object/fseam.h"
#include "base/strings/variant.h"

#include <algorithm>

namespace WzMedia
{

namespace
{
// Not owned: whoever installs a vocabulary keeps it alive until it is replaced or set to null.
IAttributeVocabulary* gAttributeVocabulary = nullptr;
}

QUIVRA_SEAM(attributeDeclarationsSetVocabularySeam, "AttributeDeclarations::setVocabulary", "orlin_media");

AttributeDeclarations& AttributeDeclarations::instance()
{
    static AttributeDeclarations declarations;
    return declarations;
}

AttributeDeclaration* AttributeDeclarations::findEntry(const char* key)
{
    if (!key) return nullptr;
    for (const auto& each : declarations)
        if (each->key == key) return each.get();
    return nullptr;
}

const AttributeDeclaration* AttributeDeclarations::find(const char* key) const
{
    return const_cast<AttributeDeclarations*>(this)->findEntry(key);
}

bool AttributeDeclarations::registerDefinition(const char* key, const char16* displayName, int32 column,
                                               int32 internal, AttributeDeclaration::Kind kind)
{
    // A duplicate key leaves the first declaration untouched.
    if (!key || !*key || findEntry(key)) return false;
    auto made = std::make_unique<AttributeDeclaration>();
    made->key = key;
    made->displayName = displayName ? displayName : u"";
    made->column = column;
    made->internal = internal;
    made->kind = kind;
    declarations.push_back(std::move(made));
    // Goes through the list because `made` is null after the move.
    if (gAttributeVocabulary) gAttributeVocabulary->declare(*declarations.back());
    return true;
}

bool AttributeDeclarations::unregisterDefinition(const char* key)
{
    const auto found = std::find_if(declarations.begin(), declarations.end(),
                                    [key](const auto& each) { return key && each->key == key; });
    if (found == declarations.end()) return false;
    // Destroys the declaration, so pointers to it from `find` or `registerFlag` end here.
    declarations.erase(found);
    return true;
}

AttributeDeclaration* AttributeDeclarations::registerFlag(const char* key, const char16* title)
{
    if (!key || !*key) return nullptr;
    // Asking again for a flag is harmless, but the known declaration comes back as it is, with its
    // own title and kind.
    if (AttributeDeclaration* known = findEntry(key)) return known;
    registerDefinition(key, title, -1, 1, AttributeDeclaration::kYesNo);
    return findEntry(key);
}

void AttributeDeclarations::setVocabulary(IAttributeVocabulary* vocabulary)
{
    gAttributeVocabulary = vocabulary;
    attributeDeclarationsSetVocabularySeam.setInstalled(vocabulary != nullptr);
    if (!vocabulary) return;
    // Setting the same vocabulary again repeats every declaration to it.
    for (const auto& each : instance().declarations) vocabulary->declare(*each);
}

IAttributeVocabulary* AttributeDeclarations::getVocabulary()
{
    return gAttributeVocabulary;
}

void AttributeDeclarations::normalizeInput(const char* key, Variant& value)
{
    // Without a vocabulary the value stays as it was entered.
    if (gAttributeVocabulary && key) gAttributeVocabulary->normalizeInput(key, value);
}

std::vector<IAttributeVocabulary::Searchable> AttributeDeclarations::listSearchable()
{
    std::vector<IAttributeVocabulary::Searchable> found;
    if (gAttributeVocabulary) gAttributeVocabulary->listSearchable(found);
    return found;
}

AttributeDeclarationsTestScope::AttributeDeclarationsTestScope()
{
    saved.swap(AttributeDeclarations::instance().declarations);
}

AttributeDeclarationsTestScope::~AttributeDeclarationsTestScope()
{
    // After the swap `saved` holds what was registered during the scope, and clearing it frees
    // those declarations. The restored ones are declared again, since a vocabulary installed
    // meanwhile has not seen them.
    AttributeDeclarations::instance().declarations.swap(saved);
    saved.clear();
    if (gAttributeVocabulary)
        for (const auto& each : AttributeDeclarations::instance().declarations) gAttributeVocabulary->declare(*each);
}

} // namespace WzMedia
