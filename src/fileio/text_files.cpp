#include "fileio/text_files.h"

#include "platform/host_files.h"
#include "platform/unexpected_failure.h"

namespace arealist {

// Placeholder until the text files land: nothing can be opened.
struct TextFiles::Impl {};

TextFiles::TextFiles(HostFileSystem&) : impl_(std::make_unique<Impl>()) {}
TextFiles::~TextFiles() = default;

TextInput& TextFiles::openInput(const std::string&) {
  throw UnexpectedFailure(kErrorPathNotFound);
}
void TextFiles::closeInput(TextInput&) {}
TextOutput& TextFiles::createOutput(const std::string&) {
  throw UnexpectedFailure(kErrorPathNotFound);
}
void TextFiles::commitOutput(TextOutput&) {}
void TextFiles::closeAll() noexcept {}

}  // namespace arealist
