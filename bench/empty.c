/* The smallest program a run can start: linked static (-static), so a start
 * maps one file and runs no loader. The floor starts it where kelpra starts
 * PKUNZIP and PKZIP.
 *
 *   cc -O2 -static -o empty bench/empty.c
 */
int main(void) { return 0; }
