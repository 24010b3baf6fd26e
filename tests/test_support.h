// Small helpers shared by the test files.
#ifndef TAZEL_TEST_SUPPORT_H
#define TAZEL_TEST_SUPPORT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tazel.h"

using Bytes = std::vector<uint8_t>;

// "12 34 ab" -> {0x12, 0x34, 0xAB}.  Spaces are optional separators.
inline Bytes hex(const std::string &text) {
    Bytes out;
    int nibbles = 0;
    unsigned acc = 0;
    for (char c : text) {
        unsigned v;
        if (c >= '0' && c <= '9') v = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') v = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v = unsigned(c - 'A' + 10);
        else continue;
        acc = acc << 4 | v;
        if (++nibbles == 2) {
            out.push_back(uint8_t(acc));
            nibbles = 0;
            acc = 0;
        }
    }
    return out;
}

// Every 32-bit byte-order value the library must refuse.
inline const std::vector<tazel_endian> &invalid_orders() {
    static const std::vector<tazel_endian> orders = {
        tazel_endian(2), tazel_endian(7), tazel_endian(256), tazel_endian(0x7FFFFFFF),
        tazel_endian(-1) /* all 32 bits set */};
    return orders;
}

inline const char *order_name(tazel_endian e) { return e == TAZEL_BIG_ENDIAN ? "big" : "little"; }

#endif
