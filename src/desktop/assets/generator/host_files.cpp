/*
 * Reads and writes whole files of the build machine as raw bytes, and lists a build output
 * directory as in-memory files. read_host_file is the one reader: write_host_file_if_changed uses
 * it to compare before writing, and read_build_output uses it for every regular file it finds.
 */
#include "desktop/assets/generator/host_files.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vantoro::desktop {

Result<std::string> read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in) return make_error("cannot read " + path.string());
  return bytes.str();
}

Status write_host_file_if_changed(const fs::path& path, const std::string& text) {
  // A missing or unreadable target does not stop the call; it only means the text gets written.
  if (auto old = read_host_file(path); old.ok() && *old == text) return {};
  // The text goes to a sibling temporary file first, and the target only changes through the
  // rename. A failed write therefore returns before the existing file is touched.
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return make_error("cannot write " + temporary.string());
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) return make_error("cannot write " + path.string() + ": " + error.message());
  return {};
}

Result<std::vector<BuildOutputFile>> read_build_output(const fs::path& dist) {
  std::error_code error;
  std::vector<BuildOutputFile> files;
  // Errors from opening and from stepping the iterator both land in ERROR, which ends the loop and
  // is reported after it.
  for (fs::recursive_directory_iterator it(dist, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    auto bytes = read_host_file(it->path());
    if (!bytes.ok()) return bytes.error();
    // dist/assets/index.js becomes /assets/index.js, with forward slashes on every platform.
    files.push_back({"/" + fs::relative(it->path(), dist).generic_string(), std::move(*bytes)});
  }
  if (error) return make_error("cannot list " + dist.string() + ": " + error.message());
  return files;
}

}  // namespace vantoro::desktop
