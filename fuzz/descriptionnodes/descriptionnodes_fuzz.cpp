// The node records of the GUI description, as the compiled cache keeps them:
// the first byte picks the node's kind (a row of the element table), the rest
// is the record its `load` reads, in the host's byte order or, with the first
// byte's top bit, reversed. A record read back is written again, and reading
// that must give the very same record; the node's attributes, written and
// read into a fresh node, must not fault.
#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/felementtable.h"
#include "gui/description/ftagnode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

std::vector<uint8_t> recordOf(const FTagNode& node, bool reversed)
{
    FMemoryStream stream;
    if (reversed) stream.setByteOrder(1);
    node.save(stream);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.getSize()));
    stream.seek(0, 0);
    stream.readRaw(bytes.data(), static_cast<int64>(bytes.size()));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const bool reversed = (data[0] & 0x80) != 0;
    std::unique_ptr<FTagNode> node(createNode((data[0] & 0x7F) % kElementCount));
    if (!node) return 0;
    FMemoryStream stream;
    stream.writeRaw(data + 1, static_cast<int64>(size - 1));
    stream.seek(0, 0);
    if (reversed) stream.setByteOrder(1);
    if (!node->load(stream)) return 0;
    node->isValid();
    // Whatever a record held can be written as attributes and read again.
    CmArray* attributes = newAttributeList();
    node->writeAttributes(*attributes);
    std::unique_ptr<FTagNode> reread(node->newInstance());
    reread->setAttributes(*attributes);
    reread->isValid();
    attributes->releaseRef();

    const std::vector<uint8_t> first = recordOf(*node, reversed);
    std::unique_ptr<FTagNode> again(node->newInstance());
    FMemoryStream copy;
    copy.writeRaw(first.data(), static_cast<int64>(first.size()));
    copy.seek(0, 0);
    if (reversed) copy.setByteOrder(1);
    if (!again->load(copy)) std::abort();
    if (recordOf(*again, reversed) != first) std::abort();
    return 0;
}
