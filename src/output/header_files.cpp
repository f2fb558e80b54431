#include "output/header_files.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace arealist {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string stripColourCodes(std::string line) {
  for (;;) {
    std::size_t p = line.find('@');
    if (p == std::string::npos) {
      return line;
    }
    std::size_t q = line.find('@', p + 1);
    if (q != p + 3) {
      return line;
    }
    line.erase(p, 4);
  }
}

const HeaderFiles::Kept* HeaderFiles::kept(const std::string& name) const {
  for (const Kept& header : kept_) {
    if (header.name == name) {
      return &header;
    }
  }
  return nullptr;
}

bool HeaderFiles::exists(FileServices& services, const std::string& name) {
  if (kept(name) != nullptr) {
    return true;
  }
  std::int16_t count = 0;
  services.fileMatchCount(name + '\0', count);
  return count > 0;
}

void HeaderFiles::copy(TextFiles& textFiles, TextOutput& out, const std::string& name,
                       bool colourMode) {
  if (const Kept* header = kept(name)) {
    out.write(colourMode ? header->colour : header->plain);
    return;
  }
  // The lines gather in both forms while they fit what may still be kept; past that,
  // the form this file needs goes out as it is, and the rest follows line by line.
  Kept header{name, {}, {}};
  bool keeping = true;
  TextInput& in = textFiles.openInput(name);
  while (!in.atEnd()) {
    std::string line = in.readLine();
    std::string stripped = stripColourCodes(line);
    if (keeping && keptBytes_ + header.colour.size() + header.plain.size() + line.size() +
                           stripped.size() + 2 * kLineEnd.size() >
                       kKeptBytes) {
      keeping = false;
      out.write(colourMode ? header.colour : header.plain);
      header = Kept{};
    }
    if (keeping) {
      (header.colour += line) += kLineEnd;
      (header.plain += stripped) += kLineEnd;
    } else {
      out.writeLine(colourMode ? line : stripped);
    }
  }
  textFiles.closeInput(in);
  if (keeping) {
    out.write(colourMode ? header.colour : header.plain);
    keptBytes_ += header.colour.size() + header.plain.size();
    kept_.push_back(std::move(header));
  }
}

}  // namespace arealist
