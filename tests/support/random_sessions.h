// Test support: random sessions for the trace's claims: commands on a few
// names, texts of lengths about a cluster's end, and disks as a hand might
// make them, the same for one seed on every build.
#pragma once

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/trace_session.h"

namespace tavin::testing_support {

// ---- Random sessions ----------------------------------------------------------------------

struct Draw {
  std::mt19937 random;
  unsigned Below(unsigned n) { return static_cast<unsigned>(random() % n); }
  bool Chance(unsigned percent) { return Below(100) < percent; }
};

const char* const kNames[] = {"memo", "raft", "cat", "bob", "plan", "a"};

// One of the names, its first letter "@" one time in a hundred `at_percent`.
inline std::string AnyName(Draw& draw, unsigned at_percent) {
  std::string name = kNames[draw.Below(6)];
  if (draw.Chance(at_percent)) name[0] = '@';
  return name;
}

// One of a few lengths, so that texts of one length meet often (a CHANGE to
// a text of the file's own length), about a cluster's end, or over 96.
inline unsigned AnyLength(Draw& draw) {
  const unsigned lengths[] = {3, 20, 31, 32, 33, 64, 96, 100};
  return lengths[draw.Below(8)];
}

// A length of 1 to 100, about a cluster's end often.
inline unsigned AnyTextLength(Draw& draw) {
  return draw.Chance(60) ? AnyLength(draw) : 1 + draw.Below(96);
}

// A text of `length` characters, each text of its own characters. It begins
// with no command's word, so where the command it was typed for does not read
// it (a CREATE of a name that exists), it is an invalid command and changes
// nothing.
inline std::string AnyText(Draw& draw, unsigned length) {
  const std::string characters = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned start = draw.Below(36);
  std::string text;
  for (unsigned k = 0; k < length; ++k) text += characters[(start + k) % 36];
  return text;
}

// A command line at random, and the text typed after it for CREATE and CHANGE:
// for a CHANGE, half the time of the length last typed for that name, so that
// the file often keeps its length (`lengths` keeps them).
inline std::string AnyCommand(Draw& draw, std::map<std::string, unsigned>& lengths) {
  unsigned pick = draw.Below(100);
  if (pick < 25 || (pick >= 80 && pick < 95)) {
    std::string name = AnyName(draw, 10);
    bool same = pick >= 80 && lengths.count(name) > 0 && draw.Chance(50);
    unsigned length = same ? lengths[name] : AnyTextLength(draw);
    lengths[name] = length;
    return (pick < 25 ? "create " : "change ") + name + "\n" + AnyText(draw, length);
  }
  if (pick < 33) return "del " + AnyName(draw, 10);
  if (pick < 38) return "era " + AnyName(draw, 10);
  if (pick < 52) {
    std::string name = kNames[draw.Below(6)];
    name[0] = static_cast<char>('a' + draw.Below(26));  // the first letter it is to get back
    return "unerase " + name;
  }
  if (pick < 66) return "ren " + AnyName(draw, 35) + " " + AnyName(draw, 35);
  if (pick < 80) return "copy " + AnyName(draw, 15) + " " + AnyName(draw, 15);
  return "type " + AnyName(draw, 20);
}

// A disk as a hand might make it: entries of the names, some deleted, whose
// clusters may be any, shared or not; every sector 16 characters.
inline std::string AnyImage(Draw& draw) {
  Sectors sectors(112, kFreeSector);
  for (int i = 0; i < 16; ++i) {
    if (!draw.Chance(60)) continue;
    std::string name = AnyName(draw, 40);
    for (char& c : name) c = static_cast<char>(toupper(c));
    int length = static_cast<int>(draw.Chance(50) ? AnyLength(draw) % 97 : draw.Below(97));
    char entry[32];
    std::snprintf(entry, sizeof entry, "%-8s%02d", name.c_str(), length);
    std::string fields;
    for (int j = 0; j < 3; ++j)
      fields += j <= (length - 1) / 32 ? std::to_string(10 + draw.Below(38)).substr(0, 2) : "--";
    if (draw.Chance(50)) fields = "0" + std::to_string(draw.Below(10)) + fields.substr(2);
    sectors[i] = std::string(entry) + fields;
  }
  for (int n = 16; n < 112; ++n)
    if (draw.Chance(50))
      sectors[n] = AnyText(draw, AnyTextLength(draw)).substr(0, 16) + std::string(16, '@');
  for (int n = 16; n < 112; ++n) sectors[n] = sectors[n].substr(0, 16);
  return Image(sectors);
}

// A session at random: a third of them on a disk as a hand might make it,
// the rest on a blank one; 8 to 17 commands.
struct Session {
  std::string image;
  std::vector<std::string> commands;
};

inline Session AnySession(unsigned seed) {
  Draw draw{std::mt19937(seed)};
  Session session;
  if (draw.Chance(33)) session.image = AnyImage(draw);
  std::map<std::string, unsigned> lengths;
  for (int k = 8 + static_cast<int>(draw.Below(10)); k > 0; --k)
    session.commands.push_back(AnyCommand(draw, lengths));
  return session;
}

}  // namespace tavin::testing_support
