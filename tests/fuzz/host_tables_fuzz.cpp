// kvohost's device, event and variable tables as read from Data/hostdata.ini
// (a file a person may edit). Whatever the file holds, the reading ends
// without undefined behaviour, and what was read, written back, reads the
// same again. A file with no section of the tables is moved aside, whole,
// and the tables begin empty. A file that has used up the reference numbers
// makes no new object, and says so.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "platform/host/host_tables.h"
#include "platform/ini/ini_file.h"

namespace host = kvo::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = kvo::fuzz::ProcessFolder("host_tables");
  const std::filesystem::path file = folder / "hostdata.ini";
  const std::filesystem::path copy = folder / "copy.ini";
  const std::filesystem::path aside = folder / "hostdata.ini.unreadable";
  // Written through a stream, which goes on after libFuzzer's timer signal
  // (a copy by the file system's copy_file may fail on it).
  const auto write_input = [&](const std::filesystem::path& path) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  };
  write_input(file);

  host::HostTables tables(file);
  if (!std::filesystem::exists(file)) {
    KVO_FUZZ_CHECK(tables.Devices().empty() && tables.Events().empty() && tables.Variables().empty());
    KVO_FUZZ_CHECK(tables.LoadProblems().size() == 1);
    KVO_FUZZ_CHECK(std::filesystem::file_size(aside) == size);
    std::filesystem::remove(aside);
    return 0;
  }
  write_input(copy);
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
  // New objects get numbers no object has. Only where the file has used up
  // the numbers (the next one, as the copy was saved with it, is past the
  // largest) does a new object fail, with an error naming the file, and the
  // table stays as it was: the host's caller logs it and goes on.
  const kvo::ini::IniFile saved = kvo::ini::IniFile::Load(copy, host::HostTables::kMaxFileBytes);
  const auto check_new = [&](const auto& table, std::string_view next_key, const auto& make) {
    const std::size_t before = table.size();
    try {
      const auto& added = make();
      for (std::size_t i = 0; i + 1 < table.size(); ++i) KVO_FUZZ_CHECK(table[i].ref != added.ref);
    } catch (const std::runtime_error& error) {
      KVO_FUZZ_CHECK(std::string_view(error.what()) == "no free reference number in " + copy.string());
      KVO_FUZZ_CHECK(saved.Get("Tables", next_key, "") == "1000000000");
      KVO_FUZZ_CHECK(table.size() == before);
    }
  };
  check_new(again.Devices(), "NextDeviceRef", [&]() -> const host::DeviceRecord& { return again.NewDevice("new"); });
  check_new(again.Events(), "NextEventRef", [&]() -> const host::EventRecord& { return again.NewEvent("new"); });
  return 0;
}
