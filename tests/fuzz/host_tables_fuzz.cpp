// kvohost's device, event and variable tables as read from Data/hostdata.ini
// (a file a person may edit). Whatever the file holds, the reading ends
// without undefined behaviour, and what was read, written back, reads the
// same again. A file with no section of the tables is moved aside, whole,
// and the tables begin empty.

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_target.h"
#include "platform/host/host_tables.h"

namespace host = kvo::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = kvo::fuzz::ProcessFolder("host_tables");
  const std::filesystem::path file = folder / "hostdata.ini";
  const std::filesystem::path copy = folder / "copy.ini";
  const std::filesystem::path aside = folder / "hostdata.ini.unreadable";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::filesystem::remove(copy);

  host::HostTables tables(file);
  if (!std::filesystem::exists(file)) {
    KVO_FUZZ_CHECK(tables.Devices().empty() && tables.Events().empty() && tables.Variables().empty());
    KVO_FUZZ_CHECK(tables.LoadProblems().size() == 1);
    KVO_FUZZ_CHECK(std::filesystem::file_size(aside) == size);
    std::filesystem::remove(aside);
    return 0;
  }
  std::filesystem::copy_file(file, copy);
  {
    host::HostTables written(copy);
    written.Changed();
    written.Save();
  }
  host::HostTables again(copy);
  KVO_FUZZ_CHECK(again.Devices().size() == tables.Devices().size());
  KVO_FUZZ_CHECK(again.Events().size() == tables.Events().size());
  KVO_FUZZ_CHECK(again.Variables().size() == tables.Variables().size());
  for (std::size_t i = 0; i < tables.Devices().size(); ++i) {
    const host::DeviceRecord& before = tables.Devices()[i];
    const host::DeviceRecord& after = again.Devices()[i];
    KVO_FUZZ_CHECK(before.ref > 0 && before.ref == after.ref);
    KVO_FUZZ_CHECK(before.string == after.string);
    KVO_FUZZ_CHECK(before.status == after.status);
    KVO_FUZZ_CHECK(before.Code() == after.Code());
    KVO_FUZZ_CHECK(before.fields.size() == after.fields.size());
  }
  for (std::size_t i = 0; i < tables.Events().size(); ++i) {
    KVO_FUZZ_CHECK(tables.Events()[i].ref > 0 && tables.Events()[i].ref == again.Events()[i].ref);
  }
  // New objects get numbers no object has.
  host::DeviceRecord& added = again.NewDevice("new");
  for (std::size_t i = 0; i + 1 < again.Devices().size(); ++i) KVO_FUZZ_CHECK(again.Devices()[i].ref != added.ref);
  return 0;
}
