// SPDX-License-Identifier: MIT
// The writer's allocations, observed for real: this executable defines
// malloc, calloc, realloc and free itself, so the library's calls land here.
// Each is recorded while a test watches, any chosen call can be made to
// fail, and realloc can be made to always move the block and poison the old
// one, so a write that still reads the old buffer gives itself away; the
// moved block carries a canary behind its end, so a write past the capacity
// gives itself away too, sanitizer or not.  A malloc can also be made to
// hand out more than it was asked, the rest standing for the caller's own
// memory right behind the writer's buffer.  tazel.hpp's reader is watched
// too: it must never call the allocator.
#include <malloc.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tazel.hpp"
#include "test_support.h"

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

namespace {

enum class Kind { malloc_, calloc_, realloc_, free_ };

struct Call {
    Kind kind;
    size_t size;  // bytes asked for (calloc: count * size)
    bool failed;
};

// Plain globals: the allocator runs before and after main and must not allocate itself.
struct Watch {
    bool on = false;
    bool moving_realloc = false;
    int fail_call = -1;  // index among the watched calls, -1 for none
    int count = 0;
    Call calls[256];
    uint8_t *moved = nullptr;  // the last block a moving realloc handed out
    size_t moved_size = 0;
    // With over_allocate set, a malloc of n bytes takes n + over_allocate;
    // a moving realloc of that block copies and poisons only the n, and
    // keeps the block (the test frees it), so the rest stays readable.
    size_t over_allocate = 0;
    uint8_t *over_block = nullptr;
    size_t over_asked = 0;
} g_watch;

constexpr size_t kCanary = 16;
constexpr uint8_t kCanaryByte = 0xCA;

bool note(Kind kind, size_t size) {
    if (!g_watch.on) return false;
    const bool fail = g_watch.count == g_watch.fail_call;
    if (g_watch.count < 256) g_watch.calls[g_watch.count] = Call{kind, size, fail};
    ++g_watch.count;
    return fail;
}

}  // namespace

extern "C" {

void *malloc(size_t n) {
    if (note(Kind::malloc_, n)) return nullptr;
    if (!g_watch.on || g_watch.over_allocate == 0) return __libc_malloc(n);
    auto *block = static_cast<uint8_t *>(__libc_malloc(n + g_watch.over_allocate));
    g_watch.over_block = block;
    g_watch.over_asked = n;
    return block;
}

void *calloc(size_t count, size_t size) {
    if (note(Kind::calloc_, count * size)) return nullptr;
    return __libc_calloc(count, size);
}

void *realloc(void *p, size_t n) {
    if (note(Kind::realloc_, n)) return nullptr;
    if (!g_watch.moving_realloc || p == nullptr) return __libc_realloc(p, n);
    auto *moved = static_cast<uint8_t *>(__libc_malloc(n + kCanary));
    if (moved == nullptr) return nullptr;
    memset(moved + n, kCanaryByte, kCanary);
    const bool over = p == g_watch.over_block;
    const size_t old = over ? g_watch.over_asked : malloc_usable_size(p);
    const size_t kept = old < n ? old : n;
    memcpy(moved, p, kept);
    memset(moved + kept, 0xDD, n - kept);  // the grown part holds nothing it could be mistaken for
    memset(p, 0xDD, old);
    if (!over) __libc_free(p);
    g_watch.moved = moved;
    g_watch.moved_size = n;
    return moved;
}

void free(void *p) {
    if (p != nullptr) note(Kind::free_, 0);
    __libc_free(p);
}

}  // extern "C"

namespace {

// Watches the allocator for the life of a test block.
struct AllocWatch {
    explicit AllocWatch(int fail_call = -1, bool moving = false) {
        g_watch.count = 0;
        g_watch.fail_call = fail_call;
        g_watch.moving_realloc = moving;
        g_watch.over_allocate = 0;
        g_watch.over_block = nullptr;
        g_watch.on = true;
    }
    ~AllocWatch() { stop(); }
    void stop() { g_watch.on = false; }
    // Looking stops the watch: the test's own allocations must not count.
    // Copied element by element: g++ 12 at -O3 misreads a vector built from
    // the global array's pointer range as freeing a non-heap pointer.
    std::vector<Call> calls() {
        stop();
        const int n = g_watch.count < 256 ? g_watch.count : 256;
        std::vector<Call> out;
        out.reserve(size_t(n));
        for (int i = 0; i < n; ++i) out.push_back(g_watch.calls[i]);
        return out;
    }
    // Nothing was written behind the last block a moving realloc handed out.
    static bool canary_intact() {
        for (size_t i = 0; i < kCanary; ++i)
            if (g_watch.moved[g_watch.moved_size + i] != kCanaryByte) return false;
        return true;
    }
    std::vector<size_t> sizes(Kind kind) {
        std::vector<size_t> out;
        for (const Call &c : calls())
            if (c.kind == kind) out.push_back(c.size);
        return out;
    }
};

using Sizes = std::vector<size_t>;

std::vector<Kind> kinds(const std::vector<Call> &calls) {
    std::vector<Kind> out;
    out.reserve(calls.size());
    for (const Call &c : calls) out.push_back(c.kind);
    return out;
}

TEST(WriterAlloc, OpenAllocatesHandleAndExactBuffer) {
    const struct { size_t asked; size_t buffer; } cases[] = {{0, 64}, {1, 1}, {100, 100}};
    for (const auto &c : cases) {
        AllocWatch watch;
        tazel_writer *w = tazelw_open(c.asked, TAZEL_BIG_ENDIAN);
        tazelw_close(w);
        const auto calls = watch.calls();
        ASSERT_NE(w, nullptr);
        // The handle, the buffer of exactly the capacity; close frees both.
        EXPECT_EQ(kinds(calls), (std::vector<Kind>{Kind::calloc_, Kind::malloc_, Kind::free_, Kind::free_}));
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[1].size, c.buffer);
    }
}

// The watch sees every allocation of the process, gtest's included, and a
// failing check allocates its message: each block takes the calls it saw
// (which stops the watch) before it checks anything.
TEST(WriterAlloc, FailedOpenLeavesNothingAllocated) {
    {
        AllocWatch watch(0);  // no handle
        tazel_writer *w = tazelw_open(0, TAZEL_BIG_ENDIAN);
        const auto seen = kinds(watch.calls());
        EXPECT_EQ(seen, std::vector<Kind>{Kind::calloc_});
        EXPECT_EQ(w, nullptr);
    }
    {
        AllocWatch watch(1);  // a handle but no buffer: the handle is freed again
        tazel_writer *w = tazelw_open(0, TAZEL_BIG_ENDIAN);
        const auto seen = kinds(watch.calls());
        EXPECT_EQ(seen, (std::vector<Kind>{Kind::calloc_, Kind::malloc_, Kind::free_}));
        EXPECT_EQ(w, nullptr);
    }
    {
        AllocWatch watch;
        tazel_writer *w = tazelw_open(0, tazel_endian(2));
        tazel_reader *r = tazel_open("x", 1, tazel_endian(2));
        const auto seen = watch.calls();
        EXPECT_TRUE(seen.empty()) << "a refused byte order allocates nothing";
        EXPECT_EQ(w, nullptr);
        EXPECT_EQ(r, nullptr);
    }
    {
        AllocWatch watch(0);
        tazel_reader *r = tazel_open("x", 1, TAZEL_BIG_ENDIAN);
        const auto seen = kinds(watch.calls());
        EXPECT_EQ(seen, std::vector<Kind>{Kind::calloc_});
        EXPECT_EQ(r, nullptr);
    }
    {
        AllocWatch watch;
        tazel_reader *r = tazel_open("x", 1, TAZEL_BIG_ENDIAN);
        tazel_close(r);
        const auto seen = kinds(watch.calls());
        EXPECT_EQ(seen, (std::vector<Kind>{Kind::calloc_, Kind::free_}));
        EXPECT_NE(r, nullptr);
    }
}

// The capacity cannot be queried; the sizes asked of realloc show it.
TEST(WriterAlloc, GrowthDoublesToExactlyTheCandidate) {
    const struct {
        const char *what;
        size_t cap;
        std::vector<size_t> writes;  // sizes of raw writes, in order
        Sizes reallocs;
    } cases[] = {
        {"1 -> 2 -> 4 -> 8", 1, {2, 1, 2, 1}, {2, 4, 8}},
        {"100 -> 200 -> 400", 100, {100, 1, 150, 1}, {200, 400}},
        {"60 + 8 -> 128", 64, {60, 8}, {128}},
        {"60 + 4 fits exactly", 64, {60, 4}, {}},
        {"65th byte", 0, {64, 1}, {128}},
        {"1000 bytes at once", 0, {1000}, {1024}},
        {"zero bytes into a full buffer", 4, {4, 0}, {}},
    };
    static const uint8_t src[1000] = {};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tazel_writer *w = tazelw_open(c.cap, TAZEL_BIG_ENDIAN);
        AllocWatch watch;
        for (size_t n : c.writes) ASSERT_EQ(tazelw_bytes(w, src, n), TAZEL_OK);
        const auto calls = watch.calls();
        EXPECT_EQ(calls.size(), c.reallocs.size()) << "nothing but the reallocs";
        EXPECT_EQ(watch.sizes(Kind::realloc_), c.reallocs);
        tazelw_close(w);
    }
}

TEST(WriterAlloc, EveryKindOfWriteGrowsOnceAndFitsAllocateNothing) {
    struct Write {
        const char *what;
        tazel_status (*call)(tazel_writer *, uint64_t);
        uint64_t value;
        size_t bytes;
    };
    std::vector<Write> writes;
    for (const FixedWrite &m : kFixedWrites) writes.push_back({m.name, m.call, 0x8001, m.width});
    const auto leb128 = [](tazel_writer *w, uint64_t v) { return tazelw_leb128(w, v); };
    writes.push_back({"leb128, ten bytes", leb128, UINT64_MAX, 10});
    writes.push_back({"leb128, one byte", leb128, 5, 1});
    // The value is the string's length; lengths whose growth from a full
    // buffer of 1 byte is one doubling (the prefix's, to 8).
    const auto string = [](tazel_writer *w, uint64_t n) { return tazelw_string_u32(w, "abc", size_t(n)); };
    writes.push_back({"string, empty", string, 0, 4});
    writes.push_back({"string, 3 bytes", string, 3, 7});
    for (const auto &c : writes) {
        SCOPED_TRACE(c.what);
        tazel_writer *w = tazelw_open(1, TAZEL_LITTLE_ENDIAN);
        ASSERT_EQ(tazelw_u8(w, 0xAA), TAZEL_OK);  // full
        {
            AllocWatch watch;
            ASSERT_EQ(c.call(w, c.value), TAZEL_OK);
            Sizes want;
            size_t cap = 1;
            while (cap < 1 + c.bytes) cap *= 2;
            want.push_back(cap);
            const Sizes grown = watch.sizes(Kind::realloc_);
            EXPECT_EQ(grown, want);
        }
        {
            // A refused growth: nothing appended, OOM recorded, the old bytes intact.
            const size_t len = tazelw_len(w);
            tazel_writer *full = tazelw_open(len, TAZEL_LITTLE_ENDIAN);
            ASSERT_EQ(tazelw_bytes(full, tazelw_data(w), len), TAZEL_OK);
            uint8_t *data = tazelw_data(full);
            AllocWatch watch(0);
            EXPECT_EQ(c.call(full, c.value), TAZEL_OOM);
            EXPECT_EQ(tazelw_last_error(full), TAZEL_OOM);
            EXPECT_EQ(tazelw_len(full), len);
            EXPECT_EQ(tazelw_data(full), data);
            EXPECT_EQ(Bytes(data, data + len), Bytes(tazelw_data(w), tazelw_data(w) + len));
            watch.stop();
            tazelw_close(full);
        }
        {
            tazel_writer *roomy = tazelw_open(64, TAZEL_LITTLE_ENDIAN);
            AllocWatch watch;
            ASSERT_EQ(c.call(roomy, c.value), TAZEL_OK);
            EXPECT_TRUE(watch.calls().empty()) << "a write that fits allocates nothing";
            watch.stop();
            tazelw_close(roomy);
        }
        {
            tazel_writer *exact = tazelw_open(c.bytes, TAZEL_LITTLE_ENDIAN);
            AllocWatch watch;
            ASSERT_EQ(c.call(exact, c.value), TAZEL_OK);
            EXPECT_TRUE(watch.calls().empty()) << "a write that fills the buffer exactly allocates nothing";
            watch.stop();
            EXPECT_EQ(tazelw_len(exact), c.bytes);
            tazelw_close(exact);
        }
        tazelw_close(w);
    }
}

TEST(WriterAlloc, RefusedGrowthChangesNothingAndTheWriterGoesOn) {
    tazel_writer *w = tazelw_open(4, TAZEL_BIG_ENDIAN);
    ASSERT_EQ(tazelw_u32(w, 0x01020304), TAZEL_OK);
    uint8_t *data = tazelw_data(w);
    {
        AllocWatch watch(0);
        EXPECT_EQ(tazelw_bytes(w, "abcdef", 6), TAZEL_OOM);
        EXPECT_EQ(tazelw_last_error(w), TAZEL_OOM);
        EXPECT_EQ(tazelw_len(w), 4u);
        EXPECT_EQ(tazelw_data(w), data);
        EXPECT_EQ(Bytes(data, data + 4), hex("01 02 03 04"));
    }
    // The retry succeeds, growing from the same capacity.
    AllocWatch watch;
    EXPECT_EQ(tazelw_bytes(w, "abcdef", 6), TAZEL_OK);
    const Sizes grown = watch.sizes(Kind::realloc_);
    EXPECT_EQ(grown, Sizes{16});
    EXPECT_EQ(tazelw_last_error(w), TAZEL_OK);
    watch.stop();
    tazelw_close(w);
}

TEST(WriterAlloc, StringKeepsItsPrefixWhenThePayloadCannotGrow) {
    tazel_writer *w = tazelw_open(4, TAZEL_BIG_ENDIAN);
    ASSERT_EQ(tazelw_u8(w, 0xEE), TAZEL_OK);
    {
        AllocWatch watch(1);  // the prefix grows (4 -> 8), the payload does not
        EXPECT_EQ(tazelw_string_u32(w, "hello", 5), TAZEL_OOM);
        const Sizes grown = watch.sizes(Kind::realloc_);
        EXPECT_EQ(grown, (Sizes{8, 16}));
    }
    EXPECT_EQ(tazelw_last_error(w), TAZEL_OOM);
    EXPECT_EQ(Bytes(tazelw_data(w), tazelw_data(w) + tazelw_len(w)), hex("EE 00 00 00 05"));
    {
        tazel_writer *full = tazelw_open(1, TAZEL_BIG_ENDIAN);
        ASSERT_EQ(tazelw_u8(full, 1), TAZEL_OK);
        AllocWatch watch(0);  // the prefix itself cannot grow
        const tazel_status s = tazelw_string_u32(full, "hello", 5);
        watch.stop();
        EXPECT_EQ(s, TAZEL_OOM);
        EXPECT_EQ(tazelw_len(full), 1u);
        tazelw_close(full);
    }
    {
        // The longest length passes the size test: the prefix is written and
        // only the payload's growth is refused, so the 4 GiB source is never read.
        AllocWatch watch(1);
        EXPECT_EQ(tazelw_string_u32(w, "x", 0xFFFFFFFF), TAZEL_OOM);
        EXPECT_EQ(tazelw_len(w), 9u);
    }
    tazelw_close(w);
}

// With a realloc that always moves and poisons the old block, a source
// taken from tazelw_data() still yields the bytes it held at the call.
TEST(WriterAlloc, OwnBufferAsSourceSurvivesAMove) {
    tazel_writer *w = tazelw_open(4, TAZEL_BIG_ENDIAN);
    ASSERT_EQ(tazelw_u32(w, 0x01020304), TAZEL_OK);
    AllocWatch watch(-1, true);
    ASSERT_EQ(tazelw_bytes(w, tazelw_data(w), 4), TAZEL_OK);          // 4 -> 8
    ASSERT_EQ(tazelw_bytes(w, tazelw_data(w) + 1, 3), TAZEL_OK);      // 8 -> 16
    ASSERT_EQ(tazelw_string_u32(w, reinterpret_cast<const char *>(tazelw_data(w)) + 3, 8), TAZEL_OK);  // 16 -> 32
    const Sizes grown = watch.sizes(Kind::realloc_);
    EXPECT_EQ(grown, (Sizes{8, 16, 32}));
    EXPECT_EQ(Bytes(tazelw_data(w), tazelw_data(w) + tazelw_len(w)),
              hex("01 02 03 04  01 02 03 04  02 03 04  00 00 00 08  04 01 02 03 04 02 03 04"));
    tazelw_close(w);
}

// A source that runs past the written bytes is copied forward byte by byte,
// from the moved buffer; when that write fills the grown buffer exactly, not
// one byte lands behind it.
TEST(WriterAlloc, OwnBufferPastTheWrittenBytesStaysInside) {
    tazel_writer *w = tazelw_open(4, TAZEL_BIG_ENDIAN);
    ASSERT_EQ(tazelw_u32(w, 0x01020304), TAZEL_OK);
    AllocWatch watch(-1, true);
    const tazel_status s = tazelw_bytes(w, tazelw_data(w) + 2, 4);  // 4 -> 8, then full
    const Sizes grown = watch.sizes(Kind::realloc_);
    EXPECT_EQ(s, TAZEL_OK);
    EXPECT_EQ(grown, Sizes{8});
    EXPECT_TRUE(AllocWatch::canary_intact());
    EXPECT_EQ(Bytes(tazelw_data(w), tazelw_data(w) + tazelw_len(w)), hex("01 02 03 04 03 04 03 04"));
    tazelw_close(w);
}

// A source that starts exactly where the writer's buffer ends is not the
// writer's own: here it is the caller's memory right behind a full buffer.
// When the write grows the buffer and the buffer moves, the bytes must still
// come from the caller's memory, not from the new buffer's tail.
TEST(WriterAlloc, SourceRightBehindTheBufferIsTheCallers) {
    const uint8_t callers[8] = {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58};
    const struct {
        const char *what;
        tazel_status (*call)(tazel_writer *, const uint8_t *src);
        const char *bytes;
    } cases[] = {
        {"bytes", [](tazel_writer *w, const uint8_t *src) { return tazelw_bytes(w, src, 8); },
         "01 02 03 04  51 52 53 54 55 56 57 58"},
        {"string", [](tazel_writer *w, const uint8_t *src) {
             return tazelw_string_u32(w, reinterpret_cast<const char *>(src), 8);
         },
         "01 02 03 04  00 00 00 08  51 52 53 54 55 56 57 58"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AllocWatch watch(-1, true);
        g_watch.over_allocate = sizeof callers;
        tazel_writer *w = tazelw_open(4, TAZEL_BIG_ENDIAN);
        g_watch.over_allocate = 0;
        ASSERT_NE(w, nullptr);
        uint8_t *const block = g_watch.over_block;
        ASSERT_EQ(tazelw_data(w), block);
        memcpy(block + 4, callers, sizeof callers);
        ASSERT_EQ(tazelw_u32(w, 0x01020304), TAZEL_OK);  // full
        const tazel_status s = c.call(w, block + 4);
        const uint8_t *moved_to = tazelw_data(w);
        watch.stop();
        EXPECT_EQ(s, TAZEL_OK);
        EXPECT_NE(moved_to, block) << "the buffer moved";
        EXPECT_TRUE(AllocWatch::canary_intact());
        EXPECT_EQ(Bytes(tazelw_data(w), tazelw_data(w) + tazelw_len(w)), hex(c.bytes));
        tazelw_close(w);
        free(block);
    }
}

// A varint of 2 to 9 bytes that exactly fills the buffer its own growth made
// (the room then short of the longest form, so it is stored byte by byte):
// not one byte behind it.
TEST(WriterAlloc, VarintThatFillsAGrownBufferStoresNothingBehindIt) {
    const uint64_t values[] = {0x3FB7, 0x1FDB97, 0xFEDCBA9, 0x7F6E5D4C3, 0x3FB72EA61D9, 0x1FDB97530ECA8,
                               0xFEDCBA98765432, 0x7F6E5D4C3B2A1908};
    for (size_t size = 2; size <= 9; ++size) {
        SCOPED_TRACE(size);
        // size bytes fill the opening capacity, so the growth doubles it to exactly size + size.
        tazel_writer *w = tazelw_open(size, TAZEL_BIG_ENDIAN);
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(tazelw_u8(w, 0xEE), TAZEL_OK);
        AllocWatch watch(-1, true);
        const tazel_status s = tazelw_leb128(w, values[size - 2]);
        const Sizes grown = watch.sizes(Kind::realloc_);
        EXPECT_EQ(s, TAZEL_OK);
        EXPECT_EQ(grown, Sizes{2 * size});
        EXPECT_EQ(tazelw_len(w), 2 * size);
        EXPECT_TRUE(AllocWatch::canary_intact());
        tazelw_close(w);
    }
}

// tazel.hpp's writer holds the engine's state, not a handle: opening it
// allocates its buffer alone, a buffer that cannot be had answers TAZEL_OOM
// (the C open answers NULL for it and for a refused order alike), and its
// composite writes append nothing when an allocation fails.
TEST(WriterAlloc, CxxWriterAllocatesItsBufferAlone) {
    {
        AllocWatch watch;
        {
            auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 100);
            // The buffer escapes: a compiler may drop an allocation nothing
            // uses (clang does, with the writer inlined).
            const uint8_t *volatile seen = w ? w->bytes().data() : nullptr;
            (void)seen;
        }
        const auto calls = watch.calls();
        EXPECT_EQ(kinds(calls), (std::vector<Kind>{Kind::malloc_, Kind::free_}));
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].size, 100u);
    }
    {
        AllocWatch watch(0);
        const tazel_status st = tazel::writer::open(TAZEL_BIG_ENDIAN).status();
        const auto seen = kinds(watch.calls());
        EXPECT_EQ(st, TAZEL_OOM);
        EXPECT_EQ(seen, std::vector<Kind>{Kind::malloc_}) << "nothing to free";
    }
    {
        AllocWatch watch;
        const tazel_status st = tazel::writer::open(tazel_endian(2)).status();
        const auto seen = watch.calls();
        EXPECT_EQ(st, TAZEL_INVALID_ARG);
        EXPECT_TRUE(seen.empty()) << "a refused byte order allocates nothing";
    }
    // leb128_prefixed: the inner writer's buffer, then one growth of the
    // parent for prefix and payload, whether the payload leaves room in the
    // inner buffer (8 bytes) or fills it (64); either failure appends nothing.
    for (size_t payload : {8, 64}) {
        for (int fail : {-1, 0, 1}) {
            SCOPED_TRACE(testing::Message() << payload << " bytes, failing call " << fail);
            auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 1).value();
            AllocWatch watch(fail);
            const tazel_status st = w.leb128_prefixed([&](tazel::writer &m) {
                tazel_status s = TAZEL_OK;
                for (size_t i = 0; i < payload && s == TAZEL_OK; ++i) s = m.write<uint8_t>(7);
                return s;
            });
            const auto seen = watch.calls();
            EXPECT_EQ(kinds(seen), (fail == 0 ? std::vector<Kind>{Kind::malloc_}
                                              : std::vector<Kind>{Kind::malloc_, Kind::realloc_, Kind::free_}));
            EXPECT_EQ(st, fail == -1 ? TAZEL_OK : TAZEL_OOM);
            EXPECT_EQ(w.size(), fail == -1 ? 1 + payload : 0u);
        }
    }
    // write_bytes_leb128: one growth for prefix and payload together; when it
    // is refused, neither is appended, and the retry grows the same way.
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 4).value();
    ASSERT_EQ(w.write<uint16_t>(0x0A0B), TAZEL_OK);
    static const uint8_t payload[200] = {};
    {
        AllocWatch watch(0);
        const tazel_status st = w.write_bytes_leb128(tazel::bytes_view(payload, sizeof payload));
        const Sizes grown = watch.sizes(Kind::realloc_);
        EXPECT_EQ(st, TAZEL_OOM);
        EXPECT_EQ(grown, Sizes{256});
        EXPECT_EQ(w.last_error(), TAZEL_OOM);
        EXPECT_EQ(Bytes(w.bytes().begin(), w.bytes().end()), hex("0A 0B")) << "not the prefix alone";
    }
    {
        AllocWatch watch;
        const tazel_status st = w.write_string_leb128(std::string_view(reinterpret_cast<const char *>(payload), 200));
        const Sizes grown = watch.sizes(Kind::realloc_);
        EXPECT_EQ(st, TAZEL_OK);
        EXPECT_EQ(grown, Sizes{256});
        EXPECT_EQ(w.size(), 2u + 2 + 200);
    }
    // Its own bytes as the source, through a growth that moves the buffer.
    auto own = tazel::writer::open(TAZEL_BIG_ENDIAN, 4).value();
    ASSERT_EQ(own.write<uint16_t>(0x0A0B), TAZEL_OK);
    AllocWatch watch(-1, true);
    const tazel_status st = own.write_bytes_leb128(own.bytes());
    const Sizes grown = watch.sizes(Kind::realloc_);
    EXPECT_EQ(st, TAZEL_OK);
    EXPECT_EQ(grown, Sizes{8});
    EXPECT_TRUE(AllocWatch::canary_intact());
    EXPECT_EQ(Bytes(own.bytes().begin(), own.bytes().end()), hex("0A 0B  02  0A 0B"));
}

// A reader allocates nothing: from its open to its end, through a nested
// parse (sub-readers four deep, copies, every kind of read, failures
// included), no call reaches the allocator.  The container is written
// before the watch; the parse notes what it read and the notes are looked
// at after it.
TEST(CxxReaderAlloc, NestedParseAllocatesNothing) {
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN).value();
    auto box = [&](const char *type, const std::function<void(tazel::writer &)> &body) {
        auto mark = w.reserve_u32().value();
        ASSERT_EQ(w.write_bytes(type, 4), TAZEL_OK);
        body(w);
        ASSERT_EQ(w.patch_u32(mark, uint32_t(w.size() - mark.offset)), TAZEL_OK);
    };
    ASSERT_EQ(w.write_bytes("TZL1", 4), TAZEL_OK);
    box("fixd", [](tazel::writer &b) {
        ASSERT_EQ(b.write<uint8_t>(0x81), TAZEL_OK);
        ASSERT_EQ(b.write<int8_t>(-2), TAZEL_OK);
        ASSERT_EQ(b.write<uint16_t>(0x1234), TAZEL_OK);
        ASSERT_EQ(b.write<long long>(-5), TAZEL_OK);
        ASSERT_EQ(b.write<float>(1.5f), TAZEL_OK);
        ASSERT_EQ(b.write<double>(-2.25, TAZEL_LITTLE_ENDIAN), TAZEL_OK);
        ASSERT_EQ(b.write<uint32_t>(0x89ABCDEF, TAZEL_LITTLE_ENDIAN), TAZEL_OK);
        ASSERT_EQ(b.write_u24(0xABCDEF), TAZEL_OK);
        ASSERT_EQ(b.write_i24(-6, TAZEL_LITTLE_ENDIAN), TAZEL_OK);
    });
    box("vars", [](tazel::writer &b) {
        ASSERT_EQ(b.write_leb128(300), TAZEL_OK);
        ASSERT_EQ(b.write_leb128(UINT64_MAX), TAZEL_OK);
        ASSERT_EQ(b.write_string_leb128("hello"), TAZEL_OK);
        ASSERT_EQ(b.write_bytes_leb128(tazel::bytes_view(reinterpret_cast<const uint8_t *>("xyz"), 3)), TAZEL_OK);
        ASSERT_EQ(b.write_string_u32("abc"), TAZEL_OK);
        ASSERT_EQ(b.write_bytes("nul\0ASCI", 8), TAZEL_OK);
    });
    box("bits", [](tazel::writer &b) {
        tazel::bit_writer bits(b);
        ASSERT_EQ(bits.write_bits(5, 3), TAZEL_OK);
        ASSERT_EQ(bits.write_ue(7), TAZEL_OK);
        ASSERT_EQ(bits.write_se(-3), TAZEL_OK);
        ASSERT_EQ(bits.write_bits(0x1FFF, 13), TAZEL_OK);
        ASSERT_EQ(bits.align(), TAZEL_OK);
        ASSERT_EQ(b.write_bytes("\xEE\xEE\x00\x00\x01\xB3\x42", 7), TAZEL_OK);
    });
    box("nest", [&](tazel::writer &) {
        box("in1 ", [&](tazel::writer &) {
            box("in2 ", [&](tazel::writer &b) {
                ASSERT_EQ(b.write<uint32_t>(0xC0FFEE), TAZEL_OK);
                box("in3 ", [](tazel::writer &c) { ASSERT_EQ(c.write<uint16_t>(0xBEEF), TAZEL_OK); });
            });
        });
    });
    ASSERT_EQ(w.write<uint32_t>(0x100), TAZEL_OK);  // a box that claims more than is left
    ASSERT_EQ(w.write_bytes("cut!", 4), TAZEL_OK);
    const Bytes data(w.bytes().begin(), w.bytes().end());

    uint64_t notes[64] = {};
    size_t noted = 0;
    auto note = [&](uint64_t v) {
        if (noted < 64) notes[noted] = v;
        ++noted;
    };
    size_t boxes = 0, deepest = 0, failures = 0;
    // Every box: its type, then its body through a sub-reader; "nest" goes
    // down by the same walk.
    std::function<void(tazel::reader &, size_t)> walk = [&](tazel::reader &r, size_t depth) {
        while (r.remaining() != 0) {
            const size_t at = r.absolute_tell();
            uint32_t size = 0;
            if (r.read_into(size) != TAZEL_OK) return;
            auto type = r.text_view(4);
            auto body = size < 8 ? tazel::result<tazel::reader>::fail(TAZEL_RANGE) : r.sub_reader(size - 8);
            if (!type || !body) {
                ++failures;
                return;
            }
            ++boxes;
            if (depth > deepest) deepest = depth;
            tazel::reader &b = *body;
            note(b.absolute_tell() - at);  // 8: the body follows its header, at every depth
            if (*type == "fixd") {
                uint8_t u8 = 0;
                int8_t i8 = 0;
                uint16_t u16 = 0;
                note(r.peek<uint32_t>().value_or(0));  // the parent's next box
                if (b.read_into(u8, i8, u16) == TAZEL_OK) note(u8 + uint64_t(uint8_t(i8)) + u16);
                note(uint64_t(b.read<long long>().value_or(0)));
                note(uint64_t(b.read<float>().value_or(0) * 4));
                note(uint64_t(-b.read<double>(TAZEL_LITTLE_ENDIAN).value_or(0) * 4));
                {
                    auto scope = b.with_order(TAZEL_LITTLE_ENDIAN);
                    note(b.read<uint32_t>().value_or(0));
                }
                note(b.read_u24().value_or(0));
                note(uint64_t(int64_t(b.read_i24(TAZEL_LITTLE_ENDIAN).value_or(0))));
                note(b.read_at<uint16_t>(2).value_or(0));
                note(b.read<uint8_t>().status());  // the end of the body
            } else if (*type == "vars") {
                note(b.read_leb128().value_or(0));
                note(b.read_leb128(10).value_or(0));
                note(b.read_leb128(0).status());  // no byte allowed: refused, nothing moved
                note(b.string_view_leb128(8).value_or("") == "hello");
                note(b.view_leb128(2).status());  // too large: the cursor stays
                note(b.view_leb128(3).value_or(tazel::bytes_view()).size());
                char buf[8];
                note(b.read_string_u32(buf, 2, 8).status());  // no room: put back
                note(b.string_view_u32(3).value_or("") == "abc");
                note(b.cstring_view(8).value_or("") == "nul");
                note(b.read_ascii(buf, 4) == TAZEL_OK && memcmp(buf, "ASCI", 4) == 0);
                note(b.cstring_view(8).status());
                tazel::reader again = b;  // a second cursor, back over the whole body
                note(again.seek(0) == TAZEL_OK && again.skip(2) == TAZEL_OK && again.seek_relative(-1) == TAZEL_OK);
                note(again.seek_from_end(4) == TAZEL_OK && again.read_bytes(buf, 4) == TAZEL_OK && memcmp(buf, "ASCI", 4) == 0);
                note(b.tell() == again.tell());
            } else if (*type == "bits") {
                note(b.read_bits(3).value_or(0));
                note(b.read_ue().value_or(0));
                note(uint64_t(int64_t(b.read_se().value_or(0))));
                note(b.read_bits<uint16_t>(13).value_or(0));
                note(b.read_bits<uint8_t>(9).status());  // wider than its type
                note(b.scan_u32(0xFFFFFF00u, 0x00000100u).value_or(0));
                note(b.view(4).value_or(tazel::bytes_view()).size());
                note(b.view_at(0, 1).value_or(tazel::bytes_view())[0]);
                note(b.read_bits(16).status());  // one byte is left
            } else if (*type == "nest" || *type == "in1 " || *type == "in2 " || *type == "in3 ") {
                if (*type == "in2 ") note(b.read<uint32_t>().value_or(0));
                if (*type == "in3 ") note(b.read<uint16_t>().value_or(0));
                walk(b, depth + 1);
            }
        }
    };

    AllocWatch watch;
    {
        auto opened = tazel::reader::open(data, TAZEL_BIG_ENDIAN, 4096);  // a copy of the bytes at 4096
        if (opened) {
            tazel::reader r = *opened;
            if (r.text_view(4).value_or("") == "TZL1") walk(r, 1);
        }
    }
    const auto calls = watch.calls();
    EXPECT_TRUE(calls.empty()) << calls.size() << " calls, the first of " << calls.front().size << " bytes";
    EXPECT_EQ(boxes, 7u);
    EXPECT_EQ(deepest, 4u);
    EXPECT_EQ(failures, 1u) << "the box that claims more than is left";
    const uint64_t want[] = {
        // fixd
        8, 45, 0x81 + 0xFE + 0x1234, uint64_t(-5), 6, 9, 0x89ABCDEF, 0xABCDEF, uint64_t(-6), 0x1234, TAZEL_EOF,
        // vars
        8, 300, UINT64_MAX, TAZEL_INVALID_ARG, 1, TAZEL_TOO_LARGE, 3, TAZEL_TOO_LARGE, 1, 1, 1, TAZEL_EOF, 1, 1, 1,
        // bits
        8, 5, 7, uint64_t(-3), 0x1FFF, TAZEL_INVALID_ARG, 6, 4, 0xA2, TAZEL_EOF,
        // nest, in1, in2 (its u32), in3 (its u16)
        8, 8, 8, 0xC0FFEE, 8, 0xBEEF,
    };
    ASSERT_EQ(noted, sizeof want / sizeof want[0]);
    for (size_t i = 0; i < noted; ++i) EXPECT_EQ(notes[i], want[i]) << "note " << i;
}

// tazel.hpp's bulk writes when the buffer cannot grow: an array appends
// nothing; a run of varints, which grows as it goes, takes back what it
// wrote before the growth that failed, whichever growth that is.
TEST(WriterAlloc, CxxBulkWritesLeaveNothingWhenTheBufferCannotGrow) {
    uint64_t values[100];
    for (size_t i = 0; i < 100; ++i) values[i] = uint64_t(1) << (i % 64);  // 1 to 10 bytes each
    for (int fail : {0, 1, 2, 3}) {
        auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 1).value();
        ASSERT_EQ(w.write<uint8_t>(9), TAZEL_OK);
        AllocWatch watch(fail);
        const tazel_status run = w.write_leb128_run(values, 100);
        const Sizes grown = watch.sizes(Kind::realloc_);
        watch.stop();
        EXPECT_EQ(run, TAZEL_OOM) << "failing call " << fail;
        EXPECT_EQ(grown.size(), size_t(fail) + 1) << "each growth asked once, up to the one refused";
        EXPECT_EQ(w.size(), 1u);
        EXPECT_EQ(w.last_error(), TAZEL_OOM);
        ASSERT_EQ(w.write_leb128_run(values, 100), TAZEL_OK);  // and the writer goes on
        EXPECT_EQ(w.bytes()[0], 9u);
    }
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 4).value();
    AllocWatch watch(0);
    const tazel_status array = w.write_array(values, 100);
    watch.stop();
    EXPECT_EQ(array, TAZEL_OOM);
    EXPECT_EQ(w.size(), 0u);
}

}  // namespace
