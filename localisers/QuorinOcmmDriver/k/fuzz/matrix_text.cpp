// Fuzz target of the bracketed matrix text: read as a matrix and as a vector array. A matrix
// read must hold every value the text gave, and written again with 17 digits it reads back
// exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "localisers/QuorinOcmmDriver/k/fltmatrixtext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  FltMatrix matrix;
  if (!(in >> matrix).fail()) {
    std::ostringstream out;
    out.precision(17);
    out << matrix;
    std::istringstream again(out.str());
    FltMatrix back;
    if ((again >> back).fail() || back.GetRows() != matrix.GetRows() ||
        back.GetColumns() != matrix.GetColumns()) {
      std::abort();
    }
    for (int i = 0; i < matrix.GetRows() * matrix.GetColumns(); ++i) {
      if (back.GetValues()[i] != matrix.GetValues()[i]) std::abort();
    }
  } else if (!matrix.IsEmpty()) {
    std::abort();
  }
  std::istringstream vectors(text);
  FltMatrix array;
  if (ReadVectorArray(vectors, array) && array.GetRows() != 4) std::abort();
  return 0;
}
