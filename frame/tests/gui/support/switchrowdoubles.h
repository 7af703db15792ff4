#pragma once
// Doubles for the rows whose element chooses its class: a radio group that
// records the buttons the builder hands it, custom view settings a
// controller offers, and a matrix value that records the columns described
// to it. Like the recorded views, they never reach production code.

#include "base/messages/fmessage.h"
#include "gui/guistubs/umatrixvalue.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/views/umatrixview.h"
#include "recordedviews.h"

#include <string>
#include <vector>

namespace SwitchRowDoubles
{

// A radio group double: the recorded class "URadioGroup", whose buttons are
// the views handed to it by "AddButton" messages, in order.
class RecordedRadioGroup : public GuiTesting::RecordedView
{
public:
    using RecordedView::RecordedView;
    bool notify(FMessage& message) override;

    std::vector<UView*> buttons;
};

// Installs the radio group double while it lives.
class RadioGroups
{
public:
    RadioGroups();
    ~RadioGroups();
    RadioGroups(const RadioGroups&) = delete;
    RadioGroups& operator=(const RadioGroups&) = delete;

private:
    UIConstructionTable::ClassMaker saved;
};

// Settings a controller hands a custom view.
class CustomViewSettings : public CmObject
{
public:
    const char* className() const override { return "UCustomViewSettings"; }
    bool isA(const char* name) const override
    {
        return (name && std::string(name) == "UCustomViewSettings") || CmObject::isA(name);
    }
    CmObject* clone() const override { return new CustomViewSettings; }
};

// A matrix value that records the columns described to it and hands out
// plain definitions.
class RecordingMatrixValue : public UMatrixValue
{
public:
    struct Column
    {
        std::string name;
        int32 style;
        int32 justification;
        UBitmap* bitmap;
    };

    UMatrixDef* createMatrixDefinition() override
    {
        ++definitionsMade;
        return new UMatrixDef;
    }
    void describeColumn(const std::string& name, int32 style, int32 justification, UBitmap* bitmap) override
    {
        columns.push_back({name, style, justification, bitmap});
    }

    std::vector<Column> columns;
    int32 definitionsMade = 0;
};

} // namespace SwitchRowDoubles
