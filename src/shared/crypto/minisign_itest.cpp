/*
 * Drives the minisign command-line tool through std::system to make fresh keys and signatures in a
 * private temporary directory, then checks them with this code's readers and verify_minisign.
 * SetUp creates the directory and TearDown deletes it, and every helper names its files inside
 * that directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "shared/crypto/minisign.h"

namespace vantoro::crypto {
namespace {

namespace fs = std::filesystem;

// Keys and signatures made by the minisign tool itself, fresh for each run.
class MinisignTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantoro-minisign-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place and creates the directory, so separate runs never share
    // files.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void run(const std::string& command) {
    // Output is discarded, and any nonzero exit status fails the test with the command shown.
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
  }
  void make_key(const std::string& name) {
    run("minisign -G -W -p '" + path(name + ".pub") + "' -s '" + path(name + ".key") + "'");
  }
  void sign(const std::string& key, const std::string& file, const std::string& comment,
            bool legacy = false) {
    run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s '" + path(key + ".key") + "' -m '" +
        path(file) + "' -x '" + path(file + ".sig") + "' -t '" + comment + "'");
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write(const std::string& name, const std::string& data) const {
    std::ofstream(path(name), std::ios::binary) << data;
  }
  Status verify(const std::string& key, const std::string& file) const {
    auto public_key = read_minisign_public_key(read(key + ".pub"));
    // Both files are read before any error is returned; when both fail, the key's error is the one
    // returned.
    auto signature = read_minisign_signature(read(file + ".sig"));
    if (!public_key.ok()) return public_key.error();
    if (!signature.ok()) return signature.error();
    return verify_minisign(read(file), *public_key, *signature);
  }

  fs::path dir_;
};

TEST_F(MinisignTool, VerifiesWhatTheToolSignsAndNothingElse) {
  make_key("a");
  make_key("b");
  // A fixed seed makes the 3 MiB (3 << 20 bytes) of data identical on every run.
  std::mt19937 random(7);
  std::string data(3 << 20, '\0');
  for (char& c : data) c = static_cast<char>(random());
  write("setup.exe", data);
  sign("a", "setup.exe", "timestamp:1\tfile:Vantoro_0.3.1_x64-setup.exe");
  EXPECT_TRUE(verify("a", "setup.exe").ok());
  EXPECT_FALSE(verify("b", "setup.exe").ok());

  // Flipping one bit keeps the old signature but changes the digest, so the file check fails.
  data[data.size() / 2] ^= 1;
  write("setup.exe", data);
  EXPECT_EQ(verify("a", "setup.exe").message(), "Signatur passt nicht zur Datei");

  write("legacy.exe", "x");
  sign("a", "legacy.exe", "legacy", true);
  EXPECT_EQ(verify("a", "legacy.exe").message(), "Legacy-Signatur ohne Prehash wird nicht angenommen");
}

}  // namespace
}  // namespace vantoro::crypto
