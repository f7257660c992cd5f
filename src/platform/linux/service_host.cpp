#include "platform/service_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/linux/scm_store.h"
#include "platform/linux/unix_socket.h"
#include "platform/process.h"
#include "platform/win_error.h"
#include "platform/winpath.h"

namespace vantoro::platform {

namespace {

using linux_impl::Fd;

// Anyone may reach the control channel; what a caller may send is checked per control.
constexpr mode_t kControlSocketMode = 0666;
// A caller has this long for its whole request line, and the callers served at once are capped, those of
// other users than the service's lower, so that nobody else can take every place.
constexpr auto kControlLineLimit = std::chrono::seconds(5);
constexpr std::size_t kMaxCallers = 16;
constexpr std::size_t kMaxOtherUserCallers = 8;
// After a failed accept (out of descriptors: the waiting caller stays and poll reports it at once).
constexpr auto kAcceptErrorPause = std::chrono::milliseconds(100);
constexpr std::size_t kMaxControlLine = 512;
constexpr std::uint32_t kFirstUserControl = 128;
constexpr std::uint32_t kLastUserControl = 255;

// The one service this process runs under the dispatcher, as the manager's client library keeps it.
struct Dispatcher {
  // Held while the handler runs: controls reach it one at a time, whichever connection they came on.
  std::mutex handler_mutex;
  std::mutex mutex;
  std::string name;
  ControlHandler handler;
  scm::StoredStatus stored;
};

std::mutex g_active_mutex;
Dispatcher* g_active = nullptr;

// The right a security descriptor must grant others for CONTROL: stop (WP), interrogate (LO) or user-defined
// (CR).
std::string_view right_needed(std::uint32_t control) {
  if (control == kControlStop) return "WP";
  if (control == kControlInterrogate) return "LO";
  if (control >= kFirstUserControl && control <= kLastUserControl) return "CR";
  return {};
}

// Whether the service's descriptor allows an ordinary local user RIGHT: an allow entry for interactive users,
// authenticated users, built-in users or everyone that lists it.
bool descriptor_allows_users(std::string_view name, std::string_view right) {
  auto sddl = query_service_security(name);
  if (!sddl || right.empty()) return false;
  std::string_view rest = *sddl;
  for (std::size_t open = rest.find('('); open != std::string_view::npos; open = rest.find('(', open + 1)) {
    const std::size_t close = rest.find(')', open);
    if (close == std::string_view::npos) break;
    std::vector<std::string_view> fields;
    std::string_view ace = rest.substr(open + 1, close - open - 1);
    for (std::size_t start = 0;;) {
      const std::size_t semi = ace.find(';', start);
      fields.push_back(
          ace.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
    if (fields.size() < 6 || fields[0] != "A") continue;
    const std::string_view trustee = fields[5];
    if (trustee != "IU" && trustee != "AU" && trustee != "BU" && trustee != "WD") continue;
    for (std::size_t i = 0; i + 1 < fields[2].size(); i += 2) {
      if (fields[2].substr(i, 2) == right) return true;
    }
  }
  return false;
}

bool privileged(std::uint32_t uid) { return uid == 0 || uid == ::geteuid(); }

std::uint32_t decide(Dispatcher& d, std::uint32_t control, std::uint32_t event_type, const ControlData& data,
                     std::uint32_t peer_uid) {
  if (!privileged(peer_uid) && !descriptor_allows_users(d.name, right_needed(control)))
    return kErrorAccessDenied;
  ControlHandler handler;
  {
    std::lock_guard lock(d.mutex);
    if (!d.handler) return kErrorServiceCannotAcceptControl;
    const ServiceStatus& status = d.stored.status;
    if (control != kControlInterrogate) {
      if (control < kFirstUserControl) {
        const std::uint32_t flag = accept_flag_for(control);
        if (flag == 0 || (status.controls_accepted & flag) == 0) return kErrorInvalidServiceControl;
      }
      if (status.current_state == kServiceStartPending || status.current_state == kServiceStopPending) {
        return kErrorServiceCannotAcceptControl;
      }
      if (control == kControlPowerEvent && event_type == kPowerSettingChange) {
        bool registered = false;
        for (const auto& guid : d.stored.power_settings)
          registered |= win_lower(guid) == win_lower(data.power_setting_guid);
        if (!registered) return kErrorInvalidServiceControl;
      }
    }
    handler = d.handler;
  }
  std::lock_guard one_at_a_time(d.handler_mutex);
  return handler(control, event_type, data);
}

void serve_control(Dispatcher& d, int client, std::uint32_t peer_uid) {
  auto line = linux_impl::read_line_within(client, kMaxControlLine, kControlLineLimit);
  if (!line) return;
  std::istringstream in(*line);
  std::uint32_t control = 0, event_type = 0;
  ControlData data;
  std::string guid;
  if (!(in >> control >> event_type >> data.session_id >> data.power_setting_value >> guid)) return;
  if (guid != "-") data.power_setting_guid = guid;
  const std::uint32_t result = decide(d, control, event_type, data, peer_uid);
  (void)linux_impl::send_all(client, std::to_string(result) + "\n");
}

std::vector<std::string> service_args(std::string_view name) {
  std::vector<std::string> args{std::string(name)};
  const char* joined = std::getenv(std::string(scm::kServiceArgsVariable).c_str());
  if (joined == nullptr || *joined == '\0') return args;
  std::string_view rest = joined;
  for (;;) {
    const std::size_t sep = rest.find(scm::kArgSeparator);
    args.emplace_back(rest.substr(0, sep));
    if (sep == std::string_view::npos) return args;
    rest.remove_prefix(sep + 1);
  }
}

struct Reader {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished;
  std::shared_ptr<Fd> connection;
  bool other_user = false;
};

// Whether a caller of PEER_UID gets a place beside the READERS still at work.
bool place_for(const std::vector<Reader>& readers, std::uint32_t peer_uid) {
  if (readers.size() >= kMaxCallers) return false;
  if (privileged(peer_uid)) return true;
  return static_cast<std::size_t>(std::count_if(readers.begin(), readers.end(), [](const Reader& r) {
           return r.other_user;
         })) < kMaxOtherUserCallers;
}

Status store(Dispatcher& d) {
  return scm::update_status(d.name, [&](scm::StoredStatus& stored) {
    stored = d.stored;
    return true;
  });
}

std::uint32_t supervisor_from_environment() {
  const char* text = std::getenv(std::string(scm::kSupervisorVariable).c_str());
  return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 0;
}

}  // namespace

Status run_service_dispatcher(std::string_view service_name, const ServiceMain& main) {
  const char* started_as = std::getenv(std::string(scm::kServiceNameVariable).c_str());
  if (started_as == nullptr || win_lower(started_as) != win_lower(service_name)) {
    return win_error(kErrorFailedServiceControllerConnect);
  }
  const std::string socket_path = scm::control_socket_path(service_name);
  ::unlink(socket_path.c_str());
  auto listener = linux_impl::listen_unix(socket_path, kControlSocketMode);
  if (!listener) return win_error(kErrorFailedServiceControllerConnect);
  Fd done(::eventfd(0, EFD_CLOEXEC));
  if (!done.valid()) return win_error(kErrorFailedServiceControllerConnect);

  Dispatcher d;
  d.name = std::string(service_name);
  d.stored.status.current_state = kServiceStartPending;
  d.stored.status.process_id = current_process_id();
  d.stored.process_start_ticks = scm::process_start_ticks(current_process_id());
  d.stored.supervisor_pid = supervisor_from_environment();
  d.stored.connected = true;
  {
    std::lock_guard lock(g_active_mutex);
    g_active = &d;
  }
  // Connected: the starter learns it from this first report.
  if (auto stored = store(d); !stored) {
    std::lock_guard lock(g_active_mutex);
    g_active = nullptr;
    return stored;
  }

  std::thread service_thread([&] {
    main(service_args(service_name));
    const std::uint64_t one = 1;
    (void)!::write(done.get(), &one, sizeof one);
  });
  // Each caller is read on a thread of its own, so one that connects and stays silent holds up nobody.
  std::vector<Reader> readers;
  for (;;) {
    pollfd fds[2] = {{listener->get(), POLLIN, 0}, {done.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      // Even poll fails when the descriptor limit is below its count.
      if (errno != EINTR) std::this_thread::sleep_for(kAcceptErrorPause);
      continue;
    }
    if (fds[1].revents != 0) break;
    auto client = linux_impl::accept_unix(listener->get());
    if (!client) {
      pollfd wait_done{done.get(), POLLIN, 0};
      if (::poll(&wait_done, 1, static_cast<int>(kAcceptErrorPause.count())) < 0)
        std::this_thread::sleep_for(kAcceptErrorPause);
      continue;
    }
    std::erase_if(readers, [](Reader& r) {
      if (!*r.finished) return false;
      r.thread.join();
      return true;
    });
    const std::uint32_t peer_uid = linux_impl::peer_credentials(client->get()).uid;
    // Beyond the cap the caller is closed at once: it sees the control fail and may try again.
    if (!place_for(readers, peer_uid)) continue;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto connection = std::make_shared<Fd>(std::move(*client));
    readers.push_back({std::thread([&d, finished, connection, peer_uid] {
                         serve_control(d, connection->get(), peer_uid);
                         *finished = true;
                       }),
                       finished, connection, !privileged(peer_uid)});
  }
  service_thread.join();
  // Callers still silent are cut off: the service has ended.
  for (auto& reader : readers) {
    ::shutdown(reader.connection->get(), SHUT_RDWR);
    reader.thread.join();
  }
  {
    std::lock_guard lock(g_active_mutex);
    g_active = nullptr;
  }
  ::unlink(socket_path.c_str());
  return {};
}

Result<ServiceStatusHandle> register_service_control_handler(std::string_view service_name,
                                                             ControlHandler handler) {
  std::lock_guard lock(g_active_mutex);
  if (g_active == nullptr || win_lower(g_active->name) != win_lower(service_name)) {
    return win_error(kErrorServiceDoesNotExist);
  }
  std::lock_guard service_lock(g_active->mutex);
  g_active->handler = std::move(handler);
  return ServiceStatusHandle(g_active->name);
}

Status set_service_status(const ServiceStatusHandle& handle, const ServiceStatus& status) {
  std::lock_guard lock(g_active_mutex);
  if (g_active == nullptr || g_active->name != handle.service_name())
    return win_error(kErrorInvalidParameter);
  std::lock_guard service_lock(g_active->mutex);
  g_active->stored.status = status;
  g_active->stored.status.process_id = current_process_id();
  return store(*g_active);
}

Status register_power_setting_notification(const ServiceStatusHandle& handle, std::string_view guid) {
  std::lock_guard lock(g_active_mutex);
  if (g_active == nullptr || g_active->name != handle.service_name())
    return win_error(kErrorInvalidParameter);
  std::lock_guard service_lock(g_active->mutex);
  g_active->stored.power_settings.emplace_back(guid);
  return store(*g_active);
}

}  // namespace vantoro::platform
