"""Prints json-bench.sh's figures as a table. Both sides are taken by the same statistic: in each round, the
median of that side's samples; the ratio of the two medians is that round's ratio, and the table gives the median
of the rounds' ratios with their range (lowest–highest). The time columns are the medians of the rounds' medians."""
import json
import pathlib
import re
import statistics
import sys

folder = pathlib.Path(sys.argv[1])
scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# (case, round) -> the median of that side's samples in that round
ours: dict[tuple[str, int], float] = {}
reference: dict[tuple[str, int], float] = {}

for path in folder.glob("ours-*.json"):
    round_number = int(re.match(r"ours-(\d+)-", path.name).group(1))
    samples: dict[str, list[float]] = {}
    for run in json.loads(path.read_text())["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        name = run["run_name"].removeprefix("BM_")
        samples.setdefault(name, []).append(run["cpu_time"] * scale[run["time_unit"]])
    for name, times in samples.items():
        ours[name, round_number] = statistics.median(times)
for path in folder.glob("reference-*.jsonl"):
    round_number = int(re.match(r"reference-(\d+)-", path.name).group(1))
    for line in path.read_text().splitlines():
        run = json.loads(line)
        reference[run["name"], round_number] = statistics.median(run["samples"])


def shown(ns: float | None) -> str:
    if ns is None:
        return "—"
    return f"{ns / 1e6:.3f} ms" if ns >= 1e5 else f"{ns:.1f} ns"


rounds = sorted({round_number for _, round_number in ours})
print(f"{len(rounds)} rounds; ratio: median of the rounds' ratios of medians (ours / serde_json), range lowest–highest")
print(f"| {'case':<32} | {'ours':>10} | {'serde_json':>10} | {'ratio':>6} | {'range':>11} | {'> 1.0':>5} |")
print(f"|{'-' * 34}|{'-' * 12}|{'-' * 12}|{'-' * 8}|{'-' * 13}|{'-' * 7}|")
order = [line.removeprefix("BM_") for line in (folder / "cases").read_text().split()]
for name in order:
    own = [ours[name, r] for r in rounds if (name, r) in ours]
    other = [reference[name, r] for r in rounds if (name, r) in reference]
    ratios = [ours[name, r] / reference[name, r] for r in rounds if (name, r) in ours and (name, r) in reference]
    ratio = f"{statistics.median(ratios):.2f}×" if ratios else "—"
    spread = f"{min(ratios):.2f}–{max(ratios):.2f}" if ratios else "—"
    above = f"{sum(r > 1.0 for r in ratios)}/{len(ratios)}" if ratios else "—"
    print(
        f"| {name:<32} | {shown(statistics.median(own)):>10} | {shown(statistics.median(other) if other else None):>10} "
        f"| {ratio:>6} | {spread:>11} | {above:>5} |"
    )
