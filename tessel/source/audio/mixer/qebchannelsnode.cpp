/*
 * Finds a channel node by its name and, when that misses, once more with the other synth prefix.
 */
#include "audio/mixer/qebchannelsnode.h"

#include <cstring>
#include <string>

namespace
{
constexpr const char8* kSynth = "Synth";
constexpr const char8* kSynthChannel = "SynthChannel";
} // namespace

QEBChannelsNode::QEBChannelsNode(FNode* owner) : PDeviceNode(kName, u"", owner) {}

FNode* QEBChannelsNode::findChild(const char8* id) const
{
    if (FNode* found = PDeviceNode::findChild(id)) return found;
    if (!id) return nullptr;
    std::string other;
    // The longer prefix goes first: "SynthChannel 3" also starts with "Synth" and would otherwise
    // become "SynthChannelChannel 3".
    if (std::strncmp(id, kSynthChannel, std::strlen(kSynthChannel)) == 0)
        other = std::string(kSynth) + (id + std::strlen(kSynthChannel));
    else if (std::strncmp(id, kSynth, std::strlen(kSynth)) == 0)
        other = std::string(kSynthChannel) + (id + std::strlen(kSynth));
    else
        return nullptr;
    return PDeviceNode::findChild(other.c_str());
}
