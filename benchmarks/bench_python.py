"""Python-level benchmarks of the QIM class, side by side with json and tomllib.

Run with a Release build of the module on the path, for the real figures:

    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQIML_BUILD_TESTS=OFF
    cmake --build build-release -j"$(nproc)" --target qim_rs
    PYTHONPATH=build-release /usr/bin/python3 benchmarks/bench_python.py [--module qim_py]

Reports, in one run:
  * QIM.parse throughput next to json.loads and tomllib.loads on the same keys
    and string values (about 1 MB of text each);
  * QIM.load of a fresh cache of 100,000 keys, per call;
  * doc.get(key) and `key in doc` on that loaded document and on a parsed one,
    next to dict.get(key) on the same keys.
Each figure is the best of several repeats. The targets are printed beside
the figures; the script exits with status 1 when one is missed.
"""
import argparse
import gc
import importlib
import json
import os
import sys
import tempfile
import time
import tomllib

PARSE_BYTES = 1_000_000
LOAD_KEYS = 100_000
REPEATS = 7


def best_time(function, repeats=REPEATS, number=1):
    """Best wall time of `number` calls of `function`, over `repeats` rounds, per call."""
    best = float("inf")
    for _ in range(repeats):
        gc.disable()
        try:
            start = time.perf_counter()
            for _ in range(number):
                function()
            elapsed = time.perf_counter() - start
        finally:
            gc.enable()
        best = min(best, elapsed / number)
    return best


def flat_data(target_bytes):
    """Keys and string values whose QIML text is about `target_bytes` long."""
    pairs = []
    size = 0
    index = 0
    while size < target_bytes:
        key = f"section_{index % 97}.setting_{index:07d}"
        value = f"value number {index} of the benchmark document"
        pairs.append((key, value))
        size += len(key) + len(value) + 6
        index += 1
    return pairs


def texts(pairs):
    qiml = "".join(f'{key} = "{value}"\n' for key, value in pairs)
    as_json = json.dumps(dict(pairs))
    # Dotted keys would nest in TOML: quote them so the table stays flat.
    toml = "".join(f'"{key}" = "{value}"\n' for key, value in pairs)
    return qiml, as_json, toml


def lookup_loops(keys):
    """Loops over `keys`, each doing one lookup through the given callable."""

    def get_loop(get):
        def run():
            for key in keys:
                get(key)

        return run

    def in_loop(container):
        def run():
            for key in keys:
                key in container

        return run

    return get_loop, in_loop


def report(rows):
    width = max(len(row[0]) for row in rows)
    for name, figure, target, ok in rows:
        mark = "" if ok is None else ("ok" if ok else "MISSED")
        print(f"  {name:<{width}}  {figure:>22}  {target:<34} {mark}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", default="qim_rs", choices=["qim_rs", "qim_py"])
    args = parser.parse_args()
    qim = importlib.import_module(args.module).QIM
    results = []

    # ------------------------------------------------------------ parse
    pairs = flat_data(PARSE_BYTES)
    qiml_text, json_text, toml_text = texts(pairs)
    document = qim.parse(qiml_text)
    assert len(document) == len(pairs), (len(document), len(pairs))
    assert json.loads(json_text) == dict(pairs)
    assert tomllib.loads(toml_text) == dict(pairs)

    parse_time = best_time(lambda: qim.parse(qiml_text))
    json_time = best_time(lambda: json.loads(json_text))
    toml_time = best_time(lambda: tomllib.loads(toml_text), repeats=3)
    parse_mbs = len(qiml_text.encode()) / parse_time / 1e6
    json_mbs = len(json_text.encode()) / json_time / 1e6
    toml_mbs = len(toml_text.encode()) / toml_time / 1e6
    print(f"parse: {len(pairs)} keys; QIML {len(qiml_text) / 1e6:.2f} MB, JSON {len(json_text) / 1e6:.2f} MB, "
          f"TOML {len(toml_text) / 1e6:.2f} MB")
    results += [
        ("QIM.parse", f"{parse_mbs:8.1f} MB/s {parse_time * 1e3:7.2f} ms", "", None),
        ("json.loads", f"{json_mbs:8.1f} MB/s {json_time * 1e3:7.2f} ms", "", None),
        ("tomllib.loads", f"{toml_mbs:8.1f} MB/s {toml_time * 1e3:7.2f} ms", "", None),
        ("QIM.parse / json.loads", f"{parse_mbs / json_mbs:8.2f} x", ">= 0.5 x (aim: 1 x)", parse_mbs >= 0.5 * json_mbs),
        ("QIM.parse / tomllib.loads", f"{parse_mbs / toml_mbs:8.1f} x", ">= 10 x", parse_mbs >= 10 * toml_mbs),
    ]

    # ------------------------------------------------------------- load
    load_pairs = [(f"key_{i:06d}", f"value_{i}") for i in range(LOAD_KEYS)]
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "bench.qiml")
        with open(source, "w", encoding="utf-8") as out:
            out.write("".join(f"{key} = {value}\n" for key, value in load_pairs))
        loaded = qim.load(source)  # compiles the cache
        assert len(loaded) == LOAD_KEYS
        load_time = best_time(lambda: qim.load(source), number=2000)
        results.append(("QIM.load (fresh cache)", f"{load_time * 1e6:8.2f} us", "<= 20 us", load_time <= 20e-6))

        # ------------------------------------------------------- lookups
        keys = [key for key, _ in load_pairs]
        reference = dict(load_pairs)
        parsed = qim.parse("".join(f"{key} = {value}\n" for key, value in load_pairs))
        get_loop, in_loop = lookup_loops(keys)
        for doc in (loaded, parsed):
            assert doc.get(keys[-1]) == reference[keys[-1]]
        contenders = {
            "dict.get": get_loop(reference.get),
            "loaded doc.get": get_loop(loaded.get),
            "loaded key in doc": in_loop(loaded),
            "parsed doc.get": get_loop(parsed.get),
            "parsed key in doc": in_loop(parsed),
        }
        # Rounds alternate between the contenders, so that a busy moment of
        # the machine does not favour one of them.
        best = {name: float("inf") for name in contenders}
        for _ in range(3 * REPEATS):
            for name, loop in contenders.items():
                best[name] = min(best[name], best_time(loop, repeats=1) / len(keys))
        dict_time = best.pop("dict.get")
        results.append(("dict.get", f"{dict_time * 1e9:8.1f} ns", "", None))
        for what, figure in best.items():
            ratio = figure / dict_time
            results.append((what, f"{figure * 1e9:8.1f} ns {ratio:5.2f} x", "<= 1.5 x dict.get", ratio <= 1.5))

    print(f"module {args.module}, Python {sys.version.split()[0]}")
    report(results)
    return 0 if all(ok is not False for *_, ok in results) else 1


if __name__ == "__main__":
    sys.exit(main())
