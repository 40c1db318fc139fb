// Tavin: an interactive console model of a very small text disk and its file
// system. The disk is DISK.TXT in the current folder, or the image named on
// the command line, and everything else is typed at the prompt. Here only the
// command line is read: --help (-h), --version, --map [IMAGE], --trace
// [IMAGE], --exercise [SEED|FROM-TO] [--level N] [--answers] [--disk FILE], or
// one image name, and --color=WHEN anywhere among them.
//
// The layers, each a folder under src/ whose face is the header named after
// it; a layer calls only downward, and the build lets it include only its own
// folder and the faces of the layers below it (CMakeLists.txt, tavin_module):
//
//   exercise/  above the shell: `tavin --exercise` makes a lesson by running
//              the shell on a disk in memory, its keys and output held by the
//              console, and prints it with answers
//   shell/     the command loop, the command table and the 13 handlers; it
//              reaches the disk only through fs
//   map/       beside the shell, over fs: the picture of the whole disk that
//              `tavin --map` prints, judged through fs alone
//   trace/     between the shell and fs: with `tavin --trace`, what each
//              command changed on the disk and in the cluster-use table,
//              read through fs alone; the shell calls it after each command
//   fs/        directory entries, the cluster-use table, file texts, and LOAD
//              and SAVE passed on to the disk; it reads and writes the 16
//              directory sectors in the disk directly and file texts through
//              clusters
//   clusters/  cluster c as sectors 2c+16 and 2c+17, its 32 characters read
//              and written through the disk's range-tested sector access
//   disk/      the 112 sectors in memory, the image format, and the host
//              file that keeps them between runs
//   console/   the terminal: raw mode, colour, the line editor, Ctrl-C, and
//              code page 866 shown as UTF-8; its face is console.h, with
//              screen.h (how a byte is shown), which console.h includes
//   text/      Text, the fixed-capacity string of every layer, numbers in
//              texts and code page 866 (text.h); its face has two more
//              headers, the UTF-8 codec (utf8.h, which text.h includes) and
//              the few byte tricks that pay (bytes.h)
//
// Text and console serve every layer. This file alone sees every face.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "exercise/exercise.h"
#include "map/map.h"
#include "shell/shell.h"
#include "text/text.h"
#include "text/utf8.h"
#include "trace/trace.h"

namespace {

constexpr char kUsage[] =
    "Usage: tavin [--color=WHEN] [IMAGE]\n"
    "       tavin --map [--color=WHEN] [IMAGE]\n"
    "       tavin --trace [--color=WHEN] [IMAGE]\n"
    "       tavin --exercise [SEED | FROM-TO] [--level N] [--answers] [--disk FILE]\n"
    "       tavin --help | -h | --version\n"
    "\n"
    "Tavin is a model of a very small disk and its file system: 112 sectors of\n"
    "16 characters, a directory of 16 files, 48 clusters of two sectors, all of\n"
    "it readable text. It starts on the disk image IMAGE (DISK.TXT in the\n"
    "current folder when none is named; a blank disk when it is missing) and\n"
    "reads commands at the prompt TAVIN>. An empty line ends it (on a\n"
    "terminal with changes not saved, a second one right after); nothing is\n"
    "saved unless you SAVE.\n"
    "\n"
    "tavin --map prints a picture of the disk in IMAGE instead: each directory\n"
    "slot with what it holds, and whose each cluster is: a live file's, a\n"
    "deleted file's that UNERASE could bring back (in brackets), shared by two\n"
    "files (+), taken by a live file from a deleted one (/), or free (.); and\n"
    "for each deleted file what UNERASE would bring back now.\n"
    "\n"
    "tavin --trace runs the session as usual and, after each command that\n"
    "changed the disk or the cluster-use table, says what changed: each\n"
    "sector, before and after, and what it is; the clusters now used or free;\n"
    "the image a LOAD or SAVE read or wrote; and what the change means for\n"
    "the other files. Its lines begin with \"»\".\n"
    "\n"
    "tavin --exercise prints a lesson to do by hand: the commands that make a\n"
    "disk, a history of commands typed on it, and questions on what they did.\n"
    "The same SEED (0 to 4294967295; drawn at random when none is given) and\n"
    "level give the same sheet. FROM-TO prints a class set, a sheet a seed (at\n"
    "most 200), a form feed between them. --level 1, 2 (the default) or 3 gives\n"
    "the shortest, middling or longest histories; --answers prints the key, each\n"
    "answer under its question; --disk FILE also writes the disk the setup makes\n"
    "into FILE, a new file, to start Tavin on or LOAD.\n"
    "\n"
    "--color=WHEN (or --colour) colours the prompt, the trace and the map:\n"
    "WHEN is auto (on a terminal that takes colour, the default), always or\n"
    "never.\n"
    "\n"
    "Commands (any case; names on the disk are up to 8 characters):\n"
    "  DIR              list the file names\n"
    "  XDIR             list names with length and cluster numbers\n"
    "  TYPE name        show a file\n"
    "  CREATE name      make a file from the line typed next (96 characters)\n"
    "  CHANGE name      show a file, then replace it by the line typed next\n"
    "  COPY from to     copy a file\n"
    "  REN old new      rename a file\n"
    "  DEL name         delete a file (ERA name does the same)\n"
    "  UNERASE name     undelete a file, giving back the first letter typed\n"
    "  SAVE file        write the disk to a host file\n"
    "  LOAD file        read the disk from a host file\n"
    "  VER              show the version\n"
    "\n"
    "Keys: Backspace or Ctrl-S erases a character, Esc or Ctrl-A the line;\n"
    "Ctrl-D and Ctrl-F bring back one character or the rest of the line\n"
    "entered before; Ctrl-C ends Tavin at once, without saving.\n"
    "\n"
    "The manual: man tavin\n";

// Writes `text` to standard output by the exit rules of a whole run: a
// reader that went away ends it quietly with status 0, any other failure
// with one line on standard error and status 1 (ConsoleStop).
int Print(const char* text) {
  tavin::ConsoleStartOutput();
  // UTF-8 already, as the screen shows it; output only tracks no columns.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  tavin::ConsoleWriteShown(bytes, static_cast<int>(std::strlen(text)), bytes, 0);
  tavin::ConsoleStop();
  return 0;
}

// Writes an argument into a line on standard error as a message shows a host
// path: each byte that would act on the terminal instead of showing (a control
// character, DEL, a C1 control, a byte that starts no UTF-8 character) as
// "?", so that no argument puts an escape sequence on the screen.
void WriteArgument(const char* argument) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(argument);
  for (int i = 0; bytes[i] != '\0';) {
    int count = tavin::Utf8Length(bytes[i]);
    for (int k = 1; k < count; ++k)
      if (!tavin::Utf8Follows(bytes[i], k, bytes[i + k])) count = 0;  // stops at the '\0' too
    char32_t c = count > 0 ? tavin::DecodeUtf8(bytes + i, count) : 0;
    if (c < 32 || (c >= 127 && c < 160)) {
      std::fputc('?', stderr);
      i += count > 0 ? count : 1;
      continue;
    }
    std::fwrite(bytes + i, 1, count, stderr);
    i += count;
  }
}

int Refuse(const char* why, const char* argument) {
  std::fprintf(stderr, "tavin: %s '", why);
  WriteArgument(argument);
  std::fputs("'; try 'tavin --help'\n", stderr);
  return 2;
}

// The modes, each the first argument when given.
bool IsMode(const char* argument) {
  return std::strcmp(argument, "--map") == 0 || std::strcmp(argument, "--trace") == 0 ||
         std::strcmp(argument, "--exercise") == 0;
}

// A mode given after the first argument, in place of "unknown option".
int RefuseMisplacedMode(const char* mode) {
  const char* example = std::strcmp(mode, "--exercise") == 0 ? "SEED" : "IMAGE";
  std::fprintf(stderr, "tavin: '%s' must come first, as in 'tavin %s %s'\n", mode, mode, example);
  return 2;
}

bool Is(const char* argument, const char* option) {
  return std::strcmp(argument, option) == 0;
}

// Takes --color=WHEN and --colour=WHEN (bare: always) out of the arguments,
// wherever they stand, and gives the console the last choice. Returns false,
// with the one line that says why, for a WHEN it does not know.
bool TakeColourChoice(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const char* when = nullptr;
    const char* spelled = nullptr;  // the option as given
    for (const char* option : {"--color", "--colour"}) {
      size_t length = std::strlen(option);
      if (std::strncmp(argument, option, length) != 0) continue;
      if (argument[length] == '\0') when = "always";
      if (argument[length] == '=') when = argument + length + 1;
      spelled = option;
    }
    if (when == nullptr) {
      argv[kept++] = argv[i];
    } else if (Is(when, "always") || Is(when, "never") || Is(when, "auto")) {
      tavin::ConsoleChooseColour(Is(when, "always")  ? tavin::ColourChoice::kAlways
                                 : Is(when, "never") ? tavin::ColourChoice::kNever
                                                     : tavin::ColourChoice::kAuto);
    } else {
      std::fputs("tavin: invalid argument '", stderr);
      WriteArgument(when);
      std::fprintf(stderr, "' for '%s'; try 'tavin --help'\n", spelled);
      return false;
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

// The seed of --exercise: decimal digits alone, 0 to kMaxSeed.
bool ReadSeed(const char* argument, std::uint32_t* seed) {
  unsigned long long value = 0;
  for (int i = 0; argument[i] != '\0'; ++i) {
    if (argument[i] < '0' || argument[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(argument[i] - '0');
    if (value > tavin::kMaxSeed) return false;
  }
  if (argument[0] == '\0') return false;
  *seed = static_cast<std::uint32_t>(value);
  return true;
}

// The seeds of --exercise, SEED or FROM-TO, into `request`; false with the
// one line that says why.
bool ReadSeeds(const char* argument, tavin::ExerciseRequest& request) {
  const char* dash = std::strchr(argument, '-');
  char from[16] = {};
  if (dash != nullptr && dash != argument && dash - argument < static_cast<long>(sizeof from)) {
    std::memcpy(from, argument, static_cast<size_t>(dash - argument));
    bool read = ReadSeed(from, &request.first_seed) && ReadSeed(dash + 1, &request.last_seed);
    if (!read) return Refuse("seeds not a range of numbers from 0 to 4294967295", argument) == 0;
    if (request.last_seed < request.first_seed)
      return Refuse("seed range that runs backwards", argument) == 0;
    if (request.last_seed - request.first_seed >= static_cast<std::uint32_t>(tavin::kMaxClassSet))
      return Refuse("seed range of more than 200 seeds", argument) == 0;
    return true;
  }
  if (!ReadSeed(argument, &request.first_seed))
    return Refuse("seed not a number from 0 to 4294967295", argument) == 0;
  request.last_seed = request.first_seed;
  return true;
}

// The value of --level or --disk: the next argument, or what follows "=";
// nullptr when there is none.
const char* ValueOf(int argc, char** argv, int* i, const char* option) {
  size_t length = std::strlen(option);
  if (std::strncmp(argv[*i], option, length) != 0) return nullptr;
  if (argv[*i][length] == '=') return argv[*i] + length + 1;
  if (argv[*i][length] != '\0' || *i + 1 >= argc) return nullptr;
  return argv[++*i];
}

// The options of --exercise, after it in any order, into `request`; 2 with
// the one line that says why, 0 when they are sound. An argument that begins
// with "-" and a digit is taken as a seed, so a negative one is told as a
// seed out of range.
int ReadExerciseOptions(int argc, char** argv, tavin::ExerciseRequest& request,
                        const char** seeds) {
  for (int i = 2; i < argc; ++i) {
    const char* argument = argv[i];
    bool option = argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9');
    const char* level = option ? ValueOf(argc, argv, &i, "--level") : nullptr;
    const char* disk = option && level == nullptr ? ValueOf(argc, argv, &i, "--disk") : nullptr;
    if (level != nullptr) {
      if (level[0] < '1' || level[0] > '3' || level[1] != '\0')
        return Refuse("level not 1, 2 or 3", level);
      request.level = level[0] - '0';
    } else if (disk != nullptr) {
      if (request.disk_path != nullptr || disk[0] == '\0')
        return Refuse("unexpected argument", argument);
      request.disk_path = disk;
    } else if (option) {
      if (!Is(argument, "--answers") && !Is(argument, "--level") && !Is(argument, "--disk"))
        return Refuse("unknown option", argument);
      if (!Is(argument, "--answers")) return Refuse("option needs a value", argument);
      if (request.answers) return Refuse("unexpected argument", argument);
      request.answers = true;
    } else {
      if (*seeds != nullptr) return Refuse("unexpected argument", argument);
      *seeds = argument;
    }
  }
  return 0;
}

// tavin --exercise [SEED|FROM-TO] [--answers] [--level N] [--disk FILE].
int Exercise(int argc, char** argv) {
  tavin::ExerciseRequest request;
  const char* seeds = nullptr;
  if (int refused = ReadExerciseOptions(argc, argv, request, &seeds); refused != 0) return refused;
  if (seeds == nullptr)
    request.first_seed = request.last_seed = tavin::DrawSeed();
  else if (!ReadSeeds(seeds, request))
    return 2;
  if (request.disk_path != nullptr && request.last_seed != request.first_seed)
    return Refuse("--disk with more than one seed", seeds);
  int disk_error = 0;
  int status = tavin::RunExercises(request, &disk_error);
  if (disk_error == 0) return status;
  std::fputs(disk_error == EEXIST ? "tavin: '" : "tavin: cannot write '", stderr);
  WriteArgument(request.disk_path);
  if (disk_error == EEXIST)
    std::fputs("' exists; --disk writes a new file only\n", stderr);
  else
    std::fprintf(stderr, "': %s\n", std::strerror(disk_error));
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (!TakeColourChoice(argc, argv)) return 2;
  for (int i = 2; i < argc; ++i)
    if (IsMode(argv[i]) && !Is(argv[i], argv[1])) return RefuseMisplacedMode(argv[i]);
  if (argc > 1 && Is(argv[1], "--exercise")) return Exercise(argc, argv);
  bool map = argc > 1 && Is(argv[1], "--map");
  bool trace = argc > 1 && Is(argv[1], "--trace");
  int first = map || trace ? 2 : 1;  // the first argument that may name an image
  for (int i = first; i < argc; ++i) {
    if (!map && !trace && Is(argv[i], "--map")) return RefuseMisplacedMode(argv[i]);
    bool help = Is(argv[i], "--help") || Is(argv[i], "-h");
    if (argv[i][0] == '-' && (map || trace || (!help && !Is(argv[i], "--version"))))
      return Refuse("unknown option", argv[i]);
  }
  if (argc > first + 1) return Refuse("unexpected argument", argv[first + 1]);
  // The image is a host path, used as given: neither cut nor upper-cased.
  const char* image = argc > first ? argv[first] : nullptr;
  if (map) return tavin::RunMap(image != nullptr ? image : "DISK.TXT");
  if (argc == 2 && (Is(argv[1], "--help") || Is(argv[1], "-h"))) return Print(kUsage);
  if (argc == 2 && Is(argv[1], "--version")) {
    tavin::ConsoleStartOutput();  // by the exit rules of Print
    tavin::ShowVersion();
    tavin::ConsoleStop();
    return 0;
  }
  if (trace) tavin::TraceStart();
  tavin::RunShell(image);
  return 0;
}
