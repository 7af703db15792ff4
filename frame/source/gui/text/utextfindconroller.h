#pragma once
// The controller of a text editor's find panel: its values, the history of
// searched texts kept in the settings group named at construction, and the
// search in the view that shows the buffer. The history and the check boxes
// are written to the settings when the panel's "Close" is pressed.

#include "gui/values/uvaluecontainer.h"

#include <string>

class CmLinkedList;
class FDefaults;
class UTextEditorBuffer;
class UWindow;

class UTextFindConroller : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(UTextFindConroller, UValueContainer)

    static constexpr int32 kFindTextTag = 0;
    static constexpr int32 kMatchCaseTag = 1;
    static constexpr int32 kWholeWordTag = 2;
    static constexpr int32 kFindNextTag = 3;
    static constexpr int32 kCloseTag = 4;
    static constexpr int32 kHistoryTag = 5;
    static constexpr int32 kMaximumHistory = 31;

    // The built-in panel template.
    static const char* const kTemplate;

    UTextFindConroller(UTextEditorBuffer* buffer, const char8* settingsName);
    UTextFindConroller(const UTextFindConroller&) = delete;
    UTextFindConroller& operator=(const UTextFindConroller&) = delete;
    ~UTextFindConroller() override;

    // Builds the panel from the named template (the built-in one when none is
    // named and the skin has no "FindTextDialog") and shows it; null when no
    // view was built.
    UWindow* openFindPanel(const char8* templateName);

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;

    // What "Close" stores: the history and the two check boxes.
    void storeSettings();
    // The panel window while it is open, else null.
    UWindow* getPanel() const { return panel; }

private:
    void search(bool fromFindText);
    FDefaults* group() const;

    UTextEditorBuffer* buffer = nullptr;
    std::string settingsName;
    CmLinkedList* history = nullptr; // the settings group's
    // The open panel, heard as its dependent so that a panel that goes by
    // itself leaves no pointer behind (the panel holds this controller, so
    // a counted reference back would keep both alive).
    UWindow* panel = nullptr;
    void setPanel(UWindow* window);
};
