#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kvo {

// A dynamically typed value as the host and the scripts pass them: empty, a
// Boolean, a 16-bit Integer, a 32-bit Long, a Double or a text. Conversions
// between the kinds live in vb.h.
class Variant {
 public:
  enum class Type {
    Empty,
    Boolean,
    Integer,
    Long,
    Double,
    String
  };

  Variant() = default;
  Variant(bool value) : value_(value) {}
  Variant(std::int16_t value) : value_(value) {}
  Variant(std::int32_t value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(std::string value) : value_(std::move(value)) {}
  Variant(std::string_view value) : value_(std::string(value)) {}
  Variant(const char* value) : value_(std::string(value)) {}

  Type GetType() const noexcept { return static_cast<Type>(value_.index()); }
  bool IsEmpty() const noexcept { return GetType() == Type::Empty; }
  bool IsString() const noexcept { return GetType() == Type::String; }
  bool IsNumber() const noexcept {
    const Type t = GetType();
    return t == Type::Integer || t == Type::Long || t == Type::Double;
  }

  // Raw access; the caller has checked the type.
  bool AsBoolean() const { return std::get<bool>(value_); }
  std::int16_t AsInteger() const { return std::get<std::int16_t>(value_); }
  std::int32_t AsLong() const { return std::get<std::int32_t>(value_); }
  double AsDouble() const { return std::get<double>(value_); }
  const std::string& AsString() const { return std::get<std::string>(value_); }

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  std::variant<std::monostate, bool, std::int16_t, std::int32_t, double, std::string> value_;
};

}  // namespace kvo
