// SPDX-License-Identifier: MIT
// Runs a script of operations against the library and the reference model
// side by side, comparing every status, output, cursor and buffer.  A
// script is plain bytes, so the same harness serves the property test
// (which generates scripts from seeds) and the fuzzers (which mutate them).
#ifndef TAZEL_MODEL_HARNESS_H
#define TAZEL_MODEL_HARNESS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace harness {

struct Result {
    bool ok = true;
    size_t operations = 0;  // calls compared
    std::string log;        // the operations run, one a line
    std::string failure;    // the first divergence
};

// Every script begins with one byte, the version of its format.  Each
// version fixes how many operations a family has and how many members each
// table a script picks from has (harness.cpp, kFormats); operations and
// members are only ever added at the end, under a new version, so a corpus
// file keeps running exactly as it did when it was made.  A byte that names
// no version makes a run of no operations.
constexpr uint8_t kScriptVersion = 2;  // the newest: what generated scripts use

// Script: version, 2 bytes of data length (little-endian), 1 byte of
// set-up, the data, then operations.
Result run_reader_script(const uint8_t *script, size_t n);
// Script: version, 1 byte of set-up, then operations; finally reads
// everything back.
Result run_writer_script(const uint8_t *script, size_t n);
// Script: version, then operations on the stateless load/store functions.
Result run_codec_script(const uint8_t *script, size_t n);
// Script: version, 2 bytes of data length (little-endian, below 2048), 1
// byte of set-up, the data, then operations on tazel.hpp's readers and
// writers over it.
Result run_cxx_script(const uint8_t *script, size_t n);
// Script: version 3 (the first of the bit layer; tests/model/bits_harness.cpp
// says the rest), then reads or writes through tazel.hpp's bit layer.
Result run_bits_script(const uint8_t *script, size_t n);
// Script: version 4 (the first of the bulk members; tests/model/runs_harness.cpp
// says the rest), 2 bytes of data length (little-endian, below 2048), 1
// byte of set-up, the data, then operations on tazel.hpp's records, arrays
// and varint runs.
Result run_runs_script(const uint8_t *script, size_t n);
// The cxx fuzz family: a script of version 3 runs as run_bits_script, of
// version 4 as run_runs_script, any other as run_cxx_script
// (fuzz/cxx_family.cpp).
Result run_cxx_family_script(const uint8_t *script, size_t n);

}  // namespace harness

#endif
