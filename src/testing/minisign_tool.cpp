/*
 * Drives the minisign program from tests. The constructor creates DIR with an unencrypted key pair
 * in it. sign_base64 writes each payload to a fresh numbered file, signs it with that key and
 * returns the signature file's bytes in base64. Paths are built as Windows paths and turned into
 * this machine's paths for the tool; failures are reported through gtest assertions, not returned.
 */
#include "testing/minisign_tool.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "shared/text/base64.h"

namespace vantoro::testing {
namespace {

constexpr std::string_view kMinisign = "/usr/bin/minisign";

}  // namespace

MinisignTool::MinisignTool(std::string dir) : dir_(std::move(dir)) {
  EXPECT_TRUE(platform::create_directories(dir_).ok());
  run({"-G", "-W", "-p", host("key.pub"), "-s", host("key.sec")});
  // An unreadable key file yields the base64 of empty text.
  public_key_ = text::base64_encode(platform::read_file(platform::win_join(dir_, "key.pub")).value_or(""));
}

std::string MinisignTool::sign_base64(std::string_view data, std::string_view trusted_comment, bool legacy) {
  // The counter gives each call its own file (file1, file2, ...), so earlier payloads and
  // signatures are not overwritten.
  const std::string name = "file" + std::to_string(++signed_);
  EXPECT_TRUE(platform::write_file(platform::win_join(dir_, name), data).ok());
  std::vector<std::string> args{"-S",
                                "-s",
                                host("key.sec"),
                                "-m",
                                host(name),
                                "-x",
                                host(name + ".sig"),
                                "-t",
                                std::string(trusted_comment)};
  if (legacy) args.emplace_back("-l");
  run(args);
  return text::base64_encode(platform::read_file(platform::win_join(dir_, name + ".sig")).value_or(""));
}

void MinisignTool::run(const std::vector<std::string>& args) {
  std::vector<std::string> argv{std::string(kMinisign)};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = platform::run_program(platform::windows_path_of(kMinisign), argv);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(run->exit_code, 0) << run->errors;
}

std::string MinisignTool::host(std::string_view name) const {
  return platform::host_path(platform::win_join(dir_, name)).value_or("");
}

}  // namespace vantoro::testing
