#pragma once
// The sound character of a medium ("MusicalCharacter"): one row per pair of
// opposite terms of the character vocabulary, children 2p and 2p + 1 of its
// root, with the left term, neither, or the right term chosen. OK writes the
// chosen terms joined by "|" in vocabulary order. The skin's template
// "MediaBrowserEditCharacteristics" binds to the values "title",
// "characterL<p>", "characterR<p>", "radioL<p>", "radioM<p>", "radioR<p>"
// and asks "hasCharacteristic<p>" for the rows that have a pair; without it
// the dialog lays out its own rows.
//
// Cancel, Escape and the close box leave the value as it was.

#include "base/controller/icontroller.h"
#include "gui/dialogs/umodaldialog.h"

class UValueContainer;

namespace WzMedia
{

class IAttributes;

class UCharacterDialogController : public UModalDialog, public IController
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::UCharacterDialogController, UModalDialog)

public:
    static constexpr const char* kTemplate = "MediaBrowserEditCharacteristics";
    // The fallback layout: a row every 22 pixels, the dialog 8 and 50
    // pixels larger than its content.
    static constexpr int32 kRowHeight = 22;

    // Not owned; read now, written by apply.
    explicit UCharacterDialogController(IAttributes* attributes);
    UCharacterDialogController(const UCharacterDialogController&) = delete;
    UCharacterDialogController& operator=(const UCharacterDialogController&) = delete;
    ~UCharacterDialogController() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return UModalDialog::addRef(); }
    uint32 release() override { return UModalDialog::release(); }

    // OK (tag 1) closes; Cancel (tag -1) cancels and closes.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // Closed without OK counts as cancelled.
    bool close() override;
    // Writes the chosen terms unless cancelled.
    void apply();

    // IController
    tresult handleMessage(FMessage*) override { return 0; }
    UValue* getValue(const char8* path) override;
    // "hasCharacteristic<N>": true while pair N exists.
    bool hasProperty(const char8* name) override;
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}

    bool isCancelled() const { return cancelled != 0; }
    bool hasTemplateContent() const { return templateContent; }
    int32 countPairs() const { return pairs; }
    UValueContainer* getValues() const { return values; }

private:
    void buildFallback(const Veltraxon::String& current);

    uint8 cancelled = 0;
    UValueContainer* values;
    IAttributes* attributes;
    int32 pairs = 0;
    bool templateContent = false;
};

} // namespace WzMedia
