/*
 * Tests create_named_mutex against a temporary XDG_RUNTIME_DIR, which RuntimeFolder swaps in and
 * restores on destruction.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "testing/temp_root.h"

namespace vantoro::platform {
namespace {

// Points XDG_RUNTIME_DIR elsewhere for the test's life.
class RuntimeFolder {
 public:
  explicit RuntimeFolder(const char* folder) {
    if (const char* old = ::getenv("XDG_RUNTIME_DIR")) old_ = old;
    if (folder)
      ::setenv("XDG_RUNTIME_DIR", folder, 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  ~RuntimeFolder() {
    if (old_)
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  std::optional<std::string> old_;
};

// Outcomes depend on open handles: while the first is open the same name is found, a different
// name is independent, and once both handles close at the block's end the name can be created
// again.
TEST(NamedMutex, TheFirstHandleCreatesItAndLaterOnesFindItUntilItIsClosed) {
  testing::TempRoot root;
  RuntimeFolder runtime(root.path().c_str());
  {
    NamedMutex first = create_named_mutex("Vantoro-SingleInstance");
    EXPECT_EQ(first.outcome, MutexOutcome::Created);
    NamedMutex second = create_named_mutex("Vantoro-SingleInstance");
    EXPECT_EQ(second.outcome, MutexOutcome::AlreadyExists);
    EXPECT_EQ(create_named_mutex("Other").outcome, MutexOutcome::Created);
  }
  EXPECT_EQ(create_named_mutex("Vantoro-SingleInstance").outcome, MutexOutcome::Created);
}

// Covers an unset variable, a folder that does not exist, and names that cannot form a lock file.
TEST(NamedMutex, FailsWithoutASessionFolderOrAUsableName) {
  testing::TempRoot root;
  {
    RuntimeFolder missing(nullptr);
    EXPECT_EQ(create_named_mutex("Vantoro-SingleInstance").outcome, MutexOutcome::Failed);
  }
  RuntimeFolder gone((root.path() + "/gone").c_str());
  EXPECT_EQ(create_named_mutex("Vantoro-SingleInstance").outcome, MutexOutcome::Failed);
  // present is declared after gone, so its destructor runs first and restores gone's folder, and
  // then gone restores the original value.
  RuntimeFolder present(root.path().c_str());
  // A name with a slash and an empty name both fail even with a usable folder.
  EXPECT_EQ(create_named_mutex("a/b").outcome, MutexOutcome::Failed);
  EXPECT_EQ(create_named_mutex("").outcome, MutexOutcome::Failed);
}

}  // namespace
}  // namespace vantoro::platform
