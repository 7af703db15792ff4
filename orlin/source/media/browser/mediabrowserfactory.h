#pragma once
// The window factory of the media browser windows. It holds two names; the
// second is the identifier stored with the windows' states.

#include "base/strings/fstring.h"
#include "gui/windows/uwindowfactory.h"

namespace WzMedia
{

class MediaBrowserFactory : public UWindowFactory
{
    // Its name as the window manager's records name it.
    CM_DECLARE_CLASS_IDENTITY(MediaBrowserFactory, UWindowFactory)

public:
    MediaBrowserFactory(const FString& name, const FString& identifier);
    MediaBrowserFactory(const MediaBrowserFactory& other) = default;
    MediaBrowserFactory& operator=(const MediaBrowserFactory&) = delete;
    // Joins the window manager's list as every factory does.
    CmObject* clone() const override { return new MediaBrowserFactory(*this); }

    // The second name in 8-bit text; null while it is empty.
    const char8* getID() override;
    // The browser's own windows come with the browser itself.
    bool ownsWindow(UWindow* /*window*/) override { return false; }
    bool ownsWindowForContext(UWindow* /*window*/, CmObject* /*context*/) override { return true; }

    const FString& getName() const { return name; }
    const FString& getIdentifier() const { return identifier; }

private:
    FString name;
    FString identifier;
};

} // namespace WzMedia
