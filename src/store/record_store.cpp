#include "store/record_store.h"

namespace arealist {

// Placeholder until the store lands: every request succeeds and holds nothing.
struct RecordStore::Impl {};

RecordStore::RecordStore(MemoryPool&) : impl_(new Impl) {}
RecordStore::~RecordStore() { delete impl_; }

void RecordStore::storeControl(std::int16_t, std::int16_t, std::int32_t&, std::int16_t,
                               std::int16_t& eCode) {
  eCode = 0;
}
void RecordStore::storePut(std::int16_t, std::int16_t, std::string_view, std::int16_t& eCode) {
  eCode = 0;
}
void RecordStore::storeGet(std::int16_t& length, std::int16_t, std::int16_t, std::string& buffer,
                           std::int16_t& eCode) {
  buffer.assign(buffer.size(), ' ');
  length = 0;
  eCode = 0;
}
void RecordStore::storeSort(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t,
                            std::int16_t& eCode) {
  eCode = 0;
}

}  // namespace arealist
