// Host file names: a name typed at the prompt made a UTF-8 path, and a path
// that names nothing as typed resolved ignoring case, component by component
// (host_files.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "disk/host_files.h"
#include "text/text.h"
#include "text/utf8.h"

namespace tavin {

namespace {

alignas(8) unsigned char directory_entries[8192];

bool SameIgnoringCase(const char* a, const char* b, int b_length) {
  for (int i = 0; i < b_length; ++i)
    if (a[i] == '\0' || UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
  return a[b_length] == '\0';
}

// In folder `folder` (already a resolved path, "" for the current folder),
// the first entry in byte order whose name equals `component` but for case.
// Writes it to `found`; false when there is none.
bool FindIgnoringCase(const char* folder, const char* component, int length, char* found) {
  FolderNames names = {open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (names.fd < 0) return false;
  bool any = false;
  while (const char* candidate = NextName(names)) {
    if (!SameIgnoringCase(candidate, component, length)) continue;
    if (!any || strcmp(candidate, found) < 0) {
      memcpy(found, candidate, length + 1);
      any = true;
    }
  }
  close(names.fd);
  return any;
}

}  // namespace

bool HostPathFromName(const LineText& name, char* path) {
  int used = 0;
  path[0] = '\0';
  for (int i = 0; i < name.length; ++i) {
    unsigned char utf8[kMaxUtf8Bytes];
    int count = PutUtf8(Cp866Char(name.chars[i]), utf8);
    if (!AppendPath(path, &used, reinterpret_cast<const char*>(utf8), count)) return false;
  }
  return true;
}

bool AppendPath(char* path, int* used, const char* text, int count) {
  if (*used + count >= PATH_MAX) return false;
  memcpy(path + *used, text, count);
  *used += count;
  path[*used] = '\0';
  return true;
}

const char* NextName(FolderNames& names) {
  if (names.at >= names.got) {
    names.got = getdents64(names.fd, reinterpret_cast<dirent64*>(directory_entries),
                           sizeof directory_entries);
    names.at = 0;
    if (names.got <= 0) return nullptr;
  }
  auto* entry = reinterpret_cast<dirent64*>(directory_entries + names.at);
  names.at += entry->d_reclen;
  return entry->d_name;
}

bool ResolveHostPath(const char* typed, char* resolved) {
  int used = 0;
  resolved[0] = '\0';
  const char* at = typed;
  if (*at == '/') {
    AppendPath(resolved, &used, "/", 1);
    while (*at == '/') ++at;
  }
  while (*at) {
    const char* end = at;
    while (*end && *end != '/') ++end;
    int length = static_cast<int>(end - at);
    int folder_length = used;
    if (!AppendPath(resolved, &used, at, length)) return false;
    struct stat info;
    bool special = (length == 1 && at[0] == '.') || (length == 2 && at[0] == '.' && at[1] == '.');
    if (!special && lstat(resolved, &info) != 0) {
      char found[NAME_MAX + 1];
      resolved[folder_length] = '\0';
      bool matched = length <= NAME_MAX && FindIgnoringCase(resolved, at, length, found);
      used = folder_length;
      if (!AppendPath(resolved, &used, matched ? found : at, length)) return false;
    }
    at = end;
    if (*at == '/') {
      if (!AppendPath(resolved, &used, "/", 1)) return false;
      while (*at == '/') ++at;
    }
  }
  return used > 0;
}

}  // namespace tavin
