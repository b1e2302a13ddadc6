"""Builds the extension module kq_inds._core with CMake, for the interpreter that runs this, and
puts it, with the version CMake knows, inside the kq_inds package; everything else is declared
in pyproject.toml."""

import os
import runpy
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

ROOT = Path(__file__).resolve().parent


class BuildWithExtension(build_py):
    """The Python modules, then the extension module built from this tree beside them."""

    def run(self):
        # A module since deleted from the tree must not ship from an earlier build.
        shutil.rmtree(Path(self.build_lib) / "kq_inds", ignore_errors=True)
        super().run()
        cmake_dir = Path(self.get_finalized_command("build").build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(cmake_dir), "-DCMAKE_BUILD_TYPE=Release",
                        f"-DKQ_INDS_PYTHON={sys.executable}", "-DKQ_INDS_BUILD_PYTHON=ON",
                        "-DKQ_INDS_BUILD_TESTS=OFF", "-DKQ_INDS_BUILD_TOOLS=OFF",
                        "-DKQ_INDS_BUILD_BENCHMARKS=OFF", "-DKQ_INDS_BUILD_FUZZERS=OFF"], check=True)
        build = ["cmake", "--build", str(cmake_dir), "--target", "kq_inds_python"]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            build += ["--parallel", str(min(os.cpu_count() or 1, 8))]
        subprocess.run(build, check=True)
        built = cmake_dir / "bindings" / "python" / "kq_inds"
        package = Path(self.build_lib) / "kq_inds"
        module = "_core" + sysconfig.get_config_var("EXT_SUFFIX")
        shutil.copyfile(built / module, package / module)
        (package / module).chmod(0o755)
        shutil.copyfile(built / "_version.py", package / "_version.py")


class NativeDistribution(Distribution):
    """Holds an extension module, so it installs as platform code and its wheel is tagged with
    the CPython version and platform it was built for."""

    def has_ext_modules(self):
        return True


def project_urls():
    """The project's pages under the address the release gives in KQ_INDS_PROJECT_URL, if any."""
    home = os.environ.get("KQ_INDS_PROJECT_URL", "").rstrip("/")
    if not home:
        return {}
    return {"Homepage": home, "Documentation": f"{home}/docs/python.md", "Changelog": f"{home}/CHANGELOG.md"}


(ROOT / "build" / "python").mkdir(parents=True, exist_ok=True)
setup(
    project_urls=project_urls(),
    version=runpy.run_path(str(ROOT / "bindings" / "python" / "kq_inds" / "_version.py"))["__version__"],
    distclass=NativeDistribution,
    cmdclass={"build_py": BuildWithExtension},
    # setuptools' files stay out of the presets' build directories and the source folders.
    options={"build": {"build_base": "build/python"}, "egg_info": {"egg_base": "build/python"}},
)
