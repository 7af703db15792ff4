/*
 * Follows a link from the click to the function that would open it. A click on a ULinkView only
 * posts a message; once the messenger delivers it, GHTMLBrowser checks the address and hands it to
 * the opener installed in ULinkHelper, which here is a recorder that starts nothing. Tests
 * therefore have to deliver the messages before they look at what was opened. The remaining tests
 * cover how addresses are recognised and how a text link looks.
 */
#include "gui/controls/ulinkview.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/controls/ghtmlbrowser.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/ulinkhelper.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LinkTesting
{

using R = Veltraxon::Rect;

// The opener is a plain function without an object of its own, so its record and the answer it
// gives live out here and are reset in SetUp.
std::vector<std::string> opened;
bool openerAnswer = true;

bool recordOpening(const std::string& uri)
{
    opened.push_back(uri);
    return openerAnswer;
}

class LinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        opened.clear();
        openerAnswer = true;
        previous = ULinkHelper::setOpener(&recordOpening);
        // Makes the browser exist. Without it a link view does not take the click.
        browser = GHTMLBrowser::getInstance();
    }
    void TearDown() override
    {
        // Messages still waiting are delivered while the recorder is installed, so none can reach
        // the opener that is put back below.
        FMessenger::instance()->deliverMessages();
        GHTMLBrowser::releaseInstance();
        ULinkHelper::setOpener(previous);
    }
    // Expects an empty record, so a caller that clicks more than once clears it in between. The
    // view lives until the messages are delivered.
    void click(const char16* link)
    {
        ULinkView view(R(0, 0, 50, 20), link);
        EXPECT_TRUE(view.onMouseDown(Veltraxon::Point(5, 5)));
        EXPECT_TRUE(opened.empty()) << "nothing opens before the message is delivered";
        FMessenger::instance()->deliverMessages();
    }

    ULinkHelper::Opener previous = nullptr;
    GHTMLBrowser* browser = nullptr;
};

TEST_F(LinkTest, AClickOpensTheLinkAsItIsThroughTheBrowser)
{
    struct Case
    {
        const char16* link;
        std::string opened;
    };
    // The address arrives as it was written: the upper-case scheme is kept, and the character
    // outside ASCII becomes UTF-8 bytes, not a percent escape.
    const Case cases[] = {
        {u"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {u"mailto:someone@example.org", "mailto:someone@example.org"},
        {u"MAILTO:someone@example.org", "MAILTO:someone@example.org"},
        {u"http://example.org/\u00E4", "http://example.org/\xC3\xA4"},
    };
    for (const Case& c : cases)
    {
        opened.clear();
        click(c.link);
        EXPECT_EQ(opened, std::vector<std::string>{c.opened});
    }
}

TEST_F(LinkTest, WithoutABrowserOrALinkTheClickIsTheViewsOwn)
{
    ULinkView empty(R(0, 0, 10, 10), u"");
    EXPECT_FALSE(empty.onMouseDown(Veltraxon::Point(1, 1)));
    // From here on the fixture's browser pointer is not to be used; the test goes on with the
    // instance it makes below, which TearDown releases.
    GHTMLBrowser::releaseInstance();
    ULinkView mail(R(0, 0, 10, 10), u"mailto:a@b.c");
    EXPECT_FALSE(mail.onMouseDown(Veltraxon::Point(1, 1)));
    FMessenger::instance()->deliverMessages();
    EXPECT_TRUE(opened.empty());
    // The browser takes the messages by name, with the address.
    GHTMLBrowser* made = GHTMLBrowser::getInstance();
    FMessage other("closeWindow");
    EXPECT_FALSE(made->notify(other));
    FMessage blank("openURL");
    EXPECT_TRUE(made->notify(blank)) << "handled, with nothing to open";
    FMessage mailTo("mailTo");
    mailTo.setString16("address", u"a@b.c");
    EXPECT_TRUE(made->notify(mailTo));
    // The single entry also shows that the blank message before it opened nothing. The address
    // came without a scheme and gained mailto: on the way.
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:a@b.c"});
}

TEST_F(LinkTest, MailAddressesGetTheirPartsEncoded)
{
    struct Case
    {
        const char16* address;
        const char16* subject;
        const char16* body;
        std::string url;
    };
    // The first part present follows a question mark, a second one an ampersand, so a body without
    // a subject starts with ?body=. An ampersand or equals sign inside a part is escaped, or the
    // subject x&body=y would add a body of its own. An address that already has the scheme does
    // not get it twice.
    const Case cases[] = {
        {u"a@b.c", nullptr, nullptr, "mailto:a@b.c"},
        {u"a@b.c", nullptr, u"Hi there", "mailto:a@b.c?body=Hi%20there"},
        {u"a@b.c", u"S", u"B", "mailto:a@b.c?subject=S&body=B"},
        {u"a@b.c", u"x&body=y", nullptr, "mailto:a@b.c?subject=x%26body%3Dy"},
        {u"a@b.c", u"Grüße", nullptr, "mailto:a@b.c?subject=Gr%C3%BC%C3%9Fe"},
        {u"mailto:a@b.c", nullptr, nullptr, "mailto:a@b.c"},
    };
    for (const Case& c : cases)
    {
        opened.clear();
        EXPECT_TRUE(browser->mailTo(c.address, c.subject, c.body));
        EXPECT_EQ(opened, std::vector<std::string>{c.url});
    }
}

TEST_F(LinkTest, OnlyAnAddressWithASchemeReachesTheOpener)
{
    EXPECT_FALSE(browser->openURL(u"-n example.org")) << "nothing an opener could take for an option";
    EXPECT_FALSE(browser->openURL(u"example.org"));
    EXPECT_FALSE(browser->openURL(u""));
    EXPECT_FALSE(browser->openURL(nullptr));
    EXPECT_TRUE(opened.empty());
    // Plus, dot and hyphen are allowed within a scheme.
    EXPECT_TRUE(browser->openURL(u"ftp+x.y-z://host"));
    openerAnswer = false;
    EXPECT_FALSE(browser->openURL(u"https://example.org")) << "nothing was started";
    // The failed opening counts too: the address did reach the opener, which then answered false.
    // The other entry is the ftp address.
    EXPECT_EQ(opened.size(), 2u);
    ULinkHelper::setOpener(nullptr);
    EXPECT_FALSE(browser->openURL(u"https://example.org")) << "no opener";
}

TEST(LinkTexts, WebAndMailAddresses)
{
    struct Case
    {
        const char16* text;
        bool url;
        bool mail;
    };
    // A web address needs a host after the slashes, one that does not end in a dot, though it may
    // do without any dot, as localhost does. A mail address needs text on both sides of the @ and
    // follows the same rule about the dot at the end.
    const Case cases[] = {
        {u"http://localhost", true, false},
        {u"https://example.org/x", true, false},
        {u"http://", false, false},
        {u"http://x.", false, false},
        {u"example.org", false, false},
        {u"a:b/", false, false},
        {u"", false, false},
        {u"someone@example.org", false, true},
        {u"someone@localhost", false, true},
        {u"someone@", false, false},
        {u"@example.org", false, false},
        {u"someone@example.", false, false},
        {u"mailto:a@b.c", false, true},
    };
    for (const Case& c : cases)
    {
        // A std::string cannot be made from a null pointer, so text8() is tested before it is
        // used.
        const std::string text = Veltraxon::String(c.text).text8() ? Veltraxon::String(c.text).text8() : "";
        EXPECT_EQ(GHTMLBrowser::isURL(c.text), c.url) << text;
        EXPECT_EQ(GHTMLBrowser::isMailAddress(c.text), c.mail) << text;
    }
    EXPECT_FALSE(GHTMLBrowser::isURL(nullptr));
    EXPECT_FALSE(GHTMLBrowser::isMailAddress(nullptr));
}

TEST(LinkViews, ATextLinkIsALabelInTheLinkLook)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(R(0, 0, 200, 40), u"link");
    // A known background, since the window's pixels are compared further down.
    window->setBackgroundBrush(UBrush(UColor::kWhite));
    ULinkView* link = ULinkView::createLink(R(10, 10, 190, 30), u"Quivra online", u"https://example.org");
    window->addView(link);
    auto* label = static_cast<ULabel*>(link->getInnerView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getParent(), link);
    EXPECT_EQ(label->getFont().getColor(), UScheme::getDefault()->getColor(UScheme::kLinkColor));
    EXPECT_EQ(label->getFont().getStyle(), UFont::kUnderline);
    // Attached on each side, so the label follows when the link view changes size.
    EXPECT_EQ(label->getAttachment(), UView::kAttachAll);
    EXPECT_EQ(link->getFrameRect().left, 10);
    EXPECT_EQ(link->getWidth(), label->getWidth()) << "sized to its text";
    // The frame asked for was 180 wide; the link has shrunk to its text and kept its left edge.
    EXPECT_LT(link->getWidth(), 180);
    Veltraxon::String tip;
    link->getToolTip(tip, Veltraxon::Point());
    EXPECT_TRUE(tip == u"https://example.org");

    window->show();
    // The window has to be shown and drawn before its picture can be read.
    window->updateNow(true);
    Platform::Image picture;
    ASSERT_TRUE(display.readPicture(window->getPlatformWindow(), picture));
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "textlink"), "");

    // Comes after the comparison because a new title changes the pixels. The link view passes it
    // on to its label.
    link->setTitle(u"Other");
    EXPECT_TRUE(label->getTitle() == u"Other");
    EXPECT_TRUE(link->onMouseEnter(Veltraxon::Point(1, 1)));
    // The window goes first, while the display it was shown on is still set.
    window->release();
    UPlatformDisplay::set(nullptr);
}

} // namespace LinkTesting
