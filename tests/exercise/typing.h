// Test support for the exercises: a sheet typed into the built tavin, in an
// empty folder, and what each line typed printed, the trace's lines of the
// cluster-use table among it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exercise/sheet.h"
#include "support/host_files.h"
#include "support/run.h"

namespace tavin::testing_support {

// A session typed into tavin: its input, and for each command line (not a
// text typed for one) what it is there for.
struct Session {
  std::string input;
  std::vector<std::string> purposes;
  std::vector<std::string> lines;  // each command line, by its purpose
};

inline void Type(Session& session, const std::string& line, const std::string& purpose) {
  session.input += line + "\n";
  session.purposes.push_back(purpose);
  session.lines.push_back(line);
}

inline void TypeText(Session& session, const std::string& text) {
  session.input += text + "\n";
}

inline bool AsksText(const std::string& command) {
  return StartsWith(command, "CREATE ") || StartsWith(command, "CHANGE ");
}

// The setup's lines as the sheet prints them: each command, and after a
// CREATE the line under it as its text.
inline void TypeSetup(Session& session, const Sheet& sheet) {
  for (size_t i = 0; i < sheet.setup.size(); ++i) {
    Type(session, sheet.setup[i], "setup");
    if (AsksText(sheet.setup[i]) && i + 1 < sheet.setup.size()) TypeText(session, sheet.setup[++i]);
  }
}

inline void TypeStep(Session& session, const Step& step, const std::string& purpose) {
  Type(session, step.command, purpose);
  for (const std::string& text : step.text) TypeText(session, text);
}

// What one command line printed: its lines, the trace's ("»" first) apart.
struct Printed {
  std::vector<std::string> lines;
  std::vector<std::string> trace;
};

// The output of each command line typed, in order: the screen cut at each
// prompt, the echo of the line and the empty line after each command taken
// off.
inline std::vector<Printed> OutputsInOrder(const Session& session, const std::string& screen) {
  std::vector<std::string> chunks;
  for (size_t at = screen.find("TAVIN>"); at != std::string::npos;) {
    size_t next = screen.find("TAVIN>", at + 6);
    chunks.push_back(screen.substr(at + 6, next == std::string::npos ? next : next - at - 6));
    at = next;
  }
  std::vector<Printed> outputs;
  EXPECT_EQ(chunks.size(), session.purposes.size() + 1) << "every line and the last, empty one";
  for (size_t i = 0; i < session.purposes.size() && i < chunks.size(); ++i) {
    std::string chunk = chunks[i];
    chunk.erase(0, chunk.find('\n') + 1);
    EXPECT_TRUE(!chunk.empty() && chunk.back() == '\n') << chunk;
    if (!chunk.empty()) chunk.pop_back();
    Printed printed;
    for (const std::string& line : SplitLines(chunk))
      (StartsWith(line, "\xC2\xBB") ? printed.trace : printed.lines).push_back(line);
    outputs.push_back(printed);
  }
  outputs.resize(session.purposes.size());
  return outputs;
}

using Outputs = std::multimap<std::string, Printed>;

inline Outputs ByPurpose(const Session& session, const std::vector<Printed>& in_order) {
  Outputs outputs;
  for (size_t i = 0; i < in_order.size(); ++i) outputs.emplace(session.purposes[i], in_order[i]);
  return outputs;
}

inline const std::vector<std::string>& OutputFor(const Outputs& outputs,
                                                 const std::string& purpose) {
  static const std::vector<std::string> none;
  auto found = outputs.find(purpose);
  EXPECT_NE(found, outputs.end()) << purpose;
  return found == outputs.end() ? none : found->second.lines;
}

// Runs tavin in `folder`, which must be left as it was.
inline Result RunIn(const TempFolder& folder, const std::string& input,
                    const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> before = Listing(folder.path);
  Result run = RunTavin(folder.path, input, nullptr, arguments);
  EXPECT_TRUE(run.exited(0)) << run.status;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Listing(folder.path), before) << "nothing is written";
  return run;
}

const std::vector<std::string> kMessageMarks = {
    "не найден", "уже существует", "Нет места на диске!", "Too many files!", "Оставлены первые"};

inline bool IsMessage(const std::string& line) {
  for (const std::string& mark : kMessageMarks)
    if (line.find(mark) != std::string::npos) return true;
  return false;
}

inline bool PrintedMessage(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (IsMessage(line)) return true;
  return false;
}

// "2, 3 and 9 to 47 (41 clusters)." as the clusters it names.
inline std::set<int> ListedClusters(const std::string& answer) {
  std::set<int> clusters;
  if (StartsWith(answer, "none")) return clusters;
  std::string list = answer.substr(0, answer.find(" ("));
  for (size_t at = 0; at < list.size();) {
    int from = static_cast<int>(NumberAt(list, &at));
    int to = from;
    if (list.compare(at, 4, " to ") == 0) {
      at += 4;
      to = static_cast<int>(NumberAt(list, &at));
    }
    EXPECT_GE(from, 0) << list;
    if (from < 0) break;
    for (int c = from; c <= to; ++c) clusters.insert(c);
    if (list.compare(at, 2, ", ") == 0) at += 2;
    if (list.compare(at, 5, " and ") == 0) at += 5;
  }
  int count = -1;
  std::string tail = answer.substr(answer.find(" (") == std::string::npos ? 0 : answer.find(" ("));
  EXPECT_TRUE(
      NumberBetween(tail, " (", clusters.size() == 1 ? " cluster)." : " clusters).", &count))
      << answer;
  EXPECT_EQ(count, static_cast<int>(clusters.size())) << answer;
  return clusters;
}

// The clusters an XDIR listing names: in each row after the name (8
// columns), the fields after the length.
inline std::set<int> NamedClusters(const std::vector<std::string>& listing) {
  std::set<int> named;
  for (size_t i = 1; i < listing.size(); ++i) {
    std::istringstream fields(listing[i].size() > 8 ? listing[i].substr(8) : std::string());
    std::string length, field;
    fields >> length;
    while (fields >> field)
      if (field != "-") named.insert(std::stoi(field));
  }
  return named;
}

inline std::set<int> AllBut(const std::set<int>& used) {
  std::set<int> free;
  for (int c = 0; c < 48; ++c)
    if (!used.count(c)) free.insert(c);
  return free;
}

// The cluster-use table as the trace tells it: "» table: clusters 0 1 now
// used", its numbers on more lines when they do not fit one.
struct TracedTable {
  std::set<int> used;
  std::vector<int> numbers;  // of a table line not ended yet
  bool in_table_line = false;

  void Read(const std::vector<std::string>& trace) {
    for (const std::string& line : trace) {
      size_t at = line.find("table: cluster");
      if (at != std::string::npos) {
        in_table_line = true;
        numbers.clear();
        at = line.find(' ', at + 14);
      } else if (in_table_line) {
        at = 2;
      } else {
        continue;
      }
      while (at != std::string::npos && at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        long long number = NumberAt(line, &at);
        if (number < 0) break;
        numbers.push_back(static_cast<int>(number));
      }
      bool now_used = line.find(" now used") != std::string::npos;
      if (!now_used && line.find(" now free") == std::string::npos) continue;
      for (int c : numbers) {
        if (now_used)
          used.insert(c);
        else
          used.erase(c);
      }
      in_table_line = false;
    }
  }
};

}  // namespace tavin::testing_support
