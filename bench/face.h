// SPDX-License-Identifier: MIT
// What the loops through tazel.hpp share (impl_tazel_cxx.cpp,
// impl_tazel_bulk.cpp): a reader or writer of the face around a loop.
#ifndef TAZEL_BENCH_FACE_H
#define TAZEL_BENCH_FACE_H

#include <string>
#include <vector>

#include "tazel.hpp"
#include "workloads.h"

namespace bench {

// As impl_tazel.cpp's with_reader: a reader that does not open delivers nothing.
template <typename Loop>
uint64_t with_reader(const std::vector<uint8_t> &bytes, tazel_endian order, Loop loop) {
    auto opened = tazel::reader::open(bytes, order);
    if (!opened) return 0;
    return loop(*opened);
}

template <typename Loop>
uint64_t with_writer(tazel_endian order, std::string *capture, Loop loop) {
    auto opened = tazel::writer::open(order);
    if (!opened) return 0;
    tazel::writer &w = *opened;
    loop(w);
    const tazel::bytes_view out = w.bytes();
    return digest(out.data(), out.size(), capture);
}

}  // namespace bench

#endif
