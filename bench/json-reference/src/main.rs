// serde_json reading and writing the pipe's records, on the inputs that json_bench writes.
//
//   json-reference <input folder> [samples] [seconds per sample] [only this case]
//
// Prints one JSON line per case: {"name":"ReadPing","samples":[12.3,…]}, the processor time of one
// operation in each sample, in the order taken (the thread's own time, as json_bench's "CPU" column).
// bench/json-compare.py takes their median, as it does of json_bench's repetitions.
// The write cases read their reply from the folder and check that serde_json writes the same bytes,
// so both sides measure the same records.

use std::collections::BTreeMap;
use std::time::Duration;

use serde_derive::{Deserialize, Serialize};
use serde_json::Value;

#[derive(Serialize, Deserialize)]
struct LessonRef {
    schedule_id: Option<String>,
    scheduled_start_at: Option<String>,
    session_id: Option<String>,
}

#[derive(Serialize, Deserialize)]
enum IpcCommand {
    StartAllowlistMode {
        allowed_apps: Vec<String>,
        timer_seconds: u32,
        lock_type: String,
    },
    StartBlocklistMode {
        blocked_apps: Vec<String>,
        timer_seconds: u32,
        lock_type: String,
    },
    EndSession,
    GetInstalledApps,
    StartWebsiteBlocking {
        mode: String,
        domains: Vec<String>,
    },
    StopWebsiteBlocking,
    Ping,
    GetWebRules,
    GetSessionStatus,
    GetEnforcementState,
    Heartbeat,
    GetHealth,
    SetTelemetryContext {
        device_token: String,
        session_id: String,
        supabase_url: String,
        anon_key: String,
    },
    RegisterAccount {
        access_token: String,
        device_token: Option<String>,
    },
    LessonJoin {
        student: String,
        session_id: String,
        #[serde(rename = "auto")]
        automatic: bool,
    },
    LessonJoinPlanned {
        student: String,
        lesson: LessonRef,
    },
    LessonLeave,
    LessonDecision {
        student: String,
        lesson: LessonRef,
        decision: String,
        ends_at: String,
        retract: bool,
    },
    GetDecisions {
        student: String,
    },
    GetPlan {
        student: String,
        refresh: bool,
    },
    RefreshLesson,
    LessonSettings {
        student: String,
        #[serde(default)]
        auto_join: BTreeMap<String, bool>,
        signed_in: Option<bool>,
    },
    ReprovisionBridge,
    SetAutostart {
        enabled: bool,
    },
    SetExtGatedBrowsers {
        exes: Vec<String>,
    },
    DeferUpdate,
}

#[derive(Serialize, Deserialize)]
struct LessonState {
    student: String,
    lesson: LessonRef,
    class_id: Option<String>,
    starts_at: Option<String>,
    ends_at: String,
    #[serde(rename = "auto")]
    automatic: bool,
    profile: Value,
}

#[derive(Serialize, Deserialize)]
struct BrowserHealth {
    exe: String,
    status: String,
}

#[derive(Serialize, Deserialize)]
struct DetectedApp {
    exe: String,
    name: String,
    #[serde(skip_serializing_if = "Option::is_none")]
    icon_source: Option<String>,
}

#[derive(Serialize, Deserialize)]
enum IpcResponse {
    Success(String),
    Error(String),
    AppList(Vec<DetectedApp>),
    Pong,
    WebRules {
        active: bool,
        mode: String,
        domains: Vec<String>,
    },
    SessionStatus {
        active: bool,
        timer_remaining: u32,
        was_restarted: bool,
    },
    EnforcementState {
        active: bool,
        mode: String,
        app_list: Vec<String>,
        web_blocking: bool,
        timer_remaining: u32,
        lesson: Option<LessonState>,
    },
    Health {
        extension: String,
        browsers: Vec<BrowserHealth>,
    },
    Account {
        registered: bool,
        same_token: bool,
    },
    Plan {
        snapshot: Option<Value>,
        error: Option<String>,
    },
    Decisions {
        auto_join: BTreeMap<String, bool>,
        skipped: Vec<LessonRef>,
    },
    Lesson {
        profile: Value,
    },
}

// Keeps the optimiser from dropping a result (std::hint::black_box is newer than Debian's compiler).
fn keep<T>(value: T) -> T {
    unsafe {
        let kept = std::ptr::read_volatile(&value);
        std::mem::forget(value);
        kept
    }
}

#[repr(C)]
struct Timespec {
    seconds: i64,
    nanoseconds: i64,
}

extern "C" {
    fn clock_gettime(clock: i32, time: *mut Timespec) -> i32;
}

const CLOCK_THREAD_CPUTIME_ID: i32 = 3;

// Seconds of processor time this thread has used.
fn thread_time() -> f64 {
    let mut t = Timespec {
        seconds: 0,
        nanoseconds: 0,
    };
    unsafe { clock_gettime(CLOCK_THREAD_CPUTIME_ID, &mut t) };
    t.seconds as f64 + t.nanoseconds as f64 * 1e-9
}

struct Bench {
    samples: usize,
    per_sample: Duration,
    filter: Option<String>,
}

impl Bench {
    // Time of one call of F in every sample, after a warm-up that sizes the batches.
    fn run<F: FnMut()>(&self, name: &str, mut f: F) {
        if self.filter.as_ref().map_or(false, |only| only != name) {
            return;
        }
        let start = thread_time();
        let mut calls: u64 = 0;
        while thread_time() - start < self.per_sample.as_secs_f64() / 4.0 {
            f();
            calls += 1;
        }
        let one = (thread_time() - start) / calls as f64;
        let batch = ((self.per_sample.as_secs_f64() / one) as u64).max(1);
        let times: Vec<f64> = (0..self.samples)
            .map(|_| {
                let t = thread_time();
                for _ in 0..batch {
                    f();
                }
                (thread_time() - t) * 1e9 / batch as f64
            })
            .collect();
        println!("{}", serde_json::json!({"name": name, "samples": times}));
    }
}

fn read(dir: &str, name: &str) -> String {
    let path = format!("{}/{}.json", dir, name);
    std::fs::read_to_string(&path).unwrap_or_else(|e| panic!("{}: {}", path, e))
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let dir = args
        .get(1)
        .expect("usage: json-reference <input folder> [samples] [seconds per sample]");
    let bench = Bench {
        samples: args.get(2).map_or(7, |s| s.parse().expect("samples")),
        per_sample: Duration::from_secs_f64(args.get(3).map_or(0.2, |s| s.parse().expect("seconds"))),
        filter: args.get(4).cloned(),
    };

    for name in [
        "ReadPing",
        "ReadBlocklist5",
        "ReadBlocklist1MB",
        "SkipUnknownMember1MB",
    ] {
        let line = read(dir, name);
        serde_json::from_str::<IpcCommand>(&line).unwrap_or_else(|e| panic!("{}: {}", name, e));
        bench.run(name, || {
            keep(serde_json::from_str::<IpcCommand>(&line).is_ok());
        });
    }

    let large = read(dir, "ReadBlocklist1MB");
    bench.run("ParseBlocklist1MBAsValue", || {
        keep(serde_json::from_str::<Value>(&large).is_ok());
    });

    for name in [
        "Pong",
        "Success",
        "WebRules",
        "SessionStatus",
        "EnforcementState",
        "Health",
    ] {
        let case = format!("Write{}", name);
        let expected = read(dir, &case);
        let response: IpcResponse = serde_json::from_str(&expected).unwrap();
        assert_eq!(
            serde_json::to_string(&response).unwrap(),
            expected,
            "{} differs",
            case
        );
        bench.run(&case, || {
            keep(serde_json::to_string(&response).unwrap());
        });
    }

    let command: IpcCommand = serde_json::from_str(&large).unwrap();
    assert_eq!(
        serde_json::to_string(&command).unwrap(),
        large,
        "the large request differs"
    );
    bench.run("WriteBlocklist1MB", || {
        keep(serde_json::to_string(&command).unwrap());
    });
    let mut buffer: Vec<u8> = Vec::new();
    bench.run("WriteBlocklist1MBReusedBuffer", || {
        buffer.clear();
        serde_json::to_writer(&mut buffer, &command).unwrap();
        keep(buffer.len());
    });
}
