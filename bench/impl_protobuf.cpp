// SPDX-License-Identifier: MIT
// protobuf's CodedInputStream and CodedOutputStream.
#include <string.h>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include "formats.h"
#include "workloads.h"

namespace bench {
namespace {

using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;
using google::protobuf::io::StringOutputStream;

template <typename T>
uint64_t read_le(std::string *) {
    const Inputs &in = inputs();
    CodedInputStream s(in.random.data(), int(in.random.size()));
    uint64_t sum = 0;
    T v;
    if (sizeof(T) == 4) {
        while (s.ReadLittleEndian32(reinterpret_cast<uint32_t *>(&v))) sum += v;
    } else {
        while (s.ReadLittleEndian64(reinterpret_cast<uint64_t *>(&v))) sum += v;
    }
    return sum;
}

uint64_t skip_16(std::string *) {
    const Inputs &in = inputs();
    CodedInputStream s(in.random.data(), int(in.random.size()));
    uint64_t n = 0;
    while (s.Skip(16)) ++n;
    return n;
}

template <int S>
uint64_t varint64(std::string *) {
    const Inputs &in = inputs();
    CodedInputStream s(in.varints[S].data(), int(in.varints[S].size()));
    uint64_t sum = 0, v;
    while (s.ReadVarint64(&v)) sum += v;
    return sum;
}

uint64_t varint32_small(std::string *) {
    const Inputs &in = inputs();
    CodedInputStream s(in.varints[0].data(), int(in.varints[0].size()));
    uint64_t sum = 0;
    uint32_t v;
    while (s.ReadVarint32(&v)) sum += v;
    return sum;
}

template <size_t C>
uint64_t raw(std::string *) {
    uint8_t *const dst = raw_destination();
    const Inputs &in = inputs();
    CodedInputStream s(in.random.data(), int(in.random.size()));
    uint64_t sum = 0;
    while (s.ReadRaw(dst, int(C))) sum += dst[0] + dst[C - 1];
    return sum;
}

uint64_t strings(std::string *) {
    const Inputs &in = inputs();
    CodedInputStream s(in.strings.data(), int(in.strings.size()));
    char dst[64];
    uint64_t sum = 0;
    uint32_t len;
    while (s.ReadLittleEndian32(&len)) {
        if (len >= sizeof dst || !s.ReadRaw(dst, int(len))) break;
        dst[len] = 0;
        sum += len + uint8_t(dst[0]) + uint8_t(dst[kStringLen - 1]);
    }
    return sum;
}

// The wire format through the calls protobuf's generated parsers make.
template <typename Sink>
uint64_t wire(std::string *) {
    const Inputs &in = inputs();
    CodedInputStream s(in.wire.data(), int(in.wire.size()));
    uint8_t *const dst = raw_destination();
    uint64_t sum = 0, v;
    uint32_t x, len;
    for (;;) {
        const uint64_t tag = s.ReadTag();
        if (tag == 0) return sum;
        Sink::keep(tag);
        switch (tag & 7) {
            case kWireVarint:
                if (!s.ReadVarint64(&v)) return sum;
                break;
            case kWireFixed64:
                if (!s.ReadLittleEndian64(&v)) return sum;
                break;
            case kWireFixed32:
                if (!s.ReadLittleEndian32(&x)) return sum;
                v = x;
                break;
            case kWireBytes:
                if (!s.ReadVarint32(&len) || len > kWireMaxBytes || !s.ReadRaw(dst, int(len))) return sum;
                Sink::keep(len);
                sum = fold_bytes(sum, tag, dst, len);
                continue;
            default: return sum;
        }
        Sink::keep(v);
        sum = fold_field(sum, tag, v);
    }
}

uint64_t append_u32_le(std::string *capture) {
    std::string out;
    {
        StringOutputStream sink(&out);
        CodedOutputStream s(&sink);
        for (uint32_t v : inputs().u32_values) s.WriteLittleEndian32(v);
    }
    return digest(reinterpret_cast<const uint8_t *>(out.data()), out.size(), capture);
}

template <int S>
uint64_t append_varint(std::string *capture) {
    std::string out;
    {
        StringOutputStream sink(&out);
        CodedOutputStream s(&sink);
        for (uint64_t v : inputs().varint_values[S]) s.WriteVarint64(v);
    }
    return digest(reinterpret_cast<const uint8_t *>(out.data()), out.size(), capture);
}

uint64_t append_raw_4k(std::string *capture) {
    std::string out;
    {
        StringOutputStream sink(&out);
        CodedOutputStream s(&sink);
        const Inputs &in = inputs();
        for (size_t off = 0; off < in.random.size(); off += kChunk) s.WriteRaw(in.random.data() + off, int(kChunk));
    }
    return digest(reinterpret_cast<const uint8_t *>(out.data()), out.size(), capture);
}

const Register registered{
    {"read_u32_le", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, read_le<uint32_t>, 0},
    {"read_u64_le", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, read_le<uint64_t>, 0},
    {"skip_16", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, skip_16, 0},
    {"varint_small", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, varint64<0>, 0},
    {"varint_small", "protobuf32" BENCH_PEER_SUFFIX, Kind::exported_peer, varint32_small, 0},
    {"varint_mixed", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, varint64<1>, 0},
    {"varint_ten", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, varint64<2>, 0},
    {"raw_16", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, raw<16>, 0},
    {"raw_4k", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, raw<kChunk>, 0},
    {"raw_1m", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, raw<kMiB>, 0},
    {"string_16", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, strings, 0},
    {"format_wire", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, wire<Fold>, 0},
    {"format_wire_mem", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, wire<Escape>, 0},
    {"append_u32_le", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, append_u32_le, 0},
    {"append_varint_small", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, append_varint<0>, 0},
    {"append_varint_mixed", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, append_varint<1>, 0},
    {"append_varint_ten", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, append_varint<2>, 0},
    {"append_raw_4k", "protobuf" BENCH_PEER_SUFFIX, Kind::exported_peer, append_raw_4k, 0},
};

}  // namespace
}  // namespace bench
