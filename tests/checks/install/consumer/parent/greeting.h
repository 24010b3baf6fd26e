/* SPDX-License-Identifier: MIT */
int greeting_roundtrip(void);
