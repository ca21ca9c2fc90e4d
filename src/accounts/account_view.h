#pragma once
#include <cstdint>
#include <string>

#include "util/json.h"

namespace orlenta {

// One account as the settings and archive pages list it.
struct AccountView {
  std::string id;
  std::string name;
  std::uint32_t order = 0;
  std::uint32_t unread = 0;
  bool open = false;
};

inline Json to_json(const AccountView& v) {
  Json j = Json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["order"] = v.order;
  j["unread"] = v.unread;
  j["open"] = v.open;
  return j;
}

}  // namespace orlenta
