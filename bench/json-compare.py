"""Prints json-bench.sh's figures as a table: each case's fastest sample on both sides and their ratio."""
import json
import pathlib
import sys

folder = pathlib.Path(sys.argv[1])
ours: dict[str, float] = {}
reference: dict[str, float] = {}
scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

for path in folder.glob("ours-*.json"):
    for run in json.loads(path.read_text())["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        name = run["run_name"].removeprefix("BM_")
        ns = run["cpu_time"] * scale[run["time_unit"]]
        ours[name] = min(ns, ours.get(name, ns))
for path in folder.glob("reference-*.jsonl"):
    for line in path.read_text().splitlines():
        run = json.loads(line)
        reference[run["name"]] = min(run["ns"], reference.get(run["name"], run["ns"]))


def shown(ns: float | None) -> str:
    if ns is None:
        return "—"
    return f"{ns / 1e6:.3f} ms" if ns >= 1e5 else f"{ns:.1f} ns"


print(f"| {'case':<32} | {'ours':>10} | {'serde_json':>10} | {'ratio':>6} |")
print(f"|{'-' * 34}|{'-' * 12}|{'-' * 12}|{'-' * 8}|")
order = [line.removeprefix("BM_") for line in (folder / "cases").read_text().split()]
for name in order:
    ns = ours[name]
    other = reference.get(name)
    ratio = f"{ns / other:.2f}×" if other else "—"
    print(f"| {name:<32} | {shown(ns):>10} | {shown(other):>10} | {ratio:>6} |")
