#pragma once
// Doubles for the rows whose element chooses its class: a matrix value that
// records the columns described to it. They never reach production code.

#include "gui/guistubs/umatrixvalue.h"
#include "gui/views/umatrixview.h"

#include <string>
#include <vector>

namespace SwitchRowDoubles
{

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
