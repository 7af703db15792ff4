// After the program's own start-up records ran, the media browser's classes,
// host classes, start-up and shut-down records and settings hooks exist by
// name, each once. The records run once per process, so the run goes in a
// child process of its own.

#include "audio/media/ikarnbox.h"
#include "audio/media/pattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/object/cmobject.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "media/browser/mediabrowserlocations.h"
#include "media/browser/msetmediaattribcommand.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

int32 recordsNamed(const char* name)
{
    FClassRegistry* registry = FClassRegistry::instance();
    int32 found = 0;
    for (int32 i = 0; i < registry->count(); ++i)
        if (std::strcmp(registry->at(i)->getName(), name) == 0) ++found;
    return found;
}

struct ClassRow
{
    const char* name;
    const char* parent;
    bool creatable;
};

// The media browser's classes with their parents. The location tree's
// controller joins them with the tree itself.
const ClassRow kMediaBrowserClasses[] = {
    {"WzMedia::MediaBrowserController", "CmObject", true},
    {"WzMedia::MediaTreeController", "CmObject", true},
    {"WzMedia::UserAttribute", "CmObject", true},
    {"WzMedia::MediaSpecificDefaults", "CmObject", true},
    {"WzMedia::MediaDefaults", "CmObject", true},
    {"WzMedia::PStringIDMediaAttribute", "FStringIDAttribute", true},
    {"WzMedia::PAttributes", "CmObject", true},
    {"MSetMediaAttribCommand", "MCommand", false},
    {"MSetMediaLongAttribCommand", "MSetMediaAttribCommand", true},
    {"MSetMediaFloatAttribCommand", "MSetMediaAttribCommand", true},
    {"MSetMediaStringAttribCommand", "MSetMediaAttribCommand", true},
    {"MSetMediaObjAttribCommand", "MSetMediaAttribCommand", true},
    {"PMediaDescriptor", "MListNode", true},
};

void checkMediaBrowserStartUp(const std::string& scratch)
{
    QuivraTesting::ScopedXdgFolders folders(scratch);
    FPreInitializer::runAll();
    EXPECT_EQ(FInitializer::countNamed("PFilePreview"), 1);
    EXPECT_EQ(FInitializer::countNamed("MediaDefaults"), 1);
    EXPECT_EQ(FTerminator::countNamed("MediaDefaults"), 1);
    ASSERT_TRUE(FInitializer::runAll());
    FHostClasses::runRegistrars();

    for (const ClassRow& row : kMediaBrowserClasses)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(recordsNamed(row.name), 1);
        FClass* record = FClassRegistry::instance()->find(row.name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), row.parent);
        CmObject* made = record->createInstance();
        if (!row.creatable)
        {
            EXPECT_EQ(made, nullptr) << "abstract";
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->className(), row.name);
        made->releaseRef();
    }
    auto* command =
        dynamic_cast<MSetMediaLongAttribCommand*>(FClassRegistry::instance()->createInstance("MSetMediaLongAttribCommand"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->getAttributeName().isEmpty());
    EXPECT_EQ(command->getTarget(), nullptr);
    command->releaseRef();

    // A new browser every time it is asked for.
    Veltraxon::FUnknown* first = FHostClasses::getInstance(WzMedia::IKarnbox::iid);
    Veltraxon::FUnknown* second = FHostClasses::getInstance(WzMedia::IKarnbox::iid);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(CmObject::castFromUnknown(first, "CmObject")->className(), "WzMedia::MediaBrowserController");
    first->release();
    second->release();
    Veltraxon::FUnknown* attributes = FHostClasses::getInstance(WzMedia::IAttributes::iid);
    ASSERT_NE(attributes, nullptr);
    EXPECT_STREQ(CmObject::castFromUnknown(attributes, "CmObject")->className(), "WzMedia::PAttributes");
    attributes->release();
    // The layers below reach the browser's window-less query.
    EXPECT_EQ(WzMedia::IMediaLocationQuery::find(), &WzMedia::MediaLocationQuery::processQuery());

    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    EXPECT_NE(pool->getDefaults("PFilePreview", 0, false), nullptr) << "the file preview's settings group";
    // The browser defaults' loader keeps the built-in state as the factory
    // state, and its auto-saver writes the user's.
    ASSERT_TRUE(pool->restoreAutoSavers());
    EXPECT_TRUE(FXmlArchive::settingsFileExists(u"MediaFactoryDefaults"));
    EXPECT_FALSE(FXmlArchive::settingsFileExists(u"MediaDefaults"));
    pool->save(true);
    EXPECT_TRUE(FXmlArchive::settingsFileExists(u"MediaDefaults"));
}

} // namespace

TEST(MediaBrowserStartUp, EveryNameIsRegisteredOnceByTheProgramsOwnRecords)
{
    QuivraTesting::TempFolder scratch("mediastartup");
    QuivraTesting::inChildProcess([&] { checkMediaBrowserStartUp(scratch.path); });
}
