#include "service/pipe/pipe_server.h"

#include <algorithm>
#include <thread>
#include <unordered_map>

#include "platform/step_hold.h"
#include "service/pipe/connection_slots.h"
#include "service/pipe/dispatcher.h"
#include "service/runtime/service_log.h"
#include "service/runtime/worker_pool.h"
#include "shared/text/line_framer.h"

namespace vantoro::service {
namespace {

constexpr int kAlwaysLoggedAttempts = 3;
constexpr int kLogEveryNthAttempt = 5;
constexpr std::uint64_t kListenerKey = 0;
// Clients taken from the backlog in one go, so that reading the others is not held up by a flood.
constexpr int kAcceptsPerWake = 64;
constexpr std::size_t kReadChunk = 8192;
// Well below the smallest send buffer of a local socket.
constexpr std::size_t kRepliesWrittenAtOnce = 16 * 1024;
// The hold before a client's peer check (platform/step_hold.h), named with the service's folder.
constexpr std::string_view kPeerCheckStep = "peer";

bool attempt_is_logged(int attempt) {
  return attempt <= kAlwaysLoggedAttempts || attempt % kLogEveryNthAttempt == 0;
}

std::optional<platform::PipeServer> claim_pipe(const PipeServerContext& context) {
  const PipeSettings& pipe = context.connection.pipe;
  for (int attempt = 1;; ++attempt) {
    auto instance = create_pipe_instance(pipe.name);
    if (instance.ok()) {
      if (attempt > 1) log_info("Pipe erstellt nach " + std::to_string(attempt) + " Versuchen.");
      return std::move(*instance);
    }
    if (attempt_is_logged(attempt)) {
      log_error("Pipe-Erstellung fehlgeschlagen (Versuch " + std::to_string(attempt) + "/" +
                std::to_string(pipe.first_instance_attempts) + "): " + instance.message());
    }
    if (attempt >= pipe.first_instance_attempts) {
      log_error("Konnte Pipe nach " + std::to_string(pipe.first_instance_attempts) +
                " Versuchen nicht erstellen. Beende.");
      return std::nullopt;
    }
    context.clock->sleep_for(pipe.attempt_pause);
  }
}

bool is_other(const PipePeer& peer) { return !peer.is_app() && !peer.is_bridge(); }

// One thread waits for clients and for their request lines, each of which must be complete within the
// request limit from its accept; the answers are worked out and written by a small pool of workers. A slow
// client thus costs a buffer, not a thread, and a short request no thread start.
class PipeLoop {
 public:
  PipeLoop(platform::PipeServer& server, std::shared_ptr<platform::PipeWaitSet> waits,
           const PipeServerContext& context)
      : server_(server),
        waits_(std::move(waits)),
        context_(context),
        connection_context_(std::make_shared<const ConnectionContext>(context.connection)),
        slots_(std::make_shared<ConnectionSlots>(
            ConnectionSlots::Limits{.total = context.connection.pipe.max_instances,
                                    .others = context.connection.pipe.other_peer_slots,
                                    .per_process = context.connection.pipe.connections_per_process,
                                    .arriving_per_process = context.connection.pipe.arriving_per_process})),
        workers_(WorkerPool::create(context.runtime,
                                    {context.connection.pipe.workers, context.connection.pipe.max_instances,
                                     context.connection.pipe.worker_idle_end},
                                    *context.clock)) {}

  ~PipeLoop() { workers_->stop(); }

  // Serves until the server is interrupted.
  void run() {
    if (Status added = waits_->add(server_, kListenerKey); !added) {
      log_error("Pipe connect Fehler: " + added.message());
      return;
    }
    for (;;) {
      auto ready = waits_->wait(next_wait());
      if (!ready) {
        log_error("Pipe connect Fehler: " + ready.message());
        context_.clock->sleep_for(context_.connection.pipe.connect_failure_pause);
        continue;
      }
      for (const std::uint64_t key : *ready) {
        if (key != kListenerKey) {
          read_from(key);
        } else if (server_.interrupted()) {
          return;
        } else {
          accept_clients();
        }
      }
      drop_expired();
      hold_clients_while_full();
    }
  }

 private:
  // A client whose request line is still arriving.
  struct Reading {
    platform::PipeConnection connection;
    // Its process, by which its slot is counted.
    platform::PeerProcess process;
    PipePeer peer;
    std::chrono::milliseconds deadline;
    text::LineFramer framer;
    bool watched = false;
  };

  std::chrono::milliseconds now() const { return context_.clock->tick_count(); }

  void accept_clients() {
    for (int i = 0; i < kAcceptsPerWake && !slots_->full() && now() >= accept_pause_end_; ++i) {
      auto accepted = server_.try_accept();
      if (!accepted.ok()) {
        log_error("Pipe connect Fehler: " + accepted.message());
        accept_pause_end_ = now() + context_.connection.pipe.connect_failure_pause;
        return;
      }
      if (!accepted->has_value()) return;
      admit(std::move(**accepted));
    }
  }

  void admit(platform::PipeConnection connection) {
    // Test builds: a test holds the loop here, with the client's process taken but not yet looked at.
    if (connection_context_->service_dir)
      platform::hold_before_step(kPeerCheckStep, *connection_context_->service_dir);
    PipePeer peer = classify_peer(connection, *connection_context_, known_bridges_);
    // Asked after the peer check: only a process that still runs now was the one the check read by its id.
    const platform::PeerProcess process = connection.peer_process();
    // A peer beyond its share, a process with as many connections (or requests still arriving) as it may
    // have, or one that had ended before the peer check was done (no instance), is closed at once: it never
    // holds a slot.
    if (!slots_->take(process, is_other(peer))) return connection.disconnect();
    Reading reading{std::move(connection), process, std::move(peer),
                    now() + context_.connection.pipe.request_limit,
                    text::LineFramer(context_.connection.pipe.max_request_bytes)};
    // Most clients send their line right after connecting: it is often there already.
    if (!pull(reading)) return;
    const std::uint64_t key = next_key_++;
    if (Status added = waits_->add(reading.connection, key); !added) return finish(std::move(reading), false);
    reading.watched = true;
    reading_.emplace(key, std::move(reading));
  }

  void read_from(std::uint64_t key) {
    auto it = reading_.find(key);
    if (it == reading_.end()) return;
    if (pull(it->second)) return;
    reading_.erase(it);
  }

  // Reads what has arrived; true while the line is still incomplete. A complete line goes to a worker, a
  // line that cannot be read (too long, a read error) ends the connection without a reply.
  bool pull(Reading& reading) {
    char chunk[kReadChunk];
    for (;;) {
      auto got = reading.connection.read_available(chunk);
      if (!got.ok()) return finish_in_place(reading, false);
      if (!got->has_value()) return true;
      switch (reading.framer.add(std::string_view(chunk, **got))) {
        case text::LineFramer::Step::NeedMore:
          continue;
        case text::LineFramer::Step::Complete:
          return finish_in_place(reading, true);
        case text::LineFramer::Step::TooLong:
          return finish_in_place(reading, false);
      }
    }
  }

  bool finish_in_place(Reading& reading, bool complete) {
    if (reading.watched) waits_->remove(reading.connection);
    finish(std::move(reading), complete);
    return false;
  }

  // Answers a complete line, or ends the connection; either way its slot is freed at the end. A quick
  // answer is given here; anything that may wait (files, the network, the process list) goes to a
  // worker, so this thread never waits on it.
  void finish(Reading reading, bool complete) {
    const bool other = is_other(reading.peer);
    const platform::PeerProcess process = reading.process;
    // Its process may open the next one while this one is answered, up to its connections in all.
    slots_->request_read(process);
    std::optional<records::IpcCommand> command;
    if (complete) command = read_request(reading.framer.line());
    if (!command) {
      reading.connection.disconnect();
      slots_->release(process, other);
      return;
    }
    std::optional<std::string> reply;
    if (answered_quickly(*command, reading.peer)) {
      reply = answer_command(std::move(*command), reading.peer, *connection_context_);
      // The one write to a fresh connection: a reply that fits the socket's buffer never waits.
      if (reply->size() <= kRepliesWrittenAtOnce) {
        send_reply(std::move(reading.connection), *reply, *connection_context_);
        slots_->release(process, other);
        return;
      }
    }
    // The job holds what it needs itself: it may finish after the loop has ended.
    auto job = [connection = std::make_shared<platform::PipeConnection>(std::move(reading.connection)),
                command = std::make_shared<records::IpcCommand>(std::move(*command)),
                reply = std::move(reply), peer = std::move(reading.peer), context = connection_context_,
                slots = slots_, waits = waits_, process, other] {
      send_reply(std::move(*connection), reply ? *reply : answer_command(std::move(*command), peer, *context),
                 *context);
      if (slots->release(process, other)) waits->wake();
    };
    if (!workers_->submit(std::move(job))) slots_->release(process, other);
  }

  void drop_expired() {
    const std::chrono::milliseconds t = now();
    for (auto it = reading_.begin(); it != reading_.end();) {
      if (t < it->second.deadline) {
        ++it;
        continue;
      }
      finish_in_place(it->second, false);
      it = reading_.erase(it);
    }
  }

  platform::ReadTimeout next_wait() const {
    std::optional<std::chrono::milliseconds> earliest;
    for (const auto& [key, reading] : reading_) {
      if (!earliest || reading.deadline < *earliest) earliest = reading.deadline;
    }
    if (accept_paused_ && (!earliest || accept_pause_end_ < *earliest)) earliest = accept_pause_end_;
    if (!earliest) return std::nullopt;
    const std::chrono::milliseconds t = now();
    return *earliest > t ? *earliest - t : std::chrono::milliseconds(0);
  }

  // While every slot is taken, further clients wait in the backlog instead of waking this loop.
  void hold_clients_while_full() {
    const bool hold = slots_->full() || now() < accept_pause_end_;
    accept_paused_ = now() < accept_pause_end_;
    if (hold == holding_) return;
    holding_ = hold;
    (void)waits_->hold_clients(server_, hold);
  }

  platform::PipeServer& server_;
  std::shared_ptr<platform::PipeWaitSet> waits_;
  const PipeServerContext& context_;
  std::shared_ptr<const ConnectionContext> connection_context_;
  std::shared_ptr<ConnectionSlots> slots_;
  std::shared_ptr<WorkerPool> workers_;
  KnownBridges known_bridges_;
  std::unordered_map<std::uint64_t, Reading> reading_;
  std::uint64_t next_key_ = kListenerKey + 1;
  std::chrono::milliseconds accept_pause_end_{0};
  bool accept_paused_ = false;
  bool holding_ = false;
};

}  // namespace

Result<platform::PipeServer> create_pipe_instance(std::string_view pipe_name) {
  return platform::PipeServer::create_first_instance(pipe_name);
}

ServeResult serve_pipe(StopReceiver stop, const PipeServerContext& context) {
  std::optional<platform::PipeServer> listener = claim_pipe(context);
  if (!listener) return {ServeOutcome::NoPipe, std::nullopt};
  log_info("Pipe bereit. Warte auf Verbindungen...");

  // The stop signal interrupts the loop's wait; a stop sent before this point is seen at once.
  platform::PipeServer& server = *listener;
  std::thread stop_watch([&server, watcher = stop]() mutable {
    watcher.wait_changed();
    server.interrupt();
  });
  for (;;) {
    auto waits = platform::PipeWaitSet::create();
    if (waits.ok()) {
      PipeLoop(server, std::make_shared<platform::PipeWaitSet>(std::move(*waits)), context).run();
      break;
    }
    log_error("Pipe connect Fehler: " + waits.message());
    if (server.interrupted()) break;
    context.clock->sleep_for(context.connection.pipe.connect_failure_pause);
  }
  stop_watch.join();
  log_info("Shutdown-Signal empfangen. Service wird beendet.");
  return {ServeOutcome::StopRequested, std::move(listener)};
}

}  // namespace vantoro::service
