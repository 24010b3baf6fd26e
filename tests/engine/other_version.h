// SPDX-License-Identifier: MIT
#ifndef TAZEL_TESTS_OTHER_VERSION_H
#define TAZEL_TESTS_OTHER_VERSION_H

#include <stddef.h>
#include <stdint.h>

#include "tazel.h"

struct other_read {
    uint32_t u32;
    uint64_t varint;
    tazel_status u32_status;
    tazel_status varint_status;
    size_t cursor;
};

// A read through the engine named v9_9_9: a big-endian u32, then a varint.
other_read other_version_read(const unsigned char *data, size_t size);
// That engine's out-of-line varint decoder.
const void *other_version_decoder();

#endif
