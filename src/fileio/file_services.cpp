#include "fileio/file_services.h"

#include "platform/host_files.h"

namespace arealist {

// Placeholder until the file services land: nothing is found, nothing opens.
struct FileServices::Impl {};

FileServices::FileServices(HostFileSystem&) : impl_(std::make_unique<Impl>()) {}
FileServices::~FileServices() = default;

void FileServices::dosVersion(std::int16_t& version) { version = 500; }
void FileServices::fileMatchCount(const std::string&, std::int16_t& count) { count = 0; }
void FileServices::directoryService(std::int16_t, std::int16_t& drive, std::string&,
                                    std::int16_t& eCode) {
  drive = 3;
  eCode = 0;
}
void FileServices::pathSearch(const std::string&, std::int16_t, std::string&,
                              std::int16_t& eCode) {
  eCode = 258;
}
void FileServices::fileOpen(std::int16_t, const std::string&, std::int16_t, std::int16_t,
                            std::int16_t&, std::int16_t& eCode) {
  eCode = 258;
}
void FileServices::fileSizeRewind(std::int16_t, std::int32_t&, std::int16_t& eCode) {
  eCode = 262;
}
void FileServices::fileReadWrite(std::int16_t, std::int16_t, std::int32_t, std::string&,
                                 std::int16_t&, std::int16_t& eCode) {
  eCode = 262;
}
void FileServices::fileClose(std::int16_t, std::int16_t& eCode) { eCode = 6; }
void FileServices::closeAll() {}

}  // namespace arealist
