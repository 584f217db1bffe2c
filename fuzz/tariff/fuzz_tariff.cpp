// A blank runs through its tariff session, a tariff service and the directory lookups while
// the host answers every request with arbitrary bytes: lengths, counts, sizes and texts that
// do not fit. Nothing may crash, nor read or write outside a record.
//
// Input: two bytes giving the length of the host's answers at the end of the input (see
// SplitInput), then the steps: the clock, the blank's identifier and one operation after
// another, each a selector byte and its arguments.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "blank/blank.h"
#include "support/fuzz_input.h"
#include "tariff/directory.h"
#include "tariff/tar_service.h"
#include "tariff/tar_session.h"
#include "tariff/tariff_record.h"
#include "transit_host.h"

namespace {

using namespace transit;

using fuzzing::Input;
using fuzzing::SplitInput;

Input* g_answers = nullptr;

// Answers yes or no; with bit 1 fills the record after its head from the answers, with bit 2
// leaves the length of a tariff answer alone and fills only the tariff record.
PT_Bool PT_CALL Host(int32_t, PT_Handle, int32_t code, PT_MessageRecord* record, int32_t*) {
  if (g_answers == nullptr) return 0;
  const std::uint8_t answer = g_answers->Byte();
  const RecordView view = RecordView::OfHost(record);
  if (view && (answer & 2) != 0) {
    const std::uint32_t from = (answer & 4) != 0 && code == PT_REQ_TARIFF
                                   ? std::uint32_t{PT_TAR_MSG_RECORD}
                                   : std::uint32_t{PT_REC_PAYLOAD};
    if (view.Size() > from) {
      const auto bytes = view.Bytes(from, view.Size() - from);
      g_answers->Fill(bytes.data(), bytes.size());
    }
  }
  return answer & 1;
}

class FuzzBlank : public tRMTBlank {
 public:
  using tRMTBlank::tRMTBlank;
  std::int32_t GetTypeId() const override { return 7; }
  const char* GetTypeName() const override { return "Fuzz"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = PT_Initialize(nullptr, nullptr, nullptr, &Host, nullptr) != 0;
  (void)started;
  SplitInput split(data, size);
  Input& input = split.steps;
  g_answers = &split.answers;
  const double now = input.Time();
  SetClock([now] { return now; });
  {
    const bool no_id = (input.Byte() & 3) == 0;
    FuzzBlank blank(0x100, 0x200, no_id ? -1 : input.I32(), no_id ? -1 : input.I32());
    tTransitBlankTarSession session(blank);
    std::unique_ptr<tBlankTarService> service;
    std::vector<ServiceItem> items;
    std::vector<std::string> lines;
    std::int32_t error = 0;
    while (input.size > 0) {
      switch (input.Byte() % 20) {
        case 0:
          session.IdentifyCaller(input.I32(), input.Text(), input.Time(), input.Text(), input.I32(),
                                 input.I32(), input.I32(), 0);
          break;
        case 1: {
          std::vector<std::uint8_t> buffer(input.Byte() + 4u, 0);
          const RecordView view(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
          InitTariffRecord(view, static_cast<std::uint32_t>(input.Byte()) * 2);
          session.ReadSessionRecord((input.Byte() & 1) != 0 ? view : RecordView());
          break;
        }
        case 2:
          session.GetServiceItems(input.I32(), (input.Byte() & 1) != 0 ? &items : nullptr);
          break;
        case 3:
          session.QueryLimit(input.I32(), input.Text(), input.Time(), input.Text(), input.I32(),
                             input.I32(), &error);
          break;
        case 4:
          session.QueryTwoParts(input.I32(), input.I32(), input.Time(), input.Text(), input.Text(),
                                input.I32(), input.I32(), input.Text(), input.Text(), input.I32(),
                                &error);
          break;
        case 5:
          session.GetOrderCost(input.I32() % 16, input.Text(), input.Time(), input.Text(),
                               input.I32(), input.I32(), input.I32(), &error);
          break;
        case 6:
          session.GetServicesCost(input.I32(), input.Text(), input.Time(), input.Text(),
                                  input.I32(), input.I32());
          break;
        case 7:
          session.Open(input.Byte(), 7, input.Time());
          break;
        case 8:
          service =
              std::make_unique<tBlankTarService>(blank, input.I32(), 12, input.Time(), input.Text(),
                                                 input.Text(), input.Text(), input.I32());
          break;
        case 9:
          if (service) {
            service->Start(input.I32(), input.I32(), input.Time(), input.Text(), input.Text(),
                           (input.Byte() & 1) != 0);
          }
          break;
        case 10:
          if (service) {
            const std::uint8_t flags = input.Byte();
            service->Report(input.I32(), (flags & 1) != 0, input.Text(), input.I32(),
                            (flags & 2) != 0);
          }
          break;
        case 11:
          if (service) service->Close(input.I32(), input.I32(), input.Text(), input.I32());
          break;
        case 12:
          if (service) {
            CallTarValues values;
            values.close_value = input.I32();
            values.ident_value = input.I32();
            values.close_data = input.U32();
            values.call_time = input.Time();
            service->SetCallData(values);
          }
          break;
        case 13:
          if (service) service->MarkTalkEnd();
          break;
        case 14: {
          PointDetails details;
          (void)QueryPointByCode(input.I32(), input.Text(),
                                 (input.Byte() & 1) != 0 ? &lines : nullptr, input.Byte() % 4,
                                 details);
          break;
        }
        case 15:
          (void)FindPointsByName(input.I32(), input.Text(),
                                 (input.Byte() & 1) != 0 ? &lines : nullptr);
          break;
        case 16: {
          ResolvedNumber forms;
          GetNumberForms(input.I32(), input.Text(), forms);
          break;
        }
        case 17:
          session.GetLastErrorText();
          break;
        case 18:
          session.GetTarNumber();
          session.GetTarText();
          break;
        default: {
          // A record of any size field inside a buffer of any size.
          std::vector<std::uint8_t> buffer(input.Byte() * 8u, 0);
          const RecordView view(buffer.empty() ? nullptr : buffer.data(),
                                static_cast<std::uint32_t>(buffer.size()));
          InitTariffRecord(view, static_cast<std::uint32_t>(input.I32()));
          (void)ExecTariffRequest(input.I32(), view, static_cast<TariffKey>(input.I32()), &error);
          break;
        }
      }
    }
  }
  SetClock({});
  g_answers = nullptr;
  return 0;
}
