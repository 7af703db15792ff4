#pragma once
// The one object that opens addresses with the user's default handler: web
// addresses in the browser, "mailto:" addresses in the mail program. Link
// views post it "openURL" and "mailTo"; the program's start-up installs the
// desktop's opener (xdg-open through platform/desktop, one argument, no
// shell) behind it, and only a text that begins with a URI scheme reaches it.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <string>

class GHTMLBrowser : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(GHTMLBrowser, CmObject)

    GHTMLBrowser() = default;
    GHTMLBrowser(const GHTMLBrowser&) = delete;
    GHTMLBrowser& operator=(const GHTMLBrowser&) = delete;
    // Drops the messages still queued for it.
    ~GHTMLBrowser() override;
    CmObject* clone() const override { return nullptr; }

    // The application's browser, made on first use; `peekInstance` answers
    // it without making one.
    static GHTMLBrowser* getInstance();
    static GHTMLBrowser* peekInstance();
    // The shut-down record "GHTMLBrowser": the instance goes.
    static void releaseInstance();
    // What the start-up record installs: the desktop's opener.
    static void installDesktopOpener();

    // True when the opener was started with the address.
    bool openURL(const char16* text);
    // "mailto:" (unless the address holds it already), the address as it is,
    // then the subject and the body percent-encoded; either may be none.
    bool mailTo(const char16* address, const char16* subject, const char16* body);
    // A new message with a file attached, through the desktop's mail program
    // (xdg-email, an argument vector, no shell); subject and body may be none.
    bool mailWithAttachment(const char16* address, const char16* subject, const char16* body,
                            const char16* attachment);
    // "openURL" and "mailTo" with the text "address"; 1 for these two.
    bool notify(FMessage& message) override;

    // "openURL" and "mailTo" with the address, posted for the GUI thread
    // (any thread may call them).
    static bool postOpenURL(CmObject* receiver, const char16* address);
    static bool postMailTo(CmObject* receiver, const char16* address);

    // The browser's mode and folder. In kRemoteMode the command is the
    // folder's script line with the address between single quotes; in any
    // other mode the address itself. The command is a text to show or log:
    // addresses reach the desktop only as one argument, never through a shell.
    static constexpr int32 kRemoteMode = 2;
    void setMode(int32 value) { mode = value; }
    int32 getMode() const { return mode; }
    void setFolder(const char16* text);
    void makeBrowserCommand(const char16* address, Veltraxon::String& command) const;

    // A scheme, a colon, "//" and a host part with a top-level part.
    static bool isURL(const char16* text);
    // A local part, "@" and a domain with a top-level part.
    static bool isMailAddress(const char16* text);
    // Whether the text begins with a URI scheme and its colon (RFC 3986).
    static bool hasScheme(const char16* text);

private:
    int32 mode = 0;
    std::u16string folder;
};
