#pragma once
// The controllers of the select dialogs: the base holds the dialog's values
// and the browser that does the work, made for the caller's configuration
// on first need; SelectController adds the dialog's own values. Both copy
// member by member: values are cloned onto the copy, the browser gets a
// reference of its own.

#include "gui/values/fcontroller.h"

class UValueContainer;

namespace WzMedia
{

class MediaBrowserConfiguration;
class MediaBrowserController;

class SelectControllerBase : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(WzMedia::SelectControllerBase, FController)

public:
    // The configuration stays the caller's; it must outlive the controller.
    explicit SelectControllerBase(MediaBrowserConfiguration* configuration = nullptr);
    SelectControllerBase(const SelectControllerBase& other);
    SelectControllerBase& operator=(const SelectControllerBase&) = delete;
    ~SelectControllerBase() override;

    UValue* findValue(const char8* name) override;
    // "mediaBrowser" answers the browser, made first when needed; anything
    // else none. No reference added.
    virtual FController* findSubController(const char8* name);
    CmObject* queryValue(const char8* name) override { return findSubController(name); }

    MediaBrowserConfiguration* getConfiguration() const { return configuration; }
    MediaBrowserController* getBrowser() const { return browser; }
    UValueContainer* getValues() const { return values; }

protected:
    UValueContainer* values;
    MediaBrowserController* browser = nullptr; // held
    MediaBrowserConfiguration* configuration;
};

class SelectController : public SelectControllerBase
{
    CM_DECLARE_CLASS_NO_RECORD(WzMedia::SelectController, SelectControllerBase)

public:
    static constexpr int32 kSelectTag = 0;
    static constexpr int32 kTreeTag = 1;

    explicit SelectController(MediaBrowserConfiguration* configuration = nullptr);
    SelectController(const SelectController& other) = default;
    SelectController& operator=(const SelectController&) = delete;
};

} // namespace WzMedia
