// The bracketed text form of a FltMatrix: "[", the rows with their values separated by ", " and
// the rows by ";" and a line feed, "]"; a matrix too wide for a line is written as its transpose
// followed by "'". White space and comments may stand between all tokens.
#pragma once

#include <istream>
#include <ostream>

#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"

// Values with the stream's precision and, each, its field width. By rows when columns x (width
// + 1) is below 78 or rows x (width + 1) is 78 or more, else by columns with the "'" mark; every
// row after the first begins with a space. An empty matrix is "[]".
std::ostream& operator<<(std::ostream& out, const FltMatrix& matrix);
// Empties the matrix and reads it: "[]" is the empty matrix; every row must have as many values
// as the first; a "'" after the "]" transposes. At most 1048448 values. A text that does not
// parse leaves the matrix empty and fails the stream.
std::istream& operator>>(std::istream& in, FltMatrix& matrix);
// A matrix of homogeneous vectors: read as above; a matrix of 4 columns and more than 4 rows is
// transposed; the result must have 4 rows with only 0 or 1 in the fourth. False, the stream
// failed, otherwise.
bool ReadVectorArray(std::istream& in, FltMatrix& matrix);
