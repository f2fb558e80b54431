// Finding the input files: the current directory first, then the directories of the
// DOS search list (AREALIST_PATH, or PATH where it is a DOS list), through the file
// services. The name handed back is the one the readers open
// the file by.
#include "base/failures.h"
#include "base/text.h"
#include "host/file_system.h"
#include "input/input_files.h"

namespace arealist {
namespace {

// The directory field of a DOS directory name and its NUL byte.
constexpr std::size_t kDirectoryField = 67;
constexpr std::int16_t kCurrentDirectoryFunction = 1;
constexpr std::int16_t kOrdinaryFiles = 0;

std::string withNul(const std::string& name) {
  return name + '\0';
}

// The field is made wide enough for every entry of the search list with its NUL
// byte, so that an entry longer than a DOS directory is searched like any other.
std::size_t directoryFieldLength(HostFileSystem& host) {
  std::size_t longest = dosSearchList(host).entries.size() + 1;
  return longest > kDirectoryField ? longest : kDirectoryField;
}

// A directory written with its own trailing backslash, or without a drive but with
// a leading one, gives two backslashes in a row once it is composed; one is meant.
std::string collapseBackslashes(const std::string& name) {
  std::string result;
  result.reserve(name.size());
  for (char c : name) {
    if (c == '\\' && !result.empty() && result.back() == '\\') {
      continue;
    }
    result += c;
  }
  return result;
}

bool exists(FileServices& services, const std::string& name) {
  std::int16_t count = 0;
  services.fileMatchCount(withNul(name), count);
  return count >= 1;
}

[[noreturn]] void notFound(const std::string& name) {
  throw FatalInputFailure(name + " not found.  Is it in the DOS PATH?", {},
                          InputPlace{name, 0, {}, kNotFoundCause});
}

}  // namespace

std::string locateInputFile(FileServices& services, HostFileSystem& host, const std::string& name) {
  if (exists(services, name)) {
    return name;
  }

  std::size_t fieldLength = directoryFieldLength(host);
  std::string field(fieldLength, ' ');
  std::int16_t drive = 0;
  std::int16_t eCode = 0;
  // Only the drive is used; the directory text is overwritten below, unless the file
  // has appeared in the current directory meanwhile.
  services.directoryService(kCurrentDirectoryFunction, drive, field, eCode);

  if (!exists(services, name)) {
    field.assign(fieldLength, ' ');
    services.pathSearch(withNul(name), kOrdinaryFiles, field, eCode);
  }

  std::string text = field;
  std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  text = upperAscii(text);
  if (text.empty()) {
    notFound(name);
  }
  if (text.size() < 3 || text[1] != ':' || text[2] != '\\') {
    char letter = static_cast<char>('@' + (static_cast<std::uint16_t>(drive) & 0xFF));
    text = std::string(1, letter) + ":\\" + text;
  }
  text.back() = '\\';
  std::string candidate = collapseBackslashes(text + name);
  if (exists(services, candidate)) {
    return candidate;
  }
  notFound(name);
}

std::string locateKeptInputFile(FileServices& services, HostFileSystem& host, TextFiles& textFiles,
                                const std::string& name) {
  std::string path = locateInputFile(services, host, name);
  textFiles.keepUnwritten(path);
  return path;
}

}  // namespace arealist
