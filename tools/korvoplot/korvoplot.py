#!/usr/bin/python3
"""Pictures of korvod's compass calibration for a technician.

  korvoplot.py calibration RECORD.csv OUT.png
      From a `korvoctl record` file: the magnetometer accuracy status over
      time, the DOP values of the collected samples against the threshold a
      new calibration must beat, the spread of the samples against the least
      one a calibration needs, and the offsets and gains of every
      calibration the daemon adopted. 1200 x 1500 pixels.

  korvoplot.py compass SIM_RECORD CLOUD.png HEADING.png [--field UT]
                [--calibration OX OY OZ GX GY GZ] [--tolerance DEG]
      From the simulated handset's record (sim/record, written with truth=1,
      or the handset-record.tsv of a korvoreplay run): CLOUD.png, the raw
      magnetometer readings beside the daemon's calibrated ones, in 3-D and
      in three projections, with the sphere of the field strength and the
      ellipsoid the daemon's calibration expects the raw readings on (1600 x
      1200 pixels); HEADING.png, the reported heading against the true
      heading over the run, the heading error with a tolerance band, and the
      accuracy status (1600 x 1000 pixels). A replayed log has no true
      attitude: HEADING.png then shows the reported heading, pitch and roll
      and the accuracy status.

Both inputs are read as outside data: a row cut off by a killed recording
(no final newline), rows with the wrong number of fields and fields that are
not numbers are skipped. Exit status: 0 pictures written, 1 nothing usable in
the input or a picture could not be written, 2 bad usage.
"""

import argparse
import math
import os
import re
import sys

# Loaded once the command line is good, so --help and usage errors work
# without it (load_matplotlib).
matplotlib = None
plt = None


def load_matplotlib():
    global matplotlib, plt
    try:
        import matplotlib as mpl
        mpl.use("Agg")
        import matplotlib.patches  # noqa: F401
        import matplotlib.pyplot as pyplot
    except ImportError:
        raise InputError("cannot draw without matplotlib (Debian package python3-matplotlib)")
    matplotlib, plt = mpl, pyplot

DPI = 100
CALIBRATION_SIZE = (12.0, 15.0)  # inches at DPI
CLOUD_SIZE = (16.0, 12.0)
HEADING_SIZE = (16.0, 10.0)

RECORD_COLUMNS = [
    "time_s", "report", "state", "accuracy",
    "offset_x", "offset_y", "offset_z", "gain_x", "gain_y", "gain_z",
    "dop_x", "dop_y", "dop_z", "dop_threshold", "mean_radius", "min_radius",
]
ACCURACY_NAMES = {-1: "none yet", 0: "0 unreliable", 1: "1 low", 2: "2 medium", 3: "3 high"}
AXIS_COLOURS = {"x": "tab:red", "y": "tab:green", "z": "tab:blue"}


class InputError(Exception):
    pass


def complete_lines(path):
    """The lines of `path` that end with a newline (a recording killed while
    writing leaves its last row without one)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise InputError("cannot read %s: %s" % (path, e.strerror))
    text = data.decode("utf-8", errors="replace")
    lines = text.split("\n")
    return lines[:-1]  # the piece after the last newline is cut off or empty


def number(text):
    """A finite figure of plausible size (the daemon's are far below 1e9);
    ValueError otherwise, so a corrupted row cannot break the axes."""
    value = float(text)
    if not abs(value) <= 1e9:
        raise ValueError(text)
    return value


# ---- korvoctl record files


def read_record_csv(path):
    """Rows of a `korvoctl record` file as dicts of floats by kind:
    {"status": [...], "calibration": [...], "progress": [...]}."""
    lines = complete_lines(path)
    if not lines or lines[0].strip() != ",".join(RECORD_COLUMNS):
        raise InputError("%s is not a korvoctl record file (header missing or different)" % path)
    wanted = {
        "status": ["state", "accuracy"],
        "calibration": ["offset_x", "offset_y", "offset_z", "gain_x", "gain_y", "gain_z"],
        "progress": ["dop_x", "dop_y", "dop_z", "dop_threshold", "mean_radius", "min_radius"],
        "end": [],
    }
    rows = {kind: [] for kind in wanted}
    skipped = 0
    for line in lines[1:]:
        # korvoctl writes plain numbers and names, never quoted fields.
        fields = line.rstrip("\r").split(",")
        if len(fields) != len(RECORD_COLUMNS) or fields[1] not in wanted:
            skipped += 1
            continue
        named = dict(zip(RECORD_COLUMNS, fields))
        try:
            row = {"t": number(named["time_s"])}
            for column in wanted[fields[1]]:
                row[column] = number(named[column])
        except ValueError:
            skipped += 1
            continue
        rows[fields[1]].append(row)
    if skipped:
        print("korvoplot: %s: %d unreadable rows skipped" % (path, skipped), file=sys.stderr)
    for kind in rows.values():
        kind.sort(key=lambda r: r["t"])
    if not any(rows[kind] for kind in ("status", "calibration", "progress")):
        raise InputError("%s holds no reports" % path)
    return rows


def is_calibration(row):
    # The daemon answers zeros while it has no calibration in use.
    return all(row[g] != 0 for g in ("gain_x", "gain_y", "gain_z"))


def plot_calibration(csv_path, out_path):
    rows = read_record_csv(csv_path)
    status, progress = rows["status"], rows["progress"]
    calibrations = [r for r in rows["calibration"] if is_calibration(r)]
    # The time axis runs to the "end" row, or to the last report of a
    # recording that was killed.
    times = [r["t"] for kind in rows.values() for r in kind]
    end = max(times) if times else 0.0
    end = max(end, 1.0)

    fig, axes = plt.subplots(5, 1, figsize=CALIBRATION_SIZE, dpi=DPI, sharex=True,
                             gridspec_kw={"height_ratios": [1.0, 1.6, 1.2, 1.2, 1.2]})
    fig.suptitle("Magnetometer calibration seen by korvoctl record\n%s" % csv_path, fontsize=14)
    acc_ax, dop_ax, radius_ax, offset_ax, gain_ax = axes

    # Accuracy status, held from one report to the next.
    if status:
        t = [r["t"] for r in status] + [end]
        a = [r["accuracy"] for r in status]
        acc_ax.step(t, a + [a[-1]], where="post", color="black", linewidth=2, label="accuracy status")
    else:
        acc_ax.text(0.5, 0.5, "no status report recorded (accuracy unchanged)",
                    transform=acc_ax.transAxes, ha="center", va="center")
    acc_ax.set_ylim(-1.5, 3.5)
    acc_ax.set_yticks(sorted(ACCURACY_NAMES))
    acc_ax.set_yticklabels([ACCURACY_NAMES[k] for k in sorted(ACCURACY_NAMES)])
    acc_ax.set_ylabel("accuracy status")
    acc_ax.set_title("Accuracy status reported by the daemon")

    # DOP of the collected samples against the threshold.
    if progress:
        t = [r["t"] for r in progress]
        # A DOP of 0 means the samples lie in one plane (no geometry yet): left out.
        for axis in "xyz":
            dop_ax.plot(t, [r["dop_" + axis] or float("nan") for r in progress], ".-",
                        color=AXIS_COLOURS[axis], markersize=4, linewidth=1, label="DOP " + axis)
        dop_ax.step(t + [end], [r["dop_threshold"] for r in progress] + [progress[-1]["dop_threshold"]],
                    where="post", color="black", linestyle="--", linewidth=1.5,
                    label="threshold (all three must be below)")
        positive = [r["dop_" + a] for r in progress for a in "xyz" if r["dop_" + a] > 0]
        if positive:
            dop_ax.set_yscale("log")
            dop_ax.set_ylim(min(min(positive), 0.1) * 0.8, max(max(positive), 1.0) * 1.25)
        radius_ax.plot(t, [r["mean_radius"] for r in progress], ".-", color="tab:purple", markersize=4,
                       linewidth=1, label="mean radius of the collected samples")
        radius_ax.step(t + [end], [r["min_radius"] for r in progress] + [progress[-1]["min_radius"]],
                       where="post", color="black", linestyle="--", linewidth=1.5,
                       label="least mean radius for a calibration")
        dop_ax.legend(loc="upper right", fontsize=9)
        radius_ax.legend(loc="lower right", fontsize=9)
    else:
        for ax in (dop_ax, radius_ax):
            ax.text(0.5, 0.5, "no progress report recorded (the handset was not moved?)",
                    transform=ax.transAxes, ha="center", va="center")
    dop_ax.set_ylabel("DOP (log scale)")
    dop_ax.set_title("Geometry of the collected samples: DOP per axis (lower is better)")
    radius_ax.set_ylabel("radius (µT)")
    radius_ax.set_title("Spread of the collected samples")

    # Offsets and gains of every adopted calibration.
    if calibrations:
        t = [r["t"] for r in calibrations] + [end]
        for axis in "xyz":
            for ax, name in ((offset_ax, "offset_"), (gain_ax, "gain_")):
                v = [r[name + axis] for r in calibrations]
                ax.step(t, v + [v[-1]], where="post", color=AXIS_COLOURS[axis], linewidth=1.5,
                        label=axis)
                ax.plot(t[:-1], v, "o", color=AXIS_COLOURS[axis], markersize=5)
        last = calibrations[-1]
        offset_ax.set_title("Hard-iron offsets of the calibration in use (last: %.2f, %.2f, %.2f µT)"
                            % (last["offset_x"], last["offset_y"], last["offset_z"]))
        gain_ax.set_title("Soft-iron gains of the calibration in use (last: %.3f, %.3f, %.3f)"
                          % (last["gain_x"], last["gain_y"], last["gain_z"]))
        # A least span keeps tiny refinements from looking like big jumps.
        for ax, name, span in ((offset_ax, "offset_", 2.0), (gain_ax, "gain_", 0.02)):
            values = [r[name + a] for r in calibrations for a in "xyz"]
            low, high = min(values), max(values)
            pad = max(span - (high - low), 0.0) / 2.0 + (high - low) * 0.08
            ax.set_ylim(low - pad, high + pad)
        offset_ax.legend(loc="best", fontsize=9, title="axis")
        gain_ax.legend(loc="best", fontsize=9, title="axis")
        for ax in axes:
            for r in calibrations:
                ax.axvline(r["t"], color="grey", linestyle=":", linewidth=1)
    else:
        offset_ax.set_title("Hard-iron offsets: no calibration in use during the recording")
        gain_ax.set_title("Soft-iron gains: no calibration in use during the recording")
    offset_ax.set_ylabel("offset (µT)")
    gain_ax.set_ylabel("gain")
    gain_ax.set_xlabel("time since the recording started (s); dotted lines: a calibration was adopted")
    gain_ax.set_xlim(0, end)
    for ax in axes:
        ax.grid(True, alpha=0.3)
    fig.tight_layout(rect=(0, 0, 1, 0.96))
    save(fig, out_path)


# ---- simulated handset records


def read_sim_record(path):
    """The magnetometer readings, calibrated data, posture and truth lines of
    a sim/record file, as lists of (seconds, values) from the first line."""
    kinds = {"mag": 3, "calidata": 7, "posture": 4, "truth": 6}
    out = {kind: [] for kind in kinds}
    skipped = 0
    first = None
    for line in complete_lines(path):
        fields = line.split("\t")
        if len(fields) < 2 or fields[1] not in kinds:
            continue
        if len(fields) != 2 + kinds[fields[1]]:
            skipped += 1
            continue
        try:
            ms = int(fields[0])
            values = [int(v) for v in fields[2:]]
        except ValueError:
            skipped += 1
            continue
        # Simulated milliseconds and 32-bit driver values, nothing larger.
        if not 0 <= ms < 2 ** 63 or any(not -2 ** 31 <= v < 2 ** 31 for v in values):
            skipped += 1
            continue
        if first is None:
            first = ms
        out[fields[1]].append(((ms - first) / 1000.0, values))
    if skipped:
        print("korvoplot: %s: %d unreadable lines skipped" % (path, skipped), file=sys.stderr)
    if not out["mag"]:
        raise InputError("%s holds no magnetometer readings (was the handset run with truth=1 or replay=1?)" % path)
    return out


def spread(points):
    """Mean and standard deviation of the points' distances from the origin."""
    radii = [math.dist(p, (0.0, 0.0, 0.0)) for p in points]
    mean = sum(radii) / len(radii)
    sd = math.sqrt(sum((r - mean) ** 2 for r in radii) / len(radii))
    return "%.1f ± %.1f µT" % (mean, sd)


def thin(points, most=4000):
    return points[::max(1, len(points) // most)]


def ellipsoid_lines(centre, semi_axes, n=32):
    """Wire-frame rings (lists of x, y, z points) of an axis-aligned ellipsoid."""
    rings = []
    for k in range(1, 6):
        lat = math.pi * (k / 6.0 - 0.5)
        rings.append([(math.cos(lat) * math.cos(2 * math.pi * i / n), math.cos(lat) * math.sin(2 * math.pi * i / n),
                       math.sin(lat)) for i in range(n + 1)])
    for k in range(6):
        lon = math.pi * k / 6.0
        rings.append([(math.cos(2 * math.pi * i / n) * math.cos(lon), math.cos(2 * math.pi * i / n) * math.sin(lon),
                       math.sin(2 * math.pi * i / n)) for i in range(n + 1)])
    return [[[centre[i] + semi_axes[i] * u[i] for i in range(3)] for u in ring] for ring in rings]


def plot_cloud(record, out_path, field, calibration):
    raw = [[v / 1000.0 for v in values] for _, values in record["mag"]]
    # The daemon's calibrated output once a calibration is in use (accuracy
    # status 1 or more); before that it is the raw reading, averaged.
    calibrated = [[float(v) for v in values[:3]] for _, values in record["calidata"] if values[6] >= 1]
    limit = max(abs(c) for p in raw + calibrated for c in p)
    limit = max(limit, field or 0.0) * 1.1
    # The ellipsoid the daemon's calibration maps onto the field sphere:
    # reading = offset + gain * calibrated.
    ellipsoid = None
    if calibration and field:
        ellipsoid = (calibration[:3], [g * field for g in calibration[3:]])

    fig = plt.figure(figsize=CLOUD_SIZE, dpi=DPI)
    source = "simulated handset" if record["truth"] else "replayed log"
    fig.suptitle("Magnetometer readings before and after calibration (%s)" % source, fontsize=15)
    grid = fig.add_gridspec(2, 6, height_ratios=[1.3, 1.0])
    raw_ax = fig.add_subplot(grid[0, 0:3], projection="3d")
    cal_ax = fig.add_subplot(grid[0, 3:6], projection="3d")

    # Distances from the origin tell a sphere about it whatever part of it
    # the handset's motion covered.
    title = "Raw readings (%d): an off-centre ellipsoid\ndistance from the origin %s" % (
        len(raw), spread(raw))
    if ellipsoid:
        title += "\ndashed: the daemon's calibration, centre %s µT" % triple(calibration[:3])
    panels = [(raw_ax, raw, "tab:orange", title)]
    if calibrated:
        title = "Calibrated by korvod (%d): a sphere about the origin\ndistance from the origin %s" % (
            len(calibrated), spread(calibrated))
        if field:
            title += "\nsolid: the field strength, %g µT" % field
        panels.append((cal_ax, calibrated, "tab:blue", title))
    else:
        cal_ax.set_title("No calibrated output: the daemon never adopted a calibration", fontsize=11)
    for ax, points, colour, panel_title in panels:
        ax.scatter(*zip(*thin(points)), s=2, color=colour, alpha=0.5)
        ax.set_title(panel_title, fontsize=11)
    for ax in (raw_ax, cal_ax):
        for i in range(3):
            line = [[0, 0], [0, 0], [0, 0]]
            line[i] = [-limit, limit]
            ax.plot(*line, color="black", linewidth=0.8)
        ax.set_xlim(-limit, limit)
        ax.set_ylim(-limit, limit)
        ax.set_zlim(-limit, limit)
        ax.set_box_aspect((1, 1, 1))
        ax.set_xlabel("x (µT)")
        ax.set_ylabel("y (µT)")
        ax.set_zlabel("z (µT)")
    if field:
        for ring in ellipsoid_lines((0, 0, 0), (field, field, field)):
            cal_ax.plot(*zip(*ring), color="grey", linewidth=0.5, alpha=0.7)
    if ellipsoid:
        for ring in ellipsoid_lines(*ellipsoid):
            raw_ax.plot(*zip(*ring), color="grey", linewidth=0.5, alpha=0.7, linestyle="--")

    # Projections: both clouds in each plane, with the field circle and the
    # calibration's ellipse.
    handles = []
    for k, (i, j) in enumerate(((0, 1), (0, 2), (1, 2))):
        ax = fig.add_subplot(grid[1, 2 * k:2 * k + 2])
        handles = [ax.scatter([p[i] for p in thin(raw)], [p[j] for p in thin(raw)], s=1, color="tab:orange",
                              alpha=0.4, label="raw readings")]
        if calibrated:
            handles.append(ax.scatter([p[i] for p in thin(calibrated)], [p[j] for p in thin(calibrated)], s=1,
                                      color="tab:blue", alpha=0.4, label="calibrated by korvod"))
        if field:
            handles.append(ax.add_patch(plt.Circle((0, 0), field, fill=False, color="black", linestyle="-",
                                                   linewidth=1, label="field strength %g µT" % field)))
        if ellipsoid:
            (o, a) = ellipsoid
            handles.append(ax.add_patch(matplotlib.patches.Ellipse(
                (o[i], o[j]), 2 * a[i], 2 * a[j], fill=False, color="black", linestyle="--", linewidth=1,
                label="the daemon's calibration")))
        ax.axhline(0, color="black", linewidth=0.6)
        ax.axvline(0, color="black", linewidth=0.6)
        ax.set_xlim(-limit, limit)
        ax.set_ylim(-limit, limit)
        ax.set_aspect("equal")
        ax.set_xlabel("%s (µT)" % "xyz"[i])
        ax.set_ylabel("%s (µT)" % "xyz"[j])
        ax.set_title("%s–%s plane" % ("xyz"[i], "xyz"[j]))
        ax.grid(True, alpha=0.3)
    fig.legend(handles=handles, loc="lower center", ncol=len(handles), fontsize=10, markerscale=8)
    fig.tight_layout(rect=(0, 0.04, 1, 0.95))
    save(fig, out_path)


def triple(v):
    return "(%.1f, %.1f, %.1f)" % tuple(v)


def wrap180(degrees):
    return (degrees + 180.0) % 360.0 - 180.0


def broken_at_wraps(times, headings):
    """Copies with a gap where a heading wraps between 0 and 360, so the line
    does not cross the whole plot."""
    t_out, h_out = [], []
    for k, (t, h) in enumerate(zip(times, headings)):
        if k and abs(h - headings[k - 1]) > 180.0:
            t_out.append(float("nan"))
            h_out.append(float("nan"))
        t_out.append(t)
        h_out.append(h)
    return t_out, h_out


def at_rest(truth_times, truth, settle):
    """Times of the true attitude that has not changed for `settle` seconds
    (the compass filter needs that long to follow a new pose)."""
    rest = set()
    since = None
    previous = None
    for t in truth_times:
        attitude = truth[t][:3]
        if attitude != previous:
            since = t
            previous = attitude
        if t - since >= settle:
            rest.add(t)
    return rest


def runs(times, members):
    """(first, last) of each stretch of consecutive `times` in `members`."""
    out = []
    for t in times:
        if t in members:
            if out and out[-1][2]:
                out[-1][1] = t
            else:
                out.append([t, t, True])
        elif out:
            out[-1][2] = False
    return [(a, b) for a, b, _ in out]


def plot_replayed_heading(record, out_path):
    """Heading, pitch, roll and accuracy as korvod reported them for a log
    without a true attitude."""
    if not record["posture"]:
        raise InputError("the record holds no posture: korvod wrote nothing")
    times = [t for t, _ in record["posture"]]
    values = [v for _, v in record["posture"]]
    fig, (head_ax, tilt_ax, acc_ax) = plt.subplots(3, 1, figsize=HEADING_SIZE, dpi=DPI, sharex=True,
                                                    gridspec_kw={"height_ratios": [2.2, 1.6, 0.8]})
    fig.suptitle("Posture reported by korvod for a replayed log", fontsize=15)
    head_ax.plot(*broken_at_wraps(times, [float(v[0]) for v in values]), color="tab:blue", linewidth=1.2,
                 label="reported heading")
    head_ax.set_ylim(0, 360)
    head_ax.set_yticks(range(0, 361, 45))
    head_ax.set_ylabel("heading (degrees from north)")
    head_ax.legend(loc="lower right", fontsize=9, framealpha=0.9)
    tilt_ax.plot(times, [v[1] for v in values], color="tab:red", linewidth=1.2, label="pitch")
    tilt_ax.plot(times, [v[2] for v in values], color="tab:green", linewidth=1.2, label="roll")
    tilt_ax.set_ylabel("degrees")
    tilt_ax.legend(loc="lower right", fontsize=9, framealpha=0.9)
    first_good = next((t for t, v in zip(times, values) if v[3] == 3), None)
    head_ax.set_title("Accuracy 3 was never reported" if first_good is None
                      else "Accuracy 3 from %.1f s" % first_good, fontsize=11)
    acc_ax.step(times, [v[3] for v in values], where="post", color="black", linewidth=1.5)
    acc_ax.set_ylim(-0.5, 3.5)
    acc_ax.set_yticks([0, 1, 2, 3])
    acc_ax.set_ylabel("accuracy status")
    acc_ax.set_xlabel("time in the log (s)")
    acc_ax.set_xlim(0, max(times[-1], 1e-3))
    for ax in (head_ax, tilt_ax, acc_ax):
        ax.grid(True, alpha=0.3)
    fig.tight_layout(rect=(0, 0, 1, 0.96))
    save(fig, out_path)


def plot_heading(record, out_path, tolerance):
    if not record["truth"]:
        plot_replayed_heading(record, out_path)
        return
    truth = {t: values for t, values in record["truth"]}
    if not truth or not record["posture"]:
        raise InputError("the record holds no true heading or no posture (was it written with truth=1?)")
    truth_times = sorted(truth)
    rest = at_rest(truth_times, truth, 2.0)
    t_rep, h_rep, h_true, accuracy = [], [], [], []
    for t, values in record["posture"]:
        if t not in truth:
            continue
        t_rep.append(t)
        h_rep.append(float(values[0]))
        h_true.append(truth[t][0] / 1000.0)
        accuracy.append(values[3])
    if not t_rep:
        raise InputError("no posture line has a true heading at the same time")
    error = [wrap180(r - h) for r, h in zip(h_rep, h_true)]
    first_good = next((t for t, a in zip(t_rep, accuracy) if a == 3), None)
    limit = 45.0

    fig, (head_ax, err_ax, acc_ax) = plt.subplots(3, 1, figsize=HEADING_SIZE, dpi=DPI, sharex=True,
                                                   gridspec_kw={"height_ratios": [2.2, 1.6, 0.8]})
    fig.suptitle("Reported heading against the true heading of the simulated handset", fontsize=15)
    head_ax.plot(*broken_at_wraps(truth_times, [truth[t][0] / 1000.0 for t in truth_times]), color="black",
                 linewidth=2, label="true heading")
    head_ax.plot(*broken_at_wraps(t_rep, h_rep), color="tab:blue", linewidth=1.2,
                 label="reported heading (posture written by korvod)")
    for k, (a, b) in enumerate(runs(truth_times, rest)):
        head_ax.axvspan(a, b, color="grey", alpha=0.15, linewidth=0,
                        label="held still for 2 s or more" if k == 0 else None)
    head_ax.set_ylim(0, 360)
    head_ax.set_yticks(range(0, 361, 45))
    head_ax.set_ylabel("heading (degrees from north)")
    head_ax.legend(loc="lower right", fontsize=9, framealpha=0.9)

    err_ax.fill_between([0, t_rep[-1]], -tolerance, tolerance, color="tab:green", alpha=0.25,
                        label="±%g° band" % tolerance)
    moving = [(t, e) for t, e in zip(t_rep, error) if t not in rest]
    still = [(t, e) for t, e in zip(t_rep, error) if t in rest]
    clip = lambda e: max(-limit, min(limit, e))  # noqa: E731
    if moving:
        err_ax.plot([t for t, _ in moving], [clip(e) for _, e in moving], ".", color="tab:red", markersize=2,
                    label="error while moving (beyond ±%g° drawn at the edge)" % limit)
    if still:
        err_ax.plot([t for t, _ in still], [clip(e) for _, e in still], ".", color="black", markersize=3,
                    label="error at rest (pose held for 2 s)")
    err_ax.set_ylim(-limit * 1.05, limit * 1.05)
    err_ax.set_ylabel("reported − true (degrees)")
    err_ax.legend(loc="lower right", fontsize=9, markerscale=4, framealpha=0.9)
    if first_good is not None:
        settled = sorted(abs(e) for t, e in still if t >= first_good)
        if settled:
            inside = sum(1 for e in settled if e <= tolerance) / len(settled)
            err_ax.set_title("At rest after accuracy 3: median |error| %.1f°, largest %.1f°, %.0f %% within ±%g°"
                             % (settled[len(settled) // 2], settled[-1], 100 * inside, tolerance), fontsize=11)
        else:
            err_ax.set_title("The handset was not held still after accuracy 3", fontsize=11)
        for ax in (head_ax, err_ax, acc_ax):
            ax.axvline(first_good, color="tab:green", linestyle="--", linewidth=1.2)
        head_ax.text(first_good, 352, " accuracy 3 from %.1f s" % first_good, color="tab:green", va="top")
    else:
        err_ax.set_title("Accuracy 3 was never reported", fontsize=11)

    acc_ax.step(t_rep, accuracy, where="post", color="black", linewidth=1.5)
    acc_ax.set_ylim(-0.5, 3.5)
    acc_ax.set_yticks([0, 1, 2, 3])
    acc_ax.set_ylabel("accuracy status")
    acc_ax.set_xlabel("simulated time (s)")
    acc_ax.set_xlim(0, t_rep[-1])
    for ax in (head_ax, err_ax, acc_ax):
        ax.grid(True, alpha=0.3)
    fig.tight_layout(rect=(0, 0, 1, 0.96))
    save(fig, out_path)


def save(fig, out_path):
    replacing = os.path.exists(out_path)
    try:
        fig.savefig(out_path, dpi=DPI)
    except OSError as e:
        raise InputError("cannot write %s: %s" % (out_path, e.strerror))
    finally:
        plt.close(fig)
    w, h = fig.get_size_inches() * DPI
    print("wrote %s (%d x %d pixels%s)" % (out_path, round(w), round(h),
                                          ", replacing the earlier one" if replacing else ""))


class Parser(argparse.ArgumentParser):
    """Usage errors in one line: "unknown option X" for an option it does not
    know, else what is wrong and where the usage is; exit status 2."""

    def error(self, message):
        unknown = re.match(r"unrecognized arguments: (\S+)", message)
        if unknown and unknown.group(1).startswith("-"):
            print("unknown option %s" % unknown.group(1), file=sys.stderr)
        else:
            print("korvoplot: %s (korvoplot.py --help tells more)" % message, file=sys.stderr)
        sys.exit(2)


def main(argv):
    parser = Parser(prog="korvoplot.py", description=__doc__.split("\n\n")[0],
                    epilog=__doc__.split("\n\n", 1)[1], formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    cal = sub.add_parser("calibration", help="pictures of a korvoctl record file")
    cal.add_argument("record_csv")
    cal.add_argument("out_png")
    compass = sub.add_parser("compass", help="pictures of a simulated handset's record")
    compass.add_argument("sim_record")
    compass.add_argument("cloud_png")
    compass.add_argument("heading_png")
    compass.add_argument("--field", type=float, default=None,
                         help="field strength of the simulation in µT (reference sphere)")
    compass.add_argument("--calibration", type=float, nargs=6, default=None,
                         metavar=("OX", "OY", "OZ", "GX", "GY", "GZ"),
                         help="the daemon's calibration (offsets in µT, gains), drawn over the raw readings")
    compass.add_argument("--tolerance", type=float, default=5.0,
                         help="heading error band in degrees (default 5)")
    # An option before the command is one the top level does not have.
    if argv and argv[0].startswith("-") and argv[0] not in ("-h", "--help"):
        print("unknown option %s" % argv[0], file=sys.stderr)
        return 2
    args = parser.parse_args(argv)
    try:
        load_matplotlib()
        if args.command == "calibration":
            plot_calibration(args.record_csv, args.out_png)
        else:
            record = read_sim_record(args.sim_record)
            plot_cloud(record, args.cloud_png, args.field, args.calibration)
            plot_heading(record, args.heading_png, args.tolerance)
    except InputError as e:
        print("korvoplot: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
