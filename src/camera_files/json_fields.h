#pragma once
// Reading numbers and names out of a parsed JSON object without throwing, for the JSON readers.
#include <string>

#include <nlohmann/json.hpp>

// What a field of an object holds.
enum class JsonField {
  kAbsent,  // no such key (or the object is not an object)
  kWrong,   // there, but not of the kind asked for
  kFound,
};

// The number at key (an integer or a floating-point value; not a Boolean, not a string).
JsonField JsonNumber(const nlohmann::json& object, const char* key, double& value);

// The string at key.
JsonField JsonString(const nlohmann::json& object, const char* key, std::string& value);

// Whether object has key.
bool JsonHas(const nlohmann::json& object, const char* key);
