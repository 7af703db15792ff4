// The preset list value over a list of the pool: storing names the new
// entry through the callback or the user and selects it.

#include "base/guistubs/ucommondialog.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetlistvalue.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class Storage : public CmObject, public Veltraxon::IPresetStorage, public Veltraxon::IPresetNameCallback
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    CmObject* createPresetObject(CmObject* source) override
    {
        if (!source) return nullptr;
        source->retain();
        return source;
    }
    int32 reservedStorageQuery() override { return 0; }
    const char16* getPresetName() override { return name; }
    const char16* name = nullptr;
};

} // namespace

TEST(UPresetListValue, StoresUnderTheCallbacksNameOrTheAskedOneAndSelectsTheNewEntry)
{
    FPresetPool& pool = FPresetPool::instance();
    EXPECT_EQ(pool.findExistingList("stand-in list"), nullptr);
    FPresetList* list = pool.findList("stand-in list", FPresetPool::kCreate);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(pool.findExistingList("stand-in list"), list);
    list->addPreset(new CmObject, u"Fixed", false);
    EXPECT_FALSE(list->remove(0));
    FPresetList* sub = list->addSubList(u"Sub");
    EXPECT_EQ(list->getSubList(0), sub);
    EXPECT_TRUE(sub->hasName(u"Sub"));

    Storage storage;
    auto* value = new UPresetListValue(list, &storage);
    auto* source = new CmObject;
    // Without a name and without anybody to ask: nothing is stored.
    EXPECT_FALSE(value->store(source));
    storage.name = u"Named";
    value->setNameCallback(&storage);
    EXPECT_TRUE(value->store(source));
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(std::u16string(list->getName(1)), u"Named");
    EXPECT_EQ(list->getObject(1), source);
    EXPECT_TRUE(list->isRemovable(1));
    EXPECT_EQ(value->getValue(), 1);
    // The user names it when the callback has no name.
    storage.name = nullptr;
    auto previous = UCommonDialog::setTextRunner(
        [](const char16* title, const char16* prompt, const char16*, Veltraxon::String& out)
        {
            EXPECT_NE(title, nullptr);
            EXPECT_NE(prompt, nullptr);
            out.assign(u"Asked");
            return true;
        });
    EXPECT_TRUE(value->store(source));
    UCommonDialog::setTextRunner(previous);
    EXPECT_EQ(std::u16string(list->getName(2)), u"Asked");
    EXPECT_TRUE(list->remove(2));
    value->releaseRef();
    source->releaseRef();
    EXPECT_TRUE(pool.removeList("stand-in list"));
    EXPECT_FALSE(pool.removeList("stand-in list"));
}
