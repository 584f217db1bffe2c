/*
 * Stores dial address entries as fixed-size byte copies. Each list slot is a kSize-byte window
 * into one byte area. Add fills the next free slot. WriteTo sends the count followed by the whole
 * area, so slots past the count keep whatever bytes they last held.
 */
#include "frame/dial_list.h"

namespace transit {

DialAddressEntry DialAddressEntry::From(RecordView source) {
  DialAddressEntry entry;
  entry.View().CopyIn(0, source.Sub(0, kSize));
  return entry;
}

void DialAddressEntry::WriteTo(RecordView target) const {
  target.CopyIn(0, View());
}

tRMTDialAddressList::tRMTDialAddressList() = default;

std::optional<DialAddressEntry> tRMTDialAddressList::Entry(int index) const {
  if (index < 0 || index >= count_) return std::nullopt;
  return DialAddressEntry::From(Slot(index));
}

void tRMTDialAddressList::Add(const DialAddressEntry& entry) {
  if (count_ >= kMaxEntries) return;
  entry.WriteTo(Slot(count_));
  ++count_;
}

void tRMTDialAddressList::WriteTo(RecordView out) const {
  const RecordView list = out.Sub(0, kWireSize);  // a short target gets nothing
  list.SetI32(PT_DIAL_LIST_COUNT, count_);
  list.CopyIn(PT_DIAL_LIST_ENTRIES, Area());
}

}  // namespace transit
