#pragma once

// The files of a window in a windows folder (see winmsg.h): names, the info
// file's content, and the probe that tells a live window from a dead one.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/file_descriptor.h"
#include "platform/winmsg/winmsg.h"

namespace kvo::winmsg::files {

struct WindowInfo {
  // Place in the window order: higher is nearer the top.
  std::int64_t order = 0;
  std::string class_name;
  std::string title;
};

std::filesystem::path SocketPath(const std::filesystem::path& folder, Hwnd window);
std::filesystem::path InfoPath(const std::filesystem::path& folder, Hwnd window);

// Throws std::runtime_error when the socket path does not fit a socket address.
void CheckSocketPathLength(const std::filesystem::path& socket_path);

// The handle an info file's name stands for; nullopt for other file names.
std::optional<Hwnd> HandleOfInfoFile(const std::filesystem::path& file_name);

// A new place on top of the window order.
std::int64_t TopOrder() noexcept;

// Writes the info file whole (ReplaceFileContents, not synced: a window does
// not outlive its system). Throws std::runtime_error "cannot write window
// info: ..." on failure.
void WriteInfo(const std::filesystem::path& folder, Hwnd window, const WindowInfo& info);

// nullopt when the file is missing or unreadable.
std::optional<WindowInfo> ReadInfo(const std::filesystem::path& folder, Hwnd window);

enum class ConnectOutcome {
  kConnected,
  kGone,
  kBusy
};

// Connects a non-blocking stream socket to the window's socket. A full
// backlog is retried until `deadline`, then answers kBusy; a refused or
// missing socket answers kGone.
ConnectOutcome Connect(const std::filesystem::path& socket_path, std::chrono::steady_clock::time_point deadline,
                       FileDescriptor& connection);

enum class Liveness {
  kAlive,
  kDead
};

// Connects to the window's socket without sending anything: refused or
// missing means its program is gone.
Liveness Probe(const std::filesystem::path& folder, Hwnd window);

// Removes the files of a window whose program is gone.
void RemoveWindowFiles(const std::filesystem::path& folder, Hwnd window) noexcept;

}  // namespace kvo::winmsg::files
