// Byte helpers of the link's tests: bodies and frames of messages, hex texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scanserver/KeskDscanner/link/kmessage.h"

namespace linktest {

using Bytes = std::vector<std::uint8_t>;

// "00 0A ff" -> bytes.
Bytes Hex(const std::string& text);
// bytes -> "00 0A FF".
std::string HexText(const Bytes& bytes);

// The body a message encodes (its body length in room); the result of Encode in *result.
Bytes EncodeBody(const KMessage& message, int* result = nullptr);
// Decodes body into message; the decoder's result, and the bytes it left in *left.
int DecodeBody(KMessage& message, const Bytes& body, std::size_t* left = nullptr);

// A frame: header (length, class id, sequence, reference) and body.
Bytes Frame(std::uint16_t classId, std::uint16_t sequence, std::uint16_t reference,
            const Bytes& body);

// Big-endian helpers for building bodies.
void PutU8(Bytes& b, std::uint8_t v);
void PutU16(Bytes& b, std::uint16_t v);
void PutU32(Bytes& b, std::uint32_t v);
void PutF64(Bytes& b, double v);
void PutText(Bytes& b, const std::string& text);  // with its NUL

}  // namespace linktest
