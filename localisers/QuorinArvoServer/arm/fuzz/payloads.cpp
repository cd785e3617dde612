// Decodes arbitrary bytes as the payloads of the arm's replies and stream frames: encoder words
// under the encoder layout the first bytes choose, reference and latch bits, button bits,
// temperatures and serial digits. Every reader is given only the bytes it may read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "localisers/QuorinArvoServer/arm/arvo_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  arvo::EncoderLayout layout;
  layout.doubleEncoder = data[0] & 1;
  layout.configuration = (data[0] >> 1) % 8;
  for (int a = 0; a < arvo::kMaxAxes; ++a) layout.resolution[a] = 0.001 * (a + 1);
  // The payload on the heap, so that a read past it is seen.
  const std::vector<BYTE> payload(data + 4, data + size);
  std::int32_t counts[arvo::kMaxAxes];
  const int axes = arvo::DecodeEncoders(layout, payload.data(), payload.size() / 4, counts);
  if (axes != 6 && axes != 7) std::abort();
  int flags[arvo::kMaxAxes];
  arvo::DecodeReferenceBits(layout, data[1], data[2], flags);
  for (int flag : flags) {
    if (flag != 0 && flag != 1) std::abort();
  }
  int latches[6];
  arvo::DecodeLatchFlags(data[3], latches);
  const DWORD mask = payload.size() >= 4 ? static_cast<DWORD>(arvo::ReadInt32(payload.data())) : 0;
  if (arvo::LatchIndexForE(mask) > 6 || arvo::LatchIndexForH(mask) > 7) std::abort();
  const int state = arvo::ButtonState(mask, data[1] % 3, payload.data(), payload.size() * 8);
  if (state != 0 && state != 1) std::abort();
  if (payload.size() >= 4) {
    double first = 0, second = 0;
    arvo::DecodeTemperatures(arvo::ReadInt16(payload.data()), arvo::ReadInt16(payload.data() + 2),
                             &first, &second);
  }
  if (payload.size() >= 6) arvo::DecodeSerial(payload.data());
  return 0;
}
