/* For measuring only: an LD_PRELOAD shim under which fsync and fdatasync do
 * nothing, to show what a run costs without its flushes. Never for real use:
 * a move made under it is not durable.
 *
 *   cc -shared -fPIC -O2 -o /tmp/no_flush.so bench/no_flush_shim.c
 *   LD_PRELOAD=/tmp/no_flush.so build/bin/kelpra ...
 */
int fsync(int descriptor) {
  (void)descriptor;
  return 0;
}

int fdatasync(int descriptor) {
  (void)descriptor;
  return 0;
}
