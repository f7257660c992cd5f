/*
 * Gives StartEntry its reading codec and writes whole logbook lines. StartEntry is read through
 * the private record StartForm, where installed may be missing. from_form then turns a missing
 * installed into false, and both read paths, from text and from a parsed Value, go through that
 * same step. write_logbook_line writes the head members in a fixed order, then one key named after
 * the entry's variant alternative, followed by that alternative's payload.
 */
#include "shared/records/logbook_entry.h"

#include "shared/time/text.h"

namespace vantoro::json {

namespace {

struct StartForm {
  std::string version;
  std::optional<bool> installed;
};

}  // namespace

template <>
struct Record<StartForm> {
  using T = StartForm;
  // The description names StartEntry, so read errors mention the public type rather than the
  // helper.
  static constexpr std::string_view description = "struct StartEntry";
  static constexpr auto fields = std::tuple{
      field("version", &T::version),
      field("installed", &T::installed),
  };
};

namespace {

records::StartEntry from_form(StartForm form) {
  // A missing installed reads as false, which is also what writing leaves out.
  return records::StartEntry{std::move(form.version), form.installed.value_or(false)};
}

}  // namespace

bool Codec<records::StartEntry>::read(Reader& r, records::StartEntry& out) {
  StartForm form;
  if (!Codec<StartForm>::read(r, form)) return false;
  out = from_form(std::move(form));
  return true;
}

bool Codec<records::StartEntry>::from_value(const Value& v, records::StartEntry& out, std::string& error) {
  StartForm form;
  if (!Codec<StartForm>::from_value(v, form, error)) return false;
  out = from_form(std::move(form));
  return true;
}

}  // namespace vantoro::json

namespace vantoro::records {

std::string write_logbook_line(const LogbookLineHead& head, const LogbookEntry& entry) {
  std::string out;
  out.reserve(256);
  json::Writer w(out);
  w.begin_object();
  w.key("v");
  // The line format number is always 1.
  w.unsigned_integer(1);
  w.key("seq");
  w.unsigned_integer(head.seq);
  w.key("prev");
  w.string(head.prev);
  w.key("at");
  w.string(time::format_time_text(head.at));
  w.key("boot");
  w.string(head.boot);
  w.key("mono");
  w.unsigned_integer(head.mono);
  // The key is looked up by the alternative's index, so the names list has to follow the variant's
  // alternative order.
  w.key(json::Enum<LogbookEntry>::names[entry.index()]);
  std::visit(
      [&](const auto& payload) {
        using A = std::decay_t<decltype(payload)>;
        // Newtype alternatives such as SettingsEntry and PlanEntry write their inner Value
        // directly under the key, with no wrapper object.
        if constexpr (requires { typename A::NewtypeValue; }) {
          json::write(w, payload.value);
        } else {
          json::write(w, payload);
        }
      },
      entry);
  w.end_object();
  return out;
}

}  // namespace vantoro::records
