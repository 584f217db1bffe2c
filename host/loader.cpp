// The reference loader: loads the plug-in by path through its three exports, as a workstation
// would, and prints what it serves.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "transit_host.h"

namespace {

// A minimal workstation: it answers no request, so the plug-in uses its fallback values.
PT_Bool PT_CALL HostCallback(int32_t, PT_Handle, int32_t, PT_MessageRecord*, int32_t* result) {
  if (result != nullptr) *result = PT_RESULT_NOT_HANDLED;
  return 0;
}

void PutI32(std::vector<std::uint8_t>& record, std::size_t at, std::int32_t value) {
  std::memcpy(record.data() + at, &value, sizeof value);
}

std::int32_t GetI32(const std::vector<std::uint8_t>& record, std::size_t at) {
  std::int32_t value;
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

std::vector<std::uint8_t> NewRecord(std::uint32_t size) {
  std::vector<std::uint8_t> record(size, 0);
  std::memcpy(record.data(), &size, sizeof size);
  return record;
}

PT_MessageRecord* Raw(std::vector<std::uint8_t>& record) {
  return reinterpret_cast<PT_MessageRecord*>(record.data());
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "./libtransit.so";
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  auto initialize = reinterpret_cast<PT_InitializeFn>(dlsym(library, PT_INITIALIZE_NAME));
  auto process = reinterpret_cast<PT_ProcessMessageFn>(dlsym(library, PT_PROCESS_MESSAGE_NAME));
  auto finalize = reinterpret_cast<PT_FinalizeFn>(dlsym(library, PT_FINALIZE_NAME));
  if (initialize == nullptr || process == nullptr || finalize == nullptr) {
    std::fprintf(stderr, "%s lacks the plug-in entry points\n", path);
    return 1;
  }

  int32_t type_id = 0;
  const char* type_name = nullptr;
  int32_t result = -1;
  if (initialize(nullptr, &type_id, &type_name, &HostCallback, &result) == 0) {
    std::fprintf(stderr, "PT_Initialize failed with result %d\n", result);
    return 1;
  }
  std::printf("Plug-in:   %s\n", path);
  std::printf("Type id:   %d\n", type_id);
  std::printf("Type name: %s\n", transit::Cp1251ToUtf8(type_name ? type_name : "").c_str());

  // Blank kinds: room for eight ids.
  auto kinds = NewRecord(PT_KINDS_BUFFER + 8 * 4);
  PutI32(kinds, PT_KINDS_SIZE, 8 * 4);
  std::vector<std::int32_t> kind_ids;
  if (process(nullptr, PT_MSG_BLANK_KINDS, Raw(kinds), &result) != 0) {
    for (std::int32_t i = 0; i < GetI32(kinds, PT_KINDS_SIZE) / 4; ++i) {
      kind_ids.push_back(GetI32(kinds, PT_KINDS_BUFFER + 4 * static_cast<std::size_t>(i)));
    }
  }
  std::printf("Kinds:    ");
  for (std::int32_t id : kind_ids) std::printf(" %d", id);
  std::printf("\n");

  for (std::int32_t id : kind_ids) {
    constexpr std::int32_t kCapacity = 4096;
    auto help = NewRecord(PT_HELP_MIN_SIZE + kCapacity + 1);
    PutI32(help, PT_HELP_KIND_ID, id);
    PutI32(help, PT_HELP_CAPACITY, kCapacity);
    PutI32(help, PT_HELP_OFFSET, PT_HELP_MIN_SIZE);
    if (process(nullptr, PT_MSG_MACRO_HELP, Raw(help), &result) == 0) {
      std::fprintf(stderr, "macro help for kind %d failed with result %d\n", id, result);
      continue;
    }
    const char* text = reinterpret_cast<const char*>(help.data() + PT_HELP_MIN_SIZE);
    std::printf("\nMacro help for kind %d:\n%s\n", id,
                transit::Cp1251ToUtf8(std::string(text)).c_str());
  }

  const bool finalized = finalize(&result) != 0;
  dlclose(library);
  return finalized ? 0 : 1;
}
