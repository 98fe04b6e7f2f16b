# Sourced by the bench scripts: `config` prints the configuration file that
# every benchmark tree uses (board files one level up, status screen labels).
config() {
  printf 'Bench BBS\r\n\r\n..\\FILES.BBS\r\n..\\FILES\r\n..\\FAILED\r\n..\\BIN\r\n1\r\n'
  printf 'labels\r\n14\r\n24\r\n32\r\n34\r\nO\r\n'
}
