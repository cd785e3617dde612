// Reads arbitrary bytes through the memory-block reader: the first byte chooses the sequence of
// value types, the rest is the block. No read may pass the block's end or size a buffer from a
// corrupt string count.
#include <cstddef>
#include <cstdint>

#include "framework/core/mstring.h"
#include "framework/filers/mmemoryfiler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t plan = data[0];
  IInFilerStreamBinary reader(data + 1, size - 1);
  for (int step = 0; step < 64; ++step) {
    bool ok = false;
    switch ((plan + step) % 6) {
      case 0: {
        MString s;
        ok = reader.ReadString(&s);
        break;
      }
      case 1: {
        LONG l;
        ok = reader.ReadLong(&l);
        break;
      }
      case 2: {
        double d;
        ok = reader.ReadDouble(&d);
        break;
      }
      case 3: {
        bool b;
        ok = reader.ReadBool(&b);
        break;
      }
      case 4: {
        ULONGLONG u;
        ok = reader.ReadULonglong(&u);
        break;
      }
      default: {
        SHORT s;
        ok = reader.ReadShort(&s);
        break;
      }
    }
    if (!ok && (plan & 1)) break;
  }
  return 0;
}
