#include "testing/file_text.h"

#include "platform/files.h"

namespace vantoro::testing {

std::string read_or_empty(std::string_view path) { return platform::read_file(path).value_or(std::string()); }

}  // namespace vantoro::testing
