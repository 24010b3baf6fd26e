// SPDX-License-Identifier: MIT
#include <stdlib.h>
#include <string.h>

#include <random>

#include "workloads.h"

namespace bench {

namespace {

void put_varint(std::vector<uint8_t> &out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

Inputs make() {
    Inputs in;
    std::mt19937_64 rng(42);
    in.random.resize(kMiB);
    for (auto &b : in.random) b = uint8_t(rng());
    for (int s = 0; s < 3; ++s) {
        while (in.varints[s].size() < kMiB) {
            uint64_t v;
            if (s == 0) v = rng() % 128;
            else if (s == 1) {
                const unsigned bytes = 1 + unsigned(rng() % 5);  // 1 to 5 bytes, uniformly
                const uint64_t lo = bytes == 1 ? 0 : uint64_t(1) << (7 * (bytes - 1));
                v = lo + rng() % ((uint64_t(1) << (7 * bytes)) - lo);
            } else v = (uint64_t(1) << 63) | rng();
            put_varint(in.varints[s], v);
            in.varint_values[s].push_back(v);
        }
    }
    while (in.strings.size() + 4 + kStringLen <= kMiB) {
        const uint32_t len = kStringLen;
        uint8_t prefix[4] = {uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
        in.strings.insert(in.strings.end(), prefix, prefix + 4);
        for (size_t k = 0; k < kStringLen; ++k) in.strings.push_back(uint8_t('a' + rng() % 26));
        ++in.string_count;
    }
    in.u32_values.resize(kMiB / 4);
    for (auto &v : in.u32_values) v = uint32_t(rng());
    return in;
}

}  // namespace

const Inputs &inputs() {
    static const Inputs in = make();
    return in;
}

uint8_t *raw_destination() {
    alignas(64) static uint8_t dst[kMiB];
    return dst;
}

std::vector<Impl> &registry() {
    static std::vector<Impl> impls;
    return impls;
}

size_t values_of(const char *w) {
    const Inputs &in = inputs();
    const std::string s = w;
    if (s == "read_u8") return kMiB;
    if (s == "read_u32_be" || s == "read_u32_le" || s.rfind("append_u32", 0) == 0) return kMiB / 4;
    if (s == "read_u64_be" || s == "read_u64_le") return kMiB / 8;
    if (s == "skip_16") return kMiB / 16;
    if (s == "varint_small" || s == "append_varint_small") return in.varint_values[0].size();
    if (s == "varint_mixed" || s == "append_varint_mixed") return in.varint_values[1].size();
    if (s == "varint_ten" || s == "append_varint_ten") return in.varint_values[2].size();
    if (s.rfind("bits_", 0) == 0) return kMiB * 8 / size_t(strtoul(s.c_str() + 5, nullptr, 10));
    if (s == "raw_16") return kMiB / 16;
    if (s == "raw_4k" || s == "append_raw_4k") return kMiB / kChunk;
    if (s == "raw_1m") return 1;
    if (s == "string_16") return in.string_count;
    return 1;
}

}  // namespace bench
