"""examples/many_symbols.py on a Dask cluster of separate processes, as one past this machine
would be: `dask scheduler` and `dask worker` started on loopback, the example pointed at the
scheduler with --scheduler, and the results compared with the serial run's."""

import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

import kq_inds

ROOT = Path(__file__).resolve().parents[3]


def wait_for(path, process, seconds=60):
    deadline = time.monotonic() + seconds
    while not path.exists() or not path.read_text().strip():
        if process.poll() is not None or time.monotonic() > deadline:
            raise AssertionError(f"no {path.name} from {process.args}")
        time.sleep(0.1)
    return json.loads(path.read_text())


def test_the_example_runs_on_a_separately_started_scheduler_and_worker(tmp_path):
    if shutil.which("dask") is None:
        pytest.skip("no dask command (python3-distributed)")
    environment = dict(os.environ, PYTHONPATH=str(Path(kq_inds.__file__).parents[1]), DASK_DISTRIBUTED__LOGGING__DISTRIBUTED="error")
    # The scheduler picks a free port and says which in its file; the worker reads it there.
    scheduler_file = tmp_path / "scheduler.json"
    started = []
    try:
        started.append(subprocess.Popen(
            ["dask", "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
             "--scheduler-file", str(scheduler_file)], env=environment, cwd=tmp_path,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        address = wait_for(scheduler_file, started[0])["address"]
        assert address.startswith("tcp://127.0.0.1:")
        started.append(subprocess.Popen(
            ["dask", "worker", address, "--nworkers", "1", "--nthreads", "2", "--no-dashboard", "--no-nanny",
             "--local-directory", str(tmp_path / "worker")], env=environment, cwd=tmp_path,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        result = subprocess.run([sys.executable, str(ROOT / "examples" / "many_symbols.py"), "--scheduler", address,
                                 "--symbols", "40", "--bars", "600", "--threads", "2"], env=environment, cwd=tmp_path,
                                capture_output=True, text=True, timeout=120)
    finally:
        for process in reversed(started):
            process.terminate()
        for process in reversed(started):
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
    assert result.returncode == 0, result.stdout + result.stderr
    assert f"dask ({address})" in result.stdout
    assert "serial and threads and dask runs give the same bits" in result.stdout
