#pragma once

namespace vantoro {

// Where a call was written. std::source_location is missing from the clang and libstdc++ pairs
// some of our builds use (the fuzzers), so the compilers' shared builtins serve instead.
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) {
    return SourceLocation(file, line);
  }

  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr SourceLocation(const char* file, unsigned line) : file_(file), line_(line) {}

  const char* file_;
  unsigned line_;
};

}  // namespace vantoro
