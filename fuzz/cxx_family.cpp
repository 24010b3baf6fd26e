// SPDX-License-Identifier: MIT
// The cxx fuzz family's entry: tazel.hpp's composites (run_cxx_script), its
// bit layer (run_bits_script, whose scripts begin with version 3) and its
// bulk members (run_runs_script, version 4), one target for all, so that
// each is fuzzed from the others' corpus too.  The bulk members' harness is
// left out of some builds (tests/model/CMakeLists.txt): there a script of
// version 4 runs as run_cxx_script does any version it does not know.
#include "model/harness.h"

namespace harness {

Result run_cxx_family_script(const uint8_t *script, size_t n) {
    const uint8_t version = n != 0 ? script[0] : 0;
    if (version == 3) return run_bits_script(script, n);
#if defined(TAZEL_FUZZ_RUNS)
    if (version == 4) return run_runs_script(script, n);
#endif
    return run_cxx_script(script, n);
}

}  // namespace harness
