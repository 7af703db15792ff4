/*
 * Gives each variant its own hold on what it points to. Assignment empties the target, takes over
 * the raw value, then swaps a text for a duplicate or counts a reference on an object, and marks
 * the result as owned for clear to undo.
 */
#include "base/strings/variant.h"

#include "base/object/funknown.h"

#include <cstdlib>
#include <cstring>

namespace
{

// The text must not be null; a null result means memory ran out.
template <typename Char>
Char* duplicate(const Char* text)
{
    std::size_t length = 0;
    while (text[length])
        ++length;
    auto* copy = static_cast<Char*>(std::malloc((length + 1) * sizeof(Char)));
    if (copy) std::memcpy(copy, text, (length + 1) * sizeof(Char));
    return copy;
}

} // namespace

Variant::Variant(const Variant& other) : type(kEmpty), intValue(0)
{
    *this = other;
}

Variant& Variant::operator=(const Variant& other)
{
    // Clearing first would free a text we are about to copy from ourselves.
    if (this == &other) return *this;
    clear();
    type = other.type;
    intValue = other.intValue; // the whole 8 bytes, whatever they hold
    switch (other.getKind())
    {
    case kString8:
        if (other.string8)
        {
            string8 = duplicate(other.string8);
            // If duplication failed, the kind stays but the text is null and not marked as owned.
            type = static_cast<uint16>(string8 ? kString8 | kOwner : kString8);
        }
        break;
    case kString16:
        if (other.string16)
        {
            string16 = duplicate(other.string16);
            type = static_cast<uint16>(string16 ? kString16 | kOwner : kString16);
        }
        break;
    case kObject:
        if (other.object)
        {
            // This reference is the one clear gives back.
            other.object->addRef();
            type = static_cast<uint16>(kObject | kOwner);
        }
        break;
    default:
        break;
    }
    return *this;
}

void Variant::clear()
{
    if (isOwner())
    {
        switch (getKind())
        {
        case kString8:
            std::free(const_cast<char8*>(string8));
            break;
        case kString16:
            std::free(const_cast<char16*>(string16));
            break;
        case kObject:
            if (object) object->release();
            break;
        default:
            break;
        }
    }
    // Dropping the owned bit with the kind keeps a second clear, such as the destructor's, from
    // freeing again.
    type = kEmpty;
    intValue = 0;
}
