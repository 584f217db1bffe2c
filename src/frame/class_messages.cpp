// Class messages: creating and releasing blanks, macro values, the kinds list, the macro help
// and the class parameter.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frame/blank_object.h"
#include "frame/descriptor.h"
#include "frame/dispatch.h"
#include "frame/dispatch_detail.h"
#include "frame/record.h"
#include "frame/registry.h"

namespace transit {

namespace {

using dispatch_detail::TextIn;
using dispatch_detail::WireOf;

// Builds a blank from the class, loads the host's data text into it, registers it and reports its
// reference. Past the size check, every failing path leaves the reference field at the 0 written
// first.
bool CreateBlank(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_CREATE_MIN_SIZE, result)) return false;
  record.SetU32(PT_CREATE_REFERENCE, 0);
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  tObjectManager* manager = ObjectManager();
  if (blank_class == nullptr || manager == nullptr) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  bool outside = false;
  // TextIn sets `outside` when the declared text does not lie within the record, which refuses the
  // message before any blank is made.
  const auto text =
      TextIn(record, record.I32(PT_CREATE_TEXT_LENGTH), record.I32(PT_CREATE_TEXT_OFFSET), outside);
  if (outside) {
    SetResult(result, PT_RESULT_TOO_SMALL);
    return false;
  }
  const std::int32_t id_low = record.I32(PT_CREATE_ID_LOW);
  const std::int32_t id_high = record.I32(PT_CREATE_ID_HIGH);
  WireHandle reference = 0;
  try {
    // The host handle, session and both id halves go to the class's constructor. A null result, or
    // a blank with id -1/-1, is dropped here and reported as not created.
    std::unique_ptr<tBlankObject> blank = blank_class->Create(
        record.U32(PT_CREATE_HOST_HANDLE), record.U32(PT_CREATE_SESSION), id_high, id_low);
    // Only the form makes blanks with id -1/-1, directly.
    if (blank && !(id_low == -1 && id_high == -1)) {
      std::int32_t init_result = PT_RESULT_DONE;
      // A blank that refuses its data text is destroyed when `blank` goes out of scope, and the
      // reference stays 0.
      if (blank->InitFromData(text, &init_result)) {
        tBlankObject* raw = blank.get();
        reference = manager->RegisterBlank(std::move(blank));
        try {
          BusyGuard busy(raw);
          // AfterCreate learns whether a data text came with the request. ForgetBlankId must
          // follow registration, since from then on the identifier is asked from the host.
          raw->AfterCreate(text.has_value());
          raw->ForgetBlankId();
        } catch (...) {
          // The host is told the blank does not exist, so it must not stay registered.
          manager->Release(ObjectKind::kBlank, reference);
          reference = 0;
        }
      }
    }
  } catch (...) {
    reference = 0;
  }
  if (reference == 0) {
    SetResult(result, PT_RESULT_BLANK_NOT_CREATED);
    return false;
  }
  record.SetU32(PT_CREATE_REFERENCE, reference);
  SetResult(result, PT_RESULT_DONE);
  return true;
}

// Serves one print macro by name for a registered blank and writes the typed value into a value
// area inside the record; the text form is built and then discarded.
bool MacroValue(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_MACRO_MIN_SIZE, result)) return false;
  tObjectManager* manager = ObjectManager();
  tBlankObject* blank =
      manager != nullptr ? manager->FindBlank(record.U32(PT_MACRO_BLANK)) : nullptr;
  if (blank == nullptr) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  const std::int32_t area_size = record.I32(PT_MACRO_AREA_SIZE);
  const std::int32_t area_offset = record.I32(PT_MACRO_AREA_OFFSET);
  // The area must be declared non-empty, start after offset 0 and hold at least its header within
  // the record.
  if (area_size <= 0 || area_offset <= 0 || !record.Fits(area_offset, PT_VALUE_AREA_HEADER)) {
    SetResult(result, PT_RESULT_TOO_SMALL);
    return false;
  }
  // The area is cut to what the record holds: in a 200-byte record with the area at 150 and a
  // declared size of 100, the view is 50 bytes.
  const auto room = record.Size() - static_cast<std::uint32_t>(area_offset);
  const RecordView area = record.Sub(static_cast<std::size_t>(area_offset),
                                     std::min(static_cast<std::uint32_t>(area_size), room));
  std::string name = record.FixedText(PT_MACRO_NAME, PT_MACRO_NAME_SIZE);
  name.resize(std::min<std::size_t>(name.size(), PT_MACRO_NAME_SIZE - 1));
  const std::int32_t kind_id = record.I32(PT_MACRO_KIND_ID);
  BusyGuard busy(blank);
  try {
    std::string text;
    blank->GetMacroValue(kind_id, name, {}, area, text);
  } catch (const ValueTooSmallError&) {
    SetResult(result, PT_RESULT_TOO_SMALL);
    return false;
  } catch (...) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  SetResult(result, PT_RESULT_DONE);
  return true;
}

// Fills the host's buffer with kind ids and writes back how many bytes the class wants. For
// example, a declared size of 0 gives count 0 and a null buffer; the default GetBlankKinds then
// writes nothing, returns false and sets count to 1, so the size field becomes one id's width and
// the result reads failed.
bool BlankKinds(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_KINDS_MIN_SIZE, result)) return false;
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  if (blank_class == nullptr) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  // The buffer the host declares, cut to what its record holds.
  const std::int32_t declared = record.I32(PT_KINDS_SIZE) / PT_KIND_ID_SIZE;
  const auto room = static_cast<std::int32_t>((record.Size() - PT_KINDS_BUFFER) / PT_KIND_ID_SIZE);
  std::int32_t count = std::min(declared, room);
  std::vector<std::int32_t> kinds(static_cast<std::size_t>(std::max(count, 0)));
  const bool ok = blank_class->GetBlankKinds(kinds.empty() ? nullptr : kinds.data(), count);
  if (ok) {
    // GetBlankKinds may raise count above the room it was given, so copying stops at the vector's
    // size.
    const auto written =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), kinds.size());
    for (std::size_t i = 0; i < written; ++i) {
      record.SetI32(PT_KINDS_BUFFER + i * PT_KIND_ID_SIZE, kinds[i]);
    }
  }
  record.SetI32(PT_KINDS_SIZE, count * PT_KIND_ID_SIZE);
  SetResult(result, ok ? PT_RESULT_DONE : PT_RESULT_FAILED);
  return ok;
}

// Copies the class's help text for a kind into the record at the host's offset, cut to the
// capacity and always followed by a zero.
bool MacroHelp(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_HELP_MIN_SIZE, result)) return false;
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  if (blank_class == nullptr) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  const std::int32_t capacity = record.I32(PT_HELP_CAPACITY);
  const std::int32_t offset = record.I32(PT_HELP_OFFSET);
  // The text and its zero must lie inside the record, after the header.
  if (capacity < 0 || offset < PT_REC_HEADER_SIZE ||
      !record.Fits(offset, static_cast<std::int64_t>(capacity) + 1)) {
    SetResult(result, PT_RESULT_TOO_SMALL);
    return false;
  }
  const std::string text = blank_class->GetMacroHelp(record.I32(PT_HELP_KIND_ID));
  // With capacity 10 and a 25-character text, 10 bytes and a zero at offset+10 are written and the
  // field stays 10. With a 4-character text, the zero lands at offset+4 and the field becomes 4.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity));
  record.CopyIn(static_cast<std::size_t>(offset), text.data(), n);
  record.SetU8(static_cast<std::size_t>(offset) + n, 0);
  if (text.size() < static_cast<std::size_t>(capacity)) {
    record.SetI32(PT_HELP_CAPACITY, static_cast<std::int32_t>(text.size()));
  }
  SetResult(result, PT_RESULT_DONE);
  return true;
}

bool ClassParam(RecordView record, std::int32_t* result) {
  if (!CheckSize(record, PT_CLASS_PARAM_MIN_SIZE, result)) return false;
  const tBlankClass* blank_class = PluginDescriptor().BlankClass;
  if (blank_class == nullptr) {
    SetResult(result, PT_RESULT_NO_OBJECT);
    return false;
  }
  // The default class answers -1, and the result code is left as it was.
  record.SetI32(PT_CLASS_PARAM_VALUE, blank_class->GetClassParam());
  return true;
}

// The result reads done from the start; only the return value tells whether a blank with that
// reference was released.
bool ReleaseBlank(PT_Handle handle, std::int32_t* result) {
  SetResult(result, PT_RESULT_DONE);
  const auto reference = WireOf(handle);
  tObjectManager* manager = ObjectManager();
  if (!reference || manager == nullptr) return false;
  return manager->Release(ObjectKind::kBlank, *reference);
}

}  // namespace

// Routes a class message by its code. An exception from any handler becomes a failure, and a macro
// value gets a code of its own.
bool DispatchClassMessage(PT_Handle handle, std::int32_t code, PT_MessageRecord* raw,
                          std::int32_t* result) {
  const RecordView record = RecordView::OfHost(raw);
  try {
    switch (code) {
      case PT_MSG_RELEASE_BLANK:
        return ReleaseBlank(handle, result);
      case PT_MSG_CREATE_BLANK:
        return CreateBlank(record, result);
      case PT_MSG_MACRO_VALUE:
        return MacroValue(record, result);
      case PT_MSG_BLANK_KINDS:
        return BlankKinds(record, result);
      case PT_MSG_MACRO_HELP:
        return MacroHelp(record, result);
      case PT_MSG_CLASS_PARAM:
        return ClassParam(record, result);
      default:
        SetResult(result, PT_RESULT_NOT_HANDLED);
        return false;
    }
  } catch (...) {
    SetResult(result, code == PT_MSG_MACRO_VALUE ? PT_RESULT_MACRO_FAILED : PT_RESULT_FAILED);
    return false;
  }
}

}  // namespace transit
