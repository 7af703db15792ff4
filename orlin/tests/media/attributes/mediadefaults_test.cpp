/*
 * Checks the settings that say which attributes each media type lists: the IDs of user attributes,
 * the entries by type, the filter attributes and the notices of their changes. The settings are
 * one shared object, so the fixtures destroy it, let it be made anew and register the standard
 * entries before each test, then destroy it again afterwards. Later tests send the settings
 * through an attribute list, XML text and the user and factory files, and compare what comes back.
 * The last ones check class names, creation by name, and that copies are independent of their
 * originals.
 */
#include "attributetesting.h"

#include "media/attributes/mediadefaults.h"

#include "base/archive/fattributes.h"
#include "base/notify/fdependencies.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "gui/controller/ucontroller.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/settingstesting.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using WzMedia::MediaDefaults;
using WzMedia::MediaSpecificDefaults;
using WzMedia::UserAttribute;

// A fresh settings object with the program's entries, and the registry.
class MediaDefaultsTest : public AttributeTesting::StandardRegistry
{
protected:
    // The registry is set up first and torn down last, so handlers can be found as long as the
    // settings exist. Destroying the settings first drops whatever an earlier test left in the
    // shared object.
    void SetUp() override
    {
        StandardRegistry::SetUp();
        MediaDefaults::destroy();
        MediaDefaults::instance().registerStandardEntries();
    }
    void TearDown() override
    {
        MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }
};

TEST(UserAttributeIds, MadeFromNamesAndParsedBack)
{
    // An ID is a prefix for the type and the name with unsuitable characters replaced by
    // underscores. In "Mood (dark)" the space and the opening bracket give two and the closing
    // bracket one, while the accented letter gives two, as many as its UTF-8 form has bytes.
    // Numbers carry their precision in the prefix, so -1 is refused, as are type 4 and an empty
    // name.
    const struct
    {
        const char16* name;
        uint16 type;
        int16 precision;
        bool made;
        const char* id;
    } cases[] = {
        {u"Mood (dark)", 1, 0, true, "UserText_Mood__dark_"},
        {u"Caf\u00e9", 1, 0, true, "UserText_Caf__"},
        {u"Weight", 2, 2, true, "UserNum2_Weight"},
        {u"Weight", 2, -1, false, ""},
        {u"Loud", 3, 0, true, "UserBool_Loud"},
        {u"Count", 4, 0, false, ""},
        {u"", 1, 0, false, ""},
    };
    for (const auto& each : cases)
    {
        std::string id;
        EXPECT_EQ(UserAttribute::makeId(each.name, each.type, each.precision, id), each.made) << each.id;
        if (each.made) EXPECT_EQ(id, each.id);
    }
    // Parsing cannot undo the replacement: "UserText_Mood__dark_" gives back the name with its
    // underscores. A number prefix without a precision digit, a prefix with no name after it and
    // an ID without a user prefix are all refused.
    const struct
    {
        const char* id;
        bool parsed;
        uint16 type;
        int16 precision;
        const char16* name;
    } parses[] = {
        {"UserNum2_Weight", true, 2, 2, u"Weight"}, {"UserNum_Weight", false, 0, 0, u""},
        {"UserBool_Loud", true, 3, 0, u"Loud"},     {"UserText_Mood__dark_", true, 1, 0, u"Mood__dark_"},
        {"UserText_", false, 0, 0, u""},            {"MediaComment", false, 0, 0, u""},
    };
    for (const auto& each : parses)
    {
        // The name starts with text in it, so the empty name expected after a refused ID proves
        // that parseId clears it. Type and precision are compared only after a success.
        std::u16string name = u"left";
        uint16 type = 0;
        int16 precision = 0;
        EXPECT_EQ(UserAttribute::parseId(each.id, name, type, precision), each.parsed) << each.id;
        EXPECT_EQ(name, each.name) << each.id;
        if (each.parsed)
        {
            EXPECT_EQ(type, each.type) << each.id;
            EXPECT_EQ(precision, each.precision) << each.id;
        }
    }
    // The results are the type numbers used for user attributes, where 1 is text, 2 a number, 3 a
    // switch and 4 an integer. Kinds 8 and 0 have no such type and give 0.
    const struct
    {
        int32 kind;
        uint16 type;
    } kinds[] = {{1, 4}, {2, 2}, {4, 1}, {32, 1}, {8, 0}, {0, 0}};
    for (const auto& each : kinds) EXPECT_EQ(MediaDefaults::typeForValueKind(each.kind), each.type) << each.kind;
}

TEST_F(MediaDefaultsTest, UserAttributesGetIdsOfTheirOwnAndLeaveTheListsWhenDeleted)
{
    MediaDefaults& defaults = MediaDefaults::instance();
    // All three names reduce to the same ID, so the second and third get the suffixes 1 and 2. The
    // names themselves differ, which is why they are accepted.
    const char16* names[] = {u"Mood (dark)", u"Mood [dark]", u"Mood {dark}"};
    const char* ids[] = {"UserText_Mood__dark_", "UserText_Mood__dark_1", "UserText_Mood__dark_2"};
    for (int i = 0; i < 3; ++i)
    {
        auto* attribute = new UserAttribute(names[i], UserAttribute::kText, 0);
        ASSERT_TRUE(defaults.addUserAttribute(attribute));
        EXPECT_EQ(attribute->id, ids[i]);
    }
    // The same name twice is refused.
    auto* twin = new UserAttribute(u"Mood (dark)", UserAttribute::kText, 0);
    EXPECT_FALSE(defaults.addUserAttribute(twin));
    // A refused attribute still belongs to the caller and is released here, whereas the accepted
    // ones above are left to the settings.
    twin->releaseRef();
    // The search compares the name as the user typed it, so it tells apart attributes whose IDs
    // differ only by a suffix.
    EXPECT_EQ(defaults.findUserAttributeByName(u"Mood [dark]")->id, ids[1]);

    MediaSpecificDefaults* loop = defaults.findSpecific("Loop", false);
    MediaSpecificDefaults* audio = defaults.findSpecific("Audio", false);
    ASSERT_TRUE(loop && audio);
    // addAttribute puts the ID into both the white list and list 0. List 1 is filled separately
    // below, to show that a removal leaves it alone.
    loop->addAttribute(ids[0]);
    audio->addToMediaList(ids[0], 0);
    loop->addToMediaList(ids[0], 1);
    defaults.addFilterAttribute(ids[0]);
    // Removal marks the attribute and keeps the object, so it can still be found by its ID. The ID
    // leaves the white list, list 0 of both entries and the filter attributes.
    defaults.removeUserAttribute(ids[0]);
    EXPECT_TRUE(defaults.findUserAttribute(ids[0])->removed);
    EXPECT_FALSE(loop->mediaListContains(ids[0], 0));
    EXPECT_FALSE(loop->whiteListContains(ids[0]));
    EXPECT_FALSE(audio->mediaListContains(ids[0], 0));
    EXPECT_TRUE(loop->mediaListContains(ids[0], 1)) << "list 1 keeps it";
    EXPECT_FALSE(defaults.hasFilterAttribute(ids[0]));

    // Handlers by type.
    const struct
    {
        uint16 type;
        const char* className;
    } handlers[] = {{1, "WzMedia::StringAttributeHandler"},
                    {2, "WzMedia::FloatAttributeHandler"},
                    {3, "WzMedia::BoolAttributeHandler"},
                    {4, "WzMedia::IntAttributeHandler"},
                    {5, nullptr}};
    for (const auto& each : handlers)
    {
        UserAttribute attribute("UserX_Y", u"Y", each.type, 3);
        // The handler takes the attribute's ID as its own and comes with a reference that the
        // caller releases. A type outside 1 to 4 gives null.
        WzMedia::AttributeHandler* handler = MediaDefaults::createUserAttributeHandler(&attribute);
        if (!each.className)
        {
            EXPECT_EQ(handler, nullptr);
            continue;
        }
        ASSERT_NE(handler, nullptr);
        EXPECT_STREQ(handler->className(), each.className);
        EXPECT_STREQ(handler->getId(), "UserX_Y");
        handler->releaseRef();
    }
}

TEST_F(MediaDefaultsTest, EntriesByTypeUpToTheBar)
{
    MediaDefaults& defaults = MediaDefaults::instance();
    // With true the count includes hidden entries, with false it leaves them out. The same flag
    // decides how getSpecific reads its index, so an index from one count must not be used with
    // the other flag.
    const int32 entries = defaults.countSpecifics(true);
    EXPECT_EQ(entries, 15);
    EXPECT_LT(defaults.countSpecifics(false), entries);
    for (int32 i = 0; i < defaults.countSpecifics(false); ++i) EXPECT_FALSE(defaults.getSpecific(i, false)->isHidden());
    // Valid indexes end at the count minus one; the count itself gives null.
    EXPECT_EQ(defaults.getSpecific(entries, true), nullptr);
    // An empty type creates no entry, even when creation is asked for.
    EXPECT_EQ(defaults.findSpecific("", true), nullptr);
    EXPECT_EQ(defaults.findSpecific("TrackPreset|Midi", false), nullptr);
    // The second argument asks for a missing entry to be made. The new one keeps its full type
    // text, but lookups match only the part before the bar, so "TrackPreset|Midi", which found
    // nothing a moment ago, now leads to the same object.
    MediaSpecificDefaults* made = defaults.findSpecific("TrackPreset|Audio", true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mediaType, "TrackPreset|Audio");
    EXPECT_EQ(defaults.findSpecific("TrackPreset|Midi", false), made);
    EXPECT_EQ(defaults.findSpecific("TrackPreset", false), made);
    // The lookups in between made nothing: the count has grown by exactly the one entry.
    EXPECT_EQ(defaults.countSpecifics(true), entries + 1);
    // A shorter entry type is no match of a longer one.
    EXPECT_EQ(defaults.findSpecific("MidiLoopX", false), nullptr);
    EXPECT_EQ(defaults.findSpecific("Loop", false)->ids(0),
              (std::vector<std::string>{"MediaRating", "MusicalRootKey", "MusicalTempo", "MusicalBeats",
                                        "MusicalInstrument", "MusicalSubStyle", "MusicalCharacter"}));
    EXPECT_EQ(defaults.findSpecific("Loop", false)->ids(1), std::vector<std::string>{"FileName"});
    // The track template and import entries list the file name, then their white lists.
    for (const char* type :
         {"MediaNameOnly", "CreateTrackTemplate", "CreateMidiLoop", "CreateAudioLoop", "ImportAudioFile"})
    {
        MediaSpecificDefaults* entry = defaults.findSpecific(type, false);
        ASSERT_NE(entry, nullptr) << type;
        EXPECT_EQ(entry->ids(0), std::vector<std::string>{"FileName"}) << type;
    }
    // Index -1 selects the white list, while 0 and above select the media lists.
    EXPECT_EQ(defaults.findSpecific("Folder", false)->ids(-1),
              (std::vector<std::string>{"FileName", "FileDCreated", "FileDModified"}));
    EXPECT_EQ(defaults.filterAttributeIds(),
              (std::vector<std::string>{"MusicalCategory", "MusicalInstrument", "MusicalStyle", "MusicalSubStyle",
                                        "MusicalCharacter", "MediaFamily"}));
}

// Records the code of each notice it receives, in order, so a test can check both how many came
// and when. The using declaration keeps the base class's other update overloads visible, which the
// override would otherwise hide.
class Notices : public CmObject
{
public:
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    using CmObject::update;
    std::vector<int32> codes;
};

TEST_F(MediaDefaultsTest, AFilterAttributeIsKeptOnceAndTheNoticeComesLater)
{
    MediaDefaults& defaults = MediaDefaults::instance();
    // An idle pass before listening delivers anything the set-up has queued, so it cannot be
    // mistaken for a notice from this test.
    UController::instance().idle();
    auto* notices = new Notices;
    defaults.addDependent(notices);
    defaults.addFilterAttribute("MediaComment");
    defaults.addFilterAttribute("MediaComment");
    EXPECT_TRUE(notices->codes.empty()) << "deferred";
    UController::instance().idle();
    // Adding the same ID twice results in a single notice with code 100, delivered by the idle
    // pass and not by the call that made the change.
    EXPECT_EQ(notices->codes, std::vector<int32>{100});
    int32 kept = 0;
    for (const std::string& id : defaults.filterAttributeIds()) kept += id == "MediaComment";
    EXPECT_EQ(kept, 1);
    // Removing an ID that is not in the list changes nothing and queues no notice, so the count of
    // codes stays at 1.
    defaults.removeFilterAttribute("NotThere");
    UController::instance().idle();
    EXPECT_EQ(notices->codes.size(), 1u);
    // The recorder is taken off the settings before its release, because the settings outlive it.
    defaults.removeDependent(notices);
    notices->releaseRef();
}

// An entry (or the defaults) destroyed with its notice still queued: the
// next idle pass tells nobody about the object that went.
TEST_F(MediaDefaultsTest, AQueuedNoticeGoesWithTheObjectThatQueuedIt)
{
    UController::instance().idle();
    auto* notices = new Notices;
    // This entry stands alone and is not added to the settings, so the release below destroys it
    // while its notice is still waiting.
    auto* entry = new MediaSpecificDefaults("QueuedNoticeType", false);
    entry->addDependent(notices);
    entry->addToMediaList("FileName", 0);
    EXPECT_TRUE(notices->codes.empty()) << "deferred";
    entry->releaseRef();
    UController::instance().idle();
    EXPECT_TRUE(notices->codes.empty());

    MediaDefaults& defaults = MediaDefaults::instance();
    defaults.addDependent(notices);
    defaults.addFilterAttribute("MediaComment");
    // The same case for the shared settings object: it is destroyed between queuing the notice and
    // the idle pass that would deliver it.
    MediaDefaults::destroy();
    UController::instance().idle();
    EXPECT_TRUE(notices->codes.empty());
    // The settings the recorder was attached to are gone, so the dependency is dropped through the
    // central table, with null in place of the sender.
    FDependencies::instance()->removeDependent(nullptr, notices);
    notices->releaseRef();
}

TEST_F(MediaDefaultsTest, RecordsShowTheirHandlersName)
{
    // A record made from an ID alone looks up its handler in the registry and shows that handler's
    // title. Without a handler it shows the error text and getHandler gives null.
    WzMedia::AttrRecord known("MusicalInstrument");
    WzMedia::AttrRecord unknown("NoSuchAttribute");
    EXPECT_EQ(std::u16string(known.getDisplayName()), u"Sub Category");
    EXPECT_EQ(std::u16string(unknown.getDisplayName()), u"###---E R R O R---###");
    EXPECT_EQ(unknown.getHandler(), nullptr);
    EXPECT_FALSE(known.isUserAttribute());
    // Comparing with null is allowed and puts the record first.
    EXPECT_LT(known.compare(nullptr), 0);
    WzMedia::AttrRecord category("MusicalCategory");
    EXPECT_LT(category.compare(&known), 0) << "\"Category\" before \"Sub Category\"";
}

TEST_F(MediaDefaultsTest, TheStoredFormComesBack)
{
    MediaDefaults& defaults = MediaDefaults::instance();
    defaults.findSpecific("Audio", false)->addAttribute("MediaComment");
    // List 3 is filled while list 2 is left alone, so the stored form has to keep each list's
    // index and not just the order of the lists.
    defaults.findSpecific("Loop", false)->addToMediaList("MediaAuthor", 3);
    auto* list = new FAttributes;
    ASSERT_TRUE(defaults.storeAttributes(*list));
    // No standard entries are registered here, so everything found in this object below comes from
    // the stored list.
    auto* back = new MediaDefaults;
    ASSERT_TRUE(back->restoreAttributes(*list));
    EXPECT_EQ(back->getVersion(), 1);
    EXPECT_EQ(back->countSpecifics(true), defaults.countSpecifics(true));
    EXPECT_EQ(back->findSpecific("Audio", false)->ids(0), (std::vector<std::string>{"FileName", "MediaComment"}));
    EXPECT_EQ(back->findSpecific("Audio", false)->ids(-1), (std::vector<std::string>{"FileName", "MediaComment"}));
    EXPECT_EQ(back->findSpecific("Loop", false)->ids(3), std::vector<std::string>{"MediaAuthor"});
    // The hidden flag is stored too; without it the entry would turn up in the count of visible
    // ones.
    EXPECT_TRUE(back->findSpecific("Folder", false)->isHidden());
    EXPECT_EQ(back->filterAttributeIds(), defaults.filterAttributeIds());
    back->releaseRef();
    list->releaseRef();
}

TEST_F(MediaDefaultsTest, IDsBeyondASCIIReadBackAsTheyWereWrittenAndTextWithoutUTF8FormIsNoID)
{
    // A settings file whose 8-bit item holds a byte beyond ASCII (read
    // through the system encoding), a wide one beyond ASCII, a lone
    // surrogate and plain IDs; and an ID the program holds as UTF-8.
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><MediaDefaults>"
                             "<int name=\"Version\" value=\"1\"/>"
                             "<list name=\"MediaSpecDef\" type=\"obj\">"
                             "<obj class=\"WzMedia::MediaSpecificDefaults\" ID=\"1\">"
                             "<string name=\"MediaType\" value=\"Mixed\xc2\xb7\" wide=\"true\"/>"
                             "<list name=\"WhiteList\" type=\"string\"><item value=\"Ins\xc3\xa9rt\"/></list>"
                             "</obj></list>"
                             "<list name=\"FilterAttributes\" type=\"string\">"
                             "<item value=\"MusicalCategory\"/>"
                             "<item value=\"MusicalIns\x88rument\"/>"
                             "<item value=\"Tempo\xc3\xa9\" wide=\"true\"/>"
                             "<item value=\"Half&#xD800;\" wide=\"true\"/>"
                             "<item value=\"MediaFamily\"/>"
                             "</list></MediaDefaults>";
    // The stream takes a pointer to non-const characters, hence the cast. The length is in bytes,
    // which matters because the text holds multi-byte characters.
    auto* stream = new FMemoryStream(const_cast<char*>(text.data()), static_cast<int32>(text.size()));
    auto* read = new MediaDefaults;
    const bool ok = FXmlArchive::readObject(stream, MediaDefaults::kRootElement, read);
    stream->releaseRef();
    ASSERT_TRUE(ok);
    read->addFilterAttribute("Caf\xc3\xa9");
    const std::vector<std::string> ids = read->filterAttributeIds();
    // Six IDs are offered, five by the XML text and one by the call above. The bound is five
    // because the one with the lone surrogate has no UTF-8 form and is dropped.
    ASSERT_GE(ids.size(), 5u);
    // The first and last IDs show that the order is kept and that an ID given as UTF-8 is stored
    // unchanged.
    EXPECT_EQ(ids.front(), "MusicalCategory");
    EXPECT_EQ(ids.back(), "Caf\xc3\xa9");
    for (const std::string& id : ids)
        EXPECT_FALSE(id.empty());
    ASSERT_EQ(read->countSpecifics(true), 1);
    // What the first read produced becomes the measure for the rounds below. It is not spelled
    // out, since the 8-bit text depends on the system encoding.
    const std::string type = read->getSpecific(0, true)->getMediaType();
    const std::vector<std::string> white = read->getSpecific(0, true)->ids(-1);

    // Twice through the stored form: the same IDs each time.
    MediaDefaults* from = read;
    // A second round shows that text restored once is stored again in the same form. A conversion
    // that altered the bytes on each pass would make the lists differ.
    for (int round = 0; round < 2; ++round)
    {
        auto* list = new FAttributes;
        ASSERT_TRUE(from->storeAttributes(*list));
        auto* back = new MediaDefaults;
        ASSERT_TRUE(back->restoreAttributes(*list));
        EXPECT_EQ(back->filterAttributeIds(), ids) << round;
        ASSERT_EQ(back->countSpecifics(true), 1) << round;
        EXPECT_EQ(back->getSpecific(0, true)->getMediaType(), type) << round;
        EXPECT_EQ(back->getSpecific(0, true)->ids(-1), white) << round;
        list->releaseRef();
        // Each round drops the object it read from and continues with the restored one, so one
        // settings object is left to release after the loop.
        from->releaseRef();
        from = back;
    }
    from->releaseRef();
}

// Runs the shared settings against files in the settings folder. It builds on the folder fixture
// and not on the handler registry, and follows the same order: folder first, then new settings
// with the standard entries.
class MediaDefaultsFiles : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        MediaDefaults::destroy();
        MediaDefaults::instance().registerStandardEntries();
    }
    void TearDown() override
    {
        MediaDefaults::destroy();
        SettingsFolderTest::TearDown();
    }
    // Stores a settings object as the user's "MediaDefaults".
    void storeUserSettings(MediaDefaults& stored, bool withVersion)
    {
        // The settings are stored into a list first and not written directly, so that the version
        // can be taken out before saving. Without it the file is one that load ignores.
        auto* list = new FAttributes;
        stored.storeAttributes(*list);
        if (!withVersion) list->removeAttribute("Version");
        ASSERT_TRUE(FXmlArchive::saveAttributes(MediaDefaults::kSettingsName, MediaDefaults::kRootElement, *list, false));
        list->releaseRef();
    }
};

TEST_F(MediaDefaultsFiles, TheFirstRunWritesTheFactoryStateAndReadsTheUsersAfterwards)
{
    // No factory file exists yet, so the first load has to write one from the entries registered
    // in the set-up.
    EXPECT_FALSE(FXmlArchive::settingsFileExists(MediaDefaults::kFactorySettingsName));
    MediaDefaults::load();
    EXPECT_TRUE(FXmlArchive::settingsFileExists(MediaDefaults::kFactorySettingsName));

    // The user's own settings, with an entry nobody registered.
    auto* user = new MediaDefaults;
    user->registerStandardEntries();
    user->findSpecific("Audio", false)->addToMediaList("MediaComment", 0);
    // The user's file gets one entry that the program does not register. Loading is expected to
    // drop it and still take over the change made to "Audio".
    user->addSpecific(new MediaSpecificDefaults("Unregistered", false));
    storeUserSettings(*user, true);
    user->releaseRef();
    // This plays a second start of the program. The entries must be registered before the load,
    // because stored entries are accepted only for types already known.
    MediaDefaults::destroy();
    MediaDefaults::instance().registerStandardEntries();
    MediaDefaults::load();
    EXPECT_TRUE(MediaDefaults::instance().findSpecific("Audio", false)->mediaListContains("MediaComment", 0));
    EXPECT_EQ(MediaDefaults::instance().findSpecific("Unregistered", false), nullptr);

    // Back to the factory state.
    EXPECT_TRUE(MediaDefaults::instance().restoreFactoryDefaults());
    // The factory file was written before the user's change, so going back to it takes
    // "MediaComment" out of the list again.
    EXPECT_FALSE(MediaDefaults::instance().findSpecific("Audio", false)->mediaListContains("MediaComment", 0));
}

TEST_F(MediaDefaultsFiles, StoredSettingsWithoutAVersionAreIgnoredAndTheFactoryStateRewritten)
{
    // A factory file of another state, and user settings without a version.
    auto* other = new MediaDefaults;
    other->addSpecific(new MediaSpecificDefaults("Audio", false));
    ASSERT_TRUE(FXmlArchive::writeObject(MediaDefaults::kFactorySettingsName, MediaDefaults::kRootElement, other, false));
    // This is added after the factory file was written, so only the user's file holds
    // "MediaComment". Finding it after the load would mean that the file without a version had
    // been read.
    other->findSpecific("Audio", false)->addToMediaList("MediaComment", 0);
    storeUserSettings(*other, false);
    other->releaseRef();

    MediaDefaults::load();
    EXPECT_FALSE(MediaDefaults::instance().findSpecific("Audio", false)->mediaListContains("MediaComment", 0));
    auto* factory = new MediaDefaults;
    ASSERT_TRUE(FXmlArchive::loadFile(MediaDefaults::kFactorySettingsName, MediaDefaults::kRootElement, factory));
    // The factory file held a single entry before the load. Now it has as many as the registered
    // settings, so it was written anew from them.
    EXPECT_EQ(factory->countSpecifics(true), MediaDefaults::instance().countSpecifics(true)) << "rewritten";
    factory->releaseRef();
}

} // namespace

namespace
{

// Each class answers its own name and then its parent's; an exact name test
// never accepts a longer or a shorter name.
void expectIdentity(const CmObject& object, const char* name)
{
    // isTypeOf accepts only the object's own class name, while isA also accepts its parent's. For
    // "WzMedia::AttrRecord" the near misses tried are the name with an "s" added and the name
    // without its final "d".
    EXPECT_STREQ(object.className(), name);
    EXPECT_TRUE(object.isTypeOf(name));
    EXPECT_TRUE(object.isA(name));
    EXPECT_TRUE(object.isA("CmObject"));
    EXPECT_FALSE(object.isTypeOf((std::string(name) + "s").c_str()));
    EXPECT_FALSE(object.isTypeOf(std::string(name).substr(0, std::strlen(name) - 1).c_str()));
    EXPECT_FALSE(object.isTypeOf("CmObject"));
}

} // namespace

TEST_F(MediaDefaultsTest, TheSettingsRecordsAnswerTheirNamesAndTheRegistryMakesEmptyOnes)
{
    auto* record = new WzMedia::AttrRecord("FileName");
    expectIdentity(*record, "WzMedia::AttrRecord");
    record->releaseRef();
    expectIdentity(MediaDefaults::instance(), "WzMedia::MediaDefaults");
    // These three classes can be made by name alone, as reading stored objects requires. Records
    // are not in the list and are checked above on an object built directly.
    for (const char* name : {"WzMedia::UserAttribute", "WzMedia::MediaSpecificDefaults", "WzMedia::MediaDefaults"})
    {
        SCOPED_TRACE(name);
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr);
        expectIdentity(*made, name);
        // The casts choose the field checks that suit the class; the settings object matches
        // neither and gets only the name checks. An object made by name has to start empty, since
        // its fields are filled in afterwards.
        if (auto* user = dynamic_cast<UserAttribute*>(made))
        {
            EXPECT_TRUE(user->id.empty());
            EXPECT_TRUE(user->name.empty());
        }
        if (auto* specific = dynamic_cast<MediaSpecificDefaults*>(made))
        {
            EXPECT_TRUE(specific->mediaType.empty());
            EXPECT_EQ(specific->flags, 0);
        }
        made->releaseRef();
    }
}

TEST_F(MediaDefaultsTest, CopiesKeepTheirFieldsWhenTheOriginalChangesAndHoldTheirOwnReferences)
{
    // A user attribute: both strings and the three small fields.
    UserAttribute user("UserNum2_Tempo", u"Tempo", UserAttribute::kNumber, 2);
    // The flag is set to a value other than its default, so a copy that left it out would be
    // noticed.
    user.removed = 1;
    auto* userCopy = static_cast<UserAttribute*>(user.clone());
    // Every field checked below is changed in the original after the copy, so a copy sharing data
    // with it would show the new values.
    user.id = "UserText_Other";
    user.name = u"Other";
    user.type = UserAttribute::kText;
    user.precision = 0;
    user.removed = 0;
    EXPECT_EQ(userCopy->id, "UserNum2_Tempo");
    EXPECT_EQ(userCopy->name, u"Tempo");
    EXPECT_EQ(userCopy->type, UserAttribute::kNumber);
    EXPECT_EQ(userCopy->precision, 2);
    EXPECT_EQ(userCopy->removed, 1);
    // The copy starts with one reference of its own, whatever the count of the original.
    EXPECT_EQ(userCopy->getRefCount(), 1);
    userCopy->releaseRef();

    // A record holds its handler: the copy takes a reference of its own.
    WzMedia::AttributeHandler* handler = WzMedia::AttributeRegistry::instance().findHandler("FileName", false);
    ASSERT_NE(handler, nullptr);
    // The registry holds the handler as well, so the counts are measured from this value and not
    // from zero.
    const int32 before = handler->getRefCount();
    auto* record = new WzMedia::AttrRecord("FileName", handler);
    auto* recordCopy = static_cast<WzMedia::AttrRecord*>(record->clone());
    // Record and copy each hold one reference, giving two more than before. Releasing the record
    // leaves one, and releasing the copy brings the count back to where it started.
    EXPECT_EQ(handler->getRefCount(), before + 2);
    EXPECT_EQ(recordCopy->getId(), "FileName");
    record->releaseRef();
    EXPECT_EQ(handler->getRefCount(), before + 1);
    // The handler is still reachable through the copy after the first record has gone.
    EXPECT_EQ(recordCopy->getHandler(), handler);
    recordCopy->releaseRef();
    EXPECT_EQ(handler->getRefCount(), before);

    // A type's settings: name, flag, white list and lists entry by entry.
    MediaSpecificDefaults specific("Audio", true);
    specific.addToWhiteList("FileName");
    specific.addToMediaList("FileName", 0);
    auto* specificCopy = static_cast<MediaSpecificDefaults*>(specific.clone());
    // The original now changes in each part: type, flag, white list, an existing list and a new
    // one. The copy must keep "FileName" alone in list 0 and have nothing in list 1, which the
    // original gained only after the copy was made.
    specific.mediaType = "MIDI";
    specific.flags = 0;
    specific.removeFromWhiteList("FileName");
    specific.addToMediaList("Rating", 0);
    specific.addToMediaList("Tempo", 1);
    EXPECT_EQ(specificCopy->getMediaType(), "Audio");
    EXPECT_TRUE(specificCopy->isHidden());
    EXPECT_TRUE(specificCopy->whiteListContains("FileName"));
    EXPECT_EQ(specificCopy->ids(0), std::vector<std::string>{"FileName"});
    EXPECT_TRUE(specificCopy->ids(1).empty());
    specificCopy->releaseRef();
}
