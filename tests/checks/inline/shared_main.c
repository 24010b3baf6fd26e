/* SPDX-License-Identifier: MIT */
/* The executable of a consumer that tests/checks/inline/check.sh builds into a
 * -fPIC -shared library: the program is the library's. */
int consumer_main(int argc, char **argv);

int main(int argc, char **argv) { return consumer_main(argc, argv); }
