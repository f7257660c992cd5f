#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The subsystem field of an executable's PE header, and the executables of a folder.
namespace vantoro::apps {

inline constexpr std::uint16_t kGuiSubsystem = 2;
inline constexpr std::uint16_t kConsoleSubsystem = 3;

// How much of a file one header read takes.
inline constexpr std::size_t kPeHeaderReadBytes = 1024;

// The subsystem in HEADER, the bytes read from a file's start: nothing when fewer than 200 bytes came, the
// header offset at byte 60 is 0 or leaves no room for the field within HEADER, or no "PE\0\0" stands there.
// The offset comes from the file, so it is checked against HEADER in 64 bits and can never reach past it.
std::optional<std::uint16_t> pe_subsystem_in(std::string_view header);

// The subsystem of the executable at PATH (one read of its first 1,024 bytes); nothing when the file cannot
// be read or has no PE header.
std::optional<std::uint16_t> read_pe_subsystem(std::string_view path);

using SubsystemReader = std::function<std::optional<std::uint16_t>(std::string_view path)>;

// The first LIMIT of PATHS, in order, whose subsystem is GUI; stops reading headers once it has them.
std::vector<std::string> retain_gui_exes(std::vector<std::string> paths, std::size_t limit,
                                         const SubsystemReader& read = read_pe_subsystem);

// Appends to OUT the executables (".exe" in any ASCII case) of FOLDER and, DEPTH levels deep, of its
// folders, in listing order. Links count as files and are never entered; what cannot be listed is skipped.
void collect_exe_files(std::string_view folder, unsigned depth, std::vector<std::string>& out);

}  // namespace vantoro::apps
