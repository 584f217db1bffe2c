// tTransitMTF: the transit order blank (type id 7, "Транзит"), and its class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blank/blank.h"
#include "frame/descriptor.h"

namespace transit {

inline constexpr std::int32_t kTransitTypeId = 7;

// The order categories, indexes 0 to 4.
const std::vector<std::string>& CategoryList();

class tTransitMTF : public tRMTBlank {
 public:
  tTransitMTF(WireHandle host_handle, WireHandle session, std::int32_t id_high,
              std::int32_t id_low);

  std::int32_t GetTypeId() const override { return kTransitTypeId; }
  const char* GetTypeName() const override;
};

// The class operations of the transit blank and its constructor.
class tTransitMTFClass : public tBlankClass {
 public:
  std::int32_t GetTypeId() const override { return kTransitTypeId; }
  const char* GetTypeName() const override;
  std::string GetShortInfo(std::optional<std::string_view> data_text) const override;
  std::string GetMacroHelp(std::int32_t kind_id) const override;
  std::unique_ptr<tBlankObject> Create(WireHandle host_handle, WireHandle session,
                                       std::int32_t id_high, std::int32_t id_low) const override;
};

// The one instance the plug-in registers.
const tTransitMTFClass& TransitBlankClass();

}  // namespace transit
