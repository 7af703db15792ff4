/*
 * Checks the layout of Variant and who owns the text or object it points to. A variant made from a
 * pointer only borrows it, while copying or assigning one gives an owner, with its own duplicate
 * of a text or one more reference to an object. clear() and the destructor give back what is owned
 * and leave borrowed pointers alone.
 */
#include "base/strings/variant.h"

#include "base/object/funknown.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace Veltraxon;

namespace
{

// Counts the references a variant takes and gives back.
class CountedObject : public FUnknown
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override { return static_cast<uint32>(--references); }
    // Begins with the creator's own reference. release() only counts and never deletes, so the
    // object can live on the stack and be read afterwards.
    int references = 1;
};

char8* ownedCopy(const char* text)
{
    // The text belongs to the variant that receives it with kOwner set; the tests never free it
    // themselves.
    auto* copy = static_cast<char8*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

} // namespace

TEST(Variant, LayoutIsATypeWordAndEightPackedBytes)
{
    EXPECT_EQ(offsetof(Variant, type), 0u);
    // The value follows the four-byte type directly. Aligned to eight bytes it would start at 8
    // and the size would grow to 16.
    EXPECT_EQ(offsetof(Variant, intValue), 4u);
    EXPECT_EQ(sizeof(Variant), 12u);
    Variant empty;
    EXPECT_EQ(empty.type, 0);
    // The EXPECT macros take references, which cannot bind to a packed member. The cast makes a
    // temporary, as the unary plus on the pointers further down does.
    EXPECT_EQ(int64(empty.intValue), 0);
}

TEST(Variant, KindMasksTheOwnedBit)
{
    Variant v;
    v.type = Variant::kString8 | Variant::kOwner;
    v.string8 = ownedCopy("x");
    EXPECT_EQ(v.getKind(), Variant::kString8);
    EXPECT_TRUE(v.isOwner());
    v.clear(); // frees the text
    EXPECT_EQ(v.type, Variant::kEmpty);
    EXPECT_EQ(int64(v.intValue), 0);
}

TEST(Variant, CopiesNeverShareTexts)
{
    const char16 source[] = u"borrowed";
    Variant lent(source);
    Variant copy(lent);
    EXPECT_EQ(copy.type, Variant::kString16 | Variant::kOwner);
    EXPECT_NE((+copy.string16), source);
    EXPECT_EQ(std::u16string((+copy.string16)), u"borrowed");
    copy.clear();
    EXPECT_EQ(std::u16string((+lent.string16)), u"borrowed");

    Variant owned;
    owned.type = Variant::kString8 | Variant::kOwner;
    owned.string8 = ownedCopy("mine");
    Variant assigned(int64(3));
    assigned = owned;
    EXPECT_EQ(assigned.type, Variant::kString8 | Variant::kOwner);
    EXPECT_NE((+assigned.string8), (+owned.string8));
    EXPECT_STREQ((+assigned.string8), "mine");

    auto& self = assigned; // through a reference: the assignment itself is what is tested
    assigned = self;       // clearing first must not free the text being copied
    EXPECT_STREQ((+assigned.string8), "mine");
}

TEST(Variant, CopiesNumbersAndNullPointersAsTheyAre)
{
    Variant number(int64(-5));
    Variant copy(number);
    EXPECT_EQ(copy.type, Variant::kInteger);
    EXPECT_EQ(int64(copy.intValue), -5);
    Variant real(2.5);
    copy = real;
    EXPECT_EQ(copy.type, Variant::kFloat);
    EXPECT_EQ(double(copy.floatValue), 2.5);
    Variant nullText(static_cast<const char8*>(nullptr));
    // Nothing is duplicated or referenced for a null pointer, so the copy keeps its kind without
    // the owned bit.
    copy = nullText;
    EXPECT_EQ(copy.type, Variant::kString8);
    EXPECT_EQ((+copy.string8), nullptr);
    Variant nullObject(static_cast<FUnknown*>(nullptr));
    copy = nullObject;
    EXPECT_EQ(copy.type, Variant::kObject);
    EXPECT_EQ((+copy.object), nullptr);
}

TEST(Variant, ObjectsAreReferenced)
{
    CountedObject object;
    {
        Variant lent(&object);
        EXPECT_EQ(object.references, 1);
        Variant copy(lent);
        EXPECT_EQ(copy.type, Variant::kObject | Variant::kOwner);
        EXPECT_EQ(object.references, 2);
        Variant another;
        // Assigning from an owner adds a reference of its own, 2 to 3, and leaves the source's
        // untouched.
        another = copy;
        EXPECT_EQ(object.references, 3);
        another.clear();
        EXPECT_EQ(object.references, 2);
    }
    EXPECT_EQ(object.references, 1); // the lent variant released nothing
}
