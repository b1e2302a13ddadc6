#!/usr/bin/python3
"""Installs kq_inds as a user does and tests what got installed: pip builds a wheel from a copy of
this source tree (offline, with Debian's setuptools and wheel; the extension module is built on
the way), the wheel's tag and metadata are checked, pip installs it into a fresh venv with
--no-index as docs/python.md says, the copy is deleted, and from an empty directory with no
PYTHONPATH the package's test suite, its doctests, the examples of docs/python.md and the Dask
example on a two-worker LocalCluster run against the installed package.

    check_install.py WORK_DIR [--exports build/release/libkq_inds.so] [--kq build/release/kq]
"""

import argparse
import email.parser
import os
import runpy
import shutil
import subprocess
import sys
import sysconfig
import textwrap
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def run(command, **options):
    print("+", " ".join(map(str, command)), flush=True)
    subprocess.run(list(map(str, command)), check=True, **options)


def check_wheel(dist):
    """One wheel, tagged with this CPython and platform, with the metadata an index shows and the
    licence."""
    wheels = list(dist.glob("*.whl"))
    if len(wheels) != 1:
        sys.exit(f"expected one wheel in {dist}, got {wheels}")
    version = runpy.run_path(str(ROOT / "bindings" / "python" / "kq_inds" / "_version.py"))["__version__"]
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    expected = f"kq_inds-{version}-{interpreter}-{interpreter}-{platform}.whl"
    if wheels[0].name != expected:
        sys.exit(f"wheel {wheels[0].name}, expected {expected}")
    with zipfile.ZipFile(wheels[0]) as wheel:
        info = f"kq_inds-{version}.dist-info"
        metadata = email.parser.Parser().parsestr(wheel.read(f"{info}/METADATA").decode())
        licence = wheel.read(f"{info}/LICENSE").decode()
    wanted = {"Version": [version], "License": ["MIT"], "Requires-Python": [">=3.9"]}
    problems = [f"{key}: {metadata.get_all(key)}" for key, value in wanted.items() if metadata.get_all(key) != value]
    if (metadata["Name"] or "").replace("-", "_") != "kq_inds":
        problems.append(f"Name: {metadata['Name']}")
    if not (metadata["Summary"] or "").startswith("Technical-analysis indicators"):
        problems.append(f"Summary: {metadata['Summary']}")
    classifiers = metadata.get_all("Classifier") or []
    for classifier in ("License :: OSI Approved :: MIT License", "Typing :: Typed"):
        if classifier not in classifiers:
            problems.append(f"no classifier {classifier}")
    if "Documentation, https://kq-inds.invalid/docs/python.md" not in (metadata.get_all("Project-URL") or []):
        problems.append(f"Project-URL: {metadata.get_all('Project-URL')}")
    if not licence.startswith("MIT License") or "the kq_inds developers" not in licence:
        problems.append("no MIT licence in the wheel")
    if problems:
        sys.exit("wheel metadata: " + "; ".join(problems))
    print("wheel:", wheels[0].name, "metadata and licence as expected")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("work", type=Path, help="a directory for the venv and the scratch files; emptied first")
    parser.add_argument("--exports", type=Path, help="the shared library, for the tests that compare with its exports")
    parser.add_argument("--kq", type=Path, help="the kq tool, for the tests that compare with it")
    args = parser.parse_args()

    work = args.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    source, venv, scratch = work / "source", work / "venv", work / "scratch"
    shutil.copytree(ROOT, source, ignore=shutil.ignore_patterns("build", "dist", ".git", "__pycache__"))
    scratch.mkdir()

    environment = {name: value for name, value in os.environ.items()
                   if name not in ("PYTHONPATH", "LD_PRELOAD", "KQ_INDS_EXPORTS")}
    environment.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
    run([sys.executable, "-m", "venv", "--system-site-packages", venv])
    python = venv / "bin" / "python"
    dist = work / "dist"
    build_environment = dict(environment, KQ_INDS_PROJECT_URL="https://kq-inds.invalid")
    run([python, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w", dist, "."], cwd=source,
        env=build_environment)
    check_wheel(dist)
    run([python, "-m", "pip", "install", "--no-index", *dist.glob("*.whl")], cwd=work, env=environment)
    shutil.rmtree(source)

    # The installed package, whole, and nothing of the source tree: the extension module, no
    # shared library.
    report = subprocess.run([python, "-c", textwrap.dedent("""
        import kq_inds, pathlib
        package = pathlib.Path(kq_inds.__file__).parent
        print(package, kq_inds.__version__, kq_inds._core.__file__, (package / "py.typed").is_file(),
              (package / "_core.pyi").is_file(), sorted(p.name for p in package.glob("*.so*")) == [
                  pathlib.Path(kq_inds._core.__file__).name])
        """)], cwd=scratch, env=environment, capture_output=True, text=True, check=True).stdout.split()
    site = Path(subprocess.run([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"],
                               env=environment, capture_output=True, text=True, check=True).stdout.strip())
    package = site / "kq_inds"
    version = runpy.run_path(str(ROOT / "bindings" / "python" / "kq_inds" / "_version.py"))["__version__"]
    suffix = subprocess.run([python, "-c", "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))"],
                            env=environment, capture_output=True, text=True, check=True).stdout.strip()
    expected = [str(package), version, str(package / f"_core{suffix}"), "True", "True", "True"]
    if report != expected:
        sys.exit(f"installed package: got {report}, expected {expected}")
    print("installed:", " ".join(report))

    environment["KQ_INDS_INSTALLED"] = str(package)  # the suite checks that it tests this package
    if args.exports:
        environment["KQ_INDS_EXPORTS"] = str(args.exports.resolve())
    if args.kq:
        environment["KQ_TOOL"] = str(args.kq.resolve())
    # An ini file of its own: the suite's rootdir is the scratch directory, not the source tree.
    (scratch / "pytest.ini").write_text("[pytest]\naddopts = -p no:cacheprovider\n")
    pytest = [python, "-m", "pytest", "-q", "-c", scratch / "pytest.ini", "--rootdir", scratch]
    run(pytest + [ROOT / "bindings" / "python" / "tests"], cwd=scratch, env=environment)
    run(pytest + ["--doctest-modules", "--pyargs", "kq_inds"], cwd=scratch, env=environment)
    run(pytest + ["--doctest-glob", "*.md", ROOT / "docs" / "python.md"], cwd=scratch, env=environment)
    run([python, ROOT / "examples" / "many_symbols.py", "--dask", "--workers", "2", "--symbols", "300",
         "--threads", "4"], cwd=scratch, env=environment)


if __name__ == "__main__":
    main()
