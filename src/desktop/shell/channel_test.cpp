/*
 * Tests the checks between the page and the app. origin_of reduces an address to its lowercased
 * scheme, host and port. accept_channel_message judges a message by the sending page's origin,
 * then by its shape, then by the grants, and gives either the operation's fields or a refusal
 * text. navigation_allowed and new_window_goes_to_opener decide where the web view may go and what
 * goes to the opener. Each test first builds the permissions for the app's origin with
 * window_permissions.
 */
#include "desktop/shell/channel.h"

#include <gtest/gtest.h>

namespace vantoro::desktop {
namespace {

constexpr std::string_view kOrigin = "vantoro-app://app";
constexpr std::string_view kPage = "vantoro-app://app/index.html";

TEST(Channel, OriginsOfAddresses) {
  // The path is dropped, leaving scheme and host.
  EXPECT_EQ(origin_of("vantoro-app://app/index.html"), "vantoro-app://app");
  // Scheme and host are lowercased, so both spellings yield the same origin.
  EXPECT_EQ(origin_of("VANTORO-APP://APP"), "vantoro-app://app");
  // Query and fragment are dropped just as a path is.
  EXPECT_EQ(origin_of("vantoro-app://app?x#y"), "vantoro-app://app");
  // A port stays part of the origin.
  EXPECT_EQ(origin_of("http://127.0.0.1:8080/x"), "http://127.0.0.1:8080");
  // An address with user information before the host has no origin at all, so it matches nothing.
  EXPECT_EQ(origin_of("vantoro-app://x@app/"), "");
  // Addresses without an authority, and the empty address, give the empty origin.
  EXPECT_EQ(origin_of("about:blank"), "");
  EXPECT_EQ(origin_of(""), "");
}

// Which messages the channel takes, and the plain text of each refusal.
TEST(Channel, TakesOnlyWellFormedGrantedMessagesOfTheAppsOwnPage) {
  // One permission set serves every case, so each refusal below comes from the message or the page
  // and not from different grants.
  const WindowPermissions permissions = window_permissions(kOrigin);
  struct Case {
    std::string_view page;
    std::string_view message;
    std::string_view refusal;  // empty: taken
  };
  // The cases follow the order of the checks. A foreign page is refused with the same text as an
  // ungranted operation, naming the operation it asked for or "(unbekannt)" when none can be read,
  // as for "[]". Shape errors name the first missing or mistyped field: "args" must be a string
  // that itself holds a JSON object, so both "[1]" and a nested object are refused. Only then are
  // grants checked, and for openUrl that includes the address's scheme.
  const Case cases[] = {
      {kPage, R"({"operation":"invoke","name":"get_plan","args":"{}"})", ""},
      {"vantoro-app://app/settings?tab=1", R"({"operation":"listen","event":"failsafe-triggered"})", ""},
      {kPage, R"({"operation":"window.setAlwaysOnTop","onTop":true})", ""},
      {kPage, R"({"operation":"notification.show","title":"T","body":"B"})", ""},
      {kPage, R"({"operation":"openUrl","url":"mailto:a@b.ch"})", ""},
      {kPage, R"({"operation":"notification.requestPermission"})", ""},
      // Another page, whatever it sends: refused before anything else.
      {"http://127.0.0.1:9/", R"({"operation":"invoke","name":"get_plan","args":"{}"})",
       "Nicht erlaubte Operation: invoke"},
      {"about:blank", R"({"operation":"window.show"})", "Nicht erlaubte Operation: window.show"},
      {"vantoro-app://other/", "[]", "Nicht erlaubte Operation: (unbekannt)"},
      {"", R"({"operation":"listen","event":"x"})", "Nicht erlaubte Operation: listen"},
      // Shapes.
      {kPage, "[1]", "Ungültige Nachricht an die App: kein Objekt"},
      {kPage, "\"invoke\"", "Ungültige Nachricht an die App: kein Objekt"},
      {kPage, R"({"name":"get_plan"})",
       R"(Ungültige Nachricht an die App: "operation" fehlt oder ist kein Text)"},
      {kPage, R"({"operation":"invoke","name":7,"args":"{}"})",
       R"(Ungültige Nachricht an die App: "name" fehlt oder ist kein Text)"},
      {kPage, R"({"operation":"invoke","name":"get_plan"})",
       R"(Ungültige Nachricht an die App: "args" fehlt oder ist kein Text)"},
      {kPage, R"({"operation":"invoke","name":"get_plan","args":"[1]"})",
       R"(Ungültige Nachricht an die App: "args" ist kein JSON-Objekt)"},
      {kPage, R"({"operation":"invoke","name":"get_plan","args":{}})",
       R"(Ungültige Nachricht an die App: "args" fehlt oder ist kein Text)"},
      {kPage, R"({"operation":"window.setAlwaysOnTop","onTop":"yes"})",
       R"(Ungültige Nachricht an die App: "onTop" fehlt oder ist kein Wahrheitswert)"},
      {kPage, R"({"operation":"notification.show","title":"T"})",
       R"(Ungültige Nachricht an die App: "body" fehlt oder ist kein Text)"},
      {kPage, R"({"operation":"listen"})",
       R"(Ungültige Nachricht an die App: "event" fehlt oder ist kein Text)"},
      // Grants.
      {kPage, R"({"operation":"window.close"})", "Nicht erlaubte Operation: window.close"},
      {kPage, R"({"operation":"openUrl","url":"file:///etc/passwd"})",
       "Nicht erlaubte URL: file:///etc/passwd"},
      {kPage, R"({"operation":"openUrl","url":"ms-settings:privacy"})",
       "Nicht erlaubte URL: ms-settings:privacy"},
  };
  for (const Case& c : cases) {
    auto accepted = accept_channel_message(permissions, c.page, c.message);
    if (c.refusal.empty()) {
      // The refusal text is streamed only when the call failed, so a passing case prints just the
      // message.
      EXPECT_TRUE(accepted.ok()) << c.message << ": " << (accepted.ok() ? "" : accepted.message());
    } else {
      // ASSERT ends the test at the first wrongly taken message, so message() below is read only
      // from a refusal.
      ASSERT_FALSE(accepted.ok()) << c.message;
      EXPECT_EQ(accepted.message(), c.refusal) << c.message;
    }
  }
}

// The fields are carried as sent: the name keeps its case ("Get_Plan"), args arrives unescaped as
// JSON text ({\"a\":1} becomes {"a":1}), and a non-ASCII title passes through.
TEST(Channel, CarriesTheFieldsOfEachOperation) {
  const WindowPermissions permissions = window_permissions(kOrigin);
  auto invoke = accept_channel_message(permissions, kPage,
                                       R"({"operation":"invoke","name":"Get_Plan","args":"{\"a\":1}"})");
  ASSERT_TRUE(invoke.ok());
  EXPECT_EQ(invoke->name, "Get_Plan");
  EXPECT_EQ(invoke->arguments, R"({"a":1})");
  auto on_top =
      accept_channel_message(permissions, kPage, R"({"operation":"window.setAlwaysOnTop","onTop":true})");
  ASSERT_TRUE(on_top.ok());
  EXPECT_TRUE(on_top->on_top);
  auto shown = accept_channel_message(permissions, kPage,
                                      R"({"operation":"notification.show","title":"Ä","body":"B"})");
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(shown->title, "Ä");
  EXPECT_EQ(shown->body, "B");
}

TEST(Channel, NavigationStaysAtTheAppsOriginAndNewWindowsGoToTheOpener) {
  const WindowPermissions permissions = window_permissions(kOrigin);
  // Any path at the app's own origin may be loaded, including the bare root.
  EXPECT_TRUE(navigation_allowed(permissions, "vantoro-app://app/index.html"));
  EXPECT_TRUE(navigation_allowed(permissions, "vantoro-app://app/"));
  // Other origins, local files, the callback scheme and data addresses all stay out of the window.
  for (std::string_view uri : {"http://127.0.0.1:8080/", "file:///tmp/x.html", "about:blank",
                               "vantoro://callback?code=1", "vantoro-app://evil/", "data:text/html,x"})
    EXPECT_FALSE(navigation_allowed(permissions, uri)) << uri;

  // http, https, mailto and tel go to the opener, with the scheme matched regardless of case.
  for (std::string_view uri :
       {"https://vantoro.invalid/support", "http://x", "mailto:a@b.ch", "tel:+41", "HTTPS://X"})
    EXPECT_TRUE(new_window_goes_to_opener(uri)) << uri;
  // Every other scheme, and an empty address, is kept from the opener.
  for (std::string_view uri :
       {"file:///etc/passwd", "javascript:alert(1)", "ms-settings:notifications", "ftp://x", ""})
    EXPECT_FALSE(new_window_goes_to_opener(uri)) << uri;
}

}  // namespace
}  // namespace vantoro::desktop
