# Sourced by the self-check scripts. expect_failed_report REPORT WORDS:
# the report a check wrote says it did not pass ("passed": false) and its
# error holds WORDS; otherwise the script ends with 1, saying what it read.
expect_failed_report() {
  python3 - "$1" "$2" <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
if report.get("passed") is not False or sys.argv[2] not in report.get("error", ""):
    sys.exit(f"{sys.argv[1]}: passed {report.get('passed')}, error {report.get('error')!r}")
PY
}
