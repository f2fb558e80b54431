#include "output/header_files.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace arealist {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A header file is read in pieces of at most this many bytes, so that a line of any
// length passes through in bounded memory.
constexpr std::size_t kHeaderPiece = 64 * 1024;

// Whether the four bytes at the start of `text` are a colour code "@XX@": any two
// characters but "@" between two "@".
bool opensColourCode(std::string_view text) {
  return text[0] == '@' && text[1] != '@' && text[2] != '@' && text[3] == '@';
}

}  // namespace

void ColourCodeStripper::add(std::string_view piece, std::string& kept) {
  while (!piece.empty()) {
    if (stopped_) {
      kept.append(piece);
      return;
    }
    if (held_.empty()) {
      std::size_t at = piece.find('@');
      if (at == std::string_view::npos) {
        kept.append(piece);
        return;
      }
      kept.append(piece.substr(0, at));
      piece.remove_prefix(at);
      if (piece.size() >= 4) {
        // The whole candidate is in this piece.
        if (opensColourCode(piece)) {
          piece.remove_prefix(4);
        } else {
          stopped_ = true;
        }
        continue;
      }
    }
    // A candidate that runs past the piece: held until its four bytes are there.
    std::size_t take = std::min(piece.size(), 4 - held_.size());
    held_.append(piece.substr(0, take));
    piece.remove_prefix(take);
    if (held_.size() == 4) {
      if (!opensColourCode(held_)) {
        kept.append(held_);
        stopped_ = true;
      }
      held_.clear();
    }
  }
}

void ColourCodeStripper::endLine(std::string& kept) {
  // An "@" with fewer than three bytes after it opens no code.
  kept.append(held_);
  held_.clear();
  stopped_ = false;
}

std::string stripColourCodes(std::string line) {
  std::string kept;
  ColourCodeStripper stripper;
  stripper.add(line, kept);
  stripper.endLine(kept);
  return kept;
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
  // the form this file needs goes out as it is, and the rest follows piece by piece.
  Kept header{name, {}, {}};
  bool keeping = true;
  auto put = [&](std::string_view colour, std::string_view plain) {
    if (keeping &&
        keptBytes_ + header.colour.size() + header.plain.size() + colour.size() + plain.size() >
            kKeptBytes) {
      keeping = false;
      out.write(colourMode ? header.colour : header.plain);
      header = Kept{};
    }
    if (keeping) {
      header.colour += colour;
      header.plain += plain;
    } else {
      out.write(colourMode ? colour : plain);
    }
  };
  ColourCodeStripper stripper;
  std::string plain;
  TextInput& in = textFiles.openInput(name);
  while (!in.atEnd()) {
    LinePiece piece;
    do {
      piece = in.readPiece(kHeaderPiece);
      plain.clear();
      stripper.add(piece.text, plain);
      put(piece.text, plain);
    } while (!piece.endsLine);
    plain.clear();
    stripper.endLine(plain);
    plain += kLineEnd;
    put(kLineEnd, plain);
  }
  textFiles.closeInput(in);
  if (keeping) {
    out.write(colourMode ? header.colour : header.plain);
    keptBytes_ += header.colour.size() + header.plain.size();
    kept_.push_back(std::move(header));
  }
}

}  // namespace arealist
