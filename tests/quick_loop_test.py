#!/usr/bin/env python3
"""The quick loop, `ctest -LE 'vm|package'`, runs every case of the suite but those that boot
a guest or build a package, and those that need what only they need: told from what each
case runs and needs, not from its labels. A case that builds a package or boots a guest
without its label, or one that needs a package without the label, shows here by name, as
does a case the labels leave out for nothing.

    quick_loop_test.py CTEST BUILD_DIR [--packages]

With --packages, the build's suite builds the packages (the machine's plain build), and a
suite without a package build fails.
"""
import json
import subprocess
import sys


def cases(ctest, build_dir, *selection):
    """The cases ctest would run, with the fixtures' setups it adds, by name."""
    listed = subprocess.run(
        [ctest, "--test-dir", build_dir, "--show-only=json-v1", *selection],
        check=True, capture_output=True, text=True).stdout
    found = {}
    for case in json.loads(listed)["tests"]:
        properties = {p["name"]: p["value"] for p in case.get("properties", [])}
        found[case["name"]] = (case.get("command", []), properties)
    return found


def slow_cases(every):
    """Those that build a package (tests/packaging/build_package.cmake) or boot a guest (the
    cases of vmguest_add_test, which reserve its CPUs), those that need a fixture a package's
    build sets up, and the setups that only such cases need."""
    def listed(properties, name):
        value = properties.get(name, [])
        return value if isinstance(value, list) else [value]

    builds = {name for name, (command, _) in every.items()
              if any(part.endswith("build_package.cmake") for part in command)}
    guests = {name for name, (_, properties) in every.items()
              if any(v.startswith("VMGUEST_CPUS=") for v in listed(properties, "ENVIRONMENT"))}
    packages = {f for name in builds for f in listed(every[name][1], "FIXTURES_SETUP")}
    slow = builds | guests | {
        name for name, (_, properties) in every.items()
        if set(listed(properties, "FIXTURES_REQUIRED")) & packages}
    # A setup whose fixture only slow cases require is slow too, until nothing changes.
    while True:
        needed = {}
        for name, (_, properties) in every.items():
            for fixture in listed(properties, "FIXTURES_REQUIRED"):
                needed.setdefault(fixture, set()).add(name)
        more = {name for name, (_, properties) in every.items() if name not in slow and
                listed(properties, "FIXTURES_SETUP") and
                all(needed.get(f, set()) <= slow for f in listed(properties, "FIXTURES_SETUP"))}
        if not more:
            return slow, builds, guests
        slow |= more


def main():
    ctest, build_dir = sys.argv[1:3]
    packages_expected = sys.argv[3:] == ["--packages"]
    every = cases(ctest, build_dir)
    quick = cases(ctest, build_dir, "-LE", "vm|package")
    slow, builds, guests = slow_cases(every)
    failed = False
    if packages_expected and not builds:
        print("no case builds a package: the suite's packaging tests are missing")
        failed = True
    for name in sorted(set(quick) & slow):
        print(f"the quick loop runs {name}, which builds a package or boots a guest, or needs "
              "what only those need")
        failed = True
    for name in sorted(set(every) - slow - set(quick)):
        print(f"the quick loop leaves out {name}, which builds no package and boots no guest")
        failed = True
    print(f"{len(quick)} quick cases of {len(every)}; {len(builds)} package builds, "
          f"{len(guests)} cases that boot a guest")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
