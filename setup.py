"""Builds the native library with CMake and puts it, with its export table and the version CMake
knows, inside the kq_inds package; everything else is declared in pyproject.toml."""

import os
import runpy
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70 keeps it in the wheel package
    from wheel.bdist_wheel import bdist_wheel

ROOT = Path(__file__).resolve().parent
LIBRARY_FILE = "libkq_inds.so"


class BuildWithLibrary(build_py):
    """The Python modules, then the library built from this tree beside them."""

    def run(self):
        # A module since deleted from the tree must not ship from an earlier build.
        shutil.rmtree(Path(self.build_lib) / "kq_inds", ignore_errors=True)
        super().run()
        cmake_dir = Path(self.get_finalized_command("build").build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(cmake_dir), "-DCMAKE_BUILD_TYPE=Release",
                        "-DKQ_INDS_BUILD_TESTS=OFF", "-DKQ_INDS_BUILD_TOOLS=OFF",
                        "-DKQ_INDS_BUILD_BENCHMARKS=OFF", "-DKQ_INDS_BUILD_FUZZERS=OFF"], check=True)
        build = ["cmake", "--build", str(cmake_dir), "--target", "kq_inds"]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            build += ["--parallel", str(min(os.cpu_count() or 1, 8))]
        subprocess.run(build, check=True)
        package = Path(self.build_lib) / "kq_inds"
        # The real file, not the SONAME links: the package loads it by path.
        shutil.copyfile((cmake_dir / LIBRARY_FILE).resolve(), package / LIBRARY_FILE)
        (package / LIBRARY_FILE).chmod(0o755)
        shutil.copyfile(cmake_dir / "export_table.txt", package / "export_table.txt")
        shutil.copyfile(cmake_dir / "bindings" / "python" / "_version.py", package / "_version.py")


class NativeDistribution(Distribution):
    """Holds a native library, so it installs as platform code."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """A wheel for this platform, but for any Python 3: the library is loaded through ctypes,
    not built against the interpreter."""

    def get_tag(self):
        return ("py3", "none", super().get_tag()[2])


(ROOT / "build" / "python").mkdir(parents=True, exist_ok=True)
setup(
    version=runpy.run_path(str(ROOT / "bindings" / "python" / "kq_inds" / "_version.py"))["__version__"],
    distclass=NativeDistribution,
    cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": PlatformWheel},
    # setuptools' files stay out of the presets' build directories and the source folders.
    options={"build": {"build_base": "build/python"}, "egg_info": {"egg_base": "build/python"}},
)
