// SPDX-License-Identifier: MIT
// The escaped bit reader against rows recorded once from ffmpeg's
// trace_headers of H.264 streams (tests/h264-trace: x264 streams, the bit
// position, length and value of each element).  Each stream is split at its
// start codes and each unit read element by element as the rows list them:
// no syntax table of the test's own decides what comes next, so a fault
// the syntax tables of cxx_bits_test.cpp share with the reader shows here.
#include <stdint.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tazel.hpp"
#include "test_support.h"

namespace {

struct Row {
    size_t unit;
    uint64_t bit;   // in the payload, from the unit's first byte
    unsigned bits;  // the element's length
    std::string descriptor;  // u, ue, se; skip for rows left out, bits long
    long long value;
    std::string name;
};

struct Stream {
    std::string file;
    size_t units = 0;
    std::vector<Row> rows;
};

std::string path_of(const std::string &file) { return std::string(TAZEL_H264_TRACE_DIR) + "/" + file; }

std::vector<Stream> recorded_streams() {
    std::ifstream in(path_of("rows.txt"));
    std::vector<Stream> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        if (line[0] == '=') {
            std::string mark;
            out.emplace_back();
            fields >> mark >> out.back().file >> out.back().units;
            continue;
        }
        Row r;
        fields >> r.unit >> r.bit >> r.bits >> r.descriptor >> r.value >> r.name;
        if (!fields || out.empty()) ADD_FAILURE() << "rows.txt: a row read as nothing: " << line;
        else out.back().rows.push_back(r);
    }
    return out;
}

Bytes file_bytes(const std::string &file) {
    std::ifstream in(path_of(file), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The escaped offset of a payload byte and the 03s dropped before it,
// counted here by a plain walk over the unit.
struct Escaped {
    size_t offset = 0;
    size_t dropped = 0;
};
Escaped escaped_at(const uint8_t *unit, size_t size, uint64_t payload_byte) {
    Escaped e;
    uint64_t payload = 0;
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && unit[i] == 3) {
            zeros = 0;
            ++e.dropped;
            continue;
        }
        if (payload == payload_byte) {
            e.offset = i;
            return e;
        }
        zeros = unit[i] == 0 ? zeros + 1 : 0;
        ++payload;
    }
    e.offset = size;
    return e;
}

TEST(CxxH264Trace, EveryRecordedElementAtItsPosition) {
    const std::vector<Stream> streams = recorded_streams();
    ASSERT_FALSE(streams.empty()) << "no rows in " << path_of("rows.txt");
    size_t crossed = 0;  // rows read after a dropped 03 of their unit
    for (const Stream &s : streams) {
        SCOPED_TRACE(s.file);
        const Bytes stream = file_bytes(s.file);
        ASSERT_FALSE(stream.empty()) << "no bytes in " << path_of(s.file);
        const tazel::reader r = tazel::reader::open(stream, TAZEL_BIG_ENDIAN).value();

        // The units, each from after its start code to the next one.
        struct Unit {
            size_t at, size;
        };
        std::vector<Unit> units;
        auto sc = r.find_start_code(0);
        ASSERT_TRUE(sc);
        EXPECT_EQ(sc->offset, 0u);
        while (sc) {
            const size_t at = sc->offset + sc->size;
            sc = r.find_start_code(at);
            units.push_back({at, (sc ? sc->offset : stream.size()) - at});
        }
        ASSERT_EQ(units.size(), s.units);

        size_t next = 0;
        for (size_t u = 0; u < units.size(); ++u) {
            SCOPED_TRACE(testing::Message() << "unit " << u << " at " << units[u].at);
            const uint8_t *unit = stream.data() + units[u].at;
            auto nal = tazel::escaped_reader<>::open(unit, units[u].size, units[u].at).value();
            bool stopped = false;
            for (; next < s.rows.size() && s.rows[next].unit == u; ++next) {
                const Row &row = s.rows[next];
                SCOPED_TRACE(testing::Message() << row.name << " at bit " << row.bit);
                const Escaped e = escaped_at(unit, units[u].size, row.bit / 8);
                ASSERT_EQ(nal.bit_tell(), row.bit);
                EXPECT_EQ(nal.escaped_tell(), e.offset);
                EXPECT_EQ(nal.absolute_escaped_tell(), units[u].at + e.offset);
                EXPECT_EQ(nal.dropped(), e.dropped);
                crossed += e.dropped != 0;
                stopped = stopped || row.name == "rbsp_stop_one_bit";
                EXPECT_EQ(nal.more_rbsp_data(), !stopped);
                // A read that fails ends the test: the rows after it would only repeat the fault.
                if (row.descriptor == "u") {
                    const auto v = nal.read_bits(int(row.bits));
                    ASSERT_TRUE(v) << tazel_strerror(v.status());
                    EXPECT_EQ(*v, static_cast<uint64_t>(row.value));
                } else if (row.descriptor == "ue" || row.descriptor == "se") {
                    long long value = 0;
                    unsigned bits = 0;
                    if (row.descriptor == "ue") {
                        const auto v = nal.read_ue_sized();
                        ASSERT_TRUE(v) << tazel_strerror(v.status());
                        value = v->value;
                        bits = v->bits;
                    } else {
                        const auto v = nal.read_se_sized();
                        ASSERT_TRUE(v) << tazel_strerror(v.status());
                        value = v->value;
                        bits = v->bits;
                    }
                    EXPECT_EQ(value, row.value);
                    EXPECT_EQ(bits, row.bits);
                } else {
                    ASSERT_EQ(row.descriptor, "skip");
                    ASSERT_EQ(nal.skip_bits(row.bits), TAZEL_OK);
                }
                ASSERT_EQ(nal.bit_tell(), row.bit + row.bits);
            }
            // A unit traced to its trailing bits ends there; a slice's rows
            // end with its header, the slice data after it.
            if (stopped) EXPECT_EQ(nal.bits_left(), 0u);
            else EXPECT_TRUE(nal.more_rbsp_data());
        }
        EXPECT_EQ(next, s.rows.size()) << "rows of a unit the stream does not hold";
    }
    EXPECT_GT(crossed, 0u) << "no row past a 00 00 03: the fixture no longer crosses an escape";
}

}  // namespace
