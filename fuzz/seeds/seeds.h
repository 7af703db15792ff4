#pragma once
// The seed writer: each harness's seeds, made by our own writers, so that
// fuzzing starts from what the program really reads. Seed functions register
// themselves; `fuzz_seeds <fuzz folder>` writes them all into
// <harness>/corpus under their own names, beside what merging kept there.

#include <cstdint>
#include <string>
#include <vector>

class FMemoryStream;

namespace Seeds {

using Bytes = std::vector<uint8_t>;

struct Seed
{
    std::string name;
    Bytes bytes;
};

using Writer = std::vector<Seed> (*)();

struct Registration
{
    Registration(const char* harness, Writer writer, bool regression = false);
};

Bytes contentOf(FMemoryStream& stream);
Bytes bytesOf(const std::string& text);

} // namespace Seeds

// Inputs that found a fault, rebuilt from our writers and damaged as the
// fault needs: written into <harness>/regression, next to what is there.
#define QUIVRA_REGRESSIONS(harness)                                                                \
    static std::vector<Seeds::Seed> regressions_##harness();                                       \
    static Seeds::Registration regressionRegistration_##harness(#harness, regressions_##harness, true); \
    static std::vector<Seeds::Seed> regressions_##harness()

#define QUIVRA_SEEDS(harness)                                                                      \
    static std::vector<Seeds::Seed> seeds_##harness();                                             \
    static Seeds::Registration seedRegistration_##harness(#harness, seeds_##harness);              \
    static std::vector<Seeds::Seed> seeds_##harness()
