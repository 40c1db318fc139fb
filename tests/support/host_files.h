// Test support: a fresh folder for host files, removed at the end of the
// test, and the files in it read and written byte for byte.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tavin::testing_support {

// A fresh folder, removed with all it holds at the end of the test.
struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/tavin-test-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// As WriteHostFile, making the folders on the way to `path` first.
inline void WriteHostFileWithFolders(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteHostFile(path, bytes);
}

inline bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The names in a folder, "." and ".." left out, in the order it lists them.
inline std::vector<std::string> ListedAsTheFolderListsThem(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// The names in a folder, "." and ".." left out, in byte order.
inline std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names = ListedAsTheFolderListsThem(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// The names of the folders in a folder (or links to folders), in byte order.
inline std::vector<std::string> Subfolders(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : Listing(folder)) {
    struct stat info;
    if (stat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      names.push_back(name);
  }
  return names;
}

// Every regular file below `root`, by its path from there, with its bytes.
inline std::map<std::string, std::string> FilesBelow(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), root).string()] = ReadHostFile(entry.path());
  return files;
}

// A folder's name as a test's name: every character but letters and digits
// made "_".
inline std::string TestNameOf(std::string folder_name) {
  for (char& c : folder_name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return folder_name;
}

}  // namespace tavin::testing_support
