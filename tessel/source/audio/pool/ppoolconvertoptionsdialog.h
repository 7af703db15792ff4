#pragma once
// PPoolConvertOptionsDialog, "Convert Options": the target format of the
// pool's file conversion (channels, sample rate, sample width, file format,
// each of which may stay as it is) and what becomes of the converted files.
// The skin template "pool/convert options" places the format selector and
// the "Options" menu; the dialog is their controller. It starts with the
// choices of the last confirmed run, kept in the preferences group "Audio
// Convert Dialog", which only OK writes.

#include "audio/pool/ppool.h"
#include "base/containers/cmlinkedlist.h"
#include "base/controller/icontroller.h"
#include "gui/dialogs/umodaldialog.h"

class FFileType;
class PAudioFormatSelector;
class UOptionMenu;
class UStringListValue;

class PPoolConvertOptionsDialog : public UModalDialog, public IController
{
    CM_DECLARE_CLASS_IDENTITY(PPoolConvertOptionsDialog, UModalDialog)

    static constexpr const char8* kTemplateName = "pool/convert options";
    static constexpr const char8* kGroup = "Audio Convert Dialog";
    // What becomes of the converted files (the "Replace Option").
    enum ReplaceOption : int32
    {
        kNewFiles = 0,
        kReplaceFiles = 1,
        kNewAndReplaceInPool = 2
    };

    // The choices a confirmed run hands to the conversion.
    using Choices = PPool::ConvertChoices;

    // Reads the group; the content comes from the template when the skin
    // has it.
    PPoolConvertOptionsDialog();
    PPoolConvertOptionsDialog(const PPoolConvertOptionsDialog&) = delete;
    PPoolConvertOptionsDialog& operator=(const PPoolConvertOptionsDialog&) = delete;
    ~PPoolConvertOptionsDialog() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return UModalDialog::addRef(); }
    uint32 release() override { return UModalDialog::release(); }

    // IController: the template's "formatSelector" and "replaceMenu".
    tresult handleMessage(FMessage*) override { return Veltraxon::kResultFalse; }
    UValue* getValue(const char8* path) override;
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}

    // OK stores the choices and confirms, Cancel leaves the group; both
    // close.
    void update(CmObject* sender, int32 message) override;
    using UModalDialog::update;

    // Until OK confirmed.
    bool isCancelled() const { return cancelled; }
    PAudioFormatSelector* getFormatSelector() const { return formatSelector; }
    UOptionMenu* getReplaceMenu() const { return replaceMenu; }
    UStringListValue* getReplaceValue() const { return replaceValue; }
    int32 getReplaceOption() const;
    Choices getChoices() const;
    // Writes the choices into the group (what OK does).
    void storeChoices();

    // Runs the dialog modally; false unless OK confirmed, else the choices.
    static bool run(Choices& choices);

private:
    void buildContent();

    CmLinkedList fileTypes; // the registry's types, not held
    PAudioFormatSelector* formatSelector = nullptr;
    UOptionMenu* replaceMenu = nullptr;
    UStringListValue* replaceValue = nullptr;
    bool selectorPlaced = false;
    bool cancelled = true;
    bool closing = false;
};
