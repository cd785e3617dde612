// Fuzz target of the message decoders: the first byte picks a message the controller sends,
// the rest is its body. A decoder stays within the body, and what it accepts has the body
// length it consumed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scanserver/KeskDscanner/link/fuzz/receive_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static FuzzReceiveTable* tables = new FuzzReceiveTable;
  static const std::uint16_t ids[] = {2511, 2523, 2527, 2530, 2536, 2545, 2655, 2593, 2716, 2617,
                                      2698, 2623, 2631, 2635, 2641, 2710, 2650, 2647, 2653, 2676,
                                      2674, 2675, 2673, 2668, 2671, 2695, 2731, 2507, 2508, 2525};
  KMessage* message = tables->table.Lookup(ids[data[0] % (sizeof(ids) / sizeof(ids[0]))]);
  KReadCursor cursor(data + 1, data + size);
  if (message->Decode(cursor) == 0 &&
      message->GetBodyLength() != size - 1 - cursor.Remaining()) {
    std::abort();
  }
  return 0;
}
