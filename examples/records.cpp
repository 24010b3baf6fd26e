// SPDX-License-Identifier: MIT
// A record parser written with tazel.hpp: a little-endian container of
// typed records, each a u8 type and a u32 body length, then the body.  The
// container is written first (the lengths back-patched), then parsed; the
// last record claims a name longer than its body, and its sub-reader says so.
#include <stdio.h>

#include <tazel.hpp>

namespace {

enum : uint8_t { kPoint = 1, kLabel = 2 };

tazel_status write_container(tazel::writer &w) {
    struct { uint16_t id; int32_t x, y; const char *name; } points[] = {{7, -3, 12, "origin"}, {8, 250, -1, "far"}};
    tazel_status st = w.write_bytes("RECS", 4);
    for (const auto &p : points) {
        if (st == TAZEL_OK) st = w.write<uint8_t>(kPoint);
        auto len = w.reserve_u32();
        if (!len) return len.status();
        if (st == TAZEL_OK) st = w.write<uint16_t>(p.id);
        if (st == TAZEL_OK) st = w.write<int32_t>(p.x);
        if (st == TAZEL_OK) st = w.write<int32_t>(p.y);
        if (st == TAZEL_OK) st = w.write_string_u32(p.name);
        if (st == TAZEL_OK) st = w.patch_length_u32(*len);
    }
    // A label whose string prefix says 9 bytes where its body holds 3.
    const uint8_t bad[] = {kLabel, 7, 0, 0, 0, 9, 0, 0, 0, 'a', 'b', 'c'};
    if (st == TAZEL_OK) st = w.write_bytes(bad, sizeof bad);
    return st;
}

// One record's body, read inside its own sub-reader: nothing past the body
// can be read by mistake.
tazel_status print_record(uint8_t type, tazel::reader &body) {
    if (type == kPoint) {
        uint16_t id;
        int32_t x, y;
        if (tazel_status st = body.read_into(id, x, y); st != TAZEL_OK) return st;  // one test for three fields
        auto name = body.string_view_u32(64);
        if (!name) return name.status();
        printf("point %u (%d, %d) \"%.*s\"\n", unsigned(id), int(x), int(y), int(name->size()), name->data());
        return TAZEL_OK;
    }
    auto text = body.string_view_u32(64);
    if (!text) return text.status();
    printf("label \"%.*s\"\n", int(text->size()), text->data());
    return TAZEL_OK;
}

}  // namespace

int main() {
    auto w = tazel::writer::open(TAZEL_LITTLE_ENDIAN);
    if (!w || write_container(*w) != TAZEL_OK) return 1;

    auto r = tazel::reader::open(w->bytes().data(), w->size(), TAZEL_LITTLE_ENDIAN);
    if (!r) return 1;
    auto magic = r->view(4);
    if (!magic || std::string_view(reinterpret_cast<const char *>(magic->data()), 4) != "RECS") return 1;
    printf("%zu bytes\n", r->size());
    while (r->remaining() != 0) {
        const size_t at = r->tell();
        uint8_t type;
        uint32_t len;
        if (tazel_status st = r->read_into(type, len); st != TAZEL_OK) {
            printf("header at %zu: %s\n", at, tazel_strerror(st));
            return 1;
        }
        auto body = r->sub_reader(len);
        if (!body) {
            printf("record at %zu: body of %u bytes: %s\n", at, unsigned(len), body.message().data());
            return 1;
        }
        if (tazel_status st = print_record(type, *body); st != TAZEL_OK)
            printf("record at %zu: %s inside its %u-byte body\n", at, tazel_strerror(st), unsigned(len));
    }
    return 0;
}
