// SPDX-License-Identifier: MIT
// The bit layer's templates, every member instantiated for both orders,
// compiled under the library's own warnings: the face's header code is
// held to them wherever a program instantiates it.
#include <tazel.hpp>

template class tazel::bit_reader<tazel::bit_order::msb_first>;
template class tazel::bit_reader<tazel::bit_order::lsb_first>;
template class tazel::bit_writer<tazel::bit_order::msb_first>;
template class tazel::bit_writer<tazel::bit_order::lsb_first>;
template class tazel::escaped_reader<tazel::bit_order::msb_first>;
template class tazel::escaped_reader<tazel::bit_order::lsb_first>;
template class tazel::escaped_writer<tazel::bit_order::msb_first>;
template class tazel::escaped_writer<tazel::bit_order::lsb_first>;

// The member templates, and the reader's and writer's own bit members.
unsigned bits_header_use(tazel::reader &r, tazel::writer &w, tazel::escaped_reader<> &e,
                         tazel::escaped_writer<tazel::bit_order::lsb_first> &ew);
unsigned bits_header_use(tazel::reader &r, tazel::writer &w, tazel::escaped_reader<> &e,
                         tazel::escaped_writer<tazel::bit_order::lsb_first> &ew) {
    tazel::bit_reader<tazel::bit_order::lsb_first> b(r);
    unsigned n = unsigned(b.read_bits<uint8_t>(3).value_or(0)) + unsigned(e.read_bits<uint16_t>(9).value_or(0));
    n += unsigned(r.peek_bits(3).value_or(0)) + unsigned(r.read_unary(9).value_or(0)) +
         unsigned(r.read_signed_bits(5).value_or(0)) + unsigned(r.read_rice(2, 9).value_or(0)) +
         r.read_ue_sized().value_or(tazel::sized<uint32_t>()).bits + r.read_se_sized().value_or(tazel::sized<int32_t>()).bits +
         unsigned(r.more_rbsp_data()) + unsigned(r.byte_aligned()) + unsigned(r.bit_tell() + r.bits_left()) +
         unsigned(r.absolute_bit_tell()) + unsigned(r.skip_bits(1)) + unsigned(r.find_start_code(0).value_or(tazel::start_code()).size);
    n += unsigned(w.write_bits(1, 1)) + unsigned(w.write_signed_bits(-1, 2)) + unsigned(w.write_unary(3)) +
         unsigned(w.write_zeros(9)) + unsigned(w.write_rice(9, 2)) + unsigned(w.write_ue(5)) + unsigned(w.write_se(-5)) +
         unsigned(w.align()) + unsigned(w.bit_size()) + unsigned(w.patch_bits(0, 1, 1)) +
         unsigned(w.patch<uint16_t>(0, 1)) + unsigned(w.patch<int64_t>(0, -1, TAZEL_LITTLE_ENDIAN)) +
         unsigned(w.patch<double>(0, 1.5)) + unsigned(w.patch_u24(0, 1)) +
         unsigned(w.patch_bytes(0, tazel::bytes_view()));
    n += unsigned(ew.write<uint32_t>(7)) + unsigned(ew.write<float>(1.0f, TAZEL_BIG_ENDIAN));
    return n;
}
