#pragma once
// The controllers of the select dialogs: the base holds the dialog's values
// and the browser that does the work, made for the caller's configuration
// on first need, and closes the dialog when the media list announces a
// medium chosen (a double click); SelectController adds the dialog's own
// values "select" (configuration flag 0x200, the extended part shown) and
// "tree" (the browser's "showTree") with the keys that step them. Both copy
// member by member: values are cloned onto the copy, the browser gets a
// reference of its own.

#include "gui/values/fcontroller.h"

class FPath;
class UValueContainer;

namespace WzMedia
{

class MediaBrowserConfiguration;
class MediaBrowserController;
class MediaListController;

class SelectControllerBase : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(WzMedia::SelectControllerBase, FController)

public:
    // The configuration flag of the dialog's extended part.
    static constexpr uint32 kExtendedFlag = 0x200;

    // The configuration stays the caller's; it must outlive the controller.
    explicit SelectControllerBase(MediaBrowserConfiguration* configuration = nullptr);
    SelectControllerBase(const SelectControllerBase& other);
    SelectControllerBase& operator=(const SelectControllerBase&) = delete;
    // Stops listening to the media list and lets the browser go, under a
    // wait cursor (a browser ends its threads).
    ~SelectControllerBase() override;

    UValue* findValue(const char8* name) override;
    // "mediaBrowser" answers the browser, made first when needed; anything
    // else none. No reference added.
    virtual FController* findSubController(const char8* name);
    CmObject* queryValue(const char8* name) override { return findSubController(name); }
    // The controller's own notify first; unless that handled it, the browser.
    tresult handleMessage(FMessage* message) override;
    // Conditions and built views are the browser's (made first when needed).
    bool hasProperty(const char8* name) override;
    UView* verifyView(UView* view, FViewNode* node) override;
    // The media list's medium chosen closes the controller's window as
    // confirmed.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // A copy of the "FilePath" of the medium the browser's inspector shows,
    // a new object for the caller; null without a path.
    FPath* getSelectedFilePath() const;

    MediaBrowserConfiguration* getConfiguration() const { return configuration; }
    MediaBrowserController* getBrowser() const { return browser; }
    UValueContainer* getValues() const { return values; }

protected:
    // Made for the configuration when there is none yet; null without one.
    MediaBrowserController* makeBrowser();

    UValueContainer* values;
    MediaBrowserController* browser = nullptr; // held
    MediaBrowserConfiguration* configuration;

private:
    MediaListController* listened = nullptr; // the list this controller depends on
};

class SelectController : public SelectControllerBase
{
    CM_DECLARE_CLASS_NO_RECORD(WzMedia::SelectController, SelectControllerBase)

public:
    static constexpr int32 kSelectTag = 0;
    static constexpr int32 kTreeTag = 1;
    // The configuration flag the browser shows its tree by.
    static constexpr uint32 kTreeFlag = 0x4;

    // Takes the values from the configuration when its defaults hold a
    // stored configuration.
    explicit SelectController(MediaBrowserConfiguration* configuration = nullptr);
    SelectController(const SelectController& other) = default;
    SelectController& operator=(const SelectController&) = delete;

    // The keys that open and step the dialog's parts ("Interpret" and
    // "CanInterpret"); the rest as a controller handles them.
    bool notify(FMessage& message) override;
    using CmObject::notify;
    // "select" sets the configuration's extended flag (off also turns
    // "tree" off); "tree" is the browser's "showTree".
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // After the browser: the dialogs' templates take the configuration's
    // flags into the values.
    UView* verifyView(UView* view, FViewNode* node) override;

    // The values from the configuration's flags (0x200 "select", 0x4 "tree").
    void copyFlagsToValues();

private:
    UValue* valueOf(int32 tag) const;
    // Sets the value and follows it as an edit would.
    void setValueOf(int32 tag, int32 value);
};

} // namespace WzMedia
