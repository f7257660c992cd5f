#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/records/time_codec.h"
#include "shared/result.h"
#include "shared/time/instant.h"

// The small state files that the service keeps about accounts, telemetry and time:
// windows_users.json (`Users`), telemetry.json (`Persisted`) and clock.json (`Reference`).
// All are compact JSON with keys in declared order; a file that does not read is replaced by
// its caller's defaults, so the readers only report.
namespace vantoro::records {

// Which account is signed in for which Windows user, and who was last seen at the console.
struct Users {
  // Windows user SID (S-1-5-...) to account id, in byte order of the SIDs.
  std::map<std::string, std::string> accounts;
  std::optional<std::string> console;

  bool operator==(const Users&) const = default;
};

// What the desktop app hands over for the telemetry heartbeat; only known at run time.
struct TelemetryContext {
  std::string device_token;
  std::string session_id;
  std::string supabase_url;
  std::string anon_key;

  bool operator==(const TelemetryContext&) const = default;
};

// The content of telemetry.json.
struct Persisted {
  std::uint64_t hb_seq = 0;
  std::optional<TelemetryContext> context;

  bool operator==(const Persisted&) const = default;
};

// The clock reference: SERVER was the trusted time when the tick count was MONO, in boot BOOT.
struct Reference {
  time::Instant server{};
  std::uint64_t mono = 0;
  std::string boot;
  // True while SERVER came from the computer's own clock rather than from the backend.
  bool local = false;

  bool operator==(const Reference&) const = default;
};

}  // namespace vantoro::records

template <>
struct vantoro::json::Record<vantoro::records::Users> {
  using T = vantoro::records::Users;
  static constexpr std::string_view description = "struct Users";
  static constexpr auto fields = std::tuple{
      field("accounts", &T::accounts),
      field("console", &T::console),
  };
};

template <>
struct vantoro::json::Record<vantoro::records::TelemetryContext> {
  using T = vantoro::records::TelemetryContext;
  static constexpr std::string_view description = "struct TelemetryContext";
  static constexpr auto fields = std::tuple{
      field("device_token", &T::device_token),
      field("session_id", &T::session_id),
      field("supabase_url", &T::supabase_url),
      field("anon_key", &T::anon_key),
  };
};

template <>
struct vantoro::json::Record<vantoro::records::Persisted> {
  using T = vantoro::records::Persisted;
  static constexpr std::string_view description = "struct Persisted";
  static constexpr auto fields = std::tuple{
      field("hb_seq", &T::hb_seq),
      field("context", &T::context),
  };
};

template <>
struct vantoro::json::Record<vantoro::records::Reference> {
  using T = vantoro::records::Reference;
  static constexpr std::string_view description = "struct Reference";
  static constexpr auto fields = std::tuple{
      field("server", &T::server),
      field("mono", &T::mono),
      field("boot", &T::boot),
      field("local", &T::local, with_default),
  };
};
