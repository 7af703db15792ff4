#include "audio/channels/qebchannelparameterpaths.h"

#include <array>
#include <string>

namespace QebChannelParameterPaths
{
namespace
{

constexpr int32 pathFourCC(char a, char b, char c, char d)
{
    return static_cast<int32>((static_cast<uint32>(static_cast<uint8>(a)) << 24) |
                              (static_cast<uint32>(static_cast<uint8>(b)) << 16) |
                              (static_cast<uint32>(static_cast<uint8>(c)) << 8) |
                              static_cast<uint32>(static_cast<uint8>(d)));
}

struct Row
{
    int32 tag;
    std::string path;
};

std::array<Row, kRowCount> buildTable()
{
    std::array<Row, kRowCount> rows{};
    size_t n = 0;
    auto add = [&rows, &n](int32 tag, std::string path) { rows[n++] = Row{tag, std::move(path)}; };
    add(1025, "volume");
    add(1027, "mute");
    add(1028, "solo");
    add(4000, "selected");
    add(4001, "monitor");
    add(4002, "recordEnable");
    add(4015, "writeEnable");
    add(4016, "readEnable");
    add(4009, "allMeter");
    add(4010, "allMeterMax");
    add(4041, "edit");
    for (int i = 1; i <= 8; ++i)
        add(kNoTag, "quickControls:QuickControl" + std::to_string(i));
    add(1026, "panner:panX");
    add(pathFourCC('P', 'A', 'N', '1'), "panner:panY");
    add(pathFourCC('E', 'Q', 'E', '0'), "eqs:bypass");
    const char kinds[] = {'O', 'G', 'F', 'Q'};
    const char* names[] = {"on", "gain", "freq", "q"};
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 4; ++b)
            add(pathFourCC('E', 'Q', kinds[k], static_cast<char>('0' + b)),
                "eqs/band" + std::to_string(b + 1) + ":" + names[k]);
    add(1058, "sends:bypass");
    for (int s = 0; s < 8; ++s)
    {
        const std::string slot = "sends/slot" + std::to_string(s + 1) + ":";
        const char digit = static_cast<char>('0' + s);
        add(pathFourCC('F', 'X', 'G', digit), slot + "volume");
        add(pathFourCC('F', 'X', 'O', digit), slot + "on");
        add(pathFourCC('F', 'X', 'P', digit), slot + "prePost");
    }
    add(5052, "inserts:bypass");
    for (int s = 1; s <= 8; ++s)
    {
        const std::string slot = "inserts/slot" + std::to_string(s) + ":";
        add(5052 + s, slot + "on");
        add(kNoTag, slot + "bypass");
        add(5060 + s, slot + "edit");
    }
    add(kNoTag, "inputExtReturnProxy");
    add(kNoTag, "inputAuxProxy");
    add(kNoTag, "inputMixProxy");
    for (int i = 1; i <= 4; ++i)
        add(kNoTag, "inputStudioProxy" + std::to_string(i));
    add(kNoTag, "volumeMerger");
    add(kNoTag, "inputMergerSelected");
    add(kNoTag, "enableAlertDim");
    return rows;
}

const std::array<Row, kRowCount>& table()
{
    static const std::array<Row, kRowCount> rows = buildTable();
    return rows;
}

void insertPath(int32 offset, Veltraxon::String& out)
{
    out.printf("inserts/slot%d:[Tag:%d]", (offset >> 8) + 1, (offset & 255) + 4200);
}

} // namespace

bool getChannelParameterPath(int32 index, Veltraxon::String& out)
{
    if (index >= 0 && index < kRowCount)
    {
        out.assign(table()[static_cast<size_t>(index)].path.c_str());
        return true;
    }
    if (index >= kRowCount && index <= 4193)
    {
        insertPath(index - kRowCount, out);
        return true;
    }
    return false;
}

bool findChannelParameterPath(int32 tag, Veltraxon::String& out)
{
    if (tag >= 6000 && tag <= 10095)
    {
        insertPath(tag - 6000, out);
        return true;
    }
    for (const Row& row : table())
        if (row.tag == tag)
        {
            out.assign(row.path.c_str());
            return true;
        }
    return false;
}

int32 tagAt(int32 index)
{
    if (index < 0 || index >= kRowCount) return kNoTag;
    return table()[static_cast<size_t>(index)].tag;
}

} // namespace QebChannelParameterPaths
