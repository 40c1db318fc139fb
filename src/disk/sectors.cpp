// The sector store: the 112 sectors of the disk in memory and the
// range-tested access to one sector. Everything the system keeps on the disk
// passes through here or, for the directory, through the file system's
// direct access to `disk`.
#include <cstdint>

#include "console/console.h"
#include "disk/disk.h"

namespace tavin {

constinit Disk simulated_disk = BlankDisk();

namespace {

bool SectorInRange(int n) {
  return n >= 0 && n < kSectorCount;
}

void ReportBadSector(int n) {
  LineText message = Literal("Bad sector number ");
  AppendNumber(message, n);
  ConsoleWriteLine(message);
}

}  // namespace

SectorText ReadSector(int n) {
  n = static_cast<std::int16_t>(n);
  if (!SectorInRange(n)) {
    ReportBadSector(n);
    return SectorText{};
  }
  return simulated_disk.sectors[n];
}

void WriteSector(int n, const SectorText& data) {
  n = static_cast<std::int16_t>(n);
  if (!SectorInRange(n)) {
    ReportBadSector(n);
    return;
  }
  simulated_disk.sectors[n] = data;
}

}  // namespace tavin
