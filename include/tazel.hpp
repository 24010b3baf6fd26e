// SPDX-License-Identifier: MIT
/**
 * @file tazel.hpp
 * @brief tazel.hpp - the C++17 face of tazel, run in place.
 *
 * The reader and writer of tazel.h as C++ values: results instead of
 * out-parameters, views into the data without a copy, sub-readers of any
 * depth and back-patched lengths.  Both faces are one engine: the library
 * exports the inline code of include/tazel/engine/ as the C functions over
 * heap handles, and this header runs the same code over objects the caller
 * owns, so a reader lives on the stack, allocates nothing and inlines into
 * the caller's loop without LTO.  Nothing here is exported and nothing
 * here calls the library but tazel_strerror(); works with -fno-exceptions
 * -fno-rtti.
 *
 * The headers, by topic: tazel/result.hpp (result, failures and their
 * reporter, bytes_view), tazel/reader.hpp (reader), tazel/writer.hpp
 * (writer, order_scope, zigzag), tazel/bits.hpp (bit_reader, bit_writer,
 * escaped_reader, escaped_writer: the bit layer in either bit order and
 * with emulation prevention).  This one includes them all.
 *
 * The rules shared by the whole face:
 * - Every function that answers a status or a result is [[nodiscard]].
 *   A status is the C library's tazel_status; a result<T> is a value or one.
 * - A result's value() on a failure reports it, then traps
 *   (__builtin_trap() with GCC and clang, std::abort() elsewhere): a
 *   deliberate stop, never undefined behaviour, in every build.  The
 *   default report is one line on stderr (on Android also in the system
 *   log) naming the status and the place of the value() call; a reporter
 *   set in the image making the call replaces it (one per program and per
 *   shared library, see set_failure_reporter()).  Test the result first,
 *   or use value_or().
 * - A failure's place in the data is the reader's, not the result's: after
 *   a failed read, tell() and absolute_tell() say where the read left the
 *   cursor, so a result stays a value and a status and a read loop costs
 *   what the C loop costs.
 * - A read or write named after a C function answers what that function
 *   answers and leaves what it leaves: it is the same code.  The arguments
 *   the C function takes as pointers the face takes as references or
 *   spans, so its null-pointer statuses cannot arise; a null with a count
 *   (read_bytes(nullptr, 4)) still answers TAZEL_INVALID_ARG.
 * - Every byte-level read at the cursor first skips the rest of a byte
 *   partly consumed by read_bits(), as in C.  When the read then fails, the
 *   sequential, byte, varint reads and skip() keep the skip; peek(),
 *   read_string_u32() and string_view_u32() put the cursor back exactly;
 *   the absolute reads never touch it.
 * - A per-call byte order other than the two answers TAZEL_INVALID_ARG and
 *   does nothing else: nothing moves and nothing is recorded.
 * - Writes mirror it: bit fields go into the writer's buffer at once, and a
 *   byte-level write after them follows the byte they began, its free bits
 *   zero; so bits and bytes land in the order they are written, size()
 *   says what the stream holds, and nothing waits to be flushed (the
 *   escaped writer alone holds a byte begun: finish() writes it).
 * - The bulk members (reader::read_record(), read_array(), the varint runs,
 *   writer::write_array() and the varint runs) test the bounds once for
 *   all they take and are all or nothing, the varint runs but for the
 *   values before the one that fails.  Their vector instructions are chosen
 *   when the including file is compiled, from its flags (SSE2, SSSE3, AVX2,
 *   NEON; none: the scalar engine), never at run time; the results are the
 *   same whichever they are, and objects compiled with different flags keep
 *   differently named copies.
 *
 * How the two faces meet: they read and write the same bytes in the same
 * layouts, so a writer of either face makes what a reader of either reads,
 * and a program may use both.  They share no objects: a tazel_reader is not
 * a tazel::reader.  And they are compiled apart: a C++ program runs the
 * engine it was compiled with, so a fix in the library reaches its C calls
 * at once (a new libtazel.so) but its C++ reads only when it is rebuilt.
 * The engine's names carry its version (namespace tazel::engine::vMAJOR_
 * MINOR_PATCH), so a program whose C++ code and whose static tazel come from
 * different versions holds two engines side by side, not one name with two
 * meanings.
 *
 * Opt-in: define TAZEL_CXX_EXCEPTIONS before including this header, in a
 * build with exceptions enabled, for result::value_or_throw() and
 * tazel::error; in a build without exceptions the macro adds nothing.
 * Without it this header pulls in no exception machinery.
 */
#ifndef TAZEL_HPP
#define TAZEL_HPP

#include "tazel/result.hpp"
#include "tazel/reader.hpp"
#include "tazel/writer.hpp"
#include "tazel/bits.hpp"

#endif  // TAZEL_HPP
