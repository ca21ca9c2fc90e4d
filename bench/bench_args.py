"""The arguments the benchmarks that measure the application beside a floor share."""
import os
import sys


def app_floor_rounds(usage, rounds=5):
    """Reads `<app> <floor> [rounds]`: points the harness at the application, answers the floor's path and the rounds."""
    if len(sys.argv) < 3:
        raise SystemExit(usage)
    os.environ["ORLENTA_EXE"] = os.path.abspath(sys.argv[1])
    return os.path.abspath(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else rounds
