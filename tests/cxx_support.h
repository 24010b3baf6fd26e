// SPDX-License-Identifier: MIT
// Helpers for the tests of tazel.hpp (the unit tables and the model
// harness): where a reader's cursor stands, bit position included.
#ifndef TAZEL_CXX_SUPPORT_H
#define TAZEL_CXX_SUPPORT_H

#include "tazel.hpp"
#include "test_support.h"

// The bit position is not an accessor: a copy of the reader, a second
// cursor, takes single bits until its byte position moves.  The reader
// itself is left as it was, its record included.
inline unsigned bit_pos_of(tazel::reader probe) {
    const size_t pos = probe.tell();
    if (pos == probe.size()) return 0;
    unsigned taken = 0;
    while (taken < 8 && probe.tell() == pos && probe.read_bits(1).has_value()) ++taken;
    return 8 - taken;
}

inline Cursor cursor_of(const tazel::reader &r) { return Cursor{r.tell(), bit_pos_of(r)}; }

#endif
