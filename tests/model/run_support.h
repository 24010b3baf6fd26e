// SPDX-License-Identifier: MIT
// What every harness's run is made of: a script's bytes taken one at a
// time, and the verdict the comparisons build (the first divergence, each
// operation counted and logged).
#ifndef TAZEL_MODEL_RUN_SUPPORT_H
#define TAZEL_MODEL_RUN_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "harness.h"
#include "tazel.h"
#include "test_support.h"

namespace harness {

// Past the end of its bytes a script reads as zeros.
struct ScriptBytes {
    const uint8_t *p;
    size_t n;
    size_t i = 0;
    ScriptBytes(const uint8_t *bytes, size_t size) : p(bytes), n(size) {}
    bool done() const { return i >= n; }
    uint8_t byte() { return i < n ? p[i++] : 0; }
    uint64_t u64() {
        uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v = v << 8 | byte();
        return v;
    }
};

// The data of a script of the face's families, after its version: 2 bytes
// of length (little-endian, the low 11 bits), 1 byte of set-up, then the
// bytes, cut to what the script holds and copied next to an inaccessible
// page.
inline GuardedBytes take_data(ScriptBytes &s, uint8_t *setup) {
    size_t len = s.byte();
    len |= size_t(s.byte() & 0x07) << 8;
    *setup = s.byte();
    if (len > s.n - s.i) len = s.n > s.i ? s.n - s.i : 0;
    const uint8_t *at = s.p + s.i;
    s.i += len;
    return GuardedBytes(at, len);
}

// A byte order for tazel.hpp from a script byte: either order, mostly, or
// one that is neither.
inline tazel_endian face_order(uint8_t b) {
    static const uint32_t orders[] = {0, 1, 0, 1, 0, 1, 0, 1, 2, 0xFFFFFFFFu};
    return tazel_endian(orders[b % 10]);
}

// A count from a script byte: below `small`, mostly, or near `left` (the
// bytes left), or huge: SIZE_MAX and just below, or just above `huge`.
inline size_t face_count(uint8_t b, size_t left, size_t small, size_t huge) {
    const size_t k = b % 4;
    switch (b >> 5) {
        case 0: case 1: case 2: return b % small;
        case 3: case 4: return left >= k ? left - k : 0;
        case 5: return left + k;
        case 6: return SIZE_MAX - k;
        default: return huge + k;
    }
}

struct Verdict {
    Result &result;
    // Keeps the first failure; answers cond.
    bool check(bool cond, const std::string &what) {
        if (!cond && result.ok) {
            result.ok = false;
            result.failure = what;
        }
        return cond;
    }
    // One operation: logged, counted, its status held to the model's.
    void status(tazel_status lib, tazel_status ref, const std::string &what) {
        ++result.operations;
        result.log += what + " -> " + tazel_strerror(lib) + "\n";
        check(lib == ref, what + ": library answered " + tazel_strerror(lib) + ", model " + tazel_strerror(ref));
    }
};

}  // namespace harness

#endif
