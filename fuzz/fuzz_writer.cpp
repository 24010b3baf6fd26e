// Fuzz target: a script of writer operations run against the library and the
// reference model; any divergence, overread or undefined behaviour aborts.
#include <stdio.h>
#include <stdlib.h>

#include "model/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const harness::Result r = harness::run_writer_script(data, size);
    if (!r.ok) {
        fprintf(stderr, "writer diverged from the model: %s\nsequence:\n%s", r.failure.c_str(), r.log.c_str());
        abort();
    }
    return 0;
}
