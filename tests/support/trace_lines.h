// Test support: the trace's lines (tavin --trace) in what the built tavin
// wrote, and small disks to trace commands on.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/images.h"
#include "support/run.h"
#include "support/text_lines.h"

namespace tavin::testing_support {

// The first character of every trace line.
inline const std::string kMark = "»";

inline bool IsTraceLine(const std::string& line) {
  return line.compare(0, kMark.size(), kMark) == 0;
}

// The output without its trace lines, as `grep -v '^»'` leaves it.
inline std::string WithoutTrace(const std::string& output) {
  std::string kept;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (IsTraceLine(line)) continue;
    kept += line;
    if (!in.eof()) kept += "\n";
  }
  return kept;
}

// Only the trace lines, each with its line end.
inline std::string TraceOf(const std::string& output) {
  std::string trace;
  for (const std::string& line : Lines(output))
    if (IsTraceLine(line)) trace += line + "\n";
  return trace;
}

// Every trace line fits in 80 columns, and each run of them ends its
// command's output: the empty line after a command follows it, or, for the
// start-up load's, the first prompt.
inline void ExpectTraceLinesInPlace(const std::string& output) {
  std::vector<std::string> lines = Lines(output);
  bool prompted = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    prompted = prompted || lines[i].rfind("TAVIN>", 0) == 0;
    if (!IsTraceLine(lines[i])) continue;
    EXPECT_LE(Columns(lines[i]), 80) << lines[i];
    ASSERT_LT(i + 1, lines.size()) << "the output ends with a trace line";
    const std::string& next = lines[i + 1];
    bool first_prompt = !prompted && next.rfind("TAVIN>", 0) == 0;
    EXPECT_TRUE(IsTraceLine(next) || next.empty() || first_prompt)
        << "after " << lines[i] << " comes " << next;
  }
}

// `typed` run traced on the disk of `sectors`, in DISK.TXT: the trace lines
// after the start-up load's.
inline std::string TraceAfterStart(const std::vector<std::string>& sectors,
                                   const std::string& typed) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", Image(sectors));
  Result run = RunTavin(folder.path, typed, nullptr, {"--trace"});
  EXPECT_TRUE(run.exited(0)) << run.errors;
  ExpectTraceLinesInPlace(run.output);
  std::string trace = TraceOf(run.output);
  size_t start_load = trace.find('\n');
  EXPECT_EQ(trace.compare(0, kMark.size() + 6, kMark + " LOAD "), 0) << trace;
  return trace.substr(start_load + 1);
}

// The sectors of a disk: the 16 directory entries given (the rest free),
// then clusters from 0, two sectors each.
inline std::vector<std::string> Disk(std::vector<std::string> entries,
                                     const std::vector<std::string>& cluster_sectors) {
  entries.resize(16, kFreeSector);
  entries.insert(entries.end(), cluster_sectors.begin(), cluster_sectors.end());
  return entries;
}

// Live files of three clusters each, as many as fill the first `clusters`,
// the rest of the disk free: names from `letter` F0, F1, ..., texts all of
// `text`.
inline std::vector<std::string> FullDiskBut(int clusters, char letter = 'F', char text = 'x') {
  std::vector<std::string> entries;
  for (int i = 0; i < clusters / 3; ++i) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "%c%-7d70%02d%02d%02d", letter, i, 3 * i, 3 * i + 1,
                  3 * i + 2);
    entries.push_back(entry);
  }
  std::vector<std::string> cluster_sectors(96, kFreeSector);
  for (int n = 0; n < 2 * clusters; ++n) cluster_sectors[n] = std::string(16, text);
  return Disk(entries, cluster_sectors);
}

// Sixteen live files of three clusters each: every cluster used.
inline std::vector<std::string> FullDisk() {
  return FullDiskBut(48);
}

}  // namespace tavin::testing_support
