// SPDX-License-Identifier: MIT
// The engine compiled under another version's name, as a static tazel of
// another release would hold it beside a program's own C++ reads.
#define TAZEL_ENGINE_VERSION v9_9_9
#include "tazel/engine/reader.hpp"

#include "other_version.h"

namespace {
using namespace tazel::engine;
}

other_read other_version_read(const unsigned char *data, size_t size) {
    reader_state r;
    open_reader(&r, data, size, layout::needs_swap(TAZEL_BIG_ENDIAN));
    other_read out{};
    out.u32_status = take_uint(&r, &out.u32);
    out.varint_status = read_leb128(&r, &out.varint, 10);
    out.cursor = static_cast<size_t>(r.cur - r.data);
    return out;
}

const void *other_version_decoder() { return reinterpret_cast<const void *>(&decode_varint); }
