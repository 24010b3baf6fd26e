/* SPDX-License-Identifier: MIT */
#include <stdio.h>

#include "greeting.h"

int main(void) {
    int ok = greeting_roundtrip();
    printf("parent app: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
