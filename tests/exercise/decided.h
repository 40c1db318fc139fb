// Test support for the exercises: whether a sheet decides the step it leaves
// out, asked of the built tavin. Every command a student could type there
// (every command word, with the sheet's names, their "@" forms and its
// texts) is typed on the disk as it stood before the step, and what the
// sheet shows of the step (that it printed nothing, XDIR after it, and what
// TYPE showed or which clusters were free, where the question shows that)
// is compared with what each left.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exercise/sheet.h"
#include "exercise/typing.h"

namespace tavin::testing_support {

// The words after the first of each command line the sheet types, the names
// its listings show, and the "@" form of each.
inline std::set<std::string> SheetNames(const Sheet& sheet, const Question& question) {
  std::set<std::string> names;
  auto add_words = [&names](const std::string& line) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    while (words >> word) names.insert(word);
  };
  for (size_t i = 0; i < sheet.setup.size(); ++i) {
    add_words(sheet.setup[i]);
    if (AsksText(sheet.setup[i])) ++i;
  }
  for (const Step& step : sheet.steps) add_words(step.command);
  for (const auto* listing : {&sheet.listing, &question.before, &question.after})
    for (size_t i = 1; i < listing->size(); ++i)
      names.insert((*listing)[i].substr(0, (*listing)[i].find(' ')));
  std::set<std::string> with_deleted = names;
  for (const std::string& name : names) with_deleted.insert("@" + name.substr(1));
  return with_deleted;
}

inline std::set<std::string> SheetTexts(const Sheet& sheet) {
  std::set<std::string> texts;
  for (size_t i = 0; i + 1 < sheet.setup.size(); ++i)
    if (AsksText(sheet.setup[i])) texts.insert(sheet.setup[++i]);
  for (const Step& step : sheet.steps)
    for (const std::string& text : step.text) texts.insert(text);
  return texts;
}

struct Candidate {
  std::string line;
  std::string text;  // typed after it, for CREATE and CHANGE
};

// Every command a student could type as the step: SAVE, which writes a host
// file and changes nothing in memory, aside; LOAD of the one image the sheet
// hands out, the setup's disk (SETUP.TXT).
inline std::vector<Candidate> Candidates(const Sheet& sheet, const Question& question) {
  std::vector<Candidate> candidates = {
      {"DIR", ""}, {"XDIR", ""}, {"VER", ""}, {"LOAD SETUP.TXT", ""}};
  std::set<std::string> names = SheetNames(sheet, question);
  std::set<std::string> texts = SheetTexts(sheet);
  for (const std::string& a : names) {
    for (const char* word : {"TYPE ", "DEL ", "ERA ", "UNERASE "})
      candidates.push_back({word + a, ""});
    for (const std::string& text : texts)
      for (const char* word : {"CREATE ", "CHANGE "}) candidates.push_back({word + a, text});
    for (const std::string& b : names)
      for (const char* word : {"COPY ", "REN "}) candidates.push_back({word + a + " " + b, ""});
  }
  return candidates;
}

// A command as the shell takes it: DEL and ERA are one.
inline std::string AsTaken(std::string line) {
  for (char& c : line) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (StartsWith(line, "ERA ")) line = "DEL " + line.substr(4);
  return line;
}

// A line typed, and whether it is a command line (not a text typed for one).
struct Typed {
  std::string line;
  bool command = true;
};

// What each line typed printed, found by the echo of each command line; none
// for a line that did not run as a command (a text CREATE or CHANGE read).
// A text that a command refused at once never read runs as a command itself.
inline std::vector<std::optional<Printed>> PrintedByLine(const std::string& screen,
                                                         const std::vector<Typed>& typed) {
  std::vector<std::pair<std::string, Printed>> chunks;
  for (size_t at = screen.find("TAVIN>"); at != std::string::npos;) {
    size_t next = screen.find("TAVIN>", at + 6);
    std::vector<std::string> chunk =
        SplitLines(screen.substr(at + 6, next == std::string::npos ? next : next - at - 6));
    if (!chunk.empty() && chunk.back().empty()) chunk.pop_back();  // after each command
    if (!chunk.empty() && !chunk[0].empty()) {                     // not the end of the input
      Printed printed;
      for (size_t i = 1; i < chunk.size(); ++i)
        (StartsWith(chunk[i], "\xC2\xBB") ? printed.trace : printed.lines).push_back(chunk[i]);
      chunks.push_back({chunk[0], printed});
    }
    at = next;
  }
  std::vector<std::optional<Printed>> printed(typed.size());
  size_t c = 0;
  for (size_t i = 0; i < typed.size(); ++i) {
    bool ran = c < chunks.size() && chunks[c].first == typed[i].line;
    EXPECT_TRUE(ran || !typed[i].command) << "not run: " << typed[i].line;
    if (ran) printed[i] = chunks[c++].second;
  }
  EXPECT_EQ(c, chunks.size()) << "every line run";
  return printed;
}

// Where the disk stood before the step left out, in a session started in a
// folder that holds SETUP.TXT (the disk after the setup) and BEFORE.TXT (the
// disk before the step). A LOAD rebuilds the table from the directory, so
// BEFORE.TXT alone serves where the table before the step is the one its
// directory gives; elsewhere the steps before it are typed again on
// SETUP.TXT.
struct Reset {
  bool from_before = true;
  int step = 0;
  std::set<int> used;  // the table after the reset
};

inline void TypeReset(std::vector<Typed>& typed, const Sheet& sheet, const Reset& reset) {
  typed.push_back({reset.from_before ? "load BEFORE.TXT" : "load SETUP.TXT"});
  for (int j = 1; j < reset.step && !reset.from_before; ++j) {
    typed.push_back({sheet.steps[j].command});
    for (const std::string& text : sheet.steps[j].text) typed.push_back({text, false});
  }
}

// What a sheet shows of the step left out: XDIR after it, and where the
// question shows them, what TYPE of a file showed and the free clusters.
struct Shown {
  std::vector<std::string> listing;
  std::vector<std::string> type_shown;
  std::set<int> free;
};

inline std::string InputOf(const std::vector<Typed>& typed) {
  std::string input;
  for (const Typed& line : typed) input += line.line + "\n";
  return input;
}

// The candidates other than the answer that print nothing as the step:
// most print a message, or ask for a text.
inline std::vector<Candidate> QuietOnes(const std::string& folder, const Sheet& sheet,
                                        const std::vector<Candidate>& candidates,
                                        const Reset& reset, const std::string& answer) {
  std::vector<Typed> typed;
  std::vector<size_t> at(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    TypeReset(typed, sheet, reset);
    at[i] = typed.size();
    typed.push_back({candidates[i].line});
    if (!candidates[i].text.empty()) typed.push_back({candidates[i].text, false});
  }
  auto printed = PrintedByLine(RunTavin(folder, InputOf(typed)).output, typed);
  std::vector<Candidate> quiet;
  for (size_t i = 0; i < candidates.size(); ++i) {
    bool text_read = candidates[i].text.empty() || !printed[at[i] + 1].has_value();
    if (printed[at[i]] && printed[at[i]]->lines.empty() && text_read &&
        AsTaken(candidates[i].line) != AsTaken(answer))
      quiet.push_back(candidates[i]);
  }
  return quiet;
}

// Every command other than the answer that, typed as the step, prints
// nothing and leaves what `step` shows, the trace telling the table. Run in
// `folder`.
inline std::vector<std::string> OtherFits(const std::string& folder, const Sheet& sheet,
                                          const Question& question, const Reset& reset,
                                          const Shown& step, const std::string& answer) {
  std::vector<Candidate> quiet =
      QuietOnes(folder, sheet, Candidates(sheet, question), reset, answer);
  std::vector<Typed> typed;
  std::vector<size_t> start(quiet.size() + 1);
  for (size_t q = 0; q < quiet.size(); ++q) {
    start[q] = typed.size();
    TypeReset(typed, sheet, reset);
    typed.push_back({quiet[q].line});
    if (!quiet[q].text.empty()) typed.push_back({quiet[q].text, false});
    typed.push_back({"xdir"});
    if (!question.type_name.empty()) typed.push_back({"type " + question.type_name});
  }
  start[quiet.size()] = typed.size();
  auto printed =
      PrintedByLine(RunTavin(folder, InputOf(typed), nullptr, {"--trace"}).output, typed);
  std::vector<std::string> fits;
  for (size_t q = 0; q < quiet.size(); ++q) {
    TracedTable table;
    table.used = reset.used;
    Shown shown;
    for (size_t i = start[q]; i < start[q + 1]; ++i) {
      if (!printed[i]) continue;
      table.Read(printed[i]->trace);
      if (typed[i].line == "xdir") shown.listing = printed[i]->lines;
      if (StartsWith(typed[i].line, "type ")) shown.type_shown = printed[i]->lines;
    }
    shown.free = AllBut(table.used);
    bool same = shown.listing == step.listing &&
                (question.type_name.empty() || shown.type_shown == step.type_shown) &&
                (question.free_shown.empty() || shown.free == step.free);
    if (same) fits.push_back(quiet[q].line);
  }
  return fits;
}

}  // namespace tavin::testing_support
