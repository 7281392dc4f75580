// libFuzzer's way into the target that QVAPO_FUZZ_TARGET names.

#include <cstdint>
#include <cstdlib>

#include "Fuzz/Targets/Targets.h"

namespace {

const qvapo::test::FuzzTarget& chosenTarget() {
    const char* name = std::getenv("QVAPO_FUZZ_TARGET");
    for (const auto& target : qvapo::test::kFuzzTargets) {
        // getenv gives null for an unset variable, which must not reach string_view; the loop then
        // ends at the throw.
        if (name && std::string_view(name) == target.name)
            return target;
    }
    throw std::invalid_argument("QVAPO_FUZZ_TARGET names no target");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the lookup runs once, on the first input.
    static const auto run = chosenTarget().run;
    run({reinterpret_cast<const char*>(data), size});
    return 0;
}
