// SPDX-License-Identifier: MIT
// The cxx fuzz family's entry: tazel.hpp's composites (run_cxx_script) and
// its bit layer (run_bits_script, whose scripts begin with version 3), one
// target for both, so that each is fuzzed from the other's corpus too.
#include "model/harness.h"

namespace harness {

Result run_cxx_family_script(const uint8_t *script, size_t n) {
    return n != 0 && script[0] == 3 ? run_bits_script(script, n) : run_cxx_script(script, n);
}

}  // namespace harness
