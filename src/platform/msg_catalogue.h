// The compiled-in texts of the catalogue "Tarvex", sorted by number.
#pragma once

#include <cstddef>

namespace zx {

struct msg_template {
  int number;
  const char* text;  // {1}, {2}, ... stand for the arguments
};

extern const msg_template msg_catalogue[];
extern const size_t msg_catalogue_size;

}  // namespace zx
