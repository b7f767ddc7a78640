#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/host_objects.h"
#include "platform/host/host_tables.h"

namespace kvo::host {

// A device or event of the host's tables as a host object: reads and writes
// go to the table at once. The field "ref" reads the reference number and
// cannot be written. Using an object whose device or event has been deleted
// throws VbError 91. Host thread only.
class TableObject final : public HostObject {
 public:
  enum class Kind {
    Device,
    Event
  };
  TableObject(std::shared_ptr<HostTables> tables, Kind kind, std::int32_t ref)
      : tables_(std::move(tables)), kind_(kind), ref_(ref) {}

  Variant Get(std::string_view field) const override;
  void Set(std::string_view field, const Variant& value) override;

 private:
  FieldMap& Fields() const;

  std::shared_ptr<HostTables> tables_;
  Kind kind_;
  std::int32_t ref_;
};

// The newer host's walk over the devices or the events as they stand at each
// step. CountChanged answers true once after each addition or deletion since
// the walk began (or since it last answered true).
class TableEnumerator final : public HostEnumerator {
 public:
  TableEnumerator(std::shared_ptr<HostTables> tables, TableObject::Kind kind);

  bool Finished() override;
  bool CountChanged() override;
  std::shared_ptr<HostObject> GetNext() override;

 private:
  std::uint64_t Generation() const;
  std::size_t Count() const;

  std::shared_ptr<HostTables> tables_;
  TableObject::Kind kind_;
  std::size_t position_ = 0;       // 0-based index of the next object
  std::int32_t last_ref_ = 0;      // the object GetNext returned last
  std::size_t last_position_ = 0;  // and where it stood then
  std::uint64_t seen_generation_;
};

}  // namespace kvo::host
