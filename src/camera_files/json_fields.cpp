/*
 * Looks up a key of a JSON object and reports it as absent, wrong or found, setting the caller's
 * value only when found.
 */
#include "camera_files/json_fields.h"

namespace {

// Points into object, so it is good only while object lives unchanged. A null at key is found, and
// is kWrong to JsonNumber and JsonString.
const nlohmann::json* Find(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

JsonField JsonNumber(const nlohmann::json& object, const char* key, double& value) {
  const nlohmann::json* field = Find(object, key);
  if (field == nullptr) return JsonField::kAbsent;
  if (!field->is_number()) return JsonField::kWrong;
  value = field->get<double>();
  return JsonField::kFound;
}

JsonField JsonString(const nlohmann::json& object, const char* key, std::string& value) {
  const nlohmann::json* field = Find(object, key);
  if (field == nullptr) return JsonField::kAbsent;
  if (!field->is_string()) return JsonField::kWrong;
  value = field->get<std::string>();
  return JsonField::kFound;
}

bool JsonHas(const nlohmann::json& object, const char* key) { return Find(object, key) != nullptr; }
