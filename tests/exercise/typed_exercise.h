// Test support for the exercises: a sheet typed whole into the built
// tavin, as it prints it, with the key's command as the step left out: what
// each line printed, the table after each step as the trace tells it (the way
// the sheet's closing tip gives a student), XDIR after each step, and each
// file's own text; and the clusters new files take after a step.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exercise/sheet.h"
#include "exercise/typing.h"

namespace tavin::testing_support {

// The name a command line makes or writes: CREATE's and CHANGE's, COPY's
// second.
inline std::string WrittenName(const std::string& command) {
  if (AsksText(command)) return command.substr(7);
  if (StartsWith(command, "COPY ")) return command.substr(command.rfind(' ') + 1);
  return "";
}

inline std::string DeletedForm(const std::string& name) {
  return "@" + name.substr(1);
}

// Each file's own text by its name: what TYPE showed of it after the
// command that last wrote it, carried along by the REN, DEL, ERA and UNERASE
// that took effect (printed no message).
struct OwnTexts {
  std::map<std::string, std::string> of;

  void Took(const std::string& command) {
    std::istringstream words(command);
    std::string word, a, b;
    words >> word >> a >> b;
    std::string from = word == "REN" ? a : word == "UNERASE" ? DeletedForm(a) : a;
    std::string to = word == "REN" ? b : word == "UNERASE" ? a : DeletedForm(a);
    if (word != "REN" && word != "UNERASE" && word != "DEL" && word != "ERA") return;
    if (!of.count(from)) return;
    std::string text = of[from];
    of.erase(from);
    of[to] = text;
  }
};

// The exercise typed whole, as the sheet prints it, with the question's
// command as the step left out: what each line printed, the table after
// each step as the trace says, XDIR after each, and each file's own text.
struct Typing {
  Outputs outputs;
  std::map<int, std::set<int>> used;                // the table after step k (0: the setup)
  std::map<int, std::string> own_text;              // of the TYPE question's file at step k
  std::map<int, std::vector<std::string>> listing;  // XDIR after step k
};

inline void TypeWritten(Session& session, const std::string& command, const std::string& at) {
  if (!WrittenName(command).empty()) Type(session, "type " + WrittenName(command), "own " + at);
}

inline Session SessionOf(const Sheet& sheet) {
  Session session;
  for (size_t i = 0; i < sheet.setup.size(); ++i) {
    const std::string& command = sheet.setup[i];
    Type(session, command, "command 0");
    if (AsksText(command) && i + 1 < sheet.setup.size()) TypeText(session, sheet.setup[++i]);
    TypeWritten(session, command, "0");
  }
  Type(session, "xdir", "xdir 0");
  for (size_t k = 1; k < sheet.steps.size(); ++k) {
    std::string at = std::to_string(k);
    const std::string& command = sheet.steps[k].command;
    TypeStep(session, sheet.steps[k], "command " + at);
    TypeWritten(session, command, at);
    Type(session, "xdir", "xdir " + at);
    for (const Question& question : sheet.questions) {
      if (question.step != static_cast<int>(k)) continue;
      if (question.kind == Kind::kType) Type(session, "type " + question.name, "type " + at);
      if (!question.type_name.empty())
        Type(session, "type " + question.type_name, "evidence " + at);
    }
  }
  return session;
}

inline Typing TypeExercise(const TempFolder& folder, const Sheet& sheet) {
  Session session = SessionOf(sheet);
  Result run = RunIn(folder, session.input, {"--trace"});
  EXPECT_TRUE(StartsWith(run.output, "File \"DISK.TXT\" not found\n")) << "a blank disk";
  std::vector<Printed> in_order = OutputsInOrder(session, run.output);
  Typing typing;
  typing.outputs = ByPurpose(session, in_order);
  TracedTable table;
  OwnTexts own;
  std::string written;  // the name the last command wrote, when it took effect
  for (size_t i = 0; i < in_order.size(); ++i) {
    const std::string& purpose = session.purposes[i];
    const std::string& line = session.lines[i];
    const std::vector<std::string>& lines = in_order[i].lines;
    int k = std::stoi(purpose.substr(purpose.rfind(' ') + 1));
    table.Read(in_order[i].trace);
    typing.used[k] = table.used;
    if (StartsWith(purpose, "command ")) {
      bool took = !PrintedMessage(lines);
      if (took) own.Took(line);
      written = took ? WrittenName(line) : "";
    } else if (StartsWith(purpose, "own ") && !written.empty() && lines.size() == 1) {
      own.of[written] = lines[0];
    } else if (StartsWith(purpose, "type ")) {
      std::string name = line.substr(5);
      typing.own_text[k] = own.of.count(name) ? own.of[name] : "(no own text known)";
    } else if (StartsWith(purpose, "xdir ")) {
      typing.listing[k] = lines;
    }
  }
  return typing;
}

// The clusters that files of one character take, one after another, after
// the setup and the steps up to k; each is renamed to "@..." at once, which
// frees its slot and leaves the table as it is.
inline std::vector<int> ProbeFreeClusters(const TempFolder& folder, const Sheet& sheet, int k,
                                          const std::vector<std::string>& listing, bool* ran_out) {
  Session session;
  TypeSetup(session, sheet);
  for (int j = 1; j <= k; ++j) TypeStep(session, sheet.steps[j], "step");
  if (listing.size() == 17) {  // a full directory: a slot is freed the same way
    std::string name = listing[1].substr(0, listing[1].find(' '));
    Type(session, "ren " + name + " @0", "hide");
  }
  for (int n = 1; n <= 48; ++n) {
    std::string name = "p" + std::to_string(n);
    Type(session, "create " + name, "create " + std::to_string(n));
    TypeText(session, "x");
    Type(session, "xdir", "xdir " + std::to_string(n));
    Type(session, "ren " + name + " @" + std::to_string(n), "hide " + std::to_string(n));
  }
  Outputs outputs =
      ByPurpose(session, OutputsInOrder(session, RunIn(folder, session.input).output));
  std::vector<int> clusters;
  *ran_out = false;
  for (int n = 1; n <= 48; ++n) {
    bool refused = false;
    for (const std::string& line : OutputFor(outputs, "create " + std::to_string(n))) {
      EXPECT_EQ(line.find("Too many files!"), std::string::npos) << "a slot is always free";
      refused = refused || line == "Нет места на диске!";
    }
    if (refused) {
      *ran_out = true;
      break;
    }
    std::string row_start = "P" + std::to_string(n) + " ";
    for (const std::string& row : OutputFor(outputs, "xdir " + std::to_string(n)))
      if (StartsWith(row, row_start)) clusters.push_back(*NamedClusters({"", row}).begin());
  }
  return clusters;
}

}  // namespace tavin::testing_support
