// SPDX-License-Identifier: MIT
// Fuzz target: a script of operations run against the library and the
// reference model; any divergence, overread or undefined behaviour aborts.
// Built once per family: TAZEL_FUZZ_RUN names the harness entry point and
// TAZEL_FUZZ_NAME the family.
#include <stdio.h>
#include <stdlib.h>

#include "model/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const harness::Result r = harness::TAZEL_FUZZ_RUN(data, size);
    if (!r.ok) {
        (void)fprintf(stderr, "%s diverged from the model: %s\nsequence:\n%s", TAZEL_FUZZ_NAME, r.failure.c_str(),
                r.log.c_str());
        abort();
    }
    return 0;
}
