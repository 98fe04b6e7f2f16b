#pragma once
// Inside the host layer only: the descriptor behind a dos::File, for the
// modules of this layer that open host files their own way.

#include "dos/file.h"

namespace dos {

struct FileAccess {
  static int& descriptor(File& file) { return file.descriptor_; }
  // Closes what `file` held and gives it `descriptor`.
  static void adopt(File& file, int descriptor) {
    closeFile(file);
    file.descriptor_ = descriptor;
  }
};

}  // namespace dos
