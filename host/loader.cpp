// The reference loader: loads the plug-in by path through its three exports, as a workstation
// would, and prints what it serves.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fstream>
#include <iterator>

#include "base/cp1251.h"
#include "print_template.h"
#include "transit_host.h"

namespace {

// The only two answers the sample workstation gives; every other request is refused.
constexpr std::int32_t kSampleOrderNumber = 4217;
constexpr std::int32_t kSampleOperator = 12;

// A minimal workstation: it tells the order number of its blank and the operator working at
// it, and refuses everything else, so the plug-in uses its fallback values there.
PT_Bool PT_CALL HostCallback(int32_t, PT_Handle, int32_t code, PT_MessageRecord* record,
                             int32_t* result) {
  // Each record starts with its own total size as four bytes; a null record leaves the size 0, so
  // nothing is answered.
  auto* bytes = reinterpret_cast<std::uint8_t*>(record);
  std::uint32_t size = 0;
  if (bytes != nullptr) std::memcpy(&size, bytes, sizeof size);
  std::int32_t answer = 0;
  std::size_t at = 0;
  // An order-number request needs at least room for an int answer, and a host-parameter request
  // must be exactly the int-parameter size and ask for the operator.
  if (code == PT_REQ_ORDER_NUMBER && size >= PT_ASK_INT_SIZE) {
    answer = kSampleOrderNumber;
    at = PT_ASK_VALUE;
  } else if (code == PT_REQ_HOST_PARAM && size == PT_HPARAM_INT_SIZE &&
             bytes[PT_HPARAM_ID] == PT_PARAM_OPERATOR) {
    answer = kSampleOperator;
    at = PT_HPARAM_VALUE;
  }
  // at stays 0 when no request matched: the callback then reports not handled and returns false.
  if (at == 0) {
    if (result != nullptr) *result = PT_RESULT_NOT_HANDLED;
    return 0;
  }
  // The answer is written in place into the caller's record at the matched value offset.
  std::memcpy(bytes + at, &answer, sizeof answer);
  if (result != nullptr) *result = PT_RESULT_DONE;
  return 1;
}

void PutI32(std::vector<std::uint8_t>& record, std::size_t at, std::int32_t value) {
  std::memcpy(record.data() + at, &value, sizeof value);
}

std::int32_t GetI32(const std::vector<std::uint8_t>& record, std::size_t at) {
  std::int32_t value;
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

// The record is zero-filled and carries its total size in its first four bytes, as the callback
// and the plug-in expect.
std::vector<std::uint8_t> NewRecord(std::uint32_t size) {
  std::vector<std::uint8_t> record(size, 0);
  std::memcpy(record.data(), &size, sizeof size);
  return record;
}

// Only a view of the vector's bytes; the vector must outlive every use and must not be resized
// meanwhile.
PT_MessageRecord* Raw(std::vector<std::uint8_t>& record) {
  return reinterpret_cast<PT_MessageRecord*>(record.data());
}

// A transit order as a workstation would have stored it.
std::string SampleDataText() {
  // Each line is a key=value pair of a stored data text; they are joined with CRLF and the whole
  // text is converted from UTF-8 to code page 1251.
  const char* const lines[] = {"0=0",
                               "3=20261216110000",
                               "99.-1=5",
                               "99.-10=12",
                               "99.-11=12",
                               "99.-12=20261216111200",
                               "14=600",
                               "4=0",
                               "6=4822",
                               "5=ТВЕРЬ",
                               "7=Иванова",
                               "8=115",
                               "10=495",
                               "11=МОСКВА",
                               "12=4951234567,4957654321",
                               "13=Петров",
                               "15=Предупреждение",
                               "16=Уведомление",
                               "20=20261216110230",
                               "21=20261216110435",
                               "22=125",
                               "23=37.50000",
                               "H.Count=4",
                               "H.0=H2026121610",
                               "H.1=I5500Создан оператором 12",
                               "H.2=H2026121611",
                               "H.3=I1200Архивирован"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return transit::Utf8ToCp1251(text);
}

// Prints "Transit.fmt" of the current folder for a sample transit blank, asking every macro
// value with class message 3, as a workstation prints a blank.
bool PrintSample(PT_ProcessMessageFn process, std::int32_t kind_id) {
  // Binary mode keeps the layout's bytes unchanged.
  std::ifstream file("Transit.fmt", std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "no Transit.fmt in the current folder\n");
    return false;
  }
  const std::string layout{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

  const std::string text = SampleDataText();
  // The data text is placed right after the fixed part, so its offset is the minimum size and its
  // length the text's size.
  auto create = NewRecord(static_cast<std::uint32_t>(PT_CREATE_MIN_SIZE + text.size()));
  PutI32(create, PT_CREATE_HOST_HANDLE, 0x4217);
  PutI32(create, PT_CREATE_ID_LOW, 1);
  PutI32(create, PT_CREATE_TEXT_LENGTH, static_cast<std::int32_t>(text.size()));
  PutI32(create, PT_CREATE_TEXT_OFFSET, PT_CREATE_MIN_SIZE);
  std::memcpy(create.data() + PT_CREATE_MIN_SIZE, text.data(), text.size());
  std::int32_t result = -1;
  // A zero return means the plug-in refused the blank, and result holds its code.
  if (process(nullptr, PT_MSG_CREATE_BLANK, Raw(create), &result) == 0) {
    std::fprintf(stderr, "creating the sample blank failed with result %d\n", result);
    return false;
  }
  // The plug-in writes the new blank's reference back into the create record.
  const std::int32_t blank = GetI32(create, PT_CREATE_REFERENCE);

  // Builds one macro-value record per name: a value area of header plus 1024 bytes follows the
  // fixed part, and the name is cut to leave a terminating zero in the zero-filled record.
  auto ask = [&](std::string_view name) -> std::optional<transit::host::MacroValue> {
    constexpr std::uint16_t kCapacity = 1024;
    constexpr std::size_t kArea = PT_MACRO_MIN_SIZE;
    auto record = NewRecord(static_cast<std::uint32_t>(kArea + PT_VALUE_AREA_HEADER + kCapacity));
    PutI32(record, PT_MACRO_BLANK, blank);
    std::memcpy(record.data() + PT_MACRO_NAME, name.data(),
                std::min<std::size_t>(name.size(), PT_MACRO_NAME_SIZE - 1));
    PutI32(record, PT_MACRO_AREA_SIZE, PT_VALUE_AREA_HEADER + kCapacity);
    PutI32(record, PT_MACRO_AREA_OFFSET, static_cast<std::int32_t>(kArea));
    PutI32(record, PT_MACRO_KIND_ID, kind_id);
    // The length field goes in holding the area's capacity and comes back holding the value's
    // length.
    std::memcpy(record.data() + kArea + PT_VALUE_AREA_LENGTH, &kCapacity, sizeof kCapacity);
    std::int32_t code = -1;
    // A zero type byte is taken as no value for the macro.
    if (process(nullptr, PT_MSG_MACRO_VALUE, Raw(record), &code) == 0 ||
        record[kArea + PT_VALUE_AREA_TYPE] == 0) {
      return std::nullopt;
    }
    std::uint16_t length = 0;
    std::memcpy(&length, record.data() + kArea + PT_VALUE_AREA_LENGTH, sizeof length);
    const char* data = reinterpret_cast<const char*>(record.data() + kArea + PT_VALUE_AREA_HEADER);
    // The returned length is clamped to the capacity so a larger one cannot read past the area.
    return transit::host::MacroValue{record[kArea + PT_VALUE_AREA_TYPE],
                                     std::string(data, std::min(length, kCapacity))};
  };
  // The template expander calls ask for each macro it meets and substitutes what comes back.
  const std::string printed = transit::host::ExpandTemplate(layout, ask);
  std::printf("\nTransit.fmt for a sample blank:\n%s", transit::Cp1251ToUtf8(printed).c_str());

  // The blank is released through its reference passed as the handle; the result is not checked.
  process(reinterpret_cast<PT_Handle>(static_cast<std::uintptr_t>(blank)), PT_MSG_RELEASE_BLANK,
          nullptr, &result);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument the plug-in is looked for in the current folder.
  const char* path = argc > 1 ? argv[1] : "./libtransit.so";
  // RTLD_NOW resolves every symbol at load, so unresolved dependencies fail here rather than on a
  // later call.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  auto initialize = reinterpret_cast<PT_InitializeFn>(dlsym(library, PT_INITIALIZE_NAME));
  auto process = reinterpret_cast<PT_ProcessMessageFn>(dlsym(library, PT_PROCESS_MESSAGE_NAME));
  auto finalize = reinterpret_cast<PT_FinalizeFn>(dlsym(library, PT_FINALIZE_NAME));
  // All three exports are required; a missing one stops before anything is called.
  if (initialize == nullptr || process == nullptr || finalize == nullptr) {
    std::fprintf(stderr, "%s lacks the plug-in entry points\n", path);
    return 1;
  }

  int32_t type_id = 0;
  const char* type_name = nullptr;
  int32_t result = -1;
  // The callback is handed over at initialization, so the plug-in can later ask it for the order
  // number and the operator.
  if (initialize(nullptr, &type_id, &type_name, &HostCallback, &result) == 0) {
    std::fprintf(stderr, "PT_Initialize failed with result %d\n", result);
    return 1;
  }
  std::printf("Plug-in:   %s\n", path);
  std::printf("Type id:   %d\n", type_id);
  std::printf("Type name: %s\n", transit::Cp1251ToUtf8(type_name ? type_name : "").c_str());

  // Blank kinds: room for eight ids.
  constexpr std::int32_t kKindRoom = 8 * PT_KIND_ID_SIZE;
  // The size field goes in as the room for ids and comes back as the bytes the plug-in used; the
  // id count is that size over the id size.
  auto kinds = NewRecord(PT_KINDS_BUFFER + kKindRoom);
  PutI32(kinds, PT_KINDS_SIZE, kKindRoom);
  std::vector<std::int32_t> kind_ids;
  // When the request fails no kinds are listed, help is skipped and no sample is printed.
  if (process(nullptr, PT_MSG_BLANK_KINDS, Raw(kinds), &result) != 0) {
    for (std::int32_t i = 0; i < GetI32(kinds, PT_KINDS_SIZE) / PT_KIND_ID_SIZE; ++i) {
      kind_ids.push_back(
          GetI32(kinds, PT_KINDS_BUFFER + PT_KIND_ID_SIZE * static_cast<std::size_t>(i)));
    }
  }
  std::printf("Kinds:    ");
  for (std::int32_t id : kind_ids) std::printf(" %d", id);
  std::printf("\n");

  for (std::int32_t id : kind_ids) {
    constexpr std::int32_t kCapacity = 4096;
    // One byte beyond the capacity stays zero, so the help text read as a C string ends even when
    // the plug-in fills the whole capacity.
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

  // With no kinds the sample is skipped and counts as printed; otherwise only the first kind is
  // printed.
  const bool printed = kind_ids.empty() || PrintSample(process, kind_ids.front());
  // Finalize runs even when printing failed, and before the library is unloaded.
  const bool finalized = finalize(&result) != 0;
  dlclose(library);
  // The exit code is 0 only when both the sample and the finalization succeeded.
  return printed && finalized ? 0 : 1;
}
