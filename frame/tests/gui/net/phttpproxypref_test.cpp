/*
 * Checks the HTTP proxy preference page from three sides: its own values, the settings group it
 * loads from and saves to, and the credential store that keeps the password. Most tests fill one
 * side, call load, revert or save on the page, and compare the other side. The fixture empties the
 * group and the store around each test, so a test starts from an unsaved proxy and a page that has
 * not been loaded. The remaining tests cover the enabling of the fields, the change notices, the
 * view layout, the registration and cloning.
 */
#include "gui/net/phttpproxypref.h"

#include "base/containers/cmarray.h"
#include "base/containers/cmorderedarray.h"
#include "gui/controls/ucontrol.h"
#include "gui/preferences/gpreference.h"
#include "base/object/fclass.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucheckbox.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/windows/uframe.h"
#include "platform/net/secretstore.h"
#include "storage/net/furlhttphandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// The conversion changes a string in place, so it runs on a copy of the const argument. The length
// is read after it, because it has to match the converted text.
std::string proxyNarrow(const ConstString& text)
{
    String copy(text);
    copy.toMultiByte();
    return std::string(copy.text8(), size_t(copy.length()));
}

// Counts the change notices an object sends.
class ChangeRecorder : public CmObject
{
public:
    void update(CmObject* sender, int32 message) override
    {
        // Notices from other senders and other message codes are dropped, so a count of 1 means
        // exactly one change notice from the watched object.
        if (sender == watched && message == 1) ++changes;
    }
    // Only compared by address. A test sets it before it adds the recorder as a dependent; left
    // null, it matches no real sender.
    CmObject* watched = nullptr;
    int changes = 0;
};

// A clean settings group and a session-memory credential store per test.
class ProxyPageTest : public ::testing::Test
{
protected:
    // The bus address leaves the environment before the store is reset, and the page is made last,
    // when the group is already gone. A page made earlier could meet settings of the test before.
    void SetUp() override
    {
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedBus = bus;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        Platform::SecretStore::reset();
        FDefaultPool::instance()->removeDefaults(FUrlHttpHandler::kDefaultsGroup, 0);
        page = new PHTTPProxyPref;
    }
    // Runs in the reverse sense: the page goes first, then the group and the store are emptied,
    // and the bus address returns last, so that the store is still reset without it.
    void TearDown() override
    {
        page->releaseRef();
        FDefaultPool::instance()->removeDefaults(FUrlHttpHandler::kDefaultsGroup, 0);
        Platform::SecretStore::reset();
        // An empty optional means the variable was not set at the start, and it then stays unset.
        // A variable that was set but blank is restored as blank.
        if (savedBus) setenv("DBUS_SESSION_BUS_ADDRESS", savedBus->c_str(), 1);
    }

    // Tests use the result at once, even right after SetUp has removed the group, so this form of
    // the call has to make a missing group.
    static FDefaults* group()
    {
        return FDefaultPool::instance()->getDefaults(FUrlHttpHandler::kDefaultsGroup, 0);
    }

    // Sorted, so that a comparison does not depend on the order in which the group keeps its
    // entries. A group without an array gives an empty list.
    static std::vector<std::string> groupKeys()
    {
        std::vector<std::string> keys;
        CmOrderedArray* array = group()->getValues().getArray();
        for (int32 i = 0; array && i < array->count(); ++i)
            keys.push_back(proxyNarrow(static_cast<FStringIDAttribute*>(array->at(i))->getKey()));
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Keeps a missing entry apart from a stored empty text: the first gives "(missing)", the
    // second "".
    static std::string text(const char16* value)
    {
        return value ? proxyNarrow(ConstString(value)) : "(missing)";
    }

    // Asks the store itself rather than the page or the handler, so a test sees what was really
    // kept there.
    static std::string storedPassword()
    {
        std::string secret;
        if (!Platform::SecretStore::lookup(FUrlHttpHandler::kProxySecretService,
                                           FUrlHttpHandler::kProxySecretAccount, secret))
            return "(none)";
        return secret;
    }

    // The enabled states of host, port, the authentication switch, user and
    // password, as 0/1 digits.
    std::string enabledStates() const
    {
        std::string states;
        // The order of this list fixes the meaning of the digits: "11100" is host, port and
        // authentication switch on, user and password off. The casts give the elements one common
        // type, which a braced list in a range loop needs.
        for (UValue* value : {static_cast<UValue*>(page->getHost()), static_cast<UValue*>(page->getPort()),
                              page->getUseAuthentication(), static_cast<UValue*>(page->getUserName()),
                              static_cast<UValue*>(page->getPassword())})
            states += value->isEnabled() ? '1' : '0';
        return states;
    }

    std::optional<std::string> savedBus;
    // The fixture holds one reference from SetUp to TearDown; tests borrow the pointer.
    PHTTPProxyPref* page = nullptr;
};

} // namespace

// No load happens here, so these are the values from construction. The port's upper bound is the
// largest int32.
TEST_F(ProxyPageTest, ANewPageEnablesNothingButTheProxySwitch)
{
    EXPECT_EQ(page->getUseProxy()->getValue(), 0);
    EXPECT_TRUE(page->getUseProxy()->isEnabled());
    EXPECT_EQ(enabledStates(), "00000");
    EXPECT_EQ(proxyNarrow(page->getName()), "HTTP Proxy Settings");
    EXPECT_TRUE(page->isSection());
    EXPECT_EQ(page->getPort()->getMin(), 0);
    EXPECT_EQ(page->getPort()->getMax(), 2147483647);
}

// Host, port and the authentication switch follow the proxy switch alone, while user and password
// need both switches. That is why authentication without a proxy, {0, 1}, still gives "00000".
TEST_F(ProxyPageTest, EnablingFollowsBothSwitchesInEitherOrder)
{
    struct Case
    {
        int32 useProxy;
        int32 useAuthentication;
        const char* states;
    };
    const Case cases[] = {
        {0, 0, "00000"},
        {0, 1, "00000"},
        {1, 0, "11100"},
        {1, 1, "11111"},
    };
    for (bool proxyFirst : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.useProxy) + std::to_string(c.useAuthentication) +
                         (proxyFirst ? " proxy first" : " authentication first"));
            // From the opposite state, so that every switch really changes.
            page->getUseProxy()->setValue(1 - c.useProxy);
            page->getUseAuthentication()->setValue(1 - c.useAuthentication);
            // Just one of the two proxy lines runs in a pass, before or after the authentication
            // line. For {1, 1} the switches start at 0 and 0; proxy first passes through "11100",
            // authentication first through "00000", and both have to end at "11111".
            if (proxyFirst) page->getUseProxy()->setValue(c.useProxy);
            page->getUseAuthentication()->setValue(c.useAuthentication);
            if (!proxyFirst) page->getUseProxy()->setValue(c.useProxy);
            EXPECT_EQ(enabledStates(), c.states);
        }
}

// The page sends its own notice only for the change to on. Switching the proxy off and then
// changing authentication leaves the count at 1.
TEST_F(ProxyPageTest, PageAnnouncesItselfWhenTheProxyIsSwitchedOn)
{
    ChangeRecorder editor;
    editor.watched = page;
    page->addDependent(&editor);
    page->getUseProxy()->setValue(1);
    EXPECT_EQ(editor.changes, 1);
    page->getUseProxy()->setValue(0);
    page->getUseAuthentication()->setValue(1);
    EXPECT_EQ(editor.changes, 1);
    // The recorder is a local object and the page outlives it, so it has to be taken off before
    // the test returns.
    page->removeDependent(&editor);
}

TEST_F(ProxyPageTest, LoadReadsTheGroup)
{
    FDefaults* settings = group();
    settings->setInt(FUrlHttpHandler::kUseProxy, 1);
    settings->setWideString(FUrlHttpHandler::kProxyHost, u"proxy.example");
    settings->setInt(FUrlHttpHandler::kProxyPort, 3128);
    settings->setInt(FUrlHttpHandler::kUseProxyAuthentication, 1);
    settings->setWideString(FUrlHttpHandler::kProxyUser, u"me");
    // The password goes in through the handler, because its place is the credential store and not
    // the group.
    ASSERT_TRUE(FUrlHttpHandler::storeProxyPassword(ConstString(u"pw")));

    page->load();
    EXPECT_EQ(page->getUseProxy()->getValue(), 1);
    EXPECT_EQ(proxyNarrow(page->getHost()->getString()), "proxy.example");
    EXPECT_EQ(page->getPort()->getValue(), 3128);
    EXPECT_EQ(page->getUseAuthentication()->getValue(), 1);
    EXPECT_EQ(proxyNarrow(page->getUserName()->getString()), "me");
    EXPECT_EQ(proxyNarrow(page->getPassword()->getString()), "pw");
    // The test touches no switch itself, so these digits show that loading also brings the enabled
    // states up to date.
    EXPECT_EQ(enabledStates(), "11111");
}

// The page gets old values first. A load that skipped missing entries would leave "old" and 99
// behind and fail here.
TEST_F(ProxyPageTest, LoadOfAMissingGroupGivesEmptyValuesAndMakesTheGroup)
{
    page->getHost()->setString(u"old");
    page->getPort()->setValue(99);
    page->getUseProxy()->setValue(1);
    page->load();
    // The third argument false asks for the group without making it, so a result other than null
    // proves that load made it.
    EXPECT_NE(FDefaultPool::instance()->getDefaults(FUrlHttpHandler::kDefaultsGroup, 0, false), nullptr);
    EXPECT_EQ(proxyNarrow(page->getHost()->getString()), "");
    // A missing port loads as 0; the 8080 seen elsewhere comes from revert.
    EXPECT_EQ(page->getPort()->getValue(), 0);
    EXPECT_EQ(page->getUseProxy()->getValue(), 0);
    EXPECT_EQ(proxyNarrow(page->getPassword()->getString()), "");
    EXPECT_EQ(enabledStates(), "00000");
}

// Revert changes the page only, and save then carries the result to the group and the store. Both
// authentication settings are tried because revert keeps that switch as it was while it resets the
// others.
TEST_F(ProxyPageTest, ResetToDefaultsThenStore)
{
    for (int32 authentication : {0, 1})
    {
        SCOPED_TRACE(authentication);
        FDefaults* settings = group();
        settings->setInt(FUrlHttpHandler::kUseProxy, 1);
        settings->setWideString(FUrlHttpHandler::kProxyHost, u"proxy.example");
        settings->setInt(FUrlHttpHandler::kProxyPort, 3128);
        settings->setInt(FUrlHttpHandler::kUseProxyAuthentication, authentication);
        settings->setWideString(FUrlHttpHandler::kProxyUser, u"me");
        ASSERT_TRUE(FUrlHttpHandler::storeProxyPassword(ConstString(u"pw")));
        page->load();

        // Attached after load, so that the switch going on during load is not counted.
        ChangeRecorder switchWatcher;
        switchWatcher.watched = page->getUseProxy();
        page->getUseProxy()->addDependent(&switchWatcher);
        page->revert();
        page->getUseProxy()->removeDependent(&switchWatcher);
        EXPECT_EQ(switchWatcher.changes, 1);
        EXPECT_EQ(page->getUseProxy()->getValue(), 0);
        EXPECT_EQ(page->getPort()->getValue(), 8080);
        EXPECT_EQ(page->getUseAuthentication()->getValue(), authentication);
        // In the second pass authentication is still 1, yet all five are disabled because the
        // proxy is off.
        EXPECT_EQ(enabledStates(), "00000");

        page->save();
        EXPECT_EQ(settings->getInt(FUrlHttpHandler::kProxyPort), 8080);
        EXPECT_EQ(settings->getInt(FUrlHttpHandler::kUseProxy), 0);
        // Host and user are written as empty texts, not removed; a removed entry would read
        // "(missing)". The password, in contrast, has to leave the store.
        EXPECT_EQ(text(settings->getWideString(FUrlHttpHandler::kProxyHost)), "");
        EXPECT_EQ(text(settings->getWideString(FUrlHttpHandler::kProxyUser)), "");
        EXPECT_EQ(settings->getInt(FUrlHttpHandler::kUseProxyAuthentication), authentication);
        EXPECT_EQ(storedPassword(), "(none)");
    }
}

// The switch of a new page is already 0 and stays 0, but revert still has to send one notice. A
// dependent can therefore count on hearing of each reset, even one that changes nothing.
TEST_F(ProxyPageTest, ResetAnnouncesAProxyThatWasAlreadyOff)
{
    ChangeRecorder switchWatcher;
    switchWatcher.watched = page->getUseProxy();
    page->getUseProxy()->addDependent(&switchWatcher);
    page->revert();
    page->getUseProxy()->removeDependent(&switchWatcher);
    EXPECT_EQ(switchWatcher.changes, 1);
}

TEST_F(ProxyPageTest, StoreKeepsThePasswordOutOfTheGroup)
{
    page->getUseProxy()->setValue(1);
    page->getHost()->setString(u"10.0.0.1");
    page->getPort()->setValue(3128);
    page->getUseAuthentication()->setValue(1);
    page->getUserName()->setString(u"me");
    page->getPassword()->setString(u"p\u00e4ss");
    page->save();

    // The full list of keys is compared, so a password written to the group under whatever name
    // would fail the test.
    EXPECT_EQ(groupKeys(), (std::vector<std::string>{"Proxy Host", "Proxy Port", "Proxy User", "Use Proxy",
                                                     "Use Proxy Authentication"}));
    EXPECT_EQ(text(group()->getWideString(FUrlHttpHandler::kProxyHost)), "10.0.0.1");
    EXPECT_EQ(group()->getInt(FUrlHttpHandler::kProxyPort), 3128);
    EXPECT_EQ(group()->getInt(FUrlHttpHandler::kUseProxy), 1);
    EXPECT_EQ(group()->getInt(FUrlHttpHandler::kUseProxyAuthentication), 1);
    EXPECT_EQ(text(group()->getWideString(FUrlHttpHandler::kProxyUser)), "me");
    // The store holds UTF-8: U+00E4 becomes the two bytes C3 A4. The read through the handler
    // below has to turn them back into one character.
    EXPECT_EQ(storedPassword(), "p\xC3\xA4ss");

    // The handler reads the same entry.
    String handlerPassword;
    EXPECT_TRUE(FUrlHttpHandler::readProxyPassword(group(), handlerPassword));
    EXPECT_TRUE(handlerPassword == u"p\u00e4ss");
}

// Load falls back to the password text in the group while the store has none, and the next save
// completes the move.
TEST_F(ProxyPageTest, LegacyPasswordIsShownThenMovedToTheStore)
{
    group()->setWideString(FUrlHttpHandler::kLegacyProxyPassword, u"legacy");
    page->load();
    EXPECT_EQ(proxyNarrow(page->getPassword()->getString()), "legacy");

    page->save();
    // Null means that the old entry is removed, not just emptied.
    EXPECT_EQ(group()->getWideString(FUrlHttpHandler::kLegacyProxyPassword), nullptr);
    EXPECT_EQ(storedPassword(), "legacy");

    // Once stored, the store wins over a text that turns up again.
    group()->setWideString(FUrlHttpHandler::kLegacyProxyPassword, u"older");
    page->load();
    EXPECT_EQ(proxyNarrow(page->getPassword()->getString()), "legacy");
}

// Save does not check the values: an enabled proxy with no host and port 0 is written as it is.
TEST_F(ProxyPageTest, ValuesAreStoredAsEntered)
{
    page->getUseProxy()->setValue(1);
    page->getHost()->setString(u"");
    page->getPort()->setValue(0);
    page->save();
    EXPECT_EQ(text(group()->getWideString(FUrlHttpHandler::kProxyHost)), "");
    EXPECT_EQ(group()->getInt(FUrlHttpHandler::kProxyPort), 0);
    EXPECT_EQ(group()->getInt(FUrlHttpHandler::kUseProxy), 1);
}

// Expected rectangles are worked out from the scheme's metrics, so the test does not depend on
// fixed sizes. With ht 20 and g 10 the rows start at 10, 40, 70, 100 and 130, and the last one
// ends at 150.
TEST_F(ProxyPageTest, ViewHoldsTheControlsInRows)
{
    const UScheme* scheme = UScheme::current();
    const int32 hc = scheme->getMetric(UScheme::kCheckBoxHeight);
    const int32 ht = scheme->getMetric(UScheme::kDataFieldHeight);
    const int32 g = scheme->getMetric(UScheme::kMargin);
    // With a metric of zero, different layouts would give the same rectangles and the checks below
    // would prove little.
    ASSERT_GT(hc, 0);
    ASSERT_GT(ht, 0);
    ASSERT_GT(g, 0);

    // Only the origin 10, 20 survives in the final frame; the width and height are replaced by
    // those of the contents.
    UView* view = page->createView(URect{10, 20, 400, 300});
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->countSubViews(), 2);

    auto* proxySwitch = dynamic_cast<UControl*>(view->getSubView(0));
    ASSERT_NE(proxySwitch, nullptr);
    EXPECT_EQ(proxySwitch->getKind(), UControl::kCheckBox);
    EXPECT_EQ(proxySwitch->getValue(), page->getUseProxy());
    EXPECT_EQ(proxyNarrow(proxySwitch->getTitle()), "Use HTTP Proxy Settings:");
    // A check box fits its width to its box and title.
    auto fitted = [&](UControl* box)
    {
        // The title is measured with the scheme's own font, so the expected width follows whatever
        // font is in use.
        UFont font(UScheme::getDefault()->getFont(1));
        return static_cast<UCheckBoxBase*>(box)->getBoxWidth() + 26 +
               font.getStringWidth(box->getTitle().text16());
    };
    EXPECT_EQ(proxySwitch->getFrameRect(), (URect{0, 0, fitted(proxySwitch), hc}));

    auto* frame = dynamic_cast<UFrame*>(view->getSubView(1));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getStyle(), 3);
    EXPECT_TRUE(frame->getTitle().isEmpty());
    ASSERT_EQ(frame->countSubViews(), 5);

    struct Row
    {
        const char* title;
        UValue* value;
        bool textField;
        bool hidden;
    };
    const Row rows[] = {
        {"Host", page->getHost(), true, false},
        {"Port", page->getPort(), true, false},
        {"Use Authentication", page->getUseAuthentication(), false, false},
        {"Username", page->getUserName(), true, false},
        {"Password", page->getPassword(), true, true},
    };
    // Grows to the right edge of the widest text field. The check box row does not enter it, so
    // the expected frame width rests on a text field being the widest row.
    int32 widest = 150;
    for (int32 i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(rows[i].title);
        UView* control = frame->getSubView(i);
        const int32 top = g + i * (ht + g);
        if (rows[i].textField)
        {
            auto* field = dynamic_cast<UTextEdit*>(control);
            ASSERT_NE(field, nullptr);
            // A 150-pixel value field at the row's place, the title beside it
            // (the edit fits its frame to both).
            URect size;
            field->updateSizeRect(size);
            EXPECT_EQ(size.getWidth(), 150);
            const URect rect = control->getFrameRect();
            EXPECT_EQ(rect.left, g);
            EXPECT_EQ(rect.top, top);
            EXPECT_EQ(rect.bottom, top + ht);
            EXPECT_GT(rect.right, g + 150);
            widest = std::max(widest, rect.right);
            EXPECT_EQ(proxyNarrow(field->getTitle()), rows[i].title);
            // Compares addresses: the field has to edit the page's own value object, not one with
            // equal contents.
            EXPECT_EQ(field->getValue(), rows[i].value);
            EXPECT_EQ(field->getStyle(), 1);
            EXPECT_EQ(field->getFieldWidth(), 150);
            EXPECT_EQ(field->isHidden(), rows[i].hidden);
            EXPECT_EQ(field->isTypeOf("UPasswordDisplay"), rows[i].hidden);
        }
        else
        {
            auto* box = dynamic_cast<UControl*>(control);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(control->getFrameRect(), (URect{g, top, g + fitted(box), top + ht}));
            EXPECT_EQ(box->getKind(), UControl::kCheckBox);
            EXPECT_EQ(proxyNarrow(box->getTitle()), rows[i].title);
            EXPECT_EQ(box->getValue(), rows[i].value);
        }
    }

    // The frame sits below the switch and fits its rows with g around them
    // inside its 2-pixel border; the page fits the two.
    const int32 lastBottom = g + 4 * (ht + g) + ht;
    // Two pixels on either side, so 4 in each direction. With hc 20, ht 20 and g 10 the frame runs
    // from 25 to 25 + 150 + 10 + 4 = 189, and the page ends at 20 + 189 = 209.
    const int32 border = 4;
    EXPECT_EQ(frame->getFrameRect(),
              (URect{0, hc + g / 2, widest + g + border, hc + g / 2 + lastBottom + g + border}));
    EXPECT_EQ(view->getFrameRect(),
              (URect{10, 20, 10 + widest + g + border, 20 + hc + g / 2 + lastBottom + g + border}));
    view->releaseRef();
}

TEST_F(ProxyPageTest, PageIsFiledUnderNetwork)
{
    // Without a manager there is nowhere to file the page, and the call reports false.
    EXPECT_FALSE(PHTTPProxyPref::registerPage());

    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    EXPECT_TRUE(PHTTPProxyPref::registerPage());
    // Cleared before the first check that could end the test early, so that later tests find no
    // manager. The local pointer still serves the checks below.
    GPreferenceManager::setInstance(nullptr);
    // The page sits in its own folder below "Network".
    const char16* folder[] = {u"Network", u"HTTP Proxy Settings", nullptr};
    CmArray filed;
    ASSERT_TRUE(manager->collectPreferences(folder, filed));
    ASSERT_EQ(filed.count(), 1);
    EXPECT_TRUE(filed.at(0)->isTypeOf("PHTTPProxyPref"));
    const char16* top[] = {u"Network", nullptr};
    CmArray direct;
    // Nothing lies directly in "Network", and collecting from it does not go down into its
    // subfolders.
    EXPECT_FALSE(manager->collectPreferences(top, direct));
    manager->releaseRef();

    // The registry makes the page from its class name alone, and the object is also accepted under
    // its base class name.
    CmObject* made = FClassRegistry::instance()->createInstance("PHTTPProxyPref");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("GPreference"));
    made->releaseRef();
}

TEST_F(ProxyPageTest, CopyHasValuesOfItsOwn)
{
    page->getUseProxy()->setValue(1);
    page->getHost()->setString(u"h");
    page->getPort()->setValue(81);
    CmObject* copy = page->clone();
    ASSERT_NE(copy, nullptr);
    auto* other = static_cast<PHTTPProxyPref*>(copy);
    // Different addresses show that the values were copied, not shared; the lines below check that
    // their contents came along.
    EXPECT_NE(other->getHost(), page->getHost());
    EXPECT_EQ(proxyNarrow(other->getHost()->getString()), "h");
    EXPECT_EQ(other->getPort()->getValue(), 81);
    EXPECT_EQ(other->getUseProxy()->getValue(), 1);
    // The copy follows its own switches only.
    page->getUseProxy()->setValue(0);
    // The copy's own switch is still 1. A copy that listened to the switch of the first page would
    // have disabled its host here.
    EXPECT_TRUE(other->getHost()->isEnabled());
    copy->releaseRef();
}
