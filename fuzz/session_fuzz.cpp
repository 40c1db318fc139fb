// Fuzz target: an image and a script.
//
// The input is a disk image, the separator line "=== SCRIPT ===", and the
// bytes a user would type: command lines and the texts CREATE and CHANGE ask
// for, keys and broken UTF-8 included. The image is loaded from a host file,
// then the script is read through the console exactly as Tavin reads it and
// every command line goes to ExecuteCommand. After each command:
//   - every sector holds at most 16 characters;
//   - after LOAD, after a DEL, ERA or UNERASE that found its entry, and after
//     a REN that made a deleted entry live, the cluster table equals one
//     rebuilt here from the live entries; after a command that changes no
//     file, and a REN that made none live, it is as it was;
//   - a SAVE wrote exactly one CR LF line per sector; a LOAD of an image the
//     script saved, or of any host file, gave what the line rules give;
//   - DIR, XDIR, TYPE, VER, SAVE and words that are no command change no
//     sector.
// At the end the disk is saved and loaded back, and must come back unchanged.
//
// Host files live in a private folder (on tmpfs when there is one, so syncing
// costs nothing), emptied for every input and removed at exit. SAVE and LOAD
// are run only with a plain name inside it: letters, digits, "_", "-" and a
// "." that does not lead. A run holds a lock on its folder while it lives, so
// the folder of a run that died without its clean-up (a crash, a timeout,
// SIGKILL) can be locked, and the next run removes it once it has been left
// untouched for a minute (a run built before the lock changes its folder with
// every input).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/console.h"
#include "disk/disk.h"
#include "fs/fs.h"
#include "shell/shell.h"
#include "support/image_lines.h"
#include "text/text.h"

using namespace tavin;
using tavin::testing_support::ImageLines;

namespace {

constexpr char kSeparator[] = "=== SCRIPT ===\n";
constexpr char kImageName[] = "IMAGE.TXT";
constexpr char kCheckName[] = "CHECK.TXT";
constexpr size_t kMaxScript = 32 * 1024;

// The line that ends every script, twice: a last CREATE may take the first as
// its text. The fuzzer never learns it from a comparison, since the console's
// lines are compared with it only after their hashes match; a script that
// holds it is skipped.
constexpr char kEndLine[] = "~END OF SCRIPT 7f3a9c1e5b2d4086 qxzjv~";

char folder[64];
int folder_lock = -1;  // the folder, open and locked for the whole run
int input_fd = -1;

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "invariant broken: %s\n", what);
  abort();
}

uint64_t Hash(const unsigned char* bytes, int count) {
  uint64_t h = 1469598103934665603ULL;
  for (int i = 0; i < count; ++i) h = (h ^ bytes[i]) * 1099511628211ULL;
  return h;
}

const uint64_t kEndHash =
    Hash(reinterpret_cast<const unsigned char*>(kEndLine), sizeof kEndLine - 1);

bool IsEndLine(const LineText& line) {
  if (Hash(line.chars, line.length) != kEndHash) return false;
  return line.length == static_cast<int>(sizeof kEndLine - 1) &&
         memcmp(line.chars, kEndLine, line.length) == 0;
}

// ---- Reference models ---------------------------------------------------------
//
// The image line rules are ImageLines, shared with the ordinary tests.

int FormatImage(const Disk& d, unsigned char* out) {
  int used = 0;
  for (const SectorText& s : d.sectors) {
    memcpy(out + used, s.chars, s.length);
    used += s.length;
    out[used++] = 13;
    out[used++] = 10;
  }
  return used;
}

// The table the live entries call for: every cluster field of an entry not
// beginning with "@" that reads as a number on the disk.
ClusterTable RebuiltTable(const Disk& d) {
  ClusterTable t = {};
  for (int i = 0; i < kDirectoryEntries; ++i) {
    const SectorText& e = d.sectors[i];
    if (e.length > 0 && e.chars[0] == '@') continue;
    for (int j = 1; j <= 3; ++j) {
      int c;
      if (ReadNumberField(Part(e, 2 * j + 9, 2), &c) && c >= 0 && c < kClusterCount)
        t.in_use[c] = true;
    }
  }
  return t;
}

bool SameDisk(const Disk& a, const Disk& b) {
  for (int s = 0; s < kSectorCount; ++s)
    if (!Equal(a.sectors[s], b.sectors[s])) return false;
  return true;
}

// The same flags.
bool SameTable(const ClusterTable& a, const ClusterTable& b) {
  return memcmp(a.in_use, b.in_use, sizeof a.in_use) == 0;
}

void CheckSectors() {
  for (const SectorText& s : simulated_disk.sectors)
    if (s.length < 0 || s.length > 16) Fail("a sector longer than 16 characters");
}

// ---- Host files -----------------------------------------------------------------

unsigned char file_bytes[1 << 20];

// The whole host file, or -1 when there is none.
long ReadHostFile(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  long used = 0;
  for (;;) {
    ssize_t got = read(fd, file_bytes + used, sizeof file_bytes - used);
    if (got <= 0) break;
    used += got;
  }
  close(fd);
  return used;
}

void WriteHostFile(const char* name, const unsigned char* bytes, size_t count) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes, count) != static_cast<ssize_t>(count)) Fail("cannot write");
  close(fd);
}

void EmptyFolder() {
  DIR* dir = opendir(".");
  if (dir == nullptr) Fail("the fuzz folder is gone");
  while (dirent* entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) unlink(entry->d_name);
  closedir(dir);
}

// ---- Commands -------------------------------------------------------------------

bool Is(const LineText& word, const char* command) {
  return word.length == static_cast<int>(strlen(command)) &&
         memcmp(word.chars, command, word.length) == 0;
}

// A host name SAVE and LOAD may use here: no folder, nothing hidden.
bool SafeHostName(const LineText& name) {
  if (name.length == 0) return true;
  if (name.length > 40 || name.chars[0] == '.') return false;
  for (int i = 0; i < name.length; ++i) {
    unsigned char c = name.chars[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

char host_name[64];

// What a command line must do to the disk and the table, told before it runs.
struct Expected {
  bool save = false, load = false;  // SAVE or LOAD of a host name
  bool rebuilds = false;            // the table is rebuilt from the live entries
  bool keeps_table = false;         // the table stays as it was
  bool changes_files = false;       // the disk may change
  bool adds_a_file = false;         // CREATE or COPY: no cluster is freed
};

// Whether the command will rebuild the table: a DEL, ERA or UNERASE that
// finds its entry, and a REN that makes a deleted entry live (its clusters
// are then named again). A REN refused, one that hides a file or renames a
// live one keeps the table. `first` is the host name of SAVE and LOAD.
Expected ExpectationOf(const LineText& word, const LineText& tail, const LineText& first) {
  Expected e;
  e.save = Is(word, "SAVE");
  e.load = Is(word, "LOAD");
  FileNames names = SplitNames(tail);
  e.rebuilds = e.load && first.length > 0;
  if (Is(word, "DEL") || Is(word, "ERA")) e.rebuilds = FindFile(names.first, false) >= 0;
  if (Is(word, "UNERASE")) {
    names.first.chars[0] = '@';
    e.rebuilds = FindFile(names.first, false) >= 0;
  }
  if (Is(word, "REN")) {
    int i = FindFile(names.first, false);
    bool renamed = i >= 0 && FindFile(names.second, false) < 0 &&
                   !Equal(names.second, PadOrCut(NameText{}, kNameLength));
    e.rebuilds =
        renamed && simulated_disk.sectors[i].chars[0] == '@' && names.second.chars[0] != '@';
  }
  bool takes_an_entry =
      Is(word, "DEL") || Is(word, "ERA") || Is(word, "UNERASE") || Is(word, "REN");
  e.keeps_table = Is(word, "DIR") || Is(word, "XDIR") || Is(word, "TYPE") || Is(word, "VER") ||
                  e.save || (takes_an_entry && !e.rebuilds) || (e.load && first.length == 0);
  e.adds_a_file = Is(word, "CREATE") || Is(word, "COPY");
  e.changes_files = e.adds_a_file || Is(word, "CHANGE") || takes_an_entry || e.load;
  return e;
}

// What SAVE wrote, and what LOAD read: `loaded` bytes of a `regular` file
// (-1 for none), for a `host_name` that was given.
void CheckImageCommand(const Expected& e, const Disk& before, long loaded, bool regular) {
  if (e.save) {
    static unsigned char expected[kSectorCount * 18];
    int count = FormatImage(simulated_disk, expected);
    long got = ReadHostFile(host_name);
    if (got != count || memcmp(file_bytes, expected, count) != 0)
      Fail("SAVE did not write the disk as 112 CR LF lines");
    if (!SameDisk(simulated_disk, before)) Fail("SAVE changed the disk");
  }
  if (!e.load) return;
  if (regular) {
    if (!SameDisk(simulated_disk, ImageLines(file_bytes, loaded)))
      Fail("LOAD broke the line rules");
  } else if (!SameDisk(simulated_disk, before)) {
    Fail("a LOAD that found no image changed the disk");
  }
}

void RunAndCheck(const LineText& line) {
  LineText word = UpperCase(line);
  LineText tail;
  word.length = SplitFirstWord(word, tail);
  LineText first = tail, second;
  first.length = SplitFirstWord(first, second);  // SAVE and LOAD: the host name
  Expected e = ExpectationOf(word, tail, first);
  if ((e.save || e.load) && !SafeHostName(first)) return;
  if (e.save || e.load) {
    memcpy(host_name, first.chars, first.length);
    host_name[first.length] = '\0';
  }
  Disk before = simulated_disk;
  ClusterTable table_before = ReadClusterTable();
  long loaded = e.load && first.length > 0 ? ReadHostFile(host_name) : -1;
  struct stat info;
  bool regular = loaded >= 0 && stat(host_name, &info) == 0 && S_ISREG(info.st_mode);

  ExecuteCommand(line);

  CheckSectors();
  if (!e.changes_files && !SameDisk(simulated_disk, before))
    Fail("a command that changes no file changed the disk");
  if (e.rebuilds && !SameTable(ReadClusterTable(), RebuiltTable(simulated_disk)))
    Fail("the cluster table differs from a rebuild");
  if (e.keeps_table && !SameTable(ReadClusterTable(), table_before))
    Fail("a command that changes no file changed the cluster table");
  if (e.adds_a_file)
    for (int c = 0; c < kClusterCount; ++c)
      if (table_before.in_use[c] && !ReadClusterTable().in_use[c])
        Fail("a new file freed a cluster");
  if (first.length > 0) CheckImageCommand(e, before, loaded, regular);
}

// Saving and loading back gives the same disk. (The LOAD rebuilds the table;
// the next input loads its own image anyway.)
void CheckRoundTrip() {
  Disk before = simulated_disk;
  SaveImage(Literal(kCheckName));
  LoadImage(Literal(kCheckName));
  if (!SameDisk(simulated_disk, before)) Fail("SAVE then LOAD changed the disk");
}

unsigned char typed[kMaxScript + 3 * sizeof kEndLine];

void RemoveFolder() {
  if (chdir(folder) != 0) return;
  EmptyFolder();
  if (chdir("/") == 0) rmdir(folder);
  close(folder_lock);
}

constexpr char kFolderPrefix[] = "tavin-fuzz-";

// Removes the folders in `base` of runs that are gone: those that can be
// locked and were not changed for a minute. Each is emptied and removed while
// locked.
void RemoveLeftFolders(const char* base) {
  DIR* dir = opendir(base);
  if (dir == nullptr) return;
  int base_fd = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    if (strncmp(entry->d_name, kFolderPrefix, sizeof kFolderPrefix - 1) != 0) continue;
    int fd = openat(base_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
        fstatat(base_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        opened.st_mtime < time(nullptr) - 60) {
      if (DIR* inside = fdopendir(dup(fd))) {
        while (dirent* file = readdir(inside))
          if (strcmp(file->d_name, ".") != 0 && strcmp(file->d_name, "..") != 0)
            unlinkat(dirfd(inside), file->d_name, 0);
        closedir(inside);
      }
      unlinkat(base_fd, entry->d_name, AT_REMOVEDIR);
    }
    close(fd);
  }
  closedir(dir);
}

// Makes this run's folder and locks it. Another run clearing left folders may
// lock and remove a new one in the moment before it is locked here; it is then
// seen gone and another is made.
bool MakeFolder(const char* base) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    snprintf(folder, sizeof folder, "%s/%sXXXXXX", base, kFolderPrefix);
    if (mkdtemp(folder) == nullptr) return false;
    folder_lock = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (folder_lock >= 0 && flock(folder_lock, LOCK_EX) == 0 && fstat(folder_lock, &info) == 0 &&
        info.st_nlink > 0)
      return true;
    close(folder_lock);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  RemoveLeftFolders(base);
  if (!MakeFolder(base) || chdir(folder) != 0) Fail("no folder for host files");
  atexit(RemoveFolder);
  // The console reads standard input and writes standard output: the script
  // comes from a memory file, and what the screen would show goes nowhere.
  input_fd = memfd_create("tavin-fuzz-input", MFD_CLOEXEC);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (input_fd < 0 || null < 0 || dup2(input_fd, 0) != 0 || dup2(null, 1) != 1)
    Fail("cannot place the standard streams");
  close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* mark =
      static_cast<const uint8_t*>(memmem(data, size, kSeparator, sizeof kSeparator - 1));
  size_t image_size = mark ? static_cast<size_t>(mark - data) : size;
  const uint8_t* script = mark ? mark + sizeof kSeparator - 1 : data + size;
  size_t script_size = static_cast<size_t>(data + size - script);
  if (script_size > kMaxScript) script_size = kMaxScript;
  if (memmem(script, script_size, kEndLine, sizeof kEndLine - 1) != nullptr) return 0;

  EmptyFolder();
  WriteHostFile(kImageName, data, image_size);
  LoadImage(Literal(kImageName));
  CheckSectors();
  if (!SameDisk(simulated_disk, ImageLines(data, image_size)))
    Fail("the image broke the line rules");
  if (!SameTable(ReadClusterTable(), RebuiltTable(simulated_disk)))
    Fail("LOAD left a stale cluster table");

  size_t used = 0;
  memcpy(typed, script, script_size);
  used += script_size;
  for (int k = 0; k < 2; ++k) {
    memcpy(typed + used, "\r\n", 2);
    used += 2;
    memcpy(typed + used, kEndLine, sizeof kEndLine - 1);
    used += sizeof kEndLine - 1;
  }
  memcpy(typed + used, "\r\n", 2);
  used += 2;
  if (ftruncate(0, 0) != 0 || pwrite(0, typed, used, 0) != static_cast<ssize_t>(used) ||
      lseek(0, 0, SEEK_SET) != 0)
    Fail("cannot fill standard input");

  // Each line takes at least one byte, so the bound is never what ends a script.
  for (size_t lines = 0; lines <= used; ++lines) {
    LineText line = ConsoleReadLine();
    if (IsEndLine(line)) break;
    if (line.length == 0) continue;
    RunAndCheck(line);
  }
  // What the script left unread (the second end line) is read away, so the
  // next input starts with the console as this one found it.
  for (int k = 0; k < 3 && ConsoleReadLine().length > 0; ++k) {
  }
  CheckRoundTrip();
  return 0;
}
