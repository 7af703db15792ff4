// A plug-in module for the matrix value tests: plug-in-side code that makes
// a matrix value through the host classes, installs a cell source of its own
// and calls the matrix interface through its vtable only. It links nothing of
// the framework: the header gives it the interface layouts.

#include "base/notify/fhostclasses.h"
#include "gui/values/umatrixvalue.h"

#include <cstring>
#include <map>
#include <string>

using namespace Veltraxon;

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

const char kMatrixPlugRootIid[16] = {0, 0, 0, 0, 0, 0, 0, 0, char(0xC0), 0, 0, 0, 0, 0, 0, 0x46};
// The identifiers are defined in the host; the module keeps copies of the bytes.
constexpr FUID kMatrixPlugMatrixIid = FUID::fromHex("27394E7F5D1246309A0A04BBC58F9AAF");
constexpr FUID kMatrixPlugSourceIid = FUID::fromHex("7A0C2E51B9D84F3C8E16A4D0C35B2F97");
constexpr FUID kMatrixPlugValueClass = FUID::fromHex("C1B3E7B472C54C608ED701E1DA039AB6");

// Cells as the plug-in keeps them: texts and states by row and column name.
class PlugSource : public IMatrixCellSource
{
public:
    virtual ~PlugSource() = default;
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (std::memcmp(iid, kMatrixPlugRootIid, 16) == 0 ||
            std::memcmp(iid, kMatrixPlugSourceIid.toTUID(), 16) == 0)
        {
            *obj = static_cast<IMatrixCellSource*>(this);
            ++references;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override { return uint32(--references); }
    tresult getCellText(int32 row, const char8* column, const char16*& text) override
    {
        auto found = texts.find(key(row, column));
        if (found == texts.end()) return kResultFalse;
        text = found->second.c_str();
        return kResultOk;
    }
    tresult setCellText(int32 row, const char8* column, const char16* text) override
    {
        texts[key(row, column)] = text ? text : u"";
        return kResultOk;
    }
    tresult getCellState(int32 row, const char8* column, bool& state) override
    {
        state = states[key(row, column)];
        return kResultOk;
    }
    tresult setCellState(int32 row, const char8* column, bool state) override
    {
        states[key(row, column)] = state;
        return kResultOk;
    }
    static std::string key(int32 row, const char8* column) { return std::to_string(row) + ":" + column; }

    std::map<std::string, std::u16string> texts;
    std::map<std::string, bool> states;
    int references = 0;
};

PlugSource plugSource;

} // namespace

// Makes a matrix value through the host classes; its value face, or null.
QV_EXPORT FUnknown* qvMatrixCreate(IHostClasses* host)
{
    void* made = nullptr;
    if (!host || host->createInstance(kMatrixPlugValueClass.toTUID(), &made) != kResultOk) return nullptr;
    return static_cast<FUnknown*>(made);
}

// Runs the nine operations on the value in order and writes what they
// answered into `log`; -1 when the value has no matrix interface.
QV_EXPORT int qvMatrixRun(FUnknown* value, char* log, int size)
{
    IMatrix* matrix = nullptr;
    if (!value || value->queryInterface(kMatrixPlugMatrixIid.toTUID(), reinterpret_cast<void**>(&matrix)) !=
                      kResultOk)
        return -1;
    plugSource.texts[PlugSource::key(1, "name")] = u"second";
    std::string out;
    // One call a statement: the order of the calls is the test's.
    const tresult installed = matrix->setSource(&plugSource);
    out += "source " + std::to_string(installed) + ";";
    const tresult counted = matrix->setRowCount(4);
    out += "rows " + std::to_string(counted) + " " + std::to_string(matrix->getRowCount()) + ";";
    out += "refresh " + std::to_string(matrix->refreshRow(1)) + ";";
    const tresult selected = matrix->select(2);
    out += "select " + std::to_string(selected) + " " + std::to_string(matrix->isSelected(2)) + ";";
    out += "first " + std::to_string(matrix->getFirstSelected()) + ";";
    const tresult deselected = matrix->deselect(2);
    out += "deselect " + std::to_string(deselected) + " " + std::to_string(matrix->isSelected(2)) + ";";
    out += "show " + std::to_string(matrix->showCell("nowhere", 3)) + ";";
    out += "held " + std::to_string(plugSource.references) + ";";
    matrix->setSource(nullptr);
    out += "released " + std::to_string(plugSource.references) + ";";
    matrix->release();
    std::strncpy(log, out.c_str(), size_t(size - 1));
    return 0;
}
