// Arbitrary messages into PT_ProcessMessage of a started plug-in whose host answers requests
// with arbitrary bytes. Nothing may crash, read or write outside a record; and whatever sizes,
// capacities and offsets a record declares, no byte past its Size changes: every record lies
// in front of a guard region that is checked after each message.
//
// Input: two bytes giving the length of the host's answers at the end of the input (see
// SplitInput), then the messages. A message is a selector byte (high bit clear: a code from
// kCodes; set: the next four bytes are the code), a handle byte (kind % 3: 0 none, 1 a blank
// created before, chosen by the next byte, 2 the next four bytes), a record byte (0: no record;
// top two bits set: 4425 more bytes), two bytes of record size and the record's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/fuzz_input.h"
#include "transit_host.h"

namespace {

using transit::fuzzing::Input;
using transit::fuzzing::SplitInput;

Input* g_answers = nullptr;

// The host answers yes or no and fills the reply part of the record from its answers.
PT_Bool PT_CALL Host(int32_t, PT_Handle, int32_t, PT_MessageRecord* record, int32_t*) {
  if (g_answers == nullptr) return 0;
  const std::uint8_t answer = g_answers->Byte();
  if (record != nullptr && (answer & 2) != 0) {
    std::uint32_t size;
    std::memcpy(&size, reinterpret_cast<std::uint8_t*>(record) + PT_REC_SIZE, sizeof size);
    if (size > PT_REC_PAYLOAD) {
      g_answers->Fill(reinterpret_cast<std::uint8_t*>(record) + PT_REC_PAYLOAD,
                      size - PT_REC_PAYLOAD);
    }
  }
  return answer & 1;
}

constexpr std::int32_t kCodes[] = {
    1,       2,       3,       4,       5,       6,       0x30001, 0x30002, 0x30003,
    0x3000f, 0x30010, 0x30011, 0x30012, 0x30014, 0x30015, 0x30016, 0x30017, 0x30018,
    0x30019, 0x3001a, 0x3001b, 0x3001c, 0x3001d, 0x3001e, 0x3001f, 0x30020, 0x30021,
    0x30022, 0x30023, 0x30024, 0x30025, 0x30026, 0x30027, 0x30028, 0x30029, 0x3002a,
    0x3002b, 0x3002c, 0x3002d, 0x3002e, 0x30033, 0x30034, 0x30035, 0x3003d, 0x3003e,
    0x3003f, 0x30040, 0x30041, 0x30042, 0x50001, 0x50002, 0x50003, 0x50004};

// Bytes after the record that no message may change. Offsets beyond it reach memory the
// address sanitizer watches.
constexpr std::size_t kGuard = 16384;
constexpr std::uint8_t kGuardByte = 0xA5;

}  // namespace

// The plug-in starts once (its forms' application is costly to start); every input releases
// the blanks it created, so inputs stay independent.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PT_Initialize(nullptr, nullptr, nullptr, &Host, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SplitInput split(data, size);
  Input& input = split.steps;
  g_answers = &split.answers;
  std::vector<std::uintptr_t> references;
  std::vector<std::uint8_t> buffer;
  while (input.size > 0) {
    const std::uint8_t selector = input.Byte();
    const std::int32_t code = (selector & 0x80) != 0
                                  ? static_cast<std::int32_t>(input.U32())
                                  : kCodes[selector % (sizeof kCodes / sizeof kCodes[0])];
    const std::uint8_t handle_kind = input.Byte();
    std::uintptr_t handle = 0;
    if (handle_kind % 3 == 1 && !references.empty()) {
      handle = references[input.Byte() % references.size()];
    } else if (handle_kind % 3 == 2) {
      handle = input.U32();
    }
    const std::uint8_t record_kind = input.Byte();
    std::int32_t result = 0;
    if (record_kind == 0) {
      PT_ProcessMessage(reinterpret_cast<PT_Handle>(handle), code, nullptr,
                        (handle_kind & 0x10) != 0 ? nullptr : &result);
      continue;
    }
    // The record's Size field tells the truth about the record, as the protocol requires; what
    // the record declares inside may not.
    std::uint32_t record_size = (static_cast<std::uint32_t>(input.Byte()) << 8) | input.Byte();
    if ((record_kind & 0xC0) == 0xC0)
      record_size += PT_DIAL_MIN_SIZE;  // room for the largest replies
    if (record_size < 4) record_size = 4;
    buffer.assign(record_size + kGuard, kGuardByte);
    std::memset(buffer.data(), 0, record_size);
    input.Fill(buffer.data(), record_size);
    std::memcpy(buffer.data() + PT_REC_SIZE, &record_size, sizeof record_size);
    PT_ProcessMessage(reinterpret_cast<PT_Handle>(handle), code,
                      reinterpret_cast<PT_MessageRecord*>(buffer.data()), &result);
    static const std::vector<std::uint8_t> untouched(kGuard, kGuardByte);
    if (std::memcmp(buffer.data() + record_size, untouched.data(), kGuard) != 0) std::abort();
    if (code == PT_MSG_CREATE_BLANK && record_size >= PT_CREATE_MIN_SIZE) {
      std::uint32_t reference;
      std::memcpy(&reference, buffer.data() + PT_CREATE_REFERENCE, sizeof reference);
      if (reference != 0) references.push_back(reference);
    }
  }
  for (std::uintptr_t reference : references) {
    PT_ProcessMessage(reinterpret_cast<PT_Handle>(reference), PT_MSG_RELEASE_BLANK, nullptr,
                      nullptr);
  }
  g_answers = nullptr;
  return 0;
}
