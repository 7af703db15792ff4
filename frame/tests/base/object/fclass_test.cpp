#include "base/object/cmobject.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

class Shape : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(Shape, CmObject)
};
CM_IMPLEMENT_ABSTRACT_CLASS(Shape, CmObject, 0);

class Circle : public Shape
{
    CM_DECLARE_CLASS(Circle, Shape)
};
CM_IMPLEMENT_CLASS(Circle, Shape, 2);

class Document : public CmObject
{
    CM_DECLARE_CLASS(Document, CmObject)
};
CM_IMPLEMENT_CLASS(Document, CmObject, 1);
// Old archives named this class "Old Document".
FClass gDocumentAlias(Document::classRecord, "Old Document");

} // namespace

TEST(FClassRegistry, LookupIsByteExact)
{
    FClassRegistry* registry = FClassRegistry::instance();
    ASSERT_NE(registry, nullptr);
    FClass* root = registry->find("CmObject");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, &CmObject::classRecord);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(registry->find("cmobject"), nullptr);
    EXPECT_EQ(registry->find("CmObjec"), nullptr);
    EXPECT_EQ(registry->find(nullptr), nullptr);
}

TEST(FClassRegistry, CreateInstance)
{
    FClassRegistry* registry = FClassRegistry::instance();
    // An abstract class is found but cannot be made; an unknown one neither.
    EXPECT_EQ(registry->find("Shape"), &Shape::classRecord);
    EXPECT_EQ(registry->createInstance("Shape"), nullptr);
    EXPECT_EQ(registry->createInstance("NoSuchClass"), nullptr);

    CmObject* circle = registry->createInstance("Circle");
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->isTypeOf("Circle"));
    EXPECT_TRUE(circle->isA("Shape"));
    EXPECT_EQ(circle->getRefCount(), 1);
    EXPECT_EQ(circle->classInfo()->getVersion(), 2);
    circle->releaseRef();
}

TEST(FClassRegistry, VisitsEveryRecordInNameOrder)
{
    FClassRegistry* registry = FClassRegistry::instance();
    const int32 count = registry->count();
    ASSERT_GT(count, 3);
    bool circle = false, alias = false, root = false;
    for (int32 i = 0; i < count; ++i)
    {
        FClass* record = registry->at(i);
        ASSERT_NE(record, nullptr);
        if (i > 0)
        {
            EXPECT_LE(std::strcmp(registry->at(i - 1)->getName(), record->getName()), 0);
        }
        circle |= record == &Circle::classRecord;
        alias |= record == &gDocumentAlias;
        root |= record == &CmObject::classRecord;
    }
    EXPECT_TRUE(circle && alias && root);
    EXPECT_EQ(registry->at(-1), nullptr);
    EXPECT_EQ(registry->at(count), nullptr);
}

TEST(FClass, RecordFields)
{
    const FClass& record = Circle::classRecord;
    EXPECT_STREQ(record.getName(), "Circle");
    EXPECT_STREQ(record.getPersistentName(), "Circle");
    EXPECT_EQ(record.getParent(), &Shape::classRecord);
    EXPECT_EQ(record.getInstanceSize(), sizeof(Circle));
    EXPECT_TRUE(record.nameEquals("Circle"));
    EXPECT_FALSE(record.nameEquals("circle"));
    EXPECT_TRUE(record.isA("Circle"));
    EXPECT_TRUE(record.isA("Shape"));
    EXPECT_TRUE(record.isA("CmObject"));
    EXPECT_FALSE(record.isA("Document"));
    EXPECT_FALSE(record.isA(nullptr));
}

TEST(FClass, AliasRenamesPersistentNameOnly)
{
    FClassRegistry* registry = FClassRegistry::instance();
    EXPECT_STREQ(Document::classRecord.getName(), "Document");
    EXPECT_STREQ(Document::classRecord.getPersistentName(), "Old Document");
    EXPECT_EQ(registry->find("Document"), &Document::classRecord);

    FClass* alias = registry->find("Old Document");
    ASSERT_EQ(alias, &gDocumentAlias);
    EXPECT_EQ(alias->getParent(), nullptr);
    EXPECT_EQ(alias->getVersion(), 0);
    CmObject* made = registry->createInstance("Old Document");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("Document"));
    made->releaseRef();
}
