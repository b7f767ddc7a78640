/*
 * Gives scripts and plug-ins object access to the host's device and event tables. A TableObject
 * holds just a kind and a reference number and looks its record up again at each use, so it never
 * holds a pointer to a deleted record. A TableEnumerator hands out such objects one by one and
 * finds its place again from the last reference, so additions and deletions during the walk are
 * allowed for.
 */
#include "platform/host/table_objects.h"

#include <algorithm>

#include "common/vb_error.h"

namespace kvo::host {

FieldMap& TableObject::Fields() const {
  if (kind_ == Kind::Device) {
    if (DeviceRecord* device = tables_->DeviceByRef(ref_)) return device->fields;
    throw VbError(kErrObjectNotSet, "The device " + std::to_string(ref_) + " no longer exists");
  }
  if (EventRecord* event = tables_->EventByRef(ref_)) return event->fields;
  throw VbError(kErrObjectNotSet, "The event " + std::to_string(ref_) + " no longer exists");
}

Variant TableObject::Get(std::string_view field) const {
  FieldMap& fields = Fields();
  // The number comes from the object itself, but Fields() has run first, so a deleted record
  // throws even here.
  if (EqualsNoCase(field, "ref")) return Variant(ref_);
  const auto found = fields.find(field);
  return found == fields.end() ? Variant() : found->second;
}

void TableObject::Set(std::string_view field, const Variant& value) {
  FieldMap& fields = Fields();
  if (EqualsNoCase(field, "ref")) throw VbError(kErrInvalidCall, "The field ref cannot be written");
  const auto found = fields.find(field);
  if (found != fields.end()) {
    // An equal value returns before Changed(), so rewriting the same value does not mark the
    // tables as changed.
    if (found->second == value) return;  // nothing to write
    found->second = value;
  } else {
    fields.emplace(std::string(field), value);
  }
  tables_->Changed();
}

TableEnumerator::TableEnumerator(std::shared_ptr<HostTables> tables, TableObject::Kind kind)
    : tables_(std::move(tables)), kind_(kind), seen_generation_(Generation()) {}

std::uint64_t TableEnumerator::Generation() const {
  return kind_ == TableObject::Kind::Device ? tables_->DeviceCountGeneration() : tables_->EventCountGeneration();
}

std::size_t TableEnumerator::Count() const {
  return kind_ == TableObject::Kind::Device ? tables_->Devices().size() : tables_->Events().size();
}

bool TableEnumerator::Finished() {
  // After a deletion the walk goes on after the object it returned last.
  if (last_ref_ != 0) {
    // The index counts from 1, so it is also the 0-based position of the following object: index 3
    // leads to position 3, the fourth object.
    const std::int32_t index = kind_ == TableObject::Kind::Device ? tables_->IndexOfDevice(last_ref_)
                                                                  : tables_->IndexOfEvent(last_ref_);
    if (index > 0) {
      position_ = static_cast<std::size_t>(index);
    } else {
      // Deleted: the objects after it moved up into its place.
      position_ = std::min(last_position_, Count());
      // With no last object left to look up, position_ stands until GetNext returns another one.
      last_ref_ = 0;
    }
  }
  return position_ >= Count();
}

bool TableEnumerator::CountChanged() {
  const std::uint64_t now = Generation();
  if (now == seen_generation_) return false;
  seen_generation_ = now;
  return true;
}

std::shared_ptr<HostObject> TableEnumerator::GetNext() {
  // Finished() also corrects position_, so it must run before the position is used.
  if (Finished()) return nullptr;
  const std::int32_t ref = kind_ == TableObject::Kind::Device ? tables_->Devices()[position_].ref
                                                              : tables_->Events()[position_].ref;
  last_position_ = position_;
  ++position_;
  last_ref_ = ref;
  return std::make_shared<TableObject>(tables_, kind_, ref);
}

}  // namespace kvo::host
