/*
 * Tests the state-file layer under a fresh temporary root for each case. The cases cover
 * replace_own_state_file keeping refused old content aside, a folder at the file's place making
 * the write fail, and load_own_state_file meeting a file, folder, link or pipe. They also check
 * every write path moving a link aside instead of following it. Each case builds what stands at
 * the place, captures the log through logged, and checks the resulting file, its .corrupt
 * neighbour and the ERROR line.
 */
#include "service/runtime/state_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/winpath.h"
#include "service/runtime/settings.h"
#include "testing/file_text.h"
#include "testing/log_capture.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using ::testing::HasSubstr;
using vantoro::testing::logged;
using vantoro::testing::read_or_empty;

// A Windows-style path. Where a POSIX call needs a real path, platform::host_path maps it to the
// host.
constexpr std::string_view kFile = R"(C:\ProgramData\Vantoro\state\plans.json)";
// The name under which keep_damaged_file_aside and keep_link_aside leave the old content of kFile.
const std::string kAside = std::string(kFile) + ".corrupt";
using Plans = std::map<std::string, std::vector<std::string>>;

// What each writer of a record-shaped state file does with what the file held before.
TEST(StateRecords, AFileItsReaderRefusesIsKeptAsideBeforeItIsReplaced) {
  // One earlier state of the file and the traces its replacement must leave.
  struct Case {
    std::string name;
    std::optional<std::string> before;  // none: no file
    std::string aside;                  // empty: nothing kept aside
    std::string log;                    // the ERROR line's end, or empty
  };
  // The value every case writes. Its compact JSON, written, must end up in kFile whatever stood
  // there before.
  const Plans value{{"acc", {"a", "b"}}};
  const std::string written = json::to_string(value);
  // Missing and sound files leave no log and no aside file. Truncated, wrongly shaped, empty and
  // non-UTF-8 texts are refused by the strict reader and must be kept aside with its message.
  for (const Case& c : {
           Case{"missing", std::nullopt, "", ""},
           Case{"sound", R"({"acc":[]})", "", ""},
           Case{"truncated", R"({"acc":["a)", R"({"acc":["a)",
                "plans.json ist beschädigt und wurde als plans.json.corrupt beiseitegelegt: EOF while "
                "parsing a "
                "string at line 1 column 10\n"},
           Case{"wrong shape", R"(["acc"])", R"(["acc"])",
                "invalid type: sequence, expected a map at line 1"},
           Case{"empty", "", "", "EOF while parsing a value at line 1 column 0\n"},
           Case{"not UTF-8", "{\"acc\":[\"\xff\"]}", "{\"acc\":[\"\xff\"]}", "beiseitegelegt: "},
       }) {
    SCOPED_TRACE(c.name);
    // A fresh root per case keeps an aside file from one case from satisfying the next.
    vantoro::testing::TempRoot root;
    ASSERT_TRUE(platform::create_directories(kStateDir));
    if (c.before) {
      ASSERT_TRUE(platform::write_file(kFile, *c.before));
    }
    const std::string log =
        logged([&] { EXPECT_TRUE(replace_own_state_file(OwnStateFile<Plans>{kFile}, value)); });
    EXPECT_EQ(read_or_empty(kFile), written);
    // Whether an aside file exists is tied to whether an ERROR line is expected. For example, the
    // empty case has an empty aside text but must still leave a .corrupt file.
    EXPECT_EQ(platform::path_exists(kAside), !c.log.empty());
    // An empty expected aside text only skips comparing its content.
    if (!c.aside.empty()) {
      EXPECT_EQ(read_or_empty(kAside), c.aside);
    }
    if (c.log.empty()) {
      EXPECT_EQ(log, "");
    } else {
      // Only the end of the line is case-specific; the prefix shows the message went out at ERROR
      // under the persist tag.
      EXPECT_THAT(log, HasSubstr("[SERVICE][ERROR] [persist] "));
      EXPECT_THAT(log, HasSubstr(c.log));
    }
  }
}

TEST(StateRecords, AFolderInTheFilesPlaceIsLeftAndTheWriteFails) {
  vantoro::testing::TempRoot root;
  // Creating a child folder makes kFile itself a folder, with its parents created on the way.
  ASSERT_TRUE(platform::create_directories(std::string(kFile) + R"(\x)"));
  // The write fails. keep_aside_if_damaged skips anything that is neither a file nor a link, so no
  // .corrupt appears.
  EXPECT_FALSE(replace_own_state_file(OwnStateFile<Plans>{kFile}, Plans{}));
  EXPECT_FALSE(platform::path_exists(kAside));
  // The folder is still there afterwards and is reported as one.
  const StateFileRead read = read_state_file(kFile);
  EXPECT_EQ(read.kind, StateFileRead::Kind::Folder);
}

// What the reader of a state file meets in its place: a file is read (strictly), a folder is named and left,
// and whatever else stands there (a link, a pipe that would hold the start up) is damage, kept aside.
TEST(StateRecords, WhatStandsInTheFilesPlaceIsReadNamedOrKeptAside) {
  namespace fs = std::filesystem;
  // make builds the place on the host path; read says whether a record loads; aside says whether a
  // .corrupt entry must exist.
  struct Case {
    std::string name;
    std::function<void(const std::string& host)> make;
    bool read;
    std::string log;  // the ERROR line's end, or empty
    bool aside;
  };
  const Case cases[] = {
      {"file", [](const std::string& host) { std::ofstream(host) << R"({"acc":["a"]})"; }, true, "", false},
      {"folder", [](const std::string& host) { fs::create_directories(host + "/x"); }, false,
       "An der Stelle von plans.json liegt ein Ordner; er wird wie eine fehlende Datei behandelt.\n", false},
      {"link",
       [](const std::string& host) {
         // The target holds a record the reader would accept, so a link that came out as missing
         // shows it was not followed.
         std::ofstream(host + ".target") << R"({"acc":["a"]})";
         fs::create_symlink(host + ".target", host);
       },
       false, "plans.json.corrupt beiseitegelegt: eine Verknüpfung statt einer Datei\n", true},
      {"pipe", [](const std::string& host) { ASSERT_EQ(::mkfifo(host.c_str(), 0600), 0); }, false,
       "plans.json.corrupt beiseitegelegt: keine gewöhnliche Datei\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vantoro::testing::TempRoot root;
    ASSERT_TRUE(platform::create_directories(kStateDir));
    // Host-side path of kFile, needed by std::ofstream, std::filesystem and mkfifo.
    const std::string host = platform::host_path(kFile).value();
    c.make(host);
    std::optional<Plans> read;
    // load_own_state_file goes through read_state_file, which classifies the place before any
    // read, so the pipe is never opened.
    const std::string log = logged([&] { read = load_own_state_file(OwnStateFile<Plans>{kFile}); });
    EXPECT_EQ(read.has_value(), c.read);
    if (c.log.empty()) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_THAT(log, HasSubstr("[SERVICE][ERROR] [persist] "));
      EXPECT_THAT(log, HasSubstr(c.log));
    }
    EXPECT_EQ(platform::file_info(kAside).ok(), c.aside);
    if (c.aside) {
      // After a move nothing remains at kFile.
      EXPECT_FALSE(platform::file_info(kFile).ok());
    }
  }
}

// The service writes as the system: a link put where it writes must lead the write nowhere else. Each way
// it writes keeps the link aside and writes its own file.
TEST(ServiceFiles, ALinkInTheFilesPlaceIsKeptAsideAndNeverFollowed) {
  // A file outside the state folder, so the plain write path is tested away from kStateDir.
  constexpr std::string_view kFlag = R"(C:\ProgramData\Vantoro\session_was_active.flag)";
  const std::string record = json::to_string(std::vector<std::string>{"a"});
  // link names where the link is planted; file and written name where the service's own content
  // must end up, and what it must be.
  const struct {
    std::string name;
    std::string link;  // where the link lies
    std::function<Status()> write;
    std::string_view file;
    std::string written;
  } cases[] = {
      {"created or truncated", std::string(kFlag), [&] { return write_service_file(kFlag, "active"); }, kFlag,
       "active"},
      {"replaced, the link at the temporary name", std::string(kFile) + ".tmp",
       [&] { return write_service_file_atomic(kFile, record); }, kFile, record},
      {"replaced, the link at the file's own place", std::string(kFile),
       [&] {
         // Here the link lies at the file's own place, so keep_aside_if_damaged moves it before
         // the atomic write.
         return replace_own_state_file(OwnStateFile<std::vector<std::string>>{kFile},
                                       std::vector<std::string>{"a"});
       },
       kFile, record},
      {"held", std::string(kFile),
       [&]() -> Status {
         // A held file is opened past a link and then appended to; either step's failure fails the
         // case.
         auto held = hold_service_file(kFile);
         if (!held) return held.error();
         return held->append_durably(record);
       },
       kFile, record},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantoro::testing::TempRoot root;
    ASSERT_TRUE(platform::create_directories(kStateDir));
    // The canary is the link's target. It must still read canary after each write, which shows the
    // write did not go through the link.
    const std::string canary = root.path() + "/canary";
    std::ofstream(canary) << "canary";
    // The link is made on the host path of c.link; the service later sees it by its Windows-style
    // name.
    ASSERT_EQ(::symlink(canary.c_str(), platform::host_path(c.link).value().c_str()), 0);
    // The bare file name, as it appears in the log line.
    const std::string name(platform::win_file_name(c.link));
    const std::string log = logged([&] { EXPECT_TRUE(c.write()); });
    // Exactly one ERROR line is expected: the link is moved once and the retried write succeeds
    // without any further message.
    EXPECT_EQ(log, "[SERVICE][ERROR] [persist] An der Stelle von " + name +
                       " lag eine Verknüpfung; sie wurde als " + name + ".corrupt beiseitegelegt.\n");
    EXPECT_EQ(read_or_empty(c.file), c.written);
    EXPECT_EQ(platform::file_info(c.file)->kind, platform::FileKind::File);
    // The moved entry is still a link, so it was renamed rather than replaced by a file.
    EXPECT_EQ(platform::file_info(c.link + ".corrupt")->kind, platform::FileKind::Link);
    EXPECT_EQ(read_or_empty(platform::windows_path_of(canary)), "canary");
  }
}

}  // namespace
}  // namespace vantoro::service
