#pragma once

#include <cstdint>
#include <string>

namespace vantoro::testing {

// Another user of the machine, without rights, for tests that play a student attacking what root runs:
// created with useradd, removed with userdel at the end. Tests that use it run as root.
class SecondUser {
 public:
  SecondUser();  // throws when the account cannot be made
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;
  ~SecondUser();

  std::uint32_t uid() const { return uid_; }
  std::uint32_t gid() const { return gid_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::uint32_t uid_ = 0;
  std::uint32_t gid_ = 0;
};

// Lets every user reach the files under HOST_FOLDER's own folder (a test root is its owner's alone).
void open_to_other_users(const std::string& host_folder);

}  // namespace vantoro::testing
