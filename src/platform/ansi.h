#pragma once

#include <string>
#include <string_view>

// The system's ANSI code page, in which older file formats keep their texts: Windows-1252, as on the
// Western European Windows the programs run on.
namespace vantoro::platform {

// BYTES of the ANSI code page as UTF-8 text (every byte stands for one character).
std::string from_ansi(std::string_view bytes);

// UTF-8 TEXT in the ANSI code page; a character it lacks becomes "?", as the system's own conversion
// makes it.
std::string to_ansi(std::string_view text);

}  // namespace vantoro::platform
