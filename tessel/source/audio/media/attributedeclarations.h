#pragma once
// The media attributes the layers below the media library declare: the
// track preset handlers' yes/no keys, the plug-in presets' class id. The
// attribute registry lives above them (orlin_media); these layers only name
// their attributes here, and the registry, once its start-up installs itself
// as the vocabulary, turns every declaration into a hidden handler of its own
// (those made before it at once, later ones as they come). Without a
// vocabulary the declarations are only kept, and typed filter values stay as
// they were typed.

#include "base/object/ftypes.h"

#include <memory>
#include <string>
#include <vector>

class Variant;

namespace WzMedia
{

struct AttributeDeclaration
{
    enum Kind : int32
    {
        kYesNo = 0,
        kText = 1,
    };
    std::string key;
    std::u16string displayName;
    int32 column = -1; // -1: no column of its own
    int32 internal = 0;
    Kind kind = kYesNo;
    // Shown in the track preset attributes' own lists (not a registry flag).
    bool visible = false;
};

// What the registry answers the lower layers.
class IAttributeVocabulary
{
public:
    // Registers a handler for the declaration unless its key has one.
    virtual void declare(const AttributeDeclaration& declaration) = 0;
    // A value typed for the attribute in the attribute's own text form
    // ("yes" becomes "1" for a yes/no attribute); unknown keys keep it.
    virtual void normalizeInput(const char* key, Variant& value) = 0;
    // The attributes a search may offer (those not hidden), in the
    // registry's order, with their value types (-1 none, 0 text, 1 integer,
    // 2 yes/no, 3 real, 4 object).
    struct Searchable
    {
        std::string id;
        int32 valueType;
    };
    virtual void listSearchable(std::vector<Searchable>& out) = 0;

protected:
    ~IAttributeVocabulary() = default;
};

class AttributeDeclarations
{
public:
    static AttributeDeclarations& instance();

    // Null when the key is not declared.
    const AttributeDeclaration* find(const char* key) const;
    // False, with nothing changed, for an empty key or one declared before.
    bool registerDefinition(const char* key, const char16* displayName, int32 column, int32 internal,
                            AttributeDeclaration::Kind kind = AttributeDeclaration::kYesNo);
    bool unregisterDefinition(const char* key);
    // The yes/no attribute of the key, declared when it is not yet; the same
    // entry for a key declared before. Null for an empty key. The entry
    // stays valid until it is unregistered.
    AttributeDeclaration* registerFlag(const char* key, const char16* title);

    // Installed by the registry's start-up, which hears every declaration
    // made so far at once. Not held; null takes it out.
    static void setVocabulary(IAttributeVocabulary* vocabulary);
    static IAttributeVocabulary* getVocabulary();
    // Through the vocabulary; without one the value stays as typed.
    static void normalizeInput(const char* key, Variant& value);
    // Through the vocabulary; without one there are none.
    static std::vector<IAttributeVocabulary::Searchable> listSearchable();

private:
    AttributeDeclaration* findEntry(const char* key);
    // Stable addresses: registerFlag hands entries out.
    std::vector<std::unique_ptr<AttributeDeclaration>> declarations;
    friend class AttributeDeclarationsTestScope;
};

// Tests only: sets the process's declarations aside while it lives (those of
// the start-up, which a test cannot run again), so that a test sees none but
// its own, and puts them back afterwards at the same addresses; what the
// test left declared is dropped. A vocabulary installed by then hears them
// again.
class AttributeDeclarationsTestScope
{
public:
    AttributeDeclarationsTestScope();
    ~AttributeDeclarationsTestScope();
    AttributeDeclarationsTestScope(const AttributeDeclarationsTestScope&) = delete;
    AttributeDeclarationsTestScope& operator=(const AttributeDeclarationsTestScope&) = delete;

private:
    std::vector<std::unique_ptr<AttributeDeclaration>> saved;
};

} // namespace WzMedia
