/*
 * Collects one selection value through a small state machine: takeWhole goes straight from waiting
 * to done, while takeAnnouncement opens a run of takePiece calls. A take call that does not fit
 * the state fails the transfer, even one already done, and drops the bytes.
 */
#include "platform/display/selectiontransfer.h"

#include "platform/display/dropdata.h"

namespace Platform
{

SelectionTransfer::State SelectionTransfer::failWith()
{
    data.clear();
    data.shrink_to_fit();
    state = State::kFailed;
    return state;
}

SelectionTransfer::State SelectionTransfer::takeWhole(int format, const uint8_t* bytes, size_t size)
{
    if (state != State::kWaiting) return failWith();
    if (format != 8 || size > maxBytes || (size > 0 && !bytes)) return failWith();
    data.assign(reinterpret_cast<const char*>(bytes), size);
    state = State::kDone;
    return state;
}

SelectionTransfer::State SelectionTransfer::takeAnnouncement(uint64_t announcedSize)
{
    if (state != State::kWaiting) return failWith();
    // The announced size is only a lower bound: it cannot be trusted to
    // reserve memory, but one beyond the bound fails at once.
    if (announcedSize > maxBytes) return failWith();
    state = State::kIncremental;
    return state;
}

SelectionTransfer::State SelectionTransfer::takePiece(int format, const uint8_t* bytes, size_t size)
{
    if (state != State::kIncremental) return failWith();
    // Checked before the format, since an empty piece ends the transfer whatever its format.
    if (size == 0)
    {
        state = State::kDone;
        return state;
    }
    // The subtraction cannot wrap, as data never exceeds maxBytes: with a bound of 100 and 90
    // held, a piece of 11 fails.
    if (format != 8 || !bytes || size > maxBytes - data.size()) return failWith();
    data.append(reinterpret_cast<const char*>(bytes), size);
    return state;
}

std::string SelectionTransfer::getText() const
{
    return DropData::readText(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

} // namespace Platform
